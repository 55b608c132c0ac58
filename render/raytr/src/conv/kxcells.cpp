// kxcells: a set of ellipsoids, each given by its centre and the ends of three semi-axes.
#include "kxitemint.h"

namespace {

KxClass* cellsClass = nullptr;

int64_t cellsCreate(int64_t renderer, KxTagItem* tags) {
    auto* given = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxCELLA_Points, 0));
    int64_t count = kxItemCountOf(tags, KxCELLA_Count);
    if (count < 0 || count > kxItemMaxCount / 4)
        KX_FAIL("kxcells", __LINE__, 0, "kxcells: KxCELLA_Count %lld out of range",
                static_cast<long long>(count));
    if (count == 0 || !given) return 1;
    if (!kxItemHolds(tags, KxCELLA_Points, 4 * count))
        KX_FAIL("kxcells", __LINE__, 0, "kxcells: fewer than 4 x %lld points", static_cast<long long>(count));
    const KxPointChannelDesc* channels = nullptr;
    if (!kxItemChannels(tags, 4 * count, "kxcells", &channels)) return 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    const KxVECTOR* pts = given;
    KxVECTOR* copy = nullptr;
    if (kxConvGetTransform(r)) {
        copy = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(4 * count) * sizeof(KxVECTOR), 0));
        if (!copy)
            KX_FAIL("kxcells", __LINE__, 0, "kxcells: out of memory for %lld ellipsoids",
                    static_cast<long long>(count));
        for (int64_t i = 0; i < 4 * count; i++)
            KxMxTransform(&copy[i], &r.m, &given[i]);
        pts = copy;
        if (!kxConvOpenInverse(r)) {
            KxFreeMem(copy);
            return r.failed ? 0 : 1;
        }
    }
    for (int64_t i = 0; i < count && !r.failed; i++) {
        const KxVECTOR& c = pts[4 * i];
        KxVECTOR axes[3];
        for (int32_t k = 0; k < 3; k++) {
            const KxVECTOR& p = pts[4 * i + 1 + k];
            axes[k] = {p.x - c.x, p.y - c.y, p.z - c.z};
        }
        KxOrthSys3(axes);
        bool flat = false;
        for (const KxVECTOR& a : axes)
            if (!(a.x * a.x + a.y * a.y + a.z * a.z >= 1e-10)) flat = true;
        if (flat) continue;
        if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SELLIPSOID2, KxSELL2A_Center, &c, KxSELL2A_A, &axes[0],
                        KxSELL2A_B, &axes[1], KxSELL2A_C, &axes[2], KxTAG_END)) {
            kxItemChannelMappings(r, channels, i, 4);
            kxConvEnd(r);
        }
    }
    int64_t result = kxConvFinish(r);
    if (copy) KxFreeMem(copy);
    return result;
}

int64_t cellsTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    auto* list = method == KxFRBOCM_WRITETAG ? reinterpret_cast<KxTagItem*>(p2) : nullptr;
    switch (item ? item->tag : 0) {
    case KxCELLA_Points:
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEVECTORARRAYTAG, KxFRBOCM_READVECTORARRAYTAG,
                              4 * kxItemCountOf(list, KxCELLA_Count), sizeof(KxVECTOR));
    case KxCELLA_Count: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t cellsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cellsCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cellsTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cellsClass) cellsClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCEllsClass(KxApp* app) {
    if (cellsClass && KxClassFind(KxCLID_CELLS) == cellsClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterFrSurfClass(app) ||
        !KxRegisterSurfaceEllipsoid2Class(app) || !KxRegisterFrMapChannelClass(app))
        return 0;
    KxClass* cl = kxItemClass(KxCLID_CELLS, "kxcells", cellsDispatcher);
    if (!cl) KX_FAIL("kxcells", __LINE__, 0, "kxcells: cannot create class %u", KxCLID_CELLS);
    cellsClass = cl;
    return 1;
}
