// kxcubmap: the cube mapping, six materials laid onto an object through the faces of its geometry cube.
#include <cstring>
#include <string>

#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kx/kxttagids.h"
#include "kxmapint.h"
#include "kxstreamfits.h"

namespace {

constexpr int32_t cubmapFaces = 6; // front, back, top, bottom, left, right

struct CubMapData {
    uint8_t projection; // 0 volumetric, 1 environment, 2 surface normal
    char* material[cubmapFaces];
};

const char* const cubmapDefaultTexts[2] = {"Cube Mapping", "Cube Mapping"};
KxStringEntry cubmapTexts[2] = {{"DefaultName", const_cast<char*>("Cube Mapping"), 0},
                                {"ClassName", const_cast<char*>("Cube Mapping"), 0}};

const KxTagDescr cubmapTable[] = {
    {"Origin", KxCUBMAPA_P0, 10, 0, 0, 0, 0, 0, 0},
    {"P1", KxCUBMAPA_P1, 10, 0, 0, 0, 0, 0, 0},
    {"P2", KxCUBMAPA_P2, 10, 0, 0, 0, 0, 0, 0},
    {"P3", KxCUBMAPA_P3, 10, 0, 0, 0, 0, 0, 0},
    {"Width", KxCUBMAPA_Width, 2, 0, 0, 0, 0, 0, 0},
    {"Height", KxCUBMAPA_Height, 2, 0, 0, 0, 0, 0, 0},
    {"Depth", KxCUBMAPA_Depth, 2, 0, 0, 0, 0, 0, 0},
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const uint32_t cubmapCorners[] = {KxCUBMAPA_P0, KxCUBMAPA_P1, KxCUBMAPA_P2, KxCUBMAPA_P3};
const uint32_t cubmapUpdate[] = {KxCUBMAPA_P0,    KxCUBMAPA_P1,     KxCUBMAPA_P2,   KxCUBMAPA_P3,
                                 KxCUBMAPA_Width, KxCUBMAPA_Height, KxCUBMAPA_Depth};

int64_t cubmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn cubmapPrerequisites[] = {KxRegisterFrMapCubeClass, KxRegisterMaterialBaseClass,
                                            KxRegisterCubeClass, nullptr};
const KxShapeClassInfo cubmapInfo = {
    KxCLID_CUBEMAPPING, "kxcubmap",  "cubemap",          KxCUBMAP_VERSION, int32_t(sizeof(CubMapData)),
    cubmapDispatcher,   cubmapTexts, cubmapDefaultTexts, cubmapTable,      "kxobj/clmapcube",
    cubmapPrerequisites};
KxShapeClassState cubmapState;

inline CubMapData* cubmapData(KxClass* cl, void* obj) {
    return static_cast<CubMapData*>(KxInstData(cl, obj));
}
inline int64_t cubmapPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// The cube's attribute behind a geometry attribute of the mapping, or 0.
uint32_t cubmapGeometryTag(uint32_t tag) {
    if (tag >= KxCUBMAPA_P0 && tag <= KxCUBMAPA_P3) return KxCUBEA_P0 + (tag - KxCUBMAPA_P0);
    if (tag >= KxCUBMAPA_Width && tag <= KxCUBMAPA_Depth) return KxCUBEA_Width + (tag - KxCUBMAPA_Width);
    if (tag == KxPRIMA_Points) return KxPRIMA_Points;
    return 0;
}

void cubmapReplace(char** slot, const char* name) {
    char* copy = name ? KxStrDup(name) : nullptr;
    KxStrFree(*slot);
    *slot = copy;
}

void cubmapInvalidate(void* obj) {
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
}

// The bound name fills the faces that have none and replaces the front.
void cubmapName(CubMapData* d, const char* name) {
    for (int32_t i = 1; i < cubmapFaces; i++)
        if (!d->material[i] && name) d->material[i] = KxStrDup(name);
    cubmapReplace(&d->material[0], name);
}

int64_t cubmapSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    CubMapData* d = cubmapData(cl, obj);
    void* g = KxMappingGeometry(obj);
    int64_t result = 0;
    bool geometry = false, own = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        uint32_t tag = item->tag;
        auto* text = reinterpret_cast<const char*>(item->value);
        if (uint32_t gt = cubmapGeometryTag(tag)) {
            if (g) {
                KxShapePrep(obj, KxPRIMA_Points);
                KxTagItem one[] = {{gt, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(g, KxRM_SET, 0, 0, one);
                KxShapeChanged(obj, KxPRIMA_Points);
                if (!creating && tag != KxPRIMA_Points) KxShapeReportOne(obj, tag, item->value);
                geometry = true;
            }
            continue;
        }
        switch (tag) {
        case KxCUBMAPA_MatFront:
        case KxCUBMAPA_MatBack:
        case KxCUBMAPA_MatTop:
        case KxCUBMAPA_MatBottom:
        case KxCUBMAPA_MatLeft:
        case KxCUBMAPA_MatRight:
            cubmapReplace(&d->material[tag - KxCUBMAPA_MatFront], text);
            if (creating) break;
            KxShapeReportOne(obj, tag, item->value);
            own = true;
            if (tag == KxCUBMAPA_MatFront) {
                KxTagItem one[] = {{KxMAPA_Name, 0, item->value}, {KxTAG_END, 0, 0}};
                KxInheritA3(cl, obj, KxRM_SET, 0, 0, one);
            }
            break;
        case KxCUBMAPA_EnvironmentMap:
        case KxCUBMAPA_Projection:
            d->projection = tag == KxCUBMAPA_Projection ? uint8_t(item->value) : (item->value ? 1 : 0);
            if (creating) break;
            KxShapeReportOne(obj, tag, item->value);
            own = true;
            break;
        case KxMAPA_Name:
            cubmapName(d, text);
            if (creating) break;
            KxShapeReportOne(obj, KxMAPA_Name, 0);
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = cubmapPtr(item);
            break;
        case KxPRIMA_FaceSelection:
        case KxPRIMA_PointSelection:
            if (g) {
                KxTagItem one[] = {{tag, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(g, KxRM_SET, 0, 0, one);
            }
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = cubmapPtr(item);
            break;
        }
    }
    if (geometry) cubmapInvalidate(obj);
    if (own && !creating) {
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent) KxSendMsgA3(parent, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMA_UVTextureMap));
    }
    return result;
}

int64_t cubmapCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, cubmapInfo, cubmapState);
    if (!created) return 0;
    void* cube = KxObjectCreate(KxCLID_CUBE, KxTAG_END);
    if (!cube) {
        KxObjectDelete(created);
        KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: cannot create the cube of a cube mapping");
    }
    KxSendMsgA3(cube, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPRIMF_UNCOVERED1));
    KxSendMsgA3(cube, KxPRIMM_SETFLAG, 0, 0, KxArgWord(KxPRIMF_UNCOVERED2));
    KxSetAttrs(created, KxMAPA_GeometryObject, cube, KxTAG_END);
    cubmapSet(cl, created, static_cast<KxTagItem*>(args), true);
    return cubmapPtr(created);
}

int64_t cubmapGet(KxClass* cl, void* obj, KxMsgArgs args) {
    CubMapData* d = cubmapData(cl, obj);
    void* g = KxMappingGeometry(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        uint32_t tag = item->tag;
        void* a = reinterpret_cast<void*>(item->value);
        uint32_t gt = tag == KxPRIMA_Points ? 0 : cubmapGeometryTag(tag);
        if (tag == KxPRIMA_FaceSelection || tag == KxPRIMA_PointSelection) gt = tag;
        if (gt) {
            if (g) {
                KxTagItem one[] = {{gt, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(g, KxRM_GET, 0, 0, one);
            }
            continue;
        }
        switch (tag) {
        case KxCUBMAPA_MatFront:
        case KxCUBMAPA_MatBack:
        case KxCUBMAPA_MatTop:
        case KxCUBMAPA_MatBottom:
        case KxCUBMAPA_MatLeft:
        case KxCUBMAPA_MatRight:
            if (a) *static_cast<char**>(a) = d->material[tag - KxCUBMAPA_MatFront];
            break;
        case KxCUBMAPA_EnvironmentMap: KxShapePutInt(item, d->projection == 1 ? 1 : 0); break;
        case KxCUBMAPA_Projection: KxShapePutInt(item, d->projection); break;
        case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
        case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(cubmapInfo, cubmapState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = cubmapPtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

int64_t cubmapRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: no file object to read the mapping from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    CubMapData* d = cubmapData(cl, obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_CUBEMAPPING), static_cast<KxTagItem*>(args));
    const char* who = static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "";
    int16_t word = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &word))
        KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: the file ends before the projection of cube mapping '%s'",
                who);
    // Names are read whole (bounded by what the record holds) and taken over only when all six are there.
    std::string names[cubmapFaces];
    bool present[cubmapFaces] = {};
    for (int32_t i = 0; i < cubmapFaces; i++) {
        int32_t length = 0;
        if (!KxShapeReadLong(f, &length))
            KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: the file ends before face material %d of '%s'", i,
                    who);
        if (length <= 0) continue;
        if (!KxStreamFits(f, length))
            KX_FAIL("kxcubmap", __LINE__, 0,
                    "kxcubmap: face material %d of '%s' (%d bytes) runs past the data", i, who, length);
        names[i].resize(size_t(length));
        if (!KxSendMsg(f, KxFM_READ, KxFIA_Buffer, names[i].data(), KxFIA_Size, length, KxTAG_END))
            KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: the file ends inside face material %d of '%s'", i,
                    who);
        names[i].resize(strnlen(names[i].c_str(), names[i].size()));
        present[i] = !names[i].empty(); // a stored "" is no name
    }
    char* copies[cubmapFaces] = {};
    for (int32_t i = 0; i < cubmapFaces; i++)
        if (present[i] && !(copies[i] = KxStrDup(names[i].c_str()))) {
            for (char* c : copies)
                KxStrFree(c);
            KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: no memory for the face materials of '%s'", who);
        }
    d->projection = version >= 1 ? uint8_t(word & 0xff) : (word ? 1 : 0);
    for (int32_t i = 0; i < cubmapFaces; i++) {
        KxStrFree(d->material[i]);
        d->material[i] = copies[i];
    }
    return 1;
}

int64_t cubmapWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: no file object to write the mapping to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    CubMapData* d = cubmapData(cl, obj);
    if (!KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(d->projection)))) return 0;
    for (char* name : d->material) {
        auto length = int32_t(name ? strlen(name) : 0);
        if (!KxShapeWriteLong(f, length)) return 0;
        if (length && !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, name, KxFIA_Size, length, KxTAG_END)) return 0;
    }
    return 1;
}

// ---- lifecycle ----

void cubmapFreeNames(CubMapData* d) {
    for (char*& name : d->material) {
        KxStrFree(name);
        name = nullptr;
    }
}

int64_t cubmapCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    CubMapData* s = cubmapData(cl, obj);
    CubMapData* c = cubmapData(cl, copy);
    for (int32_t i = 0; i < cubmapFaces; i++)
        c->material[i] = s->material[i] ? KxStrDup(s->material[i]) : nullptr;
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return cubmapPtr(copy);
}

int64_t cubmapAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args && args != obj && KxObjectIsOfKind(args, KxCLID_CUBEMAPPING)) {
        CubMapData* d = cubmapData(cl, obj);
        CubMapData* s = cubmapData(cl, args);
        d->projection = s->projection;
        cubmapFreeNames(d);
        for (int32_t i = 0; i < cubmapFaces; i++)
            d->material[i] = s->material[i] ? KxStrDup(s->material[i]) : nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

int64_t cubmapTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* req = static_cast<KxTRANSFORM*>(args);
    uint32_t flags = req ? req->flags : 0;
    if (!(flags & 0x6)) KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr);
    KxShapePrep(obj, KxPRIMA_Points);
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) return 0;
    if (flags & 0x2) KxShapeChanged(obj, KxPRIMA_Points);
    if (flags & 0x4) {
        KxShapeChanged(obj, KxPRIMA_Points);
        KxShapeUpdateWire(obj);
    }
    KxShapeReport(obj, cubmapCorners, 4);
    return 1;
}

int64_t cubmapPointsChanged(void* obj) {
    KxShapeInvalidate(obj);
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeUpdateWire(obj);
    KxShapeReport(obj, cubmapCorners, 4);
    return cubmapPtr(obj);
}

// ---- rendering ----

int64_t cubmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* g = KxMappingGeometry(obj);
    if (!g) return 0;
    KxVECTOR p[4] = {};
    KxGetAttrs(g, KxCUBEA_P0, &p[0], KxCUBEA_P1, &p[1], KxCUBEA_P2, &p[2], KxCUBEA_P3, &p[3], KxTAG_END);
    KxMapFrame f;
    if (!KxMapFrameBegin(&f, p1))
        KX_FAIL("kxcubmap", __LINE__, 0, "kxcubmap: no render engine for the mapping");
    for (KxVECTOR& q : p)
        KxMapFramePoint(f, &q);
    if (!KxMapFramePush(&f)) return 0;
    KxVECTOR e[3];
    for (int32_t i = 0; i < 3; i++)
        VSub(&e[i], &p[0], &p[i + 1]);
    KxVECTOR c{p[0].x + 0.5 * (e[0].x + e[1].x + e[2].x), p[0].y + 0.5 * (e[0].y + e[1].y + e[2].y),
               p[0].z + 0.5 * (e[0].z + e[1].z + e[2].z)};
    CubMapData* d = cubmapData(cl, obj);
    KxTagItem tags[13] = {{KxFRMCUBEA_Center, 0, cubmapPtr(&c)},
                          {KxFRMCUBEA_A, 0, cubmapPtr(&e[0])},
                          {KxFRMCUBEA_B, 0, cubmapPtr(&e[1])},
                          {KxFRMCUBEA_C, 0, cubmapPtr(&e[2])},
                          {KxFRMCUBEA_MatFront, 0, cubmapPtr(d->material[0])},
                          {KxFRMCUBEA_MatBack, 0, cubmapPtr(d->material[1])},
                          {KxFRMCUBEA_MatTop, 0, cubmapPtr(d->material[2])},
                          {KxFRMCUBEA_MatBottom, 0, cubmapPtr(d->material[3])},
                          {KxFRMCUBEA_MatLeft, 0, cubmapPtr(d->material[4])},
                          {KxFRMCUBEA_MatRight, 0, cubmapPtr(d->material[5])},
                          {KxFRMCUBEA_Projection, 0, d->projection}};
    int64_t r = KxMapBeginRenderWith(cl, obj, p1, p2, KxCLID_FRMAPCUBE, tags, 11, args);
    KxMapFramePop(&f); // also when the mapping was refused
    return r ? 1 : 0;
}

// ---- dispatcher ----

int64_t cubmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, cubmapInfo, cubmapState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return cubmapCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, cubmapTable, &handled);
    if (handled) return r;
    CubMapData* d = cubmapData(cl, obj);
    void* g = KxMappingGeometry(obj);
    switch (method) {
    case KxRM_DELETE: cubmapFreeNames(d); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return cubmapSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return cubmapGet(cl, obj, args);
    case KxRM_READ: return cubmapRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return cubmapWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM: return cubmapTransform(cl, obj, p1, p2, args);
    case KxRM_COPY: return cubmapCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return cubmapAssign(cl, obj, p1, p2, args);
    case KxTTM_USESMATERIAL:
        for (char* name : d->material)
            if (name && args && strcmp(name, static_cast<const char*>(args)) == 0) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, cubmapUpdate, 7);
    case KxPRIMM_SETFLAG:
    case KxPRIMM_FLAGISSET: {
        auto bits = uint32_t(reinterpret_cast<uintptr_t>(args));
        if (g && (bits == KxPRIMF_UNCOVERED1 || bits == KxPRIMF_UNCOVERED2))
            return KxSendMsgA3(g, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxPRIMM_GETFACESPACE:
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE:
    case KxPRIMM_GETEDITSTRING:
    case KxPRIMM_GETFACEPOINTLOOP: return g ? KxSendMsgA3(g, method, p1, p2, args) : 0;
    case KxPRIMM_BEGINRENDER: return cubmapBeginRender(cl, obj, p1, p2, args);
    case KxPRIMM_POINTSCHANGED: return cubmapPointsChanged(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCubeMappingClass(KxApp* app) {
    return KxMapRegisterMember(app, cubmapInfo, cubmapState, true);
}
