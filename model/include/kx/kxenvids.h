// Ids of the envelope class: one attribute of an object drives an attribute of another through a curve.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_ENVELOPE = 48; // kxenvelo, below the model class

constexpr uint32_t KxENVA_Input = 48500;             // C/S/G object read from
constexpr uint32_t KxENVA_Output = 48501;            // C/S/G object written to
constexpr uint32_t KxENVA_Curve = 48502;             // G the mapping curve, owned
constexpr uint32_t KxENVA_InputObjectId = 48503;     // C/S/G int32
constexpr uint32_t KxENVA_OutputObjectId = 48504;    // C/S/G int32
constexpr uint32_t KxENVA_InputTag = 48505;          // C/S/G int32 attribute read
constexpr uint32_t KxENVA_OutputTag = 48506;         // C/S/G int32 attribute written
constexpr uint32_t KxENVA_InputType = 48507;         // C/S/G int32 type code: 1, 2, 8, 10, 12
constexpr uint32_t KxENVA_OutputType = 48508;        // C/S/G int32 type code
constexpr uint32_t KxENVA_InputObjectLayer = 48509;  // C/S/G int32 project attribute of the sub-layer
constexpr uint32_t KxENVA_OutputObjectLayer = 48510; // C/S/G int32
constexpr uint32_t KxENVA_InputLayer = 48511;        // C/S object locked while reading
constexpr uint32_t KxENVA_InputLockMth = 48512;      // C/S int32
constexpr uint32_t KxENVA_ReleaseMth = 48513;        // C/S int32
constexpr uint32_t KxENVA_OutputLayer = 48514;       // C/S object locked while writing
constexpr uint32_t KxENVA_OutputLockMth = 48515;     // C/S int32
constexpr uint32_t KxENVA_OutputPrimLayer = 48516;   // C/S object told of output changes
constexpr uint32_t KxENVA_Member = 48517;            // C/S int32: evaluates only while non-zero
constexpr uint32_t KxENVA_InputTagIndex = 48518;     // C/S/G int32, -1 plain
constexpr uint32_t KxENVA_OutputTagIndex = 48519;    // C/S/G int32, -1 plain

constexpr int32_t KxENVELOPE_VERSION = 1;

KX_API int32_t KxRegisterEnvelopeClass(KxApp* app);
