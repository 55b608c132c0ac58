// Class icons of the layer classes: one icon object per class, made on the first request from the
// library's own pictures, held by the class until its cache is freed.
#include <dlfcn.h>

#include "kx/kxapp.h"
#include "kxobjlayint.h"

namespace {

void* layIconModule = nullptr;
KxIconData layIconData[KxLayIconCount] = {
    {"kxlayer/lislay", &layIconModule},
    {"kxlayer/geometrics", &layIconModule},
    {"kxlayer/matlay", &layIconModule},
    {"kxlayer/vmodlay", &layIconModule},
};
void* layIcons[KxLayIconCount] = {};

} // namespace

void* KxLayClassIcon(int32_t kind) {
    if (kind < 0 || kind >= KxLayIconCount) return nullptr;
    if (layIcons[kind]) return layIcons[kind];
    if (!layIconModule) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&KxLayClassIcon), &info)) layIconModule = info.dli_fbase;
    }
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &layIconData[kind], KxICONA_Width, 16,
                                KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr; // tried again on the next request
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    layIcons[kind] = icon;
    return icon;
}

void KxLayDropClassIcon(int32_t kind, bool release) {
    if (kind < 0 || kind >= KxLayIconCount || !layIcons[kind]) return;
    void* icon = layIcons[kind];
    layIcons[kind] = nullptr;
    if (release) KxSendMsgA3(icon, KxRM_UNREF, 0, 0, nullptr);
}

int64_t KxLayGetWithIcon(KxClass* cl, void* obj, KxMsgArgs args, int32_t kind) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Icon) {
            if (auto* out = reinterpret_cast<void**>(item->value)) *out = KxLayClassIcon(kind);
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = KxOlayPtr(item);
        }
    }
    return result;
}
