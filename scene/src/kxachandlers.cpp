// Key-frame attribute handlers of scene objects: point-array constraints first, then the matrix
// components through a running matrix kept for the whole evaluation.
#include <cstring>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttag.h"
#include "kxprimint.h"

namespace {

struct AchEntry {
    uint32_t tag = 0;
    int32_t index = -1;
    void* value = nullptr;
};

bool achEntry(const KxKeyframeEntry& e, AchEntry* out) {
    if (!e.constraint || !KxKeyframeRecordInfo(e.record, &out->tag, &out->index, &out->value)) return false;
    return out->value != nullptr;
}

int64_t achApply(void* constraint, void* obj, const AchEntry& a, void* record, void* cache, void* value) {
    KxAcEvalRecord rec = {obj, a.tag, a.index, cache, record};
    return KxSendMsgA3(constraint, KxACONSTRM_EVALUATE, 0, reinterpret_cast<intptr_t>(&rec), value);
}

// One half of the matrix state: the lattice matrix or the object's own matrix.
struct AchHalf {
    KxMATRIX running;
    KxINTUITIVE applied;
    KxINTUITIVE rest;
};
struct AchMatrixState {
    AchHalf half[2]; // lattice, then object
    bool ready[2];
};

// The group of the intuitive values an attribute drives: 0 position, 1 scale, 2 rotation, 3 skew, -1 none.
int32_t achGroup(int32_t half, uint32_t tag) {
    if (half == 0) {
        switch (tag) {
        case KxPRIMA_LatticeMatrixTranslate: return 0;
        case KxPRIMA_LatticeMatrixScale: return 1;
        case KxPRIMA_LatticeMatrixRotate: return 2;
        case KxPRIMA_LatticeMatrixSkew: return 3;
        default: return -1;
        }
    }
    switch (tag) {
    case KxPRIMA_MatrixTranslate: return 0;
    case KxPRIMA_MatrixScale: return 1;
    case KxPRIMA_MatrixRotate:
    case KxPRIMA_MatrixRotateHPB: return 2;
    case KxPRIMA_MatrixSkew: return 3;
    default: return -1;
    }
}

double* achGroupOf(KxINTUITIVE* v, int32_t g) {
    switch (g) {
    case 0: return v->pos;
    case 1: return v->scale;
    case 2: return v->angles;
    default: return v->skew;
    }
}

void achSetUpHalf(AchHalf* h, int32_t half, void* obj) {
    std::memset(h, 0, sizeof(*h));
    KxMATRIX* m = nullptr;
    if (half == 0) {
        KxGetAttrs(obj, KxPRIMA_LatticeMatrix, &m, KxTAG_END);
    } else {
        KxGetAttrs(obj, KxPRIMA_Matrix, &m, KxTAG_END);
    }
    if (m)
        KxMxCopy(&h->running, m);
    else
        KxMxIdentity(&h->running);
    KxVECTOR t = {0, 0, 0}, s = {1, 1, 1}, r = {0, 0, 0}, k = {0, 0, 0};
    if (half == 0)
        KxGetAttrs(obj, KxPRIMA_LatticeMatrixTranslate, &t, KxPRIMA_LatticeMatrixScale, &s,
                   KxPRIMA_LatticeMatrixRotate, &r, KxPRIMA_LatticeMatrixSkew, &k, KxTAG_END);
    else
        KxGetAttrs(obj, KxPRIMA_MatrixTranslate, &t, KxPRIMA_MatrixScale, &s, KxPRIMA_MatrixRotate, &r,
                   KxPRIMA_MatrixSkew, &k, KxTAG_END);
    const KxVECTOR* src[4] = {&t, &s, &r, &k};
    for (int32_t g = 0; g < 4; g++) {
        double* d = achGroupOf(&h->rest, g);
        d[0] = src[g]->x;
        d[1] = src[g]->y;
        d[2] = src[g]->z;
    }
    h->applied = h->rest;
}

void achRunHalf(AchMatrixState* s, int32_t half, void* obj, KxKeyframeEntry* e, int32_t count, void* cache) {
    AchHalf* h = &s->half[half];
    bool any = false;
    for (int32_t i = 0; i < count; i++) {
        AchEntry a;
        if (!achEntry(e[i], &a)) continue;
        int32_t g = achGroup(half, a.tag);
        if (g < 0) continue;
        if (!s->ready[half]) {
            // the evaluation sets up before it hands out entries: the half starts at its first entry
            achSetUpHalf(h, half, obj);
            s->ready[half] = true;
        }
        KxKeyframeRecordForgetKey(e[i].record);
        achApply(e[i].constraint, obj, a, e[i].record, cache, achGroupOf(&h->applied, g));
        any = true;
    }
    if (!any) return;
    KxMATRIX a, b;
    KxMxFromIntui(&a, &h->applied);
    KxMxFromIntui(&b, &h->rest);
    KxMxFInvert(&b);
    KxMxFConcat(&a, &b);
    KxMxFConcatLeft(&h->running, &a);
    h->rest = h->applied;
    KxINTUITIVE iv;
    KxMxToIntui(&iv, &h->running, nullptr);
    for (int32_t i = 0; i < count; i++) {
        AchEntry x;
        if (!achEntry(e[i], &x)) continue;
        int32_t g = achGroup(half, x.tag);
        if (g < 0) continue;
        const double* v = achGroupOf(&iv, g);
        KxVECTOR out = {v[0], v[1], v[2]};
        VSet(static_cast<KxVECTOR*>(x.value), out.x, out.y, out.z);
        e[i].constraint = nullptr;
    }
}

} // namespace

void* KxAcPointsHandler(void* keyframer, void* obj, void* pairs, int32_t count, int32_t chor, void*,
                        void* cache) {
    if (chor < 0) return keyframer;
    auto* e = static_cast<KxKeyframeEntry*>(pairs);
    for (int32_t i = 0; e && i < count; i++) {
        AchEntry a;
        if (!achEntry(e[i], &a)) continue;
        if (a.tag != KxPRIMA_Points && a.tag != KxPRIMA_SelectedPoints) continue;
        achApply(e[i].constraint, obj, a, e[i].record, cache, a.value);
        KxKeyframeRecordForgetKey(e[i].record);
        e[i].constraint = nullptr;
    }
    return nullptr;
}

void* KxAcMatrixHandler(void*, void* obj, void* pairs, int32_t count, int32_t chor, void* state,
                        void* cache) {
    auto* s = static_cast<AchMatrixState*>(state);
    if (chor < 0) {
        if (s) {
            KxFreeMem(s);
            return nullptr;
        }
        s = static_cast<AchMatrixState*>(KxAllocMem(sizeof(AchMatrixState), KxMEMF_CLEAR));
        if (!s) return nullptr;
        // entries given with the set-up call start their halves at once
        auto* e = static_cast<KxKeyframeEntry*>(pairs);
        for (int32_t half = 0; half < 2; half++)
            for (int32_t i = 0; e && i < count && !s->ready[half]; i++) {
                AchEntry a;
                if (!achEntry(e[i], &a) || achGroup(half, a.tag) < 0) continue;
                KxKeyframeRecordForgetKey(e[i].record);
                achSetUpHalf(&s->half[half], half, obj);
                s->ready[half] = true;
            }
        return s;
    }
    if (!s) return nullptr;
    auto* e = static_cast<KxKeyframeEntry*>(pairs);
    if (!e) return s;
    achRunHalf(s, 0, obj, e, count, cache);
    achRunHalf(s, 1, obj, e, count, cache);
    return s;
}
