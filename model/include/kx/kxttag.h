// Time-tagged objects (kxttag, 70) and the keyframer class (kxkeyfr2, 221): records and registration.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"
#include "kx/kxttagids.h"

struct KxApp;

// Instance data of kxttag.
struct KxTTagData {
    uint8_t* tags;    // typed-tag block: packed entries ended by an id of 0; null when empty
    int32_t tagsSize; // byte size of the block, its 16-byte end included
    uint32_t flags;   // TTF_* bits
    double time;      // object time, last set by KxTTM_TIME
    void* keyframer;  // class 221, referenced once; null until first animated
};

constexpr uint32_t TTF_RECORD = 0x1;
constexpr uint32_t TTF_RECORDSELECTED = 0x2;
constexpr uint32_t TTF_NORECORD = 0x4;
constexpr uint32_t TTF_RECORDANIMATED = 0x8;
constexpr uint32_t TTF_SCRIPT = 0x10;
constexpr uint32_t TTF_SCRIPTRUNNING = 0x20;
constexpr uint32_t TTF_EXECUTING = 0x100;
constexpr uint32_t TTF_TIMELINEARMED = 0x200;
constexpr uint32_t TTF_RECONSTRUCTQUEUED = 0x400;
constexpr uint32_t TTF_TARGET = 0x800;
constexpr uint32_t TTF_DEPENDENTS = 0x1000;
constexpr uint32_t TTF_INPUTS = 0x2000;
constexpr uint32_t TTF_ENABLED = 0x4000;
constexpr uint32_t TTF_INVISIBLECHORS = 0x8000;
constexpr uint32_t TTF_INPUTSCHANGED = 0x10000;

// A node of the dependents list (KxTTA_Dependents).
struct KxTTagDependent {
    KxNode node;
    int32_t keyTag;   // attribute by which the dependent is found
    int32_t keyValue; // the value it must have
    void* object;     // the dependent once found; referenced
};

// A node of the key-frame input list (KxTTA_KeyframeInputs).
struct KxTTagInput {
    KxNode node;
    int32_t inputId;    // unique id of the input object
    int32_t inputTag;   // input attribute, or method id when flags bit 0 is set
    int32_t inputIndex; // element index, negative: plain
    int32_t chor;       // choreography driven
    int32_t inputType;  // attribute type code
    int32_t inputSub;   // component, -1 the mean
    int32_t flags;      // bit 0: inputTag is a method id
    int32_t beginMethod;
    int32_t endMethod;
    void* object; // the input object once found; referenced
};

// Keyframer attribute handler: (keyframer, user object, pair table, pair count, choreography or -1,
// handler context, choreography context) -> handler context.
typedef void* (*KxKeyframeAttrHandlerFn)(void* keyframer, void* userObject, void* pairs, int32_t count,
                                         int32_t chor, void* handlerContext, void* chorContext);

// One entry of the pair table an attribute handler receives: the keyframer's record of the attribute and
// the constraint still to apply (null once applied).
struct KxKeyframeEntry {
    void* record;
    void* constraint;
};
// The record's attribute id, index (-1 plain) and this frame's value buffer (null when it has none); 0 for
// a null record.
KX_API int32_t KxKeyframeRecordInfo(const void* record, uint32_t* tag, int32_t* index, void** value);
// Forgets the record's cached key position, so that the next evaluation looks the keys up again.
KX_API void KxKeyframeRecordForgetKey(void* record);

// Registers kxttag with the choreography, keyframer and constraint classes it needs; 1 on success.
KX_API int32_t KxRegisterTTagClass(KxApp* app);
// Registers the keyframer class (and the choreography and constraint classes); 1 on success.
KX_API int32_t KxRegisterKeyframe2Class(KxApp* app);
// Maps an attribute or method id stored by older files to today's id.
KX_API uint32_t KxTTagConvertOldId(uint32_t id);
