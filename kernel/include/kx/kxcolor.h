// Colour class kxcolor (one KxFLOATCOLOR per object, attribute KxCOLA_Color) and colour conversions.
#pragma once

#include <cstdint>

#include "kx/kxids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Registers kxcolor (superclass the root); -> 1, or 0 when the class cannot be created.
// The object also answers KxFM_READ and KxFM_WRITE with the file object as the argument word:
// the four components as doubles; -> 1, or 0 at the first failure.
KX_API int32_t KxRegisterColorClass(KxApp* app);

// hsl: hue, saturation, lightness, each 0 .. 1 (hue 0 red, 1/3 green, 2/3 blue); rgb: three doubles.
KX_API void KxHslToRgb(double* rgb, const double* hsl);
// -> 1 for a coloured input, 0 for black (hsl 0, 1, 0) or grey (hue 0).
KX_API int32_t KxRgbToHsl(double* hsl, const double* rgb);

// Component by component through the file object's float messages; -> 1, or 0 at the first
// failure (components before it stay stored).
KX_API int32_t KxColor3Read(KxFLOATCOLOR3* color, void* file);
KX_API int32_t KxColor3Write(const KxFLOATCOLOR3* color, void* file);
KX_API int32_t KxColorRead(KxFLOATCOLOR* color, void* file);
KX_API int32_t KxColorWrite(const KxFLOATCOLOR* color, void* file);
