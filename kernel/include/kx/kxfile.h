// The file class (kxfile) and the error database (kxerrdb): records and registration.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// Result of KxFCM_GETSTATUS.
struct KxFileStatus {
    int64_t size;
    int32_t created;  // seconds since 1970
    int32_t modified; // seconds since 1970
};

// Buffer sizes the file class assumes where a message carries no size: KxFIA_FullName,
// KxFM_READFILENAME and KxFCM_CREATEFILEERRORSTRING.
constexpr int32_t KxFILE_NAMESIZE = 256;
constexpr int32_t KxFILE_ERRORSTRINGSIZE = 256;
// Buffer of KxFIA_PeerAddress: the numeric address of a connection's peer ("10.0.0.7", "::1"), "local" for
// a local socket, empty when the object holds no connection.
constexpr int32_t KxFILE_PEERSIZE = 64;

// Checks a peer address (KxFIA_PeerAddress) against an allow-list of host names and addresses with optional
// prefix lengths, separated by commas, semicolons or blanks ("192.168.1.0/24, fd00::/8, render7"). An empty
// or null list allows this machine only. 1 allowed; 0 refused, with the reason in why (may be null).
KX_API int32_t KxPeerAllowed(const char* peer, const char* allowList, char* why, int32_t whySize);

KX_API int32_t KxRegisterErrorDatabaseClass(KxApp* app);
KX_API int32_t KxRegisterFileClass(KxApp* app);
