// Hit queries, hit evaluation, quick evaluation and the material-analysis callbacks of the ray tracer.
#pragma once

#include <cstdint>

#include "kxrtint.h"

// Phase argument block handed with KxFROM_EVALUATE: primary sample, medium sample, a third slot, tracer.
struct KxPictPhaseArgs {
    void* primary;
    void* medium;
    void* third;
    void* tracer;
};

// Quick evaluation record (KxRTM_PREPAREQUICKEVAL .. KxRTM_ENDQUICKEVAL).
struct KxPictQuickEval {
    KxPictPhaseArgs properties; // primary, medium, 0, tracer
    KxPictPhaseArgs geometry;   // primary, 0, 0, tracer
    int32_t inputCount;
    int32_t outputCount;
    int32_t phase;  // phase index of the class given at preparation, -1 for the default pair
    void** data;    // inputs then outputs: value pointers into the primary sample
    int32_t* sizes; // inputs then outputs: bytes of each value
};

// The tracer messages of this file (hit queries, evaluation, quick evaluation, analysis callbacks).
KX_API int64_t KxPictQueryMsg(KxClass* cl, void* obj, KxPictTracer* t, uint32_t method, int64_t p1,
                              int64_t p2, KxMsgArgs args);
