// Meta-mesh subdivision: Catmull-Clark with integer creases, point sharpness, boundary rules,
// face ids, face layers and periodic values (KxMetaMeshTessellate and its variants).
#include <algorithm>
#include <limits>

#include "kxdint.h"

using namespace kxd;

namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// ---- value arithmetic ----

inline void AddTo(KxVECTOR& s, const KxVECTOR& v, double w) {
    s.x += v.x * w;
    s.y += v.y * w;
    s.z += v.z * w;
}
inline void AddTo(KxVECTOR4& s, const KxVECTOR4& v, double w) {
    s.x += v.x * w;
    s.y += v.y * w;
    s.z += v.z * w;
    s.w += v.w * w;
}
inline double& Comp(KxVECTOR& v, int k) {
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}
inline double Comp(const KxVECTOR& v, int k) {
    return k == 0 ? v.x : k == 1 ? v.y : v.z;
}

// Whole periods that bring v nearest to ref.
inline double NearPeriod(double v, double ref, double period) {
    if (!std::isfinite(v) || !std::isfinite(ref)) return v;
    return v + period * std::round((ref - v) / period);
}
inline double WrapInto(double v, double lo, double period) {
    if (!std::isfinite(v)) return v;
    double w = lo + std::fmod(v - lo, period);
    if (w < lo) w += period;
    if (w >= lo + period) w = lo;
    return w;
}

// How values are combined: as they are...
template <class T> struct PlainValues {
    const T& Near(const T& v, const T&) const { return v; }
    const T& Fix(const T& v) const { return v; }
};

// ...or with the flagged components periodic in [lo, lo + period).
struct PeriodicValues {
    int mask = 0;
    double lo[3] = {0, 0, 0}, period[3] = {1, 1, 1};
    KxVECTOR Near(const KxVECTOR& v, const KxVECTOR& ref) const {
        KxVECTOR r = v;
        for (int k = 0; k < 3; k++)
            if (mask & (1 << k)) Comp(r, k) = NearPeriod(Comp(v, k), Comp(ref, k), period[k]);
        return r;
    }
    KxVECTOR Fix(const KxVECTOR& v) const {
        KxVECTOR r = v;
        for (int k = 0; k < 3; k++)
            if (mask & (1 << k)) Comp(r, k) = WrapInto(Comp(v, k), lo[k], period[k]);
        return r;
    }
};

// ---- the mesh of one level ----

struct Level {
    int32_t nP = 0, nE = 0, nF = 0;
    int64_t nC = 0;            // face corners
    Buf<int32_t> start;        // nF + 1 corner offsets
    Buf<int32_t> pts, eds;     // per corner: point, edge from it to the next corner
    Buf<KxMetaMeshEdge> edges; // nE
    Buf<uint32_t> ids;         // per face
    Buf<int32_t> parent;       // per face: input face index
    Buf<int32_t> sharp;        // per point
    bool layers = false;       // per face: layer count, records and corner values
    Buf<int32_t> layerCount;
    Buf<KxMetaMeshLayer*> layerRecs;
    Buf<int64_t> layerStart; // per face: first of its m·n corner values (layer l, corner k at l·n + k)
    Buf<KxVECTOR> layerValues;
    int64_t nLV = 0;

    bool alloc(int32_t p, int32_t e, int32_t f, int64_t c, bool withLayers, int64_t lv) {
        nP = p;
        nE = e;
        nF = f;
        nC = c;
        layers = withLayers;
        nLV = lv;
        if (!start.alloc(int64_t(f) + 1) || !pts.alloc(c) || !eds.alloc(c) || !edges.alloc(e) ||
            !ids.alloc(f) || !parent.alloc(f) || !sharp.alloc(p))
            return false;
        if (withLayers &&
            (!layerCount.alloc(f) || !layerRecs.alloc(f) || !layerStart.alloc(f) || !layerValues.alloc(lv)))
            return false;
        return true;
    }
};

// The level-0 mesh: the faces of 3 or more corners, creases and sharpness below 0 taken as 0,
// periodic layer values made continuous within each face.
bool LoadLevel(Level& m, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const uint8_t* sharpness,
               int faceCount, int edgeCount, int pointCount, bool layers) {
    int32_t nF = 0;
    int64_t nC = 0, nLV = 0;
    for (int f = 0; f < faceCount; f++)
        if (faces[f].count >= 3) {
            nF++;
            nC += faces[f].count;
            if (layers) nLV += int64_t(faces[f].count) * faces[f].layerCount;
        }
    if (!m.alloc(pointCount, edgeCount, nF, nC, layers, nLV)) return false;
    for (int e = 0; e < edgeCount; e++)
        m.edges[e] = {edges[e].a, edges[e].b, std::max(edges[e].crease, 0)};
    for (int p = 0; p < pointCount; p++)
        m.sharp[p] = sharpness ? sharpness[p] : 0;
    int32_t g = 0;
    int64_t c = 0, v = 0;
    for (int f = 0; f < faceCount; f++) {
        const KxMetaMeshFace& r = faces[f];
        const int n = r.count;
        if (n < 3) continue;
        m.start[g] = int32_t(c);
        for (int k = 0; k < n; k++) {
            m.pts[c + k] = r.points[k];
            m.eds[c + k] = r.edges[k];
        }
        m.ids[g] = uint32_t(r.id);
        m.parent[g] = f;
        if (layers) {
            m.layerCount[g] = r.layerCount;
            m.layerRecs[g] = r.layers;
            m.layerStart[g] = v;
            for (int l = 0; l < r.layerCount; l++) {
                const KxMetaMeshLayer& y = r.layers[l];
                PeriodicValues pv;
                pv.mask = y.flags & 7;
                const double lo[3] = {y.lo.x, y.lo.y, y.lo.z}, hi[3] = {y.hi.x, y.hi.y, y.hi.z};
                for (int k = 0; k < 3; k++)
                    pv.period[k] = (pv.mask & (1 << k)) ? hi[k] - lo[k] : 1.0;
                const KxVECTOR* src = r.layerValues + int64_t(l) * n;
                KxVECTOR* dst = &m.layerValues[v + int64_t(l) * n];
                for (int k = 0; k < n; k++)
                    dst[k] = k == 0 ? src[0] : pv.Near(src[k], src[0]);
            }
            v += int64_t(n) * r.layerCount;
        }
        c += n;
        g++;
    }
    m.start[nF] = int32_t(c);
    return true;
}

// Counts of the next level. -> false when one leaves the 32-bit range of the outputs.
bool NextCounts(const Level& m, int64_t& nP, int64_t& nE, int64_t& nF, int64_t& nC, int64_t& nLV) {
    nP = int64_t(m.nP) + m.nE + m.nF;
    nE = 2 * int64_t(m.nE) + m.nC;
    nF = m.nC;
    nC = 4 * m.nC;
    nLV = 0;
    if (m.layers)
        for (int32_t f = 0; f < m.nF; f++)
            nLV += int64_t(m.start[f + 1] - m.start[f]) * 4 * m.layerCount[f];
    return nP <= kMaxCount && nE <= kMaxCount && nF * 8 <= kMaxCount && nLV <= kMaxCount;
}

// One Catmull-Clark step from (m, v) to (o, w). subBits < 0: ids are kept; else the first step
// appends the corner in subBits bits and later steps the quad corner in 2 bits.
template <class T, class Ops>
bool Step(const Level& m, const T* v, Level& o, Buf<T>& w, const Ops& ops, bool boundaryCorners, int subBits,
          bool first) {
    int64_t nP, nE, nF, nC, nLV;
    if (!NextCounts(m, nP, nE, nF, nC, nLV)) return false;
    if (!o.alloc(int32_t(nP), int32_t(nE), int32_t(nF), nC, m.layers, nLV) || !w.alloc(nP)) return false;

    const int32_t N = m.nP, E = m.nE, F = m.nF;
    // Faces around each edge.
    Buf<int32_t> uses(E), f0(E), f1(E);
    if (!uses || !f0 || !f1) return false;
    for (int32_t f = 0; f < F; f++)
        for (int32_t c = m.start[f]; c < m.start[f + 1]; c++) {
            const int32_t e = m.eds[c];
            if (uses[e] == 0)
                f0[e] = f;
            else if (uses[e] == 1)
                f1[e] = f;
            uses[e]++;
        }
    auto sharpEdge = [&](int32_t e) { return m.edges[e].crease > 0 || uses[e] != 2; };

    // Face points.
    T* fp = &w[int64_t(N) + E];
    for (int32_t f = 0; f < F; f++) {
        const int32_t s = m.start[f], n = m.start[f + 1] - s;
        const T& ref = v[m.pts[s]];
        T sum{};
        for (int32_t k = 0; k < n; k++)
            AddTo(sum, ops.Near(v[m.pts[s + k]], ref), 1.0 / n);
        fp[f] = ops.Fix(sum);
    }
    // Edge points.
    for (int32_t e = 0; e < E; e++) {
        const T& a = v[m.edges[e].a];
        T sum{};
        if (sharpEdge(e)) {
            AddTo(sum, a, 0.5);
            AddTo(sum, ops.Near(v[m.edges[e].b], a), 0.5);
        } else {
            AddTo(sum, a, 0.25);
            AddTo(sum, ops.Near(v[m.edges[e].b], a), 0.25);
            AddTo(sum, ops.Near(fp[f0[e]], a), 0.25);
            AddTo(sum, ops.Near(fp[f1[e]], a), 0.25);
        }
        w[int64_t(N) + e] = ops.Fix(sum);
    }
    // Point neighbourhoods: edges (those of some face), sharp edges, face corners.
    Buf<int32_t> valence(N), sharpCount(N), nb0(N), nb1(N), cornerUses(N);
    Buf<T> sumOther(N), sumFace(N);
    if (!valence || !sharpCount || !nb0 || !nb1 || !cornerUses || !sumOther || !sumFace) return false;
    for (int32_t e = 0; e < E; e++) {
        if (uses[e] == 0) continue;
        const bool sharp = sharpEdge(e);
        const int32_t ends[2] = {m.edges[e].a, m.edges[e].b};
        for (int j = 0; j < 2; j++) {
            const int32_t p = ends[j], q = ends[1 - j];
            valence[p]++;
            AddTo(sumOther[p], ops.Near(v[q], v[p]), 1.0);
            if (sharp) {
                if (sharpCount[p] == 0)
                    nb0[p] = q;
                else if (sharpCount[p] == 1)
                    nb1[p] = q;
                sharpCount[p]++;
            }
        }
    }
    for (int32_t f = 0; f < F; f++)
        for (int32_t c = m.start[f]; c < m.start[f + 1]; c++) {
            const int32_t p = m.pts[c];
            cornerUses[p]++;
            AddTo(sumFace[p], ops.Near(fp[f], v[p]), 1.0);
        }
    // Point images.
    for (int32_t p = 0; p < N; p++) {
        const T& x = v[p];
        const int32_t uses_ = cornerUses[p], s = sharpCount[p];
        if (uses_ == 0 || m.sharp[p] > 0 || s >= 3 || (boundaryCorners && uses_ == 1)) {
            w[p] = ops.Fix(x);
        } else if (s == 2) {
            T r{};
            AddTo(r, x, 0.75);
            AddTo(r, ops.Near(v[nb0[p]], x), 0.125);
            AddTo(r, ops.Near(v[nb1[p]], x), 0.125);
            w[p] = ops.Fix(r);
        } else {
            // (Q + 2R + (n - 3)·v) / n with Q the mean face point and R the mean edge middle.
            const double n = valence[p];
            T r{};
            AddTo(r, sumFace[p], 1.0 / (uses_ * n));
            AddTo(r, sumOther[p], 1.0 / (n * n));
            AddTo(r, x, (n - 2) / n);
            w[p] = ops.Fix(r);
        }
        o.sharp[p] = m.sharp[p] > 0 ? m.sharp[p] - 1 : 0;
    }
    // Edges: the halves of each edge, then one inner edge per face corner.
    for (int32_t e = 0; e < E; e++) {
        const KxMetaMeshEdge& d = m.edges[e];
        const int32_t crease = d.crease > 0 ? d.crease - 1 : 0, mid = N + e;
        o.edges[2 * int64_t(e)] = {d.a, mid, crease};
        o.edges[2 * int64_t(e) + 1] = {mid, d.b, crease};
    }
    for (int32_t f = 0; f < F; f++)
        for (int32_t c = m.start[f]; c < m.start[f + 1]; c++)
            o.edges[2 * int64_t(E) + c] = {N + m.eds[c], N + E + f, 0};
    // Faces: sub-face k of face f is (corner k, point of edge k, face point, point of edge k - 1).
    auto half = [&](int32_t e, int32_t p) { return m.edges[e].a == p ? 2 * e : 2 * e + 1; };
    int64_t lv = 0;
    for (int32_t f = 0; f < F; f++) {
        const int32_t s = m.start[f], n = m.start[f + 1] - s;
        const int32_t ml = m.layers ? m.layerCount[f] : 0;
        for (int32_t k = 0; k < n; k++) {
            const int32_t q = s + k, prev = s + (k + n - 1) % n;
            const int32_t p = m.pts[q], ek = m.eds[q], ep = m.eds[prev];
            const int64_t oc = 4 * int64_t(q);
            o.start[q] = int32_t(oc);
            o.pts[oc] = p;
            o.pts[oc + 1] = N + ek;
            o.pts[oc + 2] = N + E + f;
            o.pts[oc + 3] = N + ep;
            o.eds[oc] = half(ek, p);
            o.eds[oc + 1] = 2 * E + q;
            o.eds[oc + 2] = 2 * E + prev;
            o.eds[oc + 3] = half(ep, p);
            uint32_t id = m.ids[f];
            if (subBits > 0)
                id = first ? (id << subBits) | (uint32_t(k) & ((uint32_t(1) << subBits) - 1))
                           : (id << 2) | uint32_t(k);
            o.ids[q] = id;
            o.parent[q] = m.parent[f];
            if (!m.layers) continue;
            o.layerCount[q] = ml;
            o.layerRecs[q] = m.layerRecs[f];
            o.layerStart[q] = lv;
            for (int32_t l = 0; l < ml; l++) {
                const KxVECTOR* src = &m.layerValues[m.layerStart[f] + int64_t(l) * n];
                KxVECTOR centre{0, 0, 0};
                for (int32_t j = 0; j < n; j++)
                    AddTo(centre, src[j], 1.0 / n);
                KxVECTOR* dst = &o.layerValues[lv + 4 * int64_t(l)];
                const KxVECTOR &a = src[k], &b = src[(k + 1) % n], &z = src[(k + n - 1) % n];
                dst[0] = a;
                dst[1] = Scale(0.5, Add(a, b));
                dst[2] = centre;
                dst[3] = Scale(0.5, Add(z, a));
            }
            lv += 4 * int64_t(ml);
        }
    }
    o.start[o.nF] = int32_t(4 * m.nC);
    return true;
}

// The output slots of a tessellation.
template <class T> struct Outputs {
    KxMetaMeshFace** faces;
    KxMetaMeshEdge** edges;
    T** points;
    int32_t** indices;
    uint8_t** sharpness;
    int32_t *faceCount, *facesAllocated, *edgeCount, *pointCount, *indexCount;
    KxVECTOR** layerValues;
    int32_t* layerValueCount;
    int32_t** parents;
    int32_t* parentCount;

    void clear() const {
        if (faces) *faces = nullptr;
        if (edges) *edges = nullptr;
        if (points) *points = nullptr;
        if (indices) *indices = nullptr;
        if (sharpness) *sharpness = nullptr;
        if (layerValues) *layerValues = nullptr;
        if (parents) *parents = nullptr;
        for (int32_t* c :
             {faceCount, facesAllocated, edgeCount, pointCount, indexCount, layerValueCount, parentCount})
            if (c) *c = 0;
    }
};

// Hands the last level over to the caller's slots.
template <class T> bool Deliver(Level& m, Buf<T>& v, const Outputs<T>& out) {
    Buf<KxMetaMeshFace> faces;
    Buf<int32_t> index;
    Buf<uint8_t> sharp;
    if (out.faces || out.indices) {
        if (!index.alloc(8 * int64_t(m.nF))) return false;
        for (int32_t f = 0; f < m.nF; f++)
            for (int j = 0; j < 4; j++) {
                index[8 * int64_t(f) + j] = m.eds[4 * int64_t(f) + j];
                index[8 * int64_t(f) + 4 + j] = m.pts[4 * int64_t(f) + j];
            }
    }
    if (out.faces) {
        if (!faces.alloc(m.nF)) return false;
        for (int32_t f = 0; f < m.nF; f++) {
            KxMetaMeshFace& r = faces[f];
            r.edges = &index[8 * int64_t(f)];
            r.count = 4;
            r.points = &index[8 * int64_t(f) + 4];
            r.id = int32_t(m.ids[f]);
            if (m.layers && m.layerCount[f] > 0) {
                r.layerCount = m.layerCount[f];
                r.layers = m.layerRecs[f];
                r.layerValues = &m.layerValues[m.layerStart[f]];
            }
        }
    }
    if (out.sharpness) {
        if (!sharp.alloc(m.nP)) return false;
        for (int32_t p = 0; p < m.nP; p++)
            sharp[p] = uint8_t(std::min(m.sharp[p], 255));
    }
    // Nothing can fail from here on.
    if (out.faces) *out.faces = faces.release();
    if (out.indices) *out.indices = index.release();
    if (out.edges) *out.edges = m.edges.release();
    if (out.points) *out.points = v.release();
    if (out.sharpness) *out.sharpness = sharp.release();
    if (out.layerValues && m.layers) *out.layerValues = m.layerValues.release();
    if (out.layerValueCount && m.layers) *out.layerValueCount = int32_t(m.nLV);
    if (out.parents) *out.parents = m.parent.release();
    if (out.parentCount) *out.parentCount = m.nF;
    if (out.faceCount) *out.faceCount = m.nF;
    if (out.facesAllocated) *out.facesAllocated = m.nF;
    if (out.edgeCount) *out.edgeCount = m.nE;
    if (out.pointCount) *out.pointCount = m.nP;
    if (out.indexCount) *out.indexCount = 8 * m.nF;
    return true;
}

template <class T, class Ops>
int32_t Tessellate(const char* fn, int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges,
                   const T* points, const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount,
                   int32_t pointCount, int32_t interpolateBoundary, bool layers, const Ops& ops,
                   const Outputs<T>& out, int32_t subFaceBits) {
    out.clear();
    if (subFaceBits < 0 || subFaceBits > 31) KXD_FAIL(0, "%s: %d sub-face bits", fn, subFaceBits);
    if (!CheckMetaMesh(fn, faces, edges, faceCount, edgeCount, pointCount, points, layers)) return 0;
    // Output faces point into the index array and the layer values: those must be handed over too.
    if (out.faces && (!out.indices || (layers && !out.layerValues)))
        KXD_FAIL(0, "%s: output faces without the index or layer value slot", fn);
    levels = std::max(levels, 1);
    Level a, b;
    Buf<T> va, vb;
    if (!LoadLevel(a, faces, edges, sharpness, faceCount, edgeCount, pointCount, layers) ||
        !va.alloc(pointCount))
        return 0;
    for (int32_t p = 0; p < pointCount; p++)
        va[p] = points[p];
    // The counts of every level, before any work.
    int64_t nP = a.nP, nE = a.nE, nF = a.nF, nC = a.nC, nLV = a.nLV;
    for (int32_t l = 0; l < levels; l++) {
        nP += nE + nF;
        nE = 2 * nE + nC;
        nF = nC;
        nC *= 4;
        nLV *= 4;
        if (nP > kMaxCount || nE > kMaxCount || 8 * nF > kMaxCount || nLV > kMaxCount)
            KXD_FAIL(0, "%s: %d levels make more than %d points, edges, face indices or layer values", fn,
                     levels, int32_t(kMaxCount));
    }
    Level *cur = &a, *next = &b;
    for (int32_t l = 0; l < levels; l++) {
        if (!Step(*cur, va.get(), *next, vb, ops, interpolateBoundary != 0,
                  subFaceBits > 0 ? subFaceBits : -1, l == 0))
            return 0;
        std::swap(cur, next);
        va.swap(vb);
    }
    return Deliver(*cur, va, out) ? 1 : 0;
}

} // namespace

KX_API int32_t KxMetaMeshTessellate(int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges,
                                    const KxVECTOR* points, const uint8_t* sharpness, int32_t faceCount,
                                    int32_t edgeCount, int32_t pointCount, int32_t interpolateBoundary,
                                    KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges,
                                    KxVECTOR** outPoints, int32_t** outIndices, uint8_t** outSharpness,
                                    int32_t* outFaceCount, int32_t* outFacesAllocated, int32_t* outEdgeCount,
                                    int32_t* outPointCount, int32_t* outIndexCount, int32_t** outParents,
                                    int32_t* outParentCount, int32_t subFaceBits) {
    const Outputs<KxVECTOR> out{outFaces,     outEdges,          outPoints,    outIndices,    outSharpness,
                                outFaceCount, outFacesAllocated, outEdgeCount, outPointCount, outIndexCount,
                                nullptr,      nullptr,           outParents,   outParentCount};
    return Tessellate("KxMetaMeshTessellate", levels, faces, edges, points, sharpness, faceCount, edgeCount,
                      pointCount, interpolateBoundary, false, PlainValues<KxVECTOR>{}, out, subFaceBits);
}

KX_API int32_t KxMetaMeshTessellateAll(
    int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR* points,
    const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount, int32_t pointCount,
    int32_t interpolateBoundary, KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges, KxVECTOR** outPoints,
    int32_t** outIndices, uint8_t** outSharpness, int32_t* outFaceCount, int32_t* outFacesAllocated,
    int32_t* outEdgeCount, int32_t* outPointCount, int32_t* outIndexCount, KxVECTOR** outLayerValues,
    int32_t* outLayerValueCount, int32_t** outParents, int32_t* outParentCount, int32_t subFaceBits) {
    const Outputs<KxVECTOR> out{outFaces,      outEdges,      outPoints,         outIndices,
                                outSharpness,  outFaceCount,  outFacesAllocated, outEdgeCount,
                                outPointCount, outIndexCount, outLayerValues,    outLayerValueCount,
                                outParents,    outParentCount};
    return Tessellate("KxMetaMeshTessellateAll", levels, faces, edges, points, sharpness, faceCount,
                      edgeCount, pointCount, interpolateBoundary, true, PlainValues<KxVECTOR>{}, out,
                      subFaceBits);
}

KX_API int32_t KxMetaMeshTessellateRat(
    int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR4* points,
    const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount, int32_t pointCount,
    int32_t interpolateBoundary, KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges, KxVECTOR4** outPoints,
    int32_t** outIndices, uint8_t** outSharpness, int32_t* outFaceCount, int32_t* outFacesAllocated,
    int32_t* outEdgeCount, int32_t* outPointCount, int32_t* outIndexCount, KxVECTOR** outLayerValues,
    int32_t* outLayerValueCount, int32_t** outParents, int32_t* outParentCount, int32_t subFaceBits) {
    const Outputs<KxVECTOR4> out{outFaces,      outEdges,      outPoints,         outIndices,
                                 outSharpness,  outFaceCount,  outFacesAllocated, outEdgeCount,
                                 outPointCount, outIndexCount, outLayerValues,    outLayerValueCount,
                                 outParents,    outParentCount};
    return Tessellate("KxMetaMeshTessellateRat", levels, faces, edges, points, sharpness, faceCount,
                      edgeCount, pointCount, interpolateBoundary, true, PlainValues<KxVECTOR4>{}, out,
                      subFaceBits);
}

KX_API int32_t KxMetaMeshTessellateModulo(
    int32_t levels, const KxMetaMeshFace* faces, const KxMetaMeshEdge* edges, const KxVECTOR* points,
    const uint8_t* sharpness, int32_t faceCount, int32_t edgeCount, int32_t pointCount,
    int32_t interpolateBoundary, KxMetaMeshFace** outFaces, KxMetaMeshEdge** outEdges, KxVECTOR** outPoints,
    int32_t** outIndices, uint8_t** outSharpness, int32_t* outFaceCount, int32_t* outFacesAllocated,
    int32_t* outEdgeCount, int32_t* outPointCount, int32_t* outIndexCount, int32_t wrapMask,
    const KxVECTOR* lo, const KxVECTOR* hi, int32_t** outParents, int32_t* outParentCount,
    int32_t subFaceBits) {
    const Outputs<KxVECTOR> out{outFaces,     outEdges,          outPoints,    outIndices,    outSharpness,
                                outFaceCount, outFacesAllocated, outEdgeCount, outPointCount, outIndexCount,
                                nullptr,      nullptr,           outParents,   outParentCount};
    PeriodicValues ops;
    ops.mask = wrapMask & 7;
    if (ops.mask && (!lo || !hi)) {
        out.clear();
        KXD_FAIL(0, "KxMetaMeshTessellateModulo: missing range");
    }
    for (int k = 0; k < 3; k++) {
        if (!(ops.mask & (1 << k))) continue;
        ops.lo[k] = Comp(*lo, k);
        ops.period[k] = Comp(*hi, k) - Comp(*lo, k);
        if (!(ops.period[k] > 0) || !std::isfinite(ops.period[k])) {
            out.clear();
            KXD_FAIL(0, "KxMetaMeshTessellateModulo: component %d periodic in %g to %g", k, Comp(*lo, k),
                     Comp(*hi, k));
        }
    }
    return Tessellate("KxMetaMeshTessellateModulo", levels, faces, edges, points, sharpness, faceCount,
                      edgeCount, pointCount, interpolateBoundary, false, ops, out, subFaceBits);
}
