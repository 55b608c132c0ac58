// Helpers shared by the constraint classes of this library.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxIconData;
// A class-wide icon: made on the first request from the icon that data names (16 x 16, depth 8) and
// referenced once; null when it cannot be made (the next request tries again). The icon keeps data,
// so it must be static; its module is set to this library.
void* kxAcIconFetch(void** cache, KxIconData* data);
// Drops the class's reference on the icon and forgets it.
void kxAcIconRelease(void** cache);
// True when obj is a class record (a class message) rather than an object.
inline bool kxAcIsClassRecord(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj);
}

// ---- values of a tag (kxacvalues.cpp) ----
// A packed array holds value i at i x KxSizeofType(type); a tag's buffer holds it at i x array skip in its
// buffer form, where a bool (type 17) is a 32-bit integer and every other type has its packed layout.
// Bytes of one value in a tag's buffer; 0 for a type the constraints do not handle.
int32_t kxAcBufferWidth(int32_t type);
// Bytes of one packed value (KxSizeofType), 0 when unknown.
int32_t kxAcPackedWidth(int32_t type);
// One value from buffer form into packed form (writes kxAcPackedWidth bytes at most); a type not
// listed above is copied as its packed layout.
void kxAcPackOne(uint8_t* packed, int32_t type, const uint8_t* buffer);
// One value from packed form into buffer form.
void kxAcUnpackOne(uint8_t* buffer, int32_t type, const uint8_t* packed);
// Number of doubles of a value (1 for integer and bool types, 0 when unhandled).
int32_t kxAcComponents(int32_t type);
// The value as doubles (packed form), at most 12.
void kxAcToDoubles(double* out, int32_t type, const uint8_t* packed);
// Doubles back into packed form; integer types round to nearest.
void kxAcFromDoubles(uint8_t* packed, int32_t type, const double* in);
// A double as a 32-bit integer, truncated towards zero and held to the integer range (NaN gives 0).
int32_t kxAcToInt(double v);

