// Fuzz target of the readers of choreography lists, levels and constraints (see cmake/KxFuzz.cmake).
// Each input is a chunk file whose chunks hold objects; every object that loads is checked, written
// again and read back, and must come back the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"
#include "kx/kxttlevelids.h"
#include "kxchoryint.h"

namespace {
constexpr uint32_t choryFuzzId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

std::string choryFuzzPath(const char* what) {
    return "/dev/shm/kxchory-fuzz-" + std::string(what) + std::to_string(getpid());
}

// A loaded choreography list must be consistent.
void choryFuzzCheck(void* obj) {
    if (!KxObjectIsOfKind(obj, KxCLID_CHOREOGRAPHY)) return;
    auto* d = static_cast<KxChorData*>(KxInstData(KxClassFind(KxCLID_CHOREOGRAPHY), obj));
    if (d->count < 0 || d->current < -1 || d->current > d->count - 1) abort();
    if (d->count > 0 && !d->entries) abort();
    if (d->names && d->names[d->count]) abort();
}

std::string choryFuzzDump(void* obj) {
    if (!KxObjectIsOfKind(obj, KxCLID_CHOREOGRAPHY)) return {};
    auto* d = static_cast<KxChorData*>(KxInstData(KxClassFind(KxCLID_CHOREOGRAPHY), obj));
    std::string s = std::to_string(d->count) + ":" + std::to_string(d->current);
    for (int32_t i = 0; i < d->count; i++) {
        s += d->names && d->names[i] ? d->names[i] : "-";
        s += std::to_string(d->entries[i].flags);
    }
    return s;
}

// Writes the object into a chunk file of its own: the form the harness reads.
bool choryFuzzWrite(void* obj, const std::string& name) {
    uint32_t top = choryFuzzId("KxD8");
    void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, "KxD4", KxTAG_END);
    if (!w) return false;
    bool written = KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(top))) &&
                   KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END) &&
                   KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxObjectDelete(w);
    return written;
}

// Writes the object again and reads it back.
void choryFuzzRoundTrip(void* obj) {
    std::string name = choryFuzzPath("rt");
    if (!choryFuzzWrite(obj, name)) return;
    uint32_t top = 0;
    char form[5] = {};
    void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxTAG_END);
    if (!r) abort();
    uint32_t chunk = 0;
    void* back = KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &chunk)
                     ? KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END)
                     : nullptr;
    KxObjectDelete(r);
    if (!back) abort();
    if (choryFuzzDump(back) != choryFuzzDump(obj)) abort();
    KxObjectDelete(back);
}
// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writers.
void choryFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    void* list = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxTAG_END);
    KxSendMsgA3(list, KxCHRYM_NEWCHOREOGRAPHY, 2307, -1, const_cast<char*>("init"));
    KxSendMsgA3(list, KxCHRYM_NEWCHOREOGRAPHY, 2308, -1, nullptr);
    choryFuzzWrite(list, dir + "/chory");
    void* chorlev = KxObjectCreate(KxCLID_CHORLEVEL, KxTAG_END);
    KxSendMsgA3(chorlev, KxCHORLEVM_ADDTAIL, 0, 0, list);
    choryFuzzWrite(chorlev, dir + "/chorlev");
    KxObjectDelete(chorlev);
    void* level = KxObjectCreate(KxCLID_TTLEVEL, KxTTLEVA_Open, 1, KxTAG_END);
    KxSendMsgA3(level, KxTTLEVM_ADDTAIL, 0, 0, KxObjectCreate(KxCLID_TTLEVEL, KxTAG_END));
    choryFuzzWrite(level, dir + "/ttlevel");
    KxObjectDelete(level);
    double w = 0.5;
    void* c = KxObjectCreate(KxCLID_ACPOINT, KxACONSTRA_NumVals, 3, KxACONSTRA_Weight, &w, KxTAG_END);
    choryFuzzWrite(c, dir + "/acpoint");
    KxObjectDelete(c);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || !KxRegisterIFFClass(app) || !KxRegisterTTLevelClass(app) || !KxRegisterChorLevelClass(app) ||
        !KxRegisterAcPointClass(app))
        return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) choryFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = choryFuzzPath("in");
    FILE* out = fopen(name.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    uint32_t top = 0;
    char form[5] = {};
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxIFFA_Native, size & 1, KxTAG_END);
    if (!f) return 0;
    uint32_t chunk = 0;
    for (int budget = 64; budget > 0 && KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &chunk); budget--) {
        if (void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END)) {
            choryFuzzCheck(obj);
            choryFuzzRoundTrip(obj);
            KxObjectDelete(obj);
        }
        KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr);
    }
    KxObjectDelete(f);
    return 0;
}
