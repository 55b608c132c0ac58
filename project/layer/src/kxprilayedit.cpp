// kxprilay editing: tree-aware cut, copy and paste, duplication, instances, collecting into a level,
// dropping onto an object, replacing the selection and methods applied to the selection.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxclipb.h"
#include "kx/kxinstids.h"
#include "kx/kxlevelids.h"
#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxsellistids.h"
#include "kxprilayint.h"

namespace {

constexpr uint32_t editSubdivUVSetClass = 2281;
constexpr size_t editDropNamePart = 122;

void* editParent(void* o) {
    void* p = nullptr;
    if (o) KxGetAttrs(o, KxPRIMA_Parent, &p, KxTAG_END);
    return p;
}
bool editIsLevel(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_LEVEL);
}
void* editSelectList(void* obj) {
    void* list = nullptr;
    KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
    return list;
}
std::vector<KxSelectListEntry*> editEntries(void* list) {
    std::vector<KxSelectListEntry*> out;
    KxList* entries = nullptr;
    if (list) KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n))
        if (reinterpret_cast<KxSelectListEntry*>(n)->object)
            out.push_back(reinterpret_cast<KxSelectListEntry*>(n));
    return out;
}
std::vector<void*> editSelected(void* list) {
    std::vector<void*> out;
    for (KxSelectListEntry* e : editEntries(list))
        out.push_back(e->object);
    return out;
}
void editBegin(void* obj) {
    KxOlaySelf(obj, KxOLAYM_BEGINATOMARYUNDO);
}
void editEnd(void* obj) {
    KxOlaySelf(obj, KxOLAYM_ENDATOMARYUNDO);
}

// A copy carries its absolute placement.
int64_t editCopyObject(int64_t method, void* o) {
    if (!o) return 0;
    auto* copy = reinterpret_cast<void*>(KxSendMsgA3(o, uint32_t(method), 0, 0, nullptr));
    if (!copy) return 0;
    void* p = editParent(o);
    KxMATRIX m;
    if (p && KxSendMsgA3(o, KxPRIMM_EUCLIDEAN, 0, 0, nullptr) &&
        KxSendMsgA3(p, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m))
        KxSendMsgA3(copy, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    return KxOlayPtr(copy);
}

int64_t editDeleteSelection(KxClass* cl, void* obj, KxPrimLayData* d) {
    editBegin(obj);
    KxPlayLeaveEdit(obj, d);
    int64_t r = KxInheritA3(cl, obj, KxOLAYM_DELETESELECTION, 0, 0, nullptr);
    editEnd(obj);
    return r;
}

int64_t editDeleteConditional(void* obj, KxPrimLayData* d) {
    editBegin(obj);
    if (d->editing) {
        KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
        void* list = editSelectList(obj);
        KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
        for (void* o : editSelected(list))
            KxSendMsgA3(o, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr);
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    } else {
        KxOlaySelf(obj, KxOLAYM_DELETESELECTION);
    }
    editEnd(obj);
    KxOlayNotify(obj, {{KxPRIMM_DELSELECTEDPOINTS, 0}});
    return KxOlayPtr(obj);
}

int64_t editCut(KxClass* cl, void* obj, KxPrimLayData* d) {
    KxPlayLeaveEdit(obj, d);
    if (d->currentLevel && KxOlayIsSelected(d->currentLevel)) {
        void* p = editParent(d->currentLevel);
        if (p && p != d->world) d->currentLevel = p;
    }
    if (d->virtualRoot && KxOlayIsSelected(d->virtualRoot))
        KxOlaySelf(obj, KxOLAYM_UNSELECTOBJ, 0, 0, d->virtualRoot);
    return KxInheritA3(cl, obj, KxOLAYM_CUTSELECTION, 0, 0, nullptr);
}

int64_t editPaste(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p2, KxMsgArgs args) {
    int32_t method0 = d->selectMethod;
    if (method0 != 0) {
        d->selectMethod = 2;
        KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
    }
    int64_t r = KxInheritA3(cl, obj, method, 0, p2, args);
    d->selectMethod = method0;
    return r;
}

bool editHolds(void* level, void* target) {
    for (void* x = target; x; x = editParent(x))
        if (x == level) return true;
    return false;
}

int64_t editCutPaste(void* obj, KxPrimLayData* d, void* target, bool second, int64_t value) {
    int32_t method0 = d->selectMethod;
    d->selectMethod = 0;
    editBegin(obj);
    if (editIsLevel(target)) {
        void* list = editSelectList(obj);
        KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
        for (void* o : editSelected(list))
            if (editIsLevel(o) && editHolds(o, target)) KxSendMsgA3(list, KxSLIM_REMOVE, 0, 0, o);
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
        KxOlaySelf(obj, KxOLAYM_CUTSELECTION);
        void* current = d->currentLevel;
        d->currentLevel = target;
        KxOlaySelfV(obj, second ? KxOLAYM_PASTE2 : KxOLAYM_PASTE, 0, 0, value);
        d->currentLevel = current;
    }
    editEnd(obj);
    d->selectMethod = method0;
    return KxOlayPtr(obj);
}

std::vector<void*> editClipObjects(void* clip) {
    std::vector<void*> out;
    struct Walk {
        KxClipboardWalk walk;
        std::vector<void*>* out;
    } w{{[](void* object, void* record) -> int64_t {
             static_cast<Walk*>(record)->out->push_back(object);
             return 1;
         },
         0, nullptr},
        &out};
    KxSendMsgA3(clip, KxCLPBM_ENUM, 0, 0, &w);
    return out;
}

int64_t editCopyPaste(void* obj, KxPrimLayData* d, bool rename) {
    void* clip = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END);
    if (!clip) return 0;
    void* list = editSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    std::vector<void*> selected = editSelected(list);
    if (selected.empty()) {
        KxObjectDelete(clip);
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
        return 0;
    }
    void* current = d->currentLevel;
    std::vector<std::pair<void*, void*>> copies; // (copy, home level)
    for (void* s : selected) {
        void* home = s == d->root ? d->root : editParent(s);
        auto* copy = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_COPYOBJECT, KxRM_COPY, 0, s));
        if (!copy) break;
        KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, copy);
        KxSendMsgA3(clip, KxCLPBM_INSERT, 0, 0, copy);
        copies.emplace_back(copy, home);
    }
    if (rename)
        for (void* o : editClipObjects(clip)) {
            if (!KxObjectIsOfKind(o, KxCLID_PRIMITIVE)) continue;
            const char* name = static_cast<KxObjectHeader*>(o)->name;
            char next[256];
            KxLayerDuplicateName(name ? name : "", next, int32_t(sizeof next));
            KxSetAttrs(o, KxRA_Name, next, KxTAG_END);
        }
    editBegin(obj);
    int32_t method0 = d->selectMethod;
    if (method0 != 0) {
        d->selectMethod = 2;
        KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
    }
    KxOlaySelf(obj, KxOLAYM_PREPAREPASTE, 0, 0, clip);
    for (auto& [copy, home] : copies) {
        d->currentLevel = home;
        KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(clip, KxCLPBM_REMOVE, 0, 0, copy);
        KxOlaySelf(obj, KxOLAYM_INSERT, 0, 0, copy);
        KxSendMsgA3(copy, KxRM_UNREF, 0, 0, nullptr);
    }
    d->selectMethod = method0;
    editEnd(obj);
    KxObjectDelete(clip);
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    d->currentLevel = current;
    return 1;
}

// Instances of the selected objects; each object decides its own fixed-space flag.
int64_t editMakeInstances(void* obj, KxPrimLayData* d, void* after, void* level, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t autoSelect = tags ? KxTagVal(tags, KxPLAYA_AutoSelect, 0) : 0;
    int64_t duplicate = tags ? KxTagVal(tags, KxPLAYA_DuplicateInstances, 1) : 1;
    void* list = editSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    std::vector<void*> selected = editSelected(list);
    void* clip = nullptr;
    if (!selected.empty()) {
        editBegin(obj);
        if (duplicate) clip = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END);
        if (!clip) duplicate = 0;
        void* current = d->currentLevel;
        d->currentLevel = d->root;
        for (void* s : selected) {
            if (s == d->root) continue;
            void* inst = nullptr;
            int64_t fixed = 1;
            if (!duplicate || !KxObjectIsOfKind(s, KxCLID_INSTANCE)) {
                KxMATRIX* m = nullptr;
                KxGetAttrs(s, KxPRIMA_Matrix, &m, KxTAG_END);
                KxMATRIX identity;
                KxMxIdentity(&identity);
                inst = KxObjectCreate(KxCLID_INSTANCE, KxINSTANCEA_SourceObject, s, KxPRIMA_Matrix,
                                      m ? m : &identity, KxINSTANCEA_NoTargetMatrix, 1, KxTAG_END);
                if (!inst) continue;
                KxSendMsgA3(inst, KxRM_REF, 0, 0, nullptr);
            } else {
                fixed = 0;
                inst = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_COPYOBJECT, KxRM_COPY, 0, s));
                if (!inst) continue;
                KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, inst);
                KxSendMsgA3(clip, KxCLPBM_INSERT, 0, 0, inst);
                KxOlaySelf(obj, KxOLAYM_PREPAREPASTE, 0, 0, clip);
                KxSendMsgA3(inst, KxRM_REF, 0, 0, nullptr);
                KxSendMsgA3(clip, KxCLPBM_REMOVE, 0, 0, inst);
            }
            if (!after)
                KxOlaySelf(obj, KxPLAYM_INSERTTO, KxOlayPtr(level ? level : editParent(s)), fixed, inst);
            else
                KxSendMsg3(obj, KxPLAYM_RAWINSERTAFTER, 0, fixed, KxPLAYA_InsertThis, inst, KxPLAYA_AfterThis,
                           after, KxPLAYA_CurrentLevel, level, KxTAG_END);
            if (autoSelect) {
                KxSendMsgA3(list, KxSLIM_INSERT, 0, 0, inst);
                KxSendMsgA3(list, KxSLIM_REMOVE, 0, 0, s);
            }
            KxSendMsgA3(inst, KxRM_UNREF, 0, 0, nullptr);
        }
        d->currentLevel = current;
        editEnd(obj);
    }
    KxOlayNotify(obj, {{KxOLAYM_SELECTOBJ, 0}});
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    if (clip) KxObjectDelete(clip);
    return 1;
}

struct EditFilletNotice {
    const std::vector<void*>* sources;
    const std::vector<void*>* frames;
};

int64_t editFilletHook(void* o, int64_t data) {
    if (!KxObjectIsOfKind(o, KxCLID_FILLET)) return 1;
    auto* n = reinterpret_cast<EditFilletNotice*>(data);
    for (size_t i = 0; i < n->frames->size(); i++)
        KxSendMsgA3(o, KxFILLETM_REPLACEDBYKEYFRAME, KxOlayPtr((*n->sources)[i]), 0, (*n->frames)[i]);
    return 1;
}

// Each selected object moved into a new key frame in its own level; fillets told of the exchange.
int64_t editMakeKeyFrames(void* obj, KxPrimLayData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t autoSelect = tags ? KxTagVal(tags, KxPLAYA_AutoSelect, 0) : 0;
    void* list = editSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    std::vector<void*> selected = editSelected(list);
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    if (selected.empty()) return KxOlayPtr(obj);
    // Frames up to the first object that could not get one.
    std::vector<void*> sources, frames;
    bool complete = true;
    editBegin(obj);
    for (void* o : selected) {
        void* current = d->currentLevel;
        d->currentLevel = editParent(o);
        void* f = KxObjectCreate(KxCLID_KEYFRAME, KxINSTANCEA_SourceObject, o, KxTAG_END);
        if (f) {
            KxSendMsgA3(o, KxPRIMM_SETFLAG, 0, 0, KxArgWord(0x40 | 0x80));
            KxOlaySelf(obj, KxOLAYM_SELECTOBJMUTEX, 0, 0, o);
            KxOlaySelf(obj, KxPLAYM_CUTPASTE2, 0, 0, f);
            KxOlaySelf(obj, KxOLAYM_INSERT, 0, 0, f);
            if (complete) {
                sources.push_back(o);
                frames.push_back(f);
            }
        } else {
            complete = false;
        }
        d->currentLevel = current;
    }
    if (autoSelect)
        for (size_t i = 0; i < frames.size(); i++)
            KxOlaySelf(obj, i ? KxOLAYM_SELECTOBJ : KxOLAYM_SELECTOBJMUTEX, 0, 0, frames[i]);
    editEnd(obj);
    EditFilletNotice notice{&sources, &frames};
    if (d->root && !frames.empty())
        KxSendMsg(d->root, KxPRIMM_ENUM, KxRA_Hook, &editFilletHook, KxRA_HookData, &notice, KxTAG_END);
    return KxOlayPtr(obj);
}

// The selection collected into a new level; on the root, the new level becomes the root.
int64_t editCollect(void* obj, KxPrimLayData* d) {
    auto* f = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_GETFIRSTSELECTED));
    if (!f) return 0;
    void* before = nullptr;
    KxMATRIX* m = nullptr;
    KxGetAttrs(f, KxRA_Previous, &before, KxPRIMA_Matrix, &m, KxTAG_END);
    KxMATRIX identity;
    KxMxIdentity(&identity);
    // On the root the new level becomes the root itself: of the root class, placed as the world places it.
    void* level = f == d->root ? KxObjectCreate(uint32_t(d->rootClid), KxTAG_END)
                               : KxObjectCreate(KxCLID_LEVEL, KxPRIMA_Matrix, m ? m : &identity, KxTAG_END);
    if (!level) return 0;
    editBegin(obj);
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    if (f != d->root) {
        const char* name = static_cast<KxObjectHeader*>(f)->name;
        if (name) KxSetAttrs(level, KxRA_Name, name, KxTAG_END);
        void* p = editParent(f);
        KxSendMsgA3(p, KxLEVM_INSERT, 1, KxOlayPtr(before), level);
        KxOlaySelf(obj, KxPLAYM_CUTPASTE2, 0, 0, level);
        KxOlaySelf(obj, KxPLAYM_CONSIDERSELECT, 0, 0, level);
        editEnd(obj);
    } else {
        // The new level becomes the root and holds the old one, instead of being left outside the tree.
        void* old = d->root;
        KxSendMsgA3(old, KxRM_REF, 0, 0, nullptr);
        if (d->world) KxSendMsgA3(d->world, KxLEVM_REMOVE, 0, 0, old);
        KxSetAttrs(level, KxRA_Name, "root", KxTAG_END);
        KxPlaySetFlag(level, KxPLAY_PRIMOPEN);
        d->root = d->currentLevel = d->virtualRoot = level;
        if (d->world) KxSendMsgA3(d->world, KxLEVM_ADDTAIL, 0, 0, level);
        KxSendMsgA3(level, KxLEVM_INSERT, 1, 0, old);
        KxSendMsgA3(old, KxRM_UNREF, 0, 0, nullptr);
        KxOlaySelf(obj, KxPLAYM_CONSIDERSELECT, 0, 0, level);
        editEnd(obj);
        KxOlayNotify(obj, {{KxPLAYA_CurrentLevel, 0}, {KxPLAYA_VirtualRoot, 0}, {KxPLAYA_Root, 0}});
    }
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return KxOlayPtr(level);
}

int64_t editDropToLevel(void* target, void* dropped) {
    if (!target || !dropped) return 0;
    const char* tn = static_cast<KxObjectHeader*>(target)->name;
    const char* on = static_cast<KxObjectHeader*>(dropped)->name;
    std::string name = tn ? std::string(tn, strnlen(tn, editDropNamePart)) : std::string();
    if (on) name += "+" + std::string(on, strnlen(on, editDropNamePart));
    KxMATRIX m;
    KxMxIdentity(&m);
    void* level = nullptr;
    uint32_t clid = static_cast<KxObjectHeader*>(target)->clid;
    if (clid == KxCLID_LEVEL || clid == editSubdivUVSetClass) {
        level = target;
        KxSendMsgA3(target, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &m);
    } else {
        KxSendMsgA3(target, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
        level = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, name.c_str(), KxPRIMA_Matrix, &m, KxTAG_END);
        if (!level) return 0;
        void* p = editParent(target);
        if (p) {
            KxSendMsgA3(target, KxRM_REF, 0, 0, nullptr);
            KxSendMsgA3(p, KxLEVM_REMOVE, 0, 0, target);
        }
        KxMATRIX inverse;
        if (KxMxInvert(&inverse, &m)) m = inverse;
        KxSendMsgA3(level, KxLEVM_ADDTAIL, 1, 0, target);
        if (p) {
            KxSendMsgA3(p, KxLEVM_ADDTAIL, 1, 0, level);
            KxSendMsgA3(target, KxRM_UNREF, 0, 0, nullptr);
        }
        KxSendMsgA3(target, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    }
    if (auto* copy = reinterpret_cast<void*>(KxSendMsgA3(dropped, KxRM_COPY, 0, 0, nullptr))) {
        KxSendMsgA3(level, KxLEVM_ADDTAIL, 1, 0, copy);
        KxSendMsgA3(copy, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    }
    return KxOlayPtr(level);
}

// Each selected object is replaced by what the receiver makes of it; an object the receiver answers
// null for goes back where it was.
int64_t editReplace(KxClass* cl, void* obj, void* receiver, uint32_t method, int64_t value) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    void* list = editSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    int32_t replaced = 0;
    for (KxSelectListEntry* e : editEntries(list)) {
        void* s = e->object;
        void* p = editParent(s);
        void* before = nullptr;
        KxGetAttrs(s, KxRA_Previous, &before, KxTAG_END);
        KxSendMsgA3(s, KxRM_REF, 0, 0, nullptr);
        if (KxOlaySelf(obj, KxOLAYM_REMOVE, 0, 0, s)) {
            KxSendMsgA3(s, KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPLAY_PRIMSELECTED));
            auto* n = receiver ? reinterpret_cast<void*>(
                                     KxSendMsgA3(receiver, method, KxOlayPtr(s), 0, KxArgWord(value)))
                               : nullptr;
            void* placed = n ? n : s;
            if (n) {
                KxSendMsgA3(n, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPLAY_PRIMSELECTED));
                e->object = n;
                replaced++;
            } else {
                KxSendMsgA3(s, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPLAY_PRIMSELECTED));
            }
            if (p) KxSendMsgA3(p, KxLEVM_INSERT, 1, KxOlayPtr(before), placed);
            KxOlaySelf(obj, KxOLAYM_STARTOBJECT, 0, 0, placed);
            KxMATRIX m;
            if (p && KxSendMsgA3(placed, KxPRIMM_EUCLIDEAN, 0, 0, nullptr) &&
                KxSendMsgA3(p, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &m))
                KxSendMsgA3(placed, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
        }
        KxSendMsgA3(s, KxRM_UNREF, 0, 0, nullptr);
    }
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    if (replaced) {
        KxTagItem notice[] = {{KxOLAYM_INSERT, 0, 0}, {KxOLAYM_SELECTOBJ, 0, 0}, {KxTAG_END, 0, 0}};
        KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, notice);
    }
    return KxOlayPtr(obj);
}

int64_t editInsertToSelected(KxClass* cl, void* obj, void* o) {
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    int64_t r = editReplace(cl, obj, obj, KxPLAYM_DROPTOLEVEL, KxOlayPtr(o));
    if (o) KxObjectDelete(o);
    return r;
}

int64_t editConcatenate(void* obj, uint32_t method, int64_t del) {
    void* list = editSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    std::vector<void*> selected = editSelected(list);
    if (selected.size() < 2) {
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
        return 0;
    }
    std::vector<void*> array = selected;
    array.push_back(nullptr);
    editBegin(obj);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    KxSendMsgA3(selected[0], method, 0, 0, array.data());
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    if (del) {
        KxOlaySelf(obj, KxOLAYM_UNSELECTOBJ, 0, 0, selected[0]);
        KxOlaySelf(obj, KxOLAYM_DELETESELECTION);
        KxOlaySelf(obj, KxOLAYM_SELECTOBJ, 0, 0, selected[0]);
    }
    editEnd(obj);
    KxOlayNotify(obj, {{method, 0}});
    return KxOlayPtr(obj);
}

int64_t editPairs(void* obj, uint32_t method, int64_t value) {
    void* list = editSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    std::vector<void*> selected = editSelected(list);
    if (selected.size() < 2) {
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
        return 0;
    }
    int64_t last = 0;
    editBegin(obj);
    for (size_t i = 0; i < selected.size(); i++)
        for (size_t j = i + 1; j < selected.size(); j++) {
            last = KxSendMsgA3(selected[i], method, KxOlayPtr(selected[j]), 0, KxArgWord(value));
            if (!last) break;
        }
    editEnd(obj);
    KxOlayNotify(obj, {{method, 0}});
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    return last;
}

} // namespace

int64_t KxPlayEditMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_COPYOBJECT: return editCopyObject(p1, args);
    case KxOLAYM_DELETESELECTION: return editDeleteSelection(cl, obj, d);
    case KxPLAYM_DELETECONDITIONAL: return editDeleteConditional(obj, d);
    case KxOLAYM_CUTSELECTION: return editCut(cl, obj, d);
    case KxOLAYM_PASTE:
    case KxOLAYM_PASTE2: return editPaste(cl, obj, d, method, p2, args);
    case KxPLAYM_CUTPASTE: return editCutPaste(obj, d, args, false, 0);
    case KxPLAYM_CUTPASTE2: return editCutPaste(obj, d, args, true, p1);
    case KxPLAYM_COPYPASTE: return editCopyPaste(obj, d, false);
    case KxOLAYM_DUPLICATESELECTION: return editCopyPaste(obj, d, args != nullptr);
    case KxPLAYM_MAKEINSTANCES:
        return editMakeInstances(obj, d, reinterpret_cast<void*>(p1), reinterpret_cast<void*>(p2), args);
    case KxPLAYM_MAKEKEYFRAMES: return editMakeKeyFrames(obj, d, args);
    case KxPLAYM_COLLECTTOLEVEL: return editCollect(obj, d);
    case KxPLAYM_DROPTOLEVEL: return editDropToLevel(reinterpret_cast<void*>(p1), args);
    case KxPLAYM_REPLACE:
        return editReplace(cl, obj, reinterpret_cast<void*>(p1), uint32_t(p2), KxOlayPtr(args));
    case KxPLAYM_INSERTTOSELECTED: return editInsertToSelected(cl, obj, args);
    case KxPLAYM_CONCATENATE: return editConcatenate(obj, uint32_t(p1), p2);
    case KxPLAYM_CALLSELECTEDINPAIRS: return editPairs(obj, uint32_t(p1), KxOlayPtr(args));
    default: *handled = false; return 0;
    }
}
