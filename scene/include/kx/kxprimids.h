// Ids of the primitive class (kxprim, 140), the base class of every scene object.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

#include "kx/kxfrbaseids.h"
#include "kx/kxrtshellids.h"

constexpr uint32_t KxCLID_PRIMITIVE = 140;
constexpr int32_t KxPRIM_VERSION = 24; // stored-format version of the primitive section

// ---- methods (p1, p2, args) ----
constexpr uint32_t KxPRIMM_SETFLAG = 140004;             // p1 quiet, args bits -> object
constexpr uint32_t KxPRIMM_CLEARFLAG = 140005;           // p1 quiet, args bits -> object
constexpr uint32_t KxPRIMM_FLAGISSET = 140006;           // args bits -> 1 when all set
constexpr uint32_t KxPRIMM_SETEDIT = 140007;             // args on/off
constexpr uint32_t KxPRIMM_EDITING = 140008;             // -> non-zero in edit mode
constexpr uint32_t KxPRIMM_GETTOABSSPACEMATRIX = 140009; // args KxMATRIX* -> 1 when not identity
constexpr uint32_t KxPRIMM_PRECONCATMATRIX = 140010;     // args KxMATRIX* -> 0, object on failure
constexpr uint32_t KxPRIMM_POSTCONCATMATRIX = 140011;    // args KxMATRIX* -> 0, object on failure
constexpr uint32_t KxPRIMM_MATRIXCHANGED = 140012;       // p1 announce, p2 object -> object
constexpr uint32_t KxPRIMM_AUTOCHILDEDITING = 140013;    // -> 0
constexpr uint32_t KxPRIMM_UPDATEWIRE = 140015;          // args changed attribute
constexpr uint32_t KxPRIMM_EVALUATE = 140016;
constexpr uint32_t KxPRIMM_DERIVE = 140017;
constexpr uint32_t KxPRIMM_NORMAL = 140018;
constexpr uint32_t KxPRIMM_MAPFROMPARAMSPACE = 140019; // p1 parameter point, p2 kind, args KxVECTOR* -> 1
constexpr uint32_t KxPRIMM_MAPTOPARAMSPACE = 140020;
constexpr uint32_t KxPRIMM_GETFREENETFRAME = 140042;   // p1 space, p2 parameters, args KxCOORDSYS*
constexpr uint32_t KxPRIMM_EVALUATEEXT = 140059;       // p1 space, p2 parameters, args KxVECTOR*
constexpr uint32_t KxPRIMM_NORMALS = 140112;           // p1 space, p2 parameters, args four KxVECTORs
constexpr uint32_t KxPRIMM_GETFREENETFRAMEEX = 140150; // p1 space, p2 parameters, args KxCOORDSYS*
constexpr uint32_t KxPRIMM_PROGRESSBEGIN = 140101;     // p1 title text or 0, args total -> 1
constexpr uint32_t KxPRIMM_PROGRESSTO = 140102;        // args count -> non-zero when cancelled
constexpr uint32_t KxPRIMM_PROGRESSEND = 140103;       // args -> 1
constexpr uint32_t KxPRIMM_ISCHILDDEPENDENT = 140140;  // -> 1 for classes that depend on their children
constexpr uint32_t KxPRIMM_SETPARENT = 140024;
constexpr uint32_t KxPRIMM_ADDPOINT = 140027;                // -> 1; variable attributes grow by one point
constexpr uint32_t KxPRIMM_DEPPOINTINSERTEDBYINDEX = 140028; // p1 changed object, args index -> 1
constexpr uint32_t KxPRIMM_REPARAM = 140034; // args new point count -> 1         // args new parent -> 1
constexpr uint32_t KxPRIMM_SETINTERVAL = 140026;
constexpr uint32_t KxPRIMM_CHILDCHANGED = 140031;   // p1 changed object, p2 change -> 1
constexpr uint32_t KxPRIMM_SIBLINGCHANGED = 140032; // -> 1
constexpr uint32_t KxPRIMM_ENUMHANDLES = 140035;    // -> 1
constexpr uint32_t KxPRIMM_ENUMHANDLESRECURSIVE = 140036;
constexpr uint32_t KxPRIMM_SELECTHANDLE = 140037;       // p1 sub-index, args handle -> object
constexpr uint32_t KxPRIMM_UNSELECTHANDLE = 140038;     // -> object
constexpr uint32_t KxPRIMM_UNSELECTALLHANDLES = 140039; // -> object
constexpr uint32_t KxPRIMM_TOGGLEHANDLE = 140040;       // p1 sub-index, args handle -> object
constexpr uint32_t KxPRIMM_HANDLESELECTED = 140041;     // p1 sub-index, args handle -> 1/0
constexpr uint32_t KxPRIMM_NEWVARATTR = 140043;         // p1 id, p2 key, args words per item -> data or 0
constexpr uint32_t KxPRIMM_DELVARATTR = 140044;         // p1 key, args id -> 1/0
constexpr uint32_t KxPRIMM_FINDVARATTR = 140045;        // p1 key, args id -> data or 0
constexpr uint32_t KxPRIMM_COPYVARATTR = 140046; // p1 target id, p2 key, args source id -> target data or 0
constexpr uint32_t KxPRIMM_EVALUATEROW =
    140047; // p1 1, p2 row buffer (KxVECTOR per column), args tags -> 1/0
constexpr uint32_t KxPRIMM_EVALUATEROWNORMALS = 140048;
constexpr uint32_t KxPRIMM_POINTTOABSSPACE = 140050;  // args KxVECTOR* in place
constexpr uint32_t KxPRIMM_POINTTOOBJSPACE = 140051;  // args KxVECTOR* in place
constexpr uint32_t KxPRIMM_POINTTOABSSPACEL = 140052; // args KxVECTOR* direction in place
constexpr uint32_t KxPRIMM_POINTTOOBJSPACEL = 140053; // args KxVECTOR* direction in place
constexpr uint32_t KxPRIMM_POINTFROMOBJTOPARENT = 140054;
constexpr uint32_t KxPRIMM_BOUNDINGBOX = 140058; // p1 space, args double[6] -> 1/0
constexpr uint32_t KxPRIMM_DEPSELECTEDPOINTSDELETED =
    140065;                                            // p1 changed object, p2 count, args selection -> 1
constexpr uint32_t KxPRIMM_DELSELECTEDPOINTS = 140066; // args selection bytes or 0 -> 1
constexpr uint32_t KxPRIMM_AREAINDIRECTION = 140056;   // p1 unit direction, args double* -> object
constexpr uint32_t KxPRIMM_WIDTHINDIRECTION = 140057;  // p1 unit direction, args double* -> object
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
constexpr uint32_t KxPRIMM_COPYWITHWIRE = 140078;      // -> copy with a copy of the wire object
constexpr uint32_t KxPRIMM_COPYONLYREFTOWIRE = 140079; // -> copy sharing the wire object
constexpr uint32_t KxPRIMM_COPYWITHOUTCHILDREN = 140080;
constexpr uint32_t KxPRIMM_TRANSFORM = 140081;   // args KxTRANSFORM* -> body's answer
constexpr uint32_t KxPRIMM_ENUM = 140083;        // p1 0, args tags Hook, HookData -> 1/0
constexpr uint32_t KxPRIMM_SELECTCOUNT = 140095; // -> selected points
constexpr uint32_t KxPRIMCM_SETTAGBINDING =
    140116; // class msg; p1 tag, p2 point-wise tag, args channel class -> binding or 0
constexpr uint32_t KxPRIMCM_CLEARTAGBINDING = 140117; // class msg; args tag -> 1/0
constexpr uint32_t KxPRIMCM_ENUMTAGBINDINGS =
    140118; // class msg; p1 target, p2 method, args data -> last answer
constexpr uint32_t KxPRIMM_INVERTHANDLES = 140122; // -> the enumeration's answer
constexpr uint32_t KxPRIMM_ADDCHANNEL = 140123;    // p1 name, p2 type, args tag id -> channel or 0
constexpr uint32_t KxPRIMM_REMOVECHANNEL = 140124; // args name -> 0
constexpr uint32_t KxPRIMM_ENUMCHANNELTAGS =
    140125; // p1 target, p2 method, args data -> 1, first other, 0 without channels
constexpr uint32_t KxPRIMM_ENUMFACES = 140128;
constexpr uint32_t KxPRIMM_GETEDITSTRING = 140145;     // -> "Edit" or 0
constexpr uint32_t KxPRIMM_ENUMDRAGHANDLES = 140147;   // args tags Hook, HookData, PointSpace -> 1/0
constexpr uint32_t KxPRIMM_ENUMSELECTHANDLES = 140156; // args tags -> 1/0
constexpr uint32_t KxPRIMM_ENUMSELECTHANDLESRECURSIVE = 140157;
constexpr uint32_t KxPRIMM_SELECTPRIMHANDLE = 140172;      // args handle -> 1
constexpr uint32_t KxPRIMM_GETSELECTEDPRIMHANDLE = 140173; // -> handle, -1 none
constexpr uint32_t KxPRIMM_ENUMDRAGHANDLESRECURSIVE = 140175;
constexpr uint32_t KxPRIMM_ISSELECTED = 140230;          // -> 1 when the object or an ancestor is selected
constexpr uint32_t KxPRIMM_EDITCHANGED = 140233;         // -> 0
constexpr uint32_t KxPRIMM_HANDLESELECTIONINFO = 140235; // args text buffer -> object
constexpr uint32_t KxPRIMM_INVERTHANDLESRECURSIVE = 140256;
constexpr uint32_t KxPRIMM_COMPUTEBOUNDINGBOX = 140139;  // args double[6] -> 1, 0 with the default box
constexpr uint32_t KxPRIMM_GETTOOBJSPACEMATRIX = 140135; // args KxMATRIX* -> 1 when not identity
constexpr uint32_t KxPRIMM_POINTCOUNTCHANGED = 140136;   // -> object
constexpr uint32_t KxPRIMM_ENUMVARATTRS =
    140164; // p1 receiver, p2 method, args passed on -> 1 or first other
constexpr uint32_t KxPRIMM_CHANGEVARATTRID = 140237;           // p1 id, p2 key, args new id -> 1/0
constexpr uint32_t KxPRIMCM_ENUMPOINTWISETAGBINDINGS = 140238; // class msg; p1 target, p2 method, args data
constexpr uint32_t KxPRIMCM_MAPBINDINGTOCLID =
    140239; // class msg; args tag or point-wise tag -> channel class or 0
constexpr uint32_t KxPRIMCM_TOPOINTWISE = 140240;       // class msg; args tag -> point-wise tag or 0
constexpr uint32_t KxPRIMCM_FROMPOINTWISE = 140241;     // class msg; args point-wise tag -> tag or 0
constexpr uint32_t KxPRIMM_ENUMCHANNELS = 140242;       // p1 target, p2 method, args data -> 1 or first other
constexpr uint32_t KxPRIMM_RENAMECHANNELREF = 140259;   // p1 old name, args new name -> 1/0
constexpr uint32_t KxPRIMM_SETPOINT = 140086;   // p1 index, args KxVECTOR* in absolute space -> 1/0 (subclasses)
constexpr uint32_t KxPRIMM_DOUPDATEMAP = 140174; // (subclasses)
constexpr uint32_t KxPRIMM_GETPOINT = 140092;           // p1 KxVECTOR* to fill, args index -> 1/0
constexpr uint32_t KxPRIMM_ISSIBLINGDEPENDENT = 140141; // -> 0
constexpr uint32_t KxPRIMM_DEPPOINTDELETEDBYINDEX = 140142; // p1 changed object, args index -> 1
constexpr uint32_t KxPRIMM_TANGENTSROW = 140087; // p1 1, p2 row buffer (four KxVECTORs per column), args tags
constexpr uint32_t KxPRIMM_FINDCOMMONPARENT = 140154; // args other object -> common ancestor or 0
constexpr uint32_t KxPRIMM_SCANLOOPS = 140155;
constexpr uint32_t KxPRIMM_INVALIDATEMATRIXCACHE = 140158;
constexpr uint32_t KxPRIMM_DELPOINTBYINDEX = 140183;    // args index -> 1
constexpr uint32_t KxPRIMM_INSERTPOINTBYINDEX = 140184; // args index -> 1
constexpr uint32_t KxPRIMM_ASSIGNPOINT = 140185;        // p1 source index, args target index -> 1
constexpr uint32_t KxPRIMM_DEPPOINTASSIGNED = 140186;   // p1 changed object, p2 source, args target -> 1
constexpr uint32_t KxPRIMM_UPDATEWIRERECURSIVE = 140199;
constexpr uint32_t KxPRIMM_TR = 140195;        // args KxMATRIX*
constexpr uint32_t KxPRIMM_TRANSLATE = 140208; // args KxVECTOR*
constexpr uint32_t KxPRIMM_SETMATRIX = 140222; // p1 lattice matrix or 0, args matrix or 0 -> 1
constexpr uint32_t KxPRIMM_FREEVARATTRS = 140234;
constexpr uint32_t KxPRIMM_ISPARENT = 140243; // args object -> 1 when the object is an ancestor of it
constexpr uint32_t KxPRIMM_GETINTERVAL = 140244;
constexpr uint32_t KxPRIMM_HASPRIVATEGEOMDATA = 140200; // -> 1 when the object keeps geometry of its own
constexpr uint32_t KxPRIMM_COMPUTESIZE = 140245;   // args double* -> 1
constexpr uint32_t KxPRIMM_COMPUTECOG = 140246;    // args KxVECTOR* -> object
constexpr uint32_t KxPRIMM_COMPUTEVOLUME = 140254; // p1 grid cells per side (0: the box), args double* -> 1/0
constexpr uint32_t KxPRIMM_COMPUTEAREA = 140255; // p1 grid cells, p2 1 skips inner faces, args double* -> 1/0
constexpr uint32_t KxPRIMM_POINTAREAINDIRECTION = 140166;  // args double* -> 1
constexpr uint32_t KxPRIMM_POINTWIDTHINDIRECTION = 140167; // args double* -> 1
constexpr uint32_t KxPRIMM_FINDBYNAME = 140247;            // p1 asking object, args pattern -> object or 0
constexpr uint32_t KxPRIMM_ISRENDERVISIBLE = 140250;
constexpr uint32_t KxPRIMM_RENDERCAUSTICSMAP =
    140228; // p1 render tags, p2 mapping class or 0, args tags -> 1/0
constexpr uint32_t KxPRIMCM_TRANSLATEIMAGE =
    140248; // class msg; p1 image spec, args output tags -> first answer
constexpr uint32_t KxPRIMCM_ADDTAGFINDER = 140260; // class msg; p1 object, args method -> node, 1 known, 0
constexpr uint32_t KxPRIMCM_REMTAGFINDER = 140261; // class msg; p1 object, args method -> 1/0
constexpr uint32_t KxPRIMCM_ADDIMAGETRANSLATOR =
    140262; // class msg; p1 object, args method -> node, 1 known, 0
constexpr uint32_t KxPRIMCM_REMIMAGETRANSLATOR =
    140263; // class msg; p1 object, args method -> 1/0     // p1 render tags -> 1/0
constexpr uint32_t KxPRIMM_MAKENAME = 140115; // p1 buffer length, p2 top object, args buffer -> 1/0

// ---- attributes ----
constexpr uint32_t KxPRIMM_FORWARDTOFILEOBJECT = 140077; // p1 selected only, p2 method, args tags with KxRA_FileObject
constexpr uint32_t KxPRIMA_Parent = 140501;          // S/G object
constexpr uint32_t KxPRIMA_Matrix = 140502;          // S KxMATRIX* (copied) / G KxMATRIX** (null identity)
constexpr uint32_t KxPRIMA_MatrixTranslate = 140503; // S/G KxVECTOR*
constexpr uint32_t KxPRIMA_MatrixScale = 140504;     // S/G KxVECTOR*
constexpr uint32_t KxPRIMA_MatrixRotate = 140505;    // S/G KxVECTOR* heading, pitch, bank
constexpr uint32_t KxPRIMA_MatrixSkew = 140506;      // S/G KxVECTOR*
constexpr uint32_t KxPRIMA_WireObject = 140507;      // S/G object, referenced once
constexpr uint32_t KxPRIMA_Flags = 140509;           // S/G int32
constexpr uint32_t KxPRIMA_Position = 140513;        // S/G KxVECTOR* in absolute space
constexpr uint32_t KxPRIMA_Points = 140526;
constexpr uint32_t KxPRIMA_PointsSelection = 140514; // G uint8_t* one byte per point
constexpr uint32_t KxPRIMA_PointCount = 140527;      // G int32
constexpr uint32_t KxPRIMA_PointSize = 140528;       // G int32
constexpr uint32_t KxPRIMA_PointType = 140529;       // G int32
constexpr uint32_t KxPRIMA_PointSpace = 140518;      // handle hook tag: 0 absolute, 1 object, 2 parent space
constexpr uint32_t KxPRIMA_ClosedU = 140510;         // G int32
constexpr uint32_t KxPRIMA_ClosedV = 140511;
constexpr uint32_t KxPRIMA_Dimensions = 140519; // G int32: 1 curve, 2 surface
constexpr uint32_t KxPRIMA_CountU = 140520;     // G int32 grid points along U
constexpr uint32_t KxPRIMA_CountV = 140521;
constexpr uint32_t KxPRIMA_EvalTotalU = 140533; // row evaluation tags
constexpr uint32_t KxPRIMA_EvalTotalV = 140534;
constexpr uint32_t KxPRIMA_EvalSpace = 140535;
constexpr uint32_t KxPRIMA_IndexV = 140537;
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
constexpr uint32_t KxPRIMA_TotalTranslate = 140787;   // G KxVECTOR*
constexpr uint32_t KxPRIMA_MatrixTranslateX = 140790; // S/G double*
constexpr uint32_t KxPRIMA_MatrixTranslateY = 140791; // S/G double*
constexpr uint32_t KxPRIMA_MatrixTranslateZ = 140792; // S/G double*
constexpr uint32_t KxPRIMA_HasGeometry = 140800;      // G int32
constexpr uint32_t KxPRIMA_RotateInHPB = 141008;      // S/G bool
constexpr uint32_t KxPRIMA_ParentHookClass = 141012;  // class attribute: class told of parent changes
constexpr uint32_t KxPRIMA_ParentHookMth = 141013;    // class attribute: method sent to it
constexpr uint32_t KxPRIMA_RenderFilter = 141014;     // render tag, filter object
constexpr uint32_t KxPRIMA_RenderFilterMth = 141015;  // render tag, int32 method sent to the filter
constexpr uint32_t KxPRIMA_MatEvalInChannels = 141270;  // material evaluation tag: channel names, null-ended
constexpr uint32_t KxPRIMA_MatEvalOutChannels = 141271; // material evaluation tag: channel names, null-ended
constexpr uint32_t KxPRIMA_NoShadows = 141016;
constexpr uint32_t KxPRIMA_PreImageList = 141017;     // render tag, KxList* collecting pre-images
constexpr uint32_t KxPRIMA_Hollow = 141033;
constexpr uint32_t KxPRIMA_HitInvisible = 141241;
constexpr uint32_t KxPRIMA_InterruptFunc = 141264;      // render tag, int (*)(int64_t, int64_t, int64_t)
constexpr uint32_t KxPRIMA_InterruptFuncParam = 141265; // render tag, its first argument
constexpr uint32_t KxPRIMA_BoolInvert = 141276;
// Material values in the time-tag store (typed ids: 'C' three doubles).
constexpr uint32_t KxPRIMA_Color = 0x4302250B;        // 'C' 140555
constexpr uint32_t KxPRIMA_Transparency = 0x4302251B; // 'C' 140571
constexpr uint32_t KxPRIMA_Reflection = 0x4302251C;   // 'C' 140572
constexpr uint32_t KxPRIMA_Illumination = 0x43022535; // 'C' 140597
constexpr uint32_t KxPRIMA_ByteOptions1 =
    0x49022564; // 'I' 140644: bytes 3 collision accuracy, 2 impact wave, 1 extrapolation
constexpr uint32_t KxPRIMA_Extrapolation =
    0x4902251A; // 'I' 140570: S/G int32 0..3, byte 1 of KxPRIMA_ByteOptions1
constexpr uint32_t KxPRIMA_PointwiseColor = 0x43022555; // 'C' 140629, variable attribute of point colours
constexpr uint32_t KxPRIMA_PointwiseTransparency = 0x43022556;     // 'C' 140630
constexpr uint32_t KxPRIMA_PointwiseReflection = 0x43022557;       // 'C' 140631
constexpr uint32_t KxPRIMA_PointwiseAlpha = 0x46022558;            // 'F' 140632
constexpr uint32_t KxPRIMA_PointwiseFade = 0x46022559;             // 'F' 140633
constexpr uint32_t KxPRIMA_PointwiseIllumination = 0x4302255A;     // 'C' 140634
constexpr uint32_t KxPRIMA_PointwiseMatSpaceCoords = 0x5602255B;   // 'V' 140635
constexpr uint32_t KxPRIMA_PointwiseOpticalThickness = 0x4602255C; // 'F' 140636
constexpr uint32_t KxPRIMA_PointwiseScope = 0x4602255D;            // 'F' 140637
constexpr uint32_t KxPRIMA_PointwiseVolumeSampling = 0x4602255E;   // 'F' 140638
constexpr uint32_t KxPRIMA_PointwiseUVCoords = 0x5602255F;         // 'V' 140639
constexpr uint32_t KxPRIMA_Force = 140516;        // tags of KxPRIMM_INVKINEM: KxVECTOR* target in absolute space
constexpr uint32_t KxPRIMA_Connected = 141261;    // handle enumeration: list the neighbours of this index, -1 all
constexpr uint32_t KxPRIMM_SELECTNEXT = 140168; // args mode: 0 move, 1 extend, 2 shrink -> 1
constexpr uint32_t KxPRIMM_SELECTPREV = 140169; // args mode -> 1
constexpr uint32_t KxPRIMM_INTERPOLATEMESH = 140049;   // args tags (end conditions) -> 1: through the points
constexpr uint32_t KxPRIMM_APPLYPARAMOFFSETS = 140061; // stored parametric offsets again -> object
constexpr uint32_t KxPRIMM_CTRLPARAMCOORDS = 140062; // p1 control points, args KxVECTOR* parameters -> object
constexpr uint32_t KxPRIMA_GlobalRenderQuality = 141235;           // render tags: added to each object's quality
constexpr uint32_t KxPRIMA_DrawQualities = 0x49022566; // 'I' 140646: bytes 3..0 wire, wire 2, shaded, texture
constexpr uint32_t KxPRIMA_WireQuality = 141242;       // S/G int32, 0 inherits
constexpr uint32_t KxPRIMA_WireQuality2 = 141243;
constexpr uint32_t KxPRIMA_ShadedQuality = 141244;
constexpr uint32_t KxPRIMA_TextureQuality = 141245;
constexpr uint32_t KxPRIMCA_DefaultQualities = 141267; // class attribute: default quality bytes
// Per-object blocks in the time-tag store ('A' typed ids).
constexpr uint32_t KxPRIMA_BoundingBoxCache = 0x4102252B; // six doubles
constexpr uint32_t KxPRIMVA_BoundingBox = KxPRIMA_BoundingBoxCache;
constexpr uint32_t KxPRIMA_SavedMatrix = 0x415F736D; // KxMATRIX saved by KxRM_TRANSFORM
constexpr uint32_t KxPRIMVA_AuxMatrix = KxPRIMA_SavedMatrix;

// ---- descriptor table attributes ----
constexpr uint32_t KxPRIMA_LatticeMatrixTranslate = 140762; // S/G KxVECTOR*
constexpr uint32_t KxPRIMA_LatticeMatrixRotate = 140763;
constexpr uint32_t KxPRIMA_LatticeMatrixScale = 140764;
constexpr uint32_t KxPRIMA_LatticeMatrixSkew = 140765;
constexpr uint32_t KxPRIMA_LatticeSelectedArraySize = 140780; // indexed, int32
constexpr uint32_t KxPRIMA_LatticeSelectedItemSize = 140781;  // indexed, int32
constexpr uint32_t KxPRIMA_MapWeight = 140784;                // indexed, double
constexpr uint32_t KxPRIMA_TotalScale = 140788;               // G KxVECTOR*
constexpr uint32_t KxPRIMA_TotalRotate = 140789;
constexpr uint32_t KxPRIMA_LatticePoints = 140793; // S/G items of four doubles
constexpr uint32_t KxPRIMA_LatticeSelectedPoints = 140802;
constexpr uint32_t KxPRIMA_LatticePointSize = 141006; // G int32 32
constexpr uint32_t KxPRIMA_TotalSkew = 141007;
constexpr uint32_t KxPRIMA_LatticeSelectedWeights = 141009;
constexpr uint32_t KxPRIMA_LatticePointWeights = 141010;
constexpr uint32_t KxPRIMA_SelectedPoints = 141034;
constexpr uint32_t KxPRIMA_LatticeReferences = 0x41022530; // 'A' 140592, KxList of lattice maps
constexpr uint32_t KxPRIMVA_LatticeMaps = KxPRIMA_LatticeReferences;
// Material and physics values in the time-tag store.
constexpr uint32_t KxPRIMA_SpecularColor = 0x43022539;             // 'C' 140601
constexpr uint32_t KxPRIMA_Mass = 0x4602250C;                      // 'F' 140556
constexpr uint32_t KxPRIMA_Density = 0x4602250D;                   // 'F' 140557
constexpr uint32_t KxPRIMA_Charge = 0x4602250E;                    // 'F' 140558
constexpr uint32_t KxPRIMA_SurfaceFriction = 0x4602250F;           // 'F' 140559
constexpr uint32_t KxPRIMA_ReboundEnergy = 0x46022510;             // 'F' 140560
constexpr uint32_t KxPRIMA_FluidVelocity = 0x46022514;             // 'F' 140564
constexpr uint32_t KxPRIMA_FluidPressure = 0x46022515;             // 'F' 140565
constexpr uint32_t KxPRIMA_Alpha = 0x4602251D;                     // 'F' 140573
constexpr uint32_t KxPRIMA_Fade = 0x4602251E;                      // 'F' 140574
constexpr uint32_t KxPRIMA_Elasticity = 0x46022529;                // 'F' 140585
constexpr uint32_t KxPRIMA_Rigidity = 0x4602252A;                  // 'F' 140586
constexpr uint32_t KxPRIMA_OpticalThickness = 0x46022537;          // 'F' 140599
constexpr uint32_t KxPRIMA_Scope = 0x46022538;                     // 'F' 140600
constexpr uint32_t KxPRIMA_VolumeSampling = 0x4602253C;            // 'F' 140604
constexpr uint32_t KxPRIMA_ImpactTime = 0x46022546;                // 'F' 140614
constexpr uint32_t KxPRIMA_ImpactAmplitude = 0x46022547;           // 'F' 140615
constexpr uint32_t KxPRIMA_ImpactDuration = 0x46022548;            // 'F' 140616
constexpr uint32_t KxPRIMA_ImpactLevel = 0x46022549;               // 'F' 140617
constexpr uint32_t KxPRIMA_ExplodeParticleVelocity = 0x4602254D;   // 'F' 140621
constexpr uint32_t KxPRIMA_UVDisplacementMin = 0x4602256F;         // 'F' 140655
constexpr uint32_t KxPRIMA_UVDisplacementMax = 0x46022570;         // 'F' 140656
constexpr uint32_t KxPRIMA_Inertia = 0x56022513;                   // 'V' 140563
constexpr uint32_t KxPRIMA_FluidFrictionCoefficients = 0x56022516; // 'V' 140566
constexpr uint32_t KxPRIMA_FluidVelocityCoefficients = 0x56022517; // 'V' 140567
constexpr uint32_t KxPRIMA_MatSpaceCoords = 0x56022536;            // 'V' 140598
constexpr uint32_t KxPRIMA_UVCoords = 0x5602253B;                  // 'V' 140603
constexpr uint32_t KxPRIMA_DefaultVelocity = 0x5602256A;           // 'V' 140650
constexpr uint32_t KxPRIMA_DefaultSpin = 0x5602256B;               // 'V' 140651
constexpr uint32_t KxPRIMA_CenterOfGravity = 0x50022518;           // 'P' 140568
constexpr uint32_t KxPRIMA_Gravity = 0x49022521;                   // 'I' 140577
constexpr uint32_t KxPRIMA_Magnetism = 0x49022522;                 // 'I' 140578
constexpr uint32_t KxPRIMA_FluidDynamics = 0x49022524;             // 'I' 140580
constexpr uint32_t KxPRIMA_ExplodeAtImpact = 0x49022526;           // 'I' 140582
constexpr uint32_t KxPRIMA_Collision = 0x49022527;                 // 'I' 140583
constexpr uint32_t KxPRIMA_CollisionAccuracy = 0x4902253E;         // 'I' 140606
constexpr uint32_t KxPRIMA_Impact = 0x49022545;                    // 'I' 140613
constexpr uint32_t KxPRIMA_ExplodeParticleCount = 0x4902254C;      // 'I' 140620
constexpr uint32_t KxPRIMA_Explode = 0x4902254E;                   // 'I' 140622
constexpr uint32_t KxPRIMA_CausticsW = 0x49022551;                 // 'I' 140625
constexpr uint32_t KxPRIMA_CausticsH = 0x49022552;                 // 'I' 140626
constexpr uint32_t KxPRIMA_CausticsOn = 0x49022553;                // 'I' 140627
constexpr uint32_t KxPRIMA_NoPhotons = 0x4902256D;                 // 'I' 140653
constexpr uint32_t KxPRIMA_RenderId = 0x4902256C;                  // 'I' 140652, absent: the object's own id

// Matrix blocks, native space and marks that are never saved.
constexpr uint32_t KxPRIMA_LatticeMatrix = 0x4102252E; // 'A' 140590, KxMATRIX block, absent is identity
constexpr uint32_t KxPRIMVA_LatticeMatrix = KxPRIMA_LatticeMatrix;
constexpr uint32_t KxPRIMA_NativeSpaceMatrix = 0x4102254F; // 'A' 140623, KxMATRIX block, absent is none
constexpr uint32_t KxPRIMVA_NativeSpace = KxPRIMA_NativeSpaceMatrix;
constexpr uint32_t KxPRIMA_NativeSpace = 141011; // G KxCOORDSYS* in absolute space
constexpr uint32_t KxPRIMA_Space = 141238;       // S KxMATRIX* the object's matrix, null identity
constexpr uint32_t KxPRIMA_InsertMth = 0x49022543; // 'I' 140611
constexpr uint32_t KxPRIMA_RemoveMth = 0x49022544; // 'I' 140612
// Handlers held by a scene root ('A'); requests climb the tree to them.
constexpr uint32_t KxPRIMA_WireMatEvaluator = 0x41022520;  // 'A' 140576, the wire material evaluator
constexpr uint32_t KxPRIMA_ProgressObject = 0x4102252D;    // 'A' 140589, the progress indicator
constexpr uint32_t KxPRIMA_InsertRemoveOwner = 0x41022542; // 'A' 140610, takes InsertMth and RemoveMth
constexpr uint32_t KxPRIMA_LayerHost = 0x41022569;         // 'A' 140649, begins and ends material evaluation
constexpr uint32_t KxPRIMA_MatEvalExtBeginMth = 140756;    // class S/G: method sent to the layer host to begin
constexpr uint32_t KxPRIMA_MatEvalExtEndMth = 140757;      // class S/G: method sent to the layer host to end
constexpr uint32_t KxPRIMM_BEGINMATEVALEXT = 140264; // p1 object or 0 (the asker), p2, args tags -> context or 0
constexpr uint32_t KxPRIMM_ENDMATEVALEXT = 140265;   // args context -> 1
constexpr uint32_t KxPRIMA_TempSel = 0x49022554;   // 'I' 140628, selection mark

// Packed option words and the simulation choreography.
constexpr uint32_t KxPRIMA_ExtraFlags = 0x49022563;     // 'I' 140643: option bits
constexpr uint32_t KxPRIMA_CausticsRes = 0x49022567;    // 'I' 140647: width in bits 16..31, height 0..15
constexpr uint32_t KxPRIMA_SimulOptions = 0x49022568;   // 'I' 140648: collision, gravity, magnetism, fluid
constexpr uint32_t KxPRIMA_ImpactWaveType = 0x4902254A; // 'I' 140618: byte 2 of KxPRIMA_ByteOptions1
constexpr uint32_t KxPRIMM_ADDSIMULCHOR = 140216;       // -> 1

// Display options: bits of KxPRIMA_ExtraFlags and bytes of KxPRIMA_ByteOptions2.
constexpr uint32_t KxPRIMA_ByteOptions2 = 0x49022565; // 'I' 140645: bytes 3 selective visibility, 2 control polygon
constexpr uint32_t KxPRIMA_SelectiveVisibility = 141246;
constexpr uint32_t KxPRIMA_RenderControlPoly = 141247;
constexpr uint32_t KxPRIMA_EvalMaterialWithNormal = 141259;
constexpr uint32_t KxPRIMA_NotSaved = 0x49022560;       // 'I' 140640
constexpr uint32_t KxPRIMA_TextureIsImage = 0x49022561; // 'I' 140641
constexpr uint32_t KxPRIMA_HideBoundingBox = 141248;
constexpr uint32_t KxPRIMA_HideRotateHandle = 141249;
constexpr uint32_t KxPRIMA_HideCoordSys = 141250;
constexpr uint32_t KxPRIMA_HideGeometry = 141251;
constexpr uint32_t KxPRIMA_NoShading = 141252;
constexpr uint32_t KxPRIMA_RenderCovers = 141253;
constexpr uint32_t KxPRIMA_HideEditModeRotateHandle = 141254;
constexpr uint32_t KxPRIMA_HideEditModeCoordSys = 141255;
constexpr uint32_t KxPRIMA_UseVertexColors = 141256;
constexpr uint32_t KxPRIMA_RenderAsBoundingBox = 141257;
constexpr uint32_t KxPRIMA_DrawOnlySelected = 141258;
constexpr uint32_t KxPRIMA_ShowName = 141266;
constexpr uint32_t KxPRIMA_DrawOnlyProfile = 141272;
constexpr uint32_t KxPRIMA_HiddenVisibility = 0x46022562; // 'F' 140642
// The wire class's names of the display options (typed 'I' of class 139).
constexpr uint32_t KxWIREA_WireQuality = 1224876329;
constexpr uint32_t KxWIREA_ShadedQuality = 1224876330;
constexpr uint32_t KxWIREA_TextureQuality = 1224876331;
constexpr uint32_t KxWIREA_HideBoundingBox = 1224876332;
constexpr uint32_t KxWIREA_HideRotateHandle = 1224876333;
constexpr uint32_t KxWIREA_HideCoordSys = 1224876334;
constexpr uint32_t KxWIREA_RenderControlPoly = 1224876335;
constexpr uint32_t KxWIREA_HideGeometry = 1224876336;
constexpr uint32_t KxWIREA_NoShading = 1224876337;
constexpr uint32_t KxWIREA_WireQuality2 = 1224876338;
constexpr uint32_t KxWIREA_RenderCovers = 1224876340;
constexpr uint32_t KxWIREA_HideEditModeRotateHandle = 1224876341;
constexpr uint32_t KxWIREA_HideEditModeCoordSys = 1224876342;
constexpr uint32_t KxWIREA_UseVertexColors = 1224876343;
constexpr uint32_t KxWIREA_RenderAsBoundingBox = 1224876344;
constexpr uint32_t KxWIREA_DrawOnlySelected = 1224876345;
constexpr uint32_t KxWIREA_SelectiveVisibility = 1224876346;
constexpr uint32_t KxWIREA_HiddenVisibility = 0x46022133; // 'F' 139571
// Material, physics and point values set through the tag loop.
constexpr uint32_t KxPRIMA_Velocity = 0x56022511;          // 'V' 140561, second copy of KxPRIMA_DefaultVelocity
constexpr uint32_t KxPRIMA_Spin = 0x56022512;              // 'V' 140562, second copy of KxPRIMA_DefaultSpin
constexpr uint32_t KxPRIMA_UVTextureMap = 0x53022528;      // 'S' 140584
constexpr uint32_t KxPRIMA_UVDisplacementMap = 0x5302256E; // 'S' 140654
constexpr uint32_t KxPRIMA_TextureMapMethod = 0x4902251F;  // 'I' 140575
constexpr uint32_t KxPRIMA_ExplodeTime = 0x46022525;       // 'F' 140581
constexpr uint32_t KxPRIMA_FaceSelection = 140798;  // S accepted and ignored
constexpr uint32_t KxPRIMA_EdgeSelection = 140799;
constexpr uint32_t KxPRIMA_PointSelection = 141005;
constexpr uint32_t KxPRIMVA_LatticePoints = 140558;        // variable attribute of the lattice points (key 0)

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

// Render engine messages and classes the hand-over names come from the engine's headers.

// ---- transform requests, re-basing, texture matrix ----
constexpr uint32_t KxPRIMM_ROTATE = 140209;                        // p1 centre, p2 axis, args double* angle
constexpr uint32_t KxPRIMM_SCALE = 140210;                         // p1 centre, args KxVECTOR* factors
constexpr uint32_t KxPRIMM_SKEW = 140211;                          // p1 origin, p2 first point, args second
constexpr uint32_t KxPRIMM_TRANSFORMABOUTCOG = 140177;             // args KxTRANSFORM* (not changed)
constexpr uint32_t KxPRIMM_SETSPACE = 140232;                      // args KxCOORDSYS* absolute -> object
constexpr uint32_t KxPRIMM_SETSPACETOCOG = 140274;                 // -> object
constexpr uint32_t KxPRIMM_SETNATIVESPACE = 140181;     // saves the own matrix as the native space -> 1
constexpr uint32_t KxPRIMM_RESTORENATIVESPACE = 140182; // the own matrix back to the native space -> 1
constexpr uint32_t KxPRIMM_NORMALIZESPACE = 140055;                // p1 move origin, args KxCOORDSYS* or 0
constexpr uint32_t KxPRIMM_RESETTRANSFORMATIONCOMPONENTS = 140273; // p2 1 keeps spin, args bits -> 1
constexpr uint32_t KxPRIMM_GETSELECTIONSPACE = 140180;             // args KxCOORDSYS* -> 1
constexpr uint32_t KxPRIMM_DROPACTIONS = 140249;                   // p1 drop point, p2 view, args tags -> 1
constexpr uint32_t KxPRIMM_TRANSFORMTEXTURE = 140114;              // args KxMATRIX* -> 1
constexpr uint32_t KxPRIMM_GETORIENTEDBB = 140251;                 // args KxCOORDSYS* -> 1
constexpr uint32_t KxPRIMM_POINTFROMOBJTOPARENTL = 140093;         // args KxVECTOR* direction in place
constexpr uint32_t KxPRIMVA_TextureMatrix = 0x41022534;            // 128-byte texture matrix
constexpr uint32_t KxPRIMA_TextureMatrixTranslate = 140776;
constexpr uint32_t KxPRIMA_TextureMatrixRotate = 140777;
constexpr uint32_t KxPRIMA_TextureMatrixScale = 140778;
constexpr uint32_t KxPRIMA_TextureMatrixSkew = 140779;
constexpr uint32_t KxPRIMA_DropMoveDepth = 141274; // drop tag, int32

// ---- messages a level passes to its children ----
constexpr uint32_t KxPRIMM_MAPPOINTSFROMMULTILATTICETOABSSPACE = 140021;
constexpr uint32_t KxPRIMM_INVKINEM = 140029;
constexpr uint32_t KxPRIMM_ENUMCURVES = 140084;
constexpr uint32_t KxPRIMM_ENUMCURVESRECURSIVE = 140085;
constexpr uint32_t KxPRIMM_MAPTOOBJECTSPACE = 140105; // p1 kind
constexpr uint32_t KxPRIMM_CONSTRAINTS = 140113;
constexpr uint32_t KxPRIMM_ISMATERIALMAP = 140120; // -> 1 for a mapping level
constexpr uint32_t KxPRIMM_ENUMFACESRECURSIVE = 140129;
constexpr uint32_t KxPRIMM_ENUMEDGES = 140130;
constexpr uint32_t KxPRIMM_ENUMEDGESRECURSIVE = 140131;
constexpr uint32_t KxPRIMM_ENUMCONTROLLEDOBJECTS = 140159;
constexpr uint32_t KxPRIMM_DETERMINISTIC = 140165; // -> 1 when the result does not vary between runs
constexpr uint32_t KxPRIMM_CHANGECHANNELTAG = 140236; // p1 new tag id, args channel name -> 1
constexpr uint32_t KxPRIMM_MATERIALMAPCHANGED = 140268;
constexpr uint32_t KxPRIMM_UPDATEWIREARG = 70056; // argument of KxPRIMM_UPDATEWIRERECURSIVE from list changes
constexpr uint32_t KxPRIMM_DELETABLESELECTCOUNT = 140191; // -> selected points that may be deleted
constexpr uint32_t KxPRIMM_POINTISDELETABLE = 140192;     // args index -> 1/0
constexpr uint32_t KxPRIMA_Size = 140544;                 // G double: radius about the centre of gravity
constexpr uint32_t KxPRIMA_WireCurveSelection = 140545;   // G int32
constexpr uint32_t KxPRIMA_WireCurveEvaluation = 140546;  // G int32: the wire is sampled along the curve
constexpr uint32_t KxPRIMA_SelectedU = 140547;            // G uint8*: curve-space selection of columns
constexpr uint32_t KxPRIMA_SelectedV = 140548;            // G uint8*: curve-space selection of rows
constexpr uint32_t KxPRIMA_WireObject2 = 140508;          // S/G object, referenced once
constexpr uint32_t KxPRIMA_PhysicalSize = 140801;         // G double: the same over bodies with mass
constexpr uint32_t KxPRIMA_VolumeDefined = 0x4902254B;    // 'I' G int32
constexpr uint32_t KxPRIMA_HasRenderGeometry = 141029;    // G int32
constexpr uint32_t KxPRIMM_POINTSCHANGED = 140100;          // -> object
constexpr uint32_t KxPRIMM_ENUMPOINTWISEPROPERTIES = 140107; // p1 target, p2 method, args data -> 0
constexpr uint32_t KxPRIMM_NOISESELECTEDPOINTS = 140127;     // -> 1
constexpr uint32_t KxPRIMM_SETSELECTEDPOINTS = 140146;       // p1 mask (1 x, 2 y, 4 z; 0 all), args absolute point
constexpr uint32_t KxPRIMM_BEGINMORPHING = 140217;           // p1 0 adds matrix keys, args int32* key count
constexpr uint32_t KxPRIMM_GETMORPHINGKEY = 140218;          // p1 key, p2 morph record, args value -> 1, 2, 0
constexpr uint32_t KxPRIMM_SETMORPHINGKEY = 140219;          // p1 key, p2 morph record, args value -> 1/0
constexpr uint32_t KxPRIMM_ENDMORPHING = 140220;             // args morph record -> 1
constexpr uint32_t KxPRIMM_CLEARSTATEBIT0 = 140226;          // -> object
constexpr uint32_t KxPRIMM_CLEARSTATEBIT1 = 140227;          // -> object
constexpr uint32_t KxPRIMM_PROJECTTOU = 140190;             // p1 point, p2 parameter point or 0, args point
constexpr uint32_t KxPRIMM_ENUMPOINTSNORMALSDENSE = 140223; // p1 target, p2 method, args tags -> 1/0
constexpr uint32_t KxPRIMA_ComplexityU = 140530;            // G int32
constexpr uint32_t KxPRIMA_ComplexityV = 140531;            // G int32
constexpr uint32_t KxPRIMA_EvalDenseDensity = 141019;       // dense sampling tag, int32 (27)
constexpr uint32_t KxPRIMA_EvalDenseRelative = 141020;      // dense sampling tag, int32 (0)
constexpr uint32_t KxPRIMA_EvalDenseContext = 141021;       // dense sampling tag, pointer
constexpr uint32_t KxPRIMA_RTEnableFlags = 141027;            // render tag, int32: 1 caustics
constexpr uint32_t KxPRIMA_CausticsMaterialCallback = 141025; // render tag, pointer: forces the caustics map
constexpr uint32_t KxPRIMA_ForceUVMap = 141022;               // render tag, int32: asks for the UV map
constexpr uint32_t KxPRIMA_UVMaterialCallback = 141023;       // render tag, pointer: provides the UV material
constexpr uint32_t KxPRIMA_UVMaterialContext = 141024;        // render tag, its first argument
constexpr uint32_t KxPRIMA_TextureMatrix = 140596;            // G KxMATRIX* or null
constexpr uint32_t KxPRIMM_HASPOINTWISERENDERPROPERTY = 140160; // args channel name -> 0 in the base

// ---- point backup and stored sections ----
constexpr uint32_t KxPRIMM_BACKUPPOINTS = 140162;        // -> the backup's doubles or 0
constexpr uint32_t KxPRIMM_RESTOREBACKUPPOINTS = 140163; // -> 1, 0 without a backup
constexpr uint32_t KxPRIMA_OrigPoints = 140785;          // variable attribute: the point backup (key 0)
constexpr uint32_t KxPRIMA_PointwiseVelocity = 140556;   // variable attribute: velocity of each point
constexpr uint32_t KxPRIMA_DefaultPointVelocity = 141275; // variable attribute: start velocities of the points
constexpr uint32_t KxPRIMA_OldList = 0x415F6470;          // 'A': list of files up to version 8, read only
constexpr uint32_t KxPRIMA_Private17 = 0x41022550;        // 'A' 140624: cleared when version 17 is read
constexpr uint32_t KxPRIMM_EUCLIDEAN = 140099;             // -> non-zero when the matrix alone places the points
constexpr uint32_t KxPRIMM_ENUMPOINTSNORMALSUVWS = 140215; // p1 receiver, p2 method, args passed on -> 1
