// 4x4 matrices and the matrix builders.
#include <cmath>
#include <functional>
#include <string>

#include "kx/kxmath.h"
#include "kxtest.h"
#include "kxmathtest.h"

namespace {

KxMATRIX Mx(std::initializer_list<double> rows) {
    KxMATRIX m;
    int i = 0;
    for (double v : rows)
        m.m[i++] = v;
    return m;
}

KxMATRIX IdentityMx() {
    KxMATRIX m;
    KxMxIdentity(&m);
    return m;
}

KxMATRIX Diag(double a, double b, double c, double d) {
    return Mx({a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d});
}

KxVECTOR Apply(const KxMATRIX& m, KxVECTOR p) {
    KxVECTOR r;
    KxMxTransform(&r, &m, &p);
    return r;
}

// A general affine matrix: rotation, scale, skew and translation.
KxMATRIX Affine() {
    return Mx({1.5, 0.2, -0.3, 4, 0.1, 2.0, 0.4, -1, -0.2, 0.3, 0.8, 2.5, 0, 0, 0, 1});
}

KxMATRIX Projective() {
    return Mx({1, 0.5, 0, 1, 0, 2, 0.1, 0, 0.3, 0, 1, -2, 0.1, 0.2, 0.05, 1});
}

const KxVECTOR kOrigin = {0, 0, 0};
const KxVECTOR kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

} // namespace

// ---- products ----

TEST(Matrix, ConcatAppliesTheRightOperandFirst) {
    KxMATRIX a = Affine(), b = Projective(), r;
    KxMxConcat(&r, &a, &b);
    KxVECTOR p = {0.7, -1.2, 2.0};
    KxVECTOR viaProduct = Apply(r, p);
    KxVECTOR viaSteps = Apply(a, Apply(b, p));
    ExpectVec(viaProduct, viaSteps.x, viaSteps.y, viaSteps.z, 1e-12);

    KxMATRIX f = a;
    KxMxFConcat(&f, &b); // a b
    EXPECT_EQ(KxMxEqual(&f, &r), 1);
    KxMATRIX l = b;
    KxMxFConcatLeft(&l, &a); // a b as well
    EXPECT_EQ(KxMxEqual(&l, &r), 1);

    KxMATRIX t;
    KxMxTranspose(&t, &a);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(t.m[4 * i + j], a.m[4 * j + i]);
}

TEST(Matrix, IdentityNullCopy) {
    KxMATRIX m;
    EXPECT_EQ(KxMxIdentity(&m), 0);
    ExpectMx(m, Diag(1, 1, 1, 1), 0);
    KxMxNull(&m);
    ExpectMx(m, Diag(0, 0, 0, 0), 0);
    KxMATRIX a = Affine();
    KxMxCopy(&m, &a);
    EXPECT_EQ(KxMxEqual(&m, &a), 1);
}

// ---- inversion ----

TEST(Matrix, InvertKnownValues) {
    struct Case {
        const char* name;
        KxMATRIX m;
        int32_t result;
        KxMATRIX expected;
    } cases[] = {
        {"identity", IdentityMx(), 1, IdentityMx()},
        {"scale", Diag(2, 4, 8, 1), 1, Diag(0.5, 0.25, 0.125, 1)},
        {"zero", Diag(0, 0, 0, 0), 0, Diag(0, 0, 0, 0)},
        {"translation", Mx({1, 0, 0, 3, 0, 1, 0, -4, 0, 0, 1, 5, 0, 0, 0, 1}), 1,
         Mx({1, 0, 0, -3, 0, 1, 0, 4, 0, 0, 1, -5, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        KxMATRIX r;
        EXPECT_EQ(KxMxInvert(&r, &c.m), c.result) << c.name;
        ExpectMx(r, c.expected, 1e-15);
        for (double e : r.m)
            EXPECT_TRUE(std::isfinite(e)) << c.name;
    }
}

TEST(Matrix, InvertDeterminantThreshold) {
    KxMATRIX r;
    KxMATRIX tiny = Diag(1e-41, 1, 1, 1);
    EXPECT_EQ(KxMxInvert(&r, &tiny), 0);
    for (double e : r.m)
        EXPECT_TRUE(std::isfinite(e)); // still a finite near-inverse
    KxMATRIX small = Diag(1e-39, 1, 1, 1);
    EXPECT_EQ(KxMxInvert(&r, &small), 1);
    EXPECT_NEAR(r.m[0] * 1e-39, 1.0, 1e-12);

    // a rank-deficient but non-zero matrix reports singular and stays finite
    KxMATRIX flat = Mx({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(KxMxInvert(&r, &flat), 0);
    for (double e : r.m)
        EXPECT_TRUE(std::isfinite(e));
}

TEST(Matrix, InvertGeneralAndInPlace) {
    for (KxMATRIX m : {Affine(), Projective()}) {
        KxMATRIX inv, prod;
        EXPECT_EQ(KxMxInvert(&inv, &m), 1);
        KxMxConcat(&prod, &m, &inv);
        ExpectMx(prod, IdentityMx(), 1e-12);
        KxMxConcat(&prod, &inv, &m);
        ExpectMx(prod, IdentityMx(), 1e-12);
        KxMATRIX inPlace = m;
        EXPECT_EQ(KxMxFInvert(&inPlace), 1);
        EXPECT_EQ(KxMxEqual(&inPlace, &inv), 1);
    }
}

TEST(Matrix, NormalMatrixIsTheCofactorMatrix) {
    KxMATRIX scale = Mx({2, 0, 0, 5, 0, 4, 0, 6, 0, 0, 8, 7, 0, 0, 0, 1}), n;
    KxMxNormal(&n, &scale);
    ExpectMx(n, Diag(32, 16, 8, 1), 0);

    // a normal stays perpendicular to transformed tangents
    KxMATRIX a = Affine();
    KxMxNormal(&n, &a);
    KxVECTOR t1 = {1, 2, 0}, t2 = {0, -1, 3}, normal, tt1, tt2, tn;
    VCross(&normal, &t1, &t2);
    KxMxTransformL(&tt1, &a, &t1);
    KxMxTransformL(&tt2, &a, &t2);
    KxMxTransformL(&tn, &n, &normal);
    EXPECT_NEAR(PMul(&tn, &tt1), 0, 1e-12);
    EXPECT_NEAR(PMul(&tn, &tt2), 0, 1e-12);
    EXPECT_EQ(n.m[3], 0.0);
    EXPECT_EQ(n.m[15], 1.0);
}

// ---- transforms ----

TEST(Matrix, TransformDividesByWAndGivesOriginForZeroW) {
    KxVECTOR p = {1, 2, 3};
    ExpectVec(Apply(IdentityMx(), p), 1, 2, 3, 0);
    KxMATRIX noW = Affine();
    noW.m[12] = noW.m[13] = noW.m[14] = noW.m[15] = 0;
    ExpectVec(Apply(noW, p), 0, 0, 0, 0);

    KxMATRIX twice = Diag(1, 1, 1, 0.5); // w = 0.5 doubles every coordinate
    ExpectVec(Apply(twice, p), 2, 4, 6, 0);

    // w computed from the point: zero only at z = 1
    KxMATRIX proj = Mx({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1});
    KxVECTOR atOne = {5, 5, 1};
    ExpectVec(Apply(proj, atOne), 0, 0, 0, 0);
    KxVECTOR half = {1, 1, 0.5};
    ExpectVec(Apply(proj, half), 2, 2, 1, 0);

    KxVECTOR q = p;
    KxMATRIX a = Affine();
    KxVECTOR expected = Apply(a, p);
    KxMxFTransform(&q, &a);
    ExpectVec(q, expected.x, expected.y, expected.z, 0);
    KxMxTransform(&p, &a, &p); // result may be the point
    ExpectVec(p, expected.x, expected.y, expected.z, 0);
}

TEST(Matrix, Transform4AndLinearPart) {
    KxMATRIX a = Projective();
    KxVECTOR4 h = {1, 2, 3, 2}, r;
    KxMxTransform4(&r, &a, &h);
    EXPECT_NEAR(r.x, 1 + 1 + 0 + 2, 1e-15);
    EXPECT_NEAR(r.w, 0.1 + 0.4 + 0.15 + 2, 1e-15);
    KxMxTransform4(&h, &a, &h); // in place
    EXPECT_EQ(h.w, r.w);

    KxMATRIX t = Mx({0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1});
    KxVECTOR v = {1, 2, 3}, out;
    KxMxTransformL(&out, &t, &v);
    ExpectVec(out, -2, 1, 3, 0); // no translation
    KxMxFTransformL(&v, &t);
    ExpectVec(v, -2, 1, 3, 0);
}

TEST(Matrix, DeformMovesTowardsTheImage) {
    KxMATRIX t = Mx({1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    KxVECTOR p = {1, 2, 3}, r;
    KxMxDeform(&r, 0.0, &t, &p);
    ExpectVec(r, 1, 2, 3, 0);
    KxMxDeform(&r, 1.0, &t, &p);
    ExpectVec(r, 11, 2, 3, 0);
    KxMxDeform(&r, 0.25, &t, &p);
    ExpectVec(r, 3.5, 2, 3, 0);
    KxMATRIX zeroW = Diag(1, 1, 1, 0); // the image is the origin
    KxMxDeform(&p, 0.5, &zeroW, &p);
    ExpectVec(p, 0.5, 1, 1.5, 0);
}

// ---- comparison, rows and columns, printing ----

TEST(Matrix, EqualAndAlmostEqual) {
    KxMATRIX a = Affine(), b = a;
    EXPECT_EQ(KxMxEqual(&a, &b), 1);
    b.m[6] += 5e-9;
    EXPECT_EQ(KxMxEqual(&a, &b), 0);
    EXPECT_EQ(KxMxAlmostEqual(&a, &b), 1);
    b.m[6] = a.m[6] + 2e-8;
    EXPECT_EQ(KxMxAlmostEqual(&a, &b), 0);
    b = a;
    b.m[9] = NAN; // unequal exactly, but not a difference for the tolerant compare
    EXPECT_EQ(KxMxEqual(&a, &b), 0);
    EXPECT_EQ(KxMxAlmostEqual(&a, &b), 1);
}

TEST(Matrix, RowsAndColumns) {
    KxMATRIX m;
    KxMxNull(&m);
    const double v[4] = {1, 2, 3, 4};
    KxMxVectorToRow(v, &m, 2, 3);
    EXPECT_EQ(m.m[8], 1);
    EXPECT_EQ(m.m[10], 3);
    EXPECT_EQ(m.m[11], 0);
    KxMxVectorToColumn(v, &m, 3, 4);
    EXPECT_EQ(m.m[3], 1);
    EXPECT_EQ(m.m[15], 4);
    double out[4] = {0, 0, 0, 0};
    KxMxRowToVector(out, &m, 2, 4);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 3); // column 3 of row 2 was set by the column write
    KxMxColumnToVector(out, &m, 0, 3);
    EXPECT_EQ(out[2], 1);

    // indices outside the matrix write nothing
    KxMATRIX before = m;
    KxMxVectorToRow(v, &m, 4, 4);
    KxMxVectorToColumn(v, &m, -1, 4);
    KxMxVectorToRow(v, &m, 0, 5);
    EXPECT_EQ(KxMxEqual(&m, &before), 1);
}

TEST(Matrix, PrintFormat) {
    KxMATRIX m = Mx({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1.005});
    testing::internal::CaptureStdout();
    EXPECT_EQ(KxMxPrint(&m), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "1.00 2.00 3.00 4.00 \n5.00 6.00 7.00 8.00 \n9.00 10.00 11.00 12.00 \n"
                   "13.00 14.00 15.00 -1.00 \n");
}

// ---- builders ----

TEST(MatrixBuild, RotationSenseTable) {
    struct Case {
        const char* name;
        double angle;
        KxVECTOR centre, axis, point, image;
    } cases[] = {
        {"z quarter", KxHALFPI, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
        {"x quarter", KxHALFPI, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"y quarter", KxHALFPI, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"z negative", -KxHALFPI, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"unnormalised axis", KxHALFPI, {0, 0, 0}, {0, 0, 5}, {1, 0, 0}, {0, -1, 0}},
        {"centre stays", KxHALFPI, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
        {"about a centre", KxHALFPI, {1, 0, 0}, {0, 0, 1}, {2, 0, 0}, {1, -1, 0}},
        {"zero axis is x", KxHALFPI, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        KxMATRIX m;
        KxMxRotate(&m, c.angle, &c.centre, &c.axis);
        KxVECTOR r = Apply(m, c.point);
        SCOPED_TRACE(c.name);
        ExpectVec(r, c.image.x, c.image.y, c.image.z, 1e-10);
    }
    // the generic axis formula, checked against Rodrigues' rotation by -t
    KxVECTOR axis = {1, 2, 2}, p = {0.3, -0.7, 1.1};
    VNorm(&axis);
    double t = 0.9;
    KxMATRIX m;
    KxMxRotateUnit(&m, t, &kOrigin, &axis);
    KxVECTOR cr, ax;
    VCross(&cr, &axis, &p);
    double d = PMul(&axis, &p);
    VMul(&ax, d * (1 - std::cos(-t)), &axis);
    KxVECTOR expected = {p.x * std::cos(-t) + cr.x * std::sin(-t) + ax.x,
                         p.y * std::cos(-t) + cr.y * std::sin(-t) + ax.y,
                         p.z * std::cos(-t) + cr.z * std::sin(-t) + ax.z};
    ExpectVec(Apply(m, p), expected.x, expected.y, expected.z, 1e-12);
}

TEST(MatrixBuild, ConcatFormsMultiplyOnTheRight) {
    const KxVECTOR centre = {1, -2, 0.5}, axis = {0.2, 1, -0.4}, e1 = {1, 0.2, 0}, e2 = {0, 1, 0.3};
    struct Case {
        const char* name;
        std::function<void(KxMATRIX*)> set, concat;
    } cases[] = {
        {"translate", [](KxMATRIX* m) { KxMxTranslate(m, 1, 2, 3); },
         [](KxMATRIX* m) { KxMxConcatTranslate(m, 1, 2, 3); }},
        {"scale", [](KxMATRIX* m) { KxMxScale(m, 2, -3, 0.5); },
         [](KxMATRIX* m) { KxMxConcatScale(m, 2, -3, 0.5); }},
        {"scale about a centre", [&](KxMATRIX* m) { KxMxScaleEx(m, &centre, 2, 3, 4); },
         [&](KxMATRIX* m) { KxMxConcatScaleEx(m, &centre, 2, 3, 4); }},
        {"rotate", [&](KxMATRIX* m) { KxMxRotate(m, 0.7, &centre, &axis); },
         [&](KxMATRIX* m) { KxMxConcatRotate(m, 0.7, &centre, &axis); }},
        {"skew", [&](KxMATRIX* m) { KxMxSkew(m, 0.4, &centre, &e1, &e2); },
         [&](KxMATRIX* m) { KxMxConcatSkew(m, 0.4, &centre, &e1, &e2); }},
        {"perspective", [](KxMATRIX* m) { KxMxPerspective(m, -1, 2, -3, 1, 1.5); },
         [](KxMATRIX* m) { KxMxConcatPerspective(m, -1, 2, -3, 1, 1.5); }},
        {"orthogonal", [](KxMATRIX* m) { KxMxOrthogonal(m, -1, 2, -3, 1); },
         [](KxMATRIX* m) { KxMxConcatOrthogonal(m, -1, 2, -3, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxMATRIX base = Projective(), t, expected, got = Projective();
        c.set(&t);
        KxMxConcat(&expected, &base, &t);
        c.concat(&got);
        ExpectMx(got, expected, 1e-12);
    }
}

TEST(MatrixBuild, TranslateScaleKnownValues) {
    KxMATRIX m;
    EXPECT_EQ(KxMxTranslate(&m, 1, 2, 3), 0);
    ExpectVec(Apply(m, {1, 1, 1}), 2, 3, 4, 0);
    KxMxScale(&m, 2, 3, 4);
    ExpectMx(m, Diag(2, 3, 4, 1), 0);
    KxVECTOR c = {1, 1, 1};
    KxMxScaleEx(&m, &c, 2, 3, 4);
    ExpectVec(Apply(m, c), 1, 1, 1, 0); // the centre stays
    ExpectVec(Apply(m, {2, 2, 2}), 3, 4, 5, 0);
}

TEST(MatrixBuild, Rotate2VUnit) {
    KxMATRIX m;
    KxMxRotate2VUnit(&m, &kX, &kX, &kZ);
    ExpectMx(m, IdentityMx(), 0);

    KxVECTOR negX = {-1, 0, 0};
    KxMxRotate2VUnit(&m, &kX, &negX, &kZ); // opposite: half turn about the fallback
    ExpectMx(m, Diag(-1, -1, 1, 1), 1e-15);

    KxMxRotate2VUnit(&m, &kX, &kY, &kZ); // quarter turn about z taking x to y
    ExpectVec(Apply(m, kX), 0, 1, 0, 1e-15);
    ExpectVec(Apply(m, kY), -1, 0, 0, 1e-15);
    ExpectVec(Apply(m, kZ), 0, 0, 1, 1e-15);

    KxVECTOR a = {1, 2, 3}, b = {-2, 0.5, 1}, fallback = {0, 0, 1};
    KxMxRotate2V(&m, &a, &b, &fallback); // normalises copies
    KxVECTOR an = a, bn = b;
    VNorm(&an);
    VNorm(&bn);
    ExpectVec(Apply(m, an), bn.x, bn.y, bn.z, 1e-12);
    KxMATRIX mt, prod;
    KxMxTranspose(&mt, &m);
    KxMxConcat(&prod, &m, &mt);
    ExpectMx(prod, IdentityMx(), 1e-12); // orthonormal
    ExpectVec(an, 1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0), 1e-15);

    // nearly opposite (cross product between 1e-12 and 1e-8): still an exact half turn
    KxVECTOR almost = {-1, 1e-10, 0};
    VNorm(&almost);
    KxMxRotate2VUnit(&m, &kX, &almost, &kZ);
    ExpectVec(Apply(m, kX), almost.x, almost.y, almost.z, 1e-12);
}

TEST(MatrixBuild, Warp2VUnitKeepsTheCentre) {
    KxMATRIX m;
    KxVECTOR centre = {3, 4, 5};
    KxMxWarp2VUnit(&m, &centre, &kX, &kY, &kZ);
    ExpectVec(Apply(m, centre), 3, 4, 5, 1e-12);
    ExpectVec(Apply(m, {4, 4, 5}), 3, 5, 5, 1e-12);
}

TEST(MatrixBuild, SkewLeansTheFirstAxis) {
    KxMATRIX m;
    KxMxSkew(&m, KxPI / 6, &kOrigin, &kX, &kY);
    ExpectVec(Apply(m, kX), std::cos(KxPI / 6), std::sin(KxPI / 6), 0, 1e-12);
    ExpectVec(Apply(m, kY), 0, 1, 0, 1e-12);
    ExpectVec(Apply(m, kZ), 0, 0, 1, 1e-12);

    KxVECTOR o = {1, 1, 1};
    KxMxSkew(&m, KxPI / 6, &o, &kX, &kY);
    ExpectVec(Apply(m, o), 1, 1, 1, 1e-12);
    ExpectVec(Apply(m, {2, 1, 1}), 1 + std::cos(KxPI / 6), 1 + std::sin(KxPI / 6), 1, 1e-12);
}

TEST(MatrixBuild, Skew3p) {
    KxMATRIX m;
    KxVECTOR o = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {1, 1, 0};
    KxMxSkew3p(&m, &o, &p1, &p2);
    ExpectVec(Apply(m, kX), 1, 1, 0, 1e-12); // o -> p1 turned towards p2
    ExpectVec(Apply(m, kY), 0, 1, 0, 1e-12);
    ExpectVec(Apply(m, kZ), 0, 0, 1, 1e-12);

    struct Case {
        const char* name;
        KxVECTOR o, p1, p2;
    } degenerate[] = {
        {"p2 on the line", {1, 1, 1}, {3, 1, 1}, {6, 1, 1}},
        {"p2 behind o on the line", {1, 1, 1}, {3, 1, 1}, {-6, 1, 1}},
        {"p1 at o", {1, 1, 1}, {1, 1, 1}, {0, 5, 0}},
        {"p2 at o", {1, 1, 1}, {3, 1, 1}, {1, 1, 1}},
    };
    const KxMATRIX id = IdentityMx();
    for (const Case& c : degenerate) {
        KxMxNull(&m);
        KxMxSkew3p(&m, &c.o, &c.p1, &c.p2);
        EXPECT_EQ(KxMxEqual(&m, &id), 1) << c.name;
    }
    // collinear up to rounding: close to the identity
    KxVECTOR q0 = {1, 1, 1}, q1 = {2, 2, 2}, q2 = {4, 4, 4};
    KxMxSkew3p(&m, &q0, &q1, &q2);
    ExpectMx(m, id, 1e-9);
}

TEST(MatrixBuild, SpacesAndWarps) {
    KxVECTOR o = {1, 2, 3}, x = {2, 0, 0}, y = {0.5, 1, 0}, z = {0, 0.3, 1.5};
    KxMATRIX m;
    KxMxSpace(&m, &o, &x, &y, &z);
    ExpectVec(Apply(m, {1, 1, 1}), 1 + 2 + 0.5, 2 + 1 + 0.3, 3 + 1.5, 1e-15);
    KxVECTOR ro, rx, ry, rz;
    KxMxSpaceFromMatrix(&m, &ro, &rx, &ry, &rz);
    EXPECT_EQ(VEq(&ro, &o) && VEq(&rx, &x) && VEq(&ry, &y) && VEq(&rz, &z), 1);

    KxMATRIX inv, prod;
    EXPECT_EQ(KxMxInvSpace(&inv, &o, &x, &y, &z), 1);
    KxMxConcat(&prod, &inv, &m);
    ExpectMx(prod, IdentityMx(), 1e-12);
    KxVECTOR zero = {0, 0, 0};
    EXPECT_EQ(KxMxInvSpace(&inv, &o, &x, &y, &zero), 0);

    KxMxSpaceTranspose(&m, &o, &x, &y, &z);
    ExpectMx(m, Mx({2, 0, 0, 0, 0.5, 1, 0, 0, 0, 0.3, 1.5, 0, 1, 2, 3, 1}), 0);

    // same local coordinates in the second frame
    KxVECTOR o2 = {-1, 0, 4}, x2 = {0, 1, 0}, y2 = {-3, 0, 0}, z2 = {0.2, 0, 1};
    KxMxSpaceWarp(&m, &o, &x, &y, &z, &o2, &x2, &y2, &z2);
    KxMATRIX f1, f2;
    KxMxSpace(&f1, &o, &x, &y, &z);
    KxMxSpace(&f2, &o2, &x2, &y2, &z2);
    KxVECTOR local = {0.5, -2, 1.5};
    KxVECTOR in1 = Apply(f1, local), in2 = Apply(f2, local);
    ExpectVec(Apply(m, in1), in2.x, in2.y, in2.z, 1e-12);
}

TEST(MatrixBuild, SpaceRotationAndOrthoWarp) {
    // frame 2 = frame 1 turned a quarter about z
    KxVECTOR x2 = {0, 1, 0}, y2 = {-1, 0, 0};
    KxMATRIX m;
    KxMxSpaceRotation(&m, &kX, &kY, &kZ, &x2, &y2, &kZ);
    ExpectVec(Apply(m, kX), 0, 1, 0, 0);
    ExpectVec(Apply(m, kY), -1, 0, 0, 0);
    KxVECTOR o1 = {1, 0, 0}, o2 = {5, 5, 5};
    KxMxOrthoWarp(&m, &o1, &kX, &kY, &kZ, &o2, &x2, &y2, &kZ);
    ExpectVec(Apply(m, o1), 5, 5, 5, 0);
    ExpectVec(Apply(m, {2, 0, 0}), 5, 6, 5, 0);
}

TEST(MatrixBuild, DeltaTimesAEqualsB) {
    KxMATRIX a = Affine(), b = Projective(), d, prod;
    EXPECT_EQ(KxMxDelta(&d, &a, &b), 1);
    KxMxConcat(&prod, &d, &a);
    ExpectMx(prod, b, 1e-12);
    KxMATRIX zero = Diag(0, 0, 0, 0);
    EXPECT_EQ(KxMxDelta(&d, &zero, &b), 0);
}

TEST(MatrixBuild, ProjectionsKnownValues) {
    KxMATRIX m;
    KxMxPerspective(&m, -1, 1, -1, 1, 1);
    ExpectVec(Apply(m, {1, 0, 1}), 0.5, 0, 1, 1e-15);
    ExpectVec(Apply(m, {0, 0, 2}), 0, 0, 0.5, 1e-15);
    KxMxPerspective(&m, 0, 4, -2, 2, 2); // the window 0..4 at distance 2 maps to -0.5..0.5
    ExpectVec(Apply(m, {0, -2, 2}), -0.5, -0.5, 0.5, 1e-15);
    ExpectVec(Apply(m, {8, 4, 4}), 0.5, 0.5, 0.25, 1e-15);

    KxMxOrthogonal(&m, 2, 6, -1, 1);
    ExpectVec(Apply(m, {2, -1, 7}), -0.5, -0.5, 7, 1e-15);
    ExpectVec(Apply(m, {6, 1, 7}), 0.5, 0.5, 7, 1e-15);

    const double x1 = -2, x2 = 3, y1 = -1, y2 = 4, n = 0.5, f = 10;
    KxMxOrtho(&m, x1, x2, y1, y2, n, f);
    ExpectVec(Apply(m, {x1, y1, -n}), 1, -1, 1, 1e-12);
    ExpectVec(Apply(m, {x2, y2, -f}), -1, 1, -1, 1e-12);
    KxVECTOR4 h = {0.3, 7, -2, 1}, r;
    KxMxTransform4(&r, &m, &h);
    EXPECT_EQ(r.w, -1.0);

    KxMxPersp(&m, x1, x2, y1, y2, n, f);
    ExpectVec(Apply(m, {x1, y1, -n}), -1, 1, -1, 1e-12);
    ExpectVec(Apply(m, {x2 * f / n, y2 * f / n, -f}), 1, -1, 1, 1e-12);
    EXPECT_EQ(m.m[14], -1.0);
    EXPECT_EQ(m.m[15], 0.0);
}

TEST(MatrixBuild, PlaneProjections) {
    KxVECTOR p = {0, 0, 2}, n = {0, 0, 1};
    KxMATRIX m;
    KxMxPlaneHitBySource(&m, &p, &n);
    ExpectVec(Apply(m, {1, 1, 0.5}), 1, 1, 1.5, 0);
    KxVECTOR vertical = {1, 0, 0};
    KxMxPlaneHitBySource(&m, &p, &vertical);
    const KxMATRIX id = IdentityMx();
    EXPECT_EQ(KxMxEqual(&m, &id), 1);
    KxVECTOR tilted = {1, 0, 1}; // plane x + z = 2
    KxMxPlaneHitBySource(&m, &p, &tilted);
    ExpectVec(Apply(m, {1, 3, 0}), 1, 3, 1 - 0, 1e-15); // h = 2 - 1 = 1

    KxMxPlaneHitByDirection(&m, &p, &n);
    ExpectVec(Apply(m, {1, 1, 0.5}), 4, 4, 2, 0);
    ExpectVec(Apply(m, {1, 1, 0}), 0, 0, 0, 0); // parallel to the plane: the origin
}
