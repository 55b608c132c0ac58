// Class, method and attribute ids of kxshade (render objects, shading nodes, materials, phases, mappings).
// A method of class C is C*1000+n, an attribute C*1000+500+n; numbers are fixed forever.
#pragma once

#include <cstdint>

// ---- render base object (kxfrbob) ----
constexpr uint32_t KxCLID_FRBASEOBJECT = 761;
constexpr uint32_t KxFRBOCM_WRITETAG = 761000;       // p1 stream, p2 whole tag list, args tag item -> 1/0
constexpr uint32_t KxFRBOCM_READTAG = 761001;        // p1 stream, p2 allocator, args tag item -> 1/0
constexpr uint32_t KxFRBOCM_WRITESTRINGTAG = 761002; // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITESTRING = 761003;    // p1 stream, args string
constexpr uint32_t KxFRBOCM_WRITESTRINGARRAYTAG = 761004;  // p1 stream, p2 count, args tag item
constexpr uint32_t KxFRBOCM_WRITESTRINGARRAY = 761005;     // p1 stream, p2 count, args array
constexpr uint32_t KxFRBOCM_WRITELONGTAG = 761006;         // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITELONGARRAYTAG = 761007;    // p1 stream, p2 count, args tag item
constexpr uint32_t KxFRBOCM_WRITEFLOATTAG = 761008;        // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITEFLOATARRAYTAG = 761009;   // p1 stream, p2 count, args tag item
constexpr uint32_t KxFRBOCM_WRITEVECTORTAG = 761010;       // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITEVECTORARRAYTAG = 761011;  // p1 stream, p2 count, args tag item
constexpr uint32_t KxFRBOCM_WRITEVECTOR4TAG = 761012;      // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITEVECTOR4ARRAYTAG = 761013; // p1 stream, p2 count, args tag item
constexpr uint32_t KxFRBOCM_WRITECOLORTAG = 761014;        // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITECOLORARRAYTAG = 761015;   // p1 stream, p2 count, args tag item
constexpr uint32_t KxFRBOCM_READSTRINGTAG = 761016;        // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READSTRING = 761017;           // p1 stream, p2 allocator, args char** out
constexpr uint32_t KxFRBOCM_READSTRINGARRAYTAG = 761018;   // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READSTRINGARRAY = 761019;      // p1 stream, p2 allocator, args char*** out
constexpr uint32_t KxFRBOCM_READLONGTAG = 761020;          // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_READLONGARRAYTAG = 761021;     // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READFLOATTAG = 761022;         // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READFLOATARRAYTAG = 761023;    // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READVECTORTAG = 761024;        // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READVECTORARRAYTAG = 761025;   // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READVECTOR4TAG = 761026;       // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READVECTOR4ARRAYTAG = 761027;  // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READCOLORTAG = 761028;         // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_READCOLORARRAYTAG = 761029;    // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOM_CHANNELLINK = 761030; // object; p2 char** message out, args ray sample -> 1/0
constexpr uint32_t KxFRBOCM_READBYTEARRAYTAG = 761031;  // p1 stream, p2 allocator, args tag item
constexpr uint32_t KxFRBOCM_WRITEBYTEARRAYTAG = 761032; // p1 stream, p2 count, args tag item
constexpr uint32_t KxFRBOCM_WRITEBOOLEANTAG = 761033;   // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_READBOOLEANTAG = 761034;    // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITEBYTETAG = 761035;      // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_READBYTETAG = 761036;       // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_WRITEFILENAMETAG = 761037;  // p1 stream, args tag item
constexpr uint32_t KxFRBOCM_READFILENAMETAG = 761038;   // p1 stream, p2 allocator, args tag item

// ---- render object and render hierarchy object ----
constexpr uint32_t KxCLID_FROBJECT = 400;     // "Rendering Object"
constexpr uint32_t KxFROM_ISINSIDE = 400000;  // args point -> object or 0
constexpr uint32_t KxFROM_TRIMCOPY = 400001;  // p1 allocator -> copy
constexpr uint32_t KxFROM_EVALUATE = 400002;  // p1 phase index, args tables -> 1
constexpr uint32_t KxFROM_METHOD3 = 400003;   // -> 1
constexpr uint32_t KxFROM_ALLREADY = 400004;  // -> 1
constexpr uint32_t KxFROM_BBOX = 400005;      // -> 0
constexpr uint32_t KxFROM_ENUMERATE = 400006; // p1 target, p2 parameter, args method -> target's answer
constexpr uint32_t KxFROA_Invert = 400500;   // the object stands for its complement; tag stream long

constexpr uint32_t KxCLID_FRHOB = 401; // "Rendering Hierarchy Object"
constexpr uint32_t KxFRHM_FINDINSIDE = 401000;
constexpr uint32_t KxFRHM_ADDOBJECT = 401001; // p1 allocator, args object -> 1
constexpr uint32_t KxFRHM_BOOLOP = 401002;
constexpr uint32_t KxFRHM_ADDTRIM = 401003;
constexpr uint32_t KxFRHM_FINDBYID = 401004; // p1 containers too, args identifier -> object or 0
constexpr uint32_t KxFRHM_INSERTMAPPING = 401005;
constexpr uint32_t KxFRHM_END = 401006;
constexpr uint32_t KxFRHM_PHASEUSAGEQUERY = 401007; // -> 0
constexpr uint32_t KxFRHM_ENUMMAPPEDOBJECTS = 401008;
constexpr uint32_t KxFRHM_CAMERAINFO = 401009;
constexpr uint32_t KxFRHM_FORCECONCAVE = 401010;
constexpr uint32_t KxFRHA_Hollow = 401501; // subclasses keep these flags; tag stream long
constexpr uint32_t KxFRHA_Paint = 401502;
constexpr uint32_t KxFRHA_Identifier = 401503; // C/S/G int32
constexpr uint32_t KxFRHA_CameraInvisible = 401504;
constexpr uint32_t KxFRHA_ReflectionInvisible = 401505;
constexpr uint32_t KxFRHA_ShadowInvisible = 401506;
constexpr uint32_t KxFRHA_NoShadows = 401512;
constexpr uint32_t KxFRHA_NoPhotons = 401521;

// ---- library object, mapping source, dynamic channel ----
constexpr uint32_t KxCLID_FRLIBOBJECT = 709;      // kxfrlibo
constexpr uint32_t KxFRLOM_INSERT = 709000;       // args object -> 1/0
constexpr uint32_t KxFRLOM_END = 709001;          // -> 1
constexpr uint32_t KxFRLOM_CHANNELUSAGE = 709002; // -> 1
constexpr uint32_t KxFRLOM_LINK = 709003;         // args render library (KxList of KxFrLibGroup) -> 1/0
constexpr uint32_t KxFRLOCM_INITLIBRARY =
    709004; // class; p1 double* time, p2 ray sample, args KxList* -> 1/0
constexpr uint32_t KxFRLOM_REFRESHIMAGES = 709005;   // -> 1
constexpr uint32_t KxFRLOM_ENUMERATE = 709006;       // p1 target, p2 method, args parameter -> 1/0
constexpr uint32_t KxFRLOA_CancelIndicator = 709500; // S accepted and dropped
constexpr uint32_t KxFRLOA_RenderEngine = 709501;    // S accepted and dropped

constexpr uint32_t KxCLID_FRMAPSOURCE = 705;              // kxmapsrc
constexpr uint32_t KxFRMSRCM_EVALUATE = 705000;           // p1 phase index, p2 mapping, args void*[4] -> 1
constexpr uint32_t KxFRMSRCM_ENUMOUTPUTCHANNELS = 705001; // p1 enumerator, p2 phase set, args method -> 1/0
constexpr uint32_t KxFRMSRCM_ENUMINPUTCHANNELS = 705002;  // p1 enumerator, p2 phase set, args method -> 1/0
constexpr uint32_t KxFRMSRCM_PHASEQUERY = 705003;         // args uint32_t* phase set -> 1
constexpr uint32_t KxFRMSRCM_FILTERENUM = 705004;         // p1 target, p2 method, args phase set -> answer

constexpr uint32_t KxCLID_FRDYNAMICCHANNEL = 479;    // kxdynch
constexpr uint32_t KxFRDYNCHA_ChannelClass = 479500; // C/S/G int32

// ---- phase system and phases ----
constexpr uint32_t KxCLID_PHASESYSTEM = 488;            // kxphasys
constexpr uint32_t KxPHSYSCM_INSTALLPHASE = 488000;     // args phase -> index or -1
constexpr uint32_t KxPHSYSCM_PHASECLIDTOINDEX = 488001; // args phase -> index or -1 (also CLIDTOPHASEINDEX)
constexpr uint32_t KxPHSYSCM_ADDINPUTCHANNEL = 488002;  // p1 phase, p2 set, args channel -> 1/0
constexpr uint32_t KxPHSYSCM_ADDOUTPUTCHANNEL = 488003; // p1 phase, p2 set, args channel -> 1/0
constexpr uint32_t KxPHSYSCM_ENUMPHASES = 488004;       // p1 target, args method -> 1
constexpr uint32_t KxPHSYSCM_ENUMPHASEINPUTCHANNELS = 488005;  // p1 target, p2 method, args phase -> 1/0
constexpr uint32_t KxPHSYSCM_ENUMPHASEOUTPUTCHANNELS = 488006; // p1 target, p2 method, args phase -> 1/0
constexpr uint32_t KxPHSYSCM_CHANNELPHASES = 488007;           // p1 channel, args uint32_t* set -> 1
constexpr uint32_t KxPHSYSCM_PRINTCHANNELLOG = 488008;         // -> 1
constexpr uint32_t KxPHSYSCM_REGISTERALLINPUTCHANNELS =
    488009; // p1 set, args phase -> 1/0 (also SETPHASEFLAG)
constexpr uint32_t KxPHSYSCM_REGISTERALLOUTPUTCHANNELS = 488010; // p1 set, args phase -> 1/0
constexpr uint32_t KxPHSYSCM_PHASEINDEXTOCLID = 488011;          // args index -> phase or 0
constexpr uint32_t KxPHSYSCA_TableCount = 488501;                // class get int32
constexpr uint32_t KxPHSYSCA_TableNames = 488502;                // class get const char* const*
constexpr uint32_t KxPHSYSCA_MaxPhases = 488503;                 // class set/get int32

constexpr uint32_t KxCLID_PHASEVOLUMEILLUMINATE = 464;   // "Volume illumination"
constexpr uint32_t KxCLID_PHASESURFACE = 489;            // "Surface properties"
constexpr uint32_t KxCLID_PHASEILLUMINATE = 490;         // "Surface illumination"
constexpr uint32_t KxCLID_PHASEVOLUME = 491;             // "Volume properties"
constexpr uint32_t KxCLID_PHASELIGHT = 492;              // "Light properties"
constexpr uint32_t KxCLID_PHASEFILTER = 493;             // "Surface filtering"
constexpr uint32_t KxCLID_PHASEPOSTPROCESSING = 704;     // "Post particles"
constexpr uint32_t KxCLID_PHASERAYHIT = 730;             // "Ray hit"
constexpr uint32_t KxCLID_PHASEIMAGEPROCESSING = 745;    // "Image processing"
constexpr uint32_t KxCLID_PHASEFINISHRAY = 762;          // "Secondary ray"
constexpr uint32_t KxCLID_PHASEVOLUMEFILTER = 763;       // "Volume filtering"
constexpr uint32_t KxCLID_PHASEINITIALIZATION = 1210;    // "Material Initialization"
constexpr uint32_t KxCLID_PHASETERMINATERAY = 1513;      // "Ray termination"
constexpr uint32_t KxCLID_PHASESURFACEGEOMETRY = 1516;   // "Surface geometry"
constexpr uint32_t KxCLID_PHASEVOSH = 1520;              // "Volume shading"
constexpr uint32_t KxCLID_PHASECOMMON = 1530;            // "Common properties"
constexpr uint32_t KxCLID_PHASESCANLINE = 1553;          // "Scanline"
constexpr uint32_t KxCLID_PHASEFINISHSURFACE = 1554;     // "Surface finishing"
constexpr uint32_t KxCLID_PHASEENDILLUMINATION = 1560;   // "End illumination"
constexpr uint32_t KxCLID_PHASEBEGINILLUMINATION = 1561; // "Begin illumination"
constexpr uint32_t KxCLID_PHASEINITRAY = 2714;           // "Initialize ray"

// ---- shading node base (kxrmprop) ----
constexpr uint32_t KxCLID_RMATPROP = 418;
constexpr uint32_t KxRMPM_EVALUATE = 418000;       // p1 phase index, p2 mapping, args void*[5] frame -> 1
constexpr uint32_t KxRMPM_EVALBYPARAM = 418001;    // p1 double** inputs, p2 double* output, args frame -> 1/0
constexpr uint32_t KxRMPM_PHASECHECK = 418002;     // p1 char** message out, args phase set -> 1/0
constexpr uint32_t KxRMPA_OutputChannel = 418500;  // C/G uint32 class id
constexpr uint32_t KxRMPA_OutputName = 418501;     // C/G char*
constexpr uint32_t KxRMPA_OutputType = 418502;     // C/G int32
constexpr uint32_t KxRMPA_OutputSubCount = 418503; // G int32
constexpr uint32_t KxRMPA_OutputIdentifier = 418504;        // C int32 register
constexpr uint32_t KxRMPA_OutputSelector = 418505;          // C int32, not used
constexpr uint32_t KxRMPA_InputChannels = 418506;           // C/G uint32_t*
constexpr uint32_t KxRMPA_InputNames = 418507;              // C/G char**
constexpr uint32_t KxRMPA_InputCnt = 418508;                // C/G int32
constexpr uint32_t KxRMPA_InputTypes = 418509;              // C/G int32_t*
constexpr uint32_t KxRMPA_InputIdentifiers = 418510;        // C int32_t*
constexpr uint32_t KxRMPA_InputSelectors = 418511;          // C int32_t*, not used
constexpr uint32_t KxRMPA_InputSubCounts = 418512;          // G int32_t*
constexpr uint32_t KxRMPA_AntiAliasSamplesX = 418513;       // C/S int16 (also KxRMPA_USamples)
constexpr uint32_t KxRMPA_AntiAliasSamplesY = 418514;       // C/S int16 (also KxRMPA_VSamples)
constexpr uint32_t KxRMPA_Operation = 418515;               // C/S/G uint8
constexpr uint32_t KxRMPA_AntiAlias = 418516;               // C/S double*
constexpr uint32_t KxRMPA_Normalize = 418517;               // C/S/G uint8
constexpr uint32_t KxRMPA_TransformToMappingSpace = 418518; // C/S/G uint8
constexpr uint32_t KxRMPA_AntiAliasStart = 418519;          // C/S double*
constexpr uint32_t KxRMPA_OutputIndex = 418520;             // G int32
constexpr uint32_t KxRMPA_OutputOffset = 418521;            // G int32
constexpr uint32_t KxRMPA_InputIndices = 418522;            // G int32_t*
constexpr uint32_t KxRMPA_InputOffsets = 418523;            // G int32_t*
constexpr uint32_t KxRMPA_CastFloatParams = 418524;         // G int32
constexpr uint32_t KxRMPA_InputSubChannels = 418525;        // C/G int32_t*
constexpr uint32_t KxRMPA_OutputSubChannel = 418526;        // C/G int32
constexpr uint32_t KxRMPA_CallbackMethod = 418527;          // C/S uint32
constexpr uint32_t KxRMPA_CallbackObject = 418528;          // C/S object
constexpr uint32_t KxRMPA_ChangesInputs = 418529;           // G int32

// ---- level node (kxrmplev) ----
constexpr uint32_t KxCLID_RMPLEVEL = 731;
constexpr uint32_t KxRMPLEVA_LocalCnt = 731500;            // C/S/G int32
constexpr uint32_t KxRMPLEVA_PhaseCount = 731501;          // C/S int32
constexpr uint32_t KxRMPLEVA_Phases = 731502;              // C/S uint32_t* phase class ids
constexpr uint32_t KxRMPLEVA_InParamCount = 731503;        // C/S/G int32
constexpr uint32_t KxRMPLEVA_EvaluateSuper = 731504;       // G int32
constexpr uint32_t KxRMPLEVA_PublicAttrCnt = 731505;       // G int32
constexpr uint32_t KxRMPLEVA_PublicAttrSubCounts = 731506; // G int32_t*
constexpr uint32_t KxRMPLEVA_PublicAttrValues = 731507;    // G double*
constexpr uint32_t KxRMPLEVA_LocalVarValues = 731508;      // C KxVECTOR*
constexpr uint32_t KxRMPLEVA_Sub = 731509; // G address of the instance data (child list first)
constexpr uint32_t KxRMPLEVA_RegisterNeed =
    731510; // G int32: registers the level's windows use from its reg 0

// ---- render materials ----
constexpr uint32_t KxCLID_FRMATBASE = 791;           // kxfrmaba
constexpr uint32_t KxCLID_FRMAT = 421;               // kxfrmat
constexpr uint32_t KxFRMATA_LocalVarCount = 421500;  // C/S int32
constexpr uint32_t KxFRMATA_LocalVarValues = 421501; // C KxVECTOR*
constexpr uint32_t KxCLID_FRMATLEVEL = 795;          // kxfrmale
constexpr uint32_t KxFRMALEA_Materials = 795500; // C/S KxList* of named nodes (also KxFRMATLEVELA_NameList)

// ---- constant, vector, linear and copy nodes ----
constexpr uint32_t KxCLID_RMPCON = 419;      // kxrmpcon
constexpr uint32_t KxRMPCONA_Value = 419500; // C/S/G double*
constexpr uint32_t KxCLID_RMPVEC = 420;      // kxrmpvec
constexpr uint32_t KxRMPVECA_Value = 420500; // C/S/G double[3]*
constexpr uint32_t KxCLID_RMPLINEAR = 1506;  // kxrmplin
constexpr uint32_t KxRMPLINA_K = 1506500;    // C/S double[3]*
constexpr uint32_t KxRMPLINA_C = 1506501;    // C/S double[3]*
constexpr uint32_t KxCLID_RMPCOPY = 495;     // kxrmpcop
constexpr uint32_t KxRMPCOPYA_Enable1 = 495500;
constexpr uint32_t KxRMPCOPYA_Enable2 = 495501;
constexpr uint32_t KxRMPCOPYA_Enable3 = 495502;
constexpr uint32_t KxRMPCOPYA_Source1 = 495503;
constexpr uint32_t KxRMPCOPYA_Source2 = 495504;
constexpr uint32_t KxRMPCOPYA_Source3 = 495505;

// ---- operation node ----
constexpr uint32_t KxCLID_RMPOPERATION = 737;    // kxrmpope
constexpr uint32_t KxRMPOPEA_Operation = 737500; // C/S int32: operation code 0 to 40

// ---- noise, cell noise, wave and random nodes ----
constexpr uint32_t KxCLID_RMPNOISE = 472;                 // kxrmpnoi
constexpr uint32_t KxRMPNOA_Octaves = 472500;             // C/S int32
constexpr uint32_t KxRMPNOA_Dimensions = 472501;          // C/S double*
constexpr uint32_t KxRMPNOA_Amplitude = 472502;           // C/S double*
constexpr uint32_t KxRMPNOA_Base = 472503;                // C/S double*
constexpr uint32_t KxRMPNOA_1D = 472504;                  // C/S flag
constexpr uint32_t KxRMPNOA_Smooth = 472505;              // C/S flag
constexpr uint32_t KxRMPNOA_4DInput = 472506;             // C/S flag
constexpr uint32_t KxRMPNOA_Density = 472507;             // C/S double[3]*
constexpr uint32_t KxRMPNOA_Centered = 472508;            // C/S flag
constexpr uint32_t KxCLID_RMPCELLNOISE = 1517;            // kxrmpcel
constexpr uint32_t KxRMPCNA_Octaves = 1517500;            // C/S int32
constexpr uint32_t KxRMPCNA_Dimensions = 1517501;         // C/S double*
constexpr uint32_t KxRMPCNA_Amplitude = 1517502;          // C/S double*
constexpr uint32_t KxRMPCNA_Base = 1517503;               // C/S double*
constexpr uint32_t KxRMPCNA_1D = 1517504;                 // C/S flag
constexpr uint32_t KxRMPCNA_Additive = 1517505;           // C/S flag
constexpr uint32_t KxRMPCNA_Degree = 1517506;             // C/S int8
constexpr uint32_t KxRMPCNA_AmplitudeVariation = 1517507; // C/S double*
constexpr uint32_t KxRMPCNA_SupportVariation = 1517508;   // C/S double*
constexpr uint32_t KxRMPCNA_Support = 1517509;            // C/S double*
constexpr uint32_t KxRMPCNA_PositionVariation = 1517510;  // C/S double*
constexpr uint32_t KxRMPCNA_Shape = 1517511;              // C/S int8
constexpr uint32_t KxRMPCNA_SymmetryVariation = 1517512;  // C/S double[3]*
constexpr uint32_t KxRMPCNA_4DInput = 1517513;            // C/S flag
constexpr uint32_t KxRMPCNA_Density = 1517514;            // C/S double[3]*
constexpr uint32_t KxRMPCNA_Centered = 1517515;           // C/S flag
constexpr uint32_t KxCLID_RMPWAVE = 473;                  // kxrmpwav
constexpr uint32_t KxRMPWAVEA_Amplitude = 473500;         // C/S double*, stored halved
constexpr uint32_t KxRMPWAVEA_Base = 473501;              // C/S double*
constexpr uint32_t KxRMPWAVEA_1D = 473502;                // C/S flag
constexpr uint32_t KxRMPWAVEA_Centered = 473503;          // C/S flag
constexpr uint32_t KxCLID_RMPRANDOM = 474;                // kxrmprnd
constexpr uint32_t KxRMPRNDA_Density = 474500;            // C/S double*
constexpr uint32_t KxRMPRNDA_Amplitude = 474501;          // C/S double*
constexpr uint32_t KxRMPRNDA_Base = 474502;               // C/S double*
constexpr uint32_t KxRMPRNDA_1D = 474503;                 // C/S flag
constexpr uint32_t KxRMPRNDA_Centered = 474504;           // C/S flag

// ---- curve node ----
constexpr uint32_t KxCLID_RMPCURVE = 484;     // kxrmpcur
constexpr uint32_t KxRMPCURA_Start = 484500;  // C/S double*
constexpr uint32_t KxRMPCURA_End = 484501;    // C/S double*
constexpr uint32_t KxRMPCURA_Extend = 484502; // C/S int8: 1 linear, 2 repeat, other clamp
constexpr uint32_t KxRMPCURA_Count1 = 484503; // C/S int32
constexpr uint32_t KxRMPCURA_Count2 = 484504;
constexpr uint32_t KxRMPCURA_Count3 = 484505;
constexpr uint32_t KxRMPCURA_Values1 = 484506; // C double* (copied)
constexpr uint32_t KxRMPCURA_Values2 = 484507;
constexpr uint32_t KxRMPCURA_Values3 = 484508;
constexpr uint32_t KxRMPCURA_Step = 484509; // C/S flag, exactly 1

// ---- procedure call and language nodes ----
constexpr uint32_t KxCLID_RMPPROCCALL = 732;       // kxrmpcll
constexpr uint32_t KxCLID_RMPPL = 625;             // kxrmppl
constexpr uint32_t KxRMPPLA_Buffer = 625500;       // C/S/G char* program text (copied)
constexpr uint32_t KxRMPPLA_LanguageClid = 625501; // C/S/G int32

// ---- diffuse and specular nodes ----
constexpr uint32_t KxCLID_RMPDIFFUSE = 785;       // kxrmpdif
constexpr uint32_t KxCLID_RMPSPECULAR = 789;      // kxrmpspe
constexpr uint32_t KxRMPSPEA_Sharpness = 789500;  // C/S double*
constexpr uint32_t KxRMPSPEA_Brightness = 789501; // C/S double*

// ---- render mapping base (kxfrmapp) ----
constexpr uint32_t KxCLID_FRMAPPING = 164;
constexpr uint32_t KxFRMM_LINKTOSOURCE = 164000;          // args KxList* of sources -> source or 0
constexpr uint32_t KxFRMM_OPTIMIZEMAPPING = 164001;       // args KxAllocator* or 0 -> 1/0
constexpr uint32_t KxFRMM_ENUMINPUTCHANNELS = 164002;     // p1 receiver, p2 phase set, args method
constexpr uint32_t KxFRMM_ENUMOUTPUTCHANNELS = 164003;    // p1 receiver, p2 phase set, args method
constexpr uint32_t KxFRMM_PHASEQUERY = 164004;            // args uint32_t* phase set -> 1
constexpr uint32_t KxFRMM_ENUMMAPPEDOBJECTS = 164005;     // p1 receiver, args method -> answer or 1
constexpr uint32_t KxFRMM_REGISTEROUTPUTCHANNEL = 164006; // p1 phase set, args channel name -> mapping or 0
constexpr uint32_t KxFRMM_ANALYZESCOPE = 164007;          // p1 phase set, args channel name -> mapping
constexpr uint32_t KxFRMM_EVALMAPCOORDS = 164008; // p1 double* point, p2 double* coords, args record -> 1
constexpr uint32_t KxFRMA_SourceName = 164500;    // C/S/G char*
constexpr uint32_t KxFRMA_Priority = 164501;      // C/S/G int8
constexpr uint32_t KxFRMA_SrcBaseClass = 164502;  // C/S/G int32
constexpr uint32_t KxFRMA_Source = 164503;        // G void** (the source slot)
constexpr uint32_t KxFRMA_ImgX = 164504;
constexpr uint32_t KxFRMA_ImgY = 164505;
constexpr uint32_t KxFRMA_ImgW = 164506;
constexpr uint32_t KxFRMA_ImgH = 164507;
constexpr uint32_t KxFRMA_Hor = 164508;
constexpr uint32_t KxFRMA_Ver = 164509;
constexpr uint32_t KxFRMA_Dir = 164510;
constexpr uint32_t KxFRMA_Projection = 164511;
constexpr uint32_t KxFRMA_Matrix = 164512;           // C/S double[16]*
constexpr uint32_t KxFRMA_FiniteDimensions = 164513; // C/S int8 bits x, y, z
constexpr uint32_t KxFRMA_Scope = 164514;            // C/S double*
constexpr uint32_t KxFRMA_ScopeBlend = 164515;       // C/S bool
constexpr uint32_t KxFRMA_WeakProperty = 164516;     // G char*
constexpr uint32_t KxFRMA_FadeX = 164517;            // C/S double*
constexpr uint32_t KxFRMA_FadeY = 164518;            // C/S double*
constexpr uint32_t KxFRMA_FadeZ = 164519;            // C/S double*
constexpr uint32_t KxFRMA_EvaluateAlways = 164520;   // C/S/G bool
constexpr uint32_t KxFRMA_AutoLink = 164521;         // G int32, always 1

// ---- projection mappings ----
constexpr uint32_t KxCLID_FRMAPPAR = 434;     // kxfrmpar
constexpr uint32_t KxFRMPARA_Center = 434500; // C/S/G double[3]*
constexpr uint32_t KxFRMPARA_A = 434501;      // C/S/G double[3]* (get: the reciprocal axis)
constexpr uint32_t KxFRMPARA_B = 434502;
constexpr uint32_t KxFRMPARA_C = 434503;
constexpr uint32_t KxFRMPARA_FollowNormal = 434504; // C/S int32 (also KxFRMPARA_Roll)

constexpr uint32_t KxCLID_FRMAPSPHERE = 453; // kxfrmsph
constexpr uint32_t KxFRMSPHA_Center = 453500;
constexpr uint32_t KxFRMSPHA_A = 453501;
constexpr uint32_t KxFRMSPHA_B = 453502;
constexpr uint32_t KxFRMSPHA_C = 453503;
constexpr uint32_t KxFRMSPHA_As = 453504;             // C/S double* start angle
constexpr uint32_t KxFRMSPHA_Ae = 453505;             // C/S double* end angle
constexpr uint32_t KxFRMSPHA_VerticalAngle = 453506;  // C/S double*, stored as its reciprocal
constexpr uint32_t KxFRMSPHA_EnvironmentMap = 453507; // C/S bool
constexpr uint32_t KxCLID_FRMAPCYLINDER = 476;        // kxfrmcyl
constexpr uint32_t KxFRMCYLA_Center = 476500;
constexpr uint32_t KxFRMCYLA_A = 476501;
constexpr uint32_t KxFRMCYLA_B = 476502;
constexpr uint32_t KxFRMCYLA_C = 476503;
constexpr uint32_t KxFRMCYLA_As = 476504;
constexpr uint32_t KxFRMCYLA_Ae = 476505;
constexpr uint32_t KxCLID_FRMAPDISK = 477; // kxfrmdis
constexpr uint32_t KxFRMDISKA_Center = 477500;
constexpr uint32_t KxFRMDISKA_A = 477501;
constexpr uint32_t KxFRMDISKA_B = 477502;
constexpr uint32_t KxFRMDISKA_C = 477503;
constexpr uint32_t KxFRMDISKA_As = 477504;
constexpr uint32_t KxFRMDISKA_Ae = 477505;
constexpr uint32_t KxCLID_FRMAPPYRAMID = 1541; // kxfrmpyr
constexpr uint32_t KxFRMPYRA_Center = 1541500;
constexpr uint32_t KxFRMPYRA_A = 1541501;
constexpr uint32_t KxFRMPYRA_B = 1541502;
constexpr uint32_t KxFRMPYRA_C = 1541503;
constexpr uint32_t KxCLID_FRMAPCAMERA = 783; // kxfrmcam

// ---- channel-based mappings ----
constexpr uint32_t KxCLID_FRMAPASC = 433;           // kxfrmasc
constexpr uint32_t KxCLID_FRMAPLSC = 817;           // kxfrmlsc
constexpr uint32_t KxCLID_FRMAPCHANNELMOVER = 1531; // kxfrmcmo
constexpr uint32_t KxFRMCHMOVEA_Channel = 1531500;  // C/S char*
constexpr uint32_t KxCLID_FRMAPCHN = 452;           // kxfrmchn
constexpr uint32_t KxFRMCHNA_Channel = 452500;      // C/S char*
constexpr uint32_t KxFRMCHNA_Value = 452501;        // C/S double[3]*
constexpr uint32_t KxFRMCHNA_Phase = 452502;        // C/S phase class id

// ---- mapping level ----
constexpr uint32_t KxCLID_FRMAPLEVEL = 486;                  // kxfrmlev
constexpr uint32_t KxFRMLEVM_REGISTEROUTPUTCHANNEL = 486000; // p1 phase set, args channel name -> level or 0

// ---- Phong correction mapping ----
constexpr uint32_t KxCLID_PHGMAP = 1552;      // kxphgmap
constexpr uint32_t KxPHGMAPA_Angle = 1552500; // C/S double*, radians

// ---- if and else nodes (ids used by the material's pairing) ----
constexpr uint32_t KxCLID_RMPIF = 700;
constexpr uint32_t KxRMPIFA_Condition1 =
    700500; // C/S int32: 0 always, 1 inside, 2 not inside, 3 greater, 4 less
constexpr uint32_t KxRMPIFA_Condition2 = 700501;
constexpr uint32_t KxRMPIFA_Condition3 = 700502;
constexpr uint32_t KxRMPIFA_Min1 = 700503; // C/S double*
constexpr uint32_t KxRMPIFA_Min2 = 700504;
constexpr uint32_t KxRMPIFA_Min3 = 700505;
constexpr uint32_t KxRMPIFA_Max1 = 700506; // C/S double*
constexpr uint32_t KxRMPIFA_Max2 = 700507;
constexpr uint32_t KxRMPIFA_Max3 = 700508;
constexpr uint32_t KxRMPIFA_Type = 700509;             // C/S int32: 0 if, other while
constexpr uint32_t KxRMPIFA_CombineOperation = 700510; // C/S int32: 0 and, other or
constexpr uint32_t KxRMPIFA_FlagIndex = 700511;        // C/S int32
constexpr uint32_t KxRMPIFA_FlagBase = 700512;         // class set/get int32
constexpr uint32_t KxCLID_RMPELSE = 2745;
constexpr uint32_t KxRMPELSEA_FlagIndex = 2745500; // C/S int32
constexpr uint32_t KxRMPELSEA_FlagBase = 2745501;  // class set/get int32
constexpr uint32_t KxCLID_RMPDERIVE = 753;         // kxrmpder

// ---- ray tracer and map coordinate nodes ----
constexpr uint32_t KxCLID_RMPRAYTRACER = 1548;           // kxrmpray
constexpr uint32_t KxRMPRAYA_Randomness = 1548500;       // C/S double*, G double*
constexpr uint32_t KxRMPRAYA_Count = 1548501;            // C/S int32, G int32*
constexpr uint32_t KxRMPRAYA_NormalSide = 1548502;       // C/S bool, G uint8_t*
constexpr uint32_t KxRMPRAYA_WeightByAngle = 1548503;    // C/S bool, G uint8_t*
constexpr uint32_t KxRMPRAYA_TraceMode = 1548504;        // C/S int8 0, 1 or 2, G int8_t*
constexpr uint32_t KxCLID_RMPEVALMAPCOORDS = 1569;       // kxrmpev
constexpr uint32_t KxFRA_RayTracer = 754523;             // G of the render engine: the ray tracer object
constexpr uint32_t KxRTA_TraceCallBack = 147511;         // G of the ray tracer: KxTraceCallBack
constexpr uint32_t KxRTA_DistanceTraceCallBack = 147520; // G of the ray tracer: KxTraceCallBack

// ---- cube mapping ----
constexpr uint32_t KxCLID_FRMAPCUBE = 721;             // kxfrmcub
constexpr uint32_t KxFRMCUBEA_Center = 721500;         // C/S double[3]*
constexpr uint32_t KxFRMCUBEA_A = 721501;              // C/S double[3]* edge vector (also KxFRMCUBEA_Axis1)
constexpr uint32_t KxFRMCUBEA_B = 721502;              // (also KxFRMCUBEA_Axis2)
constexpr uint32_t KxFRMCUBEA_C = 721503;              // (also KxFRMCUBEA_Axis3)
constexpr uint32_t KxFRMCUBEA_MatFront = 721504;       // C/S char*, face +C
constexpr uint32_t KxFRMCUBEA_MatBack = 721505;        // face -C
constexpr uint32_t KxFRMCUBEA_MatTop = 721506;         // face -B
constexpr uint32_t KxFRMCUBEA_MatBottom = 721507;      // face +B
constexpr uint32_t KxFRMCUBEA_MatLeft = 721508;        // face -A
constexpr uint32_t KxFRMCUBEA_MatRight = 721509;       // face +A
constexpr uint32_t KxFRMCUBEA_EnvironmentMap = 721510; // C/S bool: non-zero sets projection 1
constexpr uint32_t KxFRMCUBEA_Projection = 721511;     // C/S int8: 0 central, 1 reflection, 2 by normal

// ---- post processors (kxpostpr and its subclasses) ----
constexpr uint32_t KxCLID_POSTPROCESSOR = 251;                // kxpostpr
constexpr uint32_t KxPOSTPRM_PROCESS = 251000;           // p1 draw port or 0, p2 KxMATRIX*, args tags -> 1/0
constexpr uint32_t KxPOSTPRM_LINK = 251001;              // p1 list of inserted render objects, args tags -> 1/0
constexpr uint32_t KxPOSTPRM_UPDATE = 251002;            // args camera tags -> 1/0
constexpr uint32_t KxPOSTPRM_ENUMNEEDEDCHANNELS = 251003; // p1 receiver, args method id itself -> object
constexpr uint32_t KxPOSTPRM_FINDEFFECT = 251004;        // args name -> effect or 0
constexpr uint32_t KxPOSTPRM_FINDCHILDEFFECT = 251005;   // args name -> effect or 0
constexpr uint32_t KxPOSTPRM_BEGINPROCESS = 251006;      // p1 draw port, p2 KxMATRIX*, args tags -> context or 0
constexpr uint32_t KxPOSTPRM_ENDPROCESS = 251007;        // args context -> 1/0
constexpr uint32_t KxPOSTPRA_NeededChannels = 251500;    // G const char* const* ended by null
constexpr uint32_t KxPOSTPRA_CameraSpace = 251501;       // KxMATRIX*
constexpr uint32_t KxPOSTPRA_PlaneX = 251502;            // double*
constexpr uint32_t KxPOSTPRA_PlaneY = 251503;            // double*
constexpr uint32_t KxPOSTPRA_PlaneWidth = 251504;        // double*
constexpr uint32_t KxPOSTPRA_PlaneHeight = 251505;       // double*
constexpr uint32_t KxPOSTPRA_FramePlaneX = 251506;       // double*
constexpr uint32_t KxPOSTPRA_FramePlaneY = 251507;       // double*
constexpr uint32_t KxPOSTPRA_FramePlaneWidth = 251508;   // double*
constexpr uint32_t KxPOSTPRA_FramePlaneHeight = 251509;  // double*
constexpr uint32_t KxPOSTPRA_Time = 251510;              // double*
constexpr uint32_t KxPOSTPRA_PeriodicTime = 251511;      // double*
constexpr uint32_t KxPOSTPRA_Projection = 251512;        // int32, 1 parallel
constexpr uint32_t KxPOSTPRA_FocusingDistance = 251513;  // double*
constexpr uint32_t KxPOSTPRA_FStop = 251514;             // double*
constexpr uint32_t KxPOSTPRA_XExtend = 251515;           // G int32 pixels
constexpr uint32_t KxPOSTPRA_YExtend = 251516;           // G int32 pixels
constexpr uint32_t KxPOSTPRA_XExtendRel = 251517;        // G double, fraction of the image size
constexpr uint32_t KxPOSTPRA_YExtendRel = 251518;        // G double
constexpr uint32_t KxPOSTPRA_ResolX = 251519;            // int32 pixels
constexpr uint32_t KxPOSTPRA_ResolY = 251520;            // int32 pixels
constexpr uint32_t KxPOSTPRA_Parent = 251521;            // C/S/G the containing post processor
constexpr uint32_t KxPOSTPRA_IsActive = 251522;          // G int32
constexpr uint32_t KxPOSTPRA_DepthOfField = 251523;      // int32 0/1
constexpr uint32_t KxPOSTPRA_Tracer = 251524;            // object
constexpr uint32_t KxPOSTPRA_TraceMethod = 251525;       // int32 method id
constexpr uint32_t KxPOSTPRA_ProgressIndicator = 251526; // progress model object
constexpr uint32_t KxPOSTPRA_ThreadCount = 251527;       // int32
constexpr uint32_t KxPOSTPRA_MultiThreading = 251528;    // G int32: 0 none, 1 bands in place, 2 bands apart
constexpr uint32_t KxPOSTPRA_OutputBuffer = 251529;      // image object
constexpr uint32_t KxPOSTPRA_Y0 = 251530;                // int32 first row
constexpr uint32_t KxPOSTPRA_Y1 = 251531;                // int32 row after the last
constexpr uint32_t KxPOSTPRA_OutputChannels = 251532;    // G const char* const*
constexpr uint32_t KxPOSTPRA_OutputChannelCount = 251533; // G int32
constexpr uint32_t KxPOSTPRA_Context = 251534;           // pointer
constexpr uint32_t KxPOSTPRA_MaxThreads = 251535;        // G int32

constexpr uint32_t KxCLID_POSTIMAGE = 833;                    // kxpimage
constexpr uint32_t KxPIMGM_ADDNEEDEDCHANNEL = 833000;         // args channel name -> object or 0
constexpr uint32_t KxPIMGM_SUBPROCESSASYNC = 833001;          // p1 draw port, p2 KxMATRIX*, args worker record
constexpr uint32_t KxPIMGM_COPYBANDASYNC = 833002;            // args worker record
constexpr uint32_t KxPIMGA_Output = 833500;                   // G the main output settings
constexpr uint32_t KxPIMGA_TerminalOutput = 833501;           // S KxList* of output objects
constexpr uint32_t KxPIMGA_ChannelFormats = 833502;           // C/S KxList* of KxPimgChannelFormat
constexpr uint32_t KxPIMGA_InitChannels = 833503;             // C/S KxList* of named nodes
constexpr uint32_t KxPIMGA_OutChannels = 833504;              // C/S KxList* of named nodes
constexpr uint32_t KxPIMGA_InputHorizontalScaling = 833505;   // C/S double*, G double*
constexpr uint32_t KxPIMGA_InputVerticalScaling = 833506;     // C/S double*, G double*
constexpr uint32_t KxPIMGA_OutputHorizontalScaling = 833507;  // C/S double*, G double*
constexpr uint32_t KxPIMGA_OutputVerticalScaling = 833508;    // C/S double*, G double*

constexpr uint32_t KxCLID_IMAGEEFFECT = 831;                  // kximgeff
constexpr uint32_t KxCLID_IMAGEEFFECTMATERIAL = 746;          // kxiemat
constexpr uint32_t KxIEMATM_BINDCHANNEL = 746000;             // args channel name -> answer of the binding
constexpr uint32_t KxIEMATA_MaterialName = 746500;            // C/S char*
constexpr uint32_t KxIEMATA_CoordinateChannel = 746501;       // C/S char*

constexpr uint32_t KxCLID_IMAGEFLARERENDER = 710;             // kximflar
constexpr uint32_t KxIMFLA_BrightnessLimit = 710500;          // C/S double*
constexpr uint32_t KxIMFLA_MaxFlareCnt = 710501;              // C/S int32
constexpr uint32_t KxIMFLA_Channel = 710502;                  // C/S char*

constexpr uint32_t KxCLID_DOF = 733;                          // kxdof
constexpr uint32_t KxDOFA_Size = 733500;                      // C/S double*, percent of the image width
constexpr uint32_t KxDOFA_Distance = 733501;                  // C/S double*
constexpr uint32_t KxDOFA_Scale = 733502;                     // C/S double*
constexpr uint32_t KxDOFA_SettingsFromCamera = 733503;        // C/S int32 0/1

// ---- post-particle effects (kxpopaef, kxpflare) ----
constexpr uint32_t KxCLID_POSTPARTICLEEFFECT = 703;           // kxpopaef
constexpr uint32_t KxPPEM_BEGIN = 703000;                // p1 draw port, p2 KxMATRIX*, args tags -> context or 0
constexpr uint32_t KxPPEM_END = 703001;                  // args context -> 1/0
constexpr uint32_t KxPPEM_ENUMNEEDEDCHANNELS = 703002;   // p1 receiver, args method id itself -> object
constexpr uint32_t KxPPEA_NeededChannels = 703500;       // G const char* const* ended by null
constexpr uint32_t KxPPEA_CameraSpace = 703501;          // KxMATRIX*
constexpr uint32_t KxPPEA_PlaneX = 703502;               // double*
constexpr uint32_t KxPPEA_PlaneY = 703503;
constexpr uint32_t KxPPEA_PlaneWidth = 703504;
constexpr uint32_t KxPPEA_PlaneHeight = 703505;
constexpr uint32_t KxPPEA_FramePlaneX = 703506;
constexpr uint32_t KxPPEA_FramePlaneY = 703507;
constexpr uint32_t KxPPEA_FramePlaneWidth = 703508;
constexpr uint32_t KxPPEA_FramePlaneHeight = 703509;
constexpr uint32_t KxPPEA_Time = 703510;
constexpr uint32_t KxPPEA_PeriodicTime = 703511;
constexpr uint32_t KxPPEA_Projection = 703512;           // int32, 1 parallel
constexpr uint32_t KxPPEA_XExtend = 703513;              // G int32
constexpr uint32_t KxPPEA_YExtend = 703514;              // G int32
constexpr uint32_t KxPPEA_XExtendRel = 703515;           // G double
constexpr uint32_t KxPPEA_YExtendRel = 703516;           // G double
constexpr uint32_t KxPPEA_ResolX = 703517;               // int32
constexpr uint32_t KxPPEA_ResolY = 703518;               // int32
constexpr uint32_t KxPPEA_Active = 703519;               // S/G int32
constexpr uint32_t KxPPEA_Tracer = 703520;               // object
constexpr uint32_t KxPPEA_TraceMethod = 703521;          // int32 method id
constexpr uint32_t KxPPEA_HandleIndex = 703522;          // S/G int32: slot of the context in the caller's array

constexpr uint32_t KxCLID_PFLARE = 405;                       // kxpflare
constexpr uint32_t KxPFLAREA_Color = 405500;                  // C/S double[3]*
constexpr uint32_t KxPFLAREA_EdgeColor = 405501;              // C/S double[3]*
constexpr uint32_t KxPFLAREA_Size = 405502;                   // C/S double*
constexpr uint32_t KxPFLAREA_SubCnt = 405503;                 // C/S int32
constexpr uint32_t KxPFLAREA_SubBrightness = 405504;          // C/S double*
constexpr uint32_t KxPFLAREA_SubStart = 405505;               // C/S int32, kept modulo 100
constexpr uint32_t KxPFLAREA_SubSize = 405506;                // C/S double*
constexpr uint32_t KxPFLAREA_StarSize = 405507;               // C/S double*
constexpr uint32_t KxPFLAREA_StarThick = 405508;              // C/S double*
constexpr uint32_t KxPFLAREA_StarCnt = 405509;                // C/S int32
constexpr uint32_t KxPFLAREA_StarAngle = 405510;              // C/S double* radians
constexpr uint32_t KxPFLAREA_StarColor = 405511;              // C/S double[3]*
constexpr uint32_t KxPFLAREA_StarEndColor = 405512;           // C/S double[3]*
constexpr uint32_t KxPFLAREA_RndSize = 405513;                // C/S double*
constexpr uint32_t KxPFLAREA_RndThick = 405514;               // C/S double*
constexpr uint32_t KxPFLAREA_RndCnt = 405515;                 // C/S int32
constexpr uint32_t KxPFLAREA_RndSpeed = 405516;               // C/S double*
constexpr uint32_t KxPFLAREA_RndColor = 405517;               // C/S double[3]*
constexpr uint32_t KxPFLAREA_RndEndColor = 405518;            // C/S double[3]*
constexpr uint32_t KxPFLAREA_RingSize = 405519;               // C/S double*
constexpr uint32_t KxPFLAREA_RingThick = 405520;              // C/S double*
constexpr uint32_t KxPFLAREA_RingColor = 405521;              // C/S double[3]*
constexpr uint32_t KxPFLAREA_Brightness = 405522;             // C/S double*
constexpr uint32_t KxPFLAREA_RndAngle = 405523;               // C/S double* radians

// ---- bitmap node (kxrmpbm) and bump map node (kxrmpbum) ----
constexpr uint32_t KxCLID_RMPBITMAP = 428;
constexpr uint32_t KxRMPBMA_Bitmap = 428500;       // G the image cache object or 0
constexpr uint32_t KxRMPBMA_TileX = 428501;        // C/S flag, G 0/1
constexpr uint32_t KxRMPBMA_FlipX = 428502;        // C/S flag
constexpr uint32_t KxRMPBMA_GradX = 428503;        // C/S flag: interpolate along x
constexpr uint32_t KxRMPBMA_EdgeX = 428504;        // C/S flag: outside pixels contribute nothing
constexpr uint32_t KxRMPBMA_TileY = 428505;        // C/S flag, G 0/1
constexpr uint32_t KxRMPBMA_FlipY = 428506;        // C/S flag
constexpr uint32_t KxRMPBMA_GradY = 428507;        // C/S flag
constexpr uint32_t KxRMPBMA_EdgeY = 428508;        // C/S flag
constexpr uint32_t KxRMPBMA_XFlags = 428509;       // G int32 axis bits
constexpr uint32_t KxRMPBMA_YFlags = 428510;       // G int32 axis bits
constexpr uint32_t KxRMPBMA_Width = 428511;        // G int32
constexpr uint32_t KxRMPBMA_Height = 428512;       // G int32
constexpr uint32_t KxRMPBMA_PixelReader = 428513;  // G KxRmpbmPixelReader
constexpr uint32_t KxRMPBMA_PixelReaderContext = 428514; // G the node
constexpr uint32_t KxRMPBMA_OutputAddr = 428515;   // G 0
constexpr uint32_t KxRMPBMA_BitmapName = 428516;   // C/S char* (255 kept), G char*
constexpr uint32_t KxRMPBMA_Bindings = 428517;     // C/S KxList* of KxOutputBinding, copied
constexpr uint32_t KxRMPBMA_CurrentFrame = 428518; // C/S int32
constexpr uint32_t KxRMPBMA_BleedX = 428519;       // C/S flag, G 0/16
constexpr uint32_t KxRMPBMA_BleedY = 428520;       // C/S flag, G 0/16
constexpr uint32_t KxRMPBMA_SmoothRadius = 428521; // C/S double*, G double*
constexpr uint32_t KxRMPBMA_Silent = 428522;       // C/S/G byte
constexpr uint32_t KxRMPBMA_FileStatus = 428523;   // C/S KxFileStatus* copied
constexpr uint32_t KxRMPBMA_SkipLink = 428524;     // C/S byte
constexpr uint32_t KxRMPBMA_UseDefaultBindings = 428525; // C/S byte
constexpr uint32_t KxRMPBMA_MipMapAA = 428526;     // C/S double*, G double*
constexpr uint32_t KxCLID_RMPBUMPMAP = 471;
constexpr uint32_t KxRMPBUA_Interpolation = 471505; // C/S int32: 0 linear, 1 bi-linear, 2 quadric, 3 cubic
constexpr uint32_t KxRMPBUA_Height = 471506;        // C/S double*
constexpr uint32_t KxRMPBUA_ComputeHeight = 471507; // C/S int32
// Axis flag bits of KxRMPBMA_XFlags and KxRMPBMA_YFlags.
constexpr int32_t KxRMPBM_TILE = 1;
constexpr int32_t KxRMPBM_FLIP = 2;
constexpr int32_t KxRMPBM_GRAD = 4;
constexpr int32_t KxRMPBM_EDGE = 8;
constexpr int32_t KxRMPBM_BLEED = 16;
// The node's pixel reader: (node, column, row, ray sample, destination).
typedef void (*KxRmpbmPixelReader)(void* node, int32_t x, int32_t y, void* sample, double* out);

// ---- shadow map node (kxrmpsm) and signal trapper node (kxrmpsig) ----
constexpr uint32_t KxCLID_RMPSHADOWMAP = 1540;
constexpr uint32_t KxRMPSMA_TransparencyName = 1540500; // C/S char* (255 kept)
constexpr uint32_t KxRMPSMA_DistanceName = 1540501;     // C/S char* (255 kept)
constexpr uint32_t KxRMPSMA_Size = 1540502;             // C/S double*, default 0.1: softness
constexpr uint32_t KxRMPSMA_MapAngle = 1540503;         // C/S double*, default 0.5
constexpr uint32_t KxRMPSMA_IdName = 1540504;           // C/S char* (255 kept); empty: no identifier
constexpr uint32_t KxCLID_RMPSIGNALTRAP = 1556;
constexpr uint32_t KxRMPSIA_Width = 1556500;   // C/S/G int32
constexpr uint32_t KxRMPSIA_Height = 1556501;  // C/S/G int32
constexpr uint32_t KxRMPSIA_RGB = 1556502;     // C/S double* width x height x 3 (owned by the node), G
constexpr uint32_t KxRMPSIA_Capture = 1556503; // C/S int32, default 1; also sets KxRMPBMA_SkipLink
