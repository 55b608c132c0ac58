// The communication daemon on 127.0.0.1: handshake, every record both ways, texts and their limits, file
// transfers confined to the temporary folder, the size limit and the greeting time-out.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "frio_fixture.h"
#include "kx/kxcmmdaem.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"

namespace {
namespace fs = std::filesystem;

class CommDaemon : public FrioTest {
  protected:
    void SetUp() override {
        FrioTest::SetUp();
        ASSERT_EQ(KxRegisterCommDaemonClass(app_), 1);
        server_ = KxObjectCreate(KxCLID_COMMDAEMON, KxCMMDA_Server, 1, KxCMMDA_HostName, "127.0.0.1",
                                 KxCMMDA_Port, 0, KxTAG_END);
        ASSERT_NE(server_, nullptr);
        KxGetAttrs(server_, KxCMMDA_Port, &port_, KxTAG_END);
        ASSERT_GT(port_, 0);
        client_ = KxObjectCreate(KxCLID_COMMDAEMON, KxCMMDA_HostName, "127.0.0.1", KxCMMDA_Port, port_,
                                 KxCMMDA_TimeOut, 10, KxCMMDA_ClientName, "render-client", KxTAG_END);
        ASSERT_NE(client_, nullptr);
        char folder[KxFILE_NAMESIZE] = {};
        KxAppConfigUserFileName(app_, folder, "temp", nullptr);
        temp_ = folder;
        fs::create_directories(temp_);
        local_ = "cmmdtest-" + std::to_string(getpid());
        fs::create_directories(local_);
    }
    void TearDown() override {
        KxObjectDelete(client_);
        KxObjectDelete(server_);
        std::error_code ec;
        fs::remove_all(local_, ec);
        fs::remove_all(temp_, ec);
        FrioTest::TearDown();
    }
    static int32_t error(void* daemon) {
        int32_t e = -1;
        KxGetAttrs(daemon, KxRA_Error, &e, KxTAG_END);
        return e;
    }
    // A plain connection that speaks the wire items itself.
    void* raw(int32_t native = 1) const {
        return KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "c", KxFIA_HostName, "127.0.0.1", KxFIA_TcpPort, port_,
                              KxIFFA_Native, native, KxFIA_TimeOut, 10, KxTAG_END);
    }
    static void word(void* c, int32_t v) { ASSERT_TRUE(KxSendMsgA3(c, KxFM_WRITEWORD, 0, 0, KxArgWord(v))); }
    static void lng(void* c, int32_t v) { ASSERT_TRUE(KxSendMsgA3(c, KxFM_WRITELONG, 0, 0, KxArgWord(v))); }
    static void bytes(void* c, const std::string& s) {
        ASSERT_TRUE(
            KxSendMsg(c, KxFM_WRITE, KxFIA_Buffer, s.data(), KxFIA_Size, int32_t(s.size()), KxTAG_END));
    }
    static void text(void* c, const std::string& s) {
        word(c, int32_t(s.size()));
        if (!s.empty()) bytes(c, s);
    }
    static void flush(void* c) { ASSERT_GE(KxSendMsgA3(c, KxFM_FLUSH, 0, 0, nullptr), 0); }
    static void greet(void* c, int32_t version, int32_t command, const std::string& name) {
        word(c, 0x000F);
        word(c, version);
        lng(c, command);
        text(c, name);
        flush(c);
    }
    void* accept(int32_t* command) {
        return reinterpret_cast<void*>(KxSendMsgA3(server_, KxCMMDM_ACCEPT, 0, 0, command));
    }
    static std::string pattern(size_t n) {
        std::string s(n, 0);
        for (size_t i = 0; i < n; i++)
            s[i] = char((i * 7 + i / 251) & 0xff);
        return s;
    }
    static void writeFile(const std::string& path, const std::string& data) {
        std::ofstream(path, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static intptr_t w(const void* p) { return reinterpret_cast<intptr_t>(p); }

    void* server_ = nullptr;
    void* client_ = nullptr;
    int32_t port_ = 0;
    std::string temp_, local_;
};

TEST_F(CommDaemon, HandshakeCarriesCommandAndClientName) {
    void* conn = reinterpret_cast<void*>(KxSendMsgA3(client_, KxCMMDM_CONNECT, 0, 0, KxArgWord(42)));
    ASSERT_NE(conn, nullptr);
    int32_t command = 0;
    void* l = accept(&command);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(command, 42);
    char* name = nullptr;
    KxGetAttrs(server_, KxCMMDA_ClientName, &name, KxTAG_END);
    EXPECT_STREQ(name, "render-client");
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, conn), 1);
}

TEST_F(CommDaemon, EveryRecordCrossesBothWays) {
    void* conn = reinterpret_cast<void*>(KxSendMsgA3(client_, KxCMMDM_CONNECT, 0, 0, KxArgWord(1)));
    ASSERT_NE(conn, nullptr);
    void* l = accept(nullptr);
    ASSERT_NE(l, nullptr);
    // Client to server, then server to client, on the same connection.
    for (auto [from, to, out, in] :
         {std::tuple{client_, server_, conn, l}, std::tuple{server_, client_, l, conn}}) {
        SCOPED_TRACE(from == client_ ? "client to server" : "server to client");
        auto send = [&](uint32_t m, int64_t p2, const void* a) {
            return KxSendMsgA3(from, m, w(out), p2, const_cast<void*>(a));
        };
        auto recv = [&](uint32_t m, int64_t p2, void* a) { return KxSendMsgA3(to, m, w(in), p2, a); };
        KxCmmdNamePair pair = {}, pairIn = {};
        strcpy(pair.a, "scene.kxs");
        strcpy(pair.b, "job 17");
        pair.v1 = -5;
        pair.v2 = 123456;
        KxCmmdValues values = {}, valuesIn = {};
        for (int32_t i = 0; i < 10; i++)
            values.v[i] = i * 1000 - 3;
        values.w = -2;
        KxCmmdFileRef ref = {7, 8, {}}, refIn = {};
        strcpy(ref.text, "maps/wood.png");
        KxCmmdTextList list = {}, listIn = {};
        list.w0 = 1, list.w1 = 2, list.w2 = 3, list.w3 = 4, list.w4 = 5;
        for (int32_t i = 0; i < 5; i++)
            list.l[i] = 100 + i;
        const char* names[] = {"a", "", "third text"};
        list.count = 3;
        for (int32_t i = 0; i < 3; i++)
            list.texts[i] = const_cast<char*>(names[i]);
        ASSERT_EQ(send(KxCMMDM_WRITELONG, 0, KxArgWord(-77)), 1);
        ASSERT_EQ(send(KxCMMDM_WRITEVALUE, 0, KxArgWord(78)), 1);
        ASSERT_EQ(send(KxCMMDM_WRITELONGPAIR, 5, KxArgWord(6)), 1);
        ASSERT_EQ(send(KxCMMDM_WRITENAMEPAIR, 0, &pair), 1);
        ASSERT_EQ(send(KxCMMDM_WRITEVALUES, 0, &values), 1);
        ASSERT_EQ(send(KxCMMDM_WRITEFILEREF, 0, &ref), 1);
        ASSERT_EQ(send(KxCMMDM_WRITESTRING, 0, "hello"), 1);
        ASSERT_EQ(send(KxCMMDM_WRITETEXTLIST, 0, &list), 1);
        int32_t a = 0, b = 0, c = 0;
        ASSERT_EQ(recv(KxCMMDM_READLONG, 0, &a), 1);
        ASSERT_EQ(recv(KxCMMDM_READVALUE, 0, &b), 1);
        EXPECT_EQ(a, -77);
        EXPECT_EQ(b, 78);
        ASSERT_EQ(recv(KxCMMDM_READLONGPAIR, w(&b), &c), 1);
        EXPECT_EQ(b, 5);
        EXPECT_EQ(c, 6);
        ASSERT_EQ(recv(KxCMMDM_READNAMEPAIR, 0, &pairIn), 1);
        EXPECT_STREQ(pairIn.a, "scene.kxs");
        EXPECT_STREQ(pairIn.b, "job 17");
        EXPECT_EQ(pairIn.v1, -5);
        EXPECT_EQ(pairIn.v2, 123456);
        ASSERT_EQ(recv(KxCMMDM_READVALUES, 0, &valuesIn), 1);
        EXPECT_EQ(memcmp(valuesIn.v, values.v, sizeof values.v), 0);
        EXPECT_EQ(valuesIn.w, -2);
        ASSERT_EQ(recv(KxCMMDM_READFILEREF, 0, &refIn), 1);
        EXPECT_EQ(refIn.v1, 7);
        EXPECT_EQ(refIn.v2, 8);
        EXPECT_STREQ(refIn.text, "maps/wood.png");
        char s[KxCMMD_TEXTBUFFER] = {};
        ASSERT_EQ(recv(KxCMMDM_READSTRING, 0, s), 1);
        EXPECT_STREQ(s, "hello");
        ASSERT_EQ(recv(KxCMMDM_READTEXTLIST, 0, &listIn), 1);
        EXPECT_EQ(listIn.w0 + listIn.w1 * 10 + listIn.w2 * 100 + listIn.w3 * 1000 + listIn.w4 * 10000, 54321);
        EXPECT_EQ(listIn.l[4], 104);
        ASSERT_EQ(listIn.count, 3);
        for (int32_t i = 0; i < 3; i++) {
            EXPECT_STREQ(listIn.texts[i], names[i]);
            KxStrFree(listIn.texts[i]);
        }
    }
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, conn), 1);
}

TEST_F(CommDaemon, BigEndianClientIsReadInItsOrderUntilClosed) {
    void* c = raw(0);
    ASSERT_NE(c, nullptr);
    greet(c, 3, 0x01020304, "be-client");
    lng(c, 99);
    flush(c);
    int32_t command = 0, v = 0, native = -1;
    void* l = accept(&command);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(command, 0x01020304);
    KxGetAttrs(l, KxIFFA_Native, &native, KxTAG_END);
    EXPECT_EQ(native, 0);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_READLONG, w(l), 0, &v), 1);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr), 1);
    KxGetAttrs(l, KxIFFA_Native, &native, KxTAG_END);
    EXPECT_EQ(native, 1);
    KxObjectDelete(c);
}

TEST_F(CommDaemon, RefusedGreetingsCloseTheConnection) {
    struct Case {
        const char* what;
        int32_t mark, version;
        std::string name;
        int32_t error;
        bool answersZero;
    } cases[] = {
        {"version 4", 0x000F, 4, "x", KxCMMDERR_Version, true},
        {"version 9", 0x000F, 9, "x", KxCMMDERR_Version, true},
        {"bad mark", 0x1234, 3, "x", KxCMMDERR_OutOfSync, false},
        {"name of 200", 0x000F, 3, std::string(200, 'n'), KxCMMDERR_ClientName, false},
        {"name of 255", 0x000F, 3, std::string(255, 'n'), KxCMMDERR_ClientName, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* c = raw();
        ASSERT_NE(c, nullptr);
        word(c, k.mark);
        word(c, k.version);
        lng(c, 5);
        text(c, k.name);
        flush(c);
        EXPECT_EQ(accept(nullptr), nullptr);
        EXPECT_EQ(error(server_), k.error);
        int32_t v = -1;
        if (k.answersZero) {
            EXPECT_EQ(KxSendMsgA3(c, KxFM_READLONG, 0, 0, &v), 1);
            EXPECT_EQ(v, 0);
        }
        EXPECT_EQ(KxSendMsgA3(c, KxFM_READLONG, 0, 0, &v), 0); // closed by the server
        KxObjectDelete(c);
    }
    // The listener still serves the next client.
    void* conn = reinterpret_cast<void*>(KxSendMsgA3(client_, KxCMMDM_CONNECT, 0, 0, KxArgWord(3)));
    ASSERT_NE(conn, nullptr);
    EXPECT_NE(accept(nullptr), nullptr);
    KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
    KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, conn);
}

TEST_F(CommDaemon, SilentClientsTimeOutAndTheListenerGoesOn) {
    KxSetAttrs(server_, KxCMMDA_GreetingTimeOut, 1, KxTAG_END);
    for (int32_t sent : {0, 1}) {
        SCOPED_TRACE(sent ? "mark only" : "nothing");
        void* c = raw();
        ASSERT_NE(c, nullptr);
        if (sent) {
            word(c, 0x000F);
            flush(c);
        }
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(accept(nullptr), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        KxObjectDelete(c);
    }
    void* conn = reinterpret_cast<void*>(KxSendMsgA3(client_, KxCMMDM_CONNECT, 0, 0, KxArgWord(3)));
    ASSERT_NE(conn, nullptr);
    int32_t command = 0;
    EXPECT_NE(accept(&command), nullptr);
    EXPECT_EQ(command, 3);
    KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
    KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, conn);
}

TEST_F(CommDaemon, TextsAreBoundedOnBothEnds) {
    void* c = raw();
    ASSERT_NE(c, nullptr);
    greet(c, 3, 1, "t");
    void* l = accept(nullptr);
    ASSERT_NE(l, nullptr);
    // Writing: 199 characters go, 200 fail with 1 and send nothing.
    EXPECT_EQ(
        KxSendMsgA3(server_, KxCMMDM_WRITESTRING, w(l), 0, const_cast<char*>(std::string(199, 'a').c_str())),
        1);
    EXPECT_EQ(
        KxSendMsgA3(server_, KxCMMDM_WRITESTRING, w(l), 0, const_cast<char*>(std::string(200, 'b').c_str())),
        0);
    EXPECT_EQ(error(server_), KxCMMDERR_ClientName);
    int16_t len = 0;
    ASSERT_EQ(KxSendMsgA3(c, KxFM_READWORD, 0, 0, &len), 1);
    EXPECT_EQ(len, 199);
    std::string got(199, 0);
    ASSERT_EQ(KxSendMsg(c, KxFM_READ, KxFIA_Buffer, got.data(), KxFIA_Size, 199, KxTAG_END), 1);
    EXPECT_EQ(got, std::string(199, 'a'));
    EXPECT_EQ(KxSendMsgA3(c, KxFM_WAITSOCKET, 0, 0, KxArgWord(0)), 0); // nothing of the refused text
    // Reading: a length of 300 fails with 1 after 256 bytes; a 255-character text fits the 256 buffer but
    // not a record's 200-character field.
    std::string long300 = pattern(300);
    text(c, long300);
    text(c, std::string(255, 'z'));
    lng(c, 1), lng(c, 2), text(c, std::string(200, 'q')), text(c, "b");
    flush(c);
    char buffer[KxCMMD_TEXTBUFFER];
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_READSTRING, w(l), 0, buffer), 0);
    EXPECT_EQ(error(server_), KxCMMDERR_ClientName);
    std::string rest(44, 0);
    ASSERT_EQ(KxSendMsg(l, KxFM_READ, KxFIA_Buffer, rest.data(), KxFIA_Size, 44, KxTAG_END), 1);
    EXPECT_EQ(rest, long300.substr(256));
    ASSERT_EQ(KxSendMsgA3(server_, KxCMMDM_READSTRING, w(l), 0, buffer), 1);
    EXPECT_EQ(std::string(buffer), std::string(255, 'z'));
    KxCmmdNamePair pair;
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_READNAMEPAIR, w(l), 0, &pair), 0);
    EXPECT_EQ(error(server_), KxCMMDERR_ClientName);
    KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
    KxObjectDelete(c);
}

TEST_F(CommDaemon, TextListCountIsClampedTo32) {
    void* c = raw();
    ASSERT_NE(c, nullptr);
    greet(c, 3, 1, "t");
    void* l = accept(nullptr);
    ASSERT_NE(l, nullptr);
    // A writer that sends 40 texts after a count of 40, then a marker.
    for (int32_t i = 0; i < 5; i++)
        word(c, i);
    for (int32_t i = 0; i < 5; i++)
        lng(c, i);
    lng(c, 40);
    for (int32_t i = 0; i < 40; i++)
        text(c, "t" + std::to_string(i));
    flush(c);
    KxCmmdTextList list = {};
    ASSERT_EQ(KxSendMsgA3(server_, KxCMMDM_READTEXTLIST, w(l), 0, &list), 1);
    ASSERT_EQ(list.count, 32);
    for (int32_t i = 0; i < 32; i++) {
        EXPECT_EQ(std::string(list.texts[i]), "t" + std::to_string(i));
        KxStrFree(list.texts[i]);
    }
    // Our own writer sends no more than 32 texts for a count of 40.
    std::vector<std::string> names;
    for (int32_t i = 0; i < 40; i++)
        names.push_back("n" + std::to_string(i));
    KxCmmdTextList out = {};
    out.count = 40;
    for (int32_t i = 0; i < 32; i++)
        out.texts[i] = names[size_t(i)].data();
    char skip[KxCMMD_TEXTBUFFER];
    for (int32_t i = 32; i < 40; i++) // the rest of the first list
        ASSERT_EQ(KxSendMsgA3(server_, KxCMMDM_READSTRING, w(l), 0, skip), 1);
    ASSERT_EQ(KxSendMsgA3(server_, KxCMMDM_WRITETEXTLIST, w(l), 0, &out), 1);
    ASSERT_EQ(KxSendMsgA3(server_, KxCMMDM_WRITELONG, w(l), 0, KxArgWord(0x5a5a)), 1);
    int16_t wd;
    int32_t v = 0;
    for (int32_t i = 0; i < 5; i++)
        ASSERT_EQ(KxSendMsgA3(c, KxFM_READWORD, 0, 0, &wd), 1);
    for (int32_t i = 0; i < 6; i++)
        ASSERT_EQ(KxSendMsgA3(c, KxFM_READLONG, 0, 0, &v), 1);
    EXPECT_EQ(v, 40);
    for (int32_t i = 0; i < 32; i++) {
        ASSERT_EQ(KxSendMsgA3(c, KxFM_READWORD, 0, 0, &wd), 1);
        std::string t(size_t(wd), 0);
        ASSERT_EQ(KxSendMsg(c, KxFM_READ, KxFIA_Buffer, t.data(), KxFIA_Size, int32_t(wd), KxTAG_END), 1);
        EXPECT_EQ(t, names[size_t(i)]);
    }
    ASSERT_EQ(KxSendMsgA3(c, KxFM_READLONG, 0, 0, &v), 1);
    EXPECT_EQ(v, 0x5a5a);
    KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
    KxObjectDelete(c);
}

TEST_F(CommDaemon, FileOf2500000BytesArrivesInTheTemporaryFolder) {
    std::string data = pattern(2500000);
    std::string name = local_ + "/big.bin";
    writeFile(name, data);
    void* conn = reinterpret_cast<void*>(KxSendMsgA3(client_, KxCMMDM_CONNECT, 0, 0, KxArgWord(9)));
    ASSERT_NE(conn, nullptr);
    int64_t received = -1;
    std::thread serverSide([&] {
        void* l = accept(nullptr);
        if (!l) return;
        received = KxSendMsgA3(server_, KxCMMDM_RECEIVEFILE, w(l), 0, nullptr);
        KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
    });
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_SENDFILE, w(conn), 0, const_cast<char*>(name.c_str())), 1);
    serverSide.join();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(readFile(temp_ + "/" + name), data);
    EXPECT_FALSE(fs::exists(temp_ + "/" + name + ".part"));
    // And back: the client asks for the file by name, the server sends it from its temporary folder.
    fs::remove(name);
    int64_t sent = -1;
    std::thread serverSend([&] {
        void* l = accept(nullptr);
        if (!l) return;
        sent = KxSendMsgA3(server_, KxCMMDM_SENDFILE, w(l), 0, nullptr);
        KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
    });
    void* conn2 = reinterpret_cast<void*>(KxSendMsgA3(client_, KxCMMDM_CONNECT, 0, 0, KxArgWord(10)));
    ASSERT_NE(conn2, nullptr);
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_RECEIVEFILE, w(conn2), 0, const_cast<char*>(name.c_str())), 1);
    serverSend.join();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(readFile(name), data);
    KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, conn);
    KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, conn2);
}

TEST_F(CommDaemon, PeerFileNamesStayInsideTheTemporaryFolder) {
    fs::path outside = fs::path(local_) / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(fs::absolute(outside), fs::path(temp_) / "link");
    writeFile(temp_ + "/../secret", "secret");
    struct Case {
        std::string name;
        bool allowed;
    } cases[] = {
        {"../x", false}, {"/tmp/x", false}, {"a\\..\\..\\x", false}, {"a/../../x", false},
        {"", false},     {"C:\\x", false},  {"\\x", false},          {"link/x", false},
        {"..", false},   {"./.", false},    {"a/./b.bin", true},     {"sub\\c.bin", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        void* c = raw();
        ASSERT_NE(c, nullptr);
        greet(c, 3, 1, "t");
        void* l = accept(nullptr);
        ASSERT_NE(l, nullptr);
        // Receiving: the peer names where to write.
        text(c, k.name);
        ASSERT_TRUE(KxSendMsgA3(c, KxFM_WRITESIZE, 0, 0, KxArgWord(3)));
        bytes(c, "abc");
        flush(c);
        EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_RECEIVEFILE, w(l), 0, nullptr), k.allowed ? 1 : 0);
        if (!k.allowed) {
            EXPECT_EQ(error(server_), KxCMMDERR_FileName);
        }
        KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
        KxObjectDelete(c);
        // Sending: the peer names what to read.
        c = raw();
        ASSERT_NE(c, nullptr);
        greet(c, 3, 1, "t");
        l = accept(nullptr);
        ASSERT_NE(l, nullptr);
        text(c, k.name == "../x" ? "../secret" : k.name);
        flush(c);
        EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_SENDFILE, w(l), 0, nullptr), k.allowed ? 1 : 0);
        KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
        KxObjectDelete(c);
    }
    EXPECT_FALSE(fs::exists(fs::path(temp_).parent_path() / "x"));
    EXPECT_FALSE(fs::exists(outside / "x"));
    EXPECT_FALSE(fs::is_regular_file("/tmp/x") && readFile("/tmp/x") == "abc");
    EXPECT_EQ(readFile(temp_ + "/a/b.bin"), "abc");
    EXPECT_EQ(readFile(temp_ + "/sub/c.bin"), "abc");
    fs::remove(temp_ + "/../secret");
}

TEST_F(CommDaemon, RefusedOrBrokenTransfersLeaveNoPartialFile) {
    KxSetAttrs(server_, KxCMMDA_MaxFileSize, int64_t(1000), KxTAG_END);
    writeFile(temp_ + "/keep.bin", "previous");
    struct Case {
        const char* what;
        int64_t announced;
        size_t sent;
        int32_t error; // -1: the connection's own
    } cases[] = {
        {"above the limit", 5000, 0, KxCMMDERR_FileTooLarge},
        {"peer stops early", 900, 100, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        void* c = raw();
        ASSERT_NE(c, nullptr);
        greet(c, 3, 1, "t");
        void* l = accept(nullptr);
        ASSERT_NE(l, nullptr);
        text(c, "keep.bin");
        ASSERT_TRUE(KxSendMsgA3(c, KxFM_WRITESIZE, 0, 0, KxArgWord(k.announced)));
        if (k.sent) bytes(c, pattern(k.sent));
        flush(c);
        KxObjectDelete(c); // the peer goes away
        EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_RECEIVEFILE, w(l), 0, nullptr), 0);
        if (k.error >= 0) {
            EXPECT_EQ(error(server_), k.error);
        }
        KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
        EXPECT_EQ(readFile(temp_ + "/keep.bin"), "previous");
        EXPECT_FALSE(fs::exists(temp_ + "/keep.bin.part"));
    }
}

TEST_F(CommDaemon, MisuseGivesItsErrorCode) {
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_ACCEPT, 0, 0, nullptr), 0);
    EXPECT_EQ(error(client_), KxCMMDERR_IllegalState);
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, nullptr), 0);
    EXPECT_EQ(error(client_), KxCMMDERR_NotConnected);
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_STOP, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_STOP, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_STOP, 0, 0, nullptr), 0);
    EXPECT_EQ(error(server_), KxCMMDERR_NotConnected);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_ACCEPT, 0, 0, nullptr), 0);
    EXPECT_EQ(error(server_), KxCMMDERR_IllegalState);
    EXPECT_EQ(KxSendMsgA3(client_, KxCMMDM_SENDFILE, w(client_), 0, const_cast<char*>("no/such/file")), 0);
    EXPECT_EQ(error(client_), KxCMMDERR_FileStatus);
    // Host and client names keep at most 199 characters.
    std::string longName(300, 'h');
    KxSetAttrs(client_, KxCMMDA_ClientName, longName.c_str(), KxTAG_END);
    char* name = nullptr;
    KxGetAttrs(client_, KxCMMDA_ClientName, &name, KxTAG_END);
    EXPECT_EQ(std::string(name), std::string(199, 'h'));
}

TEST_F(CommDaemon, ErrorTextsAreInTheErrorDatabase) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "Need newer version"}, {2, "Out of sync."}, {12, "Server disabled"}, {4, nullptr}, {13, nullptr}};
    for (const Case& k : cases) {
        auto* t = reinterpret_cast<const char*>(
            KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_GETERRORSTRING, 0, 0, KxArgWord(k.code)));
        if (k.text)
            EXPECT_STREQ(t, k.text) << k.code;
        else
            EXPECT_EQ(t, nullptr) << k.code;
    }
}
} // namespace

namespace {
TEST_F(CommDaemon, DetachedConnectionIsServedApartFromTheListener) {
    void* c = raw(0); // a big-endian client: the detached connection keeps that order
    ASSERT_NE(c, nullptr);
    greet(c, 3, 11, "first");
    lng(c, 1234);
    flush(c);
    void* l = accept(nullptr);
    ASSERT_NE(l, nullptr);
    auto* own = reinterpret_cast<void*>(KxSendMsgA3(server_, KxCMMDM_DETACHCONNECTION, 0, 0, l));
    ASSERT_NE(own, nullptr);
    int32_t native = -1, v = 0;
    KxGetAttrs(own, KxIFFA_Native, &native, KxTAG_END);
    EXPECT_EQ(native, 0);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_READLONG, w(own), 0, &v), 1);
    EXPECT_EQ(v, 1234);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_WRITELONG, w(own), 0, KxArgWord(99)), 1);
    int32_t back = 0;
    EXPECT_EQ(KxSendMsgA3(c, KxFM_READLONG, 0, 0, &back), 1);
    EXPECT_EQ(back, 99);
    // The listener closes nothing of it and takes the next client.
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr), 1);
    void* conn = reinterpret_cast<void*>(KxSendMsgA3(client_, KxCMMDM_CONNECT, 0, 0, KxArgWord(12)));
    ASSERT_NE(conn, nullptr);
    int32_t command = 0;
    EXPECT_NE(accept(&command), nullptr);
    EXPECT_EQ(command, 12);
    EXPECT_EQ(KxSendMsgA3(server_, KxCMMDM_WRITELONG, w(own), 0, KxArgWord(7)), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxFM_READLONG, 0, 0, &back), 1);
    EXPECT_EQ(back, 7);
    KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
    KxSendMsgA3(client_, KxCMMDM_CLOSE, 0, 0, conn);
    KxObjectDelete(own);
    KxObjectDelete(c);
}
} // namespace
