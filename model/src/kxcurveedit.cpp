// kxcurve point editing: adding keys, selection, moving, shaping, deleting, slopes and point kinds.
#include <algorithm>
#include <cmath>

#include "kx/kxd.h"
#include "kxcurveint.h"

namespace kxcurv {
namespace {

inline int64_t edtSelf(void* obj) {
    return reinterpret_cast<intptr_t>(obj);
}
inline bool edtMasked(int64_t mask, int s) {
    return s < 63 && ((uint64_t(mask) >> s) & 1u);
}

// The points of one sub-curve as an array, for work by position.
class EdtPointArray {
  public:
    explicit EdtPointArray(const KxList* list) {
        n_ = CountPoints(list);
        if (n_ == 0) return;
        p_ = static_cast<KxCurvePoint**>(KxAllocMem(uint64_t(n_) * sizeof(KxCurvePoint*), 0));
        if (!p_) {
            n_ = 0;
            return;
        }
        int i = 0;
        for (KxCurvePoint* q = First(list); q && i < n_; q = Next(q))
            p_[i++] = q;
    }
    ~EdtPointArray() { KxFreeMem(p_); }
    EdtPointArray(const EdtPointArray&) = delete;
    EdtPointArray& operator=(const EdtPointArray&) = delete;
    int size() const { return n_; }
    KxCurvePoint* at(int i) const { return i >= 0 && i < n_ ? p_[i] : nullptr; }

  private:
    KxCurvePoint** p_ = nullptr;
    int n_ = 0;
};

KxCurvePoint* edtAppend(KxList* list, double x, double y) {
    KxCurvePoint* p = NewPoint(x, y, 1.0);
    if (p) KxAddTail(list, p);
    return p;
}

KxCurvePoint* edtInsert(KxList* list, KxCurvePoint* after, double x, double y) {
    KxCurvePoint* p = NewPoint(x, y, 1.0);
    if (p) InsertAfter(list, p, after);
    return p;
}

// Unit vector from a to b in x and y; false when they coincide.
bool edtUnit(const KxCurvePoint* a, const KxCurvePoint* b, double* ux, double* uy) {
    double dx = b->x - a->x, dy = b->y - a->y, len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0)) return false;
    *ux = dx / len;
    *uy = dy / len;
    return true;
}

// Moves point p to y and its neighbouring handles by the same amount.
void edtMoveKeyY(KxCurvePoint* p, double y) {
    const double dy = y - p->y;
    p->y = y;
    if (KxCurvePoint* h = Prev(p)) h->y += dy;
    if (KxCurvePoint* h = Next(p)) h->y += dy;
}

int edtAddBezierInside(CurveData* d, KxList* list, double x, double y, double t) {
    KxCurvePoint* p = First(list);
    KxCurvePoint* q = nullptr;
    for (;;) {
        KxCurvePoint* b = Next(p);
        KxCurvePoint* c = b ? Next(b) : nullptr;
        q = c ? Next(c) : nullptr;
        if (!q || q->x > x) break;
        p = q;
    }
    if (x - p->x < t) {
        edtMoveKeyY(p, y);
        return 1;
    }
    if (!q) { // not a chain of whole segments: a plain point after p
        return edtInsert(list, p, x, y) ? 1 : 0;
    }
    if (q->x - x < t) {
        edtMoveKeyY(q, y);
        return 1;
    }
    KxCurvePoint* b = Next(p);
    KxCurvePoint* c = Next(b);
    const KxVECTOR4 seg[4] = {{p->x, p->y, 0, 1}, {b->x, b->y, 0, 1}, {c->x, c->y, 0, 1}, {q->x, q->y, 0, 1}};
    const double u = BezierParam(seg, x);
    const double inX[4] = {p->x, b->x, c->x, q->x}, inY[4] = {p->y, b->y, c->y, q->y};
    double sx[7], sy[7];
    KxSubdivideCubicBezier1D(sx, inX, u);
    KxSubdivideCubicBezier1D(sy, inY, u);
    const double dy = y - sy[3];
    KxCurvePoint* h1 = NewPoint(sx[2], sy[2] + dy, 1.0);
    KxCurvePoint* key = NewPoint(x, y, 1.0);
    KxCurvePoint* h2 = NewPoint(sx[4], sy[4] + dy, 1.0);
    if (!h1 || !key || !h2) {
        KxFreeMem(h1);
        KxFreeMem(key);
        KxFreeMem(h2);
        return 0;
    }
    b->x = sx[1];
    b->y = sy[1];
    c->x = sx[5];
    c->y = sy[5];
    InsertAfter(list, h1, b);
    InsertAfter(list, key, h1);
    InsertAfter(list, h2, key);
    return 1;
}

uint32_t edtPointsTagCount(int components) {
    return components == 1 ? 1 : components == 3 ? 3 : 4;
}

void edtChangedPoints(void* obj, uint32_t count) {
    KxTagItem list[5] = {};
    for (uint32_t i = 0; i < count; i++)
        list[i] = {KxCURVA_Points + i, 0, 0};
    list[count] = {KxTAG_END, 0, 0};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

int edtComponents(int64_t type) {
    switch (type) {
    case 1:
    case 2:
    case 17:
    case 21: return 1;
    case 8:
    case 10: return 3;
    case 6:
    case 11: return 4;
    case 19: return 6;
    case 20: return 12;
    default: return 0;
    }
}

// Point at position index of sub-curve s, or null.
KxCurvePoint* edtPointAt(CurveData* d, int64_t s, int64_t index) {
    if (!SubCurveOk(d, s) || index < 0) return nullptr;
    KxCurvePoint* p = First(&d->lists[s]);
    for (int64_t i = 0; p && i < index; i++)
        p = Next(p);
    return p;
}

void edtSpaceForward(KxList* list, double t, bool* changed) {
    KxCurvePoint* prev = nullptr;
    for (KxCurvePoint* p = First(list); p; p = Next(p)) {
        if (prev && p->x < prev->x + t) {
            p->x = prev->x + t;
            *changed = true;
        }
        prev = p;
    }
}

void edtSpaceBackward(KxList* list, double t, bool* changed) {
    KxCurvePoint* next = nullptr;
    for (KxCurvePoint* p = Last(list); p; p = Prev(p)) {
        if (next && p->x > next->x - t) {
            p->x = next->x - t;
            *changed = true;
        }
        next = p;
    }
}

void edtFinishMove(void* obj, CurveData* d, uint32_t changed, bool widen) {
    if (!changed) return;
    d->prepared = 0;
    if (widen) Widen(obj, d, false);
    NotifyChanged(obj, changed);
}

} // namespace

// ---- adding keys ----

int Add(CurveData* d, int s, double x, double y, int condition, double tol) {
    if (!SubCurveOk(d, s)) return 0;
    KxList* list = &d->lists[s];
    const double t = KeySpacing(d);
    KxCurvePoint* first = First(list);
    KxCurvePoint* last = Last(list);
    if (condition == 1 && std::fabs(Evaluate(d, s, x) - y) > tol) return 0;
    if (condition == 2 && first) {
        if (std::fabs(x - last->x) < t) {
            if (std::fabs(last->y - y) < tol) return 0;
        } else if (first->x <= x && x <= last->x) {
            if (std::fabs(Evaluate(d, s, x) - y) < tol) return 0;
        }
    }
    if (!first) return edtAppend(list, x, y) ? 1 : 0;
    const bool bezier = d->type == KxCURVTYPE_BEZIER;
    if (x > last->x + t) {
        if (bezier) {
            double ux, uy, h1x, h1y;
            KxCurvePoint* before = Prev(last);
            if (before && edtUnit(before, last, &ux, &uy)) {
                h1x = last->x + (x - last->x) / 3 * ux;
                h1y = last->y + (x - last->x) / 3 * uy;
            } else {
                h1x = last->x + (x - last->x) / 3;
                h1y = last->y + (y - last->y) / 3;
            }
            if (!edtAppend(list, h1x, h1y) || !edtAppend(list, (h1x + x) / 2, (h1y + y) / 2)) return 0;
        }
        return edtAppend(list, x, y) ? 1 : 0;
    }
    if (x > last->x - t) {
        KxCurvePoint* in = Prev(last);
        if (bezier && in && Prev(in)) in->y += y - last->y;
        last->y = y;
        return 1;
    }
    if (x <= first->x - t) {
        double h1x = first->x + (x - first->x) / 3, h1y = first->y + (y - first->y) / 3;
        if (bezier) {
            double ux, uy;
            KxCurvePoint* after = Next(first);
            if (after && edtUnit(after, first, &ux, &uy)) {
                h1x = first->x + (first->x - x) / 3 * ux;
                h1y = first->y + (first->x - x) / 3 * uy;
            }
            // key, h2, h1, old first
            KxCurvePoint* h1 = edtInsert(list, nullptr, h1x, h1y);
            if (!h1) return 0;
            if (!edtInsert(list, nullptr, (h1x + x) / 2, (h1y + y) / 2)) return 0;
        }
        return edtInsert(list, nullptr, x, y) ? 1 : 0;
    }
    if (x <= first->x) {
        KxCurvePoint* out = Next(first);
        if (bezier && out && Next(out)) out->y += y - first->y;
        first->y = y;
        return 1;
    }
    if (bezier) return edtAddBezierInside(d, list, x, y, t);
    KxCurvePoint* p = first;
    while (Next(p) && Next(p)->x <= x)
        p = Next(p);
    KxCurvePoint* q = Next(p);
    if (x - p->x < t) {
        p->y = y;
        return 1;
    }
    if (q && q->x - x < t) {
        q->y = y;
        return 1;
    }
    return edtInsert(list, p, x, y) ? 1 : 0;
}

int64_t AddPointsByType(void* obj, CurveData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    const int k = edtComponents(p1);
    if (k == 0) return 0;
    auto* xs = reinterpret_cast<const double*>(p2);
    auto* ys = static_cast<const double*>(args);
    if (!xs || !ys) KX_FAIL("kxcurve", __LINE__, 0, "Curve: adding a key without its values");
    const int condition = method == KxCURVM_ADDPOINT ? 0 : method == KxCURVM_ADDPOINTIFONLINE ? 1 : 2;
    bool changed = false;
    for (int i = 0; i < k && i < d->nCurves; i++)
        if (Add(d, i, xs[i], ys[i], condition, 1e-6)) changed = true;
    edtChangedPoints(obj, edtPointsTagCount(k));
    if (changed) {
        Widen(obj, d, false);
        d->prepared = 0;
    }
    return changed ? 1 : 0;
}

int64_t AddPointGeneral(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* xs = reinterpret_cast<const double*>(p1);
    auto* ys = reinterpret_cast<const double*>(p2);
    if (!xs || !ys) KX_FAIL("kxcurve", __LINE__, 0, "Curve: adding a key without its values");
    auto* tags = static_cast<KxTagItem*>(args);
    const int64_t mask = tags ? KxTagVal(tags, KxCURVA_AddPointMask, 0) : 0;
    const int condition = int(tags ? KxTagVal(tags, KxCURVA_AddPointCondition, 2) : 2);
    double tol = 1e-6;
    if (auto* at = reinterpret_cast<const double*>(tags ? KxTagVal(tags, KxCURVA_AddPointTolerance, 0) : 0))
        tol = *at;
    bool changed = false;
    for (int i = 0; i < d->nCurves; i++)
        if (!edtMasked(mask, i) && Add(d, i, xs[i], ys[i], condition, tol)) changed = true;
    if (!changed) return 0;
    Widen(obj, d, false);
    NotifyAll(obj);
    d->prepared = 0;
    return 1;
}

int64_t AddFirstToEnd(void* obj, CurveData* d, int64_t p1, KxMsgArgs args, bool first) {
    auto* x = static_cast<const double*>(args);
    if (!x) KX_FAIL("kxcurve", __LINE__, 0, "Curve: copying an end key without its x");
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        KxCurvePoint* end = first ? First(&d->lists[s]) : Last(&d->lists[s]);
        if (end) Add(d, s, *x, end->y, 0, 1e-6);
    }
    Notify(obj, KxCURVA_Points, 0);
    return edtSelf(obj);
}

// ---- selection ----

int64_t UnselectAll(void* obj, CurveData* d, KxMsgArgs args) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    for (int s = 0; s < d->nCurves; s++)
        if (!edtMasked(mask, s))
            for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p))
                p->selected = 0;
    Notify(obj, KxCURVM_UNSELECTALL, 0);
    return edtSelf(obj);
}

int64_t SelectByX(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    auto* x = static_cast<const double*>(args);
    if (!x) KX_FAIL("kxcurve", __LINE__, 0, "Curve: SELECTBYX without an x");
    const double t = KeySpacing(d);
    bool any = false, newly = false;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p))
            if (std::fabs(p->x - *x) <= t) {
                any = true;
                if (!p->selected) newly = true;
                p->selected = 1;
            }
    }
    if (newly) Notify(obj, KxCURVM_SELECTBYX, 0);
    return any ? 1 : 0;
}

int64_t SelectRange(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* lower = reinterpret_cast<const double*>(p2);
    auto* upper = static_cast<const double*>(args);
    if (!lower && !upper) return 0;
    int64_t count = 0;
    bool newly = false;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p)) {
            if ((lower && p->x < *lower) || (upper && p->x > *upper)) continue;
            count++;
            if (!p->selected) newly = true;
            p->selected = 1;
        }
    }
    if (newly) Notify(obj, KxCURVM_SELECTBYX, 0);
    return count;
}

int64_t SelectByIndex(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    KxCurvePoint* p = edtPointAt(d, p1, reinterpret_cast<intptr_t>(args));
    if (!p) return 0;
    if (!p->selected) {
        p->selected = 1;
        Notify(obj, KxCURVM_SELECTBYINDEX, 0);
    }
    return 1;
}

int64_t SetActive(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!SubCurveOk(d, p1)) return 0;
    KxCurvePoint* p = edtPointAt(d, p1, p2);
    if (!p) return edtSelf(obj);
    const auto flag = uint8_t(reinterpret_cast<intptr_t>(args));
    if (p->selected != flag) {
        p->selected = flag;
        Notify(obj, KxCURVM_SETACTIVE, 0);
    }
    return edtSelf(obj);
}

int64_t IsActive(CurveData* d, int64_t p1, KxMsgArgs args) {
    KxCurvePoint* p = edtPointAt(d, p1, reinterpret_cast<intptr_t>(args));
    return p ? p->selected : 0;
}

int64_t SelectByList(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    auto* given = static_cast<const KxList*>(args);
    if (!SubCurveOk(d, p1) || !given) return 0;
    bool changed = false;
    KxCurvePoint* own = First(&d->lists[p1]);
    for (KxCurvePoint* g = First(given); g && own; g = Next(g), own = Next(own))
        if (own->selected != g->selected) {
            own->selected = g->selected;
            changed = true;
        }
    if (changed) Notify(obj, KxCURVM_SELECTBYLIST, 0);
    return 1;
}

int64_t GetPointByX(CurveData* d, KxMsgArgs args, bool next) {
    auto* x = static_cast<double*>(args);
    if (!x) KX_FAIL("kxcurve", __LINE__, 0, "Curve: point search without an x");
    const double t = KeySpacing(d);
    double best = 10000000.0;
    bool found = false;
    for (int s = 0; s < d->nCurves; s++)
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p)) {
            const bool side = next ? p->x > *x + t : p->x < *x - t;
            const double dist = std::fabs(p->x - *x);
            if (side && dist <= best) {
                best = dist;
                found = true;
            }
        }
    if (!found) return 0;
    *x = next ? *x + best : *x - best;
    return 1;
}

// ---- moving in x ----

int64_t TranslateSelectedX(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    auto* dx = static_cast<const double*>(args);
    if (!dx) KX_FAIL("kxcurve", __LINE__, 0, "Curve: TRANSLATESELECTEDX without a dx");
    PrepareAll(d);
    if (*dx == 0) return edtSelf(obj);
    const double t = KeySpacing(d);
    uint32_t changed = 0;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        KxList* list = &d->lists[s];
        bool any = false;
        for (KxCurvePoint* p = *dx > 0 ? First(list) : Last(list); p; p = *dx > 0 ? Next(p) : Prev(p))
            if (p->selected) {
                p->x += *dx;
                any = true;
            }
        if (*dx > 0)
            edtSpaceForward(list, t, &any);
        else
            edtSpaceBackward(list, t, &any);
        if (any) changed |= 1u << s;
    }
    edtFinishMove(obj, d, changed, true);
    return edtSelf(obj);
}

int64_t TranslateSelectedXFree(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    auto* dx = static_cast<const double*>(args);
    if (!dx) KX_FAIL("kxcurve", __LINE__, 0, "Curve: TRANSLATESELECTEDXFREE without a dx");
    PrepareAll(d);
    if (*dx == 0) return edtSelf(obj);
    const double t = KeySpacing(d);
    uint32_t changed = 0;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        KxList* list = &d->lists[s];
        KxList taken;
        KxNewList(&taken);
        const bool forward = *dx > 0;
        for (KxCurvePoint* p = forward ? First(list) : Last(list); p;) {
            KxCurvePoint* following = forward ? Next(p) : Prev(p);
            if (p->selected) {
                p->x += *dx;
                KxRemove(p);
                KxAddTail(&taken, p);
            }
            p = following;
        }
        bool any = false;
        while (auto* p = static_cast<KxCurvePoint*>(KxRemHead(&taken))) {
            any = true;
            if (forward) {
                KxCurvePoint* q = First(list);
                while (q && !(q->x > p->x))
                    q = Next(q);
                if (q)
                    InsertAfter(list, p, Prev(q));
                else
                    KxAddTail(list, p);
            } else {
                KxCurvePoint* q = Last(list);
                while (q && !(q->x < p->x))
                    q = Prev(q);
                InsertAfter(list, p, q);
            }
        }
        if (forward)
            edtSpaceForward(list, t, &any);
        else
            edtSpaceBackward(list, t, &any);
        if (any) changed |= 1u << s;
    }
    edtFinishMove(obj, d, changed, false);
    return edtSelf(obj);
}

int64_t SetSelectedX(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    auto* x = static_cast<const double*>(args);
    if (!x) KX_FAIL("kxcurve", __LINE__, 0, "Curve: SETSELECTEDX without an x");
    PrepareAll(d);
    const double t = KeySpacing(d);
    uint32_t changed = 0;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        KxList* list = &d->lists[s];
        KxCurvePoint* firstSelected = nullptr;
        KxCurvePoint* prev = nullptr;
        for (KxCurvePoint* p = First(list); p; p = Next(p)) {
            if (p->selected) {
                p->x = *x;
                if (!firstSelected) firstSelected = p;
            }
            if (prev && p->x < prev->x + t) p->x = prev->x + t;
            prev = p;
        }
        if (!firstSelected) continue;
        KxCurvePoint* next = nullptr;
        for (KxCurvePoint* p = firstSelected; p; p = Prev(p)) {
            if (p->selected) p->x = *x;
            if (next && p->x > next->x - t) p->x = next->x - t;
            next = p;
        }
        changed |= 1u << s;
    }
    edtFinishMove(obj, d, changed, true);
    return edtSelf(obj);
}

int64_t ScalePointsX(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* c = reinterpret_cast<const double*>(p1);
    auto* f = static_cast<const double*>(args);
    if (!c || !f) KX_FAIL("kxcurve", __LINE__, 0, "Curve: SCALEPOINTSX without centre and factor");
    for (int s = 0; s < d->nCurves; s++)
        if (!edtMasked(p2, s))
            for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p))
                p->x = (p->x - *c) * *f + *c;
    Notify(obj, KxCURVA_Points, 0);
    return edtSelf(obj);
}

int64_t TransformPointsX(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* o = reinterpret_cast<const double*>(p1);
    auto* f = static_cast<const double*>(args);
    if (!o || !f) KX_FAIL("kxcurve", __LINE__, 0, "Curve: TRANSFORMPOINTSX without offset and factor");
    for (int s = 0; s < d->nCurves; s++)
        if (!edtMasked(p2, s))
            for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p))
                p->x = p->x * *f + *o;
    Widen(obj, d, false);
    Notify(obj, KxCURVA_Points, 0);
    return edtSelf(obj);
}

// ---- moving in y and both ----

int64_t SetSelectedY(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    auto* y = static_cast<const double*>(args);
    if (!y) KX_FAIL("kxcurve", __LINE__, 0, "Curve: SETSELECTEDY without a y");
    PrepareAll(d);
    uint32_t changed = 0;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p))
            if (p->selected) {
                p->y = *y;
                changed |= 1u << s;
            }
    }
    d->prepared = 0;
    Widen(obj, d, false);
    NotifyChanged(obj, changed);
    return edtSelf(obj);
}

int64_t TranslateSelected(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* delta = static_cast<const double*>(args);
    if (!delta) KX_FAIL("kxcurve", __LINE__, 0, "Curve: TRANSLATESELECTED without dx and dy");
    const double dx = delta[0], dy = delta[1];
    const bool clamp = p2 != 0, bezier = d->type == KxCURVTYPE_BEZIER;
    const double t = KeySpacing(d);
    PrepareAll(d);
    uint32_t changed = 0;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        EdtPointArray pts(&d->lists[s]);
        const int n = pts.size();
        const bool forward = dx >= 0;
        bool any = false;
        for (int step = 0; step < n; step++) {
            const int i = forward ? step : n - 1 - step;
            KxCurvePoint* p = pts.at(i);
            if (p->selected) {
                const double ox = p->x, oy = p->y;
                p->x += dx;
                p->y += dy;
                if (clamp) {
                    p->x = std::clamp(p->x, d->minX, std::max(d->minX, d->maxX));
                    if (p->y > d->maxY)
                        p->y = d->maxY;
                    else if (p->y < d->minY)
                        p->y = d->minY;
                }
                any = true;
                const int j = forward ? step : n - 1 - step; // position of keys in the chain
                if (bezier && j % 3 == 0) {
                    for (KxCurvePoint* h : {pts.at(i - 1), pts.at(i + 1)})
                        if (h && !h->selected) {
                            h->x += p->x - ox;
                            h->y += p->y - oy;
                        }
                } else if (bezier) {
                    const bool outgoing = j % 3 == 1;
                    KxCurvePoint* key = pts.at(outgoing ? i - 1 : i + 1);
                    KxCurvePoint* other = pts.at(outgoing ? i - 2 : i + 2);
                    if (key && key->kind == KxCURVPT_SMOOTH && other) {
                        if (other->selected) {
                            key->kind = KxCURVPT_SHARP;
                        } else {
                            double lx = other->x - key->x, ly = other->y - key->y;
                            double len = std::sqrt(lx * lx + ly * ly);
                            double mx = p->x - key->x, my = p->y - key->y;
                            double ml = std::sqrt(mx * mx + my * my);
                            if (len > 1e-6 && ml > 0) {
                                other->x = key->x - mx / ml * len;
                                other->y = key->y - my / ml * len;
                            }
                        }
                    }
                }
            }
            if (step > 0) {
                KxCurvePoint* before = pts.at(forward ? i - 1 : i + 1);
                if (forward && p->x < before->x + t) p->x = before->x + t;
                if (!forward && p->x > before->x - t) p->x = before->x - t;
            }
        }
        if (any) changed |= 1u << s;
    }
    edtFinishMove(obj, d, changed, !clamp);
    return edtSelf(obj);
}

// ---- shaping ----

// The first and the last selected point of a sub-curve (both null when none is selected).
static void edtSelectedSpan(KxList* list, KxCurvePoint** first, KxCurvePoint** last) {
    for (KxCurvePoint* p = First(list); p; p = Next(p))
        if (p->selected) {
            if (!*first) *first = p;
            *last = p;
        }
}

int64_t AlignSelected(void* obj, CurveData* d, KxMsgArgs args) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    bool any = false;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(mask, s)) continue;
        KxCurvePoint *a = nullptr, *b = nullptr;
        edtSelectedSpan(&d->lists[s], &a, &b);
        if (!a || a == b || b->x - a->x < 1e-6) continue;
        for (KxCurvePoint* p = Next(a); p && p != b; p = Next(p)) {
            p->y = a->y + (b->y - a->y) * (p->x - a->x) / (b->x - a->x);
            any = true;
        }
    }
    if (any) {
        d->prepared = 0;
        NotifyAll(obj);
    }
    return edtSelf(obj);
}

int64_t Distribute(void* obj, CurveData* d, KxMsgArgs args) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    bool moved = false;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(mask, s)) continue;
        KxCurvePoint *a = nullptr, *b = nullptr;
        edtSelectedSpan(&d->lists[s], &a, &b);
        if (!a || a == b) continue;
        int k = 0;
        for (KxCurvePoint* p = a; p && p != b; p = Next(p))
            k++;
        if (k <= 2) continue;
        const double step = (b->x - a->x) / k;
        double x = a->x;
        for (KxCurvePoint* p = Next(a); p && p != b; p = Next(p)) {
            x += step;
            if (p->x != x) moved = true;
            p->x = x;
        }
    }
    d->prepared = 0;
    if (moved) NotifyAll(obj);
    return 1;
}

int64_t MirrorY(void* obj, CurveData* d, KxMsgArgs args) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    PrepareAll(d);
    uint32_t changed = 0;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(mask, s)) continue;
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p))
            p->y = d->maxY - p->y + d->minY;
        changed |= 1u << s;
    }
    d->prepared = 0;
    Widen(obj, d, false);
    NotifyChanged(obj, changed);
    return edtSelf(obj);
}

int64_t ShiftToOriginY(void* obj, CurveData* d, KxMsgArgs args) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(mask, s)) continue;
        KxCurvePoint* first = First(&d->lists[s]);
        if (!first) continue;
        const double y0 = first->y;
        for (KxCurvePoint* p = first; p; p = Next(p))
            p->y -= y0;
    }
    Widen(obj, d, false);
    Notify(obj, KxCURVA_Points, 0);
    return edtSelf(obj);
}

int64_t FlatLines(void* obj, CurveData* d, KxMsgArgs args) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(mask, s)) continue;
        KxCurvePoint* first = First(&d->lists[s]);
        for (KxCurvePoint* p = first; p; p = Next(p))
            p->y = first->y;
    }
    d->prepared = 0;
    return edtSelf(obj);
}

int64_t Simplify(void* obj, CurveData* d, KxMsgArgs args) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    double dX = d->maxX - d->minX, dY = d->maxY - d->minY;
    if (dX == 0) dX = 1;
    if (dY == 0) dY = 1;
    d->prepared = 0;
    KxSendMsgA3(obj, KxCURVM_UNSELECTALL, 0, 0, args);
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(mask, s)) continue;
        for (KxCurvePoint* p0 = First(&d->lists[s]); p0;) {
            KxCurvePoint* p1 = Next(p0);
            KxCurvePoint* p2 = p1 ? Next(p1) : nullptr;
            if (!p2) break;
            const double ax = (p1->x - p0->x) / dX, ay = (p1->y - p0->y) / dY;
            const double bx = (p2->x - p1->x) / dX, by = (p2->y - p1->y) / dY;
            const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
            if (la < 1e-8 || lb < 1e-8 || std::fabs(ax * bx + ay * by) > 0.9 * la * lb) p1->selected = 1;
            p0 = p2;
        }
    }
    KxSendMsgA3(obj, KxCURVM_DELETESELECTEDPOINTS, 0, 0, args);
    return 1;
}

int64_t SetMinMax(KxClass* cl, void* obj, CurveData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    d->prepared = 0;
    const double oldMinX = d->minX, oldMaxX = d->maxX, oldMinY = d->minY, oldMaxY = d->maxY;
    auto bound = [tags](uint32_t tag, double current) {
        auto* at = reinterpret_cast<const double*>(tags ? KxTagVal(tags, tag, 0) : 0);
        return at ? *at : current;
    };
    d->maxX = bound(KxCURVA_MaxX, d->maxX);
    d->minX = bound(KxCURVA_MinX, d->minX);
    d->maxY = bound(KxCURVA_MaxY, d->maxY);
    d->minY = bound(KxCURVA_MinY, d->minY);
    if (tags && KxTagVal(tags, KxCURVA_Rescale, 0)) {
        if (d->maxX <= d->minX) d->maxX = d->minX + 1;
        if (d->maxY <= d->minY) d->maxY = d->minY + 1;
        Rescale(d, oldMinX, oldMaxX, oldMinY, oldMaxY);
    }
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    if (d->alsoChangesObj && d->alsoChangesMth)
        KxSendMsgA3(d->alsoChangesObj, uint32_t(d->alsoChangesMth), 0, 0, args);
    return 1;
}

// ---- deleting and duplicating ----

int64_t DeletePoints(void* obj, CurveData* d, KxMsgArgs args, bool all) {
    const auto mask = reinterpret_cast<intptr_t>(args);
    bool removed = false;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(mask, s)) continue;
        KxList* list = &d->lists[s];
        if (!all && d->type == KxCURVTYPE_BEZIER) {
            EdtPointArray pts(list);
            const int n = pts.size();
            for (int i = 0; i < n; i += 3)
                for (KxCurvePoint* h : {pts.at(i - 1), pts.at(i + 1)})
                    if (h) h->selected = pts.at(i)->selected;
            const int lastKey = ((n - 1) / 3) * 3;
            if (n > 3 && pts.at(lastKey)->selected && pts.at(lastKey - 2)) pts.at(lastKey - 2)->selected = 1;
            if (n > 3 && pts.at(0)->selected && pts.at(2)) pts.at(2)->selected = 1;
        }
        int left = CountPoints(list);
        for (KxCurvePoint* p = First(list); p && left > 1;) {
            KxCurvePoint* next = Next(p);
            if (all || p->selected) {
                KxRemove(p);
                KxFreeMem(p);
                left--;
                removed = true;
            }
            p = next;
        }
    }
    if (removed) {
        d->prepared = 0;
        KxSendMsg(obj, KxMM_CHANGED, KxCURVA_PointCount0, 0, KxCURVA_PointCount1, 0, KxCURVA_PointCount2, 0,
                  KxCURVA_PointCount3, 0, KxCURVA_Points, 0, KxCURVA_Points1, 0, KxCURVA_Points2, 0,
                  KxCURVA_Points3, 0);
    }
    return edtSelf(obj);
}

int64_t DuplicateSelected(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    const bool moveSelection = reinterpret_cast<intptr_t>(args) != 0;
    bool any = false;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        KxList* list = &d->lists[s];
        for (KxCurvePoint* p = First(list); p;) {
            KxCurvePoint* next = Next(p);
            if (p->selected) {
                KxCurvePoint* c = NewPoint(p->x, p->y, p->weight);
                if (!c) break;
                InsertAfter(list, c, p);
                if (moveSelection) {
                    p->selected = 0;
                    c->selected = 1;
                }
                any = true;
            }
            p = next;
        }
    }
    if (any) {
        d->prepared = 0;
        NotifyAll(obj);
    }
    return edtSelf(obj);
}

// ---- slopes and kinds ----

namespace {
// q.y of the segment around x follows the slope from p.
void edtApplySlope(CurveData* d, KxList* list, double x, double slope) {
    KxCurvePoint *p = nullptr, *q = nullptr;
    for (KxCurvePoint* pt = First(list); pt; pt = Next(pt)) {
        if (pt->x <= x) {
            p = pt;
        } else {
            q = pt;
            break;
        }
    }
    if (p && q) {
        double y = (q->x - p->x) * slope + p->y;
        if (std::fabs(y - q->y) > (d->maxY - d->minY) / 100) q->y = y;
    }
    d->prepared = 0;
}
} // namespace

int64_t SetDerivative(void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* xs = reinterpret_cast<const double*>(p1);
    auto* slopes = static_cast<const double*>(args);
    if (!xs || !slopes) KX_FAIL("kxcurve", __LINE__, 0, "Curve: SETDERIVATIVE without its arrays");
    for (int i = 0; i < 3 && i < d->nCurves; i++) {
        if ((p2 >> i) & 1) continue;
        KxList* list = &d->lists[i];
        const double v = Evaluate(d, i, xs[i]);
        edtApplySlope(d, list, xs[i], slopes[i]);
        if (std::fabs(Evaluate(d, i, xs[i]) - v) > (d->maxY - d->minY) / 100 * 0.1) {
            Add(d, i, xs[i], v, 0, 1e-6);
            edtApplySlope(d, list, xs[i], slopes[i]);
        }
    }
    Widen(obj, d, false);
    Notify(obj, KxCURVA_Points, 0);
    return edtSelf(obj);
}

int64_t SetSelectedType(void* obj, CurveData* d, int64_t p1, KxMsgArgs args) {
    const auto kind = uint8_t(reinterpret_cast<intptr_t>(args));
    const bool bezier = d->type == KxCURVTYPE_BEZIER;
    const double t = KeySpacing(d);
    PrepareAll(d);
    uint32_t changed = 0;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        EdtPointArray pts(&d->lists[s]);
        for (int i = 0; i < pts.size(); i++) {
            KxCurvePoint* p = pts.at(i);
            KxCurvePoint* in = bezier ? pts.at(i - 1) : nullptr;
            KxCurvePoint* out = bezier ? pts.at(i + 1) : nullptr;
            if (bezier && i % 3 != 0) continue;
            const bool affected = p->selected || (in && in->selected) || (out && out->selected);
            if (!affected || p->kind == kind) continue;
            p->kind = kind;
            changed |= 1u << s;
            if (!bezier || kind != KxCURVPT_SMOOTH || !in || !out) continue;
            double gx, gy;
            if (!edtUnit(in, out, &gx, &gy)) continue;
            const double li = std::max(t, std::fabs(in->x - p->x)),
                         lo = std::max(t, std::fabs(out->x - p->x));
            in->x = p->x - gx * li;
            in->y = p->y - gy * li;
            out->x = p->x + gx * lo;
            out->y = p->y + gy * lo;
        }
    }
    edtFinishMove(obj, d, changed, true);
    return edtSelf(obj);
}

int64_t GetSelectedType(CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* conflict = reinterpret_cast<int32_t*>(p2);
    auto* kind = static_cast<int32_t*>(args);
    if (!conflict || !kind) KX_FAIL("kxcurve", __LINE__, 0, "Curve: GETSELECTEDTYPE without its results");
    *conflict = 0;
    bool found = false;
    for (int s = 0; s < d->nCurves; s++) {
        if (edtMasked(p1, s)) continue;
        for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p)) {
            if (!p->selected) continue;
            if (!found) {
                *kind = p->kind;
                found = true;
            } else if (p->kind != *kind) {
                *conflict = 1;
            }
        }
    }
    return 1;
}

} // namespace kxcurv
