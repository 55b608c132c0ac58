// kxrserv: one render server entry (host, alias, memory, status, rendered jobs); kxrendstatm: the entries of
// the rendering statistics, one per server name.
#include <cctype>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t rservTextSize = 256;

struct KxRServerData {
    uint32_t Flags;
    int32_t Memory;
    int32_t Status;
    char* HostName;
    char* ServerId;
    char* Alias;
    int32_t RenderedJobs;
};

struct KxRendStatModelData {
    KxList Servers;
};

KxClass* rservClass = nullptr;
KxClass* rendstatClass = nullptr;

// Icons: offline, online, broken.
void* rservIcons[3] = {nullptr, nullptr, nullptr};
const char* const rservIconNames[3] = {"kxcode/offline", "kxcode/online", "kxcode/broken"};

KxRServerData* rservDataOf(void* obj) {
    return static_cast<KxRServerData*>(KxInstData(rservClass, obj));
}

void* rservIcon(const KxRServerData* d) {
    int32_t which = (d->Flags & 1u) ? 0 : d->Status == 0 ? 1 : 2;
    if (!rservIcons[which])
        rservIcons[which] = KxObjectCreate(KxCLID_ICON, KxICONA_Name, rservIconNames[which], KxICONA_Width, 16,
                                           KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
    return rservIcons[which];
}

void rservFreeIcons() {
    for (void*& icon : rservIcons) {
        if (icon) KxObjectDelete(icon);
        icon = nullptr;
    }
}

char* rservObjName(void* obj) {
    return static_cast<KxObjectHeader*>(obj)->name;
}

void rservReplace(char** field, const char* text) {
    char* copy = text ? KxStrDup(text) : nullptr;
    if (text && !copy) return; // out of memory: the old text stays
    KxStrFree(*field);
    *field = copy;
}

char** rservTextField(KxRServerData* d, uint32_t tag) {
    switch (tag) {
    case KxRSERVA_HostName: return &d->HostName;
    case KxRSERVA_ServerId: return &d->ServerId;
    case KxRSERVA_Alias: return &d->Alias;
    default: return nullptr;
    }
}

int32_t* rservIntField(KxRServerData* d, uint32_t tag) {
    switch (tag) {
    case KxRSERVA_Memory: return &d->Memory;
    case KxRSERVA_Status: return &d->Status;
    case KxRSERVA_RenderedJobs: return &d->RenderedJobs;
    default: return nullptr;
    }
}

// Applies one tag; false when the tag is not the class's.
bool rservApply(KxRServerData* d, const KxTagItem* item) {
    if (item->tag == KxRSERVA_Disabled) {
        d->Flags = item->value ? (d->Flags | 1u) : (d->Flags & ~1u);
        return true;
    }
    if (int32_t* i = rservIntField(d, item->tag)) {
        *i = int32_t(item->value);
        return true;
    }
    if (char** t = rservTextField(d, item->tag)) {
        rservReplace(t, reinterpret_cast<const char*>(item->value));
        return true;
    }
    return false;
}

int64_t rservCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxRServerData* d = rservDataOf(created);
    d->Status = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rservApply(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t rservSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxRServerData* d = rservDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!rservApply(d, item)) {
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    }
    return result;
}

int64_t rservGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxRServerData* d = rservDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        if (item->tag == KxRSERVA_Disabled) {
            if (out) *static_cast<int32_t*>(out) = (d->Flags & 1u) ? 1 : 0;
        } else if (int32_t* i = rservIntField(d, item->tag)) {
            if (out) *static_cast<int32_t*>(out) = *i;
        } else if (char** t = rservTextField(d, item->tag)) {
            if (out) *static_cast<char**>(out) = *t;
        } else if (item->tag == KxRA_Icon) {
            if (out) *static_cast<void**>(out) = rservIcon(d);
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t rservCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxRServerData* d = rservDataOf(copy);
    for (char** t : {&d->HostName, &d->ServerId, &d->Alias})
        *t = *t ? KxStrDup(*t) : nullptr;
    return reinterpret_cast<intptr_t>(copy);
}

void* rservFile(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
}

bool rservWriteLong(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
}

bool rservWriteText(void* f, const char* text) {
    int32_t length = text ? int32_t(strlen(text)) : 0;
    if (!rservWriteLong(f, length)) return false;
    return length == 0 || KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>(text)) != 0;
}

int64_t rservWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    void* f = rservFile(args);
    if (!f) KX_FAIL(__FILE__, __LINE__, 0, "kxrserv (%u): no file object to write to", KxCLID_RSERVER);
    KxRServerData* d = rservDataOf(obj);
    if (!rservWriteLong(f, d->Flags) || !rservWriteLong(f, d->Memory) || !rservWriteText(f, d->HostName) ||
        !rservWriteText(f, d->Alias))
        return 0;
    return 1;
}

// Reads a length and, when not 0, the text that follows into the field.
bool rservReadText(void* f, char** field) {
    int32_t length = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &length)) return false;
    KxStrFree(*field);
    *field = nullptr;
    if (length == 0) return true;
    char buffer[rservTextSize] = {};
    if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buffer, KxFIA_Size, rservTextSize, KxTAG_END) <= 0) return false;
    buffer[rservTextSize - 1] = 0;
    *field = KxStrDup(buffer);
    return *field != nullptr;
}

int64_t rservRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    void* f = rservFile(args);
    if (!f) KX_FAIL(__FILE__, __LINE__, 0, "kxrserv (%u): no file object to read from", KxCLID_RSERVER);
    KxRServerData* d = rservDataOf(obj);
    const int32_t v = KxVersionForClid(int32_t(KxCLID_RSERVER), static_cast<KxTagItem*>(args));
    if (v >= 1 && !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->Flags)) return 0;
    if (v <= 1) rservReplace(&d->HostName, rservObjName(obj));
    if (v >= 2 && (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->Memory) || !rservReadText(f, &d->HostName))) return 0;
    if (v >= 3) return rservReadText(f, &d->Alias) ? 1 : 0;
    if (d->HostName) rservReplace(&d->Alias, d->HostName);
    return 1;
}

// The entry answers to S: its exact name, else (S without '#') a pattern on "name ", alias or host.
int64_t rservCmpName(void* obj, const char* s) {
    if (!s) return 0;
    KxRServerData* d = rservDataOf(obj);
    const char* name = rservObjName(obj);
    if (name && strcmp(name, s) == 0) return 1;
    if (strchr(s, '#')) return 0;
    if (name && isdigit(static_cast<unsigned char>(name[0])) &&
        KxStringMatchIgnoreCase(name, (std::string(s) + " ").c_str()))
        return 1;
    if (d->Alias && KxStringMatchIgnoreCase(d->Alias, s)) return 1;
    if (d->HostName && KxStringMatchIgnoreCase(d->HostName, s)) return 1;
    return 0;
}

int64_t rservDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rservCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj == cl) rservFreeIcons();
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            rservFreeIcons();
            rservClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: {
        KxRServerData* d = rservDataOf(obj);
        for (char** t : {&d->HostName, &d->ServerId, &d->Alias}) {
            KxStrFree(*t);
            *t = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_SET: return rservSet(cl, obj, args);
    case KxRM_GET: return rservGet(cl, obj, args);
    case KxRM_COPY: return rservCopy(cl, obj, p1, p2, args);
    case KxRM_READ: return rservRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return rservWrite(cl, obj, p1, p2, args);
    case KxRSERVM_CMPNAME: return rservCmpName(obj, static_cast<const char*>(args));
    case KxRSERVM_ADDRENDEREDJOBS:
        return rservDataOf(obj)->RenderedJobs += int32_t(reinterpret_cast<intptr_t>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// ---- render statistics ----

KxRendStatModelData* rendstatDataOf(void* obj) {
    return static_cast<KxRendStatModelData*>(KxInstData(rendstatClass, obj));
}

int64_t rendstatGetServer(KxRendStatModelData* d, const char* name) {
    if (!name) KX_FAIL(__FILE__, __LINE__, 0, "kxrendstatm (%u): no server name", KxCLID_RENDSTATMODEL);
    if (void* found = KxFindName(&d->Servers, name)) return reinterpret_cast<intptr_t>(found);
    void* entry = KxObjectCreate(KxCLID_RSERVER, KxRA_Name, name, KxTAG_END);
    if (!entry) return 0;
    KxSendMsgA3(entry, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&d->Servers, entry);
    return reinterpret_cast<intptr_t>(entry);
}

int64_t rendstatRemoveServer(KxRendStatModelData* d, const char* name) {
    void* found = name ? KxFindName(&d->Servers, name) : nullptr;
    if (!found) return 0;
    KxRemove(static_cast<KxNode*>(found));
    KxSendMsgA3(found, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

int64_t rendstatDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) KxNewList(&rendstatDataOf(created)->Servers);
        return reinterpret_cast<intptr_t>(created);
    }
    case KxRCM_CLASSFREE:
        if (obj == cl) rendstatClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: {
        KxRendStatModelData* d = rendstatDataOf(obj);
        while (void* entry = KxRemHead(&d->Servers))
            KxSendMsgA3(entry, KxRM_UNREF, 0, 0, nullptr);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_GET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag != KxRENDSTATA_Servers) {
                if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            } else if (item->value) {
                *reinterpret_cast<KxList**>(item->value) = &rendstatDataOf(obj)->Servers;
            }
        }
        return result;
    }
    case KxRENDSTATM_GETSERVER: return rendstatGetServer(rendstatDataOf(obj), static_cast<const char*>(args));
    case KxRENDSTATM_REMOVESERVER: return rendstatRemoveServer(rendstatDataOf(obj), static_cast<const char*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRServerClass(KxApp* app) {
    if (rservClass && KxClassFind(KxCLID_RSERVER) == rservClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_RSERVER, rservDispatcher, int32_t(sizeof(KxRServerData)),
                                KxRCA_Name, "kxrserv", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_Version, 3, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != rservDispatcher) return 0;
    rservClass = cl;
    return 1;
}

KX_API int32_t KxRegisterRendStatModelClass(KxApp* app) {
    if (rendstatClass && KxClassFind(KxCLID_RENDSTATMODEL) == rendstatClass) return 1;
    if (!KxRegisterRServerClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_RENDSTATMODEL, rendstatDispatcher,
                                int32_t(sizeof(KxRendStatModelData)), KxRCA_Name, "kxrendstatm", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != rendstatDispatcher) return 0;
    rendstatClass = cl;
    return 1;
}
