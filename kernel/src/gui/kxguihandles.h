// The handles that the icon and cursor classes hand out while no window system is attached: plain
// records that the window layer turns into its own icons and cursors (internal).
#pragma once

#include <cstdint>

// An icon made from a loader's pixels, or one of kxoops's built-in icons.
struct KxIconHandle {
    int32_t width;
    int32_t height;
    int32_t hotX, hotY;
    uint32_t background; // 0x00BBGGRR the pixels were blended onto; only with hasBackground
    int32_t hasBackground;
    uint8_t* pixels;      // blue, green, red, alpha per pixel, top row first; null for a built-in icon
    const char* resource; // the built-in icon's name; null for pixels
};

// A system cursor (its system number) or one of kxoops's built-in cursors (its name).
struct KxCursorHandle {
    int32_t systemId;
    const char* resource;
};

// Bits per pixel of the display; below 32, icons are blended onto their background.
int32_t kxDisplayDepth();
