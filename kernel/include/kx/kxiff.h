// Chunk files (kxiff) and object records in files: registration and the version lookup of readers.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// Registers the chunk-file class (and the file and error-database classes it builds on).
KX_API int32_t KxRegisterIFFClass(KxApp* app);

// The version that the KxRA_VersionTable of the tag list records for the class; 0 when the list has no
// table or the class is not in it. Called by KxRM_READ handlers to read older layouts of themselves.
KX_API int32_t KxVersionForClid(int32_t clid, KxTagItem* tags);
