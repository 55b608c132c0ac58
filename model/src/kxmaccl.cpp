// kxmaccl: the macro executor. GUI actions send their messages through it; it records them as macro
// events while recording is on. Targets, sending, recording states and the selectable protocol.
#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxcolor.h"
#include "kx/kxfiler.h"
#include "kx/kxmath.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kxmacclint.h"

static_assert(sizeof(KxFLOATCOLOR) == 4 * sizeof(double), "colours are four doubles");
static_assert(sizeof(KxCOORDSYS) == 12 * sizeof(double), "a coordinate system is twelve doubles");

namespace {
KxClass* macclClass = nullptr;
KxApp* macclApp = nullptr;

struct MacclSettings {
    int32_t allowForeign = 0;
};
MacclSettings macclClassSettings;

KxClassSetting macclSettingTable[] = {
    {"AllowForeignMacros", KxMCCA_AllowForeign, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Doubles kept for a parameter type, -1 for types kept otherwise.
int32_t macclDoubles(int32_t type) {
    switch (type) {
    case KxMPT_FLOAT: return 1;
    case KxMPT_VECTOR: return 3;
    case KxMPT_COLOR: return 4;
    case KxMPT_COORDSYS: return 12;
    case KxMPT_VECTOR4: return 4;
    case KxMPT_COLOR3: return 3;
    case KxMPT_VECTOR2: return 2;
    default: return -1;
    }
}

// Keeps a sent parameter value as its type says; false when memory fails.
bool macclKeepParam(KxMacroParam* p, const KxMacroSentParam& s) {
    p->Tag = s.tag;
    p->Type = s.type;
    if (s.type == KxMPT_INT) {
        p->Value.Int = int32_t(s.value);
    } else if (s.type == KxMPT_STRING) {
        const auto* text = reinterpret_cast<const char*>(s.value);
        p->Value.String = text ? KxStrDup(text) : nullptr;
        if (text && !p->Value.String) return false;
    } else if (s.type == KxMPT_OBJECT) {
        void* o = reinterpret_cast<void*>(s.value);
        if (o) {
            o = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
            if (!o) return false;
            KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        }
        p->Value.Object = o;
    } else if (int32_t n = macclDoubles(s.type); n > 0 && s.value) {
        memcpy(p->Value.Values, reinterpret_cast<const void*>(s.value), size_t(n) * sizeof(double));
    }
    return true;
}

// Collected tags of EXECSNDMSG and ADDMACEVENT.
struct MacclCollected {
    void* on = nullptr;
    uint32_t method = 0;
    const char* emethod = nullptr;
    const char* onName = nullptr;
    std::vector<KxMacroSentParam> params;
    bool tooMany = false;
};

MacclCollected macclCollect(KxMsgArgs args) {
    MacclCollected c;
    KxMacroSentParam open{0, 0, 0};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxMCT_ExecOn: c.on = reinterpret_cast<void*>(item->value); break;
        case KxMCT_ExecMth: c.method = uint32_t(item->value); break;
        case KxMCT_ExecEMth: c.emethod = reinterpret_cast<const char*>(item->value); break;
        case KxMCT_ExecOnName: c.onName = reinterpret_cast<const char*>(item->value); break;
        case KxMCT_ExecTag: open.tag = uint32_t(item->value); break;
        case KxMCT_ExecParam: open.value = item->value; break;
        case KxMCT_ExecType:
            open.type = int32_t(item->value);
            if (c.params.size() < size_t(kxMacclMaxParams))
                c.params.push_back(open);
            else
                c.tooMany = true;
            open = {0, 0, 0};
            break;
        default: break;
        }
    }
    return c;
}

// Appends an event for the collected message when its target records; true when recorded.
KxMacroEvent* macclRecord(KxMacroExecutorData* d, const MacclCollected& c) {
    if (!c.onName || !d->RecordMode || d->Pause) return nullptr;
    KxMacroTarget* t = KxMacclFindTarget(d, c.onName);
    if (!t || !t->State) return nullptr;
    KxMacroEvent* ev = KxMacclNewEvent(int32_t(c.params.size()));
    if (!ev) return nullptr;
    ev->TargetName = KxStrDup(c.onName);
    bool ok = ev->TargetName != nullptr;
    if (c.emethod) {
        ev->Kind = KxMEV_EXTMETHOD;
        ev->ExtMethod = KxStrDup(c.emethod);
        ok = ok && ev->ExtMethod;
    } else {
        ev->Kind = KxMEV_METHOD;
        ev->Method = c.method;
    }
    for (size_t i = 0; ok && i < c.params.size(); i++)
        ok = macclKeepParam(&ev->Params[i], c.params[i]);
    if (!ok) {
        KxMacclFreeEvent(ev);
        return nullptr;
    }
    KxAddTail(&d->CurrentList, ev);
    return ev;
}

int64_t macclExecSndMsg(void* obj, KxMacroExecutorData* d, KxMsgArgs args) {
    MacclCollected c = macclCollect(args);
    if (c.tooMany) KX_FAIL("kxmaccl", 150, 0, "A message carries at most %d parameters", kxMacclMaxParams);
    if (!c.on || (!c.method && !c.emethod)) return 1;
    int32_t n = int32_t(c.params.size());
    std::vector<uint32_t> tags(size_t(n) + 1);
    std::vector<int64_t> values(size_t(n) + 1);
    for (int32_t i = 0; i < n; i++) {
        tags[size_t(i)] = c.params[size_t(i)].tag;
        values[size_t(i)] = c.params[size_t(i)].value;
    }
    std::vector<KxTagItem> tagList(size_t(n) + 1);
    int64_t a[3] = {0, 0, 0};
    int64_t answer = 0;
    if (KxMacclMapArgs(tags.data(), values.data(), n, tagList.data(), a)) {
        auto* argument = reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(a[2]));
        answer = c.emethod ? KxSendEMsgA3(c.on, c.emethod, a[0], a[1], argument)
                           : KxSendMsgA3(c.on, c.method, a[0], a[1], argument);
    }
    if (KxMacroEvent* ev = macclRecord(d, c))
        KxMacclChanged(obj, KxMCM_EXECSNDMSG, reinterpret_cast<intptr_t>(ev));
    return answer;
}

int64_t macclAddMacEvent(KxMacroExecutorData* d, KxMsgArgs args) {
    MacclCollected c = macclCollect(args);
    if (c.tooMany) KX_FAIL("kxmaccl", 170, 0, "A message carries at most %d parameters", kxMacclMaxParams);
    if (!c.method && !c.emethod) return 1;
    macclRecord(d, c);
    return 1;
}

int64_t macclRegisterTarget(KxMacroExecutorData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxMCT_TargetName, 0));
    if (!name) KX_FAIL("kxmaccl", 180, 0, "%s", "A macro target needs a name");
    auto* t = static_cast<KxMacroTarget*>(KxAllocMem(sizeof(KxMacroTarget), KxMEMF_CLEAR));
    if (!t) return 0;
    t->node.name = KxStrDup(name);
    if (!t->node.name) {
        KxFreeMem(t);
        return 0;
    }
    t->Help = reinterpret_cast<const char*>(KxTagVal(tags, KxMCT_TargetHelp, 0));
    t->Description = reinterpret_cast<const char*>(KxTagVal(tags, KxMCT_TargetDescription, 0));
    t->GetFrom = reinterpret_cast<void*>(KxTagVal(tags, KxMCT_TargetGetFrom, 0));
    t->GetMethod = uint32_t(KxTagVal(tags, KxMCT_TargetGetMethod, 0));
    t->State = int32_t(KxTagVal(tags, KxMCT_Active, 1));
    if (KxRegistryKey* key =
            macclApp ? KxAppOpenRegistryReadOnly(macclApp, KxREG_CURRENTUSER, "Macro") : nullptr) {
        int32_t state = 0;
        if (KxAppReadRegistryInt(macclApp, key, name, &state)) t->State = state;
        KxAppCloseRegistry(macclApp, key);
    }
    KxAddTail(&d->Targets, t);
    return 1;
}

int64_t macclUnregisterTarget(KxMacroExecutorData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxMCT_TargetName, 0));
    void* from = reinterpret_cast<void*>(KxTagVal(tags, KxMCT_TargetGetFrom, 0));
    auto method = uint32_t(KxTagVal(tags, KxMCT_TargetGetMethod, 0));
    if (!name) return 0;
    for (KxNode* n = d->Targets.head; n && n->succ; n = n->succ) {
        auto* t = reinterpret_cast<KxMacroTarget*>(n);
        if (strcmp(t->node.name, name) != 0 || t->GetFrom != from || t->GetMethod != method) continue;
        KxRemove(t);
        KxStrFree(t->node.name);
        KxFreeMem(t);
        return 1;
    }
    return 0;
}

// The first target of that name that can answer its current object.
KxMacroTarget* macclGettable(KxMacroExecutorData* d, const char* name) {
    if (!name) return nullptr;
    for (KxNode* n = d->Targets.head; n && n->succ; n = n->succ) {
        auto* t = reinterpret_cast<KxMacroTarget*>(n);
        if (strcmp(t->node.name, name) == 0 && t->GetFrom && t->GetMethod) return t;
    }
    return nullptr;
}

int64_t macclSetTargetState(void* obj, KxMacroExecutorData* d, const char* name, int32_t state) {
    KxMacroTarget* t = macclGettable(d, name);
    if (t) {
        t->State = state;
        if (KxRegistryKey* key =
                macclApp ? KxAppCreateRegistry(macclApp, KxREG_CURRENTUSER, "Macro") : nullptr) {
            KxAppWriteRegistryInt(macclApp, key, name, state);
            KxAppCloseRegistry(macclApp, key);
        }
    }
    KxMacclChanged(obj, KxMCM_SETMACROTARGETSTATE, 0);
    return t ? 1 : 0;
}

int64_t macclEnumTargets(KxMacroExecutorData* d, int64_t method, void* hook) {
    if (!hook) return 1;
    for (KxNode* n = d->Targets.head; n && n->succ; n = n->succ) {
        auto* t = reinterpret_cast<KxMacroTarget*>(n);
        if (!KxSendMsgA3(hook, uint32_t(method), reinterpret_cast<intptr_t>(t->Description),
                         reinterpret_cast<intptr_t>(t->Help), t->node.name))
            return 0;
    }
    return 1;
}

// ---- attributes ----

bool macclSet(void* obj, KxMacroExecutorData* d, const KxTagItem* item) {
    auto v = int32_t(item->value);
    switch (item->tag) {
    case KxMCT_Pause:
        d->Pause = v;
        KxMacclChanged(obj, KxMCT_Pause, v);
        return true;
    case KxMCT_RecordMode: KxMacclSetRecordMode(obj, d, v); return true;
    case KxMCT_KeyName:
        KxStrCpy(d->KeyName, item->value ? reinterpret_cast<const char*>(item->value) : "",
                 int32_t(sizeof d->KeyName));
        KxMacclChanged(obj, KxMCT_KeyName, item->value);
        return true;
    case KxMCT_MacroName: KxMacclRename(obj, d, reinterpret_cast<const char*>(item->value)); return true;
    case KxMCT_MacroListSelection:
        d->MacroListSelection = v;
        KxMacclChanged(obj, KxMCT_MacroListSelection, v);
        return true;
    case KxMCT_BindingsListSelection:
        d->BindingsListSelection = v;
        KxMacclChanged(obj, KxMCT_BindingsListSelection, v);
        return true;
    case KxMCT_AllowForeign: d->AllowForeign = v ? 1 : 0; return true;
    case KxSLCTBLA_Manager: d->Manager = reinterpret_cast<void*>(item->value); return true;
    default: return false;
    }
}

bool macclGet(KxMacroExecutorData* d, const KxTagItem* item) {
    void* out = reinterpret_cast<void*>(item->value);
    if (!out) return false;
    switch (item->tag) {
    case KxMCT_Pause: *static_cast<int32_t*>(out) = d->Pause; return true;
    case KxMCT_RecordMode: *static_cast<int32_t*>(out) = d->RecordMode; return true;
    case KxMCT_MacroName: *static_cast<char**>(out) = d->MacroName; return true;
    case KxMCT_KeyName: *static_cast<char**>(out) = d->KeyName; return true;
    case KxMCT_MacroList: *static_cast<KxList**>(out) = &d->MacroList; return true;
    case KxMCT_MacroListSelection: *static_cast<int32_t*>(out) = d->MacroListSelection; return true;
    case KxMCT_BindingsList: *static_cast<KxList**>(out) = &d->BindingsList; return true;
    case KxMCT_BindingsListSelection: *static_cast<int32_t*>(out) = d->BindingsListSelection; return true;
    case KxMCT_CurrentList: *static_cast<KxList**>(out) = &d->CurrentList; return true;
    case KxMCT_AllowForeign: *static_cast<int32_t*>(out) = d->AllowForeign; return true;
    case KxSLCTBLA_Manager: *static_cast<void**>(out) = d->Manager; return true;
    default: return false;
    }
}

int64_t macclSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxMacroExecutorData* d = KxMacclData(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool mine = method == KxRM_SET ? macclSet(obj, d, item) : macclGet(d, item);
        if (!mine && KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t macclClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag != KxMCCA_AllowForeign) {
            KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
        } else if (method == KxRM_SETCLATTR) {
            macclClassSettings.allowForeign = item->value ? 1 : 0;
        } else if (item->value) {
            *reinterpret_cast<int32_t*>(item->value) = macclClassSettings.allowForeign;
        }
    }
    return result;
}

// ---- object ----

int64_t macclCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxMacroExecutorData* d = KxMacclData(created);
    KxNewList(&d->Targets);
    KxNewList(&d->CurrentList);
    KxNewList(&d->MacroList);
    KxNewList(&d->BindingsList);
    d->MacroListSelection = -1;
    d->AllowForeign = macclClassSettings.allowForeign;
    if (void* filer = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxMCT_Filer, 0)))
        KxSendMsg(filer, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, created, KxFIRA_IffChunkId, "RMAC",
                  KxFIRA_Name, "Macros", KxFIRA_WriteMth, KxMCM_WRITEMACROS, KxFIRA_ReadMth, KxMCM_READMACROS,
                  KxFIRA_ExportMth, KxMCM_EXPORTMACROS, KxFIRA_ImportMth, KxMCM_IMPORTMACROS, KxTAG_END);
    return reinterpret_cast<intptr_t>(created);
}

void macclDelete(KxMacroExecutorData* d) {
    KxMacclFreeEvents(&d->CurrentList);
    while (auto* t = static_cast<KxMacroTarget*>(KxRemHead(&d->Targets))) {
        KxStrFree(t->node.name);
        KxFreeMem(t);
    }
    while (auto* e = static_cast<KxMacroEntry*>(KxRemHead(&d->MacroList)))
        KxMacclFreeEntry(e);
    while (auto* b = static_cast<KxMacroBinding*>(KxRemHead(&d->BindingsList)))
        KxFreeMem(b);
}

int64_t macclMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMacroExecutorData* d = KxMacclData(obj);
    const auto* text = static_cast<const char*>(args);
    switch (method) {
    case KxMCM_PLAY:
        return KxMacclPlayEntry(obj, d,
                                static_cast<KxMacroEntry*>(KxMacclNth(&d->MacroList, d->MacroListSelection)),
                                reinterpret_cast<intptr_t>(args));
    case KxMCM_EXECSNDMSG: return macclExecSndMsg(obj, d, args);
    case KxMCM_REGISTERTARGET: return macclRegisterTarget(d, args);
    case KxMCM_UNREGISTERTARGET: return macclUnregisterTarget(d, args);
    case KxMCM_BIND: return KxMacclBind(obj, d);
    case KxMCM_BINDDELETE: return KxMacclDeleteSelected(obj, d, false);
    case KxMCM_MACRODELETE: return KxMacclDeleteSelected(obj, d, true);
    case KxMCM_PLAYKEY: return KxMacclPlayKey(obj, d, p1, text);
    case KxMCM_WRITEMACROS: return KxMacclWrite(d, args);
    case KxMCM_READMACROS: return KxMacclRead(obj, d, p1, args);
    case KxMCM_EXPORTMACROS: return KxMacclExport(args);
    case KxMCM_IMPORTMACROS: return KxMacclImport(obj, d, p1, args);
    case KxMCM_ENUMMACROS: return KxMacclEnum(&d->MacroList, p1, args);
    case KxMCM_ENUMBINDINGS: return KxMacclEnum(&d->BindingsList, p1, args);
    case KxMCM_ENUMMACEVENTS: {
        auto* e = static_cast<KxMacroEntry*>(args);
        return e ? KxMacclEnum(&e->Events, p1, reinterpret_cast<void*>(p2)) : 1;
    }
    case KxMCM_ADDMACEVENT: return macclAddMacEvent(d, args);
    case KxMCM_ADDBINDING: return KxMacclAddBinding(obj, d, args);
    case KxMCM_PLAYNAMED: return KxMacclPlayEntry(obj, d, KxMacclFindMacro(d, text), p1);
    case KxMCM_SETMACROTARGETSTATE:
        return macclSetTargetState(obj, d, reinterpret_cast<const char*>(p1),
                                   int32_t(reinterpret_cast<intptr_t>(args)));
    case KxMCM_GETMACROTARGETSTATE: {
        KxMacroTarget* t = macclGettable(d, text);
        return t ? t->State : -1;
    }
    case KxMCM_ENUMTARGETS: return macclEnumTargets(d, p1, args);
    case KxMCM_FINDNAMEDMACRO: return reinterpret_cast<intptr_t>(KxMacclFindMacro(d, text));
    case KxMCM_FINDTARGET: return reinterpret_cast<intptr_t>(KxMacclResolveTarget(d, text));
    case KxMCM_TRUSTMACRO: return KxMacclTrust(d, text);
    case KxSLCTBLM_SELECT:
        if (args)
            d->Flags |= 1u;
        else
            d->Flags &= ~1u;
        return 1;
    case KxSLCTBLM_ISSELECTED: return (d->Flags & 1u) ? 1 : 0;
    default: return 0;
    }
}

int64_t macclDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return macclCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return macclClassAttrs(cl, obj, method, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            macclClass = nullptr;
            macclApp = nullptr;
            macclClassSettings = MacclSettings();
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    if ((method >= KxMCM_PLAY && method <= KxMCM_TRUSTMACRO) || method == KxSLCTBLM_SELECT ||
        method == KxSLCTBLM_ISSELECTED)
        return macclMessage(obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: macclDelete(KxMacclData(obj)); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return macclSetGet(cl, obj, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

// ---- helpers shared with the library and the section ----

KxMacroExecutorData* KxMacclData(void* obj) {
    return static_cast<KxMacroExecutorData*>(KxInstData(macclClass, obj));
}

KxApp* KxMacclApp() {
    return macclApp;
}

void KxMacclChanged(void* obj, uint32_t a1, int64_t v1, uint32_t a2, int64_t v2) {
    KxTagItem list[] = {{a1, 0, v1}, {a2, 0, v2}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

KxMacroEvent* KxMacclNewEvent(int32_t paramCount) {
    if (paramCount < 0 || paramCount > kxMacclMaxParams) return nullptr;
    auto* ev = static_cast<KxMacroEvent*>(KxAllocMem(sizeof(KxMacroEvent), KxMEMF_CLEAR));
    if (!ev) return nullptr;
    if (paramCount > 0) {
        ev->Params =
            static_cast<KxMacroParam*>(KxAllocMem(sizeof(KxMacroParam) * size_t(paramCount), KxMEMF_CLEAR));
        if (!ev->Params) {
            KxFreeMem(ev);
            return nullptr;
        }
    }
    ev->ParamCount = paramCount;
    return ev;
}

void KxMacclFreeEvent(KxMacroEvent* ev) {
    if (!ev) return;
    for (int32_t i = 0; i < ev->ParamCount; i++) {
        KxMacroParam& p = ev->Params[i];
        if (p.Type == KxMPT_STRING) KxStrFree(p.Value.String);
        if (p.Type == KxMPT_OBJECT && p.Value.Object) KxSendMsgA3(p.Value.Object, KxRM_UNREF, 0, 0, nullptr);
    }
    KxFreeMem(ev->Params);
    KxStrFree(ev->ExtMethod);
    KxStrFree(ev->TargetName);
    KxFreeMem(ev);
}

void KxMacclFreeEvents(KxList* list) {
    while (auto* ev = static_cast<KxMacroEvent*>(KxRemHead(list)))
        KxMacclFreeEvent(ev);
}

KxMacroEvent* KxMacclCopyEvent(const KxMacroEvent* ev) {
    KxMacroEvent* c = KxMacclNewEvent(ev->ParamCount);
    if (!c) return nullptr;
    c->Kind = ev->Kind;
    c->Method = ev->Method;
    bool ok = true;
    if (ev->TargetName) ok = (c->TargetName = KxStrDup(ev->TargetName)) != nullptr;
    if (ok && ev->ExtMethod) ok = (c->ExtMethod = KxStrDup(ev->ExtMethod)) != nullptr;
    for (int32_t i = 0; ok && i < ev->ParamCount; i++) {
        const KxMacroParam& p = ev->Params[i];
        KxMacroParam& q = c->Params[i];
        q = p;
        if (p.Type == KxMPT_STRING) {
            q.Value.String = p.Value.String ? KxStrDup(p.Value.String) : nullptr;
            ok = !p.Value.String || q.Value.String;
        } else if (p.Type == KxMPT_OBJECT) {
            q.Value.Object = nullptr;
            if (p.Value.Object) {
                q.Value.Object =
                    reinterpret_cast<void*>(KxSendMsgA3(p.Value.Object, KxRM_COPY, 0, 0, nullptr));
                if (q.Value.Object) KxSendMsgA3(q.Value.Object, KxRM_REF, 0, 0, nullptr);
                ok = q.Value.Object != nullptr;
            }
        }
        if (!ok) q.Type = KxMPT_INT; // nothing to free in the slot that failed
    }
    if (!ok) {
        KxMacclFreeEvent(c);
        return nullptr;
    }
    return c;
}

KxMacroEntry* KxMacclNewEntry(const char* name) {
    auto* e = static_cast<KxMacroEntry*>(KxAllocMem(sizeof(KxMacroEntry), KxMEMF_CLEAR));
    if (!e) return nullptr;
    KxStrCpy(e->Name, name ? name : "", int32_t(sizeof e->Name));
    e->node.name = e->Name;
    KxNewList(&e->Events);
    return e;
}

void KxMacclFreeEntry(KxMacroEntry* e) {
    if (!e) return;
    KxMacclFreeEvents(&e->Events);
    KxFreeMem(e);
}

KxMacroBinding* KxMacclNewBinding(const char* macroName, const char* keyName) {
    auto* b = static_cast<KxMacroBinding*>(KxAllocMem(sizeof(KxMacroBinding), KxMEMF_CLEAR));
    if (!b) return nullptr;
    KxStrCpy(b->MacroName, macroName ? macroName : "", int32_t(sizeof b->MacroName));
    KxStrCpy(b->KeyName, keyName ? keyName : "", int32_t(sizeof b->KeyName));
    b->node.name = b->DisplayText;
    KxMacclComposeDisplay(b);
    return b;
}

void KxMacclComposeDisplay(KxMacroBinding* b) {
    char text[sizeof b->KeyName + 16 + sizeof b->MacroName] = {};
    size_t n = strlen(b->KeyName);
    memcpy(text, b->KeyName, n);
    while (n < 12)
        text[n++] = ' ';
    memcpy(text + n, b->MacroName, strlen(b->MacroName) + 1);
    KxStrCpy(b->DisplayText, text, int32_t(sizeof b->DisplayText));
}

KxMacroTarget* KxMacclFindTarget(KxMacroExecutorData* d, const char* name) {
    if (!name) return nullptr;
    for (KxNode* n = d->Targets.head; n && n->succ; n = n->succ)
        if (strcmp(n->name, name) == 0) return reinterpret_cast<KxMacroTarget*>(n);
    return nullptr;
}

void* KxMacclResolveTarget(KxMacroExecutorData* d, const char* name) {
    KxMacroTarget* t = macclGettable(d, name);
    return t ? reinterpret_cast<void*>(KxSendMsgA3(t->GetFrom, t->GetMethod, 0, 0, nullptr)) : nullptr;
}

bool KxMacclMapArgs(const uint32_t* tags, const int64_t* values, int32_t count, KxTagItem* tagList,
                    int64_t out[3]) {
    int64_t positional[4] = {0, 0, 0, 0};
    int32_t np = 0, nt = 0;
    for (int32_t i = 0; i < count; i++) {
        if (tags[i]) {
            tagList[nt++] = {tags[i], 0, values[i]};
        } else {
            if (np == 4) return false;
            positional[np++] = values[i];
        }
    }
    tagList[nt] = {KxTAG_END, 0, 0};
    if (nt > 0) {
        if (np == 4) return false;
        positional[np++] = reinterpret_cast<intptr_t>(tagList);
    }
    switch (np) {
    case 0: out[0] = out[1] = out[2] = 0; return true;
    case 1: out[0] = 0, out[1] = 0, out[2] = positional[0]; return true;
    case 2: out[0] = positional[0], out[1] = 0, out[2] = positional[1]; return true;
    case 3: out[0] = positional[0], out[1] = positional[1], out[2] = positional[2]; return true;
    default: return false;
    }
}

void* KxMacclNth(KxList* list, int32_t index) {
    if (index < 0) return nullptr;
    int32_t i = 0;
    for (KxNode* n = list->head; n && n->succ; n = n->succ, i++)
        if (i == index) return n;
    return nullptr;
}

int32_t KxMacclIndexOf(KxList* list, void* node) {
    int32_t i = 0;
    for (KxNode* n = list->head; n && n->succ; n = n->succ, i++)
        if (n == node) return i;
    return -1;
}

void KxMacclSetRecordMode(void* obj, KxMacroExecutorData* d, int32_t mode) {
    if (d->RecordMode == 0 && mode != 0) {
        KxMacclFreeEvents(&d->CurrentList);
        d->RecordMode = mode;
        KxMacclChanged(obj, KxMCT_RecordMode, mode);
        return;
    }
    if (d->CurrentList.head && d->CurrentList.head->succ) {
        for (KxNode* n = d->MacroList.head; n && n->succ;) {
            KxNode* next = n->succ;
            auto* e = reinterpret_cast<KxMacroEntry*>(n);
            if (strcmp(e->Name, "current") == 0 && !e->Playing) {
                KxRemove(e);
                KxMacclFreeEntry(e);
            }
            n = next;
        }
        if (KxMacroEntry* e = KxMacclNewEntry("current")) {
            for (KxNode* n = d->CurrentList.head; n && n->succ; n = n->succ)
                if (KxMacroEvent* c = KxMacclCopyEvent(reinterpret_cast<KxMacroEvent*>(n)))
                    KxAddTail(&e->Events, c);
            KxSortedInsertIgnoreCase(&d->MacroList, e);
            d->MacroListSelection = KxMacclIndexOf(&d->MacroList, e);
            KxMacclChanged(obj, KxMCT_MacroList, 0, KxMCT_MacroListSelection, 0);
        }
    }
    KxMacclFreeEvents(&d->CurrentList);
    d->Pause = 0;
    d->RecordMode = mode;
    KxMacclChanged(obj, KxMCT_RecordMode, mode);
}

KX_API int32_t KxRegisterMacclClass(KxApp* app) {
    if (macclClass && KxClassFind(KxCLID_MACCL) == macclClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterMacroClass(app)) return 0;
    macclClassSettings = MacclSettings();
    KxClass* cl = KxClassCreate(
        KxCLID_MODEL, KxCLID_MACCL, macclDispatcher, int32_t(sizeof(KxMacroExecutorData)), KxRCA_Name,
        "kxmaccl", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName, "Macro executor",
        KxRCA_Settings, macclSettingTable, KxRCA_Generation, 1, KxRCA_Version, 0, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != macclDispatcher) return 0;
    macclClass = cl;
    macclApp = app;
    return 1;
}
