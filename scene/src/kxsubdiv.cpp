// kxsubdiv: the subdivision surface: a control mesh of points and faces of any corner count, with
// per-corner sharpness, pointwise channels and face materials; a level of the scene tree.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxlevel.h"
#include "kx/kxlevelids.h"
#include "kx/kxprimids.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxtask.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"
#include "kxsubdivint.h"

namespace {

enum SdsText {
    SDS_DefaultName,
    SDS_ClassName,
    SDS_FaceMaterial,
    SDS_FaceSelectInfo,
    SDS_EdgeSelectInfo,
    SDS_TextCount
};
const char* const sdsDefaultTexts[SDS_TextCount] = {"subdiv", "SDS", "Face Material", "faces selected",
                                                    "edges selected"};
KxStringEntry sdsTexts[SDS_TextCount] = {
    {"DefaultName", nullptr, 0},    {"ClassName", nullptr, 0},      {"Facematerial", nullptr, 0},
    {"FaceSelectInfo", nullptr, 0}, {"EdgeSelectInfo", nullptr, 0},
};

struct SdsClassState {
    KxApp* app = nullptr;
    KxClass* cl = nullptr;
    uint32_t counter = 0;
    char uvName[256] = "UV coords";
    int32_t textureEvaluation = 1;
};
SdsClassState sdsState;
constexpr uint32_t sdsEvaluatesContinuously = 141018; // primitive attribute: evaluation is continuous

KxClassSetting sdsSettings[] = {
    {"TextureEvaluation", KxSUBDIVCA_TextureEvaluation, KxTID_BOOL, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const char* sdsText(int32_t i) {
    return sdsTexts[i].text ? sdsTexts[i].text : sdsDefaultTexts[i];
}
inline int64_t sdsPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline uint16_t sdsBit(uint16_t flags, uint16_t bit, bool on) {
    return on ? uint16_t(flags | bit) : uint16_t(flags & ~bit);
}

// ---- channels named by attributes ----

int32_t sdsTypedId(uint32_t tag) {
    switch (tag) {
    case KxSUBDIVA_PointwiseColor: return int32_t(KxPRIMA_PointwiseColor);
    case KxSUBDIVA_PointwiseTransparency: return int32_t(KxPRIMA_PointwiseTransparency);
    case KxSUBDIVA_PointwiseReflection: return int32_t(KxPRIMA_PointwiseReflection);
    case KxSUBDIVA_PointwiseAlpha: return int32_t(KxPRIMA_PointwiseAlpha);
    case KxSUBDIVA_PointwiseFade: return int32_t(KxPRIMA_PointwiseFade);
    case KxSUBDIVA_PointwiseIllumination: return int32_t(KxPRIMA_PointwiseIllumination);
    case KxSUBDIVA_PointwiseMatSpaceCoords: return int32_t(KxPRIMA_PointwiseMatSpaceCoords);
    case KxSUBDIVA_PointwiseOpticalThickness: return int32_t(KxPRIMA_PointwiseOpticalThickness);
    case KxSUBDIVA_PointwiseScope: return int32_t(KxPRIMA_PointwiseScope);
    case KxSUBDIVA_PointwiseVolumeSampling: return int32_t(KxPRIMA_PointwiseVolumeSampling);
    case KxSUBDIVA_PointwiseUVCoords: return int32_t(KxPRIMA_PointwiseUVCoords);
    case KxPRIMA_PointwiseColor:
    case KxPRIMA_PointwiseTransparency:
    case KxPRIMA_PointwiseReflection:
    case KxPRIMA_PointwiseAlpha:
    case KxPRIMA_PointwiseFade:
    case KxPRIMA_PointwiseIllumination:
    case KxPRIMA_PointwiseMatSpaceCoords:
    case KxPRIMA_PointwiseOpticalThickness:
    case KxPRIMA_PointwiseScope:
    case KxPRIMA_PointwiseVolumeSampling:
    case KxPRIMA_PointwiseUVCoords: return int32_t(tag);
    default: return 0;
    }
}

bool sdsIsUserChannel(uint32_t id) {
    uint32_t low = id & 0xffffff;
    return low >= 1307720 && low <= 1307920;
}

int32_t sdsClassValueType(uint32_t clid) {
    int32_t type = 0;
    KxGetClassAttrs(clid, KxCHCA_Type, &type, KxTAG_END);
    return type;
}

// The channel of a typed id, made from the class the primitive binds to it when missing.
KxSDSChannel* sdsChannelFor(KxSDSData* d, int32_t id) {
    if (KxSDSChannel* c = KxSDSFindChannel(d, id)) return c;
    auto clid = uint32_t(KxSendClassMsg3(KxCLID_PRIMITIVE, KxPRIMCM_MAPBINDINGTOCLID, 0, 0, KxArgWord(id)));
    if (!clid || !KxClassFind(clid)) return nullptr;
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    int32_t type = sdsClassValueType(clid);
    KxSDSChannel* c = KxSDSNewChannel(name, id, int32_t(clid), type, KxSubChannelCountOfType(uint32_t(type)),
                                      d->pointCount);
    if (c) KxAddTail(&d->channels, c);
    return c;
}

void sdsStoreValues(void* obj, KxSDSChannel* c, int32_t pointCount, uint32_t animTag, int32_t aniType,
                    const double* values) {
    if (!c || !values || !c->data) return;
    KxShapePrepTyped(obj, animTag, aniType);
    if (values != c->data) memcpy(c->data, values, size_t(pointCount) * size_t(c->subCount) * sizeof(double));
    KxShapeChanged(obj, animTag);
}

// ---- SET ----

struct SdsMarks {
    uint32_t changed[39];
    int32_t changedCount = 0;
    bool points = false, pointCount = false, colour = false, uv = false, geometry = false, full = false,
         resolution = false, hidden = false, faceMaterial = false;
    void tag(uint32_t t) {
        if (changedCount < 35) changed[changedCount++] = t;
    }
};

bool sdsMakeLock(KxSDSData* d, const char* text) {
    if (d->type == KxSDS_POLYGONAL) {
        if (d->lock) KxLockFree(d->lock);
        d->lock = nullptr;
        return true;
    }
    if (d->lock) return true;
    d->lock = KxLockAlloc();
    if (d->lock) return true;
    KxErrPos("kxsubdiv", __LINE__);
    Kx_Error("%s", text);
    return false;
}

bool sdsSetFaces(void* obj, KxSDSData* d, const KxSDSFace* given) {
    if (given == d->faces) return true;
    for (int32_t i = 0; i < d->faceCount; i++)
        if (given[i].vertexCount < 0 || (given[i].vertexCount > 0 && !given[i].vertices) ||
            !KxSDSIndicesValid(d, given[i].vertices, given[i].vertexCount)) {
            KxErrPos("kxsubdiv", __LINE__);
            return Kx_Error("Point index out of range 0 to %d", d->pointCount - 1) != 0;
        }
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxSDSFace& s = given[i];
        if (!KxSDSSetCornerCount(obj, d, i, s.vertexCount)) return false;
        KxSDSFace& t = d->faces[i];
        size_t n = size_t(s.vertexCount);
        if (n > 0) {
            // The caller may hand back the object's own arrays.
            memmove(t.vertices, s.vertices, n * sizeof(int32_t));
            if (s.edgeSharpness) memmove(t.edgeSharpness, s.edgeSharpness, n);
            if (s.edgeRounding) memmove(t.edgeRounding, s.edgeRounding, n * sizeof(double));
        }
        t.faceId = s.faceId;
        if (!KxSDSCopyFaceMaterials(&t, &s)) return false;
    }
    KxSDSTopologyChanged(obj, d);
    KxSDSUpdateHiddenPoints(d);
    return true;
}

void sdsSetBytes(uint8_t** array, int32_t count, const uint8_t* value) {
    if (!value) {
        KxFreeMem(*array);
        *array = nullptr;
        return;
    }
    if (value == *array || count <= 0) return;
    if (!*array) *array = static_cast<uint8_t*>(KxAllocMem(uint64_t(count), KxMEMF_CLEAR));
    if (*array) memcpy(*array, value, size_t(count));
}

// One tag; 0 not handled here, 1 handled, -1 SET must end with 0.
int32_t sdsSetTag(KxClass* cl, void* obj, KxSDSData* d, const KxTagItem* item, SdsMarks& m) {
    int64_t v = item->value;
    auto* p = reinterpret_cast<void*>(v);
    switch (item->tag) {
    case KxSUBDIVA_PointCount:
    case KxPRIMA_PointCount:
        if (int32_t(v) != d->pointCount) {
            if (!KxSDSSetPointCount(cl, obj, d, int32_t(v), false)) {
                KxErrPos("kxsubdiv", __LINE__);
                Kx_Error("Cannot make %d points", int32_t(v));
                return 1;
            }
            m.pointCount = true;
        }
        return 1;
    case KxSUBDIVA_Points:
    case KxPRIMA_Points:
        if (d->pointCount > 0 && p) {
            KxShapePrep(obj, item->tag);
            if (p != d->points) memcpy(d->points, p, size_t(d->pointCount) * sizeof(KxVECTOR));
            m.points = m.geometry = true;
        }
        return 1;
    case KxSUBDIVA_FaceCount:
        if (!KxSDSSetFaceCount(obj, d, int32_t(v))) {
            KxErrPos("kxsubdiv", __LINE__);
            Kx_Error("Cannot make %d faces", int32_t(v));
            return 1;
        }
        m.geometry = true;
        return 1;
    case KxSUBDIVA_Faces:
        if (d->faceCount > 0 && p) {
            if (!sdsSetFaces(obj, d, static_cast<const KxSDSFace*>(p))) return -1;
            m.tag(item->tag);
            m.geometry = m.full = true;
        }
        return 1;
    case KxSUBDIVA_Type:
        d->type = uint8_t(v);
        sdsMakeLock(d, "Cannot create lock object");
        m.tag(item->tag);
        m.full = true;
        return 1;
    case KxSUBDIVA_SelectResolution:
    case KxPRIMA_PointSelection:
    case KxPRIMA_EdgeSelection:
    case KxPRIMA_FaceSelection: {
        int32_t r = int32_t(v);
        if (item->tag == KxPRIMA_PointSelection) r = v ? 0 : -1;
        if (item->tag == KxPRIMA_EdgeSelection) r = v ? 1 : -1;
        if (item->tag == KxPRIMA_FaceSelection) r = v ? 2 : -1;
        if (r >= 0 && r <= 2 && r != d->selectResolution) {
            KxSDSFlushEdges(obj, d);
            d->selectResolution = uint8_t(r);
            m.tag(KxSUBDIVA_SelectResolution);
            m.resolution = true;
        }
        return 1;
    }
    case KxPRIMA_WireObject2:
        if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, nullptr);
        d->wireObject = p;
        if (p) KxSendMsgA3(p, KxRM_REF, 0, 0, nullptr);
        return 1;
    case KxSUBDIVA_Quality:
        KxShapePrepTyped(obj, item->tag, 1);
        d->quality = uint8_t(v);
        KxShapeChanged(obj, item->tag);
        return 1;
    case KxSUBDIVA_HiddenFaces:
        if (p || d->hiddenFaces) {
            sdsSetBytes(&d->hiddenFaces, d->faceCount, static_cast<const uint8_t*>(p));
            m.tag(item->tag);
            m.full = true;
        }
        m.hidden = true;
        return 1;
    case KxSUBDIVA_SmoothVertices:
        sdsSetBytes(&d->smoothVertices, d->pointCount, static_cast<const uint8_t*>(p));
        m.tag(item->tag);
        m.full = true;
        return 1;
    case KxSUBDIVA_Weights: {
        KxSDSChannel* c = KxSDSFindChannel(d, 0);
        if (!c) {
            c = KxSDSNewChannel("Weight", 0, int32_t(KxCLID_FLOATCHANNEL),
                                sdsClassValueType(KxCLID_FLOATCHANNEL), 1, d->pointCount);
            if (c) KxAddTail(&d->channels, c);
        }
        sdsStoreValues(obj, c, d->pointCount, item->tag, 2, static_cast<const double*>(p));
        m.tag(item->tag);
        m.geometry = m.full = true;
        return 1;
    }
    case KxSUBDIVA_InterpolateBoundary:
        d->flags = sdsBit(d->flags, KxSDSF_INTERPOLATEBOUNDARY, v != 0);
        m.tag(item->tag);
        m.full = true;
        return 1;
    case KxSUBDIVA_CurrentFaceMaterialName: {
        char* copy = p ? KxStrDup(static_cast<const char*>(p)) : nullptr;
        KxStrFree(d->currentFaceMaterialName);
        d->currentFaceMaterialName = copy;
        m.tag(item->tag);
        m.full = m.faceMaterial = true;
        return 1;
    }
    case KxSUBDIVA_CurrentUVName: {
        char* copy = p ? KxStrDup(static_cast<const char*>(p)) : nullptr;
        KxStrFree(d->currentUVName);
        d->currentUVName = copy;
        m.tag(item->tag);
        m.full = true;
        return 1;
    }
    case KxSUBDIVA_SelectFaceVertices:
        d->flags = sdsBit(d->flags, KxSDSF_SELECTFACEVERTICES, v != 0);
        return 1;
    case KxSUBDIVA_VertexUVsInFaceMode:
        d->flags = sdsBit(d->flags, KxSDSF_VERTEXUVSINFACEMODE, v != 0);
        m.tag(item->tag);
        m.full = true;
        return 1;
    case KxSUBDIVA_PhongShade:
        d->flags = sdsBit(d->flags, KxSDSF_PHONGSHADE, v != 0);
        m.tag(item->tag);
        m.full = true;
        return 1;
    case KxSUBDIVA_MaxDisplacement:
        KxShapePrepTyped(obj, item->tag, 2);
        if (p) d->maxDisplacement = *static_cast<const double*>(p);
        KxShapeChanged(obj, item->tag);
        return 1;
    case KxSUBDIVA_NextFaceId: d->nextFaceId = int32_t(v); return 1;
    case KxSUBDIVA_MinimizedOutlines:
        KxShapePrepTyped(obj, item->tag, 17);
        d->flags = sdsBit(d->flags, KxSDSF_MINIMIZEDOUTLINES, v != 0);
        KxShapeChanged(obj, item->tag);
        m.tag(item->tag);
        return 1;
    case KxSUBDIVA_MaterialRendering:
    case KxWISUBDIVA_MaterialRendering_:
        d->materialRendering = uint8_t(v);
        m.tag(item->tag);
        m.full = true;
        return 1;
    case KxSUBDIVA_ForceTessellation:
        d->flags = sdsBit(d->flags, KxSDSF_FORCETESSELLATION, v != 0);
        m.tag(item->tag);
        m.full = true;
        return 1;
    case KxSUBDIVA_NoAutoUVInit: return 1;
    default: break;
    }
    if (int32_t id = sdsTypedId(item->tag)) {
        KxSDSChannel* c = sdsChannelFor(d, id);
        sdsStoreValues(obj, c, d->pointCount, uint32_t(id), 0, static_cast<const double*>(p));
        if (id == int32_t(KxPRIMA_PointwiseColor))
            m.colour = true;
        else if (id == int32_t(KxPRIMA_PointwiseUVCoords))
            m.uv = true;
        else {
            m.tag(uint32_t(id));
            m.full = true;
        }
        m.geometry = true;
        return 1;
    }
    if (sdsIsUserChannel(item->tag)) {
        KxSDSChannel* c = KxSDSFindChannel(d, int32_t(item->tag));
        if (!c) return 0;
        sdsStoreValues(obj, c, d->pointCount, item->tag, 0, static_cast<const double*>(p));
        return 1;
    }
    return 0;
}

int64_t sdsSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxSDSData* d = KxSDSDataOf(cl, obj);
    SdsMarks m;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t r = sdsSetTag(cl, obj, d, item, m);
        if (r < 0) {
            result = 0;
            break;
        }
        if (r > 0 || creating) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = sdsPtr(item);
    }
    if (m.hidden) KxSDSUpdateHiddenPoints(d);
    if (m.geometry) KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    if (creating) return result;
    if (m.faceMaterial) KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
    if (m.full) {
        KxSDSGeometryChanged(obj);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
    } else {
        if (m.points) {
            KxSDSGeometryChanged(obj);
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
        }
        if (m.colour) KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_PointwiseColor));
        if (m.uv) KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_PointwiseUVCoords));
        if (m.resolution) {
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxSUBDIVA_SelectResolution));
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_EDITING));
        }
    }
    if (m.points) m.tag(KxPRIMA_Points);
    if (m.pointCount) m.tag(KxPRIMA_PointCount);
    if (m.colour) m.tag(KxPRIMA_PointwiseColor);
    if (m.uv) m.tag(KxPRIMA_PointwiseUVCoords);
    if (m.changedCount > 0) {
        KxTagItem list[40];
        for (int32_t i = 0; i < m.changedCount; i++)
            list[i] = KxTagItem{m.changed[i], 0, 0};
        list[m.changedCount] = KxTagItem{KxTAG_END, 0, 0};
        KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, list);
    }
    return result;
}

// ---- GET ----

void sdsPutPtr(const KxTagItem* item, const void* p) {
    if (item->value) *reinterpret_cast<const void**>(item->value) = p;
}

int64_t sdsGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSDSData* d = KxSDSDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxPRIMA_WireObject2: sdsPutPtr(item, d->wireObject); break;
        case KxPRIMA_PointsSelection:
        case KxSUBDIVA_SelectedVertices: sdsPutPtr(item, d->selVertices); break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 2); break;
        case KxPRIMA_CountU:
        case KxPRIMA_PointCount:
        case KxSUBDIVA_PointCount: KxShapePutInt(item, d->pointCount); break;
        case KxPRIMA_Points:
        case KxSUBDIVA_Points: sdsPutPtr(item, d->points); break;
        case KxPRIMA_PointSize:
        case KxSUBDIVA_ColorSize: KxShapePutInt(item, 24); break;
        case KxSUBDIVA_FloatSize: KxShapePutInt(item, 8); break;
        case KxPRIMA_ComplexityU:
        case KxSUBDIVA_EdgeCount:
            KxSDSFlushEdges(obj, d);
            KxShapePutInt(item, d->edgeCount);
            break;
        case KxPRIMA_WireCurveSelection:
        case KxPRIMA_WireCurveEvaluation:
        case sdsEvaluatesContinuously: KxShapePutInt(item, 0); break;
        case KxPRIMA_DefaultObjectSpace:
            if (auto* cs = reinterpret_cast<KxCOORDSYS*>(item->value)) {
                KxVECTOR c{0, 0, 0};
                for (int32_t i = 0; i < d->pointCount; i++) {
                    c.x += d->points[i].x;
                    c.y += d->points[i].y;
                    c.z += d->points[i].z;
                }
                if (d->pointCount > 0)
                    c = KxVECTOR{c.x / d->pointCount, c.y / d->pointCount, c.z / d->pointCount};
                *cs = KxCOORDSYS{c, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            }
            break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->selectResolution == 2 ? 1 : 0); break;
        case KxPRIMA_EdgeSelection: KxShapePutInt(item, d->selectResolution == 1 ? 1 : 0); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->selectResolution == 0 ? 1 : 0); break;
        case KxPRIMA_HasGeometry:
        case KxPRIMA_HasRenderGeometry:
        case KxLEVA_HasRenderGeometry: KxShapePutInt(item, 1); break;
        case KxPRIMA_VolumeDefined: {
            int32_t boolean = 0;
            KxTagItem q = {KxLEVA_Boolean, 0, sdsPtr(&boolean)};
            KxInheritTag(cl, obj, KxRM_GET, &q);
            KxShapePutInt(item, (boolean & 0xff) == 2 ? 1 : 0);
            break;
        }
        case KxSUBDIVA_FaceCount: KxShapePutInt(item, d->faceCount); break;
        case KxSUBDIVA_Faces: sdsPutPtr(item, d->faces); break;
        case KxSUBDIVA_Type: KxShapePutInt(item, d->type); break;
        case KxSUBDIVA_SelectResolution: KxShapePutInt(item, d->selectResolution); break;
        case KxSUBDIVA_SelectedFaces: sdsPutPtr(item, d->selFaces); break;
        case KxSUBDIVA_SelectedEdges:
            KxSDSFlushEdges(obj, d);
            sdsPutPtr(item, d->selEdges);
            break;
        case KxSUBDIVA_SelectedFaceVertices: sdsPutPtr(item, d->selFaceVertices); break;
        case KxSUBDIVA_Quality: KxShapePutInt(item, d->quality); break;
        case KxSUBDIVA_HiddenFaces: sdsPutPtr(item, d->hiddenFaces); break;
        case KxSUBDIVA_HiddenVertices: sdsPutPtr(item, d->hiddenVertices); break;
        case KxSUBDIVA_HiddenUVFaces: sdsPutPtr(item, d->hiddenUVFaces); break;
        case KxSUBDIVA_SmoothVertices: sdsPutPtr(item, d->smoothVertices); break;
        case KxSUBDIVA_VertexSharpness: sdsPutPtr(item, d->vertexSharpness); break;
        case KxSUBDIVA_Weights: {
            KxSDSChannel* c = KxSDSFindChannel(d, 0);
            sdsPutPtr(item, c ? c->data : nullptr);
            break;
        }
        case KxSUBDIVA_InterpolateBoundary:
            KxShapePutInt(item, d->flags & KxSDSF_INTERPOLATEBOUNDARY ? 1 : 0);
            break;
        case KxSUBDIVA_SelectFaceVertices:
            KxShapePutInt(item, d->flags & KxSDSF_SELECTFACEVERTICES ? 1 : 0);
            break;
        case KxSUBDIVA_VertexUVsInFaceMode:
            KxShapePutInt(item, d->flags & KxSDSF_VERTEXUVSINFACEMODE ? 1 : 0);
            break;
        case KxSUBDIVA_PhongShade: KxShapePutInt(item, d->flags & KxSDSF_PHONGSHADE ? 1 : 0); break;
        case KxSUBDIVA_MinimizedOutlines:
            KxShapePutInt(item, d->flags & KxSDSF_MINIMIZEDOUTLINES ? 1 : 0);
            break;
        case KxSUBDIVA_ForceTessellation:
            KxShapePutInt(item, d->flags & KxSDSF_FORCETESSELLATION ? 1 : 0);
            break;
        case KxSUBDIVA_HasRoundings:
            if (d->flags & KxSDSF_TOPOLOGYCHANGED) {
                bool round = false;
                for (int32_t i = 0; i < d->faceCount && !round; i++)
                    for (int32_t k = 0; k < d->faces[i].vertexCount && !round; k++)
                        round = d->faces[i].edgeSharpness[k] == 3;
                d->flags = sdsBit(d->flags, KxSDSF_HASROUNDINGS, round);
                d->flags = uint16_t(d->flags & ~KxSDSF_TOPOLOGYCHANGED);
            }
            KxShapePutInt(item, d->flags & KxSDSF_HASROUNDINGS ? 1 : 0);
            break;
        case KxSUBDIVA_CurrentFaceMaterialName: sdsPutPtr(item, d->currentFaceMaterialName); break;
        case KxSUBDIVA_CurrentUVName: sdsPutPtr(item, d->currentUVName); break;
        case KxSUBDIVA_ChannelList: sdsPutPtr(item, &d->channels); break;
        case KxSUBDIVA_MaxDisplacement: KxShapePutDouble(item, d->maxDisplacement); break;
        case KxSUBDIVA_NextFaceId: KxShapePutInt(item, d->nextFaceId); break;
        case KxSUBDIVA_MaterialRendering:
        case KxWISUBDIVA_MaterialRendering_: KxShapePutInt(item, d->materialRendering); break;
        default: {
            int32_t id = sdsTypedId(item->tag);
            if (!id && sdsIsUserChannel(item->tag)) id = int32_t(item->tag);
            if (id) {
                KxSDSChannel* c = KxSDSFindChannel(d, id);
                sdsPutPtr(item, c ? c->data : nullptr);
                break;
            }
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = sdsPtr(item);
            break;
        }
        }
    }
    return result;
}

// ---- lifetime ----

int64_t sdsCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    snprintf(name, sizeof name, "%.255s%u", sdsText(SDS_DefaultName), sdsState.counter);
    sdsState.counter++;
    KxTagItem named[] = {{KxRA_Name, 0, sdsPtr(name)},
                         {KxPRIMA_RenderControlPoly, 0, 0},
                         {KxPRIMA_HideEditModeRotateHandle, 0, 1},
                         {KxPRIMA_HideEditModeCoordSys, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, sdsPtr(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, named));
    if (!created) return 0;
    KxSDSData* d = KxSDSDataOf(cl, created);
    d->flags = KxSDSF_VERTEXUVSINFACEMODE;
    d->materialRendering = uint8_t(sdsState.textureEvaluation);
    d->currentFace = -1;
    d->quality = 2;
    d->type = 0;
    d->nextFaceId = 1;
    KxNewList(&d->channels);
    KxNewList(&d->notifyList);
    KxNewList(&d->selectionOrder);
    int64_t noUV = 0;
    for (auto* c = tags; KxTagItem* item = c ? KxTagNext(&c) : nullptr;)
        if (item->tag == KxSUBDIVA_NoAutoUVInit) noUV = item->value;
    if (!noUV) {
        int32_t type = sdsClassValueType(KxCLID_LSCCHANNEL);
        KxSDSChannel* uv =
            KxSDSNewChannel(sdsState.uvName, int32_t(KxPRIMA_PointwiseUVCoords), int32_t(KxCLID_LSCCHANNEL),
                            type, KxSubChannelCountOfType(uint32_t(type)), 0);
        if (uv) {
            uv->isUV = 1;
            KxAddTail(&d->channels, uv);
            d->currentUVName = KxStrDup(sdsState.uvName);
        }
    }
    sdsSet(cl, created, tags, true);
    if (d->type != KxSDS_POLYGONAL && !d->lock) sdsMakeLock(d, "Cannot allocate lock");
    return sdsPtr(created);
}

void sdsReleaseSmooth(KxSDSData* d) {
    if (d->lock) KxLock(d->lock);
    void* smooth = d->smoothObject;
    d->smoothObject = nullptr;
    if (d->lock) KxUnlock(d->lock);
    if (smooth) KxSendMsgA3(smooth, KxRM_UNREF, 0, 0, nullptr);
}

int64_t sdsDelete(KxClass* cl, void* obj, KxMsgArgs args) {
    KxSDSData* d = KxSDSDataOf(cl, obj);
    KxSDSFreeGeometry(obj, d);
    KxSDSClearPointSelection(d);
    if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, nullptr);
    d->wireObject = nullptr;
    KxSDSFreeChannels(d);
    KxStrFree(d->currentUVName);
    KxStrFree(d->currentFaceMaterialName);
    d->currentUVName = d->currentFaceMaterialName = nullptr;
    KxFreeMem(d->hiddenVertices);
    d->hiddenVertices = nullptr;
    d->hiddenVerticesSize = 0;
    sdsReleaseSmooth(d);
    if (!(d->flags & KxSDSF_NOTIFYBORROWED))
        while (void* n = KxRemHead(&d->notifyList))
            KxFreeMem(n);
    if (d->lock) KxLockFree(d->lock);
    d->lock = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, 0, 0, args);
}

int64_t sdsCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSDSData* s = KxSDSDataOf(cl, obj);
    KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
    s->flags |= KxSDSF_NOTIFYBORROWED;
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    s->flags = uint16_t(s->flags & ~KxSDSF_NOTIFYBORROWED);
    if (!copy) return 0;
    KxSDSData* t = KxSDSDataOf(cl, copy);
    // The instance was duplicated whole: forget everything that still belongs to the source.
    KxSDSData fresh{};
    fresh.quality = s->quality;
    fresh.selectResolution = s->selectResolution;
    fresh.type = s->type;
    fresh.materialRendering = s->materialRendering;
    fresh.flags = uint16_t(s->flags & ~(KxSDSF_TRANSIENT));
    fresh.currentFace = s->currentFace;
    fresh.currentFaceNormal = s->currentFaceNormal;
    fresh.maxDisplacement = s->maxDisplacement;
    fresh.nextFaceId = s->nextFaceId;
    *t = fresh;
    KxNewList(&t->channels);
    KxNewList(&t->notifyList);
    KxNewList(&t->selectionOrder);
    if (t->type != KxSDS_POLYGONAL) sdsMakeLock(t, "Cannot create lock object");
    if (!KxSDSCopyGeometry(copy, t, obj, s)) {
        KxObjectDelete(copy);
        return 0;
    }
    return sdsPtr(copy);
}

int64_t sdsAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSDSData* d = KxSDSDataOf(cl, obj);
    void* src = args;
    if (!src || src == obj || !KxObjectIsOfKind(src, KxCLID_SUBDIVISION))
        return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
    KxSDSData* s = KxSDSDataOf(cl, src);
    sdsReleaseSmooth(d);
    KxStrFree(d->currentUVName);
    KxStrFree(d->currentFaceMaterialName);
    d->currentUVName = d->currentFaceMaterialName = nullptr;
    KxSDSFreeGeometry(obj, d);
    KxSDSClearPointSelection(d);
    KxSDSFreeChannels(d);
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    if (!KxSDSCopyGeometry(obj, d, src, s)) return 0;
    d->type = s->type;
    d->selectResolution = s->selectResolution;
    d->flags = uint16_t((s->flags & ~KxSDSF_TRANSIENT) | (d->flags & KxSDSF_TRANSIENT));
    d->quality = s->quality;
    sdsMakeLock(d, "Cannot create lock object");
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
    KxSDSGeometryChanged(obj);
    KxShapeReportOne(obj, 18, 0);
    return 1;
}

// ---- class ----

int64_t sdsClassAttrs(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t last = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxSUBDIVCA_TextureEvaluation) {
            if (method == KxRM_SETCLATTR)
                sdsState.textureEvaluation = int32_t(item->value);
            else
                KxShapePutInt(item, sdsState.textureEvaluation);
            last = sdsPtr(item);
            continue;
        }
        KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
        if (KxInheritA3(cl, obj, method, p1, p2, one)) last = sdsPtr(item);
    }
    return last;
}

int64_t sdsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        switch (method) {
        case KxRCM_CLASSFREE:
            KxAppCloseLocale(sdsState.app, sdsTexts, SDS_TextCount);
            sdsState.cl = nullptr;
            KxInheritA3(cl, obj, method, p1, p2, args);
            return 0;
        case KxRCM_FREECACHE: return 1;
        case KxRM_SETCLATTR:
        case KxRM_GETCLATTR: return sdsClassAttrs(cl, obj, method, p1, p2, args);
        case KxRM_CREATE: return sdsCreate(cl, obj, p1, p2, args);
        case KxSUBDIVCM_FACETOTRISETS: return KxSDSFaceToTrianglesMessage(p1, p2, args);
        default: return KxInheritA3(cl, obj, method, p1, p2, args);
        }
    }
    bool handled = false;
    int64_t r = KxSDSStoreMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxSDSRenderMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = KxSDSEvalMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: return sdsDelete(cl, obj, args);
    case KxRM_SET: return sdsSet(cl, obj, args, false);
    case KxRM_GET: return sdsGet(cl, obj, args);
    case KxRM_READ: return KxSDSRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return KxSDSWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return sdsCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return sdsAssign(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return 1;
    case KxSUBDIVM_INVALIDATESMOOTHOBJECT: sdsReleaseSmooth(KxSDSDataOf(cl, obj)); return 1;
    case KxPRIMM_ENDRENDERSURFACE:
    case 140206: return 1;
    case KxPRIMM_GETEDITSTRING: {
        if (!KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr)) return 0;
        static const char* const modes[] = {"Vertex", "Edge", "Face"};
        uint8_t r2 = KxSDSDataOf(cl, obj)->selectResolution;
        return r2 <= 2 ? sdsPtr(modes[r2]) : 0;
    }
    case KxPRIMM_MATRIXCHANGED:
        if (KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr))
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_EDITCHANGED:
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMM_EDITING));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KxSDSData* KxSDSDataOf(KxClass* cl, void* obj) {
    KxClass* own = sdsState.cl ? sdsState.cl : cl;
    return static_cast<KxSDSData*>(KxInstData(own, obj));
}

const char* KxSDSDefaultUVName() {
    return sdsState.uvName;
}

bool KxSDSCopyGeometry(void* target, KxSDSData* t, void* source, KxSDSData* s) {
    if (s->pointCount > 0) {
        if (!KxSDSSetPointCount(nullptr, target, t, s->pointCount, false)) return false;
        memcpy(t->points, s->points, size_t(s->pointCount) * sizeof(KxVECTOR));
        if (s->selVertices) memcpy(t->selVertices, s->selVertices, size_t(s->pointCount));
        t->selVertexCount = s->selVertexCount;
        auto copyBytes = [&](const uint8_t* src, uint8_t** dst) {
            if (!src) return true;
            *dst = static_cast<uint8_t*>(KxAllocMem(uint64_t(s->pointCount), 0));
            if (*dst) memcpy(*dst, src, size_t(s->pointCount));
            return *dst != nullptr;
        };
        if (s->type == KxSDS_POLYGONAL && !copyBytes(s->smoothVertices, &t->smoothVertices)) return false;
        if (!copyBytes(s->vertexSharpness, &t->vertexSharpness)) return false;
    }
    if (s->currentUVName) t->currentUVName = KxStrDup(s->currentUVName);
    if (s->currentFaceMaterialName) t->currentFaceMaterialName = KxStrDup(s->currentFaceMaterialName);
    for (KxNode* n = s->channels.head; n && n->succ; n = n->succ) {
        auto* sc = reinterpret_cast<KxSDSChannel*>(n);
        KxSDSChannel* c =
            KxSDSNewChannel(sc->name, sc->id, sc->channelClass, sc->valueType, sc->subCount, s->pointCount);
        if (!c) return false;
        if (sc->data && c->data)
            memcpy(c->data, sc->data, size_t(s->pointCount) * size_t(sc->subCount) * sizeof(double));
        c->uvFlags = sc->uvFlags;
        memcpy(c->uvMin, sc->uvMin, sizeof c->uvMin);
        memcpy(c->uvMax, sc->uvMax, sizeof c->uvMax);
        c->isUV = sc->isUV;
        KxAddTail(&t->channels, c);
    }
    t->ownChannelCount = int32_t(KxNodeCount(&t->channels));
    if (s->faceCount > 0) {
        if (!KxSDSSetFaceCount(target, t, s->faceCount)) return false;
        for (int32_t i = 0; i < s->faceCount; i++) {
            const KxSDSFace& sf = s->faces[i];
            if (!KxSDSSetCornerCount(target, t, i, sf.vertexCount)) return false;
            KxSDSFace& tf = t->faces[i];
            size_t n = size_t(sf.vertexCount);
            if (n > 0) {
                memcpy(tf.vertices, sf.vertices, n * sizeof(int32_t));
                memcpy(tf.edgeSharpness, sf.edgeSharpness, n);
                memcpy(tf.edgeRounding, sf.edgeRounding, n * sizeof(double));
            }
            if (!KxSDSCopyFaceMaterials(&tf, &sf)) return false;
            tf.faceId = sf.faceId;
        }
        KxSDSTopologyChanged(target, t);
        if (s->selFaces) memcpy(t->selFaces, s->selFaces, size_t(s->faceCount));
        KxSDSFlushEdges(target, t);
        KxSDSFlushEdges(source, s);
        if (s->selEdges && t->selEdges && s->edgeCount == t->edgeCount)
            memcpy(t->selEdges, s->selEdges, size_t(s->edgeCount));
        if (s->selFaceVertices && t->selFaceVertices && s->edgeCount == t->edgeCount)
            memcpy(t->selFaceVertices, s->selFaceVertices, size_t(s->edgeCount));
        t->selEdgeCount = s->selEdgeCount;
        for (uint8_t* const* pair : {&s->hiddenFaces, &s->hiddenUVFaces}) {
            uint8_t** dst = pair == &s->hiddenFaces ? &t->hiddenFaces : &t->hiddenUVFaces;
            if (!*pair) continue;
            *dst = static_cast<uint8_t*>(KxAllocMem(uint64_t(s->faceCount), 0));
            if (!*dst) return false;
            memcpy(*dst, *pair, size_t(s->faceCount));
        }
        KxSDSUpdateHiddenPoints(t);
        t->selFaceCount = s->selFaceCount;
    }
    for (KxNode* n = s->selectionOrder.head; n && n->succ; n = n->succ) {
        auto* e = static_cast<KxSDSSelNode*>(KxAllocMem(sizeof(KxSDSSelNode), KxMEMF_CLEAR));
        if (!e) return false;
        e->pointIndex = reinterpret_cast<KxSDSSelNode*>(n)->pointIndex;
        KxAddTail(&t->selectionOrder, e);
    }
    return true;
}

KX_API int32_t KxRegisterSubDivisionClass(KxApp* app) {
    if (sdsState.cl && KxClassFind(KxCLID_SUBDIVISION) == sdsState.cl) return 1;
    if (!KxRegisterSurfaceTriangleClass(app) || !KxRegisterCMetaMeshClass(app) ||
        !KxRegisterLevelClass(app) || !KxRegisterLSCChannelClass(app) || !KxRegisterFloatChannelClass(app) ||
        !KxRegisterFrMapChannelMoverClass(app))
        return 0;
    sdsState.app = app;
    KxAppOpenLocale(app, "kxobj", "kxsubdiv", sdsTexts, SDS_TextCount);
    KxClass* cl = KxClassCreate(
        int32_t(KxCLID_LEVEL), KxCLID_SUBDIVISION, sdsDispatcher, int32_t(sizeof(KxSDSData)), KxRCA_Vendor,
        "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Settings, sdsSettings, KxRCA_Name, "sds", KxRCA_DisplayName,
        sdsText(SDS_ClassName), KxRCA_Generation, 1, KxRCA_Version, KxSUBDIV_CLASSVERSION, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, sdsTexts, SDS_TextCount);
        KX_FAIL("kxsubdiv", __LINE__, 0, "kxsubdiv: cannot create class %u", KxCLID_SUBDIVISION);
    }
    sdsState.cl = cl;
    const char* uvName = nullptr;
    KxGetClassAttrs(KxCLID_LSCCHANNEL, KxRCA_Name, &uvName, KxTAG_END);
    if (uvName) snprintf(sdsState.uvName, sizeof sdsState.uvName, "%s", uvName);
    return 1;
}
