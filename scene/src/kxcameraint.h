// The camera's instance record and the routines its source files share (lens model, editing,
// render hand-over).
#pragma once

#include <cmath>
#include <cstdint>

#include "kx/kxcameraids.h"
#include "kx/kxoops.h"
#include "kx/kxtypes.h"

constexpr uint16_t KxCAMF_POINTHANDLES = 0x1;
constexpr uint16_t KxCAMF_FACEHANDLES = 0x2;
constexpr uint16_t KxCAMF_AUTOEXPOSURE = 0x4;
constexpr uint16_t KxCAMF_DEPTHOFFIELD = 0x10;
constexpr uint16_t KxCAMF_NOVERTPERSP = 0x40;

enum KxCamPoint { KxCAMP_EYE = 0, KxCAMP_TARGET = 1, KxCAMP_UP = 2, KxCAMP_SIDE = 3 };

struct KxCamData {
    uint16_t flags;
    uint16_t projection;
    uint16_t current;
    KxFLOATCOLOR3 flash;
    double filmSensitivity;
    double filmWidth;
    double fstop;
    double safeWidth;
    double safeHeight;
    KxVECTOR points[4]; // eye, target, up handle, side handle; object space
    uint8_t pointWeights[4];
    uint8_t faceWeights[4];
    char* lensFlare; // owned; never null after creation
};

// Small vector helpers of the camera files.
inline KxVECTOR KxCamSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR KxCamAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR KxCamMul(const KxVECTOR& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double KxCamDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR KxCamCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double KxCamLen(const KxVECTOR& a) {
    return std::sqrt(KxCamDot(a, a));
}
// Unit vector; a vector shorter than 1e-300 (or not finite) stays as it is. The length is answered.
inline double KxCamNorm(KxVECTOR* a) {
    double l = KxCamLen(*a);
    if (l > 1e-300 && std::isfinite(l)) *a = KxCamMul(*a, 1.0 / l);
    return l;
}
// v without its component along the unit vector n.
inline KxVECTOR KxCamOrt(const KxVECTOR& v, const KxVECTOR& n) {
    return KxCamSub(v, KxCamMul(n, KxCamDot(v, n)));
}

KxCamData* KxCamDataOf(void* obj);

// Camera frame in absolute space: origin, half-width x, half-height y, unit view direction z.
void KxCamFrame(void* obj, const KxCamData* d, KxCOORDSYS* frame);
// Lens values answered by GET; false for a tag that is not a lens value.
bool KxCamLensGet(void* obj, const KxCamData* d, uint32_t tag, void* out);
// Lens setters (angle, scale, focal length, aspect ratio, film width and height, focusing distance,
// coordinate system); false for a tag that is not a lens setter.
bool KxCamLensSet(void* obj, KxCamData* d, uint32_t tag, const void* value);
// Object-space direction through the linear part of the to-absolute matrix, and points both ways.
KxVECTOR KxCamToAbsL(void* obj, KxVECTOR v);
KxVECTOR KxCamToAbs(void* obj, KxVECTOR p);
KxVECTOR KxCamToObj(void* obj, KxVECTOR p);
// The focusing distance setter alone (eye moves of the editing code use it).
void KxCamSetFocusingDistance(void* obj, KxCamData* d, double value);

// Editing messages (handles, faces, points, transformation); handled is set.
int64_t KxCamEditMessage(KxClass* cl, void* obj, KxCamData* d, uint32_t method, int64_t p1, int64_t p2,
                         KxMsgArgs args, bool* handled);
// KxPRIMM_RENDER, KxCAMM_FINDCURRENT, KxCAMM_RENDERLENSFLARE; handled is set.
int64_t KxCamRenderMessage(KxClass* cl, void* obj, KxCamData* d, uint32_t method, int64_t p1, int64_t p2,
                           KxMsgArgs args, bool* handled);

// Announcement and confirmation of one attribute with its dependants, as SET frames it.
void KxCamPrepare(void* obj, uint32_t tag);
void KxCamConfirm(void* obj, uint32_t tag);
