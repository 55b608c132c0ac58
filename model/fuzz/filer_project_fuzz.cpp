// Fuzz target of the filer's project reader (see cmake/KxFuzz.cmake). Each input is loaded as a project
// with an obligatory and an optional test section; a project that loads is saved again, loaded back and
// must give the same section contents.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
constexpr uint32_t filerFuzzSectionClass = 900890;
constexpr uint32_t filerFuzzRead = 900890000;
constexpr uint32_t filerFuzzWrite = 900890001;
constexpr int32_t filerFuzzMaxValues = 4096;

struct FilerFuzzSection {
    std::vector<int32_t> values;
};
FilerFuzzSection filerFuzzSections[2];

// A section is a count and that many longs; the count is checked before anything is stored.
int64_t filerFuzzDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != filerFuzzRead && method != filerFuzzWrite)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    char* name = nullptr;
    KxGetAttrs(obj, KxRA_Name, &name, KxTAG_END);
    FilerFuzzSection& sec = filerFuzzSections[name && name[0] == 'b' ? 1 : 0];
    if (method == filerFuzzWrite) {
        if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(sec.values.size())))) return 0;
        for (int32_t v : sec.values)
            if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v))) return 0;
        return 1;
    }
    int32_t count = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &count)) return 0;
    if (count < 0 || count > filerFuzzMaxValues) return 0;
    sec.values.clear();
    for (int32_t i = 0; i < count; i++) {
        int32_t v = 0;
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &v)) return 0;
        sec.values.push_back(v);
    }
    return 1;
}

void* filerFuzzFiler = nullptr;

std::string filerFuzzPath(const char* what) {
    return "/dev/shm/kxfiler-fuzz-" + std::string(what) + std::to_string(getpid()) + ".kxd";
}

void filerFuzzWriteSeeds(const char* folder) {
    filerFuzzSections[0].values = {1, 2, 3};
    filerFuzzSections[1].values = {-7};
    std::string a = std::string(folder) + "/both.kxd";
    KxSendMsg(filerFuzzFiler, KxFIRM_SAVEAS, KxFIRA_FileName, a.c_str(), KxFIRA_Sections, -1, KxTAG_END);
    filerFuzzSections[1].values.clear();
    std::string b = std::string(folder) + "/obligatory.kxd";
    KxSendMsg(filerFuzzFiler, KxFIRM_SAVEAS, KxFIRA_FileName, b.c_str(), KxFIRA_Sections, 0, KxTAG_END);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || !KxRegisterFilerClass(app)) return 1;
    if (!KxClassCreate(0, filerFuzzSectionClass, filerFuzzDispatcher, 0, KxRCA_Name, "filerfuzz", KxTAG_END))
        return 1;
    filerFuzzFiler = KxObjectCreate(KxCLID_FILER, KxTAG_END);
    void* a = KxObjectCreate(filerFuzzSectionClass, KxRA_Name, "a", KxTAG_END);
    void* b = KxObjectCreate(filerFuzzSectionClass, KxRA_Name, "b", KxTAG_END);
    if (!filerFuzzFiler || !a || !b) return 1;
    KxSendMsg(filerFuzzFiler, KxFIRM_REGISTERIFFFORMHANDLER, KxFIRA_FormId, "KxD4", KxTAG_END);
    KxSendMsg(filerFuzzFiler, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, a, KxFIRA_IffChunkId, "SECA",
              KxFIRA_Obligatory, 1, KxFIRA_ReadMth, filerFuzzRead, KxFIRA_WriteMth, filerFuzzWrite,
              KxTAG_END);
    KxSendMsg(filerFuzzFiler, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, b, KxFIRA_IffChunkId, "SECB",
              KxFIRA_ReadMth, filerFuzzRead, KxFIRA_WriteMth, filerFuzzWrite, KxTAG_END);
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) filerFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = filerFuzzPath("in");
    FILE* out = fopen(in.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    filerFuzzSections[0].values.clear();
    filerFuzzSections[1].values.clear();
    int32_t done = 0;
    if (KxSendMsg(filerFuzzFiler, KxFIRM_LOAD, KxFIRA_FileName, in.c_str(), KxFIRA_Sections, -1,
                  KxFIRA_SectionsDone, &done, KxTAG_END)) {
        std::vector<int32_t> first[2] = {filerFuzzSections[0].values, filerFuzzSections[1].values};
        std::string again = filerFuzzPath("again");
        if (!KxSendMsg(filerFuzzFiler, KxFIRM_SAVEAS, KxFIRA_FileName, again.c_str(), KxFIRA_Sections, -1,
                       KxFIRA_ProjectSave, 0, KxTAG_END))
            abort();
        filerFuzzSections[0].values.clear();
        filerFuzzSections[1].values.clear();
        if (!KxSendMsg(filerFuzzFiler, KxFIRM_LOAD, KxFIRA_FileName, again.c_str(), KxFIRA_Sections, -1,
                       KxTAG_END))
            abort();
        if (filerFuzzSections[0].values != first[0] || filerFuzzSections[1].values != first[1]) abort();
        remove(again.c_str());
    }
    remove(in.c_str());
    return 0;
}
