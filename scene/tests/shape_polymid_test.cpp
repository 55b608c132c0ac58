// The polymid: a pyramid over the polygon, its depth, bands, normals, faces, handles, storage and hand-over.
#include <algorithm>

#include "shape_fixture.h"

namespace shapetest {
namespace {

class PolymidTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterPolymidClass(app_), 1);
    }
    // The unit square under the apex.
    void* polymid(KxVECTOR apex = vec(0.5, 0.5, 2), int32_t shape = 0) {
        KxVECTOR sq[4] = {vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0), vec(0, 1, 0)};
        return keep(KxObjectCreate(KxCLID_POLYMID, KxPOLYGONA_Count, 4, KxPOLYGONA_Points, sq,
                                   KxPOLYMIDA_Apex, &apex, KxPOLYMIDA_Infinite, shape & 1, KxPOLYMIDA_NoFloor,
                                   shape & 2, KxTAG_END));
    }
};

TEST_F(PolymidTest, DepthMovesTheApexAlongTheBaseNormal) {
    void* obj = polymid();
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(obj)->name).rfind("polymid", 0), 0u);
    EXPECT_DOUBLE_EQ(getNum(obj, KxPOLYMIDA_Depth), 2);
    struct Case {
        double set;
        KxVECTOR apex;
    };
    for (const Case& c :
         {Case{1, vec(0.5, 0.5, 1)}, Case{-1, vec(0.5, 0.5, -1)}, Case{0, vec(0.5, 0.5, 1e-8)}}) {
        void* o = polymid();
        KxSetAttrs(o, KxPOLYMIDA_Depth, &c.set, KxTAG_END);
        EXPECT_TRUE(near(getVec(o, KxPOLYMIDA_Apex), c.apex, 1e-15))
            << c.set << show(getVec(o, KxPOLYMIDA_Apex));
    }
    void* flat = polymid(vec(0.5, 0.5, 0));
    double one = 1;
    KxSetAttrs(flat, KxPOLYMIDA_Depth, &one, KxTAG_END);
    EXPECT_DOUBLE_EQ(getNum(flat, KxPOLYMIDA_Depth), 1);
    // Too few points for a base plane: nothing to measure or move.
    KxVECTOR two[2] = {vec(0, 0, 0), vec(1, 0, 0)}, apex = vec(0, 0, 3);
    void* line = keep(KxObjectCreate(KxCLID_POLYMID, KxPOLYGONA_Count, 2, KxPOLYGONA_Points, two,
                                     KxPOLYMIDA_Apex, &apex, KxTAG_END));
    KxSetAttrs(line, KxPOLYMIDA_Depth, &one, KxTAG_END);
    EXPECT_EQ(getNum(line, KxPOLYMIDA_Depth), 0);
    EXPECT_TRUE(near(getVec(line, KxPOLYMIDA_Apex), apex));
}

TEST_F(PolymidTest, EvaluatesAndNormals) {
    struct Case {
        int32_t shape;
        double u, v;
        KxVECTOR point, normal;
    };
    const double s = 1 / std::sqrt(4.25);
    const Case cases[] = {
        {0, 0.125, 0.75, vec(0.5, 0.25, 1), vec(0, -2 * s, 0.5 * s)},
        {0, 0.125, 0.25, vec(0.5, 0.25, 0), vec(0, 0, -1)},
        {2, 0.125, 0.25, vec(0.5, -0.25, -1), vec(0, -2 * s, 0.5 * s)},
        {0, 0.875, 0.75, vec(0, 0.5, 0) /* unused */, vec(-2 * s, 0, 0.5 * s)},
    };
    for (const Case& c : cases) {
        void* obj = polymid(vec(0.5, 0.5, 2), c.shape);
        if (c.u < 0.5)
            EXPECT_TRUE(near(eval(obj, c.u, c.v), c.point)) << c.v << " " << show(eval(obj, c.u, c.v));
        KxVECTOR n{};
        double uv[3] = {c.u, c.v, 0};
        KxSendMsgA3(obj, KxPRIMM_NORMAL, 1, reinterpret_cast<intptr_t>(uv), &n);
        EXPECT_TRUE(near(n, c.normal, 1e-9)) << c.u << "," << c.v << " " << show(n);
    }
    struct Cv {
        int32_t shape, complexity;
    };
    for (const Cv& c : {Cv{0, 3}, Cv{1, 2}, Cv{2, 2}})
        EXPECT_EQ(getInt(polymid(vec(0.5, 0.5, 2), c.shape), KxPRIMA_ComplexityV), c.complexity);
}

TEST_F(PolymidTest, FacesLoopsAndHandles) {
    void* obj = polymid();
    HookLog log;
    EXPECT_EQ(KxSendMsg(obj, KxPRIMM_ENUMFACES, KxRA_Hook, shapeFaceHook, KxRA_HookData, &log, KxTAG_END), 1);
    ASSERT_EQ(log.faces.size(), 5u);
    EXPECT_EQ(log.faces[0].corners.size(), 4u);
    for (size_t i = 1; i < 5; i++)
        EXPECT_EQ(log.faces[i].corners.size(), 3u);
    int32_t count = 0;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(obj, KxPRIMM_GETFACEPOINTLOOP, 2, 0, &count));
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_TRUE(near(loop[0], vec(0.5, 0.5, 2)));
    EXPECT_TRUE(near(loop[1], vec(1, 0, 0)));
    EXPECT_TRUE(near(loop[2], vec(1, 1, 0)));
    EXPECT_TRUE(near(loop[3], loop[0]));
    KxFreeMem(loop);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETFACEPOINTLOOP, 5, 0, &count), 0);
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETFACESPACE, 1, 1, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(0.5, 1.0 / 6, 2.0 / 3))) << show(cs.origin);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETFACESPACE, 5, 1, &cs), 0);

    void* kind = reinterpret_cast<void*>(intptr_t(KxHANDLE_FACE));
    KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, 1, 0, kind);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, 1, 0, kind), 255);
    const int64_t want[5] = {255, 255, 0, 0, 0};
    for (int32_t i = 0; i < 5; i++)
        EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, i, 0, nullptr), want[i]) << i;
    KxSendMsgA3(obj, KxPRIMM_TOGGLEHANDLE, 1, 0, kind);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, 1, 0, kind), 0);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, 5, 0, kind), 0);
}

void polymidBodyBefore1(void*) {} // no shape byte

TEST_F(PolymidTest, StoredShapeAndRender) {
    void* obj = polymid(vec(0.5, 0.5, 2), 2);
    struct Case {
        const char* file;
        int32_t version, noFloor;
        void (*body)(void*);
    };
    for (const Case& c : {Case{"now", -1, 2, nullptr}, Case{"old", 0, 0, polymidBodyBefore1}}) {
        std::string f = path(c.file);
        ASSERT_TRUE(writeShape(obj, f, KxCLID_POLYMID, c.version, c.body));
        void* back = loadShape(f);
        ASSERT_NE(back, nullptr) << c.file;
        EXPECT_EQ(getInt(back, KxPOLYMIDA_NoFloor), c.noFloor) << c.file;
        EXPECT_TRUE(near(getVec(back, KxPOLYMIDA_Apex), vec(0.5, 0.5, 2))) << c.file;
    }
    struct Rc {
        uint32_t method;
        int64_t volume;
    };
    for (const Rc& c : {Rc{KxPRIMM_BEGINRENDERGEOMETRY, 1}, Rc{KxPRIMM_BEGINRENDERSURFACE, 0}}) {
        shapeCalls().clear();
        EXPECT_EQ(render(obj, c.method), 1);
        ASSERT_EQ(shapeCalls().size(), 1u);
        const ShapeCall& r = shapeCalls()[0];
        EXPECT_EQ(r.p1, int64_t(KxCLID_CPOLYMID));
        EXPECT_EQ(r.value.at(KxCPMA_Volume), c.volume);
        EXPECT_EQ(r.value.at(KxCPMA_NoBase), 2);
        EXPECT_EQ(r.value.at(KxCPMA_Count), 4);
        EXPECT_TRUE(near(r.vector.at(KxCPMA_Top), vec(0.5, 0.5, 2)));
    }
}

} // namespace
} // namespace shapetest
