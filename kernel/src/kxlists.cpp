// Intrusive doubly linked lists with a sentinel header (head, null tail word, tailpred).
#include <cctype>
#include <cstring>

#include "kx/kxoops.h"

namespace {
// The header is a node whose succ is head; the tail word is a node whose pred is tailpred. Nodes,
// objects and classes all start with succ and pred, so links are reached by offset.
inline KxNode*& succOf(void* n) {
    return *static_cast<KxNode**>(n);
}
inline KxNode*& predOf(void* n) {
    return *reinterpret_cast<KxNode**>(static_cast<char*>(n) + sizeof(void*));
}
inline const char* nameOf(void* n) {
    return static_cast<KxNode*>(n)->name;
}

void insertAfter(void* node, void* pred) {
    KxNode* n = static_cast<KxNode*>(node);
    KxNode* next = succOf(pred);
    succOf(n) = next;
    predOf(n) = static_cast<KxNode*>(pred);
    predOf(next) = n;
    succOf(pred) = n;
}

int compareNames(const char* a, const char* b, bool ignoreCase) {
    if (!a) a = "";
    if (!b) b = "";
    if (!ignoreCase) return strcmp(a, b);
    for (;; a++, b++) {
        int ca = tolower(static_cast<unsigned char>(*a)), cb = tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
}

void* sortedInsert(KxList* list, void* node, bool ignoreCase) {
    const char* name = nameOf(node);
    void* after = list;
    for (KxNode* n = list->head; succOf(n); n = succOf(n)) {
        if (compareNames(nameOf(n), name, ignoreCase) > 0) break;
        after = n;
    }
    insertAfter(node, after);
    return succOf(node);
}
} // namespace

KX_API void KxNewList(KxList* list) {
    list->head = reinterpret_cast<KxNode*>(&list->tail);
    list->tail = nullptr;
    list->tailpred = reinterpret_cast<KxNode*>(list);
}

KX_API void KxAddHead(KxList* list, void* node) {
    insertAfter(node, list);
}

KX_API void KxAddTail(KxList* list, void* node) {
    if (!list->tailpred && !list->head) KxNewList(list); // a zeroed header counts as empty
    insertAfter(node, list->tailpred ? static_cast<void*>(list->tailpred) : static_cast<void*>(list));
}

KX_API void KxInsert(KxList* list, void* node, void* after) {
    insertAfter(node, after ? after : static_cast<void*>(list));
}

KX_API void KxAddPri(KxList* list, void* node) {
    uint8_t pri = static_cast<KxNode*>(node)->pri;
    KxNode* n = list->head;
    while (succOf(n) && n->pri >= pri)
        n = succOf(n);
    insertAfter(node, predOf(n));
}

KX_API void KxRemove(void* node) {
    KxNode* next = succOf(node);
    KxNode* prev = predOf(node);
    succOf(prev) = next;
    predOf(next) = prev;
}

KX_API void* KxRemHead(KxList* list) {
    KxNode* n = list->head;
    if (!succOf(n)) return nullptr;
    KxRemove(n);
    return n;
}

KX_API void* KxRemTail(KxList* list) {
    KxNode* n = list->tailpred;
    if (!predOf(n)) return nullptr; // tailpred is the header itself
    KxRemove(n);
    return n;
}

KX_API int32_t KxNodeCount(const KxList* list) {
    int32_t count = 0;
    for (KxNode* n = list->head; succOf(n); n = succOf(n))
        count++;
    return count;
}

KX_API void* KxFindName(KxList* list, const char* name) {
    return KxFindNameAndIndex(list, name, nullptr);
}

KX_API void* KxFindNameAndIndex(KxList* list, const char* name, int32_t* index) {
    if (!name) return nullptr;
    int32_t i = 0;
    for (KxNode* n = list->head; succOf(n); n = succOf(n), i++) {
        const char* s = nameOf(n);
        if (s && strcmp(s, name) == 0) {
            if (index) *index = i;
            return n;
        }
    }
    return nullptr;
}

KX_API void* KxSortedInsert(KxList* list, void* node) {
    return sortedInsert(list, node, false);
}

KX_API void* KxSortedInsertIgnoreCase(KxList* list, void* node) {
    return sortedInsert(list, node, true);
}

KX_API int32_t KxListSeek(KxList* list, void** cursor, int32_t origin, int32_t count) {
    if (!succOf(list->head)) return 0;
    KxNode* cur;
    switch (origin) {
    case KxSEEK_FIRST: cur = list->head; break;
    case KxSEEK_LAST: cur = list->tailpred; break;
    case KxSEEK_CURRENT: cur = static_cast<KxNode*>(*cursor); break;
    default: KX_FAIL("kxlists", 314, 0, "Illegal seek code");
    }
    *cursor = cur;
    for (; count > 0; count--) {
        if (!succOf(cur)) return 0; // already on the tail word
        cur = succOf(cur);
        *cursor = cur;
        if (!succOf(cur)) return 0;
    }
    for (; count < 0; count++) {
        if (!predOf(cur)) return 0; // already on the header
        cur = predOf(cur);
        *cursor = cur;
        if (!predOf(cur)) return 0;
    }
    return succOf(cur) != nullptr;
}
