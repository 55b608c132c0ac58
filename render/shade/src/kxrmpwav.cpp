// kxrmpwav: the wave node; a sine of the position per component.
#include <cmath>
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct RmpwavData {
    double halfAmplitude, base;
    int32_t count;
    int32_t slotBase;
    uint8_t oneD, centered;
};
static_assert(std::is_trivially_copyable_v<RmpwavData>, "instance data is copied byte-wise");

KxClass* rmpwavClass = nullptr;
const int32_t rmpwavSubCounts[2] = {1, 1};

inline RmpwavData* rmpwavDataOf(void* obj) {
    return static_cast<RmpwavData*>(KxInstData(rmpwavClass, obj));
}

bool rmpwavApply(RmpwavData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxRMPWAVEA_Amplitude:
        if (v) d->halfAmplitude = *reinterpret_cast<const double*>(v) * 0.5;
        return true;
    case KxRMPWAVEA_Base:
        if (v) d->base = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPWAVEA_1D: d->oneD = v ? 1 : 0; return true;
    case KxRMPWAVEA_Centered: d->centered = v ? 1 : 0; return true;
    default: return false;
    }
}

int64_t rmpwavCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpwavData* d = rmpwavDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpwavApply(d, item);
    int32_t params = 0;
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->count, KxRMPLEVA_InParamCount, &params, KxTAG_END);
    d->slotBase = params + 1;
    return kxWord(created);
}

int64_t rmpwavEval(void* obj, int64_t p1, int64_t p2) {
    RmpwavData* d = rmpwavDataOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    if (!in || !in[0] || !out) return 1;
    double h = *kxPublicSlot(in, d->slotBase, 0, &d->halfAmplitude);
    double b = *kxPublicSlot(in, d->slotBase, 1, &d->base);
    int32_t n = d->count < 1 ? 1 : d->count > 3 ? 3 : d->count;
    for (int32_t k = 0; k < n; k++) {
        double v = std::sin(in[0][d->oneD ? 0 : k] * 6.2831853072) + 1;
        if (d->centered) v = (v - 0.5) * 2;
        out[k] = v * h + b;
    }
    return 1;
}

int64_t rmpwavSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpwavData* d = rmpwavDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? rmpwavApply(d, item)
                                      : kxPublicGet(item, 2, rmpwavSubCounts, &d->halfAmplitude);
        if (!own && KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpwavTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxRMPWAVEA_Amplitude || item->tag > KxRMPWAVEA_Centered)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag <= KxRMPWAVEA_Base)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
}

int64_t rmpwavDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpwavCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpwavSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpwavEval(obj, p1, p2);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpwavTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropWaveClass(KxApp* app) {
    if (rmpwavClass && KxClassFind(KxCLID_RMPWAVE) == rmpwavClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPWAVE, rmpwavDispatcher,
                                int32_t(sizeof(RmpwavData)), KxRCA_Name, "kxrmpwav", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpwavClass = cl;
    return 1;
}
