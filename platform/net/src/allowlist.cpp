// Allow-lists of network peers: addresses, prefixes and host names a server accepts connections from.
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

#include "kxnet/kxnet.h"

namespace kxnet {
namespace {

struct NetAddr {
    int family = 0; // AF_INET or AF_INET6
    unsigned char bytes[16] = {};
    int bits() const { return family == AF_INET ? 32 : 128; }
};

bool parseAddr(const char* text, NetAddr* a) {
    if (inet_pton(AF_INET, text, a->bytes) == 1) {
        a->family = AF_INET;
        return true;
    }
    in6_addr six;
    if (inet_pton(AF_INET6, text, &six) != 1) return false;
    // An IPv4 peer seen through an IPv6 socket compares as IPv4.
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        a->family = AF_INET;
        memcpy(a->bytes, &six.s6_addr[12], 4);
        return true;
    }
    a->family = AF_INET6;
    memcpy(a->bytes, &six, 16);
    return true;
}

bool fromSockaddr(const sockaddr* sa, NetAddr* a) {
    if (!sa) return false;
    if (sa->sa_family == AF_INET) {
        a->family = AF_INET;
        memcpy(a->bytes, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        return true;
    }
    if (sa->sa_family == AF_INET6) {
        const in6_addr& six = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&six)) {
            a->family = AF_INET;
            memcpy(a->bytes, &six.s6_addr[12], 4);
        } else {
            a->family = AF_INET6;
            memcpy(a->bytes, &six, 16);
        }
        return true;
    }
    return false;
}

bool samePrefix(const NetAddr& a, const NetAddr& b, int bits) {
    if (a.family != b.family || bits < 0 || bits > a.bits()) return false;
    int whole = bits / 8, rest = bits % 8;
    if (memcmp(a.bytes, b.bytes, size_t(whole)) != 0) return false;
    if (rest == 0) return true;
    auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

bool isLoopback(const NetAddr& a) {
    if (a.family == AF_INET) return a.bytes[0] == 127;
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return memcmp(a.bytes, one, 16) == 0;
}

bool isThisMachine(const NetAddr& peer) {
    if (isLoopback(peer)) return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        NetAddr own;
        if (fromSockaddr(i->ifa_addr, &own)) found = samePrefix(own, peer, own.bits());
    }
    freeifaddrs(list);
    return found;
}

bool hostHasAddress(const char* host, const NetAddr& peer) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
        if (res) freeaddrinfo(res);
        return false;
    }
    bool found = false;
    for (addrinfo* r = res; r && !found; r = r->ai_next) {
        NetAddr a;
        if (fromSockaddr(r->ai_addr, &a)) found = samePrefix(a, peer, a.bits());
    }
    freeaddrinfo(res);
    return found;
}

// A prefix length: decimal digits only, at most max.
bool parsePrefix(const std::string& text, int max, int* bits) {
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > max) return false;
    *bits = v;
    return true;
}

// Host names use letters, digits, '-', '.' and '_' only.
bool plausibleHost(const std::string& text) {
    if (text.empty() || text.size() > 253) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// 1 match, 0 no match, -1 a bad entry.
int entryMatches(const std::string& entry, const NetAddr* peer, bool local) {
    if (entry == "localhost") return local || (peer && isThisMachine(*peer)) ? 1 : 0;
    size_t slash = entry.find('/');
    if (slash != std::string::npos) {
        NetAddr net;
        int bits = 0;
        if (!parseAddr(entry.substr(0, slash).c_str(), &net)) return -1;
        if (!parsePrefix(entry.substr(slash + 1), net.bits(), &bits)) return -1;
        return peer && samePrefix(net, *peer, bits) ? 1 : 0;
    }
    NetAddr exact;
    if (parseAddr(entry.c_str(), &exact)) return peer && samePrefix(exact, *peer, exact.bits()) ? 1 : 0;
    if (!plausibleHost(entry)) return -1;
    return peer && hostHasAddress(entry.c_str(), *peer) ? 1 : 0;
}

void setWhy(char* why, size_t size, const std::string& text) {
    if (!why || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    memcpy(why, text.data(), n);
    why[n] = 0;
}
} // namespace

AllowResult PeerAllowed(const char* peer, const char* allowList, char* why, size_t whySize) {
    setWhy(why, whySize, "");
    bool local = peer && strcmp(peer, "local") == 0;
    NetAddr addr;
    bool isAddr = peer && !local && parseAddr(peer, &addr);
    if (!local && !isAddr) {
        setWhy(why, whySize, std::string("peer address '") + (peer ? peer : "") + "' is no address");
        return BadPeer;
    }
    const NetAddr* p = isAddr ? &addr : nullptr;
    bool empty = true;
    std::string bad;
    const char* s = allowList ? allowList : "";
    while (*s) {
        size_t n = strcspn(s, ",; \t\r\n");
        if (n > 0) {
            empty = false;
            std::string entry(s, n);
            int m = entryMatches(entry, p, local);
            if (m > 0) return Allowed;
            if (m < 0 && bad.empty()) bad = entry;
        }
        s += n;
        if (*s) s++;
    }
    if (empty) {
        if (local || isThisMachine(addr)) return Allowed;
        setWhy(why, whySize, std::string("peer ") + peer + " is not this machine (no clients listed)");
        return NotListed;
    }
    if (!bad.empty()) {
        setWhy(why, whySize, std::string("peer ") + peer + " is not listed; bad entry '" + bad + "'");
        return BadEntry;
    }
    setWhy(why, whySize, std::string("peer ") + peer + " is not on the list of allowed clients");
    return NotListed;
}

} // namespace kxnet
