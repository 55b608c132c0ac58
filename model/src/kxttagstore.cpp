// kxttag typed-tag store: the block of typed entries, attribute set and get, enumeration, naming.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxchoryids.h"
#include "kx/kxmath.h"
#include "kx/kxslctblids.h"
#include "kxttagint.h"

namespace {
constexpr int32_t storeEndBytes = 16;

inline uint32_t storeLoad32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void storeSave32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

inline int32_t storeSlotFor(const char* text) {
    uint64_t len = text ? strlen(text) : 0;
    if (len > uint64_t(INT32_MAX - 16)) return -1;
    return int32_t((len + 8) & ~uint64_t(7));
}

// Number of doubles that an entry of the letter holds.
int32_t storeDoubles(char letter) {
    switch (letter) {
    case 'F': return 1;
    case 'C':
    case 'D':
    case 'P':
    case 'V': return 3;
    case 'X': return 6;
    case 'Y': return 12;
    case 'M': return 16;
    default: return 0;
    }
}

int32_t storeTypeCode(char letter) {
    switch (letter) {
    case 'A': return 0;
    case 'I': return 1;
    case 'F': return 2;
    case 'C': return 8;
    case 'D':
    case 'P':
    case 'V': return 10;
    case 'S': return 12;
    case 'X': return 19;
    case 'Y': return 20;
    case 'M': return 23;
    default: return -1;
    }
}

void storeReportLetter(uint32_t id) {
    KxErrPos("kxttag", 2101);
    Kx_Error("Not supported tag %c", ttagLetter(id));
}

// Byte offset of the end entry of the first segment; -1 when the block cannot be walked to it.
int64_t storeEndOffset(KxTTagData* d) {
    if (!d->tags) return -1;
    int64_t off = 0;
    while (off + 4 <= d->tagsSize) {
        uint32_t id = storeLoad32(d->tags + off);
        if (id == 0) return off;
        if (id == 1) return -1;
        int32_t size = ttagEntrySize(d->tags + off);
        if (size <= 0 || off + size > d->tagsSize) return -1;
        off += size;
    }
    return -1;
}

// ---- SET ----

// New typed items of one SET, kept aside until the list has been walked.
class StoreAside {
  public:
    ~StoreAside() { KxFreeMem(items_); }
    bool add(const KxTagItem& item) {
        for (int32_t i = 0; i < count_; i++)
            if (items_[i].tag == item.tag) { // one entry per id: the later value wins
                items_[i].value = item.value;
                return true;
            }
        if (count_ == capacity_) {
            int32_t grown = capacity_ ? capacity_ * 2 : 16;
            auto* next = static_cast<KxTagItem*>(KxReAllocMem(items_, uint64_t(capacity_) * sizeof(KxTagItem),
                                                              uint64_t(grown + 1) * sizeof(KxTagItem), 0));
            if (!next) return false;
            items_ = next;
            capacity_ = grown;
        }
        items_[count_++] = item;
        items_[count_] = {KxTAG_END, 0, 0};
        return true;
    }
    int32_t count() const { return count_; }
    KxTagItem* items() { return items_; }

  private:
    KxTagItem* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

void storeChanged(void* obj, uint32_t tag, int64_t value) {
    KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

void storeSetFlag(KxTTagData* d, uint32_t bit, int64_t v) {
    if (v)
        d->flags |= bit;
    else
        d->flags &= ~bit;
}

// Own attributes; answers true when a change notice is due on a plain SET.
bool storeSetOwn(KxClass* cl, void* obj, KxTTagData* d, KxTagItem* item, bool quiet, int64_t* result) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxTTA_Keyframer:
        if (d->keyframer) ttagReleaseKeyframer(obj, d);
        if (v) ttagAttachKeyframer(obj, d, reinterpret_cast<void*>(v), true);
        return true;
    case KxTTA_AnimRecord: storeSetFlag(d, TTF_RECORD, v); return false;
    case KxTTA_AnimIfTarget: storeSetFlag(d, TTF_RECORDSELECTED, v); return true;
    case KxTTA_AnimDisabled: storeSetFlag(d, TTF_NORECORD, v); return true;
    case KxTTA_AnimIfAnimated: storeSetFlag(d, TTF_RECORDANIMATED, v); return true;
    case KxTTA_Time:
        if (v) KxSendMsgA3(obj, KxTTM_TIME, 0, 0, ttagWord(v));
        return false;
    case KxTTA_Target: storeSetFlag(d, TTF_TARGET, v); return true;
    case KxTTA_Enabled:
        if (v)
            d->flags = (d->flags | TTF_ENABLED) & ~TTF_RECONSTRUCTQUEUED;
        else
            d->flags &= ~TTF_ENABLED;
        return false;
    case KxTTA_CurrentChor:
        if (d->keyframer) {
            KxSetAttrs(d->keyframer, KxCHRYA_Active, int32_t(v), KxTAG_END);
            KxSendMsgA3(obj, KxTTM_RECONSTRUCT, 0, 0, nullptr);
        }
        return false;
    case KxTTA_InvisibleChors: storeSetFlag(d, TTF_INVISIBLECHORS, v); return true;
    case KxSLCTBLA_Manager: return false; // containers set it on every child; a time tag answers its owner
    default:
        if (!quiet && KxInheritTag(cl, obj, KxRM_SET, item)) *result = ttagPtr(item);
        return false;
    }
}

// Stores a typed value into its existing entry with the side effects of a SET.
void storeSetTyped(void* obj, KxTTagData* d, uint8_t* entry, uint32_t tag, int64_t v, bool quiet) {
    char letter = ttagLetter(tag);
    bool user = ttagIsUserTag(tag);
    if (user && !quiet) KxSendMsg2(obj, KxTTM_PREPANIMTAG, 0, KxTTA_AniTag, tag, KxTAG_END);
    entry = ttagFind(d, tag); // a notice may have changed the block
    if (!entry) return;
    if (letter == 'A' || letter == 'I') {
        int64_t old = 0;
        if (letter == 'A')
            memcpy(&old, entry + 8, 8);
        else
            old = int32_t(storeLoad32(entry + 4));
        int64_t now = letter == 'A' ? v : int64_t(int32_t(v));
        for (int32_t i = 0; i < kxTTagState.dependencyCount; i++)
            if (kxTTagState.dependencyTags[i] == tag)
                KxSendMsgA3(obj, KxTTM_TAGIDCHANGED, tag, old, ttagWord(now));
        entry = ttagFind(d, tag);
        if (!entry) return;
    }
    bool ok = true;
    ttagStoreValue(d, entry, v, &ok);
    if (tag == KxTTA_Dependents) storeSetFlag(d, TTF_DEPENDENTS, v);
    if (tag == KxTTA_KeyframeInputs) storeSetFlag(d, TTF_INPUTS, v);
    if (tag == KxTTA_Script) {
        const char* text = reinterpret_cast<const char*>(v);
        storeSetFlag(d, TTF_SCRIPT, text && *text);
    }
    if (user && !quiet && letter != 'A' && letter != 'S') {
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, ttagWord(tag));
        storeChanged(obj, tag, v);
    }
}

// ---- naming ----

struct StoreDescr {
    const char* name;
    uint32_t tag;
    uint32_t type;
};
constexpr StoreDescr storeTable[] = {
    {"Keyframer", KxTTA_Keyframer, 22},
    {"Record", KxTTA_AnimRecord, 17},
    {"RecordOnlySelected", KxTTA_AnimIfTarget, 17},
    {"DisableRecording", KxTTA_AnimDisabled, 17},
    {"RecordOnlyAnimated", KxTTA_AnimIfAnimated, 17},
    {"UniqueID", KxTTA_UniqueId, 1},
    {"Time", KxTTA_Time, 2},
    {"Script", KxTTA_Script, 12},
    {"ScriptClid", KxTTA_ScriptClid, 1},
    {"InvisibleChors", KxTTA_InvisibleChors, 17},
    {"CurrentChor", KxTTA_CurrentChor, 1},
};
constexpr int32_t storeTableCount = int32_t(sizeof(storeTable) / sizeof(storeTable[0]));

// The published table handed out by MAKETAGLIST: built once from storeTable.
KxTagDescr storeDescrs[storeTableCount + 1];
bool storeDescrsReady = false;

KxTagDescr* storePublished() {
    if (!storeDescrsReady) {
        memset(storeDescrs, 0, sizeof(storeDescrs));
        for (int32_t i = 0; i < storeTableCount; i++) {
            storeDescrs[i].name = storeTable[i].name;
            storeDescrs[i].tag = storeTable[i].tag;
            storeDescrs[i].type = storeTable[i].type;
            storeDescrs[i].index = -1;
        }
        storeDescrsReady = true;
    }
    return storeDescrs;
}

bool storePrintable3(uint32_t id) {
    for (int32_t shift = 16; shift >= 0; shift -= 8) {
        uint32_t c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

void storeName3(uint32_t id, char* out) {
    out[0] = char((id >> 16) & 0xFF);
    out[1] = char((id >> 8) & 0xFF);
    out[2] = char(id & 0xFF);
    out[3] = 0;
}

// Node that MAKETAGLIST appends: list links, then the descriptor table.
struct StoreDescrNode {
    KxNode node;
    KxTagDescr* table;
    int32_t owned; // table and names allocated here
};
} // namespace

// ---- block ----

bool ttagLetterSupported(char letter) {
    switch (letter) {
    case 'A':
    case 'C':
    case 'D':
    case 'F':
    case 'I':
    case 'M':
    case 'P':
    case 'S':
    case 'V':
    case 'X':
    case 'Y': return true;
    default: return false;
    }
}

int32_t ttagSizeForId(uint32_t id, const char* text) {
    switch (ttagLetter(id)) {
    case 'A':
    case 'F': return 16;
    case 'I': return 8;
    case 'C':
    case 'D':
    case 'P':
    case 'V': return 32;
    case 'M': return 136;
    case 'X': return 56;
    case 'Y': return 104;
    case 'S': {
        if (!text) return 16;
        int32_t slot = storeSlotFor(text);
        return slot < 0 ? 0 : 8 + slot;
    }
    default: return 0;
    }
}

int32_t ttagEntrySize(const uint8_t* p) {
    uint32_t id = storeLoad32(p);
    if (ttagLetter(id) != 'S') return ttagSizeForId(id, nullptr);
    int32_t slot = int32_t(storeLoad32(p + 4));
    if (slot <= 0 || slot > INT32_MAX - 8 || (slot & 7)) return 0;
    return 8 + slot;
}

uint8_t* ttagWalk(KxTTagData* d, uint8_t** cursor, int32_t* segmentLeft) {
    (void)d;
    for (;;) {
        uint8_t* p = *cursor;
        if (!p || *segmentLeft < 4) return nullptr;
        uint32_t id = storeLoad32(p);
        if (id == 0) return nullptr;
        if (id == 1) {
            if (*segmentLeft < 16) return nullptr;
            uint8_t* next;
            memcpy(&next, p + 8, 8);
            *cursor = next;
            *segmentLeft = INT32_MAX;
            continue;
        }
        if (!ttagLetterSupported(ttagLetter(id))) {
            storeReportLetter(id);
            return nullptr;
        }
        int32_t size = ttagEntrySize(p);
        if (size <= 0 || size > *segmentLeft) return nullptr;
        *cursor = p + size;
        *segmentLeft -= size;
        return p;
    }
}

uint8_t* ttagFind(KxTTagData* d, uint32_t id) {
    if (!d->tags || id == 0) return nullptr;
    uint8_t* cursor = d->tags;
    int32_t left = d->tagsSize;
    while (uint8_t* p = ttagWalk(d, &cursor, &left))
        if (storeLoad32(p) == id) return p;
    return nullptr;
}

bool ttagIsUserTag(uint32_t id) {
    if ((id >> 24) == 0 || !storePrintable3(id)) return false;
    return ((id >> 16) & 0xFF) != '_';
}

bool ttagAppend(KxTTagData* d, const uint32_t* ids, const char* const* texts, int32_t n) {
    int64_t total = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t size = ttagSizeForId(ids[i], texts ? texts[i] : nullptr);
        if (size <= 0) {
            storeReportLetter(ids[i]);
            return false;
        }
        total += size;
    }
    if (total == 0) return true;
    int64_t end = 0;
    if (d->tags) {
        end = storeEndOffset(d);
        if (end < 0) return false;
    }
    int64_t oldSize = d->tags ? d->tagsSize : 0;
    int64_t newSize = d->tags ? oldSize + total : total + storeEndBytes;
    if (newSize > INT32_MAX || end + total + storeEndBytes > newSize) {
        // the block's end entry is not in its last 16 bytes: keep room for it
        newSize = end + total + storeEndBytes;
        if (newSize > INT32_MAX) return false;
    }
    auto* block =
        static_cast<uint8_t*>(KxReAllocMem(d->tags, uint64_t(oldSize), uint64_t(newSize), KxMEMF_CLEAR));
    if (!block) return false;
    memset(block + end, 0, uint64_t(newSize - end));
    d->tags = block;
    d->tagsSize = int32_t(newSize);
    int64_t off = end;
    for (int32_t i = 0; i < n; i++) {
        int32_t size = ttagSizeForId(ids[i], texts ? texts[i] : nullptr);
        storeSave32(block + off, ids[i]);
        if (ttagLetter(ids[i]) == 'S') storeSave32(block + off + 4, uint32_t(size - 8));
        off += size;
    }
    return true;
}

bool ttagAppendRaw(KxTTagData* d, const uint8_t* entries, int32_t bytes) {
    if (bytes <= 0) return true;
    if (!d->tags) {
        auto* block = static_cast<uint8_t*>(KxAllocMem(uint64_t(bytes) + storeEndBytes, KxMEMF_CLEAR));
        if (!block) return false;
        memcpy(block, entries, uint64_t(bytes));
        d->tags = block;
        d->tagsSize = bytes + storeEndBytes;
        return true;
    }
    int64_t end = storeEndOffset(d);
    if (end < 0) return false;
    int64_t newSize = end + bytes + storeEndBytes;
    if (newSize < d->tagsSize + int64_t(bytes)) newSize = d->tagsSize + int64_t(bytes);
    if (newSize > INT32_MAX) return false;
    auto* block = static_cast<uint8_t*>(KxReAllocMem(d->tags, uint64_t(d->tagsSize), uint64_t(newSize), 0));
    if (!block) return false;
    memset(block + end, 0, uint64_t(newSize - end));
    memcpy(block + end, entries, uint64_t(bytes));
    d->tags = block;
    d->tagsSize = int32_t(newSize);
    return true;
}

bool ttagRemove(KxTTagData* d, uint32_t id) {
    uint8_t* p = ttagFind(d, id);
    if (!p) return false;
    int64_t off = p - d->tags;
    int32_t size = ttagEntrySize(p);
    if (off < 0 || off + size > d->tagsSize) return false; // in a continuation: not removed here
    memmove(p, p + size, uint64_t(d->tagsSize - off - size));
    d->tagsSize -= size;
    if (d->tagsSize < 4 || storeLoad32(d->tags) == 0) {
        KxFreeMem(d->tags);
        d->tags = nullptr;
        d->tagsSize = 0;
    }
    return true;
}

uint8_t* ttagStoreValue(KxTTagData* d, uint8_t* entry, int64_t v, bool* ok) {
    *ok = true;
    uint32_t id = storeLoad32(entry);
    char letter = ttagLetter(id);
    switch (letter) {
    case 'A': memcpy(entry + 8, &v, 8); return entry;
    case 'I': storeSave32(entry + 4, uint32_t(v)); return entry;
    case 'S': {
        // Copied first: the text may lie in this block, which can move.
        std::string text = v ? reinterpret_cast<const char*>(v) : "";
        int32_t need = storeSlotFor(text.c_str());
        int32_t slot = int32_t(storeLoad32(entry + 4));
        if (need < 0) {
            *ok = false;
            return entry;
        }
        if (slot < need) {
            int64_t off = entry - d->tags;
            int32_t diff = need - slot;
            if (int64_t(d->tagsSize) + diff > INT32_MAX || off < 0 || off >= d->tagsSize) {
                *ok = false;
                return entry;
            }
            auto* block = static_cast<uint8_t*>(
                KxReAllocMem(d->tags, uint64_t(d->tagsSize), uint64_t(d->tagsSize) + uint64_t(diff), 0));
            if (!block) {
                *ok = false;
                return entry;
            }
            d->tags = block;
            entry = block + off;
            int64_t behind = off + 8 + slot;
            memmove(entry + 8 + need, entry + 8 + slot, uint64_t(d->tagsSize - behind));
            d->tagsSize += diff;
            slot = need;
            storeSave32(entry + 4, uint32_t(slot));
        }
        KxStrCpy(reinterpret_cast<char*>(entry + 8), text.c_str(), slot);
        entry[8 + slot - 1] = 0;
        return entry;
    }
    default: {
        int32_t n = storeDoubles(letter);
        if (n == 0) {
            *ok = false;
            return entry;
        }
        if (v)
            memcpy(entry + 8, reinterpret_cast<const void*>(v), uint64_t(n) * 8);
        else
            memset(entry + 8, 0, uint64_t(n) * 8);
        return entry;
    }
    }
}

int64_t ttagReadInt(KxTTagData* d, uint32_t id, int64_t def) {
    uint8_t* p = ttagFind(d, id);
    if (!p) return def;
    if (ttagLetter(id) == 'I') return int32_t(storeLoad32(p + 4));
    if (ttagLetter(id) == 'A') {
        int64_t v;
        memcpy(&v, p + 8, 8);
        return v;
    }
    return def;
}

// ---- SET and GET ----

int64_t ttagSet(KxClass* cl, void* obj, KxMsgArgs args, bool quiet) {
    KxTTagData* d = ttagDataOf(cl, obj);
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor) return 0;
    int64_t result = 0;
    StoreAside aside;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        uint32_t tag = item->tag;
        if (tag == KxTAG_IGNORE || tag == KxTAG_SKIP) continue;
        char letter = ttagLetter(tag);
        if (letter == 0) {
            if (storeSetOwn(cl, obj, d, item, quiet, &result) && !quiet) storeChanged(obj, tag, item->value);
            continue;
        }
        if (letter < 'A' || letter > 'Y' || !ttagLetterSupported(letter)) {
            storeReportLetter(tag);
            return ttagPtr(item);
        }
        if (uint8_t* entry = ttagFind(d, tag))
            storeSetTyped(obj, d, entry, tag, item->value, quiet);
        else if (!aside.add(*item))
            return result;
    }
    if (aside.count() == 0) return result;

    auto* ids = static_cast<uint32_t*>(KxAllocMem(uint64_t(aside.count()) * 4, 0));
    auto* texts = static_cast<const char**>(KxAllocMem(uint64_t(aside.count()) * 8, KxMEMF_CLEAR));
    bool appended = false;
    if (ids && texts) {
        for (int32_t i = 0; i < aside.count(); i++) {
            ids[i] = aside.items()[i].tag;
            if (ttagLetter(ids[i]) == 'S') {
                const char* t = reinterpret_cast<const char*>(aside.items()[i].value);
                texts[i] = t ? t : "";
            }
        }
        appended = ttagAppend(d, ids, texts, aside.count());
    }
    KxFreeMem(ids);
    KxFreeMem(texts);
    if (!appended) return result;
    int64_t again = ttagSet(cl, obj, aside.items(), false);
    if (again) result = again;
    if (!quiet)
        for (int32_t i = 0; i < aside.count(); i++) {
            uint32_t tag = aside.items()[i].tag;
            if (ttagIsUserTag(tag)) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, ttagWord(tag));
        }
    return result;
}

int64_t ttagGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxTTagData* d = ttagDataOf(cl, obj);
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor) return 0;
    int64_t result = 0;
    static const char storeEmpty[] = "";
    while (KxTagItem* item = KxTagNext(&cursor)) {
        uint32_t tag = item->tag;
        void* a = reinterpret_cast<void*>(item->value);
        if (tag == KxTAG_IGNORE || tag == KxTAG_SKIP) continue;
        char letter = ttagLetter(tag);
        if (letter == 0) {
            auto flag = [&](uint32_t bit) {
                if (a) *static_cast<int32_t*>(a) = (d->flags & bit) ? 1 : 0;
            };
            switch (tag) {
            case KxTTA_Keyframer:
                if (a) *static_cast<void**>(a) = d->keyframer;
                break;
            case KxTTA_AnimRecord: flag(TTF_RECORD); break;
            case KxTTA_AnimIfTarget: flag(TTF_RECORDSELECTED); break;
            case KxTTA_AnimDisabled: flag(TTF_NORECORD); break;
            case KxTTA_AnimIfAnimated: flag(TTF_RECORDANIMATED); break;
            case KxTTA_Target: flag(TTF_TARGET); break;
            case KxTTA_Enabled: flag(TTF_ENABLED); break;
            case KxTTA_InvisibleChors: flag(TTF_INVISIBLECHORS); break;
            case KxTTA_Time:
                if (a) memcpy(a, &d->time, 8);
                break;
            case KxTTA_FloatSize:
                if (a) *static_cast<int32_t*>(a) = 8;
                break;
            case KxTTA_ColorSize:
                if (a) *static_cast<int32_t*>(a) = 24;
                break;
            case KxTTA_CurrentChor: {
                int32_t current = -1;
                if (d->keyframer) KxGetAttrs(d->keyframer, KxCHRYA_Active, &current, KxTAG_END);
                if (a) *static_cast<int32_t*>(a) = current;
                break;
            }
            case KxTTA_Frame: {
                int32_t frame = 0;
                auto* owner = reinterpret_cast<void*>(ttagReadInt(d, KxTTA_Owner, 0));
                if (owner && kxTTagState.frameMth)
                    KxSendMsgA3(owner, uint32_t(kxTTagState.frameMth), 0, 0, &frame);
                if (a) *static_cast<int32_t*>(a) = frame;
                break;
            }
            case KxSLCTBLA_Manager:
                if (a) *static_cast<void**>(a) = reinterpret_cast<void*>(ttagReadInt(d, KxTTA_Owner, 0));
                break;
            default:
                if (KxInheritTag(cl, obj, KxRM_GET, item)) result = ttagPtr(item);
            }
            continue;
        }
        if (!ttagLetterSupported(letter)) {
            storeReportLetter(tag);
            return ttagPtr(item);
        }
        if (tag == KxTTA_Reserved) {
            if (a) *static_cast<void**>(a) = d->keyframer;
            continue;
        }
        uint8_t* entry = ttagFind(d, tag);
        if (!entry) {
            if (tag == KxTTA_ScriptClid) {
                if (a) *static_cast<int32_t*>(a) = 0;
            } else if (tag == KxTTA_Script) {
                if (a) *static_cast<const char**>(a) = storeEmpty;
            } else {
                result = ttagPtr(item);
            }
            continue;
        }
        if (!a) continue;
        switch (letter) {
        case 'A': memcpy(a, entry + 8, 8); break;
        case 'I': memcpy(a, entry + 4, 4); break;
        case 'S': *static_cast<char**>(a) = reinterpret_cast<char*>(entry + 8); break;
        default: memcpy(a, entry + 8, uint64_t(storeDoubles(letter)) * 8);
        }
    }
    return result;
}

// ---- single values ----

int64_t ttagSetTagValue(KxClass* cl, void* obj, int64_t tagWord, int64_t v) {
    KxTTagData* d = ttagDataOf(cl, obj);
    auto tag = uint32_t(tagWord);
    char letter = ttagLetter(tag);
    if (letter == 0) {
        switch (tag) {
        case KxTTA_AnimRecord: storeSetFlag(d, TTF_RECORD, v); break;
        case KxTTA_AnimIfTarget: storeSetFlag(d, TTF_RECORDSELECTED, v); break;
        case KxTTA_AnimDisabled: storeSetFlag(d, TTF_NORECORD, v); break;
        case KxTTA_AnimIfAnimated: storeSetFlag(d, TTF_RECORDANIMATED, v); break;
        case KxTTA_Time:
            KxErrPos("kxttag", 2410);
            Kx_Error("Time can't be set");
            break;
        default: break;
        }
        return ttagPtr(obj);
    }
    uint8_t* entry = ttagFind(d, tag);
    if (!entry) {
        if (letter < 'A' || letter > 'Y' || !ttagLetterSupported(letter)) {
            storeReportLetter(tag);
            return tag;
        }
        const char* text = letter == 'S' ? (v ? reinterpret_cast<const char*>(v) : "") : nullptr;
        if (!ttagAppend(d, &tag, &text, 1)) return 0;
        entry = ttagFind(d, tag);
        if (!entry) return 0;
    }
    if (tag == KxTTA_Script) {
        const char* text = reinterpret_cast<const char*>(v);
        storeSetFlag(d, TTF_SCRIPT, text && *text);
    }
    bool ok = true;
    ttagStoreValue(d, entry, v, &ok);
    return 0;
}

int64_t ttagSetTextTag(KxClass* cl, void* obj, int64_t text, int64_t v) {
    const char* t = reinterpret_cast<const char*>(text);
    if (!t || strnlen(t, 4) < 4) KX_FAIL("kxttag", 2440, 0, "Tag text needs four characters");
    uint32_t tag = (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                   (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
    if (ttagLetter(tag) == 0) return 0;
    return ttagSetTagValue(cl, obj, tag, v);
}

int64_t ttagGetTextTag(KxClass* cl, void* obj, int64_t text, KxMsgArgs args) {
    const char* t = reinterpret_cast<const char*>(text);
    if (!t || strnlen(t, 4) < 4) return 0;
    uint32_t tag = (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
                   (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
    KxTagItem list[] = {{tag, 0, ttagPtr(args)}, {KxTAG_END, 0, 0}};
    ttagGet(cl, obj, list);
    return 1;
}

// ---- enumeration, deletion, id change ----

int64_t ttagEnum(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    (void)obj;
    KxTTagData* d = ttagDataOf(cl, obj);
    if (!d->tags) return 1;
    uint8_t* cursor = d->tags;
    int32_t left = d->tagsSize;
    for (;;) {
        uint8_t* p = cursor;
        if (!p || left < 4) return 1;
        uint32_t id = storeLoad32(p);
        if (id == 0) return 1;
        if (id != 1 && !ttagLetterSupported(ttagLetter(id))) {
            storeReportLetter(id);
            return 0;
        }
        uint8_t* entry = ttagWalk(d, &cursor, &left);
        if (!entry) return 1;
        uint32_t eid = storeLoad32(entry);
        void* value = ttagLetter(eid) == 'I' ? entry + 4 : entry + 8;
        if (!KxSendMsgA3(args, uint32_t(p1), eid, 0, value)) return 0;
    }
}

int64_t ttagDeleteTag(KxClass* cl, void* obj, KxMsgArgs args) {
    (void)obj;
    auto id = uint32_t(reinterpret_cast<uintptr_t>(args));
    if (id == 0) return 0;
    return ttagRemove(ttagDataOf(cl, obj), id) ? 1 : 0;
}

int64_t ttagChangeTag(KxClass* cl, void* obj, KxMsgArgs args) {
    KxTTagData* d = ttagDataOf(cl, obj);
    auto* list = static_cast<KxTagItem*>(args);
    auto oldTag = uint32_t(list ? KxTagVal(list, KxTTA_OldTag, 0) : 0);
    auto newTag = uint32_t(list ? KxTagVal(list, KxTTA_NewTag, 0) : 0);
    if (!oldTag || !newTag) return ttagPtr(obj);
    uint8_t* entry = ttagFind(d, oldTag);
    if (!entry) return ttagPtr(obj);
    char oldLetter = ttagLetter(oldTag), newLetter = ttagLetter(newTag);
    int32_t oldSize = ttagEntrySize(entry);
    bool bothS = oldLetter == 'S' && newLetter == 'S';
    int32_t newSize = bothS ? oldSize : ttagSizeForId(newTag, nullptr);
    if (newSize <= 0) {
        // An entry of an unknown letter would end every later walk of the block: refused.
        KxErrPos("kxttag", 2518);
        Kx_Error("Type %d not supported\n", int32_t(uint8_t(newLetter)));
        return ttagPtr(obj);
    }
    int64_t off = entry - d->tags;
    if (off < 0 || off + oldSize > d->tagsSize) return ttagPtr(obj);
    int32_t diff = newSize - oldSize;
    if (diff > 0) {
        auto* block = static_cast<uint8_t*>(
            KxReAllocMem(d->tags, uint64_t(d->tagsSize), uint64_t(d->tagsSize) + uint64_t(diff), 0));
        if (!block) return ttagPtr(obj);
        d->tags = block;
        entry = block + off;
        memmove(entry + newSize, entry + oldSize, uint64_t(d->tagsSize - off - oldSize));
        d->tagsSize += diff;
    } else if (diff < 0) {
        memmove(entry + newSize, entry + oldSize, uint64_t(d->tagsSize - off - oldSize));
        d->tagsSize += diff;
    }
    storeSave32(entry, newTag);
    if (oldLetter == newLetter || bothS) return ttagPtr(obj);
    switch (newLetter) {
    case 'A':
    case 'F': memset(entry + 4, 0, 12); break;
    case 'I': memset(entry + 4, 0, 4); break;
    case 'C':
    case 'D':
    case 'P':
    case 'V': memset(entry + 4, 0, 28); break;
    case 'S':
        storeSave32(entry + 4, 8);
        memset(entry + 8, 0, 8);
        break;
    case 'X': {
        memset(entry + 4, 0, 4);
        double axis[6] = {0, 0, 0, 1, 0, 0};
        memcpy(entry + 8, axis, sizeof(axis));
        break;
    }
    case 'Y': {
        memset(entry + 4, 0, 4);
        KxCOORDSYS cs;
        KxCSIdentity(&cs);
        memcpy(entry + 8, &cs, sizeof(cs));
        break;
    }
    default: { // 'M': reported; the grown entry gets the identity rather than stale bytes
        KxErrPos("kxttag", 2520);
        Kx_Error("Type %d not supported\n", int32_t(uint8_t(newLetter)));
        memset(entry + 4, 0, 4);
        KxMATRIX m;
        KxMxIdentity(&m);
        memcpy(entry + 8, &m, sizeof(m));
    }
    }
    return ttagPtr(obj);
}

// ---- ASSIGN ----

int64_t ttagAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTTagData* d = ttagDataOf(cl, obj);
    void* source = args;
    if (!source || !KxObjectIsOfKind(source, KxCLID_TTAG))
        return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
    KxTTagData* s = ttagDataOf(cl, source);
    ttagFreeDependents(obj, d, true);
    ttagFreeInputs(obj, d, false);
    KxSendMsgA3(source, KxTTM_FLUSHIDLES, 0, 0, obj);
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    d->flags = (s->flags & ~TTF_ENABLED) | (d->flags & TTF_ENABLED);
    if (d->keyframer) ttagReleaseKeyframer(obj, d);
    if (s->keyframer) {
        auto* copy = reinterpret_cast<void*>(KxSendMsgA3(s->keyframer, KxRM_COPY, 0, 0, nullptr));
        if (copy) ttagAttachKeyframer(obj, d, copy, false);
    }
    if (!s->tags) {
        KxFreeMem(d->tags);
        d->tags = nullptr;
        d->tagsSize = 0;
    } else {
        auto* block = static_cast<uint8_t*>(
            KxReAllocMem(d->tags, uint64_t(d->tags ? d->tagsSize : 0), uint64_t(s->tagsSize), 0));
        if (!block) {
            KxFreeMem(d->tags);
            d->tags = nullptr;
            d->tagsSize = 0;
            return 0;
        }
        memcpy(block, s->tags, uint64_t(s->tagsSize));
        d->tags = block;
        d->tagsSize = s->tagsSize;
    }
    // The byte copy holds the source's list pointers: the copies below replace them.
    d->flags &= ~(TTF_DEPENDENTS | TTF_INPUTS);
    if (uint8_t* e = ttagFind(d, KxTTA_Dependents)) memset(e + 8, 0, 8);
    if (uint8_t* e = ttagFind(d, KxTTA_KeyframeInputs)) memset(e + 8, 0, 8);
    ttagCopyLists(obj, d, source, s);
    return 1;
}

// ---- naming and descriptors ----

int64_t ttagNameForTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto tag = uint32_t(p1);
    char* buffer = static_cast<char*>(args);
    if (!buffer) return KxInheritA3(cl, obj, method, p1, p2, args);
    for (const StoreDescr& row : storeTable)
        if (row.tag == tag) {
            strcpy(buffer, row.name);
            return ttagPtr(buffer);
        }
    if (tag == KxTTA_ChoreographyWeight && method == KxRM_NAMEFORTAG) {
        strcpy(buffer, "ChorWeight");
        return ttagPtr(buffer);
    }
    if (tag == KxTTA_ChoreographyWeight) {
        void* kf = ttagDataOf(cl, obj)->keyframer;
        if (!kf) return 0;
        int32_t count = 0;
        KxGetAttrs(kf, KxCHRYA_Count, &count, KxTAG_END);
        auto index = int32_t(p2);
        const char* chor = (index >= 0 && index < count)
                               ? reinterpret_cast<const char*>(KxSendMsgA3(kf, KxCHRYM_GETCHORNAME, 0, 0, ttagWord(index)))
                               : nullptr;
        if (index < 0 || index >= count)
            strcpy(buffer, "nullWeight");
        else
            snprintf(buffer, 256, "%.240sWeight", chor ? chor : "");
        return ttagPtr(buffer);
    }
    if ((tag >> 24) != 0 && tag != KxTTA_ChoreographyWeight) {
        if (storePrintable3(tag))
            storeName3(tag, buffer);
        else
            buffer[0] = 0;
        return ttagPtr(buffer);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t ttagFindDescrByName(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const char* name = reinterpret_cast<const char*>(p1);
    auto* out = static_cast<KxTagDescr*>(args);
    if (!name || !out) return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
    for (const StoreDescr& row : storeTable)
        if (strcmp(row.name, name) == 0) {
            memset(out, 0, sizeof(*out));
            out->tag = row.tag;
            out->type = row.type;
            out->index = -1;
            return 1;
        }
    KxTTagData* d = ttagDataOf(cl, obj);
    if (d->keyframer) {
        int32_t count = 0;
        KxGetAttrs(d->keyframer, KxCHRYA_Count, &count, KxTAG_END);
        for (int32_t i = 1; i < count; i++) {
            auto* chor =
                reinterpret_cast<const char*>(KxSendMsgA3(d->keyframer, KxCHRYM_GETCHORNAME, 0, 0, ttagWord(i)));
            if (!chor || strcmp(chor, name) != 0) continue;
            memset(out, 0, sizeof(*out));
            out->tag = KxTTA_ChoreographyWeight;
            out->type = 2;
            out->index = i;
            out->flags = 0x22;
            return 1;
        }
    }
    if (d->tags && strlen(name) == 3) {
        uint8_t* cursor = d->tags;
        int32_t left = d->tagsSize;
        while (uint8_t* e = ttagWalk(d, &cursor, &left)) {
            uint32_t id = storeLoad32(e);
            char n3[4];
            if (!storePrintable3(id)) continue;
            storeName3(id, n3);
            if (strcmp(n3, name) == 0) {
                memset(out, 0, sizeof(*out));
                out->tag = id;
                out->type = uint32_t(storeTypeCode(ttagLetter(id)));
                return 1;
            }
        }
    }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
}

int64_t ttagMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    KxTTagData* d = ttagDataOf(cl, obj);
    if (list) {
        auto* own = static_cast<StoreDescrNode*>(KxAllocMem(sizeof(StoreDescrNode), KxMEMF_CLEAR));
        if (own) {
            own->table = storePublished();
            KxAddTail(list, own);
        }
        // The weights of choreographies 1 to the current one.
        auto* weights = static_cast<StoreDescrNode*>(KxAllocMem(sizeof(StoreDescrNode), KxMEMF_CLEAR));
        if (weights) {
            weights->owned = 1;
            int32_t count = 0, current = -1;
            if (d->keyframer) KxGetAttrs(d->keyframer, KxCHRYA_Count, &count, KxCHRYA_Active, &current, KxTAG_END);
            weights->table =
                static_cast<KxTagDescr*>(KxAllocMem(uint64_t(count + 1) * sizeof(KxTagDescr), KxMEMF_CLEAR));
            for (int32_t i = 1, row = 0; weights->table && i <= current && i < count; i++, row++) {
                auto* chor = reinterpret_cast<const char*>(
                    KxSendMsgA3(d->keyframer, KxCHRYM_GETCHORNAME, 0, 0, ttagWord(i)));
                char text[300];
                snprintf(text, sizeof text, "%.255sWeight", chor ? chor : "");
                KxTagDescr& w = weights->table[row];
                w.name = KxStrDup(text);
                w.tag = KxTTA_ChoreographyWeight;
                w.type = 2;
                w.index = i;
                w.flags = 0x22;
            }
            KxAddTail(list, weights);
        }
        // Typed user attributes: one descriptor each, named by their three characters.
        int32_t n = 0;
        if (d->tags) {
            uint8_t* cursor = d->tags;
            int32_t left = d->tagsSize;
            while (uint8_t* e = ttagWalk(d, &cursor, &left))
                if (ttagIsUserTag(storeLoad32(e))) n++;
        }
        auto* typed = static_cast<StoreDescrNode*>(KxAllocMem(sizeof(StoreDescrNode), KxMEMF_CLEAR));
        if (typed) {
            typed->owned = 1;
            typed->table =
                static_cast<KxTagDescr*>(KxAllocMem(uint64_t(n + 1) * sizeof(KxTagDescr), KxMEMF_CLEAR));
            if (typed->table && d->tags) {
                int32_t i = 0;
                uint8_t* cursor = d->tags;
                int32_t left = d->tagsSize;
                while (uint8_t* e = ttagWalk(d, &cursor, &left)) {
                    uint32_t id = storeLoad32(e);
                    if (!ttagIsUserTag(id) || i >= n) continue;
                    char* name = KxStrAlloc(4);
                    if (name) storeName3(id, name);
                    typed->table[i].name = name;
                    typed->table[i].tag = id;
                    typed->table[i].type = uint32_t(storeTypeCode(ttagLetter(id)));
                    typed->table[i].flags = 3;
                    typed->table[i].index = -1;
                    i++;
                }
            }
            KxAddTail(list, typed);
        }
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t ttagFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list)
        for (int32_t k = 0; k < 3; k++) {
            auto* node = static_cast<StoreDescrNode*>(KxRemHead(list));
            if (!node) break;
            if (node->owned && node->table) {
                for (KxTagDescr* t = node->table; t->tag; t++)
                    KxStrFree(const_cast<char*>(t->name));
                KxFreeMem(node->table);
            }
            KxFreeMem(node);
        }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}
