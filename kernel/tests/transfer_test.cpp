// Transfer class: downloads from a small HTTP server on loopback started by the tests, progress reports,
// failures that leave no file, and the texts of libcurl's result codes.
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kx/kxoops.h"
#include "kx/kxtransfer.h"
#include "kxtest.h"
#include "systest.h"

namespace {
constexpr uint32_t progressId = 3400;
constexpr size_t bodySize = 1 << 20;

std::string body() {
    std::string s(bodySize, 0);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = char(i * 7 + i / 1000);
    return s;
}

// Answers GET requests on 127.0.0.1: /data (the body), /missing (404 with a text), /cut (a body that ends
// early), /empty (no body), /moved (301 to /data), /loop (302 to itself), /nowhere (302 without a place).
class HttpServer {
  public:
    HttpServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port_ = ntohs(sa.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        shutdown(fd_, SHUT_RDWR); // wakes the accept
        thread_.join();
        close(fd_);
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  private:
    void serve() {
        const std::string data = body();
        for (;;) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            std::string reply;
            if (path == "/data") {
                reply = ok(data.size()) + data;
            } else if (path == "/empty") {
                reply = ok(0);
            } else if (path == "/cut") {
                reply = ok(1000) + std::string(10, 'c');
            } else if (path == "/moved" || path == "/loop" || path == "/nowhere") {
                std::string where = path == "/moved" ? "Location: /data\r\n"
                                    : path == "/loop" ? "Location: /loop\r\n"
                                                      : "";
                reply = "HTTP/1.1 " + std::string(path == "/moved" ? "301" : "302") +
                        " Moved\r\nContent-Length: 5\r\n" + where + "Connection: close\r\n\r\nmoved";
            } else {
                std::string text = "not here";
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(text.size()) +
                        "\r\nConnection: close\r\n\r\n" + text;
            }
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    static std::string ok(size_t length) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
               "\r\nConnection: close\r\n\r\n";
    }
    int fd_ = -1;
    int32_t port_ = 0;
    std::thread thread_;
};

// A progress object that records the messages and asks to stop when told to.
struct ProgressLog {
    std::vector<std::pair<uint32_t, int64_t>> calls;
    bool stop = false;
} progressLog;

int64_t progressDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method < 247000 || method > 247002) return KxInheritA3(cl, obj, method, p1, p2, args);
    int64_t value = reinterpret_cast<intptr_t>(args);
    progressLog.calls.push_back({method, value});
    return method == 247000 && value > 0 && progressLog.stop ? 1 : 0;
}

class Transfer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(KxRegisterTransferClass(nullptr), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, progressId, progressDispatcher, 0, KxTAG_END), nullptr);
        progressLog = ProgressLog();
    }
    int64_t download(void* t, const std::string& file, const std::string& url) {
        return KxSendMsgA3(t, KxTRANSFM_DOWNLOAD, reinterpret_cast<intptr_t>(file.c_str()), 0,
                           const_cast<char*>(url.c_str()));
    }
    static int32_t refs(void* obj) { return static_cast<KxObjectHeader*>(obj)->refcount; }

    TempHome home_;
    TempDir dir_;
    std::string target_ = dir_ / "download.bin";
};
} // namespace

TEST_F(Transfer, RegistrationIsSafeTwice) {
    EXPECT_EQ(KxRegisterTransferClass(nullptr), 1);
    const char* name = nullptr;
    KxGetClassAttrs(KxCLID_TRANSFER, KxRCA_Name, &name, KxTAG_END);
    EXPECT_STREQ(name, "kxtransf");
}

TEST_F(Transfer, DownloadWritesTheFileAndReportsProgress) {
    HttpServer server;
    void* progress = KxObjectCreate(progressId, KxTAG_END);
    KxSendMsgA3(progress, KxRM_REF, 0, 0, nullptr);
    void* t = KxObjectCreate(KxCLID_TRANSFER, KxTRANSFA_Progress, progress, KxTAG_END);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(download(t, target_, server.url("/data")), 1);
    EXPECT_TRUE(readFile(target_) == body());
    EXPECT_FALSE(fileExists(target_ + ".part"));
    auto& calls = progressLog.calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front(), std::make_pair(247001u, int64_t(100)));
    EXPECT_EQ(calls[1], std::make_pair(247000u, int64_t(0)));
    EXPECT_EQ(calls.back().first, 247002u);
    int64_t last = 0;
    for (size_t i = 1; i + 1 < calls.size(); i++) {
        EXPECT_EQ(calls[i].first, 247000u);
        EXPECT_GE(calls[i].second, last);
        last = calls[i].second;
    }
    EXPECT_EQ(last, 100);
    KxObjectDelete(t);
    EXPECT_EQ(refs(progress), 1) << "the transfer dropped its reference";
    KxObjectDelete(progress);

    // Without a progress object.
    void* plain = KxObjectCreate(KxCLID_TRANSFER, KxTAG_END);
    progressLog.calls.clear();
    std::string second = dir_ / "second.bin";
    EXPECT_EQ(download(plain, second, server.url("/data")), 1);
    EXPECT_EQ(readFile(second).size(), bodySize);
    EXPECT_TRUE(progressLog.calls.empty());
    KxObjectDelete(plain);
}

// Failed transfers are reported and leave neither a partial file nor a changed target.
TEST_F(Transfer, FailuresLeaveThePreviousFileAlone) {
    HttpServer server;
    int32_t closedPort = 0;
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        closedPort = ntohs(sa.sin_port);
        close(fd);
    }
    const struct {
        std::string url;
        const char* text;
    } cases[] = {
        {server.url("/missing"), "The HTTP server returned an error code that was 400 or higher."},
        {server.url("/cut"), "A file transfer was shorter or larger than expected."},
        {server.url("/nowhere"), "The server answered 302"},
        {server.url("/loop"), "Too many redirects."},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/data", "Failed to connect() to host or proxy."},
    };
    void* t = KxObjectCreate(KxCLID_TRANSFER, KxTAG_END);
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        writeFile(target_, "old");
        ReportCapture capture;
        EXPECT_EQ(download(t, target_, c.url), 0);
        EXPECT_NE(capture.text().find(c.text), std::string::npos);
        EXPECT_EQ(readFile(target_), "old");
        EXPECT_FALSE(fileExists(target_ + ".part"));
    }
    // An empty answer writes nothing and counts as no download.
    std::string empty = dir_ / "empty.bin";
    EXPECT_EQ(download(t, empty, server.url("/empty")), 0);
    EXPECT_FALSE(fileExists(empty));
    // A file that cannot be created: 0 and no report.
    ReportCapture capture;
    EXPECT_EQ(download(t, dir_ / "no/such/folder.bin", server.url("/data")), 0);
    EXPECT_EQ(capture.text(), "");
    KxObjectDelete(t);
}

TEST_F(Transfer, ProgressObjectCanStopTheDownload) {
    HttpServer server;
    void* progress = KxObjectCreate(progressId, KxTAG_END);
    void* t = KxObjectCreate(KxCLID_TRANSFER, KxTRANSFA_Progress, progress, KxTAG_END);
    progressLog.stop = true;
    ReportCapture capture;
    EXPECT_EQ(download(t, target_, server.url("/data")), 0);
    EXPECT_NE(capture.text().find("Aborted by callback"), std::string::npos);
    EXPECT_FALSE(fileExists(target_));
    EXPECT_FALSE(fileExists(target_ + ".part"));
    EXPECT_EQ(progressLog.calls.back().first, 247002u) << "the phase is ended";
    KxObjectDelete(t); // drops the last reference: the progress object goes too
}

TEST_F(Transfer, ProgressObjectIsReferencedWhileHeld) {
    void* a = KxObjectCreate(progressId, KxTAG_END);
    void* b = KxObjectCreate(progressId, KxTAG_END);
    KxSendMsgA3(a, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
    void* t = KxObjectCreate(KxCLID_TRANSFER, KxTRANSFA_Progress, a, KxTAG_END);
    EXPECT_EQ(refs(a), 2);
    EXPECT_EQ(KxSetAttrs(t, KxTRANSFA_Progress, b, KxTAG_END), 0);
    EXPECT_EQ(refs(a), 1);
    EXPECT_EQ(refs(b), 2);
    void* got = nullptr;
    KxGetAttrs(t, KxTRANSFA_Progress, &got, KxTAG_END);
    EXPECT_EQ(got, b);
    KxObjectDelete(t);
    EXPECT_EQ(refs(b), 1);
    KxObjectDelete(a);
    KxObjectDelete(b);
}

TEST_F(Transfer, TextIsKeptUpTo255Characters) {
    std::string text(300, 't');
    void* t = KxObjectCreate(KxCLID_TRANSFER, KxTRANSFA_Text, text.c_str(), KxTAG_END);
    char* kept = nullptr;
    KxGetAttrs(t, KxTRANSFA_Text, &kept, KxTAG_END);
    EXPECT_EQ(std::string(kept), std::string(255, 't'));
    KxSetAttrs(t, KxTRANSFA_Text, "short", KxTAG_END);
    KxGetAttrs(t, KxTRANSFA_Text, &kept, KxTAG_END);
    EXPECT_STREQ(kept, "short");
    KxObjectDelete(t);
}

TEST_F(Transfer, ResultCodesHaveTheirTexts) {
    void* t = KxObjectCreate(KxCLID_TRANSFER, KxTAG_END);
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {6, "Couldn't resolve host. The given remote host was not resolved."},
        {7, "Failed to connect() to host or proxy."},
        {23,
         "An error occurred when writing received data to a local file, or an error was returned to libcurl "
         "from a write callback."},
        {28, "Operation timeout.The specified time - out period was reached according to the conditions."},
        {42, "Aborted by callback"},
        {60, "The remote server's SSL certificate or SSH md5 fingerprint was deemed not OK. "},
        {99, "Unknown server error 99"},
        {20, "Unknown server error 20"},
    };
    for (auto& c : cases) {
        ReportCapture capture;
        EXPECT_EQ(KxSendMsgA3(t, KxTRANSFM_REPORTERROR, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(c.code))),
                  0);
        std::string out = capture.text();
        EXPECT_NE(out.find(c.text), std::string::npos) << c.code << ": " << out;
        EXPECT_NE(out.find("kxtransf"), std::string::npos) << out;
    }
    ReportCapture capture;
    KxSendMsgA3(t, KxTRANSFM_REPORTERROR, 0, 0, nullptr);
    EXPECT_EQ(capture.text(), "") << "code 0 reports nothing";
    // Every code the class knows has a text of its own.
    for (int32_t code : {1, 19, 21, 25, 30, 31, 33, 39, 41, 43, 45, 47, 49, 52, 56, 58, 88, 90, 92}) {
        ReportCapture each;
        KxSendMsgA3(t, KxTRANSFM_REPORTERROR, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(code)));
        EXPECT_EQ(each.text().find("Unknown server error"), std::string::npos) << code;
    }
    KxObjectDelete(t);
}

TEST_F(Transfer, RedirectsAreFollowed) {
    HttpServer server;
    void* t = KxObjectCreate(KxCLID_TRANSFER, KxTAG_END);
    writeFile(target_, "old");
    EXPECT_EQ(download(t, target_, server.url("/moved")), 1);
    EXPECT_EQ(readFile(target_), body());
    KxObjectDelete(t);
}
