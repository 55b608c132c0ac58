// Helpers shared by the files of the time-tag class: the typed-tag block, class-wide state, handlers.
#pragma once

#include <cstdint>

#include "kx/kxoops.h"
#include "kx/kxttag.h"

constexpr int32_t kxTTagMaxDependencyTags = 100;

// Class-wide data of kxttag.
struct KxTTagClassState {
    KxClass* cl;
    uint32_t dependencyTags[kxTTagMaxDependencyTags + 1]; // 0-ended
    int32_t dependencyCount;
    uint32_t* noSave; // growable table of ids the stored form skips
    int32_t noSaveCount;
    int32_t noSaveCapacity;
    KxList interpreters; // KxTTagInterpreter, newest first
    int32_t attachMth;
    int32_t releaseMth;
    int32_t frameMth;
    int32_t reserved48;
};
extern KxTTagClassState kxTTagState;

inline KxTTagData* ttagDataOf(KxClass* cl, void* obj) {
    return static_cast<KxTTagData*>(KxInstData(cl, obj));
}
inline KxMsgArgs ttagWord(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}
inline int64_t ttagPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}
inline char ttagLetter(uint32_t id) {
    return char(id >> 24);
}

// ---- typed-tag block (kxttagstore.cpp) ----
bool ttagLetterSupported(char letter);
// Size of an entry of that id; an 'S' entry is sized for the text (16 without one); 0 when unsupported.
int32_t ttagSizeForId(uint32_t id, const char* text);
// Size of the entry at p (its 'S' slot included); 0 for an unsupported letter.
int32_t ttagEntrySize(const uint8_t* p);
// Walks the block: the entry at the cursor, the cursor moved past it; null at the end or on a bad entry.
uint8_t* ttagWalk(KxTTagData* d, uint8_t** cursor, int32_t* segmentLeft);
uint8_t* ttagFind(KxTTagData* d, uint32_t id);
// Appends zero-filled entries for the ids (texts sizes 'S' slots); false when memory is short.
bool ttagAppend(KxTTagData* d, const uint32_t* ids, const char* const* texts, int32_t n);
bool ttagRemove(KxTTagData* d, uint32_t id);
// Appends ready entries (ids and values) of that many bytes at the block's end.
bool ttagAppendRaw(KxTTagData* d, const uint8_t* entries, int32_t bytes);
bool ttagIsUserTag(uint32_t id);
// Stores v by the entry's letter (no notices); an 'S' entry may move: the entry is answered again.
uint8_t* ttagStoreValue(KxTTagData* d, uint8_t* entry, int64_t v, bool* ok);
int64_t ttagReadInt(KxTTagData* d, uint32_t id, int64_t def);

// ---- message handlers ----
int64_t ttagSet(KxClass* cl, void* obj, KxMsgArgs args, bool quiet);
int64_t ttagGet(KxClass* cl, void* obj, KxMsgArgs args);
int64_t ttagSetTagValue(KxClass* cl, void* obj, int64_t tag, int64_t v);
int64_t ttagSetTextTag(KxClass* cl, void* obj, int64_t text, int64_t v);
int64_t ttagGetTextTag(KxClass* cl, void* obj, int64_t text, KxMsgArgs args);
int64_t ttagEnum(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args);
int64_t ttagDeleteTag(KxClass* cl, void* obj, KxMsgArgs args);
int64_t ttagChangeTag(KxClass* cl, void* obj, KxMsgArgs args);
int64_t ttagAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagNameForTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagFindDescrByName(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

// kxttagio.cpp
int64_t ttagWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagLoadReady(KxClass* cl, void* obj);
int64_t ttagUpdateTagSize(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args);

// kxttagdeps.cpp
void ttagFreeDependents(void* obj, KxTTagData* d, bool setAttr);
void ttagFreeInputs(void* obj, KxTTagData* d, bool quietSet);
bool ttagCopyLists(void* target, KxTTagData* td, void* source, KxTTagData* sd);
int64_t ttagAddDependentTagged(void* obj, KxTTagData* d, int64_t p1, int64_t v);
int64_t ttagRemoveDependentTagged(void* obj, KxTTagData* d, int64_t p1, int64_t v);
int64_t ttagChangeDependentTagged(KxTTagData* d, int64_t p1, int64_t p2, int64_t v);
int64_t ttagEnumDependents(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagEnumDependentReferences(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagRemoveAllTaggedDependents(void* obj, KxTTagData* d);
int64_t ttagSendTaggedUpdates(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagSetKeyframeInput(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagGetKeyframeInput(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagRemoveKeyframeInput(void* obj, KxTTagData* d, int64_t chor);
int64_t ttagResetKeyframeInput(void* obj, KxTTagData* d, int64_t id, int64_t chor);
int64_t ttagGetChorInput(void* obj, KxTTagData* d, int64_t chor);
int64_t ttagDelChorByInput(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagResolveRefs(void* obj, KxTTagData* d, int64_t force);
int64_t ttagAllocUniqueId(void* obj, KxTTagData* d);
void ttagRefreshInputs(void* obj, KxTTagData* d);
void ttagRebuildInputs(void* obj, KxTTagData* d);
int64_t ttagRemoveReferences(void* obj, KxTTagData* d, int64_t p1, int64_t p2, void* target);
int64_t ttagRemoveUnresolved(void* obj, KxTTagData* d, int64_t keyTag);
int32_t ttagRemoveDuplicateDependents(KxList* list);

// kxttagtime.cpp
int64_t ttagTime(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagUpdate(void* obj, KxTTagData* d);
void ttagChangedHook(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagReconstruct(void* obj, KxTTagData* d, int64_t force);
int64_t ttagReconstructOptimized(void* obj, KxTTagData* d, int64_t force);
int64_t ttagExecute(void* obj, KxTTagData* d);
int64_t ttagProcessScript(void* obj, KxTTagData* d);
void ttagFreeInterpreters();
int64_t ttagDelegate(void* obj, uint32_t methodTag, int64_t p1, int64_t p2, KxMsgArgs args, bool* sent);
int64_t ttagDoAtOnce(void* obj, uint32_t methodTag, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagToTime(void* obj, KxMsgArgs args, bool toAbs);
int64_t ttagGetTimeline(void* obj, KxTTagData* d, KxMsgArgs args);
int64_t ttagSetTimeline(void* obj, KxTTagData* d, int64_t p1, KxMsgArgs args);
int64_t ttagTransformTimelines(void* obj, KxTTagData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t ttagSplitTimeline(void* obj, KxTTagData* d, int64_t p1, KxMsgArgs args);
int64_t ttagMirrorTimeline(void* obj, KxTTagData* d, int64_t index);
int64_t ttagRecord(void* obj, KxMsgArgs args);
int64_t ttagKeyframe(void* obj, KxTTagData* d, int64_t p1, KxMsgArgs args);
int64_t ttagFindTagClose(void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
// Reads a key attribute of any type into room for the largest value; its first 32 bits, false when unread.
bool ttagReadKey(void* obj, uint32_t tag, int32_t* key);
int64_t ttagChorChanged(void* obj, KxMsgArgs args);
int64_t ttagRegisterDependencyTag(KxMsgArgs args);

// kxttag.cpp: the keyframer's life on the object
void* ttagAllocKeyframer(void* obj, KxTTagData* d);
void ttagAttachKeyframer(void* obj, KxTTagData* d, void* keyframer, bool notify);
void ttagReleaseKeyframer(void* obj, KxTTagData* d);

// kxttagchor.cpp: the choreography list and key editing of one choreography
int64_t ttagChorMessage(void* obj, KxTTagData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

// kxttaganim.cpp: attributes put under animation, and the choreography attributes
int64_t ttagAnimMessage(KxClass* cl, void* obj, KxTTagData* d, uint32_t method, int64_t p1, int64_t p2,
                        KxMsgArgs args);
// kxttagrec.cpp: recording, animation curves, choreography exchange and the input space
int64_t ttagRecordMessage(void* obj, KxTTagData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
