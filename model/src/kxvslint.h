// Internals of the VSL material (kxvsl, 53) shared by its files and by the material library.
#pragma once

#include <cstdint>

#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxtypes.h"

namespace kxvslint {

// One published attribute: a node attribute seen as an indexed attribute of the material.
struct VslPubRec {
    uint32_t tag;
    int32_t shaderId;
    char* name; // owned: node name, a blank, the attribute's name
    void* node; // not referenced
    KxTagDescr descr; // the node's description; its name is not kept
};

// An entry of the show list; the node's name is the display name, its priority the position.
struct VslShowEntry {
    KxNode node;
    uint32_t tag;
    uint32_t key;
    char* tooltip; // owned or null
};

// A channel a statement may use, filled for one check.
struct VslCandidate {
    KxNode node;
    int32_t clid;
    int32_t type;
    int32_t key;        // the identifier a reference to it carries
    int32_t identifier; // the identifier as the item gave it
    char* name;         // owned
};

struct VslData {
    VslPubRec* pub;
    int32_t pubCount;
    int16_t showAdvanced;
    int16_t pad0;
    void* root; // referenced once
    char* currentPath;
    char* virtualPath;
    KxList show;
    KxList candidates;
    void* selected;
    void* alsoChanges;
    int32_t alsoChangesMth;
    int32_t prepareChangesMth;
    int32_t pending; // VSLP_* bits
    int32_t pad1;
};

constexpr int32_t VSLP_RENUMBER = 0x1;
constexpr int32_t VSLP_REBUILD = 0x2;
constexpr int32_t vslPathSize = 1024;
constexpr int32_t vslTextSize = 256;

// How a statement's channel references are checked (the VSL material and the material library differ).
struct VslCheckRules {
    uint32_t parentClass;   // the parent the node must be of kind of
    uint32_t stackMethod;   // callback the levels call per stack item
    bool phaseChannels;     // add the phase's render channels after the stack items
    bool userChannels;      // named user colour/vector/float channels are always accepted
    bool matchNameTypeOnly; // the library: type, class, name and key; else also exact identifier
    bool preferReturnValue; // output fallback: first type 0 id 0 (else first type 21 id 0)
    bool paramsFirst;       // inputs: parameters, else variables, else any (else positive, else any)
};

inline VslData* vslDataOf(KxClass* cl, void* obj) {
    return static_cast<VslData*>(KxInstData(cl, obj));
}
inline int64_t vslPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}
inline void* vslFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}

// The VSL class record (set at registration); messages of other files inherit through it.
KxClass* vslClass();

// ---- kxvsl.cpp ----
void vslChanged(void* obj, uint32_t tag, int64_t value);
void vslRequest(void* obj, VslData* d, int32_t bits);
void* vslMakeNode(void* obj, VslData* d, uint32_t clid, int32_t channel, int32_t identifier, void* parent,
                  int32_t type, const char* name, int32_t phase);
int64_t vslEnum(void* obj, VslData* d, void* target, uint32_t method, KxMsgArgs data);
void vslAttachNode(void* obj, void* node);
const uint32_t* vslPhases(int32_t* count);
void vslFreeCandidates(KxList* list);
bool vslReadText(void* file, char* buf, int32_t size);

// ---- kxvsledit.cpp ----
int64_t vslEditMessage(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args, bool* handled);

// ---- kxvslpub.cpp ----
void vslRebuildTable(void* obj, VslData* d);
void vslPruneShow(VslData* d);
void vslRenumberShow(VslData* d);
void vslFreeTable(VslData* d);
void vslFreeShow(KxList* show);
void vslClearRecordsOf(VslData* d, void* node);
bool vslCopyShow(VslData* from, VslData* to);
int64_t vslPubMessage(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                      KxMsgArgs args, bool* handled);

// ---- kxvslchan.cpp ----
int64_t vslCheckChannels(void* material, void* node, KxList* candidates, const VslCheckRules& rules);
void vslAddCandidate(KxList* list, int32_t clid, int32_t type, int32_t key, int32_t identifier, const char* name);
int64_t vslChanMessage(KxClass* cl, void* obj, VslData* d, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args, bool* handled);

} // namespace kxvslint
