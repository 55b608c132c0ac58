// Registration functions of kxfrio.
#pragma once

#include <cstdint>

#include "kx/kxfrioids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterChannelClass(KxApp* app);
KX_API int32_t KxRegisterColorChannelClass(KxApp* app);
KX_API int32_t KxRegisterVectorChannelClass(KxApp* app);
KX_API int32_t KxRegisterFloatChannelClass(KxApp* app);
KX_API int32_t KxRegisterNormalChannelClass(KxApp* app);
KX_API int32_t KxRegisterRecDepthChannelClass(KxApp* app);
KX_API int32_t KxRegisterSignalChannelClass(KxApp* app);
KX_API int32_t KxRegisterRayChannelClass(KxApp* app);
KX_API int32_t KxRegisterASCChannelClass(KxApp* app);
KX_API int32_t KxRegisterAlphaChannelClass(KxApp* app);
KX_API int32_t KxRegisterZChannelClass(KxApp* app);
KX_API int32_t KxRegisterIdChannelClass(KxApp* app);
KX_API int32_t KxRegisterIlmChannelClass(KxApp* app);
KX_API int32_t KxRegisterMSCChannelClass(KxApp* app);
KX_API int32_t KxRegisterHorizontalChannelClass(KxApp* app);
KX_API int32_t KxRegisterBumpedNormalChannelClass(KxApp* app);
KX_API int32_t KxRegisterBumpHeightChannelClass(KxApp* app);
KX_API int32_t KxRegisterVerticalChannelClass(KxApp* app);
KX_API int32_t KxRegisterLSCChannelClass(KxApp* app);
KX_API int32_t KxRegisterRNChannelClass(KxApp* app);
KX_API int32_t KxRegisterReflRayChannelClass(KxApp* app);
KX_API int32_t KxRegisterTransparencyChannelClass(KxApp* app);
KX_API int32_t KxRegisterRefrRayChannelClass(KxApp* app);
KX_API int32_t KxRegisterOpThickChannelClass(KxApp* app);
KX_API int32_t KxRegisterReflectionChannelClass(KxApp* app);
KX_API int32_t KxRegisterTurbidityChannelClass(KxApp* app);
KX_API int32_t KxRegisterTempChannelClass(KxApp* app);
KX_API int32_t KxRegisterMapNormalChannelClass(KxApp* app);
KX_API int32_t KxRegisterTraceRangeChannelClass(KxApp* app);
KX_API int32_t KxRegisterSpotsizeChannelClass(KxApp* app);
KX_API int32_t KxRegisterScopeChannelClass(KxApp* app);
KX_API int32_t KxRegisterTimeChannelClass(KxApp* app);
KX_API int32_t KxRegisterVolumeSamplingChannelClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceHorizontalChannelClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceVerticalChannelClass(KxApp* app);
KX_API int32_t KxRegisterFadeChannelClass(KxApp* app);
KX_API int32_t KxRegisterInstIdChannelClass(KxApp* app);

KX_API int32_t KxRegisterRaySampleClass(KxApp* app);

// ---- outputs ----
KX_API int32_t KxRegisterOutputClass(KxApp* app);
KX_API int32_t KxRegisterRawOutputSettingsClass(KxApp* app);
KX_API int32_t KxRegisterRawImageSettingsClass(KxApp* app);
KX_API int32_t KxRegisterRawFileSettingsClass(KxApp* app);
KX_API int32_t KxRegisterBmpSettingsClass(KxApp* app);
KX_API int32_t KxRegisterRamSettingsClass(KxApp* app);
KX_API int32_t KxRegisterRamSettingsWithCallbackClass(KxApp* app);
KX_API int32_t KxRegisterAnimOutputSettingsClass(KxApp* app);
KX_API int32_t KxRegisterOutputScalerClass(KxApp* app);
KX_API int32_t KxRegisterWndSettingsClass(KxApp* app);
KX_API int32_t KxRegisterRawSocketOutputSettingsClass(KxApp* app);

KX_API int32_t KxRegisterZBufferClass(KxApp* app);
KX_API int32_t KxRegisterRImageClass(KxApp* app);
KX_API int32_t KxRegisterDrawPortClass(KxApp* app);
