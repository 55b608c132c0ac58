// kxvcam: the viewing state of one interactive view: eye, aim point, projection, zoom, view size, clip
// distances and the input plane, with a native orientation to return to and rotation in angles
// relative to it. The matrices and point mapping are in kxvcammap.cpp.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kxvcamint.h"

namespace {
using kxvcam::Data;

constexpr double vcamPi = 3.1415926536;
constexpr double vcamHalfPi = 1.5707963268;
constexpr double vcamMinValue = 1e-8;
constexpr double vcamMaxValue = 1e6;

// Change groups of a SET.
constexpr uint32_t vcamGrpP = 1;  // camera frame or position
constexpr uint32_t vcamGrpV = 2;  // view: angles, aim point, distance, scale, projection, size, aspect
constexpr uint32_t vcamGrpI = 4;  // input-plane angles
constexpr uint32_t vcamGrpF = 8;  // input-plane frame or hotpoint
constexpr uint32_t vcamGrpR = 16; // relative camera angles
constexpr uint32_t vcamGrpQ = 32; // relative input-plane angles

// Camera list entry; the data word is the camera.
struct VcamNode {
    KxNode node;
    void* camera;
};

KxClass* vcamClass = nullptr;
KxList vcamCameras;
double vcamMonitorAspect = 1.0;

KxClassSetting vcamSettingTable[] = {
    {"MonitorAspect", KxVCCA_MonitorAspect, KxTID_FLOAT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

Data* vcamDataOf(void* obj) {
    return static_cast<Data*>(KxInstData(vcamClass, obj));
}

double vcamClamp(double v) {
    if (!(v >= vcamMinValue)) return vcamMinValue; // NaN too
    return v > vcamMaxValue ? vcamMaxValue : v;
}

void vcamAddToList(void* camera) {
    auto* n = static_cast<VcamNode*>(KxAllocSilent(sizeof(VcamNode), 0));
    if (!n) return; // the camera works, but class-wide changes do not reach it
    std::memset(n, 0, sizeof(VcamNode));
    n->camera = camera;
    KxAddHead(&vcamCameras, n);
}

void vcamRemoveFromList(void* camera) {
    for (KxNode* n = vcamCameras.head; n && n->succ; n = n->succ) {
        auto* v = reinterpret_cast<VcamNode*>(n);
        if (v->camera != camera) continue;
        KxRemove(n);
        KxFreeMem(v);
        return;
    }
}

void vcamFreeList() {
    while (void* n = KxRemHead(&vcamCameras)) KxFreeMem(n);
}

void vcamSetFrame(KxCOORDSYS* cs, double ox, double oy, double oz, double xx, double zz) {
    VSet(&cs->origin, ox, oy, oz);
    VSet(&cs->xaxis, xx, 0, 0);
    VSet(&cs->yaxis, 0, 1, 0);
    VSet(&cs->zaxis, 0, 0, zz);
}

// Keep-facing rules: the input-plane angles from the camera's and back.
void vcamIPlaneFacesCamera(Data* d) {
    d->IPlaneHeading = d->Heading + vcamPi;
    d->IPlanePitching = -d->Pitching;
    d->IPlaneBanking = d->Banking;
}

void vcamDefaults(Data* d) {
    std::memset(d, 0, sizeof(Data));
    d->Width = 1;
    d->Height = 1;
    d->AspectRatio = vcamMonitorAspect;
    d->Scale = 1.0;
    d->Heading = vcamPi;
    d->Distance = 1.0;
    vcamSetFrame(&d->CoordSys, 0, 0, 1, -1, -1);
    vcamSetFrame(&d->IPCoordSys, 0, 0, 0, -1, -1);
    vcamSetFrame(&d->NativeCoordSys, 0, 0, 1, 1, 1);
    vcamSetFrame(&d->NativeIPCoordSys, 0, 0, 0, -1, -1);
    d->NativeScale = 1.0;
    d->NativeDistance = 1.0;
    d->NativeMinClipDist = 0.1;
    d->NativeMaxClipDist = 100;
    d->MinClipDist = 0.1;
    d->MaxClipDist = 100;
    kxvcam::nativeSpace(d);
    kxvcam::anglesFromFrame(d);
    kxvcam::ipAnglesFromAxes(d);
    kxvcam::relAngles(d);
    kxvcam::relIPlaneAngles(d);
    kxvcam::buildView(d);
    kxvcam::buildPlanes(d);
}

// The whole derived state after a read or a restore of frames.
void vcamRebuildAll(Data* d) {
    kxvcam::buildView(d);
    kxvcam::buildPlanes(d);
    kxvcam::relAngles(d);
    kxvcam::relIPlaneAngles(d);
}

void vcamNotify(KxClass* cl, void* obj, KxTagItem* list) {
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, list);
}

void vcamNotifyTag(KxClass* cl, void* obj, uint32_t tag, int64_t value) {
    KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    vcamNotify(cl, obj, list);
}

void vcamSetMinClip(KxClass* cl, void* obj, Data* d, double v, bool notify) {
    d->MinClipDist = v < vcamMinValue || !(v == v) ? vcamMinValue : v;
    if (d->MinClipDist < d->MaxClipDist) return;
    d->MaxClipDist = d->MinClipDist + vcamMinValue;
    if (notify) vcamNotifyTag(cl, obj, KxVCA_MaxClipDist, reinterpret_cast<intptr_t>(&d->MaxClipDist));
}

void vcamSetMaxClip(KxClass* cl, void* obj, Data* d, double v, bool notify) {
    d->MaxClipDist = vcamClamp(v);
    if (d->MaxClipDist > d->MinClipDist) return;
    d->MinClipDist = d->MaxClipDist - vcamMinValue;
    if (notify) vcamNotifyTag(cl, obj, KxVCA_MinClipDist, reinterpret_cast<intptr_t>(&d->MinClipDist));
}

double* vcamAngleField(Data* d, uint32_t tag) {
    switch (tag) {
    case KxVCA_Heading: return &d->Heading;
    case KxVCA_Pitching: return &d->Pitching;
    case KxVCA_Banking: return &d->Banking;
    case KxVCA_IPlaneHeading: return &d->IPlaneHeading;
    case KxVCA_IPlanePitching: return &d->IPlanePitching;
    case KxVCA_IPlaneBanking: return &d->IPlaneBanking;
    case KxVCA_RelHeading: return &d->RelHeading;
    case KxVCA_RelPitching: return &d->RelPitching;
    case KxVCA_RelBanking: return &d->RelBanking;
    case KxVCA_RelIPlaneHeading: return &d->RelIPlaneHeading;
    case KxVCA_RelIPlanePitching: return &d->RelIPlanePitching;
    case KxVCA_RelIPlaneBanking: return &d->RelIPlaneBanking;
    default: return nullptr;
    }
}

uint32_t vcamAngleGroup(uint32_t tag) {
    if (tag <= KxVCA_Banking) return vcamGrpV;
    if (tag <= KxVCA_IPlaneBanking) return vcamGrpI;
    if (tag <= KxVCA_RelBanking) return vcamGrpR;
    return vcamGrpQ;
}

void vcamSetFlag(Data* d, uint16_t bit, int64_t on) {
    d->Flags = uint16_t(on ? d->Flags | bit : d->Flags & ~bit);
}

// Stores one own attribute and answers its change groups; false for a tag that is not the camera's.
bool vcamSetOne(KxClass* cl, void* obj, Data* d, const KxTagItem* item, bool notify, uint32_t* groups) {
    const void* p = reinterpret_cast<const void*>(item->value);
    auto dbl = [p](double fallback) { return p ? *static_cast<const double*>(p) : fallback; };
    if (double* angle = vcamAngleField(d, item->tag)) {
        *angle = dbl(*angle);
        *groups |= vcamAngleGroup(item->tag);
        return true;
    }
    switch (item->tag) {
    case KxVCA_Projection: d->Projection = int16_t(item->value); *groups |= vcamGrpV; return true;
    case KxVCA_Width: d->Width = int32_t(item->value); *groups |= vcamGrpV | vcamGrpI; return true;
    case KxVCA_Height: d->Height = int32_t(item->value); *groups |= vcamGrpV | vcamGrpI; return true;
    case KxVCA_AspectRatio: d->AspectRatio = dbl(d->AspectRatio); *groups |= vcamGrpV | vcamGrpI; return true;
    case KxVCA_Position:
        if (p) d->CoordSys.origin = *static_cast<const KxVECTOR*>(p);
        *groups |= vcamGrpP;
        return true;
    case KxVCA_Aimpoint:
        if (p) d->Aimpoint = *static_cast<const KxVECTOR*>(p);
        *groups |= vcamGrpV;
        return true;
    case KxVCA_Scale: d->Scale = vcamClamp(dbl(d->Scale)); *groups |= vcamGrpV; return true;
    case KxVCA_Distance: d->Distance = vcamClamp(dbl(d->Distance)); *groups |= vcamGrpV; return true;
    case KxVCA_CoordSys:
        if (p) d->CoordSys = *static_cast<const KxCOORDSYS*>(p);
        *groups |= vcamGrpP;
        return true;
    case KxVCA_IPCoordSys:
        if (p) d->IPCoordSys = *static_cast<const KxCOORDSYS*>(p);
        *groups |= vcamGrpF;
        return true;
    case KxVCA_Hotpoint:
        if (p) d->IPCoordSys.origin = *static_cast<const KxVECTOR*>(p);
        *groups |= vcamGrpF;
        return true;
    case KxVCA_KeepIPlaneOrthogonal:
        vcamSetFlag(d, kxvcam::FlagKeepFacing, item->value);
        if (item->value) {
            vcamIPlaneFacesCamera(d);
            *groups |= vcamGrpI;
        }
        return true;
    case KxVCA_NativeCoordSys:
        if (p) d->NativeCoordSys = *static_cast<const KxCOORDSYS*>(p);
        kxvcam::nativeSpace(d);
        kxvcam::relAngles(d);
        kxvcam::relIPlaneAngles(d);
        return true;
    case KxVCA_MinClipDist: vcamSetMinClip(cl, obj, d, dbl(d->MinClipDist), notify); return true;
    case KxVCA_MaxClipDist: vcamSetMaxClip(cl, obj, d, dbl(d->MaxClipDist), notify); return true;
    case KxVCA_PrivateHotp: vcamSetFlag(d, kxvcam::FlagPrivateHotp, item->value); return true;
    case KxVCA_NoVertPersp:
        vcamSetFlag(d, kxvcam::FlagNoVertPersp, item->value);
        *groups |= vcamGrpV;
        return true;
    default: return false;
    }
}

// Keep-facing step after a SET; answers the groups it newly raised.
uint32_t vcamKeepFacing(Data* d, uint32_t* groups) {
    uint32_t g = *groups;
    if (g & (vcamGrpP | vcamGrpV)) {
        if (g & vcamGrpP) kxvcam::anglesFromFrame(d);
        vcamIPlaneFacesCamera(d);
        *groups |= vcamGrpI;
    } else if (g & vcamGrpR) {
        d->RelIPlaneHeading = d->RelHeading + vcamPi;
        d->RelIPlanePitching = -d->RelPitching;
        d->RelIPlaneBanking = d->RelBanking;
        *groups |= vcamGrpQ;
    } else if (g & (vcamGrpF | vcamGrpI)) {
        if (g & vcamGrpF) kxvcam::ipAnglesFromAxes(d);
        d->Heading = d->IPlaneHeading + vcamPi;
        d->Pitching = -d->IPlanePitching;
        d->Banking = -d->IPlaneBanking;
        *groups |= vcamGrpV;
    } else if (g & vcamGrpQ) {
        d->RelHeading = d->RelIPlaneHeading + vcamPi;
        d->RelPitching = -d->RelIPlanePitching;
        d->RelBanking = -d->RelIPlaneBanking;
        *groups |= vcamGrpR;
    }
    return *groups & ~g;
}

void vcamApplyGroups(Data* d, uint32_t g) {
    if (g & vcamGrpP) kxvcam::anglesFromFrame(d);
    if (g & vcamGrpV) kxvcam::frameFromAngles(d);
    if (g & vcamGrpR) kxvcam::frameFromRelAngles(d);
    if (g & (vcamGrpP | vcamGrpV | vcamGrpR)) kxvcam::buildView(d);
    if (g & (vcamGrpP | vcamGrpV)) kxvcam::relAngles(d);
    if (g & vcamGrpI) kxvcam::ipAxesFromAngles(d);
    if (g & vcamGrpQ) kxvcam::ipAxesFromRelAngles(d);
    if (g & vcamGrpF) kxvcam::ipAnglesFromAxes(d);
    if (g & (vcamGrpF | vcamGrpI)) kxvcam::relIPlaneAngles(d);
    if (g) kxvcam::buildPlanes(d);
}

int64_t vcamSet(KxClass* cl, void* obj, Data* d, KxTagItem* tags, bool create) {
    int64_t result = 0;
    uint32_t groups = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (vcamSetOne(cl, obj, d, item, !create, &groups) || create) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    uint32_t raised = (d->Flags & kxvcam::FlagKeepFacing) ? vcamKeepFacing(d, &groups) : 0;
    vcamApplyGroups(d, groups);
    if (create) return result;
    if (raised & (vcamGrpV | vcamGrpR)) {
        KxTagItem list[] = {{KxVCA_CoordSys, 0, 0}, {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(tags)}};
        vcamNotify(cl, obj, list);
    } else {
        vcamNotify(cl, obj, tags);
    }
    return result;
}

// Writes one own attribute; false for a tag that is not the camera's.
bool vcamGetOne(Data* d, const KxTagItem* item) {
    void* p = reinterpret_cast<void*>(item->value);
    if (!p) return vcamAngleField(d, item->tag) || (item->tag >= KxVCA_Projection && item->tag <= KxVCA_NoVertPersp &&
                                                    item->tag != KxVCCA_MonitorAspect);
    auto* i32 = static_cast<int32_t*>(p);
    auto* f64 = static_cast<double*>(p);
    if (double* angle = vcamAngleField(d, item->tag)) {
        *f64 = *angle;
        return true;
    }
    switch (item->tag) {
    case KxVCA_Projection: *i32 = d->Projection; return true;
    case KxVCA_Width: *i32 = d->Width; return true;
    case KxVCA_Height: *i32 = d->Height; return true;
    case KxVCA_AspectRatio: *f64 = d->AspectRatio; return true;
    case KxVCA_Position: *static_cast<KxVECTOR*>(p) = d->CoordSys.origin; return true;
    case KxVCA_Aimpoint: *static_cast<KxVECTOR*>(p) = d->Aimpoint; return true;
    case KxVCA_Scale: *f64 = d->Scale; return true;
    case KxVCA_CoordSys: *static_cast<KxCOORDSYS*>(p) = d->CoordSys; return true;
    case KxVCA_IPCoordSys: *static_cast<KxCOORDSYS*>(p) = d->IPCoordSys; return true;
    case KxVCA_Distance: *f64 = d->Distance; return true;
    case KxVCA_Hotpoint: *static_cast<KxVECTOR*>(p) = d->IPCoordSys.origin; return true;
    case KxVCA_ModelView: *static_cast<KxMATRIX*>(p) = d->ModelView; return true;
    case KxVCA_ViewIPAngle: *f64 = PMul(&d->IPCoordSys.zaxis, &d->CoordSys.zaxis); return true;
    case KxVCA_KeepIPlaneOrthogonal: *i32 = (d->Flags & kxvcam::FlagKeepFacing) ? 1 : 0; return true;
    case KxVCA_NativeCoordSys: *static_cast<KxCOORDSYS*>(p) = d->NativeCoordSys; return true;
    case KxVCA_MinClipDist: *f64 = d->MinClipDist; return true;
    case KxVCA_MaxClipDist: *f64 = d->MaxClipDist; return true;
    case KxVCA_PrivateHotp: *i32 = (d->Flags & kxvcam::FlagPrivateHotp) ? 1 : 0; return true;
    case KxVCA_NoVertPersp: *i32 = (d->Flags & kxvcam::FlagNoVertPersp) ? 1 : 0; return true;
    default: return false;
    }
}

int64_t vcamGet(KxClass* cl, void* obj, Data* d, KxTagItem* tags) {
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (vcamGetOne(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t vcamClassAttrs(KxClass* cl, void* obj, uint32_t method, KxTagItem* tags) {
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* value = reinterpret_cast<double*>(item->value);
        if (item->tag != KxVCCA_MonitorAspect) {
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (!value) continue;
        if (method == KxRM_GETCLATTR) {
            *value = vcamMonitorAspect;
            continue;
        }
        vcamMonitorAspect = *value;
        for (KxNode* n = vcamCameras.head; n && n->succ; n = n->succ) {
            Data* d = vcamDataOf(reinterpret_cast<VcamNode*>(n)->camera);
            d->AspectRatio = vcamMonitorAspect;
            kxvcam::buildView(d);
            kxvcam::buildPlanes(d);
        }
    }
    return result;
}

int64_t vcamSetAllHotpoints(const KxVECTOR* v) {
    if (!v) KX_FAIL("kxvcam", 20, 0, "Missing hotpoint");
    for (KxNode* n = vcamCameras.head; n && n->succ; n = n->succ) {
        Data* d = vcamDataOf(reinterpret_cast<VcamNode*>(n)->camera);
        if (d->Flags & kxvcam::FlagPrivateHotp) continue;
        d->IPCoordSys.origin = *v;
        kxvcam::ipAnglesFromAxes(d);
        kxvcam::buildPlanes(d);
    }
    return 1;
}

// ---- native orientation and rotation ----

void vcamNegateXZ(KxCOORDSYS* cs) {
    VNeg(&cs->xaxis);
    VNeg(&cs->zaxis);
}

void vcamSetNative(KxClass* cl, void* obj, Data* d) {
    d->NativeCoordSys = d->CoordSys;
    vcamNegateXZ(&d->NativeCoordSys);
    d->NativeIPCoordSys = d->IPCoordSys;
    d->NativeScale = d->Scale;
    d->NativeDistance = d->Distance;
    d->NativeMinClipDist = d->MinClipDist;
    d->NativeMaxClipDist = d->MaxClipDist;
    d->NativeProjection = d->Projection;
    kxvcam::nativeSpace(d);
    kxvcam::relAngles(d);
    kxvcam::relIPlaneAngles(d);
    vcamNotifyTag(cl, obj, KxVCM_SETNATIVEORIENTATION, 0);
}

void vcamGotoNative(KxClass* cl, void* obj, Data* d) {
    d->CoordSys = d->NativeCoordSys;
    vcamNegateXZ(&d->CoordSys);
    d->IPCoordSys = d->NativeIPCoordSys;
    d->Scale = d->NativeScale;
    d->Distance = d->NativeDistance;
    d->MinClipDist = d->NativeMinClipDist;
    d->MaxClipDist = d->NativeMaxClipDist;
    d->Projection = d->NativeProjection;
    kxvcam::anglesFromFrame(d);
    kxvcam::ipAnglesFromAxes(d);
    if (d->Flags & kxvcam::FlagKeepFacing) {
        vcamIPlaneFacesCamera(d);
        kxvcam::ipAxesFromAngles(d);
    }
    vcamRebuildAll(d);
    KxTagItem list[] = {{KxVCA_CoordSys, 0, 0},    {KxVCA_Distance, 0, 0},   {KxVCA_Scale, 0, 0},
                        {KxVCA_MinClipDist, 0, 0}, {KxVCA_MaxClipDist, 0, 0}, {KxVCA_IPCoordSys, 0, 0},
                        {KxVCA_Projection, 0, 0},  {KxTAG_END, 0, 0}};
    vcamNotify(cl, obj, list);
}

bool vcamUpsideDown(const Data* d) {
    return PMul(&d->NativeCoordSys.yaxis, &d->CoordSys.yaxis) < 0;
}

// After the camera turned: with keep-facing, the input plane follows it.
void vcamPlaneFollows(Data* d) {
    if (!(d->Flags & kxvcam::FlagKeepFacing)) return;
    vcamIPlaneFacesCamera(d);
    kxvcam::ipAxesFromAngles(d);
    kxvcam::relIPlaneAngles(d);
}

void vcamRotated(KxClass* cl, void* obj, Data* d) {
    kxvcam::buildPlanes(d);
    KxTagItem list[] = {{KxVCA_CoordSys, 0, 0}, {KxVCA_IPCoordSys, 0, 0}, {KxTAG_END, 0, 0}};
    vcamNotify(cl, obj, list);
}

int64_t vcamRotate(KxClass* cl, void* obj, Data* d, const double* px, const double* py, int64_t flags) {
    double dx = px ? *px : 0, dy = py ? *py : 0;
    if (!(flags & 4)) {
        if (vcamUpsideDown(d)) dx = -dx;
        if (std::fabs(std::fmod(d->RelBanking + 628.31853072, 6.2831853072) - vcamPi) < vcamHalfPi) dy = -dy;
    }
    bool keep = (d->Flags & kxvcam::FlagKeepFacing) != 0;
    if (flags & 1) {
        if (flags & 4) {
            d->RelBanking += dy;
        } else {
            d->RelHeading += dx;
            d->RelPitching += dy;
        }
        if (flags & 8) {
            KxVECTOR hot, eye = d->CoordSys.origin;
            KxCsMapV(&hot, &d->IPCoordSys.origin, &d->CoordSys);
            kxvcam::frameFromRelAngles(d);
            d->CoordSys.origin = eye;
            KxVECTOR step;
            VAdd(&d->Aimpoint, &eye, VMul(&step, d->Distance, &d->CoordSys.zaxis));
            if (keep) KxCsUnmapV(&d->IPCoordSys.origin, &hot, &d->CoordSys);
        } else {
            kxvcam::frameFromRelAngles(d);
        }
        kxvcam::buildView(d);
        vcamPlaneFollows(d);
    }
    if ((flags & 2) && !((flags & 1) && keep)) {
        if (flags & 4) {
            d->RelIPlaneBanking += dy;
        } else {
            d->RelIPlaneHeading += dx;
            d->RelIPlanePitching += dy;
        }
        kxvcam::ipAxesFromRelAngles(d);
    }
    if (flags) vcamRotated(cl, obj, d);
    return reinterpret_cast<intptr_t>(obj);
}

constexpr double vcamStepQ = 1.5707963268;
constexpr double vcamStepE = 1.5707963299415926;

double vcamStepUp(double x) {
    return (std::floor((x + vcamStepE) / vcamStepQ + 1000) - 1000) * vcamStepQ;
}

double vcamStepDown(double x) {
    return (std::ceil((x - vcamStepE) / vcamStepQ + 1000) - 1000) * vcamStepQ;
}

void vcamStep(double* angle, bool up) {
    *angle = up ? vcamStepUp(*angle) : vcamStepDown(*angle);
}

int64_t vcamRotateToMain(KxClass* cl, void* obj, Data* d, int64_t flags, int64_t direction) {
    if (vcamUpsideDown(d) && (direction == 2 || direction == 3)) direction = 5 - direction;
    bool keep = (d->Flags & kxvcam::FlagKeepFacing) != 0;
    if (flags & 1) {
        switch (direction) {
        case 0: vcamStep(&d->RelPitching, true); break;
        case 1: vcamStep(&d->RelPitching, false); break;
        case 2: vcamStep(&d->RelHeading, false); break;
        case 3: vcamStep(&d->RelHeading, true); break;
        default: break;
        }
        kxvcam::frameFromRelAngles(d);
        kxvcam::buildView(d);
        vcamPlaneFollows(d);
    }
    if ((flags & 2) && !((flags & 1) && keep)) {
        switch (direction) {
        case 0: vcamStep(&d->RelIPlanePitching, true); break;
        case 1: vcamStep(&d->RelIPlanePitching, false); break;
        case 2: vcamStep(&d->RelIPlaneHeading, true); break;
        case 3: vcamStep(&d->RelIPlaneHeading, false); break;
        default: break;
        }
        kxvcam::ipAxesFromRelAngles(d);
    }
    if (flags & 3) vcamRotated(cl, obj, d);
    return reinterpret_cast<intptr_t>(obj);
}

// ---- stored data ----

bool vcamWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v & 0xFFFF)) != 0;
}
bool vcamWriteLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool vcamWriteFloat(void* f, double v) {
    return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
bool vcamReadWord(void* f, int32_t* out) {
    int16_t v = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &v)) return false;
    *out = v;
    return true;
}
bool vcamReadLong(void* f, int32_t* out) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, out) != 0;
}
bool vcamReadFloat(void* f, double* out) {
    return KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, out) != 0;
}
bool vcamReadFloats(void* f, std::initializer_list<double*> fields) {
    for (double* p : fields)
        if (!vcamReadFloat(f, p)) return false;
    return true;
}

int64_t vcamWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f) return 0;
    Data* d = vcamDataOf(obj);
    double aspect = d->AspectRatio == vcamMonitorAspect ? d->AspectRatio : -d->AspectRatio;
    bool ok = vcamWriteWord(f, d->Projection) && KxCsWrite(&d->CoordSys, f) && vcamWriteLong(f, d->Width) &&
              vcamWriteLong(f, d->Height) && vcamWriteFloat(f, aspect) && vcamWriteFloat(f, d->Scale) &&
              vcamWriteFloat(f, d->Heading) && vcamWriteFloat(f, d->Pitching) && vcamWriteFloat(f, d->Banking) &&
              vcamWriteFloat(f, d->Distance) && KxCsWrite(&d->IPCoordSys, f) && KxCsWrite(&d->NativeCoordSys, f) &&
              KxCsWrite(&d->NativeIPCoordSys, f) && vcamWriteFloat(f, d->NativeDistance) &&
              vcamWriteFloat(f, d->NativeScale) && KxVectorWrite(&d->Aimpoint, f) && vcamWriteWord(f, d->Flags) &&
              vcamWriteFloat(f, d->MinClipDist) && vcamWriteFloat(f, d->MaxClipDist) &&
              vcamWriteFloat(f, d->NativeMinClipDist) && vcamWriteFloat(f, d->NativeMaxClipDist) &&
              vcamWriteWord(f, d->NativeProjection);
    return ok ? 1 : 0;
}

bool vcamReadFields(void* f, Data* d, int32_t v) {
    int32_t word = 0;
    if (!vcamReadWord(f, &word)) return false;
    d->Projection = int16_t(word);
    if (!KxCsRead(&d->CoordSys, f)) return false;
    if (v > 8) {
        if (!vcamReadLong(f, &d->Width) || !vcamReadLong(f, &d->Height)) return false;
    } else {
        if (!vcamReadWord(f, &d->Width) || !vcamReadWord(f, &d->Height)) return false;
    }
    double aspect = 0;
    if (!vcamReadFloat(f, &aspect)) return false;
    d->AspectRatio = aspect < 0 ? -aspect : vcamMonitorAspect;
    if (!vcamReadFloats(f, {&d->Scale, &d->Heading, &d->Pitching, &d->Banking, &d->Distance})) return false;
    if (!KxCsRead(&d->IPCoordSys, f)) return false;
    if (v > 1) {
        if (!KxCsRead(&d->NativeCoordSys, f)) return false;
        kxvcam::nativeSpace(d);
    }
    if (v > 2 && (!KxCsRead(&d->NativeIPCoordSys, f) || !vcamReadFloats(f, {&d->NativeDistance, &d->NativeScale})))
        return false;
    if (v >= 4 && !KxVectorRead(&d->Aimpoint, f)) return false;
    if (v > 4) {
        if (!vcamReadWord(f, &word)) return false;
        d->Flags = uint16_t(word);
    }
    if (v > 5 && !vcamReadFloats(f, {&d->MinClipDist, &d->MaxClipDist})) return false;
    if (v > 6 && !vcamReadFloats(f, {&d->NativeMinClipDist, &d->NativeMaxClipDist})) return false;
    if (v > 7) {
        if (!vcamReadWord(f, &word)) return false;
        d->NativeProjection = int16_t(word);
    }
    return true;
}

int64_t vcamRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) return 0;
    Data* d = vcamDataOf(obj);
    int32_t v = KxVersionForClid(int32_t(KxCLID_VCAM), tags);
    bool ok = vcamReadFields(f, d, v);
    // Stored values outside what SET allows would break the matrices.
    d->Scale = vcamClamp(d->Scale);
    d->Distance = vcamClamp(d->Distance);
    d->NativeScale = vcamClamp(d->NativeScale);
    d->NativeDistance = vcamClamp(d->NativeDistance);
    if (d->Width < 1) d->Width = 1;
    if (d->Height < 1) d->Height = 1;
    kxvcam::frameFromAngles(d);
    kxvcam::ipAnglesFromAxes(d);
    vcamRebuildAll(d);
    return ok ? 1 : 0;
}

// ---- object ----

int64_t vcamCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    Data* d = vcamDataOf(created);
    vcamDefaults(d);
    vcamSet(cl, created, d, static_cast<KxTagItem*>(args), true);
    vcamAddToList(created);
    return reinterpret_cast<intptr_t>(created);
}

int64_t vcamAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = args;
    if (!source || !KxObjectIsOfKind(source, KxCLID_VCAM)) return 0;
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    if (source != obj) *vcamDataOf(obj) = *vcamDataOf(source);
    KxTagItem list[] = {{KxRM_ASSIGN, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    return 1;
}

int64_t vcamMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    Data* d = vcamDataOf(obj);
    switch (method) {
    case KxRM_DELETE:
        if (d->Deleted == 0) {
            d->Deleted = 1;
            vcamRemoveFromList(obj);
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return vcamSet(cl, obj, d, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return vcamGet(cl, obj, d, static_cast<KxTagItem*>(args));
    case KxRM_READ: return vcamRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return vcamWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: {
        int64_t copy = KxInheritA3(cl, obj, method, p1, p2, args);
        if (copy) vcamAddToList(reinterpret_cast<void*>(copy));
        return copy;
    }
    case KxRM_ASSIGN: return vcamAssign(cl, obj, p1, p2, args);
    case KxVCM_SETNATIVEORIENTATION: vcamSetNative(cl, obj, d); return reinterpret_cast<intptr_t>(obj);
    case KxVCM_GOTONATIVEORIENTATION: vcamGotoNative(cl, obj, d); return reinterpret_cast<intptr_t>(obj);
    case KxVCM_ROTATE:
        return vcamRotate(cl, obj, d, reinterpret_cast<const double*>(p1), reinterpret_cast<const double*>(p2),
                          reinterpret_cast<intptr_t>(args));
    case KxVCM_ROTATETOMAIN: return vcamRotateToMain(cl, obj, d, p1, reinterpret_cast<intptr_t>(args));
    case KxVCM_DO3DTO2D:
    case KxVCM_DO3DTO2DARRAY:
    case KxVCM_DO2DTO3D:
    case KxVCM_DO2DTO3DARRAY:
    case KxVCM_DO2DTODIRPOINT:
    case KxVCM_DO3DTO2DANDSIGN:
    case KxVCM_DO3DTO2DANDSIGNARRAY:
    case KxVCM_CLIPLINE:
    case KxVCM_DO2DFLOATTO3D:
    case KxVCM_CLIPFARLINE:
    case KxVCM_CLIPLINEGENERAL:
    case KxVCM_VIEWTOMODEL: return kxvcam::mapMessage(d, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t vcamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return vcamCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return vcamClassAttrs(cl, obj, method, static_cast<KxTagItem*>(args));
    case KxVCCM_SETALLHOTPOINTS: return vcamSetAllHotpoints(static_cast<const KxVECTOR*>(args));
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            vcamFreeList();
            vcamClass = nullptr;
            vcamMonitorAspect = 1.0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    return vcamMessage(cl, obj, method, p1, p2, args);
}
} // namespace

namespace kxvcam {

void anglesFromFrame(Data* d) {
    KxCOORDSYS* cs = &d->CoordSys;
    KxHPBFromXYZ(&cs->xaxis, &cs->yaxis, &cs->zaxis, &d->Heading, &d->Pitching, &d->Banking);
    KxVECTOR step;
    VAdd(&d->Aimpoint, &cs->origin, VMul(&step, d->Distance, &cs->zaxis));
}

void frameFromAngles(Data* d) {
    KxCOORDSYS* cs = &d->CoordSys;
    KxHPBToXYZ(&cs->xaxis, &cs->yaxis, &cs->zaxis, d->Heading, d->Pitching, d->Banking);
    KxVECTOR step;
    VSub(&cs->origin, VMul(&step, d->Distance, &cs->zaxis), &d->Aimpoint);
}

void frameFromRelAngles(Data* d) {
    KxCOORDSYS* cs = &d->CoordSys;
    KxHPBToXYZ(&cs->xaxis, &cs->yaxis, &cs->zaxis, d->RelHeading, d->RelPitching, d->RelBanking);
    KxMxFTransformL(&cs->xaxis, &d->NativeSpaceInverse);
    KxMxFTransformL(&cs->yaxis, &d->NativeSpaceInverse);
    KxMxFTransformL(&cs->zaxis, &d->NativeSpaceInverse);
    KxVECTOR step;
    VSub(&cs->origin, VMul(&step, d->Distance, &cs->zaxis), &d->Aimpoint);
    anglesFromFrame(d);
}

namespace {
void vcamRelOf(const Data* d, const KxCOORDSYS* cs, double* h, double* p, double* b) {
    KxVECTOR x, y, z;
    KxMxTransformL(&x, &d->NativeSpace, &cs->xaxis);
    KxMxTransformL(&y, &d->NativeSpace, &cs->yaxis);
    KxMxTransformL(&z, &d->NativeSpace, &cs->zaxis);
    KxHPBFromXYZ(&x, &y, &z, h, p, b);
}
} // namespace

void relAngles(Data* d) {
    vcamRelOf(d, &d->CoordSys, &d->RelHeading, &d->RelPitching, &d->RelBanking);
}

void relIPlaneAngles(Data* d) {
    vcamRelOf(d, &d->IPCoordSys, &d->RelIPlaneHeading, &d->RelIPlanePitching, &d->RelIPlaneBanking);
}

void ipAnglesFromAxes(Data* d) {
    KxCOORDSYS* ip = &d->IPCoordSys;
    KxHPBFromXYZ(&ip->xaxis, &ip->yaxis, &ip->zaxis, &d->IPlaneHeading, &d->IPlanePitching, &d->IPlaneBanking);
}

void ipAxesFromAngles(Data* d) {
    KxCOORDSYS* ip = &d->IPCoordSys;
    KxHPBToXYZ(&ip->xaxis, &ip->yaxis, &ip->zaxis, d->IPlaneHeading, d->IPlanePitching, -d->IPlaneBanking);
}

void ipAxesFromRelAngles(Data* d) {
    KxCOORDSYS* ip = &d->IPCoordSys;
    KxHPBToXYZ(&ip->xaxis, &ip->yaxis, &ip->zaxis, d->RelIPlaneHeading, d->RelIPlanePitching, d->RelIPlaneBanking);
    KxMxFTransformL(&ip->xaxis, &d->NativeSpaceInverse);
    KxMxFTransformL(&ip->yaxis, &d->NativeSpaceInverse);
    KxMxFTransformL(&ip->zaxis, &d->NativeSpaceInverse);
    ipAnglesFromAxes(d);
}

void nativeSpace(Data* d) {
    KxCOORDSYS* n = &d->NativeCoordSys;
    KxMxInvSpace(&d->NativeSpace, VIdentityO(), &n->xaxis, &n->yaxis, &n->zaxis);
    if (!KxMxInvert(&d->NativeSpaceInverse, &d->NativeSpace)) KxMxIdentity(&d->NativeSpaceInverse);
}

} // namespace kxvcam

KX_API int32_t KxRegisterVCamClass(KxApp* app) {
    if (vcamClass && KxClassFind(KxCLID_VCAM) == vcamClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    vcamMonitorAspect = 1.0;
    KxNewList(&vcamCameras);
    // The class version is what the object files record and KxVersionForClid answers.
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_VCAM, vcamDispatcher, int32_t(sizeof(Data)), KxRCA_Name,
                                "kxvcam", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1,
                                KxRCA_Version, 9, KxRCA_DisplayName, "VCam", KxRCA_Settings, vcamSettingTable,
                                KxTAG_END);
    if (!cl || cl->hdr.dispatcher != vcamDispatcher) return 0;
    vcamClass = cl;
    return 1;
}
