// kxvcam internals shared by the class file and the projection file: the instance data and the
// routines that keep the derived state in step.
#pragma once

#include <cstdint>

#include "kx/kxfiler.h"
#include "kx/kxmath.h"

namespace kxvcam {

constexpr uint16_t FlagKeepFacing = 1;
constexpr uint16_t FlagPrivateHotp = 2;
constexpr uint16_t FlagNoVertPersp = 4;

struct Data {
    int16_t Projection;
    int16_t NativeProjection;
    int32_t Width;
    int32_t Height;
    uint16_t Flags;
    int16_t Deleted;
    double AspectRatio;
    double Scale;
    double Heading, Pitching, Banking;
    double IPlaneHeading, IPlanePitching, IPlaneBanking;
    double Distance;
    KxCOORDSYS CoordSys;
    KxCOORDSYS IPCoordSys;
    KxCOORDSYS NativeCoordSys;
    KxCOORDSYS NativeIPCoordSys;
    KxMATRIX NativeSpace;
    KxMATRIX NativeSpaceInverse;
    double RelHeading, RelPitching, RelBanking;
    double RelIPlaneHeading, RelIPlanePitching, RelIPlaneBanking;
    double NativeScale;
    double NativeDistance;
    double NativeMinClipDist;
    double NativeMaxClipDist;
    KxVECTOR Aimpoint;
    KxMATRIX ModelView;
    KxMATRIX ScreenToIPlane;
    KxMATRIX ScreenToHotPlane;
    KxMATRIX ScreenToWorld;
    double MinClipDist, MaxClipDist;
};

// Orientation bookkeeping (kxvcam.cpp).
void anglesFromFrame(Data* d);       // angles and aim point from the camera frame
void frameFromAngles(Data* d);       // axes from the angles; the eye orbits the aim point
void frameFromRelAngles(Data* d);    // axes from the relative angles, then anglesFromFrame
void relAngles(Data* d);             // relative angles from the camera axes
void relIPlaneAngles(Data* d);       // relative input-plane angles from the input-plane axes
void ipAnglesFromAxes(Data* d);      // input-plane angles from the input-plane axes
void ipAxesFromAngles(Data* d);      // input-plane axes from the input-plane angles (bank negated)
void ipAxesFromRelAngles(Data* d);   // input-plane axes from the relative angles, then ipAnglesFromAxes
void nativeSpace(Data* d);           // NativeSpace and its inverse from the native frame

// Matrices and mapping (kxvcammap.cpp).
void buildView(Data* d);   // ModelView and ScreenToWorld
void buildPlanes(Data* d); // ScreenToIPlane and ScreenToHotPlane
int64_t mapMessage(Data* d, uint32_t method, int64_t p1, int64_t p2, void* args);

} // namespace kxvcam
