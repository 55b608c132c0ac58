// kxvpmid: a pyramid of one nappe from a top point over a polygon, without base; the polygon's
// central projection onto the plane at distance 1 from the top is kept in a private 2D line volume.
#include "kx/kxgeomask.h"
#include "kx/kxraytr.h"
#include "kxstreamarr.h"
#include "kxvolint.h"

namespace {

struct VpmidData {
    KxVECTOR top;
    KxVECTOR u, v; // unit axes perpendicular to n
    KxVECTOR n;    // unit normal, pointing from the top towards the polygon
    void* sub;     // the 2D line volume of the projected polygon
    int16_t code;  // arrangement code of u and v
    uint8_t invert;
    uint8_t trimCopy; // the sub-object belongs to the volume this was copied from
};

KxClass* vpmidClass = nullptr;

constexpr int64_t vpmidMaxCount = int64_t(1) << 22;

inline VpmidData* vpmidDataOf(void* obj) {
    return kxVolData<VpmidData>(vpmidClass, obj);
}

double vpmidDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

int64_t vpmidCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* pointsItem = KxTagFind(KxVPMA_Points, tags);
    KxTagItem* countItem = KxTagFind(KxVPMA_Count, tags);
    KxTagItem* topItem = KxTagFind(KxVPMA_Top, tags);
    if (!pointsItem || !pointsItem->value)
        KX_FAIL("kxvpmid", __LINE__, 0, "kxvpmid: tag KxVPMA_Points missing");
    if (!countItem) KX_FAIL("kxvpmid", __LINE__, 0, "kxvpmid: tag KxVPMA_Count missing");
    if (!topItem || !topItem->value) KX_FAIL("kxvpmid", __LINE__, 0, "kxvpmid: tag KxVPMA_Top missing");
    const auto* corners = reinterpret_cast<const KxVECTOR*>(pointsItem->value);
    int64_t count = int32_t(countItem->value);
    if (count <= 0 || count > vpmidMaxCount)
        KX_FAIL("kxvpmid", __LINE__, 0, "kxvpmid: KxVPMA_Count %lld out of range",
                static_cast<long long>(count));
    count = kxStreamArrayLimit(corners, count);
    if (count <= 0) KX_FAIL("kxvpmid", __LINE__, 0, "kxvpmid: no corners");

    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    VpmidData* d = vpmidDataOf(created);
    *d = VpmidData{};
    d->invert = KxTagVal(tags, KxFROA_Invert, 0) != 0;
    d->top = *reinterpret_cast<const KxVECTOR*>(topItem->value);
    PlaneNormal(&d->n, corners, int32_t(count));
    KxVECTOR w0{corners[0].x - d->top.x, corners[0].y - d->top.y, corners[0].z - d->top.z};
    if (vpmidDot(w0, d->n) < 0) d->n = {-d->n.x, -d->n.y, -d->n.z};
    VGetPerpVect(&d->n, &d->u, &d->v);
    double l1 = 1, l2 = 1;
    d->code = int16_t(KxOptimize2V(&d->u, &d->v, &l1, &l2));

    auto* flat = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR), 0));
    if (flat) {
        for (int64_t i = 0; i < count; i++) {
            KxVECTOR w{corners[i].x - d->top.x, corners[i].y - d->top.y, corners[i].z - d->top.z};
            double a = vpmidDot(w, d->n);
            flat[i] =
                a < 1e-8 ? KxVECTOR{0, 0, 0} : KxVECTOR{vpmidDot(w, d->u) / a, vpmidDot(w, d->v) / a, 0};
        }
        d->sub = KxAltObjectCreate(KxCLID_VOL2DLINE, reinterpret_cast<KxAllocator*>(p1), KxV2LA_Points, flat,
                                   KxV2LA_Count, count, KxV2LA_Orientation, 1, KxTAG_END);
        KxFreeMem(flat);
    }
    if (!d->sub) {
        kxVolDeleteWith(created, p1);
        KX_FAIL("kxvpmid", __LINE__, 0, "kxvpmid: cannot make the projected polygon of %lld corners",
                static_cast<long long>(count));
    }
    return reinterpret_cast<intptr_t>(created);
}

bool vpmidInside(const VpmidData* d, const KxVECTOR& p) {
    KxVECTOR w{p.x - d->top.x, p.y - d->top.y, p.z - d->top.z};
    double h = vpmidDot(w, d->n);
    if (!(h > 1e-8) || !d->sub) return false;
    KxVECTOR q{vpmidDot(w, d->u) / h, vpmidDot(w, d->v) / h, 0};
    return KxSendMsgA3(d->sub, KxFROM_ISINSIDE, 0, 0, &q) != 0;
}

int64_t vpmidSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    VpmidData* d = vpmidDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFROA_Invert) {
            if (method == KxRM_SET)
                d->invert = item->value != 0;
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->invert ? 1 : 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t vpmidCopy(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    VpmidData* d = vpmidDataOf(copy);
    if (method == KxFROM_TRIMCOPY) {
        d->trimCopy = 1;
        return reinterpret_cast<intptr_t>(copy);
    }
    const VpmidData* src = vpmidDataOf(obj);
    d->trimCopy = 0;
    d->sub = src->sub ? reinterpret_cast<void*>(KxSendMsgA3(src->sub, KxRM_COPY, p1, 0, nullptr)) : nullptr;
    if (src->sub && !d->sub) {
        kxVolDeleteWith(copy, p1);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

void vpmidTransform(VpmidData* d, const KxMATRIX* m) {
    KxMxFTransform(&d->top, m);
    KxMxFTransformL(&d->u, m);
    KxMxFTransformL(&d->v, m);
    KxMxFTransformL(&d->n, m);
    d->code = int16_t(KxOptimize2VNoSwap(&d->u, &d->v));
}

int64_t vpmidStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxVPMA_Points: {
        if (!write) return kxStreamReadArray(p1, p2, item, 3);
        int64_t count = p2 ? int32_t(KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxVPMA_Count, 0)) : 0;
        count = kxStreamArrayLimit(reinterpret_cast<const void*>(item->value), count < 0 ? 0 : count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, count, item);
    }
    case KxVPMA_Top: return kxVolVectorTag(method, p1, p2, item);
    case KxVPMA_Count:
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t vpmidDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return vpmidCreate(cl, obj, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG || method == KxFRBOCM_READTAG)
        return vpmidStream(cl, obj, method, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    VpmidData* d = vpmidDataOf(obj);
    switch (method) {
    case KxRM_DELETE:
        if (!d->trimCopy && d->sub) KxSendMsgA3(d->sub, KxRM_DELETE, p1, 0, nullptr);
        d->sub = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return vpmidSetGet(cl, obj, method, args);
    case KxRM_COPY:
    case KxFROM_TRIMCOPY: return vpmidCopy(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
        if (!d->trimCopy && args) vpmidTransform(d, static_cast<const KxMATRIX*>(args));
        return 1;
    case KxFROM_ISINSIDE: {
        if (!args) return 0;
        const auto* p = static_cast<const KxVECTOR*>(args);
        bool in = !kxVolHasNaN(p) && vpmidInside(d, *p);
        return in != (d->invert != 0) ? 1 : 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// Registered by the polymid converter; the 2D line volume first.
int32_t kxRegisterVolumePolymid(KxApp* app) {
    if (vpmidClass && KxClassFind(KxCLID_VOLPOLYMID) == vpmidClass) return 1;
    if (!KxRegisterFrObjectClass(app) || !KxRegisterVolume2DLineClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VOLPOLYMID, vpmidDispatcher,
                                kxVolOwnSize<VpmidData>(), KxRCA_Name, "kxvpmid", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxvpmid", __LINE__, 0, "kxvpmid: cannot create class %u", KxCLID_VOLPOLYMID);
    vpmidClass = cl;
    return 1;
}
