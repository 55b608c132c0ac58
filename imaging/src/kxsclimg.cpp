// kxsclimg: shows a source data type at another size by nearest-pixel sampling of byte rows.
#include <cstring>
#include <type_traits>

#include "kx/kxdtype.h"
#include "kx/kxfilter.h"
#include "kx/kxoops.h"

namespace {

struct ScaledData {
    void* source;
    uint32_t sourceWidth, sourceHeight;
    int32_t sourceChannels;
    uint32_t ownWidth;
    double xStep, yStep;
    uint8_t* row;
    uint32_t rowSize;
    int32_t lastRow;
    int32_t sourceBegun;
};
static_assert(std::is_trivially_copyable_v<ScaledData>, "instance data is copied byte-wise");

KxClass* sclimgClass = nullptr;

inline ScaledData* sclimgDataOf(KxClass* cl, void* obj) {
    return static_cast<ScaledData*>(KxInstData(cl, obj));
}

int64_t sclimgSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    ScaledData* d = sclimgDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && item->tag == KxSCLIMGA_Source) {
            d->source = reinterpret_cast<void*>(item->value);
            continue;
        }
        if (method == KxRM_GET && item->tag == KxDTYPEA_SubCount) {
            if (d->source) KxGetAttrs(d->source, KxDTYPEA_SubCount, reinterpret_cast<int32_t*>(item->value), KxTAG_END);
            continue;
        }
        if (method == KxRM_GET && item->tag == KxDTYPEA_ChannelType) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = KxTID_BYTE;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t sclimgCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ScaledData* d = sclimgDataOf(cl, created);
    d->source = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxSCLIMGA_Source, 0));
    d->lastRow = -1;
    return reinterpret_cast<intptr_t>(created);
}

int64_t sclimgDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ScaledData* d = sclimgDataOf(cl, obj);
    KxFreeMem(d->row);
    d->row = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// A copy made during a pass gets its own empty row buffer and does not hold the source's BEGIN.
int64_t sclimgCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    ScaledData* d = sclimgDataOf(cl, copy);
    d->sourceBegun = 0;
    d->lastRow = -1;
    if (d->row) {
        d->row = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->rowSize) + 8, KxMEMF_CLEAR));
        if (!d->row) {
            KxObjectDelete(copy);
            return 0;
        }
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t sclimgBegin(KxClass* cl, void* obj, ScaledData* d) {
    if (!KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr) || !d->source) return 0;
    int32_t w = 0, h = 0, sw = 0, sh = 0, sc = 0;
    KxGetAttrs(obj, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    KxGetAttrs(d->source, KxDTYPEA_Width, &sw, KxDTYPEA_Height, &sh, KxDTYPEA_SubCount, &sc, KxTAG_END);
    // An own size of 0 would make an infinite step.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || sc <= 0 || uint64_t(sw) * uint64_t(sc) > 0x7fffffffu)
        KX_FAIL("kxsclimg", 120, 0, "kxsclimg: cannot show %d x %d (%d channels) at %d x %d", sw, sh, sc, w, h);
    if (!d->sourceBegun) {
        if (!KxSendMsgA3(d->source, KxDTYPEM_BEGIN, 0, 0, nullptr)) return 0;
        d->sourceBegun = 1;
    }
    d->ownWidth = uint32_t(w);
    d->sourceWidth = uint32_t(sw);
    d->sourceHeight = uint32_t(sh);
    d->sourceChannels = sc;
    d->xStep = double(sw) / double(w);
    d->yStep = double(sh) / double(h);
    KxFreeMem(d->row);
    d->rowSize = uint32_t(sw) * uint32_t(sc);
    d->row = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->rowSize) + 8, KxMEMF_CLEAR));
    if (!d->row) return 0;
    d->lastRow = -1;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sclimgEnd(KxClass* cl, void* obj, ScaledData* d) {
    KxInheritA3(cl, obj, KxDTYPEM_END, 0, 0, nullptr);
    if (d->sourceBegun) {
        KxSendMsgA3(d->source, KxDTYPEM_END, 0, 0, nullptr);
        d->sourceBegun = 0;
    }
    KxFreeMem(d->row);
    d->row = nullptr;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sclimgGetRowRaw(void* obj, ScaledData* d, int64_t r, uint8_t* out) {
    if (!d->source || !d->row || !out) return reinterpret_cast<intptr_t>(obj);
    double sr = double(r) * d->yStep;
    int64_t s = sr >= 0 && sr < double(d->sourceHeight) ? int64_t(sr) : int64_t(d->sourceHeight) - 1;
    if (d->ownWidth != d->sourceWidth) {
        if (s != d->lastRow) KxSendMsgA3(d->source, KxDTYPEM_GETROWBYTE, s, d->sourceChannels, d->row);
        double u = 0;
        for (uint32_t c = 0; c < d->ownWidth; c++, u += d->xStep) {
            uint32_t k = u < double(d->sourceWidth) ? uint32_t(u) : d->sourceWidth - 1;
            memcpy(out + size_t(c) * d->sourceChannels, d->row + size_t(k) * d->sourceChannels, size_t(d->sourceChannels));
        }
    } else {
        KxSendMsgA3(d->source, KxDTYPEM_GETROWBYTE, s, d->sourceChannels, out);
    }
    d->lastRow = int32_t(s);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t sclimgDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return sclimgCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return sclimgDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return sclimgSetGet(cl, obj, method, args);
    case KxRM_GET: return sclimgSetGet(cl, obj, method, args);
    case KxRM_COPY: return sclimgCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == sclimgClass) sclimgClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return sclimgBegin(cl, obj, sclimgDataOf(cl, obj));
    case KxDTYPEM_END: return sclimgEnd(cl, obj, sclimgDataOf(cl, obj));
    case KxDTYPEM_GETROWRAW: return sclimgGetRowRaw(obj, sclimgDataOf(cl, obj), p1, static_cast<uint8_t*>(args));
    case KxDTYPEM_GETPIXELRAW: return reinterpret_cast<intptr_t>(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterScaledImageClass(KxApp* app) {
    if (sclimgClass && KxClassFind(KxCLID_SCALEDIMAGE) == sclimgClass) return 1;
    if (!KxRegisterImageClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_IMAGE, KxCLID_SCALEDIMAGE, sclimgDispatcher, int32_t(sizeof(ScaledData)),
                                KxRCA_Name, "kxsclimg", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    sclimgClass = cl;
    return 1;
}
