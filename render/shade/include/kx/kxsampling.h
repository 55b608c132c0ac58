// Random rays, sampling tables and mapping-coordinate checks exported by kxshade.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// Cosine-weighted direction in the hemisphere of the unit normal n.
KX_API void KxDiffuseRay(KxVECTOR* out, const KxVECTOR* n, uint32_t* state);
// The same with given unit axes t1, t2; answers the z component of the result.
KX_API double KxDiffuseRayCS(KxVECTOR* out, const KxVECTOR* n, const KxVECTOR* t1, const KxVECTOR* t2,
                             uint32_t* state);
// From the random and sine/cosine tables; advances *key by 2 and answers it.
KX_API uint32_t KxDiffuseRayCSFast(KxVECTOR* out, const KxVECTOR* n, const KxVECTOR* t1, const KxVECTOR* t2,
                                   uint32_t* key);
// Uniform unit direction; answers a length (see the tracer's use).
KX_API double KxRandomRay(KxVECTOR* out, uint32_t* state);
KX_API double KxRandomRay2(KxVECTOR* out, uint32_t* key);
KX_API void KxRandomizeVectors(KxVECTOR* v, int32_t count);
KX_API double KxRenRand(const KxVECTOR* v, int32_t index);
KX_API void initsincosval(void);
// The sine and cosine tables (1024 entries each) that initsincosval fills.
KX_API const double* KxSinTable(void);
KX_API const double* KxCosTable(void);
// Sides of the unit square outside which all points lie: 1 all u >= 1, 4 all u <= 0, 8 all v <= 0.
KX_API int32_t KxUVOutCheck(const KxVECTOR* points, int32_t n);
KX_API void KxUVBBoxFromVectors(const KxVECTOR* points, int32_t n, double* umin, double* umax, double* vmin,
                                double* vmax);
