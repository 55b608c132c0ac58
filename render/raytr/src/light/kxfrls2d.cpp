// kxfrls2d: the surface area light, a grid of points sampled in cells with adaptive refinement.
#include "kxlightint.h"

namespace {

constexpr int32_t frls2dMaxCells = 50; // length of a visibility row

struct Frls2dData {
    KxVECTOR* points;        // owned copy, nu columns by nv rows
    double g6, g56, g;       // g/6, g - g/6, g = 1/(cu*cv)
    double lengthU, lengthV; // (nu - 1) * 0.999999999, (nv - 1) * 0.999999999
    int32_t nu, nv;
    double scaleU, scaleV; // lengthU/cu, lengthV/cv
    int32_t sampling;
    int32_t cu, cv;
    int32_t storedU, storedV; // grid copied at creation; nu and nv never go above it
    int32_t ownsPoints; // copied with KxAllocMem: freed on deletion
};

struct Frls2dScratch {
    double weight;
    int32_t u, v;
    uint32_t key;
    uint8_t rows[2][frls2dMaxCells];
    uint8_t* current;
    uint8_t* previous;
};
static_assert(sizeof(Frls2dScratch) == 136, "the class reserves 136 bytes");

KxClass* frls2dClass = nullptr;
bool frls2dReady = false;

Frls2dScratch* frls2dScratch(KxMsgArgs args) {
    return reinterpret_cast<Frls2dScratch*>(static_cast<char*>(args) + sizeof(KxLightQuery));
}

void frls2dDerive(Frls2dData* d) {
    d->cu = d->sampling / 2 + 2;
    d->cv = d->sampling - d->sampling / 2 + 2;
    if (d->cu > frls2dMaxCells) d->cu = frls2dMaxCells;
    if (d->cv > frls2dMaxCells) d->cv = frls2dMaxCells;
    d->g = 1.0 / (double(d->cu) * d->cv);
    d->g6 = d->g / 6;
    d->g56 = d->g - d->g6;
    d->lengthU = (d->nu - 1) * 0.999999999;
    d->lengthV = (d->nv - 1) * 0.999999999;
    d->scaleU = d->lengthU / d->cu;
    d->scaleV = d->lengthV / d->cv;
}

int32_t frls2dLimit(int64_t v, int32_t stored) {
    return v < 0 ? 0 : v > stored ? stored : int32_t(v);
}

int64_t frls2dApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    Frls2dData* d = kxLightData<Frls2dData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLS2A_Points: break; // creation only
        case KxFRLS2A_Columns: d->nu = frls2dLimit(int32_t(item->value), d->storedU); break;
        case KxFRLS2A_Rows: d->nv = frls2dLimit(int32_t(item->value), d->storedV); break;
        case KxFRLS2A_Sampling: {
            auto s = int32_t(item->value);
            d->sampling = s < 0 ? 0 : s > 1000 ? 1000 : s;
            break;
        }
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    frls2dDerive(d);
    return result;
}

int64_t frls2dCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    Frls2dData* d = kxLightData<Frls2dData>(cl, created);
    auto* given = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFRLS2A_Points, 0));
    auto nu = int64_t(int32_t(KxTagVal(tags, KxFRLS2A_Columns, 0)));
    auto nv = int64_t(int32_t(KxTagVal(tags, KxFRLS2A_Rows, 0)));
    if (nu < 0 || nv < 0 || nu * nv > (int64_t(1) << 26)) {
        kxRtDeleteCreated(created, p1);
        KX_FAIL("kxfrls2d", __LINE__, 0, "kxraytr: light %u with a bad grid %lld x %lld", KxCLID_FR2DLIGHT,
                (long long)nu, (long long)nv);
    }
    if (kxTagGivenTwice(tags, KxFRLS2A_Points)) {
        kxRtDeleteCreated(created, p1);
        KX_FAIL("kxfrls2d", __LINE__, 0, "kxraytr: light %u with its points given twice", KxCLID_FR2DLIGHT);
    }
    if (given && kxLightPointLimit(given, nu * nv) < nu * nv) {
        kxRtDeleteCreated(created, p1);
        KX_FAIL("kxfrls2d", __LINE__, 0, "kxraytr: light %u: a grid of %lld x %lld needs more points than were read",
                KxCLID_FR2DLIGHT, (long long)nu, (long long)nv);
    }
    if (given && nu > 0 && nv > 0) {
        auto* a = reinterpret_cast<KxAllocator*>(p1);
        uint64_t bytes = uint64_t(nu * nv) * sizeof(KxVECTOR);
        d->points = static_cast<KxVECTOR*>(a && a->alloc ? a->alloc(a->userData, bytes, 0, a) : KxAllocMem(bytes, 0));
        d->ownsPoints = !(a && a->alloc);
        if (!d->points) {
            kxRtDeleteCreated(created, p1);
            KX_FAIL("kxfrls2d", __LINE__, 0, "kxraytr: no memory for the points of light %u", KxCLID_FR2DLIGHT);
        }
        for (int64_t i = 0; i < nu * nv; i++)
            d->points[i] = given[i];
        d->storedU = int32_t(nu);
        d->storedV = int32_t(nv);
    }
    frls2dApply(cl, created, tags, false);
    return reinterpret_cast<intptr_t>(created);
}

const KxVECTOR& frls2dAt(const Frls2dData* d, int32_t i, int32_t j) {
    return d->points[j * d->storedU + i];
}

void frls2dMean(const Frls2dData* d, KxVECTOR* mean, double* radius) {
    KxVECTOR m{0, 0, 0};
    int32_t n = d->nu * d->nv;
    for (int32_t j = 0; j < d->nv; j++)
        for (int32_t i = 0; i < d->nu; i++) {
            const KxVECTOR& p = frls2dAt(d, i, j);
            m = {m.x + p.x, m.y + p.y, m.z + p.z};
        }
    if (n > 0) m = {m.x / n, m.y / n, m.z / n};
    double r = 0;
    for (int32_t j = 0; j < d->nv; j++)
        for (int32_t i = 0; i < d->nu; i++) {
            const KxVECTOR& p = frls2dAt(d, i, j);
            KxVECTOR v{p.x - m.x, p.y - m.y, p.z - m.z};
            r = std::fmax(r, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        }
    if (mean) *mean = m;
    if (radius) *radius = r;
}

int64_t frls2dGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const Frls2dData* d = kxLightData<Frls2dData>(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLSA_Position:
            if (item->value) frls2dMean(d, reinterpret_cast<KxVECTOR*>(item->value), nullptr);
            break;
        case KxFRLSA_Size:
            if (item->value) frls2dMean(d, nullptr, reinterpret_cast<double*>(item->value));
            break;
        case KxFRLSA_CreatesCaustics:
        case KxFRLSA_EmitsPhotons: kxLightPutInt(item, 1); break;
        case KxFRLSA_OptimizePhotonEmission: kxLightPutInt(item, 0); break;
        case KxFRLS2A_Columns: kxLightPutInt(item, d->nu); break;
        case KxFRLS2A_Rows: kxLightPutInt(item, d->nv); break;
        case KxFRLS2A_Sampling: kxLightPutInt(item, d->sampling); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// Bilinear blend of the cell (i, j) at (fu, fv).
KxVECTOR frls2dBlend(const Frls2dData* d, double a, double b) {
    auto i = int32_t(a), j = int32_t(b);
    if (i > d->nu - 2) i = d->nu - 2;
    if (j > d->nv - 2) j = d->nv - 2;
    if (i < 0) i = 0;
    if (j < 0) j = 0;
    double fu = a - i, fv = b - j;
    const KxVECTOR &P = frls2dAt(d, i, j), &Q = frls2dAt(d, i + 1, j), &R = frls2dAt(d, i, j + 1),
                   &S = frls2dAt(d, i + 1, j + 1);
    auto mix = [&](double p, double q, double r, double s) {
        return ((1 - fu) * p + fu * q) * (1 - fv) + ((1 - fu) * r + fu * s) * fv;
    };
    return {mix(P.x, Q.x, R.x, S.x), mix(P.y, Q.y, R.y, S.y), mix(P.z, Q.z, R.z, S.z)};
}

int64_t frls2dEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls2dData* d = kxLightData<Frls2dData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    KxVECTOR* at = kxLightVec(light, kxFrlsSlots.asc);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!args || !s || !at || !ray || !dist || d->nu < 2 || d->nv < 2 || !d->points) return 0;
    Frls2dScratch* sc = frls2dScratch(args);
    double a = (KxRand(sc->key) + sc->u) * d->scaleU;
    double b = (KxRand(sc->key + 1) + sc->v) * d->scaleV;
    sc->key += 2;
    KxVECTOR pt = frls2dBlend(d, a, b);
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

int64_t frls2dCastLight(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls2dData* d = kxLightData<Frls2dData>(cl, obj);
    const KxVECTOR* s = kxLightVec(reinterpret_cast<void*>(p2), kxFrlsSlots.asc);
    if (!args || !s) KX_FAIL("kxfrls2d", __LINE__, 0, "kxraytr: light %u cast without query or point", KxCLID_FR2DLIGHT);
    Frls2dScratch* sc = frls2dScratch(args);
    bool answer = false;
    auto cast = [&]() {
        bool lit = KxInheritA3(cl, obj, KxFRLSM_CASTLIGHT, p1, p2, args) != 0;
        answer = answer || lit;
        return uint8_t(lit ? 1 : 0);
    };
    sc->key = KxInitRandKey(s);
    sc->weight = d->g;
    sc->previous = sc->rows[1];
    sc->current = sc->rows[0];
    sc->u = sc->v = 0;
    for (sc->u = 0; sc->u < d->cu; sc->u++)
        sc->previous[sc->u] = cast();
    for (sc->v = 1; sc->v < d->cv; sc->v++) {
        sc->u = 0;
        sc->weight = d->g;
        sc->current[0] = cast();
        sc->weight = d->g6;
        for (sc->u = 1; sc->u < d->cu; sc->u++) {
            int32_t u = sc->u;
            uint8_t seen = sc->current[u] = cast();
            if (seen == sc->current[u - 1] && sc->previous[u] == sc->previous[u - 1] && sc->previous[u] == seen) {
                sc->weight = d->g56;
                cast();
                sc->weight = d->g6;
            } else {
                for (int32_t j = 0; j < 5; j++)
                    cast();
            }
        }
        uint8_t* swap = sc->current;
        sc->current = sc->previous;
        sc->previous = swap;
    }
    return answer ? 1 : 0;
}

KxVECTOR frls2dNormal(const KxVECTOR& a, const KxVECTOR& b, const KxVECTOR& c) {
    KxVECTOR u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    KxVECTOR n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return l > 0 ? KxVECTOR{n.x / l, n.y / l, n.z / l} : KxVECTOR{0, 0, 0};
}

int64_t frls2dEmitPhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const Frls2dData* d = kxLightData<Frls2dData>(cl, obj);
    auto* out = static_cast<KxPhotonRay*>(args);
    auto* state = reinterpret_cast<uint32_t*>(p1);
    if (!out || !state || d->nu < 2 || d->nv < 2 || !d->points)
        KX_FAIL("kxfrls2d", __LINE__, 0, "kxraytr: light %u cannot emit", KxCLID_FR2DLIGHT);
    double a = KxGetRNGFloat(state) * d->lengthU, b = KxGetRNGFloat(state) * d->lengthV;
    out->origin = frls2dBlend(d, a, b);
    auto i = int32_t(a), j = int32_t(b);
    if (i > d->nu - 2) i = d->nu - 2;
    if (j > d->nv - 2) j = d->nv - 2;
    double fu = a - i, fv = b - j;
    const KxVECTOR &P = frls2dAt(d, i, j), &Q = frls2dAt(d, i + 1, j), &R = frls2dAt(d, i, j + 1),
                   &S = frls2dAt(d, i + 1, j + 1);
    KxVECTOR nP = frls2dNormal(P, Q, R), nQ = frls2dNormal(Q, S, P), nR = frls2dNormal(R, P, S),
             nS = frls2dNormal(S, R, Q);
    auto mix = [&](double p, double q, double r, double s) {
        return ((1 - fu) * p + fu * q) * (1 - fv) + ((1 - fu) * r + fu * s) * fv;
    };
    KxVECTOR n{mix(nP.x, nQ.x, nR.x, nS.x), mix(nP.y, nQ.y, nR.y, nS.y), mix(nP.z, nQ.z, nR.z, nS.z)};
    KxDiffuseRay(&out->dir, &n, state);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frls2dTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Frls2dData* d = kxLightData<Frls2dData>(cl, obj);
    if (args && d->points)
        for (int32_t i = 0; i < d->storedU * d->storedV; i++)
            KxMxFTransform(&d->points[i], static_cast<const KxMATRIX*>(args));
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args);
}

int64_t frls2dTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxFRLS2A_Points:
        if (write) {
            // As many points as creation would copy: none for a grid it refuses.
            auto* list = reinterpret_cast<KxTagItem*>(p2);
            int64_t nu = list ? int64_t(int32_t(KxTagVal(list, KxFRLS2A_Columns, 0))) : 0;
            int64_t nv = list ? int64_t(int32_t(KxTagVal(list, KxFRLS2A_Rows, 0))) : 0;
            int64_t n = nu * nv;
            if (nu < 0 || nv < 0 || n > (int64_t(1) << 26) || !item->value ||
                kxTagGivenTwice(list, KxFRLS2A_Points) ||
                kxLightPointLimit(reinterpret_cast<const void*>(item->value), n) < n)
                n = 0;
            return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, n, item);
        }
        return kxLightReadPoints(p1, p2, item);
    case KxFRLS2A_Columns:
    case KxFRLS2A_Rows:
    case KxFRLS2A_Sampling:
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t frls2dDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Frls2dData* d = kxLightData<Frls2dData>(cl, obj);
    if (d->ownsPoints)
        KxFreeMem(d->points);
    else if (p1) // from the allocator the light is deleted with
        kxRtFreeWith(p1, d->points, uint64_t(d->storedU) * uint64_t(d->storedV) * sizeof(KxVECTOR));
    d->points = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frls2dDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frls2dCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return frls2dDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return frls2dApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frls2dGet(cl, obj, args);
    case KxRM_TRANSFORM: return frls2dTransform(cl, obj, p1, p2, args);
    case KxFRLSM_CASTLIGHT: return frls2dCastLight(cl, obj, p1, p2, args);
    case KxFRLSM_EVALUATE: return frls2dEvaluate(cl, obj, p1, p2, args);
    case KxFRLSM_EMITPHOTON: return frls2dEmitPhoton(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frls2dTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFR2DLightClass(KxApp* app) {
    if (frls2dReady && KxClassFind(KxCLID_FR2DLIGHT) == frls2dClass) return 1;
    frls2dReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterASCChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterIlmChannelClass(app))
        return 0;
    if (!kxLightInstall(KxCLID_ZCHANNEL) || !kxLightInstall(KxCLID_RAYCHANNEL) ||
        !kxLightInstall(KxCLID_ASCCHANNEL) || !kxLightInstall(KxCLID_ILMCHANNEL))
        return 0;
    frls2dClass = kxLightClass(KxCLID_FR2DLIGHT, "kxfrls2d", frls2dDispatcher, kxLightOwnSize<Frls2dData>());
    if (!frls2dClass) return 0;
    KxSendClassMsgA3(KxCLID_FRLIGHTSOURCE, KxFRLSCM_RESERVEQUERY, 0, 0, KxArgWord(int64_t(sizeof(Frls2dScratch))));
    frls2dReady = true;
    return 1;
}
