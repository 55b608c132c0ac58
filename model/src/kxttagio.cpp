// kxttag stored form: writing and reading the typed tags, flags, keyframer, dependents and inputs.
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxids.h"
#include "kxkeyfr2int.h"
#include "kxttagint.h"

namespace {
// A typed-tag block larger than this in a file is damaged: no object keeps that many attributes.
constexpr int32_t ioMaxBlockSize = 16 * 1024 * 1024;

class IoStream {
  public:
    explicit IoStream(void* file) : file_(file) {}
    bool readLong(int32_t* v) { return KxSendMsgA3(file_, KxFM_READLONG, 0, 0, v) != 0; }
    bool readWord(int16_t* v) { return KxSendMsgA3(file_, KxFM_READWORD, 0, 0, v) != 0; }
    bool readFloat(double* v) { return KxSendMsgA3(file_, KxFM_READFLOAT, 0, 0, v) != 0; }
    bool readFloats(uint8_t* into, int32_t n) {
        for (int32_t i = 0; i < n; i++) {
            double v;
            if (!readFloat(&v)) return false;
            memcpy(into + 8 * i, &v, 8);
        }
        return true;
    }
    bool readBytes(void* into, int32_t n) {
        return KxSendMsg(file_, KxFM_READ, KxFIA_Buffer, into, KxFIA_Size, n, KxTAG_END) != 0;
    }
    bool writeLong(int32_t v) { return KxSendMsgA3(file_, KxFM_WRITELONG, 0, 0, ttagWord(v)) != 0; }
    bool writeWord(int16_t v) { return KxSendMsgA3(file_, KxFM_WRITEWORD, 0, 0, ttagWord(v)) != 0; }
    bool writeFloats(const uint8_t* from, int32_t n) {
        for (int32_t i = 0; i < n; i++) {
            double v;
            memcpy(&v, from + 8 * i, 8);
            if (!KxSendMsgA3(file_, KxFM_WRITEFLOAT, 0, 0, &v)) return false;
        }
        return true;
    }
    bool writeBytes(const void* from, int32_t n) {
        return KxSendMsg(file_, KxFM_WRITE, KxFIA_Buffer, from, KxFIA_Size, n, KxTAG_END) != 0;
    }

  private:
    void* file_;
};

bool ioNoSave(uint32_t id) {
    for (int32_t i = 0; i < kxTTagState.noSaveCount; i++)
        if (kxTTagState.noSave[i] == id) return true;
    return false;
}

bool ioStored(uint32_t id) {
    return ttagLetter(id) != 'A' && !ioNoSave(id);
}

int32_t ioDoublesOf(char letter) {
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

bool ioWriteEntry(IoStream& s, const uint8_t* e) {
    uint32_t id;
    memcpy(&id, e, 4);
    if (!s.writeLong(int32_t(id))) return false;
    char letter = ttagLetter(id);
    if (letter == 'I') {
        int32_t v;
        memcpy(&v, e + 4, 4);
        return s.writeLong(v);
    }
    if (letter == 'S') {
        int32_t slot;
        memcpy(&slot, e + 4, 4);
        return s.writeLong(slot) && s.writeBytes(e + 8, slot);
    }
    return s.writeFloats(e + 8, ioDoublesOf(letter));
}

void ioCorrupted(void* obj, const char* what, int32_t value) {
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    KxErrPos("kxttag", 5210);
    Kx_Error("Corrupted file, See Log file for more information");
    Kx_WriteLog(what, value);
    Kx_WriteLog("object %s", name ? name : "");
}

// A stream that ends early: what was read stays, the caller learns which object is incomplete.
int64_t ioCut(void* obj) {
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    KxErrPos("kxttag", 5230);
    Kx_Error("Cannot read the time tags of %s: the stream ends early", name ? name : "");
    return 0;
}

// Size of an entry in the layout of files before version 6.
int32_t ioOldEntrySize(char letter, int32_t version, int32_t slot) {
    switch (letter) {
    case 'I':
    case 'A': return 8;
    case 'F': return 16;
    case 'C': return version < 8 ? 40 : 32;
    case 'D':
    case 'P':
    case 'V': return 32;
    case 'X': return 56;
    case 'Y': return 104;
    case 'M': return 136;
    case 'S': return 8 + slot;
    default: return 0;
    }
}

// Reads the stored entries into scratch; false on a failed read. A damaged entry stops the entries
// with the corrupted-file reports and true.
bool ioReadEntries(void* obj, IoStream& s, int32_t version, uint32_t entryCount, int32_t blockSize,
                   uint8_t* scratch, int32_t scratchSize, int32_t* used) {
    int32_t off = 0;
    uint32_t oldSum = 0;
    for (uint32_t n = 0;; n++) {
        if (version >= 6 && n + 1 >= entryCount) break;
        int32_t raw;
        if (!s.readLong(&raw)) return false;
        uint32_t id = uint32_t(raw);
        if (version <= 6) id = KxTTagConvertOldId(id);
        char letter = ttagLetter(id);
        if (!ttagLetterSupported(letter)) {
            ioCorrupted(obj, "not supported type %d", int32_t(uint8_t(letter)));
            break;
        }
        int32_t slot = 0;
        if (letter == 'S') {
            if (!s.readLong(&slot)) return false;
            if (slot <= 0 || (slot & 7) || slot > scratchSize) {
                ioCorrupted(obj, "string length %d does not fit", slot);
                break;
            }
        }
        int32_t size = letter == 'A' ? 16 : (letter == 'S' ? 8 + slot : ttagSizeForId(id, nullptr));
        // The entry and the end id after it must fit the scratch block.
        if (int64_t(off) + size + 8 > scratchSize) {
            ioCorrupted(obj, "entry of %d bytes does not fit", size);
            break;
        }
        uint8_t* e = scratch + off;
        memcpy(e, &id, 4);
        bool ok = true;
        switch (letter) {
        case 'A': {
            int32_t ignored;
            ok = s.readLong(&ignored); // a pointer: stored as null
            break;
        }
        case 'I': {
            int32_t v;
            ok = s.readLong(&v);
            if (id == KxTTA_DoMsgAWhenIdleMth) v = 0;
            memcpy(e + 4, &v, 4);
            break;
        }
        case 'S':
            memcpy(e + 4, &slot, 4);
            ok = s.readBytes(e + 8, slot);
            e[8 + slot - 1] = 0;
            break;
        case 'C':
            ok = s.readFloats(e + 8, 3);
            if (ok && version < 8) {
                double dropped;
                ok = s.readFloat(&dropped);
            }
            break;
        default: ok = s.readFloats(e + 8, ioDoublesOf(letter));
        }
        if (!ok) return false;
        off += size;
        memset(scratch + off, 0, 8);
        *used = off;
        if (version < 6) {
            oldSum += uint32_t(ioOldEntrySize(letter, version, slot));
            if (oldSum + 8 >= uint32_t(blockSize)) break;
        }
    }
    return true;
}

// Merges scratch entries into the object's block: stored ids replace the object's own.
bool ioMerge(KxTTagData* d, uint8_t* scratch, int32_t used) {
    for (int32_t off = 0; off < used;) {
        int32_t size = ttagEntrySize(scratch + off);
        if (size <= 0) return false;
        uint32_t id;
        memcpy(&id, scratch + off, 4);
        ttagRemove(d, id);
        off += size;
    }
    return ttagAppendRaw(d, scratch, used);
}

bool ioReadDependents(void* obj, KxTTagData* d, IoStream& s, int32_t version) {
    int16_t word;
    if (!s.readWord(&word)) return false;
    ttagFreeDependents(obj, d, false);
    // An object without the entry keeps no block for it.
    if (ttagFind(d, KxTTA_Dependents)) KxSendMsgA3(obj, KxTTM_SETTAGVALUE, KxTTA_Dependents, 0, nullptr);
    while (word != 0) {
        auto* list = reinterpret_cast<KxList*>(ttagReadInt(d, KxTTA_Dependents, 0));
        if (!list) {
            list = static_cast<KxList*>(KxAllocMem(sizeof(KxList), 0));
            if (!list) return false;
            KxNewList(list);
            KxSetAttrs(obj, KxTTA_Dependents, list, KxTAG_END);
        }
        auto* n = static_cast<KxTTagDependent*>(KxAllocMem(sizeof(KxTTagDependent), KxMEMF_CLEAR));
        if (!n) return false;
        KxAddTail(list, n);
        int32_t key = 0, value = 0, dropped = 0;
        if (!s.readLong(&key) || !s.readLong(&value)) return false;
        n->keyTag = int32_t(KxTTagConvertOldId(uint32_t(key)));
        n->keyValue = value;
        if (version >= 5 && !s.readLong(&dropped)) return false;
        if (!s.readWord(&word)) return false;
    }
    auto* list = reinterpret_cast<KxList*>(ttagReadInt(d, KxTTA_Dependents, 0));
    int32_t removed = list ? ttagRemoveDuplicateDependents(list) : 0;
    if (removed) {
        const char* name = static_cast<KxObjectHeader*>(obj)->name;
        KxErrPos("kxttag", 5320);
        Kx_Error("Removed %d duplicates from %s", removed, name ? name : "");
    }
    return true;
}

bool ioReadInputs(void* obj, KxTTagData* d, IoStream& s, int32_t version) {
    int16_t has;
    if (!s.readWord(&has)) return false;
    if (!has) return true;
    ttagFreeInputs(obj, d, true);
    auto* list = static_cast<KxList*>(KxAllocMem(sizeof(KxList), 0));
    if (!list) return false;
    KxNewList(list);
    KxSendMsgA3(obj, KxTTM_SETTAGVALUE, KxTTA_KeyframeInputs, 0, list);
    int16_t word;
    if (!s.readWord(&word)) return false;
    while (word != 0) {
        auto* in = static_cast<KxTTagInput*>(KxAllocMem(sizeof(KxTTagInput), KxMEMF_CLEAR));
        if (!in) return false;
        KxAddTail(list, in);
        bool ok = s.readLong(&in->inputId) && s.readLong(&in->inputTag) && s.readLong(&in->inputIndex) &&
                  s.readLong(&in->chor) && s.readLong(&in->inputType);
        if (ok && version >= 4) ok = s.readLong(&in->inputSub);
        if (ok && version >= 11) ok = s.readLong(&in->flags);
        if (ok && version >= 12) ok = s.readLong(&in->beginMethod) && s.readLong(&in->endMethod);
        if (!ok) return false;
        in->inputTag = int32_t(KxTTagConvertOldId(uint32_t(in->inputTag)));
        if (version < 11) in->chor += 1;
        if (d->keyframer) {
            uint32_t kind = (in->flags & 1) ? KxKFRMA_InputMth : KxKFRMA_InputTag;
            KxSendMsg2(d->keyframer, KxKFRMM_SETINPUT, in->chor, kind, in->inputTag, KxKFRMA_InputObj,
                       nullptr, KxKFRMA_InputIndex, in->inputIndex, KxKFRMA_InputSub, in->inputSub,
                       KxKFRMA_InputBeginMth, in->beginMethod, KxKFRMA_InputEndMth, in->endMethod, KxTAG_END);
        }
        d->flags |= TTF_INPUTS;
        if (!s.readWord(&word)) return false;
    }
    return true;
}

int32_t ioElementSize(void* obj, const KxTagDescr& descr, int32_t index) {
    if (!descr.sizeTag) return KxSizeofType(descr.type);
    KxTagDescr sizeDescr = {};
    bool indexed = KxSendMsgA3(obj, KxRM_FINDTAGDESCR, descr.sizeTag, 0, &sizeDescr) &&
                   (sizeDescr.flags & KxTDF_INDEXED) && index >= 0;
    int64_t room[16] = {}; // the size attribute is read whatever its type says
    if (indexed)
        KxGetIndexedAttr(obj, descr.sizeTag, index, room);
    else
        KxGetAttrs(obj, descr.sizeTag, room, KxTAG_END);
    return int32_t(room[0]);
}

// Tells the keyframer the element size of one animated array or list attribute; false without a descriptor.
bool ioUpdateOneSize(void* obj, void* keyframer, uint32_t tag, int32_t index) {
    KxTagDescr descr = {};
    bool found = index == -1 ? KxSendMsgA3(obj, KxRM_FINDTAGDESCR, tag, 0, &descr) != 0
                             : KxSendMsgA3(obj, KxRM_FINDINDEXEDTAGDESCR, tag, index, &descr) != 0;
    if (!found) return false;
    if (descr.flags & (KxTDF_ARRAY | KxTDF_OBJECTLIST))
        KxSendMsgA3(keyframer, KxKFRMM_UPDATETAGSIZE, tag, index, ttagWord(ioElementSize(obj, descr, index)));
    return true;
}
} // namespace

// ---- writing ----

int64_t ttagWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* file = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)) : nullptr;
    if (!file) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxTTagData* d = ttagDataOf(cl, obj);
    IoStream s(file);
    int32_t count = 0;
    if (d->tags) {
        count = 1;
        uint8_t* cursor = d->tags;
        int32_t left = d->tagsSize;
        while (uint8_t* e = ttagWalk(d, &cursor, &left)) {
            uint32_t id;
            memcpy(&id, e, 4);
            if (ioStored(id)) count++;
        }
    }
    if (!s.writeLong(count) || !s.writeLong(d->tags ? d->tagsSize : 0)) return 0;
    if (count) {
        uint8_t* cursor = d->tags;
        int32_t left = d->tagsSize;
        while (uint8_t* e = ttagWalk(d, &cursor, &left)) {
            uint32_t id;
            memcpy(&id, e, 4);
            if (ioStored(id) && !ioWriteEntry(s, e)) return 0;
        }
    }
    if (!s.writeLong(int32_t(d->flags)) || !s.writeWord(d->keyframer ? 1 : 0)) return 0;
    if (d->keyframer && !KxSendMsgA3(d->keyframer, KxRM_WRITE, 0, 0, args)) return 0;
    if (d->flags & TTF_DEPENDENTS)
        if (auto* list = reinterpret_cast<KxList*>(ttagReadInt(d, KxTTA_Dependents, 0)))
            for (KxNode* n = list->head; n->succ; n = n->succ) {
                auto* dep = reinterpret_cast<KxTTagDependent*>(n);
                if (!s.writeWord(1) || !s.writeLong(dep->keyTag) || !s.writeLong(dep->keyValue) ||
                    !s.writeLong(0))
                    return 0;
            }
    if (!s.writeWord(0)) return 0;
    auto* inputs = reinterpret_cast<KxList*>(ttagReadInt(d, KxTTA_KeyframeInputs, 0));
    if (!inputs) return s.writeWord(0) ? 1 : 0;
    if (!s.writeWord(1)) return 0;
    for (KxNode* n = inputs->head; n->succ; n = n->succ) {
        auto* in = reinterpret_cast<KxTTagInput*>(n);
        int32_t longs[] = {in->inputId,  in->inputTag, in->inputIndex,  in->chor,     in->inputType,
                           in->inputSub, in->flags,    in->beginMethod, in->endMethod};
        if (!s.writeWord(1)) return 0;
        for (int32_t v : longs)
            if (!s.writeLong(v)) return 0;
    }
    return s.writeWord(0) ? 1 : 0;
}

// ---- reading ----

int64_t ttagRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* file = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)) : nullptr;
    if (!file) return 0;
    KxTTagData* d = ttagDataOf(cl, obj);
    if (d->keyframer) ttagReleaseKeyframer(obj, d);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_TTAG), tags);
    IoStream s(file);
    int32_t entryCount = 0, blockSize = 0;
    if ((version >= 6 && !s.readLong(&entryCount)) || !s.readLong(&blockSize)) return ioCut(obj);
    if (blockSize > ioMaxBlockSize) {
        ioCorrupted(obj, "block size %d", blockSize);
        return 0;
    }
    if (blockSize > 0) {
        int32_t scratchSize = 2 * blockSize;
        auto* scratch = static_cast<uint8_t*>(KxAllocMem(uint64_t(scratchSize) + 8, KxMEMF_CLEAR));
        if (!scratch) return 0;
        int32_t used = 0;
        bool ok =
            ioReadEntries(obj, s, version, uint32_t(entryCount), blockSize, scratch, scratchSize, &used);
        // Entries read before a failure stay with the object.
        bool merged = ioMerge(d, scratch, used);
        KxFreeMem(scratch);
        if (!ok || !merged) return ioCut(obj);
    }
    if (version >= 1) {
        int32_t flags = 0;
        int16_t hasKeyframer = 0;
        if (!s.readLong(&flags) || !s.readWord(&hasKeyframer)) return ioCut(obj);
        d->flags = uint32_t(flags) & ~TTF_RECORD;
        if (hasKeyframer) {
            void* kf = KxObjectLoad(nullptr, KxRA_FileObject, file, KxTAG_END);
            if (!kf) return ioCut(obj);
            ttagAttachKeyframer(obj, d, kf, false);
        }
    }
    if (version < 2) {
        d->flags = (d->flags | TTF_RECORDSELECTED | TTF_TIMELINEARMED) &
                   ~(TTF_RECONSTRUCTQUEUED | TTF_SCRIPTRUNNING);
        return 1;
    }
    d->flags |= TTF_SCRIPTRUNNING;
    bool ok = true;
    if (version >= 3) ok = ioReadDependents(obj, d, s, version) && ioReadInputs(obj, d, s, version);
    d->flags &= ~(TTF_RECONSTRUCTQUEUED | TTF_SCRIPTRUNNING);
    if (!ok) return ioCut(obj);
    if (version < 13) d->flags |= TTF_TIMELINEARMED;
    return 1;
}

int64_t ttagLoadReady(KxClass* cl, void* obj) {
    KxTTagData* d = ttagDataOf(cl, obj);
    if (!d->keyframer) return 0;
    KxList* records = nullptr;
    KxGetAttrs(d->keyframer, KxKFRMA_AnimatedAttrs, &records, KxTAG_END);
    if (!records) return 0;
    for (KxNode* n = records->head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<KxKeyframeTagRecord*>(n);
        ioUpdateOneSize(obj, d->keyframer, r->tag, r->index);
    }
    return 0;
}

int64_t ttagUpdateTagSize(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxTTagData* d = ttagDataOf(cl, obj);
    if (!d->keyframer) return 0;
    return ioUpdateOneSize(obj, d->keyframer, uint32_t(p1), int32_t(reinterpret_cast<intptr_t>(args))) ? 1
                                                                                                       : 0;
}

KX_API uint32_t KxTTagConvertOldId(uint32_t id) {
    uint32_t letter = id & 0xFF000000u;
    uint32_t number = id & 0xFFFFFFu;
    if (letter == 0) {
        if (number >= 70001 && number <= 70025) return number + 500;
        if (number == 70200) return 70700;
        return id;
    }
    char l = char(letter >> 24);
    if (l == 'I') {
        switch (number) {
        case 70201: return KxTTA_Reserved;
        case 70202: return KxTTA_GetTimeMth;
        case 70203:
        case 70205:
        case 70210:
        case 70214:
        case 70703: return KxTTA_Owner;
        case 70204: return KxTTA_UniqueId;
        case 70206: return KxTTA_FindTagCloseMth;
        case 70207:
        case 70707: return KxTTA_KeyframeInputs;
        case 70209: return KxTTA_ScriptClid;
        case 70211: return KxTTA_DoMsgAWhenIdleMth;
        case 70212: return KxTTA_FlushIdlesMth;
        case 70213: return KxTTA_GetEndTimeMth;
        case 70215: return KxTTA_FindTagReferenceMth;
        default: return id;
        }
    }
    if (l == 'S' && number == 70208) return KxTTA_Script;
    return id;
}
