// kxnumesh: transformations of all or selected control points, of UVs in texture space, of points in
// the parent surface's parameter space and of whole iso-curves; interpolation through the control
// points and the stored parametric offsets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxmapping.h"
#include "kx/kxmath.h"
#include "kx/kxnumesh.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kxnumeshint.h"
#include "kxshapeint.h"

namespace {

constexpr int32_t nuxfTextureKind = 8;
constexpr uint32_t nuxfParamOffsets = 140539; // variable attribute: (u, v, w) per control point

inline int64_t nuxfPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// The two matrices around every transformed point; either may be absent.
struct NuxfFrame {
    bool have = false;
    KxMATRIX pre{}, post{};
};

KxVECTOR nuxfApply(const KxTRANSFORM* t, const NuxfFrame& f, KxVECTOR p, int32_t weight) {
    if (f.have) KxMxFTransform(&p, &f.pre);
    KxVECTOR q = p;
    if (t->pointRoutine) t->pointRoutine(&q, &t->matrix, &p);
    if (weight < 255) VInterpolate(&q, weight / 255.0, &p, &q);
    if (f.have) KxMxFTransform(&q, &f.post);
    return q;
}

NuxfFrame nuxfFrame(void* obj, const KxNuMeshData* d, const KxTRANSFORM* t) {
    NuxfFrame f;
    if (t->selector == nuxfTextureKind && !(d->flags & KxNUMESHF_PARENTPARAM)) {
        KxMATRIX* texture = nullptr;
        KxGetAttrs(obj, KxPRIMA_TextureMatrix, &texture, KxTAG_END);
        if (texture && KxMxInvert(&f.pre, texture)) {
            f.post = *texture;
            f.have = true;
        }
        return f;
    }
    KxMATRIX m;
    KxMxIdentity(&m);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
    if (KxMxInvert(&f.post, &m)) {
        f.pre = m;
        f.have = true;
    }
    return f;
}

// A parallel view along the request's reference frame for points cast back onto the parent surface.
KxParamPointView nuxfView(const KxTRANSFORM* t) {
    KxParamPointView v{};
    v.eye = t->referenceFrame.origin;
    v.direction = t->referenceFrame.zaxis;
    if (VNorm(&v.direction) == 0) v.direction = KxVECTOR{0, 0, 1};
    return v;
}

int64_t nuxfCount(const KxNuMeshData* d) {
    return d->points ? int64_t(d->countU) * d->countV : 0;
}

double* nuxfUV(void* obj, const KxNuMeshData* d) {
    if (KxNuMeshValueCapacity(obj, KxPRIMA_PointwiseUVCoords) < nuxfCount(d) * 3) return nullptr;
    return reinterpret_cast<double*>(
        KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseUVCoords)));
}

void nuxfParamPoints(void* obj, KxNuMeshData* d, KxTRANSFORM* t, const NuxfFrame& f, bool selectedOnly) {
    KxShapePrepTyped(obj, KxPRIMA_Points, 11);
    KxParamPointView view = nuxfView(t);
    for (int64_t i = 0; i < nuxfCount(d); i++) {
        int32_t s = selectedOnly ? (d->selection ? d->selection[i] : 0) : 255;
        if (s <= 0) continue;
        KxVECTOR4& q = d->points[i];
        KxVECTOR p{q.x, q.y, q.z};
        if (t->selector == nuxfTextureKind) {
            KxVECTOR moved = p;
            if (t->pointRoutine) t->pointRoutine(&moved, &t->matrix, &p);
            if (s < 255) VInterpolate(&moved, s / 255.0, &p, &moved);
            p = moved;
        } else if (s == 255) {
            KxTransformParamPoint(obj, &p, t, &view, f.have ? &f.pre : nullptr);
        } else {
            KxTransformParamPointWeighted(obj, &p, t, &view, f.have ? &f.pre : nullptr, uint8_t(s));
        }
        q.x = p.x, q.y = p.y, q.z = p.z;
    }
    KxParamPointViewEnd(&view);
    KxShapeChanged(obj, KxPRIMA_Points);
}

bool nuxfUVs(void* obj, KxNuMeshData* d, KxTRANSFORM* t, const NuxfFrame& f, bool selectedOnly) {
    double* uv = nuxfUV(obj, d);
    if (!uv) return false;
    KxShapePrepTyped(obj, KxPRIMA_PointwiseUVCoords, 10);
    for (int64_t i = 0; i < nuxfCount(d); i++) {
        int32_t s = selectedOnly ? (d->selection ? d->selection[i] : 0) : 255;
        if (s <= 0) continue;
        KxVECTOR p{uv[3 * i], uv[3 * i + 1], uv[3 * i + 2]};
        p = nuxfApply(t, f, p, s);
        uv[3 * i] = p.x, uv[3 * i + 1] = p.y, uv[3 * i + 2] = p.z;
    }
    KxShapeChanged(obj, KxPRIMA_PointwiseUVCoords);
    return true;
}

// Handles of the curve space: the iso-curves at the distinct knots of one direction.
int32_t nuxfHandles(int32_t count, int32_t order, bool closed) {
    return closed ? count : count - order + 2;
}

// Where grid line i of a direction lands among the control points.
int32_t nuxfLand(int32_t i, int32_t order, bool closed, int32_t count) {
    if (order != 4 || closed || i == 0) return i;
    return i == count - 3 ? i + 2 : i + 1;
}

void nuxfCurveSpace(void* obj, KxNuMeshData* d, KxTRANSFORM* t, const NuxfFrame& f) {
    bool closedU = KxNuMeshClosedU(d), closedV = KxNuMeshClosedV(d);
    auto rowSel = [&](int32_t j) { return d->selectedV && j < d->countV && d->selectedV[j]; };
    auto colSel = [&](int32_t i) { return d->selectedU && i < d->countU && d->selectedU[i]; };
    if (d->orderU == 2 && d->orderV == 2) {
        for (int32_t v = 0; v < d->countV; v++)
            for (int32_t u = 0; u < d->countU; u++) {
                if (!rowSel(v) && !colSel(u)) continue;
                KxVECTOR4& q = d->points[int64_t(v) * d->countU + u];
                KxVECTOR p = nuxfApply(t, f, KxVECTOR{q.x, q.y, q.z}, 255);
                q.x = p.x, q.y = p.y, q.z = p.z;
            }
        return;
    }
    bool ordersFit =
        (d->orderU == 4 || (d->orderU == 2 && d->orderV != 2)) && (d->orderV == 2 || d->orderV == 4);
    if (!ordersFit || !d->knotsU || !d->knotsV) return;
    int32_t hu = nuxfHandles(d->countU, d->orderU, closedU), hv = nuxfHandles(d->countV, d->orderV, closedV);
    if (hu <= 0 || hv <= 0 || hu > d->countU || hv > d->countV) return;
    std::vector<KxVECTOR4> grid(size_t(hu) * size_t(hv));
    for (int32_t j = 0; j < hv; j++)
        for (int32_t i = 0; i < hu; i++) {
            int32_t su = d->orderU - 1 + i, sv = d->orderV - 1 + j;
            if (!closedU && i == hu - 1) su--;
            if (!closedV && j == hv - 1) sv--;
            KxVECTOR4 r{};
            KxNuEvalMesh(&r, d->points, d->knotsU, d->knotsV, d->knotsU[d->orderU - 1 + i],
                         d->knotsV[d->orderV - 1 + j], su, sv, d->orderU, d->orderV, d->countU, d->countV);
            int32_t gj = closedV ? (j + 1) % hv : j, gi = closedU ? (i + 1) % hu : i;
            grid[size_t(gj) * size_t(hu) + size_t(gi)] = r;
        }
    for (int32_t j = 0; j < hv; j++)
        for (int32_t i = 0; i < hu; i++) {
            if (!rowSel(j) && !colSel(i)) continue;
            KxVECTOR4& g = grid[size_t(j) * size_t(hu) + size_t(i)];
            KxVECTOR p = nuxfApply(t, f, KxVECTOR{g.x, g.y, g.z}, 255);
            g.x = p.x, g.y = p.y, g.z = p.z;
        }
    for (int32_t j = 0; j < hv; j++)
        for (int32_t i = 0; i < hu; i++) {
            int32_t c = nuxfLand(i, d->orderU, closedU, d->countU),
                    r = nuxfLand(j, d->orderV, closedV, d->countV);
            if (c < 0 || c >= d->countU || r < 0 || r >= d->countV) continue;
            d->points[int64_t(r) * d->countU + c] = grid[size_t(j) * size_t(hu) + size_t(i)];
        }
    KxSendMsg2(obj, KxPRIMM_INTERPOLATEMESH, 0, KxTAG_END);
}

int64_t nuxfTransform(KxClass* cl, void* obj, KxNuMeshData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* t = static_cast<KxTRANSFORM*>(args);
    if (!t) return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
    bool had = (t->flags & 0x10) != 0;
    t->flags |= 0x10;
    d->flags |= KxNUMESHF_COPYING;
    bool uvChanged = false;
    int64_t result = KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
    if (result) {
        NuxfFrame f = nuxfFrame(obj, d, t);
        bool parent = (d->flags & KxNUMESHF_PARENTPARAM) != 0;
        bool texture = t->selector == nuxfTextureKind;
        if (t->flags & 0x02) {
            if (parent && d->points) {
                nuxfParamPoints(obj, d, t, f, false);
            } else if (texture) {
                if (d->points) uvChanged = nuxfUVs(obj, d, t, f, false);
            } else if (d->points) {
                KxShapePrepTyped(obj, KxPRIMA_Points, 11);
                for (int64_t i = 0; i < nuxfCount(d); i++) {
                    KxVECTOR4& q = d->points[i];
                    KxVECTOR p = nuxfApply(t, f, KxVECTOR{q.x, q.y, q.z}, 255);
                    q.x = p.x, q.y = p.y, q.z = p.z;
                }
                KxShapeChanged(obj, KxPRIMA_Points);
            }
        }
        if ((t->flags & 0x04) && d->selection) {
            if (parent && d->points) {
                nuxfParamPoints(obj, d, t, f, true);
                KxShapeUpdateWire(obj);
            } else if (texture && d->points && nuxfUV(obj, d)) {
                uvChanged = nuxfUVs(obj, d, t, f, true) || uvChanged;
                KxShapeUpdateWire(obj);
            } else {
                if (d->points) KxShapePrepTyped(obj, KxPRIMA_Points, 11);
                if (d->space == 2 && d->points) {
                    nuxfCurveSpace(obj, d, t, f);
                } else {
                    for (int64_t i = 0; i < nuxfCount(d); i++) {
                        int32_t s = d->selection[i];
                        if (s <= 0) continue;
                        KxVECTOR4& q = d->points[i];
                        KxVECTOR p = nuxfApply(t, f, KxVECTOR{q.x, q.y, q.z}, s);
                        q.x = p.x, q.y = p.y, q.z = p.z;
                    }
                }
                if (d->points) KxShapeChanged(obj, KxPRIMA_Points);
                KxShapeUpdateWire(obj);
            }
        }
        KxSendMsg(obj, KxPRIMM_ENUM, KxRA_Hook, reinterpret_cast<KxPrimHook>(&KxNuMeshRefreshHook),
                  KxRA_HookData, nullptr, KxTAG_END);
        KxShapeReportOne(obj, KxPRIMA_Points, 0);
    }
    d->flags &= uint16_t(~KxNUMESHF_COPYING);
    if (!had) t->flags &= ~0x10u;
    if (uvChanged) {
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 1, 0, KxArgWord(KxPRIMA_Points));
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 2, 0, KxArgWord(KxPRIMA_UVCoords));
    }
    return result ? 1 : 0;
}

int64_t nuxfInterpolate(void* obj, KxNuMeshData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t eU = int32_t(KxTagVal(tags, KxNUMA_EndCondU, 1)),
            eV = int32_t(KxTagVal(tags, KxNUMA_EndCondV, 1));
    int64_t n = nuxfCount(d);
    if (n <= 0 || !d->knotsU || !d->knotsV) return 1;
    std::vector<KxVECTOR4> out(static_cast<size_t>(n));
    int32_t oU = std::min<int32_t>(d->orderU, d->countU), oV = std::min<int32_t>(d->orderV, d->countV);
    if (!((oU == 2 || oU == 4) && (oV == 2 || oV == 4))) return 1;
    bool closedU = KxNuMeshClosedU(d), closedV = KxNuMeshClosedV(d);
    int32_t spansU = closedU ? d->countU : d->countU - d->orderU + 1;
    int32_t spansV = closedV ? d->countV : d->countV - d->orderV + 1;
    if (spansU <= 0 || spansV <= 0) return 1;
    for (int64_t i = 0; i < n; i++)
        KxNuRatTo4D(&d->points[i], &d->points[i]);
    bool ok = KxInverseMesh(out.data(), d->points, d->knotsU, d->knotsV, spansU, spansV, oU, oV, closedU,
                            closedV, eU, eV) != 0;
    for (int64_t i = 0; i < n; i++)
        KxNu4DToRat(&d->points[i], ok ? &out[size_t(i)] : &d->points[i]);
    KxNuMeshPointsChanged(obj);
    KxShapeUpdateWire(obj);
    KxSendMsg(obj, KxPRIMM_ENUM, KxRA_Hook, reinterpret_cast<KxPrimHook>(&KxNuMeshRefreshHook), KxRA_HookData,
              nullptr, KxTAG_END);
    KxShapeReportOne(obj, KxNUMA_Points, 0);
    return 1;
}

int64_t nuxfOffsets(void* obj, KxNuMeshData* d) {
    auto* uvw = reinterpret_cast<const double*>(
        KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(nuxfParamOffsets)));
    int64_t n = nuxfCount(d);
    if (!uvw || n <= 0 || KxNuMeshValueCapacity(obj, nuxfParamOffsets) < n * 3) return nuxfPtr(obj);
    std::vector<KxVECTOR4> copy(d->points, d->points + n);
    KxMATRIX m;
    KxMxIdentity(&m);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
    KxMxFInvert(&m);
    for (int64_t i = 0; i < n; i++) {
        KxVECTOR full{uvw[3 * i], uvw[3 * i + 1], uvw[3 * i + 2]}, flat{uvw[3 * i], uvw[3 * i + 1], 0};
        KxVECTOR a{0, 0, 0}, b{0, 0, 0};
        KxSendMsgA3(obj, KxPRIMM_MAPFROMPARAMSPACE, nuxfPtr(&full), 0, &a);
        KxSendMsgA3(obj, KxPRIMM_MAPFROMPARAMSPACE, nuxfPtr(&flat), 0, &b);
        KxVECTOR off{a.x - b.x, a.y - b.y, a.z - b.z};
        KxMxFTransformL(&off, &m);
        copy[size_t(i)].x += off.x, copy[size_t(i)].y += off.y, copy[size_t(i)].z += off.z;
    }
    memcpy(d->points, copy.data(), size_t(n) * sizeof(KxVECTOR4));
    return nuxfPtr(obj);
}

} // namespace

int64_t KxNuMeshTransformMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                 KxMsgArgs args, bool* handled) {
    auto* d = static_cast<KxNuMeshData*>(KxInstData(cl, obj));
    *handled = true;
    switch (method) {
    case KxRM_TRANSFORM: return nuxfTransform(cl, obj, d, p1, p2, args);
    case KxPRIMM_INTERPOLATEMESH: return nuxfInterpolate(obj, d, args);
    case KxPRIMM_APPLYPARAMOFFSETS: return nuxfOffsets(obj, d);
    default: *handled = false; return 0;
    }
}
