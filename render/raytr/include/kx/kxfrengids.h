// Ids of the frame render engine kxfreng (213), the rendering systems (439, 742, 250) and post particles (747). Numbers
// are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

#include "kx/kxfrbaseids.h"
#include "kx/kxraytrids.h" // the ray tracer (147)
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

// ---- frame render engine (kxfreng) ----
constexpr uint32_t KxCLID_FRENGINE = 213;
constexpr uint32_t KxFREM_FINDPARENT = 213000;          //
constexpr uint32_t KxFREM_ADDLINKTARGET = 213001;       // p1 id, args object
constexpr uint32_t KxFREM_FINDLINKTARGET = 213002;      // args id -> object
constexpr uint32_t KxFREM_PREPARERENDER = 213003;       //
constexpr uint32_t KxFREM_ENUMSHAREDATA = 213004;       // p2 method, args target
constexpr uint32_t KxFREM_SHAREDATA = 213005;           // p1 class id, args shared data
constexpr uint32_t KxFREM_SYNCSHAREDTRANSFORM = 213006; // p1 owner engine
constexpr uint32_t KxFREA_RenderSystems = 213500;     // C array of class ids
constexpr uint32_t KxFREA_RenderSystemCount = 213501; // C int32
constexpr uint32_t KxFREA_LibraryClasses = 213502;    // C array of class ids
constexpr uint32_t KxFREA_LibraryCount = 213503;      // C int32
constexpr uint32_t KxFREA_IndexCount = 213504;        // S int32
constexpr uint32_t KxFREA_Index = 213505;             // S int32
constexpr uint32_t KxFREA_World = 213506;             // G the world level
constexpr uint32_t KxFREA_Lights = 213507;            // G address of the lights list
constexpr uint32_t KxFREA_RaySample = 213508;         // G the ray sample
constexpr uint32_t KxFREA_Libraries = 213509;         // G address of the own library list
constexpr uint32_t KxFREA_SharedLibraries = 213510;   // G address of the shared library list

// ---- rendering system base ("Rendering System") ----
constexpr uint32_t KxCLID_RENSYS = 439;
constexpr uint32_t KxREM_RENDER = 439000;           // args pre-pass list -> 1 go on, 0 failed, 2 stop
constexpr uint32_t KxREM_ABORT = 439001;            //
constexpr uint32_t KxREM_INSERT = 439002;           // args render object
constexpr uint32_t KxREM_ADDOUTPUT = 439003;        // args output
constexpr uint32_t KxREM_REMOVEOUTPUT = 439004;     // args output
constexpr uint32_t KxREM_SETLIGHTS = 439005;        // args lights list
constexpr uint32_t KxREM_UPDATELIGHTS = 439006;     // args lights list
constexpr uint32_t KxREM_WORLDTRANSFORMED = 439007; //
constexpr uint32_t KxREM_ENDWORLD = 439008;         // releases the previous world
constexpr uint32_t KxREM_BEGINWORLD = 439009;       // args the world
constexpr uint32_t KxREM_LIBRARYCHANGED = 439010;   // p1 library class id, args object list
constexpr uint32_t KxREM_OBJECTSREADY = 439011;     //
constexpr uint32_t KxREM_CAMERAREADY = 439012;      //
constexpr uint32_t KxREM_CLEARABORT = 439013;       //
constexpr uint32_t KxREM_TOTALOUTPUT = 439014;      // args channel list
constexpr uint32_t KxREM_ENUMNEEDEDCHANNELS = 439015; // p1 object, args method id
constexpr uint32_t KxREM_CLEAROUTPUT = 439016;      //
constexpr uint32_t KxREM_UNREGISTERFIRST = 439017;  // -> 0 when no output is left
constexpr uint32_t KxREM_CLEANUP = 439018;          //
constexpr uint32_t KxREM_ENUMSHAREDATA = 439019;    // p1 receiver, p2 method id
constexpr uint32_t KxREM_SHAREDATA = 439020;        // args shared data
constexpr uint32_t KxREA_ModelView = 439500;        // 4x4 matrix
constexpr uint32_t KxREA_CameraSpace = 439501;      // 4x4 matrix
constexpr uint32_t KxREA_Time = 439502;             // address of a double
constexpr uint32_t KxREA_PeriodicTime = 439503;     // address of a double
constexpr uint32_t KxREA_BoxX = 439504;
constexpr uint32_t KxREA_BoxY = 439505;
constexpr uint32_t KxREA_BoxWidth = 439506;
constexpr uint32_t KxREA_BoxHeight = 439507;
constexpr uint32_t KxREA_ImgX = 439508;
constexpr uint32_t KxREA_ImgY = 439509;
constexpr uint32_t KxREA_ImgWidth = 439510;
constexpr uint32_t KxREA_ImgHeight = 439511;
constexpr uint32_t KxREA_XResol = 439512;           // int32
constexpr uint32_t KxREA_YResol = 439513;           // int32
constexpr uint32_t KxREA_Hor = 439514;              // address of the camera x axis
constexpr uint32_t KxREA_Ver = 439515;              // address of the camera y axis
constexpr uint32_t KxREA_Dir = 439516;              // address of the camera z axis
constexpr uint32_t KxREA_Projection = 439517;       // int32
constexpr uint32_t KxREA_Recursions = 439518;
constexpr uint32_t KxREA_Shadows = 439519;
constexpr uint32_t KxREA_LightSources = 439520;
constexpr uint32_t KxREA_VolumeLighting = 439521;
constexpr uint32_t KxREA_AmbientLight = 439522;
constexpr uint32_t KxREA_Brightness = 439523;
constexpr uint32_t KxREA_AADepth = 439524;
constexpr uint32_t KxREA_AATrigger = 439525;
constexpr uint32_t KxREA_AALimit = 439526;
constexpr uint32_t KxREA_XStep = 439527;
constexpr uint32_t KxREA_YStep = 439528;
constexpr uint32_t KxREA_RecursionTreshold = 439529;
constexpr uint32_t KxREA_XExtend = 439530;          // G int32, default 0
constexpr uint32_t KxREA_YExtend = 439531;          // G int32, default 0
constexpr uint32_t KxREA_XExtendRel = 439532;       // G double, default 0
constexpr uint32_t KxREA_YExtendRel = 439533;       // G double, default 0
constexpr uint32_t KxREA_IsActive = 439534;         // G int32, default 1
constexpr uint32_t KxREA_VolumeSampling = 439535;
constexpr uint32_t KxREA_IsChanged = 439536;        // G int32, default 1
constexpr uint32_t KxREA_SpotWidth = 439537;
constexpr uint32_t KxREA_SpotHeight = 439538;
constexpr uint32_t KxREA_SampleGridX = 439539;
constexpr uint32_t KxREA_SampleGridY = 439540;
constexpr uint32_t KxREA_StochasticAA = 439541;
constexpr uint32_t KxREA_InterpolateUnderSamples = 439542;
constexpr uint32_t KxREA_VolumeShadows = 439543;
constexpr uint32_t KxREA_ChannelMapper = 439544;    // the ray sample
constexpr uint32_t KxREA_FocusingDistance = 439545;
constexpr uint32_t KxREA_FStop = 439546;
constexpr uint32_t KxREA_DepthOfField = 439547;
constexpr uint32_t KxREA_ProgressIndicator = 439548; // the progress object
constexpr uint32_t KxREA_HorizontalScaling = 439549; // G double, default 1
constexpr uint32_t KxREA_VerticalScaling = 439550;   // G double, default 1
constexpr uint32_t KxREA_RenderInput = 439551;       // G object, default null
constexpr uint32_t KxREA_OutputList = 439552;        // G address of a list, default null
constexpr uint32_t KxREA_RamUsePolicy = 439553;
constexpr uint32_t KxREA_ErrorMsg = 439554;          // G text, default "Unspecified Error"
constexpr uint32_t KxREA_IndexCount = 439555;
constexpr uint32_t KxREA_Index = 439556;
constexpr uint32_t KxREA_ThreadCount = 439557;
constexpr uint32_t KxREA_PhotonCaustics = 439558;

// ---- "Scan Line" ----
constexpr uint32_t KxCLID_SCANLINE = 742;
constexpr uint32_t KxSCLA_Depth = 742500;       // S address of a double
constexpr uint32_t KxSCLA_DataType = 742501;    // S int32
constexpr uint32_t KxSCLA_Reflections = 742502; // S flag
constexpr uint32_t KxSCLA_Shadows = 742503;     // S flag
constexpr uint32_t KxSCLA_Tracer = 742504;      // S the ray tracer, not owned
// What Scan Line sends its z-buffer, surface and particles.
// 401505 KxFRHA_ReflectionInvisible and 401506 KxFRHA_ShadowInvisible are in kx/kxshadeids.h.
constexpr uint32_t KxFRPAM_RENDERPOINTS = 702003; // p1 z-buffer, p2 point or 0, args KxScanlineCamera* -> 1/0
constexpr uint32_t KxFRPAM_RENDER = 702000;              // p1 ray sample, args KxPPRenderBlock* -> 1/0
constexpr uint32_t KxFRPAM_ENUMNEEDEDCHANNELS = 702004;  // p1 and args passed on
constexpr uint32_t KxFRPAA_Cog = 702501;                 // G the centre, three doubles
constexpr uint32_t KxFRPAA_ContextDataSize = 702502;     // class attribute: bytes after KxPPRenderBlock
constexpr uint32_t KxFRAM_ENUMMAPPEDOBJECTS = 403003;    // p1 receiver, args method id (value)

// ---- "Post Processing" ----
constexpr uint32_t KxCLID_POSTPROCESSING = 250;
constexpr uint32_t KxPOSPROM_ENUMNEEDEDCHANNELS = 250000; // p1 receiver, args method id (name chosen here)
constexpr uint32_t KxPOSPROA_MainBuffer = 250500;        // G the current effect (number chosen here)
constexpr uint32_t KxPOSPROA_Tracer = 250501;            // S the ray tracer, not owned
constexpr uint32_t KxPOSPROA_TraceMethod = 250502;       // S int32 method id
constexpr uint32_t KxPOSPROA_CurrentPostEffect = 250503; // S text, null for none

// ---- post particles (kxieppre) ----
constexpr uint32_t KxCLID_PPRENDER = 747;
constexpr uint32_t KxIEPPREM_ACTIVATEEFFECT = 747000; // args a mapped object; the number the sort tag also has (name chosen here)
constexpr uint32_t KxIEPPREA_Sort = 747000;           // C/S int32: render far particles first

