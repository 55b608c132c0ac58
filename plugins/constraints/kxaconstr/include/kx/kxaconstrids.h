// Ids of the animation-constraint classes (kxaconstr library). Numbers are fixed forever; never reuse
// a retired one. Messages of class C are C*1000+n, attributes C*1000+500+n.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// ---- class ids ----
constexpr uint32_t KxCLID_ACASSIGN = 2307; // kxacassign: stored values
constexpr uint32_t KxCLID_ACKEYFR = 2308;  // kxackeyfr: keyed curves
constexpr uint32_t KxCLID_ACONSTR = 2311;  // kxaconstr: base of every constraint
constexpr uint32_t KxCLID_ACTRANSL = 2312; // kxactransl: pose
constexpr uint32_t KxCLID_ACPOINT = 2313;  // kxacpoint: values computed by an input object
constexpr uint32_t KxCLID_ACSCRIPT = 2314; // kxacscript: values computed by a script
constexpr uint32_t KxCLID_ACCONSTR = 2315; // kxacconstr: base of the input-driven constraints
constexpr uint32_t KxCLID_ACNATIVE = 2351; // kxacnative: the keyframer's value cache

// ---- kxaconstr (2311) methods ----
constexpr uint32_t KxACONSTRM_EVALUATE =
    2311000; // p1 keyframer record, p2 KxAcEvalRecord*, args values -> active 1/0
constexpr uint32_t KxACONSTRM_CHANGENUMVALS = 2311001; // args new count -> 1
constexpr uint32_t KxACONSTRM_DELSELECTEDPOINTS =
    2311002;                                             // args uint8 flags, one per value -> number removed
constexpr uint32_t KxACONSTRM_DELPOINTBYINDEX = 2311003; // args index -> 1
constexpr uint32_t KxACONSTRM_ASSIGNPOINTBYINDEX = 2311004; // p1 source, args destination -> args
constexpr uint32_t KxACONSTRM_INSERTPOINTBYINDEX = 2311005; // args index (0..count) -> 1/0
constexpr uint32_t KxACONSTRM_SCALETIMEKEYS = 2311006;      // p1 double* origin, args double* factor -> args
constexpr uint32_t KxACONSTRM_STOREVALUES =
    2311007; // p1 double* time or 0, p2 packed base values or 0, args values -> args
constexpr uint32_t KxACONSTRM_ENUMCURVES = 2311008;   // p1 object, p2 method, args tags -> its answer
constexpr uint32_t KxACONSTRM_ISMODIFIER = 2311009;   // -> 1 (value-holding kinds 0)
constexpr uint32_t KxACONSTRM_APPLYORIGVAL = 2311010; // args values -> 0
constexpr uint32_t KxACONSTRM_SETORIGVAL = 2311011;   // args values -> 0
constexpr uint32_t KxACONSTRM_UNSELECTALL = 2311012;  // -> 1
constexpr uint32_t KxACONSTRM_MATCHESKIND = 2311013;  // also a class message; args 1 keys / 0 values -> 0
constexpr uint32_t KxACONSTRM_GETDATA = 2311014;      // -> 0
// 2311015: no name; answers 0
constexpr uint32_t KxACONSTRM_TRANSLATESELECTEDTIMEKEYS = 2311016; // args translation record -> 1
constexpr uint32_t KxACONSTRM_SELECTKNOT = 2311017;                // p1, args selection request -> 1
constexpr uint32_t KxACONSTRM_SETSELECTEDKEYS = 2311018;           // args request -> 1
constexpr uint32_t KxACONSTRM_SETINPUT = 2311019;                  // p1 choreography, args tags -> 1/0
constexpr uint32_t KxACONSTRM_NEWTIME = 2311020;     // p1 choreography or -1, args double* -> 1/0
constexpr uint32_t KxACONSTRM_NEXTTIMEKEY = 2311021; // args double* -> 0
constexpr uint32_t KxACONSTRM_PREVTIMEKEY = 2311022; // args double* -> 0
// 2311023: no name; answers 1
constexpr uint32_t KxACONSTRM_STOREVALUESFORCED = 2311024; // as STOREVALUES
constexpr uint32_t KxACONSTRM_BEGINANIM = 2311025;         // -> 0
constexpr uint32_t KxACONSTRM_ENDANIM = 2311026;           // -> 0
constexpr uint32_t KxACONSTRM_FLUSH = 2311027;      // p1, p2, args to the keyframer's flush -> its answer
constexpr uint32_t KxACONSTRCM_CHORBEGIN = 2311028; // class msg; p1 choreography, p2, args -> pass data or 0
constexpr uint32_t KxACONSTRCM_CHOREND =
    2311029; // class msg; p1 choreography, p2, args CHORBEGIN's answer -> 0
constexpr uint32_t KxACONSTRM_DELSELECTEDKNOTS = 2311030; // -> 0
constexpr uint32_t KxACONSTRM_PACKVALUES = 2311031;       // args values -> new packed array or 0
constexpr uint32_t KxACONSTRM_FREEPACKEDVALUES = 2311032; // args array from PACKVALUES -> 0
constexpr uint32_t KxACONSTRM_GETVALUES = 2311033;        // -> 0
constexpr uint32_t KxACONSTRM_GETINPUTOBJ = 2311034;      // -> input object or 0
constexpr uint32_t KxACONSTRM_MAPTOINPUT =
    2311035; // p1 value index, args value -> input object's answer or 0
constexpr uint32_t KxACONSTRM_MAPFROMINPUT =
    2311036; // p1 value index, args value -> input object's answer or 0
constexpr uint32_t KxACONSTRM_SHARPENSELECTEDKNOTS = 2311037; // -> 0

// ---- kxaconstr (2311) attributes ----
constexpr uint32_t KxACONSTRA_NumVals = 2311500;           // CSG int32
constexpr uint32_t KxACONSTRA_Type = 2311501;              // CSG int32 KxTypeId
constexpr uint32_t KxACONSTRA_List = 2311502;              // CSG flag 0x02: values come as a KxList
constexpr uint32_t KxACONSTRA_NewKeyTolerance = 2311503;   // S ignored by the base
constexpr uint32_t KxACONSTRA_Weight = 2311504;            // CS double*, G double
constexpr uint32_t KxACONSTRA_Values = 2311505;            // value-holding kinds: the stored array
constexpr uint32_t KxACONSTRA_ArraySkip = 2311506;         // CSG uint16 byte distance between values
constexpr uint32_t KxACONSTRA_Active = 2311507;            // CSG flag 0x08
constexpr uint32_t KxACONSTRA_IsQuaternionAngle = 2311508; // CSG flag 0x10
constexpr uint32_t KxACONSTRA_AngleType = 2311509;         // CSG int16
constexpr uint32_t KxACONSTRA_Keyframer = 2311510;         // CSG object, not referenced
constexpr uint32_t KxACONSTRA_Origval = 2311511;           // key-frame kind: original-values constraint
constexpr uint32_t KxACONSTRA_Relative = 2311512;          // CSG flag 0x20
constexpr uint32_t KxACONSTRA_ChorIndex = 2311513;         // CSG uint16, 0xFFFF none
constexpr uint32_t KxACONSTRA_InputTag = 2311514;          // CSG int32
constexpr uint32_t KxACONSTRA_InputIndex = 2311515;        // CSG int32
constexpr uint32_t KxACONSTRA_InputSub = 2311516;          // CSG int16
constexpr uint32_t KxACONSTRA_InputMth = 2311518;          // CSG int32 message id
constexpr uint32_t KxACONSTRA_BeginAnimMth = 2311519;      // class attribute, set by the time-tag library
constexpr uint32_t KxACONSTRA_EndAnimMth = 2311520;        // class attribute
constexpr uint32_t KxACONSTRA_FlushMth = 2311521;          // class attribute (SETCLATTR only)
constexpr uint32_t KxACONSTRA_Curves = 2311522;            // key-frame kind: curve array; base G answers 0
constexpr uint32_t KxACONSTRA_GetInputObjMth = 2311523;    // class attribute (SETCLATTR only)
constexpr uint32_t KxACONSTRA_MapToInputMth = 2311524;     // class attribute (SETCLATTR only)
constexpr uint32_t KxACONSTRA_MapFromInputMth = 2311525;   // class attribute (SETCLATTR only)
constexpr uint32_t KxACONSTRA_InputSpace = 2311526;        // CSG flag 0x40
constexpr uint32_t KxACONSTRA_InputBeginMth = 2311527;     // CSG int32 message id
constexpr uint32_t KxACONSTRA_InputEndMth = 2311528;       // CSG int32 message id

// Flag bits of a constraint.
constexpr uint16_t KxACONSTRF_SELECTED = 0x01;
constexpr uint16_t KxACONSTRF_LIST = 0x02;
constexpr uint16_t KxACONSTRF_ACTIVE = 0x08;
constexpr uint16_t KxACONSTRF_QUATERNION = 0x10;
constexpr uint16_t KxACONSTRF_RELATIVE = 0x20;
constexpr uint16_t KxACONSTRF_INPUTSPACE = 0x40;

// Ids of other libraries that the constraints send; the time-tag library sets the class attributes
// above to the same numbers.
constexpr uint32_t KxACONSTR_KFRMM_FLUSH = 221058;       // keyframer's flush
constexpr uint32_t KxACONSTR_KFRMM_GETINPUTOBJ = 221063; // keyframer's input object of a choreography
constexpr uint32_t KxACONSTR_TTM_BEGINANIM = 70046;
constexpr uint32_t KxACONSTR_TTM_ENDANIM = 70047;
constexpr uint32_t KxACONSTR_TTM_MAPTOINPUT = 70141;
constexpr uint32_t KxACONSTR_TTM_MAPFROMINPUT = 70140;
// Programming-language messages the script constraint sends its interpreter (class 260 and below).
constexpr uint32_t KxACONSTR_PLM_DEFINEVAR = 260005; // p1 type code, args name
constexpr uint32_t KxACONSTR_PLM_SETVAR = 260006;    // p1 type code, p2 name, args value or its address
constexpr uint32_t KxACONSTR_PLM_GETVAR = 260007;    // p1 type code, p2 name, args storage -> 1/0

// Curve class (49) ids the key-frame kind uses; the same numbers as the curve class's own.
constexpr uint32_t KxACONSTR_CLID_CURVE = 49;
constexpr uint32_t KxACONSTR_CURVM_TRANSFORM_F = 49001;             // args double*
constexpr uint32_t KxACONSTR_CURVM_TRANSFORM_V = 49002;             // args double[3]
constexpr uint32_t KxACONSTR_CURVM_ADDPOINTIFNOTONLINE = 49006;     // p1 type, p2 x values, args y values
constexpr uint32_t KxACONSTR_CURVM_ADDPOINT = 49008;                // as ADDPOINTIFNOTONLINE
constexpr uint32_t KxACONSTR_CURVM_TRANSFORM_V4 = 49012;            // args double[4]
constexpr uint32_t KxACONSTR_CURVM_SCALEPOINTSX = 49014;            // p1 double* centre, args double* factor
constexpr uint32_t KxACONSTR_CURVM_TRANSFORM_AXIS = 49017;          // args double[6]
constexpr uint32_t KxACONSTR_CURVM_TRANSFORM_CS = 49018;            // args double[12]
constexpr uint32_t KxACONSTR_CURVM_UNSELECTALL = 49022;             // args mask
constexpr uint32_t KxACONSTR_CURVM_DELETESELECTEDPOINTS = 49025;    // args mask
constexpr uint32_t KxACONSTR_CURVM_SETSELECTEDX = 49026;            // p1 mask, args double* x
constexpr uint32_t KxACONSTR_CURVM_SETMINMAX = 49028;               // args tags
constexpr uint32_t KxACONSTR_CURVM_TRANSLATESELECTEDXFREE = 49030;  // p1 mask, args double* dx
constexpr uint32_t KxACONSTR_CURVM_SELECTBYINDEX = 49039;           // p1 sub-curve, args point index
constexpr uint32_t KxACONSTR_CURVM_GETNEXTPOINTBYX = 49040;         // args double* x in and out
constexpr uint32_t KxACONSTR_CURVM_GETPREVPOINTBYX = 49041;         // args double* x in and out
constexpr uint32_t KxACONSTR_CURVM_SELECTRANGE = 49042;             // p1 mask, p2 double*, args double*
constexpr uint32_t KxACONSTR_CURVM_SHIFTTOORIGINY = 49043;          // args mask
constexpr uint32_t KxACONSTR_CURVM_SETSELECTEDTYPE = 49044;         // p1 mask, args point kind
constexpr uint32_t KxACONSTR_CURVM_MIRRORY = 49047;                 // args mask
constexpr uint32_t KxACONSTR_CURVA_Points = 49500; // G KxList* of sub-curve 0; 49500 + i for sub-curve i
constexpr uint32_t KxACONSTR_CURVA_NCurves = 49504;
constexpr uint32_t KxACONSTR_CURVA_NumPoints = 49505;
constexpr uint32_t KxACONSTR_CURVA_MaxX = 49506;
constexpr uint32_t KxACONSTR_CURVA_MinX = 49507;
constexpr uint32_t KxACONSTR_CURVA_MaxY = 49508;
constexpr uint32_t KxACONSTR_CURVA_MinY = 49509;
constexpr uint32_t KxACONSTR_CURVA_Type = 49510;
constexpr uint32_t KxACONSTR_CURVA_IsQuaternion = 49515;
constexpr uint32_t KxACONSTR_CURVA_NewKeyTolerance = 49518;
constexpr uint32_t KxACONSTR_CURVA_AngleType = 49524;

// ---- kxacassign (2307) ----
constexpr uint32_t KxACASSIGNM_GETVALUES = 2307000; // -> the value array, made cleared when missing

// ---- kxackeyfr (2308) ----
constexpr uint32_t KxACKEYFRM_GETCURVE = 2308000; // args value index or -1 -> curve or 0
// 2308001: not used
constexpr uint32_t KxACKEYFRM_SELECTRANGE = 2308002;       // p1, p2 double* first, args double* last
constexpr uint32_t KxACKEYFRM_SHIFTTOORIGINY = 2308003;    // args -> 1
constexpr uint32_t KxACKEYFRM_ORIGVALFROMCURVES = 2308004; // -> see the class
constexpr uint32_t KxACKEYFRM_MIRROR = 2308005;            // args -> 1

// ---- kxacscript (2314) ----
constexpr uint32_t KxACSCRIPTA_ScriptClid = 2314500; // CSG int32: the interpreter's class
constexpr uint32_t KxACSCRIPTA_Script = 2314501;     // CSG char*: the script, copied

// ---- kxacnative (2351) ----
constexpr uint32_t KxACNATIVEM_GETBUFFER = 2351000; // -> a value buffer laid out like the tag's

// ---- registration (each registers what it builds on; 1 on success) ----
KX_API int32_t KxRegisterAConstrClass(KxApp* app);
KX_API int32_t KxRegisterAcConstrClass(KxApp* app);
KX_API int32_t KxRegisterAcPointClass(KxApp* app);
KX_API int32_t KxRegisterAcAssignClass(KxApp* app);
KX_API int32_t KxRegisterAcKeyfrClass(KxApp* app);
KX_API int32_t KxRegisterAcTranslClass(KxApp* app);
KX_API int32_t KxRegisterAcNativeClass(KxApp* app);
KX_API int32_t KxRegisterAcScriptClass(KxApp* app);
