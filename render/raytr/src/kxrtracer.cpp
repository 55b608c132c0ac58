// "Ray Tracing": the ray-tracing rendering system (class 147): registration, instance life cycle,
// attributes, output and light lists, sharing between render threads, and the dispatcher.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxfrlsids.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kxrtrelease.h"
#include "kx/kxsupp.h"
#include "kx/kxsurf.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurfids.h"
#include "kxrtint.h"
#include "kxrtquery.h"
#include "kxrtshells.h"

KxPictClassData kxPictClass;

namespace {

KxClass* rtracerClass = nullptr;

const char* const rtracerBuiltIn[KxPictTXT_Count] = {
    "Cannot output image",
    "Not enough memory",
    "Ray tracer optimizations",
    "Ray tracing (%d surfaces, %d lights, %d recursions, %s antialiasing level %d)",
    "Ray tracing (%d surfaces, %d recursions, %s antialiasing level %d)",
    "Rendering Caustics",
    "stochastic",
    "geometric",
    "Rendering photons",
    "Tracing bounding boxes",
};
KxStringEntry rtracerStrings[KxPictTXT_Count] = {
    {"OutputError", nullptr, 0}, {"NoMemory", nullptr, 0},   {"Optimizing", nullptr, 0},
    {"RayTracingwithLights", nullptr, 0}, {"RayTracing", nullptr, 0}, {"Caustics", nullptr, 0},
    {"Stochastic", nullptr, 0},  {"Geometric", nullptr, 0},  {"PhotonMap", nullptr, 0},
    {"TracingBoxes", nullptr, 0},
};

KxClassSetting rtracerSettings[] = {
    {"ShadowTolerance", KxRTA_ShadowTolerance, KxTID_FLOAT, 0, 0, 0, 0, 0, 0},
    {"ReflectionTolerance", KxRTA_ReflectionTolerance, KxTID_FLOAT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Pool sizes, by KxPictPoolIndex.
struct RtracerPoolSize {
    int32_t size;
    int32_t limit;
};
constexpr RtracerPoolSize rtracerPoolSizes[KxPictPOOL_COUNT] = {
    {10000000, 300}, {100000, 300}, {100000, 300}, {100000, 300}, {100000, 300},
    {100000, 300},   {100000, 300}, {100000, 300}, {50000, 1000}, {100000, 300},
};

constexpr double rtracerShadowTolMin = 0.999999, rtracerShadowTolMax = 0.999999999;
constexpr double rtracerReflTolMin = 1e-9, rtracerReflTolMax = 1e-6;
constexpr int32_t rtracerMaxAADepth = 6;
constexpr int32_t rtracerRayCount = 5;

template <class T> void rtracerPut(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

double rtracerDouble(int64_t address, double old) {
    return address ? *reinterpret_cast<const double*>(address) : old;
}

bool rtracerDiffers(double a, double b) {
    return a != b || std::isnan(a) || std::isnan(b);
}

bool rtracerVecDiffers(const KxVECTOR& a, const KxVECTOR& b) {
    return rtracerDiffers(a.x, b.x) || rtracerDiffers(a.y, b.y) || rtracerDiffers(a.z, b.z);
}

KxVECTOR rtracerVector(int64_t address, const KxVECTOR& old) {
    return address ? *reinterpret_cast<const KxVECTOR*>(address) : old;
}

KxPictRay** rtracerRays(KxPictTracer* t, int32_t i) {
    KxPictRay** rays[rtracerRayCount] = {&t->eyeRay, &t->lightRay, &t->queryRay, &t->insideRay, &t->projRay};
    return rays[i];
}

// ---- pools ----

void rtracerReleasePool(KxPictTracer* t, int32_t index) {
    if (t->pools[index].pool) KxSendMsgA3(t->pools[index].pool, KxREMM_FREE, 0, 0, nullptr);
}

bool rtracerCreatePools(KxPictTracer* t) {
    for (int32_t i = 0; i < KxPictPOOL_COUNT; i++) {
        KxPictPool& p = t->pools[i];
        p.pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, rtracerPoolSizes[i].size, KxREMA_Limit,
                                rtracerPoolSizes[i].limit, KxTAG_END);
        if (!p.pool) return false;
        KxGetAttrs(p.pool, KxREMA_Allocator, &p.alloc, KxTAG_END);
    }
    return true;
}

void* rtracerPoolAlloc(KxPictTracer* t, int32_t index, uint64_t size) {
    KxAllocator& a = t->pools[index].alloc;
    if (!a.alloc) return nullptr;
    return a.alloc(a.userData, size, KxMEMF_CLEAR, &a);
}

// ---- view group ----

void rtracerDropView(KxPictTracer* t) {
    rtracerReleasePool(t, KxPictPOOL_VIEW);
    t->stateFlags |= KxPictSF_VIEW;
    t->viewGroup.always = nullptr;
    t->viewGroup.pending = nullptr;
}

// ---- owned copies ----

void rtracerFreeNames(char** names) {
    if (!names) return;
    for (char** n = names; *n; n++)
        KxStrFree(*n);
    KxFreeMem(names);
}

// Copies a null-terminated name array; false when memory ran out (nothing is kept then).
bool rtracerCopyNames(const char* const* src, char*** out, int32_t* count) {
    *out = nullptr;
    *count = 0;
    if (!src) return true;
    int32_t n = 0;
    while (src[n])
        n++;
    auto** copy = static_cast<char**>(KxAllocMem(sizeof(char*) * (uint64_t(n) + 1), KxMEMF_CLEAR));
    if (!copy) return false;
    for (int32_t i = 0; i < n; i++) {
        copy[i] = KxStrDup(src[i]);
        if (!copy[i]) {
            rtracerFreeNames(copy);
            return false;
        }
    }
    *out = copy;
    *count = n;
    return true;
}

void rtracerFreeChannelSettings(KxPictTracer* t) {
    KxFRChannelSettings& s = t->channelSettings;
    if (s.names) {
        for (int32_t i = 0; i < s.count; i++)
            KxStrFree(s.names[i]);
        KxFreeMem(s.names);
    }
    KxFreeMem(s.flags1);
    KxFreeMem(s.flags2);
    s = {};
}

void rtracerSetChannelSettings(KxPictTracer* t, const KxFRChannelSettings* src) {
    rtracerFreeChannelSettings(t);
    if (!src || src->count <= 0) return;
    KxFRChannelSettings& s = t->channelSettings;
    uint64_t n = uint64_t(src->count);
    s.names = static_cast<char**>(KxAllocMem(sizeof(char*) * n, KxMEMF_CLEAR));
    s.flags1 = static_cast<uint8_t*>(KxAllocMem(n, KxMEMF_CLEAR));
    s.flags2 = static_cast<uint8_t*>(KxAllocMem(n, KxMEMF_CLEAR));
    if (!s.names || !s.flags1 || !s.flags2) {
        rtracerFreeChannelSettings(t);
        return;
    }
    s.count = src->count;
    for (uint64_t i = 0; i < n; i++) {
        if (src->names && src->names[i] && !(s.names[i] = KxStrDup(src->names[i]))) {
            rtracerFreeChannelSettings(t);
            return;
        }
        s.flags1[i] = src->flags1 ? src->flags1[i] : 0;
        s.flags2[i] = src->flags2 ? src->flags2[i] : 0;
    }
}

void rtracerFreeNameList(KxList* list, int32_t* count) {
    while (auto* n = static_cast<KxPictNameNode*>(KxRemHead(list))) {
        KxStrFree(n->node.name);
        KxFreeMem(n);
    }
    if (count) *count = 0;
}

void rtracerFreeHooks(KxPictTracer* t) {
    while (void* h = KxRemHead(&t->hooks))
        KxFreeMem(h);
}

void rtracerFreePairs(KxPictTracer* t) {
    while (auto* p = static_cast<KxPictChannelPair*>(KxRemHead(&t->channelPairs))) {
        KxStrFree(p->rayName);
        KxStrFree(p->weightName);
        KxFreeMem(p);
    }
}

void rtracerDeleteSample(void*& sample) {
    if (sample) KxObjectDelete(sample);
    sample = nullptr;
}

void rtracerDeleteWorkingSamples(KxPictTracer* t) {
    for (void** s : {&t->primarySample, &t->lightSample, &t->mediumSample, &t->shadowSample, &t->paramSample,
                     &t->accumSample, &t->deriveSample[0], &t->deriveSample[1]})
        rtracerDeleteSample(*s);
}

// ---- outputs ----

int64_t rtracerClearOutputs(KxPictTracer* t) {
    while (void* out = KxRemHead(&t->outputs))
        KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

bool rtracerHasOutput(KxPictTracer* t, void* output) {
    for (KxNode* n = t->outputs.head; n && n->succ; n = n->succ)
        if (n == output) return true;
    return false;
}

// ---- creation ----

void rtracerReadLightShadeSize() {
    if (kxPictClass.lightShadeSizeRead) return;
    int32_t size = 0;
    if (KxClassFind(KxCLID_FRLIGHTSOURCE)) KxGetClassAttrs(KxCLID_FRLIGHTSOURCE, KxFRLSA_ShadeNodeSize, &size, KxTAG_END);
    kxPictClass.lightShadeSize = (size > 0 ? size : 0) + 80;
    kxPictClass.lightShadeSizeRead = 1;
}

void rtracerDefaults(KxPictTracer* t) {
    t->indirectSamples = 1;
    t->outlineFillColor = {1, 1, 1};
    t->infinityDistance = 1e9;
    t->cacheDirty = 1;
    t->normalPass = 1;
    t->xStep = t->yStep = 4;
    t->aaTrigger = 0.1;
    t->aaLimit = 0.05;
    t->spotWidth = t->spotHeight = 1.0;
    t->aaDepth = 1;
    t->sampleGridY = 1;
    t->interpolateUnderSamples = 1;
    t->photonCaustics = 1.0;
}

bool rtracerCreateRays(KxPictTracer* t, void* obj) {
    KxRayAcceptFunc hits[rtracerRayCount] = {KxPictHitFilter, KxPictShadowHit, KxPictHitFilter, KxPictHitCrossing,
                                             KxPictHitIdentity};
    for (int32_t i = 0; i < rtracerRayCount; i++) {
        auto* ray = static_cast<KxPictRay*>(KxAllocMem(sizeof(KxPictRay), KxMEMF_CLEAR));
        if (!ray) return false;
        *rtracerRays(t, i) = ray;
        ray->tracer = t;
        ray->tracerObject = obj;
        ray->minDist = kxPictClass.minDistance;
        ray->minDistance = kxPictClass.minDistance;
        ray->deriveStep = kxPictClass.minDistance;
        ray->accept = hits[i];
    }
    return true;
}

// The inside-test ray looks along +Z.
void rtracerInsideAxes(KxPictRay* ray) {
    ray->dir = {0, 0, 1};
    ray->axisU = {1, 0, 0};
    ray->axisV = {0, 1, 0};
    ray->axesValid = 1;
}

bool rtracerCreateBuffers(KxPictTracer* t) {
    int32_t scratch = 0, hit = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, &scratch, KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hit, KxTAG_END);
    t->scratchSize = scratch > 0 ? scratch : 0;
    t->hitDataSize = hit > int32_t(sizeof(KxRayHit)) ? hit : int32_t(sizeof(KxRayHit));
    t->scratch = KxAllocMem(uint64_t(t->scratchSize) + 16, KxMEMF_CLEAR);
    if (!t->scratch) return false;
    uint64_t each = (uint64_t(t->hitDataSize) + 15) & ~uint64_t(15);
    auto* block = static_cast<uint8_t*>(KxAllocMem(each * 2 * rtracerRayCount, KxMEMF_CLEAR));
    if (!block) return false;
    t->hitData = block;
    for (int32_t i = 0; i < rtracerRayCount; i++) {
        KxPictRay* ray = *rtracerRays(t, i);
        ray->hitData[0] = block + each * uint64_t(2 * i);
        ray->hitData[1] = block + each * uint64_t(2 * i + 1);
        ray->best = static_cast<KxRayHit*>(ray->hitData[0]);
        ray->scratch = static_cast<KxRayHit*>(ray->hitData[1]);
    }
    return true;
}

int64_t rtracerSet(KxClass* cl, void* obj, KxPictTracer* t, KxMsgArgs args, bool creating);

int64_t rtracerCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!o) return 0;
    auto* t = static_cast<KxPictTracer*>(KxInstData(cl, o));
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    rtracerReadLightShadeSize();
    for (KxList* l : {&t->outputs, &t->spareSamples, &t->curChannels, &t->prevChannels, &t->nodeBlocks,
                      &t->channelPairs, &t->hooks, &t->volumeNodes})
        KxNewList(l);
    rtracerDefaults(t);
    // Pools and buffers come before the creation tags, which may already release per-image data.
    bool ok = rtracerCreateRays(t, o) && rtracerCreatePools(t) && rtracerCreateBuffers(t);
    if (ok) {
        rtracerSet(cl, o, t, args, true);
        rtracerInsideAxes(t->insideRay);
        t->insideRay->best->dist = t->infinityDistance;
        KxPictPrepareSurfaceCache(t);
        t->stateFlags = KxPictSF_SAMPLES | KxPictSF_PAIRS | KxPictSF_PAIRPOSITIONS;
        return reinterpret_cast<intptr_t>(o);
    }
    kxRtDeleteCreated(o, p1);
    KX_FAIL("kxpict", 120, 0, "%s", KxPictStr(KxPictTXT_NoMemory));
}

int64_t rtracerDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxPictTracer* t = KxPictDataOf(obj);
    rtracerClearOutputs(t);
    if (t->hulls) {
        KxPictHullCacheFree(t->hulls);
        KxFreeMem(t->hulls);
        t->hulls = nullptr;
    }
    rtracerDeleteSample(t->prototype);
    while (void* s = KxRemHead(&t->spareSamples))
        KxObjectDelete(s);
    rtracerFreeNameList(&t->curChannels, &t->curChannelCount);
    rtracerFreeNameList(&t->prevChannels, &t->prevChannelCount);
    rtracerFreeHooks(t);
    rtracerFreePairs(t);
    KxStrFree(t->outlineChannelName);
    t->outlineChannelName = nullptr;
    if (!t->master) KxPictReleaseLights(t);
    KxPictReleaseShading(t);
    rtracerDeleteWorkingSamples(t);
    for (KxPictPool& p : t->pools)
        if (p.pool) KxObjectDelete(p.pool);
    for (int32_t i = 0; i < rtracerRayCount; i++)
        KxFreeMem(*rtracerRays(t, i));
    KxFreeMem(t->hitData);
    KxFreeMem(t->scratch);
    KxPictReleaseNodePool(t);
    rtracerFreeNames(t->tracedChannels);
    rtracerFreeChannelSettings(t);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- attributes ----

// Option bit from a boolean attribute.
void rtracerOption(KxPictTracer* t, uint32_t bit, int64_t on) {
    if (on)
        t->options |= bit;
    else
        t->options &= ~bit;
}

void rtracerSetDouble(KxPictTracer* t, double* field, int64_t address, uint32_t flags) {
    double v = rtracerDouble(address, *field);
    if (!rtracerDiffers(v, *field)) return;
    *field = v;
    t->stateFlags |= flags;
}

void rtracerSetInt(KxPictTracer* t, int32_t* field, int32_t v, uint32_t flags) {
    if (v == *field) return;
    *field = v;
    t->stateFlags |= flags;
}

void rtracerSetVector(KxPictTracer* t, KxVECTOR* field, int64_t address, uint32_t flags, bool negate) {
    KxVECTOR v = rtracerVector(address, negate ? KxVECTOR{-field->x, -field->y, -field->z} : *field);
    if (negate) v = {-v.x, -v.y, -v.z};
    if (!rtracerVecDiffers(v, *field)) return;
    *field = v;
    t->stateFlags |= flags;
}

void rtracerSetTraced(KxPictTracer* t, int64_t value) {
    char** copy = nullptr;
    int32_t n = 0;
    if (!rtracerCopyNames(reinterpret_cast<const char* const*>(value), &copy, &n)) {
        KxErrPos("kxpict", 160);
        Kx_Error("%s", KxPictStr(KxPictTXT_NoMemory));
    }
    rtracerFreeNames(t->tracedChannels);
    t->tracedChannels = copy;
    t->tracedPairCount = n / 2;
    t->stateFlags |= KxPictSF_PAIRPOSITIONS | KxPictSF_PAIRS;
}

bool rtracerSetMapper(KxPictTracer* t, int64_t value) {
    rtracerDeleteSample(t->prototype);
    if (value) t->prototype = reinterpret_cast<void*>(KxSendMsgA3(reinterpret_cast<void*>(value), KxRM_COPY, 0, 0, nullptr));
    if (t->prototype) {
        // A sample of width 0 holds no values: every copy the shading writes into needs one.
        int32_t width = 0;
        KxGetAttrs(t->prototype, KxRAYSMPA_Width, &width, KxTAG_END);
        if (width < 1) KxSetAttrs(t->prototype, KxRAYSMPA_Width, 1, KxTAG_END);
    }
    t->stateFlags |= KxPictSF_SAMPLES;
    return !value || t->prototype;
}

void rtracerSetRamPolicy(KxPictTracer* t, int32_t v) {
    if (v == t->ramUsePolicy) return;
    if (v == 3 || t->ramUsePolicy == 3) t->stateFlags |= KxPictSF_SURFLIST | KxPictSF_VIEW;
    t->ramUsePolicy = v;
    t->cacheDirty = 1;
}

// Applies one attribute of this class; false for an attribute of another class.
bool rtracerSetOne(KxPictTracer* t, const KxTagItem* item) {
    int64_t v = item->value;
    auto i32 = int32_t(v);
    switch (item->tag) {
    case KxRTA_EvalObj:
        t->evalObj = reinterpret_cast<void*>(v);
        t->hitSurface = nullptr;
        return true;
    case KxRTA_TracedChannels: rtracerSetTraced(t, v); return true;
    case KxRTA_OutLine: rtracerOption(t, KxPictOPT_OUTLINE, v); return true;
    case KxRTA_OutLineFill: rtracerOption(t, KxPictOPT_OUTLINEFILL, v); return true;
    case KxRTA_OutLineColor: t->outlineColor = rtracerVector(v, t->outlineColor); return true;
    case KxRTA_OutLineFillColor: t->outlineFillColor = rtracerVector(v, t->outlineFillColor); return true;
    case KxRTA_OutLineChannelName:
        KxStrFree(t->outlineChannelName);
        t->outlineChannelName = v ? KxStrDup(reinterpret_cast<const char*>(v)) : nullptr;
        return true;
    case KxRTA_InfinityDistance: t->infinityDistance = rtracerDouble(v, t->infinityDistance); return true;
    case KxRTA_DitherScale: t->ditherScale = rtracerDouble(v, t->ditherScale); return true;
    case KxRTA_ChannelSettings:
        rtracerSetChannelSettings(t, reinterpret_cast<const KxFRChannelSettings*>(v));
        t->stateFlags |= KxPictSF_CHANNELSETTINGS;
        return true;
    case KxRTA_IndirectSamples: t->indirectSamples = i32 < 1 ? 1 : i32; return true;
    case KxRTA_RenderMode:
        if (i32 != t->renderMode) KxPictReleaseImage(t);
        t->renderMode = i32;
        return true;
    case KxRTA_StoreDirectPhotons: t->storeDirectPhotons = uint8_t(v); return true;
    case KxREA_Time: rtracerSetDouble(t, &t->time, v, KxPictSF_IMAGE); return true;
    case KxREA_PeriodicTime: rtracerSetDouble(t, &t->periodicTime, v, KxPictSF_IMAGE); return true;
    case KxREA_BoxX:
    case KxREA_BoxY:
    case KxREA_BoxWidth:
    case KxREA_BoxHeight:
        rtracerSetDouble(t, &t->box[item->tag - KxREA_BoxX], v, KxPictSF_CAMERAINFO | KxPictSF_VIEW);
        return true;
    case KxREA_ImgX:
    case KxREA_ImgY:
    case KxREA_ImgWidth:
    case KxREA_ImgHeight:
        rtracerSetDouble(t, &t->img[item->tag - KxREA_ImgX], v, KxPictSF_CAMERAINFO | KxPictSF_VIEW);
        return true;
    case KxREA_XResol: rtracerSetInt(t, &t->xResol, i32, KxPictSF_CAMERAINFO | KxPictSF_VIEW); return true;
    case KxREA_YResol: rtracerSetInt(t, &t->yResol, i32, KxPictSF_CAMERAINFO | KxPictSF_VIEW); return true;
    case KxREA_Hor: rtracerSetVector(t, &t->hor, v, 0x4802, true); return true;
    case KxREA_Ver: rtracerSetVector(t, &t->ver, v, 0x4802, true); return true;
    case KxREA_Dir: rtracerSetVector(t, &t->dir, v, 0x4802, false); return true;
    case KxREA_Projection:
        if (int16_t(v) != t->projection) t->stateFlags |= 0x4802;
        t->projection = int16_t(v);
        return true;
    case KxREA_Recursions: rtracerSetInt(t, &t->recursions, i32, KxPictSF_IMAGE); return true;
    case KxREA_Shadows:
        rtracerOption(t, KxPictOPT_SHADOWS, v);
        t->stateFlags |= KxPictSF_SHADOWGROUP | KxPictSF_IMAGE;
        return true;
    case KxREA_LightSources:
        rtracerOption(t, KxPictOPT_LIGHTSOURCES, v);
        t->stateFlags |= KxPictSF_MATANALYSIS | KxPictSF_SHADOWGROUP | KxPictSF_IMAGE;
        return true;
    case KxREA_VolumeLighting:
        rtracerOption(t, KxPictOPT_VOLUMELIGHTING, v);
        t->stateFlags |= KxPictSF_IMAGE;
        return true;
    case KxREA_VolumeSampling:
        rtracerOption(t, KxPictOPT_VOLUMESAMPLING, v);
        t->stateFlags |= KxPictSF_IMAGE;
        return true;
    case KxREA_VolumeShadows:
        rtracerOption(t, KxPictOPT_VOLUMESHADOWS, v);
        t->stateFlags |= KxPictSF_IMAGE;
        return true;
    case KxREA_StochasticAA:
        rtracerOption(t, KxPictOPT_STOCHASTIC, i32 == 1);
        t->stateFlags |= KxPictSF_IMAGE;
        return true;
    case KxREA_AmbientLight: rtracerSetVector(t, &t->ambient, v, KxPictSF_IMAGE, false); return true;
    case KxREA_Brightness: rtracerSetDouble(t, &t->brightness, v, KxPictSF_IMAGE); return true;
    case KxREA_AADepth:
        // A negative depth would leave no sub-sample rows and divide by zero.
        rtracerSetInt(t, &t->aaDepth, i32 > rtracerMaxAADepth ? rtracerMaxAADepth : (i32 < 0 ? 0 : i32),
                      KxPictSF_IMAGE);
        return true;
    case KxREA_AATrigger: rtracerSetDouble(t, &t->aaTrigger, v, KxPictSF_IMAGE); return true;
    case KxREA_AALimit: rtracerSetDouble(t, &t->aaLimit, v, KxPictSF_IMAGE); return true;
    case KxREA_XStep: rtracerSetInt(t, &t->xStep, i32 < 2 ? 1 : i32, KxPictSF_IMAGE); return true;
    case KxREA_YStep: rtracerSetInt(t, &t->yStep, i32 < 2 ? 1 : i32, KxPictSF_IMAGE); return true;
    case KxREA_RecursionTreshold: rtracerSetDouble(t, &t->recursionThreshold, v, KxPictSF_IMAGE); return true;
    case KxREA_SpotWidth: rtracerSetDouble(t, &t->spotWidth, v, KxPictSF_CAMERAINFO | KxPictSF_VIEW); return true;
    case KxREA_SpotHeight:
        rtracerSetDouble(t, &t->spotHeight, v, KxPictSF_CAMERAINFO | KxPictSF_VIEW);
        return true;
    case KxREA_SampleGridX: rtracerSetInt(t, &t->sampleGridX, i32, KxPictSF_IMAGE); return true;
    case KxREA_SampleGridY: rtracerSetInt(t, &t->sampleGridY, i32 < 1 ? 1 : i32, KxPictSF_IMAGE); return true;
    case KxREA_InterpolateUnderSamples:
        rtracerSetInt(t, &t->interpolateUnderSamples, i32, KxPictSF_IMAGE);
        return true;
    case KxREA_ChannelMapper:
        if (!rtracerSetMapper(t, v)) {
            KxErrPos("kxpict", 170);
            Kx_Error("%s", KxPictStr(KxPictTXT_NoMemory));
        }
        return true;
    case KxREA_ProgressIndicator: t->progress = reinterpret_cast<void*>(v); return true;
    case KxREA_RamUsePolicy: rtracerSetRamPolicy(t, i32); return true;
    case KxREA_IndexCount: t->indexCount = i32; return true;
    case KxREA_Index:
        t->index = i32;
        for (int32_t r = 0; r < rtracerRayCount; r++)
            if (KxPictRay* ray = *rtracerRays(t, r)) ray->threadIndex = uint32_t(i32);
        return true;
    case KxREA_PhotonCaustics: rtracerSetDouble(t, &t->photonCaustics, v, KxPictSF_IMAGE); return true;
    default: return false;
    }
}

int64_t rtracerSet(KxClass* cl, void* obj, KxPictTracer* t, KxMsgArgs args, bool creating) {
    uint32_t before = t->stateFlags;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (rtracerSetOne(t, item) || creating) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (creating) return result;
    if (t->stateFlags != before && (t->stateFlags & KxPictSF_VIEW)) rtracerDropView(t);
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

const char* rtracerErrorText(const KxPictTracer* t) {
    switch (t->errorCode) {
    case KxPictERR_OUTPUT: return KxPictStr(KxPictTXT_OutputError);
    case KxPictERR_MEMORY: return KxPictStr(KxPictTXT_NoMemory);
    default: return nullptr;
    }
}

// Answers one attribute of this class; false for an attribute of another class.
bool rtracerGetOne(KxPictTracer* t, void* obj, const KxTagItem* item) {
    int64_t a = item->value;
    switch (item->tag) {
    case KxRTA_EvalObj: rtracerPut<void*>(a, t->evalObj); return true;
    case KxRTA_CopyChannels: rtracerPut<KxList*>(a, &t->curChannels); return true;
    case KxRTA_TraceCallBack: rtracerPut<void*>(a, reinterpret_cast<void*>(&KxPictTraceCallback)); return true;
    case KxRTA_TraceContext: rtracerPut<void*>(a, obj); return true;
    case KxRTA_DeriveChannelsCallBack:
        rtracerPut<void*>(a, reinterpret_cast<void*>(&KxPictDeriveChannels));
        return true;
    case KxRTA_TracedChannelData: rtracerPut<KxList*>(a, &t->channelPairs); return true;
    case KxRTA_DistanceTraceCallBack:
        rtracerPut<void*>(a, reinterpret_cast<void*>(&KxPictDistanceTraceCallback));
        return true;
    case KxRTA_PhotonTransforms: rtracerPut<void*>(a, t->photonTransforms); return true;
    case KxRTA_PhotonCount: rtracerPut<int32_t>(a, t->photonCount); return true;
    case KxRTA_StoreDirectPhotons: rtracerPut<int32_t>(a, t->storeDirectPhotons); return true;
    case KxRTA_FGCount: rtracerPut<int32_t>(a, t->fgCount); return true;
    case KxRTA_FGIndex: rtracerPut<int32_t>(a, t->fgIndex); return true;
    case KxRTA_FGCache: rtracerPut<void*>(a, t->fgCache); return true;
    case KxREA_BoxX:
    case KxREA_BoxY:
    case KxREA_BoxWidth:
    case KxREA_BoxHeight: rtracerPut<double>(a, t->box[item->tag - KxREA_BoxX]); return true;
    case KxREA_XResol: rtracerPut<int32_t>(a, t->xResol); return true;
    case KxREA_YResol: rtracerPut<int32_t>(a, t->yResol); return true;
    case KxREA_Hor: rtracerPut<KxVECTOR>(a, {-t->hor.x, -t->hor.y, -t->hor.z}); return true;
    case KxREA_Ver: rtracerPut<KxVECTOR>(a, {-t->ver.x, -t->ver.y, -t->ver.z}); return true;
    case KxREA_Dir: rtracerPut<KxVECTOR>(a, t->dir); return true;
    case KxREA_Projection: rtracerPut<int32_t>(a, t->projection); return true;
    case KxREA_OutputList: rtracerPut<KxList*>(a, &t->outputs); return true;
    case KxREA_RamUsePolicy: rtracerPut<int32_t>(a, t->ramUsePolicy); return true;
    case KxREA_ErrorMsg: rtracerPut<const char*>(a, rtracerErrorText(t)); return true;
    case KxREA_IsActive: rtracerPut<int32_t>(a, 1); return true;
    case KxREA_IsChanged: rtracerPut<int32_t>(a, t->stateFlags ? 1 : 0); return true;
    case KxREA_Index: rtracerPut<int32_t>(a, t->index); return true;
    default: return false;
    }
}

int64_t rtracerGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxPictTracer* t = KxPictDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (rtracerGetOne(t, obj, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- class attributes ----

int64_t rtracerClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* value = reinterpret_cast<double*>(item->value);
        double* field = item->tag == KxRTA_ShadowTolerance       ? &kxPictClass.shadowTolerance
                        : item->tag == KxRTA_ReflectionTolerance ? &kxPictClass.reflectionTolerance
                                                                 : nullptr;
        if (item->tag == KxRTA_ScratchOffset) {
            if (method == KxRM_GETCLATTR && item->value)
                *reinterpret_cast<int32_t*>(item->value) = int32_t(cl->dataOffset + offsetof(KxPictTracer, nodeScratch));
            continue;
        }
        if (!field) {
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (!value) continue;
        if (method == KxRM_GETCLATTR) {
            *value = *field;
            continue;
        }
        bool shadow = field == &kxPictClass.shadowTolerance;
        double lo = shadow ? rtracerShadowTolMin : rtracerReflTolMin;
        double hi = shadow ? rtracerShadowTolMax : rtracerReflTolMax;
        double v = *value;
        *field = std::isnan(v) ? *field : (v < lo ? lo : (v > hi ? hi : v));
    }
    return result;
}

int64_t rtracerClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == rtracerClass && rtracerClass) {
        KxAppCloseLocale(kxPictClass.app, rtracerStrings, KxPictTXT_Count);
        for (KxStringEntry& e : rtracerStrings)
            e.text = nullptr;
        rtracerClass = nullptr;
        kxPictClass.catalog = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- output channel names ----

int64_t rtracerBeginChannels(KxPictTracer* t, void* obj) {
    rtracerFreeNameList(&t->prevChannels, &t->prevChannelCount);
    while (void* n = KxRemHead(&t->curChannels))
        KxAddTail(&t->prevChannels, n);
    t->prevChannelCount = t->curChannelCount;
    t->curChannelCount = 0;
    return reinterpret_cast<intptr_t>(obj);
}

bool rtracerNameIn(const KxList* list, const char* name) {
    for (KxNode* n = list->head; n && n->succ; n = n->succ)
        if (n->name && name && std::strcmp(n->name, name) == 0) return true;
    return false;
}

int64_t rtracerAddChannel(KxPictTracer* t, void* obj, const char* name) {
    if (!name) KX_FAIL("kxpict", 200, 0, "kxraytr: output channel without a name");
    if (rtracerNameIn(&t->curChannels, name)) return 1;
    auto* n = static_cast<KxPictNameNode*>(KxAllocMem(sizeof(KxPictNameNode), KxMEMF_CLEAR));
    if (!n || !(n->node.name = KxStrDup(name))) {
        KxFreeMem(n);
        KX_FAIL("kxpict", 201, 0, "%s", KxPictStr(KxPictTXT_NoMemory));
    }
    KxAddTail(&t->curChannels, n);
    t->curChannelCount++;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rtracerChannelsChanged(KxPictTracer* t) {
    if (t->curChannelCount != t->prevChannelCount) return 1;
    for (KxNode* n = t->curChannels.head; n && n->succ; n = n->succ)
        if (!rtracerNameIn(&t->prevChannels, n->name)) return 1;
    return 0;
}

int64_t rtracerEnumChannels(KxPictTracer* t, int64_t target, int64_t method) {
    int64_t result = 1;
    for (KxNode* n = t->curChannels.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(reinterpret_cast<void*>(target), uint32_t(method), 0, 0, n->name)) result = 0;
    return result;
}

// ---- output hooks ----

int64_t rtracerAddHook(KxPictTracer* t, int64_t object, int64_t method, int64_t argument) {
    auto* h = static_cast<KxPictOutputHook*>(KxAllocMem(sizeof(KxPictOutputHook), KxMEMF_CLEAR));
    if (!h) KX_FAIL("kxpict", 210, 0, "%s", KxPictStr(KxPictTXT_NoMemory));
    h->object = reinterpret_cast<void*>(object);
    h->method = uint32_t(method);
    h->argument = argument;
    KxAddTail(&t->hooks, h);
    return reinterpret_cast<intptr_t>(h);
}

int64_t rtracerRemoveHook(KxPictTracer* t, void* obj, int64_t object, int64_t method, int64_t argument) {
    for (KxNode* n = t->hooks.head; n && n->succ; n = n->succ) {
        auto* h = reinterpret_cast<KxPictOutputHook*>(n);
        if (h->object != reinterpret_cast<void*>(object) || h->method != uint32_t(method) || h->argument != argument)
            continue;
        KxRemove(h);
        KxFreeMem(h);
        return reinterpret_cast<intptr_t>(obj);
    }
    return 0;
}

// ---- world ----

int64_t rtracerInsert(KxPictTracer* t, void* obj, void* surface) {
    auto* n = static_cast<KxPictSurfNode*>(rtracerPoolAlloc(t, KxPictPOOL_SURFLIST, sizeof(KxPictSurfNode)));
    if (!n) KX_FAIL("kxpict", 220, 0, "%s", KxPictStr(KxPictTXT_NoMemory));
    n->surface = surface;
    n->next = t->surfList;
    t->surfList = n;
    t->surfCount++;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rtracerSetLights(KxPictTracer* t, KxMsgArgs args) {
    if (!t->master) KxPictReleaseLights(t);
    t->lights = static_cast<KxList*>(args);
    return 1;
}

void rtracerTransformPoint(double* p, const KxMATRIX* m) {
    const double* a = m->m;
    double x = p[0], y = p[1], z = p[2];
    p[0] = a[0] * x + a[1] * y + a[2] * z + a[3];
    p[1] = a[4] * x + a[5] * y + a[6] * z + a[7];
    p[2] = a[8] * x + a[9] * y + a[10] * z + a[11];
}

int64_t rtracerWorldTransformed(KxPictTracer* t, const KxMATRIX* m) {
    if (t->master) return 1;
    rtracerDropView(t);
    KxPictReleaseLights(t);
    if (m) {
        KxPictTransformGroup(&t->viewGroup, m);
        for (KxPictRayGroup* g : {&t->secondaryGroup, &t->shadowGroup}) {
            if (g->tree && g->tree == t->viewGroup.tree)
                rtracerTransformPoint(g->centre, m);
            else
                KxPictTransformGroup(g, m);
        }
    }
    t->stateFlags |= KxPictSF_HULLCACHE | KxPictSF_SURFCACHE;
    return 1;
}

int64_t rtracerBeginWorld(KxClass* cl, void* obj, KxPictTracer* t, KxMsgArgs args) {
    t->world = args;
    t->evalObj = nullptr;
    t->hitSurface = nullptr;
    return KxInheritA3(cl, obj, KxREM_BEGINWORLD, 0, 0, args);
}

int64_t rtracerEndWorld(KxClass* cl, void* obj, KxPictTracer* t, KxMsgArgs args) {
    t->stateFlags |= 0x17801;
    t->errorCode = KxPictERR_NONE;
    KxPictReleaseImage(t);
    rtracerDropView(t);
    if (!t->master) {
        KxPictReleaseLights(t);
    } else {
        // What the master built stays the master's: a former worker must not free it later.
        t->lightNodes = nullptr;
        for (KxPictRayGroup* g : {&t->viewGroup, &t->secondaryGroup, &t->shadowGroup}) {
            g->entries = nullptr;
            g->tree = nullptr;
        }
    }
    t->master = nullptr;
    rtracerReleasePool(t, KxPictPOOL_SURFLIST);
    t->surfList = nullptr;
    t->surfCount = 0;
    t->surfArray = nullptr;
    return KxInheritA3(cl, obj, KxREM_ENDWORLD, 0, 0, args);
}

int64_t rtracerLibraryChanged(KxPictTracer* t, void* obj, int64_t clid) {
    if (clid == KxCLID_FRMATBASE) {
        if (!t->master) t->stateFlags |= KxPictSF_MATANALYSIS | KxPictSF_LIBRARY;
    } else if (clid == KxCLID_FRDYNAMICCHANNEL) {
        t->stateFlags |= KxPictSF_PAIRPOSITIONS | KxPictSF_SAMPLES;
    }
    return reinterpret_cast<intptr_t>(obj);
}

// ---- sharing between render threads ----

void rtracerShareGroup(KxPictRayGroup* to, const KxPictRayGroup* from) {
    to->entries = from->entries;
    to->tree = from->tree;
    std::memcpy(to->centre, from->centre, sizeof to->centre);
    to->radius = from->radius;
    to->unbounded = from->unbounded;
    to->eager = from->eager;
}

int64_t rtracerShareData(KxPictTracer* t, void* obj, const KxPictTracer* m) {
    if (!m || m == t) KX_FAIL("kxpict", 240, 0, "kxraytr: no master tracer to share");
    t->world = m->world;
    t->evalObj = nullptr;
    t->hitSurface = nullptr;
    t->surfArray = m->surfArray;
    t->surfCount = m->surfCount;
    rtracerShareGroup(&t->viewGroup, &m->viewGroup);
    rtracerShareGroup(&t->secondaryGroup, &m->secondaryGroup);
    rtracerShareGroup(&t->shadowGroup, &m->shadowGroup);
    t->lightNodes = m->lightNodes;
    t->phaseMask = m->phaseMask;
    t->materialFlags = m->materialFlags;
    t->shade.volumeIllumination = m->shade.volumeIllumination;
    t->shade.volumeShading = m->shade.volumeShading;
    t->shade.initRayPhase = m->shade.initRayPhase;
    t->shade.finishRayPhase = m->shade.finishRayPhase;
    if (m->surfCacheCounter != t->surfCacheCounter) {
        t->stateFlags |= KxPictSF_SURFCACHE;
        t->surfCacheCounter = m->surfCacheCounter;
    }
    if (m->hulls && t->hulls && m->hulls->clearing != t->hulls->clearing) {
        KxPictHullCacheClear(t->hulls);
        t->hulls->clearing = m->hulls->clearing;
    }
    if (!KxPictPrepareSurfaceCache(t)) return 0;
    t->eyeRay->mask = m->eyeRay->mask;
    t->lightRay->mask = m->lightRay->mask;
    t->queryRay->mask = m->queryRay->mask;
    t->stateFlags = (t->stateFlags & ~uint32_t(0x1218d)) | KxPictSF_SAMPLES;
    t->memoryMode2 = m->memoryMode2;
    t->master = const_cast<KxPictTracer*>(m);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rtracerEnumShareData(KxPictTracer* t, int64_t target, int64_t method, KxMsgArgs args) {
    return KxSendMsgA3(reinterpret_cast<void*>(target), uint32_t(method), reinterpret_cast<intptr_t>(args),
                       KxCLID_RAYTRACER, t);
}

int64_t rtracerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool isObject = obj && static_cast<KxObjectHeader*>(obj)->cl != reinterpret_cast<KxClass*>(obj);
    switch (method) {
    case KxRM_CREATE: return rtracerCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return rtracerClassAttrs(cl, obj, method, args);
    case KxRCM_CLASSFREE: return rtracerClassFree(cl, obj, p1, p2, args);
    default: break;
    }
    if (!isObject) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxPictTracer* t = KxPictDataOf(obj);
    auto self = reinterpret_cast<intptr_t>(obj);
    switch (method) {
    case KxRM_DELETE: return rtracerDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rtracerSet(cl, obj, t, args, false);
    case KxRM_GET: return rtracerGet(cl, obj, args);
    case KxRTM_BEGINOUTPUTCHANNELS: return rtracerBeginChannels(t, obj);
    case KxRTM_ADDOUTPUTCHANNEL: return rtracerAddChannel(t, obj, static_cast<const char*>(args));
    case KxRTM_OUTPUTCHANNELSCHANGED: return rtracerChannelsChanged(t);
    case KxRTM_ENUMOUTPUTCHANNELS: return rtracerEnumChannels(t, p1, reinterpret_cast<intptr_t>(args));
    case KxRTM_REGISTEROUTPUTCALLBACK: return rtracerAddHook(t, p1, p2, reinterpret_cast<intptr_t>(args));
    case KxRTM_UNREGISTEROUTPUTCALLBACK: return rtracerRemoveHook(t, obj, p1, p2, reinterpret_cast<intptr_t>(args));
    case KxREM_ABORT: t->abort = 1; return self;
    case KxREM_CLEARABORT: t->abort = 0; return self;
    case KxREM_INSERT: return rtracerInsert(t, obj, args);
    case KxREM_ADDOUTPUT:
        if (args && !rtracerHasOutput(t, args)) {
            KxAddTail(&t->outputs, args);
            KxSendMsgA3(args, KxRM_REF, 0, 0, nullptr);
        }
        return self;
    case KxREM_REMOVEOUTPUT:
        if (!args || !rtracerHasOutput(t, args)) return self;
        KxRemove(args);
        KxSendMsgA3(args, KxRM_UNREF, 0, 0, nullptr);
        return self;
    case KxREM_CLEAROUTPUT: return rtracerClearOutputs(t);
    case KxREM_UNREGISTERFIRST: {
        void* first = KxRemHead(&t->outputs);
        if (first) KxSendMsgA3(first, KxRM_UNREF, 0, 0, nullptr);
        return reinterpret_cast<intptr_t>(first);
    }
    case KxREM_SETLIGHTS:
    case KxREM_UPDATELIGHTS: return rtracerSetLights(t, args);
    case KxREM_WORLDTRANSFORMED: return rtracerWorldTransformed(t, reinterpret_cast<const KxMATRIX*>(p1));
    case KxREM_BEGINWORLD: return rtracerBeginWorld(cl, obj, t, args);
    case KxREM_ENDWORLD: return rtracerEndWorld(cl, obj, t, args);
    case KxREM_LIBRARYCHANGED: return rtracerLibraryChanged(t, obj, p1);
    case KxREM_ENUMSHAREDATA: return rtracerEnumShareData(t, p1, p2, args);
    case KxREM_SHAREDATA: return rtracerShareData(t, obj, static_cast<const KxPictTracer*>(args));
    case KxREM_RENDER: return KxPictRenderMsg(t, obj, p1, p2, args);
    case KxRTM_PREPARERENDER: return KxPictPrepareRenderMsg(t, obj, p1, p2, args);
    case KxRTM_UPDATE: return KxPictUpdateMsg(t, obj, p1, p2, args);
    case KxRTM_PREPAREHITS: return KxPictPrepareHitsMsg(t, obj, p1, p2, args);
    case KxRTM_RENDERCAUSTICS: return KxPictRenderCausticsMsg(t, obj, p1, p2, args);
    case KxRTM_RENDERPHOTONMAP: return KxPictRenderPhotonMapMsg(t, obj, p1, p2, args);
    case KxRTM_TRACEBOXES: return KxPictTraceBoxesMsg(t, obj, p1, p2, args);
    case KxRTM_BEGINPHOTONS: return KxPictBeginPhotonsMsg(t, obj, p1, p2, args);
    case KxRTM_ENDPHOTONS: return KxPictEndPhotonsMsg(t, obj, p1, p2, args);
    case KxRTM_TRANSFORMPHOTONS: return KxPictTransformPhotonsMsg(t, obj, p1, p2, args);
    case KxRTM_FINDHIT:
    case KxRTM_EVALHIT:
    case KxRTM_FINDINSIDE:
    case KxRTM_EVALINSIDE:
    case KxRTM_EVALINSIDEWITH:
    case KxRTM_ISINSIDE:
    case KxRTM_CREATERAYGROUP:
    case KxRTM_TRANSFORMRAYGROUP:
    case KxRTM_PROJECTUV:
    case KxRTM_SETEVALCHANNEL:
    case KxRTM_PREPAREHITEVAL:
    case KxRTM_PREPAREINSIDEEVAL:
    case KxRTM_EVALPARAMCALLBACK:
    case KxRTM_TRACELIGHT:
    case KxRTM_EVALHITGEOMETRY:
    case KxRTM_EVALUATEBYNAME:
    case KxRTM_FINDCAMERAHIT:
    case KxRTM_ILLUMOPTCALLBACK:
    case KxRTM_MATCALLBACK:
    case KxRTM_CHANNELCALLBACK:
    case KxRTM_EVALHITALL:
    case KxRTM_MATOPTCALLBACK:
    case KxRTM_TRANSPCHANNELSEARCH:
    case KxRTM_PREPAREQUICKEVAL:
    case KxRTM_QUICKEVAL:
    case KxRTM_ENDQUICKEVAL:
    case KxRTM_QUICKEVALHIT:
    case KxRTM_SHADEHIT:
    case KxRTM_EVALHITILLUMINATION:
    case KxRTM_EVALHITINDIRECTILLUMINATION:
    case KxRTM_GETCOGRAD:
    case KxRTM_GETCAUSTICSCOGRAD:
    case KxRTM_ILLUMNODECALLBACK:
    case KxRTM_TRACINGOPTCALLBACK:
    case KxRTM_TRACINGNODECALLBACK:
    case KxRTM_EVALHITBYNAME:
    case KxRTM_GETGROUPCOGRAD:
    case KxRTM_RAYHITCALLBACK:
    case KxRTM_GROUPRAYHIT:
    case KxRTM_GROUPLIGHTHIT:
    case KxRTM_CREATEOBJECTRAYGROUP:
    case KxRTM_COLLECTSURFACECALLBACK: return KxPictQueryMsg(cl, obj, t, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

bool rtracerReadChannelName(uint32_t clid, char* out, size_t size) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    if (!name) return false;
    KxStrCpy(out, name, int32_t(size));
    return true;
}

void rtracerReadChannelNames() {
    struct Named {
        uint32_t clid;
        char* out;
    };
    KxPictClassData& c = kxPictClass;
    const Named names[] = {{KxCLID_TEMPCHANNEL, c.nameTemp},
                           {KxCLID_IDCHANNEL, c.nameIdentifier},
                           {KxCLID_ILMCHANNEL, c.nameIllumination},
                           {KxCLID_COLORCHANNEL, c.nameColor},
                           {KxCLID_REFLRAYCHANNEL, c.nameReflRay},
                           {KxCLID_REFRRAYCHANNEL, c.nameRefrRay},
                           {KxCLID_TRANSPARENCYCHANNEL, c.nameTransparency},
                           {KxCLID_FADECHANNEL, c.nameFade},
                           {KxCLID_REFLECTIONCHANNEL, c.nameReflection}};
    for (const Named& n : names)
        if (!rtracerReadChannelName(n.clid, n.out, sizeof c.nameTemp)) n.out[0] = 0;
}

double rtracerReadMinDistance() {
    double d = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MinDistance, &d, KxTAG_END);
    if (std::isnan(d) || d < 1e-100) return 1e-8;
    return d > 0.001 ? 0.001 : d;
}
} // namespace

KX_API const char* KxPictStr(int32_t text) {
    if (text < 0 || text >= KxPictTXT_Count) return "";
    return rtracerStrings[text].text ? rtracerStrings[text].text : rtracerBuiltIn[text];
}

KX_API KxPictTracer* KxPictDataOf(void* obj) {
    return static_cast<KxPictTracer*>(KxInstData(rtracerClass, obj));
}

KX_API void* KxPictGetRaySample(KxPictTracer* t) {
    if (void* s = KxRemHead(&t->spareSamples)) return s;
    void* copy = t->prototype ? reinterpret_cast<void*>(KxSendMsgA3(t->prototype, KxRM_COPY, 0, 0, nullptr)) : nullptr;
    if (!copy) {
        t->abort = 1;
        t->errorCode = KxPictERR_MEMORY;
        KX_FAIL("kxpict", 300, nullptr, "%s", KxPictStr(KxPictTXT_NoMemory));
    }
    if (!KxSendMsgA3(copy, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
        KxObjectDelete(copy);
        return nullptr;
    }
    return copy;
}

KX_API void KxPictPutRaySample(KxPictTracer* t, void* sample) {
    if (sample) KxAddHead(&t->spareSamples, sample);
}

KX_API int32_t KxRegisterRayTracerClass(KxApp* app) {
    if (rtracerClass && KxClassFind(KxCLID_RAYTRACER) == rtracerClass) return 1;
    if (!KxRegisterRememberClass(app) || !KxRegisterRenSysClass(app) || !kxRtShellRegister(app, KxCLID_SURFACE))
        return 0;
    if (!KxPictRegisterChannelClasses(app)) return 0;
    KxSetClassAttrs(KxCLID_SURFACE, KxFRSURFA_RenderClass, KxCLID_RAYTRACER, KxTAG_END);
    if (!KxPictInstallChannels()) return 0;
    kxPictClass.app = app;
    kxPictClass.shadowTolerance = 0.9999999;
    kxPictClass.reflectionTolerance = 1e-8;
    rtracerReadChannelNames();
    kxPictClass.minDistance = rtracerReadMinDistance();
    KxClass* cl = KxClassCreate(KxCLID_RENSYS, KxCLID_RAYTRACER, rtracerDispatcher, int32_t(sizeof(KxPictTracer)),
                                KxRCA_Name, "Ray Tracing", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Settings, rtracerSettings, KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != rtracerDispatcher) return 0;
    rtracerClass = cl;
    kxPictClass.catalog = KxAppOpenLocale(app, "kxraytr", "kxraytr", rtracerStrings, KxPictTXT_Count);
    return 1;
}
