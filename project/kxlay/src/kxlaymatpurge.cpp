// kxlayer unused materials: a material nothing in the scene uses, directly or through other used
// materials, is marked, and deleted on a purge. Material libraries are never marked.
#include "kx/kxmatids.h"
#include "kx/kxttagids.h"
#include "kxlayint.h"

namespace {

bool matIsLibrary(void* m) {
    return KxObjectIsOfKind(m, KxCLID_MATERIALLIBRARY) != 0;
}

bool matMarked(void* m) {
    int32_t v = 0;
    KxGetAttrs(m, KxMATBASEA_NotUsed, &v, KxTAG_END);
    return v != 0;
}

void* matSender(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_SenderObject, 0));
}

struct MatUse {
    void* material;
    const char* name;
    bool skipMarked;
    bool used;
};

int64_t matUsesHook(void* o, int64_t data) {
    auto* use = reinterpret_cast<MatUse*>(data);
    if (use->skipMarked && (o == use->material || matMarked(o))) return 1;
    if (!KxSendMsgA3(o, KxTTM_USESMATERIAL, KxLayPtr(use->material), 0, const_cast<char*>(use->name)))
        return 1;
    use->used = true;
    return 0;
}

int64_t matMarkOne(KxLayData* d, KxMsgArgs args) {
    void* m = matSender(args);
    if (!m || !d->prims || matIsLibrary(m) || matMarked(m)) return 1;
    const char* name = nullptr;
    KxGetAttrs(m, KxRA_Name, &name, KxTAG_END);
    MatUse use{m, name, false, false};
    KxSendMsg(d->prims, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &matUsesHook, KxRA_HookData, &use, KxTAG_END);
    if (use.used) return 1;
    use.skipMarked = true;
    if (d->materials)
        KxSendMsg(d->materials, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &matUsesHook, KxRA_HookData, &use, KxTAG_END);
    if (use.used) return 1;
    KxSetAttrs(m, KxMATBASEA_NotUsed, 1, KxTAG_END);
    if (auto* counter = reinterpret_cast<int32_t*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_HookData, 0)))
        ++*counter;
    return 1;
}

void matPass(void* obj, KxLayData* d, uint32_t method, int32_t* counter) {
    KxSendMsg(d->materials, KxLLAYM_OOENUM, KxRA_TargetObject, obj, KxRA_TargetMethod, int32_t(method),
              KxRA_HookData, counter, KxTAG_END);
}

// Both layers' locks, each unless the caller holds it, taken in ascending address order as every
// lock over several sub-layers of a project is.
void matLock(KxLayData* d, bool matsHeld, bool primsHeld, bool lock) {
    struct One {
        void* layer;
        bool exclusive;
        bool held;
    } both[2] = {{d->prims, false, primsHeld}, {d->materials, true, matsHeld}};
    if (reinterpret_cast<uintptr_t>(both[1].layer) < reinterpret_cast<uintptr_t>(both[0].layer)) {
        One t = both[0];
        both[0] = both[1];
        both[1] = t;
    }
    if (lock) {
        for (const One& o : both)
            if (!o.held) o.exclusive ? KxLayLock(o.layer) : KxLayLockShared(o.layer);
    } else {
        for (int32_t i = 1; i >= 0; i--)
            if (!both[i].held) KxLayRelease(both[i].layer);
    }
}

int64_t matPurge(void* obj, KxLayData* d, bool remove, bool matsHeld, bool primsHeld) {
    if (!d->materials || !d->prims) return KxLayPtr(obj);
    matLock(d, matsHeld, primsHeld, true);
    matPass(obj, d, KxLAYM_CLEARMATERIALMARK, nullptr);
    bool any = false;
    for (int32_t counter = 1; counter > 0;) {
        counter = 0;
        matPass(obj, d, KxLAYM_MARKUNUSEDMATERIAL, &counter);
        any = any || counter > 0;
    }
    if (remove && any) matPass(obj, d, KxLAYM_DELETEMARKEDMATERIAL, nullptr);
    matLock(d, matsHeld, primsHeld, false);
    return KxLayPtr(obj);
}

} // namespace

int64_t KxLayMaterialMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, KxMsgArgs args,
                             bool* handled) {
    *handled = true;
    switch (method) {
    case KxLAYM_CLEARMATERIALMARK:
        if (void* m = matSender(args); m && !matIsLibrary(m)) KxSetAttrs(m, KxMATBASEA_NotUsed, 0, KxTAG_END);
        return 1;
    case KxLAYM_MARKUNUSEDMATERIAL: return matMarkOne(d, args);
    case KxLAYM_DELETEMARKEDMATERIAL:
        if (void* m = matSender(args); m && d->materials && !matIsLibrary(m) && matMarked(m))
            KxSendMsgA3(d->materials, KxOLAYM_DELETEOBJECT, 0, 0, m);
        return 1;
    case KxLAYM_PURGEMATERIALS: return matPurge(obj, d, true, false, false);
    case KxLAYM_MARKUNUSEDMATERIALS: return matPurge(obj, d, false, p1 != 0, KxLayPtr(args) != 0);
    default: *handled = false; return 0;
    }
}
