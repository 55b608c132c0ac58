// kxnumesh: the arrays of a mesh (resize, copy, assign) and the list of its pointwise attributes.
#include <algorithm>
#include <cstring>

#include "kx/kxfrioids.h"
#include "kx/kxnumesh.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "kx/kxusrchnids.h"
#include "kxnumeshint.h"
#include "kxshapeint.h"

namespace {

// Reallocates to n elements of size s keeping the old bytes (new ones zero); frees for n < 1. False
// when memory runs out: the array is then gone.
bool nustReallocArray(void** block, int64_t oldN, int64_t n, size_t s) {
    if (n < 1) {
        KxFreeMem(*block);
        *block = nullptr;
        return true;
    }
    void* fresh =
        *block ? KxReAllocMem(*block, uint64_t(std::max<int64_t>(oldN, 0)) * s, uint64_t(n) * s, KxMEMF_CLEAR)
               : KxAllocMem(uint64_t(n) * s, KxMEMF_CLEAR);
    if (!fresh) {
        KxFreeMem(*block);
        *block = nullptr;
        return false;
    }
    *block = fresh;
    return true;
}

template <class T> T* nustDup(const T* src, int64_t n) {
    if (!src || n <= 0) return nullptr;
    auto* out = static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), 0));
    if (out) memcpy(out, src, size_t(n) * sizeof(T));
    return out;
}

int32_t nustFaceCount(const KxNuMeshData* d) {
    int32_t u = d->countU - 1 + (KxNuMeshClosedU(d) ? 1 : 0);
    int32_t v = d->countV - 1 + (KxNuMeshClosedV(d) ? 1 : 0);
    return u > 0 && v > 0 ? u * v : 0;
}

// Point and curve selections and the face selection of src into dst (arrays exist in dst as needed).
void nustCopySelections(KxNuMeshData* dst, const KxNuMeshData* src) {
    if (src->selection) {
        KxNuMeshAllocSelections(dst);
        int64_t n = int64_t(dst->countU) * dst->countV;
        if (dst->selection) memcpy(dst->selection, src->selection, size_t(n));
        if (dst->selectedU && src->selectedU) memcpy(dst->selectedU, src->selectedU, size_t(dst->countU));
        if (dst->selectedV && src->selectedV) memcpy(dst->selectedV, src->selectedV, size_t(dst->countV));
    }
    if (src->faceSelection && KxNuMeshFitFaceSelection(dst) && dst->faceSelection)
        memcpy(dst->faceSelection, src->faceSelection, size_t(std::min(dst->faceCount, src->faceCount)));
}

// The start values of a new array: white for point colours when the object's colour can be read.
void nustStartValues(void* mesh, uint32_t id, double* values, int64_t points, int32_t per) {
    if (id != KxPRIMA_PointwiseColor || per < 3) return;
    uint32_t plain =
        uint32_t(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_FROMPOINTWISE, 0, 0, KxArgWord(id)));
    if (!plain) return;
    double buffer[4] = {0, 0, 0, 0};
    KxTagItem q[] = {{plain, 0, reinterpret_cast<intptr_t>(buffer)}, {KxTAG_END, 0, 0}};
    if (KxSendMsgA3(mesh, KxRM_GET, 0, 0, q)) return;
    points = std::min(points, KxNuMeshValueCapacity(mesh, id) / per);
    for (int64_t i = 0; i < points; i++)
        for (int32_t k = 0; k < 3; k++)
            values[i * per + k] = 1.0;
}

} // namespace

bool KxNuMeshAllocArrays(KxNuMeshData* d) {
    int64_t n = int64_t(d->countU) * d->countV;
    d->knotCountU = KxNuMeshKnotCount(d->countU, d->orderU, KxNuMeshClosedU(d));
    d->knotCountV = KxNuMeshKnotCount(d->countV, d->orderV, KxNuMeshClosedV(d));
    if (n > 0) d->points = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
    if (d->knotCountU > 0)
        d->knotsU = static_cast<double*>(KxAllocMem(uint64_t(d->knotCountU) * sizeof(double), KxMEMF_CLEAR));
    if (d->knotCountV > 0)
        d->knotsV = static_cast<double*>(KxAllocMem(uint64_t(d->knotCountV) * sizeof(double), KxMEMF_CLEAR));
    return (n == 0 || d->points) && (d->knotCountU == 0 || d->knotsU) && (d->knotCountV == 0 || d->knotsV);
}

bool KxNuMeshResize(KxNuMeshData* d, int32_t countU, int32_t countV, int32_t orderU, int32_t orderV,
                    bool closedU, bool closedV) {
    countU = std::max(countU, 0);
    countV = std::max(countV, 0);
    if (countU != d->countU || countV != d->countV) KxNuMeshReleaseSelections(d);
    int64_t oldN = int64_t(d->countU) * d->countV;
    int64_t n = int64_t(countU) * countV;
    bool ok = true;
    if (n > 0x7fffffff / int64_t(sizeof(KxVECTOR4))) {
        KxFreeMem(d->points);
        d->points = nullptr;
        ok = false;
    } else {
        ok = nustReallocArray(reinterpret_cast<void**>(&d->points), d->points ? oldN : 0, n,
                              sizeof(KxVECTOR4));
    }
    int32_t ku = KxNuMeshKnotCount(countU, std::max(orderU, 0), closedU);
    int32_t kv = KxNuMeshKnotCount(countV, std::max(orderV, 0), closedV);
    ok = nustReallocArray(reinterpret_cast<void**>(&d->knotsU), d->knotsU ? d->knotCountU : 0, ku,
                          sizeof(double)) &&
         ok;
    ok = nustReallocArray(reinterpret_cast<void**>(&d->knotsV), d->knotsV ? d->knotCountV : 0, kv,
                          sizeof(double)) &&
         ok;
    d->knotCountU = ku;
    d->knotCountV = kv;
    d->countU = countU;
    d->countV = countV;
    d->orderU = uint8_t(std::clamp(orderU, 0, 255));
    d->orderV = uint8_t(std::clamp(orderV, 0, 255));
    d->flags = uint16_t((d->flags & ~(KxNUMESHF_CLOSEDU | KxNUMESHF_CLOSEDV)) |
                        (closedU ? KxNUMESHF_CLOSEDU : 0) | (closedV ? KxNUMESHF_CLOSEDV : 0));
    return ok;
}

void KxNuMeshReleaseSelections(KxNuMeshData* d) {
    KxFreeMem(d->selection);
    KxFreeMem(d->selectedU);
    KxFreeMem(d->selectedV);
    KxFreeMem(d->faceSelection);
    d->selection = d->selectedU = d->selectedV = d->faceSelection = nullptr;
    d->faceCount = 0;
}

void KxNuMeshReleaseArrays(KxNuMeshData* d) {
    KxNuMeshReleaseSelections(d);
    KxFreeMem(d->points);
    KxFreeMem(d->knotsU);
    KxFreeMem(d->knotsV);
    d->points = nullptr;
    d->knotsU = d->knotsV = nullptr;
}

void KxNuMeshAllocSelections(KxNuMeshData* d) {
    int64_t n = int64_t(d->countU) * d->countV;
    if (!d->selection && n > 0) d->selection = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), KxMEMF_CLEAR));
    if (!d->selectedU && d->countU > 0)
        d->selectedU = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->countU), KxMEMF_CLEAR));
    if (!d->selectedV && d->countV > 0)
        d->selectedV = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->countV), KxMEMF_CLEAR));
    if ((n > 0 && !d->selection) || (d->countU > 0 && !d->selectedU) || (d->countV > 0 && !d->selectedV)) {
        KxFreeMem(d->selection);
        KxFreeMem(d->selectedU);
        KxFreeMem(d->selectedV);
        d->selection = d->selectedU = d->selectedV = nullptr;
    }
}

bool KxNuMeshFitFaceSelection(KxNuMeshData* d) {
    int32_t n = nustFaceCount(d);
    if (d->faceSelection && d->faceCount == n) return true;
    uint8_t* fresh = nullptr;
    if (n > 0) {
        fresh = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), KxMEMF_CLEAR));
        if (!fresh) return false;
        if (d->faceSelection) memcpy(fresh, d->faceSelection, size_t(std::min(n, d->faceCount)));
    }
    KxFreeMem(d->faceSelection);
    d->faceSelection = fresh;
    d->faceCount = n;
    return true;
}

void KxNuMeshReleasePointwise(KxNuMeshData* d) {
    if (!d->pointwise) return;
    while (auto* e = static_cast<KxNuMeshPointwise*>(KxRemHead(d->pointwise))) {
        KxStrFree(e->name);
        KxFreeMem(e);
    }
    KxFreeMem(d->pointwise);
    d->pointwise = nullptr;
}

bool KxNuMeshCopyPointwise(KxNuMeshData* dst, const KxNuMeshData* src) {
    dst->pointwise = nullptr;
    if (!src->pointwise) return true;
    for (KxNode* n = src->pointwise->head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxNuMeshPointwise*>(n);
        if (!KxNuMeshAddEntry(dst, uint32_t(e->id), e->channel, e->type, e->subchannels, e->name))
            return false;
        if (KxNuMeshPointwise* copy = KxNuMeshFindEntry(dst, uint32_t(e->id))) copy->wrap = e->wrap;
    }
    return true;
}

int64_t KxNuMeshCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
    auto* s = static_cast<KxNuMeshData*>(KxInstData(cl, obj));
    s->flags |= KxNUMESHF_COPYING;
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    s->flags &= uint16_t(~KxNUMESHF_COPYING);
    if (!copy) return 0;
    auto* c = static_cast<KxNuMeshData*>(KxInstData(cl, copy));
    c->flags &= uint16_t(~KxNUMESHF_COPYING);
    c->wireObject = nullptr;
    c->constructor = s->constructor ? KxStrDup(s->constructor) : nullptr;
    c->points = nullptr;
    c->knotsU = c->knotsV = nullptr;
    c->selection = c->selectedU = c->selectedV = c->faceSelection = nullptr;
    c->faceCount = 0;
    c->pointwise = nullptr;
    bool ok = true;
    if (s->points) {
        ok = KxNuMeshAllocArrays(c);
        if (ok) {
            memcpy(c->points, s->points, size_t(int64_t(s->countU) * s->countV) * sizeof(KxVECTOR4));
            if (c->knotsU && s->knotsU) memcpy(c->knotsU, s->knotsU, size_t(c->knotCountU) * sizeof(double));
            if (c->knotsV && s->knotsV) memcpy(c->knotsV, s->knotsV, size_t(c->knotCountV) * sizeof(double));
        }
    }
    if (ok) nustCopySelections(c, s);
    if (ok) ok = KxNuMeshCopyPointwise(c, s);
    if (!ok) {
        KxObjectDelete(copy);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t KxNuMeshAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = args;
    KxNuMeshData* s = source ? KxNuMeshDataOf(source) : nullptr;
    if (!s)
        KX_FAIL("kxnumesh", __LINE__, 0, "kxnumesh: cannot assign from an object of class %d to a mesh",
                source ? int32_t(static_cast<KxObjectHeader*>(source)->clid) : -1);
    if (source != obj) {
        auto* d = static_cast<KxNuMeshData*>(KxInstData(cl, obj));
        KxStrFree(d->constructor);
        KxNuMeshReleaseArrays(d);
        if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, nullptr);
        KxNuMeshReleasePointwise(d);
        *d = *s;
        d->flags &= uint16_t(~(KxNUMESHF_COPYING | KxNUMESHF_PENDING));
        d->rebuildState = 0;
        d->wireObject = nullptr;
        d->constructor = s->constructor ? KxStrDup(s->constructor) : nullptr;
        d->points = nullptr;
        d->knotsU = d->knotsV = nullptr;
        d->selection = d->selectedU = d->selectedV = d->faceSelection = nullptr;
        d->faceCount = 0;
        d->pointwise = nullptr;
        if (s->points) {
            if (!KxNuMeshAllocArrays(d)) return 0;
            memcpy(d->points, s->points, size_t(int64_t(s->countU) * s->countV) * sizeof(KxVECTOR4));
            if (d->knotsU && s->knotsU) memcpy(d->knotsU, s->knotsU, size_t(d->knotCountU) * sizeof(double));
            if (d->knotsV && s->knotsV) memcpy(d->knotsV, s->knotsV, size_t(d->knotCountV) * sizeof(double));
        }
        nustCopySelections(d, s);
        if (!KxNuMeshCopyPointwise(d, s)) return 0;
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

// ---- pointwise attributes ----

uint32_t KxNuMeshMapOldId(uint32_t id) {
    switch (id) {
    case KxNUMA_RemapUV:
    case KxNUMA_PointwiseUVCoords: return KxPRIMA_PointwiseUVCoords;
    case KxNUMA_PointwiseColor: return KxPRIMA_PointwiseColor;
    case KxNUMA_PointwiseTransparency: return KxPRIMA_PointwiseTransparency;
    case KxNUMA_PointwiseReflection: return KxPRIMA_PointwiseReflection;
    case KxNUMA_PointwiseAlpha: return KxPRIMA_PointwiseAlpha;
    case KxNUMA_PointwiseFade: return KxPRIMA_PointwiseFade;
    case KxNUMA_PointwiseIllumination: return KxPRIMA_PointwiseIllumination;
    case KxNUMA_PointwiseMatSpaceCoords: return KxPRIMA_PointwiseMatSpaceCoords;
    case KxNUMA_PointwiseOpticalThickness: return KxPRIMA_PointwiseOpticalThickness;
    case KxNUMA_PointwiseScope: return KxPRIMA_PointwiseScope;
    case KxNUMA_PointwiseVolumeSampling: return KxPRIMA_PointwiseVolumeSampling;
    default: return 0;
    }
}

bool KxNuMeshIsUserChannel(uint32_t id) {
    uint32_t low = id & 0xffffff;
    return low >= 1307720 && low <= 1307720 + 200;
}

int32_t KxNuMeshValuesPerPoint(const KxNuMeshData* d, uint32_t id) {
    if (KxNuMeshIsUserChannel(id)) {
        const KxNuMeshPointwise* e = KxNuMeshFindEntry(d, id);
        return e ? e->subchannels : 0;
    }
    uint32_t channel =
        uint32_t(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_MAPBINDINGTOCLID, 0, 0, KxArgWord(id)));
    if (!channel) return 0;
    int32_t type = 0;
    KxGetClassAttrs(channel, KxCHCA_Type, &type, KxTAG_END);
    return KxSubChannelCountOfType(uint32_t(type));
}

double* KxNuMeshFindOrCreateValues(void* mesh, KxNuMeshData* d, uint32_t id, bool startValues) {
    auto find = [&]() {
        return static_cast<double*>(
            reinterpret_cast<void*>(KxSendMsgA3(mesh, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(id))));
    };
    if (double* values = find()) return values;
    int32_t per = KxNuMeshValuesPerPoint(d, id);
    if (per <= 0) return nullptr;
    if (!KxSendMsgA3(mesh, KxPRIMM_NEWVARATTR, id, 0, KxArgWord(per))) return nullptr;
    double* values = find();
    if (values && startValues) nustStartValues(mesh, id, values, int64_t(d->countU) * d->countV, per);
    return values;
}

bool KxNuMeshEnsureEntry(KxNuMeshData* d, uint32_t id) {
    uint32_t channel =
        uint32_t(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_MAPBINDINGTOCLID, 0, 0, KxArgWord(id)));
    if (!channel) return false;
    int32_t type = 0;
    char* name = nullptr;
    KxGetClassAttrs(channel, KxCHCA_Type, &type, KxRCA_Name, &name, KxTAG_END);
    return KxNuMeshAddEntry(d, id, channel, uint16_t(type), KxSubChannelCountOfType(uint32_t(type)), name);
}

bool KxNuMeshAddEntry(KxNuMeshData* d, uint32_t id, uint32_t channel, uint16_t type, int32_t subchannels,
                      const char* name) {
    if (KxNuMeshFindEntry(d, id)) return true;
    if (!d->pointwise) {
        d->pointwise = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
        if (!d->pointwise) return false;
        KxNewList(d->pointwise);
    }
    auto* e = static_cast<KxNuMeshPointwise*>(KxAllocMem(sizeof(KxNuMeshPointwise), KxMEMF_CLEAR));
    if (!e) return false;
    e->subchannels = uint8_t(std::clamp(subchannels, 0, 255));
    e->id = int32_t(id);
    e->channel = channel;
    e->type = type;
    e->name = name ? KxStrDup(name) : nullptr;
    if (name && !e->name) {
        KxFreeMem(e);
        return false;
    }
    KxAddTail(d->pointwise, e);
    return true;
}

KxNuMeshPointwise* KxNuMeshFindEntry(const KxNuMeshData* d, uint32_t id) {
    if (!d->pointwise) return nullptr;
    for (KxNode* n = d->pointwise->head; n && n->succ; n = n->succ)
        if (uint32_t(reinterpret_cast<KxNuMeshPointwise*>(n)->id) == id)
            return reinterpret_cast<KxNuMeshPointwise*>(n);
    return nullptr;
}

int64_t KxNuMeshValueCapacity(void* mesh, uint32_t id) {
    KxClass* prim = KxClassFind(KxCLID_PRIMITIVE);
    if (!prim || !mesh) return 0;
    auto* p = static_cast<KxPrimData*>(KxInstData(prim, mesh));
    for (int32_t i = 0; i < p->varAttrCount; i++)
        if (p->varAttrs[i].id == id && p->varAttrs[i].key == 0)
            return int64_t(std::max(p->varAttrs[i].count, 0)) * std::max(p->varAttrs[i].itemDoubles, 0);
    return 0;
}

void KxNuMeshPointsChanged(void* mesh) {
    KxShapeInvalidate(mesh);
}
