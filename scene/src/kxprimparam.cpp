// kxprim mapping of points to parameter space: a shrinking-grid search for single points and a prepared
// grid of evaluated samples in a bounding-sphere scan for many points.
#include <cmath>
#include <cstring>

#include "kx/kxboba.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxinvmap.h"
#include "kxprimint.h"

namespace {

int32_t paramAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

KxVECTOR paramEval(void* obj, int64_t space, double u, double v, double w) {
    KxVECTOR at = {u, v, w}, out = {0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_EVALUATEEXT, space, reinterpret_cast<intptr_t>(&at), &out);
    return out;
}

KxVECTOR paramSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double paramDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
double paramLen(const KxVECTOR& a) {
    return std::sqrt(paramDot(a, a));
}
KxVECTOR paramCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
KxVECTOR paramScale(const KxVECTOR& a, double f) {
    return {a.x * f, a.y * f, a.z * f};
}
KxVECTOR paramUnit(const KxVECTOR& a) {
    double l = paramLen(a);
    return l > KxDBL_MINNORM ? paramScale(a, 1 / l) : a;
}

// The free net frame at the parameters, in absolute space.
KxCOORDSYS paramFrame(void* obj, double u, double v, double w) {
    KxVECTOR at = {u, v, w};
    KxCOORDSYS f{};
    KxSendMsgA3(obj, KxPRIMM_GETFREENETFRAME, 0, reinterpret_cast<intptr_t>(&at), &f);
    return f;
}

// ---- direct search ----

int64_t paramDirect(void* obj, const KxVECTOR* p, int64_t extended, KxVECTOR* out) {
    KxMATRIX m;
    KxMxIdentity(&m);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
    int32_t dims = paramAttr(obj, KxPRIMA_Dimensions);
    if (dims < 1) return 0;
    bool closed[3] = {paramAttr(obj, KxPRIMA_ClosedU) != 0, dims >= 2 && paramAttr(obj, KxPRIMA_ClosedV) != 0,
                      false};
    int32_t cx[3] = {paramAttr(obj, KxPRIMA_ComplexityU), dims >= 2 ? paramAttr(obj, KxPRIMA_ComplexityV) : 1,
                     dims >= 3 ? paramAttr(obj, KxPRIMA_ComplexityW) : 1};
    double limLo[3], limHi[3], lo[3], hi[3], step[3];
    for (int32_t k = 0; k < 3; k++) {
        bool used = k < dims;
        bool wide = used && extended && !closed[k];
        limLo[k] = used ? (wide ? -1.0 : 0.0) : 0.0;
        limHi[k] = used ? (wide ? 2.0 : 1.0) : 0.0;
        lo[k] = limLo[k];
        hi[k] = limHi[k];
        // a complexity of 0 or less counts as 1
        step[k] = (hi[k] - lo[k]) * 0.5 / (cx[k] > 0 ? cx[k] : 1);
    }
    KxVECTOR result = {lo[0], lo[1], lo[2]};
    double best = 99999999.0;
    bool done = false;
    for (int32_t pass = 0; pass < 20 && !done; pass++) {
        double at[3];
        for (at[2] = lo[2]; !done && at[2] <= hi[2]; at[2] += step[2]) {
            for (at[1] = lo[1]; !done && at[1] <= hi[1]; at[1] += step[1]) {
                for (at[0] = lo[0]; !done && at[0] <= hi[0]; at[0] += step[0]) {
                    KxVECTOR q = paramEval(obj, 1, at[0], at[1], at[2]);
                    KxMxFTransform(&q, &m);
                    KxVECTOR d = paramSub(q, *p);
                    double d2 = paramDot(d, d);
                    if (d2 < best) {
                        result = {at[0], at[1], at[2]};
                        if (d2 < 1e-7) done = true;
                        best = d2;
                    }
                    if (step[0] <= 0) break;
                }
                if (step[1] <= 0) break;
            }
            if (step[2] <= 0) break;
        }
        if (done) break;
        double r[3] = {result.x, result.y, result.z};
        for (int32_t k = 0; k < dims && k < 3; k++) {
            double a = r[k] - step[k] / 2, b = r[k] + step[k] / 2;
            lo[k] = a < limLo[k] ? limLo[k] : a;
            hi[k] = b > limHi[k] ? limHi[k] : b;
            step[k] = (hi[k] - lo[k]) / 2;
        }
    }
    if (dims <= 2) {
        KxCOORDSYS f = paramFrame(obj, result.x, result.y, result.z);
        KxVECTOR d = paramSub(*p, f.origin);
        if (dims == 1) result.y = paramDot(d, f.yaxis);
        result.z = paramDot(d, f.zaxis);
    }
    *out = result;
    return 1;
}

// ---- prepared grid ----

void paramFreeGrid(KxInverseMapGrid* g) {
    if (!g) return;
    KxBoBaScanFree(g->scan);
    KxFreeMem(g->samples);
    KxFreeMem(g->cells);
    KxFreeMem(g);
}

// Distance from p to the segment a-b, with the position t along it (0 before a, 1 past b).
double paramSegment(const KxVECTOR& p, const KxVECTOR& a, const KxVECTOR& b, double* t) {
    KxVECTOR e = paramSub(b, a), d = paramSub(p, a);
    double l2 = paramDot(e, e);
    double s = l2 > 0 ? paramDot(d, e) / l2 : 0;
    if (s <= 0) {
        *t = 0;
        return paramLen(d);
    }
    if (s >= 1) {
        *t = 1;
        return paramLen(paramSub(p, b));
    }
    *t = s;
    return paramLen(paramSub(d, paramScale(e, s)));
}

int32_t paramTestCurve(void* payload, double* best, const double* point) {
    auto* c = static_cast<KxInverseMapCell*>(payload);
    KxVECTOR p = {point[0], point[1], point[2]};
    const KxVECTOR& a = *c->corner[0];
    KxVECTOR d = paramSub(p, a);
    double s = paramDot(d, c->dir), dist, local;
    if (s < 0) {
        dist = paramLen(d);
        local = 0;
    } else if (s > c->length) {
        dist = paramLen(paramSub(p, *c->corner[1]));
        local = 1;
    } else {
        double h = paramDot(d, d) - s * s;
        dist = std::sqrt(h > 0 ? h : 0);
        local = s / c->length;
    }
    if (!(dist < *best)) return 0;
    *best = dist;
    c->grid->local[0] = local;
    return 1;
}

int32_t paramTestSurface(void* payload, double* best, const double* point) {
    auto* c = static_cast<KxInverseMapCell*>(payload);
    KxInverseMapGrid* g = c->grid;
    KxVECTOR p = {point[0], point[1], point[2]};
    const KxVECTOR &c0 = *c->corner[0], &c1 = *c->corner[1], &c2 = *c->corner[2], &c3 = *c->corner[3];
    bool won = false;
    KxVECTOR d0 = paramSub(p, c0);
    double e = paramDot(d0, c->dual1[0]), f = paramDot(d0, c->dual2[0]);
    if (e > 0 && e < 1 && f > 0 && f < 1 && e + f <= 0.5) {
        double dist = std::fabs(paramDot(d0, c->normal[0]));
        if (dist < *best) {
            *best = dist;
            g->local[0] = e;
            g->local[1] = f;
            won = true;
        }
    }
    KxVECTOR d2 = paramSub(p, c2);
    double gg = paramDot(d2, c->dual1[1]), h = paramDot(d2, c->dual2[1]);
    if (gg > 0 && gg < 1 && h > 0 && h < 1 && gg + h <= 0.5) {
        double dist = std::fabs(paramDot(d2, c->normal[1]));
        if (dist < *best) {
            *best = dist;
            g->local[0] = gg;
            g->local[1] = 1 - h;
            return 1;
        }
    }
    if (won) return 1;
    struct Edge {
        const KxVECTOR *a, *b;
        int32_t kind;
    } edges[] = {{&c0, &c1, 0}, {&c0, &c3, 1}, {&c1, &c3, 2}, {&c2, &c3, 3}, {&c0, &c2, 4}};
    for (const Edge& ed : edges) {
        double t;
        double dist = paramSegment(p, *ed.a, *ed.b, &t);
        if (!(dist < *best)) continue;
        *best = dist;
        won = true;
        static const double lu[5][2] = {{1, 0}, {1, 1}, {0, 1}, {1, 0}, {0, 1}}; // factors of t
        static const double lc[5][2] = {{0, 0}, {0, 0}, {1, 0}, {0, 1}, {0, 0}}; // constants
        g->local[0] = lc[ed.kind][0] + lu[ed.kind][0] * t;
        g->local[1] = lc[ed.kind][1] + lu[ed.kind][1] * t;
    }
    return won ? 1 : 0;
}

// Trilinear position inside a cell of eight corners (index u + 2v + 4w).
KxVECTOR paramTrilinear(const KxVECTOR* c, double a, double b, double d) {
    KxVECTOR out = {0, 0, 0};
    for (int32_t i = 0; i < 8; i++) {
        double f = ((i & 1) ? a : 1 - a) * ((i & 2) ? b : 1 - b) * ((i & 4) ? d : 1 - d);
        out.x += c[i].x * f;
        out.y += c[i].y * f;
        out.z += c[i].z * f;
    }
    return out;
}

// Searches a trilinear (sub-)cell: offset and size in cell units.
bool paramSolid(const KxVECTOR* corners, int32_t depth, const double* offset, double size, const KxVECTOR& p,
                double* best, double* local) {
    KxVECTOR q[3][3][3];
    for (int32_t a = 0; a < 3; a++)
        for (int32_t b = 0; b < 3; b++)
            for (int32_t d = 0; d < 3; d++)
                q[a][b][d] = paramTrilinear(corners, a * 0.5, b * 0.5, d * 0.5);
    bool won = false;
    if (depth == 0) {
        for (int32_t a = 0; a < 2; a++)
            for (int32_t b = 0; b < 2; b++)
                for (int32_t d = 0; d < 2; d++) {
                    const KxVECTOR& c = q[a][b][d];
                    double dist = paramLen(paramSub(p, c));
                    if (!(dist < *best)) continue;
                    *best = dist;
                    won = true;
                    KxVECTOR edge[3] = {paramSub(q[a + 1][b][d], c), paramSub(q[a][b + 1][d], c),
                                        paramSub(q[a][b][d + 1], c)};
                    int32_t idx[3] = {a, b, d};
                    for (int32_t k = 0; k < 3; k++) {
                        double l = paramLen(edge[k]);
                        double along = l > 0 ? paramDot(paramSub(p, c), edge[k]) / (l * l) : 0;
                        local[k] = offset[k] + (idx[k] + along) * size * 0.5;
                    }
                }
        return won;
    }
    for (int32_t a = 0; a < 2; a++)
        for (int32_t b = 0; b < 2; b++)
            for (int32_t d = 0; d < 2; d++) {
                KxVECTOR sub[8];
                double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
                for (int32_t i = 0; i < 8; i++) {
                    sub[i] = q[a + (i & 1)][b + ((i >> 1) & 1)][d + ((i >> 2) & 1)];
                    const double v[3] = {sub[i].x, sub[i].y, sub[i].z};
                    for (int32_t k = 0; k < 3; k++) {
                        if (v[k] < lo[k]) lo[k] = v[k];
                        if (v[k] > hi[k]) hi[k] = v[k];
                    }
                }
                const double pv[3] = {p.x, p.y, p.z};
                bool near = true;
                for (int32_t k = 0; k < 3 && near; k++) {
                    double out = pv[k] < lo[k] ? lo[k] - pv[k] : (pv[k] > hi[k] ? pv[k] - hi[k] : 0);
                    near = out <= *best;
                }
                if (!near) continue;
                double off[3] = {offset[0] + a * size * 0.5, offset[1] + b * size * 0.5,
                                 offset[2] + d * size * 0.5};
                if (paramSolid(sub, depth - 1, off, size * 0.5, p, best, local)) won = true;
            }
    return won;
}

int32_t paramTestSolid(void* payload, double* best, const double* point) {
    auto* c = static_cast<KxInverseMapCell*>(payload);
    KxVECTOR corners[8];
    for (int32_t i = 0; i < 8; i++)
        corners[i] = *c->corner[i];
    KxVECTOR p = {point[0], point[1], point[2]};
    double offset[3] = {0, 0, 0}, local[3];
    if (!paramSolid(corners, 4, offset, 1.0, p, best, local)) return 0;
    std::memcpy(c->grid->local, local, sizeof(local));
    return 1;
}

void paramTriangle(const KxVECTOR& e, const KxVECTOR& f, KxVECTOR* normal, KxVECTOR* dual1, KxVECTOR* dual2) {
    *normal = paramUnit(paramCross(e, f));
    KxVECTOR a = paramUnit(paramCross(f, *normal)), b = paramUnit(paramCross(*normal, e));
    double da = paramDot(e, a), db = paramDot(f, b);
    bool bad = false;
    if (da > 1e-8)
        a = paramScale(a, 1 / da);
    else
        bad = true;
    if (db > 1e-8)
        b = paramScale(b, 1 / db);
    else
        bad = true;
    *dual1 = a;
    *dual2 = b;
    if (bad) *normal = {1e7, 0, 0};
}

KxInverseMapGrid* paramBuild(void* obj, int64_t extended) {
    int32_t dims = paramAttr(obj, KxPRIMA_Dimensions);
    if (dims <= 0) return nullptr;
    if (dims > 3) dims = 3;
    auto* g = static_cast<KxInverseMapGrid*>(KxAllocMem(sizeof(KxInverseMapGrid), KxMEMF_CLEAR));
    if (!g) return nullptr;
    g->dimension = dims;
    g->object = obj;
    bool closedU = paramAttr(obj, KxPRIMA_ClosedU) != 0;
    bool closedV = dims >= 2 && paramAttr(obj, KxPRIMA_ClosedV) != 0;
    auto cplx = [&](uint32_t tag) {
        int32_t c = paramAttr(obj, tag);
        return c > 0 ? c : 1; // a complexity of 0 counts as 1
    };
    int32_t cu = cplx(KxPRIMA_ComplexityU);
    int32_t cv = dims >= 2 ? cplx(KxPRIMA_ComplexityV) : 1;
    int32_t cw = dims >= 3 ? cplx(KxPRIMA_ComplexityW) : 1;
    for (int32_t k = 0; k < 3; k++) {
        g->low[k] = 0;
        g->high[k] = k < dims ? 1 : 0;
        g->n[k] = 1;
    }
    if (dims == 3) {
        double t = std::pow(1000.0 / (double(cu) * double(cv) * double(cw)), 0.3333333333333333);
        int32_t m = t >= 1 ? int32_t(t) : 1;
        g->n[0] = m * (cu - 1 + (closedU ? 1 : 0)) + 1;
        g->n[1] = m * (cv - 1 + (closedV ? 1 : 0)) + 1;
        g->n[2] = m * (cw - 1) + 1;
    } else if (dims == 2) {
        if (extended && !closedU) {
            cu = 3 * cu - 2;
            g->low[0] = -1;
            g->high[0] = 2;
        }
        if (extended && !closedV) {
            cv = 3 * cv - 2;
            g->low[1] = -1;
            g->high[1] = 2;
        }
        g->n[0] = closedU ? 2 * cu + 1 : 2 * cu - 1;
        g->n[1] = closedV ? 2 * cv + 1 : 2 * cv - 1;
    } else {
        if (extended && !closedU && paramAttr(obj, KxPRIMA_Extrapolation) != 0) {
            cu = 3 * cu - 2;
            g->low[0] = -1;
            g->high[0] = 2;
        }
        g->n[0] = 80 * (cu - 1 + (closedU ? 1 : 0)) + 1;
        if (extended && !closedU && paramAttr(obj, KxPRIMA_Extrapolation) == 0) {
            g->endExtension = 1;
            KxVECTOR p0 = paramEval(obj, 0, 0, 0, 0), p1 = paramEval(obj, 0, 0.001, 0, 0);
            KxVECTOR q0 = paramEval(obj, 0, 1, 0, 0), q1 = paramEval(obj, 0, 0.999, 0, 0);
            double ls = paramLen(paramSub(p0, p1)), le = paramLen(paramSub(q0, q1));
            g->startDir = paramUnit(paramSub(p0, p1));
            g->endDir = paramUnit(paramSub(q0, q1));
            g->startScale = ls > 1e-20 ? 0.001 / ls : 1e17;
            g->endScale = le > 1e-20 ? 0.001 / le : 1e17;
        }
    }
    // at least two samples along every used parameter, so that there are cells
    for (int32_t k = 0; k < dims; k++)
        if (g->n[k] < 2) g->n[k] = 2;
    for (int32_t k = 0; k < 3; k++)
        g->step[k] = g->n[k] > 1 ? (g->high[k] - g->low[k]) / (g->n[k] - 1) : 0;
    int64_t samples = int64_t(g->n[0]) * g->n[1] * g->n[2];
    int64_t cells = int64_t(g->n[0] - 1) * (dims >= 2 ? g->n[1] - 1 : 1) * (dims >= 3 ? g->n[2] - 1 : 1);
    if (samples > (int64_t(1) << 26) || cells <= 0) {
        paramFreeGrid(g);
        KX_FAIL("kxprim", __LINE__, nullptr, "kxprim: parameter grid of %lld samples refused",
                static_cast<long long>(samples));
    }
    g->sampleCount = int32_t(samples);
    g->cellCount = int32_t(cells);
    g->samples = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(samples) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    g->cells = static_cast<KxInverseMapCell*>(KxAllocMem(uint64_t(cells) * sizeof(KxInverseMapCell), 0));
    g->scan = KxBoBaScanAlloc();
    if (!g->samples || !g->cells || !g->scan) {
        paramFreeGrid(g);
        return nullptr;
    }
    auto at = [g](int32_t i, int32_t j, int32_t k) {
        return &g->samples[(int64_t(k) * g->n[1] + j) * g->n[0] + i];
    };
    for (int32_t k = 0; k < g->n[2]; k++)
        for (int32_t j = 0; j < g->n[1]; j++)
            for (int32_t i = 0; i < g->n[0]; i++)
                *at(i, j, k) = paramEval(obj, 0, g->low[0] + i * g->step[0], g->low[1] + j * g->step[1],
                                         g->low[2] + k * g->step[2]);
    int32_t cellIndex = 0;
    int32_t nk = dims >= 3 ? g->n[2] - 1 : 1, nj = dims >= 2 ? g->n[1] - 1 : 1;
    for (int32_t k = 0; k < nk; k++)
        for (int32_t j = 0; j < nj; j++)
            for (int32_t i = 0; i < g->n[0] - 1; i++) {
                KxInverseMapCell* c = &g->cells[cellIndex++];
                std::memset(c, 0, sizeof(*c));
                c->iu = i;
                c->iv = j;
                c->iw = k;
                c->grid = g;
                int32_t corners = dims == 1 ? 2 : (dims == 2 ? 4 : 8);
                for (int32_t q = 0; q < corners; q++)
                    c->corner[q] = at(i + (q & 1), j + ((q >> 1) & 1), k + ((q >> 2) & 1));
                if (dims == 1) {
                    KxVECTOR e = paramSub(*c->corner[1], *c->corner[0]);
                    double l = paramLen(e);
                    c->length = l == 0 ? 1e-7 : l;
                    c->dir = paramUnit(e);
                } else if (dims == 2) {
                    const KxVECTOR &c0 = *c->corner[0], &c1 = *c->corner[1], &c2 = *c->corner[2],
                                   &c3 = *c->corner[3];
                    paramTriangle(paramSub(c1, c0), paramSub(c3, c1), &c->normal[0], &c->dual1[0],
                                  &c->dual2[0]);
                    paramTriangle(paramSub(c3, c2), paramSub(c0, c2), &c->normal[1], &c->dual1[1],
                                  &c->dual2[1]);
                }
                KxVECTOR centre = {0, 0, 0};
                for (int32_t q = 0; q < corners; q++)
                    centre = {centre.x + c->corner[q]->x, centre.y + c->corner[q]->y,
                              centre.z + c->corner[q]->z};
                centre = paramScale(centre, 1.0 / corners);
                double radius = 0;
                for (int32_t q = 0; q < corners; q++) {
                    double r = paramLen(paramSub(*c->corner[q], centre));
                    if (r > radius) radius = r;
                }
                const double cc[3] = {centre.x, centre.y, centre.z};
                if (!KxBoBaAddLeaf(g->scan, cc, radius, c)) {
                    paramFreeGrid(g);
                    return nullptr;
                }
            }
    if (!KxBoBaScanPrepare(g->scan)) {
        paramFreeGrid(g);
        return nullptr;
    }
    return g;
}

double paramDistAt(void* obj, const KxVECTOR& p, double u, double v, double w) {
    return paramLen(paramSub(paramEval(obj, 0, u, v, w), p));
}

double paramClamp(double x, double lo, double hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

int64_t paramFast(void* obj, const KxVECTOR* pp, KxInverseMapGrid* g, KxVECTOR* out) {
    const KxVECTOR& p = *pp;
    const double point[3] = {p.x, p.y, p.z};
    g->local[0] = g->local[1] = g->local[2] = 0;
    if (g->dimension == 1) {
        double best = 1e9;
        auto* c = static_cast<KxInverseMapCell*>(KxBoBaScan(g->scan, paramTestCurve, point, &best));
        double u = c ? (c->iu + g->local[0]) * g->step[0] + g->low[0] : g->low[0];
        best = paramDistAt(obj, p, u, 0, 0);
        bool refine = true;
        if (g->endExtension) {
            bool startWon = false;
            KxVECTOR d = paramSub(p, g->samples[0]);
            double h = paramDot(d, g->startDir);
            if (h > 0) {
                double q = paramDot(d, d) - h * h, dist = std::sqrt(q > 0 ? q : 0);
                if (dist < best) {
                    u = -h * g->startScale;
                    best = dist;
                    startWon = true;
                }
            }
            d = paramSub(p, g->samples[g->sampleCount - 1]);
            double e = paramDot(d, g->endDir);
            double q = paramDot(d, d) - e * e, dist = std::sqrt(q > 0 ? q : 0);
            if (e > 0 && dist < best) {
                u = 1 + e * g->endScale;
                refine = false;
            } else if (startWon) {
                refine = false;
            }
        }
        if (refine) {
            double step = g->step[0] / 4;
            for (int32_t i = 0; i < 6; i++, step /= 2) {
                double a = paramDistAt(obj, p, u - step, 0, 0);
                if (a < best) {
                    best = a;
                    u -= step;
                    continue;
                }
                double b = paramDistAt(obj, p, u + step, 0, 0);
                if (b < best) {
                    best = b;
                    u += step;
                }
            }
        }
        KxCOORDSYS f = paramFrame(obj, paramClamp(u, 0, 1), 0, 0);
        KxVECTOR d = paramSub(p, f.origin);
        *out = {u, paramDot(d, f.yaxis), paramDot(d, f.zaxis)};
        return 1;
    }
    if (g->dimension == 2) {
        double best = 1e7;
        auto* c = static_cast<KxInverseMapCell*>(KxBoBaScan(g->scan, paramTestSurface, point, &best));
        double u = c ? (c->iu + g->local[0]) * g->step[0] + g->low[0] : g->low[0];
        double v = c ? (c->iv + g->local[1]) * g->step[1] + g->low[1] : g->low[1];
        best = paramDistAt(obj, p, u, v, 0);
        double e = g->step[0] / 4, f = g->step[1] / 4;
        for (int32_t pass = 0; pass < 5; pass++, e /= 2, f /= 2) {
            double bu = u, bv = v;
            for (int32_t a = -1; a <= 1; a++)
                for (int32_t b = -1; b <= 1; b++) {
                    double tu = paramClamp(u + a * e, g->low[0], g->high[0]);
                    double tv = paramClamp(v + b * f, g->low[1], g->high[1]);
                    if (tu == u && tv == v) continue; // the current best is never closer than itself
                    double dist = paramDistAt(obj, p, tu, tv, 0);
                    if (dist < best) {
                        best = dist;
                        bu = tu;
                        bv = tv;
                    }
                }
            u = bu;
            v = bv;
        }
        KxCOORDSYS fr = paramFrame(obj, u, v, 0);
        *out = {u, v, paramDot(paramSub(p, fr.origin), fr.zaxis)};
        return 1;
    }
    double best = 1e7;
    auto* c = static_cast<KxInverseMapCell*>(KxBoBaScan(g->scan, paramTestSolid, point, &best));
    if (!c) {
        *out = {g->low[0], g->low[1], g->low[2]};
        return 1;
    }
    *out = {(c->iu + g->local[0]) * g->step[0] + g->low[0], (c->iv + g->local[1]) * g->step[1] + g->low[1],
            (c->iw + g->local[2]) * g->step[2] + g->low[2]};
    return 1;
}

int64_t paramComputeCoords(void* obj, const double* values) {
    KxVarAttr* va = KxPrimFindVarAttr(obj, KxPRIMA_ParamCoords, 0);
    if (!va) {
        if (!KxSendMsgA3(obj, KxPRIMM_NEWVARATTR, KxPRIMA_ParamCoords, 0, KxArgWord(3))) return 0;
        va = KxPrimFindVarAttr(obj, KxPRIMA_ParamCoords, 0);
        if (!va) return 0;
    }
    int32_t nu = paramAttr(obj, KxPRIMA_CountU), nv = paramAttr(obj, KxPRIMA_CountV), nw = 1;
    if (paramAttr(obj, KxPRIMA_Dimensions) >= 3) nw = paramAttr(obj, KxPRIMA_CountW);
    if (nv < 1) nv = 1;
    if (nw < 1) nw = 1;
    for (int32_t i = 0; i < nw; i++)
        for (int32_t j = 0; j < nv; j++)
            for (int32_t k = 0; k < nu; k++) {
                int64_t n = (int64_t(i) * nv + j) * nu + k;
                if (n >= va->count || va->itemDoubles < 3) return reinterpret_cast<intptr_t>(obj);
                KxVECTOR q = paramEval(obj, 0, double(k) / (nu > 1 ? nu - 1 : 1),
                                       double(j) / (nv > 1 ? nv - 1 : 1), double(i) / (nw > 1 ? nw - 1 : 1));
                KxVECTOR r;
                paramDirect(obj, &q, 0, &r);
                double* e = va->data + n * va->itemDoubles;
                e[0] = r.x;
                e[1] = r.y;
                e[2] = values ? values[n] : r.z;
            }
    return reinterpret_cast<intptr_t>(obj);
}

} // namespace

int64_t KxPrimParamMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_MAPTOPARAMSPACE: {
        auto* p = reinterpret_cast<const KxVECTOR*>(p1);
        if (!p || !args)
            KX_FAIL("kxprim", __LINE__, 0, "kxprim: mapping to parameters without a point or result");
        return paramDirect(obj, p, p2, static_cast<KxVECTOR*>(args));
    }
    case KxPRIMM_BEGINMAPTOPARAMSPACE:
        return reinterpret_cast<intptr_t>(paramBuild(obj, reinterpret_cast<intptr_t>(args)));
    case KxPRIMM_MAPTOPARAMSPACEFAST: {
        auto* p = reinterpret_cast<const KxVECTOR*>(p1);
        auto* g = reinterpret_cast<KxInverseMapGrid*>(p2);
        if (!p || !g || !args)
            KX_FAIL("kxprim", __LINE__, 0, "kxprim: fast mapping without a point, grid or result");
        return paramFast(obj, p, g, static_cast<KxVECTOR*>(args));
    }
    case KxPRIMM_ENDMAPTOPARAMSPACE: paramFreeGrid(static_cast<KxInverseMapGrid*>(args)); return 1;
    case KxPRIMM_COMPUTEPARAMCOORDS: return paramComputeCoords(obj, static_cast<const double*>(args));
    default: *handled = false; return 0;
    }
}
