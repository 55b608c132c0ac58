// The triangle set's instance record and what its source files share.
#pragma once

#include <cstdint>

#include "kx/kxoops.h"
#include "kx/kxtriset.h"

struct KxTrisetChannel {
    KxNode node;
    char* name;
    uint32_t channelClass;
    int32_t id;
    uint16_t type;
    uint8_t components;
    uint8_t flags;
};

struct KxTrisetData {
    int32_t pointCount;
    KxVECTOR* points;
    int32_t faceCount;
    KxTrisetFace* faces;
    double phongCorrection;
    double* faceUVs;
    uint8_t* selPoints;
    uint8_t* selFaceVertices;
    uint8_t* selFaces;
    uint8_t* selEdges;
    int32_t activeNormal;
    int16_t selectResolution;
    uint16_t flags;
    KxList* channels;
    void* wireObject;
};

constexpr uint16_t KxTRISF_POINTSNOTANIMATEABLE = 0x0001;
// Counts above this are refused before anything is allocated.
constexpr int64_t KxTRIS_MAXCOUNT = int64_t(1) << 26;

KxTrisetData* KxTrisetDataOf(KxClass* cl, void* obj);
double KxTrisetNormalLength();
bool KxTrisetResizePoints(void* obj, KxTrisetData* d, int32_t n);
bool KxTrisetResizeFaces(KxTrisetData* d, int32_t n);
void KxTrisetFreeChannels(KxTrisetData* d);
bool KxTrisetAddChannel(KxTrisetData* d, const char* name, uint32_t channelClass, int32_t id, uint16_t type,
                        uint8_t components, uint8_t flags);

// File form (kxtrisetfile.cpp).
int64_t KxTrisetWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxTrisetRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
