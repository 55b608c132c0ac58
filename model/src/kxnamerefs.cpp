// kxnamerefs: the cycle guard shared by the classes that list others by name.
#include "kxnamerefs.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int32_t namerefsTextSize = 256;

void* namerefsFind(void* owner, const char* name, const KxNameRefMethods& m) {
    return reinterpret_cast<void*>(KxSendMsgA3(owner, m.find, 0, 0, const_cast<char*>(name)));
}

bool namerefsReaches(void* obj, const char* name, const KxNameRefMethods& m) {
    return obj && int32_t(KxSendMsgA3(obj, m.child, 0, 0, const_cast<char*>(name))) != 0;
}
} // namespace

int64_t kxNameRefsFindChild(void* owner, KxList* names, int32_t* guard, const char* name,
                            const KxNameRefMethods& m) {
    if (*guard) return -1;
    if (!name) return 0;
    for (KxNode* n = names->head; n->succ; n = n->succ)
        if (n->name && strcmp(n->name, name) == 0) return 1;
    ++*guard;
    for (KxNode* n = names->head; n->succ; n = n->succ) {
        void* obj = n->name ? namerefsFind(owner, n->name, m) : nullptr;
        if (!obj) continue;
        auto r = int32_t(KxSendMsgA3(obj, m.child, 0, 0, const_cast<char*>(name)));
        if (r) {
            --*guard;
            return r;
        }
    }
    --*guard;
    return 0;
}

bool kxNameRefsCutCycles(void* owner, KxList* names, const char* newName, const KxNameRefMethods& m) {
    if (!newName) return false;
    bool changed = false;
    for (KxNode* n = names->head; n->succ; n = n->succ) {
        const char* e = n->name ? n->name : "";
        size_t len = strlen(e);
        char* repl = nullptr;
        if (strcmp(e, newName) == 0 || namerefsReaches(namerefsFind(owner, e, m), newName, m)) {
            repl = KxStrAlloc(len + 3);
            if (repl) snprintf(repl, len + 3, "(%s)", e);
        } else if (len >= 2 && e[0] == '(' && e[len - 1] == ')') {
            char inner[namerefsTextSize];
            snprintf(inner, sizeof inner, "%.*s",
                     int(len - 2 < namerefsTextSize - 1 ? len - 2 : namerefsTextSize - 1), e + 1);
            if (strcmp(inner, newName) == 0) continue;
            void* x = namerefsFind(owner, inner, m);
            if (!x || !namerefsReaches(x, newName, m)) repl = KxStrDup(inner);
        }
        if (!repl) continue;
        KxStrFree(n->name);
        n->name = repl;
        changed = true;
    }
    return changed;
}
