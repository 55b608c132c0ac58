// kxlevel attribute descriptions: the three static descriptors and one "Children" element per child.
#include <cstring>

#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kxlevelint.h"

namespace {

struct LevDescrNode { // a node of a descriptor list; the table follows the node header
    KxNode node;
    KxTagDescr* table;
};
const char levDescrMark[] = "kxlevel";

constexpr uint32_t levDescrChildren = 143509;
const KxTagDescr levDescrStatic[3] = {
    {"Simulate", 143504, 17, 2, 0, 0, 0, 0, 0},
    {"Children", levDescrChildren, 22, 32, 0, 0, 0, 0, 0},
    {"NoBooleanWire", 143510, 17, 0, 0, 0, 0, 0, 0},
};

KxTagDescr levDescrChild(KxObjectHeader* child, int32_t position) {
    return KxTagDescr{child->name, levDescrChildren, 22, 32, 0, position, 0, 0, 0};
}

KxObjectHeader* levDescrFirst(KxLevelData* d) {
    auto* n = reinterpret_cast<KxObjectHeader*>(d->children.head);
    return n && n->succ ? n : nullptr;
}
KxObjectHeader* levDescrNext(KxObjectHeader* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}

// The children's element descriptors, then the static ones; an all-zero entry ends the table.
int64_t levDescrMake(KxLevelData* d, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no list for the descriptors");
    int32_t n = 3;
    for (KxObjectHeader* c = levDescrFirst(d); c; c = levDescrNext(c))
        n++;
    auto* node = static_cast<LevDescrNode*>(KxAllocMem(sizeof(LevDescrNode), KxMEMF_CLEAR));
    auto* table = static_cast<KxTagDescr*>(KxAllocMem(sizeof(KxTagDescr) * uint64_t(n + 1), KxMEMF_CLEAR));
    if (!node || !table) {
        KxFreeMem(node);
        KxFreeMem(table);
        return 0;
    }
    int32_t i = 0;
    for (KxObjectHeader* c = levDescrFirst(d); c; c = levDescrNext(c), i++)
        table[i] = levDescrChild(c, i);
    memcpy(&table[i], levDescrStatic, sizeof levDescrStatic);
    node->node.name = const_cast<char*>(levDescrMark);
    node->table = table;
    KxAddTail(list, &node->node);
    return 1;
}

// Frees the head node only when this class built it.
void levDescrFree(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    KxNode* head = list ? list->head : nullptr;
    if (!head || !head->succ || head->name != levDescrMark) return;
    auto* node = reinterpret_cast<LevDescrNode*>(KxRemHead(list));
    KxFreeMem(node->table);
    KxFreeMem(node);
}

const KxTagDescr* levDescrStaticByTag(uint32_t tag) {
    for (const KxTagDescr& e : levDescrStatic)
        if (e.tag == tag) return &e;
    return nullptr;
}

} // namespace

int64_t KxLevelDescrMessage(KxClass* cl, void* obj, KxLevelData* d, uint32_t method, int64_t p1, int64_t p2,
                            KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxRM_MAKETAGLIST: levDescrMake(d, args); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_FREETAGLIST: levDescrFree(args); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_NAMEFORTAG: {
        const KxTagDescr* e = levDescrStaticByTag(uint32_t(p1));
        if (!e) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (!args) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no buffer for the tag name");
        strcpy(static_cast<char*>(args), e->name);
        return reinterpret_cast<intptr_t>(args);
    }
    case KxRM_FINDTAGDESCRBYNAME: {
        auto* name = reinterpret_cast<const char*>(p1);
        auto* out = static_cast<KxTagDescr*>(args);
        if (name) {
            for (const KxTagDescr& e : levDescrStatic)
                if (strcmp(e.name, name) == 0) {
                    if (out) {
                        *out = e;
                        out->name = nullptr;
                    }
                    return 1;
                }
            int32_t i = 0;
            for (KxObjectHeader* c = levDescrFirst(d); c; c = levDescrNext(c), i++)
                if (c->name && strcmp(c->name, name) == 0) {
                    if (out) *out = levDescrChild(c, i);
                    return 1;
                }
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    default: *handled = false; return 0;
    }
}
