// Ids of the NURBS curve (kxnurbs, 130).
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_NURBS = 130;
constexpr int32_t KxNURBS_CLASSVERSION = 8; // the class's stored-format version

constexpr uint32_t KxNUA_Count = 130500;
constexpr uint32_t KxNUA_Order = 130501;
constexpr uint32_t KxNUA_Knots = 130502;
constexpr uint32_t KxNUA_Points = 130503;
constexpr uint32_t KxNUA_KnotCount = 130504;
constexpr uint32_t KxNUA_Points3 = 130505;
constexpr uint32_t KxNUA_Closed = 130506;
constexpr uint32_t KxNUA_InParentsParamSpace = 130507;
constexpr uint32_t KxNUA_DefaultTool = 130509;
constexpr uint32_t KxNUA_Parametrization = 130510;
constexpr uint32_t KxNUA_Diameter1 = 130511;
constexpr uint32_t KxNUA_Diameter2 = 130512;
constexpr uint32_t KxNUA_Ends = 130513;
constexpr uint32_t KxNUA_ScanLineQuality = 130514;
constexpr uint32_t KxNUA_Min = 130515;
constexpr uint32_t KxNUA_Max = 130516;
constexpr uint32_t KxNUA_DiameterChannel = 130517;
constexpr uint32_t KxNUA_RenderRaytrace = 130518;
constexpr uint32_t KxNUA_RenderScanline = 130519;
constexpr uint32_t KxNUA_MaxDisplacement = 130520;
constexpr uint32_t KxNUA_RenderPostProc = 130521;
constexpr uint32_t KxNUA_DrawKnots = 130522;

constexpr uint32_t KxNUM_CONCATENATE = 130000;
constexpr uint32_t KxNUM_SHARPEN = 130001;
constexpr uint32_t KxNUM_BREAK = 130002;
constexpr uint32_t KxNUM_INSERTKNOT = 130003;
constexpr uint32_t KxNUM_TOBEZIER = 130004;
constexpr uint32_t KxNUM_ELEVATEDEGREE = 130005;
constexpr uint32_t KxNUM_CUTHEAD = 130006;
constexpr uint32_t KxNUM_CUTTAIL = 130007;
constexpr uint32_t KxNUM_SWAPDIRECTION = 130008;
constexpr uint32_t KxNUM_CHANGEWEIGHTS = 130009;
constexpr uint32_t KxNUM_CHANGEORDER = 130010;
constexpr uint32_t KxNUM_INSERTKNOTARRAY = 130011;
constexpr uint32_t KxNUM_INTERPOLATE = 130012;
constexpr uint32_t KxNUCM_UNIFY = 130013;
constexpr uint32_t KxNUM_OPEN = 130014;
constexpr uint32_t KxNUM_SETSTART = 130015;
constexpr uint32_t KxNUM_PARALLELCURVE = 130016;
constexpr uint32_t KxNUM_ADDTOSHRINK = 130017;
constexpr uint32_t KxNUCM_PREPARESHRINK = 130018;
constexpr uint32_t KxNUCM_SHRINK = 130019;
constexpr uint32_t KxNUCM_FREESHRINK = 130020;
constexpr uint32_t KxNUM_INSERTCTRLPOINT = 130021;
constexpr uint32_t KxNUM_COLLECTVARATTR = 130022; // p1 value, p2 size, args collection record -> 1/0
constexpr uint32_t KxNUM_SETPOINT4 = 130023;
constexpr uint32_t KxNUM_GETPOINT4 = 130024;
constexpr uint32_t KxNUM_SETKNOT = 130025;
constexpr uint32_t KxNUM_GETKNOT = 130026;
constexpr uint32_t KxNUM_SETPOINTLOCAL = 130027;
constexpr uint32_t KxNUM_GETPOINTLOCAL = 130028;
constexpr uint32_t KxNUCM_SHRINKISINSIDE = 130029;
constexpr uint32_t KxNUM_MEASURELENGTH = 130030;
constexpr uint32_t KxNUM_DISTRIBUTEEVENLY = 130031;
constexpr uint32_t KxNUM_SIMPLIFY = 130032;
