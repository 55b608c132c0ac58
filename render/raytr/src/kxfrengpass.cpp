// kxfreng light passes: settings saved and restored around caustics and photon passes, photon
// emission weights of the lights.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kx/kxfrlsids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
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

int64_t passBeginPhotons(void* engine, FrengData* d, KxMsgArgs args) {
    passSave(d);
    d->passIndex = 1;
    if (d->rayTracer) KxSendMsgA3(d->rayTracer, KxRTM_BEGINPHOTONS, 0, 0, args);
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

struct PassLight {
    int32_t fixedPosition = 0, fixedDirection = 0, finiteAngle = 0, optimize = 0;
    double angle = 0, size = 0;
    KxVECTOR position{}, direction{};
};

PassLight passLightOf(void* light) {
    PassLight l;
    KxGetAttrs(light, KxFRLSA_HasFixedPosition, &l.fixedPosition, KxFRLSA_HasFixedDirection, &l.fixedDirection,
               KxFRLSA_HasFiniteAngle, &l.finiteAngle, KxFRLSA_OptimizePhotonEmission, &l.optimize, KxFRLSA_Angle,
               &l.angle, KxFRLSA_Size, &l.size, KxFRLSA_Position, &l.position, KxFRLSA_Direction, &l.direction,
               KxTAG_END);
    return l;
}

KxVECTOR passSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double passLength(const KxVECTOR& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

KxVECTOR passScaled(const KxVECTOR& v, double f) {
    return {v.x * f, v.y * f, v.z * f};
}

// Points the engine's camera from a light: the position and direction are carried back to world space
// while the scene lies in render space (the axis views of a light inside its caustics sphere keep
// their directions). Answers the update's result.
bool passLightCamera(void* engine, FrengData* d, KxVECTOR position, KxVECTOR direction, int32_t parallel,
                     bool carryDirection, bool transformPhotons) {
    if (d->sharedTransformState != 0) {
        KxMxFTransform(&position, &d->inverseShared);
        if (carryDirection) KxMxFTransformL(&direction, &d->inverseShared);
    }
    KxCOORDSYS cs{position, {}, {}, direction};
    VGetPerpVect(&direction, &cs.xaxis, &cs.yaxis);
    KxSetAttrs(engine, KxFRA_CamSpace, &cs, KxFRA_Projection, parallel, KxTAG_END);
    return frengUpdate(engine, d, true, transformPhotons) != 0;
}

// One view of the caustics pass.
struct PassView {
    KxVECTOR position, direction;
    int32_t parallel;
    bool carryDirection;
};

// The views of a light towards the caustics sphere; answers their count (1 or 6) and the photon scale.
int32_t passCausticsViews(const PassLight& l, const KxVECTOR& centre, double radius, PassView views[6], double* s) {
    if (l.fixedDirection) {
        views[0] = {passSub(centre, passScaled(l.direction, 2 * radius)), l.direction, 1, true};
        *s = radius;
        return 1;
    }
    KxVECTOR towards = passSub(centre, l.position);
    double dist = passLength(towards);
    if (radius < dist) {
        double a = std::asin(radius / dist);
        if (!l.finiteAngle || l.angle > a) {
            views[0] = {l.position, passScaled(towards, 1 / dist), 0, true};
            *s = std::tan(a);
            return 1;
        }
    }
    if (l.finiteAngle) {
        views[0] = {l.position, l.direction, 0, true};
        *s = std::tan(l.angle);
        return 1;
    }
    const KxVECTOR axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    for (int32_t k = 0; k < 6; k++)
        views[k] = {l.position, axes[k], 0, false};
    *s = 1;
    return 6;
}

int64_t passNextCaustics(void* engine, FrengData* d) {
    int32_t first = 0, i = 0;
    for (KxNode* n = d->lights ? d->lights->head : nullptr; n && n->succ; n = n->succ, i++) {
        int32_t caustics = 0;
        KxGetAttrs(n, KxFRLSA_CreatesCaustics, &caustics, KxTAG_END);
        if (caustics) {
            KxVECTOR centre{};
            double radius = 0;
            if (d->rayTracer)
                KxSendMsgA3(d->rayTracer, KxRTM_GETCAUSTICSCOGRAD, passWord(&centre), 0, &radius);
            if (!(radius >= 1e-8)) return 2;
            PassView views[6];
            double s = 1;
            int32_t count = passCausticsViews(passLightOf(n), centre, radius, views, &s);
            d->photonScale = s;
            if (d->progress && d->lightCount > 0) {
                double share = 1.0 / (double(count) * d->lightCount);
                KxSetAttrs(d->progress, KxPROGMA_Share, &share, KxTAG_END);
            }
            if (d->passIndex >= first && d->passIndex < first + count) {
                const PassView& v = views[d->passIndex - first];
                if (!passLightCamera(engine, d, v.position, v.direction, v.parallel, v.carryDirection, false))
                    return 0;
                d->passIndex++;
                d->currentLight = n;
                return 1;
            }
            first += count;
        }
        if (d->progress && KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(i))) {
            d->cancel = 1;
            return 2;
        }
    }
    return 2;
}

// The render box widened by the photon scale: (2s x - s, 2s y - s, 2s w, 2s h).
void passSetBox(void* engine, const double b[4]) {
    KxSetAttrs(engine, KxFRA_BoxX, &b[0], KxFRA_BoxY, &b[1], KxFRA_BoxWidth, &b[2], KxFRA_BoxHeight, &b[3],
               KxTAG_END);
}

void passSetImage(void* engine, const double b[4]) {
    KxSetAttrs(engine, KxFRA_ImgX, &b[0], KxFRA_ImgY, &b[1], KxFRA_ImgWidth, &b[2], KxFRA_ImgHeight, &b[3],
               KxTAG_END);
}

void passScaledBox(const double b[4], double s, double out[4]) {
    out[0] = 2 * s * b[0] - s;
    out[1] = 2 * s * b[1] - s;
    out[2] = 2 * s * b[2];
    out[3] = 2 * s * b[3];
}

int64_t passRenderAnswer(FrengData* d, int64_t traced) {
    if (d->cancel || traced == 2) return 2;
    return traced == 1 ? 1 : 0;
}

int64_t passRenderCaustics(void* engine, FrengData* d) {
    double saved[4], box[4];
    std::memcpy(saved, d->box, sizeof saved);
    passScaledBox(saved, d->photonScale, box);
    passSetBox(engine, box);
    int64_t traced = 0;
    bool updated = frengUpdate(engine, d, true, false) != 0;
    if (updated && d->rayTracer) traced = KxSendMsgA3(d->rayTracer, KxRTM_RENDERCAUSTICS, 0, 0, d->currentLight);
    passSetBox(engine, saved);
    if (!updated) return 0;
    return passRenderAnswer(d, traced);
}

// Steps to the next photon-emitting light, chooses its photon camera and sets its photon density.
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
    KxVECTOR centre{};
    double radius = 0;
    int64_t bounded = d->rayTracer ? KxSendMsgA3(d->rayTracer, KxRTM_GETCOGRAD, 2, passWord(&centre), &radius) : 0;
    if (bounded && radius < 1e-8) return 2;
    std::memcpy(d->photonCameraCentre, &centre, sizeof d->photonCameraCentre);
    d->photonCameraRadius = radius;
    d->photonCameraMode = 0;
    d->photonCameraDefined = 0;
    int32_t parallel = 0;
    double w = 1.0, s = d->photonScale;
    KxVECTOR position{}, direction{};
    const PassLight l = passLightOf(light);
    constexpr double fourOverPi = 1.273239544731026;
    const double halfRoot2 = std::sqrt(2.0) / 2;
    if (l.fixedDirection) {
        double dd = bounded ? radius : 2 * radius;
        position = passSub(centre, passScaled(l.direction, dd));
        direction = l.direction;
        parallel = 1;
        d->photonCameraDefined = 1;
        s = dd;
    } else if (!l.finiteAngle) {
        KxVECTOR towards = passSub(centre, l.position);
        double dist = passLength(towards);
        KxVECTOR u = dist > 0 ? passScaled(towards, 1 / dist) : KxVECTOR{0, 0, 1};
        if (l.size + radius < dist && l.optimize) {
            double t = 0;
            if (l.fixedPosition) {
                t = radius / std::sqrt(dist * dist - radius * radius);
            } else {
                double q = dist * l.size / radius;
                t = l.size / std::sqrt(q * q - l.size * l.size);
            }
            if (t < 0.2) {
                position = l.position;
                direction = u;
                d->photonCameraDefined = 1;
                s = t;
                w = (1 - std::cos(std::atan(t))) * 0.5 * fourOverPi;
            } else if (t >= halfRoot2) {
                d->photonCameraMode = 1;
                w = 0.5;
            } else {
                d->photonCameraMode = 2;
                w = 0.125;
            }
        }
        std::memcpy(d->photonCameraDir, &u, sizeof d->photonCameraDir);
    } else if (!l.fixedPosition) {
        if (l.optimize) std::memcpy(d->photonCameraDir, &l.direction, sizeof d->photonCameraDir);
        double c = (1 - std::cos(l.angle)) + 0.01;
        if (std::tan(l.angle) >= halfRoot2) {
            d->photonCameraMode = 1;
            w = 1 / c;
        } else {
            d->photonCameraMode = 2;
            w = 0.25 / c;
        }
    } else {
        position = l.position;
        direction = l.direction;
        d->photonCameraDefined = 1;
        s = std::tan(l.angle);
        w = fourOverPi;
    }
    d->photonScale = s;
    if (d->photonCameraDefined && !passLightCamera(engine, d, position, direction, parallel, true, true)) return 0;
    d->currentLight = light;
    if (d->lightRecords && index < d->lightCount) {
        double b = static_cast<PassLightRecord*>(d->lightRecords)[index].brightness;
        // A black light emits nothing; without a guard every photon would get a NaN density.
        d->currentPhotonDensity = d->totalPhotonBrightness > 0 ? w * b / d->totalPhotonBrightness : 0.0;
    }
    d->passIndex++;
    return 1;
}

int64_t passRenderPhotonMap(void* engine, FrengData* d) {
    double savedBox[4], savedImage[4];
    std::memcpy(savedBox, d->box, sizeof savedBox);
    std::memcpy(savedImage, d->imgBox, sizeof savedImage);
    bool changed = d->photonCameraDefined != 0;
    if (changed) {
        double s = d->photonScale, box[4], image[4] = {-s, -s, 2 * s, 2 * s};
        passScaledBox(savedBox, s, box);
        passSetBox(engine, box);
        passSetImage(engine, image);
    }
    int64_t traced = 0;
    bool updated = frengUpdate(engine, d, true, false) != 0;
    if (updated && d->rayTracer) {
        KxPhotonCamera camera{};
        std::memcpy(camera.direction, d->photonCameraDir, sizeof camera.direction);
        camera.mode = d->photonCameraMode;
        std::memcpy(camera.centre, d->photonCameraCentre, sizeof camera.centre);
        camera.radius = d->photonCameraRadius;
        KxMxIdentity(&camera.rotation);
        if (camera.mode == 2) {
            KxVECTOR from{1, 1, 1}, to{camera.direction[0], camera.direction[1], camera.direction[2]}, aux{1, 0, 0};
            KxMxRotate2V(&camera.rotation, &from, &to, &aux);
        }
        traced = KxSendMsgA3(d->rayTracer, KxRTM_RENDERPHOTONMAP, d->photonCameraDefined, passWord(&camera),
                             d->currentLight);
    }
    if (changed) {
        passSetBox(engine, savedBox);
        passSetImage(engine, savedImage);
    }
    if (!updated) return 0;
    return passRenderAnswer(d, traced);
}

// Moves a photon and re-packs its direction after a transformation (decoded as the photon tables do).
void passTransformPhoton(KxPhoton* p, const KxMATRIX* m) {
    KxVECTOR pos;
    photonPos(&pos, p);
    KxMxFTransform(&pos, m);
    setphotonPos(&pos, p);
    double theta = p->theta * (M_PI / 256), phi = p->phi * (M_PI / 128);
    KxVECTOR dir{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    KxMxFTransformL(&dir, m);
    double len = passLength(dir);
    if (len > 0) dir = passScaled(dir, 1 / len);
    setphotonDir(&dir, p);
}

int64_t passEnumPhotons(FrengData* d, int64_t receiver, int64_t method, KxMsgArgs args) {
    KxMATRIX m;
    KxMxIdentity(&m);
    bool transform = d->sharedTransformState != 0;
    if (transform) m = d->inverseShared;
    KxPhotonChain* chain = nullptr;
    if (d->rayTracer) KxGetAttrs(d->rayTracer, KxRTA_PhotonTransforms, &chain, KxTAG_END);
    for (KxPhotonChain* r = chain; r; r = r->previous) {
        if (r->kind == KxPHOTONCHAIN_TRANSFORM) {
            KxMxFConcat(&m, &reinterpret_cast<KxPhotonChainTransform*>(r)->matrix);
            continue;
        }
        KxPhoton copy = reinterpret_cast<KxPhotonChainPhoton*>(r)->photon;
        if (transform) passTransformPhoton(&copy, &m);
        if (!KxSendMsgA3(reinterpret_cast<void*>(receiver), uint32_t(method), passWord(args), 0, &copy)) return 0;
    }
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
    if (d->rayTracer) KxSendMsgA3(d->rayTracer, KxRTM_ENDPHOTONS, 0, 0, nullptr);
    return 1;
}
} // namespace

// ---- caustics maps ----

FrengLibrary* passFindLibrary(FrengData* d, uint32_t clid) {
    for (KxList* l : {d->sharedLibraries, &d->ownLibraries})
        for (KxNode* n = l ? l->head : nullptr; n && n->succ; n = n->succ)
            if (reinterpret_cast<FrengLibrary*>(n)->clid == clid) return reinterpret_cast<FrengLibrary*>(n);
    return nullptr;
}

int64_t passCollectCausticsMaps(void* engine, FrengData* d, KxMsgArgs maps) {
    FrengLibrary* lib = passFindLibrary(d, KxCLID_FRMATBASE);
    if (!lib) return reinterpret_cast<intptr_t>(engine);
    for (KxNode* n = lib->objects.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, KxFRLOM_ENUMERATE, reinterpret_cast<intptr_t>(engine), KxFRM_CAUSTICSCALLBACK, maps))
            return 0;
    return reinterpret_cast<intptr_t>(engine);
}

// Takes the colours a signal trap caught into the map of its name. The node frees the buffer it
// gives up, so a map keeps a copy of its own.
int64_t passCausticsCallback(KxList* maps, void* node) {
    if (!maps || !node || !KxObjectIsOfKind(node, KxCLID_RMPSIGNALTRAP)) return 1;
    int32_t w = 0, h = 0;
    double* rgb = nullptr;
    const char* name = nullptr;
    KxGetAttrs(node, KxRMPSIA_Width, &w, KxRMPSIA_Height, &h, KxRMPSIA_RGB, &rgb, KxRMPBMA_BitmapName, &name,
               KxTAG_END);
    if (w <= 0 || h <= 0) return 1;
    if (rgb) {
        uint64_t values = uint64_t(w) * uint64_t(h) * 3;
        auto* map = static_cast<KxCausticsMap*>(KxFindName(maps, name ? name : ""));
        if (map) {
            uint64_t mine = uint64_t(std::max(map->width, 0)) * uint64_t(std::max(map->height, 0)) * 3;
            uint64_t count = std::min(values, mine);
            for (uint64_t i = 0; i < count && map->rgb; i++)
                map->rgb[i] += rgb[i];
        } else {
            map = static_cast<KxCausticsMap*>(KxAllocMem(sizeof(KxCausticsMap), KxMEMF_CLEAR));
            if (!map) return 0;
            map->node.name = KxStrDup(name ? name : "");
            map->rgb = static_cast<double*>(KxAllocMem(values * sizeof(double), 0));
            if (!map->node.name || !map->rgb) {
                KxStrFree(map->node.name);
                KxFreeMem(map->rgb);
                KxFreeMem(map);
                return 0;
            }
            std::memcpy(map->rgb, rgb, values * sizeof(double));
            map->width = w;
            map->height = h;
            KxAddHead(maps, map);
        }
    }
    KxSetAttrs(node, KxRMPSIA_Capture, 0, KxRMPSIA_RGB, nullptr, KxTAG_END);
    return 1;
}

int64_t frengPassMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled) {
    *handled = true;
    switch (method) {
    case KxFRM_BEGINCAUSTICS: return passBeginCaustics(obj, d);
    case KxFRM_NEXTCAUSTICS: return passNextCaustics(obj, d);
    case KxFRM_RENDERCAUSTICS: return passRenderCaustics(obj, d);
    case KxFRM_ENDCAUSTICS: return passEnd(obj, d);
    case KxFRM_BEGINPHOTONMAPPING: return passBeginPhotons(obj, d, args);
    case KxFRM_NEXTPHOTONMAP: return passNextPhotonMap(obj, d);
    case KxFRM_RENDERPHOTONMAP: return passRenderPhotonMap(obj, d);
    case KxFRM_ENDPHOTONMAPPING: return passEndPhotons(obj, d);
    case KxFRM_ENUMPHOTONS: return passEnumPhotons(d, p1, p2, args);
    case KxFRM_COLLECTCAUSTICSMAPS: return passCollectCausticsMaps(obj, d, args);
    case KxFRM_CAUSTICSCALLBACK: return passCausticsCallback(reinterpret_cast<KxList*>(p1), args);
    default: *handled = false; return 0;
    }
}
} // namespace kxfrengint

KX_API void KxFreeCausticsMaps(KxList* maps) {
    while (auto* map = static_cast<KxCausticsMap*>(maps ? KxRemHead(maps) : nullptr)) {
        KxStrFree(map->node.name);
        KxFreeMem(map->rgb);
        KxFreeMem(map);
    }
}
