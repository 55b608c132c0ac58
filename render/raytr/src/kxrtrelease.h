// Deleting an object whose creation failed after the root made it: through the allocator it was made in.
#pragma once

#include <cstdint>

#include "kx/kxoops.h"

// allocator is creation's p1 (0: the heap). An allocator without a free function keeps its blocks until it
// goes: the delete runs with a free that leaves them, so every class still gives back what it took from the
// heap and nothing of the allocator's is freed elsewhere.
inline void kxRtDeleteCreated(void* created, int64_t allocator) {
    if (!created) return;
    auto* given = reinterpret_cast<KxAllocator*>(allocator);
    KxAllocator keep{};
    if (given && !given->free) {
        keep = *given;
        keep.free = [](void*, void*, uint64_t) {};
        allocator = reinterpret_cast<intptr_t>(&keep);
    }
    KxSendMsgA3(created, KxRM_DELETE, allocator, 0, nullptr);
}

// Gives a block back to the allocator it came from (0: the heap); an allocator without a free function keeps
// it.
inline void kxRtFreeWith(int64_t allocator, void* mem, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (!mem) return;
    if (!a || !a->alloc)
        KxFreeMem(mem);
    else if (a->free)
        a->free(a->userData, mem, size);
}
