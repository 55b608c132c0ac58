// Socket connections of the file class: clients, servers and the connection a server accepted.
#include <cerrno>
#include <cstdint>

#include "kxnet/kxnet.h"
#include "kx/kxfile.h"
#include "kxsocket.h"

namespace {
constexpr int32_t unknownService = 5641; // the system's "class type not found" for a service name
constexpr int32_t stillConnected = 5623;

int32_t hostErrorCode(kxnet::HostError e) {
    switch (e) {
    case kxnet::HostTryAgain: return 5657;
    case kxnet::HostNoData: return 5652;
    case kxnet::HostNoRecovery: return 5653;
    default: return 5643;
    }
}

bool fail(KxFileData* d, int err) {
    d->error = kxSocketErrorCode(err);
    return false;
}

bool failCode(KxFileData* d, int32_t code) {
    d->error = code;
    return false;
}

bool portOf(KxFileData* d, const KxSocketOpen& how, int32_t* port) {
    if (how.service) {
        if (!kxnet::ServicePort(how.service, port)) return failCode(d, unknownService);
    } else {
        *port = how.port;
    }
    if (*port < 0 || *port > 65535) return fail(d, EINVAL);
    return true;
}

// Options of a new socket: large system buffers and no delay for small frames.
int bufferOptions(int64_t sock) {
    if (int err = kxnet::SetSendBufferSize(sock, kxFrameData)) return err;
    if (int err = kxnet::SetReceiveBufferSize(sock, kxFrameData)) return err;
    return kxnet::SetNoDelay(sock, true);
}

int receiveTimeOut(int64_t sock, int64_t seconds) {
    if (seconds < 0 || seconds > INT64_MAX / 1000) return EINVAL;
    return kxnet::SetReceiveTimeout(sock, seconds * 1000);
}

// A socket given by the caller is taken as connected: only the blocking mode and the time-out apply.
bool openClient(KxFileData* d, const KxSocketOpen& how) {
    int32_t port = 0;
    if (!portOf(d, how, &port)) return false;
    uint32_t address = 0;
    int64_t sock = how.openPort;
    if (sock < 0) {
        kxnet::HostError he = kxnet::ResolveHost(how.host, &address);
        if (he != kxnet::HostOk) return failCode(d, hostErrorCode(he));
        if (int err = kxnet::CreateStreamSocket(&sock)) return fail(d, err);
        if (int err = bufferOptions(sock)) {
            kxnet::ShutdownAndClose(sock);
            return fail(d, err);
        }
    }
    int err = kxnet::SetNonBlocking(sock, how.nonBlocking);
    if (!err) err = receiveTimeOut(sock, how.timeOut);
    // A connect that has not completed within the time-out is a failure, not a connection.
    if (!err && how.openPort < 0) err = kxnet::Connect(sock, address, port, how.timeOut);
    if (err) {
        kxnet::ShutdownAndClose(sock);
        return fail(d, err);
    }
    if (how.openPort < 0) kxnet::SetSendBufferSize(sock, kxFrameData);
    d->mainSocket = sock;
    d->flags &= ~KxFILEF_MAINDEAD;
    d->flags |= KxFILEF_SOCKET;
    return true;
}

// A server listens on any local address, or on the address of the host name when one is given.
bool openServer(KxFileData* d, const KxSocketOpen& how) {
    int32_t port = 0;
    if (!portOf(d, how, &port)) return false;
    uint32_t address = 0;
    if (how.host) {
        kxnet::HostError he = kxnet::ResolveHost(how.host, &address);
        if (he != kxnet::HostOk) return failCode(d, hostErrorCode(he));
    }
    int64_t sock = how.openPort;
    if (sock < 0) {
        if (int err = kxnet::CreateStreamSocket(&sock)) return fail(d, err);
        int err = kxnet::SetReuseAddress(sock, true);
        if (!err) err = bufferOptions(sock);
        if (!err) err = kxnet::Bind(sock, address, port);
        if (err) {
            kxnet::ShutdownAndClose(sock);
            return fail(d, err);
        }
    }
    if (port == 0) {
        if (int err = kxnet::BoundPort(sock, &port)) {
            if (how.openPort < 0) kxnet::ShutdownAndClose(sock);
            return fail(d, err);
        }
    }
    if (how.openPort < 0) {
        if (int err = kxnet::Listen(sock, 2)) {
            kxnet::ShutdownAndClose(sock);
            return fail(d, err);
        }
    }
    d->port = port;
    d->mainSocket = sock;
    d->flags &= ~KxFILEF_MAINDEAD;
    d->flags |= KxFILEF_SOCKET;
    return true;
}
} // namespace

void kxSocketPeer(const KxFileData* d, char* text, size_t size) {
    if (!text || size == 0) return;
    text[0] = 0;
    int64_t sock = kxSocketInUse(d);
    if ((d->flags & KxFILEF_SOCKET) && sock >= 0 && kxnet::PeerAddress(sock, text, size) != 0) text[0] = 0;
}

int64_t kxSocketInUse(const KxFileData* d) {
    return (d->flags & KxFILEF_ACCEPTED) ? d->acceptedSocket : d->mainSocket;
}

bool kxSocketOpen(KxFileData* d, const KxSocketOpen& how) {
    d->flags |= KxFILEF_SOCKET;
    return how.server ? openServer(d, how) : openClient(d, how);
}

bool kxSocketClose(KxFileData* d) {
    bool sent = kxFramedFlush(d) >= 0;
    if (d->flags & KxFILEF_ACCEPTED) kxnet::ShutdownAndClose(d->acceptedSocket);
    if (d->mainSocket >= 0) kxnet::ShutdownAndClose(d->mainSocket);
    d->acceptedSocket = -1;
    d->mainSocket = -1;
    d->flags &= ~(KxFILEF_ACCEPTED | KxFILEF_SOCKET);
    return sent;
}

// Data still buffered from an earlier connection never reaches the new one.
int64_t kxSocketAccept(KxFileData* d, int32_t* error) {
    int32_t code = 0;
    int64_t conn = -1;
    if (d->flags & KxFILEF_ACCEPTED) {
        KxErrPos("kxfile", 720);
        Kx_Error("An accepted connection is still open");
        code = stillConnected;
    } else if (int err = kxnet::Accept(d->mainSocket, &conn)) {
        code = kxSocketErrorCode(err);
    }
    if (code) {
        d->error = code;
        if (error) *error = code;
        return 0;
    }
    d->acceptedSocket = conn;
    d->flags |= KxFILEF_ACCEPTED;
    d->flags &= ~KxFILEF_ACCEPTEDDEAD;
    kxFramedForgetReceived(d);
    if (error) *error = 0;
    return 1;
}

int64_t kxSocketCloseAccepted(KxFileData* d) {
    if (!(d->flags & KxFILEF_ACCEPTED)) return 1;
    bool sent = kxFramedFlush(d) >= 0;
    kxnet::ShutdownAndClose(d->acceptedSocket);
    d->acceptedSocket = -1;
    d->flags &= ~KxFILEF_ACCEPTED;
    d->flags |= KxFILEF_ACCEPTEDDEAD;
    return sent ? 1 : 0;
}

// Received data not yet taken counts as readable, so a caller never waits for bytes it already has.
int64_t kxSocketWait(KxFileData* d, bool write, int64_t seconds) {
    if (!write && d->bufferPos < d->bufferValid) return 1;
    return kxnet::Wait(kxSocketInUse(d), write, seconds);
}

bool kxSocketSetNonBlocking(KxFileData* d, bool on) {
    if (d->mainSocket >= 0) {
        if (int err = kxnet::SetNonBlocking(d->mainSocket, on)) return fail(d, err);
    }
    if (on) {
        d->flags |= KxFILEF_NONBLOCKING;
    } else {
        d->flags &= ~KxFILEF_NONBLOCKING;
    }
    return true;
}

// While an accepted connection is held the time-out is that connection's, so that a server can bound
// the wait for a silent client without giving its listener a time-out.
bool kxSocketSetTimeOut(KxFileData* d, int64_t seconds) {
    int64_t sock = kxSocketInUse(d);
    if (sock < 0) return true;
    if (int err = receiveTimeOut(sock, seconds)) return fail(d, err);
    return true;
}

KX_API int32_t KxPeerAllowed(const char* peer, const char* allowList, char* why, int32_t whySize) {
    size_t n = whySize > 0 ? size_t(whySize) : 0;
    return kxnet::PeerAllowed(peer, allowList, n ? why : nullptr, n) == kxnet::Allowed ? 1 : 0;
}
