// Root messages built outside the root's own file: object records in files (kxobjrecord.cpp) and
// attribute paths (kxattrpath.cpp) (internal).
#pragma once

#include "kx/kxoops.h"

// One entry of the version table handed to KxRM_READ handlers as KxRA_VersionTable; the table ends with
// an entry whose clidPlus1 is 0.
struct KxVersionEntry {
    int32_t clidPlus1;
    int64_t version;
};
constexpr int32_t kxMaxClassLevels = 64;

// KxRM_WRITE at the root: writes the record head (class id, class chain with versions, name).
int64_t kxRootWriteRecord(void* obj, KxMsgArgs args);
// KxRCM_LOADOBJECT: p1 allocator or 0, p2 object to read into or 0, args tags -> the object or 0.
int64_t kxRootLoadObject(int64_t p1, int64_t p2, KxMsgArgs args);
// KxRM_GETPUBATTR and KxRM_SETPUBATTR: p1 path, p2 descriptor buffer or 0, args value address.
int64_t kxRootGetPubAttr(void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t kxRootSetPubAttr(void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
