// Arrays read from tag streams and their sizes: the classes that read a point or knot array look its
// size up again before trusting a count tag of the same list.
#include "kxstreamarr.h"

#include "kx/kxshade.h"

namespace {

struct StreamArrayRow {
    const void* array;
    int64_t count;
};

// The most recent arrays of this thread; a tag list is read and used before many more are read.
constexpr int32_t streamArrayRows = 256;
thread_local StreamArrayRow streamArrayTable[streamArrayRows];
thread_local int32_t streamArrayNext = 0;

} // namespace

void kxStreamArrayNote(const void* array, int64_t count) {
    for (StreamArrayRow& r : streamArrayTable)
        if (r.array == array) r.array = nullptr;
    streamArrayTable[streamArrayNext] = {array, count};
    streamArrayNext = (streamArrayNext + 1) % streamArrayRows;
}

int64_t kxStreamReadArray(int64_t stream, int64_t allocator, KxTagItem* item, int32_t doubles) {
    void* file = reinterpret_cast<void*>(stream);
    int64_t count = 0;
    if (!file || !item || !KxReadLong(file, &count))
        KX_FAIL("kxstreamarr", __LINE__, 0, "kxraytr: array tag %u cut short", item ? item->tag : 0);
    if (count < 0 || count > kxStreamArrayMax)
        KX_FAIL("kxstreamarr", __LINE__, 0, "kxraytr: array tag %u has a bad count %lld", item->tag,
                static_cast<long long>(count));
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    uint64_t size = uint64_t(count) * uint64_t(doubles) * sizeof(double);
    if (size == 0) size = sizeof(double);
    auto* data = static_cast<double*>(a ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, 0));
    if (!data) KX_FAIL("kxstreamarr", __LINE__, 0, "kxraytr: no memory for array tag %u", item->tag);
    for (int64_t i = 0; i < count * doubles; i++) {
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &data[i])) {
            if (!a)
                KxFreeMem(data);
            else if (a->free)
                a->free(a->userData, data, size);
            KX_FAIL("kxstreamarr", __LINE__, 0, "kxraytr: array tag %u cut short", item->tag);
        }
    }
    item->value = reinterpret_cast<intptr_t>(data);
    kxStreamArrayNote(data, count);
    return 1;
}

int64_t kxStreamArrayLimit(const void* array, int64_t count) {
    if (!array) return count;
    for (const StreamArrayRow& r : streamArrayTable)
        if (r.array == array) return count > r.count ? r.count : count;
    return count;
}
