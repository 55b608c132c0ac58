// Shared helpers of the geometry library tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxoops.h"
#include "kxtest.h"

inline double Dist(const KxVECTOR& a, const KxVECTOR& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
inline double Dist(const KxVECTOR4& a, const KxVECTOR4& b) {
    return Dist(KxVECTOR{a.x, a.y, a.z}, KxVECTOR{b.x, b.y, b.z});
}

// Deterministic spread-out values for test shapes.
inline double Wiggle(int i, int salt = 0) {
    return std::sin(1.7 * i + 0.3 * salt) + 0.5 * std::cos(2.9 * i + 1.1 * salt);
}

// A curve of count points with weights in [0.5, 1.5] (or 1) and the knot vector of the given rule.
struct TestCurve {
    int order, count, closed;
    std::vector<KxVECTOR4> points;
    std::vector<double> knots;

    TestCurve(int order_, int count_, bool closed_, bool weighted, bool chord = true)
        : order(order_), count(count_), closed(closed_) {
        for (int i = 0; i < count; i++)
            points.push_back({i + 0.4 * Wiggle(i), 2.0 * Wiggle(i, 1), Wiggle(i, 2),
                              weighted ? 1.0 + 0.5 * Wiggle(i, 3) / 1.5 : 1.0});
        knots.resize(count + (closed ? 2 * order - 1 : order));
        if (chord)
            KxPaChordLength(knots.data(), points.data(), order, count, closed);
        else
            KxPaUniform(knots.data(), points.data(), order, count, closed);
        if (closed)
            KxPaEndsPeriodic(knots.data(), points.data(), order, count, closed);
        else
            KxPaEndsMultiple(knots.data(), points.data(), order, count, closed);
    }
    KxVECTOR4 at(double g) const {
        KxVECTOR4 r{};
        KxNuEvalG(&r, points.data(), knots.data(), g, order, count, closed);
        return r;
    }
};

// Largest distance between two curves over samples of the global parameter.
template <class A, class B> double MaxGap(const A& a, const B& b, int samples = 97) {
    double worst = 0;
    for (int i = 0; i <= samples; i++) {
        double g = double(i) / samples;
        worst = std::max(worst, Dist(a(g), b(g)));
    }
    return worst;
}
