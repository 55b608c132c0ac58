// Repeatable random values from the fixed table, point keys and the caller-owned stream generator.
#include <array>
#include <cmath>

#include "kx/kxnoise.h"
#include "maths/kxnoiseint.h"

namespace {

// T[n] = (x >> 16) & 0x7fff after step n + 1 of x = x * 214013 + 2531011 (mod 2^32), x starting at 1.
constexpr std::array<uint16_t, 32768> MakeTable() {
    std::array<uint16_t, 32768> t{};
    uint32_t x = 1;
    for (auto& v : t) {
        x = x * 214013u + 2531011u;
        v = uint16_t((x >> 16) & 0x7fff);
    }
    return t;
}
static_assert(MakeTable()[5] == 15724, "T[5] of the table's rule");

// c * (2^28 - 1) truncated to 64 bits, low 32 bits kept; NaN and out-of-range values give 0
// (the x86 conversion's answer, kept so keys stay repeatable).
uint32_t KeyWord(double c) {
    double v = c * 268435455.0;
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    return uint32_t(uint64_t(int64_t(v)));
}

} // namespace

// Constant-initialised: read-only data, ready before any static constructor runs.
constinit const std::array<uint16_t, 32768> kxRandTable = MakeTable();

using kxn::T;

// ---- table values ----

KX_API int32_t KxRandInt(uint32_t key) {
    return int32_t(T(key));
}

KX_API double KxRand(uint32_t key) {
    return T(key) / 32767.0;
}

KX_API int32_t KxRand2Int(uint32_t key1, int32_t key2) {
    return int32_t(T(T(key1) + uint32_t(key2)) >> 7);
}

KX_API double KxRand2(uint32_t key1, int32_t key2) {
    return T(T(key1) + uint32_t(key2)) / 32767.0;
}

KX_API double KxLRand(uint32_t key) {
    return (T(key >> 15) ^ T(key >> 30) ^ T(key)) / 32767.0;
}

// ---- keys of points ----

KX_API uint32_t KxInitRandKey(const KxVECTOR* point) {
    uint32_t x = KeyWord(point->x), y = KeyWord(point->y), z = KeyWord(point->z);
    uint32_t k = (T(y >> 30) ^ T(y) ^ T(y >> 15) ^ (z >> 15) ^ (x >> 15) ^ z ^ x) & 0x7fff;
    k ^= (z >> 30) ^ (x >> 30);
    return T(k);
}

KX_API uint32_t KxInitRandKey2D(const double* point) {
    uint32_t x = KeyWord(point[0]), y = KeyWord(point[1]);
    uint32_t k = ((T(y >> 30) ^ T(y) ^ T(y >> 15) ^ (x >> 15) ^ x) & 0x7fff) ^ (x >> 30);
    return T(k);
}

// ---- stream generator ----

KX_API void KxSetRNGSeed(uint32_t* state, uint32_t seed1, uint32_t seed2) {
    state[1] = seed1 ? seed1 : 521288629u;
    state[0] = seed2 ? seed2 : 362436069u;
}

KX_API uint32_t KxGetRNG(uint32_t* state) {
    state[0] = 36969u * (state[0] & 0xffff) + (state[0] >> 16);
    state[1] = 18000u * (state[1] & 0xffff) + (state[1] >> 16);
    return (state[0] << 16) + (state[1] & 0xffff);
}

KX_API double KxGetRNGFloat(uint32_t* state) {
    return (double(KxGetRNG(state)) + 1.0) * 2.328306435454494e-10;
}

// ---- comparison ----

KX_API int32_t VCompare(const KxVECTOR* a, const KxVECTOR* b, double tolerance) {
    // A NaN difference compares false and so counts as no difference.
    return std::fabs(a->x - b->x) > tolerance || std::fabs(a->y - b->y) > tolerance ||
                   std::fabs(a->z - b->z) > tolerance
               ? 1
               : 0;
}
