// Instance data of the distributed render engine, shared by the files of the class.
#pragma once

#include <atomic>
#include <cstdint>

#include "kx/kxfrempids.h"
#include "kx/kxtask.h"
#include "kx/kxtypes.h"

struct KxApp;

namespace kxfrempint {

constexpr int32_t frmpMaxSlots = 256;
constexpr int32_t frmpPathSize = 256;

// A box of the frame: its pixels, its part of the region rectangle and its file.
struct FrmpBox {
    KxNode node;
    int32_t id;
    int32_t width, height;
    double region[4];
    int32_t offsetX, offsetY, pixelWidth, pixelHeight;
    char* path;
    void* outputTemplate;
};

// A request to a slot's task: 0 quit, 1 render a box; the task writes the result and replies.
struct FrmpRequest {
    KxMessage msg;
    int32_t kind;
    uint32_t method;
    FrmpBox* box; // the caller's: the task reads only the id below
    int32_t slot;
    int32_t result;
    int32_t boxId;
};

enum FrmpCounter {
    FrmpRendered,
    FrmpCancelled,
    FrmpFailed,
    FrmpReserved1,
    FrmpSeconds,
    FrmpReserved2,
    FrmpCounters
};

struct FrmpSlot {
    FrmpBox* current;
    void* engine;
    void* taskPort; // written by the task: atomic access
    void* task;     // written by the creator and the task: atomic access
    void* lock;
    int32_t busyBoxId;
    int32_t active; // 1 active, 0 off, 9 ended: atomic access
    int32_t reserved;
    void* boxOutput;
    char tempPath[frmpPathSize];
    char* finalPath;
    char* server;
    int32_t counters[FrmpCounters]; // written by the task: atomic access
};

struct FrmpString {
    KxNode node;
    void* data;
    int64_t size;
};

struct FrmpOutputCallback {
    KxNode node;
    void* object;
    uint32_t method;
    int64_t argument;
};

struct FrmpData {
    KxList waiting, done, cancelled, running;
    KxList outputs;
    KxList strings;
    int32_t localThreads, localCount, engineCount;
    FrmpSlot slots[frmpMaxSlots];
    void* pool;
    int32_t cancel; // atomic access: set from any thread
    void* progress;
    int32_t boxesQueued, boxesFinished;
    KxList servers;
    int32_t serverCount;
    char boxName[frmpPathSize];
    int32_t boxCountX, boxCountY, boxRendering, keepBoxes, resume, autoBoxCount, boxOrder;
    int32_t xResol, yResol;
    double box[4];
    double img[4];
    int32_t xStep, yStep;
    int32_t currentCameraDefined, projection;
    KxCOORDSYS camSpace;
    int32_t cancelOnLinkError, safetyArea;
    int32_t optimizeFlag;
    void* optimizeOutput;
    KxList outputCallbacks;
    int32_t connectTimeOut;
    void* sceneCache;
    int32_t forceLocalThread;
    void* progressObject;
    uint32_t progressMethod;
    int32_t frame, job;
    int32_t boxTotal;
    void* mainPort;
    void* mainSignal;
    int32_t outstanding;
    void* failureObject;
    uint32_t failureMethod;
    int32_t cxUsed; // box count across of the current box render (box order 1)
};

FrmpData* frmpDataOf(void* obj);
KxApp* frmpApp();
const char* frmpText(int32_t key);
void frmpReport(int32_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Catalog keys.
enum FrmpText {
    FrmpSignalError,
    FrmpNoPort,
    FrmpOutOfMsg,
    FrmpRenderCreateFailed,
    FrmpRtTaskCreateFailed,
    FrmpClientCreateFailed,
    FrmpInvalidBoxId,
    FrmpCombiningBoxes,
    FrmpOutputBeginError,
    FrmpCannotFindBox,
    FrmpCannotReadBox,
    FrmpBoxReadError,
    FrmpOutputError,
    FrmpUnknownError,
    FrmpErrSelectChannel,
    FrmpTextCount
};

inline int32_t frmpLoad(const int32_t& v) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(v)).load();
}
inline void frmpStore(int32_t& v, int32_t x) {
    std::atomic_ref<int32_t>(v).store(x);
}
inline void* frmpLoadPtr(void* const& v) {
    return std::atomic_ref<void*>(const_cast<void*&>(v)).load();
}
inline void frmpStorePtr(void*& v, void* x) {
    std::atomic_ref<void*>(v).store(x);
}

void frmpSlotLock(FrmpSlot* s);
void frmpSlotUnlock(FrmpSlot* s);
void frmpFreeBox(FrmpBox* b);
void frmpEmptyBoxes(FrmpData* d);
int32_t frmpSingleSlot(FrmpData* d);

// Tasks and scheduler.
bool frmpStartTask(FrmpData* d, int32_t i);
void frmpStopTask(FrmpData* d, int32_t i);
void frmpTakeReply(FrmpData* d, FrmpRequest* r, bool clearCancel);
void frmpFreeRequest(FrmpData* d, FrmpRequest* r);
int64_t frmpStopTasks(void* obj, FrmpData* d);
int64_t frmpRenderBoxes(void* obj, FrmpData* d, uint32_t method);

// Boxes.
int64_t frmpAddBox(FrmpData* d, int64_t id, void* outputTemplate, KxTagItem* tags);
int64_t frmpAutoBoxCount(int32_t* across, int32_t* down, KxTagItem* tags);
int64_t frmpBeginBoxes(void* obj, FrmpData* d);
int64_t frmpEndBoxes(void* obj, FrmpData* d, bool withProgress);
int64_t frmpOutputOptimize(FrmpData* d, KxTagItem* tags);
int64_t frmpBoxRender(void* obj, FrmpData* d, uint32_t method);
// Box width and count along one side: frame size, wanted count, step, minimum size; *rowSize gets the
// size of the strip row used when combining.
int32_t frmpBoxSize(int32_t total, int32_t* count, int32_t step, int32_t minimum, int32_t* rowSize);
// The box file name of column k and row j from a pattern with two integer placeholders.
void frmpFormatBoxName(const char* pattern, int32_t k, int32_t j, char* out, size_t size);

} // namespace kxfrempint
