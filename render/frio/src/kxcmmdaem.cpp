// kxcmmdaem: one end point of the render daemon's control protocol: handshake, values, texts, records and
// whole files over a socket connection.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

#include "kx/kxapp.h"
#include "kx/kxcmmdaem.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t cmmdProtocolVersion = 3;
constexpr uint16_t cmmdMark = 0x000F;
constexpr uint16_t cmmdSwappedMark = 0x0F00;
constexpr int32_t cmmdReadTimeOut = 10800;           // seconds a client waits for any later answer
constexpr int32_t cmmdDefaultGreeting = 30;          // seconds an accepted client has to greet
constexpr int64_t cmmdDefaultMaxFile = int64_t(1) << 31;
constexpr int64_t cmmdPiece = 1048576;               // bytes per piece of a file transfer
constexpr size_t cmmdMaxPath = 4096;

struct CmmdData {
    char hostName[KxCMMD_TEXTFIELD];
    int32_t hostNameLen;
    int32_t port;
    int32_t timeOut;
    char clientName[KxCMMD_TEXTFIELD];
    int32_t clientNameLen;
    int32_t error;
    int32_t server;
    void* listener;
    int64_t maxFileSize;
    int32_t greetingTimeOut;
};
static_assert(std::is_trivially_copyable_v<CmmdData>, "instance data is copied byte-wise");

KxClass* cmmdClass = nullptr;
KxApp* cmmdApp = nullptr;

KxStringEntry cmmdTexts[] = {
    {"ErrVersion", const_cast<char*>("Need newer version"), 0}, // texts as in cmmdBuiltIn
    {"ErrClientName", const_cast<char*>("Invalid client name"), 0},
    {"ErrOutOfSync", const_cast<char*>("Out of sync."), 0},
    {"ErrNotConnected", const_cast<char*>("Not connected"), 0},
    {"ErrIllegalState", const_cast<char*>("Method not valid in this state"), 0},
    {"ErrCleanupFailed", const_cast<char*>("Cleanup failed, server refuses to stop"), 0},
    {"ErrNothingToCleanup", const_cast<char*>("Cleanup failed, job not found"), 0},
    {"ErrNoJobToCancel", const_cast<char*>("Cancel failed, job was not found"), 0},
    {"ErrAllServersInUse", const_cast<char*>("All servers in use"), 0},
    {"ErrCreateServerFailed", const_cast<char*>("Cannot create server"), 0},
    {"ErrCreateThreadFailed", const_cast<char*>("Cannot create thread"), 0},
    {"ErrCreateSocketFailed", const_cast<char*>("Cannot create socket"), 0},
    {"ErrDisabled", const_cast<char*>("Server disabled"), 0},
    {"ErrMemory", const_cast<char*>("Not enough memory"), 0},
    {"ErrFileTooLarge", const_cast<char*>("File too large"), 0},
    {"ErrFileName", const_cast<char*>("Invalid file name"), 0},
};
constexpr int32_t cmmdTextCount = int32_t(sizeof(cmmdTexts) / sizeof(cmmdTexts[0]));
const char* const cmmdBuiltIn[cmmdTextCount] = {
    "Need newer version", "Invalid client name", "Out of sync.", "Not connected", "Method not valid in this state",
    "Cleanup failed, server refuses to stop", "Cleanup failed, job not found", "Cancel failed, job was not found",
    "All servers in use", "Cannot create server", "Cannot create thread", "Cannot create socket", "Server disabled",
    "Not enough memory", "File too large", "Invalid file name"};
KxStringEntry* cmmdLocale = cmmdTexts;
// Codes whose texts go to the error database, with their catalog entries.
constexpr struct {
    int32_t code, entry;
} cmmdRegistered[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11},
                      {12, 12}, {KxCMMDERR_FileTooLarge, 14}, {KxCMMDERR_FileName, 15}};

inline CmmdData* cmmdDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cmmdClass, obj));
    return reinterpret_cast<CmmdData*>((at + 7) & ~uintptr_t(7));
}

inline void* cmmdPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}

// ---- wire items ----

int64_t cmmdFail(CmmdData* d, int32_t code) {
    d->error = code;
    return 0;
}

// The connection's (or file's) own error state becomes the daemon's.
int64_t cmmdFailFrom(CmmdData* d, void* stream) {
    int32_t code = d->error;
    if (stream) KxGetAttrs(stream, KxRA_Error, &code, KxTAG_END);
    d->error = code;
    return 0;
}

bool cmmdPutWord(void* conn, int32_t v) {
    return KxSendMsgA3(conn, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}
bool cmmdPutLong(void* conn, int32_t v) {
    return KxSendMsgA3(conn, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool cmmdGetWord(void* conn, int16_t* v) {
    return KxSendMsgA3(conn, KxFM_READWORD, 0, 0, v) != 0;
}
bool cmmdGetLong(void* conn, int32_t* v) {
    return KxSendMsgA3(conn, KxFM_READLONG, 0, 0, v) != 0;
}
bool cmmdPutBytes(void* stream, const void* bytes, int64_t n) {
    if (n <= 0) return true;
    return KxSendMsg(stream, KxFM_WRITE, KxFIA_Buffer, bytes, KxFIA_Size, int32_t(n), KxTAG_END) != 0;
}
bool cmmdGetBytes(void* stream, void* bytes, int64_t n) {
    if (n <= 0) return true;
    return KxSendMsg(stream, KxFM_READ, KxFIA_Buffer, bytes, KxFIA_Size, int32_t(n), KxTAG_END) != 0;
}
bool cmmdFlush(void* conn) {
    return KxSendMsgA3(conn, KxFM_FLUSH, 0, 0, nullptr) >= 0;
}

// A text: its length as a word, then its bytes. Texts of 200 characters or more are never sent.
int64_t cmmdPutText(CmmdData* d, void* conn, const char* text) {
    size_t n = text ? strnlen(text, KxCMMD_TEXTFIELD) : 0;
    if (n >= size_t(KxCMMD_TEXTFIELD)) return cmmdFail(d, KxCMMDERR_ClientName);
    if (!cmmdPutWord(conn, int32_t(n)) || !cmmdPutBytes(conn, text, int64_t(n))) return cmmdFailFrom(d, conn);
    return 1;
}

// Every received text passes through a 256-byte buffer; one that does not fit the field fails with 1.
int64_t cmmdGetText(CmmdData* d, void* conn, char* field, int32_t fieldSize) {
    int16_t word = 0;
    if (!cmmdGetWord(conn, &word)) return cmmdFailFrom(d, conn);
    auto length = int32_t(uint16_t(word));
    char buffer[KxCMMD_TEXTBUFFER];
    if (!cmmdGetBytes(conn, buffer, std::min(length, KxCMMD_TEXTBUFFER))) return cmmdFailFrom(d, conn);
    if (length > KxCMMD_TEXTBUFFER - 1 || length > fieldSize - 1) return cmmdFail(d, KxCMMDERR_ClientName);
    memcpy(field, buffer, size_t(length));
    field[length] = 0;
    return 1;
}

int64_t cmmdEnd(CmmdData* d, void* conn) {
    return cmmdFlush(conn) ? 1 : cmmdFailFrom(d, conn);
}

// ---- attributes ----

void cmmdCopyText(char* field, int32_t* length, const char* text) {
    size_t n = text ? strnlen(text, KxCMMD_TEXTFIELD - 1) : 0;
    if (n) memcpy(field, text, n);
    field[n] = 0;
    *length = int32_t(n);
}

int64_t cmmdSet(KxClass* cl, void* obj, KxMsgArgs args) {
    CmmdData* d = cmmdDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxCMMDA_HostName: cmmdCopyText(d->hostName, &d->hostNameLen, static_cast<const char*>(cmmdPtr(v))); continue;
        case KxCMMDA_Port: d->port = int32_t(v); continue;
        case KxCMMDA_TimeOut: d->timeOut = int32_t(v); continue;
        case KxCMMDA_ClientName:
            cmmdCopyText(d->clientName, &d->clientNameLen, static_cast<const char*>(cmmdPtr(v)));
            continue;
        case KxCMMDA_Server: d->server = int32_t(v); continue;
        case KxCMMDA_MaxFileSize: d->maxFileSize = v < 0 ? 0 : v; continue;
        case KxCMMDA_GreetingTimeOut: d->greetingTimeOut = int32_t(v) < 1 ? 1 : int32_t(v); continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

template <class T> void cmmdPut(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

int64_t cmmdGet(KxClass* cl, void* obj, KxMsgArgs args) {
    CmmdData* d = cmmdDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxCMMDA_HostName: cmmdPut(item->value, static_cast<char*>(d->hostName)); continue;
        case KxCMMDA_Port: cmmdPut(item->value, d->port); continue;
        case KxCMMDA_TimeOut: cmmdPut(item->value, d->timeOut); continue;
        case KxCMMDA_ClientName: cmmdPut(item->value, static_cast<char*>(d->clientName)); continue;
        case KxCMMDA_Server: cmmdPut(item->value, d->server); continue;
        case KxCMMDA_MaxFileSize: cmmdPut(item->value, d->maxFileSize); continue;
        case KxCMMDA_GreetingTimeOut: cmmdPut(item->value, d->greetingTimeOut); continue;
        case KxRA_Error: cmmdPut(item->value, d->error); continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- creation ----

int64_t cmmdCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = cmmdPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    CmmdData* d = cmmdDataOf(created);
    d->maxFileSize = cmmdDefaultMaxFile;
    d->greetingTimeOut = cmmdDefaultGreeting;
    char host[KxCMMD_TEXTFIELD] = {};
    if (KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTNAME, KxCMMD_TEXTFIELD, 0, host)) {
        host[KxCMMD_TEXTFIELD - 1] = 0;
        cmmdCopyText(d->clientName, &d->clientNameLen, host);
    }
    auto* tags = static_cast<KxTagItem*>(args);
    if (tags) cmmdSet(cl, created, tags);
    if (!d->server) return reinterpret_cast<intptr_t>(created);
    auto* error = reinterpret_cast<int32_t*>(tags ? KxTagVal(tags, KxRA_Error, 0) : 0);
    // A server end listens on every local address unless a host name names one.
    const char* address = d->hostNameLen ? d->hostName : "0.0.0.0";
    void* listener = KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "s", KxFIA_HostName, address, KxFIA_TcpPort, d->port,
                                    KxRA_Error, error, KxTAG_END);
    if (!listener) {
        KxObjectDelete(created);
        return 0;
    }
    KxSendMsgA3(listener, KxRM_REF, 0, 0, nullptr);
    d->listener = listener;
    // Port 0 lets the system choose: the port listened on is the one to tell clients.
    KxGetAttrs(listener, KxFIA_TcpPort, &d->port, KxTAG_END);
    return reinterpret_cast<intptr_t>(created);
}

int64_t cmmdDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    CmmdData* d = cmmdDataOf(obj);
    if (d->listener) KxSendMsgA3(d->listener, KxRM_UNREF, 0, 0, nullptr);
    d->listener = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- connections ----

int64_t cmmdConnect(CmmdData* d, KxMsgArgs args) {
    auto command = int32_t(reinterpret_cast<intptr_t>(args));
    void* conn = KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "c", KxFIA_HostName, d->hostName, KxFIA_TcpPort, d->port,
                                KxIFFA_Native, 1, KxRA_Error, &d->error, KxFIA_TimeOut, d->timeOut,
                                KxFIA_NonBlocking, 1, KxTAG_END);
    if (!conn) return 0;
    KxSendMsgA3(conn, KxRM_REF, 0, 0, nullptr);
    bool ok = KxSetAttrs(conn, KxFIA_TimeOut, cmmdReadTimeOut, KxFIA_NonBlocking, 0, KxTAG_END) >= 0 &&
              cmmdPutWord(conn, cmmdMark) && cmmdPutWord(conn, cmmdProtocolVersion) && cmmdPutLong(conn, command);
    if (ok && !cmmdPutText(d, conn, d->clientName)) {
        KxSendMsgA3(conn, KxRM_UNREF, 0, 0, nullptr);
        return 0;
    }
    if (!ok || !cmmdFlush(conn)) {
        cmmdFailFrom(d, conn);
        KxSendMsgA3(conn, KxRM_UNREF, 0, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(conn);
}

// Closes the accepted connection after a refusal; the listener goes back to the host order.
int64_t cmmdRefuse(void* listener) {
    KxSendMsgA3(listener, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr);
    KxSetAttrs(listener, KxIFFA_Native, 1, KxTAG_END);
    return 0;
}

// The greeting is read under the greeting time-out, so that a silent client cannot hold the listener.
int64_t cmmdAccept(CmmdData* d, KxMsgArgs args) {
    if (!d->server || !d->listener) return cmmdFail(d, KxCMMDERR_IllegalState);
    void* l = d->listener;
    if (!KxSendMsgA3(l, KxFM_ACCEPTSOCKET, 0, 0, &d->error)) return 0;
    KxSetAttrs(l, KxFIA_TimeOut, d->greetingTimeOut, KxTAG_END);
    int16_t mark = 0, version = 0;
    int32_t command = 0;
    if (!cmmdGetWord(l, &mark)) return cmmdFailFrom(d, l), cmmdRefuse(l);
    if (uint16_t(mark) == cmmdSwappedMark) {
        KxSetAttrs(l, KxIFFA_Native, 0, KxTAG_END);
    } else if (uint16_t(mark) != cmmdMark) {
        d->error = KxCMMDERR_OutOfSync;
        return cmmdRefuse(l);
    }
    if (!cmmdGetWord(l, &version) || !cmmdGetLong(l, &command)) return cmmdFailFrom(d, l), cmmdRefuse(l);
    if (args) *static_cast<int32_t*>(args) = command;
    char name[KxCMMD_TEXTFIELD];
    if (!cmmdGetText(d, l, name, KxCMMD_TEXTFIELD)) return cmmdRefuse(l);
    cmmdCopyText(d->clientName, &d->clientNameLen, name);
    if (uint16_t(version) >= 4) {
        cmmdPutLong(l, 0);
        cmmdFlush(l);
        d->error = KxCMMDERR_Version;
        return cmmdRefuse(l);
    }
    KxSetAttrs(l, KxFIA_TimeOut, 0, KxTAG_END); // later requests wait as long as they need
    return reinterpret_cast<intptr_t>(l);
}

int64_t cmmdClose(CmmdData* d, KxMsgArgs args) {
    if (d->server) {
        if (!d->listener) return cmmdFail(d, KxCMMDERR_NotConnected);
        KxSendMsgA3(d->listener, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr);
        KxSetAttrs(d->listener, KxIFFA_Native, 1, KxTAG_END);
        return 1;
    }
    if (!args) return cmmdFail(d, KxCMMDERR_NotConnected);
    KxSendMsgA3(args, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

int64_t cmmdDetach(KxMsgArgs args) {
    if (!args) return 0;
    int32_t sock = -1, native = 1;
    KxGetAttrs(args, KxIFFA_Native, &native, KxFIA_OpenPort, &sock, KxTAG_END);
    if (sock < 0) return 0;
    return reinterpret_cast<intptr_t>(
        KxObjectCreate(KxCLID_IFF, KxFIA_Mode, "s", KxFIA_OpenPort, sock, KxIFFA_Native, native, KxTAG_END));
}

int64_t cmmdStop(CmmdData* d) {
    if (!d->server) return 0;
    if (!d->listener) return cmmdFail(d, KxCMMDERR_NotConnected);
    KxSendMsgA3(d->listener, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr);
    KxSendMsgA3(d->listener, KxRM_UNREF, 0, 0, nullptr);
    d->listener = nullptr;
    return 1;
}

// ---- records ----

int64_t cmmdWriteNamePair(CmmdData* d, void* conn, const KxCmmdNamePair* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    if (!cmmdPutLong(conn, r->v1) || !cmmdPutLong(conn, r->v2)) return cmmdFailFrom(d, conn);
    if (!cmmdPutText(d, conn, r->a) || !cmmdPutText(d, conn, r->b)) return 0;
    return cmmdEnd(d, conn);
}

int64_t cmmdReadNamePair(CmmdData* d, void* conn, KxCmmdNamePair* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    if (!cmmdGetLong(conn, &r->v1) || !cmmdGetLong(conn, &r->v2)) return cmmdFailFrom(d, conn);
    return cmmdGetText(d, conn, r->a, KxCMMD_TEXTFIELD) && cmmdGetText(d, conn, r->b, KxCMMD_TEXTFIELD) ? 1 : 0;
}

int64_t cmmdWriteTextList(CmmdData* d, void* conn, const KxCmmdTextList* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    bool ok = cmmdPutWord(conn, r->w0) && cmmdPutWord(conn, r->w1) && cmmdPutWord(conn, r->w2) &&
              cmmdPutWord(conn, r->w3) && cmmdPutWord(conn, r->w4);
    for (int32_t i = 0; ok && i < 5; i++)
        ok = cmmdPutLong(conn, r->l[i]);
    if (!ok || !cmmdPutLong(conn, r->count)) return cmmdFailFrom(d, conn);
    int32_t n = std::clamp(r->count, 0, KxCMMD_MAXTEXTS);
    for (int32_t i = 0; i < n; i++)
        if (!cmmdPutText(d, conn, r->texts[i])) return 0;
    return cmmdEnd(d, conn);
}

void cmmdFreeTexts(KxCmmdTextList* r, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        KxStrFree(r->texts[i]);
        r->texts[i] = nullptr;
    }
}

// A received count is clamped to the 32 texts the record holds; a count below 0 is out of step.
int64_t cmmdReadTextList(CmmdData* d, void* conn, KxCmmdTextList* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    r->count = 0;
    for (char*& t : r->texts)
        t = nullptr;
    bool ok = cmmdGetWord(conn, &r->w0) && cmmdGetWord(conn, &r->w1) && cmmdGetWord(conn, &r->w2) &&
              cmmdGetWord(conn, &r->w3) && cmmdGetWord(conn, &r->w4);
    for (int32_t i = 0; ok && i < 5; i++)
        ok = cmmdGetLong(conn, &r->l[i]);
    int32_t count = 0;
    if (!ok || !cmmdGetLong(conn, &count)) return cmmdFailFrom(d, conn);
    if (count < 0) return cmmdFail(d, KxCMMDERR_OutOfSync);
    int32_t n = std::min(count, KxCMMD_MAXTEXTS);
    for (int32_t i = 0; i < n; i++) {
        char text[KxCMMD_TEXTBUFFER];
        if (!cmmdGetText(d, conn, text, KxCMMD_TEXTBUFFER)) {
            cmmdFreeTexts(r, i);
            return 0;
        }
        r->texts[i] = KxStrDup(text);
        if (!r->texts[i]) {
            cmmdFreeTexts(r, i);
            return cmmdFail(d, KxCMMDERR_Memory);
        }
    }
    r->count = n;
    return 1;
}

int64_t cmmdWriteValues(CmmdData* d, void* conn, const KxCmmdValues* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    for (int32_t v : r->v)
        if (!cmmdPutLong(conn, v)) return cmmdFailFrom(d, conn);
    if (!cmmdPutWord(conn, r->w)) return cmmdFailFrom(d, conn);
    return cmmdEnd(d, conn);
}

int64_t cmmdReadValues(CmmdData* d, void* conn, KxCmmdValues* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    for (int32_t& v : r->v)
        if (!cmmdGetLong(conn, &v)) return cmmdFailFrom(d, conn);
    return cmmdGetWord(conn, &r->w) ? 1 : cmmdFailFrom(d, conn);
}

int64_t cmmdWriteFileRef(CmmdData* d, void* conn, const KxCmmdFileRef* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    if (!cmmdPutLong(conn, r->v1) || !cmmdPutLong(conn, r->v2)) return cmmdFailFrom(d, conn);
    if (!cmmdPutText(d, conn, r->text)) return 0;
    return cmmdEnd(d, conn);
}

int64_t cmmdReadFileRef(CmmdData* d, void* conn, KxCmmdFileRef* r) {
    if (!conn || !r) return cmmdFail(d, KxCMMDERR_NotConnected);
    if (!cmmdGetLong(conn, &r->v1) || !cmmdGetLong(conn, &r->v2)) return cmmdFailFrom(d, conn);
    return cmmdGetText(d, conn, r->text, KxCMMD_TEXTBUFFER);
}

int64_t cmmdWriteLongs(CmmdData* d, void* conn, int32_t a, int32_t b, bool two) {
    if (!conn) return cmmdFail(d, KxCMMDERR_NotConnected);
    if (!cmmdPutLong(conn, a) || (two && !cmmdPutLong(conn, b))) return cmmdFailFrom(d, conn);
    return cmmdEnd(d, conn);
}

int64_t cmmdReadLongs(CmmdData* d, void* conn, int32_t* a, int32_t* b) {
    if (!conn || !a) return cmmdFail(d, KxCMMDERR_NotConnected);
    if (!cmmdGetLong(conn, a) || (b && !cmmdGetLong(conn, b))) return cmmdFailFrom(d, conn);
    return 1;
}

int64_t cmmdWriteString(CmmdData* d, void* conn, const char* text) {
    if (!conn) return cmmdFail(d, KxCMMDERR_NotConnected);
    if (!cmmdPutText(d, conn, text)) return 0;
    return cmmdEnd(d, conn);
}

int64_t cmmdReadString(CmmdData* d, void* conn, char* buffer) {
    if (!conn || !buffer) return cmmdFail(d, KxCMMDERR_NotConnected);
    return cmmdGetText(d, conn, buffer, KxCMMD_TEXTBUFFER);
}

// ---- files ----

// A name from the peer, confined to the temporary folder: no absolute or drive names, no "..", and the
// resolved path (links followed) must lie inside the folder. Both separators count.
bool cmmdTempPath(const char* peerName, std::string* out) {
    if (!peerName || !*peerName || peerName[0] == '/' || peerName[0] == '\\' || strchr(peerName, ':')) return false;
    std::string rel;
    std::string part;
    for (const char* p = peerName;; p++) {
        if (*p && *p != '/' && *p != '\\') {
            part += *p;
            continue;
        }
        if (part == "..") return false;
        if (!part.empty() && part != ".") rel += (rel.empty() ? "" : "/") + part;
        part.clear();
        if (!*p) break;
    }
    if (rel.empty()) return false;
    char folder[KxFILE_NAMESIZE] = {};
    if (!KxAppConfigUserFileName(cmmdApp, folder, "temp", nullptr) || !*folder) return false;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    std::filesystem::path full = std::filesystem::weakly_canonical(base / rel, ec);
    if (ec) return false;
    std::string b = base.generic_string(), f = full.generic_string();
    if (f.size() <= b.size() + 1 || f.compare(0, b.size(), b) != 0 || f[b.size()] != '/') return false;
    if (f.size() >= cmmdMaxPath) return false;
    *out = f;
    return true;
}

// The local file of a transfer: the caller's name, or the peer's name mapped into the temporary folder.
bool cmmdLocalName(CmmdData* d, void* conn, const char* name, bool announce, std::string* path) {
    if (name) {
        *path = name;
        return !announce || cmmdPutText(d, conn, name);
    }
    char peer[KxCMMD_TEXTBUFFER];
    if (!cmmdGetText(d, conn, peer, KxCMMD_TEXTBUFFER)) return false;
    if (!cmmdTempPath(peer, path)) return cmmdFail(d, KxCMMDERR_FileName) != 0;
    return true;
}

int64_t cmmdSendFile(CmmdData* d, void* conn, const char* name) {
    if (!conn) return cmmdFail(d, KxCMMDERR_NotConnected);
    KxFileStatus status = {};
    if (name && !KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, reinterpret_cast<intptr_t>(name), 0, &status))
        return cmmdFail(d, KxCMMDERR_FileStatus);
    std::string path;
    if (!cmmdLocalName(d, conn, name, true, &path)) return 0;
    if (!name && !KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, reinterpret_cast<intptr_t>(path.c_str()), 0,
                                   &status))
        return cmmdFail(d, KxCMMDERR_FileStatus);
    void* file = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxRA_Error, &d->error,
                                KxTAG_END);
    if (!file) return 0;
    int64_t result = 1;
    int64_t remaining = status.size < 0 ? 0 : status.size;
    void* buffer = KxAllocMem(uint64_t(std::min(std::max(remaining, int64_t(1)), cmmdPiece)), 0);
    if (!buffer) {
        result = cmmdFail(d, KxCMMDERR_Memory);
    } else if (!KxSendMsgA3(conn, KxFM_WRITESIZE, 0, 0, KxArgWord(remaining))) {
        result = cmmdFailFrom(d, conn);
    }
    while (result && remaining > 0) {
        int64_t piece = std::min(remaining, cmmdPiece);
        if (!cmmdGetBytes(file, buffer, piece)) {
            result = cmmdFailFrom(d, file);
        } else if (!cmmdPutBytes(conn, buffer, piece)) {
            result = cmmdFailFrom(d, conn);
        }
        remaining -= piece;
    }
    if (result && !cmmdFlush(conn)) result = cmmdFailFrom(d, conn);
    KxFreeMem(buffer);
    KxObjectDelete(file);
    return result;
}

// The bytes go to a temporary file beside the target, renamed over it only when all came: a failed or
// refused transfer leaves no partial file and the previous file as it was.
int64_t cmmdReceiveFile(CmmdData* d, void* conn, const char* name) {
    if (!conn) return cmmdFail(d, KxCMMDERR_NotConnected);
    std::string path;
    if (!cmmdLocalName(d, conn, name, true, &path)) return 0;
    if (name && !cmmdFlush(conn)) return cmmdFailFrom(d, conn);
    uint64_t size = 0;
    if (!KxSendMsgA3(conn, KxFM_READSIZE, 0, 0, &size)) return cmmdFailFrom(d, conn);
    if (size > uint64_t(d->maxFileSize)) return cmmdFail(d, KxCMMDERR_FileTooLarge);
    if (!name) {
        std::string folder = std::filesystem::path(path).parent_path().generic_string();
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_MAKEDIR, 0, 0, const_cast<char*>(folder.c_str()));
    }
    std::string part = path + ".part";
    void* file = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, part.c_str(), KxFIA_Mode, "wb", KxRA_Error, &d->error,
                                KxTAG_END);
    if (!file) return 0;
    int64_t result = 1;
    auto remaining = int64_t(size);
    void* buffer = KxAllocMem(uint64_t(std::min(std::max(remaining, int64_t(1)), cmmdPiece)), 0);
    if (!buffer) result = cmmdFail(d, KxCMMDERR_Memory);
    while (result && remaining > 0) {
        int64_t piece = std::min(remaining, cmmdPiece);
        if (!cmmdGetBytes(conn, buffer, piece)) {
            result = cmmdFailFrom(d, conn);
        } else if (!cmmdPutBytes(file, buffer, piece)) {
            result = cmmdFailFrom(d, file);
        }
        remaining -= piece;
    }
    KxFreeMem(buffer);
    if (result && KxSendMsgA3(file, KxFM_FLUSH, 0, 0, nullptr) < 0) result = cmmdFailFrom(d, file);
    KxObjectDelete(file);
    if (result && !KxSendClassMsgA3(KxCLID_FILE, KxFCM_RENAME, reinterpret_cast<intptr_t>(part.c_str()), 0,
                                    const_cast<char*>(path.c_str())))
        result = cmmdFail(d, KxCMMDERR_FileStatus);
    if (!result) KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, const_cast<char*>(part.c_str()));
    return result;
}

// The error database keeps the text pointers: it gets the built-in texts back before the catalog closes.
int64_t cmmdClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cmmdClass) {
        for (const auto& r : cmmdRegistered)
            KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, r.code, 0,
                             const_cast<char*>(cmmdBuiltIn[r.entry]));
        KxAppCloseLocale(cmmdApp, cmmdTexts, cmmdTextCount);
        for (int32_t i = 0; i < cmmdTextCount; i++)
            if (!cmmdTexts[i].text) cmmdTexts[i].text = const_cast<char*>(cmmdBuiltIn[i]);
        cmmdLocale = cmmdTexts;
        cmmdClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t cmmdDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_CLASSFREE) return cmmdClassFree(cl, obj, p1, p2, args);
    if (method == KxRM_CREATE) return cmmdCreate(cl, obj, p1, p2, args);
    CmmdData* d = obj && obj != cl ? cmmdDataOf(obj) : nullptr;
    if (!d) return KxInheritA3(cl, obj, method, p1, p2, args);
    void* conn = cmmdPtr(p1);
    switch (method) {
    case KxRM_DELETE: return cmmdDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return cmmdSet(cl, obj, args);
    case KxRM_GET: return cmmdGet(cl, obj, args);
    case KxCMMDM_CONNECT: return cmmdConnect(d, args);
    case KxCMMDM_ACCEPT: return cmmdAccept(d, args);
    case KxCMMDM_CLOSE: return cmmdClose(d, args);
    case KxCMMDM_WRITENAMEPAIR: return cmmdWriteNamePair(d, conn, static_cast<KxCmmdNamePair*>(args));
    case KxCMMDM_READNAMEPAIR: return cmmdReadNamePair(d, conn, static_cast<KxCmmdNamePair*>(args));
    case KxCMMDM_WRITELONGPAIR:
        return cmmdWriteLongs(d, conn, int32_t(p2), int32_t(reinterpret_cast<intptr_t>(args)), true);
    case KxCMMDM_READLONGPAIR:
        return cmmdReadLongs(d, conn, static_cast<int32_t*>(cmmdPtr(p2)), static_cast<int32_t*>(args));
    case KxCMMDM_WRITELONG:
    case KxCMMDM_WRITEVALUE: return cmmdWriteLongs(d, conn, int32_t(reinterpret_cast<intptr_t>(args)), 0, false);
    case KxCMMDM_READLONG:
    case KxCMMDM_READVALUE: return cmmdReadLongs(d, conn, static_cast<int32_t*>(args), nullptr);
    case KxCMMDM_DETACHCONNECTION: return cmmdDetach(args);
    case KxCMMDM_WRITETEXTLIST: return cmmdWriteTextList(d, conn, static_cast<KxCmmdTextList*>(args));
    case KxCMMDM_READTEXTLIST: return cmmdReadTextList(d, conn, static_cast<KxCmmdTextList*>(args));
    case KxCMMDM_WRITEVALUES: return cmmdWriteValues(d, conn, static_cast<KxCmmdValues*>(args));
    case KxCMMDM_READVALUES: return cmmdReadValues(d, conn, static_cast<KxCmmdValues*>(args));
    case KxCMMDM_STOP: return cmmdStop(d);
    case KxCMMDM_WRITESTRING: return cmmdWriteString(d, conn, static_cast<const char*>(args));
    case KxCMMDM_READSTRING: return cmmdReadString(d, conn, static_cast<char*>(args));
    case KxCMMDM_SENDFILE: return cmmdSendFile(d, conn, static_cast<const char*>(args));
    case KxCMMDM_RECEIVEFILE: return cmmdReceiveFile(d, conn, static_cast<const char*>(args));
    case KxCMMDM_WRITEFILEREF: return cmmdWriteFileRef(d, conn, static_cast<KxCmmdFileRef*>(args));
    case KxCMMDM_READFILEREF: return cmmdReadFileRef(d, conn, static_cast<KxCmmdFileRef*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterCommDaemonClass(KxApp* app) {
    if (cmmdClass && KxClassFind(KxCLID_COMMDAEMON) == cmmdClass) return 1;
    if (!KxRegisterIFFClass(app) || !KxRegisterErrorDatabaseClass(app)) return 0;
    cmmdApp = app;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_COMMDAEMON, cmmdDispatcher, int32_t(sizeof(CmmdData) + 4),
                                KxRCA_Name, "kxcmmdaem", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != cmmdDispatcher) return 0;
    KxStringEntry* texts = KxAppOpenLocale(app, "kxfrio", "kxcmmdaem", cmmdTexts, cmmdTextCount);
    cmmdLocale = texts ? texts : cmmdTexts;
    for (const auto& r : cmmdRegistered) {
        if (!KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, r.code, 0, cmmdLocale[r.entry].text)) {
            KxAppCloseLocale(app, cmmdTexts, cmmdTextCount);
            cmmdLocale = cmmdTexts;
            return 0;
        }
    }
    cmmdClass = cl;
    return 1;
}
