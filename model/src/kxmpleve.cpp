// kxmpleve: the VSL level, a node that owns an ordered block of child nodes and their stack frame.

#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kxchildlist.h"
#include "kxmatprpint.h"
#include "kxcodeicons.h"

namespace {

constexpr int32_t mplevVersion = 1;
constexpr uint16_t mplevOpen = 0x1;
constexpr uint16_t mplevPropagate = 0x2;
// Up to this many variables export without allocating their initial values.
constexpr int32_t mplevFixedInits = 30;

KxClass* mplevClass = nullptr;
KxStringEntry mplevTexts[] = {{"DefaultName", const_cast<char*>("Level"), 0}};
constexpr int32_t mplevTextCount = 1;
KxStringEntry* mplevCatalog = nullptr;
void* mplevIcon = nullptr;
KxIconData mplevIconData = {"kxcode/clmpleve", nullptr};
const KxTagDescr mplevDescr[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

inline KxMPLevelData* mplevData(KxClass* cl, void* obj) {
    return static_cast<KxMPLevelData*>(KxInstData(cl, obj));
}

const char* mplevText(int32_t i) {
    return mplevCatalog && mplevCatalog[i].text ? mplevCatalog[i].text : mplevTexts[i].text;
}

void* mplevFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

void* mplevParentOf(void* obj) {
    KxMatPropData* d = KxMatPropOf(obj);
    return d ? d->parent : nullptr;
}

bool mplevIsVariable(void* child) {
    return KxClassFind(KxCLID_MPVARIABLE) && KxObjectIsOfKind(child, KxCLID_MPVARIABLE);
}

bool mplevHasChild(KxMPLevelData* d, void* node) {
    for (KxObjectHeader* c = kxChildFirst(&d->children); c; c = kxChildNext(c))
        if (c == node) return true;
    return false;
}

int32_t mplevAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

// Every node of a material reports its changes and animation to the material.
void mplevAttach(void* level, void* node) {
    KxMatPropData* d = KxMatPropOf(level);
    if (!d) return;
    KxSetAttrs(node, KxMATPRPA_AlsoChanges, d->alsoChanges, KxMATPRPA_ShaderChangedMethod,
               d->shaderChangedMethod, KxMATPRPA_AlsoChangesAnimMth, d->animMethod,
               KxMATPRPA_AlsoChangesPrepAnimMth, d->prepAnimMethod, KxTAG_END);
}

// Takes every child off the list, releasing the level's reference; a child kept elsewhere has no parent.
void mplevDropChildren(KxMPLevelData* d) {
    while (KxObjectHeader* c = kxChildFirst(&d->children)) {
        KxRemove(c);
        if (KxMatPropData* cd = KxMatPropOf(c)) cd->parent = nullptr;
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    }
}

void* mplevClassIcon() {
    if (mplevIcon) return mplevIcon;
    mplevIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &mplevIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    mplevIcon = icon;
    return icon;
}

// ---- KxRM_CREATE, KxRM_DELETE ----

int64_t mplevCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxMATPRPA_InputChannelCount, 0, 0},
                        {KxMATPRPA_HasOutput, 0, 0},
                        {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)}};
    if (!args) tags[2].tag = KxTAG_END;
    void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!o) return 0;
    KxMPLevelData* d = mplevData(cl, o);
    KxNewList(&d->children);
    d->flags = mplevOpen | mplevPropagate;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxMPLEVA_Open)
            d->flags = item->value ? (d->flags | mplevOpen) : (d->flags & ~mplevOpen);
    return reinterpret_cast<intptr_t>(o);
}

int64_t mplevDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    mplevDropChildren(mplevData(cl, obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- KxRM_SET, KxRM_GET ----

int64_t mplevSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxMPLevelData* d = mplevData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxMPLEVA_Open:
            d->flags = item->value ? (d->flags | mplevOpen) : (d->flags & ~mplevOpen);
            KxSendMsg(obj, KxMM_CHANGED, KxMPLEVA_Open, item->value, KxTAG_END);
            break;
        case KxMPLEVA_Variables: break;
        case KxMATPRPA_AlsoChanges:
        case KxMATPRPA_TotalFrames:
        case KxMATPRPA_CurrentFrame:
        case KxMATPRPA_ShaderChangedMethod:
        case KxMATPRPA_AlsoChangesAnimMth:
        case KxMATPRPA_AlsoChangesPrepAnimMth:
            if (d->flags & mplevPropagate)
                for (KxObjectHeader* c = kxChildFirst(&d->children); c; c = kxChildNext(c)) {
                    KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
                    KxSetAttrsA(c, one);
                }
            [[fallthrough]];
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

void mplevInitValues(KxMPLevelData* d, KxVECTOR* out) {
    for (KxObjectHeader* c = kxChildFirst(&d->children); c; c = kxChildNext(c)) {
        if (!mplevIsVariable(c)) continue;
        *out = KxVECTOR{0, 0, 0};
        if (mplevAttr(c, KxMPVARA_Initialize)) KxGetAttrs(c, KxMPVARA_InitialValue, out, KxTAG_END);
        out++;
    }
}

int64_t mplevGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxMPLevelData* d = mplevData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        auto i32 = [&](int64_t x) { *static_cast<int32_t*>(a) = int32_t(x); };
        int32_t vars = 0, inits = 0;
        switch (a ? item->tag : KxTAG_IGNORE) {
        case KxTAG_IGNORE: break;
        case KxMPLEVA_Children: *static_cast<KxList**>(a) = &d->children; break;
        case KxMPLEVA_StackTotalCount:
        case KxMPLEVA_StackLocalCount:
        case KxMPLEVA_InitVarCount:
            for (KxObjectHeader* c = kxChildFirst(&d->children); c; c = kxChildNext(c))
                if (mplevIsVariable(c)) {
                    vars++;
                    inits += mplevAttr(c, KxMPVARA_Initialize) ? 1 : 0;
                }
            if (item->tag == KxMPLEVA_StackLocalCount)
                i32(vars);
            else if (item->tag == KxMPLEVA_InitVarCount)
                i32(inits);
            else
                i32(mplevAttr(obj, KxMATPRPA_InputChannelCount) + mplevAttr(obj, KxMPLEVA_PublicAttrCount) +
                    vars + 1);
            break;
        case KxMPLEVA_Open: i32((d->flags & mplevOpen) ? 1 : 0); break;
        case KxMPLEVA_StackLocalInitValues: mplevInitValues(d, static_cast<KxVECTOR*>(a)); break;
        case KxMPLEVA_EvaluateSuper:
        case KxMPLEVA_PublicAttrCount: i32(0); break;
        case KxMPLEVA_PublicAttrChannels:
        case KxMPLEVA_PublicAttrNames: *static_cast<void**>(a) = nullptr; break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mplevText(0); break;
        case KxRA_Icon: *static_cast<void**>(a) = mplevClassIcon(); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- KxRM_WRITE, KxRM_READ, KxRM_COPY ----

int64_t mplevWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = mplevFileOf(args);
    if (!file) KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxMPLevelData* d = mplevData(cl, obj);
    auto word = [&](int64_t v) {
        return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(v))) != 0;
    };
    for (KxObjectHeader* c = kxChildFirst(&d->children); c; c = kxChildNext(c))
        if (!word(1) || !KxSendMsgA3(c, KxRM_WRITE, p1, p2, args))
            KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: cannot write a child of the level");
    // The flags follow in records of version 1 and later (the class's registered version is 1).
    int32_t v = mplevVersion;
    KxGetClassAttrs(KxCLID_MPLEVEL, KxRCA_Version, &v, KxTAG_END);
    if (!word(0) || (v > 0 && !word(d->flags)))
        KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: cannot write the level record");
    return 1;
}

// A child that cannot be loaded ends the read; the children read before it stay.
int64_t mplevRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = mplevFileOf(args);
    if (!file) KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: read without a file object");
    KxMPLevelData* d = mplevData(cl, obj);
    mplevDropChildren(d);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int16_t w = 0;
    if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w))
        KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: level record cut short");
    while (w != 0) {
        void* child = KxObjectLoadA(nullptr, static_cast<KxTagItem*>(args));
        if (!child) KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: cannot read a child of the level");
        if (!KxMatPropOf(child)) {
            KxObjectDelete(child);
            KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: a child of the level is not a material node");
        }
        KxSetAttrs(child, KxMATPRPA_AlsoChangesTag, mplevAttr(obj, KxMATPRPA_OutputChannel), KxMATPRPA_Parent,
                   obj, KxTAG_END);
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w))
            KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: level record cut short");
    }
    if (KxVersionForClid(int32_t(KxCLID_MPLEVEL), static_cast<KxTagItem*>(args)) > 0) {
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w))
            KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: no level flags");
        d->flags = uint16_t(w) | mplevPropagate;
    }
    return 1;
}

int64_t mplevCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxNewList(&mplevData(cl, copy)->children);
    for (KxObjectHeader* s = kxChildFirst(&mplevData(cl, obj)->children); s; s = kxChildNext(s)) {
        void* child = reinterpret_cast<void*>(KxSendMsgA3(s, KxRM_COPY, 0, 0, nullptr));
        if (child) KxSetAttrs(child, KxMATPRPA_Parent, copy, KxTAG_END);
    }
    return reinterpret_cast<intptr_t>(copy);
}

// ---- export ----

int64_t mplevExport(KxClass* cl, void* obj, KxMsgArgs args) {
    KxMPLevelData* d = mplevData(cl, obj);
    KxMatPropData* n = KxMatPropOf(obj);
    if (n->flags & MATPRPF_DISABLED) return 1;
    auto renderer = reinterpret_cast<intptr_t>(args);
    if (!n->parent) {
        for (KxObjectHeader* c = kxChildFirst(&d->children); c; c = kxChildNext(c))
            if (!KxSendMsgA3(c, KxMATPRPM_EXPORT, 0, 0, args)) return 0;
        return 1;
    }
    if (!kxChildFirst(&d->children) && !mplevAttr(obj, KxMPLEVA_EvaluateSuper)) return 1;
    if (!KxSendMsgA3(obj, KxMATPRPM_BEGINEXPORT, renderer, 0, nullptr)) return 0;
    return KxSendMsgA3(obj, KxMATPRPM_ENDEXPORT, renderer, 0, nullptr);
}

int64_t mplevBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMPLevelData* d = mplevData(cl, obj);
    int32_t n = mplevAttr(obj, KxMPLEVA_StackLocalCount);
    int32_t total = mplevAttr(obj, KxMPLEVA_StackTotalCount);
    int32_t pub = mplevAttr(obj, KxMPLEVA_PublicAttrCount);
    int32_t inits = mplevAttr(obj, KxMPLEVA_InitVarCount);
    KxVECTOR fixed[mplevFixedInits];
    KxVECTOR* values = nullptr;
    KxVECTOR* allocated = nullptr;
    if (inits > 0 && n > 0) {
        if (n <= mplevFixedInits) {
            values = fixed;
        } else {
            allocated = static_cast<KxVECTOR*>(KxAllocSilent(uint64_t(n) * sizeof(KxVECTOR), KxMEMF_CLEAR));
            if (!allocated) KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: no memory for %d initial values", n);
            values = allocated;
        }
        mplevInitValues(d, values);
    }
    int64_t ok = KxInherit3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPLEVEL),
                            KxRMPLEVA_LocalCnt, n, KxRMPLEVA_LocalVarValues, values, KxRMPLEVA_InParamCount,
                            total - n - pub - 1, KxTAG_MORE, args);
    int64_t result = ok ? 1 : 0;
    for (KxObjectHeader* c = kxChildFirst(&d->children); ok && c; c = kxChildNext(c))
        if (!KxSendMsgA3(c, KxMATPRPM_EXPORT, 0, 0, reinterpret_cast<KxMsgArgs>(p1))) {
            result = 0;
            break;
        }
    KxFreeMem(allocated);
    return result;
}

// ---- walks, names and stack slots ----

int64_t mplevVisit(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxMATPRPM_VISIT, p1, p2, args)) return 0;
    for (KxObjectHeader* c = kxChildFirst(&mplevData(cl, obj)->children); c; c = kxChildNext(c))
        if (!KxSendMsgA3(c, KxMATPRPM_VISIT, p1, p2, args)) return 0;
    return 1;
}

struct MplevPublic {
    int32_t count = 0;
    const char* const* names = nullptr;
    const int32_t* channels = nullptr;
};

MplevPublic mplevPublicOf(void* obj) {
    MplevPublic p;
    KxGetAttrs(obj, KxMPLEVA_PublicAttrCount, &p.count, KxMPLEVA_PublicAttrNames, &p.names,
               KxMPLEVA_PublicAttrChannels, &p.channels, KxTAG_END);
    if (!p.names || p.count < 0) p.count = 0;
    return p;
}

const char* mplevVarName(void* child) {
    const char* name = nullptr;
    KxGetAttrs(child, KxMPVARA_Name, &name, KxTAG_END);
    return name;
}

int64_t mplevChannelName(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* buf = reinterpret_cast<char*>(p1);
    auto* tags = static_cast<KxTagItem*>(args);
    if (!buf || KxTagVal(tags, KxMATPRPA_ChannelType, -1) != MATPRP_REF_VARIABLE)
        return KxInheritA3(cl, obj, KxMATPRPM_GETCHANNELNAME, p1, 0, args);
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxMATPRPA_ChannelName, 0));
    auto sub = int32_t(KxTagVal(tags, KxMATPRPA_ChannelSubIndex, 0));
    int32_t clid = 0;
    MplevPublic pub = mplevPublicOf(obj);
    for (int32_t i = 0; name && !clid && i < pub.count; i++)
        if (pub.names[i] && strcmp(pub.names[i], name) == 0 && pub.channels && pub.channels[i])
            clid = pub.channels[i];
    for (KxObjectHeader* c = kxChildFirst(&mplevData(cl, obj)->children); name && !clid && c;
         c = kxChildNext(c)) {
        if (!mplevIsVariable(c)) continue;
        const char* vn = mplevVarName(c);
        if (vn && strcmp(vn, name) == 0) clid = mplevAttr(c, KxMPVARA_Clid);
    }
    if (!clid) return KxInheritA3(cl, obj, KxMATPRPM_GETCHANNELNAME, p1, 0, args);
    std::string text = name;
    if (const char* subName = KxMatPropSubChannelName(clid, sub)) text += std::string(".") + subName;
    size_t len = text.size() < size_t(matprpNameSize - 1) ? text.size() : size_t(matprpNameSize - 1);
    memcpy(buf, text.data(), len);
    buf[len] = 0;
    return 1;
}

int64_t mplevResolveParam(void* obj, int64_t k, int64_t index, KxMsgArgs args) {
    int32_t total = mplevAttr(obj, KxMPLEVA_StackTotalCount);
    auto d = int32_t(reinterpret_cast<intptr_t>(args));
    if (d == 1) d = total;
    if (k == 0) return index - total + d;
    void* parent = mplevParentOf(obj);
    if (!parent) return 0;
    return KxSendMsgA3(parent, KxMATPRPM_RESOLVEPARAM, k - 1, index,
                       reinterpret_cast<KxMsgArgs>(intptr_t(d - total)));
}

int64_t mplevResolveVariable(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    int32_t locals = mplevAttr(obj, KxMPLEVA_StackLocalCount);
    int32_t total = mplevAttr(obj, KxMPLEVA_StackTotalCount);
    MplevPublic pub = mplevPublicOf(obj);
    auto d = int32_t(reinterpret_cast<intptr_t>(args));
    if (d == 1) d = total;
    if (!name) return 0;
    for (int32_t i = 0; i < pub.count; i++)
        if (pub.names[i] && strcmp(pub.names[i], name) == 0) return i - locals - pub.count + d;
    int32_t i = pub.count;
    for (KxObjectHeader* c = kxChildFirst(&mplevData(cl, obj)->children); c; c = kxChildNext(c)) {
        if (!mplevIsVariable(c)) continue;
        const char* vn = mplevVarName(c);
        if (vn && strcmp(vn, name) == 0) return i - locals - pub.count + d;
        i++;
    }
    void* parent = mplevParentOf(obj);
    if (!parent) return 0;
    return KxSendMsgA3(parent, KxMATPRPM_RESOLVEVARIABLE, p1, 0,
                       reinterpret_cast<KxMsgArgs>(intptr_t(d - total)));
}

int64_t mplevEnumStackItems(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    if (!target) KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: no target for the stack items");
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t depth = KxTagVal(tags, KxMPLEVA_StackCallDepth, 0);
    int64_t data = KxTagVal(tags, KxRA_HookData, 0);
    auto report = [&](const char* name, int32_t clid) {
        return KxSendMsg3(target, uint32_t(p2), name, 0, KxMPLEVA_StackCallDepth, depth, KxMATPRPA_OutputType,
                          MATPRP_REF_VARIABLE, KxMATPRPA_OutputChannel, clid, KxMATPRPA_OutputIdentifier, 0,
                          KxRA_HookData, data, KxTAG_END) != 0;
    };
    MplevPublic pub = mplevPublicOf(obj);
    for (int32_t i = 0; i < pub.count; i++)
        if (!report(pub.names[i], pub.channels ? pub.channels[i] : 0)) return 0;
    for (KxObjectHeader* c = kxChildFirst(&mplevData(cl, obj)->children); c; c = kxChildNext(c))
        if (mplevIsVariable(c) && !report(mplevVarName(c), mplevAttr(c, KxMPVARA_Clid))) return 0;
    void* parent = mplevParentOf(obj);
    if (!parent) return 1;
    return KxSendMsg3(parent, KxMPLEVM_ENUMSTACKITEMS, target, p2, KxMPLEVA_StackCallDepth, depth + 1,
                      KxRA_HookData, data, KxTAG_END);
}

// ---- children ----

int64_t mplevAdd(KxClass* cl, void* obj, uint32_t how, int64_t p1, int64_t p2, void* node) {
    if (!KxMatPropOf(node)) KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: only material nodes go into a level");
    KxMPLevelData* d = mplevData(cl, obj);
    mplevAttach(obj, node);
    if (how == KxRM_INSERT) {
        // A position that is not a child of this level puts the node at the end.
        if (p2 && !mplevHasChild(d, reinterpret_cast<void*>(p2)))
            KxSendMsgA3(node, KxRM_ADDTAIL, 0, 0, &d->children);
        else
            KxSendMsgA3(node, KxRM_INSERT, p1, p2, &d->children);
    } else {
        KxSendMsgA3(node, how, 0, 0, &d->children);
    }
    KxSendMsgA3(node, KxRM_REF, 0, 0, nullptr);
    return 1;
}

int64_t mplevRemove(KxClass* cl, void* obj, void* node) {
    KxMatPropData* nd = KxMatPropOf(node);
    if (!nd || nd->parent != obj || !mplevHasChild(mplevData(cl, obj), node))
        KX_FAIL("kxmpleve", __LINE__, 0, "Removing level child from wrong parent");
    KxSendMsgA3(node, KxRM_REMOVE, 0, 0, nullptr);
    KxSendMsgA3(node, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

int64_t mplevInsertProp(void* obj, int64_t p1, void* node) {
    if (!node) return 0;
    if (!KxMatPropOf(node)) KX_FAIL("kxmpleve", __LINE__, 0, "kxmpleve: only material nodes go into a level");
    KxSetAttrs(node, KxMATPRPA_Parent, obj, KxTAG_END);
    mplevAttach(obj, node);
    KxSendMsgA3(node, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(obj, KxMPLEVM_REMOVE, 0, 0, node);
    auto* pos = reinterpret_cast<void*>(p1);
    if (!pos)
        KxSendMsgA3(obj, KxMPLEVM_ADDTAIL, 0, 0, node);
    else if (pos == obj)
        KxSendMsgA3(obj, KxMPLEVM_ADDHEAD, 0, 0, node);
    else
        KxSendMsgA3(obj, KxMPLEVM_INSERT, 0, p1, node);
    KxSendMsgA3(node, KxRM_UNREF, 0, 0, nullptr);
    KxSendMsg(obj, KxMM_CHANGED, KxMPLEVM_INSERTPROP, node, KxTAG_END);
    return reinterpret_cast<intptr_t>(node);
}

// The parent hook of every node: moves it from the old level to the tail of the new one.
int64_t mplevSetParent(int64_t p1, int64_t p2, void* node) {
    if (!node) return 0;
    auto* old = reinterpret_cast<void*>(p1);
    auto* now = reinterpret_cast<void*>(p2);
    KxSendMsgA3(node, KxRM_REF, 0, 0, nullptr);
    if (old) KxSendMsgA3(old, KxMPLEVM_REMOVE, 0, 0, node);
    if (now) KxSendMsgA3(now, KxMPLEVM_ADDTAIL, 0, 0, node);
    KxSendMsgA3(node, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

// ---- class messages ----

int64_t mplevClassAttrs(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        if ((item->tag == KxMATPRPCA_ShowGeneral || item->tag == KxMATPRPCA_ShowInputChannels) && a)
            *a = 0;
        else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mplevClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        if (mplevIcon) KxSendMsgA3(mplevIcon, KxRM_UNREF, 0, 0, nullptr);
        mplevIcon = nullptr;
        KxAppCloseLocale(nullptr, mplevTexts, mplevTextCount);
        mplevCatalog = nullptr;
        mplevClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t mplevFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (mplevIcon) KxSendMsgA3(mplevIcon, KxRM_UNREF, 0, 0, nullptr);
    mplevIcon = nullptr;
    return 0;
}

int64_t mplevDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mplevCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mplevClassAttrs(cl, obj, args);
    case KxRCM_CLASSFREE: return mplevClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mplevFreeCache(cl, obj, p1, p2, args);
    case KxMPLEVCM_SETPARENT: return mplevSetParent(p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool handled = false;
    int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, mplevDescr, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: return mplevDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mplevSet(cl, obj, args);
    case KxRM_GET: return mplevGet(cl, obj, args);
    case KxRM_READ: return mplevRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mplevWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return mplevCopy(cl, obj, p1, p2, args);
    case KxMATPRPM_EXPORT: return mplevExport(cl, obj, args);
    case KxMATPRPM_BEGINEXPORT: return mplevBeginExport(cl, obj, p1, p2, args);
    case KxMATPRPM_VISIT: return mplevVisit(cl, obj, p1, p2, args);
    case KxMATPRPM_GETCHANNELNAME: return mplevChannelName(cl, obj, p1, args);
    case KxMATPRPM_RESOLVEPARAM: return mplevResolveParam(obj, p1, p2, args);
    case KxMATPRPM_RESOLVEVARIABLE: return mplevResolveVariable(cl, obj, p1, args);
    case KxMPLEVM_ENUMSTACKITEMS: return mplevEnumStackItems(cl, obj, p1, p2, args);
    case KxMPLEVM_INSERTPROP: return mplevInsertProp(obj, p1, args);
    case KxMPLEVM_INSERT: return mplevAdd(cl, obj, KxRM_INSERT, p1, p2, args);
    case KxMPLEVM_ADDHEAD: return mplevAdd(cl, obj, KxRM_ADDHEAD, 0, 0, args);
    case KxMPLEVM_ADDTAIL: return mplevAdd(cl, obj, KxRM_ADDTAIL, 0, 0, args);
    case KxMPLEVM_REMOVE: return mplevRemove(cl, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API KxMPLevelData* KxMPLevelOf(void* level) {
    if (!level || !mplevClass || !KxObjectIsOfKind(level, KxCLID_MPLEVEL)) return nullptr;
    return mplevData(mplevClass, level);
}

KX_API int32_t KxRegisterMPLevelClass(KxApp* app) {
    if (mplevClass && KxClassFind(KxCLID_MPLEVEL) == mplevClass) return 1;
    if (!KxRegisterMatpropClass(app)) return 0;
    KxSetClassAttrs(KxCLID_MATPROP, KxMATPRPCA_ParentHookClid, KxCLID_MPLEVEL, KxMATPRPCA_ParentHookMethod,
                    KxMPLEVCM_SETPARENT, KxTAG_END);
    if (!KxRegisterRMatPropLevelClass(app)) return 0;
    mplevCatalog = KxAppOpenLocale(app, "kxcode", "kxmpleve", mplevTexts, mplevTextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPLEVEL, mplevDispatcher,
                      int32_t(sizeof(KxMPLevelData)), KxRCA_Version, mplevVersion, KxRCA_Name, "kxmpleve",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != mplevDispatcher) {
        KxAppCloseLocale(app, mplevTexts, mplevTextCount);
        mplevCatalog = nullptr;
        return 0;
    }
    mplevClass = cl;
    return 1;
}
