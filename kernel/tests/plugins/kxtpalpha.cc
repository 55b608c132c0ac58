// Test plug-in: registers class 900001 and records its init and free.
#include "kxtpshared.h"

KX_API int32_t KxLibraryInit(KxApp* app) {
    bool ok = kxtpRegister(900001, "kxtpalpha");
    kxtpRecord("init", "alpha", 900001);
    return ok ? 1 : 0;
}

KX_API void KxLibraryFree(KxApp* app) {
    kxtpRecord("free", "alpha", 900001);
}
