// The polyhedron: a polygon extruded along D, its bands, faces and handles, storage and render hand-over.
#include <algorithm>

#include "shape_fixture.h"

namespace shapetest {
namespace {

class PolyhedronTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterPolyhedronClass(app_), 1);
    }
    // The unit square extruded by d.
    void* prism(KxVECTOR d = vec(0, 0, 1), int32_t shape = 0) {
        KxVECTOR sq[4] = {vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0), vec(0, 1, 0)};
        return keep(KxObjectCreate(KxCLID_POLYHEDRON, KxPOLYGONA_Count, 4, KxPOLYGONA_Points, sq,
                                   KxPOLYHEDRONA_Extrusion, &d, KxPOLYHEDRONA_Infinite, shape & 1,
                                   KxPOLYHEDRONA_Uncovered1, shape & 2, KxPOLYHEDRONA_Uncovered2, shape & 4,
                                   KxTAG_END));
    }
    std::vector<KxVECTOR> points(void* obj) {
        KxVECTOR* p = nullptr;
        int32_t n = 0;
        KxGetAttrs(obj, KxPRIMA_Points, &p, KxPRIMA_PointCount, &n, KxTAG_END);
        return p ? std::vector<KxVECTOR>(p, p + n) : std::vector<KxVECTOR>();
    }
    KxVECTOR extrusion(void* obj) {
        KxVECTOR e{};
        EXPECT_EQ(KxSendMsgA3(obj, KxPOLYHEDRONM_GETEXTRUSIONPOINT, 0, 0, &e), 1);
        std::vector<KxVECTOR> p = points(obj);
        return vec(e.x - p[0].x, e.y - p[0].y, e.z - p[0].z);
    }
};

TEST_F(PolyhedronTest, ExtrusionAndDepth) {
    void* obj = prism(vec(0, 0, 2));
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(obj)->name).rfind("polyhedron", 0), 0u);
    EXPECT_EQ(getInt(obj, KxPOLYGONA_Count), 4);
    EXPECT_EQ(getInt(obj, KxPRIMA_PointCount), 5);
    EXPECT_TRUE(near(extrusion(obj), vec(0, 0, 2)));
    EXPECT_DOUBLE_EQ(getNum(obj, KxPOLYHEDRONA_ExtrusionDepth), 2);
    struct Case {
        double set;
        KxVECTOR d;
    };
    for (const Case& c : {Case{0, vec(0, 0, 1e-8)}, Case{-3, vec(0, 0, -3)},
                          Case{5, vec(0, 0, -5)}}) { // the direction is kept
        KxSetAttrs(obj, KxPOLYHEDRONA_ExtrusionDepth, &c.set, KxTAG_END);
        EXPECT_TRUE(near(extrusion(obj), c.d, 1e-15)) << c.set << " " << show(extrusion(obj));
    }
}

TEST_F(PolyhedronTest, EditingTheBaseKeepsD) {
    void* obj = prism(vec(0, 0, 2));
    KxSendMsgA3(obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, reinterpret_cast<void*>(intptr_t(0)));
    std::vector<KxVECTOR> p = points(obj);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_TRUE(near(p[3], vec(1, 0, 2))) << show(p[3]);
    KxVECTOR added = vec(0.5, 2, 0);
    KxSendMsgA3(obj, KxPRIMM_ADDPOINT, 0, 0, &added);
    p = points(obj);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_TRUE(near(p[3], added));
    EXPECT_TRUE(near(extrusion(obj), vec(0, 0, 2)));
}

TEST_F(PolyhedronTest, FaceHandlesSelectTheirPoints) {
    struct Case {
        int64_t face;
        std::vector<int32_t> selected; // point handles 0 .. 4
    };
    const Case cases[] = {{2, {1, 2}}, {1, {0, 1, 4}}, {4, {3, 0, 4}}, {5, {4}}};
    for (const Case& c : cases) {
        void* obj = prism();
        void* kind = reinterpret_cast<void*>(intptr_t(KxHANDLE_FACE));
        EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, c.face, 0, kind), 1);
        EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, c.face, 0, kind), 255);
        for (int32_t i = 0; i < 5; i++) {
            bool want = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
            EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, i, 0, nullptr), want ? 255 : 0)
                << "face " << c.face << " point " << i;
        }
        KxSendMsgA3(obj, KxPRIMM_TOGGLEHANDLE, c.face, 0, kind);
        EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, c.face, 0, kind), 0);
        EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, 6, 0, kind), 0) << "beyond the top";
    }
}

TEST_F(PolyhedronTest, EvaluatesThroughItsBands) {
    struct Case {
        int32_t shape;
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {0, 0.125, 0.5, vec(0.5, 0, 0.5)},  {0, 0.125, 0, vec(0.5, 0.5, 0)}, {0, 0.125, 1, vec(0.5, 0.5, 1)},
        {2, 0.125, 0.25, vec(0.5, 0, 0.5)}, {6, 0.125, 1, vec(0.5, 0, 1)},
    };
    for (const Case& c : cases) {
        void* obj = prism(vec(0, 0, 1), c.shape);
        EXPECT_TRUE(near(eval(obj, c.u, c.v), c.want))
            << c.shape << " " << c.v << " " << show(eval(obj, c.u, c.v));
    }
    struct Cv {
        int32_t shape, complexity;
    };
    for (const Cv& c : {Cv{0, 4}, Cv{2, 3}, Cv{6, 2}, Cv{1, 4}})
        EXPECT_EQ(getInt(prism(vec(0, 0, 1), c.shape), KxPRIMA_ComplexityV), c.complexity) << c.shape;
}

TEST_F(PolyhedronTest, CapNormalsPointAwayFromEachOther) {
    struct Case {
        KxVECTOR d;
        double v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {vec(0, 0, 1), 0.1, vec(0, 0, -1)}, {vec(0, 0, 1), 0.9, vec(0, 0, 1)},
        {vec(0, 0, -1), 0.1, vec(0, 0, 1)}, {vec(0, 0, -1), 0.9, vec(0, 0, -1)},
        {vec(0, 0, 1), 0.5, vec(0, -1, 0)},
    };
    for (const Case& c : cases) {
        void* obj = prism(c.d);
        KxVECTOR n{};
        double uv[3] = {0.125, c.v, 0};
        KxSendMsgA3(obj, KxPRIMM_NORMAL, 1, reinterpret_cast<intptr_t>(uv), &n);
        EXPECT_TRUE(near(n, c.want)) << show(c.d) << " v " << c.v << " " << show(n);
    }
}

TEST_F(PolyhedronTest, FacesFramesAndLoops) {
    void* obj = prism();
    HookLog log;
    EXPECT_EQ(KxSendMsg(obj, KxPRIMM_ENUMFACES, KxRA_Hook, shapeFaceHook, KxRA_HookData, &log, KxTAG_END), 1);
    ASSERT_EQ(log.faces.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(log.faces[i].face, int32_t(i));
        EXPECT_EQ(log.faces[i].corners.size(), 4u);
    }
    EXPECT_TRUE(near(log.faces[5].corners[2], vec(1, 1, 1)));
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETFACESPACE, 1, 1, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(0.5, 0, 0.5))) << show(cs.origin);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETFACESPACE, 6, 1, &cs), 0);
    int32_t count = 0;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(obj, KxPRIMM_GETFACEPOINTLOOP, 5, 0, &count));
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(count, 5);
    EXPECT_TRUE(near(loop[0], vec(0, 0, 1)));
    EXPECT_TRUE(near(loop[4], vec(0, 0, 1)));
    KxFreeMem(loop);
    HookLog drag;
    KxSendMsg(obj, KxPRIMM_ENUMDRAGHANDLES, KxRA_Hook, shapeHandleHook, KxRA_HookData, &drag, KxTAG_END);
    std::vector<int32_t> idx;
    for (const HandleSeen& h : drag.handles)
        if (h.kind == 0) idx.push_back(h.index);
    EXPECT_EQ(idx, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    double box[6];
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    EXPECT_DOUBLE_EQ(box[5], 1);
}

void polyhedronBodyBefore1(void*) {} // no shape byte
// The polygon's fields with a total below the one extra point, then the shape byte.
void polyhedronBodyNoPoints(void* file) {
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(0));
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(2));
    KxSendMsgA3(file, KxFM_WRITEBYTE, 0, 0, KxArgWord(0));
}

TEST_F(PolyhedronTest, StoredTotalBelowTheExtraPointIsRefused) {
    std::string f = path("nopoints");
    ASSERT_TRUE(writeShape(prism(), f, KxCLID_POLYGON, -1, polyhedronBodyNoPoints));
    EXPECT_EQ(loadShape(f), nullptr);
    EXPECT_TRUE(reported("needs at least its 1 extra points"));
}

TEST_F(PolyhedronTest, StoredShapeAndRender) {
    void* obj = prism(vec(0, 0, 3), 1);
    struct Case {
        const char* file;
        int32_t version, infinite;
        void (*body)(void*);
    };
    for (const Case& c : {Case{"now", -1, 1, nullptr}, Case{"old", 0, 0, polyhedronBodyBefore1}}) {
        std::string f = path(c.file);
        ASSERT_TRUE(writeShape(obj, f, KxCLID_POLYHEDRON, c.version, c.body));
        void* back = loadShape(f);
        ASSERT_NE(back, nullptr) << c.file;
        EXPECT_EQ(getInt(back, KxPOLYHEDRONA_Infinite), c.infinite) << c.file;
        EXPECT_TRUE(near(extrusion(back), vec(0, 0, 3))) << c.file;
    }
    EXPECT_EQ(render(obj), 1);
    ASSERT_EQ(shapeCalls().size(), 1u);
    const ShapeCall& r = shapeCalls()[0];
    EXPECT_EQ(r.p1, int64_t(KxCLID_CEXTPS));
    EXPECT_EQ(r.value.at(KxCEXTPSA_Count), 4);
    EXPECT_EQ(r.value.at(KxCEXTPSA_Infinite), 1);
    EXPECT_EQ(r.value.at(KxCEXTPSA_BottomCap), 1);
    EXPECT_EQ(r.value.at(KxCEXTPSA_TopCap), 1);
    EXPECT_EQ(r.value.at(KxCEXTPSA_Volume), 1);
}

} // namespace
} // namespace shapetest
