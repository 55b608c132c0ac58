// Choreography list record, shared by the choreography class, the keyframer and the time tags.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// One choreography: a timeline mapping the parent's time into a local time.
struct KxChorEntry {
    double begin;     // start of the timeline, in the parent's time
    double end;       // end of the timeline
    double frequency; // local cycles per timeline
    double weight;    // entry 0: its weight; others: their weight divided by entry 0's
    double phase;     // offset added to the local time
    int32_t flags;    // KxCHRYF_* bits
    int32_t kind;     // class id of the choreography's kind; 0 none
};
static_assert(sizeof(KxChorEntry) == 48, "the stored entry is five doubles and two longs");

// Instance data of class 297.
struct KxChorData {
    KxChorEntry* entries; // count entries, null when empty
    char** names;         // count + 1 slots, the last null; a null slot is an unnamed entry
    int16_t current;      // current index, -1 for none
    int16_t count;        // number of entries
    int32_t selection;    // bit 0: selected
    void* parent;         // the object the list belongs to; not referenced
};

// Dispatcher of class 297 (kxchory); KxRegisterTTagClass passes it to KxClassCreate.
KX_API int64_t KxChoryDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                 KxMsgArgs args);

// ---- handlers of class 297 in kxchorytime.cpp (time mapping and weights) ----
int64_t kxChorMapGlobalToLocal(KxChorData* d, int32_t i, bool duration, double* x);
int64_t kxChorMapLocalToGlobal(KxChorData* d, int32_t i, bool duration, double* x);
int64_t kxChorEvalTime(KxChorData* d, int32_t i, const double* t, double* result);
int64_t kxChorGetBeginEnd(KxChorData* d, int32_t i, double* begin, double* end);
int64_t kxChorSetBeginEnd(KxChorData* d, int32_t i, const double* begin, const double* end);
int64_t kxChorTransformTimeline(void* obj, int32_t i, const double* offset, const double* scale);
int64_t kxChorGetWeight(KxChorData* d, int32_t i, double* weight);
int64_t kxChorSetWeight(KxChorData* d, int32_t i, const double* weight);

// ---- handlers of class 297 in kxchoryfile.cpp (stored form) ----
int64_t kxChorRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t kxChorWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
