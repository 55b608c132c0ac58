// Ids of the layer class (kxlayer, 63): one open project with its sub-layers, interactor stack and
// undo groups. Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// p1, p2 and p3 are the three message parameters (p3 the argument word).
#pragma once

#include <cstdint>

// ---- layer class ----
constexpr uint32_t KxCLID_LAYER = 63;
constexpr int32_t KxLAYER_VERSION = 2; // stored-format version

constexpr uint32_t KxLAYM_NEWINTERACTOR = 63000;    // p1 replace flag, p3 class id -> interactor or 0
constexpr uint32_t KxLAYM_PREVINTERACTOR = 63001;   // -> interactor brought back or 0
constexpr uint32_t KxLAYM_INTERACTORDONE = 63002;   // p3 class id of a follow-up or 0 -> follow-up or project
constexpr uint32_t KxLAYM_LOCKINTERACTOR = 63003;   // -> project
constexpr uint32_t KxLAYM_POPINTERACTOR = 63004;    // -> project
constexpr uint32_t KxLAYM_SWAPINTERACTOR = 63005;   // -> project
constexpr uint32_t KxLAYM_RESOLVEENVELOPES = 63006; // -> project
constexpr uint32_t KxLAYM_RESOLVEENVELOPE = 63007;  // p3 tags of an enumeration -> project
constexpr uint32_t KxLAYM_ANIMRECORD = 63008;       // p3 0 or 1 -> previous state
constexpr uint32_t KxLAYM_FINDTAGCLOSE = 63009;     // p1, p2 key, p3 asking layer -> object or 0
constexpr uint32_t KxLAYM_PURGEMATERIALS = 63010;   // -> project
constexpr uint32_t KxLAYM_MARKUNUSEDMATERIAL = 63011;  // p3 tags of an enumeration -> 1
constexpr uint32_t KxLAYM_PUSHINTERACTOR = 63012;      // p3 class id -> interactor or 0
constexpr uint32_t KxLAYM_REWIND = 63013;              // -> 1
constexpr uint32_t KxLAYM_STARTPLAY = 63014;           // -> 1
constexpr uint32_t KxLAYM_MARKUNUSEDMATERIALS = 63015; // p1 materials locked, p3 primitives locked -> project
constexpr uint32_t KxLAYM_CLEARMATERIALMARK = 63016;   // p3 tags of an enumeration -> 1
constexpr uint32_t KxLAYM_DELETEMARKEDMATERIAL = 63017;         // p3 tags of an enumeration -> 1
constexpr uint32_t KxLAYM_OPTRESOLV = 63018;                    // p1, p2 key, p3 asking layer -> object or 0
constexpr uint32_t KxLAYM_MATERIALCHANGED = 63019;              // p1 material -> 1
constexpr uint32_t KxLAYM_IMAGECHANGED = 63020;                 // p1 user image -> 1
constexpr uint32_t KxLAYM_DOMATERIALCHANGES = 63021;            // -> 1
constexpr uint32_t KxLAYM_DOIMAGECHANGES = 63022;               // -> 1
constexpr uint32_t KxLAYM_PURGE = 63023;                        // p3 layer -> 1
constexpr uint32_t KxLAYM_REGISTEROBJECTDEPENDENCYHOOK = 63024; // p1, p2 class ids, p3 tags -> 1 or 0
constexpr uint32_t KxLAYM_ISTIMESENSITIVE = 63025;              // -> 1 or 0
constexpr uint32_t KxLAYM_NEXTKEY = 63026;                      // p1, p2, p3 choreography -> 1 or 0
constexpr uint32_t KxLAYM_PREVKEY = 63027;                      // as NEXTKEY
constexpr uint32_t KxLAYM_PLAYTONEXTKEY = 63028;                // as NEXTKEY
constexpr uint32_t KxLAYM_PLAYTOPREVKEY = 63029;                // as NEXTKEY
constexpr uint32_t KxLAYM_GETCURRENTSUBLAYER = 63030;           // -> sub-layer or 0
constexpr uint32_t KxLAYM_NEWKEY = 63031;                       // p1, p3 -> 1 or 0
constexpr uint32_t KxLAYM_CHORDOWN = 63032;                     // -> 1 or 0
constexpr uint32_t KxLAYM_CHORUP = 63033;                       // -> 1 or 0
constexpr uint32_t KxLAYM_ENABLEATTRFORKEYFR = 63034;           // p1, p2, p3 -> 1 or 0
constexpr uint32_t KxLAYM_ENABLEALLFORKEYFR = 63035;            // p3 -> 1 or 0
constexpr uint32_t KxLAYM_FIXATTRSFORKEYFR = 63036;             // p3 -> 1 or 0
constexpr uint32_t KxLAYM_PURGEUNRESOLVEDREFS = 63037;          // -> 1
constexpr uint32_t KxLAYM_DELSELECTEDKEYS = 63038;              // p1, p2, p3 choreography -> 1 or 0
constexpr uint32_t KxLAYM_DELCURRENTCHOR = 63039;               // -> 1 or 0
constexpr uint32_t KxLAYM_FINDIMAGE = 63040;                    // no handler: goes to the superclass
constexpr uint32_t KxLAYM_OPTRESOLVINVALIDATE = 63041;          // p1, p2, p3 -> 0
constexpr uint32_t KxLAYM_FILLREFERENCEINDEX = 63042;           // p3 the index -> 1 or 0
constexpr uint32_t KxLAYM_DOPURGEUNRESOLVEDREFS = 63043;        // -> 1
constexpr uint32_t KxLAYM_SAVESELECTEDGEOMETRY = 63044;         // p3 file name -> 1 or 0
constexpr uint32_t KxLAYM_LOADGEOMETRYWITHREFOBJECTS = 63045;   // p1 file name, p2 mode, p3 tags -> 1
constexpr uint32_t KxLAYM_SHARPENSELECTEDKEYS = 63046;          // p1, p2, p3 -> 1 or 0
constexpr uint32_t KxLAYM_CHECKREFERENCES = 63047;              // p3 object -> 1 when referenced
constexpr uint32_t KxLAYM_RENAMEREFERENCES = 63048;             // p1 new name, p3 object -> 1
constexpr uint32_t KxLAYM_ADDMISSINGCHANNELS = 63049;           // p3 section mask -> 1
constexpr uint32_t KxLAYCM_ADDCHANNEL = 63050;    // p1 name, p2 type, p3 user-channel layer -> 1/0
constexpr uint32_t KxLAYM_CHORBOTTOM = 63051;     // -> 1 or 0
constexpr uint32_t KxLAYM_CHORTOP = 63052;        // -> 1 or 0
constexpr uint32_t KxLAYM_UNDO = 63053;           // -> 0
constexpr uint32_t KxLAYM_REDO = 63054;           // -> 0
constexpr uint32_t KxLAYM_CANUNDO = 63055;        // -> 1 or 0
constexpr uint32_t KxLAYM_CANREDO = 63056;        // -> 1 or 0
constexpr uint32_t KxLAYM_CLEARUNDO = 63057;      // -> project
constexpr uint32_t KxLAYM_BEGINUNDOGROUP = 63058; // -> project
constexpr uint32_t KxLAYM_ENDUNDOGROUP = 63059;   // -> project
constexpr uint32_t KxLAYCM_INITNAME = 63060;      // p3 path buffer (256 bytes) -> the buffer
constexpr uint32_t KxLAYM_STARTSERVICES = 63061;  // -> 1, 0 without a primitive layer
constexpr uint32_t KxLAYM_STOPSERVICES = 63062;   // -> 1, 0 without a primitive layer

constexpr uint32_t KxLAYA_Prims = 63500;                       // G object
constexpr uint32_t KxLAYA_PrimModify = 63501;                  // G object
constexpr uint32_t KxLAYA_Materials = 63502;                   // G object
constexpr uint32_t KxLAYA_Envelopes = 63503;                   // G object
constexpr uint32_t KxLAYA_PostImageEffects = 63504;            // G object
constexpr uint32_t KxLAYA_PostParticleEffects = 63505;         // G object
constexpr uint32_t KxLAYA_Images = 63506;                      // G object; a set is consumed
constexpr uint32_t KxLAYA_Grids = 63507;                       // G object
constexpr uint32_t KxLAYA_Animator = 63508;                    // C/S/G object
constexpr uint32_t KxLAYA_ClipBoard = 63509;                   // C/S object, not referenced
constexpr uint32_t KxLAYA_Interactor = 63510;                  // G the top of the interactor stack or 0
constexpr uint32_t KxLAYA_WireMaterialEvaluator = 63511;       // G object
constexpr uint32_t KxLAYA_WireMaterialEvaluatorModify = 63512; // G object
constexpr uint32_t KxLAYA_ProgressIndicator = 63513;           // C/S/G object, held, propagated
constexpr uint32_t KxLAYA_Painter3D = 63514;                   // G object
constexpr uint32_t KxLAYA_Painter2D = 63515;                   // G object
constexpr uint32_t KxLAYA_AnimRecord = 63516;                  // G bool
constexpr uint32_t KxLAYA_Removable = 63517;                   // C/S/G bool
constexpr uint32_t KxLAYA_UnitConverter = 63518;               // C/S/G object, held
constexpr uint32_t KxLAYA_RewindObj = 63519;                   // C/S object
constexpr uint32_t KxLAYA_RewindMth = 63520;                   // C/S int32
constexpr uint32_t KxLAYA_StartPlayMth = 63521;                // C/S int32
constexpr uint32_t KxLAYA_UserChannels = 63522;                // C/S/G object, held
constexpr uint32_t KxLAYA_Saved = 63523;                       // C/S/G bool, notifies
constexpr uint32_t KxLAYA_Thumbnail = 63524;                   // C/S/G object, held
constexpr uint32_t KxLAYA_AsyncExecutor = 63525;               // C/S/G object, held, propagated
constexpr uint32_t KxLAYA_RenderSettings = 63526;              // C/S/G object, held
constexpr uint32_t KxLAYA_ViewModels = 63527;                  // C/S/G object, held
constexpr uint32_t KxLAYA_UndoDepth = 63528;                   // C/S int32, propagated to the sub-layers
constexpr uint32_t KxLAYA_FileRenderers = 63529;               // C/S/G object, held
constexpr uint32_t KxLAYA_Outputs = 63530;                     // C/S/G object, not referenced
constexpr uint32_t KxLAYA_DependencyHook = 63531;    // tag of REGISTEROBJECTDEPENDENCYHOOK: function
constexpr uint32_t KxLAYA_SelfDependent = 63532;     // tag of REGISTEROBJECTDEPENDENCYHOOK: bool
constexpr uint32_t KxLAYA_CurrentType = 63533;       // C/S/G int32, notifies
constexpr uint32_t KxLAYA_Filer = 63534;             // C/S/G object, held
constexpr uint32_t KxLAYA_LoadedGeometry = 63535;    // tag of LOADGEOMETRYWITHREFOBJECTS: void**
constexpr uint32_t KxLAYA_RenameHook = 63536;        // tag of REGISTEROBJECTDEPENDENCYHOOK: function
constexpr uint32_t KxLAYA_DefaultInteractor = 63537; // class S/G int32 class id
constexpr uint32_t KxLAYA_Stripped = 63538;          // C int32 bits 0x1 0x2 0x4 0x8

// ---- classes of other libraries that the project creates or talks to ----
constexpr uint32_t KxCLID_INTACT = 126; // interactor base class
constexpr uint32_t KxIAM_CANCEL = 126006;
constexpr uint32_t KxIAM_SUSPEND = 126020;
constexpr uint32_t KxIAM_RESUME = 126021;
constexpr uint32_t KxIAM_REINIT = 126023;
constexpr uint32_t KxIAM_TAKEPOINTS = 126026; // p3 another interactor: copies its entered points
constexpr uint32_t KxIAA_Layer = 126503;
constexpr uint32_t KxIAA_InteractiveLayer = 126504;
constexpr uint32_t KxIAA_GridLayer = 126505;
constexpr uint32_t KxIAA_ProgressIndicator = 126523;
constexpr uint32_t KxIAA_VCam = 126524;
constexpr uint32_t KxIAA_ReportWhenDone = 126529;
constexpr uint32_t KxIAA_ReportWhenDoneMth = 126530;
constexpr uint32_t KxIAA_MaterialLayer = 126546;
constexpr uint32_t KxIAA_Painter3D = 126547;
constexpr uint32_t KxIAA_ReportWhenNewMth = 126564;
constexpr uint32_t KxIAA_UserChannelLayer = 126565;
constexpr uint32_t KxIAA_MaterialOptimizeMethod = 126571;
constexpr uint32_t KxIAA_MaterialOptimizeObject = 126572;
constexpr uint32_t KxIAA_AsyncExecutor = 126574;
constexpr uint32_t KxIAA_RenderSettingLayer = 126575;
constexpr uint32_t KxIAA_ViewModelLayer = 126576;
constexpr uint32_t KxIAA_Thumbnail = 126584;
constexpr uint32_t KxIAA_Filer = 126585;

constexpr uint32_t KxVMODA_VCam = 90500; // the view model's camera

// Wire material evaluator (kxwmatev, 274).
constexpr uint32_t KxCLID_WIREMATERIALEVALUATOR = 274;
constexpr uint32_t KxWMEVALM_PREPARE = 274000;
constexpr uint32_t KxWMEVALM_OBJECT = 274001;
constexpr uint32_t KxWMEVALM_POINT = 274002;
constexpr uint32_t KxWMEVALM_LOCK = 274003;
constexpr uint32_t KxWMEVALM_RELEASE = 274004;
constexpr uint32_t KxWMEVALM_EVALUATE = 274005;
constexpr uint32_t KxWMEVALA_Objects = 274500;
constexpr uint32_t KxWMEVALA_Materials = 274501;
constexpr uint32_t KxWMEVALA_UserChannels = 274505;
constexpr uint32_t KxWMEVALA_MaterialOptimizeMethod = 274510;
constexpr uint32_t KxWMEVALA_MaterialOptimizeObject = 274511;

// 3D painting (kx3dpain, 229).
constexpr uint32_t KxCLID_3DPAINTING = 229;
constexpr uint32_t Kx3DPAINTA_Prims = 229502;
constexpr uint32_t Kx3DPAINTA_Materials = 229503;
constexpr uint32_t Kx3DPAINTA_Images = 229504;
constexpr uint32_t Kx3DPAINTA_Painter2D = 229505;
constexpr uint32_t Kx3DPAINTA_UserChannels = 229509;
constexpr uint32_t Kx3DPAINTA_MaterialOptimizeMethod = 229510;
constexpr uint32_t Kx3DPAINTA_MaterialOptimizeObject = 229511;

// ---- layer list (kxlaylis, 65): the open projects and what they share ----
constexpr uint32_t KxCLID_LAYERLIST = 65;
constexpr int32_t KxLAYLIS_VERSION = 3; // stored-format version

// Section methods of the project file: write (p1 selected only) and read (p1 replace) take the filer's
// tags (KxRA_FileObject, KxRA_Error) -> 1 or 0; export and import take the import-export object.
constexpr uint32_t KxLAYLM_WRITEOBJECTS = 65000;
constexpr uint32_t KxLAYLM_READOBJECTS = 65001;
constexpr uint32_t KxLAYLM_EXPORTOBJECTS = 65002;
constexpr uint32_t KxLAYLM_IMPORTOBJECTS = 65003;
constexpr uint32_t KxLAYLM_WRITEMATERIALS = 65004;
constexpr uint32_t KxLAYLM_READMATERIALS = 65005;
constexpr uint32_t KxLAYLM_WRITEPARTICLEEFFECTS = 65006;
constexpr uint32_t KxLAYLM_READPARTICLEEFFECTS = 65007;
constexpr uint32_t KxLAYLM_WRITEIMAGEEFFECTS = 65008;
constexpr uint32_t KxLAYLM_READIMAGEEFFECTS = 65009;
constexpr uint32_t KxLAYLM_WRITEENVELOPES = 65010;
constexpr uint32_t KxLAYLM_READENVELOPES = 65011;
constexpr uint32_t KxLAYLM_WRITEIMAGES = 65012;
constexpr uint32_t KxLAYLM_READIMAGES = 65013;
constexpr uint32_t KxLAYLM_BEGINFORM = 65014; // -> 1
constexpr uint32_t KxLAYLM_ENDFORM = 65015;   // -> 1
constexpr uint32_t KxLAYLM_READVERSION = 65016;
constexpr uint32_t KxLAYLM_WRITEVERSION = 65017;
constexpr uint32_t KxLAYLM_WRITERENDERSETTINGS = 65020;
constexpr uint32_t KxLAYLM_READRENDERSETTINGS = 65021;
constexpr uint32_t KxLAYLM_WRITEGRIDS = 65022;
constexpr uint32_t KxLAYLM_READGRIDS = 65023;
constexpr uint32_t KxLAYLM_WRITEANIMATION = 65024;
constexpr uint32_t KxLAYLM_READANIMATION = 65025;
constexpr uint32_t KxLAYLM_WRITEOUTPUTS = 65027;
constexpr uint32_t KxLAYLM_READOUTPUTS = 65028;
constexpr uint32_t KxLAYLM_WRITECHANNELS = 65029;
constexpr uint32_t KxLAYLM_READCHANNELS = 65030;
constexpr uint32_t KxLAYLM_WRITEFILERENDERING = 65031;
constexpr uint32_t KxLAYLM_READFILERENDERING = 65032;
// 65035 to 65064: export and import of each section, then the thumbnail and view-model sections.
constexpr uint32_t KxLAYLM_EXPORTMATERIALS = 65037;
constexpr uint32_t KxLAYLM_IMPORTMATERIALS = 65038;
constexpr uint32_t KxLAYLM_EXPORTIMAGEEFFECTS = 65039;
constexpr uint32_t KxLAYLM_IMPORTIMAGEEFFECTS = 65040;
constexpr uint32_t KxLAYLM_EXPORTPARTICLEEFFECTS = 65041;
constexpr uint32_t KxLAYLM_IMPORTPARTICLEEFFECTS = 65042;
constexpr uint32_t KxLAYLM_EXPORTIMAGES = 65043;
constexpr uint32_t KxLAYLM_IMPORTIMAGES = 65044;
constexpr uint32_t KxLAYLM_EXPORTGRIDS = 65049;
constexpr uint32_t KxLAYLM_IMPORTGRIDS = 65050;
constexpr uint32_t KxLAYLM_WRITETHUMBNAIL = 65057;
constexpr uint32_t KxLAYLM_READTHUMBNAIL = 65058;
constexpr uint32_t KxLAYLM_WRITEVIEWMODELS = 65061;
constexpr uint32_t KxLAYLM_READVIEWMODELS = 65062;

// The version record this build writes: version 9.1.24, platform code "IWNT" as a little-endian long.
constexpr int32_t KxLAYLIS_FILEVERSION = 9;
constexpr int32_t KxLAYLIS_FILEREVISION = 1;
constexpr int32_t KxLAYLIS_FILESUBREVISION = 24;
constexpr int32_t KxLAYLIS_PLATFORMCODE = 0x544E5749;

constexpr uint32_t KxLAYLCM_REGISTEREXTENSION = 65018; // class; p1 extension class id, p2 key -> 1 or 0
constexpr uint32_t KxLAYLM_FINDEXTENSION = 65019;      // p3 key -> extension object or 0
constexpr uint32_t KxLAYLM_INITOUTPUT = 65026;         // p3 a new output -> 1
constexpr uint32_t KxLAYLM_STARTPLAY = 65033;          // p3 project -> 1
constexpr uint32_t KxLAYLM_REWIND = 65034;             // p3 project -> 1
constexpr uint32_t KxLAYLM_CHANNELSCHANGED = 65065;    // p3 change tags -> 1 or 0
constexpr uint32_t KxLAYLM_FILERNOTIFY = 65066;        // p1 filer operation, p3 tags -> 1
constexpr uint32_t KxLAYLCM_ADDMISSINGCHANNEL = 65067; // no handler: goes to the superclass
constexpr uint32_t KxLAYLM_FINDPRIMTAGCLOSE = 65068; // p1 attribute, p2 value, p3 start object -> object or 0
constexpr uint32_t KxLAYLM_PURGEUNRESOLVEDREFS = 65069;   // -> 1
constexpr uint32_t KxLAYLM_DOPURGEUNRESOLVEDREFS = 65070; // -> 1
constexpr uint32_t KxLAYLM_RENUMBERCHANNELS = 65071;      // -> 1, 0 without a user channel layer
constexpr uint32_t KxLAYLM_TRANSLATEIMAGE = 65072;        // p1 image name, p3 tag list -> 1 or 0

constexpr uint32_t KxLAYLA_CurrentLayer = 65500;           // C/S/G project, notifies
constexpr uint32_t KxLAYLA_Filer = 65501;                  // G object
constexpr uint32_t KxLAYLA_UnitConverter = 65502;          // G object
constexpr uint32_t KxLAYLA_RenderSpecs = 65503;            // G object
constexpr uint32_t KxLAYLA_RenderOutputs = 65504;          // G object
constexpr uint32_t KxLAYLA_InitializationState = 65505;    // C/S/G int32, notifies
constexpr uint32_t KxLAYLA_CurrentCommandLanguage = 65506; // C/S/G int32, notifies
constexpr uint32_t KxLAYLA_ProgressIndicator = 65507;      // C/S/G object, held, given to every project
constexpr uint32_t KxLAYLA_Macro = 65508;                  // C/S/G object
constexpr uint32_t KxLAYLA_MaterialPreviewLayer = 65509;   // C/S/G object
constexpr uint32_t KxLAYLA_CurrentType = 65510;            // C/S/G int32, notifies
constexpr uint32_t KxLAYLA_Channels = 65511;               // G object
constexpr uint32_t KxLAYLA_Compass = 65513;                // C/S/G object
constexpr uint32_t KxLAYLA_FileRenderers = 65514;          // G object
constexpr uint32_t KxLAYLA_TexturePaths = 65515;           // C/S/G char*, notifies
constexpr uint32_t KxLAYLA_AsyncExecutor = 65516;          // G object
constexpr uint32_t KxLAYLA_ViewModels = 65517;             // G object
constexpr uint32_t KxLAYLA_UndoDepth = 65518;              // C/S/G int32 clamped to 0..20, notifies
constexpr uint32_t KxLAYLA_ReadVersion = 65519;            // G int32
constexpr uint32_t KxLAYLA_ReadRevision = 65520;           // G int32
constexpr uint32_t KxLAYLA_ReadSubRevision = 65521;        // G int32
constexpr uint32_t KxLAYLA_CreateFlags = 65522;            // C int32 bits, default 0

constexpr uint32_t KxCLID_VIEWMODEL = 90;
