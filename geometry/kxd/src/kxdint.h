// Helpers shared by the geometry library's files; not exported.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxoops.h"
#include "kx/kxvecops.h"

// Reports a misuse or failure with the library's error position and returns ret.
#define KXD_FAIL(ret, ...) KX_FAIL("kxd", __LINE__, ret, __VA_ARGS__)

namespace kxd {

constexpr int kMaxOrder = 16;
constexpr double kPi = 3.14159265358979323846;

// ---- small vector helpers ----

inline KxVECTOR V(double x, double y, double z) {
    return {x, y, z};
}
using kxv::Add;
using kxv::Cross;
using kxv::Dot;
using kxv::Len;
using kxv::Scale;
using kxv::Sub;
using kxv::Unit;
inline KxVECTOR Xyz(const KxVECTOR4& p) {
    return {p.x, p.y, p.z};
}

inline KxVECTOR4 Add4(const KxVECTOR4& a, const KxVECTOR4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline KxVECTOR4 Scale4(const KxVECTOR4& a, double s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
// (1 - t)·a + t·b
inline KxVECTOR4 Lerp4(const KxVECTOR4& a, const KxVECTOR4& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
inline KxVECTOR4 ToHom(const KxVECTOR4& p) {
    return {p.x * p.w, p.y * p.w, p.z * p.w, p.w};
}
inline KxVECTOR4 FromHom(const KxVECTOR4& h) {
    return h.w != 0 ? KxVECTOR4{h.x / h.w, h.y / h.w, h.z / h.w, h.w} : h;
}

// ---- scratch memory that reports its failure and never throws ----

template <class T> class Buf {
  public:
    Buf() = default;
    explicit Buf(int64_t n) { alloc(n); }
    ~Buf() { KxFreeMem(p_); }
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    // -> false after a reported failure (or a negative size).
    bool alloc(int64_t n) {
        KxFreeMem(p_);
        p_ = nullptr;
        if (n < 0) return false;
        p_ = static_cast<T*>(KxAllocMem(static_cast<uint64_t>(n > 0 ? n : 1) * sizeof(T), 0x10000));
        return p_ != nullptr;
    }
    T* get() const { return p_; }
    // Hands the block over to the caller (who frees it with KxFreeMem).
    T* release() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void swap(Buf& other) {
        T* p = p_;
        p_ = other.p_;
        other.p_ = p;
    }
    T& operator[](int64_t i) const { return p_[i]; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// ---- spline core (kxdspline.cpp) ----

// Number of knots of a vector.
inline int64_t KnotCount(int count, int order, bool closed) {
    return closed ? int64_t(count) + 2 * order - 1 : int64_t(count) + order;
}
// Index of the last knot of the domain.
inline int DomainEnd(int count, int order, bool closed) {
    return closed ? count + order - 1 : count;
}
// Last valid span.
inline int LastSpan(int count, int order, bool closed) {
    return closed ? count + order - 2 : count - 1;
}

// Shape checks shared by the curve routines: order in 1..16, count >= order (open) or >= 1.
// Reports and returns false on a bad shape.
bool CheckCurve(const void* points, const double* knots, int order, int count, bool closed, int line);

bool KnotsEqual(double a, double b);

// Span of t within [order - 1, last span] (the first or last non-empty span beyond the domain).
int FindSpan(const double* knots, double t, int order, int count, bool closed);
// Clamps a caller's span into range; a span at or beyond count whose t lies at or before
// knots[count] is searched again within the open range.
int SafeSpan(const double* knots, double t, int span, int order, int count, bool closed);

// The order basis values of span at t.
void BasisFuns(const double* knots, int span, double t, int order, double* n);
// Basis values and their derivatives up to nd: ders[d * order + j].
void DersBasisFuns(const double* knots, int span, double t, int order, int nd, double* ders);

// Whether every point in [first, first + count) (index mod total) has a non-zero weight.
bool AllWeighted(const KxVECTOR4* points, int first, int count, int total, int stride);

// Curve point (homogeneous sum when every weight used is non-zero, plain otherwise); span must be valid.
KxVECTOR4 EvalSpan(const KxVECTOR4* points, int stride, const double* knots, double t, int span, int order,
                   int count);
// Plain 4-component value.
KxVECTOR4 EvalSpanPlain(const KxVECTOR4* points, int stride, const double* knots, double t, int span,
                        int order, int count);
// Maps a global parameter onto the domain (closed: wrapped into [0, 1] first).
double GlobalToLocal(const double* knots, double g, int order, int count, bool closed);

// Rewrites the knots outside the domain from the domain's intervals: periodic when closed; when open
// the first and last intervals repeat (the mean interval, or 1, where those are empty).
void ExtendEnds(double* knots, int order, int count, bool closed);
// Makes the vector non-decreasing.
void MakeMonotone(double* knots, int64_t n);

// ---- linear systems (kxdsolve.cpp) ----

// A sparse square system of n unknowns with rows of at most kMaxRow entries whose columns may wrap
// (cyclic systems of closed curves), and nrhs right-hand sides.
constexpr int kMaxRow = kMaxOrder + 2;
struct SparseRow {
    int count = 0;
    int col[kMaxRow];
    double val[kMaxRow];
    void add(int c, double v) {
        for (int i = 0; i < count; i++)
            if (col[i] == c) {
                val[i] += v;
                return;
            }
        col[count] = c;
        val[count] = v;
        count++;
    }
};
// Solves rows·x = rhs (n x nrhs, row-major) in place into rhs. -> false for a singular system or a
// failed allocation.
bool SolveSparse(int n, const SparseRow* rows, double* rhs, int nrhs);

// Fits the spline of order over knots (count control points) through values at the sites (one per
// control point, each within the domain): the basis rows are solved for the points, 4 plain
// components each. -> false when singular.
bool FitSpline(const double* knots, int order, int count, bool closed, const double* sites,
               const KxVECTOR4* values, KxVECTOR4* out);
// Greville abscissae of the control points, brought into the domain (wrapped when closed).
void GrevilleSites(const double* knots, int order, int count, bool closed, double* sites);

// ---- meta meshes (kxdmetamesh.cpp) ----

// Checks a meta mesh before use: arrays present for their counts, counts not negative, every point
// and edge index in range, every face edge joining its face's two corner points, and with layers
// the layer arrays of every face and their periodic ranges. Faces of fewer than 3 corners are
// passed over. Reports under fn and returns false.
bool CheckMetaMesh(const char* fn, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, int faceCount,
                   int edgeCount, int pointCount, const void* points, bool layers);

// Per edge, the face corners that use it (face f at corner k walks the edge from corner k to k + 1):
// uses of edge e are use[start[e] .. start[e + 1]).
struct EdgeUses {
    Buf<int32_t> start; // edgeCount + 1
    Buf<int32_t> face, corner;
    bool build(const KxMetaMeshFace* faces, int faceCount, int edgeCount);
};

} // namespace kxd
