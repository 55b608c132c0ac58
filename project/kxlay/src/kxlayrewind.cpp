// kxlaylis rewind: start of play saves a project's scene objects, with a mark on each selected one, to a
// rewind file of its own; rewind loads them back into that project and selects the marked ones again.
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxprimids.h"
#include "kx/kxsellistids.h"
#include "kx/kxttagids.h"
#include "kxlayint.h"
#include "kxlaylisint.h"

namespace {

constexpr size_t rewindNameSize = 256;
std::atomic<uint32_t> rewindNextSerial{1};

int64_t rewindMarkHook(void* object, int64_t data) {
    int32_t mark = 0;
    KxGetAttrs(object, KxPRIMA_TempSel, &mark, KxTAG_END);
    if (!mark) return 1;
    if (void* layer = reinterpret_cast<void*>(data)) KxSendMsgA3(layer, KxOLAYM_SELECTOBJ, 0, 0, object);
    KxSendMsgA3(object, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMA_TempSel));
    return 1;
}

int64_t rewindUnmarkHook(void* object, int64_t) {
    int32_t mark = 0;
    KxGetAttrs(object, KxPRIMA_TempSel, &mark, KxTAG_END);
    if (mark) KxSendMsgA3(object, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMA_TempSel));
    return 1;
}

// The selection mark is a tag that object records never write, so each project also keeps the walk
// positions of the objects selected at the start of play; the rewound tree is the saved one.
std::mutex rewindSelLock;
std::map<uint32_t, std::vector<int32_t>> rewindSelections;

struct RewindWalk {
    void* layer;
    int32_t position;
    std::vector<int32_t>* positions;
    size_t next;
    std::vector<void*> selected;
};

int64_t rewindNoteHook(void* object, int64_t data) {
    auto* w = reinterpret_cast<RewindWalk*>(data);
    for (void* o : w->selected)
        if (o == object) {
            w->positions->push_back(w->position);
            break;
        }
    w->position++;
    return 1;
}

int64_t rewindReselectHook(void* object, int64_t data) {
    auto* w = reinterpret_cast<RewindWalk*>(data);
    if (w->next < w->positions->size() && (*w->positions)[w->next] == w->position) {
        KxSendMsgA3(w->layer, KxOLAYM_SELECTOBJ, 0, 0, object);
        w->next++;
    }
    w->position++;
    return 1;
}

void rewindNoteSelection(void* layer, uint32_t serial) {
    std::vector<int32_t> positions;
    RewindWalk walk{layer, 0, &positions, 0, {}};
    void* list = nullptr;
    KxList* entries = nullptr;
    KxGetAttrs(layer, KxOLAYA_SelectList, &list, KxTAG_END);
    if (list) KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    for (KxNode* n = entries ? entries->head : nullptr; n && n->succ; n = n->succ)
        if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object) walk.selected.push_back(o);
    KxSendMsg(layer, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &rewindNoteHook, KxRA_HookData, &walk, KxTAG_END);
    std::lock_guard<std::mutex> hold(rewindSelLock);
    rewindSelections[serial] = std::move(positions);
}

void rewindReselect(void* layer, uint32_t serial) {
    std::vector<int32_t> positions;
    {
        std::lock_guard<std::mutex> hold(rewindSelLock);
        auto it = rewindSelections.find(serial);
        if (it == rewindSelections.end()) return;
        positions = it->second;
    }
    RewindWalk walk{layer, 0, &positions, 0, {}};
    KxSendMsg(layer, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &rewindReselectHook, KxRA_HookData, &walk, KxTAG_END);
}

int64_t rewindMarkSelected(void* layer, int64_t, int64_t, KxMsgArgs) {
    KxSendMsgA3(layer, KxOLAYM_PERFORMONSELECTEDA2, KxTTM_SETTAGVALUE, KxPRIMA_TempSel, KxArgWord(1));
    return KxLayPtr(layer);
}

int64_t rewindSelectMarked(void* layer, int64_t, int64_t, KxMsgArgs) {
    KxSendMsg(layer, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &rewindMarkHook, KxRA_HookData, layer, KxTAG_END);
    return KxLayPtr(layer);
}

int64_t rewindRemoveMarks(void* layer, int64_t, int64_t, KxMsgArgs) {
    KxSendMsg(layer, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &rewindUnmarkHook, KxRA_HookData, nullptr, KxTAG_END);
    return KxLayPtr(layer);
}

// The project's own rewind file in this process: "rewind-<process>-<project>" in the folder "temp".
bool rewindFileName(void* project, bool starting, char name[rewindNameSize]) {
    KxLayData* d = KxLayD(project);
    // Serial 0 names no file: a rewind before any start of play fails to open it and says so.
    if (!d->rewindSerial && starting) d->rewindSerial = rewindNextSerial.fetch_add(1);
    char file[64];
    std::snprintf(file, sizeof file, "rewind-%ld-%u", long(getpid()), d->rewindSerial);
    if (!KxAppConfigUserFileName(kxLayApp, name, "temp", file)) return false;
    const char* ext = KxAppDefaultExtension(kxLayApp);
    size_t used = std::strlen(name), more = ext ? std::strlen(ext) : 0;
    if (used + more >= rewindNameSize) return false;
    if (ext) std::memcpy(name + used, ext, more + 1);
    return true;
}

void rewindReport(void* filer, const char* file, int32_t line) {
    int32_t error = 0;
    KxGetAttrs(filer, KxRA_Error, &error, KxTAG_END);
    char text[256] = {};
    KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, error, KxLayPtr(text),
                     const_cast<char*>(file));
    KxErrPos("kxlaylis", line);
    Kx_Error("%s", text[0] ? text : file);
}

int64_t rewindSectionBit(void* filer) {
    int64_t index = KxSendMsgA3(filer, KxFIRM_FETCHSECTIONBIT, 0, 0, KxArgWord(KxFilerMakeId("ROBJ")));
    return index >= 0 && index < 32 ? int64_t(1) << index : 0;
}

void* rewindProject(LayListData* l, void* given) {
    void* project = given ? given : l->current;
    return project && KxObjectIsOfKind(project, KxCLID_LAYER) ? project : nullptr;
}

int64_t rewindStartPlay(LayListData* l, void* given) {
    void* project = rewindProject(l, given);
    void* prims = project ? KxLayD(project)->prims : nullptr;
    if (!prims || !l->filer) return 1;
    int64_t bit = rewindSectionBit(l->filer);
    char name[rewindNameSize] = {};
    char folder[rewindNameSize] = {};
    KxLayLock(prims);
    KxSendEMsgA3(prims, "KxMarkSelected", 0, 0, nullptr);
    int64_t saved = 0;
    if (KxAppConfigUserFileName(kxLayApp, folder, "temp", nullptr) && rewindFileName(project, true, name)) {
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_MAKEDIR, 0, 0, folder);
        void* previous = l->sectionProject;
        l->sectionProject = project;
        rewindNoteSelection(prims, KxLayD(project)->rewindSerial);
        saved = KxSendMsg(l->filer, KxFIRM_SAVEAS, KxFIRA_FileName, name, KxFIRA_Sections, bit,
                          KxFIRA_ProjectSave, 0, KxFIRA_Notify, 0, KxTAG_END);
        l->sectionProject = previous;
    }
    KxSendEMsgA3(prims, "KxRemoveSelectedMark", 0, 0, nullptr);
    KxLayRelease(prims);
    if (!saved) rewindReport(l->filer, name, 1845);
    return 1;
}

int64_t rewindRewind(LayListData* l, void* given) {
    void* project = rewindProject(l, given);
    void* prims = project ? KxLayD(project)->prims : nullptr;
    if (!prims || !l->filer) return 1;
    int64_t bit = rewindSectionBit(l->filer);
    char name[rewindNameSize] = {};
    int64_t loaded = 0;
    if (rewindFileName(project, false, name)) {
        void* previous = l->sectionProject;
        l->sectionProject = project;
        loaded = KxSendMsg(l->filer, KxFIRM_LOAD, KxFIRA_FileName, name, KxFIRA_Sections, bit, KxFIRA_Replace,
                           1, KxFIRA_ProjectLoad, 0, KxFIRA_Notify, 0, KxTAG_END);
        l->sectionProject = previous;
    }
    if (loaded) {
        KxSendEMsgA3(prims, "KxSelectMarked", 0, 0, nullptr);
        rewindReselect(prims, KxLayD(project)->rewindSerial);
    } else
        rewindReport(l->filer, name, 1877);
    return 1;
}

} // namespace

void KxLayForgetRewind(void* project) {
    KxLayData* d = KxLayD(project);
    if (!d->rewindSerial) return;
    char name[rewindNameSize] = {};
    if (kxLayApp && rewindFileName(project, false, name)) std::remove(name);
    std::lock_guard<std::mutex> hold(rewindSelLock);
    rewindSelections.erase(d->rewindSerial);
    d->rewindSerial = 0;
}

int32_t KxLaylisAddRewindMethods() {
    if (!KxClassAddExtensionMethod(KxCLID_PRIMLAYER, "KxMarkSelected", &rewindMarkSelected) ||
        !KxClassAddExtensionMethod(KxCLID_PRIMLAYER, "KxSelectMarked", &rewindSelectMarked) ||
        !KxClassAddExtensionMethod(KxCLID_PRIMLAYER, "KxRemoveSelectedMark", &rewindRemoveMarks))
        return 0;
    return 1;
}

int64_t KxLaylisRewindMessage(void*, LayListData* l, uint32_t method, void* project, bool* handled) {
    *handled = method == KxLAYLM_STARTPLAY || method == KxLAYLM_REWIND;
    if (!*handled) return 0;
    return method == KxLAYLM_STARTPLAY ? rewindStartPlay(l, project) : rewindRewind(l, project);
}
