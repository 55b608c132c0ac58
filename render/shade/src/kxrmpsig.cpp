// kxrmpsig: the signal trapper node; captures the signal of secondary rays into an RGB buffer of its own.
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
constexpr int64_t rmpsigMaxPixels = int64_t(1) << 26;

struct RmpsigData {
    int32_t width, height;
    int32_t capture;
    double* rgb;
    // The size the buffer was made or handed in for; a different width or height makes a new buffer.
    int32_t rgbWidth, rgbHeight;
};
static_assert(std::is_trivially_copyable_v<RmpsigData>, "instance data is copied byte-wise");

KxClass* rmpsigClass = nullptr;
int32_t rmpsigMapIndex = 0, rmpsigRecursionIndex = 0, rmpsigSignalIndex = 0, rmpsigRayIndex = 0,
        rmpsigBumpIndex = 0;
std::mutex rmpsigCaptureLock; // each addition into a buffer is one step

inline RmpsigData* rmpsigDataOf(void* obj) {
    return static_cast<RmpsigData*>(KxInstData(rmpsigClass, obj));
}

const double* rmpsigValue(void* table, int32_t index) {
    if (!table || index <= 0) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(table) + index);
}

bool rmpsigSizeValid(int32_t w, int32_t h) {
    return w > 0 && h > 0 && int64_t(w) * h <= rmpsigMaxPixels;
}

void rmpsigFreeBuffer(RmpsigData* d) {
    KxFreeMem(d->rgb);
    d->rgb = nullptr;
    d->rgbWidth = d->rgbHeight = 0;
}

// A zero-filled buffer of the current size; false when the size is bad or memory runs out.
bool rmpsigMakeBuffer(RmpsigData* d) {
    rmpsigFreeBuffer(d);
    if (!rmpsigSizeValid(d->width, d->height))
        KX_FAIL("kxrmpsig", __LINE__, false, "Signal trapper: buffer of %d x %d pixels", d->width, d->height);
    d->rgb = static_cast<double*>(KxAllocMem(uint64_t(d->width) * uint64_t(d->height) * 24, KxMEMF_CLEAR));
    if (!d->rgb) return false;
    d->rgbWidth = d->width;
    d->rgbHeight = d->height;
    return true;
}

// After a change of size the buffer follows: a handed-in one is taken at the size given with it.
void rmpsigSettle(RmpsigData* d, bool handedIn) {
    if (!d->rgb) return;
    if (handedIn) {
        d->rgbWidth = d->width;
        d->rgbHeight = d->height;
        return;
    }
    if (d->rgbWidth != d->width || d->rgbHeight != d->height) rmpsigMakeBuffer(d);
}

// Applies one own tag; false for a tag that is not ours.
bool rmpsigApply(void* obj, RmpsigData* d, const KxTagItem* item, bool* handedIn) {
    switch (item->tag) {
    case KxRMPSIA_Width: d->width = int32_t(item->value); return true;
    case KxRMPSIA_Height: d->height = int32_t(item->value); return true;
    case KxRMPSIA_RGB: {
        auto* buffer = reinterpret_cast<double*>(item->value);
        if (buffer != d->rgb) KxFreeMem(d->rgb);
        d->rgb = buffer;
        *handedIn = buffer != nullptr;
        if (!buffer) d->rgbWidth = d->rgbHeight = 0;
        return true;
    }
    case KxRMPSIA_Capture:
        d->capture = int32_t(item->value);
        KxSetAttrs(obj, KxRMPBMA_SkipLink, d->capture ? 1 : 0, KxTAG_END);
        return true;
    default: return false;
    }
}

int64_t rmpsigCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpsigData* d = rmpsigDataOf(created);
    d->capture = 1;
    bool handedIn = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpsigApply(created, d, item, &handedIn);
    rmpsigSettle(d, handedIn);
    if (d->capture) KxSetAttrs(created, KxRMPBMA_SkipLink, 1, KxTAG_END);
    return kxWord(created);
}

int64_t rmpsigDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    rmpsigFreeBuffer(rmpsigDataOf(obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// The copy starts without a buffer of its own.
int64_t rmpsigCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RmpsigData* d = rmpsigDataOf(copy);
    d->rgb = nullptr;
    d->rgbWidth = d->rgbHeight = 0;
    return kxWord(copy);
}

int64_t rmpsigSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpsigData* d = rmpsigDataOf(obj);
    int64_t result = 0;
    bool handedIn = false, mine = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && rmpsigApply(obj, d, item, &handedIn)) {
            mine = true;
            continue;
        }
        if (method == KxRM_GET) {
            auto* out = reinterpret_cast<void*>(item->value);
            bool own = true;
            switch (item->tag) {
            case KxRMPSIA_Width:
                if (out) *static_cast<int32_t*>(out) = d->width;
                break;
            case KxRMPSIA_Height:
                if (out) *static_cast<int32_t*>(out) = d->height;
                break;
            case KxRMPSIA_RGB:
                if (out) *static_cast<double**>(out) = d->rgb;
                break;
            case KxRMPSIA_Capture:
                if (out) *static_cast<int32_t*>(out) = d->capture;
                break;
            case KxRMPA_ChangesInputs:
                if (out) *static_cast<int32_t*>(out) = 0;
                break;
            default: own = false; break;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    if (mine) rmpsigSettle(d, handedIn);
    return result;
}

int64_t rmpsigChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpsigData* d = rmpsigDataOf(obj);
    if (d->capture) {
        if (!d->rgb && !rmpsigMakeBuffer(d)) return 0;
        KxSetAttrs(obj, KxRMPBMA_SkipLink, 1, KxTAG_END);
    } else {
        KxSetAttrs(obj, KxRMPBMA_SkipLink, 0, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
}

int32_t rmpsigWrap(double c, int32_t n) {
    if (c < 0) c -= std::floor(c);
    double x = std::trunc(c * n);
    if (!(x >= 0) || !std::isfinite(x)) return 0;
    auto i = int64_t(x);
    return int32_t(i % n);
}

int64_t rmpsigEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpsigData* d = rmpsigDataOf(obj);
    if (!d->capture) return KxInheritA3(cl, obj, KxRMPM_EVALUATE, p1, p2, args);
    void* table = args ? static_cast<void**>(args)[1] : nullptr;
    const double* recursion = rmpsigValue(table, rmpsigRecursionIndex);
    const double* map = rmpsigValue(table, rmpsigMapIndex);
    const double* signal = rmpsigValue(table, rmpsigSignalIndex);
    const double* ray = rmpsigValue(table, rmpsigRayIndex);
    const double* bump = rmpsigValue(table, rmpsigBumpIndex);
    if (!recursion || recursion[0] < 2 || !map || !signal || !ray || !bump) return kxWord(obj);
    // The buffer must still have the size it was made for.
    if (!d->rgb || d->rgbWidth != d->width || d->rgbHeight != d->height ||
        !rmpsigSizeValid(d->width, d->height))
        return kxWord(obj);
    int32_t x = rmpsigWrap(map[0], d->width), y = rmpsigWrap(map[1], d->height);
    double w = std::fabs(ray[0] * bump[0] + ray[1] * bump[1] + ray[2] * bump[2]);
    double* px = d->rgb + (int64_t(y) * d->width + x) * 3;
    std::lock_guard<std::mutex> hold(rmpsigCaptureLock);
    for (int k = 0; k < 3; ++k)
        px[k] += signal[k] * w;
    return kxWord(obj);
}

int64_t rmpsigTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item ||
        (item->tag != KxRMPSIA_Width && item->tag != KxRMPSIA_Height && item->tag != KxRMPSIA_Capture))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG) return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
    return kxFrbobReadLongInto(p1, item);
}

int64_t rmpsigDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpsigCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rmpsigDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return rmpsigCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpsigSetGet(cl, obj, method, args);
    case KxRMPM_EVALUATE: return rmpsigEvaluate(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return rmpsigChannelLink(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpsigTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t rmpsigInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                    reinterpret_cast<KxMsgArgs>(uintptr_t(clid))));
}
} // namespace

KX_API int32_t KxRegisterRMatPropSignalTrapperClass(KxApp* app) {
    if (rmpsigClass && KxClassFind(KxCLID_RMPSIGNALTRAP) == rmpsigClass) return 1;
    if (!KxRegisterRMatPropBitmapClass(app) || !KxRegisterMSCChannelClass(app) ||
        !KxRegisterRecDepthChannelClass(app) || !KxRegisterSignalChannelClass(app) ||
        !KxRegisterBumpedNormalChannelClass(app) || !KxRegisterColorChannelClass(app) ||
        !KxRegisterRayChannelClass(app))
        return 0;
    rmpsigMapIndex = rmpsigInstall(KxCLID_MATSPCOORDCHANNEL);
    rmpsigRecursionIndex = rmpsigInstall(KxCLID_RECDEPTHCHANNEL);
    rmpsigSignalIndex = rmpsigInstall(KxCLID_SIGNALCHANNEL);
    int32_t color = rmpsigInstall(KxCLID_COLORCHANNEL);
    rmpsigRayIndex = rmpsigInstall(KxCLID_RAYCHANNEL);
    rmpsigBumpIndex = rmpsigInstall(KxCLID_BUMPEDNORMALCHANNEL);
    if (!rmpsigMapIndex || !rmpsigRecursionIndex || !rmpsigSignalIndex || !color || !rmpsigRayIndex ||
        !rmpsigBumpIndex)
        return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPBITMAP), KxCLID_RMPSIGNALTRAP, rmpsigDispatcher,
                                int32_t(sizeof(RmpsigData)), KxRCA_Name, "kxrmpsig", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpsigClass = cl;
    return 1;
}
