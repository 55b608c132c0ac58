// kxprilay tree: placement into the scene tree, removal, the anchors (root, current level, virtual root),
// operations on the root and on the selection's wire objects, and the selection of new objects.
#include <cstring>
#include <vector>

#include "kx/kxlatticeids.h"
#include "kx/kxlevelids.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxsellistids.h"
#include "kx/kxttagids.h"
#include "kxprilayint.h"

namespace {

// A get of any attribute writes at most this much (a matrix is 16 doubles).
constexpr int32_t treeValueDoubles = 64;
constexpr int32_t treeMaxComponent = 9;
constexpr int64_t treeTransformBits = 0x7; // translate, scale, rotate

const uint32_t treeAnimTags[4] = {KxPRIMA_MatrixTranslate, KxPRIMA_MatrixScale, KxPRIMA_MatrixRotate,
                                  KxPRIMA_MatrixSkew};

void* treeParent(void* o) {
    void* p = nullptr;
    if (o) KxGetAttrs(o, KxPRIMA_Parent, &p, KxTAG_END);
    return p;
}

bool treeIsLevel(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_LEVEL);
}

bool treePrepareAnim(void* o) {
    for (uint32_t tag : treeAnimTags)
        if (KxSendMsg(o, KxTTM_PREPANIMTAG, KxTTA_AniTag, tag, KxTAG_END)) return true;
    return false;
}

void treeRefreshAnim(void* o) {
    for (uint32_t tag : treeAnimTags)
        KxSendMsgA3(o, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
}

// The common step of every insert: level L (or A's parent, or the current level), after A, fixed space F,
// considering the selection when C.
void treePlace(void* obj, KxPrimLayData* d, void* L, void* A, int64_t F, int64_t C, void* O) {
    if (!L) {
        void* parent = treeParent(A);
        L = parent ? parent : d->currentLevel;
    }
    if (O) {
        KxPlayClearFlag(O, KxPLAY_PRIMSELECTED);
        if (!L) {
            d->currentLevel = O;
            if (!d->root) {
                d->root = O;
                if (d->world) KxSendMsgA3(d->world, KxLEVM_ADDTAIL, 0, 0, O);
                KxSetAttrs(O, KxRA_Name, "root", KxTAG_END);
                KxPlaySetFlag(O, KxPLAY_PRIMOPEN);
            }
            KxOlayNotify(obj, {{KxPLAYA_CurrentLevel, 0}});
        } else {
            if (!A)
                KxSendMsgA3(L, KxLEVM_ADDTAIL, 0, 0, O);
            else if (A == L)
                KxSendMsgA3(L, KxLEVM_ADDHEAD, 1, 0, O);
            else
                KxSendMsgA3(L, KxLEVM_INSERT, 1, KxOlayPtr(A), O);
            KxMATRIX m;
            if (!F && KxSendMsgA3(O, KxPRIMM_EUCLIDEAN, 0, 0, nullptr) &&
                KxSendMsgA3(L, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &m)) {
                bool animated = !KxSendMsgA3(O, KxPRIMM_ISMAPPED, 0, 0, KxArgWord(treeTransformBits)) &&
                                treePrepareAnim(O);
                KxSendMsgA3(O, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
                if (animated) treeRefreshAnim(O);
            }
        }
        if (!d->virtualRoot) d->virtualRoot = d->root;
        KxOlaySelf(obj, KxOLAYM_STARTOBJECT, 0, 0, O);
    }
    if (C) KxOlaySelf(obj, KxPLAYM_CONSIDERSELECT, 0, 0, O);
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}});
}

int64_t treeInsertWithFixedSpace(void* obj, KxPrimLayData* d, void* R, void* O) {
    void* P = treeParent(R);
    KxMATRIX m;
    if (P && KxSendMsgA3(P, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) {
        void* remembered = d->currentLevel;
        void* N = KxObjectCreate(KxCLID_LEVEL, KxTAG_END);
        if (!N) return 1;
        KxOlaySelf(obj, KxPLAYM_RAWINSERT, 0, 0, N);
        d->currentLevel = N;
        KxSendMsgA3(N, KxPRIMM_POSTCONCATMATRIX, 0, 0, &m);
        KxOlaySelf(obj, KxPLAYM_RAWINSERT, 0, 0, O);
        d->currentLevel = remembered;
        return 1;
    }
    KxOlaySelf(obj, KxPLAYM_RAWINSERT, 0, 0, O);
    return 1;
}

int64_t treeNewObject(void* obj, KxPrimLayData* d, int64_t clid) {
    uint32_t k = clid ? uint32_t(clid) : uint32_t(d->rootClid);
    void* o = KxObjectCreate(k, KxTAG_END);
    if (!o) return 0;
    KxPlaySetFlag(o, KxPLAY_PRIMOPEN);
    KxOlaySelf(obj, KxOLAYM_INSERT, 0, 0, o);
    if (!d->root) {
        d->root = d->currentLevel = d->virtualRoot = o;
        if (d->world) KxSendMsgA3(d->world, KxLEVM_ADDTAIL, 0, 0, o);
    }
    KxOlaySelf(obj, KxPLAYM_CONSIDERSELECT, 0, 0, o);
    return KxOlayPtr(o);
}

struct TreeAnchorWalk {
    KxPrimLayData* d;
};

int64_t treeAnchorHook(void* x, int64_t data) {
    KxPrimLayData* d = reinterpret_cast<TreeAnchorWalk*>(data)->d;
    if (x == d->virtualRoot) {
        d->virtualRoot = d->root;
        d->stateFlags |= KxPLAYF_MOVEDVIRTUALROOT;
    }
    if (x == d->currentLevel) {
        d->currentLevel = d->virtualRoot;
        d->stateFlags |= KxPLAYF_MOVEDCURRENTLEVEL;
    }
    return 1;
}

int64_t treeRemove(KxClass* cl, void* obj, KxPrimLayData* d, int64_t p1, int64_t p2, void* O) {
    KxInheritA3(cl, obj, KxOLAYM_REMOVE, p1, p2, O);
    if (!O) {
        KxOlayNotify(obj, {{KxOLAYM_REMOVE, 0}});
        return 1;
    }
    void* P = treeParent(O);
    d->stateFlags &= ~(KxPLAYF_MOVEDVIRTUALROOT | KxPLAYF_MOVEDCURRENTLEVEL);
    TreeAnchorWalk walk{d};
    KxSendMsg(O, KxPRIMM_ENUM, KxRA_Hook, &treeAnchorHook, KxRA_HookData, &walk, KxTAG_END);
    KxOlaySelf(obj, KxOLAYM_STRIPIDLESTOOBJ, 1, 0, O);
    KxOlaySelf(obj, KxOLAYM_STOPOBJECT, p2, 0, O);
    KxSendMsgA3(O, KxTTM_REMOVEREFERENCES, p2, 0, nullptr);
    if (P) {
        if (O == d->root) {
            KxPlayMakeRoot(obj, d);
            KxOlayNotify(obj, {{KxPLAYA_CurrentLevel, 0}, {KxPLAYA_VirtualRoot, 0}});
        }
        if (!p1) {
            KxMATRIX m;
            bool got = KxSendMsgA3(O, KxPRIMM_EUCLIDEAN, 0, 0, nullptr) &&
                       KxSendMsgA3(P, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
            if (got) KxPlaySetFlag(O, KxPLAY_PRIMMOVING);
            KxSendMsgA3(O, KxRM_REF, 0, 0, nullptr);
            KxSendMsgA3(P, KxLEVM_REMOVE, 0, 0, O);
            if (got) {
                KxSendMsgA3(O, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
                KxPlayClearFlag(O, KxPLAY_PRIMMOVING);
            }
            KxSendMsgA3(O, KxRM_UNREF, 0, 0, nullptr);
        } else {
            KxPlaySetFlag(O, KxPLAY_PRIMMOVING);
            KxSendMsgA3(P, KxLEVM_REMOVE, 0, 0, O);
        }
        KxTagItem notice[4] = {};
        int32_t n = 0;
        if (d->stateFlags & KxPLAYF_MOVEDVIRTUALROOT) notice[n++] = {KxPLAYA_VirtualRoot, 0, 0};
        if (d->stateFlags & KxPLAYF_MOVEDCURRENTLEVEL) notice[n++] = {KxPLAYA_CurrentLevel, 0, 0};
        notice[n++] = {KxOLAYM_REMOVE, 0, 0};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    }
    return KxOlayPtr(obj);
}

int64_t treeDeleteRoot(void* obj, KxPrimLayData* d) {
    d->editing = 0;
    KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
    if (void* root = d->root) {
        KxSendMsgA3(root, KxTTM_REMOVEREFERENCES, 1, 0, nullptr);
        KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, root);
        d->root = d->currentLevel = d->virtualRoot = nullptr;
        if (d->world) KxSendMsgA3(d->world, KxLEVM_REMOVE, 0, 0, root);
        treeNewObject(obj, d, 0);
        KxOlaySelfV(obj, KxOLAYM_CLEARSELECTION, 0, 0, 0);
    }
    return KxOlayPtr(obj);
}

int64_t treeMakeSelectedAnchor(void* obj, KxPrimLayData* d, bool virtualRoot) {
    auto* f = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_GETFIRSTSELECTED));
    if (!treeIsLevel(f)) return KxOlayPtr(obj);
    void* current = virtualRoot ? d->virtualRoot : d->currentLevel;
    if (f == current && f != d->root) f = treeParent(f);
    KxSetAttrs(obj, virtualRoot ? KxPLAYA_VirtualRoot : KxPLAYA_CurrentLevel, f, KxTAG_END);
    return KxOlayPtr(obj);
}

void* treeSelectList(void* obj);

// The level of the selection; it becomes current when it lets itself be made current.
int64_t treeSetCurrentFromSelection(void* obj, KxPrimLayData* d) {
    void* list = treeSelectList(obj);
    if (!list) return 0;
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    int32_t count = 0;
    KxGetAttrs(list, KxSLIA_Count, &count, KxTAG_END);
    void* f = count ? reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_GETFIRSTSELECTED)) : nullptr;
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    if (!f) return 0;
    bool itself = (count == 1 && treeIsLevel(f) && KxPlayFlagSet(f, KxPLAY_PRIMOPEN)) || f == d->root;
    void* candidate = itself ? f : treeParent(f);
    int32_t autoCurrent = 0;
    if (treeIsLevel(candidate)) KxGetAttrs(candidate, KxLEVA_AutoCurrent, &autoCurrent, KxTAG_END);
    if (autoCurrent) KxSetAttrs(obj, KxPLAYA_CurrentLevel, candidate, KxTAG_END);
    return KxOlayPtr(candidate);
}

std::vector<void*> treeSelected(void* obj) {
    std::vector<void*> out;
    void* list = nullptr;
    KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
    KxList* entries = nullptr;
    KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n))
        if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object) out.push_back(o);
    return out;
}

void* treeSelectList(void* obj) {
    void* list = nullptr;
    KxGetAttrs(obj, KxOLAYA_SelectList, &list, KxTAG_END);
    return list;
}

int64_t treeOpenHook(void* x, int64_t data) {
    if (treeIsLevel(x)) {
        if (data)
            KxPlaySetFlag(x, KxPLAY_PRIMOPEN);
        else
            KxPlayClearFlag(x, KxPLAY_PRIMOPEN);
    }
    return 1;
}

int64_t treeOpenLevel(KxClass* cl, void* obj, KxMsgArgs args) {
    bool recursive = args != nullptr;
    void* list = treeSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    for (void* o : treeSelected(obj)) {
        if (!treeIsLevel(o)) continue;
        bool open = !KxPlayFlagSet(o, KxPLAY_PRIMOPEN);
        if (recursive)
            KxSendMsg(o, KxPRIMM_ENUM, KxRA_Hook, &treeOpenHook, KxRA_HookData, int64_t(open), KxTAG_END);
        else
            treeOpenHook(o, open);
    }
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    KxTagItem notice[] = {{KxPLAYM_OPENLEVEL, 0, 0}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, notice);
    return KxOlayPtr(obj);
}

int64_t treePerformOnRoot(void* obj, KxPrimLayData* d, int64_t p1, KxMsgArgs args) {
    KxPerformArgs a{};
    if (!KxLayerPackPerform(static_cast<KxTagItem*>(args), false, &a)) return KxOlayPtr(obj);
    if (d->root) KxSendMsgA3(d->root, a.method, a.p1, a.p2, KxArgWord(a.p3));
    if (!p1) {
        if (!d->exclusiveSeen) {
            KxErrPos("kxprilay", __LINE__);
            Kx_Error("FATAL/PERFORMONROOT: p1 must always be TRUE in shared lock");
        }
        KxOlayNotify(obj, {{a.method, 0}});
    }
    return KxOlayPtr(obj);
}

int64_t treeTransform(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxprilay", __LINE__, 0, "kxprilay: no matrix to transform the selection with");
    KxTRANSFORM t{};
    t.matrix = *static_cast<const KxMATRIX*>(args);
    KxSendMsg(obj, KxOLAYM_PERFORMONSELECTED, KxOLAYA_Method, KxPRIMM_TRANSFORM, KxOLAYA_Param1, &t,
              KxTAG_END);
    return 1;
}

std::vector<void*> treeSelectedWires(void* obj) {
    std::vector<void*> out;
    for (void* o : treeSelected(obj)) {
        void* wire = nullptr;
        KxGetAttrs(o, KxPRIMA_WireObject, &wire, KxTAG_END);
        if (wire) out.push_back(wire);
    }
    return out;
}

int64_t treeSetOnWires(void* obj, KxMsgArgs args) {
    void* list = treeSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    for (void* wire : treeSelectedWires(obj))
        KxSendMsgA3(wire, KxRM_SET, 0, 0, args);
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    KxTagItem notice[] = {{KxOLAYM_SETONSELECTED, 0, 0},
                          {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                          {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    return KxOlayPtr(obj);
}

// Adds to one component (0..9) of a wire attribute made of doubles.
int64_t treeRelativeSubFloatOnWires(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* values = static_cast<const double*>(args);
    if (p2 < -1 || p2 > treeMaxComponent)
        KX_FAIL("kxprilay", __LINE__, 0, "kxprilay: component %lld of attribute %u is outside 0 to %d",
                static_cast<long long>(p2), uint32_t(p1), treeMaxComponent);
    if (!values) KX_FAIL("kxprilay", __LINE__, 0, "kxprilay: no values for attribute %u", uint32_t(p1));
    void* list = treeSelectList(obj);
    KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    for (void* wire : treeSelectedWires(obj)) {
        if (p2 == -1) {
            KxErrPos("kxprilay", __LINE__);
            Kx_Error("Error: SETRELATIVESUBFLOAT for all components");
            continue;
        }
        double buffer[treeValueDoubles] = {};
        KxGetAttrs(wire, uint32_t(p1), buffer, KxTAG_END);
        buffer[p2] += values[p2];
        KxSetAttrs(wire, uint32_t(p1), buffer, KxTAG_END);
    }
    KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    KxOlayNotify(obj, {{uint32_t(p1), 0}});
    return KxOlayPtr(obj);
}

int64_t treeConsiderSelect(void* obj, KxPrimLayData* d, void* o) {
    if (d->selectMethod == 1)
        KxOlaySelf(obj, KxOLAYM_SELECTOBJMUTEX, 0, 0, o);
    else if (d->selectMethod == 2)
        KxOlaySelf(obj, KxOLAYM_SELECTOBJ, 0, 0, o);
    else
        return KxOlayPtr(obj);
    KxOlayNotify(obj, {{KxOLAYM_SELECTOBJ, 0}});
    return KxOlayPtr(obj);
}

} // namespace

int64_t KxPlayTreeMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_INSERT:
        KxInheritA3(cl, obj, method, p1, p2, args);
        treePlace(obj, d, d->currentLevel, reinterpret_cast<void*>(p2), 0, 1, args);
        return KxOlayPtr(obj);
    case KxPLAYM_RAWINSERT:
        KxInheritA3(cl, obj, KxOLAYM_INSERT, 0, p2, args);
        treePlace(obj, d, d->currentLevel, nullptr, p2, p1, args);
        return KxOlayPtr(obj);
    case KxPLAYM_RAWINSERTAFTER: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* o = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxPLAYA_InsertThis, 0) : 0);
        auto* after = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxPLAYA_AfterThis, 0) : 0);
        auto* level = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxPLAYA_CurrentLevel, 0) : 0);
        KxInheritA3(cl, obj, KxOLAYM_INSERT, 0, KxOlayPtr(after), o);
        treePlace(obj, d, level, after, p2, p1, o);
        return KxOlayPtr(obj);
    }
    case KxPLAYM_INSERTTO:
        treePlace(obj, d, reinterpret_cast<void*>(p1), nullptr, p2, 0, args);
        return KxOlayPtr(obj);
    case KxPLAYM_INSERTWITHFIXEDSPACE:
        return treeInsertWithFixedSpace(obj, d, reinterpret_cast<void*>(p1), args);
    case KxOLAYM_NEWOBJECT: return treeNewObject(obj, d, reinterpret_cast<intptr_t>(args));
    case KxOLAYM_REMOVE: return treeRemove(cl, obj, d, p1, p2, args);
    case KxPLAYM_DELETEROOT:
    case KxOLAYM_DELETEALL: return treeDeleteRoot(obj, d);
    case KxPLAYM_MAKESELECTEDCURRENTLEVEL: return treeMakeSelectedAnchor(obj, d, false);
    case KxPLAYM_SETCURRENTFROMSELECTION: return treeSetCurrentFromSelection(obj, d);
    case KxPLAYM_MAKESELECTEDVIRTUALROOT: return treeMakeSelectedAnchor(obj, d, true);
    case KxPLAYM_OPENLEVEL: return treeOpenLevel(cl, obj, args);
    case KxPLAYM_PERFORMONROOT: return treePerformOnRoot(obj, d, p1, args);
    case KxPLAYM_TRANSFORM: return treeTransform(obj, args);
    case KxPLAYM_SETONSELECTEDWIRES: return treeSetOnWires(obj, args);
    case KxPLAYM_SETRELATIVESUBFLOATONSELECTEDWIRES: return treeRelativeSubFloatOnWires(obj, p1, p2, args);
    case KxPLAYM_CHANGECHANNELBINDING:
        KxSendMsg2(obj, KxPLAYM_PERFORMONROOT, 0, KxOLAYA_Method, KxPRIMM_CHANGECHANNELTAG, KxOLAYA_Param1,
                   p1, KxOLAYA_Param2, args, KxTAG_END);
        return KxOlayPtr(obj);
    case KxPLAYM_CONSIDERSELECT: return treeConsiderSelect(obj, d, args);
    case KxPLAYM_EDITING: return d->editing;
    case KxPLAYM_BEGININTERACTION:
        if (d->interactionDepth == 0) KxOlayNotify(obj, {{KxPLAYM_BEGININTERACTION, 0}});
        return ++d->interactionDepth;
    case KxPLAYM_ENDINTERACTION:
        if (--d->interactionDepth < 0) d->interactionDepth = 0;
        if (d->interactionDepth == 0) KxOlayNotify(obj, {{KxPLAYM_ENDINTERACTION, 0}});
        return d->interactionDepth;
    default: *handled = false; return 0;
    }
}
