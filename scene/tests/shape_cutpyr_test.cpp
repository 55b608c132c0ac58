// The cut pyramid: creation from unconverted point tags, evaluation and outward normals, edges kept about
// the middle, the top's depth, faces, older files.
#include "shape_fixture.h"

namespace shapetest {
namespace {

class CutPyramidTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterCutPyramidClass(app_), 1);
    }
    // The unit box: base in z = 0, top straight above.
    void* box(uint32_t flagTag = 0) {
        KxVECTOR p[6] = {vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1), vec(1, 0, 1), vec(0, 1, 1)};
        void* o =
            keep(KxObjectCreate(KxCLID_CUTPYRAMID, KxCUTPA_P0, &p[0], KxCUTPA_P1, &p[1], KxCUTPA_P2, &p[2],
                                KxCUTPA_P3, &p[3], KxCUTPA_P4, &p[4], KxCUTPA_P5, &p[5], KxTAG_END));
        if (flagTag) KxSetAttrs(o, flagTag, 1, KxTAG_END);
        return o;
    }
    KxVECTOR point(void* o, int i) {
        KxVECTOR* p = nullptr;
        KxGetAttrs(o, KxPRIMA_Points, &p, KxTAG_END);
        return p[i];
    }
};

TEST_F(CutPyramidTest, CreationStoresPointTagsUnconverted) {
    void* bare = keep(KxObjectCreate(KxCLID_CUTPYRAMID, KxTAG_END));
    EXPECT_EQ(getInt(bare, KxPRIMA_FaceSelection), 0x08);
    EXPECT_TRUE(near(point(bare, 5), vec(0, 0, 0)));
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(bare)->name).rfind("cut pyramid", 0), 0u);
    KxVECTOR p3 = vec(1, 2, 3);
    void* o = keep(KxObjectCreate(KxCLID_CUTPYRAMID, KxCUTPA_P3, &p3, KxTAG_END));
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[3] = 10;
    KxSetAttrs(o, KxPRIMA_Matrix, &m, KxTAG_END);
    EXPECT_TRUE(near(point(o, 3), p3)) << "stored as given";
    KxSetAttrs(o, KxCUTPA_P3, &p3, KxTAG_END);
    EXPECT_TRUE(near(point(o, 3), vec(-9, 2, 3))) << "setting later converts";
}

TEST_F(CutPyramidTest, EvaluatesCoversAndSides) {
    struct Case {
        uint32_t flag;
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {0, 0, 0, vec(0.5, 0.5, 0)},
        {0, 0, 1, vec(0.5, 0.5, 1)},
        {0, 0.5, 0.5, vec(1, 1, 0.5)},
        {0, 0.25, 1.0 / 3, vec(0, 1, 0)},
        {KxCUTPA_Uncovered1, 0, 0, vec(0, 0, 0)},
        {KxCUTPA_Uncovered2, 0, 1, vec(0, 0, 1)},
    };
    for (const Case& k : cases) {
        void* o = box(k.flag);
        KxVECTOR p = eval(o, k.u, k.v);
        EXPECT_TRUE(near(p, k.want)) << k.flag << " (" << k.u << ", " << k.v << ") " << show(p);
    }
    const struct {
        std::vector<uint32_t> flags;
        int32_t complexity;
    } covers[] = {{{}, 4}, {{KxCUTPA_Uncovered1}, 3}, {{KxCUTPA_Uncovered1, KxCUTPA_Uncovered2}, 2}};
    for (const auto& c : covers) {
        void* o = box();
        for (uint32_t t : c.flags)
            KxSetAttrs(o, t, 1, KxTAG_END);
        EXPECT_EQ(getInt(o, KxPRIMA_ComplexityV), c.complexity);
        EXPECT_EQ(getInt(o, KxPRIMA_ClosedV), 0);
    }
}

TEST_F(CutPyramidTest, NormalsPointOutOfTheSolid) {
    void* o = box();
    const struct {
        double u, v;
        KxVECTOR want;
    } cases[] = {{0.1, 0.5, vec(-1, 0, 0)}, {0.4, 0.5, vec(0, 1, 0)},  {0.6, 0.5, vec(1, 0, 0)},
                 {0.9, 0.5, vec(0, -1, 0)}, {0.2, 0.1, vec(0, 0, -1)}, {0.2, 0.9, vec(0, 0, 1)}};
    for (const auto& k : cases) {
        KxVECTOR n = eval(o, k.u, k.v, 1, KxPRIMM_NORMAL);
        EXPECT_TRUE(near(n, k.want)) << k.u << " " << k.v << " " << show(n);
    }
    // A frustum with a smaller, shifted top: every normal leaves the solid.
    KxVECTOR p[6] = {vec(0, 0, 0),     vec(2, 0, 0),     vec(0, 2, 0),
                     vec(0.5, 0.8, 1), vec(1.2, 0.8, 1), vec(0.5, 1.5, 1)};
    void* f = keep(KxObjectCreate(KxCLID_CUTPYRAMID, KxCUTPA_P0, &p[0], KxCUTPA_P1, &p[1], KxCUTPA_P2, &p[2],
                                  KxCUTPA_P3, &p[3], KxCUTPA_P4, &p[4], KxCUTPA_P5, &p[5], KxTAG_END));
    KxVECTOR inside = vec(0.9, 1, 0.4);
    for (double u = 0.05; u < 1; u += 0.1)
        for (double v = 0.05; v < 1; v += 0.1) {
            KxVECTOR q = eval(f, u, v), n = eval(f, u, v, 1, KxPRIMM_NORMAL);
            EXPECT_GT((q.x - inside.x) * n.x + (q.y - inside.y) * n.y + (q.z - inside.z) * n.z, 0)
                << u << " " << v;
        }
}

TEST_F(CutPyramidTest, LengthsKeepTheMiddleAndDepthMovesTheTop) {
    struct Case {
        uint32_t tag;
        double value;
        std::vector<std::pair<int, KxVECTOR>> want;
        double readBack;
    };
    const Case cases[] = {
        {KxCUTPA_Width1,
         2,
         {{1, vec(1.5, 0, 0)}, {0, vec(-0.5, 0, 0)}, {2, vec(-0.5, 1, 0)}, {4, vec(1, 0, 1)}},
         2},
        {KxCUTPA_Height2, 3, {{5, vec(0, 2, 1)}, {3, vec(0, -1, 1)}, {4, vec(1, -1, 1)}}, 3},
        {KxCUTPA_Depth, 0, {{3, vec(0, 0, 1e-8)}, {5, vec(0, 1, 1e-8)}}, 1e-8},
        {KxCUTPA_Depth, 4, {{4, vec(1, 0, 4)}}, 4},
    };
    for (const Case& k : cases) {
        void* o = box();
        KxSetAttrs(o, k.tag, &k.value, KxTAG_END);
        for (const auto& [i, v] : k.want)
            EXPECT_TRUE(near(point(o, i), v, 1e-12)) << k.tag << " P" << i << " " << show(point(o, i));
        EXPECT_NEAR(getNum(o, k.tag), k.readBack, 1e-12) << k.tag;
    }
}

TEST_F(CutPyramidTest, FaceTogglesReachTheirPointsOnly) {
    void* o = box();
    uint8_t* sel = nullptr;
    KxGetAttrs(o, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    KxSendMsgA3(o, KxPRIMM_TOGGLEHANDLE, 3, 0, KxArgWord(KxHANDLE_FACE));
    const int want[6] = {0, 255, 0, 0, 255, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(sel[i], want[i]) << i;
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_HANDLESELECTED, 3, 0, KxArgWord(KxHANDLE_FACE)), 255);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_HANDLESELECTED, 6, 0, KxArgWord(KxHANDLE_POINT)), 0);
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 0, 1, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(0.5, 0.5, 0)));
    EXPECT_TRUE(near(cs.xaxis, vec(0, 0, 1)));
    EXPECT_TRUE(near(cs.yaxis, vec(1, 0, 0)));
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 2, 1, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(0, 0.5, 0.5)));
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETFACESPACE, 6, 1, &cs), 0);
    KxSendMsgA3(o, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    HookLog log;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_ENUMDRAGHANDLES, 0, 0, tags), 1);
    ASSERT_EQ(log.handles.size(), 9u);
    EXPECT_EQ(log.handles[6].kind, KxHANDLE_ORIGIN);
    EXPECT_TRUE(near(log.handles[8].p, vec(1, 1, 1))) << "Q3 last";
}

TEST_F(CutPyramidTest, OlderFilesTakeTheirFlags) {
    struct Case {
        int32_t version;
        bool writeByte;
        int32_t wantFaces;
    };
    const Case cases[] = {{2, true, 0}, {1, true, 0x08}, {0, false, 0x08}};
    for (const Case& k : cases) {
        void* o = box();
        KxSetAttrs(o, KxPRIMA_FaceSelection, 0, KxCUTPA_Uncovered2, 1, KxTAG_END);
        std::string file = path(("cutp" + std::to_string(k.version) + ".iff").c_str());
        if (k.writeByte) {
            ASSERT_TRUE(writeShape(o, file, KxCLID_CUTPYRAMID, k.version));
        } else {
            ASSERT_TRUE(writeShape(o, file, KxCLID_CUTPYRAMID, k.version, [](void* w) {
                for (int i = 0; i < 18; i++) {
                    double x = i;
                    KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &x);
                }
            }));
        }
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr) << k.version;
        EXPECT_EQ(getInt(back, KxPRIMA_FaceSelection), k.wantFaces) << k.version;
        EXPECT_EQ(getInt(back, KxCUTPA_Uncovered2), k.writeByte ? 2 : 0) << k.version;
    }
}

} // namespace
} // namespace shapetest
