// kxrmpbum: the bump map node; the bitmap as a height field, giving height gradients or heights.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kx/kxd.h"
#include "kxrmpbm.h"
#include "kxshadeint.h"

namespace {
struct RmpbumData {
    int32_t xFlags, yFlags;
    int32_t width, height;
    int32_t outCount;
    double heightFactor;
    int32_t interpolation;
    int32_t computeHeight;
    KxRmpbmPixelReader reader;
    void* readerContext;
    int32_t smoothing;
    int32_t smoothCount;
    double smoothStart;
    double smoothR2;
};
static_assert(std::is_trivially_copyable_v<RmpbumData>, "instance data is copied byte-wise");

KxClass* rmpbumClass = nullptr;

inline RmpbumData* rmpbumDataOf(void* obj) {
    return static_cast<RmpbumData*>(KxInstData(rmpbumClass, obj));
}

struct RmpbumCtx {
    const RmpbumData* d;
    void* sample;
    // V(i, j): the first component of pixel (i, j), 0 outside.
    double v(int32_t i, int32_t j) const {
        if (i < 0 || j < 0 || !d->reader) return 0.0;
        double out[3] = {0, 0, 0};
        d->reader(d->readerContext, i, j, sample, out);
        return out[0];
    }
    int32_t ix(double c) const { return kxRmpbmIndex(c, d->width, d->xFlags); }
    int32_t iy(double c) const { return kxRmpbmIndex(c, d->height, d->yFlags); }
};

double rmpbumFrac(double c) {
    return c - std::floor(c);
}

// Writes the gradient (or height) at pixel coordinates (x, y) into p.
void rmpbumBump(const RmpbumCtx& c, double x, double y, double* p) {
    const RmpbumData* d = c.d;
    const double h = d->heightFactor;
    bool three = d->outCount >= 3;
    double yResult = 0.0;
    switch (d->interpolation) {
    case 0:
    case 1: {
        int32_t i0 = c.ix(x - 0.5), i1 = c.ix(x + 0.5), j0 = c.iy(y - 0.5), j1 = c.iy(y + 0.5);
        double fx = rmpbumFrac(x + 0.5), fy = rmpbumFrac(y + 0.5);
        double v00 = c.v(i0, j0), v10 = c.v(i1, j0), v01 = c.v(i0, j1), v11 = c.v(i1, j1);
        if (d->computeHeight) {
            p[0] = h * (((1 - fx) * v00 + fx * v10) * (1 - fy) + ((1 - fx) * v01 + fx * v11) * fy);
            return;
        }
        if (d->interpolation == 0) {
            p[0] = h * (v10 - v00);
            yResult = h * (v01 - v00);
        } else {
            p[0] = h * ((v11 - v01) * fy + (1 - fy) * (v10 - v00));
            yResult = h * ((v11 - v10) * fx + (1 - fx) * (v01 - v00));
        }
        break;
    }
    case 2:
    case 3: {
        if (d->computeHeight) {
            double s0 = std::floor(x - 1.5), t0 = std::floor(y - 1.5);
            double values[16] = {};
            for (int32_t j = 0; j < 4; ++j) {
                int32_t row = c.iy(t0 + j);
                for (int32_t i = 0; i < 4 && row >= 0; ++i)
                    values[4 * j + i] = c.v(c.ix(s0 + i), row);
            }
            p[0] = h * KxEvalCubic1DPatch(values, x - 1.5 - s0, y - 1.5 - t0);
            if (three) p[1] = p[2] = 0.0;
            return;
        }
        if (d->interpolation == 2) {
            int32_t km = c.ix(x - 1), k0 = c.ix(x), kp = c.ix(x + 1);
            int32_t mm = c.iy(y - 1), m0 = c.iy(y), mp = c.iy(y + 1);
            double fx = rmpbumFrac(x), fy = rmpbumFrac(y);
            auto hL = [&](int32_t m) { return c.v(k0, m) - c.v(km, m); };
            auto hR = [&](int32_t m) { return c.v(kp, m) - c.v(k0, m); };
            auto gT = [&](int32_t k) { return c.v(k, m0) - c.v(k, mm); };
            auto gB = [&](int32_t k) { return c.v(k, mp) - c.v(k, m0); };
            double xl, xr, yt, yb;
            if (fy < 0.5) {
                xl = hL(m0) * (fy + 0.5) + hL(mm) * (0.5 - fy);
                xr = hR(m0) * (fy + 0.5) + hR(mm) * (0.5 - fy);
            } else {
                xl = hL(mp) * (fy - 0.5) + hL(m0) * (1.5 - fy);
                xr = hR(mp) * (fy - 0.5) + hR(m0) * (1.5 - fy);
            }
            if (fx < 0.5) {
                yt = gT(k0) * (fx + 0.5) + gT(km) * (0.5 - fx);
                yb = gB(k0) * (fx + 0.5) + gB(km) * (0.5 - fx);
            } else {
                yt = gT(kp) * (fx - 0.5) + gT(k0) * (1.5 - fx);
                yb = gB(kp) * (fx - 0.5) + gB(k0) * (1.5 - fx);
            }
            p[0] = h * ((1 - fx) * xl + fx * xr);
            yResult = h * ((1 - fy) * yt + fy * yb);
        } else {
            double fx = std::fmod(x, 1.0), fy = std::fmod(y, 1.0);
            if (x < 0) fx += 1;
            if (y < 0) fy += 1;
            double firstX = fx < 0.5 ? x - 2 : x - 1, firstY = fy < 0.5 ? y - 2 : y - 1;
            int32_t k[4], m[4];
            for (int32_t i = 0; i < 4; ++i) {
                k[i] = c.ix(firstX + i);
                m[i] = c.iy(firstY + i);
            }
            double w1 = fx < 0.5 ? 0.5 - fx : 1.5 - fx, w2 = fx < 0.5 ? fx + 0.5 : fx - 0.5;
            double z1 = fy < 0.5 ? 0.5 - fy : 1.5 - fy, z2 = fy < 0.5 ? fy + 0.5 : fy - 0.5;
            auto dx = [&](int32_t col, int32_t row) {
                return c.v(k[col + 1], m[row]) - c.v(k[col - 1], m[row]);
            };
            auto dy = [&](int32_t col, int32_t row) {
                return c.v(k[col], m[row + 1]) - c.v(k[col], m[row - 1]);
            };
            p[0] = h * ((dx(2, 1) * w2 + dx(1, 1) * w1) * z1 + (dx(2, 2) * w2 + dx(1, 2) * w1) * z2);
            yResult = h * ((dy(2, 2) * z2 + dy(2, 1) * z1) * w2 + (dy(1, 2) * z2 + dy(1, 1) * z1) * w1);
        }
        break;
    }
    default: return;
    }
    if (three) {
        p[1] = yResult;
        p[2] = 1.0;
    }
}

int64_t rmpbumEval(void* obj, int64_t inputs, int64_t output, KxMsgArgs args) {
    RmpbumData* d = rmpbumDataOf(obj);
    auto** in = reinterpret_cast<double**>(inputs);
    auto* p = reinterpret_cast<double*>(output);
    if (!in || !in[0] || !p || !d->reader || d->width <= 0 || d->height <= 0) return 1;
    RmpbumCtx c{d, args ? static_cast<void**>(args)[1] : nullptr};
    double x = d->width * in[0][0], y = d->height * in[0][1];
    if (!d->smoothing) {
        rmpbumBump(c, x, y, p);
        return 1;
    }
    int32_t n = d->outCount < 1 ? 1 : (d->outCount > 3 ? 3 : d->outCount);
    double before[3] = {0, 0, 0}, sum[3] = {0, 0, 0}, weights = 0;
    memcpy(before, p, sizeof(double) * size_t(n));
    double x0 = std::floor(x) - d->smoothStart, y0 = std::floor(y) - d->smoothStart;
    for (int32_t j = 0; j <= d->smoothCount; ++j) {
        for (int32_t i = 0; i <= d->smoothCount; ++i) {
            double xi = x0 + i, yj = y0 + j;
            double dist = (xi - x) * (xi - x) + (yj - y) * (yj - y);
            if (dist >= d->smoothR2) continue;
            memcpy(p, before, sizeof(double) * size_t(n));
            rmpbumBump(c, xi, yj, p);
            double w = (d->smoothR2 - dist) / d->smoothR2;
            weights += w;
            for (int32_t k = 0; k < n; ++k)
                sum[k] += w * p[k];
        }
    }
    for (int32_t k = 0; k < n; ++k)
        p[k] = weights != 0 ? sum[k] / weights : before[k];
    return 1;
}

int64_t rmpbumChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t answer = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
    RmpbumData* d = rmpbumDataOf(obj);
    double radius = 0;
    KxGetAttrs(obj, KxRMPA_OutputSubCount, &d->outCount, KxRMPBMA_Width, &d->width, KxRMPBMA_Height,
               &d->height, KxRMPBMA_XFlags, &d->xFlags, KxRMPBMA_YFlags, &d->yFlags, KxRMPBMA_PixelReader,
               &d->reader, KxRMPBMA_PixelReaderContext, &d->readerContext, KxRMPBMA_SmoothRadius, &radius,
               KxTAG_END);
    d->smoothing = 0;
    if (radius > 1e-8 && d->width != 0 && d->height != 0) {
        double r = d->width * radius + 1.0;
        d->smoothing = 1;
        d->smoothR2 = r * r;
        d->smoothStart = std::ceil(r) - 0.5;
        d->smoothCount = 2 * int32_t(std::ceil(r));
    }
    return answer;
}

bool rmpbumApply(RmpbumData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxRMPBUA_Interpolation: d->interpolation = int32_t(item->value); return true;
    case KxRMPBUA_Height:
        if (item->value) d->heightFactor = *reinterpret_cast<const double*>(item->value);
        return true;
    case KxRMPBUA_ComputeHeight: d->computeHeight = int32_t(item->value); return true;
    default: return false;
    }
}

int64_t rmpbumCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpbumData* d = rmpbumDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpbumApply(d, item);
    return kxWord(created);
}

int64_t rmpbumSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpbumData* d = rmpbumDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && rmpbumApply(d, item)) continue;
        if (method == KxRM_GET && item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpbumTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxCLID_RMPBUMPMAP * 1000 + 501 || item->tag > KxRMPBUA_ComputeHeight)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag == KxRMPBUA_Height)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
}

int64_t rmpbumDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpbumCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpbumSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpbumEval(obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return rmpbumChannelLink(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpbumTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropBumpmapClass(KxApp* app) {
    if (rmpbumClass && KxClassFind(KxCLID_RMPBUMPMAP) == rmpbumClass) return 1;
    if (!KxRegisterRMatPropClass(app) || !KxRegisterRMatPropBitmapClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPBITMAP), KxCLID_RMPBUMPMAP, rmpbumDispatcher,
                                int32_t(sizeof(RmpbumData)), KxRCA_Name, "kxrmpbum", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpbumClass = cl;
    return 1;
}
