// kxfiler loading and saving: the project file frame, sections, imports, exports and atomic replacement.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxsys.h"
#include "kxfilerint.h"

const char* kxFilerText(int32_t index);

namespace {
enum FilerIoText { IoObjectsWritten, IoObjectsRead, IoLoading, IoFormatLabel, IoReadFailed };

const uint32_t filerIdKxD4 = KxFilerMakeId("KxD4");
const uint32_t filerIdKxD8 = KxFilerMakeId("KxD8");

struct KxFilerProgressContext {
    void* Filer;
    void* File;
    int64_t Size;
    int64_t Count;
    int32_t LastReport;
    int32_t ShowProgress;
    void* Progress; // the indicator in use, or null
};

void filerSetError(KxFilerData* d, int32_t code) {
    __atomic_store_n(&d->Error, code, __ATOMIC_RELEASE);
}
int32_t filerError(KxFilerData* d) {
    return __atomic_load_n(&d->Error, __ATOMIC_ACQUIRE);
}

void filerProgressText(void* progress, const char* format, const char* text, int64_t count) {
    char line[600];
    if (text)
        snprintf(line, sizeof line, format, text);
    else
        snprintf(line, sizeof line, format, int(count));
    KxSetAttrs(progress, KxPROGINDA_Text, line, KxTAG_END);
}

void filerProgressMessage(void* progress, const char* format, const char* text, int64_t count) {
    char line[600];
    if (text)
        snprintf(line, sizeof line, format, text);
    else
        snprintf(line, sizeof line, format, int(count));
    KxSendMsgA3(progress, KxPROGINDM_MESSAGE, 0, 0, line);
}

int64_t filerReadHook(void*, void*, void* data) {
    auto* c = static_cast<KxFilerProgressContext*>(data);
    if (!c || !c->Progress || !c->ShowProgress) return 1;
    c->Count++;
    auto now = int32_t(time(nullptr));
    if (now == c->LastReport) return 1;
    c->LastReport = now;
    if (c->Size != 0) {
        int64_t pos = KxSendMsgA3(c->File, KxFM_TELL, 0, 0, nullptr);
        KxSendMsgA3(c->Progress, KxPROGINDM_PROGRESSTO, 0, 0, KxArgWord(pos));
    } else {
        filerProgressText(c->Progress, kxFilerText(IoObjectsRead), nullptr, c->Count);
    }
    return 1;
}

int64_t filerWriteHook(void*, void*, void* data) {
    auto* c = static_cast<KxFilerProgressContext*>(data);
    if (!c || !c->Progress || !c->ShowProgress) return 1;
    c->Count++;
    auto now = int32_t(time(nullptr));
    if (now == c->LastReport) return 1;
    c->LastReport = now;
    filerProgressText(c->Progress, kxFilerText(IoObjectsWritten), nullptr, c->Count);
    return 1;
}

void filerCallHooks(void* filer, KxFilerData* d, bool post, uint32_t op, int32_t mask, int32_t second,
                    int32_t replace, const char* name, int32_t project, int32_t noRecent, int32_t selected,
                    int32_t forSelected, int32_t mapEffects, uint32_t clid) {
    for (auto* n = filerFirst<KxFilerNotification>(&d->Notifications); n; n = filerNext(n)) {
        KxFilerHook hook = post ? n->PostHook : n->PreHook;
        if (hook)
            hook(filer, op, n->NotifyObject, mask, second, replace, name, project, noRecent, selected,
                 forSelected, mapEffects, clid);
    }
}

// Declared length of the outer chunk against the file's length: a cut file is reported as corrupt.
bool filerFrameComplete(const char* name) {
    FILE* f = fopen(name, "rb");
    if (!f) return true; // the IFF class reports the open failure
    uint8_t head[12];
    size_t got = fread(head, 1, sizeof head, f);
    bool complete = true;
    if (got >= 8) {
        uint32_t id;
        memcpy(&id, head, 4);
        uint64_t declared = 0;
        int64_t header = 0;
        if (id == filerIdKxD8 && got == 12) {
            for (int i = 4; i < 12; i++)
                declared = declared << 8 | head[i];
            header = 12;
        } else if (id == KxFilerMakeId("FORM")) {
            for (int i = 4; i < 8; i++)
                declared = declared << 8 | head[i];
            header = 8;
        }
        if (header && fseek(f, 0, SEEK_END) == 0) {
            long length = ftell(f);
            complete = length >= 0 && declared <= uint64_t(length) - uint64_t(header);
        }
    }
    fclose(f);
    return complete;
}

// Reads one chunk with one handler; a reader failing without a code is skipped and noted in the log.
bool filerReadChunk(KxFilerData* d, KxSectionHandler* h, void* iff, KxFilerProgressContext* c,
                    int32_t replace, const char* fileName, bool* wasRead) {
    *wasRead = false;
    bool show = c->Progress && c->ShowProgress && c->Size != 0;
    if (show) KxSendMsgA3(c->Progress, KxPROGINDM_BEGIN, 0, 0, KxArgWord(c->Size));
    KxTagItem tags[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(iff)},
                        {KxRA_ReadHook, 0, reinterpret_cast<intptr_t>(filerReadHook)},
                        {KxRA_ReadHookData, 0, reinterpret_cast<intptr_t>(c)},
                        {KxRA_Error, 0, reinterpret_cast<intptr_t>(&d->Error)},
                        {KxTAG_END, 0, 0}};
    bool ok;
    if (KxSendMsgA3(h->Handler, h->ReadMth, replace, 0, tags)) {
        ok = KxSendMsgA3(iff, KxIFFM_ENDREAD, 0, 0, nullptr) != 0;
        *wasRead = ok;
        if (!ok && filerError(d) == KxFIRERR_Failed) filerSetError(d, KxIFFERR_Corrupted);
    } else if (filerError(d) == KxFIRERR_Failed) {
        ok = KxSendMsgA3(iff, KxIFFM_SKIP, 0, 0, nullptr) != 0;
        KxInfoPos("kxfilerio", 150);
        KxAppInfo(kxFilerApp, KxINFO_WARNING, "Section \"%s\" of %s could not be read and was skipped",
                  h->node.name ? h->node.name : "?", fileName);
        Kx_Info("Section \"%s\" of %s could not be read and was skipped", h->node.name ? h->node.name : "?",
                fileName);
    } else {
        ok = false;
    }
    if (show) KxSendMsgA3(c->Progress, KxPROGINDM_END, 0, 0, nullptr);
    return ok;
}

struct FilerReadArgs {
    const char* name;
    int32_t mask;
    int32_t* done;
    int32_t replace;
    int32_t project;
    uint32_t readMethod;
    int32_t showProgress;
    void* progress;
};

bool filerReadProject(void* filer, KxFilerData* d, const FilerReadArgs& a) {
    uint32_t chunk = 0;
    uint32_t form = 0;
    void* iff = KxObjectCreate(KxCLID_IFF, KxRA_Error, &d->Error, KxFIA_FileName, a.name, KxFIA_Mode, "rb",
                               KxIFFA_ChunkID, &chunk, KxIFFA_SubID, &form, KxTAG_END);
    if (!iff) return false;
    KxFormHandler* fh = nullptr;
    for (auto* f = filerFirst<KxFormHandler>(&d->Forms); f && !fh; f = filerNext(f))
        if (f->FormId == form) fh = f;
    if (!fh) {
        filerSetError(d, KxIFFERR_NotV4);
        KxObjectDelete(iff);
        return false;
    }
    if (!filerFrameComplete(a.name)) {
        filerSetError(d, KxIFFERR_Corrupted);
        KxObjectDelete(iff);
        return false;
    }
    if (fh->Handler && fh->BeginFormMth && !KxSendMsgA3(fh->Handler, fh->BeginFormMth, 0, 0, nullptr)) {
        KxObjectDelete(iff);
        return false;
    }
    KxFilerProgressContext c{};
    c.Filer = filer;
    c.File = iff;
    c.ShowProgress = a.showProgress;
    c.Progress = a.progress;
    int64_t here = KxSendMsgA3(iff, KxFM_TELL, 0, 0, nullptr);
    if (here >= 0) {
        KxTagItem toEnd[] = {{KxFIA_Offset, 0, 0}, {KxFIA_Seek, 0, 2}, {KxTAG_END, 0, 0}};
        KxTagItem back[] = {{KxFIA_Offset, 0, here}, {KxFIA_Seek, 0, 0}, {KxTAG_END, 0, 0}};
        if (KxSendMsgA3(iff, KxFM_SEEK, 0, 0, toEnd) == 0)
            c.Size = KxSendMsgA3(iff, KxFM_TELL, 0, 0, nullptr);
        KxSendMsgA3(iff, KxFM_SEEK, 0, 0, back);
        if (c.Size < 0) c.Size = 0;
    }
    if (a.progress && a.showProgress) filerProgressText(a.progress, kxFilerText(IoLoading), a.name, 0);
    bool ok = true;
    uint32_t id = 0;
    while (ok && KxSendMsgA3(iff, KxIFFM_BEGINREAD, 0, 0, &id)) {
        bool taken = false;
        for (auto* h = filerFirst<KxSectionHandler>(&d->Obligatory); h && ok; h = filerNext(h)) {
            if (h->FormId != form || h->ChunkId != id || (h->ProjectHandler && !a.project)) continue;
            if (taken) break; // the chunk was consumed by the first obligatory reader of its id
            taken = true;
            bool wasRead = false;
            ok = filerReadChunk(d, h, iff, &c, a.replace, a.name, &wasRead);
        }
        for (auto* h = filerFirst<KxSectionHandler>(&d->Optional); h && ok && !taken; h = filerNext(h)) {
            if (h->FormId != form || h->ChunkId != id || !(a.mask & (1u << (h->Index & 31)))) continue;
            if ((a.readMethod && h->ReadMth != a.readMethod) || (h->ProjectHandler && !a.project)) continue;
            taken = true;
            bool wasRead = false;
            ok = filerReadChunk(d, h, iff, &c, a.replace, a.name, &wasRead);
            if (wasRead) *a.done |= int32_t(1u << (h->Index & 31));
        }
        if (ok && !taken) ok = KxSendMsgA3(iff, KxIFFM_SKIP, 0, 0, nullptr) != 0;
    }
    if (ok) {
        // The chunk loop also ends on a corrupt chunk header: the IFF object then holds the code.
        int32_t code = 0;
        KxGetAttrs(iff, KxRA_Error, &code, KxTAG_END);
        if (code == KxIFFERR_Corrupted || code == KxIFFERR_Needs64Bit) {
            filerSetError(d, code);
            ok = false;
        }
    }
    if (fh->Handler && fh->EndFormMth) KxSendMsgA3(fh->Handler, fh->EndFormMth, 0, 0, nullptr);
    if (!ok) {
        if (a.progress) filerProgressMessage(a.progress, kxFilerText(IoReadFailed), a.name, 0);
        if (filerError(d) == KxFIRERR_Failed) {
            int32_t code = 0;
            KxGetAttrs(iff, KxRA_Error, &code, KxTAG_END);
            if (code) filerSetError(d, code);
        }
        KxObjectDelete(iff);
        return false;
    }
    KxObjectDelete(iff);
    if (a.showProgress && c.Count && a.progress)
        filerProgressMessage(a.progress, kxFilerText(IoObjectsRead), nullptr, c.Count);
    return true;
}

bool filerImport(KxFilerData* d, KxFilerLoadRequest* r, const char* name, void* progress) {
    void* imp = filerCreateImporter(d, name, r->formatClid, progress, r->model);
    if (!imp) return false;
    KxTagItem begin[] = {{KxIEA_ProgressIndicator, 0, reinterpret_cast<intptr_t>(progress)},
                         {KxTAG_END, 0, 0}};
    KxSendMsgA3(imp, KxIEM_BEGINREAD, 0, 0, begin);
    for (auto* h = filerFirst<KxSectionHandler>(&d->Optional); h; h = filerNext(h)) {
        if (!h->ImportMth || !(r->sections & int32_t(1u << (h->Index & 31)))) continue;
        KxTagItem tags[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(imp)}, {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(h->Handler, h->ImportMth, r->replace, 0, tags)) {
            KxSendMsgA3(imp, KxIEM_ENDREAD, 0, 0, KxArgWord(0));
            KxObjectDelete(imp);
            return false;
        }
        *r->sectionsDone |= int32_t(1u << (h->Index & 31));
    }
    KxSendMsgA3(imp, KxIEM_ENDREAD, 0, 0, KxArgWord(1));
    KxObjectDelete(imp);
    return true;
}

// A name in the target's folder that no other save uses.
std::string filerTempName(const std::string& target) {
    static std::atomic<int32_t> filerTempCounter{0};
    return target + "." + std::to_string(getpid()) + "." + std::to_string(++filerTempCounter) + ".tmp";
}

bool filerWriteSection(KxFilerData* d, KxSectionHandler* h, void* out, bool exporting, int32_t selectedOnly,
                       KxFilerProgressContext* c, int32_t autosave) {
    KxTagItem tags[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(out)},
                        {KxRA_WriteHook, 0, reinterpret_cast<intptr_t>(filerWriteHook)},
                        {KxRA_WriteHookData, 0, reinterpret_cast<intptr_t>(c)},
                        {KxRA_Error, 0, reinterpret_cast<intptr_t>(&d->Error)},
                        {KxFIRA_Autosave, 0, autosave},
                        {KxTAG_END, 0, 0}};
    if (exporting) {
        if (!h->ExportMth) return true;
        return KxSendMsgA3(h->Handler, h->ExportMth, selectedOnly, 0, tags) != 0;
    }
    if (h->FormId != filerIdKxD4) return true;
    if (!KxSendMsgA3(out, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(h->ChunkId))) return false;
    if (!KxSendMsgA3(h->Handler, h->WriteMth, selectedOnly, 0, tags)) return false;
    return KxSendMsgA3(out, KxIFFM_ENDWRITE, 0, 0, nullptr) != 0;
}

void filerCollectExternalFiles(void* filer, const char* requestName) {
    char full[1024];
    char folder[1024];
    if (strlen(requestName) >= 256 || !KxCreateFullPathName(full, requestName)) return;
    if (!KxDirectoryOfPath(full, folder)) return;
    for (auto* e = filerFirst<KxFileEnumerator>(&kxFilerEnumerators); e; e = filerNext(e)) {
        std::string dir = std::string(folder) + "/" + (e->node.name ? e->node.name : "");
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_MAKEDIR, 0, 0, const_cast<char*>(dir.c_str()));
        KxSendMsgA3(e->Object, e->Method, reinterpret_cast<intptr_t>(filer), KxFIRM_COPYEXTERNALFILE,
                    const_cast<char*>(dir.c_str()));
    }
}
} // namespace

int64_t filerServeLoad(void* filer, KxFilerData* d, KxFilerLoadRequest* r) {
    if (!r) return 0;
    filerSetError(d, KxFIRERR_Failed);
    int32_t scratch = 0;
    int32_t* done = r->sectionsDone ? r->sectionsDone : &scratch;
    *done = 0;
    void* progress = r->showProgress ? d->Progress : nullptr;
    bool ok = false;
    char resolved[1024] = {0};
    const char* name = r->fileName;
    if (name) {
        KxStrCpy(resolved, name, sizeof resolved);
        if (!KxSendClassMsgA3(KxCLID_FILE, KxFCM_EXISTS, 0, 0, const_cast<char*>(name)) &&
            !KxIsAbsolutePath(name))
            KxAppConfigFileName(kxFilerApp, resolved, nullptr, name);
        name = resolved;
    }
    if (name) {
        if (r->notify)
            filerCallHooks(filer, d, false, KxFIRM_LOAD, r->sections, r->sections, r->replace, name,
                           r->projectLoad, r->noRecentFileEntry, 0, 0, r->mapEffects, r->formatClid);
        if (r->projectLoad && KxClassFind(KxCLID_IMAGELOADER)) {
            if (r->replace) KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REMOVEALLPROJECTPATHS, 0, 0, nullptr);
            char folder[1024];
            char full[1024];
            if (KxDirectoryOfPath(name, folder) && strlen(folder) < 256 && KxCreateFullPathName(full, folder))
                KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDPROJECTPATH, 0, 0, full);
            for (auto* e = filerFirst<KxFileEnumerator>(&kxFilerEnumerators); e; e = filerNext(e))
                KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDPROJECTSUBPATH, 0, 0, e->node.name);
        }
        bool tryImport = true;
        if (r->formatClid == 0 || r->formatClid == KxCLID_IFF) {
            FilerReadArgs a{name,
                            r->sections,
                            done,
                            r->replace,
                            r->projectLoad,
                            r->sectionsReadMethod,
                            r->showProgress,
                            progress};
            ok = filerReadProject(filer, d, a);
            if (ok && r->projectLoad) {
                filerSetFileName(d, name);
                std::lock_guard<std::mutex> hold(*d->State);
                d->Sections = r->sections;
            }
            int32_t code = filerError(d);
            tryImport = !ok && (code == KxIFFERR_NotIFF || code == KxIFFERR_NotV4);
        }
        if (!ok && tryImport) ok = filerImport(d, r, name, progress);
        if (ok && r->notify)
            filerCallHooks(filer, d, true, KxFIRM_LOAD, r->sections, *done, r->replace, name, r->projectLoad,
                           r->noRecentFileEntry, 0, 0, r->mapEffects, r->formatClid);
    }
    if (r->model) KxSendMsgA3(r->model, KxRM_UNREF, 0, 0, nullptr);
    r->model = nullptr;
    KxStrFree(r->fileName);
    r->fileName = nullptr;
    return ok ? 1 : 0;
}

// The project is written to a temporary file in the target's folder and renamed over the target only when
// complete; a failed save removes it and leaves the previous file, FileName and Sections as they were.
int64_t filerServeSave(void* filer, KxFilerData* d, KxFilerSaveRequest* r) {
    if (!r) return 0;
    filerSetError(d, KxFIRERR_Failed);
    int32_t scratch = 0;
    int32_t* done = r->sectionsDone ? r->sectionsDone : &scratch;
    *done = 0;
    void* progress = r->showProgress ? d->Progress : nullptr;
    void* out = nullptr;
    bool exporting = false;
    bool ok = false;
    std::string temp;
    char output[256] = {0};
    int32_t noRecent = r->noRecentFileEntry;
    int32_t projectSave = r->projectSave;
    uint32_t clid = r->formatClid;
    KxFilerProgressContext c{};
    KxFormatEntry* e = filerFindSaver(d, r->formatClid, r->format);
    if (!e) {
        KxErrPos("kxfilerio", 330);
        Kx_Error("No such save format");
    } else if (r->fileName && filerIndexedName(output, r->fileName, e->Kind, r->currentFrame, r->digits)) {
        exporting = e->Kind == 1;
        if (exporting) {
            noRecent = 1;
            projectSave = 0;
            if (clid == 0) clid = e->ClassId;
        }
        if (r->notify)
            filerCallHooks(filer, d, false, KxFIRM_SAVE, r->sections, r->sections, 0, output, projectSave,
                           noRecent, r->selected, r->sectionsForSelected, 0, clid);
        if (exporting) {
            out = KxObjectCreate(e->ClassId, KxIEA_Mode, 0, KxIEA_FileName, output, KxIEA_Model, r->model,
                                 KxRA_Error, &d->Error, KxTAG_END);
            if (out && r->model && KxObjectIsOfKind(r->model, KxCLID_FILEFORMATMODEL))
                KxSendMsgA3(r->model, KxFIFOMOM_INITWRITE, 0, 0, out);
            ok = out && KxSendMsgA3(out, KxIEM_BEGINWRITE, 0, 0, nullptr);
        } else {
            temp = filerTempName(output);
            uint32_t top = filerIdKxD8;
            char form[4] = {'K', 'x', 'D', '4'};
            out = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, temp.c_str(), KxFIA_Mode, "wb", KxRA_Error,
                                 &d->Error, KxIFFA_ChunkID, &top, KxIFFA_SubID, form, KxTAG_END);
            ok = out != nullptr;
        }
        c.Filer = filer;
        c.ShowProgress = r->showProgress;
        c.Progress = progress;
        for (auto* h = filerFirst<KxSectionHandler>(&d->Obligatory); h && ok; h = filerNext(h))
            ok = filerWriteSection(d, h, out, exporting, r->selected, &c, r->autosave);
        for (auto* h = filerFirst<KxSectionHandler>(&d->Optional); h && ok; h = filerNext(h)) {
            auto bit = int32_t(1u << (h->Index & 31));
            if (!(r->sections & bit)) continue;
            ok = filerWriteSection(d, h, out, exporting, r->selected && (r->sectionsForSelected & bit), &c,
                                   r->autosave);
            if (ok) *done |= bit;
        }
        if (ok && exporting) {
            ok = KxSendMsgA3(out, KxIEM_ENDWRITE, 0, 0, nullptr) &&
                 KxSendMsgA3(out, KxIEM_COMMITFILE, 0, 0, nullptr);
        } else if (ok) {
            // Deleting the IFF object closes the outer chunk; it answers 0 when that fails.
            void* iff = out;
            out = nullptr;
            ok = KxObjectDelete(iff) != 0 && rename(temp.c_str(), output) == 0;
            if (!ok && filerError(d) == KxFIRERR_Failed) {
                KxErrPos("kxfilerio", 371);
                Kx_Error("Cannot write %s", output);
            }
        }
    }
    if (!ok) {
        if (out) {
            int32_t code = 0;
            KxGetAttrs(out, KxRA_Error, &code, KxTAG_END);
            if (code) filerSetError(d, code);
            KxObjectDelete(out);
        }
        if (!temp.empty()) remove(temp.c_str());
    } else {
        if (out) KxObjectDelete(out);
        if (!r->autosave) {
            if (exporting ? r->projectSave : projectSave)
                filerSetFileName(d, exporting ? r->fileName : output);
            std::lock_guard<std::mutex> hold(*d->State);
            d->Sections = r->sections;
        }
        if (r->collectExternalFiles) filerCollectExternalFiles(filer, r->fileName);
        if (r->notify)
            filerCallHooks(filer, d, true, KxFIRM_SAVE, r->sections, *done, 0, output, projectSave, noRecent,
                           r->selected, r->sectionsForSelected, 0, clid);
        if (progress && r->showProgress && c.Count)
            filerProgressMessage(progress, kxFilerText(IoObjectsWritten), nullptr, c.Count);
    }
    if (r->model) KxSendMsgA3(r->model, KxRM_UNREF, 0, 0, nullptr);
    r->model = nullptr;
    KxStrFree(r->fileName);
    r->fileName = nullptr;
    return ok ? 1 : 0;
}
