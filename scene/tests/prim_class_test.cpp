// The primitive class: creation, matrix attributes, caches and change reports.
#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, PrimRegistersOnceWithItsFacts) {
    EXPECT_EQ(KxRegisterPrimitiveClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_PRIMITIVE);
    ASSERT_NE(cl, nullptr);
    int32_t super = 0, version = 0;
    char* name = nullptr;
    KxGetClassAttrs(KxCLID_PRIMITIVE, KxRCA_SuperClassID, &super, KxRCA_Version, &version, KxRCA_Name, &name,
                    KxTAG_END);
    EXPECT_EQ(super, 70);
    EXPECT_EQ(version, 24);
    EXPECT_STREQ(name, "kxprim");
}

TEST_F(SceneTest, PrimTranslateAndScaleGiveOneRebuildAndOneReport) {
    void* p = keep(probe());
    ASSERT_NE(p, nullptr);
    rec().probe.clear();
    rec().changes.clear();
    KxVECTOR t = vec(1, 2, 3), s = vec(2, 2, 2);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxPRIMA_MatrixScale, &s, KxTAG_END);
    int matrixChanged = 0, changed = 0;
    for (uint32_t m : rec().probe) {
        matrixChanged += m == KxPRIMM_MATRIXCHANGED;
        changed += m == KxMM_CHANGED;
    }
    EXPECT_EQ(matrixChanged, 1);
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0], (std::vector<uint32_t>{KxPRIMA_MatrixTranslate, KxPRIMA_MatrixScale}));
    KxVECTOR o = vec(1, 1, 1);
    KxSendMsgA3(p, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    EXPECT_NEAR(o.x, 3, 1e-9);
    EXPECT_NEAR(o.y, 4, 1e-9);
    EXPECT_NEAR(o.z, 5, 1e-9);
}

TEST_F(SceneTest, PrimTranslateXChangesOnlyX) {
    void* p = keep(probe());
    KxVECTOR t = vec(1, 2, 3);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    rec().changes.clear();
    double x = 7;
    KxSetAttrs(p, KxPRIMA_MatrixTranslateX, &x, KxTAG_END);
    KxVECTOR got{};
    KxGetAttrs(p, KxPRIMA_MatrixTranslate, &got, KxTAG_END);
    EXPECT_NEAR(got.x, 7, 1e-9);
    EXPECT_NEAR(got.y, 2, 1e-9);
    EXPECT_NEAR(got.z, 3, 1e-9);
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0], std::vector<uint32_t>{KxPRIMA_MatrixTranslate});
}

TEST_F(SceneTest, PrimNullMatrixInvalidatesCaches) {
    void* p = keep(probe());
    KxVECTOR t = vec(5, 0, 0);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    KxVECTOR o = vec(0, 0, 0);
    KxSendMsgA3(p, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    EXPECT_NEAR(o.x, 5, 1e-9);
    KxSetAttrs(p, KxPRIMA_Matrix, nullptr, KxTAG_END);
    o = vec(0, 0, 0);
    KxSendMsgA3(p, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    EXPECT_NEAR(o.x, 0, 1e-9); // the stale cache would still say 5
    KxMATRIX* m = reinterpret_cast<KxMATRIX*>(1);
    KxGetAttrs(p, KxPRIMA_Matrix, &m, KxTAG_END);
    EXPECT_EQ(m, nullptr);
}

TEST_F(SceneTest, PrimFlagsSetClearAndEditBit) {
    void* p = keep(probe());
    KxSendMsgA3(p, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_RTINVISIBLE | KxPRIMF_HITINVISIBLE));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_RTINVISIBLE | KxPRIMF_HITINVISIBLE)),
              1);
    int32_t rt = 0;
    KxGetAttrs(p, KxPRIMA_RtInvisible, &rt, KxTAG_END);
    EXPECT_EQ(rt, 1);
    KxSendMsgA3(p, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_RTINVISIBLE));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_RTINVISIBLE)), 0);
    KxSendMsgA3(p, KxPRIMM_SETEDIT, 0, 0, KxArgWord(1));
    int32_t flags = 0;
    KxGetAttrs(p, KxPRIMA_Flags, &flags, KxTAG_END);
    EXPECT_TRUE(flags & KxPRIMF_EDIT);
}

TEST_F(SceneTest, PrimTransformRequestsMoveTheObject) {
    struct Case {
        int32_t selector;
        KxVECTOR expect; // origin of the object after translate (1,0,0) then the request
    };
    // The object sits at (1, 0, 0) scaled by 2; the request scales by 3 about the origin.
    const Case cases[] = {
        {0, {3, 0, 0}}, // in parent space: 3 * (1, 0, 0)
        {1, {1, 0, 0}}, // in own space: the origin stays
        {2, {3, 0, 0}}, // pre-concatenated
    };
    for (const Case& c : cases) {
        void* p = keep(probe());
        KxVECTOR t = vec(1, 0, 0), s = vec(2, 2, 2);
        KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxPRIMA_MatrixScale, &s, KxTAG_END);
        KxTRANSFORM r{};
        KxMxScale(&r.matrix, 3, 3, 3);
        r.pointRoutine = KxMxTransform;
        r.selector = c.selector;
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_TRANSFORM, 0, 0, &r), 0);
        KxVECTOR o = vec(0, 0, 0);
        KxSendMsgA3(p, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
        EXPECT_NEAR(o.x, c.expect.x, 1e-9) << "selector " << c.selector;
    }
}

TEST_F(SceneTest, PrimWeightedPointTransform) {
    const struct {
        uint8_t weight;
        double x;
    } cases[] = {{0, 1.0}, {128, 1.0 + 10.0 * 128 / 255.0}, {255, 11.0}};
    for (auto c : cases) {
        KxTRANSFORM r{};
        KxMxTranslate(&r.matrix, 10, 0, 0);
        r.pointRoutine = KxMxTransform;
        KxVECTOR pt = vec(1, 0, 0);
        KxPrimTransformPointSelected(&pt, &r, nullptr, nullptr, c.weight);
        EXPECT_NEAR(pt.x, c.x, 1e-9) << int(c.weight);
    }
    KxTRANSFORM r{};
    KxMxTranslate(&r.matrix, 1, 2, 3);
    r.pointRoutine = KxMxTransform;
    KxMATRIX before, after;
    KxMxScale(&before, 2, 2, 2);
    KxMxScale(&after, 0.5, 0.5, 0.5);
    KxVECTOR pt = vec(1, 1, 1);
    KxPrimTransformPoint(&pt, &r, &before, &after);
    EXPECT_NEAR(pt.x, 1.5, 1e-9);
    EXPECT_NEAR(pt.z, 2.5, 1e-9);
}

TEST_F(SceneTest, PrimCopySharesNoBlock) {
    void* p = keep(probe());
    KxVECTOR t = vec(1, 2, 3);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    rec().probePoints = 3;
    ASSERT_NE(KxSendMsgA3(p, KxPRIMM_NEWVARATTR, 0x46000001, 0, KxArgWord(1)), 0);
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(p, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    KxMATRIX *a = nullptr, *b = nullptr;
    KxGetAttrs(p, KxPRIMA_Matrix, &a, KxTAG_END);
    KxGetAttrs(c, KxPRIMA_Matrix, &b, KxTAG_END);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(KxMxEqual(a, b), 1);
    auto* va = reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(0x46000001)));
    auto* vb = reinterpret_cast<double*>(KxSendMsgA3(c, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(0x46000001)));
    ASSERT_NE(va, nullptr);
    ASSERT_NE(vb, nullptr);
    EXPECT_NE(va, vb);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(SceneTest, PrimBoundingBoxIsCachedAndWidened) {
    rec().gridU = rec().gridV = 2;
    rec().probePoints = 2;
    rec().pointData = {vec(0, 0, 0), vec(1, 2, 0)};
    void* p = keep(KxObjectCreate(probeClass, KxTTA_Enabled, 1, KxTAG_END));
    double box[6];
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_BOUNDINGBOX, 0, 0, box), 1);
    EXPECT_EQ(box[1], 1);
    EXPECT_EQ(box[3], 2);
    EXPECT_NEAR(box[5] - box[4], 1e-4, 1e-12); // a flat axis is widened
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_BBOXCACHED)), 1);
    rec().pointData = {vec(0, 0, 0), vec(5, 5, 5)};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_BOUNDINGBOX, 0, 0, box), 1);
    EXPECT_EQ(box[1], 1); // still the cached box
    KxSendMsgA3(p, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_BOUNDINGBOX, 0, 0, box), 1);
    EXPECT_EQ(box[1], 5);
    KxVECTOR z = vec(0, 0, 1);
    double area = 0, width = 0;
    KxSendMsgA3(p, KxPRIMM_AREAINDIRECTION, reinterpret_cast<intptr_t>(&z), 0, &area);
    KxSendMsgA3(p, KxPRIMM_WIDTHINDIRECTION, reinterpret_cast<intptr_t>(&z), 0, &width);
    EXPECT_NEAR(area, 25, 1e-9);
    EXPECT_NEAR(width, 5, 1e-9);
    void* empty = keep(KxObjectCreate(KxCLID_PRIMITIVE, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(empty, KxPRIMM_BOUNDINGBOX, 0, 0, box), 0);
    EXPECT_EQ(box[1], 1e-8);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

struct HandleSeen {
    std::vector<int32_t> handles;
    KxVECTOR last{};
};
HandleSeen& handleSeen() {
    static HandleSeen s;
    return s;
}
int64_t handleHook(int64_t, void*, KxVECTOR* p, int32_t, int32_t handle) {
    handleSeen().handles.push_back(handle);
    handleSeen().last = *p;
    return 1;
}

TEST_F(SceneTest, PrimHandlesAndOriginHandle) {
    void* p = keep(probe());
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_GETSELECTEDPRIMHANDLE, 0, 0, nullptr), 0);
    KxSendMsgA3(p, KxPRIMM_SELECTHANDLE, 0, 0, KxArgWord(70000));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_GETSELECTEDPRIMHANDLE, 0, 0, nullptr), 4464);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_HANDLESELECTED, 0, 0, KxArgWord(70000)), 0);
    KxSendMsgA3(p, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_GETSELECTEDPRIMHANDLE, 0, 0, nullptr), -1);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(0)), 1);

    KxVECTOR t = vec(3, 0, 0);
    KxSetAttrs(p, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&handleHook)},
                        {KxPRIMA_PointSpace, 0, 0},
                        {KxTAG_END, 0, 0}};
    handleSeen() = HandleSeen{};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    EXPECT_TRUE(handleSeen().handles.empty()); // not selected
    KxSendMsgA3(p, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(handleSeen().handles, std::vector<int32_t>{-91});
    EXPECT_EQ(handleSeen().last.x, 3);
    KxSendMsgA3(p, KxPRIMM_SETEDIT, 0, 0, KxArgWord(1));
    handleSeen() = HandleSeen{};
    KxSendMsgA3(p, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags);
    EXPECT_TRUE(handleSeen().handles.empty()); // in edit mode
    KxSendMsgA3(p, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_WFINVISIBLE));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENUMSELECTHANDLES, 0, 0, tags), 1);
    char info[64];
    KxSendMsgA3(p, KxPRIMM_HANDLESELECTIONINFO, 0, 0, info);
    EXPECT_STREQ(info, "0 points selected");
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_GETEDITSTRING, 0, 0, nullptr), 0);
}

TEST_F(SceneTest, PrimIsSelectedThroughAncestors) {
    void* root = keep(level("scene"));
    void* mid = level("mid");
    void* leaf = probe("leaf");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, mid);
    KxSendMsgA3(mid, KxLEVM_ADDTAIL, 0, 0, leaf);
    EXPECT_EQ(KxSendMsgA3(leaf, KxPRIMM_ISSELECTED, 0, 0, nullptr), 0);
    KxSendMsgA3(root, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(leaf, KxPRIMM_ISSELECTED, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(leaf, KxTTM_ISANIMTARGET, 0, 0, nullptr), 1);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

// Assigning keeps the destination's selection and shares no block with the source.
TEST_F(SceneTest, PrimAssignSharesNoBlock) {
    rec().probePoints = 2;
    void* src = keep(KxObjectCreate(probeClass, KxTTA_Enabled, 1, KxTAG_END));
    void* dst = keep(KxObjectCreate(probeClass, KxTTA_Enabled, 1, KxTAG_END));
    KxVECTOR t = vec(4, 0, 0);
    KxSetAttrs(src, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    ASSERT_NE(KxSendMsgA3(src, KxPRIMM_NEWVARATTR, 0x46000001, 0, KxArgWord(1)), 0);
    KxTRANSFORM r{};
    KxMxTranslate(&r.matrix, 1, 0, 0);
    r.pointRoutine = KxMxTransform;
    r.flags = 0x1; // keeps a saved matrix on the source
    KxSendMsgA3(src, KxRM_TRANSFORM, 0, 0, &r);
    KxSendMsgA3(dst, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(dst, KxRM_ASSIGN, 0, 0, src), 1);
    KxVECTOR o = vec(0, 0, 0);
    KxSendMsgA3(dst, KxPRIMM_POINTTOABSSPACE, 0, 0, &o);
    EXPECT_NEAR(o.x, 5, 1e-9);
    EXPECT_EQ(KxSendMsgA3(dst, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 1);
    EXPECT_NE(KxSendMsgA3(dst, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(0x46000001)),
              KxSendMsgA3(src, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(0x46000001)));
    // Deleting both (the fixture does) must not free any block twice.
}

} // namespace
} // namespace scenetest
