// Shells of classes a project creates whose libraries come later: id, name and superclass of their
// own description, every message inherited. A class already registered is left alone.
#include "kx/kxapp.h"
#include "kxlayint.h"

namespace {

struct LayShellRow {
    uint32_t clid;
    const char* name;
    int32_t super;
    int32_t size;
    const char* catalog;
};

// Room for the attributes the shells keep (at least the records of the full classes).
const LayShellRow layShellRows[] = {
    {KxCLID_WIREMATERIALEVALUATOR, "kxwmatev", int32_t(KxCLID_MODEL), 384, "kxwire"},
    {KxCLID_3DPAINTING, "kx3dpain", int32_t(KxCLID_ROOT), 512, nullptr},
};

// Attributes of the shell's own range are kept as given; its own methods answer 0 until the class is built.
constexpr int32_t layShellSlots = 24;
struct LayShellAttr {
    uint32_t tag;
    int64_t value;
};

LayShellAttr* layShellSlot(KxClass* cl, void* obj, uint32_t tag, bool add) {
    auto* slots = static_cast<LayShellAttr*>(KxInstData(cl, obj));
    for (int32_t i = 0; i < layShellSlots; i++) {
        if (slots[i].tag == tag) return &slots[i];
        if (add && slots[i].tag == 0) {
            slots[i].tag = tag;
            return &slots[i];
        }
    }
    return nullptr;
}

int64_t layShellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    uint32_t clid = cl->hdr.clid;
    if (!object || method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (method == KxRM_CREATE && created) KxSetAttrsA(created, static_cast<KxTagItem*>(args));
        return KxLayPtr(created);
    }
    if (method >= clid * 1000 && method < clid * 1000 + 500) return 0;
    if (method != KxRM_SET && method != KxRM_GET) return KxInheritA3(cl, obj, method, p1, p2, args);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag >= clid * 1000 + 500 && item->tag < clid * 1000 + 1000) {
            LayShellAttr* slot = layShellSlot(cl, obj, item->tag, method == KxRM_SET);
            if (method == KxRM_SET && slot) slot->value = item->value;
            if (method == KxRM_GET && item->value)
                *reinterpret_cast<int64_t*>(item->value) = slot ? slot->value : 0;
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = KxLayPtr(item);
        }
    }
    return result;
}

} // namespace

KX_API int32_t KxRegisterLayerShellClass(KxApp* app, uint32_t clid) {
    if (KxClassFind(clid)) return 1;
    for (const LayShellRow& r : layShellRows) {
        if (r.clid != clid) continue;
        if (r.super == int32_t(KxCLID_MODEL) && !KxRegisterModelClass(app)) return 0;
        KxClass* cl =
            r.catalog
                ? KxClassCreate(r.super, r.clid, layShellDispatcher, r.size, KxRCA_Name, r.name, KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, r.catalog, KxRCA_Generation, 1, KxTAG_END)
                : KxClassCreate(r.super, r.clid, layShellDispatcher, r.size, KxRCA_Name, r.name, KxRCA_Vendor,
                                "Quendrel", KxRCA_Generation, 1, KxTAG_END);
        if (!cl)
            KX_FAIL("kxlayer", __LINE__, 0, "kxlayer: cannot create shell class %u with superclass %d", clid,
                    r.super);
        return 1;
    }
    KX_FAIL("kxlayer", __LINE__, 0, "kxlayer: no shell for class %u", clid);
}
