// kxprim: the point backup: a copy of the points' vectors that the lattice code falls back on.
#include <cstring>

#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxprimint.h"

namespace {

struct BackupPoints {
    int32_t count = 0, size = 0, type = 0;
    uint8_t* points = nullptr;
};

BackupPoints backupRead(void* obj) {
    BackupPoints p;
    KxGetAttrs(obj, KxPRIMA_PointCount, &p.count, KxPRIMA_Points, &p.points, KxPRIMA_PointSize, &p.size,
               KxPRIMA_PointType, &p.type, KxTAG_END);
    return p;
}

// Doubles per point in the backup by point type; 0 for a type the lattice code does not know.
int32_t backupDoubles(int32_t type) {
    switch (type) {
    case 10:
    case 11: return 3;
    case 19: return 6;
    case 20: return 12;
    default: return 0;
    }
}

// The backup's record; capacity receives the doubles it holds.
double* backupFind(void* obj, int64_t* capacity) {
    *capacity = 0;
    auto* d = static_cast<KxPrimData*>(KxInstData(KxClassFind(KxCLID_PRIMITIVE), obj));
    for (int32_t i = 0; d && d->varAttrs && i < d->varAttrCount; i++) {
        const KxVarAttr& v = d->varAttrs[i];
        if (v.id != KxPRIMA_OrigPoints || v.key != 0 || !v.data) continue;
        *capacity = int64_t(v.count) * v.itemDoubles;
        return v.data;
    }
    return nullptr;
}

int64_t backupMake(void* obj) {
    BackupPoints p = backupRead(obj);
    int32_t per = backupDoubles(p.type);
    if (!per) {
        KxErrPos("kxprim", 9051);
        Kx_Error("Unsupported type");
    }
    if (!p.points) return 0;
    int64_t capacity = 0;
    double* data = backupFind(obj, &capacity);
    if (!data) {
        KxSendMsgA3(obj, KxPRIMM_NEWVARATTR, KxPRIMA_OrigPoints, 0, KxArgWord(per ? per : p.count));
        data = backupFind(obj, &capacity);
    }
    if (!data) return 0;
    // Vector points are PointSize bytes apart; axis and frame points are packed.
    int64_t stride = per == 3 ? p.size : int64_t(per) * int64_t(sizeof(double));
    if (!per || stride < int64_t(per) * int64_t(sizeof(double))) return reinterpret_cast<intptr_t>(data);
    // A backup made for fewer points keeps only what fits.
    int64_t n = capacity / per < p.count ? capacity / per : p.count;
    for (int64_t i = 0; i < n; i++)
        memcpy(data + i * per, p.points + i * stride, size_t(per) * sizeof(double));
    return reinterpret_cast<intptr_t>(data);
}

int64_t backupRestore(void* obj) {
    BackupPoints p = backupRead(obj);
    int64_t capacity = 0;
    double* data = backupFind(obj, &capacity);
    if (!data) return 0;
    // Axis and frame points get all their vectors back, as the backup holds them; others the position.
    int32_t per = backupDoubles(p.type) > 3 ? backupDoubles(p.type) : 3;
    if (p.points && p.size >= int32_t(per * sizeof(double))) {
        int64_t n = capacity / per < p.count ? capacity / per : p.count;
        for (int64_t i = 0; i < n; i++)
            memcpy(p.points + i * p.size, data + i * per, size_t(per) * sizeof(double));
    }
    KxSendMsg(obj, KxMM_CHANGED, KxPRIMA_Points, 0, KxTAG_END);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    return 1;
}

} // namespace

int64_t KxPrimBackupMessage(void* obj, uint32_t method, bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_BACKUPPOINTS: return backupMake(obj);
    case KxPRIMM_RESTOREBACKUPPOINTS: return backupRestore(obj);
    default: *handled = false; return 0;
    }
}
