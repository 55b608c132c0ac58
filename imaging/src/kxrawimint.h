// Instance record of the raw image, shared by its row, pixel and handle handlers.
#pragma once

#include <cstdint>

struct KxRawChannel {
    int32_t number;
    uint32_t classId;
    int32_t type;
    int32_t subCount;
    char* name;
    uint32_t pixelSize;
    int32_t normValue;
    uint8_t* buffer;
    uint32_t elementSize;
    uint32_t flags; // bit 0: the buffer belongs to someone else
    int32_t isSigned;
};

constexpr uint32_t KxRAWCF_FOREIGN = 1;

struct KxRawImageData {
    uint32_t width;
    uint32_t totalWidth;
    uint32_t height;
    uint32_t totalHeight;
    int32_t offsetX, offsetY;
    int32_t baseX, baseY;
    int32_t effX, effY;
    int64_t start; // buffer pixel of the window's first pixel
    uint32_t channelCount;
    KxRawChannel* channels;
    KxRawChannel* current;
    uint8_t totalWidthGiven;
    uint8_t totalHeightGiven;
    uint8_t keepImage;
    uint8_t shareImageData;
    uint64_t allocated;
};

// Row and pixel access of the current channel (all answer the object).
int64_t kxRawSetRowRaw(void* obj, KxRawImageData* d, int64_t row, const void* src);
int64_t kxRawGetRowRaw(void* obj, KxRawImageData* d, int64_t row, void* dst);
int64_t kxRawGetPixelRaw(void* obj, KxRawImageData* d, int64_t x, int64_t y, void* dst);
int64_t kxRawSetPixelRaw(void* obj, KxRawImageData* d, int64_t x, int64_t y, const void* src);
int64_t kxRawGetPixelFloat(void* obj, KxRawImageData* d, int64_t x, int64_t y, double* dst);
int64_t kxRawSetPixelFloat(void* obj, KxRawImageData* d, int64_t x, int64_t y, const double* src);
int64_t kxRawAddRowRaw(void* obj, KxRawImageData* d, int64_t row, const void* src);
int64_t kxRawScaleRowRaw(void* obj, KxRawImageData* d, int64_t row, const double* factor);
// Channel handles.
int64_t kxRawGetChannelHandle(KxRawImageData* d, int64_t oneComponent, int64_t component, void* tags);
int64_t kxRawFreeChannelHandle(void* handle);

// Element conversion between a stored value of a type code and doubles; the number of doubles.
int32_t kxRawElemToDouble(int32_t type, const uint8_t* src, double* dst, double norm, int32_t isSigned);
int32_t kxRawElemFromDouble(int32_t type, uint8_t* dst, const double* src, double norm, int32_t isSigned);
