// kxpopaef: base of the effects drawn per particle in the phase "Post particles".
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct PopaefData {
    int32_t active; // a particle system uses the effect in this render
};
static_assert(std::is_trivially_copyable_v<PopaefData>, "instance data is copied byte-wise");

KxClass* popaefClass = nullptr;
int32_t popaefPhase = -1;
const char* popaefNoChannels[] = {nullptr};

inline PopaefData* popaefDataOf(void* obj) {
    return static_cast<PopaefData*>(KxInstData(popaefClass, obj));
}

int64_t popaefSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PopaefData* d = popaefDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPPEA_Active) {
            d->active = int32_t(item->value);
            continue;
        }
        if ((item->tag >= KxPPEA_PlaneX && item->tag <= KxPPEA_FramePlaneHeight) ||
            item->tag == KxPPEA_Projection || item->tag == KxPPEA_HandleIndex)
            continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

template <class T> void popaefPut(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

int64_t popaefGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PopaefData* d = popaefDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxPPEA_NeededChannels: popaefPut(item->value, popaefNoChannels); continue;
        case KxPPEA_XExtend:
        case KxPPEA_YExtend: popaefPut(item->value, int32_t(0)); continue;
        case KxPPEA_XExtendRel:
        case KxPPEA_YExtendRel: popaefPut(item->value, 0.0); continue;
        case KxPPEA_Active: popaefPut(item->value, d->active); continue;
        case KxPPEA_HandleIndex: continue; // kept by the subclasses that draw
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

int64_t popaefEnumNeededChannels(void* obj, int64_t p1, KxMsgArgs args) {
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    const char* const* names = nullptr;
    KxGetAttrs(obj, KxPPEA_NeededChannels, &names, KxTAG_END);
    for (int32_t i = 0; p1 && names && names[i]; i++)
        KxSendMsgA3(kxPtr(p1), method, 0, 0, const_cast<char*>(names[i]));
    return kxWord(obj);
}

int64_t popaefPhaseQuery(KxMsgArgs args) {
    if (args && popaefPhase >= 0 && popaefPhase < 32) *static_cast<uint32_t*>(args) |= uint32_t(1) << popaefPhase;
    return 1;
}

int64_t popaefDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_SET: return popaefSet(cl, obj, args);
    case KxRM_GET: return popaefGet(cl, obj, args);
    case KxPPEM_ENUMNEEDEDCHANNELS: return popaefEnumNeededChannels(obj, p1, args);
    case KxFRMSRCM_PHASEQUERY: return popaefPhaseQuery(args);
    case KxPPEM_BEGIN:
    case KxPPEM_END: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPostParticleEffectClass(KxApp* app) {
    if (popaefClass && KxClassFind(KxCLID_POSTPARTICLEEFFECT) == popaefClass) return 1;
    if (!KxRegisterFrMappingSourceClass(app) || !KxRegisterPhaseSystemClass(app) ||
        !KxRegisterPhasePostProcessingClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEPOSTPROCESSING)));
    if (phase < 0) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPSOURCE), KxCLID_POSTPARTICLEEFFECT, popaefDispatcher,
                                int32_t(sizeof(PopaefData)), KxRCA_Name, "kxpopaef", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    popaefPhase = phase;
    popaefClass = cl;
    return 1;
}
