// kxknot: one knot vector (sorted doubles) held as a model for knot editors.
#include <cstring>
#include <type_traits>

#include "kx/kxapp.h"
#include "kx/kxcurve.h"
#include "kx/kxd.h"
#include "kx/kxoops.h"

namespace {

struct KnotData {
    int32_t count;
    double* knots;
};
static_assert(std::is_trivially_copyable_v<KnotData>, "instance data is copied byte-wise");

KxClass* knotClass = nullptr;

inline KnotData* knotData(KxClass* cl, void* obj) {
    return static_cast<KnotData*>(KxInstData(cl, obj));
}

// Applies the knot tags; other tags go to the model class outside creation.
int64_t knotSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KnotData* d = knotData(cl, obj);
    const double* given = nullptr;
    int64_t count = 0;
    int64_t result = 0;
    KxTagItem* countItem = nullptr;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxKA_Knots)
            given = reinterpret_cast<const double*>(item->value);
        else if (item->tag == KxKA_KnotCnt) {
            count = int32_t(item->value);
            countItem = item;
        } else if (!creating && KxInheritTag(cl, obj, KxRM_SET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    if (given && count > 0) {
        if (count != d->count) {
            auto* fresh = static_cast<double*>(KxAllocMem(uint64_t(count) * sizeof(double), KxMEMF_CLEAR));
            if (!fresh) return reinterpret_cast<intptr_t>(countItem); // the vector stays as it was
            KxFreeMem(d->knots);
            d->knots = fresh;
            d->count = int32_t(count);
        }
        std::memmove(d->knots, given, uint64_t(count) * sizeof(double));
    } else {
        KxFreeMem(d->knots);
        d->knots = nullptr;
        d->count = 0;
    }
    if (!creating) KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

int64_t knotGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KnotData* d = knotData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxKA_Knots) {
            if (item->value) *reinterpret_cast<double**>(item->value) = d->knots;
        } else if (item->tag == KxKA_KnotCnt) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->count;
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t knotCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    knotSet(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t knotDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KnotData* d = knotData(cl, obj);
    KxFreeMem(d->knots);
    d->knots = nullptr;
    d->count = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// A copy owns its own vector.
int64_t knotCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KnotData* d = knotData(cl, copy);
    const KnotData* src = knotData(cl, obj);
    d->knots = nullptr;
    d->count = 0;
    if (src->count > 0 && src->knots) {
        d->knots = static_cast<double*>(KxAllocMem(uint64_t(src->count) * sizeof(double), 0));
        if (!d->knots) {
            KxSendMsgA3(copy, KxRM_DELETE, p1, 0, nullptr);
            return 0;
        }
        std::memcpy(d->knots, src->knots, uint64_t(src->count) * sizeof(double));
        d->count = src->count;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t knotInsert(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* value = static_cast<const double*>(args);
    if (!value) KX_FAIL("kxknot", __LINE__, 0, "Knot: INSERT without a knot value");
    KnotData* d = knotData(cl, obj);
    auto* fresh = static_cast<double*>(KxAllocMem(uint64_t(d->count + 1) * sizeof(double), 0));
    if (!fresh) return 0;
    // The geometry library answers the last knot not above the value: the new one goes after it.
    const int32_t i = d->count > 0 ? KxFindInterval(d->knots, d->count, *value) + 1 : 0;
    if (i > 0) std::memcpy(fresh, d->knots, uint64_t(i) * sizeof(double));
    fresh[i] = *value;
    if (d->count > i) std::memcpy(fresh + i + 1, d->knots + i, uint64_t(d->count - i) * sizeof(double));
    KxFreeMem(d->knots);
    d->knots = fresh;
    d->count++;
    return i;
}

int64_t knotDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return knotCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return knotDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return knotSet(cl, obj, args, false);
    case KxRM_GET: return knotGet(cl, obj, args);
    case KxRM_COPY: return knotCopy(cl, obj, p1, p2, args);
    case KxKM_INSERT: return knotInsert(cl, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterKnotClass(KxApp* app) {
    if (knotClass && KxClassFind(KxCLID_KNOT) == knotClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_KNOT, knotDispatcher, int32_t(sizeof(KnotData)),
                                KxRCA_Name, "kxknot", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    knotClass = cl;
    return 1;
}
