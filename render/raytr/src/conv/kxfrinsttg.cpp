// kxfrinsttg: the instance target. It takes the shared object's place in its level, passes the
// hierarchy messages on to it and owns the tracer's structure (the handle) that instances trace.
#include <type_traits>

#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxinstint.h"

namespace {

struct FrinsttgData {
    void* shared;
    void* tracer;
    void* handle;
    uint8_t flags; // bit 0: made by KxFROM_TRIMCOPY
};
static_assert(std::is_trivially_copyable_v<FrinsttgData>, "instance data is copied byte-wise");

KxClass* frinsttgClass = nullptr;

inline FrinsttgData* frinsttgDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frinsttgClass, obj));
    return reinterpret_cast<FrinsttgData*>((at + 7) & ~uintptr_t(7));
}
inline int64_t frinsttgWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline void* frinsttgPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}

// Puts the target where the shared object stands in the parent's sub-object list.
void frinsttgTakePlace(void* target, void* shared, void* parent) {
    KxList* list = nullptr;
    KxGetAttrs(parent, KxFRLA_SubObjects, &list, KxTAG_END);
    if (!list) return;
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        if (n != shared) continue;
        KxNode* pred = n->pred;
        KxRemove(shared);
        KxInsert(list, target, pred);
        return;
    }
}

int64_t frinsttgCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = frinsttgPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrinsttgData* d = frinsttgDataOf(created);
    *d = FrinsttgData{};
    auto* tags = static_cast<KxTagItem*>(args);
    void* shared = frinsttgPtr(KxTagVal(tags, KxFRINSTTGA_Object, 0));
    void* parent = frinsttgPtr(KxTagVal(tags, KxFRHA_Parent, 0));
    void* tracer = frinsttgPtr(p2);
    // The structure first: a target without one is deleted before it touches the hierarchy.
    void* handle = shared && tracer
                       ? frinsttgPtr(KxSendMsgA3(tracer, KxRTM_CREATEOBJECTRAYGROUP, p1, 1, shared))
                       : nullptr;
    if (!handle) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        KX_FAIL("kxfrinsttg", __LINE__, 0, "%s",
                "kxfrinsttg: the ray tracer gives no structure of the shared object");
    }
    d->shared = shared;
    d->tracer = tracer;
    d->handle = handle;
    if (parent) frinsttgTakePlace(created, shared, parent);
    int32_t id = 0;
    KxGetAttrs(shared, KxFRHA_Identifier, &id, KxTAG_END);
    KxSetAttrs(created, KxFRHA_Identifier, id, KxTAG_END);
    return frinsttgWord(created);
}

bool frinsttgSharedTag(uint32_t tag) {
    switch (tag) {
    case KxFROA_Invert:
    case KxFRHA_Hollow:
    case KxFRHA_CameraInvisible:
    case KxFRHA_ReflectionInvisible:
    case KxFRHA_ShadowInvisible:
    case KxFRHA_NoShadows:
    case KxFRHA_NoPhotons: return true;
    default: return false;
    }
}

int64_t frinsttgSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FrinsttgData* d = frinsttgDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRINSTTGA_Object) {
            if (method == KxRM_SET)
                d->shared = frinsttgPtr(item->value);
            else if (item->value)
                *reinterpret_cast<void**>(item->value) = d->shared;
            result = frinsttgWord(item);
            continue;
        }
        if (method == KxRM_GET && item->tag == KxFRINSTTGA_Handle) {
            if (item->value) *reinterpret_cast<void**>(item->value) = d->handle;
            result = frinsttgWord(item);
            continue;
        }
        if (method == KxRM_SET && item->tag == KxFRHA_Parent) continue;
        if (method == KxRM_GET && d->shared && frinsttgSharedTag(item->tag)) {
            KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
            if (KxSendMsgA3(d->shared, KxRM_GET, 0, 0, one)) result = frinsttgWord(item);
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = frinsttgWord(item);
    }
    return result;
}

int64_t frinsttgTransform(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrinsttgData* d = frinsttgDataOf(obj);
    if (d->flags & 1) return 1;
    if (d->tracer && d->handle)
        KxSendMsgA3(d->tracer, KxRTM_TRANSFORMRAYGROUP, frinsttgWord(d->handle), 0, args);
    if (d->shared) KxSendMsgA3(d->shared, KxRM_TRANSFORM, p1, p2, args);
    return 1;
}

bool frinsttgForwarded(uint32_t method) {
    switch (method) {
    case KxFROM_ISINSIDE:
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3:
    case KxFROM_ALLREADY:
    case KxFROM_BBOX:
    case KxFRHM_FINDINSIDE:
    case KxFRHM_ADDOBJECT:
    case KxFRHM_BOOLOP:
    case KxFRHM_ADDTRIM:
    case KxFRHM_INSERTMAPPING:
    case KxFRHM_ENUMMAPPEDOBJECTS:
    case KxFRHM_FORCECONCAVE:
    case KxFRBOM_CHANNELLINK: return true;
    default: return false;
    }
}

bool frinsttgIsObject(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
}

int64_t frinsttgDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return frinsttgCreate(cl, obj, p1, p2, args);
    if (!frinsttgIsObject(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    FrinsttgData* d = frinsttgDataOf(obj);
    if (frinsttgForwarded(method)) return d->shared ? KxSendMsgA3(d->shared, method, p1, p2, args) : 0;
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return frinsttgSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return frinsttgTransform(obj, p1, p2, args);
    case KxFROM_TRIMCOPY: {
        void* copy = frinsttgPtr(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) frinsttgDataOf(copy)->flags |= 1;
        return frinsttgWord(copy);
    }
    case KxFROM_ENUMERATE:
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        return d->shared ? KxSendMsgA3(d->shared, method, p1, p2, args) : 1;
    case KxFRHM_FINDBYID:
        if (p1 && KxInheritA3(cl, obj, method, p1, p2, args)) return frinsttgWord(obj);
        return d->shared ? KxSendMsgA3(d->shared, method, p1, p2, args) : 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

int32_t kxInstRegisterTarget(KxApp* app) {
    if (frinsttgClass && KxClassFind(KxCLID_FRINSTTARGET) == frinsttgClass) return 1;
    if (!KxRegisterFrHobClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRHOB), KxCLID_FRINSTTARGET, frinsttgDispatcher,
                                int32_t(sizeof(FrinsttgData) + 8), KxRCA_Name, "kxfrinsttg", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxfrinsttg", __LINE__, 0, "kxraytr: cannot create class %u", KxCLID_FRINSTTARGET);
    frinsttgClass = cl;
    return 1;
}
