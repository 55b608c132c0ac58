// Records and registration of the communication daemon (kxcmmdaem), the connection layer of the render
// daemon's control protocol.
#pragma once

#include <cstdint>

#include "kx/kxfrioids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Texts of 200-character fields travel with their length; a field holds at most 199 characters.
constexpr int32_t KxCMMD_TEXTFIELD = 200;
constexpr int32_t KxCMMD_TEXTBUFFER = 256; // every received text passes through a buffer of this size
constexpr int32_t KxCMMD_MAXTEXTS = 32;    // texts of a text list

struct KxCmmdNamePair {
    char a[KxCMMD_TEXTFIELD];
    char b[KxCMMD_TEXTFIELD];
    int32_t v1, v2;
};

struct KxCmmdTextList {
    int16_t w0, w1;
    int32_t count;                  // texts used, at most KxCMMD_MAXTEXTS
    char* texts[KxCMMD_MAXTEXTS];   // a read fills them with KxStrDup copies that the caller frees
    int16_t w2, w3, w4;
    int32_t l[5];
};

struct KxCmmdValues {
    int32_t v[10];
    int16_t w;
};

struct KxCmmdFileRef {
    int32_t v1, v2;
    char text[KxCMMD_TEXTBUFFER];
};

KX_API int32_t KxRegisterCommDaemonClass(KxApp* app);
