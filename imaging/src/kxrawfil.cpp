// kxrawfil: the native raw image file (".kxi"); channels with their formats, rows straight to the file.
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "kx/kxdtfile.h"
#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxrawfil.h"
#include "kxchanlist.h"

namespace {

constexpr uint32_t rawfilId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t rawfilIdKxD8 = rawfilId("KxD8");
constexpr uint32_t rawfilIdKxRF = rawfilId("KxRF");
constexpr uint32_t rawfilIdRFHD = rawfilId("RFHD");
constexpr uint32_t rawfilIdRFCH = rawfilId("RFCH");
constexpr uint32_t rawfilIdRFBO = rawfilId("RFBO");
constexpr int32_t rawfilVersion = 4;
constexpr int32_t rawfilMaxSubCount = 65536;
constexpr int32_t rawfilNameSize = 256;
constexpr bool rawfilHostLittle = std::endian::native == std::endian::little;

using RawFileChannel = KxDtChannel;

struct RawFileData {
    uint32_t width, height;
    int32_t version;
    uint32_t channelCount;
    RawFileChannel* channels;
    int32_t current; // index of the current channel, -1 without one
    void* file;
    int64_t bodyStart;
    int64_t bodyEnd;
    int64_t position;
    int32_t error;
    int32_t swapped;  // values in the file are in the other byte order than the host's
    int32_t complete; // the written file was finished by END
    int32_t failed;   // a write failed
    int64_t bodySize; // read mode: bytes of the body chunk
};
static_assert(std::is_trivially_copyable_v<RawFileData>, "instance data is copied byte-wise");

KxClass* rawfilClass = nullptr;

inline RawFileData* rawfilDataOf(KxClass* cl, void* obj) {
    return static_cast<RawFileData*>(KxInstData(cl, obj));
}

RawFileChannel* rawfilCurrent(RawFileData* d) {
    return kxChanCurrent(d->channels, d->channelCount, d->current);
}

int32_t rawfilFindKey(RawFileData* d, int32_t number, uint32_t classId) {
    return kxChanFindKey(d->channels, d->channelCount, number, classId);
}

int32_t rawfilFindName(RawFileData* d, const char* name) {
    return kxChanFindName(d->channels, d->channelCount, name);
}

void rawfilFetchError(RawFileData* d) {
    int32_t e = 0;
    if (d->file) KxGetAttrs(d->file, KxRA_Error, &e, KxTAG_END);
    d->error = e ? e : KxFERR_Unknown;
}

std::string rawfilTempName(const char* name) {
    return std::string(name ? name : "") + ".kxpart";
}

// ---- typed file values ----

bool rawfilWriteLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool rawfilReadLong(void* f, int32_t* v) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}
bool rawfilReadByte(void* f, uint8_t* v) {
    return KxSendMsgA3(f, KxFM_READBYTE, 0, 0, v) != 0;
}

// ---- channel set ----

int64_t rawfilAddChannel(RawFileData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t number = int32_t(p1);
    uint32_t classId = uint32_t(p2);
    int32_t type = 0, subCount = 0, norm = 0, isSigned = -1;
    const char* name = nullptr;
    KxTagGetS(tags, KxDTYPEA_ChannelType, &type, 4, KxDTYPEA_SubCount, &subCount, 4, KxDTYPEA_NormValue, &norm, 4,
              KxDTYPEA_Signed, &isSigned, 4, KxCHSETA_Name, &name, 8, KxTAG_END);
    // An empty name is no name: unnamed channels are told apart by their keys.
    if (name && !name[0]) name = nullptr;
    if (!name) {
        if (rawfilFindKey(d, number, classId) >= 0) return 1;
        name = "";
    } else {
        if (rawfilFindName(d, name) >= 0) return 1;
        for (uint32_t i = 0; i < d->channelCount; i++)
            if (d->channels[i].number == number && d->channels[i].classId == classId) number = int32_t(d->channelCount);
    }
    if (type < 1 || type > 4) {
        KxErrPos("kxrawfil", 514);
        Kx_Error("Illegal ChannelType %d for %s", type, name);
        type = KxTID_BYTE;
    }
    if (subCount < 0 || subCount > rawfilMaxSubCount)
        KX_FAIL("kxrawfil", 520, 0, "kxrawfil: channel '%s' with %d sub-channels", name, subCount);
    if (norm == 0) norm = type == KxTID_INT ? 65535 : type == KxTID_WORD ? 4095 : type == KxTID_BYTE ? 255 : 1;
    if (isSigned == -1) isSigned = (type == KxTID_WORD || type == KxTID_BYTE) ? 0 : 1;
    char* nameCopy = KxStrDup(name);
    if (!nameCopy) return 0;
    auto* arr =
        static_cast<RawFileChannel*>(KxAllocMem(sizeof(RawFileChannel) * (d->channelCount + 1), KxMEMF_CLEAR));
    if (!arr) {
        KxStrFree(nameCopy);
        return 0;
    }
    if (d->channelCount) memcpy(arr, d->channels, sizeof(RawFileChannel) * d->channelCount);
    RawFileChannel* c = &arr[d->channelCount];
    c->number = number;
    c->classId = classId;
    c->type = type;
    c->name = nameCopy;
    c->subCount = subCount;
    c->elementSize = KxSizeofType(uint32_t(type));
    c->pixelSize = c->elementSize * subCount;
    c->normValue = norm;
    c->isSigned = uint8_t(isSigned != 0);
    KxFreeMem(d->channels);
    d->channels = arr;
    if (d->current < 0) d->current = int32_t(d->channelCount);
    d->channelCount++;
    return 1;
}

int64_t rawfilRemoveIndex(RawFileData* d, int32_t index) {
    return kxChanRemove(d->channels, d->channelCount, d->current, index);
}

int64_t rawfilSelect(RawFileData* d, int32_t index) {
    if (index < 0) return 0;
    d->current = index;
    return 1;
}

int64_t rawfilDescribe(RawFileData* d, int64_t p1, KxMsgArgs args) {
    return kxChanDescribe(d->channels, d->channelCount, p1, args);
}

// ---- attributes ----

template <class T> inline void rawfilStore(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

bool rawfilGetOwn(RawFileData* d, const KxTagItem* item) {
    const RawFileChannel* c = rawfilCurrent(d);
    int64_t a = item->value;
    switch (item->tag) {
    case KxRA_Error: rawfilStore<int32_t>(a, d->error); return true;
    case KxDTYPEA_SubCount: rawfilStore<int32_t>(a, c ? c->subCount : 0); return true;
    case KxDTYPEA_ChannelType: rawfilStore<int32_t>(a, c ? c->type : 0); return true;
    case KxDTYPEA_NormValue: rawfilStore<int32_t>(a, c ? c->normValue : 0); return true;
    case KxDTYPEA_Signed: rawfilStore<int32_t>(a, c ? c->isSigned : 0); return true;
    case KxCHSETA_Count: rawfilStore<int32_t>(a, int32_t(d->channelCount)); return true;
    case KxCHSETA_CurrentClassId: rawfilStore<uint32_t>(a, c ? c->classId : 0); return true;
    case KxCHSETA_ClassIds:
    case KxCHSETA_Numbers:
    case KxCHSETA_Names: return kxChanListGet(d->channels, d->channelCount, item->tag, item->value);
    default: return false;
    }
}

int64_t rawfilSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RawFileData* d = rawfilDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && item->tag == KxRA_Error) {
            d->error = int32_t(item->value);
            continue;
        }
        if (method == KxRM_GET && rawfilGetOwn(d, item)) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- reading the header ----

// A channel record of the header: everything is checked against what the chunk holds.
bool rawfilReadChannel(void* obj, RawFileData* d, void* f) {
    int32_t norm = 0, type = 0, subCount = 0, classId = 0;
    if (!rawfilReadLong(f, &norm) || !rawfilReadLong(f, &type) || !rawfilReadLong(f, &subCount) ||
        !rawfilReadLong(f, &classId))
        return false;
    if (type < 1 || type > 4 || subCount < 1 || subCount > rawfilMaxSubCount) return false;
    int32_t isSigned = (type == KxTID_INT || type == KxTID_FLOAT) ? 1 : 0;
    if (d->version >= 3) {
        uint8_t s = 0;
        if (!rawfilReadByte(f, &s)) return false;
        isSigned = s != 0;
    }
    if (d->version == 0) norm = 0;
    if (d->version < 2 && subCount > 1)
        for (int32_t i = 0; i < subCount; i++) {
            int32_t skipped;
            if (!rawfilReadLong(f, &skipped)) return false;
        }
    char name[rawfilNameSize];
    int32_t n = 0;
    for (;;) {
        uint8_t ch = 0;
        if (n == rawfilNameSize || !rawfilReadByte(f, &ch)) return false;
        name[n++] = char(ch);
        if (!ch) break;
    }
    // Every channel of the file must be added, or the body layout would not match the file's.
    uint32_t before = d->channelCount;
    KxSendMsg3(obj, KxCHSETM_ADDCHANNEL, int32_t(d->channelCount), uint32_t(classId), KxDTYPEA_ChannelType, type,
               KxDTYPEA_SubCount, subCount, KxDTYPEA_NormValue, norm, KxDTYPEA_Signed, isSigned, KxCHSETA_Name, name,
               KxTAG_END);
    return d->channelCount == before + 1;
}

bool rawfilReadHeader(void* obj, RawFileData* d, void* f) {
    int32_t first = 0;
    if (!rawfilReadLong(f, &first)) return false;
    int32_t w = 0, h = 0;
    if (first != 0) {
        w = first;
        int32_t version = 0;
        if (!rawfilReadLong(f, &h) || !rawfilReadLong(f, &version)) return false;
        d->version = version & 0xffff;
    } else {
        uint8_t order = 0;
        if (!rawfilReadByte(f, &order)) return false;
        bool little = order == 0;
        d->swapped = little != rawfilHostLittle;
        KxSetAttrs(f, KxIFFA_Native, d->swapped ? 0 : 1, KxTAG_END);
        int16_t version = 0;
        if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &version) || !rawfilReadLong(f, &w) || !rawfilReadLong(f, &h))
            return false;
        d->version = uint16_t(version);
    }
    if (w < 0 || h < 0) return false;
    d->width = uint32_t(w);
    d->height = uint32_t(h);
    uint32_t id = 0;
    while (KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &id)) {
        if (id == rawfilIdRFCH) {
            if (!rawfilReadChannel(obj, d, f) || !KxSendMsgA3(f, KxIFFM_ENDREAD, 0, 0, nullptr)) return false;
        } else {
            KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr);
        }
    }
    return true;
}

// The body must hold every channel's pixels and lie inside the file.
bool rawfilLayout(RawFileData* d, int64_t* bodySize) {
    unsigned __int128 total = 0;
    unsigned __int128 pixels = (unsigned __int128)d->width * d->height;
    for (uint32_t i = 0; i < d->channelCount; i++) {
        d->channels[i].offset = int64_t(total);
        total += pixels * uint32_t(d->channels[i].pixelSize);
        if (total > (unsigned __int128)INT64_MAX) return false;
    }
    *bodySize = int64_t(total);
    return true;
}

int32_t rawfilCorrupted(RawFileData* d, int32_t* error, const char* name) {
    d->error = KxIFFERR_Corrupted;
    if (error) *error = KxIFFERR_Corrupted;
    KxErrPos("kxrawfil", 610);
    Kx_Error("'%s' file is corrupted", name ? name : "");
    return 0;
}

bool rawfilReadChunks(void* obj, RawFileData* d, int32_t* error, const char* name) {
    void* f = d->file;
    uint32_t id = 0;
    bool header = false, body = false;
    while (KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &id)) {
        if (id == rawfilIdRFHD && !header) {
            header = true;
            if (!rawfilReadHeader(obj, d, f) || !KxSendMsgA3(f, KxIFFM_ENDREAD, 0, 0, nullptr))
                return rawfilCorrupted(d, error, name);
            KxSetAttrs(obj, KxDTYPEA_Width, int32_t(d->width), KxDTYPEA_Height, int32_t(d->height), KxTAG_END);
        } else if (id == rawfilIdRFBO && header && !body) {
            body = true;
            d->bodyStart = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
            KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr);
            d->bodySize = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr) - d->bodyStart;
        } else {
            KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr);
        }
    }
    if (!header || !body) return rawfilCorrupted(d, error, name);
    int64_t need = 0;
    if (!rawfilLayout(d, &need) || need > d->bodySize) return rawfilCorrupted(d, error, name);
    // The body chunk may claim more than the file holds: compare with the file's length.
    if (KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 2, KxTAG_END) != 0) return rawfilCorrupted(d, error, name);
    int64_t length = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (length < d->bodyStart + need) return rawfilCorrupted(d, error, name);
    d->position = 0;
    return true;
}

// ---- lifecycle ----

// The chunk-file class does not survive a file that cannot be opened (its deletion walks a list it has
// not set up yet), so the file is opened once by the file class first.
bool rawfilCanOpen(const char* name, const char* mode, int32_t* error) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name, KxFIA_Mode, mode, KxRA_Error, error, KxTAG_END);
    if (!f) return false;
    KxObjectDelete(f);
    return true;
}

int64_t rawfilCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t mode = int32_t(KxTagVal(tags, KxDTFA_Mode, 0));
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxDTFA_FileName, 0));
    auto* error = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    int32_t localError = 0;
    if (!error) error = &localError;
    if (!name || !name[0]) return 0;
    void* f = nullptr;
    bool swapped = false;
    if (mode == 1) {
        std::string tmp = rawfilTempName(name);
        if (!rawfilCanOpen(tmp.c_str(), "wb", error)) return 0;
        f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, tmp.c_str(), KxFIA_Mode, "wb", KxRA_Error, error,
                           KxIFFA_Native, rawfilHostLittle ? 1 : 0, KxTAG_END);
        if (!f) return 0;
    } else {
        uint32_t chunkId = 0;
        uint32_t formType = 0;
        if (!rawfilCanOpen(name, "rb", error)) return 0;
        f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name, KxFIA_Mode, "rb", KxRA_Error, error, KxIFFA_ChunkID,
                           &chunkId, KxIFFA_SubID, &formType, KxIFFA_Native, rawfilHostLittle ? 1 : 0, KxTAG_END);
        if (!f) return 0;
        if (formType != rawfilIdKxRF) {
            *error = KxIFFERR_NotV4;
            KxObjectDelete(f);
            return 0;
        }
        swapped = !rawfilHostLittle;
    }
    KxTagItem head[] = {{KxCLID_IMAGE * 1000 + 500, 0, 0},
                        {KxDTFA_File, 0, reinterpret_cast<intptr_t>(f)},
                        {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, head));
    if (!created) {
        KxObjectDelete(f);
        return 0;
    }
    RawFileData* d = rawfilDataOf(cl, created);
    d->version = rawfilVersion;
    d->error = 0;
    d->file = f;
    d->current = -1;
    d->swapped = swapped;
    if (mode != 1 && !rawfilReadChunks(created, d, error, name)) {
        KxObjectDelete(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

void rawfilFreeChannels(RawFileData* d) {
    for (uint32_t i = 0; i < d->channelCount; i++)
        KxStrFree(d->channels[i].name);
    KxFreeMem(d->channels);
    d->channels = nullptr;
    d->channelCount = 0;
    d->current = -1;
}

// A written file replaces its target only when END finished it; otherwise the partial file goes.
int64_t rawfilDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RawFileData* d = rawfilDataOf(cl, obj);
    rawfilFreeChannels(d);
    int32_t mode = 0;
    char* name = nullptr;
    KxGetAttrs(obj, KxDTFA_Mode, &mode, KxDTFA_FileName, &name, KxTAG_END);
    bool writer = mode == 1 && d->file;
    std::string target = name ? name : "";
    bool keep = d->complete && !d->failed;
    int64_t result = KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
    if (writer) {
        std::string tmp = rawfilTempName(target.c_str());
        bool renamed = keep && KxSendClassMsgA3(KxCLID_FILE, KxFCM_RENAME, reinterpret_cast<intptr_t>(tmp.c_str()), 0,
                                                const_cast<char*>(target.c_str()));
        if (!renamed) KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, const_cast<char*>(tmp.c_str()));
    }
    return result;
}

int64_t rawfilCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RawFileData* s = rawfilDataOf(cl, obj);
    RawFileData* d = rawfilDataOf(cl, copy);
    d->file = nullptr;
    d->channels = nullptr;
    d->channelCount = 0;
    d->complete = d->failed = 0;
    if (!s->channelCount) return reinterpret_cast<intptr_t>(copy);
    auto* arr = static_cast<RawFileChannel*>(KxAllocMem(sizeof(RawFileChannel) * s->channelCount, KxMEMF_CLEAR));
    if (!arr) {
        KxObjectDelete(copy);
        return 0;
    }
    memcpy(arr, s->channels, sizeof(RawFileChannel) * s->channelCount);
    for (uint32_t i = 0; i < s->channelCount; i++)
        arr[i].name = nullptr;
    d->channels = arr;
    d->channelCount = s->channelCount;
    for (uint32_t i = 0; i < s->channelCount; i++) {
        arr[i].name = KxStrDup(s->channels[i].name ? s->channels[i].name : "");
        if (!arr[i].name) {
            KxObjectDelete(copy);
            return 0;
        }
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t rawfilWriteFailed(RawFileData* d) {
    rawfilFetchError(d);
    d->failed = 1;
    return 0;
}

int64_t rawfilBegin(KxClass* cl, void* obj, RawFileData* d) {
    if (!KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr)) return 0;
    int32_t mode = 0, w = 0, h = 0;
    KxGetAttrs(obj, KxDTFA_Mode, &mode, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    if (mode != 1) {
        // Rows are read in the layout of the header, whatever the sizes say now.
        d->position = 0;
        return reinterpret_cast<intptr_t>(obj);
    }
    if (w < 0 || h < 0) KX_FAIL("kxrawfil", 700, 0, "kxrawfil: size %d x %d", w, h);
    d->width = uint32_t(w);
    d->height = uint32_t(h);
    int64_t bodySize = 0;
    if (!rawfilLayout(d, &bodySize)) KX_FAIL("kxrawfil", 704, 0, "kxrawfil: image of %u x %u too large", d->width, d->height);
    void* f = d->file;
    if (!f) return 0;
    d->complete = 0;
    char formType[4] = {'K', 'x', 'R', 'F'};
    bool ok = KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(rawfilIdKxD8)) &&
              KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, formType, KxFIA_Size, 4, KxTAG_END) &&
              KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(rawfilIdRFHD)) && rawfilWriteLong(f, 0) &&
              KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(0)) &&
              KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(rawfilVersion)) && rawfilWriteLong(f, w) &&
              rawfilWriteLong(f, h);
    for (uint32_t i = 0; ok && i < d->channelCount; i++) {
        const RawFileChannel* c = &d->channels[i];
        ok = KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(rawfilIdRFCH)) && rawfilWriteLong(f, c->normValue) &&
             rawfilWriteLong(f, c->type) && rawfilWriteLong(f, c->subCount) && rawfilWriteLong(f, int32_t(c->classId)) &&
             KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(c->isSigned)) &&
             KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, c->name) && KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
    }
    ok = ok && KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr) &&
         KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(rawfilIdRFBO));
    if (!ok) return rawfilWriteFailed(d);
    d->bodyStart = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    d->bodyEnd = d->bodyStart + bodySize;
    d->position = 0;
    d->swapped = !rawfilHostLittle;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rawfilEnd(KxClass* cl, void* obj, RawFileData* d) {
    KxInheritA3(cl, obj, KxDTYPEM_END, 0, 0, nullptr);
    int32_t mode = 0;
    KxGetAttrs(obj, KxDTFA_Mode, &mode, KxTAG_END);
    if (mode == 1 && d->file && d->bodyEnd > 0) {
        void* f = d->file;
        // Rows never written leave a hole: the body is filled up to its full size.
        bool ok = KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 2, KxTAG_END) == 0;
        int64_t end = ok ? KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr) : -1;
        if (ok && end < d->bodyEnd) {
            uint8_t zero = 0;
            ok = KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, d->bodyEnd - 1, KxFIA_Seek, 0, KxTAG_END) == 0 &&
                 KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, &zero, KxFIA_Size, 1, KxTAG_END);
        }
        ok = ok && KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, d->bodyEnd, KxFIA_Seek, 0, KxTAG_END) == 0 &&
             KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr) && KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr) &&
             KxSendMsgA3(f, KxFM_FLUSH, 0, 0, nullptr) >= 0 && !KxSendMsgA3(f, KxFM_FERROR, 0, 0, nullptr);
        if (ok && !d->failed)
            d->complete = 1;
        else
            rawfilWriteFailed(d);
        d->bodyEnd = 0;
    }
    d->position = 0;
    return reinterpret_cast<intptr_t>(obj);
}

void rawfilSwapRow(uint8_t* p, int64_t count, int32_t size) {
    for (int64_t i = 0; i < count; i++, p += size)
        for (int32_t a = 0, b = size - 1; a < b; a++, b--) {
            uint8_t t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
}

// Moves one row between the caller and the file; rows outside the image answer 0.
int64_t rawfilRow(RawFileData* d, int64_t row, void* buffer, bool writing) {
    const RawFileChannel* c = rawfilCurrent(d);
    void* f = d->file;
    if (!f || !c) return 0;
    if (row < 0 || row >= int64_t(d->height)) return 0;
    int64_t rowBytes = int64_t(d->width) * c->pixelSize;
    if (!buffer && rowBytes > 0) return 0;
    int64_t target = d->bodyStart + c->offset + row * rowBytes;
    if (!writing && target + rowBytes > d->bodyStart + d->bodySize) return 0;
    if (target != d->position) {
        if (KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, target, KxFIA_Seek, 0, KxTAG_END) != 0) {
            d->position = 0;
            return writing ? rawfilWriteFailed(d) : (rawfilFetchError(d), 0);
        }
    }
    d->position = target + rowBytes;
    if (rowBytes == 0) return 1;
    bool swap = d->swapped && c->elementSize > 1;
    int64_t ok;
    if (writing) {
        if (swap) {
            std::vector<uint8_t> tmp(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + rowBytes);
            rawfilSwapRow(tmp.data(), rowBytes / c->elementSize, c->elementSize);
            ok = KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, tmp.data(), KxFIA_Size, rowBytes, KxTAG_END);
        } else {
            ok = KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, buffer, KxFIA_Size, rowBytes, KxTAG_END);
        }
    } else {
        ok = KxSendMsg(f, KxFM_READ, KxFIA_Buffer, buffer, KxFIA_Size, rowBytes, KxTAG_END);
        if (ok && swap) rawfilSwapRow(static_cast<uint8_t*>(buffer), rowBytes / c->elementSize, c->elementSize);
    }
    if (!ok) {
        d->position = 0;
        return writing ? rawfilWriteFailed(d) : (rawfilFetchError(d), 0);
    }
    return 1;
}

int64_t rawfilIsOfKind(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(reinterpret_cast<uintptr_t>(args)) == KxCLID_CHANNELSET) return 1;
    return KxInheritA3(cl, obj, KxRM_ISOFKIND, p1, p2, args);
}

int64_t rawfilDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rawfilCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rawfilDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rawfilSetGet(cl, obj, method, args);
    case KxRM_GET: return rawfilSetGet(cl, obj, method, args);
    case KxRM_COPY: return rawfilCopy(cl, obj, p1, p2, args);
    case KxRM_ISOFKIND: return rawfilIsOfKind(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == rawfilClass) rawfilClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return rawfilBegin(cl, obj, rawfilDataOf(cl, obj));
    case KxDTYPEM_END: return rawfilEnd(cl, obj, rawfilDataOf(cl, obj));
    case KxDTYPEM_SETROWRAW: return rawfilRow(rawfilDataOf(cl, obj), p1, args, true);
    case KxDTYPEM_GETROWRAW: return rawfilRow(rawfilDataOf(cl, obj), p1, args, false);
    case KxCHSETM_ADDCHANNEL: return rawfilAddChannel(rawfilDataOf(cl, obj), p1, p2, args);
    case KxCHSETM_REMOVECHANNEL:
        return rawfilRemoveIndex(rawfilDataOf(cl, obj),
                                 rawfilFindKey(rawfilDataOf(cl, obj), int32_t(p1), uint32_t(reinterpret_cast<uintptr_t>(args))));
    case KxCHSETM_REMOVECHANNELBYNAME: {
        int32_t i = rawfilFindName(rawfilDataOf(cl, obj), static_cast<const char*>(args));
        return i < 0 ? 1 : rawfilRemoveIndex(rawfilDataOf(cl, obj), i);
    }
    case KxCHSETM_SELECTCHANNEL:
        return rawfilSelect(rawfilDataOf(cl, obj),
                            rawfilFindKey(rawfilDataOf(cl, obj), int32_t(p1), uint32_t(reinterpret_cast<uintptr_t>(args))));
    case KxCHSETM_SELECTCHANNELBYNAME:
        return rawfilSelect(rawfilDataOf(cl, obj), rawfilFindName(rawfilDataOf(cl, obj), static_cast<const char*>(args)));
    case KxCHSETM_DESCRIBECHANNELS: return rawfilDescribe(rawfilDataOf(cl, obj), p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRawFileClass(KxApp* app) {
    if (rawfilClass && KxClassFind(KxCLID_RAWFILE) == rawfilClass) return 1;
    if (!KxRegisterDtFileClass(app) || !KxRegisterIFFClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_DTFILE, KxCLID_RAWFILE, rawfilDispatcher, int32_t(sizeof(RawFileData)),
                                KxRCA_Name, "kxrawfil", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Version, 4, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    if (!KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_REGISTERFILETYPE, 0, 0, KxArgWord(KxCLID_RAWFILE))) return 0;
    rawfilClass = cl;
    return 1;
}
