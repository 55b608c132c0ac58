// Render-side converters of the analytic shapes, registered as shells (id, name, superclass) until their
// own issues build them: each keeps the tags of its own range and passes every other message on.
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeshellids.h"
#include "kxrtshells.h"

namespace {

constexpr KxShapeShellRow shapeShellRows[] = {
    {KxCLID_CSPHERE, "kxcspher", KxCLID_FRBASEOBJECT},
    {KxCLID_CCYLINDER, "kxccyl", KxCLID_FRBASEOBJECT},
    {KxCLID_CCONE, "kxccone", KxCLID_FRBASEOBJECT},
    {KxCLID_CHYPERBOL, "kxchyp", KxCLID_FRBASEOBJECT},
    {KxCLID_CPOLYMID, "kxcpmid", KxCLID_FRBASEOBJECT},
};

// SET and GET: the tags of the class's own range are taken (and not kept), the rest go on.
int64_t shapeShellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object || (method != KxRM_SET && method != KxRM_GET))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    uint32_t first = cl->hdr.clid * 1000 + 500, last = cl->hdr.clid * 1000 + 999;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag >= first && item->tag <= last) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int32_t shapeShellSuper(KxApp* app, uint32_t super) {
    if (KxClassFind(super)) return 1;
    if (super == KxCLID_FRBASEOBJECT) return KxRegisterFrBaseObjectClass(app);
    if (super == KxCLID_FROBJECT) return KxRegisterFrObjectClass(app);
    return kxRtShellRegister(app, super);
}

int32_t shapeShellRegister(KxApp* app, uint32_t clid) {
    if (KxClassFind(clid)) return 1;
    for (const KxShapeShellRow& r : shapeShellRows) {
        if (r.clid != clid) continue;
        if (!shapeShellSuper(app, r.super)) return 0;
        KxClass* cl = KxClassCreate(int32_t(r.super), r.clid, shapeShellDispatcher, 0, KxRCA_Name, r.name,
                                    KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1,
                                    KxRCA_Version, 1, KxTAG_END);
        if (!cl)
            KX_FAIL("kxshapeshells", __LINE__, 0, "kxraytr: cannot create class %u with superclass %u",
                    r.clid, r.super);
        return 1;
    }
    KX_FAIL("kxshapeshells", __LINE__, 0, "kxraytr: class %u is not a shape converter", clid);
}

} // namespace

KX_API const KxShapeShellRow* KxShapeShellRows(int32_t* count) {
    if (count) *count = int32_t(sizeof(shapeShellRows) / sizeof(shapeShellRows[0]));
    return shapeShellRows;
}

KX_API int32_t KxRegisterCSphereClass(KxApp* app) {
    return shapeShellRegister(app, KxCLID_CSPHERE);
}
KX_API int32_t KxRegisterCCylinderClass(KxApp* app) {
    return shapeShellRegister(app, KxCLID_CCYLINDER);
}
KX_API int32_t KxRegisterCConeClass(KxApp* app) {
    return shapeShellRegister(app, KxCLID_CCONE);
}
KX_API int32_t KxRegisterCHyperbolClass(KxApp* app) {
    return shapeShellRegister(app, KxCLID_CHYPERBOL);
}
KX_API int32_t KxRegisterCPolymidClass(KxApp* app) {
    return shapeShellRegister(app, KxCLID_CPOLYMID);
}
