// The NURBS curve class (kxnurbs, 130).
#pragma once

#include <cstdint>

#include "kx/kxnurbsids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterNurbsClass(KxApp* app);
