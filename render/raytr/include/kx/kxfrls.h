// Records that the ray tracer and photon tracing hand to the render lights (kxfrls and subclasses).
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// One per tracing thread: ten fixed words, then the scratch area of KxFRLSA_ShadeNodeSize bytes.
struct KxLightQuery {
    void* tracer;                                            // first argument of both callbacks
    int32_t (*shadowed)(void*, void*, void*, int64_t);      // (tracer, light sample, surface sample, mode)
    int32_t (*unshadowed)(void*, void*, void*, int64_t);
    int64_t mode; // passed through as the callbacks' last argument
    void* reserved4;
    void* context; // evaluation context handed on to the light mappings
    void* reserved6[4];
};
static_assert(sizeof(KxLightQuery) == 80, "the scratch area starts at byte 80");

// What photon tracing asks of a light's KxFRLSM_EMITPHOTON (p2).
struct KxPhotonEmission {
    KxVECTOR reference; // reference direction
    int32_t mode;       // 0 free, 1 hemisphere around reference, 2 positive octant turned by matrix
    KxVECTOR center;
    double halfExtent;
    KxMATRIX matrix;
};

// Filled by KxFRLSM_EMITPHOTON (args).
struct KxPhotonRay {
    KxVECTOR origin;
    KxVECTOR dir;
};
