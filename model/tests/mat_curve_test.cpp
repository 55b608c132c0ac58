// Curve node: curve counts that follow the output, samples handed to the render twin, the selection
// copy, descriptions, stored records and a node left without its curve.
#include <string>
#include <vector>

#include "kx/kxcurve.h"
#include "kx/kxcurveids.h"
#include "kx/kxttagids.h"
#include "mat_stmt_fixture.h"

namespace {
using stmttest::seen;
using stmttest::StmtTest;

class CurveNode : public StmtTest {
  protected:
    void SetUp() override {
        StmtTest::SetUp();
        ASSERT_EQ(KxRegisterMPCurveClass(app_), 1);
    }
    static void* curveOf(void* n) {
        void* c = nullptr;
        KxGetAttrs(n, KxMPCURVA_Curve, &c, KxTAG_END);
        return c;
    }
    static int32_t curves(void* n) { return i32(curveOf(n), KxCURVA_NCurves); }
    // Curve s of the node gets n points, spread over 0..1; selected[i] marks point i.
    static void setPoints(void* n, int32_t s, int32_t count, const std::vector<int>& selected = {}) {
        KxList list;
        KxNewList(&list);
        std::vector<KxCurvePoint> pts(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; i++) {
            pts[size_t(i)] = {};
            pts[size_t(i)].x = count > 1 ? double(i) / (count - 1) : 0.0;
            pts[size_t(i)].y = pts[size_t(i)].x;
            pts[size_t(i)].weight = 1;
            KxAddTail(&list, &pts[size_t(i)]);
        }
        KxSetAttrs(n, KxMPCURVA_Points0 + uint32_t(s), &list, KxTAG_END);
        KxList* own = nullptr;
        KxGetAttrs(n, KxMPCURVA_Points0 + uint32_t(s), &own, KxTAG_END);
        if (!own) return;
        size_t i = 0;
        for (auto* p = reinterpret_cast<KxCurvePoint*>(own->head); p && p->succ; p = p->succ, i++)
            p->selected = i < selected.size() && selected[i] ? 1 : 0;
    }
};

TEST_F(CurveNode, CurveCountFollowsTheOutput) {
    struct Case {
        const char* what;
        std::vector<KxTagItem> tags;
        int32_t curves;
    } cases[] = {
        {"no output", {}, 3},
        {"colour output", {{KxMATPRPA_OutputChannel, 0, KxCLID_COLORCHANNEL}}, 3},
        {"float output", {{KxMATPRPA_OutputChannel, 0, KxCLID_FLOATCHANNEL}}, 1},
        {"four components", {{KxMATPRPA_OutputChannel, 0, stmttest::quadChannel}}, 4},
        {"sub-index",
         {{KxMATPRPA_OutputChannel, 0, KxCLID_COLORCHANNEL}, {KxMATPRPA_OutputSubIndex, 0, 2}},
         1},
    };
    for (Case& c : cases) {
        c.tags.push_back({KxTAG_END, 0, 0});
        void* n = keep(KxObjectCreateA(KxCLID_MPCURVE, c.tags.data()));
        ASSERT_NE(n, nullptr) << c.what;
        EXPECT_EQ(curves(n), c.curves) << c.what;
        EXPECT_EQ(i32(n, KxMPCURVA_PointSize), 24) << c.what;
        EXPECT_EQ(i32(n, KxMPCURVA_PointCount0), 2) << c.what;
    }
}

TEST_F(CurveNode, OutputChangesBringTheCountUpToDate) {
    void* n = make(KxCLID_MPCURVE, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL);
    ASSERT_NE(n, nullptr);
    KxSendMsg(n, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL, KxTAG_END);
    EXPECT_EQ(curves(n), 1);
    KxSendMsg(n, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL, KxTAG_END);
    EXPECT_EQ(curves(n), 3);
    KxSetAttrs(n, KxMATPRPA_OutputSubIndex, 1, KxTAG_END);
    EXPECT_EQ(curves(n), 1);
}

TEST_F(CurveNode, SampleCountsAndTwinTags) {
    struct Case {
        std::vector<int32_t> counts; // points of curves 0, 1, 2
        int32_t samples;
    } cases[] = {{{3, 2, 40}, 1000}, {{1, 1, 1}, 100}, {{4, 0, 0}, 200}, {{2, 2, 2}, 100}, {{7, 3, 1}, 350}};
    for (const Case& c : cases) {
        void* n = make(KxCLID_MPCURVE);
        ASSERT_NE(n, nullptr);
        for (int32_t s = 0; s < 3; s++)
            setPoints(n, s, c.counts[size_t(s)]);
        seen().twins.clear();
        EXPECT_NE(beginExport(n), 0);
        ASSERT_EQ(seen().twins.size(), 1u);
        const stmttest::Twin& t = seen().twins[0];
        EXPECT_EQ(t.clid, KxCLID_RMPCURVE);
        EXPECT_TRUE(t.made);
        for (uint32_t tag : {KxRMPCURA_Count1, KxRMPCURA_Count2, KxRMPCURA_Count3})
            EXPECT_EQ(t.tags.at(tag), c.samples) << c.counts[2];
        for (uint32_t tag : {KxRMPCURA_Values1, KxRMPCURA_Values2, KxRMPCURA_Values3})
            EXPECT_NE(t.tags.at(tag), 0);
    }
}

TEST_F(CurveNode, OneCurveTwinSamplesTheRangeEvenly) {
    void* n = make(KxCLID_MPCURVE, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL);
    ASSERT_NE(n, nullptr);
    KxSetAttrs(curveOf(n), KxCURVA_Type, KxCURVTYPE_BOOLEAN, KxTAG_END);
    // A probe engine reads the tables while they live.
    std::vector<double> got;
    struct Probe {
        static int64_t dispatch(KxClass* cl, void* obj, uint32_t m, int64_t p1, int64_t p2, KxMsgArgs a) {
            if (m == KxFRM_BEGINLIBOBJECT && obj != cl) {
                auto* tags = static_cast<KxTagItem*>(a);
                auto* v = reinterpret_cast<const double*>(KxTagVal(tags, KxRMPCURA_Values1, 0));
                auto* x0 = reinterpret_cast<const double*>(KxTagVal(tags, KxRMPCURA_Start, 0));
                auto* x1 = reinterpret_cast<const double*>(KxTagVal(tags, KxRMPCURA_End, 0));
                int64_t s = KxTagVal(tags, KxRMPCURA_Count1, 0);
                auto& out = store();
                out.assign({double(s), x0 ? *x0 : -1, x1 ? *x1 : -1,
                            double(KxTagVal(tags, KxRMPCURA_Step, 9)),
                            double(KxTagVal(tags, KxRMPCURA_Values2, 0) != 0)});
                for (int64_t j = 0; v && j < s; j++)
                    out.push_back(v[j]);
            }
            return KxInheritA3(cl, obj, m, p1, p2, a);
        }
        static std::vector<double>& store() {
            static std::vector<double> s;
            return s;
        }
    };
    ASSERT_NE(
        KxClassCreate(stmttest::engineClass, 900890, Probe::dispatch, 0, KxRCA_Name, "curveprobe", KxTAG_END),
        nullptr);
    void* probe = keep(KxObjectCreate(900890, KxTAG_END));
    EXPECT_NE(KxSendMsg3(n, KxMATPRPM_BEGINEXPORT, probe, 0), 0);
    got = Probe::store();
    ASSERT_EQ(got.size(), 105u);
    EXPECT_EQ(got[0], 100);
    EXPECT_EQ(got[1], 0.0);
    EXPECT_EQ(got[2], 1.0);
    EXPECT_EQ(got[3], 1); // step curve
    EXPECT_EQ(got[4], 0); // one table only
    EXPECT_EQ(seen().twins.size(), 1u);
    EXPECT_EQ(seen().twins[0].tags.at(KxRMPCURA_Count1), 100);
    EXPECT_EQ(seen().twins[0].tags.count(KxRMPCURA_Count2), 0u);
}

TEST_F(CurveNode, SelectionCopyOneBytePerPoint) {
    void* n = make(KxCLID_MPCURVE);
    ASSERT_NE(n, nullptr);
    setPoints(n, 2, 4, {0, 1, 1, 0});
    const uint8_t* sel = nullptr;
    KxGetAttrs(n, KxMPCURVA_PointSelection2, &sel, KxTAG_END);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(std::vector<int>(sel, sel + 4), (std::vector<int>{0, 1, 1, 0}));
    setPoints(n, 2, 6, {1, 0, 0, 0, 0, 1});
    KxGetAttrs(n, KxMPCURVA_PointSelection2, &sel, KxTAG_END);
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(std::vector<int>(sel, sel + 6), (std::vector<int>{1, 0, 0, 0, 0, 1}));
    // The fourth curve does not exist in a three-curve node.
    sel = reinterpret_cast<const uint8_t*>(1);
    KxGetAttrs(n, KxMPCURVA_PointSelection3, &sel, KxTAG_END);
    EXPECT_EQ(sel, nullptr);
}

TEST_F(CurveNode, DescriptionsOfferThreeCurvesAndNameTheFourthOnlyWhenPresent) {
    void* n = make(KxCLID_MPCURVE);
    ASSERT_NE(n, nullptr);
    KxList list;
    KxNewList(&list);
    KxSendMsgA3(n, KxRM_MAKETAGLIST, 0, 0, &list);
    struct Block {
        KxNode node;
        const KxTagDescr* table;
    };
    auto* own = reinterpret_cast<Block*>(list.head); // added before the superclasses
    std::vector<std::string> names;
    for (const KxTagDescr* t = own->table; t->name; t++)
        names.push_back(t->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Points 0", "Points 1", "Points 2", "Count0", "Count1",
                                               "Count2", "Count3", "Selected0", "Selected1", "Selected2",
                                               "Selected3", "Point Size", "Curve"}));
    while (list.head->succ)
        KxSendMsgA3(n, KxRM_FREETAGLIST, 0, 0, &list);

    char buf[256] = {};
    EXPECT_EQ(KxSendMsgA3(n, KxRM_NAMEFORTAG, KxMPCURVA_Points2, 0, buf), reinterpret_cast<intptr_t>(buf));
    EXPECT_STREQ(buf, "Points 2");
    buf[0] = 0;
    KxSendMsgA3(n, KxRM_NAMEFORTAG, KxMPCURVA_Points3, 0, buf);
    EXPECT_STRNE(buf, "Points 3");
    void* quad = make(KxCLID_MPCURVE, KxMATPRPA_OutputChannel, stmttest::quadChannel);
    ASSERT_NE(quad, nullptr);
    EXPECT_NE(KxSendMsgA3(quad, KxRM_NAMEFORTAG, KxMPCURVA_Points3, 0, buf), 0);
    EXPECT_STREQ(buf, "Points 3");

    KxTagDescr d = {};
    EXPECT_EQ(KxSendMsgA3(n, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Point Size"), 0, &d), 1);
    EXPECT_EQ(d.tag, KxMPCURVA_PointSize);
    EXPECT_EQ(d.name, nullptr);
}

TEST_F(CurveNode, CopyOwnsItsCurve) {
    void* n = make(KxCLID_MPCURVE);
    ASSERT_NE(n, nullptr);
    setPoints(n, 0, 5, {1});
    const uint8_t* sel = nullptr;
    KxGetAttrs(n, KxMPCURVA_PointSelection0, &sel, KxTAG_END);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(curveOf(copy), nullptr);
    EXPECT_NE(curveOf(copy), curveOf(n));
    EXPECT_EQ(i32(copy, KxMPCURVA_PointCount0), 5);
    const uint8_t* copySel = nullptr;
    KxGetAttrs(copy, KxMPCURVA_PointSelection0, &copySel, KxTAG_END);
    EXPECT_NE(copySel, sel);
}

TEST_F(CurveNode, StoredRecordRoundTrip) {
    void* n = make(KxCLID_MPCURVE, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL);
    ASSERT_NE(n, nullptr);
    setPoints(n, 0, 6);
    ASSERT_TRUE(save(n));
    const std::string first = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(curves(back), 1);
    EXPECT_EQ(i32(back, KxMPCURVA_PointCount0), 6);
    ASSERT_TRUE(save(back));
    EXPECT_EQ(bytes(), first);
}

TEST_F(CurveNode, CutRecordsFailCleanly) {
    void* n = make(KxCLID_MPCURVE);
    ASSERT_NE(n, nullptr);
    setPoints(n, 1, 4);
    ASSERT_TRUE(save(n));
    const std::string whole = bytes();
    for (size_t cut :
         {size_t(1), size_t(4), size_t(24), whole.size() / 2, whole.size() - 8, whole.size() - 1}) {
        setBytes(whole.substr(0, cut));
        EXPECT_EQ(load(), nullptr) << cut;
    }
}

TEST_F(CurveNode, NodeWithoutCurveAnswersNothing) {
    void* n = make(KxCLID_MPCURVE);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(save(n));
    const std::string whole = bytes();
    setBytes(whole.substr(0, whole.size() - 1));
    void* f = openFile("rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KxObjectLoad(n, KxRA_FileObject, f, KxTAG_END), nullptr);
    KxObjectDelete(f);
    ASSERT_EQ(curveOf(n), nullptr);

    void* list = reinterpret_cast<void*>(1);
    KxGetAttrs(n, KxMPCURVA_Points0, &list, KxTAG_END);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(i32(n, KxMPCURVA_PointCount1), 0);
    const uint8_t* sel = reinterpret_cast<const uint8_t*>(1);
    KxGetAttrs(n, KxMPCURVA_PointSelection0, &sel, KxTAG_END);
    EXPECT_EQ(sel, nullptr);
    KxList points;
    KxNewList(&points);
    KxSetAttrs(n, KxMPCURVA_Points0, &points, KxTAG_END);
    KxSendMsg(n, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr), 0);
    seen().twins.clear();
    EXPECT_EQ(beginExport(n), 0);
    EXPECT_TRUE(seen().twins.empty());
    EXPECT_FALSE(save(n));
    char buf[256] = {};
    KxSendMsgA3(n, KxRM_NAMEFORTAG, KxMPCURVA_Points0, 0, buf);
    EXPECT_STRNE(buf, "Points 0");
}

TEST_F(CurveNode, CurveChangesAreRelayedForTheFirstThreeCurves) {
    void* n = make(KxCLID_MPCURVE, KxMATPRPA_OutputChannel, stmttest::quadChannel);
    ASSERT_NE(n, nullptr);
    KxTagItem changed[] = {{KxCURVA_Points1, 0, 0}, {KxCURVA_Points3, 0, 0}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(n, KxMPCURVM_CURVEPREPARE, 0, 0, changed), reinterpret_cast<intptr_t>(n));
    EXPECT_EQ(KxSendMsgA3(n, KxMPCURVM_CURVECHANGED, 0, 0, changed), reinterpret_cast<intptr_t>(n));
}
} // namespace

namespace {
TEST_F(CurveNode, StoredObjectThatIsNoCurveFailsTheRead) {
    void* n = make(KxCLID_MPCURVE);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(save(curveOf(n)));
    const std::string curveRecord = bytes();
    ASSERT_TRUE(save(n));
    const std::string whole = bytes();
    ASSERT_GT(whole.size(), curveRecord.size());
    ASSERT_EQ(whole.substr(whole.size() - curveRecord.size()), curveRecord);
    void* other = make(KxCLID_MPCURVE);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(save(other));
    const std::string otherRecord = bytes();
    setBytes(whole.substr(0, whole.size() - curveRecord.size()) + otherRecord);
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(sawError("no curve"));
}
} // namespace

namespace {
TEST_F(CurveNode, RegistrationOnTheNodeBaseWithTheCurveClass) {
    EXPECT_EQ(KxRegisterMPCurveClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_MPCURVE);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->super, KxClassFind(KxCLID_MATPROP));
    EXPECT_NE(KxClassFind(KxCLID_CURVE), nullptr);
    EXPECT_NE(KxClassFind(KxCLID_RMPCURVE), nullptr);
    const char* name = nullptr;
    int32_t version = -1;
    KxGetClassAttrs(KxCLID_MPCURVE, KxRCA_Name, &name, KxRCA_Version, &version, KxTAG_END);
    EXPECT_STREQ(name, "kxmpcurv");
    EXPECT_EQ(version, 0);
    void* n = make(KxCLID_MPCURVE);
    EXPECT_EQ(str(n, KxMATPRPA_Name), "Curve");
}
} // namespace
