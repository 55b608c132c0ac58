// kxacassign: value-holding constraint: stored values replace the tag's values.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxcolor.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kxacint.h"

namespace {
struct AcAssignData {
    void* values; // value count x value size bytes, owned; null when empty
};

void* acassignIcon = nullptr;
KxIconData acassignIconData = {"kxcode/clchoreography", nullptr};

struct AcAssignShape {
    int32_t n;
    int32_t type;
    int32_t skip;
    int32_t list;
    int32_t size;
};

AcAssignShape acassignShapeOf(KxClass* cl, void* obj) {
    AcAssignShape s = {};
    KxInherit(cl, obj, KxRM_GET, KxACONSTRA_NumVals, &s.n, KxACONSTRA_Type, &s.type, KxACONSTRA_ArraySkip, &s.skip,
              KxACONSTRA_List, &s.list, KxTAG_END);
    if (s.n < 0) s.n = 0;
    s.size = kxAcPackedWidth(s.type);
    return s;
}

inline AcAssignData* acassignDataOf(KxClass* cl, void* obj) {
    return static_cast<AcAssignData*>(KxInstData(cl, obj));
}

uint64_t acassignBytes(const AcAssignShape& s) {
    return uint64_t(s.n) * uint64_t(s.size);
}

// Copies from the given address unless it is the array itself; allocates (not cleared) when needed.
bool acassignTakeValues(AcAssignData* d, const AcAssignShape& s, const void* from) {
    if (!from || from == d->values) return true;
    uint64_t bytes = acassignBytes(s);
    if (!bytes) return true;
    if (!d->values) d->values = KxAllocMem(bytes, 0);
    if (!d->values) return false;
    memcpy(d->values, from, bytes);
    return true;
}

int64_t acassignCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    AcAssignData* d = acassignDataOf(cl, created);
    d->values = nullptr;
    auto* tags = static_cast<KxTagItem*>(args);
    if (KxTagItem* t = tags ? KxTagFind(KxACONSTRA_Values, tags) : nullptr)
        acassignTakeValues(d, acassignShapeOf(cl, created), reinterpret_cast<const void*>(t->value));
    return reinterpret_cast<intptr_t>(created);
}

int64_t acassignDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    if (d->values) KxFreeMem(d->values);
    d->values = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t acassignSet(KxClass* cl, void* obj, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxACONSTRA_Values) {
            if (!acassignTakeValues(d, acassignShapeOf(cl, obj), reinterpret_cast<const void*>(item->value)))
                continue;
            KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMM_CHANGED, item->tag, item->value, notice);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t acassignGet(KxClass* cl, void* obj, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Icon && item->value) {
            *reinterpret_cast<void**>(item->value) = kxAcIconFetch(&acassignIcon, &acassignIconData);
            continue;
        }
        if (item->tag == KxACONSTRA_Values && item->value) {
            *reinterpret_cast<void**>(item->value) = d->values;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t acassignCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    AcAssignData* src = acassignDataOf(cl, obj);
    AcAssignData* dst = acassignDataOf(cl, copy);
    dst->values = nullptr;
    AcAssignShape s = acassignShapeOf(cl, obj);
    if (src->values && acassignBytes(s)) {
        dst->values = KxAllocMem(acassignBytes(s), KxMEMF_CLEAR);
        if (dst->values) memcpy(dst->values, src->values, acassignBytes(s));
    }
    return reinterpret_cast<intptr_t>(copy);
}

void* acassignGetValues(KxClass* cl, void* obj) {
    AcAssignData* d = acassignDataOf(cl, obj);
    if (d->values) return d->values;
    AcAssignShape s = acassignShapeOf(cl, obj);
    if (acassignBytes(s)) d->values = KxAllocMem(acassignBytes(s), KxMEMF_CLEAR);
    return d->values;
}

// The double or three doubles right after a list node's header.
inline uint8_t* acassignNodeValue(KxNode* node) {
    return reinterpret_cast<uint8_t*>(node) + sizeof(KxNode);
}

int64_t acassignStoreValues(KxClass* cl, void* obj, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    if (!d->values) {
        if (!acassignBytes(s)) return 1;
        d->values = KxAllocMem(acassignBytes(s), 0);
        if (!d->values) return 0;
    }
    if (!args) return 1;
    auto* values = static_cast<uint8_t*>(d->values);
    if (s.list) {
        if (s.type != 8 && s.type != 10) return 1;
        int32_t i = 0;
        for (KxNode* node = static_cast<KxList*>(args)->head; node && node->succ && i < s.n; node = node->succ, i++)
            memcpy(values + int64_t(i) * s.size, acassignNodeValue(node), 3 * sizeof(double));
        return 1;
    }
    if (!kxAcBufferWidth(s.type) || !s.size) {
        KxErrPos("kxacassign", __LINE__);
        Kx_Error("Type %d not supported", s.type);
        return 1;
    }
    const auto* src = static_cast<const uint8_t*>(args);
    for (int32_t i = 0; i < s.n; i++)
        kxAcPackOne(values + int64_t(i) * s.size, s.type, src + int64_t(i) * s.skip);
    return 1;
}

int64_t acassignEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxACONSTRM_EVALUATE, p1, p2, args)) return 0;
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    if (!d->values || !args) return reinterpret_cast<intptr_t>(args);
    const auto* values = static_cast<const uint8_t*>(d->values);
    if (!s.list) {
        auto* dst = static_cast<uint8_t*>(args);
        for (int32_t i = 0; i < s.n; i++)
            kxAcUnpackOne(dst + int64_t(i) * s.skip, s.type, values + int64_t(i) * s.size);
        return reinterpret_cast<intptr_t>(args);
    }
    int32_t i = 0;
    for (KxNode* node = static_cast<KxList*>(args)->head; node && node->succ && i < s.n; node = node->succ, i++) {
        if (s.type == 2) memcpy(acassignNodeValue(node), values + int64_t(i) * s.size, sizeof(double));
        if (s.type == 10) memcpy(acassignNodeValue(node), values + int64_t(i) * s.size, 3 * sizeof(double));
    }
    return reinterpret_cast<intptr_t>(args);
}

int64_t acassignChangeNumVals(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    int64_t m = reinterpret_cast<intptr_t>(args);
    if (m < 0 || m > INT32_MAX) KX_FAIL("kxacassign", __LINE__, 0, "kxacassign: bad value count %lld", (long long)m);
    uint64_t oldBytes = acassignBytes(s);
    uint64_t newBytes = uint64_t(m) * uint64_t(s.size);
    if (newBytes != oldBytes || !d->values) {
        void* grown = newBytes ? KxAllocMem(newBytes, KxMEMF_CLEAR) : nullptr;
        if (newBytes && !grown) return 0;
        if (grown && d->values) memcpy(grown, d->values, oldBytes < newBytes ? oldBytes : newBytes);
        if (d->values) KxFreeMem(d->values);
        d->values = grown;
    }
    return KxInheritA3(cl, obj, KxACONSTRM_CHANGENUMVALS, p1, p2, args);
}

int64_t acassignDelSelected(KxClass* cl, void* obj, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    if (!args || !d->values || !s.size) return 0;
    int32_t removed = KxArrRemoveSelected(&d->values, static_cast<const uint8_t*>(args), s.n, s.size);
    if (removed > 0) KxInherit(cl, obj, KxRM_SET, KxACONSTRA_NumVals, s.n - removed, KxTAG_END);
    return removed;
}

int64_t acassignDelByIndex(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    int64_t index = reinterpret_cast<intptr_t>(args);
    if (index < 0 || index >= s.n || !s.size) return 0;
    if (d->values && !KxArrRemove(&d->values, int32_t(index), s.n, s.size)) return 0;
    return KxInheritA3(cl, obj, KxACONSTRM_DELPOINTBYINDEX, p1, p2, args);
}

int64_t acassignAssignByIndex(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    int64_t to = reinterpret_cast<intptr_t>(args);
    if (p1 < 0 || p1 >= s.n || to < 0 || to >= s.n || !d->values) return 0;
    auto* values = static_cast<uint8_t*>(d->values);
    memmove(values + to * s.size, values + p1 * s.size, size_t(s.size));
    return 1;
}

// The mean of two packed values a and b into out.
void acassignMean(uint8_t* out, int32_t type, const uint8_t* a, const uint8_t* b) {
    switch (type) {
    case 1:
    case 21: {
        int32_t x = 0, y = 0;
        memcpy(&x, a, 4);
        memcpy(&y, b, 4);
        auto m = int32_t((double(x) + double(y)) * 0.5);
        memcpy(out, &m, 4);
        return;
    }
    case 17: out[0] = uint8_t(int32_t((double(a[0] != 0) + double(b[0] != 0)) * 0.5)); return;
    default: break;
    }
    int32_t n = kxAcComponents(type);
    double x[12], y[12], m[12];
    kxAcToDoubles(x, type, a);
    kxAcToDoubles(y, type, b);
    for (int32_t k = 0; k < n; k++)
        m[k] = (x[k] + y[k]) * 0.5;
    kxAcFromDoubles(out, type, m);
}

int64_t acassignInsertByIndex(KxClass* cl, void* obj, KxMsgArgs args) {
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    int64_t k = reinterpret_cast<intptr_t>(args);
    if (k < 0 || k > s.n || !s.size) return 0;
    if (!KxArrInsert(&d->values, int32_t(k), nullptr, s.n, s.size)) return 0;
    KxInherit(cl, obj, KxRM_SET, KxACONSTRA_NumVals, s.n + 1, KxTAG_END);
    if (!kxAcComponents(s.type)) {
        KxErrPos("kxacassign", __LINE__);
        Kx_Error("Invalid type %d", s.type);
        return 1;
    }
    auto* values = static_cast<uint8_t*>(d->values);
    uint8_t* slot = values + k * s.size;
    if (s.n == 0) return 1; // nothing to copy from: the new value stays cleared
    if (k == 0)
        memcpy(slot, slot + s.size, size_t(s.size));
    else if (k < s.n - 1)
        acassignMean(slot, s.type, slot - s.size, slot + s.size);
    else
        memcpy(slot, slot - s.size, size_t(s.size));
    return 1;
}

// One value of the stored form; false when the item fails. Unsupported types are reported and skipped.
bool acassignFileValue(void* file, int32_t type, uint8_t* v, bool write) {
    switch (type) {
    case 1:
    case 21:
    case 17: {
        int32_t l = 0;
        if (write) {
            if (type == 17)
                l = v[0];
            else
                memcpy(&l, v, 4);
            return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(l))) != 0;
        }
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &l)) return false;
        if (type == 17)
            v[0] = l ? 1 : 0;
        else
            memcpy(v, &l, 4);
        return true;
    }
    case 2: return KxSendMsgA3(file, write ? KxFM_WRITEFLOAT : KxFM_READFLOAT, 0, 0, v) != 0;
    case 6:
        return write ? KxColorWrite(reinterpret_cast<KxFLOATCOLOR*>(v), file) != 0
                     : KxColorRead(reinterpret_cast<KxFLOATCOLOR*>(v), file) != 0;
    case 8:
        return write ? KxColor3Write(reinterpret_cast<KxFLOATCOLOR3*>(v), file) != 0
                     : KxColor3Read(reinterpret_cast<KxFLOATCOLOR3*>(v), file) != 0;
    case 10:
        return write ? KxVectorWrite(reinterpret_cast<KxVECTOR*>(v), file) != 0
                     : KxVectorRead(reinterpret_cast<KxVECTOR*>(v), file) != 0;
    case 11:
        return write ? KxVector4Write(reinterpret_cast<KxVECTOR4*>(v), file) != 0
                     : KxVector4Read(reinterpret_cast<KxVECTOR4*>(v), file) != 0;
    case 19: {
        auto* vs = reinterpret_cast<KxVECTOR*>(v);
        return write ? KxVectorWrite(&vs[0], file) && KxVectorWrite(&vs[1], file)
                     : KxVectorRead(&vs[0], file) && KxVectorRead(&vs[1], file);
    }
    case 20:
        return write ? KxCsWrite(reinterpret_cast<KxCOORDSYS*>(v), file) != 0
                     : KxCsRead(reinterpret_cast<KxCOORDSYS*>(v), file) != 0;
    default:
        KxErrPos("kxacassign", __LINE__);
        Kx_Error("Type %d not supported", type);
        return true;
    }
}

void* acassignFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}

int64_t acassignWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = acassignFileOf(args);
    if (!file) KX_FAIL("kxacassign", __LINE__, 0, "kxacassign: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    AcAssignShape s = acassignShapeOf(cl, obj);
    auto* values = static_cast<uint8_t*>(acassignGetValues(cl, obj));
    if (s.n && s.size && !values) return 0;
    for (int32_t i = 0; i < s.n; i++) {
        alignas(double) uint8_t v[128] = {};
        memcpy(v, values + int64_t(i) * s.size, size_t(s.size) <= sizeof v ? size_t(s.size) : sizeof v);
        if (!acassignFileValue(file, s.type, v, true)) return 0;
    }
    return 1;
}

// The count comes from the stream: the array grows with what is actually read, never ahead of it.
int64_t acassignRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = acassignFileOf(args);
    if (!file) KX_FAIL("kxacassign", __LINE__, 0, "kxacassign: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    AcAssignData* d = acassignDataOf(cl, obj);
    AcAssignShape s = acassignShapeOf(cl, obj);
    if (d->values) KxFreeMem(d->values);
    d->values = nullptr;
    if (s.n <= 0 || !s.size) return 1;
    if (size_t(s.size) > 128) KX_FAIL("kxacassign", __LINE__, 0, "Type %d not supported", s.type);
    uint8_t* values = nullptr;
    int64_t capacity = 0;
    for (int32_t i = 0; i < s.n; i++) {
        alignas(double) uint8_t v[128] = {};
        if (!acassignFileValue(file, s.type, v, false)) {
            if (values) KxFreeMem(values);
            return 0;
        }
        if (i >= capacity) {
            int64_t grow = capacity ? capacity * 2 : 16;
            if (grow > s.n) grow = s.n;
            auto* bigger = static_cast<uint8_t*>(KxAllocMem(uint64_t(grow) * uint64_t(s.size), KxMEMF_CLEAR));
            if (!bigger) {
                if (values) KxFreeMem(values);
                return 0;
            }
            if (values) {
                memcpy(bigger, values, size_t(capacity) * size_t(s.size));
                KxFreeMem(values);
            }
            values = bigger;
            capacity = grow;
        }
        memcpy(values + int64_t(i) * s.size, v, size_t(s.size));
    }
    d->values = values;
    return 1;
}

int64_t acassignEnumCurves(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!p1) KX_FAIL("kxacassign", __LINE__, 0, "kxacassign: no object to enumerate with");
    AcAssignShape s = acassignShapeOf(cl, obj);
    return KxSendMsg3(reinterpret_cast<void*>(p1), uint32_t(p2), 0, s.n, KxACONSTRA_Values,
                      acassignDataOf(cl, obj)->values, KxTAG_MORE, args);
}

int64_t acassignFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxAcIconRelease(&acassignIcon);
    return 1;
}

int64_t acassignDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return acassignCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return acassignFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) acassignIcon = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxACONSTRM_MATCHESKIND: return args ? 0 : 1;
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return acassignDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return acassignSet(cl, obj, args);
    case KxRM_GET: return acassignGet(cl, obj, args);
    case KxRM_READ: return acassignRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return acassignWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return acassignCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: KX_FAIL("kxacassign", __LINE__, 0, "Assign not implemented");
    case KxACASSIGNM_GETVALUES:
    case KxACONSTRM_GETVALUES: return reinterpret_cast<intptr_t>(acassignGetValues(cl, obj));
    case KxACONSTRM_EVALUATE: return acassignEvaluate(cl, obj, p1, p2, args);
    case KxACONSTRM_CHANGENUMVALS: return acassignChangeNumVals(cl, obj, p1, p2, args);
    case KxACONSTRM_DELSELECTEDPOINTS: return acassignDelSelected(cl, obj, args);
    case KxACONSTRM_DELPOINTBYINDEX: return acassignDelByIndex(cl, obj, p1, p2, args);
    case KxACONSTRM_ASSIGNPOINTBYINDEX: return acassignAssignByIndex(cl, obj, p1, args);
    case KxACONSTRM_INSERTPOINTBYINDEX: return acassignInsertByIndex(cl, obj, args);
    case KxACONSTRM_SCALETIMEKEYS: return 0;
    case KxACONSTRM_STOREVALUES: return acassignStoreValues(cl, obj, args);
    case KxACONSTRM_ENUMCURVES: return acassignEnumCurves(cl, obj, p1, p2, args);
    case KxACONSTRM_ISMODIFIER: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAcAssignClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACASSIGN)) return 1;
    if (!KxRegisterAConstrClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACONSTR, KxCLID_ACASSIGN, acassignDispatcher, int32_t(sizeof(AcAssignData)),
                      KxRCA_Name, "kxacassign", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacassign", __LINE__, 0, "kxacassign: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACASSIGN), int32_t(KxCLID_ACONSTR));
    return 1;
}
