// Bump normals and channel derivatives: heights evaluated at two neighbouring points of a hit.
#include <cmath>

#include "kxrtshade.h"
#include "shadetest.h"

namespace {

// "Surface geometry" gives the height h0 + gx * x + gy * y at the sample's coordinates.
std::function<int64_t(int32_t, void**)> bumpTstHeight(double h0, double gx, double gy) {
    int32_t geometryPhase = shtPhase(KxCLID_PHASESURFACEGEOMETRY);
    return [=](int32_t phase, void** block) -> int64_t {
        if (phase != geometryPhase) return 0;
        const KxVECTOR* at = shtVec(block[0], KxCLID_ASCCHANNEL);
        *shtVal(block[0], KxCLID_BUMPHEIGHTCHANNEL) = h0 + gx * at->x + gy * at->y;
        return 1;
    };
}

} // namespace

TEST_F(ShadeTest, BumpNormalFollowsTheHeightGradient) {
    const double r = std::sqrt(0.5);
    struct Case {
        const char* name;
        double h0, gx, gy;
        KxVECTOR du;
        bool onAtom;
        KxVECTOR expected;
        int32_t atomCalls, surfaceCalls;
    } cases[] = {
        // h0 0.1, the u point 0.01 away at 0.11: su = 100, the normal is pushed by -1 along u.
        {"worked numbers", 0.1, 1, 0, {0.01, 0, 0}, true, {-r, 0, r}, 3, 1},
        {"zero height keeps the normal", 0, 1, 0, {0.01, 0, 0}, true, {0, 0, 1}, 1, 1},
        {"coincident neighbours keep the normal", 0.1, 1, 0, {0, 0, 0}, true, {0, 0, 1}, 3, 1},
        {"surface material alone", 0.1, 1, 0, {0.01, 0, 0}, false, {-r, 0, r}, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* atom = object();
        void* surface = object();
        of(surface).du = c.du;
        of(surface).dv = {0, 0, 0};
        (c.onAtom ? of(atom) : of(surface)).eval = bumpTstHeight(c.h0, c.gx, c.gy);
        void* p = ownSample();
        *shtVec(p, KxCLID_ASCCHANNEL) = {0, 0, 0};
        *shtVec(p, KxCLID_BUMPEDNORMALCHANNEL) = {0, 0, 1};
        KxPictBumpNormal(t_, surface, p, atom, t_->queryRay);
        const KxVECTOR* n = shtVec(p, KxCLID_BUMPEDNORMALCHANNEL);
        EXPECT_NEAR(n->x, c.expected.x, 1e-9);
        EXPECT_NEAR(n->y, c.expected.y, 1e-9);
        EXPECT_NEAR(n->z, c.expected.z, 1e-9);
        int32_t geometryPhase = shtPhase(KxCLID_PHASESURFACEGEOMETRY);
        EXPECT_EQ(of(atom).phaseCalls[geometryPhase], c.atomCalls);
        EXPECT_EQ(of(surface).phaseCalls[geometryPhase], c.surfaceCalls);
        EXPECT_EQ(t_->shade.deriveGuard, 0);
    }
}

TEST_F(ShadeTest, ChannelDerivativesEvaluateThePhaseAtBothNeighbours) {
    int32_t filterPhase = shtPhase(KxCLID_PHASEFILTER);
    int32_t geometryPhase = shtPhase(KxCLID_PHASESURFACEGEOMETRY);
    void* atom = object();
    void* surface = object();
    std::vector<double> xs;
    of(atom).eval = [&](int32_t phase, void** block) -> int64_t {
        if (phase == filterPhase) xs.push_back(shtVec(block[0], KxCLID_ASCCHANNEL)->x);
        if (phase == geometryPhase) {
            // A derivative asked for inside a bump evaluation does nothing.
            KxPictDeriveChannels(t_, filterPhase);
            *shtVal(block[0], KxCLID_BUMPHEIGHTCHANNEL) = 0.1;
        }
        return 1;
    };
    void* p = ownSample();
    *shtVec(p, KxCLID_ASCCHANNEL) = {1, 0, 0};
    base_.atom = atom;
    base_.surface = surface;
    base_.sample = p;
    base_.hit = t_->queryRay;
    KxPictDeriveChannels(t_, filterPhase);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 1.01, 1e-12);
    EXPECT_NEAR(xs[1], 1.0, 1e-12);
    EXPECT_EQ(of(surface).derives, 1);
    xs.clear();
    KxPictBumpNormal(t_, surface, p, atom, t_->queryRay);
    EXPECT_TRUE(xs.empty());
    EXPECT_EQ(of(surface).derives, 2); // the bump's own derivative only
    base_.surface = nullptr;           // without a surface nothing is derived
    KxPictDeriveChannels(t_, filterPhase);
    EXPECT_TRUE(xs.empty());
}
