// Quadric surface classes not built yet, registered as shells in their own place (id, name, superclass
// 406); each is replaced by its own class file.
#include "kxqdrint.h"

namespace {

struct QdrShellRow {
    uint32_t clid;
    const char* name;
};

const QdrShellRow qdrShellRows[] = {
    {KxCLID_SCYLINDER2, "kxscyl2"},
    {KxCLID_SCONE2, "kxscone2"},
};

int64_t qdrShellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int32_t qdrShellRegister(KxApp* app, uint32_t clid) {
    if (!KxRegisterSurfClass(app)) return 0;
    for (const QdrShellRow& r : qdrShellRows)
        if (r.clid == clid) return kxQdrClass(clid, r.name, qdrShellDispatcher, 0) ? 1 : 0;
    KX_FAIL("kxqdrshells", __LINE__, 0, "kxraytr: class %u is not a quadric shell", clid);
}

} // namespace

KX_API int32_t KxRegisterSurfaceCylinder2Class(KxApp* app) {
    return qdrShellRegister(app, KxCLID_SCYLINDER2);
}
KX_API int32_t KxRegisterSurfaceCone2Class(KxApp* app) {
    return qdrShellRegister(app, KxCLID_SCONE2);
}
