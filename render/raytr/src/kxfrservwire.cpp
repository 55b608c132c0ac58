// Wire pieces of the render server: reads and writes of request values and reply records.
#include <cstring>

#include "kx/kxfrserv.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kxfrservint.h"

namespace kxfrservint {
namespace {
bool wireLong(void* c, int32_t* v) {
    return KxSendMsgA3(c, KxFM_READLONG, 0, 0, v) != 0;
}
bool wirePutLong(void* c, int32_t v) {
    return KxSendMsgA3(c, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool wirePutFloat(void* c, double v) {
    return KxSendMsgA3(c, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
void* wireAlloc(KxAllocator* a, uint64_t n) {
    return a->alloc(a->userData, n ? n : 1, KxMEMF_CLEAR, a);
}
} // namespace

bool DecodeAttribute(void* conn, KxAllocator* alloc, KxTagItem* item) {
    (void)alloc;
    int32_t v = 0;
    if (!wireLong(conn, &v)) return false;
    item->value = v;
    return true;
}

bool ReadChannelSpec(void* conn, KxAllocator* alloc, int32_t maxChannels, KxList* channels) {
    int32_t n = 0;
    if (!wireLong(conn, &n)) return false;
    if (n < 0 || n > maxChannels) {
        KxErrPos("kxfrserv", 700);
        Kx_Error("Channel specification of %d channels refused (at most %d)", n, maxChannels);
        return false;
    }
    for (int32_t i = 0; i < n; i++) {
        auto* c = static_cast<KxFRServChannel*>(wireAlloc(alloc, sizeof(KxFRServChannel)));
        if (!c) return false;
        int32_t length = 0;
        if (!wireLong(conn, &length)) return false;
        if (length < 0 || length > KxFRSERV_NAMESIZE - 1) {
            KxErrPos("kxfrserv", 710);
            Kx_Error("Channel name of %d bytes refused", length);
            return false;
        }
        c->node.name = static_cast<char*>(wireAlloc(alloc, uint64_t(length) + 1));
        if (!c->node.name) return false;
        if (length && !KxSendMsg(conn, KxFM_READ, KxFIA_Buffer, c->node.name, KxFIA_Size, length, KxTAG_END))
            return false;
        uint8_t sign = 0;
        int32_t type = 0, clid = 0, norm = 0;
        if (!wireLong(conn, &type) || !wireLong(conn, &clid) || !wireLong(conn, &norm) ||
            !KxSendMsgA3(conn, KxFM_READBYTE, 0, 0, &sign))
            return false;
        c->type = type;
        c->clid = uint32_t(clid);
        c->norm = norm;
        c->isSigned = sign ? 1 : 0;
        KxAddTail(channels, c);
    }
    return true;
}

bool WriteTextureRequest(void* conn, const char* name, const KxFileStatus* status) {
    if (!KxSendMsgA3(conn, KxFM_WRITEFILENAME, 0, 0, const_cast<char*>(name))) return false;
    if (!KxSendMsgA3(conn, KxFM_WRITEBYTE, 0, 0, KxArgWord(status ? 1 : 0))) return false;
    if (!status) return true;
    return KxSendMsgA3(conn, KxFM_WRITESIZE, 0, 0, KxArgWord(status->size)) &&
           wirePutLong(conn, status->created) && wirePutLong(conn, status->modified);
}

bool WriteCausticsMap(void* conn, const char* name, int32_t width, int32_t height, const double* rgb) {
    auto n = int32_t(strlen(name));
    if (!wirePutLong(conn, n) || !KxSendMsg(conn, KxFM_WRITE, KxFIA_Buffer, name, KxFIA_Size, n, KxTAG_END))
        return false;
    if (!wirePutLong(conn, width) || !wirePutLong(conn, height)) return false;
    int64_t values = rgb ? int64_t(width) * height * 3 : 0;
    for (int64_t i = 0; i < values; i++)
        if (!wirePutFloat(conn, rgb[i])) return false;
    return true;
}

bool ReadMatrix(void* conn, KxMATRIX* m) {
    for (double& v : m->m)
        if (!KxSendMsgA3(conn, KxFM_READFLOAT, 0, 0, &v)) return false;
    return true;
}
} // namespace kxfrservint
