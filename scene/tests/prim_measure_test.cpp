// Measures of an object: size, centre of gravity, and volume and area by ray casts on a fake engine.
#include <cmath>

#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t rayEngineClass = 213; // the ray-casting engine the measures create

struct RayEngineState {
    KxVECTOR normal{};
    int32_t created = 0, deleted = 0;
};
RayEngineState& rayState() {
    static RayEngineState s;
    return s;
}

double rayAxis(const KxVECTOR& v, int a) {
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

// Analytic hits of axis-aligned rays with the unit box [0, 1]^3.
int64_t rayEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: rayState().deleted++; return KxInheritA3(cl, obj, method, p1, p2, args);
    case 754004:
    case 754005:
    case 754030: return 1;
    case 754006:
    case 754007: return 1; // the object's render level
    case 754028: {
        auto* s = reinterpret_cast<const KxVECTOR*>(p1);
        auto* d = reinterpret_cast<const KxVECTOR*>(p2);
        int a = std::fabs(d->x) > 0.5 ? 0 : std::fabs(d->y) > 0.5 ? 1 : 2;
        for (int o = 0; o < 3; o++)
            if (o != a && (rayAxis(*s, o) < 0 || rayAxis(*s, o) > 1)) return 0;
        double at = rayAxis(*s, a), dir = rayAxis(*d, a);
        double face = dir > 0 ? (at < 0 ? 0 : at < 1 ? 1 : -1) : (at > 1 ? 1 : at > 0 ? 0 : -1);
        if (face < 0) return 0;
        KxVECTOR hit = *s;
        (a == 0 ? hit.x : a == 1 ? hit.y : hit.z) = face;
        *static_cast<KxVECTOR*>(args) = hit;
        rayState().normal = KxVECTOR{a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0};
        return 1;
    }
    case 754053: *static_cast<KxVECTOR*>(args) = rayState().normal; return 1;
    case 754027: {
        auto* p = static_cast<const KxVECTOR*>(args);
        return p->x > 0 && p->x < 1 && p->y > 0 && p->y < 1 && p->z > 0 && p->z < 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

TEST_F(SceneTest, MeasureUnitBoxVolumeAndArea) {
    rayState() = RayEngineState{};
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), rayEngineClass, rayEngineDispatcher, 0, KxRCA_Name,
                            "rayengine", KxTAG_END),
              nullptr);
    rec().gridU = rec().gridV = 2;
    rec().probePoints = 2;
    rec().pointData = {vec(0, 0, 0), vec(1, 1, 1)};
    void* box = keep(probe());
    for (int64_t n : {0, 4}) {
        double volume = 0, area = 0;
        EXPECT_EQ(KxSendMsgA3(box, KxPRIMM_COMPUTEVOLUME, n, 0, &volume), 1);
        EXPECT_EQ(KxSendMsgA3(box, KxPRIMM_COMPUTEAREA, n, 0, &area), 1);
        EXPECT_NEAR(volume, 1, 1e-6) << n;
        EXPECT_NEAR(area, 6, 1e-6) << n;
    }
    EXPECT_EQ(rayState().deleted, 2); // each cast made and dropped its engine
}

TEST_F(SceneTest, MeasureSizeAndCentreFromSamples) {
    void* p = keep(probe());
    double size = -1;
    KxVECTOR cog = vec(9, 9, 9);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_COMPUTESIZE, 0, 0, &size), 1);
    EXPECT_EQ(size, 0); // the probe evaluates nothing
    KxSendMsgA3(p, KxPRIMM_COMPUTECOG, 0, 0, &cog);
    EXPECT_EQ(cog.x, 0);
    double a = 0;
    KxSendMsgA3(p, KxPRIMM_POINTAREAINDIRECTION, 0, 0, &a);
    EXPECT_EQ(a, 0.0001);
}

} // namespace
} // namespace scenetest
