// Material property nodes, levels and materials: instance records and registration.
#pragma once

#include <cstdint>

#include "kx/kxmatids.h"
#include "kx/kxtypes.h"
#include "kx/kxttag.h"

struct KxApp;

// Flag bits of KxMatPropData::flags.
constexpr uint32_t MATPRPF_NORMALIZE = 0x1;    // KxMATPRPA_NormalizeChannel
constexpr uint32_t MATPRPF_TOMATSPACE = 0x2;   // KxMATPRPA_TransformToMatSpace
constexpr uint32_t MATPRPF_CUSTOMNAME = 0x8;   // KxMATPRPA_HasCustomName
constexpr uint32_t MATPRPF_DISABLED = 0x10;    // KxMATPRPA_Disabled

// Reference types of a channel reference.
constexpr int32_t MATPRP_REF_PARAM = 0;     // a parameter of an enclosing level
constexpr int32_t MATPRP_REF_GROUPMAX = 20; // 1..20: a render channel group of the phase
constexpr int32_t MATPRP_REF_VARIABLE = 21; // a variable found by name

// Shader ids are 1..65535; a published attribute is keyed id * 65536 + index.
constexpr int32_t MATPRP_MAXSHADERID = 65535;

// One legacy tag record of a node (KxMATPRPA_Tags): kept, stored and copied, never interpreted.
struct KxMatPropTagRec {
    int32_t a;
    int32_t b;
    char* text; // owned
    int32_t pad;
};

// Instance data of kxmatprp (45). Subclass data follows it.
struct KxMatPropData {
    void* alsoChanges;        // material told about changes; not referenced
    int32_t alsoChangesTag;   // tag sent with the change notice
    int32_t animMethod;       // KxMATPRPA_AlsoChangesAnimMth
    int32_t prepAnimMethod;   // KxMATPRPA_AlsoChangesPrepAnimMth
    int16_t operation;        // 0..7
    int16_t numTags;          // legacy tag record count
    int32_t inputCount;       // n; the five arrays hold n elements or are all null
    int32_t* inputTypes;
    int32_t* inputChannels;
    int32_t* inputIdentifiers;
    int32_t* inputSubIndices;
    char** inputNames;        // n owned strings
    int32_t outputType;
    int32_t outputChannel;
    int32_t outputIdentifier;
    int32_t outputSubIndex;
    char* outputName;         // owned
    char* tip;                // owned, may be null
    double antiAliasing;      // 0..1000
    double threshold;         // >= 0
    int32_t totalFrames;
    int32_t currentFrame;     // >= 0
    uint32_t flags;           // MATPRPF_*
    int32_t phase;            // only from old files
    void* parent;             // level holding the node; not referenced
    KxMatPropTagRec* tags;    // numTags records, owned
    int32_t shaderChangedMethod;
    int32_t descrCount;       // rows of descr
    KxTagDescr* descr;        // description table while one is built
    int16_t uSamples;
    int16_t vSamples;
    int32_t hasOutput;
    int32_t shaderId;         // 1..65535 within a material, 0 = none yet
    uint8_t selected;
    uint8_t outputLost; // the last read replaced an unregistered output channel class by 431
    uint8_t pad[6];
};

// Instance data of kxmpleve (396), after KxMatPropData.
struct KxMPLevelData {
    KxList children; // child nodes in order; one reference each
    uint16_t flags;  // bit 0 open, bit 1 propagate
    uint16_t pad[3];
};

// The node record of an object of class 45 or a subclass (null for null).
KX_API KxMatPropData* KxMatPropOf(void* node);
// The level record of an object of class 396 or a subclass (null for null).
KX_API KxMPLevelData* KxMPLevelOf(void* level);

// Lowest unused shader id in the tree of root, leaving out skip; 0 when all 65535 are used.
KX_API int32_t KxMatPropFreeShaderId(void* root, void* skip);
// Gives every node of tree (and its children) an id unused in root's tree; clashing and
// out-of-range ids get fresh ones. 1 on success.
KX_API int32_t KxMatPropMakeUniqueIds(void* root, void* tree);

// Registration (1 on success, 0 on failure; safe to call again).
KX_API int32_t KxRegisterMatpropClass(KxApp* app);
KX_API int32_t KxRegisterMPLevelClass(KxApp* app);
KX_API int32_t KxRegisterMPRootLevelClass(KxApp* app);
KX_API int32_t KxRegisterMPPhaseLevelClass(KxApp* app);
KX_API int32_t KxRegisterMaterialBaseClass(KxApp* app);
KX_API int32_t KxRegisterLevelMaterialClass(KxApp* app);
KX_API int32_t KxRegisterMaterialClass(KxApp* app);
KX_API int32_t KxRegisterVSLClass(KxApp* app); // the same as KxRegisterMaterialClass
KX_API int32_t KxRegisterMaterialLibraryClass(KxApp* app);
KX_API int32_t KxRegisterSDSFaceMaterialClass(KxApp* app);
KX_API int32_t KxRegisterPostEffectModelClass(KxApp* app);
KX_API int32_t KxRegisterPostImageEffectModelClass(KxApp* app);
KX_API int32_t KxRegisterPostParticleEffectModelClass(KxApp* app);
KX_API int32_t KxRegisterLensFlareModelClass(KxApp* app);
KX_API int32_t KxRegisterImageFlareModelClass(KxApp* app);
KX_API int32_t KxRegisterDOFModelClass(KxApp* app);
KX_API int32_t KxRegister2DPaintingClass(KxApp* app);
KX_API int32_t KxRegisterPostEffectPaintingClass(KxApp* app);
KX_API int32_t KxRegisterParticleImageEffectModelClass(KxApp* app);
KX_API int32_t KxRegisterCombinationEffectClass(KxApp* app);
KX_API int32_t KxRegisterVSLImageEffectModelClass(KxApp* app);
// Entries of the combination effect's effect and channel lists.
struct KxCombEffectEntry {
    KxNode node; // name: the listed effect
    uint8_t disabled;
};
struct KxCombChannelEntry {
    KxNode node; // name: the channel
    int32_t channelClass, storageType, normValue;
    int8_t isSigned;
};
KX_API int32_t KxRegisterMPVariableClass(KxApp* app);
KX_API int32_t KxRegisterMPOperationClass(KxApp* app);
KX_API int32_t KxRegisterMPConstantClass(KxApp* app);
KX_API int32_t KxRegisterMPCopyClass(KxApp* app);
KX_API int32_t KxRegisterMPIfClass(KxApp* app);
KX_API int32_t KxRegisterMPElseClass(KxApp* app);
KX_API int32_t KxRegisterMPProcedureClass(KxApp* app);
KX_API int32_t KxRegisterMPCallClass(KxApp* app);
KX_API int32_t KxRegisterMPDeriveClass(KxApp* app);
KX_API int32_t KxRegisterMPCommentClass(KxApp* app);
KX_API int32_t KxRegisterMPProgrLangShaderClass(KxApp* app);
KX_API int32_t KxRegisterMPBitmapClass(KxApp* app);
KX_API int32_t KxRegisterMPTextureClass(KxApp* app);
KX_API int32_t KxRegisterMPBumpmapClass(KxApp* app);
KX_API int32_t KxRegisterMPShadowMapClass(KxApp* app);
// Frame number of an image sequence for a node frame: frames, base index and the Repeat (1),
// PingPong (2) and Reverse (4) bits.
KX_API int32_t KxMPBitmapFrameIndex(int32_t frame, int32_t frames, int32_t base, int32_t flags);
KX_API int32_t KxRegisterMPNoiseClass(KxApp* app);
KX_API int32_t KxRegisterMPRandomClass(KxApp* app);
KX_API int32_t KxRegisterMPCellNoiseClass(KxApp* app);
KX_API int32_t KxRegisterMPWaveClass(KxApp* app);
KX_API int32_t KxRegisterMPSpecularClass(KxApp* app);
KX_API int32_t KxRegisterMPDiffuseClass(KxApp* app);
KX_API int32_t KxRegisterMPEvaluateMapCoordinatesClass(KxApp* app);
KX_API int32_t KxRegisterMPLinearClass(KxApp* app);
KX_API int32_t KxRegisterMatPropRayTracerClass(KxApp* app);
KX_API int32_t KxRegisterMPCurveClass(KxApp* app);
