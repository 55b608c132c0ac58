// kxvinst: the volume instance, the inside test of another object, optionally inverted.
#include <type_traits>

#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"

namespace {

struct VinstData {
    void* object;
    uint8_t invert;
};
static_assert(std::is_trivially_copyable_v<VinstData>, "instance data is copied byte-wise");

KxClass* vinstClass = nullptr;

inline VinstData* vinstDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(vinstClass, obj));
    return reinterpret_cast<VinstData*>((at + 7) & ~uintptr_t(7));
}

void vinstApply(VinstData* d, KxTagItem* tags) {
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxVINSTA_Object) d->object = reinterpret_cast<void*>(item->value);
        if (item->tag == KxFROA_Invert) d->invert = item->value ? 1 : 0;
    }
}

int64_t vinstDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        auto* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!created) return 0;
        VinstData* d = vinstDataOf(created);
        *d = VinstData{};
        vinstApply(d, static_cast<KxTagItem*>(args));
        return reinterpret_cast<intptr_t>(created);
    }
    case KxRM_SET: {
        vinstApply(vinstDataOf(obj), static_cast<KxTagItem*>(args));
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag != KxVINSTA_Object && item->tag != KxFROA_Invert &&
                KxInheritTag(cl, obj, method, item))
                result = reinterpret_cast<intptr_t>(item);
        return result;
    }
    case KxFROM_ISINSIDE: {
        VinstData* d = vinstDataOf(obj);
        bool inside = d->object && KxSendMsgA3(d->object, KxFROM_ISINSIDE, p1, 0, args) != 0;
        return inside != (d->invert != 0) ? 1 : 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterVolumeInstanceClass(KxApp* app) {
    if (vinstClass && KxClassFind(KxCLID_VINSTANCE) == vinstClass) return 1;
    if (!KxRegisterFrObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VINSTANCE, vinstDispatcher,
                                int32_t(sizeof(VinstData) + 8), KxRCA_Name, "kxvinst", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxvinst", __LINE__, 0, "kxraytr: cannot create class %u", KxCLID_VINSTANCE);
    vinstClass = cl;
    return 1;
}
