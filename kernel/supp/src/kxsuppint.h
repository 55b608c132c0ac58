// Instance records of the support library, shared with its tests.
#pragma once

#include <type_traits>

#include "kx/kxoops.h"
#include "kx/kxsupp.h"

// kxmpool: a block is a KxNode header of kMPoolHeader bytes, then the element.
constexpr int32_t kMPoolHeader = 32;
static_assert(sizeof(KxNode) <= kMPoolHeader, "the list links fit the block header");

struct KxMPoolData {
    int32_t limit;
    int32_t size;
    int32_t blockCount;
    KxList freeList;
    KxList usedList;
};
static_assert(std::is_trivially_copyable_v<KxMPoolData>, "instance data is copied byte-wise");

// kxrememb: a chunk is an 8-byte link, then its data area; a large block a 16-byte header
// (link, requested size), then the bytes.
struct KxRememberData {
    void* chunks;
    int32_t fill;
    void* large;
    int32_t size;
    int32_t limit;
    int32_t total;
    int64_t totalUsed;
    int32_t chunkCapacity; // data bytes of the newest chunk, which a later KxREMA_Size does not change
};
static_assert(std::is_trivially_copyable_v<KxRememberData>, "instance data is copied byte-wise");

// Sorts: nodes of groups of at most nine entries; leaves have count 0.
struct KxSortNode {
    KxSortNode* next;
    void* child; // inner node: first node of its child group; leaf: the caller's item
    double number;
    const char* string;
    int32_t count;
};
static_assert(sizeof(KxSortNode) == 40, "a node is 40 bytes");

struct KxSortContext {
    void* remember;
    KxAllocator alloc;
    KxSortNode* first;
    KxSortNode* cursor;
    int32_t count;
    int32_t ascending;
};
