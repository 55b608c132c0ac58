// The file class (kxfile) and the error database (kxerrdb): records and registration.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// Result of KxFCM_GETSTATUS.
struct KxFileStatus {
    int64_t size;
    int32_t created;  // seconds since 1970
    int32_t modified; // seconds since 1970
};

// Buffer sizes the file class assumes where a message carries no size: KxFIA_FullName,
// KxFM_READFILENAME and KxFCM_CREATEFILEERRORSTRING.
constexpr int32_t KxFILE_NAMESIZE = 256;
constexpr int32_t KxFILE_ERRORSTRINGSIZE = 256;

KX_API int32_t KxRegisterErrorDatabaseClass(KxApp* app);
KX_API int32_t KxRegisterFileClass(KxApp* app);
