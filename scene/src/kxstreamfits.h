// Checking a count read from a stream against the bytes that remain in it.
#pragma once

#include <cstdint>

#include "kx/kxids.h"
#include "kx/kxoops.h"

// Bytes allowed when the stream cannot tell where it ends.
constexpr int64_t KxStreamUnknownLimit = int64_t(1) << 26;

// True when bytes more bytes can still be read from the file object f.
inline bool KxStreamFits(void* f, int64_t bytes) {
    if (bytes < 0) return false;
    int64_t pos = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (pos < 0 || KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 2, KxTAG_END) != 0)
        return bytes <= KxStreamUnknownLimit;
    int64_t end = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, pos, KxFIA_Seek, 0, KxTAG_END) != 0) return false;
    if (end < pos) return bytes <= KxStreamUnknownLimit;
    return bytes <= end - pos;
}
