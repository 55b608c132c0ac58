// Helpers shared by the particle renderers: memory, stream arrays with their lengths, ray-sample slots,
// per-particle channel lists and the z-buffer pixel.
#pragma once

#include <cstdint>

#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxfrpartids.h"
#include "kx/kxmath.h"
#include "kx/kxvecops.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"

// Largest particle count an item takes: its copies stay addressable in 32-bit indices.
constexpr int64_t kxPartMaxCount = int64_t(1) << 24;
// Largest array a tag stream carries (the render base object's bound).
constexpr int64_t kxPartMaxStreamCount = int64_t(1) << 20;

// The allocator an item copies with: the creation's, or one whose blocks go with the item.
KxAllocator* kxPartAllocator(void* item);
void* kxPartAlloc(void* item, uint64_t size);
// Ends an item whose creation failed; one living in a creation's allocator stays there.
void kxPartDiscard(void* item);
// A copy of count elements of size bytes, or null (count 0 or source null answer null as well).
void* kxPartCopy(void* item, const void* src, int64_t count, uint64_t size, bool* failed);

// Array tags read from a stream remember their length, so that a count tag from the same stream cannot
// make creation copy past them. doubles: per element.
int64_t kxPartReadArray(int64_t stream, int64_t alloc, KxTagItem* item, int32_t doubles);
// count limited to the length of an array read from a stream (unchanged for other arrays).
int64_t kxPartArrayLimit(const void* array, int64_t count);
// Writes an array tag of count elements (nothing for a null array).
int64_t kxPartWriteArray(int64_t stream, KxTagItem* item, int64_t count, int32_t doubles);
int64_t kxPartLongTag(uint32_t method, int64_t stream, KxTagItem* item);
int64_t kxPartFloatTag(uint32_t method, int64_t stream, int64_t alloc, KxTagItem* item);

// Registers and installs the channels of the point, line and disc renderers; false on a refusal.
bool kxPartInstallPointChannels(KxApp* app);

// Ray-sample slot offsets of the channels the family installs (0 when not installed).
struct KxPartSlots {
    int32_t asc, lsc, normal, hor, ver, ray, id;
};
extern KxPartSlots kxPartSlots;
// Installs the channel classes in the ray sample; false when one is refused.
bool kxPartInstall(const uint32_t* clids, int32_t count);
// The value of a slot in a ray sample, or null.
inline double* kxPartSlot(void* sample, int32_t offset) {
    if (!sample || offset <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + offset);
}
inline void kxPartPut(void* sample, int32_t offset, const KxVECTOR& v) {
    if (double* s = kxPartSlot(sample, offset)) {
        s[0] = v.x;
        s[1] = v.y;
        s[2] = v.z;
    }
}

// The render context's class data: the current particle.
inline int32_t* kxPartCurrent(void* context) {
    return reinterpret_cast<int32_t*>(static_cast<KxPPRenderBlock*>(context) + 1);
}

// Per-particle channels: a list of point render attribute nodes linked through their extra word.
// Makes a node of elements values per channel from a description; null when it has no channel.
KxPointRenderAttrs* kxPartChannels(void* item, const KxPointChannelDesc* desc, int64_t elements,
                                   bool* failed);
// Links every node to the channel object; 0 with *message set when a name is unknown.
int64_t kxPartLinkChannels(KxPointRenderAttrs* head, int64_t link, int64_t message, void* channelObject);
// Copies element k of every channel into the ray sample; with second, the mix (1 - w) k + w second.
void kxPartCopyChannels(const KxPointRenderAttrs* head, void* sample, int64_t k, int64_t second, double w);

// One pixel for a camera-space point with the channels already declared.
int64_t kxPartPixel(void* zbuffer, const KxScanlineCamera* camera, const KxVECTOR& point);
// Runs step for each particle index 0, stride, 2 stride ... below count; when the context asks for
// sorting, far to near by the key point (z under parallel projection, else the squared distance).
int64_t kxPartRender(KxPPRenderBlock* context, int64_t count, int32_t stride, KxVECTOR (*key)(void*, int64_t),
                     int64_t (*step)(void*, int64_t), void* user);
