// kxdrpmsg: what a drag and drop carries (the dropped object or how to make it, and whom to tell);
// two data-less subclasses tell tool drops and client-window drops apart.
#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
struct KxDropMessageData {
    void* DropObject;
    int32_t DropClid;
    void* CreatorObject;
    int32_t CreateMethod;
    int32_t Freedom;
    void* NotifyObject;
    int32_t NotifyMethod;
    void* NotifyData;
    void* DropData;
};

KxClass* drpmsgClass = nullptr;
KxClass* drpmsgToolClass = nullptr;
KxClass* drpmsgClientClass = nullptr;

KxDropMessageData* drpmsgDataOf(KxClass* cl, void* obj) {
    return static_cast<KxDropMessageData*>(KxInstData(cl, obj));
}

// The field of an attribute as a 64-bit slot, with its width; null for another tag.
void* drpmsgField(KxDropMessageData* d, uint32_t tag, bool* wide) {
    *wide = true;
    switch (tag) {
    case KxDRPMSGA_DropObject: return &d->DropObject;
    case KxDRPMSGA_CreatorObject: return &d->CreatorObject;
    case KxDRPMSGA_NotifyObject: return &d->NotifyObject;
    case KxDRPMSGA_NotifyData: return &d->NotifyData;
    case KxDRPMSGA_DropData: return &d->DropData;
    default: break;
    }
    *wide = false;
    switch (tag) {
    case KxDRPMSGA_DropClid: return &d->DropClid;
    case KxDRPMSGA_CreateMethod: return &d->CreateMethod;
    case KxDRPMSGA_Freedom: return &d->Freedom;
    case KxDRPMSGA_NotifyMethod: return &d->NotifyMethod;
    default: return nullptr;
    }
}

int64_t drpmsgSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args, bool creating) {
    KxDropMessageData* d = drpmsgDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool wide = false;
        void* field = drpmsgField(d, item->tag, &wide);
        if (!field) {
            if (!creating && KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        } else if (method == KxRM_SET && wide) {
            *static_cast<void**>(field) = reinterpret_cast<void*>(item->value);
        } else if (method == KxRM_SET) {
            *static_cast<int32_t*>(field) = int32_t(item->value);
        } else if (wide) {
            *reinterpret_cast<void**>(item->value) = *static_cast<void**>(field);
        } else {
            *reinterpret_cast<int32_t*>(item->value) = *static_cast<int32_t*>(field);
        }
    }
    return result;
}

int64_t drpmsgDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) drpmsgSetGet(cl, created, KxRM_SET, args, true);
        return reinterpret_cast<intptr_t>(created);
    }
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: {
        KxDropMessageData* d = drpmsgDataOf(cl, obj);
        void* dropped = d->DropObject;
        d->DropObject = nullptr;
        if (dropped) KxObjectDelete(dropped);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_SET: return drpmsgSetGet(cl, obj, method, args, false);
    case KxRM_GET: return drpmsgSetGet(cl, obj, method, args, false);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t drpmsgSubDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int32_t drpmsgRegisterSub(KxApp* app, KxClass** slot, uint32_t clid, const char* name) {
    if (*slot && KxClassFind(clid) == *slot) return 1;
    if (!KxRegisterDropMessageClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_DROPMESSAGE, clid, drpmsgSubDispatcher, 0, KxRCA_Name, name, KxRCA_Vendor,
                      "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    *slot = cl;
    return 1;
}
} // namespace

KX_API int32_t KxRegisterDropMessageClass(KxApp* app) {
    if (drpmsgClass && KxClassFind(KxCLID_DROPMESSAGE) == drpmsgClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(0, KxCLID_DROPMESSAGE, drpmsgDispatcher, int32_t(sizeof(KxDropMessageData)),
                                KxRCA_Name, "kxdrpmsg", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    drpmsgClass = cl;
    return 1;
}

KX_API int32_t KxRegisterToolDropMessageClass(KxApp* app) {
    return drpmsgRegisterSub(app, &drpmsgToolClass, KxCLID_TOOLDROPMESSAGE, "kxtooldropmessage");
}

KX_API int32_t KxRegisterClientWindowDropMessageClass(KxApp* app) {
    return drpmsgRegisterSub(app, &drpmsgClientClass, KxCLID_CLIENTWINDOWDROPMESSAGE,
                             "kxclientwindowdropmessage");
}
