// Image pass of the ray tracer: output channel table, row buffers, eye rays, adaptive sampling,
// render preparation, material optimisation flags and the whole-image passes.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"
#include "kxrtshade.h"

struct KxPictTracer;

// One channel the render produces (built anew for every render).
struct KxPictOutputChannel {
    uint32_t clid;       // channel class as the prototype knows it (Temp class for an unknown name)
    int32_t position;    // where the channel's data pointer lies in a ray sample
    int32_t valueSize;   // bytes of one value
    int32_t components;  // doubles compared and combined (3 colour/vector, 1 scalar)
    int32_t compare;     // the antialiasing edge test compares this channel
    int32_t filter;      // 0 weighted mean, 1 minimum, 2 maximum
    int32_t colorSource; // the channel named "Color"
    uint8_t* primary;    // value in the primary working sample ("Color": its Illumination)
    uint8_t* parameter;  // value in the parameter working sample: the channel's default values
    uint8_t* accum;      // value in the accumulation working sample
    const char* name;    // from the output channel name list, not copied
};

constexpr int32_t KxPICT_TEMPSAMPLES = 30;

// A value of a sample row: per-channel arrays and a column.
struct KxPictCell {
    uint8_t** row;
    int32_t column;
};

// Per-tracer state of the image loop and of the eye rays (a member of KxPictTracer).
struct KxPictImage {
    // Output channel table and row buffers of the current render.
    KxPictOutputChannel* channels;
    int32_t channelCount;
    int32_t rowCount; // strip height + 1
    int32_t rowWidth; // box width in pixels
    void* rowTemplate;
    void** pixelRows;      // rowCount ray samples of rowWidth + 8 values
    void** cornerRows;     // rowCount ray samples
    uint8_t*** pixelData;  // [row][channel] value arrays
    uint8_t*** cornerData; // [row][channel]
    uint8_t** hEdges;      // [row][rowWidth + 8] horizontal edge bytes
    uint8_t** vEdges;      // [row][rowWidth + 8] vertical edge bytes
    void* temps[KxPICT_TEMPSAMPLES];
    uint8_t** tempData[KxPICT_TEMPSAMPLES]; // [temp][channel]
    uint8_t** primarySource;                // [channel] traced value in the primary sample
    uint8_t** accumSource;                  // [channel] value in the accumulation sample (a miss)

    // Stochastic sub-sample grid (subColumns 0: geometric antialiasing).
    int32_t subColumns, subRows;
    int32_t strataColumns, strataRows, strataCount;
    int32_t passStratum, passColumn, passRow;
    double subWeight, stratumWidth, stratumHeight;

    KxPictRayFrame baseFrame;    // the frame of eye rays (KxPictBeginTrace)
    uint8_t eyeInSeveralVolumes; // parallel view whose eye rays start in different volumes
    void* eyeVolume;             // volume that holds the eye (perspective), or null
    KxVECTOR receiveOrigin;      // caustic walk: eye ray origin and hit point of the receiving sample
    KxVECTOR receivePoint;

    // Image loop.
    int32_t currentRow;        // first row not yet handed to the outputs
    uint32_t ditherKey;        // 0: no dithering
    int32_t outlinePosition;   // outline channel's position in a ray sample
    uint8_t outlineComponents; // its component count
    uint8_t outlineActive;
    uint8_t renderMode1; // KxRTA_RenderMode is 1

    // Material analysis: the analysis callbacks read the search and set found or t->materialFlags.
    uint64_t analysisMask;    // phase bits the current search looks at
    const char* analysisName; // channel name searched
    uint32_t analysisMethod;  // KxFRMSRCM_ENUMINPUTCHANNELS or KxFRMSRCM_ENUMOUTPUTCHANNELS
    uint8_t analysisFound;
    uint8_t illumination; // some material's illumination needs the light-option callbacks' bits

    // Eye-ray tracer the samplers call; null means KxPictTraceEyeRay (tests put their own).
    int32_t (*traceEye)(KxPictTracer* t, const KxVECTOR* v);
};

// Box table of the trace-box walk.
struct KxPictBoxEntry {
    KxVECTOR min;
    KxVECTOR max;
    int32_t valid;
};
struct KxPictBoxTable {
    int32_t count;
    double limit;
    KxPictBoxEntry* entries;
};

// ---- begin trace and eye rays ----
KX_API int32_t KxPictBeginTrace(KxPictTracer* t);
KX_API void KxPictSetupSubSamples(KxPictTracer* t);
KX_API void KxPictPixelRayPoint(KxPictTracer* t, int32_t x, int32_t y, KxVECTOR* point, int32_t i, int32_t j);
KX_API void KxPictCornerPoint(KxPictTracer* t, int32_t x, int32_t y, KxVECTOR* point);
KX_API void KxPictAimEyeRay(KxPictTracer* t, const KxVECTOR* point);
KX_API void KxPictSampleCorner(KxPictTracer* t, int32_t x, int32_t y);
KX_API void KxPictTraceBoxRay(KxPictTracer* t, const KxVECTOR* point, KxPictBoxTable* table);
KX_API void KxPictRecordHitBox(KxPictTracer* t, KxPictBoxTable* table);
KX_API void KxPictCausticHit(KxPictTracer* t, const KxVECTOR* point, void* lightNode, void* lightSample,
                             void* light);
KX_API void KxPictEndTrace(KxPictTracer* t);

// ---- adaptive image sampling ----
KX_API int32_t KxPictSamplesDiffer(KxPictTracer* t, uint8_t** a, int32_t ca, uint8_t** b, int32_t cb,
                                   double threshold);
KX_API void KxPictStoreSample(KxPictTracer* t, uint8_t** row, int32_t column, int32_t hit);
KX_API void KxPictAccumulate(KxPictTracer* t, double w, uint8_t** src, int32_t cs, uint8_t** pixel,
                             int32_t cp);
KX_API void KxPictSamplePoint(KxPictTracer* t, double u, double v, uint8_t** row);
KX_API int32_t KxPictSearchEdgeU(KxPictTracer* t, int32_t depth, KxVECTOR* point, int32_t plus,
                                 uint8_t** startRow, int32_t startCol, uint8_t** targetRow,
                                 int32_t targetCol);
KX_API int32_t KxPictSearchEdgeV(KxPictTracer* t, int32_t depth, KxVECTOR* point, int32_t plus,
                                 uint8_t** startRow, int32_t startCol, uint8_t** targetRow,
                                 int32_t targetCol);
KX_API void KxPictSampleBlock(KxPictTracer* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
KX_API void KxPictSamplePixel(KxPictTracer* t, int32_t x, int32_t y);
// corners: P (ua, va), Q (ub, va), R (ua, vb), S (ub, vb).
KX_API void KxPictSubdividePixel(KxPictTracer* t, int32_t depth, double ua, double va, double ub, double vb,
                                 const KxPictCell* corners, uint8_t** pixel, int32_t column);

// ---- image rendering pass ----
// Message handlers of the Ray Tracing class, all (tracer, object, p1, p2, args) -> answer.
// KxREM_RENDER (args: KxList* of extra surfaces or null): 1 done, 2 cancelled, 0 failed (error code set).
KX_API int64_t KxPictRenderMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictPrepareRenderMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictUpdateMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictPrepareHitsMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictRenderCausticsMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictRenderPhotonMapMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictTraceBoxesMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictBeginPhotonsMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictEndPhotonsMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int64_t KxPictTransformPhotonsMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args);
KX_API int32_t KxPictImageLoop(KxPictTracer* t);

// ---- preparation, memory mode and passes ----
// min(2, (L + 1) * surfaces * processors / kilobytes) in 64 bits; kilobytes 0 counts as 500,000.
KX_API int32_t KxPictMemoryModeFor(int64_t lights, int64_t surfaces, int64_t processors, int64_t kilobytes);
KX_API int32_t KxPictUpdateStep(KxPictTracer* t);
// Full preparation with a list of extra surfaces (may be null); full = the view group's candidates too.
KX_API int32_t KxPictPrepare(KxPictTracer* t, KxList* extras, int32_t full);

// Empties the extra surface lists of the groups and light buffers (end of a render or pass).
KX_API void KxPictClearExtras(KxPictTracer* t);
// Single steps of the update, each only when its state flag asks for it; 1 when done or nothing to do.
KX_API int32_t KxPictReadySamples(KxPictTracer* t);     // 0x200 working samples
KX_API int32_t KxPictReadyMemoryMode(KxPictTracer* t);  // 0x1 memory mode and surface array
KX_API int32_t KxPictReadySurfaceList(KxPictTracer* t); // 0x10000 the view group's surface list
KX_API void KxPictResetSurfaceCaches(KxPictTracer* t);  // 0x1000 surface caches

// ---- material optimisation flags ----
KX_API uint32_t KxPictAnalyseMaterials(KxClass* cl, void* obj);
KX_API int64_t KxPictAnalyseAtom(KxClass* cl, void* obj, void* atom);

// ---- whole-image passes ----
// Shoots the photons of a photon-map pass: (tracer, camera flag, p2, args) -> 1 done, 0 stopped.
typedef int32_t (*KxPictPhotonShooter)(KxPictTracer* t, int32_t camera, int64_t p2, void* args);
KX_API void KxPictSetPhotonShooter(KxPictPhotonShooter shooter);
// The photon pass itself (the shooter installed unless another is set): args the light, p2 its
// KxPhotonEmission (may be null). Stored photons go to the head of photonTransforms.
KX_API int32_t KxPictShootPhotons(KxPictTracer* t, int32_t camera, int64_t p2, void* light);
// Most photons one pass list keeps: what a photon map of 36-byte records accepts.
constexpr int32_t KxPICT_MAXPHOTONS = int32_t((int64_t(1) << 31) / 36) - 1;
KX_API int32_t KxPictTraceBoxesPass(KxPictTracer* t, void* context);
KX_API int32_t KxPictCausticsPass(KxPictTracer* t, void* context);
