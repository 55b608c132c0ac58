// kxfrserv: the render server; runs a render client's requests on an accepted connection against a local
// render engine and sends the rendered rows back.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxfrserv.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxphoton.h"
#include "kx/kxshade.h"
#include "kx/kxsupp.h"
#include "kxfrnet.h"

namespace {

constexpr int32_t srvDefaultPort = 10050;
constexpr int32_t srvMaxLibraries = 16;
constexpr int64_t srvPiece = 10000; // bytes per piece of a texture transfer
constexpr size_t srvMaxPath = 4096;

enum SrvText : int32_t {
    SrvClassNotInstalled,
    SrvUndefinedAttribute,
    SrvUndefinedMethod,
    SrvCannotCreateImage,
    SrvTextCount
};
const char* const srvBuiltIn[SrvTextCount] = {
    "There is no module (ClassID %d) to render\nthe requested object\nClient '%s'",
    "Unknown attribute (%d)\nYou might need newer version\nClient '%s'",
    "The method %d not supported\nClient '%s'",
    "Texture cache system failed to create image",
};
KxStringEntry srvStrings[SrvTextCount] = {
    {"ClassNotInstalled", const_cast<char*>(srvBuiltIn[0]), 0},
    {"UndefinedAttribute", const_cast<char*>(srvBuiltIn[1]), 0},
    {"UndefinedMethod", const_cast<char*>(srvBuiltIn[2]), 0},
    {"CannotCreateImage", const_cast<char*>(srvBuiltIn[3]), 0},
};

KxClass* srvClass = nullptr;
KxApp* srvApp = nullptr;

// Decoded values of one library: they live until that library is begun again.
struct SrvLibPool {
    int64_t value;
    void* pool;
    KxAllocator alloc;
};

// Everything the server owns beyond its plain counters.
struct SrvState {
    std::vector<void*> detached;
    std::vector<SrvLibPool> libraries;
    std::string allowList;
    KxAllocator* current = nullptr; // allocator of the values read now: the world's or a library's
};

struct SrvData {
    void* connection;
    void* engine;
    void* socketOutput;
    void* pool; // values read from the client; emptied when the next world begins
    KxAllocator alloc;
    KxFrnItems* items; // decoded attribute and class tag lists
    int32_t port;
    char clientName[KxFRSERV_NAMESIZE];
    int32_t currentBox;
    int32_t inRefresh;
    int32_t textureImport;
    int32_t cancelled; // bit 0; set and cleared from the daemon's thread: atomic accesses only
    int32_t textureFailure;
    int32_t renderSecs, causticsSecs, postprocSecs, textureSecs, idleSecs, sceneSecs;
    int32_t renderReqs, cancelReqs, failReqs;
    uint32_t engineType;
    int64_t maxTexture;
    SrvState* state;
};

inline SrvData* srvDataOf(void* obj) {
    return static_cast<SrvData*>(KxInstData(srvClass, obj));
}

inline void* srvPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}

inline int64_t srvWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

const char* srvText(int32_t i) {
    const char* t = srvStrings[i].text;
    return t ? t : srvBuiltIn[i];
}

// Reports a catalog text with its number and the client name. Only "%d", "%s" and "%%" are conversions;
// every other '%' stays as it is, so a catalog text never acts as a format of its own.
void srvReport(int32_t text, int64_t number, const char* client) {
    std::string out;
    for (const char* p = srvText(text); *p; p++) {
        if (p[0] == '%' && p[1] == 'd') {
            out += std::to_string(number);
            p++;
        } else if (p[0] == '%' && p[1] == 's') {
            out += client ? client : "";
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            p++;
        } else {
            out += *p;
        }
    }
    KxErrPos("kxfrserv", 100);
    Kx_Error("%s", out.c_str());
}

// ---- wire values ----

bool srvGetLong(void* conn, int32_t* v) {
    return KxFrnGetLong(conn, v) != 0;
}
bool srvFlush(void* conn) {
    return KxFrnFlush(conn) != 0;
}

int32_t srvSeconds() {
    return int32_t(time(nullptr));
}

// ---- the job folder ----

// The per-user "temp" folder, where box files and received textures live.
bool srvJobFolder(std::string* out) {
    char folder[KxFILE_NAMESIZE] = {};
    if (!KxAppConfigUserFileName(srvApp, folder, "temp", nullptr) || !*folder) return false;
    *out = folder;
    return true;
}

// ---- item buffer and pools ----

void* srvNewPool(KxAllocator* alloc) {
    void* pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 100000, KxREMA_Limit, 300, KxTAG_END);
    if (pool) KxGetAttrs(pool, KxREMA_Allocator, alloc, KxTAG_END);
    return pool;
}

void srvFreePool(void* pool) {
    if (pool) KxSendMsgA3(pool, KxREMM_FREE, 0, 0, nullptr);
}

KxAllocator* srvAllocator(SrvData* d) {
    return d->state->current ? d->state->current : &d->alloc;
}

// A library begun (again): its earlier values go, and what follows until its end is read into its pool.
bool srvBeginLibrary(SrvData* d, int64_t value) {
    for (SrvLibPool& lib : d->state->libraries) {
        if (lib.value != value) continue;
        srvFreePool(lib.pool);
        d->state->current = &lib.alloc;
        return true;
    }
    if (int32_t(d->state->libraries.size()) >= srvMaxLibraries) {
        KxErrPos("kxfrserv", 240);
        Kx_Error("Too many libraries (more than %d)\nClient '%s'", srvMaxLibraries, d->clientName);
        return false;
    }
    SrvLibPool lib = {value, nullptr, {}};
    lib.pool = srvNewPool(&lib.alloc);
    if (!lib.pool) return false;
    d->state->libraries.push_back(lib);
    d->state->current = &d->state->libraries.back().alloc;
    return true;
}

// ---- decoding ----

// The attribute items of a KxRM_SET request into the item buffer; false after a report.
bool srvDecodeAttributes(SrvData* d) {
    uint32_t refused = 0;
    if (KxFrnReadAttrList(d->connection, srvAllocator(d), d->items, &refused)) return true;
    if (refused) srvReport(SrvUndefinedAttribute, refused, d->clientName);
    return false;
}

// The tag list of a class named by a begin message into the item buffer.
bool srvDecodeClassTags(SrvData* d, uint32_t clid) {
    uint32_t missing = 0;
    if (KxFrnReadTagList(d->connection, clid, srvAllocator(d), d->items, &missing)) return true;
    if (missing || clid == 0) srvReport(SrvClassNotInstalled, clid, d->clientName);
    return false;
}

// ---- outputs ----

int64_t srvSpecOutput(SrvData* d, KxList* channels) {
    void* out = d->socketOutput;
    if (!out) return 0;
    KxSendMsgA3(out, KxRAWOSETM_DISABLEALLCHANNELS, 0, 0, nullptr);
    KxSendMsgA3(out, KxRAWOSETM_CLEARSTORAGETYPES, 0, 0, nullptr);
    for (KxNode* n = channels ? channels->head : nullptr; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxFRServChannel*>(n);
        const char* name = n->name ? n->name : "";
        if (!KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, c->type, srvWord(name), KxArgWord(c->clid))) return 0;
        if (c->norm) KxSendMsgA3(out, KxRAWOSETM_SETNORMALVALUE, srvWord(name), 0, KxArgWord(c->norm));
        KxSendMsgA3(out, KxRAWOSETM_SIGNED, srvWord(name), 0, KxArgWord(c->isSigned));
        if (!KxSendMsgA3(out, KxOUTPM_BINDRAYCHANNEL, c->clid, 0, const_cast<char*>(name))) return 0;
    }
    return 1;
}

// Reads an output channel list and configures the outputs with it.
int64_t srvReadSpecOutput(SrvData* d) {
    KxList channels;
    KxNewList(&channels);
    KxAllocator* alloc = srvAllocator(d);
    int32_t n = 0;
    if (!KxFrnReadChannelCount(d->connection, &n)) return 0;
    for (int32_t i = 0; i < n; i++) {
        KxFrnChannel read;
        if (!KxFrnReadChannel(d->connection, alloc, &read)) return 0;
        auto* c =
            static_cast<KxFRServChannel*>(alloc->alloc(alloc->userData, sizeof(KxFRServChannel), 0, alloc));
        if (!c) return 0;
        *c = {};
        c->node.name = read.name;
        c->type = read.type;
        c->clid = read.clid;
        c->norm = read.normValue;
        c->isSigned = read.isSigned;
        KxAddTail(&channels, c);
    }
    return srvSpecOutput(d, &channels);
}

int64_t srvChannelCallback(SrvData* d, const char* name, int64_t clid, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto type = int32_t(tags ? KxTagVal(tags, KxOUTPA_StorageType, 0) : 0);
    auto norm = int32_t(tags ? KxTagVal(tags, KxOUTPA_NormValue, 0) : 0);
    auto sign = int32_t(tags ? KxTagVal(tags, KxOUTPA_Signed, 0) : 0);
    if (!d->connection) return 0;
    return KxFrnWritePostChannel(d->connection, uint32_t(clid), name, type, norm, uint8_t(sign ? 1 : 0)) ? 1
                                                                                                         : 0;
}

int64_t srvPhotonCallback(SrvData* d, const KxPhoton* p) {
    if (!d->connection || !p) return 0;
    return KxFrnWritePhoton(d->connection, p) ? 1 : 0;
}

// ---- textures ----

// Where a texture the scene names is kept: the name with any drive part and leading separators removed,
// under the job folder. Names with ".." or that lead outside the folder (links followed) are refused.
bool srvTexturePath(const char* name, std::string* out) {
    std::string n = name ? name : "";
    std::replace(n.begin(), n.end(), '\\', '/');
    if (n.size() >= 2 && n[1] == ':') n.erase(0, 2);
    std::string rel, part;
    for (size_t i = 0; i <= n.size(); i++) {
        if (i < n.size() && n[i] != '/') {
            part += n[i];
            continue;
        }
        if (part == "..") return false;
        if (!part.empty() && part != ".") rel += (rel.empty() ? "" : "/") + part;
        part.clear();
    }
    if (rel.empty()) return false;
    std::string folder;
    if (!srvJobFolder(&folder)) return false;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    std::filesystem::path full = std::filesystem::weakly_canonical(base / rel, ec);
    if (ec) return false;
    std::string b = base.generic_string(), f = full.generic_string();
    if (f.size() <= b.size() + 1 || f.compare(0, b.size(), b) != 0 || f[b.size()] != '/') return false;
    if (f.size() >= srvMaxPath) return false;
    *out = f;
    return true;
}

int64_t srvTextureFailed(SrvData* d) {
    d->inRefresh = 0;
    d->textureFailure = KxFRSERV_ERR_TEXTURE;
    return 0;
}

// Copies n bytes from the connection into path, through a temporary file renamed when every byte came.
bool srvReceiveTexture(SrvData* d, const std::string& path, int64_t n) {
    std::string folder = std::filesystem::path(path).parent_path().generic_string();
    KxSendClassMsgA3(KxCLID_FILE, KxFCM_MAKEDIR, 0, 0, const_cast<char*>(folder.c_str()));
    // A name of this transfer's own: servers of other slots may receive the same texture at once.
    static std::atomic<uint32_t> transfers{0};
    std::string part = path + "." + std::to_string(getpid()) + "-" + std::to_string(transfers++) + ".part";
    void* file = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, part.c_str(), KxFIA_Mode, "wb+", KxTAG_END);
    if (!file) {
        KxErrPos("kxfrserv", 400);
        Kx_Error("Cannot create file %s", part.c_str());
        return false;
    }
    char buffer[srvPiece];
    bool ok = true;
    for (int64_t left = n; ok && left > 0;) {
        int64_t piece = std::min(left, srvPiece);
        ok = KxFrnGetBytes(d->connection, buffer, piece) &&
             KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, buffer, KxFIA_Size, int32_t(piece), KxTAG_END) != 0;
        left -= piece;
    }
    if (ok && KxSendMsgA3(file, KxFM_FLUSH, 0, 0, nullptr) < 0) ok = false;
    KxObjectDelete(file);
    if (ok)
        ok = KxSendClassMsgA3(KxCLID_FILE, KxFCM_RENAME, srvWord(part.c_str()), 0,
                              const_cast<char*>(path.c_str())) != 0;
    if (!ok) KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, const_cast<char*>(part.c_str()));
    return ok;
}

int64_t srvRefreshImage(SrvData* d, const char* name, const KxFileStatus* status) {
    if (!d->inRefresh || !d->connection || !name || !*name) return 0;
    std::string path;
    if (!srvTexturePath(name, &path)) {
        // Nothing is asked for a name that cannot live in the job folder: the image stays missing.
        KxErrPos("kxfrserv", 420);
        Kx_Error("Texture name refused (outside the job folder): %s\nClient '%s'", name, d->clientName);
        return 0;
    }
    void* c = d->connection;
    uint64_t n = 0;
    if (!KxFrnWriteTextureRequest(c, name, status) || !KxFrnReadTextureSize(c, uint64_t(d->maxTexture), &n))
        return srvTextureFailed(d);
    if (n == 0) return 1;
    if (!srvReceiveTexture(d, path, int64_t(n))) return srvTextureFailed(d);
    return 1;
}

// ---- requests ----

// KxFRM_REMOVETEMPFILE: only the last component of the name, inside the job folder, is handed on.
int64_t srvRemoveTempFile(SrvData* d) {
    int32_t value = 0;
    char name[KxFRNET_NAMESIZE] = {};
    if (!KxFrnReadRemoveTempFile(d->connection, &value, name)) return 0;
    if (!*name) return 1;
    const char* base = KxFileNameOfPath(name);
    if (!base || !*base || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) {
        KxErrPos("kxfrserv", 510);
        Kx_Error("Temporary file name refused: %s\nClient '%s'", name, d->clientName);
        return 1;
    }
    return KxSendMsgA3(d->engine, KxFRM_REMOVETEMPFILE, value, 0, const_cast<char*>(base)) ? 1 : 0;
}

int64_t srvSetTexturePaths(SrvData* d) {
    char* text = nullptr;
    if (!KxFrnGetCountedTextAlloc(d->connection, nullptr, KxFRNET_MAXTEXT, &text)) return 0;
    if (*text && !d->textureImport) {
        KxSendMsgA3(d->engine, KxFRM_SETTEXTUREPATHS, 0, 0, text);
        KxSetClassAttrs(KxCLID_IMAGELOADER, KxILA_ProjectPaths, text, KxTAG_END);
    }
    KxFreeMem(text);
    return 1;
}

int64_t srvClientName(SrvData* d) {
    char name[KxFRNET_MAXCLIENTNAME] = {};
    if (!KxFrnReadClientName(d->connection, name)) return 0;
    memcpy(d->clientName, name, KxFRSERV_NAMESIZE);
    d->clientName[KxFRSERV_NAMESIZE - 1] = 0;
    return 1;
}

void srvDetachOutputs(SrvData* d) {
    KxList* outputs = nullptr;
    KxGetAttrs(d->engine, KxFRA_OutputList, &outputs, KxTAG_END);
    std::vector<void*> all;
    for (KxNode* n = outputs ? outputs->head : nullptr; n && n->succ; n = n->succ)
        all.push_back(n);
    for (void* o : all) {
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(d->engine, KxFRM_UNREGISTEROUTPUT, 0, 0, o);
        d->state->detached.push_back(o);
    }
}

void srvReattachOutputs(SrvData* d) {
    for (void* o : d->state->detached) {
        KxSendMsgA3(d->engine, KxFRM_REGISTEROUTPUT, 0, 0, o);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    }
    d->state->detached.clear();
}

// A render request: 1 go on, 0 end with 0, 2 end with 1 (cancelled).
int32_t srvRender(SrvData* d, uint32_t method, int32_t sceneStart, bool* firstRenderDone) {
    bool detach = method == KxFRM_RENDERCAUSTICS || method == KxFRM_RENDERPHOTONMAP;
    if (detach) srvDetachOutputs(d);
    if (!*firstRenderDone && sceneStart) d->sceneSecs += srvSeconds() - sceneStart;
    *firstRenderDone = true;
    int32_t box = 0;
    int64_t answer = 0;
    if (srvGetLong(d->connection, &box)) {
        d->currentBox = box;
        int32_t start = srvSeconds();
        answer = KxSendMsgA3(d->engine, method, 0, 0, nullptr);
        int32_t secs = srvSeconds() - start;
        if (method == KxFRM_RENDER) d->renderSecs += secs;
        if (method == KxFRM_RENDERCAUSTICS) d->causticsSecs += secs;
        if (method == KxFRM_POSTPROCESS) d->postprocSecs += secs;
    }
    if (detach) srvReattachOutputs(d);
    if (answer == 2) {
        d->cancelReqs++;
        return 2;
    }
    if (answer == 0) {
        d->failReqs++;
        return 0;
    }
    d->renderReqs++;
    return 1;
}

int64_t srvCollectCausticsMaps(SrvData* d) {
    int32_t start = srvSeconds();
    KxList maps;
    KxNewList(&maps);
    int64_t r = KxSendMsgA3(d->engine, KxFRM_COLLECTCAUSTICSMAPS, 0, 0, &maps) ? 1 : 0;
    for (KxNode* n = maps.head; r && n && n->succ; n = n->succ) {
        auto* map = reinterpret_cast<KxCausticsMap*>(n);
        if (!n->name || !*n->name) break;
        if (!KxFrnWriteCausticMap(d->connection, n->name, map->width, map->height, map->rgb)) r = 0;
    }
    if (r && !KxFrnWriteCausticMapEnd(d->connection)) r = 0;
    KxFreeCausticsMaps(&maps);
    d->causticsSecs += srvSeconds() - start;
    return r;
}

int64_t srvEnumPhotons(void* obj, SrvData* d) {
    int64_t count = 0;
    KxGetAttrs(d->engine, KxFRA_PhotonCount, &count, KxTAG_END);
    if (!KxFrnWritePhotonCount(d->connection, int32_t(count))) return 0;
    if (!KxSendMsgA3(d->engine, KxFRM_ENUMPHOTONS, srvWord(obj), KxFRSERVM_PHOTONCB, nullptr)) return 0;
    return srvFlush(d->connection) ? 1 : 0;
}

int64_t srvAnswerLong(SrvData* d, int64_t v) {
    return KxFrnPutLong(d->connection, int32_t(v)) && srvFlush(d->connection) ? 1 : 0;
}

int64_t srvAnswerFloats(SrvData* d, double a, double b, bool two) {
    bool ok = KxFrnPutFloat(d->connection, a) && (!two || KxFrnPutFloat(d->connection, b));
    return ok && srvFlush(d->connection) ? 1 : 0;
}

bool srvIsClassBegin(uint32_t id) {
    switch (id) {
    case KxFRM_BEGINLEVEL:
    case KxFRM_BEGINSURFACE:
    case KxFRM_BEGINVOLUME:
    case KxFRM_BEGINTRIM:
    case KxFRM_BEGINLIGHTSOURCE:
    case KxFRM_BEGINMAPPING:
    case KxFRM_CREATECOMPOUND:
    case KxFRM_BEGINOUTPUT:
    case KxFRM_INSTALLCLASSTAG:
    case KxFRM_ADDPHOTONMAP: return true;
    default: return false;
    }
}

// Requests forwarded without payload.
bool srvIsPlain(uint32_t id) {
    switch (id) {
    case KxFRM_BEGINWORLD:
    case KxFRM_ENDWORLD:
    case KxFRM_ENDLEVEL:
    case KxFRM_ENDSURFACE:
    case KxFRM_ENDVOLUME:
    case KxFRM_ENDTRIM:
    case KxFRM_ENDLIGHTSOURCE:
    case KxFRM_ENDMAPPING:
    case KxFRM_ENDLIBOBJECT:
    case KxFRM_ENDTRANSFORM:
    case KxFRM_RESET:
    case KxFRM_ENDOUTPUT:
    case KxFRM_CLEAROUTPUT:
    case KxFRM_BEGINTRIMLEVEL:
    case KxFRM_ENDTRIMLEVEL:
    case KxFRM_CLEARCANCEL:
    case KxFRM_RELINKTEXTURES:
    case KxFRM_CLEARCLASSTAGS:
    case KxFRM_BEGINCAUSTICS:
    case KxFRM_ENDCAUSTICS:
    case KxFRM_ENDPHOTONMAPPING: return true;
    default: return false;
    }
}

struct SrvLoop {
    int64_t r = 1;
    bool end = false;
    int32_t sceneStart = 0;
    bool firstRenderDone = false;
};

void srvEnd(SrvLoop* loop, int64_t r) {
    loop->r = r;
    loop->end = true;
}

// One request whose id has been read.
void srvRequest(void* obj, SrvData* d, uint32_t id, SrvLoop* loop) {
    void* c = d->connection;
    void* e = d->engine;
    if (srvIsClassBegin(id)) {
        int32_t clid = 0;
        if (!srvGetLong(c, &clid) || !srvDecodeClassTags(d, uint32_t(clid))) return srvEnd(loop, 0);
        loop->r = KxSendMsgA3(e, id, clid, 0, d->items->items) ? 1 : 0;
        return;
    }
    if (srvIsPlain(id)) {
        if (id == KxFRM_BEGINWORLD) {
            // Values of the previous world go when the next one begins.
            srvFreePool(d->pool);
            d->state->current = nullptr;
        }
        loop->r = KxSendMsgA3(e, id, 0, 0, nullptr) ? 1 : 0;
        return;
    }
    switch (id) {
    case KxRM_SET:
        if (!srvDecodeAttributes(d)) return srvEnd(loop, 0);
        loop->r = KxSetAttrsA(e, d->items->items) ? 0 : 1;
        return;
    case KxFRM_CANCEL: return srvEnd(loop, KxSendMsgA3(e, KxFRM_CANCEL, 0, 0, nullptr) ? 1 : 0);
    case KxFRM_BEGINLIBRARY:
    case KxFRM_ENDLIBRARY:
    case KxFRM_BEGINPHOTONMAPPING: {
        int32_t value = 0;
        if (!srvGetLong(c, &value)) return srvEnd(loop, 0);
        if (id == KxFRM_BEGINLIBRARY && !srvBeginLibrary(d, value)) return srvEnd(loop, 0);
        if (id == KxFRM_ENDLIBRARY) d->state->current = nullptr;
        loop->r = KxSendMsgA3(e, id, 0, 0, KxArgWord(value)) ? 1 : 0;
        return;
    }
    case KxFRM_BEGINLIBOBJECT: {
        int32_t clid = 0, value = 0;
        if (!srvGetLong(c, &clid) || !srvGetLong(c, &value) || !srvDecodeClassTags(d, uint32_t(clid)))
            return srvEnd(loop, 0);
        loop->r = KxSendMsgA3(e, id, clid, value, d->items->items) ? 1 : 0;
        return;
    }
    case KxFRM_BEGINTRANSFORM: {
        KxMATRIX m;
        if (!KxFrnGetDoubles(c, m.m, 16)) return srvEnd(loop, 0);
        loop->r = KxSendMsgA3(e, id, 0, 0, &m) ? 1 : 0;
        return;
    }
    case KxFRM_BEGINALL:
    case KxFRM_ENDALL:
    case KxFRM_FREERESOURCES: {
        if (id == KxFRM_BEGINALL) {
            loop->sceneStart = srvSeconds();
            loop->firstRenderDone = false;
        }
        int32_t frame = 0, job = 0;
        if (!srvGetLong(c, &frame) || !srvGetLong(c, &job)) return srvEnd(loop, 0);
        loop->r = KxSendMsgA3(e, id, frame, 0, KxArgWord(job)) ? 1 : 0;
        if (id == KxFRM_ENDALL) loop->end = true;
        return;
    }
    case KxFRM_SETTEXTUREPATHS:
    case KxFRSERVM_SETTEXTUREPATHS: loop->r = srvSetTexturePaths(d); return;
    case KxFRM_ENUMPOSTCHANNELS:
        if (!KxSendMsgA3(e, KxFRM_ENUMPOSTCHANNELS, srvWord(obj), 0, KxArgWord(KxFRSERVM_CHANNELCALLBACK)))
            return srvEnd(loop, 0);
        loop->r = KxFrnWritePostChannelEnd(c) ? 1 : 0;
        return;
    case KxFRM_REFRESHIMAGES: {
        int32_t start = srvSeconds();
        d->inRefresh = 1;
        KxSendMsgA3(e, KxFRM_REFRESHIMAGES, 0, 0, KxArgWord(1));
        d->inRefresh = 0;
        if (d->textureFailure) {
            loop->r = 0;
        } else {
            loop->r = KxFrnWriteTextureEnd(c) ? 1 : 0;
        }
        d->textureSecs = srvSeconds() - start;
        return;
    }
    case KxFRM_RENDER:
    case KxFRM_POSTPROCESS:
    case KxFRM_RENDERCAUSTICS:
    case KxFRM_RENDERPHOTONMAP: {
        int32_t r = srvRender(d, id, loop->sceneStart, &loop->firstRenderDone);
        if (r == 2) return srvEnd(loop, 1);
        if (r == 0) return srvEnd(loop, 0);
        loop->r = 1;
        return;
    }
    case KxFRM_COLLECTCAUSTICSMAPS: loop->r = srvCollectCausticsMaps(d); return;
    case KxFRM_REMOVETEMPFILE: loop->r = srvRemoveTempFile(d); return;
    case KxFRM_CHECKVERSION: {
        int32_t a = 0, b = 0;
        if (!srvGetLong(c, &a) || !srvGetLong(c, &b)) return srvEnd(loop, 0);
        loop->r = srvAnswerLong(d, KxSendMsgA3(e, id, a, 0, KxArgWord(b)));
        return;
    }
    case KxFRM_NEXTCAUSTICS:
    case KxFRM_NEXTPHOTONMAP: loop->r = srvAnswerLong(d, KxSendMsgA3(e, id, 0, 0, nullptr)); return;
    case KxFRM_ENUMPHOTONS: loop->r = srvEnumPhotons(obj, d); return;
    case KxFRSERVM_SPECOUTPUT: loop->r = srvReadSpecOutput(d); return;
    case KxFRSERVM_CLIENTNAME: loop->r = srvClientName(d); return;
    case KxFRSERVM_GETSCALING: {
        double x = 1, y = 1;
        KxSendMsgA3(e, KxFRM_GETSCALING, srvWord(&x), 0, &y);
        loop->r = srvAnswerFloats(d, x, y, true);
        return;
    }
    case KxFRSERVM_GETPHOTONCOUNT: {
        int64_t count = 0;
        KxGetAttrs(e, KxFRA_PhotonCount, &count, KxTAG_END);
        loop->r = srvAnswerLong(d, count);
        return;
    }
    case KxFRSERVM_GETPHOTONDENSITY:
    case KxFRSERVM_GETTOTALPHOTONBRIGHTNESS: {
        double v = 0;
        uint32_t tag =
            id == KxFRSERVM_GETPHOTONDENSITY ? KxFRA_CurrentPhotonDensity : KxFRA_TotalPhotonBrightness;
        KxGetAttrs(e, tag, &v, KxTAG_END);
        loop->r = srvAnswerFloats(d, v, 0, false);
        return;
    }
    default: srvReport(SrvUndefinedMethod, int32_t(id), d->clientName); return srvEnd(loop, 0);
    }
}

// Closes the connection of a refused peer: the accepted connection of a listener, else the connection.
void srvCloseConnection(void* c) {
    KxSendMsgA3(c, KxFM_CLOSEACCEPTEDSOCKET, 0, 0, nullptr);
    char peer[KxFILE_PEERSIZE] = {};
    KxGetAttrs(c, KxFIA_PeerAddress, peer, KxTAG_END);
    if (*peer) KxSendMsgA3(c, KxFM_CLOSE, 0, 0, nullptr);
}

// The peer must be on the allow-list before anything of the job is read.
bool srvPeerAllowed(SrvData* d) {
    char peer[KxFILE_PEERSIZE] = {};
    KxGetAttrs(d->connection, KxFIA_PeerAddress, peer, KxTAG_END);
    char why[256] = {};
    if (KxPeerAllowed(peer, d->state->allowList.c_str(), why, int32_t(sizeof why))) return true;
    KxErrPos("kxfrserv", 600);
    Kx_Error("Invalid client name: connection refused, %s", why);
    KxFrnWriteStatus(d->connection, 1);
    srvCloseConnection(d->connection);
    return false;
}

int64_t srvRun(void* obj, SrvData* d) {
    if (!d->connection) return 0;
    if (!srvPeerAllowed(d)) return 0;
    KxSetAttrs(d->socketOutput, KxRAWSOCKSETA_Socket, d->connection, KxTAG_END);
    srvReattachOutputs(d);
    d->renderReqs = d->cancelReqs = d->failReqs = 0;
    SrvLoop loop;
    while (!loop.end) {
        int32_t start = srvSeconds();
        int32_t id = 0;
        if (!srvGetLong(d->connection, &id)) break;
        d->idleSecs += srvSeconds() - start;
        if (__atomic_load_n(&d->cancelled, __ATOMIC_ACQUIRE) & 1) {
            loop.r = 0;
            break;
        }
        srvRequest(obj, d, uint32_t(id), &loop);
        if (loop.r == 0) break;
    }
    return loop.r;
}

// ---- attributes ----

int64_t srvSet(KxClass* cl, void* obj, SrvData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxFRSERVA_Socket: d->connection = srvPtr(v); continue;
        case KxFRSERVA_RenderPort: d->port = int32_t(v); continue;
        case KxFRSERVA_RenderEngineType: continue;
        case KxFRSERVA_TextureImport: d->textureImport = v ? 1 : 0; continue;
        case KxFRSERVA_AllowedClients:
            d->state->allowList = v ? static_cast<const char*>(srvPtr(v)) : "";
            continue;
        case KxFRSERVA_MaxTextureSize: d->maxTexture = v < 0 ? 0 : v; continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = srvWord(item);
    }
    return result;
}

template <class T> void srvPut(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

int64_t srvGet(KxClass* cl, void* obj, SrvData* d, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxFRSERVA_RenderEngine: srvPut(a, d->engine); continue;
        case KxFRSERVA_Socket: srvPut(a, d->connection); continue;
        case KxFRSERVA_RenderPort: srvPut(a, d->port); continue;
        case KxFRSERVA_RenderEngineType: srvPut(a, d->engineType); continue;
        case KxFRSERVA_TextureImport: srvPut(a, d->textureImport); continue;
        case KxFRSERVA_CurrentBoxId: srvPut(a, d->currentBox); continue;
        case KxFRSERVA_TotalSecs:
            srvPut(a, d->renderSecs + d->causticsSecs + d->postprocSecs + d->textureSecs + d->idleSecs +
                          d->sceneSecs);
            continue;
        case KxFRSERVA_RenderSecs: srvPut(a, d->renderSecs); continue;
        case KxFRSERVA_IdleSecs: srvPut(a, d->idleSecs); continue;
        case KxFRSERVA_SceneSecs: srvPut(a, d->sceneSecs); continue;
        case KxFRSERVA_TextureSecs: srvPut(a, d->textureSecs); continue;
        case KxFRSERVA_PostprocSecs: srvPut(a, d->postprocSecs); continue;
        case KxFRSERVA_CausticsSecs: srvPut(a, d->causticsSecs); continue;
        case KxFRSERVA_RenderReqs: srvPut(a, d->renderReqs); continue;
        case KxFRSERVA_CancelReqs: srvPut(a, d->cancelReqs); continue;
        case KxFRSERVA_FailReqs: srvPut(a, d->failReqs); continue;
        case KxFRSERVA_AllowedClients: srvPut(a, d->state->allowList.c_str()); continue;
        case KxFRSERVA_MaxTextureSize: srvPut(a, d->maxTexture); continue;
        default: break;
        }
        // Everything else is the engine's, answered as the server's own.
        if (d->engine) {
            KxTagItem one[2] = {};
            one[0] = *item;
            one[1].tag = KxTAG_END;
            KxGetAttrsA(d->engine, one);
        }
    }
    (void)cl;
    (void)obj;
    return 1;
}

// ---- creation ----

int64_t srvDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    SrvData* d = srvDataOf(obj);
    if (d->textureImport && d->state)
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_REMOVEREFRESHHOOK, srvWord(obj), 0,
                         KxArgWord(KxFRSERVM_REFRESHIMAGE));
    if (d->state) {
        for (void* o : d->state->detached)
            KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
        for (SrvLibPool& lib : d->state->libraries)
            KxObjectDelete(lib.pool);
    }
    if (d->pool) KxObjectDelete(d->pool);
    if (d->socketOutput) KxSendMsgA3(d->socketOutput, KxRM_UNREF, 0, 0, nullptr);
    if (d->engine) KxObjectDelete(d->engine);
    if (d->items) KxFrnFreeItems(d->items);
    delete d->items;
    delete d->state;
    d->state = nullptr;
    d->pool = d->socketOutput = d->engine = nullptr;
    d->items = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t srvCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto engineType =
        uint32_t(tags ? KxTagVal(tags, KxFRSERVA_RenderEngineType, KxCLID_FRENGINE) : KxCLID_FRENGINE);
    void* created = srvPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    SrvData* d = srvDataOf(created);
    d->port = srvDefaultPort;
    d->engineType = engineType;
    d->maxTexture = KxFRSERV_DEFAULTMAXTEXTURE;
    d->state = new (std::nothrow) SrvState;
    bool ok = d->state != nullptr;
    if (ok) d->engine = KxObjectCreate(engineType, KxTAG_END);
    if (ok) ok = d->engine && (d->pool = srvNewPool(&d->alloc)) != nullptr;
    if (ok) ok = (d->items = new (std::nothrow) KxFrnItems{}) != nullptr;
    if (ok) {
        d->socketOutput = KxObjectCreate(KxCLID_RAWSOCKETOUTPUTSETTINGS, KxTAG_END);
        ok = d->socketOutput != nullptr;
        if (ok) KxSendMsgA3(d->socketOutput, KxRM_REF, 0, 0, nullptr);
        if (ok) ok = KxSendMsgA3(d->engine, KxFRM_REGISTEROUTPUT, 0, 0, d->socketOutput) != 0;
    }
    if (!ok) {
        d->textureImport = 0;
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    if (tags) {
        const uint32_t ownTags[] = {KxFRSERVA_Socket, KxFRSERVA_RenderPort, KxFRSERVA_TextureImport,
                                    KxFRSERVA_AllowedClients, KxFRSERVA_MaxTextureSize};
        for (uint32_t tag : ownTags) {
            KxTagItem* item = KxTagFind(tag, tags);
            if (!item) continue;
            KxTagItem one[2] = {};
            one[0] = *item;
            one[1].tag = KxTAG_END;
            srvSet(cl, created, d, one);
        }
    }
    if (d->textureImport)
        KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_INSTALLREFRESHHOOK, srvWord(created), 0,
                         KxArgWord(KxFRSERVM_REFRESHIMAGE));
    return srvWord(created);
}

int64_t srvClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == srvClass) {
        // The error database keeps the text: it gets the built-in one before the catalog closes.
        KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, KxFRSERV_ERR_TEXTURE, 0,
                         const_cast<char*>(srvBuiltIn[SrvCannotCreateImage]));
        KxAppCloseLocale(srvApp, srvStrings, SrvTextCount);
        for (int32_t i = 0; i < SrvTextCount; i++)
            if (!srvStrings[i].text) srvStrings[i].text = const_cast<char*>(srvBuiltIn[i]);
        srvClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t srvDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_CLASSFREE) return srvClassFree(cl, obj, p1, p2, args);
    if (method == KxRM_CREATE) return srvCreate(cl, obj, p1, p2, args);
    SrvData* d = obj && obj != cl ? srvDataOf(obj) : nullptr;
    if (!d || !d->state) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return srvDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return srvSet(cl, obj, d, args);
    case KxRM_GET: return srvGet(cl, obj, d, args);
    case KxFRSERVM_RUN: return srvRun(obj, d);
    case KxFRSERVM_SPECOUTPUT: return srvSpecOutput(d, static_cast<KxList*>(args));
    case KxFRSERVM_CHANNELCALLBACK:
        return srvChannelCallback(d, static_cast<const char*>(srvPtr(p1)), p2, args);
    case KxFRSERVM_REFRESHIMAGE:
        return srvRefreshImage(d, static_cast<const char*>(srvPtr(p1)),
                               static_cast<const KxFileStatus*>(srvPtr(p2)));
    case KxFRSERVM_RESETSTATISTICS:
        d->renderSecs = d->causticsSecs = d->postprocSecs = d->textureSecs = d->idleSecs = d->sceneSecs = 0;
        d->renderReqs = d->cancelReqs = d->failReqs = 0;
        return 1;
    case KxFRSERVM_PHOTONCB: return srvPhotonCallback(d, static_cast<const KxPhoton*>(args));
    case KxFRM_CANCEL:
        __atomic_fetch_or(&d->cancelled, 1, __ATOMIC_ACQ_REL);
        return d->engine ? KxSendMsgA3(d->engine, method, p1, p2, args) : 0;
    case KxFRM_CLEARCANCEL:
        __atomic_fetch_and(&d->cancelled, ~1, __ATOMIC_ACQ_REL);
        return d->engine ? KxSendMsgA3(d->engine, method, p1, p2, args) : 0;
    default: break;
    }
    bool forwarded =
        method == KxFRM_RENDER || (method >= KxFRM_REGISTEROUTPUT && method <= KxFRM_ENDTRANSFORM) ||
        method == KxFRM_CREATECOMPOUND || method == KxFRM_RESET ||
        (method >= KxFRM_BEGINOUTPUT && method <= KxFRM_CLEAROUTPUT) || method == KxFRM_RENDERCAUSTICS;
    if (forwarded) return d->engine ? KxSendMsgA3(d->engine, method, p1, p2, args) : 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterFRServerClass(KxApp* app) {
    if (srvClass && KxClassFind(KxCLID_FRSERVER) == srvClass) return 1;
    if (!KxRegisterIFFClass(app) || !KxRegisterRawSocketOutputSettingsClass(app) ||
        !KxRegisterFREngineClass(app) || !KxRegisterFRBaseClass(app) || !KxRegisterErrorDatabaseClass(app))
        return 0;
    KxClass* cl = KxClassCreate(KxCLID_FRBASE, KxCLID_FRSERVER, srvDispatcher, int32_t(sizeof(SrvData)),
                                KxRCA_Name, "kxfrserv", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != srvDispatcher) return 0;
    srvApp = app;
    KxAppOpenLocale(app, "kxraytr", "kxfrserv", srvStrings, SrvTextCount);
    if (!KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, KxFRSERV_ERR_TEXTURE, 0,
                          const_cast<char*>(srvText(SrvCannotCreateImage)))) {
        KxAppCloseLocale(app, srvStrings, SrvTextCount);
        return 0;
    }
    srvClass = cl;
    return 1;
}
