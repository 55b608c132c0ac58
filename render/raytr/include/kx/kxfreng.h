// Registration functions of the frame render engine and its rendering-system classes.
#pragma once

#include <cstdint>

#include "kx/kxfrengids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterFRBaseClass(KxApp* app);
KX_API int32_t KxRegisterRenSysClass(KxApp* app);
KX_API int32_t KxRegisterFREngineClass(KxApp* app);
KX_API int32_t KxRegisterScanLineClass(KxApp* app);
