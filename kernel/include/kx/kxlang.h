// Programming-language class (kxprglng): registration, the name-mapper contract of the symbol tables,
// and the path walker of attribute paths.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// Name function of a symbol table: the name of an id of the given kind (1 class, 2 method, 3 attribute),
// owned by the table, or null when the id is unknown.
typedef const char* (*KxPrgLngNameFn)(uint32_t id, int32_t kind);
// Type function: clears the low 32 bits of the four words, then writes the type ids (attribute: its type
// in the first word; method: result, p1, p2, args); non-zero when it knows the id.
typedef int32_t (*KxPrgLngTypeFn)(uint32_t id, int32_t kind, int64_t* w0, int64_t* w1, int64_t* w2,
                                  int64_t* w3);

// Registers the class, makes the mapper table and installs the class as the root's name service.
KX_API int32_t KxRegisterPrgLngClass(KxApp* app);

// Copies the text up to the next "." (or the whole rest) into out (room for the rest of the path), moves
// the cursor past that "." and sets last to 1 when no "." followed. Returns the length of the part.
KX_API int32_t KxParseNext(char** cursor, char* out, int32_t* last);
