// Coordinate systems: mapping, normalising, angles aiming the x axis, polar directions, fitting.
#include <cmath>

#include "kx/kxmath.h"
#include "kxtest.h"
#include "kxmathtest.h"

namespace {

KxCOORDSYS IdentityCs() {
    KxCOORDSYS cs;
    KxCSIdentity(&cs);
    return cs;
}

// An orthonormal system turned away from the world axes, off the origin.
KxCOORDSYS Turned() {
    KxCOORDSYS id = IdentityCs(), cs = id;
    KxCsSetAngles(0.4, -0.3, 1.1, &id, &cs);
    cs.origin = {1, -2, 3};
    return cs;
}

double Handedness(const KxCOORDSYS& cs) {
    KxVECTOR c;
    VCross(&c, &cs.xaxis, &cs.yaxis);
    return PMul(&c, &cs.zaxis);
}

} // namespace

TEST(CoordSys, IdentitySetAndEq) {
    KxCOORDSYS a = IdentityCs();
    ExpectVec(a.xaxis, 1, 0, 0, 0);
    ExpectVec(a.zaxis, 0, 0, 1, 0);
    KxCOORDSYS b;
    KxVECTOR o = {0, 0, 0}, x = {1, 0, 0}, y = {0, 1, 0}, z = {0, 0, 1};
    EXPECT_EQ(KxCsSet(&b, &o, &x, &y, &z), &b);
    EXPECT_EQ(KxCsEq(&a, &b), 1);
    b.zaxis.z = 1.0000001;
    EXPECT_EQ(KxCsEq(&a, &b), 0);
}

TEST(CoordSys, MapAndUnmapPoints) {
    KxCOORDSYS cs = Turned();
    KxVECTOR r;
    EXPECT_EQ(KxCsMapV(&r, &cs.origin, &cs), &r);
    ExpectVec(r, 0, 0, 0, 0);
    KxVECTOR p = {4, 5, -6}, local, back;
    KxCsMapV(&local, &p, &cs);
    KxCsUnmapV(&back, &local, &cs);
    ExpectVecEq(back, p, 1e-12);

    KxCOORDSYS scaled = IdentityCs();
    scaled.origin = {1, 1, 1};
    scaled.xaxis = {2, 0, 0};
    KxVECTOR q = {3, 1, 1}; // origin + (2, 0, 0)
    KxCsMapV(&r, &q, &scaled);
    ExpectVec(r, 4, 0, 0, 0);
    KxCsMapVExt(&r, &q, &scaled);
    ExpectVec(r, 1, 0, 0, 0);
    KxCsUnmapV(&r, &r, &scaled); // result may be the input
    ExpectVec(r, 3, 1, 1, 0);

    // a zero axis divides by 1e-8 along the (1, 0, 0) that normalising leaves
    KxCOORDSYS degenerate = IdentityCs();
    degenerate.yaxis = {0, 0, 0};
    KxVECTOR s = {1e-9, 5, 0};
    KxCsMapVExt(&r, &s, &degenerate);
    EXPECT_NEAR(r.y, 0.1, 1e-12);
}

TEST(CoordSys, MapCsAndUnmapCsAreInverses) {
    KxCOORDSYS ref = Turned();
    KxCOORDSYS cs = {{0.5, 0.5, 2}, {2, 0, 0}, {0.3, 1, 0}, {0, 0.2, 3}};
    KxCOORDSYS local, back;
    KxCsMapCs(&local, &cs, &ref);
    KxCsUnmapCs(&back, &local, &ref);
    ExpectVecEq(back.origin, cs.origin);
    ExpectVecEq(back.xaxis, cs.xaxis);
    ExpectVecEq(back.yaxis, cs.yaxis);
    ExpectVecEq(back.zaxis, cs.zaxis);
    KxCOORDSYS self;
    KxCsMapCs(&self, &ref, &ref);
    ExpectVec(self.origin, 0, 0, 0);
    ExpectVec(self.xaxis, 1, 0, 0);
    ExpectVec(self.yaxis, 0, 1, 0);
}

TEST(CoordSys, PrepareLinCompGivesObliqueCoefficients) {
    KxCOORDSYS cs = {{1, 2, 3}, {2, 0.5, 0}, {0.3, 1, 0.4}, {-0.2, 0.1, 2}};
    KxVECTOR p = cs.origin, t;
    VFAdd(&p, VMul(&t, 2.0, &cs.xaxis));
    VFAdd(&p, VMul(&t, 3.0, &cs.yaxis));
    VFAdd(&p, VMul(&t, -1.0, &cs.zaxis));
    KxCOORDSYS rec;
    KxCsPrepareLinComp(&rec, &cs);
    ExpectVecEq(rec.origin, cs.origin, 0);
    KxVECTOR k;
    KxCsMapV(&k, &p, &rec);
    ExpectVec(k, 2, 3, -1, 1e-12);

    // an axis in the plane of the other two: the unscaled unit normal is kept
    KxCOORDSYS flat = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    KxCsPrepareLinComp(&rec, &flat);
    ExpectVec(rec.zaxis, 0, 0, 1, 0);
}

TEST(CoordSys, NormalisingKeepsOrChangesHandedness) {
    KxCOORDSYS left = {{0, 0, 0}, {2, 0, 0}, {0.5, 3, 0}, {0, 0, -4}};
    ASSERT_LT(Handedness(left), 0);
    KxCOORDSYS keep = left;
    EXPECT_EQ(KxCsNormalizeKeepSpin(&keep), -1);
    EXPECT_LT(Handedness(keep), 0);
    ExpectVec(keep.xaxis, 1, 0, 0);
    ExpectVec(keep.yaxis, 0, 1, 0);
    ExpectVec(keep.zaxis, 0, 0, -1);

    KxCOORDSYS right = left;
    EXPECT_NEAR(KxCsNormalize(&right), 6.0, 1e-12); // |x cross y|
    EXPECT_GT(Handedness(right), 0);
    ExpectVec(right.zaxis, 0, 0, 1);
    ExpectVec(right.yaxis, 0, 1, 0);

    KxCOORDSYS r2 = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    EXPECT_EQ(KxCsNormalizeKeepSpin(&r2), 1);
}

TEST(CoordSys, RemoveScaleRotationSkew) {
    KxCOORDSYS cs = {{1, 1, 1}, {0, 3, 0}, {-2, 0, 0}, {0, 0, 5}};
    KxCOORDSYS r = cs;
    KxCsRemoveRotation(&r);
    ExpectVec(r.xaxis, 3, 0, 0, 0);
    ExpectVec(r.yaxis, 0, 2, 0, 0);
    ExpectVec(r.zaxis, 0, 0, 5, 0);
    ExpectVec(r.origin, 1, 1, 1, 0);

    r = cs;
    EXPECT_EQ(KxCsRemoveScale(&r), 5.0);
    ExpectVec(r.xaxis, 0, 1, 0, 0);
    ExpectVec(r.yaxis, -1, 0, 0, 0);

    KxCOORDSYS skewed = {{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {0.5, 0.5, 4}};
    KxCsRemoveSkew(&skewed);
    ExpectVec(skewed.xaxis, 2, 0, 0);
    ExpectVec(skewed.yaxis, 0, std::sqrt(10.0), 0);
    ExpectVec(skewed.zaxis, 0, 0, std::sqrt(16.5));

    KxCOORDSYS leftSkewed = {{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {0, 0.5, -4}};
    KxCsRemoveSkew(&leftSkewed);
    ExpectVec(leftSkewed.zaxis, 0, 0, -std::sqrt(16.25));
}

TEST(CoordSys, RotateTurnsAboutTheNewAxes) {
    struct Case {
        double a1, a2, a3;
        KxVECTOR x, y, z;
    } cases[] = {
        {KxHALFPI, 0, 0, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {0, KxHALFPI, 0, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {0, 0, KxHALFPI, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {KxHALFPI, KxHALFPI, 0, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        KxCOORDSYS cs = IdentityCs();
        KxCsRotate(&cs, c.a1, c.a2, c.a3);
        SCOPED_TRACE(testing::Message() << c.a1 << " " << c.a2 << " " << c.a3);
        ExpectVecEq(cs.xaxis, c.x, 1e-10);
        ExpectVecEq(cs.yaxis, c.y, 1e-10);
        ExpectVecEq(cs.zaxis, c.z, 1e-10);
    }
}

TEST(CoordSys, FRotate2VTurnsTheAxesOnly) {
    KxCOORDSYS cs = {{5, 5, 5}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    KxVECTOR from = {1, 0, 0}, to = {0, 1, 0}, fallback = {0, 0, 1};
    KxCsFRotate2V(&cs, &from, &to, &fallback);
    ExpectVec(cs.origin, 5, 5, 5, 0);
    ExpectVec(cs.xaxis, 0, 1, 0);
    ExpectVec(cs.yaxis, -2, 0, 0);
    ExpectVec(cs.zaxis, 0, 0, 3);
}

TEST(CoordSys, SetAnglesAimsTheXAxis) {
    KxCOORDSYS id = IdentityCs(), r = IdentityCs();
    r.origin = {7, 8, 9};
    KxCsSetAngles(KxHALFPI, 0, 0, &id, &r); // the decimal pi/2 leaves about 5e-12
    ExpectVec(r.xaxis, 0, 1, 0, 1e-11);
    ExpectVec(r.yaxis, -1, 0, 0, 1e-11);
    ExpectVec(r.zaxis, 0, 0, 1, 0);
    ExpectVec(r.origin, 7, 8, 9, 0); // the origin is not touched

    KxCsSetAngles(0, 0.5, 0, &id, &r); // pitch lifts x towards z
    ExpectVec(r.xaxis, std::cos(0.5), 0, std::sin(0.5));
    KxCsSetAngles(0, 0, 0.5, &id, &r); // bank turns y towards z
    ExpectVec(r.yaxis, 0, std::cos(0.5), std::sin(0.5));
}

TEST(CoordSys, GetAnglesRoundTripTable) {
    const double triples[][3] = {{0.3, -0.2, 0.5}, {-2.5, 1.2, -3.0},  {3.0, -1.5, 2.9},
                                 {0, 0, 0},        {-0.1, 0.05, -1.7}, {1.9, 0.7, 0.0}};
    KxCOORDSYS ref = Turned(); // a turned reference: angles are relative to it
    for (const auto& t : triples) {
        KxCOORDSYS cs = ref;
        KxCsSetAngles(t[0], t[1], t[2], &ref, &cs);
        double h, p, b;
        KxCsGetAngles(&h, &p, &b, &ref, &cs);
        SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        // acos near 1 loses half the digits: a bank of 0 comes back to about 1e-8
        EXPECT_NEAR(h, t[0], 1e-7);
        EXPECT_NEAR(p, t[1], 1e-7);
        EXPECT_NEAR(b, t[2], 1e-7);
        KxCOORDSYS again = ref;
        KxCsSetAngles(h, p, b, &ref, &again);
        ExpectVecEq(again.xaxis, cs.xaxis, 1e-7);
        ExpectVecEq(again.yaxis, cs.yaxis, 1e-7);
    }
}

TEST(CoordSys, VerticalXAxisGivesDecimalHalfPi) {
    KxCOORDSYS id = IdentityCs();
    KxCOORDSYS up = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
    double h, p, b;
    KxCsGetAngles(&h, &p, &b, &id, &up);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(p, 1.5707963268);
    EXPECT_NEAR(b, 0.0, 1e-12);
    KxCOORDSYS down = {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    KxCsGetAngles(&h, &p, &b, &id, &down);
    EXPECT_EQ(p, -1.5707963268);

    KxVECTOR above = {0, 0, 5};
    double dist;
    KxCsPToPolar(&h, &p, &dist, &above, &id);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(p, 1.5707963268);
    EXPECT_EQ(dist, 5.0);
}

TEST(CoordSys, TwistAnglesRoundTrip) {
    const double triples[][3] = {{0.3, -0.2, 0.5}, {-2.0, 0.9, -1.0}, {1.0, 0.0, 2.5}, {0, 0, 0.7}};
    KxCOORDSYS ref = Turned();
    for (const auto& t : triples) {
        KxCOORDSYS cs = ref;
        KxCsSetAnglesT(t[0], t[1], t[2], &ref, &cs);
        SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        EXPECT_NEAR(Handedness(cs), 1.0, 1e-12);
        double h, p, tw;
        KxCsGetAnglesT(&h, &p, &tw, &ref, &cs);
        EXPECT_NEAR(h, t[0], 1e-9);
        EXPECT_NEAR(p, t[1], 1e-9);
        EXPECT_NEAR(tw, t[2], 1e-9);
    }
    // without twist, heading alone matches the HPB convention
    KxCOORDSYS id = IdentityCs(), a = id, b = id;
    KxCsSetAnglesT(0.8, 0, 0, &id, &a);
    KxCsSetAngles(0.8, 0, 0, &id, &b);
    ExpectVecEq(a.yaxis, b.yaxis);
    ExpectVecEq(a.zaxis, b.zaxis);
}

TEST(CoordSys, FastAnglesMatchAngles) {
    double fh, fp, fb;
    KxCsHPBToFastAngle(-0.5, 0.1, -0.5, &fh, &fp, &fb);
    EXPECT_NEAR(fh, std::cos(0.5) - 1, 1e-15);
    EXPECT_NEAR(fp, std::sin(0.1), 1e-15);
    double h, p, b;
    KxCsHPBFromFastAngle(&h, &p, &b, fh, fp, fb);
    EXPECT_NEAR(h, -0.5, 1e-12);
    EXPECT_NEAR(p, 0.1, 1e-12);
    EXPECT_NEAR(b, -0.5, 1e-12);

    KxCOORDSYS ref = Turned(), viaFast = ref, viaAngles = ref;
    KxCsSetFastAngles(fh, fp, fb, &ref, &viaFast);
    KxCsSetAngles(-0.5, 0.1, -0.5, &ref, &viaAngles);
    ExpectVecEq(viaFast.xaxis, viaAngles.xaxis);
    ExpectVecEq(viaFast.yaxis, viaAngles.yaxis);
    ExpectVecEq(viaFast.zaxis, viaAngles.zaxis);

    double gh, gp, gb;
    KxCsGetFastAngles(&gh, &gp, &gb, &ref, &viaAngles);
    EXPECT_NEAR(gh, fh, 1e-12);
    EXPECT_NEAR(gp, fp, 1e-12);
    EXPECT_NEAR(gb, fb, 1e-12);

    // fast heading increases with the heading over (-pi, pi]
    double prev = -3;
    for (double a = -3.1; a <= 3.14; a += 0.2) {
        KxCsHPBToFastAngle(a, 0, 0, &fh, &fp, &fb);
        EXPECT_GT(fh, prev);
        prev = fh;
    }
}

TEST(CoordSys, PolarDirections) {
    KxCOORDSYS cs = Turned();
    KxVECTOR p;
    EXPECT_EQ(KxCsPFromPolar(&p, 0.7, -0.4, 3.0, &cs), &p);
    double h, pitch, d;
    KxCsPToPolar(&h, &pitch, &d, &p, &cs);
    EXPECT_NEAR(h, 0.7, 1e-12);
    EXPECT_NEAR(pitch, -0.4, 1e-12);
    EXPECT_NEAR(d, 3.0, 1e-12);

    KxVECTOR v;
    KxCsVFromPolar(&v, -2.0, 0.3, 2.0, &cs);
    EXPECT_NEAR(VLen(&v), 2.0, 1e-12);
    KxCsVToPolar(&h, &pitch, &d, &v, &cs);
    EXPECT_NEAR(h, -2.0, 1e-12);
    EXPECT_NEAR(pitch, 0.3, 1e-12);
    EXPECT_NEAR(d, 2.0, 1e-12);
    EXPECT_NEAR(VLen(&v), 1.0, 1e-15); // the argument is left normalised
}

TEST(CoordSys, BoundingBox) {
    KxCOORDSYS cs = IdentityCs();
    cs.origin = {1, 0, 0};
    cs.xaxis = {2, 0, 0}; // raw dot products: coordinates scale with the axis
    KxVECTOR pts[] = {{1, 0, 0}, {3, -1, 2}, {0, 4, -1}};
    KxVECTOR lo, hi;
    KxCsBoundingBox(&cs, pts, 3, &lo, &hi);
    ExpectVec(lo, -2, -1, -1, 0);
    ExpectVec(hi, 4, 4, 2, 0);
    KxCsBoundingBox(&cs, pts, 0, &lo, &hi);
    ExpectVec(lo, 0, 0, 0, 0);
    ExpectVec(hi, 0, 0, 0, 0);
}

TEST(CoordSys, FitGrowsAroundTheReference) {
    KxCOORDSYS cs = IdentityCs();
    KxCOORDSYS ref = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, -1}};
    EXPECT_EQ(KxCsFit(&cs, &ref), 1);
    ExpectVec(cs.origin, 0, 0, -1, 0);
    ExpectVec(cs.xaxis, 2, 0, 0, 0);
    ExpectVec(cs.yaxis, 0, 3, 0, 0);
    ExpectVec(cs.zaxis, 0, 0, 1, 0);

    KxCOORDSYS big = {{-1, -1, -1}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}};
    KxCOORDSYS small = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(KxCsFit(&big, &small), 0);
    ExpectVec(big.xaxis, 5, 0, 0, 0);
}

TEST(CoordSys, FitEnclosesAReferenceOnBothSidesOfTheOrigin) {
    KxCOORDSYS cs = IdentityCs();
    KxCOORDSYS ref = {{-5, 0, 0}, {7, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(KxCsFit(&cs, &ref), 1);
    ExpectVec(cs.origin, -5, 0, 0, 0);
    ExpectVec(cs.xaxis, 7, 0, 0, 0); // reaches x = 2 from the moved origin
}
