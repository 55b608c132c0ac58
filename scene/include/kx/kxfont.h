// The font class (kxfont, 11) and the glyph-outline font (kxttfont, 589).
#pragma once

#include <cstdint>

#include "kx/kxfontlook.h"
#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_FONT = 11;
constexpr uint32_t KxCLID_TTFONT = 589;

// The base font class: no outline support (its outline messages answer 0).
KX_API int32_t KxRegisterFontClass(KxApp* app);
// A font whose outline messages turn a character's glyph into closed NURBS curves; registers the
// font class and the curve class first.
KX_API int32_t KxRegisterTtFontClass(KxApp* app);
