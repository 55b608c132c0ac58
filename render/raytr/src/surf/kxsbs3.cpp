// kxsbs3: the raytrace surface of one bicubic Bezier patch, hit through subdivision trees kept in
// per-thread caches.
#include <cmath>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kxsbs3int.h"

KxSbs3Class kxSbs3{};

namespace {

KxClass* sbs3Class = nullptr;
int32_t sbs3LscIndex = 0;

KxClassSetting sbs3Settings[] = {
    {"DataCaching", KxSBS3A_DataCaching, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

inline KxSbs3Data* sbs3Data(KxClass* cl, void* obj) {
    return static_cast<KxSbs3Data*>(KxInstData(cl, obj));
}

void* sbs3Alloc(KxAllocator* alloc, KxSbs3Data* d, uint64_t size) {
    if (alloc) return alloc->alloc(alloc->userData, size, 0, alloc);
    KxAllocator own = kxSurfOwnAllocator(&d->own);
    return own.alloc(own.userData, size, 0, &own);
}

inline void sbs3Blend(double u, double v, double w[4]) {
    w[0] = (1 - u) * (1 - v);
    w[1] = u * (1 - v);
    w[2] = (1 - u) * v;
    w[3] = u * v;
}

double sbs3Double(const KxTagItem* item) {
    return item->value ? *reinterpret_cast<const double*>(item->value) : 0;
}

int64_t sbs3Apply(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    KxSbs3Data* d = sbs3Data(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSBS3A_Points:
            if (item->value) memcpy(d->points, reinterpret_cast<const void*>(item->value), sizeof(d->points));
            break;
        case KxSBS3A_UOffset: d->uOffset = sbs3Double(item); break;
        case KxSBS3A_VOffset: d->vOffset = sbs3Double(item); break;
        case KxSBS3A_UScale: d->uScale = sbs3Double(item); break;
        case KxSBS3A_VScale: d->vScale = sbs3Double(item); break;
        case KxSBS3A_MaxDisplacement: d->maxDisplacement = sbs3Double(item); break;
        case KxSBS3A_Reserved5:
        case KxSBS3A_Reserved6:
        case KxSBS3A_Reserved7:
        case KxSBS3A_CornerNormals:
        case KxSBS3A_MixInterpolation: break;
        case KxFRSURFA_PointRenderAttrs: {
            auto* rec = reinterpret_cast<KxPointRenderAttrs*>(item->value);
            if (rec && rec->common && rec->common->count != 0) {
                rec->extra = d->attrs;
                d->attrs = rec;
            }
            break;
        }
        case KxFRSURFA_CacheIndexCount: break; // taken at creation, where the slots are made
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

// A creation that failed gives the object back to the allocator that made it.
int64_t sbs3Discard(void* created, int64_t alloc) {
    KxSendMsgA3(created, KxRM_DELETE, alloc, 0, nullptr);
    return 0;
}

// Bounds of a displaced patch: the sphere and, when markedly tighter, the cylinder around the mean normal
// that hold the 32 mask points.
bool sbs3DisplacedBounds(KxSbs3Data* d, KxAllocator* alloc) {
    KxVECTOR mask[32], axis;
    kxSbs3MaskPoints(d->points, d->maxDisplacement, mask, &axis);
    double sphere = 0, cylinder = 0;
    for (const KxVECTOR& m : mask) {
        KxVECTOR w{m.x - d->centre.x, m.y - d->centre.y, m.z - d->centre.z};
        double dd = w.x * w.x + w.y * w.y + w.z * w.z, along = w.x * axis.x + w.y * axis.y + w.z * axis.z;
        sphere = std::fmax(sphere, dd);
        cylinder = std::fmax(cylinder, dd - along * along);
    }
    d->radius = std::sqrt(sphere);
    if (d->radius > 1.5 * std::sqrt(cylinder)) {
        d->cylinder = static_cast<KxSbs3Cylinder*>(sbs3Alloc(alloc, d, sizeof(KxSbs3Cylinder)));
        if (!d->cylinder) return false;
        d->cylinder->axis = axis;
        d->cylinder->radius2 = cylinder;
    }
    return true;
}

int64_t sbs3Create(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    KxSbs3Data* d = sbs3Data(cl, created);
    if (!KxTagVal(tags, KxSBS3A_Points, 0)) {
        sbs3Discard(created, p1);
        KX_FAIL("kxsbs3", 100, 0, "kxsbs3: a patch without control points");
    }
    if (auto* normals = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSBS3A_CornerNormals, 0))) {
        d->cornerNormals = static_cast<KxVECTOR*>(sbs3Alloc(alloc, d, 4 * sizeof(KxVECTOR)));
        if (!d->cornerNormals) {
            sbs3Discard(created, p1);
            KX_FAIL("kxsbs3", 101, 0, "kxsbs3: no memory for the corner normals");
        }
        memcpy(d->cornerNormals, normals, 4 * sizeof(KxVECTOR));
    }
    sbs3Apply(cl, created, tags, true);
    d->slotCount = uint16_t(KxTagVal(tags, KxFRSURFA_CacheIndexCount, 0) & 0xffff);
    VAverage(&d->centre, 16, d->points);
    if (d->slotCount) {
        d->slots =
            static_cast<KxPatchSlots*>(sbs3Alloc(alloc, d, uint64_t(d->slotCount) * sizeof(KxPatchSlots)));
        if (!d->slots) {
            sbs3Discard(created, p1);
            KX_FAIL("kxsbs3", 102, 0, "kxsbs3: no memory for the cache slots");
        }
        for (int32_t i = 0; i < d->slotCount; i++)
            d->slots[i] = {{KxPATCHSLOT_NONE, KxPATCHSLOT_NONE, KxPATCHSLOT_NONE}};
    }
    if (d->maxDisplacement > 1e-8) {
        if (!sbs3DisplacedBounds(d, alloc)) {
            sbs3Discard(created, p1);
            KX_FAIL("kxsbs3", 105, 0, "kxsbs3: no memory for the bounding cylinder");
        }
    } else {
        d->radius = VRadius(&d->centre, d->points, 16);
    }
    d->radius2 = d->radius * d->radius;
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (desc && desc->count != 0) {
        if (desc->pointCount < 4) {
            sbs3Discard(created, p1);
            KX_FAIL("kxsbs3", 103, 0, "kxsbs3: point channels of %d points, 4 needed", desc->pointCount);
        }
        KxAllocator own = kxSurfOwnAllocator(&d->own);
        d->attrs = KxInitPointRenderAttrs(alloc ? alloc : &own, desc);
        if (!d->attrs) {
            sbs3Discard(created, p1);
            KX_FAIL("kxsbs3", 104, 0, "kxsbs3: no memory for the point channels");
        }
    }
    if (!kxSbs3.created) {
        kxSbs3.created = 1;
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_INCREASECACHE, 0, 0, nullptr);
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t sbs3Delete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    kxSurfOwnFree(&sbs3Data(cl, obj)->own);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t sbs3Get(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSbs3Data* d = sbs3Data(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        if (!out && item->tag != 0) continue;
        switch (item->tag) {
        case KxSURFA_Radius: *static_cast<double*>(out) = d->radius; break;
        case KxSURFA_Mask:
            // Displaced: the mask goes into the caller's room of KxSURFA_MaxMaskPoints points.
            if (!kxSbs3Displaced(d))
                *static_cast<KxVECTOR**>(out) = d->points;
            else if (KxVECTOR* room = *static_cast<KxVECTOR**>(out))
                kxSbs3MaskPoints(d->points, d->maxDisplacement, room, nullptr);
            break;
        case KxSURFA_MaskPoints: *static_cast<int32_t*>(out) = kxSbs3Displaced(d) ? 32 : 16; break;
        case KxSURFA_Cog: *static_cast<KxVECTOR*>(out) = d->centre; break;
        case KxSURFA_Complexity: *static_cast<int32_t*>(out) = kxSbs3Displaced(d) ? 16 : 8; break;
        case KxFRSURFA_PointRenderAttrs: *static_cast<KxPointRenderAttrs**>(out) = d->attrs; break;
        case KxFRSURFA_MinU: *static_cast<double*>(out) = d->uOffset; break;
        case KxFRSURFA_MaxU: *static_cast<double*>(out) = d->uOffset + d->uScale; break;
        case KxFRSURFA_MinV: *static_cast<double*>(out) = d->vOffset; break;
        case KxFRSURFA_MaxV: *static_cast<double*>(out) = d->vOffset + d->vScale; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

void sbs3ForgetTrees(KxSbs3Data* d) {
    for (int32_t i = 0; i < d->slotCount; i++)
        d->slots[i] = {{KxPATCHSLOT_NONE, KxPATCHSLOT_NONE, KxPATCHSLOT_NONE}};
}

// Whether the material displaces the patch: its render atom's or its own "Surface geometry" phase.
int64_t sbs3AllReady(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ALLREADY, p1, p2, args)) return 0;
    KxSbs3Data* d = sbs3Data(cl, obj);
    if (!kxSbs3Displaced(d)) return 1;
    uint8_t was = d->displace;
    KxMsgArgs bit = kxSbs3.geomPhase >= 0 && kxSbs3.geomPhase < 64
                        ? KxArgWord(int64_t(uint64_t(1) << kxSbs3.geomPhase))
                        : KxArgWord(0);
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    bool decided = false;
    if (!parent) {
        d->displace = 0;
    } else if (KxSendMsgA3(parent, KxFRHM_PHASEUSAGEQUERY, 0, 0, bit)) {
        d->displace = 1;
        decided = true;
    } else {
        decided = d->displace != 0;
    }
    if (!decided && KxSendMsgA3(obj, KxFRHM_PHASEUSAGEQUERY, 0, 0, bit)) d->displace = 1;
    // Trees cut with the other bounds are not searched again.
    if (d->displace != was) sbs3ForgetTrees(d);
    return 1;
}

int64_t sbs3Transform(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSbs3Data* d = sbs3Data(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxsbs3", 110, 0, "kxsbs3: transformation without a matrix");
    KxMxFTransform(&d->centre, m);
    for (KxVECTOR& p : d->points)
        KxMxFTransform(&p, m);
    if (d->cornerNormals)
        for (int32_t i = 0; i < 4; i++)
            KxMxFTransformL(&d->cornerNormals[i], m);
    if (d->cylinder) KxMxFTransformL(&d->cylinder->axis, m);
    // Cached subdivisions of the old position are never used again.
    sbs3ForgetTrees(d);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

// ---- evaluation ----

int64_t sbs3SurfacePoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxSbs3Data* d = sbs3Data(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxsbs3", 130, 0, "kxsbs3: surface point without ray or sample");
    const KxSbs3Hit* h = kxSbs3HitOf(ray->best);
    KxVECTOR n{0, 0, 0};
    double w[4];
    if (d->cornerNormals) {
        sbs3Blend(h->u, h->v, w);
        for (int32_t i = 0; i < 4; i++) {
            const KxVECTOR& c = d->cornerNormals[i];
            n = {n.x + w[i] * c.x, n.y + w[i] * c.y, n.z + w[i] * c.z};
        }
        double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (len > 0) n = {n.x / len, n.y / len, n.z / len};
    } else {
        if (h->leaf && h->leaf->net) {
            if (h->leaf->state != 2) kxSbs3LeafNormals(h->leaf);
            sbs3Blend(h->lu / 3, h->lv / 3, w);
            for (int32_t i = 0; i < 4; i++) {
                const KxVECTOR& c = h->leaf->normals[i];
                n = {n.x + w[i] * c.x, n.y + w[i] * c.y, n.z + w[i] * c.z};
            }
        } else {
            // Searched without a cache: the patch's own normal.
            KxVECTOR du, dv;
            kxSbs3Evaluate(d->points, h->u, h->v, nullptr, &du, &dv);
            n = {du.y * dv.z - du.z * dv.y, du.z * dv.x - du.x * dv.z, du.x * dv.y - du.y * dv.x};
        }
        double l2 = n.x * n.x + n.y * n.y + n.z * n.z;
        if (l2 > 1e-50) {
            double len = std::sqrt(l2);
            n = {n.x / len, n.y / len, n.z / len};
        } else {
            n.y = 0.9999999;
        }
    }
    if (double* out = KxSurfSampleChannel(args, kxSbs3.normalIndex)) out[0] = n.x, out[1] = n.y, out[2] = n.z;
    if (double* out = KxSurfSampleChannel(args, sbs3LscIndex))
        out[0] = ray->best->uv.x, out[1] = ray->best->uv.y, out[2] = 0;
    KxSurfBlendPointAttrs(d->attrs, args, h->u, h->v);
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t sbs3EvaluateUv(int64_t p1, KxMsgArgs args) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args) KX_FAIL("kxsbs3", 131, 0, "kxsbs3: UV without ray or output");
    auto* out = static_cast<KxVECTOR*>(args);
    *out = {ray->best->uv.x, ray->best->uv.y, 0};
    return p1;
}

int64_t sbs3Derivate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSbs3Data* d = sbs3Data(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* samples[2] = {reinterpret_cast<void*>(p2), args};
    if (!ray || !ray->best || !samples[0] || !samples[1])
        KX_FAIL("kxsbs3", 132, 0, "kxsbs3: derivatives without ray or samples");
    const KxSbs3Hit* h = kxSbs3HitOf(ray->best);
    double step = ray->deriveStep;
    KxVECTOR p0;
    kxSbs3Evaluate(d->points, h->u, h->v, &p0, nullptr, nullptr);
    const double params[2][2] = {{h->u + step, h->v}, {h->u, h->v + step}};
    for (int32_t i = 0; i < 2; i++) {
        double u = params[i][0], v = params[i][1];
        if (double* c = KxSurfSampleChannel(samples[i], sbs3LscIndex))
            c[0] = d->uOffset + u * d->uScale, c[1] = d->vOffset + v * d->vScale, c[2] = 0;
        KxSurfBlendPointAttrs(d->attrs, samples[i], u, v);
        if (double* c = KxSurfSampleChannel(samples[i], kxSbs3.ascIndex)) {
            KxVECTOR p;
            kxSbs3Evaluate(d->points, u, v, &p, nullptr, nullptr);
            c[0] += p.x - p0.x, c[1] += p.y - p0.y, c[2] += p.z - p0.z;
        }
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sbs3InitData(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (p2) *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(p2) + kxSbs3.posBase) = 2;
    return kxSbs3Displaced(sbs3Data(cl, obj)) ? 16 : 8;
}

int64_t sbs3GetCogRad(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxSbs3Data* d = sbs3Data(cl, obj);
    if (args) *static_cast<KxVECTOR*>(args) = d->centre;
    if (p1) *reinterpret_cast<double*>(p1) = d->radius;
    return reinterpret_cast<intptr_t>(obj);
}

// ---- tag stream ----

int64_t sbs3WriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) KX_FAIL("kxsbs3", 140, 0, "kxsbs3: tag writer without an item");
    switch (item->tag) {
    case KxSBS3A_Points:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, 16, args);
    case KxSBS3A_CornerNormals:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, 4, args);
    case KxSBS3A_UOffset:
    case KxSBS3A_VOffset:
    case KxSBS3A_UScale:
    case KxSBS3A_VScale:
    case KxSBS3A_MaxDisplacement:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATTAG, p1, 0, args);
    case KxSBS3A_Reserved5: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, args);
    case KxSBS3A_Reserved6:
    case KxSBS3A_Reserved7:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATARRAYTAG, p1, 4, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    }
}

// An array of exactly `count` elements of n doubles: another count is refused, so the setting that
// copies a fixed number never reads past the block.
int64_t sbs3ReadArray(int64_t p1, int64_t p2, KxTagItem* item, int32_t count, int32_t n) {
    void* file = reinterpret_cast<void*>(p1);
    int64_t stored = 0;
    if (!KxReadLong(file, &stored)) return 0;
    if (stored != count)
        KX_FAIL("kxsbs3", 150, 0, "kxsbs3: tag %u holds %lld elements, %d expected", item->tag,
                static_cast<long long>(stored), count);
    auto* alloc = reinterpret_cast<KxAllocator*>(p2);
    uint64_t size = uint64_t(count * n) * 8;
    auto* values =
        static_cast<double*>(alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0));
    if (!values) KX_FAIL("kxsbs3", 151, 0, "kxsbs3: no memory for tag %u", item->tag);
    item->value = reinterpret_cast<intptr_t>(values);
    for (int32_t i = 0; i < count * n; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    return 1;
}

int64_t sbs3ReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) KX_FAIL("kxsbs3", 141, 0, "kxsbs3: tag reader without stream or item");
    switch (item->tag) {
    case KxSBS3A_Points: return sbs3ReadArray(p1, p2, item, 16, 3);
    case KxSBS3A_CornerNormals: return sbs3ReadArray(p1, p2, item, 4, 3);
    case KxSBS3A_UOffset:
    case KxSBS3A_VOffset:
    case KxSBS3A_UScale:
    case KxSBS3A_VScale:
    case KxSBS3A_MaxDisplacement:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READFLOATTAG, p1, p2, args);
    case KxSBS3A_Reserved5: return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    case KxSBS3A_Reserved6:
    case KxSBS3A_Reserved7: return sbs3ReadArray(p1, p2, item, 4, 1);
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    }
}

int64_t sbs3ChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t super = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
    return KxSurfLinkPointAttrs(sbs3Data(cl, obj)->attrs, super, int32_t(p1), args,
                                reinterpret_cast<const char**>(p2));
}

int64_t sbs3Dispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return sbs3Create(cl, obj, p1, p2, args);
    case KxRM_DELETE: return sbs3Delete(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
        return KxSurfSetCachingClassAttrs(cl, obj, static_cast<KxTagItem*>(args), KxSBS3A_DataCaching,
                                          &kxSbs3.dataCaching);
    case KxRM_GETCLATTR:
        return KxSurfGetCachingClassAttrs(cl, obj, static_cast<KxTagItem*>(args), KxSBS3A_DataCaching,
                                          kxSbs3.dataCaching, kxSbs3.hitBase + int32_t(sizeof(KxSbs3Hit)),
                                          kxSbs3.posBase + 8);
    case KxRM_SET: return sbs3Apply(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return sbs3Get(cl, obj, args);
    case KxRM_TRANSFORM: return sbs3Transform(cl, obj, args);
    case KxFROM_ALLREADY: return sbs3AllReady(cl, obj, p1, p2, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM:
        return kxSbs3Hit(sbs3Data(cl, obj), obj, method, p1, static_cast<KxRay*>(args));
    case KxSURFM_EVALUATESURFACEPOINT: return sbs3SurfacePoint(cl, obj, p1, args);
    case KxSURFM_EVALUATEUV: return sbs3EvaluateUv(p1, args);
    case KxSURFM_EVALUATEDERIVATE: return sbs3Derivate(cl, obj, p1, p2, args);
    case KxSURFM_INITPOSDATA:
    case KxSURFM_INITAXDATA: return sbs3InitData(cl, obj, method, p1, p2, args);
    case KxSURFM_INITSHADOWDATA:
        return KxInheritA3(cl, obj, method, p1, p2, args) ? (kxSbs3Displaced(sbs3Data(cl, obj)) ? 16 : 8) : 0;
    case KxSURFM_GETCOGRAD: return sbs3GetCogRad(cl, obj, p1, args);
    case KxSURFCM_ALLOCCACHE: return kxSbs3AllocCache(p1, p2, static_cast<KxTagItem*>(args));
    case KxSURFCM_INITCACHE: return kxSbs3InitCache(p1, args);
    case KxSURFCM_FREECACHE: return kxSbs3FreeCache(args);
    case KxFRBOCM_WRITETAG: return sbs3WriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return sbs3ReadTag(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return sbs3ChannelLink(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t sbs3Install(uint32_t channel) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channel)));
}

} // namespace

KX_API int32_t KxRegisterSurfaceCubicSplineClass(KxApp* app) {
    if (sbs3Class && KxClassFind(KxCLID_SCUBICBSPLINE) == sbs3Class) return 1;
    if (!KxRegisterSurfClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterSurfaceHorizontalChannelClass(app) || !KxRegisterSurfaceVerticalChannelClass(app) ||
        !KxRegisterASCChannelClass(app) || !KxRegisterRNChannelClass(app) ||
        !KxRegisterBumpHeightChannelClass(app) || !KxRegisterPhaseSurfaceGeometryClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASESURFACEGEOMETRY)));
    if (phase < 0) return 0;
    int32_t lsc = sbs3Install(KxCLID_LSCCHANNEL), asc = sbs3Install(KxCLID_ASCCHANNEL),
            normal = sbs3Install(KxCLID_NORMALCHANNEL);
    int32_t hor = sbs3Install(KxCLID_SURFHORCHANNEL), ver = sbs3Install(KxCLID_SURFVERCHANNEL);
    int32_t rn = sbs3Install(KxCLID_RNCHANNEL), bump = sbs3Install(KxCLID_BUMPHEIGHTCHANNEL);
    if (!lsc || !asc || !normal || !hor || !ver || !rn || !bump)
        KX_FAIL("kxsbs3", 10, 0, "kxsbs3: cannot install the ray sample channels");
    kxSbs3 = KxSbs3Class{};
    kxSbs3.dataCaching = 1024;
    kxSbs3.geomPhase = phase;
    kxSbs3.normalIndex = normal;
    kxSbs3.ascIndex = asc;
    kxSbs3.rnIndex = rn;
    kxSbs3.bumpIndex = bump;
    KxClass* cl =
        KxClassCreate(KxCLID_SURFACE, KxCLID_SCUBICBSPLINE, sbs3Dispatcher, int32_t(sizeof(KxSbs3Data)),
                      KxRCA_Name, "Cubic Mesh Rendering", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                      KxRCA_Settings, sbs3Settings, KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &kxSbs3.posBase, KxSURFA_HitSize, &kxSbs3.hitBase,
                    KxSURFA_AxTrimFunc, &kxSbs3.axTrim, KxSURFA_OrigTrimFunc, &kxSbs3.origTrim,
                    KxSURFA_TrimFunc, &kxSbs3.trim, KxSURFA_DataOffset, &kxSbs3.dataOffset, KxTAG_END);
    kxSbs3.cacheIndex = int32_t(
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_REGISTERCACHECLASS, 0, 0, KxArgWord(KxCLID_SCUBICBSPLINE)));
    if (kxSbs3.cacheIndex <= 0) return 0;
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_INCREASECACHE, 0, 0, nullptr);
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, kxSbs3.posBase + 8, KxSURFA_MaxHitSize,
                    kxSbs3.hitBase + int32_t(sizeof(KxSbs3Hit)), KxSURFA_MaxMaskPoints, 32, KxTAG_END);
    sbs3LscIndex = lsc;
    sbs3Class = cl;
    return 1;
}
