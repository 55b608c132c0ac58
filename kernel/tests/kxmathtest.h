// Comparisons shared by the maths tests.
#pragma once

#include <gtest/gtest.h>

#include "kx/kxmath.h"

inline void ExpectVec(const KxVECTOR& v, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

inline void ExpectVecEq(const KxVECTOR& v, const KxVECTOR& w, double tol = 1e-12) {
    ExpectVec(v, w.x, w.y, w.z, tol);
}

inline void ExpectMx(const KxMATRIX& a, const KxMATRIX& b, double tol = 1e-12) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}
