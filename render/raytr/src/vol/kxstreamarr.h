// Point and knot arrays read from a tag stream, with the number of elements they hold, so that a
// count tag of the same list can be limited to what was actually read.
#pragma once

#include <cstdint>

#include "kx/kxoops.h"

// Largest element count a render class reads from a stream for one array.
constexpr int64_t kxStreamArrayMax = int64_t(1) << 20;

// Reads an array tag's count and elements of `doubles` doubles each into memory from the allocator
// (or KxAllocMem) and remembers its size; 0 on a bad count or a cut stream (nothing kept).
int64_t kxStreamReadArray(int64_t stream, int64_t allocator, KxTagItem* item, int32_t doubles);

// Remembers the element count of an array a reader made from a stream.
void kxStreamArrayNote(const void* array, int64_t count);

// The count limited to the elements of an array read from a stream (unchanged for other arrays).
int64_t kxStreamArrayLimit(const void* array, int64_t count);

// Whether the list carries the tag more than once. Arrays read from a stream are known by the last few read,
// so a list with one array tag always has its length at hand; a repeated one is not trusted.
inline bool kxTagGivenTwice(KxTagItem* list, uint32_t tag) {
    KxTagItem* first = list ? KxTagFind(tag, list) : nullptr;
    return first && KxTagFind(tag, first + 1);
}

// Deletes an object made with the allocator (0: the kernel's memory). An allocator without a free
// function releases its blocks all at once later, so nothing is sent then.
inline void kxVolDeleteWith(void* obj, int64_t allocator) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (obj && (!a || a->free)) KxSendMsgA3(obj, KxRM_DELETE, allocator, 0, nullptr);
}
