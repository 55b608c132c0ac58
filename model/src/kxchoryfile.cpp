// kxchory: the stored form of a choreography list, written after the superclass's part.
#include <cstring>

#include "kx/kxchoryids.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxchoryint.h"

namespace {
constexpr int32_t chorFileNameSize = 256;

void* chorFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

bool chorPutWord(void* file, int64_t v) {
    return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v))) !=
           0;
}
bool chorPutLong(void* file, int64_t v) {
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v))) !=
           0;
}
bool chorPutFloat(void* file, double v) {
    return KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
bool chorGetWord(void* file, int16_t* v) {
    return KxSendMsgA3(file, KxFM_READWORD, 0, 0, v) != 0;
}
bool chorGetLong(void* file, int32_t* v) {
    return KxSendMsgA3(file, KxFM_READLONG, 0, 0, v) != 0;
}
bool chorGetFloat(void* file, double* v) {
    return KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, v) != 0;
}

// What a read has built so far; installed into the object whether the read ends well or not.
struct ChorReading {
    KxChorEntry* entries = nullptr;
    char** names = nullptr;
    int32_t count = 0; // entries and names slots the arrays were made for
    int32_t entriesRead = 0;
    bool entriesPresent = false;
};

// Installs what was read: on a failure only the complete entries stay, with their names.
void chorInstall(KxChorData* d, ChorReading& r, int32_t current, bool complete) {
    int32_t count = r.count;
    if (!complete) {
        count = r.entriesPresent ? r.entriesRead : 0;
        if (r.names)
            for (int32_t i = count; i <= r.count; i++) {
                KxStrFree(r.names[i]);
                r.names[i] = nullptr;
            }
    }
    if (count == 0 && r.entries) {
        KxFreeMem(r.entries);
        r.entries = nullptr;
    }
    d->entries = r.entries;
    d->names = r.names;
    d->count = int16_t(count);
    if (current < -1) current = -1;
    if (current > count - 1) current = count - 1;
    d->current = int16_t(current);
}

int64_t chorReadFail(const char* what, int32_t version) {
    KxErrPos("kxttag", __LINE__);
    Kx_Error("kxchory: corrupted file, %s (version %d)", what, version);
    return 0;
}

// One entry's fields after the old embedded object; v is the stored version.
bool chorReadEntry(void* file, KxMsgArgs args, KxChorEntry& e, int32_t v) {
    int16_t w = 0;
    int32_t l = 0;
    if (v < 12) {
        if (!chorGetWord(file, &w)) return false;
        if (w) {
            void* old = KxObjectLoadA(nullptr, static_cast<KxTagItem*>(args));
            if (!old) return false;
            KxObjectDelete(old);
        }
    }
    if (!chorGetFloat(file, &e.begin) || !chorGetFloat(file, &e.end) || !chorGetFloat(file, &e.frequency))
        return false;
    if (v >= 1 && !chorGetFloat(file, &e.weight)) return false;
    if (v >= 2 && !chorGetFloat(file, &e.phase)) return false;
    if (v >= 9) {
        if (v >= 14) {
            if (!chorGetLong(file, &l)) return false;
            e.flags = l;
        } else {
            if (!chorGetWord(file, &w)) return false;
            e.flags |= uint16_t(w);
        }
        if (v >= 10) {
            if (!chorGetLong(file, &l)) return false;
            e.kind = l;
        }
        if (v >= 13) {
            if (v == 13) e.flags |= KxCHRYF_PARENTSENSITIVE;
            return true;
        }
    } else {
        struct OldFlag {
            int32_t since;
            int32_t bit;
        };
        static const OldFlag oldFlags[] = {{0, KxCHRYF_ACTIVE},      {2, KxCHRYF_PERIODIC},
                                           {3, KxCHRYF_OPEN},        {4, KxCHRYF_SHOWCURVE},
                                           {4, KxCHRYF_CURVEACTIVE}, {5, KxCHRYF_SHOWLARGECURVE}};
        for (const OldFlag& f : oldFlags) {
            if (v < f.since) continue;
            if (!chorGetWord(file, &w)) return false;
            if (w)
                e.flags |= f.bit;
            else
                e.flags &= ~f.bit;
        }
    }
    e.flags |= KxCHRYF_PARENTSENSITIVE;
    return true;
}
} // namespace

int64_t kxChorWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = chorFileOf(args);
    if (!file) KX_FAIL("kxttag", __LINE__, 0, "kxchory: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    auto* d = static_cast<KxChorData*>(KxInstData(cl, obj));
    if (!chorPutWord(file, d->count) || !chorPutWord(file, d->current) ||
        !chorPutWord(file, d->names ? 1 : 0))
        return 0;
    if (d->names)
        for (int32_t i = 0; i < d->count; i++)
            if (!KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, d->names[i] ? d->names[i] : const_cast<char*>("")))
                return 0;
    if (!chorPutWord(file, d->entries ? 1 : 0)) return 0;
    if (!d->entries) return 1;
    for (int32_t i = 0; i < d->count; i++) {
        const KxChorEntry& e = d->entries[i];
        if (!chorPutFloat(file, e.begin) || !chorPutFloat(file, e.end) || !chorPutFloat(file, e.frequency) ||
            !chorPutFloat(file, e.weight) || !chorPutFloat(file, e.phase) || !chorPutLong(file, e.flags) ||
            !chorPutLong(file, e.kind))
            return 0;
    }
    return 1;
}

int64_t kxChorRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = chorFileOf(args);
    if (!file) KX_FAIL("kxttag", __LINE__, 0, "kxchory: read without a file object");
    int32_t v = KxVersionForClid(int32_t(KxCLID_CHOREOGRAPHY), static_cast<KxTagItem*>(args));
    // Old lists were written without the model class's part.
    int64_t superRead = v < 8 && cl->super ? KxInheritA3(cl->super, obj, KxRM_READ, p1, p2, args)
                                           : KxInheritA3(cl, obj, KxRM_READ, p1, p2, args);
    if (!superRead) return 0;
    auto* d = static_cast<KxChorData*>(KxInstData(cl, obj));
    if (d->names) {
        for (int32_t i = 0; i <= d->count; i++)
            KxStrFree(d->names[i]);
        KxFreeMem(d->names);
    }
    if (d->entries) KxFreeMem(d->entries);
    d->entries = nullptr;
    d->names = nullptr;
    d->count = 0;
    d->current = -1;

    ChorReading r;
    int16_t count16 = 0, current16 = 0, present = 0;
    if (!chorGetWord(file, &count16) || !chorGetWord(file, &current16))
        return chorReadFail("no list head", v);
    int32_t count = count16, current = current16;
    if (v < 8) {
        count++;
        current++;
    }
    if (count < 0 || count > 0x7FFF) return chorReadFail("bad choreography count", v);
    r.count = count;
    int32_t first = v < 8 ? 1 : 0;

    if (!chorGetWord(file, &present)) return chorReadFail("no names mark", v);
    if (present) {
        r.names = static_cast<char**>(KxAllocMem(uint64_t(count + 1) * sizeof(char*), KxMEMF_CLEAR));
        if (!r.names) return 0;
        bool ok = true;
        if (first && count > 0) ok = (r.names[0] = KxStrDup("init")) != nullptr;
        for (int32_t i = first; ok && i < count; i++) {
            char text[chorFileNameSize] = {};
            if (KxSendMsg(file, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, chorFileNameSize, KxTAG_END) <=
                0) {
                chorInstall(d, r, current, false);
                return chorReadFail("names cut short", v);
            }
            text[chorFileNameSize - 1] = 0;
            if (text[0] && !(r.names[i] = KxStrDup(text))) ok = false;
        }
        if (!ok) {
            chorInstall(d, r, current, false);
            return 0;
        }
    }

    if (!chorGetWord(file, &present)) {
        chorInstall(d, r, current, false);
        return chorReadFail("no entries mark", v);
    }
    if (!present) {
        if (count > 0) {
            chorInstall(d, r, current, false);
            return chorReadFail("entries missing", v);
        }
        chorInstall(d, r, v < 15 ? count - 1 : current, true);
        return 1;
    }
    r.entriesPresent = true;
    if (count > 0) {
        r.entries =
            static_cast<KxChorEntry*>(KxAllocMem(uint64_t(count) * sizeof(KxChorEntry), KxMEMF_CLEAR));
        if (!r.entries) {
            chorInstall(d, r, current, false);
            return 0;
        }
    }
    if (first && count > 0) {
        r.entries[0] = {0.0, 1.0, 1.0, 1.0, 0.0, KxCHRYF_ACTIVE, 0};
        r.entriesRead = 1;
    }
    for (int32_t i = first; i < count; i++) {
        if (!chorReadEntry(file, args, r.entries[i], v)) {
            chorInstall(d, r, current, false);
            return chorReadFail("entries cut short", v);
        }
        r.entriesRead = i + 1;
    }
    if (v <= 12 && count > 0) r.entries[0].flags |= KxCHRYF_ACTIVE;
    chorInstall(d, r, v < 15 ? count - 1 : current, true);
    return 1;
}
