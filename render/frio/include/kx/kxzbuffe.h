// Records of the z-buffer's fragment table, as readers walk it after the particles are drawn.
#pragma once

#include <cstdint>

#include "kx/kxfrioids.h"

struct KxZBDeclaration {
    int64_t particle; // the drawing object at declaration time
    int32_t dataType; // storage of transparency and values: 1 int32, 2 double, 3 int16, 4 byte
    int32_t channelCount;
    int16_t* ids;       // channel identifiers (absent with no channels)
    int16_t* subCounts; // sub-channel counts (absent with no channels)
};

struct KxZBFragment {
    KxZBFragment* next; // next deeper fragment of the pixel
    KxZBDeclaration* declaration;
    double depth;
    // transparency, then one value per declared sub-channel, each in the declaration's data type
};

// Value i of a fragment read back as a double; i = 0 is the transparency.
inline double KxZBFragmentValue(const KxZBFragment* f, int32_t i) {
    const auto* data = reinterpret_cast<const uint8_t*>(f + 1);
    switch (f->declaration ? f->declaration->dataType : 2) {
    case 1: return double(reinterpret_cast<const int32_t*>(data)[i]) / 65535.0;
    case 3: return double(reinterpret_cast<const int16_t*>(data)[i]) / 4095.0;
    case 4: return double(data[i]) / 255.0;
    default: return reinterpret_cast<const double*>(data)[i];
    }
}
