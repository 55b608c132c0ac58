// Socket objects of the file class over loopback: clients, servers and accepted connections, the frame
// format seen from a raw peer, damaged and oversized frames, and two threads exchanging messages.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"
#include "kxfiledata.h"
#include "kxtest.h"
#include "kxthreadtest.h"
#include "kxobjtest.h"

namespace {
constexpr int32_t frameData = 8290304;

// ---- a raw peer on loopback ----

int rawListen(int32_t* port, int backlog = 4) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

int rawConnect(int32_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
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

bool rawWrite(int fd, const std::string& s) {
    return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size());
}

std::string header(uint32_t length, uint8_t flag) {
    return std::string{char(length >> 24), char(length >> 16), char(length >> 8), char(length), char(flag)};
}

struct Frame {
    uint32_t length = 0;
    uint8_t flag = 0;
    std::string payload;
};

bool readFrame(int fd, Frame* f) {
    unsigned char h[5];
    if (!rawRead(fd, h, 5)) return false;
    f->length = uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
    f->flag = h[4];
    f->payload.resize(f->length);
    return rawRead(fd, f->payload.data(), f->length);
}

bool readable(int fd) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

std::string pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = char('a' + i % 23);
    return s;
}

// ---- socket objects ----

int64_t objWrite(void* obj, const std::string& s) {
    return KxSendMsg(obj, KxFM_WRITE, KxFIA_Buffer, s.data(), KxFIA_Size, int32_t(s.size()), KxTAG_END);
}

int64_t objRead(void* obj, std::string* s, size_t n) {
    s->assign(n, 0);
    return KxSendMsg(obj, KxFM_READ, KxFIA_Buffer, s->data(), KxFIA_Size, int32_t(n), KxTAG_END);
}

int64_t flush(void* obj) {
    return KxSendMsgA3(obj, KxFM_FLUSH, 0, 0, nullptr);
}

int64_t objAccept(void* server) {
    int32_t error = -1;
    int64_t r = KxSendMsgA3(server, KxFM_ACCEPTSOCKET, 0, 0, &error);
    EXPECT_EQ(error, r ? 0 : error);
    return r;
}

void* server(uint32_t clid = KxCLID_FILE) {
    return KxObjectCreate(clid, KxFIA_HostName, "127.0.0.1", KxFIA_Mode, "s", KxFIA_TcpPort, 0, KxTAG_END);
}

int32_t portOf(void* server) {
    int32_t port = 0;
    KxGetAttrs(server, KxFIA_TcpPort, &port, KxTAG_END);
    return port;
}

void* client(int32_t port, uint32_t clid = KxCLID_FILE, int32_t* error = nullptr) {
    return KxObjectCreate(clid, KxFIA_HostName, "127.0.0.1", KxFIA_TcpPort, port, KxFIA_Mode, "c", KxRA_Error,
                          error, KxTAG_END);
}

class Socket : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KxRegisterIFFClass(nullptr), 1); }
};

// A kxfile server with one accepted connection from a raw client.
class Framed : public Socket {
  protected:
    void SetUp() override {
        Socket::SetUp();
        server_ = server();
        ASSERT_NE(server_, nullptr);
        peer_ = rawConnect(portOf(server_));
        ASSERT_GE(peer_, 0);
        ASSERT_EQ(objAccept(server_), 1);
    }
    void TearDown() override {
        KxObjectDelete(server_);
        close(peer_);
    }
    void* server_ = nullptr;
    int peer_ = -1;
};
} // namespace

TEST_F(Socket, ServerOnPortZeroReportsTheAssignedPort) {
    void* s = server();
    ASSERT_NE(s, nullptr);
    EXPECT_GT(portOf(s), 0);
    int fd = rawConnect(portOf(s));
    EXPECT_GE(fd, 0);
    close(fd);
    KxObjectDelete(s);
}

TEST_F(Socket, ConnectionFailuresAreMapped) {
    int32_t port = 0;
    int closed = rawListen(&port);
    close(closed); // nothing listens there any more
    int32_t error = 0;
    EXPECT_EQ(client(port, KxCLID_FILE, &error), nullptr);
    EXPECT_EQ(error, 5614) << "connection refused";
    EXPECT_EQ(KxObjectCreate(KxCLID_FILE, KxFIA_HostName, "127.0.0.1", KxFIA_TcpService, "no-such-kx-service",
                             KxFIA_Mode, "c", KxRA_Error, &error, KxTAG_END),
              nullptr);
    EXPECT_EQ(error, 5641) << "unknown service";
    void* noHost = KxObjectCreate(KxCLID_FILE, KxTAG_END);
    ASSERT_NE(noHost, nullptr);
    KxSetAttrs(noHost, KxFIA_Mode, "c", KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(noHost, KxFM_OPEN, 0, 0, nullptr), 0);
    EXPECT_EQ(errorOf(noHost), 5643) << "a client without a host";
    KxObjectDelete(noHost);
}

// A connect that neither completes nor fails within the time-out is a failure (the listener's queue is
// full, so the connection is never answered).
TEST_F(Socket, NonBlockingConnectThatTimesOutFails) {
    int32_t port = 0;
    int listener = rawListen(&port, 0);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; i++) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(uint16_t(port));
        connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(fd);
    }
    int32_t error = 0;
    void* c = KxObjectCreate(KxCLID_FILE, KxFIA_HostName, "127.0.0.1", KxFIA_TcpPort, port, KxFIA_Mode, "c",
                             KxFIA_NonBlocking, 1, KxFIA_TimeOut, 1, KxRA_Error, &error, KxTAG_END);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(error, 5640);
    if (c) KxObjectDelete(c);
    for (int fd : fillers)
        close(fd);
    close(listener);
}

TEST_F(Socket, SmallFlushIsRawAndLargerOnesAreCompressed) {
    int32_t port = 0;
    int listener = rawListen(&port);
    void* c = client(port);
    ASSERT_NE(c, nullptr);
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    EXPECT_EQ(flush(c), 0) << "nothing buffered";
    EXPECT_EQ(objWrite(c, pattern(127)), 1);
    EXPECT_FALSE(readable(peer)) << "nothing is sent before the flush";
    EXPECT_EQ(flush(c), 127);
    Frame f;
    ASSERT_TRUE(readFrame(peer, &f));
    EXPECT_EQ(f.length, 127u);
    EXPECT_EQ(f.flag, 0);
    EXPECT_EQ(f.payload, pattern(127));

    EXPECT_EQ(objWrite(c, std::string(128, '\0')), 1);
    EXPECT_EQ(flush(c), 128);
    ASSERT_TRUE(readFrame(peer, &f));
    EXPECT_EQ(f.flag, 1);
    EXPECT_LT(f.length, 128u);
    char out[256];
    int32_t size = sizeof out;
    ASSERT_EQ(KxUnCompress(out, &size, f.payload.data(), int32_t(f.length)), 1) << "a zlib stream";
    EXPECT_EQ(std::string(out, size_t(size)), std::string(128, '\0'));
    KxObjectDelete(c);
    close(peer);
    close(listener);
}

TEST_F(Socket, FullSendBufferGoesOutAtOnce) {
    int32_t port = 0;
    int listener = rawListen(&port);
    void* c = client(port);
    ASSERT_NE(c, nullptr);
    int peer = accept(listener, nullptr, nullptr);
    std::string data = pattern(frameData);
    EXPECT_EQ(objWrite(c, data), 1);
    Frame f;
    ASSERT_TRUE(readFrame(peer, &f));
    EXPECT_EQ(f.flag, 1);
    std::string out(frameData, 0);
    int32_t size = frameData;
    ASSERT_EQ(KxUnCompress(out.data(), &size, f.payload.data(), int32_t(f.length)), 1);
    EXPECT_EQ(size, frameData);
    EXPECT_TRUE(out == data);
    EXPECT_EQ(KxSendMsgA3(c, KxFM_WRITEBYTE, 0, 0, reinterpret_cast<KxMsgArgs>(7)), 1);
    EXPECT_FALSE(readable(peer)) << "one more byte waits for the flush";
    EXPECT_EQ(KxSendMsgA3(c, KxFM_CLOSE, 0, 0, nullptr), 1) << "closing sends it";
    ASSERT_TRUE(readFrame(peer, &f));
    EXPECT_EQ(f.length, 1u);
    EXPECT_EQ(f.payload, std::string(1, 7));
    char rest;
    EXPECT_EQ(recv(peer, &rest, 1, 0), 0) << "and closes the connection";
    KxObjectDelete(c);
    close(peer);
    close(listener);
}

TEST_F(Framed, ReadsJoinFramesAndTakeRawData) {
    ASSERT_TRUE(rawWrite(peer_, header(4, 0) + "abcd" + header(6, 0) + "efghij"));
    std::string s;
    EXPECT_EQ(objRead(server_, &s, 10), 1);
    EXPECT_EQ(s, "abcdefghij");
    ASSERT_TRUE(rawWrite(peer_, header(0, 0) + "0123456789abcdef"));
    EXPECT_EQ(objRead(server_, &s, 16), 1);
    EXPECT_EQ(s, "0123456789abcdef");
    // A compressed frame read in small pieces.
    std::string text = pattern(1000);
    char zip[2048];
    int32_t size = sizeof zip;
    ASSERT_EQ(KxCompress(zip, &size, text.data(), uint32_t(text.size())), 1);
    ASSERT_TRUE(rawWrite(peer_, header(uint32_t(size), 1) + std::string(zip, size_t(size))));
    std::string got;
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(objRead(server_, &s, 100), 1);
        got += s;
    }
    EXPECT_EQ(got, text);
}

TEST_F(Framed, DamagedCompressedFrameFailsAndMarksTheConnectionDead) {
    ASSERT_TRUE(rawWrite(peer_, header(10, 1) + "not a zlib"));
    std::string s;
    {
        ReportCapture capture;
        EXPECT_EQ(objRead(server_, &s, 4), 0);
        EXPECT_NE(capture.text().find("not a complete compressed stream"), std::string::npos);
    }
    EXPECT_EQ(errorOf(server_), KxFERR_Truncated);
    ASSERT_TRUE(rawWrite(peer_, header(2, 0) + "ok"));
    ReportCapture capture;
    EXPECT_EQ(objRead(server_, &s, 2), 1) << "the read is tried all the same";
    EXPECT_NE(capture.text().find("FATAL ERROR, attemp to read dead accepted socket"), std::string::npos);
}

TEST_F(Framed, OversizedFramesAreRefused) {
    const struct {
        uint32_t length;
        uint8_t flag;
    } cases[] = {{frameData + 1u, 0}, {10777391u, 1}, {0xffffffffu, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_TRUE(rawWrite(peer_, header(c.length, c.flag) + "xxxx"));
        std::string s;
        ReportCapture capture;
        EXPECT_EQ(objRead(server_, &s, 4), 0);
        EXPECT_NE(capture.text().find("refused"), std::string::npos);
        EXPECT_EQ(errorOf(server_), 5625);
        // The stream cannot be trusted after such a frame: start over on a new connection.
        close(peer_);
        EXPECT_EQ(KxSendMsgA3(server_, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr), 1);
        peer_ = rawConnect(portOf(server_));
        ASSERT_EQ(objAccept(server_), 1);
    }
}

TEST_F(Framed, ClosedPeerFailsTheRead) {
    close(peer_);
    peer_ = -1;
    std::string s;
    EXPECT_EQ(objRead(server_, &s, 1), 0);
    EXPECT_EQ(errorOf(server_), KxFERR_Truncated);
    int32_t v = 0;
    ReportCapture capture;
    EXPECT_EQ(KxSendMsgA3(server_, KxFM_READLONG, 0, 0, &v), 0);
    EXPECT_NE(capture.text().find("attemp to read dead accepted socket"), std::string::npos);
}

TEST_F(Framed, WaitSeesBufferedAndArrivingData) {
    auto wait = [&](int64_t write, int64_t seconds) {
        return KxSendMsgA3(server_, KxFM_WAITSOCKET, write, 0,
                           reinterpret_cast<KxMsgArgs>(intptr_t(seconds)));
    };
    EXPECT_EQ(wait(0, 0), 0);
    EXPECT_EQ(wait(1, 0), 1);
    ASSERT_TRUE(rawWrite(peer_, header(8, 0) + "12345678"));
    EXPECT_EQ(wait(0, 10), 1);
    std::string s;
    EXPECT_EQ(objRead(server_, &s, 4), 1);
    EXPECT_EQ(wait(0, 0), 1) << "four bytes are still buffered";
    EXPECT_EQ(objRead(server_, &s, 4), 1);
    EXPECT_EQ(wait(0, 0), 0);
}

TEST_F(Framed, AcceptedConnectionIsHandedOverOnce) {
    int32_t handed = -1, listening = -1;
    KxGetAttrs(server_, KxFIA_OpenPort, &handed, KxTAG_END);
    KxGetAttrs(server_, KxFIA_OpenPort, &listening, KxTAG_END);
    EXPECT_GE(handed, 0);
    EXPECT_NE(handed, listening);
    // The handed-over connection works as a client object of its own.
    void* c = KxObjectCreate(KxCLID_FILE, KxFIA_OpenPort, handed, KxFIA_Mode, "c", KxTAG_END);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(objWrite(c, "hi"), 1);
    EXPECT_EQ(flush(c), 2);
    Frame f;
    ASSERT_TRUE(readFrame(peer_, &f));
    EXPECT_EQ(f.payload, "hi");
    KxObjectDelete(c);
    // The server can accept again.
    int second = rawConnect(portOf(server_));
    EXPECT_EQ(objAccept(server_), 1);
    close(second);
}

TEST_F(Framed, SecondAcceptWhileHoldingAConnectionIsRefused) {
    ReportCapture capture;
    int32_t error = 0;
    EXPECT_EQ(KxSendMsgA3(server_, KxFM_ACCEPTSOCKET, 0, 0, &error), 0);
    EXPECT_EQ(error, 5623);
    EXPECT_NE(capture.text().find("An accepted connection is still open"), std::string::npos);
}

TEST_F(Framed, ClosingTheAcceptedConnectionSendsWhatIsBuffered) {
    EXPECT_EQ(objWrite(server_, "bye"), 1);
    EXPECT_EQ(KxSendMsgA3(server_, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr), 1);
    Frame f;
    ASSERT_TRUE(readFrame(peer_, &f));
    EXPECT_EQ(f.payload, "bye");
    char c;
    EXPECT_EQ(recv(peer_, &c, 1, 0), 0);
    EXPECT_EQ(KxSendMsgA3(server_, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr), 1) << "nothing left to close";
}

TEST_F(Framed, ReadIntoTheOwnBufferIsRefused) {
    ReportCapture capture;
    EXPECT_EQ(KxSendMsg(server_, KxFM_READ, KxFIA_Size, 4, KxTAG_END), 0);
    EXPECT_NE(capture.text().find("KxFM_READ on a socket needs a buffer"), std::string::npos);
}

TEST_F(Socket, SendingToAClosedPeerFailsWithoutASignal) {
    int32_t port = 0;
    int listener = rawListen(&port);
    void* c = client(port);
    ASSERT_NE(c, nullptr);
    close(accept(listener, nullptr, nullptr));
    int64_t sent = 0;
    for (int i = 0; i < 200 && sent >= 0; i++) {
        objWrite(c, pattern(1000));
        sent = flush(c);
        KxSleepMs(5); // lets the peer's reset arrive
    }
    EXPECT_EQ(sent, -1);
    EXPECT_NE(errorOf(c), 0);
    EXPECT_EQ(KxObjectDelete(c), 1) << "nothing buffered to send at the end";
    close(listener);
}

TEST_F(Socket, BlockingModeAndTimeOutApplyToTheMainSocket) {
    void* s = server();
    void* c = client(portOf(s));
    ASSERT_NE(c, nullptr);
    int32_t fd = -1, nonBlocking = -1;
    EXPECT_EQ(KxSetAttrs(c, KxFIA_NonBlocking, 1, KxFIA_TimeOut, 5, KxTAG_END), 0);
    KxGetAttrs(c, KxFIA_OpenPort, &fd, KxFIA_NonBlocking, &nonBlocking, KxTAG_END);
    EXPECT_EQ(nonBlocking, 1);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    timeval tv = {};
    socklen_t len = sizeof tv;
    getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len);
    EXPECT_EQ(tv.tv_sec, 5);
    KxTagItem refused[] = {{KxFIA_TimeOut, 0, -1}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSetAttrsA(c, refused), reinterpret_cast<intptr_t>(&refused[0]));
    KxObjectDelete(c);
    KxObjectDelete(s);
}

// Two tasks, each with its own chunk-file socket object in native byte order, exchange framed messages
// large enough to be compressed.
TEST_F(Socket, TwoTasksExchangeFramedCompressedMessages) {
    ASSERT_EQ(KxRegisterTaskClass(nullptr), 1);
    void* s = server(KxCLID_IFF);
    ASSERT_NE(s, nullptr);
    int32_t port = portOf(s);
    constexpr int rounds = 20;
    std::atomic<int> serverFailures{0};
    kxtest::TaskThread serverTask([&] {
        if (objAccept(s) != 1) {
            serverFailures++;
            return;
        }
        for (int i = 0; i < rounds; i++) {
            int32_t n = 0;
            std::string text(2000, 0);
            if (!KxSendMsgA3(s, KxFM_READLONG, 0, 0, &n) || objRead(s, &text, 2000) != 1) {
                serverFailures++;
                return;
            }
            std::string reply(text.rbegin(), text.rend());
            double half = n / 2.0;
            KxSendMsgA3(s, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(n * 2)));
            KxSendMsgA3(s, KxFM_WRITEFLOAT, 0, 0, &half);
            objWrite(s, reply);
            if (flush(s) <= 0) serverFailures++;
        }
    });
    int failures = 0;
    kxtest::TaskThread clientTask([&] {
        void* c = client(port, KxCLID_IFF);
        if (!c) {
            failures++;
            return;
        }
        for (int i = 0; i < rounds; i++) {
            std::string text = pattern(2000) + std::to_string(i);
            text.resize(2000);
            KxSendMsgA3(c, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(i)));
            objWrite(c, text);
            flush(c);
            int32_t doubled = -1;
            double half = -1;
            std::string reply;
            if (!KxSendMsgA3(c, KxFM_READLONG, 0, 0, &doubled) ||
                !KxSendMsgA3(c, KxFM_READFLOAT, 0, 0, &half) || objRead(c, &reply, 2000) != 1 ||
                doubled != 2 * i || half != i / 2.0 || reply != std::string(text.rbegin(), text.rend()))
                failures++;
        }
        KxObjectDelete(c);
    });
    clientTask.join();
    serverTask.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(serverFailures, 0);
    KxObjectDelete(s);
}

TEST_F(Framed, CompressedFrameWithBytesAfterTheStreamIsRefused) {
    std::string text = pattern(1000);
    char zip[2048];
    int32_t size = sizeof zip;
    ASSERT_EQ(KxCompress(zip, &size, text.data(), uint32_t(text.size())), 1);
    ASSERT_TRUE(rawWrite(peer_, header(uint32_t(size) + 1, 1) + std::string(zip, size_t(size)) + "x"));
    std::string s;
    ReportCapture capture;
    EXPECT_EQ(objRead(server_, &s, 1000), 0);
    EXPECT_NE(capture.text().find("not a complete compressed stream"), std::string::npos);
    EXPECT_EQ(errorOf(server_), KxFERR_Truncated);
}

// Buffers grow with what the connection carries: small messages keep them small, a whole frame still fits.
TEST_F(Framed, BuffersGrowWithWhatTheConnectionCarries) {
    auto* d = static_cast<KxFileData*>(KxInstData(KxClassFind(KxCLID_FILE), server_));
    std::string message = pattern(300);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(objWrite(server_, message), 1);
        ASSERT_EQ(flush(server_), 300);
        Frame f;
        ASSERT_TRUE(readFrame(peer_, &f));
        ASSERT_TRUE(rawWrite(peer_, header(uint32_t(f.length), f.flag) + f.payload));
        std::string s;
        ASSERT_EQ(objRead(server_, &s, 300), 1);
        EXPECT_EQ(s, message);
    }
    EXPECT_LE(d->sendCapacity, 4096);
    EXPECT_LE(d->zipCapacity, 4096);
    EXPECT_LE(d->bufferCapacity, 4096);

    std::string big = pattern(size_t(frameData));
    ASSERT_EQ(objWrite(server_, big), 1);
    Frame f;
    ASSERT_TRUE(readFrame(peer_, &f));
    ASSERT_TRUE(rawWrite(peer_, header(uint32_t(f.length), f.flag) + f.payload));
    std::string s;
    ASSERT_EQ(objRead(server_, &s, big.size()), 1);
    EXPECT_TRUE(s == big);
    EXPECT_EQ(d->sendCapacity, frameData);
    EXPECT_EQ(d->bufferCapacity, frameData);
    EXPECT_LE(d->zipCapacity, int32_t(int64_t(frameData) * 13 / 10));
}

// ---- peer addresses and allow-lists ----

TEST_F(Framed, AcceptedConnectionNamesItsPeer) {
    char peer[KxFILE_PEERSIZE] = "x";
    KxGetAttrs(server_, KxFIA_PeerAddress, peer, KxTAG_END);
    EXPECT_STREQ(peer, "127.0.0.1");
    EXPECT_EQ(KxSendMsgA3(server_, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr), 1);
    KxGetAttrs(server_, KxFIA_PeerAddress, peer, KxTAG_END);
    EXPECT_STREQ(peer, "") << "a listener without a connection has no peer";
}

TEST_F(Socket, LocalSocketPeerIsLocal) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_OpenPort, int64_t(sv[0]), KxFIA_Mode, "c", KxTAG_END);
    ASSERT_NE(f, nullptr);
    char peer[KxFILE_PEERSIZE] = {};
    KxGetAttrs(f, KxFIA_PeerAddress, peer, KxTAG_END);
    EXPECT_STREQ(peer, "local");
    KxObjectDelete(f);
    close(sv[1]);
}

TEST(PeerAllowList, EntriesAddressesAndPrefixes) {
    struct Case {
        const char* peer;
        const char* list;
        int32_t allowed;
    } cases[] = {
        {"127.0.0.1", nullptr, 1}, // default: this machine
        {"127.0.0.1", "", 1},
        {"::1", "", 1},
        {"local", "", 1},
        {"192.0.2.7", "", 0}, // another machine without a list
        {"192.168.1.77", "192.168.1.0/24", 1},
        {"192.168.2.77", "192.168.1.0/24", 0},
        {"192.168.1.77", "10.0.0.1, 192.168.1.77", 1},
        {"10.1.2.3", "10.0.0.0/8;192.168.1.0/24", 1},
        {"10.1.2.3", "10.0.0.0/33", 0}, // bad prefix length
        {"10.1.2.3", "10.0.0.0/-1", 0},
        {"10.1.2.3", "0.0.0.0/0", 1},
        {"fd00::5", "fd00::/8", 1},
        {"fe80::5", "fd00::/8", 0},
        {"10.1.2.3", "fd00::/8", 0},          // families never mix
        {"::ffff:10.1.2.3", "10.0.0.0/8", 1}, // an IPv4 peer seen through IPv6
        {"127.0.0.1", "10.0.0.0/8", 0},       // a list replaces the default
        {"127.0.0.1", "10.0.0.0/8 localhost", 1},
        {"local", "10.0.0.0/8", 0},
        {"not an address", "", 0},
        {nullptr, "", 0},
        {"192.0.2.7", "bad$entry", 0},
    };
    for (const Case& c : cases) {
        char why[128] = {};
        EXPECT_EQ(KxPeerAllowed(c.peer, c.list, why, int32_t(sizeof why)), c.allowed)
            << (c.peer ? c.peer : "(null)") << " against " << (c.list ? c.list : "(null)");
        if (!c.allowed) {
            EXPECT_NE(why[0], 0) << "a refusal says why";
        }
    }
}

TEST(PeerAllowList, HostNamesResolve) {
    EXPECT_EQ(KxPeerAllowed("127.0.0.1", "localhost", nullptr, 0), 1);
    char why[128] = {};
    EXPECT_EQ(KxPeerAllowed("192.0.2.9", "localhost", why, int32_t(sizeof why)), 0);
    EXPECT_NE(std::string(why).find("192.0.2.9"), std::string::npos);
}
