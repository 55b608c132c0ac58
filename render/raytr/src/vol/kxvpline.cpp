// kxvpline: the double cone from an apex over a planar polygon, optionally bounded along the polygon's
// normal; a point is projected from the apex into the polygon's plane and tested there by a private 2D
// line volume.
#include <utility>

#include "kxvpolyint.h"

namespace {

struct VplineData {
    KxVECTOR apex;
    KxVECTOR n;        // unit normal, pointing from the apex towards the polygon's plane
    double e;          // distance of the plane from the apex along n, not negative
    double start, end; // bounds along n
    void* sub;         // kxv2line over the corners
    uint8_t code;      // vector-type code of n
    uint8_t invert;
    uint8_t trimCopy; // the sub-object belongs to the volume this was copied from
    uint8_t bounds;   // bit 0 start given, bit 1 end given
};

KxClass* vplineClass = nullptr;

inline VplineData* vplineDataOf(void* obj) {
    return kxVolData<VplineData>(vplineClass, obj);
}

// Invert and the bounds of a creation or SET list; true when one of them was there.
bool vplineOwnTag(VplineData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFROA_Invert: d->invert = item->value != 0; return true;
    case KxVPLA_D1:
        if (kxVolTakeDouble(item, &d->start)) d->bounds |= 1;
        return true;
    case KxVPLA_D2:
        if (kxVolTakeDouble(item, &d->end)) d->bounds |= 2;
        return true;
    default: return false;
    }
}

void vplineOrderBounds(VplineData* d) {
    if (d->bounds == 3 && d->start > d->end) std::swap(d->start, d->end);
}

int64_t vplineCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    VplineData* d = vplineDataOf(created);
    *d = VplineData{};
    auto* tags = static_cast<KxTagItem*>(args);
    if (KxTagItem* top = KxTagFind(KxVPLA_Top, tags)) kxVolTakeVector(top, &d->apex);
    const KxVECTOR* corners = nullptr;
    int64_t count = kxVolCorners("kxvpline", tags, KxVPLA_Points, KxVPLA_Count, &corners);
    if (count <= 0) {
        if (count == 0) {
            KxErrPos("kxvpline", __LINE__);
            Kx_Error("kxvpline: no corners");
        }
        kxVolDeleteWith(created, p1);
        return 0;
    }
    KxVECTOR normal{0, 0, 0};
    KxTagItem* given = KxTagFind(KxVPLA_Normal, tags);
    if (!given || !kxVolTakeVector(given, &normal)) PlaneNormal(&normal, corners, int32_t(count));
    const KxVECTOR subNormal = normal; // before it is turned towards the plane
    d->n = normal;
    kxVolUnit(&d->n);
    KxVECTOR w{corners[0].x - d->apex.x, corners[0].y - d->apex.y, corners[0].z - d->apex.z};
    d->e = kxVolDot(w, d->n, 64);
    if (d->e < 0) {
        d->n = {-d->n.x, -d->n.y, -d->n.z};
        d->e = -d->e;
    }
    d->code = uint8_t(KxFindVecType(&d->n));
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        vplineOwnTag(d, item);
    vplineOrderBounds(d);
    d->sub =
        KxAltObjectCreate(KxCLID_VOL2DLINE, reinterpret_cast<KxAllocator*>(p1), KxV2LA_Points, corners,
                          KxV2LA_Count, count, KxV2LA_Orientation, 0, KxV2LA_Normal, &subNormal, KxTAG_END);
    if (!d->sub) {
        KxErrPos("kxvpline", __LINE__);
        Kx_Error("kxvpline: no memory for the polygon of %lld corners", static_cast<long long>(count));
        kxVolDeleteWith(created, p1);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t vplineSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    VplineData* d = vplineDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_GET && item->tag == KxFROA_Invert) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->invert;
            continue;
        }
        if (method == KxRM_SET && vplineOwnTag(d, item)) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (method == KxRM_SET) vplineOrderBounds(d);
    return result;
}

int64_t vplineTransform(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    VplineData* d = vplineDataOf(obj);
    if (d->trimCopy || !args) return 1;
    const auto* m = static_cast<const KxMATRIX*>(args);
    if (d->sub) KxSendMsgA3(d->sub, KxRM_TRANSFORM, p1, p2, args);
    KxMxFTransformL(&d->n, m);
    KxMxFTransform(&d->apex, m);
    d->code = uint8_t(KxFindVecType(&d->n));
    return 1;
}

bool vplineInside(const VplineData* d, const KxVECTOR& p) {
    KxVECTOR w{p.x - d->apex.x, p.y - d->apex.y, p.z - d->apex.z};
    double s = kxVolDot(w, d->n, d->code);
    // An end given alone bounds the cone as well.
    if ((d->bounds & 1) && s < d->start) return false;
    if ((d->bounds & 2) && s > d->end) return false;
    if (s == 0 || !d->sub) return false;
    double f = d->e / s;
    KxVECTOR q{d->apex.x + w.x * f, d->apex.y + w.y * f, d->apex.z + w.z * f};
    return KxSendMsgA3(d->sub, KxFROM_ISINSIDE, 0, 0, &q) != 0;
}

int64_t vplineIsInside(void* obj, KxMsgArgs args) {
    if (!args) return 0;
    const VplineData* d = vplineDataOf(obj);
    const auto* p = static_cast<const KxVECTOR*>(args);
    bool in = !kxVolHasNaN(p) && vplineInside(d, *p);
    return in != (d->invert != 0) ? 1 : 0;
}

int64_t vplineStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (item->tag) {
    case KxVPLA_Top:
    case KxVPLA_Normal: return kxVolVectorTag(method, p1, p2, item);
    case KxVPLA_D1:
    case KxVPLA_D2: return kxVolFloatTag(method, p1, p2, item);
    default: break;
    }
    int64_t r = kxVolCornerTag(method, p1, p2, item, KxVPLA_Points, KxVPLA_Count);
    return r >= 0 ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t vplineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return vplineCreate(cl, obj, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG || method == KxFRBOCM_READTAG)
        return vplineStream(cl, obj, method, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    VplineData* d = vplineDataOf(obj);
    switch (method) {
    case KxRM_DELETE:
        if (d->sub && !d->trimCopy) KxSendMsgA3(d->sub, KxRM_DELETE, p1, 0, nullptr);
        d->sub = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_COPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!copy) return 0;
        vplineDataOf(copy)->trimCopy = 0;
        return reinterpret_cast<intptr_t>(kxVolCopyWithSub(copy, &vplineDataOf(copy)->sub, p1));
    }
    case KxFROM_TRIMCOPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) vplineDataOf(copy)->trimCopy = 1;
        return reinterpret_cast<intptr_t>(copy);
    }
    case KxRM_SET:
    case KxRM_GET: return vplineSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return vplineTransform(obj, p1, p2, args);
    case KxFROM_ISINSIDE: return vplineIsInside(obj, args);
    case KxFROM_BBOX: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterVolumePLineClass(KxApp* app) {
    if (vplineClass && KxClassFind(KxCLID_VOLPLINE) == vplineClass) return 1;
    if (!KxRegisterFrObjectClass(app) || !KxRegisterVolume2DLineClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VOLPLINE, vplineDispatcher,
                                kxVolOwnSize<VplineData>(), KxRCA_Name, "kxvpline", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    vplineClass = cl;
    return 1;
}
