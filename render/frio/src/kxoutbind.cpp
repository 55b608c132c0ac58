// kxoutput, bindings: the channel lists of an output, its bindings and the ray node lists of a render.
#include <cstring>

#include "kx/kxoops.h"
#include "kxoutputint.h"

namespace {

const char* const outbDefaultNames[] = {""};

inline const char* outbStr(const char* s) {
    return s ? s : "";
}

// A null name in a search matches any value; stored names are compared as whole strings.
inline bool outbNameMatches(const char* wanted, const char* stored) {
    return !wanted || strcmp(wanted, outbStr(stored)) == 0;
}

bool outbBindingMatches(const KxOutputBinding* b, const char* img, const char* imgSub, const char* ray,
                        const char* raySub) {
    return outbNameMatches(img, b->imgName) && outbNameMatches(imgSub, b->imgSubName) &&
           outbNameMatches(ray, b->rayName) && outbNameMatches(raySub, b->raySubName);
}

inline KxOutputBinding* outbFirst(KxList* list) {
    auto* b = reinterpret_cast<KxOutputBinding*>(list->head);
    return b && b->node.succ ? b : nullptr;
}

inline KxOutputBinding* outbNext(KxOutputBinding* b) {
    auto* n = reinterpret_cast<KxOutputBinding*>(b->node.succ);
    return n && n->node.succ ? n : nullptr;
}

inline KxOutputChannelNode* outbFirstNode(KxList* list) {
    auto* n = reinterpret_cast<KxOutputChannelNode*>(list->head);
    return n && n->node.succ ? n : nullptr;
}

inline KxOutputChannelNode* outbNextNode(KxOutputChannelNode* n) {
    auto* x = reinterpret_cast<KxOutputChannelNode*>(n->node.succ);
    return x && x->node.succ ? x : nullptr;
}

void outbFreeBinding(KxOutputBinding* b) {
    KxStrFree(b->imgName);
    KxStrFree(b->imgSubName);
    KxStrFree(b->rayName);
    KxStrFree(b->raySubName);
    KxFreeMem(b);
}

KxOutputBinding* outbAppend(KxList* list, const char* img, const char* imgSub, const char* ray,
                            const char* raySub, uint32_t clid) {
    auto* b = static_cast<KxOutputBinding*>(KxAllocMem(sizeof(KxOutputBinding), KxMEMF_CLEAR));
    if (!b) return nullptr;
    b->imgName = KxStrDup(outbStr(img));
    b->imgSubName = KxStrDup(outbStr(imgSub));
    b->rayName = KxStrDup(outbStr(ray));
    b->raySubName = KxStrDup(outbStr(raySub));
    b->rayClid = clid;
    if (!b->imgName || !b->imgSubName || !b->rayName || !b->raySubName) {
        outbFreeBinding(b);
        return nullptr;
    }
    KxAddTail(list, b);
    return b;
}

bool outbAppendNode(KxList* list, const char* name, const char* subName, uint32_t clid, int32_t subCount) {
    auto* n = static_cast<KxOutputChannelNode*>(KxAllocMem(sizeof(KxOutputChannelNode), KxMEMF_CLEAR));
    if (!n) return false;
    n->node.name = KxStrDup(outbStr(name));
    n->subName = KxStrDup(outbStr(subName));
    n->clid = clid;
    n->subCount = subCount;
    if (!n->node.name || !n->subName) {
        KxStrFree(n->node.name);
        KxStrFree(n->subName);
        KxFreeMem(n);
        return false;
    }
    KxAddTail(list, n);
    return true;
}

bool outbNodeListHas(KxList* list, const char* name, const char* subName) {
    for (KxOutputChannelNode* n = outbFirstNode(list); n; n = outbNextNode(n))
        if (strcmp(outbStr(n->node.name), outbStr(name)) == 0 &&
            strcmp(outbStr(n->subName), outbStr(subName)) == 0)
            return true;
    return false;
}

bool outbImageSideUsed(KxOutputData* d, const KxOutputChannelNode* n) {
    return kxOutpFindBinding(d, n->node.name, n->subName, nullptr, nullptr) != nullptr;
}

bool outbRaySideUsed(KxOutputData* d, const KxOutputChannelNode* n) {
    return kxOutpFindBinding(d, nullptr, nullptr, n->node.name, n->subName) != nullptr;
}

const char* outbTagName(KxMsgArgs args, uint32_t tag) {
    return reinterpret_cast<const char*>(KxTagVal(static_cast<KxTagItem*>(args), tag, 0));
}

// One ray sub-channel: 1 bound (or already bound), -1 without image channels, 0 on failure.
int32_t outbBindOne(void* obj, KxOutputData* d, uint32_t clid, const char* sub, const char* name) {
    if (kxOutpFindBinding(d, name, sub, name, sub)) return 1;
    if (KxSendMsgA3(obj, KxOUTPM_QUERYCHANNEL, 0, 0, const_cast<char*>(name)))
        return outbAppend(&d->bindings, name, sub, name, sub, clid) ? 1 : 0;
    if (!kxOutpRebuildImgList(obj, d)) return 0;
    KxOutputChannelNode* first = outbFirstNode(&d->imgChannels);
    if (!first) return -1;
    int32_t h = 0;
    KxGetClassAttrs(clid, KxCHCA_SubCount, &h, KxTAG_END);
    KxOutputChannelNode* chosen = nullptr;
    for (KxOutputChannelNode* n = first; n && !chosen; n = outbNextNode(n))
        if (n->subCount == h && !outbImageSideUsed(d, n)) chosen = n;
    for (KxOutputChannelNode* n = first; n && !chosen; n = outbNextNode(n))
        if (!outbImageSideUsed(d, n)) chosen = n;
    if (!chosen) chosen = first;
    return outbAppend(&d->bindings, chosen->node.name, chosen->subName, name, sub, clid) ? 1 : 0;
}

} // namespace

const char* const* kxOutpClassSubNames(uint32_t clid, int32_t* count) {
    int32_t n = 0;
    const char* const* names = nullptr;
    if (clid) KxGetClassAttrs(clid, KxCHCA_SubCount, &n, KxCHCA_SubNames, &names, KxTAG_END);
    if (n < 2 || !names) {
        *count = 1;
        return outbDefaultNames;
    }
    *count = n;
    return names;
}

void kxOutpFreeChannelList(KxList* list) {
    if (!list->head) KxNewList(list);
    while (auto* n = static_cast<KxOutputChannelNode*>(KxRemHead(list))) {
        KxStrFree(n->node.name);
        KxStrFree(n->subName);
        KxFreeMem(n);
    }
}

void kxOutpFreeBindings(KxList* list) {
    if (!list->head) KxNewList(list);
    while (auto* b = static_cast<KxOutputBinding*>(KxRemHead(list)))
        outbFreeBinding(b);
}

KxOutputBinding* kxOutpFindBinding(KxOutputData* d, const char* img, const char* imgSub, const char* ray,
                                   const char* raySub) {
    for (KxOutputBinding* b = outbFirst(&d->bindings); b; b = outbNext(b))
        if (outbBindingMatches(b, img, imgSub, ray, raySub)) return b;
    return nullptr;
}

int32_t kxOutpCopyBindings(KxList* to, KxList* from) {
    for (KxOutputBinding* b = outbFirst(from); b; b = outbNext(b)) {
        if (outbAppend(to, b->imgName, b->imgSubName, b->rayName, b->raySubName, b->rayClid)) continue;
        kxOutpFreeBindings(to);
        return 0;
    }
    return 1;
}

void kxOutpNotifyBindings(void* obj) {
    KxSendMsg(obj, KxMM_CHANGED, KxOUTPA_BindingList, &kxOutpDataOf(obj)->bindings, KxTAG_END);
}

int32_t kxOutpRebuildRayList(KxOutputData* d) {
    kxOutpFreeChannelList(&d->rayChannels);
    int32_t count = 0;
    const uint32_t* clids = nullptr;
    KxGetClassAttrs(KxCLID_RAYSAMPLE, KxRAYSMPCA_StaticChannelCount, &count, KxRAYSMPCA_StaticChannelClids,
                    &clids, KxTAG_END);
    for (int32_t i = 0; clids && i < count; i++) {
        const char* name = nullptr;
        int32_t subCount = 0;
        KxGetClassAttrs(clids[i], KxRCA_Name, &name, KxCHCA_SubCount, &subCount, KxTAG_END);
        if (subCount <= 0) continue;
        int32_t n = 0;
        const char* const* subNames = kxOutpClassSubNames(clids[i], &n);
        for (int32_t k = 0; k < n; k++)
            if (!outbAppendNode(&d->rayChannels, name, subNames[k], clids[i], subCount)) return 0;
    }
    return 1;
}

int32_t kxOutpRebuildImgList(void* obj, KxOutputData* d) {
    kxOutpFreeChannelList(&d->imgChannels);
    return KxSendMsgA3(obj, KxOUTPM_ENUMCHANNELS, reinterpret_cast<intptr_t>(obj), 0,
                       KxArgWord(KxOUTPM_ADDIMAGECHANNEL))
               ? 1
               : 0;
}

int64_t kxOutpAddImageChannel(KxOutputData* d, int64_t p2, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p2);
    auto* tags = static_cast<KxTagItem*>(args);
    auto count = int32_t(KxTagVal(tags, KxOUTPA_SubCount, 0));
    auto* names = reinterpret_cast<const char* const*>(KxTagVal(tags, KxOUTPA_SubNames, 0));
    if (count < 2 || !names) return outbAppendNode(&d->imgChannels, name, "", 0, count) ? 1 : 0;
    for (int32_t i = 0; i < count; i++)
        if (!outbAppendNode(&d->imgChannels, name, names[i], 0, count)) return 0;
    return 1;
}

int64_t kxOutpAddBinding(void* obj, KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* ray = reinterpret_cast<const char*>(p1);
    auto* img = reinterpret_cast<const char*>(p2);
    const char* imgSub = outbTagName(args, KxOUTPA_ImgSubChannelName);
    const char* raySub = outbTagName(args, KxOUTPA_RaySubChannelName);
    auto clid = uint32_t(KxTagVal(static_cast<KxTagItem*>(args), KxOUTPA_RayChannelClass, 0));
    if (clid == 0 && ray)
        clid = uint32_t(
            KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_NAMETOSTATICCLID, 0, 0, const_cast<char*>(ray)));
    if (clid == 0) clid = KxCLID_COLORCHANNEL;
    if (kxOutpFindBinding(d, img, imgSub, ray, raySub)) return reinterpret_cast<intptr_t>(obj);
    if (!outbAppend(&d->bindings, img, imgSub, ray, raySub, clid)) return 0;
    kxOutpNotifyBindings(obj);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t kxOutpRemoveBinding(void* obj, KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxOutputBinding* b =
        kxOutpFindBinding(d, reinterpret_cast<const char*>(p2), outbTagName(args, KxOUTPA_ImgSubChannelName),
                          reinterpret_cast<const char*>(p1), outbTagName(args, KxOUTPA_RaySubChannelName));
    if (b) {
        KxRemove(b);
        outbFreeBinding(b);
    }
    kxOutpNotifyBindings(obj);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t kxOutpFindBindingMsg(KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    return reinterpret_cast<intptr_t>(
        kxOutpFindBinding(d, reinterpret_cast<const char*>(p2), outbTagName(args, KxOUTPA_ImgSubChannelName),
                          reinterpret_cast<const char*>(p1), outbTagName(args, KxOUTPA_RaySubChannelName)));
}

int64_t kxOutpBindRaySubChannel(void* obj, KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) KX_FAIL("kxoutput", 260, 0, "%s", "kxoutput: binding a ray channel without a name");
    int32_t r = outbBindOne(obj, d, uint32_t(p1), reinterpret_cast<const char*>(p2), name);
    if (r > 0) kxOutpNotifyBindings(obj);
    return r;
}

int64_t kxOutpBindRayChannel(void* obj, KxOutputData* d, int64_t p1, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) KX_FAIL("kxoutput", 269, 0, "%s", "kxoutput: binding a ray channel without a name");
    int32_t count = 0;
    const char* const* subs = kxOutpClassSubNames(uint32_t(p1), &count);
    for (int32_t i = 0; i < count; i++) {
        int32_t r = outbBindOne(obj, d, uint32_t(p1), subs[i], name);
        if (r < 0) return 1;
        if (r == 0) return 0;
    }
    kxOutpNotifyBindings(obj);
    return 1;
}

int64_t kxOutpClearBindings(void* obj, KxOutputData* d) {
    bool had = outbFirst(&d->bindings) != nullptr;
    kxOutpFreeBindings(&d->bindings);
    if (had) kxOutpNotifyBindings(obj);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t kxOutpMakeDefaultBindings(void* obj, KxOutputData* d, KxMsgArgs args) {
    void* sample = args;
    kxOutpFreeBindings(&d->bindings);
    if (!kxOutpRebuildRayList(d) || !kxOutpRebuildImgList(obj, d)) return 0;
    bool appended = false;
    for (KxOutputChannelNode* n = outbFirstNode(&d->imgChannels); n; n = outbNextNode(n)) {
        uint32_t clid = 0;
        if (sample) {
            clid = uint32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOCLID, 0, 0, n->node.name));
        } else {
            for (KxOutputChannelNode* r = outbFirstNode(&d->rayChannels); r && !clid; r = outbNextNode(r))
                if (strcmp(r->node.name, n->node.name) == 0 && strcmp(r->subName, n->subName) == 0)
                    clid = r->clid;
        }
        KxOutputBinding* b = nullptr;
        if (clid) {
            b = outbAppend(&d->bindings, n->node.name, n->subName, n->node.name, n->subName, clid);
        } else {
            KxOutputChannelNode* chosen = nullptr;
            for (KxOutputChannelNode* r = outbFirstNode(&d->rayChannels); r && !chosen; r = outbNextNode(r))
                if (r->subCount == n->subCount && !outbRaySideUsed(d, r)) chosen = r;
            for (KxOutputChannelNode* r = outbFirstNode(&d->rayChannels); r && !chosen; r = outbNextNode(r))
                if (!outbRaySideUsed(d, r)) chosen = r;
            if (!chosen) continue;
            b = outbAppend(&d->bindings, n->node.name, n->subName, chosen->node.name, chosen->subName,
                           chosen->clid);
        }
        if (!b) return 0;
        appended = true;
    }
    if (appended) kxOutpNotifyBindings(obj);
    return 1;
}

int64_t kxOutpUpdateBindings(void* obj, KxOutputData* d, bool rayToo) {
    if (!kxOutpRebuildImgList(obj, d)) return 0;
    if (rayToo && !kxOutpRebuildRayList(d)) return 0;
    bool removed = false;
    KxOutputBinding* b = outbFirst(&d->bindings);
    while (b) {
        KxOutputBinding* next = outbNext(b);
        if (!outbNodeListHas(&d->imgChannels, b->imgName, b->imgSubName) ||
            (rayToo && !outbNodeListHas(&d->rayChannels, b->rayName, b->raySubName))) {
            KxRemove(b);
            outbFreeBinding(b);
            removed = true;
        }
        b = next;
    }
    if (removed) kxOutpNotifyBindings(obj);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t kxOutpCollectRayNodes(void* obj, KxOutputData* d, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) KX_FAIL("kxoutput", 345, 0, "%s", "kxoutput: collecting ray nodes without a list");
    for (KxOutputBinding* b = outbFirst(&d->bindings); b; b = outbNext(b)) {
        if (!KxSendMsgA3(obj, KxOUTPM_SELECTCHANNELBYNAME, 0, 0, b->imgName)) continue;
        auto* node = static_cast<KxRayNode*>(KxFindName(list, b->rayName));
        if (!node) {
            node = static_cast<KxRayNode*>(KxAllocMem(sizeof(KxRayNode), KxMEMF_CLEAR));
            if (!node) return 0;
            node->node.name = KxStrDup(b->rayName);
            if (!node->node.name) {
                KxFreeMem(node);
                return 0;
            }
            node->clid = b->rayClid;
            node->isSigned = 255;
            KxAddTail(list, node);
        }
        int32_t t = 0, norm = 0, isSigned = 0;
        KxGetAttrs(obj, KxOUTPA_StorageType, &t, KxOUTPA_NormValue, &norm, KxOUTPA_Signed, &isSigned,
                   KxTAG_END);
        if (node->storageType == 0 || KxSizeofType(uint32_t(node->storageType)) < KxSizeofType(uint32_t(t))) {
            node->storageType = t;
            node->normValue = norm;
            node->isSigned = uint8_t(isSigned);
        }
    }
    return 1;
}

int64_t kxOutpCollectRayNodeList(int64_t p1, KxMsgArgs args) {
    auto* outputs = reinterpret_cast<KxList*>(p1);
    if (!outputs || !args) return 0;
    for (auto* o = reinterpret_cast<KxObjectHeader*>(outputs->head); o && o->succ; o = o->succ)
        if (!KxSendMsgA3(o, KxOUTPM_COLLECTRAYNODES, 0, 0, args)) return 0;
    return 1;
}

int64_t kxOutpFreeRayNodeList(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) return 1;
    while (auto* n = static_cast<KxRayNode*>(KxRemHead(list))) {
        KxStrFree(n->node.name);
        KxFreeMem(n);
    }
    return 1;
}

int64_t kxOutpChannelIdentityBindings(void* obj, KxOutputData* d, int64_t p1, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) KX_FAIL("kxoutput", 392, 0, "%s", "kxoutput: identity bindings without a channel name");
    int32_t count = 0;
    const char* const* subs = kxOutpClassSubNames(uint32_t(p1), &count);
    for (int32_t i = 0; i < count; i++)
        if (!kxOutpFindBinding(d, name, subs[i], name, subs[i]) &&
            !outbAppend(&d->bindings, name, subs[i], name, subs[i], uint32_t(p1)))
            return 0;
    kxOutpNotifyBindings(obj);
    return 1;
}

int64_t kxOutpChannelListIdentityBindings(void* obj, KxOutputData* d, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) KX_FAIL("kxoutput", 405, 0, "%s", "kxoutput: identity bindings without a list");
    for (auto* n = reinterpret_cast<KxRayNode*>(list->head); n && n->node.succ;
         n = reinterpret_cast<KxRayNode*>(n->node.succ)) {
        int32_t count = 0;
        const char* const* subs = kxOutpClassSubNames(n->clid, &count);
        for (int32_t i = 0; i < count; i++) {
            if (kxOutpFindBinding(d, n->node.name, subs[i], n->node.name, subs[i])) continue;
            if (!KxSendMsg3(obj, KxOUTPM_ADDBINDING, n->node.name, n->node.name, KxOUTPA_ImgSubChannelName,
                            subs[i], KxOUTPA_RaySubChannelName, subs[i], KxOUTPA_RayChannelClass, n->clid,
                            KxTAG_END))
                return 0;
        }
    }
    kxOutpNotifyBindings(obj);
    return 1;
}
