// kxprim render extras: the UV and caustics maps of an object that asks for them, and the constant
// material channels of the class's tag bindings and of the object's own channels.
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshapeids.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kx/kxusrchnids.h"
#include "kxprimint.h"

namespace {

int32_t renderAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

bool renderHasText(void* obj, uint32_t tag) {
    const char* text = nullptr;
    KxGetAttrs(obj, tag, &text, KxTAG_END);
    return text && *text;
}

int64_t renderUVMap(void* obj, KxTagItem* tags) {
    bool forced =
        tags && KxTagVal(tags, KxPRIMA_ForceUVMap, 0) != 0 && renderAttr(obj, KxPRIMA_HasRenderGeometry);
    if (!forced && !renderHasText(obj, KxPRIMA_UVTextureMap) &&
        !renderHasText(obj, KxPRIMA_UVDisplacementMap))
        return 1;
    return KxSendMsgA3(obj, KxPRIMM_RENDERUVMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr) ? 1 : 0;
}

int64_t renderCaustics(void* obj, KxTagItem* tags) {
    bool enabled = tags && (KxTagVal(tags, KxPRIMA_RTEnableFlags, 0) & 1);
    if (!enabled || !renderAttr(obj, KxPRIMA_HasRenderGeometry)) return 1;
    bool forced = KxTagVal(tags, KxPRIMA_CausticsMaterialCallback, 0) != 0;
    bool asked = renderAttr(obj, KxPRIMA_CausticsW) && renderAttr(obj, KxPRIMA_CausticsH) &&
                 renderAttr(obj, KxPRIMA_CausticsOn);
    if (!asked && !forced) return 1;
    return KxSendMsgA3(obj, KxPRIMM_RENDERCAUSTICSMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr) ? 1 : 0;
}

// A material value the object holds itself, handed to the engine as a constant channel of the given
// name (null: the name of the channel class) unless the object holds it point-wise.
int64_t renderConstantChannel(void* obj, void* engine, uint32_t tag, uint32_t pointwise,
                              uint32_t channelClass, const char* name = nullptr) {
    if (!KxSendMsgA3(obj, KxTTM_FINDTAG, 0, 0, KxArgWord(tag))) return 1;
    double value[3] = {0, 0, 0};
    KxGetAttrs(obj, tag, value, KxTAG_END);
    if (!name) KxGetClassAttrs(channelClass, KxRCA_Name, &name, KxTAG_END);
    if (!name || !*name) return 1;
    if (KxSendMsgA3(obj, KxPRIMM_HASPOINTWISERENDERPROPERTY, 0, 0, const_cast<char*>(name))) return 1;
    if (pointwise && KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(pointwise))) return 1;
    KxTagItem map[] = {{KxFRMCHNA_Channel, 0, reinterpret_cast<intptr_t>(name)},
                       {KxFRMCHNA_Value, 0, reinterpret_cast<intptr_t>(value)},
                       {KxFRMA_Priority, 0, 1},
                       {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, KxCLID_FRMAPCHN, 0, map)) return 0;
    return KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, nullptr) ? 1 : 0;
}

// The point-wise tag of a user channel's tag, as the user channel class gives it; 0 while that class
// is not registered.
uint32_t renderUserPointwise(uint32_t tag) {
    if (!KxClassFind(KxCLID_USERCHANNEL)) return 0;
    return uint32_t(KxSendClassMsgA3(KxCLID_USERCHANNEL, KxUSERCHNCM_TOPOINTWISE, 0, 0, KxArgWord(tag)));
}

} // namespace

int64_t KxPrimRenderExtras(void* obj, KxPrimData* d, void* engine, KxTagItem* renderTags) {
    if (!renderUVMap(obj, renderTags)) return 0;
    if (!renderCaustics(obj, renderTags)) return 0;
    uint32_t tag = 0, pointwise = 0, channelClass = 0;
    for (int32_t i = 0; KxPrimBindingAt(i, &tag, &pointwise, &channelClass); i++)
        if (!renderConstantChannel(obj, engine, tag, pointwise, channelClass)) return 0;
    for (KxNode* n = d->channels ? d->channels->head : nullptr; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxPrimChannel*>(n);
        if (!c->node.name) continue;
        const auto ctag = uint32_t(c->tag);
        if (!renderConstantChannel(obj, engine, ctag, renderUserPointwise(ctag), 0, c->node.name)) return 0;
    }
    return 1;
}
