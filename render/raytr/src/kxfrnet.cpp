// Render network codecs: values, the greeting of a connection, requests and the server's replies.
#include "kxfrnet.h"

#include <cstring>

#include "kx/kxfile.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrnetids.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxphoton.h"

namespace {
void* frnAlloc(KxAllocator* alloc, uint64_t size) {
    if (size == 0) size = 1;
    if (!alloc) return KxAllocMem(size, KxMEMF_CLEAR);
    void* p = alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc);
    if (p) memset(p, 0, size);
    return p;
}

int32_t frnReadLength(void* stream, int32_t max, const char* what, int32_t* n) {
    return KxFrnGetCount(stream, max, what, n);
}
} // namespace

// ---- values ----

KX_API int32_t KxFrnPutLong(void* stream, int32_t v) {
    return KxSendMsgA3(stream, KxFM_WRITELONG, 0, 0, KxArgWord(v)) ? 1 : 0;
}

KX_API int32_t KxFrnPutWord(void* stream, int16_t v) {
    return KxSendMsgA3(stream, KxFM_WRITEWORD, 0, 0, KxArgWord(v)) ? 1 : 0;
}

KX_API int32_t KxFrnPutByte(void* stream, uint8_t v) {
    return KxSendMsgA3(stream, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)) ? 1 : 0;
}

KX_API int32_t KxFrnPutFloat(void* stream, double v) {
    return KxSendMsgA3(stream, KxFM_WRITEFLOAT, 0, 0, &v) ? 1 : 0;
}

KX_API int32_t KxFrnPutBytes(void* stream, const void* bytes, int64_t n) {
    if (n <= 0) return 1;
    if (!bytes || n > INT32_MAX) return 0;
    return KxSendMsg(stream, KxFM_WRITE, KxFIA_Buffer, bytes, KxFIA_Size, int32_t(n), KxTAG_END) ? 1 : 0;
}

KX_API int32_t KxFrnPutSize(void* stream, uint64_t v) {
    return KxSendMsgA3(stream, KxFM_WRITESIZE, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(v))) ? 1 : 0;
}

KX_API int32_t KxFrnPutString(void* stream, const char* s) {
    size_t n = s ? strlen(s) : 0;
    if (n > size_t(KxFRNET_MAXSTRING)) KX_FAIL("kxfrnet", 60, 0, "String of %zu bytes too long to send", n);
    return KxFrnPutLong(stream, int32_t(n)) && KxFrnPutBytes(stream, s, int64_t(n));
}

KX_API int32_t KxFrnPutStringArray(void* stream, const char* const* names, int32_t n) {
    if (!names) n = 0;
    if (n < 0)
        for (n = 0; names[n]; n++) {
        }
    if (n > KxFRNET_MAXSTRINGS) KX_FAIL("kxfrnet", 70, 0, "String array of %d entries too long to send", n);
    if (!KxFrnPutLong(stream, n)) return 0;
    for (int32_t i = 0; i < n; i++)
        if (!KxFrnPutString(stream, names[i])) return 0;
    return 1;
}

KX_API int32_t KxFrnPutFileName(void* stream, const char* name) {
    return KxSendMsgA3(stream, KxFM_WRITEFILENAME, 0, 0, const_cast<char*>(name ? name : "")) ? 1 : 0;
}

KX_API int32_t KxFrnPutCountedText(void* stream, const char* text) {
    size_t n = (text ? strlen(text) : 0) + 1;
    if (n > size_t(KxFRNET_MAXTEXT)) KX_FAIL("kxfrnet", 84, 0, "Text of %zu bytes too long to send", n);
    if (!KxFrnPutLong(stream, int32_t(n))) return 0;
    if (!text) return KxFrnPutByte(stream, 0);
    return KxFrnPutBytes(stream, text, int64_t(n));
}

KX_API int32_t KxFrnPutShortString(void* stream, const char* s) {
    size_t n = s ? strlen(s) : 0;
    if (n > size_t(KxFRNET_MAXSHORTSTRINGSENT))
        KX_FAIL("kxfrnet", 93, 0, "Name of %zu characters too long to send", n);
    return KxFrnPutWord(stream, int16_t(n)) && KxFrnPutBytes(stream, s, int64_t(n));
}

KX_API int32_t KxFrnPutDoubles(void* stream, const double* v, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (!KxFrnPutFloat(stream, v[i])) return 0;
    return 1;
}

KX_API int32_t KxFrnPutFileStatus(void* stream, const KxFileStatus* status) {
    KxFileStatus zero{};
    if (!status) status = &zero;
    return KxFrnPutSize(stream, uint64_t(status->size < 0 ? 0 : status->size)) &&
           KxFrnPutLong(stream, status->created) && KxFrnPutLong(stream, status->modified);
}

KX_API int32_t KxFrnFlush(void* stream) {
    return KxSendMsgA3(stream, KxFM_FLUSH, 0, 0, nullptr) >= 0 ? 1 : 0;
}

KX_API int32_t KxFrnGetLong(void* stream, int32_t* v) {
    return KxSendMsgA3(stream, KxFM_READLONG, 0, 0, v) ? 1 : 0;
}

KX_API int32_t KxFrnGetWord(void* stream, int16_t* v) {
    return KxSendMsgA3(stream, KxFM_READWORD, 0, 0, v) ? 1 : 0;
}

KX_API int32_t KxFrnGetByte(void* stream, uint8_t* v) {
    return KxSendMsgA3(stream, KxFM_READBYTE, 0, 0, v) ? 1 : 0;
}

KX_API int32_t KxFrnGetFloat(void* stream, double* v) {
    return KxSendMsgA3(stream, KxFM_READFLOAT, 0, 0, v) ? 1 : 0;
}

KX_API int32_t KxFrnGetBytes(void* stream, void* bytes, int64_t n) {
    if (n <= 0) return 1;
    if (!bytes || n > INT32_MAX) return 0;
    return KxSendMsg(stream, KxFM_READ, KxFIA_Buffer, bytes, KxFIA_Size, int32_t(n), KxTAG_END) ? 1 : 0;
}

KX_API int32_t KxFrnGetSize(void* stream, uint64_t* v) {
    return KxSendMsgA3(stream, KxFM_READSIZE, 0, 0, v) ? 1 : 0;
}

KX_API int32_t KxFrnGetCount(void* stream, int32_t max, const char* what, int32_t* v) {
    int32_t n = 0;
    if (!KxFrnGetLong(stream, &n)) return 0;
    if (n < 0 || n > max) {
        KxErrPos("kxfrnet", 150);
        Kx_Error("Render network: %s %d out of range (0 to %d)", what ? what : "count", n, max);
        return 0;
    }
    *v = n;
    return 1;
}

KX_API int32_t KxFrnGetString(void* stream, KxAllocator* alloc, int32_t max, char** out) {
    int32_t n = 0;
    *out = nullptr;
    if (!frnReadLength(stream, max, "string length", &n)) return 0;
    auto* s = static_cast<char*>(frnAlloc(alloc, uint64_t(n) + 1));
    if (!s) KX_FAIL("kxfrnet", 165, 0, "Render network: no memory for a string of %d bytes", n);
    if (!KxFrnGetBytes(stream, s, n)) {
        if (!alloc) KxFreeMem(s);
        return 0;
    }
    s[n] = 0;
    *out = s;
    return 1;
}

KX_API int32_t KxFrnGetStringInto(void* stream, char* buffer, int32_t size) {
    int32_t n = 0;
    buffer[0] = 0;
    if (!frnReadLength(stream, size - 1, "name length", &n) || !KxFrnGetBytes(stream, buffer, n)) return 0;
    buffer[n] = 0;
    return 1;
}

KX_API int32_t KxFrnGetStringArray(void* stream, KxAllocator* alloc, char*** out, int32_t* count) {
    int32_t n = 0;
    *out = nullptr;
    if (!frnReadLength(stream, KxFRNET_MAXSTRINGS, "string array count", &n)) return 0;
    if (count) *count = n;
    auto** names = static_cast<char**>(frnAlloc(alloc, (uint64_t(n) + 1) * sizeof(char*)));
    if (!names) KX_FAIL("kxfrnet", 188, 0, "Render network: no memory for %d names", n);
    for (int32_t i = 0; i < n; i++) {
        if (KxFrnGetString(stream, alloc, KxFRNET_MAXSTRING, &names[i])) continue;
        if (!alloc) {
            for (int32_t j = 0; j < i; j++)
                KxFreeMem(names[j]);
            KxFreeMem(names);
        }
        return 0;
    }
    names[n] = nullptr;
    *out = names;
    return 1;
}

KX_API int32_t KxFrnGetFileName(void* stream, char* buffer) {
    buffer[0] = 0;
    if (!KxSendMsgA3(stream, KxFM_READFILENAME, 0, 0, buffer)) return 0;
    buffer[KxFRNET_NAMESIZE - 1] = 0;
    return 1;
}

KX_API int32_t KxFrnGetCountedText(void* stream, char* buffer, int32_t max) {
    int32_t n = 0;
    buffer[0] = 0;
    if (!frnReadLength(stream, max, "text length", &n) || !KxFrnGetBytes(stream, buffer, n)) return 0;
    buffer[n > 0 ? n - 1 : 0] = 0; // the sender's terminator, or one in its place
    return 1;
}

KX_API int32_t KxFrnGetCountedTextAlloc(void* stream, KxAllocator* alloc, int32_t max, char** out) {
    int32_t n = 0;
    *out = nullptr;
    if (!frnReadLength(stream, max, "text length", &n)) return 0;
    auto* s = static_cast<char*>(frnAlloc(alloc, uint64_t(n) + 1));
    if (!s) KX_FAIL("kxfrnet", 222, 0, "Render network: no memory for a text of %d bytes", n);
    if (!KxFrnGetBytes(stream, s, n)) {
        if (!alloc) KxFreeMem(s);
        return 0;
    }
    s[n > 0 ? n - 1 : 0] = 0;
    *out = s;
    return 1;
}

KX_API int32_t KxFrnGetShortString(void* stream, char* buffer) {
    int16_t word = 0;
    buffer[0] = 0;
    if (!KxFrnGetWord(stream, &word)) return 0;
    int32_t n = uint16_t(word);
    if (n > KxFRNET_MAXSHORTSTRING)
        KX_FAIL("kxfrnet", 240, 0, "Render network: name length %d out of range (0 to %d)", n,
                KxFRNET_MAXSHORTSTRING);
    if (!KxFrnGetBytes(stream, buffer, n)) return 0;
    buffer[n] = 0;
    return 1;
}

KX_API int32_t KxFrnGetDoubles(void* stream, double* v, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (!KxFrnGetFloat(stream, &v[i])) return 0;
    return 1;
}

KX_API int32_t KxFrnGetFileStatus(void* stream, KxFileStatus* status) {
    uint64_t size = 0;
    if (!KxFrnGetSize(stream, &size) || !KxFrnGetLong(stream, &status->created) ||
        !KxFrnGetLong(stream, &status->modified))
        return 0;
    status->size = size > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(size);
    return 1;
}

// ---- greeting ----

KX_API int32_t KxFrnWriteGreeting(void* stream, int16_t version, int32_t kind, const char* hostName) {
    if (!KxFrnPutWord(stream, int16_t(KxFRNET_MARK)) || !KxFrnPutWord(stream, version) ||
        !KxFrnPutLong(stream, kind) || !KxFrnPutShortString(stream, hostName) || !KxFrnFlush(stream))
        return 0;
    if (version < 4) return 1;
    // From version 4 on the accepting end confirms the greeting with a long 0.
    int32_t answer = -1;
    if (!KxFrnGetLong(stream, &answer)) return 0;
    if (answer != 0) KX_FAIL("kxfrnet", 280, 0, "Render network: greeting answered %d", answer);
    return 1;
}

KX_API int32_t KxFrnReadGreeting(void* stream, KxFrnGreeting* out) {
    memset(out, 0, sizeof *out);
    int16_t mark = 0;
    int32_t native = 1;
    KxGetAttrs(stream, KxIFFA_Native, &native, KxTAG_END);
    if (!KxFrnGetWord(stream, &mark)) return 0;
    if (uint16_t(mark) == KxFRNET_SWAPPEDMARK) {
        // The peer writes in the other order: flip the stream's (a native stream on this host is
        // little-endian, a non-native one big-endian).
        KxSetAttrs(stream, KxIFFA_Native, native ? 0 : 1, KxTAG_END);
        out->bigEndian = native ? 1 : 0;
    } else if (uint16_t(mark) != KxFRNET_MARK) {
        KX_FAIL("kxfrnet", 290, 0, "Render network: byte-order mark %d refused", int32_t(uint16_t(mark)));
    } else {
        out->bigEndian = native ? 0 : 1;
    }
    if (!KxFrnGetWord(stream, &out->version) || !KxFrnGetLong(stream, &out->kind) ||
        !KxFrnGetShortString(stream, out->name))
        return 0;
    if (out->version >= 4) return KxFrnPutLong(stream, 0) && KxFrnFlush(stream);
    return 1;
}

KX_API int32_t KxFrnWriteJob(void* stream, int32_t frame, int32_t job) {
    return KxFrnPutLong(stream, frame) && KxFrnPutLong(stream, job) && KxFrnFlush(stream);
}

KX_API int32_t KxFrnReadJob(void* stream, int32_t* frame, int32_t* job) {
    return KxFrnGetLong(stream, frame) && KxFrnGetLong(stream, job);
}

KX_API int32_t KxFrnWriteStatus(void* stream, int32_t status) {
    return KxFrnPutLong(stream, status) && KxFrnFlush(stream);
}

KX_API int32_t KxFrnReadStatus(void* stream, int32_t* status) {
    return KxFrnGetLong(stream, status);
}

// ---- requests ----

KX_API int32_t KxFrnRequestFlushes(uint32_t id) {
    switch (id) {
    case KxFRM_RENDER:
    case KxFRM_CANCEL:
    case KxFRM_POSTPROCESS:
    case KxFRM_ENDALL:
    case KxFRM_FREERESOURCES:
    case KxFRM_ENUMPOSTCHANNELS:
    case KxFRM_REFRESHIMAGES:
    case KxFRM_RENDERCAUSTICS:
    case KxFRM_COLLECTCAUSTICSMAPS:
    case KxFRM_CHECKVERSION:
    case KxFRM_NEXTCAUSTICS:
    case KxFRM_NEXTPHOTONMAP:
    case KxFRM_RENDERPHOTONMAP:
    case KxFRM_ENUMPHOTONS:
    case KxFRSERVM_GETSCALING:
    case KxFRSERVM_GETPHOTONCOUNT:
    case KxFRSERVM_GETPHOTONDENSITY:
    case KxFRSERVM_GETTOTALPHOTONBRIGHTNESS: return 1;
    default: return 0;
    }
}

KX_API int32_t KxFrnWriteRequest(void* stream, uint32_t id) {
    if (!KxFrnPutLong(stream, int32_t(id))) return 0;
    return KxFrnRequestFlushes(id) ? KxFrnFlush(stream) : 1;
}

KX_API int32_t KxFrnWriteRequestValue(void* stream, uint32_t id, int32_t value) {
    if (!KxFrnPutLong(stream, int32_t(id)) || !KxFrnPutLong(stream, value)) return 0;
    return KxFrnRequestFlushes(id) ? KxFrnFlush(stream) : 1;
}

KX_API int32_t KxFrnWriteRequestPair(void* stream, uint32_t id, int32_t a, int32_t b) {
    if (!KxFrnPutLong(stream, int32_t(id)) || !KxFrnPutLong(stream, a) || !KxFrnPutLong(stream, b)) return 0;
    return KxFrnRequestFlushes(id) ? KxFrnFlush(stream) : 1;
}

KX_API int32_t KxFrnWriteTransform(void* stream, const double* matrix16) {
    if (!matrix16) KX_FAIL("kxfrnet", 360, 0, "Render network: transform without a matrix");
    return KxFrnPutLong(stream, int32_t(KxFRM_BEGINTRANSFORM)) && KxFrnPutDoubles(stream, matrix16, 16);
}

KX_API int32_t KxFrnWriteTexturePaths(void* stream, uint32_t id, const char* paths) {
    return KxFrnPutLong(stream, int32_t(id)) && KxFrnPutCountedText(stream, paths);
}

KX_API int32_t KxFrnWriteRemoveTempFile(void* stream, int32_t value, const char* name) {
    size_t n = name ? strlen(name) : 0;
    if (n + 1 > size_t(KxFRNET_MAXTEMPNAME))
        KX_FAIL("kxfrnet", 372, 0, "Render network: temporary file name of %zu characters too long", n);
    return KxFrnPutLong(stream, int32_t(KxFRM_REMOVETEMPFILE)) && KxFrnPutLong(stream, value) &&
           KxFrnPutCountedText(stream, name);
}

KX_API int32_t KxFrnReadRemoveTempFile(void* stream, int32_t* value, char* name) {
    name[0] = 0;
    return KxFrnGetLong(stream, value) && KxFrnGetCountedText(stream, name, KxFRNET_MAXTEMPNAME);
}

KX_API int32_t KxFrnWriteClientName(void* stream, const char* name) {
    size_t n = name ? strlen(name) + 1 : 0;
    if (n > size_t(KxFRNET_MAXCLIENTNAME))
        KX_FAIL("kxfrnet", 386, 0, "Render network: client name of %zu characters too long", n);
    return KxFrnPutLong(stream, int32_t(KxFRSERVM_CLIENTNAME)) && KxFrnPutLong(stream, int32_t(n)) &&
           KxFrnPutBytes(stream, name, int64_t(n));
}

KX_API int32_t KxFrnReadClientName(void* stream, char* name) {
    return KxFrnGetCountedText(stream, name, KxFRNET_MAXCLIENTNAME);
}

// ---- replies ----

KX_API int32_t KxFrnWritePostChannel(void* stream, uint32_t clid, const char* name, int32_t storageType,
                                     int32_t normValue, uint8_t isSigned) {
    if (clid == 0) KX_FAIL("kxfrnet", 400, 0, "Render network: post channel without a class");
    return KxFrnPutLong(stream, int32_t(clid)) && KxFrnPutString(stream, name) &&
           KxFrnPutLong(stream, storageType) && KxFrnPutLong(stream, normValue) &&
           KxFrnPutByte(stream, isSigned);
}

KX_API int32_t KxFrnWritePostChannelEnd(void* stream) {
    return KxFrnPutLong(stream, 0) && KxFrnFlush(stream);
}

KX_API int32_t KxFrnReadPostChannel(void* stream, uint32_t* clid, char* name, int32_t* storageType,
                                    int32_t* normValue, uint8_t* isSigned) {
    int32_t id = 0;
    name[0] = 0;
    if (!KxFrnGetLong(stream, &id)) return 0;
    if (id == 0) return 2;
    *clid = uint32_t(id);
    return KxFrnGetStringInto(stream, name, KxFRNET_NAMESIZE) && KxFrnGetLong(stream, storageType) &&
           KxFrnGetLong(stream, normValue) && KxFrnGetByte(stream, isSigned);
}

KX_API int32_t KxFrnWriteCausticMap(void* stream, const char* name, int32_t width, int32_t height,
                                    const double* rgb) {
    if (!name || !*name) KX_FAIL("kxfrnet", 425, 0, "Render network: caustic map without a name");
    if (width < 0 || height < 0 || (int64_t(width) * height != 0 && !rgb))
        KX_FAIL("kxfrnet", 427, 0, "Render network: caustic map '%s' without colours", name);
    return KxFrnPutString(stream, name) && KxFrnPutLong(stream, width) && KxFrnPutLong(stream, height) &&
           KxFrnPutDoubles(stream, rgb, int32_t(int64_t(width) * height * 3));
}

KX_API int32_t KxFrnWriteCausticMapEnd(void* stream) {
    return KxFrnPutLong(stream, 0) && KxFrnFlush(stream);
}

KX_API int32_t KxFrnReadCausticMapHead(void* stream, char* name, int32_t* width, int32_t* height) {
    name[0] = 0;
    if (!KxFrnGetStringInto(stream, name, KxFRNET_NAMESIZE)) return 0;
    if (!name[0]) return 2;
    if (!KxFrnGetCount(stream, KxFRNET_MAXMAPSIDE, "caustic map width", width) ||
        !KxFrnGetCount(stream, KxFRNET_MAXMAPSIDE, "caustic map height", height))
        return 0;
    if (int64_t(*width) * *height > KxFRNET_MAXMAPCOLOURS)
        KX_FAIL("kxfrnet", 445, 0, "Render network: caustic map '%s' of %d x %d too large", name, *width,
                *height);
    return 1;
}

KX_API int32_t KxFrnWritePhotonCount(void* stream, int32_t count) {
    return KxFrnPutLong(stream, count) && KxFrnFlush(stream);
}

KX_API int32_t KxFrnWritePhoton(void* stream, const KxPhoton* photon) {
    for (float v : photon->pos)
        if (!KxFrnPutFloat(stream, double(v))) return 0;
    for (float v : photon->power)
        if (!KxFrnPutFloat(stream, double(v))) return 0;
    return KxFrnPutByte(stream, photon->theta) && KxFrnPutByte(stream, photon->phi);
}

KX_API int32_t KxFrnReadPhotonCount(void* stream, int32_t* count) {
    return KxFrnGetCount(stream, KxFRNET_MAXPHOTONS, "photon count", count);
}

KX_API int32_t KxFrnReadPhoton(void* stream, KxPhoton* photon) {
    memset(photon, 0, sizeof *photon);
    double v[6];
    if (!KxFrnGetDoubles(stream, v, 6)) return 0;
    for (int i = 0; i < 3; i++) {
        photon->pos[i] = float(v[i]);
        photon->power[i] = float(v[3 + i]);
    }
    return KxFrnGetByte(stream, &photon->theta) && KxFrnGetByte(stream, &photon->phi);
}

KX_API int32_t KxFrnWriteTextureRequest(void* stream, const char* name, const KxFileStatus* status) {
    if (!name || !*name) KX_FAIL("kxfrnet", 480, 0, "Render network: texture request without a name");
    if (!KxFrnPutFileName(stream, name) || !KxFrnPutByte(stream, status ? 1 : 0)) return 0;
    if (status && !KxFrnPutFileStatus(stream, status)) return 0;
    return KxFrnFlush(stream);
}

KX_API int32_t KxFrnWriteTextureEnd(void* stream) {
    return KxFrnPutFileName(stream, "") && KxFrnFlush(stream);
}

KX_API int32_t KxFrnReadTextureRequest(void* stream, char* name, int32_t* hasStatus, KxFileStatus* status) {
    *hasStatus = 0;
    if (!KxFrnGetFileName(stream, name)) return 0;
    if (!name[0]) return 2;
    uint8_t flag = 0;
    if (!KxFrnGetByte(stream, &flag)) return 0;
    if (flag > 1) KX_FAIL("kxfrnet", 500, 0, "Render network: texture request for '%s' damaged", name);
    if (flag && !KxFrnGetFileStatus(stream, status)) return 0;
    *hasStatus = flag;
    return 1;
}

KX_API int32_t KxFrnReadTextureSize(void* stream, uint64_t max, uint64_t* size) {
    if (!KxFrnGetSize(stream, size)) return 0;
    if (*size > max)
        KX_FAIL("kxfrnet", 510, 0, "Render network: texture of %llu bytes refused (at most %llu)",
                static_cast<unsigned long long>(*size), static_cast<unsigned long long>(max));
    return 1;
}
