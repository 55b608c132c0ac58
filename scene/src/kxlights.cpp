// Light source base: intensity, falloff and shadow settings every light shares, stored after the level,
// and the hand-over of a light to the render engine as a render light.
#include <cmath>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxlightint.h"

namespace {

constexpr double lsMinRadius = 1e-8;
constexpr int32_t lsMinResolution = 50;

struct LsData {
    double intensity;
    double falloffRadius;
    uint8_t shadowType;
    uint8_t flags;
    int32_t falloff;
    int32_t mapResolution;
};

int64_t lsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxTagDescr lsTable[] = {
    {"Intensity", KxLSA_Intensity, 2, 2, 0, 0, 0, 0, 0},
    {"Shadow type", KxLSA_CastShadow, 1, 2, 0, 0, 0, 0, 0},
    {"Fall off", KxLSA_Falloff, 1, 2, 0, 0, 0, 0, 0},
    {"Falloff Radius", KxLSA_FalloffRadius, 2, 2, 0, 0, 0, 0, 0},
    {"Material Sensitive", KxLSA_MaterialSensitive, 17, 2, 0, 0, 0, 0, 0},
    {"Illuminates Volume", KxLSA_VolumeLighting, 17, 2, 0, 0, 0, 0, 0},
    {"Diffuse Only", KxLSA_DiffuseOnly, 17, 2, 0, 0, 0, 0, 0},
    {"StaticShadowMap", KxLSA_StaticMap, 17, 2, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// No catalog of its own: the info carries only the icon.
KxStringEntry lsTexts[] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};
const char* const lsDefaultTexts[] = {"Light source", "Light source"};
const KxShapeClassInfo lsInfo = {KxCLID_LIGHTSOURCE,
                                 "kxlights",
                                 "kxlights",
                                 KxLIGHTSOURCE_VERSION,
                                 int32_t(sizeof(LsData)),
                                 lsDispatcher,
                                 lsTexts,
                                 lsDefaultTexts,
                                 lsTable,
                                 "kxobj/cllight",
                                 nullptr};
KxShapeClassState lsState;

inline int64_t lsPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline LsData* lsData(KxClass* cl, void* obj) {
    return static_cast<LsData*>(KxInstData(cl, obj));
}

// The type id an animatable attribute is prepared with; 0 for the others.
int32_t lsAnimType(uint32_t tag) {
    switch (tag) {
    case KxLSA_Intensity:
    case KxLSA_FalloffRadius: return 2;
    case KxLSA_Falloff:
    case KxLSA_CastShadow: return 1;
    case KxLSA_MaterialSensitive:
    case KxLSA_VolumeLighting:
    case KxLSA_DiffuseOnly:
    case KxLSA_StaticMap: return 17;
    default: return 0;
    }
}

void lsSetFlag(LsData* d, uint8_t bit, int64_t on) {
    d->flags = on ? uint8_t(d->flags | bit) : uint8_t(d->flags & ~bit);
}

// Stores one own attribute; false when the tag is not one.
bool lsStore(LsData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxLSA_Intensity:
        if (auto* v = reinterpret_cast<const double*>(item->value)) d->intensity = *v;
        return true;
    case KxLSA_FalloffRadius:
        if (auto* v = reinterpret_cast<const double*>(item->value)) d->falloffRadius = *v;
        return true;
    case KxLSA_Falloff: d->falloff = int32_t(item->value); return true;
    case KxLSA_CastShadow: d->shadowType = uint8_t(item->value & 0xff); return true;
    case KxLSA_MapResolution: {
        int32_t r = int32_t(item->value);
        d->mapResolution = r < lsMinResolution ? lsMinResolution : r;
        return true;
    }
    case KxLSA_MaterialSensitive: lsSetFlag(d, KxLSF_MATERIALSENSITIVE, int32_t(item->value)); return true;
    case KxLSA_VolumeLighting: lsSetFlag(d, KxLSF_VOLUMELIGHTING, int32_t(item->value)); return true;
    case KxLSA_DiffuseOnly: lsSetFlag(d, KxLSF_DIFFUSEONLY, int32_t(item->value)); return true;
    case KxLSA_StaticMap: lsSetFlag(d, KxLSF_STATICMAP, int32_t(item->value)); return true;
    default: return false;
    }
}

// The mass is never changed: the item is answered as a GET; unanswered, it reads 0.
bool lsMassItem(KxClass* cl, void* obj, const KxTagItem* item) {
    KxTagItem get = *item;
    if (!KxInheritTag(cl, obj, KxRM_GET, &get)) return false;
    if (auto* v = reinterpret_cast<double*>(item->value)) *v = 0;
    return true;
}

// Applies the own attributes of the list; at create (creating) the other items are left alone.
int64_t lsApply(KxClass* cl, void* obj, LsData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPRIMA_Mass) {
            if (lsMassItem(cl, obj, item)) result = lsPtr(item);
            continue;
        }
        int32_t type = lsAnimType(item->tag);
        if (type) KxShapePrepTyped(obj, item->tag, type);
        if (!lsStore(d, item)) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = lsPtr(item);
            continue;
        }
        if (creating) {
            if (type) KxShapeChanged(obj, item->tag);
        } else if (item->tag == KxLSA_FalloffRadius) {
            KxShapeReportOne(obj, item->tag, item->value);
            KxShapeChanged(obj, item->tag);
        } else {
            if (type) KxShapeChanged(obj, item->tag);
            KxShapeReportOne(obj, item->tag, item->value);
        }
    }
    return result;
}

int64_t lsGet(KxClass* cl, void* obj, LsData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxLSA_Intensity: KxShapePutDouble(item, d->intensity); break;
        case KxLSA_FalloffRadius:
            KxShapePutDouble(item, d->falloffRadius);
            if (!(d->falloffRadius >= lsMinRadius)) d->falloffRadius = lsMinRadius;
            break;
        case KxLSA_Falloff: KxShapePutInt(item, d->falloff); break;
        case KxLSA_CastShadow: KxShapePutInt(item, d->shadowType); break;
        case KxLSA_MapResolution: KxShapePutInt(item, d->mapResolution); break;
        case KxLSA_MaterialSensitive:
            KxShapePutInt(item, (d->flags & KxLSF_MATERIALSENSITIVE) ? 1 : 0);
            break;
        case KxLSA_VolumeLighting: KxShapePutInt(item, (d->flags & KxLSF_VOLUMELIGHTING) ? 1 : 0); break;
        case KxLSA_DiffuseOnly: KxShapePutInt(item, (d->flags & KxLSF_DIFFUSEONLY) ? 1 : 0); break;
        case KxLSA_StaticMap: KxShapePutInt(item, (d->flags & KxLSF_STATICMAP) ? 1 : 0); break;
        case KxLSA_ShadowMapSupported:
        case KxPRIMA_VolumeDefined: KxShapePutInt(item, 0); break;
        case KxLSA_Material:
            if (item->value) *reinterpret_cast<void**>(item->value) = nullptr;
            break;
        case KxLSA_HotPoint: result = lsPtr(item); break; // a light without a position has none
        case KxRA_Icon:
            if (item->value) *reinterpret_cast<void**>(item->value) = KxShapeIcon(lsInfo, lsState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = lsPtr(item);
        }
    }
    return result;
}

// Stored after the level: intensity, falloff, flags, falloff radius, map resolution, shadow type.
int64_t lsWrite(KxClass* cl, void* obj, LsData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlights", __LINE__, 0, "kxlights: no file to write %s to", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    bool ok = KxShapeWriteFloat(f, d->intensity) && KxShapeWriteLong(f, d->falloff) &&
              KxShapeWriteByte(f, d->flags) && KxShapeWriteFloat(f, d->falloffRadius) &&
              KxShapeWriteLong(f, d->mapResolution) && KxShapeWriteByte(f, d->shadowType);
    if (!ok) KX_FAIL("kxlights", __LINE__, 0, "kxlights: cannot write the light %s", KxLightName(obj));
    return 1;
}

// Older layouts: version 2 without resolution and shadow type, versions 0 and 1 also without the
// radius; the flags were 4 bytes there and bit 1 said ray-traced shadows. The fields change together,
// only when the whole record was read.
int64_t lsRead(KxClass* cl, void* obj, LsData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlights", __LINE__, 0, "kxlights: no file to read %s from", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_LIGHTSOURCE), static_cast<KxTagItem*>(args));
    LsData n = *d;
    bool ok = KxShapeReadFloat(f, &n.intensity) && KxShapeReadLong(f, &n.falloff);
    if (ok && version >= 3) {
        ok = KxShapeReadByte(f, &n.flags) && KxShapeReadFloat(f, &n.falloffRadius) &&
             KxShapeReadLong(f, &n.mapResolution) && KxShapeReadByte(f, &n.shadowType);
    } else if (ok) {
        int32_t flags = 0;
        ok = KxShapeReadLong(f, &flags);
        if (ok && version == 2) ok = KxShapeReadFloat(f, &n.falloffRadius);
        n.flags = uint8_t(flags & 0xff);
        n.shadowType = (n.flags & KxLSF_CASTSHADOWS) ? 1 : 0;
    }
    if (!ok)
        KX_FAIL("kxlights", __LINE__, 0, "kxlights: the stored light %s (version %d) is cut short",
                KxLightName(obj), version);
    *d = n;
    return 1;
}

int64_t lsBeginRender(void* obj, LsData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* engine = KxShapeEngine(p1);
    if (!engine)
        KX_FAIL("kxlights", __LINE__, 0, "kxlights: no render engine for the light %s", KxLightName(obj));
    KxVECTOR color{1, 1, 1};
    KxGetAttrs(obj, KxPRIMA_Color, &color, KxTAG_END);
    color.x *= d->intensity;
    color.y *= d->intensity;
    color.z *= d->intensity;
    double radius = d->falloffRadius;
    int32_t falloff = d->falloff >= 1 && d->falloff <= 3 ? d->falloff : 0;
    KxTagItem tags[] = {{KxFRLSA_Color, 0, lsPtr(&color)},
                        {KxFRLSA_Shadows, 0, d->shadowType == 1 ? 1 : 0},
                        {KxFRLSA_VolumeLighting, 0, (d->flags & KxLSF_VOLUMELIGHTING) ? 1 : 0},
                        {KxFRLSA_DiffuseOnly, 0, d->flags & KxLSF_DIFFUSEONLY},
                        {KxFRLSA_Falloff, 0, falloff},
                        {KxFRLSA_Radius, 0, lsPtr(&radius)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, lsPtr(args)},
                        {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINLIGHTSOURCE, p2, 0, tags)) return 0;
    if (d->shadowType == 2 && d->mapResolution > 1 &&
        !KxSendMsgA3(obj, KxLSM_RENDERSHADOWMAPS, 0, 0, reinterpret_cast<KxTagItem*>(p1)))
        return 0;
    return 1;
}

int64_t lsEndRender(void* obj, int64_t p1, KxMsgArgs args) {
    void* engine = KxShapeEngine(p1);
    if (!engine)
        KX_FAIL("kxlights", __LINE__, 0, "kxlights: no render engine for the light %s", KxLightName(obj));
    return KxSendMsgA3(engine, KxFRM_ENDLIGHTSOURCE, 0, 0, args);
}

int64_t lsCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!o) return 0;
    LsData* d = lsData(cl, o);
    d->intensity = 0.5;
    d->falloffRadius = 0.5;
    d->shadowType = 1;
    d->flags = KxLSF_VOLUMELIGHTING;
    d->falloff = 0;
    d->mapResolution = 100;
    lsApply(cl, o, d, args, true);
    return lsPtr(o);
}

int64_t lsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl && cl->hdr.clid == KxCLID_LIGHTSOURCE && method == KxRCM_FREECACHE) {
        if (lsState.icon) KxSendMsgA3(lsState.icon, KxRM_UNREF, 0, 0, nullptr);
        lsState.icon = nullptr;
        return 1;
    }
    if (method == KxRM_CREATE) return lsCreate(cl, obj, p1, p2, args);
    bool handled = false;
    int64_t r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, lsTable, &handled);
    if (handled) return r;
    if (KxLightIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    LsData* d = lsData(cl, obj);
    switch (method) {
    case KxRM_SET: return lsApply(cl, obj, d, args, false);
    case KxRM_GET: return lsGet(cl, obj, d, args);
    case KxRM_READ: return lsRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return lsWrite(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(LsData)), "kxlights");
    case KxPRIMM_BEGINRENDER: return lsBeginRender(obj, d, p1, p2, args);
    case KxPRIMM_ENDRENDER: return lsEndRender(obj, p1, args);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_ENDRENDERGEOMETRY: return 1;
    case KxLSM_RENDERSHADOWMAPS: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterLightSourceClass(KxApp* app) {
    if (lsState.cl && KxClassFind(KxCLID_LIGHTSOURCE) == lsState.cl) return 1;
    if (!KxRegisterLevelClass(app)) return 0;
    lsState.app = app;
    lsState.icon = nullptr;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_LIGHTSOURCE, lsDispatcher,
                                int32_t(sizeof(LsData)), KxRCA_Name, "kxlights", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_DisplayName,
                                "Light source", KxRCA_Version, KxLIGHTSOURCE_VERSION, KxTAG_END);
    if (!cl) {
        lsState.app = nullptr;
        KX_FAIL("kxlights", __LINE__, 0, "kxlights: cannot create class %d with superclass %d",
                int32_t(KxCLID_LIGHTSOURCE), int32_t(KxCLID_LEVEL));
    }
    lsState.cl = cl;
    return 1;
}
