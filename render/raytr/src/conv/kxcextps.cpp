// kxcextps: the extruded polygon surface; a prism over a base polygon as one rectangle per edge, with
// rectangle or polygon caps and, on request, a line volume and a slab as its solid.
#include <cmath>

#include "kx/kxd.h"
#include "kxconvint.h"

namespace {

KxClass* cextpsClass = nullptr;

KxVECTOR cextpsSub(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}

// Base and top are parallelograms when the first edge equals the third one reversed.
bool cextpsParallelogram(const KxVECTOR* p, int64_t count) {
    if (count != 4) return false;
    KxVECTOR a = cextpsSub(p[1], p[0]), b = cextpsSub(p[2], p[3]);
    return std::fabs(a.x - b.x) < 1e-8 && std::fabs(a.y - b.y) < 1e-8 && std::fabs(a.z - b.z) < 1e-8;
}

// One cap: a rectangle for a parallelogram, else the polygon converter.
void cextpsCap(KxConvRun& r, const KxVECTOR* p, int64_t count, const KxVECTOR& normal) {
    if (cextpsParallelogram(p, count)) {
        KxVECTOR a = cextpsSub(p[1], p[0]), b = cextpsSub(p[2], p[1]);
        kxConvCompound(r, KxCLID_CRECTANGLE, KxCRECA_P, &p[0], KxCRECA_A, &a, KxCRECA_B, &b, KxCRECA_Normal,
                       &normal, KxCRECA_OneSided, 1, KxCRECA_Infinite, 0, KxTAG_END);
        return;
    }
    kxConvCompound(r, KxCLID_CPOLYGON, KxCPOLYA_Points, p, KxCPOLYA_Count, count, KxCPOLYA_Normal, &normal,
                   KxCPOLYA_OneSided, 1, KxTAG_END);
}

// The side faces: each edge's rectangle, one-sided when the whole polygon lies behind it.
void cextpsSides(KxConvRun& r, const KxVECTOR* p, int64_t count, const KxVECTOR& m, const KxVECTOR& d,
                 bool infinite) {
    for (int64_t i = 0; i < count && !r.failed; i++) {
        const KxVECTOR& at = p[i];
        KxVECTOR e = cextpsSub(p[(i + 1) % count], at), f;
        NormCross(&f, &m, &e);
        bool behind = false, front = false;
        for (int64_t k = 0; k < count; k++) {
            KxVECTOR v = cextpsSub(p[k], at);
            double s = PMul(&v, &f);
            if (s < -1e-8) behind = true;
            if (s > 1e-8) front = true;
        }
        int64_t oneSided = behind && front ? 0 : 1;
        if (oneSided && !behind) f = KxVECTOR{-f.x, -f.y, -f.z};
        kxConvCompound(r, KxCLID_CRECTANGLE, KxCRECA_P, &at, KxCRECA_A, &e, KxCRECA_B, &d, KxCRECA_Normal, &f,
                       KxCRECA_OneSided, oneSided, KxCRECA_Infinite, infinite ? 1 : 0, KxTAG_END);
    }
}

int64_t cextpsCreate(int64_t renderer, KxTagItem* tags) {
    KxTagItem* pointsItem = KxTagFind(KxCEXTPSA_Points, tags);
    KxTagItem* countItem = KxTagFind(KxCEXTPSA_Count, tags);
    KxVECTOR d;
    if (!pointsItem || !pointsItem->value)
        KX_FAIL("kxcextps", __LINE__, 0, "kxcextps: tag KxCEXTPSA_Points missing");
    if (!countItem) KX_FAIL("kxcextps", __LINE__, 0, "kxcextps: tag KxCEXTPSA_Count missing");
    if (!kxConvVec(tags, KxCEXTPSA_Direction, &d))
        KX_FAIL("kxcextps", __LINE__, 0, "kxcextps: tag KxCEXTPSA_Direction missing");
    int64_t count = int32_t(countItem->value);
    if (count < 0 || count > kxConvMaxPoints)
        KX_FAIL("kxcextps", __LINE__, 0, "kxcextps: KxCEXTPSA_Count %lld out of range",
                static_cast<long long>(count));
    bool infinite = kxConvLong(tags, KxCEXTPSA_Infinite, 0) != 0;
    bool bottom = kxConvLong(tags, KxCEXTPSA_BottomCap, 0) != 0;
    bool top = kxConvLong(tags, KxCEXTPSA_TopCap, 0) != 0;
    bool volume = kxConvLong(tags, KxCEXTPSA_Volume, 0) != 0;
    auto* given = reinterpret_cast<const KxVECTOR*>(pointsItem->value);
    count = kxConvUsablePoints(given, count);
    // Fewer than three corners, or no extrusion, enclose nothing.
    if (count < 3 || !(PMul(&d, &d) >= 1e-16)) return 1;

    auto* pts = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(count) * 2 * sizeof(KxVECTOR), 0));
    if (!pts)
        KX_FAIL("kxcextps", __LINE__, 0, "kxcextps: out of memory for %lld points",
                static_cast<long long>(count));
    KxVECTOR* topPts = pts + count;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    for (int64_t i = 0; i < count; i++) {
        pts[i] = given[i];
        kxConvPoint(r, &pts[i]);
    }
    kxConvDir(r, &d);
    for (int64_t i = 0; i < count; i++)
        topPts[i] = KxVECTOR{pts[i].x + d.x, pts[i].y + d.y, pts[i].z + d.z};
    // A base without area (all corners on a line) encloses nothing.
    KxVECTOR m{0, 0, 0};
    if (!KxConvexReferenceNormal(&m, pts, int32_t(count)) || !kxConvOpenInverse(r)) {
        KxFreeMem(pts);
        return r.failed ? 0 : 1;
    }

    cextpsSides(r, pts, count, m, d, infinite);
    KxVECTOR q{0, 0, 0};
    PlaneNormal(&q, pts, int32_t(count));
    double qd = PMul(&q, &d);
    if (qd > 0) q = KxVECTOR{-q.x, -q.y, -q.z};
    double h = std::fabs(qd);
    if (!infinite) {
        if (bottom) cextpsCap(r, pts, count, q);
        KxVECTOR up{-q.x, -q.y, -q.z};
        if (top) cextpsCap(r, topPts, count, up);
    }
    if (volume) {
        KxVECTOR dir = d;
        VNorm(&dir);
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VOLLINE, KxVLA_Points, pts, KxVLA_Dir, &dir, KxVLA_Count,
                        count, KxTAG_END))
            kxConvEnd(r);
        KxVECTOR height{-h * q.x, -h * q.y, -h * q.z};
        if (!infinite && kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &pts[0],
                                     KxVSLA_Direction, &height, KxTAG_END))
            kxConvEnd(r);
    }
    int64_t result = kxConvFinish(r);
    KxFreeMem(pts);
    return result;
}

int64_t cextpsTagOf(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxTagItem* item) {
    switch (item ? item->tag : 0) {
    case KxCEXTPSA_Points: return kxConvPointsTag(method, p1, p2, item, KxCEXTPSA_Count);
    case KxCEXTPSA_Direction: return kxConvVectorTag(method, p1, p2, item);
    case KxCEXTPSA_Count:
    case KxCEXTPSA_Infinite:
    case KxCEXTPSA_BottomCap:
    case KxCEXTPSA_TopCap:
    case KxCEXTPSA_Volume: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, item);
    }
}

int64_t cextpsTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    int64_t done = cextpsTagOf(cl, obj, method, p1, p2, item);
    bool own = item && item->tag >= KxCEXTPSA_Points && item->tag <= KxCEXTPSA_Volume;
    if (!done && own && method == KxFRBOCM_READTAG)
        KX_FAIL("kxcextps", __LINE__, 0, "kxcextps: tag %u cut short", item->tag);
    return done;
}

int64_t cextpsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cextpsCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cextpsTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cextpsClass) cextpsClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCExtrudedPolygonSurfaceClass(KxApp* app) {
    if (cextpsClass && KxClassFind(KxCLID_CEXTPS) == cextpsClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterCRectangleClass(app) ||
        !KxRegisterCPolygonClass(app) || !KxRegisterVolumeLineClass(app) || !KxRegisterVolumeSliceClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CEXTPS, "kxcextps", cextpsDispatcher);
    if (!cl) KX_FAIL("kxcextps", __LINE__, 0, "kxcextps: cannot create class %u", KxCLID_CEXTPS);
    cextpsClass = cl;
    return 1;
}
