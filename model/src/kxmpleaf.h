// Shared messages of the parameter-only statement nodes (noise, random, cell noise, wave): each class
// describes its attributes, stored fields and render twin tags in tables, and these routines answer
// its messages from them.
#pragma once

#include <cstdint>

#include "kxmpstmt.h"

// How one value lies in the instance data.
enum class KxLeafKind : uint8_t {
    F64,  // a double, by pointer in tag items
    I32,  // a 32-bit integer, by value
    I16,  // a 16-bit integer, by value (answered as i32)
    FLAG, // one bit of the 32-bit flags word, a boolean (answered as i32 0 or 1)
    VEC3, // three doubles, by pointer
};

// One own attribute.
struct KxLeafAttr {
    uint32_t tag;
    KxLeafKind kind;
    uint16_t offset; // byte offset in the instance data (FLAG: of the flags word)
    int32_t mask;    // FLAG: the bit
    int32_t aniType; // type code sent with KxTTM_PREPANIMTAG; 0: no animation messages
    bool clamped;    // kept in lo..hi after storing (a vector component by component)
    double lo, hi;
    bool timeInput; // FLAG that switches the second (time) input on and off
};

// One field of the stored record, in order; written always, read from version `since` on.
struct KxLeafField {
    uint16_t offset;
    KxLeafKind kind; // FLAG: the whole 32-bit flags word
    int32_t since;
};

// One tag handed to the render twin: F64 and VEC3 as pointers, I32 and I16 as values (I16 widened
// with its sign), FLAG as the flags word AND mask.
struct KxLeafTwinTag {
    uint32_t tag;
    KxLeafKind kind;
    uint16_t offset;
    int32_t mask;
};

struct KxLeafClass {
    uint32_t clid;
    const char* word;   // class name, also the source word of reports
    uint32_t twin;      // default render class
    int32_t version;    // class data version
    int32_t levelSince; // records of this version on carry the level's data
    int32_t size;       // own instance size
    void (*defaults)(void* data);
    const KxLeafAttr* attrs;
    int32_t attrCount;
    const KxTagDescr* descr; // ended by a null name
    const KxLeafField* fields;
    int32_t fieldCount;
    const KxLeafTwinTag* twinTags;
    int32_t twinCount;
    const char* const* publicNames;
    const int32_t* publicChannels;
    int32_t publicCount;
    KxMpClassIcon* icon;
    KxStringEntry* texts; // one entry: the display name
    const char* const* defaultTexts;
    KxApp** app;
    // Tags given to the node base at creation before the caller's list; null: one input and an output.
    int32_t (*ahead)(KxTagItem* items, int32_t room);
    bool noticeLast; // the change notice follows KxTTM_CHANGEANIMATEDTAGVALUE instead of preceding it
};

// The dispatcher body of a leaf class.
int64_t KxLeafDispatch(const KxLeafClass& lc, KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args);
// Registers the level, then the twin, then the class; 1 at once when registered before.
int32_t KxLeafRegister(const KxLeafClass& lc, KxApp* app, int32_t (*registerTwin)(KxApp*),
                       KxDispatcher dispatcher);
