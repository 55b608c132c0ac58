// Internals of the primitive layer shared by its source files: the instance record and helpers.
#pragma once

#include <cstdint>

#include "kx/kxlayerids.h"
#include "kx/kxtypes.h"
#include "kxobjlayint.h"

constexpr int32_t kxPlayMaxServices = 100;

// state flags
constexpr uint32_t KxPLAYF_READING = 0x1;
constexpr uint32_t KxPLAYF_MOVEDVIRTUALROOT = 0x2;
constexpr uint32_t KxPLAYF_MOVEDCURRENTLEVEL = 0x4;

// primitive flags the layer uses
constexpr int64_t KxPLAY_PRIMSELECTED = 0x1;
constexpr int64_t KxPLAY_PRIMOPEN = 0x4;
constexpr int64_t KxPLAY_PRIMEDITSHOWN = 0x10;
constexpr int64_t KxPLAY_PRIMMOVING = 0x800000;

struct KxPrimLayData {
    int32_t exclusiveSeen;
    void* world; // held
    int32_t rootClid;
    void* root;
    void* currentLevel;
    void* virtualRoot;
    void* wireLock; // held
    KxMATRIX matrix;
    int32_t editing;
    int32_t selectionSettled;
    int32_t isVolatile;
    int32_t selectMethod;
    int32_t animRecord;
    void* materialEvaluator; // held
    void* materials;
    double addKeyTolerance;
    double currentRGB[3];
    void* userChannels;
    uint32_t stateFlags;
    int32_t interactionDepth;
    int32_t currentTag;
    int32_t currentIndex;
    KxList quickEvalPool;
    void* services[kxPlayMaxServices]; // held
};

extern KxClass* kxPlayClass;

inline KxPrimLayData* KxPlayData(void* obj) {
    return static_cast<KxPrimLayData*>(KxInstData(kxPlayClass, obj));
}

// Quiet flag changes of a primitive.
void KxPlaySetFlag(void* o, int64_t bits);
void KxPlayClearFlag(void* o, int64_t bits);
bool KxPlayFlagSet(void* o, int64_t bits);
// A new level of the root class named "root", opened and added at the tail of the world; it becomes
// root, current level and virtual root. False when it cannot be made.
bool KxPlayMakeRoot(void* obj, KxPrimLayData* d);

// The tree messages (placement, removal, anchors, operations on the root and the selection).
int64_t KxPlayTreeMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled);

// Leaves edit mode when it is on (the objects keep their edit mark).
void KxPlayLeaveEdit(void* obj, KxPrimLayData* d);
// Names, lookup, selection queries and walks.
int64_t KxPlayNamesMessage(void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                           KxMsgArgs args, bool* handled);
// Stored form, stored selection and undo copies.
int64_t KxPlayFileMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled);
// Cut, copy and paste into the tree, duplication, instances, collecting, dropping and replacing.
int64_t KxPlayEditMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled);
// Time hooks of the objects, animation recording, references and services.
int64_t KxPlayTimeMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled);
int64_t KxPlayRegisterService(int64_t clid);
// Material evaluation: the pool of quick-evaluation engines and the render filter.
int64_t KxPlayMatEvalMessage(void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args, bool* handled);
void KxPlayFreeQuickEvalPool(KxPrimLayData* d);
// Names of the colour, illumination and reflection channel classes, read at registration.
constexpr int32_t KxPlayChannelColor = 0;
constexpr int32_t KxPlayChannelIllumination = 1;
constexpr int32_t KxPlayChannelReflection = 2;
const char* KxPlayChannelName(int32_t which);
// The selection rules, edit mode and the wire lock.
int64_t KxPlaySelectMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                            KxMsgArgs args, bool* handled);
