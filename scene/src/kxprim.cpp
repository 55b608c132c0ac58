// kxprim: the base class of every scene object: parent, matrix with its caches, flags, wire object,
// variable per-point attributes and the hand-over to a render engine.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxgeomask.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kx/kxusrchnids.h"
#include "kxprimint.h"

namespace {

enum { PRIM_PointSelectionInfo, PRIM_ClassDescription, PRIM_TextCount };
const char* const primDefaultTexts[PRIM_TextCount] = {"points selected", "Geometric Objects"};
KxStringEntry primTexts[PRIM_TextCount] = {{"PointSelectionInfo", const_cast<char*>("points selected"), 0},
                                           {"ClassDescription", const_cast<char*>("Geometric Objects"), 0}};

struct PrimClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
    uint32_t parentHookClass = 0;      // KxPRIMA_ParentHookClass
    uint32_t parentHookMth = 0;        // KxPRIMA_ParentHookMth
    uint32_t byteOptions = 0x05010507; // KxPRIMA_ByteOptionsWord: bytes 7, 5, 1, 5 from the lowest up
};
PrimClassState primState;

constexpr uint32_t primByteOptionsWord = 141267;

inline KxPrimData* primDataOf(KxClass* cl, void* obj) {
    return static_cast<KxPrimData*>(KxInstData(cl, obj));
}

inline int64_t primPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxMATRIX* primNewMatrix() {
    auto* m = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    if (m) KxMxIdentity(m);
    return m;
}

bool primIsIdentity(const KxMATRIX* m) {
    KxMATRIX id;
    KxMxIdentity(&id);
    return KxMxEqual(m, &id) != 0;
}

// ---- typed blocks in the time-tag store ----

void* primGetBlock(KxClass* cl, void* obj, uint32_t tag) {
    void* block = nullptr;
    KxTagItem q[] = {{tag, 0, primPtr(&block)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    return block;
}

void primSetBlock(KxClass* cl, void* obj, uint32_t tag, void* block) {
    KxTagItem q[] = {{tag, 0, primPtr(block)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
}

// Frees a block and forgets it in the store.
void primDropBlock(KxClass* cl, void* obj, uint32_t tag) {
    if (void* block = primGetBlock(cl, obj, tag)) {
        KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(tag));
        KxFreeMem(block);
    }
}

// ---- animation framing ----

int64_t primPrep(KxClass* cl, void* obj, uint32_t tag, int32_t type, bool angle, bool toSuper) {
    KxTagItem q[] = {{KxTTA_AniTag, 0, tag},
                     {KxTTA_AniTagType, 0, type},
                     {angle ? KxTTA_AniTagIsAngle : KxTAG_END, 0, 1},
                     {KxTAG_END, 0, 0}};
    return toSuper ? KxInheritA3(cl, obj, KxTTM_PREPANIMTAG, 0, 0, q)
                   : KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
}

uint32_t primRotationTag(KxPrimData* d) {
    return (d->flags & KxPRIMF_ROTATEINHPB) ? KxPRIMA_MatrixRotateHPB : KxPRIMA_MatrixRotate;
}

void primNotifyChanged(void* obj, const uint32_t* tags, int32_t count) {
    KxTagItem list[8] = {};
    for (int32_t i = 0; i < count && i < 7; i++)
        list[i].tag = tags[i];
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

// Reports a change of the object's matrix components selected by the mask.
void primReportMatrix(void* obj, KxPrimData* d, uint32_t mask, int64_t recording) {
    if (d->geomCache) d->geomCache->valid &= ~1u;
    const uint32_t comps[4] = {KxPRIMA_MatrixTranslate, KxPRIMA_MatrixScale, KxPRIMA_MatrixRotate,
                               KxPRIMA_MatrixSkew};
    uint32_t listed[4];
    int32_t n = 0;
    for (int32_t i = 0; i < 4; i++) {
        uint32_t bit = 0x40u << i;
        if ((mask & 0x400) && !(mask & bit)) continue;
        uint32_t tag = comps[i];
        if (i == 2 && (d->flags & KxPRIMF_ROTATEINHPB)) {
            tag = KxPRIMA_MatrixRotateHPB;
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
        } else if (recording) {
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
        }
        listed[n++] = tag;
    }
    if (!n) return;
    KxSendMsgA3(obj, KxPRIMM_MATRIXCHANGED, 0, primPtr(obj), nullptr);
    primNotifyChanged(obj, listed, n);
}

// ---- matrices between spaces ----

// The object-to-absolute matrix, kept in the cache; false when it is the identity.
bool primAbsMatrix(void* obj, KxPrimData* d, KxMATRIX* out) {
    if (!(d->flags & KxPRIMF_ABSDIRTY) && d->absMatrixCache) {
        *out = *d->absMatrixCache;
        return !primIsIdentity(out);
    }
    KxMATRIX m;
    bool any = false;
    if (d->parent) any = KxSendMsgA3(d->parent, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) != 0;
    if (!any) KxMxIdentity(&m);
    if (d->matrix) {
        KxMxFConcat(&m, d->matrix);
        any = true;
    }
    *out = m;
    if (!d->absMatrixCache) d->absMatrixCache = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    if (d->absMatrixCache) {
        *d->absMatrixCache = m;
        d->flags &= ~KxPRIMF_ABSDIRTY;
    }
    return any && !primIsIdentity(out);
}

bool primObjMatrix(void* obj, KxPrimData* d, KxMATRIX* out) {
    if (!(d->flags & KxPRIMF_INVDIRTY) && !(d->flags & KxPRIMF_ABSDIRTY) && d->objMatrixCache) {
        *out = *d->objMatrixCache;
        return !primIsIdentity(out);
    }
    KxMATRIX abs;
    bool any = primAbsMatrix(obj, d, &abs);
    if (!any)
        KxMxIdentity(out);
    else if (!KxMxInvert(out, &abs))
        KxMxIdentity(out);
    if (!d->objMatrixCache) d->objMatrixCache = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    if (d->objMatrixCache) {
        *d->objMatrixCache = *out;
        d->flags &= ~KxPRIMF_INVDIRTY;
    }
    return any;
}

int64_t primPointToAbs(void* obj, KxPrimData* d, KxMsgArgs args, bool linear) {
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no point to convert");
    // A valid cache is used in place; an identity there leaves the point as it is.
    const KxMATRIX* use = (d->flags & KxPRIMF_ABSDIRTY) ? nullptr : d->absMatrixCache;
    KxMATRIX m;
    if (!use) {
        if (!primAbsMatrix(obj, d, &m)) return 1;
        use = &m;
    }
    if (linear)
        KxMxFTransformL(static_cast<KxVECTOR*>(args), use);
    else
        KxMxFTransform(static_cast<KxVECTOR*>(args), use);
    return 1;
}

int64_t primPointToObj(void* obj, KxPrimData* d, KxMsgArgs args, bool linear) {
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no point to convert");
    KxMATRIX m;
    if (!primObjMatrix(obj, d, &m)) return 1;
    if (linear)
        KxMxFTransformL(static_cast<KxVECTOR*>(args), &m);
    else
        KxMxFTransform(static_cast<KxVECTOR*>(args), &m);
    return 1;
}

// ---- variable attributes ----

KxVarAttr* primFindVarAttr(KxPrimData* d, uint32_t id, int32_t key) {
    KxVarAttr* found = nullptr;
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        if (d->varAttrs[i].id != id || d->varAttrs[i].key != key) continue;
        if (found) {
            KxErrPos("kxprim", __LINE__);
            Kx_Error("Multiple varattrs defined");
            break;
        }
        found = &d->varAttrs[i];
    }
    return found;
}

void primFreeVarAttrs(KxPrimData* d) {
    for (int32_t i = 0; i < d->varAttrCount; i++)
        KxFreeMem(d->varAttrs[i].data);
    KxFreeMem(d->varAttrs);
    d->varAttrs = nullptr;
    d->varAttrCount = 0;
}

// A deep copy of the descriptor array; null (nothing left behind) when memory runs out.
KxVarAttr* primCopyVarAttrs(const KxVarAttr* src, int32_t count) {
    if (!src || count <= 0) return nullptr;
    auto* out = static_cast<KxVarAttr*>(KxAllocMem(uint64_t(count) * sizeof(KxVarAttr), KxMEMF_CLEAR));
    if (!out) return nullptr;
    for (int32_t i = 0; i < count; i++) {
        out[i] = src[i];
        out[i].data = nullptr;
        uint64_t n = uint64_t(src[i].count > 0 ? src[i].count : 0) *
                     uint64_t(src[i].itemDoubles > 0 ? src[i].itemDoubles : 0);
        if (!n || !src[i].data) continue;
        out[i].data = static_cast<double*>(KxAllocMem(n * sizeof(double), 0));
        if (!out[i].data) {
            for (int32_t j = 0; j < i; j++)
                KxFreeMem(out[j].data);
            KxFreeMem(out);
            return nullptr;
        }
        memcpy(out[i].data, src[i].data, n * sizeof(double));
    }
    return out;
}

int32_t primPointCount(void* obj) {
    int32_t count = 0;
    KxGetAttrs(obj, KxPRIMA_PointCount, &count, KxTAG_END);
    return count > 0 ? count : 0;
}

int32_t primItemsFor(void* obj, int32_t points);

// p1 id, p2 key, args words per item -> the zeroed data, or null.
int64_t primNewVarAttr(void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    uint32_t id = uint32_t(p1);
    int32_t key = int32_t(p2);
    int32_t per = int32_t(reinterpret_cast<intptr_t>(args));
    if (per <= 0) KX_FAIL("kxprim", __LINE__, 0, "kxprim: variable attribute without words");
    int32_t points = primPointCount(obj);
    if (!points) return 0;
    if (primFindVarAttr(d, id, key))
        KX_FAIL("kxprim", __LINE__, 0, "Fatal error: varattr redefinition with different size");
    int32_t items = primItemsFor(obj, points);
    auto* grown =
        static_cast<KxVarAttr*>(KxAllocMem((d->varAttrCount + 1u) * sizeof(KxVarAttr), KxMEMF_CLEAR));
    if (!grown) return 0;
    auto* data =
        static_cast<double*>(KxAllocMem(uint64_t(items) * uint64_t(per) * sizeof(double), KxMEMF_CLEAR));
    if (!data) {
        KxFreeMem(grown);
        return 0;
    }
    if (d->varAttrCount) memcpy(grown, d->varAttrs, d->varAttrCount * sizeof(KxVarAttr));
    grown[d->varAttrCount] = {id, per, items, data, key};
    KxFreeMem(d->varAttrs);
    d->varAttrs = grown;
    d->varAttrCount++;
    return primPtr(data);
}

// p1 key, args id.
int64_t primDelVarAttr(KxPrimData* d, int64_t p1, KxMsgArgs args) {
    KxVarAttr* v = primFindVarAttr(d, uint32_t(reinterpret_cast<intptr_t>(args)), int32_t(p1));
    if (!v) return 0;
    int32_t at = int32_t(v - d->varAttrs);
    KxVarAttr* shorter = nullptr;
    if (d->varAttrCount > 1) {
        shorter = static_cast<KxVarAttr*>(KxAllocMem((d->varAttrCount - 1u) * sizeof(KxVarAttr), 0));
        if (!shorter) return 0;
        memcpy(shorter, d->varAttrs, at * sizeof(KxVarAttr));
        memcpy(shorter + at, d->varAttrs + at + 1, (d->varAttrCount - at - 1) * sizeof(KxVarAttr));
    }
    KxFreeMem(v->data);
    KxFreeMem(d->varAttrs);
    d->varAttrs = shorter;
    d->varAttrCount--;
    return 1;
}

// p1 target id, p2 key, args source id. A smaller existing target takes only what it holds.
int64_t primCopyVarAttr(void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    uint32_t source = uint32_t(reinterpret_cast<intptr_t>(args));
    int32_t key = int32_t(p2);
    KxVarAttr* src = primFindVarAttr(d, source, key);
    if (!src) return 0;
    KxVarAttr* dst = primFindVarAttr(d, uint32_t(p1), key);
    if (!dst) {
        primNewVarAttr(obj, d, p1, p2, KxArgWord(src->itemDoubles));
        dst = primFindVarAttr(d, uint32_t(p1), key);
        if (!dst) return 0;
        src = primFindVarAttr(d, source, key);
    }
    if (dst == src) return primPtr(dst->data);
    uint64_t have = uint64_t(dst->count) * uint64_t(dst->itemDoubles);
    uint64_t give = uint64_t(src->count) * uint64_t(src->itemDoubles);
    if (dst->data && src->data) memcpy(dst->data, src->data, (give < have ? give : have) * sizeof(double));
    return primPtr(dst->data);
}

int64_t primEnumVarAttrs(KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* receiver = reinterpret_cast<void*>(p1);
    if (!receiver) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no receiver for the variable attributes");
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        int64_t r = KxSendMsgA3(receiver, uint32_t(p2), primPtr(d->varAttrs[i].data),
                                d->varAttrs[i].itemDoubles, args);
        if (r != 1) return r;
    }
    return 1;
}

// ---- point changes ----

constexpr uint32_t primKfrInsertPoint = 221024; // KxKFRMM_INSERTPOINTBYINDEXFORTAG
constexpr uint32_t primKfrDelPoint = 221023;    // KxKFRMM_DELPOINTBYINDEXFORTAG
constexpr uint32_t primKfrDelSelected = 221022; // KxKFRMM_DELSELECTEDPOINTSFORTAG
constexpr uint32_t primKfrAssignPoint = 221025; // KxKFRMM_ASSIGNPOINTBYINDEXFORTAG

void* primKeyframer(void* obj) {
    void* kfr = nullptr;
    KxGetAttrs(obj, KxTTA_Keyframer, &kfr, KxTAG_END);
    return kfr;
}

struct PrimDepNotice {
    void* source;
    uint32_t method;
    int64_t p2;
    KxMsgArgs args;
};

int32_t primDepHook(void* dependent, int64_t data) {
    auto* n = reinterpret_cast<PrimDepNotice*>(data);
    if (dependent && KxObjectIsOfKind(dependent, KxCLID_PRIMITIVE))
        KxSendMsgA3(dependent, n->method, primPtr(n->source), n->p2, n->args);
    return 1;
}

void primTellDependents(void* obj, uint32_t method, int64_t p2, KxMsgArgs args) {
    PrimDepNotice n{obj, method, p2, args};
    KxTagItem tags[] = {{KxRA_Hook, 0, primPtr(reinterpret_cast<void*>(&primDepHook))},
                        {KxRA_HookData, 0, primPtr(&n)},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_ENUMDEPENDENTS, 0, 0, tags);
}

int32_t primItemsFor(void* obj, int32_t points) {
    int32_t type = 0;
    KxGetAttrs(obj, KxPRIMA_PointType, &type, KxTAG_END);
    return type == 19 ? points * 2 : type == 20 ? points * 4 : points;
}

// Every attribute gets n items; new items repeat the last old one (zeros when there was none).
bool primResizeVarAttrs(KxPrimData* d, int32_t items) {
    bool ok = true;
    if (items < 0) items = 0;
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        KxVarAttr& v = d->varAttrs[i];
        if (v.count == items) continue;
        uint64_t words = uint64_t(items) * uint64_t(v.itemDoubles);
        double* data =
            words ? static_cast<double*>(KxAllocMem(words * sizeof(double), KxMEMF_CLEAR)) : nullptr;
        if (words && !data) {
            ok = false;
            continue;
        }
        int32_t keep = v.count < items ? v.count : items;
        if (keep > 0) memcpy(data, v.data, uint64_t(keep) * v.itemDoubles * sizeof(double));
        for (int32_t k = keep; k < items && v.count > 0; k++)
            memcpy(data + uint64_t(k) * v.itemDoubles, v.data + uint64_t(v.count - 1) * v.itemDoubles,
                   v.itemDoubles * sizeof(double));
        KxFreeMem(v.data);
        v.data = data;
        v.count = items;
    }
    return ok;
}

int64_t primPointCountMsg(void* obj, KxPrimData* d, uint32_t method, KxMsgArgs args) {
    int32_t n = method == KxPRIMM_REPARAM    ? int32_t(reinterpret_cast<intptr_t>(args))
                : method == KxPRIMM_ADDPOINT ? primPointCount(obj) + 1
                                             : primPointCount(obj);
    primResizeVarAttrs(d, primItemsFor(obj, n));
    if (void* kfr = primKeyframer(obj)) KxSendMsgA3(kfr, KxKFRMM_CHANGENUMVALSFORTAG, -1, -1, KxArgWord(n));
    return method == KxPRIMM_POINTCOUNTCHANGED ? primPtr(obj) : 1;
}

int64_t primInsertPoint(void* obj, KxPrimData* d, KxMsgArgs args) {
    int64_t at = reinterpret_cast<intptr_t>(args);
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        KxVarAttr& v = d->varAttrs[i];
        int64_t idx = at < 0 ? 0 : at > v.count ? v.count : at;
        uint64_t per = uint64_t(v.itemDoubles);
        auto* data =
            static_cast<double*>(KxAllocMem((uint64_t(v.count) + 1) * per * sizeof(double), KxMEMF_CLEAR));
        if (!data) continue;
        if (idx > 0) memcpy(data, v.data, uint64_t(idx) * per * sizeof(double));
        if (idx < v.count)
            memcpy(data + (idx + 1) * per, v.data + idx * per,
                   uint64_t(v.count - idx) * per * sizeof(double));
        double* item = data + idx * per;
        // Neighbours that exist give the new item; an attribute without items gets zeros.
        bool before = idx > 0, after = idx < v.count;
        for (uint64_t w = 0; w < per; w++) {
            if (before && after)
                item[w] = 0.5 * (item[w - per] + item[w + per]);
            else if (after)
                item[w] = item[w + per];
            else if (before)
                item[w] = item[w - per];
        }
        KxFreeMem(v.data);
        v.data = data;
        v.count++;
        at = idx;
    }
    if (void* kfr = primKeyframer(obj)) KxSendMsgA3(kfr, primKfrInsertPoint, -1, -1, KxArgWord(at));
    primTellDependents(obj, KxPRIMM_DEPPOINTINSERTEDBYINDEX, 0, KxArgWord(at));
    return 1;
}

int64_t primDeletePoint(void* obj, KxPrimData* d, KxMsgArgs args) {
    int64_t at = reinterpret_cast<intptr_t>(args);
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        KxVarAttr& v = d->varAttrs[i];
        if (at < 0 || at >= v.count) continue;
        uint64_t per = uint64_t(v.itemDoubles);
        memmove(v.data + at * per, v.data + (at + 1) * per,
                uint64_t(v.count - at - 1) * per * sizeof(double));
        v.count--;
    }
    if (void* kfr = primKeyframer(obj)) KxSendMsgA3(kfr, primKfrDelPoint, -1, -1, args);
    primTellDependents(obj, KxPRIMM_DEPPOINTDELETEDBYINDEX, 0, args);
    return 1;
}

// The selection holds one byte per point; attributes are trimmed to the points it covers.
int64_t primDeleteSelected(void* obj, KxPrimData* d, KxMsgArgs args) {
    auto* sel = static_cast<const uint8_t*>(args);
    if (!sel) return 1;
    int32_t points = primPointCount(obj);
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        KxVarAttr& v = d->varAttrs[i];
        uint64_t per = uint64_t(v.itemDoubles);
        int32_t kept = 0;
        for (int32_t k = 0; k < v.count; k++) {
            bool gone = k < points && sel[k];
            if (gone) continue;
            if (kept != k) memmove(v.data + kept * per, v.data + k * per, per * sizeof(double));
            kept++;
        }
        v.count = kept;
    }
    if (void* kfr = primKeyframer(obj)) KxSendMsgA3(kfr, primKfrDelSelected, -1, 0, args);
    primTellDependents(obj, KxPRIMM_DEPSELECTEDPOINTSDELETED, primPointCount(obj), args);
    return 1;
}

int64_t primAssignPoint(void* obj, KxPrimData* d, int64_t p1, KxMsgArgs args) {
    int64_t to = reinterpret_cast<intptr_t>(args);
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        KxVarAttr& v = d->varAttrs[i];
        if (p1 < 0 || p1 >= v.count || to < 0 || to >= v.count) {
            KxErrPos("kxprim", __LINE__);
            Kx_Error("Internal: index not valid");
            return 0;
        }
        uint64_t per = uint64_t(v.itemDoubles);
        memcpy(v.data + to * per, v.data + p1 * per, per * sizeof(double));
    }
    if (void* kfr = primKeyframer(obj)) {
        KxTagItem tags[] = {{KxKFRMA_Tag, 0, -1}, {KxKFRMA_Index, 0, -1}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(kfr, primKfrAssignPoint, p1, to, tags);
    }
    primTellDependents(obj, KxPRIMM_DEPPOINTASSIGNED, p1, args);
    return 1;
}

int64_t primGetPoint(void* obj, int64_t p1, KxMsgArgs args) {
    int64_t index = reinterpret_cast<intptr_t>(args);
    int32_t count = 0, size = 0;
    char* points = nullptr;
    KxGetAttrs(obj, KxPRIMA_PointCount, &count, KxPRIMA_PointSize, &size, KxPRIMA_Points, &points, KxTAG_END);
    if (index < 0 || index >= count || !points || size < int32_t(3 * sizeof(double))) {
        KxErrPos("kxprim", 11843);
        Kx_Error("Internal: index not valid");
        return 0;
    }
    auto* out = reinterpret_cast<KxVECTOR*>(p1);
    if (!out) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no vector to fill");
    memcpy(out, points + index * size, sizeof(KxVECTOR));
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, out);
    return 1;
}

using PrimChannel = KxPrimChannel;
constexpr uint64_t primChannelSize = sizeof(PrimChannel);

// ---- the tag loop ----

struct PrimWorkSet {
    bool loaded = false;
    uint32_t mask = 0x400;
    KxINTUITIVE values{};
};

void primLoadSet(KxPrimData* d, PrimWorkSet& s) {
    if (s.loaded) return;
    s.loaded = true;
    if (d->matrix)
        KxMxToIntui(&s.values, d->matrix, nullptr);
    else
        KxMxIntuiIdentity(&s.values);
}

void primSetVector(double* dst, int64_t value) {
    if (auto* v = reinterpret_cast<const KxVECTOR*>(value)) {
        dst[0] = v->x;
        dst[1] = v->y;
        dst[2] = v->z;
    }
}

void primSetMatrixAttr(void* obj, KxPrimData* d, const KxMATRIX* m) {
    if (m) {
        if (!d->matrix) d->matrix = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (d->matrix) *d->matrix = *m;
    } else {
        KxFreeMem(d->matrix);
        d->matrix = nullptr;
    }
    // Both branches leave the caches stale.
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_MATRIXCHANGED, 1, primPtr(obj), nullptr);
}

void primSetParent(void* obj, KxPrimData* d, void* parent) {
    if (parent == d->parent) return;
    void* old = d->parent;
    if (primState.parentHookClass && primState.parentHookMth)
        KxSendClassMsgA3(primState.parentHookClass, primState.parentHookMth, primPtr(old), primPtr(parent),
                         obj);
    d->parent = parent;
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
}

struct PrimBitAttr {
    uint32_t tag;
    uint32_t bit;
};
const PrimBitAttr primBitAttrs[] = {
    {KxPRIMA_BoolInvert, KxPRIMF_BOOLINVERT},
    {KxPRIMA_WfInvisible, KxPRIMF_WFINVISIBLE},
    {KxPRIMA_RtInvisible, KxPRIMF_RTINVISIBLE},
    {KxPRIMA_Hollow, KxPRIMF_NOVOLUMEWRAP},
    {KxPRIMA_CameraInvisible, KxPRIMF_CAMERAINVISIBLE},
    {KxPRIMA_ShadowInvisible, KxPRIMF_SHADOWINVISIBLE},
    {KxPRIMA_ReflectionInvisible, KxPRIMF_REFLECTIONINVISIBLE},
    {KxPRIMA_HitInvisible, KxPRIMF_HITINVISIBLE},
    {KxPRIMA_NoShadows, KxPRIMF_NOSHADOWS},
    {KxPRIMA_Uncovered1, KxPRIMF_UNCOVERED1},
    {KxPRIMA_Uncovered2, KxPRIMF_UNCOVERED2},
    {KxPRIMA_Sector, KxPRIMF_SECTOR},
};

const PrimBitAttr* primFindBit(uint32_t tag) {
    for (const PrimBitAttr& b : primBitAttrs)
        if (b.tag == tag) return &b;
    return nullptr;
}

void primEnable(KxClass* cl, void* obj, KxPrimData* d) {
    if (!d->geomCache)
        d->geomCache = static_cast<KxPrimGeomCache*>(KxAllocMem(sizeof(KxPrimGeomCache), KxMEMF_CLEAR));
    if (!primGetBlock(cl, obj, KxPRIMA_BoundingBoxCache)) {
        if (void* box = KxAllocMem(6 * sizeof(double), KxMEMF_CLEAR))
            primSetBlock(cl, obj, KxPRIMA_BoundingBoxCache, box);
        d->flags &= ~KxPRIMF_BBOXCACHED;
    }
}

void primSetPosition(void* obj, KxPrimData* d, const KxVECTOR* target) {
    if (!target) return;
    KxVECTOR now = {0, 0, 0};
    KxMATRIX abs;
    if (primAbsMatrix(obj, d, &abs)) KxMxFTransform(&now, &abs);
    KxTRANSFORM t{};
    KxMxTranslate(&t.matrix, target->x - now.x, target->y - now.y, target->z - now.z);
    t.pointRoutine = KxMxTransform;
    KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, &t);
}

void primSetObjectSpace(KxClass* cl, void* obj, KxPrimData* d, const KxCOORDSYS* cs, int64_t& recording) {
    if (!cs) return;
    KxCOORDSYS s = *cs;
    if (d->parent) {
        KxSendMsgA3(d->parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &s.origin);
        KxSendMsgA3(d->parent, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &s.xaxis);
        KxSendMsgA3(d->parent, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &s.yaxis);
        KxSendMsgA3(d->parent, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &s.zaxis);
    }
    KxMATRIX m;
    KxMxSpace(&m, &s.origin, &s.xaxis, &s.yaxis, &s.zaxis);
    recording |= primPrep(cl, obj, KxPRIMA_MatrixTranslate, 10, false, false);
    recording |= primPrep(cl, obj, KxPRIMA_MatrixScale, 10, false, false);
    recording |= primPrep(cl, obj, primRotationTag(d), 10, true, false);
    recording |= primPrep(cl, obj, KxPRIMA_MatrixSkew, 10, false, false);
    KxSetAttrs(obj, KxPRIMA_Matrix, &m, KxTAG_END);
    primReportMatrix(obj, d, 0, recording);
}

// The whole matrix at once; null frees it, and the caches go stale either way.
void primSetSpace(KxClass* cl, void* obj, KxPrimData* d, const KxMATRIX* m) {
    if (!m) {
        KxFreeMem(d->matrix);
        d->matrix = nullptr;
        KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
        return;
    }
    int64_t recording = primPrep(cl, obj, KxPRIMA_MatrixTranslate, 10, false, false);
    recording |= primPrep(cl, obj, KxPRIMA_MatrixScale, 10, false, false);
    recording |= primPrep(cl, obj, primRotationTag(d), 10, true, false);
    recording |= primPrep(cl, obj, KxPRIMA_MatrixSkew, 10, false, false);
    if (!d->matrix) d->matrix = primNewMatrix();
    if (d->matrix) *d->matrix = *m;
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_MATRIXCHANGED, 0, primPtr(obj), nullptr);
    primReportMatrix(obj, d, 0, recording);
}

// Byte of KxPRIMA_DrawQualities that a quality attribute names.
int32_t primQualityShift(uint32_t tag) {
    return 8 * int32_t(KxPRIMA_TextureQuality - tag);
}

int32_t primStoredWord(KxClass* cl, void* obj, uint32_t tag, bool* present) {
    int64_t word = 0;
    KxTagItem q[] = {{tag, 0, primPtr(&word)}, {KxTAG_END, 0, 0}};
    bool missing = KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) != 0;
    if (present) *present = !missing;
    return missing ? 0 : int32_t(word);
}

void primSetQuality(KxClass* cl, void* obj, uint32_t tag, int32_t value) {
    int32_t shift = primQualityShift(tag);
    uint32_t word = uint32_t(primStoredWord(cl, obj, KxPRIMA_DrawQualities, nullptr));
    word = (word & ~(0xFFu << shift)) | (uint32_t(value & 0xFF) << shift);
    KxTagItem q[] = {{KxPRIMA_DrawQualities, 0, int32_t(word)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
    if (tag == KxPRIMA_ShadedQuality || tag == KxPRIMA_TextureQuality)
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(tag));
}

// A quality byte of 0 is inherited from the parent, and at the root from the class's defaults.
int32_t primGetQuality(KxClass* cl, void* obj, KxPrimData* d, uint32_t tag) {
    int32_t shift = primQualityShift(tag);
    int32_t own = (uint32_t(primStoredWord(cl, obj, KxPRIMA_DrawQualities, nullptr)) >> shift) & 0xFF;
    if (own) return own;
    if (d->parent) {
        int32_t value = 0;
        KxGetAttrs(d->parent, tag, &value, KxTAG_END);
        return value;
    }
    return int32_t((primState.byteOptions >> shift) & 0xFF);
}

// An absent colour comes from the parent; a root answers white for the colour, black otherwise.
void primGetColor(KxClass* cl, void* obj, KxPrimData* d, uint32_t tag, KxVECTOR* out) {
    KxTagItem q[] = {{tag, 0, primPtr(out)}, {KxTAG_END, 0, 0}};
    if (!KxInheritA3(cl, obj, KxRM_GET, 0, 0, q)) return;
    double base = tag == KxPRIMA_Color ? 1.0 : 0.0;
    *out = KxVECTOR{base, base, base};
    if (d->parent) {
        KxVECTOR parent = *out;
        KxTagItem pq[] = {{tag, 0, primPtr(&parent)}, {KxTAG_END, 0, 0}};
        if (!KxGetAttrsA(d->parent, pq)) *out = parent;
    }
}

} // namespace

void KxPrimReportMatrix(void* obj, KxPrimData* d, uint32_t mask, int64_t recording) {
    primReportMatrix(obj, d, mask, recording);
}

namespace {

// True when tag lies in the attribute range of the user channel classes and one of the object's
// channel references carries it.
bool primIsChannelRef(const KxPrimData* d, uint32_t tag) {
    if (!d->channels || (tag & 0xFFFFFFu) - KxUSERCHN_FirstAttr > KxUSERCHN_AttrRange) return false;
    for (KxNode* n = d->channels->head; n && n->succ; n = n->succ)
        if (uint32_t(reinterpret_cast<KxPrimChannel*>(n)->tag) == tag) return true;
    return false;
}

int64_t primSetTags(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    KxPrimData* d = primDataOf(cl, obj);
    PrimWorkSet set;
    KxPrimSpaceWork space;
    int64_t recording = 0, result = 0;
    int32_t wireRequest = 0;
    KxTagItem aliased{};
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (uint32_t own = KxPrimOptionAlias(item->tag); own != item->tag) {
            aliased = *item;
            aliased.tag = own;
            item = &aliased;
        }
        switch (item->tag) {
        case KxPRIMA_Parent: primSetParent(obj, d, reinterpret_cast<void*>(item->value)); break;
        case KxPRIMA_Matrix: primSetMatrixAttr(obj, d, reinterpret_cast<const KxMATRIX*>(item->value)); break;
        case KxPRIMA_MatrixTranslate:
            recording |= primPrep(cl, obj, item->tag, 10, false, true);
            primLoadSet(d, set);
            primSetVector(set.values.pos, item->value);
            set.mask |= 0x40;
            break;
        case KxPRIMA_MatrixScale:
            recording |= primPrep(cl, obj, item->tag, 10, false, true);
            primLoadSet(d, set);
            primSetVector(set.values.scale, item->value);
            set.mask |= 0x80;
            break;
        case KxPRIMA_MatrixRotate:
        case KxPRIMA_MatrixRotateHPB:
            recording |= primPrep(cl, obj, primRotationTag(d), 10, true, true);
            primLoadSet(d, set);
            primSetVector(set.values.angles, item->value);
            set.mask |= 0x100;
            break;
        case KxPRIMA_Quaternion:
            recording |= primPrep(cl, obj, primRotationTag(d), 10, true, true);
            primLoadSet(d, set);
            if (auto* q = reinterpret_cast<KxQUATERNION*>(item->value)) KxQToHPB(q, set.values.angles);
            set.mask |= 0x100;
            break;
        case KxPRIMA_MatrixSkew:
            recording |= primPrep(cl, obj, item->tag, 10, false, true);
            primLoadSet(d, set);
            primSetVector(set.values.skew, item->value);
            set.mask |= 0x200;
            break;
        case KxPRIMA_MatrixTranslateX:
        case KxPRIMA_MatrixTranslateY:
        case KxPRIMA_MatrixTranslateZ:
            primLoadSet(d, set);
            if (auto* v = reinterpret_cast<const double*>(item->value))
                set.values.pos[item->tag - KxPRIMA_MatrixTranslateX] = *v;
            set.mask |= 0x40;
            break;
        case KxPRIMA_Position: primSetPosition(obj, d, reinterpret_cast<const KxVECTOR*>(item->value)); break;
        case KxPRIMA_ObjectSpace:
            primSetObjectSpace(cl, obj, d, reinterpret_cast<const KxCOORDSYS*>(item->value), recording);
            break;
        case KxPRIMA_Space: primSetSpace(cl, obj, d, reinterpret_cast<const KxMATRIX*>(item->value)); break;
        case KxPRIMA_Flags: d->flags = uint32_t(item->value); break;
        case KxPRIMA_WireObject: {
            void* old = d->wireObject;
            d->wireObject = reinterpret_cast<void*>(item->value);
            if (old) KxSendMsgA3(old, KxRM_UNREF, 0, 0, obj);
            if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_REF, 0, 0, nullptr);
            break;
        }
        case KxPRIMA_RotateInHPB:
            primPrep(cl, obj, item->tag, 17, false, false);
            if (item->value)
                d->flags |= KxPRIMF_ROTATEINHPB;
            else
                d->flags &= ~KxPRIMF_ROTATEINHPB;
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
            break;
        case KxPRIMA_Color:
        case KxPRIMA_Transparency:
        case KxPRIMA_Reflection:
        case KxPRIMA_Illumination:
            if (item->tag == KxPRIMA_Color && d->wireObject)
                KxSendMsgA3(d->wireObject, KxRM_UPDATE, 0, 0, KxArgWord(70056));
            primPrep(cl, obj, item->tag, 8, false, true);
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = primPtr(item);
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
            break;
        case KxPRIMA_WireQuality:
        case KxPRIMA_WireQuality2:
        case KxPRIMA_ShadedQuality:
        case KxPRIMA_TextureQuality:
            primSetQuality(cl, obj, item->tag, int32_t(item->value));
            if (item->tag == KxPRIMA_WireQuality || item->tag == KxPRIMA_WireQuality2) wireRequest = 2;
            break;
        case KxPRIMA_Extrapolation: {
            uint32_t word = uint32_t(primStoredWord(cl, obj, KxPRIMA_ByteOptions1, nullptr));
            word = (word & ~0xFF00u) | (uint32_t(item->value & 0xFF) << 8);
            if (word) {
                KxTagItem q[] = {{KxPRIMA_ByteOptions1, 0, int32_t(word)}, {KxTAG_END, 0, 0}};
                KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
            } else {
                KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMA_ByteOptions1));
            }
            break;
        }
        case KxTTA_Enabled:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = primPtr(item);
            if (item->value) primEnable(cl, obj, d);
            break;
        default:
            if (KxPrimOptionSetTag(cl, obj, item, creating, &wireRequest)) break;
            if (KxPrimValueSetTag(cl, obj, item, creating, &result)) break;
            if (KxPrimTotalSetTag(obj, d, item, &recording)) break;
            if (KxPrimSpaceSetTag(cl, obj, item, &space)) break;
            if (KxPrimAttrSetTag(cl, obj, d, item, creating)) break;
            if (const PrimBitAttr* b = primFindBit(item->tag)) {
                if (item->value)
                    d->flags |= b->bit;
                else
                    d->flags &= ~b->bit;
                break;
            }
            if (!creating && primIsChannelRef(d, item->tag)) {
                // A user channel the object refers to is animated under its own id; the tags after it
                // are still applied.
                KxTagItem q[] = {{KxTTA_AniTag, 0, item->tag}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
                if (KxInheritTag(cl, obj, KxRM_SET, item)) result = primPtr(item);
                KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
                break;
            }
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = primPtr(item);
        }
    }
    if (set.loaded) {
        if (!d->matrix) d->matrix = primNewMatrix();
        if (d->matrix) KxMxFromIntui(d->matrix, &set.values);
        KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
        primReportMatrix(obj, d, set.mask, recording);
    }
    KxPrimSpaceFinish(cl, obj, d, &space, recording);
    KxPrimOptionFinish(obj, wireRequest);
    return result;
}

// ---- getting ----

int64_t primGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxPrimData* d = primDataOf(cl, obj);
    int64_t result = 0;
    KxINTUITIVE own{};
    bool ownLoaded = false;
    auto loadOwn = [&]() {
        if (ownLoaded) return;
        ownLoaded = true;
        if (d->matrix)
            KxMxToIntui(&own, d->matrix, nullptr);
        else
            KxMxIntuiIdentity(&own);
    };
    KxTagItem aliased{};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        if (!a) continue;
        if (uint32_t own = KxPrimOptionAlias(item->tag); own != item->tag) {
            aliased = *item;
            aliased.tag = own;
            item = &aliased;
        }
        auto vec = [&](const double* v) { VSet(static_cast<KxVECTOR*>(a), v[0], v[1], v[2]); };
        switch (item->tag) {
        case KxPRIMA_Parent: *static_cast<void**>(a) = d->parent; break;
        case KxPRIMA_Matrix: *static_cast<KxMATRIX**>(a) = d->matrix; break;
        case KxPRIMA_WireObject: *static_cast<void**>(a) = d->wireObject; break;
        case KxPRIMA_Flags: {
            uint32_t f = d->flags;
            if (KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr)) f |= KxPRIMF_EDIT;
            *static_cast<int32_t*>(a) = int32_t(f);
            break;
        }
        case KxPRIMA_MatrixTranslate:
            loadOwn();
            vec(own.pos);
            break;
        case KxPRIMA_MatrixScale:
            loadOwn();
            vec(own.scale);
            break;
        case KxPRIMA_MatrixRotate:
        case KxPRIMA_MatrixRotateHPB:
            loadOwn();
            vec(own.angles);
            break;
        case KxPRIMA_MatrixSkew:
            loadOwn();
            vec(own.skew);
            break;
        case KxPRIMA_Quaternion:
            loadOwn();
            KxHPBToQ(static_cast<KxQUATERNION*>(a), own.angles);
            break;
        case KxPRIMA_MatrixTranslateX:
        case KxPRIMA_MatrixTranslateY:
        case KxPRIMA_MatrixTranslateZ:
            loadOwn();
            *static_cast<double*>(a) = own.pos[item->tag - KxPRIMA_MatrixTranslateX];
            break;
        case KxPRIMA_Position:
        case KxPRIMA_TotalTranslate: {
            KxVECTOR o = {0, 0, 0};
            KxMATRIX m;
            if (primAbsMatrix(obj, d, &m)) KxMxFTransform(&o, &m);
            *static_cast<KxVECTOR*>(a) = o;
            break;
        }
        case KxPRIMA_DefaultObjectSpace: KxCSIdentity(static_cast<KxCOORDSYS*>(a)); break;
        case KxPRIMA_ObjectSpace: {
            auto* cs = static_cast<KxCOORDSYS*>(a);
            KxCSIdentity(cs);
            KxMATRIX m;
            if (primAbsMatrix(obj, d, &m)) {
                KxMxFTransform(&cs->origin, &m);
                KxMxFTransformL(&cs->xaxis, &m);
                KxMxFTransformL(&cs->yaxis, &m);
                KxMxFTransformL(&cs->zaxis, &m);
            }
            break;
        }
        case KxPRIMA_RotateInHPB: *static_cast<int32_t*>(a) = (d->flags & KxPRIMF_ROTATEINHPB) ? 1 : 0; break;
        case KxPRIMA_Color:
        case KxPRIMA_Transparency:
        case KxPRIMA_Reflection:
        case KxPRIMA_Illumination: primGetColor(cl, obj, d, item->tag, static_cast<KxVECTOR*>(a)); break;
        case KxPRIMA_WireQuality:
        case KxPRIMA_WireQuality2:
        case KxPRIMA_ShadedQuality:
        case KxPRIMA_TextureQuality: *static_cast<int32_t*>(a) = primGetQuality(cl, obj, d, item->tag); break;
        case KxPRIMA_PointCount: *static_cast<int32_t*>(a) = 0; break;
        case KxPRIMA_Extrapolation:
            *static_cast<int32_t*>(a) =
                (uint32_t(primStoredWord(cl, obj, KxPRIMA_ByteOptions1, nullptr)) >> 8) & 0xFF;
            break;
        case KxPRIMA_HasGeometry:
        case KxPRIMA_Dimensions: *static_cast<int32_t*>(a) = 0; break;
        case KxPRIMA_PointSize: *static_cast<int32_t*>(a) = 24; break;
        case KxPRIMA_PointType: *static_cast<int32_t*>(a) = 10; break;
        case KxTTA_Frame:
        case KxSLCTBLA_Manager: {
            void* top = obj;
            while (KxPrimData* td = primDataOf(cl, top)) {
                if (!td->parent) break;
                top = td->parent;
            }
            if (KxInheritTag(cl, top, KxRM_GET, item)) result = primPtr(item);
            break;
        }
        default:
            if (KxPrimOptionGetTag(cl, obj, item, &result)) break;
            if (KxPrimValueGetTag(cl, obj, d, item)) break;
            if (KxPrimTotalGetTag(obj, item)) break;
            if (KxPrimSpaceGetTag(cl, obj, d, item)) break;
            if (KxPrimAttrGetTag(cl, obj, d, item, &result)) break;
            if (const PrimBitAttr* b = primFindBit(item->tag)) {
                *static_cast<int32_t*>(a) = (d->flags & b->bit) ? 1 : 0;
                break;
            }
            if (KxInheritTag(cl, obj, KxRM_GET, item))
                result = primPtr(item);
            else
                KxPrimValueToAbs(obj, item);
        }
    }
    return result;
}

// ---- root messages ----

int64_t primCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    primDataOf(cl, created)->renderId = KxPrimAllocRenderId();
    primSetTags(cl, created, static_cast<KxTagItem*>(args), true);
    return primPtr(created);
}

void primFreeChannels(KxPrimData* d);

int64_t primDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxPrimData* d = primDataOf(cl, obj);
    KxPrimDropLatticeState(cl, obj);
    primFreeChannels(d);
    KxFreeMem(d->matrix);
    KxFreeMem(d->absMatrixCache);
    KxFreeMem(d->objMatrixCache);
    d->matrix = d->absMatrixCache = d->objMatrixCache = nullptr;
    primDropBlock(cl, obj, KxPRIMA_SavedMatrix);
    primDropBlock(cl, obj, KxPRIMA_BoundingBoxCache);
    primDropBlock(cl, obj, KxPRIMVA_TextureMatrix);
    primDropBlock(cl, obj, KxPRIMVA_LatticeMatrix);
    primDropBlock(cl, obj, KxPRIMVA_NativeSpace);
    primFreeVarAttrs(d);
    if (d->parent) {
        KxInheritA3(cl, obj, KxRM_REMOVE, 0, 0, nullptr);
        d->parent = nullptr;
    }
    if (void* wire = d->wireObject) {
        d->wireObject = nullptr;
        KxSendMsgA3(wire, KxRM_UNREF, 0, 0, obj);
    }
    KxFreeMem(d->geomCache);
    d->geomCache = nullptr;
    KxPrimFreeRenderId(d->renderId);
    d->renderId = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

void primFreeChannels(KxPrimData* d) {
    if (!d->channels) return;
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(d->channels))) {
        KxStrFree(n->name);
        KxFreeMem(n);
    }
    KxFreeMem(d->channels);
    d->channels = nullptr;
}

// The copy's channel list: every node with its own copy of the name.
bool primCopyChannels(KxPrimData* s, KxPrimData* c) {
    c->channels = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!c->channels) return false;
    KxNewList(c->channels);
    for (KxNode* n = s->channels->head; n && n->succ; n = n->succ) {
        auto* node = static_cast<KxNode*>(KxAllocMem(primChannelSize, KxMEMF_CLEAR));
        if (!node) return false;
        memcpy(node, n, primChannelSize);
        node->name = n->name ? KxStrDup(n->name) : nullptr;
        KxAddTail(c->channels, node);
        if (n->name && !node->name) return false;
    }
    return true;
}

int64_t primCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxPrimData* s = primDataOf(cl, obj);
    KxPrimData* c = primDataOf(cl, copy);
    // The superclass copied our words; nothing owned may be shared.
    c->flags = (s->flags & ~(0x1u | 0x2u | 0x4000000u)) | KxPRIMF_ABSDIRTY | KxPRIMF_INVDIRTY;
    c->wireObject = nullptr;
    c->parent = nullptr;
    c->absMatrixCache = c->objMatrixCache = nullptr;
    c->geomCache = nullptr;
    c->selectedHandle = 0;
    c->channels = nullptr;
    c->matrix = nullptr;
    c->varAttrs = nullptr;
    c->varAttrCount = 0;
    c->renderId = KxPrimAllocRenderId();
    bool ok = true;
    if (s->matrix) {
        c->matrix = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (c->matrix)
            *c->matrix = *s->matrix;
        else
            ok = false;
    }
    if (ok && s->varAttrCount) {
        c->varAttrs = primCopyVarAttrs(s->varAttrs, s->varAttrCount);
        if (c->varAttrs)
            c->varAttrCount = s->varAttrCount;
        else
            ok = false;
    }
    if (ok && s->channels) ok = primCopyChannels(s, c);
    // Blocks in the store: the copy holds the source's pointers until replaced.
    if (primGetBlock(cl, obj, KxPRIMA_SavedMatrix))
        KxInheritA3(cl, copy, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMA_SavedMatrix));
    if (auto* box = static_cast<double*>(primGetBlock(cl, obj, KxPRIMA_BoundingBoxCache))) {
        auto* mine = static_cast<double*>(KxAllocMem(6 * sizeof(double), 0));
        if (mine) memcpy(mine, box, 6 * sizeof(double));
        primSetBlock(cl, copy, KxPRIMA_BoundingBoxCache, mine);
    }
    if (!KxPrimSpaceCopyBlocks(cl, obj, copy, nullptr)) ok = false;
    if (!KxPrimLatticeCopyList(cl, obj, copy, nullptr)) ok = false;
    if (!ok) {
        KxObjectDelete(copy);
        return 0;
    }
    return primPtr(copy);
}

int64_t primAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    // An object assigned to itself keeps its blocks: copying would free what it copies from.
    if (!args || args == obj || !KxObjectIsOfKind(args, KxCLID_PRIMITIVE))
        return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
    KxPrimData* d = primDataOf(cl, obj);
    KxPrimData* s = primDataOf(cl, args);
    // Prepare every new block first; the object stays whole until the superclass accepted.
    KxVarAttr* attrs = nullptr;
    if (s->varAttrCount) {
        attrs = primCopyVarAttrs(s->varAttrs, s->varAttrCount);
        if (!attrs) return 0;
    }
    // The superclass copies the store's words, block pointers included; remember ours first.
    void* ownBox = primGetBlock(cl, obj, KxPRIMA_BoundingBoxCache);
    void* ownSaved = primGetBlock(cl, obj, KxPRIMA_SavedMatrix);
    KxPrimSpaceBlocks ownSpace;
    KxPrimSpaceRemember(cl, obj, &ownSpace);
    KxList* ownMaps = static_cast<KxList*>(primGetBlock(cl, obj, KxPRIMVA_LatticeMaps));
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) {
        if (attrs) {
            KxPrimData tmp{};
            tmp.varAttrs = attrs;
            tmp.varAttrCount = s->varAttrCount;
            primFreeVarAttrs(&tmp);
        }
        return 0;
    }
    KxFreeMem(d->absMatrixCache);
    KxFreeMem(d->objMatrixCache);
    d->absMatrixCache = d->objMatrixCache = nullptr;
    primFreeVarAttrs(d);
    d->varAttrs = attrs;
    d->varAttrCount = attrs ? s->varAttrCount : 0;
    d->flags =
        (s->flags & ~KxPRIMF_SELECTED) | (d->flags & KxPRIMF_SELECTED) | KxPRIMF_ABSDIRTY | KxPRIMF_INVDIRTY;
    primFreeChannels(d);
    if (s->channels && !primCopyChannels(s, d)) primFreeChannels(d);
    // No block is shared with the source: the box is copied, the saved matrix is not taken over.
    KxFreeMem(ownBox);
    KxFreeMem(ownSaved);
    KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMA_SavedMatrix));
    KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMA_BoundingBoxCache));
    if (auto* box = static_cast<double*>(primGetBlock(cl, args, KxPRIMA_BoundingBoxCache))) {
        auto* mine = static_cast<double*>(KxAllocMem(6 * sizeof(double), 0));
        if (mine) {
            memcpy(mine, box, 6 * sizeof(double));
            primSetBlock(cl, obj, KxPRIMA_BoundingBoxCache, mine);
        }
    }
    KxPrimSpaceCopyBlocks(cl, args, obj, &ownSpace);
    KxPrimLatticeCopyList(cl, args, obj, ownMaps);
    if (s->matrix) {
        KxMATRIX m = *s->matrix;
        KxSetAttrs(obj, KxPRIMA_Matrix, &m, KxTAG_END);
    } else {
        KxFreeMem(d->matrix);
        d->matrix = nullptr;
    }
    return 1;
}

int64_t primRootTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* t = static_cast<KxTRANSFORM*>(args);
    if (!t) KX_FAIL("kxprim", __LINE__, 1, "kxprim: transform without a request");
    KxPrimData* d = primDataOf(cl, obj);
    if (!(t->flags & 0x6)) {
        if (KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr)) {
            d->flags |= 0x2000000;
            t->flags = (t->flags & ~0x2u) | 0x4;
        } else {
            t->flags = (t->flags & ~0x4u) | 0x2;
        }
    }
    if (t->flags & 0x24) {
        d->flags &= ~KxPRIMF_BBOXCACHED;
        if (d->geomCache) d->geomCache->valid &= ~1u;
    }
    if (t->flags & 0x20) {
        if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UPDATE, 0, 0, KxArgWord(KxPRIMA_Points));
        return 1;
    }
    if (!d->matrix) d->matrix = primNewMatrix();
    if (!d->matrix) {
        if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_TRANSFORM, 0, 0, t);
        return 1;
    }
    int64_t recording = 0;
    uint32_t m = t->flags;
    if (t->selector >= 0 && t->selector <= 2) {
        if (!(m & 0x400) || (m & 0x40))
            recording |= primPrep(cl, obj, KxPRIMA_MatrixTranslate, 10, false, false);
        if (!(m & 0x400) || (m & 0x80)) recording |= primPrep(cl, obj, KxPRIMA_MatrixScale, 10, false, false);
        if (!(m & 0x400) || (m & 0x100)) recording |= primPrep(cl, obj, primRotationTag(d), 10, true, false);
        if (!(m & 0x400) || (m & 0x200)) recording |= primPrep(cl, obj, KxPRIMA_MatrixSkew, 10, false, false);
    }
    if (t->flags & 0x1) {
        if (auto* saved = static_cast<KxMATRIX*>(primGetBlock(cl, obj, KxPRIMA_SavedMatrix))) {
            *d->matrix = *saved;
        } else if (auto* keep = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0))) {
            *keep = *d->matrix;
            primSetBlock(cl, obj, KxPRIMA_SavedMatrix, keep);
        }
    }
    if (t->selector == 0 && d->parent) {
        KxMATRIX abs, parentInv, r;
        KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &abs);
        KxSendMsgA3(d->parent, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &parentInv);
        KxMxConcat(&r, &parentInv, &t->matrix);
        KxMxFConcat(&r, &abs);
        *d->matrix = r;
    } else if (t->selector == 0 || t->selector == 2) {
        KxMxFConcatLeft(d->matrix, &t->matrix);
    } else if (t->selector == 1) {
        KxMxFConcat(d->matrix, &t->matrix);
    }
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    if (t->selector >= 0 && t->selector <= 2) primReportMatrix(obj, d, t->flags, recording);
    KxSendMsgA3(obj, KxPRIMM_MATRIXCHANGED, t->flags, primPtr(obj), KxArgWord(recording));
    return 0;
}

int64_t primSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxPRIMA_ParentHookClass: primState.parentHookClass = uint32_t(item->value); break;
        case KxPRIMA_ParentHookMth: primState.parentHookMth = uint32_t(item->value); break;
        case primByteOptionsWord: primState.byteOptions = uint32_t(item->value); break;
        default:
            if (KxPrimRootSetClassAttr(item)) break;
            if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = primPtr(item);
        }
    }
    return result;
}

// ---- model and hierarchy ----

int64_t primChanged(KxClass* cl, void* obj, KxPrimData* d, KxMsgArgs args) {
    if (d->flags & KxPRIMF_QUIET) return 1;
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    if (d->parent && !(d->flags & (KxPRIMF_NOTIFYING | KxPRIMF_NONOTIFY))) {
        d->flags |= KxPRIMF_NOTIFYING;
        KxSendMsgA3(d->parent, KxPRIMM_CHILDCHANGED, primPtr(obj), primPtr(args), obj);
        d->flags &= ~KxPRIMF_NOTIFYING;
    }
    return 1;
}

int64_t primChildChanged(KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    d->flags &= ~KxPRIMF_BBOXCACHED;
    if (!d->parent) return 1;
    return KxSendMsgA3(d->parent, KxPRIMM_CHILDCHANGED, p1, p2, args);
}

int64_t primSetParentMsg(KxClass* cl, void* obj, KxPrimData* d, KxMsgArgs args) {
    void* old = d->parent;
    d->parent = args;
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    int32_t enabled = 0;
    if (args) enabled = KxSendMsgA3(args, KxTTM_ISENABLED, 0, 0, nullptr) ? 1 : 0;
    KxTagItem q[] = {{KxTTA_Enabled, 0, enabled}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxRM_SET, 0, 0, q);
    return primPtr(old);
}

bool primIsAncestor(KxClass* cl, void* obj, void* candidate) {
    for (void* p = primDataOf(cl, obj)->parent; p; p = primDataOf(cl, p)->parent)
        if (p == candidate) return true;
    return false;
}

int64_t primFindCommonParent(KxClass* cl, void* obj, void* other) {
    if (!other) return 0;
    auto chain = [&](void* from, void**& buf, int32_t& n) -> bool {
        int32_t cap = 20;
        n = 0;
        buf = static_cast<void**>(KxAllocMem(cap * sizeof(void*), 0));
        for (void* p = from; p; p = primDataOf(cl, p)->parent) {
            if (!buf) return false;
            if (n == cap) {
                auto* grown = static_cast<void**>(KxAllocMem(2 * cap * sizeof(void*), 0));
                if (!grown) return false;
                memcpy(grown, buf, cap * sizeof(void*));
                KxFreeMem(buf);
                buf = grown;
                cap *= 2;
            }
            buf[n++] = p;
        }
        return buf != nullptr;
    };
    void **a = nullptr, **b = nullptr;
    int32_t na = 0, nb = 0;
    void* common = nullptr;
    if (chain(obj, a, na) && chain(other, b, nb)) {
        for (int32_t i = na - 1, j = nb - 1; i >= 0 && j >= 0 && a[i] == b[j]; i--, j--)
            common = a[i];
    }
    KxFreeMem(a);
    KxFreeMem(b);
    return primPtr(common);
}

int64_t primFindByName(KxClass* cl, void* obj, KxPrimData* d, int64_t p1, KxMsgArgs args) {
    auto* pattern = static_cast<const char*>(args);
    if (!pattern) return 0;
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    if (name && KxStringMatch(name, pattern)) return primPtr(obj);
    if (d->parent && d->parent != reinterpret_cast<void*>(p1))
        return KxSendMsgA3(d->parent, KxPRIMM_FINDBYNAME, primPtr(obj), 0, args);
    return 0;
}

int64_t primMakeName(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* buf = static_cast<char*>(args);
    if (!buf || p1 <= 0) return 0;
    void* top = reinterpret_cast<void*>(p2);
    if (top && top != obj && !primIsAncestor(cl, obj, top)) top = nullptr;
    // Names from the object up to the top, then written out in reverse.
    const char* names[256];
    int32_t n = 0;
    for (void* p = obj; p && n < 256; p = primDataOf(cl, p)->parent) {
        const char* name = static_cast<KxObjectHeader*>(p)->name;
        names[n++] = name ? name : "";
        if (p == top) break;
    }
    size_t used = 0, cap = size_t(p1);
    buf[0] = 0;
    for (int32_t i = n - 1; i >= 0; i--) {
        size_t len = strlen(names[i]);
        if (used + 1 + len + 1 > cap) return 0;
        buf[used++] = '/';
        memcpy(buf + used, names[i], len);
        used += len;
        buf[used] = 0;
    }
    return 1;
}

// Hands the object to the file object (an exporter): the method p2 with p1, the wire object and the object.
// With p1 set only an object that is selected, or has a selected ancestor, is handed on.
int64_t primForwardToFile(KxClass* cl, void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!file) return 0;
    if (p1) {
        bool selected = false;
        for (void* o = obj; o && !selected;) {
            if (!KxObjectIsOfKind(o, KxCLID_PRIMITIVE)) break;
            KxPrimData* od = primDataOf(cl, o);
            selected = (od->flags & KxPRIMF_SELECTED) != 0;
            o = od->parent;
        }
        if (!selected) return 1;
    }
    return KxSendMsgA3(file, uint32_t(p2), p1, primPtr(d->wireObject), obj);
}

int64_t primEnum(void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxPrimHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    if (!hook) return 1;
    return hook(obj, tags ? KxTagVal(tags, KxRA_HookData, 0) : 0) ? 1 : 0;
}

// The closest object carrying a tag with a given value.
int64_t primTagValue(void* obj, uint32_t tag) {
    int64_t value[16] = {};
    KxGetAttrs(obj, tag, value, KxTAG_END);
    return int32_t(value[0]);
}

int64_t primFindTagHierarchy(void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (int32_t(p2) == 0) return 0;
    if (obj != args && primTagValue(obj, uint32_t(p1)) == int32_t(p2)) return primPtr(obj);
    if (d->parent && d->parent != args)
        return KxSendMsgA3(d->parent, KxTTM_FINDTAGCLOSEHIERARCHY, p1, p2, obj);
    // The top of the search: the object's own handler, when it has one.
    void* handler = nullptr;
    int32_t method = 0;
    KxGetAttrs(obj, KxTTA_Owner, &handler, KxTTA_FindTagCloseMth, &method, KxTAG_END);
    if (!handler || !method || handler == args) return 0;
    return KxSendMsgA3(handler, uint32_t(method), p1, p2, obj);
}

// ---- flags ----

int64_t primSetFlag(void* obj, KxPrimData* d, int64_t p1, KxMsgArgs args, bool set) {
    uint32_t bits = uint32_t(reinterpret_cast<intptr_t>(args));
    if (set)
        d->flags |= bits;
    else
        d->flags &= ~bits;
    if (set || !p1) {
        if (bits & KxPRIMF_WFINVISIBLE)
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxPRIMA_WfInvisible));
        if (bits & KxPRIMF_RTINVISIBLE)
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxPRIMA_RtInvisible));
        if (bits & KxPRIMF_HITINVISIBLE)
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxPRIMA_HitInvisible));
    }
    if (!p1) {
        const uint32_t tag = KxPRIMA_Flags;
        primNotifyChanged(obj, &tag, 1);
    }
    return primPtr(obj);
}

// ---- matrix edits ----

int64_t primConcat(void* obj, KxPrimData* d, KxMsgArgs args, bool pre) {
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no matrix to concatenate");
    if (!d->matrix) d->matrix = primNewMatrix();
    if (!d->matrix) return primPtr(obj);
    if (pre) {
        KxMATRIX old = *d->matrix;
        KxMxConcat(d->matrix, m, &old);
    } else {
        KxMxFConcat(d->matrix, m);
    }
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_MATRIXCHANGED, 0, primPtr(obj), nullptr);
    return 0;
}

int64_t primMatrixChanged(void* obj, KxPrimData* d, int64_t p1) {
    if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UPDATE, 0, 0, KxArgWord(KxPRIMA_Matrix));
    if (p1) {
        KxTagItem change[] = {{KxPRIMM_MATRIXCHANGED, 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_SENDTAGGEDUPDATES, 0, 0, change);
    }
    return primPtr(obj);
}

int64_t primSetMatrixMsg(void* obj, KxPrimData* d, KxMsgArgs args) {
    if (auto* m = static_cast<const KxMATRIX*>(args)) {
        if (!d->matrix) d->matrix = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (d->matrix) *d->matrix = *m;
        KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    }
    return 1;
}

// The object itself is transformed, or (selectors 4, 6, 7) its lattice or texture space.
int64_t primTransformMsg(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* t = static_cast<KxTRANSFORM*>(args);
    if (!t) KX_FAIL("kxprim", __LINE__, 1, "kxprim: transform without a request");
    switch (t->selector) {
    case 0:
    case 1:
    case 2:
    case 8: return KxSendMsgA3(obj, KxRM_TRANSFORM, 0, 0, t);
    case 5: {
        // The frame moves, the geometry is moved back.
        KxTRANSFORM c = *t;
        c.selector = 0;
        c.flags &= ~0x20u;
        KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, &c);
        c = *t;
        c.selector = 0;
        KxMxFInvert(&c.matrix);
        c.flags |= 0x20;
        return KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, &c);
    }
    case 4:
    case 6:
    case 7: return KxPrimLatticeTransform(cl, obj, t);
    default: return 1;
    }
}

int64_t primTr(void* obj, KxMsgArgs args, uint32_t mode) {
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no transformation given");
    KxTRANSFORM t{};
    if (mode) {
        auto* v = static_cast<const KxVECTOR*>(args);
        KxMxTranslate(&t.matrix, v->x, v->y, v->z);
    } else {
        t.matrix = *static_cast<const KxMATRIX*>(args);
    }
    t.flags = mode;
    t.pointRoutine = KxMxTransform;
    return KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, &t);
}

// ---- bounding boxes and measures in directions ----

void primFillBox(double* box, double half) {
    for (int32_t a = 0; a < 3; a++) {
        box[2 * a] = -half;
        box[2 * a + 1] = half;
    }
}

void primWiden(double* box, const double* p, bool& first) {
    for (int32_t a = 0; a < 3; a++) {
        if (first || p[a] < box[2 * a]) box[2 * a] = p[a];
        if (first || p[a] > box[2 * a + 1]) box[2 * a + 1] = p[a];
    }
    first = false;
}

int64_t primComputeBox(void* obj, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no box to fill");
    char* points = nullptr;
    int32_t count = 0, size = 0, dims = 0, cu = 0, cv = 0, geometry = 0;
    KxGetAttrs(obj, KxPRIMA_Points, &points, KxPRIMA_PointCount, &count, KxPRIMA_PointSize, &size,
               KxPRIMA_Dimensions, &dims, KxPRIMA_CountU, &cu, KxPRIMA_CountV, &cv, KxPRIMA_HasGeometry,
               &geometry, KxTAG_END);
    if (!dims || !geometry) {
        primFillBox(box, 1e-4);
        return 0;
    }
    bool first = true;
    if (points && count > 0 && size >= int32_t(3 * sizeof(double)))
        for (int32_t i = 0; i < count; i++) {
            double p[3];
            memcpy(p, points + int64_t(i) * size, sizeof p);
            primWiden(box, p, first);
        }
    double su = 4.0 * (cu ? cu : 1), sv = 4.0 * (cv ? cv : 1);
    for (double u = 0; u <= 1; u += 1 / su)
        for (double v = 0; v <= 1; v += 1 / sv) {
            KxVECTOR uvw = {u, v, 0}, at{};
            if (KxSendMsgA3(obj, KxPRIMM_EVALUATE, 1, primPtr(&uvw), &at)) {
                double p[3] = {at.x, at.y, at.z};
                primWiden(box, p, first);
            }
        }
    if (first) {
        primFillBox(box, 1e-4);
        return 0;
    }
    for (int32_t a = 0; a < 3; a++)
        if (box[2 * a + 1] - box[2 * a] < 1e-4) box[2 * a + 1] = box[2 * a] + 1e-4;
    return 1;
}

int64_t primBoundingBox(KxClass* cl, void* obj, KxPrimData* d, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no box to fill");
    auto* cache = static_cast<double*>(primGetBlock(cl, obj, KxPRIMA_BoundingBoxCache));
    if ((d->flags & KxPRIMF_BBOXCACHED) && cache) {
        memcpy(box, cache, 6 * sizeof(double));
        return 1;
    }
    int64_t r = KxSendMsgA3(obj, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box);
    if (!r) {
        primFillBox(box, 1e-8);
        return 0;
    }
    if (cache) {
        memcpy(cache, box, 6 * sizeof(double));
        d->flags |= KxPRIMF_BBOXCACHED;
    }
    return r;
}

// The box's three edges in absolute space.
void primBoxEdges(void* obj, KxPrimData* d, KxVECTOR* e) {
    double box[6];
    KxSendMsgA3(obj, KxPRIMM_BOUNDINGBOX, 0, 0, box);
    e[0] = {box[1] - box[0], 0, 0};
    e[1] = {0, box[3] - box[2], 0};
    e[2] = {0, 0, box[5] - box[4]};
    KxMATRIX m;
    if (primAbsMatrix(obj, d, &m))
        for (int32_t i = 0; i < 3; i++)
            KxMxFTransformL(&e[i], &m);
}

int64_t primAreaInDirection(void* obj, KxPrimData* d, int64_t p1, KxMsgArgs args) {
    auto* dir = reinterpret_cast<const KxVECTOR*>(p1);
    if (!dir || !args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no direction or result");
    KxVECTOR e[3], o[3], c;
    primBoxEdges(obj, d, e);
    for (int32_t i = 0; i < 3; i++)
        VOrtUnit(&o[i], &e[i], dir);
    double area =
        VLen(VCross(&c, &o[0], &o[1])) + VLen(VCross(&c, &o[1], &o[2])) + VLen(VCross(&c, &o[2], &o[0]));
    *static_cast<double*>(args) = area;
    return primPtr(obj);
}

int64_t primWidthInDirection(void* obj, KxPrimData* d, int64_t p1, KxMsgArgs args) {
    auto* dir = reinterpret_cast<const KxVECTOR*>(p1);
    if (!dir || !args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no direction or result");
    KxVECTOR e[3];
    primBoxEdges(obj, d, e);
    double pos = 0, neg = 0;
    for (const KxVECTOR& v : e) {
        double dot = PMul(&v, dir);
        (dot >= 0 ? pos : neg) += dot >= 0 ? dot : -dot;
    }
    *static_cast<double*>(args) = pos + neg;
    return primPtr(obj);
}

int64_t primSelectCount(void* obj) {
    void* points = nullptr;
    int32_t count = 0;
    uint8_t* sel = nullptr;
    KxGetAttrs(obj, KxPRIMA_Points, &points, KxPRIMA_PointCount, &count, KxPRIMA_PointsSelection, &sel,
               KxTAG_END);
    if (!points || count <= 0 || !sel) return 0;
    int64_t n = 0;
    for (int32_t i = 0; i < count; i++)
        n += sel[i] != 0;
    return n;
}

// ---- named channels ----

PrimChannel* primNextChannel(KxPrimData* d, KxNode* after, const char* name) {
    if (!d->channels) return nullptr;
    for (KxNode* n = after ? after->succ : d->channels->head; n && n->succ; n = n->succ)
        if (!name || (n->name && strcmp(n->name, name) == 0)) return reinterpret_cast<PrimChannel*>(n);
    return nullptr;
}

int64_t primAddChannel(KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    if (!name) KX_FAIL("kxprim", __LINE__, 0, "kxprim: channel without a name");
    if (!d->channels) {
        d->channels = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
        if (!d->channels) return 0;
        KxNewList(d->channels);
    }
    PrimChannel* c = primNextChannel(d, nullptr, name);
    if (!c) {
        c = static_cast<PrimChannel*>(KxAllocMem(sizeof(PrimChannel), KxMEMF_CLEAR));
        if (!c) return 0;
        c->node.name = KxStrDup(name);
        if (!c->node.name) {
            KxFreeMem(c);
            return 0;
        }
        KxAddTail(d->channels, &c->node);
    }
    c->tag = int32_t(reinterpret_cast<intptr_t>(args));
    c->type = int32_t(p2);
    return primPtr(c);
}

int64_t primRemoveChannel(void* obj, KxPrimData* d, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) return 0;
    while (PrimChannel* c = primNextChannel(d, nullptr, name)) {
        KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(c->tag));
        if (void* kfr = primKeyframer(obj)) KxSendMsgA3(kfr, KxKFRMM_REMOVETAG, c->tag, 0, KxArgWord(-1));
        KxRemove(&c->node);
        KxStrFree(c->node.name);
        KxFreeMem(c);
    }
    return 0;
}

int64_t primEnumChannels(KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args, bool tags) {
    if (!d->channels) return tags ? 0 : 1;
    if (!p1) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no receiver for the channels");
    for (PrimChannel* c = primNextChannel(d, nullptr, nullptr); c;
         c = primNextChannel(d, &c->node, nullptr)) {
        int64_t r = KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), primPtr(c->node.name),
                                tags ? c->tag : c->type, args);
        if (r != 1) return r;
    }
    return 1;
}

int64_t primRenameChannel(KxPrimData* d, int64_t p1, KxMsgArgs args) {
    auto* from = reinterpret_cast<const char*>(p1);
    auto* to = static_cast<const char*>(args);
    if (!from || !to) return 0;
    for (PrimChannel* c = primNextChannel(d, nullptr, from); c; c = primNextChannel(d, &c->node, from)) {
        char* copy = KxStrDup(to);
        if (!copy) return 0;
        KxStrFree(c->node.name);
        c->node.name = copy;
    }
    return 1;
}

// Every channel of that name takes the new tag id; keyframer and tag store follow.
int64_t primChangeChannelTag(void* obj, KxPrimData* d, int64_t p1, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no channel name");
    int32_t tag = int32_t(p1);
    for (PrimChannel* c = primNextChannel(d, nullptr, name); c; c = primNextChannel(d, &c->node, name)) {
        if (void* kfr = primKeyframer(obj)) {
            KxTagItem q[] = {{KxKFRMA_Tag, 0, tag}, {KxKFRMA_Index, 0, -1}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(kfr, KxKFRMM_CHANGETAGID, uint32_t(c->tag), -1, q);
        }
        KxTagItem change[] = {
            {KxTTA_OldTag, 0, uint32_t(c->tag)}, {KxTTA_NewTag, 0, uint32_t(tag)}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_CHANGETAG, 0, 0, change);
        c->tag = tag;
    }
    return 1;
}

// ---- handles ----

int64_t primDragHandles(KxClass* cl, void* obj, KxPrimData* d, KxMsgArgs args) {
    if (d->flags & KxPRIMF_WFINVISIBLE) return 1;
    KxSendMsgA3(obj, KxPRIMM_ENUMHANDLES, 0, 0, args);
    if (KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr) || !(d->flags & KxPRIMF_SELECTED)) return 1;
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxPrimHandleHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    if (!hook) return 1;
    int64_t data = KxTagVal(tags, KxRA_HookData, 0);
    int32_t space = int32_t(KxTagVal(tags, KxPRIMA_PointSpace, 0));
    KxVECTOR origin = {0, 0, 0};
    KxMATRIX m;
    if (space == 0 && primAbsMatrix(obj, d, &m)) KxMxFTransform(&origin, &m);
    if (space == 2 && d->matrix) KxMxFTransform(&origin, d->matrix);
    return hook(data, obj, &origin, 0, -91) ? 1 : 0;
}

int64_t primInvertHook(int64_t, void* object, KxVECTOR*, int32_t sub, int32_t handle) {
    bool on = KxSendMsgA3(object, KxPRIMM_HANDLESELECTED, sub, 0, KxArgWord(handle)) != 0;
    KxSendMsgA3(object, on ? KxPRIMM_UNSELECTHANDLE : KxPRIMM_SELECTHANDLE, sub, 0, KxArgWord(handle));
    return 1;
}

int64_t primCountHook(int64_t data, void* object, KxVECTOR*, int32_t sub, int32_t handle) {
    if (KxSendMsgA3(object, KxPRIMM_HANDLESELECTED, sub, 0, KxArgWord(handle)))
        ++*reinterpret_cast<int32_t*>(data);
    return 1;
}

int64_t primInvertHandles(void* obj) {
    KxTagItem tags[] = {{KxRA_Hook, 0, primPtr(reinterpret_cast<void*>(&primInvertHook))},
                        {KxPRIMA_PointSpace, 0, 1},
                        {KxTAG_END, 0, 0}};
    int64_t r = KxSendMsgA3(obj, KxPRIMM_ENUMSELECTHANDLES, 0, 0, tags);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_SELECTHANDLE));
    return r;
}

// "%d %s": the number of selected handles and the catalog's text; the buffer holds 64 bytes at least.
int64_t primSelectionInfo(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no text buffer");
    int32_t count = 0;
    KxTagItem tags[] = {{KxRA_Hook, 0, primPtr(reinterpret_cast<void*>(&primCountHook))},
                        {KxRA_HookData, 0, primPtr(&count)},
                        {KxPRIMA_PointSpace, 0, 1},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxPRIMM_ENUMSELECTHANDLESRECURSIVE, 0, 0, tags);
    const char* text =
        primTexts[PRIM_PointSelectionInfo].text ? primTexts[PRIM_PointSelectionInfo].text : "points selected";
    snprintf(static_cast<char*>(args), 64, "%d %.50s", count, text);
    return primPtr(obj);
}

// ---- render hand-over ----

int64_t primIsRenderVisible(KxPrimData* d, int64_t p1) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    int32_t mode = tags ? int32_t(KxTagVal(tags, KxPRIMA_RenderMode, 0)) : 0;
    uint32_t hide = mode == 0   ? (KxPRIMF_EXCLUDED | KxPRIMF_RTINVISIBLE)
                    : mode == 2 ? (KxPRIMF_EXCLUDED | KxPRIMF_HITINVISIBLE)
                                : KxPRIMF_EXCLUDED;
    return (d->flags & hide) ? 0 : 1;
}

typedef int32_t (*PrimInterruptFn)(int64_t, int64_t, int64_t);

int64_t primRender(void* obj, int64_t p1) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    auto interrupt = reinterpret_cast<PrimInterruptFn>(tags ? KxTagVal(tags, KxPRIMA_InterruptFunc, 0) : 0);
    if (interrupt && interrupt(tags ? KxTagVal(tags, KxPRIMA_InterruptFuncParam, 0) : 0, 0, 0)) return 0;
    int32_t answer = 1;
    if (void* filter = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderFilter, 0)) : nullptr) {
        uint32_t mth = uint32_t(KxTagVal(tags, KxPRIMA_RenderFilterMth, 0));
        answer = int32_t(KxSendMsgA3(filter, mth, primPtr(obj), p1, nullptr));
        if (answer == -1) return 0;
        if (answer == 0) return 1;
    }
    if (!KxSendMsgA3(obj, KxPRIMM_ISRENDERVISIBLE, p1, 0, nullptr)) return 1;
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(obj, KxPRIMM_BEGINRENDER, p1, 0, none)) return 0;
    if (answer != 2) {
        if (!KxSendMsgA3(obj, KxPRIMM_BEGINRENDERGEOMETRY, p1, 0, none)) return 0;
        if (!KxSendMsgA3(obj, KxPRIMM_ENDRENDERGEOMETRY, p1, 0, none)) return 0;
    }
    return KxSendMsgA3(obj, KxPRIMM_ENDRENDER, p1, 0, none);
}

int64_t primRenderSurfaces(void* obj, int64_t p1) {
    if (!KxSendMsgA3(obj, KxPRIMM_ISRENDERVISIBLE, p1, 0, nullptr)) return 1;
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(obj, KxPRIMM_BEGINRENDERSURFACE, p1, 0, none)) return 0;
    return KxSendMsgA3(obj, KxPRIMM_ENDRENDERSURFACE, p1, 0, none);
}

void* primEngineOf(int64_t p1) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    return tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0)) : nullptr;
}

int64_t primBeginRender(void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* engine = primEngineOf(p1);
    if (!engine) KX_FAIL("kxprim", __LINE__, 0, "kxprim: render without an engine");
    int64_t renderId = KxPrimRenderId(obj);
    uint32_t f = d->flags;
    KxTagItem level[] = {{KxFRHA_Identifier, 0, renderId},
                         {400500, 0, f & 0x8},
                         {401501, 0, f & KxPRIMF_NOVOLUMEWRAP},
                         {401505, 0, f & KxPRIMF_REFLECTIONINVISIBLE},
                         {401506, 0, f & KxPRIMF_SHADOWINVISIBLE},
                         {401512, 0, f & 0x20000},
                         {401504, 0, f & KxPRIMF_CAMERAINVISIBLE},
                         {401502, 0, f & 0x20},
                         {KxFRHA_NoPhotons, 0, primTagValue(obj, KxPRIMA_NoPhotons)},
                         {args ? KxTAG_MORE : KxTAG_END, 0, primPtr(args)},
                         {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINLEVEL, p2 ? p2 : KxCLID_FRATOM, 0, level)) return 0;
    return KxPrimRenderExtras(obj, d, engine, reinterpret_cast<KxTagItem*>(p1));
}

int64_t primEndRender(int64_t p1, KxMsgArgs args) {
    void* engine = primEngineOf(p1);
    if (!engine) KX_FAIL("kxprim", __LINE__, 0, "kxprim: render without an engine");
    return KxSendMsgA3(engine, KxFRM_ENDLEVEL, 0, 0, args);
}

int64_t primBeginRenderGeometry(void* obj, KxPrimData* d, int64_t p1) {
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    if (!(d->flags & KxPRIMF_NOVOLUMEWRAP)) {
        if (!KxSendMsgA3(obj, KxPRIMM_BEGINRENDERVOLUME, p1, 0, none)) return 0;
        if (!KxSendMsgA3(obj, KxPRIMM_ENDRENDERVOLUME, p1, 0, none)) return 0;
    }
    KxTagItem front[] = {{KxPRIMA_EvalSpace, 0, 0}, {KxTAG_MORE, 0, p1}, {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(obj, KxPRIMM_BEGINRENDERSURFACE, primPtr(front), 0, none)) return 0;
    return KxSendMsgA3(obj, KxPRIMM_ENDRENDERSURFACE, primPtr(front), 0, none);
}

// A grid of nu x nv points rendered as bicubic patches; both buffers are freed on every path.
int64_t primRenderGrid(void* obj, void* engine, int32_t space) {
    int32_t dims = 0, closedU = 0, closedV = 0, nu = 0, nv = 0;
    KxGetAttrs(obj, KxPRIMA_Dimensions, &dims, KxTAG_END);
    if (dims != 2) return 1;
    KxGetAttrs(obj, KxPRIMA_ClosedU, &closedU, KxPRIMA_ClosedV, &closedV, KxPRIMA_CountU, &nu, KxPRIMA_CountV,
               &nv, KxTAG_END);
    if (nu < 2 || nv < 2 || nu > 1 << 14 || nv > 1 << 14) return 1;
    int32_t pu = closedU ? nu : nu - 1, pv = closedV ? nv : nv - 1;
    uint64_t cells = uint64_t(nu) * uint64_t(nv);
    auto* pos = static_cast<KxVECTOR*>(KxAllocMem(cells * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!pos) return 0;
    auto* hnd = static_cast<KxVECTOR*>(KxAllocMem(cells * 4 * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!hnd) {
        KxFreeMem(pos);
        return 0;
    }
    for (int32_t j = 0; j < nv; j++) {
        KxTagItem row[] = {{KxPRIMA_EvalTotalU, 0, nu},
                           {KxPRIMA_EvalTotalV, 0, nv},
                           {KxPRIMA_IndexV, 0, j},
                           {KxPRIMA_EvalSpace, 0, space},
                           {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxPRIMM_EVALUATEROW, 1, primPtr(pos + uint64_t(j) * nu), row);
        KxSendMsgA3(obj, KxPRIMM_TANGENTSROW, 1, primPtr(hnd + uint64_t(j) * nu * 4), row);
    }
    auto P = [&](int32_t i, int32_t j) -> KxVECTOR& { return pos[uint64_t(j) * nu + i]; };
    auto H = [&](int32_t i, int32_t j, int32_t k) -> KxVECTOR& {
        return hnd[(uint64_t(j) * nu + i) * 4 + k];
    };
    for (int32_t j = 0; j < nv; j++)
        for (int32_t i = 0; i < nu; i++) {
            if (closedU || i < nu - 1) {
                int32_t k = (i + 1) % nu;
                double dist = VDist(&P(i, j), &P(k, j)) / 3;
                VFMul(&H(i, j, 0), dist);
                VFMul(&H(k, j, 1), dist);
            }
            if (closedV || j < nv - 1) {
                int32_t k = (j + 1) % nv;
                double dist = VDist(&P(i, j), &P(i, k)) / 3;
                VFMul(&H(i, j, 2), dist);
                VFMul(&H(i, k, 3), dist);
            }
        }
    int64_t result = 1;
    for (int32_t i = 0; i < pu && result; i++)
        for (int32_t j = 0; j < pv && result; j++) {
            int32_t i1 = (i + 1) % nu, j1 = (j + 1) % nv;
            KxVECTOR &A = P(i, j), &B = P(i1, j), &C = P(i, j1), &D = P(i1, j1);
            KxVECTOR cp[16];
            auto add = [](KxVECTOR a, const KxVECTOR& b) {
                return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
            };
            cp[0] = A, cp[1] = add(A, H(i, j, 0)), cp[2] = add(B, H(i1, j, 1)), cp[3] = B;
            cp[4] = add(A, H(i, j, 2)), cp[5] = add(add(A, H(i, j, 0)), H(i, j, 2));
            cp[6] = add(add(B, H(i1, j, 1)), H(i1, j, 2)), cp[7] = add(B, H(i1, j, 2));
            cp[8] = add(C, H(i, j1, 3)), cp[9] = add(add(C, H(i, j1, 0)), H(i, j1, 3));
            cp[10] = add(add(D, H(i1, j1, 1)), H(i1, j1, 3)), cp[11] = add(D, H(i1, j1, 3));
            cp[12] = C, cp[13] = add(C, H(i, j1, 0)), cp[14] = add(D, H(i1, j1, 1)), cp[15] = D;
            double su = double(i) / pu, sv = double(j) / pv, eu = 1.0 / pu, ev = 1.0 / pv;
            KxTagItem patch[] = {{KxSBS3A_Points, 0, primPtr(cp)},   {KxSBS3A_UOffset, 0, primPtr(&su)},
                                 {KxSBS3A_VOffset, 0, primPtr(&sv)}, {KxSBS3A_UScale, 0, primPtr(&eu)},
                                 {KxSBS3A_VScale, 0, primPtr(&ev)},  {KxTAG_END, 0, 0}};
            if (!KxSendMsgA3(engine, KxFRM_BEGINSURFACE, KxCLID_SCUBICBSPLINE, 0, patch) ||
                !KxSendMsgA3(engine, KxFRM_ENDSURFACE, 0, 0, nullptr))
                result = 0;
        }
    KxFreeMem(pos);
    KxFreeMem(hnd);
    return result;
}

int64_t primBeginRenderSurface(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* engine = primEngineOf(p1);
    if (!engine) KX_FAIL("kxprim", __LINE__, 0, "kxprim: render without an engine");
    if (p2) return KxSendMsgA3(engine, KxFRM_BEGINSURFACE, p2, 0, args);
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    return primRenderGrid(obj, engine, int32_t(KxTagVal(tags, KxPRIMA_EvalSpace, 0)));
}

int64_t primEndRenderSurface(int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p2) return 1;
    void* engine = primEngineOf(p1);
    if (!engine) KX_FAIL("kxprim", __LINE__, 0, "kxprim: render without an engine");
    return KxSendMsgA3(engine, KxFRM_ENDSURFACE, 0, 0, args);
}

int64_t primDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return primCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return primSetClassAttr(cl, obj, args);
    case KxRCM_FREECACHE:
        if (obj == cl) KxPrimDropIcon(true);
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            KxPrimDropIcon(false);
            KxPrimFreeRegistries();
            KxAppCloseLocale(primState.app, primTexts, PRIM_TextCount);
            for (int32_t i = 0; i < PRIM_TextCount; i++)
                if (!primTexts[i].text) primTexts[i].text = const_cast<char*>(primDefaultTexts[i]);
        }
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    default: {
        bool handled = false;
        int64_t r = KxPrimMapsMessage(cl, obj, method, p1, p2, args, &handled);
        if (handled) return r;
        break;
    }
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    KxPrimData* d = primDataOf(cl, obj);
    switch (method) {
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCR:
    case KxRM_FINDTAGDESCRBYNAME:
    case KxRM_NAMEFORINDEXEDTAG:
    case KxTTM_FINDTAGCLOSE: {
        bool handled = false;
        int64_t r = KxPrimDescrMessage(cl, obj, method, p1, p2, args, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_DELETE: return primDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return primSetTags(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return primGet(cl, obj, args);
    case KxRM_WRITE: return KxPrimWrite(cl, obj, d, p1, p2, args);
    case KxRM_READ: return KxPrimRead(cl, obj, d, p1, p2, args);
    case KxRM_ADDHEAD:
    case KxRM_ADDTAIL:
    case KxRM_INSERT:
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(70056));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_REMOVE: {
        int64_t r = KxInheritA3(cl, obj, KxRM_REMOVE, 0, 0, nullptr);
        d->parent = nullptr;
        return r;
    }
    case KxRM_TRANSFORM: return primRootTransform(cl, obj, args);
    case KxRM_COPY: return primCopy(cl, obj, p1, p2, args);
    case KxPRIMM_COPYWITHOUTCHILDREN: return KxSendMsgA3(obj, KxRM_COPY, 0, 0, nullptr);
    case KxPRIMM_COPYWITHWIRE:
    case KxPRIMM_COPYONLYREFTOWIRE: {
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(obj, KxRM_COPY, 0, 0, nullptr));
        if (!copy || !d->wireObject) return primPtr(copy);
        void* wire = method == KxPRIMM_COPYWITHWIRE
                         ? reinterpret_cast<void*>(KxSendMsgA3(d->wireObject, KxRM_COPY, 0, 0, copy))
                         : d->wireObject;
        primDataOf(cl, copy)->wireObject = wire;
        if (wire) KxSendMsgA3(wire, KxRM_REF, 0, 0, nullptr);
        return primPtr(copy);
    }
    case KxRM_ASSIGN: return primAssign(cl, obj, p1, p2, args);
    case KxMM_CHANGED: return primChanged(cl, obj, d, args);
    case KxSLCTBLM_SELECT:
        if (args)
            d->flags |= KxPRIMF_SELECTED;
        else
            d->flags &= ~KxPRIMF_SELECTED;
        return primPtr(obj);
    case KxSLCTBLM_ISSELECTED: return (d->flags & KxPRIMF_SELECTED) ? 1 : 0;
    case KxTTM_ISANIMTARGET:
        for (void* p = obj; p; p = primDataOf(cl, p)->parent)
            if (primDataOf(cl, p)->flags & KxPRIMF_SELECTED) return 1;
        return 0;
    case KxTTM_FINDTAGCLOSEHIERARCHY: return primFindTagHierarchy(obj, d, p1, p2, args);
    case KxPRIMM_SETFLAG: return primSetFlag(obj, d, p1, args, true);
    case KxPRIMM_CLEARFLAG: return primSetFlag(obj, d, p1, args, false);
    case KxPRIMM_FLAGISSET: {
        uint32_t bits = uint32_t(reinterpret_cast<intptr_t>(args));
        return (d->flags & bits) == bits ? 1 : 0;
    }
    case KxPRIMM_SETEDIT:
        if (args)
            d->flags |= KxPRIMF_EDIT;
        else
            d->flags &= ~KxPRIMF_EDIT;
        KxSendMsgA3(obj, KxPRIMM_EDITCHANGED, 0, 0, nullptr);
        return primPtr(obj);
    case KxPRIMM_EDITCHANGED: return 0;
    case KxPRIMM_GETEDITSTRING: return (d->flags & KxPRIMF_HASEDITMODE) ? primPtr("Edit") : 0;
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_TOGGLEHANDLE:
        d->selectedHandle = int16_t(reinterpret_cast<intptr_t>(args));
        return primPtr(obj);
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES: d->selectedHandle = -1; return primPtr(obj);
    case KxPRIMM_HANDLESELECTED:
        return int32_t(reinterpret_cast<intptr_t>(args)) == d->selectedHandle ? 1 : 0;
    case KxPRIMM_SELECTPRIMHANDLE: d->selectedHandle = int16_t(reinterpret_cast<intptr_t>(args)); return 1;
    case KxPRIMM_GETSELECTEDPRIMHANDLE: return d->selectedHandle;
    case KxPRIMM_ENUMSELECTHANDLES:
        if (d->flags & KxPRIMF_WFINVISIBLE) return 1;
        return KxSendMsgA3(obj, KxPRIMM_ENUMHANDLES, 0, 0, args);
    case KxPRIMM_ENUMSELECTHANDLESRECURSIVE: return KxSendMsgA3(obj, KxPRIMM_ENUMSELECTHANDLES, p1, p2, args);
    case KxPRIMM_ENUMDRAGHANDLES: return primDragHandles(cl, obj, d, args);
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return KxSendMsgA3(obj, KxPRIMM_ENUMDRAGHANDLES, p1, p2, args);
    case KxPRIMM_INVERTHANDLES: return primInvertHandles(obj);
    case KxPRIMM_INVERTHANDLESRECURSIVE: return KxSendMsgA3(obj, KxPRIMM_INVERTHANDLES, p1, p2, args);
    case KxPRIMM_HANDLESELECTIONINFO: return primSelectionInfo(obj, args);
    case KxPRIMM_ISSELECTED:
        for (void* p = obj; p; p = primDataOf(cl, p)->parent)
            if (primDataOf(cl, p)->flags & KxPRIMF_SELECTED) return 1;
        return 0;
    case KxPRIMM_EDITING:
        if (d->flags & KxPRIMF_EDIT) return 1;
        if (d->parent && KxSendMsgA3(d->parent, KxPRIMM_AUTOCHILDEDITING, 0, 0, nullptr))
            return KxSendMsgA3(d->parent, KxPRIMM_EDITING, 0, 0, nullptr);
        return 0;
    case KxPRIMM_BOUNDINGBOX: return primBoundingBox(cl, obj, d, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return primComputeBox(obj, args);
    case KxPRIMM_AREAINDIRECTION: return primAreaInDirection(obj, d, p1, args);
    case KxPRIMM_WIDTHINDIRECTION: return primWidthInDirection(obj, d, p1, args);
    case KxPRIMM_SELECTCOUNT: return primSelectCount(obj);
    case KxPRIMM_GETTOABSSPACEMATRIX: {
        if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no matrix to fill");
        return primAbsMatrix(obj, d, static_cast<KxMATRIX*>(args)) ? 1 : 0;
    }
    case KxPRIMM_GETTOOBJSPACEMATRIX: {
        if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no matrix to fill");
        return primObjMatrix(obj, d, static_cast<KxMATRIX*>(args)) ? 1 : 0;
    }
    case KxPRIMM_POINTTOABSSPACE: return primPointToAbs(obj, d, args, false);
    case KxPRIMM_POINTTOABSSPACEL: return primPointToAbs(obj, d, args, true);
    case KxPRIMM_POINTTOOBJSPACE: return primPointToObj(obj, d, args, false);
    case KxPRIMM_POINTTOOBJSPACEL: return primPointToObj(obj, d, args, true);
    case KxPRIMM_POINTFROMOBJTOPARENT:
        if (d->matrix && args) KxMxFTransform(static_cast<KxVECTOR*>(args), d->matrix);
        return primPtr(args);
    case KxPRIMM_PRECONCATMATRIX: return primConcat(obj, d, args, true);
    case KxPRIMM_POSTCONCATMATRIX: return primConcat(obj, d, args, false);
    case KxPRIMM_MATRIXCHANGED: return primMatrixChanged(obj, d, p1);
    case KxPRIMM_INVALIDATEMATRIXCACHE: d->flags |= KxPRIMF_ABSDIRTY | KxPRIMF_INVDIRTY; return 1;
    case KxPRIMM_SETMATRIX: return primSetMatrixMsg(obj, d, args);
    case KxPRIMM_TRANSFORM: return primTransformMsg(cl, obj, args);
    case KxPRIMM_TR: return primTr(obj, args, 0);
    case KxPRIMM_TRANSLATE: return primTr(obj, args, 0x440);
    case KxPRIMM_MAKENAME: return primMakeName(cl, obj, p1, p2, args);
    case KxPRIMM_CHILDCHANGED: return primChildChanged(d, p1, p2, args);
    case KxPRIMM_SETPARENT: return primSetParentMsg(cl, obj, d, args);
    case KxPRIMM_ISPARENT: return args && primIsAncestor(cl, obj, args) ? 1 : 0;
    case KxPRIMM_FINDCOMMONPARENT: return primFindCommonParent(cl, obj, args);
    case KxPRIMM_FINDBYNAME: return primFindByName(cl, obj, d, p1, args);
    case KxPRIMM_ENUM: return primEnum(obj, args);
    case KxPRIMM_FORWARDTOFILEOBJECT: return primForwardToFile(cl, obj, d, p1, p2, args);
    case KxPRIMM_UPDATEWIRE:
    case KxPRIMM_UPDATEWIRERECURSIVE:
        if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UPDATE, 0, 0, args);
        return 1;
    case KxPRIMM_NEWVARATTR: return primNewVarAttr(obj, d, p1, p2, args);
    case KxPRIMM_FINDVARATTR: {
        KxVarAttr* v = primFindVarAttr(d, uint32_t(reinterpret_cast<intptr_t>(args)), int32_t(p1));
        return v ? primPtr(v->data) : 0;
    }
    case KxPRIMM_DELVARATTR: return primDelVarAttr(d, p1, args);
    case KxPRIMM_COPYVARATTR: return primCopyVarAttr(obj, d, p1, p2, args);
    case KxPRIMM_ENUMVARATTRS: return primEnumVarAttrs(d, p1, p2, args);
    case KxPRIMM_CHANGEVARATTRID: {
        KxVarAttr* v = primFindVarAttr(d, uint32_t(p1), int32_t(p2));
        if (!v) return 0;
        v->id = uint32_t(reinterpret_cast<intptr_t>(args));
        return 1;
    }
    case KxPRIMM_FREEVARATTRS: primFreeVarAttrs(d); return 1;
    case KxPRIMM_GETPOINT: return primGetPoint(obj, p1, args);
    case KxPRIMM_ADDCHANNEL: return primAddChannel(d, p1, p2, args);
    case KxPRIMM_REMOVECHANNEL: return primRemoveChannel(obj, d, args);
    case KxPRIMM_ENUMCHANNELTAGS: return primEnumChannels(d, p1, p2, args, true);
    case KxPRIMM_ENUMCHANNELS: return primEnumChannels(d, p1, p2, args, false);
    case KxPRIMM_RENAMECHANNELREF: return primRenameChannel(d, p1, args);
    case KxPRIMM_CHANGECHANNELTAG: return primChangeChannelTag(obj, d, p1, args);
    case KxPRIMM_ADDPOINT:
    case KxPRIMM_REPARAM:
    case KxPRIMM_POINTCOUNTCHANGED: return primPointCountMsg(obj, d, method, args);
    case KxPRIMM_INSERTPOINTBYINDEX: return primInsertPoint(obj, d, args);
    case KxPRIMM_DELPOINTBYINDEX: return primDeletePoint(obj, d, args);
    case KxPRIMM_DELSELECTEDPOINTS: return primDeleteSelected(obj, d, args);
    case KxPRIMM_ASSIGNPOINT: return primAssignPoint(obj, d, p1, args);
    case KxPRIMM_DEPPOINTINSERTEDBYINDEX:
    case KxPRIMM_DEPPOINTDELETEDBYINDEX:
    case KxPRIMM_DEPSELECTEDPOINTSDELETED:
    case KxPRIMM_DEPPOINTASSIGNED: return 1;
    case KxPRIMM_SETINTERVAL: {
        auto* t0 = reinterpret_cast<const double*>(p2);
        auto* t1 = static_cast<const double*>(args);
        if (t0 && t1) d->interval = *t1 - *t0;
        return 1;
    }
    case KxPRIMM_GETINTERVAL:
        if (args) *static_cast<double*>(args) = d->interval;
        return 1;
    case KxPRIMM_ISRENDERVISIBLE: return primIsRenderVisible(d, p1);
    case KxPRIMM_RENDER: return primRender(obj, p1);
    case KxPRIMM_RENDERSURFACES: return primRenderSurfaces(obj, p1);
    case KxPRIMM_BEGINRENDER: return primBeginRender(obj, d, p1, p2, args);
    case KxPRIMM_ENDRENDER: return primEndRender(p1, args);
    case KxPRIMM_BEGINRENDERGEOMETRY: return primBeginRenderGeometry(obj, d, p1);
    case KxPRIMM_BEGINRENDERSURFACE: return primBeginRenderSurface(obj, p1, p2, args);
    case KxPRIMM_ENDRENDERSURFACE: return primEndRenderSurface(p1, p2, args);
    case KxPRIMM_ENDRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERVOLUME:
    case KxPRIMM_ENDRENDERVOLUME:
    case KxPRIMM_ENUMHANDLES:
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_CONSTRAINTS: // sent to every object on every frame: answered before the message groups
    case KxPRIMM_SIBLINGCHANGED: return 1;
    case KxPRIMM_ENUMHANDLESRECURSIVE: return KxSendMsgA3(obj, KxPRIMM_ENUMHANDLES, p1, p2, args);
    case KxPRIMM_AUTOCHILDEDITING:
    case KxPRIMM_ISSIBLINGDEPENDENT:
    case KxPRIMM_SCANLOOPS: return 0;
    default: {
        bool handled = false;
        int64_t r = KxPrimEvalMessage(obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimMeasureMessage(obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimXformMessage(cl, obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimBaseMessage(obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimPointsMessage(cl, obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimNativeMessage(cl, obj, method, p1, args, &handled);
        if (!handled) r = KxPrimParamMessage(obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimLatticeMessage(cl, obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimLatEvalMessage(cl, obj, method, p1, p2, args, &handled);
        if (!handled) r = KxPrimBackupMessage(obj, method, &handled);
        if (!handled) r = KxPrimRootMessage(obj, primDataOf(cl, obj), method, p1, p2, args, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    }
}

// Material attributes bound to their point-wise forms and render channel classes.
struct PrimBindingRow {
    uint32_t tag, pointwise, channelClass;
};
const PrimBindingRow primBindingRows[] = {
    {KxPRIMA_Color, 0x43022555, 431},           {KxPRIMA_Transparency, 0x43022556, 460},
    {KxPRIMA_Reflection, 0x43022557, 463},      {KxTypedTag('F', 140573), 0x46022558, 423},
    {KxTypedTag('F', 140574), 0x46022559, 744}, {KxPRIMA_Illumination, 0x4302255A, 427},
    {KxTypedTag('F', 140599), 0x4602255C, 462}, {KxTypedTag('F', 140600), 0x4602255D, 485},
    {KxTypedTag('V', 140603), 0x5602255F, 446},
};

} // namespace

int64_t KxPrimApplyCreationTags(KxClass* cl, void* obj, KxTagItem* tags) {
    return primSetTags(cl, obj, tags, true);
}

KX_API void KxPrimTransformPoint(KxVECTOR* point, KxTRANSFORM* request, const KxMATRIX* before,
                                 const KxMATRIX* after) {
    if (!point || !request || !request->pointRoutine) return;
    if (before) KxMxFTransform(point, before);
    request->pointRoutine(point, &request->matrix, point);
    if (after) KxMxFTransform(point, after);
}

KX_API void KxPrimTransformPointSelected(KxVECTOR* point, KxTRANSFORM* request, const KxMATRIX* before,
                                         const KxMATRIX* after, uint8_t weight) {
    if (!point || !request || !request->pointRoutine || weight == 0) return;
    if (before) KxMxFTransform(point, before);
    KxVECTOR t = *point;
    request->pointRoutine(&t, &request->matrix, point);
    KxVECTOR moved;
    VInterpolate(&moved, weight / 255.0, point, &t);
    *point = moved;
    if (after) KxMxFTransform(point, after);
}

KX_API int32_t KxRegisterPrimitiveClass(KxApp* app) {
    if (primState.cl && KxClassFind(KxCLID_PRIMITIVE) == primState.cl) return 1;
    if (!KxRegisterTTagClass(app) || !KxRegisterVolumeEmptyClass(app) ||
        !KxRegisterSurfaceCubicSplineClass(app) || !KxRegisterFrMapChannelClass(app) ||
        !KxRegisterKeyframe2Class(app))
        return 0;
    if (!KxRegisterAcLatticeClass(app)) return 0;
    primState = PrimClassState{};
    primState.app = app;
    KxAppOpenLocale(app, "kxobj", "kxprim", primTexts, PRIM_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_TTAG), KxCLID_PRIMITIVE, primDispatcher,
                                int32_t(sizeof(KxPrimData)), KxRCA_Name, "kxprim", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Version, KxPRIM_VERSION,
                                KxRCA_DisplayName, primTexts[PRIM_ClassDescription].text, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, primTexts, PRIM_TextCount);
        for (int32_t i = 0; i < PRIM_TextCount; i++)
            if (!primTexts[i].text) primTexts[i].text = const_cast<char*>(primDefaultTexts[i]);
        KX_FAIL("kxprim", __LINE__, 0, "kxprim: cannot create class %d with superclass %d",
                int32_t(KxCLID_PRIMITIVE), int32_t(KxCLID_TTAG));
    }
    primState.cl = cl;
    for (const PrimBindingRow& b : primBindingRows)
        if (!KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_SETTAGBINDING, b.tag, b.pointwise,
                              KxArgWord(b.channelClass))) {
            primState.cl = nullptr;
            return 0;
        }
    KxSendClassMsgA3(KxCLID_KEYFRAME2, KxKFRMCM_REGISTERATTRHANDLER,
                     primPtr(reinterpret_cast<void*>(&KxAcPointsHandler)), 100, nullptr);
    KxSendClassMsgA3(KxCLID_KEYFRAME2, KxKFRMCM_REGISTERATTRHANDLER,
                     primPtr(reinterpret_cast<void*>(&KxAcMatrixHandler)), 50, nullptr);
    KxPrimRegisterNoSaveTags();
    primState.cl = cl;
    return 1;
}
