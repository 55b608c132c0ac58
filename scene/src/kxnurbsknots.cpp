// kxnurbs: knot insertion, sharp corners, degree elevation, order changes and new point counts, each
// keeping the curve's shape.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxshapeids.h"
#include "kxnurbsint.h"
#include "kxshapeint.h"

namespace {

inline int64_t nuknPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

template <class T> T* nuknAlloc(int64_t n) {
    if (n <= 0) return nullptr;
    return static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), KxMEMF_CLEAR));
}

bool nuknUsable(const KxNurbsData* d) {
    return d->points && d->knots && d->count >= 2 && d->order >= 2;
}

void nuknDropSelection(KxNurbsData* d) {
    KxFreeMem(d->selection);
    d->selection = nullptr;
    d->selectedHandle = -1;
}

int64_t nuknInsertKnot(KxClass* cl, void* obj, KxNurbsData* d, int64_t p1, const double* arg) {
    if (!arg || !nuknUsable(d)) return 0;
    int32_t o = std::min<int32_t>(d->order, d->count);
    d->order = d->requestedOrder = uint8_t(o);
    int32_t closed = KxNurbsClosed(d) ? 1 : 0;
    double t = *arg;
    int32_t span =
        p1 ? KxNuFindInterval(d->knots, t, o, d->count, closed) : KxNuGToL(d->knots, &t, o, d->count, closed);
    if (KxNuGetMultiplicity(d->knots, t, o, d->count, closed) >= o - 1) return 1;
    nuknDropSelection(d);
    int32_t newKnotCount = closed ? d->count + 2 * o : d->count + o + 1;
    auto* knots = nuknAlloc<double>(newKnotCount);
    auto* points = nuknAlloc<KxVECTOR4>(d->count + 1);
    auto* work = nuknAlloc<KxVECTOR4>(d->count + 1);
    if (!knots || !points || !work) {
        KxFreeMem(knots), KxFreeMem(points), KxFreeMem(work);
        return 0;
    }
    int32_t r = KxNuInsertKnot(points, knots, d->points, d->knots, t, span, o, d->count, closed);
    if (r != d->count + 1) {
        KxFreeMem(knots), KxFreeMem(points), KxFreeMem(work);
    } else {
        KxFreeMem(d->points), KxFreeMem(d->knots), KxFreeMem(d->work);
        d->points = points;
        d->knots = knots;
        d->work = work;
        d->count++;
        d->knotCount = newKnotCount;
        KxInheritA3(cl, obj, KxPRIMM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(span - 1));
    }
    KxShapeInvalidate(obj);
    KxNurbsNotify(obj, KxNUA_Points);
    return nuknPtr(obj);
}

int64_t nuknSharpen(void* obj, KxNurbsData* d, KxMsgArgs args) {
    auto* arg = static_cast<const double*>(args);
    if (!arg || !nuknUsable(d)) return 1;
    if (d->order > d->count) KxSetAttrs(obj, KxNUA_Order, d->count, KxTAG_END);
    int32_t closed = KxNurbsClosed(d) ? 1 : 0;
    double t = *arg;
    KxNuGToL(d->knots, &t, d->order, d->count, closed);
    while (KxNuGetMultiplicity(d->knots, t, d->order, d->count, closed) < d->order - 1) {
        int32_t before = d->count;
        KxSendMsgA3(obj, KxNUM_INSERTKNOT, 0, 0, args);
        if (d->count == before) break;
    }
    d->parametrization = 4;
    KxNurbsNotify(obj, KxNUA_Points);
    return 1;
}

int64_t nuknInsertPoint(void* obj, KxNurbsData* d, KxMsgArgs args) {
    if (!args || !nuknUsable(d)) return 0;
    KxVECTOR param{0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_MAPTOPARAMSPACE, nuknPtr(args), 1, &param);
    double t = param.x;
    int32_t o = std::min<int32_t>(d->order, d->count);
    double local = t;
    KxNuGToL(d->knots, &local, o, d->count, KxNurbsClosed(d));
    if (KxNuGetMultiplicity(d->knots, local, o, d->count, KxNurbsClosed(d)) >= o - 1) return 0;
    d->parametrization = 4;
    if (d->min > 0 || d->max < 1) t = (d->max - d->min) * t + d->min;
    return KxSendMsgA3(obj, KxNUM_INSERTKNOT, 0, 0, &t);
}

int64_t nuknElevate(void* obj, KxNurbsData* d) {
    if (!nuknUsable(d) || d->order >= d->count || d->order >= 6) return nuknPtr(obj);
    bool closed = KxNurbsClosed(d);
    int64_t knotRoom = std::max<int64_t>(3 * int64_t(d->knotCount), 2 * int64_t(d->count) + 2 * d->order + 1);
    int64_t pointRoom = 2 * int64_t(d->count) + 8 * d->order;
    auto* knots = nuknAlloc<double>(knotRoom);
    if (!knots) return 0;
    auto* points = nuknAlloc<KxVECTOR4>(pointRoom);
    if (!points) {
        KxFreeMem(knots);
        return 0;
    }
    int32_t n = KxNuDegreeElevate(points, knots, d->points, d->knots, d->count, d->order, closed);
    if (n > 0 && n <= pointRoom && KxNurbsResize(d, n, d->order + 1, closed)) {
        memcpy(d->points, points, size_t(n) * sizeof(KxVECTOR4));
        memcpy(d->knots, knots, size_t(std::min<int64_t>(d->knotCount, knotRoom)) * sizeof(double));
    }
    d->parametrization = 4;
    KxFreeMem(knots);
    KxFreeMem(points);
    KxShapeUpdateWire(obj);
    const uint32_t changed[] = {KxNUA_Points, KxNUA_Order};
    KxShapeReport(obj, changed, 2);
    return 1;
}

int64_t nuknChangeOrder(void* obj, KxNurbsData* d, int64_t delta) {
    int64_t k = int64_t(d->order) + delta;
    if (k > d->count || k < 2 || k > 6) return 0;
    bool ok = KxNurbsResize(d, d->count, int32_t(k), KxNurbsClosed(d));
    d->parametrization = 1;
    KxNurbsRebuildKnots(d);
    d->requestedOrder = d->order;
    KxNurbsNotify(obj, KxNUA_Order);
    return ok ? 1 : 0;
}

void nuknDrain(KxList* list) {
    while (auto* n = static_cast<KxNurbsCollectNode*>(KxRemHead(list))) {
        KxFreeMem(n->fresh);
        KxFreeMem(n);
    }
}

int64_t nuknReparam(void* obj, KxNurbsData* d, int64_t wanted) {
    if (wanted == d->count) return 1;
    if (!nuknUsable(d) || wanted < 0 || wanted > (int64_t(1) << 22)) return 0;
    nuknDropSelection(d);
    int32_t n = std::max<int32_t>(int32_t(wanted), d->order);
    int32_t k = std::min<int32_t>(d->order, n);
    bool closed = KxNurbsClosed(d);
    KxNurbsCollection rec{};
    KxNewList(&rec.list);
    KxSendMsgA3(obj, KxPRIMM_ENUMVARATTRS, nuknPtr(obj), KxNUM_COLLECTVARATTR, &rec);
    int32_t knotCount = closed ? n + 2 * k - 1 : n + k;
    auto* knots = nuknAlloc<double>(knotCount);
    auto* points = nuknAlloc<KxVECTOR4>(n);
    auto* work = nuknAlloc<KxVECTOR4>(n);
    auto fail = [&]() {
        KxFreeMem(knots), KxFreeMem(points), KxFreeMem(work);
        nuknDrain(&rec.list);
        return int64_t(0);
    };
    if (!knots || !points || !work) return fail();
    std::vector<KxVECTOR4> oldValues(static_cast<size_t>(d->count));
    std::vector<KxVECTOR4> newValues(static_cast<size_t>(n));
    std::vector<double> scratch(static_cast<size_t>(knotCount));
    for (KxNode* node = rec.list.head; node && node->succ; node = node->succ) {
        auto* c = reinterpret_cast<KxNurbsCollectNode*>(node);
        if (c->size > 4 || c->size <= 0) {
            KxErrPos("kxnurbs", 1526);
            Kx_Error("Unable to reparametrize varattr");
            c->skip = 1;
            continue;
        }
        c->fresh = nuknAlloc<double>(int64_t(n) * c->size);
        if (!c->fresh) return fail();
        auto* values = reinterpret_cast<const double*>(c->value);
        for (int32_t i = 0; i < d->count; i++) {
            oldValues[size_t(i)] = KxVECTOR4{0, 0, 0, 0};
            memcpy(&oldValues[size_t(i)], values + int64_t(i) * c->size, size_t(c->size) * sizeof(double));
        }
        if (!KxNuReparam(newValues.data(), scratch.data(), n, oldValues.data(), d->knots, d->count, k,
                         closed))
            return fail();
        for (int32_t i = 0; i < n; i++)
            memcpy(c->fresh + int64_t(i) * c->size, &newValues[size_t(i)], size_t(c->size) * sizeof(double));
    }
    if (!KxNuReparam(points, knots, n, d->points, d->knots, d->count, k, closed)) return fail();
    KxFreeMem(d->points), KxFreeMem(d->knots), KxFreeMem(d->work);
    d->points = points;
    d->knots = knots;
    d->work = work;
    d->count = n;
    d->order = uint8_t(k);
    d->parametrization = 4;
    d->knotCount = knotCount;
    if (closed) KxPaUpdatePeriodicKnots(d->knots, k, n);
    KxPaCustom(d->knots, d->points, k, n, closed, 1);
    KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    rec.pass = 1;
    rec.index = 0;
    KxSendMsgA3(obj, KxPRIMM_ENUMVARATTRS, nuknPtr(obj), KxNUM_COLLECTVARATTR, &rec);
    while (auto* c = static_cast<KxNurbsCollectNode*>(KxRemHead(&rec.list))) {
        if (!c->skip && c->fresh && c->value)
            memcpy(reinterpret_cast<double*>(c->value), c->fresh,
                   size_t(n) * size_t(c->size) * sizeof(double));
        KxFreeMem(c->fresh);
        KxFreeMem(c);
    }
    KxNurbsNotify(obj, KxNUA_Points);
    return nuknPtr(obj);
}

} // namespace

int64_t KxNurbsKnotMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    auto* d = static_cast<KxNurbsData*>(KxInstData(cl, obj));
    *handled = true;
    switch (method) {
    case KxNUM_INSERTKNOT: return nuknInsertKnot(cl, obj, d, p1, static_cast<const double*>(args));
    case KxNUM_SHARPEN: return nuknSharpen(obj, d, args);
    case KxPRIMM_INSERTPOINT: return nuknInsertPoint(obj, d, args);
    case KxNUM_ELEVATEDEGREE: return nuknElevate(obj, d);
    case KxNUM_CHANGEORDER: return nuknChangeOrder(obj, d, reinterpret_cast<intptr_t>(args));
    case KxPRIMM_REPARAM: return nuknReparam(obj, d, reinterpret_cast<intptr_t>(args));
    default: *handled = false; return 0;
    }
}
