// Packed photons: the 36-byte record that photon maps, photon tracing and the render manager share,
// the routines that pack and unpack it, and the photon map's part records.
#pragma once

#include <cstdint>

#include "kx/kxmath.h"
#include "kx/kxphotonids.h"
#include "kx/kxtypes.h"

struct KxApp;

// One photon, little-endian, no padding.
struct KxPhoton {
    float pos[3];
    float area;   // squared radius or cell area; a merge destination counts merged photons here
    float weight; // weight of the irradiance estimate
    float power[3];
    uint8_t theta; // polar angle index
    uint8_t phi;   // azimuth index
    uint8_t axis;  // kd-tree split axis: 0 x, 1 y, 2 z
    uint8_t flags; // KxPHOTONF_*
};
static_assert(sizeof(KxPhoton) == 36, "the record is an exchange format");

constexpr uint8_t KxPHOTONF_LEFT = 0x1;     // the node has a left child
constexpr uint8_t KxPHOTONF_RIGHT = 0x2;    // the node has a right child
constexpr uint8_t KxPHOTONF_NEARAREA = 0x4; // the area came from the nearest-distance fallback

// Part records of the photon map's parallel steps.
struct KxPhotonSegment {
    uint32_t node, first, last; // destination node; candidate range
    float* min;                 // the segment's box, three floats each
    float* max;
    int32_t budget;
};
struct KxPhotonRadiusPart {
    uint32_t neighbours;
    double bound;
    double result;
};
struct KxPhotonAreaPart {
    uint32_t neighbours;
    double maxDistance;
};

// Decoding tables, filled when the photon classes are registered.
KX_API double KxPhotonCosTheta[256];
KX_API double KxPhotonSinTheta[256];
KX_API double KxPhotonCosPhi[256];
KX_API double KxPhotonSinPhi[256];
// cos(1.558524480496875), for photon tracing.
KX_API double KxPhotonTraceCos;

KX_API void setphotonPos(const KxVECTOR* pos, KxPhoton* rec);
KX_API void packPos(const KxVECTOR* pos, float* x, float* y, float* z);
KX_API void photonPos(KxVECTOR* out, const KxPhoton* rec);
KX_API void unpackPos(KxVECTOR* out, float x, float y, float z);
KX_API void setphotonCol(const double* colour, KxPhoton* rec);
KX_API void packCol(const double* colour, float* r, float* g, float* b);
KX_API void photonCol(double* out, const KxPhoton* rec);
KX_API void unpackCol(double* out, float r, float g, float b);
KX_API void setphotonDir(const KxVECTOR* dir, KxPhoton* rec);
KX_API void photonDir(KxVECTOR* out, const KxPhoton* rec);
KX_API int32_t packDir(const KxVECTOR* dir, uint8_t* theta, uint8_t* phi);
KX_API void unpackDir(KxVECTOR* out, int32_t theta, int32_t phi);
KX_API float KxPhotonDist2(const float* a, const float* b);

KX_API int32_t KxRegisterPhotonMapClass(KxApp* app);
KX_API int32_t KxRegisterFrPhotonMapClass(KxApp* app);
