// Internal helpers shared by the classes of kxdtype.
#pragma once

#include <cstdint>

#include "kxconvert.h"

// The typed row protocol of the base class: converts between the caller's format and the object's.
int64_t kxDtypeSetRow(void* obj, int64_t row, void* buffer, const KxRowFormat& caller);
int64_t kxDtypeGetRow(void* obj, int64_t row, void* buffer, const KxRowFormat& caller);
// KxDTYPEM_VECTORIZE: traces the data type into polylines and points handed to the caller's hooks.
int64_t kxDtypeVectorize(void* obj, int64_t progress, void* tags);
