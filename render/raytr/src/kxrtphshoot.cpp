// The photon pass of the ray tracer: photons shot from a light (or along camera rays), followed through
// diffuse, specular and transparent bounces, and stored where they land on diffuse surfaces.
#include <cmath>

#include "kx/kxconvids.h"
#include "kx/kxfreng.h"
#include "kx/kxfrls.h"
#include "kx/kxfrlsids.h"
#include "kx/kxnoise.h"
#include "kx/kxphoton.h"
#include "kx/kxsampling.h"
#include "kx/kxdtypeids.h"
#include "kx/kxmath.h"
#include "photon/kxphotonint.h"
#include "kxrtshadeint.h"

namespace {

// The state of one pass.
struct PhotonPass {
    KxPictTracer* t;
    void* light;
    void* lightSample;
    KxPictShadeNode* query;
    uint32_t rng[2];
};

int32_t phshootPassThrough(KxPictTracer*, void*, void*, int64_t) {
    return 1;
}

// The shadowed callback with volume shadows: the light sample's illumination scaled by the media on the
// segment from the light point to the surface point; 1 when light remains, 0 when it was absorbed. The
// unattenuated illumination stays in the colour channel.
int32_t phshootAttenuate(KxPictTracer* t, void* l, void* q, int64_t) {
    if (!t || !l || !q) return 0;
    double* ilm = kxShVal(l, kxPictClass.chIllumination);
    kxShSet(kxShVal(l, kxPictClass.chColor), ilm[0], ilm[1], ilm[2]);
    KxRay* r = KxPictAllocShadowRecord(t);
    if (!r) { // no walk without a record: the light counts as absorbed
        kxShSet(ilm, 0, 0, 0);
        return 0;
    }
    const KxVECTOR dir = *kxShVec(l, kxPictClass.chRay);
    const double length = *kxShVal(l, kxPictClass.chDistance);
    const KxVECTOR at = *kxShVec(q, kxPictClass.chCoordinates);
    r->dir = dir;
    r->origin = {at.x - length * dir.x, at.y - length * dir.y, at.z - length * dir.z};
    r->best->dist = length;
    r->axesValid = 0;
    r->fromSurface = nullptr;
    KxPictRayFrame* c = t->shade.frame;
    KxPictRayFrame frame = c ? *c : KxPictRayFrame{};
    frame.tracer = t;
    frame.light = nullptr;
    frame.lightSample = t->lightSample;
    frame.shadowRecord = r;
    frame.shadowHits = nullptr;
    if (!c) kxShSet(frame.weight, 1, 1, 1);
    KxPictRayFrame* previous = kxShPush(t, &frame);
    int32_t absorbed = t->lightSample ? KxPictAttenuateLight(t) : 0;
    t->shade.frame = previous;
    KxPictFreeShadowRecord(t, r);
    if (absorbed) {
        kxShSet(kxShVal(t->lightSample, kxPictClass.chIllumination), 0, 0, 0);
        return 0;
    }
    const double* left = t->lightSample ? kxShVal(t->lightSample, kxPictClass.chIllumination) : ilm;
    return kxShMaxAbs(left) >= t->recursionThreshold ? 1 : 0;
}

// Scales the power to a largest component of 1 and draws whether it survives.
bool phshootSurvives(PhotonPass& s, double* power) {
    double m = kxShMaxAbs(power);
    if (m > 1e-20)
        for (int32_t k = 0; k < 3; k++)
            power[k] /= m;
    double p = std::fmin(1 - s.t->recursionThreshold, m);
    return p > KxGetRNGFloat(s.rng);
}

KxVECTOR phshootAlong(const KxVECTOR& at, const KxVECTOR& dir, double d) {
    return {at.x + d * dir.x, at.y + d * dir.y, at.z + d * dir.z};
}

// Appends a stored photon at the head of the tracer's photon list. The count stays within what a photon
// map accepts; past it, and when no record can be had, the photon is lost.
void phshootStore(KxPictTracer* t, const KxVECTOR& at, const KxVECTOR& dir, const double* power) {
    if (t->photonCount >= KxPICT_MAXPHOTONS) return;
    KxAllocator& a = t->pools[KxPictPOOL_PHOTON].alloc;
    auto* rec = a.alloc ? static_cast<KxPhotonChainPhoton*>(
                              a.alloc(a.userData, sizeof(KxPhotonChainPhoton), KxMEMF_CLEAR, &a))
                        : nullptr;
    if (!rec) return;
    *rec = KxPhotonChainPhoton{};
    setphotonPos(&at, &rec->photon);
    setphotonCol(power, &rec->photon);
    setphotonDir(&dir, &rec->photon);
    rec->link.previous = static_cast<KxPhotonChain*>(t->photonTransforms);
    t->photonTransforms = rec;
    t->photonCount++;
}

// Spot size of a hit (third component of the spot-size channel).
void phshootSpot(KxPictTracer* t, void* p, int32_t depth, const KxVECTOR& at, double dist, double c) {
    double extent;
    if (depth == 1)
        extent = t->projection ? t->pixelSize : t->pixelSize * dist;
    else
        extent = (t->projection ? std::fabs(kxShDot(&at, &t->dir)) : VLen(&at)) * t->pixelSize;
    kxShVal(p, kxPictClass.chAntialiasing)[2] = extent / (std::fabs(c) + 1e-4);
}

// The media a hit leaves to the path behind it: the list beyond the surface, owned when copied.
struct PhshootMedia {
    KxPictStackNode* after = nullptr;
    bool copied = false;
};

void phshootRelease(KxPictTracer* t, PhshootMedia& m) {
    if (m.copied) KxPictFreeNodeChain(t, m.after);
    m = PhshootMedia{};
}

double phshootTrace(PhotonPass& s, void* p, KxRay* q, const KxVECTOR& from, const KxVECTOR& dir,
                    void* fromSurface, double range, void** surface);
void phshootBounced(PhotonPass& s, void* p, const double* power, int32_t depth);

// Interaction of a photon of power P with the surface hit by q, at depth k; the photon came from `from`
// through the media `inside`. P is marched through the medium it crossed (and scaled to a largest
// component of 1). Answers the fade value the material left in the sample, 0 when the medium absorbed
// the photon. The media beyond the surface go to *media for the photon's straight continuation: the
// caller releases them once that is done, and keeps p until then (an entered medium's properties stay in
// it).
double phshootInteract(PhotonPass& s, void* surface, KxRay* hit, void* p, KxPictStackNode* inside,
                       const KxVECTOR& from, double* power, int32_t depth, PhshootMedia* media) {
    KxPictTracer* t = s.t;
    KxRayHit* h = hit->best;
    void* atom = h->object;
    uint32_t flags = kxShExtFlags(atom, surface, hit);
    const KxVECTOR dir = hit->dir;
    const KxVECTOR at = h->point;
    const double dist = h->dist;

    // Entering or leaving the surface's volume.
    *media = PhshootMedia{inside, false};
    bool toggles = (flags & 0x40) || (depth != t->recursions && (flags & 0x2));
    if (toggles && KxSendMsgA3(surface, KxSURFM_GETHOLLOWNESS, 0, 0, hit) == 0)
        media->after = kxShMediumAfter(t, inside, atom, p, &media->copied);

    KxPictRayFrame frame{};
    frame.tracer = t;
    frame.insideBefore = inside;
    frame.insideAfter = media->after;
    frame.depth = depth + 1;
    frame.sample = p;
    frame.atom = atom;
    frame.surface = surface;
    kxShSet(frame.weight, power[0], power[1], power[2]);
    frame.hit = hit;
    KxPictRayFrame* previous = kxShPush(t, &frame);

    kxShSet(kxShVal(p, kxPictClass.chColor), 1, 1, 1);
    *kxShVal(p, kxPictClass.chTime) = t->time;
    *kxShVal(p, kxPictClass.chRecursion) = depth;
    kxShSet(kxShVal(p, kxPictClass.chSignal), power[0], power[1], power[2]);
    *kxShVec(p, kxPictClass.chCoordinates) = at;
    *kxShVec(p, kxPictClass.chRay) = dir;
    *kxShVal(p, kxPictClass.chDistance) = dist;
    *kxShVal(p, kxPictClass.chTraceRange) = t->infinityDistance;
    *kxShVal(p, kxPictClass.chFade) = 0;
    KxSendMsgA3(surface, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(hit), 0, p);
    KxVECTOR* normal = kxShVec(p, kxPictClass.chNormal);
    double c = kxShDot(&dir, normal);
    if (c > 0) {
        *normal = {-normal->x, -normal->y, -normal->z};
        c = -c;
    }
    *kxShVal(p, kxPictClass.chRayNormal) = c;
    KxVECTOR* bump = kxShVec(p, kxPictClass.chBumpNormal);
    if (bump->x == 0 && bump->y == 0 && bump->z == 0) *bump = *normal;
    phshootSpot(t, p, depth, at, dist, c);

    // Through the medium from the previous point to the hit.
    if (t->volumeProperties && inside && inside->object) {
        if (int32_t n = kxShSteps(inside->sample)) {
            KxVECTOR d{at.x - from.x, at.y - from.y, at.z - from.z};
            kxShMediumTransmit(t, inside, p, at, dir, VLen(&d), n, power);
            if (!phshootSurvives(s, power)) {
                t->shade.frame = previous;
                return 0;
            }
        }
    }

    void* before = inside && inside->sample ? inside->sample : t->mediumSample;
    void* beyond = media->after && media->after->sample ? media->after->sample : t->mediumSample;
    kxShPhaseBoth(atom, surface, kxPictClass.phSurface, p, before, nullptr, kxShContext(t));
    const KxVECTOR n = *normal;
    const double* color = kxShVal(p, kxPictClass.chColor);
    if (color[0] > 1e-8 || color[1] > 1e-8 || color[2] > 1e-8) {
        int32_t noPhotons = 0;
        KxGetAttrs(surface, KxFRHA_NoPhotons, &noPhotons, KxTAG_END);
        bool some = float(power[0]) > 0 || float(power[1]) > 0 || float(power[2]) > 0;
        if (c < -KxPhotonTraceCos && (depth >= 2 || t->storeDirectPhotons) && !noPhotons && some)
            phshootStore(t, at, n, power);
        if (depth < t->recursions) {
            double bounce[3] = {color[0] * power[0], color[1] * power[1], color[2] * power[2]};
            if (phshootSurvives(s, bounce)) {
                if (void* b = KxPictGetRaySample(t)) {
                    KxSendMsgA3(b, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
                    *kxShVec(b, kxPictClass.chCoordinates) = phshootAlong(at, n, 1e-8);
                    KxVECTOR out;
                    KxDiffuseRay(&out, &n, s.rng);
                    *kxShVec(b, kxPictClass.chRay) = out;
                    phshootBounced(s, b, bounce, depth);
                    KxPictPutRaySample(t, b);
                }
            }
        }
    }
    if ((flags & 0x60) || ((flags & 0x180) && depth < t->recursions)) KxPictReflectRefract(before, p, beyond);
    if (depth < t->recursions && (flags & 0x200)) {
        for (KxNode* node = t->channelPairs.head; node && node->succ; node = node->succ) {
            auto* pair = reinterpret_cast<KxPictChannelPair*>(node);
            if (!pair->rayPos || !pair->weightPos) continue;
            const double* w = kxShVal(p, pair->weightPos);
            double spec[3];
            for (int32_t k = 0; k < 3; k++)
                spec[k] = t->photonCaustics * w[k] * power[k];
            if (!phshootSurvives(s, spec)) continue;
            const KxVECTOR out = *kxShVec(p, pair->rayPos);
            void* b = KxPictGetRaySample(t);
            if (!b) continue;
            KxSendMsgA3(b, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
            *kxShVec(b, kxPictClass.chCoordinates) = phshootAlong(at, out, 1e-8);
            *kxShVec(b, kxPictClass.chRay) = out;
            phshootBounced(s, b, spec, depth);
            KxPictPutRaySample(t, b);
        }
    }
    double fade = *kxShVal(p, kxPictClass.chFade);
    t->shade.frame = previous;
    return fade;
}

// The nearest hit from a point along a direction within the range: the hit distance, or -1 without one.
double phshootTrace(PhotonPass& s, void* p, KxRay* q, const KxVECTOR& from, const KxVECTOR& dir,
                    void* fromSurface, double range, void** surface) {
    q->origin = from;
    q->dir = dir;
    q->sample = p;
    q->fromSurface = fromSurface;
    *surface = KxPictGroupRayHit(s.t, &s.t->secondaryGroup, range);
    return *surface && q->best ? q->best->dist : -1;
}

// Follows a photon through the transparent surfaces behind a hit: g the fade of the hit surface, power
// the power the photon left it with, at and dist its point and distance, last its surface and media the
// media beyond it (taken over). Every further hit has a sample of its own, kept while the media beyond
// that hit are in use.
void phshootTransmit(PhotonPass& s, const double* power, double g, KxVECTOR at, double dist,
                     const KxVECTOR& dir, void* last, double range, int32_t depth, PhshootMedia media) {
    KxPictTracer* t = s.t;
    double carried[3] = {power[0], power[1], power[2]};
    void* held = nullptr;
    while (g > t->recursionThreshold) {
        double through[3] = {g * carried[0], g * carried[1], g * carried[2]};
        if (!phshootSurvives(s, through)) break;
        void* p = KxPictGetRaySample(t);
        if (!p) break;
        KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        KxRay* q = t->queryRay;
        void* next = nullptr;
        double d = phshootTrace(s, p, q, phshootAlong(at, dir, 1e-8), dir, last, range, &next);
        if (d < 0) {
            KxPictPutRaySample(t, p);
            break;
        }
        dist += 1e-8 + d;
        q->best->dist = dist;
        const KxVECTOR from = at;
        at = q->best->point;
        PhshootMedia beyond;
        double f = phshootInteract(s, next, q, p, media.after, from, through, depth, &beyond);
        phshootRelease(t, media);
        if (held) KxPictPutRaySample(t, held);
        held = p;
        media = beyond;
        kxShSet(carried, through[0], through[1], through[2]);
        g *= f;
        last = next;
    }
    phshootRelease(t, media);
    if (held) KxPictPutRaySample(t, held);
}

// A bounced photon: the sample holds its start and direction; the current frame is the hit it left.
// Like a traced ray, it keeps to the media in front of the surface when it turns back and goes into the
// media beyond when it passes through.
void phshootBounced(PhotonPass& s, void* p, const double* power, int32_t depth) {
    KxPictTracer* t = s.t;
    const KxVECTOR from = *kxShVec(p, kxPictClass.chCoordinates);
    const KxVECTOR dir = *kxShVec(p, kxPictClass.chRay);
    KxPictRayFrame* c = t->shade.frame;
    KxPictStackNode* inside = c ? c->insideAfter : t->shade.rootInside;
    if (c && c->sample) {
        double nd = kxShDot(kxShVec(c->sample, kxPictClass.chNormal), &dir);
        bool through = (nd > 0) == (*kxShVal(c->sample, kxPictClass.chRayNormal) > 0);
        if (!through) inside = c->insideBefore;
    }
    double range = t->infinityDistance;
    KxRay* q = t->queryRay;
    void* surface = nullptr;
    void* fromSurface = c ? c->surface : nullptr;
    if (phshootTrace(s, p, q, from, dir, fromSurface, range, &surface) < 0) return;
    const KxVECTOR at = q->best->point;
    const double dist = q->best->dist;
    double carried[3] = {power[0], power[1], power[2]};
    PhshootMedia media;
    double g = phshootInteract(s, surface, q, p, inside, from, carried, depth + 1, &media);
    phshootTransmit(s, carried, g, at, dist, dir, surface, range, depth + 1, media);
}

// The medium around a light photon's start, when media are in use: the world's volume that contains it,
// evaluated into the medium sample.
void phshootStartMedium(PhotonPass& s, const KxVECTOR& origin) {
    KxPictTracer* t = s.t;
    KxPictStackNode* root = t->shade.rootInside;
    if (!t->volumeProperties || !root || !t->world) return;
    void* ctx = kxShContext(t);
    KxVECTOR at = origin;
    auto* volume = reinterpret_cast<void*>(
        KxSendMsgA3(t->world, KxFRHM_FINDINSIDE, reinterpret_cast<intptr_t>(ctx), 0, &at));
    root->object = volume;
    if (volume && t->mediumSample) {
        KxPictInitRaySample(t, t->mediumSample);
        KxPictRunPhase(volume, kxPictClass.phSurface, t->mediumSample, t->mediumSample, nullptr, ctx);
    }
    if (t->shade.frame) t->shade.frame->atom = volume;
}

// Power of a photon: the light's answer in the light sample's illumination.
void phshootPower(PhotonPass& s, void* p, double* power) {
    KxSendMsgA3(s.light, KxFRLSM_EVALUATEPHOTON, reinterpret_cast<intptr_t>(s.lightSample),
                reinterpret_cast<intptr_t>(p), s.query);
    const double* ilm = kxShVal(s.lightSample, kxPictClass.chIllumination);
    kxShSet(power, ilm[0], ilm[1], ilm[2]);
}

void phshootLightPhoton(PhotonPass& s, void* p, const KxVECTOR& origin, const KxVECTOR& dir) {
    KxPictTracer* t = s.t;
    double range = t->infinityDistance;
    KxRay* q = t->queryRay;
    void* surface = nullptr;
    phshootStartMedium(s, origin);
    KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    double dist = phshootTrace(s, p, q, origin, dir, nullptr, range, &surface);
    if (dist < 0) return;
    const KxVECTOR at = q->best->point;
    void* ls = s.lightSample;
    KxSendMsgA3(ls, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    *kxShVec(ls, kxPictClass.chRay) = dir;
    *kxShVec(ls, kxPictClass.chCoordinates) = origin;
    *kxShVal(ls, kxPictClass.chDistance) = dist;
    // The light's callbacks measure their segment up to the photon's hit.
    *kxShVec(p, kxPictClass.chCoordinates) = at;
    *kxShVec(p, kxPictClass.chRay) = dir;
    double power[3];
    phshootPower(s, p, power);
    if (!phshootSurvives(s, power)) return;
    PhshootMedia media;
    double g = phshootInteract(s, surface, q, p, t->shade.rootInside, origin, power, 1, &media);
    phshootTransmit(s, power, g, at, dist, dir, surface, range, 1, media);
}

bool phshootViewCell(KxPictTracer* t, KxPictCellEntry*** cell) {
    *cell = t->noProjectionGrid ? nullptr : KxPictViewCell(t, t->eyeRay->gridX, t->eyeRay->gridY);
    if (t->noProjectionGrid) return true;
    const KxPictRayGroup& g = t->viewGroup;
    return g.always || g.pending || (*cell && **cell);
}

// A camera photon through pixel (x, y): the first hits come from the view group through its cell.
void phshootCameraPhoton(PhotonPass& s, void* p, int32_t x, int32_t y) {
    KxPictTracer* t = s.t;
    KxVECTOR point;
    KxPictCornerPoint(t, x, y, &point);
    KxPictCellEntry** cell = nullptr;
    if (!phshootViewCell(t, &cell)) return;
    KxPictAimEyeRay(t, &point);
    KxRay* ray = t->eyeRay;
    ray->minDistance = 0;
    ray->continued = 0;
    KxSendMsgA3(p, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    void* surface = KxPictSceneRayHit(t, &t->viewGroup, cell, ray, 0);
    if (!surface || !ray->best) return;
    void* ls = s.lightSample;
    KxSendMsgA3(ls, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    *kxShVec(ls, kxPictClass.chRay) = ray->dir;
    *kxShVal(ls, kxPictClass.chDistance) = ray->best->dist;
    *kxShVec(p, kxPictClass.chCoordinates) = ray->best->point;
    *kxShVec(p, kxPictClass.chRay) = ray->dir;
    double power[3];
    phshootPower(s, p, power);
    if (phshootSurvives(s, power)) {
        // Every further hit has a sample of its own, kept while the media beyond it are in use.
        PhshootMedia media;
        KxVECTOR at = ray->best->point;
        double g = phshootInteract(s, surface, ray, p, t->shade.rootInside, ray->origin, power, 1, &media);
        void* held = nullptr;
        while (g > t->recursionThreshold && ray->best) {
            double through[3] = {g * power[0], g * power[1], g * power[2]};
            if (!phshootSurvives(s, through)) break;
            ray->minDistance = ray->best->dist + 1e-8;
            ray->continued = 1;
            void* next = KxPictSceneRayHit(t, &t->viewGroup, cell, ray, 1);
            if (!next || !ray->best) break;
            void* np = KxPictGetRaySample(t);
            if (!np) break;
            KxSendMsgA3(np, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
            const KxVECTOR from = at;
            at = ray->best->point;
            PhshootMedia beyond;
            double f = phshootInteract(s, next, ray, np, media.after, from, through, 1, &beyond);
            phshootRelease(t, media);
            if (held) KxPictPutRaySample(t, held);
            held = np;
            media = beyond;
            kxShSet(power, through[0], through[1], through[2]);
            g *= f;
        }
        phshootRelease(t, media);
        if (held) KxPictPutRaySample(t, held);
    }
    ray->continued = 0;
    ray->minDistance = 0;
}

int64_t phshootProgress(KxPictTracer* t, uint32_t method, int64_t value) {
    return t->progress ? KxSendMsgA3(t->progress, method, 0, 0, KxArgWord(value)) : 0;
}

} // namespace

KX_API int32_t KxPictShootPhotons(KxPictTracer* t, int32_t camera, int64_t p2, void* light) {
    if (!t) return 0;
    if (!light) KX_FAIL("kxrtphshoot", __LINE__, 0, "kxraytr: photon pass without a light");
    if (!t->queryRay || !t->eyeRay || !t->primarySample)
        KX_FAIL("kxrtphshoot", __LINE__, 0, "kxraytr: photon pass on a tracer without ray records");
    kxPhotonFillTables();
    PhotonPass s{};
    s.t = t;
    s.light = light;
    s.lightSample = KxPictGetRaySample(t);
    if (!s.lightSample) {
        t->errorCode = KxPictERR_MEMORY;
        return 0;
    }
    s.query = KxPictAllocShadeNode(t);
    if (!s.query) {
        KxPictPutRaySample(t, s.lightSample);
        return 0;
    }
    s.query->illuminate = t->volumeShadowFilter ? phshootAttenuate : phshootPassThrough;
    s.query->illuminateNoShadow = phshootPassThrough;
    s.query->kind = KxPictKIND_SURFACE;
    void* savedLightSample = t->lightSample;
    t->lightSample = s.lightSample;

    // Every render area shoots its own repeatable sequence.
    KxVECTOR first{t->box[0], t->box[1], 0};
    double key = (first.x - t->img[0]) * 8 + (first.y - t->img[1]) * 64;
    uint32_t area = std::isfinite(key) && std::fabs(key) < 4294967296.0 ? uint32_t(int64_t(key)) : 0;
    KxSetRNGSeed(s.rng, KxInitRandKey(&first), (area << 26) | uint32_t(t->index));

    const auto* emission = reinterpret_cast<const KxPhotonEmission*>(p2);
    int32_t ok = KxPictBeginTrace(t);
    int32_t width = t->xResol, height = t->yResol;
    if (ok) phshootProgress(t, KxPROGM_BEGIN, height);
    for (int32_t y = 0; ok && y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            if (t->abort) {
                ok = 0;
                break;
            }
            if (camera) {
                phshootCameraPhoton(s, t->primarySample, x, y);
                continue;
            }
            KxPhotonRay ray{};
            KxSendMsgA3(light, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(s.rng),
                        reinterpret_cast<intptr_t>(emission), &ray);
            phshootLightPhoton(s, t->primarySample, ray.origin, ray.dir);
        }
        if (ok && (y + 1) % 10 == 0 && phshootProgress(t, KxPROGM_STEP, y + 1)) ok = 0;
    }
    phshootProgress(t, KxPROGM_END, 0);
    KxPictEndTrace(t);
    t->lightSample = savedLightSample;
    KxPictFreeShadeNode(t, s.query);
    KxPictPutRaySample(t, s.lightSample);
    return ok;
}
