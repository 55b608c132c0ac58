// kxnurbs: single control points and knots, and the selection of the curve's handles.
#include <cfloat>
#include <cstring>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxslctblids.h"
#include "kxnurbsint.h"
#include "kxshapeint.h"

namespace {

inline int64_t nuptPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline bool nuptIndex(const KxNurbsData* d, int64_t i) {
    return d->points && i >= 0 && i < d->count;
}

bool nuptEnsureSelection(KxNurbsData* d) {
    if (d->selection) return true;
    if (d->count <= 0) return false;
    d->selection = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->count), KxMEMF_CLEAR));
    return d->selection != nullptr;
}

void nuptGeometryDone(void* obj, uint32_t tag) {
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    KxShapeChanged(obj, tag);
}

int64_t nuptSetPoint(void* obj, KxNurbsData* d, int64_t index, const double* given, bool withWeight) {
    if (!given || !nuptIndex(d, index)) return 0;
    KxShapePrepTyped(obj, KxPRIMA_Points, 11);
    KxVECTOR p{given[0], given[1], given[2]};
    KxShapeToObj(obj, &p);
    KxVECTOR4& q = d->points[index];
    q.x = p.x, q.y = p.y, q.z = p.z;
    if (withWeight)
        q.w = given[3];
    else if (q.w <= DBL_MIN)
        q.w = 1.0;
    nuptGeometryDone(obj, KxPRIMA_Points);
    return 1;
}

int64_t nuptGetPoint(void* obj, KxNurbsData* d, int64_t out, int64_t index, bool withWeight) {
    if (!out || !nuptIndex(d, index)) return 0;
    const KxVECTOR4& q = d->points[index];
    KxVECTOR p{q.x, q.y, q.z};
    KxShapeToAbs(obj, &p);
    auto* o = reinterpret_cast<double*>(out);
    o[0] = p.x, o[1] = p.y, o[2] = p.z;
    if (withWeight) o[3] = q.w;
    return out;
}

int64_t nuptSetKnot(void* obj, KxNurbsData* d, int64_t index, const double* value) {
    if (!value || !d->knots || index < 0 || index >= d->knotCount) return 0;
    KxShapePrepTyped(obj, KxNUA_Knots, 2);
    d->knots[index] = *value;
    nuptGeometryDone(obj, KxNUA_Knots);
    return 1;
}

// SELECTNEXT (step 1) and SELECTPREV (step -1) in mode 0 move, 1 extend, 2 shrink.
int64_t nuptStep(void* obj, KxNurbsData* d, int32_t step, int64_t mode) {
    if (!KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) || !nuptEnsureSelection(d)) return 1;
    int32_t n = d->count;
    std::vector<uint8_t> marked(size_t(n), 0);
    bool any = false;
    for (int32_t i = 0; i < n; i++)
        if (d->selection[i]) {
            marked[size_t(((i + step) % n + n) % n)] = 1;
            any = true;
        }
    int32_t end = step > 0 ? 0 : n - 1;
    d->selectedHandle = -1;
    if (mode == 2) {
        bool cleared = false;
        for (int32_t i = 0; i < n; i++)
            if (!marked[size_t(i)] && d->selection[i]) {
                d->selection[i] = 0;
                cleared = true;
            }
        if (!cleared) d->selection[end] = 0;
    } else {
        if (mode == 0) memset(d->selection, 0, size_t(n));
        for (int32_t i = 0; i < n; i++)
            if (marked[size_t(i)]) d->selection[i] = 255;
        if (!any) d->selection[end] = 255;
    }
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_SELECTHANDLE));
    return 1;
}

int64_t nuptSelectionSpace(KxClass* cl, void* obj, KxNurbsData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxInheritA3(cl, obj, KxPRIMM_GETSELECTIONSPACE, p1, p2, args);
    if (!args || !d->selection || !KxSendMsgA3(obj, KxSLCTBLM_ISSELECTED, 0, 0, nullptr)) return 1;
    KxVECTOR sum{0, 0, 0};
    int32_t k = 0;
    for (int32_t i = 0; i < d->count; i++)
        if (d->selection[i]) {
            sum.x += d->points[i].x, sum.y += d->points[i].y, sum.z += d->points[i].z;
            k++;
        }
    if (!k) return 1;
    KxVECTOR c{sum.x / k, sum.y / k, sum.z / k};
    KxShapeToAbs(obj, &c);
    *static_cast<KxVECTOR*>(args) = c;
    return 1;
}

int64_t nuptHandles(void* obj, KxNurbsData* d, uint32_t method, int64_t p1, int64_t p2, int64_t mode) {
    bool valid = d->points && p1 >= 0 && p1 < d->count;
    switch (method) {
    case KxPRIMM_SELECTHANDLE:
        if (mode == 1) {
            d->selectedHandle = int32_t(p1);
        } else if (mode == 0) {
            if (nuptEnsureSelection(d) && valid) d->selection[p1] = (p2 & 0xff) ? uint8_t(p2 & 0xff) : 255;
            d->selectedHandle = -1;
        }
        return nuptPtr(obj);
    case KxPRIMM_UNSELECTHANDLE:
        d->selectedHandle = -1;
        if (mode == 0 && valid && d->selection) d->selection[p1] = 0;
        return nuptPtr(obj);
    case KxPRIMM_UNSELECTALLHANDLES:
        d->selectedHandle = -1;
        if (mode == 0 && d->selection) memset(d->selection, 0, size_t(d->count));
        return nuptPtr(obj);
    case KxPRIMM_TOGGLEHANDLE:
        if (mode == 1) {
            d->selectedHandle = int32_t(p1);
        } else if (mode == 0) {
            if (nuptEnsureSelection(d) && valid) d->selection[p1] = d->selection[p1] ? 0 : 255;
            d->selectedHandle = -1;
        }
        return nuptPtr(obj);
    case KxPRIMM_HANDLESELECTED:
        if (mode == 0) return valid && d->selection ? d->selection[p1] : 0;
        if (mode == 1) return p1 == d->selectedHandle ? 1 : 0;
        return 0;
    default: return 0;
    }
}

int64_t nuptInvert(void* obj, KxNurbsData* d) {
    if (!nuptEnsureSelection(d)) return nuptPtr(obj);
    bool single = d->selectedHandle != -1;
    d->selectedHandle = -1;
    for (int32_t i = 0; i < d->count; i++)
        d->selection[i] = single ? 255 : (d->selection[i] ? 0 : 255);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_SELECTHANDLE));
    return nuptPtr(obj);
}

int64_t nuptEnumCurves(void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxPrimHandleHook>(KxTagVal(tags, KxRA_Hook, 0));
    if (!hook) return 1;
    return hook(KxTagVal(tags, KxRA_HookData, 0), obj, nullptr, 0, -88) ? 1 : 0;
}

} // namespace

int64_t KxNurbsPointMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            bool* handled) {
    auto* d = static_cast<KxNurbsData*>(KxInstData(cl, obj));
    *handled = true;
    int64_t argInt = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxPRIMM_GETPOINT: return nuptGetPoint(obj, d, p1, argInt, false);
    case KxNUM_GETPOINT4: return nuptGetPoint(obj, d, p1, argInt, true);
    case KxPRIMM_SETPOINT: return nuptSetPoint(obj, d, p1, static_cast<const double*>(args), false);
    case KxNUM_SETPOINT4: return nuptSetPoint(obj, d, p1, static_cast<const double*>(args), true);
    case KxNUM_GETPOINTLOCAL:
        if (!args || !nuptIndex(d, p1)) return 0;
        *static_cast<KxVECTOR4*>(args) = d->points[p1];
        return 1;
    case KxNUM_SETPOINTLOCAL:
        if (!args || !nuptIndex(d, p1)) return 0;
        d->points[p1] = *static_cast<const KxVECTOR4*>(args);
        return 1;
    case KxNUM_GETKNOT:
        if (!p1 || !d->knots || argInt < 0 || argInt >= d->knotCount) return 0;
        *reinterpret_cast<double*>(p1) = d->knots[argInt];
        return 1;
    case KxNUM_SETKNOT: return nuptSetKnot(obj, d, p1, static_cast<const double*>(args));
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: return nuptHandles(obj, d, method, p1, p2, argInt);
    case KxPRIMM_INVERTHANDLES: return nuptInvert(obj, d);
    case KxPRIMM_SELECTNEXT: return nuptStep(obj, d, 1, argInt);
    case KxPRIMM_SELECTPREV: return nuptStep(obj, d, -1, argInt);
    case KxPRIMM_GETSELECTIONSPACE: return nuptSelectionSpace(cl, obj, d, p1, p2, args);
    case KxPRIMM_ENUMCURVES: return nuptEnumCurves(obj, args);
    default: *handled = false; return 0;
    }
}
