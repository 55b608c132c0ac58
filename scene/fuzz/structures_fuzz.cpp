// Fuzz target of the readers of instance and group records (see cmake/KxFuzz.cmake). Each input is a
// chunk file whose chunks hold objects; every object that loads is checked, written again and read back,
// and must come back the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxgroupids.h"
#include "kx/kxiff.h"
#include "kx/kxinstids.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxfuzz.h"
#include "kxinstint.h"

namespace {
constexpr uint32_t structFuzzTop = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;

void structFuzzCheck(void* obj) {
    if (KxObjectIsOfKind(obj, KxCLID_GROUP)) {
        KxGroupMember* m = nullptr;
        int32_t n = -1;
        KxGetAttrs(obj, KxGROUPA_Points, &m, KxGROUPA_PointCount, &n, KxTAG_END);
        kxFuzzCheck(n >= 0, "negative member count");
        kxFuzzCheck(n == 0 || m, "members counted without records");
    }
    if (KxObjectIsOfKind(obj, KxCLID_INSTANCE)) {
        auto* d = static_cast<KxInstanceData*>(KxInstData(KxClassFind(KxCLID_INSTANCE), obj));
        kxFuzzCheck(!(d->flags & KxINSTF_LOOP), "an instance read with its loop flag set");
        if (d->moved) {
            kxFuzzCheck(d->moved->count >= 0 && d->moved->count <= d->moved->capacity,
                        "moved points beyond capacity");
            kxFuzzCheck(d->moved->count == 0 || d->moved->entries, "moved points counted without records");
        }
    }
    if (!KxObjectIsOfKind(obj, KxCLID_LEVEL)) return;
    for (int32_t i = 0;; i++) {
        void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
        if (!c) break;
        structFuzzCheck(c);
    }
}

// What a round trip must keep of the structure records, and the children in order.
std::string structFuzzDump(void* obj) {
    auto* h = static_cast<KxObjectHeader*>(obj);
    std::string s = std::to_string(h->clid) + "<" + (h->name ? h->name : "") + ">";
    if (KxObjectIsOfKind(obj, KxCLID_GROUP)) {
        KxGroupMember* m = nullptr;
        int32_t n = 0;
        KxGetAttrs(obj, KxGROUPA_Points, &m, KxGROUPA_PointCount, &n, KxTAG_END);
        s += "g" + std::to_string(n);
        if (m) s.append(reinterpret_cast<const char*>(m), sizeof(KxGroupMember) * size_t(n));
    }
    if (KxObjectIsOfKind(obj, KxCLID_INSTANCE)) {
        auto* d = static_cast<KxInstanceData*>(KxInstData(KxClassFind(KxCLID_INSTANCE), obj));
        s += "i" + std::to_string(d->sourceId) + "/" + std::to_string(d->flags & ~KxINSTF_UPDATING);
        if (d->moved && d->moved->entries)
            s.append(reinterpret_cast<const char*>(d->moved->entries),
                     sizeof(KxMovedPoint) * size_t(d->moved->count));
    }
    if (!KxObjectIsOfKind(obj, KxCLID_LEVEL)) return s;
    s += "(";
    for (int32_t i = 0;; i++) {
        void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
        if (!c) break;
        s += structFuzzDump(c) + ",";
    }
    return s + ")";
}

bool structFuzzWrite(void* obj, const std::string& name) {
    uint32_t top = structFuzzTop;
    void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, "KxD4", KxTAG_END);
    if (!w) return false;
    bool written = KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(0x49525052)) &&
                   KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END) &&
                   KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxObjectDelete(w);
    return written;
}

void* structFuzzLoadFirst(const std::string& name) {
    uint32_t top = 0;
    char form[5] = {};
    void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxTAG_END);
    if (!r) return nullptr;
    uint32_t chunk = 0;
    void* back = KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &chunk)
                     ? KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END)
                     : nullptr;
    KxObjectDelete(r);
    return back;
}

void structFuzzRoundTrip(void* obj) {
    std::string name = kxFuzzScratch("structures") + "/rt";
    if (!structFuzzWrite(obj, name)) return;
    void* back = structFuzzLoadFirst(name);
    kxFuzzCheck(back != nullptr, "a written object does not load");
    kxFuzzCheck(structFuzzDump(back) == structFuzzDump(obj), "a written object loads differently");
    KxObjectDelete(back);
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writers.
void structFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    void* root = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "root", KxTAG_END);
    void* source = KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, "source", KxTAG_END);
    KxSetAttrs(source, KxTTA_UniqueId, 77, KxINSTANCE_TargetTag, 78, KxTAG_END);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, source);
    void* inst = KxObjectCreate(KxCLID_INSTANCE, KxRA_Name, "inst", KxINSTANCEA_SourceId, 78,
                                KxINSTANCEA_RenderInstance, 1, KxINSTANCEA_NumMovedPoints, 2, KxTAG_END);
    KxMovedPoint entries[2] = {{{1, 0, 0}, 0, 0}, {{0, 2, 3}, 5, 1}};
    KxSetAttrs(inst, KxINSTANCEA_MovedPoints, entries, KxTAG_END);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, inst);
    void* group = KxObjectCreate(KxCLID_GROUP, KxRA_Name, "group", KxTAG_END);
    KxGroupMember members[3] = {{{1, 2, 3}, 0, KxTTA_UniqueId, 77, 0},
                                {{4, 5, 6}, 1, KxTTA_UniqueId, 77, 0},
                                {{7, 8, 9}, 2, KxTTA_UniqueId, 0, 0}};
    KxSetAttrs(group, KxGROUPA_Points, members, KxGROUPA_PointCount, 3, KxTAG_END);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, group);
    structFuzzWrite(root, dir + "/tree");
    structFuzzWrite(group, dir + "/group");
    structFuzzWrite(inst, dir + "/instance");
    KxObjectDelete(root);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || !KxRegisterIFFClass(app) || !KxRegisterInstanceClass(app) || !KxRegisterGroupClass(app))
        return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) structFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = kxFuzzScratch("structures") + "/in";
    if (!kxFuzzWriteFile(name, data, size)) return 0;
    uint32_t top = 0;
    char form[5] = {};
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxTAG_END);
    if (!f) return 0;
    uint32_t chunk = 0;
    for (int budget = 64; budget > 0 && KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &chunk); budget--) {
        if (void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END)) {
            structFuzzCheck(obj);
            structFuzzRoundTrip(obj);
            KxObjectDelete(obj);
        }
        KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr);
    }
    KxObjectDelete(f);
    return 0;
}
