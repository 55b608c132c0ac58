// Parts of the primitive class kept in several source files.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// Derived evaluations of a primitive (tangents, normals, frames, extrapolation, lines); handled is set
// when the method is one of them.
int64_t KxPrimEvalMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled);
