// kxfreng queries and services: evaluations forwarded to the ray tracer, version check, libraries,
// scaling, temporary files.
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxsys.h"
#include "kxfrengint.h"

namespace kxfrengint {
namespace {

constexpr uint32_t queryRelink = 0x100000;
constexpr int32_t queryPathSize = 256; // the kernel's file-name buffers

inline int64_t queryWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

// What a forwarded query does around the ray tracer's answer while the shared transform is in use.
enum QueryIn : uint8_t {
    queryInNone,
    queryInArgsPoint,   // args: a point
    queryInRay,         // p1 origin, p2 direction
    queryInP1Point,     // p1: a point
};
enum QueryOut : uint8_t {
    queryOutNone,
    queryOutHit,        // -1 and 0 answer 0; else the hit object's identifier, and args (hit point) back
    queryOutP1Normal,   // p1, when not null, back as a direction
    queryOutP2Normal,   // p2, when not null, back as a direction
    queryOutGeometry,   // 0 answers 0; else args (normal) back as a direction and the answer is 1
};

struct QueryForward {
    uint32_t message;
    uint32_t tracerMessage;
    bool update;
    QueryIn in;
    QueryOut out;
};

constexpr QueryForward queryForwards[] = {
    {KxFRM_FINDINSIDE, KxRTM_FINDINSIDE, true, queryInArgsPoint, queryOutNone},
    {KxFRM_FINDHIT, KxRTM_FINDHIT, true, queryInRay, queryOutHit},
    {KxFRM_OPTIMIZEHIT, KxRTM_PREPAREHITS, true, queryInNone, queryOutNone},
    {KxFRM_EVALINSIDE, KxRTM_EVALINSIDE, false, queryInNone, queryOutNone},
    {KxFRM_EVALHIT, KxRTM_EVALHIT, false, queryInNone, queryOutP1Normal},
    {KxFRM_PREPAREHITEVAL, KxRTM_PREPAREHITEVAL, false, queryInNone, queryOutNone},
    {KxFRM_PREPAREINSIDEEVAL, KxRTM_PREPAREINSIDEEVAL, false, queryInNone, queryOutNone},
    {KxFRM_EVALUATE, KxRTM_EVALINSIDEWITH, true, queryInNone, queryOutNone},
    {KxFRM_EVALPARAMCALLBACK, KxRTM_EVALPARAMCALLBACK, false, queryInNone, queryOutNone},
    {KxFRM_EVALHITGEOMETRY, KxRTM_EVALHITGEOMETRY, false, queryInNone, queryOutGeometry},
    {KxFRM_EVALUATEBYNAME, KxRTM_EVALUATEBYNAME, true, queryInNone, queryOutNone},
    {KxFRM_OPTIMIZEFORCAMERAHIT, KxRTM_UPDATE, true, queryInNone, queryOutNone},
    {KxFRM_FINDCAMERAHIT, KxRTM_FINDCAMERAHIT, true, queryInP1Point, queryOutHit},
    {KxFRM_EVALHITALL, KxRTM_EVALHITALL, false, queryInNone, queryOutP1Normal},
    {KxFRM_PREPAREQUICKEVAL, KxRTM_PREPAREQUICKEVAL, true, queryInNone, queryOutNone},
    {KxFRM_QUICKEVAL, KxRTM_QUICKEVAL, true, queryInNone, queryOutNone},
    {KxFRM_ENDQUICKEVAL, KxRTM_ENDQUICKEVAL, false, queryInNone, queryOutNone},
    {KxFRM_EVALHITQUICK, KxRTM_QUICKEVALHIT, false, queryInNone, queryOutP2Normal},
    {KxFRM_EVALHITALLQUICK, KxRTM_SHADEHIT, false, queryInNone, queryOutNone},
    {KxFRM_EVALHITILLUMINATION, KxRTM_EVALHITILLUMINATION, false, queryInNone, queryOutNone},
    {KxFRM_EVALHITINDIRECTILLUMINATION, KxRTM_EVALHITINDIRECTILLUMINATION, false, queryInNone, queryOutNone},
    {KxFRM_EVALHITBYNAME, KxRTM_EVALHITBYNAME, false, queryInNone, queryOutP1Normal},
    {KxFRM_REGISTEROUTPUTCALLBACK, KxRTM_REGISTEROUTPUTCALLBACK, false, queryInNone, queryOutNone},
    {KxFRM_UNREGISTEROUTPUTCALLBACK, KxRTM_UNREGISTEROUTPUTCALLBACK, false, queryInNone, queryOutNone},
};

void queryBackAsDirection(FrengData* d, void* v) {
    if (v) KxMxFTransformL(static_cast<KxVECTOR*>(v), &d->inverseShared);
}

// Forwards a query to the ray tracer, moving its points into render space and the answers back into
// world space while the shared transform is in use. The caller's points are never changed on the way in.
// Without a ray tracer every query answers 0.
int64_t queryForward(void* engine, FrengData* d, const QueryForward& f, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->rayTracer) return 0;
    if (f.update && d->changeFlags && !frengUpdate(engine, d, false, false)) return 0;
    bool moved = d->sharedTransformState != 0;
    KxVECTOR a{}, b{};
    if (moved && f.in == queryInArgsPoint && args) {
        KxMxTransform(&a, &d->sharedTransform, static_cast<const KxVECTOR*>(args));
        args = &a;
    } else if (moved && f.in == queryInRay && p1 && p2) {
        KxMxTransform(&a, &d->sharedTransform, reinterpret_cast<const KxVECTOR*>(p1));
        KxMxTransformL(&b, &d->sharedTransform, reinterpret_cast<const KxVECTOR*>(p2));
        p1 = queryWord(&a);
        p2 = queryWord(&b);
    } else if (moved && f.in == queryInP1Point && p1) {
        KxMxTransform(&a, &d->sharedTransform, reinterpret_cast<const KxVECTOR*>(p1));
        p1 = queryWord(&a);
    }
    int64_t answer = KxSendMsgA3(d->rayTracer, f.tracerMessage, p1, p2, args);
    switch (f.out) {
    case queryOutNone: return answer;
    case queryOutHit: {
        if (answer == -1 || answer == 0) return 0;
        uint32_t id = 0;
        KxGetAttrs(reinterpret_cast<void*>(answer), KxFRHA_Identifier, &id, KxTAG_END);
        if (moved && args) KxMxFTransform(static_cast<KxVECTOR*>(args), &d->inverseShared);
        return id;
    }
    case queryOutP1Normal:
        if (moved) queryBackAsDirection(d, reinterpret_cast<void*>(p1));
        return answer;
    case queryOutP2Normal:
        if (moved) queryBackAsDirection(d, reinterpret_cast<void*>(p2));
        return answer;
    case queryOutGeometry:
        if (!answer) return 0;
        if (moved) queryBackAsDirection(d, args);
        return 1;
    }
    return answer;
}

FrengLibrary* queryFindLibrary(FrengData* d, uint32_t clid) {
    for (KxList* l : {d->sharedLibraries, &d->ownLibraries}) {
        if (!l) continue;
        for (KxNode* n = l->head; n && n->succ; n = n->succ)
            if (reinterpret_cast<FrengLibrary*>(n)->clid == clid) return reinterpret_cast<FrengLibrary*>(n);
    }
    return nullptr;
}

int64_t queryCheckVersion(int64_t major, int64_t minor) {
    return (major < 9 || (major == 9 && minor <= 1)) ? 1 : 0;
}

int64_t queryGetScaling(void* engine, FrengData* d, double* h, double* v) {
    if (d->changeFlags) frengUpdate(engine, d, true, false);
    double hs = 1, vs = 1;
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ) {
        double a = 1, b = 1;
        KxGetAttrs(n, KxREA_HorizontalScaling, &a, KxREA_VerticalScaling, &b, KxTAG_END);
        hs *= a;
        vs *= b;
    }
    if (h) *h = hs;
    if (v) *v = vs;
    return 1;
}

int64_t queryRefreshImages(void* engine, FrengData* d) {
    for (KxList* l : {d->sharing ? nullptr : d->sharedLibraries, &d->ownLibraries}) {
        if (!l) continue;
        for (KxNode* n = l->head; n && n->succ; n = n->succ) {
            auto* lib = reinterpret_cast<FrengLibrary*>(n);
            for (KxNode* o = lib->objects.head; o && o->succ; o = o->succ)
                KxSendMsgA3(o, KxFRLOM_REFRESHIMAGES, 0, 0, nullptr);
        }
    }
    return queryWord(engine);
}

// Removes a temporary file of the render. The name may come from a render client, so only a plain
// file name inside the user's "temp" folder is removed: folders in the name are dropped.
int64_t queryRemoveTempFile(const char* name) {
    if (!name || !*name) return 1;
    const char* base = KxFileNameOfPath(name);
    if (!base || !*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return 1;
    if (std::strlen(base) >= size_t(queryPathSize)) return 1;
    char path[queryPathSize] = {};
    if (!KxAppConfigUserFileName(nullptr, path, "temp", base)) return 1;
    KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, path);
    return 1;
}

int64_t querySetEvalObj(void* engine, FrengData* d, KxMsgArgs args) {
    if (!d->world) return 0;
    void* obj = reinterpret_cast<void*>(KxSendMsgA3(d->world, KxFRHM_FINDBYID, 0, 0, args));
    if (!obj) return 0;
    if (d->changeFlags) frengUpdate(engine, d, false, false);
    if (d->rayTracer) KxSetAttrs(d->rayTracer, KxRTA_EvalObj, obj, KxTAG_END);
    return queryWord(obj);
}

int64_t queryGetEvalObj(FrengData* d) {
    if (!d->world || d->changeFlags || !d->rayTracer) return 0;
    void* obj = nullptr;
    KxGetAttrs(d->rayTracer, KxRTA_EvalObj, &obj, KxTAG_END);
    if (!obj) return 0;
    uint32_t id = 0;
    KxGetAttrs(obj, KxFRHA_Identifier, &id, KxTAG_END);
    return id;
}
} // namespace

int64_t frengQueryMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled) {
    *handled = true;
    for (const QueryForward& f : queryForwards)
        if (f.message == method) return queryForward(obj, d, f, p1, p2, args);
    switch (method) {
    case KxFRM_RELINKTEXTURES: d->changeFlags |= queryRelink; return queryWord(obj);
    case KxFRM_REFRESHIMAGES: return queryRefreshImages(obj, d);
    case KxFRM_REMOVETEMPFILE: return queryRemoveTempFile(static_cast<const char*>(args));
    case KxFRM_CHECKVERSION: return queryCheckVersion(p1, queryWord(args));
    case KxFRM_FINDLIBRARY: {
        FrengLibrary* lib = queryFindLibrary(d, uint32_t(queryWord(args)));
        return lib ? queryWord(&lib->objects) : 0;
    }
    case KxFRM_GETSCALING:
        return queryGetScaling(obj, d, reinterpret_cast<double*>(p1), static_cast<double*>(args));
    case KxFRM_SETEVALOBJ: return querySetEvalObj(obj, d, args);
    case KxFRM_GETEVALOBJ: return queryGetEvalObj(d);
    case KxFRM_ENUMPHASES: return KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ENUMPHASES, p1, 0, args);
    case KxFRM_ENUMPHASEINPUTCHANNELS:
        return KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ENUMPHASEINPUTCHANNELS, p1, p2, args);
    case KxFRM_ENUMPHASEOUTPUTCHANNELS:
        return KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ENUMPHASEOUTPUTCHANNELS, p1, p2, args);
    default: *handled = false; return 0;
    }
}
} // namespace kxfrengint
