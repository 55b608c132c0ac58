// kxdof: depth of field; every pixel is spread over a neighbourhood that grows with its distance from
// the focus, weighted so that sharp foreground is not smeared by blurred background.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxrawim.h"
#include "kxshadeint.h"

namespace {
constexpr int64_t dofNoPass = 1;            // the context of an inactive effect

struct DofData {
    int32_t* cancel;
    double blur;    // largest blur radius, fraction of the image width
    double focus;   // focus distance, at least 1e-9
    double falloff; // depth range over which the blur rises behind the focus
    uint8_t fromCamera;
    uint8_t active;
};
static_assert(std::is_trivially_copyable_v<DofData>, "instance data is copied byte-wise");

// A channel of an image with its handle and the routine that reads or writes it.
struct DofChannel {
    KxChannelHandle* handle;
    KxChannelReader read;
    KxChannelWriter write;
};

struct DofContext {
    void* image;
    uint32_t imageClass;
    DofChannel colour, depth, alpha; // readers of the draw port's image; alpha may be missing
    void* out;                       // the band output image the writers below belong to
    uint32_t outClass;
    DofChannel outColour, outAlpha;
};

KxClass* dofClass = nullptr;
const char* dofColourName = "Color";
const char* dofDepthName = "Distance";
const char* dofAlphaName = "Alpha";
const char* dofNeeded[3] = {nullptr, nullptr, nullptr};
const char* dofOutputs[3] = {nullptr, nullptr, nullptr};
int32_t dofZero = 0;

inline DofData* dofDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(dofClass, obj));
    return reinterpret_cast<DofData*>((at + 7) & ~uintptr_t(7));
}

// ---- attributes ----

// Only finite values are taken: they size loops and divide.
bool dofTake(int64_t address, double* value) {
    if (!address) return false;
    double v = *reinterpret_cast<const double*>(address);
    if (!std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool dofApply(DofData* d, const KxTagItem* item) {
    double v = 0;
    switch (item->tag) {
    case KxFRLOA_CancelIndicator: d->cancel = static_cast<int32_t*>(kxPtr(item->value)); return true;
    case KxDOFA_Size:
        if (dofTake(item->value, &v)) d->blur = std::max(v, 0.0) / 100;
        return true;
    case KxDOFA_Distance:
        if (dofTake(item->value, &v)) d->focus = std::max(v, 1e-9);
        return true;
    case KxDOFA_Scale:
        if (dofTake(item->value, &v)) d->falloff = 1 / std::max(v, 1e-9);
        return true;
    case KxDOFA_SettingsFromCamera: d->fromCamera = uint8_t(item->value); return true;
    default: return false;
    }
}

int64_t dofCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = kxPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    DofData* d = dofDataOf(created);
    d->focus = 1e-9;
    d->falloff = 1e9;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        dofApply(d, item);
    return kxWord(created);
}

int64_t dofSet(KxClass* cl, void* obj, KxMsgArgs args) {
    DofData* d = dofDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (dofApply(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

template <class T> void dofPut(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

int64_t dofGet(KxClass* cl, void* obj, KxMsgArgs args) {
    DofData* d = dofDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxPOSTPRA_NeededChannels:
            if (!d->active) break;
            dofPut(item->value, static_cast<const char* const*>(dofNeeded));
            continue;
        case KxPOSTPRA_XExtendRel:
        case KxPOSTPRA_YExtendRel: dofPut(item->value, d->active ? (d->fromCamera ? 0.02 : d->blur) : 0.0); continue;
        case KxPOSTPRA_MultiThreading: dofPut(item->value, int32_t(d->active ? 2 : 0)); continue;
        case KxPOSTPRA_OutputChannels: dofPut(item->value, static_cast<const char* const*>(dofOutputs)); continue;
        case KxPOSTPRA_OutputChannelCount: dofPut(item->value, int32_t(2)); continue;
        case KxPOSTPRA_MaxThreads:
            dofPut(item->value, d->fromCamera ? int32_t(50) : int32_t(1 / (d->blur + 0.001)));
            continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

int64_t dofLink(void* obj, KxMsgArgs args) {
    DofData* d = dofDataOf(obj);
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t projection = tags ? KxTagVal(tags, KxPOSTPRA_Projection, 0) : 0;
    int64_t depthOfField = tags ? KxTagVal(tags, KxPOSTPRA_DepthOfField, 0) : 0;
    d->active = !d->fromCamera || (depthOfField && projection != 1) ? 1 : 0;
    return 1;
}

// ---- the pass ----

// A handle of the named channel of an image, with its reader and writer; false when the image lacks it.
bool dofOpen(void* image, const char* name, DofChannel* c) {
    *c = {};
    if (!KxSendMsgA3(image, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(name))) return false;
    c->handle = static_cast<KxChannelHandle*>(kxPtr(KxSendMsg3(image, KxDTYPEM_GETCHANNELHANDLE, 0, 0,
                                                                KxDTYPEA_ChannelReader, &c->read,
                                                                KxDTYPEA_ChannelWriter, &c->write, KxTAG_END)));
    if (c->handle && c->read && c->write) return true;
    if (c->handle) KxSendClassMsgA3(static_cast<KxObjectHeader*>(image)->clid, KxDTYPECM_FREECHANNELHANDLE, 0, 0, c->handle);
    *c = {};
    return false;
}

void dofClose(uint32_t imageClass, DofChannel* c) {
    if (c->handle) KxSendClassMsgA3(imageClass, KxDTYPECM_FREECHANNELHANDLE, 0, 0, c->handle);
    *c = {};
}

// Writers of the band output image, made where no band runs yet.
bool dofOpenOutput(DofContext* ctx, void* out) {
    ctx->out = out;
    ctx->outClass = static_cast<KxObjectHeader*>(out)->clid;
    if (!dofOpen(out, dofColourName, &ctx->outColour)) return false;
    if (ctx->alpha.handle) dofOpen(out, dofAlphaName, &ctx->outAlpha);
    return true;
}

void dofFreeContext(DofContext* ctx) {
    dofClose(ctx->imageClass, &ctx->colour);
    dofClose(ctx->imageClass, &ctx->depth);
    dofClose(ctx->imageClass, &ctx->alpha);
    dofClose(ctx->outClass, &ctx->outColour);
    dofClose(ctx->outClass, &ctx->outAlpha);
    KxFreeMem(ctx);
}

void* dofDrawPortImage(int64_t drawPort) {
    void* image = nullptr;
    if (drawPort) KxGetAttrs(kxPtr(drawPort), KxDRAWPA_Image, &image, KxTAG_END);
    return image;
}

int64_t dofBeginProcess(void* obj, int64_t drawPort, KxMsgArgs args) {
    DofData* d = dofDataOf(obj);
    if (!d->active) return dofNoPass;
    void* image = dofDrawPortImage(drawPort);
    if (!image) return 0;
    if (!d->cancel) d->cancel = &dofZero;
    auto* ctx = static_cast<DofContext*>(KxAllocMem(sizeof(DofContext), KxMEMF_CLEAR));
    if (!ctx) return 0;
    ctx->image = image;
    ctx->imageClass = static_cast<KxObjectHeader*>(image)->clid;
    dofOpen(image, dofAlphaName, &ctx->alpha);
    if (!dofOpen(image, dofColourName, &ctx->colour) || !dofOpen(image, dofDepthName, &ctx->depth)) {
        dofFreeContext(ctx);
        return 0;
    }
    void* out = args ? kxPtr(KxTagVal(static_cast<KxTagItem*>(args), KxPOSTPRA_OutputBuffer, 0)) : nullptr;
    if (!dofOpenOutput(ctx, out ? out : image)) {
        dofFreeContext(ctx);
        return 0;
    }
    return kxWord(ctx);
}

int64_t dofEndProcess(void* obj, KxMsgArgs args) {
    auto ctx = reinterpret_cast<intptr_t>(args);
    if (ctx != 0 && ctx != dofNoPass) dofFreeContext(static_cast<DofContext*>(args));
    return kxWord(obj);
}

struct DofPass {
    const DofContext* ctx;
    int32_t W, H, y0, y1, s0, s1;
    double d, e, rMax, vMax; // focus, falloff, largest radius in pixels, its vertical reach
    double* colour;          // accumulated colour, 3 per pixel of the band
    double* alpha;           // accumulated alpha or null
    double* weight;
};

inline double dofDefocus(const DofPass& p, double z) {
    return p.d > z ? 1 - z / p.d : (z - p.d) / (z - p.d + p.e);
}

inline double dofDepthAt(const DofPass& p, int32_t x, int32_t y) {
    double v[4] = {0, 0, 0, 0};
    p.ctx->depth.read(p.ctx->depth.handle, v, uint32_t(x), uint32_t(y));
    return v[0];
}

// Spreads the pixel (x, r) over the band rows it reaches.
void dofScatter(DofPass& p, int32_t x, int32_t r) {
    double K = dofDepthAt(p, x, r);
    double L = dofDefocus(p, K);
    double R = L * p.rMax;
    if (!(R >= 1e-8)) return;
    double reachY = L * p.vMax + 1;
    auto v = int32_t(std::floor(reachY));
    if (r + v < p.y0 || r - v >= p.y1) return;
    double M = R + 1;
    auto h = int32_t(std::floor(M));
    double c[4] = {0, 0, 0, 0}, a[4] = {0, 0, 0, 0};
    p.ctx->colour.read(p.ctx->colour.handle, c, uint32_t(x), uint32_t(r));
    if (p.alpha) p.ctx->alpha.read(p.ctx->alpha.handle, a, uint32_t(x), uint32_t(r));
    for (int32_t dy = -v; dy <= v; dy++) {
        int32_t ty = r + dy;
        if (ty < p.y0 || ty >= p.y1) continue;
        double fy = dy / reachY;
        for (int32_t dx = -h; dx <= h; dx++) {
            int32_t tx = x + dx;
            if (tx < 0 || tx >= p.W) continue;
            double fx = dx / M;
            double S = 1 - fx * fx - fy * fy * fy * fy;
            if (S < 1e-8) continue;
            double U = dofDepthAt(p, tx, ty);
            double X = dofDefocus(p, U) * p.rMax;
            double w;
            if (U < K) {
                if (p.d > K) {
                    if (p.d - U < 1e-8) continue;
                    w = (((U - K) / (p.d - U) + 1) * X + 1) * L;
                } else {
                    if (p.d > U) continue;
                    w = dofDefocus(p, U);
                }
            } else {
                w = p.d > K ? L * M : dofDefocus(p, U);
            }
            double weight = (X * X + 1) / (R * R + 1) * w * S;
            size_t at = size_t(ty - p.y0) * size_t(p.W) + size_t(tx);
            for (int32_t k = 0; k < 3; k++)
                p.colour[at * 3 + size_t(k)] += c[k] * weight;
            if (p.alpha) p.alpha[at] += a[0] * weight;
            p.weight[at] += weight;
        }
    }
}

int64_t dofProcess(void* obj, int64_t drawPort, KxMsgArgs args) {
    DofData* d = dofDataOf(obj);
    if (!d->active) return 1;
    void* image = dofDrawPortImage(drawPort);
    if (!image) return 0;
    double aspect = 1;
    KxGetAttrs(kxPtr(drawPort), KxDRAWPA_Aspect, &aspect, KxTAG_END);
    if (!std::isfinite(aspect) || aspect <= 0) aspect = 1;
    int32_t W = 0, H = 0;
    KxGetAttrs(image, KxDTYPEA_Width, &W, KxDTYPEA_Height, &H, KxTAG_END);
    auto* tags = static_cast<KxTagItem*>(args);
    auto tagDouble = [tags](uint32_t tag, double def) {
        auto* p = tags ? reinterpret_cast<const double*>(KxTagVal(tags, tag, 0)) : nullptr;
        return p && std::isfinite(*p) ? *p : def;
    };
    double planeW = tagDouble(KxPOSTPRA_PlaneWidth, 1), framePlaneW = tagDouble(KxPOSTPRA_FramePlaneWidth, 1);
    if (planeW <= 0) planeW = framePlaneW = 1;
    auto y0 = int32_t(tags ? KxTagVal(tags, KxPOSTPRA_Y0, 0) : 0);
    auto y1 = int32_t(tags ? KxTagVal(tags, KxPOSTPRA_Y1, H) : H);
    y0 = std::clamp(y0, 0, std::max(H, 0));
    y1 = std::clamp(y1, y0, std::max(H, 0));
    void* out = tags ? kxPtr(KxTagVal(tags, KxPOSTPRA_OutputBuffer, 0)) : nullptr;
    if (!out) out = image;
    void* progress = tags ? kxPtr(KxTagVal(tags, KxPOSTPRA_ProgressIndicator, 0)) : nullptr;
    auto* ctx = static_cast<DofContext*>(tags ? kxPtr(KxTagVal(tags, KxPOSTPRA_Context, 0)) : nullptr);
    if (!ctx || reinterpret_cast<intptr_t>(ctx) == dofNoPass || W <= 0 || H <= 0) return 0;
    // A band written elsewhere than the begin's output gets writers of its own.
    DofContext local = *ctx;
    bool ownWriters = out != ctx->out;
    if (ownWriters && !dofOpenOutput(&local, out)) return 0;

    int32_t B = y1 > y0 ? y1 - y0 : 1;
    size_t cells = size_t(W) * size_t(B);
    DofPass p = {&local, W, H, y0, y1, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    p.colour = static_cast<double*>(KxAllocMem(cells * 3 * sizeof(double), KxMEMF_CLEAR));
    p.weight = static_cast<double*>(KxAllocMem(cells * sizeof(double), KxMEMF_CLEAR));
    if (local.alpha.handle && local.outAlpha.handle)
        p.alpha = static_cast<double*>(KxAllocMem(cells * sizeof(double), KxMEMF_CLEAR));
    int64_t result = p.colour && p.weight && (p.alpha || !local.alpha.handle || !local.outAlpha.handle) ? 1 : 0;

    double f = d->blur;
    p.d = d->focus;
    p.e = d->falloff;
    if (d->fromCamera) {
        double N = tagDouble(KxPOSTPRA_FStop, 0);
        p.d = tagDouble(KxPOSTPRA_FocusingDistance, 0);
        double q = 0.14 / framePlaneW;
        if (p.d <= q) p.d = q + 1e-8;
        f = q * q / ((p.d - q) * N);
        p.e = p.d;
    }
    p.rMax = std::min(0.02, f) * framePlaneW / planeW * W;
    if (!std::isfinite(p.rMax)) p.rMax = 0;
    p.vMax = p.rMax / aspect;
    int32_t G = int32_t(std::min(std::floor(p.vMax + 1), double(H)));
    p.s0 = std::max(y0 - G, 0);
    p.s1 = std::min(y1 + G, H);
    if (result && progress) {
        KxSendMsgA3(progress, KxPROGM_BEGIN, 0, 0, KxArgWord((p.s1 - p.s0) + (y1 - y0)));
        KxSetAttrs(progress, KxPROGMA_Text, "Depth of Field", KxTAG_END);
    }
    int32_t* cancel = d->cancel ? d->cancel : &dofZero;
    for (int32_t r = p.s0; result && r < p.s1; r++) {
        for (int32_t x = 0; result && x < W; x++) {
            if (*cancel) result = 0;
            else dofScatter(p, x, r);
        }
        if (progress && (r % 2) == 0) KxSendMsgA3(progress, KxPROGM_STEP, 0, 0, KxArgWord(r - p.s0));
    }
    for (int32_t y = y0; result && y < y1; y++) {
        for (int32_t x = 0; x < W; x++) {
            size_t at = size_t(y - y0) * size_t(W) + size_t(x);
            double s = p.weight[at] + 1;
            double c[4] = {0, 0, 0, 0}, a[4] = {0, 0, 0, 0};
            local.colour.read(local.colour.handle, c, uint32_t(x), uint32_t(y));
            for (int32_t k = 0; k < 3; k++)
                c[k] = (p.colour[at * 3 + size_t(k)] + c[k]) / s;
            local.outColour.write(local.outColour.handle, c, uint32_t(x), uint32_t(y));
            if (p.alpha) {
                local.alpha.read(local.alpha.handle, a, uint32_t(x), uint32_t(y));
                a[0] = (p.alpha[at] + a[0]) / s;
                local.outAlpha.write(local.outAlpha.handle, a, uint32_t(x), uint32_t(y));
            }
        }
        if (*cancel) result = 0;
        if (progress && (y % 4) == 0) KxSendMsgA3(progress, KxPROGM_STEP, 0, 0, KxArgWord((p.s1 - p.s0) + (y - y0)));
    }
    KxFreeMem(p.colour);
    KxFreeMem(p.weight);
    KxFreeMem(p.alpha);
    if (ownWriters) {
        dofClose(local.outClass, &local.outColour);
        dofClose(local.outClass, &local.outAlpha);
    }
    if (progress) KxSendMsgA3(progress, KxPROGM_END, 0, 0, nullptr);
    return result;
}

// ---- tag stream ----

int64_t dofWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (!item) return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, item);
    switch (item->tag) {
    case KxDOFA_Size:
    case KxDOFA_Distance:
    case KxDOFA_Scale: return kxFrbobTyped(KxFRBOCM_WRITEFLOATTAG, p1, 0, item);
    case KxDOFA_SettingsFromCamera: return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, item);
    }
}

int64_t dofReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (!item) return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, item);
    switch (item->tag) {
    case KxDOFA_Size:
    case KxDOFA_Distance:
    case KxDOFA_Scale: return kxFrbobTyped(KxFRBOCM_READFLOATTAG, p1, p2, item);
    case KxDOFA_SettingsFromCamera: return kxFrbobReadLongInto(p1, item);
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, item);
    }
}

int64_t dofDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return dofCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return dofSet(cl, obj, args);
    case KxRM_GET: return dofGet(cl, obj, args);
    case KxPOSTPRM_LINK: return dofLink(obj, args);
    case KxPOSTPRM_BEGINPROCESS: return dofBeginProcess(obj, p1, args);
    case KxPOSTPRM_ENDPROCESS: return dofEndProcess(obj, args);
    case KxPOSTPRM_PROCESS: return dofProcess(obj, p1, args);
    case KxFRBOCM_WRITETAG: return dofWriteTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_READTAG: return dofReadTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

const char* dofClassName(uint32_t clid, const char* fallback) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : fallback;
}
} // namespace

KX_API int32_t KxRegisterDOFRenderClass(KxApp* app) {
    if (dofClass && KxClassFind(KxCLID_DOF) == dofClass) return 1;
    if (!KxRegisterPostProcessorClass(app) || !KxRegisterPhaseSystemClass(app) || !KxRegisterZChannelClass(app) ||
        !KxRegisterAlphaChannelClass(app) || !KxRegisterColorChannelClass(app) || !KxRegisterRaySampleClass(app) ||
        !KxRegisterRawImageClass(app))
        return 0;
    for (uint32_t channel : {KxCLID_ZCHANNEL, KxCLID_COLORCHANNEL})
        if (!KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channel))) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), KxCLID_DOF, dofDispatcher, int32_t(sizeof(DofData) + 4),
                                KxRCA_Name, "kxdof", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxshade",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    dofColourName = dofClassName(KxCLID_COLORCHANNEL, "Color");
    dofDepthName = dofClassName(KxCLID_ZCHANNEL, "Distance");
    dofAlphaName = dofClassName(KxCLID_ALPHACHANNEL, "Alpha");
    dofNeeded[0] = dofColourName;
    dofNeeded[1] = dofDepthName;
    dofOutputs[0] = dofColourName;
    dofOutputs[1] = dofAlphaName;
    dofClass = cl;
    return 1;
}
