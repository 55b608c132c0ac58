// kxrenconflay: the render-configuration layer, a list layer that remembers the name of the current
// configuration and stores it in the project file.
#include <cstring>
#include <string>

#include "kx/kxiff.h"
#include "kxobjlayint.h"

namespace {

constexpr int32_t renconfNameSize = 256; // 255 characters and a terminator

struct RenConfLayData {
    char currentConfig[renconfNameSize];
};

KxClass* renconfClass = nullptr;

inline RenConfLayData* renconfDataOf(KxClass* cl, void* obj) {
    return static_cast<RenConfLayData*>(KxInstData(cl, obj));
}

void renconfCopy(RenConfLayData* r, const char* name) {
    size_t n = name ? strnlen(name, renconfNameSize - 1) : 0;
    if (n) memcpy(r->currentConfig, name, n);
    r->currentConfig[n] = 0;
}

int64_t renconfSet(KxClass* cl, void* obj, RenConfLayData* r, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRENCONFLAYA_CurrentConfig) {
            renconfCopy(r, reinterpret_cast<const char*>(item->value));
            if (!creating) KxOlayNotify(obj, {{KxRENCONFLAYA_CurrentConfig, item->value}});
            continue;
        }
        if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxOlayPtr(item);
    }
    return result;
}

int64_t renconfGet(KxClass* cl, void* obj, RenConfLayData* r, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRENCONFLAYA_CurrentConfig) {
            if (item->value) *reinterpret_cast<char**>(item->value) = r->currentConfig;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = KxOlayPtr(item);
    }
    return result;
}

// A selection is written in the same form as the whole layer, so that one reader reads both.
int64_t renconfWrite(KxClass* cl, void* obj, RenConfLayData* r, uint32_t method, int64_t p1, int64_t p2,
                     KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!f || !KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    int32_t n = int32_t(strnlen(r->currentConfig, renconfNameSize - 1));
    if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(n))) return 0;
    return !n || KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, r->currentConfig, KxFIA_Size, n, KxTAG_END) ? 1 : 0;
}

// The stored name: what fits in 255 characters is kept, the rest is read past so the stream stays in step.
int64_t renconfRead(KxClass* cl, void* obj, RenConfLayData* r, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!f || !KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    if (KxVersionForClid(int32_t(KxCLID_RENDERCONFIGLAYER), tags) <= 0) return 1;
    int32_t n = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &n)) return 0;
    if (n <= 0) return 1;
    std::string name;
    char chunk[renconfNameSize];
    for (int32_t left = n; left > 0;) {
        int32_t take = left < renconfNameSize ? left : renconfNameSize;
        if (!KxSendMsg(f, KxFM_READ, KxFIA_Buffer, chunk, KxFIA_Size, take, KxTAG_END)) return 0;
        size_t room = size_t(renconfNameSize - 1) - name.size();
        name.append(chunk, size_t(take) < room ? size_t(take) : room);
        left -= take;
    }
    if (n >= renconfNameSize) {
        KxErrPos("kxrenconflay", __LINE__);
        Kx_Error("kxrenconflay: a stored configuration name of %d bytes was cut to %d", n,
                 renconfNameSize - 1);
    }
    renconfCopy(r, name.c_str());
    return 1;
}

int64_t renconfDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) renconfSet(cl, created, renconfDataOf(cl, created), args, true);
        return KxOlayPtr(created);
    }
    if (KxOlayIsClassCall(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    RenConfLayData* r = renconfDataOf(cl, obj);
    switch (method) {
    case KxRM_SET: return renconfSet(cl, obj, r, args, false);
    case KxRM_GET: return renconfGet(cl, obj, r, args);
    case KxRM_WRITE:
    case KxOLAYM_WRITESELECTION: return renconfWrite(cl, obj, r, method, p1, p2, args);
    case KxRM_READ: return renconfRead(cl, obj, r, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterRenderConfigLayerClass(KxApp* app) {
    if (renconfClass && KxClassFind(KxCLID_RENDERCONFIGLAYER) == renconfClass) return 1;
    if (!KxRegisterListLayerClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LISTLAYER), KxCLID_RENDERCONFIGLAYER, renconfDispatcher,
                                int32_t(sizeof(RenConfLayData)), KxRCA_Name, "kxrenconflay", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxlayer", KxRCA_Generation, 1, KxRCA_Version,
                                KxRENCONFLAY_VERSION, KxTAG_END);
    if (!cl)
        KX_FAIL("kxrenconflay", __LINE__, 0, "kxrenconflay: cannot create class %d with superclass %d",
                int32_t(KxCLID_RENDERCONFIGLAYER), int32_t(KxCLID_LISTLAYER));
    renconfClass = cl;
    return 1;
}
