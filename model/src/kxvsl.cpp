// kxvsl: the VSL material (53), a material whose shading is a tree of material property nodes.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrengids.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"
#include "kxvslint.h"
#include "kxcodeicons.h"

KX_API int32_t KxRegisterFREngineClass(KxApp* app);

namespace kxvslint {
namespace {
constexpr int32_t vslVersion = 2;
constexpr int32_t vslMaxPhases = 32;

enum { VSL_DefaultName, VSL_ClassName, VSL_TextCount };
const char* const vslDefaultTexts[VSL_TextCount] = {"Material", "VSL Material"};
KxStringEntry vslTexts[VSL_TextCount] = {{"DefaultName", const_cast<char*>("Material"), 0},
                                         {"ClassName", const_cast<char*>("VSL Material"), 0}};
KxApp* vslApp = nullptr;
KxClass* vslCl = nullptr;
int32_t vslCounter = 0;
bool vslPhasesFilled = false;
uint32_t vslPhaseClids[vslMaxPhases];
char* vslPhaseNames[vslMaxPhases];
int32_t vslPhaseCount = 0;
void* vslIcon = nullptr;
KxIconData vslIconData = {"kxcode/clmat", nullptr};

struct VslMatchRecord {
    const char* pattern;
    void* result;
};

void* vslClassIcon() {
    if (vslIcon) return vslIcon;
    vslIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &vslIconData, KxICONA_Width, 16, KxICONA_Height, 16,
                                KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    vslIcon = icon;
    return icon;
}

const char* vslChannelClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

// ---- names ----

void* vslParentOf(void* node) {
    void* parent = nullptr;
    KxGetAttrs(node, KxMATPRPA_Parent, &parent, KxTAG_END);
    return parent;
}

// Ancestors first; an ancestor that does not fit is left out.
int32_t vslBuildPath(void* node, char* buf, int64_t size) {
    const char* name = static_cast<KxObjectHeader*>(node)->name ? static_cast<KxObjectHeader*>(node)->name : "";
    int64_t len = int64_t(strlen(name)) + 1;
    if (len > size) return 0;
    if (void* parent = vslParentOf(node)) vslBuildPath(parent, buf, size - len);
    size_t at = strlen(buf);
    buf[at] = '/';
    memcpy(buf + at + 1, name, size_t(len));
    return 1;
}

int64_t vslMakeName(int64_t size, void* node, char* buf) {
    if (!buf) KX_FAIL("kxvsl", __LINE__, 0, "kxvsl: MAKENAME without a buffer");
    buf[0] = 0;
    if (!node || size <= 0) return 0;
    return vslBuildPath(node, buf, size);
}

int64_t vslMatchName(void* obj, void* node, VslMatchRecord* rec) {
    char path[vslPathSize];
    if (!rec || !vslMakeName(vslPathSize - 1, node, path)) return 1;
    if (!KxStringMatch(path, rec->pattern)) return 1;
    rec->result = node;
    (void)obj;
    return 0;
}

int64_t vslFindByName(void* obj, VslData* d, const char* pattern) {
    if (!pattern) return 0;
    VslMatchRecord rec{pattern, nullptr};
    vslEnum(obj, d, obj, KxVSLM_MATCHNAME, &rec);
    return vslPtr(rec.result);
}

char* vslPathOf(void* obj, void* node) {
    if (!node) return nullptr;
    char path[vslPathSize] = {};
    if (!KxSendMsgA3(obj, KxVSLM_MAKENAME, vslPathSize - 1, vslPtr(node), path)) return nullptr;
    return KxStrDup(path);
}

void* vslLevelFromPath(void* obj, VslData* d, const char* path) {
    void* found = path ? reinterpret_cast<void*>(KxSendMsgA3(obj, KxVSLM_FINDBYNAME, 0, 0, const_cast<char*>(path)))
                       : nullptr;
    return found ? found : d->root;
}

// ---- selection ----

int64_t vslSelectCb(VslData* d, void* node, int64_t mode) {
    if (mode == 0) {
        KxSendMsgA3(node, KxSLCTBLM_SELECT, 0, 0, KxArgWord(node == d->selected ? 1 : 0));
        return 1;
    }
    if (KxSendMsgA3(node, KxSLCTBLM_ISSELECTED, 0, 0, nullptr)) {
        d->selected = node;
        return 0;
    }
    return 1;
}

// ---- attributes ----

bool vslSetOne(void* obj, VslData* d, const KxTagItem* item, bool creating) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxVSLA_ShowAdvanced: d->showAdvanced = int16_t(v); break;
    case KxVSLA_CurrentLevel:
    case KxVSLA_VirtualRoot: {
        char* path = vslPathOf(obj, reinterpret_cast<void*>(v));
        char*& slot = item->tag == KxVSLA_CurrentLevel ? d->currentPath : d->virtualPath;
        KxStrFree(slot);
        slot = path;
        break;
    }
    case KxVSLA_SelectedShader:
        d->selected = reinterpret_cast<void*>(v);
        vslEnum(obj, d, obj, KxVSLM_SELECTCB, KxArgWord(0));
        break;
    case KxVSLA_AlsoChangesObj: d->alsoChanges = reinterpret_cast<void*>(v); return true;
    case KxVSLA_AlsoChangesMth: d->alsoChangesMth = int32_t(v); return true;
    case KxVSLA_PrepareChangesMth: d->prepareChangesMth = int32_t(v); return true;
    default: return false;
    }
    if (!creating) vslChanged(obj, item->tag, v);
    return true;
}

int64_t vslSet(KxClass* cl, void* obj, KxMsgArgs args) {
    VslData* d = vslDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (vslSetOne(obj, d, item, false)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = vslPtr(item);
    }
    return result;
}

int64_t vslGet(KxClass* cl, void* obj, KxMsgArgs args) {
    VslData* d = vslDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxVSLA_RootShader: *static_cast<void**>(a) = d->root; break;
        case KxVSLA_ShowAdvanced: *static_cast<int32_t*>(a) = d->showAdvanced; break;
        case KxVSLA_CurrentLevel: *static_cast<void**>(a) = vslLevelFromPath(obj, d, d->currentPath); break;
        case KxVSLA_VirtualRoot: *static_cast<void**>(a) = vslLevelFromPath(obj, d, d->virtualPath); break;
        case KxVSLA_SelectedShader: *static_cast<void**>(a) = d->selected; break;
        case KxVSLA_AlsoChangesObj: *static_cast<void**>(a) = d->alsoChanges; break;
        case KxVSLA_AlsoChangesMth: *static_cast<int32_t*>(a) = d->alsoChangesMth; break;
        case KxVSLA_PrepareChangesMth: *static_cast<int32_t*>(a) = d->prepareChangesMth; break;
        case KxRA_Icon: *static_cast<void**>(a) = vslClassIcon(); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = vslPtr(item);
        }
    }
    return result;
}

// ---- life cycle ----

int64_t vslAddPhase(int64_t p1, KxMsgArgs args) {
    if (vslPhaseCount >= vslMaxPhases) KX_FAIL("kxvsl", 1112, 0, "Too many material phases");
    const char* name = static_cast<const char*>(args);
    vslPhaseClids[vslPhaseCount] = uint32_t(p1);
    vslPhaseNames[vslPhaseCount] = KxStrDup(name ? name : "");
    vslPhaseCount++;
    return 1;
}

int64_t vslCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[vslTextSize + 16];
    const char* base = vslTexts[VSL_DefaultName].text ? vslTexts[VSL_DefaultName].text : "Material";
    snprintf(name, sizeof name, "%.255s%d", base, vslCounter);
    vslCounter++;
    KxTagItem named[] = {{KxRA_Name, 0, vslPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, vslPtr(tags)},
                         {KxTAG_END, 0, 0}};
    // The caller's name wins over the counted one.
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
    if (!created) return 0;
    if (!vslPhasesFilled) {
        vslPhasesFilled = true;
        // The engine class forwards this to the phase system but takes no class messages itself.
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ENUMPHASES, vslPtr(vslCl), 0, KxArgWord(KxVSLCM_ADDPHASE));
    }
    VslData* d = vslDataOf(cl, created);
    KxNewList(&d->show);
    KxNewList(&d->candidates);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        vslSetOne(created, d, item, true);
    void* root = vslMakeNode(created, d, KxCLID_MPROOTLEVEL, KxCLID_COLORCHANNEL, 0, nullptr, 1,
                             vslChannelClassName(KxCLID_COLORCHANNEL), 0);
    if (root) {
        KxSendMsgA3(root, KxRM_REF, 0, 0, nullptr);
        d->root = root;
    }
    return vslPtr(created);
}

int64_t vslDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    VslData* d = vslDataOf(cl, obj);
    vslFreeTable(d);
    if (d->root) KxSendMsgA3(d->root, KxRM_UNREF, 0, 0, nullptr);
    d->root = nullptr;
    KxStrFree(d->currentPath);
    KxStrFree(d->virtualPath);
    d->currentPath = d->virtualPath = nullptr;
    vslFreeShow(&d->show);
    vslFreeCandidates(&d->candidates);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t vslCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    VslData* s = vslDataOf(cl, obj);
    VslData* c = vslDataOf(cl, copy);
    // The byte copy shares the source's lists and strings: take them over before anything can fail.
    c->pub = nullptr;
    c->pubCount = 0;
    c->root = nullptr;
    c->currentPath = c->virtualPath = nullptr;
    c->selected = nullptr;
    KxNewList(&c->show);
    KxNewList(&c->candidates);
    if (s->root) {
        void* root = reinterpret_cast<void*>(KxSendMsgA3(s->root, KxRM_COPY, 0, 0, nullptr));
        if (!root) {
            KxObjectDelete(copy);
            return 0;
        }
        KxSendMsgA3(root, KxRM_REF, 0, 0, nullptr);
        c->root = root;
    }
    c->currentPath = s->currentPath ? KxStrDup(s->currentPath) : nullptr;
    c->virtualPath = s->virtualPath ? KxStrDup(s->virtualPath) : nullptr;
    vslCopyShow(s, c);
    vslEnum(copy, c, copy, KxVSLM_SETALSOCHANGESCB, nullptr);
    vslRebuildTable(copy, c);
    vslEnum(copy, c, copy, KxVSLM_SELECTCB, KxArgWord(1));
    return vslPtr(copy);
}

int64_t vslIdleUpdate(void* obj, VslData* d, int64_t force) {
    if ((d->pending & VSLP_RENUMBER) || force) {
        vslRenumberShow(d);
        d->pending &= ~VSLP_RENUMBER;
    }
    if ((d->pending & VSLP_REBUILD) || force) {
        vslRebuildTable(obj, d);
        vslPruneShow(d);
        d->pending &= ~VSLP_REBUILD;
    }
    vslChanged(obj, KxVSLM_SETATTRSHOWSTATE, 0);
    return 1;
}

int64_t vslSetAlsoChangesCb(void* obj, void* node) {
    KxSetAttrs(node, KxMATPRPA_AlsoChanges, obj, KxTAG_END);
    return 1;
}

void vslCloseTexts() {
    KxAppCloseLocale(vslApp, vslTexts, VSL_TextCount);
    for (int32_t i = 0; i < VSL_TextCount; i++)
        if (!vslTexts[i].text) vslTexts[i].text = const_cast<char*>(vslDefaultTexts[i]);
}

int64_t vslClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxVSLCM_ADDPHASE: return vslAddPhase(p1, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            vslCloseTexts();
            vslIcon = nullptr;
            for (int32_t i = 0; i < vslPhaseCount; i++)
                KxStrFree(vslPhaseNames[i]);
            vslPhaseCount = 0;
            vslPhasesFilled = false;
            vslCl = nullptr;
            KxInheritA3(cl, obj, method, p1, p2, args);
            return 0;
        }
        break;
    case KxRCM_FREECACHE:
        if (obj == cl) {
            if (vslIcon) KxSendMsgA3(vslIcon, KxRM_UNREF, 0, 0, nullptr);
            vslIcon = nullptr;
            return 0;
        }
        break;
    default: break;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t vslDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return vslCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return vslClassMessage(cl, obj, method, p1, p2, args);
    VslData* d = vslDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return vslDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return vslSet(cl, obj, args);
    case KxRM_GET: return vslGet(cl, obj, args);
    case KxRM_COPY: return vslCopy(cl, obj, p1, p2, args);
    case KxMM_CHANGED: return KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    case KxVSLM_ENUMPROPS: return vslEnum(obj, d, reinterpret_cast<void*>(p1), uint32_t(p2), args);
    case KxVSLM_MAKENAME: return vslMakeName(p1, reinterpret_cast<void*>(p2), static_cast<char*>(args));
    case KxVSLM_FINDBYNAME: return vslFindByName(obj, d, static_cast<const char*>(args));
    case KxVSLM_MATCHNAME: return vslMatchName(obj, reinterpret_cast<void*>(p1), static_cast<VslMatchRecord*>(args));
    case KxVSLM_SETALSOCHANGESCB: return vslSetAlsoChangesCb(obj, reinterpret_cast<void*>(p1));
    case KxVSLM_IDLEUPDATE: return vslIdleUpdate(obj, d, vslPtr(args));
    case KxVSLM_SELECTCB: return vslSelectCb(d, reinterpret_cast<void*>(p1), vslPtr(args));
    default: break;
    }
    bool handled = false;
    int64_t r = vslEditMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    r = vslPubMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    r = vslChanMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KxClass* vslClass() {
    return vslCl;
}

void vslChanged(void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

// A bit going from clear to set queues one update; a set bit asks nothing.
void vslRequest(void* obj, VslData* d, int32_t bits) {
    int32_t fresh = bits & ~d->pending;
    if (!fresh) return;
    d->pending |= fresh;
    for (int32_t bit = 1; bit <= VSLP_REBUILD; bit <<= 1)
        if (fresh & bit) KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, vslPtr(obj), KxVSLM_IDLEUPDATE, nullptr);
}

void* vslMakeNode(void* obj, VslData* d, uint32_t clid, int32_t channel, int32_t identifier, void* parent,
                  int32_t type, const char* name, int32_t phase) {
    int32_t id = d->root ? int32_t(KxSendMsgA3(d->root, KxMATPRPM_GETUNIQUEID, 0, 0, nullptr)) : 1;
    void* node = KxObjectCreate(clid, KxMATPRPA_ShaderID, id, KxMATPRPA_AlsoChanges, obj, KxMATPRPA_AlsoChangesTag,
                                channel, KxMATPRPA_AlsoChangesAnimMth, KxVSLM_ATTRCHANGEDCB,
                                KxMATPRPA_AlsoChangesPrepAnimMth, KxVSLM_PREPANIMCB, KxMATPRPA_ShaderChangedMethod,
                                KxVSLM_SHADERCHANGED, KxMATPRPA_Parent, parent, KxMATPRPA_Phase, phase, KxTAG_END);
    if (node && channel)
        KxSendMsg(node, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputType, type, KxMATPRPA_OutputChannel, channel,
                  KxMATPRPA_OutputIdentifier, identifier, KxMATPRPA_OutputName, name, KxTAG_END);
    return node;
}

int64_t vslEnum(void* obj, VslData* d, void* target, uint32_t method, KxMsgArgs data) {
    (void)obj;
    if (!d->root) return 1;
    return KxSendMsgA3(d->root, KxMATPRPM_VISIT, vslPtr(target), method, data) ? 1 : 0;
}

void vslAttachNode(void* obj, void* node) {
    KxSetAttrs(node, KxMATPRPA_AlsoChanges, obj, KxMATPRPA_ShaderChangedMethod, KxVSLM_SHADERCHANGED,
               KxMATPRPA_AlsoChangesAnimMth, KxVSLM_ATTRCHANGEDCB, KxMATPRPA_AlsoChangesPrepAnimMth,
               KxVSLM_PREPANIMCB, KxTAG_END);
}

const uint32_t* vslPhases(int32_t* count) {
    if (count) *count = vslPhaseCount;
    return vslPhaseClids;
}

void vslFreeCandidates(KxList* list) {
    while (auto* c = static_cast<VslCandidate*>(KxRemHead(list))) {
        KxStrFree(c->name);
        KxFreeMem(c);
    }
}

// A text of at most size − 1 bytes; a text cut by the end of the file is a failed read.
bool vslReadText(void* file, char* buf, int32_t size) {
    int32_t previous = 0;
    KxGetAttrs(file, KxRA_Error, &previous, KxTAG_END);
    KxSetAttrs(file, KxRA_Error, 0, KxTAG_END);
    buf[0] = 0;
    if (KxSendMsg(file, KxFM_READSTR, KxFIA_Buffer, buf, KxFIA_Size, size, KxTAG_END) <= 0) return false;
    int32_t error = 0;
    KxGetAttrs(file, KxRA_Error, &error, KxTAG_END);
    if (error == KxFERR_Truncated) return false;
    KxSetAttrs(file, KxRA_Error, previous, KxTAG_END);
    buf[size - 1] = 0;
    return true;
}
} // namespace kxvslint

KX_API int32_t KxRegisterMaterialClass(KxApp* app) {
    using namespace kxvslint;
    if (vslCl && KxClassFind(KxCLID_VSL)) return 1;
    if (!KxRegisterMaterialBaseClass(app) || !KxRegisterModelClass(app) || !KxRegisterMatpropClass(app)) return 0;
    if (!KxClassFind(KxCLID_MPPHASELEVEL) &&
        (!KxRegisterMPLevelClass(app) || !KxRegisterPhaseCommonClass(app) || !KxRegisterMPPhaseLevelClass(app)))
        return 0;
    if (!KxClassFind(KxCLID_MPROOTLEVEL) && (!KxRegisterMPLevelClass(app) || !KxRegisterMPRootLevelClass(app)))
        return 0;
    if (!KxRegisterFREngineClass(app)) return 0;
    vslApp = app;
    KxAppOpenLocale(app, "kxcode", "kxvsl", vslTexts, VSL_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATERIALBASE), KxCLID_VSL, vslDispatcher, int32_t(sizeof(VslData)),
                                KxRCA_Name, "kxvsl", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_DisplayName, vslTexts[VSL_ClassName].text, KxRCA_Version,
                                vslVersion, KxTAG_END);
    if (!cl) {
        vslCloseTexts();
        KX_FAIL("kxvsl", __LINE__, 0, "kxvsl: cannot create class %d with superclass %d", int32_t(KxCLID_VSL),
                int32_t(KxCLID_MATERIALBASE));
    }
    vslCl = cl;
    return 1;
}

KX_API int32_t KxRegisterVSLClass(KxApp* app) {
    return KxRegisterMaterialClass(app);
}
