// kxrmpcur: the curve node; maps each input component through a sampled table.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kxshadeint.h"

namespace {
constexpr int32_t rmpcurMaxValues = 1 << 20;

struct RmpcurData {
    double start, end;
    double* tables[3];
    double range;
    double scale[3];
    double startSlope[3];
    double endSlope[3];
    int32_t counts[3];
    int32_t allocated[3]; // values each table received at creation; a later count may not exceed it
    int32_t count;
    uint8_t extend;
    uint8_t step;
};
static_assert(std::is_trivially_copyable_v<RmpcurData>, "instance data is copied byte-wise");

KxClass* rmpcurClass = nullptr;

inline RmpcurData* rmpcurDataOf(void* obj) {
    return static_cast<RmpcurData*>(KxInstData(rmpcurClass, obj));
}

void rmpcurDerive(RmpcurData* d) {
    d->range = d->end - d->start;
    for (int32_t k = 0; k < 3; k++) {
        if (d->counts[k] > d->allocated[k]) d->counts[k] = d->allocated[k];
        if (d->counts[k] < 0) d->counts[k] = 0;
        int32_t m = d->counts[k];
        const double* t = d->tables[k];
        d->scale[k] = d->startSlope[k] = d->endSlope[k] = 0;
        if (m <= 1 || d->range == 0 || !t) continue;
        d->scale[k] = (m - 1) * 0.999999999 / d->range;
        d->startSlope[k] = (t[1] - t[0]) * d->scale[k];
        d->endSlope[k] = (t[m - 1] - t[m - 2]) * d->scale[k];
    }
    if (d->step) d->extend = 0;
}

bool rmpcurApply(RmpcurData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxRMPCURA_Start:
        if (v) d->start = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPCURA_End:
        if (v) d->end = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPCURA_Extend: d->extend = uint8_t(v); return true;
    case KxRMPCURA_Count1:
    case KxRMPCURA_Count2:
    case KxRMPCURA_Count3: d->counts[item->tag - KxRMPCURA_Count1] = int32_t(v); return true;
    case KxRMPCURA_Step: d->step = v == 1 ? 1 : 0; return true;
    case KxRMPCURA_Values1:
    case KxRMPCURA_Values2:
    case KxRMPCURA_Values3: return true;
    default: return false;
    }
}

int64_t rmpcurCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpcurData* d = rmpcurDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    for (int32_t k = 0; tags && k < 3; k++) {
        int64_t m = KxTagVal(tags, KxRMPCURA_Count1 + uint32_t(k), 0);
        auto* values = reinterpret_cast<const double*>(KxTagVal(tags, KxRMPCURA_Values1 + uint32_t(k), 0));
        if (m <= 0 || !values) continue;
        if (m > rmpcurMaxValues) {
            KxErrPos("kxrmpcur", 90);
            Kx_Error("Curve table of %lld values", static_cast<long long>(m));
            KxObjectDelete(created);
            return 0;
        }
        d->tables[k] = static_cast<double*>(KxAllocMem(uint64_t(m) * 8, 0));
        if (!d->tables[k]) {
            KxObjectDelete(created);
            return 0;
        }
        memcpy(d->tables[k], values, size_t(m) * 8);
        d->allocated[k] = int32_t(m);
    }
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpcurApply(d, item);
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->count, KxTAG_END);
    rmpcurDerive(d);
    return kxWord(created);
}

int64_t rmpcurDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpcurData* d = rmpcurDataOf(obj);
    for (double*& t : d->tables) {
        KxFreeMem(t);
        t = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// The copy gets tables of its own.
int64_t rmpcurCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RmpcurData* d = rmpcurDataOf(copy);
    bool ok = true;
    for (int32_t k = 0; k < 3; k++) {
        const double* source = d->tables[k];
        d->tables[k] = nullptr;
        if (!source || !ok) continue;
        d->tables[k] = static_cast<double*>(KxAllocMem(uint64_t(d->allocated[k]) * 8, 0));
        if (d->tables[k])
            memcpy(d->tables[k], source, size_t(d->allocated[k]) * 8);
        else
            ok = false;
    }
    if (ok) return kxWord(copy);
    KxObjectDelete(copy);
    return 0;
}

double rmpcurLookup(const RmpcurData* d, int32_t k, double e) {
    const double* t = d->tables[k];
    int32_t m = d->counts[k];
    if (m == 1) return t[0];
    e *= d->scale[k];
    double i = std::floor(e);
    if (i < 0) i = 0;
    if (i > m - 2) i = m - 2;
    auto at = int32_t(i);
    if (d->step) return t[at];
    double f = e - i;
    return f * t[at + 1] + (1 - f) * t[at];
}

int64_t rmpcurEval(void* obj, int64_t p1, int64_t p2) {
    RmpcurData* d = rmpcurDataOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    if (!in || !in[0] || !out) return 1;
    int32_t n = d->count < 1 ? 1 : d->count > 3 ? 3 : d->count;
    for (int32_t k = 0; k < n; k++) {
        const double* t = d->tables[k];
        int32_t m = d->counts[k];
        if (!t || m <= 0) continue;
        double x = in[0][k];
        if (std::isnan(x)) x = d->start;
        if (d->extend == 1) {
            if (x <= d->start)
                out[k] = (x - d->start) * d->startSlope[k] + t[0];
            else if (x >= d->end)
                out[k] = (x - d->end) * d->endSlope[k] + t[m - 1];
            else
                out[k] = rmpcurLookup(d, k, x - d->start);
        } else if (d->extend == 2) {
            double e = x - d->start;
            if (d->range == 0)
                e = 0;
            else if (x < d->start)
                e = d->range - std::fmod(d->start - x, d->range);
            else if (x > d->end)
                e = std::fmod(x - d->start, d->range);
            out[k] = rmpcurLookup(d, k, e);
        } else {
            if (x <= d->start)
                out[k] = t[0];
            else if (x >= d->end)
                out[k] = t[m - 1];
            else
                out[k] = rmpcurLookup(d, k, x - d->start);
        }
    }
    return 1;
}

int64_t rmpcurSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpcurData* d = rmpcurDataOf(obj);
    int64_t result = 0;
    bool changed = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && rmpcurApply(d, item)) {
            changed = true;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    if (changed) rmpcurDerive(d);
    return result;
}

int64_t rmpcurTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxRMPCURA_Start || item->tag > KxRMPCURA_Step)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxRMPCURA_Start:
    case KxRMPCURA_End:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    case KxRMPCURA_Extend:
    case KxRMPCURA_Step:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
    case KxRMPCURA_Count1:
    case KxRMPCURA_Count2:
    case KxRMPCURA_Count3:
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
    default: {
        if (!write) return kxFrbobTyped(KxFRBOCM_READFLOATARRAYTAG, p1, p2, item);
        uint32_t countTag = KxRMPCURA_Count1 + (item->tag - KxRMPCURA_Values1);
        return kxFrbobTyped(KxFRBOCM_WRITEFLOATARRAYTAG, p1, kxTagListVal(p2, countTag), item);
    }
    }
}

int64_t rmpcurDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpcurCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rmpcurDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return rmpcurCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpcurSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpcurEval(obj, p1, p2);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpcurTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropCurveClass(KxApp* app) {
    if (rmpcurClass && KxClassFind(KxCLID_RMPCURVE) == rmpcurClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPCURVE, rmpcurDispatcher,
                                int32_t(sizeof(RmpcurData)), KxRCA_Name, "kxrmpcur", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpcurClass = cl;
    return 1;
}
