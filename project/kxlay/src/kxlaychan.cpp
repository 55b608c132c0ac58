// kxlayer: user channels for the channel names that the scene, materials and effects use but that are
// neither built-in render channels nor user channels of the project.
#include <cstring>

#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxfrioids.h"
#include "kx/kxmatids.h"
#include "kx/kxoutrec.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxrspec.h"
#include "kx/kxusrchnids.h"
#include "kxlayint.h"

namespace {

constexpr int32_t chanMaxBuiltins = 100;
constexpr size_t chanNameSize = 64;
constexpr int32_t chanTypeFloat = 2;
constexpr int32_t chanTypeVector = 10;

// Names of the built-in render channels, read once for the class.
struct ChanBuiltins {
    bool read;
    int32_t count;
    char names[chanMaxBuiltins][chanNameSize];
};
ChanBuiltins chanBuiltins;

void chanReadBuiltins() {
    if (chanBuiltins.read || !KxClassFind(KxCLID_RAYSAMPLE)) return;
    chanBuiltins.read = true;
    int32_t n = 0;
    const uint32_t* clids = nullptr;
    KxGetClassAttrs(KxCLID_RAYSAMPLE, KxRAYSMPCA_StaticChannelCount, &n, KxRAYSMPCA_StaticChannelClids,
                    &clids, KxTAG_END);
    if (!clids || n <= 0) return;
    if (n > chanMaxBuiltins) n = chanMaxBuiltins;
    for (int32_t i = 0; i < n; i++) {
        const char* name = nullptr;
        KxGetClassAttrs(clids[i], KxRCA_Name, &name, KxTAG_END);
        if (!name || std::strlen(name) >= chanNameSize) continue;
        std::strcpy(chanBuiltins.names[chanBuiltins.count++], name);
    }
}

bool chanIsBuiltin(const char* name) {
    chanReadBuiltins();
    for (int32_t i = 0; i < chanBuiltins.count; i++)
        if (!std::strcmp(chanBuiltins.names[i], name)) return true;
    return false;
}

int64_t chanAdd(const char* name, int32_t type, void* layer) {
    if (!name || !*name) return 1;
    if (!layer) return 0;
    auto* found =
        reinterpret_cast<void*>(KxSendMsgA3(layer, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>(name)));
    if (found) {
        if (type == chanTypeFloat || type == 0) return 1;
        int32_t made = 0;
        KxGetAttrs(found, KxUSERCHNA_ChannelClass, &made, KxTAG_END);
        if (made != int32_t(KxCLID_FLOATCHANNEL)) return 1;
        KxSendMsgA3(layer, KxOLAYM_REMOVE, 0, 0, found);
    }
    if (chanIsBuiltin(name)) return 1;
    uint32_t clid = type == chanTypeFloat    ? KxCLID_USERFLOATCHANNEL
                    : type == chanTypeVector ? KxCLID_USERVECTORCHANNEL
                                             : KxCLID_USERCOLORCHANNEL;
    void* channel = KxObjectCreate(clid, KxRA_Name, name, KxTAG_END);
    if (!channel) return 0;
    KxSendMsgA3(layer, KxOLAYM_INSERT, 0, 0, channel);
    return 1;
}

int64_t chanSectionBit(void* filer, const char* chunk) {
    int64_t index = KxSendMsgA3(filer, KxFIRM_FETCHSECTIONBIT, 0, 0, KxArgWord(KxFilerMakeId(chunk)));
    return index >= 0 && index < 32 ? int64_t(1) << index : 0;
}

struct ChanWalk {
    uint32_t method;
    void* channels;
};

int64_t chanHook(void* object, int64_t data) {
    auto* w = reinterpret_cast<ChanWalk*>(data);
    KxSendMsgA3(object, w->method, KxLayPtr(kxLayClass), KxLAYCM_ADDCHANNEL, w->channels);
    return 1;
}

void chanAskLayer(void* layer, uint32_t method, void* channels) {
    if (!layer) return;
    KxLayLockShared(layer);
    ChanWalk walk{method, channels};
    KxSendMsg(layer, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &chanHook, KxRA_HookData, &walk, KxTAG_END);
    KxLayRelease(layer);
}

void chanAskScene(void* prims, void* channels) {
    if (!prims) return;
    KxLayLockShared(prims);
    void* root = nullptr;
    KxGetAttrs(prims, KxPLAYA_Root, &root, KxTAG_END);
    ChanWalk walk{KxPRIMM_ENUMCHANNELS, channels};
    if (root)
        KxSendMsg(root, KxPRIMM_ENUM, KxRA_Hook, reinterpret_cast<KxPrimHook>(&chanHook), KxRA_HookData,
                  &walk, KxTAG_END);
    KxLayRelease(prims);
}

// A render output's bindings: each channel name with the type its channel class gives.
int64_t chanOutputHook(void* output, int64_t data) {
    auto* channels = reinterpret_cast<void*>(data);
    KxList* bindings = nullptr;
    KxGetAttrs(output, KxOUTPA_BindingList, &bindings, KxTAG_END);
    for (KxNode* n = bindings ? bindings->head : nullptr; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxOutputBinding*>(n);
        int32_t type = 0;
        if (b->rayClid) KxGetClassAttrs(b->rayClid, KxCHCA_Type, &type, KxTAG_END);
        chanAdd(b->rayName, type, channels);
    }
    return 1;
}

// A render settings object's outline, trace and antialiasing channels; a failed creation ends its scan.
int64_t chanSpecHook(void* spec, int64_t data) {
    auto* channels = reinterpret_cast<void*>(data);
    char* outline = nullptr;
    KxList* trace = nullptr;
    KxList* aa = nullptr;
    KxGetAttrs(spec, KxSPCA_OutLineChannelName, &outline, KxSPCA_TraceChannels, &trace, KxSPCA_AAChannels,
               &aa, KxTAG_END);
    if (!chanAdd(outline, 0, channels)) return 1;
    for (KxNode* n = trace ? trace->head : nullptr; n && n->succ; n = n->succ) {
        auto* t = reinterpret_cast<KxTraceChannelBinding*>(n);
        if (!chanAdd(t->ColourChannel, 0, channels) ||
            !chanAdd(t->DirectionChannel, chanTypeVector, channels))
            return 1;
    }
    for (KxNode* n = aa ? aa->head : nullptr; n && n->succ; n = n->succ)
        if (!chanAdd(n->name, 0, channels)) return 1;
    return 1;
}

void chanAskEach(void* layer, int64_t (*hook)(void*, int64_t), void* channels) {
    if (!layer) return;
    KxLayLockShared(layer);
    KxSendMsg(layer, KxOLAYM_ENUMOBJECTS, KxRA_Hook, hook, KxRA_HookData, channels, KxTAG_END);
    KxLayRelease(layer);
}

int64_t chanAddMissing(KxLayData* d, int64_t mask) {
    void* channels = d->userChannels;
    if (!channels || !d->filer) return 1;
    if (!mask) mask = ~int64_t(0);
    KxLayLock(channels);
    KxSendMsgA3(channels, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
    int32_t before = 0, after = 0;
    KxSetAttrs(channels, KxOLAYA_ChangeCallbacks, 0, KxTAG_END);
    KxGetAttrs(channels, KxOLAYA_ChangeCount, &before, KxTAG_END);
    if (mask & chanSectionBit(d->filer, "ROBJ")) chanAskScene(d->prims, channels);
    if (mask & chanSectionBit(d->filer, "RMAT"))
        chanAskLayer(d->materials, KxMATBASEM_ENUMCHANNELS, channels);
    if (mask & chanSectionBit(d->filer, "REIF"))
        chanAskLayer(d->imageEffects, KxPEFMM_ENUMCHANNELS, channels);
    if (mask & chanSectionBit(d->filer, "REPF"))
        chanAskLayer(d->particleEffects, KxPEFMM_ENUMCHANNELS, channels);
    if (mask & chanSectionBit(d->filer, "ROUT")) chanAskEach(d->outputs, &chanOutputHook, channels);
    if (mask & chanSectionBit(d->filer, "RSPC")) chanAskEach(d->renderSettings, &chanSpecHook, channels);
    KxGetAttrs(channels, KxOLAYA_ChangeCount, &after, KxTAG_END);
    KxSetAttrs(channels, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    KxLayRelease(channels);
    KxSendMsgA3(channels, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
    if (after != before) KxLayNotify(channels, KxOLAYM_INSERT, 0);
    return 1;
}

} // namespace

int64_t KxLayChannelClassMessage(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled) {
    *handled = method == KxLAYCM_ADDCHANNEL;
    return *handled ? chanAdd(reinterpret_cast<const char*>(p1), int32_t(p2), args) : 0;
}

int64_t KxLayChannelMessage(KxLayData* d, uint32_t method, int64_t p3, bool* handled) {
    *handled = method == KxLAYM_ADDMISSINGCHANNELS;
    return *handled ? chanAddMissing(d, p3) : 0;
}
