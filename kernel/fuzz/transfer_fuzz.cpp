// Transfers: a loopback server answers every request with the input, as the whole HTTP answer (status
// line, headers, body). A download that reports success must have written a file from a 2xx answer; a
// failed one must leave the previous file untouched and no partial file behind. Every connection,
// redirects to other hosts included, goes to the loopback server (it is also the proxy).
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "kx/kxoops.h"
#include "kx/kxtransfer.h"
#include "kxfuzz.h"

namespace {
int transferFuzzListener = -1;
int transferFuzzPort = 0;
std::mutex transferFuzzLock;
std::string transferFuzzAnswer;
void* transferFuzzObject = nullptr;

// Reads the request head (bounded in size and time), then sends the current answer and closes.
void transferFuzzServe() {
    for (;;) {
        int c = accept(transferFuzzListener, nullptr, nullptr);
        if (c < 0) continue;
        std::string request;
        char buf[2048];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd p = {c, POLLIN, 0};
            if (poll(&p, 1, 2000) != 1) break;
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, size_t(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> hold(transferFuzzLock);
            answer = transferFuzzAnswer;
        }
        size_t sent = 0;
        while (sent < answer.size()) {
            ssize_t n = send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        shutdown(c, SHUT_RDWR);
        close(c);
    }
}

bool transferFuzzStart() {
    transferFuzzListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (transferFuzzListener < 0 || bind(transferFuzzListener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        listen(transferFuzzListener, 16) != 0 ||
        getsockname(transferFuzzListener, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return false;
    transferFuzzPort = ntohs(sa.sin_port);
    std::thread(transferFuzzServe).detach();
    return true;
}

// The status of a first answer line of the strict form "HTTP/d.d ddd" or "HTTP/d ddd", -1 for any other
// line (libcurl reads some malformed lines as a status 200 answer of HTTP 1.0).
int transferFuzzStatus(const std::string& answer) {
    auto digit = [&](size_t i) { return i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; };
    if (answer.compare(0, 5, "HTTP/") != 0 || !digit(5)) return -1;
    size_t at = 6;
    if (at < answer.size() && answer[at] == '.') {
        if (!digit(7)) return -1;
        at = 8;
    }
    if (at >= answer.size() || answer[at] != ' ' || !digit(at + 1) || !digit(at + 2) || !digit(at + 3)) return -1;
    if (at + 4 < answer.size() && answer[at + 4] != ' ' && answer[at + 4] != '\r' && answer[at + 4] != '\n')
        return -1;
    return (answer[at + 1] - '0') * 100 + (answer[at + 2] - '0') * 10 + (answer[at + 3] - '0');
}

std::string transferFuzzRead(const std::string& path) {
    std::string s;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
    }
    return s;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", kxFuzzScratch("transfer").c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    if (!transferFuzzStart()) return 1;
    std::string proxy = "http://127.0.0.1:" + std::to_string(transferFuzzPort);
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
        setenv(name, proxy.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    if (KxRegisterTransferClass(nullptr) != 1) return 1;
    transferFuzzObject = KxObjectCreate(KxCLID_TRANSFER, KxTAG_END);
    return transferFuzzObject ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    std::string answer(reinterpret_cast<const char*>(data), size);
    {
        std::lock_guard<std::mutex> hold(transferFuzzLock);
        transferFuzzAnswer = answer;
    }
    const std::string target = kxFuzzScratch("transfer") + "/download.bin";
    const std::string previous = "previous download";
    if (!kxFuzzWriteFile(target, previous.data(), previous.size())) return 0;
    std::string url = "http://127.0.0.1:" + std::to_string(transferFuzzPort) + "/file";
    int64_t r = KxSendMsgA3(transferFuzzObject, KxTRANSFM_DOWNLOAD, reinterpret_cast<intptr_t>(target.c_str()), 0,
                            const_cast<char*>(url.c_str()));
    kxFuzzCheck(access((target + ".part").c_str(), F_OK) != 0, "no partial file stays");
    std::string now = transferFuzzRead(target);
    if (!r) {
        kxFuzzCheck(now == previous, "a failed download leaves the previous file");
        return 0;
    }
    kxFuzzCheck(!now.empty(), "a download writes something");
    int status = transferFuzzStatus(answer);
    // An interim 1xx answer is followed by the real one, which cannot be told from here.
    if (status >= 200) kxFuzzCheck(status <= 299, "only a 2xx answer is a download");
    return 0;
}
