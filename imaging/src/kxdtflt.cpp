// kxdtflt: a fixed raster of doubles, one per pixel, held for the object's whole life.
#include <cstring>
#include <type_traits>

#include "kx/kxdtype.h"
#include "kx/kximrgba.h"
#include "kx/kxoops.h"

namespace {

struct DtfltData {
    int32_t width;
    int32_t height;
    double* values;
};
static_assert(std::is_trivially_copyable_v<DtfltData>, "instance data is copied byte-wise");

KxClass* dtfltClass = nullptr;
constexpr uint64_t dtfltMaxValues = uint64_t(1) << 34;

inline DtfltData* dtfltDataOf(KxClass* cl, void* obj) {
    return static_cast<DtfltData*>(KxInstData(cl, obj));
}

uint64_t dtfltCount(const DtfltData* d) {
    return uint64_t(uint32_t(d->width)) * uint32_t(d->height);
}

int64_t dtfltCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    DtfltData* d = dtfltDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    d->width = int32_t(KxTagVal(tags, KxDTYPEA_Width, 0));
    d->height = int32_t(KxTagVal(tags, KxDTYPEA_Height, 0));
    if (d->width < 0 || d->height < 0 || dtfltCount(d) > dtfltMaxValues) {
        d->width = d->height = 0;
        KxObjectDelete(created);
        KX_FAIL("kxdtflt", 60, 0, "kxdtflt: size %d x %d not supported", int32_t(KxTagVal(tags, KxDTYPEA_Width, 0)),
                int32_t(KxTagVal(tags, KxDTYPEA_Height, 0)));
    }
    d->values = static_cast<double*>(KxAllocMem(dtfltCount(d) * sizeof(double) + 8, 0));
    if (!d->values) {
        KxObjectDelete(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t dtfltDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DtfltData* d = dtfltDataOf(cl, obj);
    KxFreeMem(d->values);
    d->values = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t dtfltCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    DtfltData* s = dtfltDataOf(cl, obj);
    DtfltData* d = dtfltDataOf(cl, copy);
    d->values = static_cast<double*>(KxAllocMem(dtfltCount(s) * sizeof(double) + 8, 0));
    if (!d->values) {
        KxObjectDelete(copy);
        return 0;
    }
    memcpy(d->values, s->values, dtfltCount(s) * sizeof(double));
    return reinterpret_cast<intptr_t>(copy);
}

// SubCount is answered as 1: the raster keeps one double per pixel.
int64_t dtfltGet(KxClass* cl, void* obj, KxMsgArgs args) {
    DtfltData* d = dtfltDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        bool own = a != 0;
        switch (item->tag) {
        case KxDTYPEA_ChannelType: if (a) *reinterpret_cast<int32_t*>(a) = KxTID_FLOAT; break;
        case KxDTYPEA_SubCount: if (a) *reinterpret_cast<int32_t*>(a) = 1; break;
        case KxDTYPEA_NormValue: if (a) *reinterpret_cast<int32_t*>(a) = 1; break;
        case KxDTYPEA_Signed: if (a) *reinterpret_cast<int32_t*>(a) = 1; break;
        case KxDTYPEA_Width: if (a) *reinterpret_cast<int32_t*>(a) = d->width; break;
        case KxDTYPEA_Height: if (a) *reinterpret_cast<int32_t*>(a) = d->height; break;
        case KxDTFLTA_Data: if (a) *reinterpret_cast<double**>(a) = d->values; break;
        default: own = false;
        }
        if (own) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t dtfltRow(void* obj, DtfltData* d, int64_t row, void* buffer, bool set) {
    if (!buffer || !d->values || row < 0 || row >= d->height) return 0;
    double* p = d->values + uint64_t(row) * uint64_t(d->width);
    if (set)
        memcpy(p, buffer, size_t(d->width) * sizeof(double));
    else
        memcpy(buffer, p, size_t(d->width) * sizeof(double));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t dtfltDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return dtfltCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return dtfltDelete(cl, obj, p1, p2, args);
    case KxRM_GET: return dtfltGet(cl, obj, args);
    case KxRM_COPY: return dtfltCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == dtfltClass) dtfltClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_SETROWRAW: return dtfltRow(obj, dtfltDataOf(cl, obj), p1, args, true);
    case KxDTYPEM_GETROWRAW: return dtfltRow(obj, dtfltDataOf(cl, obj), p1, args, false);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterDtFloatClass(KxApp* app) {
    if (dtfltClass && KxClassFind(KxCLID_DTFLOAT) == dtfltClass) return 1;
    if (!KxRegisterDatatypeClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_DATATYPE, KxCLID_DTFLOAT, dtfltDispatcher, int32_t(sizeof(DtfltData)), KxRCA_Name,
                                "kxdtflt", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype", KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl) return 0;
    dtfltClass = cl;
    return 1;
}
