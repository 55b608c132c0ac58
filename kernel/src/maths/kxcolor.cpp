// kxcolor: an object carrying one colour, handed from one colour gadget to another.
#include <type_traits>

#include "kx/kxcolor.h"
#include "kx/kxoops.h"

namespace {
struct KxColorData {
    KxFLOATCOLOR color;
};
static_assert(std::is_trivially_copyable_v<KxColorData>, "instance data is copied byte-wise");
static_assert(sizeof(KxColorData) == 32, "the registered instance size");

KxClass* colorClass = nullptr;

KxColorData* colorDataOf(KxClass* cl, void* obj) {
    return static_cast<KxColorData*>(KxInstData(cl, obj));
}

// Walks a caller's list; a second, empty slot makes a KxTAG_POP item end the walk.
struct TagWalk {
    KxTagItem* cursor[2];
    explicit TagWalk(KxMsgArgs args) : cursor{static_cast<KxTagItem*>(args), nullptr} {}
    KxTagItem* next() { return KxTagNext(cursor); }
};

int64_t colorCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    TagWalk walk(args);
    while (KxTagItem* item = walk.next())
        if (item->tag == KxCOLA_Color && item->value)
            colorDataOf(cl, created)->color = *reinterpret_cast<const KxFLOATCOLOR*>(item->value);
    return reinterpret_cast<intptr_t>(created);
}

// The colour tag is handled here; every other tag goes to the root by itself.
// -> the last item the root did not understand, or 0.
int64_t colorSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxColorData* data = colorDataOf(cl, obj);
    int64_t result = 0;
    TagWalk walk(args);
    while (KxTagItem* item = walk.next()) {
        if (item->tag == KxCOLA_Color) {
            auto* address = reinterpret_cast<KxFLOATCOLOR*>(item->value);
            if (!address) continue;
            if (method == KxRM_SET)
                data->color = *address;
            else
                *address = data->color;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// args: the file object. -> 1, or 0 at the first failing component.
int64_t colorRead(KxClass* cl, void* obj, KxMsgArgs args) {
    return KxColorRead(&colorDataOf(cl, obj)->color, args);
}

int64_t colorWrite(KxClass* cl, void* obj, KxMsgArgs args) {
    return KxColorWrite(&colorDataOf(cl, obj)->color, args);
}

int64_t colorDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return colorCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return colorSetGet(cl, obj, method, args);
    case KxRM_GET: return colorSetGet(cl, obj, method, args);
    case KxFM_READ: return colorRead(cl, obj, args);
    case KxFM_WRITE: return colorWrite(cl, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterColorClass(KxApp* app) {
    if (colorClass && KxClassFind(KxCLID_COLOR) == colorClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_COLOR, colorDispatcher, int32_t(sizeof(KxColorData)),
                                KxRCA_Name, "kxcolor", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    colorClass = cl;
    return 1;
}
