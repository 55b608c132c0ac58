// kxchanne: the render channel base; Width values of the class's value type in one array.
#include <cstring>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {
struct ChanneData {
    int32_t width;
    int32_t external; // storage belongs to someone else (a ray sample)
    void* data;
};
static_assert(std::is_trivially_copyable_v<ChanneData>, "instance data is copied byte-wise");

KxClass* channeClass = nullptr;

inline ChanneData* channeDataOf(void* obj) {
    return static_cast<ChanneData*>(KxInstData(channeClass, obj));
}

// The value size the object's class answers.
int32_t channeValueSize(void* obj) {
    int32_t size = 0;
    KxSendMsg(obj, KxRM_GETCLATTR, KxCHCA_ValueSize, &size, KxTAG_END);
    return size;
}

bool channeApply(ChanneData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxCHA_Width: d->width = int32_t(item->value); return true;
    case KxCHA_Data: d->data = reinterpret_cast<void*>(item->value); return true;
    case KxCHA_ExternalData: d->external = int32_t(item->value); return true;
    default: return false;
    }
}

bool channeGetOwn(ChanneData* d, const KxTagItem* item) {
    void* a = reinterpret_cast<void*>(item->value);
    switch (item->tag) {
    case KxCHA_Width:
        if (a) *static_cast<int32_t*>(a) = d->width;
        return true;
    case KxCHA_Data:
        if (a) *static_cast<void**>(a) = d->data;
        return true;
    case KxCHA_ExternalData:
        if (a) *static_cast<int32_t*>(a) = d->external;
        return true;
    default: return false;
    }
}

int64_t channeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ChanneData* d = channeDataOf(created);
    d->width = 1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        channeApply(d, item);
    if (d->external) return reinterpret_cast<intptr_t>(created);
    int64_t bytes = int64_t(d->width) * channeValueSize(created);
    d->data = bytes > 0 ? KxAllocMem(uint64_t(bytes), 0) : nullptr;
    if (bytes <= 0 || !d->data) {
        if (bytes <= 0) {
            KxErrPos("kxchanne", 60);
            Kx_Error("Channel width %d", d->width);
        }
        KxObjectDelete(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t channeDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ChanneData* d = channeDataOf(obj);
    if (d->data && !d->external) KxFreeMem(d->data);
    d->data = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t channeCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    ChanneData* d = channeDataOf(copy);
    if (d->external) {
        d->data = nullptr;
        return reinterpret_cast<intptr_t>(copy);
    }
    int64_t bytes = int64_t(d->width) * channeValueSize(copy);
    d->data = bytes > 0 ? KxAllocMem(uint64_t(bytes), 0) : nullptr;
    if (!d->data) {
        d->external = 1; // nothing of the source's storage is freed with the failed copy
        KxObjectDelete(copy);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t channeSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    ChanneData* d = channeDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? channeApply(d, item) : channeGetOwn(d, item);
        if (own) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t channeGetClassAttr(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* self = static_cast<KxObjectHeader*>(obj);
    // Asked of a channel object, the class answers.
    if (obj != self->cl) return KxSendMsgA3(self->cl, KxRM_GETCLATTR, p1, p2, args);
    uint32_t receiver = self->clid;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxCHCA_SubCount:
            if (a) *static_cast<int32_t*>(a) = 1;
            break;
        case KxCHCA_SubIds:
        case KxCHCA_SubNames:
            if (a) *static_cast<void**>(a) = nullptr;
            break;
        case KxCHCA_StorageType:
            if (a) *static_cast<int32_t*>(a) = int32_t(KxTID_BYTE);
            break;
        case KxCHCA_ValueSize: {
            int32_t type = 0;
            KxGetClassAttrs(receiver, KxCHCA_Type, &type, KxTAG_END);
            if (a) *static_cast<int32_t*>(a) = KxSizeofType(uint32_t(type));
            break;
        }
        case KxCHCA_DefaultValue:
            KxErrPos("kxchanne", 78);
            Kx_Error("%s", "Default value");
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t channeRead(void* obj, KxMsgArgs args) {
    ChanneData* d = channeDataOf(obj);
    int64_t bytes = int64_t(d->width) * channeValueSize(obj);
    if (!args) KX_FAIL("kxchanne", 120, 0, "Channel read without buffer");
    if (d->data && bytes > 0) memcpy(args, d->data, size_t(bytes));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t channeWrite(void* obj, KxMsgArgs args) {
    ChanneData* d = channeDataOf(obj);
    int64_t bytes = int64_t(d->width) * channeValueSize(obj);
    if (!args) KX_FAIL("kxchanne", 128, 0, "Channel write without buffer");
    if (d->data && bytes > 0) memcpy(d->data, args, size_t(bytes));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t channeMapNormalValue(KxMsgArgs args) {
    switch (uint32_t(reinterpret_cast<intptr_t>(args))) {
    case KxTID_INT: return 65535;
    case KxTID_WORD: return 4095;
    case KxTID_BYTE: return 255;
    default: return 1;
    }
}

int64_t channeMapSigned(KxMsgArgs args) {
    uint32_t type = uint32_t(reinterpret_cast<intptr_t>(args));
    return type == KxTID_WORD || type == KxTID_BYTE ? 0 : 1;
}

int64_t channeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return channeCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return channeDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return channeCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return channeSetGet(cl, obj, method, args);
    case KxRM_GETCLATTR: return channeGetClassAttr(cl, obj, p1, p2, args);
    case KxCHM_READ: return channeRead(obj, args);
    case KxCHM_WRITE: return channeWrite(obj, args);
    case KxCHCM_RENAMECHANNEL: return 0;
    case KxCHCM_MAPNORMALVALUE: return channeMapNormalValue(args);
    case KxCHCM_MAPSIGNED: return channeMapSigned(args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterChannelClass(KxApp* app) {
    if (channeClass && KxClassFind(KxCLID_CHANNEL) == channeClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_CHANNEL, channeDispatcher, int32_t(sizeof(ChanneData)),
                                KxRCA_Name, "kxchanne", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    channeClass = cl;
    return 1;
}
