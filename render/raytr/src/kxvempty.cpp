// kxvempty: the empty render volume; contains no point, or every point when inverted.
#include <type_traits>

#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"

namespace {
struct VemptyData {
    int32_t invert;
};
static_assert(std::is_trivially_copyable_v<VemptyData>, "instance data is copied byte-wise");

KxClass* vemptyClass = nullptr;

inline VemptyData* vemptyDataOf(void* obj) {
    return static_cast<VemptyData*>(KxInstData(vemptyClass, obj));
}

bool vemptyOwn(VemptyData* d, uint32_t method, const KxTagItem* item) {
    if (item->tag != KxFROA_Invert) return false;
    if (method == KxRM_SET)
        d->invert = item->value != 0;
    else if (item->value)
        *reinterpret_cast<int32_t*>(item->value) = d->invert;
    return true;
}

int64_t vemptyCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        vemptyOwn(vemptyDataOf(created), KxRM_SET, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t vemptySetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (vemptyOwn(vemptyDataOf(obj), method, item)) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t vemptyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return vemptyCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return vemptySetGet(cl, obj, method, args);
    case KxFROM_ISINSIDE: return vemptyDataOf(obj)->invert ? 1 : 0;
    case KxFROM_BBOX: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterVolumeEmptyClass(KxApp* app) {
    if (vemptyClass && KxClassFind(KxCLID_VEMPTY) == vemptyClass) return 1;
    if (!KxRegisterFrObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VEMPTY, vemptyDispatcher,
                                int32_t(sizeof(VemptyData)), KxRCA_Name, "kxvempty", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    vemptyClass = cl;
    return 1;
}
