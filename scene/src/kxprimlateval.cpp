// kxprim lattice evaluation: points and whole objects brought back from their lattices, and transforms
// of a mapped object turned into changes of its lattice matrix.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

inline int64_t levalPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

const KxMATRIX* levalLatticeMatrix(void* obj) {
    KxMATRIX* m = nullptr;
    KxGetAttrs(obj, KxPRIMA_LatticeMatrix, &m, KxTAG_END);
    return m;
}

struct LevalPoints {
    char* data = nullptr;
    int32_t count = 0, size = 0, type = 10;
};
LevalPoints levalPoints(void* obj) {
    LevalPoints p;
    void* data = nullptr;
    KxGetAttrs(obj, KxPRIMA_Points, &data, KxPRIMA_PointCount, &p.count, KxPRIMA_PointSize, &p.size,
               KxPRIMA_PointType, &p.type, KxTAG_END);
    p.data = static_cast<char*>(data);
    if (!p.data || p.count < 0) p.count = 0;
    return p;
}

int64_t levalBegin(KxClass* cl, void* obj, uint32_t attr, int32_t index, int32_t* size) {
    int32_t n = 0;
    if (attr == KxPRIMA_Points) {
        int32_t count = 0, psize = 0;
        KxGetAttrs(obj, KxPRIMA_PointCount, &count, KxPRIMA_PointSize, &psize, KxTAG_END);
        if (count > 0 && psize > 0) n = count;
    } else if (attr == KxPRIMA_LatticeSelectedPoints || attr == KxPRIMA_SelectedPoints) {
        KxList* list = KxPrimLatticeList(cl, obj, false);
        for (KxNode* x = list ? list->head : nullptr; x && x->succ; x = x->succ) {
            auto* m = reinterpret_cast<KxLatticeMap*>(x);
            if (m->target == 3 && m->index == index && m->count > 0) {
                n = m->count;
                break;
            }
        }
    }
    if (size) *size = 0;
    if (!n) return 0;
    auto* acc = KxAllocMem(uint64_t(n) * sizeof(KxMapAccumulator), KxMEMF_CLEAR);
    if (acc && size) *size = int32_t(uint64_t(n) * sizeof(KxMapAccumulator));
    return levalPtr(acc);
}

// Lattices' evaluation contexts, one per run of maps of one lattice.
struct LevalContext {
    void* lattice = nullptr;
    void* context = nullptr;
    void end() {
        if (lattice && context) KxSendMsgA3(lattice, KxPRIMM_ENDFASTEVALUATE, 0, 0, context);
        lattice = context = nullptr;
    }
    void begin(void* l) {
        end();
        lattice = l;
        context =
            l ? reinterpret_cast<void*>(KxSendMsgA3(l, KxPRIMM_BEGINFASTEVALUATE, 0, 0, nullptr)) : nullptr;
    }
};

int64_t levalPointwise(KxClass* cl, void* obj, KxMapAccumulator* acc) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list || !acc) return 0;
    const KxMATRIX* lm = levalLatticeMatrix(obj);
    LevalPoints p = levalPoints(obj);
    int32_t per = KxPrimPointVectors(p.type);
    for (KxNode* x = list->head; x && x->succ; x = x->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(x);
        if (m->target != 2) continue;
        void* lattice = KxPrimLatticeResolve(obj, m);
        if (!lattice) continue;
        KxVarAttr* va = KxPrimFindVarAttr(obj, KxPRIMVA_PointwiseMap + uint32_t(m->index), 0);
        if (!va || !va->data || va->itemDoubles < 4) continue;
        LevalContext ctx;
        ctx.begin(lattice);
        for (int32_t i = 0; i < p.count; i++) {
            if (!per) {
                KxErrPos("kxprim", 8374);
                Kx_Error("Not implemented");
                continue;
            }
            if (int64_t(i + 1) * per > va->count) break; // the attribute holds fewer points
            const double* el = va->data + int64_t(i) * per * va->itemDoubles;
            for (int32_t k = 0; k < per; k++) {
                const double* e = el + int64_t(k) * va->itemDoubles;
                KxLatticeAccumulate(lattice, ctx.context, lm, e, e[3], &acc[i].sum[k]);
            }
            acc[i].weight += el[3];
        }
        ctx.end();
    }
    return 1;
}

int64_t levalSelected(KxClass* cl, void* obj, KxMapAccumulator* acc) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list || !list->head->succ || !acc) return 0;
    const KxMATRIX* lm = levalLatticeMatrix(obj);
    LevalPoints p = levalPoints(obj);
    int32_t per = KxPrimPointVectors(p.type);
    LevalContext ctx;
    bool any = false;
    int32_t lastId = 0;
    for (KxNode* x = list->head; x && x->succ; x = x->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(x);
        if (m->target != 3) continue;
        if (!any || m->latticeId != lastId) ctx.begin(KxPrimLatticeResolve(obj, m));
        any = true;
        lastId = m->latticeId;
        if (!ctx.lattice) continue;
        auto* mp = static_cast<KxMappedPoint*>(m->entries);
        for (int32_t j = 0; mp && j < m->count; j++) {
            int32_t k = mp[j].index;
            if (k < 0 || k >= p.count) {
                KxErrPos("kxprim", __LINE__);
                Kx_Error("kxprim: lattice map %d names point %d of %d", m->index, k, p.count);
                continue;
            }
            if (!per) {
                KxErrPos("kxprim", 8636);
                Kx_Error("Type %d not supported", p.type);
                continue;
            }
            double w = m->weights ? m->weights[j] : 1.0;
            for (int32_t v = 0; v < per; v++) {
                const double c[3] = {mp[j].v[v].x, mp[j].v[v].y, mp[j].v[v].z};
                KxLatticeAccumulate(ctx.lattice, ctx.context, lm, c, w, &acc[k].sum[v]);
            }
            acc[k].weight += w;
        }
    }
    ctx.end();
    return 1;
}

int64_t levalCommit(void* obj, KxMapAccumulator* acc) {
    LevalPoints p = levalPoints(obj);
    KxVarAttr* backup = KxPrimFindVarAttr(obj, KxPRIMA_OrigPoints, 0);
    if (!acc || !backup || !backup->data || !p.data) return 0;
    int32_t per = KxPrimPointVectors(p.type);
    for (int32_t i = 0; i < p.count; i++) {
        if (!per || p.size < per * int32_t(sizeof(KxVECTOR))) {
            KxErrPos("kxprim", 8483);
            Kx_Error("Not implemented");
            continue;
        }
        auto* pt = reinterpret_cast<KxVECTOR*>(p.data + int64_t(i) * p.size);
        // the backup holds the points' vectors one after another, three doubles each
        bool haveBackup = int64_t(i + 1) * per * 3 <= int64_t(backup->count) * backup->itemDoubles;
        const auto* old =
            haveBackup ? reinterpret_cast<const KxVECTOR*>(backup->data) + int64_t(i) * per : nullptr;
        double w = acc[i].weight;
        if (w <= KxDBL_MINNORM) {
            if (old)
                for (int32_t k = 0; k < per; k++)
                    pt[k] = old[k];
            continue;
        }
        KxVECTOR r[4];
        for (int32_t k = 0; k < per; k++) {
            VMul(&r[k], 1.0 / w, &acc[i].sum[k]);
            KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &r[k]);
        }
        for (int32_t k = 1; k < per; k++)
            VFSub(&r[k], &r[0]);
        if (w < 1 && old)
            for (int32_t k = 0; k < per; k++) {
                KxVECTOR b;
                VInterpolate(&b, w, &old[k], &r[k]);
                r[k] = b;
            }
        for (int32_t k = 0; k < per; k++)
            pt[k] = r[k];
    }
    KxSendMsgA3(obj, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
    return 1;
}

void levalIntuiFromFrame(void* parent, const KxVECTOR* q, KxINTUITIVE* out) {
    KxVECTOR o = q[0], axes[3];
    KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &o);
    for (int32_t k = 0; k < 3; k++) {
        KxVECTOR t = q[k + 1];
        KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &t);
        VSub(&axes[k], &o, &t);
        VFMul(&axes[k], 100.0);
    }
    KxMATRIX s;
    KxMxSpace(&s, &o, &axes[0], &axes[1], &axes[2]);
    KxMxToIntui(out, &s, nullptr);
}

void levalNative(void* obj, void* parent, KxINTUITIVE* out) {
    KxCOORDSYS ns;
    KxCSIdentity(&ns);
    KxGetAttrs(obj, KxPRIMA_NativeSpace, &ns, KxTAG_END);
    KxVECTOR o = ns.origin, x = ns.xaxis, y = ns.yaxis, z = ns.zaxis;
    for (KxVECTOR* v : {&o, &x, &y, &z})
        KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, v);
    KxMATRIX s;
    KxMxSpace(&s, &o, &x, &y, &z);
    KxMxToIntui(out, &s, nullptr);
}

int64_t levalObject(KxClass* cl, void* obj, KxINTUITIVE* result) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list) return 0;
    bool any = false;
    for (KxNode* x = list->head; x && x->succ; x = x->succ)
        any = any || reinterpret_cast<KxLatticeMap*>(x)->target == 1;
    if (!any) return 1;
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    if (!parent) return 0;
    KxLatticeObjectSums sums;
    KxLatticeSumsInit(&sums);
    const KxMATRIX* lm = levalLatticeMatrix(obj);
    for (KxNode* x = list->head; x && x->succ; x = x->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(x);
        if (m->target != 1) continue;
        void* lattice = KxPrimLatticeResolve(obj, m);
        if (!lattice) continue;
        KxVECTOR q[4] = {m->origin, m->axisPoints[0], m->axisPoints[1], m->axisPoints[2]};
        for (KxVECTOR& v : q) {
            if (lm) KxMxFTransform(&v, lm);
            KxVECTOR out = {0, 0, 0};
            KxSendMsgA3(lattice, KxPRIMM_MAPFROMPARAMSPACE, levalPtr(&v), 0, &out);
            v = out;
        }
        KxINTUITIVE iv;
        levalIntuiFromFrame(parent, q, &iv);
        KxLatticeSumsAdd(&sums, &iv, m->weight, m->flags);
    }
    if (!sums.used) return 0;
    KxINTUITIVE native;
    levalNative(obj, parent, &native);
    KxINTUITIVE out;
    KxLatticeSumsFinish(&sums, &native, &out);
    if (result) {
        *result = out;
    } else {
        KxVECTOR t = {out.pos[0], out.pos[1], out.pos[2]}, s = {out.scale[0], out.scale[1], out.scale[2]},
                 r = {out.angles[0], out.angles[1], out.angles[2]},
                 k = {out.skew[0], out.skew[1], out.skew[2]};
        if (sums.weight[0] > KxDBL_MINNORM) KxSetAttrs(obj, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
        if (sums.weight[1] > KxDBL_MINNORM) KxSetAttrs(obj, KxPRIMA_MatrixScale, &s, KxTAG_END);
        if (sums.weight[2] > KxDBL_MINNORM) KxSetAttrs(obj, KxPRIMA_MatrixRotate, &r, KxTAG_END);
        if (sums.weight[3] > KxDBL_MINNORM) KxSetAttrs(obj, KxPRIMA_MatrixSkew, &k, KxTAG_END);
    }
    static_cast<KxPrimData*>(KxInstData(cl, obj))->flags &= ~0x04000000u;
    return 1;
}

int64_t levalLookAt(KxClass* cl, void* obj) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    int32_t maps = 0;
    for (KxNode* x = list ? list->head : nullptr; x && x->succ; x = x->succ)
        maps += reinterpret_cast<KxLatticeMap*>(x)->target == 4;
    if (!maps) return 1;
    KxCOORDSYS s;
    KxCSIdentity(&s);
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, &s, KxTAG_END);
    const KxMATRIX* lm = levalLatticeMatrix(obj);
    KxLatticeFollow follow;
    KxLatticeFollowInit(&follow, &s);
    for (KxNode* x = list->head; x && x->succ; x = x->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(x);
        if (m->target != 4) continue;
        void* target = KxPrimLatticeResolve(obj, m);
        if (!target) continue;
        KxCOORDSYS ts;
        KxCSIdentity(&ts);
        KxGetAttrs(target, KxPRIMA_ObjectSpace, &ts, KxTAG_END);
        KxVECTOR f = m->origin;
        if (lm) KxMxFTransform(&f, lm);
        KxLatticeFollowAdd(&follow, &f, &ts.origin, m->weight, m->flags);
    }
    KxMATRIX t;
    if (maps >= 2) {
        KxLatticeFollowAverage(&follow, &t);
    } else {
        t = follow.single;
    }
    KxTRANSFORM req;
    std::memset(&req, 0, sizeof(req));
    req.matrix = t;
    req.pointRoutine = reinterpret_cast<KxTransformPointFn>(&KxMxTransform);
    KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, &req);
    return levalPtr(obj);
}

// Maps the request's frame into parameter space (of a lattice, or of the object itself) before and after
// the request's matrix; answers the matrix that moves the one into the other.
void levalParamMotion(void* space, const KxTRANSFORM* t, bool swapped, KxMATRIX* out) {
    KxVECTOR pts[4] = {t->referenceFrame.origin, t->referenceFrame.xaxis, t->referenceFrame.yaxis,
                       t->referenceFrame.zaxis};
    for (int32_t k = 1; k < 4; k++)
        pts[k] = {pts[0].x + 0.01 * pts[k].x, pts[0].y + 0.01 * pts[k].y, pts[0].z + 0.01 * pts[k].z};
    KxVECTOR a[4], b[4];
    for (int32_t k = 0; k < 4; k++) {
        a[k] = {0, 0, 0};
        KxSendMsgA3(space, KxPRIMM_MAPTOPARAMSPACE, levalPtr(&pts[k]), 0, &a[k]);
        KxVECTOR moved = pts[k];
        KxMxFTransform(&moved, &t->matrix);
        b[k] = {0, 0, 0};
        KxSendMsgA3(space, KxPRIMM_MAPTOPARAMSPACE, levalPtr(&moved), 0, &b[k]);
    }
    for (int32_t k = 1; k < 4; k++) {
        VFSub(&a[k], &a[0]);
        VFSub(&b[k], &b[0]);
    }
    if ((t->flags & 0x400) && (t->flags & 0x380)) {
        if (swapped)
            KxMxSpaceWarp(out, &b[0], &b[1], &b[2], &b[3], &a[0], &a[1], &a[2], &a[3]);
        else
            KxMxSpaceWarp(out, &a[0], &a[1], &a[2], &a[3], &b[0], &b[1], &b[2], &b[3]);
    } else if (swapped) {
        KxMxTranslate(out, a[0].x - b[0].x, a[0].y - b[0].y, a[0].z - b[0].z);
    } else {
        KxMxTranslate(out, b[0].x - a[0].x, b[0].y - a[0].y, b[0].z - a[0].z);
    }
}

int64_t levalLatticePath(KxClass* cl, void* obj, const KxTRANSFORM* t) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list) return 0;
    void* lattice = nullptr;
    while (KxNode* x = list->head->succ ? list->head : nullptr) {
        auto* m = reinterpret_cast<KxLatticeMap*>(x);
        lattice = KxPrimLatticeResolve(obj, m);
        if (lattice) break;
        KxRemove(&m->node);
        KxPrimLatticeFreeMap(m);
    }
    if (!lattice) {
        KxPrimDropLatticeState(cl, obj);
        KxPrimLatticeRemoveChor(obj);
        return 0;
    }
    KxTRANSFORM c = *t;
    levalParamMotion(lattice, t, false, &c.matrix);
    int64_t r = KxSendMsgA3(obj, KxPRIMM_TRANSFORMLATTICE, 0, 0, &c);
    KxList* after = KxPrimLatticeList(cl, obj, false);
    if (after && !after->head->succ) {
        KxPrimDropLatticeState(cl, obj);
        KxPrimLatticeRemoveChor(obj);
    }
    return r;
}

void levalPrepMatrixParts(void* obj, uint32_t mode) {
    static const struct {
        uint32_t bit;
        uint32_t tag;
    } rows[] = {{0x40, KxPRIMA_LatticeMatrixTranslate},
                {0x80, KxPRIMA_LatticeMatrixScale},
                {0x100, KxPRIMA_LatticeMatrixRotate},
                {0x200, KxPRIMA_LatticeMatrixSkew}};
    for (const auto& r : rows)
        if (!(mode & 0x400) || (mode & r.bit)) {
            KxTagItem q[] = {{KxTTA_AniTag, 0, r.tag}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
        }
}

int64_t levalTransformLattice(KxClass* cl, void* obj, const KxTRANSFORM* t) {
    if (!t) KX_FAIL("kxprim", __LINE__, 0, "kxprim: lattice transform without a request");
    if (!KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr)) {
        KxMATRIX* lm = nullptr;
        KxGetAttrs(obj, KxPRIMA_LatticeMatrix, &lm, KxTAG_END);
        if (!lm) {
            lm = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
            if (!lm) return 0;
            KxMxIdentity(lm);
            KxTagItem q[] = {{KxPRIMA_LatticeMatrix, 0, levalPtr(lm)}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
        }
        levalPrepMatrixParts(obj, t->flags);
        KxMATRIX next;
        KxMxConcat(&next, &t->matrix, lm);
        *lm = next;
        KxTagItem q[] = {{KxPRIMA_LatticeMatrixTranslate, 0, 0},
                         {KxPRIMA_LatticeMatrixScale, 0, 0},
                         {KxPRIMA_LatticeMatrixRotate, 0, 0},
                         {KxPRIMA_LatticeMatrixSkew, 0, 0},
                         {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, q);
        for (uint32_t tag : {KxPRIMA_LatticeMatrixTranslate, KxPRIMA_LatticeMatrixRotate,
                             KxPRIMA_LatticeMatrixSkew, KxPRIMA_LatticeMatrixScale})
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
        return 0;
    }
    int32_t count = 0;
    uint8_t* sel = nullptr;
    KxGetAttrs(obj, KxPRIMA_PointCount, &count, KxTAG_END);
    if (count > 0) KxGetAttrs(obj, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    if (!sel || !t->pointRoutine) return 0;
    int32_t type = 10;
    KxGetAttrs(obj, KxPRIMA_PointType, &type, KxTAG_END);
    int32_t per = KxPrimPointVectors(type);
    if (KxVarAttr* va = KxPrimFindVarAttr(obj, KxPRIMVA_PointwiseMap, 0)) {
        KxTagItem q[] = {{KxTTA_AniTag, 0, KxPRIMA_LatticePoints}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
        for (int32_t i = 0; per && va->data && va->itemDoubles >= 3 && i < count; i++) {
            if (!sel[i] || int64_t(i + 1) * per > va->count) continue;
            // each captured vector of the point moves with the point routine
            for (int32_t k = 0; k < per; k++) {
                auto* c = reinterpret_cast<KxVECTOR*>(va->data + (int64_t(i) * per + k) * va->itemDoubles);
                KxVECTOR v = *c;
                t->pointRoutine(c, &t->matrix, &v);
            }
        }
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxPRIMA_LatticePoints));
    }
    KxList* list = KxPrimLatticeList(cl, obj, false);
    for (KxNode* x = list ? list->head : nullptr; x && x->succ; x = x->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(x);
        if (m->target != 3) continue;
        if (!per) {
            KxErrPos("kxprim", 8101);
            Kx_Error("Not implemented");
            continue;
        }
        auto* mp = static_cast<KxMappedPoint*>(m->entries);
        bool prepared = false;
        for (int32_t j = 0; mp && j < m->count; j++) {
            int32_t k = mp[j].index;
            if (k < 0 || k >= count || !sel[k]) continue;
            if (!prepared) {
                KxTagItem q[] = {{KxTTA_AniTag, 0, KxPRIMA_LatticeSelectedPoints},
                                 {KxTTA_AniTagIndex, 0, m->index},
                                 {KxTAG_END, 0, 0}};
                KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
                prepared = true;
            }
            for (int32_t v = 0; v < per; v++) {
                KxVECTOR src = mp[j].v[v];
                t->pointRoutine(&mp[j].v[v], &t->matrix, &src);
            }
        }
        if (prepared)
            KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxPRIMA_LatticeSelectedPoints, 0,
                        KxArgWord(m->index));
    }
    return 0;
}

} // namespace

// ---- shared with the lattice constraint ----

void KxLatticeAccumulate(void* lattice, void* context, const KxMATRIX* latticeMatrix, const double* coord,
                         double weight, KxVECTOR* sum) {
    KxVECTOR c = {coord[0], coord[1], coord[2]}, r = {0, 0, 0};
    if (latticeMatrix) KxMxFTransform(&c, latticeMatrix);
    if (context)
        KxSendMsgA3(lattice, KxPRIMM_FASTEVALUATE, levalPtr(&c), levalPtr(context), &r);
    else
        KxSendMsgA3(lattice, KxPRIMM_MAPFROMPARAMSPACE, levalPtr(&c), 0, &r);
    KxVECTOR w;
    VMul(&w, weight, &r);
    VFAdd(sum, &w);
}

void KxLatticeSumsInit(KxLatticeObjectSums* s) {
    std::memset(s, 0, sizeof(*s));
    KxMxIntuiIdentity(&s->values);
}

void KxLatticeSumsAdd(KxLatticeObjectSums* s, const KxINTUITIVE* iv, double w, int32_t flags) {
    s->used = true;
    if (flags & 1) {
        for (int32_t k = 0; k < 3; k++)
            s->values.pos[k] += w * iv->pos[k];
        s->weight[0] += w;
    }
    if (flags & 2) {
        for (int32_t k = 0; k < 3; k++)
            s->values.scale[k] *= (iv->scale[k] - 1) * w + 1;
        s->weight[1] += w;
    }
    if (flags & 4) {
        for (int32_t k = 0; k < 3; k++)
            s->values.angles[k] += w * iv->angles[k];
        s->weight[2] += w;
    }
    if (flags & 8) {
        for (int32_t k = 0; k < 3; k++)
            s->values.skew[k] += w * iv->skew[k];
        s->weight[3] += w;
    }
}

void KxLatticeSumsFinish(const KxLatticeObjectSums* s, const KxINTUITIVE* defaults, KxINTUITIVE* out) {
    double* groups[4] = {out->pos, out->scale, out->angles, out->skew};
    const double* sums[4] = {s->values.pos, s->values.scale, s->values.angles, s->values.skew};
    const double* def[4] = {defaults->pos, defaults->scale, defaults->angles, defaults->skew};
    *out = s->values;
    for (int32_t g = 0; g < 4; g++) {
        double w = s->weight[g];
        for (int32_t k = 0; k < 3; k++) {
            if (w <= KxDBL_MINNORM) {
                groups[g][k] = def[g][k];
                continue;
            }
            // scale factors are combined as a product; the other groups are weighted means
            double v = g == 1 ? sums[g][k] : sums[g][k] / w;
            if (w < 1) v = v * w + def[g][k] * (1 - w);
            groups[g][k] = v;
        }
    }
}

void KxLatticeFollowInit(KxLatticeFollow* f, const KxCOORDSYS* space) {
    std::memset(f, 0, sizeof(*f));
    f->space = *space;
    KxMxIdentity(&f->single);
}

void KxLatticeFollowAdd(KxLatticeFollow* f, const KxVECTOR* offset, const KxVECTOR* target, double w,
                        int32_t flags) {
    const KxCOORDSYS& s = f->space;
    KxVECTOR o = s.origin, d;
    VSub(&d, &o, target);
    KxVECTOR e = d;
    double len = VLen(&d);
    KxVECTOR u = d;
    if (len > KxDBL_MINNORM) VFMul(&u, 1 / len);
    KxCOORDSYS axes = s;
    axes.origin = {0, 0, 0};
    KxVECTOR sp;
    KxCsUnmapV(&sp, offset, &axes);
    KxVECTOR t = u;
    VFMul(&t, len - VLen(&sp));
    KxMATRIX tm;
    KxMxIdentity(&tm);
    if (flags & 1) KxMxConcatTranslate(&tm, t.x, t.y, t.z);
    if (flags & 4) {
        KxMxConcatTranslate(&tm, o.x, o.y, o.z);
        KxMATRIX r;
        KxMxRotate2V(&r, &sp, &e, &s.zaxis);
        KxMxFConcat(&tm, &r);
        KxMxConcatTranslate(&tm, -o.x, -o.y, -o.z);
    }
    f->single = tm;
    KxCOORDSYS n = s;
    KxCsNormalize(&n);
    KxMATRIX fm, inv, c;
    KxMxSpace(&fm, &n.origin, &n.xaxis, &n.yaxis, &n.zaxis);
    KxMxInvert(&inv, &fm);
    KxMxConcat(&c, &inv, &tm);
    KxMxFConcat(&c, &fm);
    KxINTUITIVE iv;
    KxMxToIntui(&iv, &c, nullptr);
    if (flags & 1) {
        for (int32_t k = 0; k < 3; k++)
            f->sums.pos[k] += w * iv.pos[k];
        f->weight[0] += w;
    }
    if (flags & 4) {
        for (int32_t k = 0; k < 3; k++)
            f->sums.angles[k] += w * iv.angles[k];
        f->weight[1] += w;
    }
    f->count++;
}

void KxLatticeFollowAverage(const KxLatticeFollow* f, KxMATRIX* out) {
    KxINTUITIVE v;
    std::memset(&v, 0, sizeof(v));
    for (int32_t k = 0; k < 3; k++) {
        v.pos[k] = f->weight[0] > KxDBL_MINNORM ? f->sums.pos[k] / f->weight[0] : f->sums.pos[k];
        v.angles[k] = f->weight[1] > KxDBL_MINNORM ? f->sums.angles[k] / f->weight[1] : f->sums.angles[k];
        v.scale[k] = 1;
    }
    KxCOORDSYS n = f->space;
    KxCsNormalize(&n);
    KxMATRIX fm, inv, m;
    KxMxSpace(&fm, &n.origin, &n.xaxis, &n.yaxis, &n.zaxis);
    KxMxInvert(&inv, &fm);
    KxMxFromIntui(&m, &v);
    KxMxConcat(out, &fm, &m);
    KxMxFConcat(out, &inv);
}

int64_t KxPrimLatEvalMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_BEGINMULTIMAPTOABSSPACE:
        return levalBegin(cl, obj, uint32_t(p1), int32_t(p2), static_cast<int32_t*>(args));
    case KxPRIMM_MAPPOINTSFROMMULTILATTICETOABSSPACE:
        return levalPointwise(cl, obj, static_cast<KxMapAccumulator*>(args));
    case KxPRIMM_MAPSELECTEDPOINTSFROMMULTILATTICETOABSSPACE:
        return levalSelected(cl, obj, static_cast<KxMapAccumulator*>(args));
    case KxPRIMM_COMMITMULTIMAPTOABSSPACE: return levalCommit(obj, static_cast<KxMapAccumulator*>(args));
    case KxPRIMM_FREEMULTIMAP: KxFreeMem(args); return 1;
    case KxPRIMM_MAPOBJFROMMULTILATTICETOABSSPACE:
        return levalObject(cl, obj, static_cast<KxINTUITIVE*>(args));
    case KxPRIMM_MAPLOOKATPOINTFROMMULTILATTICETOABSSPACE: return levalLookAt(cl, obj);
    case KxPRIMM_TRANSFORMLATTICE:
        return levalTransformLattice(cl, obj, static_cast<const KxTRANSFORM*>(args));
    default: *handled = false; return 0;
    }
}

int64_t KxPrimLatticeTransform(KxClass* cl, void* obj, KxTRANSFORM* t) {
    switch (t->selector) {
    case 4: return levalLatticePath(cl, obj, t);
    case 6: {
        KxTRANSFORM c = *t;
        levalParamMotion(obj, t, true, &c.matrix);
        return KxSendMsgA3(obj, KxPRIMM_TRANSFORMTEXTURE, 0, 0, &c.matrix);
    }
    case 7: return KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, KxArgWord(t->flags));
    default: return 1;
    }
}
