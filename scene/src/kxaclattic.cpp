// kxaclattic (2322): the animation constraint that keeps an object mapped into lattices in step with
// them while it is animated.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

constexpr uint32_t aclatMarker = 0x4C415443; // marks a cache this class made

// Per-point sums of one point-array attribute of the evaluation.
struct KxLatticeSlot {
    KxMapAccumulator* sums; // owned
    int32_t size;           // bytes of sums
    int32_t tag;
    int32_t index;
};
struct KxLatticeCache {
    KxLatticeSlot* slots;
    int32_t slotCount;
    KxINTUITIVE objectValues; // what the object links give, in the parent's space
    KxINTUITIVE matrixValues; // the own placement moved by the follow links
    uint32_t marker;
};

struct AclatClassState {
    KxClass* cl = nullptr;
    int32_t counter = 0;
    void* icon = nullptr;
};
AclatClassState aclatState;
void* aclatModule = nullptr;
KxIconData aclatIconData = {"kxobj/aclattic", &aclatModule};

void* aclatIcon() {
    if (aclatState.icon) return aclatState.icon;
    if (!aclatModule) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&KxRegisterAcLatticeClass), &info)) aclatModule = info.dli_fbase;
    }
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &aclatIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (icon) KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    aclatState.icon = icon;
    return icon;
}

KxList* aclatRefs(void* obj) {
    KxList* l = nullptr;
    KxGetAttrs(obj, KxPRIMA_LatticeReferences, &l, KxTAG_END);
    return l;
}

const KxMATRIX* aclatLatticeMatrix(void* obj) {
    KxMATRIX* m = nullptr;
    KxGetAttrs(obj, KxPRIMA_LatticeMatrix, &m, KxTAG_END);
    return m;
}

void* aclatFind(void* obj, int32_t id) {
    auto* o = reinterpret_cast<void*>(KxSendMsgA3(obj, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, id, nullptr));
    return o == obj ? nullptr : o;
}

void aclatDefaults(void* obj, KxINTUITIVE* d) {
    KxCOORDSYS ns;
    KxCSIdentity(&ns);
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_NativeSpace, &ns, KxPRIMA_Parent, &parent, KxTAG_END);
    KxVECTOR v[4] = {ns.origin, ns.xaxis, ns.yaxis, ns.zaxis};
    for (KxVECTOR& x : v)
        if (parent) KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &x);
    KxMATRIX m;
    KxMxSpace(&m, &v[0], &v[1], &v[2], &v[3]);
    KxMxToIntui(d, &m, nullptr);
}

// Object links (kind 1): the frame mapped through each lattice, weighted.
void aclatObjectValues(void* obj, KxLatticeCache* c) {
    KxList* list = aclatRefs(obj);
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    if (!list || !parent) return;
    const KxMATRIX* lm = aclatLatticeMatrix(obj);
    KxLatticeObjectSums sums;
    KxLatticeSumsInit(&sums);
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxLatticeMap*>(n);
        if (r->target != 1) continue;
        KxVECTOR q[4] = {r->origin, r->axisPoints[0], r->axisPoints[1], r->axisPoints[2]};
        if (lm)
            for (KxVECTOR& v : q)
                KxMxFTransform(&v, lm);
        void* lattice = aclatFind(obj, r->latticeId);
        if (!lattice) continue;
        for (KxVECTOR& v : q) {
            KxVECTOR out = {0, 0, 0};
            KxSendMsgA3(lattice, KxPRIMM_MAPFROMPARAMSPACE, reinterpret_cast<intptr_t>(&v), 0, &out);
            KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &out);
            v = out;
        }
        KxVECTOR axes[3];
        for (int32_t k = 0; k < 3; k++) {
            VSub(&axes[k], &q[0], &q[k + 1]);
            VFMul(&axes[k], 100.0);
        }
        KxMATRIX m;
        KxMxSpace(&m, &q[0], &axes[0], &axes[1], &axes[2]);
        KxINTUITIVE iv;
        KxMxToIntui(&iv, &m, nullptr);
        KxLatticeSumsAdd(&sums, &iv, r->weight, r->flags);
    }
    if (!sums.used) return;
    KxINTUITIVE d;
    aclatDefaults(obj, &d);
    KxLatticeSumsFinish(&sums, &d, &c->objectValues);
}

// Follow links (kind 4); false when there are none.
bool aclatMatrixValues(void* obj, KxLatticeCache* c) {
    KxList* list = aclatRefs(obj);
    if (!list) return false;
    KxMATRIX* own = nullptr;
    KxGetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
    KxMATRIX m0;
    if (own)
        m0 = *own;
    else
        KxMxIdentity(&m0);
    KxINTUITIVE start;
    KxMxToIntui(&start, &m0, nullptr);
    int32_t nodes = 0;
    for (KxNode* n = list->head; n && n->succ; n = n->succ)
        nodes += reinterpret_cast<KxLatticeMap*>(n)->target == 4;
    if (!nodes) return false;
    KxCOORDSYS s;
    KxCSIdentity(&s);
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, &s, KxTAG_END);
    const KxMATRIX* lm = aclatLatticeMatrix(obj);
    KxLatticeFollow f;
    KxLatticeFollowInit(&f, &s);
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxLatticeMap*>(n);
        if (r->target != 4) continue;
        KxVECTOR origin = r->origin;
        if (lm) KxMxFTransform(&origin, lm);
        void* target = aclatFind(obj, r->latticeId);
        if (!target) continue;
        KxCOORDSYS ts;
        KxCSIdentity(&ts);
        KxGetAttrs(target, KxPRIMA_ObjectSpace, &ts, KxTAG_END);
        KxLatticeFollowAdd(&f, &origin, &ts.origin, r->weight, r->flags);
    }
    KxINTUITIVE acc = f.sums;
    if (nodes > 1)
        for (int32_t k = 0; k < 3; k++) {
            if (f.weight[0] > KxDBL_MINNORM) acc.pos[k] /= f.weight[0];
            if (f.weight[1] > KxDBL_MINNORM) acc.angles[k] /= f.weight[1];
        }
    c->matrixValues = start;
    for (int32_t k = 0; k < 4; k++) {
        c->matrixValues.pos[k] += acc.pos[k];
        c->matrixValues.scale[k] += acc.scale[k];
        c->matrixValues.angles[k] += acc.angles[k];
        c->matrixValues.skew[k] += acc.skew[k];
    }
    return true;
}

// Adds the point mappings (kind 2) into one sum per point.
void aclatPointSums(void* obj, KxMapAccumulator* sums, int32_t points) {
    KxList* list = aclatRefs(obj);
    int32_t type = 10;
    KxGetAttrs(obj, KxPRIMA_PointType, &type, KxTAG_END);
    int32_t per = KxPrimPointVectors(type);
    const KxMATRIX* lm = aclatLatticeMatrix(obj);
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxLatticeMap*>(n);
        if (r->target != 2) continue;
        void* lattice = aclatFind(obj, r->latticeId);
        KxVarAttr* va = KxPrimFindVarAttr(obj, KxPRIMVA_PointwiseMap + uint32_t(r->index), 0);
        if (!lattice || !va || !va->data || va->itemDoubles < 4) continue;
        auto* ctx = reinterpret_cast<void*>(KxSendMsgA3(lattice, KxPRIMM_BEGINFASTEVALUATE, 0, 0, nullptr));
        for (int32_t i = 0; i < points; i++) {
            if (!per) {
                KxErrPos("kxaclattic", 445);
                Kx_Error("Type %d not supported", type);
                continue;
            }
            if (int64_t(i + 1) * per > va->count) break;
            const double* el = va->data + int64_t(i) * per * va->itemDoubles;
            for (int32_t g = 0; g < per; g++) {
                const double* e = el + int64_t(g) * va->itemDoubles;
                KxLatticeAccumulate(lattice, ctx, lm, e, e[3], &sums[i].sum[g]);
            }
            sums[i].weight += el[3];
        }
        if (ctx) KxSendMsgA3(lattice, KxPRIMM_ENDFASTEVALUATE, 0, 0, ctx);
    }
}

// Adds the selected-point mappings (kind 3) of one index into one sum per item.
void aclatSelectedSums(void* obj, int32_t index, KxMapAccumulator* sums, int32_t capacity) {
    KxList* list = aclatRefs(obj);
    int32_t type = 10;
    KxGetAttrs(obj, KxPRIMA_PointType, &type, KxTAG_END);
    int32_t per = KxPrimPointVectors(type);
    const KxMATRIX* lm = aclatLatticeMatrix(obj);
    void* lattice = nullptr;
    void* ctx = nullptr;
    bool first = true;
    int32_t lastId = 0;
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxLatticeMap*>(n);
        if (r->target != 3 || r->index != index) continue;
        if (first || r->latticeId != lastId) {
            if (lattice && ctx) KxSendMsgA3(lattice, KxPRIMM_ENDFASTEVALUATE, 0, 0, ctx);
            lattice = aclatFind(obj, r->latticeId);
            ctx =
                lattice
                    ? reinterpret_cast<void*>(KxSendMsgA3(lattice, KxPRIMM_BEGINFASTEVALUATE, 0, 0, nullptr))
                    : nullptr;
        }
        first = false;
        lastId = r->latticeId;
        if (!lattice) continue;
        auto* items = static_cast<const KxMappedPoint*>(r->entries);
        for (int32_t j = 0; items && j < r->count && j < capacity; j++) {
            if (!per) {
                KxErrPos("kxaclattic", 593);
                Kx_Error("Type %d not supported", type);
                continue;
            }
            double w = r->weights ? r->weights[j] : 1.0;
            for (int32_t g = 0; g < per; g++) {
                const double c[3] = {items[j].v[g].x, items[j].v[g].y, items[j].v[g].z};
                KxLatticeAccumulate(lattice, ctx, lm, c, w, &sums[j].sum[g]);
            }
            sums[j].weight += w;
        }
    }
    if (lattice && ctx) KxSendMsgA3(lattice, KxPRIMM_ENDFASTEVALUATE, 0, 0, ctx);
}

void aclatFreeCache(KxLatticeCache* c) {
    if (!c || c->marker != aclatMarker) return;
    for (int32_t i = 0; c->slots && i < c->slotCount; i++)
        KxFreeMem(c->slots[i].sums);
    KxFreeMem(c->slots);
    c->marker = 0;
    KxFreeMem(c);
}

bool aclatPointTag(uint32_t tag) {
    return tag == KxPRIMA_Points || tag == KxPRIMA_SelectedPoints || tag == KxPRIMA_LatticeSelectedPoints;
}

int64_t aclatNewCache(KxKeyframeEntry* entries, void* obj) {
    auto* c = static_cast<KxLatticeCache*>(KxAllocMem(sizeof(KxLatticeCache), KxMEMF_CLEAR));
    if (!c) return 0;
    c->marker = aclatMarker;
    KxMxIntuiIdentity(&c->objectValues);
    KxMxIntuiIdentity(&c->matrixValues);
    int32_t n = 0;
    for (KxKeyframeEntry* e = entries; e && e->constraint; e++) {
        uint32_t tag = 0;
        if (KxKeyframeRecordInfo(e->record, &tag, nullptr, nullptr) && aclatPointTag(tag)) n++;
    }
    if (n) {
        c->slots = static_cast<KxLatticeSlot*>(KxAllocMem(uint64_t(n) * sizeof(KxLatticeSlot), KxMEMF_CLEAR));
        if (!c->slots) {
            aclatFreeCache(c);
            return 0;
        }
        c->slotCount = n;
    }
    if (!obj) return reinterpret_cast<intptr_t>(c);
    int32_t slot = 0;
    bool matrixDone = false;
    for (KxKeyframeEntry* e = entries; e && e->constraint; e++) {
        uint32_t tag = 0;
        int32_t index = -1;
        if (!KxKeyframeRecordInfo(e->record, &tag, &index, nullptr)) continue;
        if (!aclatPointTag(tag)) {
            if (matrixDone) continue;
            matrixDone = true;
            aclatObjectValues(obj, c);
            if (!aclatMatrixValues(obj, c)) KxMxIntuiIdentity(&c->matrixValues);
            continue;
        }
        KxLatticeSlot* s = &c->slots[slot++];
        if (!(KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) & 1)) continue;
        int32_t count = 0;
        if (tag == KxPRIMA_Points) {
            int32_t size = 0;
            KxGetAttrs(obj, KxPRIMA_PointCount, &count, KxPRIMA_PointSize, &size, KxTAG_END);
            if (size <= 0) count = 0;
        } else {
            KxList* list = aclatRefs(obj);
            for (KxNode* x = list ? list->head : nullptr; x && x->succ; x = x->succ) {
                auto* r = reinterpret_cast<KxLatticeMap*>(x);
                if (r->target == 3 && r->index == index) {
                    count = r->count;
                    break;
                }
            }
        }
        if (count <= 0) continue;
        s->sums = static_cast<KxMapAccumulator*>(
            KxAllocMem(uint64_t(count) * sizeof(KxMapAccumulator), KxMEMF_CLEAR));
        if (!s->sums) continue;
        s->size = int32_t(uint64_t(count) * sizeof(KxMapAccumulator));
        s->tag = int32_t(tag);
        s->index = index;
        if (tag == KxPRIMA_Points)
            aclatPointSums(obj, s->sums, count);
        else
            aclatSelectedSums(obj, index, s->sums, count);
    }
    return reinterpret_cast<intptr_t>(c);
}

int64_t aclatApply(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxACONSTRM_EVALUATE, p1, p2, args)) return 0;
    auto* rec = reinterpret_cast<KxAcEvalRecord*>(p2);
    if (!rec || !args) return 1;
    int32_t count = 0, type = 0;
    int32_t stride = 0;
    double weight = 0;
    KxTagItem q[] = {{KxACONSTRA_NumVals, 0, reinterpret_cast<intptr_t>(&count)},
                     {KxACONSTRA_ArraySkip, 0, reinterpret_cast<intptr_t>(&stride)},
                     {KxACONSTRA_Type, 0, reinterpret_cast<intptr_t>(&type)},
                     {KxACONSTRA_Weight, 0, reinterpret_cast<intptr_t>(&weight)},
                     {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    if (weight < KxDBL_MINNORM) return reinterpret_cast<intptr_t>(args);
    auto* c = static_cast<KxLatticeCache*>(rec->handlerContext);
    if (c && c->marker != aclatMarker) c = nullptr; // not an evaluation cache of this class
    auto* v = static_cast<double*>(args);
    KxINTUITIVE ident;
    KxMxIntuiIdentity(&ident);
    const KxINTUITIVE& a = c ? c->objectValues : ident;
    const KxINTUITIVE& b = c ? c->matrixValues : ident;
    switch (rec->tag) {
    case KxPRIMA_MatrixTranslate:
        for (int32_t k = 0; k < 3; k++)
            v[k] = b.pos[k] + a.pos[k];
        return 1;
    case KxPRIMA_MatrixScale:
        for (int32_t k = 0; k < 3; k++)
            v[k] = b.scale[k] * a.scale[k];
        return 1;
    case KxPRIMA_MatrixRotate:
        for (int32_t k = 0; k < 3; k++)
            v[k] = b.angles[k] + a.angles[k];
        return 1;
    case KxPRIMA_MatrixSkew:
        for (int32_t k = 0; k < 3; k++)
            v[k] = b.skew[k] + a.skew[k];
        return 1;
    case KxPRIMA_Points:
    case KxPRIMA_SelectedPoints: break;
    default: return 1;
    }
    KxLatticeSlot* s = nullptr;
    for (int32_t i = 0; c && i < c->slotCount; i++)
        if (uint32_t(c->slots[i].tag) == rec->tag && c->slots[i].index == rec->index) s = &c->slots[i];
    if (!s || !s->sums) return 0;
    int32_t per = KxPrimPointVectors(type);
    int32_t sums = s->size / int32_t(sizeof(KxMapAccumulator));
    if (!per || stride < per * int32_t(sizeof(KxVECTOR))) return 1;
    void* target = rec->object;
    for (int32_t j = 0; j < count && j < sums; j++) {
        const KxMapAccumulator& m = s->sums[j];
        double w = m.weight;
        if (w <= KxDBL_MINNORM) continue;
        auto* p = reinterpret_cast<KxVECTOR*>(static_cast<char*>(args) + int64_t(j) * stride);
        KxVECTOR r[4];
        for (int32_t g = 0; g < per; g++) {
            VMul(&r[g], 1.0 / w, &m.sum[g]);
            if (target) KxSendMsgA3(target, KxPRIMM_POINTTOOBJSPACE, 0, 0, &r[g]);
        }
        for (int32_t g = 1; g < per; g++)
            VFSub(&r[g], &r[0]);
        for (int32_t g = 0; g < per; g++) {
            if (w < 1) {
                KxVECTOR blended;
                VInterpolate(&blended, w, &p[g], &r[g]);
                r[g] = blended;
            }
            p[g] = r[g];
        }
    }
    return 1;
}

int64_t aclatCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%d", "lattice", aclatState.counter++);
    KxTagItem head[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)}};
    return KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, head);
}

int64_t aclatGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Icon) {
            if (item->value) *reinterpret_cast<void**>(item->value) = aclatIcon();
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t aclatDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return aclatCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (aclatState.icon) KxSendMsgA3(aclatState.icon, KxRM_UNREF, 0, 0, nullptr);
        aclatState.icon = nullptr;
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            aclatState.icon = nullptr;
            aclatState.cl = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxACONSTRCM_CHORBEGIN: return aclatNewCache(reinterpret_cast<KxKeyframeEntry*>(p2), args);
    case KxACONSTRCM_CHOREND: aclatFreeCache(static_cast<KxLatticeCache*>(args)); return 0;
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return aclatGet(cl, obj, args);
    case KxRM_ASSIGN:
        if (args)
            *static_cast<uint16_t*>(KxInstData(cl, obj)) = *static_cast<uint16_t*>(KxInstData(cl, args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxACONSTRM_STOREVALUES:
    case KxACONSTRM_ISMODIFIER:
    case 2311015: return 1;
    case KxACONSTRM_GETDATA: return reinterpret_cast<intptr_t>(KxInstData(cl, obj));
    case KxACONSTRM_EVALUATE: return aclatApply(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterAcLatticeClass(KxApp* app) {
    if (aclatState.cl && KxClassFind(KxCLID_ACLATTIC) == aclatState.cl) return 1;
    if (!KxRegisterAcConstrClass(app)) return 0;
    KxClass* cl = KxClassFind(KxCLID_ACLATTIC);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_ACCONSTR), KxCLID_ACLATTIC, aclatDispatcher, 2, KxRCA_Name,
                           "kxaclattic", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation,
                           1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxaclattic", __LINE__, 0, "kxaclattic: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACLATTIC), int32_t(KxCLID_ACCONSTR));
    aclatState.cl = cl;
    return 1;
}
