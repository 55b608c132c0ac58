// kxvjor3d: the inside of the closed surfaces of one render atom, decided by the ray tracer's
// point-in-solid test over those surfaces.
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kxvolint.h"

namespace {

constexpr uint32_t vjorInvert = 1;   // flags: answers inverted
constexpr uint32_t vjorTrimCopy = 2; // flags: a byte copy sharing the structure

struct VjorData {
    uint32_t flags;
    void* tracer;
    int64_t handle; // the tracer's point-in-solid structure, in the render's memory
};

KxClass* vjorClass = nullptr;

VjorData* vjorDataOf(void* obj) {
    return kxVolData<VjorData>(vjorClass, obj);
}

// Keeps only the surfaces in the atom's list: the structure is built over them alone.
void vjorKeepSurfaces(KxList* list) {
    for (KxNode* n = list->head; n && n->succ;) {
        KxNode* next = n->succ;
        if (!KxObjectIsOfKind(n, KxCLID_SURFACE)) KxRemove(n);
        n = next;
    }
}

int64_t vjorCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    VjorData* d = vjorDataOf(created);
    *d = VjorData{};
    auto* tags = static_cast<KxTagItem*>(args);
    auto* atom = reinterpret_cast<void*>(KxTagVal(tags, KxVJOR3DA_Atom, 0));
    auto* tracer = reinterpret_cast<void*>(KxTagVal(tags, KxVJOR3DA_RayTracer, 0));
    KxList* surfaces = nullptr;
    if (atom && tracer) KxGetAttrs(atom, KxFRAA_Surfaces, &surfaces, KxTAG_END);
    if (!surfaces) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        KX_FAIL("kxvjor3d", __LINE__, 0,
                "kxvjor3d: no atom surfaces (KxVJOR3DA_Atom and KxVJOR3DA_RayTracer needed)");
    }
    vjorKeepSurfaces(surfaces);
    int64_t handle = KxSendMsgA3(tracer, KxRTM_CREATERAYGROUP, p1, 0, surfaces);
    if (!handle) {
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        KX_FAIL("kxvjor3d", __LINE__, 0, "kxvjor3d: the ray tracer could not prepare the inside test");
    }
    d->handle = handle;
    d->tracer = tracer;
    if (KxTagVal(tags, KxFROA_Invert, 0)) d->flags |= vjorInvert;
    return reinterpret_cast<intptr_t>(created);
}

int64_t vjorSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    VjorData* d = vjorDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFROA_Invert) {
            if (method == KxRM_GET) {
                if (item->value) *reinterpret_cast<int32_t*>(item->value) = (d->flags & vjorInvert) ? 1 : 0;
            } else if (item->value) {
                d->flags |= vjorInvert;
            } else {
                d->flags &= ~vjorInvert;
            }
            continue;
        }
        if (item->tag == KxVJOR3DA_RayTracer && method == KxRM_SET) {
            d->tracer = reinterpret_cast<void*>(item->value);
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// The asking tracer's scratch state is used when the caller passes one; otherwise the stored tracer's.
bool vjorInside(const VjorData* d, int64_t p1, const KxVECTOR* p) {
    void* tracer = d->tracer;
    auto* asking = reinterpret_cast<void*>(p1);
    if (asking && KxObjectIsOfKind(asking, KxCLID_RAYTRACER)) tracer = asking;
    if (!tracer || !d->handle || kxVolHasNaN(p)) return false;
    return KxSendMsgA3(tracer, KxRTM_ISINSIDE, d->handle, 0, const_cast<KxVECTOR*>(p)) != 0;
}

int64_t vjorDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return vjorCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    VjorData* d = vjorDataOf(obj);
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return vjorSetGet(cl, obj, method, args);
    case KxFROM_TRIMCOPY: {
        auto* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) vjorDataOf(copy)->flags |= vjorTrimCopy;
        return reinterpret_cast<intptr_t>(copy);
    }
    case KxRM_TRANSFORM:
        if ((d->flags & vjorTrimCopy) || !args || !d->tracer || !d->handle) return 1;
        KxSendMsgA3(d->tracer, KxRTM_TRANSFORMRAYGROUP, d->handle, 0, args);
        return 1;
    case KxFROM_ISINSIDE: {
        if (!args) return 0;
        bool in = vjorInside(d, p1, static_cast<const KxVECTOR*>(args));
        return in != ((d->flags & vjorInvert) != 0) ? 1 : 0;
    }
    case KxFROM_BBOX: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// Registered with the Jordan 3D converter, which creates it.
int32_t kxRegisterVolumeJordan3D(KxApp* app) {
    if (vjorClass && KxClassFind(KxCLID_VJORDAN3D) == vjorClass) return 1;
    if (!KxRegisterFrObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VJORDAN3D, vjorDispatcher,
                                kxVolOwnSize<VjorData>(), KxRCA_Name, "kxvjor3d", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxvjor3d", __LINE__, 0, "kxvjor3d: cannot create class %u", KxCLID_VJORDAN3D);
    vjorClass = cl;
    return 1;
}
