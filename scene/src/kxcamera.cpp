// Scene camera: eye, target and two frame handles in object space, with film, exposure and lens
// flare settings; a level, so it can carry children such as a backdrop.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxcamera.h"
#include "kx/kxcolor.h"
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxttagids.h"
#include "kxcameraint.h"
#include "kxshapeint.h"

namespace {

constexpr int32_t camTextCount = 3;
constexpr int32_t camNameMax = 4096; // longest lens flare name read back whole
constexpr uint32_t camUpHandleLength = 140544;

int64_t camDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry camTexts[] = {
    {"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}, {"ClassDescription", nullptr, 0}};
const char* const camDefaultTexts[] = {"camera", "Camera", "Camera"};

const KxTagDescr camTable[] = {
    {"From", KxCAMA_Position, 10, 0, 0, 0, 0, 0, 0},
    {"To", KxCAMA_Direction, 10, 0, 0, 0, 0, 0, 0},
    {"Up", KxCAMA_Up, 10, 0, 0, 0, 0, 0, 0},
    {"Side", KxCAMA_Side, 10, 0, 0, 0, 0, 0, 0},
    {"View Angle", KxCAMA_Angle, 2, 0, 1, 0, 0, 0, 0},
    {"Current", KxCAMA_IsCurrent, 17, 2, 0, 0, 0, 0, 0},
    {"Flash", KxCAMA_Flash, 8, 2, 0, 0, 0, 0, 0},
    {"Film Sensitivity", KxCAMA_FilmSensitivity, 2, 2, 0, 0, 0, 0, 0},
    {"Safe Width", KxCAMA_SafeWidth, 2, 2, 0, 0, 0, 0, 0},
    {"Safe Height", KxCAMA_SafeHeight, 2, 2, 0, 0, 0, 0, 0},
    {"Film Width", KxCAMA_FilmWidth, 2, 0, 0, 0, 0, 0, 0},
    {"Film Height", KxCAMA_FilmHeight, 2, 0, 0, 0, 0, 0, 0},
    {"Activate Depth of Field", KxCAMA_DepthOfField, 17, 2, 0, 0, 0, 0, 0},
    {"Auto Exposure", KxCAMA_AutoExposure, 17, 2, 0, 0, 0, 0, 0},
    {"Projection", KxCAMA_Projection, 1, 2, 0, 0, 0, 0, 0},
    {"Focal Length", KxCAMA_FocalLength, 2, 2, 0, 0, 0, 0, 0},
    {"FStop", KxCAMA_Fstop, 2, 2, 0, 0, 0, 0, 0},
    {"Focusing Distance", KxCAMA_FocusingDistance, 2, 2, 0, 0, 0, 0, 0},
    {"Flash Color", KxCAMA_Flash, 8, 2, 0, 0, 0, 0, 0},
    {"No Vertical Perspective", KxCAMA_NoVertPersp, 17, 2, 0, 0, 0, 0, 0},
    {"Points", KxPRIMA_Points, 10, 0x240, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize,
     KxPRIMA_PointsSelection},
    {"From", KxCAMA_From, 10, 2, 0, 0, 0, 0, 0},
    {"To", KxCAMA_To, 10, 2, 0, 0, 0, 0, 0},
    {"AspectRatio", KxCAMA_AspectRatio, 2, 2, 0, 0, 0, 0, 0},
    {"CameraScale", KxCAMA_Scale, 2, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Only the icon and the default-name parts of the shared shape description are used.
const KxShapeClassInfo camInfo = {
    KxCLID_CAMERA, "kxcamera", "kxcamera",      KxCAMERA_VERSION, int32_t(sizeof(KxCamData)),
    camDispatcher, camTexts,   camDefaultTexts, camTable,         "kxobj/clcamera",
    nullptr};
KxShapeClassState camState;

inline int64_t camPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

char* camDupName(const char* s) {
    size_t n = s ? strlen(s) : 0;
    auto* copy = static_cast<char*>(KxAllocMem(n + 1, 0));
    if (!copy) return nullptr;
    if (n) memcpy(copy, s, n);
    copy[n] = 0;
    return copy;
}

void camDefaults(KxCamData* d) {
    d->flags = KxCAMF_POINTHANDLES | KxCAMF_FACEHANDLES;
    d->projection = 0;
    d->current = 0;
    d->flash = {0.5, 0.5, 0.5};
    d->filmSensitivity = 1.0;
    d->filmWidth = 0.03;
    d->fstop = 11.0;
    d->safeWidth = 1.0;
    d->safeHeight = 1.0;
    d->points[KxCAMP_EYE] = {0, 0, -1};
    d->points[KxCAMP_TARGET] = {0, 0, 0};
    d->points[KxCAMP_UP] = {0, 0.1, -0.8};
    d->points[KxCAMP_SIDE] = {-0.1, 0, -0.8};
    memset(d->pointWeights, 0, sizeof d->pointWeights);
    memset(d->faceWeights, 0, sizeof d->faceWeights);
}

double camClamp01(double v) {
    if (!(v > 0)) return 0; // NaN too
    return v > 1 ? 1 : v;
}

double camAtLeast(double v, double low) {
    return v >= low ? v : low; // NaN becomes the limit
}

// ---- framing of changes ----

int32_t camTagType(uint32_t tag) {
    switch (tag) {
    case KxCAMA_Projection:
    case KxCAMA_NoVertPersp: return 1;
    case KxCAMA_FilmSensitivity:
    case KxCAMA_Fstop:
    case KxCAMA_SafeWidth:
    case KxCAMA_SafeHeight: return 2;
    case KxCAMA_Flash: return 8;
    case KxCAMA_AutoExposure:
    case KxCAMA_DepthOfField:
    case KxCAMA_IsCurrent: return 17;
    default: return 0;
    }
}

// The attributes announced for a SET of tag (its own or its dependants); n = 0 for none.
int32_t camAnnounced(uint32_t tag, uint32_t* out) {
    switch (tag) {
    case KxCAMA_LensFlare:
    case KxCAMA_From:
    case KxCAMA_To:
    case KxPRIMA_FaceSelection:
    case KxPRIMA_PointSelection: return 0;
    case KxCAMA_FilmWidth:
    case KxCAMA_FilmHeight: out[0] = KxCAMA_AspectRatio; return 1;
    case KxCAMA_CoordSys:
        out[0] = KxCAMA_Position;
        out[1] = KxCAMA_Direction;
        out[2] = KxCAMA_Up;
        out[3] = KxCAMA_Side;
        return 4;
    case KxCAMA_Angle:
    case KxCAMA_Scale:
    case KxPRIMA_Points:
        out[0] = KxCAMA_FocalLength;
        out[1] = KxCAMA_FocusingDistance;
        out[2] = KxCAMA_AspectRatio;
        return 3;
    default: out[0] = tag; return 1;
    }
}

bool camGeometric(uint32_t tag) {
    switch (tag) {
    case KxPRIMA_Points:
    case KxCAMA_Position:
    case KxCAMA_Direction:
    case KxCAMA_Up:
    case KxCAMA_Side:
    case KxCAMA_AspectRatio:
    case KxCAMA_CoordSys:
    case KxCAMA_FilmWidth:
    case KxCAMA_FilmHeight:
    case KxCAMA_Angle:
    case KxCAMA_Projection:
    case KxCAMA_FocalLength:
    case KxCAMA_Scale:
    case KxCAMA_SafeWidth:
    case KxCAMA_SafeHeight: return true;
    default: return false;
    }
}

bool camOwnTag(uint32_t tag) {
    if (tag >= KxCAMA_Position && tag <= KxCAMA_To)
        return tag != KxCAMA_FlareLightInfoList && tag != KxCAMA_CurrentCamera &&
               tag != KxCAMA_RenderNoGeometry;
    return tag == KxPRIMA_Points || tag == KxPRIMA_FaceSelection || tag == KxPRIMA_PointSelection;
}

// ---- SET ----

bool camFinitePoint(const KxVECTOR& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A point that is not a finite position is not taken: the frame would have no direction.
void camSetPointAbs(void* obj, KxCamData* d, int32_t index, const void* value) {
    if (!value) return;
    KxVECTOR p = KxCamToObj(obj, *static_cast<const KxVECTOR*>(value));
    if (camFinitePoint(p)) d->points[index] = p;
}

// One own attribute; false when SET must stop at once (a name copy failed).
bool camApply(void* obj, KxCamData* d, const KxTagItem* item) {
    auto* value = reinterpret_cast<const void*>(item->value);
    auto number = [&](double fallback) { return value ? *static_cast<const double*>(value) : fallback; };
    switch (item->tag) {
    case KxCAMA_Position: camSetPointAbs(obj, d, KxCAMP_EYE, value); break;
    case KxCAMA_Direction: camSetPointAbs(obj, d, KxCAMP_TARGET, value); break;
    case KxCAMA_Up: camSetPointAbs(obj, d, KxCAMP_UP, value); break;
    case KxCAMA_Side: camSetPointAbs(obj, d, KxCAMP_SIDE, value); break;
    case KxCAMA_Projection: d->projection = uint16_t(item->value); break;
    case KxCAMA_FilmSensitivity: {
        double v = number(d->filmSensitivity);
        d->filmSensitivity = v > 0 ? v : 0;
        break;
    }
    case KxCAMA_AutoExposure:
        d->flags = item->value ? (d->flags | KxCAMF_AUTOEXPOSURE) : uint16_t(d->flags & ~KxCAMF_AUTOEXPOSURE);
        break;
    case KxCAMA_DepthOfField:
        d->flags = item->value ? (d->flags | KxCAMF_DEPTHOFFIELD) : uint16_t(d->flags & ~KxCAMF_DEPTHOFFIELD);
        break;
    case KxCAMA_NoVertPersp:
        d->flags = item->value ? (d->flags | KxCAMF_NOVERTPERSP) : uint16_t(d->flags & ~KxCAMF_NOVERTPERSP);
        break;
    case KxPRIMA_FaceSelection:
        d->flags = item->value ? (d->flags | KxCAMF_FACEHANDLES) : uint16_t(d->flags & ~KxCAMF_FACEHANDLES);
        break;
    case KxPRIMA_PointSelection:
        d->flags = item->value ? (d->flags | KxCAMF_POINTHANDLES) : uint16_t(d->flags & ~KxCAMF_POINTHANDLES);
        break;
    case KxCAMA_Fstop: d->fstop = camAtLeast(number(d->fstop), 1e-8); break;
    case KxCAMA_SafeWidth: d->safeWidth = camClamp01(number(d->safeWidth)); break;
    case KxCAMA_SafeHeight: d->safeHeight = camClamp01(number(d->safeHeight)); break;
    case KxCAMA_IsCurrent: d->current = uint16_t(item->value); break;
    case KxCAMA_Flash:
        if (value) d->flash = *static_cast<const KxFLOATCOLOR3*>(value);
        break;
    case KxCAMA_From:
    case KxCAMA_To:
        if (value)
            KxSendMsgA3(obj, KxPRIMM_SETPOINT, item->tag == KxCAMA_From ? 0 : 1, 0, const_cast<void*>(value));
        break;
    case KxPRIMA_Points: {
        if (!value) break;
        KxVECTOR pts[4];
        memcpy(pts, value, sizeof pts);
        if (camFinitePoint(pts[0]) && camFinitePoint(pts[1]) && camFinitePoint(pts[2]) &&
            camFinitePoint(pts[3]))
            memcpy(d->points, pts, sizeof pts);
        break;
    }
    case KxCAMA_LensFlare: {
        auto* name = static_cast<const char*>(value);
        if (name == d->lensFlare) break;
        char* copy = nullptr;
        if (name && !(copy = camDupName(name))) return false;
        if (d->lensFlare) KxFreeMem(d->lensFlare);
        d->lensFlare = copy;
        break;
    }
    default: KxCamLensSet(obj, d, item->tag, value); break;
    }
    return true;
}

int64_t camSet(KxClass* cl, void* obj, KxCamData* d, KxMsgArgs args, bool create) {
    int64_t result = 0;
    bool geometry = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!camOwnTag(item->tag)) {
            if (!create && KxInheritTag(cl, obj, KxRM_SET, item)) result = camPtr(item);
            continue;
        }
        bool sameName = item->tag == KxCAMA_LensFlare && reinterpret_cast<char*>(item->value) == d->lensFlare;
        KxCamPrepare(obj, item->tag);
        if (!camApply(obj, d, item)) {
            KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: no memory for the lens flare name");
        }
        KxCamConfirm(obj, item->tag);
        bool silent = item->tag == KxCAMA_From || item->tag == KxCAMA_To ||
                      item->tag == KxPRIMA_FaceSelection || item->tag == KxPRIMA_PointSelection || sameName;
        if (!create && !silent) KxShapeReportOne(obj, item->tag, item->value);
        geometry = geometry || camGeometric(item->tag);
    }
    if (geometry) {
        KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
        KxShapeUpdateWire(obj);
    }
    return result;
}

// ---- GET ----

void camPutPoint(void* obj, const KxCamData* d, int32_t index, void* out) {
    if (out) *static_cast<KxVECTOR*>(out) = KxCamToAbs(obj, d->points[index]);
}

bool camGetOne(void* obj, KxCamData* d, const KxTagItem* item) {
    void* out = reinterpret_cast<void*>(item->value);
    auto putInt = [&](int32_t v) {
        if (out) *static_cast<int32_t*>(out) = v;
    };
    switch (item->tag) {
    case KxCAMA_Position:
    case KxCAMA_From: camPutPoint(obj, d, KxCAMP_EYE, out); return true;
    case KxCAMA_Direction:
    case KxCAMA_To: camPutPoint(obj, d, KxCAMP_TARGET, out); return true;
    case KxCAMA_Up: camPutPoint(obj, d, KxCAMP_UP, out); return true;
    case KxCAMA_Side: camPutPoint(obj, d, KxCAMP_SIDE, out); return true;
    case KxCAMA_FilmWidth:
        if (out) *static_cast<double*>(out) = d->filmWidth;
        return true;
    case KxCAMA_Projection: putInt(d->projection); return true;
    case KxCAMA_FilmSensitivity:
        if (out) *static_cast<double*>(out) = d->filmSensitivity;
        return true;
    case KxCAMA_AutoExposure: putInt((d->flags & KxCAMF_AUTOEXPOSURE) ? 1 : 0); return true;
    case KxCAMA_DepthOfField: putInt((d->flags & KxCAMF_DEPTHOFFIELD) ? 1 : 0); return true;
    case KxCAMA_NoVertPersp: putInt((d->flags & KxCAMF_NOVERTPERSP) ? 1 : 0); return true;
    case KxCAMA_Fstop:
        if (out) *static_cast<double*>(out) = d->fstop;
        return true;
    case KxCAMA_SafeWidth:
        if (out) *static_cast<double*>(out) = d->safeWidth;
        return true;
    case KxCAMA_SafeHeight:
        if (out) *static_cast<double*>(out) = d->safeHeight;
        return true;
    case KxCAMA_LensFlare:
        if (out) *static_cast<char**>(out) = d->lensFlare;
        return true;
    case KxCAMA_Flash:
        if (out) *static_cast<KxFLOATCOLOR3*>(out) = d->flash;
        return true;
    case KxCAMA_IsCurrent: putInt(d->current); return true;
    case KxPRIMA_Points:
        if (out) *static_cast<KxVECTOR**>(out) = d->points;
        return true;
    case KxPRIMA_PointCount:
    case KxPRIMA_CountU: putInt(4); return true;
    case KxPRIMA_PointSize: putInt(int32_t(sizeof(KxVECTOR))); return true;
    case KxPRIMA_PointsSelection:
        if (out) *static_cast<uint8_t**>(out) = d->pointWeights;
        return true;
    case KxPRIMA_ClosedU:
    case KxPRIMA_Dimensions:
    case KxPRIMA_CountV:
    case KxPRIMA_ComplexityU:
    case KxPRIMA_ComplexityV:
    case KxPRIMA_ComplexityW:
    case KxPRIMA_HasGeometry: putInt(1); return true;
    case KxPRIMA_ClosedV: putInt(0); return true;
    case KxPRIMA_FaceSelection: putInt(d->flags & KxCAMF_FACEHANDLES); return true;
    case KxPRIMA_PointSelection: putInt((d->flags & KxCAMF_POINTHANDLES) ? 1 : 0); return true;
    case KxPRIMA_DefaultObjectSpace: {
        if (!out) return true;
        const KxVECTOR& e = d->points[KxCAMP_EYE];
        KxVECTOR z = KxCamSub(d->points[KxCAMP_TARGET], e), u = KxCamSub(d->points[KxCAMP_UP], e);
        KxVECTOR x = KxCamCross(u, z), y = KxCamCross(z, x);
        KxCamNorm(&x);
        KxCamNorm(&y);
        KxCamNorm(&z);
        *static_cast<KxCOORDSYS*>(out) = KxCOORDSYS{e, x, y, z};
        return true;
    }
    case camUpHandleLength: {
        KxVECTOR up = KxCamToAbs(obj, d->points[KxCAMP_UP]);
        if (out) *static_cast<double*>(out) = VLen(&up);
        return true;
    }
    case KxRA_Icon:
        if (out) *static_cast<void**>(out) = KxShapeIcon(camInfo, camState);
        return true;
    default: return KxCamLensGet(obj, d, item->tag, out);
    }
}

int64_t camGet(KxClass* cl, void* obj, KxCamData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (camGetOne(obj, d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = camPtr(item);
    }
    return result;
}

// ---- life cycle ----

int64_t camCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, camInfo, camState);
    if (!o) return 0;
    KxCamData* d = static_cast<KxCamData*>(KxInstData(cl, o));
    camDefaults(d);
    d->lensFlare = camDupName("");
    if (!d->lensFlare) {
        KxObjectDelete(o);
        KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: no memory for a new camera");
    }
    if (args) camSet(cl, o, d, args, true);
    return camPtr(o);
}

int64_t camCopy(KxClass* cl, void* obj, KxCamData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxCamData* c = static_cast<KxCamData*>(KxInstData(cl, copy));
    if (c == d) return camPtr(copy);
    // The record came over bytewise: the name pointer is still this camera's.
    c->lensFlare = nullptr;
    c->lensFlare = camDupName(d->lensFlare ? d->lensFlare : "");
    if (!c->lensFlare) {
        KxObjectDelete(copy);
        KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: no memory for the copy's lens flare name");
    }
    return camPtr(copy);
}

int64_t camAssign(KxClass* cl, void* obj, KxCamData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* src = args;
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    if (!src || !KxObjectIsOfKind(src, KxCLID_CAMERA)) return 1;
    KxCamData* s = static_cast<KxCamData*>(KxInstData(cl, src));
    if (s == d) return 1;
    char* name = camDupName(s->lensFlare ? s->lensFlare : "");
    if (!name) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: no memory for the lens flare name");
    uint8_t pw[4], fw[4];
    memcpy(pw, d->pointWeights, 4);
    memcpy(fw, d->faceWeights, 4);
    char* old = d->lensFlare;
    *d = *s;
    memcpy(d->pointWeights, pw, 4);
    memcpy(d->faceWeights, fw, 4);
    d->lensFlare = name;
    if (old) KxFreeMem(old);
    return 1;
}

// ---- file ----

bool camWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}
bool camReadWord(void* f, uint16_t* v) {
    int16_t w = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &w)) return false;
    *v = uint16_t(w);
    return true;
}
bool camReadFloat(void* f, double* v) {
    return KxShapeReadFloat(f, v);
}
bool camReadVector(void* f, KxVECTOR* v) {
    return KxShapeReadPoints(f, v, 1);
}
bool camSkip(void* f, const char* layout) {
    for (const char* c = layout; *c; c++) {
        double x;
        int32_t l;
        if (*c == 'f' ? !camReadFloat(f, &x) : !KxShapeReadLong(f, &l)) return false;
    }
    return true;
}

int64_t camWrite(void* f, KxCamData* d) {
    bool ok = camWriteWord(f, d->flags) && camWriteWord(f, d->projection) &&
              KxShapeWriteFloat(f, d->filmSensitivity) && KxShapeWriteFloat(f, d->filmWidth) &&
              KxShapeWriteFloat(f, d->fstop) && camWriteWord(f, d->current) && KxColor3Write(&d->flash, f) &&
              KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, d->lensFlare ? d->lensFlare : const_cast<char*>("")) &&
              KxShapeWritePoints(f, &d->points[KxCAMP_EYE], 1) && KxShapeWriteFloat(f, d->safeWidth) &&
              KxShapeWriteFloat(f, d->safeHeight) && KxShapeWritePoints(f, &d->points[KxCAMP_TARGET], 1) &&
              KxShapeWritePoints(f, &d->points[KxCAMP_UP], 1) &&
              KxShapeWritePoints(f, &d->points[KxCAMP_SIDE], 1);
    if (!ok) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: cannot write the camera");
    return 1;
}

// Reads into a copy of the record; the camera takes it only when every field was read.
int64_t camRead(void* f, KxCamData* d, KxTagItem* tags) {
    int32_t v = KxVersionForClid(int32_t(KxCLID_CAMERA), tags);
    if (v < 0) v = 0;
    KxCamData n = *d;
    n.lensFlare = nullptr;
    double distance = 0;
    char* name = nullptr;
    auto cut = [&](int line) {
        if (name) KxFreeMem(name);
        KxErrPos("kxcamera", line);
        Kx_Error("kxcamera: camera data of version %d cut short", v);
        return int64_t(0);
    };
    if (!camReadWord(f, &n.flags) || !camReadWord(f, &n.projection) || !camReadFloat(f, &n.filmSensitivity) ||
        !camReadFloat(f, &n.filmWidth) || !camReadFloat(f, &n.fstop))
        return cut(__LINE__);
    // Fields of older layouts, read and dropped: f a float, l a 32-bit long.
    const char* old = v <= 1 ? "fffllffff" : v == 2 ? "fffllfff" : v <= 4 ? "ffllfff" : "";
    if (!camSkip(f, old)) return cut(__LINE__);
    if (!camReadWord(f, &n.current)) return cut(__LINE__);
    if (v < 4) {
        KxVECTOR dropped[4];
        if (!KxShapeReadPoints(f, dropped, 4)) return cut(__LINE__);
    }
    if (v >= 2 && !KxColor3Read(&n.flash, f)) return cut(__LINE__);
    if (v >= 4 && v <= 7 && !camReadFloat(f, &distance)) return cut(__LINE__);
    if (v >= 5) {
        char buf[camNameMax];
        buf[0] = 0;
        if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buf, KxFIA_Size, camNameMax, KxTAG_END) <= 0 ||
            KxSendMsgA3(f, KxFM_FERROR, 0, 0, nullptr))
            return cut(__LINE__);
        buf[camNameMax - 1] = 0;
        name = camDupName(buf);
        if (!name) return cut(__LINE__);
    }
    if (v >= 6) {
        KxVECTOR e;
        if (!camReadVector(f, &e)) return cut(__LINE__);
        n.points[KxCAMP_EYE] = e;
        n.points[KxCAMP_TARGET] = {e.x, e.y, e.z + distance};
        n.points[KxCAMP_UP] = {e.x, e.y + 0.5, e.z + 1};
        n.points[KxCAMP_SIDE] = {e.x + 0.5, e.y, e.z + 1};
    }
    if (v >= 7 && (!camReadFloat(f, &n.safeWidth) || !camReadFloat(f, &n.safeHeight))) return cut(__LINE__);
    if (v >= 8 && (!camReadVector(f, &n.points[KxCAMP_TARGET]) || !camReadVector(f, &n.points[KxCAMP_UP])))
        return cut(__LINE__);
    if (v >= 9 && !camReadVector(f, &n.points[KxCAMP_SIDE])) return cut(__LINE__);
    if (v < 10) n.flags |= KxCAMF_POINTHANDLES | KxCAMF_FACEHANDLES;
    // Stored values outside the setters' limits are brought back into them.
    n.filmSensitivity = n.filmSensitivity > 0 ? n.filmSensitivity : 0;
    n.filmWidth = camAtLeast(n.filmWidth, 1e-8);
    n.fstop = camAtLeast(n.fstop, 1e-8);
    n.safeWidth = camClamp01(n.safeWidth);
    n.safeHeight = camClamp01(n.safeHeight);
    for (KxVECTOR& p : n.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return cut(__LINE__);
    if (!std::isfinite(n.flash.r) || !std::isfinite(n.flash.g) || !std::isfinite(n.flash.b))
        n.flash = d->flash;
    n.lensFlare = name ? name : d->lensFlare;
    if (name && d->lensFlare) KxFreeMem(d->lensFlare);
    *d = n;
    return 1;
}

int64_t camFile(KxClass* cl, void* obj, KxCamData* d, uint32_t method, int64_t p1, int64_t p2,
                KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: no file object");
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    return method == KxRM_WRITE ? camWrite(f, d) : camRead(f, d, static_cast<KxTagItem*>(args));
}

int64_t camCallUpdate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (auto* target = reinterpret_cast<void*>(p1)) {
        for (uint32_t tag : {KxCAMA_AspectRatio, KxCAMA_Scale, KxCAMA_FocusingDistance})
            KxSendMsgA3(target, KxRM_UPDATE, camPtr(obj), p2, KxArgWord(tag));
    }
    return KxInheritA3(cl, obj, KxTTM_CALLUPDATE, p1, p2, args);
}

int64_t camClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                        bool* handled) {
    *handled = false;
    if (obj != cl || cl->hdr.clid != KxCLID_CAMERA) return 0;
    if (method == KxRCM_CLASSFREE) {
        *handled = true;
        KxAppCloseLocale(camState.app, camTexts, camTextCount);
        for (int32_t i = 0; i < camTextCount; i++)
            camTexts[i].text = const_cast<char*>(camDefaultTexts[i]);
        camState.icon = nullptr;
        camState.cl = nullptr;
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    }
    if (method == KxRCM_FREECACHE) {
        *handled = true;
        if (camState.icon) KxSendMsgA3(camState.icon, KxRM_UNREF, 0, 0, nullptr);
        camState.icon = nullptr;
        return 1;
    }
    return 0;
}

int64_t camDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = camClassMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return camCreate(cl, obj, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, camTable, &handled);
    if (handled) return r;
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<KxCamData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_DELETE:
        if (d->lensFlare) KxFreeMem(d->lensFlare);
        d->lensFlare = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return camSet(cl, obj, d, args, false);
    case KxRM_GET: return camGet(cl, obj, d, args);
    case KxRM_READ:
    case KxRM_WRITE: return camFile(cl, obj, d, method, p1, p2, args);
    case KxRM_COPY: return camCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return camAssign(cl, obj, d, p1, p2, args);
    case KxTTM_CALLUPDATE: return camCallUpdate(cl, obj, p1, p2, args);
    case KxCAMM_SETPOINTLOCAL:
    case KxCAMM_GETPOINTLOCAL: {
        if (p1 < 0 || p1 > 3 || !args) return 0;
        auto* v = static_cast<KxVECTOR*>(args);
        if (method == KxCAMM_SETPOINTLOCAL)
            d->points[p1] = *v;
        else
            *v = d->points[p1];
        return 1;
    }
    default: break;
    }
    r = KxCamEditMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxCamRenderMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KxCamData* KxCamDataOf(void* obj) {
    return camState.cl ? static_cast<KxCamData*>(KxInstData(camState.cl, obj)) : nullptr;
}

void KxCamPrepare(void* obj, uint32_t tag) {
    uint32_t tags[4];
    int32_t n = camAnnounced(tag, tags);
    for (int32_t i = 0; i < n; i++) {
        int32_t type = n == 1 && tags[0] == tag ? camTagType(tag) : 0;
        if (type)
            KxShapePrepTyped(obj, tags[i], type);
        else
            KxShapePrep(obj, tags[i]);
    }
}

void KxCamConfirm(void* obj, uint32_t tag) {
    uint32_t tags[4];
    int32_t n = camAnnounced(tag, tags);
    for (int32_t i = 0; i < n; i++)
        KxShapeChanged(obj, tags[i]);
}

KX_API int32_t KxRegisterCameraClass(KxApp* app) {
    if (camState.cl && KxClassFind(KxCLID_CAMERA) == camState.cl) return 1;
    if (!KxRegisterLevelClass(app)) return 0;
    if (!KxRegisterPFlareClass(app)) return 0;
    camState.app = app;
    camState.icon = nullptr;
    for (int32_t i = 0; i < camTextCount; i++)
        if (!camTexts[i].text) camTexts[i].text = const_cast<char*>(camDefaultTexts[i]);
    KxAppOpenLocale(app, "kxobj", "kxcamera", camTexts, camTextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_CAMERA, camDispatcher,
                                int32_t(sizeof(KxCamData)), KxRCA_Name, "kxcamera", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_DisplayName,
                                camTexts[2].text, KxRCA_Version, KxCAMERA_VERSION, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != camDispatcher) {
        KxAppCloseLocale(app, camTexts, camTextCount);
        for (int32_t i = 0; i < camTextCount; i++)
            camTexts[i].text = const_cast<char*>(camDefaultTexts[i]);
        camState.app = nullptr;
        KX_FAIL("kxcamera", __LINE__, 0, "kxcamera: cannot create class %d with superclass %d",
                int32_t(KxCLID_CAMERA), int32_t(KxCLID_LEVEL));
    }
    camState.cl = cl;
    return 1;
}
