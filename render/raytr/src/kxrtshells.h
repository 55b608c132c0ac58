// Classes the render engine registers ahead of their own libraries, as shells.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

struct KxRtShellRow {
    uint32_t clid;
    const char* name;
    int32_t super;
    bool surfaceFamily; // keeps the class attribute KxFRSURFA_RenderClass
};

// Registers the class of that id and the shells it builds on, unless present. 1, or 0.
int32_t kxRtShellRegister(KxApp* app, uint32_t clid);
// The shell table, for the class-table test.
KX_API const KxRtShellRow* KxRtShellRows(int32_t* count);
