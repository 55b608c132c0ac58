// Shared parts of the render instance classes: the registration steps, the channels and phases they
// install, and the phase evaluation that maps a pair of ray samples into the shared object's space.
#pragma once

#include <cstdint>

#include "kx/kxmath.h"
#include "kx/kxoops.h"

struct KxApp;

// Channel offsets in a ray sample and phase indices, as installed at registration.
struct KxInstSetup {
    int32_t asc = 0, normal = 0, bumped = 0, ray = 0, inst = 0;
    int32_t phSurface = -1, phIlluminate = -1, phBeginIllum = -1, phEndIllum = -1, phFinishSurface = -1;
    int32_t phVolumeIllum = -1, phVolume = -1, phVolumeShading = -1, phFinishRay = -1, phInitRay = -1;
    int32_t phVolumeFilter = -1, phTerminateRay = -1, phSurfaceGeometry = -1;
};

// Registers the phase classes and installs the channels and phases; false on any failure.
bool kxInstInstall(KxApp* app, KxInstSetup* out);

// First step: classes 2635 and 2636 (with their channels and phases).
int32_t kxInstRegisterSurface(KxApp* app);
// Second step: classes 2915 and 2637.
int32_t kxInstRegisterAtom(KxApp* app);

// The sample a phase reads its inner objects from: 1 for the volume and secondary-ray phases.
int32_t kxInstSampleOf(const KxInstSetup& s, int32_t phase);
// Word k (0 surface, 1 atom) of the instance-id channel of a sample, or null.
void* kxInstWord(const KxInstSetup& s, void* sample, int32_t k);
void kxInstSetWords(const KxInstSetup& s, void* sample, void* surface, void* atom);

// Sends method (p1 phase, p2, args the sample pair) to inner with the phase's vectors mapped into the
// shared space by inv and back by m. handled is false for phases passed on unchanged.
int64_t kxInstMappedPhase(const KxInstSetup& s, void* inner, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, const KxMATRIX* m, const KxMATRIX* inv, KxList* traced);

// A matrix tag on the render network: 16 doubles after their count; a count other than 16 fails.
int64_t kxInstMatrixTag(uint32_t method, int64_t stream, int64_t allocator, KxTagItem* item);

// The matrix a tag value points to; false when the value is null.
inline bool kxInstMatrix(int64_t value, KxMATRIX* out) {
    if (!value) return false;
    *out = *reinterpret_cast<const KxMATRIX*>(value);
    return true;
}
