// kxprim: the primitive's section of an object record: writing the current layout, reading every older
// one and converting what older files kept in other places.
#include <cstring>

#include "kx/kxchoryids.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

constexpr uint32_t pfileAcLatticeClass = 2322;
constexpr uint32_t pfileDensityVarAttr = 140557;
constexpr uint32_t pfileSetTagPerPoint = 70043;         // time-tag message: p1 tag, args flag
constexpr int32_t pfileNameMax = 256;                   // longest channel name kept; longer names are refused
constexpr int64_t pfileUnknownLimit = int64_t(1) << 26; // bytes allowed when the stream cannot tell its size

// ---- transfers ----

// A file being read: the stream and where it ends, to check every count before it is used.
struct PrimFileReader {
    void* f;
    int64_t end; // -1 when the stream cannot tell
};

int64_t pfileTell(void* f) {
    return KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
}

int64_t pfileEnd(void* f) {
    int64_t pos = pfileTell(f);
    if (pos < 0 || KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 2, KxTAG_END) != 0)
        return -1;
    int64_t end = pfileTell(f);
    if (KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, pos, KxFIA_Seek, 0, KxTAG_END) != 0) return -1;
    return end < pos ? -1 : end;
}

// True when count items of size bytes can still be read; compared by division, so no product overflows.
bool pfileFitsItems(const PrimFileReader& r, int64_t count, int64_t size) {
    if (count < 0 || size <= 0) return false;
    int64_t left = pfileUnknownLimit;
    if (r.end >= 0) {
        int64_t pos = pfileTell(r.f);
        if (pos < 0 || pos > r.end) return false;
        left = r.end - pos;
    }
    return count <= left / size;
}
bool pfileFits(const PrimFileReader& r, int64_t bytes) {
    return pfileFitsItems(r, bytes, 1);
}

bool pfileWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}
bool pfileLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool pfileDouble(void* f, double v) {
    return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
bool pfileReadWord(void* f, int16_t* v) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, v) != 0;
}
bool pfileReadLong(void* f, int32_t* v) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}
bool pfileReadDouble(void* f, double* v) {
    return KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, v) != 0;
}

// ---- the store of the superclass ----

int64_t pfileGetBlock(KxClass* cl, void* obj, uint32_t tag) {
    int64_t value = 0;
    KxTagItem q[] = {{tag, 0, reinterpret_cast<intptr_t>(&value)}, {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) == 0 ? value : 0;
}

// An integer-typed tag of the superclass; false when it holds none.
bool pfileGetInt(KxClass* cl, void* obj, uint32_t tag, int32_t* out) {
    int64_t value = 0;
    KxTagItem q[] = {{tag, 0, reinterpret_cast<intptr_t>(&value)}, {KxTAG_END, 0, 0}};
    if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) != 0) return false;
    *out = int32_t(value);
    return true;
}

void pfileSuperSet(KxClass* cl, void* obj, uint32_t tag, int64_t value) {
    KxTagItem q[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
}

void pfileDeleteTag(KxClass* cl, void* obj, uint32_t tag) {
    KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(tag));
}

// ---- writing ----

bool pfileWriteMatrixField(void* f, const KxMATRIX* m) {
    if (!pfileWord(f, m ? 1 : 0)) return false;
    return !m || KxMxWrite(m, f);
}

bool pfileWriteVarAttrs(void* f, KxPrimData* d) {
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        const KxVarAttr& v = d->varAttrs[i];
        if (!pfileLong(f, int32_t(v.id)) || !pfileLong(f, v.count) || !pfileLong(f, v.itemDoubles) ||
            !pfileLong(f, v.key))
            return false;
        int64_t n = int64_t(v.count) * v.itemDoubles;
        for (int64_t k = 0; v.data && k < n; k++)
            if (!pfileDouble(f, v.data[k])) return false;
        // A record without data still gives the reader as many doubles as it announces.
        for (int64_t k = 0; !v.data && k < n; k++)
            if (!pfileDouble(f, 0)) return false;
    }
    return true;
}

// A map's lattice, resolved through the tag search when it is not yet known. The object is never its own
// lattice: a reference on itself would keep it alive and free it twice.
bool pfileResolve(void* obj, KxLatticeMap* m) {
    if (m->lattice) return true;
    auto* lattice =
        reinterpret_cast<void*>(KxSendMsgA3(obj, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, m->latticeId, obj));
    if (!lattice) return false;
    KxSendMsgA3(lattice, KxRM_REF, 0, 0, nullptr);
    m->lattice = lattice;
    return true;
}

bool pfileWriteMap(void* f, const KxLatticeMap* m) {
    KxCOORDSYS frame{m->origin, m->axisPoints[0], m->axisPoints[1], m->axisPoints[2]};
    if (!pfileWord(f, 1) || !pfileLong(f, m->target) || !pfileLong(f, m->index) ||
        !pfileLong(f, m->latticeId) || !KxCsWrite(&frame, f) || !pfileDouble(f, m->weight) ||
        !pfileLong(f, m->flags))
        return false;
    int32_t count = (m->entries && m->weights) ? m->count : 0;
    if (!pfileLong(f, count)) return false;
    auto* entries = static_cast<const KxMappedPoint*>(m->entries);
    for (int32_t i = 0; i < count; i++) {
        if (!pfileDouble(f, m->weights[i]) || !pfileLong(f, entries[i].index)) return false;
        for (const KxVECTOR& v : entries[i].v)
            if (!KxVectorWrite(&v, f)) return false;
    }
    return true;
}

bool pfileWriteMaps(KxClass* cl, void* obj, void* f) {
    auto* list = reinterpret_cast<KxList*>(pfileGetBlock(cl, obj, KxPRIMVA_LatticeMaps));
    if (!pfileWord(f, list ? 1 : 0)) return false;
    if (!list) return true;
    for (auto* n = list->head; n && n->succ; n = n->succ) {
        auto* m = reinterpret_cast<KxLatticeMap*>(n);
        if (!pfileResolve(obj, m)) continue; // a map whose lattice is gone is not written
        if (!pfileWriteMap(f, m)) return false;
    }
    return pfileWord(f, 0);
}

bool pfileWriteChannels(void* f, KxPrimData* d) {
    int32_t count = d->channels ? KxNodeCount(d->channels) : 0;
    if (count > 0x7FFF) KX_FAIL("kxprim", __LINE__, false, "kxprim: %d channels do not fit the file", count);
    if (!pfileWord(f, count)) return false;
    for (KxNode* n = d->channels ? d->channels->head : nullptr; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxPrimChannel*>(n);
        size_t length = c->node.name ? strlen(c->node.name) : 0;
        if (length >= size_t(pfileNameMax))
            KX_FAIL("kxprim", __LINE__, false, "kxprim: channel name \"%.32s...\" too long", c->node.name);
        if (!pfileWord(f, int32_t(length))) return false;
        if (length &&
            !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, c->node.name, KxFIA_Size, int32_t(length), KxTAG_END))
            return false;
        if (!pfileLong(f, c->tag) || !pfileLong(f, c->type)) return false;
    }
    return true;
}

// ---- reading: legacy stores ----

// Integer-typed tags that older files kept in place of the pointer-typed attributes (named beside them).
struct PrimFileStaleTag {
    uint32_t stale, replacement;
};
const PrimFileStaleTag pfileStaleTags[] = {
    {0x49022520, 0},
    {0x4902252B, 0},
    {0x4902252D, 0},
    {0x4902252E, KxPRIMVA_LatticeMatrix},
    {0x49022530, KxPRIMVA_LatticeMaps},
    {0x49022534, KxPRIMVA_TextureMatrix},
    {0x49022542, 0},
    {0x4902254F, KxPRIMVA_NativeSpace},
    {0x495F736D, KxPRIMVA_AuxMatrix},
};

void pfileDropStaleTags(KxClass* cl, void* obj) {
    for (const PrimFileStaleTag& s : pfileStaleTags) {
        int64_t value = 0;
        KxTagItem q[] = {{s.stale, 0, reinterpret_cast<intptr_t>(&value)}, {KxTAG_END, 0, 0}};
        if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) != 0) continue;
        // The stored number was an address in the program that wrote the file; it never becomes a pointer
        // here. The pointer attribute keeps what the object holds.
        pfileDeleteTag(cl, obj, s.stale);
    }
}

// Old switches that became bits of KxPRIMA_ExtraFlags.
struct PrimFileFlagTag {
    uint32_t tag, bit;
};
const PrimFileFlagTag pfileFlagTags[] = {
    {KxPRIMA_Explode, 0x8},
    {KxPRIMA_ExplodeAtImpact, 0x10},
    {KxPRIMA_Impact, 0x40},
    {KxPRIMA_CausticsOn, 0x100},
    {KxPRIMA_NotSaved, 0x200},
    {KxPRIMA_TextureIsImage, 0x400},
    {KxWIREA_HideBoundingBox, 0x800},
    {KxWIREA_HideRotateHandle, 0x1000},
    {KxWIREA_HideCoordSys, 0x2000},
    {KxWIREA_HideGeometry, 0x4000},
    {KxWIREA_NoShading, 0x8000},
    {KxWIREA_RenderCovers, 0x10000},
    {KxWIREA_HideEditModeRotateHandle, 0x20000},
    {KxWIREA_HideEditModeCoordSys, 0x40000},
    {KxWIREA_UseVertexColors, 0x80000},
    {KxWIREA_RenderAsBoundingBox, 0x100000},
    {KxWIREA_DrawOnlySelected, 0x200000},
};

// Display qualities that moved from the wire class's tags; a default of -1 sets nothing.
struct PrimFileQualityTag {
    uint32_t old, attr;
    int32_t absent;
};
const PrimFileQualityTag pfileQualityTags[] = {
    {KxWIREA_WireQuality, KxPRIMA_WireQuality, 3},
    {KxWIREA_WireQuality2, KxPRIMA_WireQuality2, -1},
    {KxWIREA_ShadedQuality, KxPRIMA_ShadedQuality, 2},
    {KxWIREA_TextureQuality, KxPRIMA_TextureQuality, 6},
    {KxWIREA_SelectiveVisibility, KxPRIMA_SelectiveVisibility, -1},
    {KxWIREA_RenderControlPoly, KxPRIMA_RenderControlPoly, -1},
};

const uint32_t pfileSimulTags[] = {KxPRIMA_Collision, KxPRIMA_Gravity, KxPRIMA_Magnetism,
                                   KxPRIMA_FluidDynamics};
const uint32_t pfileOptionTags[] = {KxPRIMA_CollisionAccuracy, KxPRIMA_ImpactWaveType, KxPRIMA_Extrapolation,
                                    KxPRIMA_CausticsW, KxPRIMA_CausticsH};

void pfileLegacyConversion(KxClass* cl, void* obj) {
    int32_t value = 0;
    for (uint32_t tag : pfileSimulTags) {
        if (!pfileGetInt(cl, obj, tag, &value)) continue;
        pfileDeleteTag(cl, obj, tag);
        KxTagItem q[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
        KxPrimApplyCreationTags(cl, obj, q);
    }
    uint32_t bits = 0;
    for (const PrimFileFlagTag& t : pfileFlagTags) {
        if (!pfileGetInt(cl, obj, t.tag, &value)) continue;
        if (value) bits |= t.bit;
        pfileDeleteTag(cl, obj, t.tag);
        if (t.tag == KxWIREA_HideEditModeCoordSys) pfileDeleteTag(cl, obj, KxPRIMA_HideEditModeCoordSys);
    }
    if (bits) pfileSuperSet(cl, obj, KxPRIMA_ExtraFlags, int32_t(bits));
    for (const PrimFileQualityTag& t : pfileQualityTags) {
        bool present = pfileGetInt(cl, obj, t.old, &value);
        if (present)
            pfileDeleteTag(cl, obj, t.old);
        else if (t.absent < 0)
            continue;
        else
            value = t.absent;
        KxSetAttrs(obj, t.attr, value, KxTAG_END);
    }
    for (uint32_t tag : pfileOptionTags) {
        if (!pfileGetInt(cl, obj, tag, &value)) continue;
        pfileDeleteTag(cl, obj, tag);
        KxSetAttrs(obj, tag, value, KxTAG_END);
    }
    double hidden = 0;
    KxTagItem q[] = {{KxWIREA_HiddenVisibility, 0, reinterpret_cast<intptr_t>(&hidden)}, {KxTAG_END, 0, 0}};
    if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) == 0) {
        pfileDeleteTag(cl, obj, KxWIREA_HiddenVisibility);
        KxSetAttrs(obj, KxPRIMA_HiddenVisibility, &hidden, KxTAG_END);
    }
}

void pfileVelocityConversion(KxClass* cl, void* obj, KxPrimData* d) {
    KxVECTOR velocity{}, spin{};
    KxTagItem qv[] = {{KxPRIMA_Velocity, 0, reinterpret_cast<intptr_t>(&velocity)}, {KxTAG_END, 0, 0}};
    KxTagItem qs[] = {{KxPRIMA_Spin, 0, reinterpret_cast<intptr_t>(&spin)}, {KxTAG_END, 0, 0}};
    bool hasVelocity = KxInheritA3(cl, obj, KxRM_GET, 0, 0, qv) == 0;
    bool hasSpin = KxInheritA3(cl, obj, KxRM_GET, 0, 0, qs) == 0;
    KxTagItem set[3] = {};
    int32_t n = 0;
    if (hasVelocity) set[n++] = {KxPRIMA_DefaultVelocity, 0, reinterpret_cast<intptr_t>(&velocity)};
    if (hasSpin) set[n++] = {KxPRIMA_DefaultSpin, 0, reinterpret_cast<intptr_t>(&spin)};
    set[n] = {KxTAG_END, 0, 0};
    if (n) KxInheritA3(cl, obj, KxRM_SET, 0, 0, set);
    KxSendMsgA3(obj, KxPRIMM_CHANGEVARATTRID, KxPRIMA_PointwiseVelocity, 0,
                KxArgWord(KxPRIMA_DefaultPointVelocity));
    (void)d;
    KxSendMsgA3(obj, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(pfileDensityVarAttr));
}

// The first lattice choreography of the object's keyframer goes.
void pfileRemoveLatticeChor(void* obj) {
    void* keyframer = nullptr;
    KxGetAttrs(obj, KxTTA_Keyframer, &keyframer, KxTAG_END);
    if (!keyframer) return;
    int32_t count = 0;
    KxGetAttrs(keyframer, KxCHRYA_Count, &count, KxTAG_END);
    for (int32_t i = 0; i < count; i++)
        if (uint32_t(KxSendMsgA3(keyframer, KxCHRYM_GETCLID, 0, 0, KxArgWord(i))) == pfileAcLatticeClass) {
            KxSendMsgA3(obj, KxTTM_DELCHOR, 0, 0, KxArgWord(i));
            return;
        }
}

// A list header kept in a pointer-typed attribute, made on first use.
KxList* pfileListIn(KxClass* cl, void* obj, uint32_t tag) {
    if (auto* list = reinterpret_cast<KxList*>(pfileGetBlock(cl, obj, tag))) return list;
    auto* list = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!list) return nullptr;
    KxNewList(list);
    KxTagItem q[] = {{tag, 0, reinterpret_cast<intptr_t>(list)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_SETTAGS, 0, 0, q);
    return list;
}

// Versions up to 8: nodes of two longs in a list nothing reads any more. The nodes are read past and
// not kept: a list nobody uses or frees would only be lost memory.
bool pfileReadOldList(KxClass* cl, void* obj, const PrimFileReader& r) {
    int16_t more = 0;
    if (!pfileReadWord(r.f, &more)) return false;
    if (!more) return true;
    pfileSuperSet(cl, obj, KxPRIMA_OldList, 0);
    while (more) {
        int32_t a = 0, b = 0;
        if (!pfileReadLong(r.f, &a) || !pfileReadLong(r.f, &b) || !pfileReadWord(r.f, &more)) return false;
    }
    return true;
}

// Versions 5 to 8: the old dependents list, five longs per node.
bool pfileReadOldDependents(KxClass* cl, void* obj, const PrimFileReader& r) {
    int16_t more = 0;
    if (!pfileReadWord(r.f, &more)) return false;
    if (!more) return true;
    KxList* list = pfileListIn(cl, obj, KxTTA_KeyframeInputs);
    if (!list) return false;
    if (!pfileReadWord(r.f, &more)) return false;
    // The list is the time-tag class's list of key-frame inputs: each node is a whole input record whose
    // five numbers come from the file and whose object is found again by its id, never taken from the file.
    while (more) {
        auto* n = static_cast<KxTTagInput*>(
            KxAllocMem(sizeof(KxTTagInput) > 56 ? sizeof(KxTTagInput) : 56, KxMEMF_CLEAR));
        if (!n) return false;
        KxAddTail(list, &n->node);
        if (!pfileReadLong(r.f, &n->inputId) || !pfileReadLong(r.f, &n->inputTag) ||
            !pfileReadLong(r.f, &n->inputIndex) || !pfileReadLong(r.f, &n->chor) ||
            !pfileReadLong(r.f, &n->inputType) || !pfileReadWord(r.f, &more))
            return false;
        n->inputSub = -1;
    }
    return true;
}

// Versions 1 to 5: a keyframer stored inside the section.
bool pfileReadOldKeyframer(void* obj, const PrimFileReader& r) {
    int16_t present = 0;
    if (!pfileReadWord(r.f, &present)) return false;
    if (!present) return true;
    void* keyframer = KxObjectLoad(nullptr, KxRA_FileObject, r.f, KxTAG_END);
    if (!keyframer) return false;
    KxSetAttrs(obj, KxTTA_Keyframer, keyframer, KxTAG_END);
    KxSetAttrs(keyframer, KxKFRMA_UserObject, obj, KxTAG_END);
    return true;
}

// ---- reading: the section's fields ----

bool pfileReadMatrixInto(const PrimFileReader& r, KxMATRIX** slot) {
    if (!*slot) {
        *slot = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (!*slot) return false;
    }
    return KxMxRead(*slot, r.f) != 0;
}

// A matrix block kept in the superclass's store; the block is stored before it is filled, so a failed
// read leaves nothing unowned.
bool pfileReadBlock(KxClass* cl, void* obj, const PrimFileReader& r, uint32_t tag, bool quiet) {
    auto* m = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    if (!m) return false;
    KxMxIdentity(m);
    auto* old = reinterpret_cast<KxMATRIX*>(pfileGetBlock(cl, obj, tag));
    if (quiet) {
        KxTagItem q[] = {{tag, 0, reinterpret_cast<intptr_t>(m)}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_SETTAGS, 0, 0, q);
    } else {
        KxSetAttrs(obj, tag, m, KxTAG_END);
    }
    if (reinterpret_cast<KxMATRIX*>(pfileGetBlock(cl, obj, tag)) != m) {
        KxFreeMem(m);
        KX_FAIL("kxprim", __LINE__, false, "kxprim: cannot keep the matrix %08x", tag);
    }
    if (old != m) KxFreeMem(old);
    return KxMxRead(m, r.f) != 0;
}

void pfileFreeVarAttrs(KxPrimData* d) {
    for (int32_t i = 0; d->varAttrs && i < d->varAttrCount; i++)
        KxFreeMem(d->varAttrs[i].data);
    KxFreeMem(d->varAttrs);
    d->varAttrs = nullptr;
    d->varAttrCount = 0;
}

bool pfileReadVarAttrs(const PrimFileReader& r, KxPrimData* d, int32_t version, uint16_t count) {
    if (!count) return true;
    // Each record needs at least its three or four longs.
    int64_t head = version > 18 ? 16 : 12;
    if (!pfileFitsItems(r, count, head))
        KX_FAIL("kxprim", __LINE__, false, "kxprim: %d variable attributes do not fit the file",
                int32_t(count));
    d->varAttrs = static_cast<KxVarAttr*>(KxAllocMem(sizeof(KxVarAttr) * count, KxMEMF_CLEAR));
    if (!d->varAttrs) return false;
    d->varAttrCount = count;
    for (int32_t i = 0; i < count; i++) {
        KxVarAttr& v = d->varAttrs[i];
        int32_t id = 0;
        if (!pfileReadLong(r.f, &id) || !pfileReadLong(r.f, &v.count) || !pfileReadLong(r.f, &v.itemDoubles))
            return false;
        v.id = uint32_t(id);
        if (version > 18 && !pfileReadLong(r.f, &v.key)) return false;
        if (v.count < 0 || v.itemDoubles < 0 ||
            (v.itemDoubles > 0 && !pfileFitsItems(r, v.count, int64_t(v.itemDoubles) * 8))) {
            int32_t badCount = v.count, badItems = v.itemDoubles;
            v.count = v.itemDoubles = 0;
            KX_FAIL("kxprim", __LINE__, false,
                    "kxprim: variable attribute %08x of %d x %d doubles does not fit the file", v.id,
                    badCount, badItems);
        }
        int64_t n = int64_t(v.count) * v.itemDoubles;
        if (n == 0) continue;
        v.data = static_cast<double*>(KxAllocMem(uint64_t(n) * sizeof(double), 0));
        if (!v.data) {
            v.count = v.itemDoubles = 0;
            return false;
        }
        for (int64_t k = 0; k < n; k++)
            if (!pfileReadDouble(r.f, &v.data[k])) return false;
    }
    return true;
}

bool pfileReadMap(const PrimFileReader& r, KxLatticeMap* m, int32_t version) {
    KxCOORDSYS frame;
    if (!pfileReadLong(r.f, &m->target) || !pfileReadLong(r.f, &m->index) ||
        !pfileReadLong(r.f, &m->latticeId) || !KxCsRead(&frame, r.f))
        return false;
    m->origin = frame.origin;
    m->axisPoints[0] = frame.xaxis;
    m->axisPoints[1] = frame.yaxis;
    m->axisPoints[2] = frame.zaxis;
    if (version < 7) {
        m->weight = 1.0;
        m->flags = 5;
        return true;
    }
    if (!pfileReadDouble(r.f, &m->weight) || !pfileReadLong(r.f, &m->flags)) return false;
    if (version < 16)
        for (KxVECTOR& a : m->axisPoints) {
            a.x = m->origin.x + 10 * (a.x - m->origin.x);
            a.y = m->origin.y + 10 * (a.y - m->origin.y);
            a.z = m->origin.z + 10 * (a.z - m->origin.z);
        }
    if (version < 8) return true;
    int32_t count = 0;
    if (!pfileReadLong(r.f, &count)) return false;
    constexpr int64_t entryBytes = 8 + 4 + 4 * 24;
    if (count < 0 || !pfileFitsItems(r, count, entryBytes))
        KX_FAIL("kxprim", __LINE__, false, "kxprim: lattice map %d with %d entries does not fit the file",
                m->index, count);
    if (!count) return true;
    m->entries = KxAllocMem(sizeof(KxMappedPoint) * uint64_t(count), KxMEMF_CLEAR);
    m->weights = static_cast<double*>(KxAllocMem(sizeof(double) * uint64_t(count), KxMEMF_CLEAR));
    if (!m->entries || !m->weights) {
        KxFreeMem(m->entries);
        KxFreeMem(m->weights);
        m->entries = nullptr;
        m->weights = nullptr;
        return false;
    }
    m->count = count;
    auto* entries = static_cast<KxMappedPoint*>(m->entries);
    for (int32_t i = 0; i < count; i++) {
        if (!pfileReadDouble(r.f, &m->weights[i]) || !pfileReadLong(r.f, &entries[i].index)) return false;
        for (KxVECTOR& v : entries[i].v)
            if (!KxVectorRead(&v, r.f)) return false;
    }
    return true;
}

bool pfileReadMaps(KxClass* cl, void* obj, KxPrimData* d, const PrimFileReader& r, int32_t version) {
    int16_t present = 0;
    if (!pfileReadWord(r.f, &present)) return false;
    int16_t more = 0;
    if (present && !pfileReadWord(r.f, &more)) return false;
    bool any = false;
    while (more) {
        KxList* list = pfileListIn(cl, obj, KxPRIMVA_LatticeMaps);
        if (!list) return false;
        auto* m = static_cast<KxLatticeMap*>(KxAllocMem(sizeof(KxLatticeMap), KxMEMF_CLEAR));
        if (!m) return false;
        KxAddTail(list, &m->node);
        any = true;
        d->flags |= KxPRIMF_LATTICEMAPPED;
        if (!pfileReadMap(r, m, version) || !pfileReadWord(r.f, &more)) return false;
    }
    if (any) return true;
    // Maps the object held before the read go with their list.
    KxPrimDropLatticeState(cl, obj);
    pfileRemoveLatticeChor(obj);
    d->flags &= ~KxPRIMF_LATTICEMAPPED;
    return true;
}

bool pfileReadChannels(void* obj, const PrimFileReader& r, int32_t version) {
    int16_t count = 0;
    if (!pfileReadWord(r.f, &count)) return false;
    if (count < 0) KX_FAIL("kxprim", __LINE__, false, "kxprim: channel count %d not valid", int32_t(count));
    void* keyframer = nullptr;
    if (count && version < 21) KxGetAttrs(obj, KxTTA_Keyframer, &keyframer, KxTAG_END);
    for (int32_t i = 0; i < count; i++) {
        int16_t length = 0;
        if (!pfileReadWord(r.f, &length)) return false;
        if (length < 0 || length >= pfileNameMax || !pfileFits(r, length))
            KX_FAIL("kxprim", __LINE__, false, "kxprim: channel name of %d bytes not valid", int32_t(length));
        char name[pfileNameMax] = {};
        if (length && !KxSendMsg(r.f, KxFM_READ, KxFIA_Buffer, name, KxFIA_Size, int32_t(length), KxTAG_END))
            return false;
        name[length] = 0;
        int32_t tag = 0, type = -1;
        if (!pfileReadLong(r.f, &tag)) return false;
        if (version > 12 && !pfileReadLong(r.f, &type)) return false;
        KxSendMsgA3(obj, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>(name), type, KxArgWord(tag));
        if (keyframer)
            KxSendMsg3(keyframer, KxKFRMM_CHANGETAGID, tag, 0, KxKFRMA_Tag, tag, KxKFRMA_Index, -1,
                       KxTAG_END);
    }
    return true;
}

// The private pointers a failed read must not leave behind.
const uint32_t pfilePrivateBlocks[] = {KxPRIMVA_LatticeMaps, KxPRIMVA_LatticeMatrix, KxPRIMVA_TextureMatrix,
                                       KxPRIMVA_BoundingBox, KxPRIMA_OldList,        KxPRIMVA_NativeSpace};

// Bits that describe a moment of the running program, never a stored state.
constexpr uint32_t pfileTransientFlags =
    KxPRIMF_SELECTED | KxPRIMF_EDIT | KxPRIMF_NOTIFYING | KxPRIMF_BBOXCACHED;

} // namespace

int64_t KxPrimWrite(KxClass* cl, void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxprim", __LINE__, 0, "kxprim: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    bool ok =
        pfileLong(f, int32_t(d->flags & ~(KxPRIMF_SELECTED | KxPRIMF_EDIT))) &&
        pfileWriteMatrixField(f, d->matrix) &&
        pfileWriteMatrixField(f,
                              reinterpret_cast<KxMATRIX*>(pfileGetBlock(cl, obj, KxPRIMVA_LatticeMatrix))) &&
        pfileWriteMatrixField(f,
                              reinterpret_cast<KxMATRIX*>(pfileGetBlock(cl, obj, KxPRIMVA_TextureMatrix))) &&
        pfileWord(f, d->varAttrCount) && pfileWord(f, d->selectedHandle) && pfileWriteVarAttrs(f, d) &&
        pfileWriteMaps(cl, obj, f) && pfileWriteChannels(f, d) &&
        pfileWriteMatrixField(f, reinterpret_cast<KxMATRIX*>(pfileGetBlock(cl, obj, KxPRIMVA_NativeSpace)));
    if (!ok) return 0;
    KxVECTOR zero{};
    if (!KxVectorWrite(&zero, f) || !pfileWord(f, d->storedWord)) return 0;
    return 1;
}

int64_t KxPrimRead(KxClass* cl, void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxprim", __LINE__, 0, "kxprim: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) {
        for (uint32_t tag : pfilePrivateBlocks)
            pfileSuperSet(cl, obj, tag, 0);
        return 0;
    }
    const int32_t v = KxVersionForClid(int32_t(KxCLID_PRIMITIVE), tags);
    PrimFileReader r{f, pfileEnd(f)};
    pfileDropStaleTags(cl, obj);
    if (v < 15) {
        KxSendMsgA3(obj, pfileSetTagPerPoint, KxPRIMA_Points, 0, KxArgWord(1));
        KxSendMsgA3(obj, pfileSetTagPerPoint, KxPRIMA_LatticePoints, 0, KxArgWord(1));
    }
    int32_t flags = 0;
    if (!pfileReadLong(f, &flags)) return 0;
    d->flags = (uint32_t(flags) & ~(KxPRIMF_LATTICEMAPPED | 0x04000000u | pfileTransientFlags)) |
               KxPRIMF_ABSDIRTY | KxPRIMF_INVDIRTY;
    int16_t present = 0;
    if (!pfileReadWord(f, &present)) return 0;
    if (present && !pfileReadMatrixInto(r, &d->matrix)) return 0;
    if (v > 1) {
        if (!pfileReadWord(f, &present)) return 0;
        if (present && !pfileReadBlock(cl, obj, r, KxPRIMVA_LatticeMatrix, true)) return 0;
    }
    if (v > 3) {
        if (!pfileReadWord(f, &present)) return 0;
        if (present && !pfileReadBlock(cl, obj, r, KxPRIMVA_TextureMatrix, false)) return 0;
    }
    uint16_t count = 0;
    if (v < 11) {
        int32_t both = 0;
        if (!pfileReadLong(f, &both)) return 0;
        count = uint16_t(both & 0xFFFF);
        d->selectedHandle = -1;
    } else {
        int16_t c = 0, handle = 0;
        if (!pfileReadWord(f, &c) || !pfileReadWord(f, &handle)) return 0;
        count = uint16_t(c);
        d->selectedHandle = handle;
    }
    pfileFreeVarAttrs(d);
    if (!pfileReadVarAttrs(r, d, v, count)) return 0;
    if (v < 9 && !pfileReadOldList(cl, obj, r)) return 0;
    if (v >= 1 && v <= 5 && !pfileReadOldKeyframer(obj, r)) return 0;
    if (v > 2 && !pfileReadMaps(cl, obj, d, r, v)) return 0;
    if (v >= 5 && v <= 8 && !pfileReadOldDependents(cl, obj, r)) return 0;
    if (v > 9 && !pfileReadChannels(obj, r, v)) return 0;
    if (v < 12) {
        d->flags &= ~KxPRIMF_ROTATEINHPB;
        pfileLegacyConversion(cl, obj);
    } else {
        if (v > 13) {
            if (!pfileReadWord(f, &present)) return 0;
            KxSetAttrs(obj, KxPRIMA_NativeSpaceMatrix, nullptr, KxTAG_END);
            if (present) {
                KxMATRIX native;
                if (!KxMxRead(&native, f)) return 0;
                KxSetAttrs(obj, KxPRIMA_NativeSpaceMatrix, &native, KxTAG_END);
            }
        }
        if (v == 17) {
            if (!pfileReadWord(f, &present)) return 0;
            if (present) {
                void* gone = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
                if (!gone) return 0;
                KxObjectDelete(gone);
            }
            pfileSuperSet(cl, obj, KxPRIMA_Private17, 0);
        }
        if (v <= 21) pfileLegacyConversion(cl, obj);
    }
    if (v > 22) {
        KxVECTOR unused;
        int16_t word = 0;
        if (!KxVectorRead(&unused, f) || !pfileReadWord(f, &word)) return 0;
        d->storedWord = uint16_t(word);
    }
    if (v < 24) pfileVelocityConversion(cl, obj, d);
    return 1;
}
