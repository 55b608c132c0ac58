// kxmatlay: the material layer, a list layer of materials that tells one observer of their changes and
// lets each material find the others by name.
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kxlayobserver.h"
#include "kxobjlayint.h"

namespace {

struct MatLayData {
    KxLayObserver observer;
};

KxClass* matlayClass = nullptr;
KxLayIgnoreTable matlayIgnored;

int64_t matlaySet(KxClass* cl, void* obj, MatLayData* m, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (KxLayObserverTake(&m->observer, item, KxMATLAYERA_NotifyObj, KxMATLAYERA_NotifyMth)) continue;
        if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxOlayPtr(item);
    }
    return result;
}

bool matlayMember(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_MATERIALBASE);
}

int64_t matlayDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) matlaySet(cl, created, static_cast<MatLayData*>(KxInstData(cl, created)), args, true);
        return KxOlayPtr(created);
    }
    if (KxOlayIsClassCall(obj)) {
        if (method == KxRCM_CLASSFREE) {
            KxLayIgnoreFree(&matlayIgnored);
            if (obj == cl) KxLayDropClassIcon(KxLayIconMaterial, false);
        }
        if (method == KxRCM_FREECACHE) {
            KxLayDropClassIcon(KxLayIconMaterial, true);
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    auto* m = static_cast<MatLayData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_SET: return matlaySet(cl, obj, m, args, false);
    case KxRM_GET: return KxLayGetWithIcon(cl, obj, args, KxLayIconMaterial);
    case KxOLAYM_INSERT: {
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (matlayMember(args))
            KxSetAttrs(args, KxMATBASEA_AlsoChangesObj, obj, KxMATBASEA_FindMatByNameObj, obj,
                       KxMATBASEA_FindMatByNameMethod, KxOLAYM_FINDBYNAME, KxTAG_END);
        return r;
    }
    case KxOLAYM_REMOVE:
        if (matlayMember(args))
            KxSetAttrs(args, KxMATBASEA_AlsoChangesObj, nullptr, KxMATBASEA_FindMatByNameObj, nullptr,
                       KxTAG_END);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxMATLAYERM_MATERIALCHANGED:
        return KxLayMemberChanged(cl, obj, &m->observer, &matlayIgnored, p1, p2, args);
    case KxMATLAYERM_IGNORECHANGES:
        return KxLayIgnoreAdd(&matlayIgnored, p1, static_cast<const uint32_t*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterMaterialLayerClass(KxApp* app) {
    if (matlayClass && KxClassFind(KxCLID_MATERIALLAYER) == matlayClass) return 1;
    if (!KxRegisterMaterialBaseClass(app) || !KxRegisterListLayerClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LISTLAYER), KxCLID_MATERIALLAYER, matlayDispatcher,
                                int32_t(sizeof(MatLayData)), KxRCA_Name, "kxmatlay", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxlayer", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxmatlay", __LINE__, 0, "kxmatlay: cannot create class %d with superclass %d",
                int32_t(KxCLID_MATERIALLAYER), int32_t(KxCLID_LISTLAYER));
    KxSetClassAttrs(KxCLID_MATERIALBASE, KxMATBASECA_ChangedMethod, KxMATLAYERM_MATERIALCHANGED, KxTAG_END);
    matlayClass = cl;
    return 1;
}
