// Intuitive transform values: position, scales, heading-pitch-bank and skews of a matrix.
#include <cmath>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

using kxm::Add;
using kxm::Cross;
using kxm::Dot;
using kxm::Scale;
using kxm::Sub;

namespace {

// Normalises v when its length is above the smallest normal double; -> the length, or 0 when
// it is not above it (v is then left as it was).
double NormOrZero(KxVECTOR* v) {
    double len = TNorm(v);
    return len > KxDBL_MINNORM ? len : 0.0;
}

// v minus its component along the unit vector x.
inline KxVECTOR Without(const KxVECTOR& v, const KxVECTOR& x) {
    return Sub(v, Scale(Dot(x, v), x));
}

} // namespace

KX_API void KxMxIntuiIdentity(KxINTUITIVE* values) {
    for (int i = 0; i < 3; i++) {
        values->pos[i] = 0.0;
        values->scale[i] = 1.0;
        values->angles[i] = 0.0;
        values->skew[i] = 0.0;
    }
}

KX_API void KxMxFromIntui(KxMATRIX* m, const KxINTUITIVE* values) {
    const KxINTUITIVE v = *values;
    KxVECTOR x, y, z;
    KxHPBToXYZ(&x, &y, &z, v.angles[0], v.angles[1], v.angles[2]);
    double k1 = v.skew[0], k2 = v.skew[1], k3 = v.skew[2];
    // y turned towards x by k1 about z
    KxVECTOR leanY = Add(Scale(std::cos(k1), y), Scale(std::sin(k1), x));
    KxVECTOR leanZ = Add(Add(Scale(std::sin(k2) * std::cos(k3), x), Scale(-std::sin(k3), y)),
                         Scale(std::cos(k2) * std::cos(k3), z));
    KxMxIdentity(m);
    kxm::SetColumn(m, 0, Scale(v.scale[0], x));
    kxm::SetColumn(m, 1, Scale(v.scale[1], leanY));
    kxm::SetColumn(m, 2, Scale(v.scale[2], leanZ));
    kxm::SetColumn(m, 3, {v.pos[0], v.pos[1], v.pos[2]});
}

KX_API void KxMxToIntui(KxINTUITIVE* values, const KxMATRIX* m, const KxINTUITIVE* previous) {
    KxVECTOR x0 = {1.0, 0.0, 0.0}, y0 = {0.0, 1.0, 0.0};
    double prevSkew[3] = {0.0, 0.0, 0.0};
    if (previous) {
        KxVECTOR z0;
        KxHPBToXYZ(&x0, &y0, &z0, previous->angles[0], previous->angles[1], previous->angles[2]);
        for (int i = 0; i < 3; i++)
            prevSkew[i] = previous->skew[i];
    }
    KxVECTOR pos = kxm::Column(m, 3);
    KxVECTOR x = kxm::Column(m, 0), y = kxm::Column(m, 1), z = kxm::Column(m, 2);
    double sx = VNorm(&x), sy = VNorm(&y), sz = VNorm(&z);
    if (sx == 0.0) x = x0;
    if (sy == 0.0) y = y0;
    if (Dot(Cross(x, y), z) < 0.0) {
        sz = -sz;
        z = kxm::Neg(z);
    }

    double k1 = prevSkew[0];
    if (sx != 0.0 && sy != 0.0) k1 = kxm::AsinBeyond(Dot(x, y));

    KxVECTOR yp = Without(y, x);
    if (NormOrZero(&yp) == 0.0) {
        yp = Without(y0, x);
        if (NormOrZero(&yp) == 0.0) {
            KxVECTOR q;
            VGetPerpVect(&x, &yp, &q);
        }
    }
    KxVECTOR zr = Cross(x, yp);

    double k2 = prevSkew[1], k3 = prevSkew[2];
    if (sx != 0.0 && sz != 0.0) {
        double i = Dot(z, x), e = Dot(z, zr), a = Dot(z, yp);
        double ie = i * i + e * e;
        if (ie < 1e-40) {
            k2 = 0.0;
            k3 = a > 0.0 ? -KxHALFPI : KxHALFPI;
        } else {
            k2 = kxm::AcosBeyond(e / std::sqrt(ie));
            if (i < 0.0) k2 = -k2;
            k3 = -kxm::AsinBeyond(a);
        }
    }

    double h, p, b;
    KxHPBFromXYZ(&x, &yp, &zr, &h, &p, &b);

    values->pos[0] = pos.x, values->pos[1] = pos.y, values->pos[2] = pos.z;
    values->scale[0] = sx, values->scale[1] = sy, values->scale[2] = sz;
    values->angles[0] = h, values->angles[1] = p, values->angles[2] = b;
    values->skew[0] = k1, values->skew[1] = k2, values->skew[2] = k3;
}

// Orthonormal upper 3x3 part from the columns, keeping the translation.
KX_API void KxMxIntuiSpace(KxMATRIX* m) {
    KxVECTOR c1 = kxm::Column(m, 1), c2 = kxm::Column(m, 2);
    KxVECTOR x = kxm::Column(m, 0);
    VNorm(&x);
    KxVECTOR y = Without(c1, x), z;
    if (NormOrZero(&y) != 0.0) {
        z = Cross(x, y);
    } else {
        z = Without(c2, x);
        if (NormOrZero(&z) != 0.0) {
            y = Cross(z, x);
        } else {
            VGetPerpVect(&x, &y, &z);
        }
    }
    kxm::SetColumn(m, 0, x);
    kxm::SetColumn(m, 1, y);
    kxm::SetColumn(m, 2, z);
    m->m[12] = 0.0, m->m[13] = 0.0, m->m[14] = 0.0, m->m[15] = 1.0;
}
