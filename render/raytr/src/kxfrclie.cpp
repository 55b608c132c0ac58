// kxfrclie: the render client, a frame engine that renders on a render server over the render network.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "kx/kxapp.h"
#include "kx/kxcmmdaem.h"
#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxfrnetids.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"
#include "kx/kxphoton.h"
#include "kx/kxraytr.h"
#include "kx/kxrawim.h"
#include "kx/kxrawsoc.h"
#include "kx/kxrtshellids.h"
#include "kxfrnet.h"

namespace {

constexpr uint32_t frclieLinkCancel = 0x80;
constexpr uint32_t frclieCycle = 0x800;
constexpr uint32_t frclieRefreshed = 0x1000;
constexpr uint32_t frclieRows = 0x2000;
constexpr int32_t frcliePixelBytes = 96; // the row buffer's bytes per pixel at least

enum FrclieText : int32_t {
    TxOutputChannels,
    TxCreateImageSocket,
    TxCreateRawImage,
    TxAllocRowBuf,
    TxBeginSocketImage,
    TxBeginRamImage,
    TxOutput,
    TxReadImage,
    TxCopyLine,
    TxEndSocketRead,
    TxEndRamImage,
    TxTransform,
    TxUnknown,
    TxServer,
    TxRendering,
    FrclieTextCount
};
const char* const frclieBuiltIn[FrclieTextCount] = {
    "Cannot define output channels for '%s'",
    "Cannot create socket for reading images from '%s'",
    "Cannot create image for '%s'",
    "Cannot allocate row buffer for '%s'",
    "Cannot initialize output image for '%s'",
    "Cannot initialize ram image for '%s'",
    "Cannot initialize output object for '%s', error '%d'",
    "Reading image from the server '%s' failed %s",
    "Failed to copy image data from the server '%s'",
    "Cannot read rendered image from the server '%s'",
    "Cannot write image from server '%s'",
    "Error in transformation handling of '%s'",
    "Server error",
    "Server side error",
    "Rendering",
};
KxStringEntry frclieStrings[FrclieTextCount] = {
    {"ErrOutputChannels", const_cast<char*>(frclieBuiltIn[0]), 0},
    {"ErrCreateImageSocket", const_cast<char*>(frclieBuiltIn[1]), 0},
    {"ErrCreateRawImage", const_cast<char*>(frclieBuiltIn[2]), 0},
    {"ErrAllocRowBuf", const_cast<char*>(frclieBuiltIn[3]), 0},
    {"ErrBeginSocketImage", const_cast<char*>(frclieBuiltIn[4]), 0},
    {"ErrBeginRamImage", const_cast<char*>(frclieBuiltIn[5]), 0},
    {"ErrOutput", const_cast<char*>(frclieBuiltIn[6]), 0},
    {"ErrReadImage", const_cast<char*>(frclieBuiltIn[7]), 0},
    {"ErrCopyLine", const_cast<char*>(frclieBuiltIn[8]), 0},
    {"ErrEndSocketRead", const_cast<char*>(frclieBuiltIn[9]), 0},
    {"ErrEndRamImage", const_cast<char*>(frclieBuiltIn[10]), 0},
    {"ErrTransform", const_cast<char*>(frclieBuiltIn[11]), 0},
    {"ErrUnknown", const_cast<char*>(frclieBuiltIn[12]), 0},
    {"ErrServer", const_cast<char*>(frclieBuiltIn[13]), 0},
    {"Rendering", const_cast<char*>(frclieBuiltIn[14]), 0},
};

KxClass* frclieClass = nullptr;

const char* frclieText(FrclieText t) {
    const char* s = frclieStrings[t].text;
    return s ? s : frclieBuiltIn[t];
}

// A record of the transform stack: the product of every open transform.
struct FrclieTransform {
    KxNode node;
    KxMATRIX matrix;
};

struct FrclieCallback {
    KxNode node;
    void* object;
    uint32_t method;
    void* argument;
};

struct FrclieData {
    void* conn;
    KxList outputs;
    KxList transforms; // newest at the head
    char* hostName;
    int32_t port;
    void* rawImage;
    void* sockImage;
    void* progress;
    KxList channels; // KxRayNode
    KxList callbacks;
    double camSpace[12];
    int32_t connectTimeOut;
    int32_t width, height;
    int32_t cameraDefined;
    double box[4];
    double img[4];
    std::atomic<uint32_t> flags;
    int32_t projection;
    int32_t outputsChanged;
    std::atomic<uint8_t> cancelMark;
    uint8_t released;
    int32_t job;
    int32_t cancelTime;
    void* daemon;
    int32_t ordnum;
    char* sceneCache;
    int32_t frame;
    // Image files the scene named: the only files the texture service hands out.
    KxList sceneFiles;
    int32_t creating;
};

FrclieData* frclieDataOf(void* obj) {
    return static_cast<FrclieData*>(KxInstData(frclieClass, obj));
}

inline int64_t frclieWord(void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline void* frcliePtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}

// ---- reports ----

void frclieReport(int32_t line, const char* text) {
    KxErrPos("kxfrclie", line);
    Kx_Error("%s", text);
}

// The connection's error as text; the connection is released and forgotten. Answers 0.
int64_t frclieConnError(FrclieData* d) {
    int32_t code = 0;
    if (d->conn) KxGetAttrs(d->conn, KxRA_Error, &code, KxTAG_END);
    char text[KxFILE_ERRORSTRINGSIZE] = {};
    const char* host = d->hostName ? d->hostName : "";
    if (code &&
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, code, frclieWord(text),
                         const_cast<char*>(host)) &&
        text[0]) {
        KxErrPos("kxfrclie", 190);
        Kx_Error("%s (%s)", text, host);
    } else {
        KxErrPos("kxfrclie", 193);
        Kx_Error("%s %s %d", host, frclieText(TxUnknown), code);
    }
    if (d->conn) KxSendMsgA3(d->conn, KxRM_UNREF, 0, 0, nullptr);
    d->conn = nullptr;
    // The socket image holds a reference on the connection: it goes too (a new connection builds one).
    if (d->sockImage) KxSendMsgA3(d->sockImage, KxRM_UNREF, 0, 0, nullptr);
    d->sockImage = nullptr;
    return 0;
}

// A status of the daemon (kind > 0 status) or the daemon object's own error code.
void frclieStatusReport(FrclieData* d, int32_t status, bool fromServer, const char* host) {
    auto* text = reinterpret_cast<const char*>(
        KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_GETERRORSTRING, 0, 0, KxArgWord(status)));
    KxErrPos("kxfrclie", 210);
    if (fromServer && text)
        Kx_Error("%s: %s %s", host, frclieText(TxServer), text);
    else if (text)
        Kx_Error("%s: %s", host, text);
    else
        Kx_Error("%s: %s %d", host, frclieText(TxUnknown), status);
    (void)d;
}

// ---- connections ----

void frclieRelease(FrclieData* d, void** conn) {
    if (!*conn) return;
    if (d->daemon)
        KxSendMsgA3(d->daemon, KxCMMDM_CLOSE, 0, 0, *conn);
    else
        KxSendMsgA3(*conn, KxRM_UNREF, 0, 0, nullptr);
    *conn = nullptr;
}

// Opens a connection of the kind, sends frame and job and reads the status; the connection or null.
void* frclieOpen(FrclieData* d, int32_t kind, bool quiet = false) {
    if (d->connectTimeOut < KxFRNET_MINCONNECTTIMEOUT) d->connectTimeOut = KxFRNET_MINCONNECTTIMEOUT;
    const char* full = d->hostName ? d->hostName : "";
    char host[KxCMMD_TEXTFIELD] = {};
    int32_t port = d->port;
    const char* colon = strchr(full, ':');
    size_t hostLength = colon ? size_t(colon - full) : strlen(full);
    if (hostLength >= sizeof host) hostLength = sizeof host - 1;
    memcpy(host, full, hostLength);
    if (colon) port = atoi(colon + 1);
    if (!d->daemon) {
        d->daemon = KxObjectCreate(KxCLID_COMMDAEMON, KxCMMDA_HostName, host, KxCMMDA_Port, port,
                                   KxCMMDA_TimeOut, d->connectTimeOut, KxTAG_END);
        if (!d->daemon) {
            frclieStatusReport(d, KxCMMDERR_NotConnected, false, host);
            return nullptr;
        }
        KxSendMsgA3(d->daemon, KxRM_REF, 0, 0, nullptr);
    }
    void* conn = frcliePtr(KxSendMsgA3(d->daemon, KxCMMDM_CONNECT, 0, 0, KxArgWord(kind)));
    int32_t status = -1;
    if (conn &&
        KxSendMsgA3(d->daemon, KxCMMDM_WRITELONGPAIR, frclieWord(conn), d->frame, KxArgWord(d->job)) &&
        KxSendMsgA3(d->daemon, KxCMMDM_READLONG, frclieWord(conn), 0, &status)) {
        if (status == 0) return conn;
        if (!quiet) frclieStatusReport(d, status, true, full);
    } else if (!quiet) {
        int32_t code = 0;
        KxGetAttrs(d->daemon, KxRA_Error, &code, KxTAG_END);
        frclieStatusReport(d, code, false, host);
    }
    frclieRelease(d, &conn);
    return nullptr;
}

// Gives the main connection back to the daemon object, with the socket image that reads from it.
void frclieDrop(FrclieData* d) {
    frclieRelease(d, &d->conn);
    if (d->sockImage) KxSendMsgA3(d->sockImage, KxRM_UNREF, 0, 0, nullptr);
    d->sockImage = nullptr;
}

int64_t frclieConnect(FrclieData* d, int32_t kind) {
    if (d->conn) return 1;
    d->conn = frclieOpen(d, kind);
    if (!d->conn) return 0;
    d->outputsChanged = 1;
    return 1;
}

// A short connection of kind 2 or 3 for the stored job; 1 when the status was 0.
int64_t frclieShortConnection(FrclieData* d, int32_t kind, bool quiet = false) {
    void* conn = frclieOpen(d, kind, quiet);
    if (!conn) return 0;
    frclieRelease(d, &conn);
    return 1;
}

// Writes through fn on the open connection; a failure drops the connection. 0 without a connection.
template <class Fn> int64_t frclieSend(FrclieData* d, Fn fn) {
    if (!d->conn) return 0;
    if (!fn(d->conn)) return frclieConnError(d);
    return 1;
}

// ---- scene files ----

// Image names of a tag list, as the file-name encoding sends them.
void frclieNoteSceneFiles(FrclieData* d, KxTagItem* tags) {
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if ((item->tag != KxRMPBMA_BitmapName && item->tag != KxRIMGA_FileName) || !item->value) continue;
        char name[KxFRNET_NAMESIZE];
        strncpy(name, reinterpret_cast<const char*>(item->value), sizeof name - 1);
        name[sizeof name - 1] = 0;
        for (char* c = name; *c; c++)
            if (*c == '\\') *c = '/';
        if (!name[0] || KxFindName(&d->sceneFiles, name)) continue;
        auto* n = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode) + strlen(name) + 1, KxMEMF_CLEAR));
        if (!n) continue;
        n->name = reinterpret_cast<char*>(n + 1);
        memcpy(n->name, name, strlen(name) + 1);
        KxAddTail(&d->sceneFiles, n);
    }
}

void frclieFreeList(KxList* list) {
    while (void* n = KxRemHead(list))
        KxFreeMem(n);
}

// ---- attributes ----

int32_t frclieKeep(FrclieData* d, KxTagItem* item) {
    auto v = item->value;
    auto* dv = reinterpret_cast<const double*>(v);
    switch (item->tag) {
    case KxFRA_BoxX:
    case KxFRA_BoxY:
    case KxFRA_BoxWidth:
    case KxFRA_BoxHeight:
        if (dv) d->box[item->tag - KxFRA_BoxX] = *dv;
        return 1;
    case KxFRA_ImgX:
    case KxFRA_ImgY:
    case KxFRA_ImgWidth:
    case KxFRA_ImgHeight:
        if (dv) d->img[item->tag - KxFRA_ImgX] = *dv;
        return 1;
    case KxFRA_XResol: d->width = int32_t(v); return 1;
    case KxFRA_YResol: d->height = int32_t(v); return 1;
    case KxFRA_CamSpace:
        if (dv) memcpy(d->camSpace, dv, sizeof d->camSpace);
        return 1;
    case KxFRA_Projection: d->projection = int32_t(v); return 1;
    case KxFRA_CurrentCameraDefined: d->cameraDefined = int32_t(v); return 1;
    case KxFRA_ProgressIndicator: d->progress = frcliePtr(v); return 1;
    case KxFRA_CancelOnLinkError:
        if (v)
            d->flags |= frclieLinkCancel;
        else
            d->flags &= ~frclieLinkCancel;
        return 1;
    default: return 0;
    }
}

void frclieCopyString(char** field, int64_t v) {
    KxStrFree(*field);
    *field = v ? KxStrDup(reinterpret_cast<const char*>(v)) : nullptr;
}

int64_t frclieSet(KxClass* cl, void* obj, KxMsgArgs args) {
    FrclieData* d = frclieDataOf(obj);
    bool sending = d->conn && !d->creating;
    if (sending && !KxFrnPutLong(d->conn, int32_t(KxRM_SET))) return frclieConnError(d);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRCLIA_HostName: frclieCopyString(&d->hostName, item->value); continue;
        case KxFRCLIA_SceneCache: frclieCopyString(&d->sceneCache, item->value); continue;
        case KxFRCLIA_RenderPort: d->port = int32_t(item->value); continue;
        case KxFRCLIA_ConnectTimeOut: d->connectTimeOut = int32_t(item->value); continue;
        case KxFRCLIA_Ordnum: d->ordnum = int32_t(item->value); continue;
        case KxFRA_ThreadCount: continue;
        default: break;
        }
        int32_t kind = KxFrnAttrKindOf(item->tag);
        if (kind == KxFRNATTR_NONE || (kind == KxFRNATTR_REFUSED && item->tag != KxFRA_ProgressIndicator)) {
            if (!d->creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = frclieWord(item);
            continue;
        }
        frclieKeep(d, item);
        if (sending && !KxFrnWriteAttr(d->conn, item)) return frclieConnError(d);
    }
    if (sending && !KxFrnPutLong(d->conn, 0)) return frclieConnError(d);
    return result;
}

template <class T> void frcliePut(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

// A photon attribute asked from the server.
bool frclieAsk(FrclieData* d, uint32_t request, const char* noConnection, int32_t* l, double* f) {
    if (!d->conn) {
        frclieReport(330, noConnection);
        return false;
    }
    if (!KxFrnWriteRequest(d->conn, request) || !(l ? KxFrnGetLong(d->conn, l) : KxFrnGetFloat(d->conn, f))) {
        frclieConnError(d);
        return false;
    }
    return true;
}

int64_t frclieGet(KxClass* cl, void* obj, KxMsgArgs args) {
    FrclieData* d = frclieDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxFRA_BoxX:
        case KxFRA_BoxY:
        case KxFRA_BoxWidth:
        case KxFRA_BoxHeight: frcliePut(a, d->box[item->tag - KxFRA_BoxX]); continue;
        case KxFRA_ImgX:
        case KxFRA_ImgY:
        case KxFRA_ImgWidth:
        case KxFRA_ImgHeight: frcliePut(a, d->img[item->tag - KxFRA_ImgX]); continue;
        case KxFRA_XResol: frcliePut(a, d->width); continue;
        case KxFRA_YResol: frcliePut(a, d->height); continue;
        case KxFRA_Projection: frcliePut(a, d->projection); continue;
        case KxFRA_CurrentCameraDefined: frcliePut(a, d->cameraDefined); continue;
        case KxFRA_CamSpace:
            if (a) memcpy(frcliePtr(a), d->camSpace, sizeof d->camSpace);
            continue;
        case KxFRA_OutputList: frcliePut(a, &d->outputs); continue;
        case KxFRA_CancelOnLinkError: frcliePut(a, int32_t((d->flags & frclieLinkCancel) ? 1 : 0)); continue;
        case KxFRCLIA_RenderPort: frcliePut(a, d->port); continue;
        case KxFRCLIA_ConnectTimeOut: frcliePut(a, d->connectTimeOut); continue;
        case KxFRCLIA_SceneCache: continue;
        case KxFRA_PhotonCount: {
            int32_t n = 0;
            if (frclieAsk(d, KxFRSERVM_GETPHOTONCOUNT, "No file to read photon count", &n, nullptr))
                frcliePut(a, n);
            continue;
        }
        case KxFRA_CurrentPhotonDensity:
        case KxFRA_TotalPhotonBrightness: {
            double v = 0;
            uint32_t request = item->tag == KxFRA_CurrentPhotonDensity ? KxFRSERVM_GETPHOTONDENSITY
                                                                       : KxFRSERVM_GETTOTALPHOTONBRIGHTNESS;
            if (frclieAsk(d, request, "No file to read photon density", nullptr, &v)) frcliePut(a, v);
            continue;
        }
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = frclieWord(item);
    }
    return result;
}

// ---- creation and deletion ----

int64_t frclieCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = frcliePtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrclieData* d = frclieDataOf(created);
    KxNewList(&d->outputs);
    KxNewList(&d->transforms);
    KxNewList(&d->channels);
    KxNewList(&d->callbacks);
    KxNewList(&d->sceneFiles);
    d->port = KxFRNET_PORT;
    d->connectTimeOut = KxFRNET_MINCONNECTTIMEOUT;
    const double rect[4] = {-0.5, -0.5, 1.0, 1.0};
    memcpy(d->box, rect, sizeof rect);
    memcpy(d->img, rect, sizeof rect);
    d->released = 1;
    d->creating = 1;
    frclieSet(cl, created, args);
    d->creating = 0;
    return frclieWord(created);
}

void frclieUnrefAll(KxList* list) {
    while (void* o = KxRemHead(list))
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
}

void frclieUnref(void** obj) {
    if (*obj) KxSendMsgA3(*obj, KxRM_UNREF, 0, 0, nullptr);
    *obj = nullptr;
}

int64_t frclieDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrclieData* d = frclieDataOf(obj);
    if (!d->released) KxSendMsgA3(obj, KxFRM_FREERESOURCES, d->frame, 0, KxArgWord(d->job));
    frclieUnref(&d->conn);
    frclieUnref(&d->daemon);
    frclieFreeList(&d->transforms);
    frclieUnrefAll(&d->outputs);
    frclieFreeList(&d->callbacks);
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &d->channels);
    frclieUnref(&d->sockImage);
    frclieUnref(&d->rawImage);
    frclieFreeList(&d->sceneFiles);
    KxStrFree(d->hostName);
    KxStrFree(d->sceneCache);
    d->hostName = d->sceneCache = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- outputs ----

bool frclieHasOutput(FrclieData* d, void* output) {
    for (auto* o = reinterpret_cast<KxObjectHeader*>(d->outputs.head); o && o->succ; o = o->succ)
        if (o == output) return true;
    return false;
}

int64_t frclieRegisterOutput(void* obj, FrclieData* d, void* output) {
    if (!output) return 0;
    if (frclieHasOutput(d, output)) return frclieWord(obj);
    d->outputsChanged = 1;
    KxSendMsgA3(output, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&d->outputs, output);
    return frclieWord(obj);
}

int64_t frclieUnregisterOutput(void* obj, FrclieData* d, void* output) {
    if (!output || !frclieHasOutput(d, output)) return 0;
    d->outputsChanged = 1;
    KxRemove(output);
    KxSendMsgA3(output, KxRM_UNREF, 0, 0, nullptr);
    return frclieWord(obj);
}

int64_t frclieBeginOutput(void* obj, FrclieData* d, int64_t clid, KxMsgArgs tags) {
    void* output = KxObjectCreateA(uint32_t(clid), static_cast<KxTagItem*>(tags));
    if (!output) return 0;
    if (!KxSendMsgA3(output, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr)) {
        KxObjectDelete(output);
        return 0;
    }
    return frclieRegisterOutput(obj, d, output);
}

int64_t frclieAddCallback(FrclieData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* r = static_cast<FrclieCallback*>(KxAllocMem(sizeof(FrclieCallback), KxMEMF_CLEAR));
    if (!r) return 0;
    r->object = frcliePtr(p1);
    r->method = uint32_t(p2);
    r->argument = args;
    KxAddTail(&d->callbacks, r);
    return frclieWord(r);
}

int64_t frclieRemoveCallback(void* obj, FrclieData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (auto* n = d->callbacks.head; n && n->succ; n = n->succ) {
        auto* r = reinterpret_cast<FrclieCallback*>(n);
        if (r->object == frcliePtr(p1) && r->method == uint32_t(p2) && r->argument == args) {
            KxRemove(n);
            KxFreeMem(n);
            return frclieWord(obj);
        }
    }
    return 0;
}

// ---- scene messages ----

int64_t frclieBeginAll(FrclieData* d, int64_t frame, KxMsgArgs args) {
    d->flags &= ~(frclieRefreshed | frclieRows);
    d->job = int32_t(reinterpret_cast<intptr_t>(args));
    d->frame = int32_t(frame);
    frclieFreeList(&d->sceneFiles);
    if (!frclieConnect(d, KxFRNET_KINDJOB)) return 0;
    return frclieSend(d, [&](void* c) { return KxFrnWriteRequestPair(c, KxFRM_BEGINALL, d->frame, d->job); });
}

int64_t frclieEndAll(void* obj, FrclieData* d, int64_t frame, KxMsgArgs args) {
    auto job = int32_t(reinterpret_cast<intptr_t>(args));
    if (frclieSend(d, [&](void* c) { return KxFrnWriteRequestPair(c, KxFRM_ENDALL, int32_t(frame), job); }))
        frclieDrop(d);
    return frclieWord(obj);
}

int64_t frclieFreeResources(FrclieData* d, int64_t frame, KxMsgArgs args) {
    auto job = int32_t(reinterpret_cast<intptr_t>(args));
    while (d->flags & frclieCycle)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (d->conn) {
        if (frclieSend(d, [&](void* c) {
                return KxFrnWriteRequestPair(c, KxFRM_FREERESOURCES, int32_t(frame), job) &&
                       KxFrnWriteRequestPair(c, KxFRM_ENDALL, int32_t(frame), job);
            }))
            frclieDrop(d);
    }
    d->released = 1;
    // A cancelled job's release is not reported when it fails.
    return frclieShortConnection(d, KxFRNET_KINDRELEASE, d->cancelMark != 0);
}

int64_t frclieClassRequest(FrclieData* d, uint32_t id, int64_t clid, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    frclieNoteSceneFiles(d, tags);
    return frclieSend(d, [&](void* c) { return KxFrnWriteClassRequest(c, id, uint32_t(clid), tags); });
}

int64_t frclieLibObject(FrclieData* d, int64_t clid, int64_t value, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    frclieNoteSceneFiles(d, tags);
    return frclieSend(d,
                      [&](void* c) { return KxFrnWriteLibObject(c, uint32_t(clid), int32_t(value), tags); });
}

int64_t frclieBeginTransform(FrclieData* d, KxMsgArgs args) {
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxfrclie", 560, 0, "%s", "kxfrclie: transform without a matrix");
    auto* r = static_cast<FrclieTransform*>(KxAllocMem(sizeof(FrclieTransform), KxMEMF_CLEAR));
    if (!r) return 0;
    auto* top = reinterpret_cast<FrclieTransform*>(d->transforms.head);
    if (top && top->node.succ)
        KxMxConcat(&r->matrix, &top->matrix, m);
    else
        r->matrix = *m;
    KxAddHead(&d->transforms, r);
    return frclieSend(d, [&](void* c) { return KxFrnWriteTransform(c, m->m); });
}

int64_t frclieEndTransform(FrclieData* d) {
    if (void* top = KxRemHead(&d->transforms)) {
        KxFreeMem(top);
    } else {
        KxErrPos("kxfrclie", 580);
        Kx_Error(frclieText(TxTransform), d->hostName ? d->hostName : "");
    }
    return frclieSend(d, [&](void* c) { return KxFrnWriteRequest(c, KxFRM_ENDTRANSFORM); });
}

int64_t frclieGetTransform(FrclieData* d, KxMsgArgs args) {
    auto* out = static_cast<KxMATRIX*>(args);
    if (!out) return 0;
    auto* top = reinterpret_cast<FrclieTransform*>(d->transforms.head);
    if (!top || !top->node.succ) {
        KxMxIdentity(out);
        return 0;
    }
    *out = top->matrix;
    return 1;
}

// ---- texture service ----

// Copies the file to the connection: its size, then its bytes. Answers 0 on a failed write.
bool frclieSendFile(FrclieData* d, const char* path, char** buffer) {
    KxFileStatus st{};
    void* file = nullptr;
    if (KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, frclieWord(const_cast<char*>(path)), 0, &st) &&
        st.size > 0)
        file = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path, KxFIA_Mode, "rb", KxTAG_END);
    if (!file) return KxFrnPutSize(d->conn, 0) != 0;
    if (!*buffer) *buffer = static_cast<char*>(KxAllocMem(KxFRNET_FILEPIECE, 0));
    bool ok = *buffer && KxFrnPutSize(d->conn, uint64_t(st.size));
    for (int64_t left = st.size; ok && left > 0;) {
        auto n = int32_t(left < KxFRNET_FILEPIECE ? left : KxFRNET_FILEPIECE);
        // A file that became shorter leaves the stream out of step: the connection is dropped.
        ok = KxSendMsg(file, KxFM_READ, KxFIA_Buffer, *buffer, KxFIA_Size, n, KxTAG_END) == 1 &&
             KxFrnPutBytes(d->conn, *buffer, n);
        left -= n;
    }
    KxObjectDelete(file);
    return ok;
}

int64_t frclieTextureService(FrclieData* d) {
    if (!d->conn) return 0;
    if (!KxFrnWriteRequest(d->conn, KxFRM_REFRESHIMAGES)) return frclieConnError(d);
    char* buffer = nullptr;
    int64_t result = 0;
    for (;;) {
        char name[KxFRNET_NAMESIZE];
        int32_t hasStatus = 0;
        KxFileStatus status{};
        int32_t r = KxFrnReadTextureRequest(d->conn, name, &hasStatus, &status);
        if (r == 2) {
            d->flags |= frclieRefreshed;
            result = 1;
            break;
        }
        if (r == 0) {
            frclieConnError(d);
            break;
        }
        bool served = false;
        char found[KxFRNET_NAMESIZE] = {};
        if (!KxFindName(&d->sceneFiles, name)) {
            KxErrPos("kxfrclie", 660);
            Kx_Error("Render server '%s' asked for '%s', which is no image of the scene; nothing sent",
                     d->hostName ? d->hostName : "", name);
        } else {
            KxTagItem look[] = {{KxRIMGA_FileName, 0, frclieWord(name)},
                                {KxRIMGA_FileStatus, 0, frclieWord(hasStatus ? &status : nullptr)},
                                {KxTAG_END, 0, 0}};
            served = KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_GETACTUALNAME, frclieWord(found), 0, look) != 0;
            found[KxFRNET_NAMESIZE - 1] = 0;
        }
        bool ok = served ? frclieSendFile(d, found, &buffer) : KxFrnPutSize(d->conn, 0) != 0;
        if (!ok || !KxFrnFlush(d->conn)) {
            frclieConnError(d);
            break;
        }
    }
    KxFreeMem(buffer);
    return result;
}

// ---- render cycle ----

// Cancel check: 754001 on the open connection, or a kind-2 connection. True when cancelled.
bool frclieCancelled(FrclieData* d) {
    if (!d->cancelMark) return false;
    if (d->conn) {
        if (!KxFrnWriteRequest(d->conn, KxFRM_CANCEL)) frclieConnError(d);
    } else {
        frclieShortConnection(d, KxFRNET_KINDCANCEL);
    }
    return true;
}

// Images and output channel list for the current outputs; false on failure (reported).
bool frclieSetUpImages(FrclieData* d, int32_t* pixelBytes) {
    const char* host = d->hostName ? d->hostName : "";
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &d->channels);
    if (!KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_COLLECTRAYNODELIST, frclieWord(&d->outputs), 0,
                          &d->channels)) {
        KxErrPos("kxfrclie", 720);
        Kx_Error(frclieText(TxOutputChannels), host);
        return false;
    }
    frclieUnref(&d->sockImage);
    d->sockImage = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_Mode, 0, KxDTFA_File, d->conn, KxTAG_END);
    if (!d->sockImage) {
        KxErrPos("kxfrclie", 727);
        Kx_Error(frclieText(TxCreateImageSocket), host);
        return false;
    }
    KxSendMsgA3(d->sockImage, KxRM_REF, 0, 0, nullptr);
    frclieUnref(&d->rawImage);
    d->rawImage = KxObjectCreate(KxCLID_RAWIMAGE, KxTAG_END);
    if (!d->rawImage) {
        KxErrPos("kxfrclie", 735);
        Kx_Error(frclieText(TxCreateRawImage), host);
        return false;
    }
    KxSendMsgA3(d->rawImage, KxRM_REF, 0, 0, nullptr);
    int32_t count = 0;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ)
        count++;
    if (count > KxFRNET_MAXCHANNELS) {
        KxErrPos("kxfrclie", 743);
        Kx_Error(frclieText(TxOutputChannels), host);
        return false;
    }
    auto* spec =
        static_cast<KxFrnChannel*>(KxAllocMem(uint64_t(count + 1) * sizeof(KxFrnChannel), KxMEMF_CLEAR));
    if (!spec) return false;
    int32_t i = 0;
    *pixelBytes = frcliePixelBytes;
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ, i++) {
        auto* node = reinterpret_cast<KxRayNode*>(n);
        int32_t sub = 1;
        KxGetClassAttrs(node->clid, KxCHCA_SubCount, &sub, KxTAG_END);
        int32_t type = node->storageType ? node->storageType : 4;
        uint8_t isSigned = node->isSigned == 255 ? 0 : node->isSigned;
        // The row buffer holds the widest channel row.
        if (sub > 0 && sub * 8 > *pixelBytes) *pixelBytes = sub * 8;
        spec[i] = {node->node.name, type, node->clid, node->normValue, isSigned};
        for (void* image : {d->sockImage, d->rawImage}) {
            if (KxSendMsg3(image, KxCHSETM_ADDCHANNEL, i, node->clid, KxDTYPEA_ChannelType, type,
                           KxDTYPEA_SubCount, sub, KxDTYPEA_NormValue, node->normValue, KxDTYPEA_Signed,
                           int32_t(isSigned), KxCHSETA_Name, node->node.name, KxTAG_END))
                continue;
            KxErrPos("kxfrclie", 766);
            Kx_Error("Addchannel for %s failed", node->node.name ? node->node.name : "");
            KxFreeMem(spec);
            return false;
        }
    }
    bool ok = !frclieCancelled(d) && d->conn && KxFrnWriteChannelSpec(d->conn, spec, count);
    if (!ok && d->conn && !d->cancelMark) frclieConnError(d);
    KxFreeMem(spec);
    return ok;
}

int64_t frclieRender(void* obj, FrclieData* d, uint32_t request, KxMsgArgs args) {
    auto boxId = int32_t(reinterpret_cast<intptr_t>(args));
    const char* host = d->hostName ? d->hostName : "";
    if (!frclieConnect(d, KxFRNET_KINDRENDER)) return 0;
    d->flags |= frclieCycle;
    bool ok = false, begunImages = false, begunOutputs = false, progress = false;
    uint8_t* row = nullptr;
    do {
        if (frclieCancelled(d)) break;
        if (!(d->flags & frclieRefreshed) && !frclieTextureService(d)) break;
        if (frclieCancelled(d)) break;
        int32_t pixelBytes = frcliePixelBytes;
        if (d->outputsChanged && !frclieSetUpImages(d, &pixelBytes)) break;
        if (!d->sockImage || !d->rawImage) break;
        KxSetAttrs(d->sockImage, KxDTYPEA_Width, d->width, KxDTYPEA_Height, d->height, KxTAG_END);
        KxSetAttrs(d->rawImage, KxDTYPEA_Width, d->width, KxDTYPEA_Height, 1, KxTAG_END);
        d->outputsChanged = 0;
        for (KxNode* n = d->channels.head; n && n->succ; n = n->succ) {
            int32_t sub = 1;
            KxGetClassAttrs(reinterpret_cast<KxRayNode*>(n)->clid, KxCHCA_SubCount, &sub, KxTAG_END);
            if (sub > 0 && sub * 8 > pixelBytes) pixelBytes = sub * 8;
        }
        row = static_cast<uint8_t*>(
            KxAllocMem(uint64_t(d->width > 0 ? d->width : 1) * uint64_t(pixelBytes), 0));
        if (!row) {
            KxErrPos("kxfrclie", 800);
            Kx_Error(frclieText(TxAllocRowBuf), host);
            break;
        }
        if (d->progress) {
            KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(100));
            KxSetAttrs(d->progress, KxPROGMA_Text, frclieText(TxRendering), KxTAG_END);
            progress = true;
        }
        begunImages = true;
        if (!KxSendMsgA3(d->sockImage, KxDTYPEM_BEGIN, 0, 0, nullptr)) {
            KxErrPos("kxfrclie", 812);
            Kx_Error(frclieText(TxBeginSocketImage), host);
            break;
        }
        if (!KxSendMsgA3(d->rawImage, KxDTYPEM_BEGIN, 0, 0, nullptr)) {
            KxErrPos("kxfrclie", 817);
            Kx_Error(frclieText(TxBeginRamImage), host);
            break;
        }
        begunOutputs = true;
        for (auto* o = reinterpret_cast<KxObjectHeader*>(d->outputs.head); o && o->succ; o = o->succ) {
            KxSetAttrs(o, KxOUTPA_Width, d->width, KxOUTPA_Height, d->height, KxOUTPA_ClipX, 0, KxOUTPA_ClipY,
                       0, KxTAG_END);
            if (KxSendMsgA3(o, KxOUTPM_BEGIN, 0, 0, nullptr)) continue;
            int32_t code = 0;
            KxGetAttrs(o, KxRA_Error, &code, KxTAG_END);
            KxErrPos("kxfrclie", 829);
            Kx_Error(frclieText(TxOutput), host, code);
        }
        if (frclieCancelled(d)) break;
        if (!KxFrnWriteRequestValue(d->conn, request, boxId)) {
            frclieConnError(d);
            break;
        }
        d->flags |= frclieRows;
        if (request == KxFRM_RENDERCAUSTICS || request == KxFRM_RENDERPHOTONMAP) {
            ok = true;
            break;
        }
        bool failed = false;
        for (int32_t y = 0; !failed && y < d->height; y++) {
            int32_t j = 0;
            for (KxNode* n = d->channels.head; n && n->succ; n = n->succ, j++) {
                uint32_t clid = reinterpret_cast<KxRayNode*>(n)->clid;
                KxSendMsgA3(d->sockImage, KxCHSETM_SELECTCHANNEL, j, 0, KxArgWord(clid));
                KxSendMsgA3(d->rawImage, KxCHSETM_SELECTCHANNEL, j, 0, KxArgWord(clid));
                if (d->cancelMark && frclieShortConnection(d, KxFRNET_KINDCANCEL)) {
                    failed = true;
                    break;
                }
                if (!KxSendMsgA3(d->sockImage, KxDTYPEM_GETROWRAW, y, 0, row)) {
                    if (!d->cancelMark) {
                        int32_t code = 0;
                        KxGetAttrs(d->sockImage, KxRA_Error, &code, KxTAG_END);
                        char text[KxFILE_ERRORSTRINGSIZE] = {};
                        if (code)
                            KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, code, frclieWord(text),
                                             const_cast<char*>(host));
                        if (!text[0] && code) snprintf(text, sizeof text, "(%d)", code);
                        KxErrPos("kxfrclie", 856);
                        Kx_Error(frclieText(TxReadImage), host, text);
                    }
                    failed = true;
                    break;
                }
                if (!KxSendMsgA3(d->rawImage, KxDTYPEM_SETROWRAW, 0, 0, row)) {
                    frclieReport(864, "SetRow failed");
                    failed = true;
                    break;
                }
            }
            if (failed) break;
            if (d->progress) {
                int32_t h = d->height < 2 ? 1 : d->height;
                KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(100 * y / h));
            }
            for (auto* o = reinterpret_cast<KxObjectHeader*>(d->outputs.head); o && o->succ; o = o->succ) {
                if (KxSendMsgA3(o, KxOUTPM_COPYLINE, 0, y, d->rawImage)) continue;
                KxErrPos("kxfrclie", 876);
                Kx_Error(frclieText(TxCopyLine), host);
                failed = true;
                break;
            }
        }
        if (failed) break;
        for (KxNode* n = d->callbacks.head; n && n->succ; n = n->succ) {
            auto* r = reinterpret_cast<FrclieCallback*>(n);
            KxSendMsgA3(r->object, r->method, 0, 0, r->argument);
        }
        ok = true;
    } while (false);
    d->flags &= ~frclieRows;
    if (progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    if (begunImages) {
        if (d->rawImage) KxSendMsgA3(d->rawImage, KxDTYPEM_END, 0, 0, nullptr);
        if (d->sockImage && !KxSendMsgA3(d->sockImage, KxDTYPEM_END, 0, 0, nullptr) && ok) {
            KxErrPos("kxfrclie", 897);
            Kx_Error(frclieText(TxEndSocketRead), host);
            ok = false;
        }
    }
    if (begunOutputs) {
        for (auto* o = reinterpret_cast<KxObjectHeader*>(d->outputs.head); o && o->succ; o = o->succ) {
            if (KxSendMsgA3(o, KxOUTPM_END, 0, 0, nullptr) || !ok) continue;
            KxErrPos("kxfrclie", 905);
            Kx_Error(frclieText(TxEndRamImage), host);
            ok = false;
        }
    }
    KxFreeMem(row);
    if (!ok || d->cancelMark) {
        if (d->conn) {
            if (!KxFrnWriteRequest(d->conn, KxFRM_CANCEL)) {
                frclieShortConnection(d, KxFRNET_KINDCANCEL);
                frclieConnError(d);
            }
            frclieDrop(d);
        } else {
            frclieShortConnection(d, KxFRNET_KINDCANCEL);
        }
    }
    d->flags &= ~frclieCycle;
    (void)obj;
    if (d->cancelMark) return 2;
    return ok ? 1 : 0;
}

int64_t frclieCancel(void* obj, FrclieData* d) {
    d->cancelMark = 1;
    d->cancelTime = int32_t(time(nullptr));
    if (d->flags & frclieRows) frclieShortConnection(d, KxFRNET_KINDCANCEL);
    (void)obj;
    return 1;
}

// ---- queries ----

int64_t frclieEnumPostChannels(FrclieData* d, int64_t p1, KxMsgArgs args) {
    void* target = frcliePtr(p1);
    auto method = uint32_t(reinterpret_cast<uintptr_t>(args));
    if (!d->conn) return 0;
    if (!KxFrnWriteRequest(d->conn, KxFRM_ENUMPOSTCHANNELS)) return frclieConnError(d);
    for (;;) {
        uint32_t clid = 0;
        char name[KxFRNET_NAMESIZE];
        int32_t storage = 0, norm = 0;
        uint8_t isSigned = 0;
        int32_t r = KxFrnReadPostChannel(d->conn, &clid, name, &storage, &norm, &isSigned);
        if (r == 2) return 1;
        if (r == 0 || !target ||
            !KxSendMsg3(target, method, frclieWord(name), clid, KxOUTPA_StorageType, storage,
                        KxOUTPA_NormValue, norm, KxOUTPA_Signed, int32_t(isSigned), KxTAG_END))
            return frclieConnError(d);
    }
}

// Adds the received colours into a map of the same size; a map of another size is skipped (reported).
int64_t frclieCollectCausticMaps(FrclieData* d, KxMsgArgs args) {
    auto* maps = static_cast<KxList*>(args);
    if (!d->conn || !maps) return 0;
    if (!KxFrnWriteRequest(d->conn, KxFRM_COLLECTCAUSTICSMAPS)) return frclieConnError(d);
    for (int32_t count = 0;; count++) {
        char name[KxFRNET_NAMESIZE];
        int32_t w = 0, h = 0;
        int32_t r = count < KxFRNET_MAXMAPS ? KxFrnReadCausticMapHead(d->conn, name, &w, &h) : 0;
        if (r == 2) return 1;
        if (r == 0) return frclieConnError(d);
        int64_t n = int64_t(w) * h;
        auto* map = reinterpret_cast<KxCausticsMap*>(KxFindName(maps, name));
        if (!map) {
            map = static_cast<KxCausticsMap*>(KxAllocMem(sizeof(KxCausticsMap), KxMEMF_CLEAR));
            double* rgb = static_cast<double*>(KxAllocMem(uint64_t(n > 0 ? n : 1) * 24, 0));
            char* copy = KxStrDup(name);
            if (!map || !rgb || !copy) {
                KxFreeMem(map);
                KxFreeMem(rgb);
                KxStrFree(copy);
                return frclieConnError(d);
            }
            map->node.name = copy;
            map->width = w;
            map->height = h;
            map->rgb = rgb;
            KxAddHead(maps, map);
            if (!KxFrnGetDoubles(d->conn, rgb, int32_t(n * 3))) return frclieConnError(d);
            continue;
        }
        bool same = map->width == w && map->height == h && map->rgb;
        if (!same) {
            KxErrPos("kxfrclie", 990);
            Kx_Error("Caustic map '%s' of %d x %d from '%s' does not match the %d x %d map; not merged", name,
                     w, h, d->hostName ? d->hostName : "", map->width, map->height);
        }
        for (int64_t i = 0; i < n; i++) {
            double c[3];
            if (!KxFrnGetDoubles(d->conn, c, 3)) return frclieConnError(d);
            if (!same) continue;
            for (int k = 0; k < 3; k++)
                map->rgb[i * 3 + k] += c[k];
        }
    }
}

int64_t frclieEnumPhotons(FrclieData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* target = frcliePtr(p1);
    if (!d->conn) return 0;
    int32_t count = 0;
    if (!KxFrnWriteRequest(d->conn, KxFRM_ENUMPHOTONS) || !KxFrnReadPhotonCount(d->conn, &count))
        return frclieConnError(d);
    for (int32_t i = 0; i < count; i++) {
        KxPhoton photon;
        if (!KxFrnReadPhoton(d->conn, &photon) || !target ||
            !KxSendMsgA3(target, uint32_t(p2), frclieWord(args), 0, &photon))
            return frclieConnError(d);
    }
    return 1;
}

int64_t frclieGetScaling(FrclieData* d, int64_t p1, KxMsgArgs args) {
    auto* x = reinterpret_cast<double*>(p1);
    auto* y = static_cast<double*>(args);
    if (x) *x = 1.0;
    if (y) *y = 1.0;
    if (!d->conn) {
        frclieReport(1030, "No file to read scaling data");
        return 0;
    }
    double sx = 1, sy = 1;
    if (!KxFrnWriteRequest(d->conn, KxFRSERVM_GETSCALING) || !KxFrnGetFloat(d->conn, &sx) ||
        !KxFrnGetFloat(d->conn, &sy))
        return frclieConnError(d);
    if (x) *x = sx;
    if (y) *y = sy;
    return 1;
}

int64_t frclieNext(FrclieData* d, uint32_t id) {
    if (!d->conn) {
        frclieReport(1045, "No file for map rendering");
        return 0;
    }
    int32_t answer = 0;
    if (!KxFrnWriteRequest(d->conn, id) || !KxFrnGetLong(d->conn, &answer)) return frclieConnError(d);
    return answer;
}

int64_t frclieSendText(FrclieData* d, uint32_t id, int64_t value, const char* text) {
    if (!text || !*text) return 1;
    if (id == KxFRM_SETTEXTUREPATHS)
        return frclieSend(d, [&](void* c) { return KxFrnWriteTexturePaths(c, id, text); });
    return frclieSend(d, [&](void* c) { return KxFrnWriteRemoveTempFile(c, int32_t(value), text); });
}

int64_t frclieClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == frclieClass) {
        KxAppCloseLocale(nullptr, frclieStrings, FrclieTextCount);
        for (int32_t i = 0; i < FrclieTextCount; i++)
            if (!frclieStrings[i].text) frclieStrings[i].text = const_cast<char*>(frclieBuiltIn[i]);
        frclieClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- dispatcher ----

int64_t frclieDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_CLASSFREE) return frclieClassFree(cl, obj, p1, p2, args);
    if (method == KxRM_CREATE) return frclieCreate(cl, obj, p1, p2, args);
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    FrclieData* d = frclieDataOf(obj);
    auto value = int32_t(reinterpret_cast<intptr_t>(args));
    switch (method) {
    case KxRM_DELETE: return frclieDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return frclieSet(cl, obj, args);
    case KxRM_GET: return frclieGet(cl, obj, args);
    case KxFRM_RENDER:
    case KxFRM_POSTPROCESS:
    case KxFRM_RENDERCAUSTICS:
    case KxFRM_RENDERPHOTONMAP: return frclieRender(obj, d, method, args);
    case KxFRM_CANCEL: return frclieCancel(obj, d);
    case KxFRM_CLEARCANCEL:
        d->cancelMark = 0;
        if (!d->conn) return frclieWord(obj);
        return frclieSend(d, [](void* c) { return KxFrnWriteRequest(c, KxFRM_CLEARCANCEL); });
    case KxFRM_REGISTEROUTPUT: return frclieRegisterOutput(obj, d, args);
    case KxFRM_UNREGISTEROUTPUT: return frclieUnregisterOutput(obj, d, args);
    case KxFRM_BEGINOUTPUT: return frclieBeginOutput(obj, d, p1, args);
    case KxFRM_CLEAROUTPUT:
        frclieUnrefAll(&d->outputs);
        d->outputsChanged = 1;
        return frclieWord(obj);
    case KxFRM_REGISTEROUTPUTCALLBACK: return frclieAddCallback(d, p1, p2, args);
    case KxFRM_UNREGISTEROUTPUTCALLBACK: return frclieRemoveCallback(obj, d, p1, p2, args);
    case KxFRM_BEGINALL: return frclieBeginAll(d, p1, args);
    case KxFRM_ENDALL: return frclieEndAll(obj, d, p1, args);
    case KxFRM_FREERESOURCES: return frclieFreeResources(d, p1, args);
    case KxFRM_BEGINWORLD:
        d->released = 0;
        return frclieSend(d, [](void* c) { return KxFrnWriteRequest(c, KxFRM_BEGINWORLD); });
    case KxFRM_BEGINLEVEL:
    case KxFRM_BEGINSURFACE:
    case KxFRM_BEGINVOLUME:
    case KxFRM_BEGINTRIM:
    case KxFRM_BEGINLIGHTSOURCE:
    case KxFRM_BEGINMAPPING:
    case KxFRM_CREATECOMPOUND:
    case KxFRM_INSTALLCLASSTAG:
    case KxFRM_ADDPHOTONMAP: return frclieClassRequest(d, method, p1, args);
    case KxFRM_BEGINLIBOBJECT: return frclieLibObject(d, p1, p2, args);
    case KxFRM_BEGINLIBRARY:
    case KxFRM_ENDLIBRARY:
    case KxFRM_BEGINPHOTONMAPPING:
        return frclieSend(d, [&](void* c) { return KxFrnWriteRequestValue(c, method, value); });
    case KxFRM_BEGINTRANSFORM: return frclieBeginTransform(d, args);
    case KxFRM_ENDTRANSFORM: return frclieEndTransform(d);
    case KxFRM_GETTRANSFORM: return frclieGetTransform(d, args);
    case KxFRM_RESET:
        frclieFreeList(&d->transforms);
        if (!d->conn) return frclieWord(obj);
        return frclieSend(d, [](void* c) { return KxFrnWriteRequest(c, KxFRM_RESET); });
    case KxFRM_ENDWORLD:
    case KxFRM_ENDLEVEL:
    case KxFRM_ENDSURFACE:
    case KxFRM_ENDVOLUME:
    case KxFRM_ENDTRIM:
    case KxFRM_ENDLIGHTSOURCE:
    case KxFRM_ENDMAPPING:
    case KxFRM_ENDLIBOBJECT:
    case KxFRM_BEGINTRIMLEVEL:
    case KxFRM_ENDTRIMLEVEL:
    case KxFRM_RELINKTEXTURES:
    case KxFRM_CLEARCLASSTAGS:
    case KxFRM_BEGINCAUSTICS:
    case KxFRM_ENDCAUSTICS:
    case KxFRM_ENDPHOTONMAPPING: return frclieSend(d, [&](void* c) { return KxFrnWriteRequest(c, method); });
    case KxFRM_ENDOUTPUT: return 1;
    case KxFRM_SETTEXTUREPATHS: return frclieSendText(d, method, 0, static_cast<const char*>(args));
    case KxFRM_REMOVETEMPFILE: return frclieSendText(d, method, p1, static_cast<const char*>(args));
    case KxFRM_ENUMPOSTCHANNELS: return frclieEnumPostChannels(d, p1, args);
    case KxFRM_REFRESHIMAGES:
        if (!args) {
            d->flags &= ~frclieRefreshed;
            return 1;
        }
        return frclieTextureService(d);
    case KxFRCLIM_REFRESHIMAGES: return frclieTextureService(d);
    case KxFRM_COLLECTCAUSTICSMAPS: return frclieCollectCausticMaps(d, args);
    case KxFRM_GETSCALING: return frclieGetScaling(d, p1, args);
    case KxFRM_NEXTCAUSTICS:
    case KxFRM_NEXTPHOTONMAP: return frclieNext(d, method);
    case KxFRM_ENUMPHOTONS: return frclieEnumPhotons(d, p1, p2, args);
    case KxFRCLIM_CONNECT: return frclieConnect(d, KxFRNET_KINDRENDER);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

// ---- registration ----

KX_API int32_t KxRegisterFRClientClass(KxApp* app) {
    if (frclieClass && KxClassFind(KxCLID_FRCLIENT) == frclieClass) return 1;
    if (!KxRegisterIFFClass(app) || !KxRegisterRaySampleClass(app) ||
        !KxRegisterRawSocketDatatypeClass(app) || !KxRegisterRawImageClass(app) ||
        !KxRegisterCommDaemonClass(app) || !KxRegisterOutputClass(app) || !KxRegisterRImageClass(app) ||
        !KxRegisterFRBaseClass(app))
        return 0;
    KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_COLORCHANNEL));
    KxClass* cl = KxClassCreate(KxCLID_FRBASE, KxCLID_FRCLIENT, frclieDispatcher, int32_t(sizeof(FrclieData)),
                                KxRCA_Name, "kxfrclie", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    KxAppOpenLocale(app, "kxraytr", "kxfrclie", frclieStrings, FrclieTextCount);
    frclieClass = cl;
    return 1;
}
