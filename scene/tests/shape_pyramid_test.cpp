// The pyramid: evaluation over floor and sides, outward normals, base edges kept about the centre, the
// apex height, faces, older files and the polymid hand-over.
#include "shape_fixture.h"

namespace shapetest {
namespace {

// A pyramid whose primitive part reads back with its uncovered flag set (the primitive's own section
// restores it in a whole file).
constexpr uint32_t uncoveredPyramidClass = 900830;
int64_t uncoveredPyramidDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method == KxRM_READ && obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj))
        KxSendMsgA3(obj, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_UNCOVERED1));
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class PyramidTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterPyramidClass(app_), 1);
    }
    void* pyramid() { return keep(KxObjectCreate(KxCLID_PYRAMID, KxTAG_END)); }
    KxVECTOR point(void* o, int i) {
        KxVECTOR* p = nullptr;
        KxGetAttrs(o, KxPRIMA_Points, &p, KxTAG_END);
        return p[i];
    }
};

TEST_F(PyramidTest, EvaluatesFloorAndSides) {
    struct Case {
        bool noFloor;
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {false, 0, 0, vec(0, 0, 0)},
        {false, 0, 1, vec(0, 0, 0.2)},
        {false, 0.25, 0.5, vec(-0.2, -0.2, 0)},
        {false, 0.5, 0.5, vec(0.2, -0.2, 0)},
        {false, 0.75, 0.5, vec(0.2, 0.2, 0)},
        {false, 0.125, 0.25, vec(-0.1, 0, 0)},
        {true, 0, 0, vec(-0.2, 0.2, 0)},
        {true, 0.25, 0.5, vec(-0.1, -0.1, 0.1)},
    };
    for (const Case& k : cases) {
        void* p = k.noFloor ? keep(KxObjectCreate(KxCLID_PYRAMID, KxPYRAA_NoFloor, 1, KxTAG_END)) : pyramid();
        KxVECTOR got = eval(p, k.u, k.v);
        EXPECT_TRUE(near(got, k.want)) << k.noFloor << " (" << k.u << ", " << k.v << ") " << show(got);
        EXPECT_EQ(getInt(p, KxPRIMA_ComplexityV), k.noFloor ? 2 : 3);
    }
}

TEST_F(PyramidTest, NormalsPointAwayFromTheSolid) {
    void* p = pyramid();
    EXPECT_TRUE(near(eval(p, 0.3, 0.2, 1, KxPRIMM_NORMAL), vec(0, 0, -1)));
    EXPECT_LT(eval(p, 0.1, 0.75, 1, KxPRIMM_NORMAL).x, 0);
    KxVECTOR p0 = vec(1, 0, 0), p1 = vec(3, 0.5, 0), p2 = vec(1.2, 2, 0.3), p3 = vec(2, 1, 2);
    void* s = keep(KxObjectCreate(KxCLID_PYRAMID, KxPYRAA_P0, &p0, KxPYRAA_P1, &p1, KxPYRAA_P2, &p2,
                                  KxPYRAA_P3, &p3, KxTAG_END));
    KxVECTOR inside = eval(s, 0, 0);
    inside = vec((2 * inside.x + p3.x) / 3, (2 * inside.y + p3.y) / 3, (2 * inside.z + p3.z) / 3);
    for (double u = 0.05; u < 1; u += 0.1)
        for (double v = 0.05; v < 1; v += 0.1) {
            KxVECTOR q = eval(s, u, v), n = eval(s, u, v, 1, KxPRIMM_NORMAL);
            EXPECT_NEAR(VLen(&n), 1, 1e-9);
            EXPECT_GT((q.x - inside.x) * n.x + (q.y - inside.y) * n.y + (q.z - inside.z) * n.z, 0)
                << u << " " << v;
        }
}

TEST_F(PyramidTest, BaseEdgesKeepTheCentreAndTheApexKeepsItsSide) {
    struct Case {
        uint32_t tag;
        double value;
        KxVECTOR want[4];
        double readBack;
    };
    const Case cases[] = {
        {KxPYRAA_Width, 0.8, {vec(-0.4, 0.2, 0), vec(0.4, 0.2, 0), vec(-0.4, -0.2, 0), vec(0, 0, 0.2)}, 0.8},
        {KxPYRAA_Height, 0.2, {vec(-0.2, 0.1, 0), vec(0.2, 0.1, 0), vec(-0.2, -0.1, 0), vec(0, 0, 0.2)}, 0.2},
        {KxPYRAA_Depth, 0.5, {vec(-0.2, 0.2, 0), vec(0.2, 0.2, 0), vec(-0.2, -0.2, 0), vec(0, 0, 0.5)}, 0.5},
        {KxPYRAA_Depth, 0, {vec(-0.2, 0.2, 0), vec(0.2, 0.2, 0), vec(-0.2, -0.2, 0), vec(0, 0, 1e-8)}, 1e-8},
    };
    for (const Case& k : cases) {
        void* p = pyramid();
        KxSetAttrs(p, k.tag, &k.value, KxTAG_END);
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(near(point(p, i), k.want[i], 1e-12))
                << k.tag << " P" << i << " " << show(point(p, i));
        EXPECT_NEAR(getNum(p, k.tag), k.readBack, 1e-12) << k.tag;
    }
}

TEST_F(PyramidTest, DefaultObjectSpaceDerivesItsThirdAxis) {
    void* p = pyramid();
    KxCOORDSYS cs;
    cs.zaxis = vec(123, -4, 99); // whatever the caller's record held
    KxGetAttrs(p, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.origin, vec(0, 0, 0.2)));
    EXPECT_TRUE(near(cs.xaxis, vec(-0.4, 0, 0)));
    EXPECT_TRUE(near(cs.yaxis, vec(0, 0.4, 0)));
    EXPECT_TRUE(near(cs.zaxis, vec(0, 0, -0.16))) << show(cs.zaxis);
}

TEST_F(PyramidTest, FacesSpreadTheirWeightToTheirPoints) {
    void* p = pyramid();
    uint8_t* sel = nullptr;
    KxGetAttrs(p, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    const struct {
        int64_t face;
        std::vector<int> points;
    } cases[] = {{0, {9, 9, 9, 0}}, {1, {9, 9, 0, 0}}, {2, {0, 9, 0, 0}},
                 {3, {0, 0, 9, 0}}, {4, {9, 0, 9, 0}}, {5, {0, 0, 0, 0}}};
    for (const auto& k : cases) {
        KxSendMsgA3(p, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
        KxSendMsgA3(p, KxPRIMM_SELECTHANDLE, k.face, 9, KxArgWord(KxHANDLE_FACE));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(sel[i], k.points[i]) << "face " << k.face << " point " << i;
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_HANDLESELECTED, k.face, 0, KxArgWord(KxHANDLE_FACE)),
                  k.face < 5 ? 9 : 0);
    }
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_HANDLESELECTED, 4, 0, KxArgWord(KxHANDLE_POINT)), 0);
    HookLog log;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeFaceHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENUMFACES, 0, 0, tags), 1);
    ASSERT_EQ(log.faces.size(), 5u);
    EXPECT_EQ(log.faces[0].corners.size(), 4u);
    EXPECT_TRUE(near(log.faces[0].corners[2], vec(0.2, -0.2, 0))) << "the floor's third corner is Q";
    EXPECT_EQ(log.faces[3].corners.size(), 3u);
    int32_t count = 0;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(p, KxPRIMM_GETFACEPOINTLOOP, 2, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 4);
    KxFreeMem(loop);
}

TEST_F(PyramidTest, OlderFilesGetFaceModeAndTheFloorFlag) {
    struct Case {
        int32_t version;
        bool uncovered; // the primitive's own flag
        int32_t wantFlags;
    };
    const Case cases[] = {{3, false, 0x04}, {2, false, 0x0C}, {1, true, 0x0A}, {1, false, 0x08}};
    for (const Case& k : cases) {
        if (!KxClassFind(uncoveredPyramidClass))
            KxClassCreate(int32_t(KxCLID_PYRAMID), uncoveredPyramidClass, uncoveredPyramidDispatcher, 0,
                          KxRCA_Name, "uncoveredpyramid", KxTAG_END);
        void* p = keep(KxObjectCreate(k.uncovered ? uncoveredPyramidClass : KxCLID_PYRAMID,
                                      KxPRIMA_FaceSelection, 0, KxPRIMA_PointSelection, 1, KxTAG_END));
        // The primitive's own section carries the flag into the file.
        if (k.uncovered) KxSendMsgA3(p, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_UNCOVERED1));
        std::string file =
            path(("pyr" + std::to_string(k.version) + (k.uncovered ? "u" : "") + ".iff").c_str());
        if (k.version >= 2) {
            ASSERT_TRUE(writeShape(p, file, KxCLID_PYRAMID, k.version));
        } else {
            ASSERT_TRUE(writeShape(p, file, KxCLID_PYRAMID, k.version, [](void* w) {
                for (int i = 0; i < 12; i++) {
                    double x = 0.25 * i;
                    KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &x);
                }
            }));
        }
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr) << k.version;
        int32_t flags = getInt(back, KxPYRAA_NoFloor) | getInt(back, KxPYRAA_Infinite) |
                        getInt(back, KxPRIMA_PointSelection) | getInt(back, KxPRIMA_FaceSelection);
        EXPECT_EQ(flags, k.wantFlags) << k.version << " " << k.uncovered;
    }
}

TEST_F(PyramidTest, RendersAsAPolymid) {
    for (bool hollow : {false, true}) {
        void* p = pyramid();
        if (hollow) KxSendMsgA3(p, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP));
        shapeCalls().clear();
        EXPECT_EQ(render(p), 1);
        ASSERT_EQ(shapeCalls().size(), 1u);
        const ShapeCall& c = shapeCalls()[0];
        EXPECT_EQ(c.p1, int64_t(KxCLID_CPOLYMID));
        const std::vector<uint32_t> order = {1529500, 1529501, 1529502, 1529503, 1529504, 1529505};
        EXPECT_EQ(c.order, order);
        EXPECT_EQ(c.value.at(KxCPMA_Count), 4);
        EXPECT_EQ(c.value.at(KxCPMA_Volume), hollow ? 0 : 1);
        EXPECT_TRUE(near(c.vector.at(KxCPMA_Points), vec(-0.2, 0.2, 0)));
        EXPECT_TRUE(near(c.vector.at(KxCPMA_Top), vec(0, 0, 0.2)));
    }
}

} // namespace
} // namespace shapetest
