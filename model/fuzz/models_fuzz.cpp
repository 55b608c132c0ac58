// Fuzz target of the thumbnail's stored form, the user channels' and the animator's records and the
// compasses' section (see cmake/KxFuzz.cmake). The first byte picks the reader for the rest: even an object
// record (a thumbnail, a user channel or an animator), odd a compass section. What reads is written and
// read back; a compass section, a user channel and an animator write again to the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kx/kxanim.h"
#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kximrgba.h"
#include "kx/kxoops.h"
#include "kx/kxusrchnids.h"
#include "fuzz_objfile.h"

namespace {
void* modelsFuzzFile(const std::string& path, const char* mode) {
    return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, mode, KxTAG_END);
}

// Reads a compass section from path into a new model; null when the read fails.
void* modelsFuzzReadCompasses(const std::string& path) {
    void* f = modelsFuzzFile(path, "rb");
    if (!f) return nullptr;
    void* m = KxObjectCreate(KxCLID_COMPASSMODEL, KxTAG_END);
    bool ok = m && KxSendMsg2(m, KxCOMPASSMODM_READCOMPASSES, 1, KxRA_FileObject, f, KxTAG_END) == 1;
    KxObjectDelete(f);
    if (!ok && m) KxObjectDelete(m);
    return ok ? m : nullptr;
}

bool modelsFuzzWriteCompasses(void* m, const std::string& path) {
    void* f = modelsFuzzFile(path, "wb");
    if (!f) return false;
    bool ok = KxSendMsg2(m, KxCOMPASSMODM_WRITECOMPASSES, 0, KxRA_FileObject, f, KxTAG_END) == 1;
    KxObjectDelete(f);
    return ok;
}

void modelsFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    void* picture = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, 2, KxDTYPEA_Height, 2, KxTAG_END);
    if (picture) KxSendMsgA3(picture, KxDTYPEM_BEGIN, 0, 0, nullptr);
    void* t = KxObjectCreate(KxCLID_THUMBNAIL, KxTHNA_UserName, "Ada", KxTHNA_Comment, "seed", KxTHNA_Image,
                             picture, KxTHNA_FramesPerSecond, 25, KxTHNA_FrameCount, 10, KxTHNA_Sections, 5,
                             KxTAG_END);
    std::string record = dir + "/thumbnail.body";
    if (t && fuzzSaveObject(t, record)) {
        std::string bytes = std::string(1, '\0') + fuzzReadFile(record);
        kxFuzzWriteFile(dir + "/thumbnail", bytes.data(), bytes.size());
        unlink(record.c_str());
    }
    if (t) KxObjectDelete(t);
    for (uint32_t clid : {KxCLID_USERFLOATCHANNEL, KxCLID_USERVECTORCHANNEL}) {
        void* ch = KxObjectCreate(clid, KxUSERCHNA_UniqueId, 1307521u, KxTAG_END);
        std::string body = dir + "/channel.body";
        if (ch && fuzzSaveObject(ch, body)) {
            std::string bytes = std::string(1, '\0') + fuzzReadFile(body);
            kxFuzzWriteFile(dir + (clid == KxCLID_USERFLOATCHANNEL ? "/userfloat" : "/uservector"),
                            bytes.data(), bytes.size());
            unlink(body.c_str());
        }
        if (ch) KxObjectDelete(ch);
    }
    double exposure = 0.5;
    void* a = KxObjectCreate(KxCLID_ANIMATOR, KxARA_Frames, 12, KxARA_FieldRendering, 1, KxARA_MotionBlur, 1,
                             KxARA_CurrentFrame, 5, KxARA_RangeLastFrame, 9, KxARA_ExposureFactor, &exposure,
                             KxTAG_END);
    std::string animBody = dir + "/animator.body";
    if (a && fuzzSaveObject(a, animBody)) {
        std::string bytes = std::string(1, '\0') + fuzzReadFile(animBody);
        kxFuzzWriteFile(dir + "/animator", bytes.data(), bytes.size());
        unlink(animBody.c_str());
    }
    if (a) KxObjectDelete(a);
    void* m = KxObjectCreate(KxCLID_COMPASSMODEL, KxTAG_END);
    if (!m) return;
    KxSendMsgA3(m, KxCOMPASSMODM_ADDCOMPASS, 0, 0, const_cast<char*>("View_A"));
    int32_t place[2] = {3, 1};
    KxSendMsgA3(m, KxCOMPASSMODM_SETCOMPASSMACRO, reinterpret_cast<intptr_t>("View_A"),
                reinterpret_cast<intptr_t>(place), const_cast<char*>("move"));
    KxSendMsgA3(m, KxCOMPASSMODM_SETCOMPASSLABEL, reinterpret_cast<intptr_t>("View_A"),
                reinterpret_cast<intptr_t>(place), const_cast<char*>("Move"));
    std::string body = dir + "/compass.body";
    if (modelsFuzzWriteCompasses(m, body)) {
        std::string bytes = "\x01" + fuzzReadFile(body);
        kxFuzzWriteFile(dir + "/compass", bytes.data(), bytes.size());
        unlink(body.c_str());
    }
    KxObjectDelete(m);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || KxRegisterFileClass(app) != 1 || KxRegisterThumbNailClass(app) != 1 ||
        KxRegisterCompassModelClass(app) != 1 || KxRegisterUserFloatChannelClass(app) != 1 ||
        KxRegisterUserVectorChannelClass(app) != 1 || KxRegisterUserColorChannelClass(app) != 1 ||
        KxRegisterAnimatorClass(app) != 1)
        return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) modelsFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& dir = kxFuzzScratch("kxmodels");
    std::string in = dir + "/in", out = dir + "/out", again = dir + "/again";
    bool compass = data[0] & 1;
    if (!kxFuzzWriteFile(in, data + 1, size - 1)) return 0;
    if (compass) {
        void* m = modelsFuzzReadCompasses(in);
        if (m && modelsFuzzWriteCompasses(m, out)) {
            void* back = modelsFuzzReadCompasses(out);
            if (!back || !modelsFuzzWriteCompasses(back, again) || fuzzReadFile(out) != fuzzReadFile(again))
                __builtin_trap();
            KxObjectDelete(back);
        }
        if (m) KxObjectDelete(m);
        return 0;
    }
    void* obj = fuzzLoadObject(in);
    if (obj && KxObjectIsOfKind(obj, KxCLID_THUMBNAIL) && fuzzSaveObject(obj, out)) {
        void* back = fuzzLoadObject(out);
        // The record stores the time of the write, so only reading back is checked.
        if (!back || !fuzzSaveObject(back, again)) __builtin_trap();
        KxObjectDelete(back);
    }
    if (obj && (KxObjectIsOfKind(obj, KxCLID_USERCHANNEL) || KxObjectIsOfKind(obj, KxCLID_ANIMATOR)) &&
        fuzzSaveObject(obj, out)) {
        void* back = fuzzLoadObject(out);
        if (!back || !fuzzSaveObject(back, again) || fuzzReadFile(out) != fuzzReadFile(again))
            __builtin_trap();
        KxObjectDelete(back);
    }
    if (obj) KxObjectDelete(obj);
    return 0;
}
