// Ids of the filer (kxfiler), the import/export base (kximpexp) and the file format model (kxfifomo).
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"

// ---- kxfiler ----
constexpr uint32_t KxCLID_FILER = 98;
constexpr uint32_t KxFIRM_SAVEAS = 98000;          // tags (FileName required) -> result (sync) or 1 (async)
constexpr uint32_t KxFIRM_SAVE = 98001;            // -> result of a sync save to FileName
constexpr uint32_t KxFIRM_LOAD = 98002;            // tags -> result (sync) or 1 (async)
constexpr uint32_t KxFIRM_REGISTERHANDLER = 98003; // tags -> filer
constexpr uint32_t KxFIRM_REGISTERIFFFORMHANDLER = 98004; // tags -> filer
constexpr uint32_t KxFIRCM_REGISTERSAVER = 98005;  // class; p1 name, p2 0 = import/export, args clid -> class
constexpr uint32_t KxFIRCM_REGISTERLOADER = 98006; // class; p1 name, args clid -> class
constexpr uint32_t KxFIRM_ENUMSAVERS =
    98007; // p1 target, p2 method, args passed on -> 1 or first other answer
constexpr uint32_t KxFIRM_ENUMSECTIONS = 98008;    // p1 target, p2 method -> 1 or first answer <= 0
constexpr uint32_t KxFIRM_FETCHSECTIONBIT = 98009; // args chunk id value -> index or -1
constexpr uint32_t KxFIRCM_REGISTEREXTERNALFILEENUMERATOR =
    98010;                                            // class; p1 object, p2 method, args folder -> 1
constexpr uint32_t KxFIRM_COPYEXTERNALFILE = 98011;   // p1 path, args folder -> 1
constexpr uint32_t KxFIRM_OPENFORMAT = 98012;         // tags FileName, FormatClid -> IFF or import object, 0
constexpr uint32_t KxFIRM_AUTOSAVE = 98013;           // -> 1 (queued)
constexpr uint32_t KxFIRM_ISAUTOSAVENEWER = 98014;    // args project name -> 1/0
constexpr uint32_t KxFIRM_MAKEAUTOSAVENAME = 98015;   // p1 buffer of 256 bytes, args project name -> 1
constexpr uint32_t KxFIRM_ADDNOTIFICATION = 98016;    // tags NotifyObject, Pre/PostNotifyHook -> 1/0
constexpr uint32_t KxFIRM_REMOVENOTIFICATION = 98017; // same tags -> 1/0
constexpr uint32_t KxFIRM_ENUMLOADERS = 98018;        // as ENUMSAVERS over the load formats
constexpr uint32_t KxFIRM_MAKEINDEXEDNAME = 98019;    // p1 buffer of 256 bytes, tags -> 1/0
constexpr uint32_t KxFIRM_LOAD_A = 98020;             // args KxFilerLoadRequest* -> 1/0
constexpr uint32_t KxFIRM_SAVE_A = 98021;             // args KxFilerSaveRequest* -> 1/0
constexpr uint32_t KxFIRM_SERVEIDLE = 98022;          // private: args request record queued on the idle queue
constexpr uint32_t KxFIRM_WAITIDLE = 98023;           // -> 1 when no request is queued or being served

constexpr uint32_t KxFIRA_FileName = 98500;                // string; G char* of the current name
constexpr uint32_t KxFIRA_Sections = 98501;                // i32 mask
constexpr uint32_t KxFIRA_Replace = 98502;                 // bool (load)
constexpr uint32_t KxFIRA_Format = 98503;                  // i32 position of the save format
constexpr uint32_t KxFIRA_SectionNames = 98504;            // G KxList* of the optional sections
constexpr uint32_t KxFIRA_SaverNames = 98505;              // G KxList* of the save formats
constexpr uint32_t KxFIRA_Handler = 98506;                 // object
constexpr uint32_t KxFIRA_WriteMth = 98507;                // method id
constexpr uint32_t KxFIRA_ReadMth = 98508;                 // method id
constexpr uint32_t KxFIRA_ExportMth = 98509;               // method id
constexpr uint32_t KxFIRA_ImportMth = 98510;               // method id
constexpr uint32_t KxFIRA_FormId = 98511;                  // 4-character string
constexpr uint32_t KxFIRA_IffChunkId = 98512;              // 4-character string
constexpr uint32_t KxFIRA_Name = 98513;                    // string (kept by the registrant)
constexpr uint32_t KxFIRA_Obligatory = 98514;              // bool
constexpr uint32_t KxFIRA_BeginFormMth = 98515;            // method id
constexpr uint32_t KxFIRA_EndFormMth = 98516;              // method id
constexpr uint32_t KxFIRA_AutosaveSections = 98517;        // class attribute: i32 mask of autosaves
constexpr uint32_t KxFIRA_Model = 98518;                   // object
constexpr uint32_t KxFIRA_Selected = 98519;                // bool
constexpr uint32_t KxFIRA_ChunkIdentifier = 98520;         // i32 section index (ENUMSECTIONS)
constexpr uint32_t KxFIRA_NotifyObject = 98521;            // object
constexpr uint32_t KxFIRA_PostNotifyHook = 98522;          // KxFilerHook
constexpr uint32_t KxFIRA_ProjectLoad = 98523;             // bool
constexpr uint32_t KxFIRA_SectionsReadMethod = 98524;      // method id
constexpr uint32_t KxFIRA_CollectExternalFiles = 98525;    // bool
constexpr uint32_t KxFIRA_ExternalFileEnumerators = 98526; // class attribute: G KxList*
constexpr uint32_t KxFIRA_ProjectSave = 98527;             // bool
constexpr uint32_t KxFIRA_ProgressIndicator = 98528;       // object
constexpr uint32_t KxFIRA_Notify = 98529;                  // bool
constexpr uint32_t KxFIRA_PreNotifyHook = 98530;           // KxFilerHook
constexpr uint32_t KxFIRA_FormatClid = 98531;              // class id
constexpr uint32_t KxFIRA_SectionsDone = 98532;            // int32* receiving the sections done
constexpr uint32_t KxFIRA_NoRecentFileEntry = 98533;       // bool
constexpr uint32_t KxFIRA_SectionsForSelected = 98534;     // i32 mask
constexpr uint32_t KxFIRA_ProjectHandler = 98535;          // bool
constexpr uint32_t KxFIRA_Digits = 98536;                  // i32
constexpr uint32_t KxFIRA_CurrentFrame = 98537;            // i32
constexpr uint32_t KxFIRA_Async = 98538;                   // bool
constexpr uint32_t KxFIRA_MapEffects = 98539;              // bool
constexpr uint32_t KxFIRA_ShowProgress = 98541;            // bool
constexpr uint32_t KxFIRA_Semaphore =
    98542; // C/S semaphore object served under (shared saves, exclusive loads)
constexpr uint32_t KxFIRA_Autosave = 98543; // write tag: 1 while an autosave writes its sections

// Codes of the filer's Error.
constexpr int32_t KxFIRERR_Failed = 5500;

// ---- progress indicator protocol the filer sends ----
constexpr uint32_t KxPROGINDM_PROGRESSTO = 247000; // args position
constexpr uint32_t KxPROGINDM_BEGIN = 247001;      // args total
constexpr uint32_t KxPROGINDM_END = 247002;
constexpr uint32_t KxPROGINDM_MESSAGE = 247003;         // p1 0, args text
constexpr uint32_t KxPROGINDM_SETFRACTION = 247004;     // args double* -> cancelled/running result
constexpr uint32_t KxPROGINDM_RESET = 247005;           // -> 1
constexpr uint32_t KxPROGINDM_ISCANCELLED = 247006;     // -> Cancelled
constexpr uint32_t KxPROGINDM_STEP = 247007;            // -> cancelled/running result
constexpr uint32_t KxPROGINDA_Text = 247500;            // S char* / G buffer of at least 255 characters
constexpr uint32_t KxPROGINDA_Step = 247501;            // S/G double*
constexpr uint32_t KxPROGINDA_Progress = 247502;        // G double*
constexpr uint32_t KxPROGINDA_CancelledResult = 247504; // S/G i32
constexpr uint32_t KxPROGINDA_RunningResult = 247505;   // S/G i32

// ---- kxprogm: the progress model ----
constexpr uint32_t KxPROGMODA_StartTime = 248500;       // G i32
constexpr uint32_t KxPROGMODA_InProgress = 248501;      // G i32
constexpr uint32_t KxPROGMODA_Cancelled = 248502;       // S/G i32
constexpr uint32_t KxPROGMODA_InfoStringShort = 248503; // G buffer of at least 255 characters
constexpr uint32_t KxPROGMODA_ForceRefresh = 248504;    // G i32, cleared when read
constexpr uint32_t KxPROGMODA_EventHook = 248505;       // S object
constexpr uint32_t KxPROGMODA_Depth = 248506;           // G i32

// ---- kximpexp ----
constexpr uint32_t KxCLID_IMPORTEXPORT = 109;
constexpr uint32_t KxIEM_WRITEOBJECTS = 109000;
constexpr uint32_t KxIEM_READOBJECTS = 109001;
constexpr uint32_t KxIEM_WRITEOBJECTSBEGINLEVEL = 109002;
constexpr uint32_t KxIEM_WRITEOBJECTSENDLEVEL = 109003;
constexpr uint32_t KxIEM_WRITEMACROS = 109004;
constexpr uint32_t KxIEM_READMACROS = 109005;
constexpr uint32_t KxIEM_BEGINREAD = 109006;  // tags ProgressIndicator -> 1
constexpr uint32_t KxIEM_ENDREAD = 109007;    // args 1 success / 0 failure -> 1
constexpr uint32_t KxIEM_BEGINWRITE = 109008; // -> 1, 0 stops the save
constexpr uint32_t KxIEM_ENDWRITE = 109009;   // -> 1, 0 fails the save
constexpr uint32_t KxIEM_READOPTIONS = 109010;
constexpr uint32_t KxIEM_WRITEGRIDS = 109024;
constexpr uint32_t KxIECM_GETFILEEXTENSION = 109025; // -> extension text or 0
constexpr uint32_t KxIEM_BEGINLAYER = 109026;
constexpr uint32_t KxIEM_ENDLAYER = 109027;
constexpr uint32_t KxIEM_COMMITFILE = 109028; // closes an export's file and renames it over the target -> 1/0

constexpr uint32_t KxIEA_FileName = 109500; // C string; G char* of the target name
constexpr uint32_t KxIEA_PrimLayer = 109501;
constexpr uint32_t KxIEA_MaterialLayer = 109502;
constexpr uint32_t KxIEA_Mode = 109503; // 0 write (export), 1 read (import)
constexpr uint32_t KxIEA_File = 109504; // G file object
constexpr uint32_t KxIEA_Model = 109505;
constexpr uint32_t KxIEA_Binary = 109506; // C bool, default 1
constexpr uint32_t KxIEA_ProgressIndicator = 109507;
constexpr uint32_t KxIEA_OpenClose = 109508; // C bool, default 1
constexpr uint32_t KxIEA_CurrentLayer = 109509;
constexpr uint32_t KxIEA_SubLayer = 109510;

// ---- kxfifomo ----
constexpr uint32_t KxCLID_FILEFORMATMODEL = 1691;
constexpr uint32_t KxFIFOMOM_INITWRITE = 1691000;       // args the import or export object -> 0 in the base
constexpr uint32_t KxFIFOMOM_INITREAD = 1691001;        // -> 0 in the base
constexpr uint32_t KxFIFOMOA_Sections = 1691000;        // G i32: the class default
constexpr uint32_t KxFIFOMOA_Value = 1691001;           // C/S/G i32, stored
constexpr uint32_t KxFIFOMOA_DefaultSections = 1691002; // class attribute, set

// ---- kxv4iff: IFF file whose first chunk records the byte order of its numbers ----
constexpr uint32_t KxCLID_VERITV4IFFFILE = 901;

// ---- kxinfo: the information log ----
constexpr uint32_t KxCLID_INFO = 602;
constexpr uint32_t KxINFOA_Size = 602500;       // C/S/G i32, at most this many messages kept
constexpr uint32_t KxINFOA_List = 602501;       // G KxList* of info messages, newest first
constexpr uint32_t KxINFOM_ADDMESSAGE = 604000; // p1 type (0..3), args text -> 1

// ---- kxinfmsg: one message of the log ----
constexpr uint32_t KxCLID_INFOMESSAGE = 1639;
constexpr uint32_t KxINFOMSGA_Type = 1639500; // C/S/G i32: 0 error, 1 warning, 2 information
// 1639501 KxINFOMSGA_Icon: not handled by the class

// ---- kxdrpmsg: drop messages of drag and drop ----
constexpr uint32_t KxCLID_DROPMESSAGE = 875;
constexpr uint32_t KxCLID_TOOLDROPMESSAGE = 1805;
constexpr uint32_t KxCLID_CLIENTWINDOWDROPMESSAGE = 1806;
constexpr uint32_t KxDRPMSGA_DropObject = 875500;    // C/S/G object, owned (S null to take it over)
constexpr uint32_t KxDRPMSGA_DropClid = 875501;      // C/S/G i32
constexpr uint32_t KxDRPMSGA_CreatorObject = 875502; // C/S/G object
constexpr uint32_t KxDRPMSGA_CreateMethod = 875503;  // C/S/G i32
constexpr uint32_t KxDRPMSGA_Freedom = 875504;       // C/S/G i32 bit set of placements
constexpr uint32_t KxDRPMSGA_NotifyObject = 875505;  // C/S/G object
constexpr uint32_t KxDRPMSGA_NotifyMethod = 875506;  // C/S/G i32
constexpr uint32_t KxDRPMSGA_NotifyData = 875507;    // C/S/G pointer
constexpr uint32_t KxDRPMSGA_DropData = 875508;      // C/S/G pointer

// ---- kxtbase: base of the panel tools, and its category classes ----
constexpr uint32_t KxCLID_TOOLBASE = 336;
constexpr uint32_t KxCLID_ANIMATIONTOOL = 312;
constexpr uint32_t KxCLID_FREEFORMTOOL = 317;
constexpr uint32_t KxCLID_CONSTRUCTIONTOOL = 335;
constexpr uint32_t KxCLID_PARTICLECONSTRUCTTOOL = 362;
constexpr uint32_t KxTBASECM_INSTALLTOOLCLASS = 336000; // retired: reports an error, answers 0
constexpr uint32_t KxTBASECM_ENUMTOOLCLASSES = 336001;  // retired: reports an error, answers 0
constexpr uint32_t KxTBASEM_UPDATESELECTED = 336002;    // p1 count, p2 selected images, args selected objects
constexpr uint32_t KxTBASEM_APPLY = 336003;          // args tags Layer, PrimLayer, MaterialLayer, ImageLayer
constexpr uint32_t KxTBASEM_CREATECONTROLS = 336004; // args tags Window -> non-zero on success
constexpr uint32_t KxTBASEA_PrimLayer = 336500;
constexpr uint32_t KxTBASEA_Layer = 336501;
constexpr uint32_t KxTBASEA_Window = 336502;
constexpr uint32_t KxTBASEA_Tool = 336503;
constexpr uint32_t KxTBASEA_Controls = 336504; // G null from the base
constexpr uint32_t KxTBASEA_ImageLayer = 336505;
constexpr uint32_t KxTBASEA_UnitConverter = 336506; // S accepted and ignored
constexpr uint32_t KxTBASEA_ProgressIndicator = 336507;
constexpr uint32_t KxTBASEA_MaterialLayer = 336508;

// ---- thumbnail kxthumbn (1731), below the model class ----
constexpr uint32_t KxCLID_THUMBNAIL = 1731;
constexpr uint32_t KxTHNA_UserName = 1731500;        // S/G text (copied)
constexpr uint32_t KxTHNA_Company = 1731501;         // S/G text (copied)
constexpr uint32_t KxTHNA_Comment = 1731502;         // S/G text (copied); null stores ""
constexpr uint32_t KxTHNA_TimeStamp = 1731503;       // S/G int32, seconds since 1970 of the save
constexpr uint32_t KxTHNA_Image = 1731504;           // S/G preview image, referenced
constexpr uint32_t KxTHNA_FramesPerSecond = 1731505; // S/G int32
constexpr uint32_t KxTHNA_FrameCount = 1731506;      // S/G int32
constexpr uint32_t KxTHNA_Sections = 1731507;        // S/G int32 section mask, -1 unknown
constexpr uint32_t KxTHNA_FileName = 1731508;        // S/G text, not stored

// ---- GUI model kxguimod (1213), below the model class ----
constexpr uint32_t KxCLID_GUIMODEL = 1213;
constexpr uint32_t KxGUIMODELCM_INSTALLMANAGER = 1213000; // class: p1 value kept with it, args manager class id -> 1/0
constexpr uint32_t KxGUIMODELM_FINDMANAGER = 1213001;     // not answered by the class
constexpr uint32_t KxGUIMODELA_CurrentObject = 1213500;   // C/S/G object
constexpr uint32_t KxGUIMODELA_CurrentGManager = 1213501; // C/S/G object
constexpr uint32_t KxGUIMODELA_RootObject = 1213502;      // C/S/G object
constexpr uint32_t KxGUIMODELA_Edit = 1213503;            // C/S/G int32: editing on

// ---- unit converter kxunitcv (93), below the model class ----
constexpr uint32_t KxCLID_UNITCONVERSION = 93;
// Unit kinds (parameter 1 of most messages).
constexpr int32_t KxUNIT_DISTANCE = 0;
constexpr int32_t KxUNIT_ANGLE = 1;
constexpr int32_t KxUNIT_VELOCITY = 2;
constexpr int32_t KxUNIT_NUMBER = 3;
constexpr int32_t KxUNIT_PLAINVECTOR = 4;
constexpr int32_t KxUNIT_AREA = 5;
constexpr int32_t KxUNIT_VOLUME = 6;
constexpr int32_t KxUNIT_PROPORTION = 7;
constexpr int32_t KxUNIT_POWER = 8;
constexpr uint32_t KxUNITCONVM_STRINGTOVECTOR = 93000;         // p1 kind, p2 text, args KxVECTOR* -> values read
constexpr uint32_t KxUNITCONVM_STRINGTOFLOAT = 93001;          // p1 kind, p2 text, args double*
constexpr uint32_t KxUNITCONVM_VECTORTOSTRING = 93002;         // p1 kind, p2 KxVECTOR*, args buffer (255)
constexpr uint32_t KxUNITCONVM_FLOATTOSTRING = 93003;          // p1 kind, p2 double*, args buffer (255)
constexpr uint32_t KxUNITCONVM_FRAMESTOREALTIME = 93004;       // p1 frame, p2 KxFrameRate*, args KxRealTime*
constexpr uint32_t KxUNITCONVM_REALTIMETOFRAMES = 93005;       // p1 KxRealTime*, p2 KxFrameRate*, args int32*
constexpr uint32_t KxUNITCONVM_SECONDSTOREALTIME = 93006;      // p1 double*, p2 KxFrameRate*, args KxRealTime*
constexpr uint32_t KxUNITCONVM_REALTIMETOSECONDS = 93007;      // p1 KxRealTime*, p2 KxFrameRate*, args double*
constexpr uint32_t KxUNITCONVM_FRAMESTOSECONDS = 93008;        // p1 frame, p2 KxFrameRate*, args double*
constexpr uint32_t KxUNITCONVM_SECONDSTOFRAMES = 93009;        // p1 double*, p2 KxFrameRate*, args int32*
constexpr uint32_t KxUNITCONVM_FLOATTOSTRINGFIXEDUNIT = 93010; // p1 kind, p2 double*, args tags Unit, String
constexpr uint32_t KxUNITCONVM_STRINGTOFLOATFIXEDUNIT = 93011; // p1 kind, p2 text, args tags Unit, Float
constexpr uint32_t KxUNITCONVM_RADIANSTODEGREES = 93012;       // p1 double*, args double* result
constexpr uint32_t KxUNITCONVM_DEGREESTORADIANS = 93013;       // p1 double*, args double* result
constexpr uint32_t KxUNITCONVM_RGBCOLORTOSTRING = 93014;       // p2 three doubles, args buffer
constexpr uint32_t KxUNITCONVM_RGBACOLORTOSTRING = 93015;      // p2 four doubles, args buffer
constexpr uint32_t KxUNITCONVM_INTTOSTRINGFIXEDUNIT = 93016;   // p1 kind, p2 int32, args tags Unit, String
constexpr uint32_t KxUNITCONVM_STRINGTOINTFIXEDUNIT = 93017;   // p1 kind, p2 text, args tags Unit, Int
constexpr uint32_t KxUNITCONVM_INTTOSTRING = 93018;            // p1 kind, p2 int32, args buffer
constexpr uint32_t KxUNITCONVM_STRINGTOINT = 93019;            // p1 kind, p2 text, args int32*
constexpr uint32_t KxUNITCONVM_CURRENTTOABSSPACE = 93020;      // args KxVECTOR* in place -> 1
constexpr uint32_t KxUNITCONVM_ABSTOCURRENTSPACE = 93021;      // args KxVECTOR* in place -> 1
constexpr uint32_t KxUNITCONVM_UNITSTRING = 93022;             // p1 kind, p2 buffer size (0: 100), args buffer
constexpr uint32_t KxUNITCONVM_SCROLLVALUE = 93023;            // p1 cursor, p2 direction, args tags String, Float
constexpr uint32_t KxUNITCONVM_SCROLLVECTOR = 93024;           // p1 cursor, p2 direction, args tags String, Float, Unit
constexpr uint32_t KxUNITCONVA_DistanceUnit = 93500;
constexpr uint32_t KxUNITCONVA_AngleUnit = 93501;
constexpr uint32_t KxUNITCONVA_VectorUnit = 93502;
constexpr uint32_t KxUNITCONVA_CommandLanguage = 93503;
constexpr uint32_t KxUNITCONVA_Decimals = 93504;
constexpr uint32_t KxUNITCONVA_TimeUnit = 93505;
constexpr uint32_t KxUNITCONVA_reserved = 93506; // not handled
constexpr uint32_t KxUNITCONVCA_DistanceUnit = 93507;
constexpr uint32_t KxUNITCONVCA_AngleUnit = 93508;
constexpr uint32_t KxUNITCONVCA_VectorUnit = 93509;
constexpr uint32_t KxUNITCONVCA_CommandLanguage = 93510;
constexpr uint32_t KxUNITCONVCA_Decimals = 93511;
constexpr uint32_t KxUNITCONVCA_TimeUnit = 93512;
constexpr uint32_t KxUNITCONVA_Int = 93513;    // message argument: int32*
constexpr uint32_t KxUNITCONVA_Unit = 93514;   // message argument: unit index
constexpr uint32_t KxUNITCONVA_String = 93515; // message argument: text or buffer
constexpr uint32_t KxUNITCONVA_Float = 93516;  // message argument: double*
constexpr uint32_t KxUNITCONVCA_FirstFrameIndex = 93517;
constexpr uint32_t KxUNITCONVA_FirstFrameIndex = 93518;
constexpr uint32_t KxUNITCONVCA_SeparateVectorFields = 93519;
constexpr uint32_t KxUNITCONVA_SeparateVectorFields = 93520;
constexpr uint32_t KxUNITCONVA_Space = 93521;
constexpr uint32_t KxUNITCONVCA_Space = 93522;
constexpr uint32_t KxUNITCONVA_AreaUnit = 93523;
constexpr uint32_t KxUNITCONVCA_AreaUnit = 93524;
constexpr uint32_t KxUNITCONVA_VolumeUnit = 93525;
constexpr uint32_t KxUNITCONVCA_VolumeUnit = 93526;
constexpr uint32_t KxUNITCONVA_ProportionUnit = 93527;
constexpr uint32_t KxUNITCONVCA_ProportionUnit = 93528;
constexpr uint32_t KxUNITCONVA_PowerUnit = 93529;
constexpr uint32_t KxUNITCONVCA_PowerUnit = 93530;

// Frame rate given by address: frames per second (at least 1), two fields per frame, motion blur and its
// samples.
struct KxFrameRate {
    int32_t framesPerSecond;
    int32_t fieldRendering;
    int32_t motionBlur;
    int32_t motionSamples;
};
struct KxRealTime {
    int32_t hours, minutes, seconds, frames;
};

// ---- compass model kxcpsmod (1262), below the model class; project section "Compasses" ("RCSP") ----
constexpr uint32_t KxCLID_COMPASSMODEL = 1262;
constexpr uint32_t KxCOMPASSMODM_ADDCOMPASS = 1262000;     // args name -> 1, 0 out of memory
constexpr uint32_t KxCOMPASSMODM_DELETECOMPASS = 1262001;  // args name -> 1
constexpr uint32_t KxCOMPASSMODM_ENUMCOMPASSES = 1262002;  // p1 object, p2 method -> 1
constexpr uint32_t KxCOMPASSMODM_SETCOMPASSMACRO = 1262003; // p1 name, p2 int32[2] place, args macro -> 1/0
constexpr uint32_t KxCOMPASSMODM_GETCOMPASSMACRO = 1262004; // p1 name, p2 place, args buffer -> 1/0
constexpr uint32_t KxCOMPASSMODM_FINDCOMPASS = 1262005;    // args name -> 1/0
constexpr uint32_t KxCOMPASSMODM_WRITECOMPASSES = 1262006; // p1 ignored, args tags with KxRA_FileObject -> 1/0
constexpr uint32_t KxCOMPASSMODM_READCOMPASSES = 1262007;  // p1 replace, args tags with KxRA_FileObject -> 1/0
constexpr uint32_t KxCOMPASSMODM_SETCOMPASSLABEL = 1262008; // p1 name, p2 place, args label -> 1/0
constexpr uint32_t KxCOMPASSMODM_GETCOMPASSLABEL = 1262009; // p1 name, p2 place, args buffer -> 1/0
constexpr uint32_t KxCOMPASSMODM_MAKECOMPASSNAME = 1262010; // p1 buffer, args tags -> 1
constexpr uint32_t KxCOMPASSMODM_ALLOCLABELS = 1262011;    // p1 name, p2 char*** labels, args char*** macros -> circles
constexpr uint32_t KxCOMPASSMODM_FREELABELS = 1262012;     // p1 char*** labels, args char*** macros -> 0
constexpr uint32_t KxCOMPASSMODCM_FREELABELS = 1262013;    // class: p1 rings, p2 char*** labels, args char*** macros
constexpr uint32_t KxCOMPASSMODM_FINDCTCOMPASS = 1262014;  // p1 buffer, args tags -> 1/0
constexpr uint32_t KxCOMPASSMODA_CompassCircles = 1262500;    // class attribute int32, default 2
constexpr uint32_t KxCOMPASSMODA_CompassLabelDelay = 1262501; // class attribute int32, default 10
constexpr uint32_t KxCOMPASSMODA_Filer = 1262502;             // C the filer to register with
constexpr uint32_t KxCOMPASSMODA_CompassName = 1262503;       // text
constexpr uint32_t KxCOMPASSMODA_ToolName = 1262504;          // text
constexpr uint32_t KxCOMPASSMODA_KeyString = 1262505;         // text
constexpr uint32_t KxCOMPASSMODA_ClassName = 1262506;         // text
constexpr uint32_t KxCOMPASSMODA_EditString = 1262507;        // text

// ---- macro executor kxmaccl (101), below the model class; project section "Macros" ("RMAC") ----
constexpr uint32_t KxCLID_MACCL = 101;
constexpr uint32_t KxMCM_PLAY = 101000;                // args repeat count -> executor, 0 when none selected
constexpr uint32_t KxMCM_EXECSNDMSG = 101001;          // tags -> answer of the sent message
constexpr uint32_t KxMCM_REGISTERTARGET = 101002;      // tags -> 1, 0 without memory
constexpr uint32_t KxMCM_UNREGISTERTARGET = 101003;    // tags -> 1 when removed, else 0
constexpr uint32_t KxMCM_BIND = 101004;                // binds KeyName to the selected macro -> 1/0
constexpr uint32_t KxMCM_BINDDELETE = 101005;          // deletes the selected binding -> 1/0
constexpr uint32_t KxMCM_MACRODELETE = 101006;         // deletes the selected macro -> 1/0
constexpr uint32_t KxMCM_PLAYKEY = 101007;             // p1 repeat count, args key name -> 1/0
constexpr uint32_t KxMCM_WRITEMACROS = 101008;         // tags FileObject, Error -> 1/0
constexpr uint32_t KxMCM_READMACROS = 101009;          // p1 replace, tags FileObject, Error -> 1/0
constexpr uint32_t KxMCM_EXPORTMACROS = 101010;        // tags FileObject (import/export object) -> its answer
constexpr uint32_t KxMCM_IMPORTMACROS = 101011;        // p1 replace, tags FileObject -> its answer
constexpr uint32_t KxMCM_ENUMMACROS = 101012;          // p1 hook method, args hook -> 1, 0 when stopped
constexpr uint32_t KxMCM_ENUMBINDINGS = 101013;        // p1 hook method, args hook -> 1, 0 when stopped
constexpr uint32_t KxMCM_ENUMMACEVENTS = 101014;       // p1 hook method, p2 hook, args entry -> 1/0
constexpr uint32_t KxMCM_ADDMACEVENT = 101015;         // tags -> non-zero
constexpr uint32_t KxMCM_ADDBINDING = 101016;          // tags MacroName, KeyName -> 1/0
constexpr uint32_t KxMCM_PLAYNAMED = 101017;           // p1 repeat count, args name -> executor or 0
constexpr uint32_t KxMCM_SETMACROTARGETSTATE = 101018; // p1 target name, args state -> 1 when found
constexpr uint32_t KxMCM_GETMACROTARGETSTATE = 101019; // args target name -> state, -1 when not found
constexpr uint32_t KxMCM_ENUMTARGETS = 101020;         // p1 hook method, args hook -> 1, 0 when stopped
constexpr uint32_t KxMCM_FINDNAMEDMACRO = 101021;      // args name -> KxMacroEntry* or 0
constexpr uint32_t KxMCM_FINDTARGET = 101022;          // args target name -> current target object or 0
constexpr uint32_t KxMCM_TRUSTMACRO = 101023;          // args name -> 1 when a foreign macro was marked trusted

constexpr uint32_t KxMCT_Pause = 101500;              // S/G i32
constexpr uint32_t KxMCT_TargetHelp = 101501;         // text (REGISTERTARGET)
constexpr uint32_t KxMCT_RecordMode = 101502;         // S/G i32
constexpr uint32_t KxMCT_ExecOn = 101503;             // object (EXECSNDMSG)
constexpr uint32_t KxMCT_ExecMth = 101504;            // u32 method id
constexpr uint32_t KxMCT_ExecEMth = 101505;           // string extension method name
constexpr uint32_t KxMCT_ExecTag = 101506;            // u32 tag of the parameter being collected
constexpr uint32_t KxMCT_ExecParam = 101507;          // 64-bit value of the parameter being collected
constexpr uint32_t KxMCT_ExecType = 101508;           // i32 type; closes the parameter
constexpr uint32_t KxMCT_ExecOnName = 101509;         // text target name
constexpr uint32_t KxMCT_TargetName = 101510;         // text
constexpr uint32_t KxMCT_TargetGetFrom = 101511;      // object
constexpr uint32_t KxMCT_TargetGetMethod = 101512;    // u32
constexpr uint32_t KxMCT_MacroName = 101513;          // G char*; S renames the selected macro
constexpr uint32_t KxMCT_KeyName = 101514;            // G char*; S copies at most 39 characters
constexpr uint32_t KxMCT_MacroList = 101515;          // G KxList*
constexpr uint32_t KxMCT_MacroListSelection = 101516; // S/G i32
constexpr uint32_t KxMCT_BindingsList = 101517;       // G KxList*
constexpr uint32_t KxMCT_BindingsListSelection = 101518; // S/G i32
constexpr uint32_t KxMCT_Filer = 101519;              // C the filer that stores the macros
constexpr uint32_t KxMCT_TargetDescription = 101520;  // text (REGISTERTARGET)
// 101521 not used
constexpr uint32_t KxMCT_CurrentList = 101522;        // G KxList*
constexpr uint32_t KxMCT_Active = 101523;             // REGISTERTARGET initial state, default 1
constexpr uint32_t KxMCT_AllowForeign = 101524;       // S/G i32: foreign macros may play (user's consent)
constexpr uint32_t KxMCCA_AllowForeign = 101525;      // class setting "AllowForeignMacros", copied at create

// Macro event kinds and parameter types.
constexpr int32_t KxMEV_METHOD = 2;
constexpr int32_t KxMEV_EXTMETHOD = 3;
constexpr int32_t KxMPT_INT = 0;
constexpr int32_t KxMPT_FLOAT = 1;
constexpr int32_t KxMPT_STRING = 2;
constexpr int32_t KxMPT_VECTOR = 3;
constexpr int32_t KxMPT_COLOR = 4;
constexpr int32_t KxMPT_COORDSYS = 5;
constexpr int32_t KxMPT_VECTOR4 = 6;
constexpr int32_t KxMPT_COLOR3 = 7;
constexpr int32_t KxMPT_VECTOR2 = 8;
constexpr int32_t KxMPT_OBJECT = 9;

// ---- macro kxmacro (826), below the time-tag class ----
constexpr uint32_t KxCLID_MACRO = 826;
constexpr uint32_t KxMACROA_Label = 826507;       // C/S/G string (owned copy)
constexpr uint32_t KxMACROA_Description = 826508; // C/S/G string (owned copy)

// ---- render job kxrspec (61), below the model class ----
constexpr uint32_t KxCLID_RSPEC = 61;
constexpr uint32_t KxSPCM_SETOPTION = 61000;           // args bits -> receiver
constexpr uint32_t KxSPCM_CLEAROPTION = 61001;         // args bits -> receiver
constexpr uint32_t KxSPCM_OPTIONISSET = 61002;         // args bits -> 1 when all are set
constexpr uint32_t KxSPCM_ADDSERVER = 61003;           // p1 quiet, p2 disabled, args host -> server or 0
constexpr uint32_t KxSPCM_REMOVESERVER = 61004;        // args host -> receiver
constexpr uint32_t KxSPCM_ADDTRACECHANNEL = 61005;     // p1 colour channel, args direction channel -> binding or 0
constexpr uint32_t KxSPCM_REMOVETRACECHANNEL = 61006;  // p1 colour channel, args direction channel -> receiver, 0
constexpr uint32_t KxSPCM_SETCHANNELAA = 61007;        // p1 trigger, args channel -> entry or 0
constexpr uint32_t KxSPCM_SETCHANNELOPERATION = 61008; // p1 operation, args channel -> entry or 0
constexpr uint32_t KxSPCM_GETCHANNELAA = 61009;        // args channel -> trigger
constexpr uint32_t KxSPCM_GETCHANNELOPERATION = 61010; // args channel -> operation
constexpr uint32_t KxSPCM_REMOVEAACHANNEL = 61011;     // args channel -> receiver
constexpr uint32_t KxSPCM_CLEARSERVERS = 61012;        // args quiet -> 0
constexpr uint32_t KxSPCM_FETCHSERVERS = 61013;        // -> 1
constexpr uint32_t KxSPCCM_FREEAUTODETECT = 61014;     // class -> 1 when a server manager was dropped
constexpr uint32_t KxSPCCM_GETSERVERMANAGER = 61015;   // class -> the server manager or 0
constexpr uint32_t KxSPCA_AutoBox = 61500;             // S/G bool: Flags bit 3
constexpr uint32_t KxSPCA_Options = 61501;             // S/G u32
// 61502 not used
constexpr uint32_t KxSPCA_RecursionDepth = 61503;         // S/G i32
constexpr uint32_t KxSPCA_RecursionThreshold = 61504;     // S double*, G double*
constexpr uint32_t KxSPCA_AntialiasingLevel = 61505;      // S/G i32
constexpr uint32_t KxSPCA_AntialiasingThreshold = 61506;  // S double*, G double*
// 61507 not used
constexpr uint32_t KxSPCA_StepX = 61508;                  // S/G i32
constexpr uint32_t KxSPCA_StepY = 61509;                  // S/G i32
constexpr uint32_t KxSPCA_ScanLineDepth = 61510;          // S/G i32
constexpr uint32_t KxSPCA_ScanLineAccuracy = 61511;       // S double*, G double*
constexpr uint32_t KxSPCA_AntiAliasingMode = 61512;       // S/G i32
constexpr uint32_t KxSPCA_Concurrency = 61513;            // S/G i32; G the processor count while AutoThread
constexpr uint32_t KxSPCA_RenderServers = 61514;          // G KxList*
constexpr uint32_t KxSPCA_BoxCountX = 61515;              // S/G i32; G computed while AutoBox
constexpr uint32_t KxSPCA_BoxCountY = 61516;              // S/G i32; G computed while AutoBox
constexpr uint32_t KxSPCA_UnderSamplingTreshold = 61517;  // S double*, G double*
constexpr uint32_t KxSPCA_BoxRendering = 61518;           // S/G bool: Flags bit 0
constexpr uint32_t KxSPCA_TraceChannels = 61519;          // G KxList* of KxTraceChannelBinding
constexpr uint32_t KxSPCA_OutLineColor = 61520;           // S/G KxFLOATCOLOR3*
constexpr uint32_t KxSPCA_OutLineFillColor = 61521;       // S/G KxFLOATCOLOR3*
constexpr uint32_t KxSPCA_OutLineChannelName = 61522;     // S/G char* (owned copy)
constexpr uint32_t KxSPCA_DitherScale = 61523;            // S double*, G double*
constexpr uint32_t KxSPCA_AAChannels = 61524;             // G KxList* of KxChannelAASetting
constexpr uint32_t KxSPCA_RamUsePolicy = 61525;           // S/G signed byte
constexpr uint32_t KxSPCA_CausticsBrightness = 61526;     // S double* (negative stored as 0), G double*
constexpr uint32_t KxSPCA_CausticsSampling = 61527;       // S/G unsigned byte (0 stored as 1)
constexpr uint32_t KxSPCA_AutoThread = 61528;             // S/G bool: Flags bit 1
// 61529 to 61531 not used
constexpr uint32_t KxSPCA_Memory = 61532;                 // S/G i32 MB (0 stored as 1)
constexpr uint32_t KxSPCA_GlobalGeometryQuality = 61533;  // S/G signed byte
constexpr uint32_t KxSPCA_AutoDetectServers = 61534;      // S/G bool: Flags bit 4
constexpr uint32_t KxSPCA_AutoDetectAll = 61535;          // class attribute i32, default 0
constexpr uint32_t KxSPCA_PhotonCount = 61536;            // S/G i32, 1 to 1000000
constexpr uint32_t KxSPCA_PhotonBrightness = 61537;       // S double*, G double*
constexpr uint32_t KxSPCA_PhotonSampling = 61538;         // S/G i32, 1 to 10000
constexpr uint32_t KxSPCA_PhotonSS = 61539;               // S/G u16, 1 to 1000
constexpr uint32_t KxSPCA_PhotonCaustics = 61540;         // S double*, G double*

// Render job flag bits.
constexpr uint32_t KxSPCF_BoxRendering = 1;
constexpr uint32_t KxSPCF_AutoThread = 2;
constexpr uint32_t KxSPCF_AutoBox = 8;
constexpr uint32_t KxSPCF_AutoDetectServers = 16;

// ---- render server entry kxrserv (1701), below the model class ----
constexpr uint32_t KxCLID_RSERVER = 1701;
constexpr uint32_t KxRSERVM_CMPNAME = 1701000;         // args name or pattern -> 1 when the entry answers
constexpr uint32_t KxRSERVM_ADDRENDEREDJOBS = 1701001; // args count -> new total
constexpr uint32_t KxRSERVA_Disabled = 1701500;        // C/S/G bool: Flags bit 0
constexpr uint32_t KxRSERVA_Memory = 1701501;          // C/S/G i32 MB
constexpr uint32_t KxRSERVA_Status = 1701502;          // C/S/G i32: 0 ready, 1 unreachable, 3 too little memory
constexpr uint32_t KxRSERVA_HostName = 1701503;        // C/S/G char* (owned copy)
constexpr uint32_t KxRSERVA_ServerId = 1701504;        // C/S/G char* (owned copy)
constexpr uint32_t KxRSERVA_Alias = 1701505;           // C/S/G char* (owned copy)
constexpr uint32_t KxRSERVA_RenderedJobs = 1701506;    // C/S/G i32
constexpr uint32_t KxRSERVA_CanceledJobs = 1701507;    // not handled by kxrserv
constexpr uint32_t KxRSERVA_FailedJobs = 1701508;      // not handled by kxrserv
constexpr uint32_t KxRSERVA_RenderedSecs = 1701509;    // not handled by kxrserv
constexpr uint32_t KxRSERVA_CanceledSecs = 1701510;    // not handled by kxrserv
constexpr uint32_t KxRSERVA_FailedSecs = 1701511;      // not handled by kxrserv

// ---- file render model kxfrende (245), below the model class ----
constexpr uint32_t KxCLID_FILERENDERMODEL = 245;
constexpr uint32_t KxFIREM_ADDOUTPUT = 245000;            // p1 file name or 0, args output name -> object
constexpr uint32_t KxFIREM_REMOVEOUTPUT = 245001;         // p1 file name, args output name -> 1/0
constexpr uint32_t KxFIREM_REMOVEALLOUTPUTS = 245002;     // -> 1, no notice
constexpr uint32_t KxFIREM_UPDATEOUTPUTFILENAME = 245003; // p1 new name, p2 old name or 0, args output or 0
constexpr uint32_t KxFIREA_Outputs = 245500;              // G KxList* of output entries
constexpr uint32_t KxFIREA_Width = 245501;                // S/G i32, capped by KxFIREA_MaxWidth
constexpr uint32_t KxFIREA_Height = 245502;               // S/G i32, capped by KxFIREA_MaxHeight
constexpr uint32_t KxFIREA_BoxX = 245503;                 // S/G i32, at least 0
constexpr uint32_t KxFIREA_BoxY = 245504;                 // S/G i32, at least 0
constexpr uint32_t KxFIREA_BoxW = 245505;                 // S/G i32, at least 2
constexpr uint32_t KxFIREA_BoxH = 245506;                 // S/G i32, at least 2
constexpr uint32_t KxFIREA_FileName = 245507;             // no field: SET ignored, GET null
constexpr uint32_t KxFIREA_FileNumberingFormat = 245508;  // S/G char[256]
constexpr uint32_t KxFIREA_EffectName = 245509;           // S/G char[256]; null leaves it
constexpr uint32_t KxFIREA_RenderSettingName = 245510;    // S/G char[256]; null leaves it
constexpr uint32_t KxFIREA_BeginAnimationCommand = 245511; // S/G char[256]; empty while its class id is 0
constexpr uint32_t KxFIREA_EndAnimationCommand = 245512;
constexpr uint32_t KxFIREA_BeginFrameCommand = 245513;
constexpr uint32_t KxFIREA_EndFrameCommand = 245514;
constexpr uint32_t KxFIREA_BeginAnimationClid = 245515; // S/G i32: class that runs the command, 0 none
constexpr uint32_t KxFIREA_EndAnimationClid = 245516;
constexpr uint32_t KxFIREA_BeginFrameClid = 245517;
constexpr uint32_t KxFIREA_EndFrameClid = 245518;
constexpr uint32_t KxFIREA_BaseIndex = 245519;       // S/G i32 number of the first file
constexpr uint32_t KxFIREA_RenderBoxActive = 245520; // S/G bool
constexpr uint32_t KxFIREA_FormatType = 245521;      // S/G u16
constexpr uint32_t KxFIREA_State = 245522;           // S/G u16, not stored
constexpr uint32_t KxFIREA_AspectLocked = 245523;    // S/G bool
constexpr uint32_t KxFIREA_MaxWidth = 245524;        // class attribute i32, default 1000000
constexpr uint32_t KxFIREA_MaxHeight = 245525;       // class attribute i32, default 1000000
constexpr uint32_t KxFIREA_ImageEffectName = 245526; // S/G char[256]; null leaves it
constexpr uint32_t KxFIREA_FieldEffectName = 245527;
constexpr uint32_t KxFIREA_FrameEffectName = 245528;
constexpr uint32_t KxFIREA_RenderAction = 245529; // S/G byte
constexpr uint32_t KxFIREA_WalkThrough = 245530;  // S/G bool

// ---- render-server manager kxrservmgr (2778), below the model class ----
constexpr uint32_t KxCLID_RSERVMGR = 2778;
constexpr uint32_t KxRSERVMGRM_UPDATE = 2778000;         // schedules a poll -> 1, 0 while stopping
constexpr uint32_t KxRSERVMGRM_DOUPDATE = 2778001;       // the poll (worker) -> 0 without a network address
constexpr uint32_t KxRSERVMGRM_SETSERVER = 2778002;      // p1 canonical name, p2 dotted address, args KxCmmdNamePair* -> 1
constexpr uint32_t KxRSERVMGRM_REMOVEHOST = 2778003;     // args host name -> 1/0
constexpr uint32_t KxRSERVMGRM_LOCKSHARED = 2778004;     // -> manager
constexpr uint32_t KxRSERVMGRM_LOCKEXCLUSIVE = 2778005;  // -> manager
constexpr uint32_t KxRSERVMGRM_UNLOCK = 2778006;         // -> manager
constexpr uint32_t KxRSERVMGRM_ADDLISTENER = 2778007;    // p1 object, args method -> manager, 0 out of memory
constexpr uint32_t KxRSERVMGRM_REMOVELISTENER = 2778008; // p1 object, args method -> 1/0
constexpr uint32_t KxRSERVMGRM_NOTIFY = 2778009;         // tells listeners of a change -> manager
constexpr uint32_t KxRSERVMGRM_SERVERADDED = 2778010;    // args host name: recorded as named -> 1
constexpr uint32_t KxRSERVMGRM_SERVERREMOVED = 2778011;  // args host name: forgotten -> 1
constexpr uint32_t KxRSERVMGRM_PROBE = 2778012;          // p1 host text, args KxCmmdNamePair* (alias, id, MB, status) -> 1/0
constexpr uint32_t KxRSERVMGRM_CONNECT = 2778013;        // p1 host text, p2 index, args value prefix or 0 -> 1/0
constexpr uint32_t KxRSERVMGRM_FORMATADDRESS = 2778014;  // p1 IPv4, args buffer -> 1
constexpr uint32_t KxRSERVMGRM_FINDSERVER = 2778015;     // p1 host, p2 dotted, args server id -> entry or 0
constexpr uint32_t KxRSERVMGRM_STOP = 2778016;           // -> 1
constexpr uint32_t KxRSERVMGRM_RESOLVE = 2778017;        // p1 host text, p2 dotted buffer, args name[256] -> 1/0
constexpr uint32_t KxRSERVMGRM_GETSERVERID = 2778018;    // p1 host text, args buffer[200] -> 1/0
constexpr uint32_t KxRSERVMGRM_MERGESERVERS = 2778019;   // p1 memory in MB, args KxList* -> 1 when changed
constexpr uint32_t KxRSERVMGRA_Interval = 2778500;       // C/S/G i32 poll period in seconds, default 6
constexpr uint32_t KxRSERVMGRA_Servers = 2778501;        // G KxList* of kxrserv
constexpr uint32_t KxRSERVMGRA_Port = 2778502;           // C/S/G i32, default 10050
constexpr uint32_t KxRSERVMGRA_NoTimer = 2778503;        // C/S/G bool

// ---- construction grid kxgrid (44), below the model class ----
constexpr uint32_t KxCLID_GRID = 44;
constexpr uint32_t KxGRIDM_SNAPPOINT = 44000; // p1 KxCOORDSYS* or 0, p2 camera or 0, args KxVECTOR* -> it
constexpr uint32_t KxGRIDM_DRAW = 44001;      // p1 draw context, p2 background double[3] or 0, args camera -> 1
constexpr uint32_t KxGRIDA_HorizontalSpacing = 44500; // S/G double*, at least DBL_MIN
constexpr uint32_t KxGRIDA_VerticalSpacing = 44501;   // S/G double*
constexpr uint32_t KxGRIDA_NormalSpacing = 44502;     // S/G double*
constexpr uint32_t KxGRIDA_Origin = 44503;            // S/G KxVECTOR*, stored only
constexpr uint32_t KxGRIDA_Color = 44504;             // S/G KxFLOATCOLOR3*: minor lines
constexpr uint32_t KxGRIDA_Color2 = 44505;            // S/G KxFLOATCOLOR3*: major lines
constexpr uint32_t KxGRIDA_ColorCycle = 44506;        // S/G int32, at least 2
constexpr uint32_t KxGRIDCA_Color = 44507;            // class, KxFLOATCOLOR3* ("Color")
constexpr uint32_t KxGRIDCA_Color2 = 44508;           // class, KxFLOATCOLOR3* ("Color2")
constexpr uint32_t KxGRIDCA_ColorCycle = 44509;       // class, int32 ("Color cycle")
constexpr uint32_t KxGRIDA_Count = 44510;             // S/G int32 half extent of a fixed grid in cells
constexpr uint32_t KxGRIDA_FixedSize = 44511;         // S/G bool, reads 1 or 0
constexpr uint32_t KxGRIDA_Dynamic = 44512;           // S/G bool, reads 2 or 0
constexpr uint32_t KxGRIDA_DynamicColor = 44513;      // S/G bool, reads 4 or 0

// ---- render statistics model kxrendstatm (2788), below the model class ----
constexpr uint32_t KxCLID_RENDSTATMODEL = 2788;
constexpr uint32_t KxRENDSTATM_GETSERVER = 2788000;    // args name -> entry (made when missing) or 0
constexpr uint32_t KxRENDSTATM_REMOVESERVER = 2788001; // args name -> 1, 0 when there is none
constexpr uint32_t KxRENDSTATA_Servers = 2788500;      // G KxList*

// ---- user image kxuimage (538), below the time-tag class ----
constexpr uint32_t KxCLID_USERIMAGE = 538;
constexpr uint32_t KxUIMGM_LOADIMAGE = 538000;      // -> RAM image/0
constexpr uint32_t KxUIMGM_UNLOADIMAGE = 538001;    // -> object
constexpr uint32_t KxUIMGM_ENUMCHANNELS = 538002;   // p1 target, p2 method, args user data -> 1/0
constexpr uint32_t KxUIMGM_ENUMCB = 538003;         // p1 channel, args tags (548533 record) -> 0
constexpr uint32_t KxUIMGM_RELOADIMAGE = 538004;    // p1 quiet flag -> 1/0
constexpr uint32_t KxUIMGM_AUTOINDEXRANGE = 538005; // -> 1/0
constexpr uint32_t KxUIMGA_ImageFile = 538501;         // C/S char*; G char[256] buffer
constexpr uint32_t KxUIMGA_Image = 538502;             // G RAM image of the loaded image, or null
constexpr uint32_t KxUIMGA_Frame = 538503;             // C/S/G int32
constexpr uint32_t KxUIMGA_AlsoChangesObj = 538504;    // C/S/G object told of every change
constexpr uint32_t KxUIMGA_AlsoChangesMethod = 538505; // C/S/G uint32
constexpr uint32_t KxUIMGA_TextureAnimation = 538506;  // C/S/G 0 still, 1 follows the time, 2 animated frame
constexpr uint32_t KxUIMGA_Type = 538507;              // G 0 none, 1 file with frames, 2 picture or series
constexpr uint32_t KxUIMGA_BaseName = 538508;          // C/S char*; G char[256] buffer
constexpr uint32_t KxUIMGA_BaseIndex = 538509;         // C/S/G int32
constexpr uint32_t KxUIMGA_TileAnimation = 538510;     // C/S/G bool: repeat
constexpr uint32_t KxUIMGA_FlipAnimation = 538511;     // C/S/G bool: ping-pong
constexpr uint32_t KxUIMGA_ReverseAnimation = 538512;  // C/S/G bool
constexpr uint32_t KxUIMGA_NumFrames = 538513;         // C/S/G int32
constexpr uint32_t KxUIMGA_Format = 538514;            // C/S char*; G char[256] buffer
constexpr uint32_t KxUIMGA_FormatType = 538515;        // C/S/G 0 from the digits, 1 explicit
constexpr uint32_t KxUIMGA_FormatDigits = 538516;      // C/S/G 1 to 10
constexpr uint32_t KxUIMGA_FormatName = 538517;        // G char[256] series name pattern
constexpr uint32_t KxUIMGA_PixelAspect = 538518;       // C/S/G double*
constexpr uint32_t KxUIMGM_FILEINUSE = 70057;          // args file name -> 1 when it is this image's file

// ---- file sequence kxfileseq (2650), below the model class ----
constexpr uint32_t KxCLID_FILESEQ = 2650;
constexpr uint32_t KxFSQA_Name = 2650500;    // C/S/G char* (own copy)
constexpr uint32_t KxFSQA_Pattern = 2650501; // C/S/G char* (own copy)
constexpr uint32_t KxFSQA_Digits = 2650504;  // C/S/G int32, 3 at create

// ---- view camera kxvcam (71), below the model class ----
constexpr uint32_t KxCLID_VCAM = 71;
constexpr uint32_t KxVCM_DO3DTO2D = 71001;            // args KxVCArgs* -> 1
constexpr uint32_t KxVCM_DO3DTO2DARRAY = 71002;       // args KxVCArgs* -> 1
constexpr uint32_t KxVCM_DO2DTO3D = 71003;            // args KxVCArgs* -> 1 in front of the eye, else 0
constexpr uint32_t KxVCM_DO2DTO3DARRAY = 71004;       // args KxVCArgs* -> 1
constexpr uint32_t KxVCM_SETNATIVEORIENTATION = 71005; // -> object
constexpr uint32_t KxVCM_GOTONATIVEORIENTATION = 71006; // -> object
constexpr uint32_t KxVCM_ROTATE = 71007;              // p1 double* dx, p2 double* dy, args the flags -> object
constexpr uint32_t KxVCCM_SETALLHOTPOINTS = 71008;    // args KxVECTOR* -> 1 (class or camera)
constexpr uint32_t KxVCM_DO2DTODIRPOINT = 71009;      // args KxVCArgs* -> 1
constexpr uint32_t KxVCM_DO3DTO2DANDSIGN = 71010;     // args KxVCArgs* -> 1
constexpr uint32_t KxVCM_DO3DTO2DANDSIGNARRAY = 71011; // args KxVCArgs* -> 1
constexpr uint32_t KxVCM_CLIPLINE = 71012;            // p1 a, p2 b, args KxVECTOR* result -> 1/0
constexpr uint32_t KxVCM_DO2DFLOATTO3D = 71013;       // args KxVCArgs* -> 1 in front of the eye, else 0
constexpr uint32_t KxVCM_ROTATETOMAIN = 71014;        // p1 flags, args the direction 0..3 -> object
constexpr uint32_t KxVCM_CLIPFARLINE = 71015;         // p1 a, p2 b, args KxVECTOR* result -> 1/0
constexpr uint32_t KxVCM_CLIPLINEGENERAL = 71016;     // p1 a, p2 b, args tag list -> 1/0
constexpr uint32_t KxVCM_VIEWTOMODEL = 71017;         // p1 screen point (3 doubles), args KxVECTOR* -> 1

constexpr uint32_t KxVCA_Projection = 71501;          // S/G int, 0 perspective
constexpr uint32_t KxVCA_Width = 71502;               // S/G int
constexpr uint32_t KxVCA_Height = 71503;              // S/G int
constexpr uint32_t KxVCA_AspectRatio = 71504;         // S/G double*
constexpr uint32_t KxVCA_Position = 71505;            // S/G KxVECTOR*
constexpr uint32_t KxVCA_Aimpoint = 71506;            // S/G KxVECTOR*
constexpr uint32_t KxVCA_Heading = 71507;             // S/G double*
constexpr uint32_t KxVCA_Pitching = 71508;            // S/G double*
constexpr uint32_t KxVCA_Banking = 71509;             // S/G double*
constexpr uint32_t KxVCA_IPlaneHeading = 71510;       // S/G double*
constexpr uint32_t KxVCA_IPlanePitching = 71511;      // S/G double*
constexpr uint32_t KxVCA_IPlaneBanking = 71512;       // S/G double*
constexpr uint32_t KxVCA_Scale = 71513;               // S/G double*, clamped to [1e-8, 1e6]
constexpr uint32_t KxVCA_CoordSys = 71514;            // S/G KxCOORDSYS*
constexpr uint32_t KxVCA_IPCoordSys = 71515;          // S/G KxCOORDSYS*
constexpr uint32_t KxVCA_Distance = 71516;            // S/G double*, clamped to [1e-8, 1e6]
constexpr uint32_t KxVCA_Hotpoint = 71517;            // S/G KxVECTOR*
constexpr uint32_t KxVCA_ModelView = 71518;           // G KxMATRIX*
constexpr uint32_t KxVCA_ViewIPAngle = 71519;         // G double*
constexpr uint32_t KxVCA_KeepIPlaneOrthogonal = 71520; // S/G bool
constexpr uint32_t KxVCCA_MonitorAspect = 71521;      // class setting "MonitorAspect", double*
constexpr uint32_t KxVCA_RelHeading = 71522;          // S/G double*
constexpr uint32_t KxVCA_RelPitching = 71523;         // S/G double*
constexpr uint32_t KxVCA_RelBanking = 71524;          // S/G double*
constexpr uint32_t KxVCA_RelIPlaneHeading = 71525;    // S/G double*
constexpr uint32_t KxVCA_RelIPlanePitching = 71526;   // S/G double*
constexpr uint32_t KxVCA_RelIPlaneBanking = 71527;    // S/G double*
constexpr uint32_t KxVCA_NativeCoordSys = 71528;      // S/G KxCOORDSYS*
constexpr uint32_t KxVCA_MinClipDist = 71529;         // S/G double*
constexpr uint32_t KxVCA_MaxClipDist = 71530;         // S/G double*
constexpr uint32_t KxVCA_ClipResult2D = 71531;        // KxVECTOR* (CLIPLINEGENERAL)
constexpr uint32_t KxVCA_ClipResult3D = 71532;        // KxVECTOR* (CLIPLINEGENERAL)
constexpr uint32_t KxVCA_PrivateHotp = 71533;         // S/G bool
constexpr uint32_t KxVCA_NoVertPersp = 71534;         // S/G bool
