// kxscbtube: one cubic Bezier segment of a curve rendered as a tube of circular cross-section, hit through
// subdivision trees kept in per-thread caches.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfnet.h"
#include "kxscbtubeint.h"

KxTubeClass kxTube{};

namespace {

KxClass* tubeClass = nullptr;
constexpr double tubeTurn = 6.2831853072;

KxClassSetting tubeSettings[] = {
    {"DataCaching", KxSCBTUBEA_DataCaching, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

KxStringEntry tubeTexts[] = {
    {"UnknownChannel", const_cast<char*>("Unknown channel used for curve radius: "), 0}};
KxStringEntry* tubeLocale = nullptr;
char tubeMessage[100];

inline KxTubeData* tubeData(KxClass* cl, void* obj) {
    return static_cast<KxTubeData*>(KxInstData(cl, obj));
}

inline KxVECTOR tubeCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline KxVECTOR tubeUnit(KxVECTOR v) {
    double l = std::sqrt(kxTubeDot(v, v));
    return l != 0 ? KxVECTOR{v.x / l, v.y / l, v.z / l} : v;
}

void* tubeAlloc(KxAllocator* alloc, KxTubeData* d, uint64_t size) {
    if (alloc) return alloc->alloc(alloc->userData, size, 0, alloc);
    KxAllocator own = kxSurfOwnAllocator(&d->own);
    return own.alloc(own.userData, size, 0, &own);
}

double tubeDouble(const KxTagItem* item) {
    return item->value ? *reinterpret_cast<const double*>(item->value) : 0;
}

void tubeClearSlots(KxTubeData* d) {
    for (int32_t i = 0; i < d->slotCount && d->slots; i++)
        d->slots[i] = {{KxTUBESLOT_NONE, KxTUBESLOT_NONE, KxTUBESLOT_NONE}};
}

// Chord, bound and curved flag from the control points; cached trees of the old shape are dropped; a finer
// level than any before raises the leaf size of the caches.
void tubeRenew(KxTubeData* d) {
    double e = kxTubeChord(d->p, &d->chord, &d->length);
    d->flags = uint8_t(e > 1e-8 ? d->flags | KxTUBEF_CURVED : d->flags & ~KxTUBEF_CURVED);
    double r = std::fmax(d->r0, d->r1) + d->maxDisplacement + e;
    d->bound2 = r * r;
    tubeClearSlots(d);
    if (d->level > kxTube.maxLevel) {
        kxTube.maxLevel = d->level;
        kxTube.capacity = kxTubeLeafPoints(d->level);
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_INCREASECACHE, 0, 0, nullptr);
    }
}

// Applies the class's tags; answers -1 when memory ran out, else the last item the superclass took.
int64_t tubeApply(KxClass* cl, void* obj, KxAllocator* alloc, KxTagItem* tags, bool creating, bool* shape) {
    KxTubeData* d = tubeData(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxSCBTUBEA_Points:
            if (item->value) memcpy(d->p, reinterpret_cast<const void*>(item->value), sizeof(d->p));
            *shape = true;
            break;
        case KxSCBTUBEA_Subdivision: {
            int64_t v = item->value;
            d->level = uint8_t(v < 0 ? 0 : v > KxTUBE_MAXLEVEL ? KxTUBE_MAXLEVEL : v);
            *shape = true;
            break;
        }
        case KxSCBTUBEA_StartUp:
        case KxSCBTUBEA_EndUp:
            if (item->value)
                d->up[item->tag == KxSCBTUBEA_EndUp] = *reinterpret_cast<const KxVECTOR*>(item->value);
            break;
        case KxSCBTUBEA_UOffset: d->uOffset = tubeDouble(item); break;
        case KxSCBTUBEA_UScale: d->uScale = tubeDouble(item); break;
        case KxSCBTUBEA_MaxDisplacement:
            d->maxDisplacement = tubeDouble(item);
            *shape = true;
            break;
        case KxSCBTUBEA_StartRadius:
            d->r0 = tubeDouble(item);
            *shape = true;
            break;
        case KxSCBTUBEA_EndRadius:
            d->r1 = tubeDouble(item);
            *shape = true;
            break;
        case KxSCBTUBEA_RadiusChannel: {
            const char* name = reinterpret_cast<const char*>(item->value);
            if (!name || !*name) break;
            size_t len = strnlen(name, 255);
            auto* copy = static_cast<char*>(tubeAlloc(alloc, d, len + 1));
            if (!copy) return -1;
            memcpy(copy, name, len);
            copy[len] = 0;
            d->radiusName = copy;
            break;
        }
        case KxSCBTUBEA_RadiusChannelRef: {
            auto* name = reinterpret_cast<char*>(item->value);
            if (name && *name) d->radiusName = name;
            break;
        }
        case KxSCBTUBEA_Caps: d->caps = uint8_t(item->value); break;
        case KxFRSURFA_CacheIndexCount: break; // taken at creation, where the slots are made
        case KxFRSURFA_PointRenderAttrs: {
            auto* rec = reinterpret_cast<KxPointRenderAttrs*>(item->value);
            if (rec && rec->common && rec->common->count > 0) {
                rec->extra = d->attrs;
                d->attrs = rec;
            }
            break;
        }
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

// A creation that failed: the object goes back where it came from. Blocks of an allocator without a free
// function stay with it.
int64_t tubeDiscard(void* created, KxAllocator* alloc) {
    if (!alloc)
        KxObjectDelete(created);
    else if (alloc->free)
        KxSendMsgA3(created, KxRM_DELETE, reinterpret_cast<intptr_t>(alloc), 0, nullptr);
    return 0;
}

int64_t tubeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    KxTubeData* d = tubeData(cl, created);
    bool shape = false;
    if (tubeApply(cl, created, alloc, tags, true, &shape) < 0) {
        tubeDiscard(created, alloc);
        KX_FAIL("kxscbtube", 100, 0, "kxscbtube: no memory for the radius channel name");
    }
    d->slotCount = uint16_t(KxTagVal(tags, KxFRSURFA_CacheIndexCount, 0) & 0xffff);
    if (d->slotCount) {
        d->slots =
            static_cast<KxTubeSlots*>(tubeAlloc(alloc, d, uint64_t(d->slotCount) * sizeof(KxTubeSlots)));
        if (!d->slots) {
            tubeDiscard(created, alloc);
            KX_FAIL("kxscbtube", 101, 0, "kxscbtube: no memory for the cache slots");
        }
    }
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (desc && desc->count > 0) {
        if (desc->pointCount < 2) {
            tubeDiscard(created, alloc);
            KX_FAIL("kxscbtube", 102, 0, "kxscbtube: point channels of %d points, 2 needed",
                    desc->pointCount);
        }
        KxAllocator own = kxSurfOwnAllocator(&d->own);
        KxPointRenderAttrs* attrs = KxInitPointRenderAttrs(alloc ? alloc : &own, desc);
        if (!attrs) {
            tubeDiscard(created, alloc);
            KX_FAIL("kxscbtube", 103, 0, "kxscbtube: no memory for the point channels");
        }
        d->attrs = attrs;
    }
    tubeRenew(d);
    return reinterpret_cast<intptr_t>(created);
}

int64_t tubeSet(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    bool shape = false;
    KxTubeData* d = tubeData(cl, obj);
    int64_t result =
        tubeApply(cl, obj, reinterpret_cast<KxAllocator*>(p1), static_cast<KxTagItem*>(args), false, &shape);
    // A new shape renews bounds and masks and drops the trees cached for the old one.
    if (shape) tubeRenew(d);
    if (result < 0) KX_FAIL("kxscbtube", 104, 0, "kxscbtube: no memory for the radius channel name");
    return result;
}

int64_t tubeDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    kxSurfOwnFree(&tubeData(cl, obj)->own);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

double tubeWidth(const KxTubeData* d) {
    return std::fmax(d->r0, d->r1) + d->maxDisplacement;
}

void tubeCog(const KxTubeData* d, KxVECTOR* centre, double* radius) {
    VAverage(centre, 4, d->p);
    *radius = VRadius(centre, d->p, 4) + tubeWidth(d);
}

// Eight corners of the box around the control points in the chord's frame, widened by the radius.
void tubeMask(const KxTubeData* d, KxVECTOR* out) {
    KxVECTOR e1, e2, a = d->chord;
    VGetPerpVect(&a, &e1, &e2);
    const KxVECTOR* axes[3] = {&e1, &e2, &a};
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, d->length};
    for (int32_t i = 1; i < 3; i++) {
        KxVECTOR w{d->p[i].x - d->p[0].x, d->p[i].y - d->p[0].y, d->p[i].z - d->p[0].z};
        for (int32_t k = 0; k < 3; k++) {
            double x = kxTubeDot(w, *axes[k]);
            lo[k] = std::fmin(lo[k], x);
            hi[k] = std::fmax(hi[k], x);
        }
    }
    double w = tubeWidth(d);
    for (int32_t k = 0; k < 3; k++)
        lo[k] -= w, hi[k] += w;
    for (int32_t c = 0; c < 8; c++) {
        double s[3] = {c & 1 ? lo[0] : hi[0], c & 2 ? lo[1] : hi[1], c & 4 ? lo[2] : hi[2]};
        out[c] = d->p[0];
        for (int32_t k = 0; k < 3; k++)
            out[c] = {out[c].x + s[k] * axes[k]->x, out[c].y + s[k] * axes[k]->y,
                      out[c].z + s[k] * axes[k]->z};
    }
}

int64_t tubeGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxTubeData* d = tubeData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        KxVECTOR centre;
        double radius;
        switch (item->tag) {
        case KxSURFA_Cog:
            tubeCog(d, &centre, &radius);
            if (out) *static_cast<KxVECTOR*>(out) = centre;
            break;
        case KxSURFA_Radius:
            tubeCog(d, &centre, &radius);
            if (out) *static_cast<double*>(out) = radius;
            break;
        case KxSURFA_Mask:
            if (out && *static_cast<KxVECTOR**>(out)) tubeMask(d, *static_cast<KxVECTOR**>(out));
            break;
        case KxSURFA_MaskPoints:
            if (out) *static_cast<int32_t*>(out) = 8;
            break;
        case KxSURFA_Complexity:
            if (out) *static_cast<int32_t*>(out) = d->maxDisplacement >= 1e-8 ? 16 : 8;
            break;
        case KxFRSURFA_PointRenderAttrs:
            if (out) *static_cast<KxPointRenderAttrs**>(out) = d->attrs;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t tubeTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    KxTubeData* d = tubeData(cl, obj);
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxscbtube", 110, 0, "kxscbtube: transformation without a matrix");
    for (KxVECTOR& p : d->p)
        KxMxFTransform(&p, m);
    KxMxFTransformL(&d->up[0], m);
    KxMxFTransformL(&d->up[1], m);
    // Chord and bound from the moved points; the radii stay. Cached trees of the old place are dropped.
    tubeRenew(d);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

int64_t tubeAllReady(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ALLREADY, p1, p2, args)) return 0;
    KxTubeData* d = tubeData(cl, obj);
    if (d->maxDisplacement < 1e-8) return 1;
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    auto* query = reinterpret_cast<void*>(intptr_t(1) << (kxTube.phase & 63));
    if (parent && KxSendMsgA3(parent, KxFRHM_PHASEUSAGEQUERY, 0, 0, query))
        d->flags |= KxTUBEF_MATERIALRADIUS;
    else
        d->flags &= uint8_t(~KxTUBEF_MATERIALRADIUS);
    if (!(d->flags & KxTUBEF_MATERIALRADIUS) && KxSendMsgA3(obj, KxFRHM_PHASEUSAGEQUERY, 0, 0, query))
        d->flags |= KxTUBEF_MATERIALRADIUS;
    return 1;
}

// ---- evaluation ----

// A leaf of one call, for hits made without a cache.
struct TubeOwnLeaf {
    KxTubeLeaf leaf;
    KxVECTOR points[kxTubeLeafPoints(KxTUBE_MAXLEVEL)];
    KxVECTOR dirs[kxTubeLeafPoints(KxTUBE_MAXLEVEL)];
    double radii[kxTubeLeafPoints(KxTUBE_MAXLEVEL)];
};

// The leaf of the hit: its cached one, or the quarter rebuilt into own.
const KxTubeLeaf* tubeHitLeaf(void* obj, KxTubeData* d, KxRay* ray, const KxTubeHit* x, TubeOwnLeaf* own) {
    if (x->leaf) return x->leaf;
    int32_t quarter = int32_t(x->leafStart * 4 + 0.5);
    quarter = quarter < 0 ? 0 : quarter > 3 ? 3 : quarter;
    KxVECTOR half[2][4], piece[2][4];
    kxTubeSplit(d->p, half[0], half[1]);
    kxTubeSplit(half[quarter >> 1], piece[0], piece[1]);
    own->leaf = KxTubeLeaf{0, 0, own->radii, own->dirs, own->points};
    kxTubeBuildLeaf(obj, d, ray, &own->leaf, piece[quarter & 1], 0.25 * quarter);
    return &own->leaf;
}

void tubeSetChannel(void* sample, int32_t index, const KxVECTOR& v) {
    if (double* c = KxSurfSampleChannel(sample, index)) c[0] = v.x, c[1] = v.y, c[2] = v.z;
}

int64_t tubeSurfacePoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxTubeData* d = tubeData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !args)
        KX_FAIL("kxscbtube", 130, 0, "kxscbtube: surface point without ray or sample");
    KxTubeHit* x = kxTubeHitOf(ray->best);
    auto* own = static_cast<TubeOwnLeaf*>(x->leaf ? nullptr : KxAllocMem(sizeof(TubeOwnLeaf), 0));
    if (!x->leaf && !own) KX_FAIL("kxscbtube", 131, 0, "kxscbtube: no memory for the surface point");
    const KxTubeLeaf* leaf = tubeHitLeaf(obj, d, ray, x, own);
    const KxVECTOR h = ray->best->point;
    int32_t n = leaf->n, s = x->index > n ? n : x->index;
    const KxVECTOR* q = leaf->points;
    KxVECTOR nv;
    double b = 0;
    if (x->kind == 2 || s >= n) {
        x->axial = 0;
        double r = leaf->radii[s] != 0 ? leaf->radii[s] : 1;
        nv = {(h.x - q[s].x) / r, (h.y - q[s].y) / r, (h.z - q[s].z) / r};
    } else {
        const KxVECTOR& ds = leaf->dirs[s];
        KxVECTOR seg{q[s + 1].x - q[s].x, q[s + 1].y - q[s].y, q[s + 1].z - q[s].z};
        double len = std::sqrt(kxTubeDot(seg, seg));
        if (x->kind == 1) {
            x->axial = kxTubeDot({h.x - q[s].x, h.y - q[s].y, h.z - q[s].z}, ds);
            b = len > 0 ? x->axial / len : 0;
            // Outward, as on cylinder and sphere pieces: the gradient of |P - V|^2 - m ((P - V).d)^2.
            KxVECTOR hv{h.x - x->apex.x, h.y - x->apex.y, h.z - x->apex.z};
            double along = kxTubeDot(hv, ds);
            KxVECTOR g{hv.x - x->m * along * ds.x, hv.y - x->m * along * ds.y, hv.z - x->m * along * ds.z};
            nv = along == 0 ? ds : g;
        } else {
            b = len > 0 ? x->axial / len : 0;
            nv = {h.x - ((1 - b) * q[s].x + b * q[s + 1].x), h.y - ((1 - b) * q[s].y + b * q[s + 1].y),
                  h.z - ((1 - b) * q[s].z + b * q[s + 1].z)};
        }
    }
    double lambda = n > 0 ? (s + b) / n : 0;
    KxVECTOR t = tubeUnit({(1 - lambda) * leaf->dirs[0].x + lambda * leaf->dirs[n].x,
                           (1 - lambda) * leaf->dirs[0].y + lambda * leaf->dirs[n].y,
                           (1 - lambda) * leaf->dirs[0].z + lambda * leaf->dirs[n].z});
    if (x->kind == 0 && d->caps == 0) {
        double along = kxTubeDot(nv, t);
        nv = {nv.x - along * t.x, nv.y - along * t.y, nv.z - along * t.z};
    }
    nv = tubeUnit(nv);
    tubeSetChannel(args, kxTube.hor, t);
    tubeSetChannel(args, kxTube.normal, nv);
    tubeSetChannel(args, kxTube.ver, tubeCross(nv, t));
    double curveT = x->leafStart + 0.25 * lambda;
    if (double* c = KxSurfSampleChannel(args, kxTube.lsc)) {
        c[0] = curveT * d->uScale + d->uOffset;
        KxVECTOR up{(1 - curveT) * d->up[0].x + curveT * d->up[1].x,
                    (1 - curveT) * d->up[0].y + curveT * d->up[1].y,
                    (1 - curveT) * d->up[0].z + curveT * d->up[1].z};
        double along = kxTubeDot(up, t);
        up = tubeUnit({up.x - along * t.x, up.y - along * t.y, up.z - along * t.z});
        KxVECTOR w = tubeCross(t, up);
        // The angle of the normal without its part along the curve: cone and sphere pieces, whose normals
        // lean along the tangent, meet the cylinders without a seam.
        double lean = kxTubeDot(nv, t);
        KxVECTOR around = tubeUnit({nv.x - lean * t.x, nv.y - lean * t.y, nv.z - lean * t.z});
        double cosine = std::fmax(-1.0, std::fmin(1.0, kxTubeDot(around, up)));
        double theta = std::fabs(std::acos(cosine));
        if (kxTubeDot(around, w) < 0) theta = tubeTurn - theta;
        c[1] = theta * 0.15915494309137826;
    }
    kxTubeBlendChannels(d, args, curveT);
    if (own) KxFreeMem(own);
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, args);
}

int64_t tubeDerivate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTubeData* d = tubeData(cl, obj);
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* first = reinterpret_cast<void*>(p2);
    void* second = args;
    if (!ray || !ray->best || !first || !second)
        KX_FAIL("kxscbtube", 132, 0, "kxscbtube: derivatives without ray or samples");
    const KxTubeHit* x = kxTubeHitOf(ray->best);
    auto* own = static_cast<TubeOwnLeaf*>(x->leaf ? nullptr : KxAllocMem(sizeof(TubeOwnLeaf), 0));
    if (!x->leaf && !own) KX_FAIL("kxscbtube", 133, 0, "kxscbtube: no memory for the derivatives");
    const KxTubeLeaf* leaf = tubeHitLeaf(obj, d, ray, x, own);
    int32_t n = leaf->n > 0 ? leaf->n : 1, s = x->index > leaf->n ? leaf->n : x->index;
    const KxVECTOR* q = leaf->points;
    int32_t a = s < leaf->n ? s : s - 1;
    double h = 0;
    if (a >= 0 && a + 1 <= leaf->n) {
        KxVECTOR seg{q[a + 1].x - q[a].x, q[a + 1].y - q[a].y, q[a + 1].z - q[a].z};
        h = std::sqrt(kxTubeDot(seg, seg));
    }
    double step = ray->deriveStep, span = 0.25 / n;
    double t = x->leafStart + ((h > 0 ? x->axial / h : 0) + s) * span;
    if (double* p = KxSurfSampleChannel(first, kxTube.asc)) {
        if (double* hor = KxSurfSampleChannel(first, kxTube.hor)) {
            double move = step * h / span;
            p[0] += move * hor[0], p[1] += move * hor[1], p[2] += move * hor[2];
        }
    }
    if (double* c = KxSurfSampleChannel(first, kxTube.lsc)) c[0] = (t + step) * d->uScale + d->uOffset;
    if (double* p = KxSurfSampleChannel(second, kxTube.asc)) {
        if (double* ver = KxSurfSampleChannel(second, kxTube.ver)) {
            double move = ((1 - t) * d->r0 + t * d->r1) * tubeTurn * step;
            p[0] += move * ver[0], p[1] += move * ver[1], p[2] += move * ver[2];
        }
    }
    if (double* c = KxSurfSampleChannel(second, kxTube.lsc)) c[1] += step;
    kxTubeBlendChannels(d, first, t + step);
    if (own) KxFreeMem(own);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t tubeInitData(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    return tubeData(cl, obj)->maxDisplacement >= 1e-8 ? 16 : 8;
}

int64_t tubeGetCogRad(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxVECTOR centre;
    double radius;
    tubeCog(tubeData(cl, obj), &centre, &radius);
    if (args) *static_cast<KxVECTOR*>(args) = centre;
    if (p1) *reinterpret_cast<double*>(p1) = radius;
    return reinterpret_cast<intptr_t>(obj);
}

// ---- tag stream ----

int64_t tubeWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) KX_FAIL("kxscbtube", 140, 0, "kxscbtube: tag writer without an item");
    switch (item->tag) {
    case KxSCBTUBEA_Points:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, 4, args);
    case KxSCBTUBEA_Subdivision:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, args);
    case KxSCBTUBEA_StartUp:
    case KxSCBTUBEA_EndUp: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORTAG, p1, 0, args);
    case KxSCBTUBEA_UOffset:
    case KxSCBTUBEA_UScale:
    case KxSCBTUBEA_MaxDisplacement:
    case KxSCBTUBEA_StartRadius:
    case KxSCBTUBEA_EndRadius:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATTAG, p1, 0, args);
    case KxSCBTUBEA_RadiusChannel: {
        const char* name = reinterpret_cast<const char*>(item->value);
        if (!name || !*name) return 1;
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITESTRINGTAG, p1, 0, args);
    }
    case KxSCBTUBEA_RadiusChannelRef: return 1; // a reference is not kept in files
    case KxSCBTUBEA_Caps: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEBYTETAG, p1, 0, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    }
}

// Exactly four control points: another count is refused, as creation copies four.
int64_t tubeReadPoints(int64_t p1, int64_t p2, KxTagItem* item) {
    void* file = reinterpret_cast<void*>(p1);
    int64_t stored = 0;
    if (!KxReadLong(file, &stored)) return 0;
    if (stored != 4)
        KX_FAIL("kxscbtube", 150, 0, "kxscbtube: %lld control points, 4 expected",
                static_cast<long long>(stored));
    auto* alloc = reinterpret_cast<KxAllocator*>(p2);
    uint64_t size = 4 * sizeof(KxVECTOR);
    auto* values =
        static_cast<double*>(alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0));
    if (!values) KX_FAIL("kxscbtube", 151, 0, "kxscbtube: no memory for the control points");
    item->value = reinterpret_cast<intptr_t>(values);
    for (int32_t i = 0; i < 12; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    return 1;
}

int64_t tubeReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) KX_FAIL("kxscbtube", 141, 0, "kxscbtube: tag reader without stream or item");
    switch (item->tag) {
    case KxSCBTUBEA_Points: return tubeReadPoints(p1, p2, item);
    case KxSCBTUBEA_Subdivision: return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    case KxSCBTUBEA_StartUp:
    case KxSCBTUBEA_EndUp: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READVECTORTAG, p1, p2, args);
    case KxSCBTUBEA_UOffset:
    case KxSCBTUBEA_UScale:
    case KxSCBTUBEA_MaxDisplacement:
    case KxSCBTUBEA_StartRadius:
    case KxSCBTUBEA_EndRadius:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READFLOATTAG, p1, p2, args);
    case KxSCBTUBEA_RadiusChannel:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRINGTAG, p1, p2, args);
    case KxSCBTUBEA_Caps: return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READBYTETAG, p1, p2, args);
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    }
}

int64_t tubeChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTubeData* d = tubeData(cl, obj);
    if (d->radiusName && args) {
        auto index = KxSendMsgA3(args, KxRAYSMPM_NAMETOINDEX, 0, 0, d->radiusName);
        d->radiusIndex = uint16_t(index > 0 && index <= 0xffff ? index : 0);
        if (!d->radiusIndex && p2) {
            const char* text = tubeLocale && tubeLocale[0].text ? tubeLocale[0].text : tubeTexts[0].text;
            snprintf(tubeMessage, sizeof(tubeMessage), "%s%s", text, d->radiusName);
            *reinterpret_cast<const char**>(p2) = tubeMessage;
        }
    }
    int64_t super = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
    return KxSurfLinkPointAttrs(d->attrs, super, int32_t(p1), args, reinterpret_cast<const char**>(p2));
}

int64_t tubeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return tubeCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return tubeDelete(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
        return KxSurfSetCachingClassAttrs(cl, obj, static_cast<KxTagItem*>(args), KxSCBTUBEA_DataCaching,
                                          &kxTube.dataCaching);
    case KxRM_GETCLATTR:
        return KxSurfGetCachingClassAttrs(cl, obj, static_cast<KxTagItem*>(args), KxSCBTUBEA_DataCaching,
                                          kxTube.dataCaching, kxTube.hitBase + int32_t(sizeof(KxTubeHit)),
                                          -1);
    case KxRM_SET: return tubeSet(cl, obj, p1, args);
    case KxRM_GET: return tubeGet(cl, obj, args);
    case KxRM_TRANSFORM: return tubeTransform(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == tubeClass) {
            KxAppCloseLocale(nullptr, tubeTexts, 1);
            tubeLocale = nullptr;
            tubeClass = nullptr;
        }
        return reinterpret_cast<intptr_t>(obj);
    case KxFROM_ALLREADY: return tubeAllReady(cl, obj, p1, p2, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: return kxTubeHit(tubeData(cl, obj), obj, method, static_cast<KxRay*>(args));
    case KxSURFM_EVALUATESURFACEPOINT: return tubeSurfacePoint(cl, obj, p1, args);
    case KxSURFM_INITPOSDATA:
    case KxSURFM_INITAXDATA:
    case KxSURFM_INITSHADOWDATA: return tubeInitData(cl, obj, method, p1, p2, args);
    case KxSURFCM_ALLOCCACHE: return kxTubeAllocCache(p1, p2, static_cast<KxTagItem*>(args));
    case KxSURFCM_FREECACHE: return kxTubeFreeCache(args);
    case KxSURFCM_INITCACHE: return kxTubeInitCache(p1, args);
    case KxSURFM_EVALUATEDERIVATE: return tubeDerivate(cl, obj, p1, p2, args);
    case KxSURFM_GETCOGRAD: return tubeGetCogRad(cl, obj, p1, args);
    case KxFRBOCM_WRITETAG: return tubeWriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return tubeReadTag(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return tubeChannelLink(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t tubeInstall(uint32_t channel) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channel)));
}

} // namespace

void kxTubeBlendChannels(const KxTubeData* d, void* sample, double t) {
    for (KxPointRenderAttrs* set = d->attrs; set; set = static_cast<KxPointRenderAttrs*>(set->extra)) {
        KxPointCommonData* common = set->common;
        if (!common || !set->values || !common->indices) continue;
        for (int32_t i = 0; i < common->count; i++) {
            int32_t n = common->elements ? common->elements[i] : 0;
            double* out = n >= 1 ? KxSurfSampleChannel(sample, common->indices[i]) : nullptr;
            if (!out || !set->values[i]) continue;
            const double* val = set->values[i];
            for (int32_t j = 0; j < n; j++)
                out[j] = (1 - t) * val[j] + t * val[n + j];
        }
    }
}

KX_API int32_t KxRegisterSurfaceCubicBezierTubeClass(KxApp* app) {
    if (tubeClass && KxClassFind(KxCLID_SCBTUBE) == tubeClass) return 1;
    if (!KxRegisterSurfClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterSurfaceHorizontalChannelClass(app) || !KxRegisterSurfaceVerticalChannelClass(app) ||
        !KxRegisterASCChannelClass(app) || !KxRegisterPhaseScanlineClass(app))
        return 0;
    auto phase =
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESCANLINE));
    if (phase < 0) return 0;
    int32_t lsc = tubeInstall(KxCLID_LSCCHANNEL), asc = tubeInstall(KxCLID_ASCCHANNEL),
            hor = tubeInstall(KxCLID_SURFHORCHANNEL), ver = tubeInstall(KxCLID_SURFVERCHANNEL),
            normal = tubeInstall(KxCLID_NORMALCHANNEL);
    if (!lsc || !asc || !hor || !ver || !normal)
        KX_FAIL("kxscbtube", 10, 0, "kxscbtube: cannot install the ray sample channels");
    KxTubeClass values{};
    values.dataCaching = 512;
    values.maxLevel = -1;
    values.phase = int32_t(phase);
    values.lsc = lsc, values.asc = asc, values.hor = hor, values.ver = ver, values.normal = normal;
    kxTube = values;
    KxClass* cl =
        KxClassCreate(KxCLID_SURFACE, KxCLID_SCBTUBE, tubeDispatcher, int32_t(sizeof(KxTubeData)), KxRCA_Name,
                      "Cubic Bezier Tube Rendering", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                      KxRCA_Settings, tubeSettings, KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &kxTube.hitBase, KxSURFA_TrimFunc, &kxTube.trim,
                    KxSURFA_AxTrimFunc, &kxTube.axTrim, KxSURFA_OrigTrimFunc, &kxTube.origTrim,
                    KxSURFA_DataOffset, &kxTube.dataOffset, KxTAG_END);
    kxTube.cacheIndex = int32_t(
        KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_REGISTERCACHECLASS, 0, 0, KxArgWord(KxCLID_SCBTUBE)));
    if (kxTube.cacheIndex <= 0) return 0;
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_INCREASECACHE, 0, 0, nullptr);
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, kxTube.hitBase + int32_t(sizeof(KxTubeHit)),
                    KxSURFA_MaxMaskPoints, 8, KxTAG_END);
    tubeLocale = KxAppOpenLocale(app, "kxraytr", "kxscbtube", tubeTexts, 1);
    tubeClass = cl;
    return 1;
}
