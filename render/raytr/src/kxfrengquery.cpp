// kxfreng queries and services: evaluations forwarded to the ray tracer, version check, libraries,
// scaling, temporary files.
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kxfrengint.h"

namespace kxfrengint {
namespace {

constexpr uint32_t queryRelink = 0x100000;
constexpr int32_t queryPathSize = 256; // the kernel's file-name buffers

inline int64_t queryWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

struct QueryForward {
    uint32_t message;
    uint32_t tracerMessage;
    bool update;
};

// Queries whose ray-tracer messages are known; their arguments pass unchanged.
constexpr QueryForward queryForwards[] = {
    {KxFRM_EVALPARAMCALLBACK, 147017, false},
    {KxFRM_EVALUATEBYNAME, 147020, true},
    {KxFRM_PREPAREQUICKEVAL, 147029, true},
    {KxFRM_QUICKEVAL, 147030, true},
    {KxFRM_ENDQUICKEVAL, 147031, false},
    {KxFRM_EVALHITILLUMINATION, 147034, false},
    {KxFRM_EVALHITINDIRECTILLUMINATION, 147035, false},
    {KxFRM_REGISTEROUTPUTCALLBACK, 147044, false},
    {KxFRM_UNREGISTEROUTPUTCALLBACK, 147045, false},
};

int64_t queryForward(void* engine, FrengData* d, const QueryForward& f, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->rayTracer) return 0;
    if (f.update && d->changeFlags && !frengUpdate(engine, d, false, false)) return 0;
    return KxSendMsgA3(d->rayTracer, f.tracerMessage, p1, p2, args);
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
    void* obj = reinterpret_cast<void*>(KxSendMsgA3(d->world, KxFRHM_FINDBYIDENTIFIER, 0, 0, args));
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
    default: *handled = false; return 0;
    }
}
} // namespace kxfrengint
