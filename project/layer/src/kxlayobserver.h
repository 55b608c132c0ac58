// Internals shared by the material and image layers: one observer told of member changes, and a
// class-wide table of attribute ids whose changes it is not told of.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxLayObserver {
    void* object;
    int32_t method;
};

struct KxLayIgnoreTable {
    uint32_t* ids;
    int32_t count;
    int32_t capacity;
};

// Takes the observer tags (objTag, mthTag) of a tag list; true when one was there.
bool KxLayObserverTake(KxLayObserver* o, const KxTagItem* item, uint32_t objTag, uint32_t mthTag);
// A member changed: the observer hears it unless every tag is ignored; the layer's dependents always do.
int64_t KxLayMemberChanged(KxClass* cl, void* obj, const KxLayObserver* o, const KxLayIgnoreTable* t,
                           int64_t p1, int64_t p2, KxMsgArgs args);
// Appends n ids (grown in steps of 20); a table that cannot grow is forgotten. 1, or 0 for a bad count.
int64_t KxLayIgnoreAdd(KxLayIgnoreTable* t, int64_t n, const uint32_t* ids);
void KxLayIgnoreFree(KxLayIgnoreTable* t);
