// The constructor base class (kxconstructor, 1810).
#pragma once

#include <cstdint>

#include "kx/kxconstrids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Needs the level class registered first.
KX_API int32_t KxRegisterConstructorClass(KxApp* app);
