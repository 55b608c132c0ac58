// kxsurfnet: control-net transforms into the ray's frame and the box tests of the sub-patch searches.
#include "kx/kxsurfnet.h"

#include <cmath>
#include <initializer_list>

#include "kx/kxoops.h"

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

KX_API void KxSurfNet4ToRay(KxRay* ray, KxVECTOR* out, const KxVECTOR4* in, int32_t count) {
    const KxVECTOR o = ray->origin, u = ray->axisU, v = ray->axisV, d = ray->dir;
    for (int32_t i = 0; i < count; i++) {
        KxVECTOR p{in[i].x - o.x, in[i].y - o.y, in[i].z - o.z};
        out[i] = {surfnetDot(p, u), surfnetDot(p, v), surfnetDot(p, d)};
    }
}

KX_API void KxSurfNet4ToOrig(KxRay* ray, KxVECTOR* out, const KxVECTOR4* in, int32_t count) {
    const KxVECTOR u = ray->axisU, v = ray->axisV, d = ray->dir;
    for (int32_t i = 0; i < count; i++) {
        KxVECTOR p{in[i].x, in[i].y, in[i].z};
        out[i] = {surfnetDot(p, u), surfnetDot(p, v), surfnetDot(p, d)};
    }
}

KX_API void KxSurfNet4ToAx(KxRay* ray, KxVECTOR* out, const KxVECTOR4* in, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        out[i] = {in[i].x - ray->origin.x, in[i].y - ray->origin.y, in[i].z};
}

KX_API int64_t KxSurfSetCachingClassAttrs(KxClass* cl, void* obj, KxTagItem* tags, uint32_t budgetTag,
                                          int32_t* budget) {
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == budgetTag) {
            int64_t v = item->value;
            *budget = int32_t(v < 8 ? 8 : v > 32767 ? 32767 : v);
        } else if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

KX_API int64_t KxSurfGetCachingClassAttrs(KxClass* cl, void* obj, KxTagItem* tags, uint32_t budgetTag,
                                          int32_t budget, int32_t hitSize, int32_t dataSize) {
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool data = dataSize >= 0 && (item->tag == KxSURFA_PosDataSize || item->tag == KxSURFA_AxDataSize);
        if (item->tag != budgetTag && item->tag != KxSURFA_HitSize && !data) {
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        int32_t value = item->tag == budgetTag ? budget : item->tag == KxSURFA_HitSize ? hitSize : dataSize;
        if (item->value) *reinterpret_cast<int32_t*>(item->value) = value;
    }
    return result;
}

KX_API int32_t KxSurfCacheCount(int32_t budget, int64_t shift) {
    int32_t count = shift >= 0 && shift < 31 ? budget >> shift : 0;
    return count < 16 ? 16 : count;
}

KX_API void KxSurfCacheWants(int64_t list, bool wants[3]) {
    wants[0] = true, wants[1] = wants[2] = false;
    for (auto* id = reinterpret_cast<const uint32_t*>(list); id && *id; id++) {
        if (*id == KxSURFM_RAYHIT) wants[1] = true;
        if (*id == KxSURFM_LIGHTHIT || *id == KxSURFM_LIGHTHITOPT) wants[2] = true;
    }
}

KX_API int64_t KxSurfLinkPointAttrs(KxPointRenderAttrs* chain, int64_t super, int32_t channelSet,
                                    void* channelObject, const char** message) {
    if (!chain) return super;
    if (!super) return 0;
    for (KxPointRenderAttrs* set = chain; set; set = static_cast<KxPointRenderAttrs*>(set->extra))
        if (!set->common || !MapPointChannels(set->common, channelSet, channelObject, message)) return 0;
    return 1;
}

KX_API void KxSurfBlendPointAttrs(const KxPointRenderAttrs* chain, void* sample, double s, double t) {
    if (!sample) return;
    const double w[4] = {(1 - s) * (1 - t), s * (1 - t), (1 - s) * t, s * t};
    for (const KxPointRenderAttrs* set = chain; set;
         set = static_cast<const KxPointRenderAttrs*>(set->extra)) {
        const KxPointCommonData* common = set->common;
        if (!common || !set->values || !common->indices) continue;
        for (int32_t i = 0; i < common->count; i++) {
            int32_t n = common->elements ? common->elements[i] : 0;
            int32_t index = common->indices[i];
            if (n < 1 || index <= 0 || !set->values[i]) continue;
            double* out = *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
            if (!out) continue;
            const double* val = set->values[i];
            for (int32_t j = 0; j < n; j++)
                out[j] = w[0] * val[j] + w[1] * val[n + j] + w[2] * val[2 * n + j] + w[3] * val[3 * n + j];
        }
    }
}
