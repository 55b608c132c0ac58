// kxlevel: the level's section of an object record: boolean type, flags and every child in a chunk of
// its own, nested to any depth.
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxlevelint.h"

namespace {

constexpr uint32_t lfileChildChunk = 0x49525052;   // "RPRI"
constexpr uint32_t lfileOldNoAndWire = 0x49002167; // KxWIBOOLA_NoAndWire_ of files up to version 3
// Bits that describe a moment of the running program (animation under way, matrix being passed on,
// update queued); a stored word that still holds them would stop the level from updating again.
constexpr uint16_t lfileTransientFlags = KxLEVF_ANIMATING | KxLEVF_PASSINGMATRIX | KxLEVF_UPDATEQUEUED;

bool lfileWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}
bool lfileReadWord(void* f, int16_t* v) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, v) != 0;
}

// A child's chunk as it was read, for a child whose class is not installed: written back unchanged.
struct LevelKeptChunk {
    KxNode node;
    int64_t size;
    int32_t native, large; // the file's byte order and size width the bytes were written with
    uint8_t* data;
};

KxList* lfileKeptList(KxClass* cl, void* obj, bool make) {
    KxList* list = nullptr;
    KxTagItem q[] = {{KxLEVA_KeptChildren, 0, reinterpret_cast<intptr_t>(&list)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    if (list || !make) return list;
    list = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!list) return nullptr;
    KxNewList(list);
    KxTagItem set[] = {{KxLEVA_KeptChildren, 0, reinterpret_cast<intptr_t>(list)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, set);
    return list;
}

int32_t lfileFlag(void* f, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(f, tag, &v, KxTAG_END);
    return v;
}

// The chunk the reader stands in, from its data start, kept whole; the reader ends after the chunk.
bool lfileKeep(KxClass* cl, void* obj, void* f, int64_t start) {
    if (!KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr)) return false;
    int64_t end = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (start < 0 || end < start || end - start > 0x7FFFFFFF) return true; // skipped, not kept
    KxList* list = lfileKeptList(cl, obj, true);
    auto* k = list ? static_cast<LevelKeptChunk*>(KxAllocMem(sizeof(LevelKeptChunk), KxMEMF_CLEAR)) : nullptr;
    if (!k) return true;
    k->size = end - start;
    k->native = lfileFlag(f, KxIFFA_Native);
    k->large = lfileFlag(f, KxIFFA_Large);
    k->data = static_cast<uint8_t*>(KxAllocMem(uint64_t(k->size ? k->size : 1), 0));
    bool ok = k->data && KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, start, KxFIA_Seek, 0, KxTAG_END) == 0 &&
              KxSendMsg(f, KxFM_READ, KxFIA_Buffer, k->data, KxFIA_Size, int32_t(k->size), KxTAG_END);
    if (!ok) {
        KxFreeMem(k->data);
        KxFreeMem(k);
        KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, end, KxFIA_Seek, 0, KxTAG_END);
        return true;
    }
    KxAddTail(list, &k->node);
    return true;
}

// Kept children go back into the file as they came, when the file has their byte order and size width.
bool lfileWriteKept(KxClass* cl, void* obj, void* f) {
    KxList* list = lfileKeptList(cl, obj, false);
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
        auto* k = reinterpret_cast<LevelKeptChunk*>(n);
        if (k->native != lfileFlag(f, KxIFFA_Native) || k->large != lfileFlag(f, KxIFFA_Large)) {
            KxErrPos("kxlevel", __LINE__);
            Kx_Error("kxlevel: a child of a class not installed cannot be written in this file's layout");
            continue;
        }
        if (!lfileWord(f, 1) || !KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(lfileChildChunk)))
            return false;
        if (k->size &&
            !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, k->data, KxFIA_Size, int32_t(k->size), KxTAG_END))
            return false;
        if (!KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr)) return false;
    }
    return true;
}

bool lfileNotSaved(void* child) {
    int32_t notSaved = 0;
    return KxGetAttrs(child, KxPRIMA_NotSaved, &notSaved, KxTAG_END) == 0 && notSaved;
}

// The class a chunk's record names, read from the chunk's first long; the reader stands inside the
// chunk at start afterwards. -1 when it cannot be read.
int32_t lfileRecordClass(void* f, int64_t start) {
    if (start < 0 || KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, start, KxFIA_Seek, 0, KxTAG_END) != 0) return -1;
    int32_t clid = -1;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &clid)) return -1;
    return clid;
}

} // namespace

int64_t KxLevelWrite(KxClass* cl, void* obj, KxLevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    if (!lfileWord(f, d->booleanType) || !lfileWord(f, d->flags)) return 0;
    int64_t last = 1;
    for (auto* n = reinterpret_cast<KxObjectHeader*>(d->children.head); n && n->succ; n = n->succ) {
        if (lfileNotSaved(n)) continue;
        if (!lfileWord(f, 1) || !KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(lfileChildChunk)))
            return 0;
        last = KxSendMsgA3(n, KxRM_WRITE, 0, 0, args);
        // A chunk that cannot be closed leaves the file unreadable from here on.
        if (!KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr)) {
            KxErrPos("kxlevel", __LINE__);
            Kx_Error("kxlevel: cannot close the chunk of object %s", n->name ? n->name : "");
            return 0;
        }
        if (!last) break;
    }
    if (last && !lfileWriteKept(cl, obj, f)) return 0;
    if (!lfileWord(f, 0)) return 0;
    return last;
}

int64_t KxLevelRead(KxClass* cl, void* obj, KxLevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    auto* error = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    if (!f) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    const int32_t v = KxVersionForClid(int32_t(KxCLID_LEVEL), tags);
    int16_t word = 0;
    if (v > 0) {
        if (!lfileReadWord(f, &word)) return 0;
        d->booleanType = int8_t(word & 0xFF);
    }
    if (v > 1) {
        if (!lfileReadWord(f, &word)) return 0;
        d->flags = uint16_t(word) & uint16_t(~lfileTransientFlags);
    }
    for (;;) {
        if (!lfileReadWord(f, &word)) return 0;
        if (!word) break;
        uint32_t id = 0;
        if (!KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &id)) return 0;
        if (id != lfileChildChunk) {
            if (!KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr)) return 0;
            continue;
        }
        int64_t start = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
        void* child = KxObjectLoadA(nullptr, tags);
        if (!child) {
            // The child is lost to this scene: say which class it was so the user knows what is missing.
            int32_t clid = lfileRecordClass(f, start);
            if (error) *error = 1;
            KxErrPos("kxlevel", __LINE__);
            Kx_Error("kxlevel: cannot read a child of class %d in %s", clid,
                     static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
            // Kept as read, so that saving the scene again does not lose it.
            if (!lfileKeep(cl, obj, f, start)) return 0;
            continue;
        }
        if (!KxSendMsgA3(f, KxIFFM_ENDREAD, 0, 0, nullptr)) {
            if (error) *error = 1;
            const char* name = static_cast<KxObjectHeader*>(child)->name;
            KxErrPos("kxlevel", 1418);
            Kx_Error("Cannot read object %s", name ? name : "");
            KxObjectDelete(child);
            continue;
        }
        if (!KxSendMsgA3(obj, KxLEVM_ADDTAIL, 1, 0, child)) {
            KxObjectDelete(child);
            continue;
        }
        KxSendMsgA3(child, KxTTM_LOADREADY, 0, 0, nullptr);
    }
    if (v >= 4) return 1;
    int64_t old = 0;
    KxTagItem q[] = {{lfileOldNoAndWire, 0, reinterpret_cast<intptr_t>(&old)}, {KxTAG_END, 0, 0}};
    if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) == 0) {
        KxSetAttrs(obj, KxLEVA_NoAndWire, int32_t(old), KxTAG_END);
        KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(lfileOldNoAndWire));
    }
    return 1;
}

void KxLevelFreeKept(KxClass* cl, void* obj) {
    KxList* list = lfileKeptList(cl, obj, false);
    if (!list) return;
    while (auto* k = static_cast<LevelKeptChunk*>(static_cast<void*>(KxRemHead(list)))) {
        KxFreeMem(k->data);
        KxFreeMem(k);
    }
    KxFreeMem(list);
    KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxLEVA_KeptChildren));
}

void* KxLevelKeptTake(KxClass* cl, void* obj) {
    KxList* list = lfileKeptList(cl, obj, false);
    if (list) KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxLEVA_KeptChildren));
    return list;
}

void KxLevelKeptNotShared(KxClass* cl, void* obj, void* own) {
    if (lfileKeptList(cl, obj, false))
        KxInheritA3(cl, obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxLEVA_KeptChildren));
    if (!own) return;
    KxTagItem set[] = {{KxLEVA_KeptChildren, 0, reinterpret_cast<intptr_t>(own)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, set);
}
