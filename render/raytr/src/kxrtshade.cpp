// Ray recursion and hit shading: eye rays, secondary rays, fades, media and reflected/refracted directions.
#include <cmath>

#include "kx/kxfrlsids.h"
#include "kx/kxmath.h"
#include "kxrtshadeint.h"

namespace {

constexpr double shadeOne[3] = {1, 1, 1};

inline void* shadeHeadSample(KxPictStackNode* list, KxPictTracer* t) {
    return list && list->sample ? list->sample : t->mediumSample;
}

// Runs "Secondary ray" on the current frame's atom and surface one level deeper; non-zero when one answered.
int64_t shadeFinishRay(KxPictTracer* t, KxPictRayFrame* c, void* sample) {
    if (!t->shade.finishRayPhase || !c) return 0;
    c->depth++;
    int32_t answered = kxShPhaseBoth(c->atom, c->surface, kxPictClass.phFinishRay, sample, c->sample, nullptr,
                                     kxShContext(t));
    c->depth--;
    return answered;
}

// Spot size at the hit: the third component of "Antialiasing".
void shadeSpotSize(KxPictTracer* t, void* p, int32_t depth, double distance) {
    double r = std::fabs(*kxShVal(p, kxPictClass.chRayNormal)) + 0.0001;
    double k = t->pixelWidth;
    const KxVECTOR* at = kxShVec(p, kxPictClass.chCoordinates);
    double spot;
    if (depth == 1)
        spot = t->projection ? k / r : distance * k / r;
    else
        spot = t->projection ? std::fabs(at->z) * k / r : VLen(at) * k / r;
    kxShVal(p, kxPictClass.chAntialiasing)[2] = spot;
}

uint32_t shadeIdentifierOf(void* obj) {
    uint32_t id = 0;
    if (obj) KxGetAttrs(obj, KxFRHA_Identifier, &id, KxTAG_END);
    return id;
}

// The lights of one hit (step 9 of the hit shading); false when the shading cannot go on.
bool shadeCastLights(KxPictTracer* t, KxPictRayFrame* frame, void* surface, void* p, KxRay* hit,
                     void* block1) {
    KxPictShade* sh = &t->shade;
    void* ctx = kxShContext(t);
    KxRay* record = KxPictAllocShadowRecord(t);
    if (!record) return false;
    KxPictShadeNode* node = KxPictAllocShadeNode(t);
    if (!node) {
        KxPictFreeShadowRecord(t, record);
        return false;
    }
    record->fromSurface = surface;
    record->accept = KxPictShadowHit;
    record->sample = t->shadowSample;
    frame->shadowRecord = record;
    bool noShadows = sh->shadows && surface && KxSendMsgA3(surface, KxSURFM_NOSHADOWS, 0, 0, hit);
    node->illuminate = noShadows ? sh->illuminateNoShadow : sh->illuminate;
    if (void* lightSample = KxPictGetRaySample(t)) {
        kxShPhaseBoth(frame->atom, surface, kxPictClass.phBeginIllumination, p, block1, nullptr, ctx);
        for (KxPictLightNode* e = t->lightNodes; e; e = e->next) {
            frame->light = e;
            frame->lightSample = lightSample;
            KxPictInitRaySample(t, lightSample);
            node->kind = e->diffuseOnly ? KxPictKIND_SURFACEDIFFUSE : KxPictKIND_SURFACE;
            if (e->light)
                KxSendMsgA3(e->light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(lightSample),
                            reinterpret_cast<intptr_t>(p), node);
        }
        frame->light = nullptr;
        frame->lightSample = nullptr;
        KxPictPutRaySample(t, lightSample);
        kxShPhaseBoth(frame->atom, surface, kxPictClass.phEndIllumination, p, block1, nullptr, ctx);
    }
    KxPictFreeShadeNode(t, node);
    return true;
}

} // namespace

// The medium update of a hit: the list beyond the surface, a copy when the hit changes the medium.
KxPictStackNode* kxShMediumAfter(KxPictTracer* t, KxPictStackNode* list, void* atom, void* sample,
                                 bool* copied) {
    *copied = false;
    if (!atom) return list;
    KxPictStackNode* after = nullptr;
    *copied = true;
    if (list && list->object == atom) {
        KxPictCopyInsideList(t, list->next, &after); // leaving the innermost medium
        return after;
    }
    KxPictCopyInsideList(t, list, &after);
    KxPictStackNode* previous = nullptr;
    for (KxPictStackNode* n = after; n; previous = n, n = n->next) {
        if (n->object != atom) continue;
        if (previous)
            previous->next = n->next; // leaving a medium that is not the innermost
        else
            after = n->next;
        KxPictFreeNode(t, n);
        return after;
    }
    KxPictStackNode* entered = KxPictTakeNode(t);
    if (!entered) return after; // no node: the copy stays a valid list without the new medium
    entered->object = atom;
    entered->sample = sample;
    entered->next = after;
    return entered;
}

int32_t kxShPhaseBoth(void* atom, void* surface, int32_t phase, void* s0, void* s1, void* s2, void* context) {
    int32_t answered = 0;
    if (atom && KxPictRunPhase(atom, phase, s0, s1, s2, context)) answered |= 1;
    if (surface && KxPictRunPhase(surface, phase, s0, s1, s2, context)) answered |= 2;
    return answered;
}

int64_t KxPictRunPhase(void* object, int32_t phase, void* s0, void* s1, void* s2, void* context) {
    if (!object) return 0;
    int64_t block[4] = {reinterpret_cast<intptr_t>(s0), reinterpret_cast<intptr_t>(s1),
                        reinterpret_cast<intptr_t>(s2), reinterpret_cast<intptr_t>(context)};
    return KxSendMsgA3(object, KxFROM_EVALUATE, phase, 0, block);
}

void KxPictInitRaySample(KxPictTracer* t, void* sample) {
    if (!t || !sample) return;
    KxSendMsgA3(sample, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    *kxShVal(sample, kxPictClass.chTime) = t->time;
    kxShVal(sample, kxPictClass.chAntialiasing)[2] = 0.01;
}

void KxPictReflectRefract(void* before, void* hitSample, void* beyond) {
    if (!hitSample) return;
    const KxVECTOR d = *kxShVec(hitSample, kxPictClass.chRay);
    const KxVECTOR n = *kxShVec(hitSample, kxPictClass.chBumpNormal);
    double a = kxShDot(&d, &n);
    KxVECTOR r{d.x - 2 * a * n.x, d.y - 2 * a * n.y, d.z - 2 * a * n.z};
    VNorm(&r);
    *kxShVec(hitSample, kxPictClass.chReflRay) = r;
    KxVECTOR* refracted = kxShVec(hitSample, kxPictClass.chRefrRay);
    double tb = before ? *kxShVal(before, kxPictClass.chOpThick) : 0;
    double ta = beyond ? *kxShVal(beyond, kxPictClass.chOpThick) : tb;
    double m = tb == 1 ? 1 : (1 - ta) / (1 - tb);
    double o = (1 - a * a) * m; // squared sine of the refraction angle
    if (std::fabs(tb - ta) < 0.0001 || o < 1e-9) {
        *refracted = d;
        return;
    }
    if (o >= 1) { // total internal reflection
        *refracted = r;
        return;
    }
    KxVECTOR u{d.x - a * n.x, d.y - a * n.y, d.z - a * n.z};
    if (VLen(&u) != 0) VNorm(&u);
    double s = std::sqrt(o), c = std::sqrt(1 - o);
    double side = a < 0 ? -c : c;
    KxVECTOR out{s * u.x + side * n.x, s * u.y + side * n.y, s * u.z + side * n.z};
    VNorm(&out);
    *refracted = out;
}

void KxPictShadeHit(KxPictTracer* t, void* surface, void* p, KxPictStackNode* inside, int32_t depth,
                    KxRay* hit, const double* weight) {
    if (!t || !surface || !p || !hit || !hit->best) return;
    KxPictShade* sh = &t->shade;
    void* ctx = kxShContext(t);
    KxRayHit* h = hit->best;
    void* atom = h->object;
    uint32_t flags = kxShExtFlags(atom, surface, hit);

    // Medium update.
    KxPictStackNode* after = inside;
    bool copied = false;
    bool toggles = (flags & 0x40) || (depth != t->recursions && (flags & 0x2));
    if (toggles && KxSendMsgA3(surface, KxSURFM_GETHOLLOWNESS, 0, 0, hit) == 0)
        after = kxShMediumAfter(t, inside, atom, p, &copied);

    KxPictRayFrame frame{};
    frame.tracer = t;
    frame.insideAfter = after;
    frame.insideBefore = inside;
    frame.depth = depth + 1;
    frame.sample = p;
    frame.atom = atom;
    frame.surface = surface;
    for (int32_t j = 0; j < 3; j++)
        frame.weight[j] = weight ? weight[j] : 1;
    frame.hit = hit;
    KxPictRayFrame* previous = kxShPush(t, &frame);

    // The sample's geometry.
    kxShSet(kxShVal(p, kxPictClass.chColor), 1, 1, 1);
    *kxShVal(p, kxPictClass.chTime) = t->time;
    *kxShVal(p, kxPictClass.chRecursion) = depth;
    kxShSet(kxShVal(p, kxPictClass.chSignal), frame.weight[0], frame.weight[1], frame.weight[2]);
    *kxShVec(p, kxPictClass.chCoordinates) = h->point;
    *kxShVal(p, kxPictClass.chDistance) = h->dist;
    *kxShVal(p, kxPictClass.chTraceRange) = t->infinityDistance;
    double distance = h->dist;
    KxSendMsgA3(surface, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(hit), 0, p);
    KxVECTOR* normal = kxShVec(p, kxPictClass.chNormal);
    KxVECTOR* bump = kxShVec(p, kxPictClass.chBumpNormal);
    const KxVECTOR* ray = kxShVec(p, kxPictClass.chRay);
    *kxShVal(p, kxPictClass.chRayNormal) = kxShDot(normal, ray);
    if (bump->x == 0 && bump->y == 0 && bump->z == 0) *bump = *normal;
    shadeSpotSize(t, p, depth, distance);
    if (sh->idFromAtom)
        *kxShVal(p, kxPictClass.chIdentifier) = double(shadeIdentifierOf(atom));
    else
        *kxShVal(p, kxPictClass.chIdentifier) = double(shadeIdentifierOf(surface)) + 0.11111 * kxShElement(h);

    // Material.
    void* block1 = shadeHeadSample(inside, t);
    if (flags & 0x400) KxPictBumpNormal(t, surface, p, atom, hit);
    kxShPhaseBoth(atom, surface, kxPictClass.phSurface, p, block1, nullptr, ctx);
    if ((flags & 0x60) || ((flags & 0x180) && depth < t->recursions))
        KxPictReflectRefract(block1, p, shadeHeadSample(after, t));

    bool go = !sh->lights || shadeCastLights(t, &frame, surface, p, hit, block1);
    if (go) {
        if (depth < t->recursions && (flags & 0x200)) KxPictTraceSecondaryRays(t, p, surface, atom, flags);
        if (depth >= t->recursions && (flags & 0x2000))
            kxShPhaseBoth(atom, surface, kxPictClass.phTerminateRay, p, block1, nullptr, ctx);

        // Ambient light.
        double g = std::fabs(kxShDot(bump, ray));
        double* ilm = kxShVal(p, kxPictClass.chIllumination);
        const double* color = kxShVal(p, kxPictClass.chColor);
        ilm[0] += t->ambient.x * color[0] * g;
        ilm[1] += t->ambient.y * color[1] * g;
        ilm[2] += t->ambient.z * color[2] * g;

        if (sh->finishing && (flags & 0x1000))
            kxShPhaseBoth(atom, surface, kxPictClass.phFinishSurface, p, block1, nullptr, ctx);
        if (sh->volumes && inside && inside->object) {
            int32_t n = kxShSteps(inside->sample);
            if (n) KxPictMarchVolume(t, p, inside, n);
        }
    }
    if (copied) KxPictFreeNodeChain(t, after);
    if (frame.shadowRecord) KxPictFreeShadowRecord(t, frame.shadowRecord);
    t->shade.frame = previous;
}

void KxPictTraceSecondaryRays(KxPictTracer* t, void* p, void* surface, void* atom, uint32_t flags) {
    if (!t || !p) return;
    KxPictRayFrame* c = t->shade.frame;
    void* q = KxPictGetRaySample(t);
    if (!q) return;
    void* ctx = kxShContext(t);
    double tolerance = kxPictClass.reflectionTolerance;
    for (KxNode* node = t->channelPairs.head; node && node->succ; node = node->succ) {
        auto* pair = reinterpret_cast<KxPictChannelPair*>(node);
        if (!pair->rayPos || !pair->weightPos) continue;
        const double* k = kxShVal(p, pair->weightPos);
        const KxVECTOR dir = *kxShVec(p, pair->rayPos);
        double w[3];
        for (int32_t j = 0; j < 3; j++)
            w[j] = k[j] * (c ? c->weight[j] : 1);
        bool traced = kxShMaxAbs(w) > t->recursionThreshold;
        if (!traced && !(flags & 0x2000)) continue;
        KxSendMsgA3(q, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        if (!traced) KxSendMsgA3(q, KxRAYSMPM_ASSIGN, 0, 0, p);
        const KxVECTOR* from = kxShVec(p, kxPictClass.chCoordinates);
        *kxShVec(q, kxPictClass.chCoordinates) = {from->x + tolerance * dir.x, from->y + tolerance * dir.y,
                                                  from->z + tolerance * dir.z};
        *kxShVec(q, kxPictClass.chRay) = dir;
        if (traced) {
            if (KxPictTraceRay(t, q, w, *kxShVal(p, kxPictClass.chTraceRange)) != 1) continue;
        } else {
            kxShPhaseBoth(atom, surface, kxPictClass.phTerminateRay, q, nullptr, nullptr, ctx);
        }
        double* ilm = kxShVal(p, kxPictClass.chIllumination);
        const double* add = kxShVal(q, kxPictClass.chIllumination);
        for (int32_t j = 0; j < 3; j++)
            ilm[j] += k[j] * add[j];
    }
    KxPictPutRaySample(t, q);
}

int32_t KxPictTraceRay(KxPictTracer* t, void* p, const double* weight, double range) {
    if (!t || !p || !t->queryRay) return 0;
    KxPictShade* sh = &t->shade;
    KxPictRayFrame* c = sh->frame;
    if (!c) return 0;
    void* ctx = kxShContext(t);
    double w[3];
    for (int32_t j = 0; j < 3; j++)
        w[j] = weight ? weight[j] : 1;

    // Through the surface, or turned back.
    KxPictStackNode* inside = c->insideAfter;
    if (c->sample) {
        double nd = kxShDot(kxShVec(c->sample, kxPictClass.chNormal), kxShVec(p, kxPictClass.chRay));
        bool through = (nd > 0) == (*kxShVal(c->sample, kxPictClass.chRayNormal) > 0);
        if (!through) inside = c->insideBefore;
    }
    KxRay* q = t->queryRay;
    q->sample = p;
    q->fromSurface = c->surface;
    if (sh->initRayPhase) {
        *kxShVal(p, kxPictClass.chTraceRange) = range;
        c->depth++;
        kxShPhaseBoth(c->atom, c->surface, kxPictClass.phInitRay, p, c->sample, nullptr, ctx);
        c->depth--;
        range = *kxShVal(p, kxPictClass.chTraceRange);
    }
    KxVECTOR dir = *kxShVec(p, kxPictClass.chRay);
    q->dir = dir;
    q->origin = *kxShVec(p, kxPictClass.chCoordinates);
    void* surface = KxPictGroupRayHit(t, &t->secondaryGroup, range);
    if (!surface) {
        if (!sh->volumes) {
            *kxShVal(p, kxPictClass.chDistance) = t->infinityDistance;
        } else if (inside && inside->object) {
            if (int32_t n = kxShSteps(inside->sample)) {
                *kxShVal(p, kxPictClass.chTime) = t->time;
                kxShVal(p, kxPictClass.chAntialiasing)[2] = 0.01;
                *kxShVal(p, kxPictClass.chDistance) = 10;
                KxVECTOR* at = kxShVec(p, kxPictClass.chCoordinates);
                *at = {at->x + 10 * dir.x, at->y + 10 * dir.y, at->z + 10 * dir.z};
                KxPictMarchVolume(t, p, inside, n);
                shadeFinishRay(t, c, p);
                return 1;
            }
        }
        return sh->finishRayPhase && shadeFinishRay(t, c, p) ? 1 : 0;
    }
    KxPictShadeHit(t, surface, p, inside, c->depth, q, w);
    shadeFinishRay(t, c, p);

    // Fade: carry on through the faded part.
    double f = *kxShVal(p, kxPictClass.chFade);
    if (f == 0) return 1;
    double* ilm = kxShVal(p, kxPictClass.chIllumination);
    double acc[3];
    for (int32_t j = 0; j < 3; j++)
        acc[j] = (1 - f) * ilm[j];
    double travelled = *kxShVal(p, kxPictClass.chDistance);
    void* last = surface;
    for (;;) {
        double fw[3] = {f * w[0], f * w[1], f * w[2]};
        if (!(kxShMaxAbs(fw) > t->recursionThreshold)) break;
        const KxVECTOR* at = kxShVec(p, kxPictClass.chCoordinates);
        q->origin = {at->x + 1e-8 * dir.x, at->y + 1e-8 * dir.y, at->z + 1e-8 * dir.z};
        q->dir = dir;
        q->sample = p;
        q->fromSurface = last;
        void* next = KxPictGroupRayHit(t, &t->secondaryGroup, range);
        if (!next) break;
        KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        *kxShVec(p, kxPictClass.chRay) = dir;
        travelled += 1e-8 + q->best->dist;
        q->best->dist = travelled;
        KxPictShadeHit(t, next, p, inside, c->depth, q, fw);
        shadeFinishRay(t, c, p);
        double d = (1 - *kxShVal(p, kxPictClass.chFade)) * f;
        f -= d;
        for (int32_t j = 0; j < 3; j++)
            acc[j] += d * ilm[j];
        last = next;
    }
    kxShSet(ilm, acc[0], acc[1], acc[2]);
    return 1;
}

int32_t KxPictTraceEyeRay(KxPictTracer* t, const KxVECTOR* v) {
    if (!t || !v || !t->eyeRay || !t->primarySample) return 0;
    KxPictShade* sh = &t->shade;
    KxRay* ray = t->eyeRay;
    KxPictRayGroup* group = &t->viewGroup;
    void* ctx = kxShContext(t);
    void* p = t->primarySample;
    KxPictCellEntry** cell = t->noProjectionGrid ? nullptr : KxPictViewCell(t, ray->gridX, ray->gridY);

    if (t->image.eyeInSeveralVolumes && sh->rootInside) {
        ray->origin = *v;
        void* volume = t->world ? reinterpret_cast<void*>(KxSendMsgA3(
                                      t->world, KxFRHM_FINDINSIDE,
                                      reinterpret_cast<intptr_t>(ray->tracerObject), 0, &ray->origin))
                                : nullptr;
        sh->rootInside->object = volume;
        if (volume)
            KxPictRunPhase(volume, kxPictClass.phSurface, t->mediumSample, t->mediumSample, nullptr, ctx);
        if (sh->frame) sh->frame->atom = volume;
    }

    bool meetable =
        group->always || group->pending || group->extrasSorted || (cell && *cell) || t->noProjectionGrid;
    if (meetable) {
        if (t->projection) {
            ray->origin = *v;
        } else {
            KxVECTOR d = *v;
            double len = VLen(&d);
            if (len != 0) d = {d.x / len, d.y / len, d.z / len};
            ray->dir = d;
        }
        void* surface = KxPictSceneRayHit(t, group, cell, ray, 0);
        if (surface) {
            double scale = t->brightnessCopy;
            KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
            *kxShVec(p, kxPictClass.chRay) = ray->dir;
            KxPictShadeHit(t, surface, p, sh->rootInside, 1, ray, shadeOne);
            double* ilm = kxShVal(p, kxPictClass.chIllumination);
            for (int32_t j = 0; j < 3; j++)
                ilm[j] *= scale;

            double f = *kxShVal(p, kxPictClass.chFade);
            if (f != 0) {
                KxPictImage* im = &t->image;
                for (int32_t i = 0; i < im->channelCount; i++) {
                    auto* value = reinterpret_cast<double*>(im->channels[i].primary);
                    auto* acc = im->accumSource ? reinterpret_cast<double*>(im->accumSource[i]) : nullptr;
                    if (!value || !acc) continue;
                    for (int32_t j = 0; j < im->channels[i].components; j++)
                        acc[j] = (1 - f) * value[j];
                }
                bool outline = t->image.outlineActive || sh->outline;
                double* idValue = kxShVal(p, kxPictClass.chIdentifier);
                double remembered = outline && f < 0.99999999 ? *idValue : 0;
                while (f > t->recursionThreshold) {
                    ray->minDistance = *kxShVal(p, kxPictClass.chDistance) + 1e-8;
                    void* next = KxPictSceneRayHit(t, group, cell, ray, 1);
                    if (!next) break;
                    KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
                    *kxShVec(p, kxPictClass.chRay) = ray->dir;
                    double fw[3] = {f, f, f};
                    KxPictShadeHit(t, next, p, sh->rootInside, 1, ray, fw);
                    for (int32_t j = 0; j < 3; j++)
                        ilm[j] *= scale;
                    double d = (1 - *kxShVal(p, kxPictClass.chFade)) * f;
                    for (int32_t i = 0; i < im->channelCount; i++) {
                        auto* value = reinterpret_cast<double*>(im->channels[i].primary);
                        auto* acc = im->accumSource ? reinterpret_cast<double*>(im->accumSource[i]) : nullptr;
                        if (!value || !acc) continue;
                        for (int32_t j = 0; j < im->channels[i].components; j++)
                            acc[j] += d * value[j];
                    }
                    f -= d;
                    if (outline && remembered == 0 && f < 0.99999999) remembered = *idValue;
                }
                ray->minDistance = 0;
                for (int32_t i = 0; i < im->channelCount; i++) {
                    auto* value = reinterpret_cast<double*>(im->channels[i].primary);
                    auto* acc = im->accumSource ? reinterpret_cast<double*>(im->accumSource[i]) : nullptr;
                    auto* defaults = reinterpret_cast<double*>(im->channels[i].parameter);
                    if (!value || !acc) continue;
                    for (int32_t j = 0; j < im->channels[i].components; j++)
                        value[j] = f * (defaults ? defaults[j] : 0) + acc[j];
                }
                if (outline) *idValue = remembered;
            }
            return 1;
        }
    }

    // Nothing hit: the medium around the eye.
    KxPictStackNode* head = sh->rootInside;
    if (!sh->volumes || !head || !head->object) return 0;
    int32_t n = kxShSteps(head->sample);
    if (!n) return 0;
    KxPictInitRaySample(t, p);
    KxVECTOR* dir = kxShVec(p, kxPictClass.chRay);
    KxVECTOR* at = kxShVec(p, kxPictClass.chCoordinates);
    double far = t->infinityDistance;
    if (t->projection) {
        dir->z = 1;
        *at = {v->x, v->y, far};
    } else {
        KxVECTOR d = *v;
        double len = VLen(&d);
        if (len != 0) d = {d.x / len, d.y / len, d.z / len};
        *dir = d;
        *at = {d.x * far, d.y * far, d.z * far};
    }
    *kxShVal(p, kxPictClass.chDistance) = far;
    KxPictMarchVolume(t, p, head, n);
    return 1;
}
