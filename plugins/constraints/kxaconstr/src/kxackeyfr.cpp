// kxackeyfr: key-frame constraint: one curve per value adds weighted offsets.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kxacint.h"

namespace {
struct AcKeyfrData {
    void** curves; // value count curve references, null entries allowed
    void* origval; // kxacassign with the original values (absolute constraints), referenced
    double time;   // local time last given with NEWTIME
};

struct AcKeyfrShape {
    int32_t n;
    int32_t type;
    int32_t skip;
    int32_t list;
    int32_t relative;
    int32_t inputSpace;
    int32_t quaternion;
    int32_t angleType;
    double weight;
    int32_t size;
};

int32_t ackeyfrCounter = 0;
void* ackeyfrIcon = nullptr;
KxIconData ackeyfrIconData = {"kxaconstr/kxackeyfr", nullptr};

inline AcKeyfrData* ackeyfrDataOf(KxClass* cl, void* obj) {
    return static_cast<AcKeyfrData*>(KxInstData(cl, obj));
}

AcKeyfrShape ackeyfrShapeOf(KxClass* cl, void* obj) {
    AcKeyfrShape s = {};
    KxInherit(cl, obj, KxRM_GET, KxACONSTRA_NumVals, &s.n, KxACONSTRA_Type, &s.type, KxACONSTRA_ArraySkip, &s.skip,
              KxACONSTRA_List, &s.list, KxACONSTRA_Relative, &s.relative, KxACONSTRA_InputSpace, &s.inputSpace,
              KxACONSTRA_IsQuaternionAngle, &s.quaternion, KxACONSTRA_AngleType, &s.angleType, KxACONSTRA_Weight,
              &s.weight, KxTAG_END);
    if (s.n < 0) s.n = 0;
    s.size = kxAcPackedWidth(s.type);
    return s;
}

int32_t ackeyfrCurveComponents(int32_t type) {
    switch (type) {
    case 6:
    case 7:
    case 11: return 4;
    case 8:
    case 9:
    case 10: return 3;
    case 19: return 6;
    case 20: return 12;
    default: return 1;
    }
}

void* ackeyfrNewCurve(const AcKeyfrShape& s) {
    double maxX = 1.0, minX = 0.0, maxY = 0.5, minY = 0.0;
    void* curve = KxObjectCreate(KxACONSTR_CLID_CURVE, KxACONSTR_CURVA_NCurves, ackeyfrCurveComponents(s.type),
                                 KxACONSTR_CURVA_NumPoints, 1, KxACONSTR_CURVA_MaxX, &maxX, KxACONSTR_CURVA_MinX,
                                 &minX, KxACONSTR_CURVA_MaxY, &maxY, KxACONSTR_CURVA_MinY, &minY,
                                 KxACONSTR_CURVA_Type, s.type == 17 ? 2 : 3, KxACONSTR_CURVA_IsQuaternion,
                                 s.quaternion, KxACONSTR_CURVA_AngleType, s.angleType, KxTAG_END);
    if (curve) KxSendMsgA3(curve, KxRM_REF, 0, 0, nullptr);
    return curve;
}

void ackeyfrRelease(void* o) {
    if (o) KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
}

// Values of the curve at time t, one per component, into out (room for 12).
void ackeyfrCurveAt(void* curve, int32_t comps, double t, double* out) {
    for (int32_t k = 0; k < comps; k++)
        out[k] = t;
    uint32_t msg = comps == 1   ? KxACONSTR_CURVM_TRANSFORM_F
                   : comps == 3 ? KxACONSTR_CURVM_TRANSFORM_V
                   : comps == 4 ? KxACONSTR_CURVM_TRANSFORM_V4
                   : comps == 6 ? KxACONSTR_CURVM_TRANSFORM_AXIS
                                : KxACONSTR_CURVM_TRANSFORM_CS;
    KxSendMsgA3(curve, msg, 0, 0, out);
}

void ackeyfrReleaseCurves(AcKeyfrData* d, int32_t n) {
    if (!d->curves) return;
    for (int32_t i = 0; i < n; i++)
        ackeyfrRelease(d->curves[i]);
    KxFreeMem(d->curves);
    d->curves = nullptr;
}

void ackeyfrEachCurve(AcKeyfrData* d, int32_t n, uint32_t msg, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->curves) return;
    for (int32_t i = 0; i < n; i++)
        if (d->curves[i]) KxSendMsgA3(d->curves[i], msg, p1, p2, args);
}

// Takes the curves, original-values and tolerance tags; notify sends the change notice (SET, not CREATE).
// Answers true when the tag was one of them.
bool ackeyfrTake(KxClass* cl, void* obj, AcKeyfrData* d, const KxTagItem* item, bool notify) {
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    switch (item->tag) {
    case KxACONSTRA_Curves: {
        ackeyfrReleaseCurves(d, s.n);
        auto** given = reinterpret_cast<void**>(item->value);
        if (given && s.n > 0) {
            d->curves = static_cast<void**>(KxAllocMem(uint64_t(s.n) * sizeof(void*), KxMEMF_CLEAR));
            if (d->curves) {
                for (int32_t i = 0; i < s.n; i++) {
                    d->curves[i] = given[i];
                    if (given[i]) KxSendMsgA3(given[i], KxRM_REF, 0, 0, nullptr);
                }
            }
        }
        break;
    }
    case KxACONSTRA_Origval: {
        void* old = d->origval;
        d->origval = reinterpret_cast<void*>(item->value);
        if (d->origval) KxSendMsgA3(d->origval, KxRM_REF, 0, 0, nullptr);
        ackeyfrRelease(old);
        return true;
    }
    case KxACONSTRA_NewKeyTolerance:
        if (d->curves)
            for (int32_t i = 0; i < s.n; i++)
                if (d->curves[i]) KxSetAttrs(d->curves[i], KxACONSTR_CURVA_NewKeyTolerance, item->value, KxTAG_END);
        break;
    default: return false;
    }
    if (notify) {
        KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, item->tag, item->value, notice);
    }
    return true;
}

int64_t ackeyfrCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[40];
    snprintf(name, sizeof name, "%s%d", "keyframer", ackeyfrCounter++);
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    AcKeyfrData* d = ackeyfrDataOf(cl, created);
    *d = {};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        ackeyfrTake(cl, created, d, item, false);
    AcKeyfrShape s = ackeyfrShapeOf(cl, created);
    if (!d->curves && s.n > 0) {
        d->curves = static_cast<void**>(KxAllocMem(uint64_t(s.n) * sizeof(void*), KxMEMF_CLEAR));
        if (d->curves) d->curves[0] = ackeyfrNewCurve(s);
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t ackeyfrDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    ackeyfrReleaseCurves(d, ackeyfrShapeOf(cl, obj).n);
    ackeyfrRelease(d->origval);
    d->origval = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t ackeyfrSet(KxClass* cl, void* obj, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (ackeyfrTake(cl, obj, d, item, item->tag != KxACONSTRA_Origval)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t ackeyfrGet(KxClass* cl, void* obj, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->value && item->tag == KxACONSTRA_Curves) {
            *reinterpret_cast<void***>(item->value) = d->curves;
            continue;
        }
        if (item->value && item->tag == KxACONSTRA_Origval) {
            *reinterpret_cast<void**>(item->value) = d->origval;
            continue;
        }
        if (item->value && item->tag == KxRA_Icon) {
            *reinterpret_cast<void**>(item->value) = kxAcIconFetch(&ackeyfrIcon, &ackeyfrIconData);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t ackeyfrCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    AcKeyfrData* src = ackeyfrDataOf(cl, obj);
    AcKeyfrData* dst = ackeyfrDataOf(cl, copy);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    dst->curves = nullptr;
    dst->origval = nullptr;
    dst->time = src->time;
    if (src->curves && s.n > 0) {
        dst->curves = static_cast<void**>(KxAllocMem(uint64_t(s.n) * sizeof(void*), KxMEMF_CLEAR));
        for (int32_t i = 0; dst->curves && i < s.n; i++) {
            if (!src->curves[i]) continue;
            dst->curves[i] = reinterpret_cast<void*>(KxSendMsgA3(src->curves[i], KxRM_COPY, 0, 0, nullptr));
            if (dst->curves[i]) KxSendMsgA3(dst->curves[i], KxRM_REF, 0, 0, nullptr);
        }
    }
    if (src->origval) {
        dst->origval = reinterpret_cast<void*>(KxSendMsgA3(src->origval, KxRM_COPY, 0, 0, nullptr));
        if (dst->origval) KxSendMsgA3(dst->origval, KxRM_REF, 0, 0, nullptr);
    }
    return reinterpret_cast<intptr_t>(copy);
}

const uint8_t* ackeyfrOrigValues(const AcKeyfrData* d) {
    if (!d->origval) return nullptr;
    return reinterpret_cast<const uint8_t*>(KxSendMsgA3(d->origval, KxACASSIGNM_GETVALUES, 0, 0, nullptr));
}

inline uint8_t* ackeyfrNodeValue(KxNode* node) {
    return reinterpret_cast<uint8_t*>(node) + sizeof(KxNode);
}

int64_t ackeyfrEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxACONSTRM_EVALUATE, p1, p2, args)) return 0;
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    if (s.weight < DBL_MIN) return reinterpret_cast<intptr_t>(args);
    const uint8_t* orig = nullptr;
    if (!s.relative) {
        if (!d->origval) return 0;
        orig = ackeyfrOrigValues(d);
    }
    if (!args || !d->curves) return reinterpret_cast<intptr_t>(args);
    const double T = d->time;
    double v[12];
    double o[12];
    if (s.list) {
        if (s.type != 10) return reinterpret_cast<intptr_t>(args);
        int32_t i = 0;
        for (KxNode* node = static_cast<KxList*>(args)->head; node && node->succ && i < s.n; node = node->succ, i++) {
            if (!d->curves[i]) continue;
            ackeyfrCurveAt(d->curves[i], 3, T, v);
            if (orig) {
                kxAcToDoubles(o, s.type, orig + int64_t(i) * s.size);
                for (int k = 0; k < 3; k++)
                    v[k] -= o[k];
            }
            double node3[3];
            memcpy(node3, ackeyfrNodeValue(node), sizeof node3);
            for (int k = 0; k < 3; k++)
                node3[k] += s.weight * v[k];
            memcpy(ackeyfrNodeValue(node), node3, sizeof node3);
        }
        return reinterpret_cast<intptr_t>(args);
    }
    auto* buf = static_cast<uint8_t*>(args);
    for (int32_t i = 0; i < s.n; i++) {
        void* curve = d->curves[i];
        if (!curve) continue;
        uint8_t* at = buf + int64_t(i) * s.skip;
        switch (s.type) {
        case 1:
        case 17:
        case 21: {
            ackeyfrCurveAt(curve, 1, T, v);
            if (orig) {
                kxAcToDoubles(o, s.type, orig + int64_t(i) * s.size);
                v[0] -= o[0];
            }
            int32_t x = 0;
            memcpy(&x, at, 4);
            x = int32_t(uint32_t(x) + uint32_t(kxAcToInt(std::floor(v[0] * s.weight + 0.5))));
            memcpy(at, &x, 4);
            break;
        }
        case 2:
        case 6:
        case 11:
        case 8:
        case 10: {
            int32_t comps = kxAcComponents(s.type);
            ackeyfrCurveAt(curve, comps, T, v);
            if (s.inputSpace && comps > 1) KxSendMsgA3(obj, KxACONSTRM_MAPFROMINPUT, i, 0, v);
            if (orig) {
                kxAcToDoubles(o, s.type, orig + int64_t(i) * s.size);
                for (int32_t k = 0; k < comps; k++)
                    v[k] -= o[k];
            }
            double x[4];
            memcpy(x, at, sizeof(double) * size_t(comps));
            for (int32_t k = 0; k < comps; k++)
                x[k] += s.weight * v[k];
            memcpy(at, x, sizeof(double) * size_t(comps));
            break;
        }
        case 19:
        case 20: {
            int32_t vectors = s.type == 19 ? 2 : 4;
            ackeyfrCurveAt(curve, vectors * 3, T, v);
            for (int32_t k = 0; k < vectors; k++) {
                if (s.inputSpace) KxSendMsgA3(obj, KxACONSTRM_MAPFROMINPUT, i, 0, v + 3 * k);
                double x[3];
                memcpy(x, at + 24 * k, sizeof x);
                for (int c = 0; c < 3; c++)
                    x[c] += s.weight * v[3 * k + c];
                memcpy(at + 24 * k, x, sizeof x);
            }
            break;
        }
        default: break;
        }
    }
    return reinterpret_cast<intptr_t>(args);
}

int64_t ackeyfrSetOrigVal(KxClass* cl, void* obj, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    if (s.relative) return reinterpret_cast<intptr_t>(args);
    if (!d->origval) {
        d->origval = KxObjectCreate(KxCLID_ACASSIGN, KxACONSTRA_NumVals, s.n, KxACONSTRA_Type, s.type,
                                    KxACONSTRA_ArraySkip, s.skip, KxACONSTRA_List, s.list, KxTAG_END);
        if (d->origval) KxSendMsgA3(d->origval, KxRM_REF, 0, 0, nullptr);
    }
    if (d->origval) KxSendMsgA3(d->origval, KxACONSTRM_STOREVALUES, 0, 0, args);
    return reinterpret_cast<intptr_t>(args);
}

bool ackeyfrDiffers(int32_t type, const double* a, const double* b) {
    int32_t comps = kxAcComponents(type);
    if (type == 1 || type == 17 || type == 21) return std::fabs(a[0] - b[0]) > 0;
    for (int32_t k = 0; k < comps; k++)
        if (std::fabs(a[k] - b[k]) > 1e-7) return true;
    return false;
}

int64_t ackeyfrStoreValues(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool forced) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    if (!args || std::fabs(s.weight) < 0.0001) return 0;
    if (!kxAcComponents(s.type) || !s.size) return 0;
    const double keyTime = p1 ? *reinterpret_cast<const double*>(p1) : 0.0;
    auto* base = reinterpret_cast<const uint8_t*>(p2);
    void* packed = nullptr;
    if (!base) {
        packed = reinterpret_cast<void*>(KxSendMsgA3(obj, KxACONSTRM_PACKVALUES, 0, 0, args));
        base = static_cast<const uint8_t*>(packed);
    }
    if (!d->origval) KxSendMsgA3(obj, KxACONSTRM_SETORIGVAL, 0, 0, args);
    const uint8_t* orig = s.relative ? nullptr : ackeyfrOrigValues(d);
    int64_t answer = 0;
    if (!d->curves) {
        if (s.n > 0) d->curves = static_cast<void**>(KxAllocMem(uint64_t(s.n) * sizeof(void*), KxMEMF_CLEAR));
        if (!d->curves) {
            if (packed) KxSendMsgA3(obj, KxACONSTRM_FREEPACKEDVALUES, 0, 0, packed);
            return 0;
        }
    }
    const int32_t comps = kxAcComponents(s.type);
    KxNode* node = s.list ? static_cast<KxList*>(args)->head : nullptr;
    for (int32_t i = 0; i < s.n; i++) {
        double nv[12] = {};
        double bv[12] = {};
        double ov[12] = {};
        if (s.list) {
            if (s.type != 8 && s.type != 10) break;
            if (node && node->succ) {
                memcpy(nv, ackeyfrNodeValue(node), 3 * sizeof(double));
                node = node->succ;
            }
        } else {
            alignas(double) uint8_t one[128] = {};
            kxAcPackOne(one, s.type, static_cast<const uint8_t*>(args) + int64_t(i) * s.skip);
            kxAcToDoubles(nv, s.type, one);
        }
        if (base) kxAcToDoubles(bv, s.type, base + int64_t(i) * s.size);
        if (orig) kxAcToDoubles(ov, s.type, orig + int64_t(i) * s.size);
        if (!d->curves[i] && (!base || ackeyfrDiffers(s.type, nv, bv))) d->curves[i] = ackeyfrNewCurve(s);
        void* curve = d->curves[i];
        if (!curve) continue;
        double k[12];
        for (int32_t c = 0; c < comps; c++) {
            switch (s.type) {
            case 8:
            case 10: k[c] = nv[c] - bv[c] + (s.relative ? 0.0 : ov[c]); break;
            case 19:
            case 20: k[c] = nv[c] - bv[c]; break;
            default: k[c] = s.relative ? nv[c] - bv[c] : nv[c]; break;
            }
            k[c] /= s.weight;
        }
        if (s.inputSpace && comps > 1)
            for (int32_t v = 0; v < (comps >= 6 ? comps / 3 : 1); v++)
                KxSendMsgA3(obj, KxACONSTRM_MAPTOINPUT, i, 0, k + 3 * v);
        double xs[12];
        for (int32_t c = 0; c < comps; c++)
            xs[c] = keyTime;
        answer = KxSendMsgA3(curve, forced ? KxACONSTR_CURVM_ADDPOINT : KxACONSTR_CURVM_ADDPOINTIFNOTONLINE,
                             s.type, reinterpret_cast<intptr_t>(xs), k);
    }
    if (packed) KxSendMsgA3(obj, KxACONSTRM_FREEPACKEDVALUES, 0, 0, packed);
    return answer;
}

// Growing that fails keeps the old curves and answers 0.
int64_t ackeyfrChangeNumVals(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    int64_t m = reinterpret_cast<intptr_t>(args);
    if (m < 0 || m > INT32_MAX) KX_FAIL("kxackeyfr", __LINE__, 0, "kxackeyfr: bad value count %lld", (long long)m);
    if (m == s.n) return 1;
    void** grown = nullptr;
    if (m > s.n && d->curves) {
        grown = static_cast<void**>(KxAllocMem(uint64_t(m) * sizeof(void*), KxMEMF_CLEAR));
        if (!grown) return 0;
    }
    if (d->origval && !KxSendMsgA3(d->origval, KxACONSTRM_CHANGENUMVALS, p1, p2, args)) {
        if (grown) KxFreeMem(grown);
        return 0;
    }
    if (d->curves) {
        if (m < s.n) {
            for (int32_t i = int32_t(m); i < s.n; i++)
                ackeyfrRelease(d->curves[i]);
            if (m == 0) {
                KxFreeMem(d->curves);
                d->curves = nullptr;
            }
        } else {
            memcpy(grown, d->curves, size_t(s.n) * sizeof(void*));
            KxFreeMem(d->curves);
            d->curves = grown;
        }
    }
    return KxInheritA3(cl, obj, KxACONSTRM_CHANGENUMVALS, p1, p2, args);
}

int64_t ackeyfrDelSelected(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    if (!args) return 0;
    if (d->origval && !KxSendMsgA3(d->origval, KxACONSTRM_DELSELECTEDPOINTS, p1, p2, args)) return 0;
    const auto* flags = static_cast<const uint8_t*>(args);
    if (d->curves)
        for (int32_t i = 0; i < s.n; i++)
            if (flags[i] && d->curves[i]) {
                ackeyfrRelease(d->curves[i]);
                d->curves[i] = nullptr;
            }
    int32_t removed = d->curves ? KxArrRemoveSelected(reinterpret_cast<void**>(&d->curves), flags, s.n,
                                                      int32_t(sizeof(void*)))
                                : 0;
    if (!d->curves) {
        for (int32_t i = 0; i < s.n; i++)
            if (flags[i]) removed++;
    }
    if (!removed) return 0;
    return KxInheritA3(cl, obj, KxACONSTRM_DELSELECTEDPOINTS, p1, p2, args);
}

int64_t ackeyfrDelByIndex(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    int64_t index = reinterpret_cast<intptr_t>(args);
    if (index < 0 || index >= s.n) return 0;
    if (d->origval && !KxSendMsgA3(d->origval, KxACONSTRM_DELPOINTBYINDEX, p1, p2, args)) return 0;
    if (d->curves) {
        void* gone = d->curves[index];
        if (!KxArrRemove(reinterpret_cast<void**>(&d->curves), int32_t(index), s.n, int32_t(sizeof(void*)))) return 0;
        ackeyfrRelease(gone);
    }
    return KxInheritA3(cl, obj, KxACONSTRM_DELPOINTBYINDEX, p1, p2, args);
}

int64_t ackeyfrAssignByIndex(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    int64_t to = reinterpret_cast<intptr_t>(args);
    if (p1 < 0 || p1 >= s.n || to < 0 || to >= s.n) return 0;
    if (d->curves && p1 != to) {
        ackeyfrRelease(d->curves[to]);
        d->curves[to] = nullptr;
        if (void* from = d->curves[p1]) {
            d->curves[to] = reinterpret_cast<void*>(KxSendMsgA3(from, KxRM_COPY, 0, 0, nullptr));
            if (d->curves[to]) KxSendMsgA3(d->curves[to], KxRM_REF, 0, 0, nullptr);
        }
    }
    if (d->origval) KxSendMsgA3(d->origval, KxACONSTRM_ASSIGNPOINTBYINDEX, p1, p2, args);
    return KxInheritA3(cl, obj, KxACONSTRM_ASSIGNPOINTBYINDEX, p1, p2, args);
}

int64_t ackeyfrInsertByIndex(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    int64_t k = reinterpret_cast<intptr_t>(args);
    if (k < 0 || k > s.n) return 0;
    if (!KxArrInsert(reinterpret_cast<void**>(&d->curves), int32_t(k), nullptr, s.n, int32_t(sizeof(void*))))
        return 0;
    if (d->origval) KxSendMsgA3(d->origval, KxACONSTRM_INSERTPOINTBYINDEX, p1, p2, args);
    return KxInheritA3(cl, obj, KxACONSTRM_INSERTPOINTBYINDEX, p1, p2, args);
}

int64_t ackeyfrScaleTimeKeys(AcKeyfrData* d, int32_t n, int64_t p1, KxMsgArgs args) {
    if (!d->curves) return 1;
    for (int32_t i = 0; i < n; i++) {
        if (!d->curves[i]) continue;
        KxSendMsgA3(d->curves[i], KxACONSTR_CURVM_SCALEPOINTSX, p1, 0, args);
        KxSendMsgA3(d->curves[i], KxACONSTR_CURVM_SETMINMAX, 0, 0, nullptr);
    }
    return 1;
}

int64_t ackeyfrApplyOrigVal(KxClass* cl, void* obj, KxMsgArgs args) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    int32_t active = 0;
    KxInherit(cl, obj, KxRM_GET, KxACONSTRA_Active, &active, KxTAG_END);
    if (!d->origval || !active) return 0;
    return KxSendMsgA3(d->origval, KxACONSTRM_EVALUATE, 0, 0, args);
}

int64_t ackeyfrOrigValFromCurves(KxClass* cl, void* obj) {
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    if (s.relative || !d->origval) return 0;
    auto* orig = reinterpret_cast<uint8_t*>(KxSendMsgA3(d->origval, KxACASSIGNM_GETVALUES, 0, 0, nullptr));
    if (!orig) return 0;
    if (!d->curves) return 1;
    int32_t comps = s.type == 2 ? 1 : (s.type == 6 || s.type == 11) ? 4 : (s.type == 8 || s.type == 10) ? 3 : 0;
    if (s.list && s.type != 10) comps = 0;
    for (int32_t i = 0; comps && i < s.n; i++) {
        if (!d->curves[i]) continue;
        double v[12];
        ackeyfrCurveAt(d->curves[i], comps, d->time, v);
        memcpy(orig + int64_t(i) * s.size, v, sizeof(double) * size_t(comps));
    }
    return 1;
}

int64_t ackeyfrGetCurve(AcKeyfrData* d, int32_t n, KxMsgArgs args) {
    int64_t index = reinterpret_cast<intptr_t>(args);
    if (!d->curves) return 0;
    if (index == -1) {
        for (int32_t i = 0; i < n; i++)
            if (d->curves[i]) return reinterpret_cast<intptr_t>(d->curves[i]);
        return 0;
    }
    if (index < 0 || index >= n) return 0;
    return reinterpret_cast<intptr_t>(d->curves[index]);
}

int64_t ackeyfrStepKey(AcKeyfrData* d, int32_t n, KxMsgArgs args, bool next) {
    auto* t = static_cast<double*>(args);
    if (!t || !d->curves) return 0;
    double best = next ? 1e10 : -1e7;
    bool found = false;
    for (int32_t i = 0; i < n; i++) {
        if (!d->curves[i]) continue;
        double x = *t;
        if (!KxSendMsgA3(d->curves[i], next ? KxACONSTR_CURVM_GETNEXTPOINTBYX : KxACONSTR_CURVM_GETPREVPOINTBYX, 0,
                         0, &x))
            continue;
        if (next ? x < best : x > best) {
            best = x;
            found = true;
        }
    }
    if (!found) return 0;
    *t = best;
    return 1;
}

// One point of one sub-curve of one value's curve, for grouping keys by time.
struct AcKeyfrKnot {
    uint8_t kind;
    double x;
    int32_t value, component, index;
};

// Selects the keys of the g-th time key (keys at nearly the same time, counted over all curves); with
// the separate flag, keys of another kind start a group of their own. -> number of the last group.
int64_t ackeyfrSelectKnot(AcKeyfrData* d, int32_t n, int64_t separate, KxMsgArgs args) {
    int64_t g = reinterpret_cast<intptr_t>(args);
    if (!d->curves) return 0;
    std::vector<AcKeyfrKnot> knots;
    double tolerance = 0.0;
    for (int32_t v = 0; v < n; v++) {
        void* curve = d->curves[v];
        if (!curve) continue;
        int32_t comps = 1;
        double tol = 0.0, minX = 0.0, maxX = 0.0;
        KxGetAttrs(curve, KxACONSTR_CURVA_NCurves, &comps, KxACONSTR_CURVA_NewKeyTolerance, &tol,
                   KxACONSTR_CURVA_MinX, &minX, KxACONSTR_CURVA_MaxX, &maxX, KxTAG_END);
        tolerance = tol * (maxX - minX);
        for (int32_t c = 0; c < comps && c < 12; c++) {
            KxList* list = nullptr;
            KxGetAttrs(curve, KxACONSTR_CURVA_Points + uint32_t(c), &list, KxTAG_END);
            if (!list) continue;
            int32_t index = 0;
            for (auto* p = reinterpret_cast<KxAcCurvePoint*>(list->head); p && p->succ; p = p->succ)
                knots.push_back({p->kind, p->x, v, c, index++});
        }
    }
    std::stable_sort(knots.begin(), knots.end(), [separate](const AcKeyfrKnot& a, const AcKeyfrKnot& b) {
        if (separate && a.kind != b.kind) return a.kind < b.kind;
        return a.x < b.x;
    });
    if (knots.empty()) return 0;
    int64_t group = 0;
    const AcKeyfrKnot* first = &knots[0];
    for (const AcKeyfrKnot& k : knots) {
        // The first key is compared with itself too: a tolerance of 0 numbers the groups from 1.
        if ((separate && k.kind != first->kind) || std::fabs(k.x - first->x) >= tolerance) {
            group++;
            first = &k;
        }
        if (group == g) KxSendMsgA3(d->curves[k.value], KxACONSTR_CURVM_SELECTBYINDEX, k.component, 0,
                                    KxArgWord(k.index));
    }
    return group;
}

int64_t ackeyfrNewTime(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxACONSTRM_NEWTIME, p1, p2, args)) return 0;
    if (args) ackeyfrDataOf(cl, obj)->time = *static_cast<const double*>(args);
    return 1;
}

void* ackeyfrFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}

int64_t ackeyfrWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = ackeyfrFileOf(args);
    if (!file) KX_FAIL("kxackeyfr", __LINE__, 0, "kxackeyfr: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    auto word = [&](int64_t v) {
        return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(v))) != 0;
    };
    for (int32_t i = 0; i < s.n; i++) {
        void* curve = d->curves ? d->curves[i] : nullptr;
        if (!word(curve ? 1 : 0)) return 0;
        if (curve && !KxSendMsgA3(curve, KxRM_WRITE, 0, 0, args)) return 0;
    }
    if (!word(d->origval ? 1 : 0)) return 0;
    if (d->origval && !KxSendMsgA3(d->origval, KxRM_WRITE, 0, 0, args)) return 0;
    return 1;
}

// The value count comes from the stream: the array grows only as curves are actually read.
int64_t ackeyfrRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = ackeyfrFileOf(args);
    if (!file) KX_FAIL("kxackeyfr", __LINE__, 0, "kxackeyfr: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    AcKeyfrShape s = ackeyfrShapeOf(cl, obj);
    ackeyfrReleaseCurves(d, s.n);
    int32_t capacity = 0;
    for (int32_t i = 0; i < s.n; i++) {
        int16_t w = 0;
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
        if (i >= capacity) {
            int32_t grow = capacity ? (capacity > s.n / 2 ? s.n : capacity * 2) : (s.n < 64 ? s.n : 64);
            auto** bigger = static_cast<void**>(KxAllocMem(uint64_t(grow) * sizeof(void*), KxMEMF_CLEAR));
            if (!bigger) return 0;
            if (d->curves) {
                memcpy(bigger, d->curves, size_t(capacity) * sizeof(void*));
                KxFreeMem(d->curves);
            }
            d->curves = bigger;
            capacity = grow;
        }
        if (!w) continue;
        void* curve = KxObjectLoad(nullptr, KxTAG_MORE, args);
        if (!curve) return 0;
        KxSendMsgA3(curve, KxRM_REF, 0, 0, nullptr);
        d->curves[i] = curve;
    }
    if (d->curves && capacity < s.n) return 0;
    int16_t w = 0;
    if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
    if (!w) return 1;
    void* orig = KxObjectLoad(nullptr, KxTAG_MORE, args);
    if (!orig) return 0;
    KxSendMsgA3(orig, KxRM_REF, 0, 0, nullptr);
    ackeyfrRelease(d->origval);
    d->origval = orig;
    return 1;
}

int64_t ackeyfrFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxAcIconRelease(&ackeyfrIcon);
    return 1;
}

int64_t ackeyfrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return ackeyfrCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return ackeyfrFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            ackeyfrIcon = nullptr;
            ackeyfrCounter = 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxACONSTRM_MATCHESKIND: return args ? 1 : 0;
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    AcKeyfrData* d = ackeyfrDataOf(cl, obj);
    auto n = [&]() { return ackeyfrShapeOf(cl, obj).n; };
    switch (method) {
    case KxRM_DELETE: return ackeyfrDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return ackeyfrSet(cl, obj, args);
    case KxRM_GET: return ackeyfrGet(cl, obj, args);
    case KxRM_READ: return ackeyfrRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return ackeyfrWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return ackeyfrCopy(cl, obj, p1, p2, args);
    case KxACKEYFRM_GETCURVE: return ackeyfrGetCurve(d, n(), args);
    case KxACKEYFRM_SELECTRANGE: ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_SELECTRANGE, p1, p2, args); return 1;
    case KxACKEYFRM_SHIFTTOORIGINY: ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_SHIFTTOORIGINY, 0, 0, args); return 1;
    case KxACKEYFRM_ORIGVALFROMCURVES: return ackeyfrOrigValFromCurves(cl, obj);
    case KxACKEYFRM_MIRROR: ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_MIRRORY, 0, 0, args); return 1;
    case KxACONSTRM_EVALUATE: return ackeyfrEvaluate(cl, obj, p1, p2, args);
    case KxACONSTRM_CHANGENUMVALS: return ackeyfrChangeNumVals(cl, obj, p1, p2, args);
    case KxACONSTRM_DELSELECTEDPOINTS: return ackeyfrDelSelected(cl, obj, p1, p2, args);
    case KxACONSTRM_DELPOINTBYINDEX: return ackeyfrDelByIndex(cl, obj, p1, p2, args);
    case KxACONSTRM_ASSIGNPOINTBYINDEX: return ackeyfrAssignByIndex(cl, obj, p1, p2, args);
    case KxACONSTRM_INSERTPOINTBYINDEX: return ackeyfrInsertByIndex(cl, obj, p1, p2, args);
    case KxACONSTRM_SCALETIMEKEYS: return ackeyfrScaleTimeKeys(d, n(), p1, args);
    case KxACONSTRM_STOREVALUES: return ackeyfrStoreValues(cl, obj, p1, p2, args, false);
    case KxACONSTRM_STOREVALUESFORCED: return ackeyfrStoreValues(cl, obj, p1, p2, args, true);
    case KxACONSTRM_ENUMCURVES:
        if (!p1) KX_FAIL("kxackeyfr", __LINE__, 0, "kxackeyfr: no object to enumerate with");
        return KxSendMsg3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(d->curves), n(),
                          KxACONSTRA_Values, ackeyfrOrigValues(d), KxTAG_MORE, args);
    case KxACONSTRM_APPLYORIGVAL: return ackeyfrApplyOrigVal(cl, obj, args);
    case KxACONSTRM_SETORIGVAL: return ackeyfrSetOrigVal(cl, obj, args);
    case KxACONSTRM_UNSELECTALL: ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_UNSELECTALL, 0, 0, nullptr); return 1;
    case KxACONSTRM_TRANSLATESELECTEDTIMEKEYS:
        ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_TRANSLATESELECTEDXFREE, 0, 0, args);
        return 1;
    case KxACONSTRM_SETSELECTEDKEYS: ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_SETSELECTEDX, 0, 0, args); return 1;
    case KxACONSTRM_NEWTIME: return ackeyfrNewTime(cl, obj, p1, p2, args);
    case KxACONSTRM_SELECTKNOT: return ackeyfrSelectKnot(d, n(), p1, args);
    case KxACONSTRM_NEXTTIMEKEY: return ackeyfrStepKey(d, n(), args, true);
    case KxACONSTRM_PREVTIMEKEY: return ackeyfrStepKey(d, n(), args, false);
    case 2311023: return 1;
    case KxACONSTRM_DELSELECTEDKNOTS:
        ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_DELETESELECTEDPOINTS, 0, 0, nullptr);
        return 1;
    case KxACONSTRM_SHARPENSELECTEDKNOTS:
        ackeyfrEachCurve(d, n(), KxACONSTR_CURVM_SETSELECTEDTYPE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(1)));
        return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAcKeyfrClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACKEYFR)) return 1;
    if (!KxRegisterAConstrClass(app)) return 0;
    if (!KxRegisterAcAssignClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACONSTR, KxCLID_ACKEYFR, ackeyfrDispatcher, int32_t(sizeof(AcKeyfrData)),
                      KxRCA_Name, "kxackeyfr", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxackeyfr", __LINE__, 0, "kxackeyfr: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACKEYFR), int32_t(KxCLID_ACONSTR));
    return 1;
}
