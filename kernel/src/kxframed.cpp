// Framed stream of socket objects: written data goes out in frames (length, flag, payload; compressed
// from 128 bytes), read data comes in frame by frame through the receive buffer.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kx/kxsys.h"
#include "kxnet/kxnet.h"
#include "kxsocket.h"

namespace {
constexpr int32_t noMemory = 5650;
constexpr int32_t messageTooLong = 5625;
constexpr int32_t timedOut = 5640;

void putLength(unsigned char* h, uint32_t n, unsigned char flag) {
    h[0] = uint8_t(n >> 24);
    h[1] = uint8_t(n >> 16);
    h[2] = uint8_t(n >> 8);
    h[3] = uint8_t(n);
    h[4] = flag;
}

uint32_t getLength(const unsigned char* h) {
    return uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | uint32_t(h[3]);
}

bool noBuffer(KxFileData* d) {
    d->error = noMemory;
    return false;
}

bool zipBuffer(KxFileData* d) {
    if (d->zipBuffer) return true;
    d->zipBuffer = static_cast<char*>(KxAllocMem(uint64_t(kxFrameZip), 0));
    if (!d->zipBuffer) return noBuffer(d);
    d->zipCapacity = kxFrameZip;
    return true;
}

bool sendBuffers(KxFileData* d) {
    if (!d->sendBuffer) {
        d->sendBuffer = static_cast<char*>(KxAllocMem(uint64_t(kxFrameData), 0));
        if (!d->sendBuffer) return noBuffer(d);
        d->sendCapacity = kxFrameData;
        d->sendFill = 0;
    }
    return zipBuffer(d);
}

// The receive buffer is the object's own buffer, grown to a whole frame; unread bytes stay.
bool receiveBuffers(KxFileData* d) {
    if (!d->buffer || d->bufferCapacity < kxFrameData) {
        auto* grown = static_cast<char*>(
            KxReAllocMem(d->buffer, d->buffer ? uint64_t(d->bufferCapacity) : 0, uint64_t(kxFrameData), 0));
        if (!grown) return noBuffer(d);
        d->buffer = grown;
        d->bufferCapacity = kxFrameData;
    }
    if (d->bufferValid < 0 || d->bufferValid > d->bufferCapacity || d->bufferPos < 0 ||
        d->bufferPos > d->bufferValid)
        d->bufferValid = d->bufferPos = 0;
    return zipBuffer(d);
}

int64_t sendFailed(KxFileData* d, int err) {
    if (err == ETIMEDOUT) {
        printf("Error: socket timeout\n");
        fflush(stdout);
    }
    d->error = kxSocketErrorCode(err);
    return -1;
}

// Sends the n buffered bytes as one frame; the buffer is empty afterwards either way.
int64_t sendFrame(KxFileData* d) {
    int32_t n = d->sendFill;
    int64_t sock = kxSocketInUse(d);
    if (n >= kxFrameMinZip) {
        int32_t size = d->zipCapacity - kxFrameHeader;
        if (KxCompress(d->zipBuffer + kxFrameHeader, &size, d->sendBuffer, uint32_t(n))) {
            putLength(reinterpret_cast<unsigned char*>(d->zipBuffer), uint32_t(size), 1);
            d->sendFill = 0;
            if (int err = kxnet::SendAll(sock, d->zipBuffer, size_t(size) + kxFrameHeader))
                return sendFailed(d, err);
            return n;
        }
    }
    unsigned char h[kxFrameHeader];
    putLength(h, uint32_t(n), 0);
    d->sendFill = 0;
    if (int err = kxnet::SendAll(sock, h, sizeof h)) return sendFailed(d, err);
    if (int err = kxnet::SendAll(sock, d->sendBuffer, size_t(n))) return sendFailed(d, err);
    return n;
}

bool receive(KxFileData* d, int64_t sock, void* to, size_t n) {
    int r = kxnet::ReceiveExact(sock, to, n);
    if (r == 0) return true;
    if (r == kxnet::Closed) {
        d->error = KxFERR_Truncated;
    } else if (r == ETIMEDOUT) {
        d->error = timedOut;
    } else {
        d->error = kxSocketErrorCode(r);
    }
    return false;
}

// A frame too large for the buffers is refused: reading it in parts would take its tail for a header.
bool tooLarge(KxFileData* d, uint32_t length, int32_t limit) {
    KxErrPos("kxfile", 700);
    Kx_Error("Frame of %u bytes refused: more than %d bytes", length, limit);
    d->error = messageTooLong;
    return false;
}

// Fills the receive buffer with the next frame; wanted is what the reader still needs (for raw data).
bool nextFrame(KxFileData* d, int64_t sock, size_t wanted) {
    unsigned char h[kxFrameHeader];
    d->bufferValid = d->bufferPos = 0;
    if (!receive(d, sock, h, sizeof h)) return false;
    uint32_t length = getLength(h);
    if (length > 0 && h[4]) {
        uint32_t limit = uint32_t(d->zipCapacity - kxFrameHeader);
        if (length > limit) return tooLarge(d, length, int32_t(limit));
        if (!receive(d, sock, d->zipBuffer, length)) return false;
        int32_t size = kxFrameData;
        if (!KxUnCompress(d->buffer, &size, d->zipBuffer, int32_t(length))) {
            KxErrPos("kxfile", 710);
            Kx_Error("Frame of %u bytes is not a complete compressed stream", length);
            d->error = KxFERR_Truncated;
            return false;
        }
        d->bufferValid = size;
        return true;
    }
    if (length > 0) {
        if (length > uint32_t(kxFrameData)) return tooLarge(d, length, kxFrameData);
        if (!receive(d, sock, d->buffer, length)) return false;
        d->bufferValid = int32_t(length);
        return true;
    }
    // A zero length announces raw data: as much as the reader asks for, at most one frame.
    size_t n = wanted < size_t(kxFrameData) ? wanted : size_t(kxFrameData);
    if (!receive(d, sock, d->buffer, n)) return false;
    d->bufferValid = int32_t(n);
    return true;
}
} // namespace

bool kxFramedWrite(KxFileData* d, const void* data, size_t n) {
    if (n == 0) return true;
    if (!sendBuffers(d)) return false;
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        size_t space = size_t(d->sendCapacity - d->sendFill);
        size_t take = n < space ? n : space;
        memcpy(d->sendBuffer + d->sendFill, p, take);
        d->sendFill += int32_t(take);
        p += take;
        n -= take;
        if (d->sendFill == d->sendCapacity && sendFrame(d) < 0) return false;
    }
    return true;
}

bool kxFramedRead(KxFileData* d, void* data, size_t n, size_t* moved) {
    *moved = 0;
    bool accepted = d->flags & KxFILEF_ACCEPTED;
    if (accepted && (d->flags & KxFILEF_ACCEPTEDDEAD)) {
        KxErrPos("kxfile", 646);
        Kx_Error("FATAL ERROR, attemp to read dead accepted socket");
    } else if (!accepted && (d->flags & KxFILEF_MAINDEAD)) {
        KxErrPos("kxfile", 656);
        Kx_Error("FATAL ERROR, attemp to read dead accepted socket");
    }
    if (n == 0) return true;
    if (!receiveBuffers(d)) return false;
    int64_t sock = kxSocketInUse(d);
    auto* to = static_cast<char*>(data);
    while (*moved < n) {
        if (d->bufferPos >= d->bufferValid && !nextFrame(d, sock, n - *moved)) {
            d->flags |= accepted ? KxFILEF_ACCEPTEDDEAD : KxFILEF_MAINDEAD;
            return false;
        }
        size_t left = size_t(d->bufferValid - d->bufferPos);
        size_t take = n - *moved < left ? n - *moved : left;
        memmove(to + *moved, d->buffer + d->bufferPos, take);
        d->bufferPos += int32_t(take);
        *moved += take;
    }
    return true;
}

int64_t kxFramedFlush(KxFileData* d) {
    if (!d->sendBuffer || d->sendFill <= 0) return 0;
    return sendFrame(d);
}

void kxFramedForgetReceived(KxFileData* d) {
    d->bufferValid = d->bufferPos = 0;
}
