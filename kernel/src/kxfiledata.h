// Instance data of the file class, shared with the socket stream built on it (internal).
#pragma once

#include <cstdio>

#include "kx/kxfile.h"
#include "kx/kxoops.h"

struct KxFileData {
    FILE* stream;           // null while no file is open, and for sockets
    char fileName[256];     // name opened or set
    int32_t error;          // code of the last failure (KxRA_Error)
    int64_t mainSocket;     // client: the connection; server: the listening socket; -1 none
    int64_t acceptedSocket; // the connection a server accepted last; -1 none
    int32_t port;           // port a server is bound to
    char* buffer;           // own buffer; for a socket the receive buffer
    int32_t bufferValid;
    int32_t bufferPos;
    int32_t bufferCapacity;
    char* sendBuffer; // sockets only
    int32_t sendFill;
    int32_t sendCapacity;
    char* zipBuffer; // sockets only
    int32_t zipCapacity;
    char mode[12];
    uint32_t flags; // KxFILEF_*
};

constexpr uint32_t KxFILEF_NONBLOCKING = 0x1;
constexpr uint32_t KxFILEF_SOCKET = 0x2;
constexpr uint32_t KxFILEF_ACCEPTED = 0x8;
constexpr uint32_t KxFILEF_MAINDEAD = 0x10;
constexpr uint32_t KxFILEF_ACCEPTEDDEAD = 0x20;

// Error code of a failed file operation from the system's error number.
int32_t kxFileErrorCode(int err);
// Error code of a failed socket operation: the socket table, else the number itself, else 5508.
int32_t kxSocketErrorCode(int err);
