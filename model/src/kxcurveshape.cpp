// kxcurve shape helpers: point lists, change notices, range widening and type conversions.
#include <algorithm>
#include <cmath>

#include "kx/kxd.h"
#include "kxcurveint.h"

namespace kxcurv {
namespace {

KxCurvePoint* shapeLerp(const KxCurvePoint* p, const KxCurvePoint* q, double f) {
    return NewPoint(p->x + (q->x - p->x) * f, p->y + (q->y - p->y) * f, 1.0);
}

// Replaces the points of list by fresh points at the given entries.
bool shapeReplace(KxList* list, const KxVECTOR4* e, int count) {
    KxList fresh;
    KxNewList(&fresh);
    for (int i = 0; i < count; i++) {
        KxCurvePoint* p = NewPoint(e[i].x, e[i].y, 1.0);
        if (!p) {
            FreePoints(&fresh);
            return false;
        }
        KxAddTail(&fresh, p);
    }
    FreePoints(list);
    while (void* p = KxRemHead(&fresh))
        KxAddTail(list, p);
    return true;
}

// Straight Bezier segments through the points.
bool shapeStraighten(KxList* list) {
    for (KxCurvePoint* p = First(list); p;) {
        KxCurvePoint* q = Next(p);
        if (!q) break;
        KxCurvePoint* h1 = shapeLerp(p, q, 1.0 / 3);
        KxCurvePoint* h2 = shapeLerp(p, q, 2.0 / 3);
        if (!h1 || !h2) {
            KxFreeMem(h1);
            KxFreeMem(h2);
            return false;
        }
        InsertAfter(list, h1, p);
        InsertAfter(list, h2, h1);
        p = q;
    }
    return true;
}

} // namespace

KxCurvePoint* NewPoint(double x, double y, double weight) {
    auto* p = static_cast<KxCurvePoint*>(KxAllocMem(sizeof(KxCurvePoint), KxMEMF_CLEAR));
    if (!p) return nullptr;
    p->x = x;
    p->y = y;
    p->weight = weight;
    return p;
}

void FreePoints(KxList* list) {
    while (void* p = KxRemHead(list))
        KxFreeMem(p);
}

void InsertAfter(KxList* list, KxCurvePoint* p, KxCurvePoint* after) {
    KxInsert(list, p, after);
}

void Notify(void* obj, uint32_t tag, int64_t value) {
    KxSendMsg(obj, KxMM_CHANGED, tag, value);
}

void NotifyAll(void* obj) {
    KxSendMsg(obj, KxMM_CHANGED, KxCURVA_Points, 0, KxCURVA_Points1, 0, KxCURVA_Points2, 0, KxCURVA_Points3,
              0);
}

void PrepareAll(CurveData* d) {
    if (d->alsoChangesObj && d->prepareChangesMth)
        KxSendMsg(d->alsoChangesObj, uint32_t(d->prepareChangesMth), KxCURVA_Points, 0, KxCURVA_Points1, 0,
                  KxCURVA_Points2, 0, KxCURVA_Points3, 0);
}

void NotifyChanged(void* obj, uint32_t changedMask) {
    for (int s = 0; s < 4; s++)
        if (changedMask & (1u << s)) Notify(obj, KxCURVA_Points + s, 0);
}

void FillDiagonal(CurveData* d, KxList* list) {
    const int n = d->numPoints;
    for (int j = 0; j < n; j++) {
        double u = n > 1 ? double(j) / (n - 1) : 0.0;
        KxCurvePoint* p = NewPoint(d->minX + (d->maxX - d->minX) * u, d->minY + (d->maxY - d->minY) * u, 1.0);
        if (!p) return;
        KxAddTail(list, p);
    }
}

void Widen(void* obj, CurveData* d, bool quiet) {
    bool any = false;
    double minX = d->minX, maxX = d->maxX, minY = d->minY, maxY = d->maxY;
    for (int s = 0; s < d->nCurves; s++)
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p)) {
            minX = std::min(minX, p->x);
            maxX = std::max(maxX, p->x);
            minY = std::min(minY, p->y);
            maxY = std::max(maxY, p->y);
            any = true;
        }
    if (!any) return;
    const bool minYc = minY != d->minY, maxYc = maxY != d->maxY, minXc = minX != d->minX,
               maxXc = maxX != d->maxX;
    d->minX = minX;
    d->maxX = maxX;
    d->minY = minY;
    d->maxY = maxY;
    if (quiet) return;
    if (minYc) Notify(obj, KxCURVA_MinY, 0);
    if (maxYc) Notify(obj, KxCURVA_MaxY, 0);
    if (minXc) Notify(obj, KxCURVA_MinX, 0);
    if (maxXc) Notify(obj, KxCURVA_MaxX, 0);
}

void Rescale(CurveData* d, double oldMinX, double oldMaxX, double oldMinY, double oldMaxY) {
    const double sx = (d->maxX - d->minX) / std::max(oldMaxX - oldMinX, 1e-20);
    const double sy = (d->maxY - d->minY) / std::max(oldMaxY - oldMinY, 1e-20);
    for (int s = 0; s < d->nCurves; s++)
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p)) {
            p->x = (p->x - oldMinX) * sx + d->minX;
            p->y = (p->y - oldMinY) * sy + d->minY;
        }
}

void CompleteBezier(CurveData* d, int s) {
    KxList* list = &d->lists[s];
    int c = CountPoints(list);
    if (c == 0) return;
    if (c == 1) {
        KxCurvePoint* only = First(list);
        KxCurvePoint* p = NewPoint(only->x + KeySpacing(d) * 10, only->y, only->weight);
        if (!p) return;
        KxAddTail(list, p);
        c = 2;
    }
    if ((c - 1) % 3 == 1) {
        KxCurvePoint* last = Last(list);
        KxCurvePoint* prev = Prev(last);
        KxCurvePoint* h = NewPoint(prev->x * 2 / 3 + last->x / 3, prev->y * 2 / 3 + last->y / 3,
                                   prev->weight * 2 / 3 + last->weight / 3);
        if (!h) return;
        InsertAfter(list, h, prev);
        c++;
    }
    if ((c - 1) % 3 == 2) {
        KxCurvePoint* last = Last(list);
        KxCurvePoint* prev = Prev(last);
        KxCurvePoint* h =
            NewPoint((prev->x + last->x) / 2, (prev->y + last->y) / 2, (prev->weight + last->weight) / 2);
        if (!h) return;
        InsertAfter(list, h, prev);
    }
}

bool ConvertToBezier(void* obj, CurveData* d, bool quiet) {
    d->prepared = 0;
    bool ok = true;
    for (int s = 0; s < d->nCurves && ok; s++) {
        KxList* list = &d->lists[s];
        const int n = CountPoints(list);
        if (d->type == KxCURVTYPE_NURBS && n >= 3) {
            ok = PrepareNurbsSlot(d, s);
            const int count = 3 * (n - 1) + 1;
            auto* e =
                ok ? static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR4), KxMEMF_CLEAR))
                   : nullptr;
            ok = e && KxNuToBezier(e, d->eval[s], d->knots[s], n + 2, 4, 0, 1, 1) &&
                 shapeReplace(list, e, count);
            KxFreeMem(e);
        } else if (d->type == KxCURVTYPE_PNURBS && n >= 3) {
            ok = PreparePnurbsSlot(d, s) && shapeReplace(list, d->eval[s], d->evalCount[s]);
        } else if (n >= 2) {
            ok = shapeStraighten(list);
        }
    }
    d->prepared = 0;
    Widen(obj, d, quiet);
    if (!quiet) NotifyAll(obj);
    return ok;
}

void ConvertFromBezier(void* obj, CurveData* d, bool quiet) {
    for (int s = 0; s < d->nCurves; s++) {
        KxList* list = &d->lists[s];
        if (CountPoints(list) <= 2) continue;
        for (KxCurvePoint* key = First(list); key;) {
            KxCurvePoint* h1 = Next(key);
            KxCurvePoint* h2 = h1 ? Next(h1) : nullptr;
            KxCurvePoint* nextKey = h2 ? Next(h2) : nullptr;
            if (!nextKey) break;
            KxRemove(h1);
            KxRemove(h2);
            KxFreeMem(h1);
            KxFreeMem(h2);
            key = nextKey;
        }
    }
    d->prepared = 0;
    Widen(obj, d, quiet);
    if (!quiet) NotifyAll(obj);
}

} // namespace kxcurv
