// Value forms of the small vector operations, for the code inside the libraries (nothing exported).
#pragma once

#include <cmath>

#include "kx/kxtypes.h"

namespace kxv {

inline KxVECTOR Add(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
// a minus b (unlike VSub, which computes b minus a).
inline KxVECTOR Sub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// The scalar stands before the vector it scales.
inline KxVECTOR Scale(double k, const KxVECTOR& v) {
    return {k * v.x, k * v.y, k * v.z};
}
inline KxVECTOR Neg(const KxVECTOR& v) {
    return {-v.x, -v.y, -v.z};
}
inline double Dot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR Cross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Len(const KxVECTOR& a) {
    return std::sqrt(Dot(a, a));
}
// Unit vector; the zero vector stays zero.
inline KxVECTOR Unit(const KxVECTOR& a) {
    double l = Len(a);
    return l > 0 ? Scale(1.0 / l, a) : a;
}

} // namespace kxv
