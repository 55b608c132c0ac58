// Fuzz target of the reader of the project's "Macros" section (see cmake/KxFuzz.cmake). A section that
// reads is written, read into a fresh executor and written again to the same bytes; macros read are
// foreign.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxmacro.h"
#include "kx/kxoops.h"

namespace {
std::string macrosFuzzPath(const char* what) {
    return std::string("/dev/shm/kxmacros-fuzz-") + what + "-" + std::to_string(getpid());
}

void* macrosFuzzExecutor() {
    void* ex = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
    if (!ex) return nullptr;
    for (const char* t : {"KxCurrentLayer", "T"})
        KxSendMsg(ex, KxMCM_REGISTERTARGET, KxMCT_TargetName, t, KxTAG_END);
    return ex;
}

bool macrosFuzzRead(void* ex, const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    if (!f) return false;
    bool ok = KxSendMsg2(ex, KxMCM_READMACROS, 1, KxRA_FileObject, f, KxTAG_END) == 1;
    KxObjectDelete(f);
    return ok;
}

bool macrosFuzzWrite(void* ex, const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    if (!f) return false;
    bool ok = KxSendMsg(ex, KxMCM_WRITEMACROS, KxRA_FileObject, f, KxTAG_END) == 1;
    KxObjectDelete(f);
    return ok;
}

std::string macrosFuzzReadAll(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// Every read macro must be foreign, so that it plays only with consent.
bool macrosFuzzAllForeign(void* ex) {
    KxList* list = nullptr;
    KxGetAttrs(ex, KxMCT_MacroList, &list, KxTAG_END);
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
        if (!reinterpret_cast<KxMacroEntry*>(n)->Foreign) return false;
    return true;
}

void macrosFuzzEvent(void* ex, const char* target, uint32_t method, KxTagItem* params) {
    KxTagItem head[] = {{KxMCT_ExecOnName, 0, reinterpret_cast<intptr_t>(target)},
                        {KxMCT_ExecMth, 0, int64_t(method)},
                        {1, 0, reinterpret_cast<intptr_t>(params)}};
    KxSendMsgA3(ex, KxMCM_ADDMACEVENT, 0, 0, head);
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writers.
void macrosFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    void* ex = macrosFuzzExecutor();
    if (!ex) return;
    macrosFuzzWrite(ex, dir + "/empty");
    KxSetAttrs(ex, KxMCT_RecordMode, 1, KxTAG_END);
    KxTagItem seven[] = {{KxMCT_ExecParam, 0, 7}, {KxMCT_ExecType, 0, KxMPT_INT}, {KxTAG_END, 0, 0}};
    macrosFuzzEvent(ex, "KxCurrentLayer", 63000, seven);
    KxSetAttrs(ex, KxMCT_RecordMode, 0, KxTAG_END);
    KxSetAttrs(ex, KxMCT_MacroName, "m", KxTAG_END);
    macrosFuzzWrite(ex, dir + "/one-event");
    double f = 1.5, v[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    KxSetAttrs(ex, KxMCT_RecordMode, 1, KxTAG_END);
    KxTagItem all[] = {{KxMCT_ExecTag, 0, 9000},
                       {KxMCT_ExecParam, 0, -5},
                       {KxMCT_ExecType, 0, KxMPT_INT},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>(&f)},
                       {KxMCT_ExecType, 0, KxMPT_FLOAT},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>("text")},
                       {KxMCT_ExecType, 0, KxMPT_STRING},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>(v)},
                       {KxMCT_ExecType, 0, KxMPT_VECTOR},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>(v)},
                       {KxMCT_ExecType, 0, KxMPT_COLOR},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>(v)},
                       {KxMCT_ExecType, 0, KxMPT_COORDSYS},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>(v)},
                       {KxMCT_ExecType, 0, KxMPT_VECTOR4},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>(v)},
                       {KxMCT_ExecType, 0, KxMPT_COLOR3},
                       {KxMCT_ExecParam, 0, reinterpret_cast<intptr_t>(v)},
                       {KxMCT_ExecType, 0, KxMPT_VECTOR2},
                       {KxMCT_ExecParam, 0, 0},
                       {KxMCT_ExecType, 0, KxMPT_OBJECT},
                       {KxMCT_ExecType, 0, 40},
                       {KxTAG_END, 0, 0}};
    macrosFuzzEvent(ex, "T", 5, all);
    KxSendMsg(ex, KxMCM_ADDMACEVENT, KxMCT_ExecOnName, "T", KxMCT_ExecEMth, "extended", KxTAG_END);
    KxSetAttrs(ex, KxMCT_RecordMode, 0, KxTAG_END);
    KxSetAttrs(ex, KxMCT_KeyName, "F5", KxTAG_END);
    KxSendMsgA3(ex, KxMCM_BIND, 0, 0, nullptr);
    KxSendMsg(ex, KxMCM_ADDBINDING, KxMCT_MacroName, "m", KxMCT_KeyName, "F5", KxTAG_END);
    macrosFuzzWrite(ex, dir + "/all-types");
    KxObjectDelete(ex);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || KxRegisterFileClass(app) != 1 || KxRegisterMacclClass(app) != 1) return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) macrosFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = macrosFuzzPath("in"), out = macrosFuzzPath("out"), again = macrosFuzzPath("again");
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return 0;
    bool written = size == 0 || fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written) return 0;
    void* ex = macrosFuzzExecutor();
    if (ex && macrosFuzzRead(ex, in)) {
        if (!macrosFuzzAllForeign(ex)) __builtin_trap();
        void* back = macrosFuzzExecutor();
        if (!macrosFuzzWrite(ex, out) || !back || !macrosFuzzRead(back, out) ||
            !macrosFuzzWrite(back, again) || macrosFuzzReadAll(out) != macrosFuzzReadAll(again))
            __builtin_trap();
        KxObjectDelete(back);
    }
    if (ex) KxObjectDelete(ex);
    unlink(in.c_str());
    unlink(out.c_str());
    unlink(again.c_str());
    return 0;
}
