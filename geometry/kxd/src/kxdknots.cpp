// Knot vectors: spacing rules, end rules, periodic update, reversal.
#include <algorithm>

#include "kxdint.h"

using namespace kxd;

namespace {

enum class Rule { Uniform, Chord, Centripetal, Bezier, UniformBezier };

bool CheckKnots(const double* knots, int order, int count, int line) {
    if (!knots) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: missing knot vector");
        return false;
    }
    if (order < 1 || order > kMaxOrder || count < 1) {
        KxErrPos("kxd", line);
        Kx_Error("Geometry library: no knot vector for %d points of order %d", count, order);
        return false;
    }
    return true;
}

int32_t Build(double* knots, const KxVECTOR4* points, int stride, int order, int count, bool closed,
              Rule rule) {
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    if (stride < 1) KXD_FAIL(0, "Geometry library: point stride %d", stride);
    const int64_t len = KnotCount(count, order, closed);
    const int a = order - 1, e = DomainEnd(count, order, closed), spans = e - a;
    if (spans <= 0) {
        for (int64_t i = 0; i < len; i++)
            knots[i] = len > 1 ? double(i) / double(len - 1) : 0.0;
        return 1;
    }
    if (!points && (rule == Rule::Chord || rule == Rule::Centripetal)) rule = Rule::Uniform;
    if (!points && rule == Rule::Bezier) rule = Rule::UniformBezier;
    Buf<double> iv(spans);
    if (!iv) return 0;
    auto point = [&](int i) {
        i = closed ? i % count : std::min(i, count - 1);
        return Xyz(points[int64_t(i) * stride]);
    };
    auto chord = [&](int i) { return Len(Sub(point(i + 1), point(i))); };
    const int step = std::max(1, order - 1);
    double total = 0;
    for (int j = 0; j < spans; j++) {
        double v = 1.0;
        switch (rule) {
        case Rule::Uniform: break;
        case Rule::Chord:
        case Rule::Centripetal: {
            v = 0;
            for (int i = 0; i < step; i++)
                v += rule == Rule::Chord ? chord(j + i) : std::sqrt(chord(j + i));
            v /= step;
            break;
        }
        case Rule::Bezier:
            v = 0;
            if (j % step == 0)
                for (int i = 0; i < step; i++)
                    v += chord(j + i);
            break;
        case Rule::UniformBezier: v = j % step == 0 ? 1.0 : 0.0; break;
        }
        if (!std::isfinite(v)) v = 0;
        iv[j] = v;
        total += v;
    }
    // Coincident points must not collapse spans into knots of high multiplicity.
    int used = 0;
    for (int j = 0; j < spans; j++)
        if (rule == Rule::Chord || rule == Rule::Centripetal || (j % step == 0)) used++;
    if (total > 0 && used > 0) {
        double floor = 1e-6 * total / used;
        for (int j = 0; j < spans; j++)
            if ((rule == Rule::Chord || rule == Rule::Centripetal ||
                 (rule == Rule::Bezier && j % step == 0)) &&
                iv[j] < floor) {
                total += floor - iv[j];
                iv[j] = floor;
            }
    } else {
        total = 0;
        for (int j = 0; j < spans; j++) {
            iv[j] = (rule == Rule::Bezier || rule == Rule::UniformBezier) && j % step != 0 ? 0.0 : 1.0;
            total += iv[j];
        }
    }
    knots[a] = 0;
    for (int j = 0; j < spans; j++)
        knots[a + j + 1] = knots[a + j] + iv[j] / total;
    knots[e] = 1.0;
    ExtendEnds(knots, order, count, closed);
    return 1;
}

} // namespace

KX_API int32_t KxPaUniform(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                           int32_t closed) {
    return Build(knots, points, 1, order, count, closed != 0, Rule::Uniform);
}
KX_API int32_t KxPaChordLength(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                               int32_t closed) {
    return Build(knots, points, 1, order, count, closed != 0, Rule::Chord);
}
KX_API int32_t KxPaCentripetal(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                               int32_t closed) {
    return Build(knots, points, 1, order, count, closed != 0, Rule::Centripetal);
}
KX_API int32_t KxPaBezier(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                          int32_t closed) {
    return Build(knots, points, 1, order, count, closed != 0, Rule::Bezier);
}
KX_API int32_t KxPaUniformEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                             int32_t closed, int32_t stride) {
    return Build(knots, points, stride, order, count, closed != 0, Rule::Uniform);
}
KX_API int32_t KxPaChordLengthEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                 int32_t closed, int32_t stride) {
    return Build(knots, points, stride, order, count, closed != 0, Rule::Chord);
}
KX_API int32_t KxPaCentripetalEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                 int32_t closed, int32_t stride) {
    return Build(knots, points, stride, order, count, closed != 0, Rule::Centripetal);
}
KX_API int32_t KxPaBezierEx(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                            int32_t closed, int32_t stride) {
    return Build(knots, points, stride, order, count, closed != 0, Rule::Bezier);
}
KX_API int32_t KxPaUniformBezier(double* knots, int32_t order, int32_t count, int32_t closed) {
    return Build(knots, nullptr, 1, order, count, closed != 0, Rule::UniformBezier);
}

KX_API int32_t KxPaCustom(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                          int32_t closed, int32_t stride) {
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    const bool c = closed != 0;
    const int64_t len = KnotCount(count, order, c);
    MakeMonotone(knots, len);
    const int a = order - 1, e = DomainEnd(count, order, c);
    if (e <= a) return 1;
    const double lo = knots[a], hi = knots[e];
    if (!(hi > lo) || !std::isfinite(hi - lo)) {
        Build(knots, nullptr, 1, order, count, c, Rule::Uniform);
        if (!c) KxPaEndsMultiple(knots, nullptr, order, count, 0);
        return 1;
    }
    for (int64_t i = 0; i < len; i++)
        knots[i] = (knots[i] - lo) / (hi - lo);
    knots[a] = 0;
    knots[e] = 1;
    MakeMonotone(knots, len);
    return 1;
}

KX_API int32_t KxPaEndsMultiple(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                int32_t closed) {
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    const bool c = closed != 0;
    const int64_t len = KnotCount(count, order, c);
    const int a = order - 1, e = DomainEnd(count, order, c);
    if (e <= a) {
        MakeMonotone(knots, len);
        return 1;
    }
    for (int i = 0; i < a; i++)
        knots[i] = knots[a];
    for (int64_t i = e + 1; i < len; i++)
        knots[i] = knots[e];
    return 1;
}

KX_API int32_t KxPaEndsPeriodic(double* knots, const KxVECTOR4* points, int32_t order, int32_t count,
                                int32_t closed) {
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    ExtendEnds(knots, order, count, closed != 0);
    return 1;
}

KX_API int32_t KxPaMakeHeadMultiple(double* knots, int32_t order, int32_t count) {
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    for (int i = 0; i < order - 1; i++)
        knots[i] = knots[order - 1];
    return 1;
}

KX_API int32_t KxPaUpdatePeriodicKnots(double* knots, int32_t order, int32_t count) {
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    ExtendEnds(knots, order, count, true);
    return 1;
}

KX_API int32_t KxPaSwapDir(double* knots, int32_t order, int32_t count, int32_t closed) {
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    const bool c = closed != 0;
    const int64_t len = KnotCount(count, order, c);
    if (!c) {
        const double sum = knots[0] + knots[len - 1];
        for (int64_t i = 0, j = len - 1; i <= j; i++, j--) {
            double x = knots[i], y = knots[j];
            knots[i] = sum - y;
            knots[j] = sum - x;
        }
        return 1;
    }
    // Closed: with the points reversed (point j = old point count - 1 - j) the reversed knot
    // sequence is shifted by order - 1 places, so domain interval j takes old interval -order - j.
    const int a = order - 1;
    Buf<double> iv(count);
    if (!iv) return 0;
    for (int j = 0; j < count; j++)
        iv[j] = knots[a + j + 1] - knots[a + j];
    for (int j = 0; j < count; j++)
        knots[a + j + 1] = knots[a + j] + iv[((-order - j) % count + count) % count];
    ExtendEnds(knots, order, count, true);
    return 1;
}

KX_API int32_t KxPaGetInterval(double* start, double* end, const double* knots, int32_t count, int32_t order,
                               int32_t closed) {
    if (!start || !end) KXD_FAIL(0, "KxPaGetInterval: missing result");
    if (!CheckKnots(knots, order, count, __LINE__)) return 0;
    *start = knots[order - 1];
    *end = knots[DomainEnd(count, order, closed != 0)];
    return 1;
}
