// Memory compression: plain zlib streams at the default level, each in one call.
#include <zlib.h>

#include "kxsysint.h"

KX_API int32_t KxCompress(void* destination, int32_t* destinationSize, const void* source,
                          uint32_t sourceLength) {
    if (!destination || !destinationSize || !source || *destinationSize <= 0) return 0;
    if (sourceLength < 128) return 0;
    z_stream zs = {};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return 0;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zs.avail_in = sourceLength;
    zs.next_out = static_cast<Bytef*>(destination);
    zs.avail_out = uInt(*destinationSize);
    int r = deflate(&zs, Z_FINISH);
    if (r != Z_STREAM_END) {
        deflateEnd(&zs);
        return 0;
    }
    *destinationSize = int32_t(zs.total_out);
    return deflateEnd(&zs) == Z_OK ? 1 : 0;
}

KX_API int32_t KxUnCompress(void* destination, int32_t* destinationSize, const void* source,
                            int32_t sourceLength) {
    if (!destination || !destinationSize || !source || *destinationSize <= 0 || sourceLength <= 0) return 0;
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK) return 0;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zs.avail_in = uInt(sourceLength);
    zs.next_out = static_cast<Bytef*>(destination);
    zs.avail_out = uInt(*destinationSize);
    int r = inflate(&zs, Z_FINISH);
    // Bytes after the end of the stream mean the input is not the stream it claims to be.
    if (r != Z_STREAM_END || zs.avail_in != 0) {
        inflateEnd(&zs);
        return 0;
    }
    *destinationSize = int32_t(zs.total_out);
    return inflateEnd(&zs) == Z_OK ? 1 : 0;
}

int32_t kxUnCompressGrowing(char** block, int32_t* capacity, int32_t limit, const void* source, int32_t length) {
    if (!block || !capacity || !source || length <= 0 || limit <= 0) return kxUnCompressDamaged;
    z_stream zs = {};
    if (inflateInit(&zs) != Z_OK) return kxUnCompressDamaged;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zs.avail_in = uInt(length);
    int r = Z_OK;
    while (r == Z_OK) {
        if (!*block || zs.total_out >= uLong(*capacity)) {
            if (*block && *capacity >= limit) break; // more output than a block may hold
            int64_t size = *block ? int64_t(*capacity) * 2 : int64_t(length) * 4;
            if (size < 4096) size = 4096;
            if (size > limit) size = limit;
            auto* grown =
                static_cast<char*>(KxReAllocMem(*block, *block ? uint64_t(*capacity) : 0, uint64_t(size), 0));
            if (!grown) {
                inflateEnd(&zs);
                return kxUnCompressNoMemory;
            }
            *block = grown;
            *capacity = int32_t(size);
        }
        zs.next_out = reinterpret_cast<Bytef*>(*block) + zs.total_out;
        zs.avail_out = uInt(uLong(*capacity) - zs.total_out);
        r = inflate(&zs, Z_NO_FLUSH);
        if (r == Z_BUF_ERROR && zs.avail_out > 0) break; // input used up before the end of the stream
        if (r == Z_BUF_ERROR) r = Z_OK;
    }
    bool whole = r == Z_STREAM_END && zs.avail_in == 0;
    auto size = int32_t(zs.total_out);
    inflateEnd(&zs);
    return whole ? size : kxUnCompressDamaged;
}
