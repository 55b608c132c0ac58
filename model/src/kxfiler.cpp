// kxfiler: load and save manager of a project: section, form and format registries, names, attributes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kx/kxapp.h"
#include "kx/kxdtfile.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"
#include "kxfilerint.h"

KxClass* kxFilerClass = nullptr;
KxApp* kxFilerApp = nullptr;
int32_t kxFilerAutosaveSections = 0;
KxList kxFilerEnumerators;

namespace {
enum FilerText { ObjectsWritten, ObjectsRead, Loading, FormatLabel, ErrReadFailed, FilerTextCount };
KxStringEntry filerStrings[FilerTextCount] = {
    {"ObjectsWritten", const_cast<char*>("%d objects written"), 0},
    {"ObjectsRead", const_cast<char*>("%d objects read"), 0},
    {"Loading", const_cast<char*>("Loading %s "), 0},
    {"FormatLabel", const_cast<char*>("Quendrel"), 0},
    {"ErrReadFailed", const_cast<char*>("Reading %s failed"), 0},
};

KxList filerSaveFormats;
KxList filerLoadFormats;

KxFormatEntry* filerNewFormat(const char* name, int32_t kind, uint32_t clid) {
    auto* e = static_cast<KxFormatEntry*>(KxAllocMem(sizeof(KxFormatEntry), KxMEMF_CLEAR));
    if (!e) return nullptr;
    e->node.name = KxStrDup(name ? name : "");
    e->Kind = kind;
    e->ClassId = clid;
    return e;
}

void filerFreeFormats(KxList* list) {
    while (auto* e = static_cast<KxFormatEntry*>(KxRemHead(list))) {
        KxStrFree(e->node.name);
        KxFreeMem(e);
    }
}

void filerCopyFormats(KxList* dst, KxList* src) {
    for (auto* e = filerFirst<KxFormatEntry>(src); e; e = filerNext(e))
        if (KxFormatEntry* c = filerNewFormat(e->node.name, e->Kind, e->ClassId)) KxAddTail(dst, c);
}

void filerFreeNodes(KxList* list) {
    while (void* n = KxRemHead(list))
        KxFreeMem(n);
}

// ---- methods ----

int64_t filerCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

int64_t filerSetOne(void* obj, KxFilerData* d, const KxTagItem* item, bool* taken) {
    *taken = true;
    switch (item->tag) {
    case KxFIRA_FileName: filerSetFileName(d, reinterpret_cast<const char*>(item->value)); return 1;
    case KxFIRA_Sections: {
        std::lock_guard<std::mutex> hold(*d->State);
        d->Sections = int32_t(item->value);
        return 1;
    }
    case KxFIRA_Selected: return 1;
    case KxFIRA_ProgressIndicator: d->Progress = reinterpret_cast<void*>(item->value); return 1;
    case KxFIRA_Digits: d->Digits = int32_t(item->value); return 1;
    case KxFIRA_Semaphore: d->Semaphore = reinterpret_cast<void*>(item->value); return 1;
    case KxFIRA_NotifyObject:
    case KxFIRA_PreNotifyHook:
    case KxFIRA_PostNotifyHook:
        KxErrPos("kxfiler", 84);
        Kx_Error("These attributes cannot be set");
        return 1;
    default: *taken = false; return 0;
    }
}

int64_t filerSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxFilerData* d = filerDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool taken = false;
        filerSetOne(obj, d, item, &taken);
        if (!taken && !creating && KxInheritTag(cl, obj, KxRM_SET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t filerGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxFilerData* d = filerDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Error: *static_cast<int32_t*>(out) = __atomic_load_n(&d->Error, __ATOMIC_ACQUIRE); break;
        case KxFIRA_FileName: *static_cast<char**>(out) = d->FileName; break;
        case KxFIRA_SectionNames: *static_cast<KxList**>(out) = &d->Optional; break;
        case KxFIRA_SaverNames: *static_cast<KxList**>(out) = &d->Savers; break;
        case KxFIRA_Digits: *static_cast<int32_t*>(out) = d->Digits; break;
        case KxFIRA_Selected: break;
        case KxFIRA_Semaphore: *static_cast<void**>(out) = d->Semaphore; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t filerCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxFilerData* d = filerDataOf(created);
    KxNewList(&d->Notifications);
    KxNewList(&d->Obligatory);
    KxNewList(&d->Optional);
    KxNewList(&d->Savers);
    KxNewList(&d->Loaders);
    KxNewList(&d->Forms);
    KxStrCpy(d->FileName, "Unnamed", sizeof d->FileName);
    d->Sections = -1;
    d->State = new std::mutex;
    d->Queue = new KxFilerQueue;
    KxNewList(&d->Queue->pending);
    KxNewList(&d->Queue->idleLoads);
    KxNewList(&d->Queue->freeRequests);
    if (KxFormatEntry* e = filerNewFormat(filerStrings[FormatLabel].text, 0, KxCLID_IFF))
        KxAddTail(&d->Savers, e);
    filerCopyFormats(&d->Savers, &filerSaveFormats);
    filerCopyFormats(&d->Loaders, &filerLoadFormats);
    filerSet(cl, created, args, true);
    if (!filerStartWorker(created, d)) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

// The worker is stopped (its queued saves written) before any list it uses is freed.
int64_t filerDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxFilerData* d = filerDataOf(obj);
    if (d->Queue) filerStopWorker(obj, d);
    filerFreeNodes(&d->Obligatory);
    filerFreeNodes(&d->Optional);
    filerFreeNodes(&d->Forms);
    filerFreeFormats(&d->Savers);
    filerFreeFormats(&d->Loaders);
    filerFreeNodes(&d->Notifications);
    if (d->Queue) {
        filerFreeNodes(&d->Queue->freeRequests);
        delete d->Queue;
        d->Queue = nullptr;
    }
    delete d->State;
    d->State = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t filerSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFIRA_AutosaveSections)
            kxFilerAutosaveSections = int32_t(item->value);
        else if (item->tag != 98517 && KxInheritTag(cl, obj, KxRM_SETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t filerGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFIRA_ExternalFileEnumerators)
            *reinterpret_cast<KxList**>(item->value) = &kxFilerEnumerators;
        else if (item->tag == KxFIRA_AutosaveSections)
            *reinterpret_cast<int32_t*>(item->value) = kxFilerAutosaveSections;
        else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t filerClassFree() {
    KxAppCloseLocale(kxFilerApp, filerStrings, FilerTextCount);
    filerFreeFormats(&filerSaveFormats);
    filerFreeFormats(&filerLoadFormats);
    filerFreeFormats(&kxFilerEnumerators);
    kxFilerClass = nullptr;
    return 1;
}

int64_t filerRegisterHandler(void* obj, KxFilerData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* chunk = reinterpret_cast<const char*>(KxTagVal(tags, KxFIRA_IffChunkId, 0));
    if (!chunk)
        KX_FAIL("kxfiler", 200, reinterpret_cast<intptr_t>(obj), "Section handler without a chunk id");
    auto* h = static_cast<KxSectionHandler*>(KxAllocMem(sizeof(KxSectionHandler), KxMEMF_CLEAR));
    if (!h) return reinterpret_cast<intptr_t>(obj);
    h->Index = d->NextIndex++;
    h->Handler = reinterpret_cast<void*>(KxTagVal(tags, KxFIRA_Handler, 0));
    auto* form = reinterpret_cast<const char*>(KxTagVal(tags, KxFIRA_FormId, 0));
    h->FormId = KxFilerMakeId(form ? form : "KxD4");
    h->ChunkId = KxFilerMakeId(chunk);
    h->node.name = reinterpret_cast<char*>(KxTagVal(tags, KxFIRA_Name, 0));
    h->WriteMth = uint32_t(KxTagVal(tags, KxFIRA_WriteMth, KxRM_WRITE));
    h->ReadMth = uint32_t(KxTagVal(tags, KxFIRA_ReadMth, KxRM_READ));
    h->ExportMth = uint32_t(KxTagVal(tags, KxFIRA_ExportMth, 0));
    h->ImportMth = uint32_t(KxTagVal(tags, KxFIRA_ImportMth, 0));
    h->ProjectHandler = KxTagVal(tags, KxFIRA_ProjectHandler, 0) ? 1 : 0;
    KxAddTail(KxTagVal(tags, KxFIRA_Obligatory, 0) ? &d->Obligatory : &d->Optional, h);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t filerRegisterFormHandler(void* obj, KxFilerData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* form = reinterpret_cast<const char*>(KxTagVal(tags, KxFIRA_FormId, 0));
    if (!form) KX_FAIL("kxfiler", 222, reinterpret_cast<intptr_t>(obj), "Form handler without a form id");
    auto* f = static_cast<KxFormHandler*>(KxAllocMem(sizeof(KxFormHandler), KxMEMF_CLEAR));
    if (!f) return reinterpret_cast<intptr_t>(obj);
    f->Handler = reinterpret_cast<void*>(KxTagVal(tags, KxFIRA_Handler, 0));
    f->FormId = KxFilerMakeId(form);
    f->BeginFormMth = uint32_t(KxTagVal(tags, KxFIRA_BeginFormMth, 0));
    f->EndFormMth = uint32_t(KxTagVal(tags, KxFIRA_EndFormMth, 0));
    KxAddTail(&d->Forms, f);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t filerRegisterFormat(KxClass* cl, KxList* list, const char* name, int32_t kind, KxMsgArgs args) {
    if (KxFormatEntry* e = filerNewFormat(name, kind, uint32_t(reinterpret_cast<uintptr_t>(args))))
        KxAddTail(list, e);
    return reinterpret_cast<intptr_t>(cl);
}

int64_t filerEnumFormats(KxList* list, int64_t target, int64_t method, KxMsgArgs args) {
    for (auto* e = filerFirst<KxFormatEntry>(list); e; e = filerNext(e)) {
        int64_t r = KxSendMsgA3(reinterpret_cast<void*>(target), uint32_t(method), e->ClassId,
                                reinterpret_cast<intptr_t>(e->node.name), args);
        if (r != 1) return r;
    }
    return 1;
}

int64_t filerEnumSections(KxFilerData* d, int64_t target, int64_t method) {
    for (auto* h = filerFirst<KxSectionHandler>(&d->Optional); h; h = filerNext(h)) {
        KxTagItem tags[] = {{KxFIRA_Handler, 0, reinterpret_cast<intptr_t>(h->Handler)},
                            {KxFIRA_Name, 0, reinterpret_cast<intptr_t>(h->node.name)},
                            {KxFIRA_WriteMth, 0, h->WriteMth},
                            {KxFIRA_ExportMth, 0, h->ExportMth},
                            {KxFIRA_ImportMth, 0, h->ImportMth},
                            {KxFIRA_ReadMth, 0, h->ReadMth},
                            {KxFIRA_ChunkIdentifier, 0, h->Index},
                            {KxTAG_END, 0, 0}};
        int64_t r = KxSendMsgA3(reinterpret_cast<void*>(target), uint32_t(method), 0, 0, tags);
        if (r <= 0) return r;
    }
    return 1;
}

int64_t filerFetchSectionBit(KxFilerData* d, KxMsgArgs args) {
    auto id = uint32_t(reinterpret_cast<uintptr_t>(args));
    for (auto* h = filerFirst<KxSectionHandler>(&d->Optional); h; h = filerNext(h))
        if (h->ChunkId == id) return h->Index;
    return -1;
}

int64_t filerRegisterEnumerator(int64_t object, int64_t method, KxMsgArgs args) {
    auto* e = static_cast<KxFileEnumerator*>(KxAllocMem(sizeof(KxFileEnumerator), KxMEMF_CLEAR));
    if (!e) return 0;
    e->node.name = KxStrDup(static_cast<const char*>(args) ? static_cast<const char*>(args) : "");
    e->Object = reinterpret_cast<void*>(object);
    e->Method = uint32_t(method);
    KxAddTail(&kxFilerEnumerators, e);
    return 1;
}

int64_t filerCopyExternalFile(int64_t p1, KxMsgArgs args) {
    auto* path = reinterpret_cast<const char*>(p1);
    auto* folder = static_cast<const char*>(args);
    if (!path || !folder) return 0;
    std::string dest = std::string(folder) + "/" + KxFileNameOfPath(path);
    KxSendClassMsgA3(KxCLID_FILE, KxFCM_COPYFILE, p1, 0, const_cast<char*>(dest.c_str()));
    return 1;
}

int64_t filerOpenFormat(KxFilerData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    __atomic_store_n(&d->Error, KxFIRERR_Failed, __ATOMIC_RELEASE);
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxFIRA_FileName, 0));
    auto clid = uint32_t(KxTagVal(tags, KxFIRA_FormatClid, 0));
    if (!name) return 0;
    if (clid == 0 || clid == KxCLID_IFF) {
        uint32_t chunk = 0;
        uint32_t form = 0;
        void* iff = KxObjectCreate(KxCLID_IFF, KxRA_Error, &d->Error, KxFIA_FileName, name, KxFIA_Mode, "rb",
                                   KxIFFA_ChunkID, &chunk, KxIFFA_SubID, &form, KxTAG_END);
        if (iff) {
            for (auto* f = filerFirst<KxFormHandler>(&d->Forms); f; f = filerNext(f))
                if (f->FormId == form) return reinterpret_cast<intptr_t>(iff);
            d->Error = KxIFFERR_NotV4;
            KxObjectDelete(iff);
        }
        if (d->Error != KxIFFERR_NotIFF && d->Error != KxIFFERR_NotV4) return 0;
    }
    return reinterpret_cast<intptr_t>(filerCreateImporter(d, name, clid, nullptr, nullptr));
}

int64_t filerIsAutosaveNewer(KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    char autosave[256];
    if (!name || !filerAutosaveName(autosave, name)) return 0;
    KxFileStatus project{}, saved{};
    if (!KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, reinterpret_cast<intptr_t>(name), 0, &project))
        return 0;
    if (!KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, reinterpret_cast<intptr_t>(autosave), 0, &saved))
        return 0;
    return project.modified < saved.modified ? 1 : 0;
}

int64_t filerAddNotification(KxFilerData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* n = static_cast<KxFilerNotification*>(KxAllocMem(sizeof(KxFilerNotification), KxMEMF_CLEAR));
    if (!n) return 0;
    n->NotifyObject = reinterpret_cast<void*>(KxTagVal(tags, KxFIRA_NotifyObject, 0));
    n->PreHook = reinterpret_cast<KxFilerHook>(KxTagVal(tags, KxFIRA_PreNotifyHook, 0));
    n->PostHook = reinterpret_cast<KxFilerHook>(KxTagVal(tags, KxFIRA_PostNotifyHook, 0));
    KxAddTail(&d->Notifications, n);
    return 1;
}

int64_t filerRemoveNotification(KxFilerData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* object = reinterpret_cast<void*>(KxTagVal(tags, KxFIRA_NotifyObject, 0));
    auto pre = reinterpret_cast<KxFilerHook>(KxTagVal(tags, KxFIRA_PreNotifyHook, 0));
    auto post = reinterpret_cast<KxFilerHook>(KxTagVal(tags, KxFIRA_PostNotifyHook, 0));
    for (auto* n = filerFirst<KxFilerNotification>(&d->Notifications); n; n = filerNext(n)) {
        if (n->NotifyObject == object && n->PreHook == pre && n->PostHook == post) {
            KxRemove(n);
            KxFreeMem(n);
            return 1;
        }
    }
    return 0;
}

int64_t filerMakeIndexedName(KxFilerData* d, int64_t p1, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* out = reinterpret_cast<char*>(p1);
    if (!tags || !out) return 0;
    KxFormatEntry* e = filerFindSaver(d, uint32_t(KxTagVal(tags, KxFIRA_FormatClid, 0)),
                                      int32_t(KxTagVal(tags, KxFIRA_Format, 0)));
    if (!e) return 0;
    auto* name =
        reinterpret_cast<const char*>(KxTagVal(tags, KxFIRA_FileName, reinterpret_cast<intptr_t>("")));
    return filerIndexedName(out, name, e->Kind, int32_t(KxTagVal(tags, KxFIRA_CurrentFrame, 0)),
                            int32_t(KxTagVal(tags, KxFIRA_Digits, d->Digits)))
               ? 1
               : 0;
}

int64_t filerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return filerCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return filerSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return filerGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) filerClassFree();
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFIRCM_REGISTERSAVER:
        return filerRegisterFormat(cl, &filerSaveFormats, reinterpret_cast<const char*>(p1), p2 ? 0 : 1,
                                   args);
    case KxFIRCM_REGISTERLOADER:
        return filerRegisterFormat(cl, &filerLoadFormats, reinterpret_cast<const char*>(p1), 1, args);
    case KxFIRCM_REGISTEREXTERNALFILEENUMERATOR: return filerRegisterEnumerator(p1, p2, args);
    default: break;
    }
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxFilerData* d = filerDataOf(obj);
    switch (method) {
    case KxRM_DELETE: return filerDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return filerSet(cl, obj, args, false);
    case KxRM_GET: return filerGet(cl, obj, args);
    case KxFIRM_SAVEAS: return filerPostSave(obj, d, method, static_cast<KxTagItem*>(args));
    case KxFIRM_SAVE: return filerPostSave(obj, d, method, nullptr);
    case KxFIRM_AUTOSAVE: return filerPostSave(obj, d, method, nullptr);
    case KxFIRM_LOAD: return filerPostLoad(obj, d, static_cast<KxTagItem*>(args));
    case KxFIRM_REGISTERHANDLER: return filerRegisterHandler(obj, d, args);
    case KxFIRM_REGISTERIFFFORMHANDLER: return filerRegisterFormHandler(obj, d, args);
    case KxFIRM_ENUMSAVERS: return filerEnumFormats(&d->Savers, p1, p2, args);
    case KxFIRM_ENUMLOADERS: return filerEnumFormats(&d->Loaders, p1, p2, args);
    case KxFIRM_ENUMSECTIONS: return filerEnumSections(d, p1, p2);
    case KxFIRM_FETCHSECTIONBIT: return filerFetchSectionBit(d, args);
    case KxFIRM_COPYEXTERNALFILE: return filerCopyExternalFile(p1, args);
    case KxFIRM_OPENFORMAT: return filerOpenFormat(d, args);
    case KxFIRM_ISAUTOSAVENEWER: return filerIsAutosaveNewer(args);
    case KxFIRM_MAKEAUTOSAVENAME:
        return filerAutosaveName(reinterpret_cast<char*>(p1), static_cast<const char*>(args)) ? 1 : 0;
    case KxFIRM_ADDNOTIFICATION: return filerAddNotification(d, args);
    case KxFIRM_REMOVENOTIFICATION: return filerRemoveNotification(d, args);
    case KxFIRM_MAKEINDEXEDNAME: return filerMakeIndexedName(d, p1, args);
    case KxFIRM_LOAD_A: return filerServeLoad(obj, d, static_cast<KxFilerLoadRequest*>(args));
    case KxFIRM_SAVE_A: return filerServeSave(obj, d, static_cast<KxFilerSaveRequest*>(args));
    case KxFIRM_SERVEIDLE: return filerServeIdle(obj, d, static_cast<KxFilerRequest*>(args));
    case KxFIRM_WAITIDLE: return filerWaitIdle(d);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// FNV-1a of the absolute path: autosaves of equally named projects in different folders differ.
uint32_t filerPathHash(const char* path) {
    uint32_t h = 2166136261u;
    for (const char* c = path; *c; c++) {
        h ^= uint8_t(*c);
        h *= 16777619u;
    }
    return h;
}

// Makes every missing folder of a path (the last one too) private to the user.
void filerMakePrivateDir(const std::string& folder) {
    for (size_t i = 1; i <= folder.size(); i++) {
        if (i != folder.size() && folder[i] != '/') continue;
        std::string part = folder.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
    chmod(folder.c_str(), 0700);
}
} // namespace

// ---- shared helpers ----

KX_API uint32_t KxFilerMakeId(const char* text) {
    uint32_t id = 0;
    for (int i = 0; i < 4 && text && text[i]; i++)
        id |= uint32_t(uint8_t(text[i])) << (8 * i);
    return id;
}

void filerSetFileName(KxFilerData* d, const char* name) {
    std::lock_guard<std::mutex> hold(*d->State);
    KxStrCpy(d->FileName, name ? name : "", sizeof d->FileName);
}

KxFormatEntry* filerFindSaver(KxFilerData* d, uint32_t clid, int32_t position) {
    int32_t i = 0;
    for (auto* e = filerFirst<KxFormatEntry>(&d->Savers); e; e = filerNext(e), i++) {
        if (clid != 0 && e->ClassId == clid) return e;
        if (clid == 0 && i == position) return e;
    }
    return nullptr;
}

bool filerIndexedName(char* out, const char* name, int32_t kind, int32_t frame, int32_t digits) {
    std::string s = name ? name : "";
    if (digits > 0) {
        size_t dot = s.rfind('.');
        size_t slash = s.rfind('/');
        std::string ext;
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            ext = s.substr(dot);
            s.resize(dot);
        }
        char number[40];
        snprintf(number, sizeof number, "%0*d", digits > 20 ? 20 : digits, frame);
        s += number;
        s += ext;
    }
    if (kind == 0 && !strchr(KxFileNameOfPath(s.c_str()), '.')) {
        const char* ext = KxAppDefaultExtension(kxFilerApp);
        s += ext ? ext : ".kxd";
    }
    if (s.size() > 255) return false;
    memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

bool filerAutosaveName(char* out, const char* projectName) {
    if (!out || !projectName) return false;
    std::string file = KxFileNameOfPath(projectName);
    std::string base = file, ext;
    size_t dot = file.rfind('.');
    if (dot != std::string::npos) {
        base = file.substr(0, dot);
        ext = file.substr(dot, 99);
    }
    char full[1024];
    const char* absolute = projectName;
    if (strlen(projectName) < 256 && KxCreateFullPathName(full, projectName)) absolute = full;
    char hash[16];
    snprintf(hash, sizeof hash, "%08x", filerPathHash(absolute));
    std::string name = base + "_autosave_" + hash + ext;
    char folder[256];
    if (!KxAppConfigUserFileName(kxFilerApp, folder, "temp", nullptr)) return false;
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    filerMakePrivateDir(dir);
    std::string path = dir + "/" + name;
    if (path.size() > 255) return false;
    memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// Creates the first load format object that accepts the file (the class id's only, when not 0).
void* filerCreateImporter(KxFilerData* d, const char* name, uint32_t clid, void* progress, void* model) {
    for (auto* e = filerFirst<KxFormatEntry>(&d->Loaders); e; e = filerNext(e)) {
        if (clid != 0 && clid != KxCLID_IFF && e->ClassId != clid) continue;
        if (clid == KxCLID_IFF) continue;
        void* o = KxObjectCreate(e->ClassId, KxIEA_Mode, 1, KxIEA_FileName, name, KxIEA_ProgressIndicator,
                                 progress, KxIEA_Model, model, KxRA_Error, &d->Error, KxTAG_END);
        if (!o) continue;
        if (model && KxObjectIsOfKind(model, KxCLID_FILEFORMATMODEL))
            KxSendMsgA3(model, KxFIFOMOM_INITWRITE, 0, 0, o);
        return o;
    }
    return nullptr;
}

const char* kxFilerText(int32_t index) {
    return filerStrings[index].text;
}

KX_API int32_t KxRegisterFilerClass(KxApp* app) {
    if (kxFilerClass && KxClassFind(KxCLID_FILER) == kxFilerClass) return 1;
    if (!KxRegisterIFFClass(app) || !KxRegisterImageLoaderClass(app)) return 0;
    if (!KxRegisterImportExportClass(app) || !KxRegisterFileFormatModelClass(app)) return 0;
    if (!KxRegisterTaskClass(app) || !KxRegisterSemaphoreClass(app)) return 0;
    kxFilerApp = app;
    KxAppOpenLocale(app, "kxcode", "kxfiler", filerStrings, FilerTextCount);
    KxClass* cl = KxClassCreate(0, KxCLID_FILER, filerDispatcher, int32_t(sizeof(KxFilerData)), KxRCA_Name,
                                "kxfiler", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, filerStrings, FilerTextCount);
        return 0;
    }
    KxNewList(&filerSaveFormats);
    KxNewList(&filerLoadFormats);
    KxNewList(&kxFilerEnumerators);
    kxFilerAutosaveSections = 0;
    kxFilerClass = cl;
    return 1;
}
