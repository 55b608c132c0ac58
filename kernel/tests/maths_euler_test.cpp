// Euler angles (aiming the z axis) and intuitive transform values.
#include <cmath>

#include "kx/kxmath.h"
#include "kxtest.h"
#include "kxmathtest.h"

namespace {

KxVECTOR Col(const KxMATRIX& m, int c) {
    return {m.m[c], m.m[4 + c], m.m[8 + c]};
}

void ExpectOrthonormalRightHanded(const KxVECTOR& x, const KxVECTOR& y, const KxVECTOR& z) {
    EXPECT_NEAR(VLen(&x), 1, 1e-12);
    EXPECT_NEAR(VLen(&y), 1, 1e-12);
    EXPECT_NEAR(VLen(&z), 1, 1e-12);
    EXPECT_NEAR(PMul(&x, &y), 0, 1e-12);
    EXPECT_NEAR(PMul(&y, &z), 0, 1e-12);
    KxVECTOR c;
    VCross(&c, &x, &y);
    ExpectVecEq(c, z, 1e-12);
}

KxMATRIX Rx(double a) {
    KxMATRIX m;
    KxMxRotateEuler(&m, a, 0, 0);
    return m;
}
KxMATRIX Ry(double b) {
    KxMATRIX m;
    KxMxRotateEuler(&m, 0, b, 0);
    return m;
}
KxMATRIX Rz(double c) {
    KxMATRIX m;
    KxMxRotateEuler(&m, 0, 0, c);
    return m;
}
KxMATRIX Mul(const KxMATRIX& a, const KxMATRIX& b) {
    KxMATRIX r;
    KxMxConcat(&r, &a, &b);
    return r;
}

const double kEulerTriples[][3] = {{0.3, 0.2, 0.1},    {-2.5, 1.2, -3.0}, {3.0, -1.5, 2.9}, {0, 0, 0},
                              {-0.1, 0.05, -1.7}, {1.9, -0.7, 0.0},  {-3.1, 0.4, 3.1}};

} // namespace

// ---- heading, pitch, bank ----

TEST(Euler, HPBFrameKnownValues) {
    KxVECTOR x, y, z;
    KxHPBToXYZ(&x, &y, &z, 0, 0, 0);
    ExpectVec(x, 1, 0, 0, 0);
    ExpectVec(y, 0, 1, 0, 0);
    ExpectVec(z, 0, 0, 1, 0);
    KxHPBToXYZ(&x, &y, &z, KxHALFPI, 0, 0); // heading turns z towards +x
    ExpectVec(z, 1, 0, 0, 1e-11);           // the decimal pi/2 leaves about 5e-12
    ExpectVec(x, 0, 0, -1, 1e-11);
    KxHPBToXYZ(&x, &y, &z, 0, 0.5, 0); // positive pitch tilts z towards -y
    ExpectVec(z, 0, -std::sin(0.5), std::cos(0.5));
    KxHPBToXYZ(&x, &y, &z, 0, 0, 0.5); // positive bank turns x towards -y
    ExpectVec(x, std::cos(0.5), -std::sin(0.5), 0);
    for (const auto& t : kEulerTriples) {
        KxHPBToXYZ(&x, &y, &z, t[0], t[1], t[2]);
        ExpectOrthonormalRightHanded(x, y, z);
        // the columns of Ry(h) Rx(p) Rz(-b)
        KxMATRIX r = Mul(Mul(Ry(t[0]), Rx(t[1])), Rz(-t[2]));
        ExpectVecEq(x, Col(r, 0));
        ExpectVecEq(y, Col(r, 1));
        ExpectVecEq(z, Col(r, 2));
    }
}

TEST(Euler, HPBRoundTripTable) {
    for (const auto& t : kEulerTriples) {
        KxVECTOR x, y, z;
        KxHPBToXYZ(&x, &y, &z, t[0], t[1], t[2]);
        double h, p, b;
        KxHPBFromXYZ(&x, nullptr, &z, &h, &p, &b); // y is not read
        SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        EXPECT_NEAR(h, t[0], 1e-9);
        EXPECT_NEAR(p, t[1], 1e-9);
        EXPECT_NEAR(b, t[2], 1e-9);

        KxMATRIX m;
        KxMxFromHPB(&m, t);
        ExpectVecEq(Col(m, 0), x, 0);
        ExpectVecEq(Col(m, 2), z, 0);
        EXPECT_EQ(m.m[3], 0.0);
        EXPECT_EQ(m.m[15], 1.0);
        double back[3];
        KxMxToHPB(&m, back);
        EXPECT_NEAR(back[0], t[0], 1e-9);
        EXPECT_NEAR(back[1], t[1], 1e-9);
        EXPECT_NEAR(back[2], t[2], 1e-9);
    }
}

TEST(Euler, VerticalZGivesDecimalHalfPi) {
    KxVECTOR x = {1, 0, 0}, up = {0, 1, 0}, down = {0, -1, 0};
    double h, p, b;
    KxHPBFromXYZ(&x, nullptr, &up, &h, &p, &b);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(p, -1.5707963268);
    EXPECT_EQ(b, 0.0);
    KxHPBFromXYZ(&x, nullptr, &down, &h, &p, &b);
    EXPECT_EQ(p, 1.5707963268);

    // a bank at a vertical z is measured from the x axis, its sign from the side vector
    KxVECTOR bx = {std::cos(0.6), 0, std::sin(0.6)};
    KxHPBFromXYZ(&bx, nullptr, &up, &h, &p, &b);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(p, -1.5707963268);
    EXPECT_NEAR(b, 0.6, 1e-12);
    KxHPBFromXYZ(&bx, nullptr, &down, &h, &p, &b);
    EXPECT_NEAR(b, -0.6, 1e-12);

    EXPECT_EQ(KxDirToHP(&h, &up), -1.5707963268);
    EXPECT_EQ(h, 0.0);
    KxVECTOR back = {0, 0, -1}; // a cosine of exactly -1 uses acos
    KxHPBFromXYZ(&x, nullptr, &back, &h, &p, &b);
    EXPECT_NEAR(h, M_PI, 1e-15);
}

TEST(Euler, DirectionFromHeadingAndPitch) {
    KxVECTOR d;
    KxHPToDir(&d, 0.6, -0.3);
    ExpectVec(d, std::sin(0.6) * std::cos(0.3), std::sin(-0.3) * -1, std::cos(0.6) * std::cos(0.3));
    double h;
    EXPECT_NEAR(KxDirToHP(&h, &d), -0.3, 1e-12);
    EXPECT_NEAR(h, 0.6, 1e-12);
}

// ---- heading, pitch, twist ----

TEST(Euler, HPTWithoutHeadingAndPitchEqualsHPB) {
    for (double t : {0.4, -1.2, 2.8}) {
        KxVECTOR x, y, z, bx, by, bz;
        KxHPTToXYZ(&x, &y, &z, 0, 0, t);
        KxHPBToXYZ(&bx, &by, &bz, 0, 0, t);
        ExpectVecEq(x, bx);
        ExpectVecEq(y, by);
        ExpectVecEq(z, bz);
        double h, p, tw;
        KxHPTFromXYZ(&x, nullptr, &z, &h, &p, &tw);
        EXPECT_NEAR(tw, -t, 1e-9) << t;
    }
}

TEST(Euler, HPTFromXYZReturnsTheNegatedTwist) {
    for (const auto& t : kEulerTriples) {
        KxVECTOR x, y, z;
        KxHPTToXYZ(&x, &y, &z, t[0], t[1], t[2]);
        SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        ExpectOrthonormalRightHanded(x, y, z);
        KxVECTOR dir;
        KxHPToDir(&dir, t[0], t[1]);
        ExpectVecEq(z, dir); // z is aimed like the HPB z
        double h, p, tw;
        KxHPTFromXYZ(&x, nullptr, &z, &h, &p, &tw);
        EXPECT_NEAR(h, t[0], 1e-9);
        EXPECT_NEAR(p, t[1], 1e-9);
        EXPECT_NEAR(tw, -t[2], 1e-9);
    }
    // a positive twist turns x from R(1,0,0) towards -R(0,1,0)
    KxVECTOR x0, y0, z0, x, y, z;
    KxHPTToXYZ(&x0, &y0, &z0, 0.7, 0.3, 0);
    KxHPTToXYZ(&x, &y, &z, 0.7, 0.3, 0.2);
    EXPECT_NEAR(PMul(&x, &y0), -std::sin(0.2), 1e-12);
}

// ---- nearest equivalent triples ----

TEST(Euler, ChooseNearestHPBTable) {
    struct Case {
        double angles[3], reference[3], expected[3];
    } cases[] = {
        {{0, 0, 0}, {3, 3, -3}, {3.1415926536, 3.1415926536, -3.1415926536}},
        {{0, 0, 0}, {0.1, 0, 0}, {0, 0, 0}},
        {{6.3, 0, 0}, {0, 0, 0}, {6.3 - 6.2831853072, 0, 0}},
        {{0.5, 0.2, -0.4}, {0.5 + 4 * 3.1415926536, 0.2, -0.4}, {0.5 + 4 * 3.1415926536, 0.2, -0.4}},
    };
    for (const Case& c : cases) {
        double a[3] = {c.angles[0], c.angles[1], c.angles[2]};
        KxChooseNearestHPB(a, c.reference);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(a[i], c.expected[i], 1e-12) << i;
    }
    // the alternative triple is the same orientation
    double a[3] = {0.3, 0.2, 0.1};
    const double ref[3] = {3.4, 2.9, -3.0};
    KxChooseNearestHPB(a, ref);
    EXPECT_NEAR(a[0], 0.3 + 3.1415926536, 1e-12);
    KxMATRIX m1, m2;
    const double orig[3] = {0.3, 0.2, 0.1};
    KxMxFromHPB(&m1, orig);
    KxMxFromHPB(&m2, a);
    ExpectMx(m1, m2, 1e-9);
}

TEST(Euler, ChooseNearestHPTOnlyWrapsTheTwist) {
    double a[3] = {0, 0, 0.5};
    const double ref[3] = {3, 3, -3};
    KxChooseNearestHPT(a, ref);
    EXPECT_NEAR(a[0], 3.1415926536, 1e-12);
    EXPECT_NEAR(a[1], 3.1415926536, 1e-12);
    EXPECT_NEAR(a[2], 0.5 - 6.2831853072, 1e-12);
    double b[3] = {0.1, 0.2, 0.3};
    const double near[3] = {0, 0, 0};
    KxChooseNearestHPT(b, near);
    EXPECT_NEAR(b[2], 0.3, 1e-15);
}

// ---- rotations about the axes ----

TEST(Euler, RotateEulerIsRxRyRz) {
    KxMATRIX m;
    KxMxRotateEuler(&m, KxHALFPI, 0, 0); // right-handed: y turns towards +z
    KxVECTOR y = {0, 1, 0}, r;
    KxMxTransform(&r, &m, &y);
    ExpectVec(r, 0, 0, 1, 1e-10);
    KxMxRotateEuler(&m, 0.3, -0.7, 1.1);
    ExpectMx(m, Mul(Mul(Rx(0.3), Ry(-0.7)), Rz(1.1)));
    KxMATRIX gen;
    KxMxRotateEulerGeneral(&gen, 0.3, -0.7, 1.1, 3, 2, 1);
    ExpectMx(gen, m, 1e-12);
}

TEST(Euler, RotateEulerGeneralOrders) {
    const double a = 0.3, b = -0.7, c = 1.1;
    KxMATRIX m;
    KxMxRotateEulerGeneral(&m, a, b, c, 1, 2, 3);
    ExpectMx(m, Mul(Mul(Rz(c), Ry(b)), Rx(a)));
    KxMxRotateEulerGeneral(&m, a, b, c, 3, 3, 1); // the y rotation finds no free order number
    ExpectMx(m, Mul(Rx(a), Rz(c)));
    KxMATRIX prev;
    KxMxRotateEuler(&prev, 0.2, 0.4, -0.5);
    m = prev;
    KxMxRotateEulerGeneral(&m, a, b, c, 2, 1, 0); // no order 3: multiplied onto m
    ExpectMx(m, Mul(Mul(prev, Rx(a)), Ry(b)));
}

TEST(Euler, EulerFromMatrixKnownValues) {
    double a, b, c;
    KxMATRIX m;
    KxMxRotateEuler(&m, 0.3, 0.2, 0.5);
    KxEulerFromMx(&m, &a, &b, &c);
    EXPECT_NEAR(a, 0.3, 1e-12);
    EXPECT_NEAR(b, 0.2, 1e-12);
    EXPECT_NEAR(c, 0.5, 1e-12);
    KxMxRotateEuler(&m, 2.0, 0.3, 0.1);
    KxEulerFromMx(&m, &a, &b, &c);
    EXPECT_NEAR(a, 2.0 - KxPI, 1e-9);
    EXPECT_NEAR(b, KxPI - 0.3, 1e-9);
    EXPECT_NEAR(c, 0.1 - KxPI, 1e-9);

    // scaled columns are normalised first
    KxMxRotateEuler(&m, -0.4, 1.0, -2.0);
    for (int r = 0; r < 3; r++)
        m.m[4 * r] *= 3, m.m[4 * r + 1] *= 0.5;
    KxEulerFromMx(&m, &a, &b, &c);
    EXPECT_NEAR(a, -0.4, 1e-12);
    EXPECT_NEAR(b, 1.0, 1e-12);
    EXPECT_NEAR(c, -2.0, 1e-12);

    // z along the x axis
    KxVECTOR x = {0, 0, -1}, z = {1, 0, 0};
    KxEulerFromXYZ(&x, nullptr, &z, &a, &b, &c);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 1.5707963268);
    KxVECTOR negZ = {-1, 0, 0};
    KxEulerFromXYZ(&x, nullptr, &negZ, &a, &b, &c);
    EXPECT_EQ(b, -1.5707963268);
}

// ---- intuitive values ----

namespace {

KxINTUITIVE Intui(std::initializer_list<double> pos, std::initializer_list<double> scale,
                  std::initializer_list<double> angles, std::initializer_list<double> skew) {
    KxINTUITIVE v = {};
    int i = 0;
    for (double d : pos)
        v.pos[i++] = d;
    i = 0;
    for (double d : scale)
        v.scale[i++] = d;
    i = 0;
    for (double d : angles)
        v.angles[i++] = d;
    i = 0;
    for (double d : skew)
        v.skew[i++] = d;
    return v;
}

void ExpectIntui(const KxINTUITIVE& a, const KxINTUITIVE& b, double tol = 1e-9) {
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(a.pos[i], b.pos[i], tol) << "pos " << i;
        EXPECT_NEAR(a.scale[i], b.scale[i], tol) << "scale " << i;
        EXPECT_NEAR(a.angles[i], b.angles[i], tol) << "angle " << i;
        EXPECT_NEAR(a.skew[i], b.skew[i], tol) << "skew " << i;
    }
}

} // namespace

TEST(Intuitive, RoundTripTable) {
    const KxINTUITIVE cases[] = {
        Intui({1, 2, 3}, {2, 3, 4}, {0.3, 0.2, 0.1}, {0.1, 0.05, 0.02}),
        Intui({-5, 0, 0.5}, {1, 1, 1}, {-2.0, -0.6, 1.4}, {0, 0, 0}),
        Intui({0, 0, 0}, {0.5, 7, 0.25}, {2.9, 1.1, -3.0}, {-0.4, 0.3, -0.2}),
    };
    for (const KxINTUITIVE& v : cases) {
        KxMATRIX m;
        KxMxFromIntui(&m, &v);
        KxINTUITIVE back;
        KxMxToIntui(&back, &m, nullptr);
        ExpectIntui(back, v);
        KxMxToIntui(&back, &m, &v); // previous values change nothing for a regular matrix
        ExpectIntui(back, v);
    }
}

TEST(Intuitive, MatrixColumnsFollowTheValues) {
    KxINTUITIVE v = Intui({1, 2, 3}, {2, 3, 4}, {0.3, 0.2, 0.1}, {0.1, 0.05, 0.02});
    KxMATRIX m;
    KxMxFromIntui(&m, &v);
    KxVECTOR x, y, z;
    KxHPBToXYZ(&x, &y, &z, 0.3, 0.2, 0.1);
    KxVECTOR c0 = Col(m, 0), c1 = Col(m, 1), c2 = Col(m, 2);
    ExpectVec(c0, 2 * x.x, 2 * x.y, 2 * x.z);
    EXPECT_NEAR(PMul(&c1, &x), 3 * std::sin(0.1), 1e-12);   // k1 leans y towards x
    EXPECT_NEAR(PMul(&c2, &y), -4 * std::sin(0.02), 1e-12); // k3 leans z towards -y
    EXPECT_NEAR(PMul(&c2, &x), 4 * std::sin(0.05) * std::cos(0.02), 1e-12);
    EXPECT_EQ(m.m[3], 1.0);
    EXPECT_EQ(m.m[11], 3.0);
    EXPECT_EQ(m.m[12], 0.0);
    EXPECT_EQ(m.m[15], 1.0);
}

TEST(Intuitive, IdentityValues) {
    KxINTUITIVE v;
    for (int i = 0; i < 4; i++)
        v.pos[i] = v.scale[i] = v.angles[i] = v.skew[i] = 42;
    KxMxIntuiIdentity(&v);
    ExpectIntui(v, Intui({0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}), 0);
    EXPECT_EQ(v.pos[3], 42); // the fourth element of each row is not touched
    EXPECT_EQ(v.skew[3], 42);

    KxMATRIX id;
    KxMxIdentity(&id);
    KxINTUITIVE fromId;
    KxMxToIntui(&fromId, &id, nullptr);
    ExpectIntui(fromId, v, 0);
}

TEST(Intuitive, NegativeXScaleBecomesAMirroredZ) {
    KxINTUITIVE v = Intui({1, 0, 0}, {-2, 3, 4}, {0.3, 0.2, 0.1}, {0.1, 0.05, 0.02});
    KxMATRIX m, again;
    KxMxFromIntui(&m, &v);
    KxINTUITIVE back;
    KxMxToIntui(&back, &m, nullptr);
    EXPECT_NEAR(back.scale[0], 2, 1e-12);
    EXPECT_NEAR(back.scale[1], 3, 1e-12);
    EXPECT_NEAR(back.scale[2], -4, 1e-12);
    KxMxFromIntui(&again, &back);
    ExpectMx(again, m, 1e-12);
}

TEST(Intuitive, ZeroColumnKeepsThePreviousValues) {
    KxINTUITIVE v = Intui({1, 2, 3}, {2, 3, 4}, {0.4, 0, 0}, {0.1, 0.2, 0.3});
    KxMATRIX m;
    KxMxFromIntui(&m, &v);
    m.m[0] = m.m[4] = m.m[8] = 0; // column 0 gone
    KxINTUITIVE back;
    KxMxToIntui(&back, &m, &v);
    EXPECT_EQ(back.scale[0], 0.0);
    EXPECT_EQ(back.skew[0], 0.1);
    EXPECT_EQ(back.skew[1], 0.2);
    EXPECT_EQ(back.skew[2], 0.3);
    EXPECT_NEAR(back.angles[0], 0.4, 1e-9); // the previous x axis stands in
    EXPECT_NEAR(back.pos[2], 3, 0);

    KxMxToIntui(&back, &m, nullptr);
    EXPECT_EQ(back.skew[0], 0.0);
    EXPECT_EQ(back.skew[1], 0.0);
    EXPECT_EQ(back.skew[2], 0.0);
}

TEST(Intuitive, ColumnTwoAlongColumnOne) {
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[2] = 0, m.m[6] = 2, m.m[10] = 0; // column 2 = (0, 2, 0)
    KxINTUITIVE back;
    KxMxToIntui(&back, &m, nullptr);
    EXPECT_EQ(back.skew[1], 0.0);
    EXPECT_EQ(back.skew[2], -1.5707963268);
    EXPECT_EQ(back.scale[2], 2.0);
}

TEST(Intuitive, IntuiSpaceOrthonormalises) {
    KxMATRIX m = {{1.5, 0.2, -0.3, 4, 0.1, 2.0, 0.4, -1, -0.2, 0.3, 0.8, 2.5, 0.5, 0.5, 0.5, 3}};
    KxVECTOR c0 = Col(m, 0);
    KxMxIntuiSpace(&m);
    KxVECTOR x = Col(m, 0), y = Col(m, 1), z = Col(m, 2);
    ExpectOrthonormalRightHanded(x, y, z);
    EXPECT_NEAR(AbsCos(&x, &c0), 1, 1e-15);
    EXPECT_EQ(m.m[3], 4.0);
    EXPECT_EQ(m.m[7], -1.0);
    EXPECT_EQ(m.m[11], 2.5);
    EXPECT_EQ(m.m[12], 0.0);
    EXPECT_EQ(m.m[15], 1.0);

    // column 1 along column 0: y comes from column 2
    KxMATRIX d = {{2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1}};
    KxMxIntuiSpace(&d);
    ExpectVec(Col(d, 0), 1, 0, 0, 0);
    ExpectVec(Col(d, 2), 0, 0, 1, 0);
    ExpectVec(Col(d, 1), 0, 1, 0, 0);

    // only column 0 left: the perpendiculars of VGetPerpVect
    KxMATRIX only = {{0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 1}};
    KxMxIntuiSpace(&only);
    ExpectVec(Col(only, 0), 0, 0, 1, 0);
    ExpectVec(Col(only, 1), 1, 0, 0, 0);
    ExpectVec(Col(only, 2), 0, 1, 0, 0);
}
