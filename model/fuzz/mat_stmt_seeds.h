// Seeds of the material fuzz target for the statement nodes: one record per statement class, with the
// settings whose stored form has counted or version-dependent parts.
#pragma once

#include <string>

#include "fuzz_objfile.h"
#include "kx/kxfrioids.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"

inline void matFuzzWriteStatementSeeds(const std::string& dir) {
    double color[3] = {1, 0.5, 0.25}, lo = 0.25, hi = 0.75, value[3] = {0.1, 0.2, 0.3};
    double spread[3] = {2, 3, 4};
    void* proc = KxObjectCreate(KxCLID_MPPROCEDURE, KxMPPROCA_CallName, "Blend", KxTAG_END);
    if (proc) {
        KxSendMsgA3(proc, KxMPPROCM_NEWPARAMETER, reinterpret_cast<intptr_t>("a"), 0, KxArgWord(KxCLID_FLOATCHANNEL));
        KxSendMsgA3(proc, KxMPPROCM_NEWPARAMETER, reinterpret_cast<intptr_t>("tint"), 0,
                    KxArgWord(KxCLID_COLORCHANNEL));
    }
    struct Seed {
        const char* name;
        void* obj;
    } seeds[] = {
        {"stmt-variable", KxObjectCreate(KxCLID_MPVARIABLE, KxMPVARA_Name, "albedo", KxMPVARA_Initialize, 1,
                                         KxMPVARA_InitialValue, value, KxTAG_END)},
        {"stmt-float-variable", KxObjectCreate(KxCLID_MPVARIABLE, KxMPVARA_Clid, KxCLID_FLOATCHANNEL,
                                               KxMPVARA_Initialize, 1, KxMPVARA_Float, &lo, KxTAG_END)},
        {"stmt-operation", KxObjectCreate(KxCLID_MPOPERATION, KxMPOPERA_Operation, 37, KxTAG_END)},
        {"stmt-constant", KxObjectCreate(KxCLID_MPCONSTANT, KxMPCA_Constant, color, KxTAG_END)},
        {"stmt-float-constant", KxObjectCreate(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL,
                                               KxMPCA_Float, &hi, KxTAG_END)},
        {"stmt-copy", KxObjectCreate(KxCLID_MPCOPY, KxMPCOPYA_Remap1, 3, KxMPCOPYA_Remap3, 7, KxTAG_END)},
        {"stmt-if", KxObjectCreate(KxCLID_MPIF, KxMPIFA_Type, 1, KxMPIFA_CombineOperation, 1, KxMPIFA_Condition1, 1,
                                   KxMPIFA_Min1, &lo, KxMPIFA_Max1, &hi, KxTAG_END)},
        {"stmt-else", KxObjectCreate(KxCLID_MPELSE, KxTAG_END)},
        {"stmt-procedure", proc},
        {"stmt-call", KxObjectCreate(KxCLID_MPCALL, KxMPCALLA_ProcedureName, "Blend", KxTAG_END)},
        {"stmt-derive", KxObjectCreate(KxCLID_MPDERIVE, KxTAG_END)},
        {"stmt-comment", KxObjectCreate(KxCLID_MPCOMMENT, KxMATPRPA_Tip, "a remark", KxTAG_END)},
        {"stmt-language", KxObjectCreate(KxCLID_MPPL, KxMPPLA_Buffer, "x = 1;", KxMPPLA_LanguageClid,
                                         KxCLID_PRGLNG, KxTAG_END)},
        {"stmt-noise", KxObjectCreate(KxCLID_MPNOISE, KxMPNOISEA_Octaves, 6, KxMPNOISEA_Amplitude, &hi,
                                      KxMPNOISEA_4DInput, 1, KxMPNOISEA_Density, spread, KxTAG_END)},
        {"stmt-random",
         KxObjectCreate(KxCLID_MPRANDOM, KxMPRANDOMA_Density, &lo, KxMPRANDOMA_Centered, 1, KxTAG_END)},
        {"stmt-cell-noise", KxObjectCreate(KxCLID_MPCELLNOISE, KxMPCNA_Shape, 2, KxMPCNA_SymmetryVariation,
                                           value, KxMPCNA_Density, spread, KxMPCNA_Additive, 1, KxTAG_END)},
        {"stmt-wave", KxObjectCreate(KxCLID_MPWAVE, KxMPWAVEA_Base, &lo, KxMPWAVEA_1D, 1, KxTAG_END)},
        {"stmt-specular", KxObjectCreate(KxCLID_MPSPECULAR, KxMPSPEA_Sharpness, &hi, KxTAG_END)},
        {"stmt-diffuse", KxObjectCreate(KxCLID_MPDIFFUSE, KxTAG_END)},
        {"stmt-map-coordinates", KxObjectCreate(KxCLID_MPEVALUATEMAPCOORDS, KxTAG_END)},
        {"stmt-linear", KxObjectCreate(KxCLID_MPLINEAR, KxMPLINA_KRGB, color, KxMPLINA_CRGB, value, KxTAG_END)},
        {"stmt-float-linear", KxObjectCreate(KxCLID_MPLINEAR, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL,
                                             KxMPLINA_KF, &hi, KxTAG_END)},
        {"stmt-ray-tracer", KxObjectCreate(KxCLID_MPRAYTRACER, KxMPRAYA_RayCount, 9, KxMPRAYA_TraceMode, 2,
                                           KxMPRAYA_WeightByAngle, 1, KxTAG_END)},
        {"stmt-curve", KxObjectCreate(KxCLID_MPCURVE, KxTAG_END)},
        {"stmt-float-curve",
         KxObjectCreate(KxCLID_MPCURVE, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL, KxTAG_END)},
    };
    for (const Seed& s : seeds) {
        if (!s.obj) continue;
        fuzzSaveObject(s.obj, dir + "/" + s.name);
        KxObjectDelete(s.obj);
    }
}
