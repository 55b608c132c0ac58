// Parameter distributions of evaluation grids, parameter-vector folding and the sorted-array search.
#include <algorithm>

#include "kxdint.h"

namespace {

// Line index of count over bands whose ends are breaks[0..bands]; band s gets extra[s] lines
// between its ends, which the caller made add up to count - bands - 1.
double Banded(int32_t index, const double* breaks, const int32_t* extra, int bands) {
    int32_t pos = index;
    for (int s = 0; s < bands; s++) {
        if (pos <= extra[s]) return breaks[s] + (breaks[s + 1] - breaks[s]) * pos / (extra[s] + 1.0);
        pos -= extra[s] + 1;
    }
    return breaks[bands];
}

double Linear(int32_t index, int32_t count, double start, double end) {
    if (count <= 1) return start;
    index = std::clamp(index, 0, count - 1);
    return start + (end - start) * index / (count - 1.0);
}

} // namespace

KX_API double NPart(int32_t parts, int32_t index, int32_t count, double range) {
    const int sides = parts - 1;
    if (sides < 1 || count < parts || sides > 64) return Linear(index, count, 0, range);
    index = std::clamp(index, 0, count - 1);
    double breaks[65];
    int32_t extra[64];
    const int32_t spare = count - parts;
    for (int s = 0; s <= sides; s++)
        breaks[s] = range * s / sides;
    for (int s = 0; s < sides; s++)
        extra[s] = spare / sides + (s < spare % sides ? 1 : 0);
    return Banded(index, breaks, extra, sides);
}

KX_API double ThreePart(int32_t index, int32_t count, int32_t mode, double a, double b) {
    if (count < 4) return Linear(index, count, 0, 1);
    index = std::clamp(index, 0, count - 1);
    const double breaks[4] = {0, a, b, 1};
    const int32_t spare = count - 4;
    int32_t cover = mode == 1 ? 0 : spare / 5;
    const int32_t extra[3] = {cover, spare - 2 * cover, cover};
    return Banded(index, breaks, extra, 3);
}

KX_API double TwoPart(int32_t index, int32_t count, int32_t k, double start, double split) {
    if (count <= 2) return Linear(index, count, start, 1);
    index = std::clamp(index, 0, count - 1);
    k = std::clamp(k, 1, count - 2);
    if (index <= k) return start + (split - start) * index / k;
    return split + (1 - split) * (index - k) / double(count - 1 - k);
}

namespace {
double Clip01(double x) {
    return x >= 0 ? (x <= 1 ? x : 1) : 0;
}
// Whole periods removed by the normalisation; values in [0, 1] keep theirs.
double Periods(double x) {
    return x >= 0 && x <= 1 ? 0 : (std::isfinite(x) ? std::floor(x) : 0);
}
} // namespace

KX_API KxVECTOR* KxPaClip(KxVECTOR* result, const KxVECTOR* params) {
    if (!result || !params) KXD_FAIL(result, "KxPaClip: missing vector");
    *result = {Clip01(params->x), Clip01(params->y), Clip01(params->z)};
    return result;
}

KX_API KxVECTOR* KxPaNormalize(KxVECTOR* result, const KxVECTOR* params) {
    if (!result || !params) KXD_FAIL(result, "KxPaNormalize: missing vector");
    auto norm = [](double x) { return std::isfinite(x) ? x - Periods(x) : 0.0; };
    *result = {norm(params->x), norm(params->y), norm(params->z)};
    return result;
}

KX_API KxVECTOR* KxPaFloor(KxVECTOR* result, const KxVECTOR* params) {
    if (!result || !params) KXD_FAIL(result, "KxPaFloor: missing vector");
    *result = {Periods(params->x), Periods(params->y), Periods(params->z)};
    return result;
}

KX_API int32_t KxFindInterval(const double* values, int32_t count, double x) {
    if (count <= 0) return -1;
    if (!values) KXD_FAIL(-1, "KxFindInterval: missing array");
    // First element greater than x, minus one.
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (values[mid] <= x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}
