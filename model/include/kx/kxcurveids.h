// Class, method and attribute ids of the curve and knot classes of kxcode. Numbers are fixed forever:
// a method of class C is C*1000+n, an attribute C*1000+500+n. Never reuse a retired number.
#pragma once

#include <cstdint>

// ---- class ids ----
constexpr uint32_t KxCLID_CURVE = 49; // kxcurve, below the model class
constexpr uint32_t KxCLID_KNOT = 115; // kxknot, below the model class

// ---- curve methods (kxcurve); "mask": bit i set leaves sub-curve i alone; results are the curve
// unless noted ----
constexpr uint32_t KxCURVM_TRANSFORM_I = 49000;  // args int32*: v = sub-curve 0 at v, truncated
constexpr uint32_t KxCURVM_TRANSFORM_F = 49001;  // args double*: v = sub-curve 0 at v
constexpr uint32_t KxCURVM_TRANSFORM_V = 49002;  // args double[3]; 0 on failure (rotation curves)
constexpr uint32_t KxCURVM_TRANSFORM_C = 49003;  // args double[3], each component alone
constexpr uint32_t KxCURVM_TRANSFORM_FN = 49004; // p1 double*, args the sub-curve number itself
constexpr uint32_t KxCURVM_FLATLINES = 49005;    // args mask
constexpr uint32_t KxCURVM_ADDPOINTIFNOTONLINE =
    49006;                                           // p1 type code, p2 x values, args y values -> 1 changed
constexpr uint32_t KxCURVM_ADDPOINTIFONLINE = 49007; // as ADDPOINTIFNOTONLINE
constexpr uint32_t KxCURVM_ADDPOINT = 49008;         // as ADDPOINTIFNOTONLINE
constexpr uint32_t KxCURVM_EVALXYPOINTS =
    49009;                                 // p1 sub-curve, p2 double triples out, args capacity -> triples
constexpr uint32_t KxCURVM_DERIVE = 49010; // p1 double[3] x, args double[3] slopes out
constexpr uint32_t KxCURVM_SETDERIVATIVE = 49011;      // p1 double[3] x, p2 skip bits, args double[3] slopes
constexpr uint32_t KxCURVM_TRANSFORM_V4 = 49012;       // args double[4]
constexpr uint32_t KxCURVM_TRANSFORM_C4 = 49013;       // args double[4]
constexpr uint32_t KxCURVM_SCALEPOINTSX = 49014;       // p1 double* centre, p2 mask, args double* factor
constexpr uint32_t KxCURVM_ADDFIRSTTOEND = 49015;      // p1 mask, args double* x
constexpr uint32_t KxCURVM_ADDLASTTOBEGINNING = 49016; // p1 mask, args double* x
constexpr uint32_t KxCURVM_TRANSFORM_AXIS = 49017;     // args double[6]
constexpr uint32_t KxCURVM_TRANSFORM_CSYS = 49018;     // args double[12]
constexpr uint32_t KxCURVM_TRANSFORM_CS = KxCURVM_TRANSFORM_CSYS; // the constraints' name for 49018
constexpr uint32_t KxCURVM_SIMPLIFY = 49019;                      // args mask -> 1
constexpr uint32_t KxCURVM_SETACTIVE = 49020;                     // p1 sub-curve, p2 point index, args flag
constexpr uint32_t KxCURVM_TRANSFORMPOINTSX = 49021;     // p1 double* offset, p2 mask, args double* factor
constexpr uint32_t KxCURVM_UNSELECTALL = 49022;          // args mask
constexpr uint32_t KxCURVM_SELECTBYX = 49023;            // p1 mask, args double* x -> 1 when a point is at x
constexpr uint32_t KxCURVM_TRANSLATESELECTEDX = 49024;   // p1 mask, args double* dx
constexpr uint32_t KxCURVM_DELETESELECTEDPOINTS = 49025; // args mask
constexpr uint32_t KxCURVM_SETSELECTEDX = 49026;         // p1 mask, args double* x
constexpr uint32_t KxCURVM_DELETEALLPOINTS = 49027;      // args mask
constexpr uint32_t KxCURVM_SETMINMAX = 49028;            // args tags (range by address, Rescale) -> 1
constexpr uint32_t KxCURVM_DUPLICATESELECTEDPOINTS = 49029; // p1 mask, args flag: select the copies
constexpr uint32_t KxCURVM_TRANSLATESELECTEDXFREE = 49030;  // p1 mask, args double* dx
constexpr uint32_t KxCURVM_SHAPECHANGED = 49031;            // -> 1
constexpr uint32_t KxCURVM_ISACTIVE = 49032;                // p1 sub-curve, args point index -> selected flag
constexpr uint32_t KxCURVM_SETSELECTEDY = 49033;            // p1 mask, args double* y
constexpr uint32_t KxCURVM_SELECTBYLIST = 49034;            // p1 sub-curve, args KxList* of points -> 1
constexpr uint32_t KxCURVM_TRANSLATESELECTED = 49035;       // p1 mask, p2 clamp flag, args double[2] dx, dy
constexpr uint32_t KxCURVM_ADDPOINTGENERAL = 49036;     // p1 x values, p2 y values, args tags -> 1 changed
constexpr uint32_t KxCURVM_ALIGNSELECTEDPOINTS = 49037; // args mask
constexpr uint32_t KxCURVM_SETPOINTGEOMETRY = 49038;    // args tags of Points tags
constexpr uint32_t KxCURVM_SELECTBYINDEX = 49039;       // p1 sub-curve, args point index -> 1 when it exists
constexpr uint32_t KxCURVM_GETNEXTPOINTBYX = 49040;     // args double* x in and out -> 1 found
constexpr uint32_t KxCURVM_GETPREVPOINTBYX = 49041;     // args double* x in and out -> 1 found
constexpr uint32_t KxCURVM_SELECTRANGE =
    49042; // p1 mask, p2 double* lower or 0, args double* upper or 0 -> count
constexpr uint32_t KxCURVM_SHIFTTOORIGINY = 49043;  // args mask
constexpr uint32_t KxCURVM_SETSELECTEDTYPE = 49044; // p1 mask, args point kind
constexpr uint32_t KxCURVM_GETSELECTEDTYPE = 49045; // p1 mask, p2 int32* conflict out, args int32* kind out
constexpr uint32_t KxCURVM_DISTRIBUTE = 49046;      // args mask -> 1
constexpr uint32_t KxCURVM_MIRRORY = 49047;         // args mask

// ---- curve attributes (C create, S set, G get; doubles by address) ----
constexpr uint32_t KxCURVA_Points = 49500;            // S/G KxList* of KxCurvePoint: sub-curve 0
constexpr uint32_t KxCURVA_Points1 = 49501;           // S/G sub-curve 1 (null when missing)
constexpr uint32_t KxCURVA_Points2 = 49502;           // S/G sub-curve 2
constexpr uint32_t KxCURVA_Points3 = 49503;           // S/G sub-curve 3
constexpr uint32_t KxCURVA_NCurves = 49504;           // C/S/G int32, 1 to 12
constexpr uint32_t KxCURVA_NumPoints = 49505;         // C/S int32, points of a new sub-curve, default 3
constexpr uint32_t KxCURVA_MaxX = 49506;              // C/S/G double*, default 100
constexpr uint32_t KxCURVA_MinX = 49507;              // C/S/G double*, default 0
constexpr uint32_t KxCURVA_MaxY = 49508;              // C/S/G double*, default 100
constexpr uint32_t KxCURVA_MinY = 49509;              // C/S/G double*, default 0
constexpr uint32_t KxCURVA_Type = 49510;              // C/S/G int32 KxCURVTYPE_, default PNURBS
constexpr uint32_t KxCURVA_PointCount0 = 49511;       // G int32
constexpr uint32_t KxCURVA_PointCount1 = 49512;       // G int32, 0 when missing
constexpr uint32_t KxCURVA_PointCount2 = 49513;       // G int32
constexpr uint32_t KxCURVA_PointCount3 = 49514;       // G int32
constexpr uint32_t KxCURVA_IsQuaternion = 49515;      // C/S/G int32 flag: rotation curve
constexpr uint32_t KxCURVA_AlsoChangesObj = 49516;    // C/S object told after changes (no reference)
constexpr uint32_t KxCURVA_AlsoChangesMth = 49517;    // C/S int32 method sent to it after changes
constexpr uint32_t KxCURVA_NewKeyTolerance = 49518;   // C/S/G double*, default 1e-6
constexpr uint32_t KxCURVA_Rescale = 49519;           // argument of SETMINMAX: int32
constexpr uint32_t KxCURVA_PrepareChangesMth = 49520; // C/S int32 method sent before changes
constexpr uint32_t KxCURVA_AddPointMask = 49521;      // argument of ADDPOINTGENERAL: int32 mask
constexpr uint32_t KxCURVA_AddPointCondition = 49522; // argument of ADDPOINTGENERAL: int32, default 2
constexpr uint32_t KxCURVA_AddPointTolerance = 49523; // argument of ADDPOINTGENERAL: double*, default 1e-6
constexpr uint32_t KxCURVA_AngleType = 49524;         // C/S/G int32 KxCURVANG_
constexpr uint32_t KxCURVA_AdvancedEditing = 49525;   // C/S/G flag, G answers 2 when set
constexpr uint32_t KxCURVA_Extrapolation = 49526;     // C/S/G int32 KxCURVEXT_

// ---- curve values ----
constexpr int32_t KxCURVTYPE_NURBS = 0;
constexpr int32_t KxCURVTYPE_POLYLINE = 1;
constexpr int32_t KxCURVTYPE_BOOLEAN = 2;
constexpr int32_t KxCURVTYPE_PNURBS = 3;
constexpr int32_t KxCURVTYPE_BEZIER = 4;
constexpr uint8_t KxCURVPT_SMOOTH = 0;
constexpr uint8_t KxCURVPT_SHARP = 1;
constexpr int32_t KxCURVEXT_FLAT = 0;
constexpr int32_t KxCURVEXT_LINEAR = 1;
constexpr int32_t KxCURVEXT_REPEAT = 2;
constexpr int32_t KxCURVANG_NONE = 0;
constexpr int32_t KxCURVANG_HPB = 1;
constexpr int32_t KxCURVANG_HPT = 2;
constexpr int32_t KxCURV_MAXCURVES = 12; // sub-curves a curve can hold

// ---- knot class (kxknot) ----
constexpr uint32_t KxKM_INSERT = 115000;  // args double* knot -> index where it went (0 also on failure)
constexpr uint32_t KxKA_Knots = 115500;   // C/S double* copied (with KnotCnt); G the object's own array
constexpr uint32_t KxKA_KnotCnt = 115501; // C/S/G int32
