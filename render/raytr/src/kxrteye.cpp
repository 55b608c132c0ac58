// kxrteye: begin of an image's trace, eye-ray points with stratified jitter, corner samples, and the
// per-pixel walks of the trace-box and caustics passes.
#include <cmath>

#include "kx/kxfrioids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxnoise.h"
#include "kx/kxoops.h"
#include "kx/kxraytrids.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kx/kxvecops.h"
#include "kxrtgrid.h"
#include "kxrtimage.h"
#include "kxrtint.h"
#include "kxrtshade.h"

namespace {

inline double* eyeChannel(void* sample, int32_t position) {
    if (!sample || position <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<uint8_t*>(sample) + position);
}

void* eyeFindInside(KxPictTracer* t, const KxVECTOR* point) {
    return reinterpret_cast<void*>(KxSendMsgA3(t->world, KxFRHM_FINDINSIDE,
                                               reinterpret_cast<intptr_t>(t->eyeRay->context), 0,
                                               const_cast<KxVECTOR*>(point)));
}

void* eyeContext(KxPictTracer* t) {
    return t->eyeRay->tracerObject;
}

int32_t eyeTrace(KxPictTracer* t, const KxVECTOR* v) {
    if (t->image.traceEye) return t->image.traceEye(t, v);
    return KxPictTraceEyeRay(t, v);
}

// The view cell under the eye ray's screen point; false when nothing can be met there.
bool eyeViewCell(KxPictTracer* t, KxPictCellEntry*** cell) {
    *cell = t->noProjectionGrid ? nullptr : KxPictViewCell(t, t->eyeRay->gridX, t->eyeRay->gridY);
    // Without projection grids every ray searches the whole view group.
    if (t->noProjectionGrid) return true;
    const KxPictRayGroup& g = t->viewGroup;
    return g.always || g.pending || (*cell && **cell);
}

} // namespace

KX_API void KxPictSetupSubSamples(KxPictTracer* t) {
    KxPictImage& im = t->image;
    // A bad depth or pass index must not leave an empty grid or jitter outside the pixel.
    int32_t depth = t->aaDepth < 0 ? 0 : (t->aaDepth > 6 ? 6 : t->aaDepth);
    int32_t passes = t->sampleGridY < 1 ? 1 : t->sampleGridY;
    int32_t h = depth / 2;
    im.subRows = h + 1;
    im.subColumns = depth - h + 1;
    int32_t g = int32_t(std::sqrt(double(passes)));
    if (g < 1) g = 1;
    while (passes % g != 0)
        g--;
    im.strataColumns = g;
    im.strataRows = passes / g;
    im.strataCount = g * (passes / g);
    int32_t r = t->sampleGridX % passes;
    if (r < 0) r += passes;
    im.passStratum = r;
    im.passColumn = r % g;
    im.passRow = r / g;
    im.subWeight = 1.0 / double(im.subColumns * im.subRows);
    im.stratumWidth = t->spotWidth / double(im.subColumns * g);
    im.stratumHeight = t->spotHeight / double(im.subRows * im.strataRows);
}

KX_API int32_t KxPictBeginTrace(KxPictTracer* t) {
    KxPictImage& im = t->image;
    KxPictStackNode* root = KxPictTakeNode(t);
    KxPictStackNode* sentinel = root ? KxPictTakeNode(t) : nullptr;
    if (!sentinel) {
        // The pool could not grow; no trace without a root list.
        if (root) KxPictFreeNode(t, root);
        t->shade.rootInside = nullptr;
        return 0;
    }
    root->next = sentinel;
    root->object = nullptr;
    sentinel->next = nullptr;
    sentinel->object = nullptr;
    root->sample = sentinel->sample = t->mediumSample;
    t->shade.rootInside = root;
    im.baseFrame = KxPictRayFrame{};
    im.baseFrame.tracer = t;
    im.baseFrame.insideAfter = im.baseFrame.insideBefore = root;
    im.baseFrame.depth = 1;
    im.baseFrame.sample = t->primarySample;
    im.baseFrame.weight[0] = im.baseFrame.weight[1] = im.baseFrame.weight[2] = 1.0;
    t->shade.frame = &im.baseFrame;

    if (t->mediumSample) {
        KxSendMsgA3(t->mediumSample, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        if (double* time = eyeChannel(t->mediumSample, kxPictClass.chTime)) *time = t->time;
    }
    im.eyeInSeveralVolumes = 0;
    im.eyeVolume = nullptr;
    if (!t->world) return 0;

    if (t->projection == 0) {
        void* volume = eyeFindInside(t, &t->eyeRay->origin);
        root->object = volume;
        im.eyeVolume = volume;
        if (volume)
            KxPictRunPhase(volume, kxPictClass.phSurface, t->mediumSample, t->mediumSample, nullptr,
                           eyeContext(t));
    } else if (t->shade.volumes) {
        int32_t cs = t->xResol / 4 > 1 ? t->xResol / 4 : 1;
        int32_t rs = t->yResol / 4 > 1 ? t->yResol / 4 : 1;
        void* previous = nullptr;
        bool first = true;
        for (int32_t r = 0; r < 5 && !im.eyeInSeveralVolumes; r++)
            for (int32_t c = 0; c < 5; c++) {
                KxVECTOR p = kxv::Add(t->viewOrigin, kxv::Add(kxv::Scale(double(c * cs), t->pixelAxisU),
                                                              kxv::Scale(double(r * rs), t->pixelAxisV)));
                void* volume = eyeFindInside(t, &p);
                if (!first && volume != previous) {
                    im.eyeInSeveralVolumes = 1;
                    break;
                }
                first = false;
                previous = volume;
            }
    }
    t->shade.eyeInMedia = im.eyeInSeveralVolumes;

    if (t->options & KxPictOPT_STOCHASTIC) {
        KxPictSetupSubSamples(t);
    } else {
        im.subColumns = 0;
        if (t->aaTrigger < 0.001) t->aaTrigger = 0.001;
    }
    return 1;
}

KX_API void KxPictEndTrace(KxPictTracer* t) {
    if (t->shade.rootInside) KxPictFreeNodeChain(t, t->shade.rootInside);
    t->shade.rootInside = nullptr;
    t->shade.frame = nullptr;
}

KX_API void KxPictPixelRayPoint(KxPictTracer* t, int32_t x, int32_t y, KxVECTOR* point, int32_t i,
                                int32_t j) {
    const KxPictImage& im = t->image;
    uint32_t k1 = uint32_t(y) * uint32_t(t->xResol) + uint32_t(x);
    int32_t k2 = 2 * ((j * im.subColumns + i) * im.strataCount + im.passStratum);
    double fx = x, fy = y;
    if (x != t->xResol) {
        fx += (i * im.strataColumns + im.passColumn + KxRand2(k1, k2)) * im.stratumWidth;
        k2++;
    }
    if (y != t->yResol) fy += (j * im.strataRows + im.passRow + KxRand2(k1, k2)) * im.stratumHeight;
    *point = kxv::Add(t->viewOrigin, kxv::Add(kxv::Scale(fx, t->pixelAxisU), kxv::Scale(fy, t->pixelAxisV)));
    t->eyeRay->gridX = fx * t->pixelWidth + t->box[0];
    t->eyeRay->gridY = fy * t->pixelHeight + t->box[1];
}

KX_API void KxPictCornerPoint(KxPictTracer* t, int32_t x, int32_t y, KxVECTOR* point) {
    *point = kxv::Add(t->viewOrigin,
                      kxv::Add(kxv::Scale(double(x), t->pixelAxisU), kxv::Scale(double(y), t->pixelAxisV)));
    t->eyeRay->gridX = x * t->pixelWidth + t->box[0];
    t->eyeRay->gridY = y * t->pixelHeight + t->box[1];
}

KX_API void KxPictAimEyeRay(KxPictTracer* t, const KxVECTOR* point) {
    if (t->projection != 0) {
        t->eyeRay->origin = *point;
        return;
    }
    double len = kxv::Len(*point);
    t->eyeRay->dir = len != 0 ? kxv::Scale(1.0 / len, *point) : *point;
    t->eyeRay->axesValid = 0;
}

KX_API void KxPictSampleCorner(KxPictTracer* t, int32_t x, int32_t y) {
    KxVECTOR p;
    if (t->image.subColumns != 0)
        KxPictPixelRayPoint(t, x, y, &p, 0, 0);
    else
        KxPictCornerPoint(t, x, y, &p);
    int32_t hit = eyeTrace(t, &p);
    KxPictStoreSample(t, t->image.cornerData[y - t->image.currentRow], x, hit);
}

KX_API void KxPictRecordHitBox(KxPictTracer* t, KxPictBoxTable* table) {
    KxRayHit* hit = t->eyeRay->best;
    if (!hit || !hit->object || !table || !table->entries) return;
    uint32_t id = 0;
    KxGetAttrs(hit->object, KxFRHA_Identifier, &id, KxTAG_END);
    if (table->count <= 0 || id >= uint32_t(table->count)) return;
    KxPictBoxEntry& e = table->entries[id];
    const KxVECTOR& p = hit->point;
    if (!e.valid) {
        e.min = e.max = p;
        e.valid = 1;
        return;
    }
    double* lo = &e.min.x;
    double* hi = &e.max.x;
    const double* q = &p.x;
    for (int32_t k = 0; k < 3; k++) {
        if (q[k] < lo[k])
            lo[k] = q[k];
        else if (q[k] > hi[k])
            hi[k] = q[k];
    }
}

KX_API void KxPictTraceBoxRay(KxPictTracer* t, const KxVECTOR* point, KxPictBoxTable* table) {
    KxPictCellEntry** cell = nullptr;
    if (!eyeViewCell(t, &cell)) return;
    KxPictAimEyeRay(t, point);
    KxRay* ray = t->eyeRay;
    ray->minDistance = 0;
    if (!KxPictSceneRayHit(t, &t->viewGroup, cell, ray, 0)) return;
    bool first = true;
    while (ray->best) {
        double dist = ray->best->dist;
        bool within = first ? table->limit > dist : dist <= table->limit;
        if (!within) break;
        KxPictRecordHitBox(t, table);
        ray->minDistance = dist + 1e-8;
        first = false;
        // Behind an accepted hit: convex surfaces must offer their far roots too.
        ray->continued = 1;
        if (!KxPictSceneRayHit(t, &t->viewGroup, cell, ray, 1)) break;
    }
    ray->continued = 0;
    ray->minDistance = 0;
}

KX_API void KxPictCausticHit(KxPictTracer* t, const KxVECTOR* point, void* lightNode, void* lightSample,
                             void* light) {
    KxPictCellEntry** cell = nullptr;
    bool reachable = eyeViewCell(t, &cell);
    if (t->image.eyeInSeveralVolumes && t->world) {
        t->eyeRay->origin = *point;
        void* volume = eyeFindInside(t, point);
        if (t->shade.rootInside) t->shade.rootInside->object = volume;
        if (volume)
            KxPictRunPhase(volume, kxPictClass.phSurface, t->primarySample, t->primarySample, nullptr,
                           eyeContext(t));
        t->evalObj = volume;
    }
    if (!reachable) return;
    KxPictAimEyeRay(t, point);
    KxRay* ray = t->eyeRay;
    ray->minDistance = 0;
    void* surface = KxPictSceneRayHit(t, &t->viewGroup, cell, ray, 0);
    if (!surface) return;
    int64_t flags = KxSendMsgA3(surface, KxSURFM_GETEXTFLAGS, 0, 0, ray);
    if (!(flags & 0x3)) return;
    void* primary = t->primarySample;
    KxSendMsgA3(primary, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    t->image.receiveOrigin = ray->origin;
    t->image.receivePoint = ray->best->point;
    if (double* c = eyeChannel(primary, kxPictClass.chCoordinates)) {
        c[0] = ray->best->point.x;
        c[1] = ray->best->point.y;
        c[2] = ray->best->point.z;
    }
    if (double* d = eyeChannel(primary, kxPictClass.chRay)) {
        d[0] = ray->dir.x;
        d[1] = ray->dir.y;
        d[2] = ray->dir.z;
    }
    KxPictInitRaySample(t, lightSample);
    KxSendMsgA3(light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(lightSample),
                reinterpret_cast<intptr_t>(primary), lightNode);
    const double* ilm = eyeChannel(lightSample, kxPictClass.chIllumination);
    if (!ilm || (ilm[0] <= 1e-8 && ilm[1] <= 1e-8 && ilm[2] <= 1e-8)) return;
    const double weight[3] = {1.0, 1.0, 1.0};
    KxPictShadeHit(t, surface, primary, t->shade.rootInside, 1, ray, weight);
}
