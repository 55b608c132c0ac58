// Shading classes that scene objects name ahead of the shading library: ids, registration and the
// line-plane routine of the geometry helpers.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_FRMAPCHN = 452;   // kxfrmchn: constant value into a named channel
constexpr uint32_t KxCLID_FRMAPLEVEL = 486; // kxfrmlev: mapping level mixing its members

constexpr uint32_t KxFRMA_Priority = 164501;
constexpr uint32_t KxFRMCHNA_Channel = 452500; // S/G char* (copied)
constexpr uint32_t KxFRMCHNA_Value = 452501;   // S KxVECTOR* (three doubles copied)
constexpr uint32_t KxFRMCHNA_Phase = 452502;   // S phase class id

KX_API int32_t KxRegisterFrMapChannelClass(KxApp* app);
KX_API int32_t KxRegisterFrMapLevelClass(KxApp* app);
// hit = P + D((Q - P).N / D.N); 0 (hit untouched) when |D.N| <= 1e-8.
KX_API int32_t KxLinePlaneHitAll(KxVECTOR* hit, const KxVECTOR* p, const KxVECTOR* d, const KxVECTOR* q,
                                 const KxVECTOR* n);
