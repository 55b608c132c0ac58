// Framed stream of socket objects: written data goes out in frames (length, flag, payload; compressed
// from 128 bytes), read data comes in frame by frame through the receive buffer.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "kx/kxsys.h"
#include "kxnet/kxnet.h"
#include "kxsocket.h"
#include "kxsysint.h"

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

// Buffers start small and double up to their limit as the connection carries more, so a connection that
// sends small messages never holds full-frame buffers.
constexpr int32_t framedFirstBlock = 4096;

bool framedGrow(KxFileData* d, char** block, int32_t* capacity, int64_t needed, int32_t limit) {
    if (*block && *capacity >= needed) return true;
    int64_t size = *block ? int64_t(*capacity) * 2 : framedFirstBlock;
    if (size < needed) size = needed;
    if (size > limit) size = limit;
    if (size < needed) return noBuffer(d);
    auto* grown = static_cast<char*>(KxReAllocMem(*block, *block ? uint64_t(*capacity) : 0, uint64_t(size), 0));
    if (!grown) return noBuffer(d);
    *block = grown;
    *capacity = int32_t(size);
    return true;
}

// Room for n more bytes in the send buffer, at most a whole frame.
bool framedSendRoom(KxFileData* d, size_t n) {
    int64_t needed = int64_t(d->sendFill) + int64_t(n < size_t(kxFrameData) ? n : size_t(kxFrameData));
    if (needed > kxFrameData) needed = kxFrameData;
    if (!d->sendBuffer) d->sendFill = 0;
    return framedGrow(d, &d->sendBuffer, &d->sendCapacity, needed, kxFrameData);
}

// The receive buffer is the object's own buffer; unread bytes stay.
void framedCheckReceived(KxFileData* d) {
    if (d->bufferValid < 0 || d->bufferValid > d->bufferCapacity || d->bufferPos < 0 ||
        d->bufferPos > d->bufferValid || !d->buffer)
        d->bufferValid = d->bufferPos = 0;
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
    int64_t zipNeeded = int64_t(compressBound(uLong(n))) + kxFrameHeader;
    if (n >= kxFrameMinZip &&
        framedGrow(d, &d->zipBuffer, &d->zipCapacity, zipNeeded < kxFrameZip ? zipNeeded : kxFrameZip,
                   kxFrameZip)) {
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

// Reads n bytes into a block grown as they arrive, so a header announcing a large frame does not by
// itself allocate a large buffer.
bool framedReceiveInto(KxFileData* d, int64_t sock, char** block, int32_t* capacity, int32_t limit, size_t n) {
    size_t got = 0;
    while (got < n) {
        size_t step = got < size_t(framedFirstBlock) ? size_t(framedFirstBlock) : got;
        size_t upTo = n - got < step ? n : got + step;
        if (!framedGrow(d, block, capacity, int64_t(upTo), limit)) return false;
        if (!receive(d, sock, *block + got, upTo - got)) return false;
        got = upTo;
    }
    return true;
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
        constexpr uint32_t limit = uint32_t(kxFrameZip - kxFrameHeader);
        if (length > limit) return tooLarge(d, length, int32_t(limit));
        if (!framedReceiveInto(d, sock, &d->zipBuffer, &d->zipCapacity, kxFrameZip, length)) return false;
        int32_t size = kxUnCompressGrowing(&d->buffer, &d->bufferCapacity, kxFrameData, d->zipBuffer,
                                           int32_t(length));
        if (size < 0) {
            KxErrPos("kxfile", 710);
            Kx_Error("Frame of %u bytes is not a complete compressed stream", length);
            d->error = size == kxUnCompressNoMemory ? noMemory : KxFERR_Truncated;
            return false;
        }
        d->bufferValid = size;
        return true;
    }
    if (length > 0) {
        if (length > uint32_t(kxFrameData)) return tooLarge(d, length, kxFrameData);
        if (!framedReceiveInto(d, sock, &d->buffer, &d->bufferCapacity, kxFrameData, length)) return false;
        d->bufferValid = int32_t(length);
        return true;
    }
    // A zero length announces raw data: as much as the reader asks for, at most one frame.
    size_t n = wanted < size_t(kxFrameData) ? wanted : size_t(kxFrameData);
    if (!framedReceiveInto(d, sock, &d->buffer, &d->bufferCapacity, kxFrameData, n)) return false;
    d->bufferValid = int32_t(n);
    return true;
}
} // namespace

bool kxFramedWrite(KxFileData* d, const void* data, size_t n) {
    if (n == 0) return true;
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        if (!framedSendRoom(d, n)) return false;
        size_t space = size_t(d->sendCapacity - d->sendFill);
        size_t take = n < space ? n : space;
        memcpy(d->sendBuffer + d->sendFill, p, take);
        d->sendFill += int32_t(take);
        p += take;
        n -= take;
        if (d->sendFill == kxFrameData && sendFrame(d) < 0) return false;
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
    framedCheckReceived(d);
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
