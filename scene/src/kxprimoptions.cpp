// kxprim display options: bits of the extra-flag word and bytes of the second byte-option word, the wire
// class's names for them, and the wire update they ask for once the tag loop is done.
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

// What a change of the option asks for afterwards.
enum OptionsAfter : uint8_t {
    optionsNothing,
    optionsRequest1,   // wire-update request 1
    optionsWire0,      // KxPRIMM_UPDATEWIRE, argument 0
    optionsWireColors, // KxPRIMM_UPDATEWIRE, argument 70056
};

struct OptionsDisplay {
    uint32_t tag;
    uint32_t word;
    bool isByte;
    uint32_t where; // byte number or bit mask
    OptionsAfter after;
};

const OptionsDisplay optionsDisplay[] = {
    {KxPRIMA_SelectiveVisibility, KxPRIMA_ByteOptions2, true, 3, optionsNothing},
    {KxPRIMA_RenderControlPoly, KxPRIMA_ByteOptions2, true, 2, optionsNothing},
    {KxPRIMA_EvalMaterialWithNormal, KxPRIMA_ExtraFlags, false, 0x80, optionsWireColors},
    {KxPRIMA_NotSaved, KxPRIMA_ExtraFlags, false, 0x200, optionsNothing},
    {KxPRIMA_TextureIsImage, KxPRIMA_ExtraFlags, false, 0x400, optionsNothing},
    {KxPRIMA_HideBoundingBox, KxPRIMA_ExtraFlags, false, 0x800, optionsNothing},
    {KxPRIMA_HideRotateHandle, KxPRIMA_ExtraFlags, false, 0x1000, optionsNothing},
    {KxPRIMA_HideCoordSys, KxPRIMA_ExtraFlags, false, 0x2000, optionsNothing},
    {KxPRIMA_HideGeometry, KxPRIMA_ExtraFlags, false, 0x4000, optionsNothing},
    {KxPRIMA_NoShading, KxPRIMA_ExtraFlags, false, 0x8000, optionsWire0},
    {KxPRIMA_RenderCovers, KxPRIMA_ExtraFlags, false, 0x10000, optionsRequest1},
    {KxPRIMA_HideEditModeRotateHandle, KxPRIMA_ExtraFlags, false, 0x20000, optionsNothing},
    {KxPRIMA_HideEditModeCoordSys, KxPRIMA_ExtraFlags, false, 0x40000, optionsNothing},
    {KxPRIMA_UseVertexColors, KxPRIMA_ExtraFlags, false, 0x80000, optionsWireColors},
    {KxPRIMA_RenderAsBoundingBox, KxPRIMA_ExtraFlags, false, 0x100000, optionsRequest1},
    {KxPRIMA_DrawOnlySelected, KxPRIMA_ExtraFlags, false, 0x200000, optionsNothing},
    {KxPRIMA_ShowName, KxPRIMA_ExtraFlags, false, 0x400000, optionsRequest1},
    {KxPRIMA_DrawOnlyProfile, KxPRIMA_ExtraFlags, false, 0x800000, optionsRequest1},
};

struct OptionsAlias {
    uint32_t wire, own;
};

const OptionsAlias optionsAliases[] = {
    {KxWIREA_WireQuality, KxPRIMA_WireQuality},
    {KxWIREA_WireQuality2, KxPRIMA_WireQuality2},
    {KxWIREA_ShadedQuality, KxPRIMA_ShadedQuality},
    {KxWIREA_TextureQuality, KxPRIMA_TextureQuality},
    {KxWIREA_HideBoundingBox, KxPRIMA_HideBoundingBox},
    {KxWIREA_HideRotateHandle, KxPRIMA_HideRotateHandle},
    {KxWIREA_HideCoordSys, KxPRIMA_HideCoordSys},
    {KxWIREA_RenderControlPoly, KxPRIMA_RenderControlPoly},
    {KxWIREA_HideGeometry, KxPRIMA_HideGeometry},
    {KxWIREA_NoShading, KxPRIMA_NoShading},
    {KxWIREA_RenderCovers, KxPRIMA_RenderCovers},
    {KxWIREA_HideEditModeRotateHandle, KxPRIMA_HideEditModeRotateHandle},
    {KxWIREA_HideEditModeCoordSys, KxPRIMA_HideEditModeCoordSys},
    {KxWIREA_UseVertexColors, KxPRIMA_UseVertexColors},
    {KxWIREA_RenderAsBoundingBox, KxPRIMA_RenderAsBoundingBox},
    {KxWIREA_DrawOnlySelected, KxPRIMA_DrawOnlySelected},
    {KxWIREA_SelectiveVisibility, KxPRIMA_SelectiveVisibility},
};

const OptionsDisplay* optionsFind(uint32_t tag) {
    for (const OptionsDisplay& o : optionsDisplay)
        if (o.tag == tag) return &o;
    return nullptr;
}

uint32_t optionsWord(KxClass* cl, void* obj, uint32_t word) {
    int64_t value = 0;
    KxTagItem q[] = {{word, 0, reinterpret_cast<intptr_t>(&value)}, {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) == 0 ? uint32_t(value) : 0;
}

} // namespace

uint32_t KxPrimOptionAlias(uint32_t tag) {
    for (const OptionsAlias& a : optionsAliases)
        if (a.wire == tag) return a.own;
    return tag;
}

bool KxPrimOptionSetTag(KxClass* cl, void* obj, const KxTagItem* item, bool creating, int32_t* wireRequest) {
    switch (item->tag) {
    case KxWIREA_HiddenVisibility: {
        if (creating) return false;
        KxTagItem q[] = {{KxPRIMA_HiddenVisibility, 0, item->value}, {KxTAG_END, 0, 0}};
        KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
        return true;
    }
    default: break;
    }
    const OptionsDisplay* o = optionsFind(item->tag);
    if (!o) return false;
    uint32_t word = optionsWord(cl, obj, o->word);
    if (o->isByte) {
        uint32_t shift = 8 * o->where;
        word = (word & ~(0xFFu << shift)) | (uint32_t(item->value & 0xFF) << shift);
    } else {
        word = item->value ? (word | o->where) : (word & ~o->where);
    }
    if (word) {
        KxTagItem q[] = {{o->word, 0, int32_t(word)}, {KxTAG_END, 0, 0}};
        KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
    } else {
        KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(o->word));
    }
    switch (o->after) {
    case optionsRequest1: *wireRequest = 1; break;
    case optionsWire0: KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0)); break;
    case optionsWireColors:
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
        break;
    default: break;
    }
    return true;
}

bool KxPrimOptionGetTag(KxClass* cl, void* obj, KxTagItem* item, int64_t* result) {
    auto* out = reinterpret_cast<int32_t*>(item->value);
    if (item->tag == KxWIREA_HiddenVisibility) {
        // Only the object's own value; nothing inherited under this name.
        KxTagItem q[] = {{KxPRIMA_HiddenVisibility, 0, item->value}, {KxTAG_END, 0, 0}};
        if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, q)) *result = reinterpret_cast<intptr_t>(item);
        return true;
    }
    const OptionsDisplay* o = optionsFind(item->tag);
    if (!o) return false;
    uint32_t word = optionsWord(cl, obj, o->word);
    if (out) *out = o->isByte ? int32_t((word >> (8 * o->where)) & 0xFF) : ((word & o->where) ? 1 : 0);
    return true;
}

void KxPrimOptionFinish(void* obj, int32_t wireRequest) {
    if (wireRequest == 2) KxSendMsgA3(obj, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMA_Points));
    if (wireRequest >= 1) KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
}
