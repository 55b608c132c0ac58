// kxdtwin: draws every row into a window; true-colour scanlines (noise-dithered below 24 bits) or a
// colour cube with serpentine error diffusion on palette displays.
#include <cstring>
#include <type_traits>

#include "kx/kxdtwin.h"
#include "kx/kxdtype.h"
#include "kx/kxnoise.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"

namespace {

struct DtwinData {
    uint8_t* indexRow;
    void* window;
    void* canvas;
    void* drawContext;
    uint8_t* cubeMap;
    int32_t cubeSize;
    uint8_t* rgbTable;
    int32_t rgbEntries;
    int32_t freeSize;
    double* errors[2];
    uint8_t mask[3];
    uint8_t shift[3];
    int32_t offsetX, offsetY, baseX, baseY;
    int32_t originX, originY;
    int32_t depth;
    uint8_t master;
    uint8_t trueColor;
    uint16_t state; // bit 0: the draw context was made here
    int32_t customBuffers;
    int32_t enabled, disabled;
    int32_t totalWidth, totalHeight;
    uint8_t* ditherRow;
    int32_t ditherWidth;
    int32_t ditherAmplitude, ditherDivisor;
    double rgbDithering;
    int32_t width, height; // of the pass
    int32_t bits[3];       // red, green, blue bits of the cube
};
static_assert(std::is_trivially_copyable_v<DtwinData>, "instance data is copied byte-wise");

KxClass* dtwinClass = nullptr;

inline DtwinData* dtwinDataOf(KxClass* cl, void* obj) {
    return static_cast<DtwinData*>(KxInstData(cl, obj));
}

void dtwinReleaseContext(DtwinData* d) {
    if (!d->drawContext) return;
    if (d->state & 1) {
        if (d->canvas) KxSendMsgA3(d->canvas, KxCM_DELETEDRAWCONTEXT, 0, 0, d->drawContext);
        d->state &= uint16_t(~1u);
    } else {
        KxSendMsgA3(d->drawContext, KxRM_UNREF, 0, 0, nullptr);
    }
    d->drawContext = nullptr;
}

void dtwinFreeBuffers(DtwinData* d) {
    KxFreeMem(d->ditherRow);
    KxFreeMem(d->indexRow);
    KxFreeMem(d->cubeMap);
    KxFreeMem(d->rgbTable);
    KxFreeMem(d->errors[0]);
    KxFreeMem(d->errors[1]);
    d->ditherRow = d->indexRow = d->cubeMap = d->rgbTable = nullptr;
    d->errors[0] = d->errors[1] = nullptr;
    d->ditherWidth = d->cubeSize = d->rgbEntries = 0;
}

bool dtwinApply(DtwinData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxDTWINA_Window:
        d->window = reinterpret_cast<void*>(v);
        if (d->window) KxGetAttrs(d->window, KxWA_CanvasObject, &d->canvas, KxTAG_END);
        return true;
    case KxDTWINA_DrawContext:
        dtwinReleaseContext(d);
        d->drawContext = reinterpret_cast<void*>(v);
        if (d->drawContext) KxSendMsgA3(d->drawContext, KxRM_REF, 0, 0, nullptr);
        return true;
    case KxDTWINA_FreeSize: d->freeSize = int32_t(v); return true;
    case KxDTWINA_CustomDCControl: d->customBuffers = int32_t(v); return true;
    case KxDTWINA_RGBDithering:
        if (v) d->rgbDithering = *reinterpret_cast<const double*>(v);
        return true;
    case KxDTWINA_Master: d->master = v != 0; return true;
    case KxDTYPEA_TotalWidth:
        d->totalWidth = int32_t(v);
        if (d->freeSize && d->window) KxSetAttrs(d->window, KxWGA_Width, int32_t(v), KxTAG_END);
        return true;
    case KxDTYPEA_TotalHeight:
        d->totalHeight = int32_t(v);
        if (d->freeSize && d->window) KxSetAttrs(d->window, KxWGA_Height, int32_t(v), KxTAG_END);
        return true;
    case KxDTYPEA_OffsetX: d->offsetX = int32_t(v); break;
    case KxDTYPEA_OffsetY: d->offsetY = int32_t(v); break;
    case KxDTYPEA_BaseX: d->baseX = int32_t(v); break;
    case KxDTYPEA_BaseY: d->baseY = int32_t(v); break;
    default: return false;
    }
    d->originX = d->offsetX + d->baseX;
    d->originY = d->offsetY + d->baseY;
    return true;
}

bool dtwinGetOwn(DtwinData* d, const KxTagItem* item) {
    int64_t a = item->value;
    if (!a) return false;
    switch (item->tag) {
    case KxDTWINA_Window: *reinterpret_cast<void**>(a) = d->window; return true;
    case KxDTWINA_DrawContext: *reinterpret_cast<void**>(a) = d->drawContext; return true;
    case KxDTWINA_FreeSize: *reinterpret_cast<int32_t*>(a) = d->freeSize; return true;
    case KxDTWINA_CustomDCControl: *reinterpret_cast<int32_t*>(a) = d->customBuffers; return true;
    case KxDTWINA_RGBDithering: *reinterpret_cast<double*>(a) = d->rgbDithering; return true;
    case KxDTWINA_Master: *reinterpret_cast<int32_t*>(a) = d->master; return true;
    case KxDTYPEA_OffsetX: *reinterpret_cast<int32_t*>(a) = d->offsetX; return true;
    case KxDTYPEA_OffsetY: *reinterpret_cast<int32_t*>(a) = d->offsetY; return true;
    case KxDTYPEA_BaseX: *reinterpret_cast<int32_t*>(a) = d->baseX; return true;
    case KxDTYPEA_BaseY: *reinterpret_cast<int32_t*>(a) = d->baseY; return true;
    case KxDTYPEA_SubCount: *reinterpret_cast<int32_t*>(a) = 3; return true;
    default: return false;
    }
}

int64_t dtwinSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    DtwinData* d = dtwinDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET ? dtwinApply(d, item) : dtwinGetOwn(d, item)) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t dtwinCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    DtwinData* d = dtwinDataOf(cl, created);
    d->master = 1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        dtwinApply(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t dtwinDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DtwinData* d = dtwinDataOf(cl, obj);
    dtwinFreeBuffers(d);
    dtwinReleaseContext(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t dtwinCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    DtwinData* d = dtwinDataOf(cl, copy);
    d->ditherRow = d->indexRow = d->cubeMap = d->rgbTable = nullptr;
    d->errors[0] = d->errors[1] = nullptr;
    d->ditherWidth = d->cubeSize = d->rgbEntries = 0;
    if (d->state & 1) {
        d->drawContext = nullptr;
        d->state &= uint16_t(~1u);
    } else if (d->drawContext) {
        KxSendMsgA3(d->drawContext, KxRM_REF, 0, 0, nullptr);
    }
    return reinterpret_cast<intptr_t>(copy);
}

void dtwinUndoBuffers(DtwinData* d) {
    if (!d->drawContext) return;
    KxSendMsgA3(d->drawContext, KxDCM_SCANLINEEND, 0, 0, nullptr);
    if (d->enabled) KxSendMsgA3(d->drawContext, KxDCM_DISABLEBUFFERS, 0, 0, KxArgWord(d->enabled));
    if (d->disabled) KxSendMsgA3(d->drawContext, KxDCM_ENABLEBUFFERS, 0, 0, KxArgWord(d->disabled));
    d->enabled = d->disabled = 0;
}

// Builds the colour cube of a palette display; false when a buffer cannot be had.
bool dtwinBuildCube(DtwinData* d, void* palette) {
    int32_t b = d->depth / 3;
    int32_t r = 3 * b < d->depth ? b + 1 : b;
    int32_t g = 2 * b + r < d->depth ? b + 1 : b;
    d->bits[0] = r;
    d->bits[1] = g;
    d->bits[2] = b;
    d->mask[0] = uint8_t(0xff00 >> r);
    d->mask[1] = uint8_t(0xff00 >> g);
    d->mask[2] = uint8_t(0xff00 >> b);
    d->shift[0] = uint8_t(8 - r);
    d->shift[1] = uint8_t(8 - g - r);
    d->shift[2] = uint8_t(8 - b - g - r);
    int32_t cells = 1 << (r + g + b);
    int32_t entries = cells;
    if (palette) {
        entries = 0;
        KxGetAttrs(palette, KxPALA_Count, &entries, KxTAG_END);
        if (entries <= 0 || entries > 256) entries = 256;
    }
    d->rgbTable = static_cast<uint8_t*>(KxAllocMem(uint64_t(entries) * 3, KxMEMF_CLEAR));
    d->rgbEntries = entries;
    if (palette) {
        d->cubeMap = static_cast<uint8_t*>(KxAllocMem(uint64_t(cells), KxMEMF_CLEAR));
        d->cubeSize = cells;
    }
    if (!d->rgbTable || (palette && !d->cubeMap)) return false;
    double dr = (1 << r) - 1, dg = (1 << g) - 1, db = (1 << b) - 1;
    int32_t i = 0;
    for (int32_t j = 0; j < (1 << b); j++)
        for (int32_t k = 0; k < (1 << g); k++)
            for (int32_t l = 0; l < (1 << r); l++, i++) {
                double rgb[3] = {l / (dr ? dr : 1), k / (dg ? dg : 1), j / (db ? db : 1)};
                int32_t index = i;
                if (palette) {
                    index = 0;
                    KxSendMsgA3(palette, KxPALM_NEARESTCOLOR, reinterpret_cast<intptr_t>(rgb), 0, &index);
                    if (index < 0 || index >= entries) index = 0;
                    d->cubeMap[i] = uint8_t(index);
                }
                for (int32_t c = 0; c < 3; c++)
                    d->rgbTable[3 * index + c] = uint8_t(int32_t(rgb[c] * 255 + 0.5));
            }
    return true;
}

int64_t dtwinBegin(KxClass* cl, void* obj, DtwinData* d) {
    if (!KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr)) return 0;
    KxGetAttrs(obj, KxDTYPEA_Width, &d->width, KxDTYPEA_Height, &d->height, KxTAG_END);
    if (d->width < 0) d->width = 0;
    if (!d->window) {
        void* w = KxObjectCreate(KxCLID_WINDOW, KxWGA_Width, d->totalWidth > d->width ? d->totalWidth : d->width,
                                 KxWGA_Height, d->totalHeight > d->height ? d->totalHeight : d->height, KxWA_SmartRefresh,
                                 1, KxWA_Title, "Render", KxWA_Messages, 130, KxWA_Flags, 14, KxWA_SubClass, 0,
                                 KxWA_CanvasFlags, 1, KxTAG_END);
        if (!w) return 0;
        KxSendMsgA3(w, KxWGM_REALIZE, 0, 0, nullptr);
        KxSetAttrs(obj, KxDTWINA_Window, w, KxTAG_END);
    }
    if (!d->canvas) KxGetAttrs(d->window, KxWA_CanvasObject, &d->canvas, KxTAG_END);
    if (!d->canvas) return 0;
    void* palette = nullptr;
    int32_t trueColor = 0;
    d->depth = 0;
    KxGetAttrs(d->window, KxWA_Depth, &d->depth, KxWA_Palette, &palette, KxTAG_END);
    KxGetAttrs(d->canvas, KxCA_TrueColor, &trueColor, KxTAG_END);
    d->trueColor = trueColor != 0;
    dtwinFreeBuffers(d);
    if (!d->trueColor) {
        d->indexRow = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->width) * 3 + 8, KxMEMF_CLEAR));
        if (!d->indexRow) return 0;
    }
    if (d->drawContext && !(d->state & 1)) {
        void* owner = reinterpret_cast<void*>(KxSendMsgA3(d->drawContext, KxDCM_GETOWNERTHREAD, 0, 0, nullptr));
        if (owner != KxFindTask(nullptr)) {
            KxErrPos("kxdtwin", 330);
            Kx_Error("FATAL: DC USED BY A THREAD THAT DOESN'T OWN THE THREAD");
        }
    } else if (!d->drawContext) {
        void* windowContext = nullptr;
        KxGetAttrs(d->window, KxWA_DrawContext, &windowContext, KxTAG_END);
        d->drawContext = reinterpret_cast<void*>(windowContext
                                                     ? KxSendMsgA3(d->canvas, KxCM_COPYDRAWCONTEXT, 0, 0, windowContext)
                                                     : KxSendMsgA3(d->canvas, KxCM_NEWDRAWCONTEXT, 0, 0, nullptr));
        if (d->drawContext) d->state |= 1;
    }
    if (d->drawContext) {
        KxSendMsgA3(d->drawContext, KxDCM_SETDRAWMODE, 0, 0, nullptr);
        int32_t e = int32_t(KxSendMsgA3(d->drawContext, KxDCM_GETENABLEDBUFFERS, 0, 0, nullptr));
        int32_t c = d->customBuffers;
        d->enabled = (c ? c : 1) & ~e;
        d->disabled = c ? (e & ~c) : 0;
        if (d->enabled) KxSendMsgA3(d->drawContext, KxDCM_ENABLEBUFFERS, 0, 0, KxArgWord(d->enabled));
        if (d->disabled) KxSendMsgA3(d->drawContext, KxDCM_DISABLEBUFFERS, 0, 0, KxArgWord(d->disabled));
        KxSendMsgA3(d->drawContext, KxDCM_SCANLINEBEGIN, 0, 0, KxArgWord(d->width));
    }
    if (d->trueColor) {
        d->ditherAmplitude = d->ditherDivisor = 0;
        if (d->rgbDithering > 0 && d->depth < 24) {
            d->ditherDivisor = 1 << (d->depth / 3 + 8);
            d->ditherAmplitude = int32_t(d->rgbDithering * 255 * 5);
            d->ditherRow = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->width) * 3 + 8, 0));
            if (!d->ditherRow) return 0;
            d->ditherWidth = d->width;
        }
        return reinterpret_cast<intptr_t>(obj);
    }
    if (!palette && (d->depth > 8 || d->depth <= 0)) return reinterpret_cast<intptr_t>(obj);
    if (d->depth <= 0 || d->depth > 24) d->depth = 8;
    if (!dtwinBuildCube(d, palette)) {
        dtwinUndoBuffers(d);
        return 0;
    }
    d->errors[0] = static_cast<double*>(KxAllocMem(uint64_t(d->width) * 3 * sizeof(double) + 8, KxMEMF_CLEAR));
    d->errors[1] = static_cast<double*>(KxAllocMem(uint64_t(d->width) * 3 * sizeof(double) + 8, KxMEMF_CLEAR));
    if (!d->errors[0] || !d->errors[1]) return 0;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t dtwinEnd(KxClass* cl, void* obj, DtwinData* d) {
    KxInheritA3(cl, obj, KxDTYPEM_END, 0, 0, nullptr);
    dtwinUndoBuffers(d);
    dtwinFreeBuffers(d);
    return reinterpret_cast<intptr_t>(obj);
}

inline int32_t dtwinCubeIndex(const DtwinData* d, const int32_t v[3]) {
    int32_t i = (((v[2] & d->mask[2]) >> (8 - d->bits[2])) << (d->bits[0] + d->bits[1])) |
        (((v[1] & d->mask[1]) >> (8 - d->bits[1])) << d->bits[0]) | ((v[0] & d->mask[0]) >> (8 - d->bits[0]));
    return d->cubeMap ? d->cubeMap[i] : i;
}

inline int32_t dtwinClampByte(int64_t v) {
    return v < 0 ? 0 : (v > 255 ? 255 : int32_t(v));
}

void dtwinDiffuse(DtwinData* d, const uint8_t* row, int64_t y) {
    int32_t w = d->width;
    bool even = (y & 1) == 0;
    double* cur = d->errors[even ? 0 : 1];
    double* next = d->errors[even ? 1 : 0];
    int32_t step = even ? 1 : -1;
    int32_t x = even ? 0 : w - 1;
    for (int32_t n = 0; n < w; n++, x += step) {
        int32_t v[3];
        double err[3];
        double t = KxRandom();
        for (int32_t c = 0; c < 3; c++) {
            err[c] = cur[3 * x + c];
            cur[3 * x + c] = 0;
            double shifted = row[3 * x + c] + (1 + t) * err[c];
            v[c] = shifted != shifted ? 0 : shifted < 0 ? 0 : shifted > 255 ? 255 : int32_t(shifted);
        }
        int32_t index = dtwinCubeIndex(d, v);
        d->indexRow[x] = uint8_t(index);
        bool last = n == w - 1, first = n == 0;
        for (int32_t c = 0; c < 3; c++) {
            double e = double(row[3 * x + c]) - (index < d->rgbEntries ? d->rgbTable[3 * index + c] : 0);
            if (!last) {
                cur[3 * (x + step) + c] += e * 7 / 16;
                next[3 * (x + step) + c] += e * 1 / 16;
            }
            if (!first) next[3 * (x - step) + c] += e * 3 / 16;
            next[3 * x + c] += e * 5 / 16;
        }
    }
}

int64_t dtwinSetRowRaw(void* obj, DtwinData* d, int64_t y, const uint8_t* row) {
    if (!row || y < 0 || y >= d->height) return reinterpret_cast<intptr_t>(obj);
    int64_t py = y + d->originY;
    if (d->trueColor) {
        const uint8_t* drawn = row;
        if (d->ditherAmplitude && d->ditherDivisor && d->ditherRow) {
            for (int32_t x = 0; x < d->width; x++) {
                int32_t f = ((KxRand2Int(uint32_t(x + d->originX), int32_t(py)) - 128) * d->ditherAmplitude) / d->ditherDivisor;
                for (int32_t c = 0; c < 3; c++)
                    d->ditherRow[3 * x + c] = uint8_t(dtwinClampByte(int64_t(row[3 * x + c]) + f));
            }
            drawn = d->ditherRow;
        }
        if (d->drawContext) KxSendMsgA3(d->drawContext, KxDCM_SCANLINE24, d->originX, py, const_cast<uint8_t*>(drawn));
        return reinterpret_cast<intptr_t>(obj);
    }
    if (!d->indexRow) return reinterpret_cast<intptr_t>(obj);
    if (d->rgbTable && d->errors[0] && d->errors[1]) {
        dtwinDiffuse(d, row, y);
    } else if (d->rgbTable) {
        for (int32_t x = 0; x < d->width; x++) {
            int32_t v[3] = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
            d->indexRow[x] = uint8_t(dtwinCubeIndex(d, v));
        }
    }
    if (d->drawContext) KxSendMsgA3(d->drawContext, KxDCM_SCANLINE8, d->originX, py, d->indexRow);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t dtwinGetRowRaw() {
    KX_FAIL("kxdtwin", 520, 0, "GETROWRAW for window not implemented yet");
}

int64_t dtwinDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return dtwinCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return dtwinDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return dtwinSetGet(cl, obj, method, args);
    case KxRM_GET: return dtwinSetGet(cl, obj, method, args);
    case KxRM_COPY: return dtwinCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == dtwinClass) dtwinClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return dtwinBegin(cl, obj, dtwinDataOf(cl, obj));
    case KxDTYPEM_END: return dtwinEnd(cl, obj, dtwinDataOf(cl, obj));
    case KxDTYPEM_SETROWRAW: return dtwinSetRowRaw(obj, dtwinDataOf(cl, obj), p1, static_cast<const uint8_t*>(args));
    case KxDTYPEM_GETROWRAW: return dtwinGetRowRaw();
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterDtWinClass(KxApp* app) {
    if (dtwinClass && KxClassFind(KxCLID_DTWIN) == dtwinClass) return 1;
    if (!KxRegisterImageClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_IMAGE, KxCLID_DTWIN, dtwinDispatcher, int32_t(sizeof(DtwinData)), KxRCA_Name,
                                "kxdtwin", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype", KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl) return 0;
    dtwinClass = cl;
    return 1;
}
