// The rectangle: creation from its point tags, the face handle that stands for all points, dense points,
// and the hand-over as a rectangle, a plane or an empty volume.
#include "shape_fixture.h"

namespace shapetest {
namespace {

class RectTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterRectangleClass(app_), 1);
    }
    // A 2 by 1 rectangle in the plane z = 0 (absolute and object space alike).
    void* rect(int32_t primFlags = -1) {
        KxVECTOR p0 = vec(0, 0, 0), p1 = vec(2, 0, 0), p2 = vec(0, 1, 0);
        if (primFlags < 0)
            return keep(
                KxObjectCreate(KxCLID_RECT, KxRECTA_P0, &p0, KxRECTA_P1, &p1, KxRECTA_P2, &p2, KxTAG_END));
        return keep(KxObjectCreate(KxCLID_RECT, KxRECTA_P0, &p0, KxRECTA_P1, &p1, KxRECTA_P2, &p2,
                                   KxPRIMA_Flags, primFlags, KxTAG_END));
    }
    std::vector<uint32_t> methods() const {
        std::vector<uint32_t> m;
        for (const ShapeCall& c : shapeCalls())
            m.push_back(c.method);
        return m;
    }
};

TEST_F(RectTest, RendersByItsShapeAndFlags) {
    struct Case {
        const char* what;
        bool points, infinite;
        int32_t primFlags; // -1: none among the creation tags
        uint32_t method;
        std::vector<uint32_t> want;
        int64_t answer;
    };
    const Case cases[] = {
        // The volume of a degenerate or hollow rectangle is the primitive's own (an empty one).
        {"degenerate solid", false, false, -1, KxPRIMM_BEGINRENDERGEOMETRY, {}, 1},
        {"degenerate surface", false, false, 0, KxPRIMM_BEGINRENDERSURFACE, {}, -1},
        {"hollow solid", true, false, -1, KxPRIMM_BEGINRENDERGEOMETRY, {KxFRM_CREATECOMPOUND}, 1},
        {"solid",
         true,
         false,
         0,
         KxPRIMM_BEGINRENDERGEOMETRY,
         {KxFRM_CREATECOMPOUND, KxFRM_BEGINVOLUME, KxFRM_ENDVOLUME},
         1},
        {"surface", true, false, 0, KxPRIMM_BEGINRENDERSURFACE, {KxFRM_CREATECOMPOUND}, 1},
        {"infinite surface",
         true,
         true,
         0,
         KxPRIMM_BEGINRENDERSURFACE,
         {KxFRM_BEGINSURFACE, KxFRM_ENDSURFACE},
         1},
    };
    for (const Case& k : cases) {
        void* r = k.points ? rect(k.primFlags)
                           : (k.primFlags < 0
                                  ? keep(KxObjectCreate(KxCLID_RECT, KxTAG_END))
                                  : keep(KxObjectCreate(KxCLID_RECT, KxPRIMA_Flags, k.primFlags, KxTAG_END)));
        if (k.infinite) KxSetAttrs(r, KxRECTA_Infinite, 1, KxTAG_END);
        shapeCalls().clear();
        int64_t answer = render(r, k.method);
        EXPECT_EQ(answer, k.answer < 0 ? reinterpret_cast<intptr_t>(r) : k.answer) << k.what;
        EXPECT_EQ(methods(), k.want) << k.what;
        for (const ShapeCall& c : shapeCalls()) {
            if (c.method == KxFRM_CREATECOMPOUND) {
                EXPECT_EQ(c.p1, int64_t(KxCLID_CRECTANGLE));
                EXPECT_TRUE(near(c.vector.at(KxCRECA_A), vec(2, 0, 0)));
                EXPECT_TRUE(near(c.vector.at(KxCRECA_B), vec(0, 1, 0)));
            }
            if (c.method == KxFRM_BEGINVOLUME && k.primFlags == 0) {
                EXPECT_EQ(c.p1, int64_t(KxCLID_VHALFSPACE)) << k.what;
                EXPECT_TRUE(near(c.vector.at(KxVHSPA_Direction), vec(0, 0, -1))) << k.what;
            }
            if (c.method == KxFRM_BEGINVOLUME && k.primFlags < 0) {
                EXPECT_EQ(c.p1, int64_t(KxCLID_VEMPTY)) << k.what << ": an empty volume";
            }
            if (c.method == KxFRM_BEGINSURFACE) {
                EXPECT_EQ(c.p1, int64_t(KxCLID_SPLANE));
                EXPECT_EQ(c.value.at(KxSPLANEA_Onesided), 1);
                EXPECT_EQ(c.number.at(KxSURFA_Radius), 1e10);
                EXPECT_TRUE(near(c.vector.at(KxSPLANEA_Normal), vec(0, 0, 1)));
            }
        }
    }
}

TEST_F(RectTest, CreationKeepsThePointTagsAndSetsTheEditBits) {
    void* bare = keep(KxObjectCreate(KxCLID_RECT, KxTAG_END));
    EXPECT_EQ(getInt(bare, KxPRIMA_PointSelection), 0x02);
    EXPECT_EQ(getInt(bare, KxPRIMA_FaceSelection), 0);
    EXPECT_EQ(KxSendMsgA3(bare, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP)), 1);
    void* r = rect(0);
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP)), 0);
    EXPECT_TRUE(near(getVec(r, KxRECTA_P1), vec(2, 0, 0)));
    EXPECT_NEAR(getNum(r, KxRECTA_Width), 2, 1e-12);
    EXPECT_NEAR(getNum(r, KxRECTA_Height), 1, 1e-12);
    EXPECT_TRUE(near(eval(r, 0.5, 0.5), vec(1, 0.5, 0)));
    EXPECT_TRUE(near(eval(r, 0.3, 0.9, 1, KxPRIMM_NORMAL), vec(0, 0, 1)));
    KxCOORDSYS cs{};
    KxGetAttrs(r, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.origin, vec(1, 0.5, 0)));
    EXPECT_TRUE(near(cs.zaxis, vec(0, 0, 1)));
}

TEST_F(RectTest, FaceHandleStandsForAllThreePoints) {
    void* r = rect();
    uint8_t* sel = nullptr;
    KxGetAttrs(r, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    ASSERT_NE(sel, nullptr);
    struct Case {
        uint8_t before[3];
        uint32_t method;
        int64_t index;
        uint8_t after[3];
        int64_t selected; // KxPRIMM_HANDLESELECTED of the face afterwards
    };
    const Case cases[] = {
        {{0, 0, 2}, KxPRIMM_TOGGLEHANDLE, 0, {255, 255, 255}, 255},
        {{3, 3, 3}, KxPRIMM_TOGGLEHANDLE, 0, {0, 0, 0}, 0},
        {{255, 255, 0}, KxPRIMM_HANDLESELECTED, 0, {255, 255, 0}, 170},
        {{1, 2, 3}, KxPRIMM_UNSELECTHANDLE, 0, {0, 0, 0}, 0},
        {{1, 2, 3}, KxPRIMM_SELECTHANDLE, 0, {255, 255, 255}, 255},
        {{1, 2, 3}, KxPRIMM_SELECTHANDLE, 1, {1, 2, 3}, 2},
    };
    for (const Case& k : cases) {
        for (int i = 0; i < 3; i++)
            sel[i] = k.before[i];
        KxSendMsgA3(r, k.method, k.index, 0, KxArgWord(KxHANDLE_FACE));
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(sel[i], k.after[i]) << k.method << " " << i;
        EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_HANDLESELECTED, 0, 0, KxArgWord(KxHANDLE_FACE)), k.selected)
            << k.method;
    }
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_HANDLESELECTED, 1, 0, KxArgWord(KxHANDLE_FACE)), 0) << "only face 0";
    KxSendMsgA3(r, KxPRIMM_SELECTHANDLE, 2, 9, KxArgWord(5));
    EXPECT_EQ(sel[2], 9) << "any kind but -90 names a point";
    KxSendMsgA3(r, KxPRIMM_SELECTHANDLE, 3, 9, KxArgWord(0));
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_HANDLESELECTED, 3, 0, KxArgWord(0)), 0);
}

struct DenseLog {
    std::vector<KxVECTOR> points;
};
constexpr uint32_t denseReceiverClass = 900820;
constexpr uint32_t denseMethod = 900820000;
int64_t denseReceiver(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != denseMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* log = reinterpret_cast<DenseLog*>(reinterpret_cast<intptr_t>(args));
    log->points.push_back(*reinterpret_cast<KxVECTOR*>(p1));
    EXPECT_TRUE(near(*reinterpret_cast<KxVECTOR*>(p2), vec(0, 0, 1)));
    return 1;
}

TEST_F(RectTest, DensePointsFillRowsAlongTheWidth) {
    void* r = rect();
    if (!KxClassFind(denseReceiverClass))
        KxClassCreate(int32_t(KxCLID_ROOT), denseReceiverClass, denseReceiver, 0, KxRCA_Name, "dense",
                      KxTAG_END);
    void* receiver = keep(KxObjectCreate(denseReceiverClass, KxTAG_END));
    struct Case {
        int32_t n;
        std::vector<int> rows; // points per row
    };
    const Case cases[] = {{10, {3, 3, 4}}, {1, {1}}, {4, {2, 2}}, {5, {2, 3}}};
    for (const Case& k : cases) {
        DenseLog log;
        KxTagItem tags[] = {{KxPRIMA_EvalDenseDensity, 0, k.n},
                            {KxPRIMA_EvalDenseContext, 0, reinterpret_cast<intptr_t>(&log)},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_ENUMPOINTSNORMALSDENSE, reinterpret_cast<intptr_t>(receiver),
                              denseMethod, tags),
                  1);
        ASSERT_EQ(log.points.size(), size_t(k.n)) << k.n;
        size_t at = 0;
        for (size_t row = 0; row < k.rows.size(); row++) {
            double x = 2 * (row + 0.5) / k.rows.size();
            for (int j = 0; j < k.rows[row]; j++, at++) {
                EXPECT_NEAR(log.points[at].x, x, 1e-12) << k.n << " row " << row;
                EXPECT_NEAR(log.points[at].y, (j + 0.5) / k.rows[row], 1e-12) << k.n << " row " << row;
            }
        }
    }
}

TEST_F(RectTest, UncoveredRectangleRendersNothing) {
    void* r = rect(0);
    KxSendMsgA3(r, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_UNCOVERED1));
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(shapeEngine_)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    EXPECT_TRUE(shapeCalls().empty());
}

TEST_F(RectTest, FaceSystemLoopAndHandles) {
    void* r = rect();
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_GETFACESPACE, 0, 1, &cs), 1);
    EXPECT_TRUE(near(cs.xaxis, vec(0, 0, 1)));
    EXPECT_TRUE(near(cs.yaxis, vec(1, 0, 0)));
    EXPECT_TRUE(near(cs.zaxis, vec(0, 1, 0)));
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_GETFACESPACE, 1, 1, &cs), 0);
    reports_.clear();
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_GETFACESPACE, 0, 9, &cs), 1);
    EXPECT_TRUE(reported("Invalid space"));
    int32_t count = 0;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(r, KxPRIMM_GETFACEPOINTLOOP, 0, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(near(loop[2], vec(2, 1, 0)));
    KxFreeMem(loop);
    KxSendMsgA3(r, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    HookLog log;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(r, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(log.handles.size(), 5u);
    EXPECT_EQ(log.handles[3].kind, KxHANDLE_ORIGIN) << "the origin before the fourth corner";
    EXPECT_EQ(log.handles[4].index, 3);
    EXPECT_TRUE(near(log.handles[4].p, vec(2, 1, 0)));
}

TEST_F(RectTest, StoredFlagsWordAndVersionZero) {
    void* r = rect(0);
    KxSetAttrs(r, KxRECTA_Infinite, 1, KxPRIMA_PointSelection, 0, KxTAG_END);
    std::string now = path("rect1.iff"), old = path("rect0.iff");
    ASSERT_TRUE(writeShape(r, now));
    ASSERT_TRUE(writeShape(r, old, KxCLID_RECT, 0));
    void* a = loadShape(now);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(getInt(a, KxRECTA_Infinite), 1);
    EXPECT_EQ(getInt(a, KxPRIMA_PointSelection), 0);
    EXPECT_TRUE(near(getVec(a, KxRECTA_P1), vec(2, 0, 0)));
    void* b = loadShape(old);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(getInt(b, KxPRIMA_PointSelection), 0x02) << "files before version 1 get point handles";
    EXPECT_EQ(getInt(b, KxRECTA_Infinite), 1);
}

} // namespace
} // namespace shapetest
