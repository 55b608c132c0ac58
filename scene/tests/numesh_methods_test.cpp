// The NURBS mesh's construction methods: one rebuild per idle run, hand-computed points, refusals.
#include <cmath>
#include <functional>
#include <vector>

#include "kx/kxlevelids.h"
#include "kx/kxnumesh.h"
#include "kx/kxnurbs.h"
#include "kx/kxttagids.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

// An owner that keeps idle requests until the test runs them.
constexpr uint32_t methodOwnerClass = 900895;
constexpr uint32_t methodIdleMth = 900895000;
// A curve class whose copies fail.
constexpr uint32_t uncopyableCurveClass = 900896;

std::vector<std::pair<void*, uint32_t>>& methodQueued() {
    static std::vector<std::pair<void*, uint32_t>> queued;
    return queued;
}
int64_t methodOwnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == methodIdleMth) {
        methodQueued().push_back({reinterpret_cast<void*>(p1), uint32_t(p2)});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
int64_t uncopyableDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == KxRM_COPY) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

struct Pts {
    std::vector<KxVECTOR> xyz;
    int32_t order;
};

class NuMeshMethodsTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsMeshClass(app_), 1);
        ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
        methodQueued().clear();
        if (!KxClassFind(methodOwnerClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), methodOwnerClass, methodOwnerDispatcher, 0,
                                    KxRCA_Name, "methodowner", KxTAG_END),
                      nullptr);
        }
        if (!KxClassFind(uncopyableCurveClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_NURBS), uncopyableCurveClass, uncopyableDispatcher, 0,
                                    KxRCA_Name, "uncopyable", KxTAG_END),
                      nullptr);
        }
        owner_ = keep(KxObjectCreate(methodOwnerClass, KxTAG_END));
    }
    static void* curve(const Pts& p, uint32_t clid = KxCLID_NURBS) {
        return KxObjectCreate(clid, KxNUA_Count, int32_t(p.xyz.size()), KxNUA_Order, p.order, KxNUA_Points3,
                              p.xyz.data(), KxTAG_END);
    }
    // A mesh with the curves as children and the constructor set; its first rebuild has run.
    void* mesh(const char* method, const std::vector<void*>& curves, void* start = nullptr) {
        void* m = start ? start : keep(KxObjectCreate(KxCLID_NUMESH, KxTAG_END));
        KxSetAttrs(m, KxTTA_Owner, owner_, KxTTA_DoMsgAWhenIdleMth, int32_t(methodIdleMth), KxTAG_END);
        for (void* c : curves)
            KxSendMsgA3(m, KxLEVM_ADDTAIL, 0, 0, c);
        KxSetAttrs(m, KxNUMA_Constructor, method, KxTAG_END);
        KxSendMsgA3(m, KxRM_UPDATE, 0, 0, nullptr);
        runQueued();
        return m;
    }
    static size_t runQueued() {
        auto queued = methodQueued();
        methodQueued().clear();
        for (auto& q : queued)
            KxSendMsgA3(q.first, q.second, 0, 0, nullptr);
        return queued.size();
    }
    static KxVECTOR point(void* m, int32_t i) {
        KxVECTOR4* p = nullptr;
        KxGetAttrs(m, KxNUMA_Points, &p, KxTAG_END);
        return p ? KxVECTOR{p[i].x, p[i].y, p[i].z} : KxVECTOR{1e9, 1e9, 1e9};
    }
    static double gap(KxVECTOR a, KxVECTOR b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }
    void* owner_ = nullptr;
};

// Several changes of a child give one rebuild; the rebuilt mesh passes through hand-computed points.
TEST_F(NuMeshMethodsTest, EachMethodRebuildsOnceThroughItsPoints) {
    const double r2 = std::sqrt(0.5);
    struct Expect {
        double u, v; // global parameters, or u = -1: control point index v
        KxVECTOR at;
    };
    struct Case {
        const char* method;
        std::vector<Pts> curves;
        int32_t countU, countV, orderV;
        std::vector<Expect> points;
    };
    const Case cases[] = {
        // Straight path: the section moved along it, unrotated.
        {"sweep",
         {{{vec(0, 0, 0), vec(1, 0, 0), vec(2, 1, 0)}, 2}, {{vec(0, 0, 0), vec(0, 0, 1), vec(0, 0, 3)}, 2}},
         3,
         3,
         2,
         {{-1, 8, vec(2, 1, 3)}, {-1, 4, vec(1, 0, 1)}, {0, 1, vec(0, 0, 3)}}},
        // A bent path: the section turns with the path's polygon, 45 degrees at the corner.
        {"sweep",
         {{{vec(1, 0, 0), vec(0, 1, 0)}, 2}, {{vec(0, 0, 0), vec(0, 0, 1), vec(1, 0, 1)}, 2}},
         2,
         3,
         2,
         {{-1, 2, vec(r2, 0, 1 - r2)}, {-1, 3, vec(0, 1, 1)}, {-1, 4, vec(1, 0, 0)}, {-1, 5, vec(1, 1, 1)}}},
        // About the z axis along a path: its angles and its distance relative to its first point.
        {"rotate",
         {{{vec(0, 0, 0), vec(0, 0, 2)}, 2},
          {{vec(1, 0, 0), vec(1, 0, 1)}, 2},
          {{vec(2, 0, 0), vec(0, 3, 0), vec(-2, 0, 0), vec(0, -2, 0)}, 2}},
         4,
         2,
         2,
         {{-1, 0, vec(1, 0, 0)}, {-1, 1, vec(0, 1.5, 0)}, {-1, 6, vec(-1, 0, 1)}, {-1, 7, vec(0, -1, 1)}}},
        // A full turn about the z axis: the surface meets the circle points.
        {"rotate",
         {{{vec(0, 0, 0), vec(0, 0, 2)}, 2}, {{vec(1, 0, 0), vec(1, 0, 1)}, 2}},
         8,
         2,
         2,
         {{0, 0, vec(1, 0, 0)},
          {0.125, 0, vec(r2, r2, 0)},
          {0.25, 0, vec(0, 1, 0)},
          {0.625, 1, vec(-r2, -r2, 1)}}},
        // Cubic across three sections: through each of them.
        {"crossection",
         {{{vec(0, 0, 0), vec(1, 0, 0)}, 2},
          {{vec(0, 1, 1), vec(1, 2, 1)}, 2},
          {{vec(0, 0, 3), vec(1, 0, 3)}, 2}},
         2,
         5,
         4,
         {{0, 0, vec(0, 0, 0)}, {1, 0.5, vec(1, 2, 1)}, {0, 0.5, vec(0, 1, 1)}, {1, 1, vec(1, 0, 3)}}},
        // Rows from the curves of the first curve's count; a fresh mesh gets order 2 across.
        {"ctrlpmesh",
         {{{vec(0, 0, 0), vec(1, 0, 0), vec(2, 0, 0)}, 2},
          {{vec(0, 5, 0), vec(1, 5, 0)}, 2},
          {{vec(0, 1, 1), vec(1, 1, 1), vec(2, 1, 1)}, 2}},
         3,
         2,
         2,
         {{-1, 3, vec(0, 1, 1)}, {-1, 5, vec(2, 1, 1)}}},
        // One rail: the profile translated.
        {"multirail",
         {{{vec(0, 0, 0), vec(0, 1, 0)}, 2}, {{vec(0, 0, 0), vec(1, 0, 0), vec(1, 0, 2)}, 2}},
         2,
         3,
         2,
         {{-1, 5, vec(1, 1, 2)}}},
        // Two parallel rails and a third curve that takes no part: rows follow the first rail.
        {"multirail",
         {{{vec(0, 0.5, 0), vec(0, 0.5, 1)}, 2},
          {{vec(0, 0, 0), vec(1, 0, 0), vec(2, 0, 0), vec(3, 0, 0)}, 2},
          {{vec(0, 1, 0), vec(1, 1, 0), vec(2, 1, 0), vec(3, 1, 0)}, 2},
          {{vec(0, 0, 5), vec(1, 0, 5), vec(2, 0, 5), vec(3, 0, 5), vec(4, 0, 5), vec(5, 0, 5)}, 2}},
         2,
         4,
         2,
         {{-1, 7, vec(3, 0.5, 1)}, {-1, 2, vec(1, 0.5, 0)}}},
        // Two rails of 6 and 4 points where the shorter is cubic: the order across is the primary rail's.
        {"multirail",
         {{{vec(0, 0.5, 0), vec(0, 0.5, 1)}, 2},
          {{vec(0, 1, 0), vec(1, 1, 0), vec(2, 1, 0), vec(3, 1, 0)}, 4},
          {{vec(0, 0, 0), vec(1, 0, 0), vec(2, 0, 0), vec(3, 0, 0), vec(4, 0, 0), vec(5, 0, 0)}, 2}},
         2,
         6,
         2,
         {{-1, 0, vec(0, 0.5, 0)}}},
    };
    for (const Case& k : cases) {
        std::vector<void*> curves;
        for (const Pts& p : k.curves)
            curves.push_back(curve(p));
        void* m = mesh(k.method, curves);
        // Three changes of the first child before the application is idle.
        for (int i = 0; i < 3; i++) {
            KxSetAttrs(curves[0], KxNUA_Points3, k.curves[0].xyz.data(), KxTAG_END);
            KxSendMsgA3(m, KxPRIMM_CHILDCHANGED, reinterpret_cast<intptr_t>(curves[0]), 0, nullptr);
        }
        EXPECT_EQ(runQueued(), 1u) << k.method;
        EXPECT_EQ(runQueued(), 0u) << k.method;
        EXPECT_EQ(getInt(m, KxNUMA_CountU), k.countU) << k.method;
        EXPECT_EQ(getInt(m, KxNUMA_CountV), k.countV) << k.method;
        EXPECT_EQ(getInt(m, KxNUMA_OrderV), k.orderV) << k.method;
        for (const Expect& e : k.points) {
            KxVECTOR got = e.u < 0 ? point(m, int32_t(e.v)) : eval(m, e.u, e.v);
            EXPECT_LT(gap(got, e.at), 1e-6)
                << k.method << " at " << e.u << ", " << e.v << ": " << got.x << " " << got.y << " " << got.z;
        }
    }
}

// A method whose size step declines leaves the mesh as it was.
TEST_F(NuMeshMethodsTest, DecliningMethodsLeaveTheMesh) {
    const Pts three{{vec(0, 0, 0), vec(1, 0, 0), vec(2, 0, 0)}, 2};
    const Pts four{{vec(0, 1, 0), vec(1, 1, 0), vec(2, 1, 0), vec(3, 1, 0)}, 2};
    const Pts stuck{{vec(0, 0, 0), vec(1, 1, 0), vec(2, 0, 0), vec(3, 1, 0)}, 4};
    const Pts quartic{{vec(0, 0, 1), vec(1, 1, 1), vec(2, 0, 1), vec(3, 1, 1), vec(4, 0, 1), vec(5, 1, 1)},
                      5};
    struct Case {
        const char* name;
        const char* method;
        std::vector<std::pair<Pts, uint32_t>> curves;
    };
    const Case cases[] = {
        {"one curve", "sweep", {{three, KxCLID_NURBS}}},
        {"no two matching rows", "ctrlpmesh", {{three, KxCLID_NURBS}, {four, KxCLID_NURBS}}},
        {"sections that cannot be unified", "crossection", {{stuck, KxCLID_NURBS}, {quartic, KxCLID_NURBS}}},
        {"a section that cannot be copied",
         "crossection",
         {{three, KxCLID_NURBS}, {three, uncopyableCurveClass}}},
    };
    for (const Case& k : cases) {
        std::vector<KxVECTOR4> net(16);
        for (int i = 0; i < 16; i++)
            net[size_t(i)] = KxVECTOR4{double(i % 4), double(i / 4), 0, 1};
        void* start = keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 4, KxNUMA_CountV, 4, KxNUMA_OrderU, 4,
                                          KxNUMA_OrderV, 4, KxNUMA_Points, net.data(), KxTAG_END));
        std::vector<void*> curves;
        for (const auto& c : k.curves)
            curves.push_back(curve(c.first, c.second));
        ASSERT_NE(curves.back(), nullptr) << k.name;
        void* m = mesh(k.method, curves, start);
        EXPECT_EQ(getInt(m, KxNUMA_CountU), 4) << k.name;
        EXPECT_EQ(getInt(m, KxNUMA_CountV), 4) << k.name;
        EXPECT_LT(gap(point(m, 13), vec(1, 3, 0)), 1e-12) << k.name;
    }
}

} // namespace
} // namespace shapetest
