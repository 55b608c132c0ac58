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
    if (r != Z_STREAM_END) {
        inflateEnd(&zs);
        return 0;
    }
    *destinationSize = int32_t(zs.total_out);
    return inflateEnd(&zs) == Z_OK ? 1 : 0;
}
