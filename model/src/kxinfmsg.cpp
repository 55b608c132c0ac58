// kxinfmsg: one line of the information log: the text is the name, the type selects the icon.
#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
struct KxInfoMessageData {
    int32_t Type;
};

KxClass* infmsgClass = nullptr;
void* infmsgIcons[3] = {nullptr, nullptr, nullptr};
const char* const infmsgIconNames[3] = {"kxcode/error", "kxcode/warning", "kxcode/info"};

KxInfoMessageData* infmsgDataOf(KxClass* cl, void* obj) {
    return static_cast<KxInfoMessageData*>(KxInstData(cl, obj));
}

void* infmsgIcon(int32_t type) {
    if (type < 0 || type > 2) return nullptr;
    if (!infmsgIcons[type])
        infmsgIcons[type] = KxObjectCreate(KxCLID_ICON, KxICONA_Name, infmsgIconNames[type], KxICONA_Width,
                                           16, KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
    return infmsgIcons[type];
}

int64_t infmsgFreeCache() {
    for (void*& icon : infmsgIcons) {
        if (icon) KxObjectDelete(icon);
        icon = nullptr;
    }
    return 0;
}

int64_t infmsgSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxInfoMessageData* d = infmsgDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxINFOMSGA_Type && method == KxRM_SET) {
            d->Type = int32_t(item->value);
        } else if (item->tag == KxINFOMSGA_Type) {
            *reinterpret_cast<int32_t*>(item->value) = d->Type;
        } else if (item->tag == KxRA_Icon && method == KxRM_GET) {
            if (void* icon = infmsgIcon(d->Type)) *reinterpret_cast<void**>(item->value) = icon;
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t infmsgDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created)
            infmsgDataOf(cl, created)->Type =
                int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxINFOMSGA_Type, 0));
        return reinterpret_cast<intptr_t>(created);
    }
    case KxRCM_FREECACHE: return infmsgFreeCache();
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            infmsgFreeCache();
            infmsgClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return infmsgSetGet(cl, obj, method, args);
    case KxRM_GET: return infmsgSetGet(cl, obj, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

int32_t kxRegisterInfoMessageClass(KxApp* app) {
    if (infmsgClass && KxClassFind(KxCLID_INFOMESSAGE) == infmsgClass) return 1;
    if (!KxRegisterIconClass(app)) return 0;
    KxClass* cl = KxClassCreate(0, KxCLID_INFOMESSAGE, infmsgDispatcher, int32_t(sizeof(KxInfoMessageData)),
                                KxRCA_Name, "kxinfmsg", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    infmsgClass = cl;
    return 1;
}
