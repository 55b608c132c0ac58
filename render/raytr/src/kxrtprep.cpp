// kxrtprep: render preparation of the ray tracer: the state flags turned into work in a fixed order,
// the memory mode, the channel pairs and the working samples.
#include <cstring>
#include <initializer_list>

#include "kx/kxfrioids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kx/kxsys.h"
#include "kxrtgrid.h"
#include "kxrtimage.h"
#include "kxrtint.h"
#include "kxrtshade.h"

namespace {

inline double* prepChannel(void* sample, int32_t position) {
    if (!sample || position <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<uint8_t*>(sample) + position);
}

inline uint64_t prepPhaseBit(int32_t index) {
    return index >= 0 && index < 64 ? uint64_t(1) << index : 0;
}

void* prepPoolAlloc(KxPictTracer* t, int32_t pool, uint64_t size) {
    KxAllocator& a = t->pools[pool].alloc;
    if (a.alloc) return a.alloc(a.userData, size < 8 ? 8 : size, 0x10000, &a);
    return nullptr;
}

void prepPoolFree(KxPictTracer* t, int32_t pool) {
    if (t->pools[pool].pool) KxSendMsgA3(t->pools[pool].pool, KxREMM_FREE, 0, 0, nullptr);
}

// ---- working samples (state flag 0x200) ----

void** prepSampleSlot(KxPictTracer* t, int32_t i) {
    void** slots[] = {&t->primarySample, &t->lightSample, &t->mediumSample,    &t->shadowSample,
                      &t->paramSample,   &t->accumSample, &t->deriveSample[0], &t->deriveSample[1]};
    return slots[i];
}

bool prepWorkingSamples(KxPictTracer* t) {
    if (!t->prototype) return false;
    for (int32_t i = 0; i < 8; i++) {
        void** slot = prepSampleSlot(t, i);
        if (*slot) KxObjectDelete(*slot);
        *slot = nullptr;
    }
    for (int32_t i = 0; i < 8; i++) {
        void* s = reinterpret_cast<void*>(KxSendMsgA3(t->prototype, KxRM_COPY, 0, 0, nullptr));
        if (!s) return false;
        // A working sample holds one value per channel, whatever width the mapper was made with.
        int32_t width = 0;
        KxGetAttrs(s, KxRAYSMPA_Width, &width, KxTAG_END);
        if (width < 1) KxSetAttrs(s, KxRAYSMPA_Width, 1, KxTAG_END);
        if (!KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
            KxObjectDelete(s);
            return false;
        }
        *prepSampleSlot(t, i) = s;
    }
    for (KxRay* r : {t->eyeRay, t->lightRay, t->queryRay, t->insideRay, t->projRay})
        if (r) r->sample = t->shadowSample;
    for (void* s : {t->shadowSample, t->lightSample})
        if (double* time = prepChannel(s, kxPictClass.chTime)) *time = t->time;
    if (double* d = prepChannel(t->paramSample, kxPictClass.chDistance)) *d = 1e12;
    return true;
}

// ---- channel pairs (state flags 0x10 and 0x8000) ----

void prepFreePair(KxPictChannelPair* p) {
    KxStrFree(p->rayName);
    KxStrFree(p->weightName);
    KxFreeMem(p);
}

bool prepAddPair(KxPictTracer* t, const char* ray, const char* weight) {
    if (!ray || !weight) return true;
    for (KxNode* n = t->channelPairs.head; n && n->succ; n = n->succ) {
        auto* p = reinterpret_cast<KxPictChannelPair*>(n);
        if (strcmp(p->rayName, ray) == 0 && strcmp(p->weightName, weight) == 0) return true;
    }
    auto* p = static_cast<KxPictChannelPair*>(KxAllocMem(sizeof(KxPictChannelPair), 0x10000));
    if (!p) return false;
    p->rayName = KxStrDup(ray);
    p->weightName = KxStrDup(weight);
    if (!p->rayName || !p->weightName) {
        prepFreePair(p);
        return false;
    }
    KxAddTail(&t->channelPairs, p);
    return true;
}

bool prepPairs(KxPictTracer* t) {
    while (auto* p = static_cast<KxPictChannelPair*>(KxRemHead(&t->channelPairs)))
        prepFreePair(p);
    const char* refl = kxPictClass.nameReflRay[0] ? kxPictClass.nameReflRay : "Reflected ray";
    const char* reflW = kxPictClass.nameReflection[0] ? kxPictClass.nameReflection : "Reflection";
    const char* refr = kxPictClass.nameRefrRay[0] ? kxPictClass.nameRefrRay : "Refracted ray";
    const char* refrW = kxPictClass.nameTransparency[0] ? kxPictClass.nameTransparency : "Transparency";
    if (!prepAddPair(t, refl, reflW) || !prepAddPair(t, refr, refrW)) return false;
    for (char** n = t->tracedChannels; n && n[0] && n[1]; n += 2)
        if (!prepAddPair(t, n[0], n[1])) return false;
    return true;
}

void prepPairPositions(KxPictTracer* t) {
    for (KxNode* n = t->channelPairs.head; n && n->succ; n = n->succ) {
        auto* p = reinterpret_cast<KxPictChannelPair*>(n);
        p->rayPos = int32_t(KxSendMsgA3(t->prototype, KxRAYSMPM_NAMETOINDEX, 0, 0, p->rayName));
        if (!p->rayPos) p->rayPos = kxPictClass.chBumpNormal;
        p->weightPos = int32_t(KxSendMsgA3(t->prototype, KxRAYSMPM_NAMETOINDEX, 0, 0, p->weightName));
        if (!p->weightPos) p->weightPos = kxPictClass.chColor;
    }
}

// ---- memory mode and surface array (state flag 0x1) ----

int64_t prepShadowLights(KxPictTracer* t) {
    if ((t->options & (KxPictOPT_SHADOWS | KxPictOPT_LIGHTSOURCES)) !=
        (KxPictOPT_SHADOWS | KxPictOPT_LIGHTSOURCES))
        return 0;
    int64_t count = 0;
    for (KxNode* n = t->lights ? t->lights->head : nullptr; n && n->succ; n = n->succ) {
        int32_t fixed = 0, shadows = 0;
        KxGetAttrs(n, KxFRLSA_HasFixedPosition, &fixed, KxFRLSA_Shadows, &shadows, KxTAG_END);
        if (fixed && shadows) count++;
    }
    return count;
}

bool prepMemoryMode(KxPictTracer* t) {
    int32_t mode = t->memoryMode;
    if (t->ramUsePolicy != 0) {
        mode = t->ramUsePolicy - 1;
        if (mode < 0) mode = 0;
        if (mode > 2) mode = 2;
    } else if ((t->stateFlags & 0x25) || t->cacheDirty) {
        uint64_t available = 0;
        KxGetPhysicalMemory(&available);
        mode = KxPictMemoryModeFor(prepShadowLights(t), t->surfCount, KxGetProcessorCount(),
                                   int64_t(available / 1024));
    }
    if (mode != t->memoryMode) t->cacheDirty = 1;
    t->memoryMode = mode;
    t->memoryMode2 = mode == 2 ? 1 : 0;
    t->noProjectionGrid = t->memoryMode2;
    if (!KxPictPrepareSurfaceCache(t)) return false;
    // The array is made once from the inserted surfaces; a later pass keeps it.
    if (t->surfList) {
        auto** array =
            static_cast<void**>(prepPoolAlloc(t, KxPictPOOL_SURFACE, sizeof(void*) * uint64_t(t->surfCount)));
        if (!array && t->surfCount > 0) return false;
        int32_t i = 0;
        for (KxPictSurfNode* n = t->surfList; n && i < t->surfCount; n = n->next)
            array[i++] = n->surface;
        t->surfCount = i;
        t->surfArray = array;
        t->surfList = nullptr;
        prepPoolFree(t, KxPictPOOL_SURFLIST);
    }
    t->stateFlags &= ~KxPictSF_MEMORYMODE;
    return true;
}

// ---- view group's surface list (state flag 0x10000) ----

bool prepSurfaceList(KxPictTracer* t) {
    if (t->surfCount <= 0 || !t->surfArray) return true; // stays set until there are surfaces
    KxPictRayGroup& g = t->viewGroup;
    g.entries = nullptr;
    bool all = t->memoryMode == 2 || t->renderMode == 3;
    uint32_t hidden =
        (t->renderMode == 1 || t->renderMode == 2) ? KxSURFF_SHADOWINVISIBLE : KxSURFF_CAMERAINVISIBLE;
    for (int32_t i = 0; i < t->surfCount; i++) {
        void* s = t->surfArray[i];
        if (!s) continue;
        if (!all && (uint32_t(KxSendMsgA3(s, KxSURFM_GETFLAGS, 0, 0, nullptr)) & hidden)) continue;
        // With the group trees that point at them: a new view (another box) keeps them.
        auto* e = static_cast<KxBoBaEntry*>(prepPoolAlloc(t, KxPictPOOL_TREE, sizeof(KxBoBaEntry)));
        if (!e) return false;
        e->kind = 0;
        e->child = s;
        e->next = reinterpret_cast<KxBoBaNode*>(g.entries);
        g.entries = e;
    }
    t->stateFlags &= ~KxPictSF_SURFLIST;
    return true;
}

// Surfaces inserted since the last preparation need the whole world work (a first world has no
// KxREM_ENDWORLD before it to ask for it).
void prepNewSurfaces(KxPictTracer* t) {
    if (t->surfList)
        t->stateFlags |= KxPictSF_MEMORYMODE | KxPictSF_VIEW | KxPictSF_BUILDGROUPS | KxPictSF_SHADOWGROUP |
                         KxPictSF_SECONDARYGROUP | KxPictSF_HULLCACHE | KxPictSF_SURFCACHE |
                         KxPictSF_MATANALYSIS | KxPictSF_CAMERAINFO | KxPictSF_SURFLIST;
}

void prepResetCaches(KxPictTracer* t, int64_t flag) {
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_RESETCACHE, flag, 0, t->surfCache);
}

// ---- full preparation helpers ----

bool prepExtras(KxPictTracer* t, KxList* extras) {
    for (KxNode* n = extras ? extras->head : nullptr; n && n->succ; n = n->succ) {
        auto flags = uint32_t(KxSendMsgA3(n, KxSURFM_GETFLAGS, 0, 0, nullptr));
        struct {
            KxPictRayGroup* group;
            uint32_t bit;
        } const groups[] = {{&t->secondaryGroup, KxSURFF_REFLECTIONINVISIBLE},
                            {&t->shadowGroup, KxSURFF_SHADOWINVISIBLE},
                            {&t->viewGroup, KxSURFF_CAMERAINVISIBLE}};
        for (const auto& g : groups) {
            if (flags & g.bit) continue;
            auto* e = static_cast<KxPictExtra*>(prepPoolAlloc(t, KxPictPOOL_RENDER, sizeof(KxPictExtra)));
            if (!e) return false;
            e->surface = n;
            e->next = g.group->extras;
            g.group->extras = e;
        }
    }
    return true;
}

void prepCameraInfo(KxPictTracer* t, KxList* extras) {
    int64_t proj = t->projection;
    KxTagItem info[] = {{KxSURFA_ViewX, 0, reinterpret_cast<intptr_t>(&t->box[0])},
                        {KxSURFA_ViewY, 0, reinterpret_cast<intptr_t>(&t->box[1])},
                        {KxSURFA_ViewW, 0, reinterpret_cast<intptr_t>(&t->box[2])},
                        {KxSURFA_ViewH, 0, reinterpret_cast<intptr_t>(&t->box[3])},
                        {KxFRHA_ImgX, 0, reinterpret_cast<intptr_t>(&t->img[0])},
                        {KxFRHA_ImgY, 0, reinterpret_cast<intptr_t>(&t->img[1])},
                        {KxFRHA_ImgW, 0, reinterpret_cast<intptr_t>(&t->img[2])},
                        {KxFRHA_ImgH, 0, reinterpret_cast<intptr_t>(&t->img[3])},
                        {KxFRHA_Hor, 0, reinterpret_cast<intptr_t>(&t->hor)},
                        {KxFRHA_Ver, 0, reinterpret_cast<intptr_t>(&t->ver)},
                        {KxFRHA_Dir, 0, reinterpret_cast<intptr_t>(&t->dir)},
                        {KxFRHA_Projection, 0, proj},
                        {KxTAG_END, 0, 0}};
    for (KxNode* n = extras ? extras->head : nullptr; n && n->succ; n = n->succ)
        KxSendMsgA3(n, KxSURFM_CAMERAINFO, 0, 0, info);
    prepResetCaches(t, 1);
    t->stateFlags &= ~KxPictSF_CAMERAINFO;
}

void prepHullCache(KxPictTracer* t) {
    if (t->hulls) KxPictHullCacheClear(t->hulls);
    t->stateFlags &= ~KxPictSF_HULLCACHE;
}

void prepSurfaceCaches(KxPictTracer* t) {
    prepResetCaches(t, 0);
    t->stateFlags &= ~KxPictSF_SURFCACHE;
    t->surfCacheCounter++;
}

void prepIllumination(KxPictTracer* t) {
    bool lightsOn = (t->options & KxPictOPT_LIGHTSOURCES) != 0;
    KxPictShadeSetup(t);
    t->volumeShadowFilter = 0;
    if (lightsOn && (t->options & KxPictOPT_SHADOWS))
        t->volumeShadowFilter = (t->options & KxPictOPT_VOLUMESHADOWS) &&
                                        (t->phaseMask & prepPhaseBit(kxPictClass.phVolumeFilter))
                                    ? 1
                                    : 0;
    t->lightsPresent = lightsOn && t->lightNodes ? 1 : 0;
    t->volumeIllumination = t->lightsPresent && (t->options & KxPictOPT_VOLUMELIGHTING) &&
                                    (t->phaseMask & prepPhaseBit(kxPictClass.phVolumeIlluminate))
                                ? 1
                                : 0;
    t->volumeProperties =
        (t->options & KxPictOPT_VOLUMESAMPLING) && (t->phaseMask & prepPhaseBit(kxPictClass.phVolume)) ? 1
                                                                                                       : 0;
}

// Candidates of the extra surfaces, sorted by distance.
void prepExtraCandidates(KxPictTracer* t) {
    KxPictRayGroup& g = t->viewGroup;
    g.extrasSorted = nullptr;
    for (KxPictExtra* e = g.extras; e; e = e->next) {
        KxSurfViewData* node = nullptr;
        if (!KxPictMakeCandidate(e->surface, t, &g, &node)) return;
        if (node) KxPictInsertByKey(&g.extrasSorted, node);
    }
}

} // namespace

KX_API int32_t KxPictMemoryModeFor(int64_t lights, int64_t surfaces, int64_t processors, int64_t kilobytes) {
    // 64 bits: a million surfaces on 64 processors with 40 lights overflows 32.
    if (lights < 0) lights = 0;
    if (surfaces < 0) surfaces = 0;
    if (processors < 1) processors = 1;
    if (kilobytes <= 0) kilobytes = 500000;
    __int128 product = __int128(lights + 1) * surfaces * processors;
    __int128 mode = product / kilobytes;
    return mode >= 2 ? 2 : int32_t(mode);
}

KX_API int32_t KxPictUpdateStep(KxPictTracer* t) {
    prepNewSurfaces(t);
    if (t->stateFlags & KxPictSF_SAMPLES) {
        if (!prepWorkingSamples(t)) return 0;
        t->stateFlags &= ~KxPictSF_SAMPLES;
    }
    if (t->stateFlags & KxPictSF_PAIRS) {
        if (prepPairs(t)) t->stateFlags &= ~KxPictSF_PAIRS;
    }
    if (t->stateFlags & KxPictSF_PAIRPOSITIONS) {
        prepPairPositions(t);
        t->stateFlags &= ~KxPictSF_PAIRPOSITIONS;
    }
    if ((t->stateFlags & KxPictSF_MEMORYMODE) && !prepMemoryMode(t)) return 0;
    if (t->stateFlags & KxPictSF_SURFCACHE) prepSurfaceCaches(t);
    if (t->stateFlags & KxPictSF_MATANALYSIS)
        KxPictAnalyseMaterials(static_cast<KxObjectHeader*>(t->eyeRay->tracerObject)->cl,
                               t->eyeRay->tracerObject);
    if ((t->stateFlags & KxPictSF_SURFLIST) && !prepSurfaceList(t)) return 0;
    return 1;
}

KX_API int32_t KxPictPrepare(KxPictTracer* t, KxList* extras, int32_t full) {
    if (!prepExtras(t, extras)) return 0;
    if (!KxPictUpdateStep(t)) return 0;
    if (t->stateFlags & KxPictSF_BUILDGROUPS) {
        if (!KxPictBuildWorld(t, 1)) return 0;
        t->stateFlags &= ~KxPictSF_BUILDGROUPS;
    }
    if ((t->stateFlags & (KxPictSF_LIGHTS | KxPictSF_IMAGE)) && !KxPictBuildSecondaryGroups(t)) return 0;
    if ((t->stateFlags & KxPictSF_VIEW) && full && !KxPictInitViewGroup(t)) return 0;
    if ((t->stateFlags & KxPictSF_LIGHTS) && !t->master && !KxPictPrepareLights(t)) return 0;
    if (t->stateFlags & KxPictSF_CAMERAINFO) prepCameraInfo(t, extras);
    if (t->stateFlags & KxPictSF_HULLCACHE) prepHullCache(t);
    if (t->stateFlags & KxPictSF_SURFCACHE) prepSurfaceCaches(t);
    if (!t->master)
        for (KxPictLightNode* n = t->lightNodes; n; n = n->next)
            if (n->buffer) n->buffer->extras = t->shadowGroup.extras;
    prepIllumination(t);
    if (full) prepExtraCandidates(t);
    t->brightnessCopy = t->brightness;
    t->stateFlags &= ~KxPictSF_IMAGE;
    t->prepared = 1;
    return 1;
}

KX_API int64_t KxPictPrepareRenderMsg(KxPictTracer* t, void*, int64_t, int64_t, void*) {
    return KxPictPrepare(t, nullptr, 0);
}

KX_API int64_t KxPictUpdateMsg(KxPictTracer* t, void*, int64_t, int64_t, void*) {
    prepNewSurfaces(t);
    if ((t->stateFlags & KxPictSF_SAMPLES) && !prepWorkingSamples(t)) return 0;
    t->stateFlags &= ~KxPictSF_SAMPLES;
    if ((t->stateFlags & KxPictSF_MEMORYMODE) && !prepMemoryMode(t)) return 0;
    if ((t->stateFlags & KxPictSF_SURFLIST) && !prepSurfaceList(t)) return 0;
    if (t->stateFlags & KxPictSF_CAMERAINFO) prepCameraInfo(t, nullptr);
    if ((t->stateFlags & KxPictSF_BUILDGROUPS) && !KxPictBuildWorld(t, 1)) return 0;
    if ((t->stateFlags & KxPictSF_VIEW) && !KxPictInitViewGroup(t)) return 0;
    if (t->stateFlags & KxPictSF_HULLCACHE) prepHullCache(t);
    if (t->stateFlags & KxPictSF_SURFCACHE) prepSurfaceCaches(t);
    t->stateFlags = 0;
    return 1;
}

KX_API int64_t KxPictPrepareHitsMsg(KxPictTracer* t, void* obj, int64_t, int64_t, void* args) {
    prepNewSurfaces(t);
    if ((t->stateFlags & KxPictSF_MEMORYMODE) && !prepMemoryMode(t)) return 0;
    if ((t->stateFlags & KxPictSF_SURFLIST) && !prepSurfaceList(t)) return 0;
    if (t->stateFlags & KxPictSF_BUILDGROUPS) {
        if (!KxPictBuildWorld(t, int32_t(reinterpret_cast<intptr_t>(args)))) return 0;
        t->stateFlags &= ~KxPictSF_BUILDGROUPS;
    }
    if (t->stateFlags & KxPictSF_SURFCACHE) prepSurfaceCaches(t);
    return reinterpret_cast<intptr_t>(obj);
}

KX_API int32_t KxPictReadySamples(KxPictTracer* t) {
    if (!(t->stateFlags & KxPictSF_SAMPLES)) return 1;
    if (!prepWorkingSamples(t)) return 0;
    t->stateFlags &= ~KxPictSF_SAMPLES;
    return 1;
}

KX_API int32_t KxPictReadyMemoryMode(KxPictTracer* t) {
    prepNewSurfaces(t);
    if (!(t->stateFlags & KxPictSF_MEMORYMODE)) return 1;
    return prepMemoryMode(t) ? 1 : 0;
}

KX_API int32_t KxPictReadySurfaceList(KxPictTracer* t) {
    if (!(t->stateFlags & KxPictSF_SURFLIST)) return 1;
    return prepSurfaceList(t) ? 1 : 0;
}

KX_API void KxPictResetSurfaceCaches(KxPictTracer* t) {
    if (t->stateFlags & KxPictSF_SURFCACHE) prepSurfaceCaches(t);
}

KX_API void KxPictClearExtras(KxPictTracer* t) {
    // The extra surfaces live in the per-render pool: nothing may keep pointing at them.
    t->viewGroup.extras = t->secondaryGroup.extras = t->shadowGroup.extras = nullptr;
    t->viewGroup.extrasSorted = nullptr;
    if (t->master) return;
    for (KxPictLightNode* n = t->lightNodes; n; n = n->next)
        if (n->buffer) n->buffer->extras = nullptr;
}
