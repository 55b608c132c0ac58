// kxmaccl, part two: the library of named macros and key bindings, and playback.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kx/kxfiler.h"
#include "kxmacclint.h"

namespace {
// A parameter's value as playback passes it.
int64_t macclibParamValue(KxMacroParam* p) {
    switch (p->Type) {
    case KxMPT_INT: return p->Value.Int;
    case KxMPT_STRING: return reinterpret_cast<intptr_t>(p->Value.String);
    case KxMPT_OBJECT: return reinterpret_cast<intptr_t>(p->Value.Object);
    default: return p->Type > KxMPT_OBJECT || p->Type < 0 ? 0 : reinterpret_cast<intptr_t>(p->Value.Values);
    }
}

void macclibPlayEvent(KxMacroExecutorData* d, KxMacroEvent* ev) {
    void* target = ev->TargetName ? KxMacclResolveTarget(d, ev->TargetName) : nullptr;
    if (ev->Busy) {
        KxErrPos("kxmaccl", 40);
        Kx_Error("%s", "Macro recursion");
        return;
    }
    ev->Busy = 1;
    int32_t n = ev->ParamCount;
    std::vector<uint32_t> tags(size_t(n) + 1);
    std::vector<int64_t> values(size_t(n) + 1);
    for (int32_t i = 0; i < n; i++) {
        tags[size_t(i)] = ev->Params[i].Tag;
        values[size_t(i)] = macclibParamValue(&ev->Params[i]);
    }
    std::vector<KxTagItem> tagList(size_t(n) + 1);
    int64_t a[3] = {0, 0, 0};
    if (target && KxMacclMapArgs(tags.data(), values.data(), n, tagList.data(), a)) {
        auto* argument = reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(a[2]));
        if (ev->Kind == KxMEV_METHOD)
            KxSendMsgA3(target, ev->Method, a[0], a[1], argument);
        else if (ev->Kind == KxMEV_EXTMETHOD && ev->ExtMethod)
            KxSendEMsgA3(target, ev->ExtMethod, a[0], a[1], argument);
    }
    ev->Busy = 0;
}

// Takes the entry out of its list and puts it back in name order.
void macclibResort(KxList* list, KxNode* node) {
    KxRemove(node);
    KxSortedInsertIgnoreCase(list, node);
}
} // namespace

int64_t KxMacclBind(void* obj, KxMacroExecutorData* d) {
    auto* e = static_cast<KxMacroEntry*>(KxMacclNth(&d->MacroList, d->MacroListSelection));
    if (!e) return 0;
    KxMacroBinding* b = KxMacclNewBinding(e->Name, d->KeyName);
    if (!b) return 0;
    if (strcmp(e->Name, "current") == 0) {
        snprintf(e->Name, sizeof e->Name, "%s%d", "noname", int32_t(d->UnnamedCount));
        d->UnnamedCount++;
        KxMacclChanged(obj, KxMCT_MacroList, 0);
        KxStrCpy(b->MacroName, e->Name, int32_t(sizeof b->MacroName));
        KxMacclComposeDisplay(b);
    }
    KxSortedInsertIgnoreCase(&d->BindingsList, b);
    d->BindingsListSelection = KxMacclIndexOf(&d->BindingsList, b);
    KxMacclChanged(obj, KxMCT_BindingsList, 0, KxMCT_BindingsListSelection, 0);
    return 1;
}

int64_t KxMacclAddBinding(void* obj, KxMacroExecutorData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* macro = KxTagFind(KxMCT_MacroName, tags);
    KxTagItem* key = KxTagFind(KxMCT_KeyName, tags);
    if (!macro || !key || !macro->value || !key->value) return 0;
    KxMacroBinding* b = KxMacclNewBinding(reinterpret_cast<const char*>(macro->value),
                                          reinterpret_cast<const char*>(key->value));
    if (!b) return 0;
    KxSortedInsertIgnoreCase(&d->BindingsList, b);
    KxMacclChanged(obj, KxMCT_BindingsList, 0);
    return 1;
}

int64_t KxMacclDeleteSelected(void* obj, KxMacroExecutorData* d, bool macro) {
    KxList* list = macro ? &d->MacroList : &d->BindingsList;
    int32_t& selection = macro ? d->MacroListSelection : d->BindingsListSelection;
    auto* n = static_cast<KxNode*>(KxMacclNth(list, selection));
    if (!n) return 0;
    if (macro && reinterpret_cast<KxMacroEntry*>(n)->Playing)
        KX_FAIL("kxmaccl", 90, 0, "Macro \"%s\" is playing and cannot be deleted", n->name);
    bool last = !n->succ->succ;
    KxRemove(n);
    if (macro)
        KxMacclFreeEntry(reinterpret_cast<KxMacroEntry*>(n));
    else
        KxFreeMem(n);
    if (last) selection = list->head && list->head->succ ? selection - 1 : -1;
    KxMacclChanged(obj, macro ? KxMCT_MacroList : KxMCT_BindingsList, 0,
                   macro ? KxMCT_MacroListSelection : KxMCT_BindingsListSelection, 0);
    return 1;
}

void KxMacclRename(void* obj, KxMacroExecutorData* d, const char* name) {
    KxStrCpy(d->MacroName, name ? name : "", int32_t(sizeof d->MacroName));
    auto* e = static_cast<KxMacroEntry*>(KxMacclNth(&d->MacroList, d->MacroListSelection));
    if (!e) return;
    std::vector<KxMacroBinding*> renamed;
    for (KxNode* n = d->BindingsList.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxMacroBinding*>(n);
        if (strcmp(b->MacroName, e->Name) == 0) renamed.push_back(b);
    }
    for (KxMacroBinding* b : renamed) {
        KxStrCpy(b->MacroName, d->MacroName, int32_t(sizeof b->MacroName));
        KxMacclComposeDisplay(b);
        macclibResort(&d->BindingsList, &b->node);
    }
    if (!renamed.empty()) KxMacclChanged(obj, KxMCT_BindingsList, 0);
    KxStrCpy(e->Name, d->MacroName, int32_t(sizeof e->Name));
    macclibResort(&d->MacroList, &e->node);
    d->MacroListSelection = KxMacclIndexOf(&d->MacroList, e);
    KxMacclChanged(obj, KxMCT_MacroList, 0);
}

KxMacroEntry* KxMacclFindMacro(KxMacroExecutorData* d, const char* name) {
    if (!name) return nullptr;
    for (KxNode* n = d->MacroList.head; n && n->succ; n = n->succ)
        if (strcmp(n->name, name) == 0) return reinterpret_cast<KxMacroEntry*>(n);
    return nullptr;
}

int64_t KxMacclEnum(KxList* list, int64_t method, void* hook) {
    if (!hook) return 1;
    for (KxNode* n = list->head; n && n->succ;) {
        KxNode* next = n->succ;
        if (!KxSendMsgA3(hook, uint32_t(method), 0, 0, n)) return 0;
        n = next;
    }
    return 1;
}

int64_t KxMacclPlayEntry(void* obj, KxMacroExecutorData* d, KxMacroEntry* e, int64_t repeat) {
    if (!e) return 0;
    if (e->Foreign && !d->AllowForeign)
        KX_FAIL("kxmaccl", 150, 0,
                "Macro \"%s\" comes from a loaded project and plays only when foreign macros are allowed",
                e->Name);
    if (repeat <= 0) {
        KxErrPos("kxmaccl", 155);
        Kx_Error("%s", "Repeat count zero");
        repeat = 1;
    }
    e->Playing++;
    for (int64_t r = 0; r < repeat; r++)
        for (KxNode* n = e->Events.head; n && n->succ; n = n->succ)
            macclibPlayEvent(d, reinterpret_cast<KxMacroEvent*>(n));
    e->Playing--;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t KxMacclPlayKey(void* obj, KxMacroExecutorData* d, int64_t repeat, const char* key) {
    if (!key) return 0;
    KxMacroBinding *first = nullptr, *chosen = nullptr, *marked = nullptr;
    bool afterMarked = false;
    for (KxNode* n = d->BindingsList.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxMacroBinding*>(n);
        if (strcmp(b->KeyName, key) != 0) continue;
        if (!first) first = b;
        if (afterMarked && !chosen) chosen = b;
        if (b->LastPlayed == 1 && !marked) {
            marked = b;
            afterMarked = true;
        }
    }
    if (!first) return 0;
    if (!chosen) chosen = first;
    for (KxNode* n = d->BindingsList.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxMacroBinding*>(n);
        if (strcmp(b->KeyName, key) == 0) b->LastPlayed = 0;
    }
    chosen->LastPlayed = 1;
    KxMacroEntry* e = KxMacclFindMacro(d, chosen->MacroName);
    if (!e) return 0;
    return KxMacclPlayEntry(obj, d, e, repeat) ? 1 : 0;
}

int64_t KxMacclTrust(KxMacroExecutorData* d, const char* name) {
    int64_t marked = 0;
    if (!name) return 0;
    for (KxNode* n = d->MacroList.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxMacroEntry*>(n);
        if (strcmp(e->Name, name) == 0 && e->Foreign) {
            e->Foreign = 0;
            marked = 1;
        }
    }
    return marked;
}
