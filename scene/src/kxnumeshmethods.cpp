// kxnumesh: the five construction methods that build a mesh from its child curves (sweep, rail, rotate,
// cross-section, control polygon), each a size step and a build step.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxnumesh.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kxnumeshint.h"

namespace {

// What the methods read of a construction curve, through its attributes.
struct NumtCurve {
    void* obj = nullptr;
    int32_t count = 0, order = 2, closed = 0, knotCount = 0;
    const double* knots = nullptr;
    const KxVECTOR4* points = nullptr;
};

NumtCurve numtCurve(void* obj) {
    NumtCurve c;
    c.obj = obj;
    double* knots = nullptr;
    KxVECTOR4* points = nullptr;
    KxGetAttrs(obj, KxNUA_Count, &c.count, KxNUA_Order, &c.order, KxNUA_Closed, &c.closed, KxNUA_KnotCount,
               &c.knotCount, KxNUA_Knots, &knots, KxNUA_Points, &points, KxTAG_END);
    c.knots = knots;
    c.points = points;
    if (!c.points || !c.knots) c.count = c.knotCount = 0;
    return c;
}

void numtRelease(void* mesh, KxNuMeshConstruction* c) {
    KxSendMsgA3(mesh, KxNUMM_RELEASECONSTRUCTION, 0, 0, c);
}

// The record of the construction curves; false (record released) with fewer than two.
bool numtBegin(void* mesh, KxNuMeshConstruction* c) {
    c->methodData = nullptr;
    if (KxSendMsgA3(mesh, KxNUMM_GETCONSTRUCTION, 0, 0, c) >= 2) return true;
    numtRelease(mesh, c);
    return false;
}

inline KxVECTOR numtXyz(const KxVECTOR4& p) {
    return KxVECTOR{p.x, p.y, p.z};
}
inline KxVECTOR numtSub(KxVECTOR a, KxVECTOR b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR numtAdd(KxVECTOR a, KxVECTOR b) {
    return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR numtScale(double s, KxVECTOR a) {
    return KxVECTOR{s * a.x, s * a.y, s * a.z};
}
inline double numtDot(KxVECTOR a, KxVECTOR b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR numtCross(KxVECTOR a, KxVECTOR b) {
    return KxVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double numtLength(KxVECTOR a) {
    return std::sqrt(numtDot(a, a));
}
KxVECTOR numtUnit(KxVECTOR a) {
    double l = numtLength(a);
    return l > 0 ? numtScale(1 / l, a) : a;
}

// A curve point carried from the curve's space into the mesh's.
KxVECTOR numtCarry(void* curve, KxVECTOR p) {
    KxSendMsgA3(curve, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, &p);
    return p;
}
KxVECTOR numtCarryDir(void* curve, KxVECTOR v) {
    KxSendMsgA3(curve, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, &v);
    return v;
}

void numtPut(KxVECTOR4* dst, KxVECTOR p, double w) {
    *dst = KxVECTOR4{p.x, p.y, p.z, w};
}

// Copies a curve's knots into one of the mesh's knot vectors, no more than either holds.
void numtCopyKnots(double* dst, int32_t dstCount, const NumtCurve& c) {
    if (!dst || !c.knots) return;
    int32_t n = std::min(dstCount, c.knotCount);
    if (n > 0) memcpy(dst, c.knots, size_t(n) * sizeof(double));
    for (int32_t i = std::max(n, 1); i < dstCount; i++)
        dst[i] = std::max(dst[i], dst[i - 1]);
}

// Uniform knots with periodic (closed) or clamped ends.
void numtUniformKnots(double* knots, int32_t order, int32_t count, int32_t closed) {
    if (!knots || count <= 0) return;
    KxPaUniform(knots, nullptr, order, count, closed ? 1 : 0);
    if (closed)
        KxPaEndsPeriodic(knots, nullptr, order, count, 1);
    else
        KxPaEndsMultiple(knots, nullptr, order, count, 0);
}

struct NumtMesh {
    KxNuMeshData* d;
    int32_t knotsU, knotsV;
};
NumtMesh numtMesh(void* mesh, int32_t cu, int32_t ou, int32_t clu, int32_t cv, int32_t ov, int32_t clv) {
    return NumtMesh{KxNuMeshDataOf(mesh), KxNuMeshKnotCount(cu, ou, clu != 0),
                    KxNuMeshKnotCount(cv, ov, clv != 0)};
}
bool numtReady(const NumtMesh& m, int32_t cu, int32_t cv) {
    return m.d && m.d->points && m.d->knotsU && m.d->knotsV && m.d->countU == cu && m.d->countV == cv &&
           cu > 0 && cv > 0;
}

// ---- control polygon ----

bool numtMatches(const NumtCurve& c, const NumtCurve& first) {
    return c.count == first.count && (c.closed != 0) == (first.closed != 0);
}

int32_t numtCtrlSize(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou, int32_t* clu,
                     int32_t* cv, int32_t* ov, int32_t*) {
    if (!numtBegin(mesh, c)) return 0;
    NumtCurve first = numtCurve(c->curves[0]);
    int32_t rows = 1;
    for (int32_t i = 1; i < c->count; i++)
        if (numtMatches(numtCurve(c->curves[i]), first)) rows++;
    if (rows < 2 || first.count < 1) {
        numtRelease(mesh, c);
        return 0;
    }
    *cu = first.count, *ou = first.order, *clu = first.closed;
    *cv = rows;
    // A fresh mesh has no order across yet.
    *ov = std::max(2, std::min(*ov, rows));
    return 1;
}

int32_t numtCtrlBuild(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou, int32_t clu,
                      int32_t cv, int32_t ov, int32_t clv) {
    NumtMesh m = numtMesh(mesh, cu, ou, clu, cv, ov, clv);
    if (!numtReady(m, cu, cv)) {
        numtRelease(mesh, c);
        return 0;
    }
    NumtCurve first = numtCurve(c->curves[0]);
    numtCopyKnots(m.d->knotsU, m.knotsU, first);
    numtUniformKnots(m.d->knotsV, ov, cv, clv);
    int32_t row = 0;
    for (int32_t i = 0; i < c->count && row < cv; i++) {
        NumtCurve k = i == 0 ? first : numtCurve(c->curves[i]);
        if (i > 0 && !numtMatches(k, first)) continue;
        for (int32_t u = 0; u < cu; u++)
            numtPut(&m.d->points[row * cu + u], numtCarry(k.obj, numtXyz(k.points[u])), k.points[u].w);
        row++;
    }
    numtRelease(mesh, c);
    return 1;
}

// ---- cross-section ----

void numtDropCopies(KxNuMeshConstruction* c) {
    auto* copies = static_cast<void**>(c->methodData);
    for (int32_t i = 0; copies && copies[i]; i++)
        KxObjectDelete(copies[i]);
    KxFreeMem(copies);
    c->methodData = nullptr;
}

int32_t numtCrossSize(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou, int32_t* clu,
                      int32_t* cv, int32_t* ov, int32_t* clv) {
    if (!numtBegin(mesh, c)) return 0;
    auto* copies = static_cast<void**>(KxAllocMem(uint64_t(c->count + 1) * sizeof(void*), KxMEMF_CLEAR));
    if (!copies) {
        numtRelease(mesh, c);
        return 0;
    }
    c->methodData = copies;
    for (int32_t i = 0; i < c->count; i++) {
        copies[i] = reinterpret_cast<void*>(KxSendMsgA3(c->curves[i], KxRM_COPY, 0, 0, nullptr));
        // Every section is needed: the counts below and the build go by the construction curves.
        if (!copies[i]) {
            numtDropCopies(c);
            numtRelease(mesh, c);
            return 0;
        }
    }
    if (!KxSendClassMsgA(KxCLID_NURBS, KxNUCM_UNIFY, copies)) {
        numtDropCopies(c);
        numtRelease(mesh, c);
        return 0;
    }
    int32_t count = 1000000000, order = 2, closed = 1;
    for (int32_t i = 0; i < c->count; i++) {
        NumtCurve k = numtCurve(copies[i]);
        count = std::min(count, k.count);
        order = std::max(order, k.order);
        if (!k.closed) closed = 0;
    }
    if (count < 1) {
        numtDropCopies(c);
        numtRelease(mesh, c);
        return 0;
    }
    *cu = count, *ou = order, *clu = closed;
    *ov = *ov == 2 ? 2 : 4;
    *cv = (*clv || *ov == 2) ? c->count : c->count + 2;
    return 1;
}

int32_t numtCrossBuild(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou, int32_t clu,
                       int32_t cv, int32_t ov, int32_t clv) {
    NumtMesh m = numtMesh(mesh, cu, ou, clu, cv, ov, clv);
    auto* copies = static_cast<void**>(c->methodData);
    auto* work =
        static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(std::max(cv, 1)) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
    if (!copies || !work || !numtReady(m, cu, cv)) {
        KxFreeMem(work);
        numtDropCopies(c);
        numtRelease(mesh, c);
        return 0;
    }
    int32_t n = c->count;
    std::vector<NumtCurve> sections(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; j++)
        sections[size_t(j)] = numtCurve(copies[j]);
    numtCopyKnots(m.d->knotsU, m.knotsU, sections[0]);
    numtUniformKnots(m.d->knotsV, ov, cv, clv);
    bool ok = true;
    for (int32_t u = 0; u < cu && ok; u++) {
        for (int32_t j = 0; j < n; j++) {
            const KxVECTOR4& p = sections[size_t(j)].points[u];
            KxVECTOR4 q;
            numtPut(&q, numtCarry(c->curves[j], numtXyz(p)), p.w);
            if (ov == 2) {
                m.d->points[j * cu + u] = q;
                continue;
            }
            int32_t slot = clv ? j : (j == 0 ? 0 : (j == n - 1 ? n + 1 : j + 1));
            if (slot < cv) work[slot] = q;
        }
        if (ov == 2) continue;
        ok = clv ? KxInverseClosed(work, work, m.d->knotsV, cv, 1, 1, 1) != 0
                 : KxInverse(work, work, m.d->knotsV, cv - ov + 1, 1, 1, 1) != 0;
        for (int32_t v = 0; v < cv && ok; v++)
            m.d->points[v * cu + u] = work[v];
    }
    KxFreeMem(work);
    numtDropCopies(c);
    numtRelease(mesh, c);
    return ok ? 1 : 0;
}

// ---- sweep ----

int32_t numtSweepSize(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou, int32_t* clu,
                      int32_t* cv, int32_t* ov, int32_t* clv) {
    if (!numtBegin(mesh, c)) return 0;
    NumtCurve x = numtCurve(c->curves[0]), p = numtCurve(c->curves[1]);
    if (x.count < 1 || p.count < 1) {
        numtRelease(mesh, c);
        return 0;
    }
    *cu = x.count, *ou = x.order, *clu = x.closed;
    *cv = p.count, *ov = p.order, *clv = p.closed;
    return 1;
}

int32_t numtSweepBuild(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou, int32_t clu,
                       int32_t cv, int32_t ov, int32_t clv) {
    NumtMesh m = numtMesh(mesh, cu, ou, clu, cv, ov, clv);
    NumtCurve x = numtCurve(c->curves[0]), path = numtCurve(c->curves[1]);
    if (!numtReady(m, cu, cv) || x.count < cu || path.count < cv) {
        numtRelease(mesh, c);
        return 0;
    }
    auto tangent = [&](int32_t i) {
        KxVECTOR t{0, 0, 1};
        KxNuPolygonTangent(&t, path.points, path.count, i, path.closed);
        return numtCarryDir(path.obj, t);
    };
    const KxVECTOR zAxis{0, 0, 1};
    KxVECTOR dPrev = tangent(0);
    KxVECTOR qPrev = numtCarry(path.obj, numtXyz(path.points[0]));
    for (int32_t i = 0; i < cv; i++) {
        KxVECTOR d = tangent(i);
        KxVECTOR q = numtCarry(path.obj, numtXyz(path.points[i]));
        KxMATRIX r;
        KxMxRotate2V(&r, &dPrev, &d, &zAxis);
        for (int32_t u = 0; u < cu; u++) {
            double w = x.points[u].w * path.points[i].w;
            if (i == 0) {
                numtPut(&m.d->points[u], numtCarry(x.obj, numtXyz(x.points[u])), w);
                continue;
            }
            KxVECTOR v = numtSub(numtXyz(m.d->points[(i - 1) * cu + u]), qPrev);
            KxMxFTransformL(&v, &r);
            numtPut(&m.d->points[i * cu + u], numtAdd(v, q), w);
        }
        dPrev = d;
        qPrev = q;
    }
    numtCopyKnots(m.d->knotsU, m.knotsU, x);
    numtCopyKnots(m.d->knotsV, m.knotsV, path);
    numtRelease(mesh, c);
    return 1;
}

// ---- rail ----

// The primary rail is the one with more points (the first when both have as many).
bool numtPrimaryIsSecond(const NumtCurve& first, const NumtCurve& second) {
    return second.count > first.count;
}

int32_t numtRailSize(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou, int32_t* clu,
                     int32_t* cv, int32_t* ov, int32_t* clv) {
    if (!numtBegin(mesh, c)) return 0;
    NumtCurve profile = numtCurve(c->curves[0]);
    NumtCurve a = numtCurve(c->curves[1]);
    // Two rails at most: a third and further curves take no part.
    if (c->count >= 3) {
        NumtCurve b = numtCurve(c->curves[2]);
        if (numtPrimaryIsSecond(a, b)) std::swap(a, b);
        *clv = a.closed && b.closed;
    } else {
        *clv = a.closed;
    }
    if (profile.count < 1 || a.count < 1) {
        numtRelease(mesh, c);
        return 0;
    }
    *cu = profile.count, *ou = profile.order, *clu = profile.closed;
    *cv = a.count;
    // The knots across are the primary rail's: so is the order.
    *ov = std::min(a.order, a.count);
    return 1;
}

struct NumtFrame {
    KxVECTOR o, u, n, v;
};

int32_t numtRailBuild(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou, int32_t clu,
                      int32_t cv, int32_t ov, int32_t clv) {
    NumtMesh m = numtMesh(mesh, cu, ou, clu, cv, ov, clv);
    NumtCurve x = numtCurve(c->curves[0]);
    NumtCurve a = numtCurve(c->curves[1]);
    if (!numtReady(m, cu, cv) || x.count < cu || a.count < 1) {
        numtRelease(mesh, c);
        return 0;
    }
    if (c->count == 2) {
        if (a.count < cv) {
            numtRelease(mesh, c);
            return 0;
        }
        KxVECTOR qPrev = numtCarry(a.obj, numtXyz(a.points[0]));
        for (int32_t i = 0; i < cv; i++) {
            KxVECTOR q = numtCarry(a.obj, numtXyz(a.points[i]));
            for (int32_t u = 0; u < cu; u++) {
                double w = x.points[u].w * a.points[i].w;
                if (i == 0)
                    numtPut(&m.d->points[u], numtCarry(x.obj, numtXyz(x.points[u])), w);
                else
                    numtPut(&m.d->points[i * cu + u],
                            numtAdd(numtXyz(m.d->points[(i - 1) * cu + u]), numtSub(q, qPrev)), w);
            }
            qPrev = q;
        }
        numtCopyKnots(m.d->knotsU, m.knotsU, x);
        numtCopyKnots(m.d->knotsV, m.knotsV, a);
        numtRelease(mesh, c);
        return 1;
    }
    NumtCurve b = numtCurve(c->curves[2]);
    if (numtPrimaryIsSecond(a, b)) std::swap(a, b);
    int32_t ca = a.count;
    if (ca < cv) {
        numtRelease(mesh, c);
        return 0;
    }
    void* temp = nullptr;
    const KxVECTOR4* bPoints = b.points;
    if (b.count != ca) {
        temp = KxObjectCreate(KxCLID_NURBS, KxNUA_Points, b.points, KxNUA_Knots, b.knots, KxNUA_Closed,
                              b.closed, KxNUA_Count, b.count, KxNUA_Order, b.order, KxTAG_END);
        if (!temp) {
            numtRelease(mesh, c);
            return 0;
        }
        KxSendMsgA3(temp, KxPRIMM_REPARAM, 0, 0, KxArgWord(ca));
        NumtCurve t = numtCurve(temp);
        if (t.count != ca) {
            KxObjectDelete(temp);
            numtRelease(mesh, c);
            return 0;
        }
        bPoints = t.points;
    }
    auto frameAt = [&](int32_t i, const NumtFrame* prev) {
        NumtFrame f;
        f.o = numtCarry(a.obj, numtXyz(a.points[i]));
        KxVECTOR bi = numtCarry(b.obj, numtXyz(bPoints[i]));
        f.u = numtSub(bi, f.o);
        KxVECTOR w = i < ca - 1 ? numtSub(numtCarry(a.obj, numtXyz(a.points[i + 1])), f.o)
                                : (prev ? prev->v : KxVECTOR{0, 0, 1});
        f.n = numtUnit(numtCross(w, f.u));
        f.v = numtUnit(numtCross(f.u, f.n));
        return f;
    };
    NumtFrame prev = frameAt(0, nullptr);
    for (int32_t i = 0; i < cv; i++) {
        NumtFrame f = frameAt(i, &prev);
        double uu = numtDot(prev.u, prev.u);
        for (int32_t u = 0; u < cu; u++) {
            double w = x.points[u].w * a.points[i].w;
            if (i == 0) {
                numtPut(&m.d->points[u], numtCarry(x.obj, numtXyz(x.points[u])), w);
                continue;
            }
            // The previous frame's coordinates of the point, placed in the new frame.
            KxVECTOR r = numtSub(numtXyz(m.d->points[(i - 1) * cu + u]), prev.o);
            double px = uu > 0 ? numtDot(r, prev.u) / uu : 0;
            double py = numtDot(r, prev.n), pz = numtDot(r, prev.v);
            KxVECTOR p =
                numtAdd(numtAdd(f.o, numtScale(px, f.u)), numtAdd(numtScale(py, f.n), numtScale(pz, f.v)));
            numtPut(&m.d->points[i * cu + u], p, w);
        }
        prev = f;
    }
    numtCopyKnots(m.d->knotsU, m.knotsU, x);
    numtCopyKnots(m.d->knotsV, m.knotsV, a);
    if (temp) KxObjectDelete(temp);
    numtRelease(mesh, c);
    return 1;
}

// ---- rotate ----

int32_t numtRotateSize(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou, int32_t* clu,
                       int32_t* cv, int32_t* ov, int32_t* clv) {
    if (!numtBegin(mesh, c)) return 0;
    NumtCurve profile = numtCurve(c->curves[1]);
    if (profile.count < 1) {
        numtRelease(mesh, c);
        return 0;
    }
    if (c->count == 2) {
        *cu = 8, *ou = 4, *clu = 1;
        int32_t count = 0, order = 0;
        KxGetAttrs(mesh, KxNUMA_RotateCountU, &count, KxNUMA_RotateOrderU, &order, KxTAG_END);
        if (count > 0) *cu = count;
        if (order > 0) *ou = order;
    } else {
        NumtCurve path = numtCurve(c->curves[2]);
        if (path.count < 1) {
            numtRelease(mesh, c);
            return 0;
        }
        *cu = path.count, *clu = path.closed, *ou = path.order;
    }
    *ou = std::min(*ou, *cu);
    *cv = profile.count, *clv = profile.closed, *ov = profile.order;
    return 1;
}

struct NumtAxis {
    void* obj;
    double param(KxVECTOR p) const {
        KxVECTOR out{0, 0, 0};
        KxSendMsgA3(obj, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&p), 1, &out);
        return out.x;
    }
    KxVECTOR at(double t) const {
        KxVECTOR rec{t, 0, 0}, out{0, 0, 0};
        KxSendMsgA3(obj, KxPRIMM_EVALUATEEXT, 0, reinterpret_cast<intptr_t>(&rec), &out);
        return out;
    }
    KxVECTOR dir(double t) const {
        t = t > 1 ? 0.99999 : (t < 0 ? 0.00001 : t);
        KxVECTOR rec{t, 0, 0}, out{0, 0, 0};
        KxSendMsgA3(obj, KxPRIMM_DERIVE, 0, reinterpret_cast<intptr_t>(&rec), &out);
        return numtUnit(out);
    }
};

KxVECTOR numtToAbs(void* obj, KxVECTOR p) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
    return p;
}

int32_t numtRotateBuild(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou, int32_t clu,
                        int32_t cv, int32_t ov, int32_t clv) {
    NumtMesh m = numtMesh(mesh, cu, ou, clu, cv, ov, clv);
    NumtCurve profile = numtCurve(c->curves[1]);
    bool withPath = c->count >= 3;
    NumtCurve path = withPath ? numtCurve(c->curves[2]) : NumtCurve{};
    if (!numtReady(m, cu, cv) || profile.count < cv || (withPath && path.count < cu)) {
        numtRelease(mesh, c);
        return 0;
    }
    NumtAxis axis{c->curves[0]};
    numtCopyKnots(m.d->knotsV, m.knotsV, profile);
    if (withPath) {
        numtCopyKnots(m.d->knotsU, m.knotsU, path);
    } else {
        KxPaUniform(m.d->knotsU, m.d->points, ou, cu, clu ? 1 : 0);
        KxPaEndsPeriodic(m.d->knotsU, m.d->points, ou, cu, clu ? 1 : 0);
    }
    // The reference frame of the path and the turn that aligns the profile with its first point.
    KxVECTOR a0{0, 0, 0}, d0{0, 0, 1}, e0{1, 0, 0}, b0{0, 1, 0};
    KxMATRIX align;
    bool aligned = false;
    std::vector<double> gLen(static_cast<size_t>(cu), 0.0);
    std::vector<double> theta(static_cast<size_t>(cu), 0.0), height(static_cast<size_t>(cu), 0.0);
    if (withPath) {
        KxVECTOR q0 = numtToAbs(path.obj, numtXyz(path.points[0]));
        double t0 = axis.param(q0);
        a0 = axis.at(t0);
        d0 = axis.dir(t0);
        KxVECTOR r0 = numtSub(q0, a0);
        e0 = numtUnit(r0);
        b0 = numtUnit(numtCross(d0, e0));
        KxVECTOR a0Obj = a0, d0Obj = d0;
        KxSendMsgA3(profile.obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &a0Obj);
        KxSendMsgA3(profile.obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &d0Obj);
        d0Obj = numtUnit(d0Obj);
        double best = 1000000;
        int32_t chosen = -1;
        for (int32_t k = 0; k < profile.count; k++) {
            KxVECTOR f = numtSub(numtXyz(profile.points[k]), a0Obj);
            if (numtLength(f) <= 0.0001) continue;
            double along = std::fabs(numtDot(f, d0Obj));
            if (along < best) best = along, chosen = k;
        }
        if (chosen >= 0) {
            KxVECTOR p = numtToAbs(profile.obj, numtXyz(profile.points[chosen]));
            KxVECTOR a = axis.at(axis.param(p));
            KxVECTOR pa = numtSub(p, a);
            if (numtLength(pa) > 0.000001) {
                const KxVECTOR zAxis{0, 0, 1};
                KxVECTOR from = numtUnit(pa), to = numtUnit(r0);
                KxMxWarp2VUnit(&align, &a, &from, &to, &zAxis);
                aligned = true;
            }
        }
        double firstLen = 0;
        for (int32_t j = 0; j < cu; j++) {
            KxVECTOR g = numtSub(numtToAbs(path.obj, numtXyz(path.points[j])), a0);
            height[size_t(j)] = numtDot(g, d0);
            KxVECTOR perp = numtSub(g, numtScale(height[size_t(j)], d0));
            KxVECTOR pu = numtUnit(perp);
            double cosine = std::clamp(numtDot(pu, e0), -1.0, 1.0);
            double th = std::acos(cosine);
            if (numtDot(pu, b0) < 0) th = 2 * 3.1415926536 - th;
            theta[size_t(j)] = th;
            gLen[size_t(j)] = numtLength(perp);
            if (j == 0) firstLen = gLen[0];
        }
        for (int32_t j = 1; j < cu; j++)
            gLen[size_t(j)] /= std::max(0.00000001, firstLen);
    }
    for (int32_t k = 0; k < cv; k++) {
        KxVECTOR pk = numtToAbs(profile.obj, numtXyz(profile.points[k]));
        double tk = axis.param(pk);
        KxVECTOR ak = axis.at(tk);
        KxVECTOR dk = axis.dir(tk);
        if (withPath && aligned) KxMxFTransform(&pk, &align);
        KxVECTOR rk = numtSub(pk, ak);
        double rho = numtLength(rk);
        KxVECTOR ek = numtUnit(rk), bk = numtUnit(numtCross(dk, rk));
        KxVECTOR4* row = &m.d->points[k * cu];
        for (int32_t j = 0; j < cu; j++) {
            double th, s, h = 0, w;
            if (withPath) {
                th = theta[size_t(j)];
                s = j == 0 ? rho : gLen[size_t(j)] * rho;
                h = height[size_t(j)];
                w = profile.points[k].w * path.points[j].w;
            } else {
                th = 2 * 3.1415926536 * j / cu;
                s = rho;
                w = profile.points[k].w;
            }
            KxVECTOR p = numtAdd(
                numtAdd(ak, numtScale(s, numtAdd(numtScale(std::cos(th), ek), numtScale(std::sin(th), bk)))),
                numtScale(h, dk));
            KxSendMsgA3(mesh, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
            numtPut(&row[j], p, w);
        }
        if (!withPath && ou == 4 && clu && rho > 1e-20) KxInverseClosed(row, row, m.d->knotsU, cu, 1, 0, 1);
    }
    numtRelease(mesh, c);
    return 1;
}

} // namespace

int32_t KxNuMeshSweepSize(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou,
                          int32_t* clu, int32_t* cv, int32_t* ov, int32_t* clv) {
    return numtSweepSize(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshSweepBuild(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou,
                           int32_t clu, int32_t cv, int32_t ov, int32_t clv) {
    return numtSweepBuild(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshRailSize(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou,
                         int32_t* clu, int32_t* cv, int32_t* ov, int32_t* clv) {
    return numtRailSize(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshRailBuild(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou,
                          int32_t clu, int32_t cv, int32_t ov, int32_t clv) {
    return numtRailBuild(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshRotateSize(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou,
                           int32_t* clu, int32_t* cv, int32_t* ov, int32_t* clv) {
    return numtRotateSize(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshRotateBuild(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou,
                            int32_t clu, int32_t cv, int32_t ov, int32_t clv) {
    return numtRotateBuild(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshCrossSectionSize(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou,
                                 int32_t* clu, int32_t* cv, int32_t* ov, int32_t* clv) {
    return numtCrossSize(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshCrossSectionBuild(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou,
                                  int32_t clu, int32_t cv, int32_t ov, int32_t clv) {
    return numtCrossBuild(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshCtrlPolygonSize(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou,
                                int32_t* clu, int32_t* cv, int32_t* ov, int32_t* clv) {
    return numtCtrlSize(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
int32_t KxNuMeshCtrlPolygonBuild(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t ou,
                                 int32_t clu, int32_t cv, int32_t ov, int32_t clv) {
    return numtCtrlBuild(cl, mesh, c, cu, ou, clu, cv, ov, clv);
}
