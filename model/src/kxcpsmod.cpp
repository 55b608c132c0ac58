// kxcpsmod: the compasses of the application by name, each a set of places (direction, ring) holding a
// macro and a label; compass names from an opening context, the best-fitting compass, and the project's
// "Compasses" section.
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t cpsmodNameSize = 256;

struct KxCompassEntry {
    KxNode node; // name: the macro
    int32_t Direction;
    int32_t Circle;
    char* Label;
};

struct KxCompass {
    KxNode node; // name: the compass name
    KxList Entries;
};

struct KxCompassModelData {
    KxList Compasses;
    int32_t Circles;
};

struct CpsmodSettings {
    int32_t circles = 2;
    int32_t labelDelay = 10;
};
CpsmodSettings cpsmodClassSettings;

KxClassSetting cpsmodSettingTable[] = {
    {"CompassCircles", KxCOMPASSMODA_CompassCircles, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"CompassLabelDelay", KxCOMPASSMODA_CompassLabelDelay, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

KxClass* cpsmodClass = nullptr;

KxCompassModelData* cpsmodDataOf(void* obj) {
    return static_cast<KxCompassModelData*>(KxInstData(cpsmodClass, obj));
}

void cpsmodChanged(void* obj, uint32_t tag) {
    KxTagItem list[] = {{tag, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

KxCompass* cpsmodFind(KxCompassModelData* d, const char* pattern) {
    if (!pattern) return nullptr;
    for (KxNode* n = d->Compasses.head; n && n->succ; n = n->succ)
        if (n->name && KxStringMatch(n->name, pattern)) return reinterpret_cast<KxCompass*>(n);
    return nullptr;
}

KxCompassEntry* cpsmodEntry(KxCompass* c, const int32_t* place) {
    if (!c || !place) return nullptr;
    for (KxNode* n = c->Entries.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxCompassEntry*>(n);
        if (e->Direction == place[0] && e->Circle == place[1]) return e;
    }
    return nullptr;
}

void cpsmodFreeCompass(KxCompass* c) {
    while (auto* e = static_cast<KxCompassEntry*>(KxRemHead(&c->Entries))) {
        KxStrFree(e->node.name);
        KxStrFree(e->Label);
        KxFreeMem(e);
    }
    KxStrFree(c->node.name);
    KxFreeMem(c);
}

void cpsmodFreeAll(KxCompassModelData* d) {
    while (auto* c = static_cast<KxCompass*>(KxRemHead(&d->Compasses)))
        cpsmodFreeCompass(c);
}

int64_t cpsmodAdd(void* obj, KxCompassModelData* d, const char* name) {
    if (!name) return 0;
    if (cpsmodFind(d, name)) return 1;
    auto* c = static_cast<KxCompass*>(KxAllocMem(sizeof(KxCompass), KxMEMF_CLEAR));
    if (!c) return 0;
    c->node.name = KxStrDup(name);
    if (!c->node.name) {
        KxFreeMem(c);
        return 0;
    }
    KxNewList(&c->Entries);
    KxAddTail(&d->Compasses, c);
    cpsmodChanged(obj, KxCOMPASSMODM_ADDCOMPASS);
    return 1;
}

// Sets the macro (label false) or the label of a place, making its entry when there is none.
int64_t cpsmodSetPlace(void* obj, KxCompassModelData* d, const char* name, const int32_t* place, const char* text,
                       bool label) {
    KxCompass* c = cpsmodFind(d, name);
    if (!c || !place) return 0;
    KxCompassEntry* e = cpsmodEntry(c, place);
    bool made = false;
    if (!e) {
        e = static_cast<KxCompassEntry*>(KxAllocMem(sizeof(KxCompassEntry), KxMEMF_CLEAR));
        if (!e) return 0;
        e->Direction = place[0];
        e->Circle = place[1];
        made = true;
    }
    char* copy = text ? KxStrDup(text) : nullptr;
    if (text && !copy) {
        if (made) KxFreeMem(e);
        return 0;
    }
    char*& field = label ? e->Label : e->node.name;
    KxStrFree(field);
    field = copy;
    if (made) KxAddTail(&c->Entries, e);
    cpsmodChanged(obj, label ? KxCOMPASSMODM_SETCOMPASSLABEL : KxCOMPASSMODM_SETCOMPASSMACRO);
    return 1;
}

int64_t cpsmodGetPlace(KxCompassModelData* d, const char* name, const int32_t* place, char* buffer, bool label) {
    KxCompassEntry* e = cpsmodEntry(cpsmodFind(d, name), place);
    if (!e) return 0;
    const char* text = label ? e->Label : e->node.name;
    if (text && buffer) strcpy(buffer, text);
    return 1;
}

int64_t cpsmodEnum(void* obj, KxCompassModelData* d, int64_t target, int64_t method) {
    int32_t count = KxNodeCount(&d->Compasses), i = 0;
    for (KxNode* n = d->Compasses.head; n && n->succ; n = n->succ, i++)
        KxSendMsgA3(reinterpret_cast<void*>(target), uint32_t(method), i, count, n->name);
    (void)obj;
    return 1;
}

// ---- names ----

std::string cpsmodMakeName(const char* name, const char* key, const char* tool, const char* cls, const char* edit) {
    std::string s = name ? name : "Compass";
    for (const char* part : {key, tool, cls, edit})
        if (part && *part) s += std::string("_") + part;
    return s;
}

const char* cpsmodText(KxTagItem* tags, uint32_t tag) {
    return reinterpret_cast<const char*>(KxTagVal(tags, tag, 0));
}

int64_t cpsmodMakeNameMsg(char* buffer, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    if (!buffer) return 0;
    std::string s = cpsmodMakeName(cpsmodText(tags, KxCOMPASSMODA_CompassName), cpsmodText(tags, KxCOMPASSMODA_KeyString),
                                   cpsmodText(tags, KxCOMPASSMODA_ToolName), cpsmodText(tags, KxCOMPASSMODA_ClassName),
                                   cpsmodText(tags, KxCOMPASSMODA_EditString));
    memcpy(buffer, s.c_str(), s.size() + 1);
    return 1;
}

int64_t cpsmodFindContext(void* obj, char* buffer, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    if (!buffer) return 0;
    const char* name = cpsmodText(tags, KxCOMPASSMODA_CompassName);
    const char* key = cpsmodText(tags, KxCOMPASSMODA_KeyString);
    const char* tool = cpsmodText(tags, KxCOMPASSMODA_ToolName);
    const char* cls = cpsmodText(tags, KxCOMPASSMODA_ClassName);
    const char* edit = cpsmodText(tags, KxCOMPASSMODA_EditString);
    struct Try {
        const char *tool, *cls, *edit;
        bool when;
    } tries[] = {
        {tool, cls, edit, true},
        {tool, cls, nullptr, edit != nullptr},
        {tool, nullptr, nullptr, cls != nullptr},
        {nullptr, cls, edit, true},
        {nullptr, cls, nullptr, edit != nullptr},
        {nullptr, nullptr, nullptr, true},
    };
    for (const Try& t : tries) {
        if (!t.when) continue;
        std::string s = cpsmodMakeName(name, key, t.tool, t.cls, t.edit);
        memcpy(buffer, s.c_str(), s.size() + 1);
        if (KxSendMsgA3(obj, KxCOMPASSMODM_FINDCOMPASS, 0, 0, buffer)) return 1;
    }
    std::string s = cpsmodMakeName(name, nullptr, nullptr, nullptr, nullptr);
    memcpy(buffer, s.c_str(), s.size() + 1);
    return KxSendMsgA3(obj, KxCOMPASSMODM_FINDCOMPASS, 0, 0, buffer) ? 1 : 0;
}

// ---- labels for the compass window ----

void cpsmodFreeArray(int32_t rings, char*** array) {
    if (!array || !*array) return;
    for (int32_t i = 0; i < rings * 8; i++)
        KxStrFree((*array)[i]);
    KxFreeMem(*array);
    *array = nullptr;
}

// Keeps an element that already holds the text, else replaces it by a copy; empty texts give null.
bool cpsmodKeep(char** slot, const char* text) {
    if (!text || !*text) {
        KxStrFree(*slot);
        *slot = nullptr;
        return true;
    }
    if (*slot && strcmp(*slot, text) == 0) return true;
    KxStrFree(*slot);
    *slot = KxStrDup(text);
    return *slot != nullptr;
}

int64_t cpsmodAllocLabels(KxCompassModelData* d, const char* name, char*** labels, char*** macros) {
    if (!labels || !macros || d->Circles <= 0) return 0;
    auto size = uint64_t(d->Circles) * 8 * sizeof(char*);
    for (char*** a : {labels, macros})
        if (!*a && !(*a = static_cast<char**>(KxAllocMem(size, KxMEMF_CLEAR)))) return 0;
    KxCompass* c = cpsmodFind(d, name);
    for (int32_t i = 0; i < d->Circles; i++)
        for (int32_t dir = 0; dir < 8; dir++) {
            int32_t place[2] = {dir, i};
            KxCompassEntry* e = cpsmodEntry(c, place);
            const char* macro = e && e->node.name ? e->node.name : "";
            const char* label = e && e->Label && *e->Label ? e->Label : macro;
            cpsmodKeep(&(*macros)[i * 8 + dir], macro);
            cpsmodKeep(&(*labels)[i * 8 + dir], label);
        }
    return d->Circles;
}

// ---- the "RCSP" section ----

bool cpsmodWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v & 0xFFFF)) != 0;
}

bool cpsmodWriteText(void* f, const char* text) {
    return KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>(text ? text : "")) != 0;
}

int64_t cpsmodWrite(KxCompassModelData* d, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f || !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(2))) return 0;
    for (KxNode* n = d->Compasses.head; n && n->succ; n = n->succ) {
        if (!cpsmodWriteWord(f, 1) || !cpsmodWriteText(f, n->name)) return 0;
        auto* c = reinterpret_cast<KxCompass*>(n);
        for (KxNode* m = c->Entries.head; m && m->succ; m = m->succ) {
            auto* e = reinterpret_cast<KxCompassEntry*>(m);
            if (!e->node.name || !*e->node.name) continue;
            if (!cpsmodWriteWord(f, 1) || !cpsmodWriteText(f, e->node.name) || !cpsmodWriteText(f, e->Label) ||
                !cpsmodWriteWord(f, e->Direction) || !cpsmodWriteWord(f, e->Circle))
                return 0;
        }
        if (!cpsmodWriteWord(f, 0)) return 0;
    }
    return cpsmodWriteWord(f, 0) ? 1 : 0;
}

bool cpsmodReadWord(void* f, int32_t* out) {
    int16_t v = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &v)) return false;
    *out = v;
    return true;
}

bool cpsmodReadText(void* f, char* buffer) {
    buffer[0] = 0;
    if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buffer, KxFIA_Size, cpsmodNameSize, KxTAG_END) <= 0) return false;
    buffer[cpsmodNameSize - 1] = 0;
    return true;
}

int64_t cpsmodRead(void* obj, KxCompassModelData* d, int64_t replace, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    int32_t version = 0, marker = 0;
    if (!f || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &version)) return 0;
    if (replace) cpsmodFreeAll(d);
    if (!cpsmodReadWord(f, &marker)) return 0;
    while (marker != 0) {
        char name[cpsmodNameSize + 8] = {};
        if (!cpsmodReadText(f, name)) return 0;
        if (version < 2 && strncmp(name, "Compass", 7) == 0) {
            std::string renamed = std::string("View") + (name + 7);
            KxStrCpy(name, renamed.c_str(), cpsmodNameSize);
        }
        cpsmodAdd(obj, d, name);
        int32_t entry = 0;
        if (!cpsmodReadWord(f, &entry)) return 0;
        while (entry != 0) {
            char macro[cpsmodNameSize] = {}, label[cpsmodNameSize] = {};
            int32_t place[2] = {0, 0};
            if (!cpsmodReadText(f, macro) || (version >= 1 && !cpsmodReadText(f, label)) ||
                !cpsmodReadWord(f, &place[0]) || !cpsmodReadWord(f, &place[1]))
                return 0;
            cpsmodSetPlace(obj, d, name, place, macro, false);
            if (version >= 1) cpsmodSetPlace(obj, d, name, place, label, true);
            if (!cpsmodReadWord(f, &entry)) return 0;
        }
        if (!cpsmodReadWord(f, &marker)) return 0;
    }
    return 1;
}

// ---- object ----

int64_t cpsmodCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxCompassModelData* d = cpsmodDataOf(created);
    KxNewList(&d->Compasses);
    d->Circles = cpsmodClassSettings.circles;
    if (void* filer = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxCOMPASSMODA_Filer, 0)))
        KxSendMsg(filer, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, created, KxFIRA_IffChunkId, "RCSP", KxFIRA_Name,
                  "Compasses", KxFIRA_WriteMth, KxCOMPASSMODM_WRITECOMPASSES, KxFIRA_ReadMth,
                  KxCOMPASSMODM_READCOMPASSES, KxTAG_END);
    KxSendMsgA3(created, KxMM_CHANGED, 0, 0, args);
    return reinterpret_cast<intptr_t>(created);
}

int64_t cpsmodClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t* field = item->tag == KxCOMPASSMODA_CompassCircles      ? &cpsmodClassSettings.circles
                         : item->tag == KxCOMPASSMODA_CompassLabelDelay ? &cpsmodClassSettings.labelDelay
                                                                         : nullptr;
        if (!field) {
            KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
        } else if (method == KxRM_SETCLATTR) {
            *field = int32_t(item->value);
        } else if (item->value) {
            *reinterpret_cast<int32_t*>(item->value) = *field;
        }
    }
    return result;
}

int64_t cpsmodMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxCompassModelData* d = cpsmodDataOf(obj);
    auto* name = reinterpret_cast<const char*>(p1);
    auto* place = reinterpret_cast<const int32_t*>(p2);
    switch (method) {
    case KxCOMPASSMODM_ADDCOMPASS: return cpsmodAdd(obj, d, static_cast<const char*>(args));
    case KxCOMPASSMODM_DELETECOMPASS:
        if (KxCompass* c = cpsmodFind(d, static_cast<const char*>(args))) {
            KxRemove(&c->node);
            cpsmodFreeCompass(c);
            cpsmodChanged(obj, KxCOMPASSMODM_DELETECOMPASS);
        }
        return 1;
    case KxCOMPASSMODM_ENUMCOMPASSES: return cpsmodEnum(obj, d, p1, p2);
    case KxCOMPASSMODM_SETCOMPASSMACRO: return cpsmodSetPlace(obj, d, name, place, static_cast<const char*>(args), false);
    case KxCOMPASSMODM_GETCOMPASSMACRO: return cpsmodGetPlace(d, name, place, static_cast<char*>(args), false);
    case KxCOMPASSMODM_SETCOMPASSLABEL: return cpsmodSetPlace(obj, d, name, place, static_cast<const char*>(args), true);
    case KxCOMPASSMODM_GETCOMPASSLABEL: return cpsmodGetPlace(d, name, place, static_cast<char*>(args), true);
    case KxCOMPASSMODM_FINDCOMPASS: return cpsmodFind(d, static_cast<const char*>(args)) ? 1 : 0;
    case KxCOMPASSMODM_WRITECOMPASSES: return cpsmodWrite(d, args);
    case KxCOMPASSMODM_READCOMPASSES: return cpsmodRead(obj, d, p1, args);
    case KxCOMPASSMODM_MAKECOMPASSNAME: return cpsmodMakeNameMsg(reinterpret_cast<char*>(p1), args);
    case KxCOMPASSMODM_FINDCTCOMPASS: return cpsmodFindContext(obj, reinterpret_cast<char*>(p1), args);
    case KxCOMPASSMODM_ALLOCLABELS:
        return cpsmodAllocLabels(d, name, reinterpret_cast<char***>(p2), static_cast<char***>(args));
    case KxCOMPASSMODM_FREELABELS:
        cpsmodFreeArray(d->Circles, reinterpret_cast<char***>(p1));
        cpsmodFreeArray(d->Circles, static_cast<char***>(args));
        return 0;
    default: return 0;
    }
}

int64_t cpsmodDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return cpsmodCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return cpsmodClassAttrs(cl, obj, method, args);
    case KxCOMPASSMODCM_FREELABELS:
        cpsmodFreeArray(int32_t(p1), reinterpret_cast<char***>(p2));
        cpsmodFreeArray(int32_t(p1), static_cast<char***>(args));
        return 0;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            cpsmodClass = nullptr;
            cpsmodClassSettings = CpsmodSettings();
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method >= KxCOMPASSMODM_ADDCOMPASS && method <= KxCOMPASSMODM_FINDCTCOMPASS && method != KxCOMPASSMODCM_FREELABELS)
        return cpsmodMessage(obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE:
        cpsmodFreeAll(cpsmodDataOf(obj));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: {
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, args);
        return r;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterCompassModelClass(KxApp* app) {
    if (cpsmodClass && KxClassFind(KxCLID_COMPASSMODEL) == cpsmodClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    cpsmodClassSettings = CpsmodSettings();
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_COMPASSMODEL, cpsmodDispatcher, int32_t(sizeof(KxCompassModelData)),
                                KxRCA_Name, "kxcpsmod", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, "Compass", KxRCA_Settings, cpsmodSettingTable, KxRCA_Generation, 1,
                                KxRCA_Version, 2, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != cpsmodDispatcher) return 0;
    cpsmodClass = cl;
    return 1;
}
