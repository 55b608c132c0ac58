// Fuzz target: a material scene (material, levels and nodes as tag lists) read from a stream, then
// linked and evaluated. A scene that reads must also link and evaluate without touching foreign memory.
#include <cstddef>
#include <cstdint>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxshade.h"
#include "kxmemstream.h"
#include "kxtaglistio.h"

namespace {
int32_t fuzzSurfacePhase = -1;

bool fuzzSetUp() {
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || !KxRegisterPhaseSurfaceClass(app) || !KxRegisterFRMatClass(app) ||
        !KxRegisterRMatPConstantClass(app) || !KxRegisterRMatPVectorClass(app) ||
        !KxRegisterRMatPropLinearClass(app) || !KxRegisterRMatPropCopyClass(app) ||
        !KxRegisterRMatPropDiffuseClass(app) || !KxRegisterRMatPropOperationClass(app) ||
        !KxRegisterRMatPropIfClass(app) || !KxRegisterRMatPropElseClass(app) ||
        !KxRegisterRMatPropDeriveClass(app) || !KxRegisterRMatPropSpecularClass(app) ||
        !KxRegisterRMatPropNoiseClass(app) || !KxRegisterRMatPropWaveClass(app) ||
        !KxRegisterRMatPropRandomClass(app) || !KxRegisterRMatPropRayTracerClass(app) ||
        !KxRegisterRMatPropEvaluateMapCoordinatesClass(app) || !KxRegisterRMatPropBumpmapClass(app) ||
        !KxRegisterRMatPropShadowmapClass(app) || !KxRegisterRMatPropSignalTrapperClass(app))
        return false;
    fuzzSurfacePhase = int32_t(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESURFACE)));
    return fuzzSurfacePhase >= 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = fuzzSetUp();
    if (!ready) return 0;
    KxMemStream state;
    state.bytes.assign(data, data + size);
    void* file = kxMemStreamCreate(&state);
    if (!file) return 0;
    KxArena arena;
    if (void* material = kxReadScene(file, &arena)) {
        void* sample = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        if (sample && KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
            char* text = nullptr;
            KxSendMsgA3(material, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), sample);
            void* tables[4] = {sample, sample, nullptr, nullptr};
            KxSendMsgA3(material, KxFRMSRCM_EVALUATE, fuzzSurfacePhase, 0, tables);
        }
        KxObjectDelete(sample);
        KxObjectDelete(material);
    }
    KxObjectDelete(file);
    return 0;
}
