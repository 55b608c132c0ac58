// kxacpnuvw (2316): the constraint point deformers put on a target's points; it hands the target's point
// normals and UVW coordinates to its key object's method.
#include <dlfcn.h>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxprimint.h"

namespace {

struct AcpnClassState {
    KxClass* cl = nullptr;
    void* icon = nullptr;
};
AcpnClassState acpnState;
void* acpnModule = nullptr;
KxIconData acpnIconData = {"kxobj/acpnuvw", &acpnModule};

void* acpnIcon() {
    if (acpnState.icon) return acpnState.icon;
    if (!acpnModule) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&KxRegisterAcPointNormalUVWClass), &info))
            acpnModule = info.dli_fbase;
    }
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &acpnIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (icon) KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    acpnState.icon = icon;
    return icon;
}

int64_t acpnApply(KxClass* cl, void* obj, int64_t p2, KxMsgArgs args) {
    int32_t method = 0;
    double weight = 0;
    KxTagItem q[] = {{KxACONSTRA_InputMth, 0, reinterpret_cast<intptr_t>(&method)},
                     {KxACONSTRA_Weight, 0, reinterpret_cast<intptr_t>(&weight)},
                     {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    auto* rec = reinterpret_cast<KxAcEvalRecord*>(p2);
    void* target = rec ? rec->object : nullptr;
    if (!target || !method || !(weight > KxDBL_MINNORM)) return 1;
    auto* key = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxACONSTRM_GETINPUTOBJ, 0, 0, nullptr));
    if (!key) return 0;
    void* arrays[2];
    arrays[0] = reinterpret_cast<void*>(KxSendMsgA3(target, KxPRIMM_GETPOINTNORMALS, 0, 0, nullptr));
    arrays[1] = reinterpret_cast<void*>(KxSendMsgA3(target, KxPRIMM_GETPOINTUVWS, 0, 0, nullptr));
    int64_t r = KxSendMsgA3(key, uint32_t(method), reinterpret_cast<intptr_t>(target),
                            reinterpret_cast<intptr_t>(arrays), args);
    if (arrays[0]) KxSendMsgA3(target, KxPRIMM_FREEPOINTNORMALS, 0, 0, arrays[0]);
    if (arrays[1]) KxSendMsgA3(target, KxPRIMM_FREEPOINTUVWS, 0, 0, arrays[1]);
    return r;
}

int64_t acpnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (acpnState.icon) KxSendMsgA3(acpnState.icon, KxRM_UNREF, 0, 0, nullptr);
        acpnState.icon = nullptr;
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            acpnState.icon = nullptr;
            acpnState.cl = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxRA_Icon) {
                if (item->value) *reinterpret_cast<void**>(item->value) = acpnIcon();
                continue;
            }
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    case KxRM_ASSIGN:
        if (args)
            *static_cast<uint16_t*>(KxInstData(cl, obj)) = *static_cast<uint16_t*>(KxInstData(cl, args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxACONSTRM_STOREVALUES:
    case KxACONSTRM_ISMODIFIER: return 1;
    case KxACONSTRM_EVALUATE: return acpnApply(cl, obj, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterAcPointNormalUVWClass(KxApp* app) {
    if (acpnState.cl && KxClassFind(KxCLID_ACPNUVW) == acpnState.cl) return 1;
    if (!KxRegisterAcConstrClass(app)) return 0;
    KxClass* cl = KxClassFind(KxCLID_ACPNUVW);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_ACCONSTR), KxCLID_ACPNUVW, acpnDispatcher, 2, KxRCA_Name,
                           "kxacpnuvw", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1,
                           KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacpnuvw", __LINE__, 0, "kxacpnuvw: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACPNUVW), int32_t(KxCLID_ACCONSTR));
    acpnState.cl = cl;
    return 1;
}
