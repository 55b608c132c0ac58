// The subdivision surface class (kxsubdiv, "sds", 1235) and its records.
#pragma once

#include <cstdint>

#include "kx/kxsubdivids.h"
#include "kx/kxtypes.h"

struct KxApp;

// One face: the field order and size are relied on by code that steps through the face array.
struct KxSDSFace {
    int32_t vertexCount;
    int32_t* vertices;
    uint8_t* edgeSharpness;
    double* edgeRounding;
    KxList* materials; // KxSDSFaceMat nodes or null
    int32_t faceId;
};
static_assert(sizeof(KxSDSFace) == 48, "faces are stepped through with a stride of 48 bytes");

// One material reference of a face.
struct KxSDSFaceMat {
    KxNode node;
    char* name;
    KxVECTOR* uvw; // one per corner, or null
    uint16_t flags;
};

// One pointwise channel.
struct KxSDSChannel {
    KxNode node;
    char* name;
    double* data; // pointCount x subCount
    int32_t id;
    int32_t channelClass;
    int32_t valueType;
    int32_t subCount;
    int32_t interpCount;
    int32_t isUV;
    int32_t external;
    uint16_t uvFlags;
    double uvMin[2];
    double uvMax[2];
};

// One triangle of triangle data: corner points, then one normal per corner.
struct KxTrisetFace {
    int32_t points[3];
    KxVECTOR normals[3];
};

// Triangle data that the conversions into triangles fill; the arrays come from KxAllocMem and belong
// to the caller.
struct KxSDSTriangles {
    int32_t pointCount;
    KxVECTOR* points;
    double* uvs; // per triangle three (u, v) pairs, or null
    int32_t triangleCount;
    KxTrisetFace* triangles;
    KxVECTOR* normals; // one per point
};

KX_API int32_t KxRegisterSubDivisionClass(KxApp* app);
