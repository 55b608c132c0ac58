// Blocks a surface allocates for itself when its creator gave no allocator: chained behind one head in the
// instance data and freed together when the surface is deleted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/kxoops.h"

struct alignas(16) KxSurfOwnBlock {
    KxSurfOwnBlock* next;
};

inline void* kxSurfOwnAlloc(void* userData, uint64_t size, int32_t flags, KxAllocator*) {
    auto** head = static_cast<KxSurfOwnBlock**>(userData);
    auto* block = static_cast<KxSurfOwnBlock*>(KxAllocMem(sizeof(KxSurfOwnBlock) + size, flags));
    if (!block) return nullptr;
    block->next = *head;
    *head = block;
    return block + 1;
}

// An allocator that chains its blocks behind head.
inline KxAllocator kxSurfOwnAllocator(KxSurfOwnBlock** head) {
    KxAllocator a{};
    a.alloc = kxSurfOwnAlloc;
    a.free = nullptr;
    a.userData = head;
    return a;
}

inline void kxSurfOwnFree(KxSurfOwnBlock** head) {
    while (KxSurfOwnBlock* b = *head) {
        *head = b->next;
        KxFreeMem(b);
    }
}
