// Ids of the frame-render interface kxfrbase (class 754). Numbers are fixed forever: a method of
// class C is C*1000+n, an attribute C*1000+500+n. Names other callers use for the same id are
// given in the comments.
#pragma once

#include <cstdint>

#include "kx/kxshadeids.h"

constexpr uint32_t KxCLID_FRBASE = 754;

// ---- methods ----
constexpr uint32_t KxFRM_RENDER = 754000;             // -> 1 done, 2 cancelled, 0 failed
constexpr uint32_t KxFRM_CANCEL = 754001;             // -> the engine; may come from another thread
constexpr uint32_t KxFRM_REGISTEROUTPUT = 754002;     // args an output -> non-zero
constexpr uint32_t KxFRM_UNREGISTEROUTPUT = 754003;   // args an output
constexpr uint32_t KxFRM_BEGINWORLD = 754004;         // -> the world level
constexpr uint32_t KxFRM_ENDWORLD = 754005;           // -> non-zero
constexpr uint32_t KxFRM_BEGINLEVEL = 754006;         // p1 class id, args tags -> the level
constexpr uint32_t KxFRM_ENDLEVEL = 754007;           // -> non-zero
constexpr uint32_t KxFRM_BEGINSURFACE = 754008;       // p1 class id, args tags -> the surface
constexpr uint32_t KxFRM_ENDSURFACE = 754009;         // -> non-zero
constexpr uint32_t KxFRM_BEGINVOLUME = 754010;        // p1 class id, args tags -> the volume
constexpr uint32_t KxFRM_ENDVOLUME = 754011;          // -> non-zero
constexpr uint32_t KxFRM_BEGINTRIM = 754012;          // p1 class id, args tags
constexpr uint32_t KxFRM_ENDTRIM = 754013;            //
constexpr uint32_t KxFRM_BEGINLIGHTSOURCE = 754014;   // also KxFRM_BEGINLIGHT
constexpr uint32_t KxFRM_ENDLIGHTSOURCE = 754015;     // also KxFRM_ENDLIGHT
constexpr uint32_t KxFRM_BEGINMAPPING = 754016;       // p1 class id, args tags
constexpr uint32_t KxFRM_ENDMAPPING = 754017;         //
constexpr uint32_t KxFRM_BEGINLIBRARY = 754018;       // args library class id
constexpr uint32_t KxFRM_ENDLIBRARY = 754019;         //
constexpr uint32_t KxFRM_BEGINLIBOBJECT = 754020;     // p1 class id, args tags
constexpr uint32_t KxFRM_ENDLIBOBJECT = 754021;       //
constexpr uint32_t KxFRM_BEGINTRANSFORM = 754022;     // args a 4x4 matrix
constexpr uint32_t KxFRM_ENDTRANSFORM = 754023;       //
constexpr uint32_t KxFRM_GETTRANSFORM = 754024;       // args a 4x4 matrix to fill
constexpr uint32_t KxFRM_CREATECOMPOUND = 754025;     // p1 class id, args tags
constexpr uint32_t KxFRM_RESET = 754026;              // empties the construction stacks
constexpr uint32_t KxFRM_FINDINSIDE = 754027;         // args point -> the object containing it, or 0
constexpr uint32_t KxFRM_FINDHIT = 754028;            //
// 754029 has no name; passed to the superclass.
constexpr uint32_t KxFRM_OPTIMIZEHIT = 754030;        //
constexpr uint32_t KxFRM_OPTIMIZEHITSOURCE = 754031;  // passed to the superclass
constexpr uint32_t KxFRM_EVALINSIDE = 754032;         // also KxFRM_EVALHITSAMPLE
constexpr uint32_t KxFRM_EVALHIT = 754033;            // also KxFRM_EVALHITCHANNELS
constexpr uint32_t KxFRM_PREPAREHITEVAL = 754034;     // also KxFRM_EVALSURFACEPOINT
constexpr uint32_t KxFRM_PREPAREINSIDEEVAL = 754035;  // also KxFRM_RESETSAMPLE
constexpr uint32_t KxFRM_SETEVALOBJ = 754036;         //
constexpr uint32_t KxFRM_EVALUATE = 754037;           //
constexpr uint32_t KxFRM_EVALPARAMCALLBACK = 754038;  //
constexpr uint32_t KxFRM_ENUMPHASES = 754039;         // also KxFRM_PHASESYSTEMQUERY
constexpr uint32_t KxFRM_ENUMPHASEINPUTCHANNELS = 754040;  //
constexpr uint32_t KxFRM_ENUMPHASEOUTPUTCHANNELS = 754041; //
constexpr uint32_t KxFRCM_REGISTERRENDERSYSTEM = 754042;   // p1 address of the priority (double), args class id -> 1, 0 when full
constexpr uint32_t KxFRCM_REGISTERLIBRARY = 754043;        // p1 shared flag, args class id -> 1, 0 when full
constexpr uint32_t KxFRM_REGISTEROUTPUTCHANNEL = 754044;   // args a channel name
constexpr uint32_t KxFRM_BEGINOUTPUT = 754045;             // p1 class id, args tags
constexpr uint32_t KxFRM_ENDOUTPUT = 754046;               // answered 1, nothing else
constexpr uint32_t KxFRM_POSTPROCESS = 754047;             // -> 1 done, 2 cancelled, 0 failed
constexpr uint32_t KxFRM_CLEAROUTPUT = 754048;             //
constexpr uint32_t KxFRM_BEGINALL = 754049;                // p1 frame, args job -> 1
constexpr uint32_t KxFRM_ENDALL = 754050;                  // p1 frame, args job -> 1
constexpr uint32_t KxFRM_BEGINTRIMLEVEL = 754051;          //
constexpr uint32_t KxFRM_ENDTRIMLEVEL = 754052;            //
constexpr uint32_t KxFRM_EVALHITGEOMETRY = 754053;         //
constexpr uint32_t KxFRM_EVALUATEBYNAME = 754054;          //
constexpr uint32_t KxFRM_OPTIMIZEFORCAMERAHIT = 754055;    //
constexpr uint32_t KxFRM_FINDCAMERAHIT = 754056;           //
constexpr uint32_t KxFRM_CLEARCANCEL = 754057;             // -> the engine
constexpr uint32_t KxFRM_FREERESOURCES = 754058;           // p1 frame, args job -> 1
constexpr uint32_t KxFRM_GETEVALOBJ = 754059;              //
constexpr uint32_t KxFRM_EVALHITALL = 754060;              //
constexpr uint32_t KxFRM_RELINKTEXTURES = 754061;          //
constexpr uint32_t KxFRM_SETTEXTUREPATHS = 754062;         // answered 1, nothing else
constexpr uint32_t KxFRM_ENUMPOSTCHANNELS = 754063;        //
constexpr uint32_t KxFRM_REFRESHIMAGES = 754064;           //
constexpr uint32_t KxFRM_PREPAREQUICKEVAL = 754065;        //
constexpr uint32_t KxFRM_QUICKEVAL = 754066;               //
constexpr uint32_t KxFRM_ENDQUICKEVAL = 754067;            //
constexpr uint32_t KxFRM_EVALHITQUICK = 754068;            //
constexpr uint32_t KxFRM_EVALHITALLQUICK = 754069;         //
constexpr uint32_t KxFRM_EVALHITILLUMINATION = 754070;     //
constexpr uint32_t KxFRM_EVALHITINDIRECTILLUMINATION = 754071; //
constexpr uint32_t KxFRM_RENDERCAUSTICS = 754072;          //
constexpr uint32_t KxFRM_COLLECTCAUSTICSMAPS = 754073;     //
constexpr uint32_t KxFRM_CAUSTICSCALLBACK = 754074;        //
constexpr uint32_t KxFRM_REMOVETEMPFILE = 754075;          //
constexpr uint32_t KxFRM_CHECKVERSION = 754076;            //
constexpr uint32_t KxFRM_FINDLIBRARY = 754077;             //
constexpr uint32_t KxFRM_INSTALLCLASSTAG = 754078;         //
constexpr uint32_t KxFRM_CLEARCLASSTAGS = 754079;          //
constexpr uint32_t KxFRM_EVALHITBYNAME = 754080;           //
constexpr uint32_t KxFRM_REGISTEROUTPUTCALLBACK = 754081;  //
constexpr uint32_t KxFRM_UNREGISTEROUTPUTCALLBACK = 754082; //
constexpr uint32_t KxFRM_POINTARRAY = 754083;              //
constexpr uint32_t KxFRM_ADDSTRING = 754084;               //
constexpr uint32_t KxFRM_FINDSTRING = 754085;              //
constexpr uint32_t KxFRM_GETSCALING = 754086;              //
constexpr uint32_t KxFRM_BEGINCAUSTICS = 754087;           //
constexpr uint32_t KxFRM_ENDCAUSTICS = 754088;             //
constexpr uint32_t KxFRM_NEXTCAUSTICS = 754089;            //
constexpr uint32_t KxFRM_BEGINPHOTONMAPPING = 754090;      //
constexpr uint32_t KxFRM_ENDPHOTONMAPPING = 754091;        //
constexpr uint32_t KxFRM_NEXTPHOTONMAP = 754092;           //
constexpr uint32_t KxFRM_RENDERPHOTONMAP = 754093;         //
constexpr uint32_t KxFRM_ENUMPHOTONS = 754094;             //
constexpr uint32_t KxFRM_ADDPHOTONMAP = 754095;            //
constexpr uint32_t KxFRM_TRACEBOXES = 754096;              //

// ---- attributes ----
constexpr uint32_t KxFRA_BoxX = 754501;           // S/G address of a double
constexpr uint32_t KxFRA_BoxY = 754502;           // S/G address of a double
constexpr uint32_t KxFRA_BoxWidth = 754503;       // S/G address of a double; also KxFRA_BoxW
constexpr uint32_t KxFRA_BoxHeight = 754504;      // S/G address of a double; also KxFRA_BoxH
constexpr uint32_t KxFRA_ImgX = 754505;           // S/G address of a double
constexpr uint32_t KxFRA_ImgY = 754506;           // S/G address of a double
constexpr uint32_t KxFRA_ImgWidth = 754507;       // S/G address of a double; also KxFRA_ImgW
constexpr uint32_t KxFRA_ImgHeight = 754508;      // S/G address of a double; also KxFRA_ImgH
constexpr uint32_t KxFRA_XResol = 754509;         // S/G int32
constexpr uint32_t KxFRA_YResol = 754510;         // S/G int32
constexpr uint32_t KxFRA_CamSpace = 754511;       // S/G address of origin and three axes
constexpr uint32_t KxFRA_Projection = 754512;     // S/G int32: 0 perspective, 1 parallel
constexpr uint32_t KxFRA_ProgressIndicator = 754513; // S the progress object
constexpr uint32_t KxFRA_Time = 754514;           // S address of a double
constexpr uint32_t KxFRA_PeriodicTime = 754515;   // S address of a double
constexpr uint32_t KxFRA_Recursions = 754516;     // S int32
constexpr uint32_t KxFRA_Shadows = 754517;        // S flag
constexpr uint32_t KxFRA_LightSources = 754518;   // S flag
constexpr uint32_t KxFRA_VolumeLighting = 754519; // S flag
constexpr uint32_t KxFRA_AmbientLight = 754520;   // S address of three doubles
constexpr uint32_t KxFRA_Brightness = 754521;     // S address of a double
constexpr uint32_t KxFRA_CurrentObject = 754522;  // G object of the innermost open level
// 754523 KxFRA_RayTracer (G the ray tracer object) is in kx/kxshadeids.h, where the shading nodes read it.
constexpr uint32_t KxFRA_AADepth = 754524;        // S int32
constexpr uint32_t KxFRA_AATrigger = 754525;      // S address of a double
constexpr uint32_t KxFRA_XStep = 754526;          // S int32
constexpr uint32_t KxFRA_YStep = 754527;          // S int32
constexpr uint32_t KxFRA_CurrentCameraDefined = 754528; // S/G int32
constexpr uint32_t KxFRA_RecursionTreshold = 754529;    // S address of a double
constexpr uint32_t KxFRA_TracedChannels = 754530;       // S null-ended array of names, in pairs
constexpr uint32_t KxFRA_Flash = 754531;              // S address of the camera's flash colour; accepted and ignored
constexpr uint32_t KxFRA_ScanlineDepth = 754532;        // S address of a double
constexpr uint32_t KxFRA_VolumeSampling = 754533;       // S flag
constexpr uint32_t KxFRA_ScanlineDataType = 754534;     // S int32
constexpr uint32_t KxFRA_SpotWidth = 754535;            // S address of a double, stored as given
constexpr uint32_t KxFRA_SpotHeight = 754536;           // S address of a double, stored as given
constexpr uint32_t KxFRA_SampleIndex = 754537;          // S int32
constexpr uint32_t KxFRA_SampleCount = 754538;          // S int32
constexpr uint32_t KxFRA_StochasticAA = 754539;         // S int32: 1 stochastic
constexpr uint32_t KxFRA_InterpolateUnderSamples = 754540; // S flag
constexpr uint32_t KxFRA_OutputList = 754541;           // G address of the output list
constexpr uint32_t KxFRA_VolumeShadows = 754542;        // S flag
constexpr uint32_t KxFRA_ScanlineReflections = 754543;  // S flag
constexpr uint32_t KxFRA_ScanlineShadows = 754544;      // S flag
constexpr uint32_t KxFRA_SafetyArea = 754545;           // S flag
constexpr uint32_t KxFRA_UnderSamplingTreshold = 754546; // S address of a double
constexpr uint32_t KxFRA_OutLine = 754547;              // S flag, to the ray tracer
constexpr uint32_t KxFRA_OutLineFill = 754548;          // S flag, to the ray tracer
constexpr uint32_t KxFRA_OutLineColor = 754549;         // S colour, to the ray tracer
constexpr uint32_t KxFRA_OutLineFillColor = 754550;     // S colour, to the ray tracer
constexpr uint32_t KxFRA_OutLineChannelName = 754551;   // S text, to the ray tracer
constexpr uint32_t KxFRA_FocusingDistance = 754552;     // S address of a double
constexpr uint32_t KxFRA_FStop = 754553;                // S address of a double
constexpr uint32_t KxFRA_DepthOfField = 754554;         // S flag
constexpr uint32_t KxFRA_InfinityDistance = 754555;     // S address of a double, to the ray tracer
constexpr uint32_t KxFRA_DitherScale = 754556;          // S address of a double, to the ray tracer
constexpr uint32_t KxFRA_CancelOnLinkError = 754557;    // S/G flag
constexpr uint32_t KxFRA_ChannelSettings = 754558;      // S address of a KxFRChannelSettings
constexpr uint32_t KxFRA_PostProcess = 754559;          // S flag
constexpr uint32_t KxFRA_RamUsePolicy = 754560;         // S int32, to every rendering system
constexpr uint32_t KxFRA_PostImage = 754561;            // S text or null
constexpr uint32_t KxFRA_CurrentPostEffect = 754562;    // S text
// 754563 KxFRA_XScaling_removed, 754564 KxFRA_YScaling_removed: retired.
constexpr uint32_t KxFRA_IndirectSamples = 754565;      // S int32, to the ray tracer
constexpr uint32_t KxFRA_RenderMode = 754566;           // S int32, to the ray tracer
constexpr uint32_t KxFRA_ThreadCount = 754567;          // S int32, to every rendering system
constexpr uint32_t KxFRA_PhotonCount = 754568;          // G from the ray tracer
constexpr uint32_t KxFRA_CurrentPhotonDensity = 754569; // G double
constexpr uint32_t KxFRA_StoreDirectPhotons = 754570;   // S/G flag, to and from the ray tracer
constexpr uint32_t KxFRA_FGCount = 754571;              // G from the ray tracer
constexpr uint32_t KxFRA_FGIndex = 754572;              // G from the ray tracer
constexpr uint32_t KxFRA_TotalPhotonBrightness = 754573; // G double
constexpr uint32_t KxFRA_PhotonCaustics = 754574;       // S address of a double
constexpr uint32_t KxFRA_TraceBoxesTable = 754575;      // S trace-box table; also KxFRA_TraceBoxMessage

// Record of KxFRA_ChannelSettings: count names with two flag bytes each.
struct KxFRChannelSettings {
    int32_t count;
    char** names;
    uint8_t* flags1;
    uint8_t* flags2;
};
