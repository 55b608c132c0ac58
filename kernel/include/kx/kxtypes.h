// Basic records of the object system: lists, tag items, object header, class record.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define KX_EXPORT __attribute__((visibility("default")))
#else
#define KX_EXPORT
#endif
// Every exported kernel or library function has C linkage.
#define KX_API extern "C" KX_EXPORT

struct KxClass;

// ---- lists ----

// A list node: objects and classes start with the same three words.
struct KxNode {
    KxNode* succ;
    KxNode* pred;
    char* name;
    uint8_t pri;
};

// Three-word list header: head, a tail word that is always null, tail-predecessor.
struct KxList {
    KxNode* head;
    KxNode* tail;
    KxNode* tailpred;
};

// ---- tag lists ----

// May alias the 64-bit slot arrays that the variadic senders build.
struct __attribute__((__may_alias__)) KxTagItem {
    uint32_t tag;
    uint32_t pad;
    int64_t value;
};
static_assert(sizeof(KxTagItem) == 16, "tag items are two 64-bit slots");

constexpr uint32_t KxTAG_END = 0;  // ends the list
constexpr uint32_t KxTAG_MORE = 1; // continue in the list the value points to
constexpr uint32_t KxTAG_IGNORE = 3;
constexpr uint32_t KxTAG_SKIP = 4;
constexpr uint32_t KxTAG_POP = 5; // continue at the next slot of the cursor array

// ---- objects and classes ----

// Further arguments of a message: consecutive 64-bit slots (often a tag list), or for a few
// messages a single value carried in the pointer word itself.
typedef void* KxMsgArgs;

typedef int64_t (*KxDispatcher)(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args);

// First fields of every object and of every class record.
struct KxObjectHeader {
    KxObjectHeader* succ;
    KxObjectHeader* pred;
    char* name;
    uint32_t clid;
    int32_t refcount; // changed only by KxRM_REF / KxRM_UNREF
    KxClass* cl;
    KxDispatcher dispatcher;
};
static_assert(sizeof(KxObjectHeader) == 48, "the root's instance data is the 48-byte header");

// Allocator with which objects can live in memory another owner releases.
struct KxAllocator {
    void* (*alloc)(void* userData, uint64_t size, int32_t flags, KxAllocator* self);
    void (*free)(void* userData, void* mem, uint64_t size);
    void* userData;
};

// One entry of a locale string table.
struct KxStringEntry {
    const char* key;
    char* text;
    uint16_t loaded;
};

// Public descriptor of an attribute.
struct KxTagDescr {
    const char* name;
    uint32_t tag;
    uint32_t type; // a KxTypeId
    uint16_t flags;
    int32_t rotRep;
    int32_t index; // -1: the index comes from the attribute path
    uint32_t countTag;
    uint32_t sizeTag;
    uint32_t selTag;
};

constexpr uint16_t KxTDF_INDEXED = 0x20;
constexpr uint16_t KxTDF_ARRAY = 0x40;
constexpr uint16_t KxTDF_OBJECTLIST = 0x80;

// A class setting kept in the registry has the layout of an attribute descriptor.
typedef KxTagDescr KxClassSetting;

typedef int64_t (*KxExtensionMethod)(void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

// The class record built by KxClassCreate; never moved.
struct KxClass {
    KxObjectHeader hdr; // class = itself, so classes take messages like objects
    KxClass* super;
    KxList subclasses;
    int32_t ownSize;
    void* attr503;
    void* attr506;
    int32_t dataOffset;
    int32_t totalSize;
    KxDispatcher superDispatcher;
    KxList extensions;
    int32_t instances;      // live objects of exactly this class
    int32_t totalInstances; // including subclasses
    int32_t version;
    KxStringEntry* locale;
    KxClassSetting* settings;
    const char* displayName;
    const char* vendor;
    const char* catalog;
};

// The instance data of class cl inside object obj.
inline void* KxInstData(const KxClass* cl, void* obj) {
    return static_cast<char*>(obj) + cl->dataOffset;
}

// ---- maths records ----

struct KxVECTOR {
    double x, y, z;
};
struct KxVECTOR4 {
    double x, y, z, w;
};
// Row-major 4x4: element (r, c) is m[4r + c]; translation in the last column.
struct KxMATRIX {
    double m[16];
};
struct KxCOORDSYS {
    KxVECTOR origin, xaxis, yaxis, zaxis;
};
// Scalar last.
struct KxQUATERNION {
    double x, y, z, w;
};
struct KxFLOATCOLOR {
    double r, g, b, a;
};
struct KxFLOATCOLOR3 {
    double r, g, b;
};
