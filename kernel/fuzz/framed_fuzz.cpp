// Framed stream: the input arrives on one end of a socket pair and a socket object reads it in pieces
// of varying sizes. Every byte a read delivers must be the byte the frames carry (decoded here on their
// own), and a read inside complete, valid frames must succeed. The input also travels through a writing
// and a reading object and must arrive unchanged.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxfuzz.h"

namespace {
constexpr size_t framedFuzzMaxInput = 60000; // fits the socket pair's buffers, so writing never blocks
constexpr uint32_t framedFuzzData = 0x7E8000; // most data a frame carries
constexpr uint32_t framedFuzzZip = uint32_t(int64_t(framedFuzzData) * 13 / 10) - 5;
constexpr size_t framedFuzzPieces[] = {1, 5, 64, 3, 1000, 17, 4096};

enum class FramedFuzzEnd { Data, Raw, Damaged };

bool framedFuzzInflate(const uint8_t* in, uint32_t n, std::string* out) {
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = n;
    std::string result;
    int r = Z_OK;
    unsigned char block[16384];
    while (r == Z_OK) {
        zs.next_out = block;
        zs.avail_out = sizeof block;
        r = inflate(&zs, Z_NO_FLUSH);
        result.append(reinterpret_cast<char*>(block), sizeof block - zs.avail_out);
        if (result.size() > framedFuzzData) break;
        if (r == Z_BUF_ERROR) break;
    }
    bool whole = r == Z_STREAM_END && zs.avail_in == 0 && result.size() <= framedFuzzData;
    inflateEnd(&zs);
    if (whole) *out += result;
    return whole;
}

// The bytes the frames of the input carry, up to the first frame that cannot be read whole.
FramedFuzzEnd framedFuzzDecode(const uint8_t* data, size_t size, std::string* out) {
    size_t pos = 0;
    while (size - pos >= 5) {
        uint32_t length = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 |
                          uint32_t(data[pos + 2]) << 8 | uint32_t(data[pos + 3]);
        bool zipped = data[pos + 4] != 0;
        pos += 5;
        if (length == 0) return FramedFuzzEnd::Raw;
        if (length > size - pos) return FramedFuzzEnd::Damaged;
        if (zipped) {
            if (length > framedFuzzZip || !framedFuzzInflate(data + pos, length, out)) return FramedFuzzEnd::Damaged;
        } else {
            if (length > framedFuzzData) return FramedFuzzEnd::Damaged;
            out->append(reinterpret_cast<const char*>(data + pos), length);
        }
        pos += length;
    }
    return FramedFuzzEnd::Damaged;
}

void* framedFuzzSocket(int fd) {
    return KxObjectCreate(KxCLID_FILE, KxFIA_OpenPort, int64_t(fd), KxFIA_Mode, "c", KxFIA_TimeOut, 20,
                          KxTAG_END);
}

bool framedFuzzPair(int sv[2]) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return false;
    int room = 1 << 20;
    for (int i = 0; i < 2; i++) {
        setsockopt(sv[i], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        setsockopt(sv[i], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    return true;
}

int64_t framedFuzzRead(void* obj, char* to, size_t n) {
    return KxSendMsg(obj, KxFM_READ, KxFIA_Buffer, to, KxFIA_Size, int32_t(n), KxTAG_END);
}

void framedFuzzReadStream(const uint8_t* data, size_t size) {
    std::string expected;
    FramedFuzzEnd end = framedFuzzDecode(data, size, &expected);
    int sv[2];
    if (!framedFuzzPair(sv)) return;
    if (write(sv[1], data, size) != ssize_t(size)) {
        close(sv[0]);
        close(sv[1]);
        return;
    }
    shutdown(sv[1], SHUT_WR);
    void* obj = framedFuzzSocket(sv[0]);
    if (!obj) {
        close(sv[0]);
        close(sv[1]);
        return;
    }
    std::string got(4096, '\0');
    size_t offset = 0;
    for (size_t i = 0; i < 200; i++) {
        size_t n = framedFuzzPieces[i % (sizeof framedFuzzPieces / sizeof framedFuzzPieces[0])];
        bool ok = framedFuzzRead(obj, got.data(), n) != 0;
        bool inside = offset + n <= expected.size();
        if (!ok) {
            kxFuzzCheck(!inside, "a read inside whole, valid frames succeeds");
            break;
        }
        kxFuzzCheck(inside || end == FramedFuzzEnd::Raw, "no read succeeds past the valid frames");
        size_t known = inside ? n : (expected.size() > offset ? expected.size() - offset : 0);
        kxFuzzCheck(memcmp(got.data(), expected.data() + offset, known) == 0, "a read delivers the frames' bytes");
        offset += n;
    }
    KxObjectDelete(obj);
    close(sv[1]);
}

void framedFuzzRoundTrip(const uint8_t* data, size_t size) {
    int sv[2];
    if (!framedFuzzPair(sv)) return;
    void* writer = framedFuzzSocket(sv[0]);
    void* reader = framedFuzzSocket(sv[1]);
    kxFuzzCheck(writer && reader, "socket objects on a socket pair");
    size_t pos = 0;
    for (size_t i = 0; pos < size; i++) {
        size_t n = framedFuzzPieces[(i + data[0]) % (sizeof framedFuzzPieces / sizeof framedFuzzPieces[0])];
        n = n < size - pos ? n : size - pos;
        kxFuzzCheck(KxSendMsg(writer, KxFM_WRITE, KxFIA_Buffer, data + pos, KxFIA_Size, int32_t(n), KxTAG_END) != 0,
                    "a write succeeds");
        pos += n;
        if (data[i % size] & 1) kxFuzzCheck(KxSendMsgA3(writer, KxFM_FLUSH, 0, 0, nullptr) >= 0, "a flush succeeds");
    }
    kxFuzzCheck(KxSendMsgA3(writer, KxFM_FLUSH, 0, 0, nullptr) >= 0, "the last flush succeeds");
    std::string got(size, '\0');
    kxFuzzCheck(framedFuzzRead(reader, got.data(), size) != 0, "what was written can be read");
    kxFuzzCheck(memcmp(got.data(), data, size) == 0, "and arrives unchanged");
    KxObjectDelete(writer);
    KxObjectDelete(reader);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", kxFuzzScratch("framed").c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    return KxRegisterIFFClass(nullptr) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > framedFuzzMaxInput) return 0;
    framedFuzzReadStream(data, size);
    if (size > 0) framedFuzzRoundTrip(data, size);
    return 0;
}
