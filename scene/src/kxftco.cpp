// kxftco: an index of (tag, value, object) entries sorted by value, rebuilt on demand by its owner.
#include <cstdlib>
#include <cstring>

#include "kx/kxclipb.h"
#include "kx/kxoops.h"
#include "kx/kxtask.h"

namespace {

constexpr int32_t ftcoMaxTags = 100;
constexpr int32_t ftcoGrowth = 1024;
constexpr uint32_t ftcoInvalid = 0x1;
constexpr uint32_t ftcoUnsorted = 0x2;

struct KxFtcoEntry {
    uint32_t tag;
    int32_t value;
    void* object; // not referenced
};

struct FtcoData {
    KxFtcoEntry* entries;
    int32_t count;
    int32_t capacity;
    uint32_t state;
    uint32_t tagIds[ftcoMaxTags];
    int32_t tagCount;
    void* enumerator;
    uint32_t enumMethod;
    void* lock;
};

struct FtcoClassState {
    KxClass* cl = nullptr;
};
FtcoClassState ftcoState;

inline FtcoData* ftcoDataOf(KxClass* cl, void* obj) {
    return static_cast<FtcoData*>(KxInstData(cl, obj));
}

// Holds the index's lock for one operation.
class FtcoGuard {
  public:
    explicit FtcoGuard(FtcoData* d) : lock_(d->lock) {
        if (lock_) KxLock(lock_);
    }
    ~FtcoGuard() {
        if (lock_) KxUnlock(lock_);
    }
    FtcoGuard(const FtcoGuard&) = delete;
    FtcoGuard& operator=(const FtcoGuard&) = delete;

  private:
    void* lock_;
};

int ftcoCompare(const void* a, const void* b) {
    int32_t x = static_cast<const KxFtcoEntry*>(a)->value, y = static_cast<const KxFtcoEntry*>(b)->value;
    return x < y ? -1 : (x > y ? 1 : 0);
}

void ftcoSort(FtcoData* d) {
    if (d->entries && d->count > 1) qsort(d->entries, size_t(d->count), sizeof(KxFtcoEntry), ftcoCompare);
}

void ftcoEmpty(FtcoData* d) {
    KxFreeMem(d->entries);
    d->entries = nullptr;
    d->count = d->capacity = 0;
}

// Index of an entry with value v whose object is not skip, or -1.
int32_t ftcoBisect(const FtcoData* d, int32_t v, const void* skip) {
    if (!d->entries || d->count == 0) return -1;
    if (v < d->entries[0].value || v > d->entries[d->count - 1].value) return -1;
    int32_t lo = 0, hi = d->count - 1;
    while (hi >= lo) {
        int32_t mid = lo + (hi - lo) / 2;
        const KxFtcoEntry& e = d->entries[mid];
        if (e.value == v && e.object != skip) return mid;
        if (v >= e.value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void ftcoSetTagIds(FtcoData* d, const uint32_t* ids) {
    d->tagCount = 0;
    for (int32_t i = 0; ids && ids[i] && i < ftcoMaxTags; i++)
        d->tagIds[d->tagCount++] = ids[i];
}

// ---- handlers ----

int64_t ftcoRebuild(void* obj, FtcoData* d) {
    FtcoGuard guard(d);
    ftcoEmpty(d);
    if (!d->enumerator || !KxSendMsgA3(d->enumerator, d->enumMethod, 0, 0, obj)) return 0;
    ftcoSort(d);
    d->state &= ~(ftcoInvalid | ftcoUnsorted);
    return 1;
}

int64_t ftcoFind(void* obj, FtcoData* d, int64_t p2, KxMsgArgs args) {
    FtcoGuard guard(d);
    if ((d->state & ftcoInvalid) && !KxSendMsgA3(obj, KxFTCOM_REBUILD, 0, 0, nullptr)) return 0;
    if (d->state & ftcoUnsorted) {
        ftcoSort(d);
        d->state &= ~ftcoUnsorted;
    }
    int32_t at = ftcoBisect(d, int32_t(p2), args);
    return at < 0 ? 0 : reinterpret_cast<intptr_t>(d->entries[at].object);
}

int64_t ftcoValueChanged(FtcoData* d, int64_t p2, KxMsgArgs args) {
    FtcoGuard guard(d);
    if (d->state & ftcoInvalid) return 0;
    auto oldValue = int32_t(p2);
    int32_t at = oldValue ? ftcoBisect(d, oldValue, nullptr) : -1;
    if (at < 0) {
        d->state |= ftcoInvalid;
        return 0;
    }
    KxFtcoEntry& e = d->entries[at];
    e.value = int32_t(reinterpret_cast<intptr_t>(args));
    if ((at > 0 && e.value < d->entries[at - 1].value) ||
        (at + 1 < d->count && e.value > d->entries[at + 1].value))
        d->state |= ftcoUnsorted;
    return 0;
}

int64_t ftcoAddObject(FtcoData* d, void* object) {
    if (!object) return 1;
    FtcoGuard guard(d);
    for (int32_t i = 0; i < d->tagCount; i++) {
        int64_t value = 0;
        if (KxGetAttrs(object, d->tagIds[i], &value, KxTAG_END) != 0 || int32_t(value) == 0) continue;
        if (!d->entries) {
            d->entries = static_cast<KxFtcoEntry*>(KxAllocMem(sizeof(KxFtcoEntry) * ftcoGrowth, 0));
            if (!d->entries) continue;
            d->capacity = ftcoGrowth;
        } else if (d->count >= d->capacity - 1) {
            auto* grown = static_cast<KxFtcoEntry*>(
                KxReAllocMem(d->entries, sizeof(KxFtcoEntry) * uint64_t(d->capacity),
                             sizeof(KxFtcoEntry) * uint64_t(d->capacity + ftcoGrowth), 0));
            if (!grown) {
                ftcoEmpty(d);
                return 0;
            }
            d->entries = grown;
            d->capacity += ftcoGrowth;
        }
        d->entries[d->count++] = {d->tagIds[i], int32_t(value), object};
    }
    return 1;
}

int64_t ftcoInvalidate(FtcoData* d) {
    FtcoGuard guard(d);
    ftcoEmpty(d);
    d->state |= ftcoInvalid;
    return 1;
}

// Own attributes of a set or creation tag list; other items go to the root one at a time when pass is set.
int64_t ftcoSet(KxClass* cl, void* obj, FtcoData* d, KxTagItem* tags, bool pass) {
    int64_t last = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFTCOA_TagIds: ftcoSetTagIds(d, reinterpret_cast<const uint32_t*>(item->value)); break;
        case KxFTCOA_Enumerator: d->enumerator = reinterpret_cast<void*>(item->value); break;
        case KxFTCOA_EnumMethod: d->enumMethod = uint32_t(item->value); break;
        default:
            if (pass && KxInheritTag(cl, obj, KxRM_SET, item)) last = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return last;
}

int64_t ftcoGet(KxClass* cl, void* obj, FtcoData* d, KxTagItem* tags) {
    int64_t last = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxFTCOA_TagIds:
            if (a) *static_cast<uint32_t**>(a) = d->tagIds;
            break;
        case KxFTCOA_Enumerator:
            if (a) *static_cast<void**>(a) = d->enumerator;
            break;
        case KxFTCOA_EnumMethod:
            if (a) *static_cast<int32_t*>(a) = int32_t(d->enumMethod);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) last = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    return last;
}

int64_t ftcoCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FtcoData* d = ftcoDataOf(cl, created);
    d->lock = KxLockAlloc();
    if (!d->lock) {
        KxObjectDelete(created);
        KX_FAIL("kxftco", __LINE__, 0, "kxftco: no lock for a new index");
    }
    ftcoSet(cl, created, d, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t ftcoDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FtcoData* d = ftcoDataOf(cl, obj);
    ftcoEmpty(d);
    if (d->lock) KxLockFree(d->lock);
    d->lock = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t ftcoDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return ftcoCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    FtcoData* d = ftcoDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return ftcoDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return ftcoSet(cl, obj, d, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return ftcoGet(cl, obj, d, static_cast<KxTagItem*>(args));
    case KxFTCOM_REBUILD: return ftcoRebuild(obj, d);
    case KxFTCOM_FIND: return ftcoFind(obj, d, p2, args);
    case KxFTCOM_VALUECHANGED: return ftcoValueChanged(d, p2, args);
    case KxFTCOM_ADDOBJECT: return ftcoAddObject(d, args);
    case KxFTCOM_INVALIDATE: return ftcoInvalidate(d);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFTCOClass(KxApp*) {
    if (ftcoState.cl && KxClassFind(KxCLID_FTCO) == ftcoState.cl) return 1;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_ROOT), KxCLID_FTCO, ftcoDispatcher, int32_t(sizeof(FtcoData)),
                                KxRCA_Name, "kxftco", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxftco", __LINE__, 0, "kxftco: cannot create class %d with superclass %d",
                int32_t(KxCLID_FTCO), int32_t(KxCLID_ROOT));
    ftcoState.cl = cl;
    return 1;
}
