// kxmatprp: channel references and their names, generated names, export and shader ids.
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxfrbaseids.h"
#include "kx/kxfrioids.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kxmatprpint.h"

namespace {

constexpr int32_t matnameIdBits = 65536;

// The five values of one channel reference.
struct MatnameRef {
    int32_t type = -1;
    int32_t clid = 0;
    int32_t ident = 0;
    int32_t sub = 0;
    const char* name = nullptr;
};

MatnameRef matnameRefOf(KxMsgArgs args) {
    MatnameRef r;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxMATPRPA_ChannelType: r.type = int32_t(item->value); break;
        case KxMATPRPA_ChannelClid: r.clid = int32_t(item->value); break;
        case KxMATPRPA_ChannelIdentifier: r.ident = int32_t(item->value); break;
        case KxMATPRPA_ChannelSubIndex: r.sub = int32_t(item->value); break;
        case KxMATPRPA_ChannelName: r.name = reinterpret_cast<const char*>(item->value); break;
        default: break;
        }
    }
    return r;
}

int64_t matnameAsk(void* target, char* buf, const MatnameRef& r) {
    return KxSendMsg2(target, KxMATPRPM_GETCHANNELNAME, buf, KxMATPRPA_ChannelType, r.type, KxMATPRPA_ChannelClid,
                      r.clid, KxMATPRPA_ChannelIdentifier, r.ident, KxMATPRPA_ChannelSubIndex, r.sub,
                      KxMATPRPA_ChannelName, r.name, KxTAG_END);
}

void matnameCopy(char* buf, const std::string& s) {
    size_t n = s.size() < size_t(matprpNameSize - 1) ? s.size() : size_t(matprpNameSize - 1);
    memcpy(buf, s.data(), n);
    buf[n] = 0;
}

// ".sub" for sub-index k when the channel class names its sub-channels; k outside the list adds nothing.
std::string matnameSubSuffix(int32_t clid, int32_t k) {
    const char* sub = KxMatPropSubChannelName(clid, k);
    return sub ? std::string(".") + sub : std::string();
}

std::string matnameRefText(void* obj, int32_t type, int32_t clid, int32_t ident, int32_t sub, const char* name) {
    char buf[matprpNameSize] = {};
    MatnameRef r{type, clid, ident, sub, name};
    matnameAsk(obj, buf, r);
    buf[matprpNameSize - 1] = 0;
    return buf;
}

// Resolves one reference to the type and identifier the render twin reads.
void matnameResolve(void* parent, int32_t type, int32_t ident, const char* name, int32_t* rtype, int32_t* rid) {
    if (type >= 1 && type <= MATPRP_REF_GROUPMAX) {
        *rtype = type;
        *rid = ident;
        return;
    }
    *rtype = 0;
    *rid = 0;
    if (!parent) return;
    if (type == MATPRP_REF_PARAM)
        *rid = int32_t(KxSendMsgA3(parent, KxMATPRPM_RESOLVEPARAM, int16_t(uint32_t(ident) >> 16),
                                   int64_t(ident & 0xFFFF), reinterpret_cast<KxMsgArgs>(intptr_t(1))));
    else if (type == MATPRP_REF_VARIABLE)
        *rid = int32_t(KxSendMsgA3(parent, KxMATPRPM_RESOLVEVARIABLE, reinterpret_cast<intptr_t>(name), 0,
                                   reinterpret_cast<KxMsgArgs>(intptr_t(1))));
}

// ---- shader ids ----

struct MatnameWalk {
    uint8_t* bits; // matnameIdBits bits, bit 0 always taken
    int32_t size;
    void* leftOut;
};

bool matnameValidId(int32_t id) {
    return id >= 1 && id <= MATPRP_MAXSHADERID;
}

bool matnameMarked(const MatnameWalk* w, int32_t id) {
    return matnameValidId(id) && (w->bits[id >> 3] & (1u << (id & 7)));
}

void matnameMark(MatnameWalk* w, int32_t id) {
    if (matnameValidId(id)) w->bits[id >> 3] |= uint8_t(1u << (id & 7));
}

int32_t matnameLowestFree(const MatnameWalk* w) {
    for (int32_t byte = 0; byte < w->size / 8; byte++) {
        if (w->bits[byte] == 0xFF) continue;
        for (int32_t b = 0; b < 8; b++)
            if (!(w->bits[byte] & (1u << b))) return byte * 8 + b;
    }
    return 0;
}

bool matnameWalkOpen(MatnameWalk* w, void* leftOut) {
    w->bits = static_cast<uint8_t*>(KxAllocSilent(matnameIdBits / 8, KxMEMF_CLEAR));
    w->size = matnameIdBits;
    w->leftOut = leftOut;
    if (!w->bits) return false;
    w->bits[0] = 1;
    return true;
}

int32_t matnameShaderId(void* node) {
    KxMatPropData* d = KxMatPropOf(node);
    return d ? d->shaderId : 0;
}

} // namespace

const char* KxMatPropSubChannelName(int32_t clid, int32_t k) {
    if (k <= 0 || !KxClassFind(uint32_t(clid))) return nullptr;
    const char* const* subs = nullptr;
    int32_t count = 0;
    KxGetClassAttrs(uint32_t(clid), KxCHCA_SubNames, &subs, KxCHCA_SubCount, &count, KxTAG_END);
    return subs && k <= count ? subs[k - 1] : nullptr;
}

int64_t KxMatPropGetChannelName(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* buf = reinterpret_cast<char*>(p1);
    if (!buf) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no buffer for the channel name");
    MatnameRef r = matnameRefOf(args);
    void* parent = static_cast<KxMatPropData*>(KxInstData(cl, obj))->parent;
    if (r.type >= 1 && r.type <= MATPRP_REF_GROUPMAX) {
        std::string text;
        if (r.name) text = r.name;
        else if (const char* cn = KxMatPropClassName(uint32_t(r.clid))) text = cn;
        text += matnameSubSuffix(r.clid, r.sub);
        matnameCopy(buf, text);
        return 1;
    }
    if (r.type == MATPRP_REF_PARAM) {
        if (parent) {
            MatnameRef up = r;
            up.ident = r.ident - 65536;
            return matnameAsk(parent, buf, up);
        }
        snprintf(buf, matprpNameSize, "param %d", r.ident);
        return 1;
    }
    if (r.type == MATPRP_REF_VARIABLE) {
        if (parent) return matnameAsk(parent, buf, r);
        snprintf(buf, matprpNameSize, "undef %s", r.name ? r.name : "");
        return 0;
    }
    return 0;
}

int64_t KxMatPropUpdateName(KxClass* cl, void* obj) {
    int32_t custom = 0;
    KxGetAttrs(obj, KxMATPRPA_HasCustomName, &custom, KxTAG_END);
    if (custom) return 1;
    auto* d = static_cast<KxMatPropData*>(KxInstData(cl, obj));
    std::string args;
    if (d->inputCount > 0 && d->inputTypes) {
        args = "(";
        for (int32_t i = 0; i < d->inputCount; i++) {
            if (i) args += ", ";
            args += matnameRefText(obj, d->inputTypes[i], d->inputChannels[i], d->inputIdentifiers[i],
                                   d->inputSubIndices[i], d->inputNames[i]);
        }
        args += ")";
    }
    std::string out = matnameRefText(obj, d->outputType, d->outputChannel, d->outputIdentifier, d->outputSubIndex,
                                     d->outputName);
    const char* word = nullptr;
    int32_t hasOutput = 0;
    KxGetAttrs(obj, KxMATPRPA_Name, &word, KxMATPRPA_HasOutput, &hasOutput, KxTAG_END);
    std::string left, close;
    if (hasOutput) {
        static const char* const ops[] = {"=", "+=", "-=", "*=", "/="};
        int32_t op = d->operation;
        if (op >= 0 && op <= 4) left = out + ops[op];
        else if (op == 5 || op == 6) {
            left = out + (op == 5 ? "=min(" : "=max(") + out + ", ";
            close = ")";
        } else if (op == 7) {
            left = out + "=abs(";
            close = ")";
        } else {
            left = out + "=";
        }
    }
    std::string name = left + (word ? word : "") + args + close;
    if (d->tip) name += std::string(" ") + d->tip;
    if (name.size() > size_t(matprpNameSize - 1)) name.resize(matprpNameSize - 1);
    KxTagItem item{KxRA_Name, 0, reinterpret_cast<intptr_t>(name.c_str())};
    KxInheritTag(cl, obj, KxRM_SET, &item);
    d->flags &= ~MATPRPF_CUSTOMNAME;
    if (d->alsoChanges) {
        const char* now = static_cast<KxObjectHeader*>(obj)->name;
        KxSendMsg(d->alsoChanges, KxMM_CHANGED, KxMATPRPM_RENAMEPROP, now ? now : name.c_str(), KxTAG_END);
    }
    return 1;
}

int64_t KxMatPropExport(void* obj, KxMsgArgs args) {
    int32_t disabled = 0;
    KxGetAttrs(obj, KxMATPRPA_Disabled, &disabled, KxTAG_END);
    if (disabled) return 1;
    auto renderer = reinterpret_cast<intptr_t>(args);
    int64_t r = KxSendMsgA3(obj, KxMATPRPM_BEGINEXPORT, renderer, 0, nullptr);
    if (!r) return 0;
    return KxSendMsgA3(obj, KxMATPRPM_ENDEXPORT, renderer, 0, nullptr);
}

int64_t KxMatPropBeginExport(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* renderer = reinterpret_cast<void*>(p1);
    KxMatPropData* d = KxMatPropOf(obj);
    if (!renderer || !d) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: export without a renderer");
    const int32_t n = d->inputTypes ? d->inputCount : 0;
    int32_t* rtypes = nullptr;
    int32_t* rids = nullptr;
    if (n > 0) {
        rtypes = static_cast<int32_t*>(KxAllocSilent(uint64_t(n) * sizeof(int32_t), KxMEMF_CLEAR));
        rids = static_cast<int32_t*>(KxAllocSilent(uint64_t(n) * sizeof(int32_t), KxMEMF_CLEAR));
        if (!rtypes || !rids) {
            KxFreeMem(rtypes);
            KxFreeMem(rids);
            KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no memory to export %d inputs", n);
        }
    }
    for (int32_t i = 0; i < n; i++)
        matnameResolve(d->parent, d->inputTypes[i], d->inputIdentifiers[i], d->inputNames[i], &rtypes[i], &rids[i]);
    int32_t hasOutput = 0, otype = 0, oid = 0, base = 0;
    KxGetAttrs(obj, KxMATPRPA_HasOutput, &hasOutput, KxTAG_END);
    if (hasOutput) matnameResolve(d->parent, d->outputType, d->outputIdentifier, d->outputName, &otype, &oid);
    KxGetAttrs(obj, KxMATPRPA_RenderLibraryBaseClid, &base, KxTAG_END);
    int64_t r = KxSendMsg3(renderer, KxFRM_BEGINLIBOBJECT, p2, int64_t(base), KxRMPA_Operation, d->operation,
                           KxRMPA_AntiAlias, &d->antiAliasing, KxRMPA_AntiAliasStart, &d->threshold,
                           KxRMPA_OutputType, otype, KxRMPA_OutputChannel, d->outputChannel,
                           KxRMPA_OutputIdentifier, oid, KxRMPA_OutputSubChannel, d->outputSubIndex,
                           KxRMPA_OutputName, d->outputName, KxRMPA_InputCnt, n, KxRMPA_InputTypes, rtypes,
                           KxRMPA_InputChannels, d->inputChannels, KxRMPA_InputIdentifiers, rids,
                           KxRMPA_InputSubChannels, d->inputSubIndices, KxRMPA_InputNames, d->inputNames,
                           KxRMPA_TransformToMappingSpace, (d->flags & MATPRPF_TOMATSPACE) ? 2 : 0,
                           KxRMPA_Normalize, (d->flags & MATPRPF_NORMALIZE) ? 1 : 0, KxRMPA_USamples,
                           d->uSamples, KxRMPA_VSamples, d->vSamples, KxTAG_MORE, args);
    KxFreeMem(rtypes);
    KxFreeMem(rids);
    return r;
}

int64_t KxMatPropEndExport(int64_t p1) {
    auto* renderer = reinterpret_cast<void*>(p1);
    if (!renderer) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: end of export without a renderer");
    return KxSendMsgA3(renderer, KxFRM_ENDLIBOBJECT, 0, 0, nullptr);
}

int64_t KxMatPropNotifyChange(void* obj, KxMsgArgs args) {
    KxMatPropData* d = KxMatPropOf(obj);
    if (!d || !d->alsoChanges) return 1;
    KxSendMsg(d->alsoChanges, KxMM_CHANGED, uint32_t(d->alsoChangesTag), 0, KxTAG_END);
    if (d->shaderChangedMethod)
        KxSendMsgA3(d->alsoChanges, uint32_t(d->shaderChangedMethod), reinterpret_cast<intptr_t>(obj), 0, args);
    return 1;
}

int64_t KxMatPropVisit(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* visitor = reinterpret_cast<void*>(p1);
    KxMatPropData* d = KxMatPropOf(obj);
    if (!visitor || !d) return 0;
    return KxSendMsgA3(visitor, uint32_t(p2), reinterpret_cast<intptr_t>(obj), reinterpret_cast<intptr_t>(d->parent),
                       args);
}

int64_t KxMatPropSetInputs(KxClass* cl, void* obj, KxMsgArgs args) {
    KxMatPropData* d = static_cast<KxMatPropData*>(KxInstData(cl, obj));
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxMATPRPA_InputTypes:
        case KxMATPRPA_InputChannels:
        case KxMATPRPA_InputIdentifiers:
        case KxMATPRPA_InputSubIndices:
        case KxMATPRPA_InputNames: {
            KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
            KxMatPropSetTags(cl, obj, one, true);
            break;
        }
        default: break;
        }
    }
    KxSendMsg(obj, KxMM_CHANGED, KxMATPRPA_InputChannels, 0, KxTAG_END);
    if (d->alsoChanges) KxSendMsg(d->alsoChanges, KxMM_CHANGED, KxMATPRPA_InputChannels, 0, KxTAG_END);
    KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t KxMatPropSetOutput(KxClass* cl, void* obj, KxMsgArgs args) {
    KxMatPropData* d = static_cast<KxMatPropData*>(KxInstData(cl, obj));
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxMATPRPA_OutputType: d->outputType = int32_t(item->value); break;
        case KxMATPRPA_OutputChannel: d->outputChannel = int32_t(item->value); break;
        case KxMATPRPA_OutputIdentifier: d->outputIdentifier = int32_t(item->value); break;
        case KxMATPRPA_OutputSubIndex: d->outputSubIndex = int32_t(item->value); break;
        case KxMATPRPA_OutputName: {
            auto* s = reinterpret_cast<const char*>(item->value);
            if (s != d->outputName) {
                KxStrFree(d->outputName);
                d->outputName = s ? KxStrDup(s) : nullptr;
            }
            break;
        }
        default: break;
        }
    }
    KxSendMsg(obj, KxMM_CHANGED, KxMATPRPA_OutputChannel, 0, KxTAG_END);
    KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    if (d->alsoChanges) KxSendMsg(d->alsoChanges, KxMM_CHANGED, KxMATPRPA_OutputChannel, 0, KxTAG_END);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t KxMatPropSymbolicInputName(void* obj, int64_t p1, KxMsgArgs args) {
    auto* buf = reinterpret_cast<char*>(p1);
    if (!buf) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no buffer for the input name");
    auto i = int32_t(reinterpret_cast<intptr_t>(args));
    const char* const* names = nullptr;
    int32_t n = 0;
    KxGetAttrs(obj, KxMATPRPA_SymbolicInputNames, &names, KxMATPRPA_InputChannelCount, &n, KxTAG_END);
    if (names && i >= 0 && i < n && names[i]) matnameCopy(buf, names[i]);
    else snprintf(buf, matprpNameSize, "Input %d", i);
    return 1;
}

int64_t KxMatPropSymbolicOutputName(void* obj, KxMsgArgs args) {
    auto* buf = static_cast<char*>(args);
    if (!buf) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no buffer for the output name");
    const char* name = nullptr;
    KxGetAttrs(obj, KxMATPRPA_SymbolicOutputName, &name, KxTAG_END);
    matnameCopy(buf, name ? name : "Output");
    return 1;
}

int64_t KxMatPropSetInputSubIndex(void* obj, int64_t p1, KxMsgArgs args) {
    KxMatPropData* d = KxMatPropOf(obj);
    auto i = int32_t(p1);
    auto sub = int32_t(reinterpret_cast<intptr_t>(args));
    if (!d || !d->inputSubIndices || i < 0 || i >= d->inputCount) return reinterpret_cast<intptr_t>(obj);
    d->inputSubIndices[i] = sub;
    KxSendMsg(obj, KxMM_CHANGED, KxMATPRPA_InputSubIndices, sub, KxTAG_END);
    if (d->alsoChanges) KxSendMsg(d->alsoChanges, KxMM_CHANGED, KxMATPRPM_SETINPUTSUBINDEX, 0, KxTAG_END);
    KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t KxMatPropUniqueIdMsg(void* obj, uint32_t method, int64_t p1, KxMsgArgs args) {
    switch (method) {
    case KxMATPRPM_MARKUNIQUEID: {
        auto* w = static_cast<MatnameWalk*>(args);
        auto* node = reinterpret_cast<void*>(p1);
        if (!w || !node || node == w->leftOut) return 0;
        matnameMark(w, matnameShaderId(node));
        return 1;
    }
    case KxMATPRPM_SETUNIQUEID: {
        auto* w = static_cast<MatnameWalk*>(args);
        auto* node = reinterpret_cast<void*>(p1);
        if (!w || !node) return 0;
        int32_t id = matnameShaderId(node);
        // An id outside 1..65535 (from a damaged file) counts as clashing.
        if (!matnameValidId(id) || matnameMarked(w, id)) {
            id = matnameLowestFree(w);
            KxSetAttrs(node, KxMATPRPA_ShaderID, id, KxTAG_END);
        }
        // A kept id is taken too, so that two nodes of the new tree never share one.
        matnameMark(w, id);
        return 1;
    }
    case KxMATPRPM_GETUNIQUEID: {
        MatnameWalk w{};
        if (!matnameWalkOpen(&w, args)) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no memory for the id set");
        KxSendMsgA3(obj, KxMATPRPM_VISIT, reinterpret_cast<intptr_t>(obj), KxMATPRPM_MARKUNIQUEID, &w);
        int32_t id = matnameLowestFree(&w);
        KxFreeMem(w.bits);
        return id;
    }
    case KxMATPRPM_MAKEUNIQUEIDS: {
        MatnameWalk w{};
        if (!matnameWalkOpen(&w, args)) KX_FAIL("kxmatprp", __LINE__, 0, "kxmatprp: no memory for the id set");
        KxSendMsgA3(obj, KxMATPRPM_VISIT, reinterpret_cast<intptr_t>(obj), KxMATPRPM_MARKUNIQUEID, &w);
        if (args) KxSendMsgA3(args, KxMATPRPM_VISIT, reinterpret_cast<intptr_t>(obj), KxMATPRPM_SETUNIQUEID, &w);
        KxFreeMem(w.bits);
        return 1;
    }
    default: return 0;
    }
}

KX_API int32_t KxMatPropFreeShaderId(void* root, void* skip) {
    if (!root) return 0;
    return int32_t(KxSendMsgA3(root, KxMATPRPM_GETUNIQUEID, 0, 0, skip));
}

KX_API int32_t KxMatPropMakeUniqueIds(void* root, void* tree) {
    if (!root || !tree) return 0;
    return int32_t(KxSendMsgA3(root, KxMATPRPM_MAKEUNIQUEIDS, 0, 0, tree));
}
