// kxcballs: a set of balls as one sphere surface each, with per-ball channel values as channel mappings.
#include "kxitemint.h"

namespace {

KxClass* cballsClass = nullptr;

int64_t cballsCreate(int64_t renderer, KxTagItem* tags) {
    auto* centres = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxCBALLA_Centers, 0));
    int64_t count = kxItemCountOf(tags, KxCBALLA_Count);
    if (count < 0 || count > kxItemMaxCount)
        KX_FAIL("kxcballs", __LINE__, 0, "kxcballs: KxCBALLA_Count %lld out of range",
                static_cast<long long>(count));
    if (count == 0 || !centres) return 1;
    auto* radii = reinterpret_cast<const double*>(KxTagVal(tags, KxCBALLA_Radii, 0));
    if (!kxItemHolds(tags, KxCBALLA_Centers, count) || (radii && !kxItemHolds(tags, KxCBALLA_Radii, count)))
        KX_FAIL("kxcballs", __LINE__, 0, "kxcballs: fewer centres or radii than the %lld balls",
                static_cast<long long>(count));
    double radius = 0.01;
    if (auto* given = reinterpret_cast<const double*>(KxTagVal(tags, KxCBALLA_Radius, 0))) radius = *given;
    const KxPointChannelDesc* channels = nullptr;
    if (!kxItemChannels(tags, count, "kxcballs", &channels)) return 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    for (int64_t i = 0; i < count && !r.failed; i++) {
        double ri = radii ? radii[i] : radius;
        if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SBALL, KxSBALLA_Center, &centres[i], KxSBALLA_R, &ri,
                        KxTAG_END)) {
            kxItemChannelMappings(r, channels, i, 1);
            kxConvEnd(r);
        }
    }
    return kxConvFinish(r);
}

int64_t cballsTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    auto* list = method == KxFRBOCM_WRITETAG ? reinterpret_cast<KxTagItem*>(p2) : nullptr;
    switch (item ? item->tag : 0) {
    case KxCBALLA_Centers:
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEVECTORARRAYTAG, KxFRBOCM_READVECTORARRAYTAG,
                              kxItemCountOf(list, KxCBALLA_Count), sizeof(KxVECTOR));
    case KxCBALLA_Radii:
        if (method == KxFRBOCM_WRITETAG && !item->value) return 1;
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEFLOATARRAYTAG, KxFRBOCM_READFLOATARRAYTAG,
                              kxItemCountOf(list, KxCBALLA_Count), sizeof(double));
    case KxCBALLA_Radius: return kxItemFloatTag(method, p1, p2, item);
    case KxCBALLA_Count: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t cballsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cballsCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cballsTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cballsClass) cballsClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCBallsClass(KxApp* app) {
    if (cballsClass && KxClassFind(KxCLID_CBALLS) == cballsClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterFrSurfClass(app) ||
        !KxRegisterSurfaceBallClass(app) || !KxRegisterFrMapChannelClass(app))
        return 0;
    KxClass* cl = kxItemClass(KxCLID_CBALLS, "kxcballs", cballsDispatcher);
    if (!cl) KX_FAIL("kxcballs", __LINE__, 0, "kxcballs: cannot create class %u", KxCLID_CBALLS);
    cballsClass = cl;
    return 1;
}
