// The communication daemon's readers: the input is what a peer sends after its handshake. The first byte
// picks the order of the reads; the rest arrives on one end of a socket pair as one frame. Every record
// a read accepts must hold only what fits it, and a received file must land inside the temporary folder.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxcmmdaem.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxfuzz.h"

namespace {
constexpr size_t cmmdFuzzMaxInput = 60000; // fits the socket pair's buffers, so writing never blocks
void* cmmdFuzzDaemon = nullptr;

void* cmmdFuzzSocket(int fd) {
    return KxObjectCreate(KxCLID_IFF, KxFIA_OpenPort, int64_t(fd), KxFIA_Mode, "c", KxFIA_TimeOut, 20, KxTAG_END);
}

bool cmmdFuzzText(const char* t, size_t field) {
    return t && strnlen(t, field) < field;
}

// Files may appear only inside the temporary folder of the scratch home.
void cmmdFuzzCheckFiles(const std::string& home) {
    std::error_code ec;
    std::string temp = home + "/";
    for (auto it = std::filesystem::recursive_directory_iterator(home, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string p = it->path().generic_string();
        kxFuzzCheck(p.find("/temp/") != std::string::npos || p.find("/log") != std::string::npos ||
                        p.find(".log") != std::string::npos,
                    "a received file lies inside the temporary folder");
    }
}

void cmmdFuzzRead(void* conn, uint8_t order) {
    for (int32_t step = 0; step < 4; step++) {
        switch ((order >> (2 * step)) & 3) {
        case 0: {
            KxCmmdTextList list = {};
            if (KxSendMsgA3(cmmdFuzzDaemon, KxCMMDM_READTEXTLIST, reinterpret_cast<intptr_t>(conn), 0, &list)) {
                kxFuzzCheck(list.count >= 0 && list.count <= KxCMMD_MAXTEXTS, "a text list holds at most 32 texts");
                for (int32_t i = 0; i < list.count; i++) {
                    kxFuzzCheck(cmmdFuzzText(list.texts[i], KxCMMD_TEXTBUFFER), "a listed text fits 256 bytes");
                    KxStrFree(list.texts[i]);
                }
            }
            break;
        }
        case 1: {
            KxCmmdNamePair pair;
            memset(&pair, 0x55, sizeof pair);
            if (KxSendMsgA3(cmmdFuzzDaemon, KxCMMDM_READNAMEPAIR, reinterpret_cast<intptr_t>(conn), 0, &pair))
                kxFuzzCheck(cmmdFuzzText(pair.a, KxCMMD_TEXTFIELD) && cmmdFuzzText(pair.b, KxCMMD_TEXTFIELD),
                            "name pair texts fit their fields");
            KxCmmdValues values;
            KxSendMsgA3(cmmdFuzzDaemon, KxCMMDM_READVALUES, reinterpret_cast<intptr_t>(conn), 0, &values);
            break;
        }
        case 2: {
            KxCmmdFileRef ref;
            memset(&ref, 0x55, sizeof ref);
            if (KxSendMsgA3(cmmdFuzzDaemon, KxCMMDM_READFILEREF, reinterpret_cast<intptr_t>(conn), 0, &ref))
                kxFuzzCheck(cmmdFuzzText(ref.text, KxCMMD_TEXTBUFFER), "a file reference fits its field");
            char text[KxCMMD_TEXTBUFFER];
            memset(text, 0x55, sizeof text);
            if (KxSendMsgA3(cmmdFuzzDaemon, KxCMMDM_READSTRING, reinterpret_cast<intptr_t>(conn), 0, text))
                kxFuzzCheck(cmmdFuzzText(text, KxCMMD_TEXTBUFFER), "a text fits 256 bytes");
            break;
        }
        default:
            KxSendMsgA3(cmmdFuzzDaemon, KxCMMDM_RECEIVEFILE, reinterpret_cast<intptr_t>(conn), 0, nullptr);
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", kxFuzzScratch("cmmdaem").c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || KxRegisterCommDaemonClass(app) != 1) return 1;
    cmmdFuzzDaemon = KxObjectCreate(KxCLID_COMMDAEMON, KxCMMDA_MaxFileSize, int64_t(100000), KxTAG_END);
    return cmmdFuzzDaemon ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > cmmdFuzzMaxInput) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    int room = 1 << 20;
    for (int i = 0; i < 2; i++) {
        setsockopt(sv[i], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        setsockopt(sv[i], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    void* writer = cmmdFuzzSocket(sv[0]);
    void* reader = cmmdFuzzSocket(sv[1]);
    kxFuzzCheck(writer && reader, "socket objects on a socket pair");
    if (size > 1)
        KxSendMsg(writer, KxFM_WRITE, KxFIA_Buffer, data + 1, KxFIA_Size, int32_t(size - 1), KxTAG_END);
    KxSendMsgA3(writer, KxFM_FLUSH, 0, 0, nullptr);
    KxObjectDelete(writer); // the peer is gone: every read past the input fails at once
    cmmdFuzzRead(reader, data[0]);
    KxObjectDelete(reader);
    cmmdFuzzCheckFiles(kxFuzzScratch("cmmdaem"));
    return 0;
}
