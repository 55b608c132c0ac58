// kxacnative: native-values constraint: the keyframer's cache of the values that the choreographies
// beneath a key produce, in the tag's own layout and packed.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxacint.h"

namespace {
struct AcNativeData {
    void* buffer;        // buffer count values at the array skip, cleared when made
    int32_t bufferCount; // values the buffer was made for
    KxList list;         // value nodes for the list form
};

struct AcNativeNode {
    KxNode node;
    double v[3];
};

inline AcNativeData* acnativeDataOf(KxClass* cl, void* obj) {
    return static_cast<AcNativeData*>(KxInstData(cl, obj));
}

void acnativeFreeBuffer(AcNativeData* d) {
    while (void* n = KxRemHead(&d->list))
        KxFreeMem(n);
    if (d->buffer) KxFreeMem(d->buffer);
    d->buffer = nullptr;
}

// Bytes of one slot of the buffer: the skip, but never less than a value in either of its forms, so that
// the last value stays inside the buffer whatever the skip says.
int64_t acnativeSlot(int32_t type, int32_t skip) {
    int64_t slot = skip;
    if (kxAcPackedWidth(type) > slot) slot = kxAcPackedWidth(type);
    if (kxAcBufferWidth(type) > slot) slot = kxAcBufferWidth(type);
    return slot;
}

int64_t acnativeGetBuffer(KxClass* cl, void* obj) {
    AcNativeData* d = acnativeDataOf(cl, obj);
    const uint8_t* packed = nullptr;
    int32_t type = 0, n = 0, list = 0, skip = 0;
    KxGetAttrs(obj, KxACONSTRA_Values, &packed, KxACONSTRA_Type, &type, KxACONSTRA_NumVals, &n, KxACONSTRA_List,
               &list, KxACONSTRA_ArraySkip, &skip, KxTAG_END);
    if (n < 0) n = 0;
    if (n != d->bufferCount) acnativeFreeBuffer(d);
    d->bufferCount = n;
    const int32_t size = kxAcPackedWidth(type);
    if (list) {
        if (!d->list.head->succ) {
            for (int32_t i = 0; i < n; i++) {
                auto* node = static_cast<AcNativeNode*>(KxAllocMem(sizeof(AcNativeNode), KxMEMF_CLEAR));
                if (!node) break;
                KxAddTail(&d->list, node);
            }
        }
        if (packed && n > 0 && size >= int32_t(3 * sizeof(double))) {
            int32_t i = 0;
            for (KxNode* node = d->list.head; node->succ && i < n; node = node->succ, i++)
                memcpy(reinterpret_cast<AcNativeNode*>(node)->v, packed + int64_t(i) * size, 3 * sizeof(double));
        }
        return reinterpret_cast<intptr_t>(&d->list);
    }
    const int64_t slot = acnativeSlot(type, skip);
    if (!d->buffer && n > 0) d->buffer = KxAllocMem(uint64_t(n) * uint64_t(slot), KxMEMF_CLEAR);
    if (!d->buffer) return 0;
    if (packed && size)
        for (int32_t i = 0; i < n; i++)
            kxAcUnpackOne(static_cast<uint8_t*>(d->buffer) + int64_t(i) * skip, type, packed + int64_t(i) * size);
    return reinterpret_cast<intptr_t>(d->buffer);
}

int64_t acnativeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    AcNativeData* d = acnativeDataOf(cl, created);
    d->buffer = nullptr;
    d->bufferCount = 0;
    KxNewList(&d->list);
    return reinterpret_cast<intptr_t>(created);
}

int64_t acnativeEachTag(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    return result;
}

int64_t acnativeFile(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!args || !KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
}

int64_t acnativeCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    AcNativeData* d = acnativeDataOf(cl, copy);
    d->buffer = nullptr;
    d->bufferCount = 0;
    KxNewList(&d->list);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t acnativeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return acnativeCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return 1;
    case KxACONSTRM_MATCHESKIND: return args ? 0 : 1;
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE:
        acnativeFreeBuffer(acnativeDataOf(cl, obj));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return acnativeEachTag(cl, obj, method, args);
    case KxRM_READ:
    case KxRM_WRITE: return acnativeFile(cl, obj, method, p1, p2, args);
    case KxRM_COPY: return acnativeCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return 0;
    case KxACONSTRM_ISMODIFIER: return 0;
    case KxACNATIVEM_GETBUFFER: return acnativeGetBuffer(cl, obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAcNativeClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACNATIVE)) return 1;
    if (!KxRegisterAcAssignClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACASSIGN, KxCLID_ACNATIVE, acnativeDispatcher, int32_t(sizeof(AcNativeData)),
                      KxRCA_Name, "kxacnative", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacnative", __LINE__, 0, "kxacnative: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACNATIVE), int32_t(KxCLID_ACASSIGN));
    return 1;
}
