// Photon map model: a light holding the photons a photon pass left, edited like a point object, balanced
// and pre-filtered through the render side's photon map, stored with the project.
#include <cmath>
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kx/kxphoton.h"
#include "kx/kxprim.h"
#include "kx/kxsupp.h"
#include "kx/kxsuppids.h"
#include "kx/kxttagids.h"
#include "kxlightint.h"
#include "kxstreamfits.h"

namespace {

constexpr uint32_t phmMaxCount = 1u << 26; // more photons than one map holds

// Map flags.
constexpr uint8_t phmUNBALANCED = 0x1;
constexpr uint8_t phmPREFILTERED = 0x2;
constexpr uint8_t phmSHARPEN = 0x4;

struct PhmData {
    uint32_t count;
    KxPhoton* photons;
    int32_t sampling;
    double radius;
    double scale;
    uint8_t* selection;
    uint8_t flags;
    uint8_t sharpenSamples;
    void* cache;
    KxAllocator alloc; // of the cache, lent to the search structure
};

int64_t phmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry phmTexts[] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};
const char* const phmDefaultTexts[] = {"photon map", "photon map"};
const KxTagDescr phmTable[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};
const KxShapeRegFn phmPrerequisites[] = {KxRegisterFrPhotonMapClass, KxRegisterRememberClass, nullptr};
KxClassSetting phmSettings[] = {
    {"Stepping", KxPHMAPCA_Stepping, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
const KxLightClassInfo phmInfo = {{KxCLID_PHOTONMAPMODEL, "kxphmap", "photonmap", KxPHOTONMAPMODEL_VERSION,
                                   int32_t(sizeof(PhmData)), phmDispatcher, phmTexts, phmDefaultTexts,
                                   phmTable, "kxobj/clphmap", phmPrerequisites},
                                  2,
                                  true,
                                  phmSettings};
KxShapeClassState phmState;
int32_t phmStepping = 100; // the class setting "Stepping"

inline int64_t phmPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline PhmData* phmData(KxClass* cl, void* obj) {
    return static_cast<PhmData*>(KxInstData(cl, obj));
}

KxPhoton* phmAlloc(uint64_t n) {
    if (n == 0 || n > phmMaxCount) return nullptr;
    return static_cast<KxPhoton*>(KxAllocMem(n * sizeof(KxPhoton), KxMEMF_CLEAR));
}

void phmInvalidate(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT0, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT1, 0, 0, nullptr);
}

bool phmEnsureSelection(PhmData* d) {
    if (d->selection || d->count == 0) return d->selection != nullptr;
    d->selection = static_cast<uint8_t*>(KxAllocMem(d->count, KxMEMF_CLEAR));
    return d->selection != nullptr;
}

void phmDropSelection(PhmData* d) {
    KxFreeMem(d->selection);
    d->selection = nullptr;
}

KxVECTOR phmPos(const KxPhoton& p) {
    KxVECTOR v;
    photonPos(&v, &p);
    return v;
}

// Own attributes of SET and create (second pass); copied tells whether positions or records changed.
int64_t phmApply(KxClass* cl, void* obj, PhmData* d, KxMsgArgs args, bool creating, bool* copied) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool report = true;
        switch (item->tag) {
        case KxPHMAPA_Photons:
            if (creating) continue; // taken by the first pass
            if (item->value && d->photons) {
                memcpy(d->photons, reinterpret_cast<const void*>(item->value),
                       size_t(d->count) * sizeof(KxPhoton));
                *copied = true;
            }
            break;
        case KxPRIMA_Points: {
            auto* src = reinterpret_cast<const KxPhoton*>(item->value);
            if (src && d->photons) {
                for (uint32_t i = 0; i < d->count; i++)
                    memcpy(d->photons[i].pos, src[i].pos, sizeof src[i].pos);
                *copied = true;
            }
            break;
        }
        case KxPHMAPA_Sampling: d->sampling = int32_t(item->value) ? int32_t(item->value) : 1; break;
        case KxPHMAPA_Radius: {
            auto* v = reinterpret_cast<const double*>(item->value);
            if (v) d->radius = *v;
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            report = false;
            if (phmEnsureSelection(d))
                for (uint32_t i = 0; i < d->count; i++)
                    if (double(d->photons[i].area) < 1e-50) d->selection[i] = 255;
            break;
        }
        case KxPHMAPA_Scale:
            if (auto* v = reinterpret_cast<const double*>(item->value)) d->scale = *v;
            break;
        case KxPHMAPA_SharpenSamples: {
            uint8_t v = uint8_t(item->value & 0xff);
            d->sharpenSamples = v == 0 ? 1 : v > 100 ? 100 : v;
            break;
        }
        case KxPHMAPA_Prefiltered:
            d->flags = item->value ? uint8_t(d->flags | phmPREFILTERED) : uint8_t(d->flags & ~phmPREFILTERED);
            report = false;
            break;
        case KxPHMAPA_Balanced:
            d->flags = item->value ? uint8_t(d->flags & ~phmUNBALANCED) : uint8_t(d->flags | phmUNBALANCED);
            report = false;
            break;
        case KxPHMAPA_SharpenShadows:
            d->flags = item->value ? uint8_t(d->flags | phmSHARPEN) : uint8_t(d->flags & ~phmSHARPEN);
            report = false;
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = phmPtr(item);
            continue;
        }
        if (!creating && report) KxShapeReportOne(obj, item->tag, item->value);
    }
    return result;
}

int64_t phmSet(KxClass* cl, void* obj, PhmData* d, KxMsgArgs args) {
    bool copied = false;
    int64_t r = phmApply(cl, obj, d, args, false, &copied);
    if (copied) {
        phmInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    return r;
}

int64_t phmGet(KxClass* cl, void* obj, PhmData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxPHMAPA_Photons:
        case KxPRIMA_Points:
            if (a) *static_cast<KxPhoton**>(a) = d->photons;
            break;
        case KxPHMAPA_Sampling: KxShapePutInt(item, d->sampling); break;
        case KxPHMAPA_Radius: KxShapePutDouble(item, d->radius); break;
        case KxPHMAPA_Scale: KxShapePutDouble(item, d->scale); break;
        case KxPHMAPA_Prefiltered: KxShapePutInt(item, d->flags & phmPREFILTERED); break;
        case KxPHMAPA_Balanced: KxShapePutInt(item, (d->flags & phmUNBALANCED) ? 0 : 1); break;
        case KxPHMAPA_SharpenSamples: KxShapePutInt(item, d->sharpenSamples); break;
        case KxPHMAPA_SharpenShadows: KxShapePutInt(item, d->flags & phmSHARPEN); break;
        case KxPHMAPA_Stepping:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) KxShapePutInt(item, phmStepping);
            break;
        case KxPRIMA_PointCount:
        case KxPRIMA_CountU:
        case KxPRIMA_ComplexityU: KxShapePutInt(item, int32_t(d->count)); break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->selection;
            break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxPhoton))); break;
        case KxPRIMA_PointType: KxShapePutInt(item, 10); break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_CountV:
        case KxPRIMA_ComplexityV:
        case KxPRIMA_HasGeometry: KxShapePutInt(item, 1); break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                KxCSIdentity(cs);
                KxVECTOR sum{0, 0, 0};
                for (uint32_t i = 0; i < d->count; i++)
                    sum = KxLvAdd(sum, phmPos(d->photons[i]));
                if (d->count) cs->origin = KxLvScale(sum, 1.0 / d->count);
            }
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(phmInfo.shape, phmState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = phmPtr(item);
        }
    }
    return result;
}

int64_t phmClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPHMAPCA_Stepping) {
            if (method == KxRM_SETCLATTR)
                phmStepping = int32_t(item->value);
            else
                KxShapePutInt(item, phmStepping);
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = phmPtr(item);
        }
    }
    return result;
}

// ---- stored data ----

bool phmWriteFloat(void* f, float v) {
    return KxShapeWriteFloat(f, double(v));
}

bool phmReadFloat(void* f, float* v) {
    double x = 0;
    if (!KxShapeReadFloat(f, &x)) return false;
    *v = float(x);
    return true;
}

int64_t phmWrite(KxClass* cl, void* obj, PhmData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: no file to write %s to", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    bool ok = KxShapeWriteLong(f, int32_t(d->count));
    for (uint32_t i = 0; ok && i < d->count; i++) {
        const KxPhoton& p = d->photons[i];
        KxVECTOR pos = phmPos(p);
        ok = KxVectorWrite(&pos, f) && phmWriteFloat(f, p.power[0]) && phmWriteFloat(f, p.power[1]) &&
             phmWriteFloat(f, p.power[2]) && KxShapeWriteByte(f, p.theta) && KxShapeWriteByte(f, p.phi) &&
             KxShapeWriteByte(f, p.axis) && KxShapeWriteByte(f, p.flags) && phmWriteFloat(f, p.area) &&
             phmWriteFloat(f, p.weight);
    }
    ok = ok && KxShapeWriteLong(f, d->sampling) && KxShapeWriteFloat(f, d->radius) &&
         KxShapeWriteFloat(f, d->scale) && KxShapeWriteByte(f, d->flags) &&
         KxShapeWriteByte(f, d->sharpenSamples);
    if (!ok) KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: cannot write the photon map %s", KxLightName(obj));
    return 1;
}

// Power of versions 0 to 2: three signed bytes and a binary exponent.
float phmPacked(int8_t c, int8_t e) {
    double f =
        e >= 0 ? double(uint64_t(1) << (e % 32)) / 127.0 : 1.0 / (double(uint64_t(1) << ((-e) % 32)) * 127.0);
    return float(c * f);
}

bool phmReadPhoton(void* f, int32_t version, KxPhoton* p) {
    KxVECTOR pos;
    if (!KxVectorRead(&pos, f)) return false;
    setphotonPos(&pos, p);
    if (version >= 3) {
        if (!phmReadFloat(f, &p->power[0]) || !phmReadFloat(f, &p->power[1]) ||
            !phmReadFloat(f, &p->power[2]))
            return false;
    } else {
        uint8_t b[4];
        for (uint8_t& x : b)
            if (!KxShapeReadByte(f, &x)) return false;
        for (int k = 0; k < 3; k++)
            p->power[k] = phmPacked(int8_t(b[k]), int8_t(b[3]));
    }
    if (!KxShapeReadByte(f, &p->theta) || !KxShapeReadByte(f, &p->phi) || !KxShapeReadByte(f, &p->axis) ||
        !KxShapeReadByte(f, &p->flags) || !phmReadFloat(f, &p->area))
        return false;
    if (version <= 1) {
        p->weight = 1.0f;
        return true;
    }
    return phmReadFloat(f, &p->weight);
}

// The count is checked against what the file still holds; the photons are read into a new zero-filled
// array that replaces the map's only when every record and field was read. On a failure the map is
// left empty, so no render uses half-read photons.
int64_t phmRead(KxClass* cl, void* obj, PhmData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: no file to read %s from", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_PHOTONMAPMODEL), static_cast<KxTagItem*>(args));
    const int64_t recordBytes = version >= 3 ? 68 : version == 2 ? 48 : 40;
    auto fail = [&](const char* why) -> int64_t {
        KxFreeMem(d->photons);
        d->photons = nullptr;
        d->count = 0;
        phmDropSelection(d);
        KxErrPos("kxphmap", __LINE__);
        Kx_Error("kxphmap: the stored photon map %s (version %d) %s", KxLightName(obj), version, why);
        return 0;
    };
    int32_t count = 0;
    if (!KxShapeReadLong(f, &count)) return fail("is cut short");
    if (count < 0 || uint32_t(count) > phmMaxCount || !KxStreamFits(f, int64_t(count) * recordBytes))
        return fail("has more photons than its data holds");
    KxPhoton* photons = count ? phmAlloc(uint64_t(count)) : nullptr;
    if (count && !photons) return fail("does not fit in memory");
    bool ok = true;
    for (int32_t i = 0; ok && i < count; i++)
        ok = phmReadPhoton(f, version, &photons[i]);
    PhmData n = *d;
    ok = ok && KxShapeReadLong(f, &n.sampling) && KxShapeReadFloat(f, &n.radius) &&
         KxShapeReadFloat(f, &n.scale) && KxShapeReadByte(f, &n.flags) &&
         KxShapeReadByte(f, &n.sharpenSamples);
    if (!ok) {
        KxFreeMem(photons);
        return fail("is cut short");
    }
    KxFreeMem(d->photons);
    phmDropSelection(d);
    n.photons = photons;
    n.count = uint32_t(count);
    n.selection = nullptr;
    if (n.sampling == 0) n.sampling = 1;
    *d = n;
    return 1;
}

// ---- editing ----

int64_t phmAddPhotons(void* obj, PhmData* d, int64_t p1, KxMsgArgs args) {
    auto* src = static_cast<const KxPhoton*>(args);
    if (p1 <= 0 || !src) return phmPtr(obj);
    uint64_t total = uint64_t(d->count) + uint64_t(p1);
    KxPhoton* all = phmAlloc(total);
    if (!all)
        KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: no memory to add %lld photons to %s", (long long)p1,
                KxLightName(obj));
    if (d->count) memcpy(all, d->photons, size_t(d->count) * sizeof(KxPhoton));
    memcpy(all + d->count, src, size_t(p1) * sizeof(KxPhoton));
    KxFreeMem(d->photons);
    d->photons = all;
    phmDropSelection(d);
    d->flags |= phmUNBALANCED;
    d->count = uint32_t(total);
    phmInvalidate(obj);
    KxShapeReportOne(obj, KxPRIMA_PointCount, 0);
    return 1;
}

int64_t phmDelSelected(KxClass* cl, void* obj, PhmData* d, int64_t p1, int64_t p2) {
    if (d->count <= 1 || !d->selection) return 0;
    auto* buffer = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->count) * 2, KxMEMF_CLEAR));
    if (buffer) {
        memcpy(buffer, d->selection, d->count);
        KxInheritA3(cl, obj, KxPRIMM_DELSELECTEDPOINTS, p1, p2, buffer);
        KxFreeMem(buffer);
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < d->count; i++)
        if (!d->selection[i]) d->photons[kept++] = d->photons[i];
    if (kept == d->count) return phmPtr(obj);
    d->flags |= phmUNBALANCED;
    phmDropSelection(d);
    if (kept == 0) {
        KxFreeMem(d->photons);
        d->photons = nullptr;
    } else if (void* smaller = KxReAllocMem(d->photons, uint64_t(d->count) * sizeof(KxPhoton),
                                            uint64_t(kept) * sizeof(KxPhoton), 0)) {
        d->photons = static_cast<KxPhoton*>(smaller);
    }
    d->count = kept;
    phmInvalidate(obj);
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, KxPRIMM_DELSELECTEDPOINTS, 0);
    KxSendMsgA3(obj, KxPRIMM_POINTCOUNTCHANGED, 0, 0, nullptr);
    return phmPtr(obj);
}

int64_t phmDelByIndex(KxClass* cl, void* obj, PhmData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t i = reinterpret_cast<intptr_t>(args);
    if (d->count < 2 || i < 0 || i >= int64_t(d->count)) return phmPtr(obj);
    memmove(&d->photons[i], &d->photons[i + 1], size_t(d->count - 1 - uint32_t(i)) * sizeof(KxPhoton));
    if (d->selection) memmove(&d->selection[i], &d->selection[i + 1], size_t(d->count - 1 - uint32_t(i)));
    d->count--;
    phmInvalidate(obj);
    KxInheritA3(cl, obj, KxPRIMM_DELPOINTBYINDEX, p1, p2, args);
    KxShapeUpdateWire(obj);
    d->flags |= phmUNBALANCED;
    return phmPtr(obj);
}

int64_t phmEvaluate(void* obj, PhmData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* u = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!d->count || !u || !out) return 0;
    double at = std::floor((d->count - 1) * *u + 0.5);
    uint32_t i = at >= 0 && at < double(d->count) ? uint32_t(at) : d->count - 1;
    *out = phmPos(d->photons[i]);
    if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t phmEnumHandles(void* obj, PhmData* d, KxMsgArgs args) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, false, &w)) return 1;
    for (uint32_t i = 0; i < d->count; i++)
        if (!KxShapeHandleCall(w, obj, phmPos(d->photons[i]), int32_t(i), 0)) return 0;
    return 1;
}

int64_t phmHandle(void* obj, PhmData* d, uint32_t method, int64_t p1, int64_t p2, bool* handled) {
    *handled = true;
    bool in = p1 >= 0 && p1 < int64_t(d->count);
    switch (method) {
    case KxPRIMM_SELECTHANDLE:
        if (in && phmEnsureSelection(d)) d->selection[p1] = uint8_t(p2 & 0xff) ? uint8_t(p2 & 0xff) : 255;
        return phmPtr(obj);
    case KxPRIMM_UNSELECTHANDLE:
        if (in && d->selection) d->selection[p1] = 0;
        return phmPtr(obj);
    case KxPRIMM_TOGGLEHANDLE:
        if (in && phmEnsureSelection(d)) d->selection[p1] = d->selection[p1] ? 0 : 255;
        return phmPtr(obj);
    case KxPRIMM_HANDLESELECTED: return in && d->selection ? d->selection[p1] : 0;
    case KxPRIMM_UNSELECTALLHANDLES:
        if (d->selection) memset(d->selection, 0, d->count);
        *handled = false;
        return 0;
    default: *handled = false; return 0;
    }
}

int64_t phmBox(PhmData* d, double* box) {
    if (!box) return 0;
    if (!d->count) {
        for (int k = 0; k < 6; k++)
            box[k] = 0;
        return 0;
    }
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (uint32_t i = 0; i < d->count; i++) {
        KxVECTOR p = phmPos(d->photons[i]);
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], c[k]);
            hi[k] = std::fmax(hi[k], c[k]);
        }
    }
    for (int k = 0; k < 3; k++) {
        if (hi[k] - lo[k] < 0.0001) hi[k] = lo[k] + 0.0001;
        box[2 * k] = lo[k];
        box[2 * k + 1] = hi[k];
    }
    return 1;
}

int64_t phmTransform(KxClass* cl, void* obj, PhmData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) return 0;
    auto* req = static_cast<KxTRANSFORM*>(args);
    if (!req) return 1;
    KxMATRIX m, inv;
    bool convert = KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) != 0;
    if (convert) KxMxInvert(&inv, &m);
    auto image = [&](KxVECTOR p, double w) {
        if (convert) KxMxFTransform(&p, &m);
        KxVECTOR q = p;
        if (req->pointRoutine) req->pointRoutine(&q, &req->matrix, &p);
        if (w < 1) VInterpolate(&q, w, &p, &q);
        if (convert) KxMxFTransform(&q, &inv);
        return q;
    };
    auto move = [&](KxPhoton& ph, double w) {
        KxVECTOR p = phmPos(ph), dir;
        photonDir(&dir, &ph);
        KxVECTOR np = image(p, w), ne = image(KxLvAdd(p, dir), w);
        KxVECTOR nd = KxLvSub(ne, np);
        setphotonDir(&nd, &ph);
        setphotonPos(&np, &ph);
    };
    if (req->flags & 0x2) {
        for (uint32_t i = 0; i < d->count; i++)
            move(d->photons[i], 1);
        d->flags |= phmUNBALANCED;
    }
    if (req->flags & 0x4) {
        if (d->selection) {
            for (uint32_t i = 0; i < d->count; i++)
                if (d->selection[i]) move(d->photons[i], d->selection[i] / 255.0);
            d->flags |= phmUNBALANCED;
        }
        KxShapeUpdateWire(obj);
    }
    KxShapeReportOne(obj, KxRM_TRANSFORM, 0);
    return 1;
}

// ---- balancing and pre-filtering through the render side's photon map ----

void* phmSearch(void* obj, PhmData* d) {
    if (!d->cache)
        d->cache = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 5000, KxREMA_Limit, 1000, KxTAG_END);
    if (!d->cache) KX_FAIL("kxphmap", __LINE__, nullptr, "kxphmap: no search cache for %s", KxLightName(obj));
    d->alloc = KxAllocator{};
    KxGetAttrs(d->cache, KxREMA_Allocator, &d->alloc, KxTAG_END);
    void* s = KxAltObjectCreate(KxCLID_PHOTON, &d->alloc, KxPHOTONA_Count, d->count, KxPHOTONA_Photons,
                                d->photons, KxTAG_END);
    if (!s) {
        KxSendMsgA3(d->cache, KxREMM_FREE, 0, 0, nullptr);
        KX_FAIL("kxphmap", __LINE__, nullptr, "kxphmap: no photon search structure for %s", KxLightName(obj));
    }
    return s;
}

void phmTakeBack(void* search, PhmData* d) {
    KxPhoton* back = nullptr;
    KxGetAttrs(search, KxPHOTONA_Photons, &back, KxTAG_END);
    if (back && d->photons) memcpy(d->photons, back, size_t(d->count) * sizeof(KxPhoton));
}

int64_t phmBalance(void* obj, PhmData* d) {
    void* s = phmSearch(obj, d);
    if (!s) return 0;
    if (KxSendMsgA3(s, KxPHOTONM_BALANCE, 0, 0, nullptr)) {
        phmTakeBack(s, d);
        d->flags &= uint8_t(~phmUNBALANCED);
    }
    KxSendMsgA3(d->cache, KxREMM_FREE, 0, 0, nullptr);
    return 1;
}

int64_t phmPrefilter(void* obj, PhmData* d) {
    void* s = phmSearch(obj, d);
    if (!s) return 0;
    int64_t result = 0;
    float* estimates = nullptr;
    if ((d->flags & phmUNBALANCED) && !KxSendMsgA3(s, KxPHOTONM_BALANCE, 0, 0, nullptr)) {
        KxErrPos("kxphmap", __LINE__);
        Kx_Error("kxphmap: cannot balance %s", KxLightName(obj));
    } else if (d->count && !(estimates = static_cast<float*>(
                                 KxAllocMem(uint64_t(d->count) * 3 * sizeof(float), KxMEMF_CLEAR)))) {
        KxErrPos("kxphmap", __LINE__);
        Kx_Error("kxphmap: no memory to pre-filter %s", KxLightName(obj));
    } else {
        double radius = d->radius, scale = d->scale;
        KxTagItem tags[] = {
            {KxPHOTONA_MaxPhotons, 0, d->sampling},      {KxPHOTONA_NearCount, 0, d->sharpenSamples},
            {KxPHOTONA_MaxDistance, 0, phmPtr(&radius)}, {KxPHOTONA_Scale, 0, phmPtr(&scale)},
            {KxPHOTONA_Results, 0, phmPtr(estimates)},   {KxTAG_END, 0, 0}};
        if (d->count) {
            KxSendMsgA3(s, KxPHOTONM_PRECOMPUTE, 0, int64_t(d->count) - 1, tags);
            phmTakeBack(s, d);
            for (uint32_t i = 0; i < d->count; i++)
                memcpy(d->photons[i].power, &estimates[3 * i], 3 * sizeof(float));
        }
        d->flags = uint8_t((d->flags & ~phmUNBALANCED) | phmPREFILTERED);
        result = 1;
    }
    KxSendMsgA3(d->cache, KxREMM_FREE, 0, 0, nullptr);
    KxFreeMem(estimates);
    return result;
}

int64_t phmBeginRender(KxClass* cl, void* obj, PhmData* d, int64_t p1, KxMsgArgs args) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: no render engine for %s", KxLightName(obj));
    KxMATRIX m, id;
    KxMxIdentity(&id);
    bool moved = false;
    if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) {
        const double* a = reinterpret_cast<const double*>(&m);
        const double* b = reinterpret_cast<const double*>(&id);
        for (size_t k = 0; k < sizeof m / sizeof(double); k++)
            moved = moved || std::fabs(a[k] - b[k]) > 1e-20;
    }
    if (moved) KxSendMsgA3(engine, KxFRM_BEGINTRANSFORM, 0, 0, &m);
    if (d->flags & phmUNBALANCED) KxSendMsgA3(obj, KxPHMAPM_BALANCE, 0, 0, nullptr);
    double radius = d->radius, scale = d->scale;
    KxTagItem tags[] = {{KxFRPHMAPA_Count, 0, d->count},
                        {KxFRPHMAPA_Photons, 0, phmPtr(d->photons)},
                        {KxFRPHMAPA_MaxPhotons, 0, d->sampling},
                        {KxFRPHMAPA_MaxDistance, 0, phmPtr(&radius)},
                        {KxFRPHMAPA_Scale, 0, phmPtr(&scale)},
                        {KxFRPHMAPA_Nearest, 0, d->flags & phmPREFILTERED},
                        {KxFRPHMAPA_NearArea, 0, d->flags & phmSHARPEN},
                        {KxFRPHMAPA_NearCount, 0, d->sharpenSamples},
                        {KxFRLSA_Shadows, 0, 0},
                        {KxFRLSA_VolumeLighting, 0, 0},
                        {KxFRLSA_DiffuseOnly, 0, 1},
                        {KxFRLSA_Falloff, 0, 0},
                        {args ? KxTAG_MORE : KxTAG_END, 0, phmPtr(args)},
                        {KxTAG_END, 0, 0}};
    int64_t r = KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, KxCLID_FRPHMAP, tags);
    if (moved) KxSendMsgA3(engine, KxFRM_ENDTRANSFORM, 0, 0, &m);
    return r;
}

// ---- lifetime ----

void phmFree(PhmData* d) {
    KxFreeMem(d->photons);
    d->photons = nullptr;
    d->count = 0;
    phmDropSelection(d);
    if (d->cache) KxObjectDelete(d->cache);
    d->cache = nullptr;
}

// Own copies of the source's photons and selection; false without memory (the count is then 0).
bool phmCopyArrays(PhmData* to, const PhmData* from) {
    to->photons = nullptr;
    to->selection = nullptr;
    to->cache = nullptr;
    if (from->count) {
        to->photons = phmAlloc(from->count);
        if (!to->photons) {
            to->count = 0;
            return false;
        }
        memcpy(to->photons, from->photons, size_t(from->count) * sizeof(KxPhoton));
        if (from->selection) {
            to->selection = static_cast<uint8_t*>(KxAllocMem(from->count, 0));
            if (to->selection) memcpy(to->selection, from->selection, from->count);
        }
    }
    return true;
}

int64_t phmAssign(KxClass* cl, void* obj, PhmData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args == obj) return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
    if (!args || !KxObjectIsOfKind(args, KxCLID_PHOTONMAPMODEL))
        KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: cannot assign a photon map from an object of class %d",
                args ? int32_t(static_cast<KxObjectHeader*>(args)->clid) : -1);
    phmFree(d);
    const PhmData* from = phmData(cl, args);
    *d = *from;
    bool ok = phmCopyArrays(d, from);
    d->flags |= phmUNBALANCED;
    if (!ok) KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: no memory for the photons of %s", KxLightName(obj));
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

int64_t phmCopy(KxClass* cl, void* obj, PhmData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    PhmData* c = phmData(cl, copy);
    if (!phmCopyArrays(c, d)) {
        KxObjectDelete(copy);
        KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: no memory to copy the photons of %s", KxLightName(obj));
    }
    return phmPtr(copy);
}

int64_t phmCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* o = KxLightCreate(cl, obj, p1, p2, args, KxLightText(phmInfo, 0), phmState);
    if (!o) return 0;
    PhmData* d = phmData(cl, o);
    d->sampling = 300;
    d->radius = 0.1;
    d->scale = 0.00001;
    d->sharpenSamples = 6;
    int64_t count = int32_t(KxTagVal(tags, KxPRIMA_PointCount, 0));
    auto* src = reinterpret_cast<const KxPhoton*>(KxTagVal(tags, KxPHMAPA_Photons, 0));
    if (count > 0 && src) {
        d->photons = phmAlloc(uint64_t(count));
        if (!d->photons) {
            KxSendMsgA3(o, KxRM_DELETE, 0, 0, nullptr);
            KX_FAIL("kxphmap", __LINE__, 0, "kxphmap: no memory for %lld photons", (long long)count);
        }
        memcpy(d->photons, src, size_t(count) * sizeof(KxPhoton));
        d->count = uint32_t(count);
    }
    bool copied = false;
    phmApply(cl, o, d, args, true, &copied);
    if (copied) {
        phmInvalidate(o);
        KxShapeUpdateWire(o);
    }
    return phmPtr(o);
}

int64_t phmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxLightClassMessage(cl, obj, method, p1, p2, args, phmInfo, phmState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return phmCreate(cl, obj, p1, p2, args);
    if (method == KxRM_SETCLATTR || method == KxRM_GETCLATTR) return phmClassAttrs(cl, obj, method, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, phmTable, &handled);
    if (handled) return r;
    if (KxLightIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    PhmData* d = phmData(cl, obj);
    r = phmHandle(obj, d, method, p1, p2, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE: phmFree(d); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return phmSet(cl, obj, d, args);
    case KxRM_GET: return phmGet(cl, obj, d, args);
    case KxRM_READ: return phmRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return phmWrite(cl, obj, d, p1, p2, args);
    case KxRM_TRANSFORM: return phmTransform(cl, obj, d, p1, p2, args);
    case KxRM_COPY: return phmCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return phmAssign(cl, obj, d, p1, p2, args);
    case KxPRIMM_EVALUATE: return phmEvaluate(obj, d, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return phmEnumHandles(obj, d, args);
    case KxPRIMM_DELSELECTEDPOINTS: return phmDelSelected(cl, obj, d, p1, p2);
    case KxPRIMM_DELPOINTBYINDEX: return phmDelByIndex(cl, obj, d, p1, p2, args);
    case KxPRIMM_BEGINRENDER: return phmBeginRender(cl, obj, d, p1, args);
    case KxPRIMM_SETPOINT: {
        if (p1 < 0 || p1 >= int64_t(d->count) || !args) return 0;
        KxVECTOR p = *static_cast<KxVECTOR*>(args);
        KxShapeToObj(obj, &p);
        setphotonPos(&p, &d->photons[p1]);
        phmInvalidate(obj);
        KxShapeUpdateWire(obj);
        d->flags |= phmUNBALANCED;
        return 1;
    }
    case KxPRIMM_GETPOINT: { // the primitive's form: p1 the point to fill, args the index
        auto* out = reinterpret_cast<KxVECTOR*>(p1);
        int64_t i = reinterpret_cast<intptr_t>(args);
        if (!out || i < 0 || i >= int64_t(d->count)) return 0;
        *out = phmPos(d->photons[i]);
        KxShapeToAbs(obj, out);
        return p1;
    }
    case KxPRIMM_COMPUTEBOUNDINGBOX: return phmBox(d, static_cast<double*>(args));
    case KxPRIMM_HASPRIVATEGEOMDATA: return 1;
    case KxPRIMM_COMPUTECOG: {
        auto* out = static_cast<KxVECTOR*>(args);
        if (!out) return 0;
        KxVECTOR sum{0, 0, 0};
        for (uint32_t i = 0; i < d->count; i++)
            sum = KxLvAdd(sum, phmPos(d->photons[i]));
        *out = d->count ? KxLvScale(sum, 1.0 / d->count) : sum;
        return 1;
    }
    case KxPRIMM_COMPUTESIZE: {
        auto* out = static_cast<double*>(args);
        if (!out) return 0;
        KxVECTOR c{0, 0, 0};
        KxGetAttrs(obj, KxPRIMA_CenterOfGravity, &c, KxTAG_END);
        double best = 0;
        for (uint32_t i = 0; i < d->count; i++) {
            KxVECTOR p = phmPos(d->photons[i]);
            KxShapeToAbs(obj, &p);
            best = std::fmax(best, KxLvDot(KxLvSub(p, c), KxLvSub(p, c)));
        }
        *out = std::sqrt(best);
        return 1;
    }
    case KxPHMAPM_BALANCE: return phmBalance(obj, d);
    case KxPHMAPM_ADDPHOTONS: return phmAddPhotons(obj, d, p1, args);
    case KxPHMAPM_PREFILTER: return phmPrefilter(obj, d);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterPhotonMapModelClass(KxApp* app) {
    if (phmState.cl && KxClassFind(KxCLID_PHOTONMAPMODEL) == phmState.cl) return 1;
    return KxLightRegister(app, phmInfo, phmState);
}
