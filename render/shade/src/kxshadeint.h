// Helpers shared by the class files of kxshade.
#pragma once

#include "kx/kxoops.h"
#include "kx/kxshade.h"

// Sends one typed tag-stream method to the render base object.
inline int64_t kxFrbobTyped(uint32_t method, int64_t stream, int64_t p2, KxTagItem* item) {
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, method, stream, p2, item);
}

// Array reads for counts given by another tag: the block always holds max zero-filled elements.
int32_t kxFrbobReadPaddedLongs(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max);
int32_t kxFrbobReadPaddedVectors(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max);
int32_t kxFrbobReadPaddedDoubles(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max);
int32_t kxFrbobReadPaddedStrings(int64_t stream, int64_t alloc, KxTagItem* item, int64_t max);
constexpr int64_t kxMaxInputs = 255;
constexpr int64_t kxMaxLocals = 1000;
constexpr int64_t kxMaxPhases = 32;

// 1 when every register reference below the level stays within registers 0 to limit - 1 of the
// material's array, base being the level's register 0 there.
int32_t kxLevelCheckRegisters(void* level, int32_t base, int32_t limit);

// Branch flags of if and else nodes: each evaluation has its own area on the evaluating thread, apart
// from the trace context of argument table 4. A material opens one per evaluation; nodes evaluated
// outside a material share a per-thread area.
constexpr int32_t kxBranchFlagBytes = 128;
struct KxBranchFlags {
    uint8_t bytes[kxBranchFlagBytes];
    KxBranchFlags* outer;
};
KxBranchFlags* kxBranchFlagsOpen(KxBranchFlags* area);
void kxBranchFlagsClose(KxBranchFlags* area);
uint8_t* kxBranchFlagByte(int32_t depth);

// The source the mapping base evaluates for one mapping on this thread instead of its source slot, so
// that subclasses choosing a source per hit need not write the shared slot while threads evaluate.
struct KxFrmappSource {
    void* mapping;
    void* source;
};
KxFrmappSource kxFrmappSetSource(KxFrmappSource source); // answers the one it replaces

// The level attributes a node with public attributes answers; false for any other tag.
inline bool kxPublicGet(const KxTagItem* item, int32_t count, const int32_t* subCounts, double* values) {
    int64_t a = item->value;
    switch (item->tag) {
    case KxRMPLEVA_EvaluateSuper:
        if (a) *reinterpret_cast<int32_t*>(a) = 1;
        return true;
    case KxRMPLEVA_PublicAttrCnt:
        if (a) *reinterpret_cast<int32_t*>(a) = count;
        return true;
    case KxRMPLEVA_PublicAttrSubCounts:
        if (a) *reinterpret_cast<const int32_t**>(a) = subCounts;
        return true;
    case KxRMPLEVA_PublicAttrValues:
        if (a) *reinterpret_cast<double**>(a) = values;
        return true;
    case KxRMPA_ChangesInputs:
        if (a) *reinterpret_cast<int32_t*>(a) = 0;
        return true;
    default: return false;
    }
}

// Public attribute k of a node: the level slot register (slot base + k) when it is set, else the stored
// value.
inline const double* kxPublicSlot(double** inputs, int32_t slotBase, int32_t k, const double* stored) {
    const double* v = inputs ? inputs[slotBase + k - 1] : nullptr;
    return v ? v : stored;
}

// Reads one long into the item's value, sign-extended.
inline int64_t kxFrbobReadLongInto(int64_t stream, KxTagItem* item) {
    return KxReadLong(reinterpret_cast<void*>(stream), &item->value);
}

// The value of a tag in the list written alongside (0 when absent).
inline int64_t kxTagListVal(int64_t list, uint32_t tag) {
    return list ? KxTagVal(reinterpret_cast<KxTagItem*>(list), tag, 0) : 0;
}

inline void* kxPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}
inline int64_t kxWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// The first node of an exec list, or null when empty.
inline KxNode* kxFirst(KxList* list) {
    return list->head && list->head->succ ? list->head : nullptr;
}
inline KxNode* kxNext(KxNode* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}
