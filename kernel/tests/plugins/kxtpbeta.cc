// Test plug-in with a file name in capitals: registers class 900002 and records its init and free.
#include "kxtpshared.h"

KX_API int32_t KxLibraryInit(KxApp* app) {
    bool ok = kxtpRegister(900002, "kxtpbeta");
    kxtpRecord("init", "beta", 900002);
    return ok ? 1 : 0;
}

KX_API void KxLibraryFree(KxApp* app) {
    kxtpRecord("free", "beta", 900002);
}
