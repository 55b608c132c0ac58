// The prepared grid of KxPRIMM_BEGINMAPTOPARAMSPACE and its cells.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxBoBaScanner;
struct KxInverseMapCell;

// The prepared grid of KxPRIMM_BEGINMAPTOPARAMSPACE, owned by the caller until the end message.
struct KxInverseMapGrid {
    KxVECTOR* samples; // u fastest, then v, then w
    double low[3], high[3], step[3];
    double local[3]; // position inside the best cell, in cell units
    KxInverseMapCell* cells;
    KxBoBaScanner* scan;
    int32_t dimension;
    int32_t n[3];
    int32_t sampleCount, cellCount;
    void* object;
    int32_t endExtension;
    KxVECTOR startDir, endDir;
    double startScale, endScale;
};

struct KxInverseMapCell {
    const KxVECTOR* corner[8];
    // dimension 2: two triangles (normal, duals); dimension 1: unit direction and length
    KxVECTOR normal[2], dual1[2], dual2[2];
    KxVECTOR dir;
    double length;
    int32_t iu, iv, iw;
    KxInverseMapGrid* grid;
};
