// Attribute paths: resolves the input as a dotted path on an object with attributes of the common
// kinds (numbers, vectors, colours, a text, an array, an indexed value, child objects). A value a get
// delivers is set again through the same path and must read back unchanged; the parts KxParseNext
// hands out must join to the path again.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxlang.h"
#include "kx/kxoops.h"
#include "kxfuzz.h"

namespace {
constexpr uint32_t pathFuzzClass = 9171;
constexpr uint32_t pathFuzzCount = 9171501; // int
constexpr uint32_t pathFuzzPos = 9171502;   // vector
constexpr uint32_t pathFuzzColour = 9171503; // colour of four doubles
constexpr uint32_t pathFuzzLabel = 9171504; // text
constexpr uint32_t pathFuzzValues = 9171505; // array of doubles
constexpr uint32_t pathFuzzValueCount = 9171506;
constexpr uint32_t pathFuzzValueSize = 9171507;
constexpr uint32_t pathFuzzCell = 9171508; // indexed int, index from the path
constexpr uint32_t pathFuzzKids = 9171509; // list of named objects
constexpr uint32_t pathFuzzChild = 9171510; // one object

struct PathFuzzBox {
    int32_t count;
    KxVECTOR pos;
    KxFLOATCOLOR colour;
    char* label;
    double values[3];
    int32_t cells[4];
    KxList kids;
    void* child;
};

const KxTagDescr pathFuzzDescr[] = {
    {"Count", pathFuzzCount, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"Pos", pathFuzzPos, KxTID_VECTOR, 0, 0, 0, 0, 0, 0},
    {"Colour", pathFuzzColour, KxTID_FLOATCOLOR, 0, 0, 0, 0, 0, 0},
    {"Label", pathFuzzLabel, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {"Values", pathFuzzValues, KxTID_FLOAT, KxTDF_ARRAY, 0, 0, pathFuzzValueCount, pathFuzzValueSize, 0},
    {"Cell", pathFuzzCell, KxTID_INT, KxTDF_INDEXED, 0, -1, 0, 0, 0},
    {"Kids", pathFuzzKids, KxTID_OBJECTLIST, KxTDF_OBJECTLIST, 0, 0, 0, 0, 0},
    {"Child", pathFuzzChild, KxTID_OBJECTLIST, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

PathFuzzBox* pathFuzzBoxOf(KxClass* cl, void* obj) {
    return static_cast<PathFuzzBox*>(KxInstData(cl, obj));
}

int64_t pathFuzzSet(PathFuzzBox* b, KxTagItem* tags) {
    for (KxTagItem* c = tags; KxTagItem* item = KxTagNext(&c);) {
        int64_t v = item->value;
        switch (item->tag) {
        case pathFuzzCount: b->count = int32_t(v); break;
        case pathFuzzPos: b->pos = *reinterpret_cast<KxVECTOR*>(v); break;
        case pathFuzzColour: b->colour = *reinterpret_cast<KxFLOATCOLOR*>(v); break;
        case pathFuzzLabel: {
            char* copy = KxStrDup(reinterpret_cast<const char*>(v));
            KxStrFree(b->label);
            b->label = copy;
            break;
        }
        default: return reinterpret_cast<intptr_t>(item);
        }
    }
    return 0;
}

int64_t pathFuzzGet(PathFuzzBox* b, KxTagItem* tags) {
    for (KxTagItem* c = tags; KxTagItem* item = KxTagNext(&c);) {
        void* to = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case pathFuzzCount: *static_cast<int32_t*>(to) = b->count; break;
        case pathFuzzPos: *static_cast<KxVECTOR*>(to) = b->pos; break;
        case pathFuzzColour: *static_cast<KxFLOATCOLOR*>(to) = b->colour; break;
        case pathFuzzLabel: *static_cast<char**>(to) = b->label; break;
        case pathFuzzValues: *static_cast<double**>(to) = b->values; break;
        case pathFuzzValueCount: *static_cast<int32_t*>(to) = 3; break;
        case pathFuzzValueSize: *static_cast<int32_t*>(to) = sizeof(double); break;
        case pathFuzzKids: *static_cast<KxList**>(to) = &b->kids; break;
        case pathFuzzChild: *static_cast<void**>(to) = b->child; break;
        default: return reinterpret_cast<intptr_t>(item);
        }
    }
    return 0;
}

int64_t pathFuzzDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        auto r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (r) KxNewList(&pathFuzzBoxOf(cl, reinterpret_cast<void*>(r))->kids);
        return r;
    }
    case KxRM_DELETE: KxStrFree(pathFuzzBoxOf(cl, obj)->label); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
        if (pathFuzzSet(pathFuzzBoxOf(cl, obj), static_cast<KxTagItem*>(args)) == 0) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_GET:
        if (pathFuzzGet(pathFuzzBoxOf(cl, obj), static_cast<KxTagItem*>(args)) == 0) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_GETINDEXED:
        if (p1 != pathFuzzCell || p2 < 0 || p2 > 3) return -1;
        *static_cast<int32_t*>(args) = pathFuzzBoxOf(cl, obj)->cells[p2];
        return 0;
    case KxRM_SETINDEXED:
        if (p1 != pathFuzzCell || p2 < 0 || p2 > 3) return -1;
        pathFuzzBoxOf(cl, obj)->cells[p2] = int32_t(reinterpret_cast<intptr_t>(args));
        return 0;
    case KxRM_FINDTAGDESCRBYNAME:
        for (const KxTagDescr* d = pathFuzzDescr; d->name; d++) {
            if (strcmp(d->name, reinterpret_cast<const char*>(p1)) != 0) continue;
            *static_cast<KxTagDescr*>(args) = *d;
            static_cast<KxTagDescr*>(args)->name = nullptr;
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

void* pathFuzzTop = nullptr;

void* pathFuzzMake(const char* name) {
    void* obj = KxObjectCreate(pathFuzzClass, KxRA_Name, name, KxTAG_END);
    PathFuzzBox* b = pathFuzzBoxOf(KxClassFind(pathFuzzClass), obj);
    b->count = 7;
    b->pos = {1, 2, 3};
    b->colour = {0.1, 0.2, 0.3, 0.4};
    b->label = KxStrDup(name);
    b->values[0] = 10;
    b->values[1] = 11;
    b->values[2] = 12;
    return obj;
}

// Bytes of a value as a get delivers it, for the kinds whose set takes the same form back.
size_t pathFuzzValueBytes(uint32_t type) {
    switch (type) {
    case KxTID_INT: return 4;
    case KxTID_FLOAT: return 8;
    case KxTID_VECTOR: return sizeof(KxVECTOR);
    case KxTID_FLOATCOLOR: return sizeof(KxFLOATCOLOR);
    default: return 0;
    }
}

int64_t pathFuzzSend(uint32_t method, const char* path, void* value, KxTagDescr* info) {
    return KxSendMsgA3(pathFuzzTop, method, reinterpret_cast<intptr_t>(path), reinterpret_cast<intptr_t>(info),
                       value);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", kxFuzzScratch("attrpath").c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    if (KxRegisterRootClass(nullptr) != 1) return 1;
    if (!KxClassCreate(KxCLID_ROOT, pathFuzzClass, pathFuzzDispatcher, int32_t(sizeof(PathFuzzBox)), KxTAG_END))
        return 1;
    pathFuzzTop = pathFuzzMake("top");
    PathFuzzBox* b = pathFuzzBoxOf(KxClassFind(pathFuzzClass), pathFuzzTop);
    KxAddTail(&b->kids, pathFuzzMake("left"));
    KxAddTail(&b->kids, pathFuzzMake("right"));
    b->child = pathFuzzMake("child");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512) return 0;
    std::string path(reinterpret_cast<const char*>(data), size);
    path = path.substr(0, path.find('\0'));

    // The parts of the path join to the path again.
    std::vector<char> text(path.begin(), path.end());
    text.push_back(0);
    std::vector<char> part(text.size() + 1);
    char* cursor = text.data();
    std::string joined;
    for (int32_t last = 0, n = 0; !last && n <= int32_t(path.size()); n++) {
        int32_t length = KxParseNext(&cursor, part.data(), &last);
        kxFuzzCheck(length >= 0 && size_t(length) == strlen(part.data()), "a part's length is its text's");
        joined += (n ? "." : "") + std::string(part.data());
    }
    kxFuzzCheck(joined == path, "the parts join to the path");

    alignas(16) unsigned char value[256] = {};
    KxTagDescr info = {};
    void* holder = reinterpret_cast<void*>(pathFuzzSend(KxRM_GETPUBATTR, path.c_str(), value, &info));
    if (!holder) return 0;
    size_t n = pathFuzzValueBytes(info.type);
    if (n == 0) return 0;
    alignas(16) unsigned char again[256] = {};
    kxFuzzCheck(pathFuzzSend(KxRM_SETPUBATTR, path.c_str(), value, nullptr) != 0, "a value read can be set");
    kxFuzzCheck(pathFuzzSend(KxRM_GETPUBATTR, path.c_str(), again, nullptr) != 0, "and read again");
    kxFuzzCheck(memcmp(value, again, n) == 0, "setting a value read changes nothing");
    return 0;
}
