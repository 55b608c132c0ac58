// Ray recursion and hit shading of the ray tracer: ray frames, shade nodes, lights and shadows,
// volume marching, bump normals and the trace services offered to shading nodes.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxPictTracer;
struct KxPictStackNode; // ray-stack node (kxrtint.h)
struct KxPictLightNode; // light-list element (kxrtgrid.h)
struct KxRay;           // ray record (kx/kxsurf.h)

// Illumination function a light calls once per light sample: (tracer, light sample, receiving sample,
// kind) -> non-zero when the sample reached the receiver.
typedef int32_t (*KxPictIllumFn)(KxPictTracer* t, void* lightSample, void* sample, int64_t kind);

// Shade node kinds.
constexpr int64_t KxPictKIND_SURFACE = 0;
constexpr int64_t KxPictKIND_VOLUME = 1;
constexpr int64_t KxPictKIND_SURFACEDIFFUSE = 2;
constexpr int64_t KxPictKIND_VOLUMEDIFFUSE = 3;

// The context handed to KxFRLSM_CASTLIGHT. The light keeps its per-sample data from byte 80 on
// (light-source class attribute 455514 bytes).
struct KxPictShadeNode {
    KxPictTracer* tracer;
    KxPictIllumFn illuminate;         // lights that cast shadows
    KxPictIllumFn illuminateNoShadow; // lights without shadows
    int64_t kind;                     // KxPictKIND_*
    KxPictShadeNode* poolNext;
    void* context; // the Ray Tracing object
    void* allNext; // tracer: chain of every node made, for the release
    int32_t capacity; // bytes allocated for the node and the lights' area
    uint8_t reserved[20];
};
static_assert(sizeof(KxPictShadeNode) == 80, "the light's area starts at byte 80");

// One level of the ray stack; lives in the stack memory of the routine that made it current.
struct KxPictRayFrame {
    KxPictTracer* tracer;
    KxPictStackNode* insideAfter;  // media beyond the surface just hit
    KxPictStackNode* insideBefore; // media the incoming ray travelled through
    int32_t depth;                 // recursion depth of rays started from this frame
    void* sample;                  // ray sample being shaded
    void* atom;                    // render atom or volume whose material runs
    void* surface;                 // surface hit; null for volumes and lights
    double weight[3];              // product of the weights from the eye to this sample
    KxPictLightNode* light;        // light being cast
    void* lightSample;
    KxRay* shadowRecord;         // shadow-ray record of this frame
    KxRay* hit;                  // ray record whose current hit is shaded
    KxPictStackNode* shadowHits; // transparent shadow hits of the current light, by distance
};

// Per-tracer state of the shading (a member of KxPictTracer).
struct KxPictShade {
    KxPictRayFrame* frame;         // current frame; null outside shading
    KxPictStackNode* rootInside;   // root inside list, ending in the medium sentinel (KxPictBeginTrace)
    KxPictStackNode* shadowInside; // medium-less node of the frames of transparent shadow hits
    KxPictIllumFn illuminate;      // with shadow test (without when shadows are off)
    KxPictIllumFn illuminateNoShadow;
    KxPictShadeNode* freeShadeNodes;
    KxPictShadeNode* allShadeNodes;
    KxRay* freeShadowRecords; // kept in blocks with their own hit buffers (kxrtillum)
    KxRay* allShadowRecords;  // every record made, for the release

    // Switches (non-zero = on); the preparation and the material analysis set them.
    uint8_t volumes;            // media are marched
    uint8_t lights;             // lights are cast
    uint8_t eyeInMedia;         // eye rays may start in different media
    uint8_t outline;            // outline identifiers are kept through fades
    uint8_t idFromAtom;         // "Identifier" comes from the atom
    uint8_t finishing;          // "Surface finishing" may run
    uint8_t initRayPhase;       // "Initialize ray" is used
    uint8_t finishRayPhase;     // "Secondary ray" is used
    uint8_t volumeIllumination; // "Volume illumination" is used
    uint8_t volumeShading;      // "Volume shading" is used
    uint8_t shadows;            // shadow tests run (option bit 0x2)
    uint8_t volumeShadows;      // shadow rays are filtered through media (option bit 0x20)

    uint8_t deriveGuard; // set while a bump normal or channel derivative runs
    int32_t shadeSize;   // bytes of a shade node: 80 + the lights' area
};

// ---- ray recursion and hit shading ----
KX_API int32_t KxPictTraceEyeRay(KxPictTracer* t, const KxVECTOR* v);
KX_API int32_t KxPictTraceRay(KxPictTracer* t, void* sample, const double* weight, double range);
KX_API void KxPictTraceSecondaryRays(KxPictTracer* t, void* sample, void* surface, void* atom,
                                     uint32_t flags);
KX_API void KxPictShadeHit(KxPictTracer* t, void* surface, void* sample, KxPictStackNode* inside,
                           int32_t depth, KxRay* hit, const double* weight);
KX_API void KxPictInitRaySample(KxPictTracer* t, void* sample);
KX_API void KxPictReflectRefract(void* before, void* hitSample, void* beyond);

// Runs a phase on an object with the block (s0, s1, s2, context); the object's answer.
KX_API int64_t KxPictRunPhase(void* object, int32_t phase, void* s0, void* s1, void* s2, void* context);

// Sets the shading switches and illumination functions that follow from the option bits.
KX_API void KxPictShadeSetup(KxPictTracer* t);

// ---- illumination and shadows ----
KX_API int32_t KxPictIlluminate(KxPictTracer* t, void* lightSample, void* sample, int64_t kind);
KX_API int32_t KxPictIlluminateNoShadow(KxPictTracer* t, void* lightSample, void* sample, int64_t kind);
// Accepts every light sample and adds nothing (the caustics pass).
KX_API int32_t KxPictAcceptLight(KxPictTracer* t, void* lightSample, void* sample, int64_t kind);
KX_API intptr_t KxPictShadowHit(void* surface, void* owner, KxRay* record);
KX_API int32_t KxPictAttenuateLight(KxPictTracer* t);
KX_API void KxPictAddDiffuseLight(void* lightSample, void* sample);
KX_API void KxPictAddVolumeLight(void* lightSample, void* sample);
KX_API int32_t KxPictFilterLight(void* hitSample, void* lightSample);

// Shade nodes: tracer, no-shadow function and context set; the caller sets illuminate and kind.
KX_API KxPictShadeNode* KxPictAllocShadeNode(KxPictTracer* t);
KX_API void KxPictFreeShadeNode(KxPictTracer* t, KxPictShadeNode* node);
// Shadow records: copies of the light ray record with their own hit buffers.
KX_API KxRay* KxPictAllocShadowRecord(KxPictTracer* t);
KX_API void KxPictFreeShadowRecord(KxPictTracer* t, KxRay* record);
// Frees every shade node and shadow record (tracer deletion).
KX_API void KxPictReleaseShading(KxPictTracer* t);

// ---- volume marching ----
KX_API void KxPictMarchVolume(KxPictTracer* t, void* sample, KxPictStackNode* medium, int32_t n);

// ---- bump normal and channel derivatives ----
KX_API void KxPictBumpNormal(KxPictTracer* t, void* surface, void* sample, void* atom, KxRay* hit);
KX_API void KxPictDeriveChannels(KxPictTracer* t, int32_t phase);

// ---- trace services and hit illumination ----
// The trace callbacks handed out as KxRTA_TraceCallBack and KxRTA_DistanceTraceCallBack (KxTraceCallBack):
// context is the Ray Tracing object; point and direction three doubles each.
KX_API int32_t KxPictTraceCallback(void* context, double* out, const double* point, const double* direction,
                                   const double* weight, double range);
KX_API int32_t KxPictDistanceTraceCallback(void* context, double* out, const double* point,
                                           const double* direction, const double* ignored, double range);
KX_API void KxPictHitIllumination(KxPictTracer* t, void* surface, void* sample, KxRay* hit, int32_t facing);
KX_API void KxPictHitIndirectIllumination(KxPictTracer* t, void* surface, void* sample, KxRay* hit,
                                          int32_t facing, int32_t count);
