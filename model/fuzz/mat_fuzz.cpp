// Fuzz target of the material readers: VSL materials with every statement class, level materials,
// material libraries and post-effect models (see cmake/KxFuzz.cmake). Whatever loads is written, read back
// and written again to the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrio.h"
#include "kx/kxlang.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "fuzz_objfile.h"
#include "mat_stmt_seeds.h"
#include "mat_image_seeds.h"

namespace {
void* matFuzzAlloc(void* m, void* parent, uint32_t clid) {
    return reinterpret_cast<void*>(KxSendMsg3(m, KxVSLM_ALLOCPROP, 0, KxCLID_COLORCHANNEL, KxVSLA_MatpropClass, clid,
                                              KxVSLA_MatpropParent, parent, KxVSLA_MatpropType, 1, KxTAG_END));
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writers.
// A combination with every list filled, one entry disabled and a named channel entry.
void* matFuzzCombination() {
    const double scale = 2.5;
    void* c = KxObjectCreate(KxCLID_COMBINATIONEFFECT, KxCOMBEFA_InitAllChannels, 0,
                             KxCOMBEFA_OutputHorizontalScaling, &scale, KxCOMBEFA_RecommendedUse, 1, KxTAG_END);
    if (!c) return nullptr;
    for (const char* n : {"Render Particles", "Glow"})
        KxSendMsgA3(c, KxCOMBEFM_ADDNAME, 0, 0, const_cast<char*>(n));
    KxSendMsgA3(c, KxCOMBEFM_DISABLEINDEXED, 1, 0, KxArgWord(1));
    KxSendMsgA3(c, KxCOMBEFM_SETCHANNELSTORAGETYPE, KxCLID_COLORCHANNEL, 0, KxArgWord(3));
    KxSendMsgA3(c, KxCOMBEFM_SETCHANNELNORMVALUE, KxCLID_FLOATCHANNEL, reinterpret_cast<intptr_t>("depth"),
                KxArgWord(1000));
    KxSendMsgA3(c, KxCOMBEFM_ADDINITCHANNEL, 0, 0, const_cast<char*>("depth"));
    KxSendMsgA3(c, KxCOMBEFM_ADDOUTPUTCHANNEL, 0, 0, const_cast<char*>("glow"));
    return c;
}

void matFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    void* full = KxObjectCreate(KxCLID_VSL, KxRA_Name, "Everything", KxTAG_END);
    if (full) {
        KxSendMsgA3(full, KxVSLM_INITIALIZEROOTSHADER, 0, 0, nullptr);
        void* phase = reinterpret_cast<void*>(
            KxSendMsgA3(full, KxVSLM_GETPHASELEVEL, 0, 0, KxArgWord(KxCLID_PHASESURFACE)));
        void* proc = matFuzzAlloc(full, phase, KxCLID_MPPROCEDURE);
        const uint32_t statements[] = {KxCLID_MPVARIABLE, KxCLID_MPOPERATION, KxCLID_MPCONSTANT, KxCLID_MPCOPY,
                                       KxCLID_MPIF,       KxCLID_MPELSE,      KxCLID_MPCALL,     KxCLID_MPDERIVE,
                                       KxCLID_MPCOMMENT,  KxCLID_MPPL,        KxCLID_MPLEVEL};
        for (uint32_t clid : statements)
            matFuzzAlloc(full, phase, clid);
        if (proc) matFuzzAlloc(full, proc, KxCLID_MPOPERATION);
        KxSendMsgA3(full, KxVSLM_SETATTRSHOWSTATEBYOBJ, reinterpret_cast<intptr_t>(proc), KxMATPRPA_Disabled,
                    KxArgWord(1));
        KxSetAttrs(full, KxVSLA_ShowAdvanced, 1, KxMATBASEA_PreferredMapping, 12, KxTAG_END);
    }
    void* levels = KxObjectCreate(KxCLID_LEVELMATERIAL, KxRA_Name, "Layers", KxTAG_END);
    if (levels) {
        KxSendMsgA3(levels, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("Everything"));
        KxSendMsgA3(levels, KxLEVELMATM_ADDNAME, 0, 0, const_cast<char*>("(Layers)"));
    }
    void* lib = KxObjectCreate(KxCLID_MATERIALLIBRARY, KxTAG_END);
    if (lib) {
        void* root = nullptr;
        KxGetAttrs(lib, KxVSLA_RootShader, &root, KxTAG_END);
        matFuzzAlloc(lib, root, KxCLID_MPPROCEDURE);
    }
    struct Seed {
        const char* name;
        void* obj;
    } seeds[] = {{"vsl-empty", KxObjectCreate(KxCLID_VSL, KxTAG_END)},
                 {"vsl-every-statement", full},
                 {"level-material", levels},
                 {"library", lib},
                 {"post-effect", KxObjectCreate(KxCLID_POSTEFFECTMODEL, KxPEFMA_RenderBaseClass, 733, KxTAG_END)},
                 {"post-image-effect", KxObjectCreate(KxCLID_POSTIMAGEEFFECTMODEL, KxTAG_END)},
                 {"post-particle-effect", KxObjectCreate(KxCLID_POSTPARTICLEEFFECTMODEL, KxTAG_END)},
                 {"lens-flare", KxObjectCreate(KxCLID_LENSFLAREMODEL, KxLFMA_SubFlares, 3, KxTAG_END)},
                 {"image-flare", KxObjectCreate(KxCLID_IMAGEFLAREMODEL, KxLFMA_StarCnt, 5, KxTAG_END)},
                 {"image-flare-no-channel",
                  KxObjectCreate(KxCLID_IMAGEFLAREMODEL, KxIMFLMA_Channel, nullptr, KxTAG_END)},
                 {"depth-of-field", KxObjectCreate(KxCLID_DOFMODEL, KxDOFMA_SettingsFromCamera, 0, KxTAG_END)},
                 {"particle-image-effect",
                  KxObjectCreate(KxCLID_PARTICLEIMAGEEFFECTMODEL, KxPARTEMODA_Sort, 1, KxTAG_END)},
                 {"combination", matFuzzCombination()},
                 {"vsl-image-effect",
                  KxObjectCreate(KxCLID_VSLIMAGEEFFECTMODEL, KxVSLEFFA_ChannelName, "glow", KxTAG_END)}};
    for (const Seed& s : seeds) {
        if (!s.obj) continue;
        fuzzSaveObject(s.obj, dir + "/" + s.name);
        KxObjectDelete(s.obj);
    }
    matFuzzWriteStatementSeeds(dir);
    matFuzzWriteImageSeeds(dir);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || KxRegisterFileClass(app) != 1 || KxRegisterPrgLngClass(app) != 1 ||
        KxRegisterColorChannelClass(app) != 1 || KxRegisterVectorChannelClass(app) != 1 ||
        KxRegisterFloatChannelClass(app) != 1 || KxRegisterPhaseSurfaceClass(app) != 1 ||
        KxRegisterVSLClass(app) != 1 || KxRegisterLevelMaterialClass(app) != 1 ||
        KxRegisterMaterialLibraryClass(app) != 1 || KxRegisterPostImageEffectModelClass(app) != 1 ||
        KxRegisterPostParticleEffectModelClass(app) != 1 || KxRegisterLensFlareModelClass(app) != 1 ||
        KxRegisterImageFlareModelClass(app) != 1 || KxRegisterDOFModelClass(app) != 1 ||
        KxRegisterParticleImageEffectModelClass(app) != 1 || KxRegisterCombinationEffectClass(app) != 1 ||
        KxRegisterVSLImageEffectModelClass(app) != 1)
        return 1;
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESURFACE));
    for (auto reg : {KxRegisterMPVariableClass, KxRegisterMPOperationClass, KxRegisterMPConstantClass,
                     KxRegisterMPCopyClass, KxRegisterMPIfClass, KxRegisterMPElseClass, KxRegisterMPProcedureClass,
                     KxRegisterMPCallClass, KxRegisterMPDeriveClass, KxRegisterMPCommentClass,
                     KxRegisterMPProgrLangShaderClass, KxRegisterBmpClass, KxRegisterRImageClass,
                     KxRegisterMPTextureClass, KxRegisterMPBumpmapClass, KxRegisterMPShadowMapClass,
                     KxRegisterMPNoiseClass, KxRegisterMPRandomClass, KxRegisterMPCellNoiseClass,
                     KxRegisterMPWaveClass, KxRegisterMPSpecularClass, KxRegisterMPDiffuseClass,
                     KxRegisterMPEvaluateMapCoordinatesClass, KxRegisterMPLinearClass,
                     KxRegisterMatPropRayTracerClass, KxRegisterMPCurveClass})
        if (reg(app) != 1) return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) matFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = kxFuzzScratch("kxmat");
    std::string in = dir + "/in", out = dir + "/out", again = dir + "/again";
    if (!kxFuzzWriteFile(in, data, size)) return 0;
    void* obj = fuzzLoadObject(in);
    if (obj && fuzzSaveObject(obj, out)) {
        void* back = fuzzLoadObject(out);
        if (!back || !fuzzSaveObject(back, again) || fuzzReadFile(out) != fuzzReadFile(again)) __builtin_trap();
        KxObjectDelete(back);
    }
    if (obj) KxObjectDelete(obj);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(again.c_str());
    return 0;
}
