// Function interface of the support library: memory pools, the remember allocator, sorts and
// dynamic arrays.
#pragma once

#include <cstdint>

#include "kx/kxsuppids.h"
#include "kx/kxtypes.h"

struct KxApp;

// ---- memory pool ----

// Routines behind KxMPM_ALLOC and KxMPM_FREE (tags KxMPA_AllocFunc, KxMPA_FreeFunc): called with the
// pool class and the pool; the free routine takes the address the allocation routine returned.
typedef void* (*KxMPoolAllocFunc)(KxClass* cl, void* pool);
typedef int64_t (*KxMPoolFreeFunc)(KxClass* cl, void* pool, void* block);

KX_API int32_t KxRegisterMPoolClass(KxApp* app);

// ---- remember allocator ----
KX_API int32_t KxRegisterRememberClass(KxApp* app);

// ---- sorts ----

// A sort built in its own remember object; read back in key order.
struct KxSortContext;

// order non-zero: ascending; zero: descending. Null when memory runs out.
KX_API KxSortContext* KxBeginSort(int32_t order);
KX_API int32_t KxAddSortItem(KxSortContext* ctx, double key, void* item);
// The string is not copied: it must live until KxEndSort. Letter case is ignored.
KX_API int32_t KxAddSortString(KxSortContext* ctx, const char* key, void* item);
KX_API int32_t KxDoSort(KxSortContext* ctx);
// The next item in key order (its key stored at the address), or null at the end.
KX_API void* KxGetSortItem(KxSortContext* ctx, double* key);
KX_API void* KxGetSortString(KxSortContext* ctx, const char** key);
KX_API void KxEndSort(KxSortContext* ctx);

// ---- dynamic arrays ----
// *array holds count elements of size bytes (null when empty); the routines replace *array.

// Inserts at index (0 .. count); a null element leaves a zero-filled slot. 1, or 0 with the array unchanged.
KX_API int32_t KxArrInsert(void** array, int32_t index, const void* element, int32_t count, int32_t size);
// Removes the element at index (0 .. count - 1). 1, or 0 with the array unchanged.
KX_API int32_t KxArrRemove(void** array, int32_t index, int32_t count, int32_t size);
// Removes every element whose flag byte is non-zero, keeping the order of the rest; returns how many.
KX_API int32_t KxArrRemoveSelected(void** array, const uint8_t* flags, int32_t count, int32_t size);
