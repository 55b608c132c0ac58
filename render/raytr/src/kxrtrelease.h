// Deleting an object whose creation failed after the root made it: through the allocator it was made in.
#pragma once

#include <cstdint>

#include "kx/kxoops.h"

// The allocator word to delete a failed creation with: allocator itself (creation's p1, 0 for the heap), or
// for one without a free function *keep, a copy whose free leaves the blocks with it until it goes. So every
// class still gives back what it took from the heap and nothing of the allocator's is freed elsewhere.
inline int64_t kxRtReleaseWith(int64_t allocator, KxAllocator* keep) {
    auto* given = reinterpret_cast<KxAllocator*>(allocator);
    if (!given || given->free) return allocator;
    *keep = *given;
    keep->free = [](void*, void*, uint64_t) {};
    return reinterpret_cast<intptr_t>(keep);
}

// Deletes an object whose creation failed after the root made it, through the allocator it was made in.
inline void kxRtDeleteCreated(void* created, int64_t allocator) {
    if (!created) return;
    KxAllocator keep{};
    KxSendMsgA3(created, KxRM_DELETE, kxRtReleaseWith(allocator, &keep), 0, nullptr);
}

// Gives a block back to its allocator (0: the heap); one without a free function keeps it.
inline void kxRtFreeWith(int64_t allocator, void* mem, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (!mem) return;
    if (!a || !a->alloc)
        KxFreeMem(mem);
    else if (a->free)
        a->free(a->userData, mem, size);
}
