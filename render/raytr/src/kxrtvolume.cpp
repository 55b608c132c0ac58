// Volume marching: a medium sampled along a ray segment and blended into the ray's illumination.
#include <cmath>

#include "kx/kxfrlsids.h"
#include "kxrtshadeint.h"

void KxPictMarchVolume(KxPictTracer* t, void* p, KxPictStackNode* medium, int32_t n) {
    if (!t || !p || !medium || !medium->object || n < 1) return;
    KxPictShade* sh = &t->shade;
    void* volume = medium->object;
    void* ctx = kxShContext(t);
    double dist = *kxShVal(p, kxPictClass.chDistance);
    void* s = KxPictGetRaySample(t);
    if (!s) return;
    KxPictRayFrame* c = sh->frame;
    KxPictRayFrame frame{};
    frame.tracer = t;
    frame.insideAfter = frame.insideBefore = medium;
    frame.depth = c ? c->depth + 1 : 1;
    frame.sample = s;
    frame.atom = volume;
    for (int32_t j = 0; j < 3; j++)
        frame.weight[j] = c ? c->weight[j] : 1;
    frame.hit = t->queryRay;
    KxPictRayFrame* previous = kxShPush(t, &frame);

    bool ok = true;
    KxPictShadeNode* node = nullptr;
    if (sh->volumeIllumination) {
        frame.shadowRecord = KxPictAllocShadowRecord(t);
        frame.lightSample = frame.shadowRecord ? KxPictGetRaySample(t) : nullptr;
        node = frame.lightSample ? KxPictAllocShadeNode(t) : nullptr;
        ok = node != nullptr;
        if (ok) {
            frame.shadowRecord->fromSurface = nullptr;
            frame.shadowRecord->accept = KxPictShadowHit;
            frame.shadowRecord->sample = t->shadowSample;
            bool noShadows = sh->shadows && KxSendMsgA3(volume, KxFRAM_NOSHADOWS, 0, 0, nullptr);
            node->illuminate = noShadows ? sh->illuminateNoShadow : sh->illuminate;
        }
    }
    const KxVECTOR dir = *kxShVec(p, kxPictClass.chRay);
    const KxVECTOR far = *kxShVec(p, kxPictClass.chCoordinates);
    double* ilm = kxShVal(p, kxPictClass.chIllumination);
    for (int32_t i = 1; ok && i <= n; i++) {
        KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        *kxShVal(s, kxPictClass.chTime) = t->time;
        kxShVal(s, kxPictClass.chAntialiasing)[2] = 0.01;
        *kxShVal(s, kxPictClass.chDistance) = dist / n;
        *kxShVec(s, kxPictClass.chRay) = dir;
        double back = i * dist / (n + 1.0); // the first step lies nearest the far end
        *kxShVec(s, kxPictClass.chCoordinates) = {far.x - back * dir.x, far.y - back * dir.y,
                                                  far.z - back * dir.z};
        KxPictRunPhase(volume, kxPictClass.phVolume, s, p, nullptr, ctx);
        if (sh->volumeIllumination) {
            for (KxPictLightNode* e = t->lightNodes; e; e = e->next) {
                if (!e->volumeLighting || !e->light) continue;
                frame.light = e;
                KxPictInitRaySample(t, frame.lightSample);
                node->kind = e->diffuseOnly ? KxPictKIND_VOLUMEDIFFUSE : KxPictKIND_VOLUME;
                KxSendMsgA3(e->light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(frame.lightSample),
                            reinterpret_cast<intptr_t>(s), node);
            }
            frame.light = nullptr;
        }
        if (sh->volumeShading) KxPictRunPhase(volume, kxPictClass.phVolumeShading, s, p, nullptr, ctx);
        double turbidity = *kxShVal(s, kxPictClass.chTurbidity);
        if (turbidity > 0) {
            double len = *kxShVal(s, kxPictClass.chDistance);
            double a = len / (1 / turbidity + len);
            const double* color = kxShVal(s, kxPictClass.chIllumination);
            for (int32_t j = 0; j < 3; j++)
                ilm[j] = (1 - a) * ilm[j] + a * color[j];
        }
    }
    KxPictFreeShadeNode(t, node);
    KxPictPutRaySample(t, s);
    if (frame.lightSample) KxPictPutRaySample(t, frame.lightSample);
    KxPictFreeShadowRecord(t, frame.shadowRecord);
    t->shade.frame = previous;
}

void kxShMediumTransmit(KxPictTracer* t, KxPictStackNode* medium, void* sample, const KxVECTOR& far,
                        const KxVECTOR& dir, double length, int32_t n, double* colour) {
    if (!t || !medium || !medium->object || n < 1 || !colour || !(length > 0)) return;
    void* s = KxPictGetRaySample(t);
    if (!s) return;
    void* ctx = kxShContext(t);
    double step = length / n;
    for (int32_t i = 1; i <= n; i++) {
        KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        *kxShVal(s, kxPictClass.chTime) = t->time;
        kxShVal(s, kxPictClass.chAntialiasing)[2] = 0.01;
        *kxShVal(s, kxPictClass.chDistance) = step;
        *kxShVec(s, kxPictClass.chRay) = dir;
        double back = i * length / (n + 1.0);
        *kxShVec(s, kxPictClass.chCoordinates) = {far.x - back * dir.x, far.y - back * dir.y,
                                                  far.z - back * dir.z};
        KxPictRunPhase(medium->object, kxPictClass.phVolume, s, sample, nullptr, ctx);
        double turbidity = *kxShVal(s, kxPictClass.chTurbidity);
        double len = *kxShVal(s, kxPictClass.chDistance);
        if (!(turbidity > 0) || !(len > 0)) continue;
        double through = std::isinf(turbidity) ? 0 : 1 / (1 + turbidity * len);
        for (int32_t j = 0; j < 3; j++)
            colour[j] *= through;
    }
    KxPictPutRaySample(t, s);
}
