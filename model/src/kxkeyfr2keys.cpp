// kxkeyfr2: key setting against the lower layers, key navigation, curve access, key editing and the
// point-count messages of per-point attributes.
#include <algorithm>
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxcurve.h"
#include "kx/kxcurveids.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kxkeyfr2int.h"

namespace {
constexpr double kfrkMinLength = 1e-7;
constexpr double kfrkFar = 10000000.0;
constexpr int32_t kfrkMaxSubCurves = 4;

inline int32_t kfrkInt(KxMsgArgs args) {
    return int32_t(reinterpret_cast<intptr_t>(args));
}
inline int64_t kfrkVal(KxMsgArgs args, uint32_t tag, int64_t def) {
    return args ? KxTagVal(static_cast<KxTagItem*>(args), tag, def) : def;
}

template <class F> void kfrkEach(KxKeyframeData* d, F f) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ;) {
        KxNode* next = n->succ;
        f(reinterpret_cast<KxKeyframeTagRecord*>(n));
        n = next;
    }
}

bool kfrkIsKeyfr(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_ACKEYFR);
}

// Sends m to the matching records' objects: tag 0 every record, choreography -1 every object.
void kfrkForward(KxKeyframeData* d, int64_t tag, int64_t index, int32_t c, uint32_t m, int64_t mp1, KxMsgArgs mp3,
                 bool exact = false) {
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        if ((exact || tag != 0) && (r->tag != uint32_t(tag) || r->index != int32_t(index))) return;
        if (c >= 0) {
            if (void* o = kxKfrChorObj(r, c)) KxSendMsgA3(o, m, mp1, 0, mp3);
            return;
        }
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
            KxSendMsgA3(n, m, mp1, 0, mp3);
    });
}

void kfrkWiden(void* obj, KxKeyframeData* d, int32_t a, double x) {
    double begin = 0.0, end = 1.0;
    KxSendMsgA3(obj, KxCHRYM_GETBEGINEND, a, kxKfrPtr(&begin), &end);
    double oldLength = end - begin;
    double anchor = 0.0;
    bool grew = false;
    if (x < begin) {
        begin = x;
        anchor = 1.0;
        grew = true;
    } else if (x > end) {
        end = x;
        grew = true;
    }
    KxSendMsgA3(obj, KxCHRYM_SETBEGINEND, a, kxKfrPtr(&begin), &end);
    if (!grew || oldLength <= kfrkMinLength) return;
    double ratio = oldLength / (end - begin);
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        if (void* o = kxKfrChorObj(r, a)) KxSendMsgA3(o, KxACONSTRM_SCALETIMEKEYS, kxKfrPtr(&anchor), 0, &ratio);
    });
}

int64_t kfrkSetKey(void* obj, KxKeyframeData* d, KxKeyframeTagRecord* r, void* value, uint32_t m) {
    if (!r || !kxKfrSlots(obj, d) || d->evalDepth) return 0;
    int32_t a = kxKfrActive(obj);
    if (a < 0 || a >= d->chorCount) return 0;
    void* o = kxKfrChorObj(r, a);
    if (!o) return 0;
    kfrkWiden(obj, d, a, d->chorSlots[a].time);
    double local = kxKfrLocalTime(obj, d, a);
    void* base = value;
    if (a > 0) {
        void* lower = kxKfrChorObj(r, a - 1);
        if (!lower || KxSendMsgA3(lower, KxACONSTRM_ISMODIFIER, 0, 0, nullptr)) {
            if (!r->baseObject) {
                r->baseObject = KxObjectCreate(KxCLID_ACNATIVE, KxACONSTRA_NumVals, r->numVals, KxACONSTRA_List,
                                               (r->tagFlags & KxKFRF_LIST) ? 1 : 0, KxACONSTRA_Type, r->type,
                                               KxACONSTRA_ArraySkip, r->arraySkip, KxTAG_END);
                if (r->baseObject) KxSendMsgA3(r->baseObject, KxRM_REF, 0, 0, nullptr);
                r->baseLevel = KxKFR_BASEINVALID;
            }
            base = nullptr;
            if (r->baseObject) {
                if (uint32_t(a) != uint32_t(r->baseLevel) + 1) {
                    auto* buf = reinterpret_cast<void*>(KxSendMsgA3(r->baseObject, KxACNATIVEM_GETBUFFER, 0, 0, nullptr));
                    if (buf) {
                        kxKfrRecalc(obj, d, r, a - 1, buf);
                        KxSendMsgA3(r->baseObject, KxACONSTRM_STOREVALUES, 0, 0, buf);
                        r->baseLevel = uint16_t(a - 1);
                    }
                }
                base = reinterpret_cast<void*>(KxSendMsgA3(r->baseObject, KxACASSIGNM_GETVALUES, 0, 0, nullptr));
            }
        } else {
            base = reinterpret_cast<void*>(KxSendMsgA3(lower, KxACASSIGNM_GETVALUES, 0, 0, nullptr));
        }
    }
    if (KxSendMsgA3(o, m, kxKfrPtr(&local), kxKfrPtr(base), value)) kxKfrNotify(d, KxKFRMM_TAGCHANGED);
    return 1;
}

int64_t kfrkTagChanged(void* obj, KxKeyframeData* d, int64_t tag, int64_t index, void* value, uint32_t m) {
    if (d->evalDepth) return 0;
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        if ((r->tagFlags & KxKFRF_ENABLED) && r->tag == uint32_t(tag) && r->index == int32_t(index))
            return kfrkSetKey(obj, d, r, value, m);
    }
    return 1;
}

int64_t kfrkAdjustBeginEnd(void* obj, KxKeyframeData* d) {
    if (d->evalDepth) return 0;
    int32_t a = kxKfrActive(obj);
    if (a < 0) return 1;
    double begin = 0.0, end = 1.0;
    KxSendMsgA3(obj, KxCHRYM_GETBEGINEND, a, kxKfrPtr(&begin), &end);
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        void* o = kxKfrChorObj(r, a);
        if (!kfrkIsKeyfr(o)) return;
        for (int32_t i = 0; i < r->numVals; i++) {
            auto* curve = reinterpret_cast<void*>(KxSendMsgA3(o, KxACKEYFRM_GETCURVE, 0, 0, KxArgWord(i)));
            if (!curve) continue;
            double lo = 0.0, hi = 0.0;
            KxGetAttrs(curve, KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi, KxTAG_END);
            KxSendMsgA3(obj, KxCHRYM_MAPLOCALTOGLOBAL, a, 0, &lo);
            KxSendMsgA3(obj, KxCHRYM_MAPLOCALTOGLOBAL, a, 0, &hi);
            begin = std::min(begin, lo);
            end = std::max(end, hi);
        }
    });
    kfrkWiden(obj, d, a, begin);
    kfrkWiden(obj, d, a, end);
    return 1;
}

int64_t kfrkStepKey(void* obj, KxKeyframeData* d, int64_t tag, int64_t index, KxMsgArgs args, bool next) {
    int32_t c = kxKfrChor(obj, kfrkVal(args, KxCHRYA_Active, -1));
    auto* time = reinterpret_cast<double*>(kfrkVal(args, KxKFRMA_Translation, 0));
    if (!time) return 0;
    double start = *time;
    KxSendMsgA3(obj, KxCHRYM_MAPGLOBALTOLOCAL, c, 0, &start);
    double best = next ? kfrkFar : -kfrkFar;
    void* winner = nullptr;
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        if (!(r->tagFlags & KxKFRF_ENABLED)) return;
        if (tag != 0 && (r->tag != uint32_t(tag) || r->index != int32_t(index))) return;
        void* o = kxKfrChorObj(r, c);
        if (!o) return;
        double t = start;
        if (!KxSendMsgA3(o, next ? KxACONSTRM_NEXTTIMEKEY : KxACONSTRM_PREVTIMEKEY, 0, 0, &t)) return;
        if (next ? t < best : t > best) {
            best = t;
            winner = o;
        }
    });
    if (!winner) return 0;
    KxSendMsgA3(obj, KxCHRYM_MAPLOCALTOGLOBAL, c, 0, &best);
    *time = best;
    return kxKfrPtr(winner);
}

struct KfrkPoint {
    int32_t type;
    double x;
};

int64_t kfrkGetTimeKeys(void* obj, KxKeyframeData* d, int64_t tag, int64_t index, KxMsgArgs args) {
    int32_t c = kxKfrChor(obj, kfrkVal(args, KxCHRYA_Active, -1));
    if (c < 0 || c >= d->chorCount) return 0;
    auto* count = reinterpret_cast<int32_t*>(kfrkVal(args, KxCHRYA_Count, 0));
    auto* keys = reinterpret_cast<KxList*>(kfrkVal(args, KxCHRYA_Keys, 0));
    bool separate = kfrkVal(args, KxCHRYA_SeparateKeys, 0) != 0;
    KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(tag), int32_t(index));
    if (!r) return 0;
    if (count) *count = r->numVals;
    void* o = kxKfrChorObj(r, c);
    if (!kfrkIsKeyfr(o)) return 0;
    void** curves = nullptr;
    int32_t numCurves = 0;
    KxGetAttrs(o, KxACONSTRA_Curves, &curves, KxACONSTRA_NumVals, &numCurves, KxTAG_END);
    if (!curves) return 0;
    KfrkPoint* points = nullptr;
    int32_t used = 0, capacity = 0;
    double tolerance = 0.0;
    for (int32_t i = 0; i < numCurves; i++) {
        void* curve = curves[i];
        if (!curve) continue;
        int32_t sub = 0;
        double tol = 0.0, lo = 0.0, hi = 0.0;
        KxGetAttrs(curve, KxCURVA_NCurves, &sub, KxCURVA_NewKeyTolerance, &tol, KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi,
                   KxTAG_END);
        tolerance = tol * (hi - lo);
        for (int32_t s = 0; s < std::min(sub, kfrkMaxSubCurves); s++) {
            KxList* list = nullptr;
            KxGetAttrs(curve, KxCURVA_Points + uint32_t(s), &list, KxTAG_END);
            for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
                if (used == capacity) {
                    int32_t more = capacity ? capacity * 2 : 16;
                    auto* grown = static_cast<KfrkPoint*>(KxAllocMem(uint64_t(more) * sizeof(KfrkPoint), 0));
                    if (!grown) break;
                    if (points) memcpy(grown, points, uint64_t(used) * sizeof(KfrkPoint));
                    KxFreeMem(points);
                    points = grown;
                    capacity = more;
                }
                auto* p = reinterpret_cast<KxCurvePoint*>(n);
                points[used++] = {p->kind, p->x};
            }
        }
    }
    std::stable_sort(points, points + used, [&](const KfrkPoint& a, const KfrkPoint& b) {
        if (separate && a.type != b.type) return a.type < b.type;
        return a.x < b.x;
    });
    int32_t listed = 0;
    const KfrkPoint* last = nullptr;
    for (int32_t i = 0; i < used; i++) {
        const KfrkPoint& p = points[i];
        bool keep = !last || (separate && p.type != last->type) || (p.x - last->x) >= tolerance;
        if (!keep) continue;
        last = &p;
        if (!keys) continue;
        auto* node = static_cast<KxKeyframeKeyNode*>(KxAllocMem(sizeof(KxKeyframeKeyNode), KxMEMF_CLEAR));
        if (!node) continue;
        node->size = int32_t(sizeof(KxKeyframeKeyNode));
        node->time = p.x;
        KxSendMsgA3(obj, KxCHRYM_MAPLOCALTOGLOBAL, c, 0, &node->time);
        node->type = p.type;
        KxAddTail(keys, node);
        listed++;
    }
    KxFreeMem(points);
    return listed > 0 ? 1 : 0;
}

void* kfrkCurveOf(void* obj, KxKeyframeData* d, int32_t c, int64_t element, int64_t tag, int64_t index) {
    KxKeyframeTagRecord* r = kxKfrFind(d, uint32_t(tag), int32_t(index));
    (void)obj;
    void* o = kxKfrChorObj(r, c);
    if (!kfrkIsKeyfr(o)) return nullptr;
    return reinterpret_cast<void*>(KxSendMsgA3(o, KxACKEYFRM_GETCURVE, 0, 0, KxArgWord(element)));
}

int64_t kfrkEnum(void* obj, KxKeyframeData* d, int64_t p1, int64_t p2, KxMsgArgs args, bool timelines) {
    int32_t given = int32_t(kfrkVal(args, KxCHRYA_Active, -1));
    int32_t c = timelines ? kxKfrChor(obj, given) : given;
    int64_t hook = kfrkVal(args, KxRA_HookData, 0);
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        int32_t perPoint = (r->tagFlags & KxKFRF_PERPOINT) ? 1 : 0;
        auto send = [&](void* o) {
            if (timelines)
                KxSendMsg3(o, KxACONSTRM_ENUMCURVES, p1, p2, KxRA_HookData, hook, KxKFRMA_Type, r->type, KxKFRMA_Tag,
                           r->tag, KxKFRMA_Index, r->index, KxKFRMA_PerPoint, perPoint, KxCHRYA_Active, c, KxTAG_END);
            else
                KxSendMsg3(o, KxACONSTRM_ENUMCURVES, p1, p2, KxRA_HookData, hook, KxKFRMA_Type, r->type, KxKFRMA_Tag,
                           r->tag, KxKFRMA_Index, r->index, KxKFRMA_PerPoint, perPoint, KxTAG_END);
        };
        void* one = c >= 0 ? kxKfrChorObj(r, c) : nullptr;
        if (one) {
            send(one);
        } else if (!timelines) {
            for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
                send(n);
        }
    });
    return 0;
}

// Records a point-count message reaches: tag -1 every per-point record.
bool kfrkPointMatch(const KxKeyframeTagRecord* r, int64_t tag, int64_t index) {
    if (int32_t(tag) == -1) return (r->tagFlags & KxKFRF_PERPOINT) != 0 && (int32_t(index) == -1 || r->index == int32_t(index));
    return r->tag == uint32_t(tag) && (int32_t(index) == -1 || r->index == int32_t(index));
}

int64_t kfrkChangeNumVals(void* obj, KxKeyframeData* d, int64_t tag, int64_t index, int32_t count) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        if (int32_t(tag) == -1 ? !(r->tagFlags & KxKFRF_PERPOINT)
                               : (r->tag != uint32_t(tag) || r->index != int32_t(index)))
            continue;
        r->baseLevel = KxKFR_BASEINVALID;
        for (KxNode* c = r->constraints.head; c && c->succ; c = c->succ)
            if (!KxSendMsgA3(c, KxACONSTRM_CHANGENUMVALS, 0, 0, KxArgWord(count))) return 0;
        r->numVals = count;
        if (r->baseObject && !KxSendMsgA3(r->baseObject, KxACONSTRM_CHANGENUMVALS, 0, 0, KxArgWord(count))) {
            KxSendMsgA3(r->baseObject, KxRM_UNREF, 0, 0, nullptr);
            r->baseObject = nullptr;
        }
    }
    return kxKfrPtr(obj);
}

int64_t kfrkPointMsg(void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        switch (method) {
        case KxKFRMM_DELSELECTEDPOINTSFORTAG: {
            if (!kfrkPointMatch(r, p1, -1)) continue;
            r->baseLevel = KxKFR_BASEINVALID;
            int64_t removed = 0;
            for (KxNode* c = r->constraints.head; c && c->succ; c = c->succ)
                removed = KxSendMsgA3(c, KxACONSTRM_DELSELECTEDPOINTS, 0, 0, args);
            r->numVals -= int32_t(removed);
            if (r->baseObject) KxSendMsgA3(r->baseObject, KxACONSTRM_DELSELECTEDPOINTS, 0, 0, args);
            break;
        }
        case KxKFRMM_DELPOINTBYINDEXFORTAG:
            if (!kfrkPointMatch(r, p1, p2)) continue;
            r->baseLevel = KxKFR_BASEINVALID;
            for (KxNode* c = r->constraints.head; c && c->succ; c = c->succ)
                KxSendMsgA3(c, KxACONSTRM_DELPOINTBYINDEX, 0, 0, args);
            if (r->baseObject) KxSendMsgA3(r->baseObject, KxACONSTRM_DELPOINTBYINDEX, 0, 0, args);
            r->numVals--;
            break;
        case KxKFRMM_INSERTPOINTBYINDEXFORTAG:
            if (!kfrkPointMatch(r, p1, p2)) continue;
            r->baseLevel = KxKFR_BASEINVALID;
            for (KxNode* c = r->constraints.head; c && c->succ; c = c->succ)
                if (!KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, args)) return 0;
            r->numVals++;
            if (r->baseObject && !KxSendMsgA3(r->baseObject, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, args)) return 0;
            break;
        case KxKFRMM_ASSIGNPOINTBYINDEXFORTAG: {
            auto tag = int32_t(kfrkVal(args, KxKFRMA_Tag, -1));
            auto index = int32_t(kfrkVal(args, KxKFRMA_Index, -1));
            if ((tag != -1 && r->tag != uint32_t(tag)) || (index != -1 && r->index != index)) continue;
            r->baseLevel = KxKFR_BASEINVALID;
            for (KxNode* c = r->constraints.head; c && c->succ; c = c->succ)
                KxSendMsgA3(c, KxACONSTRM_ASSIGNPOINTBYINDEX, p1, 0, KxArgWord(p2));
            if (r->baseObject) KxSendMsgA3(r->baseObject, KxACONSTRM_ASSIGNPOINTBYINDEX, p1, 0, KxArgWord(p2));
            break;
        }
        default: break;
        }
    }
    return kxKfrPtr(obj);
}

int64_t kfrkSetSelectedKeys(void* obj, KxKeyframeData* d, int64_t tag, int64_t index, KxMsgArgs args) {
    KxTagItem* active = args ? KxTagFind(KxCHRYA_Active, static_cast<KxTagItem*>(args)) : nullptr;
    auto* t = reinterpret_cast<double*>(kfrkVal(args, KxKFRMA_Translation, 0));
    if (!active || !t) return 0;
    auto c = int32_t(active->value);
    double local = *t;
    KxSendMsgA3(obj, KxCHRYM_MAPGLOBALTOLOCAL, c, 0, &local);
    int64_t result = 0;
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        if (r->tag != uint32_t(tag) || r->index != int32_t(index)) return;
        if (c >= 0) {
            if (void* o = kxKfrChorObj(r, c)) result |= KxSendMsgA3(o, KxACONSTRM_SETSELECTEDKEYS, 0, 0, &local);
            return;
        }
        for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
            result |= KxSendMsgA3(n, KxACONSTRM_SETSELECTEDKEYS, 0, 0, &local);
    });
    return result;
}

int64_t kfrkSelectRange(void* obj, KxKeyframeData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t c = kxKfrChor(obj, kfrkVal(args, KxCHRYA_Active, -1));
    if (c < 0 || c >= d->chorCount) return 0;
    auto tag = uint32_t(kfrkVal(args, KxKFRMA_Tag, 0));
    auto index = int32_t(kfrkVal(args, KxKFRMA_Index, -1));
    double begin = -kfrkFar, end = kfrkFar;
    if (p1) KxSendMsgA3(obj, KxCHRYM_EVALTIME, c, p1, &begin);
    if (p2) KxSendMsgA3(obj, KxCHRYM_EVALTIME, c, p2, &end);
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        if (tag != 0 && (r->tag != tag || r->index != index)) return;
        void* o = kxKfrChorObj(r, c);
        if (kfrkIsKeyfr(o)) KxSendMsgA3(o, KxACKEYFRM_SELECTRANGE, 0, kxKfrPtr(&begin), &end);
    });
    return 1;
}

int64_t kfrkKeyfrEdit(void* obj, KxKeyframeData* d, uint32_t method, int64_t tag, int64_t index, KxMsgArgs args) {
    int32_t c = kxKfrChor(obj, kfrkInt(args));
    if (c < 0 || c >= d->chorCount) return 0;
    kfrkEach(d, [&](KxKeyframeTagRecord* r) {
        if (tag != 0 && (r->tag != uint32_t(tag) || r->index != int32_t(index))) return;
        void* o = kxKfrChorObj(r, c);
        if (!kfrkIsKeyfr(o)) return;
        uint32_t m = KxACKEYFRM_MIRROR;
        if (method == KxKFRMM_SHIFTTOORIGINY)
            m = (r->tagFlags & KxKFRF_RELATIVE) ? KxACKEYFRM_SHIFTTOORIGINY : KxACKEYFRM_ORIGVALFROMCURVES;
        KxSendMsgA3(o, m, 0, 0, nullptr);
    });
    return 1;
}

} // namespace

int64_t kxKfrKeyMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                    KxMsgArgs args) {
    switch (method) {
    case KxKFRMM_TAGCHANGED: return kfrkTagChanged(obj, d, p1, p2, args, KxACONSTRM_STOREVALUES);
    case KxKFRMM_NEWKEY: return kfrkTagChanged(obj, d, p1, p2, args, KxACONSTRM_STOREVALUESFORCED);
    case KxKFRMM_TAGOBJCHANGED:
        return kfrkSetKey(obj, d, reinterpret_cast<KxKeyframeTagRecord*>(p1), args, KxACONSTRM_STOREVALUES);
    case KxKFRMM_ADJUSTBEGINEND: return kfrkAdjustBeginEnd(obj, d);
    case KxKFRMM_SCALECURVESX:
        kfrkForward(d, 0, 0, int32_t(p1), KxACONSTRM_SCALETIMEKEYS, p2, args);
        return 1;
    case KxKFRMM_NEXTTIMEKEY: return kfrkStepKey(obj, d, p1, p2, args, true);
    case KxKFRMM_PREVTIMEKEY: return kfrkStepKey(obj, d, p1, p2, args, false);
    case KxCHRYM_GETTIMEKEYS: return kfrkGetTimeKeys(obj, d, p1, p2, args);
    case KxKFRMM_GETCURVE: return kxKfrPtr(kfrkCurveOf(obj, d, kxKfrActive(obj), p1, p2, kfrkInt(args)));
    case KxKFRMM_GETCURVEFORCHOREOGRAPHY:
        return kxKfrPtr(kfrkCurveOf(obj, d, int32_t(kfrkVal(args, KxCHRYA_Active, kxKfrActive(obj))),
                                    kfrkVal(args, KxKFRMA_Index, 0), p1, p2));
    case KxKFRMM_ENUMCURVES: return kfrkEnum(obj, d, p1, p2, args, false);
    case KxKFRMM_ENUMTIMELINES: return kfrkEnum(obj, d, p1, p2, args, true);
    case KxKFRMM_DELSELECTEDKNOTS:
        kfrkForward(d, p1, p2, kfrkInt(args), KxACONSTRM_DELSELECTEDKNOTS, 0, nullptr);
        return 1;
    case KxKFRMM_SHARPENSELECTEDKNOTS:
        kfrkForward(d, p1, p2, kfrkInt(args), KxACONSTRM_SHARPENSELECTEDKNOTS, 0, nullptr);
        return 1;
    case KxCHRYM_UNSELECTALL:
        kfrkForward(d, p1, p2, kxKfrChor(obj, kfrkInt(args)), KxACONSTRM_UNSELECTALL, 0, nullptr);
        return 1;
    case KxCHRYM_SELECTKNOT:
        kfrkForward(d, p1, p2, int32_t(kfrkVal(args, KxCHRYA_Active, -1)), KxACONSTRM_SELECTKNOT,
                    kfrkVal(args, KxCHRYA_SeparateKeys, 0), KxArgWord(kfrkVal(args, KxCHRYA_KeyIndex, 0)));
        return 1;
    case KxKFRMM_TRANSLATESELECTEDTIMEKEYS: {
        auto c = int32_t(kfrkVal(args, KxCHRYA_Active, -1));
        auto* t = reinterpret_cast<double*>(kfrkVal(args, KxKFRMA_Translation, 0));
        if (!t) return 1;
        double delta = *t;
        KxSendMsgA3(obj, KxCHRYM_MAPGLOBALTOLOCAL, c, 1, &delta);
        kfrkForward(d, p1, p2, c, KxACONSTRM_TRANSLATESELECTEDTIMEKEYS, kfrkVal(args, KxKFRMA_SnapToKey, 0), &delta,
                    true);
        return 1;
    }
    case KxKFRMM_SETSELECTEDKEYS: return kfrkSetSelectedKeys(obj, d, p1, p2, args);
    case KxKFRMM_SELECTRANGE: return kfrkSelectRange(obj, d, p1, p2, args);
    case KxKFRMM_SHIFTTOORIGINY:
    case KxKFRMM_MIRROR: return kfrkKeyfrEdit(obj, d, method, p1, p2, args);
    case KxCHRYM_BEGINANIM:
    case KxCHRYM_ENDANIM:
        kfrkForward(d, 0, 0, -1, method == KxCHRYM_BEGINANIM ? KxACONSTRM_BEGINANIM : KxACONSTRM_ENDANIM, 0,
                    d->userObject);
        return 1;
    case KxKFRMM_CHANGENUMVALSFORTAG: return kfrkChangeNumVals(obj, d, p1, p2, kfrkInt(args));
    case KxKFRMM_DELSELECTEDPOINTSFORTAG:
    case KxKFRMM_DELPOINTBYINDEXFORTAG:
    case KxKFRMM_INSERTPOINTBYINDEXFORTAG:
    case KxKFRMM_ASSIGNPOINTBYINDEXFORTAG: return kfrkPointMsg(obj, d, method, p1, p2, args);
    default: return kxKfrChorMsg(cl, obj, d, method, p1, p2, args);
    }
}
