// kxfrmspl: mesh mapping; a point's surface coordinates looked up through a mesh laid out in the uv plane.
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"

namespace {
struct FrmsplData {
    KxList children;        // surfaces of the mesh in the parameter plane
    void* tracer;           // the render's ray tracer
    KxAllocator* allocator; // the render's allocator
    void* tree;             // ray group over the children, built at the end
};
static_assert(std::is_trivially_copyable_v<FrmsplData>, "instance data is copied byte-wise");

KxClass* frmsplClass = nullptr;
KxApp* frmsplApp = nullptr;
int32_t frmsplMapCoordSlot = 0; // "Map coords" value pointer in a ray sample
int32_t frmsplUVSlot = 0;       // "UV coords" value pointer in a ray sample

// The kernel rounds own sizes to four bytes only: the record is placed at the next 8-byte boundary.
inline FrmsplData* frmsplDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frmsplClass, obj));
    return reinterpret_cast<FrmsplData*>((at + 7) & ~uintptr_t(7));
}

inline KxVECTOR* frmsplValue(void* sample, int32_t slot) {
    return sample && slot ? *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample) + slot) : nullptr;
}

int64_t frmsplCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* frame = reinterpret_cast<void*>(p2);
    void* tracer = nullptr;
    if (frame) KxGetAttrs(frame, KxFRA_RayTracer, &tracer, KxTAG_END);
    if (!tracer) KX_FAIL("kxfrmspl", 120, 0, "%s", "kxfrmspl: the frame render object has no ray tracer");
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrmsplData* d = frmsplDataOf(created);
    KxNewList(&d->children);
    d->tracer = tracer;
    d->allocator = reinterpret_cast<KxAllocator*>(p1);
    d->tree = nullptr;
    return reinterpret_cast<intptr_t>(created);
}

int64_t frmsplSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    return result;
}

int64_t frmsplEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmsplData* d = frmsplDataOf(obj);
    void* sample = args ? *static_cast<void**>(args) : nullptr;
    KxVECTOR* mapCoords = frmsplValue(sample, frmsplMapCoordSlot);
    const KxVECTOR* uv = frmsplValue(sample, frmsplUVSlot);
    if (mapCoords && uv) {
        KxVECTOR start{uv->x, uv->y, -1.0};
        // Without a tree (no end, or a failed one) nothing can be hit.
        if (d->tree)
            KxSendMsgA3(d->tracer, KxRTM_PROJECTUV, reinterpret_cast<intptr_t>(d->tree),
                        reinterpret_cast<intptr_t>(&start), mapCoords);
        else
            *mapCoords = KxVECTOR{-1.0, -1.0, -1.0};
    }
    return KxInheritA3(cl, obj, KxFROM_EVALUATE, p1, p2, args);
}

int64_t frmsplAllReady(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmsplData* d = frmsplDataOf(obj);
    int64_t all = 1;
    for (KxNode* n = d->children.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, KxFROM_ALLREADY, p1, p2, args)) all = 0;
    if (!KxInheritA3(cl, obj, KxFROM_ALLREADY, p1, p2, args)) all = 0;
    return all;
}

int64_t frmsplAddObject(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxfrmspl", 200, 0, "%s", "kxfrmspl: no surface to add");
    KxAddHead(&frmsplDataOf(obj)->children, args);
    return 1;
}

int64_t frmsplEnd(void* obj) {
    FrmsplData* d = frmsplDataOf(obj);
    d->tree = reinterpret_cast<void*>(KxSendMsgA3(d->tracer, KxRTM_CREATERAYGROUP,
                                                  reinterpret_cast<intptr_t>(d->allocator), 0, &d->children));
    return d->tree ? reinterpret_cast<intptr_t>(obj) : 0;
}

int64_t frmsplDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return frmsplCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return frmsplSetGet(cl, obj, method, args);
    case KxFROM_EVALUATE: return frmsplEvaluate(cl, obj, p1, p2, args);
    case KxFROM_ALLREADY: return frmsplAllReady(cl, obj, p1, p2, args);
    case KxFRHM_ADDOBJECT: return frmsplAddObject(obj, args);
    case KxFRHM_END: return frmsplEnd(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t frmsplInstall(uint32_t channelClass) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                    KxArgWord(int64_t(channelClass))));
}
} // namespace

KX_API int32_t KxRegisterFrMapMeshClass(KxApp* app) {
    if (frmsplClass && KxClassFind(KxCLID_FRMAPMESH) == frmsplClass) return 1;
    frmsplApp = app;
    if (!KxRegisterFrMappingClass(app) || !KxRegisterRaySampleClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterMSCChannelClass(app))
        return 0;
    int32_t mapCoords = frmsplInstall(KxCLID_MATSPCOORDCHANNEL);
    int32_t uv = frmsplInstall(KxCLID_LSCCHANNEL);
    if (!mapCoords || !uv)
        KX_FAIL("kxfrmspl", 300, 0, "%s", "kxfrmspl: the coordinate channels cannot be installed");
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_FRMAPPING), KxCLID_FRMAPMESH, frmsplDispatcher,
                      int32_t(sizeof(FrmsplData) + 8), KxRCA_Name, "kxfrmspl", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    frmsplMapCoordSlot = mapCoords;
    frmsplUVSlot = uv;
    frmsplClass = cl;
    return 1;
}
