// Instance data of the frame render engine, shared by the files of the class.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kx/kxfreng.h"
#include "kx/kxtypes.h"

namespace kxfrengint {

constexpr int32_t frengPostImageSize = 260;

// One node per library class and engine.
struct FrengLibrary {
    KxNode node;
    uint32_t clid;
    KxList objects;
    KxList mappings;
    int32_t changed;
    void* pool;
    KxAllocator alloc;
};

struct FrengData {
    KxList systems;
    void* rayTracer;
    void* postProcessing;
    void* world;
    KxList* lights;
    KxList* sharedLibraries;
    KxList ownLibraries;
    void* raySample;
    KxCOORDSYS camSpace;
    int32_t projection;
    int32_t xResol, yResol;
    double box[4];
    double imgBox[4];
    double extBox[4];
    int32_t extXResol, extYResol;
    KxList outputs;
    KxList levelStack, mappingStack, trimStack, transformStack, libObjectStack, lightStack;
    KxList classTags;
    KxList namedBlocks;
    KxList linkTargets;
    KxList prePass;
    KxList pointArrays;
    void* pool;
    KxAllocator alloc;
    KxMATRIX sharedTransform;
    KxMATRIX appliedInverse;
    KxMATRIX inverseShared;
    uint32_t changeFlags;
    int32_t sharedTransformState;
    KxMATRIX viewMatrix;
    KxMATRIX cameraMatrix;
    int32_t cancel;
    void* progress;
    double time, periodicTime;
    int32_t sampleIndex, sampleCount;
    uint32_t renderFlags;
    int32_t recursions;
    double recursionThreshold;
    double ambient[3];
    double brightness;
    double fStop, focusingDistance;
    int32_t stochasticAA;
    int32_t aaDepth;
    int32_t xStep, yStep;
    double aaTrigger;
    double underSamplingThreshold;
    int32_t currentCameraDefined;
    KxList outputChannelNames;
    char** tracedChannels;
    int32_t tracedPairs;
    void* scanLine;
    double spotWidth, spotHeight;
    uint8_t interpolateUnderSamples;
    uint8_t postProcess;
    int16_t trimLevel;
    KxCOORDSYS worldCamera;
    KxList trimLevelSurfaces, trimLevelTrims;
    int32_t linkCounter;
    KxFRChannelSettings channelSettings;
    char postImage[frengPostImageSize];
    int32_t frame, job;
    int32_t index, indexCount;
    uint8_t sharing;
    KxCOORDSYS savedCamSpace;
    uint32_t savedFlags;
    int32_t savedStochasticAA;
    uint8_t savedPostProcess;
    int32_t savedProjection;
    int32_t lightCount, passIndex;
    void* currentLight;
    double photonScale, totalPhotonBrightness, currentPhotonDensity;
    int32_t photonCameraDefined;
    void* lightRecords;
    double photonCameraDir[3], photonCameraCentre[3], photonCameraRadius;
    int32_t photonCameraMode;
    double photonCaustics;
    void* traceBoxesTable;
};
static_assert(std::is_trivially_copyable_v<FrengData>, "instance data is copied byte-wise");


// Construction entry of the level, mapping, trim, light and library-object stacks.
struct FrengStackEntry {
    KxNode node;
    void* object;
    void* mappings; // singly linked auto-linked mappings (FrengSLNode)
    KxList lights;
    KxList trims;
    int32_t libraryClass;
};

// Transform record: the product of all open transformations.
struct FrengTransform {
    KxNode node;
    KxMATRIX matrix;
};

// Node of a singly linked list from the pool.
struct FrengSLNode {
    FrengSLNode* next;
    void* value;
};

// Texts of the class catalog.
enum FrengText {
    FrengLinkError,
    FrengCopyBckBuffer,
    FrengPreprocessing,
    FrengHierarchyError,
    FrengLibHierarchyError,
    FrengLightHierarchyError,
    FrengMapHierarchyError,
    FrengTrimHierarchyError,
    FrengTransfHierarchyError,
    FrengTooManyRenSys,
    FrengTooManyLibs,
    FrengExactLibHierError,
    FrengTooManyClassTags,
    FrengTextCount
};
const char* frengText(int32_t i);
void frengReport(int32_t line, int32_t text);

// Change flags of the engine.
constexpr uint32_t FRENG_CH_WORLD = 0x1;
constexpr uint32_t FRENG_CH_LIBRARY = 0x4;

inline bool frengListEmpty(const KxList* l) {
    return !l->head || !l->head->succ;
}

// Update (kxfrengupdate.cpp): acts on the change flags. 1, or 0 with the flags kept.
int64_t frengUpdate(void* engine, FrengData* d, bool checkResolution, bool transformPhotons);
void frengComputeSharedTransform(FrengData* d);

// Render pass and outputs (kxfrengrender.cpp).
int64_t frengRenderMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, KxMsgArgs args, bool* handled);

// Shared scene data between engines (kxfrengshare.cpp).
int64_t frengShareMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);
bool frengEndSharing(FrengData* d);
FrengLibrary* frengNewLibrary(uint32_t clid);
void frengDeleteLibraries(KxList* l);
bool frengFillLibraries(FrengData* d);

// Hit queries and services (kxfrengquery.cpp).
int64_t frengQueryMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);

// Caustics and photon passes (kxfrengpass.cpp).
int64_t frengPassMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled);

// Scene construction (kxfrengscene.cpp).
int64_t frengSceneMessage(KxClass* cl, void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled);
void frengResetStacks(FrengData* d);
void frengHierarchyCheck(FrengData* d);
void* frengCurrentObject(FrengData* d);
void frengFreeNamedBlocks(FrengData* d);
void frengFreeClassTags(FrengData* d);

} // namespace kxfrengint
