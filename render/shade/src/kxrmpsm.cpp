// kxrmpsm: the shadow map node; light reaching a point from a map of occluder distances and transparencies.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxrawim.h"
#include "kxshadeint.h"

namespace {
struct RmpsmData {
    int32_t width, height;
    char transparencyName[256];
    char distanceName[256];
    char idName[256];
    KxChannelHandle* transparencyHandle;
    KxChannelHandle* distanceHandle;
    KxChannelHandle* idHandle;
    KxChannelReader distanceReader;
    KxChannelReader transparencyReader;
    KxChannelReader idReader;
    int32_t mode; // 0 not linked, 1 plain, 2 filtered
    double pixelWidth, pixelHeight;
    double halfPixelWidth, halfPixelHeight;
    double size;
    double mapAngle;
    double minRadius;
    double maxRadius;
    double angleSpread;
};
static_assert(std::is_trivially_copyable_v<RmpsmData>, "instance data is copied byte-wise");

KxClass* rmpsmClass = nullptr;
int32_t rmpsmMapIndex = 0, rmpsmDistanceIndex = 0, rmpsmIdIndex = 0;
char rmpsmMissing[100];

KxStringEntry rmpsmTexts[] = {{"MissingChannel", const_cast<char*>("Shadow map channel not found: "), 0}};
KxStringEntry* rmpsmLocale = rmpsmTexts;

inline RmpsmData* rmpsmDataOf(void* obj) {
    return static_cast<RmpsmData*>(KxInstData(rmpsmClass, obj));
}

const double* rmpsmValue(void* table, int32_t index) {
    if (!table || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(table) + index);
}

void rmpsmFreeHandles(RmpsmData* d) {
    for (KxChannelHandle** h : {&d->transparencyHandle, &d->distanceHandle, &d->idHandle}) {
        if (*h) KxSendClassMsgA3(KxCLID_RAWIMAGE, KxDTYPECM_FREECHANNELHANDLE, 0, 0, *h);
        *h = nullptr;
    }
    d->distanceReader = d->transparencyReader = d->idReader = nullptr;
}

KxChannelHandle* rmpsmHandle(void* ram, const char* name, KxChannelReader* reader) {
    *reader = nullptr;
    if (!name[0] || !KxSendMsgA3(ram, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(name)))
        return nullptr;
    auto* handle = reinterpret_cast<KxChannelHandle*>(
        KxSendMsg3(ram, KxDTYPEM_GETCHANNELHANDLE, 0, 0, KxDTYPEA_ChannelReader, reader, KxTAG_END));
    if (handle && !*reader) {
        KxSendClassMsgA3(KxCLID_RAWIMAGE, KxDTYPECM_FREECHANNELHANDLE, 0, 0, handle);
        return nullptr;
    }
    return handle;
}

int64_t rmpsmMissingChannel(int64_t text, const char* name) {
    const char* base = rmpsmLocale && rmpsmLocale[0].text ? rmpsmLocale[0].text : rmpsmTexts[0].text;
    std::string message = std::string(base) + name;
    KxStrCpy(rmpsmMissing, message.c_str(), int32_t(sizeof(rmpsmMissing)));
    if (text) *reinterpret_cast<const char**>(text) = rmpsmMissing;
    return 0;
}

int64_t rmpsmChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpsmData* d = rmpsmDataOf(obj);
    d->mode = 0;
    rmpsmFreeHandles(d);
    if (!KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args)) return 0;
    void* image = nullptr;
    KxGetAttrs(obj, KxRMPBMA_Bitmap, &image, KxTAG_END);
    if (!image) return 1;
    void* ram = nullptr;
    KxGetAttrs(image, KxRIMGA_RamImage, &ram, KxTAG_END);
    if (!ram) return 0;
    KxGetAttrs(ram, KxDTYPEA_Width, &d->width, KxDTYPEA_Height, &d->height, KxTAG_END);
    d->transparencyHandle = rmpsmHandle(ram, d->transparencyName, &d->transparencyReader);
    if (!d->transparencyHandle) return rmpsmMissingChannel(p2, d->transparencyName);
    d->distanceHandle = rmpsmHandle(ram, d->distanceName, &d->distanceReader);
    if (!d->distanceHandle) {
        rmpsmFreeHandles(d);
        return rmpsmMissingChannel(p2, d->distanceName);
    }
    if (d->idName[0]) d->idHandle = rmpsmHandle(ram, d->idName, &d->idReader);
    if (!d->idHandle) d->idReader = nullptr;
    if (d->width <= 0 || d->height <= 0) return 1;
    d->pixelWidth = 1.0 / d->width;
    d->pixelHeight = 1.0 / d->height;
    d->halfPixelWidth = 0.5 / d->width;
    d->halfPixelHeight = 0.5 / d->height;
    if (d->size > 1e-8) {
        d->mode = 2;
        d->minRadius = std::min(5.0 / d->width, 0.1);
        d->maxRadius = std::min(d->size / (d->size + 10) + d->minRadius, 0.2);
        d->angleSpread = d->mapAngle * 8 / d->width;
    } else {
        d->mode = 1;
    }
    return 1;
}

double rmpsmDistance(const RmpsmData* d, int32_t x, int32_t y) {
    double v = 0;
    d->distanceReader(d->distanceHandle, &v, uint32_t(x), uint32_t(y));
    return v;
}

int64_t rmpsmEval(void* obj, int64_t inputs, int64_t output, KxMsgArgs args) {
    RmpsmData* d = rmpsmDataOf(obj);
    auto** in = reinterpret_cast<double**>(inputs);
    auto* p = reinterpret_cast<double*>(output);
    if (!p) return 1;
    p[0] = p[1] = p[2] = 1.0;
    void** frame = static_cast<void**>(args);
    const double* distance = rmpsmValue(frame ? frame[1] : nullptr, rmpsmDistanceIndex);
    if (d->mode == 0 || !in || !in[0] || !distance) return 1;
    double u = in[0][0], v = in[0][1], b = distance[0];
    if (d->mode == 1) {
        double fx = std::trunc(u * d->width), fy = std::trunc(v * d->height);
        if (!(fx >= 0 && fx < d->width && fy >= 0 && fy < d->height)) return 1;
        auto x = int32_t(fx), y = int32_t(fy);
        double dd = rmpsmDistance(d, x, y);
        if (dd < b && dd * d->mapAngle * d->halfPixelWidth / (b - dd) < d->size / b)
            d->transparencyReader(d->transparencyHandle, p, uint32_t(x), uint32_t(y));
        return 1;
    }
    double o = 0;
    if (d->idReader) {
        const double* id = rmpsmValue(frame ? frame[2] : nullptr, rmpsmIdIndex);
        o = id ? id[0] : 0.0;
    }
    double g = std::max(d->angleSpread, d->size / b);
    double m = std::min(1.0, g / d->mapAngle);
    m = (1 - m) * d->minRadius + m * d->maxRadius;
    double e = std::min({d->maxRadius, g * 0.5 / d->mapAngle, m});
    double E = e * e;
    if (!(E > 0) || !std::isfinite(E)) return 1;
    int32_t x0 = int32_t(std::floor((u - e) * d->width)), nx = int32_t(std::ceil(2 * e * d->width));
    int32_t y0 = int32_t(std::floor((v - e) * d->height)), ny = int32_t(std::ceil(2 * e * d->height));
    double sum[3] = {0, 0, 0}, weights = 0;
    for (int32_t y = y0; y <= y0 + ny; ++y) {
        if (y < 0 || y >= d->height) continue;
        for (int32_t x = x0; x <= x0 + nx; ++x) {
            double px = (x + 0.5) / d->width, py = (y + 0.5) / d->height;
            double q = (px - u) * (px - u) + (py - v) * (py - v);
            if (q >= E) continue;
            double value[3] = {1, 1, 1}, w = 1;
            bool lit = x < 0 || x >= d->width;
            if (!lit) {
                double dd = rmpsmDistance(d, x, y);
                lit = b < dd || std::max(d->halfPixelWidth, std::sqrt(q)) * dd * d->mapAngle / (b - dd) > g;
                if (!lit) {
                    d->transparencyReader(d->transparencyHandle, value, uint32_t(x), uint32_t(y));
                    w = (b - dd) / b;
                    if (d->idReader) {
                        double j = 0;
                        d->idReader(d->idHandle, &j, uint32_t(x), uint32_t(y));
                        if (!(std::fabs(j - o) < 0.5)) w = 1;
                    }
                }
            }
            w *= (E - q) / E;
            weights += w;
            for (int k = 0; k < 3; ++k)
                sum[k] += w * value[k];
        }
    }
    if (weights != 0)
        for (int k = 0; k < 3; ++k)
            p[k] = sum[k] / weights;
    return 1;
}

bool rmpsmApply(RmpsmData* d, const KxTagItem* item) {
    auto name = [item](char* field) {
        KxStrCpy(field, item->value ? reinterpret_cast<const char*>(item->value) : "", 256);
        field[255] = 0;
    };
    switch (item->tag) {
    case KxRMPSMA_TransparencyName: name(d->transparencyName); return true;
    case KxRMPSMA_DistanceName: name(d->distanceName); return true;
    case KxRMPSMA_IdName: name(d->idName); return true;
    case KxRMPSMA_Size:
        if (item->value) d->size = *reinterpret_cast<const double*>(item->value);
        return true;
    case KxRMPSMA_MapAngle:
        if (item->value) d->mapAngle = *reinterpret_cast<const double*>(item->value);
        return true;
    default: return false;
    }
}

int64_t rmpsmCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpsmData* d = rmpsmDataOf(created);
    d->size = 0.1;
    d->mapAngle = 0.5;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpsmApply(d, item);
    return kxWord(created);
}

int64_t rmpsmDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    rmpsmFreeHandles(rmpsmDataOf(obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// The copy links for handles of its own.
int64_t rmpsmCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RmpsmData* d = rmpsmDataOf(copy);
    d->transparencyHandle = d->distanceHandle = d->idHandle = nullptr;
    d->distanceReader = d->transparencyReader = d->idReader = nullptr;
    d->mode = 0;
    return kxWord(copy);
}

int64_t rmpsmSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpsmData* d = rmpsmDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && rmpsmApply(d, item)) continue;
        if (method == KxRM_GET && item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpsmTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxRMPSMA_TransparencyName || item->tag > KxRMPSMA_IdName)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag == KxRMPSMA_Size || item->tag == KxRMPSMA_MapAngle)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    if (write && !item->value) return 1;
    return kxFrbobTyped(write ? KxFRBOCM_WRITESTRINGTAG : KxFRBOCM_READSTRINGTAG, p1, p2, item);
}

int64_t rmpsmClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == rmpsmClass) {
        KxAppCloseLocale(nullptr, rmpsmTexts, 1);
        rmpsmLocale = rmpsmTexts;
        rmpsmClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t rmpsmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpsmCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rmpsmDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return rmpsmCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpsmSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpsmEval(obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return rmpsmChannelLink(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpsmTagStream(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE: return rmpsmClassFree(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t rmpsmInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                    reinterpret_cast<KxMsgArgs>(uintptr_t(clid))));
}
} // namespace

KX_API int32_t KxRegisterRMatPropShadowmapClass(KxApp* app) {
    if (rmpsmClass && KxClassFind(KxCLID_RMPSHADOWMAP) == rmpsmClass) return 1;
    if (!KxRegisterRMatPropBitmapClass(app) || !KxRegisterRawImageClass(app) ||
        !KxRegisterMSCChannelClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterIdChannelClass(app))
        return 0;
    rmpsmMapIndex = rmpsmInstall(KxCLID_MATSPCOORDCHANNEL);
    rmpsmDistanceIndex = rmpsmInstall(KxCLID_ZCHANNEL);
    rmpsmIdIndex = rmpsmInstall(KxCLID_IDCHANNEL);
    if (!rmpsmMapIndex || !rmpsmDistanceIndex || !rmpsmIdIndex) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPBITMAP), KxCLID_RMPSHADOWMAP, rmpsmDispatcher,
                                int32_t(sizeof(RmpsmData)), KxRCA_Name, "kxrmpsm", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpsmClass = cl;
    rmpsmLocale = KxAppOpenLocale(app, "kxshade", "kxrmpsm", rmpsmTexts, 1);
    if (!rmpsmLocale) rmpsmLocale = rmpsmTexts;
    return 1;
}
