// kxcpmid: the polymid converter; a pyramid over a polygon becomes one triangle (or, infinite, one
// wedge-trimmed plane) per side, a base face and, on request, the pyramid volume closed by a half-space.
#include <cmath>

#include "../vol/kxstreamarr.h"
#include "kxconvint.h"

int32_t kxRegisterVolumePolymid(KxApp* app);

namespace {

KxClass* cpmidClass = nullptr;

constexpr int64_t cpmidMaxCount = int64_t(1) << 22;

KxVECTOR cpmidSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double cpmidDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The sides: a triangle each, or for an infinite pyramid a plane cut to the wedge between the rays
// from the top through both corners. The side normal points away from the polygon.
void cpmidSides(KxConvRun& r, const KxVECTOR& top, const KxVECTOR* p, int64_t n, bool infinite) {
    for (int64_t i = 0; i < n && !r.failed; i++) {
        int64_t j = i + 1 == n ? 0 : i + 1;
        KxVECTOR a = cpmidSub(p[i], top), b = cpmidSub(p[j], top), m;
        VCross(&m, &a, &b);
        if (!(cpmidDot(m, m) > 1e-24)) continue; // the top lies on this edge's line: no face
        NormCross(&m, &a, &b);
        bool below = false, above = false;
        for (int64_t k = 0; k < n; k++) {
            double d = cpmidDot(cpmidSub(p[k], p[i]), m);
            below = below || d < -1e-8;
            above = above || d > 1e-8;
        }
        if (!below) m = {-m.x, -m.y, -m.z};
        int64_t oneSided = below && above ? 0 : 1;
        if (infinite) {
            double radius = 10000000000.0;
            KxVECTOR ab, ba;
            VOrt(&ab, &a, &b);
            VOrt(&ba, &b, &a);
            if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SPLANE, KxSPLANEA_Center, &p[i], KxSPLANEA_Normal,
                            &m, KxSPLANEA_Onesided, oneSided, KxSURFA_Radius, &radius, KxTAG_END)) {
                if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &top,
                                KxVHSPA_Direction, &ab, KxTAG_END))
                    kxConvEnd(r);
                if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &top,
                                KxVHSPA_Direction, &ba, KxTAG_END))
                    kxConvEnd(r);
                kxConvEnd(r);
            }
        } else {
            KxVECTOR corners[3] = {top, p[i], p[j]};
            if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_STRIANGLE, KxSTRIA_Vertices, corners,
                            KxSTRIA_GeometricNormal, &m, KxSTRIA_Convex, oneSided, KxTAG_END))
                kxConvEnd(r);
        }
    }
}

int64_t cpmidCreate(int64_t renderer, KxTagItem* tags) {
    KxTagItem* pointsItem = KxTagFind(KxCPMA_Points, tags);
    KxTagItem* countItem = KxTagFind(KxCPMA_Count, tags);
    if (!pointsItem || !pointsItem->value)
        KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: tag KxCPMA_Points missing");
    if (!countItem) KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: tag KxCPMA_Count missing");
    KxVECTOR top;
    if (!kxConvVec(tags, KxCPMA_Top, &top))
        KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: tag KxCPMA_Top missing");
    const auto* given = reinterpret_cast<const KxVECTOR*>(pointsItem->value);
    int64_t n = int32_t(countItem->value);
    if (n < 0 || n > cpmidMaxCount)
        KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: KxCPMA_Count %lld out of range", static_cast<long long>(n));
    n = kxStreamArrayLimit(given, n);
    if (n < 3) return 1;
    bool infinite = kxConvLong(tags, KxCPMA_Infinite, 0) != 0;
    bool noBase = infinite || kxConvLong(tags, KxCPMA_NoBase, 0) != 0;
    bool volume = kxConvLong(tags, KxCPMA_Volume, 0) != 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    auto* p = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR), 0));
    if (!p) KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: no memory for %lld corners", static_cast<long long>(n));
    kxConvGetTransform(r);
    for (int64_t i = 0; i < n; i++) {
        p[i] = given[i];
        kxConvPoint(r, &p[i]);
    }
    kxConvPoint(r, &top);

    KxVECTOR base{0, 0, 0};
    PlaneNormal(&base, p, int32_t(n));
    double height = cpmidDot(base, cpmidSub(p[0], top));
    if (height < 0) base = {-base.x, -base.y, -base.z};
    // A top in the plane of its base (or a base without area) bounds no solid.
    if (!(std::fabs(height) >= 1e-8) || !(cpmidDot(base, base) > 0.5)) {
        KxFreeMem(p);
        return 1;
    }
    if (kxConvOpenInverse(r)) cpmidSides(r, top, p, n, infinite);
    if (!noBase && !r.failed) {
        KxVECTOR e10 = cpmidSub(p[1], p[0]), e23 = n == 4 ? cpmidSub(p[2], p[3]) : e10;
        bool parallelogram = n == 4 && std::fabs(e10.x - e23.x) <= 1e-8 && std::fabs(e10.y - e23.y) <= 1e-8 &&
                             std::fabs(e10.z - e23.z) <= 1e-8;
        if (parallelogram) {
            KxVECTOR b = cpmidSub(p[2], p[1]);
            kxConvCompound(r, KxCLID_CRECTANGLE, KxCRECA_P, &p[0], KxCRECA_A, &e10, KxCRECA_B, &b,
                           KxCRECA_Normal, &base, KxCRECA_OneSided, 1, KxTAG_END);
        } else {
            kxConvCompound(r, KxCLID_CPOLYGON, KxCPOLYA_Points, p, KxCPOLYA_Count, n, KxCPOLYA_Normal, &base,
                           KxCPOLYA_OneSided, 1, KxTAG_END);
        }
    }
    if (volume && !r.failed) {
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VOLPOLYMID, KxVPMA_Count, n, KxVPMA_Points, p,
                        KxVPMA_Top, &top, KxTAG_END))
            kxConvEnd(r);
        KxVECTOR down{-base.x, -base.y, -base.z};
        if (!infinite && kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &p[0],
                                     KxVHSPA_Direction, &down, KxTAG_END))
            kxConvEnd(r);
    }
    int64_t result = kxConvFinish(r);
    KxFreeMem(p);
    return result;
}

int64_t cpmidTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxCPMA_Points: {
        if (!write) return kxStreamReadArray(p1, p2, item, 3);
        int64_t count = p2 ? int32_t(KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxCPMA_Count, 0)) : 0;
        count = kxStreamArrayLimit(reinterpret_cast<const void*>(item->value), count < 0 ? 0 : count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, count, item);
    }
    case KxCPMA_Top: {
        void* file = reinterpret_cast<void*>(p1);
        if (write) {
            if (!item->value) KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: tag KxCPMA_Top without a vector");
            return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->tag))) &&
                           KxVectorWrite(reinterpret_cast<const KxVECTOR*>(item->value), file)
                       ? 1
                       : 0;
        }
        auto* a = reinterpret_cast<KxAllocator*>(p2);
        auto* v = static_cast<KxVECTOR*>(a ? a->alloc(a->userData, sizeof(KxVECTOR), 0, a)
                                           : KxAllocMem(sizeof(KxVECTOR), 0));
        if (!v) KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: no memory for KxCPMA_Top");
        if (!KxVectorRead(v, file)) {
            if (!a)
                KxFreeMem(v);
            else if (a->free)
                a->free(a->userData, v, sizeof(KxVECTOR));
            KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: tag KxCPMA_Top cut short");
        }
        item->value = reinterpret_cast<intptr_t>(v);
        return 1;
    }
    case KxCPMA_Count:
    case KxCPMA_Infinite:
    case KxCPMA_NoBase:
    case KxCPMA_Volume:
        if (write)
            return KxSendMsgA3(reinterpret_cast<void*>(p1), KxFM_WRITELONG, 0, 0,
                               KxArgWord(int32_t(item->tag))) &&
                           KxSendMsgA3(reinterpret_cast<void*>(p1), KxFM_WRITELONG, 0, 0,
                                       KxArgWord(int32_t(item->value)))
                       ? 1
                       : 0;
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t cpmidDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cpmidCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cpmidTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cpmidClass) cpmidClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCPolymidClass(KxApp* app) {
    if (cpmidClass && KxClassFind(KxCLID_CPOLYMID) == cpmidClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterCRectangleClass(app) ||
        !KxRegisterCPolygonClass(app) || !KxRegisterVolumeLineClass(app) || !kxRegisterVolumePolymid(app) ||
        !KxRegisterVolumeHalfspaceClass(app) || !KxRegisterSurfaceTriangleClass(app) ||
        !KxRegisterSurfacePlaneClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CPOLYMID, "kxcpmid", cpmidDispatcher);
    if (!cl) KX_FAIL("kxcpmid", __LINE__, 0, "kxcpmid: cannot create class %u", KxCLID_CPOLYMID);
    cpmidClass = cl;
    return 1;
}
