// Corner normals, tangent handles and bicubic control points of the quads of a subdivided meta mesh.
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxoops.h"
#include "kxcmetnu.h"

namespace {

using V = KxVECTOR;
inline V mgAdd(V a, V b) {
    return V{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V mgSub(V a, V b) {
    return V{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V mgMul(V a, double s) {
    return V{a.x * s, a.y * s, a.z * s};
}
inline double mgDot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V mgCross(V a, V b) {
    return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V mgUnit(V a) {
    double l = std::sqrt(mgDot(a, a));
    return l > 0 ? mgMul(a, 1.0 / l) : a;
}
// x made perpendicular to y; x itself when y is (almost) zero.
inline V mgOrt(V x, V y) {
    double yy = mgDot(y, y);
    return yy < 1e-12 ? x : mgSub(x, mgMul(y, mgDot(x, y) / yy));
}

constexpr int mgSlots = 8;
constexpr uint8_t mgFixed = 2;

struct MgSlot {
    int32_t face, edge;
};
struct MgTangent {
    int32_t count = 0;
    int32_t a[2], b[2];
    V d[2];
};
struct MgCrease {
    bool set = false;
    int32_t a, b;
    V dir;
};
struct MgSector {
    V normal;
    int32_t face, e0, e1;
};
struct MgEdgeHandles {
    V h[2];
    bool done[2] = {false, false};
};

struct MgWork {
    KxMetaGeometry& g;
    std::vector<int32_t> u, c;
    std::vector<MgSlot> slots; // mgSlots per point
    std::vector<uint8_t> flags;
    std::vector<MgTangent> tangents;
    std::vector<MgCrease> creases;
    std::vector<std::vector<MgSector>> sectors;
    std::vector<int32_t> wantSectors;
    explicit MgWork(KxMetaGeometry& geo) : g(geo) {}

    bool corner(int32_t v) const { return g.corners && g.corners[v]; }
    const KxMetaMeshEdge& edge(int32_t e) const { return g.edges[e]; }
    bool crease(int32_t e) const { return g.edges[e].crease > 0; }
    int32_t other(int32_t e, int32_t v) const { return g.edges[e].a == v ? g.edges[e].b : g.edges[e].a; }
    V evec(int32_t e) const { return mgSub(g.points[g.edges[e].b], g.points[g.edges[e].a]); }
};

bool mgValidFace(const KxMetaGeometry& g, const KxMetaMeshFace& f) {
    if (f.count < 3 || !f.edges || !f.points) return false;
    for (int32_t k = 0; k < f.count; k++) {
        if (f.edges[k] < 0 || f.edges[k] >= g.edgeCount) return false;
        if (f.points[k] < 0 || f.points[k] >= g.pointCount) return false;
    }
    return true;
}

// Quality 1: normals from a mesh subdivided once more; its first points replace the points.
bool mgNormals(KxMetaGeometry& g) {
    if (g.quality > 1)
        return KxMetaMeshNormals(g.normals, g.faces, g.edges, g.points, g.faceCount, g.edgeCount,
                                 g.pointCount, nullptr) != 0;
    KxMetaMeshFace* ff = nullptr;
    KxMetaMeshEdge* fe = nullptr;
    KxVECTOR* fp = nullptr;
    int32_t* fi = nullptr;
    uint8_t* fs = nullptr;
    int32_t* par = nullptr;
    int32_t fc = 0, fa = 0, ec = 0, pc = 0, ic = 0, parc = 0;
    int32_t ok = KxMetaMeshTessellate(1, g.faces, g.edges, g.points, g.corners, g.faceCount, g.edgeCount,
                                      g.pointCount, g.interpolateBoundary, &ff, &fe, &fp, &fi, &fs, &fc, &fa,
                                      &ec, &pc, &ic, &par, &parc, 0);
    KxVECTOR* fineNormals = nullptr;
    if (ok && pc >= g.pointCount) {
        fineNormals = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(pc) * sizeof(KxVECTOR), KxMEMF_CLEAR));
        ok = fineNormals && KxMetaMeshNormals(fineNormals, ff, fe, fp, fc, ec, pc, nullptr);
    } else {
        ok = 0;
    }
    if (ok) {
        std::memcpy(g.points, fp, size_t(g.pointCount) * sizeof(KxVECTOR));
        std::memcpy(g.normals, fineNormals, size_t(g.pointCount) * sizeof(KxVECTOR));
        std::vector<uint8_t> marked(size_t(g.pointCount), 0);
        for (int32_t f = 0; f < fc; f++)
            for (int32_t k = 0; k < ff[f].count; k++) {
                const KxMetaMeshEdge& e = fe[ff[f].edges[k]];
                if (e.a < g.pointCount) marked[size_t(e.a)] = 1;
                if (e.b < g.pointCount) marked[size_t(e.b)] = 1;
            }
        for (int32_t q = 0; q < g.faceCount; q++) {
            KxMetaQuad& quad = g.quads[q];
            for (int32_t k = 0; k < 4 && quad.count; k++) {
                const KxMetaMeshEdge& e = g.edges[quad.edges[k]];
                if (!marked[size_t(e.a)] || !marked[size_t(e.b)]) quad.count = 0;
            }
        }
    }
    KxFreeMem(fineNormals);
    KxFreeMem(ff);
    KxFreeMem(fe);
    KxFreeMem(fp);
    KxFreeMem(fi);
    KxFreeMem(fs);
    KxFreeMem(par);
    if (!ok) KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: the point normals cannot be computed");
    return true;
}

void mgTangent(MgWork& w, int32_t v, int32_t e1, int32_t e2) {
    MgTangent& t = w.tangents[size_t(v)];
    if (t.count >= 2) return;
    int32_t a = w.other(e1, v), b = w.other(e2, v);
    const V& pv = w.g.points[v];
    double la = std::sqrt(mgDot(mgSub(w.g.points[a], pv), mgSub(w.g.points[a], pv)));
    double lb = std::sqrt(mgDot(mgSub(pv, w.g.points[b]), mgSub(pv, w.g.points[b])));
    t.a[t.count] = a;
    t.b[t.count] = b;
    t.d[t.count] = mgMul(mgUnit(mgSub(w.g.points[a], w.g.points[b])), 0.34 * (la < lb ? la : lb));
    t.count++;
}

// Incidences, flags, tangent entries and crease directions.
void mgClassify(MgWork& w) {
    KxMetaGeometry& g = w.g;
    for (int32_t f = 0; f < g.faceCount; f++) {
        const KxMetaMeshFace& face = g.faces[f];
        if (!w.g.quads[f].count) continue;
        for (int32_t k = 0; k < face.count; k++) {
            int32_t e = face.edges[k];
            for (int32_t v : {g.edges[e].a, g.edges[e].b}) {
                int32_t& n = w.u[size_t(v)];
                if (n < mgSlots) w.slots[size_t(v) * mgSlots + size_t(n)] = MgSlot{f, e};
                n++;
                if (w.crease(e)) w.c[size_t(v)]++;
            }
        }
    }
    for (int32_t v = 0; v < g.pointCount; v++) {
        if (w.corner(v)) {
            w.flags[size_t(v)] |= mgFixed;
            continue;
        }
        const MgSlot* s = &w.slots[size_t(v) * mgSlots];
        int32_t u = w.u[size_t(v)], c = w.c[size_t(v)];
        if (c > 0) {
            w.flags[size_t(v)] |= mgFixed;
            if (c > 2 && u < 200) w.wantSectors[size_t(v)] = u / 2;
            if (c > 2 && u < 200 && c == 4) {
                int32_t first = -1, second = -1;
                for (int i = 0; i < mgSlots && i < u; i++) {
                    if (!w.crease(s[i].edge)) continue;
                    if (first < 0)
                        first = s[i].edge;
                    else if (s[i].edge != first) {
                        second = s[i].edge;
                        break;
                    }
                }
                if (second >= 0) {
                    MgCrease& cd = w.creases[size_t(v)];
                    cd.set = true;
                    cd.a = w.other(first, v);
                    cd.b = w.other(second, v);
                    cd.dir = mgUnit(mgSub(g.points[cd.a], g.points[cd.b]));
                }
            }
        }
        if (u == 4) {
            int32_t e[4] = {s[0].edge, s[1].edge, s[2].edge, s[3].edge};
            // Edges named once and edges named twice.
            int32_t once[4], twice[4], no = 0, nt = 0;
            for (int i = 0; i < 4; i++) {
                int times = 0;
                for (int j = 0; j < 4; j++)
                    times += e[j] == e[i];
                bool seen = false;
                for (int j = 0; j < i; j++)
                    seen |= e[j] == e[i];
                if (seen) continue;
                if (times == 1)
                    once[no++] = e[i];
                else if (times == 2)
                    twice[nt++] = e[i];
            }
            if (nt == 1 && no == 2) {
                mgTangent(w, v, once[0], once[1]);
                w.flags[size_t(v)] |= mgFixed;
            } else if (nt == 2 && no == 0) {
                mgTangent(w, v, twice[0], twice[1]);
                w.flags[size_t(v)] |= mgFixed;
            }
        } else if (u == 8) {
            int32_t edges[4], faces[4][2], ne = 0;
            bool regular = true;
            for (int i = 0; i < 8 && regular; i++) {
                int j = 0;
                while (j < ne && edges[j] != s[i].edge)
                    j++;
                if (j == ne) {
                    if (ne == 4) {
                        regular = false;
                        break;
                    }
                    edges[ne] = s[i].edge;
                    faces[ne][0] = s[i].face;
                    faces[ne][1] = -1;
                    ne++;
                } else if (faces[j][1] < 0) {
                    faces[j][1] = s[i].face;
                } else {
                    regular = false;
                }
            }
            for (int j = 0; j < ne && regular; j++)
                regular = faces[j][1] >= 0;
            if (regular && ne == 4) {
                auto idx = [&](int32_t edge) {
                    for (int j = 0; j < 4; j++)
                        if (edges[j] == edge) return j;
                    return 0;
                };
                auto shares = [&](int i, int j) {
                    return faces[i][0] == faces[j][0] || faces[i][0] == faces[j][1] ||
                           faces[i][1] == faces[j][0] || faces[i][1] == faces[j][1];
                };
                int i1 = idx(s[0].edge), i2 = -1;
                for (int i = 0; i < 8; i++)
                    if (s[i].face == s[0].face && s[i].edge != s[0].edge) i2 = idx(s[i].edge);
                int i3 = -1, i4 = -1;
                for (int j = 0; j < 4 && i2 >= 0; j++) {
                    if (j != i1 && !shares(j, i1)) i3 = j;
                    if (j != i2 && !shares(j, i2)) i4 = j;
                }
                if (i2 >= 0 && i3 >= 0 && i4 >= 0) {
                    int L = w.crease(edges[i2]) + w.crease(edges[i4]);
                    int M = w.crease(edges[i1]) + w.crease(edges[i3]);
                    if (L == 0 || M == 2) mgTangent(w, v, edges[i1], edges[i3]);
                    if (M == 0 || L == 2) mgTangent(w, v, edges[i2], edges[i4]);
                    w.flags[size_t(v)] |= mgFixed;
                }
            }
        }
    }
}

// Sector records of the points on several crease lines, grouped between the creases.
void mgSectors(MgWork& w) {
    KxMetaGeometry& g = w.g;
    for (int32_t f = 0; f < g.faceCount; f++) {
        if (!g.quads[f].count) continue;
        const KxMetaMeshFace& face = g.faces[f];
        for (int32_t k = 0; k < face.count; k++) {
            int32_t v = face.points[k];
            auto& recs = w.sectors[size_t(v)];
            if (!w.wantSectors[size_t(v)] || int32_t(recs.size()) >= w.wantSectors[size_t(v)]) continue;
            int32_t ea = face.edges[(k + face.count - 1) % face.count], eb = face.edges[k];
            V n = mgCross(w.evec(ea), w.evec(eb));
            if (mgDot(n, g.normals[v]) < 0) n = mgMul(n, -1);
            recs.push_back(MgSector{mgUnit(n), f, ea, eb});
        }
    }
    for (auto& recs : w.sectors) {
        std::vector<uint8_t> done(recs.size(), 0);
        for (size_t start = 0; start < recs.size(); start++) {
            if (done[start] || (w.crease(recs[start].e0) && w.crease(recs[start].e1))) continue;
            std::vector<int32_t> open;
            std::vector<size_t> group{start};
            done[start] = 1;
            for (int32_t e : {recs[start].e0, recs[start].e1})
                if (!w.crease(e)) open.push_back(e);
            bool grew = true;
            while (grew) {
                grew = false;
                for (size_t r = 0; r < recs.size(); r++) {
                    if (done[r]) continue;
                    int32_t joined = -1, rest = -1;
                    for (int32_t e : open) {
                        if (recs[r].e0 == e)
                            joined = e, rest = recs[r].e1;
                        else if (recs[r].e1 == e)
                            joined = e, rest = recs[r].e0;
                    }
                    if (joined < 0) continue;
                    done[r] = 1;
                    group.push_back(r);
                    if (!w.crease(rest)) open.push_back(rest);
                    grew = true;
                }
            }
            V sum{0, 0, 0};
            for (size_t r : group)
                sum = mgAdd(sum, recs[r].normal);
            sum = mgUnit(sum);
            for (size_t r : group)
                recs[r].normal = sum;
        }
    }
}

const MgSector* mgSectorOf(const MgWork& w, int32_t v, int32_t face) {
    for (const MgSector& s : w.sectors[size_t(v)])
        if (s.face == face) return &s;
    return nullptr;
}

// Corner normals of every quad, in the corner order c0..c3.
void mgCornerNormals(MgWork& w) {
    KxMetaGeometry& g = w.g;
    for (int32_t f = 0; f < g.faceCount; f++) {
        KxMetaQuad& q = g.quads[f];
        if (!q.count) continue;
        const KxMetaMeshFace& face = g.faces[f];
        // Face corner and its two edges, for c0..c3.
        const int corner[4] = {0, 1, 3, 2};
        const int first[4] = {3, 0, 2, 1}, second[4] = {0, 1, 3, 2};
        bool fromEdges[4] = {false, false, false, false};
        for (int c = 0; c < 4; c++) {
            int32_t v = face.points[corner[c]];
            int32_t e1 = face.edges[first[c]], e2 = face.edges[second[c]];
            if (w.corner(v)) {
                V n = mgCross(w.evec(e1), w.evec(e2));
                double l = std::sqrt(mgDot(n, n));
                q.normals[c] = l < 1e-50 ? mgOrt(g.normals[v], w.evec(e1)) : mgMul(n, 1.0 / l);
                fromEdges[c] = true;
            } else if (const MgSector* s = mgSectorOf(w, v, f)) {
                q.normals[c] = s->normal;
            } else {
                q.normals[c] = g.normals[v];
            }
        }
        int ref = 0;
        while (ref < 4 && fromEdges[ref])
            ref++;
        if (ref == 4) ref = 0;
        for (int c = 0; c < 4; c++)
            if (fromEdges[c] && c != ref && mgDot(q.normals[c], q.normals[ref]) < 0)
                q.normals[c] = mgMul(q.normals[c], -1);
    }
}

// Handle at point v along edge e (towards its other end) within quad q at corner c.
V mgHandle(const MgWork& w, int32_t v, int32_t e, const KxMetaQuad& q, int c, std::vector<double>& shortest) {
    const KxMetaGeometry& g = w.g;
    int32_t to = w.other(e, v);
    V d = mgSub(g.points[to], g.points[v]);
    if (w.corner(v)) return mgMul(d, 0.001);
    V h{0, 0, 0};
    bool found = false;
    const MgTangent& t = w.tangents[size_t(v)];
    for (int i = 0; i < t.count && !found; i++) {
        if (t.a[i] == to)
            h = t.d[i], found = true;
        else if (t.b[i] == to)
            h = mgMul(t.d[i], -1), found = true;
    }
    const MgCrease& cd = w.creases[size_t(v)];
    if (!cd.set || (to != cd.a && to != cd.b)) {
        if (!found) h = mgMul(d, 0.25);
        V n = !w.sectors[size_t(v)].empty() && w.crease(e) ? g.normals[v] : q.normals[c];
        h = mgSub(h, mgMul(n, mgDot(h, n)));
    } else if (!found) {
        h = mgMul(cd.dir, 0.34 * mgDot(cd.dir, d));
    }
    V n2 = g.normals[to];
    double hl = std::sqrt(mgDot(h, h));
    if (hl > 1e-8 && std::fabs(mgDot(h, n2)) / hl > 0.01) {
        double r = mgDot(d, n2) / mgDot(h, n2);
        if (r > 0.2 && r < 1) h = mgMul(h, r);
    }
    if (!(w.flags[size_t(v)] & mgFixed)) {
        double l2 = mgDot(h, h);
        if (l2 < shortest[size_t(v)]) shortest[size_t(v)] = l2;
    }
    return h;
}

V mgInterior(const MgWork& w, int32_t q, V a, V b, int32_t ea, int32_t eb) {
    V p = w.g.points[q];
    if ((w.flags[size_t(q)] & mgFixed) || w.corner(q)) return mgAdd(p, mgAdd(a, b));
    if (w.crease(ea)) return mgAdd(p, mgAdd(b, mgOrt(a, b)));
    if (w.crease(eb)) return mgAdd(p, mgAdd(a, mgOrt(b, a)));
    double aa = mgDot(a, a), e = 1, f = 1;
    if (aa >= 1e-8) {
        double l = mgDot(a, b), bb = mgDot(b, b), o = bb - l * l / aa;
        if (std::fabs(o) < 1e-8) {
            e = f = 0.5;
        } else {
            f = (bb - l) / o;
            e = 1 - f * l / aa;
        }
        if (e < 0.5 || e > 2.5 || f < 0.5 || f > 2.5) e = f = 1;
    }
    return mgAdd(p, mgAdd(mgMul(a, e), mgMul(b, f)));
}

void mgPatches(MgWork& w) {
    KxMetaGeometry& g = w.g;
    std::vector<MgEdgeHandles> handles(size_t(g.edgeCount));
    std::vector<double> shortest(size_t(g.pointCount), 1e10);
    const int corner[4] = {0, 1, 3, 2};
    for (int32_t f = 0; f < g.faceCount; f++) {
        const KxMetaQuad& q = g.quads[f];
        if (!q.count) continue;
        const KxMetaMeshFace& face = g.faces[f];
        for (int k = 0; k < 4; k++) {
            int32_t e = face.edges[k];
            MgEdgeHandles& eh = handles[size_t(e)];
            for (int end = 0; end < 2; end++) {
                if (eh.done[end]) continue;
                int32_t v = end == 0 ? g.edges[e].a : g.edges[e].b;
                int c = 0;
                while (c < 4 && face.points[corner[c]] != v)
                    c++;
                if (c == 4) continue;
                eh.h[end] = mgHandle(w, v, e, q, c, shortest);
                eh.done[end] = true;
            }
        }
    }
    for (double& m : shortest)
        m = std::sqrt(m);
    for (int32_t e = 0; e < g.edgeCount; e++)
        for (int end = 0; end < 2; end++) {
            int32_t v = end == 0 ? g.edges[e].a : g.edges[e].b;
            V& h = handles[size_t(e)].h[end];
            if (!handles[size_t(e)].done[end] || (w.flags[size_t(v)] & mgFixed)) continue;
            double l2 = mgDot(h, h);
            if (l2 > 1e-8) h = mgMul(h, shortest[size_t(v)] / std::sqrt(l2));
        }
    for (int32_t f = 0; f < g.faceCount; f++) {
        if (!g.quads[f].count) continue;
        const KxMetaMeshFace& face = g.faces[f];
        const int32_t* p = face.points;
        const int32_t* e = face.edges;
        auto h = [&](int32_t v, int32_t edge) {
            return handles[size_t(edge)].h[g.edges[edge].a == v ? 0 : 1];
        };
        V P0 = g.points[p[0]], P1 = g.points[p[1]], P2 = g.points[p[2]], P3 = g.points[p[3]];
        V* b = g.control + size_t(f) * 16;
        b[0] = P0;
        b[1] = mgAdd(P0, h(p[0], e[0]));
        b[2] = mgAdd(P1, h(p[1], e[0]));
        b[3] = P1;
        b[4] = mgAdd(P0, h(p[0], e[3]));
        b[5] = mgInterior(w, p[0], h(p[0], e[0]), h(p[0], e[3]), e[0], e[3]);
        b[6] = mgInterior(w, p[1], h(p[1], e[0]), h(p[1], e[1]), e[0], e[1]);
        b[7] = mgAdd(P1, h(p[1], e[1]));
        b[8] = mgAdd(P3, h(p[3], e[3]));
        b[9] = mgInterior(w, p[3], h(p[3], e[2]), h(p[3], e[3]), e[2], e[3]);
        b[10] = mgInterior(w, p[2], h(p[2], e[2]), h(p[2], e[1]), e[2], e[1]);
        b[11] = mgAdd(P2, h(p[2], e[1]));
        b[12] = P3;
        b[13] = mgAdd(P3, h(p[3], e[2]));
        b[14] = mgAdd(P2, h(p[2], e[2]));
        b[15] = P2;
    }
}

} // namespace

bool kxMetaGeometryBuild(KxMetaGeometry& g) {
    if (g.faceCount < 0 || g.edgeCount < 0 || g.pointCount < 0 || !g.points ||
        (g.faceCount && (!g.faces || !g.edges)))
        KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: no subdivided mesh to build surfaces from");
    for (int32_t e = 0; e < g.edgeCount; e++)
        if (g.edges[e].a < 0 || g.edges[e].a >= g.pointCount || g.edges[e].b < 0 ||
            g.edges[e].b >= g.pointCount)
            KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: edge %d has a point outside the mesh", e);
    size_t faces = size_t(g.faceCount ? g.faceCount : 1);
    g.quads = static_cast<KxMetaQuad*>(KxAllocMem(faces * sizeof(KxMetaQuad), KxMEMF_CLEAR));
    g.normals = static_cast<KxVECTOR*>(
        KxAllocMem(size_t(g.pointCount ? g.pointCount : 1) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (g.patches)
        g.control = static_cast<KxVECTOR*>(KxAllocMem(faces * 16 * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!g.quads || !g.normals || (g.patches && !g.control))
        KX_FAIL("kxcmetnu", __LINE__, false, "kxcmetnu: out of memory for the surfaces of %d faces",
                g.faceCount);
    for (int32_t f = 0; f < g.faceCount; f++) {
        const KxMetaMeshFace& face = g.faces[f];
        KxMetaQuad& q = g.quads[f];
        q.face = f;
        if (face.count != 4 || !mgValidFace(g, face)) continue;
        q.count = 4;
        const int corner[4] = {0, 1, 3, 2};
        for (int c = 0; c < 4; c++)
            q.points[c] = face.points[corner[c]];
        for (int k = 0; k < 4; k++)
            q.edges[k] = face.edges[k];
    }
    if (!mgNormals(g)) return false;
    MgWork w(g);
    size_t n = size_t(g.pointCount);
    w.u.assign(n, 0);
    w.c.assign(n, 0);
    w.slots.assign(n * mgSlots, MgSlot{0, 0});
    w.flags.assign(n, 0);
    w.tangents.assign(n, MgTangent{});
    w.creases.assign(n, MgCrease{});
    w.sectors.assign(n, {});
    w.wantSectors.assign(n, 0);
    mgClassify(w);
    mgSectors(w);
    mgCornerNormals(w);
    if (g.patches) mgPatches(w);
    return true;
}

void kxMetaGeometryFree(KxMetaGeometry& g) {
    KxFreeMem(g.quads);
    KxFreeMem(g.control);
    KxFreeMem(g.normals);
    g.quads = nullptr;
    g.control = nullptr;
    g.normals = nullptr;
}
