// kxfreng light passes: settings saved and restored around caustics and photon passes, photon
// emission weights of the lights.
#include <cmath>

#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kxfrengint.h"

namespace kxfrengint {
namespace {

// One record per light of the lights list, in list order.
struct PassLightRecord {
    double color[3];
    double brightness;
    int32_t falloff;
};

inline int64_t passWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

int32_t passLightCount(FrengData* d) {
    return d->lights ? KxNodeCount(d->lights) : 0;
}

void passSave(FrengData* d) {
    d->savedCamSpace = d->camSpace;
    d->savedFlags = d->renderFlags;
    d->savedStochasticAA = d->stochasticAA;
    d->savedPostProcess = d->postProcess;
    d->savedProjection = d->projection;
}

void passSettings(void* engine) {
    KxSetAttrs(engine, KxFRA_Shadows, 0, KxFRA_VolumeLighting, 0, KxFRA_VolumeSampling, 0, KxFRA_VolumeShadows, 0,
               KxFRA_LightSources, 0, KxFRA_StochasticAA, 1, KxFRA_PostProcess, 0, KxFRA_RenderMode, 2, KxTAG_END);
}

void passRestore(void* engine, FrengData* d) {
    uint32_t f = d->savedFlags;
    KxCOORDSYS cs = d->savedCamSpace;
    KxSetAttrs(engine, KxFRA_Shadows, (f & 0x2) ? 1 : 0, KxFRA_VolumeLighting, (f & 0x4) ? 1 : 0,
               KxFRA_VolumeSampling, (f & 0x8) ? 1 : 0, KxFRA_VolumeShadows, (f & 0x10) ? 1 : 0, KxFRA_LightSources,
               (f & 0x1) ? 1 : 0, KxFRA_StochasticAA, d->savedStochasticAA, KxFRA_PostProcess,
               int32_t(d->savedPostProcess), KxFRA_CamSpace, &cs, KxFRA_Projection, d->savedProjection,
               KxFRA_RenderMode, 0, KxTAG_END);
}

int64_t passBeginCaustics(void* engine, FrengData* d) {
    passSave(d);
    passSettings(engine);
    d->passIndex = 0;
    d->lightCount = passLightCount(d);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(d->lightCount));
    return frengUpdate(engine, d, true, false) ? 1 : 0;
}

int64_t passEnd(void* engine, FrengData* d) {
    passRestore(engine, d);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    return 1;
}

bool passEmits(void* light) {
    int32_t emits = 0;
    KxGetAttrs(light, KxFRLSA_EmitsPhotons, &emits, KxTAG_END);
    return emits != 0;
}

int64_t passBeginPhotons(void* engine, FrengData* d) {
    passSave(d);
    d->passIndex = 1;
    passSettings(engine);
    if (!d->sharing) {
        d->lightCount = passLightCount(d);
        d->totalPhotonBrightness = 0;
        KxFreeMem(d->lightRecords);
        d->lightRecords = nullptr;
        if (d->lightCount > 0) {
            d->lightRecords = KxAllocMem(sizeof(PassLightRecord) * size_t(d->lightCount), KxMEMF_CLEAR);
            if (!d->lightRecords) return 0;
        }
        auto* rec = static_cast<PassLightRecord*>(d->lightRecords);
        int32_t i = 0;
        for (KxNode* n = d->lights ? d->lights->head : nullptr; n && n->succ && i < d->lightCount; n = n->succ, i++) {
            if (!passEmits(n)) continue;
            PassLightRecord& r = rec[i];
            KxGetAttrs(n, KxFRLSA_Color, r.color, KxFRLSA_Falloff, &r.falloff, KxTAG_END);
            double m = std::max(std::fabs(r.color[0]), std::max(std::fabs(r.color[1]), std::fabs(r.color[2])));
            double c[3] = {r.color[0], r.color[1], r.color[2]};
            if (m > 1e-20)
                for (double& x : c)
                    x /= m;
            r.brightness = m;
            d->totalPhotonBrightness += m;
            KxSetAttrs(n, KxFRLSA_Falloff, 0, KxFRLSA_Color, c, KxTAG_END);
        }
    }
    if (d->progress && d->lightCount > 0) {
        double share = 1.0 / d->lightCount;
        KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(d->lightCount));
        KxSetAttrs(d->progress, KxPROGMA_Share, &share, KxTAG_END);
    }
    return frengUpdate(engine, d, true, false) ? 1 : 0;
}

// Steps to the next photon-emitting light and sets its photon density. The light's camera is set up
// by the ray tracer's pass; here the weight of a light without an optimised camera is 1.
int64_t passNextPhotonMap(void* engine, FrengData* d) {
    int32_t rank = 0, index = 0;
    void* light = nullptr;
    for (KxNode* n = d->lights ? d->lights->head : nullptr; n && n->succ; n = n->succ, index++) {
        if (!passEmits(n)) continue;
        if (++rank == d->passIndex) {
            light = n;
            break;
        }
    }
    if (!light) return 2;
    d->currentLight = light;
    double w = 1.0;
    if (d->lightRecords && index < d->lightCount) {
        double b = static_cast<PassLightRecord*>(d->lightRecords)[index].brightness;
        // A black light emits nothing; without a guard every photon would get a NaN density.
        d->currentPhotonDensity = d->totalPhotonBrightness > 0 ? w * b / d->totalPhotonBrightness : 0.0;
    }
    d->passIndex++;
    return 1;
}

int64_t passEndPhotons(void* engine, FrengData* d) {
    passRestore(engine, d);
    if (!d->sharing && d->lightRecords) {
        auto* rec = static_cast<PassLightRecord*>(d->lightRecords);
        int32_t i = 0;
        for (KxNode* n = d->lights ? d->lights->head : nullptr; n && n->succ && i < d->lightCount; n = n->succ, i++) {
            if (!passEmits(n)) continue;
            KxSetAttrs(n, KxFRLSA_Falloff, rec[i].falloff, KxFRLSA_Color, rec[i].color, KxTAG_END);
        }
        KxFreeMem(d->lightRecords);
        d->lightRecords = nullptr;
    }
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    return 1;
}
} // namespace

int64_t frengPassMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled) {
    *handled = true;
    switch (method) {
    case KxFRM_BEGINCAUSTICS: return passBeginCaustics(obj, d);
    case KxFRM_ENDCAUSTICS: return passEnd(obj, d);
    case KxFRM_BEGINPHOTONMAPPING: return passBeginPhotons(obj, d);
    case KxFRM_NEXTPHOTONMAP: return passNextPhotonMap(obj, d);
    case KxFRM_ENDPHOTONMAPPING: return passEndPhotons(obj, d);
    default: *handled = false; return 0;
    }
}
} // namespace kxfrengint
