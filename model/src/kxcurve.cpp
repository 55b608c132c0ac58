// kxcurve: a function of one variable made of one to twelve sub-curves of points.
#include <algorithm>
#include <cmath>

#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kxcurveint.h"

using kxcurv::CurveData;

namespace {

KxClass* curveClass = nullptr;

inline CurveData* curvData(KxClass* cl, void* obj) {
    return static_cast<CurveData*>(KxInstData(cl, obj));
}
inline KxMsgArgs curvWord(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}
inline int64_t curvSelf(void* obj) {
    return reinterpret_cast<intptr_t>(obj);
}

void curvPrepareMsg(CurveData* d, uint32_t tag, int64_t value) {
    if (d->alsoChangesObj && d->prepareChangesMth)
        KxSendMsg(d->alsoChangesObj, uint32_t(d->prepareChangesMth), tag, value);
}

void curvAlsoChanges(CurveData* d, KxMsgArgs tags) {
    if (d->alsoChangesObj && d->alsoChangesMth)
        KxSendMsgA3(d->alsoChangesObj, uint32_t(d->alsoChangesMth), 0, 0, tags);
}

// The points of sub-curve s take the values of the given list's points.
void curvCopyInto(CurveData* d, int s, const KxList* given) {
    KxList* list = &d->lists[s];
    KxCurvePoint* own = kxcurv::First(list);
    for (KxCurvePoint* g = kxcurv::First(given); g; g = kxcurv::Next(g)) {
        if (own) {
            own->x = g->x;
            own->y = g->y;
            own->weight = g->weight;
            own = kxcurv::Next(own);
            continue;
        }
        KxCurvePoint* p = kxcurv::NewPoint(g->x, g->y, g->weight);
        if (!p) break;
        p->selected = g->selected;
        KxAddTail(list, p);
    }
    while (own) {
        KxCurvePoint* next = kxcurv::Next(own);
        KxRemove(own);
        KxFreeMem(own);
        own = next;
    }
}

void curvSetPoints(void* obj, CurveData* d, const KxTagItem* item, bool quiet) {
    const int s = int(item->tag - KxCURVA_Points);
    auto* given = reinterpret_cast<const KxList*>(item->value);
    if (s >= d->nCurves || !given) return;
    if (!quiet) curvPrepareMsg(d, item->tag, item->value);
    curvCopyInto(d, s, given);
    if (d->type == KxCURVTYPE_BEZIER) kxcurv::CompleteBezier(d, s);
    kxcurv::Widen(obj, d, quiet);
    if (!quiet) kxcurv::Notify(obj, item->tag, item->value);
}

// New sub-curve count, kept to 1..12; false when nothing changed.
bool curvSetCount(CurveData* d, int64_t value) {
    if (value <= 0) return false;
    const int count = int(std::min<int64_t>(value, KxCURV_MAXCURVES));
    if (count == d->nCurves) return false;
    auto* lists = static_cast<KxList*>(KxAllocMem(sizeof(KxList) * count, KxMEMF_CLEAR));
    if (!lists) return false; // keeps its previous sub-curves
    for (int s = count; s < d->nCurves; s++)
        kxcurv::FreePoints(&d->lists[s]);
    for (int s = 0; s < count; s++) {
        KxNewList(&lists[s]);
        if (s < d->nCurves)
            while (void* p = KxRemHead(&d->lists[s]))
                KxAddTail(&lists[s], p);
    }
    const int old = d->nCurves;
    KxFreeMem(d->lists);
    d->lists = lists;
    d->nCurves = int16_t(count);
    for (int s = old; s < count; s++) {
        kxcurv::FillDiagonal(d, &lists[s]);
        if (d->type == KxCURVTYPE_BEZIER) kxcurv::CompleteBezier(d, s);
    }
    return true;
}

void curvSetType(void* obj, CurveData* d, const KxTagItem* item, bool quiet) {
    const auto type = int16_t(item->value);
    if (type == d->type) return;
    if (!quiet) curvPrepareMsg(d, item->tag, item->value);
    if (type == KxCURVTYPE_BEZIER) {
        kxcurv::ConvertToBezier(obj, d, quiet);
        d->type = KxCURVTYPE_BEZIER;
    } else if (d->type == KxCURVTYPE_BEZIER) {
        d->type = type;
        kxcurv::ConvertFromBezier(obj, d, quiet);
    } else {
        d->type = type;
    }
    if (!quiet) kxcurv::Notify(obj, item->tag, item->value);
}

// ---- methods ----

int64_t curvSet(KxClass* cl, void* obj, CurveData* d, KxMsgArgs args, bool quiet) {
    d->prepared = 0;
    const double oldMinX = d->minX, oldMaxX = d->maxX, oldMinY = d->minY, oldMaxY = d->maxY;
    double range[4] = {0, 0, 0, 0};
    bool given[4] = {false, false, false, false};
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const int64_t v = item->value;
        switch (item->tag) {
        case KxCURVA_Points:
        case KxCURVA_Points1:
        case KxCURVA_Points2:
        case KxCURVA_Points3: curvSetPoints(obj, d, item, quiet); break;
        case KxCURVA_NCurves:
            if (curvSetCount(d, v) && !quiet) kxcurv::Notify(obj, item->tag, v);
            break;
        case KxCURVA_NumPoints:
            if (!quiet) curvPrepareMsg(d, item->tag, v);
            d->numPoints = int16_t(std::clamp<int64_t>(v, 0, INT16_MAX));
            if (!quiet) kxcurv::Notify(obj, item->tag, v);
            break;
        case KxCURVA_MinX:
        case KxCURVA_MaxX:
        case KxCURVA_MinY:
        case KxCURVA_MaxY: {
            if (!v) break;
            if (!quiet) curvPrepareMsg(d, item->tag, v);
            const int i = item->tag == KxCURVA_MinX   ? 0
                          : item->tag == KxCURVA_MaxX ? 1
                          : item->tag == KxCURVA_MinY ? 2
                                                      : 3;
            range[i] = *reinterpret_cast<const double*>(v);
            given[i] = true;
            break;
        }
        case KxCURVA_Type: curvSetType(obj, d, item, quiet); break;
        case KxCURVA_IsQuaternion:
            if (v) {
                d->flags |= kxcurv::kFlagRotation;
                if (d->angleType == KxCURVANG_NONE) d->angleType = KxCURVANG_HPB;
            } else {
                d->flags &= ~kxcurv::kFlagRotation;
            }
            if (!quiet) kxcurv::Notify(obj, item->tag, v);
            break;
        case KxCURVA_AngleType:
            if (uint8_t(v) == d->angleType) break;
            d->angleType = uint8_t(v);
            if (!quiet) kxcurv::Notify(obj, item->tag, v);
            break;
        case KxCURVA_AdvancedEditing:
            if (v)
                d->flags |= kxcurv::kFlagAdvanced;
            else
                d->flags &= ~kxcurv::kFlagAdvanced;
            if (!quiet) kxcurv::Notify(obj, item->tag, v);
            break;
        case KxCURVA_Extrapolation:
            if (uint8_t(v) == d->extrapolation) break;
            d->extrapolation = uint8_t(v);
            if (!quiet) kxcurv::Notify(obj, item->tag, v);
            break;
        case KxCURVA_AlsoChangesObj: d->alsoChangesObj = reinterpret_cast<void*>(v); break;
        case KxCURVA_AlsoChangesMth: d->alsoChangesMth = int32_t(v); break;
        case KxCURVA_PrepareChangesMth: d->prepareChangesMth = int32_t(v); break;
        case KxCURVA_NewKeyTolerance:
            if (v) d->newKeyTolerance = *reinterpret_cast<const double*>(v);
            break;
        default:
            if (!quiet && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (given[0] || given[1] || given[2] || given[3]) {
        // Bounds not given keep their current values (points set above may have widened them).
        const double current[4] = {d->minX, d->maxX, d->minY, d->maxY};
        for (int i = 0; i < 4; i++)
            if (!given[i]) range[i] = current[i];
        d->minX = range[0];
        d->maxX = range[1] <= range[0] ? range[0] + 1 : range[1];
        d->minY = range[2];
        d->maxY = range[3] <= range[2] ? range[2] + 1 : range[3];
        kxcurv::Rescale(d, oldMinX, oldMaxX, oldMinY, oldMaxY);
        if (!quiet) {
            static const uint32_t order[4] = {KxCURVA_MinX, KxCURVA_MaxX, KxCURVA_MinY, KxCURVA_MaxY};
            for (int i = 0; i < 4; i++)
                if (given[i]) kxcurv::Notify(obj, order[i], 0);
        }
    }
    if (!quiet) curvAlsoChanges(d, args);
    return result;
}

int64_t curvGet(KxClass* cl, void* obj, CurveData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* at = reinterpret_cast<void*>(item->value);
        auto putInt = [at](int32_t v) {
            if (at) *static_cast<int32_t*>(at) = v;
        };
        auto putDouble = [at](double v) {
            if (at) *static_cast<double*>(at) = v;
        };
        switch (item->tag) {
        case KxCURVA_Points:
        case KxCURVA_Points1:
        case KxCURVA_Points2:
        case KxCURVA_Points3: {
            const int s = int(item->tag - KxCURVA_Points);
            if (at) *static_cast<KxList**>(at) = s < d->nCurves ? &d->lists[s] : nullptr;
            break;
        }
        case KxCURVA_PointCount0:
        case KxCURVA_PointCount1:
        case KxCURVA_PointCount2:
        case KxCURVA_PointCount3: {
            const int s = int(item->tag - KxCURVA_PointCount0);
            putInt(s < d->nCurves ? kxcurv::CountPoints(&d->lists[s]) : 0);
            break;
        }
        case KxCURVA_NCurves: putInt(d->nCurves); break;
        case KxCURVA_MaxX: putDouble(d->maxX); break;
        case KxCURVA_MinX: putDouble(d->minX); break;
        case KxCURVA_MaxY: putDouble(d->maxY); break;
        case KxCURVA_MinY: putDouble(d->minY); break;
        case KxCURVA_Type: putInt(d->type); break;
        case KxCURVA_IsQuaternion: putInt(d->flags & kxcurv::kFlagRotation ? 1 : 0); break;
        case KxCURVA_NewKeyTolerance: putDouble(d->newKeyTolerance); break;
        case KxCURVA_AngleType: putInt(d->angleType); break;
        case KxCURVA_AdvancedEditing: putInt(d->flags & kxcurv::kFlagAdvanced ? 2 : 0); break;
        case KxCURVA_Extrapolation: putInt(d->extrapolation); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return result;
}

int64_t curvCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    CurveData* d = curvData(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    d->maxX = d->maxY = 100;
    d->minX = d->minY = 0;
    d->type = KxCURVTYPE_PNURBS;
    d->newKeyTolerance = 1e-6;
    d->numPoints =
        int16_t(std::clamp<int64_t>(tags ? KxTagVal(tags, KxCURVA_NumPoints, 3) : 3, 0, INT16_MAX));
    d->nCurves =
        int16_t(std::clamp<int64_t>(tags ? KxTagVal(tags, KxCURVA_NCurves, 1) : 1, 1, KxCURV_MAXCURVES));
    d->lists = static_cast<KxList*>(KxAllocMem(sizeof(KxList) * d->nCurves, KxMEMF_CLEAR));
    if (!d->lists) {
        d->nCurves = 0;
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    for (int s = 0; s < d->nCurves; s++) {
        KxNewList(&d->lists[s]);
        kxcurv::FillDiagonal(d, &d->lists[s]);
    }
    curvSet(cl, created, d, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t curvDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    CurveData* d = curvData(cl, obj);
    if (d->lists)
        for (int s = 0; s < d->nCurves; s++)
            kxcurv::FreePoints(&d->lists[s]);
    KxFreeMem(d->lists);
    d->lists = nullptr;
    d->nCurves = 0;
    kxcurv::FreeSlots(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t curvCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    const CurveData* src = curvData(cl, obj);
    CurveData* d = curvData(cl, copy);
    d->prepared = 0;
    for (int i = 0; i < kxcurv::kSlots; i++) {
        d->eval[i] = nullptr;
        d->knots[i] = nullptr;
        d->evalCount[i] = d->knotCount[i] = 0;
    }
    d->lists =
        static_cast<KxList*>(KxAllocMem(sizeof(KxList) * std::max<int>(src->nCurves, 1), KxMEMF_CLEAR));
    if (!d->lists) {
        d->nCurves = 0;
        KxSendMsgA3(copy, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    for (int s = 0; s < d->nCurves; s++) {
        KxNewList(&d->lists[s]);
        for (KxCurvePoint* p = kxcurv::First(&src->lists[s]); p; p = kxcurv::Next(p)) {
            KxCurvePoint* q = kxcurv::NewPoint(p->x, p->y, p->weight);
            if (!q) break;
            q->kind = p->kind;
            q->selected = p->selected;
            KxAddTail(&d->lists[s], q);
        }
    }
    return reinterpret_cast<intptr_t>(copy);
}

// ---- stored form ----

bool curvWriteFloat(void* file, double v) {
    return KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
bool curvWriteWord(void* file, int64_t v) {
    return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, curvWord(v & 0xFFFF)) != 0;
}
bool curvWriteByte(void* file, int64_t v) {
    return KxSendMsgA3(file, KxFM_WRITEBYTE, 0, 0, curvWord(v & 0xFF)) != 0;
}
bool curvReadFloat(void* file, double* v) {
    return KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, v) != 0;
}
bool curvReadWord(void* file, int16_t* v) {
    return KxSendMsgA3(file, KxFM_READWORD, 0, 0, v) != 0;
}
bool curvReadByte(void* file, uint8_t* v) {
    return KxSendMsgA3(file, KxFM_READBYTE, 0, 0, v) != 0;
}

int64_t curvWrite(KxClass* cl, void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!file) KX_FAIL("kxcurve", __LINE__, 0, "Curve: writing without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    if (!curvWriteFloat(file, d->maxX) || !curvWriteFloat(file, d->minX) || !curvWriteFloat(file, d->maxY) ||
        !curvWriteFloat(file, d->minY) || !curvWriteWord(file, d->numPoints) ||
        !curvWriteWord(file, d->nCurves))
        return 0;
    for (int s = 0; s < d->nCurves; s++) {
        for (KxCurvePoint* p = kxcurv::First(&d->lists[s]); p; p = kxcurv::Next(p))
            if (!curvWriteWord(file, 1) || !curvWriteFloat(file, p->x) || !curvWriteFloat(file, p->y) ||
                !curvWriteFloat(file, p->weight) || !curvWriteByte(file, p->kind))
                return 0;
        if (!curvWriteWord(file, 0)) return 0;
    }
    if (!curvWriteWord(file, d->type) || !curvWriteWord(file, d->flags) ||
        !curvWriteByte(file, d->angleType) || !curvWriteByte(file, d->extrapolation))
        return 0;
    return 1;
}

// One stored sub-curve block into list (null: read and dropped).
bool curvReadBlock(void* file, KxList* list, int32_t version) {
    for (;;) {
        int16_t marker = 0;
        if (!curvReadWord(file, &marker)) return false;
        if (marker == 0) return true;
        double x = 0, y = 0, w = 0;
        uint8_t kind = 0;
        if (!curvReadFloat(file, &x) || !curvReadFloat(file, &y) || !curvReadFloat(file, &w)) return false;
        if (version > 6 && !curvReadByte(file, &kind)) return false;
        if (!list) continue;
        KxCurvePoint* p = kxcurv::NewPoint(x, y, w);
        if (!p) return false;
        p->kind = kind;
        KxAddTail(list, p);
    }
}

int64_t curvRead(KxClass* cl, void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!file) KX_FAIL("kxcurve", __LINE__, 0, "Curve: reading without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    const int32_t version = KxVersionForClid(int32_t(KxCLID_CURVE), tags);
    double range[4];
    int16_t numPoints = 0, count = 0;
    for (double& r : range)
        if (!curvReadFloat(file, &r)) return 0;
    if (!curvReadWord(file, &numPoints) || !curvReadWord(file, &count)) return 0;
    if (count < 1 || count > KxCURV_MAXCURVES)
        KX_FAIL("kxcurve", __LINE__, 0, "Curve: stored sub-curve count %d outside 1 to %d", count,
                KxCURV_MAXCURVES);
    auto* lists = static_cast<KxList*>(KxAllocMem(sizeof(KxList) * count, KxMEMF_CLEAR));
    if (!lists) return 0;
    for (int s = 0; s < d->nCurves; s++)
        kxcurv::FreePoints(&d->lists[s]);
    KxFreeMem(d->lists);
    d->lists = lists;
    d->nCurves = count;
    for (int s = 0; s < count; s++)
        KxNewList(&lists[s]);
    d->prepared = 0;
    d->maxX = range[0];
    d->minX = range[1];
    d->maxY = range[2];
    d->minY = range[3];
    d->numPoints = std::max<int16_t>(numPoints, 0);
    const int blocks = version <= 0 ? 3 : count;
    for (int b = 0; b < blocks; b++)
        if (!curvReadBlock(file, b < count ? &lists[b] : nullptr, version)) return 0;
    int16_t word = 0;
    if (version > 1) {
        if (!curvReadWord(file, &word)) return 0;
        d->type = word;
    }
    if (version < 5) {
        if (version > 2) {
            if (!curvReadWord(file, &word)) return 0;
            d->flags = word ? kxcurv::kFlagRotation : 0;
            if (word) d->angleType = KxCURVANG_HPB;
        } else if (d->type == KxCURVTYPE_PNURBS) {
            d->flags |= kxcurv::kFlagRotation;
            d->type = KxCURVTYPE_NURBS;
        }
        return 1;
    }
    if (!curvReadWord(file, &word)) return 0;
    d->flags = uint16_t(word) & (kxcurv::kFlagRotation | kxcurv::kFlagAdvanced);
    uint8_t byte = 0;
    if (version > 5) {
        if (!curvReadByte(file, &byte)) return 0;
        d->angleType = byte;
    }
    if (version > 7) {
        if (!curvReadByte(file, &byte)) return 0;
        d->extrapolation = byte;
    }
    return 1;
}

// ---- messages of this class ----

int64_t curvSetPointGeometry(void* obj, CurveData* d, KxMsgArgs args) {
    d->prepared = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag >= KxCURVA_Points && item->tag <= KxCURVA_Points3) {
            curvSetPoints(obj, d, item, false);
            continue;
        }
        KxErrPos("kxcurve", 622);
        Kx_Error("invalid tag");
    }
    curvAlsoChanges(d, args);
    return curvSelf(obj);
}

int64_t curvChanged(KxClass* cl, void* obj, CurveData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    curvAlsoChanges(d, args);
    return KxInheritA3(cl, obj, KxMM_CHANGED, p1, p2, args);
}

int64_t curvShapeChanged(CurveData* d) {
    d->prepared = 0;
    return 1;
}

int64_t curvDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    using namespace kxcurv;
    switch (method) {
    case KxRM_CREATE: return curvCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return curvDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return curvSet(cl, obj, curvData(cl, obj), args, false);
    case KxRM_GET: return curvGet(cl, obj, curvData(cl, obj), args);
    case KxRM_READ: return curvRead(cl, obj, curvData(cl, obj), p1, p2, args);
    case KxRM_WRITE: return curvWrite(cl, obj, curvData(cl, obj), p1, p2, args);
    case KxRM_COPY: return curvCopy(cl, obj, p1, p2, args);
    case KxMM_CHANGED: return curvChanged(cl, obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_TRANSFORM_I:
    case KxCURVM_TRANSFORM_F:
    case KxCURVM_TRANSFORM_V:
    case KxCURVM_TRANSFORM_C:
    case KxCURVM_TRANSFORM_FN:
    case KxCURVM_TRANSFORM_V4:
    case KxCURVM_TRANSFORM_C4:
    case KxCURVM_TRANSFORM_AXIS:
    case KxCURVM_TRANSFORM_CSYS: return Transform(obj, curvData(cl, obj), method, p1, p2, args);
    case KxCURVM_FLATLINES: return FlatLines(obj, curvData(cl, obj), args);
    case KxCURVM_ADDPOINTIFNOTONLINE:
    case KxCURVM_ADDPOINTIFONLINE:
    case KxCURVM_ADDPOINT: return AddPointsByType(obj, curvData(cl, obj), method, p1, p2, args);
    case KxCURVM_EVALXYPOINTS: return EvalXYPoints(curvData(cl, obj), p1, p2, args);
    case KxCURVM_DERIVE: return Derive(obj, curvData(cl, obj), p1, args);
    case KxCURVM_SETDERIVATIVE: return SetDerivative(obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_SCALEPOINTSX: return ScalePointsX(obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_ADDFIRSTTOEND: return AddFirstToEnd(obj, curvData(cl, obj), p1, args, true);
    case KxCURVM_ADDLASTTOBEGINNING: return AddFirstToEnd(obj, curvData(cl, obj), p1, args, false);
    case KxCURVM_SIMPLIFY: return Simplify(obj, curvData(cl, obj), args);
    case KxCURVM_SETACTIVE: return SetActive(obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_TRANSFORMPOINTSX: return TransformPointsX(obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_UNSELECTALL: return UnselectAll(obj, curvData(cl, obj), args);
    case KxCURVM_SELECTBYX: return SelectByX(obj, curvData(cl, obj), p1, args);
    case KxCURVM_TRANSLATESELECTEDX: return TranslateSelectedX(obj, curvData(cl, obj), p1, args);
    case KxCURVM_DELETESELECTEDPOINTS: return DeletePoints(obj, curvData(cl, obj), args, false);
    case KxCURVM_SETSELECTEDX: return SetSelectedX(obj, curvData(cl, obj), p1, args);
    case KxCURVM_DELETEALLPOINTS: return DeletePoints(obj, curvData(cl, obj), args, true);
    case KxCURVM_SETMINMAX: return SetMinMax(cl, obj, curvData(cl, obj), args);
    case KxCURVM_DUPLICATESELECTEDPOINTS: return DuplicateSelected(obj, curvData(cl, obj), p1, args);
    case KxCURVM_TRANSLATESELECTEDXFREE: return TranslateSelectedXFree(obj, curvData(cl, obj), p1, args);
    case KxCURVM_SHAPECHANGED: return curvShapeChanged(curvData(cl, obj));
    case KxCURVM_ISACTIVE: return IsActive(curvData(cl, obj), p1, args);
    case KxCURVM_SETSELECTEDY: return SetSelectedY(obj, curvData(cl, obj), p1, args);
    case KxCURVM_SELECTBYLIST: return SelectByList(obj, curvData(cl, obj), p1, args);
    case KxCURVM_TRANSLATESELECTED: return TranslateSelected(obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_ADDPOINTGENERAL: return AddPointGeneral(obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_ALIGNSELECTEDPOINTS: return AlignSelected(obj, curvData(cl, obj), args);
    case KxCURVM_SETPOINTGEOMETRY: return curvSetPointGeometry(obj, curvData(cl, obj), args);
    case KxCURVM_SELECTBYINDEX: return SelectByIndex(obj, curvData(cl, obj), p1, args);
    case KxCURVM_GETNEXTPOINTBYX: return GetPointByX(curvData(cl, obj), args, true);
    case KxCURVM_GETPREVPOINTBYX: return GetPointByX(curvData(cl, obj), args, false);
    case KxCURVM_SELECTRANGE: return SelectRange(obj, curvData(cl, obj), p1, p2, args);
    case KxCURVM_SHIFTTOORIGINY: return ShiftToOriginY(obj, curvData(cl, obj), args);
    case KxCURVM_SETSELECTEDTYPE: return SetSelectedType(obj, curvData(cl, obj), p1, args);
    case KxCURVM_GETSELECTEDTYPE: return GetSelectedType(curvData(cl, obj), p1, p2, args);
    case KxCURVM_DISTRIBUTE: return Distribute(obj, curvData(cl, obj), args);
    case KxCURVM_MIRRORY: return MirrorY(obj, curvData(cl, obj), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCurveClass(KxApp* app) {
    if (curveClass && KxClassFind(KxCLID_CURVE) == curveClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_CURVE, curvDispatcher, int32_t(sizeof(CurveData)),
                                KxRCA_Name, "kxcurve", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_Version, 8, KxTAG_END);
    if (!cl) return 0;
    curveClass = cl;
    return 1;
}
