// Fixture of the render level and atom tests: an application per test, objects in an arena that the
// test releases, box volumes and mappings that record what they receive.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxgeomask.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxfrengids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurfids.h"
#include "kxtest.h"

inline constexpr uint32_t levBoxClass = 900610; // box volume / recording surface, kind of 401
inline constexpr uint32_t levMapClass = 900611; // recording mapping, kind of 400

// A message a recording object received.
struct LevRecord {
    void* obj;
    uint32_t method;
    int64_t p1, p2;
    int64_t copyTag;   // KxFRHA_MakeTrimCopy of a tag list argument, -1 when absent
    int64_t invertTag; // KxFROA_Invert of a tag list argument, -1 when absent
};
inline std::vector<LevRecord> levRecords;

struct LevBoxData {
    double lo[3], hi[3];
    int32_t invert;
    int32_t mask;        // axis mask its box answers
    const char* channel; // KxFRSURFM_CHANNELQUERY answers 1 for this name
    int32_t answer;      // answer to recorded structural messages
};

struct LevMapData {
    int32_t priority;
    uint32_t phases;
    const char* weak;
};

// Test records are placed 8-byte aligned inside the instance data (own sizes are rounded to four only).
template <class T> T* levAligned(KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<T*>((at + 7) & ~uintptr_t(7));
}

inline int64_t levTagOf(KxMsgArgs args, uint32_t tag) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* item = tags ? KxTagFind(tag, tags) : nullptr;
    return item ? item->value : -1;
}

inline void levRecord(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool tags) {
    levRecords.push_back({obj, method, p1, p2, tags ? levTagOf(args, KxFRHA_MakeTrimCopy) : -1,
                          tags ? levTagOf(args, KxFROA_Invert) : -1});
}

inline int64_t levBoxDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (o) levAligned<LevBoxData>(cl, o)->answer = 1;
        return reinterpret_cast<intptr_t>(o);
    }
    if (static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = levAligned<LevBoxData>(cl, obj);
    switch (method) {
    case KxFROM_ISINSIDE: {
        auto* p = static_cast<const KxVECTOR*>(args);
        const double c[3] = {p->x, p->y, p->z};
        bool in = true;
        for (int a = 0; a < 3; a++)
            if (c[a] < d->lo[a] || c[a] > d->hi[a]) in = false;
        return in != (d->invert != 0) ? 1 : 0;
    }
    case KxFROM_BBOX:
        *reinterpret_cast<KxVECTOR*>(p1) = {d->lo[0], d->lo[1], d->lo[2]};
        *static_cast<KxVECTOR*>(args) = {d->hi[0], d->hi[1], d->hi[2]};
        return d->mask;
    case KxRM_SET:
    case KxRM_GET: {
        auto* item = KxTagFind(KxFROA_Invert, static_cast<KxTagItem*>(args));
        if (!item) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (method == KxRM_SET)
            d->invert = int32_t(item->value != 0);
        else
            *reinterpret_cast<int32_t*>(item->value) = d->invert;
        return reinterpret_cast<intptr_t>(item);
    }
    case KxFRHM_FINDINSIDE: return 0;
    case KxFRSURFM_CHANNELQUERY:
        return d->channel && args && strcmp(d->channel, static_cast<const char*>(args)) == 0 ? 1 : 0;
    case KxFRHM_ADDTRIM:
    case KxFRHM_BOOLOP:
    case KxFROM_ALLREADY:
    case KxFROM_EVALUATE:
    case KxRM_TRANSFORM:
    case KxFRHM_CAMERAINFO:
    case KxFRBOM_CHANNELLINK:
    case KxFRHM_FORCECONCAVE:
        levRecord(obj, method, p1, p2, args, method == KxFRHM_ADDTRIM);
        return d->answer;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

inline int64_t levMapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == KxRM_CREATE || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = levAligned<LevMapData>(cl, obj);
    switch (method) {
    case KxRM_GET: {
        auto* tags = static_cast<KxTagItem*>(args);
        if (auto* item = KxTagFind(KxFRMA_Priority, tags))
            *reinterpret_cast<int32_t*>(item->value) = d->priority;
        if (auto* item = KxTagFind(KxFRMA_WeakProperty, tags))
            *reinterpret_cast<const char**>(item->value) = d->weak;
        return 1;
    }
    case KxFRMM_PHASEQUERY: *static_cast<uint32_t*>(args) |= d->phases; return 1;
    case KxFROM_EVALUATE:
    case KxFRMM_ENUMMAPPEDOBJECTS: levRecord(obj, method, p1, p2, args, false); return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class LevelTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterFrAtomClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_FRHOB), levBoxClass, levBoxDispatcher,
                                int32_t(sizeof(LevBoxData) + 8), KxRCA_Name, "levbox", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_FROBJECT), levMapClass, levMapDispatcher,
                                int32_t(sizeof(LevMapData) + 8), KxRCA_Name, "levmap", KxTAG_END),
                  nullptr);
        arena_.alloc = arenaAlloc;
        arena_.free = arenaFree;
        arena_.userData = &blocks_;
        levRecords.clear();
    }
    void TearDown() override {
        levRecords.clear();
        KxAppDelete(app_);
        for (void* b : blocks_)
            free(b);
    }
    static void* arenaAlloc(void* user, uint64_t size, int32_t, KxAllocator*) {
        void* p = calloc(1, size_t(size ? size : 1));
        if (p) static_cast<std::vector<void*>*>(user)->push_back(p);
        return p;
    }
    static void arenaFree(void*, void*, uint64_t) {}
    int64_t alloc() { return reinterpret_cast<intptr_t>(&arena_); }

    void* level(int32_t type, bool invert = false) {
        return KxAltObjectCreate(KxCLID_FRLEVEL, &arena_, KxFRLA_Type, type, KxFROA_Invert, invert ? 1 : 0,
                                 KxTAG_END);
    }
    void* atom(void* volume = nullptr) {
        void* a = KxAltObjectCreate(KxCLID_FRATOM, &arena_, KxTAG_END);
        if (a && volume) KxSendMsgA3(a, KxFRHM_ADDOBJECT, alloc(), 0, volume);
        return a;
    }
    // A box [lo, hi] on every axis.
    void* box(double lo, double hi, int32_t mask = 7) {
        void* b = KxAltObjectCreate(levBoxClass, &arena_, KxTAG_END);
        auto* d = boxData(b);
        for (int a = 0; a < 3; a++) {
            d->lo[a] = lo;
            d->hi[a] = hi;
        }
        d->mask = mask;
        return b;
    }
    static LevBoxData* boxData(void* b) { return levAligned<LevBoxData>(KxClassFind(levBoxClass), b); }
    void* mapping(int32_t priority, uint32_t phases = 0, const char* weak = nullptr) {
        void* m = KxAltObjectCreate(levMapClass, &arena_, KxTAG_END);
        auto* d = levAligned<LevMapData>(KxClassFind(levMapClass), m);
        d->priority = priority;
        d->phases = phases;
        d->weak = weak;
        return m;
    }
    static void add(void* parent, void* child) {
        ASSERT_EQ(KxSendMsgA3(parent, KxFRHM_ADDOBJECT, 0, 0, child), 1);
    }
    static int64_t inside(void* obj, double x, double y, double z, uint32_t method = KxFROM_ISINSIDE) {
        KxVECTOR p{x, y, z};
        return KxSendMsgA3(obj, method, 0, 0, &p);
    }
    static std::vector<LevRecord> received(uint32_t method, void* obj = nullptr) {
        std::vector<LevRecord> out;
        for (const LevRecord& r : levRecords)
            if (r.method == method && (!obj || r.obj == obj)) out.push_back(r);
        return out;
    }
    template <class T> static T get(void* obj, uint32_t tag) {
        T v{};
        KxGetAttrs(obj, tag, &v, KxTAG_END);
        return v;
    }

    KxApp* app_ = nullptr;
    KxAllocator arena_{};
    std::vector<void*> blocks_;
};
