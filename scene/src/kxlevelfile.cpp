// kxlevel: the level's section of an object record: boolean type, flags and every child in a chunk of
// its own, nested to any depth.
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxlevelint.h"

namespace {

constexpr uint32_t lfileChildChunk = 0x49525052; // "RPRI"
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
        if (!lfileWord(f, 1) || !KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(lfileChildChunk))) return 0;
        last = KxSendMsgA3(n, KxRM_WRITE, 0, 0, args);
        // A chunk that cannot be closed leaves the file unreadable from here on.
        if (!KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr)) {
            KxErrPos("kxlevel", __LINE__);
            Kx_Error("kxlevel: cannot close the chunk of object %s", n->name ? n->name : "");
            return 0;
        }
        if (!last) break;
    }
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
            if (!KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr)) return 0;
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
