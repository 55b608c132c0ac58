// Walking a level's list of child objects (internal): each child's header is its list node.
#pragma once

#include "kx/kxoops.h"

// The first child, or null for an empty list.
inline KxObjectHeader* kxChildFirst(KxList* children) {
    auto* n = reinterpret_cast<KxObjectHeader*>(children->head);
    return n && n->succ ? n : nullptr;
}
// The child after n, or null at the end.
inline KxObjectHeader* kxChildNext(KxObjectHeader* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}
