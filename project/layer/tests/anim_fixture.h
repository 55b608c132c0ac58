// Animator tests: an application with the animator, a test layer that answers the layer messages the
// animator sends (with a lock that any thread can hold and that can be attempted), and test renderers
// that record the animator's notifications and answer on demand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kx/kxanim.h"
#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"
#include "kx/kxprimids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"

namespace animtest {

constexpr uint32_t animTestLayerClass = 900075;
constexpr uint32_t animTestRendererClass = 900087;
constexpr uint32_t animTestRender = 900087000;    // the render method
constexpr uint32_t animTestPlayBegin = 900087001; // p1 S, p2 H, args F
constexpr uint32_t animTestPlayEnd = 900087002;
constexpr uint32_t animTestFrame = 900087003;
constexpr uint32_t animTestFrameEnd = 900087004;
constexpr uint32_t animTestField = 900087005;
constexpr uint32_t animTestFieldEnd = 900087006;
constexpr uint32_t animTestSample = 900087007;
constexpr uint32_t animTestSampleBegin = 900087008;
constexpr uint32_t animTestStop = 900087009; // the stop object's method

// One thing the test objects saw.
struct AnimEvent {
    void* who = nullptr;
    uint32_t method = 0;
    uint32_t perform = 0; // the performed method of PERFORMONROOT / PERFORMONLIST
    int64_t value = 0;    // frame, field, sample or parameter
    double time = -1;     // a time passed by pointer
    bool locked = false;  // the layer was locked by the sending thread
};

// Everything seen, shared by the test objects of all threads.
struct AnimWorld {
    std::mutex m;
    std::condition_variable cv;
    std::vector<AnimEvent> events;
    std::vector<std::string> errors;
    bool autoAnswer = true; // renderers answer KxARM_FRAMEDONE from their render method
    void* animator = nullptr;

    void add(const AnimEvent& e) {
        {
            std::lock_guard<std::mutex> hold(m);
            events.push_back(e);
        }
        cv.notify_all();
    }
    // Waits (bounded) until pred holds over the events; true when it did.
    template <class P> bool waitFor(P pred) {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, std::chrono::seconds(20), [&] { return pred(events); });
    }
    std::vector<AnimEvent> snapshot() {
        std::lock_guard<std::mutex> hold(m);
        return events;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(m);
        events.clear();
    }
};
inline AnimWorld& world() {
    static AnimWorld w;
    return w;
}

inline size_t animCount(const std::vector<AnimEvent>& ev, void* who, uint32_t method, uint32_t perform = 0) {
    size_t n = 0;
    for (const AnimEvent& e : ev)
        n += (e.who == who && e.method == method && (perform == 0 || e.perform == perform)) ? 1 : 0;
    return n;
}

inline std::vector<int64_t> animValues(const std::vector<AnimEvent>& ev, void* who, uint32_t method) {
    std::vector<int64_t> out;
    for (const AnimEvent& e : ev)
        if (e.who == who && e.method == method) out.push_back(e.value);
    return out;
}

// ---- test layer ----

struct AnimTestLayer {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    int depth = 0;
    double current = 0;
    double endTime = -1, resol = -1;
    void* undoObj = nullptr;
    int64_t undoMth = 0;

    bool heldByMe() {
        std::lock_guard<std::mutex> hold(m);
        return depth > 0 && owner == std::this_thread::get_id();
    }
};

inline AnimTestLayer*& animLayerOf(KxClass* cl, void* obj) {
    return *static_cast<AnimTestLayer**>(KxInstData(cl, obj));
}

inline int64_t animTestLayerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                     KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (o) animLayerOf(cl, o) = new AnimTestLayer;
        return reinterpret_cast<intptr_t>(o);
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == obj)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    AnimTestLayer* L = animLayerOf(cl, obj);
    const auto self = reinterpret_cast<intptr_t>(obj);
    auto* tags = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_DELETE: delete L; return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxOLAYM_LOCKEXCLUSIVE:
    case KxOLAYM_LOCKSHARED: {
        std::unique_lock<std::mutex> hold(L->m);
        auto free = [L] { return L->depth == 0 || L->owner == std::this_thread::get_id(); };
        if (p1 == KxOLAYL_ATTEMPT) {
            if (!free()) {
                hold.unlock();
                world().add({obj, method, 0, -1, -1, false}); // an attempt refused
                return 0;
            }
        } else {
            L->cv.wait(hold, free);
        }
        L->owner = std::this_thread::get_id();
        L->depth++;
        return self;
    }
    case KxOLAYM_RELEASE: {
        {
            std::lock_guard<std::mutex> hold(L->m);
            if (L->depth > 0) L->depth--;
        }
        L->cv.notify_all();
        return self;
    }
    case KxOLAYM_SETCURRENTTIME:
        L->current = *static_cast<double*>(args);
        world().add({obj, method, 0, 0, L->current, L->heldByMe()});
        return 1;
    case KxOLAYM_SETCURRENTFRAME:
        world().add({obj, method, 0, reinterpret_cast<intptr_t>(args), -1, L->heldByMe()});
        return 1;
    case KxPLAYM_PERFORMONROOT:
    case KxLLAYM_PERFORMONLIST: {
        auto perform = uint32_t(KxTagVal(tags, KxOLAYA_Method, 0));
        AnimEvent e{obj, method, perform, KxTagVal(tags, KxOLAYA_Param2, 0), -1, L->heldByMe()};
        if (perform == KxTTM_TIME) e.time = *reinterpret_cast<double*>(KxTagVal(tags, KxOLAYA_Param3, 0));
        world().add(e);
        return self;
    }
    case KxOLAYM_ENUMOBJECTS: {
        // One object: the layer itself stands in for it.
        auto hook = reinterpret_cast<int64_t (*)(void*, int64_t)>(KxTagVal(tags, KxRA_Hook, 0));
        world().add({obj, method, 0, KxTagVal(tags, KxPLAYA_Recursive, 0), -1, L->heldByMe()});
        return hook ? hook(obj, KxTagVal(tags, KxRA_HookData, 0)) : 1;
    }
    case KxTTM_RECONSTRUCT: world().add({obj, method, 0, 0, -1, false}); return 1;
    case KxMM_BEGINDEFER:
    case KxMM_ENDDEFER: world().add({obj, method, 0, 0, -1, L->heldByMe()}); return 1;
    case KxRM_SET: {
        for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);) {
            if (item->tag == KxOLAYA_EndTime) L->endTime = *reinterpret_cast<double*>(item->value);
            if (item->tag == KxOLAYA_AddKeyResol) L->resol = *reinterpret_cast<double*>(item->value);
            if (item->tag == KxOLAYA_UndoNotifyObj) L->undoObj = reinterpret_cast<void*>(item->value);
            if (item->tag == KxOLAYA_UndoNotifyMth) L->undoMth = item->value;
        }
        return 1;
    }
    case KxRM_GET: {
        for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);) {
            if (item->tag == KxOLAYA_ChangeCount) *reinterpret_cast<int32_t*>(item->value) = 0;
            if (item->tag == KxOLAYA_CurrentTime) *reinterpret_cast<double*>(item->value) = L->current;
            if (item->tag == KxPLAYA_Root) *reinterpret_cast<void**>(item->value) = nullptr;
        }
        return 1;
    }
    case KxMM_CHANGED: world().add({obj, method, 0, 0, -1, false}); return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// ---- test renderer ----

inline int64_t animTestRendererDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                        KxMsgArgs args) {
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == obj || method < animTestRender ||
        method > animTestStop)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    AnimEvent e{obj, method, 0, reinterpret_cast<intptr_t>(args), -1, false};
    if (method == animTestPlayBegin) e.value = p1 * 10000 + p2 * 1000 + reinterpret_cast<intptr_t>(args);
    if (method == animTestRender) {
        int32_t frame = -1;
        KxGetAttrs(world().animator, KxARA_CurrentFrame, &frame, KxTAG_END);
        e.value = frame;
    }
    world().add(e);
    if (method == animTestRender && world().autoAnswer)
        KxSendMsgA3(world().animator, KxARM_FRAMEDONE, 0, 0, obj);
    return 1;
}

inline void animCollectError(const char*, int32_t, const char* text, void*) {
    std::lock_guard<std::mutex> hold(world().m);
    world().errors.push_back(text);
    world().cv.notify_all();
}

class AnimTest : public testing::Test {
  protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> hold(world().m);
            world().events.clear();
            world().errors.clear();
            world().autoAnswer = true;
            world().animator = nullptr;
        }
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, animCollectError, nullptr);
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterAnimatorClass(app_), 1);
        ASSERT_EQ(KxRegisterAnimatorClass(app_), 1);
        KxSetClassAttrs(KxCLID_ANIMATOR, KxARA_DefaultFPS, 25, KxTAG_END); // kept in the settings otherwise
        ASSERT_NE(KxClassCreate(KxCLID_MODEL, animTestLayerClass, animTestLayerDispatch,
                                int32_t(sizeof(void*)), KxRCA_Name, "animtestlayer", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, animTestRendererClass, animTestRendererDispatch, 0, KxRCA_Name,
                                "animtestrenderer", KxTAG_END),
                  nullptr);
        char pattern[] = "/tmp/kxanimXXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override {
        // The animator first: its worker may still send to the layers and renderers.
        std::vector<void*> animators, others;
        for (void* o : objects_)
            (static_cast<KxObjectHeader*>(o)->clid == KxCLID_ANIMATOR ? animators : others).push_back(o);
        for (void* o : animators)
            KxObjectDelete(o);
        for (void* o : others)
            KxObjectDelete(o);
        KxAppDelete(app_);
        std::remove(path_.c_str());
    }
    void* keep(void* o) {
        EXPECT_NE(o, nullptr);
        if (o) objects_.push_back(o);
        return o;
    }
    template <class... A> void* animator(A... tags) {
        void* a = keep(KxObjectCreate(KxCLID_ANIMATOR, tags..., KxTAG_END));
        world().animator = a;
        return a;
    }
    void* layer() { return keep(KxObjectCreate(animTestLayerClass, KxTAG_END)); }
    // A renderer registered for every notification.
    void* renderer(void* anim) {
        void* r = keep(KxObjectCreate(animTestRendererClass, KxTAG_END));
        EXPECT_EQ(KxSendMsg(anim, KxARM_ADDRENDERER, KxARA_Renderer, r, KxARA_RenderMth, animTestRender,
                            KxARA_PlayBeginMth, animTestPlayBegin, KxARA_PlayEndMth, animTestPlayEnd,
                            KxARA_FrameMth, animTestFrame, KxARA_FrameEndMth, animTestFrameEnd,
                            KxARA_FieldMth, animTestField, KxARA_FieldEndMth, animTestFieldEnd,
                            KxARA_SampleMth, animTestSample, KxARA_SampleBeginMth, animTestSampleBegin,
                            KxTAG_END),
                  1);
        return r;
    }
    static int32_t geti(void* o, uint32_t tag) {
        int32_t v = -1;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static double getd(void* o, uint32_t tag) {
        double v = -1;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    // Waits until the worker has run everything queued before: an answer from an unregistered
    // renderer is reported by the worker in queue order.
    void drain(void* anim) {
        size_t before;
        {
            std::lock_guard<std::mutex> hold(world().m);
            before = world().errors.size();
        }
        static int probe;
        KxSendMsgA3(anim, KxARM_FRAMEDONE, 0, 0, &probe);
        std::unique_lock<std::mutex> hold(world().m);
        ASSERT_TRUE(world().cv.wait_for(hold, std::chrono::seconds(20),
                                        [&] { return world().errors.size() > before; }));
        world().errors.pop_back();
    }
    // Waits (bounded) until a play has ended.
    bool waitIdle(void* anim) {
        for (int i = 0; i < 20000; ++i) {
            drain(anim);
            if (KxSendMsgA3(anim, KxARM_ISPLAYING, 0, 0, nullptr) == 0) return true;
        }
        return false;
    }
    void* file(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }

    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
    std::string path_;
};

} // namespace animtest
