// Ids of the skeleton class (kxskel, 133): chains of joints that hang on one another and deform the
// points bound to them. A method of class C is C*1000+n, an attribute C*1000+500+n; numbers are fixed.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_SKELETON = 133;
constexpr int32_t KxSKELETON_VERSION = 19; // stored-format version of the skeleton record

// ---- methods ----
constexpr uint32_t KxSKM_GETJOINT = 133000;
constexpr uint32_t KxSKM_SETJOINT = 133001;
constexpr uint32_t KxSKM_RECONSTRUCTBYROOT = 133002; // drains the root's reconstruction queue -> 1
constexpr uint32_t KxSKM_GETBONESPACE =
    133003; // p1 space, p2 joint (-1 attach axes), args KxCOORDSYS* -> 1/0
constexpr uint32_t KxSKM_EVALJOINTSPACE =
    133004; // p1 double[3] (heading, pitch, distance), p2 KxCOORDSYS*, args KxVECTOR* -> 1
constexpr uint32_t KxSKM_ATTACHTOPARENT = 133005; // args non-zero attach to nearest joint, 0 detach -> 1
constexpr uint32_t KxSKM_ANCHORJOINT = 133006;
constexpr uint32_t KxSKM_RIGIDJOINT = 133007;
constexpr uint32_t KxSKM_GETROOTPOS =
    133008; // p1 space (0 abs, 1 object, 2 parent skeleton's object), args KxVECTOR* -> 1
constexpr uint32_t KxSKM_ANIMJOINTASIKPOS = 133009;
constexpr uint32_t KxSKM_ANIMJOINTASANGLE = 133010;
constexpr uint32_t KxSKM_GETJOINTFLAG = 133011;
constexpr uint32_t KxSKM_ISJOINTSSELECTED = 133012;
constexpr uint32_t KxSKM_SETJOINTFLAG = 133013;
constexpr uint32_t KxSKM_SETSELECTEDJOINTATTR = 133014;
constexpr uint32_t KxSKM_UPDATEPARENTDISPLACEMENT = 133015; // -> 1
constexpr uint32_t KxSKM_RESETCONSTRAINTS = 133016;
constexpr uint32_t KxSKM_SETJOINTFLAGBYINDEX = 133017;
constexpr uint32_t KxSKCM_REGISTERTAGNAMES = 133018;        // class msg, args KxTagDescr* -> 1/0
constexpr uint32_t KxSKCM_REGISTERINDEXEDTAGNAMES = 133019; // class msg, args KxTagDescr* -> 1/0
constexpr uint32_t KxSKM_ISSELECTED = 133020;
constexpr uint32_t KxSKM_TRANSLATEMAPRAD = 133021;
constexpr uint32_t KxSKM_DUPMIRCHILDS = 133022;
constexpr uint32_t KxSKM_TRANSLATESELECTEDANGLES = 133023;
constexpr uint32_t KxSKM_BINDSKELETONBYVOLUME = 133024;
constexpr uint32_t KxSKM_ASSIGNTARGETID = 133025;
constexpr uint32_t KxSKM_BINDSKELETONNEAREST = 133026;
constexpr uint32_t KxSKM_BINDPOINTTONEARESTSKELETON = 133027;
constexpr uint32_t KxSKM_UPDATEORIGBONES = 133028;
constexpr uint32_t KxSKM_TRANSLATEANGLES = 133029; // p1 re-fit, p2 joint, args double[3] increments -> 1/0
constexpr uint32_t KxSKM_FINDNEARESTBONE = 133030;
constexpr uint32_t KxSKM_BINDPOINTTOJOINT = 133031;
constexpr uint32_t KxSKM_FINDNEARESTJOINT = 133032;
constexpr uint32_t KxSKM_GETPREVBONESPACE = 133033; // p1 space, p2 joint, args KxCOORDSYS* -> 1/0
constexpr uint32_t KxSKM_ROTATESELECTEDBONES = 133034;
constexpr uint32_t KxSKM_UPDATEANGLES = 133035;    // p1 widen limits, args also lengths -> 1
constexpr uint32_t KxSKM_UPDATEPOSITIONS = 133036; // args also sub-skeletons -> 1
constexpr uint32_t KxSKM_BINDSELECTED = 133037;
constexpr uint32_t KxSKM_UNBINDPOINTFROMJOINT = 133038;
constexpr uint32_t KxSKM_UNBINDSELECTED = 133039;
constexpr uint32_t KxSKM_UNBINDPOINTFROMSKELETON = 133040;
constexpr uint32_t KxSKM_SETFIDELITYTOPOINT = 133041;
constexpr uint32_t KxSKM_SETFIDELITYTOSELECTED = 133042;
constexpr uint32_t KxSKM_SETWEIGHTTOPOINT = 133043;
constexpr uint32_t KxSKM_SETWEIGHTTOSELECTED = 133044;
constexpr uint32_t KxSKM_GETFIDELITYFROMPOINT = 133045;
constexpr uint32_t KxSKM_GETFIDELITYFROMSELECTED = 133046;
constexpr uint32_t KxSKM_GETWEIGHTFROMPOINT = 133047;
constexpr uint32_t KxSKM_GETWEIGHTFROMSELECTED = 133048;
constexpr uint32_t KxSKM_UNBINDSKELETON = 133049;
constexpr uint32_t KxSKM_UNBINDOBJECTFROMSKELETON = 133050;
constexpr uint32_t KxSKM_TRANSLATESELECTEDMINANGLES = 133051;
constexpr uint32_t KxSKM_TRANSLATESELECTEDMAXANGLES = 133052;
constexpr uint32_t KxSKM_TRANSLATEMINANGLE = 133053;
constexpr uint32_t KxSKM_TRANSLATEMAXANGLE = 133054;
constexpr uint32_t KxSKM_RESETJOINT = 133055;
constexpr uint32_t KxSKM_SELECTTARGETPOINTS = 133056;
constexpr uint32_t KxSKM_DESELECTTARGETPOINTS = 133057;
constexpr uint32_t KxSKM_BINDPOINTTOSKELETONBYVOLUME = 133058;
constexpr uint32_t KxSKM_DISPOSENATIVESTATE = 133059;
constexpr uint32_t KxSKM_BONEPARAMTOINDEX = 133061;
constexpr uint32_t KxSKM_BONEINDEXTOPARAM = 133062;
constexpr uint32_t KxSKM_FINDNEARESTSELECTEDBONE = 133063;
constexpr uint32_t KxSKM_GETORIGBONE = 133065;
constexpr uint32_t KxSKM_SETORIGBONE = 133066;
constexpr uint32_t KxSKM_GETBINDINGID = 133067;
constexpr uint32_t KxSKM_BINDOBJECTTOSKELETON = 133068;
constexpr uint32_t KxSKM_ADDMAPSET = 133069;
constexpr uint32_t KxSKM_REMOVEMAPSET = 133070;

// Primitive messages bracketing an interactive drag (sent to every selected object).
constexpr uint32_t KxPRIMM_EDITBEGIN = 140201; // -> 1
constexpr uint32_t KxPRIMM_EDITEND = 140202;   // -> 1

// ---- attributes ----
constexpr uint32_t KxSKA_Joints = 133501;           // C KxSkeletonJoint*, G the joint array
constexpr uint32_t KxSKA_JointCount = 133502;       // C/S/G int (16 bits kept)
constexpr uint32_t KxSKA_CurrentMap = 133503;       // S/G int
constexpr uint32_t KxSKA_Type = 133504;             // S/G int (16 bits kept)
constexpr uint32_t KxSKA_ParentIndex = 133505;      // S/G int (16 bits kept)
constexpr uint32_t KxSKA_ParentOffset = 133506;     // S/G KxVECTOR*
constexpr uint32_t KxSKA_AxisCA = 133514;           // S/G KxVECTOR* absolute direction
constexpr uint32_t KxSKA_AxisCB = 133515;           // S/G KxVECTOR* absolute direction
constexpr uint32_t KxSKA_AxisCC = 133516;           // S/G KxVECTOR* absolute direction
constexpr uint32_t KxSKA_Position0 = 133517;        // S/G KxVECTOR* joint 0 (object space)
constexpr uint32_t KxSKA_AngleA = 133518;           // indexed double
constexpr uint32_t KxSKA_IKPosition = 133519;       // indexed KxVECTOR object space
constexpr uint32_t KxSKA_IKJointMethod = 133520;    // INVKINEM: joint method, 4 the skeleton's Type
constexpr uint32_t KxSKA_IKMethod = 133521;         // INVKINEM: 0 both ways, 1 head, 2 tail, other rigid
constexpr uint32_t KxSKA_IKSampling = 133522;       // S/G int
constexpr uint32_t KxSKA_IKDepth = 133523;          // S/G int
constexpr uint32_t KxSKA_PreferredAnimMth = 133524; // S/G int
constexpr uint32_t KxSKA_AngleB = 133525;           // indexed double
constexpr uint32_t KxSKA_AngleC = 133526;           // indexed double
constexpr uint32_t KxSKA_Angle = 133527;            // indexed KxVECTOR (A, B, C)
constexpr uint32_t KxSKA_Length = 133528;           // indexed double
constexpr uint32_t KxSKA_UseMapVolume = 133529;     // S/G bool
constexpr uint32_t KxSKA_MapRadius = 133530;        // S/G double*
constexpr uint32_t KxSKA_Anchor = 133531;           // indexed bool (set: the args word)
constexpr uint32_t KxSKA_DrawConstraints = 133532;  // S/G bool
constexpr uint32_t KxSKA_PointMap = 133533;         // id of the bindings' variable point attribute
constexpr uint32_t KxSKA_RotationHandles = 133534;  // S/G bool
constexpr uint32_t KxSKA_JointParam = 133535;       // bind/unbind: double* bone parameter
constexpr uint32_t KxSKA_TargetIndex = 133536;      // bind/unbind: point index
constexpr uint32_t KxSKA_TargetObject = 133537;     // bind/unbind: the bound object
constexpr uint32_t KxSKA_MapId = 133538;            // bind/unbind: map set index
constexpr uint32_t KxSKA_Fidelity = 133539;         // bind: double*
constexpr uint32_t KxSKA_Weight = 133540;           // bind: double*
constexpr uint32_t KxSKA_MapCount = 133541;         // G int
constexpr uint32_t KxSKA_Interpolation = 133542;    // S/G int
constexpr uint32_t KxSKA_AngleSystem = 133543;      // S/G int: 1 heading-pitch-bank, else heading-pitch-twist
constexpr uint32_t KxSKA_MinAngle = 133544;         // indexed KxVECTOR
constexpr uint32_t KxSKA_MaxAngle = 133545;         // indexed KxVECTOR
constexpr uint32_t KxSKA_Thickness = 133547;        // indexed double
constexpr uint32_t KxSKA_IKSpace = 133546;          // INVKINEM: non-zero, the vector is in object space
constexpr uint32_t KxSKA_JointPosition = 133548;    // indexed KxVECTOR absolute space
constexpr uint32_t KxSKA_AttachOrientation = 133549; // S/G bool
constexpr uint32_t KxSKA_IKNoChange = 133550;        // INVKINEM: non-zero, no change broadcast
constexpr uint32_t KxSKA_AnimRootPos = 133551;       // S/G bool
constexpr uint32_t KxSKA_DrawAngles = 133552;        // S/G bool
constexpr uint32_t KxSKA_JointName = 133553;         // indexed string

// ---- flag words ----
constexpr uint16_t KxSKF_IKACTIVE = 0x1;
constexpr uint16_t KxSKF_USEMAPVOLUME = 0x4;
constexpr uint16_t KxSKF_DRAWCONSTRAINTS = 0x8;
constexpr uint16_t KxSKF_ANIMROOTPOS = 0x10;
constexpr uint16_t KxSKF_ROTATIONHANDLES = 0x20;
constexpr uint16_t KxSKF_FRAMESCHANGED = 0x40;
constexpr uint16_t KxSKF_EDITING = 0x80;
constexpr uint16_t KxSKF_UPDATEPOSITIONS = 0x200;
constexpr uint16_t KxSKF_OLDFILE = 0x800;
constexpr uint16_t KxSKF_DRAWANGLES = 0x1000;
constexpr uint16_t KxSKF_ATTACHORIENTATION = 0x2000;
constexpr uint16_t KxSKF_REMOVEUNRESOLVED = 0x4000;
constexpr uint16_t KxSKF_MUTE = 0x8000;
constexpr uint16_t KxSKF_DEFAULT = 0x3058;

constexpr uint32_t KxSKJF_ANCHORED = 0x1;
constexpr uint32_t KxSKJF_RIGID = 0x2;
constexpr uint32_t KxSKJF_ANIMIKPOS = 0x4;
constexpr uint32_t KxSKJF_ANIMANGLES = 0x8;
constexpr uint32_t KxSKJF_NOHEADIK = 0x10;
constexpr uint32_t KxSKJF_NOTAILIK = 0x20;
constexpr uint32_t KxSKJF_IKPOSCHANGED = 0x40;
constexpr uint32_t KxSKJF_LENGTHCHANGED = 0x80;
constexpr uint32_t KxSKJF_ANGLESCHANGED = 0x100;
constexpr uint32_t KxSKJF_CAPTUREREST = 0x200;
