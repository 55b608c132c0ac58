// kxdc: the draw context base. It remembers the task that owns the context and answers every drawing
// message neutrally, so that a back end implements only what it supports.
#include "kx/kxdcids.h"
#include "kx/kxoops.h"

namespace {
struct KxDcData {
    void* ownerTask;
};

KxClass* dcClass = nullptr;

KxDcData* dcDataOf(KxClass* cl, void* obj) {
    return static_cast<KxDcData*>(KxInstData(cl, obj));
}

bool dcIgnoredAttr(uint32_t tag) {
    switch (tag) {
    case KxDCA_CoordSys:
    case KxDCA_Scale:
    case KxDCA_Width:
    case KxDCA_Height:
    case KxDCA_Perspective:
    case 267520:
    case 267521:
    case 267522:
    case KxDCA_MinClipDist:
    case KxDCA_MaxClipDist:
    case KxDCA_GlobalAlpha:
    case KxDCA_NoVertPersp:
    case KxDCA_PixelAspect:
    case KxDCA_BackgroundColor: return true;
    default: return false;
    }
}

int64_t dcSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!dcIgnoredAttr(item->tag) && KxInheritTag(cl, obj, KxRM_SET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t dcGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxDCA_GlobalAlpha) {
            if (item->value) *reinterpret_cast<double*>(item->value) = 1.0;
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// Drawing messages the base answers with 0 and nothing done.
bool dcNeutral(uint32_t method) {
    return (method >= KxDCM_ENABLEBUFFERS && method <= KxDCM_DISABLEBLEND) ||
           (method >= KxDCM_SETSPECULARCOLORRGBA && method <= KxDCM_DISABLETEXTURE) ||
           (method >= KxDCM_RESTOREFROMBACKUP && method <= 267114) || method == 267122;
}

int64_t dcDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) dcDataOf(cl, created)->ownerTask = KxFindTask(nullptr);
        return reinterpret_cast<intptr_t>(created);
    }
    case KxRCM_CLASSFREE:
        if (obj == cl) dcClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_COPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) dcDataOf(cl, copy)->ownerTask = KxFindTask(nullptr);
        return reinterpret_cast<intptr_t>(copy);
    }
    case KxRM_ASSIGN: {
        void* own = dcDataOf(cl, obj)->ownerTask;
        int64_t result = KxInheritA3(cl, obj, method, p1, p2, args);
        dcDataOf(cl, obj)->ownerTask = own;
        return result;
    }
    case KxRM_SET: return dcSet(cl, obj, args);
    case KxRM_GET: return dcGet(cl, obj, args);
    case KxDCM_GETOWNERTHREAD: return reinterpret_cast<intptr_t>(dcDataOf(cl, obj)->ownerTask);
    case KxDCM_RESETLIGHTS:
    case KxDCM_SETCLIPRECT: return 1;
    default: break;
    }
    if (dcNeutral(method)) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterDrawContextClass(KxApp* app) {
    if (dcClass && KxClassFind(KxCLID_DRAWCONTEXT) == dcClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_DRAWCONTEXT, dcDispatcher, int32_t(sizeof(KxDcData)), KxRCA_Name,
                                "kxdc", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon", KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl || cl->hdr.dispatcher != dcDispatcher) return 0;
    dcClass = cl;
    return 1;
}
