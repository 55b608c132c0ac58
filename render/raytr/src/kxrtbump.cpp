// Bump normal and channel derivatives: materials evaluated at two neighbouring points of a hit.
#include <cmath>

#include "kx/kxmath.h"
#include "kxrtshadeint.h"

namespace {

// The change of "Bump height" per unit along the offset of a neighbour, times that offset.
KxVECTOR bumpSlope(void* neighbour, void* p, double h0) {
    const KxVECTOR* at = kxShVec(neighbour, kxPictClass.chCoordinates);
    const KxVECTOR* from = kxShVec(p, kxPictClass.chCoordinates);
    KxVECTOR d{at->x - from->x, at->y - from->y, at->z - from->z};
    double s = (*kxShVal(neighbour, kxPictClass.chBumpHeight) - h0) / std::fmax(kxShDot(&d, &d), 1e-150);
    return {s * d.x, s * d.y, s * d.z};
}

} // namespace

void KxPictBumpNormal(KxPictTracer* t, void* surface, void* p, void* atom, KxRay* hit) {
    if (!t || !p) return;
    KxPictShade* sh = &t->shade;
    if (sh->deriveGuard) return;
    sh->deriveGuard = 1;
    void* ctx = kxShContext(t);
    int32_t phase = kxPictClass.phSurfaceGeometry;
    int32_t answered = kxShPhaseBoth(atom, surface, phase, p, nullptr, nullptr, ctx);
    double h0 = *kxShVal(p, kxPictClass.chBumpHeight);
    void* u = t->deriveSample[0];
    void* v = t->deriveSample[1];
    if (std::fabs(h0) < 1e-100 || !u || !v || !surface) {
        sh->deriveGuard = 0;
        return;
    }
    KxSendMsgA3(u, KxRAYSMPM_ASSIGN, 0, 0, p);
    KxSendMsgA3(v, KxRAYSMPM_ASSIGN, 0, 0, p);
    *kxShVal(u, kxPictClass.chBumpHeight) = 0;
    *kxShVal(v, kxPictClass.chBumpHeight) = 0;
    KxSendMsgA3(surface, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(hit),
                reinterpret_cast<intptr_t>(u), v);
    void* again = (answered & 1) ? atom : nullptr;
    void* againSurface = (answered & 2) ? surface : nullptr;
    kxShPhaseBoth(again, againSurface, phase, u, nullptr, nullptr, ctx);
    kxShPhaseBoth(again, againSurface, phase, v, nullptr, nullptr, ctx);
    KxVECTOR su = bumpSlope(u, p, h0);
    KxVECTOR sv = bumpSlope(v, p, h0);
    KxVECTOR* bump = kxShVec(p, kxPictClass.chBumpNormal);
    *bump = {bump->x - su.x - sv.x, bump->y - su.y - sv.y, bump->z - su.z - sv.z};
    VNorm(bump);
    sh->deriveGuard = 0;
}

void KxPictDeriveChannels(KxPictTracer* t, int32_t phase) {
    if (!t) return;
    KxPictShade* sh = &t->shade;
    KxPictRayFrame* c = sh->frame;
    if (sh->deriveGuard || !c || !c->atom || !c->surface || !c->hit || !c->sample) return;
    void* u = t->deriveSample[0];
    void* v = t->deriveSample[1];
    if (!u || !v) return;
    sh->deriveGuard = 1;
    void* ctx = kxShContext(t);
    KxSendMsgA3(u, KxRAYSMPM_ASSIGN, 0, 0, c->sample);
    KxSendMsgA3(v, KxRAYSMPM_ASSIGN, 0, 0, c->sample);
    KxSendMsgA3(c->surface, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(c->hit),
                reinterpret_cast<intptr_t>(u), v);
    int32_t answered = kxShPhaseBoth(c->atom, c->surface, phase, u, nullptr, nullptr, ctx);
    kxShPhaseBoth((answered & 1) ? c->atom : nullptr, (answered & 2) ? c->surface : nullptr, phase, v,
                  nullptr, nullptr, ctx);
    sh->deriveGuard = 0;
}
