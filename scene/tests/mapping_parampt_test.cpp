// Points in a surface's parameter space moved through a transformation and cast back onto the surface.
#include <cmath>
#include <cstring>

#include "kx/kxnumesh.h"
#include "kx/kxnumeshids.h"
#include "mapping_fixture.h"

namespace maptest {
namespace {

// A stand-in NURBS surface: the plane z = 0 with (u, v) at (10 u, 10 v, 0).
int64_t planeSurfaceDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_EVALUATE) {
        auto* uv = reinterpret_cast<const KxVECTOR*>(p2);
        *static_cast<KxVECTOR*>(args) = KxVECTOR{10 * uv->x, 10 * uv->y, 0};
        return 1;
    }
    if (object && method == KxPRIMM_MAPTOPARAMSPACE) {
        auto* p = reinterpret_cast<const KxVECTOR*>(p1);
        *static_cast<KxVECTOR*>(args) = KxVECTOR{p->x / 10, p->y / 10, 7};
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A ray-cast engine whose world is the plane z = 0.
constexpr uint32_t planeEngineClass = 900833;
std::vector<uint32_t>& planeEngineSeen() {
    static std::vector<uint32_t> v;
    return v;
}
int64_t planeEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    planeEngineSeen().push_back(method);
    if (method != KxFRM_FINDHIT) return 1;
    auto* o = reinterpret_cast<const KxVECTOR*>(p1);
    auto* d = reinterpret_cast<const KxVECTOR*>(p2);
    if (std::fabs(d->z) < 1e-12) return 0;
    double t = -o->z / d->z;
    if (t < 0) return 0;
    *static_cast<KxVECTOR*>(args) = KxVECTOR{o->x + t * d->x, o->y + t * d->y, 0};
    return 1;
}

class ParamPointTest : public MappingTest {
  protected:
    void SetUp() override {
        MappingTest::SetUp();
        if (KxClassFind(KxCLID_NUMESH)) GTEST_SKIP() << "the real NURBS mesh is registered";
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_NUMESH, planeSurfaceDispatcher, 0, KxRCA_Name,
                                "planesurface", KxTAG_END),
                  nullptr);
        if (!KxClassFind(planeEngineClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), planeEngineClass, planeEngineDispatcher, 0,
                                    KxRCA_Name, "planeengine", KxTAG_END),
                      nullptr);
        planeEngineSeen().clear();
        surface_ = keep(KxObjectCreate(KxCLID_NUMESH, KxTAG_END));
        ASSERT_NE(surface_, nullptr);
        mesh_ = KxObjectCreate(scenetest::probeClass, KxTAG_END);
        KxSendMsgA3(surface_, KxLEVM_ADDTAIL, 0, 0, mesh_);
        view_ =
            KxParamPointView{{0, 0, 10}, {0, 0, -1}, 0, KxObjectCreate(planeEngineClass, KxTAG_END), nullptr};
        request_ = KxTRANSFORM{};
        KxMxIdentity(&request_.matrix);
        request_.matrix.m[3] = 1; // x + 1
        request_.pointRoutine = [](KxVECTOR* r, const KxMATRIX* m, const KxVECTOR* s) {
            KxMxTransform(r, m, s);
        };
    }
    void TearDown() override {
        KxParamPointViewEnd(&view_);
        MappingTest::TearDown();
    }
    void* surface_ = nullptr;
    void* mesh_ = nullptr;
    KxParamPointView view_{};
    KxTRANSFORM request_{};
};

TEST_F(ParamPointTest, PointsFollowTheMovedSurfacePoint) {
    KxVECTOR p = vec(0.2, 0.3, 5);
    KxTransformParamPoint(mesh_, &p, &request_, &view_, nullptr);
    EXPECT_TRUE(near(p, vec(0.3, 0.3, 0))) << show(p);
    // The engine's world was built once, from the surface alone, and is kept for the next point.
    EXPECT_EQ(view_.surface, surface_);
    size_t worlds = 0;
    for (uint32_t m : planeEngineSeen())
        worlds += m == KxFRM_BEGINWORLD;
    EXPECT_EQ(worlds, 1u);
    EXPECT_EQ(getInt(mesh_, KxPRIMA_Flags) & int32_t(KxPRIMF_EXCLUDED), 0) << "children shown again";
    KxVECTOR q = vec(0.5, 0.5, 0);
    KxTransformParamPoint(mesh_, &q, &request_, &view_, nullptr);
    EXPECT_TRUE(near(q, vec(0.6, 0.5, 0))) << show(q);
    worlds = 0;
    for (uint32_t m : planeEngineSeen())
        worlds += m == KxFRM_BEGINWORLD;
    EXPECT_EQ(worlds, 1u);
}

TEST_F(ParamPointTest, WeightsPerspectiveAndMissingSurfaces) {
    // Half the weight, half the way.
    KxVECTOR p = vec(0.2, 0.3, 0);
    KxTransformParamPointWeighted(mesh_, &p, &request_, &view_, nullptr, 255 / 5);
    EXPECT_TRUE(near(p, vec(0.22, 0.3, 0), 1e-9)) << show(p);
    KxVECTOR still = vec(0.2, 0.3, 4);
    KxTransformParamPointWeighted(mesh_, &still, &request_, &view_, nullptr, 0);
    EXPECT_TRUE(near(still, vec(0.2, 0.3, 4)));
    // A perspective view casts from the eye through the moved point.
    view_.perspective = 1;
    view_.eye = vec(3, 3, 10);
    KxVECTOR q = vec(0.2, 0.3, 0);
    KxTransformParamPoint(mesh_, &q, &request_, &view_, nullptr);
    EXPECT_TRUE(near(q, vec(0.3, 0.3, 0), 1e-9)) << show(q);
    // A ray that misses leaves the point; a mesh not on a surface too.
    view_.perspective = 0;
    view_.direction = vec(1, 0, 0);
    KxVECTOR miss = vec(0.2, 0.3, 2);
    KxTransformParamPoint(mesh_, &miss, &request_, &view_, nullptr);
    EXPECT_TRUE(near(miss, vec(0.2, 0.3, 2)));
    void* loose = make(KxCLID_PARALLELMAPPING);
    KxVECTOR alone = vec(0.2, 0.3, 2);
    KxTransformParamPoint(loose, &alone, &request_, &view_, nullptr);
    EXPECT_TRUE(near(alone, vec(0.2, 0.3, 2)));
}

// The same moves on a real NURBS surface: the sheet (u, v) -> (10 u, 10 v, 0), found again through its
// own parameter mapping.
class RealSurfaceParamPointTest : public MappingTest {
  protected:
    void SetUp() override {
        MappingTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsMeshClass(app_), 1);
        if (!KxClassFind(planeEngineClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), planeEngineClass, planeEngineDispatcher, 0,
                                    KxRCA_Name, "planeengine", KxTAG_END),
                      nullptr);
        KxVECTOR4 pts[4] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 0, 1}, {10, 10, 0, 1}};
        surface_ = keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 2, KxNUMA_CountV, 2, KxNUMA_OrderU, 2,
                                       KxNUMA_OrderV, 2, KxNUMA_Points, pts, KxTAG_END));
        ASSERT_NE(surface_, nullptr);
        grid_ = KxObjectCreate(KxCLID_MESHMAPPING, KxTAG_END);
        ASSERT_NE(grid_, nullptr);
        KxSendMsgA3(surface_, KxLEVM_ADDTAIL, 0, 0, grid_);
        view_ =
            KxParamPointView{{0, 0, 10}, {0, 0, -1}, 0, KxObjectCreate(planeEngineClass, KxTAG_END), nullptr};
        request_ = KxTRANSFORM{};
        KxMxIdentity(&request_.matrix);
        request_.matrix.m[3] = 1; // x + 1
        request_.pointRoutine = [](KxVECTOR* r, const KxMATRIX* m, const KxVECTOR* s) {
            KxMxTransform(r, m, s);
        };
    }
    void TearDown() override {
        KxParamPointViewEnd(&view_);
        MappingTest::TearDown();
    }
    void* surface_ = nullptr;
    void* grid_ = nullptr;
    KxParamPointView view_{};
    KxTRANSFORM request_{};
};

TEST_F(RealSurfaceParamPointTest, PointsFollowTheMovedSurfacePoint) {
    KxVECTOR p = vec(0.2, 0.3, 5);
    KxTransformParamPoint(grid_, &p, &request_, &view_, nullptr);
    EXPECT_TRUE(near(p, vec(0.3, 0.3, 0), 1e-4)) << show(p);
    EXPECT_EQ(view_.surface, surface_);
    KxVECTOR half = vec(0.2, 0.3, 0);
    KxTransformParamPointWeighted(grid_, &half, &request_, &view_, nullptr, 255 / 5);
    EXPECT_TRUE(near(half, vec(0.22, 0.3, 0), 1e-4)) << show(half);
}

} // namespace
} // namespace maptest
