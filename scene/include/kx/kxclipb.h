// The clipboard (kxclipb, 64) and its tag-value index (kxftco, 2602).
#pragma once

#include <cstdint>

#include "kx/kxclipbids.h"
#include "kx/kxftcoids.h"
#include "kx/kxtypes.h"

struct KxApp;

// The walk record of KxCLPBM_ENUM: fn is called with each held object and the record until it answers 0.
struct KxClipboardWalk {
    int64_t (*fn)(void* object, void* record);
    int64_t word; // free for the caller
    KxList* list; // filled by the clipboard
};

// Both register the index class once per process; the clipboard also registers the time-tag class.
KX_API int32_t KxRegisterFTCOClass(KxApp* app);
KX_API int32_t KxRegisterClipboardClass(KxApp* app);
