// Channel lists of the raw image file and the raw image socket.
#include "kxchanlist.h"

#include <cstring>

#include "kx/kxdtypeids.h"
#include "kx/kxoops.h"

int32_t kxChanFindKey(const KxDtChannel* channels, uint32_t count, int32_t number, uint32_t classId) {
    for (uint32_t i = 0; i < count; i++)
        if (channels[i].number == number && channels[i].classId == classId) return int32_t(i);
    return -1;
}

int32_t kxChanFindName(const KxDtChannel* channels, uint32_t count, const char* name) {
    if (!name) return -1;
    for (uint32_t i = 0; i < count; i++)
        if (channels[i].name && strcmp(channels[i].name, name) == 0) return int32_t(i);
    return -1;
}

KxDtChannel* kxChanCurrent(KxDtChannel* channels, uint32_t count, int32_t current) {
    return current >= 0 && uint32_t(current) < count ? &channels[current] : nullptr;
}

int64_t kxChanRemove(KxDtChannel*& channels, uint32_t& count, int32_t& current, int32_t index) {
    if (index < 0 || uint32_t(index) >= count) return 0;
    KxDtChannel* arr = nullptr;
    if (count > 1) {
        arr = static_cast<KxDtChannel*>(KxAllocMem(sizeof(KxDtChannel) * (count - 1), KxMEMF_CLEAR));
        if (!arr) return 0;
    }
    KxStrFree(channels[index].name);
    uint32_t last = count - 1;
    channels[index] = channels[last];
    if (arr) memcpy(arr, channels, sizeof(KxDtChannel) * last);
    KxFreeMem(channels);
    channels = arr;
    count = last;
    if (current == index)
        current = -1;
    else if (current == int32_t(last))
        current = index;
    return 1;
}

int64_t kxChanDescribe(const KxDtChannel* channels, uint32_t count, int64_t p1, KxMsgArgs args) {
    void* target = reinterpret_cast<void*>(p1);
    uint32_t method = uint32_t(reinterpret_cast<uintptr_t>(args));
    int64_t answer = 1;
    for (uint32_t i = 0; i < count; i++) {
        const KxDtChannel* c = &channels[i];
        if (!KxSendMsg3(target, method, c->number, c->classId, KxDTYPEA_ChannelType, c->type, KxDTYPEA_SubCount,
                        c->subCount, KxDTYPEA_NormValue, c->normValue, KxDTYPEA_Signed, int32_t(c->isSigned),
                        KxCHSETA_Name, c->name, KxTAG_END))
            answer = 0;
    }
    return answer;
}
