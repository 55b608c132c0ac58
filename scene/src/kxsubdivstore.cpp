// kxsubdiv: storage of points, faces and corners, the corner tables and the face and point messages.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"
#include "kxsubdivint.h"

namespace {

template <class T> T* sdsAlloc(int64_t n) {
    if (n <= 0) return nullptr;
    return static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), KxMEMF_CLEAR));
}

// A zeroed copy of n entries keeping the first min(old, n) of src; null when src is null and keepNull.
template <class T> bool sdsResized(const T* src, int32_t old, int32_t n, T** out) {
    *out = nullptr;
    if (n <= 0) return true;
    T* a = sdsAlloc<T>(n);
    if (!a) return false;
    if (src && old > 0) memcpy(a, src, size_t(std::min(old, n)) * sizeof(T));
    *out = a;
    return true;
}

void* sdsKeyframer(void* obj) {
    void* kf = nullptr;
    KxTagItem q[] = {{KxTTA_Keyframer, 0, reinterpret_cast<intptr_t>(&kf)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxRM_GET, 0, 0, q);
    return kf;
}

int32_t sdsMaterialCount(const KxSDSFace& f) {
    return f.materials ? int32_t(KxNodeCount(f.materials)) : 0;
}

void sdsChanged(void* obj, uint32_t tag) {
    uint32_t one[] = {tag};
    KxShapeReport(obj, one, 1);
}

// The notices that end a face edit.
void sdsFaceNotices(void* obj, uint32_t tag, bool geometry) {
    KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
    sdsChanged(obj, tag);
    KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    if (geometry) KxSDSGeometryChanged(obj);
}

bool sdsRefuseIndices(const KxSDSData* d, const int32_t* indices, int32_t n) {
    if (n < 0 || n > KxSDS_MAXCOUNT || (n > 0 && !indices)) {
        KxErrPos("kxsubdiv", __LINE__);
        Kx_Error("Bad corner count %d", n);
        return true;
    }
    if (KxSDSIndicesValid(d, indices, n)) return false;
    KxErrPos("kxsubdiv", __LINE__);
    Kx_Error("Point index out of range 0 to %d", d->pointCount - 1);
    return true;
}

int64_t sdsNewFace(void* obj, KxSDSData* d, int64_t f) {
    if (f != d->faceCount) {
        KxErrPos("kxsubdiv", __LINE__);
        return Kx_Error("Currently faces can be added only to the end");
    }
    if (!KxSDSSetFaceCount(obj, d, d->faceCount + 1)) return 0;
    KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
    sdsChanged(obj, KxSUBDIVA_FaceCount);
    KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    KxSDSGeometryChanged(obj);
    return 1;
}

int64_t sdsDelFace(void* obj, KxSDSData* d, int64_t f) {
    if (d->faceCount == 0 || f != d->faceCount - 1) {
        KxErrPos("kxsubdiv", __LINE__);
        return Kx_Error("Currently only the last face can be deleted");
    }
    if (!KxSDSSetFaceCount(obj, d, d->faceCount - 1)) return 0;
    KxSDSTopologyChanged(obj, d);
    KxSDSUpdateHiddenPoints(d);
    KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
    sdsChanged(obj, KxSUBDIVA_FaceCount);
    KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    KxSDSGeometryChanged(obj);
    return 1;
}

int64_t sdsMakeFace(void* obj, KxSDSData* d, int64_t n, const int32_t* indices) {
    if (sdsRefuseIndices(d, indices, int32_t(std::clamp<int64_t>(n, -1, KxSDS_MAXCOUNT + 1)))) return 0;
    if (!KxSDSSetFaceCount(obj, d, d->faceCount + 1)) return 0;
    if (!KxSDSSetCornerCount(obj, d, d->faceCount - 1, int32_t(n))) {
        KxSDSSetFaceCount(obj, d, d->faceCount - 1);
        return 0;
    }
    if (n > 0) memcpy(d->faces[d->faceCount - 1].vertices, indices, size_t(n) * sizeof(int32_t));
    KxSDSTopologyChanged(obj, d);
    KxSDSUpdateHiddenPoints(d);
    sdsFaceNotices(obj, KxSUBDIVA_Faces, false);
    return 1;
}

int64_t sdsSetFace(void* obj, KxSDSData* d, int64_t f, int64_t n, const int32_t* indices) {
    if (f < 0 || f >= d->faceCount) {
        KxErrPos("kxsubdiv", __LINE__);
        return Kx_Error("Face index %lld out of range", static_cast<long long>(f));
    }
    if (sdsRefuseIndices(d, indices, int32_t(std::clamp<int64_t>(n, -1, KxSDS_MAXCOUNT + 1)))) return 0;
    if (!KxSDSSetCornerCount(obj, d, int32_t(f), int32_t(n))) return 0;
    if (n > 0) memcpy(d->faces[f].vertices, indices, size_t(n) * sizeof(int32_t));
    KxSDSTopologyChanged(obj, d);
    KxSDSUpdateHiddenPoints(d);
    sdsFaceNotices(obj, KxSUBDIVA_Faces, true);
    return 1;
}

int64_t sdsUpdateFace(void* obj, KxSDSData* d, int64_t f) {
    if (f < 0 || f >= d->faceCount || d->selVertexCount == 0 || d->pointCount == 0) return 0;
    int32_t n = std::max(d->selVertexCount, 3);
    if (!KxSDSSetCornerCount(obj, d, int32_t(f), n)) return 0;
    KxSDSFace& face = d->faces[f];
    auto* node = reinterpret_cast<KxSDSSelNode*>(d->selectionOrder.head);
    for (int32_t k = 0; k < n; k++) {
        if (node && node->node.succ) {
            face.vertices[k] = std::clamp(node->pointIndex, 0, d->pointCount - 1);
            node = reinterpret_cast<KxSDSSelNode*>(node->node.succ);
        } else {
            face.vertices[k] = face.vertices[0];
        }
    }
    KxSDSTopologyChanged(obj, d);
    KxSDSUpdateHiddenPoints(d);
    KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
    KxSDSGeometryChanged(obj);
    sdsChanged(obj, KxSUBDIVA_Faces);
    return 1;
}

int64_t sdsRemoveCorner(void* obj, KxSDSData* d, int64_t f, int64_t c) {
    if (f < 0 || f >= d->faceCount || c < 0 || c >= d->faces[f].vertexCount) return 0;
    KxSDSFace& face = d->faces[f];
    int32_t n = face.vertexCount;
    int32_t tail = n - int32_t(c) - 1;
    memmove(face.vertices + c, face.vertices + c + 1, size_t(tail) * sizeof(int32_t));
    memmove(face.edgeSharpness + c, face.edgeSharpness + c + 1, size_t(tail));
    memmove(face.edgeRounding + c, face.edgeRounding + c + 1, size_t(tail) * sizeof(double));
    void* kf = face.materials ? sdsKeyframer(obj) : nullptr;
    int32_t k = 0;
    for (KxNode* m = face.materials ? face.materials->head : nullptr; m && m->succ; m = m->succ, k++) {
        auto* ref = reinterpret_cast<KxSDSFaceMat*>(m);
        if (ref->uvw) memmove(ref->uvw + c, ref->uvw + c + 1, size_t(tail) * sizeof(KxVECTOR));
        if (kf) KxSendMsgA3(kf, KxKFRMM_DELPOINTBYINDEXFORTAG, KxSUBDIVA_FaceMaterialUV + k, f, KxArgWord(c));
    }
    return KxSDSSetCornerCount(obj, d, int32_t(f), n - 1) ? 1 : 0;
}

int64_t sdsSetPoint(void* obj, KxSDSData* d, int64_t i, const KxVECTOR* p) {
    if (i < 0 || i >= d->pointCount || !p) return 1;
    KxVECTOR q = *p;
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &q);
    d->points[i] = q;
    KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    KxSDSGeometryChanged(obj);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    KxSDSGeometryChanged(obj);
    return 1;
}

int64_t sdsAssignVertex(void* obj, KxSDSData* d, int64_t t, int64_t s) {
    if (t < 0 || s < 0 || t >= d->pointCount || s >= d->pointCount) return 0;
    d->points[t] = d->points[s];
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxSDSChannel*>(n);
        if (c->data && c->subCount > 0)
            memcpy(c->data + t * c->subCount, c->data + s * c->subCount,
                   size_t(c->subCount) * sizeof(double));
    }
    if (d->smoothVertices) d->smoothVertices[t] = d->smoothVertices[s];
    if (d->vertexSharpness) d->vertexSharpness[t] = d->vertexSharpness[s];
    KxSendMsgA3(obj, KxPRIMM_ASSIGNPOINT, s, 0, KxArgWord(t));
    return 1;
}

void sdsInterpolateCornerUV(KxSDSData* d, int64_t f, int64_t c, const double* tp) {
    if (f < 0 || f >= d->faceCount || !tp) return;
    KxSDSFace& face = d->faces[f];
    int32_t n = face.vertexCount;
    if (c < 0 || c >= n) return;
    double t = *tp;
    for (KxNode* m = face.materials ? face.materials->head : nullptr; m && m->succ; m = m->succ) {
        auto* ref = reinterpret_cast<KxSDSFaceMat*>(m);
        if (!ref->uvw) continue;
        const KxVECTOR& a = ref->uvw[(c - 1 + n) % n];
        const KxVECTOR& b = ref->uvw[(c + 1) % n];
        ref->uvw[c] = KxVECTOR{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, a.z * (1 - t) + b.z * t};
    }
}

int64_t sdsDelPoint(KxClass* cl, void* obj, KxSDSData* d, int64_t i) {
    if (d->pointCount == 0 || i != d->pointCount - 1) {
        KxErrPos("kxsubdiv", __LINE__);
        return Kx_Error("Currently only the last created point can be deleted");
    }
    // Faces would be left naming a point that is gone.
    for (int32_t f = 0; f < d->faceCount; f++)
        for (int32_t k = 0; k < d->faces[f].vertexCount; k++)
            if (d->faces[f].vertices[k] == i) {
                KxErrPos("kxsubdiv", __LINE__);
                return Kx_Error("Point %d is used by face %d", int32_t(i), f);
            }
    int32_t n = d->pointCount - 1;
    std::vector<uint8_t> kept(d->selVertices ? d->selVertices : nullptr,
                              d->selVertices ? d->selVertices + n : nullptr);
    // The point-count routine drops the selection order; the entries of the kept points come back.
    std::vector<int32_t> entries;
    for (KxNode* e = d->selectionOrder.head; e && e->succ; e = e->succ)
        entries.push_back(reinterpret_cast<KxSDSSelNode*>(e)->pointIndex);
    KxInheritA3(cl, obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(i));
    if (!KxSDSSetPointCount(cl, obj, d, n, false)) return 0;
    if (d->selVertices && !kept.empty()) memcpy(d->selVertices, kept.data(), kept.size());
    d->selVertexCount = 0;
    for (int32_t p = 0; d->selVertices && p < n; p++)
        d->selVertexCount += d->selVertices[p] ? 1 : 0;
    for (int32_t p : entries) {
        if (p == i) continue;
        auto* e = static_cast<KxSDSSelNode*>(KxAllocMem(sizeof(KxSDSSelNode), KxMEMF_CLEAR));
        if (!e) break;
        e->pointIndex = p;
        KxAddTail(&d->selectionOrder, e);
    }
    KxSDSUpdateHiddenPoints(d);
    KxSendMsgA3(obj, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
    sdsChanged(obj, KxPRIMM_DELPOINTBYINDEX);
    KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    KxSDSGeometryChanged(obj);
    return 1;
}

// A list still shared with the surface it was copied from is replaced by an empty one.
void sdsOwnNotifyList(KxSDSData* d) {
    if (!(d->flags & KxSDSF_NOTIFYBORROWED)) return;
    KxNewList(&d->notifyList);
    d->flags = uint16_t(d->flags & ~KxSDSF_NOTIFYBORROWED);
}

int64_t sdsRegisterNotify(KxSDSData* d, void* target, uint32_t mask, int32_t method) {
    sdsOwnNotifyList(d);
    for (KxNode* n = d->notifyList.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxSDSNotify*>(n);
        if (e->target == target && e->method == method) {
            e->mask |= mask;
            return 1;
        }
    }
    if (auto* e = static_cast<KxSDSNotify*>(KxAllocMem(sizeof(KxSDSNotify), KxMEMF_CLEAR))) {
        e->target = target;
        e->method = method;
        e->mask = mask;
        KxAddTail(&d->notifyList, e);
    }
    return 1;
}

int64_t sdsUnregisterNotify(KxSDSData* d, void* target) {
    sdsOwnNotifyList(d);
    for (KxNode* n = d->notifyList.head; n && n->succ; n = n->succ)
        if (reinterpret_cast<KxSDSNotify*>(n)->target == target) {
            KxRemove(n);
            KxFreeMem(n);
            break;
        }
    return 1;
}

int64_t sdsNotify(void* obj, KxSDSData* d, int64_t kind, int64_t argument) {
    sdsOwnNotifyList(d);
    int64_t value = 0;
    if (kind == 1) {
        if (argument < 0 || argument >= d->faceCount) return 1; // no such face: nothing to tell
        value = reinterpret_cast<intptr_t>(&d->faces[argument]);
    } else if (kind == 2 || kind == 4 || kind == 16) {
        value = argument;
    }
    if (!value) return 1;
    for (KxNode* n = d->notifyList.head; n && n->succ;) {
        KxNode* next = n->succ; // a listener may unregister itself
        auto* e = reinterpret_cast<KxSDSNotify*>(n);
        if (e->mask & uint32_t(kind))
            KxSendMsgA3(e->target, uint32_t(e->method), reinterpret_cast<intptr_t>(obj), kind,
                        reinterpret_cast<KxMsgArgs>(value));
        n = next;
    }
    return 1;
}

} // namespace

void KxSDSGeometryChanged(void* obj) {
    KxShapeInvalidate(obj);
}

bool KxSDSIndicesValid(int32_t pointCount, const int32_t* indices, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (indices[i] < 0 || indices[i] >= pointCount) return false;
    return true;
}

bool KxSDSIndicesValid(const KxSDSData* d, const int32_t* indices, int32_t n) {
    return KxSDSIndicesValid(d->pointCount, indices, n);
}

bool KxSDSSetPointCount(KxClass* cl, void* obj, KxSDSData* d, int32_t n, bool announce) {
    if (n < 0 || n > KxSDS_MAXCOUNT) return false;
    if (announce && n != d->pointCount) {
        for (int32_t i = d->pointCount - 1; i >= n; i--)
            KxInheritA3(cl, obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(i));
        for (int32_t i = d->pointCount; i < n; i++)
            KxInheritA3(cl, obj, KxPRIMM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(i));
    }
    int32_t old = d->pointCount;
    KxVECTOR* points = nullptr;
    uint8_t* sel = nullptr;
    uint8_t* smooth = nullptr;
    uint8_t* sharp = nullptr;
    bool ok = sdsResized(d->points, old, n, &points);
    if (ok && n > 0) ok = (sel = sdsAlloc<uint8_t>(n)) != nullptr;
    if (ok && d->type == KxSDS_POLYGONAL && d->smoothVertices)
        ok = sdsResized(d->smoothVertices, old, n, &smooth);
    if (ok && d->vertexSharpness) ok = sdsResized(d->vertexSharpness, old, n, &sharp);
    // New channel values, all made before any old array is released.
    int32_t channelCount = int32_t(KxNodeCount(&d->channels));
    double** values = channelCount > 0 ? sdsAlloc<double*>(channelCount) : nullptr;
    if (channelCount > 0 && !values) ok = false;
    int32_t ci = 0;
    for (KxNode* node = d->channels.head; ok && node && node->succ; node = node->succ, ci++) {
        auto* c = reinterpret_cast<KxSDSChannel*>(node);
        if (c->external || n == 0 || c->subCount <= 0) continue;
        double* v = sdsAlloc<double>(int64_t(n) * c->subCount);
        if (!v) {
            ok = false;
            break;
        }
        if (c->data && old > 0) memcpy(v, c->data, size_t(std::min(old, n)) * c->subCount * sizeof(double));
        if (c->id == 0)
            for (int32_t i = old; i < n; i++)
                v[int64_t(i) * c->subCount] = 1.0;
        values[ci] = v;
    }
    if (!ok) {
        KxFreeMem(points);
        KxFreeMem(sel);
        KxFreeMem(smooth);
        KxFreeMem(sharp);
        for (int32_t i = 0; values && i < channelCount; i++)
            KxFreeMem(values[i]);
        KxFreeMem(values);
        return false;
    }
    ci = 0;
    for (KxNode* node = d->channels.head; node && node->succ; node = node->succ, ci++) {
        auto* c = reinterpret_cast<KxSDSChannel*>(node);
        if (c->external) continue;
        KxFreeMem(c->data);
        c->data = values[ci];
    }
    KxFreeMem(values);
    KxFreeMem(d->points);
    KxFreeMem(d->selVertices);
    KxFreeMem(d->smoothVertices);
    KxFreeMem(d->vertexSharpness);
    d->points = points;
    d->selVertices = sel;
    d->smoothVertices = smooth;
    d->vertexSharpness = sharp;
    d->pointCount = n;
    KxSDSClearPointSelection(d);
    return true;
}

void KxSDSFreeFace(KxSDSFace* f) {
    KxFreeMem(f->vertices);
    KxFreeMem(f->edgeSharpness);
    KxFreeMem(f->edgeRounding);
    f->vertices = nullptr;
    f->edgeSharpness = nullptr;
    f->edgeRounding = nullptr;
    if (f->materials) {
        while (auto* m = static_cast<KxSDSFaceMat*>(KxRemHead(f->materials))) {
            KxStrFree(m->name);
            KxFreeMem(m->uvw);
            KxFreeMem(m);
        }
        KxFreeMem(f->materials);
        f->materials = nullptr;
    }
    f->vertexCount = 0;
}

static void sdsDropCornerTables(KxSDSData* d) {
    KxFreeMem(d->selEdges);
    KxFreeMem(d->selFaceVertices);
    KxFreeMem(d->edgeFace);
    KxFreeMem(d->edgeCorner);
    d->selEdges = d->selFaceVertices = nullptr;
    d->edgeFace = d->edgeCorner = nullptr;
    // The tables are gone: nothing may read them by the old count.
    d->edgeCount = 0;
    d->selEdgeCount = 0;
}

bool KxSDSSetFaceCount(void* obj, KxSDSData* d, int32_t n) {
    if (n < 0 || n > KxSDS_MAXCOUNT) return false;
    KxSDSFace* faces = nullptr;
    uint8_t* sel = nullptr;
    uint8_t* hidden = nullptr;
    uint8_t* hiddenUV = nullptr;
    bool ok = sdsResized(d->faces, std::min(d->faceCount, n), n, &faces);
    if (ok && n > 0) ok = (sel = sdsAlloc<uint8_t>(n)) != nullptr;
    if (ok && d->hiddenFaces) ok = sdsResized(d->hiddenFaces, d->faceCount, n, &hidden);
    if (ok && d->hiddenUVFaces) ok = sdsResized(d->hiddenUVFaces, d->faceCount, n, &hiddenUV);
    if (!ok) {
        KxFreeMem(faces);
        KxFreeMem(sel);
        KxFreeMem(hidden);
        KxFreeMem(hiddenUV);
        return false;
    }
    void* kf = nullptr;
    bool askedKf = false;
    for (int32_t i = n; i < d->faceCount; i++) {
        KxSDSFace& f = d->faces[i];
        int32_t refs = sdsMaterialCount(f);
        if (refs > 0 && !askedKf) {
            kf = sdsKeyframer(obj);
            askedKf = true;
        }
        for (int32_t k = 0; kf && k < refs; k++)
            KxSendMsgA3(kf, KxKFRMM_REMOVETAG, KxSUBDIVA_FaceMaterialUV + k, 0, KxArgWord(i));
        KxSDSFreeFace(&f);
    }
    KxFreeMem(d->selFaces);
    KxFreeMem(d->hiddenFaces);
    KxFreeMem(d->hiddenUVFaces);
    KxSDSFlushEdges(obj, d);
    sdsDropCornerTables(d);
    KxFreeMem(d->faces);
    d->faces = faces;
    d->selFaces = sel;
    d->hiddenFaces = hidden;
    d->hiddenUVFaces = hiddenUV;
    d->faceCount = n;
    d->selFaceCount = 0;
    return true;
}

bool KxSDSSetCornerCount(void* obj, KxSDSData* d, int32_t face, int32_t n) {
    if (face < 0 || face >= d->faceCount || n < 0 || n > KxSDS_MAXCOUNT) return false;
    KxSDSFace& f = d->faces[face];
    if (n == f.vertexCount) return true;
    if (n == 0) {
        KxSDSFreeFace(&f);
        return true;
    }
    int32_t old = f.vertexCount;
    int32_t* v = nullptr;
    uint8_t* sharp = nullptr;
    double* round = nullptr;
    bool ok = sdsResized(f.vertices, old, n, &v) && sdsResized(f.edgeSharpness, old, n, &sharp) &&
              sdsResized(f.edgeRounding, old, n, &round);
    int32_t refs = sdsMaterialCount(f);
    KxVECTOR** uvw = refs > 0 ? sdsAlloc<KxVECTOR*>(refs) : nullptr;
    if (refs > 0 && !uvw) ok = false;
    int32_t k = 0;
    for (KxNode* m = f.materials ? f.materials->head : nullptr; ok && m && m->succ; m = m->succ, k++)
        ok = sdsResized(reinterpret_cast<KxSDSFaceMat*>(m)->uvw, old, n, &uvw[k]);
    if (!ok) {
        KxFreeMem(v);
        KxFreeMem(sharp);
        KxFreeMem(round);
        for (int32_t i = 0; uvw && i < refs; i++)
            KxFreeMem(uvw[i]);
        KxFreeMem(uvw);
        return false;
    }
    KxFreeMem(f.vertices);
    KxFreeMem(f.edgeSharpness);
    KxFreeMem(f.edgeRounding);
    f.vertices = v;
    f.edgeSharpness = sharp;
    f.edgeRounding = round;
    k = 0;
    for (KxNode* m = f.materials ? f.materials->head : nullptr; m && m->succ; m = m->succ, k++) {
        auto* ref = reinterpret_cast<KxSDSFaceMat*>(m);
        KxFreeMem(ref->uvw);
        ref->uvw = uvw[k];
    }
    KxFreeMem(uvw);
    f.vertexCount = n;
    if (refs > 0)
        if (void* kf = sdsKeyframer(obj))
            for (k = 0; k < refs; k++)
                KxSendMsgA3(kf, KxKFRMM_CHANGENUMVALSFORTAG, KxSUBDIVA_FaceMaterialUV + k, face,
                            KxArgWord(n));
    return true;
}

void KxSDSFreeGeometry(void* obj, KxSDSData* d) {
    for (int32_t i = 0; i < d->faceCount; i++)
        KxSDSFreeFace(&d->faces[i]);
    KxFreeMem(d->faces);
    d->faces = nullptr;
    KxFreeMem(d->points);
    d->points = nullptr;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxSDSChannel*>(n);
        if (!c->external) KxFreeMem(c->data);
        c->data = nullptr;
    }
    KxFreeMem(d->selVertices);
    KxFreeMem(d->smoothVertices);
    KxFreeMem(d->vertexSharpness);
    KxFreeMem(d->selFaces);
    d->selVertices = d->smoothVertices = d->vertexSharpness = d->selFaces = nullptr;
    // Any queued rebuild is dropped with the tables.
    d->flags = uint16_t(d->flags & ~KxSDSF_EDGESQUEUED);
    (void)obj;
    sdsDropCornerTables(d);
    KxFreeMem(d->hiddenFaces);
    KxFreeMem(d->hiddenUVFaces);
    d->hiddenFaces = d->hiddenUVFaces = nullptr;
    d->pointCount = d->faceCount = 0;
    d->selVertexCount = d->selFaceCount = 0;
}

void KxSDSUpdateHiddenPoints(KxSDSData* d) {
    if (!d->hiddenFaces || d->pointCount == 0) {
        KxFreeMem(d->hiddenVertices);
        d->hiddenVertices = nullptr;
        d->hiddenVerticesSize = 0;
        return;
    }
    if (d->hiddenVerticesSize != d->pointCount) {
        KxFreeMem(d->hiddenVertices);
        d->hiddenVertices = sdsAlloc<uint8_t>(d->pointCount);
        d->hiddenVerticesSize = d->hiddenVertices ? d->pointCount : 0;
        if (!d->hiddenVertices) return;
    }
    memset(d->hiddenVertices, 0, size_t(d->pointCount));
    for (int pass = 1; pass >= 0; pass--)
        for (int32_t i = 0; i < d->faceCount; i++) {
            if ((d->hiddenFaces[i] != 0) != (pass == 1)) continue;
            const KxSDSFace& f = d->faces[i];
            for (int32_t k = 0; k < f.vertexCount; k++)
                if (f.vertices[k] >= 0 && f.vertices[k] < d->pointCount)
                    d->hiddenVertices[f.vertices[k]] = uint8_t(pass);
        }
}

bool KxSDSCopyFaceMaterials(KxSDSFace* t, const KxSDSFace* s) {
    if (!s->materials || KxNodeCount(s->materials) == 0) {
        if (t->materials) {
            while (auto* m = static_cast<KxSDSFaceMat*>(KxRemHead(t->materials))) {
                KxStrFree(m->name);
                KxFreeMem(m->uvw);
                KxFreeMem(m);
            }
            KxFreeMem(t->materials);
            t->materials = nullptr;
        }
        return true;
    }
    KxList aside;
    KxNewList(&aside);
    if (t->materials)
        while (KxNode* m = static_cast<KxNode*>(KxRemHead(t->materials)))
            KxAddTail(&aside, m);
    if (!t->materials) {
        t->materials = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
        if (!t->materials) return false;
        KxNewList(t->materials);
    }
    bool ok = true;
    for (KxNode* n = s->materials->head; n && n->succ; n = n->succ) {
        auto* src = reinterpret_cast<KxSDSFaceMat*>(n);
        KxSDSFaceMat* ref = nullptr;
        for (KxNode* a = aside.head; a && a->succ; a = a->succ) {
            auto* cand = reinterpret_cast<KxSDSFaceMat*>(a);
            if (cand->name && src->name && strcmp(cand->name, src->name) == 0) {
                KxRemove(a);
                ref = cand;
                break;
            }
        }
        if (!ref) {
            ref = static_cast<KxSDSFaceMat*>(KxAllocMem(sizeof(KxSDSFaceMat), KxMEMF_CLEAR));
            if (!ref) {
                ok = false;
                break;
            }
            ref->name = KxStrDup(src->name);
            ref->flags = src->flags;
        }
        if (src->uvw && t->vertexCount > 0) {
            if (!ref->uvw) ref->uvw = sdsAlloc<KxVECTOR>(t->vertexCount);
            if (!ref->uvw)
                ok = false;
            else
                memcpy(ref->uvw, src->uvw,
                       size_t(std::min(t->vertexCount, s->vertexCount)) * sizeof(KxVECTOR));
        }
        KxAddTail(t->materials, ref);
        if (!ok) break;
    }
    while (auto* m = static_cast<KxSDSFaceMat*>(KxRemHead(&aside))) {
        KxStrFree(m->name);
        KxFreeMem(m->uvw);
        KxFreeMem(m);
    }
    return ok;
}

void KxSDSClearPointSelection(KxSDSData* d) {
    if (d->selVertices) memset(d->selVertices, 0, size_t(d->pointCount));
    d->selVertexCount = 0;
    while (void* n = KxRemHead(&d->selectionOrder))
        KxFreeMem(n);
}

KxSDSChannel* KxSDSNewChannel(const char* name, int32_t id, int32_t channelClass, int32_t valueType,
                              int32_t subCount, int32_t pointCount) {
    auto* c = static_cast<KxSDSChannel*>(KxAllocMem(sizeof(KxSDSChannel), KxMEMF_CLEAR));
    if (!c) return nullptr;
    c->name = name ? KxStrDup(name) : nullptr;
    c->id = id;
    c->channelClass = channelClass;
    c->valueType = valueType;
    c->subCount = std::max(subCount, 0);
    c->uvFlags = 3;
    c->uvMax[0] = c->uvMax[1] = 1.0;
    if (pointCount > 0 && c->subCount > 0) {
        c->data = sdsAlloc<double>(int64_t(pointCount) * c->subCount);
        if (!c->data) {
            KxSDSFreeChannel(c);
            return nullptr;
        }
    }
    return c;
}

void KxSDSFreeChannel(KxSDSChannel* c) {
    if (!c) return;
    KxStrFree(c->name);
    if (!c->external) KxFreeMem(c->data);
    KxFreeMem(c);
}

void KxSDSFreeChannels(KxSDSData* d) {
    while (auto* c = static_cast<KxSDSChannel*>(KxRemHead(&d->channels)))
        KxSDSFreeChannel(c);
    d->ownChannelCount = 0;
}

KxSDSChannel* KxSDSFindChannel(KxSDSData* d, int32_t id) {
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ)
        if (reinterpret_cast<KxSDSChannel*>(n)->id == id) return reinterpret_cast<KxSDSChannel*>(n);
    return nullptr;
}

void KxSDSTopologyChanged(void* obj, KxSDSData* d) {
    d->flags |= KxSDSF_TOPOLOGYCHANGED;
    if (d->flags & KxSDSF_EDGESQUEUED) return;
    d->flags |= KxSDSF_EDGESQUEUED;
    if (!KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, reinterpret_cast<intptr_t>(obj), KxSUBDIVM_REBUILDEDGES,
                     nullptr) &&
        (d->flags & KxSDSF_EDGESQUEUED))
        KxSDSRebuildEdges(d); // nothing was queued: rebuild now
}

void KxSDSFlushEdges(void* obj, KxSDSData* d) {
    if (!(d->flags & KxSDSF_EDGESQUEUED)) return;
    KxSendMsgA3(obj, KxTTM_FLUSHSELECTEDIDLES, KxSUBDIVM_REBUILDEDGES, 0, obj);
    // Without an idle queue that held the message the rebuild runs here.
    if (d->flags & KxSDSF_EDGESQUEUED) KxSDSRebuildEdges(d);
}

bool KxSDSRebuildEdges(KxSDSData* d) {
    if (!(d->flags & KxSDSF_EDGESQUEUED)) return true;
    d->flags = uint16_t(d->flags & ~KxSDSF_EDGESQUEUED);
    int64_t e = 0;
    d->maxEdgesPerFace = 0;
    d->maxEdgesPerVertex = 0;
    for (int32_t i = 0; i < d->faceCount; i++) {
        e += d->faces[i].vertexCount;
        d->maxEdgesPerFace = std::max(d->maxEdgesPerFace, d->faces[i].vertexCount);
    }
    if (e > KxSDS_MAXCOUNT) {
        sdsDropCornerTables(d);
        return false;
    }
    auto E = int32_t(e);
    if (E == 0) {
        sdsDropCornerTables(d);
        return true;
    }
    bool fresh = E != d->edgeCount;
    uint8_t* selE = fresh || !d->selEdges ? sdsAlloc<uint8_t>(E) : d->selEdges;
    uint8_t* selFV = fresh || !d->selFaceVertices ? sdsAlloc<uint8_t>(E) : d->selFaceVertices;
    int32_t* ef = fresh || !d->edgeFace ? sdsAlloc<int32_t>(E) : d->edgeFace;
    int32_t* ec = fresh || !d->edgeCorner ? sdsAlloc<int32_t>(E) : d->edgeCorner;
    int32_t* counter = d->pointCount > 0 ? sdsAlloc<int32_t>(d->pointCount) : nullptr;
    if (!selE || !selFV || !ef || !ec || (d->pointCount > 0 && !counter)) {
        if (selE != d->selEdges) KxFreeMem(selE);
        if (selFV != d->selFaceVertices) KxFreeMem(selFV);
        if (ef != d->edgeFace) KxFreeMem(ef);
        if (ec != d->edgeCorner) KxFreeMem(ec);
        KxFreeMem(counter);
        sdsDropCornerTables(d);
        return false;
    }
    if (selE != d->selEdges) KxFreeMem(d->selEdges);
    if (selFV != d->selFaceVertices) KxFreeMem(d->selFaceVertices);
    if (ef != d->edgeFace) KxFreeMem(d->edgeFace);
    if (ec != d->edgeCorner) KxFreeMem(d->edgeCorner);
    d->selEdges = selE;
    d->selFaceVertices = selFV;
    d->edgeFace = ef;
    d->edgeCorner = ec;
    d->edgeCount = E;
    int32_t k = 0;
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxSDSFace& f = d->faces[i];
        for (int32_t c = 0; c < f.vertexCount; c++, k++) {
            ef[k] = i;
            ec[k] = c;
            int32_t p = f.vertices[c];
            if (p >= 0 && p < d->pointCount)
                d->maxEdgesPerVertex = std::max(d->maxEdgesPerVertex, ++counter[p]);
        }
    }
    KxFreeMem(counter);
    return true;
}

int64_t KxSDSStoreMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled) {
    *handled = true;
    KxSDSData* d = KxSDSDataOf(cl, obj);
    auto plain = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxSUBDIVM_ALLOCPOINTS:
        return KxSDSSetPointCount(cl, obj, d, int32_t(std::clamp<int64_t>(plain, -1, KxSDS_MAXCOUNT + 1)),
                                  true);
    case KxSUBDIVM_ASSIGNVERTEX: return sdsAssignVertex(obj, d, p1, plain);
    case KxPRIMM_DELPOINTBYINDEX: return sdsDelPoint(cl, obj, d, plain);
    case KxSUBDIVM_REGISTERNOTIFY:
        return sdsRegisterNotify(d, reinterpret_cast<void*>(p1), uint32_t(p2), int32_t(plain));
    case KxSUBDIVM_UNREGISTERNOTIFY: return sdsUnregisterNotify(d, args);
    case KxSUBDIVM_NOTIFY: return sdsNotify(obj, d, p1, plain);
    case KxSUBDIVM_FACESCHANGEDFROMOUTSIDE:
        KxSDSTopologyChanged(obj, d);
        KxSDSUpdateHiddenPoints(d);
        return 0;
    case KxPRIMM_SETPOINT: return sdsSetPoint(obj, d, p1, static_cast<const KxVECTOR*>(args));
    case KxPRIMM_GETPOINT: {
        auto* out = reinterpret_cast<KxVECTOR*>(p1);
        if (!out || plain < 0 || plain >= d->pointCount) return 0;
        *out = d->points[plain];
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, out);
        return p1;
    }
    case KxSUBDIVM_SETPOINTLOCAL:
        if (p1 < 0 || p1 >= d->pointCount || !args) return 0;
        d->points[p1] = *static_cast<const KxVECTOR*>(args);
        return 1;
    case KxSUBDIVM_GETPOINTLOCAL:
        if (p1 < 0 || p1 >= d->pointCount || !args) return 0;
        *static_cast<KxVECTOR*>(args) = d->points[p1];
        return 1;
    case KxSUBDIVM_NEWFACE: return sdsNewFace(obj, d, plain);
    case KxSUBDIVM_DELFACE: return sdsDelFace(obj, d, plain);
    case KxSUBDIVM_MAKEFACE: return sdsMakeFace(obj, d, p1, static_cast<const int32_t*>(args));
    case KxSUBDIVM_SETFACE: return sdsSetFace(obj, d, p1, p2, static_cast<const int32_t*>(args));
    case KxSUBDIVM_GETFACE: {
        if (p1 < 0 || p1 >= d->faceCount) return 0;
        const KxSDSFace& f = d->faces[p1];
        if (args && f.vertexCount > 0) memcpy(args, f.vertices, size_t(f.vertexCount) * sizeof(int32_t));
        return f.vertexCount;
    }
    case KxSUBDIVM_GETFACEINDEX:
        if (p1 < 0 || p1 >= d->faceCount || plain < 0 || plain >= d->faces[p1].vertexCount) return -1;
        return d->faces[p1].vertices[plain];
    case KxSUBDIVM_GETVERTEXCOUNTOFFACE:
        return plain < 0 || plain >= d->faceCount ? 0 : d->faces[plain].vertexCount;
    case KxSUBDIVM_REMOVEVERTEXFROMFACE: return sdsRemoveCorner(obj, d, p1, plain);
    case KxSUBDIVM_UPDATEFACE: return sdsUpdateFace(obj, d, plain);
    case KxSUBDIVM_ALLOCFACEID: return d->nextFaceId++;
    case KxSUBDIVM_SHOWALLFACES: {
        KxFreeMem(d->hiddenFaces);
        d->hiddenFaces = nullptr;
        KxSDSUpdateHiddenPoints(d);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(0));
        const uint32_t tags[] = {KxPRIMA_Points, KxPRIMA_PointCount, KxSUBDIVA_Faces, KxSUBDIVA_FaceCount};
        KxShapeReport(obj, tags, 4);
        return reinterpret_cast<intptr_t>(obj);
    }
    case KxSUBDIVM_GETEDGEFACECORNER: {
        KxSDSFlushEdges(obj, d);
        if (p1 < 0 || p1 >= d->edgeCount || !d->edgeFace || !d->edgeCorner) return 0;
        if (auto* face = reinterpret_cast<int32_t*>(p2)) *face = d->edgeFace[p1];
        if (auto* corner = static_cast<int32_t*>(args)) *corner = d->edgeCorner[p1];
        return 1;
    }
    case KxSUBDIVM_INTERPOLATECORNERUV:
        sdsInterpolateCornerUV(d, p1, p2, static_cast<const double*>(args));
        return 1;
    case KxSUBDIVM_REBUILDEDGES: return KxSDSRebuildEdges(d) ? 1 : 0;
    case KxSUBDIVM_GETMAXEDGESPERFACE: KxSDSFlushEdges(obj, d); return d->maxEdgesPerFace;
    case KxSUBDIVM_GETMAXEDGESPERVERTEX: KxSDSFlushEdges(obj, d); return d->maxEdgesPerVertex;
    default: *handled = false; return 0;
    }
}
