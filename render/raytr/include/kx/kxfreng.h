// Registration functions of the frame render engine and its rendering-system classes.
#pragma once

#include <cstdint>

#include "kx/kxfrengids.h"
#include "kx/kxphoton.h"
#include "kx/kxrtshellids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Photon camera of a photon-map pass, handed to the ray tracer with KxRTM_RENDERPHOTONMAP.
struct KxPhotonCamera {
    double direction[3];
    int32_t mode; // 0 camera, 1 hemisphere, 2 octant turned by rotation
    double centre[3];
    double radius;
    KxMATRIX rotation; // mode 2: turns the unit vector along (1, 1, 1) into the direction
};

// A stored photon is a packed photon (kx/kxphoton.h); the render manager's name for it.
using KxPhotonRecord = KxPhoton;

// Records of the ray tracer's photon chain (KxRTA_PhotonTransforms), newest first.
constexpr uint8_t KxPHOTONCHAIN_TRANSFORM = 1;
struct KxPhotonChain {
    KxPhotonChain* previous;
    uint8_t kind; // KxPHOTONCHAIN_TRANSFORM: a KxPhotonChainTransform, 0 a KxPhotonChainPhoton
};
struct KxPhotonChainTransform {
    KxPhotonChain link;
    KxMATRIX matrix;
};
struct KxPhotonChainPhoton {
    KxPhotonChain link;
    KxPhotonRecord photon;
};

// A caustics map collected from the signal traps of the materials; node.name is its owned name,
// rgb width x height colours of three doubles (owned).
struct KxCausticsMap {
    KxNode node;
    int32_t width, height;
    double* rgb;
};
// Frees every map of the list and empties it.
KX_API void KxFreeCausticsMaps(KxList* maps);

// An entry of a rendering system's object list: one inserted render object.
struct KxRenSysEntry {
    KxNode node;
    void* object;
};

struct KxPPRenderBlock;
// Called by a particle's render for each sample: the block, the render object, the sample value -> 1.
using KxPPSampleCallback = int64_t (*)(KxPPRenderBlock* block, void* object, int64_t sample);

// What post particles hand every particle's KxFRPAM_RENDER: 23 zero-filled 64-bit slots, the
// particle class's context bytes behind them. 32-bit fields sit in the low half of their slot.
struct KxPPRenderBlock {
    double rect[8];
    const KxMATRIX* cameraSpace;
    int64_t p2;
    int64_t projection;
    void* instance;
    KxPPSampleCallback sample;
    int64_t p1;
    const int32_t* cancel;
    int64_t sort;
    void* tracer;
    int64_t traceMethod;
    int64_t* handles;
    int64_t reserved[4];
};

// What Scan Line hands every particle's KxFRPAM_RENDERPOINTS. modelView maps a camera-space point to
// the z-buffer's image plane.
struct KxScanlineCamera {
    int32_t width, height;
    double rect[8];
    KxMATRIX modelView, cameraSpace;
    KxVECTOR xAxis, yAxis, zAxis;
    int32_t projection; // 1 parallel
    void* raySample;
    void* tracer;
};

KX_API int32_t KxRegisterFRBaseClass(KxApp* app);
KX_API int32_t KxRegisterRenSysClass(KxApp* app);
KX_API int32_t KxRegisterFREngineClass(KxApp* app);
KX_API int32_t KxRegisterScanLineClass(KxApp* app);
KX_API int32_t KxRegisterPostProcessingClass(KxApp* app);
KX_API int32_t KxRegisterImageEffectPPRenderClass(KxApp* app);
