// Class, method and attribute ids of the support library. Numbers are fixed forever:
// a method of class C is C*1000+n, an attribute C*1000+500+n. Never reuse a retired number.
#pragma once

#include <cstdint>

// ---- memory pool (kxmpool) ----
constexpr uint32_t KxCLID_MPOOL = 38;
constexpr uint32_t KxMPM_ALLOC = 38001;     // -> block (element size bytes) or 0
constexpr uint32_t KxMPM_FREE = 38002;      // args slot 0 the block (0 ignored) -> 0
constexpr uint32_t KxMPA_Limit = 38501;     // C/G int32: freed blocks kept for reuse
constexpr uint32_t KxMPA_Size = 38502;      // C/G int32: usable bytes of each block
constexpr uint32_t KxMPA_AllocFunc = 38503; // G KxMPoolAllocFunc
constexpr uint32_t KxMPA_FreeFunc = 38504;  // G KxMPoolFreeFunc

// ---- remember allocator (kxrememb) ----
constexpr uint32_t KxCLID_REMEMBER = 300;
constexpr uint32_t KxREMM_ALLOC = 300000;     // p1 size (32-bit), args slot 0 flags -> zero-filled block or 0
constexpr uint32_t KxREMM_FREE = 300001;      // releases every block at once -> 0
constexpr uint32_t KxREMA_Avail = 300500;     // G int32: fill offset in the newest chunk
constexpr uint32_t KxREMA_Size = 300501;      // C/S/G int32: data bytes of a chunk
constexpr uint32_t KxREMA_Limit = 300502;     // C/S/G int32: requests of at least this get their own block
constexpr uint32_t KxREMA_Total = 300503;     // C/S/G int32: bytes requested since creation or release
constexpr uint32_t KxREMA_TotalUsed = 300504; // G int64: always 0
constexpr uint32_t KxREMA_MemKey = 300505;    // G void*: the key (user data of the allocator)
constexpr uint32_t KxREMA_Allocator = 300506; // G fills the KxAllocator at the address
