// kximgldr: opens an image file by name through the registered file types and the folder lists.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxdtfile.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"

namespace {

constexpr int32_t ldrMaxTypes = 199;
constexpr size_t ldrTextSize = 5120;
constexpr size_t ldrNameSize = 256;

struct LdrType {
    uint32_t clid;
    int32_t priority;
};

enum LdrListId { ldrListSearch = 0, ldrListProject = 1, ldrListSub = 2 };

// Class-wide state. Render server slots set the project paths while engines of other slots load
// images on their own threads, so the table and the lists are guarded by one lock.
struct LdrState {
    void* lock = nullptr;
    std::vector<LdrType> types;
    std::vector<std::string> lists[3]; // most recently added first
};

LdrState ldrState;
KxClass* ldrClass = nullptr;

// Each thread gets its own joined texts, so a GET on one thread never changes another's answer.
thread_local char ldrTexts[3][ldrTextSize];

class LdrLock {
  public:
    LdrLock() {
        if (ldrState.lock) KxLock(ldrState.lock);
    }
    ~LdrLock() {
        if (ldrState.lock) KxUnlock(ldrState.lock);
    }
    LdrLock(const LdrLock&) = delete;
    LdrLock& operator=(const LdrLock&) = delete;
};

KxClassSetting ldrSettings[] = {
    {"Paths", KxILA_Paths, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {"Project Paths", KxILA_ProjectPaths, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {"Project Subdirectories", KxILA_ProjectSubdirectories, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Under the lock.
void ldrAddPathLocked(LdrListId list, const char* name) {
    auto& l = ldrState.lists[list];
    for (const std::string& s : l)
        if (KxFileNameMatch(s.c_str(), name)) return;
    l.insert(l.begin(), std::string(name));
}

int64_t ldrAddPath(LdrListId list, const char* name) {
    if (!name) return 1;
    LdrLock hold;
    auto& l = ldrState.lists[list];
    for (const std::string& s : l)
        if (KxFileNameMatch(s.c_str(), name)) return 1;
    l.insert(l.begin(), std::string(name));
    return 1;
}

int64_t ldrRemovePath(LdrListId list, const char* name) {
    if (!name) return 1;
    LdrLock hold;
    auto& l = ldrState.lists[list];
    for (auto it = l.begin(); it != l.end(); ++it)
        if (KxFileNameMatch(it->c_str(), name)) {
            l.erase(it);
            break;
        }
    return 1;
}

int64_t ldrRemoveAll(LdrListId list) {
    LdrLock hold;
    ldrState.lists[list].clear();
    return 1;
}

int64_t ldrRegisterFileType(int64_t priority, uint32_t clid) {
    LdrLock hold;
    auto& t = ldrState.types;
    if (int32_t(t.size()) >= ldrMaxTypes) return 0;
    auto at = t.begin();
    while (at != t.end() && at->priority >= int32_t(priority))
        ++at;
    t.insert(at, LdrType{clid, int32_t(priority)});
    return 1;
}

int64_t ldrEnumFileTypes(int64_t target, int64_t method, KxMsgArgs value) {
    std::vector<LdrType> types;
    {
        LdrLock hold;
        types = ldrState.types;
    }
    for (const LdrType& t : types) {
        int64_t r = KxSendMsgA3(reinterpret_cast<void*>(target), uint32_t(method), t.clid, 0, value);
        if (r != 1) return r;
    }
    return 1;
}

int ldrListOfTag(uint32_t tag) {
    switch (tag) {
    case KxILA_Paths: return ldrListSearch;
    case KxILA_ProjectPaths: return ldrListProject;
    case KxILA_ProjectSubdirectories: return ldrListSub;
    default: return -1;
    }
}

const char* ldrJoin(int list) {
    char* text = ldrTexts[list];
    text[0] = 0;
    LdrLock hold;
    const auto& l = ldrState.lists[list];
    size_t total = 0, used = 0;
    for (size_t i = 0; i < l.size(); i++) {
        total += l[i].size();
        if (total >= ldrTextSize - 1) break;
        bool more = i + 1 < l.size();
        if (used + l[i].size() + (more ? 1 : 0) >= ldrTextSize) break;
        memcpy(text + used, l[i].data(), l[i].size());
        used += l[i].size();
        if (more) text[used++] = ';';
        text[used] = 0;
    }
    return text;
}

void ldrSplitInto(int list, const char* value) {
    std::string text(value ? value : "");
    if (text.size() > ldrTextSize - 1) text.resize(ldrTextSize - 1);
    std::vector<std::string> pieces;
    size_t from = 0;
    while (true) {
        size_t sep = text.find(';', from);
        std::string piece = text.substr(from, sep == std::string::npos ? std::string::npos : sep - from);
        if (piece.size() > 254) piece.resize(254);
        if (!piece.empty()) pieces.push_back(piece);
        if (sep == std::string::npos) break;
        from = sep + 1;
    }
    // One step under the lock, so other threads see the old list or the new one. Added last first:
    // entries go to the head, so the list ends in the order of the text.
    LdrLock hold;
    ldrState.lists[list].clear();
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        ldrAddPathLocked(LdrListId(list), it->c_str());
}

int64_t ldrSetGetClassAttr(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int list = ldrListOfTag(item->tag);
        if (list >= 0) {
            if (method == KxRM_SETCLATTR)
                ldrSplitInto(list, reinterpret_cast<const char*>(item->value));
            else if (item->value)
                *reinterpret_cast<const char**>(item->value) = ldrJoin(list);
            continue;
        }
        KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
        if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- finding files ----

struct LdrRequest {
    const char* fileName = nullptr;
    int32_t mode = 0;
    char* actualName = nullptr;
    int64_t size = 0;
    int64_t timeStamp = 0;
    int32_t* error = nullptr;
    bool plainFile = false;
    std::vector<LdrType> types;
    std::vector<std::string> lists[3];
    void* found = nullptr;
};

bool ldrStatusPasses(const LdrRequest& r, const char* name) {
    if (!r.size && !r.timeStamp) return true;
    KxFileStatus st{};
    if (!KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, reinterpret_cast<intptr_t>(name), 0, &st)) return false;
    if (r.size && r.size != st.size) return false;
    if (r.timeStamp && r.timeStamp > int64_t(uint32_t(st.modified))) return false;
    return true;
}

bool ldrTry(LdrRequest& r, const char* name) {
    if (!name[0] || !ldrStatusPasses(r, name)) return false;
    if (r.plainFile) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name, KxFIA_Mode, "rb", KxTAG_END);
        if (!f) return false;
        KxObjectDelete(f);
        r.found = reinterpret_cast<void*>(1);
    } else {
        for (const LdrType& t : r.types) {
            void* o = r.error ? KxObjectCreate(t.clid, KxDTFA_FileName, name, KxDTFA_Mode, r.mode, KxRA_Error, r.error,
                                               KxTAG_END)
                              : KxObjectCreate(t.clid, KxDTFA_FileName, name, KxDTFA_Mode, r.mode, KxTAG_END);
            if (o) {
                r.found = o;
                break;
            }
        }
        if (!r.found) return false;
    }
    if (r.actualName) KxCreateFullPathName(r.actualName, name);
    return true;
}

// Composes folder and name; candidates that do not fit a 256-byte name are skipped.
bool ldrCompose(char* out, const std::string& folder, const char* name) {
    if (folder.size() + strlen(name) + 2 > ldrNameSize) return false;
    KxMakeFileName(out, folder.c_str(), name);
    return true;
}

bool ldrSearch(LdrRequest& r, const char* rest) {
    char candidate[ldrNameSize * 2];
    char sub[ldrNameSize * 2];
    for (const std::string& p : r.lists[ldrListProject]) {
        if (ldrCompose(candidate, p, rest) && ldrTry(r, candidate)) return true;
        for (const std::string& s : r.lists[ldrListSub]) {
            if (!ldrCompose(sub, p, s.c_str())) continue;
            if (ldrCompose(candidate, sub, rest) && ldrTry(r, candidate)) return true;
        }
    }
    for (const std::string& q : r.lists[ldrListSearch])
        if (ldrCompose(candidate, q, rest) && ldrTry(r, candidate)) return true;
    return false;
}

bool ldrFind(LdrRequest& r) {
    if (!r.fileName || !r.fileName[0]) return false;
    {
        LdrLock hold;
        r.types = ldrState.types;
        for (int i = 0; i < 3; i++)
            r.lists[i] = ldrState.lists[i];
    }
    if (strlen(r.fileName) < ldrNameSize && ldrTry(r, r.fileName)) return true;
    const char* name = r.fileName;
    if (KxIsAbsolutePath(name)) name = KxSkipDevicePartOfPath(name);
    if (ldrSearch(r, name)) return true;
    while (true) {
        const char* cut = strchr(name, '/');
        if (!cut) cut = strchr(name, '\\');
        if (!cut) return false;
        name = cut + 1;
        if (!*name) continue;
        if (ldrSearch(r, name)) return true;
    }
}

LdrRequest ldrRequestOf(KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    LdrRequest r;
    r.fileName = reinterpret_cast<const char*>(KxTagVal(tags, KxILA_FileName, 0));
    r.mode = int32_t(KxTagVal(tags, KxILA_Mode, 0));
    r.actualName = reinterpret_cast<char*>(KxTagVal(tags, KxILA_ActualFileName, 0));
    r.size = KxTagVal(tags, KxILA_Size, 0);
    r.timeStamp = KxTagVal(tags, KxILA_TimeStamp, 0);
    r.error = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    return r;
}

int64_t ldrCreate(KxMsgArgs args) {
    LdrRequest r = ldrRequestOf(args);
    if (!ldrFind(r)) return 0;
    return reinterpret_cast<intptr_t>(r.found);
}

int64_t ldrBuildActualName(KxMsgArgs args) {
    LdrRequest r = ldrRequestOf(args);
    r.plainFile = true;
    return ldrFind(r) ? 1 : 0;
}

int64_t ldrClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == ldrClass) {
        LdrLock hold;
        for (auto& l : ldrState.lists)
            l.clear();
        ldrState.types.clear();
        ldrClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t ldrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return ldrCreate(args);
    case KxRM_SETCLATTR: return ldrSetGetClassAttr(cl, obj, method, args);
    case KxRM_GETCLATTR: return ldrSetGetClassAttr(cl, obj, method, args);
    case KxRCM_CLASSFREE: return ldrClassFree(cl, obj, p1, p2, args);
    case KxILM_ENUMFILETYPES: return ldrEnumFileTypes(p1, p2, args);
    case KxILCM_REGISTERFILETYPE: return ldrRegisterFileType(p1, uint32_t(reinterpret_cast<uintptr_t>(args)));
    case KxILCM_ADDSEARCHPATH: return ldrAddPath(ldrListSearch, static_cast<const char*>(args));
    case KxILCM_REMOVESEARCHPATH: return ldrRemovePath(ldrListSearch, static_cast<const char*>(args));
    case KxILCM_REMOVEALLSEARCHPATHS: return ldrRemoveAll(ldrListSearch);
    case KxILCM_ADDPROJECTPATH: return ldrAddPath(ldrListProject, static_cast<const char*>(args));
    case KxILCM_REMOVEPROJECTPATH: return ldrRemovePath(ldrListProject, static_cast<const char*>(args));
    case KxILCM_REMOVEALLPROJECTPATHS: return ldrRemoveAll(ldrListProject);
    case KxILCM_ADDPROJECTSUBPATH: return ldrAddPath(ldrListSub, static_cast<const char*>(args));
    case KxILCM_REMOVEPROJECTSUBPATH: return ldrRemovePath(ldrListSub, static_cast<const char*>(args));
    case KxILCM_REMOVEALLPROJECTSUBPATHS: return ldrRemoveAll(ldrListSub);
    case KxILCM_BUILDACTUALNAME: return ldrBuildActualName(args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterImageLoaderClass(KxApp* app) {
    if (ldrClass && KxClassFind(KxCLID_IMAGELOADER) == ldrClass) return 1;
    if (!KxRegisterRootClass(app) || !KxRegisterFileClass(app)) return 0;
    if (!ldrState.lock) ldrState.lock = KxLockAlloc();
    if (!ldrState.lock) return 0;
    {
        LdrLock hold;
        for (auto& l : ldrState.lists)
            l.clear();
        ldrState.types.clear();
    }
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_IMAGELOADER, ldrDispatcher, 4, KxRCA_Name, "kximgldr",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype", KxRCA_Generation, 1,
                                KxRCA_DisplayName, "Image Loader", KxRCA_Settings, ldrSettings, KxTAG_END);
    if (!cl) return 0;
    ldrClass = cl;
    return 1;
}
