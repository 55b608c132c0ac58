// Ids of the primitive class (kxprim, 140), the base class of every scene object.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_PRIMITIVE = 140;
constexpr int32_t KxPRIM_VERSION = 24; // stored-format version of the primitive section

// ---- methods (p1, p2, args) ----
constexpr uint32_t KxPRIMM_SETFLAG = 140004;        // p1 quiet, args bits -> object
constexpr uint32_t KxPRIMM_CLEARFLAG = 140005;      // p1 quiet, args bits -> object
constexpr uint32_t KxPRIMM_FLAGISSET = 140006;      // args bits -> 1 when all set
constexpr uint32_t KxPRIMM_SETEDIT = 140007;        // args on/off
constexpr uint32_t KxPRIMM_EDITING = 140008;        // -> non-zero in edit mode
constexpr uint32_t KxPRIMM_GETTOABSSPACEMATRIX = 140009; // args KxMATRIX* -> 1 when not identity
constexpr uint32_t KxPRIMM_PRECONCATMATRIX = 140010;     // args KxMATRIX* -> 0, object on failure
constexpr uint32_t KxPRIMM_POSTCONCATMATRIX = 140011;    // args KxMATRIX* -> 0, object on failure
constexpr uint32_t KxPRIMM_MATRIXCHANGED = 140012;       // p1 announce, p2 object -> object
constexpr uint32_t KxPRIMM_AUTOCHILDEDITING = 140013;    // -> 0
constexpr uint32_t KxPRIMM_UPDATEWIRE = 140015;          // args changed attribute
constexpr uint32_t KxPRIMM_EVALUATE = 140016;
constexpr uint32_t KxPRIMM_DERIVE = 140017;
constexpr uint32_t KxPRIMM_NORMAL = 140018;
constexpr uint32_t KxPRIMM_MAPFROMPARAMSPACE = 140019; // p1 parameter point, p2 kind
constexpr uint32_t KxPRIMM_MAPTOPARAMSPACE = 140020;
constexpr uint32_t KxPRIMM_SETPARENT = 140024;         // args new parent -> 1
constexpr uint32_t KxPRIMM_SETINTERVAL = 140026;
constexpr uint32_t KxPRIMM_CHILDCHANGED = 140031;      // p1 changed object, p2 change -> 1
constexpr uint32_t KxPRIMM_SIBLINGCHANGED = 140032;    // -> 1
constexpr uint32_t KxPRIMM_ENUMHANDLES = 140035;       // -> 1
constexpr uint32_t KxPRIMM_ENUMHANDLESRECURSIVE = 140036;
constexpr uint32_t KxPRIMM_NEWVARATTR = 140043;        // p1 id, p2 key, args doubles per element -> KxVarAttr*
constexpr uint32_t KxPRIMM_DELVARATTR = 140044;        // p1 id, p2 key -> 1/0
constexpr uint32_t KxPRIMM_FINDVARATTR = 140045;       // p1 id, p2 key -> KxVarAttr* or 0
constexpr uint32_t KxPRIMM_COPYVARATTR = 140046;       // p1 id, p2 key, args source object -> 1/0
constexpr uint32_t KxPRIMM_POINTTOABSSPACE = 140050;   // args KxVECTOR* in place
constexpr uint32_t KxPRIMM_POINTTOOBJSPACE = 140051;   // args KxVECTOR* in place
constexpr uint32_t KxPRIMM_POINTTOABSSPACEL = 140052;  // args KxVECTOR* direction in place
constexpr uint32_t KxPRIMM_POINTTOOBJSPACEL = 140053;  // args KxVECTOR* direction in place
constexpr uint32_t KxPRIMM_POINTFROMOBJTOPARENT = 140054;
constexpr uint32_t KxPRIMM_BOUNDINGBOX = 140058;       // p1 space, args double[6] -> 1/0
constexpr uint32_t KxPRIMM_RENDER = 140067;            // p1 render tags -> 1/0
constexpr uint32_t KxPRIMM_RENDERSURFACES = 140068;    // p1 render tags
constexpr uint32_t KxPRIMM_BEGINRENDER = 140069;       // p1 render tags
constexpr uint32_t KxPRIMM_ENDRENDER = 140070;         // p1 render tags
constexpr uint32_t KxPRIMM_BEGINRENDERGEOMETRY = 140071;
constexpr uint32_t KxPRIMM_ENDRENDERGEOMETRY = 140072;
constexpr uint32_t KxPRIMM_BEGINRENDERVOLUME = 140073;
constexpr uint32_t KxPRIMM_ENDRENDERVOLUME = 140074;
constexpr uint32_t KxPRIMM_BEGINRENDERSURFACE = 140075; // p1 render tags, p2 surface class or 0
constexpr uint32_t KxPRIMM_ENDRENDERSURFACE = 140076;
constexpr uint32_t KxPRIMM_COPYWITHWIRE = 140078;
constexpr uint32_t KxPRIMM_COPYWITHOUTCHILDREN = 140080;
constexpr uint32_t KxPRIMM_TRANSFORM = 140081;          // args KxTRANSFORM* -> body's answer
constexpr uint32_t KxPRIMM_ENUM = 140083;               // p1 0, args tags Hook, HookData -> 1/0
constexpr uint32_t KxPRIMM_ENUMFACES = 140128;
constexpr uint32_t KxPRIMM_GETTOOBJSPACEMATRIX = 140135; // args KxMATRIX* -> 1 when not identity
constexpr uint32_t KxPRIMM_ISSIBLINGDEPENDENT = 140141;  // -> 0
constexpr uint32_t KxPRIMM_FINDCOMMONPARENT = 140154;    // args other object -> common ancestor or 0
constexpr uint32_t KxPRIMM_SCANLOOPS = 140155;
constexpr uint32_t KxPRIMM_INVALIDATEMATRIXCACHE = 140158;
constexpr uint32_t KxPRIMM_UPDATEWIRERECURSIVE = 140199;
constexpr uint32_t KxPRIMM_TR = 140195;                  // args KxMATRIX*
constexpr uint32_t KxPRIMM_TRANSLATE = 140208;           // args KxVECTOR*
constexpr uint32_t KxPRIMM_SETMATRIX = 140222;           // p1 lattice matrix or 0, args matrix or 0 -> 1
constexpr uint32_t KxPRIMM_FREEVARATTRS = 140234;
constexpr uint32_t KxPRIMM_ISPARENT = 140243;            // args object -> 1 when the object is an ancestor of it
constexpr uint32_t KxPRIMM_GETINTERVAL = 140244;
constexpr uint32_t KxPRIMM_FINDBYNAME = 140247;          // p1 asking object, args pattern -> object or 0
constexpr uint32_t KxPRIMM_ISRENDERVISIBLE = 140250;     // p1 render tags -> 1/0
constexpr uint32_t KxPRIMM_MAKENAME = 140115;          // p1 buffer length, p2 top object, args buffer -> 1/0

// ---- attributes ----
constexpr uint32_t KxPRIMA_Parent = 140501;        // S/G object
constexpr uint32_t KxPRIMA_Matrix = 140502;        // S KxMATRIX* (copied) / G KxMATRIX** (null identity)
constexpr uint32_t KxPRIMA_MatrixTranslate = 140503; // S/G KxVECTOR*
constexpr uint32_t KxPRIMA_MatrixScale = 140504;     // S/G KxVECTOR*
constexpr uint32_t KxPRIMA_MatrixRotate = 140505;    // S/G KxVECTOR* heading, pitch, bank
constexpr uint32_t KxPRIMA_MatrixSkew = 140506;      // S/G KxVECTOR*
constexpr uint32_t KxPRIMA_WireObject = 140507;      // S/G object, referenced once
constexpr uint32_t KxPRIMA_Flags = 140509;           // S/G int32
constexpr uint32_t KxPRIMA_Position = 140513;        // S/G KxVECTOR* in absolute space
constexpr uint32_t KxPRIMA_Points = 140526;
constexpr uint32_t KxPRIMA_PointCount = 140527;      // G int32
constexpr uint32_t KxPRIMA_PointSize = 140528;       // G int32
constexpr uint32_t KxPRIMA_PointType = 140529;       // G int32
constexpr uint32_t KxPRIMA_EvalSpace = 140535;
constexpr uint32_t KxPRIMA_DefaultObjectSpace = 140549; // G KxCOORDSYS*
constexpr uint32_t KxPRIMA_ObjectSpace = 140550;        // S/G KxCOORDSYS* in absolute space
constexpr uint32_t KxPRIMA_Uncovered1 = 140551;
constexpr uint32_t KxPRIMA_Uncovered2 = 140552;
constexpr uint32_t KxPRIMA_Sector = 140553;
constexpr uint32_t KxPRIMA_RenderMode = 140554;   // render tag, int32: 0 image, 1 query, 2 hit test
constexpr uint32_t KxPRIMA_RenderEngine = 140555; // render tag, engine object
constexpr uint32_t KxPRIMA_Quaternion = 140759;   // S/G KxQUATERNION*
constexpr uint32_t KxPRIMA_WfInvisible = 140760;
constexpr uint32_t KxPRIMA_RtInvisible = 140761;
constexpr uint32_t KxPRIMA_ShadowInvisible = 140773;
constexpr uint32_t KxPRIMA_ReflectionInvisible = 140774;
constexpr uint32_t KxPRIMA_CameraInvisible = 140775;
constexpr uint32_t KxPRIMA_MatrixRotateHPB = 140786;
constexpr uint32_t KxPRIMA_TotalTranslate = 140787; // G KxVECTOR*
constexpr uint32_t KxPRIMA_MatrixTranslateX = 140790; // S/G double*
constexpr uint32_t KxPRIMA_MatrixTranslateY = 140791; // S/G double*
constexpr uint32_t KxPRIMA_MatrixTranslateZ = 140792; // S/G double*
constexpr uint32_t KxPRIMA_RotateInHPB = 141008;      // S/G bool
constexpr uint32_t KxPRIMA_ParentHookClass = 141012;  // class attribute: class told of parent changes
constexpr uint32_t KxPRIMA_ParentHookMth = 141013;    // class attribute: method sent to it
constexpr uint32_t KxPRIMA_RenderFilter = 141014;     // render tag, filter object
constexpr uint32_t KxPRIMA_RenderFilterMth = 141015;  // render tag, int32 method sent to the filter
constexpr uint32_t KxPRIMA_NoShadows = 141016;
constexpr uint32_t KxPRIMA_Hollow = 141033;
constexpr uint32_t KxPRIMA_HitInvisible = 141241;
constexpr uint32_t KxPRIMA_InterruptFunc = 141264;      // render tag, int (*)(int64_t, int64_t, int64_t)
constexpr uint32_t KxPRIMA_InterruptFuncParam = 141265; // render tag, its first argument
constexpr uint32_t KxPRIMA_BoolInvert = 141276;
// Per-object blocks in the time-tag store ('A' typed ids).
constexpr uint32_t KxPRIMA_BoundingBoxCache = 0x4102252B; // six doubles
constexpr uint32_t KxPRIMVA_BoundingBox = KxPRIMA_BoundingBoxCache;
constexpr uint32_t KxPRIMA_SavedMatrix = 0x415F736D;      // KxMATRIX saved by KxRM_TRANSFORM
constexpr uint32_t KxPRIMVA_AuxMatrix = KxPRIMA_SavedMatrix;

// ---- flag word bits ----
constexpr uint32_t KxPRIMF_SELECTED = 0x1;
constexpr uint32_t KxPRIMF_EDIT = 0x2;
constexpr uint32_t KxPRIMF_BOOLINVERT = 0x8;
constexpr uint32_t KxPRIMF_HASEDITMODE = 0x10;
constexpr uint32_t KxPRIMF_WFINVISIBLE = 0x40;
constexpr uint32_t KxPRIMF_RTINVISIBLE = 0x80;
constexpr uint32_t KxPRIMF_ABSDIRTY = 0x100;
constexpr uint32_t KxPRIMF_NOVOLUMEWRAP = 0x200;
constexpr uint32_t KxPRIMF_INVDIRTY = 0x400;
constexpr uint32_t KxPRIMF_CAMERAINVISIBLE = 0x1000;
constexpr uint32_t KxPRIMF_SHADOWINVISIBLE = 0x2000;
constexpr uint32_t KxPRIMF_REFLECTIONINVISIBLE = 0x4000;
constexpr uint32_t KxPRIMF_ROTATEINHPB = 0x8000;
constexpr uint32_t KxPRIMF_HITINVISIBLE = 0x10000;
constexpr uint32_t KxPRIMF_NOSHADOWS = 0x20000;
constexpr uint32_t KxPRIMF_UNCOVERED1 = 0x40000;
constexpr uint32_t KxPRIMF_UNCOVERED2 = 0x80000;
constexpr uint32_t KxPRIMF_SECTOR = 0x100000;
constexpr uint32_t KxPRIMF_NOTIFYING = 0x400000;
constexpr uint32_t KxPRIMF_NONOTIFY = 0x800000;
constexpr uint32_t KxPRIMF_EXCLUDED = 0x8000000;
constexpr uint32_t KxPRIMF_BBOXCACHED = 0x10000000;
constexpr uint32_t KxPRIMF_LATTICEMAPPED = 0x20000000;
constexpr uint32_t KxPRIMF_QUIET = 0x40000000;

// ---- render engine messages and classes the hand-over names ----
constexpr uint32_t KxFRM_BEGINLEVEL = 754006;   // p1 level render class, args tags
constexpr uint32_t KxFRM_ENDLEVEL = 754007;
constexpr uint32_t KxFRM_BEGINSURFACE = 754008; // p1 surface class, args tags
constexpr uint32_t KxFRM_ENDSURFACE = 754009;
constexpr uint32_t KxFRM_BEGINVOLUME = 754010;  // p1 volume class
constexpr uint32_t KxFRM_ENDVOLUME = 754011;
constexpr uint32_t KxFRM_BEGINMAPPING = 754016; // p1 mapping class, args tags
constexpr uint32_t KxFRM_ENDMAPPING = 754017;
constexpr uint32_t KxFRM_CREATECOMPOUND = 754025; // p1 compound builder class
constexpr uint32_t KxCLID_FRATOM = 403;
