// kxv4iff: IFF file with a "V4BE" marker chunk after the form header recording the byte order of its numbers.
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {
KxClass* v4iffClass = nullptr;
const uint32_t v4iffMarkerId = KxFilerMakeId("V4BE");

void v4iffReadMarker(void* obj) {
    int64_t pos = KxSendMsgA3(obj, KxFM_TELL, 0, 0, nullptr);
    uint32_t id = 0;
    if (!KxSendMsgA3(obj, KxIFFM_BEGINREAD, 0, 0, &id)) return;
    if (id != v4iffMarkerId) {
        KxTagItem back[] = {{KxFIA_Offset, 0, pos}, {KxFIA_Seek, 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxFM_SEEK, 0, 0, back);
        return;
    }
    int32_t order = 0;
    if (KxSendMsgA3(obj, KxFM_READLONG, 0, 0, &order))
        KxSetAttrs(obj, KxIFFA_Native, order == 0 ? 1 : 0, KxTAG_END);
    KxSendMsgA3(obj, KxIFFM_ENDREAD, 0, 0, nullptr);
}

// 0 says host order; a file written with big-endian numbers records 1 (written big-endian itself, so that
// any reader sees a non-zero word).
void v4iffWriteMarker(void* obj) {
    int32_t native = 1;
    KxGetAttrs(obj, KxIFFA_Native, &native, KxTAG_END);
    if (!KxSendMsgA3(obj, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(v4iffMarkerId))) return;
    KxSendMsgA3(obj, KxFM_WRITELONG, 0, 0, KxArgWord(native ? 0 : 1));
    KxSendMsgA3(obj, KxIFFM_ENDWRITE, 0, 0, nullptr);
}

int64_t v4iffCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* mode = reinterpret_cast<const char*>(KxTagVal(static_cast<KxTagItem*>(args), KxFIA_Mode, 0));
    if (mode && mode[0] == 'r') v4iffReadMarker(created);
    if (mode && mode[0] == 'w') v4iffWriteMarker(created);
    return reinterpret_cast<intptr_t>(created);
}

int64_t v4iffSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    return result;
}

int64_t v4iffDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return v4iffCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return v4iffSetGet(cl, obj, method, args);
    case KxRM_GET: return v4iffSetGet(cl, obj, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterVeritV4IffFileClass(KxApp* app) {
    if (v4iffClass && KxClassFind(KxCLID_VERITV4IFFFILE) == v4iffClass) return 1;
    if (!KxRegisterIFFClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_IFF, KxCLID_VERITV4IFFFILE, v4iffDispatcher, 4, KxRCA_Name, "kxv4iff",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    v4iffClass = cl;
    return 1;
}
