// Stored output records (outputs, raw settings, scalers, animation settings) as a project file holds
// them. A record that loads must hold only what fits its fields and write back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"
#include "kxfuzz.h"

namespace {

KxApp* outrecFuzzApp = nullptr;

void outrecFuzzSetUp() {
    if (outrecFuzzApp) return;
    outrecFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    KxRegisterFileClass(outrecFuzzApp);
    KxRegisterRawImageSettingsClass(outrecFuzzApp);
    KxRegisterRawFileSettingsClass(outrecFuzzApp);
    KxRegisterOutputScalerClass(outrecFuzzApp);
    KxRegisterAnimOutputSettingsClass(outrecFuzzApp);
    KxRegisterBmpSettingsClass(outrecFuzzApp);
}

void* outrecFuzzLoad(const std::string& name) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    if (!f) return nullptr;
    void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    return obj;
}

bool outrecFuzzSave(void* obj, const std::string& name) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    if (!f) return false;
    bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
    KxObjectDelete(f);
    return ok;
}

std::string outrecFuzzRead(const std::string& name) {
    std::string data;
    if (FILE* f = fopen(name.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
        fclose(f);
    }
    return data;
}

void outrecFuzzCheck(void* obj) {
    if (!KxObjectIsOfKind(obj, KxCLID_OUTPUT)) return;
    const char* command = nullptr;
    const char* path = nullptr;
    KxList* bindings = nullptr;
    KxGetAttrs(obj, KxOUTPA_Command, &command, KxOUTPA_Path, &path, KxOUTPA_BindingList, &bindings,
               KxTAG_END);
    kxFuzzCheck(!command || strnlen(command, 256) < 256, "the command fits its 256 bytes");
    kxFuzzCheck(!path || strnlen(path, 256) < 256, "the path fits its 256 bytes");
    for (auto* b = reinterpret_cast<KxOutputBinding*>(bindings ? bindings->head : nullptr); b && b->node.succ;
         b = reinterpret_cast<KxOutputBinding*>(b->node.succ))
        kxFuzzCheck(strlen(b->imgName) < 256 && strlen(b->rayName) < 256, "binding names fit 256 bytes");
    if (!KxObjectIsOfKind(obj, KxCLID_RAWOUTPUTSETTINGS)) return;
    KxList* channels = nullptr;
    KxGetAttrs(obj, KxRAWOSETA_ChannelList, &channels, KxTAG_END);
    for (auto* e = reinterpret_cast<KxRawChannelEntry*>(channels ? channels->head : nullptr);
         e && e->node.succ; e = reinterpret_cast<KxRawChannelEntry*>(e->node.succ))
        kxFuzzCheck(strlen(e->node.name) < 256, "channel names fit 256 bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    outrecFuzzSetUp();
    const std::string& dir = kxFuzzScratch("outrecord");
    std::string in = dir + "/in.rec", once = dir + "/once.rec", twice = dir + "/twice.rec";
    if (FILE* f = fopen(in.c_str(), "wb")) {
        if (size) fwrite(data, 1, size, f);
        fclose(f);
    }
    void* obj = outrecFuzzLoad(in);
    if (!obj) return 0;
    outrecFuzzCheck(obj);
    // What loads writes back, and that loads again to the same record.
    kxFuzzCheck(outrecFuzzSave(obj, once), "a loaded record can be written");
    KxObjectDelete(obj);
    void* again = outrecFuzzLoad(once);
    kxFuzzCheck(again != nullptr, "a written record loads");
    kxFuzzCheck(outrecFuzzSave(again, twice), "a reloaded record can be written");
    KxObjectDelete(again);
    kxFuzzCheck(outrecFuzzRead(once) == outrecFuzzRead(twice), "a record reads back to the same bytes");
    return 0;
}
