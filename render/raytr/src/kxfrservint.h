// Wire pieces of the render server (internal): the values of requests and replies it reads and writes.
#pragma once

#include <cstdint>

#include "kx/kxfile.h"
#include "kx/kxmath.h"
#include "kx/kxtypes.h"

namespace kxfrservint {
// One attribute value of a KxRM_SET request for item->tag (already read), allocated through alloc.
bool DecodeAttribute(void* conn, KxAllocator* alloc, KxTagItem* item);
// A channel specification: at most maxChannels KxFRServChannel records appended to channels.
bool ReadChannelSpec(void* conn, KxAllocator* alloc, int32_t maxChannels, KxList* channels);
// The server's part of a texture request: file name, status flag and status.
bool WriteTextureRequest(void* conn, const char* name, const KxFileStatus* status);
// One caustic map record.
bool WriteCausticsMap(void* conn, const char* name, int32_t width, int32_t height, const double* rgb);
bool ReadMatrix(void* conn, KxMATRIX* m);
} // namespace kxfrservint
