// kxprilay material evaluation: a pool of quick-evaluation render engines per layer, loaded with the
// project's materials and user channels and with the scene built in, and the filter that builds it.
#include "kx/kxfrbaseids.h"
#include "kx/kxfrengids.h"
#include "kx/kxlevelids.h"
#include "kx/kxlightids.h"
#include "kx/kxmatids.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxraytrids.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeids.h"
#include "kx/kxusrchnids.h"
#include "kxprilayint.h"

namespace {

constexpr uint32_t matevalMappingClass = 514;
constexpr uint32_t matevalSubdivUVSetClass = 2281;

// Fields after the node links are read by the primitives that evaluate.
struct MatevalHandle {
    KxNode node;
    void* engine; // owned
    int64_t evalMessage;
    void* prepared;
    int64_t setObjectMessage;
    int64_t materialsCount;
    int64_t channelsCount;
};

MatevalHandle* matevalNewHandle() {
    auto* h = static_cast<MatevalHandle*>(KxAllocMem(sizeof(MatevalHandle), KxMEMF_CLEAR));
    if (!h) return nullptr;
    int32_t renderer = int32_t(KxCLID_RAYTRACER);
    h->engine = KxObjectCreate(KxCLID_FRENGINE, KxFREA_RenderSystems, &renderer, KxFREA_RenderSystemCount, 1,
                               KxFRA_RenderMode, 3, KxFRA_CurrentCameraDefined, 2, KxTAG_END);
    if (!h->engine) {
        KxFreeMem(h);
        return nullptr;
    }
    h->evalMessage = KxFRM_QUICKEVAL;
    h->setObjectMessage = KxFRM_SETEVALOBJ;
    h->materialsCount = h->channelsCount = -1;
    return h;
}

int64_t matevalChangeCount(void* layer) {
    int32_t n = 0;
    if (layer) KxGetAttrs(layer, KxOLAYA_ChangeCount, &n, KxTAG_END);
    return n;
}

// Sends every member of a list layer to the engine inside a library of the given class.
bool matevalLoadLibrary(void* engine, void* layer, uint32_t libraryClass, uint32_t method,
                        KxTagItem* memberTags) {
    if (!KxSendMsgA3(engine, KxFRM_BEGINLIBRARY, 0, 0, KxArgWord(libraryClass))) return false;
    KxOlaySelf(layer, KxOLAYM_LOCKSHARED);
    KxTagItem walk[] = {
        {KxRA_TargetMethod, 0, int64_t(method)}, {KxTAG_MORE, 0, KxOlayPtr(memberTags)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(layer, KxLLAYM_OOENUM, 0, 0, walk);
    KxOlaySelf(layer, KxOLAYM_RELEASE);
    return KxSendMsgA3(engine, KxFRM_ENDLIBRARY, 0, 0, KxArgWord(libraryClass)) != 0;
}

struct MatevalOffer {
    void* engine;
    bool accepted;
};

int64_t matevalOfferHook(void* o, int64_t data) {
    auto* offer = reinterpret_cast<MatevalOffer*>(data);
    if (KxSendMsgA3(offer->engine, KxFRM_SETEVALOBJ, 0, 0, o)) {
        offer->accepted = true;
        return 0;
    }
    return 1;
}

bool matevalBuild(void* obj, KxPrimLayData* d, MatevalHandle* h, void* level, int64_t n, KxTagItem* tags) {
    void* engine = h->engine;
    void* channels = d->userChannels;
    int64_t channelsNow = matevalChangeCount(channels);
    int64_t materialsNow = matevalChangeCount(d->materials);
    if (channels && channelsNow != h->channelsCount) {
        KxTagItem member[] = {{KxUSERCHNA_Renderer, 0, KxOlayPtr(engine)}, {KxTAG_END, 0, 0}};
        if (!matevalLoadLibrary(engine, channels, KxCLID_FRDYNAMICCHANNEL, KxUSERCHNM_RENDER, member))
            return false;
        h->channelsCount = channelsNow;
    }
    if (d->materials && materialsNow != h->materialsCount) {
        KxTagItem member[] = {
            {KxMATBASEA_Renderer, 0, KxOlayPtr(engine)}, {KxMATBASEA_RenderAll, 0, 1}, {KxTAG_END, 0, 0}};
        if (!matevalLoadLibrary(engine, d->materials, KxCLID_FRMATBASE, KxMATBASEM_RENDER, member))
            return false;
        h->materialsCount = materialsNow;
    }
    KxTagItem render[] = {{KxPRIMA_RenderEngine, 0, KxOlayPtr(engine)},
                          {KxPRIMA_RenderFilter, 0, KxOlayPtr(obj)},
                          {KxPRIMA_RenderFilterMth, 0, int64_t(KxPLAYM_MATEVALOBJECT)},
                          {KxPRIMA_RenderMode, 0, 1},
                          {KxPRIMA_GlobalRenderQuality, 0, -2},
                          {KxPLAYA_CurrentLevel, 0, KxOlayPtr(level)},
                          {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINWORLD, 0, 0, nullptr)) return false;
    if (!KxSendMsgA3(d->root, KxPRIMM_RENDER, KxOlayPtr(render), 0, nullptr)) return false;
    if (!KxSendMsgA3(engine, KxFRM_ENDWORLD, 0, 0, nullptr)) return false;
    MatevalOffer offer{engine, false};
    KxSendMsg(level, KxPRIMM_ENUM, KxRA_Hook, &matevalOfferHook, KxRA_HookData, &offer, KxTAG_END);
    if (!offer.accepted) return false;
    void* in = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxPRIMA_MatEvalInChannels, 0) : 0);
    void* out = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxPRIMA_MatEvalOutChannels, 0) : 0);
    h->prepared = reinterpret_cast<void*>(KxSendMsgA3(engine, KxFRM_PREPAREQUICKEVAL, KxOlayPtr(in), n, out));
    return h->prepared != nullptr;
}

int64_t matevalBegin(void* obj, KxPrimLayData* d, void* level, int64_t n, KxTagItem* tags) {
    if (!level) level = d->root;
    if (!level) return 0;
    auto* h = static_cast<MatevalHandle*>(KxRemHead(&d->quickEvalPool));
    if (!h) h = matevalNewHandle();
    if (!h) return 0;
    if (matevalBuild(obj, d, h, level, n, tags)) return KxOlayPtr(h);
    KxSendMsgA3(h->engine, KxFRM_RESET, 0, 0, nullptr);
    h->prepared = nullptr;
    h->materialsCount = h->channelsCount = 0;
    KxAddHead(&d->quickEvalPool, &h->node);
    return 0;
}

int64_t matevalEnd(void* obj, KxPrimLayData* d, MatevalHandle* h) {
    if (!h) return KxOlayPtr(obj);
    KxSendMsgA3(h->engine, KxFRM_ENDQUICKEVAL, 0, 0, h->prepared);
    h->prepared = nullptr;
    KxAddHead(&d->quickEvalPool, &h->node);
    return KxOlayPtr(obj);
}

// L itself, an ancestor of L or a descendant of L.
bool matevalOnPath(void* o, void* level) {
    if (o == level) return true;
    for (void* p = level; p;) {
        void* parent = nullptr;
        KxGetAttrs(p, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent == o) return true;
        p = parent;
    }
    for (void* p = o; p;) {
        void* parent = nullptr;
        KxGetAttrs(p, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent == level) return true;
        p = parent;
    }
    return false;
}

int64_t matevalFilter(void* o, KxTagItem* tags) {
    if (!o || !tags) return 0;
    if (KxObjectIsOfKind(o, matevalMappingClass) || KxObjectIsOfKind(o, matevalSubdivUVSetClass)) return 1;
    if (KxObjectIsOfKind(o, KxCLID_LIGHTSOURCE)) return 0;
    void* engine = reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0));
    void* level = reinterpret_cast<void*>(KxTagVal(tags, KxPLAYA_CurrentLevel, 0));
    if (KxObjectIsOfKind(o, KxCLID_LEVEL)) {
        if (!matevalOnPath(o, level)) return 0;
        int32_t children = 0;
        KxGetAttrs(o, KxLEVA_SubCount, &children, KxTAG_END);
        if (children) return 2;
    }
    if (!engine) return -1;
    // The id was given when the object was made: nothing is handed out here.
    KxTagItem atom[] = {{KxFRHA_Identifier, 0, KxPrimRenderId(o)}, {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINLEVEL, KxCLID_FRATOM, 0, atom)) return -1;
    const char* uvMap = nullptr;
    KxGetAttrs(o, KxPRIMA_UVTextureMap, &uvMap, KxTAG_END);
    if (uvMap && *uvMap && !KxSendMsgA3(o, KxPRIMM_RENDERUVMAP, KxOlayPtr(tags), 0, nullptr)) return -1;
    const uint32_t attrs[3] = {KxPRIMA_Color, KxPRIMA_Reflection, KxPRIMA_Illumination};
    const int32_t names[3] = {KxPlayChannelColor, KxPlayChannelReflection, KxPlayChannelIllumination};
    for (int32_t i = 0; i < 3; i++) {
        double value[3] = {};
        const char* name = KxPlayChannelName(names[i]);
        if (KxGetAttrs(o, attrs[i], value, KxTAG_END) != 0) continue;
        if (KxSendMsgA3(o, KxPRIMM_HASPOINTWISERENDERPROPERTY, 0, 0, const_cast<char*>(name))) continue;
        KxTagItem channel[] = {{KxFRMCHNA_Channel, 0, KxOlayPtr(name)},
                               {KxFRMCHNA_Value, 0, KxOlayPtr(value)},
                               {KxFRMA_Priority, 0, 1},
                               {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(engine, 754016, KxCLID_FRMAPCHN, 0, channel)) return -1;
        if (!KxSendMsgA3(engine, 754017, 0, 0, nullptr)) return -1;
    }
    return KxSendMsgA3(engine, KxFRM_ENDLEVEL, 0, 0, nullptr) ? 0 : -1;
}

} // namespace

void KxPlayFreeQuickEvalPool(KxPrimLayData* d) {
    while (auto* h = static_cast<MatevalHandle*>(KxRemHead(&d->quickEvalPool))) {
        if (h->engine) KxObjectDelete(h->engine);
        KxFreeMem(h);
    }
}

int64_t KxPlayMatEvalMessage(void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxPLAYM_BEGINMATEVALEXT:
        return matevalBegin(obj, d, reinterpret_cast<void*>(p1), p2, static_cast<KxTagItem*>(args));
    case KxPLAYM_ENDMATEVALEXT: return matevalEnd(obj, d, static_cast<MatevalHandle*>(args));
    case KxPLAYM_MATEVALOBJECT:
        return matevalFilter(reinterpret_cast<void*>(p1), reinterpret_cast<KxTagItem*>(p2));
    default: *handled = false; return 0;
    }
}
