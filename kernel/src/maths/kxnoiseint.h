// Helpers shared by the random routines and the noise functions; not exported.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

// The fixed random table: 32768 values 0 .. 32767, built at compile time.
extern const std::array<uint16_t, 32768> kxRandTable;

namespace kxn {

// Table entry at the low 15 bits of a 32-bit key.
inline uint32_t T(uint32_t key) {
    return kxRandTable[key & 0x7fff];
}

// One word of the word hash: the accumulator takes its low half, then its high half.
inline uint32_t WordStep(uint32_t acc, uint32_t word) {
    acc = acc + T(acc) + T((word & 0xffff) >> 1);
    return acc + T(acc) + T((word >> 16) >> 1);
}

// Word hash of four 32-bit integers: three values 0 .. 32767, seeded by a, b and c in turn.
inline void WordHash(uint32_t out[3], uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t seeds[3] = {a, b, c};
    for (int k = 0; k < 3; k++) {
        uint32_t acc = WordStep(WordStep(WordStep(WordStep(T(seeds[k]), a), b), c), d);
        out[k] = T(seeds[k] + acc);
    }
}

// Whole octaves and the fraction of a real octave count; a NaN fraction adds no octave.
inline void SplitCount(double count, int32_t* whole, double* frac) {
    double fl = std::floor(count);
    *whole = fl >= 1.0 ? (fl < 2147483647.0 ? int32_t(fl) : INT32_MAX) : 0;
    *frac = count - fl;
}

// Sums N-valued octaves: core(s, values) evaluates at the point times s on the 0 .. 32767 scale.
// Whole octaves weigh 1/s; a fraction above 1e-8 adds one more octave weighing frac/s.
template <int N, class Core>
void OctaveSum(double* out, double factor, int32_t whole, double frac, Core core) {
    double sum[N] = {};
    double v[N];
    double weights = 0.0;
    double s = 1.0;
    for (int32_t i = 0; i < whole; i++) {
        core(s, v);
        for (int c = 0; c < N; c++)
            sum[c] += v[c] / s;
        weights += 1.0 / s;
        s *= factor;
    }
    if (frac > 1e-8) {
        core(s, v);
        double w = frac / s;
        for (int c = 0; c < N; c++)
            sum[c] += v[c] * w;
        weights += w;
    }
    for (int c = 0; c < N; c++)
        out[c] = sum[c] / (weights * 32767.0);
}

} // namespace kxn
