// kxfilter: samples an image through a rectangular window of weights.
#include <cstring>
#include <type_traits>

#include "kx/kxdtype.h"
#include "kx/kxfilter.h"
#include "kx/kxoops.h"

namespace {

struct FilterData {
    void* image;
    int32_t imageWidth, imageHeight;
    uint32_t width, height;
    double* coefficients;
    uint64_t coefficientsSize; // bytes
};
static_assert(std::is_trivially_copyable_v<FilterData>, "instance data is copied byte-wise");

KxClass* filterClass = nullptr;
constexpr uint64_t filterMaxWeights = uint64_t(1) << 24;

inline FilterData* filterDataOf(KxClass* cl, void* obj) {
    return static_cast<FilterData*>(KxInstData(cl, obj));
}

// Fills width x height weights from the given array, or with 1.0 without one; false when out of memory.
bool filterSetWeights(FilterData* d, const double* given) {
    KxFreeMem(d->coefficients);
    d->coefficients = nullptr;
    d->coefficientsSize = 0;
    uint64_t n = uint64_t(d->width) * d->height;
    if (n > filterMaxWeights) KX_FAIL("kxfilter", 80, false, "kxfilter: window of %u x %u", d->width, d->height);
    d->coefficients = static_cast<double*>(KxAllocMem(n * sizeof(double) + 8, 0));
    if (!d->coefficients) return false;
    d->coefficientsSize = n * sizeof(double);
    for (uint64_t i = 0; i < n; i++)
        d->coefficients[i] = given ? given[i] : 1.0;
    return true;
}

bool filterApply(FilterData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFILTA_Image:
        d->image = reinterpret_cast<void*>(item->value);
        if (d->image) KxGetAttrs(d->image, KxDTYPEA_Width, &d->imageWidth, KxDTYPEA_Height, &d->imageHeight, KxTAG_END);
        return true;
    case KxFILTA_Width: d->width = uint32_t(item->value); return true;
    case KxFILTA_Height: d->height = uint32_t(item->value); return true;
    case KxFILTA_Coefficients:
        if (item->value) filterSetWeights(d, reinterpret_cast<const double*>(item->value));
        return true;
    default: return false;
    }
}

int64_t filterSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FilterData* d = filterDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && filterApply(d, item)) continue;
        if (method == KxRM_GET && item->value) {
            bool own = true;
            switch (item->tag) {
            case KxFILTA_Image: *reinterpret_cast<void**>(item->value) = d->image; break;
            case KxFILTA_Width: *reinterpret_cast<int32_t*>(item->value) = int32_t(d->width); break;
            case KxFILTA_Height: *reinterpret_cast<int32_t*>(item->value) = int32_t(d->height); break;
            case KxFILTA_Coefficients: *reinterpret_cast<double**>(item->value) = d->coefficients; break;
            default: own = false;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t filterCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FilterData* d = filterDataOf(cl, created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        filterApply(d, item);
    if (!d->coefficients && !filterSetWeights(d, nullptr)) {
        KxObjectDelete(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t filterDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FilterData* d = filterDataOf(cl, obj);
    KxFreeMem(d->coefficients);
    d->coefficients = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t filterCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    FilterData* s = filterDataOf(cl, obj);
    FilterData* d = filterDataOf(cl, copy);
    d->coefficients = static_cast<double*>(KxAllocMem(s->coefficientsSize + 8, 0));
    if (!d->coefficients) {
        KxObjectDelete(copy);
        return 0;
    }
    if (s->coefficients) memcpy(d->coefficients, s->coefficients, s->coefficientsSize);
    return reinterpret_cast<intptr_t>(copy);
}

// The mean of the weighted window part inside the image; a window with nothing inside answers zeros.
// Weights past the array held (a window enlarged after the weights were set) count as 1.0.
int64_t filterPixel(FilterData* d, int64_t x, int64_t y, double* out) {
    if (!out) return 0;
    double sum[4] = {0, 0, 0, 0};
    int64_t count = 0;
    uint64_t weights = d->coefficientsSize / sizeof(double);
    int64_t x0 = x - int64_t(d->width / 2), y0 = y - int64_t(d->height / 2);
    for (uint32_t r = 0; d->image && r < d->height; r++) {
        int64_t row = y0 + r;
        if (row < 0 || row >= d->imageHeight) continue;
        for (uint32_t c = 0; c < d->width; c++) {
            int64_t col = x0 + c;
            if (col < 0 || col >= d->imageWidth) continue;
            uint8_t px[4] = {0, 0, 0, 0};
            KxSendMsgA3(d->image, KxDTYPEM_GETPIXELRAW, col, row, px);
            uint64_t i = uint64_t(r) * d->width + c;
            double w = d->coefficients && i < weights ? d->coefficients[i] : 1.0;
            for (int k = 0; k < 4; k++)
                sum[k] += px[k] * w;
            count++;
        }
    }
    for (int k = 0; k < 4; k++)
        out[k] = count ? sum[k] / double(count) / 255.0 : 0.0;
    return 0;
}

int64_t filterDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return filterCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return filterDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return filterSetGet(cl, obj, method, args);
    case KxRM_GET: return filterSetGet(cl, obj, method, args);
    case KxRM_COPY: return filterCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == filterClass) filterClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFILTM_FILTERPIXEL: return filterPixel(filterDataOf(cl, obj), p1, p2, static_cast<double*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFilterClass(KxApp* app) {
    if (filterClass && KxClassFind(KxCLID_FILTER) == filterClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_FILTER, filterDispatcher, int32_t(sizeof(FilterData)), KxRCA_Name,
                                "kxfilter", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype", KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl) return 0;
    filterClass = cl;
    return 1;
}
