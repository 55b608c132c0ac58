// Coordinate systems: building, normalising, mapping, angles (aiming the x axis), polar
// directions, fitting and files.
#include <cmath>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

using kxm::Add;
using kxm::Cross;
using kxm::Dot;
using kxm::Scale;
using kxm::Sub;
using kxm::kAxisX;
using kxm::kAxisY;
using kxm::kAxisZ;
using kxm::kOrigin;

namespace {


// Coefficients c applied to the axes of a system: c.x x + c.y y + c.z z.
inline KxVECTOR Combine(const KxVECTOR& c, const KxCOORDSYS& cs) {
    return Add(Add(Scale(c.x, cs.xaxis), Scale(c.y, cs.yaxis)), Scale(c.z, cs.zaxis));
}

// A vector expressed in a system's raw axes (dot products).
inline KxVECTOR Express(const KxVECTOR& v, const KxCOORDSYS& cs) {
    return {Dot(v, cs.xaxis), Dot(v, cs.yaxis), Dot(v, cs.zaxis)};
}

// The HPB axes from the cosines and sines, as coefficients of the reference axes.
void SetAnglesCS(double ch, double sh, double cp, double sp, double cb, double sb, const KxCOORDSYS& source,
                 KxCOORDSYS* result) {
    KxVECTOR x = {ch * cp, sh * cp, sp};
    KxVECTOR y = {-sp * ch * sb - cb * sh, -sp * sh * sb + cb * ch, sb * cp};
    KxVECTOR z = {-sp * ch * cb + sb * sh, -sp * sh * cb - sb * ch, cb * cp};
    KxVECTOR rx = Combine(x, source), ry = Combine(y, source), rz = Combine(z, source);
    result->xaxis = rx;
    result->yaxis = ry;
    result->zaxis = rz;
}

// What KxCsGetAngles and KxCsGetFastAngles share.
struct AngleParts {
    bool vertical;   // x along the reference z
    double c, hy, s; // cos heading, x . Y, x . Z
    double f;        // cosine of the bank, unclamped
    double side;     // sign test of the bank
};

AngleParts GetAngleParts(const KxCOORDSYS& ref, const KxCOORDSYS& cs) {
    AngleParts a;
    const KxVECTOR& x = cs.xaxis;
    const KxVECTOR& y = cs.yaxis;
    double hx = Dot(x, ref.xaxis);
    a.hy = Dot(x, ref.yaxis);
    a.s = Dot(x, ref.zaxis);
    double q = hx * hx + a.hy * a.hy;
    double d, e, t, u;
    a.vertical = q < 1e-40;
    if (a.vertical) {
        a.c = 1.0;
        d = 0.0;
        e = 0.0;
        t = 0.0;
        u = a.s > 0.0 ? -1.0 : 1.0;
    } else {
        double r = std::sqrt(q);
        a.c = hx / r;
        d = -a.hy / r;
        e = d * a.s;
        u = -a.s * a.c;
        t = r;
    }
    double yY = Dot(y, ref.yaxis), yX = Dot(y, ref.xaxis), yZ = Dot(y, ref.zaxis);
    a.f = a.c * yY + d * yX;
    a.side = e * yY + u * yX + t * yZ;
    return a;
}

// Heading and pitch of a unit direction given as (a, b, s) in a system's axes.
void DirectionAngles(double a, double b, double s, double* heading, double* pitch) {
    double q = a * a + b * b;
    if (q < 1e-40) {
        *heading = 0.0;
        *pitch = s > 0.0 ? KxHALFPI : -KxHALFPI;
        return;
    }
    double c = a / std::sqrt(q);
    double h = kxm::AcosBeyond(c);
    *heading = b < 0.0 ? -h : h;
    *pitch = kxm::AsinBeyond(s);
}

void FastToCosSin(double f, double* c, double* s) {
    *c = f < 0.0 ? f + 1.0 : 1.0 - f;
    double r = 1.0 - *c * *c;
    double root = r > 0.0 ? std::sqrt(r) : 0.0;
    *s = f < 0.0 ? -root : root;
}

// The unit orthogonal frame of cs keeping x's direction and z's side.
void UnitFrame(const KxCOORDSYS& cs, KxCOORDSYS* out) {
    out->origin = cs.origin;
    KxVECTOR x = cs.xaxis;
    VNorm(&x);
    KxVECTOR y = Sub(cs.yaxis, Scale(Dot(cs.yaxis, x), x));
    VNorm(&y);
    KxVECTOR z = Cross(x, y);
    if (Dot(z, cs.zaxis) < 0.0) z = kxm::Neg(z);
    out->xaxis = x;
    out->yaxis = y;
    out->zaxis = z;
}

} // namespace

// ---- building and comparing ----

KX_API void KxCSIdentity(KxCOORDSYS* cs) {
    cs->origin = kOrigin;
    cs->xaxis = kAxisX;
    cs->yaxis = kAxisY;
    cs->zaxis = kAxisZ;
}

KX_API KxCOORDSYS* KxCsSet(KxCOORDSYS* cs, const KxVECTOR* origin, const KxVECTOR* x, const KxVECTOR* y,
                           const KxVECTOR* z) {
    KxCOORDSYS t = {*origin, *x, *y, *z};
    *cs = t;
    return cs;
}

KX_API int32_t KxCsEq(const KxCOORDSYS* a, const KxCOORDSYS* b) {
    return VEq(&a->origin, &b->origin) && VEq(&a->xaxis, &b->xaxis) && VEq(&a->yaxis, &b->yaxis) &&
           VEq(&a->zaxis, &b->zaxis);
}

KX_API double KxCsNormalize(KxCOORDSYS* cs) {
    cs->zaxis = Cross(cs->xaxis, cs->yaxis);
    double len = VLen(&cs->zaxis);
    cs->yaxis = Cross(cs->zaxis, cs->xaxis);
    VNorm(&cs->xaxis);
    VNorm(&cs->yaxis);
    VNorm(&cs->zaxis);
    return len;
}

KX_API int32_t KxCsNormalizeKeepSpin(KxCOORDSYS* cs) {
    KxVECTOR oldZ = cs->zaxis;
    VNorm(&cs->xaxis);
    cs->yaxis = Sub(cs->yaxis, Scale(Dot(cs->yaxis, cs->xaxis), cs->xaxis));
    VNorm(&cs->yaxis);
    cs->zaxis = Cross(cs->xaxis, cs->yaxis);
    if (Dot(cs->zaxis, oldZ) < 0.0) {
        cs->zaxis = kxm::Neg(cs->zaxis);
        return -1;
    }
    return 1;
}

KX_API double KxCsRemoveScale(KxCOORDSYS* cs) {
    VNorm(&cs->xaxis);
    VNorm(&cs->yaxis);
    return VNorm(&cs->zaxis);
}

KX_API void KxCsRemoveRotation(KxCOORDSYS* cs) {
    cs->xaxis = {VLen(&cs->xaxis), 0.0, 0.0};
    cs->yaxis = {0.0, VLen(&cs->yaxis), 0.0};
    cs->zaxis = {0.0, 0.0, VLen(&cs->zaxis)};
}

KX_API void KxCsRemoveSkew(KxCOORDSYS* cs) {
    double lx = VLen(&cs->xaxis), ly = VLen(&cs->yaxis), lz = VLen(&cs->zaxis);
    KxVECTOR xy = Cross(cs->xaxis, cs->yaxis);
    bool leftHanded = Dot(xy, cs->zaxis) < 0.0;
    KxVECTOR u = xy;
    VNorm(&u);
    KxVECTOR v = Cross(u, cs->xaxis);
    VNorm(&v);
    KxVECTOR w = Cross(v, u);
    VNorm(&w);
    cs->xaxis = Scale(lx, w);
    cs->yaxis = Scale(ly, v);
    cs->zaxis = Scale(leftHanded ? -lz : lz, u);
}

// About x by a1 (y toward z), about the new y by a2 (z toward x), about the new z by a3 (x toward y).
KX_API void KxCsRotate(KxCOORDSYS* cs, double a1, double a2, double a3) {
    KxVECTOR x = cs->xaxis, y = cs->yaxis, z = cs->zaxis;
    double c = std::cos(a1), s = std::sin(a1);
    KxVECTOR y1 = Add(Scale(c, y), Scale(s, z));
    KxVECTOR z1 = Sub(Scale(c, z), Scale(s, y));
    c = std::cos(a2), s = std::sin(a2);
    KxVECTOR z2 = Add(Scale(c, z1), Scale(s, x));
    KxVECTOR x2 = Sub(Scale(c, x), Scale(s, z1));
    c = std::cos(a3), s = std::sin(a3);
    KxVECTOR x3 = Add(Scale(c, x2), Scale(s, y1));
    KxVECTOR y3 = Sub(Scale(c, y1), Scale(s, x2));
    cs->xaxis = x3;
    cs->yaxis = y3;
    cs->zaxis = z2;
}

KX_API int32_t KxCsFRotate2V(KxCOORDSYS* cs, const KxVECTOR* from, const KxVECTOR* to,
                             const KxVECTOR* fallback) {
    KxMATRIX r;
    KxMxRotate2VUnit(&r, from, to, fallback);
    cs->xaxis = kxm::Apply3(&r, cs->xaxis);
    cs->yaxis = kxm::Apply3(&r, cs->yaxis);
    cs->zaxis = kxm::Apply3(&r, cs->zaxis);
    return 0;
}

// ---- mapping points and systems ----

KX_API KxVECTOR* KxCsMapV(KxVECTOR* result, const KxVECTOR* p, const KxCOORDSYS* cs) {
    *result = Express(Sub(*p, cs->origin), *cs);
    return result;
}

KX_API KxVECTOR* KxCsMapVExt(KxVECTOR* result, const KxVECTOR* p, const KxCOORDSYS* cs) {
    KxVECTOR d = Sub(*p, cs->origin);
    const KxVECTOR* axes[3] = {&cs->xaxis, &cs->yaxis, &cs->zaxis};
    double out[3];
    for (int i = 0; i < 3; i++) {
        KxVECTOR u = *axes[i];
        double len = VNorm(&u);
        out[i] = Dot(d, u) / (len > 1e-8 ? len : 1e-8);
    }
    *result = {out[0], out[1], out[2]};
    return result;
}

KX_API KxVECTOR* KxCsUnmapV(KxVECTOR* result, const KxVECTOR* local, const KxCOORDSYS* cs) {
    *result = Add(cs->origin, Combine(*local, *cs));
    return result;
}

KX_API void KxCsMapCs(KxCOORDSYS* result, const KxCOORDSYS* cs, const KxCOORDSYS* ref) {
    KxCOORDSYS t;
    KxCsMapV(&t.origin, &cs->origin, ref);
    t.xaxis = Express(cs->xaxis, *ref);
    t.yaxis = Express(cs->yaxis, *ref);
    t.zaxis = Express(cs->zaxis, *ref);
    *result = t;
}

KX_API void KxCsUnmapCs(KxCOORDSYS* result, const KxCOORDSYS* local, const KxCOORDSYS* ref) {
    KxCOORDSYS t;
    KxCsUnmapV(&t.origin, &local->origin, ref);
    t.xaxis = Combine(local->xaxis, *ref);
    t.yaxis = Combine(local->yaxis, *ref);
    t.zaxis = Combine(local->zaxis, *ref);
    *result = t;
}

// The reciprocal system: KxCsMapV with it gives coefficients along the oblique axes.
KX_API void KxCsPrepareLinComp(KxCOORDSYS* result, const KxCOORDSYS* cs) {
    const KxCOORDSYS s = *cs;
    auto reciprocal = [](const KxVECTOR& a, const KxVECTOR& b, const KxVECTOR& axis) {
        KxVECTOR n;
        NormCross(&n, &a, &b);
        double d = Dot(n, axis);
        return d != 0.0 ? Scale(1.0 / d, n) : n;
    };
    result->origin = s.origin;
    result->xaxis = reciprocal(s.yaxis, s.zaxis, s.xaxis);
    result->yaxis = reciprocal(s.zaxis, s.xaxis, s.yaxis);
    result->zaxis = reciprocal(s.xaxis, s.yaxis, s.zaxis);
}

KX_API void KxCsBoundingBox(const KxCOORDSYS* cs, const KxVECTOR* points, int32_t count, KxVECTOR* minimum,
                            KxVECTOR* maximum) {
    if (count < 1) {
        *minimum = kOrigin;
        *maximum = kOrigin;
        return;
    }
    KxVECTOR lo, hi;
    KxCsMapV(&lo, &points[0], cs);
    hi = lo;
    for (int32_t i = 1; i < count; i++) {
        KxVECTOR p;
        KxCsMapV(&p, &points[i], cs);
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    *minimum = lo;
    *maximum = hi;
}

// Moves the origin back over negative extents and stretches short axes to the maximum extents.
KX_API int32_t KxCsFit(KxCOORDSYS* cs, const KxCOORDSYS* ref) {
    KxCOORDSYS unit;
    UnitFrame(*cs, &unit);
    const KxVECTOR& o = ref->origin;
    KxVECTOR pts[5] = {o, Add(o, ref->xaxis), Add(o, ref->yaxis), Add(o, ref->zaxis),
                       Add(Add(Add(o, ref->xaxis), ref->yaxis), ref->zaxis)};
    KxVECTOR lo, hi;
    KxCsBoundingBox(&unit, pts, 5, &lo, &hi);
    const KxVECTOR* units[3] = {&unit.xaxis, &unit.yaxis, &unit.zaxis};
    KxVECTOR* axes[3] = {&cs->xaxis, &cs->yaxis, &cs->zaxis};
    const double mins[3] = {lo.x, lo.y, lo.z}, maxs[3] = {hi.x, hi.y, hi.z};
    int32_t changed = 0;
    for (int i = 0; i < 3; i++) {
        if (mins[i] < 0.0) {
            cs->origin = Add(cs->origin, Scale(mins[i], *units[i]));
            changed = 1;
        }
    }
    // After the origin moved back by a negative extent, the axis must reach the maximum from there.
    for (int i = 0; i < 3; i++) {
        double reach = maxs[i] - (mins[i] < 0.0 ? mins[i] : 0.0);
        if (VLen(axes[i]) < reach) {
            *axes[i] = Scale(reach, *units[i]);
            changed = 1;
        }
    }
    return changed;
}

// ---- angles and polar directions ----

KX_API void KxCsSetAngles(double heading, double pitch, double bank, const KxCOORDSYS* source,
                          KxCOORDSYS* result) {
    SetAnglesCS(std::cos(heading), std::sin(heading), std::cos(pitch), std::sin(pitch), std::cos(bank),
                std::sin(bank), *source, result);
}

KX_API void KxCsGetAngles(double* heading, double* pitch, double* bank, const KxCOORDSYS* ref,
                          const KxCOORDSYS* cs) {
    AngleParts a = GetAngleParts(*ref, *cs);
    if (a.vertical) {
        *heading = 0.0;
        *pitch = a.s > 0.0 ? KxHALFPI : -KxHALFPI;
    } else {
        double h = kxm::AcosBeyond(a.c);
        *heading = a.hy < 0.0 ? -h : h;
        *pitch = kxm::AsinBeyond(a.s);
    }
    double b = kxm::AcosAtOrBeyond(a.f);
    *bank = a.side < 0.0 ? -b : b;
}

KX_API void KxCsSetAnglesT(double heading, double pitch, double twist, const KxCOORDSYS* source,
                           KxCOORDSYS* result) {
    double ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
    KxVECTOR x = {ch * cp, sh * cp, sp};
    KxMATRIX r, t;
    KxMxRotate2VUnit(&r, &kAxisX, &x, &kAxisZ);
    KxVECTOR y = kxm::Apply3(&r, kAxisY), z = kxm::Apply3(&r, kAxisZ);
    KxMxRotateUnit(&t, -twist, &kOrigin, &x);
    y = kxm::Apply3(&t, y);
    z = kxm::Apply3(&t, z);
    KxVECTOR rx = Combine(x, *source), ry = Combine(y, *source), rz = Combine(z, *source);
    result->xaxis = rx;
    result->yaxis = ry;
    result->zaxis = rz;
}

KX_API void KxCsGetAnglesT(double* heading, double* pitch, double* twist, const KxCOORDSYS* ref,
                           const KxCOORDSYS* cs) {
    KxVECTOR x = Express(cs->xaxis, *ref), z = Express(cs->zaxis, *ref);
    double q = x.x * x.x + x.y * x.y;
    if (q < 1e-40) {
        *heading = 0.0;
        *pitch = x.z > 0.0 ? KxHALFPI : -KxHALFPI;
    } else {
        double r = std::sqrt(q);
        double h = kxm::AcosBeyond(x.x / r);
        *heading = x.y < 0.0 ? -h : h;
        *pitch = kxm::AsinBeyond(x.z);
    }
    KxVECTOR xn = x;
    VNorm(&xn);
    KxMATRIX rot;
    KxMxRotate2VUnit(&rot, &kAxisX, &xn, &kAxisZ);
    double t = kxm::AcosAtOrBeyond(Dot(kxm::Apply3(&rot, kAxisZ), z));
    *twist = Dot(kxm::Apply3(&rot, kAxisY), z) > 0.0 ? -t : t;
}

KX_API void KxCsSetFastAngles(double fastHeading, double fastPitch, double fastBank, const KxCOORDSYS* source,
                              KxCOORDSYS* result) {
    double ch, sh, cb, sb;
    FastToCosSin(fastHeading, &ch, &sh);
    FastToCosSin(fastBank, &cb, &sb);
    double sp = fastPitch;
    double r = 1.0 - sp * sp;
    double cp = r > 0.0 ? std::sqrt(r) : 0.0;
    SetAnglesCS(ch, sh, cp, sp, cb, sb, *source, result);
}

KX_API void KxCsGetFastAngles(double* fastHeading, double* fastPitch, double* fastBank, const KxCOORDSYS* ref,
                              const KxCOORDSYS* cs) {
    AngleParts a = GetAngleParts(*ref, *cs);
    if (a.vertical) {
        *fastHeading = 0.0;
        *fastPitch = a.s > 0.0 ? 1.0 : -1.0;
    } else {
        *fastHeading = a.hy < 0.0 ? a.c - 1.0 : 1.0 - a.c;
        *fastPitch = a.s;
    }
    *fastBank = a.side < 0.0 ? a.f - 1.0 : 1.0 - a.f;
}

KX_API void KxCsHPBToFastAngle(double heading, double pitch, double bank, double* fastHeading,
                               double* fastPitch, double* fastBank) {
    *fastHeading = heading >= 0.0 ? 1.0 - std::cos(heading) : std::cos(heading) - 1.0;
    *fastPitch = std::sin(pitch);
    *fastBank = bank >= 0.0 ? 1.0 - std::cos(bank) : std::cos(bank) - 1.0;
}

KX_API void KxCsHPBFromFastAngle(double* heading, double* pitch, double* bank, double fastHeading,
                                 double fastPitch, double fastBank) {
    *heading = fastHeading < 0.0 ? -std::acos(fastHeading + 1.0) : std::acos(1.0 - fastHeading);
    *pitch = std::asin(fastPitch);
    *bank = fastBank < 0.0 ? -std::acos(fastBank + 1.0) : std::acos(1.0 - fastBank);
}

KX_API KxVECTOR* KxCsPFromPolar(KxVECTOR* result, double heading, double pitch, double distance,
                                const KxCOORDSYS* cs) {
    KxVECTOR v;
    KxCsVFromPolar(&v, heading, pitch, distance, cs);
    *result = Add(cs->origin, v);
    return result;
}

KX_API KxVECTOR* KxCsVFromPolar(KxVECTOR* result, double heading, double pitch, double length,
                                const KxCOORDSYS* cs) {
    double ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch);
    *result = Scale(length, Combine({ch * cp, sh * cp, sp}, *cs));
    return result;
}

KX_API void KxCsPToPolar(double* heading, double* pitch, double* distance, const KxVECTOR* p,
                         const KxCOORDSYS* cs) {
    KxVECTOR d = Sub(*p, cs->origin);
    double len = VNorm(&d);
    DirectionAngles(Dot(d, cs->xaxis), Dot(d, cs->yaxis), Dot(d, cs->zaxis), heading, pitch);
    *distance = len;
}

KX_API void KxCsVToPolar(double* heading, double* pitch, double* length, KxVECTOR* v, const KxCOORDSYS* cs) {
    double len = VNorm(v);
    DirectionAngles(Dot(*v, cs->xaxis), Dot(*v, cs->yaxis), Dot(*v, cs->zaxis), heading, pitch);
    *length = len;
}

// ---- files ----

KX_API int32_t KxCsRead(KxCOORDSYS* cs, void* file) {
    return KxVectorRead(&cs->origin, file) && KxVectorRead(&cs->xaxis, file) &&
           KxVectorRead(&cs->yaxis, file) && KxVectorRead(&cs->zaxis, file);
}

KX_API int32_t KxCsWrite(const KxCOORDSYS* cs, void* file) {
    return KxVectorWrite(&cs->origin, file) && KxVectorWrite(&cs->xaxis, file) &&
           KxVectorWrite(&cs->yaxis, file) && KxVectorWrite(&cs->zaxis, file);
}
