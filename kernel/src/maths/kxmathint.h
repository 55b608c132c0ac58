// Helpers shared by the maths library's files; not exported.
#pragma once

#include <cmath>

#include "kx/kxmath.h"
#include "kx/kxvecops.h"

// ka a + kb b + kc c + kd d (used by the lattice noise).
void VCombine4(KxVECTOR* result, const KxVECTOR* a, const KxVECTOR* b, const KxVECTOR* c, const KxVECTOR* d,
               double ka, double kb, double kc, double kd);

// Reads or writes count consecutive doubles through a file object's float messages;
// stops at the first failing one. -> 1, or 0 at the first failure.
int32_t KxReadFloats(double* values, int32_t count, void* file);
int32_t KxWriteFloats(const double* values, int32_t count, void* file);

namespace kxm {

inline constexpr KxVECTOR kAxisX = {1.0, 0.0, 0.0};
inline constexpr KxVECTOR kAxisY = {0.0, 1.0, 0.0};
inline constexpr KxVECTOR kAxisZ = {0.0, 0.0, 1.0};
inline constexpr KxVECTOR kOrigin = {0.0, 0.0, 0.0};

using kxv::Add;
using kxv::Cross;
using kxv::Dot;
using kxv::Neg;
using kxv::Scale;
using kxv::Sub;

// Divides by the length when it is not 0 (a zero vector stays zero); -> the length.
double DivByLength(KxVECTOR* v);

// Column c of the upper 3x3 part, and writing one.
inline KxVECTOR Column(const KxMATRIX* m, int c) {
    return {m->m[c], m->m[4 + c], m->m[8 + c]};
}
inline void SetColumn(KxMATRIX* m, int c, const KxVECTOR& v) {
    m->m[c] = v.x;
    m->m[4 + c] = v.y;
    m->m[8 + c] = v.z;
}
// Upper 3x3 part applied to v.
inline KxVECTOR Apply3(const KxMATRIX* m, const KxVECTOR& v) {
    const double* e = m->m;
    return {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[4] * v.x + e[5] * v.y + e[6] * v.z,
            e[8] * v.x + e[9] * v.y + e[10] * v.z};
}

// acos and asin with the library's decimal end values. The Beyond forms use them only outside
// -1 .. 1 (so acos(-1) stays the closest double to pi); the AtOrBeyond form also at -1 and 1.
inline double AcosBeyond(double c) {
    if (c > 1.0) return 0.0;
    if (c < -1.0) return KxPI;
    return std::acos(c);
}
inline double AcosAtOrBeyond(double c) {
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return KxPI;
    return std::acos(c);
}
inline double AsinBeyond(double s) {
    if (s > 1.0) return KxHALFPI;
    if (s < -1.0) return -KxHALFPI;
    return std::asin(s);
}

} // namespace kxm
