// Camera backdrop: a rectangle below a camera that fills the camera's view at a set distance in
// front of the eye; rendered as a backdrop surface.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxcamera.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxtubeids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

struct CbdData {
    double distance;
};

int64_t cbdDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry cbdTexts[] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};
const char* const cbdDefaultTexts[] = {"backdrop", "Backdrop"};

const KxTagDescr cbdTable[] = {
    {"Distance", KxCBACKDROPA_Distance, 2, 2, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int32_t cbdRegisterSurface(KxApp* app) {
    return KxRegisterSurfaceBackdropClass(app);
}
const KxShapeRegFn cbdPrerequisites[] = {cbdRegisterSurface, nullptr};

const KxShapeClassInfo cbdInfo = {
    KxCLID_CAMERABACKDROP, "kxcbckdr", "backdrop",      0,        int32_t(sizeof(CbdData)),
    cbdDispatcher,         cbdTexts,   cbdDefaultTexts, cbdTable, "kxobj/clcbckdr",
    cbdPrerequisites};
KxShapeClassState cbdState;
char cbdChannelName[256]; // class name of the UV coordinate channel, kept at registration

inline int64_t cbdPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline CbdData* cbdData(KxClass* cl, void* obj) {
    return static_cast<CbdData*>(KxInstData(cl, obj));
}

// The distance of one SET or CREATE item; a value that is not a finite number is not taken.
void cbdStore(void* obj, CbdData* d, const KxTagItem* item, bool notify) {
    auto* v = reinterpret_cast<const double*>(item->value);
    KxShapePrepTyped(obj, KxCBACKDROPA_Distance, 2);
    if (v && std::isfinite(*v)) d->distance = *v;
    if (notify) KxShapeReportOne(obj, KxCBACKDROPA_Distance, item->value);
    KxShapeChanged(obj, KxCBACKDROPA_Distance);
}

int64_t cbdSet(KxClass* cl, void* obj, CbdData* d, KxMsgArgs args) {
    int64_t result = 0;
    bool changed = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxCBACKDROPA_Distance) {
            cbdStore(obj, d, item, true);
            changed = true;
        } else if (KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = cbdPtr(item);
        }
    }
    if (changed) KxShapeUpdateWire(obj);
    return result;
}

int64_t cbdGet(KxClass* cl, void* obj, CbdData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxCBACKDROPA_Distance: KxShapePutDouble(item, d->distance); break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxRA_Icon:
            if (item->value) *reinterpret_cast<void**>(item->value) = KxShapeIcon(cbdInfo, cbdState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = cbdPtr(item);
        }
    }
    return result;
}

int64_t cbdCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, cbdInfo, cbdState);
    if (!o) return 0;
    CbdData* d = cbdData(cl, o);
    d->distance = 1.0;
    if (KxTagItem* item = KxTagFind(KxCBACKDROPA_Distance, static_cast<KxTagItem*>(args))) {
        cbdStore(o, d, item, false);
        KxShapeUpdateWire(o);
    }
    return cbdPtr(o);
}

int64_t cbdFile(KxClass* cl, void* obj, CbdData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxcbckdr", __LINE__, 0, "kxcbckdr: no file object");
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (method == KxRM_WRITE) {
        if (!KxShapeWriteFloat(f, d->distance))
            KX_FAIL("kxcbckdr", __LINE__, 0, "kxcbckdr: cannot write the backdrop");
        return 1;
    }
    double v = 0;
    if (!KxShapeReadFloat(f, &v)) KX_FAIL("kxcbckdr", __LINE__, 0, "kxcbckdr: backdrop data cut short");
    if (!std::isfinite(v)) KX_FAIL("kxcbckdr", __LINE__, 0, "kxcbckdr: the stored distance is not a number");
    d->distance = v;
    return 1;
}

void* cbdCamera(void* obj) {
    void* at = obj;
    for (int32_t guard = 0; guard < 100000; guard++) {
        void* parent = nullptr;
        KxGetAttrs(at, KxPRIMA_Parent, &parent, KxTAG_END);
        if (!parent) return nullptr;
        if (KxObjectIsOfKind(parent, KxCLID_CAMERA)) return parent;
        at = parent;
    }
    return nullptr;
}

int64_t cbdEvaluate(void* obj, CbdData* d, int64_t space, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxcbckdr", __LINE__, 0, "kxcbckdr: evaluation without parameters or result");
    *out = KxVECTOR{0, 0, 0};
    void* camera = cbdCamera(obj);
    if (!camera) return 0;
    KxCOORDSYS cs{};
    double scale = 1, aspect = 1;
    int32_t projection = 0;
    KxGetAttrs(camera, KxCAMA_CoordSys, &cs, KxCAMA_Scale, &scale, KxCAMA_Projection, &projection,
               KxCAMA_AspectRatio, &aspect, KxTAG_END);
    double f = (projection == 0 ? d->distance : 1) / scale;
    double a = f * (0.5 - uv[0]), b = f * aspect * (0.5 - uv[1]);
    KxVECTOR p{cs.origin.x + cs.xaxis.x * a + cs.yaxis.x * b + cs.zaxis.x * d->distance,
               cs.origin.y + cs.xaxis.y * a + cs.yaxis.y * b + cs.zaxis.y * d->distance,
               cs.origin.z + cs.xaxis.z * a + cs.yaxis.z * b + cs.zaxis.z * d->distance};
    if (space == 1) {
        KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
    } else if (space == 2) {
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent) KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
    }
    *out = p;
    return 1;
}

int64_t cbdBeginSurface(KxClass* cl, void* obj, CbdData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxSBACKDROPA_Distance, 0, cbdPtr(&d->distance)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, cbdPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDERSURFACE, p1, p2 ? p2 : KxCLID_SBACKDROP, tags);
}

int64_t cbdDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, cbdInfo, cbdState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return cbdCreate(cl, obj, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, cbdTable, &handled);
    if (handled) return r;
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    CbdData* d = cbdData(cl, obj);
    switch (method) {
    case KxRM_SET: return cbdSet(cl, obj, d, args);
    case KxRM_GET: return cbdGet(cl, obj, d, args);
    case KxRM_READ:
    case KxRM_WRITE: return cbdFile(cl, obj, d, method, p1, p2, args);
    case KxRM_ASSIGN:
        if (args && KxObjectIsOfKind(args, KxCLID_CAMERABACKDROP)) d->distance = cbdData(cl, args)->distance;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_PRECONCATMATRIX:
    case KxPRIMM_POSTCONCATMATRIX: return 0;
    case KxPRIMM_MATRIXCHANGED: KxShapeUpdateWire(obj); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_EVALUATE: return cbdEvaluate(obj, d, p1, p2, args);
    case KxPRIMM_BEGINRENDERSURFACE: return cbdBeginSurface(cl, obj, d, p1, p2, args);
    case KxPRIMM_ENDRENDERSURFACE: return KxInheritA3(cl, obj, method, p1, p2 ? p2 : KxCLID_SBACKDROP, args);
    case KxPRIMM_RENDERUVMAP:
    case KxPRIMM_RENDERCAUSTICSMAP: return KxInheritA3(cl, obj, method, p1, p2 ? p2 : KxCLID_FRMAPLSC, args);
    case KxPRIMM_ISPARENTDEPENDENT: return args && KxObjectIsOfKind(args, KxCLID_CAMERA) ? 1 : 0;
    case KxPRIMM_HASPOINTWISERENDERPROPERTY:
        return args && cbdChannelName[0] && strcmp(static_cast<const char*>(args), cbdChannelName) == 0 ? 1
                                                                                                        : 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCameraBackDropClass(KxApp* app) {
    if (cbdState.cl && KxClassFind(KxCLID_CAMERABACKDROP) == cbdState.cl) return 1;
    if (!KxShapeRegister(app, cbdInfo, cbdState)) return 0;
    const char* name = nullptr;
    KxGetClassAttrs(KxCLID_LSCCHANNEL, KxRCA_Name, &name, KxTAG_END);
    cbdChannelName[0] = 0;
    if (name) snprintf(cbdChannelName, sizeof cbdChannelName, "%s", name);
    return 1;
}
