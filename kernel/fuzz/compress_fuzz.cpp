// Decompression: the input is taken as a zlib stream. KxUnCompress must agree with zlib's own one-call
// reading that also uses every input byte, must need exactly the room the output takes, and what it
// gives must compress and come back unchanged.
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "kx/kxsys.h"
#include "kxfuzz.h"

namespace {
constexpr size_t zipFuzzCapacity = 1 << 18;

int32_t zipFuzzUnCompress(std::vector<uint8_t>* out, size_t capacity, const uint8_t* data, size_t size) {
    out->assign(capacity + 1, 0);
    int32_t got = int32_t(capacity);
    int32_t r = KxUnCompress(out->data(), &got, data, int32_t(size));
    if (r != 1) {
        kxFuzzCheck(got == int32_t(capacity), "a failure leaves the size alone");
        return -1;
    }
    kxFuzzCheck(got >= 0 && size_t(got) <= capacity, "the output fits the room given");
    return got;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::vector<uint8_t> out;
    int32_t got = zipFuzzUnCompress(&out, zipFuzzCapacity, data, size);

    std::vector<uint8_t> ref(zipFuzzCapacity);
    uLongf refSize = uLongf(zipFuzzCapacity);
    uLong used = uLong(size);
    bool refOk = size > 0 && uncompress2(ref.data(), &refSize, data, &used) == Z_OK && used == size;
    kxFuzzCheck((got >= 0) == refOk, "KxUnCompress takes exactly the whole streams zlib takes");
    if (got < 0) return 0;
    kxFuzzCheck(size_t(got) == refSize && memcmp(out.data(), ref.data(), refSize) == 0, "the same output as zlib");

    std::vector<uint8_t> exact;
    if (got > 0) {
        kxFuzzCheck(zipFuzzUnCompress(&exact, size_t(got), data, size) == got, "the output's own size is room enough");
        kxFuzzCheck(zipFuzzUnCompress(&exact, size_t(got) - 1, data, size) < 0 || got == 1,
                    "one byte less is not");
    }
    if (got < 128) return 0;
    std::vector<uint8_t> packed(size_t(got) + size_t(got) / 10 + 64);
    int32_t packedSize = int32_t(packed.size());
    kxFuzzCheck(KxCompress(packed.data(), &packedSize, out.data(), uint32_t(got)) == 1, "the output compresses");
    std::vector<uint8_t> back(static_cast<size_t>(got));
    int32_t backSize = got;
    kxFuzzCheck(KxUnCompress(back.data(), &backSize, packed.data(), packedSize) == 1 && backSize == got &&
                    memcmp(back.data(), out.data(), size_t(got)) == 0,
                "and comes back unchanged");
    return 0;
}
