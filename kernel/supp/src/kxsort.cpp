// Sorts: items kept in balanced groups of at most nine ordered entries, built in a remember object.
#include "kxsuppint.h"

namespace {
constexpr int32_t kSplitAt = 10; // a group this full is split
constexpr int32_t kHalf = 5;

// Null strings sort as empty ones.
inline int32_t compareStrings(const char* a, const char* b) {
    return KxStrCaseCmp(a ? a : "", b ? b : "");
}

// True when key a comes strictly before key b in the context's order.
bool before(const KxSortContext* ctx, bool strings, const KxSortNode* a, const KxSortNode* b) {
    if (strings) {
        int32_t c = compareStrings(a->string, b->string);
        return ctx->ascending ? c < 0 : c > 0;
    }
    return ctx->ascending ? a->number < b->number : a->number > b->number;
}

inline void copyKey(KxSortNode* to, const KxSortNode* from) {
    to->number = from->number;
    to->string = from->string;
}

KxSortNode* newNode(KxSortContext* ctx) {
    return static_cast<KxSortNode*>(
        ctx->alloc.alloc(ctx->alloc.userData, sizeof(KxSortNode), 0, &ctx->alloc));
}

KxSortNode* nth(KxSortNode* first, int32_t index) {
    KxSortNode* node = first;
    for (int32_t i = 0; i < index && node; i++)
        node = node->next;
    return node;
}

// Inserts leaf p into the group whose first node is in *slot and that holds count entries; returns the
// group's new count. A split that finds no memory leaves its group full, to be split by a later add.
int32_t insertStep(KxSortContext* ctx, bool strings, KxSortNode** slot, int32_t count, KxSortNode* p) {
    KxSortNode* first = *slot;
    if (!first || count == 0) {
        p->next = first;
        *slot = p;
        return 1;
    }
    if (first->count == 0) {
        // New keys go in front of equal ones already present.
        KxSortNode* prev = nullptr;
        KxSortNode* cur = first;
        for (int32_t i = 0; i < count && before(ctx, strings, cur, p); i++) {
            prev = cur;
            cur = cur->next;
        }
        if (prev) {
            p->next = prev->next;
            prev->next = p;
        } else {
            p->next = first;
            *slot = p;
        }
        return count + 1;
    }
    // The first node's own key is never compared.
    KxSortNode* chosen = first;
    for (int32_t i = 1; i < count && chosen->next && before(ctx, strings, chosen->next, p); i++)
        chosen = chosen->next;
    KxSortNode** childSlot = reinterpret_cast<KxSortNode**>(&chosen->child);
    chosen->count = insertStep(ctx, strings, childSlot, chosen->count, p);
    copyKey(chosen, *childSlot);
    if (chosen->count < kSplitAt) return count;
    KxSortNode* split = newNode(ctx);
    if (!split) return count;
    KxSortNode* sixth = nth(*childSlot, kHalf);
    split->child = sixth;
    copyKey(split, sixth);
    split->count = chosen->count - kHalf;
    split->next = chosen->next;
    chosen->next = split;
    chosen->count = kHalf;
    return count + 1;
}

// The top group grows by one level when it fills up.
void splitTop(KxSortContext* ctx) {
    KxSortNode* left = newNode(ctx);
    KxSortNode* right = left ? newNode(ctx) : nullptr;
    if (!right) return; // left is reclaimed with the remember object
    KxSortNode* sixth = nth(ctx->first, kHalf);
    left->child = ctx->first;
    left->count = kHalf;
    copyKey(left, ctx->first);
    right->child = sixth;
    right->count = ctx->count - kHalf;
    copyKey(right, sixth);
    left->next = right;
    right->next = nullptr;
    ctx->first = left;
    ctx->count = 2;
}

int32_t addLeaf(KxSortContext* ctx, bool strings, double number, const char* string, void* item) {
    KxSortNode* p = newNode(ctx);
    if (!p) return 0;
    p->child = item;
    p->number = number;
    p->string = string;
    p->count = 0;
    ctx->count = insertStep(ctx, strings, &ctx->first, ctx->count, p);
    if (ctx->count >= kSplitAt) splitTop(ctx);
    return 1;
}

// The leaf under the cursor, moving the cursor on; null at the end.
KxSortNode* nextLeaf(KxSortContext* ctx) {
    KxSortNode* leaf = ctx->cursor;
    if (leaf) ctx->cursor = leaf->next;
    return leaf;
}
} // namespace

KX_API KxSortContext* KxBeginSort(int32_t order) {
    if (!KxRegisterRememberClass(nullptr)) return nullptr; // at once when already registered
    void* remember = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 50000, KxREMA_Limit, 200, KxTAG_END);
    if (!remember) return nullptr;
    KxAllocator alloc{};
    KxGetAttrs(remember, KxREMA_Allocator, &alloc, KxTAG_END);
    auto* ctx =
        alloc.alloc
            ? static_cast<KxSortContext*>(alloc.alloc(alloc.userData, sizeof(KxSortContext), 0, &alloc))
            : nullptr;
    if (!ctx) {
        KxObjectDelete(remember);
        return nullptr;
    }
    ctx->remember = remember;
    ctx->alloc = alloc;
    ctx->first = nullptr;
    ctx->cursor = nullptr;
    ctx->count = 0;
    ctx->ascending = order != 0;
    return ctx;
}

KX_API int32_t KxAddSortItem(KxSortContext* ctx, double key, void* item) {
    if (!ctx) KX_FAIL("kxsort", __LINE__, 0, "No sort context");
    return addLeaf(ctx, false, key, nullptr, item);
}

KX_API int32_t KxAddSortString(KxSortContext* ctx, const char* key, void* item) {
    if (!ctx) KX_FAIL("kxsort", __LINE__, 0, "No sort context");
    return addLeaf(ctx, true, 0.0, key, item);
}

KX_API int32_t KxDoSort(KxSortContext* ctx) {
    if (!ctx) KX_FAIL("kxsort", __LINE__, 0, "No sort context");
    KxSortNode* node = ctx->first;
    while (node && node->count != 0)
        node = static_cast<KxSortNode*>(node->child);
    ctx->cursor = node;
    return 1;
}

KX_API void* KxGetSortItem(KxSortContext* ctx, double* key) {
    if (!ctx) KX_FAIL("kxsort", __LINE__, nullptr, "No sort context");
    KxSortNode* leaf = nextLeaf(ctx);
    if (!leaf) return nullptr;
    if (key) *key = leaf->number;
    return leaf->child;
}

KX_API void* KxGetSortString(KxSortContext* ctx, const char** key) {
    if (!ctx) KX_FAIL("kxsort", __LINE__, nullptr, "No sort context");
    KxSortNode* leaf = nextLeaf(ctx);
    if (!leaf) return nullptr;
    if (key) *key = leaf->string;
    return leaf->child;
}

// The context lives in its own remember object, so deleting the object frees everything.
KX_API void KxEndSort(KxSortContext* ctx) {
    if (!ctx) return;
    KxObjectDelete(ctx->remember);
}
