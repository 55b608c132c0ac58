// The animator's record, shared by its class, worker and playback files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "kx/kxanimids.h"
#include "kx/kxoops.h"

namespace kxanimimpl {

// Flags word.
constexpr uint32_t ANF_PLAYING = 0x1;
constexpr uint32_t ANF_FIELDS = 0x2;
constexpr uint32_t ANF_MOTIONBLUR = 0x4;
constexpr uint32_t ANF_LOOP = 0x8;
constexpr uint32_t ANF_SIMULATIONS = 0x10;
constexpr uint32_t ANF_MATERIALS = 0x40;
constexpr uint32_t ANF_PARTICLEEFFECTS = 0x80;
constexpr uint32_t ANF_IMAGEEFFECTS = 0x100;
constexpr uint32_t ANF_ARMED = 0x200;
constexpr uint32_t ANF_RANGE = 0x400;
constexpr uint32_t ANF_IMAGES = 0x800;
constexpr uint32_t ANF_SELECTED = 0x1000;
constexpr uint32_t ANF_FIELDSHIFTUP = 0x2000;
constexpr uint32_t ANF_FIELDLACEUP = 0x4000;
constexpr uint32_t ANF_AUTOREWIND = 0x8000;
constexpr uint32_t ANF_BACKWARD = 0x10000;
constexpr uint32_t ANF_REALTIME = 0x20000;
constexpr uint32_t ANF_REQUESTED = 0x80000;

// One renderer registration; its fields from KxARA_RenderMth to KxARA_SampleBeginMth are compared for
// duplicates.
struct AnimRenderer {
    void* renderer = nullptr;
    uint32_t renderMth = 0;
    int32_t outstanding = 0;
    uint32_t playBeginMth = 0, playEndMth = 0, frameMth = 0, frameEndMth = 0, fieldMth = 0, fieldEndMth = 0,
             sampleMth = 0, sampleBeginMth = 0, stepMth = 0;
};

struct AnimRequest {
    uint32_t method; // 0: quit
    int32_t kind;    // 1 message, 0 quit
    int64_t p3;
};

// A frame, field and sample.
struct AnimStep {
    int32_t frame = 0, field = 0, sample = 0;
};

// Everything the animator keeps. Fields below `rec` are read and written under it by both threads;
// the renderer list, the outstanding count and the begun count belong to the worker.
struct AnimState {
    std::atomic<void*> prim{nullptr}, modify{nullptr}, mat{nullptr}, imageEffect{nullptr},
        particleEffect{nullptr}, image{nullptr};
    std::atomic<uint32_t> flags{ANF_AUTOREWIND};

    std::recursive_mutex rec;
    double applied = 0, current = 0, frameStep = 1, playStartTime = 0;
    int32_t playStartClock = 0, playbackTime = 0, stepsPlayed = 0;
    double playbackRate = 0;
    int32_t playStartFrame = 0, stepInterval = 0, lastTick = 0, balance = 0;
    AnimStep cur;
    int32_t frames = 200, motionSamples = 4;
    double fps = 25;
    void* rewindObj = nullptr;
    uint32_t rewindMth = 0, startPlayMth = 0;
    int64_t rewindData = 0;
    AnimStep rangeFirst, rangeLast, stopAt;
    void* stopObj = nullptr;
    uint32_t stopMth = 0;
    int32_t changeCountAtStop = 0;
    void* selManager = nullptr;
    void* asyncExecutor = nullptr;
    double exposure = 1;

    std::vector<AnimRenderer*> renderers;
    int32_t outstanding = 0;
    int32_t begun = 0;

    // Worker and request queue.
    void* task = nullptr;
    std::mutex queue;
    std::condition_variable wake;  // the worker waits for requests
    std::condition_variable state; // STOP and deletion wait for the flags and the worker
    std::deque<AnimRequest> pending;
    bool running = false;
    std::thread::id workerId;
    std::atomic<int32_t> stopPending{0}; // STOP callers waiting, and deletion
    std::atomic<int32_t> stopWaiters{0}; // STOP callers still inside KxARM_STOP
    std::atomic<bool> deleting{false};
};

// When the worker's attempt at a layer lock gives up: never, when a stop is pending, when deleting.
enum AnimLockMode { ANL_WAIT, ANL_STOP, ANL_DELETE };

AnimState* animState(void* obj);
KxClass* animClassOf();

// ---- arithmetic (under rec) ----
int32_t animH(const AnimState* s);
int32_t animS(const AnimState* s);
int64_t animN(const AnimState* s);
double animStepToTime(const AnimState* s, const AnimStep& st);
AnimStep animTimeToStep(const AnimState* s, double t);
double animSeconds(const AnimState* s, double t);
double animTimeOfSeconds(const AnimState* s, double seconds);
double animEndTime(const AnimState* s);

// ---- worker (kxanimwork.cpp) ----
bool animStartWorker(void* obj, AnimState* s);
void animStopWorker(AnimState* s);
int64_t animPost(AnimState* s, uint32_t method, int64_t p3);
void animFlagsChanged(AnimState* s);
bool animOnWorker(AnimState* s);
int64_t animWorkerMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);

// ---- playback and layers (kxanimplay.cpp) ----
// Locks a layer; on the worker the attempt gives up when a stop is pending (false).
bool animLock(AnimState* s, void* layer, bool exclusive, AnimLockMode mode);
void animRelease(void* layer);
void animDriveTime(void* obj, AnimState* s);
void animBeginAnimation(AnimState* s);
void animEndAnimation(AnimState* s, AnimLockMode mode);
void animNotifyEndTime(AnimState* s);
void animNotifyResolution(AnimState* s);
int64_t animPlayMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                        bool* handled);
void animSendChanged(void* obj, std::initializer_list<uint32_t> tags);

} // namespace kxanimimpl
