// Socket side of the file class: connections (kxsocket.cpp) and the framed stream (kxframed.cpp)
// (internal). Every function works on the file class's instance data and stores failures as file error
// codes in its error field.
#pragma once

#include <cstddef>

#include "kxfiledata.h"

// Sizes of the socket buffers: frames carry at most kxFrameData bytes of data.
constexpr int32_t kxFrameData = 0x7E8000;                               // send and receive buffer
constexpr int32_t kxFrameZip = int32_t(int64_t(kxFrameData) * 13 / 10); // compression buffer
constexpr int32_t kxFrameHeader = 5;                                    // length (4, big-endian) and flag
constexpr int32_t kxFrameMinZip = 128;                                  // smaller data is sent as it is

// How a socket object is to be opened.
struct KxSocketOpen {
    const char* host;    // client: host to connect to; server: local address to bind (null: any)
    int32_t port;        // TCP port (server: 0 lets the system choose)
    const char* service; // service name whose port is used instead of port
    int64_t openPort;    // an already open socket to use, -1 none
    int64_t timeOut;     // seconds
    bool nonBlocking;
    bool server;
};

// Opens the object as a client or a server; false with the code in the error field.
bool kxSocketOpen(KxFileData* d, const KxSocketOpen& how);
// Sends what is buffered, then shuts down and closes the accepted (when held) and the main socket and
// clears the socket flags; false when the final send failed.
bool kxSocketClose(KxFileData* d);
// Waits for a connection on the listening socket; 1/0, the code also stored at error when given.
int64_t kxSocketAccept(KxFileData* d, int32_t* error);
// Sends what is buffered to the accepted connection and closes it; 0 when the send failed, else 1.
int64_t kxSocketCloseAccepted(KxFileData* d);
// 1 when the connection in use can be read (write false) or written, 0 time-out, -1 error.
int64_t kxSocketWait(KxFileData* d, bool write, int64_t seconds);
// Options of the main socket, applied at once when it is open and recorded; false when refused.
bool kxSocketSetNonBlocking(KxFileData* d, bool on);
bool kxSocketSetTimeOut(KxFileData* d, int64_t seconds);

// Numeric address of the peer of the connection in use into text (size bytes); empty when none.
void kxSocketPeer(const KxFileData* d, char* text, size_t size);

// The connection reads and writes go to: the accepted one while it is held, else the main socket.
int64_t kxSocketInUse(const KxFileData* d);

// Framed stream. Writes collect data in the send buffer and send a frame each time it is full.
bool kxFramedWrite(KxFileData* d, const void* data, size_t n);
// Reads exactly n bytes, frame by frame; *moved receives the bytes delivered.
bool kxFramedRead(KxFileData* d, void* data, size_t n, size_t* moved);
// Sends the buffered data as one frame: its byte count, 0 when nothing was buffered, -1 on failure.
int64_t kxFramedFlush(KxFileData* d);
// Drops data received from a previous connection.
void kxFramedForgetReceived(KxFileData* d);
