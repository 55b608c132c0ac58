// kxattrib: one attribute of some object as a value object with its descriptor.
#include <type_traits>

#include "kx/kxoops.h"

namespace {
struct KxAttribData {
    int64_t value;
    KxTagDescr descr; // the name is an own copy
    int32_t channel;
};
static_assert(std::is_trivially_copyable_v<KxAttribData>, "instance data is copied byte-wise");
static_assert(sizeof(KxAttribData) <= 96, "fits the registered instance size");

KxClass* attribClass = nullptr;

void setDescriptor(KxAttribData* data, const KxTagDescr* d) {
    KxStrFree(const_cast<char*>(data->descr.name));
    data->descr = d ? *d : KxTagDescr{};
    data->descr.name = KxStrDup(data->descr.name);
}

// Applies one of this class's tags; false for a tag that is not ours.
bool applyOwn(KxAttribData* data, const KxTagItem* item) {
    switch (item->tag) {
    case KxATTRA_Value: data->value = item->value; return true;
    case KxATTRA_Descriptor:
        setDescriptor(data, reinterpret_cast<const KxTagDescr*>(item->value));
        return true;
    case KxATTRA_Channel: data->channel = int32_t(item->value); return true;
    default: return false;
    }
}

bool getOwn(KxAttribData* data, const KxTagItem* item) {
    if (!item->value) return item->tag >= KxATTRA_Value && item->tag <= KxATTRA_Channel;
    switch (item->tag) {
    case KxATTRA_Value: *reinterpret_cast<int64_t*>(item->value) = data->value; return true;
    case KxATTRA_Descriptor: *reinterpret_cast<KxTagDescr*>(item->value) = data->descr; return true;
    case KxATTRA_Channel: *reinterpret_cast<int32_t*>(item->value) = data->channel; return true;
    default: return false;
    }
}

int64_t attribCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* data = static_cast<KxAttribData*>(KxInstData(cl, created));
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        applyOwn(data, item);
    return reinterpret_cast<intptr_t>(created);
}

// Own tags are handled here; each other tag goes to the superclass alone.
int64_t attribSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    auto* data = static_cast<KxAttribData*>(KxInstData(cl, obj));
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? applyOwn(data, item) : getOwn(data, item);
        if (own) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t attribDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* data = static_cast<KxAttribData*>(KxInstData(cl, obj));
    KxStrFree(const_cast<char*>(data->descr.name));
    data->descr.name = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// A copy gets its own copy of the descriptor's name.
int64_t attribCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    auto* data = static_cast<KxAttribData*>(KxInstData(cl, copy));
    data->descr.name = KxStrDup(data->descr.name);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t attribDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return attribCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return attribSetGet(cl, obj, method, args);
    case KxRM_GET: return attribSetGet(cl, obj, method, args);
    case KxRM_DELETE: return attribDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return attribCopy(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAttributeClass(KxApp* app) {
    if (attribClass && KxClassFind(KxCLID_ATTRIBUTE) == attribClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ROOT, KxCLID_ATTRIBUTE, attribDispatcher, 96, KxRCA_Name, "kxattrib",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    attribClass = cl;
    return 1;
}
