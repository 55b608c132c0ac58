// kxmatprp: the material property node, base of every statement of a material's node tree.

#include <algorithm>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxslctblids.h"
#include "kx/kxsys.h"
#include "kx/kxttagids.h"
#include "kxmatprpint.h"
#include "kxcodeicons.h"

namespace {

constexpr int32_t matprpVersion = 10;
// Inputs a stored record may hold; more is a damaged record.
constexpr int32_t matprpMaxInputs = 4096;

KxClass* matprpClass = nullptr;
KxStringEntry matprpTexts[] = {{"ClassName", const_cast<char*>("shader base class"), 0}};
constexpr int32_t matprpTextCount = 1;
KxStringEntry* matprpCatalog = nullptr;
void* matprpIcon = nullptr;
KxIconData matprpIconData = {"kxcode/clmatprp", nullptr};
uint32_t matprpHookClid = 0;
uint32_t matprpHookMethod = 0;

inline KxMatPropData* matprpData(KxClass* cl, void* obj) {
    return static_cast<KxMatPropData*>(KxInstData(cl, obj));
}

const char* matprpText(int32_t i) {
    return matprpCatalog && matprpCatalog[i].text ? matprpCatalog[i].text : matprpTexts[i].text;
}

void* matprpFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}

char* matprpDupClassName(uint32_t clid) {
    const char* n = KxMatPropClassName(clid);
    return KxStrDup(n ? n : "");
}

// ---- owned data ----

void matprpFreeInputs(KxMatPropData* d) {
    if (d->inputNames)
        for (int32_t i = 0; i < d->inputCount; i++)
            KxStrFree(d->inputNames[i]);
    KxFreeMem(d->inputNames);
    KxFreeMem(d->inputTypes);
    KxFreeMem(d->inputChannels);
    KxFreeMem(d->inputIdentifiers);
    KxFreeMem(d->inputSubIndices);
    d->inputNames = nullptr;
    d->inputTypes = d->inputChannels = d->inputIdentifiers = d->inputSubIndices = nullptr;
}

void matprpFreeTags(KxMatPropData* d) {
    if (d->tags)
        for (int32_t i = 0; i < d->numTags; i++)
            KxStrFree(d->tags[i].text);
    KxFreeMem(d->tags);
    d->tags = nullptr;
    d->numTags = 0;
}

void matprpFreeDescr(KxMatPropData* d) {
    KxFreeMem(d->descr);
    d->descr = nullptr;
    d->descrCount = 0;
}

// Five zero-filled arrays of n elements; false (nothing allocated) on failure.
bool matprpAllocInputs(int32_t n, int32_t** t, int32_t** c, int32_t** id, int32_t** sub, char*** names) {
    uint64_t bytes = uint64_t(n) * sizeof(int32_t);
    *t = static_cast<int32_t*>(KxAllocSilent(bytes, KxMEMF_CLEAR));
    *c = static_cast<int32_t*>(KxAllocSilent(bytes, KxMEMF_CLEAR));
    *id = static_cast<int32_t*>(KxAllocSilent(bytes, KxMEMF_CLEAR));
    *sub = static_cast<int32_t*>(KxAllocSilent(bytes, KxMEMF_CLEAR));
    *names = static_cast<char**>(KxAllocSilent(uint64_t(n) * sizeof(char*), KxMEMF_CLEAR));
    if (*t && *c && *id && *sub && *names) return true;
    KxFreeMem(*t);
    KxFreeMem(*c);
    KxFreeMem(*id);
    KxFreeMem(*sub);
    KxFreeMem(*names);
    return false;
}

// Changes the input count to m, keeping the first inputs; false leaves the node unchanged.
bool matprpResizeInputs(KxMatPropData* d, int32_t m) {
    if (m < 0) m = 0;
    if (m == 0) {
        matprpFreeInputs(d);
        d->inputCount = 0;
        return true;
    }
    int32_t *t, *c, *id, *sub;
    char** names;
    if (!matprpAllocInputs(m, &t, &c, &id, &sub, &names)) return false;
    int32_t keep = std::min(d->inputCount, m);
    if (!d->inputTypes) keep = 0;
    for (int32_t i = 0; i < m; i++) {
        bool old = i < keep;
        t[i] = old ? d->inputTypes[i] : 1;
        c[i] = old ? d->inputChannels[i] : int32_t(KxCLID_MATSPCOORDCHANNEL);
        id[i] = old ? d->inputIdentifiers[i] : 0;
        sub[i] = old ? d->inputSubIndices[i] : 0;
        names[i] = old ? KxStrDup(d->inputNames[i] ? d->inputNames[i] : "")
                       : matprpDupClassName(KxCLID_MATSPCOORDCHANNEL);
    }
    matprpFreeInputs(d);
    d->inputTypes = t;
    d->inputChannels = c;
    d->inputIdentifiers = id;
    d->inputSubIndices = sub;
    d->inputNames = names;
    d->inputCount = m;
    return true;
}

void matprpReplaceString(char** slot, const char* value) {
    if (*slot == value) return;
    KxStrFree(*slot);
    *slot = value ? KxStrDup(value) : nullptr;
}

// ---- notices ----

void matprpNotice(void* obj, uint32_t tag, int64_t value) {
    KxSendMsg(obj, KxMM_CHANGED, tag, value, KxTAG_END);
}

void matprpPrepAnim(void* obj, uint32_t tag, int32_t type) {
    KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, tag, KxTTA_AniTagType, type, KxTAG_END);
}

void matprpAnimated(void* obj, uint32_t tag) {
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(tag)));
}

void* matprpClassIcon() {
    if (matprpIcon) return matprpIcon;
    matprpIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &matprpIconData, KxICONA_Width, 16, KxICONA_Height, 16,
                                KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    matprpIcon = icon;
    return icon;
}

// ---- KxRM_CREATE ----

int64_t matprpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!o) return 0;
    KxMatPropData* d = matprpData(cl, o);
    d->hasOutput = 1;
    d->inputCount = 1;
    d->outputType = 1;
    d->outputChannel = int32_t(KxCLID_COLORCHANNEL);
    d->outputIdentifier = 0;
    const char* outName = nullptr;
    const int32_t *types = nullptr, *channels = nullptr, *ids = nullptr;
    char* const* names = nullptr;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxMATPRPA_InputChannelCount: d->inputCount = std::max(0, int32_t(item->value)); break;
        case KxMATPRPA_OutputChannel: d->outputChannel = int32_t(item->value); break;
        case KxMATPRPA_OutputType: d->outputType = int32_t(item->value); break;
        case KxMATPRPA_OutputIdentifier: d->outputIdentifier = int32_t(item->value); break;
        case KxMATPRPA_OutputName: outName = reinterpret_cast<const char*>(item->value); break;
        case KxMATPRPA_InputTypes: types = reinterpret_cast<const int32_t*>(item->value); break;
        case KxMATPRPA_InputChannels: channels = reinterpret_cast<const int32_t*>(item->value); break;
        case KxMATPRPA_InputIdentifiers: ids = reinterpret_cast<const int32_t*>(item->value); break;
        case KxMATPRPA_InputNames: names = reinterpret_cast<char* const*>(item->value); break;
        default: break;
        }
    }
    d->outputName = outName ? KxStrDup(outName) : matprpDupClassName(KxCLID_COLORCHANNEL);
    int32_t n = std::min(d->inputCount, matprpMaxInputs);
    d->inputCount = 0;
    if (n > 0) {
        if (!matprpAllocInputs(n, &d->inputTypes, &d->inputChannels, &d->inputIdentifiers, &d->inputSubIndices,
                               &d->inputNames)) {
            d->inputTypes = d->inputChannels = d->inputIdentifiers = d->inputSubIndices = nullptr;
            d->inputNames = nullptr;
            KxObjectDelete(o);
            KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no memory for %d inputs", n);
        }
        d->inputCount = n;
        for (int32_t i = 0; i < n; i++) {
            d->inputTypes[i] = types ? types[i] : 1;
            d->inputChannels[i] = channels ? channels[i] : int32_t(KxCLID_MATSPCOORDCHANNEL);
            d->inputIdentifiers[i] = ids ? ids[i] : 0;
            d->inputNames[i] = names && names[i] ? KxStrDup(names[i]) : matprpDupClassName(KxCLID_MATSPCOORDCHANNEL);
        }
    }
    d->threshold = 1.0;
    d->uSamples = 4;
    d->vSamples = 4;
    KxMatPropSetTags(cl, o, args, true);
    KxSendMsgA3(o, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(o);
}

int64_t matprpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMatPropData* d = matprpData(cl, obj);
    matprpFreeTags(d);
    matprpFreeInputs(d);
    d->inputCount = 0;
    KxStrFree(d->outputName);
    KxStrFree(d->tip);
    d->outputName = d->tip = nullptr;
    matprpFreeDescr(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- KxRM_SETCLATTR, KxRM_GETCLATTR ----

int64_t matprpClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    const bool set = method == KxRM_SETCLATTR;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxMATPRPCA_ParentHookClid:
            if (set) matprpHookClid = uint32_t(item->value);
            else if (a) *static_cast<int32_t*>(a) = int32_t(matprpHookClid);
            break;
        case KxMATPRPCA_ParentHookMethod:
            if (set) matprpHookMethod = uint32_t(item->value);
            else if (a) *static_cast<int32_t*>(a) = int32_t(matprpHookMethod);
            break;
        case KxMATPRPCA_ShowGeneral:
        case KxMATPRPCA_ShowInputChannels:
        case KxMATPRPCA_ShowTextureAntiAliasing:
        case KxMATPRPCA_ShowTransformToMatSpace:
        case KxMATPRPCA_ShowSubChannels:
            if (!set && a) *static_cast<int32_t*>(a) = 1;
            break;
        case KxMATPRPCA_ToolTip:
            if (!set && a) *static_cast<const char**>(a) = nullptr;
            break;
        default:
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- KxRM_SET ----

// The parent hook moves the node between levels before the new parent is stored.
void matprpSetParent(void* obj, KxMatPropData* d, void* parent) {
    if (parent == d->parent) return;
    void* old = d->parent;
    if (matprpHookClid && matprpHookMethod && KxClassFind(matprpHookClid))
        KxSendClassMsgA3(matprpHookClid, matprpHookMethod, reinterpret_cast<intptr_t>(old),
                         reinterpret_cast<intptr_t>(parent), obj);
    d->parent = parent;
}

bool matprpSetFlag(void* obj, KxMatPropData* d, uint32_t tag, uint32_t bit, int64_t value, bool anim, bool creating) {
    if (anim) matprpPrepAnim(obj, tag, 17);
    if (value) d->flags |= bit;
    else d->flags &= ~bit;
    if (anim) matprpAnimated(obj, tag);
    if (!creating && anim) matprpNotice(obj, tag, value ? 1 : 0);
    return false;
}

void matprpCopyArray(int32_t* dst, const int32_t* src, int32_t n) {
    if (dst && src && n > 0) memcpy(dst, src, size_t(n) * sizeof(int32_t));
}

} // namespace

int64_t KxMatPropSetTags(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxMatPropData* d = matprpData(cl, obj);
    int64_t result = 0;
    bool shape = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const int64_t v = item->value;
        const uint32_t tag = item->tag;
        bool notice = false;
        switch (tag) {
        case KxMATPRPA_OutputType: d->outputType = int32_t(v); notice = shape = true; break;
        case KxMATPRPA_OutputChannel: d->outputChannel = int32_t(v); notice = shape = true; break;
        case KxMATPRPA_OutputIdentifier: d->outputIdentifier = int32_t(v); notice = shape = true; break;
        case KxMATPRPA_OutputSubIndex: d->outputSubIndex = int32_t(v); notice = shape = true; break;
        case KxMATPRPA_Operation: d->operation = int16_t(v); notice = shape = true; break;
        case KxMATPRPA_InputChannelCount: {
            int32_t m = std::clamp(int32_t(v), 0, matprpMaxInputs);
            if (m == d->inputCount) break;
            if (!matprpResizeInputs(d, m)) {
                KxErrPos("kxmatprp", __LINE__);
                Kx_Error("kxmatprp: no memory for %d inputs", m);
                break;
            }
            notice = shape = true;
            break;
        }
        case KxMATPRPA_InputTypes: matprpCopyArray(d->inputTypes, reinterpret_cast<int32_t*>(v), d->inputCount); shape = true; break;
        case KxMATPRPA_InputChannels: matprpCopyArray(d->inputChannels, reinterpret_cast<int32_t*>(v), d->inputCount); shape = true; break;
        case KxMATPRPA_InputIdentifiers: matprpCopyArray(d->inputIdentifiers, reinterpret_cast<int32_t*>(v), d->inputCount); shape = true; break;
        case KxMATPRPA_InputSubIndices: matprpCopyArray(d->inputSubIndices, reinterpret_cast<int32_t*>(v), d->inputCount); shape = true; break;
        case KxMATPRPA_InputNames: {
            auto* names = reinterpret_cast<char* const*>(v);
            for (int32_t i = 0; names && d->inputNames && i < d->inputCount; i++)
                if (names[i]) matprpReplaceString(&d->inputNames[i], names[i]);
            shape = true;
            break;
        }
        case KxMATPRPA_AlsoChanges: d->alsoChanges = reinterpret_cast<void*>(v); break;
        case KxMATPRPA_AlsoChangesTag: d->alsoChangesTag = int32_t(v); break;
        case KxMATPRPA_AlsoChangesAnimMth: d->animMethod = int32_t(v); break;
        case KxMATPRPA_AlsoChangesPrepAnimMth: d->prepAnimMethod = int32_t(v); break;
        case KxMATPRPA_ShaderChangedMethod: d->shaderChangedMethod = int32_t(v); break;
        case KxMATPRPA_Phase: break;
        case KxMATPRPA_AntiAliasing:
        case KxMATPRPA_AntiAliasingTreshold: {
            if (!v) break;
            matprpPrepAnim(obj, tag, 2);
            double x = *reinterpret_cast<const double*>(v);
            if (x < 0) x = 0;
            if (tag == KxMATPRPA_AntiAliasing) d->antiAliasing = std::min(x, 1000.0);
            else d->threshold = x;
            matprpAnimated(obj, tag);
            notice = true;
            break;
        }
        case KxMATPRPA_TotalFrames: d->totalFrames = int32_t(v); break;
        case KxMATPRPA_CurrentFrame: d->currentFrame = std::max(0, int32_t(v)); break;
        case KxMATPRPA_NormalizeChannel: matprpSetFlag(obj, d, tag, MATPRPF_NORMALIZE, v, true, creating); break;
        case KxMATPRPA_TransformToMatSpace: matprpSetFlag(obj, d, tag, MATPRPF_TOMATSPACE, v, true, creating); break;
        case KxMATPRPA_Disabled: matprpSetFlag(obj, d, tag, MATPRPF_DISABLED, v, true, creating); break;
        case KxMATPRPA_HasCustomName: matprpSetFlag(obj, d, tag, MATPRPF_CUSTOMNAME, v, false, creating); break;
        case KxMATPRPA_NumTags: d->numTags = int16_t(std::max<int64_t>(0, int16_t(v))); break;
        case KxMATPRPA_Tags: {
            auto* recs = reinterpret_cast<KxMatPropTagRec*>(v);
            if (recs != d->tags) {
                // The old records go; the node owns the new array.
                if (d->tags)
                    for (int32_t i = 0; i < d->numTags; i++)
                        KxStrFree(d->tags[i].text);
                KxFreeMem(d->tags);
                d->tags = recs;
            }
            break;
        }
        case KxMATPRPA_Parent: matprpSetParent(obj, d, reinterpret_cast<void*>(v)); break;
        case KxMATPRPA_HasOutput: d->hasOutput = int32_t(v); shape = true; break;
        case KxMATPRPA_USamples:
        case KxMATPRPA_VSamples:
            matprpPrepAnim(obj, tag, 1);
            (tag == KxMATPRPA_USamples ? d->uSamples : d->vSamples) = int16_t(v);
            matprpAnimated(obj, tag);
            break;
        case KxMATPRPA_OutputName: {
            auto* s = reinterpret_cast<const char*>(v);
            if (s == d->outputName) break;
            matprpReplaceString(&d->outputName, s);
            notice = shape = true;
            break;
        }
        case KxMATPRPA_Tip: {
            auto* s = reinterpret_cast<const char*>(v);
            if (s == d->tip) break;
            matprpReplaceString(&d->tip, s);
            notice = shape = true;
            break;
        }
        case KxMATPRPA_ShaderID: d->shaderId = int32_t(v); break;
        case KxRA_Name: {
            auto* s = reinterpret_cast<const char*>(v);
            bool rebuild = false;
            if (!creating) {
                if (s && *s) d->flags |= MATPRPF_CUSTOMNAME;
                else if (d->flags & MATPRPF_CUSTOMNAME) {
                    d->flags &= ~MATPRPF_CUSTOMNAME;
                    rebuild = true;
                }
                if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
                if (rebuild) KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
            }
            if (d->alsoChanges) {
                const char* now = static_cast<KxObjectHeader*>(obj)->name;
                KxSendMsg(d->alsoChanges, KxMM_CHANGED, KxMATPRPM_RENAMEPROP, now ? now : s, KxTAG_END);
            }
            break;
        }
        case KxMATPRPA_RenderLibraryBaseClid:
        case KxMATPRPA_Name:
        case KxMATPRPA_SymbolicInputNames:
        case KxMATPRPA_SymbolicOutputName:
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
        if (notice && !creating) matprpNotice(obj, tag, v);
    }
    if (shape && !creating) KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    return result;
}

namespace {

// ---- KxRM_GET ----

int64_t matprpGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxMatPropData* d = matprpData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        auto i32 = [&](int64_t x) { *static_cast<int32_t*>(a) = int32_t(x); };
        auto ptr = [&](const void* p) { *static_cast<const void**>(a) = p; };
        switch (a ? item->tag : KxTAG_IGNORE) {
        case KxTAG_IGNORE: break;
        case KxMATPRPA_OutputType: i32(d->outputType); break;
        case KxMATPRPA_OutputChannel: i32(d->outputChannel); break;
        case KxMATPRPA_OutputIdentifier: i32(d->outputIdentifier); break;
        case KxMATPRPA_OutputSubIndex: i32(d->outputSubIndex); break;
        case KxMATPRPA_InputChannelCount: i32(d->inputCount); break;
        case KxMATPRPA_InputTypes: ptr(d->inputTypes); break;
        case KxMATPRPA_InputChannels: ptr(d->inputChannels); break;
        case KxMATPRPA_InputIdentifiers: ptr(d->inputIdentifiers); break;
        case KxMATPRPA_InputSubIndices: ptr(d->inputSubIndices); break;
        case KxMATPRPA_InputNames: ptr(d->inputNames); break;
        case KxMATPRPA_AlsoChanges: ptr(d->alsoChanges); break;
        case KxMATPRPA_AlsoChangesTag: i32(d->alsoChangesTag); break;
        case KxMATPRPA_AlsoChangesAnimMth: i32(d->animMethod); break;
        case KxMATPRPA_AlsoChangesPrepAnimMth: i32(d->prepAnimMethod); break;
        case KxMATPRPA_ShaderChangedMethod: i32(d->shaderChangedMethod); break;
        case KxMATPRPA_Phase:
            if (d->parent) KxGetAttrs(d->parent, KxMATPRPA_Phase, a, KxTAG_END);
            else i32(d->phase);
            break;
        case KxMATPRPA_Operation: i32(d->operation); break;
        case KxMATPRPA_AntiAliasing: *static_cast<double*>(a) = d->antiAliasing; break;
        case KxMATPRPA_AntiAliasingTreshold: *static_cast<double*>(a) = d->threshold; break;
        case KxMATPRPA_TotalFrames: i32(d->totalFrames); break;
        case KxMATPRPA_CurrentFrame: i32(d->currentFrame); break;
        case KxMATPRPA_NormalizeChannel: i32((d->flags & MATPRPF_NORMALIZE) ? 1 : 0); break;
        case KxMATPRPA_TransformToMatSpace: i32((d->flags & MATPRPF_TOMATSPACE) ? 1 : 0); break;
        case KxMATPRPA_HasCustomName: i32((d->flags & MATPRPF_CUSTOMNAME) ? 1 : 0); break;
        case KxMATPRPA_Disabled: i32((d->flags & MATPRPF_DISABLED) ? 1 : 0); break;
        case KxMATPRPA_NumTags: i32(d->numTags); break;
        case KxMATPRPA_Tags: ptr(d->tags); break;
        case KxMATPRPA_Parent: ptr(d->parent); break;
        case KxMATPRPA_RenderLibraryBaseClid:
            if (d->parent) KxGetAttrs(d->parent, KxMATPRPA_RenderLibraryBaseClid, a, KxTAG_END);
            else i32(KxCLID_FRMATBASE);
            break;
        case KxMATPRPA_Name: ptr(KxMatPropClassName(static_cast<KxObjectHeader*>(obj)->clid)); break;
        case KxMATPRPA_HasOutput: i32(d->hasOutput); break;
        case KxMATPRPA_USamples: i32(d->uSamples); break;
        case KxMATPRPA_VSamples: i32(d->vSamples); break;
        case KxMATPRPA_OutputName: ptr(d->outputName); break;
        case KxMATPRPA_Tip: ptr(d->tip); break;
        case KxMATPRPA_SymbolicInputNames:
        case KxMATPRPA_SymbolicOutputName: ptr(nullptr); break;
        case KxMATPRPA_ShaderID: i32(d->shaderId); break;
        case KxRA_Icon: ptr(matprpClassIcon()); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- KxRM_COPY ----

int64_t matprpCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxMatPropData* s = matprpData(cl, obj);
    KxMatPropData* d = matprpData(cl, copy);
    // Nothing of the source may be freed through the copy.
    d->alsoChanges = nullptr;
    d->parent = nullptr;
    d->inputTypes = d->inputChannels = d->inputIdentifiers = d->inputSubIndices = nullptr;
    d->inputNames = nullptr;
    d->outputName = d->tip = nullptr;
    d->tags = nullptr;
    d->descr = nullptr;
    d->descrCount = 0;
    d->numTags = 0;
    d->inputCount = 0;
    if (s->tags && s->numTags > 0) {
        auto* recs = static_cast<KxMatPropTagRec*>(
            KxAllocSilent(uint64_t(s->numTags) * sizeof(KxMatPropTagRec), KxMEMF_CLEAR));
        if (recs) {
            for (int32_t i = 0; i < s->numTags; i++) {
                recs[i].a = s->tags[i].a;
                recs[i].b = s->tags[i].b;
                recs[i].text = s->tags[i].text ? KxStrDup(s->tags[i].text) : nullptr;
            }
            d->tags = recs;
            d->numTags = s->numTags;
        }
    }
    if (s->inputCount > 0 && s->inputTypes) {
        if (!matprpAllocInputs(s->inputCount, &d->inputTypes, &d->inputChannels, &d->inputIdentifiers,
                               &d->inputSubIndices, &d->inputNames)) {
            d->inputTypes = d->inputChannels = d->inputIdentifiers = d->inputSubIndices = nullptr;
            d->inputNames = nullptr;
            KxObjectDelete(copy);
            KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no memory to copy the inputs");
        }
        d->inputCount = s->inputCount;
        matprpCopyArray(d->inputTypes, s->inputTypes, s->inputCount);
        matprpCopyArray(d->inputChannels, s->inputChannels, s->inputCount);
        matprpCopyArray(d->inputIdentifiers, s->inputIdentifiers, s->inputCount);
        matprpCopyArray(d->inputSubIndices, s->inputSubIndices, s->inputCount);
        for (int32_t i = 0; i < s->inputCount; i++)
            d->inputNames[i] = KxStrDup(s->inputNames[i] ? s->inputNames[i] : "");
    } else {
        d->inputCount = s->inputTypes ? s->inputCount : 0;
    }
    d->outputName = s->outputName ? KxStrDup(s->outputName) : nullptr;
    d->tip = s->tip ? KxStrDup(s->tip) : nullptr;
    return reinterpret_cast<intptr_t>(copy);
}

// ---- KxRM_WRITE, KxRM_READ ----

struct MatprpIo {
    void* file;
    bool word(int64_t v) { return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(v))) != 0; }
    bool lng(int64_t v) { return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(v))) != 0; }
    bool dbl(double v) { return KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &v) != 0; }
    bool str(const char* s) { return KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, const_cast<char*>(s ? s : "")) != 0; }
    bool getWord(int16_t* v) { return KxSendMsgA3(file, KxFM_READWORD, 0, 0, v) != 0; }
    bool getLong(int32_t* v) { return KxSendMsgA3(file, KxFM_READLONG, 0, 0, v) != 0; }
    bool getDbl(double* v) { return KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, v) != 0; }
    // A zero-terminated text; the first 255 bytes are kept. A text the record ends inside fails.
    bool getStr(char* buf) {
        memset(buf, 0, matprpNameSize);
        for (int32_t n = 0;; n++) {
            uint8_t c = 0;
            if (!KxSendMsgA3(file, KxFM_READBYTE, 0, 0, &c)) return false;
            if (c == 0) return true;
            if (n < matprpNameSize - 1) buf[n] = char(c);
        }
    }
};

int64_t matprpWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = matprpFileOf(args);
    if (!file) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxMatPropData* d = matprpData(cl, obj);
    MatprpIo io{file};
    // The record follows the class version the file header names (the registered one, 10).
    int32_t v = matprpVersion;
    KxGetClassAttrs(KxCLID_MATPROP, KxRCA_Version, &v, KxTAG_END);
    int32_t n = d->inputTypes ? d->inputCount : 0;
    bool ok = (v >= 3 || io.word(d->phase)) && io.word(d->operation) && io.word(d->outputIdentifier & 0xFFFF) &&
              io.lng(n);
    for (int32_t i = 0; ok && i < n; i++) ok = io.lng(d->inputChannels[i]);
    for (int32_t i = 0; ok && i < n; i++) ok = io.lng(d->inputTypes[i]);
    for (int32_t i = 0; ok && i < n; i++) ok = io.lng(d->inputIdentifiers[i]);
    for (int32_t i = 0; ok && v >= 6 && i < n; i++) ok = io.str(d->inputNames[i]);
    ok = ok && io.lng(d->outputChannel) && io.lng(d->outputType) && io.lng(d->outputIdentifier) &&
         (v < 6 || io.str(d->outputName)) && io.lng(int32_t(d->flags));
    int32_t m = d->tags ? d->numTags : 0;
    ok = ok && io.word(m);
    for (int32_t i = 0; ok && i < m; i++) ok = io.lng(d->tags[i].a) && io.lng(d->tags[i].b) && io.str(d->tags[i].text);
    ok = ok && (v < 4 || (io.word(d->uSamples) && io.word(d->vSamples))) &&
         (v < 5 || (io.dbl(d->antiAliasing) && io.dbl(d->threshold))) && (v < 7 || io.lng(d->shaderId));
    for (int32_t i = 0; ok && v >= 8 && i < n; i++) ok = io.lng(d->inputSubIndices[i]);
    ok = ok && (v < 9 || io.lng(d->outputSubIndex)) && (v < 10 || io.str(d->tip));
    if (!ok) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: cannot write the node record");
    return 1;
}

int64_t matprpReadFail(const char* what, int32_t v) {
    KxErrPos("kxmatprp", __LINE__);
    Kx_Error("kxmatprp: node record (version %d) too short or damaged at %s", v, what);
    return 0;
}

// A stored channel name checked with its channel class; an unregistered class becomes the colour channel.
char* matprpCheckedName(char* buf, int32_t* channel, bool* lost) {
    if (*channel != 0) {
        if (KxClassFind(uint32_t(*channel))) {
            KxSendClassMsgA3(uint32_t(*channel), KxCHCM_RENAMECHANNEL, matprpNameSize, 0, buf);
            buf[matprpNameSize - 1] = 0;
        } else {
            KxErrPos("kxmatprp", __LINE__);
            Kx_Error("%s:%d", KxAppStr(KxSTR_ClassNotInstalled), *channel);
            *channel = int32_t(KxCLID_COLORCHANNEL);
            strcpy(buf, "undefined");
            *lost = true;
        }
    }
    return KxStrDup(buf);
}

char* matprpOldName(int32_t type, int32_t channel) {
    const char* n = type >= 1 && type <= MATPRP_REF_GROUPMAX ? KxMatPropClassName(uint32_t(channel)) : nullptr;
    return KxStrDup(n ? n : "undefined");
}

int64_t matprpRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = matprpFileOf(args);
    if (!file) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    KxMatPropData* d = matprpData(cl, obj);
    const int32_t v = KxVersionForClid(int32_t(KxCLID_MATPROP), static_cast<KxTagItem*>(args));
    MatprpIo io{file};
    char buf[matprpNameSize];
    int16_t w = 0;
    int32_t l = 0;
    d->outputLost = 0;
    if (v < 3) {
        if (!io.getWord(&w)) return matprpReadFail("phase", v);
        d->phase = int32_t(uint16_t(w));
    }
    if (!io.getWord(&w)) return matprpReadFail("operation", v);
    d->operation = w;
    if (!io.getWord(&w)) return matprpReadFail("output identifier", v);
    d->outputIdentifier = int32_t(uint16_t(w));
    int32_t n = 0;
    if (!io.getLong(&n)) return matprpReadFail("input count", v);
    if (n < 0 || n > matprpMaxInputs) return matprpReadFail("input count", v);
    matprpFreeInputs(d);
    d->inputCount = 0;
    KxStrFree(d->outputName);
    d->outputName = nullptr;
    if (n > 0) {
        if (!matprpAllocInputs(n, &d->inputTypes, &d->inputChannels, &d->inputIdentifiers, &d->inputSubIndices,
                               &d->inputNames)) {
            d->inputTypes = d->inputChannels = d->inputIdentifiers = d->inputSubIndices = nullptr;
            d->inputNames = nullptr;
            KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no memory for %d inputs", n);
        }
        d->inputCount = n;
    }
    for (int32_t i = 0; i < n; i++)
        if (!io.getLong(&d->inputChannels[i])) return matprpReadFail("input channels", v);
    for (int32_t i = 0; i < n; i++)
        if (!io.getLong(&d->inputTypes[i])) return matprpReadFail("input types", v);
    for (int32_t i = 0; i < n; i++)
        if (!io.getLong(&d->inputIdentifiers[i])) return matprpReadFail("input identifiers", v);
    bool lost = false;
    for (int32_t i = 0; i < n; i++) {
        if (v >= 6) {
            if (!io.getStr(buf)) return matprpReadFail("input names", v);
            d->inputNames[i] = matprpCheckedName(buf, &d->inputChannels[i], &lost);
        } else {
            d->inputNames[i] = matprpOldName(d->inputTypes[i], d->inputChannels[i]);
        }
        if (!d->inputNames[i]) return matprpReadFail("input names", v);
    }
    if (!io.getLong(&d->outputChannel) || !io.getLong(&d->outputType) || !io.getLong(&d->outputIdentifier))
        return matprpReadFail("output", v);
    lost = false;
    if (v >= 6) {
        if (!io.getStr(buf)) return matprpReadFail("output name", v);
        d->outputName = matprpCheckedName(buf, &d->outputChannel, &lost);
    } else {
        d->outputName = matprpOldName(d->outputType, d->outputChannel);
    }
    d->outputLost = lost ? 1 : 0;
    if (!io.getLong(&l)) return matprpReadFail("flags", v);
    d->flags = uint32_t(l);
    if (!io.getWord(&w)) return matprpReadFail("tag record count", v);
    if (w < 0) return matprpReadFail("tag record count", v);
    matprpFreeTags(d);
    if (w > 0) {
        d->tags = static_cast<KxMatPropTagRec*>(KxAllocSilent(uint64_t(w) * sizeof(KxMatPropTagRec), KxMEMF_CLEAR));
        if (!d->tags) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no memory for %d tag records", int32_t(w));
        d->numTags = w;
        for (int32_t i = 0; i < w; i++) {
            if (!io.getLong(&d->tags[i].a) || !io.getLong(&d->tags[i].b) || !io.getStr(buf))
                return matprpReadFail("tag records", v);
            d->tags[i].text = KxStrDup(buf);
        }
    }
    if (v >= 4) {
        if (!io.getWord(&d->uSamples) || !io.getWord(&d->vSamples)) return matprpReadFail("samples", v);
    }
    if (v >= 5) {
        if (!io.getDbl(&d->antiAliasing) || !io.getDbl(&d->threshold)) return matprpReadFail("anti-aliasing", v);
    }
    if (v >= 7 && !io.getLong(&d->shaderId)) return matprpReadFail("shader id", v);
    if (v >= 8)
        for (int32_t i = 0; i < n; i++)
            if (!io.getLong(&d->inputSubIndices[i])) return matprpReadFail("input sub-indices", v);
    if (v >= 9 && !io.getLong(&d->outputSubIndex)) return matprpReadFail("output sub-index", v);
    KxStrFree(d->tip);
    d->tip = nullptr;
    if (v >= 10) {
        if (!io.getStr(buf)) return matprpReadFail("tip", v);
        if (buf[0]) d->tip = KxStrDup(buf);
    }
    return 1;
}

// ---- public attribute description ----

struct MatprpRow {
    KxTagDescr descr;
    double min, max;
    int32_t show; // 1 anti-aliasing rows, 2 transform row, 3 normalize row, 0 always
};

const MatprpRow matprpRows[] = {
    {{"Antialiasing", KxMATPRPA_AntiAliasing, 2, 2, 1, 0, 0, 0, 0}, 0.0, 10.0, 1},
    {{"Threshold", KxMATPRPA_AntiAliasingTreshold, 2, 2, 1, 0, 0, 0, 0}, 0.0, 1000.0, 1},
    {{"U Samples", KxMATPRPA_USamples, 1, 2, 1, 0, 0, 0, 0}, 0.0, 100.0, 1},
    {{"V Samples", KxMATPRPA_VSamples, 1, 2, 1, 0, 0, 0, 0}, 0.0, 100.0, 1},
    {{"Transform to Material Space", KxMATPRPA_TransformToMatSpace, 17, 2, 0, 0, 0, 0, 0}, 0.0, 0.0, 2},
    {{"Normalize Channel", KxMATPRPA_NormalizeChannel, 17, 2, 0, 0, 0, 0, 0}, 0.0, 0.0, 3},
    {{"Disabled", KxMATPRPA_Disabled, 17, 2, 0, 0, 0, 0, 0}, 0.0, 0.0, 0},
    {{"Tip", KxMATPRPA_Tip, 12, 0, 1, 0, 0, 0, 0}, 0.0, 256.0, 0},
};
constexpr int32_t matprpRowCount = int32_t(sizeof(matprpRows) / sizeof(matprpRows[0]));

struct MatprpDescrNode {
    KxNode node;
    KxTagDescr* table;
};

int64_t matprpMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMatPropData* d = matprpData(cl, obj);
    int32_t general = 0, aa = 0, tms = 0;
    KxGetClassAttrs(static_cast<KxObjectHeader*>(obj)->clid, KxMATPRPCA_ShowGeneral, &general,
                    KxMATPRPCA_ShowTextureAntiAliasing, &aa, KxMATPRPCA_ShowTransformToMatSpace, &tms, KxTAG_END);
    auto* list = static_cast<KxList*>(args);
    auto* table = static_cast<KxTagDescr*>(KxAllocSilent(sizeof(KxTagDescr) * (matprpRowCount + 1), KxMEMF_CLEAR));
    auto* node = static_cast<MatprpDescrNode*>(KxAllocSilent(sizeof(MatprpDescrNode), KxMEMF_CLEAR));
    if (!list || !table || !node) {
        KxFreeMem(table);
        KxFreeMem(node);
        return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
    }
    int32_t k = 0;
    for (const MatprpRow& r : matprpRows) {
        bool present = r.show == 0 || (r.show == 1 && general && aa) || (r.show == 2 && general && tms) ||
                       (r.show == 3 && general);
        if (present) table[k++] = r.descr;
    }
    matprpFreeDescr(d);
    d->descr = table;
    d->descrCount = k;
    node->table = table;
    KxAddTail(list, &node->node);
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t matprpFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    KxNode* head = list ? list->head : nullptr;
    if (head && head->succ) {
        KxRemHead(list);
        matprpFreeDescr(matprpData(cl, obj));
        KxFreeMem(head);
    }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t matprpNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMatPropData* d = matprpData(cl, obj);
    for (int32_t i = 0; d->descr && args && i < d->descrCount; i++)
        if (d->descr[i].tag == uint32_t(p1)) {
            strcpy(static_cast<char*>(args), d->descr[i].name);
            return reinterpret_cast<intptr_t>(args);
        }
    (void)p2;
    return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, 0, args);
}

int64_t matprpFindTagDescrByName(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    for (int32_t i = 0; name && args && i < matprpRowCount; i++) {
        if (matprpRows[i].descr.tag == KxMATPRPA_Tip || strcmp(matprpRows[i].descr.name, name) != 0) continue;
        *static_cast<KxTagDescr*>(args) = matprpRows[i].descr;
        static_cast<KxTagDescr*>(args)->name = nullptr;
        return 1;
    }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
}

// ---- messages to the also-changes object ----

int64_t matprpChanged(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMatPropNotifyChange(obj, args);
    return KxInheritA3(cl, obj, KxMM_CHANGED, p1, p2, args);
}

int64_t matprpForwardAnim(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxMatPropData* d = matprpData(cl, obj);
    int32_t mth = method == KxTTM_CHANGEANIMATEDTAGVALUE ? d->animMethod : d->prepAnimMethod;
    if (d->alsoChanges && mth) KxSendMsgA3(d->alsoChanges, uint32_t(mth), reinterpret_cast<intptr_t>(obj), 0, args);
    return 0;
}

int64_t matprpClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        if (matprpIcon) KxSendMsgA3(matprpIcon, KxRM_UNREF, 0, 0, nullptr);
        matprpIcon = nullptr;
        KxAppCloseLocale(nullptr, matprpTexts, matprpTextCount);
        matprpCatalog = nullptr;
        matprpClass = nullptr;
        matprpHookClid = matprpHookMethod = 0;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t matprpFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (matprpIcon) KxSendMsgA3(matprpIcon, KxRM_UNREF, 0, 0, nullptr);
    matprpIcon = nullptr;
    return 1;
}

int64_t matprpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return matprpCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return matprpClassAttrs(cl, obj, method, args);
    case KxRCM_CLASSFREE: return matprpClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return matprpFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return matprpDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return KxMatPropSetTags(cl, obj, args, false);
    case KxRM_GET: return matprpGet(cl, obj, args);
    case KxRM_READ: return matprpRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return matprpWrite(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST: return matprpMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return matprpFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return matprpNameForTag(cl, obj, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return matprpFindTagDescrByName(cl, obj, p1, p2, args);
    case KxRM_COPY: return matprpCopy(cl, obj, p1, p2, args);
    case KxMM_CHANGED: return matprpChanged(cl, obj, p1, p2, args);
    case KxTTM_CHANGEANIMATEDTAGVALUE:
    case KxTTM_PREPANIMTAG: return matprpForwardAnim(cl, obj, method, args);
    case KxSLCTBLM_SELECT: matprpData(cl, obj)->selected = args ? 1 : 0; return reinterpret_cast<intptr_t>(obj);
    case KxSLCTBLM_ISSELECTED: return matprpData(cl, obj)->selected;
    case KxMATPRPM_EXPORT: return KxMatPropExport(obj, args);
    case KxMATPRPM_BEGINEXPORT: return KxMatPropBeginExport(obj, p1, p2, args);
    case KxMATPRPM_ENDEXPORT: return KxMatPropEndExport(p1);
    case KxMATPRPM_NOTIFYCHANGE: return KxMatPropNotifyChange(obj, args);
    case KxMATPRPM_VISIT: return KxMatPropVisit(obj, p1, p2, args);
    case KxMATPRPM_UPDATENAME: return KxMatPropUpdateName(cl, obj);
    case KxMATPRPM_SETINPUTS: return KxMatPropSetInputs(cl, obj, args);
    case KxMATPRPM_SETOUTPUT: return KxMatPropSetOutput(cl, obj, args);
    case KxMATPRPM_GETCHANNELNAME: return KxMatPropGetChannelName(cl, obj, p1, args);
    case KxMATPRPM_GETSYMBOLICINPUTNAME: return KxMatPropSymbolicInputName(obj, p1, args);
    case KxMATPRPM_GETSYMBOLICOUTPUTNAME: return KxMatPropSymbolicOutputName(obj, args);
    case KxMATPRPM_SETINPUTSUBINDEX: return KxMatPropSetInputSubIndex(obj, p1, args);
    case KxMATPRPM_MAKEUNIQUEIDS:
    case KxMATPRPM_GETUNIQUEID:
    case KxMATPRPM_MARKUNIQUEID:
    case KxMATPRPM_SETUNIQUEID: return KxMatPropUniqueIdMsg(obj, method, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

const char* KxMatPropClassName(uint32_t clid) {
    const char* name = nullptr;
    if (!KxClassFind(clid)) return nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name;
}

KX_API KxMatPropData* KxMatPropOf(void* node) {
    if (!node || !matprpClass || !KxObjectIsOfKind(node, KxCLID_MATPROP)) return nullptr;
    return matprpData(matprpClass, node);
}

KX_API int32_t KxRegisterMatpropClass(KxApp* app) {
    if (matprpClass && KxClassFind(KxCLID_MATPROP) == matprpClass) return 1;
    if (!KxRegisterTTagClass(app)) return 0;
    if (!KxRegisterFRMatClass(app)) return 0;
    if (!KxRegisterRMatPVectorClass(app)) return 0;
    if (!KxRegisterIconClass(app)) return 0;
    matprpCatalog = KxAppOpenLocale(app, "kxcode", "kxmatprp", matprpTexts, matprpTextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_TTAG), KxCLID_MATPROP, matprpDispatcher, int32_t(sizeof(KxMatPropData)),
                                KxRCA_DisplayName, matprpText(0), KxRCA_Name, "kxmatprp", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_Version, matprpVersion, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != matprpDispatcher) {
        KxAppCloseLocale(app, matprpTexts, matprpTextCount);
        matprpCatalog = nullptr;
        return 0;
    }
    matprpClass = cl;
    return 1;
}
