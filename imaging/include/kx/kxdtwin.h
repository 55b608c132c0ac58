// Window data type (kxdtwin): rows drawn into a window as they are produced.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterDtWinClass(KxApp* app);
