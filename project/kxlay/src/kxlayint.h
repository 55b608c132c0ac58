// Internals of the layer class shared by its source files: the instance record and helpers.
#pragma once

#include <cstdint>

#include "kx/kxlay.h"
#include "kx/kxlayerids.h"
#include "kx/kxoops.h"

// One undo group: the window of milliseconds of its outermost bracket, and its id, which the
// sub-layers give to the steps taken while it is open.
struct KxUndoGroup {
    KxNode node;
    uint32_t start;
    uint32_t end;
    int32_t id;
};

// pending work
constexpr uint32_t KxLAYF_MATCHANGES = 0x1;
constexpr uint32_t KxLAYF_IMGCHANGES = 0x2;
constexpr uint32_t KxLAYF_ANIMHELD = 0x4;
constexpr uint32_t KxLAYF_PURGEQUEUED = 0x8;

struct KxLayData {
    int32_t removable;
    int32_t undoGroupDepth;
    void* thumbnail;
    void* filer;
    void* prims;
    void* primModify;
    void* materials;
    void* envelopes;
    void* imageEffects;
    void* particleEffects;
    void* images;
    void* grids;
    void* animator;
    void* clipboard;
    KxList interactors; // the top is the head
    void* previousInteractor;
    void* matEvaluator;
    void* matEvaluatorModify;
    void* progress;
    void* painter3D;
    void* painter2D;
    int32_t animRecord;
    void* unitConverter;
    void* rewindObj;
    int32_t rewindMth;
    int32_t startPlayMth;
    void* userChannels;
    void* viewModels;
    void* renderSettings;
    void* fileRenderers;
    void* outputs;
    int32_t saved;
    KxList matChanges;
    KxList imgChanges;
    KxList undoGroups; // KxUndoGroup, oldest at the head
    uint32_t pending;
    void* asyncExecutor;
    int32_t currentType;
    void* referenceIndex;
    void* resolvingLayer;
    int32_t openGroupId;   // id of the open undo group, 0 when none
    uint32_t rewindSerial; // names the project's rewind file, 0 until play first starts
};

extern KxClass* kxLayClass;
extern KxApp* kxLayApp;

inline KxLayData* KxLayD(void* obj) {
    return static_cast<KxLayData*>(KxInstData(kxLayClass, obj));
}
inline int64_t KxLayPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline bool KxLayIsClassCall(void* obj) {
    return !obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj);
}
inline void KxLayLock(void* layer) {
    KxSendMsgA3(layer, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
}
inline void KxLayLockShared(void* layer) {
    KxSendMsgA3(layer, KxOLAYM_LOCKSHARED, 0, 0, nullptr);
}
inline void KxLayRelease(void* layer) {
    KxSendMsgA3(layer, KxOLAYM_RELEASE, 0, 0, nullptr);
}
inline void KxLayRef(void* o) {
    if (o) KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
}
inline void KxLayUnref(void** slot) {
    void* o = *slot;
    *slot = nullptr;
    if (o) KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
}
// KxMM_CHANGED to the project with one (tag, value).
void KxLayNotify(void* obj, uint32_t tag, int64_t value);

// The sub-layers of the undo order (primitive, material, image-effect, particle-effect, image, grid,
// user-channel, view-model, render-settings, file-renderer, output), nulls where absent.
constexpr int32_t kxLayUndoCount = 11;
void KxLayUndoOrder(KxLayData* d, void* out[kxLayUndoCount]);

// ---- handlers of the message groups (one source file each) ----
int64_t KxLaySet(KxClass* cl, void* obj, KxLayData* d, KxMsgArgs args, bool creating);
int64_t KxLayCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxLayInitName(char* buffer);
void KxLayDelete(void* obj, KxLayData* d);
int64_t KxLayInteractorMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p3,
                               bool* handled);
void KxLayDropInteractor(void* ia);
int64_t KxLayUndoMessage(void* obj, KxLayData* d, uint32_t method, bool* handled);
void KxLayFreeUndoGroups(KxLayData* d);
int64_t KxLayFindMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled);
int64_t KxLayKeyMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p2, int64_t p3,
                        bool* handled);
// References between objects of different sub-layers (kxlayrefs.cpp).
int64_t KxLayRefsMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled);
int64_t KxLayRefsClassMessage(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled);
void KxLayClearDependencyHooks();
// Marking and purging unused materials (kxlaymatpurge.cpp).
int64_t KxLayMaterialMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, KxMsgArgs args,
                             bool* handled);
// Change notices of materials and the purge of unresolved references (kxlaychanges.cpp).
int64_t KxLayChangeMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, bool* handled);
// KxLAYCM_ADDCHANNEL (class method) and KxLAYM_ADDMISSINGCHANNELS.
int64_t KxLayChannelClassMessage(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled);
int64_t KxLayChannelMessage(KxLayData* d, uint32_t method, int64_t p3, bool* handled);
// Removes the project's rewind file and its remembered selection.
void KxLayForgetRewind(void* project);
