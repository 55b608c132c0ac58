// kxc2p: a set of segments between pairs of points, each two hemispherical caps and a cylinder or cone
// trimmed to the slab between its ends.
#include <cmath>

#include "kxitemint.h"

namespace {

KxClass* c2pClass = nullptr;

struct C2pArrays {
    const KxVECTOR* starts;
    const KxVECTOR* ends;
    const double* startRadii;
    const double* endRadii;
    double startRadius, endRadius;
};

// One segment: caps and body; false once the renderer refused.
bool c2pSegment(KxConvRun& r, const C2pArrays& a, int64_t i, const KxPointChannelDesc* channels) {
    KxVECTOR s = a.starts[i], e = a.ends[i];
    double r0 = a.startRadii ? a.startRadii[i] : a.startRadius;
    double r1 = a.endRadii ? a.endRadii[i] : a.endRadius;
    KxVECTOR f{e.x - s.x, e.y - s.y, e.z - s.z};
    double g = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    // A segment without length has no axis to build on.
    if (!(g >= 1e-8)) return true;
    KxVECTOR d{f.x / g, f.y / g, f.z / g}, back{-d.x, -d.y, -d.z}, u, v;
    VGetPerpVect(&d, &u, &v);
    KxVECTOR mask[8];
    KxVECTOR h1{u.x * r0, u.y * r0, u.z * r0}, h2{v.x * r0, v.y * r0, v.z * r0};
    KxRectMidMask(&s, &h1, &h2, mask);
    h1 = {u.x * r1, u.y * r1, u.z * r1};
    h2 = {v.x * r1, v.y * r1, v.z * r1};
    KxRectMidMask(&e, &h1, &h2, mask + 4);
    struct Cap {
        double radius;
        const KxVECTOR* centre;
        const KxVECTOR* dir;
    } caps[2] = {{r0, &s, &back}, {r1, &e, &d}};
    for (const Cap& c : caps) {
        if (!(c.radius > 1e-8)) continue;
        double radius = c.radius;
        if (!kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SBALL, KxSBALLA_Center, c.centre, KxSBALLA_R, &radius,
                         KxTAG_END))
            return false;
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, c.centre, KxVHSPA_Direction,
                        c.dir, KxTAG_END))
            kxConvEnd(r);
        kxItemChannelMappings(r, channels, i, 2);
        if (!kxConvEnd(r)) return false;
    }
    // Both radii gone: nothing is left between the caps.
    if (!(r0 > 1e-8) && !(r1 > 1e-8)) return true;
    bool opened;
    if (std::fabs(r0 - r1) < 1e-8) {
        opened = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCYLINDER, KxSCYLA_Center, &s, KxSCYLA_A, &d,
                             KxSCYLA_R, &r0, KxSURFA_Mask, mask, KxSURFA_MaskPoints, 8, KxTAG_END);
    } else {
        double t = g * r0 / (r0 - r1);
        KxVECTOR apex{s.x + t * d.x, s.y + t * d.y, s.z + t * d.z};
        double slope = r0 > 0 ? std::fabs(r0 / t) : r1 / std::fabs(g * r0 / (r1 - r0) + g);
        opened = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCONE, KxSCONEA_Center, &apex, KxSCONEA_A, &d,
                             KxSCONEA_R, &slope, KxSURFA_Mask, mask, KxSURFA_MaskPoints, 8, KxTAG_END);
    }
    if (!opened) return false;
    if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &s, KxVSLA_Direction, &f, KxTAG_END))
        kxConvEnd(r);
    kxItemChannelMappings(r, channels, i, 2);
    return kxConvEnd(r);
}

int64_t c2pCreate(int64_t renderer, KxTagItem* tags) {
    C2pArrays a{};
    a.starts = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxC2PA_Starts, 0));
    a.ends = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxC2PA_Ends, 0));
    int64_t count = kxItemCountOf(tags, KxC2PA_Count);
    if (count < 0 || count > kxItemMaxCount)
        KX_FAIL("kxc2p", __LINE__, 0, "kxc2p: KxC2PA_Count %lld out of range", static_cast<long long>(count));
    if (count == 0 || !a.starts || !a.ends) return 1;
    a.startRadii = reinterpret_cast<const double*>(KxTagVal(tags, KxC2PA_StartRadii, 0));
    a.endRadii = reinterpret_cast<const double*>(KxTagVal(tags, KxC2PA_EndRadii, 0));
    if (!kxItemHolds(tags, KxC2PA_Starts, count) || !kxItemHolds(tags, KxC2PA_Ends, count) ||
        (a.startRadii && !kxItemHolds(tags, KxC2PA_StartRadii, count)) ||
        (a.endRadii && !kxItemHolds(tags, KxC2PA_EndRadii, count)))
        KX_FAIL("kxc2p", __LINE__, 0, "kxc2p: fewer points or radii than the %lld segments",
                static_cast<long long>(count));
    a.startRadius = a.endRadius = 0.01;
    if (auto* v = reinterpret_cast<const double*>(KxTagVal(tags, KxC2PA_StartRadius, 0))) a.startRadius = *v;
    if (auto* v = reinterpret_cast<const double*>(KxTagVal(tags, KxC2PA_EndRadius, 0))) a.endRadius = *v;
    const KxPointChannelDesc* channels = nullptr;
    if (!kxItemChannels(tags, 2 * count, "kxc2p", &channels)) return 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    KxVECTOR* copy = nullptr;
    if (kxConvGetTransform(r)) {
        copy = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(2 * count) * sizeof(KxVECTOR), 0));
        if (!copy)
            KX_FAIL("kxc2p", __LINE__, 0, "kxc2p: out of memory for %lld segments",
                    static_cast<long long>(count));
        for (int64_t i = 0; i < count; i++) {
            KxMxTransform(&copy[i], &r.m, &a.starts[i]);
            KxMxTransform(&copy[count + i], &r.m, &a.ends[i]);
        }
        a.starts = copy;
        a.ends = copy + count;
        if (!kxConvOpenInverse(r)) {
            KxFreeMem(copy);
            return r.failed ? 0 : 1;
        }
    }
    for (int64_t i = 0; i < count && !r.failed; i++)
        c2pSegment(r, a, i, channels);
    int64_t result = kxConvFinish(r);
    if (copy) KxFreeMem(copy);
    return result;
}

int64_t c2pTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    auto* list = method == KxFRBOCM_WRITETAG ? reinterpret_cast<KxTagItem*>(p2) : nullptr;
    int64_t count = kxItemCountOf(list, KxC2PA_Count);
    switch (item ? item->tag : 0) {
    case KxC2PA_Starts:
    case KxC2PA_Ends:
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEVECTORARRAYTAG, KxFRBOCM_READVECTORARRAYTAG,
                              count, sizeof(KxVECTOR));
    case KxC2PA_StartRadii:
    case KxC2PA_EndRadii:
        if (method == KxFRBOCM_WRITETAG && !item->value) return 1;
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEFLOATARRAYTAG, KxFRBOCM_READFLOATARRAYTAG,
                              count, sizeof(double));
    case KxC2PA_StartRadius:
    case KxC2PA_EndRadius: return kxItemFloatTag(method, p1, p2, item);
    case KxC2PA_Count: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t c2pDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return c2pCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return c2pTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == c2pClass) c2pClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterC2PClass(KxApp* app) {
    if (c2pClass && KxClassFind(KxCLID_C2P) == c2pClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterFrSurfClass(app) ||
        !KxRegisterSurfaceBallClass(app) || !KxRegisterSurfaceCylinderClass(app) ||
        !KxRegisterSurfaceConeClass(app) || !KxRegisterFrMapChannelClass(app) ||
        !KxRegisterFrLevelClass(app) || !KxRegisterVolumeSliceClass(app) ||
        !KxRegisterVolumeHalfspaceClass(app))
        return 0;
    KxClass* cl = kxItemClass(KxCLID_C2P, "kxc2p", c2pDispatcher);
    if (!cl) KX_FAIL("kxc2p", __LINE__, 0, "kxc2p: cannot create class %u", KxCLID_C2P);
    c2pClass = cl;
    return 1;
}
