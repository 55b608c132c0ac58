// Shared steps of the quad and rectangle sets: per-element channel mappings, and element arrays read from a
// tag stream, which keep their length so that a count from the same stream never reads past them.
#pragma once

#include <cstdint>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kxconvint.h"

// An array read from a stream: its element count, then the elements. Such an array stands in the tag list
// under the set's own id for it (tag + kxCSetReadOffset), so creation knows how far it reaches.
struct alignas(16) KxCSetArray {
    int64_t count;
    int64_t pad;
};
constexpr uint32_t kxCSetReadOffset = 10;

inline const void* kxCSetArrayData(const KxCSetArray* a) {
    return a + 1;
}

// The array under tag: the caller's (count unknown, -1) or one read from a stream (its count).
inline const void* kxCSetFind(KxTagItem* tags, uint32_t tag, int64_t* count) {
    *count = -1;
    if (auto* read = reinterpret_cast<const KxCSetArray*>(KxTagVal(tags, tag + kxCSetReadOffset, 0))) {
        *count = read->count;
        return kxCSetArrayData(read);
    }
    return reinterpret_cast<const void*>(KxTagVal(tags, tag, 0));
}

// Reads an array of doubles-per-element doubles as the render base object writes it (count, then values).
inline int64_t kxCSetReadArray(int64_t stream, int64_t alloc, KxTagItem* item, int32_t doubles) {
    void* file = reinterpret_cast<void*>(stream);
    int64_t count = 0;
    if (!file || !KxReadLong(file, &count)) return 0;
    if (count < 0 || count > (int64_t(1) << 20)) // the render base object's bound for arrays
        KX_FAIL("kxcsets", 10, 0, "kxcsets: tag %u holds %lld elements", item->tag,
                static_cast<long long>(count));
    auto* a = reinterpret_cast<KxAllocator*>(alloc);
    uint64_t size = sizeof(KxCSetArray) + uint64_t(count) * uint64_t(doubles) * sizeof(double);
    auto* array = static_cast<KxCSetArray*>(a ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, 0));
    if (!array) KX_FAIL("kxcsets", 11, 0, "kxcsets: no memory for tag %u", item->tag);
    array->count = count;
    item->tag += kxCSetReadOffset;
    item->value = reinterpret_cast<intptr_t>(array);
    auto* values = reinterpret_cast<double*>(array + 1);
    for (int64_t i = 0; i < count * doubles; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i])) return 0;
    return 1;
}

// Writes an array under its public id: a read array with its own count, a caller's with `count` elements.
inline int64_t kxCSetWriteArray(int64_t stream, KxTagItem* item, int64_t count, bool vectors) {
    KxTagItem out = *item;
    if (item->tag % 1000 >= 500 + kxCSetReadOffset) {
        auto* read = reinterpret_cast<const KxCSetArray*>(item->value);
        out.tag = item->tag - kxCSetReadOffset;
        out.value = reinterpret_cast<intptr_t>(kxCSetArrayData(read));
        count = read->count;
    }
    if (count < 0) count = 0;
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT,
                            vectors ? KxFRBOCM_WRITEVECTORARRAYTAG : KxFRBOCM_WRITEFLOATARRAYTAG, stream,
                            count, &out);
}

// Checks that the point channels hold `perElement` values for each of `count` elements.
inline bool kxCSetChannelsCover(const KxPointChannelDesc* pc, int64_t count, int64_t perElement) {
    if (!pc || pc->count <= 0) return true;
    if (!pc->names || !pc->values || !pc->types) return false;
    return int64_t(pc->pointCount) >= count * perElement;
}

// The channel mappings of element i, whose values start at value index i * perElement of every channel.
inline bool kxCSetMappings(KxConvRun& r, const KxPointChannelDesc* pc, int64_t i, int64_t perElement) {
    if (!pc || r.failed) return !r.failed;
    for (int32_t j = 0; j < pc->count; j++) {
        int32_t components = 0;
        if (KxClassFind(uint32_t(pc->types[j])))
            KxGetClassAttrs(uint32_t(pc->types[j]), KxCHCA_SubCount, &components, KxTAG_END);
        if (components <= 0 || !pc->names[j] || !pc->values[j]) continue;
        double* value = pc->values[j] + i * perElement * components;
        int64_t tags[] = {KxFRMA_SrcBaseClass, 791,
                          KxFRMA_Priority,     1,
                          KxFRMCHNA_Channel,   reinterpret_cast<intptr_t>(pc->names[j]),
                          KxFRMCHNA_Value,     reinterpret_cast<intptr_t>(value),
                          KxTAG_END,           0};
        if (!KxSendMsgA3(r.ren, KxFRM_BEGINMAPPING, KxCLID_FRMAPCHN, 0, tags) ||
            !KxSendMsgA3(r.ren, KxFRM_ENDMAPPING, 0, 0, nullptr)) {
            r.failed = true;
            return false;
        }
    }
    return true;
}

// Creates a set class (superclass 438, no instance data).
inline KxClass* kxCSetClass(uint32_t clid, const char* name, KxDispatcher dispatcher) {
    return KxClassCreate(int32_t(KxCLID_FRSURFACE), clid, dispatcher, 0, KxRCA_Name, name, KxRCA_Vendor,
                         "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
}
