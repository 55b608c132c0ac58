// Quaternions and axis-angle: the quaternion of axis u and angle a is (-u sin(a/2), cos(a/2)).
#include <cmath>

#include "kx/kxmath.h"
#include "kxtest.h"
#include "kxmathtest.h"

namespace {

void ExpectQ(const KxQUATERNION& q, double x, double y, double z, double w, double tol = 1e-12) {
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

void ExpectMx3(const KxMATRIX& a, const KxMATRIX& b, double tol = 1e-9) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(a.m[4 * r + c], b.m[4 * r + c], tol) << r << "," << c;
}

KxMATRIX QMatrix(const KxVECTOR& axis, double angle) {
    KxQUATERNION q;
    KxAxAngleToQ(&q, &axis, angle);
    KxMATRIX m;
    KxQToMatrix(&q, &m);
    return m;
}

KxMATRIX FrameMatrix(const KxVECTOR& x, const KxVECTOR& y, const KxVECTOR& z) {
    KxMATRIX m;
    KxVECTOR o = {0, 0, 0};
    KxMxSpace(&m, &o, &x, &y, &z);
    return m;
}

const double kQuatTriples[][3] = {{0.3, 0.2, 0.1}, {-2.5, 1.2, -3.0}, {1.9, -0.7, 0.4}, {-0.1, 0.05, -1.7}};

} // namespace

TEST(Quat, AxAngleToQKnownValues) {
    KxVECTOR z = {0, 0, 1};
    KxQUATERNION q;
    double w = KxAxAngleToQ(&q, &z, KxHALFPI);
    ExpectQ(q, 0, 0, -std::sqrt(0.5), std::sqrt(0.5), 1e-11);
    EXPECT_EQ(w, q.w);
    KxMATRIX m;
    KxQToMatrix(&q, &m);
    KxVECTOR x = {1, 0, 0}, r;
    KxMxTransform(&r, &m, &x);
    ExpectVec(r, 0, -1, 0, 1e-10);
    EXPECT_EQ(m.m[3], 0.0);
    EXPECT_EQ(m.m[12], 0.0);
    EXPECT_EQ(m.m[15], 1.0);
}

TEST(Quat, MatrixOfAQuaternionTurnsLikeTheRotationBuilder) {
    const KxVECTOR axes[] = {{1, 0, 0}, {0, 1, 0}, {0.48, 0.6, 0.64}};
    for (const KxVECTOR& u : axes) {
        for (double a : {0.3, -1.2, 2.9}) {
            KxMATRIX fromQ = QMatrix(u, a), built;
            KxVECTOR o = {0, 0, 0};
            KxMxRotateUnit(&built, a, &o, &u);
            ExpectMx3(fromQ, built, 1e-12);
        }
    }
}

TEST(Quat, QToAxAngleTable) {
    const double s = std::sin(0.25), c = std::cos(0.25), h = std::sqrt(0.5);
    struct Case {
        const char* name;
        KxQUATERNION q;
        KxVECTOR axis;
        double angle;
    } cases[] = {
        {"negative z dominant", {0, 0, -s, c}, {0, 0, 1}, 6.2831853072 + 0.5},
        {"positive z", {0, 0, s, c}, {0, 0, 1}, -0.5},
        {"half turn, y dominant and negative", {0.6, -0.8, 0, 0}, {-0.6, 0.8, 0}, 6.2831853072 + M_PI},
        {"x-y tie goes to y", {0.5, -0.5, 0, h}, {-h, h, 0}, 6.2831853072 + M_PI / 2},
        {"y-z tie stays with y", {0, 0.5, -0.5, h}, {0, h, -h}, -M_PI / 2},
        {"w below -0.9999", {0, 0, 0, -1}, {0, 0, 0}, -2 * M_PI},
        {"w above 0.9999", {0, 0, -0.001, std::sqrt(1 - 1e-6)}, {0, 0, 1}, 6.2831853072},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KxVECTOR axis;
        EXPECT_NEAR(KxQToAxAngle(&k.q, &axis), k.angle, 1e-12);
        ExpectVec(axis, k.axis.x, k.axis.y, k.axis.z, 1e-12);
    }
    KxQUATERNION id = {0, 0, 0, 1};
    KxVECTOR axis = {9, 9, 9};
    double angle = KxQToAxAngle(&id, &axis);
    EXPECT_EQ(angle, 0.0);
    EXPECT_TRUE(std::signbit(angle)); // -0
    ExpectVec(axis, 0, 0, 0, 0);
}

TEST(Quat, MatrixToQBranches) {
    struct Case {
        const char* name;
        double d0, d1, d2;
        KxQUATERNION q;
    } cases[] = {
        {"identity", 1, 1, 1, {0, 0, 0, 1}},
        {"half turn about x", 1, -1, -1, {1, 0, 0, 0}},
        {"half turn about y", -1, 1, -1, {0, 1, 0, 0}},
        {"half turn about z", -1, -1, 1, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[0] = c.d0, m.m[5] = c.d1, m.m[10] = c.d2;
        KxQUATERNION q;
        KxMatrixToQ(&q, &m);
        SCOPED_TRACE(c.name);
        ExpectQ(q, c.q.x, c.q.y, c.q.z, c.q.w, 0);
    }
    // general rotations, including ones with a negative trace, come back through QToMatrix
    const KxVECTOR axes[] = {{0.48, 0.6, 0.64}, {0.8, 0, -0.6}, {0, 0.6, 0.8}, {0.6, 0.8, 0}};
    for (const KxVECTOR& u : axes) {
        for (double a : {0.4, 2.0, 3.0, -2.9}) {
            KxMATRIX m = QMatrix(u, a), back;
            KxQUATERNION q;
            KxMatrixToQ(&q, &m);
            KxQToMatrix(&q, &back);
            ExpectMx3(back, m, 1e-12);
            EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-12);
        }
    }
}

TEST(Quat, QToHPBNormalisesTheCallersQuaternion) {
    KxQUATERNION q = {0, 0, 0, 2};
    double a[3] = {9, 9, 9};
    KxQToHPB(&q, a);
    ExpectQ(q, 0, 0, 0, 1, 0);
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[2], 0.0);

    KxQUATERNION tiny = {0, 0, 0, 1e-9}; // below 1e-8: left as it is
    KxQToHPB(&tiny, a);
    EXPECT_EQ(tiny.w, 1e-9);
}

TEST(Quat, HPBRoundTrip) {
    for (const auto& t : kQuatTriples) {
        SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        KxQUATERNION q;
        KxHPBToQ(&q, t);
        KxMATRIX fromQ, fromAngles;
        KxQToMatrix(&q, &fromQ);
        KxMxFromHPB(&fromAngles, t);
        ExpectMx3(fromQ, fromAngles, 1e-12);
        double back[3];
        KxQToHPB(&q, back);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(back[i], t[i], 1e-9) << i;
    }
}

TEST(Quat, HPTConversions) {
    for (const auto& t : kQuatTriples) {
        SCOPED_TRACE(testing::Message() << t[0] << " " << t[1] << " " << t[2]);
        KxVECTOR x, y, z;
        KxHPTToXYZ(&x, &y, &z, t[0], t[1], t[2]);
        KxQUATERNION q;
        KxHPTToQ(&q, t);
        KxMATRIX fromQ;
        KxQToMatrix(&q, &fromQ);
        ExpectMx3(fromQ, FrameMatrix(x, y, z), 1e-12);
        double back[3];
        KxQToHPT(&q, back); // the frame routine gives the twist negated
        EXPECT_NEAR(back[0], t[0], 1e-9);
        EXPECT_NEAR(back[1], t[1], 1e-9);
        EXPECT_NEAR(back[2], -t[2], 1e-9);

        KxVECTOR axis;
        double angle = KxHPTToAxAngle(&axis, t);
        ExpectMx3(QMatrix(axis, angle), FrameMatrix(x, y, z), 1e-9);
    }
}

TEST(Quat, AxAngleToAnglesNormalisesTheAxis) {
    KxVECTOR axis = {0, 0, 2};
    double a[3];
    KxAxAngleToHPB(a, &axis, 0.5);
    ExpectVec(axis, 0, 0, 1, 0);
    KxMATRIX fromAngles;
    KxMxFromHPB(&fromAngles, a);
    ExpectMx3(fromAngles, QMatrix(axis, 0.5), 1e-12);

    KxVECTOR oblique = {1, 2, 2};
    KxAxAngleToHPT(a, &oblique, -1.3);
    ExpectVec(oblique, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1e-15);
    KxVECTOR x, y, z;
    KxHPTToXYZ(&x, &y, &z, a[0], a[1], -a[2]);
    ExpectMx3(FrameMatrix(x, y, z), QMatrix(oblique, -1.3), 1e-9);

    KxVECTOR zero = {0, 0, 0}; // left unnormalised: no rotation
    KxAxAngleToHPB(a, &zero, 1.0);
    ExpectVec(zero, 0, 0, 0, 0);
    for (double v : a)
        EXPECT_NEAR(v, 0, 1e-12);
}

TEST(Quat, HPBToAxAngleDescribesTheSameRotation) {
    for (const auto& t : kQuatTriples) {
        KxVECTOR axis;
        double angle = KxHPBToAxAngle(&axis, t);
        EXPECT_NEAR(VLen(&axis), 1, 1e-12);
        KxMATRIX fromAngles;
        KxMxFromHPB(&fromAngles, t);
        ExpectMx3(QMatrix(axis, angle), fromAngles, 1e-9);
        double back[3];
        KxAxAngleToHPB(back, &axis, angle);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(back[i], t[i], 1e-9) << i;
    }
}
