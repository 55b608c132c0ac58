// kxfrls1d: the linear area light, a polyline of points sampled in strata with adaptive refinement.
#include "kxlightint.h"

namespace {

struct Frls1dData {
    KxVECTOR* points; // owned copy, from the creation allocator
    double w1, w5;    // 1/(6n) and 1/n - 1/(6n)
    double w;         // 1/n
    double length;    // (count - 1) * 0.999999999
    double scale;     // length / n
    int32_t count;
    int32_t strata; // n = s + 2
    int32_t stored; // points copied at creation; count never goes above it
    int32_t ownsPoints; // copied with KxAllocMem: freed on deletion
};

// Per-cast state in the query record's scratch area.
struct Frls1dScratch {
    double weight;
    int32_t stratum;
    uint32_t key;
};
static_assert(sizeof(Frls1dScratch) == 16, "the class reserves 16 bytes");

KxClass* frls1dClass = nullptr;
bool frls1dReady = false;

Frls1dScratch* frls1dScratch(KxMsgArgs args) {
    return reinterpret_cast<Frls1dScratch*>(static_cast<char*>(args) + sizeof(KxLightQuery));
}

void frls1dDerive(Frls1dData* d) {
    if (d->strata < 1) d->strata = 1;
    double n = d->strata;
    d->w = 1 / n;
    d->w1 = 1 / (6 * n);
    d->w5 = 1 / n - d->w1;
    d->length = (d->count - 1) * 0.999999999;
    d->scale = d->length / n;
}

int64_t frls1dApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    Frls1dData* d = kxLightData<Frls1dData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLS1A_Points: break; // creation only
        case KxFRLS1A_Count: {
            auto c = int32_t(item->value);
            d->count = c < 0 ? 0 : c > d->stored ? d->stored : c;
            break;
        }
        case KxFRLS1A_Sampling: {
            auto s = int32_t(item->value);
            d->strata = (s < 0 ? 0 : s > 1000000 ? 1000000 : s) + 2;
            break;
        }
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    frls1dDerive(d);
    return result;
}

int64_t frls1dCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    Frls1dData* d = kxLightData<Frls1dData>(cl, created);
    auto* given = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFRLS1A_Points, 0));
    int64_t count = KxTagVal(tags, KxFRLS1A_Count, 0);
    if (count < 0 || count > (int64_t(1) << 26)) {
        kxRtDeleteCreated(created, p1);
        KX_FAIL("kxfrls1d", __LINE__, 0, "kxraytr: light %u with a bad point count %lld", KxCLID_FR1DLIGHT,
                (long long)count);
    }
    if (kxTagGivenTwice(tags, KxFRLS1A_Points)) {
        kxRtDeleteCreated(created, p1);
        KX_FAIL("kxfrls1d", __LINE__, 0, "kxraytr: light %u with its points given twice", KxCLID_FR1DLIGHT);
    }
    if (given) count = kxLightPointLimit(given, count);
    if (given && count > 0) {
        auto* a = reinterpret_cast<KxAllocator*>(p1);
        uint64_t bytes = uint64_t(count) * sizeof(KxVECTOR);
        d->points = static_cast<KxVECTOR*>(a && a->alloc ? a->alloc(a->userData, bytes, 0, a) : KxAllocMem(bytes, 0));
        d->ownsPoints = !(a && a->alloc);
        if (!d->points) {
            kxRtDeleteCreated(created, p1);
            KX_FAIL("kxfrls1d", __LINE__, 0, "kxraytr: no memory for the points of light %u", KxCLID_FR1DLIGHT);
        }
        for (int64_t i = 0; i < count; i++)
            d->points[i] = given[i];
        d->stored = int32_t(count);
    }
    frls1dApply(cl, created, tags, false);
    return reinterpret_cast<intptr_t>(created);
}

void frls1dMean(const Frls1dData* d, KxVECTOR* mean, double* radius) {
    KxVECTOR m{0, 0, 0};
    for (int32_t i = 0; i < d->count; i++)
        m = {m.x + d->points[i].x, m.y + d->points[i].y, m.z + d->points[i].z};
    if (d->count > 0) m = {m.x / d->count, m.y / d->count, m.z / d->count};
    double r = 0;
    for (int32_t i = 0; i < d->count; i++) {
        KxVECTOR v{d->points[i].x - m.x, d->points[i].y - m.y, d->points[i].z - m.z};
        r = std::fmax(r, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    }
    if (mean) *mean = m;
    if (radius) *radius = r;
}

int64_t frls1dGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const Frls1dData* d = kxLightData<Frls1dData>(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLSA_Position:
            if (item->value) frls1dMean(d, reinterpret_cast<KxVECTOR*>(item->value), nullptr);
            break;
        case KxFRLSA_Size:
            if (item->value) frls1dMean(d, nullptr, reinterpret_cast<double*>(item->value));
            break;
        case KxFRLSA_CreatesCaustics:
        case KxFRLSA_EmitsPhotons: kxLightPutInt(item, 1); break;
        case KxFRLSA_OptimizePhotonEmission: kxLightPutInt(item, 0); break;
        case KxFRLS1A_Count: kxLightPutInt(item, d->count); break;
        case KxFRLS1A_Sampling: kxLightPutInt(item, d->strata - 2); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// Places the light point of the current stratum and scales the light by the sample weight.
int64_t frls1dEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls1dData* d = kxLightData<Frls1dData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    KxVECTOR* at = kxLightVec(light, kxFrlsSlots.asc);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!args || !s || !at || !ray || !dist || d->count < 2 || !d->points) return 0;
    Frls1dScratch* sc = frls1dScratch(args);
    double t = (KxRand(sc->key) + sc->stratum) * d->scale;
    sc->key++;
    auto k = int32_t(t);
    if (k > d->count - 2) k = d->count - 2;
    if (k < 0) k = 0;
    double f = t - k;
    const KxVECTOR &a = d->points[k], &b = d->points[k + 1];
    KxVECTOR pt{(1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y, (1 - f) * a.z + f * b.z};
    *at = pt;
    KxVECTOR v{s->x - pt.x, s->y - pt.y, s->z - pt.z};
    double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *dist = len;
    *ray = len > 0 ? KxVECTOR{v.x / len, v.y / len, v.z / len} : KxVECTOR{0, 0, 0};
    if (!KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args)) return 0;
    if (double* ilm = kxLightVal(light, kxFrlsSlots.ilm))
        for (int32_t c = 0; c < 3; c++)
            ilm[c] *= sc->weight;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frls1dCastLight(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls1dData* d = kxLightData<Frls1dData>(cl, obj);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    if (!args || !s) KX_FAIL("kxfrls1d", __LINE__, 0, "kxraytr: light %u cast without query or point", KxCLID_FR1DLIGHT);
    Frls1dScratch* sc = frls1dScratch(args);
    auto cast = [&]() { return KxInheritA3(cl, obj, KxFRLSM_CASTLIGHT, p1, p2, args) != 0; };
    sc->key = KxInitRandKey(s);
    sc->weight = d->w;
    sc->stratum = 0;
    bool first = cast(), answer = first;
    if (d->strata <= 1) return answer ? 1 : 0;
    sc->weight = d->w1;
    for (int32_t i = 1; i < d->strata; i++) {
        sc->stratum = i;
        bool r = cast();
        answer = answer || r;
        if (r == first) {
            sc->weight = d->w5;
            answer = cast() || answer;
            sc->weight = d->w1;
        } else {
            for (int32_t j = 0; j < 5; j++)
                answer = cast() || answer;
        }
        first = r;
    }
    return answer ? 1 : 0;
}

// Perpendiculars p and q of a unit axis.
void frls1dPerp(const KxVECTOR& a, KxVECTOR* p, KxVECTOR* q) {
    KxVECTOR h = std::fabs(a.x) < 0.6 ? KxVECTOR{1, 0, 0} : std::fabs(a.y) < 0.6 ? KxVECTOR{0, 1, 0} : KxVECTOR{0, 0, 1};
    KxVECTOR c{a.y * h.z - a.z * h.y, a.z * h.x - a.x * h.z, a.x * h.y - a.y * h.x};
    double l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    *p = {c.x / l, c.y / l, c.z / l};
    *q = {a.y * p->z - a.z * p->y, a.z * p->x - a.x * p->z, a.x * p->y - a.y * p->x};
}

int64_t frls1dEmitPhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls1dData* d = kxLightData<Frls1dData>(cl, obj);
    auto* out = static_cast<KxPhotonRay*>(args);
    auto* state = reinterpret_cast<uint32_t*>(p1);
    if (!out || !state || d->count < 2 || !d->points)
        KX_FAIL("kxfrls1d", __LINE__, 0, "kxraytr: light %u cannot emit", KxCLID_FR1DLIGHT);
    double t = KxGetRNGFloat(state) * d->length;
    auto k = int32_t(t);
    if (k > d->count - 2) k = d->count - 2;
    double f = t - k;
    const KxVECTOR &a = d->points[k], &b = d->points[k + 1];
    out->origin = {(1 - f) * a.x + f * b.x, (1 - f) * a.y + f * b.y, (1 - f) * a.z + f * b.z};
    KxVECTOR axis{b.x - a.x, b.y - a.y, b.z - a.z};
    double l = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = l > 0 ? KxVECTOR{axis.x / l, axis.y / l, axis.z / l} : KxVECTOR{0, 0, 1};
    double angle = KxGetRNGFloat(state) * 6.2831853072;
    KxVECTOR p{}, q{};
    frls1dPerp(axis, &p, &q);
    KxVECTOR n{p.x * std::cos(angle) + q.x * std::sin(angle), p.y * std::cos(angle) + q.y * std::sin(angle),
               p.z * std::cos(angle) + q.z * std::sin(angle)};
    KxDiffuseRay(&out->dir, &n, state);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frls1dTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Frls1dData* d = kxLightData<Frls1dData>(cl, obj);
    if (args && d->points)
        for (int32_t i = 0; i < d->stored; i++)
            KxMxFTransform(&d->points[i], static_cast<const KxMATRIX*>(args));
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t frls1dTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxFRLS1A_Points: {
        if (!write) return kxLightReadPoints(p1, p2, item);
        // As many points as creation would copy: none for a list it refuses.
        auto* list = reinterpret_cast<KxTagItem*>(p2);
        int64_t count = list ? KxTagVal(list, KxFRLS1A_Count, 0) : 0;
        if (count < 0 || count > (int64_t(1) << 26) || !item->value || kxTagGivenTwice(list, KxFRLS1A_Points))
            count = 0;
        count = kxLightPointLimit(reinterpret_cast<const void*>(item->value), count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, count, item);
    }
    case KxFRLS1A_Count:
    case KxFRLS1A_Sampling:
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t frls1dDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Frls1dData* d = kxLightData<Frls1dData>(cl, obj);
    if (d->ownsPoints)
        KxFreeMem(d->points);
    else if (p1) // from the allocator the light is deleted with
        kxRtFreeWith(p1, d->points, uint64_t(d->stored) * sizeof(KxVECTOR));
    d->points = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frls1dDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frls1dCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return frls1dDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return frls1dApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frls1dGet(cl, obj, args);
    case KxRM_TRANSFORM: return frls1dTransform(cl, obj, p1, p2, args);
    case KxFRLSM_CASTLIGHT: return frls1dCastLight(cl, obj, p1, p2, args);
    case KxFRLSM_EVALUATE: return frls1dEvaluate(cl, obj, p1, p2, args);
    case KxFRLSM_EMITPHOTON: return frls1dEmitPhoton(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frls1dTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFR1DLightClass(KxApp* app) {
    if (frls1dReady && KxClassFind(KxCLID_FR1DLIGHT) == frls1dClass) return 1;
    frls1dReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterASCChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterIlmChannelClass(app))
        return 0;
    if (!kxLightInstall(KxCLID_ZCHANNEL) || !kxLightInstall(KxCLID_RAYCHANNEL) ||
        !kxLightInstall(KxCLID_ASCCHANNEL) || !kxLightInstall(KxCLID_ILMCHANNEL))
        return 0;
    frls1dClass = kxLightClass(KxCLID_FR1DLIGHT, "kxfrls1d", frls1dDispatcher, kxLightOwnSize<Frls1dData>());
    if (!frls1dClass) return 0;
    KxSendClassMsgA3(KxCLID_FRLIGHTSOURCE, KxFRLSCM_RESERVEQUERY, 0, 0, KxArgWord(int64_t(sizeof(Frls1dScratch))));
    frls1dReady = true;
    return 1;
}
