// Instance data of the ray tracer (class 147), shared by the files of the tracer.
// Each group of fields names the file that gives it behaviour; add fields in your own group.
#pragma once

#include <cstdint>

#include "kx/kxfrbaseids.h"
#include "kx/kxraytrids.h"
#include "kx/kxtypes.h"
#include "kx/kxsurf.h" // KxRay: the tracer's ray record
#include "kxrtgrid.h"  // ray groups, light nodes, hull cache
#include "kxrtimage.h" // image pass state
#include "kxrtshade.h" // shading state

using KxPictRay = KxRay;

struct KxApp;

// ---- class-wide values (one set per process, written at registration or by class attributes) ----
struct KxPictClassData {
    KxApp* app;
    double shadowTolerance;     // KxRTA_ShadowTolerance, in [0.999999, 0.999999999]
    double reflectionTolerance; // KxRTA_ReflectionTolerance, in [1e-9, 1e-6]
    double minDistance;         // every ray record starts with it
    int32_t lightShadeSize;     // light-source class attribute 455514 + 80, read at the first creation
    int32_t lightShadeSizeRead;
    // Channel positions in a ray sample (KxRAYSMPCM_INSTALLCHANNEL answers).
    int32_t chTemp, chNormal, chIdentifier, chColor, chDistance, chTraceRange, chRay, chCoordinates,
        chMapCoords, chUVCoords, chIllumination, chRayNormal, chAntialiasing, chVolumeSampling, chTime,
        chFade, chTransparency, chBumpHeight, chBumpNormal, chRecursion, chSignal, chOpThick, chReflRay,
        chRefrRay, chTurbidity;
    // Phase indices (KxPHSYSCM_INSTALLPHASE answers; also the phase-mask bits).
    int32_t phSurface, phFilter, phIlluminate, phBeginIllumination, phEndIllumination, phFinishSurface,
        phVolumeIlluminate, phVolume, phVolumeShading, phLight, phRayHit, phInitRay, phFinishRay,
        phVolumeFilter, phTerminateRay, phSurfaceGeometry;
    // Display names of channel classes, read at registration (Temp's is the fallback name).
    char nameTemp[64], nameIdentifier[64], nameIllumination[64], nameColor[64], nameReflRay[64],
        nameRefrRay[64], nameTransparency[64], nameFade[64], nameReflection[64];
    KxStringEntry* catalog; // the ten texts, KxPictText
};
KX_API KxPictClassData kxPictClass; // declared here, defined in kxrtracer.cpp

// Catalog entries of the tracer.
enum KxPictText : int32_t {
    KxPictTXT_OutputError,
    KxPictTXT_NoMemory,
    KxPictTXT_Optimizing,
    KxPictTXT_RayTracingWithLights,
    KxPictTXT_RayTracing,
    KxPictTXT_Caustics,
    KxPictTXT_Stochastic,
    KxPictTXT_Geometric,
    KxPictTXT_PhotonMap,
    KxPictTXT_TracingBoxes,
    KxPictTXT_Count
};
KX_API const char* KxPictStr(int32_t text);

// ---- state flags (dirty bits handled by the preparation) ----
constexpr uint32_t KxPictSF_MEMORYMODE = 0x1;
constexpr uint32_t KxPictSF_VIEW = 0x2;
constexpr uint32_t KxPictSF_LIGHTS = 0x4;
constexpr uint32_t KxPictSF_BUILDGROUPS = 0x8;
constexpr uint32_t KxPictSF_PAIRS = 0x10;
constexpr uint32_t KxPictSF_IMAGE = 0x20;
constexpr uint32_t KxPictSF_LIBRARY = 0x40;
constexpr uint32_t KxPictSF_SHADOWGROUP = 0x80;
constexpr uint32_t KxPictSF_SECONDARYGROUP = 0x100;
constexpr uint32_t KxPictSF_SAMPLES = 0x200;
constexpr uint32_t KxPictSF_CHANNELSETTINGS = 0x400;
constexpr uint32_t KxPictSF_HULLCACHE = 0x800;
constexpr uint32_t KxPictSF_SURFCACHE = 0x1000;
constexpr uint32_t KxPictSF_MATANALYSIS = 0x2000;
constexpr uint32_t KxPictSF_CAMERAINFO = 0x4000;
constexpr uint32_t KxPictSF_PAIRPOSITIONS = 0x8000;
constexpr uint32_t KxPictSF_SURFLIST = 0x10000;

// ---- option bits ----
constexpr uint32_t KxPictOPT_STOCHASTIC = 0x1;
constexpr uint32_t KxPictOPT_SHADOWS = 0x2;
constexpr uint32_t KxPictOPT_LIGHTSOURCES = 0x4;
constexpr uint32_t KxPictOPT_VOLUMELIGHTING = 0x8;
constexpr uint32_t KxPictOPT_VOLUMESAMPLING = 0x10;
constexpr uint32_t KxPictOPT_VOLUMESHADOWS = 0x20;
constexpr uint32_t KxPictOPT_OUTLINE = 0x40;
constexpr uint32_t KxPictOPT_OUTLINEFILL = 0x80;

// Error codes.
constexpr int32_t KxPictERR_NONE = 0;
constexpr int32_t KxPictERR_OUTPUT = 1;
constexpr int32_t KxPictERR_MEMORY = 2;

// Pools of the tracer (remember class kxrememb), by index.
enum KxPictPoolIndex : int32_t {
    KxPictPOOL_SURFACE,  // 10,000,000 / 300: surface bookkeeping of the render world (surface array)
    KxPictPOOL_VIEW,     // released whenever the view changes
    KxPictPOOL_PHOTON,   // photon transform records
    KxPictPOOL_TREE,     // group trees
    KxPictPOOL_CELL,     // octree cells
    KxPictPOOL_LIGHT,    // light nodes and buffers
    KxPictPOOL_CACHE,    // surface caches
    KxPictPOOL_ENTRY,    // entries of the secondary and shadow groups
    KxPictPOOL_RENDER,   // 50,000 / 1,000: per-render scratch, released after every render and pass
    KxPictPOOL_SURFLIST, // the list of KxREM_INSERT, released once the surface array is built
    KxPictPOOL_COUNT
};
struct KxPictPool {
    void* pool; // kxrememb object
    KxAllocator alloc;
};

// A surface of the render world (KxREM_INSERT), singly linked.
struct KxPictSurfNode {
    KxPictSurfNode* next;
    void* surface;
};

// A name of the output channel lists.
struct KxPictNameNode {
    KxNode node; // node.name is the owned copy
};

// Called after every strip of the image loop.
struct KxPictOutputHook {
    KxNode node;
    void* object;
    uint32_t method;
    int64_t argument;
};

// A secondary-ray channel pair: direction channel and weight channel, with resolved positions.
struct KxPictChannelPair {
    KxNode node;
    char* rayName;
    char* weightName;
    int32_t rayPos;
    int32_t weightPos;
};


// ---- ray-stack nodes (kxrtnode.cpp) ----
struct KxPictStackNode {
    KxPictStackNode* next; // link of the list the node is in
    void* object;          // render object bounding a medium; null for the root list's sentinel
    void* sample;          // medium properties, or a transparent shadow hit's shading
    double distance;       // sort key of a shadow-hit list
    KxPictStackNode* poolNext;
};
struct KxPictNodeBlock {
    KxNode node;
    KxPictStackNode* nodes; // 50 nodes
};
constexpr int32_t KxPictNODES_PER_BLOCK = 50;
constexpr int32_t KxPictNODE_BLOCKS_MAX = 10;



// The tracer state record.
struct KxPictTracer {
    // ---- render world and groups ----
    void* world; // KxREM_BEGINWORLD
    KxPictRayGroup viewGroup;
    KxPictRayGroup secondaryGroup;
    KxPictRayGroup shadowGroup;

    // ---- surface bookkeeping ----
    KxPictSurfNode* surfList; // KxREM_INSERT, head first
    int32_t surfCount;
    void** surfArray; // built by the preparation from surfList

    // ---- memory ----
    KxPictPool pools[KxPictPOOL_COUNT];

    // ---- ray records (KxPictRay is the surface protocol's ray record) ----
    KxPictRay* eyeRay;
    KxPictRay* lightRay;
    KxPictRay* queryRay;
    KxPictRay* insideRay; // direction +Z
    KxPictRay* projRay;
    int32_t hitDataSize;  // surface class attribute 406533: bytes of each hit-data buffer
    void* hitData;        // the ten hit-data buffers in one block
    int32_t crossings;    // inside-test count (kxrtgrid)

    // ---- ray samples ----
    void* prototype;      // copy of KxREA_ChannelMapper
    void* primarySample;
    void* lightSample;
    void* mediumSample;
    void* shadowSample;
    void* paramSample;    // KxRTM_SETEVALCHANNEL
    void* accumSample;
    void* deriveSample[2];
    KxList spareSamples;  // KxPictGetRaySample; the sample objects are the nodes
    void* scratch;        // surface class attribute 406532 bytes (position data)
    int32_t scratchSize;

    // ---- image settings (attribute table) ----
    double time, periodicTime;
    double box[4];      // KxREA_BoxX, BoxY, BoxWidth, BoxHeight
    double img[4];      // KxREA_ImgX, ImgY, ImgWidth, ImgHeight
    int32_t xResol, yResol;
    KxVECTOR hor, ver;  // stored negated
    KxVECTOR dir;
    int16_t projection; // 0 perspective
    int32_t recursions;
    uint32_t options;   // KxPictOPT_*
    KxVECTOR ambient;
    double brightness;
    double brightnessCopy; // refreshed by the preparation (state flag 0x20)
    int32_t aaDepth;       // 0 to 6
    double aaTrigger, aaLimit;
    int32_t xStep, yStep;  // block width and strip height, at least 1
    double recursionThreshold;
    double spotWidth, spotHeight;
    int32_t sampleGridX;   // pass index of the frame
    int32_t sampleGridY;   // passes per frame, at least 1
    int32_t interpolateUnderSamples;
    double photonCaustics;
    int32_t ramUsePolicy;  // 0 automatic, 1 to 3 force mode 0 to 2
    int32_t indexCount;    // KxREA_IndexCount
    int32_t index;         // KxREA_Index, thread index

    // ---- view geometry (kxrtgrid) ----
    double pixelWidth, pixelHeight; // view-window units per pixel
    double spotW, spotH;            // pixel size times spot scale
    double pixelSize;               // the larger pixel side
    KxVECTOR viewOrigin, rayBase, pixelAxisU, pixelAxisV;
    KxVECTOR subU[8][2], subV[8][2]; // [level][0] plus, [level][1] minus
    double subW[8][2], subH[8][2];

    // ---- tracer attributes ----
    char** tracedChannels; // KxRTA_TracedChannels, null-terminated copy
    int32_t tracedPairCount;
    KxVECTOR outlineColor, outlineFillColor;
    char* outlineChannelName;
    double infinityDistance;
    double ditherScale;
    KxFRChannelSettings channelSettings; // KxRTA_ChannelSettings (own copies)
    int32_t indirectSamples; // at least 1 where used
    int32_t renderMode;
    uint8_t storeDirectPhotons;
    int32_t fgCount, fgIndex;
    void* fgCache;

    // ---- outputs ----
    KxList outputs;           // the output objects are the nodes
    KxList curChannels;       // KxPictNameNode
    int32_t curChannelCount;
    KxList prevChannels;
    int32_t prevChannelCount;
    KxList hooks;             // KxPictOutputHook
    KxList channelPairs;      // KxPictChannelPair

    // ---- hull cache and work arrays (kxrtgrid allocates on first use) ----
    KxPictHullCache* hulls;

    // ---- ray-stack node pool ----
    KxPictStackNode* freeNodes;
    KxList nodeBlocks; // KxPictNodeBlock

    // ---- lights, progress, status ----
    KxList* lights;   // the render world's light list (KxREM_SETLIGHTS)
    KxPictLightNode* lightNodes; // built from the light list (kxrtgrid)
    KxList volumeNodes;          // kxrtgrid
    int32_t hiddenFromEye, hiddenFromSecondary, castsNoShadow; // surface counts (kxrtgrid)
    uint8_t volumeShadows;
    void* progress;   // KxREA_ProgressIndicator
    int32_t errorCode; // KxPictERR_*
    int32_t abort;
    uint32_t stateFlags;   // KxPictSF_*
    uint32_t materialFlags; // material usage flags (kxrtquery)
    uint64_t phaseMask;     // phases some material uses (kxrtquery)
    int32_t memoryMode;     // 0 to 2
    uint8_t memoryMode2;    // memoryMode == 2
    uint8_t noProjectionGrid;
    int32_t cacheDirty;
    void* photonTransforms; // head of the photon transform records
    int32_t photonCount;

    // ---- threads ----
    KxPictTracer* master; // null for a master
    uint32_t surfCacheCounter;
    void* surfCache;      // KxPictPrepareSurfaceCache (kxrtgrid)

    // ---- current evaluation and hit (kxrtquery) ----
    void* evalObj;
    void* hitSurface;
    void* hitObject;
    double hitDistance;
    KxVECTOR insidePoint; // of the last successful KxRTM_FINDINSIDE

    uint8_t normalPass; // 1 except during the caustics and photon passes

    // ---- preparation (kxrtimage) ----
    uint8_t prepared;
    uint8_t lightsPresent, volumeIllumination, volumeShadowFilter, volumeProperties;
    KxPictImage image;

    // ---- ray recursion and shading (kxrtshade) ----
    KxPictShade shade;

    // ---- scratch slot of the conditional shading nodes: never touched by the tracer ----
    uint8_t nodeScratch[64];
};

// The instance data of a tracer object (any class of kind 147).
KX_API KxPictTracer* KxPictDataOf(void* obj);

// Registration steps of the tracer (kxrtchan.cpp): the phase and channel classes it needs, then the
// channels and phases it installs. 1, or 0 when one fails.
int32_t KxPictRegisterChannelClasses(KxApp* app);
int32_t KxPictInstallChannels();

// Takes a spare ray sample or copies the prototype; null (abort and error 2 on a failed copy).
KX_API void* KxPictGetRaySample(KxPictTracer* t);
// Gives a ray sample back to the spare list.
KX_API void KxPictPutRaySample(KxPictTracer* t, void* sample);

// Ray-stack node pool (kxrtnode.cpp).
KX_API int32_t KxPictGrowNodePool(KxPictTracer* t);
KX_API KxPictStackNode* KxPictTakeNode(KxPictTracer* t);
KX_API KxPictStackNode* KxPictTakeNodeWithSample(KxPictTracer* t);
KX_API void KxPictFreeNode(KxPictTracer* t, KxPictStackNode* node);
KX_API void KxPictFreeNodeWithSample(KxPictTracer* t, KxPictStackNode* node);
KX_API void KxPictFreeNodeChain(KxPictTracer* t, KxPictStackNode* first);
KX_API void KxPictFreeNodeChainWithSamples(KxPictTracer* t, KxPictStackNode* first);
KX_API void KxPictCopyInsideList(KxPictTracer* t, KxPictStackNode* first, KxPictStackNode** copy);
// Frees every block (tracer deletion).
KX_API void KxPictReleaseNodePool(KxPictTracer* t);
