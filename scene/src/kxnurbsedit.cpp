// kxnurbs: adding, inserting, deleting and reweighting control points, interpolation through them,
// pulling selected points along the chain, and the handle enumeration.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxnumeshids.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxsupp.h"
#include "kxnurbsint.h"
#include "kxshapeint.h"

namespace {

constexpr uint32_t nuedEndCondition = 130508;
constexpr uint32_t nuedInterpolateMsg = 140049;

inline int64_t nuedPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// A curve grows into its requested order as points come.
void nuedGrowOrder(KxNurbsData* d) {
    if (d->order < d->requestedOrder) d->order = uint8_t(std::min<int32_t>(d->count + 1, d->requestedOrder));
}

void nuedDone(void* obj, KxNurbsData* d, bool rebuild) {
    KxShapeInvalidate(obj);
    if (rebuild) KxNurbsRebuildKnots(d);
    KxNurbsNotify(obj, KxNUA_Points);
}

int64_t nuedInsertCtrlPoint(KxClass* cl, void* obj, KxNurbsData* d, int64_t index, const KxVECTOR4* point) {
    if (!point || index < 0 || index > d->count || !d->points || !d->knots) return nuedPtr(obj);
    nuedGrowOrder(d);
    KxInheritA3(cl, obj, KxPRIMM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(int32_t(index)));
    int32_t i = int32_t(index);
    int32_t lo = std::clamp(i + d->order - 2, 0, d->knotCount - 1),
            hi = std::clamp(i + d->order, 0, d->knotCount - 1);
    double knot = (d->knots[lo] + d->knots[hi]) / 2;
    if (d->selection && !KxArrInsert(reinterpret_cast<void**>(&d->selection), i, nullptr, d->count, 1)) {
        KxFreeMem(d->selection);
        d->selection = nullptr;
    }
    if (!KxArrInsert(reinterpret_cast<void**>(&d->points), i, point, d->count, sizeof(KxVECTOR4)))
        return nuedPtr(obj);
    if (!KxArrInsert(reinterpret_cast<void**>(&d->work), i, nullptr, d->count, sizeof(KxVECTOR4))) {
        // A failed insert leaves the curve as it was.
        KxArrRemove(reinterpret_cast<void**>(&d->points), i, d->count + 1, sizeof(KxVECTOR4));
        return nuedPtr(obj);
    }
    if (!KxArrInsert(reinterpret_cast<void**>(&d->knots), std::min(i, d->knotCount), &knot, d->knotCount,
                     sizeof(double))) {
        KxArrRemove(reinterpret_cast<void**>(&d->points), i, d->count + 1, sizeof(KxVECTOR4));
        KxArrRemove(reinterpret_cast<void**>(&d->work), i, d->count + 1, sizeof(KxVECTOR4));
        return nuedPtr(obj);
    }
    d->count++;
    d->knotCount++;
    d->selectedHandle = -1;
    nuedDone(obj, d, true);
    return nuedPtr(obj);
}

int64_t nuedAddPoint(KxClass* cl, void* obj, KxNurbsData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxPRIMM_ADDPOINT, p1, p2, args)) return 0;
    auto* given = static_cast<const KxVECTOR*>(args);
    nuedGrowOrder(d);
    int32_t order = std::max<int32_t>(d->order, 2);
    if (!KxNurbsResize(d, d->count + 1, order, KxNurbsClosed(d)) || !d->points) return 0;
    KxVECTOR p = given ? *given : KxVECTOR{0, 0, 0};
    KxShapeToObj(obj, &p);
    d->points[d->count - 1] = KxVECTOR4{p.x, p.y, p.z, 1.0};
    if (d->knots && d->knotCount >= 2) d->knots[d->knotCount - 1] = d->knots[d->knotCount - 2];
    KxNurbsRebuildKnots(d);
    KxShapeInvalidate(obj);
    KxNurbsNotify(obj, KxNUA_Points);
    return nuedPtr(obj);
}

int32_t nuedKnotLength(int32_t n, int32_t order, bool closed) {
    int32_t m = std::min(n, order);
    return closed ? n + 2 * m - 1 : n + m;
}

int64_t nuedDeleteSelected(KxClass* cl, void* obj, KxNurbsData* d) {
    if (d->count <= 2 || !d->selection) return 0;
    int32_t s = 0;
    for (int32_t i = 0; i < d->count; i++)
        if (d->selection[i]) s++;
    if (s == 0 || d->count - s < 2) return nuedPtr(obj);
    std::vector<uint8_t> sel(d->selection, d->selection + d->count);
    KxArrRemoveSelected(reinterpret_cast<void**>(&d->points), sel.data(), d->count, sizeof(KxVECTOR4));
    KxArrRemoveSelected(reinterpret_cast<void**>(&d->work), sel.data(), d->count, sizeof(KxVECTOR4));
    int32_t removed = 0;
    for (int32_t j = d->count - 1; j >= 0; j--) {
        if (!sel[size_t(j)]) continue;
        int32_t last = d->count - 1 - removed + d->order - 1;
        for (int32_t k = j + d->order; k <= last && k < d->knotCount; k++)
            d->knots[k - 1] = d->knots[k];
        removed++;
    }
    int32_t n = d->count - s;
    int32_t length = nuedKnotLength(n, d->order, KxNurbsClosed(d));
    KxInheritA3(cl, obj, KxPRIMM_DELSELECTEDPOINTS, 0, 0, sel.data());
    KxFreeMem(d->selection);
    d->selection = nullptr;
    d->count = n;
    d->knotCount = std::min(length, d->knotCount);
    d->selectedHandle = -1;
    d->order = uint8_t(std::min<int32_t>(d->count, d->order));
    nuedDone(obj, d, true);
    return nuedPtr(obj);
}

int64_t nuedDeleteIndex(KxClass* cl, void* obj, KxNurbsData* d, int64_t index) {
    if (d->count <= 1 || index < 0 || index >= d->count || !d->points) return nuedPtr(obj);
    int32_t i = int32_t(index);
    KxInheritA3(cl, obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(i));
    if (d->selection) KxArrRemove(reinterpret_cast<void**>(&d->selection), i, d->count, 1);
    KxArrRemove(reinterpret_cast<void**>(&d->points), i, d->count, sizeof(KxVECTOR4));
    KxArrRemove(reinterpret_cast<void**>(&d->work), i, d->count, sizeof(KxVECTOR4));
    int32_t n = d->count - 1;
    int32_t length = nuedKnotLength(n, d->order, KxNurbsClosed(d));
    auto* knots =
        static_cast<double*>(KxAllocMem(uint64_t(std::max(length, 1)) * sizeof(double), KxMEMF_CLEAR));
    if (knots && d->knots) {
        for (int32_t k = 0, from = 0; k < length && from < d->knotCount; from++) {
            if (from == i) continue;
            knots[k++] = d->knots[from];
        }
        KxFreeMem(d->knots);
        d->knots = knots;
        d->knotCount = length;
    } else {
        KxFreeMem(knots);
        d->knotCount = std::min(length, d->knotCount);
    }
    d->count = n;
    d->order = uint8_t(std::min<int32_t>(d->count, d->order));
    d->selectedHandle = -1;
    KxShapeUpdateWire(obj);
    KxNurbsRebuildKnots(d);
    KxShapeInvalidate(obj);
    KxShapeReportOne(obj, KxNUA_Points, 0);
    return nuedPtr(obj);
}

int64_t nuedWeights(void* obj, KxNurbsData* d, int64_t set, const double* value) {
    uint8_t* sel = nullptr;
    KxGetAttrs(obj, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    if (!sel || !value || !d->points) return nuedPtr(obj);
    for (int32_t i = 0; i < d->count; i++)
        if (sel[i]) d->points[i].w = std::clamp(set ? *value : d->points[i].w + *value, 0.1, 100.0);
    KxShapeUpdateWire(obj);
    KxSendMsgA3(obj, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
    return nuedPtr(obj);
}

int64_t nuedInterpolate(void* obj, KxNurbsData* d, int64_t p1, KxMsgArgs args) {
    bool closed = KxNurbsClosed(d);
    if (!closed && d->order == 4 && d->points && d->knots) {
        int32_t e = int32_t(KxTagVal(static_cast<KxTagItem*>(args), nuedEndCondition, 1));
        if (p1) {
            KxVECTOR4 first = d->points[0];
            KxSendMsgA3(obj, KxNUM_INSERTCTRLPOINT, 1, 0, &first);
            KxVECTOR4 last = d->points[d->count - 1];
            KxSendMsgA3(obj, KxNUM_INSERTCTRLPOINT, d->count - 1, 0, &last);
            if (d->parametrization == 4) KxSetAttrs(obj, KxNUA_Parametrization, 0, KxTAG_END);
        }
        if (d->count >= 4) KxInverse(d->points, d->points, d->knots, d->count - d->order + 1, e, 0, 1);
    } else if (closed && d->order == 4 && d->points && d->knots && d->count >= 4) {
        KxInverseClosed(d->points, d->points, d->knots, d->count, 0, 0, 1);
    }
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, KxNUA_Points, 0);
    return 1;
}

// One pass of the chain step from index j towards the start (dir -1) or the end (dir 1).
void nuedChain(KxNurbsData* d, int32_t j, int32_t dir, KxVECTOR f) {
    auto at = [&](int32_t i) -> KxVECTOR4& { return d->points[i]; };
    auto vec3 = [](const KxVECTOR4& p) { return KxVECTOR{p.x, p.y, p.z}; };
    int32_t n = j;
    while (dir < 0 ? n >= 1 : n <= d->count - 2) {
        KxVECTOR a = vec3(at(n + dir)), b = vec3(at(n));
        KxVECTOR seg{b.x - a.x, b.y - a.y, b.z - a.z};
        double len = std::sqrt(seg.x * seg.x + seg.y * seg.y + seg.z * seg.z);
        KxVECTOR t{0, 0, 0}, r{0, 0, 0};
        KxIkGetForceComponents(&t, &r, &f, &a, &b, len);
        double angle = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        if (angle > 0) {
            KxVECTOR axis{r.x / angle, r.y / angle, r.z / angle};
            KxMATRIX m;
            KxMxRotate(&m, angle, VIdentityO(), &axis);
            KxMxFTransform(&seg, &m);
        }
        KxVECTOR4& B = at(n);
        B.x = a.x + seg.x + t.x, B.y = a.y + seg.y + t.y, B.z = a.z + seg.z + t.z;
        f = t;
        n += dir;
    }
    KxVECTOR4& end = at(dir < 0 ? 0 : d->count - 1);
    end.x += f.x, end.y += f.y, end.z += f.z;
}

int64_t nuedInvKinem(void* obj, KxNurbsData* d, KxMsgArgs args) {
    auto* target =
        reinterpret_cast<const KxVECTOR*>(KxTagVal(static_cast<KxTagItem*>(args), KxPRIMA_Force, 0));
    if (target && d->points && d->selection) {
        KxVECTOR goal = *target;
        KxShapeToObj(obj, &goal);
        for (int32_t k = 0; k < d->count; k++) {
            if (!d->selection[k]) continue;
            KxVECTOR f{goal.x - d->points[k].x, goal.y - d->points[k].y, goal.z - d->points[k].z};
            KxVECTOR4 keep = d->points[k];
            nuedChain(d, k, -1, f);
            d->points[k] = keep;
            nuedChain(d, k, 1, f);
        }
    }
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, 18, 0);
    return 1;
}

// A control point's position for the handle hook: through the parent mesh for curves in its parameter
// space, then through m.
KxVECTOR nuedHandlePoint(void* obj, const KxNurbsData* d, const KxVECTOR4& q, int64_t space,
                         const KxMATRIX& m) {
    KxVECTOR p{q.x, q.y, q.z};
    if ((d->flags & KxNURBSF_PARENTPARAM) && space != 3) {
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        while (parent && !KxObjectIsOfKind(parent, KxCLID_NUMESH)) {
            void* up = nullptr;
            KxGetAttrs(parent, KxPRIMA_Parent, &up, KxTAG_END);
            parent = up;
        }
        if (parent) {
            double uv[3] = {q.x, q.y, 0};
            KxSendMsgA3(parent, KxPRIMM_EVALUATE, 1, nuedPtr(uv), &p);
        }
    }
    KxMxFTransform(&p, &m);
    return p;
}

int64_t nuedEnumHandles(void* obj, KxNurbsData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxPrimHandleHook>(KxTagVal(tags, KxRA_Hook, 0));
    int64_t data = KxTagVal(tags, KxRA_HookData, 0);
    int64_t space = KxTagVal(tags, KxPRIMA_PointSpace, 0);
    int64_t connected = KxTagVal(tags, KxPRIMA_Connected, -1);
    if (!hook || d->count == 0 || !d->points) return 1;
    KxMATRIX m;
    KxMxIdentity(&m);
    if (space == 0) {
        KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
    } else if (space == 2) {
        KxMATRIX* own = nullptr;
        KxGetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
        if (own) m = *own;
    }
    bool closed = KxNurbsClosed(d);
    if (connected != -1) {
        int32_t c = int32_t(connected);
        int32_t prev = c - 1, next = c + 1;
        if (closed && c == 0) prev = d->count - 1;
        if (closed && c == d->count - 1) next = 0;
        for (int32_t i : {prev, next}) {
            if (i < 0 || i >= d->count) continue;
            KxVECTOR p = nuedHandlePoint(obj, d, d->points[i], space, m);
            if (!hook(data, obj, &p, i, 0)) return 0;
        }
        return 1;
    }
    for (int32_t i = 0; i < d->count; i++) {
        KxVECTOR p = nuedHandlePoint(obj, d, d->points[i], space, m);
        if (!hook(data, obj, &p, i, 0)) return 0;
    }
    if (!d->knots || d->order < 2 || d->count < d->order) return 1;
    int32_t lastKnot = closed ? d->count : d->count - d->order + 1;
    for (int32_t i = 0; i <= lastKnot; i++) {
        int32_t span = i + d->order - 1;
        if (span >= d->knotCount) break;
        KxVECTOR4 q{};
        KxNuEval(&q, d->points, d->knots, d->knots[span], std::min(span, d->knotCount - d->order - 1),
                 d->order, d->count);
        KxVECTOR p = nuedHandlePoint(obj, d, q, space, m);
        if (!hook(data, obj, &p, i, 1)) return 0;
    }
    return 1;
}

} // namespace

int64_t KxNurbsEditMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    auto* d = static_cast<KxNurbsData*>(KxInstData(cl, obj));
    *handled = true;
    switch (method) {
    case KxNUM_INSERTCTRLPOINT:
        return nuedInsertCtrlPoint(cl, obj, d, p1, static_cast<const KxVECTOR4*>(args));
    case KxPRIMM_ADDPOINT: return nuedAddPoint(cl, obj, d, p1, p2, args);
    case KxPRIMM_DELSELECTEDPOINTS: return nuedDeleteSelected(cl, obj, d);
    case KxPRIMM_DELPOINTBYINDEX: return nuedDeleteIndex(cl, obj, d, reinterpret_cast<intptr_t>(args));
    case KxNUM_CHANGEWEIGHTS: return nuedWeights(obj, d, p1, static_cast<const double*>(args));
    case KxNUM_INTERPOLATE: return KxSendMsg2(obj, nuedInterpolateMsg, 1, KxTAG_END);
    case nuedInterpolateMsg: return nuedInterpolate(obj, d, p1, args);
    case KxPRIMM_INVKINEM: return nuedInvKinem(obj, d, args);
    case KxPRIMM_ENUMHANDLES: return nuedEnumHandles(obj, d, args);
    default: *handled = false; return 0;
    }
}
