// kxsurfnet: control-net transforms into the ray's frame and the box tests of the sub-patch searches.
#include "kx/kxsurfnet.h"

#include <cmath>
#include <initializer_list>

namespace {

inline double surfnetDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline double surfnetComp(const KxVECTOR& v, int32_t axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

KX_API void KxSurfNetToRay(KxRay* ray, KxVECTOR* out, const KxVECTOR* in, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        KxVECTOR p{in[i].x - ray->origin.x, in[i].y - ray->origin.y, in[i].z - ray->origin.z};
        out[i] = {surfnetDot(p, ray->axisU), surfnetDot(p, ray->axisV), surfnetDot(p, ray->dir)};
    }
}

KX_API void KxSurfNetToOrig(KxRay* ray, KxVECTOR* out, const KxVECTOR* in, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        out[i] = {surfnetDot(in[i], ray->axisU), surfnetDot(in[i], ray->axisV), surfnetDot(in[i], ray->dir)};
}

KX_API void KxSurfNetToAx(KxRay* ray, KxVECTOR* out, const KxVECTOR* in, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        out[i] = {in[i].x - ray->origin.x, in[i].y - ray->origin.y, in[i].z};
}

KX_API int32_t KxSurfBoxHit(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best) {
    const KxVECTOR& o = ray->origin;
    KxVECTOR l{lo->x - o.x, lo->y - o.y, lo->z - o.z}, h{hi->x - o.x, hi->y - o.y, hi->z - o.z};
    return KxSurfOrigBoxHit(ray, &l, &h, best);
}

// Slab test. An axis whose direction component is below 1e-10 adds no crossings; z is treated like x
// and y, so a ray parallel to the xy plane whose stretch lies inside the box still finds it. A box no
// face of which the line crosses is missed, also when best is so large that best + 1 == best.
KX_API int32_t KxSurfOrigBoxHit(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best) {
    const KxVECTOR& d = ray->dir;
    double low = best + 1, high = -1;
    bool crossed = false;
    for (int32_t axis = 0; axis < 3; axis++) {
        double da = surfnetComp(d, axis);
        if (std::fabs(da) < 1e-10) continue;
        int32_t a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        for (double face : {surfnetComp(*lo, axis), surfnetComp(*hi, axis)}) {
            double t = face / da;
            double c1 = t * surfnetComp(d, a1), c2 = t * surfnetComp(d, a2);
            if (c1 < surfnetComp(*lo, a1) || c1 > surfnetComp(*hi, a1) || c2 < surfnetComp(*lo, a2) ||
                c2 > surfnetComp(*hi, a2))
                continue;
            if (ray->minDist < t && t < best) return 1;
            crossed = true;
            if (t < low) low = t;
            if (t > high) high = t;
        }
    }
    if (!crossed || low > best) return 0;
    return low > ray->minDist || high > ray->minDist ? 1 : 0;
}

KX_API int32_t KxSurfOrigBoxHitFirst(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best) {
    const KxVECTOR& d = ray->dir;
    for (int32_t axis = 0; axis < 3; axis++) {
        double da = surfnetComp(d, axis);
        if (std::fabs(da) < 1e-10) continue;
        double t = surfnetComp(da > 0 ? *lo : *hi, axis) / da;
        if (!(t < best)) continue;
        int32_t a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        double c1 = t * surfnetComp(d, a1), c2 = t * surfnetComp(d, a2);
        if (c1 >= surfnetComp(*lo, a1) && c1 <= surfnetComp(*hi, a1) && c2 >= surfnetComp(*lo, a2) &&
            c2 <= surfnetComp(*hi, a2))
            return 1;
    }
    return 0;
}

KX_API int32_t KxSurfAxBoxHit(KxRay* ray, const KxVECTOR* lo, const KxVECTOR* hi, double best) {
    const KxVECTOR& o = ray->origin;
    return lo->x <= o.x && o.x <= hi->x && lo->y <= o.y && o.y <= hi->y && lo->z < best ? 1 : 0;
}
