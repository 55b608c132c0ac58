// Trace services for shading nodes and the direct and indirect illumination of single hits.
#include <cmath>

#include "kx/kxfrlsids.h"
#include "kx/kxmath.h"
#include "kx/kxnoise.h"
#include "kxrtshadeint.h"

namespace {

constexpr double traceOne[3] = {1, 1, 1};

// Steps 1 to 4 shared by the hit-illumination entries: the hit evaluated into the sample in the current
// frame, the surface properties run.
KxPictRayFrame* traceHitSetup(KxPictTracer* t, void* surface, void* p, KxRay* hit, int32_t facing,
                              int32_t depth) {
    KxPictRayFrame* frame = t->shade.frame;
    KxRayHit* h = hit->best;
    void* atom = h->object;
    frame->atom = atom;
    frame->depth = depth;
    frame->sample = p;
    frame->surface = surface;
    frame->hit = hit;
    kxShSet(frame->weight, 1, 1, 1);
    frame->shadowHits = nullptr;
    kxShSet(kxShVal(p, kxPictClass.chColor), 1, 1, 1);
    *kxShVal(p, kxPictClass.chTime) = t->time;
    *kxShVal(p, kxPictClass.chRecursion) = 1;
    *kxShVec(p, kxPictClass.chCoordinates) = h->point;
    *kxShVal(p, kxPictClass.chDistance) = h->dist;
    *kxShVec(p, kxPictClass.chRay) = hit->dir;
    KxSendMsgA3(surface, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(hit), 0, p);
    KxVECTOR* normal = kxShVec(p, kxPictClass.chNormal);
    double* rn = kxShVal(p, kxPictClass.chRayNormal);
    *rn = kxShDot(&hit->dir, normal);
    if ((facing != 0) != (*rn > 0)) {
        *normal = {-normal->x, -normal->y, -normal->z};
        *rn = -*rn;
    }
    KxVECTOR* bump = kxShVec(p, kxPictClass.chBumpNormal);
    if (bump->x == 0 && bump->y == 0 && bump->z == 0) *bump = *normal;
    kxShVal(p, kxPictClass.chAntialiasing)[2] = h->dist * 0.01 / (std::fabs(*rn) + 0.0001);
    KxPictBumpNormal(t, surface, p, atom, hit);
    kxShPhaseBoth(atom, surface, kxPictClass.phSurface, p, p, nullptr, kxShContext(t));
    return frame;
}

} // namespace

int32_t KxPictTraceCallback(void* context, double* out, const double* point, const double* direction,
                            const double* weight, double range) {
    KxPictTracer* t = context ? KxPictDataOf(context) : nullptr;
    if (!t || !out || !point || !direction) return 0;
    KxPictRayFrame* frame = t->shade.frame;
    if (!frame || !frame->atom) return 0;
    if (frame->depth > t->recursions) {
        kxShSet(out, 0, 0, 0);
        return 0;
    }
    double w[3];
    for (int32_t j = 0; j < 3; j++)
        w[j] = frame->weight[j] * (weight ? weight[j] : 1);
    if (kxShMaxAbs(w) < t->recursionThreshold) {
        kxShSet(out, 0, 0, 0);
        return 0;
    }
    void* s = KxPictGetRaySample(t);
    if (!s) return 0;
    KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    double tolerance = kxPictClass.reflectionTolerance;
    *kxShVec(s, kxPictClass.chCoordinates) = {point[0] + tolerance * direction[0],
                                              point[1] + tolerance * direction[1],
                                              point[2] + tolerance * direction[2]};
    *kxShVec(s, kxPictClass.chRay) = {direction[0], direction[1], direction[2]};
    int32_t result = KxPictTraceRay(t, s, w, range);
    const double* ilm = kxShVal(s, kxPictClass.chIllumination);
    kxShSet(out, ilm[0], ilm[1], ilm[2]);
    KxPictPutRaySample(t, s);
    return result;
}

int32_t KxPictDistanceTraceCallback(void* context, double* out, const double* point, const double* direction,
                                    const double*, double range) {
    KxPictTracer* t = context ? KxPictDataOf(context) : nullptr;
    if (!t || !out || !point || !direction || !t->queryRay) return 0;
    KxPictRayFrame* frame = t->shade.frame;
    if (!frame || !frame->atom) return 0;
    if (frame->depth > t->recursions) {
        kxShSet(out, 0, 0, 0);
        return 0;
    }
    void* s = KxPictGetRaySample(t);
    if (!s) return 0;
    KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    double tolerance = kxPictClass.reflectionTolerance;
    KxVECTOR origin{point[0] + tolerance * direction[0], point[1] + tolerance * direction[1],
                    point[2] + tolerance * direction[2]};
    KxVECTOR dir{direction[0], direction[1], direction[2]};
    *kxShVec(s, kxPictClass.chCoordinates) = origin;
    *kxShVec(s, kxPictClass.chRay) = dir;
    KxRay* q = t->queryRay;
    q->dir = dir;
    q->origin = origin;
    q->sample = s;
    q->fromSurface = frame->surface;
    void* surface = KxPictGroupRayHit(t, &t->secondaryGroup, range);
    double d = q->best ? q->best->dist : range;
    kxShSet(out, d, d, d);
    KxPictPutRaySample(t, s);
    return surface ? 1 : 0;
}

void KxPictHitIllumination(KxPictTracer* t, void* surface, void* p, KxRay* hit, int32_t facing) {
    if (!t || !surface || !p || !hit || !hit->best) return;
    KxPictShade* sh = &t->shade;
    KxPictRayFrame local{};
    local.tracer = t;
    bool pushed = !sh->frame; // used in place; a frame of its own only when none is current
    if (pushed) sh->frame = &local;
    KxPictRayFrame* frame = traceHitSetup(t, surface, p, hit, facing, 2);
    void* ctx = kxShContext(t);
    if (t->lightRay) {
        t->lightRay->fromSurface = surface;
        t->lightRay->accept = KxPictShadowHit;
        t->lightRay->sample = t->shadowSample;
    }
    frame->shadowRecord = t->lightRay;
    if (KxPictShadeNode* node = KxPictAllocShadeNode(t)) {
        node->kind = KxPictKIND_SURFACEDIFFUSE;
        bool noShadows = sh->shadows && KxSendMsgA3(surface, KxSURFM_NOSHADOWS, 0, 0, hit);
        node->illuminate = noShadows ? sh->illuminateNoShadow : sh->illuminate;
        kxShPhaseBoth(frame->atom, surface, kxPictClass.phBeginIllumination, p, p, nullptr, ctx);
        for (KxPictLightNode* e = t->lightNodes; e && t->lightSample; e = e->next) {
            frame->light = e;
            frame->lightSample = t->lightSample;
            KxPictInitRaySample(t, t->lightSample);
            if (e->light)
                KxSendMsgA3(e->light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(t->lightSample),
                            reinterpret_cast<intptr_t>(p), node);
        }
        kxShPhaseBoth(frame->atom, surface, kxPictClass.phEndIllumination, p, p, nullptr, ctx);
        KxPictFreeShadeNode(t, node);
    }
    if (pushed) sh->frame = nullptr;
}

void KxPictHitIndirectIllumination(KxPictTracer* t, void* surface, void* p, KxRay* hit, int32_t facing,
                                   int32_t count) {
    if (!t || !surface || !p || !hit || !hit->best) return;
    KxPictShade* sh = &t->shade;
    int32_t n = count < 1 ? 1 : count; // a count below 1 would divide by zero or give negative light
    KxPictRayFrame local{};
    local.tracer = t;
    bool pushed = !sh->frame;
    if (pushed) sh->frame = &local;
    traceHitSetup(t, surface, p, hit, facing, 1);
    KxVECTOR normal = *kxShVec(p, kxPictClass.chNormal);
    if (*kxShVal(p, kxPictClass.chRayNormal) > 0) normal = {-normal.x, -normal.y, -normal.z};
    const KxVECTOR* at = kxShVec(p, kxPictClass.chCoordinates);
    double tolerance = kxPictClass.reflectionTolerance;
    KxVECTOR origin{at->x + tolerance * normal.x, at->y + tolerance * normal.y, at->z + tolerance * normal.z};
    void* g = t->mediumSample;
    double* ilm = kxShVal(p, kxPictClass.chIllumination);
    if (g) {
        uint32_t key = KxInitRandKey(kxShVec(g, kxPictClass.chCoordinates));
        for (int32_t i = 0; i < n; i++) {
            KxSendMsgA3(g, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
            KxVECTOR d{KxRand(key) - 0.5, KxRand(key + 1) - 0.5, KxRand(key + 2) - 0.5};
            key += 3;
            if (d.x != 0 || d.y != 0 || d.z != 0) VNorm(&d);
            *kxShVec(g, kxPictClass.chCoordinates) = origin;
            double k = kxShDot(&d, &normal);
            if (k < 0) {
                d = {-d.x, -d.y, -d.z};
                k = -k;
            }
            *kxShVec(g, kxPictClass.chRay) = d;
            if (KxPictTraceRay(t, g, traceOne, t->infinityDistance)) {
                const double* add = kxShVal(g, kxPictClass.chIllumination);
                for (int32_t j = 0; j < 3; j++)
                    ilm[j] += k * add[j];
            }
        }
    }
    for (int32_t j = 0; j < 3; j++)
        ilm[j] /= n;
    if (pushed) sh->frame = nullptr;
}
