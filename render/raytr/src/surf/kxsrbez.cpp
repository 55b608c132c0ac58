// kxsrbez: the raytrace surface of one rational Bezier patch of up to 127 control points, hit through its
// subdivided control polygons kept in per-thread caches.
#include <cmath>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kxsrbezint.h"

KxSrbezClass kxSrbez{};

namespace {

KxClass* srbezClass = nullptr;
KxApp* srbezApp = nullptr;

KxClassSetting srbezSettings[] = {
    {"DataCaching", KxSRBEZA_DataCaching, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

inline KxSrbezData* srbezData(KxClass* cl, void* obj) {
    return static_cast<KxSrbezData*>(KxInstData(cl, obj));
}

void* srbezAlloc(KxAllocator* alloc, KxSrbezData* d, uint64_t size) {
    if (alloc) return alloc->alloc(alloc->userData, size, 0, alloc);
    KxAllocator own = kxSurfOwnAllocator(&d->own);
    return own.alloc(own.userData, size, 0, &own);
}

double srbezDouble(const KxTagItem* item) {
    return item->value ? *reinterpret_cast<const double*>(item->value) : 0;
}

void srbezResetSlots(KxSrbezData* d) {
    for (int32_t i = 0; i < d->slotCount; i++)
        d->slots[i] = {{KxRATSLOT_NONE, KxRATSLOT_NONE, KxRATSLOT_NONE}};
}

// Bounding sphere of the control points, widened by the displacement; ds and dt of the finest cells.
void srbezDerive(KxSrbezData* d) {
    KxVECTOR c{0, 0, 0};
    for (int32_t i = 0; i < d->count; i++)
        c = {c.x + d->points[i].x, c.y + d->points[i].y, c.z + d->points[i].z};
    c = {c.x / d->count, c.y / d->count, c.z / d->count};
    double r2 = 0;
    for (int32_t i = 0; i < d->count; i++) {
        const KxVECTOR4& p = d->points[i];
        double q = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z);
        if (q > r2) r2 = q;
    }
    d->centre = c;
    d->radius = std::sqrt(r2) + (d->maxDisplacement > 0 ? d->maxDisplacement : 0);
    d->radius2 = d->radius * d->radius;
    double cells = std::ldexp(1.0, d->depth);
    d->ds = 1 / ((d->nu - 1) * cells);
    d->dt = 1 / ((d->nv - 1) * cells);
}

// The class-wide figures the caches are made for; a larger net or depth asks the tracer for new caches.
void srbezRaiseFigures(const KxSrbezData* d) {
    bool grow = d->count > kxSrbez.maxPoints || d->depth > kxSrbez.maxDepth;
    if (d->count > kxSrbez.maxPoints) kxSrbez.maxPoints = d->count;
    if (d->depth > kxSrbez.maxDepth) kxSrbez.maxDepth = d->depth;
    if (!kxSrbez.exists) {
        kxSrbez.exists = 1;
        grow = true;
    }
    if (grow) KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_INCREASECACHE, 0, 0, nullptr);
}

// Copies the points of a KxSRBEZA_PointRows value; 0 when a row is missing.
int32_t srbezCopyRows(KxSrbezData* d, const KxTagItem* item) {
    auto* rows = reinterpret_cast<KxVECTOR4* const*>(item->value);
    if (!rows) return 0;
    for (int32_t i = 0; i < d->nv; i++)
        if (!rows[i]) return 0;
    for (int32_t i = 0; i < d->nv; i++)
        memcpy(d->points + i * d->nu, rows[i], size_t(d->nu) * sizeof(KxVECTOR4));
    return 1;
}

// SET (and creation): returns the last tag the superclass accepted; *geometry tells whether points,
// depth or displacement changed.
int64_t srbezApply(KxClass* cl, void* obj, KxTagItem* tags, bool creating, bool* geometry) {
    KxSrbezData* d = srbezData(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSRBEZA_Points:
            if (!item->value) break;
            memcpy(d->points, reinterpret_cast<const void*>(item->value),
                   size_t(d->count) * sizeof(KxVECTOR4));
            *geometry = true;
            break;
        case KxSRBEZA_PointRows:
            if (srbezCopyRows(d, item)) *geometry = true;
            break;
        case KxSRBEZA_UOffset: d->uOffset = srbezDouble(item); break;
        case KxSRBEZA_VOffset: d->vOffset = srbezDouble(item); break;
        case KxSRBEZA_UScale: d->uScale = srbezDouble(item); break;
        case KxSRBEZA_VScale: d->vScale = srbezDouble(item); break;
        case KxSRBEZA_MaxDisplacement:
            d->maxDisplacement = srbezDouble(item);
            *geometry = true;
            break;
        case KxSRBEZA_Subdivision: {
            int32_t depth = int32_t(item->value & 0xff);
            if (depth < 1 || depth > KxRATPATCH_MAXDEPTH) {
                KxErrPos("kxsrbez", 20);
                Kx_Error("kxsrbez: subdivision depth %d outside 1..12", depth);
                break;
            }
            d->depth = int8_t(depth);
            *geometry = true;
            break;
        }
        case KxFRSURFA_CacheIndexCount: break; // the slots are made at creation, for that many threads
        case KxFRSURFA_PointRenderAttrs: {
            auto* rec = reinterpret_cast<KxPointRenderAttrs*>(item->value);
            if (rec && rec->common && rec->common->count != 0) {
                rec->extra = d->attrs;
                d->attrs = rec;
            } else {
                d->attrs = rec;
            }
            break;
        }
        case KxSRBEZA_UCount:
        case KxSRBEZA_VCount:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        case KxSRBEZA_BilinearUV:
        case KxSRBEZA_CornerU:
        case KxSRBEZA_CornerV:
        case KxSRBEZA_CornerNormals: break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

// Corner normals for displacing nets with a collapsed corner edge.
void srbezCollapsedCorners(KxSrbezData* d, KxAllocator* alloc) {
    if (d->cornerNormals || !(d->maxDisplacement > 1e-8)) return;
    const int32_t nu = d->nu, nv = d->nv;
    auto at = [d, nu](int32_t j, int32_t i) { return d->points[i * nu + j]; };
    const int32_t edges[8][4] = {{0, 0, 1, 0},
                                 {0, 0, 0, 1},
                                 {nu - 1, 0, nu - 2, 0},
                                 {nu - 1, 0, nu - 1, 1},
                                 {0, nv - 1, 1, nv - 1},
                                 {0, nv - 1, 0, nv - 2},
                                 {nu - 1, nv - 1, nu - 2, nv - 1},
                                 {nu - 1, nv - 1, nu - 1, nv - 2}};
    bool collapsed = false;
    for (const auto& e : edges) {
        KxVECTOR4 a = at(e[0], e[1]), b = at(e[2], e[3]);
        double l2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
        if (l2 < 1e-12) collapsed = true;
    }
    if (!collapsed) return;
    auto* corners = static_cast<KxVECTOR*>(srbezAlloc(alloc, d, 4 * sizeof(KxVECTOR)));
    if (!corners) return;
    KxVECTOR normals[KxRATPATCH_MAXPOINTS];
    if (!KxRatPatchNetNormals(d, normals)) return;
    corners[0] = normals[0];
    corners[1] = normals[nu - 1];
    corners[2] = normals[(nv - 1) * nu];
    corners[3] = normals[nv * nu - 1];
    d->cornerNormals = corners;
}

// A failed creation deletes the object through the allocator it was made with.
void* srbezFail(void* obj, KxAllocator* alloc, int32_t line, const char* text) {
    KxSendMsgA3(obj, KxRM_DELETE, reinterpret_cast<intptr_t>(alloc), 0, nullptr);
    KxErrPos("kxsrbez", line);
    Kx_Error("kxsrbez: %s", text);
    return nullptr;
}

int64_t srbezCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    KxSrbezData* d = srbezData(cl, created);
    int64_t nu = KxTagVal(tags, KxSRBEZA_UCount, 0), nv = KxTagVal(tags, KxSRBEZA_VCount, 0);
    if (nu < 2 || nv < 2 || nu * nv > KxRATPATCH_MAXPOINTS) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        KX_FAIL("kxsrbez", 100, 0, "kxsrbez: a net of %lld x %lld points (2 x 2 up to 127 points)",
                static_cast<long long>(nu), static_cast<long long>(nv));
    }
    if (KxTagItem* sub = KxTagFind(KxSRBEZA_Subdivision, tags)) {
        int64_t depth = sub->value & 0xff;
        if (depth < 1 || depth > KxRATPATCH_MAXDEPTH) {
            KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
            KX_FAIL("kxsrbez", 99, 0, "kxsrbez: subdivision depth %lld outside 1..12",
                    static_cast<long long>(depth));
        }
    }
    d->nu = int8_t(nu);
    d->nv = int8_t(nv);
    d->count = int8_t(nu * nv);
    if (!KxTagVal(tags, KxSRBEZA_Points, 0) && !KxTagVal(tags, KxSRBEZA_PointRows, 0))
        return reinterpret_cast<intptr_t>(srbezFail(created, alloc, 101, "a net without control points"));
    auto* cu = reinterpret_cast<const double*>(KxTagVal(tags, KxSRBEZA_CornerU, 0));
    auto* cv = reinterpret_cast<const double*>(KxTagVal(tags, KxSRBEZA_CornerV, 0));
    if (cu && cv) {
        d->cornerUv = static_cast<double*>(srbezAlloc(alloc, d, 8 * sizeof(double)));
        if (!d->cornerUv)
            return reinterpret_cast<intptr_t>(srbezFail(created, alloc, 102, "no memory for corner UVs"));
        memcpy(d->cornerUv, cu, 4 * sizeof(double));
        memcpy(d->cornerUv + 4, cv, 4 * sizeof(double));
    }
    if (auto* normals = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSRBEZA_CornerNormals, 0))) {
        d->cornerNormals = static_cast<KxVECTOR*>(srbezAlloc(alloc, d, 4 * sizeof(KxVECTOR)));
        if (!d->cornerNormals)
            return reinterpret_cast<intptr_t>(srbezFail(created, alloc, 103, "no memory for corner normals"));
        memcpy(d->cornerNormals, normals, 4 * sizeof(KxVECTOR));
    }
    d->depth = 2;
    d->points = static_cast<KxVECTOR4*>(srbezAlloc(alloc, d, uint64_t(d->count) * sizeof(KxVECTOR4)));
    if (!d->points)
        return reinterpret_cast<intptr_t>(srbezFail(created, alloc, 104, "no memory for the control points"));
    bool geometry = false;
    srbezApply(cl, created, tags, true, &geometry);
    d->slotCount = uint16_t(KxTagVal(tags, KxFRSURFA_CacheIndexCount, 0) & 0xffff);
    if (d->slotCount) {
        d->slots = static_cast<KxRatPatchSlots*>(
            srbezAlloc(alloc, d, uint64_t(d->slotCount) * sizeof(KxRatPatchSlots)));
        if (!d->slots)
            return reinterpret_cast<intptr_t>(
                srbezFail(created, alloc, 105, "no memory for the cache slots"));
        srbezResetSlots(d);
    }
    srbezDerive(d);
    srbezCollapsedCorners(d, alloc);
    srbezRaiseFigures(d);
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (desc && desc->count != 0) {
        if (desc->pointCount < 4)
            return reinterpret_cast<intptr_t>(
                srbezFail(created, alloc, 106, "point channels of fewer than 4 points"));
        KxAllocator own = kxSurfOwnAllocator(&d->own);
        KxPointRenderAttrs* rec = KxInitPointRenderAttrs(alloc ? alloc : &own, desc);
        if (!rec)
            return reinterpret_cast<intptr_t>(
                srbezFail(created, alloc, 107, "no memory for the point channels"));
        rec->extra = d->attrs;
        d->attrs = rec;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t srbezDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    kxSurfOwnFree(&srbezData(cl, obj)->own);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t srbezSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSrbezData* d = srbezData(cl, obj);
    bool geometry = false;
    int64_t result = srbezApply(cl, obj, static_cast<KxTagItem*>(args), false, &geometry);
    if (geometry) {
        // New points, depth or displacement: bounds and cell sizes follow, cached trees are dropped.
        srbezDerive(d);
        srbezRaiseFigures(d);
        srbezResetSlots(d);
    }
    return result;
}

// The mask: control points, or with displacement each point moved out and in along its normal.
void srbezMask(const KxSrbezData* d, KxVECTOR* out) {
    if (!kxSrbezDisplacing(d)) {
        for (int32_t i = 0; i < d->count; i++)
            out[i] = {d->points[i].x, d->points[i].y, d->points[i].z};
        return;
    }
    KxVECTOR n[KxRATPATCH_MAXPOINTS];
    if (!KxRatPatchNetNormals(d, n)) return;
    double m = d->maxDisplacement;
    for (int32_t i = 0; i < d->count; i++) {
        const KxVECTOR4& p = d->points[i];
        out[2 * i] = {p.x + m * n[i].x, p.y + m * n[i].y, p.z + m * n[i].z};
        out[2 * i + 1] = {p.x - m * n[i].x, p.y - m * n[i].y, p.z - m * n[i].z};
    }
}

int64_t srbezGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSrbezData* d = srbezData(cl, obj);
    int64_t result = 0;
    bool displacing = kxSrbezDisplacing(d);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxSURFA_Radius:
            if (out) *static_cast<double*>(out) = d->radius;
            break;
        case KxSURFA_Cog:
            if (out) *static_cast<KxVECTOR*>(out) = d->centre;
            break;
        case KxSURFA_MaskPoints:
            if (out) *static_cast<int32_t*>(out) = displacing ? 2 * d->count : d->count;
            break;
        case KxSURFA_Mask:
            if (out && *static_cast<KxVECTOR**>(out)) srbezMask(d, *static_cast<KxVECTOR**>(out));
            break;
        case KxSURFA_Complexity:
            if (out) *static_cast<int32_t*>(out) = displacing ? 16 : 8;
            break;
        case KxFRSURFA_PointRenderAttrs:
            if (out) *static_cast<KxPointRenderAttrs**>(out) = d->attrs;
            break;
        case KxFRSURFA_MinU:
            if (out) *static_cast<double*>(out) = d->uOffset;
            break;
        case KxFRSURFA_MaxU:
            if (out) *static_cast<double*>(out) = d->uOffset + d->uScale;
            break;
        case KxFRSURFA_MinV:
            if (out) *static_cast<double*>(out) = d->vOffset;
            break;
        case KxFRSURFA_MaxV:
            if (out) *static_cast<double*>(out) = d->vOffset + d->vScale;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t srbezTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSrbezData* d = srbezData(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxsrbez", 110, 0, "kxsrbez: transformation without a matrix");
    KxMxFTransform(&d->centre, m);
    for (int32_t i = 0; i < d->count; i++) {
        KxVECTOR p{d->points[i].x, d->points[i].y, d->points[i].z};
        KxMxFTransform(&p, m);
        d->points[i].x = p.x, d->points[i].y = p.y, d->points[i].z = p.z;
    }
    if (d->cornerNormals)
        for (int32_t i = 0; i < 4; i++)
            KxMxFTransformL(&d->cornerNormals[i], m);
    srbezResetSlots(d);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

int64_t srbezAllReady(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ALLREADY, p1, p2, args)) return 0;
    KxSrbezData* d = srbezData(cl, obj);
    d->displace = 0;
    if (!kxSrbezDisplacing(d) || kxSrbez.phaseIndex < 0 || kxSrbez.phaseIndex > 30) return 1;
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    auto bit = KxArgWord(1u << kxSrbez.phaseIndex);
    if ((parent && KxSendMsgA3(parent, KxFRHM_PHASEUSAGEQUERY, 0, 0, bit)) ||
        KxSendMsgA3(obj, KxFRHM_PHASEUSAGEQUERY, 0, 0, bit))
        d->displace = 1;
    return 1;
}

int64_t srbezEvaluateUv(int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxsrbez", 131, 0, "kxsrbez: UV without ray or output");
    *static_cast<KxVECTOR*>(args) = {ray->best->uv.x, ray->best->uv.y, 0};
    return reinterpret_cast<intptr_t>(args);
}

int64_t srbezInitData(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (p2 && method != KxSURFM_INITSHADOWDATA) *kxSrbezStateOf(reinterpret_cast<void*>(p2)) = 2;
    return kxSrbezDisplacing(srbezData(cl, obj)) ? 16 : 8;
}

int64_t srbezGetCogRad(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxSrbezData* d = srbezData(cl, obj);
    if (args) *static_cast<KxVECTOR*>(args) = d->centre;
    if (p1) *reinterpret_cast<double*>(p1) = d->radius;
    return reinterpret_cast<intptr_t>(obj);
}

// ---- tag stream ----

int64_t srbezWriteRows(void* file, const KxTagItem* list, const KxTagItem* item) {
    int64_t nu = KxTagVal(const_cast<KxTagItem*>(list), KxSRBEZA_UCount, 0);
    int64_t nv = KxTagVal(const_cast<KxTagItem*>(list), KxSRBEZA_VCount, 0);
    auto* rows = reinterpret_cast<KxVECTOR4* const*>(item->value);
    if (nu < 0 || nv < 0 || nu * nv > KxRATPATCH_MAXPOINTS || (!rows && nu * nv != 0))
        KX_FAIL("kxsrbez", 142, 0, "kxsrbez: cannot write rows of %lld x %lld points",
                static_cast<long long>(nu), static_cast<long long>(nv));
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(KxSRBEZA_Points))) ||
        !KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(nu * nv))))
        return 0;
    for (int64_t i = 0; i < nv; i++) {
        if (!rows[i]) KX_FAIL("kxsrbez", 143, 0, "kxsrbez: row %lld missing", static_cast<long long>(i));
        for (int64_t j = 0; j < nu; j++)
            if (!KxVector4Write(&rows[i][j], file)) return 0;
    }
    return 1;
}

int64_t srbezWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) KX_FAIL("kxsrbez", 140, 0, "kxsrbez: tag writer without stream or item");
    auto* list = reinterpret_cast<KxTagItem*>(p2);
    switch (item->tag) {
    case KxSRBEZA_Points: {
        int64_t n = list ? (KxTagVal(list, KxSRBEZA_UCount, 0) * KxTagVal(list, KxSRBEZA_VCount, 0)) : 0;
        if (n < 0 || n > KxRATPATCH_MAXPOINTS)
            KX_FAIL("kxsrbez", 144, 0, "kxsrbez: cannot write %lld points", static_cast<long long>(n));
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTOR4ARRAYTAG, p1, n, args);
    }
    case KxSRBEZA_PointRows:
        if (!list) KX_FAIL("kxsrbez", 145, 0, "kxsrbez: point rows without the tag list");
        return srbezWriteRows(reinterpret_cast<void*>(p1), list, item);
    case KxSRBEZA_UOffset:
    case KxSRBEZA_VOffset:
    case KxSRBEZA_UScale:
    case KxSRBEZA_VScale:
    case KxSRBEZA_MaxDisplacement:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATTAG, p1, 0, args);
    case KxSRBEZA_UCount:
    case KxSRBEZA_VCount:
    case KxSRBEZA_Subdivision:
    case KxSRBEZA_BilinearUV:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, args);
    case KxSRBEZA_CornerU:
    case KxSRBEZA_CornerV:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATARRAYTAG, p1, 4, args);
    case KxSRBEZA_CornerNormals:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, 4, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    }
}

// An array of at most `most` elements of n doubles in a block with room for `room` elements (zero-filled
// behind the stored ones), so that creation, which copies by the counts of other tags, never reads past it.
int64_t srbezReadArray(int64_t p1, int64_t p2, KxTagItem* item, int32_t least, int32_t most, int32_t room,
                       int32_t n) {
    void* file = reinterpret_cast<void*>(p1);
    int64_t stored = 0;
    if (!KxReadLong(file, &stored)) return 0;
    if (stored < least || stored > most)
        KX_FAIL("kxsrbez", 150, 0, "kxsrbez: tag %u holds %lld elements (%d to %d)", item->tag,
                static_cast<long long>(stored), least, most);
    auto* alloc = reinterpret_cast<KxAllocator*>(p2);
    uint64_t size = uint64_t(room) * uint64_t(n) * sizeof(double);
    auto* values = static_cast<double*>(alloc ? alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc)
                                              : KxAllocMem(size, KxMEMF_CLEAR));
    if (!values) KX_FAIL("kxsrbez", 151, 0, "kxsrbez: no memory for tag %u", item->tag);
    memset(values, 0, size);
    item->value = reinterpret_cast<intptr_t>(values);
    for (int64_t i = 0; i < stored * n; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    return 1;
}

int64_t srbezReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) KX_FAIL("kxsrbez", 141, 0, "kxsrbez: tag reader without stream or item");
    switch (item->tag) {
    case KxSRBEZA_Points:
        return srbezReadArray(p1, p2, item, 0, KxRATPATCH_MAXPOINTS, KxRATPATCH_MAXPOINTS, 4);
    case KxSRBEZA_CornerU:
    case KxSRBEZA_CornerV: return srbezReadArray(p1, p2, item, 4, 4, 4, 1);
    case KxSRBEZA_CornerNormals: return srbezReadArray(p1, p2, item, 4, 4, 4, 3);
    case KxSRBEZA_UOffset:
    case KxSRBEZA_VOffset:
    case KxSRBEZA_UScale:
    case KxSRBEZA_VScale:
    case KxSRBEZA_MaxDisplacement:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READFLOATTAG, p1, p2, args);
    case KxSRBEZA_UCount:
    case KxSRBEZA_VCount:
        if (!KxReadLong(reinterpret_cast<void*>(p1), &item->value)) return 0;
        if (item->value < 0 || item->value > KxRATPATCH_MAXPOINTS)
            KX_FAIL("kxsrbez", 153, 0, "kxsrbez: count %lld outside 0..127",
                    static_cast<long long>(item->value));
        return 1;
    case KxSRBEZA_Subdivision:
    case KxSRBEZA_BilinearUV: return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    case KxSRBEZA_PointRows: KX_FAIL("kxsrbez", 152, 0, "kxsrbez: point rows in a tag stream");
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    }
}

int64_t srbezChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t super = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
    return KxSurfLinkPointAttrs(srbezData(cl, obj)->attrs, super, int32_t(p1), args,
                                reinterpret_cast<const char**>(p2));
}

int64_t srbezDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return srbezCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return srbezDelete(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
        return KxSurfSetCachingClassAttrs(cl, obj, static_cast<KxTagItem*>(args), KxSRBEZA_DataCaching,
                                          &kxSrbez.dataCaching);
    case KxRM_GETCLATTR:
        return KxSurfGetCachingClassAttrs(cl, obj, static_cast<KxTagItem*>(args), KxSRBEZA_DataCaching,
                                          kxSrbez.dataCaching, kxSrbez.hitBase + int32_t(sizeof(KxSrbezHit)),
                                          kxSrbez.posBase + 8);
    case KxRM_SET: return srbezSet(cl, obj, args);
    case KxRM_GET: return srbezGet(cl, obj, args);
    case KxRM_TRANSFORM: return srbezTransform(cl, obj, args);
    case KxFROM_ALLREADY: return srbezAllReady(cl, obj, p1, p2, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM:
        return kxSrbezHit(srbezData(cl, obj), obj, method, p1, static_cast<KxRay*>(args));
    case KxSURFM_EVALUATESURFACEPOINT: return kxSrbezSurfacePoint(cl, obj, srbezData(cl, obj), p1, args);
    case KxSURFM_EVALUATEUV: return srbezEvaluateUv(p1, args);
    case KxSURFM_EVALUATEDERIVATE: return kxSrbezDerivate(obj, srbezData(cl, obj), p1, p2, args);
    case KxSURFM_INITPOSDATA:
    case KxSURFM_INITAXDATA:
    case KxSURFM_INITSHADOWDATA: return srbezInitData(cl, obj, method, p1, p2, args);
    case KxSURFM_GETCOGRAD: return srbezGetCogRad(cl, obj, p1, args);
    case KxSURFCM_ALLOCCACHE: return kxSrbezAllocCache(p1, p2, static_cast<KxTagItem*>(args));
    case KxSURFCM_INITCACHE: return kxSrbezInitCache(p1, args);
    case KxSURFCM_FREECACHE: return kxSrbezFreeCache(args);
    case KxFRBOCM_WRITETAG: return srbezWriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return srbezReadTag(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return srbezChannelLink(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t srbezInstall(uint32_t channel) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channel)));
}

} // namespace

KX_API int32_t KxRegisterSurfaceRationalBezierClass(KxApp* app) {
    if (srbezClass && KxClassFind(KxCLID_SRATBEZIER) == srbezClass) return 1;
    srbezApp = app;
    if (!KxRegisterSurfClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterSurfaceHorizontalChannelClass(app) || !KxRegisterSurfaceVerticalChannelClass(app) ||
        !KxRegisterASCChannelClass(app) || !KxRegisterRNChannelClass(app) ||
        !KxRegisterBumpHeightChannelClass(app) || !KxRegisterPhaseSurfaceGeometryClass(app))
        return 0;
    int32_t asc = srbezInstall(KxCLID_ASCCHANNEL), lsc = srbezInstall(KxCLID_LSCCHANNEL),
            normal = srbezInstall(KxCLID_NORMALCHANNEL), hor = srbezInstall(KxCLID_SURFHORCHANNEL),
            ver = srbezInstall(KxCLID_SURFVERCHANNEL), rn = srbezInstall(KxCLID_RNCHANNEL),
            bump = srbezInstall(KxCLID_BUMPHEIGHTCHANNEL);
    if (!asc || !lsc || !normal || !hor || !ver || !rn || !bump)
        KX_FAIL("kxsrbez", 10, 0, "kxsrbez: cannot install the ray sample channels");
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASESURFACEGEOMETRY)));
    if (phase < 0) KX_FAIL("kxsrbez", 11, 0, "kxsrbez: cannot install the surface geometry phase");
    // A class registered anew (another application) keeps no figures of earlier surfaces.
    kxSrbez = KxSrbezClass{};
    kxSrbez.dataCaching = 512;
    kxSrbez.maxPoints = 16;
    kxSrbez.maxDepth = 2;
    KxClass* cl =
        KxClassCreate(KxCLID_SURFACE, KxCLID_SRATBEZIER, srbezDispatcher, int32_t(sizeof(KxSrbezData)),
                      KxRCA_Name, "NURBS Mesh Rendering", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                      KxRCA_Settings, srbezSettings, KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &kxSrbez.posBase, KxSURFA_HitSize, &kxSrbez.hitBase,
                    KxSURFA_AxTrimFunc, &kxSrbez.axTrim, KxSURFA_OrigTrimFunc, &kxSrbez.origTrim,
                    KxSURFA_TrimFunc, &kxSrbez.trim, KxSURFA_DataOffset, &kxSrbez.dataOffset, KxTAG_END);
    kxSrbez.cacheIndex = int32_t(
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_REGISTERCACHECLASS, 0, 0, KxArgWord(KxCLID_SRATBEZIER)));
    if (kxSrbez.cacheIndex <= 0) KX_FAIL("kxsrbez", 12, 0, "kxsrbez: no cache index");
    // Masks of displacing nets list every control point twice: up to 254 points.
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, kxSrbez.posBase + 8, KxSURFA_MaxHitSize,
                    kxSrbez.hitBase + int32_t(sizeof(KxSrbezHit)), KxSURFA_MaxMaskPoints,
                    2 * KxRATPATCH_MAXPOINTS, KxTAG_END);
    kxSrbez.ascIndex = asc, kxSrbez.lscIndex = lsc, kxSrbez.normalIndex = normal;
    kxSrbez.horIndex = hor, kxSrbez.verIndex = ver, kxSrbez.rnIndex = rn, kxSrbez.bumpIndex = bump;
    kxSrbez.phaseIndex = phase;
    srbezClass = cl;
    return 1;
}
