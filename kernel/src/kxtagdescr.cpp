// The four tag-description messages answered from a class's descriptor table.
#include <cstring>

#include "kx/kxoops.h"

namespace {

// A node of a description list; the class's table hangs on it.
struct TagDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

const char tagDescrMark[] = "kxtagdescr";

void tagDescrAppend(KxMsgArgs args, const KxTagDescr* table) {
    auto* list = static_cast<KxList*>(args);
    if (!list) return;
    // Without memory the class is only left out of the list.
    auto* node = static_cast<TagDescrNode*>(KxAllocMem(sizeof(TagDescrNode), KxMEMF_CLEAR));
    if (!node) return;
    node->node.name = const_cast<char*>(tagDescrMark);
    node->table = table;
    KxAddTail(list, &node->node);
}

// Takes back the head node when this routine made it.
void tagDescrTakeBack(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    KxNode* head = list ? list->head : nullptr;
    if (head && head->succ && head->name == tagDescrMark) KxFreeMem(KxRemHead(list));
}

} // namespace

KX_API const KxTagDescr* KxTagDescrFind(const KxTagDescr* table, uint32_t tag) {
    for (const KxTagDescr* e = table; e && e->name; e++)
        if (e->tag == tag) return e;
    return nullptr;
}

KX_API int64_t KxTagDescrAnswer(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args, const KxTagDescr* table, bool* handled) {
    *handled = true;
    switch (method) {
    case KxRM_MAKETAGLIST: tagDescrAppend(args, table); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_FREETAGLIST: tagDescrTakeBack(args); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_NAMEFORTAG: {
        const KxTagDescr* e = KxTagDescrFind(table, uint32_t(p1));
        if (!e || !args) return KxInheritA3(cl, obj, method, p1, 0, args);
        strcpy(static_cast<char*>(args), e->name);
        return reinterpret_cast<intptr_t>(args);
    }
    case KxRM_FINDTAGDESCRBYNAME: {
        auto* name = reinterpret_cast<const char*>(p1);
        for (const KxTagDescr* e = table; name && e && e->name; e++) {
            if (strcmp(e->name, name) != 0) continue;
            if (auto* out = static_cast<KxTagDescr*>(args)) {
                *out = *e;
                out->name = nullptr;
            }
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    default: *handled = false; return 0;
    }
}
