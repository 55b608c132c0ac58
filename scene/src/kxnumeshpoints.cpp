// kxnumesh: single points, weights, knots, rows and columns, surface evaluation and the measures.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxnumesh.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kxnumeshint.h"
#include "kxshapeint.h"

namespace {

inline int64_t nupPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline int64_t nupCount(const KxNuMeshData* d) {
    return d->points ? int64_t(d->countU) * d->countV : 0;
}

void nupDone(void* obj) {
    KxShapeUpdateWire(obj);
    KxShapeChanged(obj, KxPRIMA_Points);
    KxNuMeshPointsChanged(obj);
}

int64_t nupSetPoint(void* obj, KxNuMeshData* d, int64_t index, const double* given, bool withWeight) {
    if (!given || index < 0 || index >= nupCount(d)) return 0;
    KxShapePrepTyped(obj, KxPRIMA_Points, 11);
    KxVECTOR p{given[0], given[1], given[2]};
    KxShapeToObj(obj, &p);
    KxVECTOR4& q = d->points[index];
    q.x = p.x, q.y = p.y, q.z = p.z;
    if (withWeight)
        q.w = given[3];
    else if (q.w <= DBL_MIN)
        q.w = 1.0;
    nupDone(obj);
    return 1;
}

bool nupLocalIndex(const KxNuMeshData* d, int64_t u, int64_t v, int64_t* index) {
    if (!d->points || u < 0 || u >= d->countU || v < 0 || v >= d->countV) return false;
    *index = v * d->countU + u;
    return true;
}

int64_t nupSetSelected(void* obj, KxNuMeshData* d, int64_t mask, const KxVECTOR* given) {
    if (!d->selection || !given || nupCount(d) == 0) return 1;
    bool any = false;
    for (int64_t i = 0; i < nupCount(d); i++) {
        if (!d->selection[i]) continue;
        if (!any) KxShapePrepTyped(obj, KxPRIMA_Points, 11);
        any = true;
        KxVECTOR4& q = d->points[i];
        KxVECTOR p{q.x, q.y, q.z};
        if (mask == 0 || mask == 7) {
            p = *given;
        } else {
            KxShapeToAbs(obj, &p);
            if (mask & 1) p.x = given->x;
            if (mask & 2) p.y = given->y;
            if (mask & 4) p.z = given->z;
        }
        KxShapeToObj(obj, &p);
        q.x = p.x, q.y = p.y, q.z = p.z;
    }
    if (!any) return 1;
    KxShapeChanged(obj, KxPRIMA_Points);
    KxNuMeshPointsChanged(obj);
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, KxPRIMM_SETSELECTEDPOINTS, 0);
    return 1;
}

int64_t nupChangeWeights(void* obj, KxNuMeshData* d, const double* change) {
    uint8_t* sel = nullptr;
    KxGetAttrs(obj, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    if (!sel || !change || !d->points) return nupPtr(obj);
    for (int64_t i = 0; i < nupCount(d); i++)
        if (sel[i]) d->points[i].w = std::max(d->points[i].w + *change, 1e-8);
    KxSendMsg(obj, KxPRIMM_ENUM, KxRA_Hook, reinterpret_cast<KxPrimHook>(&KxNuMeshRefreshHook), KxRA_HookData,
              nullptr, KxTAG_END);
    KxSendMsgA3(obj, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
    return nupPtr(obj);
}

double* nupKnot(KxNuMeshData* d, int64_t direction, int64_t index) {
    if (direction == 0 && d->knotsU && index >= 0 && index < d->knotCountU) return &d->knotsU[index];
    if (direction == 1 && d->knotsV && index >= 0 && index < d->knotCountV) return &d->knotsV[index];
    return nullptr;
}

int64_t nupSetKnot(void* obj, KxNuMeshData* d, int64_t index, int64_t direction, const double* value) {
    double* k = nupKnot(d, direction, index);
    if (!k || !value) return 0;
    uint32_t tag = direction == 0 ? KxNUMA_KnotsU : KxNUMA_KnotsV;
    KxShapePrepTyped(obj, tag, 2);
    *k = *value;
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxShapeUpdateWire(obj);
    KxShapeChanged(obj, tag);
    return 1;
}

int64_t nupCtrlCurve(KxNuMeshData* d, int64_t index, int64_t which, KxVECTOR4* out) {
    if (!out || !d->points) return 0;
    if (which == 0 && index >= 0 && index < d->countV) {
        memcpy(out, d->points + index * d->countU, size_t(d->countU) * sizeof(KxVECTOR4));
        return 1;
    }
    if (which == 1 && index >= 0 && index < d->countU) {
        for (int32_t v = 0; v < d->countV; v++)
            out[v] = d->points[int64_t(v) * d->countU + index];
        return 1;
    }
    return 0;
}

int64_t nupEvaluate(void* obj, KxNuMeshData* d, int64_t space, const double* uv, KxVECTOR* out) {
    if (!out) return nupPtr(obj);
    *out = KxVECTOR{0, 0, 0};
    int32_t ku = std::min<int32_t>(d->orderU, d->countU), kv = std::min<int32_t>(d->orderV, d->countV);
    if (d->points && d->knotsU && d->knotsV && uv && ku >= 2 && kv >= 2) {
        KxVECTOR4 r{};
        KxNuEvalMeshG(&r, d->points, d->knotsU, d->knotsV, ku, kv, d->countU, d->countV, uv[0], uv[1],
                      KxNuMeshClosedU(d), KxNuMeshClosedV(d));
        *out = KxVECTOR{r.x, r.y, r.z};
    }
    KxShapeToSpace(obj, space, out);
    return nupPtr(obj);
}

KxVECTOR nupGrid(const KxNuMeshData* d, int32_t u, int32_t v) {
    double du = KxNuMeshClosedU(d) ? d->countU : d->countU - 1;
    double dv = KxNuMeshClosedV(d) ? d->countV : d->countV - 1;
    return KxVECTOR{du > 0 ? u / du : 0, dv > 0 ? v / dv : 0, 0};
}

int64_t nupParamCoords(void* obj, KxNuMeshData* d, const KxVECTOR4* pts, KxVECTOR* out) {
    if (!pts || !out) return nupPtr(obj);
    for (int64_t i = 0; i < nupCount(d); i++) {
        KxVECTOR p{pts[i].x, pts[i].y, pts[i].z};
        KxShapeToAbs(obj, &p);
        KxSendMsgA3(obj, KxPRIMM_MAPTOPARAMSPACE, nupPtr(&p), 0, &out[i]);
    }
    return nupPtr(obj);
}

int64_t nupNormals(void* obj, KxNuMeshData* d) {
    int64_t n = nupCount(d);
    if (n <= 0) return 0;
    auto* out = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!out) return 0;
    for (int32_t v = 0; v < d->countV; v++)
        for (int32_t u = 0; u < d->countU; u++) {
            KxVECTOR g = nupGrid(d, u, v);
            KxSendMsgA3(obj, KxPRIMM_NORMAL, 1, nupPtr(&g), &out[int64_t(v) * d->countU + u]);
        }
    return nupPtr(out);
}

const double* nupOwnUV(void* obj, const KxNuMeshData* d) {
    if (KxNuMeshValueCapacity(obj, KxPRIMA_PointwiseUVCoords) < nupCount(d) * 3) return nullptr;
    return reinterpret_cast<const double*>(
        KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseUVCoords)));
}

int64_t nupUVWs(void* obj, KxNuMeshData* d) {
    if (const double* own = nupOwnUV(obj, d)) return nupPtr(own);
    int64_t n = nupCount(d);
    if (n <= 0) return 0;
    auto* out = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!out) return 0;
    for (int32_t v = 0; v < d->countV; v++)
        for (int32_t u = 0; u < d->countU; u++)
            out[int64_t(v) * d->countU + u] = nupGrid(d, u, v);
    return nupPtr(out);
}

int64_t nupBox(KxNuMeshData* d, double* out) {
    if (!out) return 1;
    if (!d->points || nupCount(d) == 0) {
        const double empty[6] = {0, 0.0001, 0, 0.0001, 0, 0.0001};
        memcpy(out, empty, sizeof empty);
        return 1;
    }
    out[0] = out[1] = d->points[0].x;
    out[2] = out[3] = d->points[0].y;
    out[4] = out[5] = d->points[0].z;
    for (int64_t i = 1; i < nupCount(d); i++) {
        const KxVECTOR4& p = d->points[i];
        out[0] = std::min(out[0], p.x), out[1] = std::max(out[1], p.x);
        out[2] = std::min(out[2], p.y), out[3] = std::max(out[3], p.y);
        out[4] = std::min(out[4], p.z), out[5] = std::max(out[5], p.z);
    }
    for (int a = 0; a < 6; a += 2)
        if (out[a + 1] - out[a] < 0.0001) out[a + 1] = out[a] + 0.0001;
    return 1;
}

int64_t nupCog(KxNuMeshData* d, KxVECTOR* out) {
    if (!out) return 1;
    *out = KxVECTOR{0, 0, 0};
    int64_t n = nupCount(d);
    for (int64_t i = 0; i < n; i++) {
        out->x += d->points[i].x;
        out->y += d->points[i].y;
        out->z += d->points[i].z;
    }
    if (n > 1) out->x /= double(n), out->y /= double(n), out->z /= double(n);
    return 1;
}

int64_t nupSize(void* obj, KxNuMeshData* d, double* out) {
    if (!out) return 1;
    *out = 0;
    KxVECTOR cog{0, 0, 0};
    KxGetAttrs(obj, KxPRIMA_CenterOfGravity, &cog, KxTAG_END);
    for (int64_t i = 0; i < nupCount(d); i++) {
        KxVECTOR p{d->points[i].x, d->points[i].y, d->points[i].z};
        KxShapeToAbs(obj, &p);
        *out = std::max(*out, std::sqrt((p.x - cog.x) * (p.x - cog.x) + (p.y - cog.y) * (p.y - cog.y) +
                                        (p.z - cog.z) * (p.z - cog.z)));
    }
    return 1;
}

int64_t nupEnumPoints(void* obj, KxNuMeshData* d, int64_t p1, int64_t p2) {
    auto* hook = reinterpret_cast<void*>(p1);
    if (!hook) return 1;
    KxMATRIX toAbs, toObj;
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &toAbs);
    KxSendMsgA3(obj, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &toObj);
    const double* uv = nupOwnUV(obj, d);
    for (int32_t v = 0; v < d->countV && d->points; v++)
        for (int32_t u = 0; u < d->countU; u++) {
            int64_t i = int64_t(v) * d->countU + u;
            KxVECTOR param = uv ? KxVECTOR{uv[3 * i], uv[3 * i + 1], uv[3 * i + 2]} : nupGrid(d, u, v);
            KxVECTOR normal{0, 0, 1};
            KxSendMsgA3(obj, KxPRIMM_NORMAL, 1, nupPtr(&param), &normal);
            KxVECTOR local{d->points[i].x, d->points[i].y, d->points[i].z}, point;
            KxMxTransform(&point, &toAbs, &local);
            KxMxFTransformL(&normal, &toAbs);
            KxVECTOR* record[3] = {&point, &normal, &param};
            if (KxSendMsgA3(hook, uint32_t(p2), nupPtr(obj), i, record)) {
                KxVECTOR back;
                KxMxTransform(&back, &toObj, &point);
                d->points[i].x = back.x, d->points[i].y = back.y, d->points[i].z = back.z;
            }
        }
    return 1;
}

} // namespace

int64_t KxNuMeshPointMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled) {
    auto* d = static_cast<KxNuMeshData*>(KxInstData(cl, obj));
    *handled = true;
    switch (method) {
    case KxPRIMM_SETPOINT: return nupSetPoint(obj, d, p1, static_cast<const double*>(args), false);
    case KxNUMM_SETPOINT4: return nupSetPoint(obj, d, p1, static_cast<const double*>(args), true);
    case KxNUMM_SETPOINTLOCAL:
    case KxNUMM_GETPOINTLOCAL: {
        int64_t i = 0;
        if (!args || !nupLocalIndex(d, p1, p2, &i)) return 0;
        if (method == KxNUMM_SETPOINTLOCAL)
            d->points[i] = *static_cast<const KxVECTOR4*>(args);
        else
            *static_cast<KxVECTOR4*>(args) = d->points[i];
        return 1;
    }
    case KxPRIMM_SETSELECTEDPOINTS: return nupSetSelected(obj, d, p1, static_cast<const KxVECTOR*>(args));
    case KxNUMM_CHANGEWEIGHTS: return nupChangeWeights(obj, d, static_cast<const double*>(args));
    case KxNUMM_SETKNOT: return nupSetKnot(obj, d, p1, p2, static_cast<const double*>(args));
    case KxNUMM_GETKNOT: {
        const double* k = nupKnot(d, p2, reinterpret_cast<intptr_t>(args));
        if (!k || !p1) return 0;
        *reinterpret_cast<double*>(p1) = *k;
        return 1;
    }
    case KxNUMM_GETCTRLCURVE: return nupCtrlCurve(d, p1, p2, static_cast<KxVECTOR4*>(args));
    case KxPRIMM_EVALUATE:
        return nupEvaluate(obj, d, p1, reinterpret_cast<const double*>(p2), static_cast<KxVECTOR*>(args));
    case KxPRIMM_CTRLPARAMCOORDS:
        return nupParamCoords(obj, d, reinterpret_cast<const KxVECTOR4*>(p1), static_cast<KxVECTOR*>(args));
    case KxPRIMM_GETPOINTNORMALS: return nupNormals(obj, d);
    case KxPRIMM_GETPOINTUVWS: return nupUVWs(obj, d);
    case KxPRIMM_FREEPOINTNORMALS: KxFreeMem(args); return 1;
    case KxPRIMM_FREEPOINTUVWS:
        if (args != nupOwnUV(obj, d)) KxFreeMem(args);
        return 1;
    case KxPRIMM_COMPUTEBOUNDINGBOX: return nupBox(d, static_cast<double*>(args));
    case KxPRIMM_COMPUTESIZE: return nupSize(obj, d, static_cast<double*>(args));
    case KxPRIMM_COMPUTECOG: return nupCog(d, static_cast<KxVECTOR*>(args));
    case KxPRIMM_ENUMPOINTSNORMALSUVWS: return nupEnumPoints(obj, d, p1, p2);
    case KxPRIMM_TRANSFORM: {
        auto* t = static_cast<KxTRANSFORM*>(args);
        if (!t) return KxInheritA3(cl, obj, method, p1, p2, args);
        uint32_t saved = t->flags;
        t->flags |= 0x10;
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        t->flags = saved;
        return r;
    }
    case KxPRIMM_POINTSCHANGED:
        KxShapeReportOne(obj, KxPRIMM_TRANSFORM, 0);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: *handled = false; return 0;
    }
}
