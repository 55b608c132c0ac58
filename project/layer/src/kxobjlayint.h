// Internals of the object layer shared by its source files: the instance record and helpers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "kx/kxobjlay.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"

// A deferred message of the idle queue; the object is referenced while queued.
struct KxIdleMsg {
    KxNode node;
    void* object;
    uint32_t method;
    int64_t param;
};

// A yielding shared holder (KxOLAYM_LOCKSHAREDYIELDS).
struct KxYieldRec {
    KxNode node;
    void* object;
    uint32_t yieldMth;
    uint32_t resumeMth;
};

struct KxChangeCallback {
    KxNode node;
    void* object;
    uint32_t method;
    int64_t value;
};

constexpr int32_t kxOlayMaxLocks = 50;
constexpr int32_t kxOlayMaxExtensions = 50;

// flags
constexpr uint32_t KxOLAYF_MODIFIED = 0x1;
constexpr uint32_t KxOLAYF_SELECTED = 0x2;
constexpr uint32_t KxOLAYF_OPEN = 0x4;
constexpr uint32_t KxOLAYF_NOLOCKING = 0x8;
constexpr uint32_t KxOLAYF_NOCHANGECOUNTING = 0x10;
constexpr uint32_t KxOLAYF_CHANGECALLBACKS = 0x20;
constexpr uint32_t KxOLAYF_IDLEOVERFLOW = 0x80;
constexpr uint32_t KxOLAYF_IDLERUNNING = 0x100;
constexpr uint32_t KxOLAYF_DELETING = 0x200; // the idle queue refuses new messages

struct KxObjLayData {
    void* selectList;
    int32_t undoDepth;
    int32_t currentUndos;
    int32_t currentRedos;
    int32_t changeCount;
    KxList undoSteps; // KxUndoStep, oldest at the head
    KxList redoSteps; // newest at the tail
    void* unitConverter;
    int32_t atomicDepth;
    void* clipboard;
    int32_t clipClass;
    void* semaphore;
    void* stackLock;
    KxList yields;
    int32_t exclusivePending; // read and written through std::atomic_ref
    void* yieldSemaphore;
    void* progressIndicator;
    void* undoNotifyObj;
    int32_t undoNotifyMth;
    void* dynAttrs;
    double addKeyResol;
    void* findTagObj;
    int32_t findTagMth;
    int32_t removeReferencesMth;
    int32_t deleteReferencesMth;
    double currentTime;
    int32_t currentFrame;
    uint32_t flags;
    double endTime;
    KxList idleFree;
    KxList idleQueue;
    void* manager;
    void* icon;
    char* groupName;
    void* asyncExecutor;
    uint8_t lockKinds[kxOlayMaxLocks];
    int32_t lockDepth;
    int32_t exclusiveCount;
    KxList changeCallbacks;
    int32_t optResolvMth;
    int32_t optResolvInvMth;
    void* extensions[kxOlayMaxExtensions];
    int32_t extensionKeys[kxOlayMaxExtensions];
    int32_t extensionCount;
    int32_t undoGroup; // given to the steps taken while set
};

// The class record of class 75 (set at registration).
extern KxClass* kxOlayClass;

inline KxObjLayData* KxOlayData(void* obj) {
    return static_cast<KxObjLayData*>(KxInstData(kxOlayClass, obj));
}
inline int64_t KxOlayPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline bool KxOlayIsClassCall(void* obj) {
    return !obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj);
}
// A message to the layer itself (through its own class, so subclasses see it) with p3 as an address.
inline int64_t KxOlaySelf(void* obj, uint32_t method, int64_t p1 = 0, int64_t p2 = 0,
                          const void* p3 = nullptr) {
    return KxSendMsgA3(obj, method, p1, p2, const_cast<void*>(p3));
}
// The same with p3 a plain value.
inline int64_t KxOlaySelfV(void* obj, uint32_t method, int64_t p1, int64_t p2, int64_t p3) {
    return KxSendMsgA3(obj, method, p1, p2, KxArgWord(p3));
}
// KxMM_CHANGED to the layer with (tag, value) items.
void KxOlayNotify(void* obj, std::initializer_list<std::pair<uint32_t, int64_t>> items);

// Class icons: made on the first request (null when that fails; tried again next time), released by the
// class's cache release and forgotten when the class goes.
constexpr int32_t KxLayIconList = 0;
constexpr int32_t KxLayIconPrim = 1;
constexpr int32_t KxLayIconMaterial = 2;
constexpr int32_t KxLayIconViewModel = 3;
constexpr int32_t KxLayIconCount = 4;
void* KxLayClassIcon(int32_t kind);
void KxLayDropClassIcon(int32_t kind, bool release);
// A get that answers KxRA_Icon with the class icon and passes every other tag to the superclass.
int64_t KxLayGetWithIcon(KxClass* cl, void* obj, KxMsgArgs args, int32_t kind);
// Walks the entries of a list of nodes (KxList with a null tail word).
inline KxNode* KxOlayFirst(KxList* l) {
    KxNode* n = l ? l->head : nullptr;
    return n && n->succ ? n : nullptr;
}
inline KxNode* KxOlayNext(KxNode* n) {
    KxNode* s = n ? n->succ : nullptr;
    return s && s->succ ? s : nullptr;
}
inline bool KxOlayIsSelected(void* o) {
    return o && KxSendMsgA3(o, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) != 0;
}

// The parameters of a perform-on message: the method and the three parameters it is sent with.
struct KxPerformArgs {
    uint32_t method;
    int64_t p1, p2, p3;
};
// Packs KxOLAYA_Method and KxOLAYA_Param1..3 of tags. zeroIsMissing: a zero Param2 or Param3 counts as
// absent (and Param3 is read only when Param2 is non-zero); otherwise presence decides and other tags
// are reported with the error text of the perform-on-selected message. False without a method.
bool KxLayerPackPerform(KxTagItem* tags, bool zeroIsMissing, KxPerformArgs* out);

// ---- handlers of the message groups (one source file each) ----
int64_t KxOlayLockMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, KxMsgArgs args);
void KxOlayFreeYields(KxObjLayData* d);

void KxOlayDropStep(void* obj, KxUndoStep* step);
void KxOlayTakeStep(void* obj, KxObjLayData* d);
void KxOlayTrimUndos(void* obj, KxObjLayData* d, int32_t depth);
int64_t KxOlayUndoMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, KxMsgArgs args);

int64_t KxOlaySelectMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, int64_t p2,
                            KxMsgArgs args, bool* handled);
int64_t KxOlayClipMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);
int64_t KxOlayPasteHandlerRegister(int64_t p1, int64_t p2, KxMsgArgs args);

int64_t KxOlayIdleMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);
// Runs the idle queue: filter (0 all), method (0 any), drop without running; always 1.
int64_t KxOlayRunIdles(void* obj, KxObjLayData* d, void* filter, uint32_t method, bool drop, bool selective);
void KxOlayFreeIdles(void* obj, KxObjLayData* d);
int64_t KxOlayRegisterExtension(int64_t p1, int64_t p2, int64_t p3);
void KxOlayMakeExtensions(void* obj, KxObjLayData* d);

// Class-wide duplicate-name texts (80 bytes each).
const char* KxOlayDuplicateText();
const char* KxOlaySecondDuplicateText();
