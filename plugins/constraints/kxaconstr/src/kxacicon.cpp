// Class icons of the constraint classes, found among this library's icons.
#include <dlfcn.h>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxacint.h"

namespace {
void* acIconModule = nullptr; // this library's base address, the icon class's module handle

void acIconFindModule() {
    if (acIconModule) return;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&kxAcIconFetch), &info)) acIconModule = info.dli_fbase;
}
} // namespace

void* kxAcIconFetch(void** cache, KxIconData* data) {
    if (*cache) return *cache;
    acIconFindModule();
    data->instance = &acIconModule;
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, data, KxICONA_Width, 16, KxICONA_Height, 16,
                                KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    *cache = icon;
    return icon;
}

void kxAcIconRelease(void** cache) {
    if (!*cache) return;
    KxSendMsgA3(*cache, KxRM_UNREF, 0, 0, nullptr);
    *cache = nullptr;
}
