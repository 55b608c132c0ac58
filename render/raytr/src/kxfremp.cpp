// kxfremp: the distributed render engine, a table of local frame engines and render clients that the
// frame-render stream fans out to.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxmath.h"
#include "kx/kxsupp.h"
#include "kx/kxsys.h"
#include "kx/kxsuppids.h"
#include "kxfrempint.h"
#include "kxrtimage.h"

namespace kxfrempint {
namespace {

// Creation tags of the render client (class 759) for the clients the table makes.
constexpr uint32_t frmpClientHostName = 759500;
constexpr uint32_t frmpClientRenderPort = 759501;
constexpr uint32_t frmpClientConnectTimeOut = 759502;
constexpr uint32_t frmpClientOrdnum = 759503;
constexpr uint32_t frmpClientSceneCache = 759504;
constexpr int32_t frmpDefaultPort = 10050;

KxClass* frmpClass = nullptr;
KxApp* frmpAppPtr = nullptr;
int32_t frmpDefaultTimeOut = 10;

const char* const frmpBuiltIn[FrmpTextCount] = {
    "FATAL: signal cleared",
    "No msg port",
    "Out of messages",
    "Could no create rendering engine",
    "Could not create rendering task",
    "Could no create client rendering engine for host %s",
    "Box id = 0",
    "Combining boxes",
    "Cannot initialize output target",
    "Cannot find sub image %s",
    "Cannot read sub image %s",
    "Cannot read sub image line",
    "Cannot output image, scanline %d of %d",
    "Unknown error %d",
    "Select channel %s failed",
};
KxStringEntry frmpStrings[FrmpTextCount] = {
    {"SignalError", nullptr, 0},        {"NoPort", nullptr, 0},
    {"OutOfMsg", nullptr, 0},           {"RenderCreateFailed", nullptr, 0},
    {"RtTaskCreateFailed", nullptr, 0}, {"ClientCreateFailed", nullptr, 0},
    {"InvalidBoxId", nullptr, 0},       {"CombiningBoxes", nullptr, 0},
    {"OutputBeginError", nullptr, 0},   {"CannotFindBox", nullptr, 0},
    {"CannotReadBox", nullptr, 0},      {"BoxReadError", nullptr, 0},
    {"OutputError", nullptr, 0},        {"UnknownError", nullptr, 0},
    {"ErrSelectChannel", nullptr, 0},
};

KxClassSetting frmpSettings[] = {
    {"ConnectTimeOut", KxFRMPA_DefaultConnectTimeOut, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

inline int64_t frmpWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

// ---- slots ----

// Sends a message to one slot's engine, under the slot's lock when asked.
int64_t frmpSendSlot(FrmpSlot* s, bool locked, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!s->engine) return 0;
    if (locked) frmpSlotLock(s);
    int64_t r = KxSendMsgA3(s->engine, method, p1, p2, args);
    if (locked) frmpSlotUnlock(s);
    return r;
}

// Which slots a broadcast reaches.
enum FrmpReach { FrmpAll, FrmpActive, FrmpScene };

bool frmpReaches(FrmpData* d, int32_t i, FrmpReach reach) {
    const FrmpSlot& s = d->slots[i];
    if (!s.engine) return false;
    if (reach == FrmpAll) return true;
    if (frmpLoad(s.active) != 1) return false;
    // Local engines other than slot 0 borrow the scene of slot 0.
    return reach == FrmpActive || i == 0 || i >= d->localThreads;
}

// "Collect": 1 when any engine answered non-zero; engines that answered 0 are switched off.
int64_t frmpBroadcast(FrmpData* d, FrmpReach reach, bool locked, uint32_t method, int64_t p1, int64_t p2,
                      KxMsgArgs args) {
    int64_t any = 0;
    for (int32_t i = 0; i < d->engineCount; i++) {
        if (!frmpReaches(d, i, reach)) continue;
        if (frmpSendSlot(&d->slots[i], locked, method, p1, p2, args))
            any = 1;
        else
            frmpStore(d->slots[i].active, 0);
    }
    return any;
}

// ---- engine table ----

void frmpDropEngine(FrmpSlot* s) {
    if (s->engine) KxObjectDelete(s->engine);
    s->engine = nullptr;
    KxFreeMem(s->server);
    s->server = nullptr;
}

// Replies left by tasks whose boxes were abandoned.
void frmpDrainReplies(FrmpData* d) {
    for (int32_t tries = 0; d->outstanding > 0 && tries < 5; tries++) {
        KxSendMsgA3(d->mainSignal, KxSIGM_WAIT, 0, 0, KxArgWord(1000));
        if (auto* r =
                reinterpret_cast<FrmpRequest*>(KxSendMsgA3(d->mainPort, KxMPORTM_GETMSG, 0, 0, nullptr)))
            frmpTakeReply(d, r, true);
    }
}

// Host name and port of a server entry: "host", "host:port".
void frmpSplitServer(const char* entry, char* host, size_t size, int32_t* port) {
    const char* colon = std::strchr(entry, ':');
    size_t n = colon ? size_t(colon - entry) : std::strlen(entry);
    if (n >= size) n = size - 1;
    std::memcpy(host, entry, n);
    host[n] = 0;
    *port = colon ? int32_t(std::strtol(colon + 1, nullptr, 10)) : frmpDefaultPort;
}

void frmpBuildTable(FrmpData* d) {
    int32_t local = d->localThreads;
    if (local == 0 && d->forceLocalThread) local = 1;
    int32_t servers = d->serverCount;
    int32_t total = local + servers;
    if (total > frmpMaxSlots) {
        servers = frmpMaxSlots - local;
        if (servers < 0) {
            servers = 0;
            local = frmpMaxSlots;
        }
        total = frmpMaxSlots;
    }
    frmpDrainReplies(d);
    if (total == 1) {
        // A single engine renders in the caller's thread.
        frmpStopTask(d, 0);
        if (d->slots[0].engine) frmpStore(d->slots[0].active, 1);
    }
    if (!d->pool)
        d->pool = KxObjectCreate(KxCLID_MPOOL, KxMPA_Size, int32_t(sizeof(FrmpRequest)), KxMPA_Limit, 10,
                                 KxTAG_END);
    int32_t filled = 0;
    for (int32_t i = 0; i < local; i++) {
        FrmpSlot* s = &d->slots[i];
        if (!s->engine || s->server) {
            frmpDropEngine(s);
            s->engine = KxObjectCreate(KxCLID_FRENGINE, KxTAG_END);
            if (!s->engine) {
                frmpReport(300, "%s", frmpText(FrmpRenderCreateFailed));
                break;
            }
            frmpStore(s->active, 1);
        }
        if (total > 1 && !frmpLoadPtr(s->task) && !frmpStartTask(d, i))
            frmpReport(310, "%s", frmpText(FrmpRtTaskCreateFailed));
        KxSetAttrs(s->engine, KxFREA_Index, i, KxFREA_IndexCount, local, KxTAG_END);
        filled = i + 1;
    }
    d->localCount = filled;
    if (filled == local) {
        int32_t slot = filled;
        for (KxNode* n = d->servers.head; n && n->succ && slot < total; n = n->succ, slot++) {
            FrmpSlot* s = &d->slots[slot];
            if (!(s->engine && s->server && std::strcmp(s->server, n->name) == 0)) {
                char host[frmpPathSize];
                int32_t port = frmpDefaultPort;
                frmpSplitServer(n->name, host, sizeof host, &port);
                frmpDropEngine(s);
                s->engine =
                    KxObjectCreate(KxCLID_FRCLIENT, frmpClientHostName, host, frmpClientRenderPort, port,
                                   frmpClientConnectTimeOut, d->connectTimeOut, frmpClientOrdnum,
                                   slot - d->localCount, frmpClientSceneCache, d->sceneCache, KxTAG_END);
                if (!s->engine) {
                    frmpReport(320, frmpText(FrmpClientCreateFailed), n->name);
                    break;
                }
                s->server = KxStrDup(n->name);
                frmpStore(s->active, 1);
            }
            if (total > 1 && !frmpLoadPtr(s->task) && !frmpStartTask(d, slot))
                frmpReport(330, "%s", frmpText(FrmpRtTaskCreateFailed));
            filled = slot + 1;
        }
    }
    d->engineCount = filled;
    for (int32_t i = filled; i < frmpMaxSlots; i++) {
        frmpStopTask(d, i);
        frmpDropEngine(&d->slots[i]);
    }
    d->slots[0].reserved = (local != d->localThreads && d->engineCount >= 2) ? 1 : 0;
}

// ---- own messages ----

int64_t frmpSetProgressCallback(FrmpData* d, int64_t p1, KxMsgArgs args) {
    d->progressObject = reinterpret_cast<void*>(p1);
    d->progressMethod = uint32_t(reinterpret_cast<uintptr_t>(args));
    return 1;
}

int64_t frmpGetEngineStats(FrmpData* d, int64_t p1, KxMsgArgs args) {
    auto* stats = static_cast<KxFrmpEngineStats*>(args);
    if (p1 < 0 || p1 >= d->engineCount || !stats) return 0;
    const FrmpSlot& s = d->slots[p1];
    stats->server = s.server;
    int32_t* c[FrmpCounters] = {&stats->rendered,  &stats->cancelled, &stats->failed,
                                &stats->reserved1, &stats->seconds,   &stats->reserved2};
    for (int32_t k = 0; k < FrmpCounters; k++)
        *c[k] = frmpLoad(s.counters[k]);
    return 1;
}

int64_t frmpForwardShareData(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* engine = reinterpret_cast<void*>(p1);
    if (!engine) return 0;
    return KxSendMsgA3(engine, KxFREM_SHAREDATA, p2, 0, args);
}

// ---- registered outputs, callbacks and strings ----

bool frmpInList(KxList* l, void* node) {
    for (KxNode* n = l->head; n && n->succ; n = n->succ)
        if (n == node) return true;
    return false;
}

int64_t frmpRegisterOutput(void* obj, FrmpData* d, void* output) {
    if (!output || frmpInList(&d->outputs, output)) return output ? frmpWord(obj) : 0;
    KxSendMsgA3(output, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&d->outputs, output);
    return frmpWord(obj);
}

int64_t frmpUnregisterOutput(void* obj, FrmpData* d, void* output) {
    if (!output || !frmpInList(&d->outputs, output)) return 0;
    KxRemove(output);
    KxSendMsgA3(output, KxRM_UNREF, 0, 0, nullptr);
    return frmpWord(obj);
}

int64_t frmpRegisterCallback(FrmpData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* r = static_cast<FrmpOutputCallback*>(KxAllocMem(sizeof(FrmpOutputCallback), KxMEMF_CLEAR));
    if (!r) return 0;
    r->object = reinterpret_cast<void*>(p1);
    r->method = uint32_t(p2);
    r->argument = frmpWord(args);
    KxAddTail(&d->outputCallbacks, r);
    return frmpWord(r);
}

int64_t frmpUnregisterCallback(void* obj, FrmpData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxNode* n = d->outputCallbacks.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<FrmpOutputCallback*>(n);
        if (r->object == reinterpret_cast<void*>(p1) && r->method == uint32_t(p2) &&
            r->argument == frmpWord(args)) {
            KxRemove(r);
            KxFreeMem(r);
            return frmpWord(obj);
        }
    }
    return 0;
}

void frmpFreeStrings(FrmpData* d) {
    while (auto* s = static_cast<FrmpString*>(KxRemHead(&d->strings))) {
        KxFreeMem(s->node.name);
        KxFreeMem(s->data);
        KxFreeMem(s);
    }
}

int64_t frmpAddString(FrmpData* d, int64_t size, const void* data, const char* name) {
    if (size < 0 || (size > 0 && !data)) return 0;
    auto* s = static_cast<FrmpString*>(KxAllocMem(sizeof(FrmpString), KxMEMF_CLEAR));
    if (!s) return 0;
    s->node.name = KxStrDup(name ? name : "");
    s->data = size > 0 ? KxAllocMem(size_t(size), 0) : nullptr;
    if (!s->node.name || (size > 0 && !s->data)) {
        KxFreeMem(s->node.name);
        KxFreeMem(s->data);
        KxFreeMem(s);
        return 0;
    }
    if (size > 0) std::memcpy(s->data, data, size_t(size));
    s->size = size;
    KxAddHead(&d->strings, s);
    return frmpWord(s);
}

int64_t frmpFindString(FrmpData* d, const char* name) {
    if (!name) return 0;
    for (KxNode* n = d->strings.head; n && n->succ; n = n->succ)
        if (n->name && std::strcmp(n->name, name) == 0)
            return frmpWord(reinterpret_cast<FrmpString*>(n)->data);
    return 0;
}

// ---- render messages ----

// Scene data of slot 0 handed to the other local engines.
bool frmpPrepareShared(void* obj, FrmpData* d) {
    if (d->localThreads < 2) return true;
    FrmpSlot* s0 = &d->slots[0];
    if (!s0->engine) return false;
    frmpSlotLock(s0);
    if (!KxSendMsgA3(s0->engine, KxFREM_PREPARERENDER, 0, 0, nullptr)) {
        frmpSlotUnlock(s0);
        return false;
    }
    for (int32_t i = 1; i < d->localThreads && i < d->engineCount; i++) {
        FrmpSlot* s = &d->slots[i];
        if (frmpLoad(s->active) != 1 || !s->engine) continue;
        frmpSlotLock(s);
        KxSendMsgA3(s0->engine, KxFREM_ENUMSHAREDATA, frmpWord(obj), KxFRMPM_FORWARDSHAREDATA, s->engine);
        frmpSlotUnlock(s);
    }
    frmpSlotUnlock(s0);
    return true;
}

int64_t frmpRender(void* obj, FrmpData* d, uint32_t method) {
    if (!d->slots[0].engine) return 0;
    int32_t savedBoxes = d->boxRendering;
    int32_t chosen = 0;
    if (method == KxFRM_POSTPROCESS) {
        d->boxRendering = 0;
        frmpBeginBoxes(obj, d);
    } else if (d->boxRendering) {
        if (method != KxFRM_RENDERCAUSTICS && !frmpPrepareShared(obj, d)) return 0;
        return frmpBoxRender(obj, d, method);
    } else {
        frmpBeginBoxes(obj, d);
        chosen = frmpSingleSlot(d);
    }
    void* engine = d->slots[chosen].engine;
    for (KxNode* n = d->outputCallbacks.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<FrmpOutputCallback*>(n);
        KxSendMsgA3(engine, KxFRM_REGISTEROUTPUTCALLBACK, frmpWord(r->object), r->method,
                    KxArgWord(r->argument));
    }
    KxSetAttrs(engine, KxFRA_XResol, d->xResol, KxFRA_YResol, d->yResol, KxFRA_BoxX, &d->box[0], KxFRA_BoxY,
               &d->box[1], KxFRA_BoxWidth, &d->box[2], KxFRA_BoxHeight, &d->box[3], KxTAG_END);
    int64_t result = KxSendMsgA3(engine, method, 0, 0, nullptr);
    for (KxNode* n = d->outputCallbacks.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<FrmpOutputCallback*>(n);
        KxSendMsgA3(engine, KxFRM_UNREGISTEROUTPUTCALLBACK, frmpWord(r->object), r->method,
                    KxArgWord(r->argument));
    }
    frmpEndBoxes(obj, d, true);
    d->boxRendering = savedBoxes;
    return result;
}

// Trace boxes: every engine fills a table of its own, merged into the caller's.
using FrmpTraceEntry = KxPictBoxEntry;
using FrmpTraceTable = KxPictBoxTable;

int64_t frmpTraceBoxes(void* obj, FrmpData* d, KxMsgArgs args) {
    auto* table = static_cast<FrmpTraceTable*>(args);
    if (!table || table->count < 0 || (table->count > 0 && !table->entries)) return 0;
    FrmpTraceTable* own[frmpMaxSlots] = {};
    bool ok = true;
    for (int32_t i = 0; i < d->engineCount && ok; i++) {
        own[i] = static_cast<FrmpTraceTable*>(KxAllocMem(sizeof(FrmpTraceTable), KxMEMF_CLEAR));
        if (!own[i]) {
            ok = false;
            break;
        }
        own[i]->count = table->count;
        own[i]->limit = table->limit;
        if (table->count > 0) {
            own[i]->entries =
                static_cast<FrmpTraceEntry*>(KxAllocMem(sizeof(FrmpTraceEntry) * size_t(table->count), 0));
            if (!own[i]->entries) {
                ok = false;
                break;
            }
            for (int32_t k = 0; k < table->count; k++) {
                own[i]->entries[k] = table->entries[k];
                own[i]->entries[k].valid = 0;
            }
        }
        KxSetAttrs(d->slots[i].engine, KxFRA_TraceBoxesTable, own[i], KxTAG_END);
    }
    int64_t result = ok ? frmpRender(obj, d, KxFRM_TRACEBOXES) : 0;
    if (ok && result) {
        for (int32_t i = 0; i < d->engineCount; i++)
            for (int32_t k = 0; k < table->count; k++) {
                const FrmpTraceEntry& e = own[i]->entries[k];
                if (!e.valid) continue;
                FrmpTraceEntry& t = table->entries[k];
                if (!t.valid) {
                    t = e;
                    continue;
                }
                t.min = {std::fmin(t.min.x, e.min.x), std::fmin(t.min.y, e.min.y),
                         std::fmin(t.min.z, e.min.z)};
                t.max = {std::fmax(t.max.x, e.max.x), std::fmax(t.max.y, e.max.y),
                         std::fmax(t.max.z, e.max.z)};
            }
        KxCOORDSYS cs{};
        int32_t projection = 0;
        if (d->slots[0].engine)
            KxGetAttrs(d->slots[0].engine, KxFRA_CamSpace, &cs, KxFRA_Projection, &projection, KxTAG_END);
        KxMATRIX m;
        if (projection == 1)
            KxMxSpace(&m, &cs.origin, &cs.xaxis, &cs.yaxis, &cs.zaxis);
        else
            KxMxTranslate(&m, cs.origin.x, cs.origin.y, cs.origin.z);
        for (int32_t k = 0; k < table->count; k++) {
            FrmpTraceEntry& t = table->entries[k];
            if (!t.valid) continue;
            KxVECTOR a = t.min, b = t.max;
            KxMxFTransform(&a, &m);
            KxMxFTransform(&b, &m);
            t.min = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
            t.max = {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
        }
    }
    for (int32_t i = 0; i < d->engineCount; i++) {
        if (d->slots[i].engine) KxSetAttrs(d->slots[i].engine, KxFRA_TraceBoxesTable, nullptr, KxTAG_END);
        if (own[i]) KxFreeMem(own[i]->entries);
        KxFreeMem(own[i]);
    }
    return result;
}

// ---- light passes ----

int64_t frmpBeginPass(void* obj, FrmpData* d, uint32_t method) {
    int64_t r = frmpBroadcast(d, FrmpActive, true, method, 0, 0, nullptr);
    if (r && d->boxRendering && !frmpPrepareShared(obj, d)) return 0;
    return r;
}

int64_t frmpNextPass(FrmpData* d, uint32_t method) {
    int64_t last = 2;
    for (int32_t i = 0; i < d->engineCount; i++) {
        FrmpSlot* s = &d->slots[i];
        if (!s->engine || frmpLoad(s->active) != 1) continue;
        last = frmpSendSlot(s, true, method, 0, 0, nullptr);
        if (!last) {
            frmpStore(s->active, 0);
            return 0;
        }
        if (i == 0 && d->boxRendering && d->localThreads > 1) {
            KxCOORDSYS cs{};
            int32_t projection = 0;
            KxGetAttrs(s->engine, KxFRA_CamSpace, &cs, KxFRA_Projection, &projection, KxTAG_END);
            for (int32_t k = 1; k < d->localThreads && k < d->engineCount; k++)
                if (d->slots[k].engine && frmpLoad(d->slots[k].active) == 1)
                    KxSendMsgA3(d->slots[k].engine, KxFREM_SYNCSHAREDTRANSFORM, projection,
                                method == KxFRM_NEXTPHOTONMAP ? 1 : 0, &cs);
        }
    }
    return last;
}

// ---- frame bookkeeping ----

void frmpSyncCheck(FrmpData* d, int64_t p1, KxMsgArgs args) {
    if (int32_t(p1) != d->frame || int32_t(reinterpret_cast<intptr_t>(args)) != d->job)
        frmpReport(400, "FATAL: rendering out of sync");
}

int64_t frmpBeginAll(FrmpData* d, int64_t p1, KxMsgArgs args) {
    d->frame = int32_t(p1);
    d->job = int32_t(reinterpret_cast<intptr_t>(args));
    int64_t any = 0;
    for (int32_t i = 0; i < d->engineCount; i++) {
        FrmpSlot* s = &d->slots[i];
        for (int32_t& c : s->counters)
            frmpStore(c, 0);
        int64_t r = frmpSendSlot(s, true, KxFRM_BEGINALL, p1, 0, args);
        frmpStore(s->active, r ? 1 : 0);
        if (r) any = 1;
    }
    return any;
}

int64_t frmpCheckVersion(FrmpData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (int32_t i = 0; i < d->engineCount; i++)
        if (frmpReaches(d, i, FrmpActive) &&
            !frmpSendSlot(&d->slots[i], true, KxFRM_CHECKVERSION, p1, p2, args))
            return 0;
    return 1;
}

int64_t frmpSlot0(FrmpData* d, bool locked, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->slots[0].engine) return 0;
    return frmpSendSlot(&d->slots[0], locked, method, p1, p2, args);
}

int64_t frmpCancel(FrmpData* d, bool set) {
    frmpStore(d->cancel, set ? 1 : 0);
    return frmpBroadcast(d, FrmpAll, false, set ? KxFRM_CANCEL : KxFRM_CLEARCANCEL, 0, 0, nullptr);
}

// The frame-render messages; *handled false for the ones this class does not route.
int64_t frmpRoute(void* obj, FrmpData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                  bool* handled) {
    *handled = true;
    switch (method) {
    case KxFRM_RENDER:
    case KxFRM_POSTPROCESS:
    case KxFRM_RENDERCAUSTICS:
    case KxFRM_RENDERPHOTONMAP: return frmpRender(obj, d, method);
    case KxFRM_TRACEBOXES: return frmpTraceBoxes(obj, d, args);
    case KxFRM_CANCEL: return frmpCancel(d, true);
    case KxFRM_CLEARCANCEL: return frmpCancel(d, false);
    case KxFRM_REGISTEROUTPUT: return frmpRegisterOutput(obj, d, args);
    case KxFRM_UNREGISTEROUTPUT: return frmpUnregisterOutput(obj, d, args);
    case KxFRM_ENDWORLD: frmpFreeStrings(d); return frmpBroadcast(d, FrmpScene, true, method, p1, p2, args);
    case KxFRM_BEGINWORLD:
    case KxFRM_CREATECOMPOUND:
    case KxFRM_REGISTEROUTPUTCHANNEL:
    case KxFRM_BEGINOUTPUT:
    case KxFRM_ENDOUTPUT:
    case KxFRM_BEGINTRIMLEVEL:
    case KxFRM_ENDTRIMLEVEL:
    case KxFRM_COLLECTCAUSTICSMAPS:
    case KxFRM_INSTALLCLASSTAG:
    case KxFRM_CLEARCLASSTAGS:
    case KxFRM_ADDPHOTONMAP: return frmpBroadcast(d, FrmpScene, true, method, p1, p2, args);
    case KxFRM_BEGINTRANSFORM:
    case KxFRM_ENDTRANSFORM: return frmpBroadcast(d, FrmpAll, true, method, p1, p2, args);
    case KxFRM_RELINKTEXTURES:
    case KxFRM_SETTEXTUREPATHS:
    case KxFRM_REFRESHIMAGES:
    case KxFRM_REMOVETEMPFILE:
    case KxFRM_ENUMPHOTONS:
    case KxFRM_ENDCAUSTICS:
    case KxFRM_ENDPHOTONMAPPING: return frmpBroadcast(d, FrmpActive, true, method, p1, p2, args);
    case KxFRM_FREERESOURCES:
        frmpSyncCheck(d, p1, args);
        return frmpBroadcast(d, FrmpAll, true, method, p1, p2, args);
    case KxFRM_RESET: frmpEmptyBoxes(d); return frmpBroadcast(d, FrmpAll, true, method, p1, p2, args);
    case KxFRM_BEGINALL: return frmpBeginAll(d, p1, args);
    case KxFRM_ENDALL:
        frmpSyncCheck(d, p1, args);
        for (int32_t i = 0; i < d->engineCount; i++)
            frmpSendSlot(&d->slots[i], true, method, p1, p2, args);
        return 1;
    case KxFRM_CHECKVERSION: return frmpCheckVersion(d, p1, p2, args);
    case KxFRM_BEGINCAUSTICS:
    case KxFRM_BEGINPHOTONMAPPING: return frmpBeginPass(obj, d, method);
    case KxFRM_NEXTCAUSTICS:
    case KxFRM_NEXTPHOTONMAP: return frmpNextPass(d, method);
    case KxFRM_GETTRANSFORM:
    case KxFRM_ENUMPOSTCHANNELS: return frmpSlot0(d, true, method, p1, p2, args);
    case KxFRM_GETSCALING: return frmpSlot0(d, false, method, p1, 0, args);
    case KxFRM_REGISTEROUTPUTCALLBACK: return frmpRegisterCallback(d, p1, p2, args);
    case KxFRM_UNREGISTEROUTPUTCALLBACK: return frmpUnregisterCallback(obj, d, p1, p2, args);
    case KxFRM_ADDSTRING:
        return frmpAddString(d, p1, reinterpret_cast<const void*>(p2), static_cast<const char*>(args));
    case KxFRM_FINDSTRING: return frmpFindString(d, static_cast<const char*>(args));
    default: break;
    }
    // The scene's begin and end messages 754006 to 754021 reach the scene's engines.
    if (method >= KxFRM_BEGINLEVEL && method <= KxFRM_ENDLIBOBJECT)
        return frmpBroadcast(d, FrmpScene, true, method, p1, p2, args);
    // Evaluation messages go to slot 0, which no task uses at that time.
    if ((method >= KxFRM_FINDINSIDE && method <= KxFRM_EVALPARAMCALLBACK && method != 754029 &&
         method != KxFRM_OPTIMIZEHITSOURCE) ||
        (method >= KxFRM_EVALHITGEOMETRY && method <= KxFRM_FINDCAMERAHIT) || method == KxFRM_GETEVALOBJ ||
        method == KxFRM_EVALHITALL ||
        (method >= KxFRM_PREPAREQUICKEVAL && method <= KxFRM_EVALHITINDIRECTILLUMINATION))
        return frmpSlot0(d, false, method, p1, p2, args);
    *handled = false;
    return 0;
}

// ---- attributes ----

bool frmpKeptFrameTag(uint32_t tag) {
    return (tag >= KxFRA_BoxX && tag <= KxFRA_Projection) || tag == KxFRA_XStep || tag == KxFRA_YStep ||
           tag == KxFRA_CurrentCameraDefined || tag == KxFRA_SafetyArea || tag == KxFRA_CancelOnLinkError;
}

bool frmpPassedFrameTag(uint32_t tag) {
    return (tag >= 754514 && tag <= 754521) || tag == 754524 || tag == 754525 ||
           (tag >= 754529 && tag <= 754540) || (tag >= 754542 && tag <= 754544) ||
           (tag >= 754546 && tag <= 754556) || (tag >= 754558 && tag <= 754562) ||
           (tag >= 754565 && tag <= 754567) || tag == 754570 || tag == 754574;
}

void frmpKeep(FrmpData* d, const KxTagItem* item) {
    int64_t v = item->value;
    auto dbl = [v](double* to) {
        if (v) *to = *reinterpret_cast<const double*>(v);
    };
    switch (item->tag) {
    case KxFRA_BoxX: dbl(&d->box[0]); break;
    case KxFRA_BoxY: dbl(&d->box[1]); break;
    case KxFRA_BoxWidth: dbl(&d->box[2]); break;
    case KxFRA_BoxHeight: dbl(&d->box[3]); break;
    case KxFRA_ImgX: dbl(&d->img[0]); break;
    case KxFRA_ImgY: dbl(&d->img[1]); break;
    case KxFRA_ImgWidth: dbl(&d->img[2]); break;
    case KxFRA_ImgHeight: dbl(&d->img[3]); break;
    case KxFRA_XResol: d->xResol = int32_t(v); break;
    case KxFRA_YResol: d->yResol = int32_t(v); break;
    case KxFRA_CamSpace:
        if (v) d->camSpace = *reinterpret_cast<const KxCOORDSYS*>(v);
        break;
    case KxFRA_Projection: d->projection = int32_t(v); break;
    case KxFRA_XStep: d->xStep = int32_t(v) < 1 ? 1 : int32_t(v); break;
    case KxFRA_YStep: d->yStep = int32_t(v) < 1 ? 1 : int32_t(v); break;
    case KxFRA_CurrentCameraDefined: d->currentCameraDefined = int32_t(v); break;
    case KxFRA_SafetyArea: d->safetyArea = int32_t(v); break;
    case KxFRA_CancelOnLinkError: d->cancelOnLinkError = int32_t(v); break;
    default: break;
    }
}

// Gives one tag to every active slot with an engine, under each slot's lock.
void frmpSetOnEngines(FrmpData* d, const KxTagItem* item) {
    KxTagItem one[2] = {*item, {KxTAG_END, 0, 0}};
    for (int32_t i = 0; i < d->engineCount; i++) {
        FrmpSlot* s = &d->slots[i];
        if (!s->engine || frmpLoad(s->active) != 1) continue;
        frmpSlotLock(s);
        KxSetAttrsA(s->engine, one);
        frmpSlotUnlock(s);
    }
}

void frmpSetServers(FrmpData* d, KxList* list) {
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(&d->servers))) {
        KxFreeMem(n->name);
        KxFreeMem(n);
    }
    d->serverCount = 0;
    if (!list) return;
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        if (!n->name) continue;
        auto* copy = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode), KxMEMF_CLEAR));
        if (!copy) break;
        size_t len = strnlen(n->name, frmpPathSize - 1);
        copy->name = static_cast<char*>(KxAllocMem(len + 1, KxMEMF_CLEAR));
        if (!copy->name) {
            KxFreeMem(copy);
            break;
        }
        std::memcpy(copy->name, n->name, len);
        KxAddTail(&d->servers, copy);
        d->serverCount++;
    }
}

// Applies one own or frame-render tag; false when neither.
bool frmpSetOwn(void* obj, FrmpData* d, const KxTagItem* item, bool* rebuild) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxFRMPA_LocalThreads:
        d->localThreads = int32_t(v) < 0 ? 0 : int32_t(v);
        *rebuild = true;
        return true;
    case KxFRMPA_ServerList:
        frmpSetServers(d, reinterpret_cast<KxList*>(v));
        *rebuild = true;
        return true;
    case KxFRMPA_BoxName:
        if (v) {
            std::strncpy(d->boxName, reinterpret_cast<const char*>(v), frmpPathSize - 1);
            d->boxName[frmpPathSize - 1] = 0;
        }
        return true;
    case KxFRMPA_BoxCountX: d->boxCountX = int32_t(v); return true;
    case KxFRMPA_BoxCountY: d->boxCountY = int32_t(v); return true;
    case KxFRMPA_BoxRendering: d->boxRendering = int32_t(v); return true;
    case KxFRMPA_KeepBoxes: d->keepBoxes = int32_t(v); return true;
    case KxFRMPA_Resume: d->resume = int32_t(v); return true;
    case KxFRMPA_FailureBoxObj: d->failureObject = reinterpret_cast<void*>(v); return true;
    case KxFRMPA_FailureBoxMth: d->failureMethod = uint32_t(v); return true;
    case KxFRMPA_ConnectTimeOut: d->connectTimeOut = int32_t(v); return true;
    case KxFRMPA_ForceLocalThread: d->forceLocalThread = int32_t(v); return true;
    case KxFRMPA_AutoBoxCount: d->autoBoxCount = int32_t(v); return true;
    case KxFRMPA_BoxOrder: d->boxOrder = int32_t(v); return true;
    case KxFRA_ProgressIndicator: {
        d->progress = reinterpret_cast<void*>(v);
        FrmpSlot* s = &d->slots[frmpSingleSlot(d)];
        if (s->engine) {
            frmpSlotLock(s);
            KxSetAttrs(s->engine, KxFRA_ProgressIndicator, v, KxTAG_END);
            frmpSlotUnlock(s);
        }
        return true;
    }
    default: break;
    }
    (void)obj;
    if (frmpKeptFrameTag(item->tag)) {
        frmpKeep(d, item);
        frmpSetOnEngines(d, item);
        return true;
    }
    if (frmpPassedFrameTag(item->tag)) {
        frmpSetOnEngines(d, item);
        return true;
    }
    return false;
}

int64_t frmpSet(KxClass* cl, void* obj, FrmpData* d, KxMsgArgs args, bool creating) {
    bool rebuild = false;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (frmpSetOwn(obj, d, item, &rebuild) || creating) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = frmpWord(item);
    }
    if (rebuild) frmpBuildTable(d);
    return result;
}

template <typename T> void frmpPut(int64_t at, T v) {
    if (at) *reinterpret_cast<T*>(at) = v;
}

int64_t frmpGet(KxClass* cl, void* obj, FrmpData* d, KxMsgArgs args) {
    int64_t result = 0;
    void* e0 = d->slots[0].engine;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxFRMPA_BoxName: frmpPut<const char*>(a, d->boxName); continue;
        case KxFRMPA_BoxCountX: frmpPut(a, d->boxCountX); continue;
        case KxFRMPA_BoxCountY: frmpPut(a, d->boxCountY); continue;
        case KxFRMPA_BoxRendering: frmpPut(a, d->boxRendering); continue;
        case KxFRMPA_KeepBoxes: frmpPut(a, d->keepBoxes); continue;
        case KxFRMPA_Resume: frmpPut(a, d->resume); continue;
        case KxFRMPA_ForceLocalThread: frmpPut(a, d->forceLocalThread); continue;
        case KxFRMPA_AutoBoxCount: frmpPut(a, d->autoBoxCount); continue;
        case KxFRMPA_BoxOrder: frmpPut(a, d->boxOrder); continue;
        case KxFRA_BoxX: frmpPut(a, d->box[0]); continue;
        case KxFRA_BoxY: frmpPut(a, d->box[1]); continue;
        case KxFRA_BoxWidth: frmpPut(a, d->box[2]); continue;
        case KxFRA_BoxHeight: frmpPut(a, d->box[3]); continue;
        case KxFRA_ImgX: frmpPut(a, d->img[0]); continue;
        case KxFRA_ImgY: frmpPut(a, d->img[1]); continue;
        case KxFRA_ImgWidth: frmpPut(a, d->img[2]); continue;
        case KxFRA_ImgHeight: frmpPut(a, d->img[3]); continue;
        case KxFRA_XResol: frmpPut(a, d->xResol); continue;
        case KxFRA_YResol: frmpPut(a, d->yResol); continue;
        case KxFRA_CamSpace: frmpPut(a, d->camSpace); continue;
        case KxFRA_Projection: frmpPut(a, d->projection); continue;
        case KxFRA_CurrentCameraDefined: frmpPut(a, d->currentCameraDefined); continue;
        case KxFRA_SafetyArea: frmpPut(a, d->safetyArea); continue;
        case KxFRA_CancelOnLinkError: frmpPut(a, d->cancelOnLinkError); continue;
        case KxFRA_OutputList: frmpPut<KxList*>(a, &d->outputs); continue;
        case 754531: continue;
        case KxFRA_PhotonCount: {
            int32_t sum = 0;
            for (int32_t i = 0; i < d->engineCount; i++) {
                if (!d->slots[i].engine || frmpLoad(d->slots[i].active) != 1) continue;
                int32_t n = 0;
                KxGetAttrs(d->slots[i].engine, KxFRA_PhotonCount, &n, KxTAG_END);
                sum += n;
            }
            frmpPut(a, sum);
            continue;
        }
        case KxFRA_CurrentObject:
        case KxFRA_RayTracer:
        case KxFRA_CurrentPhotonDensity:
        case KxFRA_StoreDirectPhotons:
        case KxFRA_TotalPhotonBrightness: {
            if (!e0) continue;
            KxTagItem one[2] = {*item, {KxTAG_END, 0, 0}};
            KxGetAttrsA(e0, one);
            continue;
        }
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = frmpWord(item);
    }
    return result;
}

int64_t frmpClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRMPA_DefaultConnectTimeOut) {
            if (method == KxRM_SETCLATTR)
                frmpDefaultTimeOut = int32_t(item->value);
            else
                frmpPut(item->value, frmpDefaultTimeOut);
            continue;
        }
        if (item->tag == KxFRMPCA_Always1) {
            if (method == KxRM_GETCLATTR) frmpPut(item->value, int32_t(1));
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = frmpWord(item);
    }
    return result;
}

// ---- create and delete ----

int64_t frmpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

int64_t frmpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrmpData* d = frmpDataOf(created);
    for (KxList* l : {&d->waiting, &d->done, &d->cancelled, &d->running, &d->outputs, &d->strings,
                      &d->servers, &d->outputCallbacks})
        KxNewList(l);
    for (FrmpSlot& s : d->slots)
        s.active = 9;
    d->mainPort = KxObjectCreate(KxCLID_MSGPORT, KxTAG_END);
    if (!d->mainPort) {
        KxInheritA3(cl, created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    KxSendMsgA3(d->mainPort, KxRM_REF, 0, 0, nullptr);
    KxGetAttrs(d->mainPort, KxMPORTA_Signal, &d->mainSignal, KxTAG_END);
    d->connectTimeOut = frmpDefaultTimeOut;
    d->localThreads = 1;
    d->boxCountX = d->boxCountY = 3;
    d->boxRendering = 1;
    d->xStep = d->yStep = 1;
    d->xResol = d->yResol = 200;
    const double unit[4] = {-0.5, -0.5, 1, 1};
    std::memcpy(d->box, unit, sizeof unit);
    std::memcpy(d->img, unit, sizeof unit);
    d->camSpace = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::snprintf(d->boxName, sizeof d->boxName, "%d_box_%%d_%%d.kxi",
                  int32_t(reinterpret_cast<uintptr_t>(created) & 0xffffff));
    frmpSet(cl, created, d, args, true);
    return frmpWord(created);
}

int64_t frmpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmpData* d = frmpDataOf(obj);
    void* progress = d->progress;
    d->progress = nullptr;
    int32_t cancel = frmpLoad(d->cancel);
    frmpEndBoxes(obj, d, false);
    frmpStore(d->cancel, cancel);
    d->progress = progress;
    frmpEmptyBoxes(d);
    while (void* out = KxRemHead(&d->outputs))
        KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
    while (void* r = KxRemHead(&d->outputCallbacks))
        KxFreeMem(r);
    frmpSetServers(d, nullptr);
    frmpFreeStrings(d);
    for (int32_t i = 0; i < frmpMaxSlots; i++) {
        frmpStopTask(d, i);
        frmpDropEngine(&d->slots[i]);
    }
    for (FrmpSlot& s : d->slots)
        while (frmpLoad(s.active) != 9)
            KxSleepMs(10);
    while (auto* r = reinterpret_cast<FrmpRequest*>(KxSendMsgA3(d->mainPort, KxMPORTM_GETMSG, 0, 0, nullptr)))
        frmpFreeRequest(d, r);
    KxSendMsgA3(d->mainPort, KxRM_UNREF, 0, 0, nullptr);
    if (d->pool) KxObjectDelete(d->pool);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frmpClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == frmpClass) {
        KxAppCloseLocale(nullptr, frmpStrings, FrmpTextCount);
        frmpClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- dispatcher ----

int64_t frmpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frmpCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return frmpClassFree(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return frmpClassAttrs(cl, obj, method, args);
    case KxFRMPCM_AUTOBOXCOUNT:
        return frmpAutoBoxCount(reinterpret_cast<int32_t*>(p1), reinterpret_cast<int32_t*>(p2),
                                static_cast<KxTagItem*>(args));
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    FrmpData* d = frmpDataOf(obj);
    switch (method) {
    case KxRM_DELETE: return frmpDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return frmpSet(cl, obj, d, args, false);
    case KxRM_GET: return frmpGet(cl, obj, d, args);
    case KxFRMPM_ADDBOX: return frmpAddBox(d, p1, reinterpret_cast<void*>(p2), static_cast<KxTagItem*>(args));
    case KxFRMPM_BEGINBOXES: return frmpBeginBoxes(obj, d);
    case KxFRMPM_RENDERBOXES: return frmpRenderBoxes(obj, d, uint32_t(reinterpret_cast<uintptr_t>(args)));
    case KxFRMPM_ENDBOXES: return frmpEndBoxes(obj, d, true);
    case KxFRMPM_OUTPUTOPTIMIZE: return frmpOutputOptimize(d, static_cast<KxTagItem*>(args));
    case KxFRMPM_SETPROGRESSCALLBACK: return frmpSetProgressCallback(d, p1, args);
    case KxFRMPM_STOPTASKS: return frmpStopTasks(obj, d);
    case KxFRMPM_GETENGINESTATS: return frmpGetEngineStats(d, p1, args);
    case KxFRMPM_FORWARDSHAREDATA: return frmpForwardShareData(p1, p2, args);
    default: break;
    }
    bool handled = false;
    int64_t r = frmpRoute(obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

FrmpData* frmpDataOf(void* obj) {
    return static_cast<FrmpData*>(KxInstData(frmpClass, obj));
}

KxApp* frmpApp() {
    return frmpAppPtr;
}

const char* frmpText(int32_t key) {
    if (key < 0 || key >= FrmpTextCount) return "";
    return frmpStrings[key].text ? frmpStrings[key].text : frmpBuiltIn[key];
}

void frmpReport(int32_t line, const char* format, ...) {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    KxErrPos("kxfremp", line);
    Kx_Error("%s", text);
}

void frmpSlotLock(FrmpSlot* s) {
    if (s->lock) KxSendMsgA3(s->lock, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_EXCLUSIVE));
}

void frmpSlotUnlock(FrmpSlot* s) {
    if (s->lock) KxSendMsgA3(s->lock, KxSEMM_RELEASE, 0, 0, nullptr);
}

int32_t frmpSingleSlot(FrmpData* d) {
    if (d->slots[0].reserved && d->engineCount > 1 && d->slots[1].engine && frmpLoad(d->slots[1].active) == 1)
        return 1;
    return 0;
}

} // namespace kxfrempint

KX_API int32_t KxRegisterFREngMultiThreadClass(KxApp* app) {
    using namespace kxfrempint;
    if (frmpClass && KxClassFind(KxCLID_FRENGMULTITHREAD) == frmpClass) return 1;
    frmpAppPtr = app;
    if (!KxRegisterFREngineClass(app) || !KxRegisterFRClientClass(app) || !KxRegisterMPoolClass(app) ||
        !KxRegisterRawFileSettingsClass(app) || !KxRegisterRawImageSettingsClass(app) ||
        !KxRegisterTaskClass(app) || !KxRegisterSemaphoreClass(app) || !KxRegisterMsgPortClass(app) ||
        !KxRegisterSignalClass(app))
        return 0;
    KxClass* cl =
        KxClassCreate(0, KxCLID_FRENGMULTITHREAD, frmpDispatcher, int32_t(sizeof(FrmpData)), KxRCA_Name,
                      "kxfremp", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1,
                      KxRCA_DisplayName, "Distributed Rendering", KxRCA_Settings, frmpSettings, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != frmpDispatcher) return 0;
    KxAppOpenLocale(app, "kxraytr", "kxfremp", frmpStrings, FrmpTextCount);
    frmpClass = cl;
    return 1;
}
