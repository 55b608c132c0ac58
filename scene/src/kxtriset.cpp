// kxtriset: the triangle set: points and triangles whose corners carry their own normals, with
// per-triangle UVs, selections and pointwise channels; a level of the scene tree.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxlevel.h"
#include "kx/kxlevelids.h"
#include "kx/kxprimids.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeids.h"
#include "kxshapeint.h"
#include "kxtrisetint.h"

namespace {

enum TriText { TRI_DefaultName, TRI_ClassName, TRI_TextCount };
const char* const triDefaultTexts[TRI_TextCount] = {"triset", "Triset"};
KxStringEntry triTexts[TRI_TextCount] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};

struct TriClassState {
    KxApp* app = nullptr;
    KxClass* cl = nullptr;
    uint32_t counter = 0;
    double normalLength = 0.1;
};
TriClassState triState;

const char* triText(int32_t i) {
    return triTexts[i].text ? triTexts[i].text : triDefaultTexts[i];
}
inline int64_t triPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

template <class T> T* triAlloc(int64_t n, bool clear) {
    if (n <= 0) return nullptr;
    return static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), clear ? KxMEMF_CLEAR : 0));
}

template <class T> bool triCopyArray(T** dst, const T* src, int64_t n, bool clear) {
    *dst = nullptr;
    if (!src || n <= 0) return true;
    *dst = triAlloc<T>(n, clear);
    if (*dst) memcpy(*dst, src, size_t(n) * sizeof(T));
    return *dst != nullptr;
}

void triFreeArrays(KxTrisetData* d) {
    for (void* p :
         {static_cast<void*>(d->points), static_cast<void*>(d->faces), static_cast<void*>(d->faceUVs),
          static_cast<void*>(d->selPoints), static_cast<void*>(d->selFaceVertices),
          static_cast<void*>(d->selFaces), static_cast<void*>(d->selEdges)})
        KxFreeMem(p);
    d->points = nullptr;
    d->faces = nullptr;
    d->faceUVs = nullptr;
    d->selPoints = d->selFaceVertices = d->selFaces = d->selEdges = nullptr;
}

// The arrays of src copied into the empty arrays of d; false when storage ran out.
bool triCopyData(KxTrisetData* d, const KxTrisetData* s) {
    int64_t n = s->pointCount, m = s->faceCount;
    bool ok =
        triCopyArray(&d->points, s->points, n, false) && triCopyArray(&d->selPoints, s->selPoints, n, true) &&
        triCopyArray(&d->faces, s->faces, m, true) && triCopyArray(&d->selFaces, s->selFaces, m, true) &&
        triCopyArray(&d->selEdges, s->selEdges, 3 * m, true) &&
        triCopyArray(&d->faceUVs, s->faceUVs, 6 * m, true) &&
        triCopyArray(&d->selFaceVertices, s->selFaceVertices, 3 * m, true);
    if (!ok) return false;
    d->channels = nullptr;
    for (KxNode* c = s->channels ? s->channels->head : nullptr; c && c->succ; c = c->succ) {
        auto* ch = reinterpret_cast<KxTrisetChannel*>(c);
        if (!KxTrisetAddChannel(d, ch->name, ch->channelClass, ch->id, ch->type, ch->components, ch->flags))
            return false;
    }
    return true;
}

void triReport(void* obj, uint32_t tag, int64_t value) {
    KxShapeReportOne(obj, tag, value);
}

// Points removed while triangles use them: the triangles that use a removed point go too.
void triDropFacesBeyond(KxTrisetData* d, int32_t n) {
    int32_t kept = 0;
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxTrisetFace& f = d->faces[i];
        if (f.points[0] >= n || f.points[1] >= n || f.points[2] >= n) continue;
        if (kept != i) {
            d->faces[kept] = f;
            if (d->faceUVs) memcpy(d->faceUVs + 6 * kept, d->faceUVs + 6 * i, 6 * sizeof(double));
            if (d->selFaceVertices) memcpy(d->selFaceVertices + 3 * kept, d->selFaceVertices + 3 * i, 3);
        }
        kept++;
    }
    if (kept != d->faceCount) KxTrisetResizeFaces(d, kept);
}

int64_t triSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxTrisetData* d = KxTrisetDataOf(cl, obj);
    bool geometry = false, resolution = false;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        auto* p = reinterpret_cast<void*>(v);
        bool took = false;
        switch (item->tag) {
        case KxTRISA_PointCount: {
            auto n = int32_t(std::clamp<int64_t>(v, 0, KxTRIS_MAXCOUNT));
            if (n == d->pointCount) break;
            if (n < d->pointCount) triDropFacesBeyond(d, n);
            KxTrisetResizePoints(obj, d, n);
            geometry = took = true;
            break;
        }
        case KxTRISA_Points:
        case KxPRIMA_Points:
            if (d->points && p) {
                if (p != d->points) memcpy(d->points, p, size_t(d->pointCount) * sizeof(KxVECTOR));
                geometry = took = true;
            }
            break;
        case KxTRISA_FaceCount:
            KxTrisetResizeFaces(d, int32_t(std::clamp<int64_t>(v, 0, KxTRIS_MAXCOUNT)));
            geometry = took = true;
            break;
        case KxTRISA_Faces:
            if (d->faces && p) {
                auto* given = static_cast<const KxTrisetFace*>(p);
                bool valid = true;
                for (int32_t i = 0; valid && i < d->faceCount; i++)
                    for (int32_t k = 0; k < 3; k++)
                        valid = valid && given[i].points[k] >= 0 && given[i].points[k] < d->pointCount;
                if (!valid) {
                    KxErrPos("kxtriset", __LINE__);
                    Kx_Error("Point index out of range 0 to %d", d->pointCount - 1);
                    break;
                }
                if (given != d->faces) memcpy(d->faces, given, size_t(d->faceCount) * sizeof(KxTrisetFace));
                geometry = took = true;
            }
            break;
        case KxTRISA_SelectResolution:
        case KxPRIMA_FaceSelection:
        case KxPRIMA_EdgeSelection:
        case KxPRIMA_PointSelection: {
            int32_t r = int32_t(v & 0xff);
            if (item->tag == KxPRIMA_FaceSelection) r = v ? 2 : -1;
            if (item->tag == KxPRIMA_EdgeSelection) r = v ? 1 : -1;
            if (item->tag == KxPRIMA_PointSelection) r = v ? 0 : -1;
            if (r < 0 || r == d->selectResolution) break;
            d->selectResolution = int16_t(r);
            if (r != 0 && d->selPoints) memset(d->selPoints, 0, size_t(d->pointCount));
            resolution = took = true;
            if (!creating) triReport(obj, KxTRISA_SelectResolution, r);
            continue;
        }
        case KxTRISA_FaceUVs:
            if (!p) {
                KxFreeMem(d->faceUVs);
                d->faceUVs = nullptr;
            } else if (d->faceCount > 0) {
                if (!d->faceUVs) d->faceUVs = triAlloc<double>(6 * int64_t(d->faceCount), true);
                if (d->faceUVs && p != d->faceUVs)
                    memcpy(d->faceUVs, p, size_t(d->faceCount) * 6 * sizeof(double));
            }
            KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_UVCoords));
            took = true;
            break;
        case KxTRISA_PointsNotAnimateable:
            d->flags = v ? uint16_t(d->flags | KxTRISF_POINTSNOTANIMATEABLE)
                         : uint16_t(d->flags & ~KxTRISF_POINTSNOTANIMATEABLE);
            continue;
        case KxTRISA_PhongCorrection:
            KxShapePrep(obj, item->tag);
            if (p) d->phongCorrection = std::clamp(*static_cast<const double*>(p), 0.0, 1.0);
            KxShapeChanged(obj, item->tag);
            took = true;
            break;
        case KxPRIMA_WireObject2:
            if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, obj);
            d->wireObject = p;
            if (p) KxSendMsgA3(p, KxRM_REF, 0, 0, nullptr);
            continue;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = triPtr(item);
            continue;
        }
        if (took && !creating) triReport(obj, item->tag, v);
    }
    if (creating) return result;
    if (geometry) KxShapeInvalidate(obj);
    if (geometry || resolution) KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    return result;
}

uint8_t** triSelection(KxTrisetData* d, uint32_t tag, int64_t* n) {
    switch (tag) {
    case KxTRISA_SelectedFaces: *n = d->faceCount; return &d->selFaces;
    case KxTRISA_SelectedEdges: *n = 3 * int64_t(d->faceCount); return &d->selEdges;
    case KxTRISA_SelectedVertices: *n = d->pointCount; return &d->selPoints;
    case KxTRISA_SelectedFaceVertices: *n = 3 * int64_t(d->faceCount); return &d->selFaceVertices;
    default: return nullptr;
    }
}

int64_t triGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxTrisetData* d = KxTrisetDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto put = [&](const void* p) {
            if (item->value) *reinterpret_cast<const void**>(item->value) = p;
        };
        int64_t n = 0;
        if (uint8_t** sel = triSelection(d, item->tag, &n)) {
            if (!*sel) *sel = triAlloc<uint8_t>(n, true);
            put(*sel);
            continue;
        }
        switch (item->tag) {
        case KxTRISA_PointCount:
        case KxPRIMA_PointCount:
        case KxPRIMA_CountU: KxShapePutInt(item, d->pointCount); break;
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 3 * d->faceCount); break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 2); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, 24); break;
        case KxTRISA_Points:
        case KxPRIMA_Points: put(d->points); break;
        case KxTRISA_FaceCount: KxShapePutInt(item, d->faceCount); break;
        case KxTRISA_Faces: put(d->faces); break;
        case KxTRISA_SelectResolution: KxShapePutInt(item, d->selectResolution); break;
        case KxPRIMA_PointsSelection: put(d->selPoints); break;
        case KxTRISA_FaceUVs: put(d->faceUVs); break;
        case KxTRISA_PointsNotAnimateable:
            KxShapePutInt(item, d->flags & KxTRISF_POINTSNOTANIMATEABLE);
            break;
        case KxTRISA_PhongCorrection: KxShapePutDouble(item, d->phongCorrection); break;
        case KxPRIMA_WireObject2: put(d->wireObject); break;
        case KxPRIMA_PointSelection:
            KxShapePutInt(item, d->selectResolution == 0 || d->selectResolution == 2 ? 1 : 0);
            break;
        case KxPRIMA_EdgeSelection: KxShapePutInt(item, d->selectResolution == 1 ? 1 : 0); break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->selectResolution == 2 ? 1 : 0); break;
        case KxPRIMA_HasGeometry:
        case KxPRIMA_HasRenderGeometry:
        case KxLEVA_HasRenderGeometry: KxShapePutInt(item, 1); break;
        case KxPRIMA_VolumeDefined: KxShapePutInt(item, 0); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = triPtr(item);
            break;
        }
    }
    return result;
}

int64_t triCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    snprintf(name, sizeof name, "%.255s%u", triText(TRI_DefaultName), triState.counter);
    triState.counter++;
    KxTagItem named[] = {{KxRA_Name, 0, triPtr(name)},
                         {KxPRIMA_UseVertexColors, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, triPtr(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, named));
    if (!created) return 0;
    KxTrisetData* d = KxTrisetDataOf(cl, created);
    d->phongCorrection = 0.1;
    d->activeNormal = -1;
    triSet(cl, created, tags, true);
    return triPtr(created);
}

int64_t triDelete(KxClass* cl, void* obj, KxMsgArgs args) {
    KxTrisetData* d = KxTrisetDataOf(cl, obj);
    triFreeArrays(d);
    KxTrisetFreeChannels(d);
    if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, obj);
    d->wireObject = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, 0, 0, args);
}

int64_t triCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxTrisetData* s = KxTrisetDataOf(cl, obj);
    KxTrisetData* t = KxTrisetDataOf(cl, copy);
    t->points = nullptr;
    t->faces = nullptr;
    t->faceUVs = nullptr;
    t->selPoints = t->selFaceVertices = t->selFaces = t->selEdges = nullptr;
    t->channels = nullptr;
    t->wireObject = nullptr;
    if (!triCopyData(t, s)) {
        KxObjectDelete(copy);
        return 0;
    }
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    return triPtr(copy);
}

int64_t triAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* src = args;
    if (!src || src == obj || !KxObjectIsOfKind(src, KxCLID_TRISET))
        return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
    KxTrisetData* d = KxTrisetDataOf(cl, obj);
    KxTrisetData* s = KxTrisetDataOf(cl, src);
    triFreeArrays(d);
    KxTrisetFreeChannels(d);
    d->pointCount = d->faceCount = 0;
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    if (d->wireObject) KxSendMsgA3(d->wireObject, KxRM_UNREF, 0, 0, obj);
    d->wireObject = nullptr;
    if (!triCopyData(d, s)) {
        triFreeArrays(d);
        KxTrisetFreeChannels(d);
        return 0;
    }
    d->pointCount = s->pointCount;
    d->faceCount = s->faceCount;
    d->phongCorrection = s->phongCorrection;
    d->activeNormal = s->activeNormal;
    d->selectResolution = s->selectResolution;
    d->flags = s->flags;
    KxShapeInvalidate(obj);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_PointwiseUVCoords));
    KxShapeReportOne(obj, 18, 0);
    return 1;
}

void triReadNormalLength(KxApp* app) {
    if (KxRegistryKey* key = KxAppOpenRegistry(app, 1, "kxtriset")) {
        KxAppReadRegistryFloat(app, key, "NormalLength", &triState.normalLength);
        KxAppCloseRegistry(app, key);
    }
}

int64_t triDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        switch (method) {
        case KxRCM_CLASSFREE:
            KxAppCloseLocale(triState.app, triTexts, TRI_TextCount);
            triState.cl = nullptr;
            KxInheritA3(cl, obj, method, p1, p2, args);
            return 0;
        case KxRCM_FREECACHE: return 1;
        case KxRM_CREATE: return triCreate(cl, obj, p1, p2, args);
        default: return KxInheritA3(cl, obj, method, p1, p2, args);
        }
    }
    switch (method) {
    case KxRM_DELETE: return triDelete(cl, obj, args);
    case KxRM_SET: return triSet(cl, obj, args, false);
    case KxRM_GET: return triGet(cl, obj, args);
    case KxRM_READ: return KxTrisetRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return KxTrisetWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return triCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return triAssign(cl, obj, p1, p2, args);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_RENDERUVMAP:
    case KxPRIMM_RENDERCAUSTICSMAP: return KxInheritA3(cl, obj, method, p1, p2 ? p2 : KxCLID_FRMAPLSC, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KxTrisetData* KxTrisetDataOf(KxClass* cl, void* obj) {
    return static_cast<KxTrisetData*>(KxInstData(triState.cl ? triState.cl : cl, obj));
}

double KxTrisetNormalLength() {
    return triState.normalLength;
}

bool KxTrisetResizePoints(void* obj, KxTrisetData* d, int32_t n) {
    if (n < 0 || n > KxTRIS_MAXCOUNT) return false;
    int32_t old = d->pointCount;
    KxVECTOR* points = triAlloc<KxVECTOR>(n, false);
    uint8_t* sel = d->selPoints ? triAlloc<uint8_t>(n, true) : nullptr;
    if (n > 0 && (!points || (d->selPoints && !sel))) {
        KxFreeMem(points);
        KxFreeMem(sel);
        return false;
    }
    if (points && d->points) memcpy(points, d->points, size_t(std::min(old, n)) * sizeof(KxVECTOR));
    KxFreeMem(d->points);
    KxFreeMem(d->selPoints);
    d->points = points;
    d->selPoints = sel;
    d->pointCount = n;
    if (n != old) KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    return true;
}

bool KxTrisetResizeFaces(KxTrisetData* d, int32_t n) {
    if (n < 0 || n > KxTRIS_MAXCOUNT) return false;
    int32_t keep = std::min(d->faceCount, n);
    KxTrisetFace* faces = triAlloc<KxTrisetFace>(n, true);
    uint8_t* selF = d->selFaces ? triAlloc<uint8_t>(n, true) : nullptr;
    uint8_t* selFV = d->selFaceVertices ? triAlloc<uint8_t>(3 * int64_t(n), true) : nullptr;
    uint8_t* selE = d->selEdges ? triAlloc<uint8_t>(3 * int64_t(n), true) : nullptr;
    double* uvs = d->faceUVs ? triAlloc<double>(6 * int64_t(n), true) : nullptr;
    if (n > 0 && (!faces || (d->selFaces && !selF) || (d->selFaceVertices && !selFV) ||
                  (d->selEdges && !selE) || (d->faceUVs && !uvs))) {
        for (void* p : {static_cast<void*>(faces), static_cast<void*>(selF), static_cast<void*>(selFV),
                        static_cast<void*>(selE), static_cast<void*>(uvs)})
            KxFreeMem(p);
        return false;
    }
    if (faces && d->faces) memcpy(faces, d->faces, size_t(keep) * sizeof(KxTrisetFace));
    if (selFV) memcpy(selFV, d->selFaceVertices, size_t(keep) * 3);
    if (uvs) memcpy(uvs, d->faceUVs, size_t(keep) * 6 * sizeof(double));
    for (void* p : {static_cast<void*>(d->faces), static_cast<void*>(d->selFaces),
                    static_cast<void*>(d->selFaceVertices), static_cast<void*>(d->selEdges),
                    static_cast<void*>(d->faceUVs)})
        KxFreeMem(p);
    d->faces = faces;
    d->selFaces = selF;
    d->selFaceVertices = selFV;
    d->selEdges = selE;
    d->faceUVs = uvs;
    d->faceCount = n;
    return true;
}

void KxTrisetFreeChannels(KxTrisetData* d) {
    if (!d->channels) return;
    while (auto* c = static_cast<KxTrisetChannel*>(KxRemHead(d->channels))) {
        KxStrFree(c->name);
        KxFreeMem(c);
    }
    KxFreeMem(d->channels);
    d->channels = nullptr;
}

bool KxTrisetAddChannel(KxTrisetData* d, const char* name, uint32_t channelClass, int32_t id, uint16_t type,
                        uint8_t components, uint8_t flags) {
    if (!d->channels) {
        d->channels = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
        if (!d->channels) return false;
        KxNewList(d->channels);
    }
    auto* c = static_cast<KxTrisetChannel*>(KxAllocMem(sizeof(KxTrisetChannel), KxMEMF_CLEAR));
    if (!c) return false;
    c->name = name ? KxStrDup(name) : nullptr;
    c->channelClass = channelClass;
    c->id = id;
    c->type = type;
    c->components = components;
    c->flags = flags;
    KxAddTail(d->channels, c);
    return true;
}

KX_API int32_t KxRegisterTrisetClass(KxApp* app) {
    if (triState.cl && KxClassFind(KxCLID_TRISET) == triState.cl) return 1;
    if (!KxRegisterCTrianglesClass(app) || !KxRegisterLevelClass(app) || !KxRegisterFrMapLSCClass(app))
        return 0;
    triState.app = app;
    KxAppOpenLocale(app, "kxobj", "kxtriset", triTexts, TRI_TextCount);
    KxClass* cl = KxClassCreate(
        int32_t(KxCLID_LEVEL), KxCLID_TRISET, triDispatcher, int32_t(sizeof(KxTrisetData)), KxRCA_Name,
        "kxtriset", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Version,
        KxTRISET_CLASSVERSION, KxRCA_Name, "triset", KxRCA_DisplayName, triText(TRI_ClassName), KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, triTexts, TRI_TextCount);
        KX_FAIL("kxtriset", __LINE__, 0, "kxtriset: cannot create class %u", KxCLID_TRISET);
    }
    triState.cl = cl;
    triReadNormalLength(app);
    return 1;
}
