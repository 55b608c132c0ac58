// kxguimod: shared state of the GUI editing mode (current element, its gadget manager, the edited root,
// editing on or off); every model owns one object of each installed manager class.
#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t guimodMaxManagers = 499;
constexpr int32_t guimodManagerSlots = 500;

struct KxGuiModelData {
    void* CurrentObject;
    void* CurrentGManager;
    void* RootObject;
    uint32_t Flags; // bit 0: editing on
    void* Managers[guimodManagerSlots];
    int32_t ManagerCount;
};

struct GuimodManager {
    uint32_t clid;
    int64_t value;
};

KxClass* guimodClass = nullptr;
GuimodManager guimodManagers[guimodMaxManagers];
int32_t guimodManagerCount = 0;

KxGuiModelData* guimodDataOf(void* obj) {
    return static_cast<KxGuiModelData*>(KxInstData(guimodClass, obj));
}

// Applies one own attribute; false for a tag of another class.
bool guimodApply(KxGuiModelData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxGUIMODELA_CurrentObject: d->CurrentObject = reinterpret_cast<void*>(item->value); return true;
    case KxGUIMODELA_CurrentGManager: d->CurrentGManager = reinterpret_cast<void*>(item->value); return true;
    case KxGUIMODELA_RootObject: d->RootObject = reinterpret_cast<void*>(item->value); return true;
    case KxGUIMODELA_Edit:
        if (item->value)
            d->Flags |= 1u;
        else
            d->Flags &= ~1u;
        return true;
    default: return false;
    }
}

void guimodDeleteManagers(KxGuiModelData* d) {
    for (int32_t i = 0; i < d->ManagerCount; i++) {
        KxObjectDelete(d->Managers[i]);
        d->Managers[i] = nullptr;
    }
    d->ManagerCount = 0;
}

int64_t guimodCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxGuiModelData* d = guimodDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        guimodApply(d, item);
    KxSendMsgA3(created, KxMM_CHANGED, 0, 0, args);
    for (int32_t i = 0; i < guimodManagerCount; i++) {
        void* manager = KxObjectCreate(guimodManagers[i].clid, KxTAG_END);
        if (!manager) {
            // A model without all its managers is not made; nothing it made stays behind.
            KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
            return 0;
        }
        d->Managers[d->ManagerCount++] = manager;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t guimodSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxGuiModelData* d = guimodDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (!guimodApply(d, item) && KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxGUIMODELA_CurrentObject: *static_cast<void**>(out) = d->CurrentObject; break;
        case KxGUIMODELA_CurrentGManager: *static_cast<void**>(out) = d->CurrentGManager; break;
        case KxGUIMODELA_RootObject: *static_cast<void**>(out) = d->RootObject; break;
        case KxGUIMODELA_Edit: *static_cast<int32_t*>(out) = int32_t(d->Flags & 1u); break;
        default:
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    if (method == KxRM_SET) KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

int64_t guimodInstallManager(int64_t value, KxMsgArgs args) {
    if (guimodManagerCount >= guimodMaxManagers) KX_FAIL("kxguimod", 120, 0, "%s", "Too many managers");
    guimodManagers[guimodManagerCount++] = {uint32_t(reinterpret_cast<uintptr_t>(args)), value};
    return 1;
}

int64_t guimodDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return guimodCreate(cl, obj, p1, p2, args);
    case KxGUIMODELCM_INSTALLMANAGER: return guimodInstallManager(p1, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            guimodClass = nullptr;
            guimodManagerCount = 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE:
        guimodDeleteManagers(guimodDataOf(obj));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return guimodSetGet(cl, obj, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterGuiModelClass(KxApp*) {
    if (guimodClass && KxClassFind(KxCLID_GUIMODEL) == guimodClass) return 1;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_GUIMODEL, guimodDispatcher, int32_t(sizeof(KxGuiModelData)),
                                KxRCA_Name, "kxguimod", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, "Gui Model", KxRCA_Generation, 1, KxRCA_Version, 0, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != guimodDispatcher) return 0;
    guimodClass = cl;
    guimodManagerCount = 0;
    return 1;
}
