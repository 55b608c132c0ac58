// kxnumesh: rebuilding from the construction curves when idle, and the mesh's render surface.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxlevelids.h"
#include "kx/kxnumesh.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kxnumeshint.h"
#include "kxshapeint.h"

namespace {

constexpr int32_t nubuGrowth = 100;
constexpr uint32_t nubuPointwiseArrays = 438500; // render tag: the pointwise render arrays

// The pointwise render arrays handed to the render surface.
struct NubuPointwise {
    int32_t count;
    uint32_t* channels;
    const char** names;
    double** values;
    uint8_t* wraps;
    void* reserved[2];
    int32_t pointCount;
};

void nubuFreePointwise(NubuPointwise& p) {
    for (int32_t i = 0; p.values && i < p.count; i++)
        KxFreeMem(p.values[i]);
    KxFreeMem(p.channels);
    KxFreeMem(p.names);
    KxFreeMem(p.values);
    KxFreeMem(p.wraps);
    p = NubuPointwise{};
}

bool nubuBuildPointwise(void* obj, const KxNuMeshData* d, NubuPointwise& p) {
    p = NubuPointwise{};
    p.pointCount = d->countU * d->countV;
    if (!d->pointwise) return true;
    int32_t n = 0;
    bool anyWrap = false;
    for (KxNode* node = d->pointwise->head; node && node->succ; node = node->succ) {
        auto* e = reinterpret_cast<KxNuMeshPointwise*>(node);
        if (e->id == 0) continue;
        n++;
        anyWrap = anyWrap || e->wrap;
    }
    if (n == 0) return true;
    p.channels = static_cast<uint32_t*>(KxAllocMem(uint64_t(n) * sizeof(uint32_t), KxMEMF_CLEAR));
    p.names = static_cast<const char**>(KxAllocMem(uint64_t(n) * sizeof(char*), KxMEMF_CLEAR));
    p.values = static_cast<double**>(KxAllocMem(uint64_t(n) * sizeof(double*), KxMEMF_CLEAR));
    if (anyWrap) p.wraps = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), KxMEMF_CLEAR));
    if (!p.channels || !p.names || !p.values || (anyWrap && !p.wraps)) {
        nubuFreePointwise(p);
        return false;
    }
    for (KxNode* node = d->pointwise->head; node && node->succ; node = node->succ) {
        auto* e = reinterpret_cast<KxNuMeshPointwise*>(node);
        if (e->id == 0) continue;
        int32_t i = p.count++;
        p.channels[i] = e->channel;
        p.names[i] = e->name;
        if (p.wraps) p.wraps[i] = e->wrap;
        uint64_t size = uint64_t(std::max(p.pointCount, 0)) * e->subchannels * sizeof(double);
        if (size == 0) continue;
        p.values[i] = static_cast<double*>(KxAllocMem(size, KxMEMF_CLEAR));
        if (!p.values[i]) {
            nubuFreePointwise(p);
            return false;
        }
        auto* src = reinterpret_cast<const double*>(
            KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(uint32_t(e->id))));
        uint64_t room = uint64_t(KxNuMeshValueCapacity(obj, uint32_t(e->id))) * sizeof(double);
        if (src) memcpy(p.values[i], src, std::min(size, room));
    }
    return true;
}

} // namespace

int64_t KxNuMeshGetConstruction(void* obj, KxNuMeshConstruction* c) {
    if (!c) return 0;
    c->capacity = 0;
    c->count = 0;
    c->curves = nullptr;
    for (int32_t i = 0;; i++) {
        void* child = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
        if (!child) break;
        if (!KxObjectIsOfKind(child, KxCLID_NURBS)) continue;
        int32_t inParam = 0;
        KxGetAttrs(child, KxNUA_InParentsParamSpace, &inParam, KxTAG_END);
        if (inParam) continue;
        if (c->count + 1 >= c->capacity) {
            int32_t grown = c->capacity + nubuGrowth;
            void* fresh = c->curves ? KxReAllocMem(c->curves, uint64_t(c->capacity) * sizeof(void*),
                                                   uint64_t(grown) * sizeof(void*), KxMEMF_CLEAR)
                                    : KxAllocMem(uint64_t(grown) * sizeof(void*), KxMEMF_CLEAR);
            if (!fresh) {
                KxFreeMem(c->curves);
                c->curves = nullptr;
                c->capacity = c->count = 0;
                return 0;
            }
            c->curves = static_cast<void**>(fresh);
            c->capacity = grown;
        }
        c->curves[c->count++] = child;
    }
    if (c->curves) c->curves[c->count] = nullptr;
    return c->count;
}

int64_t KxNuMeshDoUpdate(KxClass* cl, void* obj) {
    auto* d = static_cast<KxNuMeshData*>(KxInstData(cl, obj));
    if (!(d->flags & KxNUMESHF_PENDING)) return reinterpret_cast<intptr_t>(obj);
    d->flags &= uint16_t(~KxNUMESHF_PENDING);
    bool rebuilt = false;
    KxNuMeshSizeFunc size = nullptr;
    KxNuMeshBuildFunc build = nullptr;
    if (d->constructor && KxNuMeshFindConstructor(d->constructor, &size, &build)) {
        KxNuMeshConstruction c;
        int32_t cu = d->countU, ou = d->orderU, clu = KxNuMeshClosedU(d) ? 4 : 0;
        int32_t cv = d->countV, ov = d->orderV, clv = KxNuMeshClosedV(d) ? 8 : 0;
        if (size(cl, obj, &c, &cu, &ou, &clu, &cv, &ov, &clv) &&
            KxNuMeshResize(d, cu, cv, ou, ov, clu != 0, clv != 0)) {
            int32_t ok = build(cl, obj, &c, cu, ou, clu, cv, ov, clv);
            KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
            if (ok) {
                KxSendMsgA3(obj, KxPRIMM_APPLYPARAMOFFSETS, 0, 0, nullptr);
                rebuilt = true;
            }
        }
    }
    int32_t trimmed = 0;
    KxSendMsg(obj, KxPRIMM_ENUM, KxRA_Hook, reinterpret_cast<KxPrimHook>(&KxNuMeshRefreshHook), KxRA_HookData,
              &trimmed, KxTAG_END);
    if (rebuilt || trimmed) {
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t KxNuMeshRenderSurface(void* obj, KxNuMeshData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* engine = reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0));
    int32_t global = int32_t(KxTagVal(tags, KxPRIMA_GlobalRenderQuality, 0));
    int32_t space = int32_t(KxTagVal(tags, KxPRIMA_EvalSpace, 0));
    if (!engine) return 0;
    size_t n = size_t(std::max(d->countU, 0)) * size_t(std::max(d->countV, 0));
    std::vector<KxVECTOR4> pts(d->points ? n : 0);
    if (d->points && n) memcpy(pts.data(), d->points, n * sizeof(KxVECTOR4));
    if (space == 0) {
        KxMATRIX m;
        if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m))
            for (KxVECTOR4& p : pts) {
                KxVECTOR v{p.x, p.y, p.z};
                KxMxFTransform(&v, &m);
                p.x = v.x, p.y = v.y, p.z = v.z;
            }
    } else if (space == 2) {
        for (KxVECTOR4& p : pts) {
            KxVECTOR v{p.x, p.y, p.z};
            KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, &v);
            p.x = v.x, p.y = v.y, p.z = v.z;
        }
    }
    // Values above 2 have no operation of their own: the boundary solid (2) is the nearest.
    int32_t trim = d->trimBoolean <= 2 ? d->trimBoolean : 2;
    NubuPointwise pw;
    if (!nubuBuildPointwise(obj, d, pw)) return 0;
    int32_t quality = std::clamp(int32_t(d->quality) + global, 1, 4);
    int64_t answer = KxSendMsg2(
        engine, KxFRM_CREATECOMPOUND, KxCLID_CNUMESH, KxCNUA_Points, pts.empty() ? nullptr : pts.data(),
        KxCNUA_KnotsU, d->knotsU, KxCNUA_KnotsV, d->knotsV, KxCNUA_ClosedU, KxNuMeshClosedU(d) ? 1 : 0,
        KxCNUA_ClosedV, KxNuMeshClosedV(d) ? 1 : 0, KxCNUA_OrderU, std::min<int32_t>(d->orderU, d->countU),
        KxCNUA_OrderV, std::min<int32_t>(d->orderV, d->countV), KxCNUA_CountU, d->countU, KxCNUA_CountV,
        d->countV, KxCNUA_InvertTrims, d->flags & KxNUMESHF_TRIMINVERT ? 1 : 0, KxCNUA_TrimOperation, trim,
        KxCNUA_Quality, quality, KxCNUA_MaxDisplacement, &d->maxDisplacement, KxCNUA_NoPhongCorrection,
        space == 4 ? 1 : 0, nubuPointwiseArrays, &pw, KxTAG_END);
    nubuFreePointwise(pw);
    return answer;
}
