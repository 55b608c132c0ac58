// Records of the keyframer class (kxkeyfr2, 221), shared by its files and the time-tag registration.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"
#include "kx/kxttag.h"

struct KxApp;

// One slot per choreography, same index.
struct KxKeyframeChorSlot {
    double time;        // the choreography's current global time
    uint16_t slotFlags; // bit 0 time override, bit 1 the input is a method
    int16_t inputSub;   // -1 none
    int32_t inputTag;   // input attribute or (bit 1) input method
    int32_t inputIndex; // -1 none
    void* inputObj;     // cache, never owned
    int32_t inputBeginMth;
    int32_t inputEndMth;
};

// One animated attribute of the user object.
struct KxKeyframeTagRecord {
    KxNode node;
    uint32_t tag;
    int32_t type;
    int32_t angleType;
    int32_t numVals;
    int32_t objectCount;
    int32_t index; // -1 plain attribute
    int32_t arraySkip;
    KxList constraints; // one constraint object per choreography, referenced
    void* baseObject;   // owned
    uint16_t baseLevel; // 0xFFFF invalid
    uint16_t tagFlags;
    int64_t pendingValue;
    // Constraint object of each choreography, rebuilt when kxKfrChorGen moved on; owned.
    void** byChor;
    int32_t byChorCount;
    uint32_t byChorGen;
    // Buffer reused by the evaluation for by-value fetches; owned.
    void* scratch;
    uint64_t scratchSize;
};

// Instance data of kxkeyfr2, after the choreography class's.
struct KxKeyframeData {
    void* userObject;              // not owned
    KxKeyframeChorSlot* chorSlots; // chorCount slots, allocated on first use
    void** chorObjects;            // chorCount entries or null; owned
    int32_t chorCount;
    KxList animatedAttrs; // KxKeyframeTagRecord
    int32_t evalDepth;
};

// Key node of KxCHRYM_GETTIMEKEYS: a node, its allocation size, the key's global time and its type.
struct KxKeyframeKeyNode {
    KxNode node;
    int32_t size;
    double time;
    int32_t type;
};

// (tag record, constraint object) pair of an evaluation; a pair of two nulls ends the table.
struct KxKeyframePair {
    KxKeyframeTagRecord* record;
    void* object;
};

// tagFlags bits.
constexpr uint16_t KxKFRF_USEFREQUENCY = 0x0001;
constexpr uint16_t KxKFRF_USEWEIGHT = 0x0002;
constexpr uint16_t KxKFRF_RELATIVE = 0x0004;
constexpr uint16_t KxKFRF_PERPOINT = 0x0008;
constexpr uint16_t KxKFRF_QUATERNION = 0x0010;
constexpr uint16_t KxKFRF_LIST = 0x0020;
constexpr uint16_t KxKFRF_SELECTED = 0x0040;
constexpr uint16_t KxKFRF_ENABLED = 0x0080;
constexpr uint16_t KxKFRF_BYVALUE = 0x0100;
constexpr uint16_t KxKFRF_WRITTEN = 0x0200;
constexpr uint16_t KxKFRF_OWNED = 0x0400;
constexpr uint16_t KxKFRF_ISARRAY = 0x0800;
// slotFlags bits.
constexpr uint16_t KxKFRS_OVERRIDE = 0x1;
constexpr uint16_t KxKFRS_INPUTMTH = 0x2;
constexpr uint16_t KxKFR_BASEINVALID = 0xFFFF;

// Late-bound ids of the user object's class, set by the time-tag registration; 0: not sent.
struct KxKeyframeLateIds {
    int32_t weightMth;
    int32_t toAbsTimeMth;
    int32_t toObjTimeMth;
    int32_t chorChangedMth;
    int32_t chorWeightTag;
    int32_t chorInputMth;
};
extern KxKeyframeLateIds kxKfrLateIds;

// Moves on whenever a constraint object joins, leaves or changes choreography anywhere.
extern uint32_t kxKfrChorGen;
inline void kxKfrChorsChanged() {
    kxKfrChorGen++;
}

// A registered attribute handler, ordered by priority, highest first.
struct KxKeyframeAttrHandler {
    KxNode node;
    int32_t priority;
    uint32_t ids[18];
    KxKeyframeAttrHandlerFn fn;
};
extern KxList kxKfrHandlers;

// ---- helpers shared by the keyframer's files (kxkeyfr2.cpp) ----
KxClass* kxKfrClassRec();
KxKeyframeData* kxKfrData(void* obj);
bool kxKfrSlots(void* obj, KxKeyframeData* d);
int32_t kxKfrActive(void* obj);
// -1 means the active choreography.
int32_t kxKfrChor(void* obj, int64_t c);
void kxKfrNotify(KxKeyframeData* d, int64_t id);
int32_t kxKfrChorIndexOf(void* constraint);
void* kxKfrChorObj(KxKeyframeTagRecord* r, int32_t c);
KxKeyframeTagRecord* kxKfrFind(KxKeyframeData* d, uint32_t tag, int32_t index);
void kxKfrInvalidateAll(KxKeyframeData* d);
void kxKfrUnlinkRelease(KxKeyframeTagRecord* r, void* constraint);
void kxKfrFreeRecord(KxKeyframeTagRecord* r);
int64_t kxKfrPtr(const void* p);
double kxKfrLocalTime(void* obj, KxKeyframeData* d, int32_t c);
const char* kxKfrChorName(void* obj, int32_t c);

// ---- tag records and their constraint objects (kxkeyfr2tags.cpp) ----
int64_t kxKfrAddTag(void* obj, KxKeyframeData* d, KxMsgArgs args);
int64_t kxKfrRemoveTag(KxKeyframeData* d, uint32_t tag, int32_t index);
int64_t kxKfrTagMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                    KxMsgArgs args);
int64_t kxKfrInsert(void* obj, KxKeyframeData* d, int32_t k, KxKeyframeTagRecord* r, void* o);
void* kxKfrNewChorObj(void* obj, KxKeyframeData* d, KxKeyframeTagRecord* r, int64_t c);

// ---- time, weights and evaluation (kxkeyfr2eval.cpp) ----
int64_t kxKfrSetTime(void* obj, KxKeyframeData* d, const double* t);
int64_t kxKfrEvalMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                     KxMsgArgs args);
int64_t kxKfrRecalc(void* obj, KxKeyframeData* d, KxKeyframeTagRecord* filter, int64_t top, void* out);
void kxKfrWriteBack(KxKeyframeData* d, KxKeyframeTagRecord* r);
bool kxKfrFetch(KxKeyframeData* d, KxKeyframeTagRecord* r, bool again);

// ---- keys (kxkeyfr2keys.cpp) ----
int64_t kxKfrKeyMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                    KxMsgArgs args);

// ---- choreography management (kxkeyfr2chor.cpp) ----
int64_t kxKfrChorMsg(KxClass* cl, void* obj, KxKeyframeData* d, uint32_t method, int64_t p1, int64_t p2,
                     KxMsgArgs args);
int64_t kxKfrInsertSlot(void* obj, KxKeyframeData* d, int32_t k, bool renumber);

// ---- stored form (kxkeyfr2file.cpp) ----
int64_t kxKfrWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t kxKfrRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

// Registers the choreography, constraint and keyframer classes once; shared by both registrations.
int32_t kfrRegisterClasses(KxApp* app);
