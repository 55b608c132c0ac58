// kxnurbs: evaluation, derivatives, closest point, moving frame, wireframe samples and measures.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kxnurbsint.h"
#include "kxshapeint.h"

namespace {

inline KxVECTOR nuevSub(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline double nuevDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR nuevXyz(const KxVECTOR4& p) {
    return KxVECTOR{p.x, p.y, p.z};
}
inline double nuevParam(const void* p2) {
    return p2 ? static_cast<const KxVECTOR*>(p2)->x : 0.0;
}

// A direction into space 0 absolute, 2 parent; other codes leave it in object space.
void nuevDirToSpace(void* obj, int64_t space, KxVECTOR* v) {
    if (space == 0)
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, v);
    else if (space == 2)
        KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, v);
}

// The library needs at least two points (a single point is the curve).
bool nuevUsable(const KxNurbsData* d) {
    return d->points && d->knots && d->count >= 2 && d->order >= 2 && d->knotCount >= d->count + d->order;
}

// ---- point and tangent ----

int64_t nuevEvaluate(void* obj, KxNurbsData* d, int64_t space, const void* param, KxVECTOR* out) {
    if (!out) return reinterpret_cast<intptr_t>(obj);
    *out = KxVECTOR{0, 0, 0};
    if (nuevUsable(d)) {
        KxVECTOR4 r{};
        KxNuEvalG(&r, d->points, d->knots, KxNurbsMapParam(d, nuevParam(param)), d->order, d->count,
                  KxNurbsClosed(d));
        *out = nuevXyz(r);
    } else if (d->points && d->count == 1) {
        *out = nuevXyz(d->points[0]);
    }
    KxShapeToSpace(obj, space, out);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t nuevDerive(void* obj, KxNurbsData* d, int64_t space, const void* param, KxVECTOR* out) {
    if (!out) return reinterpret_cast<intptr_t>(obj);
    *out = KxVECTOR{0, 0, 0};
    if (nuevUsable(d)) {
        double u = std::clamp(nuevParam(param), 0.0, 1.0);
        KxNuDeriveG(out, d->points, d->knots, KxNurbsMapParam(d, u), d->order, d->count, KxNurbsClosed(d), 1);
    }
    nuevDirToSpace(obj, space, out);
    VNorm(out);
    return reinterpret_cast<intptr_t>(obj);
}

// ---- moving frame ----

void nuevFrame(void* obj, KxNurbsData* d, int64_t space, double u, KxVECTOR frame[4]) {
    KxVECTOR pos{0, 0, 0};
    KxVECTOR param{u, 0, 0};
    nuevEvaluate(obj, d, space, &param, &pos);
    KxVECTOR tan{1, 0, 0}, nor{0, 1, 0}, bin{0, 0, 1};
    if (nuevUsable(d)) {
        int32_t k = std::min<int32_t>(d->order, d->count);
        int32_t n = d->count;
        int32_t closed = KxNurbsClosed(d);
        double t = std::clamp(KxNurbsMapParam(d, u), 0.0, 1.0);
        double local = KxNuGetLocalParam(&t, d->knots, k, n, closed);
        KxVECTOR prev{};
        KxNuDerive(&prev, d->points, d->knots, d->knots[k - 1], k - 1, k, n, 1);
        tan = prev;
        VGetPerpVect(&tan, &nor, &bin);
        auto turn = [&](const KxVECTOR& next) {
            KxMATRIX m;
            KxMxRotate2V(&m, &prev, &next, &bin);
            KxMxFTransform(&tan, &m);
            KxMxFTransform(&nor, &m);
            KxMxFTransform(&bin, &m);
            prev = next;
        };
        int32_t i = k;
        int32_t last = d->knotCount - 1;
        for (; i <= last && local > d->knots[i]; i++) {
            KxVECTOR next{};
            KxNuDerive(&next, d->points, d->knots, d->knots[i], i, k, n, 1);
            turn(next);
        }
        KxVECTOR at{};
        KxNuDerive(&at, d->points, d->knots, local, i - 1, k, n, 1);
        turn(at);
    }
    nuevDirToSpace(obj, space, &tan);
    nuevDirToSpace(obj, space, &nor);
    nuevDirToSpace(obj, space, &bin);
    VNorm(&tan);
    VNorm(&nor);
    VNorm(&bin);
    frame[0] = pos;
    frame[1] = tan;
    frame[2] = nor;
    frame[3] = bin;
}

// ---- closest point ----

struct NuevSearch {
    void* obj;
    KxNurbsData* d;
    KxVECTOR x;           // the point, absolute space
    const KxVECTOR4* pts; // control points in absolute space
    int32_t k;
    double best = 1e20;
    double bestLocal = 0;
    bool improved = false;
};

KxVECTOR nuevAt(const NuevSearch& s, double local, int32_t span) {
    KxVECTOR4 r{};
    KxNuEval(&r, s.pts, s.d->knots, local, span, s.k, s.d->count);
    return nuevXyz(r);
}

// Samples [a, c] of span in steps, keeping the nearest point of the polyline.
void nuevSearchSpan(NuevSearch& s, int32_t span, double a, double c, int32_t steps) {
    double h = (c - a) / steps;
    KxVECTOR q = nuevAt(s, a, span);
    for (int32_t i = 1; i <= steps; i++) {
        KxVECTOR p = nuevAt(s, a + i * h, span);
        KxVECTOR e = nuevSub(p, q);
        double len = std::sqrt(nuevDot(e, e));
        KxVECTOR xq = nuevSub(s.x, q);
        double f = len > DBL_MIN ? nuevDot(e, xq) / len : 0.0;
        if (len <= DBL_MIN || f <= 0) {
            double dist = nuevDot(xq, xq);
            if (dist < s.best) {
                s.best = dist;
                s.bestLocal = a + (i - 1) * h;
                s.improved = true;
            }
        } else if (len >= f) {
            double dist = std::max(0.0, nuevDot(xq, xq) - f * f);
            if (dist < s.best) {
                s.best = dist;
                s.bestLocal = a + i * h - (1 - f / len) * h;
                s.improved = true;
            }
        }
        q = p;
    }
}

// End candidates of an open curve: the point may lie beyond either end.
void nuevEnds(void* obj, KxNurbsData* d, const KxVECTOR& x, double* best, double* u) {
    auto evalAbs = [&](double t) {
        KxVECTOR p{0, 0, 0}, prm{t, 0, 0};
        nuevEvaluate(obj, d, 0, &prm, &p);
        return p;
    };
    KxVECTOR p0 = evalAbs(0), p1 = evalAbs(0.001);
    KxVECTOR dv = nuevSub(p0, p1);
    double l = std::sqrt(nuevDot(dv, dv));
    VNorm(&dv);
    KxVECTOR xp = nuevSub(x, p0);
    double m = nuevDot(dv, xp);
    double scale = l <= 1e-20 ? 1e17 : 0.001 / l;
    if (m > -1e-20) {
        *best = std::max(0.0, nuevDot(xp, xp) - m * m);
        *u = -m * scale;
    }
    p0 = evalAbs(1);
    p1 = evalAbs(0.999);
    dv = nuevSub(p0, p1);
    l = std::sqrt(nuevDot(dv, dv));
    VNorm(&dv);
    xp = nuevSub(x, p0);
    m = nuevDot(dv, xp);
    scale = l <= 1e-20 ? 1e17 : 0.001 / l;
    double off = nuevDot(xp, xp) - m * m;
    if (m >= 0 && off < *best) {
        *best = std::max(0.0, off);
        *u = 1 + m * scale;
    } else if (m < 0 && nuevDot(xp, xp) < *best) {
        *best = nuevDot(xp, xp);
        *u = 1;
    }
}

int64_t nuevMapToParam(KxClass* cl, void* obj, KxNurbsData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = static_cast<KxVECTOR*>(args);
    auto* given = reinterpret_cast<const KxVECTOR*>(p1);
    if (!out) return 1;
    *out = KxVECTOR{0, 0, 0};
    if (!given || !nuevUsable(d)) return 1;
    bool closed = KxNurbsClosed(d);
    int32_t mode = int32_t(p2);
    if (!closed && mode != 0) {
        int32_t extrapolation = 0;
        KxTagItem q[] = {{KxPRIMA_Extrapolation, 0, reinterpret_cast<intptr_t>(&extrapolation)},
                         {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxRM_GET, 0, 0, q);
        if (extrapolation) return KxInheritA3(cl, obj, KxPRIMM_MAPTOPARAMSPACE, p1, p2, args);
    }
    KxVECTOR x = *given;
    int32_t n = d->count;
    int32_t k = std::min<int32_t>(d->order, n);
    int32_t steps = k == 2 ? 1 : 50;
    double best = 1e20, u = 0;
    if (!closed && mode != 0) nuevEnds(obj, d, x, &best, &u);
    int32_t spans = closed ? n : n - k + 1;
    if (spans <= 0) return 1;
    std::vector<KxVECTOR4> pts(static_cast<size_t>(n));
    std::vector<double> bound(static_cast<size_t>(spans));
    std::vector<uint8_t> seen(static_cast<size_t>(spans), 0);
    for (int32_t i = 0; i < n; i++) {
        KxVECTOR p = nuevXyz(d->points[i]);
        KxShapeToAbs(obj, &p);
        pts[size_t(i)] = KxVECTOR4{p.x, p.y, p.z, d->points[i].w};
    }
    for (int32_t j = 0; j < spans; j++) {
        KxVECTOR c{0, 0, 0};
        for (int32_t i = 0; i < k; i++) {
            const KxVECTOR4& p = pts[size_t((j + i) % n)];
            c.x += p.x / k;
            c.y += p.y / k;
            c.z += p.z / k;
        }
        double r = 0;
        for (int32_t i = 0; i < k; i++) {
            KxVECTOR e = nuevSub(nuevXyz(pts[size_t((j + i) % n)]), c);
            r = std::max(r, std::sqrt(nuevDot(e, e)));
        }
        KxVECTOR xc = nuevSub(x, c);
        bound[size_t(j)] = std::sqrt(nuevDot(xc, xc)) - r;
    }
    NuevSearch s{obj, d, x, pts.data(), k};
    s.best = best;
    auto nextSpan = [&]() {
        double limit = std::sqrt(s.best);
        int32_t pick = -1;
        for (int32_t j = 0; j < spans; j++)
            if (!seen[size_t(j)] && bound[size_t(j)] < limit &&
                (pick < 0 || bound[size_t(j)] < bound[size_t(pick)]))
                pick = j;
        return pick;
    };
    int32_t bestSpan = -1;
    const double* kn = d->knots;
    for (int32_t pass = 0, j = nextSpan(); pass < spans && j >= 0; pass++, j = nextSpan()) {
        s.improved = false;
        nuevSearchSpan(s, k - 1 + j, kn[k + j - 1], kn[k + j], steps);
        if (s.improved) bestSpan = j;
        seen[size_t(j)] = 1;
    }
    if (bestSpan >= 0) {
        double p = s.bestLocal;
        if (k != 2) {
            int32_t b = bestSpan;
            double e = kn[k + b - 1], f = kn[k + b], h = (f - e) / 50;
            if (h / 2 > std::fabs(p - e)) {
                if (b > 0)
                    nuevSearchSpan(s, k + b - 2, std::max(kn[k + b - 2], e - h), e, 50);
                else if (closed) {
                    double kk = kn[spans + k - 1];
                    nuevSearchSpan(s, spans + k - 2, std::max(kn[spans + k - 2], kk - h), kk, 50);
                }
                nuevSearchSpan(s, k + b - 1, e, p + h, 50);
            } else if (h / 2 > std::fabs(p - f)) {
                if (b < spans - 1)
                    nuevSearchSpan(s, k + b, f, std::min(kn[k + b + 1], f + h), 50);
                else if (closed)
                    nuevSearchSpan(s, k - 1, kn[k - 1], std::min(kn[k], kn[k - 1] + h), 50);
                nuevSearchSpan(s, k + b - 1, p - h, f, 50);
            } else {
                nuevSearchSpan(s, k + b - 1, p - h, p + h, 50);
            }
            p = s.bestLocal;
        }
        u = KxNuLToG(kn, p, k, n, closed);
    }
    KxVECTOR frame[4];
    nuevFrame(obj, d, 0, std::clamp(u, 0.0, 1.0), frame);
    KxVECTOR xp = nuevSub(x, frame[0]);
    *out = KxVECTOR{u, nuevDot(xp, frame[2]), nuevDot(xp, frame[3])};
    return 1;
}

// ---- wireframe samples ----

int64_t nuevWire(void* obj, KxNurbsData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = reinterpret_cast<KxVECTOR*>(p2);
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t total = KxTagVal(tags, KxPRIMA_EvalTotalU, 0);
    int64_t space = KxTagVal(tags, KxPRIMA_EvalSpace, 1);
    if (!p1 || !out || total <= 0 || !nuevUsable(d)) return reinterpret_cast<intptr_t>(obj);
    int32_t big = int32_t(std::min<int64_t>(total, 0x7fffffff));
    int32_t n = d->count;
    int32_t written = 0;
    if (d->order == 2) {
        for (int32_t i = 0; i < big; i++) {
            int32_t idx = big < 2 ? 0 : int32_t(std::floor(double(n - 1) * i / (big - 1) + 0.5));
            out[i] = nuevXyz(d->points[std::clamp(idx, 0, n - 1)]);
        }
        written = big;
    } else {
        int32_t k = std::min<int32_t>(d->order, n);
        bool closed = KxNurbsClosed(d);
        bool part = d->min > 0 || d->max < 1;
        int32_t spans = closed ? n : n - k + 1;
        int32_t m = closed ? big / n : (big - 1) / std::max(1, spans);
        if (m > 0 && spans > 0) {
            // The library writes whole spans; a scratch array keeps it inside the caller's N slots.
            std::vector<KxVECTOR> buf(size_t(spans) * size_t(m) + 2);
            if (closed)
                written =
                    part ? KxNuEvalCurve3DMinMax(buf.data(), d->points, d->knots, k, n, 1, m, d->min, d->max)
                         : KxNuEvalCurve3D(buf.data(), d->points, d->knots, k, n, 1, m);
            else
                written = part ? KxNuEvalCurve3DToEndMinMax(buf.data(), d->points, d->knots, k, n, 0, m,
                                                            d->min, d->max)
                               : KxNuEvalCurve3DToEnd(buf.data(), d->points, d->knots, k, n, 0, m);
            written = std::clamp(written, 0, big);
            memcpy(out, buf.data(), size_t(written) * sizeof(KxVECTOR));
        }
        if (written == 0) {
            out[0] = nuevXyz(d->points[0]);
            written = 1;
        }
        for (int32_t i = written; i < big; i++)
            out[i] = out[written - 1];
    }
    for (int32_t i = 0; i < big; i++)
        KxShapeToSpace(obj, space, &out[i]);
    return reinterpret_cast<intptr_t>(obj);
}

// ---- measures ----

int64_t nuevBox(KxNurbsData* d, double* out) {
    if (!out) return 1;
    for (int32_t i = 0; i < 6; i++)
        out[i] = 0;
    if (!d->points || d->count <= 0) return 1;
    std::vector<KxVECTOR> pts(static_cast<size_t>(d->count));
    for (int32_t i = 0; i < d->count; i++)
        pts[size_t(i)] = nuevXyz(d->points[i]);
    KxShapeBox(pts.data(), d->count, out);
    return 1;
}

void nuevCog(const KxNurbsData* d, KxVECTOR* out) {
    *out = KxVECTOR{0, 0, 0};
    if (!d->points || d->count <= 0) return;
    for (int32_t i = 0; i < d->count; i++) {
        out->x += d->points[i].x;
        out->y += d->points[i].y;
        out->z += d->points[i].z;
    }
    if (d->count > 1) {
        out->x /= d->count;
        out->y /= d->count;
        out->z /= d->count;
    }
}

int64_t nuevSize(void* obj, KxNurbsData* d, double* out) {
    if (!out) return 1;
    *out = 0;
    KxVECTOR cog{0, 0, 0};
    KxTagItem q[] = {{KxPRIMA_CenterOfGravity, 0, reinterpret_cast<intptr_t>(&cog)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxRM_GET, 0, 0, q);
    for (int32_t i = 0; d->points && i < d->count; i++) {
        KxVECTOR p = nuevXyz(d->points[i]);
        KxShapeToAbs(obj, &p);
        KxVECTOR e = nuevSub(p, cog);
        *out = std::max(*out, std::sqrt(nuevDot(e, e)));
    }
    return 1;
}

} // namespace

int64_t KxNurbsEvalMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    KxNurbsData* d = static_cast<KxNurbsData*>(KxInstData(cl, obj));
    *handled = true;
    switch (method) {
    case KxPRIMM_EVALUATE:
        return nuevEvaluate(obj, d, p1, reinterpret_cast<const void*>(p2), static_cast<KxVECTOR*>(args));
    case KxPRIMM_DERIVE:
        return nuevDerive(obj, d, p1, reinterpret_cast<const void*>(p2), static_cast<KxVECTOR*>(args));
    case KxPRIMM_MAPTOPARAMSPACE: return nuevMapToParam(cl, obj, d, p1, p2, args);
    case KxPRIMM_GETFREENETFRAME:
        if (args)
            nuevFrame(obj, d, p1, nuevParam(reinterpret_cast<const void*>(p2)), static_cast<KxVECTOR*>(args));
        return 1;
    case KxPRIMM_EVALUATEROW: return nuevWire(obj, d, p1, p2, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return nuevBox(d, static_cast<double*>(args));
    case KxPRIMM_COMPUTESIZE: return nuevSize(obj, d, static_cast<double*>(args));
    case KxPRIMM_COMPUTECOG:
        if (args) nuevCog(d, static_cast<KxVECTOR*>(args));
        return 1;
    default: *handled = false; return 0;
    }
}
