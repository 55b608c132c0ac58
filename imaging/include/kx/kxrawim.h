// Raw image (kxrawim): registration, channel handles and their accessor functions.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Made by KxDTYPEM_GETCHANNELHANDLE, freed with KxDTYPECM_FREECHANNELHANDLE.
struct KxChannelHandle {
    uint8_t* first;      // first element used: buffer + start * pixel size (+ component * element size)
    uint32_t pixelSize;  // bytes per pixel of the channel
    int32_t rowSize;     // pixel size * TotalWidth
    int32_t normValue;
    uint32_t totalWidth; // pixels per row of storage
    int32_t isSigned;
    uint32_t width;      // pixels a line accessor converts: the window's Width
};

typedef void (*KxChannelReader)(KxChannelHandle* h, double* values, uint32_t x, uint32_t y);
typedef void (*KxChannelWriter)(KxChannelHandle* h, const double* values, uint32_t x, uint32_t y);
typedef void (*KxChannelLineReader)(KxChannelHandle* h, double* values, uint32_t row);
typedef void (*KxChannelLineWriter)(KxChannelHandle* h, const double* values, uint32_t row);

KX_API int32_t KxRegisterRawImageClass(KxApp* app);
