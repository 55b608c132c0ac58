// kxkeyfr2: the stored form after the choreography list's, and the conversion of layouts up to version 9,
// whose choreographies kept bare curves, into constraint objects.
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxcolor.h"
#include "kx/kxcurveids.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kxkeyfr2int.h"

namespace {
constexpr int32_t kfrfMaxChors = 32767;
constexpr int64_t kfrfMaxValueBytes = int64_t(64) << 20;
constexpr int32_t kfrfMaxElemBytes = 4096;

void* kfrfFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}
bool kfrfPutWord(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) != 0;
}
bool kfrfPutLong(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool kfrfPutFloat(void* f, double v) {
    return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
bool kfrfGetWord(void* f, int16_t* v) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, v) != 0;
}
bool kfrfGetLong(void* f, int32_t* v) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}
bool kfrfGetFloat(void* f, double* v) {
    return KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, v) != 0;
}

int64_t kfrfFail(const char* what, int32_t v) {
    KxErrPos("kxkeyfr2", __LINE__);
    Kx_Error("kxkeyfr2: corrupted file, %s (version %d)", what, v);
    return 0;
}

void* kfrfLoad(void* file, KxMsgArgs args) {
    int64_t error = KxTagVal(static_cast<KxTagItem*>(args), KxRA_Error, 0);
    return KxObjectLoad(nullptr, KxRA_FileObject, file, KxRA_Error, error, KxTAG_END);
}

bool kfrfWriteRecord(void* f, KxMsgArgs args, const KxKeyframeTagRecord* r) {
    int32_t objects = KxNodeCount(&r->constraints);
    if (!kfrfPutWord(f, 1) || !kfrfPutLong(f, r->tag) || !kfrfPutLong(f, r->type) || !kfrfPutLong(f, r->arraySkip) ||
        !kfrfPutLong(f, r->index) || !kfrfPutLong(f, r->numVals) || !kfrfPutLong(f, objects) ||
        !kfrfPutLong(f, r->angleType) || !kfrfPutWord(f, r->tagFlags))
        return false;
    for (KxNode* n = r->constraints.head; n && n->succ; n = n->succ)
        if (!kfrfPutWord(f, 1) || !KxSendMsgA3(n, KxRM_WRITE, 0, 0, args)) return false;
    return kfrfPutWord(f, 0);
}

// Bytes an old base value element of the type takes once read.
int64_t kfrfReadBytes(int32_t type) {
    switch (type) {
    case 1:
    case 21: return 4;
    case 2: return 8;
    case 6: return 32;
    case 8:
    case 10: return 24;
    case 11: return 32;
    case 17: return 1;
    case 19: return 48;
    case 20: return 96;
    default: return 0;
    }
}

// Bytes of one packed value of the type: its size, never less than what reading one writes.
int64_t kfrfPackedBytes(int32_t type) {
    int64_t size = KxSizeofType(uint32_t(type));
    return size > kfrfReadBytes(type) ? size : kfrfReadBytes(type);
}

// Bytes of one stored element: the record's element size, at least one value of its type.
int64_t kfrfElemBytes(const KxKeyframeTagRecord* r) {
    int64_t typeSize = kfrfPackedBytes(r->type);
    return r->arraySkip > typeSize ? r->arraySkip : typeSize;
}

// Reads one old base value element of the record's type into at.
bool kfrfReadBaseElem(void* f, int32_t type, uint8_t* at) {
    switch (type) {
    case 1:
    case 21: return kfrfGetLong(f, reinterpret_cast<int32_t*>(at));
    case 2: return kfrfGetFloat(f, reinterpret_cast<double*>(at));
    case 6: return KxColorRead(reinterpret_cast<KxFLOATCOLOR*>(at), f) != 0;
    case 8: return KxColor3Read(reinterpret_cast<KxFLOATCOLOR3*>(at), f) != 0;
    case 10: return KxVectorRead(reinterpret_cast<KxVECTOR*>(at), f) != 0;
    case 11: return KxVector4Read(reinterpret_cast<KxVECTOR4*>(at), f) != 0;
    case 17: {
        int32_t v = 0;
        if (!kfrfGetLong(f, &v)) return false;
        *at = v ? 1 : 0;
        return true;
    }
    case 19:
        return KxVectorRead(reinterpret_cast<KxVECTOR*>(at), f) != 0 &&
               KxVectorRead(reinterpret_cast<KxVECTOR*>(at + sizeof(KxVECTOR)), f) != 0;
    case 20: return KxCsRead(reinterpret_cast<KxCOORDSYS*>(at), f) != 0;
    default: return true;
    }
}

// The original value of element h from the first curve of a converted choreography.
void kfrfOrigFromCurve(int32_t type, void* curve, uint8_t* at) {
    if (type == 10) {
        KxVECTOR v = {-1e10, -1e10, -1e10};
        KxSendMsgA3(curve, KxCURVM_TRANSFORM_V, 0, 0, &v);
        memcpy(at, &v, sizeof v);
    } else if (type == 11) {
        double v[4] = {-1e10, -1e10, -1e10, -1e10};
        KxSendMsgA3(curve, KxCURVM_TRANSFORM_V4, 0, 0, v);
        memcpy(at, v, sizeof v);
    }
}

void kfrfReleaseCurves(void** curves, int32_t n) {
    for (int32_t h = 0; curves && h < n; h++)
        if (curves[h]) KxSendMsgA3(curves[h], KxRM_UNREF, 0, 0, nullptr);
}

// Old layout: per old choreography one curve per element, then the base value.
bool kfrfConvert(void* obj, KxKeyframeData* d, void* f, KxMsgArgs args, KxKeyframeTagRecord* r, int32_t v) {
    int32_t objects = r->objectCount + 1;
    int64_t elem = kfrfElemBytes(r);
    int64_t bytes = elem * (r->numVals > 0 ? r->numVals : 1);
    bool relative = r->tagFlags & KxKFRF_RELATIVE;
    uint8_t* orig = relative ? nullptr : static_cast<uint8_t*>(KxAllocMem(uint64_t(bytes), KxMEMF_CLEAR));
    if (!relative && !orig) return false;
    void* lastKeyfr = nullptr;
    bool ok = true;
    r->objectCount = 0;
    for (int32_t chor = 1; ok && chor < objects; chor++) {
        auto** curves = static_cast<void**>(
            KxAllocMem(uint64_t(r->numVals > 0 ? r->numVals : 1) * sizeof(void*), KxMEMF_CLEAR));
        if (!curves) {
            ok = false;
            break;
        }
        for (int32_t h = 0; ok && h < r->numVals; h++) {
            int16_t mark = 0;
            if (!kfrfGetWord(f, &mark)) {
                ok = false;
                break;
            }
            if (!mark) continue;
            curves[h] = kfrfLoad(f, args);
            if (!curves[h]) {
                ok = false;
                break;
            }
            KxSendMsgA3(curves[h], KxRM_REF, 0, 0, nullptr);
            if (orig) kfrfOrigFromCurve(r->type, curves[h], orig + elem * h);
        }
        if (ok && chor < d->chorCount) {
            void* o = KxObjectCreate(KxCLID_ACKEYFR, KxRA_Name, kxKfrChorName(obj, chor), KxACONSTRA_NumVals,
                                     r->numVals, KxACONSTRA_List, (r->tagFlags & KxKFRF_LIST) ? 1 : 0,
                                     KxACONSTRA_Type, r->type, KxACONSTRA_ArraySkip, r->arraySkip, KxACONSTRA_Curves,
                                     curves, KxACONSTRA_IsQuaternionAngle, (r->tagFlags & KxKFRF_QUATERNION) ? 1 : 0,
                                     KxACONSTRA_AngleType, r->angleType, KxACONSTRA_Relative, relative ? 1 : 0,
                                     KxACONSTRA_ChorIndex, chor, KxTAG_END);
            if (o) {
                KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
                KxAddTail(&r->constraints, o);
                kxKfrChorsChanged();
                KxSetAttrs(o, KxACONSTRA_Keyframer, obj, KxTAG_END);
                r->objectCount++;
                lastKeyfr = o;
            }
            KxSendMsgA3(obj, KxCHRYM_SETCLID, chor, 0, KxArgWord(KxCLID_ACKEYFR));
        }
        // The constraint took its own references; what was loaded here is dropped.
        kfrfReleaseCurves(curves, r->numVals);
        KxFreeMem(curves);
    }
    uint8_t* base = ok ? static_cast<uint8_t*>(KxAllocMem(uint64_t(bytes), KxMEMF_CLEAR)) : nullptr;
    if (ok && !base) ok = false;
    // The assign constraint takes its values packed, one value of the type after the other.
    int64_t packed = kfrfPackedBytes(r->type);
    for (int32_t h = 0; ok && h < r->numVals; h++)
        ok = kfrfReadBaseElem(f, r->type, base + packed * h);
    if (ok) {
        void* o = KxObjectCreate(KxCLID_ACASSIGN, KxRA_Name, kxKfrChorName(obj, 0), KxACONSTRA_NumVals, r->numVals,
                                 KxACONSTRA_List, (r->tagFlags & KxKFRF_LIST) ? 1 : 0, KxACONSTRA_Type, r->type,
                                 KxACONSTRA_ArraySkip, r->arraySkip, KxACONSTRA_Values, base, KxACONSTRA_ChorIndex, 0,
                                 KxTAG_END);
        if (o) {
            KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
            KxAddHead(&r->constraints, o);
            kxKfrChorsChanged();
            KxSetAttrs(o, KxACONSTRA_Keyframer, obj, KxTAG_END);
            r->objectCount++;
        }
        KxSendMsgA3(obj, KxCHRYM_SETCLID, 0, 0, KxArgWord(KxCLID_ACASSIGN));
        if (!relative && orig && lastKeyfr) KxSendMsgA3(lastKeyfr, KxACONSTRM_SETORIGVAL, 0, 0, orig);
    }
    KxFreeMem(base);
    KxFreeMem(orig);
    (void)v;
    return ok;
}

// One record of version v after its leading word; appended to animatedAttrs even when it fails part-way.
bool kfrfReadRecord(void* obj, KxKeyframeData* d, void* f, KxMsgArgs args, int32_t v) {
    int32_t tag = 0, type = 0, skip = 0, l = 0;
    int16_t w = 0;
    if (!kfrfGetLong(f, &tag) || !kfrfGetLong(f, &type) || !kfrfGetLong(f, &skip)) return false;
    auto* r = static_cast<KxKeyframeTagRecord*>(KxAllocMem(sizeof(KxKeyframeTagRecord), KxMEMF_CLEAR));
    if (!r) return false;
    KxNewList(&r->constraints);
    r->tag = KxTTagConvertOldId(uint32_t(tag));
    r->type = type;
    r->arraySkip = skip;
    r->baseLevel = KxKFR_BASEINVALID;
    uint16_t flags = 0;
    bool ok = true;
    auto flagWord = [&](uint16_t bit) {
        if (!ok || !(ok = kfrfGetWord(f, &w))) return;
        if (w) flags |= bit;
    };
    if (v < 10 && (ok = kfrfGetLong(f, &l)) && l) flags |= KxKFRF_QUATERNION;
    if (ok && v < 3) ok = kfrfGetLong(f, &l);
    if (ok && v >= 1) {
        ok = kfrfGetLong(f, &r->index);
    } else if (ok) {
        r->index = -1;
        flags |= KxKFRF_USEFREQUENCY | KxKFRF_USEWEIGHT;
    }
    if (v >= 1 && v <= 9) {
        flagWord(KxKFRF_USEFREQUENCY);
        flagWord(KxKFRF_USEWEIGHT);
    }
    if (ok) ok = kfrfGetLong(f, &r->numVals) && kfrfGetLong(f, &r->objectCount);
    if (v >= 4 && v <= 9) flagWord(KxKFRF_LIST);
    if (v >= 5 && v <= 9) flagWord(KxKFRF_RELATIVE);
    if (v >= 7 && v <= 9) flagWord(KxKFRF_PERPOINT);
    if (ok && v >= 8) ok = kfrfGetLong(f, &r->angleType);
    if (ok && v >= 10 && (ok = kfrfGetWord(f, &w))) flags = uint16_t(w) & uint16_t(~(KxKFRF_WRITTEN | KxKFRF_OWNED));
    if (!ok) {
        KxFreeMem(r);
        return kfrfFail("tag record header", v);
    }
    int64_t elem = kfrfElemBytes(r);
    if (r->numVals < 0 || r->arraySkip < 0 || r->arraySkip > kfrfMaxElemBytes ||
        elem * int64_t(r->numVals) > kfrfMaxValueBytes || (v <= 9 && (r->objectCount < 0 || r->objectCount > kfrfMaxChors))) {
        KxFreeMem(r);
        return kfrfFail("tag record counts", v);
    }
    if (v < 13) {
        flags |= KxKFRF_ENABLED;
        if (r->numVals == 1) flags |= KxKFRF_BYVALUE;
    } else if (v == 13) {
        flags |= KxKFRF_ENABLED;
    }
    r->tagFlags = flags;
    KxAddTail(&d->animatedAttrs, r);
    if (v <= 9) {
        if (!kfrfConvert(obj, d, f, args, r, v)) return kfrfFail("old choreography curves", v);
        return true;
    }
    r->objectCount = 0;
    while (true) {
        if (!kfrfGetWord(f, &w)) return kfrfFail("constraint marker", v);
        if (!w) break;
        void* o = kfrfLoad(f, args);
        if (!o) return false;
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        KxAddTail(&r->constraints, o);
        kxKfrChorsChanged();
        KxSetAttrs(o, KxACONSTRA_Keyframer, obj, KxTAG_END);
        r->objectCount++;
    }
    return true;
}

void kfrfDropSlots(KxKeyframeData* d) {
    KxFreeMem(d->chorSlots);
    d->chorSlots = nullptr;
    if (d->chorObjects) {
        for (int32_t i = 0; i < d->chorCount; i++)
            if (d->chorObjects[i]) KxSendMsgA3(d->chorObjects[i], KxRM_UNREF, 0, 0, nullptr);
        KxFreeMem(d->chorObjects);
        d->chorObjects = nullptr;
    }
}

} // namespace

int64_t kxKfrWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kfrfFileOf(args);
    if (!f) KX_FAIL("kxkeyfr2", __LINE__, 0, "kxkeyfr2: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxKeyframeData* d = kxKfrData(obj);
    kxKfrSlots(obj, d);
    int32_t slots = d->chorSlots ? d->chorCount : 0;
    if (!kfrfPutLong(f, slots)) return 0;
    for (int32_t i = 0; i < slots; i++) {
        const KxKeyframeChorSlot& s = d->chorSlots[i];
        if (!kfrfPutFloat(f, s.time) || !kfrfPutWord(f, s.slotFlags) || !kfrfPutWord(f, s.inputSub) ||
            !kfrfPutLong(f, s.inputTag) || !kfrfPutLong(f, s.inputIndex))
            return 0;
    }
    for (KxNode* n = d->animatedAttrs.head; n && n->succ; n = n->succ)
        if (!kfrfWriteRecord(f, args, reinterpret_cast<KxKeyframeTagRecord*>(n))) return 0;
    if (!kfrfPutWord(f, 0)) return 0;
    if (!d->chorObjects) return kfrfPutWord(f, 0) ? 1 : 0;
    if (!kfrfPutWord(f, 1)) return 0;
    for (int32_t i = 0; i < d->chorCount; i++) {
        void* o = d->chorObjects[i];
        if (!kfrfPutWord(f, o ? 1 : 0)) return 0;
        if (o && !KxSendMsgA3(o, KxRM_WRITE, 0, 0, args)) return 0;
    }
    return 1;
}

int64_t kxKfrRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kfrfFileOf(args);
    if (!f) KX_FAIL("kxkeyfr2", __LINE__, 0, "kxkeyfr2: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    KxKeyframeData* d = kxKfrData(obj);
    int32_t v = KxVersionForClid(int32_t(KxCLID_KEYFRAME2), static_cast<KxTagItem*>(args));
    kfrfDropSlots(d);
    int32_t superCount = 0;
    KxGetAttrs(obj, KxCHRYA_Count, &superCount, KxTAG_END);
    d->chorCount = superCount;
    int32_t stored = 0;
    if (!kfrfGetLong(f, &stored)) return kfrfFail("slot count", v);
    int32_t first = v <= 9 ? 1 : 0;
    int64_t slots = int64_t(stored) + first;
    if (stored < 0 || slots > superCount) return kfrfFail("slot count beyond the choreographies", v);
    if (superCount > 0) {
        d->chorSlots = static_cast<KxKeyframeChorSlot*>(
            KxAllocMem(uint64_t(superCount) * sizeof(KxKeyframeChorSlot), KxMEMF_CLEAR));
        if (!d->chorSlots) return 0;
        for (int32_t i = 0; i < superCount; i++) {
            d->chorSlots[i].inputSub = -1;
            d->chorSlots[i].inputIndex = -1;
        }
    }
    for (int32_t i = first; i < slots; i++) {
        KxKeyframeChorSlot& s = d->chorSlots[i];
        int16_t w = 0;
        int32_t l = 0;
        if (!kfrfGetFloat(f, &s.time)) return kfrfFail("slot", v);
        if (v > 1) {
            if (!kfrfGetWord(f, &w)) return kfrfFail("slot", v);
            s.slotFlags = uint16_t(w);
        }
        if (v > 5) {
            if (!kfrfGetWord(f, &s.inputSub) || !kfrfGetLong(f, &l) || !kfrfGetLong(f, &s.inputIndex))
                return kfrfFail("slot input", v);
            s.inputTag = int32_t(KxTTagConvertOldId(uint32_t(l)));
        }
        if (v < 15)
            KxSendMsgA3(obj, KxCHRYM_SETPARENTSENSITIVE, i, 0, KxArgWord((s.slotFlags & KxKFRS_OVERRIDE) ? 0 : 1));
    }
    int16_t more = 0;
    while (true) {
        if (!kfrfGetWord(f, &more)) return kfrfFail("record marker", v);
        if (!more) break;
        if (!kfrfReadRecord(obj, d, f, args, v)) return 0;
    }
    if (v <= 13) return 1;
    if (!kfrfGetWord(f, &more)) return kfrfFail("object table marker", v);
    if (!more) return 1;
    if (superCount <= 0) return kfrfFail("object table without choreographies", v);
    d->chorObjects = static_cast<void**>(KxAllocMem(uint64_t(superCount) * sizeof(void*), KxMEMF_CLEAR));
    if (!d->chorObjects) return 0;
    for (int32_t i = 0; i < superCount; i++) {
        if (!kfrfGetWord(f, &more)) return kfrfFail("object table entry", v);
        if (!more) continue;
        void* o = kfrfLoad(f, args);
        if (!o) return 0;
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        d->chorObjects[i] = o;
    }
    return 1;
}
