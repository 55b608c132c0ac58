// The render server over hand-made byte streams: the allow-list before any job data, the job folder
// (temporary files, received textures), bounded wire lengths and how long decoded values live.
#include <arpa/inet.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrnetids.h"
#include "kx/kxfreng.h"
#include "kx/kxfrserv.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kxfrnet.h"
#include "kxtest.h"

namespace {
namespace fs = std::filesystem;

constexpr uint32_t recEngineClass = 900760; // stands in for the engine: records and answers 1
constexpr uint32_t strObjectClass = 900761; // reads every tag of its lists as a string

struct EngineCall {
    uint32_t method;
    int64_t p1, p2;
    std::string text;            // the name of KxFRM_REMOVETEMPFILE
    const char* value = nullptr; // first string of a decoded tag list
};
std::vector<EngineCall> engineCalls;
void* refreshServer = nullptr;         // the server the stand-in engine asks for textures
std::vector<std::string> refreshNames; // names it asks for on KxFRM_REFRESHIMAGES
std::vector<int64_t> refreshAnswers;

std::vector<KxTagItem> engineSets; // items of every KxRM_SET the engine received
int64_t renderAnswer = 1;          // the stand-in engine's answer to KxFRM_RENDER

int64_t recEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_SET && obj != cl) {
        for (auto* t = static_cast<KxTagItem*>(args); t && t->tag != KxTAG_END; t++)
            engineSets.push_back(*t);
        return 0; // every item taken
    }
    if (method < KxFRM_RENDER || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    EngineCall call{method, p1, p2, {}, nullptr};
    if (method == KxFRM_REMOVETEMPFILE && args) call.text = static_cast<const char*>(args);
    if ((method == KxFRM_BEGINLIBOBJECT || method == KxFRM_BEGINLEVEL) && args) {
        auto* tags = static_cast<KxTagItem*>(args);
        if (tags[0].tag) call.value = reinterpret_cast<const char*>(tags[0].value);
    }
    engineCalls.push_back(call);
    if (method == KxFRM_RENDER) return renderAnswer;
    if (method == KxFRM_GETSCALING) {
        if (p1) *reinterpret_cast<double*>(p1) = 2.0;
        if (args) *static_cast<double*>(args) = 0.5;
    }
    if (method == KxFRM_REFRESHIMAGES && refreshServer)
        for (const std::string& n : refreshNames)
            refreshAnswers.push_back(KxSendMsgA3(refreshServer, KxFRSERVM_REFRESHIMAGE,
                                                 reinterpret_cast<intptr_t>(n.c_str()), 0, nullptr));
    return 1;
}

int64_t strObjectDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxFRBOCM_READTAG)
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRINGTAG, p1, p2, args);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// ---- hand-made stream pieces (the client's order: little-endian) ----

std::string le32(int32_t v) {
    std::string s(4, 0);
    memcpy(s.data(), &v, 4);
    return s;
}
std::string req(uint32_t id) {
    return le32(int32_t(id));
}
std::string text(const std::string& t) {
    return le32(int32_t(t.size())) + t;
}
// One plain block of the framed stream.
std::string block(const std::string& data) {
    auto n = uint32_t(data.size());
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n), 0} + data;
}

bool rawRead(int fd, void* to, size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        ssize_t got = recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

// Everything the server sent until it closed its end, blocks unpacked (all plain: replies are small).
std::string readAll(int fd) {
    std::string out;
    unsigned char h[5];
    while (rawRead(fd, h, 5)) {
        uint32_t n = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
        std::string data(n, 0);
        if (!rawRead(fd, data.data(), n)) break;
        out += data;
    }
    return out;
}

std::string jobFolder() {
    char folder[KxFILE_NAMESIZE] = {};
    KxAppConfigUserFileName(nullptr, folder, "temp", nullptr);
    return folder;
}

class FrServer : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keep, &reports_);
        ASSERT_EQ(KxRegisterFRServerClass(app_), 1);
        ASSERT_EQ(KxRegisterFrBaseObjectClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_FRBASE, recEngineClass, recEngineDispatcher, 0, KxRCA_Name,
                                "recengine", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_FRBASEOBJECT, strObjectClass, strObjectDispatcher, 0, KxRCA_Name,
                                "strobject", KxTAG_END),
                  nullptr);
        engineCalls.clear();
        engineSets.clear();
        refreshNames.clear();
        refreshAnswers.clear();
        refreshServer = nullptr;
        fs::create_directories(jobFolder());
    }
    void TearDown() override {
        if (server_) KxObjectDelete(server_);
        if (conn_) KxObjectDelete(conn_);
        if (peer_ >= 0) close(peer_);
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keep(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    bool reported(const std::string& part) const {
        for (const auto& r : reports_)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    // A server with the stand-in engine on one end of a local socket pair.
    void makeServer(const char* allow = nullptr, int64_t maxTexture = KxFRSERV_DEFAULTMAXTEXTURE,
                    uint32_t engineType = recEngineClass) {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        conn_ = KxObjectCreate(KxCLID_IFF, KxFIA_OpenPort, int64_t(sv[0]), KxFIA_Mode, "c", KxIFFA_Native, 1,
                               KxTAG_END);
        ASSERT_NE(conn_, nullptr);
        peer_ = sv[1];
        server_ =
            KxObjectCreate(KxCLID_FRSERVER, KxFRSERVA_RenderEngineType, engineType, KxFRSERVA_Socket, conn_,
                           KxFRSERVA_AllowedClients, allow, KxFRSERVA_MaxTextureSize, maxTexture, KxTAG_END);
        ASSERT_NE(server_, nullptr);
        refreshServer = server_;
        engineCalls.clear(); // the socket output registered at creation
    }
    // Sends the requests as one block (then the further blocks), closes the sending side unless asked not
    // to, and runs the loop; the sender is a thread of its own, so that no socket buffer limits the size.
    int64_t run(const std::string& requests, bool close = true, const std::string& after = {}) {
        std::string b = block(requests) + after;
        int fd = peer_;
        std::thread sender([fd, b, close] {
            send(fd, b.data(), b.size(), MSG_NOSIGNAL);
            if (close) shutdown(fd, SHUT_WR);
        });
        int64_t r = KxSendMsgA3(server_, KxFRSERVM_RUN, 0, 0, nullptr);
        sender.join();
        return r;
    }
    std::vector<EngineCall> calls(uint32_t method) const {
        std::vector<EngineCall> out;
        for (const EngineCall& c : engineCalls)
            if (c.method == method) out.push_back(c);
        return out;
    }
    KxApp* app_ = nullptr;
    void* server_ = nullptr;
    void* conn_ = nullptr;
    int peer_ = -1;
    std::vector<std::string> reports_;
};
} // namespace

TEST_F(FrServer, RegistersAsTheFrameRenderServer) {
    EXPECT_EQ(KxRegisterFRServerClass(app_), 1) << "a second registration answers 1";
    KxClass* cl = KxClassFind(KxCLID_FRSERVER);
    ASSERT_NE(cl, nullptr);
    EXPECT_TRUE(KxClassFind(KxCLID_FRENGINE));
    makeServer();
    void* engine = nullptr;
    int32_t port = 0;
    KxGetAttrs(server_, KxFRSERVA_RenderEngine, &engine, KxFRSERVA_RenderPort, &port, KxTAG_END);
    EXPECT_NE(engine, nullptr);
    EXPECT_EQ(port, 10050);
}

// ---- the allow-list ----

TEST_F(FrServer, PeerNotOnTheListIsRefusedBeforeAnyJobData) {
    makeServer("10.0.0.0/8");
    int64_t r = run(req(KxFRM_BEGINALL) + le32(7) + le32(3) + req(KxFRM_BEGINWORLD), false);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(engineCalls.empty()) << "nothing of the job reached the engine";
    EXPECT_EQ(readAll(peer_), le32(1)) << "status 1, then the connection closed";
    EXPECT_TRUE(reported("Invalid client name"));
    EXPECT_TRUE(reported("local")) << "the log names the peer";
}

TEST_F(FrServer, ListedOrLocalPeerIsServed) {
    for (const char* allow : {static_cast<const char*>(nullptr), "10.0.0.0/8 localhost"}) {
        makeServer(allow);
        EXPECT_EQ(run(req(KxFRM_BEGINALL) + le32(7) + le32(3) + req(KxFRM_ENDALL) + le32(7) + le32(3)), 1);
        ASSERT_EQ(calls(KxFRM_BEGINALL).size(), 1u);
        EXPECT_EQ(calls(KxFRM_BEGINALL)[0].p1, 7);
        KxObjectDelete(server_);
        KxObjectDelete(conn_);
        close(peer_);
        server_ = conn_ = nullptr;
        peer_ = -1;
        engineCalls.clear();
    }
}

TEST_F(FrServer, LoopbackPeerCheckedAgainstTheList) {
    void* listener =
        KxObjectCreate(KxCLID_IFF, KxFIA_HostName, "127.0.0.1", KxFIA_Mode, "s", KxFIA_TcpPort, 0, KxTAG_END);
    ASSERT_NE(listener, nullptr);
    int32_t port = 0;
    KxGetAttrs(listener, KxFIA_TcpPort, &port, KxTAG_END);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(uint16_t(port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(KxSendMsgA3(listener, KxFM_ACCEPTSOCKET, 0, 0, nullptr), 1);
    server_ = KxObjectCreate(KxCLID_FRSERVER, KxFRSERVA_RenderEngineType, recEngineClass, KxFRSERVA_Socket,
                             listener, KxFRSERVA_AllowedClients, "192.168.1.0/24", KxTAG_END);
    ASSERT_NE(server_, nullptr);
    engineCalls.clear();
    std::string b = block(req(KxFRM_BEGINALL) + le32(1) + le32(2));
    send(fd, b.data(), b.size(), MSG_NOSIGNAL);
    EXPECT_EQ(KxSendMsgA3(server_, KxFRSERVM_RUN, 0, 0, nullptr), 0);
    EXPECT_TRUE(engineCalls.empty());
    EXPECT_EQ(readAll(fd), le32(1));
    EXPECT_TRUE(reported("127.0.0.1"));
    char peer[KxFILE_PEERSIZE] = "x";
    KxGetAttrs(listener, KxFIA_PeerAddress, peer, KxTAG_END);
    EXPECT_STREQ(peer, "") << "the accepted connection was closed, the listener kept";
    close(fd);
    KxObjectDelete(server_);
    server_ = nullptr;
    KxObjectDelete(listener);
}

// ---- temporary files ----

TEST_F(FrServer, RemoveTempFileHandsOnOnlyTheLastComponent) {
    struct Case {
        std::string name;
        const char* forwarded; // null: nothing reaches the engine
    } cases[] = {
        {"box_1_2.kxi", "box_1_2.kxi"},
        {"/etc/passwd", "passwd"},
        {"../../outside.kxi", "outside.kxi"},
        {"C:\\render\\box_3_3.kxi", "box_3_3.kxi"},
        {"..", nullptr},
        {"sub/.", nullptr},
    };
    makeServer();
    std::string requests;
    for (const Case& c : cases)
        requests += req(KxFRM_REMOVETEMPFILE) + le32(5) + le32(int32_t(c.name.size() + 1)) + c.name + '\0';
    requests += req(KxFRM_REMOVETEMPFILE) + le32(5) + le32(0); // an empty name: nothing
    EXPECT_EQ(run(requests), 1) << "refused names do not end the run";
    std::vector<std::string> got;
    for (const EngineCall& c : calls(KxFRM_REMOVETEMPFILE)) {
        EXPECT_EQ(c.p1, 5);
        got.push_back(c.text);
    }
    std::vector<std::string> want;
    for (const Case& c : cases)
        if (c.forwarded) want.push_back(c.forwarded);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(reported("Temporary file name refused"));
}

TEST_F(FrServer, OversizedTempFileNameEndsTheRun) {
    makeServer();
    std::string name(299, 'a');
    EXPECT_EQ(run(req(KxFRM_REMOVETEMPFILE) + le32(0) + le32(300) + name + '\0' + req(KxFRM_BEGINWORLD)), 0);
    EXPECT_TRUE(engineCalls.empty());
    EXPECT_TRUE(reported("text length 300 out of range (0 to 255)"));
}

// With the frame engine itself: an absolute name removes the file of that name in the job folder only.
TEST_F(FrServer, AbsoluteTempFileNameNeverLeavesTheJobFolder) {
    makeServer(nullptr, KxFRSERV_DEFAULTMAXTEXTURE, KxCLID_FRENGINE);
    fs::path home = fs::path(jobFolder()).parent_path();
    fs::path outside = home / "keep.kxi", inside = fs::path(jobFolder()) / "keep.kxi";
    std::ofstream(outside) << "user data";
    std::ofstream(inside) << "box";
    std::string name = outside.string();
    EXPECT_EQ(run(req(KxFRM_REMOVETEMPFILE) + le32(0) + le32(int32_t(name.size() + 1)) + name + '\0'), 1);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(inside));
    fs::remove(outside);
}

// ---- textures ----

TEST_F(FrServer, TexturesAreConfinedToTheJobFolder) {
    makeServer(nullptr, 16);
    fs::path job = jobFolder();
    refreshNames = {"C:/project/tex/wood.bmp", "../escape.bmp", "/abs/../../escape2.bmp", "tex/none.bmp"};
    // The client's answers: 5 bytes for the first, nothing for the last (the refused ones are never asked).
    std::string answers = block(std::string(1, 4) + le32(5) + "hello") + block(std::string(1, 4) + le32(0));
    EXPECT_EQ(run(req(KxFRM_REFRESHIMAGES), true, answers), 1);
    EXPECT_EQ(refreshAnswers, (std::vector<int64_t>{1, 0, 0, 1}));
    std::ifstream in(job / "project/tex/wood.bmp");
    std::string got;
    std::getline(in, got);
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(std::distance(fs::directory_iterator(job / "project/tex"), fs::directory_iterator{}), 1)
        << "no partial file left beside the texture";
    EXPECT_FALSE(fs::exists(job.parent_path() / "escape.bmp"));
    EXPECT_FALSE(fs::exists(job.parent_path() / "escape2.bmp"));
    EXPECT_FALSE(fs::exists(job / "tex/none.bmp"));
    EXPECT_TRUE(reported("Texture name refused"));
    KxObjectDelete(conn_); // the daemon's release closes the connection
    conn_ = nullptr;
    std::string sent = readAll(peer_);
    EXPECT_NE(sent.find("C:/project/tex/wood.bmp"), std::string::npos);
    EXPECT_EQ(sent.find("escape"), std::string::npos) << "refused names are not asked for";
    EXPECT_EQ(sent.substr(sent.size() - 3), std::string("\x01\x00\x00", 3)) << "the empty name ends the list";
}

TEST_F(FrServer, OversizedOrBrokenTextureLeavesNoFile) {
    struct Case {
        std::string answer;
        bool closeEarly;
    } cases[] = {
        {std::string(1, 4) + le32(17) + std::string(17, 'x'), false}, // larger than the 16-byte bound
        {std::string(1, 4) + le32(10) + "abc", true},                 // the transfer breaks
    };
    fs::path job = jobFolder();
    for (const Case& c : cases) {
        makeServer(nullptr, 16);
        refreshNames = {"tex/big.bmp"};
        refreshAnswers.clear();
        EXPECT_EQ(run(req(KxFRM_REFRESHIMAGES), true, block(c.answer)), 0);
        EXPECT_EQ(refreshAnswers, (std::vector<int64_t>{0}));
        EXPECT_FALSE(fs::exists(job / "tex/big.bmp"));
        EXPECT_TRUE(!fs::exists(job / "tex") || fs::is_empty(job / "tex")) << "no partial file left";
        KxObjectDelete(server_);
        KxObjectDelete(conn_);
        close(peer_);
        server_ = conn_ = nullptr;
        peer_ = -1;
    }
}

// ---- wire lengths ----

TEST_F(FrServer, OversizedLengthsEndTheRun) {
    struct Case {
        const char* what;
        std::string request;
        const char* report;
    } cases[] = {
        {"client name", req(KxFRSERVM_CLIENTNAME) + le32(300) + std::string(300, 'n'),
         "length 300 out of range"},
        {"client name below 0", req(KxFRSERVM_CLIENTNAME) + le32(-1), "length -1 out of range"},
        {"texture paths", req(KxFRM_SETTEXTUREPATHS) + le32(0x7fffffff), "length 2147483647 out of range"},
        {"texture paths below 0", req(KxFRSERVM_SETTEXTUREPATHS) + le32(-5), "length -5 out of range"},
        {"channel count", req(KxFRSERVM_SPECOUTPUT) + le32(100000), "channel count 100000 out of range"},
        {"channel name", req(KxFRSERVM_SPECOUTPUT) + le32(1) + le32(5000), "length 5000 out of range"},
        {"refused attribute", req(KxRM_SET) + le32(int32_t(KxFRA_ThreadCount)) + le32(4) + le32(0),
         "Unknown attribute (754567)"},
        {"attribute outside the range", req(KxRM_SET) + le32(760501) + le32(4) + le32(0),
         "Unknown attribute (760501)"},
        {"channel settings count",
         req(KxRM_SET) + le32(int32_t(KxFRA_ChannelSettings)) + le32(2) + le32(1) + text("a"),
         "1 names for 2 entries"},
        {"unknown request", req(754002), "The method 754002 not supported"},
        {"unknown class", req(KxFRM_BEGINLEVEL) + le32(123456) + le32(0), "ClassID 123456"},
    };
    for (const Case& c : cases) {
        makeServer();
        reports_.clear();
        EXPECT_EQ(run(c.request + req(KxFRM_BEGINWORLD)), 0) << c.what;
        EXPECT_TRUE(calls(KxFRM_BEGINWORLD).empty()) << c.what;
        EXPECT_TRUE(reported(c.report)) << c.what;
        KxObjectDelete(server_);
        KxObjectDelete(conn_);
        close(peer_);
        server_ = conn_ = nullptr;
        peer_ = -1;
        engineCalls.clear();
    }
}

TEST_F(FrServer, ClientNameAppearsInRefusals) {
    makeServer();
    std::string name = "render-client-4";
    EXPECT_EQ(run(req(KxFRSERVM_CLIENTNAME) + le32(int32_t(name.size() + 1)) + name + '\0' + req(754003)), 0);
    EXPECT_TRUE(reported("Client 'render-client-4'"));
}

TEST_F(FrServer, ItemListsGrowButAreBounded) {
    makeServer();
    std::string list;
    for (int i = 0; i < 300; i++)
        list += le32(513) + text("v" + std::to_string(i));
    std::string endAll = req(KxFRM_ENDALL) + le32(0) + le32(0);
    EXPECT_EQ(run(req(KxFRM_BEGINLEVEL) + le32(int32_t(strObjectClass)) + list + le32(0) + endAll, false), 1)
        << "300 items fit after growing";
    ASSERT_EQ(calls(KxFRM_BEGINLEVEL).size(), 1u);
    EXPECT_STREQ(calls(KxFRM_BEGINLEVEL)[0].value, "v0");
    std::string endless;
    for (int i = 0; i < 66000; i++)
        endless += le32(513) + text("x");
    EXPECT_EQ(run(req(KxFRM_BEGINLEVEL) + le32(int32_t(strObjectClass)) + endless), 0);
    EXPECT_TRUE(reported("more than 65535 items in one list"));
}

// ---- lifetime of decoded values ----

TEST_F(FrServer, LibraryValuesLiveUntilTheirLibraryBeginsAgain) {
    makeServer();
    std::string s = req(KxFRM_BEGINLIBRARY) + le32(707) + req(KxFRM_BEGINLIBOBJECT) +
                    le32(int32_t(strObjectClass)) + le32(1) + le32(513) + text("library value") + le32(0) +
                    req(KxFRM_ENDLIBOBJECT) + req(KxFRM_ENDLIBRARY) + le32(707) + req(KxFRM_BEGINWORLD) +
                    req(KxFRM_BEGINLEVEL) + le32(int32_t(strObjectClass)) + le32(513) + text("world value") +
                    le32(0) + req(KxFRM_ENDLEVEL) + req(KxFRM_ENDWORLD) + req(KxFRM_ENDALL) + le32(0) +
                    le32(0);
    EXPECT_EQ(run(s, false), 1);
    ASSERT_EQ(calls(KxFRM_BEGINLIBOBJECT).size(), 1u);
    ASSERT_EQ(calls(KxFRM_BEGINLEVEL).size(), 1u);
    const char* lib = calls(KxFRM_BEGINLIBOBJECT)[0].value;
    const char* world = calls(KxFRM_BEGINLEVEL)[0].value;
    EXPECT_STREQ(lib, "library value") << "kept over the end of the library and the next world";
    EXPECT_STREQ(world, "world value") << "kept over the end of the world";
    // A render and another library keep both.
    std::string more =
        req(KxFRM_RENDER) + le32(0) + req(KxFRM_BEGINLIBRARY) + le32(808) + req(KxFRM_ENDLIBRARY) + le32(808);
    EXPECT_EQ(run(more), 1);
    EXPECT_STREQ(lib, "library value");
    EXPECT_STREQ(world, "world value");
}

TEST_F(FrServer, AttributesReachTheEngineAndLiveUntilTheNextWorld) {
    makeServer();
    double half = 0.5;
    std::string time(8, 0);
    memcpy(time.data(), &half, 8);
    std::string set =
        req(KxRM_SET) + le32(int32_t(KxFRA_XResol)) + le32(64) + le32(int32_t(KxFRA_Time)) + time + le32(0);
    EXPECT_EQ(
        run(set + req(KxFRM_ENDWORLD) + req(KxFRM_RENDER) + le32(3) + req(KxFRM_ENDALL) + le32(0) + le32(0),
            false),
        1);
    ASSERT_EQ(engineSets.size(), 2u);
    EXPECT_EQ(engineSets[0].tag, KxFRA_XResol);
    EXPECT_EQ(engineSets[0].value, 64);
    EXPECT_EQ(engineSets[1].tag, KxFRA_Time);
    const auto* value = reinterpret_cast<const double*>(engineSets[1].value);
    EXPECT_EQ(*value, 0.5) << "kept over the end of the world and a render";
    int32_t box = 0;
    KxGetAttrs(server_, KxFRSERVA_CurrentBoxId, &box, KxTAG_END);
    EXPECT_EQ(box, 3);
}

// A render client on loopback, through a stand-in daemon that answers the greeting and runs the server.
TEST_F(FrServer, ClientSceneAndQueriesReachTheServerOverLoopback) {
    ASSERT_EQ(KxRegisterFRClientClass(app_), 1);
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(lfd, 2), 0);
    ASSERT_EQ(getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    server_ = KxObjectCreate(KxCLID_FRSERVER, KxFRSERVA_RenderEngineType, recEngineClass, KxTAG_END);
    ASSERT_NE(server_, nullptr);
    engineCalls.clear();
    KxFrnGreeting greeting{};
    int32_t frame = 0, job = 0;
    int64_t runResult = -1;
    void* server = server_;
    std::vector<int32_t> kinds;
    // Kinds 0 and 1 run the server on the connection; the others get their status only.
    std::thread daemon([&] {
        for (;;) {
            int fd = accept(lfd, nullptr, nullptr);
            if (fd < 0) return;
            void* conn = KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "c", KxFIA_OpenPort, int64_t(fd),
                                        KxIFFA_Native, 1, KxFIA_TimeOut, 30, KxTAG_END);
            if (!conn) return;
            KxFrnGreeting g{};
            int32_t f = 0, j = 0;
            if (KxFrnReadGreeting(conn, &g) && KxFrnReadJob(conn, &f, &j) && KxFrnWriteStatus(conn, 0)) {
                kinds.push_back(g.kind);
                if (g.kind <= KxFRNET_KINDRENDER) {
                    greeting = g;
                    frame = f;
                    job = j;
                    KxSetAttrs(server, KxFRSERVA_Socket, conn, KxTAG_END);
                    runResult = KxSendMsgA3(server, KxFRSERVM_RUN, 0, 0, nullptr);
                }
            }
            KxObjectDelete(conn);
        }
    });
    std::string host = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    void* c = KxObjectCreate(KxCLID_FRCLIENT, KxFRCLIA_HostName, host.c_str(), KxTAG_END);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(KxSendMsgA3(c, KxFRM_BEGINALL, 7, 0, KxArgWord(3)), 0);
    double half = 0.5;
    KxSetAttrs(c, KxFRA_XResol, 64, KxFRA_Time, &half, KxTAG_END);
    KxSendMsgA3(c, KxFRM_BEGINWORLD, 0, 0, nullptr);
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("ball")}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(c, KxFRM_BEGINLEVEL, strObjectClass, 0, tags);
    KxSendMsgA3(c, KxFRM_ENDLEVEL, 0, 0, nullptr);
    KxSendMsgA3(c, KxFRM_ENDWORLD, 0, 0, nullptr);
    double sx = 0, sy = 0;
    EXPECT_EQ(KxSendMsgA3(c, KxFRM_GETSCALING, reinterpret_cast<intptr_t>(&sx), 0, &sy), 1);
    EXPECT_EQ(sx, 2.0);
    EXPECT_EQ(sy, 0.5);
    KxSendMsgA3(c, KxFRM_ENDALL, 7, 0, KxArgWord(3));
    KxObjectDelete(c);
    shutdown(lfd, SHUT_RDWR); // no further connections: the stand-in daemon ends
    daemon.join();
    close(lfd);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds[0], KxFRNET_KINDJOB);
    EXPECT_EQ(greeting.kind, 0);
    EXPECT_EQ(frame, 7);
    EXPECT_EQ(job, 3);
    EXPECT_EQ(runResult, 1) << "the run ends with the engine's answer to KxFRM_ENDALL";
    ASSERT_EQ(calls(KxFRM_BEGINALL).size(), 1u);
    EXPECT_EQ(calls(KxFRM_BEGINALL)[0].p1, 7);
    ASSERT_EQ(calls(KxFRM_BEGINLEVEL).size(), 1u);
    EXPECT_EQ(calls(KxFRM_BEGINLEVEL)[0].p1, int64_t(strObjectClass));
    EXPECT_STREQ(calls(KxFRM_BEGINLEVEL)[0].value, "ball");
    EXPECT_EQ(calls(KxFRM_ENDALL).size(), 1u);
    bool resol = false;
    for (const KxTagItem& t : engineSets)
        if (t.tag == KxFRA_XResol) resol = t.value == 64;
    EXPECT_TRUE(resol) << "the attribute came through KxRM_SET";
}

TEST_F(FrServer, CancelFromOutsideEndsTheNextRunUntilCleared) {
    makeServer();
    EXPECT_EQ(KxSendMsgA3(server_, KxFRM_CANCEL, 0, 0, nullptr), 1);
    ASSERT_EQ(calls(KxFRM_CANCEL).size(), 1u) << "passed to the engine";
    EXPECT_EQ(run(req(KxFRM_CLEARCANCEL) + req(KxFRM_BEGINWORLD), false), 0) << "even a clear-cancel request";
    EXPECT_TRUE(calls(KxFRM_CLEARCANCEL).empty());
    EXPECT_EQ(KxSendMsgA3(server_, KxFRM_CLEARCANCEL, 0, 0, nullptr), 1);
    EXPECT_EQ(run(req(KxFRM_BEGINWORLD)), 1);
    EXPECT_EQ(calls(KxFRM_BEGINWORLD).size(), 2u) << "the request left unread, then the new one";
    int32_t reqs = -1, secs = -1;
    KxGetAttrs(server_, KxFRSERVA_RenderReqs, &reqs, KxFRSERVA_TotalSecs, &secs, KxTAG_END);
    EXPECT_EQ(reqs, 0);
    EXPECT_GE(secs, 0);
}

TEST_F(FrServer, RenderAnswersCountRequestsAndEndTheRun) {
    struct Case {
        int64_t engineAnswer;
        int64_t run;
        uint32_t counter;
    } cases[] = {{1, 1, KxFRSERVA_RenderReqs}, {2, 1, KxFRSERVA_CancelReqs}, {0, 0, KxFRSERVA_FailReqs}};
    for (const Case& c : cases) {
        makeServer();
        renderAnswer = c.engineAnswer;
        EXPECT_EQ(run(req(KxFRM_RENDER) + le32(9) + req(KxFRM_BEGINWORLD)), c.run);
        int32_t count = 0, box = 0;
        KxGetAttrs(server_, c.counter, &count, KxFRSERVA_CurrentBoxId, &box, KxTAG_END);
        EXPECT_EQ(count, 1) << c.engineAnswer;
        EXPECT_EQ(box, 9);
        EXPECT_EQ(calls(KxFRM_BEGINWORLD).size(), c.engineAnswer == 1 ? 1u : 0u) << "2 and 0 end the run";
        EXPECT_EQ(KxSendMsgA3(server_, KxFRSERVM_RESETSTATISTICS, 0, 0, nullptr), 1);
        KxGetAttrs(server_, c.counter, &count, KxTAG_END);
        EXPECT_EQ(count, 0);
        KxObjectDelete(server_);
        KxObjectDelete(conn_);
        close(peer_);
        server_ = conn_ = nullptr;
        peer_ = -1;
        engineCalls.clear();
    }
    renderAnswer = 1;
}

TEST_F(FrServer, TexturePathsReachTheEngineOnlyWithoutTextureImport) {
    for (int32_t import : {0, 1}) {
        makeServer();
        KxSetAttrs(server_, KxFRSERVA_TextureImport, import, KxTAG_END);
        std::string paths = "/maps;/more";
        EXPECT_EQ(run(req(KxFRM_SETTEXTUREPATHS) + le32(int32_t(paths.size() + 1)) + paths + '\0' +
                      req(KxFRSERVM_SETTEXTUREPATHS) + le32(0)),
                  1);
        EXPECT_EQ(calls(KxFRM_SETTEXTUREPATHS).size(), import ? 0u : 1u) << "an empty text is not forwarded";
        KxObjectDelete(server_);
        KxObjectDelete(conn_);
        close(peer_);
        server_ = conn_ = nullptr;
        peer_ = -1;
        engineCalls.clear();
    }
}
