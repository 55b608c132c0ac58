// Tag lists: walking with links and cursor arrays, lookups, copies and concatenation.
#include <cstring>

#include "kx/kxoops.h"

namespace {
// The walk over a cursor array of at most `slots` positions (0: the caller's array sets the bound).
// A slot stays on its KxTAG_END or KxTAG_POP item, so a finished walk keeps answering null and a popped
// slot hands the walk on to the next one on every later call.
KxTagItem* walk(KxTagItem** cursor, int slots) {
    int slot = 0;
    for (;;) {
        KxTagItem* item = cursor[slot];
        if (!item) return nullptr;
        switch (item->tag) {
        case KxTAG_END: return nullptr;
        case KxTAG_MORE: cursor[slot] = reinterpret_cast<KxTagItem*>(item->value); continue;
        case KxTAG_POP:
            if (slots && slot + 1 >= slots) return nullptr; // a single list has no further slot
            slot++;
            continue;
        default: cursor[slot] = item + 1; return item;
        }
    }
}

// Walks a single list: a KxTAG_POP there ends it.
inline KxTagItem* next(KxTagItem** pos) {
    return walk(pos, 1);
}

KxTagItem* find(uint32_t tag, KxTagItem* list) {
    KxTagItem* pos = list;
    while (KxTagItem* item = next(&pos)) {
        if (item->tag == tag) return item;
    }
    return nullptr;
}

// Copies the ordinary items of src to out and ends out with KxTAG_END.
void copyItems(KxTagItem* out, KxTagItem* src) {
    KxTagItem* pos = src;
    while (KxTagItem* item = next(&pos))
        *out++ = *item;
    out->tag = KxTAG_END;
    out->pad = 0;
    out->value = 0;
}
} // namespace

KX_API KxTagItem* KxTagNext(KxTagItem** cursor) {
    return walk(cursor, 0);
}

KX_API KxTagItem* KxTagFind(uint32_t tag, KxTagItem* list) {
    return find(tag, list);
}

KX_API int64_t KxTagVal(KxTagItem* list, uint32_t tag, int64_t def) {
    for (KxTagItem* item = list; item;) {
        if (item->tag == KxTAG_END) break;
        if (item->tag == KxTAG_MORE) {
            item = reinterpret_cast<KxTagItem*>(item->value);
            continue;
        }
        if (item->tag == tag) return item->value;
        item++;
    }
    return def;
}

KX_API int32_t KxTagGetA(KxTagItem* list, const int64_t* requests) {
    int32_t all = 1;
    KxTagItem* pos = reinterpret_cast<KxTagItem*>(const_cast<int64_t*>(requests));
    while (KxTagItem* req = next(&pos)) {
        KxTagItem* item = find(req->tag, list);
        if (item) {
            *reinterpret_cast<int64_t*>(req->value) = item->value;
        } else {
            all = 0;
        }
    }
    return all;
}

KX_API int32_t KxTagGetSA(KxTagItem* list, const int64_t* requests) {
    int32_t all = 1;
    for (const int64_t* req = requests; static_cast<uint32_t>(req[0]) != KxTAG_END; req += 3) {
        KxTagItem* item = find(static_cast<uint32_t>(req[0]), list);
        if (!item) {
            all = 0;
            continue;
        }
        int64_t size = req[2];
        if (size > static_cast<int64_t>(sizeof item->value)) size = sizeof item->value;
        if (size > 0) memcpy(reinterpret_cast<void*>(req[1]), &item->value, static_cast<size_t>(size));
    }
    return all;
}

KX_API void KxTagCopyA(KxTagItem* dst, KxTagItem* src) {
    copyItems(dst, src);
}

KX_API void KxTagConcatA(KxTagItem* dst, KxTagItem* src) {
    // Find the item that ends dst: its KxTAG_END, or a link with a null value.
    KxTagItem* end = dst;
    for (;;) {
        if (end->tag == KxTAG_END) break;
        if (end->tag == KxTAG_MORE) {
            if (!end->value) break;
            end = reinterpret_cast<KxTagItem*>(end->value);
            continue;
        }
        end++;
    }
    copyItems(end, src);
}
