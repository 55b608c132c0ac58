// Channel access and small helpers shared by the shading files of the tracer.
#pragma once

#include <cmath>

#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kxrtint.h"

// The value of a channel in a ray sample: the sample keeps a pointer to it at the channel's position.
inline double* kxShVal(void* sample, int32_t position) {
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + position);
}
inline KxVECTOR* kxShVec(void* sample, int32_t position) {
    return reinterpret_cast<KxVECTOR*>(kxShVal(sample, position));
}

inline double kxShDot(const KxVECTOR* a, const KxVECTOR* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}
inline void kxShSet(double* c, double x, double y, double z) {
    c[0] = x;
    c[1] = y;
    c[2] = z;
}
// All three components exactly 0.
inline bool kxShBlack(const double* c) {
    return c[0] == 0 && c[1] == 0 && c[2] == 0;
}
// Every component strictly between -1e-8 and 1e-8.
inline bool kxShNearBlack(const double* c) {
    return std::fabs(c[0]) < 1e-8 && std::fabs(c[1]) < 1e-8 && std::fabs(c[2]) < 1e-8;
}
inline double kxShMaxAbs(const double* c) {
    return std::fmax(std::fabs(c[0]), std::fmax(std::fabs(c[1]), std::fabs(c[2])));
}

// The object that owns the tracer: the trace context of phase blocks.
inline void* kxShContext(KxPictTracer* t) {
    return t->eyeRay ? t->eyeRay->tracerObject : nullptr;
}

// A medium's march step count: its "Volume sampling" truncated; 0 (no march) for values below 1.
inline int32_t kxShSteps(void* mediumSample) {
    if (!mediumSample) return 0;
    double v = *kxShVal(mediumSample, kxPictClass.chVolumeSampling);
    if (!(v >= 1)) return 0;
    return v < 2147483647.0 ? int32_t(v) : 2147483647;
}

// The 16-bit extension flags of a hit: the atom's or'ed with the surface's.
inline uint32_t kxShExtFlags(void* atom, void* surface, void* record) {
    int64_t f = 0;
    if (atom) f |= KxSendMsgA3(atom, KxFRAM_GETEXTFLAGS, 0, 0, record);
    if (surface) f |= KxSendMsgA3(surface, KxSURFM_GETEXTFLAGS, 0, 0, record);
    return uint32_t(f) & 0xffffu;
}

// The element index a surface's hit routine stored in the hit record.
inline int32_t kxShElement(const KxRayHit* h) {
    return h->element;
}

// Runs a phase on the atom and then on the surface with one block; bit 0 the atom answered, bit 1 the
// surface.
int32_t kxShPhaseBoth(void* atom, void* surface, int32_t phase, void* s0, void* s1, void* s2, void* context);

// The media beyond a surface of the atom for a ray in the list `list`: leaving the atom's medium when it
// is in the list, else entering it with the sample's properties. *copied: the answer is a new list the
// caller frees with KxPictFreeNodeChain.
KxPictStackNode* kxShMediumAfter(KxPictTracer* t, KxPictStackNode* list, void* atom, void* sample,
                                 bool* copied);

// Scales a colour by what a medium lets through over a segment of the given length that ends at `far`,
// sampled at n evenly spaced points placed as the march places them: each point's turbidity k lets
// 1 / (1 + k * length / n) through. The sample is handed to the medium's "Volume properties" with each point.
void kxShMediumTransmit(KxPictTracer* t, KxPictStackNode* medium, void* sample, const KxVECTOR& far,
                        const KxVECTOR& dir, double length, int32_t n, double* colour);

// Pushes a frame; the previous one is answered for the restore.
inline KxPictRayFrame* kxShPush(KxPictTracer* t, KxPictRayFrame* frame) {
    KxPictRayFrame* previous = t->shade.frame;
    t->shade.frame = frame;
    return previous;
}
