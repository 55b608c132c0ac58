// kxprilay names: lookup by path name and class, name and edit strings of the selection, the selection
// as an array, walks over the tree and the selection, and the nearest selected object.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxsellistids.h"
#include "kxprilayint.h"

namespace {

constexpr int32_t namesLookupSize = 1024;
constexpr int32_t namesGadgetSize = 512;
constexpr double namesFar = 10000000;
constexpr uint32_t namesNearestPoint =
    140190; // KxPRIMM_NEARESTPOINT: p1 point, p2 24 bytes out, p3 point out

void* namesSelectList(void* obj) {
    void* list = nullptr;
    KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
    return list;
}

std::vector<void*> namesSelected(void* list) {
    std::vector<void*> out;
    KxList* entries = nullptr;
    if (list) KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n))
        if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object) out.push_back(o);
    return out;
}

void namesLockShared(void* list) {
    if (list) KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
}
void namesRelease(void* list) {
    if (list) KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
}

std::string namesPath(void* o, void* from, int32_t size) {
    std::string buffer(size_t(size), '\0');
    if (!KxSendMsgA3(o, KxPRIMM_MAKENAME, size, KxOlayPtr(from), buffer.data())) return std::string();
    buffer.resize(strnlen(buffer.data(), size_t(size)));
    return buffer;
}

// Copies at most size - 1 characters and ends the text.
void namesCopy(char* out, int64_t size, const std::string& text) {
    if (!out || size <= 0) return;
    size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

void namesLeaveEdit(void* obj, KxPrimLayData* d) {
    KxPlayLeaveEdit(obj, d);
}

struct NamesMatch {
    void* from;
    std::string pattern;
    std::vector<void*> found;
    bool firstOnly;
};

int64_t namesMatchHook(void* x, int64_t data) {
    auto* m = reinterpret_cast<NamesMatch*>(data);
    std::string path = namesPath(x, m->from, namesLookupSize);
    if (!path.empty() && KxStringMatch(path.c_str(), m->pattern.c_str())) {
        m->found.push_back(x);
        if (m->firstOnly) return 0;
    }
    return 1;
}

// The start level and pattern of a lookup by name.
void namesStart(KxPrimLayData* d, const char* name, NamesMatch* m) {
    if (name[0] == '/') {
        m->from = d->root;
        m->pattern = name;
    } else if (name[0] == '.' && name[1] == '/') {
        m->from = d->currentLevel;
        m->pattern = name + 1;
    } else {
        m->from = d->virtualRoot ? d->virtualRoot : d->root;
        m->pattern = "/" + std::string(name, strnlen(name, namesLookupSize - 2));
    }
}

std::vector<void*> namesFind(void* obj, KxPrimLayData* d, const char* name, bool firstOnly) {
    NamesMatch m{nullptr, std::string(), {}, firstOnly};
    if (!name) return m.found;
    namesLeaveEdit(obj, d);
    namesStart(d, name, &m);
    if (m.from) KxSendMsg(m.from, KxPRIMM_ENUM, KxRA_Hook, &namesMatchHook, KxRA_HookData, &m, KxTAG_END);
    return m.found;
}

int64_t namesSelectBy(void* obj, const std::vector<void*>& objects, int64_t select) {
    for (void* o : objects)
        KxOlaySelf(obj, select ? KxOLAYM_SELECTOBJ : KxOLAYM_UNSELECTOBJ, 0, 0, o);
    return int64_t(objects.size());
}

struct NamesKind {
    uint32_t clid;
    std::vector<void*> found;
};

int64_t namesKindHook(void* x, int64_t data) {
    auto* k = reinterpret_cast<NamesKind*>(data);
    if (KxObjectIsOfKind(x, k->clid)) k->found.push_back(x);
    return 1;
}

int64_t namesSelectByClass(void* obj, KxPrimLayData* d, int64_t select, int64_t clid) {
    namesLeaveEdit(obj, d);
    NamesKind k{uint32_t(clid), {}};
    void* from = d->virtualRoot ? d->virtualRoot : d->root;
    if (from) KxSendMsg(from, KxPRIMM_ENUM, KxRA_Hook, &namesKindHook, KxRA_HookData, &k, KxTAG_END);
    return namesSelectBy(obj, k.found, select);
}

int64_t namesObjectString(void* obj, KxPrimLayData* d, void* o, int64_t size, char* out) {
    void* list = namesSelectList(obj);
    namesLockShared(list);
    if (o) namesCopy(out, size, namesPath(o, d->virtualRoot ? d->virtualRoot : d->root, namesGadgetSize));
    namesRelease(list);
    return KxOlayPtr(obj);
}

int64_t namesSelectedString(void* obj, KxPrimLayData* d, int64_t size, char* out) {
    void* list = namesSelectList(obj);
    namesLockShared(list);
    std::string common;
    bool first = true;
    for (void* o : namesSelected(list)) {
        std::string path = namesPath(o, d->virtualRoot ? d->virtualRoot : d->root, namesGadgetSize);
        if (first) {
            common = path;
            first = false;
            continue;
        }
        size_t i = 0;
        while (i < common.size() && i < path.size() && common[i] == path[i])
            i++;
        if (i < common.size() && i < path.size()) common.resize(i);
    }
    if (!first) namesCopy(out, size, common);
    namesRelease(list);
    return KxOlayPtr(obj);
}

int64_t namesEditString(void* obj, char* out) {
    if (!out) return 1;
    void* list = namesSelectList(obj);
    namesLockShared(list);
    out[0] = 0;
    bool first = true;
    for (void* o : namesSelected(list)) {
        auto* edit = reinterpret_cast<const char*>(KxSendMsgA3(o, KxPRIMM_GETEDITSTRING, 0, 0, nullptr));
        if (!edit) {
            out[0] = 0;
            break;
        }
        if (first) {
            strcpy(out, edit);
            first = false;
        } else if (strcmp(out, edit) != 0) {
            out[0] = 0;
            break;
        }
    }
    namesRelease(list);
    return 1;
}

int64_t namesGetSelected(void* obj, int32_t* count, void** last) {
    void* list = namesSelectList(obj);
    namesLockShared(list);
    std::vector<void*> selected = namesSelected(list);
    int32_t n = int32_t(selected.size());
    void** array = nullptr;
    if (n >= 2) {
        array = static_cast<void**>(KxAllocMem(sizeof(void*) * size_t(n), KxMEMF_CLEAR));
        if (array)
            for (int32_t i = 0; i < n - 1; i++)
                array[i] = selected[size_t(i)];
        if (last) *last = selected.back();
    }
    if (count) *count = n - 1;
    namesRelease(list);
    return KxOlayPtr(array);
}

int64_t namesParentOfSelected(void* obj, KxPrimLayData* d, bool fallBack) {
    void* list = namesSelectList(obj);
    namesLockShared(list);
    void* answer = nullptr;
    for (void* o : namesSelected(list)) {
        void* p = nullptr;
        KxGetAttrs(o, KxPRIMA_Parent, &p, KxTAG_END);
        if (o != d->root && p) {
            answer = p;
            break;
        }
    }
    namesRelease(list);
    if (!answer && fallBack) answer = d->currentLevel;
    return KxOlayPtr(answer);
}

int64_t namesEnumObjects(KxPrimLayData* d, KxMsgArgs args) {
    if (!d->root) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    if (tags && !KxTagVal(tags, KxPLAYA_Recursive, 1)) {
        auto hook = reinterpret_cast<KxPrimHook>(KxTagVal(tags, KxRA_Hook, 0));
        return hook ? hook(d->root, KxTagVal(tags, KxRA_HookData, 0)) : 1;
    }
    return KxSendMsgA3(d->root, KxPRIMM_ENUM, 0, 0, args);
}

int64_t namesEnumSelectList(void* obj, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    bool recursive = !tags || KxTagVal(tags, KxPLAYA_Recursive, 1);
    auto hook = reinterpret_cast<KxPrimHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    void* list = namesSelectList(obj);
    namesLockShared(list);
    for (void* o : namesSelected(list)) {
        if (recursive) {
            KxSendMsgA3(o, KxPRIMM_ENUM, 0, 0, args);
        } else if (hook && !hook(o, data)) {
            namesRelease(list);
            return 0;
        }
    }
    namesRelease(list);
    return 1;
}

int64_t namesNearest(void* obj, const double* q, double* nearOut, uint8_t* extraOut) {
    void* list = namesSelectList(obj);
    if (!list || !q) return 0;
    namesLockShared(list);
    void* best = nullptr;
    double bestDist = namesFar, bestPoint[3] = {};
    uint8_t bestExtra[24] = {};
    for (void* o : namesSelected(list)) {
        double point[3] = {};
        uint8_t extra[24] = {};
        KxSendMsgA3(o, namesNearestPoint, KxOlayPtr(q), KxOlayPtr(extra), point);
        double dist =
            std::sqrt((point[0] - q[0]) * (point[0] - q[0]) + (point[1] - q[1]) * (point[1] - q[1]) +
                      (point[2] - q[2]) * (point[2] - q[2]));
        if (dist < bestDist) {
            bestDist = dist;
            best = o;
            memcpy(bestPoint, point, sizeof bestPoint);
            memcpy(bestExtra, extra, sizeof bestExtra);
        }
    }
    namesRelease(list);
    if (best) {
        if (nearOut) memcpy(nearOut, bestPoint, sizeof bestPoint);
        if (extraOut) memcpy(extraOut, bestExtra, sizeof bestExtra);
    }
    return KxOlayPtr(best);
}

// A paste handler's per-object function over a pasted object's subtree.
struct NamesPaste {
    KxPasteEachFn each;
    int64_t context;
};

int64_t namesPasteHook(void* x, int64_t data) {
    auto* p = reinterpret_cast<NamesPaste*>(data);
    return p->each(x, p->context);
}

} // namespace

int64_t KxPlayNamesMessage(void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                           KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_FINDBYNAME: {
        std::vector<void*> found = namesFind(obj, d, static_cast<const char*>(args), true);
        return found.empty() ? 0 : KxOlayPtr(found[0]);
    }
    case KxOLAYM_SELECTBYNAME:
        return namesSelectBy(obj, namesFind(obj, d, static_cast<const char*>(args), false), p1);
    case KxOLAYM_SELECTBYCLASS: return namesSelectByClass(obj, d, p1, reinterpret_cast<intptr_t>(args));
    case KxPLAYM_GETOBJECTNAMESTRING:
        return namesObjectString(obj, d, reinterpret_cast<void*>(p1), p2, static_cast<char*>(args));
    case KxPLAYM_GETSELECTEDNAMESTRING: return namesSelectedString(obj, d, p1, static_cast<char*>(args));
    case KxPLAYM_GETEDITSTRING: return namesEditString(obj, static_cast<char*>(args));
    case KxPLAYM_GETSELECTED:
        return namesGetSelected(obj, reinterpret_cast<int32_t*>(p1), static_cast<void**>(args));
    case KxPLAYM_FREESELECTED:
        if (p1 > 0 && args) KxFreeMem(args);
        return 0;
    case KxPLAYM_GETPARENTOFSELECTED: return namesParentOfSelected(obj, d, args != nullptr);
    case KxOLAYM_ENUMOBJECTS: return namesEnumObjects(d, args);
    case KxOLAYM_ENUMSELECTLIST: return namesEnumSelectList(obj, args);
    case KxOLAYM_ENUMPASTEOBJ: {
        if (!args || !p1) return 0;
        NamesPaste paste{reinterpret_cast<KxPasteEachFn>(p1), p2};
        return KxSendMsg(args, KxPRIMM_ENUM, KxRA_Hook, &namesPasteHook, KxRA_HookData, &paste, KxTAG_END);
    }
    case KxPLAYM_SNAPTONEARESTSELECTED:
        return namesNearest(obj, reinterpret_cast<const double*>(p1), reinterpret_cast<double*>(p2),
                            static_cast<uint8_t*>(args));
    default: *handled = false; return 0;
    }
}
