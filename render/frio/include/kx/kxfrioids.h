// Class, method and attribute ids of kxfrio (ray samples and render channels).
// A method of class C is C*1000+n, an attribute C*1000+500+n; numbers are fixed forever.
#pragma once

#include <cstdint>

// ---- render channel base (kxchanne) ----
constexpr uint32_t KxCLID_CHANNEL = 209;
constexpr uint32_t KxCHM_READ = 209000;            // args destination buffer -> channel
constexpr uint32_t KxCHM_WRITE = 209001;           // args source buffer -> channel
constexpr uint32_t KxCHCM_RENAMECHANNEL = 209002;  // class; p1 buffer size, args name buffer -> buffer or 0
constexpr uint32_t KxCHCM_MAPNORMALVALUE = 209003; // class; args storage type -> integer standing for 1.0
constexpr uint32_t KxCHCM_MAPSIGNED = 209004;      // class; args storage type -> 1 signed / 0
constexpr uint32_t KxCHCA_Type = 209500;           // class get int32: KxTypeId of one value
constexpr uint32_t KxCHCA_DefaultValue = 209501;   // class get pointer to one value
constexpr uint32_t KxCHCA_SubCount = 209502;       // class get int32
constexpr uint32_t KxCHCA_SubIds = 209503;         // class get const int32_t* or null
constexpr uint32_t KxCHCA_SubNames = 209504;       // class get const char* const* or null
constexpr uint32_t KxCHCA_StorageType = 209505;    // class get int32: 1 int, 2 float, 3 word, 4 byte
constexpr uint32_t KxCHA_Width = 209507;           // C/S/G int32
constexpr uint32_t KxCHA_Data = 209508;            // C/S/G pointer
constexpr uint32_t KxCHCA_ValueSize = 209509;      // class get int32
constexpr uint32_t KxCHA_ExternalData = 209510;    // C/S/G int32

// ---- typed channel bases ----
constexpr uint32_t KxCLID_VECTORCHANNEL = 430; // kxchvec
constexpr uint32_t KxCLID_COLORCHANNEL = 431;  // "Color"
constexpr uint32_t KxCLID_FLOATCHANNEL = 432;  // "Float"

// ---- channel classes ----
constexpr uint32_t KxCLID_TEMPCHANNEL = 409;           // "Temp", vector
constexpr uint32_t KxCLID_ASCCHANNEL = 415;            // "Coordinates", vector
constexpr uint32_t KxCLID_NORMALCHANNEL = 422;         // "Normal", vector
constexpr uint32_t KxCLID_ALPHACHANNEL = 423;          // "Alpha", float
constexpr uint32_t KxCLID_ZCHANNEL = 424;              // "Distance", float
constexpr uint32_t KxCLID_RAYCHANNEL = 425;            // "Ray", vector
constexpr uint32_t KxCLID_ILMCHANNEL = 427;            // "Illumination", colour
constexpr uint32_t KxCLID_MATSPCOORDCHANNEL = 429;     // "Map coords", vector
constexpr uint32_t KxCLID_HORIZONTALCHANNEL = 436;     // "Map x", vector
constexpr uint32_t KxCLID_VERTICALCHANNEL = 437;       // "Map y", vector
constexpr uint32_t KxCLID_LSCCHANNEL = 446;            // "UV coords", vector
constexpr uint32_t KxCLID_RNCHANNEL = 457;             // "Ray*Normal", float
constexpr uint32_t KxCLID_REFLRAYCHANNEL = 458;        // "Reflected ray", vector
constexpr uint32_t KxCLID_TRANSPARENCYCHANNEL = 460;   // "Transparency", colour
constexpr uint32_t KxCLID_REFRRAYCHANNEL = 461;        // "Refracted ray", vector
constexpr uint32_t KxCLID_OPTHICKCHANNEL = 462;        // "Optical thickness", float
constexpr uint32_t KxCLID_REFLECTIONCHANNEL = 463;     // "Reflection", colour
constexpr uint32_t KxCLID_SURFVERCHANNEL = 466;        // "V direction", vector
constexpr uint32_t KxCLID_TURBIDITYCHANNEL = 467;      // "Turbidity", float
constexpr uint32_t KxCLID_SURFHORCHANNEL = 468;        // "U direction", vector
constexpr uint32_t KxCLID_SPOTSIZECHANNEL = 475;       // "Antialiasing", vector
constexpr uint32_t KxCLID_SCOPECHANNEL = 485;          // "Scope", float
constexpr uint32_t KxCLID_TIMECHANNEL = 487;           // "Time", float
constexpr uint32_t KxCLID_VOLUMESAMPLINGCHANNEL = 740; // "Volume sampling", float
constexpr uint32_t KxCLID_FADECHANNEL = 744;           // "Fade", float
constexpr uint32_t KxCLID_MAPNORMALCHANNEL = 1512;     // "Map z", vector
constexpr uint32_t KxCLID_BUMPEDNORMALCHANNEL = 1514;  // "Bump normal", vector
constexpr uint32_t KxCLID_BUMPHEIGHTCHANNEL = 1515;    // "Bump height", float
constexpr uint32_t KxCLID_IDCHANNEL = 1535;            // "Identifier", float
constexpr uint32_t KxCLID_RECDEPTHCHANNEL = 1551;      // "Recursion", float
constexpr uint32_t KxCLID_SIGNALCHANNEL = 1555;        // "Signal", colour
constexpr uint32_t KxCLID_TRACERANGECHANNEL = 2570;    // "Trace Range", float
constexpr uint32_t KxCLID_INSTIDCHANNEL = 2639;        // kxchinst, vector

// ---- ray sample (kxraysmp) ----
constexpr uint32_t KxCLID_RAYSAMPLE = 325;
constexpr uint32_t KxRAYSMPM_INITIALIZE = 325000; // -> ray sample; zeroes the values
constexpr uint32_t KxRAYSMPM_ADDCHANNEL = 325001; // p1 class id, p2 template or 0, args name -> sample/1/0
constexpr uint32_t KxRAYSMPM_REMOVEDYNAMICCHANNELS = 325002; // -> ray sample
constexpr uint32_t KxRAYSMPM_NAMETOINDEX = 325003;           // args name -> channel index or 0
constexpr uint32_t KxRAYSMPM_NAMETOCLID = 325004;            // args name -> class id or 0
constexpr uint32_t KxRAYSMPM_GETCHANNELVALUE = 325005; // p1 static class id, args destination -> channel/0
constexpr uint32_t KxRAYSMPM_SETCHANNELVALUE = 325006; // p1 static class id, args source -> channel/0
constexpr uint32_t KxRAYSMPM_GETCHANNELVALUEBYNAME = 325007; // p1 name, args destination -> channel/0
constexpr uint32_t KxRAYSMPM_SETCHANNELVALUEBYNAME = 325008; // p1 name, args source -> channel/0
constexpr uint32_t KxRAYSMPM_ASSIGN = 325009;                // args source ray sample -> sample/0
constexpr uint32_t KxRAYSMPM_BEGIN = 325010;                 // -> 1/0
constexpr uint32_t KxRAYSMPM_END = 325011;                   // -> ray sample
constexpr uint32_t KxRAYSMPCM_INSTALLCHANNEL = 325012;       // class; args class id -> index or 0
constexpr uint32_t KxRAYSMPCM_ENUMSTATICCHANNELS = 325013;   // class; p1 target, args method -> 1/0
constexpr uint32_t KxRAYSMPCM_GETCHANNELINDEX = 325014;      // class; args class id -> index or 0
constexpr uint32_t KxRAYSMPCM_NAMETOSTATICCLID = 325015;     // class; args name -> class id or 0
constexpr uint32_t KxRAYSMPA_Width = 325500;                 // C/S/G int32
constexpr uint32_t KxRAYSMPA_ChannelCount = 325501;          // G int32
constexpr uint32_t KxRAYSMPCA_StaticChannelCount = 325502;   // class G int32
constexpr uint32_t KxRAYSMPCA_StaticChannelClids = 325503;   // class G const uint32_t*
constexpr uint32_t KxRAYSMPA_NoStaticChannels = 325504;      // C int32

constexpr int32_t KxRAYSMP_MAXCHANNELS = 150;

// ---- output (kxoutput); args is a plain value where noted, else a tag list ----
constexpr uint32_t KxCLID_OUTPUT = 548;
constexpr uint32_t KxOUTPM_SELECTCHANNEL = 548000;       // args image channel id (value) -> 1/0
constexpr uint32_t KxOUTPM_SELECTCHANNELBYNAME = 548001; // args name (value) -> non-zero/0
constexpr uint32_t KxOUTPM_ENUMCHANNELS = 548002;        // p1 target, p2 user value, args method (value) -> answer
constexpr uint32_t KxOUTPM_BEGIN = 548003;               // args ray sample or 0 -> 1/0
constexpr uint32_t KxOUTPM_END = 548004;                 // -> 1
constexpr uint32_t KxOUTPM_EXPANDCOMMAND = 548005;       // p1 template, args char[1024] zeroed -> output, 0 too long
constexpr uint32_t KxOUTPM_ADDRAYCHANNEL = 548006;       // not handled by kxoutput
constexpr uint32_t KxOUTPM_ADDIMAGECHANNEL = 548007;     // p1 storage type, p2 name, tags SubNames, SubCount -> 1/0
constexpr uint32_t KxOUTPM_ADDBINDING = 548008;   // p1 ray name, p2 image name, tags ImgSub..., RaySub..., RayChannelClass
constexpr uint32_t KxOUTPM_REMOVEBINDING = 548009;      // p1 ray name, p2 image name, tags ImgSub..., RaySub... -> output
constexpr uint32_t KxOUTPM_BINDRAYCHANNEL = 548010;     // p1 class id, args ray name (value) -> 1/0
constexpr uint32_t KxOUTPM_BINDRAYSUBCHANNEL = 548011;  // p1 class id, p2 sub name, args ray name (value) -> 1/-1/0
constexpr uint32_t KxOUTPM_CLEARBINDINGS = 548012;      // -> output
constexpr uint32_t KxOUTPM_MAKEDEFAULTBINDINGS = 548013; // args ray sample or 0 (value) -> 1/0
constexpr uint32_t KxOUTPM_UPDATEBINDINGS = 548014;     // -> output, 0 when a list cannot be built
constexpr uint32_t KxOUTPM_BUFFERFULL = 548015;         // p1 row, args ray sample (value) -> 1/0
constexpr uint32_t KxOUTPM_COPYLINE = 548016;           // p1 source row, p2 row, args raw image (value) -> 1/0
constexpr uint32_t KxOUTPM_READPIXEL = 548017;          // p1 x, p2 y, args ray sample (value) -> output
constexpr uint32_t KxOUTPM_WRITEPIXEL = 548018;         // p1 x, p2 y, args ray sample (value) -> output
constexpr uint32_t KxOUTPM_QUERYCHANNEL = 548019;       // args name (value) -> 1/0
constexpr uint32_t KxOUTPM_COLLECTRAYNODES = 548020;    // args KxList* of KxRayNode (value) -> 1/0
constexpr uint32_t KxOUTPCM_COLLECTRAYNODELIST = 548021; // class; p1 KxList* of outputs, args KxList* -> 1/0
constexpr uint32_t KxOUTPCM_CREATERAWIMAGE = 548022; // class; p1 progress routine, p2 data, args image -> raw image/0
constexpr uint32_t KxOUTPCM_COPYTORAWIMAGE = 548023; // class; as CREATERAWIMAGE
constexpr uint32_t KxOUTPCM_REGISTERIMAGEFORMAT = 548024; // class; p1 setting class, args datatype class -> 1/0
constexpr uint32_t KxOUTPM_GETCHANNELREADER = 548025;     // p1 KxChannelReader*, args ray name -> handle/0
constexpr uint32_t KxOUTPM_GETCHANNELWRITER = 548026;     // p1 KxChannelWriter*, args ray name -> handle/0
constexpr uint32_t KxOUTPM_CHANNELIDENTITYBINDINGS = 548027;     // p1 class id or 0, args name (value) -> 1/0
constexpr uint32_t KxOUTPM_CHANNELLISTIDENTITYBINDINGS = 548028; // args KxList* of KxRayNode -> 1/0
constexpr uint32_t KxOUTPCM_FREERAYNODELIST = 548029;            // class; args KxList* of KxRayNode -> 1
constexpr uint32_t KxOUTPM_READLINE = 548030;          // p1 output row, p2 target row, args raw image -> 1/0
constexpr uint32_t KxOUTPCM_FINDSETTINGCLASS = 548031; // class; args datatype class (value) -> setting class/0
constexpr uint32_t KxOUTPM_UPDATEBINDINGSBYIMAGE = 548032; // -> output, 0 when the list cannot be built
constexpr uint32_t KxOUTPM_FINDBINDING = 548033;  // p1 ray name, p2 image name, tags ImgSub..., RaySub... -> binding/0
constexpr uint32_t KxOUTPM_EXECCOMMAND = 548034;  // -> output
constexpr uint32_t KxOUTPM_SELECTRAYCHANNEL = 548035; // args ray name (value) -> 1/0
constexpr uint32_t KxOUTPM_READCHANNEL = 548036;  // p1 row, p2 destination, tags Width, SubCount, StorageType, NormValue, Signed
constexpr uint32_t KxOUTPM_WRITECHANNEL = 548037; // p1 row, p2 source, tags as READCHANNEL -> 1/0
constexpr uint32_t KxOUTPA_Path = 548500;          // C/S/G char* (255 characters)
constexpr uint32_t KxOUTPA_Width = 548501;         // C/S/G int32
constexpr uint32_t KxOUTPA_Height = 548502;        // C/S/G int32
constexpr uint32_t KxOUTPA_BoxSupport = 548503;    // S/G int32
constexpr uint32_t KxOUTPA_TotalWidth = 548504;    // C/S/G int32; G the width when never set
constexpr uint32_t KxOUTPA_TotalHeight = 548505;   // C/S/G int32; G the height when never set
constexpr uint32_t KxOUTPA_OffsetX = 548506;       // C/S/G int32
constexpr uint32_t KxOUTPA_OffsetY = 548507;       // C/S/G int32
constexpr uint32_t KxOUTPA_OutputObject = 548508;  // C/S/G datatype object (referenced)
constexpr uint32_t KxOUTPA_Extension = 548509;     // C/S/G char* (9 characters)
constexpr uint32_t KxOUTPA_Command = 548510;       // C/S/G char* (255 characters)
constexpr uint32_t KxOUTPA_LanguageId = 548511;    // C/S/G int32: 0 none, 1 command line, else a language class
constexpr uint32_t KxOUTPA_IsFinal = 548512;       // C/S/G int32
constexpr uint32_t KxOUTPA_ClipX = 548513;         // C/S/G int32
constexpr uint32_t KxOUTPA_ClipY = 548514;         // C/S/G int32
constexpr uint32_t KxOUTPA_SubNames = 548515;      // G const char* const* of the current image channel
constexpr uint32_t KxOUTPA_SubCount = 548516;      // G int32 of the current image channel
constexpr uint32_t KxOUTPA_ChannelId = 548517;     // G int32 of the current image channel
constexpr uint32_t KxOUTPA_StorageType = 548518;   // G int32 of the current image channel
constexpr uint32_t KxOUTPA_RayChannelList = 548519; // G KxList* of KxOutputChannelNode (rebuilt)
constexpr uint32_t KxOUTPA_ImgChannelList = 548520; // G KxList* of KxOutputChannelNode (rebuilt)
constexpr uint32_t KxOUTPA_BindingList = 548521;    // G KxList* of KxOutputBinding
constexpr uint32_t KxOUTPA_RaySubChannelName = 548522; // binding message tag char*
constexpr uint32_t KxOUTPA_ImgSubChannelName = 548523; // binding message tag char*
constexpr uint32_t KxOUTPA_RayChannelClass = 548524;   // binding message tag uint32
constexpr uint32_t KxOUTPA_Progress = 548525;      // C/S progress object (not referenced)
constexpr uint32_t KxOUTPA_Direction = 548526;     // C/S/G int32: 0 output, else input
constexpr uint32_t KxOUTPA_DontCopy = 548527;      // C/S/G int32
constexpr uint32_t KxOUTPA_IOReady = 548528;       // G int32
constexpr uint32_t KxOUTPA_KeepOutputObject = 548529; // C/S/G int32
constexpr uint32_t KxOUTPA_BaseX = 548530;         // C/S/G int32
constexpr uint32_t KxOUTPA_BaseY = 548531;         // C/S/G int32
constexpr uint32_t KxOUTPA_NormValue = 548532;     // G int32 of the current image channel
constexpr uint32_t KxOUTPA_EnumUserData = 548533;  // ENUMCHANNELS tag
constexpr uint32_t KxOUTPA_Signed = 548534;        // G int32 of the current image channel
constexpr uint32_t KxOUTPA_DisableCommand = 548535; // C/S/G int32
constexpr uint32_t KxOUTPA_IOPerChannel = 548536;   // G int32
// Class setting (registry "RunProjectCommands"), class S/G int32: commands stored in a loaded project
// run only when it is non-zero; the batch renderers set it from a start option.
constexpr uint32_t KxOUTPCA_RunProjectCommands = 548537;

// ---- raw output settings (kxoraw) ----
constexpr uint32_t KxCLID_RAWOUTPUTSETTINGS = 757;
constexpr uint32_t KxRAWOSETM_ENABLECHANNEL = 757000;  // p1 storage type, p2 name or 0, args class id (value) -> output/0
constexpr uint32_t KxRAWOSETM_DTCALLBACKENABLECHANNEL = 757001; // p1 number, p2 class id, args tags -> output/0
constexpr uint32_t KxRAWOSETM_DISABLECHANNEL = 757002;      // args name (value) -> output
constexpr uint32_t KxRAWOSETM_DISABLEALLCHANNELS = 757003;  // -> output
constexpr uint32_t KxRAWOSETM_SETCHANNELSTORAGETYPE = 757004; // p1 name, args type (value) -> 1
constexpr uint32_t KxRAWOSETM_CLEARSTORAGETYPES = 757005;   // -> output
constexpr uint32_t KxRAWOSETM_INSERTCHANNELLIST = 757006;   // args KxList* of KxRayNode -> 1/0
constexpr uint32_t KxRAWOSETM_SETNORMALVALUE = 757007;      // p1 name, args value -> 1
constexpr uint32_t KxRAWOSETM_RENAMECHANNEL = 757008;       // p1 old name, args new name -> 1/0
constexpr uint32_t KxRAWOSETM_SIGNED = 757009;              // p1 name, args sign -> 1
constexpr uint32_t KxRAWOSETM_SETCHANNELFLAGS = 757010;     // p1 name, args flags -> 1
constexpr uint32_t KxRAWOSETM_GETCHANNELFLAGS = 757011;     // args name -> flags
constexpr uint32_t KxRAWOSETA_ChannelList = 757500;         // G KxList* of KxRawChannelEntry
constexpr uint32_t KxRAWOSETA_ChannelCount = 757501;        // G int32
constexpr uint32_t KxRAWOSETA_Channels = 757502;            // G fills uint32[count] class ids
constexpr uint32_t KxRAWOSETA_ChannelIndices = 757503;      // G fills int32[count] channel ids
constexpr uint32_t KxRAWOSETA_ChannelStorageTypes = 757504; // G fills int32[count]
constexpr uint32_t KxRAWOSETA_ChannelNormValues = 757505;   // G fills int32[count]
constexpr uint32_t KxRAWOSETA_ChannelSigns = 757506;        // G fills int8[count]

// ---- raw image and raw file settings (kxorawim, kxorawfi) ----
constexpr uint32_t KxCLID_RAWIMAGESETTINGS = 556;
constexpr uint32_t KxORIMCM_MULTIASSIGN = 556000; // class; p1 source image, p2 KxList* of outputs, tags -> 1/0
constexpr uint32_t KxORIMA_Progress = 556500;     // MULTIASSIGN tag: progress object
constexpr uint32_t KxORIMA_RaySample = 556501;    // MULTIASSIGN tag: ray sample or 0
constexpr uint32_t KxCLID_RAWFILESETTINGS = 581;

// ---- BMP, RAM, RAM with callback and animation settings ----
constexpr uint32_t KxCLID_BMPSETTINGS = 549;
constexpr uint32_t KxBMPOSETA_Option = 549500;    // C/S char* (255 characters) / G char*
constexpr uint32_t KxCLID_RAMSETTINGS = 135;
constexpr uint32_t KxCLID_RAMSETTINGSWITHCALLBACK = 257;
constexpr uint32_t KxCLBOSETM_LOCK = 257000;      // -> object
constexpr uint32_t KxCLBOSETM_UNLOCK = 257001;    // -> object
constexpr uint32_t KxCLBOSETA_Target = 257500;    // C/S object told at the end
constexpr uint32_t KxCLBOSETA_Method = 257501;    // C/S int32 method sent to it, 0 none
constexpr uint32_t KxCLID_ANIMOUTPUTSETTINGS = 569;
constexpr uint32_t KxANIMOSETM_BEGINFRAME = 569000; // -> 1/0 (object without an animation object)
constexpr uint32_t KxANIMOSETM_ENDFRAME = 569001;   // -> 1
constexpr uint32_t KxANIMOSETA_Frame = 569501;      // C/S/G int32

// ---- output scaler (kxoscaler) ----
constexpr uint32_t KxCLID_OUTPUTSCALER = 1536;
constexpr uint32_t KxOUTSCLM_INSERT = 1536000;      // args output -> scaler
constexpr uint32_t KxOUTSCLM_REMOVE = 1536001;      // args output -> scaler, 0 when not a child
constexpr uint32_t KxOUTSCLM_REMOVEFIRST = 1536002; // -> the first child taken out, 0 when none
constexpr uint32_t KxOUTSCLA_WScale = 1536500;      // C/S double*, G double*: output width / render width
constexpr uint32_t KxOUTSCLA_HScale = 1536501;      // C/S double*, G double*: output height / render height

// ---- window output settings (kxownd) ----
constexpr uint32_t KxCLID_WNDSETTINGS = 555;
constexpr uint32_t KxWNDOSETM_WINDOWMSG = 555000;       // args window message id -> 1
constexpr uint32_t KxWNDOSETA_Window = 555500;          // C/S/G window object (not referenced)
constexpr uint32_t KxWNDOSETA_Depth = 555501;           // C/S/G int32
constexpr uint32_t KxWNDOSETA_DitheringScale = 555502;  // C/S double*, G double*
constexpr uint32_t KxWNDOSETA_AutoSize = 555503;        // C/S/G int32 0/1
constexpr uint32_t KxWNDOSETA_CustomDCControl = 555504; // C/S/G int32
constexpr uint32_t KxWNDOSETA_Master = 555505;          // C/S/G int32 (a byte)

// ---- raw socket output (kxorawso) ----
constexpr uint32_t KxCLID_RAWSOCKETOUTPUTSETTINGS = 756;
constexpr uint32_t KxRAWSOCKSETA_HostName = 756500; // C/S/G char* (the caller's)
constexpr uint32_t KxRAWSOCKSETA_Socket = 756501;   // C/S/G connection (not referenced)

// ---- communication daemon (kxcmmdaem) ----
constexpr uint32_t KxCLID_COMMDAEMON = 2786;
constexpr uint32_t KxCMMDM_CONNECT = 2786000;          // args command number itself -> connection (one reference) or 0
constexpr uint32_t KxCMMDM_ACCEPT = 2786001;           // args int32* command number -> listener or 0
constexpr uint32_t KxCMMDM_CLOSE = 2786002;            // args connection (client end) -> 1/0
constexpr uint32_t KxCMMDM_WRITENAMEPAIR = 2786003;    // p1 connection, args KxCmmdNamePair* -> 1/0
constexpr uint32_t KxCMMDM_READNAMEPAIR = 2786004;     // p1 connection, args KxCmmdNamePair* -> 1/0
constexpr uint32_t KxCMMDM_WRITELONGPAIR = 2786005;    // p1 connection, p2 first value, args second value itself
constexpr uint32_t KxCMMDM_READLONGPAIR = 2786006;     // p1 connection, p2 int32*, args int32* -> 1/0
constexpr uint32_t KxCMMDM_WRITELONG = 2786007;        // p1 connection, args value itself -> 1/0
constexpr uint32_t KxCMMDM_READLONG = 2786008;         // p1 connection, args int32* -> 1/0
constexpr uint32_t KxCMMDM_DETACHCONNECTION = 2786009; // args listener after an accept -> new connection or 0
constexpr uint32_t KxCMMDM_WRITETEXTLIST = 2786010;    // p1 connection, args KxCmmdTextList* -> 1/0
constexpr uint32_t KxCMMDM_READTEXTLIST = 2786011;     // p1 connection, args KxCmmdTextList* -> 1/0
constexpr uint32_t KxCMMDM_WRITEVALUES = 2786012;      // p1 connection, args KxCmmdValues* -> 1/0
constexpr uint32_t KxCMMDM_READVALUES = 2786013;       // p1 connection, args KxCmmdValues* -> 1/0
constexpr uint32_t KxCMMDM_STOP = 2786014;             // -> 1/0
constexpr uint32_t KxCMMDM_WRITEVALUE = 2786015;       // as KxCMMDM_WRITELONG
constexpr uint32_t KxCMMDM_READVALUE = 2786016;        // as KxCMMDM_READLONG
constexpr uint32_t KxCMMDM_WRITESTRING = 2786017;      // p1 connection, args text -> 1/0
constexpr uint32_t KxCMMDM_READSTRING = 2786018;       // p1 connection, args buffer of 256 bytes -> 1/0
constexpr uint32_t KxCMMDM_SENDFILE = 2786019;         // p1 connection, args local file name or null -> 1/0
constexpr uint32_t KxCMMDM_RECEIVEFILE = 2786020;      // p1 connection, args local file name or null -> 1/0
constexpr uint32_t KxCMMDM_WRITEFILEREF = 2786021;     // p1 connection, args KxCmmdFileRef* -> 1/0
constexpr uint32_t KxCMMDM_READFILEREF = 2786022;      // p1 connection, args KxCmmdFileRef* -> 1/0
constexpr uint32_t KxCMMDA_HostName = 2786500;         // C/S char* (199 characters kept), G char**
constexpr uint32_t KxCMMDA_Port = 2786501;             // C/S/G int32
constexpr uint32_t KxCMMDA_TimeOut = 2786502;          // C/S/G int32 seconds to establish a connection
constexpr uint32_t KxCMMDA_ClientName = 2786503;       // C/S char* (199 characters kept), G char**
constexpr uint32_t KxCMMDA_Server = 2786504;           // C/S/G int32
constexpr uint32_t KxCMMDA_MaxFileSize = 2786505;      // C/S/G int64 largest file received, bytes
constexpr uint32_t KxCMMDA_GreetingTimeOut = 2786506;  // C/S/G int32 seconds an accepted client has to greet
// Error codes (KxRA_Error) of the daemon.
constexpr int32_t KxCMMDERR_Version = 0;
constexpr int32_t KxCMMDERR_ClientName = 1; // a text too long for its field
constexpr int32_t KxCMMDERR_OutOfSync = 2;
constexpr int32_t KxCMMDERR_NotConnected = 3;
constexpr int32_t KxCMMDERR_IllegalState = 4;
constexpr int32_t KxCMMDERR_Memory = 13;
constexpr int32_t KxCMMDERR_FileStatus = 14;
constexpr int32_t KxCMMDERR_FileTooLarge = 15;
constexpr int32_t KxCMMDERR_FileName = 16; // a peer's file name that would leave the temporary folder

// ---- z-buffer of particle fragments (kxzbuffe) ----
constexpr uint32_t KxCLID_ZBUFFER = 750;
constexpr uint32_t KxZBM_INITIALIZE = 750000;      // p1 width, p2 height, args double* aspect -> 1/0
constexpr uint32_t KxZBM_DECLARECHANNELS = 750001; // p1 count, p2 int32* ids, args int32* sub-counts -> 1/0
constexpr uint32_t KxZBM_SETCHANNELS = 750002;     // p1 block 0..6, args double* values -> 1/0
constexpr uint32_t KxZBM_RESETCHANNELS = 750003;   // -> 1
constexpr uint32_t KxZBM_DEFAULTDRAWOPTIONS = 750004; // -> 1
constexpr uint32_t KxZBM_PIXEL = 750005;   // p1 double* transparency, args double[3] x, y, depth -> 1/0
constexpr uint32_t KxZBM_APIXEL = 750006;  // args double[3] x, y, depth -> 1
constexpr uint32_t KxZBM_DISC = 750007;    // p1 double[3] centre, args double* radius -> 1/0
constexpr uint32_t KxZBM_LINE = 750008;    // p1 double[3] start, p2 double[3] end, args double[2] radii -> 1/0
constexpr uint32_t KxZBM_MPIXEL = 750009;  // p1 double* transparency, args camera-space point -> 1/0
constexpr uint32_t KxZBM_MAPIXEL = 750010; // args camera-space point -> 1
constexpr uint32_t KxZBM_MDISC = 750011;   // p1 camera-space centre, args double* radius -> 1/0
constexpr uint32_t KxZBM_MLINE = 750012;   // p1, p2 camera-space ends, args double[2] radii -> 1/0
constexpr uint32_t KxZBA_ErrorState = 750500; // C/S/G int32; getting clears it
constexpr uint32_t KxZBA_DataType = 750501;   // C/S int32 1..4
constexpr uint32_t KxZBA_Particle = 750502;   // C/S 64-bit: owner of the following declarations
constexpr uint32_t KxZBA_Width = 750503;      // G int32
constexpr uint32_t KxZBA_Height = 750504;     // G int32
constexpr uint32_t KxZBA_Fragments = 750505;  // G KxZBFragment** table, width x height heads
constexpr uint32_t KxZBA_MonoMode = 750506;   // C/S int32
constexpr uint32_t KxZBA_MonoRadius = 750507; // C/S double*
constexpr uint32_t KxZBA_ModelView = 750508;  // C/S KxMATRIX*
constexpr uint32_t KxZBA_CameraSpace = 750509; // C/S KxMATRIX*: its third column is the camera vector
constexpr uint32_t KxZBA_Projection = 750510;  // C/S int32: 1 parallel, 0 perspective
constexpr uint32_t KxZBA_LineType = 750511;    // C/S int32: 1 rounds line starts
constexpr uint32_t KxZBA_Scale = 750512;       // G double

// ---- image cache (kxrimage) ----
constexpr uint32_t KxCLID_RIMAGE = 559;
constexpr uint32_t KxRIMGM_READPIXEL = 559000;        // p1 double[2] u, v; args ray sample -> object/0
constexpr uint32_t KxRIMGCM_CLEANUPCACHE = 559001;    // class; args force flag (value) -> 1
constexpr uint32_t KxRIMGCM_ISMODIFIED = 559002;      // class; p1 file name, args frame (value) -> modified flag
constexpr uint32_t KxRIMGM_READPIXELXY = 559003;      // p1 x, p2 y, args ray sample -> object/0
constexpr uint32_t KxRIMGM_SAVEIMAGE = 559004;        // args KxRA_Error for the file object -> 1/0
constexpr uint32_t KxRIMGM_ISUPTODATE = 559005;       // -> 1/0
constexpr uint32_t KxRIMGCM_CONVERTFILEIMAGE = 559006; // class; p1 source, p2 destination, args tags -> 1
constexpr uint32_t KxRIMGCM_INSTALLREFRESHHOOK = 559007; // class; p1 object, args method id (value) -> 0
constexpr uint32_t KxRIMGCM_REMOVEREFRESHHOOK = 559008;  // class; p1 object, args method id (value) -> 0
constexpr uint32_t KxRIMGCM_GETACTUALNAME = 559009;   // class; p1 char[256], args tags -> 1 found / 0
constexpr uint32_t KxRIMGM_CREATEBINDINGOBJECT = 559010; // -> binding object/0
constexpr uint32_t KxRIMGA_FileName = 559500;      // C char*; G char* (the object's 256-byte field)
constexpr uint32_t KxRIMGA_BindingObject = 559501; // C/S/G output object (referenced)
constexpr uint32_t KxRIMGA_RamImage = 559502;      // C image handed in / G the object's RAM image
constexpr uint32_t KxRIMGA_Width = 559503;         // G int32; tag of KxRIMGCM_CONVERTFILEIMAGE
constexpr uint32_t KxRIMGA_Height = 559504;        // G int32; tag of KxRIMGCM_CONVERTFILEIMAGE
constexpr uint32_t KxRIMGA_Frame = 559505;         // C int32, default 0
constexpr uint32_t KxRIMGA_TotalFrames = 559506;   // G int32
constexpr uint32_t KxRIMGA_ImageChanged = 559507;  // C/S any: marks the shared image modified
constexpr uint32_t KxRIMGA_OpenSilently = 559508;  // C int32
constexpr uint32_t KxRIMGA_TrueClass = 559509;     // G uint32 class of the image file
constexpr uint32_t KxRIMGA_OutputClid = 559510;    // tag of KxRIMGCM_CONVERTFILEIMAGE: class to write
constexpr uint32_t KxRIMGA_OutputImage = 559511;   // tag of KxRIMGCM_CONVERTFILEIMAGE: open image to write into
constexpr uint32_t KxRIMGA_FileStatus = 559512;    // C KxFileStatus* expected; G KxFileStatus* filled
constexpr uint32_t KxRIMGA_CleanupCounter = 559513; // class S/G int32, default 3 (registry "CleanupCounter")
constexpr uint32_t KxRIMGA_ProgressHook = 559514;  // C int (*)(int32 percent, void* data)
constexpr uint32_t KxRIMGA_ProgressData = 559515;  // C void*

// ---- draw port (kxdrawp) ----
constexpr uint32_t KxCLID_DRAWPORT = 404;
constexpr uint32_t KxDRAWPM_SELECTPEN = 404000;      // args pen 0..3 (value) -> 1/0
constexpr uint32_t KxDRAWPM_SETPEN = 404001;         // p1 channel name or 0, p2 sub-channel, args double* -> entry/port/0
constexpr uint32_t KxDRAWPM_SETDRAWMODE = 404002;    // p1 channel name, p2 sub-channel, args mode (value) -> 1/0
constexpr uint32_t KxDRAWPM_INITIALIZE = 404003;     // -> 0
constexpr uint32_t KxDRAWPM_PIXEL = 404004;          // p1 double* x, args double* y -> 1
constexpr uint32_t KxDRAWPM_APIXEL = 404005;         // p1 double* x, args double* y -> 1
constexpr uint32_t KxDRAWPM_DISC = 404006;           // p1 double* x, p2 double* y, args double[3] radii -> 1/0
constexpr uint32_t KxDRAWPM_LINE = 404007;           // p1 double[3] start (x, y, r), args double[3] end -> 1/0
constexpr uint32_t KxDRAWPM_RECTANGLE = 404008;      // p1 double[2] corner, args double[2] opposite corner -> 1
constexpr uint32_t KxDRAWPM_ASSIGN = 404009;         // args the other draw port -> 1/0
constexpr uint32_t KxDRAWPM_ALLOCREADPEN = 404010;   // p1 channel name, args sub-channel (value) -> read pen/0
constexpr uint32_t KxDRAWPM_FREEREADPEN = 404011;    // args read pen -> 1/0
constexpr uint32_t KxDRAWPM_READCHANNEL = 404012;    // p1 read pen, args double[3] (x, y, value out) -> 1/0
constexpr uint32_t KxDRAWPM_BEGINFILLEDPOLY = 404013; // -> 1/0
constexpr uint32_t KxDRAWPM_ENDPOLY = 404014;        // -> 1
constexpr uint32_t KxDRAWPM_POLYPOINT = 404015;      // args double[2] -> 1/0
constexpr uint32_t KxDRAWPM_MAPTOPIXELCOORDS = 404016; // p1 double[2], p2 int32* x, args int32* y -> port
constexpr uint32_t KxDRAWPM_BEGINCHAIN = 404017;     // args closed flag (value) -> port
constexpr uint32_t KxDRAWPM_CHAINPOINT = 404018;     // args double[3] (x, y, radius) -> 1/0
constexpr uint32_t KxDRAWPM_ENDCHAIN = 404019;       // args close flag (value) -> 1/0
constexpr uint32_t KxDRAWPM_PIXELDISTANCE = 404020;  // p1 double* out, p2 double[2] A, args double[2] B -> port
constexpr uint32_t KxDRAWPA_Output = 404500;         // C/S/G output object; its image becomes the port's
constexpr uint32_t KxDRAWPA_Image = 404501;          // G the output's image
constexpr uint32_t KxDRAWPA_Aspect = 404502;         // C/S double*, G double* filled; default 1
constexpr uint32_t KxDRAWPA_ErrorState = 404503;     // C/S/G int32; getting clears it
constexpr uint32_t KxDRAWPA_Wrap = 404504;           // C/S/G boolean
constexpr uint32_t KxDRAWPA_LineType = 404505;       // C/S/G byte: caps 0 butt, 1 round, 2 none
constexpr uint32_t KxDRAWPA_ModuloFix = 404506;      // C/S/G boolean
constexpr uint32_t KxDRAWPA_ZChannelName = 404507;   // C/S char* copied, G char*
