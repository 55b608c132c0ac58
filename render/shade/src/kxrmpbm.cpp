// kxrmpbm: the bitmap node; looks an image up with tiling, flipping, interpolation, smoothing and mip levels.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kx/kxfrio.h"
#include "kx/kxoutrec.h"
#include "kx/kxrawim.h"
#include "kxrmpbm.h"
#include "kxshadeint.h"

namespace {
constexpr int32_t rmpbmMaxBindings = 4096; // records one tag may carry over the stream

struct RmpbmLevel {
    void* image;
    void* reader;
    int32_t width, height;
    int32_t smoothCount;
    double smoothStart;
    double smoothR2;
    KxChannelHandle* handle;
    KxChannelReader readerRoutine;
};

struct RmpbmData {
    void* image;
    int32_t width, height;
    KxChannelHandle* handle0;
    KxChannelReader reader0;
    RmpbmLevel* levels;
    int32_t levelCount;
    double mipFactor;
    double mipScale;
    KxList* bindings;
    int32_t xFlags, yFlags;
    int32_t outBytes;
    int32_t outCount;
    void* pixelReader;
    int32_t currentFrame;
    char bitmapName[256];
    uint8_t smoothing, silent, skipLink, useDefault;
    double smoothRadius;
    KxFileStatus* expected; // own 56-byte copy
};
static_assert(std::is_trivially_copyable_v<RmpbmData>, "instance data is copied byte-wise");

KxClass* rmpbmClass = nullptr;
int32_t rmpbmColorIndex = 0;
int32_t rmpbmSpotIndex = 0;
const char* rmpbmColorName = "Color";
const char* const* rmpbmColorSubNames = nullptr;
char rmpbmNotFound[100];

KxStringEntry rmpbmTexts[] = {{"UnknownTexture", const_cast<char*>("Texture not found: "), 0}};
KxStringEntry* rmpbmLocale = rmpbmTexts;

inline RmpbmData* rmpbmDataOf(void* obj) {
    return static_cast<RmpbmData*>(KxInstData(rmpbmClass, obj));
}

const char* rmpbmText() {
    return rmpbmLocale && rmpbmLocale[0].text ? rmpbmLocale[0].text : rmpbmTexts[0].text;
}

double* rmpbmChannel(void* sample, int32_t index) {
    if (!sample || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + index);
}

int32_t rmpbmClamp(int32_t v, int32_t n) {
    return v < 0 ? 0 : (v >= n ? n - 1 : v);
}

void rmpbmFreeBindings(KxList* list) {
    if (!list) return;
    while (auto* n = static_cast<KxNode*>(KxRemHead(list))) {
        auto* b = reinterpret_cast<KxOutputBinding*>(n);
        KxStrFree(b->imgName);
        KxStrFree(b->imgSubName);
        KxStrFree(b->rayName);
        KxStrFree(b->raySubName);
        KxFreeMem(b);
    }
}

void rmpbmCopyBindings(RmpbmData* d, const KxList* from) {
    if (!from || !d->bindings) return;
    for (KxNode* n = from->head; n && n->succ; n = n->succ) {
        auto* s = reinterpret_cast<const KxOutputBinding*>(n);
        auto* b = static_cast<KxOutputBinding*>(KxAllocMem(sizeof(KxOutputBinding), KxMEMF_CLEAR));
        if (!b) return;
        b->imgName = s->imgName ? KxStrDup(s->imgName) : nullptr;
        b->imgSubName = s->imgSubName ? KxStrDup(s->imgSubName) : nullptr;
        b->rayName = s->rayName ? KxStrDup(s->rayName) : nullptr;
        b->raySubName = s->raySubName ? KxStrDup(s->raySubName) : nullptr;
        b->rayClid = s->rayClid;
        KxAddTail(d->bindings, b);
    }
}

void rmpbmFreeLevels(RmpbmData* d) {
    for (int32_t i = 1; d->levels && i < d->levelCount; ++i)
        if (d->levels[i].reader) KxObjectDelete(d->levels[i].reader);
    KxFreeMem(d->levels);
    d->levels = nullptr;
    d->levelCount = 0;
}

void rmpbmSmoothValues(RmpbmLevel* l, double radius) {
    double r = l->width * radius + 1.0;
    l->smoothR2 = r * r;
    l->smoothStart = std::ceil(r) - 0.5;
    l->smoothCount = 2 * int32_t(std::ceil(r));
}

// ---- pixel index along one axis ----

int32_t rmpbmWrapIndex(int64_t k, int32_t n, int32_t flags) {
    int64_t t = k / n, m = k - t * n;
    if ((t & 1) || !(flags & KxRMPBM_FLIP)) return int32_t(m);
    return int32_t(n - 1 - m);
}

} // namespace

int32_t kxRmpbmIndex(double c, int32_t n, int32_t flags) {
    if (n <= 0 || !std::isfinite(c)) return -1;
    double f = std::floor(c);
    if (f < -4096.0 * n) f = -4096.0 * n;
    if (f > 4096.0 * n) f = 4096.0 * n;
    auto k = int64_t(f);
    bool flip = flags & KxRMPBM_FLIP;
    if (k >= 0 && k < n) return int32_t(flip ? n - 1 - k : k);
    if (k < 0) {
        if (flags & KxRMPBM_BLEED) return flip ? n - 1 : 0;
        if (flags & KxRMPBM_TILE) return rmpbmWrapIndex(k + int64_t(4096) * n, n, flags);
        return -1;
    }
    if (flags & KxRMPBM_BLEED) return flip ? 0 : n - 1;
    if (flags & KxRMPBM_TILE) return rmpbmWrapIndex(k, n, flags);
    return -2;
}

namespace {
// The integer mapping of the level building: outside without tile or bleed takes the edge pixel.
int32_t rmpbmBuildIndex(int32_t k, int32_t n, int32_t flags) {
    int32_t i = kxRmpbmIndex(k + 0.5, n, flags);
    if (i == -1) return 0;
    if (i == -2) return n - 1;
    return i;
}

// ---- reading pixels ----

// Reads pixel (i, j) of a level as three doubles.
void rmpbmRead(const RmpbmData* d, const RmpbmLevel* l, int32_t i, int32_t j, void* sample, double* out) {
    i = rmpbmClamp(i, l->width);
    j = rmpbmClamp(j, l->height);
    out[0] = out[1] = out[2] = 0.0;
    if (l->handle && l->readerRoutine) {
        l->readerRoutine(l->handle, out, uint32_t(i), uint32_t(j));
        return;
    }
    double* color = rmpbmChannel(sample, rmpbmColorIndex);
    if (!l->reader || !color) return;
    double saved[3];
    memcpy(saved, color, sizeof(saved));
    KxSendMsgA3(l->reader, KxOUTPM_READPIXEL, i, j, sample);
    memcpy(out, color, size_t(d->outBytes > 24 ? 24 : d->outBytes));
    memcpy(color, saved, sizeof(saved));
}

void rmpbmBlend(int32_t n, double* out, const double* a, const double* b, double wa, double wb) {
    for (int32_t k = 0; k < n; ++k)
        out[k] = wa * a[k] + wb * b[k];
}

struct RmpbmAxis {
    int32_t index, neighbour;
    double own, other; // weights
};

RmpbmAxis rmpbmAxis(double c, int32_t n, int32_t flags) {
    RmpbmAxis a{};
    a.index = kxRmpbmIndex(c, n, flags);
    double f = c - std::floor(c);
    a.neighbour = kxRmpbmIndex(f >= 0.5 ? c + 1 : c - 1, n, flags);
    a.other = std::fabs(0.5 - f);
    a.own = 1 - a.other;
    return a;
}

// Value of one row for an x-interpolated sample; false answers 0 (outside with edge in x).
bool rmpbmRowValue(const RmpbmData* d, const RmpbmLevel* l, const RmpbmAxis& ax, int32_t row, void* sample,
                   const double* before, double* out, bool firstRow) {
    int32_t n = d->outCount;
    bool edgeX = d->xFlags & KxRMPBM_EDGE;
    double v[3];
    if (ax.index >= 0) {
        rmpbmRead(d, l, ax.index, row, sample, out);
    } else {
        if (edgeX && firstRow) return false;
        memcpy(out, before, sizeof(double) * size_t(n));
        if (edgeX) return true;
    }
    if (ax.neighbour >= 0) {
        rmpbmRead(d, l, ax.neighbour, row, sample, v);
        rmpbmBlend(n, out, out, v, ax.own, ax.other);
    } else if (!edgeX) {
        rmpbmBlend(n, out, out, before, ax.own, ax.other);
    }
    return true;
}

// Sample at pixel coordinates (x, y) of a level into p; 0 when outside (p unchanged).
int32_t rmpbmSample(const RmpbmData* d, const RmpbmLevel* l, double x, double y, void* sample, double* p) {
    int32_t n = d->outCount;
    double before[3] = {0, 0, 0};
    memcpy(before, p, sizeof(double) * size_t(n));
    bool gx = d->xFlags & KxRMPBM_GRAD, gy = d->yFlags & KxRMPBM_GRAD;
    bool edgeY = d->yFlags & KxRMPBM_EDGE;
    RmpbmAxis ax = rmpbmAxis(x, l->width, d->xFlags), ay = rmpbmAxis(y, l->height, d->yFlags);
    double a[3], b[3];
    if (!gx && !gy) {
        if (ax.index < 0 || ay.index < 0) return 0;
        rmpbmRead(d, l, ax.index, ay.index, sample, a);
        memcpy(p, a, sizeof(double) * size_t(n));
        return 1;
    }
    if (!gx) {
        if (ax.index < 0) return 0;
        if (ay.index >= 0) {
            rmpbmRead(d, l, ax.index, ay.index, sample, a);
        } else {
            if (edgeY) return 0;
            memcpy(a, before, sizeof(a));
        }
        if (ay.neighbour >= 0) {
            rmpbmRead(d, l, ax.index, ay.neighbour, sample, b);
        } else {
            if (edgeY) {
                memcpy(p, a, sizeof(double) * size_t(n));
                return 1;
            }
            memcpy(b, before, sizeof(b));
        }
        rmpbmBlend(n, p, a, b, ay.own, ay.other);
        return 1;
    }
    if (ay.index >= 0) {
        if (!rmpbmRowValue(d, l, ax, ay.index, sample, before, a, true)) return 0;
    } else {
        memcpy(a, before, sizeof(a));
    }
    if (!gy) {
        if (ay.index < 0) return 0;
        memcpy(p, a, sizeof(double) * size_t(n));
        return 1;
    }
    if (ay.index < 0 && edgeY) return 0;
    if (ay.neighbour < 0) {
        if (edgeY) {
            memcpy(p, a, sizeof(double) * size_t(n));
            return 1;
        }
        memcpy(b, before, sizeof(b));
    } else {
        rmpbmRowValue(d, l, ax, ay.neighbour, sample, before, b, false);
    }
    rmpbmBlend(n, p, a, b, ay.own, ay.other);
    return 1;
}

// Lookup in one level, with the disc filter when smoothing.
void rmpbmLookup(const RmpbmData* d, const RmpbmLevel* l, double u, double v, void* sample, double* p) {
    double x = l->width * u, y = l->height * v;
    if (!d->smoothing) {
        rmpbmSample(d, l, x, y, sample, p);
        return;
    }
    int32_t n = d->outCount;
    double before[3] = {0, 0, 0}, sum[3] = {0, 0, 0}, weights = 0;
    memcpy(before, p, sizeof(double) * size_t(n));
    double x0 = std::floor(x) - l->smoothStart, y0 = std::floor(y) - l->smoothStart;
    for (int32_t j = 0; j <= l->smoothCount; ++j) {
        for (int32_t i = 0; i <= l->smoothCount; ++i) {
            double xi = x0 + i, yj = y0 + j;
            double dist = (xi - x) * (xi - x) + (yj - y) * (yj - y);
            if (dist >= l->smoothR2) continue;
            if (rmpbmSample(d, l, xi, yj, sample, p)) {
                double w = (l->smoothR2 - dist) / l->smoothR2;
                weights += w;
                for (int32_t k = 0; k < n; ++k)
                    sum[k] += w * p[k];
            }
            memcpy(p, before, sizeof(double) * size_t(n));
        }
    }
    if (weights != 0)
        for (int32_t k = 0; k < n; ++k)
            p[k] = sum[k] / weights;
}

// The node's pixel reader routine: level 0 pixel (i, j) into out (the output's components).
void rmpbmPixelReader(void* node, int32_t i, int32_t j, void* sample, double* out) {
    RmpbmData* d = rmpbmDataOf(node);
    if (!d->levels || d->levelCount < 1) return;
    double v[3];
    rmpbmRead(d, &d->levels[0], i, j, sample, v);
    memcpy(out, v, sizeof(double) * size_t(d->outCount));
}

// ---- loading and linking ----

int64_t rmpbmLoad(void* obj) {
    RmpbmData* d = rmpbmDataOf(obj);
    if (d->image || d->skipLink) return kxWord(obj);
    if (!d->bitmapName[0]) return 0;
    void* image =
        KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, d->bitmapName, KxRIMGA_Frame, d->currentFrame,
                       KxRIMGA_OpenSilently, int32_t(d->silent), KxRIMGA_FileStatus, d->expected, KxTAG_END);
    if (!image) return 0;
    KxSendMsgA3(image, KxRM_REF, 0, 0, nullptr);
    d->image = image;
    void* ram = nullptr;
    KxGetAttrs(image, KxRIMGA_RamImage, &ram, KxTAG_END);
    if (!ram) return kxWord(obj);
    KxGetAttrs(ram, KxDTYPEA_Width, &d->width, KxDTYPEA_Height, &d->height, KxTAG_END);
    d->pixelReader =
        KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Direction, 1, KxOUTPA_OutputObject, ram, KxTAG_END);
    if (!d->pixelReader) return kxWord(obj);
    if (d->useDefault) {
        KxSendMsgA3(d->pixelReader, KxOUTPM_BINDRAYCHANNEL, KxCLID_COLORCHANNEL, 0,
                    const_cast<char*>(rmpbmColorName));
        return kxWord(obj);
    }
    uint32_t outClid = 0;
    KxGetAttrs(obj, KxRMPA_OutputChannel, &outClid, KxTAG_END);
    const char* const* names = nullptr;
    int32_t m = 0;
    if (outClid) KxGetClassAttrs(outClid, KxCHCA_SubNames, &names, KxCHCA_SubCount, &m, KxTAG_END);
    if (m < 1) m = 1;
    for (KxNode* n = d->bindings ? d->bindings->head : nullptr; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxOutputBinding*>(n);
        int32_t i = m - 1;
        for (int32_t k = 0; names && k < m - 1; ++k)
            if (b->raySubName && names[k] && strcmp(b->raySubName, names[k]) == 0) {
                i = k;
                break;
            }
        if (i > 2) i = 2;
        const char* sub = rmpbmColorSubNames ? rmpbmColorSubNames[i] : nullptr;
        KxSendMsg3(d->pixelReader, KxOUTPM_ADDBINDING, rmpbmColorName, b->imgName, KxOUTPA_RaySubChannelName,
                   sub, KxOUTPA_ImgSubChannelName, b->imgSubName, KxOUTPA_RayChannelClass,
                   KxCLID_COLORCHANNEL, KxTAG_END);
    }
    return kxWord(obj);
}

// Widest storage type of the bound image channels, byte when none is found.
int32_t rmpbmLevelType(RmpbmData* d, void* ram) {
    int32_t type = KxTID_BYTE;
    for (KxNode* n = d->bindings ? d->bindings->head : nullptr; ram && n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxOutputBinding*>(n);
        if (!b->imgName || !KxSendMsgA3(ram, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, b->imgName)) continue;
        int32_t t = 0;
        KxGetAttrs(ram, KxDTYPEA_ChannelType, &t, KxTAG_END);
        if (KxSizeofType(uint32_t(t)) > KxSizeofType(uint32_t(type))) type = t;
    }
    return type;
}

bool rmpbmBuildLevel(RmpbmData* d, int32_t i, int32_t type, void* sample, void* scratch) {
    RmpbmLevel* prev = &d->levels[i - 1];
    RmpbmLevel* l = &d->levels[i];
    l->width = (prev->width + 1) / 2;
    l->height = (prev->height + 1) / 2;
    if (d->smoothing) rmpbmSmoothValues(l, d->smoothRadius);
    l->reader = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Direction, 0, KxOUTPA_Width, l->width,
                               KxOUTPA_Height, l->height, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    if (!l->reader) return false;
    if (!KxSendMsgA3(l->reader, KxRAWOSETM_ENABLECHANNEL, type, kxWord(rmpbmColorName),
                     reinterpret_cast<KxMsgArgs>(uintptr_t(KxCLID_COLORCHANNEL))))
        return false;
    KxSendMsgA3(l->reader, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
    if (!KxSendMsgA3(l->reader, KxOUTPM_BEGIN, 0, 0, sample)) return false;
    KxSendMsgA3(l->reader, KxOUTPM_END, 0, 0, sample);
    KxSetAttrs(l->reader, KxOUTPA_Direction, 1, KxTAG_END);
    if (!KxSendMsgA3(l->reader, KxOUTPM_BEGIN, 0, 0, sample)) return false;
    l->handle = reinterpret_cast<KxChannelHandle*>(KxSendMsgA3(l->reader, KxOUTPM_GETCHANNELREADER,
                                                               kxWord(&l->readerRoutine), 0,
                                                               const_cast<char*>(rmpbmColorName)));
    KxChannelWriter writer = nullptr;
    auto* wh = reinterpret_cast<KxChannelHandle*>(KxSendMsgA3(
        l->reader, KxOUTPM_GETCHANNELWRITER, kxWord(&writer), 0, const_cast<char*>(rmpbmColorName)));
    if (!l->handle || !l->readerRoutine || !wh || !writer) return false;
    for (int32_t y = 0; y < l->height; ++y) {
        for (int32_t x = 0; x < l->width; ++x) {
            double sum[3] = {0, 0, 0}, v[3];
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    int32_t px = rmpbmBuildIndex(2 * x + dx, prev->width, d->xFlags);
                    int32_t py = rmpbmBuildIndex(2 * y + dy, prev->height, d->yFlags);
                    rmpbmRead(d, prev, px, py, scratch, v);
                    for (int k = 0; k < 3; ++k)
                        sum[k] += v[k];
                }
            }
            for (double& s : sum)
                s *= 0.1111111111111111;
            writer(wh, sum, uint32_t(x), uint32_t(y));
        }
    }
    return true;
}

bool rmpbmBuildLevels(RmpbmData* d, void* sample) {
    void* scratch = sample ? reinterpret_cast<void*>(KxSendMsgA3(sample, KxRM_COPY, 0, 0, nullptr)) : nullptr;
    if (!scratch) return false;
    bool ok = KxSendMsgA3(scratch, KxRAYSMPM_BEGIN, 0, 0, nullptr) != 0;
    int32_t count = 1;
    if (d->mipFactor > 1e-8) {
        for (int32_t m = std::max(d->width, d->height); m > 1; m = (m + 1) / 2)
            ++count;
    }
    if (ok)
        d->levels = static_cast<RmpbmLevel*>(KxAllocMem(uint64_t(count) * sizeof(RmpbmLevel), KxMEMF_CLEAR));
    ok = ok && d->levels;
    if (ok) {
        d->levelCount = count;
        RmpbmLevel& l0 = d->levels[0];
        l0.image = d->image;
        l0.reader = d->pixelReader;
        l0.width = d->width;
        l0.height = d->height;
        l0.handle = d->handle0;
        l0.readerRoutine = d->reader0;
        if (d->smoothRadius > 1e-8) {
            d->smoothing = 1;
            rmpbmSmoothValues(&l0, d->smoothRadius);
        }
        if (d->mipFactor > 1e-8) {
            d->mipScale = 2.0 * std::max(d->width, d->height) * d->mipFactor;
            void* ram = nullptr;
            KxGetAttrs(d->image, KxRIMGA_RamImage, &ram, KxTAG_END);
            int32_t type = rmpbmLevelType(d, ram);
            for (int32_t i = 1; ok && i < count; ++i)
                ok = rmpbmBuildLevel(d, i, type, sample, scratch);
        }
    }
    KxObjectDelete(scratch);
    return ok;
}

int64_t rmpbmChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpbmData* d = rmpbmDataOf(obj);
    int64_t answer = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
    if (d->skipLink) return answer;
    if (!d->image) rmpbmLoad(obj);
    if (d->pixelReader) {
        KxSendMsgA3(d->pixelReader, KxOUTPM_END, 0, 0, nullptr);
        if (!KxSendMsgA3(d->pixelReader, KxOUTPM_BEGIN, 0, 0, args)) return 0;
        d->reader0 = nullptr;
        d->handle0 = reinterpret_cast<KxChannelHandle*>(KxSendMsgA3(d->pixelReader, KxOUTPM_GETCHANNELREADER,
                                                                    kxWord(&d->reader0), 0,
                                                                    const_cast<char*>(rmpbmColorName)));
    }
    if (!d->image && d->bitmapName[0]) {
        // The text and the name, cut to 99 characters.
        std::string text = std::string(rmpbmText()) + d->bitmapName;
        KxStrCpy(rmpbmNotFound, text.c_str(), int32_t(sizeof(rmpbmNotFound)));
        if (p2) *reinterpret_cast<const char**>(p2) = rmpbmNotFound;
    }
    if (d->image && d->pixelReader) {
        if (!d->levels) {
            if (!rmpbmBuildLevels(d, args)) answer = 0;
        } else {
            d->levels[0].handle = d->handle0;
            d->levels[0].readerRoutine = d->reader0;
        }
    }
    return answer && (d->image || !d->bitmapName[0]) ? 1 : 0;
}

int64_t rmpbmEval(void* obj, int64_t inputs, int64_t output, KxMsgArgs args) {
    RmpbmData* d = rmpbmDataOf(obj);
    auto** in = reinterpret_cast<double**>(inputs);
    auto* p = reinterpret_cast<double*>(output);
    void* sample = args ? static_cast<void**>(args)[1] : nullptr;
    if (!in || !in[0] || !p || !d->levels || d->levelCount < 1 || !d->pixelReader) return 1;
    double u = in[0][0], v = in[0][1];
    if (d->levelCount == 1) {
        rmpbmLookup(d, &d->levels[0], u, v, sample, p);
        return 1;
    }
    const double* spot = rmpbmChannel(sample, rmpbmSpotIndex);
    double s = spot ? std::max(spot[0], spot[1]) * d->mipScale : 0.0;
    if (!(s > 0.00001)) return 1;
    double l = std::log(s);
    if (l < 0.0001) {
        rmpbmLookup(d, &d->levels[0], u, v, sample, p);
        return 1;
    }
    auto k = int32_t(std::floor(l));
    if (k >= d->levelCount - 1) {
        rmpbmLookup(d, &d->levels[d->levelCount - 1], u, v, sample, p);
        return 1;
    }
    double a[3], b[3];
    memcpy(a, p, sizeof(double) * size_t(d->outCount));
    memcpy(b, p, sizeof(double) * size_t(d->outCount));
    rmpbmLookup(d, &d->levels[k], u, v, sample, a);
    rmpbmLookup(d, &d->levels[k + 1], u, v, sample, b);
    double f = l - k;
    rmpbmBlend(d->outCount, p, a, b, 1 - f, f);
    return 1;
}

// ---- attributes ----

void rmpbmSetFlag(int32_t* flags, int32_t bit, int64_t on) {
    if (on)
        *flags |= bit;
    else
        *flags &= ~bit;
}

bool rmpbmApply(RmpbmData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxRMPBMA_TileX: rmpbmSetFlag(&d->xFlags, KxRMPBM_TILE, v); return true;
    case KxRMPBMA_FlipX: rmpbmSetFlag(&d->xFlags, KxRMPBM_FLIP, v); return true;
    case KxRMPBMA_GradX: rmpbmSetFlag(&d->xFlags, KxRMPBM_GRAD, v); return true;
    case KxRMPBMA_EdgeX: rmpbmSetFlag(&d->xFlags, KxRMPBM_EDGE, v); return true;
    case KxRMPBMA_TileY: rmpbmSetFlag(&d->yFlags, KxRMPBM_TILE, v); return true;
    case KxRMPBMA_FlipY: rmpbmSetFlag(&d->yFlags, KxRMPBM_FLIP, v); return true;
    case KxRMPBMA_GradY: rmpbmSetFlag(&d->yFlags, KxRMPBM_GRAD, v); return true;
    case KxRMPBMA_EdgeY: rmpbmSetFlag(&d->yFlags, KxRMPBM_EDGE, v); return true;
    case KxRMPBMA_BleedX: rmpbmSetFlag(&d->xFlags, KxRMPBM_BLEED, v); return true;
    case KxRMPBMA_BleedY: rmpbmSetFlag(&d->yFlags, KxRMPBM_BLEED, v); return true;
    case KxRMPBMA_BitmapName:
        KxStrCpy(d->bitmapName, v ? reinterpret_cast<const char*>(v) : "", int32_t(sizeof(d->bitmapName)));
        d->bitmapName[sizeof(d->bitmapName) - 1] = 0;
        return true;
    case KxRMPBMA_Bindings: rmpbmCopyBindings(d, reinterpret_cast<const KxList*>(v)); return true;
    case KxRMPBMA_CurrentFrame: d->currentFrame = int32_t(v); return true;
    case KxRMPBMA_SmoothRadius:
        if (v) d->smoothRadius = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPBMA_Silent: d->silent = uint8_t(v); return true;
    case KxRMPBMA_FileStatus:
        if (v) {
            auto* copy = static_cast<KxFileStatus*>(KxAllocMem(56, KxMEMF_CLEAR));
            if (copy) {
                memcpy(copy, reinterpret_cast<const void*>(v), sizeof(KxFileStatus));
                KxFreeMem(d->expected);
                d->expected = copy;
            }
        }
        return true;
    case KxRMPBMA_SkipLink: d->skipLink = uint8_t(v); return true;
    case KxRMPBMA_UseDefaultBindings: d->useDefault = uint8_t(v); return true;
    case KxRMPBMA_MipMapAA:
        if (v) d->mipFactor = *reinterpret_cast<const double*>(v);
        return true;
    default: return false;
    }
}

bool rmpbmGet(RmpbmData* d, void* obj, const KxTagItem* item) {
    auto* out = reinterpret_cast<void*>(item->value);
    auto put32 = [out](int32_t v) {
        if (out) *static_cast<int32_t*>(out) = v;
    };
    switch (item->tag) {
    case KxRMPBMA_Bitmap:
        if (out) *static_cast<void**>(out) = d->image;
        return true;
    case KxRMPBMA_TileX: put32(d->xFlags & KxRMPBM_TILE ? 1 : 0); return true;
    case KxRMPBMA_TileY: put32(d->yFlags & KxRMPBM_TILE ? 1 : 0); return true;
    case KxRMPBMA_XFlags: put32(d->xFlags); return true;
    case KxRMPBMA_YFlags: put32(d->yFlags); return true;
    case KxRMPBMA_Width: put32(d->width); return true;
    case KxRMPBMA_Height: put32(d->height); return true;
    case KxRMPBMA_BleedX: put32(d->xFlags & KxRMPBM_BLEED); return true;
    case KxRMPBMA_BleedY: put32(d->yFlags & KxRMPBM_BLEED); return true;
    case KxRMPBMA_PixelReader:
        if (out) *static_cast<KxRmpbmPixelReader*>(out) = rmpbmPixelReader;
        return true;
    case KxRMPBMA_PixelReaderContext:
        if (out) *static_cast<void**>(out) = obj;
        return true;
    case KxRMPBMA_OutputAddr:
        if (out) *static_cast<void**>(out) = nullptr;
        return true;
    case KxRMPBMA_BitmapName:
        if (out) *static_cast<char**>(out) = d->bitmapName;
        return true;
    case KxRMPBMA_SmoothRadius:
        if (out) *static_cast<double*>(out) = d->smoothRadius;
        return true;
    case KxRMPBMA_MipMapAA:
        if (out) *static_cast<double*>(out) = d->mipFactor;
        return true;
    case KxRMPBMA_Silent:
        if (out) *static_cast<uint8_t*>(out) = d->silent;
        return true;
    case KxRMPA_ChangesInputs: put32(0); return true;
    default: return false;
    }
}

int64_t rmpbmSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpbmData* d = rmpbmDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET ? rmpbmApply(d, item) : rmpbmGet(d, obj, item)) continue;
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

// ---- object lifetime ----

int64_t rmpbmCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpbmData* d = rmpbmDataOf(created);
    d->bindings = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!d->bindings) {
        KxObjectDelete(created);
        return 0;
    }
    KxNewList(d->bindings);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpbmApply(d, item);
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->outCount, KxTAG_END);
    if (d->outCount < 1) d->outCount = 1;
    if (d->outCount > 3) d->outCount = 3;
    d->outBytes = 8 * d->outCount;
    return kxWord(created);
}

void rmpbmReleaseImage(RmpbmData* d) {
    rmpbmFreeLevels(d);
    if (d->pixelReader) KxObjectDelete(d->pixelReader);
    d->pixelReader = nullptr;
    if (d->image) KxSendMsgA3(d->image, KxRM_UNREF, 0, 0, nullptr);
    d->image = nullptr;
    d->handle0 = nullptr;
    d->reader0 = nullptr;
}

int64_t rmpbmDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpbmData* d = rmpbmDataOf(obj);
    rmpbmReleaseImage(d);
    KxFreeMem(d->expected);
    d->expected = nullptr;
    rmpbmFreeBindings(d->bindings);
    KxFreeMem(d->bindings);
    d->bindings = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// The copy keeps the settings and bindings and loads its own image at its link.
int64_t rmpbmCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RmpbmData* d = rmpbmDataOf(copy);
    const KxList* from = d->bindings;
    const KxFileStatus* expected = d->expected;
    d->image = d->pixelReader = nullptr;
    d->levels = nullptr;
    d->levelCount = 0;
    d->handle0 = nullptr;
    d->reader0 = nullptr;
    d->expected = nullptr;
    d->bindings = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!d->bindings) {
        KxObjectDelete(copy);
        return 0;
    }
    KxNewList(d->bindings);
    rmpbmCopyBindings(d, from);
    if (expected) {
        d->expected = static_cast<KxFileStatus*>(KxAllocMem(56, KxMEMF_CLEAR));
        if (d->expected) memcpy(d->expected, expected, sizeof(KxFileStatus));
    }
    return kxWord(copy);
}

// ---- tag stream ----

int64_t rmpbmWriteBindings(int64_t stream, const KxTagItem* item) {
    auto* list = reinterpret_cast<const KxList*>(item->value);
    if (!list) return 1;
    int32_t count = 0;
    for (KxNode* n = list->head; n && n->succ; n = n->succ)
        ++count;
    void* s = kxPtr(stream);
    if (!KxSendMsgA3(s, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(item->tag))) ||
        !KxSendMsgA3(s, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(count))))
        return 0;
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<const KxOutputBinding*>(n);
        for (const char* text : {b->imgName, b->imgSubName, b->rayName, b->raySubName})
            if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITESTRING, stream, 0,
                                  const_cast<char*>(text ? text : "")))
                return 0;
    }
    return 1;
}

void* rmpbmAlloc(int64_t allocator, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (a && a->alloc) return a->alloc(a->userData, size, KxMEMF_CLEAR, a);
    return KxAllocMem(size, KxMEMF_CLEAR);
}

int64_t rmpbmReadBindings(int64_t stream, int64_t allocator, KxTagItem* item) {
    int32_t count = 0;
    if (!KxSendMsgA3(kxPtr(stream), KxFM_READLONG, 0, 0, &count)) return 0;
    if (count < 0 || count > rmpbmMaxBindings)
        KX_FAIL("kxrmpbm", __LINE__, 0, "Bitmap node: %d bindings in the stream", count);
    auto* list = static_cast<KxList*>(rmpbmAlloc(allocator, sizeof(KxList)));
    if (!list) return 0;
    KxNewList(list);
    item->value = kxWord(list);
    for (int32_t i = 0; i < count; ++i) {
        auto* b = static_cast<KxOutputBinding*>(rmpbmAlloc(allocator, sizeof(KxOutputBinding)));
        if (!b) return 0;
        for (char** text : {&b->imgName, &b->imgSubName, &b->rayName, &b->raySubName})
            if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRING, stream, allocator, text))
                return 0;
        b->rayClid = KxCLID_COLORCHANNEL;
        KxAddTail(list, b);
    }
    return 1;
}

int64_t rmpbmWriteStatus(int64_t stream, const KxTagItem* item) {
    auto* st = reinterpret_cast<const KxFileStatus*>(item->value);
    if (!st) return 1;
    void* s = kxPtr(stream);
    return KxSendMsgA3(s, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(item->tag))) &&
                   KxSendMsgA3(s, KxFM_WRITESIZE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(st->size))) &&
                   KxSendMsgA3(s, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(st->created))) &&
                   KxSendMsgA3(s, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(st->modified)))
               ? 1
               : 0;
}

int64_t rmpbmReadStatus(int64_t stream, int64_t allocator, KxTagItem* item) {
    auto* st = static_cast<KxFileStatus*>(rmpbmAlloc(allocator, 56));
    if (!st) return 0;
    item->value = kxWord(st);
    uint64_t size = 0;
    void* s = kxPtr(stream);
    if (!KxSendMsgA3(s, KxFM_READSIZE, 0, 0, &size) || !KxSendMsgA3(s, KxFM_READLONG, 0, 0, &st->created) ||
        !KxSendMsgA3(s, KxFM_READLONG, 0, 0, &st->modified))
        return 0;
    st->size = int64_t(size);
    return 1;
}

int64_t rmpbmTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxRMPBMA_TileX || item->tag > KxRMPBMA_MipMapAA ||
        (item->tag >= KxRMPBMA_Width && item->tag <= KxRMPBMA_OutputAddr))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxRMPBMA_BitmapName:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFILENAMETAG : KxFRBOCM_READFILENAMETAG, p1, p2, item);
    case KxRMPBMA_SmoothRadius:
    case KxRMPBMA_MipMapAA:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    case KxRMPBMA_Bindings: return write ? rmpbmWriteBindings(p1, item) : rmpbmReadBindings(p1, p2, item);
    case KxRMPBMA_FileStatus: return write ? rmpbmWriteStatus(p1, item) : rmpbmReadStatus(p1, p2, item);
    case KxRMPBMA_CurrentFrame:
        // Frames reach beyond a byte: the frame travels as a long.
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
    default: return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
    }
}

int64_t rmpbmClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == rmpbmClass) {
        KxAppCloseLocale(nullptr, rmpbmTexts, 1);
        rmpbmLocale = rmpbmTexts;
        rmpbmClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t rmpbmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpbmCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rmpbmDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return rmpbmCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpbmSetGet(cl, obj, method, args);
    case KxRMPM_EVALUATE:
        if (!rmpbmDataOf(obj)->image) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRMPM_EVALBYPARAM: return rmpbmEval(obj, p1, p2, args);
    case KxFRLOM_REFRESHIMAGES: return rmpbmLoad(obj);
    case KxFRBOM_CHANNELLINK: return rmpbmChannelLink(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpbmTagStream(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE: return rmpbmClassFree(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropBitmapClass(KxApp* app) {
    if (rmpbmClass && KxClassFind(KxCLID_RMPBITMAP) == rmpbmClass) return 1;
    if (!KxRegisterRMatPropClass(app) || !KxRegisterRImageClass(app) ||
        !KxRegisterRawImageSettingsClass(app) || !KxRegisterRaySampleClass(app) ||
        !KxRegisterColorChannelClass(app) || !KxRegisterSpotsizeChannelClass(app))
        return 0;
    rmpbmColorIndex = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                               reinterpret_cast<KxMsgArgs>(uintptr_t(KxCLID_COLORCHANNEL))));
    rmpbmSpotIndex =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                 reinterpret_cast<KxMsgArgs>(uintptr_t(KxCLID_SPOTSIZECHANNEL))));
    if (!rmpbmColorIndex || !rmpbmSpotIndex) return 0;
    const char* name = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &name, KxCHCA_SubNames, &rmpbmColorSubNames, KxTAG_END);
    if (name) rmpbmColorName = name;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPBITMAP, rmpbmDispatcher,
                                int32_t(sizeof(RmpbmData)), KxRCA_Name, "kxrmpbm", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpbmClass = cl;
    rmpbmLocale = KxAppOpenLocale(app, "kxshade", "kxrmpbm", rmpbmTexts, 1);
    if (!rmpbmLocale) rmpbmLocale = rmpbmTexts;
    return 1;
}
