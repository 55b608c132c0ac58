// kxnumesh: the stored record of a mesh, current version 14 and the older versions 1 to 13.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxnumesh.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "kxnumeshint.h"
#include "kxshapeint.h"
#include "kxstreamfits.h"

namespace {

constexpr uint32_t nufOldUV = KxNUMA_RemapUV; // per-point UVs of older files
constexpr uint32_t nufTagPerPoint = 70043;
constexpr int32_t nufMaxOrder = 16;
// Counts above this are refused before anything is allocated.
constexpr int64_t nufMaxPoints = int64_t(1) << 24;

uint32_t nufUnnamedCounter = 0;

bool nufWord(void* f, int32_t* v) {
    int16_t w = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &w)) return false;
    *v = w;
    return true;
}
bool nufWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0;
}
// A byte from version 13 on, a word (low byte) before.
bool nufSmall(void* f, int32_t v, uint8_t* out) {
    if (v >= 13) return KxShapeReadByte(f, out);
    int32_t w = 0;
    if (!nufWord(f, &w)) return false;
    *out = uint8_t(w & 0xff);
    return true;
}

const char* nufName(void* obj) {
    const char* n = static_cast<KxObjectHeader*>(obj)->name;
    return n ? n : "";
}

// Reads length bytes of a name, keeping at most 255 characters and dropping the rest.
bool nufReadName(void* f, int32_t length, char* out) {
    int32_t keep = std::min(length, 255);
    if (keep > 0 && !KxSendMsg(f, KxFM_READ, KxFIA_Buffer, out, KxFIA_Size, int64_t(keep), KxTAG_END))
        return false;
    out[keep] = 0;
    char skip[256];
    for (int32_t left = length - keep; left > 0;) {
        int32_t n = std::min(left, 256);
        if (!KxSendMsg(f, KxFM_READ, KxFIA_Buffer, skip, KxFIA_Size, int64_t(n), KxTAG_END)) return false;
        left -= n;
    }
    return true;
}

double* nufFind(void* obj, uint32_t id) {
    return static_cast<double*>(
        reinterpret_cast<void*>(KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(id))));
}

// Versions up to 6 kept (u, v) pairs per point under the old id: three values per point since.
void nufWidenOldUV(void* obj, KxNuMeshData* d) {
    const double* old = nufFind(obj, nufOldUV);
    if (!old) return;
    size_t n = size_t(d->countU) * size_t(d->countV);
    std::vector<double> pairs(2 * n, 0.0);
    size_t have = size_t(std::min<int64_t>(KxNuMeshValueCapacity(obj, nufOldUV), int64_t(2 * n)));
    std::copy(old, old + have, pairs.begin());
    KxSendMsgA3(obj, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(nufOldUV));
    if (!KxSendMsgA3(obj, KxPRIMM_NEWVARATTR, nufOldUV, 0, KxArgWord(3))) return;
    double* wide = nufFind(obj, nufOldUV);
    for (size_t i = 0; wide && i < n; i++) {
        wide[3 * i] = pairs[2 * i];
        wide[3 * i + 1] = pairs[2 * i + 1];
        wide[3 * i + 2] = 0;
    }
}

void nufRenameKeyed(void* obj, uint32_t from) {
    void* kfr = nullptr;
    KxGetAttrs(obj, KxTTA_Keyframer, &kfr, KxTAG_END);
    if (!kfr) return;
    KxTagItem q[] = {
        {KxKFRMA_Tag, 0, int64_t(KxPRIMA_PointwiseUVCoords)}, {KxKFRMA_Index, 0, -1}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(kfr, KxKFRMM_CHANGETAGID, from, -1, q);
}

// One pointwise record after its tag; false when the file fails or memory runs out.
bool nufReadPointwise(void* obj, KxNuMeshData* d, void* f, int32_t v) {
    int32_t id = 0, channel = 0, typeLong = 0, length = 0;
    uint8_t sub = 0, wrap = 0;
    if (!KxShapeReadLong(f, &id) || !KxShapeReadLong(f, &channel)) return false;
    if (v >= 14) {
        if (!nufWord(f, &typeLong)) return false;
    } else if (!KxShapeReadLong(f, &typeLong)) {
        return false;
    }
    if (v >= 11) {
        if (!KxShapeReadByte(f, &sub) || !KxShapeReadByte(f, &wrap)) return false;
    } else {
        int32_t s = 0;
        if (!KxShapeReadLong(f, &s)) return false;
        sub = uint8_t(s & 0xff);
    }
    if (!KxShapeReadLong(f, &length)) return false;
    if (length < 0 || !KxStreamFits(f, length))
        KX_FAIL("kxnumesh", __LINE__, false, "kxnumesh: mesh '%s': a channel name of %d bytes does not fit",
                nufName(obj), length);
    char name[256];
    if (length == 0)
        snprintf(name, sizeof name, "meshchannel%u", nufUnnamedCounter++);
    else if (!nufReadName(f, length, name))
        return false;
    uint32_t stored = uint32_t(id);
    uint32_t effective = KxNuMeshMapOldId(stored);
    if (!effective)
        effective =
            uint32_t(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TOPOINTWISE, 0, 0, KxArgWord(stored)));
    if (!effective) effective = stored;
    if (effective != stored) KxSendMsgA3(obj, KxPRIMM_CHANGEVARATTRID, stored, 0, KxArgWord(effective));
    if (!wrap && !nufFind(obj, effective)) return true;
    if (KxNuMeshFindEntry(d, effective)) return true;
    if (!KxNuMeshAddEntry(d, effective, uint32_t(channel), uint16_t(typeLong & 0xffff), sub, name))
        return false;
    if (KxNuMeshPointwise* e = KxNuMeshFindEntry(d, effective)) e->wrap = wrap;
    return true;
}

} // namespace

int64_t KxNuMeshWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    auto* d = static_cast<KxNuMeshData*>(KxInstData(cl, obj));
    if (!KxShapeWriteByte(f, d->constructor ? 1 : 0)) return 0;
    if (d->constructor && !KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, d->constructor)) return 0;
    if (!KxShapeWriteLong(f, d->countU) || !KxShapeWriteLong(f, d->countV) || !nufWriteWord(f, d->flags) ||
        !KxShapeWriteByte(f, d->orderU) || !KxShapeWriteByte(f, d->orderV))
        return 0;
    int64_t n = d->points ? int64_t(d->countU) * d->countV : 0;
    for (int64_t i = 0; i < n; i++)
        if (!KxVector4Write(&d->points[i], f)) return 0;
    for (int32_t i = 0; d->knotsU && i < d->knotCountU; i++)
        if (!KxShapeWriteFloat(f, d->knotsU[i])) return 0;
    for (int32_t i = 0; d->knotsV && i < d->knotCountV; i++)
        if (!KxShapeWriteFloat(f, d->knotsV[i])) return 0;
    if (!KxShapeWriteByte(f, d->parametrizationU) || !KxShapeWriteByte(f, d->parametrizationV) ||
        !KxShapeWriteByte(f, d->trimBoolean) || !KxShapeWriteByte(f, d->quality))
        return 0;
    for (KxNode* node = d->pointwise ? d->pointwise->head : nullptr; node && node->succ; node = node->succ) {
        auto* e = reinterpret_cast<KxNuMeshPointwise*>(node);
        int32_t length = e->name ? int32_t(strlen(e->name)) : 0;
        if (!KxShapeWriteByte(f, 1) || !KxShapeWriteLong(f, e->id) ||
            !KxShapeWriteLong(f, int32_t(e->channel)) || !nufWriteWord(f, e->type) ||
            !KxShapeWriteByte(f, e->subchannels) || !KxShapeWriteByte(f, e->wrap) ||
            !KxShapeWriteLong(f, length))
            return 0;
        if (length > 0 &&
            !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, e->name, KxFIA_Size, int64_t(length), KxTAG_END))
            return 0;
    }
    return KxShapeWriteByte(f, 0) && KxShapeWriteFloat(f, d->maxDisplacement) ? 1 : 0;
}

int64_t KxNuMeshRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t v = KxVersionForClid(int32_t(KxCLID_NUMESH), tags);
    int32_t pv = KxVersionForClid(int32_t(KxCLID_PRIMITIVE), tags);
    auto* d = static_cast<KxNuMeshData*>(KxInstData(cl, obj));
    if (pv < 15) KxSendMsgA3(obj, nufTagPerPoint, nufOldUV, 0, KxArgWord(1));
    KxStrFree(d->constructor);
    d->constructor = nullptr;
    if (v >= 3) {
        uint8_t has = 0;
        if (!nufSmall(f, v, &has)) return 0;
        if (has) {
            char name[256] = {};
            if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, name, KxFIA_Size, int64_t(sizeof name), KxTAG_END) <=
                0)
                return 0;
            name[255] = 0;
            d->constructor = KxStrDup(name);
            if (!d->constructor) return 0;
        }
    } else {
        int32_t index = 0;
        if (!nufWord(f, &index)) return 0;
        const char* name = KxNuMeshConstructorName(index);
        if (name && !(d->constructor = KxStrDup(name))) return 0;
    }
    int32_t countU = 0, countV = 0;
    if (!KxShapeReadLong(f, &countU) || !KxShapeReadLong(f, &countV)) return 0;
    uint16_t flags = 0;
    uint8_t orderU = 0, orderV = 0;
    if (v >= 13) {
        int32_t w = 0;
        if (!nufWord(f, &w) || !KxShapeReadByte(f, &orderU) || !KxShapeReadByte(f, &orderV)) return 0;
        flags = uint16_t(w);
    } else {
        int32_t l = 0;
        if (!KxShapeReadLong(f, &l) || !nufSmall(f, v, &orderU) || !nufSmall(f, v, &orderV)) return 0;
        flags = uint16_t(l & 0xffff);
    }
    if (v <= 1)
        for (int i = 0; i < 4; i++) {
            double drop = 0;
            if (!KxShapeReadFloat(f, &drop)) return 0;
        }
    int64_t n = int64_t(countU) * countV;
    if (countU < 0 || countV < 0 || n > nufMaxPoints || orderU > nufMaxOrder || orderV > nufMaxOrder)
        KX_FAIL("kxnumesh", __LINE__, 0, "kxnumesh: mesh '%s' is damaged: %d x %d points of orders %d and %d",
                nufName(obj), countU, countV, int32_t(orderU), int32_t(orderV));
    bool closedU = (flags & KxNUMESHF_CLOSEDU) != 0, closedV = (flags & KxNUMESHF_CLOSEDV) != 0;
    int64_t knots =
        int64_t(KxNuMeshKnotCount(countU, orderU, closedU)) + KxNuMeshKnotCount(countV, orderV, closedV);
    if (!KxStreamFits(f, n * 32 + knots * 8))
        KX_FAIL("kxnumesh", __LINE__, 0, "kxnumesh: mesh '%s' is cut short (%d x %d points)", nufName(obj),
                countU, countV);
    // The transient bits (being copied, rebuild pending) never come from a file.
    d->flags = uint16_t(flags & ~(KxNUMESHF_COPYING | KxNUMESHF_PENDING));
    KxNuMeshReleaseArrays(d);
    d->countU = countU;
    d->countV = countV;
    d->orderU = orderU;
    d->orderV = orderV;
    if (!KxNuMeshAllocArrays(d)) {
        KxNuMeshReleaseArrays(d);
        d->countU = d->countV = d->knotCountU = d->knotCountV = 0;
        return 0;
    }
    for (int64_t i = 0; i < n; i++)
        if (!KxVector4Read(&d->points[i], f)) return 0;
    for (int32_t i = 0; i < d->knotCountU; i++)
        if (!KxShapeReadFloat(f, &d->knotsU[i])) return 0;
    for (int32_t i = 0; i < d->knotCountV; i++)
        if (!KxShapeReadFloat(f, &d->knotsV[i])) return 0;
    if (v >= 13) {
        if (!KxShapeReadByte(f, &d->parametrizationU) || !KxShapeReadByte(f, &d->parametrizationV) ||
            !KxShapeReadByte(f, &d->trimBoolean) || !KxShapeReadByte(f, &d->quality))
            return 0;
    } else if (v >= 4) {
        if (!nufSmall(f, v, &d->parametrizationU) || !nufSmall(f, v, &d->parametrizationV)) return 0;
        if (v >= 5 && !nufSmall(f, v, &d->trimBoolean)) return 0;
        if (v >= 6 && !nufSmall(f, v, &d->quality)) return 0;
    }
    if (v <= 6) {
        nufWidenOldUV(obj, d);
        KxNuMeshReleasePointwise(d);
    } else {
        KxNuMeshReleasePointwise(d);
        if (v >= 8) {
            for (;;) {
                uint8_t tag = 0;
                if (!nufSmall(f, v, &tag)) return 0;
                if (!tag) break;
                if (!nufReadPointwise(obj, d, f, v)) return 0;
            }
            if (v >= 9 && !KxShapeReadFloat(f, &d->maxDisplacement)) return 0;
        }
    }
    if (v >= 12) return 1;
    if (v <= 9) {
        if (const double* old = nufFind(obj, nufOldUV)) {
            size_t count = size_t(countU) * size_t(countV) * 3;
            size_t have = size_t(std::min<int64_t>(KxNuMeshValueCapacity(obj, nufOldUV), int64_t(count)));
            std::vector<double> values(old, old + have);
            if (double* uv = KxNuMeshFindOrCreateValues(obj, d, KxPRIMA_PointwiseUVCoords, false)) {
                size_t room = size_t(KxNuMeshValueCapacity(obj, KxPRIMA_PointwiseUVCoords));
                memcpy(uv, values.data(), std::min(have, room) * sizeof(double));
            }
            KxSendMsgA3(obj, KxPRIMM_DELVARATTR, 0, 0, KxArgWord(nufOldUV));
            nufRenameKeyed(obj, nufOldUV);
        }
    }
    nufRenameKeyed(obj, KxNUMA_PointwiseUVCoords);
    if (nufFind(obj, KxPRIMA_PointwiseUVCoords)) KxNuMeshEnsureEntry(d, KxPRIMA_PointwiseUVCoords);
    return 1;
}
