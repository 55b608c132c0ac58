// Test plug-in without KxLibraryFree: never loaded.
#include "kxtpshared.h"

KX_API int32_t KxLibraryInit(KxApp* app) {
    kxtpRecord("init", "nofree", 0);
    return 1;
}
