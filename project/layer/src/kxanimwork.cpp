// kxanimtr, worker: the request queue run on the animator's own task, the public messages that post
// requests, and the renderer registry with its frame handshake.
#include <chrono>

#include "kx/kxanim.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxtask.h"
#include "kxanimint.h"

namespace kxanimimpl {
namespace {
void animWorkerEntry(int64_t objWord, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {
    void* obj = reinterpret_cast<void*>(objWord);
    AnimState* s = animState(obj);
    std::unique_lock<std::mutex> hold(s->queue);
    s->workerId = std::this_thread::get_id();
    s->running = true;
    s->state.notify_all();
    bool quit = false;
    while (!quit) {
        s->wake.wait(hold, [s] { return !s->pending.empty(); });
        while (!s->pending.empty()) {
            AnimRequest r = s->pending.front();
            s->pending.pop_front();
            if (r.method == KxARM_REQJUMP) {
                // Queued jumps run once, at the first one's place, with the last one's value.
                for (auto it = s->pending.begin(); it != s->pending.end();) {
                    if (it->method == KxARM_REQJUMP) {
                        r = *it;
                        it = s->pending.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            hold.unlock();
            if (r.kind == 0)
                quit = true;
            else
                KxSendMsgA3(obj, r.method, 0, 0, reinterpret_cast<void*>(r.p3));
            hold.lock();
        }
    }
    s->running = false;
    s->state.notify_all();
}

AnimRenderer* animFindRenderer(AnimState* s, void* renderer) {
    for (AnimRenderer* r : s->renderers)
        if (r->renderer == renderer) return r;
    return nullptr;
}

bool animSameMethods(const AnimRenderer* a, const AnimRenderer* b) {
    return a->renderer == b->renderer && a->renderMth == b->renderMth && a->playBeginMth == b->playBeginMth &&
           a->playEndMth == b->playEndMth && a->frameMth == b->frameMth && a->frameEndMth == b->frameEndMth &&
           a->fieldMth == b->fieldMth && a->fieldEndMth == b->fieldEndMth && a->sampleMth == b->sampleMth &&
           a->sampleBeginMth == b->sampleBeginMth;
}

// ---- public messages ----

int64_t animStop(void* obj, AnimState* s) {
    if (!(s->flags.load() & (ANF_PLAYING | ANF_REQUESTED))) return reinterpret_cast<intptr_t>(obj);
    // The worker cannot wait for itself: from a renderer notification the stop is only queued.
    if (animOnWorker(s)) return animPost(s, KxARM_REQSTOP, 0);
    s->stopPending.fetch_add(1);
    animFlagsChanged(s); // wakes a lock attempt waiting on the worker
    animPost(s, KxARM_REQSTOP, 0);
    {
        std::unique_lock<std::mutex> hold(s->queue);
        s->state.wait(hold,
                      [s] { return !(s->flags.load() & (ANF_PLAYING | ANF_REQUESTED)) || !s->running; });
    }
    s->stopPending.fetch_sub(1);
    return 1;
}

int64_t animAddRenderer(AnimState* s, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* r = new (std::nothrow) AnimRenderer;
    if (!r) KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: out of memory for a renderer");
    auto val = [tags](uint32_t tag) { return tags ? KxTagVal(tags, tag, 0) : 0; };
    r->renderer = reinterpret_cast<void*>(val(KxARA_Renderer));
    r->renderMth = uint32_t(val(KxARA_RenderMth));
    r->playBeginMth = uint32_t(val(KxARA_PlayBeginMth));
    r->playEndMth = uint32_t(val(KxARA_PlayEndMth));
    r->frameMth = uint32_t(val(KxARA_FrameMth));
    r->frameEndMth = uint32_t(val(KxARA_FrameEndMth));
    r->fieldMth = uint32_t(val(KxARA_FieldMth));
    r->fieldEndMth = uint32_t(val(KxARA_FieldEndMth));
    r->sampleMth = uint32_t(val(KxARA_SampleMth));
    r->sampleBeginMth = uint32_t(val(KxARA_SampleBeginMth));
    r->stepMth = uint32_t(val(KxARA_StepMth));
    return animPost(s, KxARM_REQADDRENDERER, reinterpret_cast<intptr_t>(r));
}

// ---- requests ----

int64_t animReqAddRenderer(void* obj, AnimState* s, KxMsgArgs args) {
    auto* r = static_cast<AnimRenderer*>(args);
    if (!r) return 0;
    for (AnimRenderer* have : s->renderers) {
        if (animSameMethods(have, r)) {
            delete r;
            return 1;
        }
    }
    s->renderers.push_back(r);
    KxSendMsgA3(obj, KxARM_REQADVANCE, 0, 0, nullptr);
    return 1;
}

int64_t animReqRemoveRenderer(void* obj, AnimState* s, KxMsgArgs args) {
    AnimRenderer* r = animFindRenderer(s, args);
    if (!r) return 1;
    std::erase(s->renderers, r);
    const bool wasOutstanding = r->outstanding != 0;
    delete r;
    if (wasOutstanding && --s->outstanding == 0 && KxSendMsgA3(obj, KxARM_REQADVANCE, 0, 0, nullptr))
        KxSendMsgA3(obj, KxARM_REQRENDERFRAME, 0, 0, nullptr);
    return 1;
}

int64_t animReqRenderFrame(void* obj, AnimState* s) {
    if (!(s->flags.load() & ANF_PLAYING)) return 0;
    animDriveTime(obj, s);
    s->outstanding = 0;
    // A renderer may answer or unregister from inside its render method: walk a copy.
    std::vector<AnimRenderer*> list = s->renderers;
    for (AnimRenderer* r : list) {
        if (!r->renderer) continue;
        r->outstanding = 1;
        s->outstanding++;
    }
    for (AnimRenderer* r : list)
        if (r->renderer) KxSendMsgA3(r->renderer, r->renderMth, 0, 0, obj);
    if (KxClassFind(KxCLID_RIMAGE)) KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_CLEANUPCACHE, 0, 0, nullptr);
    return 1;
}

int64_t animReqFrameDone(void* obj, AnimState* s, KxMsgArgs args) {
    AnimRenderer* r = animFindRenderer(s, args);
    if (!r) KX_FAIL("kxanimtr", __LINE__, 0, "%s", "FRAMEDONE called by unregistered renderer");
    if (r->outstanding) {
        r->outstanding = 0;
        s->outstanding--;
    }
    if (s->outstanding != 0) return 1;
    if (s->flags.load() & ANF_REALTIME) KxSendMsgA3(obj, KxARM_REQPACE, 0, 0, nullptr);
    if (KxSendMsgA3(obj, KxARM_REQADVANCE, 0, 0, nullptr))
        KxSendMsgA3(obj, KxARM_REQRENDERFRAME, 0, 0, nullptr);
    return 1;
}
} // namespace

bool animOnWorker(AnimState* s) {
    std::lock_guard<std::mutex> hold(s->queue);
    return s->running && s->workerId == std::this_thread::get_id();
}

int64_t animPost(AnimState* s, uint32_t method, int64_t p3) {
    {
        std::lock_guard<std::mutex> hold(s->queue);
        s->pending.push_back({method, method ? 1 : 0, p3});
    }
    s->wake.notify_all();
    return 1;
}

void animFlagsChanged(AnimState* s) {
    std::lock_guard<std::mutex> hold(s->queue);
    s->state.notify_all();
}

bool animStartWorker(void* obj, AnimState* s) {
    void* task = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, reinterpret_cast<void*>(animWorkerEntry),
                                KxTASKA_Argument, obj, KxTASKA_Priority, KxTASKPRI_NORMAL, KxTAG_END);
    if (!task) return false;
    s->task = task;
    std::unique_lock<std::mutex> hold(s->queue);
    s->state.wait(hold, [s] { return s->running; });
    return true;
}

void animStopWorker(AnimState* s) {
    if (!s->task) return;
    // Time drives still waiting for a layer give up, so that a caller holding one cannot deadlock.
    s->stopPending.fetch_add(1);
    s->deleting.store(true);
    animFlagsChanged(s);
    animPost(s, 0, 0);
    {
        std::unique_lock<std::mutex> hold(s->queue);
        s->state.wait(hold, [s] { return !s->running; });
    }
    KxObjectDelete(s->task);
    s->task = nullptr;
    s->stopPending.fetch_sub(1);
    for (const AnimRequest& r : s->pending)
        if (r.method == KxARM_REQADDRENDERER) delete reinterpret_cast<AnimRenderer*>(r.p3);
    s->pending.clear();
}

int64_t animWorkerMessage(KxClass*, void* obj, uint32_t method, int64_t, int64_t, KxMsgArgs args,
                          bool* handled) {
    AnimState* s = animState(obj);
    *handled = true;
    const auto arg = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxARM_RENDERFRAME: return animPost(s, KxARM_REQRENDERFRAME, 0);
    case KxARM_PLAY:
    case KxARM_PLAYTOEND:
    case KxARM_PLAYTOBEGINNING:
        s->flags.fetch_or(ANF_REQUESTED);
        return animPost(s, KxARM_REQPLAY, method == KxARM_PLAY ? 0 : (method == KxARM_PLAYTOEND ? 1 : 2));
    case KxARM_JUMP: return animPost(s, KxARM_REQJUMP, 0);
    case KxARM_STOP: return animStop(obj, s);
    case KxARM_ISPLAYING: {
        const uint32_t f = s->flags.load();
        return (f & ANF_PLAYING) ? ((f & ANF_BACKWARD) ? -1 : 1) : 0;
    }
    case KxARM_ADVANCETIME: return animPost(s, KxARM_REQADVANCE, 0);
    case KxARM_ADDRENDERER: return animAddRenderer(s, args);
    case KxARM_REMOVERENDERER: return animPost(s, KxARM_REQREMOVERENDERER, arg);
    case KxARM_FRAMEDONE: return animPost(s, KxARM_REQFRAMEDONE, arg);
    case KxARM_NEXTFRAME: return animPost(s, KxARM_REQSTEPFRAMES, 1);
    case KxARM_PREVFRAME: return animPost(s, KxARM_REQSTEPFRAMES, -1);
    case KxARM_REWIND: return animPost(s, KxARM_REQREWIND, 1);
    case KxARM_JUMPTOEND: return animPost(s, KxARM_REQJUMPTOEND, 0);
    case KxARM_REQADDRENDERER: return animReqAddRenderer(obj, s, args);
    case KxARM_REQREMOVERENDERER: return animReqRemoveRenderer(obj, s, args);
    case KxARM_REQRENDERFRAME: return animReqRenderFrame(obj, s);
    case KxARM_REQFRAMEDONE: return animReqFrameDone(obj, s, args);
    default: *handled = false; return 0;
    }
}
} // namespace kxanimimpl
