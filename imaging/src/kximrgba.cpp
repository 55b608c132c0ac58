// kximrgba: an in-memory image held as one block of pixels in the object's own format.
#include <cstring>
#include <type_traits>

#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kximrgba.h"
#include "kx/kxoops.h"

namespace {

struct RgbaData {
    int32_t width;
    int32_t height;
    uint8_t channels;
    uint8_t channelType;
    uint8_t pixelSize;
    uint8_t keep;
    uint8_t* pixels;
};
static_assert(std::is_trivially_copyable_v<RgbaData>, "instance data is copied byte-wise");

KxClass* rgbaClass = nullptr;

inline RgbaData* rgbaDataOf(KxClass* cl, void* obj) {
    return static_cast<RgbaData*>(KxInstData(cl, obj));
}

uint64_t rgbaBytes(const RgbaData* d) {
    return uint64_t(uint32_t(d->width)) * uint32_t(d->height) * d->pixelSize;
}

int64_t rgbaSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RgbaData* d = rgbaDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxIRGBAA_KeepImage) {
            if (method == KxRM_SET)
                d->keep = uint8_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->keep;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxDTYPEA_Data) {
            if (item->value) *reinterpret_cast<void**>(item->value) = d->pixels;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rgbaCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RgbaData* d = rgbaDataOf(cl, created);
    d->keep = uint8_t(KxTagVal(static_cast<KxTagItem*>(args), KxIRGBAA_KeepImage, 1));
    return reinterpret_cast<intptr_t>(created);
}

int64_t rgbaDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RgbaData* d = rgbaDataOf(cl, obj);
    KxFreeMem(d->pixels);
    d->pixels = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t rgbaCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RgbaData* s = rgbaDataOf(cl, obj);
    RgbaData* d = rgbaDataOf(cl, copy);
    d->pixels = nullptr;
    if (s->pixels) {
        d->pixels = static_cast<uint8_t*>(KxAllocMem(rgbaBytes(s) ? rgbaBytes(s) : 8, 0));
        if (d->pixels) memcpy(d->pixels, s->pixels, rgbaBytes(s));
    }
    return reinterpret_cast<intptr_t>(copy);
}

// A format whose pixel size does not fit the stored byte, or a block beyond the address space, is refused.
bool rgbaFormatOk(int32_t w, int32_t h, int32_t channels, int32_t type, int32_t* pixelSize) {
    int32_t elem = type >= 1 && type <= 4 ? KxSizeofType(uint32_t(type)) : 0;
    if (w < 0 || h < 0 || channels < 0 || !elem) return false;
    int64_t ps = int64_t(elem) * channels;
    if (ps > 255) return false;
    *pixelSize = int32_t(ps);
    return (unsigned __int128)uint64_t(w) * uint64_t(h) * uint64_t(ps) < ((unsigned __int128)1 << 40);
}

int64_t rgbaBegin(KxClass* cl, void* obj, RgbaData* d) {
    if (!KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr)) return 0;
    int32_t w = 0, h = 0, c = 0, t = 0;
    KxGetAttrs(obj, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxDTYPEA_SubCount, &c, KxDTYPEA_ChannelType, &t, KxTAG_END);
    if (d->pixels && d->keep && w == d->width && h == d->height && c == d->channels && t == d->channelType)
        return reinterpret_cast<intptr_t>(obj);
    KxFreeMem(d->pixels);
    d->pixels = nullptr;
    int32_t ps = 0;
    if (!rgbaFormatOk(w, h, c, t, &ps))
        KX_FAIL("kximrgba", 210, 0, "kximrgba: format %d x %d of %d channels of type %d not supported", w, h, c, t);
    d->width = w;
    d->height = h;
    d->channels = uint8_t(c);
    d->channelType = uint8_t(t);
    d->pixelSize = uint8_t(ps);
    d->pixels = static_cast<uint8_t*>(KxAllocMem(rgbaBytes(d) ? rgbaBytes(d) : 8, 0));
    return d->pixels ? reinterpret_cast<intptr_t>(obj) : 0;
}

int64_t rgbaEnd(KxClass* cl, void* obj, RgbaData* d) {
    KxInheritA3(cl, obj, KxDTYPEM_END, 0, 0, nullptr);
    if (!d->keep) {
        KxFreeMem(d->pixels);
        d->pixels = nullptr;
    }
    return reinterpret_cast<intptr_t>(obj);
}

// Address of count pixels from (x, y) when they lie inside the block.
uint8_t* rgbaAt(RgbaData* d, int64_t x, int64_t y, int64_t count) {
    if (!d->pixels || x < 0 || y < 0 || y >= d->height || x + count > d->width) return nullptr;
    return d->pixels + (uint64_t(y) * uint64_t(d->width) + uint64_t(x)) * d->pixelSize;
}

int64_t rgbaRow(void* obj, RgbaData* d, int64_t row, void* buffer, bool set) {
    uint8_t* p = rgbaAt(d, 0, row, d->width);
    if (!p || !buffer) return 0;
    size_t n = size_t(d->width) * d->pixelSize;
    if (set)
        memcpy(p, buffer, n);
    else
        memcpy(buffer, p, n);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rgbaPixel(void* obj, RgbaData* d, int64_t x, int64_t y, void* buffer, bool set) {
    uint8_t* p = rgbaAt(d, x, y, 1);
    if (!p || !buffer) return 0;
    if (set)
        memcpy(p, buffer, d->pixelSize);
    else
        memcpy(buffer, p, d->pixelSize);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rgbaWrite(KxClass* cl, void* obj, RgbaData* d, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f || !KxInheritA3(cl, obj, KxRM_WRITE, 0, 0, args)) return 0;
    if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->width)) ||
        !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->height)))
        return 0;
    uint8_t small[4] = {d->channels, d->channelType, d->pixelSize, d->keep};
    for (uint8_t b : small)
        if (!KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(b))) return 0;
    uint64_t bytes = rgbaBytes(d);
    if (!bytes) return 1;
    if (d->pixels) return KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, d->pixels, KxFIA_Size, int64_t(bytes), KxTAG_END) ? 1 : 0;
    // Without a block the record still announces its bytes: zeros keep it readable.
    uint8_t zeros[4096] = {};
    for (uint64_t done = 0; done < bytes; done += sizeof(zeros)) {
        int64_t n = int64_t(bytes - done < sizeof(zeros) ? bytes - done : sizeof(zeros));
        if (!KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, zeros, KxFIA_Size, n, KxTAG_END)) return 0;
    }
    return 1;
}

// Bytes left in a seekable stream; -1 when the stream cannot tell.
int64_t rgbaRemaining(void* f) {
    int64_t pos = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (pos < 0 || KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 2, KxTAG_END) != 0) return -1;
    int64_t end = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, pos, KxFIA_Seek, 0, KxTAG_END);
    return end < pos ? -1 : end - pos;
}

int64_t rgbaRead(KxClass* cl, void* obj, RgbaData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) return 0;
    KxFreeMem(d->pixels);
    d->pixels = nullptr;
    if (!KxInheritA3(cl, obj, KxRM_READ, 0, 0, args)) return 0;
    int32_t w = 0, h = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &w) || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &h)) return 0;
    uint8_t small[4] = {0, 0, 0, 1};
    if (KxVersionForClid(int32_t(KxCLID_IMGRGBA), tags) > 2) {
        for (uint8_t& b : small)
            if (!KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &b)) return 0;
    } else {
        for (int i = 0; i < 4; i++) {
            int32_t v = 0;
            if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &v)) return 0;
            if (i < 3) small[i] = uint8_t(v);
        }
        small[3] = 1;
    }
    // The record must agree with the data-type record just read and with itself.
    int32_t dw = 0, dh = 0, dc = 0, dt = 0, ps = 0;
    KxGetAttrs(obj, KxDTYPEA_Width, &dw, KxDTYPEA_Height, &dh, KxDTYPEA_SubCount, &dc, KxDTYPEA_ChannelType, &dt, KxTAG_END);
    if (w != dw || h != dh || small[0] != dc || small[1] != dt || !rgbaFormatOk(w, h, small[0], small[1], &ps) ||
        ps != small[2])
        KX_FAIL("kximrgba", 330, 0, "kximrgba: image record does not match its format");
    d->width = w;
    d->height = h;
    d->channels = small[0];
    d->channelType = small[1];
    d->pixelSize = small[2];
    d->keep = small[3];
    uint64_t bytes = rgbaBytes(d);
    int64_t left = rgbaRemaining(f);
    if (left >= 0 && bytes > uint64_t(left)) KX_FAIL("kximrgba", 342, 0, "kximrgba: image record is truncated");
    d->pixels = static_cast<uint8_t*>(KxAllocMem(bytes ? bytes : 8, 0));
    if (!d->pixels) return 0;
    if (bytes && !KxSendMsg(f, KxFM_READ, KxFIA_Buffer, d->pixels, KxFIA_Size, int64_t(bytes), KxTAG_END)) return 0;
    return 1;
}

int64_t rgbaDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rgbaCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rgbaDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rgbaSetGet(cl, obj, method, args);
    case KxRM_GET: return rgbaSetGet(cl, obj, method, args);
    case KxRM_COPY: return rgbaCopy(cl, obj, p1, p2, args);
    case KxRM_WRITE: return rgbaWrite(cl, obj, rgbaDataOf(cl, obj), args);
    case KxRM_READ: return rgbaRead(cl, obj, rgbaDataOf(cl, obj), args);
    case KxRCM_CLASSFREE:
        if (obj == rgbaClass) rgbaClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return rgbaBegin(cl, obj, rgbaDataOf(cl, obj));
    case KxDTYPEM_END: return rgbaEnd(cl, obj, rgbaDataOf(cl, obj));
    case KxDTYPEM_SETROWRAW: return rgbaRow(obj, rgbaDataOf(cl, obj), p1, args, true);
    case KxDTYPEM_GETROWRAW: return rgbaRow(obj, rgbaDataOf(cl, obj), p1, args, false);
    case KxDTYPEM_GETPIXELRAW: return rgbaPixel(obj, rgbaDataOf(cl, obj), p1, p2, args, false);
    case KxDTYPEM_SETPIXELRAW: return rgbaPixel(obj, rgbaDataOf(cl, obj), p1, p2, args, true);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterImageRGBAClass(KxApp* app) {
    if (rgbaClass && KxClassFind(KxCLID_IMGRGBA) == rgbaClass) return 1;
    if (!KxRegisterImageClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_IMAGE, KxCLID_IMGRGBA, rgbaDispatcher, int32_t(sizeof(RgbaData)), KxRCA_Version, 3,
                                KxRCA_Name, "kximrgba", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rgbaClass = cl;
    return 1;
}
