// IPv4 stream sockets over the BSD socket calls.
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kxnet/kxnet.h"

namespace kxnet {
namespace {

int fd(int64_t sock) {
    return sock >= 0 && sock <= INT_MAX ? int(sock) : -1;
}

int lastError() {
    return errno ? errno : EIO;
}

int setOption(int64_t sock, int level, int name, int value) {
    return setsockopt(fd(sock), level, name, &value, sizeof value) == 0 ? 0 : lastError();
}

// Milliseconds for poll from seconds, kept within its int range.
int pollMs(int64_t seconds) {
    if (seconds < 0) return -1;
    if (seconds > INT_MAX / 1000) return INT_MAX;
    return int(seconds * 1000);
}

// Waits for one event; 1 ready, 0 time-out, or minus the error number.
int waitFor(int64_t sock, short events, int ms) {
    struct pollfd p = {fd(sock), events, 0};
    for (;;) {
        int r = poll(&p, 1, ms);
        if (r > 0) return 1;
        if (r == 0) return 0;
        if (errno != EINTR) return -lastError();
    }
}

sockaddr_in ipv4(uint32_t address, int32_t port) {
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(uint16_t(port));
    return sa;
}
} // namespace

HostError ResolveHost(const char* host, uint32_t* address) {
    if (!host || !*host || !address) return HostNotFound;
    in_addr dotted;
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        *address = dotted.s_addr;
        return HostOk;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int r = getaddrinfo(host, nullptr, &hints, &res);
    if (r != 0 || !res) {
        if (res) freeaddrinfo(res);
        switch (r) {
        case EAI_AGAIN: return HostTryAgain;
        case EAI_NODATA: return HostNoData;
        case EAI_FAIL: return HostNoRecovery;
        default: return HostNotFound;
        }
    }
    *address = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return HostOk;
}

bool ServicePort(const char* service, int32_t* port) {
    if (!service || !port) return false;
    servent entry;
    servent* found = nullptr;
    char buffer[1024];
    if (getservbyname_r(service, "tcp", &entry, buffer, sizeof buffer, &found) != 0 || !found) return false;
    *port = ntohs(uint16_t(found->s_port));
    return true;
}

int CreateStreamSocket(int64_t* sock) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return lastError();
    *sock = s;
    return 0;
}

int SetSendBufferSize(int64_t sock, int32_t bytes) {
    return setOption(sock, SOL_SOCKET, SO_SNDBUF, bytes);
}

int SetReceiveBufferSize(int64_t sock, int32_t bytes) {
    return setOption(sock, SOL_SOCKET, SO_RCVBUF, bytes);
}

int SetNoDelay(int64_t sock, bool on) {
    return setOption(sock, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

int SetReuseAddress(int64_t sock, bool on) {
    return setOption(sock, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

int SetReceiveTimeout(int64_t sock, int64_t ms) {
    if (ms < 0) return EINVAL;
    timeval tv = {};
    tv.tv_sec = time_t(ms / 1000);
    tv.tv_usec = suseconds_t((ms % 1000) * 1000);
    return setsockopt(fd(sock), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? 0 : lastError();
}

int SetNonBlocking(int64_t sock, bool on) {
    int flags = fcntl(fd(sock), F_GETFL, 0);
    if (flags < 0) return lastError();
    flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(fd(sock), F_SETFL, flags) == 0 ? 0 : lastError();
}

bool IsNonBlocking(int64_t sock) {
    int flags = fcntl(fd(sock), F_GETFL, 0);
    return flags >= 0 && (flags & O_NONBLOCK);
}

int Connect(int64_t sock, uint32_t address, int32_t port, int64_t timeoutSeconds) {
    sockaddr_in sa = ipv4(address, port);
    if (connect(fd(sock), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    int err = errno;
    // An interrupted connect goes on in the background, just as one that would block.
    if (err != EINPROGRESS && err != EINTR) return err ? err : EIO;
    int w = waitFor(sock, POLLOUT, pollMs(timeoutSeconds));
    if (w < 0) return -w;
    if (w == 0) return ETIMEDOUT;
    int pending = 0;
    socklen_t len = sizeof pending;
    if (getsockopt(fd(sock), SOL_SOCKET, SO_ERROR, &pending, &len) != 0) return lastError();
    return pending;
}

int Bind(int64_t sock, uint32_t address, int32_t port) {
    sockaddr_in sa = ipv4(address, port);
    return bind(fd(sock), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : lastError();
}

int BoundPort(int64_t sock, int32_t* port) {
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    if (getsockname(fd(sock), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return lastError();
    *port = ntohs(sa.sin_port);
    return 0;
}

int Listen(int64_t sock, int backlog) {
    return listen(fd(sock), backlog) == 0 ? 0 : lastError();
}

int Accept(int64_t sock, int64_t* connection) {
    for (;;) {
        int c = accept4(fd(sock), nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
            *connection = c;
            return 0;
        }
        if (errno != EINTR) return lastError();
    }
}

int SendAll(int64_t sock, const void* data, size_t n) {
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t sent = send(fd(sock), p, n, MSG_NOSIGNAL);
        if (sent > 0) {
            p += sent;
            n -= size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            int w = waitFor(sock, POLLOUT, 1000);
            if (w < 0) return -w;
            continue;
        }
        return sent < 0 ? lastError() : EIO;
    }
    return 0;
}

int ReceiveExact(int64_t sock, void* data, size_t n) {
    auto* p = static_cast<char*>(data);
    while (n > 0) {
        ssize_t got = recv(fd(sock), p, n, 0);
        if (got > 0) {
            p += got;
            n -= size_t(got);
            continue;
        }
        if (got == 0) return Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!IsNonBlocking(sock)) return ETIMEDOUT; // the receive time-out passed
            int w = waitFor(sock, POLLIN, 1000);
            if (w < 0) return -w;
            continue;
        }
        return lastError();
    }
    return 0;
}

int Wait(int64_t sock, bool write, int64_t timeoutSeconds) {
    if (fd(sock) < 0) return -1;
    int w = waitFor(sock, write ? POLLOUT : POLLIN, pollMs(timeoutSeconds));
    return w < 0 ? -1 : w;
}

void ShutdownAndClose(int64_t sock) {
    if (fd(sock) < 0) return;
    shutdown(fd(sock), SHUT_RDWR);
    close(fd(sock));
}

int PeerAddress(int64_t sock, char* text, size_t size) {
    if (!text || size == 0) return EINVAL;
    text[0] = 0;
    sockaddr_storage sa = {};
    socklen_t len = sizeof sa;
    if (getpeername(fd(sock), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return lastError();
    char buf[PeerTextSize] = {};
    if (sa.ss_family == AF_UNIX) {
        snprintf(buf, sizeof buf, "local");
    } else if (sa.ss_family == AF_INET) {
        if (!inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&sa)->sin_addr, buf, sizeof buf))
            return lastError();
    } else if (sa.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&sa)->sin6_addr;
        bool mapped = IN6_IS_ADDR_V4MAPPED(&a);
        const void* src = mapped ? static_cast<const void*>(&a.s6_addr[12]) : static_cast<const void*>(&a);
        if (!inet_ntop(mapped ? AF_INET : AF_INET6, src, buf, sizeof buf)) return lastError();
    } else {
        return EAFNOSUPPORT;
    }
    if (strlen(buf) >= size) return ENOSPC;
    memcpy(text, buf, strlen(buf) + 1);
    return 0;
}

} // namespace kxnet
