// Curve profiles and the pyramid volume combined in render levels: an exclusive-or level of trim
// pieces and an intersection of the pyramid with its closing half-space.
#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxshapeshellids.h"
#include "leveltest.h"

namespace {

// Cubic Bezier squares [lo, hi]^2 from straight segments.
std::vector<KxVECTOR> plSquare(double lo, double hi) {
    const KxVECTOR c[4] = {{lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}, {lo, hi, 0}};
    std::vector<KxVECTOR> out{c[0]};
    for (int i = 0; i < 4; i++) {
        const KxVECTOR &a = c[i], &b = c[(i + 1) % 4];
        for (int k = 1; k <= 3; k++)
            out.push_back({a.x + (b.x - a.x) * k / 3, a.y + (b.y - a.y) * k / 3, 0});
    }
    return out;
}

} // namespace

TEST_F(LevelTest, ProfilesUnderAnExclusiveOrLevel) {
    ASSERT_EQ(KxRegisterFrLevelClass(app_), 1);
    ASSERT_EQ(KxRegisterVolume2DCubicBezierClass(app_), 1);
    std::vector<KxVECTOR> big = plSquare(0.1, 0.9), small = plSquare(0.3, 0.6);
    for (bool invert : {false, true}) {
        void* lev = level(2, invert);
        ASSERT_NE(lev, nullptr);
        for (const std::vector<KxVECTOR>* s : {&big, &small}) {
            void* v = KxAltObjectCreate(KxCLID_VOL2DCUBICBEZIER, &arena_, KxV2CBZA_Points, s->data(),
                                        KxV2CBZA_Count, int64_t(s->size()), KxV2CBZA_Subdiv, 2,
                                        KxV2CBZA_Closed, 1, KxTAG_END);
            ASSERT_NE(v, nullptr);
            add(lev, v);
        }
        struct Row {
            double x, y;
            bool in;
        } rows[] = {{0.2, 0.2, true}, {0.45, 0.45, false}, {0.7, 0.45, true}, {0.95, 0.5, false}};
        for (const Row& r : rows)
            EXPECT_EQ(inside(lev, r.x, r.y, 0.5), (r.in != invert) ? 1 : 0)
                << r.x << " " << r.y << " " << invert;
    }
}

TEST_F(LevelTest, PyramidAndHalfSpaceUnderAnIntersection) {
    ASSERT_EQ(KxRegisterFrLevelClass(app_), 1);
    ASSERT_EQ(KxRegisterCPolymidClass(app_), 1);
    const KxVECTOR base[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, top{0, 0, 2}, up{0, 0, 1};
    void* lev = level(1);
    void* pyr = KxAltObjectCreate(KxCLID_VOLPOLYMID, &arena_, KxVPMA_Points, base, KxVPMA_Count, 4,
                                  KxVPMA_Top, &top, KxTAG_END);
    void* half = KxAltObjectCreate(KxCLID_VHALFSPACE, &arena_, KxVHSPA_Center, &base[0], KxVHSPA_Direction,
                                   &up, KxTAG_END);
    ASSERT_TRUE(lev && pyr && half);
    add(lev, pyr);
    add(lev, half);
    struct Row {
        KxVECTOR p;
        bool in;
    } rows[] = {{{0, 0, 1}, true},   {{0.4, 0.4, 1}, true}, {{0.6, 0.6, 1}, false},
                {{0, 0, -1}, false}, {{0, 0, 2.5}, false},  {{0.9, -0.9, 0.05}, true}};
    for (const Row& r : rows)
        EXPECT_EQ(inside(lev, r.p.x, r.p.y, r.p.z), r.in ? 1 : 0) << r.p.x << " " << r.p.z;
}
