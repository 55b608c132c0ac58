// kxsubdiv: the stored record of a subdivision surface, current version 22 and the older versions 0 to 21.
#include <algorithm>
#include <cstring>

#include "kx/kxtask.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"
#include "kxstreamfits.h"
#include "kxsubdivint.h"

namespace {

constexpr uint32_t sdfTagPerPoint = 70043; // marks a key-frame track as animated per point

// ---- primitive reads and writes ----

bool sdfWord(void* f, int32_t* v) {
    int16_t w = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &w)) return false;
    *v = w;
    return true;
}
bool sdfWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0;
}
bool sdfRaw(void* f, void* buffer, int32_t n) {
    return n <= 0 || KxSendMsg(f, KxFM_READ, KxFIA_Buffer, buffer, KxFIA_Size, int64_t(n), KxTAG_END) != 0;
}
bool sdfWriteRaw(void* f, const void* buffer, int32_t n) {
    return n <= 0 || KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, buffer, KxFIA_Size, int64_t(n), KxTAG_END) != 0;
}
// A long (before version 22) or a byte, low byte kept.
bool sdfSmall(void* f, int32_t v, uint8_t* out) {
    if (v >= 22) return KxShapeReadByte(f, out);
    int32_t l = 0;
    if (!KxShapeReadLong(f, &l)) return false;
    *out = uint8_t(l & 0xff);
    return true;
}
bool sdfText(void* f, char* out) {
    out[0] = 0;
    if (!KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, out, KxFIA_Size, int64_t(256), KxTAG_END)) return false;
    out[255] = 0;
    return true;
}
bool sdfWriteText(void* f, const char* s) {
    return KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>(s ? s : "")) != 0;
}
// A word n and n bytes; more than 255 bytes are refused.
bool sdfCountedText(void* f, char* out, bool* bad) {
    int32_t n = 0;
    out[0] = 0;
    if (!sdfWord(f, &n)) return false;
    if (n < 0 || n > 255) {
        *bad = true;
        return false;
    }
    if (!sdfRaw(f, out, n)) return false;
    out[n] = 0;
    return true;
}
bool sdfWriteCountedText(void* f, const char* s) {
    int32_t n = s ? int32_t(std::min<size_t>(strlen(s), 255)) : 0;
    return sdfWriteWord(f, n) && sdfWriteRaw(f, s, n);
}
// A word flag, then n bytes when the flag is set; the array is made when missing.
bool sdfFlagged(void* f, uint8_t** array, int32_t n) {
    int32_t flag = 0;
    if (!sdfWord(f, &flag)) return false;
    if (!flag || n <= 0) return true;
    if (!KxStreamFits(f, n)) return false;
    if (!*array) *array = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), KxMEMF_CLEAR));
    return *array && sdfRaw(f, *array, n);
}
bool sdfWriteFlagged(void* f, const uint8_t* array, int32_t n) {
    if (!array || n <= 0) return sdfWriteWord(f, 0);
    return sdfWriteWord(f, 1) && sdfWriteRaw(f, array, n);
}

// ---- write ----

bool sdfWriteChannel(void* f, const KxSDSData* d, const KxSDSChannel* c) {
    if (!sdfWriteWord(f, 1) || !KxShapeWriteLong(f, c->id) || !KxShapeWriteLong(f, c->channelClass) ||
        !KxShapeWriteLong(f, c->valueType) || !KxShapeWriteLong(f, c->subCount) ||
        !sdfWriteCountedText(f, c->name))
        return false;
    int64_t n = int64_t(d->pointCount) * c->subCount;
    for (int64_t i = 0; i < n; i++)
        if (!KxShapeWriteFloat(f, c->data ? c->data[i] : 0.0)) return false;
    KxVECTOR2 lo{c->uvMin[0], c->uvMin[1]};
    KxVECTOR2 hi{c->uvMax[0], c->uvMax[1]};
    return sdfWriteWord(f, c->isUV) && sdfWriteWord(f, c->uvFlags) && KxVector2Write(&lo, f) &&
           KxVector2Write(&hi, f);
}

bool sdfWriteMaterials(void* f, const KxSDSData* d) {
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxSDSFace& face = d->faces[i];
        if (!face.materials || KxNodeCount(face.materials) == 0) continue;
        int32_t c = 0;
        for (KxNode* n = face.materials->head; n && n->succ; n = n->succ)
            if (reinterpret_cast<KxSDSFaceMat*>(n)->uvw) c++;
        if (!sdfWriteWord(f, 1) || !KxShapeWriteLong(f, i) || !KxShapeWriteLong(f, c)) return false;
        for (KxNode* n = face.materials->head; n && n->succ; n = n->succ) {
            auto* m = reinterpret_cast<KxSDSFaceMat*>(n);
            if (!m->uvw) continue;
            if (!sdfWriteText(f, m->name) || !sdfWriteWord(f, m->flags)) return false;
            for (int32_t k = 0; k < face.vertexCount; k++)
                if (!KxVectorWrite(&m->uvw[k], f)) return false;
        }
    }
    return sdfWriteWord(f, 0);
}

bool sdfWriteBody(void* f, const KxSDSData* d) {
    if (!KxShapeWriteLong(f, d->pointCount) || !KxShapeWriteLong(f, d->faceCount) ||
        !KxShapeWriteByte(f, d->type))
        return false;
    for (int32_t i = 0; i < d->pointCount; i++)
        if (!KxVectorWrite(&d->points[i], f)) return false;
    for (int32_t i = 0; i < d->faceCount; i++) {
        const KxSDSFace& face = d->faces[i];
        if (!KxShapeWriteLong(f, face.vertexCount)) return false;
        for (int32_t k = 0; k < face.vertexCount; k++)
            if (!KxShapeWriteLong(f, face.vertices[k])) return false;
    }
    if (!KxShapeWriteByte(f, d->quality) || !KxShapeWriteByte(f, d->selectResolution) ||
        !sdfWriteFlagged(f, d->hiddenFaces, d->faceCount) || !sdfWriteWord(f, 0) ||
        !sdfWriteCountedText(f, d->currentUVName) || !sdfWriteFlagged(f, d->smoothVertices, d->pointCount))
        return false;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ)
        if (!sdfWriteChannel(f, d, reinterpret_cast<KxSDSChannel*>(n))) return false;
    if (!sdfWriteWord(f, 0) || !sdfWriteWord(f, d->flags)) return false;
    for (int32_t i = 0; i < d->faceCount; i++)
        if (!sdfWriteRaw(f, d->faces[i].edgeSharpness, d->faces[i].vertexCount)) return false;
    if (!sdfWriteFlagged(f, d->vertexSharpness, d->pointCount) || !sdfWriteWord(f, 1)) return false;
    for (int32_t i = 0; i < d->faceCount; i++)
        for (int32_t k = 0; k < d->faces[i].vertexCount; k++)
            if (!KxShapeWriteFloat(f, d->faces[i].edgeRounding[k])) return false;
    for (int32_t i = 0; i < d->faceCount; i++)
        if (!KxShapeWriteLong(f, d->faces[i].faceId)) return false;
    return sdfWriteText(f, d->currentFaceMaterialName) && sdfWriteMaterials(f, d) && KxShapeWriteLong(f, 0) &&
           sdfWriteWord(f, 0) && KxShapeWriteFloat(f, d->maxDisplacement) &&
           KxShapeWriteByte(f, d->materialRendering);
}

// ---- read ----

struct SdfRead {
    void* f;
    void* obj;
    KxSDSData* d;
    int32_t v;
    bool bad = false; // data that break the record's invariants
};

bool sdfFail(SdfRead& r, const char* what) {
    r.bad = true;
    KxErrPos("kxsubdiv", __LINE__);
    const char* name = static_cast<KxObjectHeader*>(r.obj)->name;
    Kx_Error("Cannot read this object %s: %s", name ? name : "", what);
    return false;
}

bool sdfReadFaces(SdfRead& r, int32_t faceCount) {
    KxSDSData* d = r.d;
    if (faceCount == 0) return true;
    if (!KxStreamFits(r.f, int64_t(faceCount) * 4)) return sdfFail(r, "face count beyond the data");
    if (!KxSDSSetFaceCount(r.obj, d, faceCount)) return false;
    for (int32_t i = 0; i < faceCount; i++) {
        int32_t n = 0;
        if (!KxShapeReadLong(r.f, &n)) return false;
        if (n < 0 || !KxStreamFits(r.f, int64_t(n) * 4)) return sdfFail(r, "corner count beyond the data");
        if (!KxSDSSetCornerCount(r.obj, d, i, n)) return false;
        for (int32_t k = 0; k < n; k++)
            if (!KxShapeReadLong(r.f, &d->faces[i].vertices[k])) return false;
        if (!KxSDSIndicesValid(d, d->faces[i].vertices, n)) return sdfFail(r, "point index out of range");
    }
    return true;
}

KxSDSChannel* sdfOldUVSet(SdfRead& r) {
    char name[256];
    if (!sdfCountedText(r.f, name, &r.bad)) return nullptr;
    int32_t has = 0;
    if (!sdfWord(r.f, &has)) return nullptr;
    int32_t P = r.d->pointCount;
    KxSDSChannel* c = KxSDSNewChannel(name, 0, 0, 0, 3, P);
    if (!c) return nullptr;
    c->isUV = 1;
    bool ok = true;
    if (has && P > 0) {
        ok = KxStreamFits(r.f, int64_t(P) * (r.v >= 13 ? 24 : 16));
        for (int32_t i = 0; ok && i < P; i++) {
            double* t = c->data + int64_t(i) * 3;
            if (r.v >= 13) {
                KxVECTOR uvw{};
                ok = KxVectorRead(&uvw, r.f) != 0;
                t[0] = uvw.x, t[1] = uvw.y, t[2] = uvw.z;
            } else {
                ok = KxShapeReadFloat(r.f, &t[0]) && KxShapeReadFloat(r.f, &t[1]);
            }
        }
    }
    if (ok && r.v >= 5) {
        int32_t flags = 0;
        KxVECTOR2 lo{}, hi{};
        ok = sdfWord(r.f, &flags) && KxVector2Read(&lo, r.f) && KxVector2Read(&hi, r.f);
        c->uvFlags = uint16_t(flags);
        c->uvMin[0] = lo.x, c->uvMin[1] = lo.y;
        c->uvMax[0] = hi.x, c->uvMax[1] = hi.y;
    }
    if (!ok) {
        KxSDSFreeChannel(c);
        return nullptr;
    }
    const char* uvName = nullptr;
    int32_t uvType = 0;
    KxGetClassAttrs(KxCLID_LSCCHANNEL, KxRCA_Name, &uvName, KxCHCA_Type, &uvType, KxTAG_END);
    if (uvName && strcmp(uvName, name) == 0) {
        c->id = int32_t(KxPRIMA_PointwiseUVCoords);
        c->channelClass = int32_t(KxCLID_LSCCHANNEL);
        c->valueType = uvType;
    } else {
        int32_t vecType = 0;
        KxGetClassAttrs(KxCLID_VECTORCHANNEL, KxCHCA_Type, &vecType, KxTAG_END);
        c->id = int32_t(KxUniqueId());
        c->channelClass = int32_t(KxCLID_VECTORCHANNEL);
        c->valueType = vecType;
    }
    return c;
}

KxSDSChannel* sdfChannel(SdfRead& r) {
    int32_t id = 0, clid = 0, type = 0, sub = 0;
    if (!KxShapeReadLong(r.f, &id) || !KxShapeReadLong(r.f, &clid) || !KxShapeReadLong(r.f, &type) ||
        !KxShapeReadLong(r.f, &sub))
        return nullptr;
    if (sub < 0 || sub > 16) {
        sdfFail(r, "bad channel width");
        return nullptr;
    }
    char name[256] = {};
    if (r.v >= 8 && !sdfCountedText(r.f, name, &r.bad)) return nullptr;
    int64_t n = int64_t(r.d->pointCount) * sub;
    if (!KxStreamFits(r.f, n * 8)) {
        sdfFail(r, "channel beyond the data");
        return nullptr;
    }
    KxSDSChannel* c = KxSDSNewChannel(r.v >= 8 ? name : nullptr, id, clid, type, sub, r.d->pointCount);
    if (!c) return nullptr;
    c->uvFlags = 0;
    c->uvMax[0] = c->uvMax[1] = 0;
    bool ok = true;
    for (int64_t i = 0; ok && i < n; i++)
        ok = KxShapeReadFloat(r.f, &c->data[i]);
    if (ok && r.v >= 14) {
        int32_t isUV = 0, flags = 0;
        KxVECTOR2 lo{}, hi{};
        ok =
            sdfWord(r.f, &isUV) && sdfWord(r.f, &flags) && KxVector2Read(&lo, r.f) && KxVector2Read(&hi, r.f);
        c->isUV = isUV;
        c->uvFlags = uint16_t(flags);
        c->uvMin[0] = lo.x, c->uvMin[1] = lo.y;
        c->uvMax[0] = hi.x, c->uvMax[1] = hi.y;
    }
    if (!ok) {
        KxSDSFreeChannel(c);
        return nullptr;
    }
    return c;
}

bool sdfMaterials(SdfRead& r) {
    KxSDSData* d = r.d;
    for (;;) {
        int32_t more = 0, face = 0, count = 0;
        if (!sdfWord(r.f, &more)) return false;
        if (!more) return true;
        if (!KxShapeReadLong(r.f, &face) || !KxShapeReadLong(r.f, &count)) return false;
        if (face < 0 || face >= d->faceCount) return sdfFail(r, "face index out of range");
        KxSDSFace& f = d->faces[face];
        if (count < 0 || !KxStreamFits(r.f, int64_t(count) * (1 + int64_t(f.vertexCount) * 24)))
            return sdfFail(r, "material count beyond the data");
        if (!f.materials) {
            f.materials = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
            if (!f.materials) return false;
            KxNewList(f.materials);
        }
        for (int32_t e = 0; e < count; e++) {
            auto* m = static_cast<KxSDSFaceMat*>(KxAllocMem(sizeof(KxSDSFaceMat), KxMEMF_CLEAR));
            if (!m) return false;
            char name[256];
            if (!sdfText(r.f, name)) {
                KxFreeMem(m);
                return false;
            }
            m->name = KxStrDup(name);
            if (f.vertexCount > 0) {
                m->uvw = static_cast<KxVECTOR*>(
                    KxAllocMem(uint64_t(f.vertexCount) * sizeof(KxVECTOR), KxMEMF_CLEAR));
                if (!m->uvw) {
                    KxStrFree(m->name);
                    KxFreeMem(m);
                    return false;
                }
            }
            KxAddTail(f.materials, m);
            int32_t flags = 0;
            if (r.v >= 18 && !sdfWord(r.f, &flags)) return false;
            m->flags = uint16_t(flags);
            for (int32_t k = 0; k < f.vertexCount; k++)
                if (!KxVectorRead(&m->uvw[k], r.f)) return false;
        }
    }
}

// Older files named channels by other ids.
int32_t sdfMapA(int32_t id) {
    static const int32_t table[][2] = {
        {int32_t(KxPRIMA_Color), int32_t(KxSUBDIVA_PointwiseColor)},
        {int32_t(KxPRIMA_Transparency), int32_t(KxSUBDIVA_PointwiseTransparency)},
        {int32_t(KxPRIMA_Reflection), int32_t(KxSUBDIVA_PointwiseReflection)},
        {int32_t(KxPRIMA_Alpha), int32_t(KxSUBDIVA_PointwiseAlpha)},
        {int32_t(KxPRIMA_Fade), int32_t(KxSUBDIVA_PointwiseFade)},
        {int32_t(KxPRIMA_Illumination), int32_t(KxSUBDIVA_PointwiseIllumination)},
        {int32_t(KxPRIMA_MatSpaceCoords), int32_t(KxSUBDIVA_PointwiseMatSpaceCoords)},
        {int32_t(KxPRIMA_OpticalThickness), int32_t(KxSUBDIVA_PointwiseOpticalThickness)},
        {int32_t(KxPRIMA_Scope), int32_t(KxSUBDIVA_PointwiseScope)},
        {int32_t(KxPRIMA_VolumeSampling), int32_t(KxSUBDIVA_PointwiseVolumeSampling)},
        {int32_t(KxPRIMA_UVCoords), int32_t(KxSUBDIVA_PointwiseUVCoords)},
    };
    for (const auto& row : table)
        if (row[0] == id) return row[1];
    return id;
}
int32_t sdfMapB(int32_t id) {
    static const int32_t table[][2] = {
        {int32_t(KxSUBDIVA_PointwiseColor), int32_t(KxPRIMA_PointwiseColor)},
        {int32_t(KxSUBDIVA_PointwiseTransparency), int32_t(KxPRIMA_PointwiseTransparency)},
        {int32_t(KxSUBDIVA_PointwiseReflection), int32_t(KxPRIMA_PointwiseReflection)},
        {int32_t(KxSUBDIVA_PointwiseAlpha), int32_t(KxPRIMA_PointwiseAlpha)},
        {int32_t(KxSUBDIVA_PointwiseFade), int32_t(KxPRIMA_PointwiseFade)},
        {int32_t(KxSUBDIVA_PointwiseIllumination), int32_t(KxPRIMA_PointwiseIllumination)},
        {int32_t(KxSUBDIVA_PointwiseMatSpaceCoords), int32_t(KxPRIMA_PointwiseMatSpaceCoords)},
        {int32_t(KxSUBDIVA_PointwiseOpticalThickness), int32_t(KxPRIMA_PointwiseOpticalThickness)},
        {int32_t(KxSUBDIVA_PointwiseScope), int32_t(KxPRIMA_PointwiseScope)},
        {int32_t(KxSUBDIVA_PointwiseVolumeSampling), int32_t(KxPRIMA_PointwiseVolumeSampling)},
        {int32_t(KxSUBDIVA_PointwiseUVCoords), int32_t(KxPRIMA_PointwiseUVCoords)},
    };
    for (const auto& row : table)
        if (row[0] == id) return row[1];
    return 0;
}

void sdfRenumberChannels(void* obj, KxSDSData* d) {
    void* kf = nullptr;
    KxTagItem q[] = {{KxTTA_Keyframer, 0, reinterpret_cast<intptr_t>(&kf)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxRM_GET, 0, 0, q);
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxSDSChannel*>(n);
        int32_t a = sdfMapA(c->id);
        int32_t b = sdfMapB(a);
        int32_t now = b ? b : a;
        if (kf) {
            KxSendMsg3(kf, KxKFRMM_CHANGETAGID, a, 1, KxKFRMA_Tag, now, KxKFRMA_Index, -1, KxTAG_END);
            KxSendMsg3(kf, KxKFRMM_CHANGETAGID, a, -1, KxKFRMA_Tag, now, KxKFRMA_Index, -1, KxTAG_END);
        }
        c->id = now;
    }
}

void sdfOldSetting(KxClass* cl, void* obj, uint32_t oldTag, uint32_t newTag) {
    int32_t value = 0;
    KxTagItem q = {oldTag, 0, reinterpret_cast<intptr_t>(&value)};
    KxTagItem list[] = {q, {KxTAG_END, 0, 0}};
    if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, list) != 0) return; // not found
    KxSetAttrs(obj, newTag, value, KxTAG_END);
    KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(oldTag));
}

bool sdfReadBody(KxClass* cl, SdfRead& r, int32_t pv) {
    void* f = r.f;
    KxSDSData* d = r.d;
    const int32_t v = r.v;
    if (pv < 15) {
        static const uint32_t perPoint[] = {KxSUBDIVA_Weights,
                                            KxSUBDIVA_PointwiseColor,
                                            KxSUBDIVA_PointwiseTransparency,
                                            KxSUBDIVA_PointwiseReflection,
                                            KxSUBDIVA_PointwiseAlpha,
                                            KxSUBDIVA_PointwiseFade,
                                            KxSUBDIVA_PointwiseIllumination,
                                            KxSUBDIVA_PointwiseMatSpaceCoords,
                                            KxSUBDIVA_PointwiseOpticalThickness,
                                            KxSUBDIVA_PointwiseScope,
                                            KxSUBDIVA_PointwiseVolumeSampling,
                                            KxSUBDIVA_PointwiseUVCoords};
        for (uint32_t tag : perPoint)
            KxSendMsgA3(r.obj, sdfTagPerPoint, tag, 1, nullptr);
    }
    int32_t P = 0, F = 0;
    if (!KxShapeReadLong(f, &P) || !KxShapeReadLong(f, &F) || !sdfSmall(f, v, &d->type)) return false;
    if (P < 0 || F < 0) return sdfFail(r, "negative count");
    if (P > 0) {
        if (!KxStreamFits(f, int64_t(P) * 24)) return sdfFail(r, "point count beyond the data");
        if (!KxSDSSetPointCount(cl, r.obj, d, P, false)) return false;
        for (int32_t i = 0; i < P; i++)
            if (!KxVectorRead(&d->points[i], f)) return false;
        if (v < 4) {
            KxVECTOR2 skip{};
            for (int32_t i = 0; i < P; i++)
                if (!KxVector2Read(&skip, f)) return false;
        }
    }
    if (!sdfReadFaces(r, F)) return false;
    if (!sdfSmall(f, v, &d->quality)) return false;
    if (v >= 1 && !sdfSmall(f, v, &d->selectResolution)) return false;
    if (v >= 2 && !sdfFlagged(f, &d->hiddenFaces, F)) return false;
    KxSDSFreeChannels(d);
    if (v >= 3) {
        for (;;) {
            int32_t more = 0;
            if (!sdfWord(f, &more)) return false;
            if (!more) break;
            KxSDSChannel* c = sdfOldUVSet(r);
            if (!c) return false;
            KxAddTail(&d->channels, c);
        }
        char name[256];
        if (!sdfCountedText(f, name, &r.bad)) return false;
        if (name[0]) {
            KxStrFree(d->currentUVName);
            d->currentUVName = KxStrDup(name);
        }
    }
    if (v >= 6 && !sdfFlagged(f, &d->smoothVertices, P)) return false;
    if (v >= 7)
        for (;;) {
            int32_t more = 0;
            if (!sdfWord(f, &more)) return false;
            if (!more) break;
            KxSDSChannel* c = sdfChannel(r);
            if (!c) return false;
            KxAddTail(&d->channels, c);
        }
    d->ownChannelCount = int32_t(KxNodeCount(&d->channels));
    if (v >= 9) {
        int32_t flags = 0;
        if (!sdfWord(f, &flags)) return false;
        // Queued-work and borrowed-list bits describe the writer's memory, not this object.
        d->flags = uint16_t(flags & ~KxSDSF_TRANSIENT);
    }
    if (v >= 10)
        for (int32_t i = 0; i < F; i++)
            if (!sdfRaw(f, d->faces[i].edgeSharpness, d->faces[i].vertexCount)) return false;
    if (v >= 11 && !sdfFlagged(f, &d->vertexSharpness, P)) return false;
    if (v >= 12) {
        int32_t has = 0;
        if (!sdfWord(f, &has)) return false;
        for (int32_t i = 0; has && i < F; i++)
            for (int32_t k = 0; k < d->faces[i].vertexCount; k++)
                if (!KxShapeReadFloat(f, &d->faces[i].edgeRounding[k])) return false;
    }
    d->flags |= KxSDSF_TOPOLOGYCHANGED;
    if (v >= 19)
        for (int32_t i = 0; i < F; i++)
            if (!KxShapeReadLong(f, &d->faces[i].faceId)) return false;
    if (v >= 15) {
        char name[256];
        if (!sdfText(f, name)) return false;
        KxStrFree(d->currentFaceMaterialName);
        d->currentFaceMaterialName = name[0] ? KxStrDup(name) : nullptr;
        if (!sdfMaterials(r)) return false;
    }
    if (v >= 16) {
        int32_t reserved = 0, skip = 0;
        if (!KxShapeReadLong(f, &reserved)) return false;
        if (reserved != 0) return sdfFail(r, "unknown form");
        if (!sdfWord(f, &skip) || !KxShapeReadFloat(f, &d->maxDisplacement)) return false;
    }
    if (v == 19 && !KxShapeReadLong(f, &d->nextFaceId)) return false;
    return v < 22 || KxShapeReadByte(f, &d->materialRendering);
}

} // namespace

int64_t KxSDSWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxSDSData* d = KxSDSDataOf(cl, obj);
    KxSDSFlushEdges(obj, d);
    return sdfWriteBody(f, d) ? 1 : 0;
}

int64_t KxSDSRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    KxSDSData* d = KxSDSDataOf(cl, obj);
    SdfRead r{f, obj, d, KxVersionForClid(int32_t(KxCLID_SUBDIVISION), tags)};
    int32_t pv = KxVersionForClid(int32_t(KxCLID_PRIMITIVE), tags);
    if (!sdfReadBody(cl, r, pv)) {
        if (!r.bad) {
            KxErrPos("kxsubdiv", __LINE__);
            const char* name = static_cast<KxObjectHeader*>(obj)->name;
            Kx_Error("Cannot read this object %s: the data end early", name ? name : "");
        }
        // Nothing half-read stays behind.
        KxSDSFreeGeometry(obj, d);
        KxSDSFreeChannels(d);
        KxSDSUpdateHiddenPoints(d);
        return 0;
    }
    uint32_t top = 0;
    for (int32_t i = 0; i < d->faceCount; i++)
        top = std::max(top, uint32_t(d->faces[i].faceId));
    d->nextFaceId = int32_t(top + 1);
    if (d->type == KxSDS_POLYGONAL) {
        if (d->lock) KxLockFree(d->lock);
        d->lock = nullptr;
    } else if (!d->lock && !(d->lock = KxLockAlloc())) {
        KxErrPos("kxsubdiv", __LINE__);
        Kx_Error("Cannot allocate lock");
    }
    KxSDSTopologyChanged(obj, d);
    KxSDSUpdateHiddenPoints(d);
    if (r.v < 21) sdfRenumberChannels(obj, d);
    if (r.v >= 22) return 1;
    sdfOldSetting(cl, obj, KxWISUBDIVA_MaterialRendering_, KxSUBDIVA_MaterialRendering);
    sdfOldSetting(cl, obj, KxWISUBDIVA_ForceTessellation_, KxSUBDIVA_ForceTessellation);
    return 1;
}
