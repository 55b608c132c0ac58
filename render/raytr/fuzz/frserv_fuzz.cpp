// Fuzz target of the render server's request loop (see cmake/KxFuzz.cmake): the input is the request
// stream a client sends after the greeting, delivered as one block over a local socket pair to a server
// whose engine stands in and answers 1. Seeds in corpus/frserv are written by the network's own writers
// (KX_FUZZ_WRITE_SEEDS).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrserv.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kxfrnet.h"
#include "kxfuzz.h"

namespace {
constexpr uint32_t frservFuzzEngine = 900770;
KxApp* frservFuzzApp = nullptr;

void frservFuzzQuiet(const char*, int32_t, const char*, void*) {}

// The stand-in engine: takes every attribute and answers 1 to every frame-render message.
int64_t frservFuzzEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method == KxRM_SET && obj != cl) return 0;
    if (method >= KxFRM_RENDER && method <= 754999) return 1;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

void frservFuzzWriteRequests(void* s) {
    KxFrnWriteRequestPair(s, KxFRM_BEGINALL, 1, 2);
    KxFrnWriteClientName(s, "seed client");
    KxFrnPutLong(s, int32_t(KxRM_SET));
    int32_t xres = 64;
    double time = 0.5;
    KxTagItem attrs[] = {{KxFRA_XResol, 0, xres}, {KxFRA_Time, 0, reinterpret_cast<intptr_t>(&time)}};
    for (const KxTagItem& item : attrs)
        KxFrnWriteAttr(s, &item);
    KxFrnPutLong(s, 0);
    KxFrnWriteTexturePaths(s, KxFRM_SETTEXTUREPATHS, "/maps;/more");
    KxFrnWriteRequestValue(s, KxFRM_BEGINLIBRARY, 7);
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("ball")}, {KxTAG_END, 0, 0}};
    KxFrnWriteLibObject(s, KxCLID_FRBASEOBJECT, 3, tags);
    KxFrnWriteRequest(s, KxFRM_ENDLIBOBJECT);
    KxFrnWriteRequestValue(s, KxFRM_ENDLIBRARY, 7);
    KxFrnWriteRequest(s, KxFRM_BEGINWORLD);
    KxFrnWriteClassRequest(s, KxFRM_BEGINSURFACE, KxCLID_FRBASEOBJECT, tags);
    KxFrnWriteRequest(s, KxFRM_ENDSURFACE);
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    KxFrnWriteTransform(s, m);
    KxFrnWriteRequest(s, KxFRM_ENDTRANSFORM);
    KxFrnWriteRequest(s, KxFRM_ENDWORLD);
    KxFrnWriteRemoveTempFile(s, 0, "box_1_1.kxi");
    KxFrnChannel channels[] = {{const_cast<char*>("Color"), 4, 431, 255, 0}};
    KxFrnWriteChannelSpec(s, channels, 1);
    KxFrnWriteRequest(s, KxFRM_REFRESHIMAGES);
    KxFrnWriteRequestValue(s, KxFRM_RENDER, 0);
    KxFrnWriteRequest(s, KxFRSERVM_GETSCALING);
    KxFrnWriteRequestPair(s, KxFRM_CHECKVERSION, 1, 2);
    KxFrnWriteRequestPair(s, KxFRM_ENDALL, 1, 2);
}

void frservFuzzSeed(const char* folder, const char* name, void (*write)(void*)) {
    std::string path = std::string(folder) + "/" + name;
    void* s = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxIFFA_Native, 1,
                             KxTAG_END);
    if (!s) return;
    write(s);
    KxObjectDelete(s);
}

std::string frservFuzzBlock(const uint8_t* data, size_t size) {
    auto n = uint32_t(size);
    std::string b{char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0};
    b.append(reinterpret_cast<const char*>(data), size);
    return b;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    frservFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!frservFuzzApp) abort();
    KxAppSetErrorHandler(frservFuzzApp, frservFuzzQuiet, nullptr);
    if (KxRegisterFRServerClass(frservFuzzApp) != 1 || KxRegisterFrBaseObjectClass(frservFuzzApp) != 1)
        abort();
    if (!KxClassCreate(KxCLID_FRBASE, frservFuzzEngine, frservFuzzEngineDispatcher, 0, KxRCA_Name,
                       "fuzzengine", KxTAG_END))
        abort();
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS"))
        frservFuzzSeed(seeds, "requests", frservFuzzWriteRequests);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!frservFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    void* conn = KxObjectCreate(KxCLID_IFF, KxFIA_OpenPort, int64_t(sv[0]), KxFIA_Mode, "c", KxIFFA_Native, 1,
                                KxTAG_END);
    void* server = conn ? KxObjectCreate(KxCLID_FRSERVER, KxFRSERVA_RenderEngineType, frservFuzzEngine,
                                         KxFRSERVA_Socket, conn, KxTAG_END)
                        : nullptr;
    if (!server) {
        if (conn) KxObjectDelete(conn);
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    // The client end sends the block, then takes whatever the server answers until the run is over.
    std::atomic<bool> done{false};
    std::string block = frservFuzzBlock(data, size);
    int peer = sv[1];
    std::thread client([peer, &block, &done] {
        send(peer, block.data(), block.size(), MSG_NOSIGNAL);
        shutdown(peer, SHUT_WR);
        char sink[4096];
        while (!done) {
            pollfd p = {peer, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && recv(peer, sink, sizeof sink, MSG_DONTWAIT) == 0) break;
        }
    });
    int64_t r = KxSendMsgA3(server, KxFRSERVM_RUN, 0, 0, nullptr);
    kxFuzzCheck(r == 0 || r == 1, "a run answers 1 or 0");
    done = true;
    KxObjectDelete(conn); // the end of the connection also ends the client's reading
    client.join();
    KxObjectDelete(server);
    close(peer);
    return 0;
}
