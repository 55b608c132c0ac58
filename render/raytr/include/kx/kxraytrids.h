// Ids of the ray tracer's render classes (kxraytr).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

#include "kx/kxshadeids.h"

constexpr uint32_t KxCLID_FRLEVEL = 402;       // kxfrlev: render level
constexpr uint32_t KxCLID_VEMPTY = 413;        // empty volume
constexpr uint32_t KxCLID_SCUBICBSPLINE = 440; // "Cubic Mesh Rendering": one bicubic patch
constexpr uint32_t KxCLID_CJORDAN3D = 469;     // builder of compound solids

constexpr uint32_t KxFRLA_Type = 402501;    // render level combination: 0 union, 1 intersection, 2 xor
constexpr uint32_t KxSBS3A_Points = 440500;  // sixteen KxVECTOR control points, four rows of four
constexpr uint32_t KxSBS3A_UOffset = 440501; // double*: U at u = 0
constexpr uint32_t KxSBS3A_VOffset = 440502; // double*: V at v = 0
constexpr uint32_t KxSBS3A_UScale = 440503;  // double*: U span
constexpr uint32_t KxSBS3A_VScale = 440504;  // double*: V span
constexpr uint32_t KxSBS3A_Reserved5 = 440505; // long: passed over, serialised
constexpr uint32_t KxSBS3A_Reserved6 = 440506; // float[4]: passed over, serialised
constexpr uint32_t KxSBS3A_Reserved7 = 440507; // float[4]: passed over, serialised
constexpr uint32_t KxSBS3A_CornerNormals = 440508;    // KxVECTOR[4]*: corners (0,0), (1,0), (0,1), (1,1)
constexpr uint32_t KxSBS3A_MixInterpolation = 440509; // passed over
constexpr uint32_t KxSBS3A_MaxDisplacement = 440510;  // double*: largest displacement along the normal
constexpr uint32_t KxSBS3A_DataCaching = 440511;      // int class attribute: cache entries per ring

// "NURBS Mesh Rendering" (class 494, id in kxrtshellids.h): one rational Bezier patch of nu x nv points.
constexpr uint32_t KxSRBEZA_Points = 494500;          // KxVECTOR4[nu*nv]* (x, y, z, w), row after row
constexpr uint32_t KxSRBEZA_UOffset = 494501;         // double*: U at s = 0
constexpr uint32_t KxSRBEZA_VOffset = 494502;         // double*: V at t = 0
constexpr uint32_t KxSRBEZA_UScale = 494503;          // double*: U span
constexpr uint32_t KxSRBEZA_VScale = 494504;          // double*: V span
constexpr uint32_t KxSRBEZA_UCount = 494505;          // int: points per row, nu (2..63, nu*nv <= 127)
constexpr uint32_t KxSRBEZA_VCount = 494506;          // int: rows, nv
constexpr uint32_t KxSRBEZA_Subdivision = 494507;     // int: subdivision depth 1..12, default 2
constexpr uint32_t KxSRBEZA_PointRows = 494508;       // KxVECTOR4*[nv]*: the points row by row (written as Points)
constexpr uint32_t KxSRBEZA_BilinearUV = 494509;      // int: passed over, serialised
constexpr uint32_t KxSRBEZA_CornerU = 494510;         // double[4]*: U at (0,0), (1,0), (0,1), (1,1)
constexpr uint32_t KxSRBEZA_CornerV = 494511;         // double[4]*: V at the same corners
constexpr uint32_t KxSRBEZA_CornerNormals = 494512;   // KxVECTOR[4]*: normals at the same corners
constexpr uint32_t KxSRBEZA_MaxDisplacement = 494513; // double*: largest displacement along the normal
constexpr uint32_t KxSRBEZA_DataCaching = 494514;     // int class attribute: subdivision cache budget (8..32767)

// ---- "Ray Tracing" (kxraytr), the ray-tracing rendering system ----
constexpr uint32_t KxCLID_RAYTRACER = 147;
constexpr uint32_t KxRTM_FINDHIT = 147000;          // p1 origin, p2 direction, args out hit point
constexpr uint32_t KxRTM_EVALHIT = 147001;          // p1 out normal or null, args read list
constexpr uint32_t KxRTM_PREPAREHITS = 147002;      // args passed to the world-group build
constexpr uint32_t KxRTM_FINDINSIDE = 147003;       // args point
constexpr uint32_t KxRTM_EVALINSIDE = 147004;       // args read list
constexpr uint32_t KxRTM_EVALINSIDEWITH = 147005;   // p1 write list, args read list
constexpr uint32_t KxRTM_ISINSIDE = 147006;         // crossing parity along +Z
constexpr uint32_t KxRTM_CREATERAYGROUP = 147007;   // mesh mapping's BUILDTREE
constexpr uint32_t KxRTM_TRANSFORMRAYGROUP = 147008;
constexpr uint32_t KxRTM_BEGINOUTPUTCHANNELS = 147009;
constexpr uint32_t KxRTM_ADDOUTPUTCHANNEL = 147010;      // args channel name
constexpr uint32_t KxRTM_OUTPUTCHANNELSCHANGED = 147011; // -> 1 when the output channels changed
constexpr uint32_t KxRTM_ENUMOUTPUTCHANNELS = 147012;    // p1 object, args method id
constexpr uint32_t KxRTM_PROJECTUV = 147013;             // mesh mapping's TRACEALONGZ
constexpr uint32_t KxRTM_SETEVALCHANNEL = 147014;
constexpr uint32_t KxRTM_PREPAREHITEVAL = 147015;
constexpr uint32_t KxRTM_PREPAREINSIDEEVAL = 147016;
constexpr uint32_t KxRTM_EVALPARAMCALLBACK = 147017;
constexpr uint32_t KxRTM_TRACELIGHT = 147018;
constexpr uint32_t KxRTM_EVALHITGEOMETRY = 147019; // p1 out surface coordinates or null, args out normal or null
constexpr uint32_t KxRTM_EVALUATEBYNAME = 147020;
constexpr uint32_t KxRTM_UPDATE = 147021;
constexpr uint32_t KxRTM_FINDCAMERAHIT = 147022; // p1 view direction or view-plane point, args out hit point
constexpr uint32_t KxRTM_ILLUMOPTCALLBACK = 147023;
constexpr uint32_t KxRTM_MATCALLBACK = 147024;
constexpr uint32_t KxRTM_CHANNELCALLBACK = 147025;
constexpr uint32_t KxRTM_EVALHITALL = 147026; // p1 out normal or null, args read list
constexpr uint32_t KxRTM_MATOPTCALLBACK = 147027;
constexpr uint32_t KxRTM_TRANSPCHANNELSEARCH = 147028;
constexpr uint32_t KxRTM_PREPAREQUICKEVAL = 147029;
constexpr uint32_t KxRTM_QUICKEVAL = 147030;
constexpr uint32_t KxRTM_ENDQUICKEVAL = 147031;
constexpr uint32_t KxRTM_QUICKEVALHIT = 147032;
constexpr uint32_t KxRTM_SHADEHIT = 147033;
constexpr uint32_t KxRTM_EVALHITILLUMINATION = 147034;
constexpr uint32_t KxRTM_EVALHITINDIRECTILLUMINATION = 147035;
constexpr uint32_t KxRTM_PREPARERENDER = 147036;
constexpr uint32_t KxRTM_RENDERCAUSTICS = 147037;   // args the current light
constexpr uint32_t KxRTM_GETCOGRAD = 147038;        // p1 group, p2 out centre, args out radius
constexpr uint32_t KxRTM_GETCAUSTICSCOGRAD = 147039; // p1 out centre, args out radius
constexpr uint32_t KxRTM_ILLUMNODECALLBACK = 147040;
constexpr uint32_t KxRTM_TRACINGOPTCALLBACK = 147041;
constexpr uint32_t KxRTM_TRACINGNODECALLBACK = 147042;
constexpr uint32_t KxRTM_EVALHITBYNAME = 147043; // p1 out normal or null, args read list
constexpr uint32_t KxRTM_REGISTEROUTPUTCALLBACK = 147044;   // p1 object, p2 method id, args argument
constexpr uint32_t KxRTM_UNREGISTEROUTPUTCALLBACK = 147045; // same three values
constexpr uint32_t KxRTM_GETGROUPCOGRAD = 147046;
constexpr uint32_t KxRTM_RAYHITCALLBACK = 147047;
constexpr uint32_t KxRTM_GROUPRAYHIT = 147048;
constexpr uint32_t KxRTM_GROUPLIGHTHIT = 147049;
constexpr uint32_t KxRTM_CREATEOBJECTRAYGROUP = 147050;
constexpr uint32_t KxRTM_COLLECTSURFACECALLBACK = 147051;
constexpr uint32_t KxRTM_BEGINPHOTONS = 147052;
constexpr uint32_t KxRTM_ENDPHOTONS = 147053;
constexpr uint32_t KxRTM_RENDERPHOTONMAP = 147054; // p1 camera defined, p2 photon camera record, args light
constexpr uint32_t KxRTM_TRANSFORMPHOTONS = 147055; // args matrix
constexpr uint32_t KxRTM_TRACEBOXES = 147056;       // args trace-box message

constexpr uint32_t KxRTA_EvalObj = 147500;            // S/G the evaluation object
constexpr uint32_t KxRTA_CopyChannels = 147501;       // G the current output channel name list
constexpr uint32_t KxRTA_TracedChannels = 147502;     // S null-terminated names, pairs (ray, weight)
constexpr uint32_t KxRTA_OutLine = 147503;
constexpr uint32_t KxRTA_OutLineFill = 147504;
constexpr uint32_t KxRTA_OutLineColor = 147505;       // S three doubles
constexpr uint32_t KxRTA_OutLineFillColor = 147506;   // S three doubles
constexpr uint32_t KxRTA_OutLineChannelName = 147507; // S text
constexpr uint32_t KxRTA_InfinityDistance = 147508;
constexpr uint32_t KxRTA_DitherScale = 147509;
constexpr uint32_t KxRTA_ChannelSettings = 147510; // S KxFRChannelSettings*
// 147511 KxRTA_TraceCallBack and 147520 KxRTA_DistanceTraceCallBack are in kxshadeids.h.
constexpr uint32_t KxRTA_TraceContext = 147512;          // G the tracer object
constexpr uint32_t KxRTA_IndirectSamples = 147513;       // S int32
constexpr uint32_t KxRTA_RenderMode = 147514;            // S int32
constexpr uint32_t KxRTA_DeriveChannelsCallBack = 147515; // G
constexpr uint32_t KxRTA_TracedChannelData = 147519;     // G the traced channel pair list
constexpr uint32_t KxRTA_ShadowTolerance = 147521;       // class double
constexpr uint32_t KxRTA_ReflectionTolerance = 147522;   // class double
constexpr uint32_t KxRTA_ScratchOffset = 147523;         // class G int32: offset of the nodes' scratch slot
constexpr uint32_t KxRTA_PhotonTransforms = 147524;      // G head of the photon transform records
constexpr uint32_t KxRTA_PhotonCount = 147525;
constexpr uint32_t KxRTA_StoreDirectPhotons = 147526;
constexpr uint32_t KxRTA_FGCount = 147527;
constexpr uint32_t KxRTA_FGIndex = 147528;
constexpr uint32_t KxRTA_FGCache = 147529;

// ---- render atom (kxfratom), the leaf of the render hierarchy ----
// KxCLID_FRATOM (403) and KxFRAM_INSERTSURFACE (403000) are in kx/kxrtshellids.h; 403003 is in kx/kxfrengids.h.
constexpr uint32_t KxFRAM_FINDMATERIALATOM = 403001; // p1 ray context, args point -> atom whose material applies, or 0
constexpr uint32_t KxFRAM_PHASEUSAGEQUERY = 403002;  // not answered by the atom (see KxFRHM_PHASEUSAGEQUERY)
constexpr uint32_t KxFRAM_NOSHADOWS = 403004;        // -> 0x20 when the atom casts no shadows, else 0
constexpr uint32_t KxFRAM_GETEXTFLAGS = 403005;      // -> the tracer's 16-bit word
constexpr uint32_t KxFRAM_SETEXTFLAGS = 403006;      // args value -> 1
constexpr uint32_t KxFRAA_Surfaces = 403500;         // G KxList* of the surfaces
constexpr uint32_t KxFRAA_Volume = 403501;           // the volume; neither set nor got
constexpr uint32_t KxFRAA_BoolOp = 403502;           // S/G the partner object
constexpr uint32_t KxFRAA_Mappings = 403503;         // G first mapping node (KxSLNode*)
constexpr uint32_t KxFRAA_MappingsHead = 403504;     // G KxSLNode** the head of the mapping list
constexpr uint32_t KxFRAA_Trim = 403505;             // G the trim object

// Tags of KxRTM_RAYHITCALLBACK.
constexpr uint32_t KxRTA_SurfaceSystem = 147516; // the ray group searched
constexpr uint32_t KxRTA_RayhitCallBack = 147517; // int32 (*)(surface, ray, context) -> 0 stops
constexpr uint32_t KxRTA_RayhitContext = 147518;  // passed to the callback

// ---- mesh mapping (kxfrmspl) ----
constexpr uint32_t KxCLID_FRMAPMESH = 478;
