// kxprilay stored form: the scene written and read in the project file, the stored selection, and the
// undo copies of the whole tree.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxclipb.h"
#include "kx/kxiff.h"
#include "kx/kxlevelids.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxsellistids.h"
#include "kx/kxttagids.h"
#include "kxprilayint.h"

namespace {

constexpr int32_t fileNameSize = 1024; // a stored name has at most 1023 bytes
constexpr int32_t fileUndoNameSize = 512;

struct KxPlayUndoCopy {
    double time;
    void* root;
    char* currentLevelName;
    char* virtualRootName;
};

std::string filePath(void* o, void* from, int32_t size) {
    if (!o || !from) return std::string();
    std::string buffer(size_t(size), '\0');
    if (!KxSendMsgA3(o, KxPRIMM_MAKENAME, size, KxOlayPtr(from), buffer.data())) return std::string();
    buffer.resize(strnlen(buffer.data(), size_t(size)));
    return buffer;
}

bool fileWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}
bool fileLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool fileName(void* f, const std::string& name) {
    if (!fileLong(f, int32_t(name.size()))) return false;
    return name.empty() || KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, name.data(), KxFIA_Size,
                                     int32_t(name.size()), KxTAG_END) != 0;
}
bool fileReadWord(void* f, int16_t* v) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, v) != 0;
}
bool fileReadLong(void* f, int32_t* v) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}

// A stored name: what fits in 1023 bytes is kept, the rest is read past so that the stream stays in step.
bool fileReadName(void* f, std::string* out) {
    int32_t n = 0;
    if (!fileReadLong(f, &n)) return false;
    if (n < 0) KX_FAIL("kxprilay", __LINE__, false, "kxprilay: a stored name has a negative length %d", n);
    out->clear();
    char chunk[fileNameSize];
    for (int32_t left = n; left > 0;) {
        int32_t take = left < fileNameSize ? left : fileNameSize;
        if (!KxSendMsg(f, KxFM_READ, KxFIA_Buffer, chunk, KxFIA_Size, take, KxTAG_END)) return false;
        size_t room = size_t(fileNameSize - 1) - out->size();
        out->append(chunk, size_t(take) < room ? size_t(take) : room);
        left -= take;
    }
    if (n >= fileNameSize) {
        KxErrPos("kxprilay", __LINE__);
        Kx_Error("kxprilay: a stored name of %d bytes was cut to %d", n, fileNameSize - 1);
    }
    return true;
}

void* fileFind(void* obj, const std::string& name) {
    if (name.empty()) return nullptr;
    return reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_FINDBYNAME, 0, 0, name.c_str()));
}

int64_t fileDisableHook(void* x, int64_t) {
    KxSetAttrs(x, KxTTA_Enabled, 0, KxTAG_END);
    return 1;
}

// ---- writing ----

int64_t fileWrite(KxClass* cl, void* obj, KxPrimLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (d->root) KxSendMsgA3(d->root, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args) || !f) return 0;
    if (!d->root) return fileWord(f, 0) ? 1 : 0;
    int32_t depth = 0;
    KxGetAttrs(obj, KxOLAYA_UndoDepth, &depth, KxTAG_END);
    bool ok = fileWord(f, 1) && KxSendMsgA3(d->root, KxRM_WRITE, 0, 0, args) && fileWord(f, 1) &&
              fileName(f, filePath(d->virtualRoot, d->root, fileNameSize)) && fileLong(f, depth) &&
              fileLong(f, d->selectMethod) && fileLong(f, d->animRecord) &&
              fileName(f, filePath(d->currentLevel, d->root, fileNameSize));
    return ok ? 1 : 0;
}

// ---- reading ----

bool fileReadBody(void* obj, KxPrimLayData* d, int64_t replace, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    int64_t version = KxTagVal(tags, KxRA_FileVersion, 0), revision = KxTagVal(tags, KxRA_FileRevision, 0);
    if (replace && d->root) {
        KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
        if (d->world)
            KxSendMsg(d->world, KxPRIMM_ENUM, KxRA_Hook, &fileDisableHook, KxRA_HookData, 0, KxTAG_END);
        void* old = d->root;
        KxSendMsgA3(old, KxTTM_REMOVEREFERENCES, 1, 0, nullptr);
        d->root = d->currentLevel = d->virtualRoot = nullptr;
        if (d->world) KxSendMsgA3(d->world, KxLEVM_REMOVE, 0, 0, old);
        KxOlayNotify(obj, {{KxOLAYM_REMOVE, 0}});
    }
    // Files before project version 4 revision 25 carry no class version of the layer.
    int32_t v = (version > 4 || (version == 4 && revision >= 25))
                    ? KxVersionForClid(int32_t(KxCLID_PRIMLAYER), tags)
                    : 0;
    int16_t word = 1;
    if (v >= 6 && !fileReadWord(f, &word)) return false;
    void* loaded = word ? KxObjectLoadA(nullptr, tags) : nullptr;
    if (!loaded) {
        if (replace) KxOlaySelf(obj, KxOLAYM_NEWOBJECT);
        return false;
    }
    int16_t extras = 1;
    if (v >= 6 && !fileReadWord(f, &extras)) {
        KxObjectDelete(loaded);
        return false;
    }
    if (replace) {
        if (static_cast<KxObjectHeader*>(loaded)->clid != uint32_t(d->rootClid)) {
            KxPlayMakeRoot(obj, d);
            KxOlayNotify(obj, {{KxPLAYA_CurrentLevel, 0}, {KxPLAYA_VirtualRoot, 0}});
        }
        KxOlaySelf(obj, KxOLAYM_INSERT, 1, 0, loaded);
    } else if (void* clip = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END)) {
        KxSendMsgA3(loaded, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(clip, KxCLPBM_INSERT, 0, 0, loaded);
        KxOlaySelf(obj, KxOLAYM_PREPAREPASTE, 0, 0, clip);
        KxSendMsgA3(clip, KxCLPBM_REMOVE, 0, 0, loaded);
        KxOlaySelf(obj, KxOLAYM_INSERT, 1, 0, loaded);
        KxSendMsgA3(loaded, KxRM_UNREF, 0, 0, nullptr);
        KxObjectDelete(clip);
    } else {
        KxOlaySelf(obj, KxOLAYM_INSERT, 1, 0, loaded);
    }
    if (extras) {
        std::string name;
        int32_t skipped = 0;
        if (v >= 1) {
            if (!fileReadName(f, &name)) return false;
            if (replace)
                if (void* o = fileFind(obj, name)) d->virtualRoot = o;
        }
        if (v >= 2 && !fileReadLong(f, &skipped)) return false;
        if (v >= 3 && !fileReadLong(f, &d->selectMethod)) return false;
        if (v >= 4 && !fileReadLong(f, &skipped)) return false;
        if (v >= 5) {
            if (!fileReadName(f, &name)) return false;
            if (replace)
                if (void* o = fileFind(obj, name)) d->currentLevel = o;
        }
    }
    KxOlayNotify(obj, {{KxOLAYM_SELECTOBJ, 0}});
    return true;
}

int64_t fileRead(KxClass* cl, void* obj, KxPrimLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    if (!tags || !KxTagVal(tags, KxRA_FileObject, 0)) return 0;
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    d->stateFlags |= KxPLAYF_READING;
    KxOlayNotify(obj, {{p1 ? KxOLAYM_REMOVE : KxOLAYM_INSERT, 0}});
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxPlayLeaveEdit(obj, d);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    bool ok = fileReadBody(obj, d, p1, args);
    if (!d->root) {
        KxOlaySelf(obj, KxOLAYM_NEWOBJECT);
        KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
    }
    d->stateFlags &= ~KxPLAYF_READING;
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return ok ? 1 : 0;
}

int64_t fileWriteSelection(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!f || !KxInheritA3(kxOlayClass, obj, KxRM_WRITE, 0, 0, args)) return 0;
    void* list = nullptr;
    KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    KxList* entries = nullptr;
    KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    std::vector<void*> selected;
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n))
        if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object) selected.push_back(o);
    int64_t answer = 0;
    void* stored = nullptr;
    if (selected.size() == 1) {
        stored = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_COPYOBJECT, KxRM_COPY, 0, selected[0]));
    } else if (selected.size() > 1) {
        stored = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "Level", KxTAG_END);
        for (void* o : selected) {
            auto* copy = stored
                             ? reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_COPYOBJECT, KxRM_COPY, 0, o))
                             : nullptr;
            if (!copy) break;
            KxSendMsgA3(stored, KxLEVM_ADDTAIL, 1, 0, copy);
        }
    }
    if (stored) {
        answer = fileWord(f, 1) ? KxSendMsgA3(stored, KxRM_WRITE, 0, 0, args) : 0;
        if (answer && !fileWord(f, 0)) answer = 0;
        KxObjectDelete(stored);
    } else {
        answer = fileWord(f, 0) ? 1 : 0;
    }
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    (void)cl;
    return answer;
}

// ---- undo copies ----

int64_t fileUndoCopy(void* obj, KxPrimLayData* d) {
    auto* u = static_cast<KxPlayUndoCopy*>(KxAllocMem(sizeof(KxPlayUndoCopy), KxMEMF_CLEAR));
    if (!u) return 0;
    KxGetAttrs(obj, KxOLAYA_CurrentTime, &u->time, KxTAG_END);
    if (d->root) {
        u->root = reinterpret_cast<void*>(KxSendMsgA3(d->root, KxRM_COPY, 0, 0, nullptr));
        if (u->root) KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, u->root);
    }
    if (d->currentLevel)
        u->currentLevelName = KxStrDup(filePath(d->currentLevel, d->root, fileUndoNameSize).c_str());
    if (d->virtualRoot)
        u->virtualRootName = KxStrDup(filePath(d->virtualRoot, d->root, fileUndoNameSize).c_str());
    return KxOlayPtr(u);
}

void fileFreeNames(KxPlayUndoCopy* u) {
    KxStrFree(u->currentLevelName);
    KxStrFree(u->virtualRootName);
    u->currentLevelName = u->virtualRootName = nullptr;
}

int64_t fileSetUndoCopy(void* obj, KxPrimLayData* d, KxPlayUndoCopy* u) {
    if (!u) return KxOlayPtr(obj);
    if (void* old = d->root) {
        KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, old);
        d->root = d->currentLevel = d->virtualRoot = nullptr;
        // The undo step of the state being left keeps its own copy; this tree goes with its level.
        if (d->world) KxSendMsgA3(d->world, KxLEVM_REMOVE, 0, 0, old);
        KxOlayNotify(obj, {{KxOLAYM_REMOVE, 0}});
    }
    d->root = d->currentLevel = d->virtualRoot = u->root;
    if (d->root && d->world) KxSendMsgA3(d->world, KxLEVM_ADDTAIL, 0, 0, d->root);
    if (u->virtualRootName && u->virtualRootName[0]) {
        void* o = fileFind(obj, u->virtualRootName);
        d->virtualRoot = o ? o : u->root;
    }
    if (u->currentLevelName && u->currentLevelName[0]) {
        void* o = fileFind(obj, u->currentLevelName);
        d->currentLevel = o ? o : d->virtualRoot;
    }
    double t = u->time;
    KxSetAttrs(obj, KxOLAYA_CurrentTime, &t, KxTAG_END);
    fileFreeNames(u);
    if (d->world) KxSendMsgA3(d->world, KxTTM_REMOVEREFERENCES, 0, 0, nullptr);
    if (d->root) KxOlaySelf(obj, KxOLAYM_STARTOBJECT, 0, 0, d->root);
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}, {KxOLAYM_REMOVE, 0}, {KxPLAYA_CurrentLevel, 0}});
    if (d->world) KxSendMsgA3(d->world, KxTTM_RESOLVEREFS, 0, 0, KxArgWord(1));
    KxFreeMem(u);
    if (!d->root) KxPlayMakeRoot(obj, d);
    return KxOlayPtr(obj);
}

int64_t fileRemoveUndoCopy(void* obj, KxPlayUndoCopy* u) {
    if (!u) return KxOlayPtr(obj);
    if (u->root) KxObjectDelete(u->root);
    fileFreeNames(u);
    KxFreeMem(u);
    return KxOlayPtr(obj);
}

} // namespace

namespace {

int64_t fileUnskewedHook(void* o, int64_t) {
    KxVECTOR skew{};
    KxGetAttrs(o, KxPRIMA_MatrixSkew, &skew, KxTAG_END);
    const double e = 1e-07;
    return skew.x > -e && skew.x < e && skew.y > -e && skew.y < e && skew.z > -e && skew.z < e;
}

// The first selected object or the root handed to the exporter; a skewed tree goes as an unskewed copy.
int64_t fileExport(void* obj, KxPrimLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = nullptr;
    if (p1) {
        void* list = nullptr;
        KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
        KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
        o = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_GETFIRSTSELECTED));
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    } else {
        o = d->root;
    }
    if (!o) return 0;
    bool skewed = KxSendMsg(o, KxPRIMM_ENUM, KxRA_Hook, &fileUnskewedHook, KxRA_HookData, 0, KxTAG_END) == 0;
    void* copy = skewed ? reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr)) : nullptr;
    if (!copy) return KxSendMsgA3(o, KxPRIMM_FORWARDTOFILEOBJECT, p1, p2, args);
    KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
    KxSendMsg(copy, KxPRIMM_ENUM, KxRA_Hook, &fileDisableHook, KxRA_HookData, 0, KxTAG_END);
    KxSendMsgA3(copy, KxPRIMM_RESETTRANSFORMATIONCOMPONENTS, 1, 0, KxArgWord(0x280));
    // The copy is the selected subtree itself but carries no selection: it goes whole.
    int64_t r = KxSendMsgA3(copy, KxPRIMM_FORWARDTOFILEOBJECT, 0, p2, args);
    KxSendMsgA3(copy, KxRM_UNREF, 0, 0, nullptr);
    return r;
}

} // namespace

int64_t KxPlayFileMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxRM_WRITE: return fileWrite(cl, obj, d, p1, p2, args);
    case KxRM_READ: return fileRead(cl, obj, d, p1, p2, args);
    case KxOLAYM_WRITESELECTION: return fileWriteSelection(cl, obj, args);
    case KxOLAYM_UNDOCOPY: return fileUndoCopy(obj, d);
    case KxOLAYM_SETUNDOCOPY: return fileSetUndoCopy(obj, d, static_cast<KxPlayUndoCopy*>(args));
    case KxOLAYM_REMOVEUNDOCOPY: return fileRemoveUndoCopy(obj, static_cast<KxPlayUndoCopy*>(args));
    case KxPLAYM_EXPORT:
    case KxOLAYM_EXPORT: return fileExport(obj, d, p1, p2, args);
    default: *handled = false; return 0;
    }
}
