// 3D and 4D vectors, and reading and writing maths values through a file object.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fakefile.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kxtest.h"
#include "kxmathtest.h"

namespace {

void ExpectVec4(const KxVECTOR4& v, double x, double y, double z, double w, double tol = 1e-12) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
    EXPECT_NEAR(v.w, w, tol);
}

} // namespace

// ---- argument order ----

TEST(Vector, SubComputesBMinusA) {
    KxVECTOR a = {1, 2, 3}, b = {4, 6, 8}, r;
    EXPECT_EQ(VSub(&r, &a, &b), &r);
    ExpectVec(r, 3, 4, 5, 0);

    KxVECTOR s = a;
    EXPECT_EQ(VSubF(&s, &b), &s); // b - a into a
    ExpectVec(s, 3, 4, 5, 0);

    KxVECTOR f = a;
    EXPECT_EQ(VFSub(&f, &b), &f); // a - b into a
    ExpectVec(f, -3, -4, -5, 0);
}

TEST(Vector, ResultGoesToFirstArgumentTable) {
    const KxVECTOR a = {1, 2, 3}, b = {4, 6, 8};
    struct Case {
        const char* name;
        std::function<KxVECTOR*(KxVECTOR*)> run;
        KxVECTOR expected;
    } cases[] = {
        {"VAdd", [&](KxVECTOR* r) { return VAdd(r, &a, &b); }, {5, 8, 11}},
        {"VMul factor first", [&](KxVECTOR* r) { return VMul(r, 2.0, &a); }, {2, 4, 6}},
        {"VDiv divisor first", [&](KxVECTOR* r) { return VDiv(r, 2.0, &b); }, {2, 3, 4}},
        {"VMid", [&](KxVECTOR* r) { return VMid(r, &a, &b); }, {2.5, 4, 5.5}},
        {"VInterpolate", [&](KxVECTOR* r) { return VInterpolate(r, 0.25, &a, &b); }, {1.75, 3, 4.25}},
        {"CMul", [&](KxVECTOR* r) { return CMul(r, &a, &b); }, {4, 12, 24}},
        {"VCross",
         [&](KxVECTOR* r) { return VCross(r, &a, &b); },
         {2 * 8 - 3 * 6, 3 * 4 - 1 * 8, 1 * 6 - 2 * 4}},
        {"VSetNeg", [&](KxVECTOR* r) { return VSetNeg(r, &a); }, {-1, -2, -3}},
        {"VCopy", [&](KxVECTOR* r) { return VCopy(r, &b); }, {4, 6, 8}},
        {"VSet", [&](KxVECTOR* r) { return VSet(r, 7, 8, 9); }, {7, 8, 9}},
        {"VNull", [&](KxVECTOR* r) { return VNull(r); }, {0, 0, 0}},
        {"VComp",
         [&](KxVECTOR* r) {
             KxVECTOR u = {0, 1, 0};
             return VComp(r, &u, &b);
         },
         {0, 6, 0}},
        {"AngleToVec",
         [&](KxVECTOR* r) {
             KxVECTOR x = {1, 0, 0}, y = {0, 1, 0};
             return AngleToVec(r, &x, &y, std::atan2(1.0, 1.0));
         },
         {std::sqrt(0.5), std::sqrt(0.5), 0}},
    };
    for (const Case& c : cases) {
        KxVECTOR r = {99, 99, 99};
        EXPECT_EQ(c.run(&r), &r) << c.name;
        ExpectVec(r, c.expected.x, c.expected.y, c.expected.z, 1e-12);
    }
}

TEST(Vector, InPlaceFormsWorkOnTheFirstArgument) {
    KxVECTOR v = {1, 2, 3};
    const KxVECTOR b = {4, 6, 8};
    EXPECT_EQ(VFAdd(&v, &b), &v);
    ExpectVec(v, 5, 8, 11, 0);
    EXPECT_EQ(VFMul(&v, 2.0), &v);
    ExpectVec(v, 10, 16, 22, 0);
    EXPECT_EQ(VFDiv(&v, 2.0), &v);
    ExpectVec(v, 5, 8, 11, 0);
    EXPECT_EQ(CFMul(&v, &b), &v);
    ExpectVec(v, 20, 48, 88, 0);
    KxVECTOR a = {1, 1, 1}, c = {2, 2, 2};
    EXPECT_EQ(VSwap(&a, &c), &a);
    ExpectVec(a, 2, 2, 2, 0);
    ExpectVec(c, 1, 1, 1, 0);
    int32_t i = 3, j = 4;
    EXPECT_EQ(ISwap(&i, &j), 4);
    EXPECT_EQ(j, 3);
    double f = 1.5, g = -2.5;
    FSwap(&f, &g);
    EXPECT_EQ(f, -2.5);
    EXPECT_EQ(g, 1.5);
}

TEST(Vector, NegFlipsSignBits) {
    KxVECTOR v = {0, 1, -2};
    EXPECT_EQ(VNeg(&v), &v);
    EXPECT_TRUE(std::signbit(v.x)); // 0 becomes -0
    ExpectVec(v, 0, -1, 2, 0);
}

TEST(Vector, CDivReplacesZeroDivisorComponents) {
    KxVECTOR divisor = {0, 2, 0}, v = {5, 6, 7}, r;
    EXPECT_EQ(CDiv(&r, &divisor, &v), &r);
    ExpectVec(r, 5, 3, 7, 0);
    ExpectVec(divisor, 1, 2, 1, 0); // the divisor itself was changed
}

TEST(Vector, IdentityConstants) {
    ExpectVec(*VIdentityX(), 1, 0, 0, 0);
    ExpectVec(*VIdentityY(), 0, 1, 0, 0);
    ExpectVec(*VIdentityZ(), 0, 0, 1, 0);
    ExpectVec(*VIdentityO(), 0, 0, 0, 0);
    EXPECT_EQ(VIdentityX(), VIdentityX()); // one shared constant
}

// ---- lengths and normalising ----

TEST(Vector, NormalisingDegenerateVectors) {
    KxVECTOR zero = {0, 0, 0};
    EXPECT_EQ(VNorm(&zero), 0.0);
    ExpectVec(zero, 1, 0, 0, 0);

    KxVECTOR tzero = {0, 0, 0};
    EXPECT_EQ(TNorm(&tzero), 0.0);
    ExpectVec(tzero, 0, 0, 0, 0);

    // a length not above the smallest normal double counts as zero: only x becomes 1
    KxVECTOR tiny = {1e-309, 1e-309, 0};
    VNorm(&tiny);
    EXPECT_EQ(tiny.x, 1.0);
    EXPECT_EQ(tiny.y, 1e-309);

    KxVECTOR v = {0, 3, 4};
    EXPECT_EQ(VNorm(&v), 5.0);
    ExpectVec(v, 0, 0.6, 0.8, 1e-15);
    KxVECTOR t = {0, 3, 4};
    EXPECT_EQ(TNorm(&t), 5.0);
    ExpectVec(t, 0, 0.6, 0.8, 1e-15);

    KxVECTOR p = {1, 2, 3}, q = {2, 4, 6}, n = {9, 9, 9};
    NormCross(&n, &p, &q);
    ExpectVec(n, 0, 0, 0, 0);
    KxVECTOR x = {2, 0, 0}, y = {0, 3, 0};
    NormCross(&n, &x, &y);
    ExpectVec(n, 0, 0, 1, 0);
}

TEST(Vector, ProductsAndDistances) {
    KxVECTOR a = {1, 2, 2}, b = {3, 0, -4};
    EXPECT_EQ(PMul(&a, &b), -5.0);
    EXPECT_EQ(PFMul(&a), 9.0);
    EXPECT_EQ(VLen(&a), 3.0);
    KxVECTOR c = {4, 6, 2};
    EXPECT_EQ(VDist(&a, &c), 5.0);
    EXPECT_NEAR(AbsCos(&a, &b), 5.0 / 15.0, 1e-15);
    KxVECTOR zero = {0, 0, 0};
    EXPECT_EQ(AbsCos(&a, &zero), 0.0);
}

// ---- projections ----

TEST(Vector, ProjectionsAndMirrors) {
    KxVECTOR v = {1, 1, 0}, n = {2, 0, 0}, r;
    VOrt(&r, &v, &n);
    ExpectVec(r, 0, 1, 0);
    KxVECTOR tinyN = {1e-7, 0, 0}; // n . n below 1e-12: v unchanged
    VOrt(&r, &v, &tinyN);
    ExpectVec(r, 1, 1, 0, 0);
    KxVECTOR unit = {1, 0, 0};
    VOrtUnit(&r, &v, &unit);
    ExpectVec(r, 0, 1, 0);

    KxVECTOR p = {3, 4, 5}, o = {0, 0, 2}, up = {0, 0, 1};
    VPtoPlane(&r, &p, &o, &up);
    ExpectVec(r, 3, 4, 2);
    EXPECT_EQ(VMirr(&r, &p, &o, &up), &r);
    ExpectVec(r, 3, 4, -1);

    KxVECTOR w = {1, 0, 0}, ref = {1, 1, 0};
    OppDir(&w, &ref);
    ExpectVec(w, -1, 0, 0, 0);
    CoDir(&w, &ref);
    ExpectVec(w, 1, 0, 0, 0);
}

TEST(Vector, LinePlaneHit) {
    KxVECTOR q = {1, 2, 5}, d = {0, 0, -2}, o = {0, 0, 1}, n = {0, 0, 3}, r = {7, 7, 7};
    EXPECT_EQ(LinePlaneHit(&r, &q, &d, &o, &n), 1);
    ExpectVec(r, 1, 2, 1);

    KxVECTOR parallel = {1, 0, 0};
    r = {7, 7, 7};
    EXPECT_EQ(LinePlaneHit(&r, &q, &parallel, &o, &n), 0);
    ExpectVec(r, 7, 7, 7, 0);
}

TEST(Vector, RotAndUnRot) {
    const double rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}; // rows
    KxVECTOR v = {1, 2, 3}, r;
    VRot(&r, &v, rot);
    ExpectVec(r, -2, 1, 3, 0);
    KxVECTOR back;
    VUnRot(&back, &r, rot);
    ExpectVec(back, 1, 2, 3, 0);
}

// ---- comparisons and classification ----

TEST(Vector, EqualityAndTolerance) {
    KxVECTOR a = {1, 2, 3}, b = {1, 2, 3}, c = {1, 2, 3.1};
    EXPECT_EQ(VEq(&a, &b), 1);
    EXPECT_EQ(VEq(&a, &c), 0);
    EXPECT_EQ(VAEq(&a, &c, 0.2), 1);
    EXPECT_EQ(VAEq(&a, &c, 0.05), 0);
}

TEST(Vector, MinMaxComponentTies) {
    struct Case {
        KxVECTOR v;
        int32_t minIndex, maxIndex;
    } cases[] = {
        {{1, 2, 3}, 0, 2},  {{3, 2, 1}, 2, 0}, {{2, -3, 1}, 2, 1},
        {{-5, 1, 2}, 1, 0}, {{1, 1, 2}, 1, 2}, // x-y tie goes to y
        {{2, 2, 1}, 2, 1},                     // x-y tie: the largest goes to y
        {{1, 2, 1}, 2, 1},                     // x-z tie for least goes to z
        {{2, 1, 2}, 1, 2},                     // x-z tie for greatest goes to z
        {{0, 0, 0}, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VMinComp(&c.v), c.minIndex) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_EQ(VMaxComp(&c.v), c.maxIndex) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST(Vector, FindVecTypeClasses) {
    struct Case {
        KxVECTOR v;
        int32_t type;
    } cases[] = {
        {{0, 0, 0}, 4}, {{0, 5, 0}, 2},    {{1e-9, 1, 1}, 32}, {{1, 1, 1}, 64},    {{3, 0, 0}, 1},
        {{0, 0, 7}, 4}, {{1, 1, 1e-9}, 8}, {{1, 0, 1}, 16},    {{1, 1e-8, 1}, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxFindVecType(&c.v), c.type) << c.v.x << " " << c.v.y << " " << c.v.z;
}

// ---- point sets ----

TEST(Vector, PlaneNormalFanRule) {
    KxVECTOR square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KxVECTOR r = {9, 9, 9};
    PlaneNormal(&r, square, 4);
    ExpectVec(r, 0, 0, 1, 0);

    KxVECTOR line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    r = {9, 9, 9};
    PlaneNormal(&r, line, 3);
    ExpectVec(r, 9, 9, 9, 0);
    PlaneNormal(&r, square, 2);
    ExpectVec(r, 9, 9, 9, 0);

    // first triangle too small (cross product 1e-4): the next, longer one decides
    KxVECTOR fan[] = {{0, 0, 0}, {0.01, 0, 0}, {0.01, 0.01, 0}, {-1, -5, 0}};
    PlaneNormal(&r, fan, 4);
    ExpectVec(r, 0, 0, -1, 0);

    // all small: the longest wins
    KxVECTOR small[] = {{0, 0, 0}, {0.01, 0, 0}, {0.01, 0.01, 0}, {0.005, 0.004, 0}};
    PlaneNormal(&r, small, 4);
    ExpectVec(r, 0, 0, 1, 0);

    KxVECTOR tri[3] = {{0, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    EXPECT_EQ(P3Normal(&r, &tri[0], &tri[1], &tri[2]), &r);
    ExpectVec(r, 1, 0, 0);
}

TEST(Vector, AverageAndRadius) {
    KxVECTOR pts[] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 6}};
    KxVECTOR c;
    EXPECT_EQ(VAverage(&c, 4, pts), &c);
    ExpectVec(c, 1, 2, 1.5);
    KxVECTOR centre = {0, 0, 0};
    EXPECT_NEAR(VRadius(&centre, pts, 4), std::sqrt(52.0), 1e-12);
    EXPECT_EQ(VRadius(&centre, pts, 1), 0.0);
    EXPECT_EQ(VRadius(&centre, nullptr, 0), 0.0); // no point to read
}

TEST(Vector, EllipseAndEllipticAngle) {
    KxVECTOR pts[8];
    KxVECTOR centre = {0, 0, 0}, a = {1, 0, 0}, b = {0, 1, 0};
    KxVEllipse(pts, 4, &centre, &a, &b);
    ExpectVec(pts[0], 1, 0, 0, 1e-12);
    ExpectVec(pts[1], 0, 1, 0, 1e-9);
    ExpectVec(pts[2], -1, 0, 0, 1e-9);
    ExpectVec(pts[3], 0, -1, 0, 1e-9);

    // an oblique ellipse off the origin: the parameter angle comes back
    KxVECTOR c2 = {1, 2, 3}, a2 = {2, 0, 0}, b2 = {1, 1, 1};
    KxVEllipse(pts, 8, &c2, &a2, &b2);
    for (int i = 0; i < 8; i++) {
        KxVECTOR rel;
        VSub(&rel, &c2, &pts[i]);
        EXPECT_NEAR(FindEllipticAngle(&rel, &a2, &b2), 2.0 * i * KxPI / 8, 1e-9) << i;
    }
    KxVECTOR untouched = {5, 5, 5};
    KxVEllipse(&untouched, 0, &centre, &a, &b);
    ExpectVec(untouched, 5, 5, 5, 0);
    KxVECTOR zero = {0, 0, 0};
    EXPECT_EQ(FindEllipticAngle(&zero, &a2, &b2), 0.0);
}

// ---- angles ----

TEST(Vector, AngleWrappingUsesDecimalPi) {
    EXPECT_EQ(KxAngleDiv(3.1415926536), -3.1415926536);
    EXPECT_EQ(KxAngleMod(3.1415926536), 6.2831853072);
    // the closest double to pi is below the decimal constant, so it is not wrapped
    EXPECT_EQ(KxAngleDiv(M_PI), M_PI);
    EXPECT_EQ(KxAngleDiv(-3.1415926536), -3.1415926536);
    EXPECT_NEAR(KxAngleDiv(7.0), 7.0 - 6.2831853072, 1e-15);
    EXPECT_NEAR(KxAngleDiv(-7.0), -7.0 + 6.2831853072, 1e-15);
    EXPECT_NEAR(KxAngleDist(0.1, 6.2), 0.1 + 6.2831853072 - 6.2, 1e-12);
    EXPECT_NEAR(KxAngleDist(0.1, 6.2), 0.1832, 1e-4);
    EXPECT_NEAR(KxAngleDist(1.0, -1.0), 2.0, 1e-15);
    EXPECT_NEAR(KxNearestAngle(0.0, 6.2), 6.2 - 6.2831853072, 1e-12);
    EXPECT_NEAR(KxNearestAngle(10.0, 0.5), 0.5 + 2 * 6.2831853072, 1e-12);
    EXPECT_NEAR(KxNearestAngle(9.0, 0.5), 0.5 + 6.2831853072, 1e-12);
    EXPECT_NEAR(KxNearestAngle(3.0, -3.0), -3.0 + 6.2831853072, 1e-12);
    EXPECT_NEAR(KxNearestAngle(-3.0, 3.0), 3.0 - 6.2831853072, 1e-12);
}

TEST(Vector, FindAngleUsesTheSideVector) {
    KxVECTOR x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1}, negX = {-1, 0, 0};
    EXPECT_NEAR(FindAngleUnit(&x, &y, &z), M_PI / 2, 1e-15);
    EXPECT_NEAR(FindAngleUnit(&x, &y, &negX), 6.2831853072 - M_PI / 2, 1e-15);
    KxVECTOR overshoot = {1.0000001, 0, 0}; // a cosine above 1 is clamped
    EXPECT_EQ(FindAngleUnit(&overshoot, &x, &z), 0.0);
    KxVECTOR twoX = {2, 0, 0}, zero = {0, 0, 0};
    EXPECT_NEAR(FindAngle(&twoX, &y, &z), M_PI / 2, 1e-15);
    EXPECT_EQ(FindAngle(&zero, &y, &z), 0.0);
}

// ---- bases ----

TEST(Vector, GetPerpVect) {
    KxVECTOR p, q;
    KxVECTOR z = {0, 0, 1};
    VGetPerpVect(&z, &p, &q);
    ExpectVec(p, 1, 0, 0, 0);
    ExpectVec(q, 0, 1, 0, 0);
    KxVECTOR y = {0, 1, 0}; // x^2 + z^2 is 0: p is the x axis
    VGetPerpVect(&y, &p, &q);
    ExpectVec(p, 1, 0, 0, 0);
    ExpectVec(q, 0, 0, -1, 0);
    KxVECTOR v = {0.6, 0, 0.8};
    VGetPerpVect(&v, &p, &q);
    EXPECT_NEAR(PMul(&p, &v), 0, 1e-15);
    EXPECT_NEAR(PMul(&q, &v), 0, 1e-15);
    EXPECT_NEAR(VLen(&p), 1, 1e-15);
}

TEST(Vector, OrthSys2) {
    // perpendicular with |d2| > |d1|: exchanged, then d1 negated to keep the turning sense
    KxVECTOR d1 = {1, 0, 0}, d2 = {0, 2, 0}, o1, o2;
    EXPECT_EQ(KxOrthSys2(&o1, &o2, &d1, &d2), &o1);
    ExpectVec(o1, 0, 2, 0, 0);
    ExpectVec(o2, -1, 0, 0, 0);

    // oblique unit vectors: the bisector and its perpendicular, orthogonal, same sense
    KxVECTOR a = {1, 0, 0}, b = {0.6, 0.8, 0};
    KxOrthSys2(&o1, &o2, &a, &b);
    EXPECT_NEAR(PMul(&o1, &o2), 0, 1e-12);
    KxVECTOR c1, c2;
    VCross(&c1, &o1, &o2);
    VCross(&c2, &a, &b);
    EXPECT_GT(PMul(&c1, &c2), 0);
    KxVECTOR bis = {1.6, 0.8, 0};
    EXPECT_GT(AbsCos(&o1, &bis), 0.999); // out1 lies along the bisector

    // in place
    KxOrthSys2(&a, &b, &a, &b);
    EXPECT_NEAR(PMul(&a, &b), 0, 1e-12);
}

TEST(Vector, OrthSys3MovesTheLeastSkewedAxisFirst) {
    KxVECTOR axes[3] = {{1, 0, 0.5}, {0, 1, 0}, {0.5, 0, 1}};
    EXPECT_EQ(KxOrthSys3(axes), &axes[2]);
    ExpectVec(axes[0], 0, 1, 0, 0);   // y moved to the first slot
    EXPECT_NEAR(axes[1].y, 0, 1e-12); // x (now second) stays in the xz plane
    EXPECT_GT(axes[1].x, 0.5);
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++)
            EXPECT_NEAR(PMul(&axes[i], &axes[j]), 0, 1e-9) << i << j;

    KxVECTOR ortho[3] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    KxOrthSys3(ortho);
    ExpectVec(ortho[0], 2, 0, 0, 0);
    ExpectVec(ortho[1], 0, 3, 0, 0);
    ExpectVec(ortho[2], 0, 0, 4, 0);
}

TEST(Vector, LinCompSolvesCoefficients) {
    KxVECTOR e[3] = {{1, 0.5, 0}, {0.2, 1, 0.3}, {0, 0.4, 1}};
    KxVECTOR v = {0, 0, 0}, t;
    VFAdd(&v, VMul(&t, 2.0, &e[0]));
    VFAdd(&v, VMul(&t, 3.0, &e[1]));
    VFAdd(&v, VMul(&t, -1.0, &e[2]));
    double k1 = 0, k2 = 0, k3 = 0;
    LinComp(&k1, &k2, &k3, &v, &e[0], &e[1], &e[2]);
    EXPECT_NEAR(k1, 2, 1e-12);
    EXPECT_NEAR(k2, 3, 1e-12);
    EXPECT_NEAR(k3, -1, 1e-12);

    // e1.x = 0: LinComp leaves k1 unwritten; VLinComp reorders and stores each in its own slot
    KxVECTOR f[3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    KxVECTOR w = {5, 6, 7};
    double u1 = -99, u2 = -99, u3 = -99;
    LinComp(&u1, &u2, &u3, &w, &f[0], &f[1], &f[2]);
    EXPECT_EQ(u1, -99);
    double k[3] = {0, 0, 0};
    VLinComp(k, &w, f);
    EXPECT_NEAR(k[0], 6, 1e-12);
    EXPECT_NEAR(k[1], 7, 1e-12);
    EXPECT_NEAR(k[2], 5, 1e-12);

    // second vector parallel to the lead in x-y: the other two are exchanged
    KxVECTOR g[3] = {{1, 1, 0}, {2, 2, 1}, {0, 1, 0}};
    KxVECTOR gv = {0, 0, 0};
    VFAdd(&gv, VMul(&t, 1.5, &g[0]));
    VFAdd(&gv, VMul(&t, -2.0, &g[1]));
    VFAdd(&gv, VMul(&t, 0.5, &g[2]));
    VLinComp(k, &gv, g);
    EXPECT_NEAR(k[0], 1.5, 1e-12);
    EXPECT_NEAR(k[1], -2.0, 1e-12);
    EXPECT_NEAR(k[2], 0.5, 1e-12);
}

TEST(Vector, PrintFormat) {
    KxVECTOR v = {1, 2.5, -3};
    testing::internal::CaptureStdout();
    int32_t n = VPrint(&v);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "1.000000 2.500000 -3.000000");
    EXPECT_EQ(n, static_cast<int32_t>(out.size()));
}

// ---- 4D vectors ----

TEST(Vector4, SubComputesBMinusA) {
    KxVECTOR4 a = {1, 1, 1, 1}, b = {2, 3, 4, 5}, r;
    EXPECT_EQ(V4Sub(&r, &a, &b), &r);
    ExpectVec4(r, 1, 2, 3, 4, 0);
    EXPECT_EQ(V4FSub(&b, &a), &b); // a - b in place
    ExpectVec4(b, 1, 2, 3, 4, 0);
}

TEST(Vector4, ArithmeticTable) {
    const KxVECTOR4 a = {1, 2, 3, 4}, b = {2, 4, 6, 8};
    struct Case {
        const char* name;
        std::function<KxVECTOR4*(KxVECTOR4*)> run;
        KxVECTOR4 expected;
    } cases[] = {
        {"V4Set", [&](KxVECTOR4* r) { return V4Set(r, 1, 2, 3, 4); }, {1, 2, 3, 4}},
        {"V4Add", [&](KxVECTOR4* r) { return V4Add(r, &a, &b); }, {3, 6, 9, 12}},
        {"V4Mul", [&](KxVECTOR4* r) { return V4Mul(r, 3.0, &a); }, {3, 6, 9, 12}},
        {"V4Div", [&](KxVECTOR4* r) { return V4Div(r, 2.0, &b); }, {1, 2, 3, 4}},
        {"V4Interpolate", [&](KxVECTOR4* r) { return V4Interpolate(r, 0.5, &a, &b); }, {1.5, 3, 4.5, 6}},
        {"V4ClipTo3D", [&](KxVECTOR4* r) { return V4ClipTo3D(r, &b); }, {2, 4, 6, 1}},
        {"V4Comp",
         [&](KxVECTOR4* r) {
             KxVECTOR4 u = {0, 0, 0, 1};
             return V4Comp(r, &u, &a);
         },
         {0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        KxVECTOR4 r = {9, 9, 9, 9};
        EXPECT_EQ(c.run(&r), &r) << c.name;
        ExpectVec4(r, c.expected.x, c.expected.y, c.expected.z, c.expected.w, 1e-15);
    }
    KxVECTOR4 v = a;
    V4FAdd(&v, &b);
    ExpectVec4(v, 3, 6, 9, 12, 0);
    V4FMul(&v, 2.0);
    ExpectVec4(v, 6, 12, 18, 24, 0);
    V4FDiv(&v, 6.0);
    ExpectVec4(v, 1, 2, 3, 4, 0);
    V4Neg(&v);
    ExpectVec4(v, -1, -2, -3, -4, 0);
    EXPECT_EQ(P4Mul(&a, &b), 60.0);
    KxVECTOR4 l = {1, 2, 2, 4};
    EXPECT_EQ(V4Len(&l), 5.0);
}

TEST(Vector4, CrossIsOrthogonalToItsInputs) {
    KxVECTOR4 x = {1, 0, 0, 0}, y = {0, 1, 0, 0}, z = {0, 0, 1, 0}, r;
    EXPECT_EQ(V4Cross(&r, &x, &y, &z), &r);
    ExpectVec4(r, 0, 0, 0, -1, 0);
    KxVECTOR4 a = {1, 2, 3, 4}, b = {-2, 0.5, 1, 3}, c = {0.3, -1, 2, 0.7};
    V4Cross(&r, &a, &b, &c);
    EXPECT_NEAR(P4Mul(&r, &a), 0, 1e-12);
    EXPECT_NEAR(P4Mul(&r, &b), 0, 1e-12);
    EXPECT_NEAR(P4Mul(&r, &c), 0, 1e-12);
    EXPECT_GT(V4Len(&r), 1.0);
    KxVECTOR4 dep = {2, 4, 6, 8};
    V4Cross(&r, &a, &dep, &c);
    ExpectVec4(r, 0, 0, 0, 0, 1e-12);
}

TEST(Vector4, CmpAndAEqAtTheTolerance) {
    KxVECTOR4 a = {1, 2, 3, 4}, b = {1, 2, 3, 4.5};
    EXPECT_EQ(V4Cmp(&a, &b, 0.5), 0);
    EXPECT_EQ(V4AEq(&a, &b, 0.5), 0);
    EXPECT_EQ(V4Cmp(&a, &b, 0.4), 1);
    EXPECT_EQ(V4AEq(&a, &b, 0.6), 1);
    EXPECT_EQ(V4Cmp(&a, &b, 0.6), 0);
}

TEST(Vector4, NormAndOrt) {
    KxVECTOR4 zero = {0, 0, 0, 0};
    EXPECT_EQ(V4Norm(&zero), 0.0);
    ExpectVec4(zero, 1, 0, 0, 0, 0);
    KxVECTOR4 v = {1, 2, 2, 4};
    EXPECT_EQ(V4Norm(&v), 5.0);
    ExpectVec4(v, 0.2, 0.4, 0.4, 0.8, 1e-15);

    KxVECTOR4 p = {1, 2, 3, 4}, n = {0, 0, 0, 2}, r;
    V4Ort(&r, &p, &n); // n is normalised on a copy
    ExpectVec4(r, 1, 2, 3, 0, 1e-15);
    ExpectVec4(n, 0, 0, 0, 2, 0);
    KxVECTOR4 u = {1, 0, 0, 0};
    V4OrtUnit(&r, &p, &u);
    ExpectVec4(r, 0, 2, 3, 4, 0);
}

TEST(Vector4, ColourProducts) {
    KxFLOATCOLOR a = {6, 6, 6, 6}, b = {1, 2, 3, 6}, r;
    EXPECT_EQ(C4Div(&r, &a, &b), &r);
    EXPECT_EQ(r.r, 6);
    EXPECT_EQ(r.g, 3);
    EXPECT_EQ(r.b, 2);
    EXPECT_EQ(r.a, 1);
    C4Mul(&r, &a, &b);
    EXPECT_EQ(r.a, 36);
    C4FMul(&a, &b);
    EXPECT_EQ(a.b, 18);
    C4FDiv(&a, &b);
    EXPECT_EQ(a.b, 6);
}

TEST(Vector4, HomogeneousLiftAndProject) {
    KxVECTOR4 pts[2] = {{2, 4, 6, 2}, {3, 3, 3, 3}};
    KxProjectTo3D(pts, 2);
    ExpectVec4(pts[0], 1, 2, 3, 2, 0);
    ExpectVec4(pts[1], 1, 1, 1, 3, 0);
    KxLiftTo4D(pts, 2);
    ExpectVec4(pts[0], 2, 4, 6, 2, 0);
    KxVECTOR4 copy[2];
    KxVECTOR4 src[2] = {{1, 2, 3, 2}, {1, 1, 1, -1}};
    KxLiftTo4DCopy(copy, src, 2);
    ExpectVec4(copy[0], 2, 4, 6, 2, 0);
    ExpectVec4(copy[1], -1, -1, -1, -1, 0);
    KxVECTOR three[2];
    KxConvertTo3D(three, pts, 2);
    ExpectVec(three[0], 2, 4, 6, 0);

    KxVECTOR4 keep = {2, 4, 6, 2};
    KxProjectTo3D(&keep, 0);
    KxProjectTo3D(&keep, -1);
    KxLiftTo4D(&keep, -5);
    ExpectVec4(keep, 2, 4, 6, 2, 0);
}

TEST(Vector4, PointArraysIgnoreW) {
    KxVECTOR4 square[] = {{0, 0, 0, 1}, {2, 0, 0, 2}, {2, 2, 0, 2}, {0, 2, 0, 5}};
    KxVECTOR n = {9, 9, 9};
    V4PlaneNormal(&n, square, 4);
    ExpectVec(n, 0, 0, 1, 0);
    KxVECTOR untouched = {9, 9, 9};
    V4PlaneNormal(&untouched, square, 2);
    ExpectVec(untouched, 9, 9, 9, 0);
    // raw x, y, z tilt the plane; projected (divided by w) it would be horizontal
    KxVECTOR4 tilted[] = {{0, 0, 1, 1}, {2, 0, 2, 2}, {0, 1, 1, 1}};
    V4PlaneNormal(&n, tilted, 3);
    ExpectVec(n, -1 / std::sqrt(5.0), 0, 2 / std::sqrt(5.0), 1e-15);

    KxVECTOR avg;
    V4Average(&avg, 4, square);
    ExpectVec(avg, 1, 1, 0, 0);
    KxVECTOR centre = {0, 0, 0};
    EXPECT_NEAR(V4Radius(&centre, square, 4), std::sqrt(8.0), 1e-15);
    EXPECT_EQ(V4Radius(&centre, square, 0), 0.0);
}

// ---- reading and writing through a file object ----

namespace {

class VectorFile : public FakeFileTest {};
using MatrixFile = VectorFile;
using CoordSysFile = VectorFile;

std::vector<double> Count(int n) {
    std::vector<double> v;
    for (int i = 0; i < n; i++)
        v.push_back(i + 0.5);
    return v;
}

} // namespace

TEST_F(VectorFile, RoundTrips) {
    KxVECTOR v = {1.25, -2, 1e300};
    EXPECT_EQ(KxVectorWrite(&v, file_), 1);
    EXPECT_EQ(state_.data, (std::vector<double>{1.25, -2, 1e300}));
    KxVECTOR back = {0, 0, 0};
    EXPECT_EQ(KxVectorRead(&back, file_), 1);
    EXPECT_EQ(VEq(&back, &v), 1);

    KxVECTOR2 v2 = {3, 4}, b2 = {0, 0};
    Load({});
    EXPECT_EQ(KxVector2Write(&v2, file_), 1);
    EXPECT_EQ(KxVector2Read(&b2, file_), 1);
    EXPECT_EQ(b2.x, 3);
    EXPECT_EQ(b2.y, 4);

    KxVECTOR4 v4 = {1, 2, 3, 4}, b4 = {0, 0, 0, 0};
    Load({});
    EXPECT_EQ(KxVector4Write(&v4, file_), 1);
    EXPECT_EQ(state_.data.size(), 4u);
    EXPECT_EQ(KxVector4Read(&b4, file_), 1);
    ExpectVec4(b4, 1, 2, 3, 4, 0);
}

TEST_F(VectorFile, ReadStopsAtTheFirstFailure) {
    Load({7, 8, 9}, 1); // the second read fails
    KxVECTOR v = {-1, -1, -1};
    EXPECT_EQ(KxVectorRead(&v, file_), 0);
    ExpectVec(v, 7, -1, -1, 0);
    EXPECT_EQ(state_.calls, 1);

    Load({7}); // the file ends after one value
    KxVECTOR4 v4 = {-1, -1, -1, -1};
    EXPECT_EQ(KxVector4Read(&v4, file_), 0);
    ExpectVec4(v4, 7, -1, -1, -1, 0);

    Load({}, 2);
    KxVECTOR w = {1, 2, 3};
    EXPECT_EQ(KxVectorWrite(&w, file_), 0);
    EXPECT_EQ(state_.data, (std::vector<double>{1, 2}));
    KxVECTOR2 w2 = {1, 2};
    Load({}, 1);
    EXPECT_EQ(KxVector2Write(&w2, file_), 0);
    EXPECT_EQ(state_.data.size(), 1u);
}

TEST_F(MatrixFile, WritesRowMajorAndReadsBack) {
    KxMATRIX m;
    for (int i = 0; i < 16; i++)
        m.m[i] = i * 1.5 - 3;
    EXPECT_EQ(KxMxWrite(&m, file_), 1);
    ASSERT_EQ(state_.data.size(), 16u);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(state_.data[i], m.m[i]);
    KxMATRIX back;
    KxMxNull(&back);
    EXPECT_EQ(KxMxRead(&back, file_), 1);
    EXPECT_EQ(KxMxEqual(&back, &m), 1);
}

TEST_F(MatrixFile, ReadOfAShortFileKeepsWhatWasRead) {
    Load(Count(5)); // ends after five complete elements
    KxMATRIX m;
    for (double& e : m.m)
        e = -7;
    EXPECT_EQ(KxMxRead(&m, file_), 0);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(m.m[i], i + 0.5);
    for (int i = 5; i < 16; i++)
        EXPECT_EQ(m.m[i], -7);

    Load({}, 10);
    EXPECT_EQ(KxMxWrite(&m, file_), 0);
    EXPECT_EQ(state_.data.size(), 10u);
}

TEST_F(CoordSysFile, ReadsOriginThenAxes) {
    KxCOORDSYS cs = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    EXPECT_EQ(KxCsWrite(&cs, file_), 1);
    ASSERT_EQ(state_.data.size(), 12u);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(state_.data[i], i + 1);
    KxCOORDSYS back;
    KxCSIdentity(&back);
    EXPECT_EQ(KxCsRead(&back, file_), 1);
    EXPECT_EQ(KxCsEq(&back, &cs), 1);

    Load(Count(12), 7); // fails in the middle of the x axis
    KxCOORDSYS part = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    EXPECT_EQ(KxCsRead(&part, file_), 0);
    ExpectVec(part.origin, 0.5, 1.5, 2.5, 0);
    ExpectVec(part.xaxis, 3.5, 4.5, 5.5, 0);
    ExpectVec(part.yaxis, 6.5, -1, -1, 0);
    ExpectVec(part.zaxis, -1, -1, -1, 0);

    Load({}, 4);
    EXPECT_EQ(KxCsWrite(&cs, file_), 0);
    EXPECT_EQ(state_.data.size(), 4u);
}
