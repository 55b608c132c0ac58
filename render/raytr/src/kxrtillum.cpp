// Illumination and shadows: the illumination functions lights call, transparent shadow hits, light
// attenuation through transparent surfaces and media, shade nodes and shadow records.
#include <cmath>
#include <cstring>

#include "kx/kxfrlsids.h"
#include "kx/kxmath.h"
#include "kxrtshadeint.h"

namespace {

// A shadow record with its own two hit buffers behind it.
struct IllumShadowBlock {
    KxRay ray; // first: a block is handed out as its ray record
    IllumShadowBlock* freeNext;
    IllumShadowBlock* allNext;
};

inline IllumShadowBlock* illumBlockOf(KxRay* r) {
    return reinterpret_cast<IllumShadowBlock*>(r);
}

// Flags of the surface being lit and the frame's atom (kinds 0 and 2).
uint32_t illumFlags(KxPictRayFrame* frame) {
    KxRay* record = frame ? frame->shadowRecord : nullptr;
    void* surface = record ? record->fromSurface : nullptr;
    return kxShExtFlags(frame ? frame->atom : nullptr, surface, frame ? frame->hit : nullptr);
}

// Early tests and terminator blend of the surface kinds: false when the light is skipped. The bump normal
// is kept in *kept when it was replaced.
bool illumSurfaceTests(void* l, void* q, uint32_t flags, KxVECTOR* kept, bool* blended) {
    *blended = false;
    if (!(flags & 0x10) && kxShNearBlack(kxShVal(q, kxPictClass.chColor))) return false;
    KxVECTOR* normal = kxShVec(q, kxPictClass.chNormal);
    KxVECTOR* bump = kxShVec(q, kxPictClass.chBumpNormal);
    double lrn = kxShDot(kxShVec(l, kxPictClass.chRay), normal);
    *kxShVal(l, kxPictClass.chRayNormal) = lrn;
    double qrn = *kxShVal(q, kxPictClass.chRayNormal);
    if (!(flags & 0x8) && (lrn > 0) != (qrn > 0)) return false;
    bool differs = bump->x != normal->x || bump->y != normal->y || bump->z != normal->z;
    if (differs && std::fabs(lrn) < 0.4) {
        *kept = *bump;
        *blended = true;
        double b = std::fabs(lrn) / 0.4;
        KxVECTOR mix{b * bump->x + (1 - b) * normal->x, b * bump->y + (1 - b) * normal->y,
                     b * bump->z + (1 - b) * normal->z};
        if (kxShDot(&mix, &mix) < 1e-8)
            mix = *normal;
        else
            VNorm(&mix); // the blend is used at unit length
        *bump = mix;
    }
    return true;
}

// Steps 6 to 9 of the illumination functions; answers lit.
int32_t illumApply(KxPictTracer* t, void* l, void* q, int64_t kind, uint32_t flags, int32_t lit,
                   bool checkBlack) {
    KxPictRayFrame* frame = t->shade.frame;
    void* ctx = kxShContext(t);
    void* atom = frame ? frame->atom : nullptr;
    const double* light = kxShVal(l, kxPictClass.chIllumination);
    if (kind == KxPictKIND_VOLUME) {
        if (t->shade.volumeIllumination)
            KxPictRunPhase(atom, kxPictClass.phVolumeIlluminate, q, l, nullptr, ctx);
        if (!checkBlack || !kxShNearBlack(light)) KxPictAddVolumeLight(l, q);
        return lit;
    }
    if (kind == KxPictKIND_VOLUMEDIFFUSE) {
        if (!checkBlack || !kxShNearBlack(light)) KxPictAddVolumeLight(l, q);
        return lit;
    }
    if (kind != KxPictKIND_SURFACE && kind != KxPictKIND_SURFACEDIFFUSE) return lit;
    if (kind == KxPictKIND_SURFACE && (flags & 0x4000)) {
        void* surface = frame && frame->shadowRecord ? frame->shadowRecord->fromSurface : nullptr;
        kxShPhaseBoth(atom, surface, kxPictClass.phIlluminate, q, l, nullptr, ctx);
    }
    if (!checkBlack || !kxShNearBlack(light)) KxPictAddDiffuseLight(l, q);
    return lit;
}

inline bool illumSurfaceKind(int64_t kind) {
    return kind == KxPictKIND_SURFACE || kind == KxPictKIND_SURFACEDIFFUSE;
}

void illumCopyLight(void* l) {
    const double* ilm = kxShVal(l, kxPictClass.chIllumination);
    kxShSet(kxShVal(l, kxPictClass.chColor), ilm[0], ilm[1], ilm[2]);
}

// Inserts a shadow hit before the first node whose distance is not smaller.
void illumInsertHit(KxPictStackNode** list, KxPictStackNode* node) {
    KxPictStackNode** link = list;
    while (*link && (*link)->distance < node->distance)
        link = &(*link)->next;
    node->next = *link;
    *link = node;
}

} // namespace

// ---- shade nodes and shadow records ----

// Bytes a shade node needs: the node and the largest area a registered light asks for. Light classes
// may register after a tracer was made, so the size is asked for each time.
int32_t illumShadeNodeSize() {
    int32_t area = 0;
    if (KxClassFind(KxCLID_FRLIGHTSOURCE))
        KxGetClassAttrs(KxCLID_FRLIGHTSOURCE, KxFRLSA_ShadeNodeSize, &area, KxTAG_END);
    const int32_t size = int32_t(sizeof(KxPictShadeNode)) + (area > 0 ? area : 0);
    return size > kxPictClass.lightShadeSize ? size : kxPictClass.lightShadeSize;
}

KxPictShadeNode* KxPictAllocShadeNode(KxPictTracer* t) {
    if (!t) return nullptr;
    KxPictShade* sh = &t->shade;
    const int32_t size = illumShadeNodeSize();
    KxPictShadeNode* node = sh->freeShadeNodes;
    // A node made before a larger light area was registered is left to the release.
    while (node && node->capacity < size)
        node = node->poolNext;
    if (node) {
        sh->freeShadeNodes = node->poolNext;
    } else {
        sh->freeShadeNodes = nullptr;
        node = static_cast<KxPictShadeNode*>(KxAllocMem(uint64_t(size), KxMEMF_CLEAR));
        if (!node) return nullptr;
        node->capacity = size;
        node->allNext = sh->allShadeNodes;
        sh->allShadeNodes = node;
    }
    node->poolNext = nullptr;
    node->tracer = t;
    node->illuminate = sh->illuminate;
    node->illuminateNoShadow = sh->illuminateNoShadow;
    node->kind = KxPictKIND_SURFACE;
    node->context = kxShContext(t);
    return node;
}

void KxPictFreeShadeNode(KxPictTracer* t, KxPictShadeNode* node) {
    if (!t || !node) return;
    node->poolNext = t->shade.freeShadeNodes;
    t->shade.freeShadeNodes = node;
}

KxRay* KxPictAllocShadowRecord(KxPictTracer* t) {
    if (!t || !t->lightRay) return nullptr;
    KxPictShade* sh = &t->shade;
    IllumShadowBlock* block = illumBlockOf(sh->freeShadowRecords);
    if (block) {
        sh->freeShadowRecords = block->freeNext ? &block->freeNext->ray : nullptr;
    } else {
        uint64_t hitSize =
            t->hitDataSize > int32_t(sizeof(KxRayHit)) ? uint64_t(t->hitDataSize) : sizeof(KxRayHit);
        hitSize = (hitSize + 15) & ~uint64_t(15);
        uint64_t head = (sizeof(IllumShadowBlock) + 15) & ~uint64_t(15);
        block = static_cast<IllumShadowBlock*>(KxAllocMem(head + 2 * hitSize, KxMEMF_CLEAR));
        if (!block) return nullptr;
        block->ray.hitData[0] = reinterpret_cast<char*>(block) + head;
        block->ray.hitData[1] = reinterpret_cast<char*>(block) + head + hitSize;
        block->allNext = illumBlockOf(sh->allShadowRecords);
        sh->allShadowRecords = &block->ray;
    }
    void* own[2] = {block->ray.hitData[0], block->ray.hitData[1]};
    block->ray = *t->lightRay;
    block->ray.hitData[0] = own[0];
    block->ray.hitData[1] = own[1];
    block->ray.best = static_cast<KxRayHit*>(own[0]);
    block->ray.scratch = static_cast<KxRayHit*>(own[1]);
    block->ray.list = nullptr;
    block->freeNext = nullptr;
    return &block->ray;
}

void KxPictFreeShadowRecord(KxPictTracer* t, KxRay* record) {
    if (!t || !record) return;
    IllumShadowBlock* block = illumBlockOf(record);
    block->freeNext = illumBlockOf(t->shade.freeShadowRecords);
    t->shade.freeShadowRecords = record;
}

void KxPictReleaseShading(KxPictTracer* t) {
    if (!t) return;
    KxPictShade* sh = &t->shade;
    for (KxPictShadeNode* n = sh->allShadeNodes; n;) {
        auto* next = static_cast<KxPictShadeNode*>(n->allNext);
        KxFreeMem(n);
        n = next;
    }
    for (IllumShadowBlock* b = illumBlockOf(sh->allShadowRecords); b;) {
        IllumShadowBlock* next = b->allNext;
        KxFreeMem(b);
        b = next;
    }
    sh->allShadeNodes = sh->freeShadeNodes = nullptr;
    sh->allShadowRecords = sh->freeShadowRecords = nullptr;
}

void KxPictShadeSetup(KxPictTracer* t) {
    if (!t) return;
    KxPictShade* sh = &t->shade;
    sh->shadows = (t->options & KxPictOPT_SHADOWS) ? 1 : 0;
    sh->volumeShadows = (t->options & KxPictOPT_VOLUMESHADOWS) ? 1 : 0;
    sh->lights = (t->options & KxPictOPT_LIGHTSOURCES) && t->lightNodes ? 1 : 0;
    sh->volumes = (t->options & KxPictOPT_VOLUMESAMPLING) ? 1 : 0;
    sh->finishing = t->normalPass ? 1 : 0; // no finishing while caustics or photons are traced
    sh->illuminate = sh->shadows ? KxPictIlluminate : KxPictIlluminateNoShadow;
    sh->illuminateNoShadow = KxPictIlluminateNoShadow;
}

// ---- accumulation rules ----

void KxPictAddDiffuseLight(void* l, void* q) {
    if (!l || !q) return;
    if ((*kxShVal(l, kxPictClass.chRayNormal) > 0) != (*kxShVal(q, kxPictClass.chRayNormal) > 0)) return;
    const double* color = kxShVal(q, kxPictClass.chColor);
    if (kxShBlack(color)) return;
    double c = std::fabs(kxShDot(kxShVec(q, kxPictClass.chBumpNormal), kxShVec(l, kxPictClass.chRay)));
    const double* light = kxShVal(l, kxPictClass.chIllumination);
    double* ilm = kxShVal(q, kxPictClass.chIllumination);
    for (int32_t j = 0; j < 3; j++)
        ilm[j] += c * light[j] * color[j];
}

void KxPictAddVolumeLight(void* l, void* q) {
    if (!l || !q) return;
    const double* color = kxShVal(q, kxPictClass.chColor);
    if (kxShBlack(color)) return;
    const double* light = kxShVal(l, kxPictClass.chIllumination);
    double* ilm = kxShVal(q, kxPictClass.chIllumination);
    for (int32_t j = 0; j < 3; j++)
        ilm[j] += light[j] * color[j];
}

int32_t KxPictFilterLight(void* h, void* l) {
    if (!h || !l) return 0;
    const double* tr = kxShVal(h, kxPictClass.chTransparency);
    double e = *kxShVal(h, kxPictClass.chFade);
    double f[3] = {tr[0], tr[1], tr[2]};
    if (e != 0)
        for (double& c : f)
            c = c * (1 - e) + e;
    double* light = kxShVal(l, kxPictClass.chIllumination);
    if (kxShBlack(f)) {
        kxShSet(light, 0, 0, 0);
        return 1;
    }
    for (int32_t j = 0; j < 3; j++)
        light[j] *= f[j];
    return 0;
}

// ---- illumination functions ----

int32_t KxPictAcceptLight(KxPictTracer*, void*, void*, int64_t) {
    return 1;
}

int32_t KxPictIlluminate(KxPictTracer* t, void* l, void* q, int64_t kind) {
    if (!t || !l || !q) return 0;
    KxPictShade* sh = &t->shade;
    KxPictRayFrame* frame = sh->frame;
    illumCopyLight(l);
    int32_t lit = 1;
    KxRay* record = frame ? frame->shadowRecord : nullptr;
    if (record && record->best) {
        const KxVECTOR dir = *kxShVec(l, kxPictClass.chRay);
        double distance = *kxShVal(l, kxPictClass.chDistance);
        const KxVECTOR* at = kxShVec(q, kxPictClass.chCoordinates);
        record->dir = dir;
        record->origin = {at->x - distance * dir.x, at->y - distance * dir.y, at->z - distance * dir.z};
        record->best->dist = distance * kxPictClass.shadowTolerance;
        record->axesValid = 0;
        KxPictLightNode* e = frame->light;
        int32_t blocked = e && e->buffer ? KxPictLightBufferHit(t, e->buffer, record)
                                         : KxPictGroupShadowHit(t, &t->shadowGroup, record);
        lit = blocked ? 0 : 1;
    }
    if (!lit) kxShSet(kxShVal(l, kxPictClass.chIllumination), 0, 0, 0);
    if (sh->volumeShadows && frame) {
        if (lit) lit = KxPictAttenuateLight(t) ? 0 : 1;
        if (!lit) {
            KxPictFreeNodeChainWithSamples(t, frame->shadowHits);
            frame->shadowHits = nullptr;
        }
    }
    uint32_t flags = 0;
    KxVECTOR kept{};
    bool blended = false;
    if (illumSurfaceKind(kind)) {
        flags = illumFlags(frame);
        if (!lit && !(flags & 0x4)) return 0;
        if (!illumSurfaceTests(l, q, flags, &kept, &blended)) return 0;
    }
    lit = illumApply(t, l, q, kind, flags, lit, true);
    if (blended) *kxShVec(q, kxPictClass.chBumpNormal) = kept;
    return lit;
}

int32_t KxPictIlluminateNoShadow(KxPictTracer* t, void* l, void* q, int64_t kind) {
    if (!t || !l || !q) return 0;
    uint32_t flags = 0;
    KxVECTOR kept{};
    bool blended = false;
    if (illumSurfaceKind(kind)) {
        flags = illumFlags(t->shade.frame);
        if (!illumSurfaceTests(l, q, flags, &kept, &blended)) return 0;
    }
    illumCopyLight(l);
    illumApply(t, l, q, kind, flags, 1, false);
    if (blended) *kxShVec(q, kxPictClass.chBumpNormal) = kept;
    return 1;
}

// ---- transparent shadows ----

intptr_t KxPictShadowHit(void* surface, void* owner, KxRay* r) {
    if (!surface || !r || !r->tracer || !r->scratch) return 0;
    auto* t = static_cast<KxPictTracer*>(r->tracer);
    KxPictShade* sh = &t->shade;
    if (!KxPictHitFilter(surface, owner, r)) return 0;
    KxRayHit* h = r->scratch;
    void* atom = h->object;
    uint32_t flags = kxShExtFlags(atom, surface, r);
    if (!(flags & 0x1)) return 1; // opaque
    KxPictRayFrame* lighting = sh->frame;

    KxPictStackNode* node = nullptr;
    void* hs = nullptr;
    if (sh->volumeShadows) {
        node = KxPictTakeNodeWithSample(t);
        hs = node ? node->sample : nullptr;
    } else {
        hs = KxPictGetRaySample(t);
    }
    if (!hs) return 0;
    KxPictInitRaySample(t, hs);
    *kxShVec(hs, kxPictClass.chCoordinates) = h->point;
    *kxShVal(hs, kxPictClass.chDistance) = h->dist;
    *kxShVec(hs, kxPictClass.chRay) = r->dir;
    kxShSet(kxShVal(hs, kxPictClass.chColor), 1, 1, 1);

    if (!sh->shadowInside) {
        sh->shadowInside = KxPictTakeNode(t);
        if (sh->shadowInside) sh->shadowInside->sample = t->mediumSample;
    }
    KxPictRayFrame frame{};
    frame.tracer = t;
    frame.insideAfter = frame.insideBefore = sh->shadowInside;
    frame.depth = lighting ? lighting->depth : 1;
    frame.sample = hs;
    frame.atom = atom;
    for (int32_t j = 0; j < 3; j++)
        frame.weight[j] = lighting ? lighting->weight[j] : 1;
    frame.hit = r;
    KxPictRayFrame* previous = kxShPush(t, &frame);
    KxRayHit* best = r->best;
    r->best = h; // the record's current hit names this hit while the surface evaluates it
    KxSendMsgA3(surface, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(r), 0, hs);
    *kxShVal(hs, kxPictClass.chRayNormal) = kxShDot(&r->dir, kxShVec(hs, kxPictClass.chNormal));
    *kxShVec(hs, kxPictClass.chBumpNormal) = *kxShVec(hs, kxPictClass.chNormal);
    if (flags & 0x400) KxPictBumpNormal(t, surface, hs, atom, r);
    r->best = best;
    void* ctx = r->tracerObject ? r->tracerObject : kxShContext(t);
    kxShPhaseBoth(atom, surface, kxPictClass.phSurface, hs, hs, nullptr, ctx);
    void* lightSample = lighting ? lighting->lightSample : nullptr;
    if (flags & 0x800)
        kxShPhaseBoth(atom, surface, kxPictClass.phFilter, hs, lightSample,
                      lighting ? lighting->sample : nullptr, ctx);
    t->shade.frame = previous;

    if (!sh->volumeShadows) {
        int32_t result = lightSample ? KxPictFilterLight(hs, lightSample) : 0;
        KxPictPutRaySample(t, hs);
        return result;
    }
    if (*kxShVal(hs, kxPictClass.chFade) == 0 && kxShBlack(kxShVal(hs, kxPictClass.chTransparency))) {
        KxPictFreeNodeWithSample(t, node);
        if (lightSample) kxShSet(kxShVal(lightSample, kxPictClass.chIllumination), 0, 0, 0);
        return 1;
    }
    if (!lighting) {
        KxPictFreeNodeWithSample(t, node);
        return 0;
    }
    node->object = atom;
    node->distance = h->dist;
    illumInsertHit(&lighting->shadowHits, node);
    return 0;
}

int32_t KxPictAttenuateLight(KxPictTracer* t) {
    if (!t) return 1;
    KxPictShade* sh = &t->shade;
    KxPictRayFrame* c = sh->frame;
    if (!c || !c->lightSample || !c->shadowRecord) return 1;
    void* l = c->lightSample;
    KxRay* r = c->shadowRecord;
    KxPictLightNode* e = c->light;
    void* ctx = kxShContext(t);

    // The medium at the light.
    KxPictStackNode* media = nullptr;
    if (e && e->volume) {
        media = KxPictTakeNode(t);
        void* copy = media ? KxPictGetRaySample(t) : nullptr;
        if (!copy) {
            if (media) KxPictFreeNode(t, media);
            KxPictFreeNodeChainWithSamples(t, c->shadowHits);
            c->shadowHits = nullptr;
            return 1;
        }
        if (e->sample) KxSendMsgA3(copy, KxRAYSMPM_ASSIGN, 0, 0, e->sample);
        media->object = e->volume;
        media->sample = copy;
    } else if (t->world) {
        auto* volume = reinterpret_cast<void*>(
            KxSendMsgA3(t->world, KxFRHM_FINDINSIDE, reinterpret_cast<intptr_t>(ctx), 0, &r->origin));
        if (volume) {
            media = KxPictTakeNodeWithSample(t);
            if (!media) { // no node for the medium: the light counts as blocked
                KxPictFreeNodeChainWithSamples(t, c->shadowHits);
                c->shadowHits = nullptr;
                return 1;
            }
            media->object = volume;
            KxPictInitRaySample(t, media->sample);
            KxPictRunPhase(volume, kxPictClass.phSurface, media->sample, media->sample, nullptr, ctx);
        }
    }
    void* s = KxPictGetRaySample(t);
    if (!s) {
        KxPictFreeNodeChainWithSamples(t, media);
        KxPictFreeNodeChainWithSamples(t, c->shadowHits);
        c->shadowHits = nullptr;
        return 1;
    }
    KxPictRayFrame frame{};
    frame.tracer = t;
    frame.insideAfter = frame.insideBefore = media;
    frame.depth = c->depth;
    std::memcpy(frame.weight, c->weight, sizeof(frame.weight));
    frame.sample = s;
    frame.atom = media ? media->object : nullptr;
    frame.light = c->light;
    frame.lightSample = l;
    frame.shadowRecord = r;
    frame.hit = c->hit;
    KxPictRayFrame* previous = kxShPush(t, &frame);

    double* light = kxShVal(l, kxPictClass.chIllumination);
    double limit = r->best ? r->best->dist : t->infinityDistance;
    double prev = 0;
    int32_t result = 0;
    for (;;) {
        KxPictStackNode* hit = c->shadowHits;
        int32_t n = media ? kxShSteps(media->sample) : 0;
        if (n) {
            double end = hit ? hit->distance : limit;
            double len = end - prev;
            const double* mt = kxShVal(media->sample, kxPictClass.chTransparency);
            double tm[3] = {mt[0], mt[1], mt[2]};
            bool blocked = false;
            for (int32_t i = 1; i <= n && !blocked; i++) {
                KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
                *kxShVal(s, kxPictClass.chTime) = t->time;
                kxShVal(s, kxPictClass.chAntialiasing)[2] = 0.01;
                *kxShVal(s, kxPictClass.chDistance) = len / n;
                *kxShVec(s, kxPictClass.chRay) = r->dir;
                kxShSet(kxShVal(s, kxPictClass.chTransparency), tm[0], tm[1], tm[2]);
                double along = prev + i * len / (n + 1);
                *kxShVec(s, kxPictClass.chCoordinates) = {r->origin.x + along * r->dir.x,
                                                          r->origin.y + along * r->dir.y,
                                                          r->origin.z + along * r->dir.z};
                KxPictRunPhase(media->object, kxPictClass.phVolumeFilter, s, l, nullptr, ctx);
                double step = *kxShVal(s, kxPictClass.chDistance);
                double a = step / (step + 0.1);
                const double* ts = kxShVal(s, kxPictClass.chTransparency);
                double e2 = *kxShVal(s, kxPictClass.chFade);
                double f[3];
                for (int32_t j = 0; j < 3; j++) {
                    f[j] = (ts[j] * a + (1 - a)) * ts[j];
                    if (e2 != 0) f[j] = f[j] * (1 - e2) + e2;
                }
                if (kxShBlack(f)) {
                    kxShSet(light, 0, 0, 0);
                    blocked = true;
                } else {
                    for (int32_t j = 0; j < 3; j++)
                        light[j] *= f[j];
                }
            }
            if (blocked) {
                result = 1;
                break;
            }
        }
        if (!hit) break; // the light got through
        if (KxPictFilterLight(hit->sample, l) == 1 || !(kxShMaxAbs(light) >= t->recursionThreshold)) {
            result = 1;
            break;
        }
        prev = hit->distance;
        c->shadowHits = hit->next;
        hit->next = nullptr;
        int64_t keepsMedium = 0;
        if (hit->object) KxGetAttrs(hit->object, KxFRHA_Hollow, &keepsMedium, KxTAG_END);
        if (keepsMedium) {
            KxPictFreeNodeWithSample(t, hit);
        } else if (!media) {
            media = hit;
        } else if (media->object == hit->object) {
            KxPictStackNode* rest = media->next;
            KxPictFreeNodeWithSample(t, hit);
            KxPictFreeNodeWithSample(t, media);
            media = rest;
        } else {
            KxPictStackNode* before = media;
            while (before->next && before->next->object != hit->object)
                before = before->next;
            if (before->next) {
                KxPictStackNode* gone = before->next;
                before->next = gone->next;
                KxPictFreeNodeWithSample(t, gone);
                KxPictFreeNodeWithSample(t, hit);
            } else {
                hit->next = media;
                media = hit;
            }
        }
        frame.insideAfter = frame.insideBefore = media;
        frame.atom = media ? media->object : nullptr;
    }
    t->shade.frame = previous;
    KxPictFreeNodeChainWithSamples(t, media);
    KxPictFreeNodeChainWithSamples(t, c->shadowHits);
    c->shadowHits = nullptr;
    KxPictPutRaySample(t, s);
    return result;
}
