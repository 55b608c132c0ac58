// Public attribute description routines shared by the material classes.
#include "kxmatdescr.h"

#include <cstring>

namespace {

// A node of a description list; the class's table hangs on it.
struct MatDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

const char matdescrMark[] = "kxmatdescr";

int64_t matdescrMake(KxMsgArgs args, const KxTagDescr* table) {
    auto* list = static_cast<KxList*>(args);
    if (!list) return 0;
    auto* node = static_cast<MatDescrNode*>(KxAllocMem(sizeof(MatDescrNode), KxMEMF_CLEAR));
    if (!node) return 0;
    node->node.name = const_cast<char*>(matdescrMark);
    node->table = table;
    KxAddTail(list, &node->node);
    return 1;
}

void matdescrFree(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    KxNode* head = list ? list->head : nullptr;
    if (!head || !head->succ) return;
    KxFreeMem(KxRemHead(list));
}

} // namespace

const KxTagDescr* KxMatDescrFind(const KxTagDescr* table, uint32_t tag) {
    for (const KxTagDescr* e = table; e && e->name; e++)
        if (e->tag == tag) return e;
    return nullptr;
}

int64_t KxMatDescrAnswer(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         const KxTagDescr* table, bool* handled) {
    *handled = true;
    switch (method) {
    case KxRM_MAKETAGLIST:
        matdescrMake(args, table);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_FREETAGLIST:
        matdescrFree(args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_NAMEFORTAG: {
        const KxTagDescr* e = KxMatDescrFind(table, uint32_t(p1));
        if (!e || !args) return KxInheritA3(cl, obj, method, p1, 0, args);
        strcpy(static_cast<char*>(args), e->name);
        return reinterpret_cast<intptr_t>(args);
    }
    case KxRM_FINDTAGDESCRBYNAME: {
        auto* name = reinterpret_cast<const char*>(p1);
        for (const KxTagDescr* e = table; name && args && e && e->name; e++)
            if (strcmp(e->name, name) == 0) {
                *static_cast<KxTagDescr*>(args) = *e;
                static_cast<KxTagDescr*>(args)->name = nullptr;
                return 1;
            }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    default: *handled = false; return 0;
    }
}
