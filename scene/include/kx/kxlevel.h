// The level class (kxlevel, 143): registration and simulation functions.
#pragma once

#include <cstdint>

#include "kx/kxlevelids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterLevelClass(KxApp* app);
