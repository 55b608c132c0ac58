// kxinfo: the information log: the newest messages first, at most Size of them, from any thread.
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"
#include "kx/kxtask.h"

int32_t kxRegisterInfoMessageClass(KxApp* app);

namespace {
struct KxInfoData {
    KxList Messages;
    int32_t Size;
    int32_t Count;
    void* Semaphore;
};

KxClass* infoClass = nullptr;

KxInfoData* infoDataOf(KxClass* cl, void* obj) {
    return static_cast<KxInfoData*>(KxInstData(cl, obj));
}

void* infoNewest(KxInfoData* d) {
    return d->Messages.head && d->Messages.head->succ ? d->Messages.head : nullptr;
}

int64_t infoAddMessage(KxClass* cl, void* obj, int64_t type, KxMsgArgs args) {
    KxInfoData* d = infoDataOf(cl, obj);
    char text[1024];
    KxStrCpy(text, args ? static_cast<const char*>(args) : "", sizeof text);
    for (char* c = text; *c; c++)
        if (*c == '\t' || *c == '\n' || *c == '\r') *c = ' ';
    KxSendMsgA3(d->Semaphore, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_EXCLUSIVE));
    if (void* newest = infoNewest(d)) {
        const char* name = static_cast<KxNode*>(newest)->name;
        if (name && strcmp(name, text) == 0) {
            KxSendMsgA3(d->Semaphore, KxSEMM_RELEASE, 0, 0, nullptr);
            return 1;
        }
    }
    if (d->Count < d->Size) {
        void* m = KxObjectCreate(KxCLID_INFOMESSAGE, KxRA_Name, text, KxINFOMSGA_Type, type, KxTAG_END);
        if (m) {
            d->Count++;
            KxSendMsgA3(m, KxRM_REF, 0, 0, nullptr);
            KxAddHead(&d->Messages, m);
        }
    } else if (void* oldest = KxRemTail(&d->Messages)) {
        KxSetAttrs(oldest, KxRA_Name, text, KxINFOMSGA_Type, type, KxTAG_END);
        KxAddHead(&d->Messages, oldest);
    }
    KxSendMsgA3(d->Semaphore, KxSEMM_RELEASE, 0, 0, nullptr);
    KxTagItem notice[] = {{KxINFOM_ADDMESSAGE, 0, reinterpret_cast<intptr_t>(text)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    return 1;
}

int64_t infoSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args, bool creating) {
    KxInfoData* d = infoDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxINFOA_Size && method == KxRM_SET) {
            d->Size = int32_t(item->value);
            if (!creating) {
                KxTagItem notice[] = {{KxINFOA_Size, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
            }
        } else if (item->tag == KxINFOA_Size) {
            *reinterpret_cast<int32_t*>(item->value) = d->Size;
        } else if (item->tag == KxINFOA_List && method == KxRM_GET) {
            *reinterpret_cast<KxList**>(item->value) = &d->Messages;
        } else if (!creating && KxInheritTag(cl, obj, method, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t infoCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxInfoData* d = infoDataOf(cl, created);
    d->Size = 1024;
    KxNewList(&d->Messages);
    d->Semaphore = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
    if (!d->Semaphore) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    infoSetGet(cl, created, KxRM_SET, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t infoDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxInfoData* d = infoDataOf(cl, obj);
    while (void* m = d->Messages.head ? KxRemHead(&d->Messages) : nullptr)
        KxSendMsgA3(m, KxRM_UNREF, 0, 0, nullptr);
    if (d->Semaphore) KxObjectDelete(d->Semaphore);
    d->Semaphore = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t infoDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return infoCreate(cl, obj, p1, p2, args);
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return infoDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return infoSetGet(cl, obj, method, args, false);
    case KxRM_GET: return infoSetGet(cl, obj, method, args, false);
    case KxINFOM_ADDMESSAGE: return infoAddMessage(cl, obj, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterInfoClass(KxApp* app) {
    if (infoClass && KxClassFind(KxCLID_INFO) == infoClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterSemaphoreClass(app) || !kxRegisterInfoMessageClass(app))
        return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_INFO, infoDispatcher, int32_t(sizeof(KxInfoData)),
                                KxRCA_Name, "kxinfo", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    infoClass = cl;
    return 1;
}
