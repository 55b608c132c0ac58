// Ids of the render geometry item (438) and the raytrace surface (406): classes, messages, attributes.
// A method of class C is C*1000+n, an attribute C*1000+500+n; numbers are fixed forever.
#pragma once

#include <cstdint>

#include "kx/kxshadeids.h"

// ---- render geometry item (438, superclass 401) ----
constexpr uint32_t KxCLID_FRSURFACE = 438; // "Rendering Geometry Item"

constexpr uint32_t KxFRSURFM_ISRENDERCLASS = 438000;      // args renderer class id -> 1 when it renders this class
constexpr uint32_t KxFRSURFM_CHANNELQUERY = 438001;       // args channel name -> 1 when a point channel has it
constexpr uint32_t KxFRSURFM_ENUMMAPPEDOBJECTS = 438002;  // p1, args passed to each mapping -> 0 at the first 0

constexpr uint32_t KxFRSURFA_PointChannels = 438500;    // C KxPointChannelDesc*; tag stream
constexpr uint32_t KxFRSURFA_PointRenderAttrs = 438501; // G KxPointRenderAttrs* (null here)
constexpr uint32_t KxFRSURFA_RenderClass = 438502;      // class attribute int32: renderer class of the geometry
constexpr uint32_t KxFRSURFA_MinU = 438503;             // G double* (0.0)
constexpr uint32_t KxFRSURFA_MaxU = 438504;             // G double* (1.0)
constexpr uint32_t KxFRSURFA_MinV = 438505;             // G double* (0.0)
constexpr uint32_t KxFRSURFA_MaxV = 438506;             // G double* (1.0)
constexpr uint32_t KxFRSURFA_Mappings = 438507;         // G first mapping node (KxFrSurfMapNode*)
constexpr uint32_t KxFRSURFA_CacheIndexCount = 438508;  // C/G int32: per-thread cache slots (cache classes)

// ---- raytrace surface (406, superclass 438) ----
constexpr uint32_t KxCLID_SURFACE = 406; // "Raytrace Surface"

// Hit messages: p2 0, args KxRay*; -> 0 no hit, else scratch holds the accepted hit (1 near, 2 far root).
constexpr uint32_t KxSURFM_RAYHIT = 406000;      // p1 0: any origin and direction
constexpr uint32_t KxSURFM_RAYHITOPT = 406001;   // p1 position data: rays from the origin, honours minDist
constexpr uint32_t KxSURFM_RAYHITOPTM = 406002;  // p1 position data: rays from the origin, first search
constexpr uint32_t KxSURFM_AXHITOPT = 406003;    // p1 axis data: rays along +z from z = 0, honours minDist
constexpr uint32_t KxSURFM_LIGHTHIT = 406004;    // p1 0: shadow rays from any origin
constexpr uint32_t KxSURFM_LIGHTHITOPT = 406005; // p1 shadow data: shadow rays from the light
constexpr uint32_t KxSURFM_LIGHTHITOPTM = 406006; // p1 shadow data: as LIGHTHITOPT, surfaces in the light grid
// Other surface messages.
constexpr uint32_t KxSURFM_TRIM = 406007;                 // args ray -> KxSurfTrimHit
constexpr uint32_t KxSURFM_AXTRIM = 406008;               // args ray -> KxSurfAxTrimHit
constexpr uint32_t KxSURFM_ORIGTRIM = 406009;             // args ray -> KxSurfTrimHit
constexpr uint32_t KxSURFM_EVALUATESURFACEPOINT = 406010; // p1 ray (best = hit), args ray sample -> 1
constexpr uint32_t KxSURFM_EVALUATEUV = 406011;           // p1 ray, args KxVECTOR* out -> 1
constexpr uint32_t KxSURFM_QUERYPOSDATA = 406012;    // p1 allocator, p2 tracer value, args tags -> block size
constexpr uint32_t KxSURFM_QUERYAXDATA = 406013;     // as QUERYPOSDATA -> axis block size
constexpr uint32_t KxSURFM_QUERYSHADOWDATA = 406014; // as QUERYPOSDATA -> shadow block size
constexpr uint32_t KxSURFM_INITPOSDATA = 406015;     // p1 tracer value, p2 KxSurfViewData*, args tags -> 1/0
constexpr uint32_t KxSURFM_INITAXDATA = 406016;      // as INITPOSDATA
constexpr uint32_t KxSURFM_INITSHADOWDATA = 406017;  // as INITPOSDATA; args KxSURFA_ViewPos = light position
constexpr uint32_t KxSURFCM_REGISTERCACHECLASS = 406018; // class; args class id -> cache index (1, 2, ...) or 0
constexpr uint32_t KxSURFCM_CREATECACHE = 406019; // class; p1 size shift, p2 hit ids (0-ended), args tags -> array
constexpr uint32_t KxSURFCM_DELETECACHE = 406020; // class; args cache array -> 0
constexpr uint32_t KxSURFCM_RESETCACHE = 406021;  // class; p1 flag, args cache array or null -> 0
constexpr uint32_t KxSURFCM_ALLOCCACHE = 406022;  // class to a cache class; as CREATECACHE -> its cache
constexpr uint32_t KxSURFCM_FREECACHE = 406023;   // class to a cache class; args its entry -> 1
constexpr uint32_t KxSURFCM_INITCACHE = 406024;   // class to a cache class; p1 flag, args its entry -> 1
constexpr uint32_t KxSURFM_GETHOLLOWNESS = 406025;    // -> flags & 0x40
constexpr uint32_t KxSURFCM_INCREASECACHE = 406026;   // class -> the class; raises the cache generation
constexpr uint32_t KxSURFM_EVALUATEDERIVATE = 406027; // p1 ray, p2 first ray sample, args second -> object
constexpr uint32_t KxSURFM_NOSHADOWS = 406028;        // -> flags & 0x10
constexpr uint32_t KxSURFM_GETEXTFLAGS = 406029;      // -> extension flags (u16)
constexpr uint32_t KxSURFM_SETEXTFLAGS = 406030;      // args value -> 1
constexpr uint32_t KxSURFM_GETEXTOFFSET = 406031;     // -> extension offset (u16)
constexpr uint32_t KxSURFM_SETEXTOFFSET = 406032;     // args value -> object
constexpr uint32_t KxSURFM_CAMERAINFO = 406033;       // args camera-information tags -> 1
constexpr uint32_t KxSURFM_GETCOGRAD = 406034;        // p1 double* radius out, args KxVECTOR* centre out
constexpr uint32_t KxSURFM_GETFLAGS = 406035;         // -> the flags byte (KxSURFF_*)

// Object attributes (doubles and vectors by address).
constexpr uint32_t KxSURFA_Radius = 406500;        // S to superclass; G double*: bounding-sphere radius
constexpr uint32_t KxSURFA_Mask = 406501;          // C KxVECTOR* mask points; G KxVECTOR** (see KxSURFM docs)
constexpr uint32_t KxSURFA_MaskPoints = 406502;    // C int32 count; G int32
constexpr uint32_t KxSURFA_Cog = 406503;           // S to superclass; G KxVECTOR*: bounding-sphere centre
constexpr uint32_t KxSURFA_Parent = 406504;        // C/S/G the parent object (the render atom)
constexpr uint32_t KxSURFA_Trim = 406505;          // C/S/G the 3D trim object
// Class attributes, and tags of message arguments.
constexpr uint32_t KxSURFA_CacheGeneration = 406506; // class int32; SETCLATTR raises it
constexpr uint32_t KxSURFA_ViewPos = 406507;         // message tag: KxVECTOR* view origin or light position
constexpr uint32_t KxSURFA_PosDataSize = 406508;     // class int32: size of the position view data block
constexpr uint32_t KxSURFA_AxDataSize = 406509;      // class int32: size of the axis view data block
constexpr uint32_t KxSURFA_ShadowDataSize = 406510;  // class int32: size of the shadow view data block
constexpr uint32_t KxSURFA_HitSize = 406511;         // class int32: size of the hit record
constexpr uint32_t KxSURFA_Allocator = 406512;       // message tag: KxAllocator*
constexpr uint32_t KxSURFA_InvertUVTrim = 406513;    // C/S boolean: flag 0x01
// Camera-information tags (pointers; ignored by SET).
constexpr uint32_t KxSURFA_ViewX = 406514; // double*: box window left
constexpr uint32_t KxSURFA_ViewY = 406515; // double*: box window top
constexpr uint32_t KxSURFA_ViewW = 406516; // double*: box window width
constexpr uint32_t KxSURFA_ViewH = 406517; // double*: box window height
// 406518 to 406521: camera-information range, unnamed.
constexpr uint32_t KxSURFA_Hor = 406522;   // KxVECTOR*
constexpr uint32_t KxSURFA_Ver = 406523;   // KxVECTOR*
constexpr uint32_t KxSURFA_Dir = 406524;   // KxVECTOR*
// 406525: camera-information range, unnamed.
constexpr uint32_t KxSURFA_AxTrimFunc = 406526;          // class G KxSurfTrimFunc: KxSurfAxTrimHit
constexpr uint32_t KxSURFA_OrigTrimFunc = 406527;        // class G KxSurfTrimFunc: KxSurfOrigTrimHit
constexpr uint32_t KxSURFA_TrimFunc = 406528;            // class G KxSurfTrimFunc: KxSurfTrimHit
constexpr uint32_t KxSURFA_DataOffset = 406529;          // class G int32: offset of class 406's data in an object
constexpr uint32_t KxSURFA_TrimOperation = 406530;       // C/S int32 (low byte): 0 xor, 1 intersection, else union
constexpr uint32_t KxSURFA_MaxMaskPoints = 406531;       // class int32; SETCLATTR raises it
constexpr uint32_t KxSURFA_MaxViewDataSize = 406532;     // class int32; SETCLATTR raises it
constexpr uint32_t KxSURFA_MaxHitSize = 406533;          // class int32; SETCLATTR raises it
constexpr uint32_t KxSURFA_InvertNormal = 406534;        // C/S boolean: flag 0x20; G 0x20 or 0
constexpr uint32_t KxSURFA_DerivationAccuracy = 406535;  // class double* (registry "DerivationAccuracy"), 1e-8
constexpr uint32_t KxSURFA_MinDistance = KxSURFA_DerivationAccuracy; // the tracer's name of 406535
constexpr uint32_t KxSURFA_Complexity = 406536;          // G int32: 2

// Flags byte of a surface (KxSURFM_GETFLAGS).
constexpr uint32_t KxSURFF_INVERTUVTRIM = 0x01;
constexpr uint32_t KxSURFF_CAMERAINVISIBLE = 0x02;
constexpr uint32_t KxSURFF_REFLECTIONINVISIBLE = 0x04;
constexpr uint32_t KxSURFF_SHADOWINVISIBLE = 0x08;
constexpr uint32_t KxSURFF_NOSHADOWS = 0x10;
constexpr uint32_t KxSURFF_INVERTNORMAL = 0x20;
constexpr uint32_t KxSURFF_HOLLOW = 0x40;
constexpr uint32_t KxSURFF_NOPHOTONS = 0x80;

// KxFRHM_BOOLOP flag word (p2) as levels and atoms pass it down.
constexpr uint32_t KxBOOLF_HOLLOW = 0x001;
constexpr uint32_t KxBOOLF_INTERSECTION = 0x002;
constexpr uint32_t KxBOOLF_TRIMBYSIBLINGS = 0x004;
constexpr uint32_t KxBOOLF_PAINT = 0x008;
constexpr uint32_t KxBOOLF_CAMERAINVISIBLE = 0x010;
constexpr uint32_t KxBOOLF_REFLECTIONINVISIBLE = 0x020;
constexpr uint32_t KxBOOLF_SHADOWINVISIBLE = 0x040;
constexpr uint32_t KxBOOLF_NOSHADOWS = 0x080;
constexpr uint32_t KxBOOLF_NOPHOTONS = 0x100;

// A 16-bit per-thread cache slot number with this bit set names no slot.
constexpr uint32_t KxSURF_NOSLOT = 0x8000;
