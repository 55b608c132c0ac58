// Point light: light from one point in every direction; also the ambient light (type 1) and, with a
// size and a quality, a sampled sphere light. Its shadow maps are the six faces of a cube.
#include <cmath>
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxfrio.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxttagids.h"
#include "kxlightint.h"

namespace {

struct LspData {
    KxVECTOR center;
    uint8_t weight;
    uint8_t type;
    uint16_t quality;
    double size;
};

int64_t lspDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry lspTexts[] = {
    {"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}, {"DefaultAmbientName", nullptr, 0}};
const char* const lspDefaultTexts[] = {"Light point", "Light Point", "Ambient Light"};

// The type's range 0 to 1 (flag 0x10000) has no field in the kernel's descriptor.
const KxTagDescr lspTable[] = {
    {"Center", KxLSPA_Center, 10, 2, 0, 0, 0, 0, 0},
    {"Size", KxLSPA_Size, 2, 2, 0, 0, 0, 0, 0},
    {"Quality", KxLSPA_Quality, 1, 2, 0, 0, 0, 0, 0},
    {"Type", KxLSPA_Type, 1, 2, 0, 0, 0, 0, 0},
    {"Points", KxPRIMA_Points, 10, 0x240, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize,
     KxPRIMA_PointsSelection},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxShapeRegFn lspPrerequisites[] = {KxRegisterFRLightPointClass,
                                         KxRegisterFR3DLightClass,
                                         KxRegisterFRAmbientLightClass,
                                         KxRegisterPreImageSpecClass,
                                         KxRegisterZChannelClass,
                                         KxRegisterTransparencyChannelClass,
                                         KxRegisterIlmChannelClass,
                                         KxRegisterMPShadowMapClass,
                                         KxRegisterMPEvaluateMapCoordinatesClass,
                                         KxRegisterFrMapPyramidClass,
                                         nullptr};

const KxLightClassInfo lspInfo = {{KxCLID_LIGHTPOINT, "kxlsp", "pointlight", KxLIGHTPOINT_VERSION,
                                   int32_t(sizeof(LspData)), lspDispatcher, lspTexts, lspDefaultTexts,
                                   lspTable, "kxobj/cllsp", lspPrerequisites},
                                  3,
                                  true};
KxShapeClassState lspState;
KxLightChannelNames lspChannels;

inline int64_t lspPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline LspData* lspData(KxClass* cl, void* obj) {
    return static_cast<LspData*>(KxInstData(cl, obj));
}

KxVECTOR lspAbsCenter(void* obj, const LspData* d) {
    KxVECTOR c = d->center;
    KxShapeToAbs(obj, &c);
    return c;
}

double lspFalloffRadius(void* obj) {
    double r = 0;
    KxGetAttrs(obj, KxLSA_FalloffRadius, &r, KxTAG_END);
    return r;
}

// Own attributes of SET and create; the refresh comes once after the list.
int64_t lspApply(KxClass* cl, void* obj, LspData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    bool refresh = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxLSPA_Center: {
            auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
            if (!v) break;
            KxShapePrepTyped(obj, item->tag, 10);
            KxVECTOR p = *v;
            KxShapeToObj(obj, &p);
            d->center = p;
            KxShapeChanged(obj, item->tag);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            refresh = true;
            break;
        }
        case KxLSPA_Ray: {
            auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
            if (!v) break;
            KxVECTOR c = lspAbsCenter(obj, d), diff;
            VSub(&diff, v, &c);
            double r = VLen(&diff);
            KxTagItem set = {KxLSA_FalloffRadius, 0, lspPtr(&r)};
            KxInheritTag(cl, obj, KxRM_SET, &set);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            refresh = true;
            break;
        }
        case KxLSPA_Type:
            KxShapePrepTyped(obj, item->tag, 1);
            d->type = uint8_t(item->value & 0xff);
            KxShapeChanged(obj, item->tag);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            refresh = true;
            break;
        case KxLSPA_Size: {
            auto* v = reinterpret_cast<const double*>(item->value);
            if (!v) break;
            KxShapePrepTyped(obj, item->tag, 2);
            d->size = *v >= 0 ? *v : 0; // NaN too
            KxShapeChanged(obj, item->tag);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            refresh = true;
            break;
        }
        case KxLSPA_Quality:
            KxShapePrepTyped(obj, item->tag, 1);
            d->quality = uint16_t(item->value & 0xffff);
            KxShapeChanged(obj, item->tag);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            break;
        case KxPRIMA_Points: {
            auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
            if (!v) break;
            KxShapePrepTyped(obj, KxLSPA_Center, 10);
            d->center = v[0];
            KxShapeChanged(obj, KxLSPA_Center);
            refresh = true;
            break;
        }
        case KxLSA_FalloffRadius:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = lspPtr(item);
            refresh = true;
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = lspPtr(item);
        }
    }
    if (refresh) KxLightRefresh(obj);
    return result;
}

int64_t lspGet(KxClass* cl, void* obj, LspData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxLSPA_Center:
            if (a) *static_cast<KxVECTOR*>(a) = lspAbsCenter(obj, d);
            break;
        case KxLSPA_Ray:
            if (a) {
                KxVECTOR c = lspAbsCenter(obj, d);
                c.x += lspFalloffRadius(obj);
                *static_cast<KxVECTOR*>(a) = c;
            }
            break;
        case KxLSPA_Type: KxShapePutInt(item, d->type); break;
        case KxLSPA_Size: KxShapePutDouble(item, d->size); break;
        case KxLSPA_Quality: KxShapePutInt(item, d->quality); break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = &d->center;
            break;
        case KxLSA_HotPoint:
            if (d->type != 0) {
                result = lspPtr(item);
            } else if (a) {
                *static_cast<KxVECTOR*>(a) = lspAbsCenter(obj, d);
            }
            break;
        case KxLSA_ShadowMapSupported:
        case KxPRIMA_Dimensions:
        case KxPRIMA_PointCount:
        case KxPRIMA_HasGeometry: KxShapePutInt(item, 1); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_ComplexityU:
        case KxPRIMA_ComplexityV:
        case KxPRIMA_ComplexityW: KxShapePutInt(item, 4); break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = &d->weight;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                KxCSIdentity(cs);
                cs->origin = d->center;
            }
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(lspInfo.shape, lspState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = lspPtr(item);
        }
    }
    return result;
}

// Stored after the base: centre, type, quality, size (version 4). Versions 2 and 3 keep the type in a
// word; versions 0 and 1 also a second point whose distance was the falloff radius, version 0 no
// quality and size. Before version 3 a type of 2 meant an ambient light lighting diffusely only.
int64_t lspRead(KxClass* cl, void* obj, LspData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlsp", __LINE__, 0, "kxlsp: no file to read %s from", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_LIGHTPOINT), static_cast<KxTagItem*>(args));
    LspData n = *d;
    KxVECTOR second{0, 0, 0};
    int16_t word = 0;
    bool ok = KxVectorRead(&n.center, f) != 0;
    if (ok && version <= 1) ok = KxVectorRead(&second, f) != 0;
    if (ok && version >= 4) {
        ok = KxShapeReadByte(f, &n.type);
    } else if (ok) {
        ok = KxSendMsgA3(f, KxFM_READWORD, 0, 0, &word) != 0;
        n.type = uint8_t(word & 0xff);
    }
    if (ok && version >= 1) {
        int16_t q = 0;
        ok = KxSendMsgA3(f, KxFM_READWORD, 0, 0, &q) && KxShapeReadFloat(f, &n.size);
        n.quality = uint16_t(q);
    }
    if (!ok)
        KX_FAIL("kxlsp", __LINE__, 0, "kxlsp: the stored light %s (version %d) is cut short",
                KxLightName(obj), version);
    if (!(n.size >= 0)) n.size = 0;
    *d = n;
    if (version <= 1) {
        KxVECTOR diff;
        VSub(&diff, &second, &d->center);
        double r = VLen(&diff);
        KxTagItem set = {KxLSA_FalloffRadius, 0, lspPtr(&r)};
        KxInheritTag(cl, obj, KxRM_SET, &set);
    }
    if (version < 3 && d->type == 2) {
        d->type = 1;
        KxTagItem diffuse = {KxLSA_DiffuseOnly, 0, 1};
        KxInheritTag(cl, obj, KxRM_SET, &diffuse);
    }
    return 1;
}

int64_t lspWrite(KxClass* cl, void* obj, LspData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlsp", __LINE__, 0, "kxlsp: no file to write %s to", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    bool ok = KxVectorWrite(&d->center, f) && KxShapeWriteByte(f, d->type) &&
              KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->quality)) && KxShapeWriteFloat(f, d->size);
    if (!ok) KX_FAIL("kxlsp", __LINE__, 0, "kxlsp: cannot write the light %s", KxLightName(obj));
    return 1;
}

// A sphere of radius max(size, 1e-8) around the centre.
int64_t lspEvaluate(void* obj, LspData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out)
        KX_FAIL("kxlsp", __LINE__, 0, "kxlsp: evaluation of %s without a point", KxLightName(obj));
    double r = d->size > 1e-8 ? d->size : 1e-8;
    double a = uv[0] * 2 * 3.1415926536, b = uv[1] * 3.1415926536;
    KxVECTOR off{std::sin(b) * std::cos(a) * r, std::sin(b) * std::sin(a) * r, std::cos(b) * r};
    if (p1 == 0) {
        KxVECTOR c = lspAbsCenter(obj, d);
        VAdd(out, &off, &c);
    } else if (p1 == 1 || p1 == 2) {
        KxShapeToObjL(obj, &off);
        VAdd(out, &off, &d->center);
        if (p1 == 2) KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, out);
    } else {
        *out = off;
    }
    return 1;
}

int64_t lspTransform(KxClass* cl, void* obj, LspData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) return 0;
    auto* req = static_cast<KxTRANSFORM*>(args);
    if (req && (req->flags & 0x2 || (req->flags & 0x4 && d->weight > 0))) {
        KxShapePrepTyped(obj, KxLSPA_Center, 10);
        KxVECTOR p = lspAbsCenter(obj, d), q = p;
        if (req->pointRoutine) req->pointRoutine(&q, &req->matrix, &p);
        if (!(req->flags & 0x2)) VInterpolate(&q, d->weight / 255.0, &p, &q);
        KxShapeToObj(obj, &q);
        d->center = q;
        KxShapeChanged(obj, KxLSPA_Center);
    }
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, KxLSPA_Center, 0);
    return 1;
}

int64_t lspSetPoint(void* obj, LspData* d, int64_t p1, KxMsgArgs args) {
    if (p1 != 0 || !args) return 0;
    KxShapePrepTyped(obj, KxLSPA_Center, 10);
    KxVECTOR p = *static_cast<KxVECTOR*>(args);
    KxShapeToObj(obj, &p);
    d->center = p;
    KxLightRefresh(obj);
    KxShapeChanged(obj, KxLSPA_Center);
    return 1;
}

int64_t lspPointsChanged(void* obj, LspData* d) {
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4 && d->weight)
        KxShapeChanged(obj, KxLSPA_Center);
    KxLightRefresh(obj);
    KxShapeReportOne(obj, KxLSPA_Center, 0);
    return lspPtr(obj);
}

int64_t lspBeginRender(KxClass* cl, void* obj, LspData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxVECTOR c = lspAbsCenter(obj, d);
    double size = d->size;
    int32_t shadow = 0, resolution = 0;
    KxGetAttrs(obj, KxLSA_CastShadow, &shadow, KxLSA_MapResolution, &resolution, KxTAG_END);
    int64_t more = args ? KxTAG_MORE : KxTAG_END;
    KxTagItem point[] = {
        {KxFRLSPA_Center, 0, lspPtr(&c)}, {uint32_t(more), 0, lspPtr(args)}, {KxTAG_END, 0, 0}};
    KxTagItem ambient[] = {
        {KxFRLSAA_Center, 0, lspPtr(&c)}, {uint32_t(more), 0, lspPtr(args)}, {KxTAG_END, 0, 0}};
    KxTagItem sphere[] = {{KxFRLS3A_Center, 0, lspPtr(&c)},
                          {KxFRLS3A_Size, 0, lspPtr(&size)},
                          {KxFRLS3A_Sampling, 0, d->quality},
                          {uint32_t(more), 0, lspPtr(args)},
                          {KxTAG_END, 0, 0}};
    int64_t clid = p2;
    KxTagItem* tags = nullptr;
    if (d->type != 0) {
        if (!clid) clid = KxCLID_FRAMBIENTLIGHT;
        tags = ambient;
    } else if (!clid) {
        bool plain = d->quality == 0 || !(d->size >= 1e-8) || (shadow == 2 && resolution > 1);
        clid = plain ? KxCLID_FRLIGHTPOINT : KxCLID_FR3DLIGHT;
        tags = plain ? point : sphere;
    } else {
        tags = shadow != 0 ? point : sphere;
    }
    return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, clid, tags);
}

// The six faces of a cube around the light, on the light's own axes.
int64_t lspShadowMaps(void* obj, LspData* d, KxMsgArgs args) {
    KxShadowMapRequest req{};
    req.light = obj;
    req.app = lspState.app;
    req.channels = &lspChannels;
    req.spot = false;
    req.center = lspAbsCenter(obj, d);
    req.frame.origin = req.center;
    req.frame.xaxis = KxVECTOR{1, 0, 0};
    req.frame.yaxis = KxVECTOR{0, 1, 0};
    req.frame.zaxis = KxVECTOR{0, 0, 1};
    KxShapeToAbsL(obj, &req.frame.xaxis);
    KxShapeToAbsL(obj, &req.frame.yaxis);
    KxShapeToAbsL(obj, &req.frame.zaxis);
    KxCsNormalize(&req.frame);
    req.size = d->size;
    req.h = 1.6;
    req.direction = req.frame.zaxis;
    return KxShadowMapsRender(req, static_cast<KxTagItem*>(args));
}

int64_t lspCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t type = KxTagVal(static_cast<KxTagItem*>(args), KxLSPA_Type, 0);
    const char* stem = KxLightText(lspInfo, (type & 0xff) == 1 ? 2 : 0);
    void* o = KxLightCreate(cl, obj, p1, p2, args, stem, lspState);
    if (!o) return 0;
    LspData* d = lspData(cl, o);
    d->size = 0.1;
    lspApply(cl, o, d, args, true);
    return lspPtr(o);
}

int64_t lspDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxLightClassMessage(cl, obj, method, p1, p2, args, lspInfo, lspState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return lspCreate(cl, obj, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, lspTable, &handled);
    if (handled) return r;
    if (KxLightIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    LspData* d = lspData(cl, obj);
    r = KxLightHandleMessage(obj, method, p1, p2, &d->weight, 1, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_SET: return lspApply(cl, obj, d, args, false);
    case KxRM_GET: return lspGet(cl, obj, d, args);
    case KxRM_READ: return lspRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return lspWrite(cl, obj, d, p1, p2, args);
    case KxRM_TRANSFORM: return lspTransform(cl, obj, d, p1, p2, args);
    case KxRM_COPY: return KxShapeCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(LspData)), "kxlsp");
    case KxTTM_CALLUPDATE: {
        const uint32_t tags[] = {KxLSPA_Center, KxLSPA_Ray};
        KxShapeCallUpdate(cl, obj, p1, p2, args, tags, 2);
        return 1;
    }
    case KxPRIMM_EVALUATE: return lspEvaluate(obj, d, p1, p2, args);
    case KxPRIMM_NORMAL: return KxInheritA3(cl, obj, method, int32_t(p1), p2, args);
    case KxPRIMM_ENUMHANDLES: return KxLightEnumHandles(obj, args, &d->center, 1);
    case KxPRIMM_BEGINRENDER: return lspBeginRender(cl, obj, d, p1, p2, args);
    case KxPRIMM_SETPOINT: return lspSetPoint(obj, d, p1, args);
    case KxPRIMM_POINTSCHANGED: return lspPointsChanged(obj, d);
    case KxLSM_RENDERSHADOWMAPS: return lspShadowMaps(obj, d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterLightPointClass(KxApp* app) {
    if (lspState.cl && KxClassFind(KxCLID_LIGHTPOINT) == lspState.cl) return 1;
    return KxLightRegister(app, lspInfo, lspState, &lspChannels);
}
