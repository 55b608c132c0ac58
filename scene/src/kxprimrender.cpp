// kxprim render extras: the caustics map of an object that asks for one and the constant material
// channels of the class's tag bindings.
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

int32_t renderAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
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

// A material value the object holds itself, handed to the engine as a constant channel.
int64_t renderConstantChannel(void* obj, void* engine, uint32_t tag, uint32_t pointwise,
                              uint32_t channelClass) {
    if (!KxSendMsgA3(obj, KxTTM_FINDTAG, 0, 0, KxArgWord(tag))) return 1;
    double value[3] = {0, 0, 0};
    KxGetAttrs(obj, tag, value, KxTAG_END);
    char* name = nullptr;
    KxGetClassAttrs(channelClass, KxRCA_Name, &name, KxTAG_END);
    if (!name) return 1;
    if (KxSendMsgA3(obj, KxPRIMM_HASPOINTWISERENDERPROPERTY, 0, 0, name)) return 1;
    if (pointwise && KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(pointwise))) return 1;
    KxTagItem map[] = {{KxFRMCHNA_Channel, 0, reinterpret_cast<intptr_t>(name)},
                       {KxFRMCHNA_Value, 0, reinterpret_cast<intptr_t>(value)},
                       {KxFRMA_Priority, 0, 1},
                       {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, KxCLID_FRMAPCHN, 0, map)) return 0;
    return KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, nullptr) ? 1 : 0;
}

} // namespace

int64_t KxPrimRenderExtras(void* obj, void* engine, KxTagItem* renderTags) {
    if (!renderCaustics(obj, renderTags)) return 0;
    uint32_t tag = 0, pointwise = 0, channelClass = 0;
    for (int32_t i = 0; KxPrimBindingAt(i, &tag, &pointwise, &channelClass); i++)
        if (!renderConstantChannel(obj, engine, tag, pointwise, channelClass)) return 0;
    return 1;
}
