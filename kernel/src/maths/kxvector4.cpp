// 4D vectors, four-component products and homogeneous point arrays.
#include <cmath>

#include "kx/kxoops.h"
#include "maths/kxmathint.h"

namespace {

inline double Dot4(const KxVECTOR4& a, const KxVECTOR4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline KxVECTOR Xyz(const KxVECTOR4& v) {
    return {v.x, v.y, v.z};
}

// Determinant of the rows (a0, a1, a2), (b0, b1, b2), (c0, c1, c2).
inline double Det3(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1,
                   double c2) {
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
}

} // namespace

// ---- arithmetic and products ----

KX_API KxVECTOR4* V4Set(KxVECTOR4* v, double x, double y, double z, double w) {
    *v = {x, y, z, w};
    return v;
}

KX_API KxVECTOR4* V4Add(KxVECTOR4* result, const KxVECTOR4* a, const KxVECTOR4* b) {
    *result = {a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w};
    return result;
}

KX_API KxVECTOR4* V4FAdd(KxVECTOR4* a, const KxVECTOR4* b) {
    return V4Add(a, a, b);
}

KX_API KxVECTOR4* V4Sub(KxVECTOR4* result, const KxVECTOR4* a, const KxVECTOR4* b) {
    *result = {b->x - a->x, b->y - a->y, b->z - a->z, b->w - a->w};
    return result;
}

KX_API KxVECTOR4* V4FSub(KxVECTOR4* a, const KxVECTOR4* b) {
    *a = {a->x - b->x, a->y - b->y, a->z - b->z, a->w - b->w};
    return a;
}

KX_API KxVECTOR4* V4Mul(KxVECTOR4* result, double factor, const KxVECTOR4* v) {
    *result = {factor * v->x, factor * v->y, factor * v->z, factor * v->w};
    return result;
}

KX_API KxVECTOR4* V4FMul(KxVECTOR4* v, double factor) {
    return V4Mul(v, factor, v);
}

KX_API KxVECTOR4* V4Div(KxVECTOR4* result, double divisor, const KxVECTOR4* v) {
    *result = {v->x / divisor, v->y / divisor, v->z / divisor, v->w / divisor};
    return result;
}

KX_API KxVECTOR4* V4FDiv(KxVECTOR4* v, double divisor) {
    return V4Div(v, divisor, v);
}

KX_API KxVECTOR4* V4Neg(KxVECTOR4* v) {
    *v = {-v->x, -v->y, -v->z, -v->w};
    return v;
}

KX_API KxVECTOR4* V4Interpolate(KxVECTOR4* result, double t, const KxVECTOR4* a, const KxVECTOR4* b) {
    double s = 1.0 - t;
    *result = {a->x * s + b->x * t, a->y * s + b->y * t, a->z * s + b->z * t, a->w * s + b->w * t};
    return result;
}

KX_API double P4Mul(const KxVECTOR4* a, const KxVECTOR4* b) {
    return Dot4(*a, *b);
}

KX_API double V4Len(const KxVECTOR4* v) {
    return std::sqrt(Dot4(*v, *v));
}

KX_API double V4Norm(KxVECTOR4* v) {
    double len = std::sqrt(Dot4(*v, *v));
    if (len > KxDBL_MINNORM) {
        v->x /= len;
        v->y /= len;
        v->z /= len;
        v->w /= len;
    } else {
        v->x = 1.0;
    }
    return len;
}

KX_API KxVECTOR4* V4Comp(KxVECTOR4* result, const KxVECTOR4* u, const KxVECTOR4* v) {
    return V4Mul(result, Dot4(*u, *v), u);
}

KX_API void V4Ort(KxVECTOR4* result, const KxVECTOR4* v, const KxVECTOR4* n) {
    KxVECTOR4 un = *n;
    V4Norm(&un);
    V4OrtUnit(result, v, &un);
}

KX_API void V4OrtUnit(KxVECTOR4* result, const KxVECTOR4* v, const KxVECTOR4* n) {
    double d = Dot4(*v, *n);
    *result = {v->x - d * n->x, v->y - d * n->y, v->z - d * n->z, v->w - d * n->w};
}

// Each component is the signed 3x3 determinant with that coordinate left out.
KX_API KxVECTOR4* V4Cross(KxVECTOR4* result, const KxVECTOR4* a, const KxVECTOR4* b, const KxVECTOR4* c) {
    KxVECTOR4 r;
    r.x = Det3(a->y, a->z, a->w, b->y, b->z, b->w, c->y, c->z, c->w);
    r.y = -Det3(a->x, a->z, a->w, b->x, b->z, b->w, c->x, c->z, c->w);
    r.z = Det3(a->x, a->y, a->w, b->x, b->y, b->w, c->x, c->y, c->w);
    r.w = -Det3(a->x, a->y, a->z, b->x, b->y, b->z, c->x, c->y, c->z);
    *result = r;
    return result;
}

KX_API int32_t V4AEq(const KxVECTOR4* a, const KxVECTOR4* b, double tolerance) {
    return std::fabs(a->x - b->x) < tolerance && std::fabs(a->y - b->y) < tolerance &&
           std::fabs(a->z - b->z) < tolerance && std::fabs(a->w - b->w) < tolerance;
}

KX_API int32_t V4Cmp(const KxVECTOR4* a, const KxVECTOR4* b, double tolerance) {
    return std::fabs(a->x - b->x) > tolerance || std::fabs(a->y - b->y) > tolerance ||
           std::fabs(a->z - b->z) > tolerance || std::fabs(a->w - b->w) > tolerance;
}

KX_API KxVECTOR4* V4ClipTo3D(KxVECTOR4* result, const KxVECTOR4* v) {
    *result = {v->x, v->y, v->z, 1.0};
    return result;
}

// ---- component-wise four-component products ----

KX_API KxFLOATCOLOR* C4Mul(KxFLOATCOLOR* result, const KxFLOATCOLOR* a, const KxFLOATCOLOR* b) {
    *result = {a->r * b->r, a->g * b->g, a->b * b->b, a->a * b->a};
    return result;
}

KX_API KxFLOATCOLOR* C4FMul(KxFLOATCOLOR* a, const KxFLOATCOLOR* b) {
    return C4Mul(a, a, b);
}

KX_API KxFLOATCOLOR* C4Div(KxFLOATCOLOR* result, const KxFLOATCOLOR* a, const KxFLOATCOLOR* b) {
    *result = {a->r / b->r, a->g / b->g, a->b / b->b, a->a / b->a};
    return result;
}

KX_API KxFLOATCOLOR* C4FDiv(KxFLOATCOLOR* a, const KxFLOATCOLOR* b) {
    return C4Div(a, a, b);
}

// ---- point arrays ----

// The fan rule of PlaneNormal on the points' x, y, z.
KX_API void V4PlaneNormal(KxVECTOR* result, const KxVECTOR4* points, int32_t count) {
    if (count < 3) return;
    double best = 0.0;
    KxVECTOR p0 = Xyz(points[0]);
    for (int32_t i = 1; i <= count - 2; i++) {
        KxVECTOR n = kxm::Cross(kxm::Sub(Xyz(points[i]), p0), kxm::Sub(Xyz(points[i + 1]), p0));
        double len = VNorm(&n);
        if (len > best) {
            *result = n;
            best = len;
        }
        if (len > 0.001) return;
    }
}

KX_API KxVECTOR* V4Average(KxVECTOR* result, int32_t count, const KxVECTOR4* points) {
    KxVECTOR sum = {0.0, 0.0, 0.0};
    for (int32_t i = 0; i < count; i++)
        sum = kxm::Add(sum, Xyz(points[i]));
    return VDiv(result, static_cast<double>(count), &sum);
}

KX_API double V4Radius(const KxVECTOR* centre, const KxVECTOR4* points, int32_t count) {
    double r = 0.0;
    for (int32_t i = 0; i < count; i++) {
        KxVECTOR p = Xyz(points[i]);
        double d = VDist(centre, &p);
        if (i == 0 || d > r) r = d;
    }
    return r;
}

KX_API void KxConvertTo3D(KxVECTOR* result, const KxVECTOR4* points, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        result[i] = Xyz(points[i]);
}

KX_API void KxLiftTo4DCopy(KxVECTOR4* result, const KxVECTOR4* points, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        const KxVECTOR4 p = points[i];
        result[i] = {p.x * p.w, p.y * p.w, p.z * p.w, p.w};
    }
}

KX_API void KxLiftTo4D(KxVECTOR4* points, int32_t count) {
    KxLiftTo4DCopy(points, points, count);
}

KX_API void KxProjectTo3D(KxVECTOR4* points, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        KxVECTOR4& p = points[i];
        p.x /= p.w;
        p.y /= p.w;
        p.z /= p.w;
    }
}

KX_API int32_t KxVector4Read(KxVECTOR4* v, void* file) {
    double* c[4] = {&v->x, &v->y, &v->z, &v->w};
    for (double* p : c) {
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, p)) return 0;
    }
    return 1;
}

KX_API int32_t KxVector4Write(const KxVECTOR4* v, void* file) {
    const double* c[4] = {&v->x, &v->y, &v->z, &v->w};
    for (const double* p : c) {
        if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(p))) return 0;
    }
    return 1;
}
