// The class table and helpers shared by the class, sender and root modules (internal).
#pragma once

#include "kx/kxoops.h"

// The header in front of every object's instance data.
inline KxObjectHeader* kxHeader(void* obj) {
    return static_cast<KxObjectHeader*>(obj);
}

struct KxExtensionNode {
    KxNode node; // name is an own copy
    KxExtensionMethod fn;
};

// A descriptor-list node: one class level's descriptor table.
struct KxDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

// Process-wide name service used to turn ids into names in reports (set through class attributes).
struct KxNameService {
    int32_t clid;
    int32_t method;
    int32_t reportMissingClasses;
};
extern KxNameService kxNameService;

// Name that the name service gives for an id of the given kind (1 class, 2 method, 3 attribute), or null.
const char* kxServiceName(int64_t id, int32_t kind);

// Reports a message (kind 2) or attribute (kind 3) that no class understood.
void kxReportUndefined(void* obj, int32_t kind, int64_t id);

// Saves and frees every class, subclasses before their superclass; used when the application ends.
void kxClassesFree();
