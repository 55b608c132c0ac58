// Font lookups of the system font list and glyph contours of a font file.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/kxtypes.h"

struct KxApp;

// Display name of a font file ("DejaVu Sans Bold"); 1 and the name in result (256 bytes), else 0
// with result unchanged. Only the file part of path is compared.
KX_API int32_t KxAppGetFontName(KxApp* app, char* result, const char* path);
// Full path of the font named by a display name or a font description; 1 and the path in result
// (at least KX_FONTFILE_MAX bytes), else 0 and an empty result.
KX_API int32_t KxAppGetFontFile(KxApp* app, char* result, const char* name);
constexpr int32_t KX_FONTFILE_MAX = 260;

// One point of a glyph contour in em units (1.0 = one em).
struct KxGlyphPoint {
    double x;
    double y;
    int32_t kind; // 0: on the curve, 1: quadratic control, 2: cubic control
};
struct KxGlyphContour {
    std::vector<KxGlyphPoint> points; // closed: the last point joins the first
};
// The contours of one character of a font file; 1 on success (a blank glyph gives none), 0 when
// the file or the character cannot be loaded. advance, when given, receives the glyph's advance
// width in em units.
KX_EXPORT int32_t KxGlyphContours(const char* fontFile, uint32_t code, std::vector<KxGlyphContour>* out,
                                  double* advance = nullptr);

// Decodes UTF-8 text into whole code points; malformed sequences become U+FFFD. At most maxCount
// code points are produced.
KX_EXPORT std::vector<uint32_t> KxUtf8CodePoints(const char* text, size_t maxCount);

// The font object's outline messages and attributes (font class 11).
constexpr uint32_t KxFM_BEGINOUTLINE = 11001;
constexpr uint32_t KxFM_ENDOUTLINE = 11002;
constexpr uint32_t KxFM_OUTLINECHAR = 11003; // p1 receiver, p2 its contour method, args the code
constexpr uint32_t KxFA_Font = 11500;
constexpr uint32_t KxFA_FileName = 11513;
