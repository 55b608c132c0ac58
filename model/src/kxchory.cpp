// kxchory: an ordered list of choreographies, named timelines that map an object's time into local times.
#include <cstdio>
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kxchoryint.h"
#include "kxcodeicons.h"

namespace {
constexpr int32_t chorMaxCount = 0x7FFF; // count is a 16-bit field

void* chorIcon = nullptr;
KxIconData chorIconData = {"kxcode/clchoreography", nullptr};

inline int32_t chorArg(KxMsgArgs args) {
    return int32_t(reinterpret_cast<intptr_t>(args));
}

// The entry an index names, or null when it is out of range.
inline KxChorEntry* chorAt(KxChorData* d, int32_t i) {
    return i >= 0 && i < d->count && d->entries ? &d->entries[i] : nullptr;
}

// A negative index names the current entry.
inline KxChorEntry* chorAtOrCurrent(KxChorData* d, int32_t i) {
    return chorAt(d, i < 0 ? d->current : i);
}

void chorFreeNames(char** names, int32_t slots) {
    if (!names) return;
    for (int32_t i = 0; i < slots; i++)
        KxStrFree(names[i]);
    KxFreeMem(names);
}

// ---- list operations ----

int64_t chorNew(KxChorData* d, int32_t kind, int32_t a, const char* name) {
    int32_t count = d->count;
    if (count >= chorMaxCount) KX_FAIL("kxttag", __LINE__, 0, "kxchory: too many choreographies (%d)", count);
    if (a < 0) a = d->current + 1;
    if (a > count) a = count;
    if (a < 0) a = 0;
    auto* entries =
        static_cast<KxChorEntry*>(KxAllocMem(uint64_t(count + 1) * sizeof(KxChorEntry), KxMEMF_CLEAR));
    if (!entries) return 0;
    auto* names = static_cast<char**>(KxAllocMem(uint64_t(count + 2) * sizeof(char*), KxMEMF_CLEAR));
    if (!names) {
        KxFreeMem(entries);
        return 0;
    }
    char text[300];
    if (name)
        snprintf(text, sizeof text, "%.255s%d", name, count);
    else
        snprintf(text, sizeof text, "chor%d", count);
    char* copy = KxStrDup(text);
    if (!copy) {
        KxFreeMem(entries);
        KxFreeMem(names);
        return 0;
    }
    for (int32_t i = 0, j = 0; i < count; i++, j++) {
        if (j == a) j++;
        if (d->entries) entries[j] = d->entries[i];
        if (d->names) names[j] = d->names[i];
    }
    if (d->entries) KxFreeMem(d->entries);
    if (d->names) KxFreeMem(d->names);
    d->entries = entries;
    d->names = names;
    KxChorEntry& e = entries[a];
    e.begin = 0.0;
    e.end = 1.0;
    e.frequency = 1.0;
    e.weight = 1.0;
    e.phase = 0.0;
    e.kind = kind;
    names[a] = copy;
    d->count = int16_t(count + 1);
    d->current = int16_t(d->current + 1);
    e.flags = KxCHRYF_ACTIVE | KxCHRYF_PARENTSENSITIVE | (d->current > 0 ? KxCHRYF_SHOWCURVE : 0);
    return 1;
}

int64_t chorDelete(KxChorData* d, int32_t i) {
    if (!chorAt(d, i)) return 0;
    int32_t count = d->count;
    char* gone = d->names ? d->names[i] : nullptr;
    if (count >= 2) {
        auto* entries =
            static_cast<KxChorEntry*>(KxAllocMem(uint64_t(count - 1) * sizeof(KxChorEntry), KxMEMF_CLEAR));
        if (!entries) return 0;
        char** names = nullptr;
        if (d->names) {
            names = static_cast<char**>(KxAllocMem(uint64_t(count) * sizeof(char*), KxMEMF_CLEAR));
            if (!names) {
                KxFreeMem(entries);
                return 0;
            }
        }
        for (int32_t k = 0, j = 0; k < count; k++) {
            if (k == i) continue;
            entries[j] = d->entries[k];
            if (names) names[j] = d->names[k];
            j++;
        }
        KxFreeMem(d->entries);
        if (d->names) KxFreeMem(d->names);
        d->entries = entries;
        d->names = names;
    } else {
        KxFreeMem(d->entries);
        if (d->names) KxFreeMem(d->names);
        d->entries = nullptr;
        d->names = nullptr;
    }
    KxStrFree(gone);
    d->count = int16_t(count - 1);
    if (d->count == 0)
        d->current = -1;
    else if (d->current >= d->count)
        d->current = int16_t(d->count - 1);
    return 1;
}

// The source must name an entry: a negative source when the current entry is last, or one not below
// the count, is refused rather than read past the entries.
int64_t chorCopy(KxChorData* d, int32_t s, int32_t dest) {
    int32_t count = d->count;
    if (s < 0) s = d->current + 1;
    if (s > count) s = count;
    if (!chorAt(d, s)) KX_FAIL("kxttag", __LINE__, 0, "kxchory: copy of choreography %d of %d", s, count);
    char name[300];
    snprintf(name, sizeof name, "copy_of_%.255s", d->names && d->names[s] ? d->names[s] : "");
    int32_t a = dest < 0 ? d->current + 1 : (dest > count ? count : dest);
    if (a < 0) a = 0;
    if (!chorNew(d, d->entries[s].kind, a, name)) return 0;
    const KxChorEntry& src = d->entries[a <= s ? s + 1 : s];
    KxChorEntry& e = d->entries[a];
    e.begin = src.begin;
    e.end = src.end;
    e.frequency = src.frequency;
    e.weight = src.weight;
    e.phase = src.phase;
    return 1;
}

bool chorIsList(void* other) {
    return other && KxObjectIsOfKind(other, KxCLID_CHOREOGRAPHY);
}

int64_t chorExchange(KxClass* cl, KxChorData* d, int32_t c, void* other) {
    if (!chorIsList(other)) KX_FAIL("kxttag", __LINE__, 0, "kxchory: no choreography list to take from");
    KxChorData* q = static_cast<KxChorData*>(KxInstData(cl, other));
    if (!chorAt(q, c)) KX_FAIL("kxttag", __LINE__, 0, "kxchory: choreography %d of %d to take", c, q->count);
    int32_t count = d->count;
    if (count >= chorMaxCount) KX_FAIL("kxttag", __LINE__, 0, "kxchory: too many choreographies (%d)", count);
    int32_t a = d->current + 1;
    if (a > count) a = count;
    if (a < 0) a = 0;
    auto* entries =
        static_cast<KxChorEntry*>(KxAllocMem(uint64_t(count + 1) * sizeof(KxChorEntry), KxMEMF_CLEAR));
    auto* names = static_cast<char**>(KxAllocMem(uint64_t(count + 2) * sizeof(char*), KxMEMF_CLEAR));
    char* name = q->names && q->names[c] ? KxStrDup(q->names[c]) : nullptr;
    bool nameFailed = q->names && q->names[c] && !name;
    if (!entries || !names || nameFailed) {
        if (entries) KxFreeMem(entries);
        if (names) KxFreeMem(names);
        KxStrFree(name);
        return 0;
    }
    for (int32_t i = 0, j = 0; i < count; i++, j++) {
        if (j == a) j++;
        if (d->entries) entries[j] = d->entries[i];
        if (d->names) names[j] = d->names[i];
    }
    entries[a] = q->entries[c];
    names[a] = name;
    if (d->entries) KxFreeMem(d->entries);
    if (d->names) KxFreeMem(d->names);
    d->entries = entries;
    d->names = names;
    d->count = int16_t(count + 1);
    d->current = int16_t(d->current + 1);
    return 1;
}

int64_t chorReplace(KxClass* cl, KxChorData* d, int32_t i, void* other, int32_t c) {
    KxChorEntry* e = chorAt(d, i);
    if (!e || !chorIsList(other)) return 0;
    KxChorData* q = static_cast<KxChorData*>(KxInstData(cl, other));
    if (!chorAt(q, c)) return 0;
    char* name = d->names && d->names[i] ? KxStrDup(d->names[i]) : nullptr;
    if (d->names && d->names[i] && !name) return 0;
    q->entries[c] = *e;
    if (q->names) {
        KxStrFree(q->names[c]);
        q->names[c] = name;
    } else {
        KxStrFree(name);
    }
    return 1;
}

int64_t chorRename(KxChorData* d, int32_t i, const char* name) {
    if (!chorAt(d, i) || !d->names) return 0;
    char* copy = name ? KxStrDup(name) : nullptr;
    if (name && !copy) return 0;
    KxStrFree(d->names[i]);
    d->names[i] = copy;
    return 1;
}

int64_t chorNameToOrdNum(KxChorData* d, const char* name, int32_t* out) {
    if (!name || !d->names) return 0;
    for (int32_t i = 0; i < d->count; i++)
        if (d->names[i] && strcmp(d->names[i], name) == 0) {
            if (out) *out = i;
            return 1;
        }
    return 0;
}

int64_t chorMove(KxChorData* d, int32_t from, int32_t to) {
    if (!chorAt(d, from) || !chorAt(d, to)) return 0;
    KxChorEntry e = d->entries[from];
    char* name = d->names ? d->names[from] : nullptr;
    int32_t step = to > from ? 1 : -1;
    for (int32_t k = from; k != to; k += step) {
        d->entries[k] = d->entries[k + step];
        if (d->names) d->names[k] = d->names[k + step];
    }
    d->entries[to] = e;
    if (d->names) d->names[to] = name;
    return 1;
}

// ---- flags and values ----

int64_t chorSetFlag(KxChorData* d, int32_t i, int32_t bit, KxMsgArgs on) {
    KxChorEntry* e = chorAt(d, i);
    if (!e) return 0;
    if (on)
        e->flags |= bit;
    else
        e->flags &= ~bit;
    return 1;
}

int64_t chorSetFlagAll(KxChorData* d, int32_t bit, KxMsgArgs on) {
    for (int32_t i = 0; i < d->count && d->entries; i++)
        chorSetFlag(d, i, bit, on);
    return 1;
}

// The flag as 1 or 0, or as its own bit when asked; outOfRange when the index names no entry.
int64_t chorGetFlag(KxChorData* d, int32_t i, int32_t bit, bool asBit, int64_t outOfRange) {
    KxChorEntry* e = chorAt(d, i);
    if (!e) return outOfRange;
    if (!(e->flags & bit)) return 0;
    return asBit ? bit : 1;
}

int64_t chorSetDouble(KxChorData* d, int32_t i, double KxChorEntry::*field, KxMsgArgs args) {
    KxChorEntry* e = chorAt(d, i);
    if (!e || !args) return 0;
    e->*field = *static_cast<const double*>(args);
    return 1;
}

int64_t chorGetDouble(KxChorData* d, int32_t i, double KxChorEntry::*field, KxMsgArgs args, double outOfRange,
                      bool writeWhenOut) {
    KxChorEntry* e = chorAt(d, i);
    if (!args) return 0;
    if (!e) {
        if (writeWhenOut) *static_cast<double*>(args) = outOfRange;
        return 0;
    }
    *static_cast<double*>(args) = e->*field;
    return 1;
}

int64_t chorSetClid(KxChorData* d, int32_t i, KxMsgArgs kind) {
    KxChorEntry* e = chorAtOrCurrent(d, i);
    if (!e) return 0;
    e->kind = chorArg(kind);
    return 1;
}

int64_t chorGetClid(KxChorData* d, int32_t i) {
    KxChorEntry* e = chorAtOrCurrent(d, i);
    return e ? e->kind : 0;
}

int64_t chorGetName(KxChorData* d, int32_t i) {
    int32_t k = i < 0 ? d->current : i;
    if (!chorAt(d, k) || !d->names) return 0;
    return reinterpret_cast<intptr_t>(d->names[k]);
}

int64_t chorUpDown(void* obj, KxChorData* d, int32_t step) {
    int32_t target = d->current + step;
    if (step < 0 && d->current < 1) return 0;
    if (step > 0 && d->current >= d->count - 1) return 0;
    KxSetAttrs(obj, KxCHRYA_Active, target, KxTAG_END);
    return 1;
}

// Hands a pass bracket to the entry's kind class.
int64_t chorBracket(KxChorData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxChorEntry* e = chorAt(d, int32_t(p1));
    if (!e || !e->kind || !KxClassFind(uint32_t(e->kind))) return 0;
    return KxSendClassMsgA3(uint32_t(e->kind), method, p1, p2, args);
}

int64_t chorSelect(void* obj, KxChorData* d, KxMsgArgs on) {
    if (on)
        d->selection |= 1;
    else
        d->selection &= ~1;
    return reinterpret_cast<intptr_t>(obj);
}

// ---- root messages ----

// Applies one creation or SET tag; false when it is not the class's.
bool chorTake(KxChorData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxSLCTBLA_Manager:
    case KxCHRYA_Parent: d->parent = reinterpret_cast<void*>(item->value); return true;
    case KxCHRYA_Active: d->current = int16_t(item->value); return true;
    default: return false;
    }
}

int64_t chorCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* d = static_cast<KxChorData*>(KxInstData(cl, created));
    d->current = -1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        chorTake(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t chorDeleteObject(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* d = static_cast<KxChorData*>(KxInstData(cl, obj));
    chorFreeNames(d->names, d->count + 1);
    if (d->entries) KxFreeMem(d->entries);
    d->names = nullptr;
    d->entries = nullptr;
    d->count = 0;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t chorSet(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* d = static_cast<KxChorData*>(KxInstData(cl, obj));
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (chorTake(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

void* chorClassIcon() {
    if (chorIcon) return chorIcon;
    chorIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &chorIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    chorIcon = icon;
    return icon;
}

int64_t chorGet(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* d = static_cast<KxChorData*>(KxInstData(cl, obj));
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(a) = chorClassIcon(); break;
        case KxSLCTBLA_Manager:
        case KxCHRYA_Parent: *static_cast<void**>(a) = d->parent; break;
        case KxCHRYA_Active: *static_cast<int32_t*>(a) = d->current; break;
        case KxCHRYA_Names: *static_cast<char***>(a) = d->names; break;
        case KxCHRYA_Count: *static_cast<int32_t*>(a) = d->count; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// The copy gets its own arrays; until they are made it must not free the original's.
int64_t chorCopyObject(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    auto* s = static_cast<KxChorData*>(KxInstData(cl, obj));
    auto* c = static_cast<KxChorData*>(KxInstData(cl, copy));
    c->entries = nullptr;
    c->names = nullptr;
    int32_t count = c->count;
    c->count = 0;
    bool ok = true;
    if (s->entries && count > 0) {
        c->entries = static_cast<KxChorEntry*>(KxAllocMem(uint64_t(count) * sizeof(KxChorEntry), 0));
        if (c->entries)
            memcpy(c->entries, s->entries, uint64_t(count) * sizeof(KxChorEntry));
        else
            ok = false;
    }
    if (ok && s->names) {
        c->names = static_cast<char**>(KxAllocMem(uint64_t(count + 1) * sizeof(char*), KxMEMF_CLEAR));
        ok = c->names != nullptr;
        for (int32_t i = 0; ok && i < count; i++)
            if (s->names[i] && !(c->names[i] = KxStrDup(s->names[i]))) ok = false;
    }
    c->count = int16_t(count);
    if (!ok) {
        KxSendMsgA3(copy, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t chorFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (chorIcon) KxSendMsgA3(chorIcon, KxRM_UNREF, 0, 0, nullptr);
    chorIcon = nullptr;
    return 1;
}

bool chorIsClassRecord(void* obj) {
    return static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj);
}
} // namespace

KX_API int64_t KxChoryDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                 KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return chorCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return chorFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) chorIcon = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    // Class messages carry no instance data.
    if (!obj || chorIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<KxChorData*>(KxInstData(cl, obj));
    int32_t i1 = int32_t(p1);
    int32_t i3 = chorArg(args);
    switch (method) {
    case KxRM_DELETE: return chorDeleteObject(cl, obj, p1, p2, args);
    case KxRM_SET: return chorSet(cl, obj, args);
    case KxRM_GET: return chorGet(cl, obj, args);
    case KxRM_READ: return kxChorRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return kxChorWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return chorCopyObject(cl, obj, p1, p2, args);
    case KxCHRYM_NEWCHOREOGRAPHY: return chorNew(d, i1, int32_t(p2), static_cast<const char*>(args));
    case KxCHRYM_SETBEGINEND:
        return kxChorSetBeginEnd(d, i1, reinterpret_cast<double*>(p2), static_cast<double*>(args));
    case KxCHRYM_GETBEGINEND:
        return kxChorGetBeginEnd(d, i1, reinterpret_cast<double*>(p2), static_cast<double*>(args));
    case KxCHRYM_EVALTIME:
        return kxChorEvalTime(d, i1, reinterpret_cast<double*>(p2), static_cast<double*>(args));
    case KxCHRYM_GETCURVE: return 0;
    case KxCHRYM_SETFREQUENCY: return chorSetDouble(d, i1, &KxChorEntry::frequency, args);
    case KxCHRYM_GETFREQUENCY: return chorGetDouble(d, i1, &KxChorEntry::frequency, args, 0.0, false);
    case KxCHRYM_SETACTIVE: return chorSetFlag(d, i1, KxCHRYF_ACTIVE, args);
    case KxCHRYM_GETACTIVE: return chorGetFlag(d, i3, KxCHRYF_ACTIVE, false, 1);
    case KxCHRYM_GETWEIGHT: return kxChorGetWeight(d, i1, static_cast<double*>(args));
    case KxCHRYM_SETWEIGHT: return kxChorSetWeight(d, i1, static_cast<const double*>(args));
    case KxCHRYM_GETPERIODIC: return chorGetFlag(d, i3, KxCHRYF_PERIODIC, true, 0);
    case KxCHRYM_SETPERIODIC: return chorSetFlag(d, i1, KxCHRYF_PERIODIC, args);
    case KxCHRYM_GETPHASE: return chorGetDouble(d, i1, &KxChorEntry::phase, args, 0.0, true);
    case KxCHRYM_SETPHASE: return chorSetDouble(d, i1, &KxChorEntry::phase, args);
    case KxCHRYM_DELCHOREOGRAPHY: return chorDelete(d, i3);
    case KxCHRYM_NAMETOORDNUM:
        return chorNameToOrdNum(d, reinterpret_cast<const char*>(p1), static_cast<int32_t*>(args));
    case KxCHRYM_COPYCHOREOGRAPHY: return chorCopy(d, i1, i3);
    case KxCHRYM_RENAME: return chorRename(d, i1, static_cast<const char*>(args));
    case KxCHRYM_EXCHANGECHOREOGRAPHY: return chorExchange(cl, d, i1, args);
    case KxCHRYM_REPLACECHOREOGRAPHY: return chorReplace(cl, d, i1, reinterpret_cast<void*>(p2), i3);
    case KxCHRYM_TRANSFORMTIMELINE:
        return kxChorTransformTimeline(obj, i1, reinterpret_cast<const double*>(p2),
                                       static_cast<const double*>(args));
    case KxCHRYM_GETOPEN: return chorGetFlag(d, i3, KxCHRYF_OPEN, false, 0);
    case KxCHRYM_SETOPEN: return chorSetFlag(d, i1, KxCHRYF_OPEN, args);
    case KxCHRYM_SETOPENALL: return chorSetFlagAll(d, KxCHRYF_OPEN, args);
    case KxCHRYM_GETSHOWCURVE: return chorGetFlag(d, i3, KxCHRYF_SHOWCURVE, false, 0);
    case KxCHRYM_SETSHOWCURVE: return chorSetFlag(d, i1, KxCHRYF_SHOWCURVE, args);
    case KxCHRYM_SETSHOWALLCURVES: return chorSetFlagAll(d, KxCHRYF_SHOWCURVE, args);
    case KxCHRYM_GETCURVEACTIVE: return chorGetFlag(d, i3, KxCHRYF_CURVEACTIVE, false, 0);
    case KxCHRYM_SETCURVEACTIVE: return chorSetFlag(d, i1, KxCHRYF_CURVEACTIVE, args);
    case KxCHRYM_GETSHOWLARGECURVE: return chorGetFlag(d, i3, KxCHRYF_SHOWLARGECURVE, false, 0);
    case KxCHRYM_SETSHOWLARGECURVE: return chorSetFlag(d, i1, KxCHRYF_SHOWLARGECURVE, args);
    case KxCHRYM_MAPGLOBALTOLOCAL: return kxChorMapGlobalToLocal(d, i1, p2 != 0, static_cast<double*>(args));
    case KxCHRYM_MAPLOCALTOGLOBAL: return kxChorMapLocalToGlobal(d, i1, p2 != 0, static_cast<double*>(args));
    case KxCHRYM_GETCLID: return chorGetClid(d, i3);
    case KxCHRYM_SETCLID: return chorSetClid(d, i1, args);
    case KxCHRYM_GETTIMEKEYS: return 0;
    case KxCHRYM_MOVE: return chorMove(d, i1, i3);
    case KxCHRYM_GETHIDDEN: return chorGetFlag(d, i3, KxCHRYF_HIDDEN, false, 1);
    case KxCHRYM_SETHIDDEN: return chorSetFlag(d, i1, KxCHRYF_HIDDEN, args);
    case KxCHRYM_UP: return chorUpDown(obj, d, -1);
    case KxCHRYM_DOWN: return chorUpDown(obj, d, 1);
    case KxCHRYM_GETCHORNAME: return chorGetName(d, i3);
    case KxCHRYM_CHORBEGIN: return chorBracket(d, KxACONSTRCM_CHORBEGIN, p1, p2, args);
    case KxCHRYM_CHOREND: return chorBracket(d, KxACONSTRCM_CHOREND, p1, p2, args);
    case KxCHRYM_SETPARENTSENSITIVE: return chorSetFlag(d, i1, KxCHRYF_PARENTSENSITIVE, args);
    case KxCHRYM_GETPARENTSENSITIVE: return chorGetFlag(d, i3, KxCHRYF_PARENTSENSITIVE, true, 0);
    case KxSLCTBLM_SELECT: return chorSelect(obj, d, args);
    case KxSLCTBLM_ISSELECTED: return d->selection & 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
