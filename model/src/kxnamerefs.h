// Cycle guard for objects that list other objects of their kind by name (level material, combination).
#pragma once

#include <cstdint>

#include "kx/kxoops.h"

struct KxNameRefMethods {
    uint32_t find;  // sent to the owner, args a name -> the object of that name or 0
    uint32_t child; // sent to a found object, args a name -> non-zero when it reaches that name
};

// Answers 1 when a listed name equals name or a listed object reaches it, -1 when the search meets an
// owner already being searched (guard raised), else 0. The list holds KxNode entries.
int64_t kxNameRefsFindChild(void* owner, KxList* names, int32_t* guard, const char* name,
                            const KxNameRefMethods& m);
// Puts in parentheses every entry that would close a cycle once the owner is named newName, and
// restores bracketed entries that no longer do; true when any entry changed.
bool kxNameRefsCutCycles(void* owner, KxList* names, const char* newName, const KxNameRefMethods& m);
