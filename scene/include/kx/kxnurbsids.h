// Ids of the NURBS curve (kxnurbs, 130). The class is registered as a shell: its own behaviour
// comes with the curve library; until then every message goes to the primitive class.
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
