// kxvsl channel checking of statements, channel listing and renaming, render and time hooks.
#include <cstring>

#include "kx/kxfrbaseids.h"
#include "kx/kxfrengids.h"
#include "kx/kxfrioids.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxvslint.h"

namespace kxvslint {
namespace {
constexpr int32_t vslchanFixedInits = 10;

struct VslChannelEnum {
    void* target;
    uint32_t method;
    KxMsgArgs data;
};

struct VslRename {
    const char* oldName;
    const char* newName;
    bool failed;
};

struct VslForward {
    int64_t p1;
    int64_t p2;
    KxMsgArgs args;
    bool any;
};

bool vslchanUserChannel(int32_t type, int32_t clid, int32_t identifier, const char* name) {
    return type != 0 && type != MATPRP_REF_VARIABLE &&
           (clid == int32_t(KxCLID_VECTORCHANNEL) || clid == int32_t(KxCLID_COLORCHANNEL) ||
            clid == int32_t(KxCLID_FLOATCHANNEL)) &&
           identifier == 0 && name && name[0];
}

bool vslchanSame(const char* a, const char* b) {
    return strcmp(a ? a : "", b ? b : "") == 0;
}

VslCandidate* vslchanMatch(KxList* list, int32_t type, int32_t clid, int32_t identifier, const char* name) {
    for (KxNode* n = list->head; n->succ; n = n->succ) {
        auto* c = reinterpret_cast<VslCandidate*>(n);
        if (c->type == type && c->clid == clid && c->key == identifier && vslchanSame(c->name, name)) return c;
    }
    return nullptr;
}

void vslchanCollect(void* material, void* parent, const VslCheckRules& r, int32_t phase, bool output) {
    KxSendMsg3(parent, KxMPLEVM_ENUMSTACKITEMS, material, r.stackMethod, KxMPLEVA_StackCallDepth, 0, KxTAG_END);
    if (r.phaseChannels && phase != 0)
        // As the engine's 754040/754041 do; the engine class takes no class messages itself.
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, output ? KxPHSYSCM_ENUMPHASEOUTPUTCHANNELS : KxPHSYSCM_ENUMPHASEINPUTCHANNELS,
                         vslPtr(material), KxVSLM_ADDCHANNEL, KxArgWord(phase));
}

void vslchanCheckOutput(void* material, void* node, void* parent, KxList* list, const VslCheckRules& r,
                        int32_t phase) {
    vslchanCollect(material, parent, r, phase, true);
    int32_t type = 0, clid = 0, identifier = 0;
    const char* name = nullptr;
    KxGetAttrs(node, KxMATPRPA_OutputType, &type, KxMATPRPA_OutputChannel, &clid, KxMATPRPA_OutputIdentifier,
               &identifier, KxMATPRPA_OutputName, &name, KxTAG_END);
    bool keep = vslchanMatch(list, type, clid, identifier, name) ||
                (r.userChannels && vslchanUserChannel(type, clid, identifier, name));
    if (!keep) {
        VslCandidate* pick = nullptr;
        int32_t wantType = r.preferReturnValue ? 0 : MATPRP_REF_VARIABLE;
        for (KxNode* n = list->head; n->succ && !pick; n = n->succ) {
            auto* c = reinterpret_cast<VslCandidate*>(n);
            if (c->type == wantType && c->identifier == 0) pick = c;
        }
        if (!pick && list->head->succ) pick = reinterpret_cast<VslCandidate*>(list->head);
        if (pick)
            KxSendMsg(node, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputType, pick->type, KxMATPRPA_OutputChannel, pick->clid,
                      KxMATPRPA_OutputIdentifier, pick->key, KxMATPRPA_OutputName, pick->name, KxTAG_END);
        else
            KxSendMsg(node, KxMATPRPM_SETOUTPUT, KxMATPRPA_OutputType, 1, KxMATPRPA_OutputChannel,
                      KxCLID_COLORCHANNEL, KxMATPRPA_OutputIdentifier, 0, KxMATPRPA_OutputName, "undefined",
                      KxTAG_END);
    }
    vslFreeCandidates(list);
}

// Which candidates may fill an unmatched input.
bool vslchanSuitable(const VslCandidate* c, const VslCheckRules& r, bool params, bool vars, bool positives) {
    if (r.paramsFirst) {
        if (params) return c->type == 0 && c->identifier > 0;
        if (vars) return c->type == MATPRP_REF_VARIABLE;
        return true;
    }
    return !positives || c->type > 0;
}

void vslchanCheckInputs(void* material, void* node, void* parent, KxList* list, const VslCheckRules& r,
                        int32_t phase, int32_t n) {
    auto* values = static_cast<int32_t*>(KxAllocMem(uint64_t(n) * 3 * sizeof(int32_t), KxMEMF_CLEAR));
    auto* names = static_cast<const char**>(KxAllocMem(uint64_t(n) * sizeof(char*), KxMEMF_CLEAR));
    if (!values || !names) {
        KxFreeMem(values);
        KxFreeMem(names);
        return;
    }
    int32_t* types = values;
    int32_t* clids = values + n;
    int32_t* ids = values + 2 * n;
    vslchanCollect(material, parent, r, phase, false);
    int32_t *oldTypes = nullptr, *oldClids = nullptr, *oldIds = nullptr;
    char** oldNames = nullptr;
    KxGetAttrs(node, KxMATPRPA_InputTypes, &oldTypes, KxMATPRPA_InputChannels, &oldClids,
               KxMATPRPA_InputIdentifiers, &oldIds, KxMATPRPA_InputNames, &oldNames, KxTAG_END);
    bool params = false, vars = false, positives = false;
    for (KxNode* k = list->head; k->succ; k = k->succ) {
        auto* c = reinterpret_cast<VslCandidate*>(k);
        params = params || (c->type == 0 && c->identifier > 0);
        vars = vars || c->type == MATPRP_REF_VARIABLE;
        positives = positives || c->type > 0;
    }
    bool changed = false;
    KxNode* cursor = list->head;
    for (int32_t i = 0; i < n; i++) {
        int32_t t = oldTypes ? oldTypes[i] : 0, c = oldClids ? oldClids[i] : 0, id = oldIds ? oldIds[i] : 0;
        const char* name = oldNames ? oldNames[i] : nullptr;
        if (vslchanMatch(list, t, c, id, name) || (r.userChannels && vslchanUserChannel(t, c, id, name))) {
            types[i] = t;
            clids[i] = c;
            ids[i] = id;
            names[i] = name;
            continue;
        }
        changed = true;
        if (!list->head->succ) {
            types[i] = 1;
            clids[i] = int32_t(KxCLID_COLORCHANNEL);
            ids[i] = 0;
            names[i] = "undefined";
            continue;
        }
        VslCandidate* pick = nullptr;
        for (KxNode* k = cursor; k->succ && !pick; k = k->succ)
            if (vslchanSuitable(reinterpret_cast<VslCandidate*>(k), r, params, vars, positives))
                pick = reinterpret_cast<VslCandidate*>(k);
        if (!pick) {
            cursor = list->head; // the input keeps type 0, class 0, identifier 0 and no name
            continue;
        }
        types[i] = pick->type;
        clids[i] = pick->clid;
        ids[i] = pick->key;
        names[i] = pick->name;
        cursor = pick->node.succ->succ ? pick->node.succ : list->head;
    }
    if (changed)
        KxSendMsg(node, KxMATPRPM_SETINPUTS, KxMATPRPA_InputTypes, types, KxMATPRPA_InputChannels, clids,
                  KxMATPRPA_InputIdentifiers, ids, KxMATPRPA_InputNames, names, KxTAG_END);
    vslFreeCandidates(list);
    KxFreeMem(values);
    KxFreeMem(names);
}

// ---- channel listing and renaming ----

int64_t vslchanEnumCb(void* node, VslChannelEnum* e) {
    if (!e) return 0;
    auto kind = [](int32_t clid) {
        int32_t type = 0;
        KxGetClassAttrs(uint32_t(clid), KxCHCA_Type, &type, KxTAG_END);
        return type;
    };
    int32_t hasOutput = 0, type = 0, clid = 0, n = 0;
    const char* name = nullptr;
    int32_t *types = nullptr, *clids = nullptr;
    char** names = nullptr;
    KxGetAttrs(node, KxMATPRPA_HasOutput, &hasOutput, KxMATPRPA_OutputType, &type, KxMATPRPA_OutputChannel, &clid,
               KxMATPRPA_OutputName, &name, KxMATPRPA_InputChannelCount, &n, KxMATPRPA_InputTypes, &types,
               KxMATPRPA_InputChannels, &clids, KxMATPRPA_InputNames, &names, KxTAG_END);
    if (hasOutput && type != 0 && type != MATPRP_REF_VARIABLE)
        if (!KxSendMsgA3(e->target, e->method, vslPtr(name), kind(clid), e->data)) return 0;
    for (int32_t i = 0; types && clids && names && i < n; i++) {
        if (types[i] == 0 || types[i] == MATPRP_REF_VARIABLE) continue;
        if (!KxSendMsgA3(e->target, e->method, vslPtr(names[i]), kind(clids[i]), e->data)) return 0;
    }
    return 1;
}

int64_t vslchanRenameCb(void* node, VslRename* r) {
    if (!r || !r->oldName) return 1;
    int32_t type = 0, n = 0;
    const char* name = nullptr;
    int32_t* types = nullptr;
    char** names = nullptr;
    KxGetAttrs(node, KxMATPRPA_OutputType, &type, KxMATPRPA_OutputName, &name, KxMATPRPA_InputChannelCount, &n,
               KxMATPRPA_InputTypes, &types, KxMATPRPA_InputNames, &names, KxTAG_END);
    if (type != 0 && type != MATPRP_REF_VARIABLE && name && strcmp(name, r->oldName) == 0)
        KxSetAttrs(node, KxMATPRPA_OutputName, r->newName ? r->newName : "", KxTAG_END);
    bool changed = false;
    for (int32_t i = 0; types && names && i < n; i++) {
        if (types[i] == 0 || types[i] == MATPRP_REF_VARIABLE || !names[i] || strcmp(names[i], r->oldName) != 0)
            continue;
        char* copy = KxStrDup(r->newName ? r->newName : "");
        if (!copy) {
            r->failed = true;
            return 0;
        }
        KxStrFree(names[i]);
        names[i] = copy;
        changed = true;
    }
    if (changed) KxSendMsgA3(node, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    return 1;
}

// ---- render and time ----

int64_t vslchanBeginRender(KxClass* cl, void* obj, VslData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxList* children = nullptr;
    int32_t locals = 0, inits = 0;
    KxVECTOR fixed[vslchanFixedInits];
    KxVECTOR* values = nullptr;
    KxVECTOR* allocated = nullptr;
    if (d->root) {
        KxGetAttrs(d->root, KxMPLEVA_Children, &children, KxMPLEVA_StackLocalCount, &locals, KxMPLEVA_InitVarCount,
                   &inits, KxTAG_END);
        if (inits > 0 && locals > 0) {
            if (locals <= vslchanFixedInits) {
                memset(fixed, 0, sizeof fixed);
                values = fixed;
            } else {
                allocated = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(locals) * sizeof(KxVECTOR), KxMEMF_CLEAR));
                if (!allocated) return 0;
                values = allocated;
            }
            KxGetAttrs(d->root, KxMPLEVA_StackLocalInitValues, values, KxTAG_END);
        }
    }
    KxTagItem tags[] = {{KxFRMATA_LocalVarCount, 0, locals},
                        {KxFRMATA_LocalVarValues, 0, vslPtr(values)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, vslPtr(args)},
                        {KxTAG_END, 0, 0}};
    int64_t result = KxInheritA3(cl, obj, KxMATBASEM_BEGINRENDER, p1, p2, tags) ? 1 : 0;
    if (result && children && children->head->succ)
        result = KxSendMsgA3(d->root, KxMATPRPM_EXPORT, 0, 0, reinterpret_cast<void*>(p1)) ? 1 : 0;
    KxFreeMem(allocated);
    return result;
}

int64_t vslchanForwardCb(void* node, uint32_t method, VslForward* f) {
    if (!f) return 0;
    if (KxSendMsgA3(node, method, f->p1, f->p2, f->args)) f->any = true;
    return 1;
}
} // namespace

void vslAddCandidate(KxList* list, int32_t clid, int32_t type, int32_t key, int32_t identifier, const char* name) {
    auto* c = static_cast<VslCandidate*>(KxAllocMem(sizeof(VslCandidate), KxMEMF_CLEAR));
    if (!c) return;
    c->name = KxStrDup(name ? name : "");
    if (!c->name) {
        KxFreeMem(c);
        return;
    }
    c->clid = clid;
    c->type = type;
    c->key = key;
    c->identifier = identifier;
    KxAddTail(list, c);
}

// One check for the material and the library; the rules say where they differ.
int64_t vslCheckChannels(void* material, void* node, KxList* candidates, const VslCheckRules& rules) {
    if (!node) return 1;
    void* parent = nullptr;
    KxGetAttrs(node, KxMATPRPA_Parent, &parent, KxTAG_END);
    if (!parent || !KxObjectIsOfKind(parent, rules.parentClass)) return 1;
    int32_t phase = 0, hasOutput = 0, n = 0;
    KxGetAttrs(node, KxMATPRPA_Phase, &phase, KxMATPRPA_HasOutput, &hasOutput, KxMATPRPA_InputChannelCount, &n,
               KxTAG_END);
    vslFreeCandidates(candidates);
    if (hasOutput) vslchanCheckOutput(material, node, parent, candidates, rules, phase);
    if (n > 0) vslchanCheckInputs(material, node, parent, candidates, rules, phase, n);
    return 1;
}

int64_t vslChanMessage(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args, bool* handled) {
    *handled = true;
    auto* node = reinterpret_cast<void*>(p1);
    switch (method) {
    case KxVSLM_CHECKPROP: {
        static const VslCheckRules rules{KxCLID_MPPHASELEVEL, KxVSLM_ADDSTACKITEMCB, true, true, false, false, false};
        return vslCheckChannels(obj, args, &d->candidates, rules);
    }
    case KxVSLM_ADDSTACKITEMCB: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto type = int32_t(KxTagVal(tags, KxMATPRPA_OutputType, 0));
        auto clid = int32_t(KxTagVal(tags, KxMATPRPA_OutputChannel, 0));
        auto id = int32_t(KxTagVal(tags, KxMATPRPA_OutputIdentifier, p2));
        auto depth = int32_t(KxTagVal(tags, KxMPLEVA_StackCallDepth, 0));
        int32_t key = type != 0 ? id : depth * 65536 + id;
        vslAddCandidate(&d->candidates, clid, type, key, key, reinterpret_cast<const char*>(p1));
        return 1;
    }
    case KxVSLM_ADDCHANNEL: {
        auto clid = uint32_t(vslPtr(args));
        const char* name = nullptr;
        KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
        vslAddCandidate(&d->candidates, int32_t(clid), int32_t(p2) + 1, 0, 0, name);
        return 1;
    }
    case KxMATBASEM_ENUMCHANNELS: {
        VslChannelEnum e{reinterpret_cast<void*>(p1), uint32_t(p2), args};
        return vslEnum(obj, d, obj, KxVSLM_CHANNELENUMCB, &e);
    }
    case KxVSLM_CHANNELENUMCB: return vslchanEnumCb(node, static_cast<VslChannelEnum*>(args));
    case KxMATBASEM_RENAMECHANNELREF: {
        VslRename r{reinterpret_cast<const char*>(p1), static_cast<const char*>(args), false};
        vslEnum(obj, d, obj, KxVSLM_CHANNELRENAMECB, &r);
        return r.failed ? 0 : 1;
    }
    case KxVSLM_CHANNELRENAMECB: return vslchanRenameCb(node, static_cast<VslRename*>(args));
    case KxMATBASEM_BEGINRENDER: return vslchanBeginRender(cl, obj, d, p1, p2, args);
    case KxTTM_TIME:
        if (d->root) KxSetAttrs(d->root, KxMATPRPA_CurrentFrame, int32_t(p2), KxTAG_END);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_BEGINANIM:
        if (d->root) KxSetAttrs(d->root, KxMATPRPA_TotalFrames, int32_t(vslPtr(args)), KxTAG_END);
        return vslPtr(obj);
    case KxTTM_ENUMEXTERNALFILES: {
        VslForward f{p1, p2, args, false};
        vslEnum(obj, d, obj, KxVSLM_EXTFILESCB, &f);
        return 1;
    }
    case KxVSLM_EXTFILESCB: return vslchanForwardCb(node, KxTTM_ENUMEXTERNALFILES, static_cast<VslForward*>(args));
    case KxVSLM_TTAGFORWARDCB: return vslchanForwardCb(node, 70057, static_cast<VslForward*>(args));
    case 70057: {
        VslForward f{p1, p2, args, false};
        vslEnum(obj, d, obj, KxVSLM_TTAGFORWARDCB, &f);
        if (f.any) vslChanged(obj, 70056, 0);
        int64_t super = KxInheritA3(cl, obj, method, p1, p2, args);
        return super || f.any ? 1 : 0;
    }
    default: *handled = false; return 0;
    }
}
} // namespace kxvslint
