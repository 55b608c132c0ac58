// Small queries shared by the kernel's object tests.
#pragma once

#include "kx/kxoops.h"

// The error code an object reports, or -1.
inline int32_t errorOf(void* obj) {
    int32_t code = -1;
    KxGetAttrs(obj, KxRA_Error, &code, KxTAG_END);
    return code;
}

// Live task objects.
inline int32_t taskCount() {
    int32_t n = -1;
    KxGetClassAttrs(KxCLID_TASK, KxRCA_InstanceCount, &n, KxTAG_END);
    return n;
}
