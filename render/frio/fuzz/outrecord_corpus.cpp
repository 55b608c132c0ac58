// Writes the seed corpus of kxfuzz_outrecord from our own outputs: <this program> <corpus folder>.
#include <string>
#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
namespace {
void outrecCorpusSave(void* obj, const std::string& name) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    KxObjectDelete(obj);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string dir = argv[1];
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    KxRegisterFileClass(app);
    KxRegisterAlphaChannelClass(app);
    KxRegisterZChannelClass(app);
    KxRegisterRawImageSettingsClass(app);
    KxRegisterRawFileSettingsClass(app);
    KxRegisterOutputScalerClass(app);
    KxRegisterAnimOutputSettingsClass(app);
    KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(431));
    void* o = KxObjectCreate(KxCLID_OUTPUT, KxOUTPA_Width, 64, KxOUTPA_Height, 48, KxOUTPA_Command,
                             "conv [file] [base].png", KxOUTPA_LanguageId, 1, KxTAG_END);
    KxSendMsgA3(o, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
    outrecCorpusSave(o, dir + "/output");
    void* r = KxObjectCreate(KxCLID_RAWFILESETTINGS, KxTAG_END);
    KxSendMsgA3(r, KxRAWOSETM_ENABLECHANNEL, 4, reinterpret_cast<intptr_t>("Color"), KxArgWord(431));
    KxSendMsgA3(r, KxRAWOSETM_ENABLECHANNEL, 4, reinterpret_cast<intptr_t>("Alpha"), KxArgWord(423));
    KxSendMsgA3(r, KxRAWOSETM_ENABLECHANNEL, 2, reinterpret_cast<intptr_t>("Distance"), KxArgWord(424));
    KxSendMsgA3(r, KxOUTPM_CHANNELIDENTITYBINDINGS, 431, 0, const_cast<char*>("Color"));
    outrecCorpusSave(r, dir + "/rawfile");
    double h = 0.5;
    outrecCorpusSave(KxObjectCreate(KxCLID_OUTPUTSCALER, KxOUTSCLA_WScale, &h, KxTAG_END), dir + "/scaler");
    outrecCorpusSave(KxObjectCreate(KxCLID_ANIMOUTPUTSETTINGS, KxANIMOSETA_Frame, 12, KxTAG_END),
                     dir + "/anim");
    KxAppDelete(app);
}
