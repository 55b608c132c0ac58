// kxprim lattice maps: binding an object's frame, points or selected points to lattices, refreshing,
// weighting and removing the bindings, and the references to the lattices by unique id.
#include <cstdio>
#include <cstring>

#include "kx/kxchoryids.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

inline int64_t latPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxPrimData* latData(void* obj) {
    KxClass* cl = KxClassFind(KxCLID_PRIMITIVE);
    return cl && obj ? static_cast<KxPrimData*>(KxInstData(cl, obj)) : nullptr;
}

int32_t latAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

int32_t latUniqueId(void* obj) {
    return int32_t(KxSendMsgA3(obj, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr));
}

void latManage(void* obj, uint32_t tag, int32_t index, const char* name, int32_t forceNew) {
    KxTagItem q[] = {
        {KxTTA_AniClid, 0, KxCLID_ACLATTIC}, {KxTTA_AniName, 0, latPtr(name)},     {KxTTA_AniTag, 0, tag},
        {KxTTA_AniTagIndex, 0, index},       {KxTTA_AniForceNewChor, 0, forceNew}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_MANAGETAG, 0, 0, q);
}

// The matrix components a map's flags drive, in the order translation, rotation, skew, scale.
void latManageMatrix(void* obj, int32_t flags) {
    static const struct {
        int32_t bit;
        uint32_t tag;
    } rows[] = {{1, KxPRIMA_MatrixTranslate},
                {4, KxPRIMA_MatrixRotate},
                {8, KxPRIMA_MatrixSkew},
                {2, KxPRIMA_MatrixScale}};
    int32_t first = 1;
    for (const auto& r : rows)
        if (flags & r.bit) {
            latManage(obj, r.tag, -1, "lattice", first);
            first = 0;
        }
}

void latPrepLatticeMatrix(void* obj, int32_t flags) {
    static const struct {
        int32_t bit;
        uint32_t tag;
    } rows[] = {{1, KxPRIMA_LatticeMatrixTranslate},
                {2, KxPRIMA_LatticeMatrixScale},
                {4, KxPRIMA_LatticeMatrixRotate},
                {8, KxPRIMA_LatticeMatrixSkew}};
    for (const auto& r : rows)
        if (flags & r.bit) {
            KxTagItem q[] = {{KxTTA_AniTag, 0, r.tag}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
        }
}

void latPrep(void* obj, uint32_t tag, int32_t index) {
    KxTagItem q[] = {
        {KxTTA_AniTag, 0, tag}, {KxTTA_AniTagType, 0, 2}, {KxTTA_AniTagIndex, 0, index}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
}

void latChanged(void* obj, uint32_t tag) {
    KxTagItem q[] = {{tag, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, q);
}

// The map's parameter search: a prepared grid, or none (the direct search).
struct LatSearch {
    void* lattice;
    void* grid;
};
LatSearch latBeginSearch(void* lattice) {
    return {lattice,
            reinterpret_cast<void*>(KxSendMsgA3(lattice, KxPRIMM_BEGINMAPTOPARAMSPACE, 0, 0, KxArgWord(1)))};
}
void latEndSearch(LatSearch& s) {
    if (s.grid) KxSendMsgA3(s.lattice, KxPRIMM_ENDMAPTOPARAMSPACE, 0, 0, s.grid);
    s.grid = nullptr;
}
KxVECTOR latToParam(LatSearch& s, const KxVECTOR& p, int32_t extended) {
    KxVECTOR out = {0, 0, 0};
    if (s.grid)
        KxSendMsgA3(s.lattice, KxPRIMM_MAPTOPARAMSPACEFAST, latPtr(&p), latPtr(s.grid), &out);
    else
        KxSendMsgA3(s.lattice, KxPRIMM_MAPTOPARAMSPACE, latPtr(&p), extended, &out);
    return out;
}

// The absolute positions a point captures (1, 2 or 4), made absolute by m; 0 for other types.
int32_t latCapture(const char* points, int32_t size, int32_t type, int32_t i, const KxMATRIX* m,
                   KxVECTOR* out) {
    int32_t n = KxPrimPointVectors(type);
    if (!n || size < int32_t(sizeof(KxVECTOR)) * n) return 0;
    const auto* v = reinterpret_cast<const KxVECTOR*>(points + int64_t(i) * size);
    out[0] = v[0];
    for (int32_t k = 1; k < n; k++)
        out[k] = {v[0].x + v[k].x, v[0].y + v[k].y, v[0].z + v[k].z};
    for (int32_t k = 0; k < n; k++)
        KxMxFTransform(&out[k], m);
    return n;
}

struct LatPoints {
    const char* data = nullptr;
    int32_t count = 0, size = 0, type = 10;
    const uint8_t* selection = nullptr;
    KxMATRIX toAbs;
};
LatPoints latReadPoints(void* obj) {
    LatPoints p;
    void* data = nullptr;
    void* sel = nullptr;
    KxGetAttrs(obj, KxPRIMA_Points, &data, KxPRIMA_PointCount, &p.count, KxPRIMA_PointSize, &p.size,
               KxPRIMA_PointType, &p.type, KxTAG_END);
    if (p.count > 0) KxGetAttrs(obj, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    p.data = static_cast<const char*>(data);
    p.selection = static_cast<const uint8_t*>(sel);
    if (!p.data || p.count < 0) p.count = 0;
    KxMxIdentity(&p.toAbs);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &p.toAbs);
    return p;
}

int32_t latMaxIndex(KxList* list) {
    int32_t top = -1;
    for (KxNode* n = list->head; n && n->succ; n = n->succ)
        if (reinterpret_cast<KxLatticeMap*>(n)->index > top) top = reinterpret_cast<KxLatticeMap*>(n)->index;
    return top;
}

KxLatticeMap* latNewMap(KxList* list) {
    auto* m = static_cast<KxLatticeMap*>(KxAllocMem(sizeof(KxLatticeMap), KxMEMF_CLEAR));
    if (!m) return nullptr;
    m->index = latMaxIndex(list) + 1;
    KxAddTail(list, &m->node);
    return m;
}

// Pointwise storage: the variable attribute 140558 + index; elements of four doubles per captured vector.
double* latPointwise(void* obj, const KxLatticeMap* m, int32_t* elements) {
    KxVarAttr* va = KxPrimFindVarAttr(obj, KxPRIMVA_PointwiseMap + uint32_t(m->index), 0);
    if (!va || !va->data || va->itemDoubles < 4) return nullptr;
    if (elements) *elements = va->count;
    return va->data;
}

// ---- capture ----

int64_t latCapturePointwise(void* obj, KxLatticeMap* m, void* lattice, double weight) {
    uint32_t id = KxPRIMVA_PointwiseMap + uint32_t(m->index);
    if (!KxPrimFindVarAttr(obj, id, 0) && !KxSendMsgA3(obj, KxPRIMM_NEWVARATTR, id, 0, KxArgWord(4))) {
        if (latAttr(obj, KxPRIMA_PointCount) <= 0) return 1; // nothing to capture
        return 0;
    }
    int32_t elements = 0;
    double* store = latPointwise(obj, m, &elements);
    LatPoints p = latReadPoints(obj);
    if (!store || !p.count) return 1;
    LatSearch s = latBeginSearch(lattice);
    int32_t e = 0;
    for (int32_t i = 0; i < p.count; i++) {
        KxVECTOR v[4];
        int32_t n = latCapture(p.data, p.size, p.type, i, &p.toAbs, v);
        for (int32_t k = 0; k < n && e < elements; k++, e++) {
            KxVECTOR q = latToParam(s, v[k], 0);
            double* el = store + int64_t(e) * 4;
            el[0] = q.x;
            el[1] = q.y;
            el[2] = q.z;
            el[3] = weight;
        }
    }
    latEndSearch(s);
    latManage(obj, KxPRIMA_Points, -1, "lattice", 0);
    return 1;
}

void latFreeArrays(KxLatticeMap* m) {
    KxFreeMem(m->entries);
    KxFreeMem(m->weights);
    m->entries = nullptr;
    m->weights = nullptr;
    m->count = 0;
}

int64_t latCaptureSelected(void* obj, KxLatticeMap* m, void* lattice, double weight) {
    LatSearch s = latBeginSearch(lattice);
    LatPoints p = latReadPoints(obj);
    int32_t n = 0;
    if (p.selection)
        for (int32_t i = 0; i < p.count; i++)
            n += p.selection[i] != 0;
    if (!n) {
        latEndSearch(s);
        return 1;
    }
    if (n != m->count) {
        latFreeArrays(m);
        m->entries = KxAllocMem(uint64_t(n) * sizeof(KxMappedPoint), 0);
        m->weights = static_cast<double*>(KxAllocMem(uint64_t(n) * sizeof(double), 0));
        if (!m->entries || !m->weights) {
            latFreeArrays(m);
            latEndSearch(s);
            return 1;
        }
        m->count = n;
    }
    auto* mp = static_cast<KxMappedPoint*>(m->entries);
    int32_t j = 0;
    for (int32_t i = 0; i < p.count && j < n; i++) {
        if (!p.selection[i]) continue;
        std::memset(&mp[j], 0, sizeof(KxMappedPoint));
        mp[j].index = i;
        m->weights[j] = weight;
        KxVECTOR v[4];
        int32_t c = latCapture(p.data, p.size, p.type, i, &p.toAbs, v);
        for (int32_t k = 0; k < c; k++)
            mp[j].v[k] = latToParam(s, v[k], 0);
        j++;
    }
    latEndSearch(s);
    latManage(obj, KxPRIMA_SelectedPoints, m->index, "lattice", 0);
    return 1;
}

void latObjectSpace(void* obj, KxCOORDSYS* cs) {
    KxCSIdentity(cs);
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, cs, KxTAG_END);
}

void latCaptureFrame(KxLatticeMap* m, void* lattice, const KxCOORDSYS& cs) {
    LatSearch s{lattice, nullptr};
    m->origin = latToParam(s, cs.origin, 1);
    const KxVECTOR* axes[3] = {&cs.xaxis, &cs.yaxis, &cs.zaxis};
    for (int32_t k = 0; k < 3; k++) {
        KxVECTOR tip = *axes[k];
        VFMul(&tip, 0.01);
        VFAdd(&tip, &cs.origin);
        m->axisPoints[k] = latToParam(s, tip, 1);
    }
}

int64_t latCaptureTarget(void* obj, KxLatticeMap* m, void* lattice, double weight) {
    switch (m->target) {
    case 2: return latCapturePointwise(obj, m, lattice, weight);
    case 3: return latCaptureSelected(obj, m, lattice, weight);
    case 1: {
        KxCOORDSYS cs;
        latObjectSpace(obj, &cs);
        latCaptureFrame(m, lattice, cs);
        latManageMatrix(obj, m->flags);
        return 1;
    }
    case 4: {
        KxCOORDSYS own, lat;
        latObjectSpace(obj, &own);
        latObjectSpace(lattice, &lat);
        KxVECTOR d = {lat.origin.x - own.origin.x, lat.origin.y - own.origin.y, lat.origin.z - own.origin.z};
        own.origin = {0, 0, 0};
        KxCsMapV(&m->origin, &d, &own);
        latManageMatrix(obj, m->flags);
        return 1;
    }
    default:
        KxErrPos("kxprim", 10140);
        Kx_Error("Undefined map space");
        return 1;
    }
}

void latRegisterDependent(void* obj, void* lattice) {
    int32_t own = latUniqueId(obj);
    KxSendMsgA3(lattice, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, KxArgWord(own));
}

int64_t latMap(KxClass* cl, void* obj, void* lattice, int32_t flags, int32_t target, double weight) {
    if (!lattice) KX_FAIL("kxprim", __LINE__, 0, "kxprim: mapping without a lattice");
    int32_t id = latUniqueId(lattice);
    KxList* list = KxPrimLatticeList(cl, obj, true);
    if (!list) return 0;
    KxLatticeMap* m = nullptr;
    for (KxNode* n = list->head; n && n->succ && !m; n = n->succ)
        if (reinterpret_cast<KxLatticeMap*>(n)->latticeId == id) m = reinterpret_cast<KxLatticeMap*>(n);
    if (!m) {
        m = latNewMap(list);
        if (!m) return 0;
        m->flags = flags;
    } else if (m->target != target) {
        if (m->target == 2)
            KxSendMsgA3(obj, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(KxPRIMVA_PointwiseMap + m->index));
        if (m->target == 3) latFreeArrays(m);
    }
    m->target = target;
    m->latticeId = id;
    m->weight = weight;
    m->flags = flags;
    if (!latCaptureTarget(obj, m, lattice, weight)) return 0;
    latRegisterDependent(obj, lattice);
    return 1;
}

int64_t latMapEx(KxClass* cl, void* obj, void* lattice, KxTagItem* tags) {
    if (!lattice) KX_FAIL("kxprim", __LINE__, 0, "kxprim: mapping without a lattice");
    int32_t flags = int32_t(KxTagVal(tags, KxPRIMA_MapFlags, 5));
    int32_t target = int32_t(KxTagVal(tags, KxPRIMA_MapTarget, 1));
    auto* w = reinterpret_cast<const double*>(KxTagVal(tags, KxPRIMA_MapWeight, 0));
    double weight = w ? *w : 1.0;
    if (target == 2 || target == 3) KxSendMsgA3(obj, KxPRIMM_BACKUPPOINTS, 0, 0, nullptr);
    if (target != 3) return latMap(cl, obj, lattice, flags, target, weight);
    KxList* list = KxPrimLatticeList(cl, obj, true);
    if (!list) return 0;
    KxLatticeMap* m = latNewMap(list);
    if (!m) return 0;
    m->target = 3;
    m->latticeId = latUniqueId(lattice);
    m->weight = weight;
    m->flags = flags;
    latCaptureSelected(obj, m, lattice, weight);
    latRegisterDependent(obj, lattice);
    return 1;
}

// ---- weights and refreshing ----

int64_t latSetWeightOnSelected(KxClass* cl, void* obj, const double* weight, void* lattice) {
    if (!weight || !lattice) KX_FAIL("kxprim", __LINE__, 0, "kxprim: weight without a value or lattice");
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list) return 0;
    int32_t id = latUniqueId(lattice), pos = 0;
    KxLatticeMap* m = nullptr;
    for (KxNode* n = list->head; n && n->succ; n = n->succ, pos++)
        if (reinterpret_cast<KxLatticeMap*>(n)->latticeId == id) {
            m = reinterpret_cast<KxLatticeMap*>(n);
            break;
        }
    if (!m) return 0;
    LatPoints p = latReadPoints(obj);
    uint32_t tag;
    switch (m->target) {
    case 2: {
        tag = KxPRIMA_LatticePointWeights;
        latPrep(obj, tag, pos);
        int32_t per = KxPrimPointVectors(p.type), elements = 0;
        double* store = latPointwise(obj, m, &elements);
        for (int32_t i = 0; store && p.selection && i < p.count; i++) {
            if (!p.selection[i]) continue;
            for (int32_t k = 0; k < per; k++)
                if (int64_t(i) * per + k < elements) store[(int64_t(i) * per + k) * 4 + 3] = *weight;
        }
        KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, tag, 0, KxArgWord(pos));
        break;
    }
    case 3: {
        tag = KxPRIMA_LatticeSelectedWeights;
        latPrep(obj, tag, pos);
        auto* mp = static_cast<KxMappedPoint*>(m->entries);
        for (int32_t j = 0; mp && m->weights && j < m->count; j++)
            if (p.selection && mp[j].index >= 0 && mp[j].index < p.count && p.selection[mp[j].index])
                m->weights[j] = *weight;
        KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, tag, 0, KxArgWord(pos));
        break;
    }
    case 1:
        tag = KxPRIMA_MapWeight;
        latPrep(obj, tag, pos);
        m->weight = *weight;
        KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, tag, 0, KxArgWord(pos));
        break;
    default: return 0;
    }
    latChanged(obj, tag);
    return 1;
}

int64_t latUpdateByIndex(KxClass* cl, void* obj, int32_t k) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list) return 0;
    LatPoints p = latReadPoints(obj);
    if (k < 0 || k >= p.count) return 0;
    int64_t updated = 0;
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        if (m->target != 2 && m->target != 3) continue;
        void* lattice = KxPrimLatticeResolve(obj, m);
        if (!lattice) continue;
        LatSearch s{lattice, nullptr};
        KxVECTOR v[4];
        int32_t c = latCapture(p.data, p.size, p.type, k, &p.toAbs, v);
        if (m->target == 2) {
            int32_t elements = 0;
            double* store = latPointwise(obj, m, &elements);
            if (!store) continue;
            for (int32_t j = 0; j < c; j++) {
                int64_t e = int64_t(k) * c + j;
                if (e >= elements) break;
                KxVECTOR q = latToParam(s, v[j], 0);
                store[e * 4] = q.x;
                store[e * 4 + 1] = q.y;
                store[e * 4 + 2] = q.z;
            }
        } else {
            auto* mp = static_cast<KxMappedPoint*>(m->entries);
            for (int32_t j = 0; mp && j < m->count; j++)
                if (mp[j].index == k)
                    for (int32_t q = 0; q < c; q++)
                        mp[j].v[q] = latToParam(s, v[q], 0);
        }
        updated++;
    }
    return updated;
}

int64_t latUpdateSelected(KxClass* cl, void* obj) {
    LatPoints p = latReadPoints(obj);
    for (int32_t i = 0; p.selection && i < p.count; i++)
        if (p.selection[i]) latUpdateByIndex(cl, obj, i);
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list) return 1;
    KxLatticeMap* last = nullptr;
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        if (m->target != 1) continue;
        void* lattice = KxPrimLatticeResolve(obj, m);
        if (!lattice) continue;
        if (!last) latPrepLatticeMatrix(obj, m->flags);
        KxCOORDSYS cs;
        latObjectSpace(obj, &cs);
        KxLatticeMap now{};
        latCaptureFrame(&now, lattice, cs);
        KxVECTOR nx[3], ox[3];
        for (int32_t k = 0; k < 3; k++) {
            VSub(&nx[k], &now.origin, &now.axisPoints[k]);
            VSub(&ox[k], &m->origin, &m->axisPoints[k]);
        }
        KxMATRIX stored, warp;
        KxMxSpace(&stored, &m->origin, &ox[0], &ox[1], &ox[2]);
        KxMxSpaceWarp(&warp, &m->origin, &ox[0], &ox[1], &ox[2], &now.origin, &nx[0], &nx[1], &nx[2]);
        KxINTUITIVE prev, iv;
        KxMxToIntui(&prev, &stored, nullptr);
        KxMxToIntui(&iv, &warp, &prev);
        KxVECTOR t = {iv.pos[0], iv.pos[1], iv.pos[2]}, sc = {iv.scale[0], iv.scale[1], iv.scale[2]},
                 r = {iv.angles[0], iv.angles[1], iv.angles[2]}, sk = {iv.skew[0], iv.skew[1], iv.skew[2]};
        if (m->flags & 1) KxSetAttrs(obj, KxPRIMA_LatticeMatrixTranslate, &t, KxTAG_END);
        if (m->flags & 2) KxSetAttrs(obj, KxPRIMA_LatticeMatrixScale, &sc, KxTAG_END);
        if (m->flags & 4) KxSetAttrs(obj, KxPRIMA_LatticeMatrixRotate, &r, KxTAG_END);
        if (m->flags & 8) KxSetAttrs(obj, KxPRIMA_LatticeMatrixSkew, &sk, KxTAG_END);
        last = m;
    }
    if (last) {
        KxTagItem q[] = {{KxPRIMA_LatticeMatrixTranslate, 0, 0},
                         {KxPRIMA_LatticeMatrixScale, 0, 0},
                         {KxPRIMA_LatticeMatrixRotate, 0, 0},
                         {KxPRIMA_LatticeMatrixSkew, 0, 0},
                         {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, q);
        static const struct {
            int32_t bit;
            uint32_t tag;
        } rows[] = {{1, KxPRIMA_LatticeMatrixTranslate},
                    {2, KxPRIMA_LatticeMatrixScale},
                    {4, KxPRIMA_LatticeMatrixRotate},
                    {8, KxPRIMA_LatticeMatrixSkew}};
        for (const auto& r : rows)
            if (last->flags & r.bit) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(r.tag));
    }
    return 1;
}

// ---- removing ----

// Removes the selected points' entries; true when the map still has entries.
bool latUnmapSelected(void* obj, KxLatticeMap* m) {
    LatPoints p = latReadPoints(obj);
    auto* mp = static_cast<KxMappedPoint*>(m->entries);
    if (!p.selection || !mp || m->count <= 0) return m->count > 0;
    int32_t kept = 0;
    for (int32_t j = 0; j < m->count; j++) {
        int32_t i = mp[j].index;
        bool sel = i >= 0 && i < p.count && p.selection[i];
        if (sel) continue;
        if (kept != j) {
            mp[kept] = mp[j];
            if (m->weights) m->weights[kept] = m->weights[j];
        }
        kept++;
    }
    if (kept == 0) {
        latFreeArrays(m);
        return false;
    }
    if (kept < m->count) {
        void* e = KxReAllocMem(m->entries, uint64_t(m->count) * sizeof(KxMappedPoint),
                               uint64_t(kept) * sizeof(KxMappedPoint), 0);
        if (e) m->entries = e;
        if (m->weights) {
            void* w = KxReAllocMem(m->weights, uint64_t(m->count) * sizeof(double),
                                   uint64_t(kept) * sizeof(double), 0);
            if (w) m->weights = static_cast<double*>(w);
        }
        m->count = kept;
    }
    return true;
}

int64_t latRemoveMaps(KxClass* cl, void* obj, int32_t mode, int32_t id, void* lattice) {
    if (!lattice && !id) {
        for (uint32_t i = 0; i < 200; i++)
            if (KxPrimFindVarAttr(obj, KxPRIMVA_PointwiseMap + i, 0))
                KxSendMsgA3(obj, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(KxPRIMVA_PointwiseMap + i));
        KxPrimDropLatticeState(cl, obj);
        KxPrimLatticeRemoveChor(obj);
        return 0;
    }
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list) return 0;
    if (lattice)
        id = latUniqueId(lattice);
    else
        lattice = reinterpret_cast<void*>(KxSendMsgA3(obj, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, id, nullptr));
    int32_t own = latUniqueId(obj);
    for (KxNode* n = list->head; n && n->succ;) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        n = n->succ;
        if (m->latticeId != id) continue;
        if (mode == 3 && lattice && latUnmapSelected(obj, m)) continue;
        KxRemove(&m->node);
        KxSendMsgA3(obj, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(KxPRIMVA_PointwiseMap + m->index));
        KxPrimLatticeFreeMap(m);
        if (mode != 3 && lattice)
            KxSendMsgA3(lattice, KxTTM_REMOVEDEPENDENTTAGGED, KxTTA_UniqueId, 0, KxArgWord(own));
    }
    if (!list->head->succ) {
        KxPrimDropLatticeState(cl, obj);
        KxPrimLatticeRemoveChor(obj);
    }
    return 1;
}

int64_t latIsMapped(KxClass* cl, void* obj, uint32_t bits) {
    KxPrimData* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    if (!(d->flags & KxPRIMF_LATTICEMAPPED)) return 0;
    KxList* list = KxPrimLatticeList(cl, obj, false);
    int64_t r = 0;
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        if (!KxPrimLatticeResolve(obj, m)) continue;
        switch (m->target) {
        case 2:
        case 3: r |= 1; break;
        case 4: r |= 2; break;
        case 1:
            if (bits & 0x400) {
                static const int32_t flag[4] = {1, 2, 4, 8};
                static const uint32_t want[4] = {0x40, 0x80, 0x100, 0x200};
                for (int32_t k = 0; k < 4; k++) {
                    if (!(bits & want[k])) continue;
                    r |= (m->flags & flag[k]) ? 2 : 4;
                }
            } else {
                if (m->flags & 15) r |= 2;
                if ((m->flags & 15) != 15) r |= 4;
            }
            break;
        default: KxErrPos("kxprim", 7746); Kx_Error("Undefined space mapping method");
        }
    }
    return r ? r : 4;
}

// ---- attaching and references ----

int64_t latAttach(KxClass* cl, void* obj, void* lattice, const KxCOORDSYS* frame, KxTagItem* tags) {
    if (!lattice || !frame) KX_FAIL("kxprim", __LINE__, 0, "kxprim: attaching without a lattice or frame");
    int32_t id = latUniqueId(lattice);
    int32_t flags = int32_t(KxTagVal(tags, KxPRIMA_MapFlags, 5));
    int32_t target = int32_t(KxTagVal(tags, KxPRIMA_MapTarget, 1));
    auto* w = reinterpret_cast<const double*>(KxTagVal(tags, KxPRIMA_MapWeight, 0));
    KxList* list = KxPrimLatticeList(cl, obj, true);
    if (!list) return 0;
    int32_t next = 0;
    KxLatticeMap* m = nullptr;
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        auto* x = reinterpret_cast<KxLatticeMap*>(n);
        if (x->index + 1 > next) next = x->index + 1;
        if (x->latticeId == id) {
            m = x;
            break;
        }
    }
    if (!m) {
        m = static_cast<KxLatticeMap*>(KxAllocMem(sizeof(KxLatticeMap), KxMEMF_CLEAR));
        if (m) KxAddTail(list, &m->node);
    }
    if (m) {
        m->index = next;
        m->target = target;
        m->flags = flags;
        m->latticeId = id;
        m->weight = w ? *w : 1.0;
        m->origin = frame->origin;
        const KxVECTOR* axes[3] = {&frame->xaxis, &frame->yaxis, &frame->zaxis};
        for (int32_t k = 0; k < 3; k++)
            m->axisPoints[k] = {frame->origin.x + 0.01 * axes[k]->x, frame->origin.y + 0.01 * axes[k]->y,
                                frame->origin.z + 0.01 * axes[k]->z};
    }
    latRegisterDependent(obj, lattice);
    latManageMatrix(obj, flags);
    KxPrimData* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    d->flags |= KxPRIMF_LATTICEMAPPED;
    KxTagItem q[] = {{18, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(lattice, KxMM_CHANGED, 0, 0, q);
    return 1;
}

typedef int64_t (*LatHook)(void* lattice, int64_t data);
typedef int64_t (*LatRefHook)(void* object, uint32_t tag, int32_t id, int64_t data);

int64_t latEnumLattices(KxClass* cl, void* obj, KxTagItem* tags) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (!list) return 1;
    auto hook = reinterpret_cast<LatHook>(KxTagVal(tags, KxRA_Hook, 0));
    int64_t data = KxTagVal(tags, KxRA_HookData, 0);
    if (!hook) KX_FAIL("kxprim", __LINE__, 0, "kxprim: lattice enumeration without a hook");
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        void* lattice = KxPrimLatticeResolve(obj, reinterpret_cast<KxLatticeMap*>(n));
        if (!lattice) continue;
        int64_t r = hook(lattice, data);
        if (r < 1) return r;
    }
    return 1;
}

int64_t latCopyTagged(KxClass* cl, void* obj, uint32_t tag, int32_t old, int32_t fresh) {
    KxList* list = tag == KxTTA_UniqueId ? KxPrimLatticeList(cl, obj, false) : nullptr;
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        if (m->latticeId != old) continue;
        auto* c = static_cast<KxLatticeMap*>(KxAllocMem(sizeof(KxLatticeMap), KxMEMF_CLEAR));
        if (!c) return 0;
        *c = *m;
        c->node.name = m->node.name ? KxStrDup(m->node.name) : nullptr;
        c->entries = nullptr;
        c->weights = nullptr;
        if (m->entries && m->count > 0) {
            c->entries = KxAllocMem(uint64_t(m->count) * sizeof(KxMappedPoint), 0);
            if (c->entries) std::memcpy(c->entries, m->entries, uint64_t(m->count) * sizeof(KxMappedPoint));
        }
        if (m->weights && m->count > 0) {
            c->weights = static_cast<double*>(KxAllocMem(uint64_t(m->count) * sizeof(double), 0));
            if (c->weights) std::memcpy(c->weights, m->weights, uint64_t(m->count) * sizeof(double));
        }
        if (!c->entries || !c->weights) c->count = 0;
        if (c->lattice) KxSendMsgA3(c->lattice, KxRM_REF, 0, 0, nullptr);
        c->latticeId = fresh;
        KxInsert(list, &c->node, &m->node);
        return 1;
    }
    return 0;
}

int64_t latPrepForAnim(KxClass* cl, void* obj) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    int64_t count = 0;
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        if (m->target != 1 || !KxPrimLatticeResolve(obj, m)) continue;
        latPrepLatticeMatrix(obj, m->flags);
        count++;
    }
    return count;
}

int64_t latRemoveUnresolved(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (list) {
        int32_t removed = 0, own = 0;
        bool managed = false;
        {
            KxTagItem q[] = {{KxTTA_AniClid, 0, KxCLID_ACLATTIC}, {KxTAG_END, 0, 0}};
            managed = KxSendMsgA3(obj, KxTTM_ISMANAGED, 0, 0, q) != 0;
        }
        for (KxNode* n = list->head; n && n->succ;) {
            auto* m = reinterpret_cast<KxLatticeMap*>(n);
            n = n->succ;
            if (m->target == 3)
                KxInheritA3(cl, obj, KxTTM_UPDATETAGSIZE, KxPRIMA_LatticeSelectedPoints, 0,
                            KxArgWord(m->index));
            void* lattice = KxPrimLatticeResolve(obj, m);
            if (!lattice) {
                KxRemove(&m->node);
                KxPrimLatticeFreeMap(m);
                removed++;
                continue;
            }
            if (!own) own = latUniqueId(obj);
            KxSendMsgA3(lattice, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, KxArgWord(own));
            if (managed) continue;
            if (m->target == 2)
                latManage(obj, KxPRIMA_Points, -1, "lattice", 0);
            else if (m->target == 3)
                latManage(obj, KxPRIMA_SelectedPoints, m->index, "lattice", 0);
            else if (m->target == 1) {
                static const struct {
                    int32_t bit;
                    uint32_t tag;
                } rows[] = {{1, KxPRIMA_MatrixTranslate},
                            {2, KxPRIMA_MatrixScale},
                            {4, KxPRIMA_MatrixRotate},
                            {8, KxPRIMA_MatrixSkew}};
                for (const auto& r : rows)
                    if (m->flags & r.bit) latManage(obj, r.tag, -1, "lattice", 0);
            }
        }
        if (removed) {
            const char* name = static_cast<KxObjectHeader*>(obj)->name;
            KxInfoPos("kxprim", 12158);
            Kx_Info("Removed %d unresolved latticemaps in %s", removed, name ? name : "");
        }
        if (!list->head->succ) KxPrimDropLatticeState(cl, obj);
    }
    return KxInheritA3(cl, obj, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, p1, p2, args);
}

int64_t latRemoveReferences(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    if (list) {
        if (args) {
            int32_t id = 0;
            KxGetAttrs(args, KxTTA_UniqueId, &id, KxTAG_END);
            for (KxNode* n = list->head; n && n->succ;) {
                auto* m = reinterpret_cast<KxLatticeMap*>(n);
                n = n->succ;
                if (m->latticeId != id) continue;
                if (p1) {
                    KxRemove(&m->node);
                    KxPrimLatticeFreeMap(m);
                } else if (m->lattice) {
                    KxSendMsgA3(m->lattice, KxRM_UNREF, 0, 0, nullptr);
                    m->lattice = nullptr;
                }
            }
            if (!list->head->succ) KxPrimLatticeRemoveAllChors(obj);
        } else {
            for (KxNode* n = list->head; n && n->succ;) {
                auto* m = reinterpret_cast<KxLatticeMap*>(n);
                n = n->succ;
                void* lattice = KxPrimLatticeResolve(obj, m);
                if (p1) KxRemove(&m->node);
                if (lattice && !p2) KxSendMsgA3(lattice, KxTTM_REMOVEREFERENCES, p1, 1, obj);
                if (p1) {
                    KxPrimLatticeFreeMap(m);
                } else if (m->lattice) {
                    KxSendMsgA3(m->lattice, KxRM_UNREF, 0, 0, nullptr);
                    m->lattice = nullptr;
                }
            }
        }
        if (!list->head->succ) KxPrimDropLatticeState(cl, obj);
    }
    return KxInheritA3(cl, obj, KxTTM_REMOVEREFERENCES, p1, p2, args);
}

int64_t latChangeDependent(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxList* list = uint32_t(p1) == KxTTA_UniqueId ? KxPrimLatticeList(cl, obj, false) : nullptr;
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        if (m->latticeId != int32_t(p2)) continue;
        m->latticeId = int32_t(reinterpret_cast<intptr_t>(args));
        break;
    }
    return KxInheritA3(cl, obj, KxTTM_CHANGEDEPENDENTTAGGED, p1, p2, args);
}

int64_t latEnumReferences(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<LatRefHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    if (list && hook)
        for (KxNode* n = list->head; n && n->succ; n = n->succ) {
            int64_t r = hook(obj, KxTTA_UniqueId, reinterpret_cast<KxLatticeMap*>(n)->latticeId, data);
            if (r < 1) return r;
        }
    return KxInheritA3(cl, obj, KxTTM_ENUMDEPENDENTREFERENCES, p1, p2, args);
}

// ---- indexed attributes ----

KxLatticeMap* latByIndex(KxClass* cl, void* obj, int32_t index) {
    KxList* list = KxPrimLatticeList(cl, obj, false);
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
        if (reinterpret_cast<KxLatticeMap*>(n)->index == index) return reinterpret_cast<KxLatticeMap*>(n);
    return nullptr;
}

bool latIndexedTag(uint32_t tag) {
    return tag == KxPRIMA_MapWeight || tag == KxPRIMA_LatticeSelectedPoints ||
           tag == KxPRIMA_LatticeSelectedWeights || tag == KxPRIMA_LatticePointWeights ||
           tag == KxPRIMA_SelectedPoints || tag == KxPRIMA_LatticeSelectedArraySize ||
           tag == KxPRIMA_LatticeSelectedItemSize;
}

void latPointsChanged(void* obj) {
    KxPrimData* d = latData(obj);
    if (d && d->geomCache) d->geomCache->valid &= ~3u;
    if (d) d->flags &= ~KxPRIMF_BBOXCACHED;
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    latChanged(obj, KxPRIMA_Points);
}

int64_t latGetIndexed(KxClass* cl, void* obj, uint32_t tag, int32_t index, void* out) {
    if (!out) KX_FAIL("kxprim", __LINE__, -1, "kxprim: indexed get without a result");
    if (tag == KxPRIMA_LatticeSelectedItemSize) {
        *static_cast<int32_t*>(out) = int32_t(sizeof(KxMappedPoint));
        return 0;
    }
    KxLatticeMap* m = latByIndex(cl, obj, index);
    if (!m) {
        if (tag == KxPRIMA_SelectedPoints) *static_cast<int64_t*>(out) = 0;
        if (tag == KxPRIMA_LatticeSelectedPoints) {
            *static_cast<void**>(out) = nullptr;
            KxErrPos("kxprim", 11555);
            Kx_Error("Cannot find selected lattice points for %d[%d]", int32_t(tag), index);
        }
        if (tag == KxPRIMA_LatticeSelectedWeights) {
            *static_cast<void**>(out) = nullptr;
            KxErrPos("kxprim", 11570);
            Kx_Error("Cannot find selected lattice weights for %d[%d]", int32_t(tag), index);
        }
        return -1;
    }
    switch (tag) {
    case KxPRIMA_MapWeight: *static_cast<double*>(out) = m->weight; break;
    case KxPRIMA_LatticeSelectedPoints: *static_cast<void**>(out) = m->entries; break;
    case KxPRIMA_LatticeSelectedWeights: *static_cast<double**>(out) = m->weights; break;
    case KxPRIMA_LatticeSelectedArraySize: *static_cast<int32_t*>(out) = m->count; break;
    case KxPRIMA_SelectedPoints: {
        LatPoints p = latReadPoints(obj);
        auto* mp = static_cast<KxMappedPoint*>(m->entries);
        int32_t copy = p.size < 96 ? p.size : 96;
        for (int32_t j = 0; mp && p.data && copy > 0 && j < m->count; j++) {
            int32_t i = mp[j].index;
            if (i < 0 || i >= p.count) continue; // an entry past the points is skipped
            std::memcpy(static_cast<char*>(out) + int64_t(j) * p.size, p.data + int64_t(i) * p.size,
                        size_t(copy));
        }
        break;
    }
    default: break;
    }
    return 0;
}

int64_t latSetIndexed(KxClass* cl, void* obj, uint32_t tag, int32_t index, const void* value) {
    KxLatticeMap* m = latByIndex(cl, obj, index);
    if (!m || !value) return 0;
    switch (tag) {
    case KxPRIMA_MapWeight:
        latPrep(obj, tag, index);
        m->weight = *static_cast<const double*>(value);
        KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, tag, 0, KxArgWord(index));
        latChanged(obj, KxPRIMA_Points);
        break;
    case KxPRIMA_LatticeSelectedPoints:
        if (value != m->entries && m->entries && m->count > 0)
            std::memcpy(m->entries, value, uint64_t(m->count) * sizeof(KxMappedPoint));
        KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, tag, 0, KxArgWord(index));
        latPointsChanged(obj);
        break;
    case KxPRIMA_LatticeSelectedWeights:
        latPrep(obj, tag, index);
        if (value != m->weights && m->weights && m->count > 0)
            std::memcpy(m->weights, value, uint64_t(m->count) * sizeof(double));
        KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, tag, 0, KxArgWord(index));
        latPointsChanged(obj);
        break;
    case KxPRIMA_SelectedPoints: {
        LatPoints p = latReadPoints(obj);
        auto* mp = static_cast<KxMappedPoint*>(m->entries);
        int32_t copy = p.size < 96 ? p.size : 96;
        KxPrimData* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
        uint32_t quiet = d->flags & KxPRIMF_QUIET;
        d->flags |= KxPRIMF_QUIET;
        for (int32_t j = 0; mp && copy >= int32_t(sizeof(KxVECTOR)) && j < m->count; j++) {
            int32_t i = mp[j].index;
            if (i < 0 || i >= p.count) continue;
            KxVECTOR v;
            std::memcpy(&v, static_cast<const char*>(value) + int64_t(j) * p.size, sizeof(v));
            KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &v);
            KxSendMsgA3(obj, KxPRIMM_SETPOINT, i, 0, &v);
        }
        d->flags = (d->flags & ~KxPRIMF_QUIET) | quiet;
        latPointsChanged(obj);
        break;
    }
    default: break;
    }
    return 0;
}

int64_t latFindIndexedDescr(KxClass* cl, void* obj, uint32_t tag, int32_t index, KxTagDescr* out) {
    KxLatticeMap* m = latByIndex(cl, obj, index);
    if (!m || !out) return 0;
    int32_t type = 10, size = 0;
    KxGetAttrs(obj, KxPRIMA_PointType, &type, KxTAG_END);
    std::memset(out, 0, sizeof(*out));
    out->name = m->node.name;
    out->tag = tag;
    out->index = index;
    out->countTag = KxPRIMA_LatticeSelectedArraySize;
    if (tag == KxPRIMA_LatticeSelectedPoints) {
        out->type = uint32_t(type == 11 ? 10 : type);
        out->flags = 610;
        out->sizeTag = KxPRIMA_LatticeSelectedItemSize;
    } else {
        out->type = uint32_t(type);
        out->flags = 2658;
        out->sizeTag = KxPRIMA_PointSize;
    }
    (void)size;
    return 1;
}

int64_t latAnimationCurve(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(p1) != KxPRIMA_LatticeSelectedPoints)
        return KxInheritA3(cl, obj, KxTTM_GETANIMATIONCURVE, p1, 0, args);
    void* kf = nullptr;
    KxGetAttrs(obj, KxTTA_Keyframer, &kf, KxTAG_END);
    int32_t index = int32_t(reinterpret_cast<intptr_t>(args));
    KxLatticeMap* m = latByIndex(cl, obj, index);
    if (!kf || !m) return 0;
    LatPoints p = latReadPoints(obj);
    auto* mp = static_cast<KxMappedPoint*>(m->entries);
    int32_t found = 0, at = -1;
    for (int32_t j = 0; mp && p.selection && j < m->count; j++) {
        int32_t i = mp[j].index;
        if (i >= 0 && i < p.count && p.selection[i]) {
            found++;
            at = j;
        }
    }
    if (found != 1) return 0;
    return KxSendMsgA3(kf, KxKFRMM_GETCURVE, at, KxPRIMA_LatticeSelectedPoints, KxArgWord(index));
}

} // namespace

// ---- shared helpers ----

int32_t KxPrimPointVectors(int32_t type) {
    switch (type) {
    case 10:
    case 11: return 1;
    case 19: return 2;
    case 20: return 4;
    default: return 0;
    }
}

KxVarAttr* KxPrimFindVarAttr(void* obj, uint32_t id, int32_t key) {
    KxPrimData* d = latData(obj);
    if (!d) return nullptr;
    for (int32_t i = 0; i < d->varAttrCount; i++)
        if (d->varAttrs[i].id == id && d->varAttrs[i].key == key) return &d->varAttrs[i];
    return nullptr;
}

KxList* KxPrimLatticeList(KxClass* cl, void* obj, bool create) {
    auto* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    KxList* list = nullptr;
    if (d->flags & KxPRIMF_LATTICEMAPPED) {
        KxTagItem q[] = {{KxPRIMVA_LatticeMaps, 0, latPtr(&list)}, {KxTAG_END, 0, 0}};
        KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
        if (!list) d->flags &= ~KxPRIMF_LATTICEMAPPED;
    }
    if (list || !create) return list;
    list = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!list) return nullptr;
    KxNewList(list);
    KxTagItem q[] = {{KxPRIMVA_LatticeMaps, 0, latPtr(list)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
    d->flags |= KxPRIMF_LATTICEMAPPED;
    return list;
}

bool KxPrimLatticeCopyList(KxClass* cl, void* src, void* dst, KxList* own) {
    KxList* from = nullptr;
    KxTagItem q[] = {{KxPRIMVA_LatticeMaps, 0, latPtr(&from)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, src, KxRM_GET, 0, 0, q);
    if (own && own != from) {
        while (auto* n = static_cast<KxNode*>(KxRemHead(own)))
            KxPrimLatticeFreeMap(reinterpret_cast<KxLatticeMap*>(n));
        KxFreeMem(own);
    }
    auto* d = static_cast<KxPrimData*>(KxInstData(cl, dst));
    KxList* list = from ? static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR)) : nullptr;
    if (!list) {
        // the store may still hold the source's list: it is not the copy's to keep
        KxInheritA3(cl, dst, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMVA_LatticeMaps));
        d->flags &= ~KxPRIMF_LATTICEMAPPED;
        return from == nullptr;
    }
    KxNewList(list);
    bool ok = true;
    for (KxNode* n = from->head; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        auto* c = static_cast<KxLatticeMap*>(KxAllocMem(sizeof(KxLatticeMap), KxMEMF_CLEAR));
        if (!c) {
            ok = false;
            break;
        }
        *c = *m;
        c->node.name = m->node.name ? KxStrDup(m->node.name) : nullptr;
        c->entries = nullptr;
        c->weights = nullptr;
        if (m->count > 0 && m->entries && m->weights) {
            c->entries = KxAllocMem(uint64_t(m->count) * sizeof(KxMappedPoint), 0);
            c->weights = static_cast<double*>(KxAllocMem(uint64_t(m->count) * sizeof(double), 0));
            if (c->entries && c->weights) {
                std::memcpy(c->entries, m->entries, uint64_t(m->count) * sizeof(KxMappedPoint));
                std::memcpy(c->weights, m->weights, uint64_t(m->count) * sizeof(double));
            } else {
                latFreeArrays(c);
                ok = false;
            }
        } else {
            c->count = 0;
        }
        if (c->lattice) KxSendMsgA3(c->lattice, KxRM_REF, 0, 0, nullptr);
        KxAddTail(list, &c->node);
    }
    KxTagItem set[] = {{KxPRIMVA_LatticeMaps, 0, latPtr(list)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, dst, KxRM_SET, 0, 0, set);
    d->flags |= KxPRIMF_LATTICEMAPPED;
    return ok;
}

void* KxPrimLatticeResolve(void* obj, KxLatticeMap* m) {
    if (m->lattice) return m->lattice;
    auto* found =
        reinterpret_cast<void*>(KxSendMsgA3(obj, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, m->latticeId, nullptr));
    if (found && found != obj) {
        KxSendMsgA3(found, KxRM_REF, 0, 0, nullptr);
        m->lattice = found;
    }
    return m->lattice;
}

void KxPrimLatticeFreeMap(KxLatticeMap* m) {
    if (!m) return;
    if (m->lattice) KxSendMsgA3(m->lattice, KxRM_UNREF, 0, 0, nullptr);
    KxFreeMem(m->entries);
    KxFreeMem(m->weights);
    if (m->node.name) KxStrFree(m->node.name);
    KxFreeMem(m);
}

void KxPrimDropLatticeState(KxClass* cl, void* obj) {
    auto* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    KxList* list = nullptr;
    KxTagItem q[] = {{KxPRIMVA_LatticeMaps, 0, latPtr(&list)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    if (list) {
        while (auto* n = static_cast<KxNode*>(KxRemHead(list)))
            KxPrimLatticeFreeMap(reinterpret_cast<KxLatticeMap*>(n));
        KxFreeMem(list);
        KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMVA_LatticeMaps));
    }
    d->flags &= ~KxPRIMF_LATTICEMAPPED;
}

namespace {
void* latKeyframer(void* obj) {
    void* k = nullptr;
    KxGetAttrs(obj, KxTTA_Keyframer, &k, KxTAG_END);
    return k;
}
} // namespace

void KxPrimLatticeRemoveChor(void* obj) {
    void* k = latKeyframer(obj);
    if (!k) return;
    int32_t count = 0;
    KxGetAttrs(k, KxCHRYA_Count, &count, KxTAG_END);
    for (int32_t i = 0; i < count; i++)
        if (KxSendMsgA3(k, KxCHRYM_GETCLID, 0, 0, KxArgWord(i)) == KxCLID_ACLATTIC) {
            KxSendMsgA3(obj, KxTTM_DELCHOR, 0, 0, KxArgWord(i));
            return;
        }
}

void KxPrimLatticeRemoveAllChors(void* obj) {
    void* k = latKeyframer(obj);
    if (!k) return;
    int32_t count = 0;
    KxGetAttrs(k, KxCHRYA_Count, &count, KxTAG_END);
    for (int32_t i = count - 1; i >= 0; i--)
        if (KxSendMsgA3(k, KxCHRYM_GETCLID, 0, 0, KxArgWord(i)) == KxCLID_ACLATTIC)
            KxSendMsgA3(obj, KxTTM_DELCHOR, 0, 0, KxArgWord(i));
}

int64_t KxPrimLatticeMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_MAPTOOBJECTSPACE: {
        auto* w = reinterpret_cast<const double*>(p2);
        return latMap(cl, obj, args, 5, int32_t(p1), w ? *w : 1.0);
    }
    case KxPRIMM_MAPTOOBJECTSPACEEX:
        return latMapEx(cl, obj, reinterpret_cast<void*>(p1), static_cast<KxTagItem*>(args));
    case KxPRIMM_SETMAPWEIGHTONSELECTED:
        return latSetWeightOnSelected(cl, obj, reinterpret_cast<const double*>(p1), args);
    case KxPRIMM_UPDATELATTICECOORDSBYINDEX:
        return latUpdateByIndex(cl, obj, int32_t(reinterpret_cast<intptr_t>(args)));
    case KxPRIMM_UPDATESELECTEDLATTICECOORDS: return latUpdateSelected(cl, obj);
    case KxPRIMM_REMOVELATTICEMAPS: return latRemoveMaps(cl, obj, int32_t(p1), int32_t(p2), args);
    case KxPRIMM_ISMAPPED: return latIsMapped(cl, obj, uint32_t(reinterpret_cast<uintptr_t>(args)));
    case KxPRIMM_ATTACHTOLATTICE:
        return latAttach(cl, obj, reinterpret_cast<void*>(p1), reinterpret_cast<const KxCOORDSYS*>(p2),
                         static_cast<KxTagItem*>(args));
    case KxPRIMM_ENUMLATTICEOBJS: return latEnumLattices(cl, obj, static_cast<KxTagItem*>(args));
    case KxPRIMM_COPYLATTICETAGGED:
        return latCopyTagged(cl, obj, uint32_t(p1), int32_t(p2), int32_t(reinterpret_cast<intptr_t>(args)));
    case KxPRIMM_PREPLATTICECOORDSFORANIM: return latPrepForAnim(cl, obj);
    case KxTTM_REMOVEUNRESOLVEDDEPENDENTS: return latRemoveUnresolved(cl, obj, p1, p2, args);
    case KxTTM_REMOVEREFERENCES: return latRemoveReferences(cl, obj, p1, p2, args);
    case KxTTM_CHANGEDEPENDENTTAGGED: return latChangeDependent(cl, obj, p1, p2, args);
    case KxTTM_ENUMDEPENDENTREFERENCES: return latEnumReferences(cl, obj, p1, p2, args);
    case KxRM_FINDINDEXEDTAGDESCR:
        if (uint32_t(p1) != KxPRIMA_LatticeSelectedPoints && uint32_t(p1) != KxPRIMA_SelectedPoints) break;
        return latFindIndexedDescr(cl, obj, uint32_t(p1), int32_t(p2), static_cast<KxTagDescr*>(args));
    case KxTTM_GETANIMATIONCURVE: return latAnimationCurve(cl, obj, p1, p2, args);
    case KxRM_GETINDEXED:
        if (!latIndexedTag(uint32_t(p1))) break;
        return latGetIndexed(cl, obj, uint32_t(p1), int32_t(p2), args);
    case KxRM_SETINDEXED:
        if (!latIndexedTag(uint32_t(p1))) break;
        return latSetIndexed(cl, obj, uint32_t(p1), int32_t(p2), args);
    default: break;
    }
    *handled = false;
    return 0;
}
