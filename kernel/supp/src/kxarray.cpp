// Dynamic arrays of fixed-size elements addressed through a pointer variable.
#include <cstring>

#include "kxsuppint.h"

namespace {
// The caller's record of the array must be consistent before anything is copied.
bool validArray(void** array, int32_t count, int32_t size) {
    if (!array) KX_FAIL("kxarray", __LINE__, false, "No array variable");
    if (count < 0 || size < 0)
        KX_FAIL("kxarray", __LINE__, false, "Bad array count %d or size %d", count, size);
    if (!*array && count > 0)
        KX_FAIL("kxarray", __LINE__, false, "Array of %d elements has no memory", count);
    return true;
}
} // namespace

KX_API int32_t KxArrInsert(void** array, int32_t index, const void* element, int32_t count, int32_t size) {
    if (!validArray(array, count, size)) return 0;
    if (index < 0 || index > count) return 0;
    uint64_t bytes = uint64_t(size);
    auto* grown = static_cast<char*>(KxAllocMem((uint64_t(count) + 1) * bytes, 0));
    if (!grown) return 0;
    auto* old = static_cast<char*>(*array);
    if (old) {
        memcpy(grown, old, uint64_t(index) * bytes);
        memcpy(grown + (uint64_t(index) + 1) * bytes, old + uint64_t(index) * bytes,
               uint64_t(count - index) * bytes);
        KxFreeMem(old);
    }
    char* gap = grown + uint64_t(index) * bytes;
    if (element)
        memcpy(gap, element, bytes);
    else
        memset(gap, 0, bytes);
    *array = grown;
    return 1;
}

KX_API int32_t KxArrRemove(void** array, int32_t index, int32_t count, int32_t size) {
    if (!validArray(array, count, size)) return 0;
    if (!*array || index < 0 || index >= count) return 0;
    if (count == 1) {
        KxFreeMem(*array);
        *array = nullptr;
        return 1;
    }
    uint64_t bytes = uint64_t(size);
    auto* shrunk = static_cast<char*>(KxAllocMem((uint64_t(count) - 1) * bytes, 0));
    if (!shrunk) return 0;
    auto* old = static_cast<char*>(*array);
    memcpy(shrunk, old, uint64_t(index) * bytes);
    memcpy(shrunk + uint64_t(index) * bytes, old + (uint64_t(index) + 1) * bytes,
           uint64_t(count - index - 1) * bytes);
    KxFreeMem(old);
    *array = shrunk;
    return 1;
}

KX_API int32_t KxArrRemoveSelected(void** array, const uint8_t* flags, int32_t count, int32_t size) {
    if (!validArray(array, count, size)) return 0;
    if (!*array || count == 0) return 0;
    if (!flags) KX_FAIL("kxarray", __LINE__, 0, "No selection flags");
    uint64_t bytes = uint64_t(size);
    auto* base = static_cast<char*>(*array);
    int32_t kept = count;
    // From the back, so each move shifts only the kept elements behind the removed one.
    for (int32_t i = count - 1; i >= 0; i--) {
        if (!flags[i]) continue;
        memmove(base + uint64_t(i) * bytes, base + (uint64_t(i) + 1) * bytes, uint64_t(kept - i - 1) * bytes);
        kept--;
    }
    int32_t removed = count - kept;
    if (kept == 0) {
        KxFreeMem(base);
        *array = nullptr;
    } else if (removed > 0) {
        // A failed shrink keeps the larger block, which still holds the kept elements in front.
        if (void* shrunk = KxReAllocMem(base, uint64_t(count) * bytes, uint64_t(kept) * bytes, 0))
            *array = shrunk;
    }
    return removed;
}
