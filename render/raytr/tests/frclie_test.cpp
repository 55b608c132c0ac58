// The render client against a small in-test render server on a loopback socket that speaks the wire
// bytes: scene stream, attributes, connection kinds, texture service, rows, caustic maps, photons, cancel.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "frnettest.h"
#include "kx/kxbmp.h"
#include "kx/kxdtype.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxfrnetids.h"
#include "kx/kxmath.h"
#include "kx/kxoutrec.h"
#include "kx/kxphoton.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"

namespace {

// One accepted connection: its greeting, then the handler of its kind (none: status only).
struct FakeServer {
    using Handler = std::function<void(void* conn)>;
    int listenFd = -1;
    int port = 0;
    std::thread thread;
    std::map<int32_t, Handler> handlers;
    std::map<int32_t, int32_t> statusOf; // status answered per kind, 0 when not given
    std::mutex lock;
    std::vector<int32_t> kinds;
    std::vector<std::pair<int32_t, int32_t>> jobs;
    int connections = 0;

    bool listen(int expected) {
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listenFd, 4) != 0 || getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return false;
        port = ntohs(a.sin_port);
        thread = std::thread([this, expected] {
            std::vector<std::thread> served;
            for (int i = 0; i < expected; i++) {
                int fd = accept(listenFd, nullptr, nullptr);
                if (fd < 0) break;
                served.emplace_back([this, fd] { serve(fd); });
            }
            for (auto& t : served)
                t.join();
        });
        return true;
    }
    // Each connection on its own thread, so that a cancel connection can come while a render runs.
    void serve(int fd) {
        void* conn = KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "c", KxFIA_OpenPort, fd, KxIFFA_Native, 1,
                                    KxFIA_TimeOut, 30, KxTAG_END);
        if (!conn) return;
        KxFrnGreeting g{};
        int32_t frame = 0, job = 0;
        if (KxFrnReadGreeting(conn, &g) && KxFrnReadJob(conn, &frame, &job)) {
            int32_t status = 0;
            Handler handler;
            {
                std::lock_guard<std::mutex> hold(lock);
                kinds.push_back(g.kind);
                jobs.push_back({frame, job});
                connections++;
                if (statusOf.count(g.kind)) status = statusOf[g.kind];
                if (handlers.count(g.kind)) handler = handlers[g.kind];
            }
            KxFrnWriteStatus(conn, status);
            if (status == 0 && handler) handler(conn);
        }
        KxObjectDelete(conn);
    }
    // Every client call waits for its status, so all connections are accepted when the test gets here.
    void finish() {
        if (listenFd >= 0) shutdown(listenFd, SHUT_RDWR);
        if (thread.joinable()) thread.join();
        if (listenFd >= 0) close(listenFd);
        listenFd = -1;
    }
    ~FakeServer() { finish(); }
};

// Reads n bytes from the server end (empty on failure).
std::string take(void* conn, size_t n) {
    std::string s(n, '\0');
    if (n && !KxFrnGetBytes(conn, s.data(), int64_t(n))) return {};
    return s;
}

// Reads until the client closes; true when nothing more came.
bool drained(void* conn) {
    uint8_t b = 0;
    return KxFrnGetByte(conn, &b) == 0;
}

constexpr uint32_t standOutputClass = 900610;
constexpr uint32_t standChannelClass = 900611;
constexpr uint32_t standTargetClass = 900612;

struct StandLog {
    std::vector<int64_t> rows;     // rows given by COPYLINE
    std::vector<std::string> data; // row 0 of the raw image at each COPYLINE
    std::vector<KxPhoton> photons;
    std::vector<std::string> channels;
    int begins = 0, ends = 0;
};
StandLog standLog;

int64_t standOutput(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxOUTPM_COLLECTRAYNODES: {
        auto* n = static_cast<KxRayNode*>(KxAllocMem(sizeof(KxRayNode), KxMEMF_CLEAR));
        n->node.name = KxStrDup("Mask");
        n->clid = standChannelClass;
        n->storageType = 4;
        n->normValue = 255;
        KxAddTail(static_cast<KxList*>(args), n);
        return 1;
    }
    case KxOUTPM_BEGIN: standLog.begins++; return 1;
    case KxOUTPM_END: standLog.ends++; return 1;
    case KxOUTPM_COPYLINE: {
        std::string row(3, '\0');
        KxSendMsgA3(args, KxDTYPEM_GETROWRAW, 0, 0, row.data());
        standLog.rows.push_back(p2);
        standLog.data.push_back(row);
        return 1;
    }
    case KxRM_SET: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t standChannel(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_GETCLATTR) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxCHCA_SubCount && item->value) *reinterpret_cast<int32_t*>(item->value) = 1;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t standTarget(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == standTargetClass * 1000) {
        standLog.photons.push_back(*static_cast<KxPhoton*>(args));
        return 1;
    }
    if (method == standTargetClass * 1000 + 1) {
        standLog.channels.push_back(reinterpret_cast<const char*>(p1));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class FrclieTest : public FrnetTest {
  protected:
    void SetUp() override {
        FrnetTest::SetUp();
        ASSERT_EQ(KxRegisterFRClientClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, standOutputClass, standOutput, 0, KxRCA_Name, "standout", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(0, standChannelClass, standChannel, 0, KxRCA_Name, "standch", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(0, standTargetClass, standTarget, 0, KxRCA_Name, "standtg", KxTAG_END),
                  nullptr);
        standLog = {};
    }
    void TearDown() override {
        if (client_) KxObjectDelete(client_);
        server_.finish();
        FrnetTest::TearDown();
    }
    void* client() {
        std::string host = "127.0.0.1:" + std::to_string(server_.port);
        client_ = KxObjectCreate(KxCLID_FRCLIENT, KxFRCLIA_HostName, host.c_str(), KxTAG_END);
        return client_;
    }
    void* client_ = nullptr;
    FakeServer server_;
};

TEST_F(FrclieTest, SceneStreamArrivesAsTheWireBytes) {
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[3] = 5;
    Wire want;
    want.L(754049).L(3).L(9).L(4).L(754509).L(64).L(754510).L(48).L(0).L(754004);
    want.L(754008).L(761).L(513).S("ball").L(0).L(754022);
    for (double v : m.m)
        want.F(v);
    want.L(754023).L(754062).C("/maps").L(754005).L(754050).L(3).L(9);
    std::string got;
    bool closed = false;
    server_.handlers[KxFRNET_KINDJOB] = [&](void* conn) {
        got = take(conn, want.b.size());
        closed = drained(conn);
    };
    ASSERT_TRUE(server_.listen(2)); // the job, then the release at deletion
    void* c = client();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_BEGINALL, 3, 0, KxArgWord(9)), 1);
    KxSetAttrs(c, KxFRA_XResol, 64, KxFRA_YResol, 48, KxFRA_ThreadCount, 4, KxFRCLIA_Ordnum, 2, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_BEGINWORLD, 0, 0, nullptr), 1);
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("ball")}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_BEGINSURFACE, KxCLID_FRBASEOBJECT, 0, tags), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_BEGINTRANSFORM, 0, 0, &m), 1);
    KxMATRIX top;
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_GETTRANSFORM, 0, 0, &top), 1);
    EXPECT_EQ(top.m[3], 5.0);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_ENDTRANSFORM, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_SETTEXTUREPATHS, 0, 0, const_cast<char*>("/maps")), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_SETTEXTUREPATHS, 0, 0, const_cast<char*>("")), 1)
        << "an empty text is not sent";
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_ENDWORLD, 0, 0, nullptr), 1);
    KxSendMsgA3(c, KxFRM_ENDALL, 3, 0, KxArgWord(9));
    int32_t x = 0, timeOut = 0;
    KxGetAttrs(c, KxFRA_XResol, &x, KxFRCLIA_ConnectTimeOut, &timeOut, KxTAG_END);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(timeOut, 60);
    KxObjectDelete(c);
    client_ = nullptr;
    server_.finish();
    EXPECT_EQ(got, want.b);
    EXPECT_TRUE(closed) << "ENDALL closes the connection";
    EXPECT_EQ(server_.kinds, (std::vector<int32_t>{KxFRNET_KINDJOB, KxFRNET_KINDRELEASE}))
        << "a client deleted after BEGINWORLD releases the job's scene";
    EXPECT_EQ(server_.jobs[1], (std::pair<int32_t, int32_t>{3, 9}));
}

TEST_F(FrclieTest, RefusedStatusIsReportedWithItsText) {
    server_.statusOf[KxFRNET_KINDJOB] = 8;
    ASSERT_TRUE(server_.listen(1));
    void* c = client();
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_BEGINALL, 1, 0, KxArgWord(2)), 0);
    server_.finish();
    EXPECT_TRUE(reported("Server side error All servers in use"));
}

TEST_F(FrclieTest, TextureServiceServesOnlyTheSceneImages) {
    ASSERT_EQ(KxRegisterBmpClass(app_), 1);
    // One 24-bit pixel: the image loader finds only files it can read.
    const std::string bmp = Wire()
                                .T("BM")
                                .L(58)
                                .L(0)
                                .L(54)
                                .L(40)
                                .L(1)
                                .L(1)
                                .W(1)
                                .W(24)
                                .L(0)
                                .L(4)
                                .L(2835)
                                .L(2835)
                                .L(0)
                                .L(0)
                                .B(0)
                                .B(0)
                                .B(255)
                                .B(0)
                                .b;
    std::string image = path_ + "-wood.bmp";
    {
        std::ofstream out(image, std::ios::binary);
        out << bmp;
    }
    std::vector<std::pair<std::string, std::string>> answers; // name, bytes received
    server_.handlers[KxFRNET_KINDJOB] = [&](void* conn) {
        int32_t id = 0;
        // BEGINALL, the library object with the image, then the refresh.
        while (KxFrnGetLong(conn, &id) && id != int32_t(KxFRM_REFRESHIMAGES)) {
        }
        for (const std::string& name : {image, std::string("/etc/passwd"), std::string("../other.bmp")}) {
            KxFrnWriteTextureRequest(conn, name.c_str(), nullptr);
            uint64_t size = 0;
            KxFrnReadTextureSize(conn, 1 << 20, &size);
            answers.push_back({name, take(conn, size_t(size))});
        }
        KxFrnWriteTextureEnd(conn);
        drained(conn);
    };
    ASSERT_TRUE(server_.listen(1));
    void* c = client();
    ASSERT_EQ(KxSendMsgA3(c, KxFRM_BEGINALL, 1, 0, KxArgWord(2)), 1);
    KxTagItem tags[] = {{KxRMPBMA_BitmapName, 0, reinterpret_cast<intptr_t>(image.c_str())},
                        {KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendMsgA3(c, KxFRM_BEGINLIBOBJECT, KxCLID_FRBASEOBJECT, 7, tags), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRCLIM_REFRESHIMAGES, 0, 0, nullptr), 1);
    KxObjectDelete(c);
    client_ = nullptr;
    server_.finish();
    std::remove(image.c_str());
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].second, bmp);
    EXPECT_EQ(answers[1].second, "") << "a file outside the scene is answered with size 0";
    EXPECT_EQ(answers[2].second, "");
    EXPECT_TRUE(reported("asked for '/etc/passwd', which is no image of the scene"));
}

TEST_F(FrclieTest, RenderCycleBringsRowsIntoTheOutputs) {
    std::string spec;
    int32_t request = 0, box = 0, secondRequest = 0, secondBox = 0;
    server_.handlers[KxFRNET_KINDRENDER] = [&](void* conn) {
        int32_t id = 0;
        KxFrnGetLong(conn, &id);
        if (id != int32_t(KxFRM_REFRESHIMAGES)) return;
        KxFrnWriteTextureEnd(conn);
        KxFrnGetLong(conn, &id);
        if (id != int32_t(KxFRSERVM_SPECOUTPUT)) return;
        spec = take(conn, Wire().L(1).S("Mask").L(4).L(0).L(255).B(0).b.size());
        KxFrnGetLong(conn, &request);
        KxFrnGetLong(conn, &box);
        KxFrnPutBytes(conn, "abcdef", 6); // two rows of three bytes
        KxFrnFlush(conn);
        // The second box on the same connection: no refresh, no channel list, only the request.
        KxFrnGetLong(conn, &secondRequest);
        KxFrnGetLong(conn, &secondBox);
        KxFrnPutBytes(conn, "ghijkl", 6);
        KxFrnFlush(conn);
        drained(conn);
    };
    ASSERT_TRUE(server_.listen(1));
    void* c = client();
    void* output = KxObjectCreate(standOutputClass, KxTAG_END);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(KxSendMsgA3(c, KxFRM_REGISTEROUTPUT, 0, 0, output), 0);
    KxSetAttrs(c, KxFRA_XResol, 3, KxFRA_YResol, 2, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_RENDER, 0, 0, KxArgWord(5)), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_POSTPROCESS, 0, 0, KxArgWord(6)), 1);
    KxObjectDelete(c);
    client_ = nullptr;
    server_.finish();
    EXPECT_EQ(spec, Wire().L(1).S("Mask").L(4).L(int32_t(standChannelClass)).L(255).B(0).b);
    EXPECT_EQ(request, int32_t(KxFRM_RENDER));
    EXPECT_EQ(box, 5);
    EXPECT_EQ(secondRequest, int32_t(KxFRM_POSTPROCESS));
    EXPECT_EQ(secondBox, 6);
    EXPECT_EQ(standLog.rows, (std::vector<int64_t>{0, 1, 0, 1}));
    EXPECT_EQ(standLog.data, (std::vector<std::string>{"abc", "def", "ghi", "jkl"}));
    EXPECT_EQ(standLog.begins, 2);
    EXPECT_EQ(standLog.ends, 2);
    EXPECT_EQ(server_.kinds, (std::vector<int32_t>{KxFRNET_KINDRENDER}));
}

TEST_F(FrclieTest, CancelBeforeTheRenderAnswers2AndSendsTheCancelTwice) {
    std::vector<int32_t> ids;
    server_.handlers[KxFRNET_KINDRENDER] = [&](void* conn) {
        int32_t id = 0;
        while (KxFrnGetLong(conn, &id))
            ids.push_back(id);
    };
    ASSERT_TRUE(server_.listen(1));
    void* c = client();
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_CANCEL, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_RENDER, 0, 0, KxArgWord(1)), 2);
    KxObjectDelete(c);
    client_ = nullptr;
    server_.finish();
    EXPECT_EQ(ids, (std::vector<int32_t>{int32_t(KxFRM_CANCEL), int32_t(KxFRM_CANCEL)}));
}

TEST_F(FrclieTest, CausticMapsAddUpOnlyIntoMapsOfTheSameSize) {
    server_.handlers[KxFRNET_KINDRENDER] = [&](void* conn) {
        int32_t id = 0;
        KxFrnGetLong(conn, &id);
        const double one[3] = {1, 2, 3}, two[6] = {9, 9, 9, 9, 9, 9};
        KxFrnWriteCausticMap(conn, "glass", 1, 1, one);
        KxFrnWriteCausticMap(conn, "small", 2, 1, two);
        KxFrnWriteCausticMap(conn, "fresh", 1, 1, one);
        KxFrnWriteCausticMapEnd(conn);
        drained(conn);
    };
    ASSERT_TRUE(server_.listen(1));
    void* c = client();
    ASSERT_EQ(KxSendMsgA3(c, KxFRCLIM_CONNECT, 0, 0, nullptr), 1);
    KxList maps;
    KxNewList(&maps);
    for (const char* name : {"glass", "small"}) {
        auto* map = static_cast<KxCausticsMap*>(KxAllocMem(sizeof(KxCausticsMap), KxMEMF_CLEAR));
        map->node.name = KxStrDup(name);
        map->width = map->height = 1;
        map->rgb = static_cast<double*>(KxAllocMem(24, KxMEMF_CLEAR));
        map->rgb[0] = 10;
        KxAddTail(&maps, map);
    }
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_COLLECTCAUSTICSMAPS, 0, 0, &maps), 1);
    auto* glass = static_cast<KxCausticsMap*>(KxFindName(&maps, "glass"));
    auto* small = static_cast<KxCausticsMap*>(KxFindName(&maps, "small"));
    auto* fresh = static_cast<KxCausticsMap*>(KxFindName(&maps, "fresh"));
    ASSERT_TRUE(glass && small && fresh);
    EXPECT_EQ(glass->rgb[0], 11.0);
    EXPECT_EQ(glass->rgb[2], 3.0);
    EXPECT_EQ(small->rgb[0], 10.0) << "a larger map is not merged into a smaller one";
    EXPECT_EQ(small->width, 1);
    EXPECT_EQ(fresh->rgb[1], 2.0);
    EXPECT_EQ(reinterpret_cast<KxCausticsMap*>(maps.head), fresh) << "a new map comes at the head";
    EXPECT_TRUE(reported("does not match"));
    KxFreeCausticsMaps(&maps);
}

TEST_F(FrclieTest, PhotonsAndPostChannelsReachTheTarget) {
    server_.handlers[KxFRNET_KINDRENDER] = [&](void* conn) {
        int32_t id = 0;
        KxFrnGetLong(conn, &id);
        KxPhoton p{};
        p.pos[1] = 2.5f;
        p.phi = 9;
        KxFrnWritePhotonCount(conn, 2);
        KxFrnWritePhoton(conn, &p);
        KxFrnWritePhoton(conn, &p);
        KxFrnFlush(conn);
        KxFrnGetLong(conn, &id);
        KxFrnWritePostChannel(conn, 431, "Color", 4, 255, 0);
        KxFrnWritePostChannelEnd(conn);
        KxFrnGetLong(conn, &id);
        KxFrnWritePhotonCount(conn, KxFRNET_MAXPHOTONS + 1);
        drained(conn);
    };
    ASSERT_TRUE(server_.listen(1));
    void* c = client();
    void* target = KxObjectCreate(standTargetClass, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(c, KxFRCLIM_CONNECT, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_ENUMPHOTONS, reinterpret_cast<intptr_t>(target), standTargetClass * 1000,
                          nullptr),
              1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_ENUMPOSTCHANNELS, reinterpret_cast<intptr_t>(target), 0,
                          KxArgWord(standTargetClass * 1000 + 1)),
              1);
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_ENUMPHOTONS, reinterpret_cast<intptr_t>(target), standTargetClass * 1000,
                          nullptr),
              0)
        << "a photon count above the bound drops the connection";
    KxObjectDelete(c);
    client_ = nullptr;
    server_.finish();
    KxObjectDelete(target);
    ASSERT_EQ(standLog.photons.size(), 2u);
    EXPECT_EQ(standLog.photons[1].pos[1], 2.5f);
    EXPECT_EQ(standLog.photons[1].phi, 9);
    EXPECT_EQ(standLog.channels, (std::vector<std::string>{"Color"}));
    EXPECT_TRUE(reported("photon count"));
}

TEST_F(FrclieTest, CancelWhileRowsArriveOpensACancelConnection) {
    std::atomic<bool> cancelled{false}, requested{false};
    server_.handlers[KxFRNET_KINDRENDER] = [&](void* conn) {
        int32_t id = 0, n = 0;
        KxFrnGetLong(conn, &id);
        KxFrnWriteTextureEnd(conn);
        FrnArena arena;
        KxFrnChannel channel{};
        // The output channel list, then the render request; no rows come until the cancel.
        if (!KxFrnGetLong(conn, &id) || !KxFrnReadChannelCount(conn, &n) || n != 1 ||
            !KxFrnReadChannel(conn, &arena.alloc, &channel) || !KxFrnGetLong(conn, &id) ||
            !KxFrnGetLong(conn, &n))
            return;
        requested = true;
        while (!cancelled)
            std::this_thread::yield();
    };
    server_.handlers[KxFRNET_KINDCANCEL] = [&](void*) { cancelled = true; };
    ASSERT_TRUE(server_.listen(4));
    void* c = client();
    KxSetAttrs(c, KxFRA_XResol, 2, KxFRA_YResol, 1, KxTAG_END);
    void* output = KxObjectCreate(standOutputClass, KxTAG_END);
    ASSERT_NE(KxSendMsgA3(c, KxFRM_REGISTEROUTPUT, 0, 0, output), 0);
    std::atomic<int64_t> answer{-1};
    std::thread render([&] { answer = KxSendMsgA3(c, KxFRM_RENDER, 0, 0, KxArgWord(3)); });
    while (!requested && answer == -1)
        std::this_thread::yield();
    // Rows are awaited: the cancel goes through a connection of its own (from here or from the cycle).
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_CANCEL, 0, 0, nullptr), 1);
    render.join();
    EXPECT_EQ(answer, 2);
    KxObjectDelete(c);
    client_ = nullptr;
    server_.finish();
    EXPECT_TRUE(cancelled);
}

TEST_F(FrclieTest, HostNameWithAPortOverridesThePortAttribute) {
    ASSERT_TRUE(server_.listen(1));
    std::string host = "127.0.0.1:" + std::to_string(server_.port);
    client_ = KxObjectCreate(KxCLID_FRCLIENT, KxFRCLIA_HostName, host.c_str(), KxFRCLIA_RenderPort, 1,
                             KxFRCLIA_ConnectTimeOut, 10, KxTAG_END);
    ASSERT_NE(client_, nullptr);
    EXPECT_EQ(KxSendMsgA3(client_, KxFRCLIM_CONNECT, 0, 0, nullptr), 1);
    int32_t port = 0, timeOut = 0;
    KxGetAttrs(client_, KxFRCLIA_RenderPort, &port, KxFRCLIA_ConnectTimeOut, &timeOut, KxTAG_END);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(timeOut, 60) << "a time-out below 60 is raised at the first connect";
    KxObjectDelete(client_);
    client_ = nullptr;
    server_.finish();
    EXPECT_EQ(server_.kinds, (std::vector<int32_t>{KxFRNET_KINDRENDER}));
}

} // namespace

namespace {

// Without a connection the queries report and answer 0; nothing is written anywhere.
TEST_F(FrclieTest, QueriesWithoutAConnectionReport) {
    client_ = KxObjectCreate(KxCLID_FRCLIENT, KxFRCLIA_HostName, "nowhere", KxTAG_END);
    ASSERT_NE(client_, nullptr);
    double sx = 0, sy = 0;
    EXPECT_EQ(KxSendMsgA3(client_, KxFRM_GETSCALING, reinterpret_cast<intptr_t>(&sx), 0, &sy), 0);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    EXPECT_TRUE(reported("No file to read scaling data"));
    EXPECT_EQ(KxSendMsgA3(client_, KxFRM_NEXTCAUSTICS, 0, 0, nullptr), 0);
    EXPECT_TRUE(reported("No file for map rendering"));
    int32_t count = -1;
    KxGetAttrs(client_, KxFRA_PhotonCount, &count, KxTAG_END);
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(reported("No file to read photon count"));
    EXPECT_EQ(KxSendMsgA3(client_, KxFRM_ENDTRANSFORM, 0, 0, nullptr), 0);
    EXPECT_TRUE(reported("Error in transformation handling of 'nowhere'"));
    KxMATRIX m;
    EXPECT_EQ(KxSendMsgA3(client_, KxFRM_GETTRANSFORM, 0, 0, &m), 0);
    EXPECT_EQ(m.m[0], 1.0) << "the identity without an open transform";
    EXPECT_EQ(KxSendMsgA3(client_, KxFRM_ENDOUTPUT, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(client_, KxFRM_SETTEXTUREPATHS, 0, 0, const_cast<char*>("/p")), 0);
}

} // namespace
