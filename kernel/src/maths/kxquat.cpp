// Quaternions and axis-angle: conversions to and from matrices and angle triples.
// The quaternion of axis u and angle a is (-u sin(a/2), cos(a/2)).
#include <cmath>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

namespace {

// Multiplies q by 1/|q|, or leaves it when |q| < 1e-8.
void NormaliseQ(KxQUATERNION* q) {
    double len = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (len < 1e-8) return;
    double k = 1.0 / len;
    q->x *= k;
    q->y *= k;
    q->z *= k;
    q->w *= k;
}

void FrameMatrix(KxMATRIX* m, const KxVECTOR& x, const KxVECTOR& y, const KxVECTOR& z) {
    KxMxIdentity(m);
    kxm::SetColumn(m, 0, x);
    kxm::SetColumn(m, 1, y);
    kxm::SetColumn(m, 2, z);
}

// Unit x and z axes (columns 0 and 2) of the matrix of q.
void QAxes(const KxQUATERNION* q, KxVECTOR* x, KxVECTOR* z) {
    KxMATRIX m;
    KxQToMatrix(q, &m);
    *x = kxm::Column(&m, 0);
    *z = kxm::Column(&m, 2);
    VNorm(x);
    VNorm(z);
}

} // namespace

KX_API double KxAxAngleToQ(KxQUATERNION* q, const KxVECTOR* axis, double angle) {
    double s = std::sin(-angle / 2.0), c = std::cos(-angle / 2.0);
    *q = {axis->x * s, axis->y * s, axis->z * s, c};
    return q->w;
}

// The axis's dominant component is made non-negative; the angle lies in [-2 pi, 0] or [2 pi, 4 pi].
KX_API double KxQToAxAngle(const KxQUATERNION* q, KxVECTOR* axis) {
    double c, d;
    if (q->w > 0.9999) {
        c = 1.0;
        d = 1.0;
    } else if (q->w < -0.9999) {
        c = -1.0;
        d = 1.0;
    } else {
        c = q->w;
        d = std::sqrt(1.0 - q->w * q->w);
    }
    KxVECTOR a = {q->x / d, q->y / d, q->z / d};
    kxm::DivByLength(&a);
    double angle = -2.0 * std::acos(c);
    double dominant = std::fabs(a.x) > std::fabs(a.y) ? a.x : a.y;
    if (std::fabs(a.z) > std::fabs(dominant)) dominant = a.z;
    if (dominant < 0.0) {
        *axis = kxm::Neg(a);
        return 2.0 * KxPI - angle;
    }
    *axis = a;
    return angle;
}

KX_API void KxQToMatrix(const KxQUATERNION* q, KxMATRIX* m) {
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    double* e = m->m;
    e[0] = 1.0 - 2.0 * (y * y + z * z), e[1] = 2.0 * (x * y - w * z), e[2] = 2.0 * (x * z + w * y),
    e[3] = 0.0;
    e[4] = 2.0 * (x * y + w * z), e[5] = 1.0 - 2.0 * (x * x + z * z), e[6] = 2.0 * (y * z - w * x),
    e[7] = 0.0;
    e[8] = 2.0 * (x * z - w * y), e[9] = 2.0 * (y * z + w * x), e[10] = 1.0 - 2.0 * (x * x + y * y),
    e[11] = 0.0;
    e[12] = 0.0, e[13] = 0.0, e[14] = 0.0, e[15] = 1.0;
}

KX_API void KxMatrixToQ(KxQUATERNION* q, const KxMATRIX* m) {
    const double* e = m->m;
    double t = e[0] + e[5] + e[10] + 1.0;
    if (t > 0.0) {
        double s = std::sqrt(t);
        double f = 0.5 / s;
        KxVECTOR4 v = {(e[9] - e[6]) * f, (e[2] - e[8]) * f, (e[4] - e[1]) * f, 0.25 / f};
        V4Norm(&v);
        *q = {v.x, v.y, v.z, v.w};
    } else if (e[0] >= e[5] && e[0] >= e[10]) {
        double s = 2.0 * std::sqrt(e[0] + 1.0 - e[5] - e[10]);
        *q = {s / 4.0, (e[4] + e[1]) / s, (e[8] + e[2]) / s, (e[9] - e[6]) / s};
    } else if (e[5] > e[0] && e[5] >= e[10]) {
        double s = 2.0 * std::sqrt(e[5] + 1.0 - e[0] - e[10]);
        *q = {(e[4] + e[1]) / s, s / 4.0, (e[9] + e[6]) / s, (e[2] - e[8]) / s};
    } else {
        double s = 2.0 * std::sqrt(e[10] + 1.0 - e[0] - e[5]);
        *q = {(e[8] + e[2]) / s, (e[9] + e[6]) / s, s / 4.0, (e[4] - e[1]) / s};
    }
}

KX_API void KxHPBToQ(KxQUATERNION* q, const double* angles) {
    KxVECTOR x, y, z;
    KxHPBToXYZ(&x, &y, &z, angles[0], angles[1], angles[2]);
    KxMATRIX m;
    FrameMatrix(&m, x, y, z);
    KxMatrixToQ(q, &m);
}

KX_API void KxHPTToQ(KxQUATERNION* q, const double* angles) {
    KxVECTOR x, y, z;
    KxHPTToXYZ(&x, &y, &z, angles[0], angles[1], angles[2]);
    KxMATRIX m;
    FrameMatrix(&m, x, y, z);
    KxMatrixToQ(q, &m);
}

KX_API void KxQToHPB(KxQUATERNION* q, double* angles) {
    NormaliseQ(q);
    KxVECTOR x, z;
    QAxes(q, &x, &z);
    KxHPBFromXYZ(&x, nullptr, &z, &angles[0], &angles[1], &angles[2]);
}

KX_API void KxQToHPT(KxQUATERNION* q, double* angles) {
    NormaliseQ(q);
    KxVECTOR x, z;
    QAxes(q, &x, &z);
    KxHPTFromXYZ(&x, nullptr, &z, &angles[0], &angles[1], &angles[2]);
}

KX_API void KxAxAngleToHPB(double* angles, KxVECTOR* axis, double angle) {
    TNorm(axis);
    KxQUATERNION q;
    KxAxAngleToQ(&q, axis, angle);
    KxQToHPB(&q, angles);
}

KX_API void KxAxAngleToHPT(double* angles, KxVECTOR* axis, double angle) {
    TNorm(axis);
    KxQUATERNION q;
    KxAxAngleToQ(&q, axis, angle);
    KxQToHPT(&q, angles); // divides q by its length unless it is below 1e-8
}

KX_API double KxHPBToAxAngle(KxVECTOR* axis, const double* angles) {
    KxQUATERNION q;
    KxHPBToQ(&q, angles);
    return KxQToAxAngle(&q, axis);
}

KX_API double KxHPTToAxAngle(KxVECTOR* axis, const double* angles) {
    KxQUATERNION q;
    KxHPTToQ(&q, angles);
    return KxQToAxAngle(&q, axis);
}
