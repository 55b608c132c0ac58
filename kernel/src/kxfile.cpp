// kxfile: a byte stream (a file, or a TCP connection through the framed stream) as an object, plus
// file-system and host-name services as class methods.
#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "kxfiledata.h"
#include "kxplatform/kxpbase.h"
#include "kxsocket.h"
#include "kxsysint.h"

namespace {
KxClass* fileClass = nullptr;

constexpr int32_t defaultTextSize = 1024;
constexpr int32_t fileMaxNameChars = 255;
constexpr int64_t defaultTimeOut = 10000; // seconds

// ---- error codes and their texts ----

struct CodeText {
    int32_t code;
    const char* text;
};

const CodeText errorTexts[] = {
    {5500, "No error"},
    {5501, "No such file or directory"},
    {5502, "Permission denied for file or directory"},
    {5503, "Can not open a directory"},
    {5504, "Can not write on a read only file system"},
    {5505, "File seems to be truncated"},
    {5506, "File is getting too big"},
    {5507, "No more space left on disk"},
    {5508, "Unknown system error"},
    {5509, "Timeout"},
    {5608, "Permission denied."},
    {5609, "Address already in use."},
    {5610, "Cannot assign requested address."},
    {5611, "Address family not supported by protocol family."},
    {5612, "Operation already in progress."},
    {5613, "Software caused connection abort."},
    {5614, "Connection refused."},
    {5615, "Connection reset by peer."},
    {5616, "Destination address required."},
    {5617, "Bad address."},
    {5618, "Host is down."},
    {5619, "No route to host."},
    {5620, "Operation now in progress."},
    {5621, "Interrupted function call."},
    {5622, "Invalid argument."},
    {5623, "Socket is already connected."},
    {5624, "Too many open files."},
    {5625, "Message too long."},
    {5626, "Network is down."},
    {5627, "Network dropped connection on reset."},
    {5628, "Network is unreachable."},
    {5629, "No buffer space available."},
    {5630, "Bad protocol option."},
    {5631, "Socket is not connected."},
    {5632, "Socket operation on non-socket."},
    {5633, "Operation not supported."},
    {5634, "Protocol family not supported."},
    {5635, "Too many processes."},
    {5636, "Protocol not supported."},
    {5637, "Protocol wrong type for socket."},
    {5638, "Cannot send after socket shutdown."},
    {5639, "Socket type not supported."},
    {5640, "Connection timed out."},
    {5641, "Class type not found."},
    {5642, "Resource temporarily unavailable."},
    {5643, "Host not found."},
    {5644, "Specified event object handle is invalid."},
    {5645, "One or more parameters are invalid."},
    {5646, "Invalid procedure table from service provider."},
    {5647, "Invalid service provider version number."},
    {5648, "Overlapped I/O event object not in signaled state."},
    {5649, "Overlapped operations will complete later."},
    {5650, "Insufficient memory available."},
    {5651, "Successful WSAStartup not yet performed."},
    {5652, "Valid name, no data record of requested type."},
    {5653, "This is a non-recoverable error."},
    {5654, "Unable to initialize a service provider."},
    {5655, "System call failure."},
    {5656, "Network subsystem is unavailable."},
    {5657, "Non-authoritative host not found."},
    {5658, "WINSOCK.DLL version out of range."},
    {5659, "Graceful shutdown in progress."},
    {5660, "Overlapped operation aborted."},
};

// The system's socket errors under their BSD names.
const struct {
    int err;
    int32_t code;
} socketErrors[] = {
    {EACCES, 5608},       {EADDRINUSE, 5609},   {EADDRNOTAVAIL, 5610},   {EAFNOSUPPORT, 5611},
    {EALREADY, 5612},     {ECONNABORTED, 5613}, {ECONNREFUSED, 5614},    {ECONNRESET, 5615},
    {EDESTADDRREQ, 5616}, {EFAULT, 5617},       {EHOSTDOWN, 5618},       {EHOSTUNREACH, 5619},
    {EINPROGRESS, 5620},  {EINTR, 5621},        {EINVAL, 5622},          {EISCONN, 5623},
    {EMFILE, 5624},       {EMSGSIZE, 5625},     {ENETDOWN, 5626},        {ENETRESET, 5627},
    {ENETUNREACH, 5628},  {ENOBUFS, 5629},      {ENOPROTOOPT, 5630},     {ENOTCONN, 5631},
    {ENOTSOCK, 5632},     {EOPNOTSUPP, 5633},   {EPFNOSUPPORT, 5634},    {EPROTONOSUPPORT, 5636},
    {EPROTOTYPE, 5637},   {ESHUTDOWN, 5638},    {ESOCKTNOSUPPORT, 5639}, {ETIMEDOUT, 5640},
    {EAGAIN, 5642},       {EBADF, 5644},        {ENOMEM, 5650},
};

KxFileData* fileDataOf(KxClass* cl, void* obj) {
    return static_cast<KxFileData*>(KxInstData(cl, obj));
}

void setError(KxFileData* d, int32_t code) {
    d->error = code;
}

void setSystemError(KxFileData* d) {
    d->error = kxFileErrorCode(errno);
}

// Bounded copy into a fixed field; false when the text does not fit.
bool copyField(char* field, size_t fieldSize, const char* text) {
    size_t n = text ? strlen(text) : 0;
    if (n >= fieldSize) return false;
    memcpy(field, text ? text : "", n);
    field[n] = 0;
    return true;
}

// The own buffer holding at least n bytes (new bytes zero-filled); null for 0 bytes or no memory.
char* ownBuffer(KxFileData* d, int64_t n) {
    if (n <= 0 || n > INT32_MAX) return nullptr;
    if (d->buffer && d->bufferCapacity >= n) return d->buffer;
    uint64_t size = n < 8 ? 8 : uint64_t(n);
    auto* grown = static_cast<char*>(
        KxReAllocMem(d->buffer, d->buffer ? uint64_t(d->bufferCapacity) : 0, size, KxMEMF_CLEAR));
    if (!grown) return nullptr;
    if (!d->buffer) memset(grown, 0, size);
    d->buffer = grown;
    d->bufferCapacity = int32_t(n);
    return grown;
}

// ---- byte transfers ----

bool readBytes(KxFileData* d, void* buf, size_t n, size_t* moved) {
    *moved = 0;
    if (d->flags & KxFILEF_SOCKET) return kxFramedRead(d, buf, n, moved);
    if (!d->stream) {
        setError(d, KxFERR_Unknown);
        return false;
    }
    if (n == 0) return true;
    *moved = fread(buf, 1, n, d->stream);
    if (*moved == n) return true;
    if (ferror(d->stream)) {
        setSystemError(d);
    } else {
        setError(d, KxFERR_Truncated);
    }
    return false;
}

bool writeBytes(KxFileData* d, const void* buf, size_t n, size_t* moved) {
    *moved = 0;
    if (d->flags & KxFILEF_SOCKET) {
        if (!kxFramedWrite(d, buf, n)) return false;
        *moved = n;
        return true;
    }
    if (!d->stream) {
        setError(d, KxFERR_Unknown);
        return false;
    }
    if (n == 0) return true;
    errno = 0;
    *moved = fwrite(buf, 1, n, d->stream);
    if (*moved == n) return true;
    d->error = errno ? kxFileErrorCode(errno) : KxFERR_Unknown;
    return false;
}

bool readExact(KxFileData* d, void* buf, size_t n) {
    size_t moved;
    if (!buf) {
        setError(d, KxFERR_Unknown);
        return false;
    }
    return readBytes(d, buf, n, &moved);
}

bool writeExact(KxFileData* d, const void* buf, size_t n) {
    size_t moved;
    return writeBytes(d, buf, n, &moved);
}

// ---- opening ----

// Opens name (already in the system's form) with mode, then under each ";"-separated folder of paths.
bool openFile(KxFileData* d, const char* name, const char* mode, const char* paths, char* fullName) {
    if (!copyField(d->fileName, sizeof d->fileName, name)) {
        errno = ENAMETOOLONG;
        return false;
    }
    d->stream = kxp::Open(name, mode);
    if (!d->stream && paths) {
        int lastErr = errno;
        const char* p = paths;
        for (;;) {
            const char* end = strchr(p, ';');
            std::string entry(p, end ? size_t(end - p) : strlen(p));
            std::string combined = entry;
            if (!entry.empty() && entry.back() != '/' && entry.back() != '\\') combined += '/';
            combined += name;
            combined = kxp::SystemName(combined.c_str());
            if (copyField(d->fileName, sizeof d->fileName, combined.c_str())) {
                d->stream = kxp::Open(d->fileName, mode);
                if (d->stream) break;
                lastErr = errno;
            }
            if (!end) break;
            p = end + 1;
        }
        errno = lastErr;
    }
    if (!d->stream) return false;
    if (fullName) memcpy(fullName, d->fileName, strlen(d->fileName) + 1);
    return true;
}

bool isSocketMode(const char* mode) {
    return mode && (mode[0] == 'c' || mode[0] == 's');
}

// A client when the mode begins with "w" or "c" (or when a host is named without a mode), else a server.
bool openSocket(KxFileData* d, const char* mode, KxSocketOpen how) {
    how.server = mode && *mode ? mode[0] != 'w' && mode[0] != 'c' : !how.host;
    return kxSocketOpen(d, how);
}

// A socket sends what is buffered and closes its connections.
bool closeStream(KxFileData* d) {
    if (d->flags & KxFILEF_SOCKET) return kxSocketClose(d);
    if (!d->stream) return true;
    bool ok = fclose(d->stream) == 0;
    d->stream = nullptr;
    if (!ok) setSystemError(d);
    return ok;
}

// ---- object methods ----

int64_t fileCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxFileData* d = fileDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* errorVar = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    auto* fileName = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_FileName, 0));
    auto* mode = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_Mode, 0));
    auto* paths = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_Paths, 0));
    auto* fullName = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_FullName, 0));
    auto* hostName = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_HostName, 0));
    int32_t tcpPort = int32_t(KxTagVal(tags, KxFIA_TcpPort, 0));
    auto* tcpService = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_TcpService, 0));
    int64_t openPort = KxTagVal(tags, KxFIA_OpenPort, -1);
    int64_t timeOut = KxTagVal(tags, KxFIA_TimeOut, defaultTimeOut);
    bool nonBlocking = KxTagVal(tags, KxFIA_NonBlocking, 0) != 0;
    d->mainSocket = -1;
    d->acceptedSocket = -1;
    if (nonBlocking) d->flags |= KxFILEF_NONBLOCKING;

    if (!hostName && !fileName && tcpPort == 0 && !tcpService && openPort == -1)
        return reinterpret_cast<intptr_t>(created);

    bool opened;
    if (hostName || isSocketMode(mode)) {
        opened = openSocket(d, mode, {hostName, tcpPort, tcpService, openPort, timeOut, nonBlocking, false});
    } else if (!fileName || !*fileName) {
        if (errorVar) *errorVar = KxFERR_NoSuchFile;
        KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    } else {
        std::string name = kxp::SystemName(fileName);
        opened = openFile(d, name.c_str(), mode, paths, fullName);
    }
    if (opened) return reinterpret_cast<intptr_t>(created);
    if (!(d->flags & KxFILEF_SOCKET)) d->error = kxFileErrorCode(errno); // sockets store their own code
    if (errorVar) *errorVar = d->error;
    KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
    return 0;
}

int64_t fileDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxFileData* d = fileDataOf(cl, obj);
    bool closed = closeStream(d);
    KxFreeMem(d->buffer);
    KxFreeMem(d->sendBuffer);
    KxFreeMem(d->zipBuffer);
    d->buffer = d->sendBuffer = d->zipBuffer = nullptr;
    int64_t result = KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
    return closed ? result : 0;
}

// Applies one tag of this class; false for a tag that is not ours or a value that was refused.
bool setOwn(KxFileData* d, const KxTagItem* item, bool* own) {
    *own = true;
    switch (item->tag) {
    case KxRA_Error: d->error = int32_t(item->value); return true;
    case KxFIA_FileName: {
        auto* name = reinterpret_cast<const char*>(item->value);
        if (name && strlen(name) > 254) {
            setError(d, KxFERR_Unknown); // a cut name would name another file
            return false;
        }
        copyField(d->fileName, sizeof d->fileName, name);
        return true;
    }
    case KxFIA_Mode: {
        auto* mode = reinterpret_cast<const char*>(item->value);
        size_t n = mode ? strnlen(mode, sizeof d->mode - 1) : 0;
        memcpy(d->mode, mode ? mode : "", n);
        d->mode[n] = 0;
        return true;
    }
    case KxFIA_Buffer: {
        auto* text = reinterpret_cast<const char*>(item->value);
        if (!text) return true;
        size_t n = strlen(text) + 1;
        char* buf = ownBuffer(d, int64_t(n));
        if (!buf) return false;
        memcpy(buf, text, n);
        return true;
    }
    case KxFIA_NonBlocking: return kxSocketSetNonBlocking(d, item->value != 0);
    case KxFIA_TimeOut:
        return kxSocketSetTimeOut(d, item->value); // the receive time-out of the connection in use
    default: *own = false; return false;
    }
}

bool getOwn(KxFileData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxRA_Error:
    case KxRA_SysObject:
    case KxFIA_FileName:
    case KxFIA_Buffer:
    case KxFIA_TcpPort:
    case KxFIA_OpenPort:
    case KxFIA_PeerAddress:
    case KxFIA_NonBlocking: break;
    default: return false;
    }
    if (!item->value) return true;
    void* to = reinterpret_cast<void*>(item->value);
    switch (item->tag) {
    case KxRA_Error: *static_cast<int32_t*>(to) = d->error; break;
    case KxRA_SysObject: *static_cast<FILE**>(to) = d->stream; break;
    case KxFIA_FileName: *static_cast<char**>(to) = d->fileName; break;
    case KxFIA_Buffer: *static_cast<char**>(to) = d->buffer; break;
    case KxFIA_TcpPort: *static_cast<int32_t*>(to) = d->port; break;
    case KxFIA_OpenPort:
        // Hands an accepted connection over once: the object no longer uses it.
        if (d->flags & KxFILEF_ACCEPTED) {
            *static_cast<int32_t*>(to) = int32_t(d->acceptedSocket);
            d->flags &= ~KxFILEF_ACCEPTED;
        } else {
            *static_cast<int32_t*>(to) = int32_t(d->mainSocket);
        }
        break;
    case KxFIA_NonBlocking: *static_cast<int32_t*>(to) = (d->flags & KxFILEF_NONBLOCKING) ? 1 : 0; break;
    case KxFIA_PeerAddress: kxSocketPeer(d, static_cast<char*>(to), size_t(KxFILE_PEERSIZE)); break;
    }
    return true;
}

// Own tags are handled here; every other tag goes to the superclass alone.
int64_t fileSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxFileData* d = fileDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            bool own;
            bool ok = setOwn(d, item, &own);
            if (own) {
                if (!ok) result = reinterpret_cast<intptr_t>(item);
                continue;
            }
        } else if (getOwn(d, item)) {
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t fileRead(KxFileData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
    int64_t size = int32_t(KxTagVal(tags, KxFIA_Size, 0));
    auto* actual = reinterpret_cast<int32_t*>(KxTagVal(tags, KxFIA_Actual, 0));
    if (actual) *actual = 0;
    if (size < 0) {
        setError(d, KxFERR_Unknown);
        return 0;
    }
    if (size == 0) return 1;
    if (!buf && (d->flags & KxFILEF_SOCKET)) {
        // A socket's own buffer is its receive buffer: reading into it would overwrite unread data.
        setError(d, KxFERR_Unknown);
        KX_FAIL("kxfile", 730, 0, "KxFM_READ on a socket needs a buffer");
    }
    if (!buf) buf = ownBuffer(d, size);
    if (!buf) return 0;
    size_t moved;
    bool ok = readBytes(d, buf, size_t(size), &moved);
    if (actual) *actual = int32_t(moved);
    return ok ? 1 : 0;
}

int64_t fileWrite(KxFileData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* buf = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_Buffer, 0));
    int64_t size = int32_t(KxTagVal(tags, KxFIA_Size, 0));
    auto* actual = reinterpret_cast<int32_t*>(KxTagVal(tags, KxFIA_Actual, 0));
    if (actual) *actual = 0;
    if (size < 0) {
        setError(d, KxFERR_Unknown);
        return 0;
    }
    if (size == 0) return 1;
    if (!buf) buf = ownBuffer(d, size);
    if (!buf) return 0;
    size_t moved;
    bool ok = writeBytes(d, buf, size_t(size), &moved);
    if (actual) *actual = int32_t(moved);
    return ok ? 1 : 0;
}

// Reads a zero-terminated text. A text too long for the buffer is cut and terminated, and the rest of
// it (up to its zero) is passed over so the next read starts after it.
int64_t fileReadStr(KxFileData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
    int32_t size = int32_t(KxTagVal(tags, KxFIA_Size, defaultTextSize));
    if (size <= 0) return 0;
    if (!buf) buf = ownBuffer(d, size);
    if (!buf) return 0;
    if (!d->stream) {
        buf[0] = 0;
        setError(d, KxFERR_Unknown);
        return 0;
    }
    int32_t n = 0;
    for (;;) {
        if (n == size - 1) {
            buf[n++] = 0;
            int c;
            while ((c = fgetc(d->stream)) != EOF && c != 0) {
            }
            if (c == EOF) setError(d, KxFERR_Truncated);
            break;
        }
        int c = fgetc(d->stream);
        if (c == EOF) {
            buf[n++] = 0;
            setError(d, KxFERR_Truncated);
            break;
        }
        buf[n++] = char(c);
        if (c == 0) break;
    }
    return n;
}

int64_t fileWriteStr(void* obj, KxMsgArgs args) {
    const char* text = args ? static_cast<const char*>(args) : "";
    return KxSendMsg(obj, KxFM_WRITE, KxFIA_Buffer, text, KxFIA_Size, int32_t(strlen(text) + 1), KxTAG_END);
}

int64_t fileSeek(KxFileData* d, KxMsgArgs args) {
    if (d->flags & KxFILEF_SOCKET) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t offset = KxTagVal(tags, KxFIA_Offset, 0);
    int64_t origin = KxTagVal(tags, KxFIA_Seek, 0);
    if (origin < 0 || origin > 2) {
        setError(d, KxFERR_Unknown);
        return -1;
    }
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (kxp::Seek(d->stream, offset, origins[origin]) != 0) {
        d->stream ? setSystemError(d) : setError(d, KxFERR_Unknown);
        return -1;
    }
    return 0;
}

int64_t fileTell(KxFileData* d) {
    if (d->flags & KxFILEF_SOCKET) {
        KxErrPos("kxfile", 1256);
        Kx_Error("KxFM_TELL with a socket");
        return 0;
    }
    return kxp::Tell(d->stream);
}

int64_t fileRemove(KxFileData* d, void* obj) {
    closeStream(d);
    if (d->fileName[0]) kxp::RemoveFile(d->fileName);
    KxSendMsgA3(obj, KxRM_DELETE, 0, 0, nullptr);
    return 0;
}

int64_t fileGets(KxFileData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
    int32_t size = int32_t(KxTagVal(tags, KxFIA_Size, defaultTextSize));
    if (size <= 0 || !d->stream) return 0;
    if (!buf) buf = ownBuffer(d, size);
    if (!buf) return 0;
    return reinterpret_cast<intptr_t>(fgets(buf, size, d->stream));
}

int64_t fileScan(KxFileData* d, int64_t p1, KxMsgArgs args) {
    auto* format = reinterpret_cast<const char*>(p1);
    void* out[10] = {};
    int n = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag != KxFIA_ScanArg) continue;
        if (n == 10) {
            KxErrPos("kxfile", 1409);
            Kx_Error("Too many parameters");
            return 0;
        }
        out[n++] = reinterpret_cast<void*>(item->value);
    }
    if (!format || !d->stream) return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The caller's format; unused pointers past its conversions are ignored by the scan.
    return fscanf(d->stream, format, out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8],
                  out[9]);
#pragma GCC diagnostic pop
}

int64_t fileItems(KxFileData* d, int64_t itemSize, int64_t count, KxMsgArgs args, bool write) {
    if (itemSize <= 0 || count <= 0) return 0;
    if (d->flags & KxFILEF_SOCKET) {
        if (!args || count > INT32_MAX / itemSize) {
            setError(d, KxFERR_Unknown);
            return 0;
        }
        size_t moved;
        bool ok = write ? writeBytes(d, args, size_t(itemSize * count), &moved)
                        : readBytes(d, args, size_t(itemSize * count), &moved);
        return ok ? count : (write ? 0 : int64_t(moved) / itemSize);
    }
    if (!args || !d->stream) {
        setError(d, KxFERR_Unknown);
        return 0;
    }
    errno = 0;
    size_t done = write ? fwrite(args, size_t(itemSize), size_t(count), d->stream)
                        : fread(args, size_t(itemSize), size_t(count), d->stream);
    if (int64_t(done) < count) {
        if (write || ferror(d->stream)) {
            d->error = errno ? kxFileErrorCode(errno) : KxFERR_Unknown;
        } else {
            setError(d, KxFERR_Truncated);
        }
    }
    return int64_t(done);
}

int64_t fileOpen(KxFileData* d, void* obj) {
    if (d->stream || (d->flags & KxFILEF_SOCKET)) return reinterpret_cast<intptr_t>(obj);
    bool opened;
    if (isSocketMode(d->mode)) {
        opened = openSocket(d, d->mode, {nullptr, 0, nullptr, -1, defaultTimeOut, false, false});
    } else if (!d->fileName[0]) {
        setError(d, KxFERR_NoSuchFile);
        return 0;
    } else {
        std::string name = d->fileName;
        opened = openFile(d, name.c_str(), d->mode, nullptr, nullptr);
    }
    if (opened) return reinterpret_cast<intptr_t>(obj);
    if (!(d->flags & KxFILEF_SOCKET)) d->error = kxFileErrorCode(errno);
    return 0;
}

int64_t fileWriteFileName(void* obj, KxFileData* d, KxMsgArgs args) {
    const char* name = args ? static_cast<const char*>(args) : "";
    size_t len = strlen(name) + 1;
    if (len > INT16_MAX) { // the length word is read back as signed 16 bits
        setError(d, KxFERR_TooBig);
        return 0;
    }
    if (!KxSendMsgA3(obj, KxFM_WRITEWORD, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(len)))) return 0;
    return KxSendMsg(obj, KxFM_WRITE, KxFIA_Buffer, name, KxFIA_Size, int32_t(len), KxTAG_END) ? 1 : 0;
}

// The record is read whole so the stream stays in step; the caller's buffer (256 bytes) receives at most
// 255 characters and a zero.
int64_t fileReadFileName(void* obj, KxFileData* d, KxMsgArgs args) {
    auto* out = static_cast<char*>(args);
    if (!out) return 0;
    out[0] = 0;
    int16_t len = 0;
    if (!KxSendMsgA3(obj, KxFM_READWORD, 0, 0, &len)) return 0;
    if (len <= 0) {
        setError(d, KxFERR_Truncated);
        return 0;
    }
    std::vector<char> record(static_cast<size_t>(len));
    if (!KxSendMsg(obj, KxFM_READ, KxFIA_Buffer, record.data(), KxFIA_Size, int32_t(len), KxTAG_END))
        return 0;
    size_t n = strnlen(record.data(), record.size());
    if (n > size_t(fileMaxNameChars)) n = fileMaxNameChars;
    memcpy(out, record.data(), n);
    out[n] = 0;
    return 1;
}

// ---- class methods ----

// Puts the value in place of "%s" in the text; "%%" is one "%", every other character is kept.
int64_t fileCreateErrorString(int64_t code, int64_t buffer, KxMsgArgs args) {
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out) return 0;
    out[0] = 0;
    auto* text =
        reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_GETERRORSTRING, 0, 0,
                                                       reinterpret_cast<KxMsgArgs>(intptr_t(int32_t(code)))));
    if (!text) return 0;
    const char* value = args ? static_cast<const char*>(args) : "";
    std::string s;
    for (const char* p = text; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            s += value;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            s += '%';
            p++;
        } else {
            s += *p;
        }
    }
    size_t n = s.size() < size_t(KxFILE_ERRORSTRINGSIZE - 1) ? s.size() : size_t(KxFILE_ERRORSTRINGSIZE - 1);
    memcpy(out, s.data(), n);
    out[n] = 0;
    return 1;
}

int64_t fileGetStatus(int64_t path, KxMsgArgs args) {
    kxp::FileInfo info;
    if (!kxp::Stat(reinterpret_cast<const char*>(path), &info)) return 0;
    if (auto* st = static_cast<KxFileStatus*>(args)) {
        st->size = info.size;
        st->created = int32_t(info.created);
        st->modified = int32_t(info.modified);
    }
    return 1;
}

int64_t fileHostName(int64_t length, KxMsgArgs args) {
    if (length <= 0) return 0;
    return kxp::HostName(static_cast<char*>(args), size_t(length)) ? 1 : 0;
}

int64_t fileMakeDir(KxMsgArgs args) {
    auto* path = static_cast<const char*>(args);
    if (!path || strlen(path) > 511) return 0;
    std::string p = kxp::SystemName(path);
    size_t first = p.find('/');
    if (first == std::string::npos) return 0;
    for (size_t i = first + 1; i < p.size(); i++)
        if (p[i] == '/') kxp::MakeDir(p.substr(0, i).c_str());
    return kxp::MakeDir(p.c_str()) ? 1 : 0;
}

// The copy is written to "<destination>_temp" and renamed over the destination only when complete, so a
// failed copy leaves the destination as it was.
int64_t fileCopyFile(int64_t p1, KxMsgArgs args) {
    auto* src = reinterpret_cast<const char*>(p1);
    auto* dst = static_cast<const char*>(args);
    if (!src || !dst || strcmp(src, dst) == 0 || strlen(dst) > 506) return 0;
    FILE* in = kxp::Open(src, "rb");
    if (!in) return 0;
    std::string temp = std::string(dst) + "_temp";
    FILE* out = kxp::Open(temp.c_str(), "wb");
    if (!out) {
        fclose(in);
        return 0;
    }
    char block[4096];
    bool ok = true;
    for (;;) {
        size_t n = fread(block, 1, sizeof block, in);
        if (n > 0 && fwrite(block, 1, n, out) != n) {
            ok = false;
            break;
        }
        if (n < sizeof block) break;
    }
    if (ferror(in)) ok = false;
    fclose(in);
    if (fclose(out) != 0) ok = false;
    if (!ok || !kxp::Rename(temp.c_str(), dst)) {
        kxp::RemoveFile(temp.c_str());
        return 0;
    }
    return 1;
}

struct CleanUp {
    int64_t before;
};

int32_t cleanUpEntry(int32_t isDir, const char* name, void* userData) {
    if (isDir) return 1;
    kxp::FileInfo info;
    if (kxp::Stat(name, &info) && info.modified < static_cast<CleanUp*>(userData)->before)
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, const_cast<char*>(name));
    return 1;
}

int64_t fileCleanUpDir(int64_t folder, KxMsgArgs args) {
    CleanUp c{kxp::NowMicroseconds() / 1000000 - reinterpret_cast<intptr_t>(args)};
    return KxExamineDir(reinterpret_cast<const char*>(folder), cleanUpEntry, &c);
}

int64_t fileHostByName(int64_t host, int64_t length, KxMsgArgs args) {
    auto* out = static_cast<char*>(args);
    if (!host || !out || length <= 0) return 0;
    struct addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(reinterpret_cast<const char*>(host), nullptr, &hints, &res) != 0 || !res) return 0;
    const char* name = res->ai_canonname ? res->ai_canonname : reinterpret_cast<const char*>(host);
    size_t n = strnlen(name, size_t(length - 1));
    memcpy(out, name, n);
    out[n] = 0;
    freeaddrinfo(res);
    return 1;
}

int64_t fileHostByAddr(int64_t address, int64_t length, KxMsgArgs args) {
    auto* out = static_cast<char*>(args);
    if (!out || length <= 0) return 0;
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = uint32_t(address);
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<struct sockaddr*>(&sa), sizeof sa, name, sizeof name, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return 0;
    size_t n = strnlen(name, size_t(length - 1));
    memcpy(out, name, n);
    out[n] = 0;
    return 1;
}

int64_t fileExists(KxMsgArgs args) {
    auto* path = static_cast<const char*>(args);
    if (!path || !*path || strlen(path) > 511) return 0;
    std::string p = kxp::SystemName(path);
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return kxp::Exists(p.c_str()) ? 1 : 0;
}

// ---- dispatcher ----

int64_t fileDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return fileCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return fileDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return fileSetGet(cl, obj, method, args);
    case KxRM_GET: return fileSetGet(cl, obj, method, args);

    // class methods
    case KxFCM_CREATEFILEERRORSTRING: return fileCreateErrorString(p1, p2, args);
    case KxFCM_GETSTATUS: return fileGetStatus(p1, args);
    case KxFCM_RENAME: return kxp::Rename(reinterpret_cast<const char*>(p1), static_cast<const char*>(args));
    case KxFCM_REMOVE: return kxp::RemoveFile(static_cast<const char*>(args));
    case KxFCM_GETHOSTNAME: return fileHostName(p1, args);
    case KxFCM_MAKEDIR: return fileMakeDir(args);
    case KxFCM_COPYFILE: return fileCopyFile(p1, args);
    case KxFCM_REMOVEDIR: return kxp::RemoveDir(static_cast<const char*>(args));
    case KxFCM_CLEANUPDIR: return fileCleanUpDir(p1, args);
    case KxFCM_GETHOSTIP: return KxGetHostIp(static_cast<const char*>(args));
    case KxFCM_GETHOSTBYNAME: return fileHostByName(p1, p2, args);
    case KxFCM_GETHOSTBYADDR: return fileHostByAddr(p1, p2, args);
    case KxFCM_EXISTS: return fileExists(args);
    default: break;
    }

    KxFileData* d = fileDataOf(cl, obj);
    intptr_t value = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxFM_READ: return fileRead(d, args);
    case KxFM_READLONG: return readExact(d, args, 4);
    case KxFM_READWORD: return readExact(d, args, 2);
    case KxFM_READFLOAT: return readExact(d, args, 8);
    case KxFM_READSTR: return fileReadStr(d, args);
    case KxFM_WRITE: return fileWrite(d, args);
    case KxFM_WRITELONG: {
        int32_t v = int32_t(value);
        return writeExact(d, &v, 4);
    }
    case KxFM_WRITEWORD: {
        int16_t v = int16_t(value);
        return writeExact(d, &v, 2);
    }
    case KxFM_WRITEFLOAT: return args ? writeExact(d, args, 8) : 0;
    case KxFM_WRITESTR: return fileWriteStr(obj, args);
    case KxFM_SEEK: return fileSeek(d, args);
    case KxFM_REMOVE: return fileRemove(d, obj);
    case KxFM_TELL: return fileTell(d);
    case KxFM_GETS: return fileGets(d, args);
    case KxFM_SCAN: return fileScan(d, p1, args);
    case KxFM_FLUSH:
        if (d->flags & KxFILEF_SOCKET) return kxFramedFlush(d);
        return d->stream ? fflush(d->stream) : EOF;
    case KxFM_FERROR: return d->stream ? ferror(d->stream) : 1;
    case KxFM_PUTC: return d->stream ? fputc(int(value), d->stream) : EOF;
    case KxFM_FREAD: return fileItems(d, p1, p2, args, false);
    case KxFM_FWRITE: return fileItems(d, p1, p2, args, true);
    case KxFM_GETC: return d->stream ? fgetc(d->stream) : EOF;
    case KxFM_PUTS: return d->stream && args && fputs(static_cast<const char*>(args), d->stream) >= 0 ? 1 : 0;
    case KxFM_ACCEPTSOCKET: return kxSocketAccept(d, static_cast<int32_t*>(args));
    case KxFM_CLOSEACCEPTEDSOCKET: return kxSocketCloseAccepted(d);
    case KxFM_WAITSOCKET: return kxSocketWait(d, p1 != 0, value);
    case KxFM_WRITEFLOAT32: return args ? writeExact(d, args, 4) : 0;
    case KxFM_READFLOAT32: return readExact(d, args, 4);
    case KxFM_WRITEBYTE: {
        uint8_t v = uint8_t(value);
        return writeExact(d, &v, 1);
    }
    case KxFM_READBYTE: return readExact(d, args, 1);
    case KxFM_OPEN: return fileOpen(d, obj);
    case KxFM_CLOSE: return closeStream(d) ? 1 : 0;
    case KxFM_WRITELONGLONG: {
        int64_t v = int64_t(value);
        return writeExact(d, &v, 8);
    }
    case KxFM_READLONGLONG: return readExact(d, args, 8);
    case KxFM_WRITESIZE: KX_FAIL("kxfile", 1088, 0, "not supported in file");
    case KxFM_READSIZE: KX_FAIL("kxfile", 1060, 0, "not supported in file");
    case KxFM_WRITEFILENAME: return fileWriteFileName(obj, d, args);
    case KxFM_READFILENAME: return fileReadFileName(obj, d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

int32_t kxFileErrorCode(int err) {
    switch (err) {
    case ENOENT: return KxFERR_NoSuchFile;
    case EACCES:
    case EPERM: return KxFERR_PermissionDenied;
    case EISDIR: return KxFERR_IsDirectory;
    case EROFS: return KxFERR_ReadOnlyFileSystem;
    case EIO: return KxFERR_Truncated;
    case EFBIG: return KxFERR_TooBig;
    case ENOSPC: return KxFERR_NoSpace;
    default: return KxFERR_Unknown;
    }
}

int32_t kxSocketErrorCode(int err) {
    for (auto& e : socketErrors)
        if (e.err == err) return e.code;
    return err ? err : KxFERR_Unknown;
}

KX_API int32_t KxRegisterFileClass(KxApp* app) {
    if (fileClass && KxClassFind(KxCLID_FILE) == fileClass) return 1;
    if (!KxRegisterRootClass(app) || !KxRegisterErrorDatabaseClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_FILE, fileDispatcher, int32_t(sizeof(KxFileData)),
                                KxRCA_Name, "kxfile", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon",
                                KxRCA_DisplayName, "Files and sockets", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != fileDispatcher) return 0; // the id is taken by another class
    for (const CodeText& e : errorTexts) {
        if (!KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, e.code, 0,
                              const_cast<char*>(e.text)))
            return 0;
    }
    fileClass = cl;
    return 1;
}
