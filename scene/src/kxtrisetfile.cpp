// kxtriset: the stored record of a triangle set, current version 5 and the older versions 0 to 4.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxprimids.h"
#include "kxshapeint.h"
#include "kxstreamfits.h"
#include "kxtrisetint.h"

namespace {

uint32_t trfUnnamedCounter = 0;
thread_local bool trfReported = false;

bool trfWord(void* f, int32_t* v) {
    int16_t w = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &w)) return false;
    *v = uint16_t(w);
    return true;
}
bool trfWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0;
}

bool trfFail(void* obj, const char* what) {
    trfReported = true;
    KxErrPos("kxtriset", __LINE__);
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    Kx_Error("Cannot read this object %s: %s", name ? name : "", what);
    return false;
}

bool trfReadBody(void* obj, KxTrisetData* d, void* f, int32_t v) {
    int32_t n = 0, m = 0;
    if (!KxShapeReadLong(f, &n) || !KxShapeReadLong(f, &m)) return false;
    if (v < 3) {
        int32_t skip = 0;
        if (!KxShapeReadLong(f, &skip)) return false;
    } else {
        int32_t flags = 0;
        if (!trfWord(f, &flags)) return false;
        d->flags = uint16_t(flags);
    }
    if (n < 0 || m < 0) return trfFail(obj, "negative count");
    if (n != 0) {
        if (!KxStreamFits(f, int64_t(n) * 24)) return trfFail(obj, "point count beyond the data");
        if (!KxTrisetResizePoints(obj, d, n)) return false;
        for (int32_t i = 0; i < n; i++)
            if (!KxVectorRead(&d->points[i], f)) return false;
    }
    if (m != 0) {
        if (!KxStreamFits(f, int64_t(m) * 3 * 28)) return trfFail(obj, "triangle count beyond the data");
        if (!KxTrisetResizeFaces(d, m)) return false;
        for (int32_t i = 0; i < m; i++)
            for (int32_t k = 0; k < 3; k++) {
                KxTrisetFace& t = d->faces[i];
                if (!KxShapeReadLong(f, &t.points[k]) || !KxVectorRead(&t.normals[k], f)) return false;
                if (t.points[k] < 0 || t.points[k] >= d->pointCount)
                    return trfFail(obj, "point index out of range");
                if (v == 0) {
                    // The handle's end point: the normal is its offset from the corner.
                    const KxVECTOR& p = d->points[t.points[k]];
                    double s = KxTrisetNormalLength();
                    t.normals[k] = KxVECTOR{(t.normals[k].x - p.x) * s, (t.normals[k].y - p.y) * s,
                                            (t.normals[k].z - p.z) * s};
                }
            }
    }
    if (v >= 2) {
        uint8_t marker = 0;
        if (!KxShapeReadByte(f, &marker)) return false;
        if (marker && m > 0) {
            if (!KxStreamFits(f, int64_t(m) * 48)) return trfFail(obj, "UVs beyond the data");
            KxFreeMem(d->faceUVs);
            d->faceUVs = static_cast<double*>(KxAllocMem(uint64_t(m) * 6 * sizeof(double), KxMEMF_CLEAR));
            if (!d->faceUVs) return false;
            for (int64_t i = 0; i < int64_t(m) * 6; i++)
                if (!KxShapeReadFloat(f, &d->faceUVs[i])) return false;
        }
    }
    if (v >= 4 && !KxShapeReadFloat(f, &d->phongCorrection)) return false;
    KxTrisetFreeChannels(d);
    if (v < 5) return true;
    for (;;) {
        uint8_t more = 0;
        if (!KxShapeReadByte(f, &more)) return false;
        if (!more) return true;
        int32_t id = 0, clid = 0, type = 0, length = 0;
        uint8_t components = 0, flags = 0;
        if (!KxShapeReadLong(f, &id) || !KxShapeReadLong(f, &clid) || !trfWord(f, &type) ||
            !KxShapeReadByte(f, &components) || !KxShapeReadByte(f, &flags) || !KxShapeReadLong(f, &length))
            return false;
        if (length < 0 || !KxStreamFits(f, length)) return trfFail(obj, "channel name beyond the data");
        char name[257] = {};
        if (length == 0) {
            snprintf(name, sizeof name, "meshchannel%u", trfUnnamedCounter++);
        } else {
            int32_t keep = std::min(length, 256);
            if (!KxSendMsg(f, KxFM_READ, KxFIA_Buffer, name, KxFIA_Size, int64_t(keep), KxTAG_END))
                return false;
            char skip[256];
            for (int32_t left = length - keep; left > 0;) {
                int32_t k = std::min(left, 256);
                if (!KxSendMsg(f, KxFM_READ, KxFIA_Buffer, skip, KxFIA_Size, int64_t(k), KxTAG_END))
                    return false;
                left -= k;
            }
        }
        bool values = KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(id)) != 0;
        if ((flags || values) &&
            !KxTrisetAddChannel(d, name, uint32_t(clid), id, uint16_t(type), components, 0))
            return false;
    }
}

} // namespace

int64_t KxTrisetWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f || !KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxTrisetData* d = KxTrisetDataOf(cl, obj);
    if (!KxShapeWriteLong(f, d->pointCount) || !KxShapeWriteLong(f, d->faceCount) ||
        !trfWriteWord(f, d->flags))
        return 0;
    for (int32_t i = 0; i < d->pointCount; i++)
        if (!KxVectorWrite(&d->points[i], f)) return 0;
    for (int32_t i = 0; i < d->faceCount; i++)
        for (int32_t k = 0; k < 3; k++)
            if (!KxShapeWriteLong(f, d->faces[i].points[k]) || !KxVectorWrite(&d->faces[i].normals[k], f))
                return 0;
    if (!KxShapeWriteByte(f, d->faceUVs && d->faceCount > 0 ? 1 : 0)) return 0;
    for (int64_t i = 0; d->faceUVs && i < int64_t(d->faceCount) * 6; i++)
        if (!KxShapeWriteFloat(f, d->faceUVs[i])) return 0;
    if (!KxShapeWriteFloat(f, d->phongCorrection)) return 0;
    for (KxNode* n = d->channels ? d->channels->head : nullptr; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxTrisetChannel*>(n);
        auto length = int32_t(c->name ? strlen(c->name) : 0);
        if (!KxShapeWriteByte(f, 1) || !KxShapeWriteLong(f, c->id) ||
            !KxShapeWriteLong(f, int32_t(c->channelClass)) || !trfWriteWord(f, c->type) ||
            !KxShapeWriteByte(f, c->components) || !KxShapeWriteByte(f, c->flags) ||
            !KxShapeWriteLong(f, length))
            return 0;
        if (length > 0 &&
            !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, c->name, KxFIA_Size, int64_t(length), KxTAG_END))
            return 0;
    }
    return KxShapeWriteByte(f, 0) ? 1 : 0;
}

int64_t KxTrisetRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    int32_t v = KxVersionForClid(int32_t(KxCLID_TRISET), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    KxTrisetData* d = KxTrisetDataOf(cl, obj);
    trfReported = false;
    if (trfReadBody(obj, d, f, v)) return 1;
    if (!trfReported) trfFail(obj, "the data end early");
    // Nothing half-read stays behind.
    KxTrisetResizeFaces(d, 0);
    KxTrisetResizePoints(obj, d, 0);
    KxFreeMem(d->faceUVs);
    d->faceUVs = nullptr;
    KxTrisetFreeChannels(d);
    return 0;
}
