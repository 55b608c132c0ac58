// kxprim evaluations derived from KxPRIMM_EVALUATE: tangents, normals, frames, evaluation outside the
// parameter domain and whole isoparametric lines.
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxprimint.h"

namespace {
constexpr double evalStep = 0.001;
constexpr uint32_t evalIndexUTag = 140536; // KxPRIMA_IndexU
constexpr uint32_t evalLowU = 140794, evalHighU = 140795, evalLowV = 140796, evalHighV = 140797;
constexpr uint32_t evalPairsTag = 141003; // KxPRIMA_EvalUVs
constexpr uint32_t evalTangents = 140088; // KxPRIMM_TANGENTS
constexpr uint32_t evalBeginFast = 140023, evalEndFast = 140063, evalFastEvaluate = 140064;
constexpr uint32_t evalPrepareOpt = 140196, evalEndOpt = 140197, evalOptEvaluate = 140198;

int32_t evalAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

bool evalAt(void* obj, int64_t space, double u, double v, double w, KxVECTOR* out) {
    KxVECTOR uvw = {u, v, w};
    *out = KxVECTOR{0, 0, 0};
    return KxSendMsgA3(obj, KxPRIMM_EVALUATE, space, reinterpret_cast<intptr_t>(&uvw), out) != 0;
}

bool evalIsZero(const KxVECTOR& v) {
    return VLen(&v) <= KxDBL_MINNORM;
}

KxVECTOR evalUnit(KxVECTOR v) {
    TNorm(&v);
    return v;
}

KxVECTOR evalDiff(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}

int64_t evalDerive(void* obj, int64_t space, const KxVECTOR* uvw, KxVECTOR* out) {
    double u = uvw->x < 0.999 ? uvw->x : 0.999;
    KxVECTOR a, b;
    evalAt(obj, space, u, uvw->y, uvw->z, &a);
    evalAt(obj, space, u + evalStep, uvw->y, uvw->z, &b);
    *out = evalUnit(evalDiff(b, a));
    return 1;
}

int64_t evalNormal(void* obj, int64_t space, const KxVECTOR* uvw, KxVECTOR* out) {
    double u = uvw->x < 0.999 ? uvw->x : 0.999, v = uvw->y < 0.999 ? uvw->y : 0.999, w = uvw->z;
    KxVECTOR p, a, b, corner;
    evalAt(obj, space, u, v, w, &p);
    evalAt(obj, space, u + evalStep, v, w, &a);
    evalAt(obj, space, u + evalStep, v + evalStep, w, &corner);
    if (evalIsZero(evalDiff(p, a))) a = corner;
    evalAt(obj, space, u, v + evalStep, w, &b);
    if (evalIsZero(evalDiff(p, b))) b = corner;
    KxVECTOR du = evalDiff(a, p), dv = evalDiff(b, p);
    if (evalIsZero(du)) du = {1, 0, 0};
    if (evalIsZero(dv)) dv = {0, 1, 0};
    KxVECTOR n;
    VCross(&n, &dv, &du);
    *out = evalUnit(n);
    return 1;
}

// Directions towards u + d, u - d, v + d, v - d.
void evalNeighbours(void* obj, int64_t space, const KxVECTOR* uvw, KxVECTOR* t) {
    bool closed[2] = {evalAttr(obj, KxPRIMA_ClosedU) != 0, evalAttr(obj, KxPRIMA_ClosedV) != 0};
    KxVECTOR p;
    evalAt(obj, space, uvw->x, uvw->y, uvw->z, &p);
    const int32_t axis[4] = {0, 0, 1, 1};
    const double sign[4] = {1, -1, 1, -1};
    for (int32_t k = 0; k < 4; k++) {
        double q[3] = {uvw->x, uvw->y, uvw->z};
        double before = q[axis[k]];
        double moved = before + sign[k] * evalStep;
        t[k] = {0, 0, 0};
        if (moved < 0 || moved > 1) {
            if (closed[axis[k]])
                moved += moved < 0 ? 1 : -1;
            else if (before > 0 && before < 1)
                moved = moved < 0 ? 0 : 1;
            else
                continue;
        }
        q[axis[k]] = moved;
        KxVECTOR n;
        evalAt(obj, space, q[0], q[1], q[2], &n);
        KxVECTOR d = evalDiff(n, p), zero = {0, 0, 0};
        if (!VAEq(&d, &zero, 1e-8)) t[k] = evalUnit(d);
    }
}

void evalQuadrantNormals(void* obj, int64_t space, const KxVECTOR* uvw, KxVECTOR* q) {
    KxVECTOR t[4];
    evalNeighbours(obj, space, uvw, t);
    int32_t live = 0, which = -1;
    for (int32_t k = 0; k < 4; k++)
        if (!evalIsZero(t[k])) live++, which = k;
    if (live == 1) {
        KxVECTOR moved = *uvw;
        if (which == 0) moved.x += evalStep;
        if (which == 1) moved.x -= evalStep;
        if (which == 2) moved.y += evalStep;
        if (which == 3) moved.y -= evalStep;
        evalNeighbours(obj, space, &moved, t);
    }
    if (evalIsZero(t[0])) VSetNeg(&t[0], &t[1]);
    if (evalIsZero(t[1])) VSetNeg(&t[1], &t[0]);
    if (evalIsZero(t[2])) VSetNeg(&t[2], &t[3]);
    if (evalIsZero(t[3])) VSetNeg(&t[3], &t[2]);
    KxVECTOR c;
    q[0] = evalUnit(*VCross(&c, &t[0], &t[2]));
    q[1] = VAEq(&t[2], &t[3], 1e-8) ? q[0] : evalUnit(*VCross(&c, &t[3], &t[0]));
    if (VAEq(&t[0], &t[1], 1e-8)) {
        q[3] = q[1];
        q[2] = q[0];
    } else {
        q[3] = evalUnit(*VCross(&c, &t[1], &t[3]));
        q[2] = VAEq(&t[2], &t[3], 1e-8) ? q[3] : evalUnit(*VCross(&c, &t[2], &t[1]));
    }
}

int64_t evalFrame(void* obj, int64_t space, const KxVECTOR* uvw, KxCOORDSYS* f) {
    int32_t dims = evalAttr(obj, KxPRIMA_Dimensions);
    if (dims == 1) {
        KxVECTOR x;
        KxVECTOR zero = {0, 0, 0};
        evalDerive(obj, space, &zero, &x);
        KxVECTOR y, z;
        VGetPerpVect(&x, &y, &z);
        VCross(&z, &x, &y);
        KxVECTOR prev = x;
        int32_t n = evalAttr(obj, KxPRIMA_CountU);
        int32_t steps = int32_t(std::floor(n * uvw->x)) - 1;
        for (int32_t i = 1; i <= steps + 1; i++) {
            KxVECTOR d, at = {i <= steps && n > 1 ? double(i) / (n - 1) : uvw->x, uvw->y, uvw->z};
            if (i > steps) at = *uvw;
            evalDerive(obj, space, &at, &d);
            KxMATRIX r;
            KxMxRotate2V(&r, &prev, &d, &z);
            KxMxFTransformL(&x, &r);
            KxMxFTransformL(&y, &r);
            KxMxFTransformL(&z, &r);
            prev = d;
        }
        evalAt(obj, space, uvw->x, uvw->y, uvw->z, &f->origin);
        f->xaxis = x, f->yaxis = y, f->zaxis = z;
        return 1;
    }
    if (dims != 2 && dims != 3) return 0;
    KxVECTOR p, a, b;
    evalAt(obj, space, uvw->x, uvw->y, uvw->z, &p);
    evalAt(obj, space, uvw->x + evalStep, uvw->y, uvw->z, &a);
    evalAt(obj, space, uvw->x, uvw->y + evalStep, uvw->z, &b);
    KxVECTOR x = evalDiff(a, p), y = evalDiff(b, p), z;
    x = evalIsZero(x) ? KxVECTOR{1, 0, 0} : evalUnit(x);
    y = evalIsZero(y) ? KxVECTOR{0, 1, 0} : evalUnit(y);
    VCross(&z, &y, &x);
    f->origin = p, f->xaxis = x, f->yaxis = y, f->zaxis = evalUnit(z);
    return 1;
}

// Rule 0: the free net frame at the clamped parameters, its origin carried outwards.
int64_t evalFrameEx(void* obj, int64_t space, const KxVECTOR* uvw, KxCOORDSYS* f) {
    int32_t dims = evalAttr(obj, KxPRIMA_Dimensions);
    int32_t used = dims < 1 ? 1 : dims > 3 ? 3 : dims;
    double t[3] = {uvw->x, uvw->y, uvw->z}, clamped[3] = {t[0], t[1], t[2]}, inner[3] = {t[0], t[1], t[2]},
           dist[3] = {};
    bool any = false;
    for (int32_t k = 0; k < used; k++) {
        if (t[k] < 0) clamped[k] = 0, inner[k] = evalStep, dist[k] = -1000 * t[k], any = true;
        if (t[k] > 1) clamped[k] = 1, inner[k] = 1 - evalStep, dist[k] = 1000 * (t[k] - 1), any = true;
    }
    for (int32_t k = used; k < 3; k++)
        clamped[k] = inner[k] = 0;
    KxVECTOR c = {clamped[0], clamped[1], clamped[2]};
    if (!evalFrame(obj, space, &c, f)) return 0;
    if (any) {
        KxVECTOR in;
        evalAt(obj, space, inner[0], inner[1], inner[2], &in);
        KxVECTOR q = evalDiff(f->origin, in);
        const KxVECTOR* axes[3] = {&f->xaxis, &f->yaxis, &f->zaxis};
        for (int32_t k = 0; k < used; k++) {
            if (dist[k] == 0) continue;
            KxVECTOR step;
            VMul(&step, PMul(&q, axes[k]) * dist[k], axes[k]);
            VFAdd(&f->origin, &step);
        }
    }
    KxVECTOR off;
    if (dims == 1) {
        VFAdd(&f->origin, VMul(&off, t[1], &f->yaxis));
        VFAdd(&f->origin, VMul(&off, t[2], &f->zaxis));
    } else if (dims == 2) {
        VFAdd(&f->origin, VMul(&off, t[2], &f->zaxis));
    }
    return 1;
}

int64_t evalExt(void* obj, int64_t space, const KxVECTOR* uvw, KxVECTOR* out) {
    switch (evalAttr(obj, KxPRIMA_Extrapolation)) {
    case 0: {
        bool inside = uvw->x >= 0 && uvw->x <= 1 && uvw->y >= 0 && uvw->y <= 1 && uvw->z >= 0 && uvw->z <= 1;
        if (inside && evalAttr(obj, KxPRIMA_Dimensions) == 3)
            return evalAt(obj, space, uvw->x, uvw->y, uvw->z, out);
        KxCOORDSYS f;
        if (!evalFrameEx(obj, space, uvw, &f)) return 0;
        *out = f.origin;
        return 1;
    }
    case 1: {
        KxVECTOR c;
        KxPaClip(&c, uvw);
        return evalAt(obj, space, c.x, c.y, c.z, out);
    }
    case 2: {
        // Whole periods come from the given parameters, not from the reduced ones.
        KxVECTOR n, k;
        KxPaNormalize(&n, uvw);
        KxPaFloor(&k, uvw);
        int64_t r = evalAt(obj, space, n.x, n.y, n.z, out);
        if (k.x == 0 && k.y == 0 && k.z == 0) return r;
        KxVECTOR origin;
        evalAt(obj, space, 0, 0, 0, &origin);
        const double ks[3] = {k.x, k.y, k.z};
        for (int32_t i = 0; i < 3; i++) {
            if (ks[i] == 0) continue;
            KxVECTOR e;
            evalAt(obj, space, i == 0, i == 1, i == 2, &e);
            KxVECTOR d = evalDiff(e, origin), step;
            VFAdd(out, VMul(&step, ks[i], &d));
        }
        return r;
    }
    case 3: {
        KxVECTOR n;
        KxPaNormalize(&n, uvw);
        return evalAt(obj, space, n.x, n.y, n.z, out);
    }
    default: return 0;
    }
}

KxVECTOR evalWrap(void* obj, KxVECTOR p) {
    if (evalAttr(obj, KxPRIMA_ClosedU)) {
        while (p.x > 1)
            p.x -= 1;
        while (p.x < 0)
            p.x += 1;
    }
    if (evalAttr(obj, KxPRIMA_ClosedV)) {
        while (p.y > 1)
            p.y -= 1;
        while (p.y < 0)
            p.y += 1;
    }
    return p;
}

double evalRange(KxTagItem* tags, uint32_t tag, double def) {
    auto* v = reinterpret_cast<const double*>(KxTagVal(tags, tag, 0));
    return v ? *v : def;
}

// One isoparametric line: kind 0 points, 1 quadrant normals, 2 neighbour directions.
int64_t evalLine(void* obj, int64_t alongU, int64_t out, KxMsgArgs args, int32_t kind) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* dst = reinterpret_cast<KxVECTOR*>(out);
    if (!tags || !dst) KX_FAIL("kxprim", __LINE__, 0, "kxprim: line evaluation without tags or buffer");
    int32_t nU = int32_t(KxTagVal(tags, KxPRIMA_EvalTotalU, 0)),
            nV = int32_t(KxTagVal(tags, KxPRIMA_EvalTotalV, 0));
    int32_t iU = int32_t(KxTagVal(tags, evalIndexUTag, 0)), iV = int32_t(KxTagVal(tags, KxPRIMA_IndexV, 0));
    int64_t space = KxTagVal(tags, KxPRIMA_EvalSpace, 0);
    int32_t cU = evalAttr(obj, KxPRIMA_ClosedU) ? 1 : 0, cV = evalAttr(obj, KxPRIMA_ClosedV) ? 1 : 0;
    bool ranged = kind != 2;
    double lu = ranged ? evalRange(tags, evalLowU, 0) : 0, hu = ranged ? evalRange(tags, evalHighU, 1) : 1;
    double lv = ranged ? evalRange(tags, evalLowV, 0) : 0, hv = ranged ? evalRange(tags, evalHighV, 1) : 1;
    auto* pairs = ranged ? reinterpret_cast<double*>(KxTagVal(tags, evalPairsTag, 0)) : nullptr;
    int32_t n = alongU ? nU : nV;
    double divU = nU - 1 + cU > 1 ? nU - 1 + cU : 1, divV = nV - 1 + cV > 1 ? nV - 1 + cV : 1;
    for (int32_t k = 0; k < n; k++) {
        KxVECTOR uvw = alongU ? KxVECTOR{lu + (hu - lu) * k / divU, iV / divV, 0}
                              : KxVECTOR{iU / divU, lv + (hv - lv) * k / divV, 0};
        if (kind == 0)
            KxSendMsgA3(obj, KxPRIMM_EVALUATE, space, reinterpret_cast<intptr_t>(&uvw), &dst[k]);
        else
            KxSendMsgA3(obj, kind == 1 ? KxPRIMM_NORMALS : evalTangents, space,
                        reinterpret_cast<intptr_t>(&uvw), &dst[4 * k]);
        if (pairs) pairs[2 * k] = uvw.x, pairs[2 * k + 1] = uvw.y;
    }
    return reinterpret_cast<intptr_t>(obj);
}
} // namespace

int64_t KxPrimEvalMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled) {
    *handled = true;
    auto* uvw = reinterpret_cast<const KxVECTOR*>(p2);
    bool pointMessage = method == KxPRIMM_DERIVE || method == KxPRIMM_NORMAL || method == evalTangents ||
                        method == KxPRIMM_NORMALS || method == KxPRIMM_GETFREENETFRAME ||
                        method == KxPRIMM_GETFREENETFRAMEEX || method == KxPRIMM_EVALUATEEXT;
    if (pointMessage && (!uvw || !args))
        KX_FAIL("kxprim", __LINE__, 0, "kxprim: evaluation without parameters or result");
    switch (method) {
    case KxPRIMM_DERIVE: return evalDerive(obj, p1, uvw, static_cast<KxVECTOR*>(args));
    case KxPRIMM_NORMAL: return evalNormal(obj, p1, uvw, static_cast<KxVECTOR*>(args));
    case evalTangents: evalNeighbours(obj, p1, uvw, static_cast<KxVECTOR*>(args)); return 1;
    case KxPRIMM_NORMALS: evalQuadrantNormals(obj, p1, uvw, static_cast<KxVECTOR*>(args)); return 1;
    case KxPRIMM_GETFREENETFRAME: return evalFrame(obj, p1, uvw, static_cast<KxCOORDSYS*>(args));
    case KxPRIMM_GETFREENETFRAMEEX: return evalFrameEx(obj, p1, uvw, static_cast<KxCOORDSYS*>(args));
    case KxPRIMM_EVALUATEEXT: return evalExt(obj, p1, uvw, static_cast<KxVECTOR*>(args));
    case KxPRIMM_MAPFROMPARAMSPACE: {
        // p1 the parameter point, p2 the kind.
        auto* at = reinterpret_cast<const KxVECTOR*>(p1);
        if (!at || !args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: evaluation without parameters or result");
        KxVECTOR w = evalWrap(obj, *at);
        KxSendMsgA3(obj, KxPRIMM_EVALUATEEXT, p2, reinterpret_cast<intptr_t>(&w), args);
        return 1;
    }
    case evalFastEvaluate: {
        auto* at = reinterpret_cast<const KxVECTOR*>(p1);
        if (!at) KX_FAIL("kxprim", __LINE__, 0, "kxprim: evaluation without parameters");
        KxVECTOR w = evalWrap(obj, *at);
        KxSendMsgA3(obj, evalOptEvaluate, reinterpret_cast<intptr_t>(&w), p2, args);
        return 1;
    }
    case evalBeginFast: return KxSendMsgA3(obj, evalPrepareOpt, 0, 0, args);
    case evalEndFast: return KxSendMsgA3(obj, evalEndOpt, 0, 0, args);
    case evalPrepareOpt:
    case evalEndOpt:
    case evalOptEvaluate: return 0;
    case KxPRIMM_EVALUATE:
        if (args) *static_cast<KxVECTOR*>(args) = KxVECTOR{0, 0, 0};
        return 1;
    case KxPRIMM_EVALUATEROW: return evalLine(obj, p1, p2, args, 0);
    case KxPRIMM_EVALUATEROWNORMALS: return evalLine(obj, p1, p2, args, 1);
    case KxPRIMM_TANGENTSROW: return evalLine(obj, p1, p2, args, 2);
    default: *handled = false; return 0;
    }
}
