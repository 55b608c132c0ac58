// Test plug-in whose initialisation registers class 900003 and then fails.
#include "kxtpshared.h"

KX_API int32_t KxLibraryInit(KxApp* app) {
    kxtpRegister(900003, "kxtpfail");
    kxtpRecord("init", "fail", 900003);
    return 0;
}

KX_API void KxLibraryFree(KxApp* app) {
    kxtpRecord("free", "fail", 900003);
}
