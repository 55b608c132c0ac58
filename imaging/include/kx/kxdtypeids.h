// Class, method and attribute ids of the image data types (kxdtype).
#pragma once

#include <cstdint>

#include "kx/kxdcids.h"

// ---- data-type base class (kxdtype) ----
constexpr uint32_t KxCLID_DATATYPE = 201;
constexpr uint32_t KxDTYPEM_BEGIN = 201000;          // -> 1
constexpr uint32_t KxDTYPEM_END = 201001;            // -> 1 when a pass was open, else 0
constexpr uint32_t KxDTYPEM_SETROWBYTE = 201002;     // p1 row, p2 channels, args uint8 row -> non-zero / 0
constexpr uint32_t KxDTYPEM_SETROWWORD = 201003;     // p1 row, p2 channels, args uint16 row
constexpr uint32_t KxDTYPEM_SETROWINTEGER = 201004;  // p1 row, p2 channels, args int32 row
constexpr uint32_t KxDTYPEM_SETROWFLOAT = 201005;    // p1 row, p2 channels, args double row
constexpr uint32_t KxDTYPEM_SETROWRAW = 201006;      // p1 row, args row in the own format (subclasses)
constexpr uint32_t KxDTYPEM_GETROWBYTE = 201007;     // p1 row, p2 channels wanted, args uint8 buffer
constexpr uint32_t KxDTYPEM_GETROWWORD = 201008;     // p1 row, p2 channels, args uint16 buffer
constexpr uint32_t KxDTYPEM_GETROWINTEGER = 201009;  // p1 row, p2 channels, args int32 buffer
constexpr uint32_t KxDTYPEM_GETROWFLOAT = 201010;    // p1 row, p2 channels, args double buffer
constexpr uint32_t KxDTYPEM_GETROWRAW = 201011;      // p1 row, args buffer in the own format (subclasses)
constexpr uint32_t KxDTYPEM_GETPIXELRAW = 201012;    // p1 x, p2 y, args buffer of one pixel (subclasses)
constexpr uint32_t KxDTYPEM_SETPIXELRAW = 201013;    // p1 x, p2 y, args one pixel (subclasses)
constexpr uint32_t KxDTYPEM_GETPIXELFLOAT = 201014;  // subclasses
constexpr uint32_t KxDTYPEM_SETPIXELFLOAT = 201015;  // subclasses
// p1 non-zero: a one-component handle, p2 its component; args tags ChannelReader/Writer -> handle or 0.
// (Also described as "argument 1 = sub-channel count, argument 2 = sub-channel index".)
constexpr uint32_t KxDTYPEM_GETCHANNELHANDLE = 201016;
constexpr uint32_t KxDTYPECM_FREECHANNELHANDLE = 201017; // args handle -> 1 / 0
constexpr uint32_t KxDTYPEM_VECTORIZE = 201018;          // p1 progress object or 0, args tags -> 1 / 0
constexpr uint32_t KxDTYPEM_GETROW = 201019;  // p1 row, p2 buffer, args tags ChannelType, SubCount, NormValue, [Signed]
constexpr uint32_t KxDTYPEM_SETROW = 201020;  // as GETROW

constexpr uint32_t KxDTYPEA_Data = 201500;              // answered by subclasses holding rows in memory
constexpr uint32_t KxDTYPEA_SubCount = 201501;          // C/S/G int32, 4 after creation
constexpr uint32_t KxDTYPEA_ChannelType = 201502;       // C/S/G int32 type id 1..4, 4 after creation
constexpr uint32_t KxDTYPEA_NormValue = 201503;         // G int32: norm value of the channel type
constexpr uint32_t KxDTYPEA_Width = 201504;             // C/S/G int32
constexpr uint32_t KxDTYPEA_Height = 201505;            // C/S/G int32
constexpr uint32_t KxDTYPEA_TotalWidth = 201506;        // G int32
constexpr uint32_t KxDTYPEA_TotalHeight = 201507;       // G int32
constexpr uint32_t KxDTYPEA_OffsetX = 201508;           // G int32
constexpr uint32_t KxDTYPEA_OffsetY = 201509;           // G int32
constexpr uint32_t KxDTYPEA_ChannelReader = 201510;     // GETCHANNELHANDLE: KxChannelReader* receiving
constexpr uint32_t KxDTYPEA_ChannelWriter = 201511;     // GETCHANNELHANDLE: KxChannelWriter* receiving
constexpr uint32_t KxDTYPEA_CallTarget = 201512;        // VECTORIZE argument
constexpr uint32_t KxDTYPEA_CurveHook = 201513;         // VECTORIZE argument
constexpr uint32_t KxDTYPEA_PointHook = 201514;         // VECTORIZE argument
constexpr uint32_t KxDTYPEA_FilterEdges = 201515;       // VECTORIZE argument
constexpr uint32_t KxDTYPEA_Treshold = 201516;          // VECTORIZE argument
constexpr uint32_t KxDTYPEA_EdgeValue = 201517;         // VECTORIZE argument
constexpr uint32_t KxDTYPEA_BaseX = 201518;             // G int32
constexpr uint32_t KxDTYPEA_BaseY = 201519;             // G int32
constexpr uint32_t KxDTYPEA_Signed = 201520;            // G int32: signed flag of the channel type
constexpr uint32_t KxDTYPEA_UserData = 201521;          // C/S/G int64
constexpr uint32_t KxDTYPEA_ChannelLineReader = 201522; // GETCHANNELHANDLE: KxChannelLineReader* receiving
constexpr uint32_t KxDTYPEA_ChannelLineWriter = 201523; // GETCHANNELHANDLE: KxChannelLineWriter* receiving

// ---- image class (kximage) ----
constexpr uint32_t KxCLID_IMAGE = 207;

// ---- raw image (kxrawim) ----
constexpr uint32_t KxCLID_RAWIMAGE = 558;
constexpr uint32_t KxRAWIM_ADDROWRAW = 558002;   // p1 row, args row in the channel's format -> object
constexpr uint32_t KxRAWIM_SCALEROWRAW = 558003; // p1 row, args double* factor -> object
constexpr uint32_t KxRAWIA_KeepImage = 558500;      // C/S/G int32: buffers survive END
constexpr uint32_t KxRAWIA_ShareImageData = 558501; // C/S/G int32: copies share the buffers

// ---- channel-set interface (raw image, raw image file, raw socket data type) ----
constexpr uint32_t KxCLID_CHANNELSET = 784;
// p1 number, p2 class id, args tags ChannelType, SubCount, Data, NormValue, Signed, Name -> 1 / 0
// (also called KxRAWM_ADDCHANNEL)
constexpr uint32_t KxCHSETM_ADDCHANNEL = 784000;
constexpr uint32_t KxCHSETM_REMOVECHANNEL = 784001;       // p1 number, args class id -> 1 / 0
constexpr uint32_t KxCHSETM_REMOVECHANNELBYNAME = 784002; // args name -> 1, 0 when out of memory
// p1 number, args class id -> 1 when current, 0 without such a channel (also called KxRAWM_SELECTCHANNEL)
constexpr uint32_t KxCHSETM_SELECTCHANNEL = 784003;
constexpr uint32_t KxCHSETM_SELECTCHANNELBYNAME = 784004; // args name -> 1 / 0
// p1 target object, args message id sent per channel -> 1 when every send answered non-zero
// (also called KxRAWM_ENUMCHANNELS)
constexpr uint32_t KxCHSETM_DESCRIBECHANNELS = 784005;
constexpr uint32_t KxCHSETA_Name = 784501;           // ADDCHANNEL argument char* (also KxRAWA_ChannelName)
constexpr uint32_t KxCHSETA_Count = 784502;          // G int32
constexpr uint32_t KxCHSETA_ClassIds = 784503;       // G fills uint32[Count]
constexpr uint32_t KxCHSETA_Numbers = 784504;        // G fills int32[Count]
constexpr uint32_t KxCHSETA_CurrentClassId = 784505; // G uint32, 0 without a current channel (also KxRAWA_ChannelClass)
constexpr uint32_t KxCHSETA_Names = 784506;          // G fills char*[Count] (kept by the owner)

// ---- file data type base (kxdtfile) ----
constexpr uint32_t KxCLID_DTFILE = 204;
constexpr uint32_t KxDTFA_File = 204500;      // C/S file object (referenced) / G
constexpr uint32_t KxDTFA_FileName = 204501;  // C/S char* copied (254 characters) / G char*
constexpr uint32_t KxDTFA_Mode = 204502;      // C/S/G int32: 1 writes, else reads; S reopens
constexpr uint32_t KxDTFA_OpenClose = 204503; // C int32, default 1: open at creation, release at DELETE

// ---- image loader (kximgldr) ----
constexpr uint32_t KxCLID_IMAGELOADER = 541;
constexpr uint32_t KxILM_ENUMFILETYPES = 541000;           // p1 target, p2 method, args value -> 1 or first other answer
constexpr uint32_t KxILCM_REGISTERFILETYPE = 541001;       // class; p1 priority, args class id -> 1, 0 when full
constexpr uint32_t KxILCM_ADDSEARCHPATH = 541002;          // class; args folder -> 1
constexpr uint32_t KxILCM_REMOVESEARCHPATH = 541003;       // class; args folder -> 1
constexpr uint32_t KxILCM_REMOVEALLSEARCHPATHS = 541004;   // class -> 1
constexpr uint32_t KxILCM_ADDPROJECTPATH = 541005;         // class; args folder -> 1
constexpr uint32_t KxILCM_REMOVEPROJECTPATH = 541006;      // class; args folder -> 1
constexpr uint32_t KxILCM_REMOVEALLPROJECTPATHS = 541007;  // class -> 1
constexpr uint32_t KxILCM_ADDPROJECTSUBPATH = 541008;      // class; args folder -> 1
constexpr uint32_t KxILCM_REMOVEPROJECTSUBPATH = 541009;   // class; args folder -> 1
constexpr uint32_t KxILCM_REMOVEALLPROJECTSUBPATHS = 541010; // class -> 1
constexpr uint32_t KxILCM_BUILDACTUALNAME = 541011;        // class; args creation tags -> 1 found / 0
constexpr uint32_t KxILA_FileName = 541500;                // C char*
constexpr uint32_t KxILA_Mode = 541501;                    // C int32 open mode (0 reads)
constexpr uint32_t KxILA_ActualFileName = 541502;          // C char[256] receiving the full name found
constexpr uint32_t KxILA_Paths = 541503;                   // class S/G char*: search folders joined by ";"
constexpr uint32_t KxILA_ProjectPaths = 541504;            // class S/G char*: project folders
constexpr uint32_t KxILA_ProjectSubdirectories = 541505;   // class S/G char*: project subfolders
// 541506: not used
constexpr uint32_t KxILA_ProgressData = 541507;            // not read
constexpr uint32_t KxILA_Size = 541508;                    // C int64 size the file must have, or 0
constexpr uint32_t KxILA_TimeStamp = 541509;               // C int64 time the modification must reach, or 0

// ---- native raw image file (kxrawfil, ".kxi") ----
constexpr uint32_t KxCLID_RAWFILE = 580;

// ---- BMP reader and writer (kxbmp) ----
constexpr uint32_t KxCLID_BMP = 535;
constexpr int32_t KxBMPERR_NotBmp = 535500;      // "This is not a BMP file: \n %s"
constexpr int32_t KxBMPERR_Bitfields = 535501;   // "Bitfields not supported"
constexpr int32_t KxBMPERR_Depth = 535502;       // "Not supported depth"

// ---- raw socket data type (kxrawsoc) ----
constexpr uint32_t KxCLID_RAWSOCKETDATATYPE = 758;
constexpr uint32_t KxRAWSCKA_HostName = 758500; // C char*: host to connect to when no stream is given
constexpr uint32_t KxRAWSCKA_TimeOut = 758501;  // C/S/G int32 seconds, default 10800

// ---- window data type (kxdtwin) ----
constexpr uint32_t KxCLID_DTWIN = 202;
constexpr uint32_t KxDTWINA_Window = 202500;          // C/S/G window object
constexpr uint32_t KxDTWINA_DrawContext = 202501;     // C/S draw context (referenced) / G
constexpr uint32_t KxDTWINA_FreeSize = 202502;        // C/S/G int32: totals resize the window
constexpr uint32_t KxDTWINA_CustomDCControl = 202503; // C/S/G int32: draw-context buffers, 0 default
constexpr uint32_t KxDTWINA_RGBDithering = 202504;    // C/S double* (value kept) / G double*
constexpr uint32_t KxDTWINA_Master = 202505;          // C/S/G int32, 1 after creation

// Ids of the window, canvas, draw-context and palette classes that the window data type draws
// through (their classes come with the window system).
constexpr uint32_t KxCLID_WINDOW = 20;
constexpr uint32_t KxWA_Messages = 20500;
constexpr uint32_t KxWA_Flags = 20501;
constexpr uint32_t KxWA_Title = 20503;
constexpr uint32_t KxWA_SmartRefresh = 20519;
constexpr uint32_t KxWA_DrawContext = 20523;
constexpr uint32_t KxWA_CanvasFlags = 20525;
constexpr uint32_t KxWA_SubClass = 20526;
constexpr uint32_t KxWA_Palette = 20542;
constexpr uint32_t KxWA_Depth = 20544;
constexpr uint32_t KxWA_CanvasObject = 20552;
constexpr uint32_t KxWGM_REALIZE = 41006;
constexpr uint32_t KxWGA_Width = 41503;
constexpr uint32_t KxWGA_Height = 41504;
constexpr uint32_t KxWA_VisibleWidth = 20506;
constexpr uint32_t KxWA_VisibleHeight = 20507;
constexpr uint32_t KxWM_CLOSEWINDOW = 20014;  // the close message, handed to the window's hook
constexpr uint32_t KxWGA_Parent = 41500;      // C window
constexpr uint32_t KxWGA_Visible = 41511;     // C/S/G int32
constexpr uint32_t KxWGA_Realized = 41544;    // G int32
constexpr uint32_t KxWGM_DETACH = 41019;      // before the window is released
constexpr uint32_t KxCLID_CANVAS = 264;
constexpr uint32_t KxCM_NEWDRAWCONTEXT = 264000;    // -> draw context
constexpr uint32_t KxCM_DELETEDRAWCONTEXT = 264001; // args draw context
constexpr uint32_t KxCM_COPYDRAWCONTEXT = 264002;   // args draw context -> copy
constexpr uint32_t KxCA_TrueColor = 264508;         // G int32
constexpr uint32_t KxCLID_PALETTE = 200;
constexpr uint32_t KxPALM_NEARESTCOLOR = 200002; // p1 double[3] (replaced), args int32* index
constexpr uint32_t KxPALA_Count = 200500;        // G int32 entries

// ---- RGBA image (kximrgba) ----
constexpr uint32_t KxCLID_IMGRGBA = 534;
constexpr uint32_t KxIRGBAA_KeepImage = 534500; // C/S/G int32 (low byte kept), 1 after creation

// ---- float data type (kxdtflt) ----
constexpr uint32_t KxCLID_DTFLOAT = 214;
constexpr uint32_t KxDTFLTA_Data = 214500; // G double*: width x height values

// ---- image filters (kxfilter, kxmnfilt) ----
constexpr uint32_t KxCLID_FILTER = 542;
constexpr uint32_t KxCLID_MEANFILTER = 543;
constexpr uint32_t KxFILTM_FILTERPIXEL = 542000; // p1 x, p2 y, args double[4] -> 0 (also called KxFILTM_SAMPLE)
constexpr uint32_t KxMNFILTM_NOTHING = 543000;   // -> 0
constexpr uint32_t KxFILTA_Image = 542500;        // C/S/G data type sampled (not owned)
constexpr uint32_t KxFILTA_Width = 542501;        // C/S/G int32 window columns
constexpr uint32_t KxFILTA_Height = 542502;       // C/S/G int32 window rows
constexpr uint32_t KxFILTA_Coefficients = 542503; // C/S double* copied / G double*
constexpr uint32_t KxMNFILTA_ = 543500;           // C/S/G int32, kept only

// ---- scaled image (kxsclimg) ----
constexpr uint32_t KxCLID_SCALEDIMAGE = 161;
constexpr uint32_t KxSCLIMGA_Source = 161500; // C/S source data type (not owned)

// ---- animation data type (kxdtanim) ----
constexpr uint32_t KxCLID_DTANIM = 567;
constexpr uint32_t KxDTANIMM_OPEN = 567000;          // -> 0 here; movie classes open their stream
constexpr uint32_t KxDTANIMM_CLOSE = 567001;         // -> 0 here; movie classes close it
constexpr uint32_t KxDTANIMA_CurrentFrame = 567500;  // C/S/G int32
constexpr uint32_t KxDTANIMA_TotalFrames = 567501;   // G int32, answered by movie classes

// Progress model messages the vectoriser reports to (the progress class comes with the filer).
constexpr uint32_t KxCLID_PROGRESSMODEL = 248; // kxprogm, the filer's progress model
constexpr uint32_t KxPROGINDA_LevelProgress = 247503; // G double*: share done of the current level
constexpr uint32_t KxPROGM_STEP = 247000;   // args the position itself -> non-zero when cancelled
constexpr uint32_t KxPROGM_BEGIN = 247001;  // args the total itself
constexpr uint32_t KxPROGM_END = 247002;
constexpr uint32_t KxPROGM_SETFRACTION = 247004; // args double* fraction done -> non-zero when cancelled
constexpr uint32_t KxPROGMA_Text = 247500;  // S char* shown, null clears
constexpr uint32_t KxPROGMA_Share = 247501; // S double*: share of the parent stage, 1e-10 to 1
