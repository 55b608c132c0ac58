// kxrmpif: the if node; tests its first input and runs its children once or while the test holds.
#include <cstring>
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct RmpifData {
    int32_t loop;
    int32_t combine;
    int32_t tests;
    int32_t kinds[3];
    int32_t flagIndex;
    double minimum[3];
    double maximum[3];
};
static_assert(std::is_trivially_copyable_v<RmpifData>, "instance data is copied byte-wise");

KxClass* rmpifClass = nullptr;
int32_t rmpifFlagBase = 0;
thread_local KxBranchFlags* rmpifCurrent = nullptr;
thread_local KxBranchFlags rmpifLoose{};

inline RmpifData* rmpifDataOf(void* obj) {
    return static_cast<RmpifData*>(KxInstData(rmpifClass, obj));
}

bool rmpifApply(RmpifData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxRMPIFA_Condition1:
    case KxRMPIFA_Condition2:
    case KxRMPIFA_Condition3: d->kinds[item->tag - KxRMPIFA_Condition1] = int32_t(v); return true;
    case KxRMPIFA_Min1:
    case KxRMPIFA_Min2:
    case KxRMPIFA_Min3:
        if (v) d->minimum[item->tag - KxRMPIFA_Min1] = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPIFA_Max1:
    case KxRMPIFA_Max2:
    case KxRMPIFA_Max3:
        if (v) d->maximum[item->tag - KxRMPIFA_Max1] = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPIFA_Type: d->loop = int32_t(v); return true;
    case KxRMPIFA_CombineOperation: d->combine = int32_t(v); return true;
    case KxRMPIFA_FlagIndex: d->flagIndex = int32_t(v) + rmpifFlagBase; return true;
    default: return false;
    }
}

bool rmpifHolds(const RmpifData* d, const double* x) {
    if (!x) return false;
    if (d->combine == 0) {
        for (int32_t j = 0; j < d->tests; j++) {
            double v = x[j], lo = d->minimum[j], hi = d->maximum[j];
            bool fails = (d->kinds[j] == 1 && (v < lo || v > hi)) || (d->kinds[j] == 2 && lo < v && v < hi) ||
                         (d->kinds[j] == 3 && v < lo) || (d->kinds[j] == 4 && v > lo);
            if (fails) return false;
        }
        return true;
    }
    for (int32_t j = 0; j < d->tests; j++) {
        double v = x[j], lo = d->minimum[j], hi = d->maximum[j];
        bool passes = (d->kinds[j] == 1 && lo <= v && v <= hi) || (d->kinds[j] == 2 && (v < lo || v > hi)) ||
                      (d->kinds[j] == 3 && v > lo) || (d->kinds[j] == 4 && v < lo);
        if (passes) return true;
    }
    return false;
}

void rmpifSetFlag(const RmpifData* d, uint8_t value) {
    if (!d->flagIndex) return;
    if (uint8_t* byte = kxBranchFlagByte(d->flagIndex - rmpifFlagBase)) *byte = value;
}

int64_t rmpifEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpifData* d = rmpifDataOf(obj);
    auto** frame = static_cast<void**>(args);
    if (!frame || !frame[0]) return 1;
    const double* x = static_cast<double**>(frame[0])[1];
    if (!rmpifHolds(d, x)) {
        rmpifSetFlag(d, 1);
        return 1;
    }
    for (int32_t pass = 0; pass < 100; pass++) {
        KxInheritA3(cl, obj, KxRMPM_EVALUATE, p1, p2, args);
        rmpifSetFlag(d, 0);
        if (d->loop == 0 || !rmpifHolds(d, x)) return 1;
    }
    return 0;
}

int64_t rmpifCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpifData* d = rmpifDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpifApply(d, item);
    int32_t inputs = 0;
    int32_t* counts = nullptr;
    KxGetAttrs(created, KxRMPA_InputCnt, &inputs, KxRMPA_InputSubCounts, &counts, KxTAG_END);
    d->tests = inputs > 0 && counts ? (counts[0] >= 3 ? 3 : 1) : 0;
    return kxWord(created);
}

int64_t rmpifSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpifData* d = rmpifDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && rmpifApply(d, item)) continue;
        if (method == KxRM_GET &&
            (item->tag == KxRMPA_CastFloatParams || item->tag == KxRMPA_ChangesInputs)) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpifSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRMPIFA_FlagBase)
            rmpifFlagBase = int32_t(item->value);
        else if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item))
            result = kxWord(item);
    }
    return result;
}

int64_t rmpifGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag != KxRMPIFA_FlagBase) {
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = kxWord(item);
        } else if (item->value) {
            *reinterpret_cast<int32_t*>(item->value) = rmpifFlagBase;
        }
    }
    return result;
}

int64_t rmpifTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return 0;
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxRMPIFA_Condition1:
    case KxRMPIFA_Condition2:
    case KxRMPIFA_Condition3:
    case KxRMPIFA_Type:
    case KxRMPIFA_CombineOperation:
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
    case KxRMPIFA_Min1:
    case KxRMPIFA_Min2:
    case KxRMPIFA_Min3:
    case KxRMPIFA_Max1:
    case KxRMPIFA_Max2:
    case KxRMPIFA_Max3:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t rmpifDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpifCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return rmpifSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return rmpifGetClassAttr(cl, obj, args);
    case KxRM_SET:
    case KxRM_GET: return rmpifSetGet(cl, obj, method, args);
    case KxRMPM_EVALUATE: return rmpifEvaluate(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpifTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KxBranchFlags* kxBranchFlagsOpen(KxBranchFlags* area) {
    memset(area->bytes, 0, sizeof area->bytes);
    area->outer = rmpifCurrent;
    rmpifCurrent = area;
    return area;
}

void kxBranchFlagsClose(KxBranchFlags* area) {
    if (rmpifCurrent == area) rmpifCurrent = area->outer;
}

uint8_t* kxBranchFlagByte(int32_t depth) {
    if (depth < 0 || depth >= kxBranchFlagBytes) return nullptr;
    KxBranchFlags* area = rmpifCurrent ? rmpifCurrent : &rmpifLoose;
    return &area->bytes[depth];
}

KX_API int32_t KxRegisterRMatPropIfClass(KxApp* app) {
    if (rmpifClass && KxClassFind(KxCLID_RMPIF) == rmpifClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPIF, rmpifDispatcher,
                                int32_t(sizeof(RmpifData)), KxRCA_Name, "kxrmpif", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpifClass = cl;
    rmpifFlagBase = 0;
    return 1;
}
