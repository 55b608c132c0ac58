// Curves and knot vectors: the point record that the Points attributes hand out, and registration.
#pragma once

#include <cstdint>

#include "kx/kxcurveids.h"
#include "kx/kxtypes.h"

struct KxApp;

// One point of a sub-curve list (allocated by the curve, zero-filled). Starts like a KxNode.
struct KxCurvePoint {
    KxCurvePoint* succ;
    KxCurvePoint* pred;
    char* name; // not used by the curve
    uint8_t pri;
    uint8_t kind;     // KxCURVPT_SMOOTH or KxCURVPT_SHARP
    uint8_t selected; // selected in an editor ("active")
    double x;
    double y;
    double weight;
};

// -> 1 registered (also when it already was), 0 on failure.
KX_API int32_t KxRegisterCurveClass(KxApp* app);
KX_API int32_t KxRegisterKnotClass(KxApp* app);
