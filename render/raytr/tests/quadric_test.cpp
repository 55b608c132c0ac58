// Quadric and plane surfaces: every hit variant against a generic ray-quadric reference, the Parts' edge
// cases, normals, view data, boolean flags and tag streams.
#include <functional>

#include "../../shade/fuzz/kxmemstream.h"
#include "kx/kxrtshellids.h"
#include "kx/kxvecops.h"
#include "tritest.h"

namespace {

// Rejects the first candidate it sees, accepts the rest.
inline int32_t qdrRejectLeft = 0;
inline intptr_t qdrRejectFirst(void*, void*, KxRay*) {
    if (qdrRejectLeft > 0) {
        qdrRejectLeft--;
        return 0;
    }
    return 1;
}

using QdrImplicit = std::function<double(const KxVECTOR&)>;

// Nearest root above lo of f(o + t d), f being quadratic (or linear) along the line; false when none or
// when the ray is too close to tangency for the comparison to mean anything.
bool qdrReference(const QdrImplicit& f, const KxVECTOR& o, const KxVECTOR& d, double lo, double* t,
                  bool* unclear) {
    auto at = [&](double s) { return f({o.x + s * d.x, o.y + s * d.y, o.z + s * d.z}); };
    double f0 = at(0), f1 = at(1), fm = at(-1);
    double a = (f1 + fm) / 2 - f0, b = (f1 - fm) / 2, c = f0;
    *unclear = false;
    double scale = std::fabs(b) + std::fabs(a) + std::fabs(c);
    if (std::fabs(a) < 1e-12 * scale) {
        if (std::fabs(b) < 1e-6 * scale) return false;
        *t = -c / b;
        return *t > lo;
    }
    double disc = b * b - 4 * a * c;
    if (std::fabs(disc) < 1e-6 * (b * b + std::fabs(4 * a * c))) *unclear = true;
    if (disc <= 0) return false;
    double s = std::sqrt(disc), r1 = (-b - s) / (2 * a), r2 = (-b + s) / (2 * a);
    if (r1 > r2) std::swap(r1, r2);
    if (std::fabs(r1 - lo) < 1e-7 || std::fabs(r2 - lo) < 1e-7) *unclear = true;
    if (std::fabs(r1) > 1e4 || std::fabs(r2) > 1e4) *unclear = true; // nearly parallel to an asymptote
    if (r1 > lo) return *t = r1, true;
    if (r2 > lo) return *t = r2, true;
    return false;
}

enum QdrRays { qdrGeneral, qdrFromEye, qdrFromLight, qdrAlongZ };

struct QdrVariant {
    uint32_t method;
    uint32_t sizeAttr; // 0: no view data
    uint32_t init;
    QdrRays rays;
    const char* name;
    bool inGrid; // the surface lies wholly in front: no lower limit
};

const QdrVariant qdrVariants[] = {
    {KxSURFM_RAYHIT, 0, 0, qdrGeneral, "RAYHIT"},
    {KxSURFM_LIGHTHIT, 0, 0, qdrGeneral, "LIGHTHIT"},
    {KxSURFM_RAYHITOPT, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA, qdrFromEye, "RAYHITOPT"},
    {KxSURFM_RAYHITOPTM, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA, qdrFromEye, "RAYHITOPTM", true},
    {KxSURFM_AXHITOPT, KxSURFA_AxDataSize, KxSURFM_INITAXDATA, qdrAlongZ, "AXHITOPT"},
    {KxSURFM_LIGHTHITOPT, KxSURFA_ShadowDataSize, KxSURFM_INITSHADOWDATA, qdrFromLight, "LIGHTHITOPT"},
    {KxSURFM_LIGHTHITOPTM, KxSURFA_ShadowDataSize, KxSURFM_INITSHADOWDATA, qdrFromLight, "LIGHTHITOPTM",
     true},
};

class QuadricTest : public TriTest {
  protected:
    void registerAll() {
        ASSERT_EQ(KxRegisterSurfaceBallClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfacePlaneClass(app_), 1);
        prepareRay();
    }
    void* sphere(KxVECTOR c, double r, int32_t concave = 0) {
        return keep(KxObjectCreate(KxCLID_SBALL, KxSBALLA_Center, &c, KxSBALLA_R, &r, KxSBALLA_Concave,
                                   concave, KxTAG_END));
    }
    void* plane(KxVECTOR c, KxVECTOR n, double radius = 0, int32_t oneSided = 0) {
        return keep(KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &c, KxSPLANEA_Normal, &n, KxSURFA_Radius,
                                   &radius, KxSPLANEA_Onesided, oneSided, KxTAG_END));
    }
    // Every variant over random rays: hit or miss and the distance agree with the reference.
    void agreeWithReference(uint32_t clid, void* obj, const KxVECTOR& c, const QdrImplicit& f,
                            bool lightGridUnlimited = true, bool alongZ = true) {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<double> u(-1, 1);
        for (const QdrVariant& v : qdrVariants) {
            if (v.rays == qdrAlongZ && !alongZ) continue;
            bool unlimited = v.inGrid && (v.method == KxSURFM_RAYHITOPTM || lightGridUnlimited);
            int32_t hits = 0, compared = 0;
            for (int32_t i = 0; i < 400; i++) {
                KxVECTOR o{0, 0, 0}, d{0, 0, 1};
                KxVECTOR aim{c.x + 4 * u(rng), c.y + 4 * u(rng), c.z + 4 * u(rng)};
                switch (v.rays) {
                case qdrGeneral:
                    o = {c.x + 6 * u(rng), c.y + 6 * u(rng), c.z + 6 * u(rng)};
                    d = {aim.x - o.x, aim.y - o.y, aim.z - o.z};
                    break;
                case qdrFromEye: d = aim; break;
                case qdrFromLight:
                    o = {6 * u(rng), 6 * u(rng), 6 * u(rng)};
                    d = {aim.x - o.x, aim.y - o.y, aim.z - o.z};
                    break;
                case qdrAlongZ: o = {c.x + 4 * u(rng), c.y + 4 * u(rng), 0}; break;
                }
                if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-6) continue;
                double* data = nullptr;
                if (v.sizeAttr) data = qdrBlock(clid, obj, v.sizeAttr, v.init, o);
                aim_(o, d);
                double t = 0;
                bool unclear = false;
                bool expected = qdrReference(f, ray_.origin, ray_.dir, unlimited ? -1e300 : 0, &t, &unclear);
                if (unclear) continue;
                int64_t r = hit(obj, v.method, data);
                compared++;
                ASSERT_EQ(r != 0, expected)
                    << v.name << " ray " << i << " t " << t << " got " << ray_.scratch->dist;
                if (!expected) continue;
                hits++;
                EXPECT_NEAR(ray_.scratch->dist, t, 1e-9 * std::fmax(1.0, std::fabs(t)))
                    << v.name << " ray " << i;
            }
            EXPECT_GT(compared, 300) << v.name;
            EXPECT_GT(hits, compared / 10) << v.name << ": the rays should hit often";
        }
    }
    void aim_(KxVECTOR o, KxVECTOR d) { aim(o, d); }
    // A zero-filled view data block initialised for the view or light position (the quadrics answer 2).
    double* qdrBlock(uint32_t clid, void* obj, uint32_t sizeAttr, uint32_t init, KxVECTOR pos = {0, 0, 0}) {
        int32_t size = 0;
        KxGetClassAttrs(clid, sizeAttr, &size, KxTAG_END);
        EXPECT_GE(size, int32_t(sizeof(KxSurfViewData)));
        blocks_.emplace_back(size_t(size > 0 ? size : 8) / 8 + 1, 0.0);
        double* b = blocks_.back().data();
        int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&pos), 0, 0};
        EXPECT_NE(KxSendMsgA3(obj, init, 0, reinterpret_cast<intptr_t>(b), tags), 0);
        return b;
    }
    void registerQuadrics() {
        registerAll();
        ASSERT_EQ(KxRegisterSurfaceEllipsoidClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceHyperbolClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceCylinderClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceConeClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceEllipsoid2Class(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceHyperbol2Class(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceCylinder2Class(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceCone2Class(app_), 1);
        prepareRay();
    }
};

// Axes of every kind: along x, y, z (also negative), in the coordinate planes, general.
const KxVECTOR qdrAxes[] = {{1, 0, 0},      {0, -1, 0},    {0, 0, 1},         {0.6, 0.8, 0},
                            {0.6, 0, -0.8}, {0, 0.6, 0.8}, {0.48, -0.6, 0.64}};

inline double qdrDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// ---- sphere ----

TEST_F(QuadricTest, SphereAgreesWithReferenceInAllVariants) {
    registerAll();
    KxVECTOR c{1, -0.5, 12};
    void* s = sphere(c, 2.5);
    ASSERT_NE(s, nullptr);
    agreeWithReference(KxCLID_SBALL, s, c, [&](const KxVECTOR& x) {
        return (x.x - c.x) * (x.x - c.x) + (x.y - c.y) * (x.y - c.y) + (x.z - c.z) * (x.z - c.z) - 6.25;
    });
}

TEST_F(QuadricTest, SphereRayThroughCentre) {
    registerAll();
    void* s = sphere({0, 0, 0}, 1);
    aim({0, 0, -5}, {0, 0, 1});
    EXPECT_EQ(hit(s, KxSURFM_RAYHIT), 1);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 4);
    EXPECT_DOUBLE_EQ(ray_.scratch->point.z, -1);
}

TEST_F(QuadricTest, SphereFarRootOnlyWhenConcaveOrContinued) {
    registerAll();
    struct Case {
        int32_t concave;
        uint32_t continued;
        int64_t result;
        double dist;
    } cases[] = {{0, 0, 0, 0}, {0, 1, 1, 6}, {1, 0, 1, 6}};
    for (const Case& k : cases) {
        void* s = sphere({0, 0, 0}, 1, k.concave);
        aim({0, 0, -5}, {0, 0, 1});
        ray_.continued = k.continued;
        ray_.accept = qdrRejectFirst;
        qdrRejectLeft = 1;
        EXPECT_EQ(hit(s, KxSURFM_RAYHIT), k.result) << k.concave << k.continued;
        if (k.result) {
            EXPECT_DOUBLE_EQ(ray_.scratch->dist, k.dist);
        }
    }
}

TEST_F(QuadricTest, SphereFromInsideAndLeavingItsSurface) {
    registerAll();
    void* s = sphere({0, 0, 0}, 2);
    aim({0, 0, 0}, {1, 0, 0});
    EXPECT_NE(hit(s, KxSURFM_RAYHIT), 0);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 2);
    // leaving outward from the surface: nothing; inward: the far side
    aim({2, 0, 0}, {1, 0, 0});
    ray_.fromSurface = s;
    EXPECT_EQ(hit(s, KxSURFM_RAYHIT), 0);
    aim({2, 0, 0}, {-1, 0, 0});
    ray_.fromSurface = s;
    EXPECT_NE(hit(s, KxSURFM_RAYHIT), 0);
    EXPECT_NEAR(ray_.scratch->dist, 4, 1e-12);
}

TEST_F(QuadricTest, SphereTangentRays) {
    registerAll();
    void* s = sphere({0, 1, 10}, 1);
    aim({0, 0, 0}, {0, 0, 1});
    EXPECT_NE(hit(s, KxSURFM_RAYHIT), 0) << "two equal roots";
    aim({0, 0, 0}, {0, 0, 1});
    EXPECT_NE(hit(s, KxSURFM_LIGHTHIT), 0);
    for (uint32_t m : {KxSURFM_RAYHITOPT, KxSURFM_RAYHITOPTM}) {
        double* pos = block(KxCLID_SBALL, s, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA);
        aim({0, 0, 0}, {0, 0, 1});
        EXPECT_EQ(hit(s, m, pos), 0);
    }
    double* ax = block(KxCLID_SBALL, s, KxSURFA_AxDataSize, KxSURFM_INITAXDATA);
    aim({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(hit(s, KxSURFM_AXHITOPT, ax), 0);
}

TEST_F(QuadricTest, SphereOptWithMinDistBetweenRootsTriesFarRoot) {
    registerAll();
    void* s = sphere({0, 0, 10}, 1);
    double* pos = block(KxCLID_SBALL, s, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA);
    aim({0, 0, 0}, {0, 0, 1}, 1e30, 9.5);
    EXPECT_EQ(hit(s, KxSURFM_RAYHITOPT, pos), 2);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 11);
}

TEST_F(QuadricTest, SpherePositionDataBounds) {
    registerAll();
    struct Case {
        KxVECTOR c;
        double r, minDist, tangent;
    } cases[] = {{{0, 0, 1}, 3, 2, 0}, {{0, 5, 0}, 3, 2, 4}};
    for (const Case& k : cases) {
        void* s = sphere(k.c, k.r);
        double* pos = block(KxCLID_SBALL, s, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA);
        int32_t base = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &base, KxTAG_END);
        EXPECT_DOUBLE_EQ(minDistOf(pos), k.minDist);
        EXPECT_DOUBLE_EQ(reinterpret_cast<double*>(reinterpret_cast<char*>(pos) + base)[1], k.tangent);
    }
}

TEST_F(QuadricTest, SphereNormalAndBooleanFlags) {
    registerAll();
    void* smp = sample();
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    ASSERT_NE(n, nullptr);
    void* s = sphere({0, 0, 0}, 2);
    aim({0, 0, -5}, {0, 0, 1});
    ASSERT_NE(hit(s, KxSURFM_RAYHIT), 0);
    swapHits();
    KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, smp);
    EXPECT_DOUBLE_EQ(n[2], -1);
    // trim by siblings: inward normal and concave; a later Concave 0 changes nothing
    KxSendMsgA3(s, KxFRHM_BOOLOP, 0, 4, nullptr);
    KxSetAttrs(s, KxSBALLA_Concave, 0, KxTAG_END);
    KxSendMsgA3(s, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, smp);
    EXPECT_DOUBLE_EQ(n[2], 1);
    aim({0, 0, -5}, {0, 0, 1});
    ray_.accept = qdrRejectFirst;
    qdrRejectLeft = 1;
    EXPECT_NE(hit(s, KxSURFM_RAYHIT), 0) << "concave: the far root after a rejected near one";
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 7);
}

TEST_F(QuadricTest, SphereTransformKeepsRadius) {
    registerAll();
    void* s = sphere({1, 0, 0}, 1);
    KxMATRIX m{};
    m.m[0] = m.m[5] = m.m[10] = 2;
    m.m[15] = 1;
    m.m[3] = 1;
    KxSendMsgA3(s, KxRM_TRANSFORM, 0, 0, &m);
    double r = 0;
    KxVECTOR c{};
    KxGetAttrs(s, KxSURFA_Radius, &r, KxSURFA_Cog, &c, KxTAG_END);
    EXPECT_DOUBLE_EQ(r, 1);
    EXPECT_DOUBLE_EQ(c.x, 3);
}

// ---- ellipsoid, hyperboloid, cylinder ----

TEST_F(QuadricTest, EllipsoidAgreesWithReferenceForEveryAxisKind) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const KxVECTOR& axis : qdrAxes) {
        for (double al : {1.5, 3.0}) {
            KxVECTOR a{al * axis.x, al * axis.y, al * axis.z};
            double r = 2.2;
            void* e = keep(KxObjectCreate(KxCLID_SELLIPSOID, KxSELLA_Center, &c, KxSELLA_A, &a, KxSELLA_R, &r,
                                          KxTAG_END));
            ASSERT_NE(e, nullptr);
            double k = r * r - al * al;
            SCOPED_TRACE(testing::Message() << axis.x << " " << axis.y << " " << axis.z << " A " << al);
            agreeWithReference(KxCLID_SELLIPSOID, e, c, [&](const KxVECTOR& x) {
                KxVECTOR w{x.x - c.x, x.y - c.y, x.z - c.z};
                double aw = qdrDot(axis, w);
                return al * al * (qdrDot(w, w) - r * r) + k * aw * aw;
            });
        }
    }
}

TEST_F(QuadricTest, HyperboloidAgreesWithReferenceForEveryAxisKind) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const KxVECTOR& axis : qdrAxes) {
        double al = 1.3, r = 1.8;
        KxVECTOR a{al * axis.x, al * axis.y, al * axis.z};
        void* h = keep(
            KxObjectCreate(KxCLID_SHYPERBOL, KxSHYPA_Center, &c, KxSHYPA_A, &a, KxSHYPA_R, &r, KxTAG_END));
        ASSERT_NE(h, nullptr);
        double k = al * al + r * r;
        SCOPED_TRACE(testing::Message() << axis.x << " " << axis.y << " " << axis.z);
        agreeWithReference(
            KxCLID_SHYPERBOL, h, c,
            [&](const KxVECTOR& x) {
                KxVECTOR w{x.x - c.x, x.y - c.y, x.z - c.z};
                double aw = qdrDot(axis, w);
                return k * aw * aw - al * al * (qdrDot(w, w) - r * r);
            },
            false);
    }
}

TEST_F(QuadricTest, CylinderAgreesWithReferenceForEveryAxisKind) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const KxVECTOR& axis : qdrAxes) {
        double r = 2;
        void* y = keep(
            KxObjectCreate(KxCLID_SCYLINDER, KxSCYLA_Center, &c, KxSCYLA_A, &axis, KxSCYLA_R, &r, KxTAG_END));
        ASSERT_NE(y, nullptr);
        SCOPED_TRACE(testing::Message() << axis.x << " " << axis.y << " " << axis.z);
        agreeWithReference(
            KxCLID_SCYLINDER, y, c,
            [&](const KxVECTOR& x) {
                KxVECTOR w{x.x - c.x, x.y - c.y, x.z - c.z};
                double aw = qdrDot(axis, w);
                return qdrDot(w, w) - aw * aw - r * r;
            },
            false, std::fabs(axis.z) < 0.9999999);
    }
}

TEST_F(QuadricTest, ConeAgreesWithReferenceForEveryAxisKind) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const KxVECTOR& axis : qdrAxes) {
        double x = 0.7, k = x * x + 1;
        void* n = keep(
            KxObjectCreate(KxCLID_SCONE, KxSCONEA_Center, &c, KxSCONEA_A, &axis, KxSCONEA_R, &x, KxTAG_END));
        ASSERT_NE(n, nullptr);
        SCOPED_TRACE(testing::Message() << axis.x << " " << axis.y << " " << axis.z);
        agreeWithReference(
            KxCLID_SCONE, n, c,
            [&](const KxVECTOR& p) {
                KxVECTOR w{p.x - c.x, p.y - c.y, p.z - c.z};
                double aw = qdrDot(axis, w);
                return qdrDot(w, w) - k * aw * aw;
            },
            false);
    }
}

// The normal the surface writes for the ray's best hit.
KxVECTOR qdrNormalAt(void* obj, KxRay* ray, void* smp, double* n) {
    KxSendMsgA3(obj, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(ray), 0, smp);
    return {n[0], n[1], n[2]};
}

TEST_F(QuadricTest, EllipsoidAxisNormalConcaveAndMask) {
    registerQuadrics();
    void* smp = sample();
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    KxVECTOR c{0, 0, 0}, a{0, 0, -3};
    double r = 1;
    void* e =
        keep(KxObjectCreate(KxCLID_SELLIPSOID, KxSELLA_Center, &c, KxSELLA_A, &a, KxSELLA_R, &r, KxTAG_END));
    aim({0, 0, -5}, {0, 0, 1});
    ASSERT_EQ(hit(e, KxSURFM_RAYHIT), 1);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 2) << "|C - O| - A along the axis";
    aim({0, 0, 5}, {0, 0, -1});
    ASSERT_EQ(hit(e, KxSURFM_RAYHIT), 1);
    swapHits();
    KxVECTOR top = qdrNormalAt(e, &ray_, smp, n);
    EXPECT_NEAR(top.z, 1, 1e-12) << "the axis is stored as +z";
    // a near root refused: nothing, until the ellipsoid is made concave (with an inverted normal)
    aim({0, 0, -5}, {0, 0, 1});
    ray_.accept = qdrRejectFirst;
    qdrRejectLeft = 1;
    EXPECT_EQ(hit(e, KxSURFM_RAYHIT), 0);
    KxSendMsgA3(e, KxFRHM_BOOLOP, 0, 4, nullptr);
    aim({0, 0, -5}, {0, 0, 1});
    ray_.accept = qdrRejectFirst;
    qdrRejectLeft = 1;
    EXPECT_NE(hit(e, KxSURFM_RAYHIT), 0);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 8);
    swapHits();
    EXPECT_NEAR(qdrNormalAt(e, &ray_, smp, n).z, -1, 1e-12) << "inverted at the top";
    // the box mask: 8 corners at distance sqrt(9 + 1 + 1)
    std::vector<KxVECTOR> corners(8);
    KxVECTOR* mask = corners.data();
    int32_t count = 0;
    KxGetAttrs(e, KxSURFA_Mask, &mask, KxSURFA_MaskPoints, &count, KxTAG_END);
    EXPECT_EQ(count, 8);
    for (const KxVECTOR& k : corners)
        EXPECT_NEAR(qdrDot(k, k), 11, 1e-9);
}

TEST_F(QuadricTest, HyperboloidWaistParallelViewAndGenerators) {
    registerQuadrics();
    KxVECTOR c{0, 0, 0}, a{0, 0, 1};
    double r = 1;
    void* h =
        keep(KxObjectCreate(KxCLID_SHYPERBOL, KxSHYPA_Center, &c, KxSHYPA_A, &a, KxSHYPA_R, &r, KxTAG_END));
    aim({0, 0, 0}, {1, 0, 0});
    ASSERT_NE(hit(h, KxSURFM_RAYHIT), 0);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 1);
    double* ax = qdrBlock(KxCLID_SHYPERBOL, h, KxSURFA_AxDataSize, KxSURFM_INITAXDATA);
    aim({2, 0, 0}, {0, 0, 1});
    ASSERT_NE(hit(h, KxSURFM_AXHITOPT, ax), 0);
    EXPECT_NEAR(ray_.scratch->dist, std::sqrt(3.0), 1e-12);
    // parallel to the axis inside the waist: no real roots; outside: -+ A sqrt(rho^2 / R^2 - 1)
    aim({0.5, 0, -5}, {0, 0, 1});
    EXPECT_EQ(hit(h, KxSURFM_RAYHIT), 0);
    aim({2, 0, -5}, {0, 0, 1});
    ASSERT_NE(hit(h, KxSURFM_RAYHIT), 0);
    EXPECT_NEAR(ray_.scratch->dist, 5 - std::sqrt(3.0), 1e-12);
}

TEST_F(QuadricTest, CylinderAxisDataRefusalAndInvertedNormals) {
    registerQuadrics();
    struct Case {
        KxVECTOR axis;
        bool axisData;
    } cases[] = {{{0, 0, -1}, false},
                 {{std::sqrt(1 - 0.99999995 * 0.99999995), 0, 0.99999995}, false},
                 {{std::sqrt(1 - 0.9999999 * 0.9999999), 0, 0.9999999}, true},
                 {{1, 0, 0}, true}};
    KxVECTOR c{0, 0, 0};
    double r = 2;
    for (const Case& k : cases) {
        void* y = keep(KxObjectCreate(KxCLID_SCYLINDER, KxSCYLA_Center, &c, KxSCYLA_A, &k.axis, KxSCYLA_R, &r,
                                      KxTAG_END));
        EXPECT_EQ(KxSendMsgA3(y, KxSURFM_QUERYAXDATA, 0, 0, nullptr) != 0, k.axisData) << k.axis.z;
    }
    void* smp = sample();
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    KxVECTOR z{0, 0, 1};
    double neg = -2;
    void* y =
        keep(KxObjectCreate(KxCLID_SCYLINDER, KxSCYLA_Center, &c, KxSCYLA_A, &z, KxSCYLA_R, &neg, KxTAG_END));
    aim({5, 0, 0}, {-1, 0, 0});
    ASSERT_EQ(hit(y, KxSURFM_RAYHIT), 1);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 3);
    swapHits();
    EXPECT_DOUBLE_EQ(qdrNormalAt(y, &ray_, smp, n).x, -1) << "a negative radius points inward";
    // Concave 0 after 1 keeps it concave
    void* w = keep(KxObjectCreate(KxCLID_SCYLINDER, KxSCYLA_Center, &c, KxSCYLA_A, &z, KxSCYLA_R, &r,
                                  KxSCYLA_Concave, 1, KxTAG_END));
    KxSetAttrs(w, KxSCYLA_Concave, 0, KxTAG_END);
    aim({5, 0, 0}, {-1, 0, 0});
    ray_.accept = qdrRejectFirst;
    qdrRejectLeft = 1;
    EXPECT_NE(hit(w, KxSURFM_RAYHIT), 0);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 7);
}

TEST_F(QuadricTest, ConeAxisSignApexNormalAndSlopeZero) {
    registerQuadrics();
    void* smp = sample();
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    KxVECTOR c{0, 0, 0}, a{0, -1, 0};
    double x = 0.5, k = 1.25;
    void* cone =
        keep(KxObjectCreate(KxCLID_SCONE, KxSCONEA_Center, &c, KxSCONEA_A, &a, KxSCONEA_R, &x, KxTAG_END));
    for (double side : {1.0, -1.0}) {
        aim({5, side * 2, 0}, {-1, 0, 0});
        ASSERT_NE(hit(cone, KxSURFM_RAYHIT), 0);
        swapHits();
        KxVECTOR nn = qdrNormalAt(cone, &ray_, smp, n);
        EXPECT_NEAR(nn.y, x / std::sqrt(k), 1e-12) << "leans toward +y on both nappes";
        EXPECT_NEAR(qdrDot(nn, nn), 1, 1e-12);
        swapHits();
    }
    ray_.best->point = c;
    EXPECT_DOUBLE_EQ(qdrNormalAt(cone, &ray_, smp, n).y, 1) << "the apex takes the axis";
    KxSendMsgA3(cone, KxFRHM_BOOLOP, 0, 4, nullptr);
    EXPECT_DOUBLE_EQ(qdrNormalAt(cone, &ray_, smp, n).y, -1);
    double flat = 0;
    void* line =
        keep(KxObjectCreate(KxCLID_SCONE, KxSCONEA_Center, &c, KxSCONEA_A, &a, KxSCONEA_R, &flat, KxTAG_END));
    aim({5, 1, 0.5}, {-1, 0, 0});
    EXPECT_EQ(hit(line, KxSURFM_RAYHIT), 0);
}

// ---- three-axis ellipsoid and hyperboloid ----

// Frames of three perpendicular semi-axes: aligned (in two orders), in a coordinate plane, general.
struct QdrFrame {
    KxVECTOR a, b, c;
};
const QdrFrame qdrFrames[] = {
    {{3, 0, 0}, {0, 2, 0}, {0, 0, 1}},
    {{0, 2, 0}, {3, 0, 0}, {0, 0, -1}},
    {{1.8, 2.4, 0}, {-1.6, 1.2, 0}, {0, 0, 1.5}},
    {{4.0 / 3, 4.0 / 3, 2.0 / 3}, {1, -0.5, -1}, {0.4, -0.8, 0.8}},
};

// (x.a)^2/|a|^4 summed over the axes: 1 on the ellipsoid.
double qdrAxial(const KxVECTOR& x, const KxVECTOR& a) {
    double t = qdrDot(x, a) / qdrDot(a, a);
    return t * t;
}

TEST_F(QuadricTest, Ellipsoid2AgreesWithReferenceForEveryFrame) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const QdrFrame& f : qdrFrames) {
        void* e = keep(KxObjectCreate(KxCLID_SELLIPSOID2, KxSELL2A_Center, &c, KxSELL2A_A, &f.a, KxSELL2A_B,
                                      &f.b, KxSELL2A_C, &f.c, KxTAG_END));
        ASSERT_NE(e, nullptr);
        SCOPED_TRACE(testing::Message() << f.a.x << " " << f.a.y << " " << f.a.z);
        agreeWithReference(KxCLID_SELLIPSOID2, e, c, [&](const KxVECTOR& x) {
            KxVECTOR w{x.x - c.x, x.y - c.y, x.z - c.z};
            return qdrAxial(w, f.a) + qdrAxial(w, f.b) + qdrAxial(w, f.c) - 1;
        });
    }
    // the Part's example: aligned axes in either order, hit at 4, radius 3
    for (int32_t i = 0; i < 2; i++) {
        KxVECTOR o{0, 0, 0};
        const QdrFrame& f = qdrFrames[i];
        void* e = keep(KxObjectCreate(KxCLID_SELLIPSOID2, KxSELL2A_Center, &o, KxSELL2A_A, &f.a, KxSELL2A_B,
                                      &f.b, KxSELL2A_C, &f.c, KxTAG_END));
        aim({0, 0, -5}, {0, 0, 1});
        ASSERT_EQ(hit(e, KxSURFM_RAYHIT), 1);
        EXPECT_NEAR(ray_.scratch->dist, 4, 1e-12);
        aim({-5, 0, 0}, {1, 0, 0});
        ASSERT_EQ(hit(e, KxSURFM_RAYHIT), 1);
        EXPECT_NEAR(ray_.scratch->dist, 2, 1e-12);
        double r = 0;
        KxGetAttrs(e, KxSURFA_Radius, &r, KxTAG_END);
        EXPECT_NEAR(r, 3, 1e-12);
        KxMATRIX m{};
        m.m[0] = m.m[5] = m.m[10] = 2;
        m.m[15] = 1;
        KxSendMsgA3(e, KxRM_TRANSFORM, 0, 0, &m);
        KxGetAttrs(e, KxSURFA_Radius, &r, KxTAG_END);
        EXPECT_NEAR(r, 6, 1e-12) << "a scaling transform doubles the semi-axes";
        aim({-10, 0, 0}, {1, 0, 0});
        ASSERT_EQ(hit(e, KxSURFM_RAYHIT), 1);
        EXPECT_NEAR(ray_.scratch->dist, 4, 1e-12);
    }
}

TEST_F(QuadricTest, Hyperbol2AgreesWithReferenceForEveryFrame) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const QdrFrame& f : qdrFrames) {
        // A and B are the waist semi-axes, C the axis
        void* h = keep(KxObjectCreate(KxCLID_SHYPERBOL2, KxSHYP2A_Center, &c, KxSHYP2A_A, &f.a, KxSHYP2A_B,
                                      &f.b, KxSHYP2A_C, &f.c, KxTAG_END));
        ASSERT_NE(h, nullptr);
        SCOPED_TRACE(testing::Message() << f.a.x << " " << f.a.y << " " << f.a.z);
        agreeWithReference(
            KxCLID_SHYPERBOL2, h, c,
            [&](const KxVECTOR& x) {
                KxVECTOR w{x.x - c.x, x.y - c.y, x.z - c.z};
                return qdrAxial(w, f.a) + qdrAxial(w, f.b) - qdrAxial(w, f.c) - 1;
            },
            false);
    }
    // the Part's example: waist (2, 0, 0) and (0, 1, 0) around z
    void* smp = sample();
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    KxVECTOR o{0, 0, 0}, wa{0, 1, 0}, wb{2, 0, 0}, ax{0, 0, 1};
    void* h = keep(KxObjectCreate(KxCLID_SHYPERBOL2, KxSHYP2A_Center, &o, KxSHYP2A_A, &wa, KxSHYP2A_B, &wb,
                                  KxSHYP2A_C, &ax, KxTAG_END));
    aim({0, 0, 0}, {1, 0, 0});
    ASSERT_NE(hit(h, KxSURFM_RAYHIT), 0);
    EXPECT_NEAR(ray_.scratch->dist, 2, 1e-12);
    swapHits();
    EXPECT_NEAR(qdrNormalAt(h, &ray_, smp, n).x, 1, 1e-12);
    aim({0, 0, 0}, {0, 1, 0});
    ASSERT_NE(hit(h, KxSURFM_RAYHIT), 0);
    EXPECT_NEAR(ray_.scratch->dist, 1, 1e-12);
}

TEST_F(QuadricTest, Cylinder2AgreesWithReferenceForEveryFrame) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const QdrFrame& f : qdrFrames) {
        void* y = keep(KxObjectCreate(KxCLID_SCYLINDER2, KxSCYL2A_Center, &c, KxSCYL2A_A, &f.a, KxSCYL2A_B,
                                      &f.b, KxTAG_END));
        ASSERT_NE(y, nullptr);
        KxVECTOR axis = triUnit(kxv::Cross(f.a, f.b));
        SCOPED_TRACE(testing::Message() << f.a.x << " " << f.a.y << " " << f.a.z);
        agreeWithReference(
            KxCLID_SCYLINDER2, y, c,
            [&](const KxVECTOR& x) {
                KxVECTOR w{x.x - c.x, x.y - c.y, x.z - c.z};
                return qdrAxial(w, f.a) + qdrAxial(w, f.b) - 1;
            },
            false, std::fabs(axis.z) < 0.99);
    }
    // semi-axes (0, 2, 0) and (1, 0, 0) are exchanged: the axis is z and there is no axis data
    KxVECTOR o{0, 0, 0}, a{0, 2, 0}, b{1, 0, 0};
    void* y = keep(
        KxObjectCreate(KxCLID_SCYLINDER2, KxSCYL2A_Center, &o, KxSCYL2A_A, &a, KxSCYL2A_B, &b, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(y, KxSURFM_QUERYAXDATA, 0, 0, nullptr), 0);
    void* smp = sample();
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    aim({0, 5, 3}, {0, -1, 0});
    ASSERT_NE(hit(y, KxSURFM_RAYHIT), 0);
    EXPECT_NEAR(ray_.scratch->dist, 3, 1e-12);
    swapHits();
    KxVECTOR nn = qdrNormalAt(y, &ray_, smp, n);
    EXPECT_EQ(nn.y, 1) << "exactly +V at the end of the second semi-axis";
    aim({0.5, 0, -5}, {0, 0, 1});
    EXPECT_EQ(hit(y, KxSURFM_RAYHIT), 0) << "parallel to the axis";
}

TEST_F(QuadricTest, Cone2AgreesWithReferenceForEveryFrame) {
    registerQuadrics();
    KxVECTOR c{1, -0.5, 12};
    for (const QdrFrame& f : qdrFrames) {
        // A and B are the semi-axes of the reference ellipse at the height of C along the axis C
        KxVECTOR a = kxv::Scale(0.5, f.a), b = kxv::Scale(0.7, f.b);
        void* n = keep(KxObjectCreate(KxCLID_SCONE2, KxSCONE2A_Center, &c, KxSCONE2A_A, &a, KxSCONE2A_B, &b,
                                      KxSCONE2A_C, &f.c, KxTAG_END));
        ASSERT_NE(n, nullptr);
        double h = kxv::Len(f.c);
        KxVECTOR ua = triUnit(f.c), u1 = triUnit(b), u2 = triUnit(a);
        double s1 = kxv::Len(b) / h, s2 = kxv::Len(a) / h;
        SCOPED_TRACE(testing::Message() << f.a.x << " " << f.a.y << " " << f.a.z);
        agreeWithReference(
            KxCLID_SCONE2, n, c,
            [&](const KxVECTOR& x) {
                KxVECTOR w{x.x - c.x, x.y - c.y, x.z - c.z};
                double wa = qdrDot(w, ua), w1 = qdrDot(w, u1), w2 = qdrDot(w, u2);
                return w1 * w1 / (s1 * s1) + w2 * w2 / (s2 * s2) - wa * wa;
            },
            false);
    }
    // axis (0, 0, -1) with semi-axes along x and y: stored +z; the normal is a unit vector where w2 = 0
    void* smp = sample();
    double* nrm = channel(smp, KxCLID_NORMALCHANNEL);
    KxVECTOR o{0, 0, 0}, a{0, 2, 0}, b{1, 0, 0}, ax{0, 0, -1};
    void* n = keep(KxObjectCreate(KxCLID_SCONE2, KxSCONE2A_Center, &o, KxSCONE2A_A, &a, KxSCONE2A_B, &b,
                                  KxSCONE2A_C, &ax, KxTAG_END));
    aim({5, 0, 1}, {-1, 0, 0});
    ASSERT_NE(hit(n, KxSURFM_RAYHIT), 0);
    EXPECT_NEAR(ray_.scratch->dist, 4, 1e-12);
    swapHits();
    KxVECTOR nn = qdrNormalAt(n, &ray_, smp, nrm);
    EXPECT_NEAR(qdrDot(nn, nn), 1, 1e-12);
    EXPECT_NEAR(nn.y, 0, 1e-12);
    EXPECT_GT(nn.x, 0);
}

// ---- backdrop ----

TEST_F(QuadricTest, BackdropFacesTheViewAtItsDistance) {
    registerAll();
    ASSERT_EQ(KxRegisterSurfaceBackdropClass(app_), 1);
    prepareRay();
    double dist = 5, zero = 0, imgX = -1, imgY = -0.5, imgW = 2, imgH = 1;
    KxVECTOR dir{0, 0, -1}, hor{1, 0, 0}, ver{0, 1, 0};
    void* b = keep(KxObjectCreate(KxCLID_SBACKDROP, KxSBACKDROPA_Distance, &dist, KxTAG_END));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(KxSendMsgA3(b, KxSURFM_CAMERAINFO, 0, 0,
                          std::vector<int64_t>{KxFRHA_Dir, reinterpret_cast<intptr_t>(&dir), KxFRHA_Hor,
                                               reinterpret_cast<intptr_t>(&hor), KxFRHA_Ver,
                                               reinterpret_cast<intptr_t>(&ver), KxFRHA_ImgX,
                                               reinterpret_cast<intptr_t>(&imgX), KxFRHA_ImgY,
                                               reinterpret_cast<intptr_t>(&imgY), KxFRHA_ImgW,
                                               reinterpret_cast<intptr_t>(&imgW), KxFRHA_ImgH,
                                               reinterpret_cast<intptr_t>(&imgH), KxFRHA_Projection, 0, 0, 0}
                              .data()),
              1);
    void* smp = sample();
    double* uv = channel(smp, KxCLID_LSCCHANNEL);
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    ASSERT_NE(uv, nullptr);
    // (0, 0, -1) at distance 5; the corner of the window is (0, 0) and the far corner (1, 1)
    struct Case {
        KxVECTOR dir;
        double u, v;
    } cases[] = {{{0, 0, -1}, 0.5, 0.5}, {{-5, -2.5, -5}, 0, 0}, {{5, 2.5, -5}, 1, 1}};
    for (const Case& k : cases) {
        aim({0, 0, 0}, k.dir);
        ASSERT_EQ(hit(b, KxSURFM_RAYHIT), 1);
        EXPECT_NEAR(ray_.scratch->point.z, -5, 1e-12);
        swapHits();
        KxSendMsgA3(b, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, smp);
        EXPECT_NEAR(uv[0], k.u, 1e-12);
        EXPECT_NEAR(uv[1], k.v, 1e-12);
        EXPECT_DOUBLE_EQ(n[2], 1) << "stored reversed along +z";
    }
    aim({0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(hit(b, KxSURFM_RAYHIT), 0) << "parallel to the plane";
    aim({0, 0, -5}, {0, 0, 1});
    ray_.fromSurface = b;
    EXPECT_EQ(hit(b, KxSURFM_RAYHIT), 0) << "leaving the backdrop";
    double r = 0;
    KxGetAttrs(b, KxSURFA_Radius, &r, KxTAG_END);
    EXPECT_EQ(r, 1e10);
    EXPECT_EQ(KxSendMsgA3(b, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr), 1);
    void* flat = keep(KxObjectCreate(KxCLID_SBACKDROP, KxSBACKDROPA_Distance, &zero, KxTAG_END));
    aim({-1, 0, 0}, {1, 0, 0});
    ASSERT_EQ(hit(flat, KxSURFM_RAYHIT), 1);
    EXPECT_NEAR(ray_.scratch->dist, 1 + 1e-6, 1e-15) << "distance 0 behaves as 1e-6";
}

// ---- tag streams ----

constexpr uint32_t qdrStreamClass = 900731;

class QdrStream {
  public:
    QdrStream() {
        if (!KxClassFind(qdrStreamClass))
            KxClassCreate(KxCLID_ROOT, qdrStreamClass, kxMemStreamDispatch, int32_t(sizeof(KxMemStream*)),
                          KxRCA_Name, "qdrstream", KxRCA_Generation, 1, KxTAG_END);
        file = KxObjectCreate(qdrStreamClass, KxTAG_END);
        if (file) kxMemStreamOf(KxClassFind(qdrStreamClass), file) = &bytes;
    }
    ~QdrStream() {
        if (file) KxObjectDelete(file);
    }
    bool write(uint32_t clid, KxTagItem* list) {
        for (KxTagItem* it = list; it->tag; it++)
            if (!KxSendClassMsgA3(clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(file),
                                  reinterpret_cast<intptr_t>(list), it))
                return false;
        return true;
    }
    // Reads items until the bytes end; false at the first failing read. Values come from KxAllocMem.
    bool read(uint32_t clid, std::vector<KxTagItem>* out) {
        while (bytes.pos < bytes.bytes.size()) {
            int64_t tag = 0;
            if (!KxReadLong(file, &tag)) return false;
            KxTagItem item{uint32_t(tag), 0, 0};
            if (!KxSendClassMsgA3(clid, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file), 0, &item))
                return false;
            out->push_back(item);
        }
        return true;
    }
    KxMemStream bytes;
    void* file = nullptr;
};

TEST_F(QuadricTest, SphereTagsRoundTripAndTruncatedStreamsFail) {
    registerAll();
    KxVECTOR c{1, 2, 3};
    double r = 1.5;
    KxTagItem list[] = {{KxSBALLA_Center, 0, reinterpret_cast<intptr_t>(&c)},
                        {KxSBALLA_R, 0, reinterpret_cast<intptr_t>(&r)},
                        {KxSBALLA_Concave, 0, 1},
                        {KxTAG_END, 0, 0}};
    QdrStream s;
    ASSERT_TRUE(s.write(KxCLID_SBALL, list));
    std::vector<KxTagItem> back;
    ASSERT_TRUE(s.read(KxCLID_SBALL, &back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(reinterpret_cast<KxVECTOR*>(back[0].value)->z, 3);
    EXPECT_EQ(*reinterpret_cast<double*>(back[1].value), 1.5);
    EXPECT_EQ(back[2].value, 1);
    back.push_back({KxTAG_END, 0, 0});
    void* a = keep(KxObjectCreateA(KxCLID_SBALL, back.data()));
    void* b = sphere(c, r, 1);
    aim({1, 2, -5}, {0, 0, 1});
    ASSERT_EQ(hit(a, KxSURFM_RAYHIT), 1);
    double da = ray_.scratch->dist;
    aim({1, 2, -5}, {0, 0, 1});
    ASSERT_EQ(hit(b, KxSURFM_RAYHIT), 1);
    EXPECT_EQ(ray_.scratch->dist, da);
    KxFreeMem(reinterpret_cast<void*>(back[0].value));
    KxFreeMem(reinterpret_cast<void*>(back[1].value));
    // every cut of the stream fails without leaking (the sanitizer run checks the leak)
    size_t full = s.bytes.bytes.size();
    for (size_t cut = 1; cut < full; cut++) {
        QdrStream t;
        t.bytes.bytes.assign(s.bytes.bytes.begin(), s.bytes.bytes.begin() + long(cut));
        std::vector<KxTagItem> part;
        bool ok = t.read(KxCLID_SBALL, &part);
        for (KxTagItem& it : part)
            if (it.tag != KxSBALLA_Concave) KxFreeMem(reinterpret_cast<void*>(it.value));
        EXPECT_FALSE(ok && part.size() == 3) << cut;
    }
}

// ---- plane ----

TEST_F(QuadricTest, PlaneAgreesWithReferenceInAllVariants) {
    registerAll();
    KxVECTOR c{1, -0.5, 12}, n = triUnit({0.3, -0.4, -1});
    void* p = plane(c, n);
    ASSERT_NE(p, nullptr);
    agreeWithReference(KxCLID_SPLANE, p, c, [&](const KxVECTOR& x) {
        return n.x * (x.x - c.x) + n.y * (x.y - c.y) + n.z * (x.z - c.z);
    });
}

TEST_F(QuadricTest, PlaneWithoutRadiusIsUnboundedNotDropped) {
    registerAll();
    KxVECTOR c{0, 0, -1}, up{0, 0, 1};
    void* p = keep(KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &c, KxSPLANEA_Normal, &up, KxTAG_END));
    double r = 0;
    KxGetAttrs(p, KxSURFA_Radius, &r, KxTAG_END);
    EXPECT_EQ(r, 1e10);
    std::vector<KxVECTOR> buffer(20);
    KxVECTOR* mask = buffer.data();
    KxGetAttrs(p, KxSURFA_Mask, &mask, KxTAG_END);
    EXPECT_EQ(mask, nullptr) << "no mask for an unbounded plane";
    // the bound of the position data still treats it as unbounded
    double* pos = block(KxCLID_SPLANE, p, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA);
    EXPECT_DOUBLE_EQ(minDistOf(pos), 1);
}

TEST_F(QuadricTest, PlaneNormalSignAndBounds) {
    registerAll();
    void* smp = sample();
    double* n = channel(smp, KxCLID_NORMALCHANNEL);
    void* p = plane({0, 3, 0}, {0, -1, 0});
    aim({0, 0, 0}, {0, 1, 0});
    ASSERT_EQ(hit(p, KxSURFM_RAYHIT), 1);
    EXPECT_DOUBLE_EQ(ray_.scratch->dist, 3);
    swapHits();
    KxSendMsgA3(p, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, smp);
    EXPECT_DOUBLE_EQ(n[1], -1) << "the creator's normal, though stored as +y";
    // radius 2 around (5, 0, 1), normal +z: sqrt((5 - 2)^2 + 1)
    void* q = plane({5, 0, 1}, {0, 0, 1}, 2);
    double* pos = block(KxCLID_SPLANE, q, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA);
    EXPECT_DOUBLE_EQ(minDistOf(pos), std::sqrt(10.0));
}

TEST_F(QuadricTest, PlaneParallelRaysAndLeavingRays) {
    registerAll();
    void* p = plane({0, 0, 5}, {0, 0, 1});
    double* shadow = block(KxCLID_SPLANE, p, KxSURFA_ShadowDataSize, KxSURFM_INITSHADOWDATA);
    double* pos = block(KxCLID_SPLANE, p, KxSURFA_PosDataSize, KxSURFM_INITPOSDATA);
    double dz = 1e-7;
    KxVECTOR d{std::sqrt(1 - dz * dz), 0, dz};
    struct Case {
        uint32_t method;
        double* data;
        int64_t result;
    } cases[] = {{KxSURFM_RAYHIT, nullptr, 0},
                 {KxSURFM_LIGHTHIT, nullptr, 0},
                 {KxSURFM_LIGHTHITOPT, shadow, 0},
                 {KxSURFM_LIGHTHITOPTM, shadow, 0},
                 {KxSURFM_RAYHITOPT, pos, 1}};
    for (const Case& k : cases) {
        aim({0, 0, 0}, {0, 0, 1});
        ray_.dir = d; // exactly n.dir = 1e-7
        EXPECT_EQ(hit(p, k.method, k.data), k.result) << k.method;
    }
    aim({0, 0, 5}, {0, 0.6, 0.8});
    ray_.fromSurface = p;
    EXPECT_EQ(hit(p, KxSURFM_RAYHIT), 0);
}

TEST_F(QuadricTest, PlaneOneSidedCapLeavesViewLists) {
    registerAll();
    void* par = parent();
    struct Case {
        int64_t inside;
        KxVECTOR n;
        bool listed;
    } cases[] = {{0, {0, 0, 1}, false}, {0, {0, 0, -1}, true}, {1, {0, 0, 1}, true}, {1, {0, 0, -1}, false}};
    for (const Case& k : cases) {
        void* p = plane({0, 0, 5}, k.n, 0, 1);
        KxSetAttrs(p, KxSURFA_Parent, par, KxTAG_END);
        triParentInside = k.inside;
        int64_t size = KxSendMsgA3(p, KxSURFM_QUERYPOSDATA, 0, 0, nullptr);
        EXPECT_EQ(size != 0, k.listed) << k.inside << " " << k.n.z;
    }
}

// Every class: its creation tags written and read back make a surface with the same hits.
TEST_F(QuadricTest, EveryClassTagsRoundTripToTheSameHits) {
    registerQuadrics();
    ASSERT_EQ(KxRegisterSurfaceBackdropClass(app_), 1);
    prepareRay();
    KxVECTOR c{0.2, -0.1, 6}, ax{0, 0.6, 0.8}, a{1.5, 0, 0}, b{0, 1.2, -0.9}, cc{0, 0.6, 0.8}, n{0.3, 0, -1};
    double r = 1.3, slope = 0.4, dist = 7;
    auto w = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    struct Case {
        uint32_t clid;
        std::vector<KxTagItem> tags;
        uint32_t byValue; // the one tag passed by value, or 0
    } cases[] = {
        {KxCLID_SBALL,
         {{KxSBALLA_Center, 0, w(&c)}, {KxSBALLA_R, 0, w(&r)}, {KxSBALLA_Concave, 0, 1}},
         KxSBALLA_Concave},
        {KxCLID_SELLIPSOID, {{KxSELLA_Center, 0, w(&c)}, {KxSELLA_A, 0, w(&a)}, {KxSELLA_R, 0, w(&r)}}, 0},
        {KxCLID_SELLIPSOID2,
         {{KxSELL2A_Center, 0, w(&c)},
          {KxSELL2A_A, 0, w(&a)},
          {KxSELL2A_B, 0, w(&b)},
          {KxSELL2A_C, 0, w(&cc)}},
         0},
        {KxCLID_SPLANE,
         {{KxSPLANEA_Center, 0, w(&c)}, {KxSPLANEA_Normal, 0, w(&n)}, {KxSPLANEA_Onesided, 0, 1}},
         KxSPLANEA_Onesided},
        {KxCLID_SHYPERBOL, {{KxSHYPA_Center, 0, w(&c)}, {KxSHYPA_A, 0, w(&ax)}, {KxSHYPA_R, 0, w(&r)}}, 0},
        {KxCLID_SHYPERBOL2,
         {{KxSHYP2A_Center, 0, w(&c)},
          {KxSHYP2A_A, 0, w(&a)},
          {KxSHYP2A_B, 0, w(&b)},
          {KxSHYP2A_C, 0, w(&cc)}},
         0},
        {KxCLID_SCYLINDER,
         {{KxSCYLA_Center, 0, w(&c)}, {KxSCYLA_A, 0, w(&ax)}, {KxSCYLA_R, 0, w(&r)}, {KxSCYLA_Concave, 0, 1}},
         KxSCYLA_Concave},
        {KxCLID_SCYLINDER2, {{KxSCYL2A_Center, 0, w(&c)}, {KxSCYL2A_A, 0, w(&a)}, {KxSCYL2A_B, 0, w(&b)}}, 0},
        {KxCLID_SCONE, {{KxSCONEA_Center, 0, w(&c)}, {KxSCONEA_A, 0, w(&ax)}, {KxSCONEA_R, 0, w(&slope)}}, 0},
        {KxCLID_SCONE2,
         {{KxSCONE2A_Center, 0, w(&c)},
          {KxSCONE2A_A, 0, w(&a)},
          {KxSCONE2A_B, 0, w(&b)},
          {KxSCONE2A_C, 0, w(&cc)}},
         0},
        {KxCLID_SBACKDROP, {{KxSBACKDROPA_Distance, 0, w(&dist)}}, 0},
    };
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-1, 1);
    for (Case& k : cases) {
        k.tags.push_back({KxTAG_END, 0, 0});
        QdrStream s;
        ASSERT_TRUE(s.write(k.clid, k.tags.data())) << k.clid;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(s.read(k.clid, &back)) << k.clid;
        ASSERT_EQ(back.size() + 1, k.tags.size()) << k.clid;
        back.push_back({KxTAG_END, 0, 0});
        void* one = keep(KxObjectCreateA(k.clid, k.tags.data()));
        void* two = keep(KxObjectCreateA(k.clid, back.data()));
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        int32_t hits = 0;
        for (int32_t i = 0; i < 64; i++) {
            KxVECTOR o{3 * u(rng), 3 * u(rng), 0},
                d{c.x + 2 * u(rng) - o.x, c.y + 2 * u(rng) - o.y, c.z - o.z};
            aim(o, d);
            int64_t r1 = hit(one, KxSURFM_RAYHIT);
            double d1 = ray_.scratch->dist;
            aim(o, d);
            int64_t r2 = hit(two, KxSURFM_RAYHIT);
            ASSERT_EQ(r1 != 0, r2 != 0) << k.clid << " ray " << i;
            if (r1) {
                EXPECT_EQ(ray_.scratch->dist, d1) << k.clid;
            }
            hits += r1 != 0;
        }
        EXPECT_GT(hits, 0) << k.clid;
        for (KxTagItem& it : back)
            if (it.tag != KxTAG_END && it.tag != k.byValue) KxFreeMem(reinterpret_cast<void*>(it.value));
    }
}

TEST_F(QuadricTest, PlaneTagsRoundTrip) {
    registerAll();
    KxVECTOR c{0, 0, 4}, n{0, 0, -1};
    KxTagItem list[] = {{KxSPLANEA_Center, 0, reinterpret_cast<intptr_t>(&c)},
                        {KxSPLANEA_Normal, 0, reinterpret_cast<intptr_t>(&n)},
                        {KxSPLANEA_Onesided, 0, 1},
                        {KxTAG_END, 0, 0}};
    QdrStream s;
    ASSERT_TRUE(s.write(KxCLID_SPLANE, list));
    std::vector<KxTagItem> back;
    ASSERT_TRUE(s.read(KxCLID_SPLANE, &back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(reinterpret_cast<KxVECTOR*>(back[1].value)->z, -1);
    EXPECT_EQ(back[2].value, 1);
    KxFreeMem(reinterpret_cast<void*>(back[0].value));
    KxFreeMem(reinterpret_cast<void*>(back[1].value));
}

} // namespace
