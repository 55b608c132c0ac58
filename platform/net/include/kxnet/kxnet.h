// IPv4 stream sockets of the system layer: creation and options, connect with a time-out, bind, listen,
// accept, whole sends that never raise SIGPIPE, exact receives, waits, and host and service lookups.
// Functions that can fail return 0 or the system's error number (errno value).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kxnet {

constexpr int64_t NoSocket = -1;

// Why a host lookup failed.
enum HostError : int {
    HostOk = 0,
    HostNotFound = 1,  // the name does not exist
    HostTryAgain = 2,  // temporary failure of the name service
    HostNoData = 3,    // the name exists but has no IPv4 address
    HostNoRecovery = 4 // the name service failed for good
};

// IPv4 address (network byte order) of a dotted address or a host name: its first address.
HostError ResolveHost(const char* host, uint32_t* address);
// TCP port of a service name from the system's service database; false when unknown.
bool ServicePort(const char* service, int32_t* port);

// A new IPv4 stream socket (close-on-exec).
int CreateStreamSocket(int64_t* sock);
int SetSendBufferSize(int64_t sock, int32_t bytes);
int SetReceiveBufferSize(int64_t sock, int32_t bytes);
int SetNoDelay(int64_t sock, bool on);
int SetReuseAddress(int64_t sock, bool on);
// 0 ms: receives wait without limit.
int SetReceiveTimeout(int64_t sock, int64_t ms);
int SetNonBlocking(int64_t sock, bool on);
bool IsNonBlocking(int64_t sock);

// Connects to address:port. An interrupted call is carried on. A connect that would block (non-blocking
// socket) waits at most timeoutSeconds for the result: ETIMEDOUT when it did not come, else the socket's
// pending error.
int Connect(int64_t sock, uint32_t address, int32_t port, int64_t timeoutSeconds);
// address in network byte order (0: any local address).
int Bind(int64_t sock, uint32_t address, int32_t port);
int BoundPort(int64_t sock, int32_t* port);
int Listen(int64_t sock, int backlog);
// Waits for a connection (unless the socket is non-blocking); interrupted calls are carried on.
int Accept(int64_t sock, int64_t* connection);

// Sends every byte. Would-block answers wait until the socket is writable and go on; ETIMEDOUT and
// every other error end the send.
int SendAll(int64_t sock, const void* data, size_t n);

// Result of ReceiveExact when the peer closed the connection before every byte came.
constexpr int Closed = -1;
// Receives exactly n bytes. On a non-blocking socket a would-block answer waits for data and goes on;
// on a blocking socket it means the receive time-out passed: ETIMEDOUT.
int ReceiveExact(int64_t sock, void* data, size_t n);

// Waits until the socket can be read (write false) or written: 1 ready, 0 time-out, -1 error.
int Wait(int64_t sock, bool write, int64_t timeoutSeconds);

// Shuts the connection down in both directions and closes the socket.
void ShutdownAndClose(int64_t sock);

// Longest text PeerAddress writes, terminator included.
constexpr size_t PeerTextSize = 64;
// The numeric address of a connected socket's peer ("192.168.1.7", "::1"); an IPv4 peer on an IPv6
// socket reads as IPv4; a peer of a local (Unix) socket reads "local". Fails with ENOTCONN when the socket
// has no peer.
int PeerAddress(int64_t sock, char* text, size_t size);

// Answer of PeerAllowed.
enum AllowResult : int {
    Allowed = 0,
    NotListed = 1, // the peer matches no entry
    BadEntry = 2,  // an entry of the list is neither an address, a prefix nor a known host
    BadPeer = 3    // the peer text is no address
};
// Checks a peer address (as PeerAddress gives it) against an allow-list: entries separated by commas,
// semicolons or white space, each a host name or an IPv4/IPv6 address with an optional prefix length
// ("192.168.1.0/24", "fd00::/8", "render7"). An empty or missing list allows this machine only: the
// loopback addresses, the machine's own interface addresses and local sockets. The entry "localhost"
// also stands for this machine. A bad entry refuses nothing by itself but is reported through why when
// nothing matched. why (may be null) receives a short reason for a refusal.
AllowResult PeerAllowed(const char* peer, const char* allowList, char* why, size_t whySize);

} // namespace kxnet
