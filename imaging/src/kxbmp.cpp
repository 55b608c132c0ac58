// kxbmp: Windows BMP files; reads 1 to 32 bits, RLE8 and RLE4, writes 24 bits. Rows are red, green, blue.
#include <cstring>
#include <type_traits>

#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"

namespace {

// Refused as absurd: larger images than this in either direction, or more pixel bytes in all.
constexpr int32_t bmpMaxSide = 1 << 17;
constexpr uint64_t bmpMaxBytes = uint64_t(1) << 31;

struct BmpData {
    int32_t error;
    int32_t width, height; // height as stored: negative for a top-down file
    int32_t rowBytes, padBytes;
    void* file;
    uint8_t* palette; // red, green, blue per entry
    uint32_t pixelOffset;
    int32_t stride;
    int32_t bitCount;
    int32_t paletteEntries;
    uint8_t* row;
    int32_t prepared;
    int32_t infoHeader; // 1: 40-byte header, 0: 12-byte core header
    int64_t afterHeader;
    int32_t compression;
    uint8_t* decoded; // run-length images: one palette index per pixel, width x lines
    int32_t decodedDone;
};
static_assert(std::is_trivially_copyable_v<BmpData>, "instance data is copied byte-wise");

KxClass* bmpClass = nullptr;

const char* const bmpTexts[3] = {"This is not a BMP file: \n %s", "Bitfields not supported", "Not supported depth"};

inline BmpData* bmpDataOf(KxClass* cl, void* obj) {
    return static_cast<BmpData*>(KxInstData(cl, obj));
}

inline int32_t bmpLines(const BmpData* d) {
    return d->height < 0 ? -d->height : d->height;
}

inline uint32_t bmpLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t bmpLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline void bmpPut32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}
inline void bmpPut16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool bmpRead(void* f, void* buf, int64_t n) {
    return KxSendMsg(f, KxFM_READ, KxFIA_Buffer, buf, KxFIA_Size, n, KxTAG_END) == 1;
}
bool bmpWrite(void* f, const void* buf, int64_t n) {
    return KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, buf, KxFIA_Size, n, KxTAG_END) == 1;
}
bool bmpSeek(void* f, int64_t offset, int32_t origin) {
    return KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, offset, KxFIA_Seek, origin, KxTAG_END) == 0;
}

void bmpFreeOwned(BmpData* d) {
    KxFreeMem(d->palette);
    KxFreeMem(d->row);
    KxFreeMem(d->decoded);
    d->palette = d->row = d->decoded = nullptr;
}

bool bmpDepthOk(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Reads and checks the headers; 0 or the code that refuses the file.
int32_t bmpReadHeader(BmpData* d, void* f) {
    uint8_t fileHeader[14];
    if (!bmpRead(f, fileHeader, 2) || fileHeader[0] != 'B' || fileHeader[1] != 'M') return KxBMPERR_NotBmp;
    if (!bmpSeek(f, 0, 0) || !bmpRead(f, fileHeader, 14)) return KxBMPERR_NotBmp;
    d->pixelOffset = bmpLe32(fileHeader + 10);
    uint8_t info[40];
    if (!bmpRead(f, info, 4)) return KxBMPERR_NotBmp;
    uint32_t size = bmpLe32(info);
    if (size == 40) {
        if (!bmpRead(f, info + 4, 36)) return KxBMPERR_NotBmp;
        d->infoHeader = 1;
        d->width = int32_t(bmpLe32(info + 4));
        d->height = int32_t(bmpLe32(info + 8));
        d->bitCount = bmpLe16(info + 14);
        d->compression = int32_t(bmpLe32(info + 16));
    } else if (size == 12) {
        if (!bmpRead(f, info + 4, 8)) return KxBMPERR_NotBmp;
        d->infoHeader = 0;
        d->width = int16_t(bmpLe16(info + 4));
        d->height = int16_t(bmpLe16(info + 6));
        d->bitCount = int16_t(bmpLe16(info + 10));
        d->compression = 0;
    } else {
        return KxBMPERR_NotBmp;
    }
    if (d->compression == 3) return KxBMPERR_Bitfields;
    if (!bmpDepthOk(d->bitCount)) return KxBMPERR_Depth;
    // A core header's palette has 2^bits three-byte entries: 16 bits would mean 65536 of them.
    if (!d->infoHeader && d->bitCount == 16) return KxBMPERR_Depth;
    // Run-length codes belong to their depth only: RLE8 to 8 bits, RLE4 to 4 bits.
    if ((d->compression == 1 && d->bitCount != 8) || (d->compression == 2 && d->bitCount != 4)) return KxBMPERR_NotBmp;
    if (d->compression < 0 || d->compression > 2) return KxBMPERR_NotBmp;
    if (d->width <= 0 || d->height == 0 || d->width > bmpMaxSide || bmpLines(d) > bmpMaxSide) return KxBMPERR_NotBmp;
    int64_t bits = d->compression == 2 ? 8 : d->bitCount;
    d->stride = int32_t(((bits * d->width + 31) >> 3) & ~int64_t(3));
    if (uint64_t(d->stride) * uint64_t(bmpLines(d)) > bmpMaxBytes) return KxBMPERR_NotBmp;
    d->afterHeader = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (d->afterHeader < 0) return KxBMPERR_NotBmp;
    return 0;
}

int64_t bmpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    BmpData* d = bmpDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* error = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    int32_t mode = 0;
    KxGetAttrs(created, KxDTFA_Mode, &mode, KxDTFA_File, &d->file, KxTAG_END);
    if (mode == 1) return reinterpret_cast<intptr_t>(created);
    int32_t code = d->file ? bmpReadHeader(d, d->file) : KxBMPERR_NotBmp;
    if (code) {
        d->error = code;
        if (error) *error = code;
        KxObjectDelete(created);
        return 0;
    }
    KxSetAttrs(created, KxDTYPEA_Width, d->width, KxDTYPEA_Height, bmpLines(d), KxTAG_END);
    return reinterpret_cast<intptr_t>(created);
}

int64_t bmpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    bmpFreeOwned(bmpDataOf(cl, obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t bmpCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    BmpData* s = bmpDataOf(cl, obj);
    BmpData* d = bmpDataOf(cl, copy);
    d->palette = d->row = d->decoded = nullptr;
    d->file = nullptr;
    d->prepared = d->decodedDone = 0;
    if (s->palette) {
        d->palette = static_cast<uint8_t*>(KxAllocMem(uint64_t(s->paletteEntries) * 3, 0));
        if (!d->palette) {
            KxObjectDelete(copy);
            return 0;
        }
        memcpy(d->palette, s->palette, size_t(s->paletteEntries) * 3);
    }
    return reinterpret_cast<intptr_t>(copy);
}

// ---- reading ----

bool bmpPrepare(BmpData* d) {
    if (d->prepared) return true;
    void* f = d->file;
    if (!f || !bmpSeek(f, d->afterHeader, 0)) return false;
    if (!d->row) d->row = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->stride) + 8, KxMEMF_CLEAR));
    if (!d->row) return false;
    bool hasPalette = d->infoHeader ? d->bitCount < 16 : d->bitCount < 24;
    if (hasPalette) {
        int32_t entries = 1 << d->bitCount;
        int32_t entrySize = d->infoHeader ? 4 : 3;
        uint8_t raw[256 * 4];
        if (!bmpRead(f, raw, int64_t(entries) * entrySize)) return false;
        KxFreeMem(d->palette);
        d->palette = static_cast<uint8_t*>(KxAllocMem(uint64_t(entries) * 3, 0));
        if (!d->palette) return false;
        for (int32_t i = 0; i < entries; i++) {
            d->palette[3 * i] = raw[entrySize * i + 2];
            d->palette[3 * i + 1] = raw[entrySize * i + 1];
            d->palette[3 * i + 2] = raw[entrySize * i];
        }
        d->paletteEntries = entries;
    }
    d->prepared = 1;
    return true;
}

inline void bmpIndex(const BmpData* d, uint8_t* out, uint32_t index) {
    if (d->palette && index < uint32_t(d->paletteEntries)) {
        memcpy(out, d->palette + 3 * index, 3);
    } else {
        out[0] = out[1] = out[2] = 0;
    }
}

void bmpConvertRow(const BmpData* d, const uint8_t* src, uint8_t* out) {
    for (int32_t x = 0; x < d->width; x++, out += 3) {
        switch (d->bitCount) {
        case 1: bmpIndex(d, out, (src[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: bmpIndex(d, out, (x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4); break;
        case 8: bmpIndex(d, out, src[x]); break;
        case 16: {
            uint16_t v = bmpLe16(src + 2 * x);
            out[0] = uint8_t((v >> 10) & 31);
            out[1] = uint8_t((v >> 5) & 31);
            out[2] = uint8_t(v & 31);
            break;
        }
        case 24:
            out[0] = src[3 * x + 2];
            out[1] = src[3 * x + 1];
            out[2] = src[3 * x];
            break;
        default:
            out[0] = src[4 * x + 2];
            out[1] = src[4 * x + 1];
            out[2] = src[4 * x];
            break;
        }
    }
}

// Decodes a run-length image once; runs, literals and moves past a line or the picture are clipped.
bool bmpDecode(BmpData* d) {
    if (d->decodedDone) return d->decoded != nullptr;
    d->decodedDone = 1;
    void* f = d->file;
    int32_t lines = bmpLines(d);
    uint64_t pixels = uint64_t(d->width) * uint64_t(lines);
    if (!bmpSeek(f, 0, 2)) return false;
    int64_t fileSize = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (fileSize < int64_t(d->pixelOffset)) return false;
    int64_t streamSize = fileSize - d->pixelOffset;
    // A run of two bytes gives at most 255 pixels: more pixels than that cannot come from this stream.
    if (pixels > uint64_t(streamSize + 2) * 128 + uint64_t(d->width)) return false;
    uint8_t* stream = static_cast<uint8_t*>(KxAllocMem(uint64_t(streamSize) + 8, 0));
    d->decoded = static_cast<uint8_t*>(KxAllocMem(pixels ? pixels : 8, KxMEMF_CLEAR));
    bool ok = stream && d->decoded && bmpSeek(f, d->pixelOffset, 0) && (streamSize == 0 || bmpRead(f, stream, streamSize));
    if (!ok) {
        KxFreeMem(stream);
        KxFreeMem(d->decoded);
        d->decoded = nullptr;
        return false;
    }
    bool four = d->compression == 2;
    int64_t at = 0;
    int64_t x = 0, line = 0;
    auto put = [&](uint8_t v) {
        if (x < d->width && line < lines) d->decoded[uint64_t(line) * d->width + uint64_t(x)] = v;
        x++;
    };
    while (line < lines && at + 2 <= streamSize) {
        uint8_t n = stream[at], v = stream[at + 1];
        at += 2;
        if (n > 0) {
            for (int i = 0; i < n; i++)
                put(four ? ((i & 1) ? v & 15 : v >> 4) : v);
            continue;
        }
        if (v == 0) {
            line++;
            x = 0;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (at + 2 > streamSize) break;
            x += stream[at];
            line += stream[at + 1];
            at += 2;
            if (x >= d->width) x -= d->width;
        } else {
            int64_t bytes = four ? (v + 1) / 2 : v;
            if (at + bytes > streamSize) break;
            for (int i = 0; i < v; i++)
                put(four ? ((i & 1) ? stream[at + i / 2] & 15 : stream[at + i / 2] >> 4) : stream[at + i]);
            at += bytes + (bytes & 1);
        }
    }
    KxFreeMem(stream);
    return true;
}

int64_t bmpGetRowRaw(void* obj, BmpData* d, int64_t r, uint8_t* out) {
    if (!out || !d->file || r < 0 || r >= bmpLines(d)) return 0;
    if (!bmpPrepare(d)) return 0;
    int64_t line = d->height > 0 ? bmpLines(d) - r - 1 : r;
    if (d->compression == 0) {
        if (!bmpSeek(d->file, int64_t(d->pixelOffset) + line * d->stride, 0) || !bmpRead(d->file, d->row, d->stride))
            return 0;
        bmpConvertRow(d, d->row, out);
        return reinterpret_cast<intptr_t>(obj);
    }
    if (!bmpDecode(d)) return 0;
    const uint8_t* indices = d->decoded + uint64_t(line) * d->width;
    for (int32_t x = 0; x < d->width; x++)
        bmpIndex(d, out + 3 * x, indices[x]);
    return reinterpret_cast<intptr_t>(obj);
}

// ---- writing ----

int64_t bmpBeginWrite(void* obj, BmpData* d) {
    int32_t w = 0, h = 0;
    KxGetAttrs(obj, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxDTFA_File, &d->file, KxTAG_END);
    if (w <= 0 || h <= 0 || w > bmpMaxSide || h > bmpMaxSide)
        KX_FAIL("kxbmp", 420, 0, "kxbmp: cannot write an image of %d x %d", w, h);
    d->width = w;
    d->height = h;
    d->rowBytes = (3 * w + 3) & ~3;
    d->padBytes = d->rowBytes - 3 * w;
    void* f = d->file;
    if (!f) return 0;
    uint8_t header[54] = {'B', 'M'};
    bmpPut32(header + 2, uint32_t(int64_t(d->rowBytes) * h + 54));
    bmpPut32(header + 10, 54);
    bmpPut32(header + 14, 40);
    bmpPut32(header + 18, uint32_t(w));
    bmpPut32(header + 22, uint32_t(h));
    bmpPut16(header + 26, 1);
    bmpPut16(header + 28, 24);
    if (!bmpWrite(f, header, 54)) return 0;
    KxFreeMem(d->row);
    d->row = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->rowBytes), KxMEMF_CLEAR));
    if (!d->row) return 0;
    for (int32_t y = 0; y < h; y++)
        if (!bmpWrite(f, d->row, d->rowBytes)) return 0;
    return reinterpret_cast<intptr_t>(f);
}

int64_t bmpSetRowRaw(void* obj, BmpData* d, int64_t r, const uint8_t* in) {
    if (!in || !d->file || !d->row || r < 0 || r >= d->height) return 0;
    for (int32_t x = 0; x < d->width; x++) {
        d->row[3 * x] = in[3 * x + 2];
        d->row[3 * x + 1] = in[3 * x + 1];
        d->row[3 * x + 2] = in[3 * x];
    }
    memset(d->row + 3 * d->width, 0, size_t(d->padBytes));
    if (!bmpSeek(d->file, (d->height - r - 1) * int64_t(d->rowBytes) + 54, 0) || !bmpWrite(d->file, d->row, d->rowBytes))
        return 0;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t bmpBegin(KxClass* cl, void* obj, BmpData* d) {
    if (!KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr)) return 0;
    int32_t mode = 0;
    KxGetAttrs(obj, KxDTFA_Mode, &mode, KxTAG_END);
    if (mode == 1) return bmpBeginWrite(obj, d);
    return bmpPrepare(d) ? reinterpret_cast<intptr_t>(obj) : 0;
}

int64_t bmpSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_GET && item->tag == KxDTYPEA_SubCount) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 3;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t bmpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return bmpCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return bmpDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return bmpSetGet(cl, obj, method, args);
    case KxRM_GET: return bmpSetGet(cl, obj, method, args);
    case KxRM_COPY: return bmpCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == bmpClass) bmpClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return bmpBegin(cl, obj, bmpDataOf(cl, obj));
    case KxDTYPEM_SETROWRAW: return bmpSetRowRaw(obj, bmpDataOf(cl, obj), p1, static_cast<const uint8_t*>(args));
    case KxDTYPEM_GETROWRAW: return bmpGetRowRaw(obj, bmpDataOf(cl, obj), p1, static_cast<uint8_t*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterBmpClass(KxApp* app) {
    if (bmpClass && KxClassFind(KxCLID_BMP) == bmpClass) return 1;
    if (!KxRegisterDtFileClass(app) || !KxRegisterImageLoaderClass(app) || !KxRegisterErrorDatabaseClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_DTFILE, KxCLID_BMP, bmpDispatcher, int32_t(sizeof(BmpData)), KxRCA_Name, "kxbmp",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    if (!KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REGISTERFILETYPE, 0, 0, KxArgWord(KxCLID_BMP))) return 0;
    for (int32_t i = 0; i < 3; i++)
        if (!KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, KxBMPERR_NotBmp + i, 0,
                              const_cast<char*>(bmpTexts[i])))
            return 0;
    bmpClass = cl;
    return 1;
}
