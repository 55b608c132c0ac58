// kxanimtr, playback: beginning, stepping, stopping, looping and rewinding a play, real-time pacing, and
// driving the animator's time into the primitive, modify and list layers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "kx/kxanim.h"
#include "kx/kxoops.h"
#include "kx/kxprimids.h"
#include "kx/kxsys.h"
#include "kx/kxttagids.h"
#include "kxanimint.h"

namespace kxanimimpl {
namespace {
using namespace std::chrono_literals;

struct AnimSnapshot {
    double t, applied, prevSeconds, seconds;
    AnimStep cur;
    int32_t frames;
    uint32_t flags;
};

AnimSnapshot animSnap(AnimState* s) {
    std::lock_guard<std::recursive_mutex> hold(s->rec);
    return {s->current, s->applied,     animSeconds(s, s->applied), animSeconds(s, s->current), s->cur,
            s->frames,  s->flags.load()};
}

// The present list layers in driving order, each with the flag that animates it.
struct AnimListLayer {
    void* layer;
    uint32_t flag;
};
std::vector<AnimListLayer> animListLayers(AnimState* s) {
    std::vector<AnimListLayer> out;
    for (AnimListLayer l :
         {AnimListLayer{s->mat.load(), ANF_MATERIALS}, AnimListLayer{s->imageEffect.load(), ANF_IMAGEEFFECTS},
          AnimListLayer{s->particleEffect.load(), ANF_PARTICLEEFFECTS},
          AnimListLayer{s->image.load(), ANF_IMAGES}})
        if (l.layer) out.push_back(l);
    return out;
}

int64_t animPerform(void* layer, uint32_t message, int64_t p1, uint32_t method, int64_t a, int64_t b,
                    int64_t c) {
    KxTagItem tags[] = {{KxOLAYA_Method, 0, int64_t(method)},
                        {KxOLAYA_Param1, 0, a},
                        {KxOLAYA_Param2, 0, b},
                        {KxOLAYA_Param3, 0, c},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(layer, message, p1, 0, tags);
}

inline int64_t animWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

std::vector<AnimRenderer*> animRenderers(AnimState* s) {
    return s->renderers; // a copy: notifications may change the list
}

void animTell(AnimState* s, uint32_t AnimRenderer::*method, int64_t p1, int64_t p2, int64_t p3) {
    for (AnimRenderer* r : animRenderers(s))
        if (r->renderer && r->*method)
            KxSendMsgA3(r->renderer, r->*method, p1, p2, reinterpret_cast<void*>(p3));
}

// Stores a step and sets the time of it, so that dependents are told.
void animApplyStep(void* obj, AnimState* s, const AnimStep& st) {
    double t;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        s->cur = st;
        t = animStepToTime(s, st);
    }
    KxSetAttrs(obj, KxARA_CurrentTime, &t, KxTAG_END);
    animSendChanged(obj, {KxARA_CurrentSample, KxARA_CurrentField});
}

int32_t animDeterministic(void* layer) {
    void* root = nullptr;
    KxGetAttrs(layer, KxPLAYA_Root, &root, KxTAG_END);
    return root ? int32_t(KxSendMsgA3(root, KxPRIMM_DETERMINISTIC, 0, 0, nullptr)) : 0;
}

void animEndPlay(void* obj, AnimState* s);

// One step forward; 0 when not playing or when the play ended.
int64_t animForwardStep(void* obj, AnimState* s, bool notify) {
    if (!(s->flags.load() & ANF_PLAYING)) return 0;
    AnimStep st, stop;
    int32_t S, H;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        st = s->cur;
        stop = s->stopAt;
        S = animS(s);
        H = animH(s);
        s->stepsPlayed++;
    }
    const bool fields = (s->flags.load() & ANF_FIELDS) != 0;
    animTell(s, &AnimRenderer::stepMth, 0, 0, animWord(&st));
    if (notify && S > 1) {
        for (AnimRenderer* r : animRenderers(s)) {
            if (r->renderer && r->sampleBeginMth) KxSendMsgA3(r->renderer, r->sampleBeginMth, 0, 0, nullptr);
            if (r->renderer && r->stepMth) KxSendMsgA3(r->renderer, r->stepMth, 0, 0, &st);
        }
    }
    int stage = 9; // where the notifications start: 7 field, 8 sample, 9 none
    if (++st.sample < S) {
        stage = notify ? 8 : 9;
    } else {
        st.sample = 0;
        if (notify && fields) animTell(s, &AnimRenderer::fieldEndMth, 0, 0, 0);
        if (++st.field < H) {
            stage = notify ? 7 : 9;
        } else {
            st.field = 0;
            if (notify) animTell(s, &AnimRenderer::frameEndMth, 0, 0, 0);
            if (++st.frame > stop.frame) {
                st.frame = stop.frame;
                {
                    std::lock_guard<std::recursive_mutex> hold(s->rec);
                    s->cur.frame = st.frame;
                }
                if (notify || (s->flags.load() & ANF_REALTIME)) animEndPlay(obj, s);
                return 0;
            }
            if (notify) {
                animTell(s, &AnimRenderer::frameMth, 0, 0, st.frame);
                stage = 7;
            }
        }
    }
    if (stage <= 7 && fields) animTell(s, &AnimRenderer::fieldMth, 0, 0, st.field);
    if (stage <= 8 && S > 1) animTell(s, &AnimRenderer::sampleMth, 0, 0, st.sample);
    animApplyStep(obj, s, st);
    return 1;
}

// One step backward; 0 when not playing or at the stop position.
int64_t animBackwardStep(void* obj, AnimState* s, bool notify) {
    if (!(s->flags.load() & ANF_PLAYING)) return 0;
    AnimStep st, stop;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        st = s->cur;
        stop = s->stopAt;
        if (--st.sample < 0) {
            st.sample = animS(s) - 1;
            if (--st.field < 0) {
                st.field = animH(s) - 1;
                st.frame--;
            }
        }
    }
    int64_t result = 1;
    if (st.frame < stop.frame) {
        st.frame = stop.frame;
        if (notify) KxSendMsgA3(obj, KxARM_REQSTOP, 0, 0, nullptr);
        result = 0;
    }
    animApplyStep(obj, s, st);
    return result;
}

void animEndPlay(void* obj, AnimState* s) {
    const uint32_t f = s->flags.load();
    if (f & ANF_LOOP) {
        KxSendMsgA3(obj, KxARM_REQREWIND, 0, 0, nullptr);
        KxSendMsgA3(obj, KxARM_REQPLAY, 0, 0, KxArgWord(1));
        return;
    }
    if (f & ANF_AUTOREWIND) {
        void* stopObj;
        uint32_t stopMth;
        {
            std::lock_guard<std::recursive_mutex> hold(s->rec);
            stopObj = s->stopObj;
            stopMth = s->stopMth;
        }
        if (stopObj && stopMth) KxSendMsgA3(stopObj, stopMth, 0, 0, KxArgWord(1));
        KxSendMsgA3(obj, KxARM_REQREWIND, 0, 0, nullptr);
    }
    KxSendMsgA3(obj, KxARM_REQSTOP, 0, 0, nullptr);
    if (void* prim = s->prim.load()) {
        KxTagItem changed[] = {{KxTTM_TIME, 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(prim, KxMM_CHANGED, 0, 0, changed);
    }
}

// ---- requests ----

int64_t animReqPlay(void* obj, AnimState* s, int64_t mode) {
    s->flags.fetch_and(~ANF_REQUESTED);
    animFlagsChanged(s);
    void* prim = s->prim.load();
    if (!prim) return 0;
    s->flags.fetch_or(ANF_PLAYING);
    // With a stop pending the layer may be held by the one who stops: the play begins without asking,
    // and the queued stop ends it.
    int32_t deterministic = 0;
    if (animLock(s, prim, false, ANL_STOP)) {
        deterministic = animDeterministic(prim);
        animRelease(prim);
    }
    bool startPlay = false;
    void* rewindObj = nullptr;
    uint32_t startPlayMth = 0;
    int64_t rewindData = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        const bool backward = mode == 2 || (mode == 0 && s->current < s->applied);
        if (backward)
            s->flags.fetch_or(ANF_BACKWARD);
        else
            s->flags.fetch_and(~ANF_BACKWARD);
        const bool range = (s->flags.load() & ANF_RANGE) != 0;
        const AnimStep first = range ? s->rangeFirst : AnimStep{};
        const AnimStep last = range ? s->rangeLast : AnimStep{s->frames - 1, animH(s) - 1, animS(s) - 1};
        const double start = range ? animStepToTime(s, first) : 0.0;
        const double end = range ? animStepToTime(s, last) : 1.0;
        if (range) s->current = backward ? std::max(s->current, start) : std::min(s->current, end);
        const double target = mode == 1 ? end : (mode == 2 ? start : s->current);
        s->stopAt = animTimeToStep(s, target);
        s->current = s->applied;
        s->cur = animTimeToStep(s, s->current);
        const bool atFirst =
            s->cur.frame == first.frame && s->cur.field == first.field && s->cur.sample == first.sample;
        if (!deterministic && s->rewindObj && s->frameStep > 0 && atFirst) {
            startPlay = true;
            rewindObj = s->rewindObj;
            startPlayMth = s->startPlayMth;
            rewindData = s->rewindData;
        } else if (deterministic) {
            s->flags.fetch_and(~ANF_ARMED);
        } else {
            int32_t count = 0;
            KxGetAttrs(prim, KxOLAYA_ChangeCount, &count, KxTAG_END);
            if (count != s->changeCountAtStop) s->flags.fetch_and(~ANF_ARMED);
        }
        if (!backward && s->current >= end) {
            s->current = start;
            s->cur = first;
        } else if (backward && s->current <= start) {
            s->current = end;
            s->cur = last;
        }
    }
    if (startPlay && animLock(s, prim, true, ANL_STOP)) {
        if (KxSendMsgA3(rewindObj, startPlayMth, 0, 0, reinterpret_cast<void*>(rewindData)))
            s->flags.fetch_or(ANF_ARMED);
        KxSendMsgA3(prim, KxOLAYM_RELEASE, 0, 0, nullptr);
    }
    if (s->flags.load() & ANF_RANGE) {
        const bool backward = (s->flags.load() & ANF_BACKWARD) != 0;
        for (;;) {
            double t, bound;
            {
                std::lock_guard<std::recursive_mutex> hold(s->rec);
                t = s->current;
                bound = animStepToTime(s, backward ? s->rangeLast : s->rangeFirst);
            }
            if (backward ? !(t > bound) : !(t < bound)) break;
            if (!(backward ? animBackwardStep(obj, s, false) : animForwardStep(obj, s, false))) break;
        }
    }
    animBeginAnimation(s);
    int32_t S, H, F;
    AnimStep cur;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        s->playStartTime = s->current;
        s->playStartClock = KxGetMilliSeconds();
        s->playStartFrame = s->cur.frame;
        s->stepsPlayed = 0;
        S = animS(s);
        H = animH(s);
        F = s->frames;
        const int32_t per = int32_t(H * S * s->fps);
        if (per != 0) s->stepInterval = 1000 / per;
        s->lastTick = KxGetMilliSeconds();
        s->balance = 0;
        cur = s->cur;
    }
    animTell(s, &AnimRenderer::playBeginMth, S, H, F);
    animTell(s, &AnimRenderer::frameMth, 0, 0, cur.frame);
    animTell(s, &AnimRenderer::fieldMth, 0, 0, cur.field);
    animTell(s, &AnimRenderer::sampleMth, 0, 0, cur.sample);
    KxSendMsgA3(obj, KxARM_REQRENDERFRAME, 0, 0, nullptr);
    animSendChanged(
        obj, {KxARM_PLAY, KxARA_CurrentTime, KxARA_CurrentFrame, KxARA_CurrentSample, KxARA_CurrentField});
    return reinterpret_cast<intptr_t>(obj);
}

int64_t animReqStop(void* obj, AnimState* s) {
    if (!(s->flags.load() & ANF_PLAYING)) return 0;
    animSendChanged(obj, {KxARM_PLAY, KxARM_STOP});
    animTell(s, &AnimRenderer::playEndMth, 0, 0, 0);
    void* stopObj;
    uint32_t stopMth;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        stopObj = s->stopObj;
        stopMth = s->stopMth;
    }
    if (stopObj && stopMth) KxSendMsgA3(stopObj, stopMth, 0, 0, nullptr);
    int32_t count = 0;
    if (void* prim = s->prim.load()) KxGetAttrs(prim, KxOLAYA_ChangeCount, &count, KxTAG_END);
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        s->changeCountAtStop = count;
        s->applied = s->current;
        int32_t took = KxGetMilliSeconds() - s->playStartClock;
        s->playbackTime = took;
        s->playbackRate = double(s->stepsPlayed + 1) * 1000.0 / double(took < 2 ? 1 : took);
    }
    // The flag goes first so that a caller of KxARM_STOP holding a layer returns; the objects hear the
    // end of the animation once the layers are free.
    s->flags.fetch_and(~ANF_PLAYING);
    animFlagsChanged(s);
    if (animOnWorker(s)) {
        std::unique_lock<std::mutex> hold(s->queue);
        s->state.wait(hold, [s] { return s->stopWaiters.load() == 0 || s->deleting.load(); });
    }
    animEndAnimation(s, ANL_DELETE);
    return 1;
}

int64_t animReqJump(AnimState* s, void* obj) {
    if (s->flags.load() & ANF_PLAYING) return 0;
    animBeginAnimation(s);
    animDriveTime(obj, s);
    animEndAnimation(s, ANL_STOP);
    return 1;
}

int64_t animReqStepFrames(void* obj, AnimState* s, int64_t delta) {
    int32_t frame;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        frame = int32_t(std::clamp<int64_t>(int64_t(s->cur.frame) + delta, 0, s->frames - 1));
    }
    KxSetAttrs(obj, KxARA_CurrentFrame, frame, KxARA_CurrentField, 0, KxARA_CurrentSample, 0, KxTAG_END);
    KxSendMsgA3(obj, KxARM_REQJUMP, 0, 0, nullptr);
    return 1;
}

int64_t animReqRewind(void* obj, AnimState* s) {
    void* prim = s->prim.load();
    if (!prim) return 0;
    AnimStep first;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        if (s->flags.load() & ANF_RANGE) first = s->rangeFirst;
    }
    KxSetAttrs(obj, KxARA_CurrentFrame, first.frame, KxARA_CurrentField, first.field, KxARA_CurrentSample,
               first.sample, KxTAG_END);
    animBeginAnimation(s);
    animDriveTime(obj, s);
    animEndAnimation(s, ANL_STOP);
    if (!animLock(s, prim, true, ANL_STOP)) return 1;
    const int32_t deterministic = animDeterministic(prim);
    void* rewindObj;
    uint32_t rewindMth;
    int64_t rewindData;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        rewindObj = s->rewindObj;
        rewindMth = s->rewindMth;
        rewindData = s->rewindData;
    }
    if (rewindObj && (s->flags.load() & ANF_ARMED) && !deterministic)
        KxSendMsgA3(rewindObj, rewindMth, 0, 0, reinterpret_cast<void*>(rewindData));
    s->flags.fetch_and(~ANF_ARMED);
    KxSendMsgA3(prim, KxOLAYM_RELEASE, 0, 0, nullptr);
    return 1;
}

int64_t animReqJumpToEnd(void* obj, AnimState* s) {
    double t = 1;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        if (s->flags.load() & ANF_RANGE) t = animStepToTime(s, s->rangeLast);
    }
    KxSetAttrs(obj, KxARA_CurrentTime, &t, KxTAG_END);
    KxSendMsgA3(obj, KxARM_REQJUMP, 0, 0, nullptr);
    return 1;
}

int64_t animReqPace(void* obj, AnimState* s) {
    const uint32_t f = s->flags.load();
    if (!(f & ANF_PLAYING) || !(f & ANF_REALTIME)) return 0;
    int32_t sleep = 0, due = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        const int32_t now = KxGetMilliSeconds();
        const int32_t elapsed = std::abs(now - s->lastTick);
        s->lastTick = now;
        s->balance += (s->stepInterval - elapsed) / 2;
        if (s->balance >= 1) {
            sleep = s->balance;
        } else {
            s->balance = 0;
            const double seconds = double(now - s->playStartClock) / 1000.0;
            if (seconds > std::numeric_limits<double>::min())
                due = int32_t(std::floor(seconds * s->fps + 0.5));
        }
    }
    if (sleep >= 1) {
        KxSleepMs(sleep);
        return 1;
    }
    for (int i = 0; i < 10 && due > 0; ++i) {
        {
            std::lock_guard<std::recursive_mutex> hold(s->rec);
            if (std::abs(s->cur.frame - s->playStartFrame) >= due) break;
        }
        const bool backward = (s->flags.load() & ANF_BACKWARD) != 0;
        if (!(backward ? animBackwardStep(obj, s, false) : animForwardStep(obj, s, false))) break;
    }
    return 1;
}

int64_t animReconstructHook(void* object, int64_t) {
    KxSendMsgA3(object, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    return 1;
}

int64_t animResync(void* obj, AnimState* s) {
    void* prim = s->prim.load();
    if (!prim) return reinterpret_cast<intptr_t>(obj);
    KxTagItem tags[] = {{KxRA_Hook, 0, animWord(reinterpret_cast<void*>(animReconstructHook))},
                        {KxRA_HookData, 0, 0},
                        {KxPLAYA_Recursive, 0, 1},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(prim, KxOLAYM_ENUMOBJECTS, 0, 0, tags);
    double t = 0;
    KxGetAttrs(prim, KxOLAYA_CurrentTime, &t, KxTAG_END);
    KxSetAttrs(obj, KxARA_CurrentTime, &t, KxTAG_END);
    std::lock_guard<std::recursive_mutex> hold(s->rec);
    s->applied = s->current;
    return reinterpret_cast<intptr_t>(obj);
}

typedef void (*AnimEditHook)(void* layer);

int64_t animTransformTimelines(AnimState* s, int64_t a, int64_t b, KxMsgArgs c) {
    AnimEditHook begin = nullptr, end = nullptr;
    if (KxClassFind(KxCLID_OBJECTLAYER))
        KxGetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_BeginEditHook, &begin, KxOLAYA_EndEditHook, &end,
                        KxTAG_END);
    KxTagItem changed[] = {{KxTTA_TimeBegin, 0, 0}, {KxTTA_TimeEnd, 0, 0}, {KxTAG_END, 0, 0}};
    const int64_t c64 = reinterpret_cast<intptr_t>(c);
    void* prim = s->prim.load();
    if (prim) {
        animLock(s, prim, true, ANL_WAIT);
        if (begin) begin(prim);
        animPerform(prim, KxPLAYM_PERFORMONROOT, 0, KxTTM_TRANSFORMTIMELINES, a, int32_t(b), c64);
        animRelease(prim);
        KxSendMsgA3(prim, KxMM_CHANGED, 0, 0, changed);
    }
    for (const AnimListLayer& l : animListLayers(s)) {
        animLock(s, l.layer, true, ANL_WAIT);
        animPerform(l.layer, KxLLAYM_PERFORMONLIST, 0, KxTTM_TRANSFORMTIMELINES, a, int32_t(b), c64);
        animRelease(l.layer);
        KxSendMsgA3(l.layer, KxMM_CHANGED, 0, 0, changed);
    }
    if (prim) {
        animLock(s, prim, true, ANL_WAIT);
        if (end) end(prim);
        animRelease(prim);
    }
    return 1;
}

// False when the primitive layer's lock was given up: nothing was sent.
bool animBeginEnd(AnimState* s, uint32_t method, AnimLockMode mode) {
    int32_t F;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        F = s->frames;
    }
    if (void* prim = s->prim.load()) {
        if (!animLock(s, prim, true, mode)) return false;
        animPerform(prim, KxPLAYM_PERFORMONROOT, 0, method, KxTTM_TIME, animWord(prim), F);
        animRelease(prim);
    }
    for (const AnimListLayer& l : animListLayers(s)) {
        if (!animLock(s, l.layer, true, mode)) continue;
        animPerform(l.layer, KxLLAYM_PERFORMONLIST, 0, method, KxTTM_TIME, animWord(l.layer), F);
        animRelease(l.layer);
    }
    return true;
}
} // namespace

// ---- locks and driving time ----

bool animLock(AnimState* s, void* layer, bool exclusive, AnimLockMode mode) {
    const uint32_t message = exclusive ? KxOLAYM_LOCKEXCLUSIVE : KxOLAYM_LOCKSHARED;
    if (mode == ANL_WAIT || !animOnWorker(s)) {
        KxSendMsgA3(layer, message, 0, 0, nullptr);
        return true;
    }
    auto givingUp = [s, mode] { return mode == ANL_STOP ? s->stopPending.load() > 0 : s->deleting.load(); };
    for (;;) {
        if (givingUp()) return false;
        if (KxSendMsgA3(layer, message, KxOLAYL_ATTEMPT, 0, nullptr)) return true;
        std::unique_lock<std::mutex> hold(s->queue);
        s->state.wait_for(hold, 2ms, givingUp);
    }
}

void animRelease(void* layer) {
    KxSendMsgA3(layer, KxOLAYM_RELEASE, 0, 0, nullptr);
}

void animDriveTime(void* obj, AnimState* s) {
    (void)obj;
    AnimSnapshot n = animSnap(s);
    if (void* prim = s->prim.load()) {
        KxSendMsgA3(prim, KxMM_BEGINDEFER, 0, 0, nullptr);
        if (!animLock(s, prim, true, ANL_STOP)) {
            KxSendMsgA3(prim, KxMM_ENDDEFER, 0, 0, nullptr);
            return;
        }
        KxSendMsgA3(prim, KxOLAYM_SETCURRENTTIME, 0, 0, &n.t);
        KxSendMsgA3(prim, KxOLAYM_SETCURRENTFRAME, 0, 0, KxArgWord(n.cur.frame));
        if (void* modify = s->modify.load()) KxSendMsgA3(modify, KxOLAYM_SETCURRENTTIME, 0, 0, &n.t);
        if (n.flags & ANF_SIMULATIONS)
            animPerform(prim, KxPLAYM_PERFORMONROOT, 1, KxPRIMM_SETINTERVAL, animWord(prim),
                        animWord(&n.prevSeconds), animWord(&n.seconds));
        animPerform(prim, KxPLAYM_PERFORMONROOT, 0, KxTTM_TIME, animWord(&n.applied), n.cur.frame,
                    animWord(&n.t));
        animPerform(prim, KxPLAYM_PERFORMONROOT, 1, KxPRIMM_CONSTRAINTS, animWord(&n.t), 0, 0);
        KxSendMsgA3(prim, KxMM_ENDDEFER, 0, 0, nullptr);
        animRelease(prim);
    }
    for (const AnimListLayer& l : animListLayers(s)) {
        if (!(n.flags & l.flag)) continue;
        if (!animLock(s, l.layer, true, ANL_STOP)) return;
        KxSendMsgA3(l.layer, KxOLAYM_SETCURRENTTIME, 0, 0, &n.t);
        KxSendMsgA3(l.layer, KxOLAYM_SETCURRENTFRAME, 0, 0, KxArgWord(n.cur.frame));
        animPerform(l.layer, KxLLAYM_PERFORMONLIST, 0, KxTTM_TIME, animWord(&n.prevSeconds), n.cur.frame,
                    animWord(&n.t));
        animRelease(l.layer);
    }
    std::lock_guard<std::recursive_mutex> hold(s->rec);
    s->applied = n.t;
}

void animBeginAnimation(AnimState* s) {
    if (s->begun >= 1) return;
    if (animBeginEnd(s, KxTTM_BEGINANIM, ANL_STOP)) s->begun++;
}

// An end given up while a stop is pending stays owed: the next end sends it.
void animEndAnimation(AnimState* s, AnimLockMode mode) {
    if (s->begun == 0) return;
    if (animBeginEnd(s, KxTTM_ENDANIM, mode)) s->begun--;
}

void animNotifyEndTime(AnimState* s) {
    double end;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        end = animEndTime(s);
    }
    const uint32_t f = s->flags.load();
    if (void* prim = s->prim.load(); prim && animLock(s, prim, true, ANL_STOP)) {
        KxSetAttrs(prim, KxOLAYA_EndTime, &end, KxTAG_END);
        if (void* modify = s->modify.load()) KxSetAttrs(modify, KxOLAYA_EndTime, &end, KxTAG_END);
        animRelease(prim);
    }
    for (const AnimListLayer& l : animListLayers(s)) {
        if (!(f & l.flag) || !animLock(s, l.layer, true, ANL_STOP)) continue;
        KxSetAttrs(l.layer, KxOLAYA_EndTime, &end, KxTAG_END);
        animRelease(l.layer);
    }
}

void animNotifyResolution(AnimState* s) {
    double end, resol;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        end = animEndTime(s);
        resol = 1.0 / (2.0 * double(animN(s)));
    }
    std::vector<void*> layers;
    if (void* prim = s->prim.load()) layers.push_back(prim);
    for (const AnimListLayer& l : animListLayers(s))
        layers.push_back(l.layer);
    for (void* layer : layers) {
        if (!animLock(s, layer, true, ANL_STOP)) continue;
        KxSetAttrs(layer, KxOLAYA_AddKeyResol, &resol, KxOLAYA_EndTime, &end, KxTAG_END);
        animRelease(layer);
    }
}

int64_t animPlayMessage(KxClass*, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                        bool* handled) {
    AnimState* s = animState(obj);
    *handled = true;
    const auto arg = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxARM_REQPLAY: return animReqPlay(obj, s, arg);
    case KxARM_REQADVANCE:
        if (s->flags.load() & ANF_BACKWARD)
            animBackwardStep(obj, s, true);
        else
            animForwardStep(obj, s, true);
        return reinterpret_cast<intptr_t>(obj);
    case KxARM_REQSTOP: return animReqStop(obj, s);
    case KxARM_REQJUMP: return animReqJump(s, obj);
    case KxARM_REQSTEPFRAMES: return animReqStepFrames(obj, s, arg);
    case KxARM_REQREWIND: return animReqRewind(obj, s);
    case KxARM_REQJUMPTOEND: return animReqJumpToEnd(obj, s);
    case KxARM_REQPACE: return animReqPace(obj, s);
    case KxARM_RESYNC: return animResync(obj, s);
    case KxARM_TRANSFORMTIMELINES: return animTransformTimelines(s, p1, p2, args);
    default: *handled = false; return 0;
    }
}
} // namespace kxanimimpl
