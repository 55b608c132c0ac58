// The NURBS mesh class (kxnumesh, 128).
#pragma once

#include <cstdint>

#include "kx/kxnumeshids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterNurbsMeshClass(KxApp* app);
