// Maths library: repeatable random values, the stream generator, lattice noise and point noise.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// ---- repeatable random values (a fixed table of 32768 values 0 .. 32767; keys taken mod 32768) ----
KX_API int32_t KxRandInt(uint32_t key);                 // T[key], 0 .. 32767
KX_API double KxRand(uint32_t key);                     // T[key] / 32767
KX_API int32_t KxRand2Int(uint32_t key1, int32_t key2); // T[T[key1] + key2] >> 7, 0 .. 255
KX_API double KxRand2(uint32_t key1, int32_t key2);     // T[T[key1] + key2] / 32767
KX_API double KxLRand(uint32_t key);                    // all 32 bits of the key count; 0 .. 1
KX_API uint32_t KxInitRandKey(const KxVECTOR* point);   // 0 .. 32767, the same for the same point
KX_API uint32_t KxInitRandKey2D(const double* point);   // point: x, y

// ---- stream generator (state: s0, s1, owned by the caller; seed before use) ----
KX_API void KxSetRNGSeed(uint32_t* state, uint32_t seed1, uint32_t seed2); // s1 = seed1, s0 = seed2
KX_API uint32_t KxGetRNG(uint32_t* state);
KX_API double KxGetRNGFloat(uint32_t* state); // strictly between 0 and 1

// 1 when some coordinate differs by more than the tolerance (a NaN difference does not count).
KX_API int32_t VCompare(const KxVECTOR* a, const KxVECTOR* b, double tolerance);

// ---- lattice noise (lattice spacing 0.04; results 0 .. 1) ----
// Octave s = factor^i weighs 1/s. Kx forms take a whole octave count (below 1: NaN); C forms a
// real count whose fraction adds one more octave with that share of its weight.
// Vector noise interpolates multilinearly, smooth noise with cubic B-splines.
KX_API double KxVectorNoise(const KxVECTOR* point, double factor, int32_t count);
KX_API void KxVectorNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, int32_t count);
KX_API double KxSmoothNoise(const KxVECTOR* point, double factor, int32_t count);
KX_API void KxSmoothNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, int32_t count);
KX_API double KxNoise4DTo1D(const KxVECTOR* point, double w, double factor, int32_t count);
KX_API void KxNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor, int32_t count);
KX_API double KxSmoothNoise4DTo1D(const KxVECTOR* point, double w, double factor, int32_t count);
KX_API void KxSmoothNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor,
                                int32_t count);

KX_API double CVectorNoise(const KxVECTOR* point, double factor, double count);
KX_API void CVectorNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, double count);
KX_API double CSmoothNoise(const KxVECTOR* point, double factor, double count);
KX_API void CSmoothNoise3D(KxVECTOR* result, const KxVECTOR* point, double factor, double count);
KX_API double CNoise4DTo1D(const KxVECTOR* point, double w, double factor, double count);
KX_API void CNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor, double count);
KX_API double CSmoothNoise4DTo1D(const KxVECTOR* point, double w, double factor, double count);
KX_API void CSmoothNoise4DTo3D(KxVECTOR* result, const KxVECTOR* point, double w, double factor,
                               double count);

// ---- point noise: one jittered feature per lattice cell ----
// support: radius in lattice units; ampVar, supportVar, posVar: amplitude, radius and position
// variation; degree 1 .. 4 (other: flat disc); additive: sum (else maximum); shape 0 Euclidean,
// 1 largest coordinate, 2 fourth-power norm (other: raw values, no distance test); symmetry: per-axis
// stretch variation or null. Octaves as in lattice noise.
KX_API double KxPoint3DTo1DNoise(const KxVECTOR* point, double factor, int32_t count, double support,
                                 double ampVar, double supportVar, double posVar, int32_t degree,
                                 int32_t additive, int32_t shape, const KxVECTOR* symmetry);
KX_API void KxPoint3DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double factor, int32_t count,
                               double support, double ampVar, double supportVar, double posVar,
                               int32_t degree, int32_t additive, int32_t shape, const KxVECTOR* symmetry);
KX_API double KxPoint4DTo1DNoise(const KxVECTOR* point, double w, double factor, int32_t count,
                                 double support, double ampVar, double supportVar, double posVar,
                                 int32_t degree, int32_t additive, int32_t shape, const KxVECTOR* symmetry);
KX_API void KxPoint4DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double w, double factor,
                               int32_t count, double support, double ampVar, double supportVar, double posVar,
                               int32_t degree, int32_t additive, int32_t shape, const KxVECTOR* symmetry);

KX_API double CPoint3DTo1DNoise(const KxVECTOR* point, double factor, double count, double support,
                                double ampVar, double supportVar, double posVar, int32_t degree,
                                int32_t additive, int32_t shape, const KxVECTOR* symmetry);
KX_API void CPoint3DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double factor, double count,
                              double support, double ampVar, double supportVar, double posVar, int32_t degree,
                              int32_t additive, int32_t shape, const KxVECTOR* symmetry);
KX_API double CPoint4DTo1DNoise(const KxVECTOR* point, double w, double factor, double count, double support,
                                double ampVar, double supportVar, double posVar, int32_t degree,
                                int32_t additive, int32_t shape, const KxVECTOR* symmetry);
KX_API void CPoint4DTo3DNoise(KxVECTOR* result, const KxVECTOR* point, double w, double factor, double count,
                              double support, double ampVar, double supportVar, double posVar, int32_t degree,
                              int32_t additive, int32_t shape, const KxVECTOR* symmetry);
