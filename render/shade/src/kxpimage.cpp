// kxpimage: post image; runs its child post processors over the rendered image, each in row bands on
// worker threads, with optional rescaling before and after.
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxoutrec.h"
#include "kx/kxrawim.h"
#include "kx/kxtask.h"
#include "kxshadeint.h"

namespace {
constexpr int64_t pimgMaxListCount = 65536; // entries of a list read from a tag stream

struct PimgData {
    void* main; // raw image settings of the image the children work on
    void* input;
    void* output;
    int32_t* cancel;
    KxList children;
    int32_t childCount;
    KxList* terminal;
    KxList formats; // KxPimgChannelFormat
    KxList initChannels;
    KxList outChannels;
    uint8_t initSet, outSet;
    int32_t needCount;
    void* sample;
    double inH, inV, outH, outV;
    int32_t threadsInUse, threadCount;
};

// One worker thread's share of a threaded child.
struct PimgWorker {
    void* executor = nullptr;
    std::atomic<int32_t> busy{0};
    void* signal = nullptr;
    int32_t first = 0, last = 0;
    void* image = nullptr;     // the image processed
    void* bandImage = nullptr; // the image the child writes
    void* child = nullptr;
    void* progress = nullptr;
    KxTagItem* tags = nullptr;
    int64_t context = 0;
    std::atomic<int32_t> error{0};
};

KxClass* pimgClass = nullptr;
int32_t pimgZero = 0;

inline PimgData* pimgDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(pimgClass, obj));
    return reinterpret_cast<PimgData*>((at + 7) & ~uintptr_t(7));
}

// ---- lists of names and formats ----

void pimgFreeList(KxList* list) {
    while (auto* n = static_cast<KxNode*>(KxRemHead(list))) {
        KxStrFree(n->name);
        KxFreeMem(n);
    }
}

// Copies a list of named nodes (record size bytes each, the name duplicated).
bool pimgCopyList(KxList* to, KxList* from, size_t size) {
    pimgFreeList(to);
    for (KxNode* n = from ? kxFirst(from) : nullptr; n; n = kxNext(n)) {
        auto* c = static_cast<KxNode*>(KxAllocMem(size, KxMEMF_CLEAR));
        if (!c) return false;
        memcpy(c, n, size);
        c->name = n->name ? KxStrDup(n->name) : nullptr;
        KxAddTail(to, c);
        if (n->name && !c->name) return false;
    }
    return true;
}

const KxPimgChannelFormat* pimgFormat(PimgData* d, const char* name) {
    for (KxNode* n = kxFirst(&d->formats); n; n = kxNext(n))
        if (n->name && name && strcmp(n->name, name) == 0) return reinterpret_cast<KxPimgChannelFormat*>(n);
    return nullptr;
}

// ---- attributes ----

// A scale factor must be finite and above 0: it sizes images and divides.
bool pimgTakeScale(double* to, int64_t address, const char* which) {
    if (!address) return true;
    double v = *reinterpret_cast<const double*>(address);
    if (!std::isfinite(v) || v <= 0) {
        KxErrPos("kxpimage", 140);
        Kx_Error("kxpimage: %s scaling %g refused, it must be finite and above 0", which, v);
        return true;
    }
    *to = v;
    return true;
}

bool pimgApply(void* obj, PimgData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxPIMGA_TerminalOutput: d->terminal = static_cast<KxList*>(kxPtr(v)); return true;
    case KxPIMGA_ChannelFormats:
        pimgCopyList(&d->formats, static_cast<KxList*>(kxPtr(v)), sizeof(KxPimgChannelFormat));
        return true;
    case KxPIMGA_InitChannels:
        if (!v) return true;
        pimgCopyList(&d->initChannels, static_cast<KxList*>(kxPtr(v)), sizeof(KxNode));
        d->initSet = 1;
        return true;
    case KxPIMGA_OutChannels:
        if (!v) return true;
        pimgCopyList(&d->outChannels, static_cast<KxList*>(kxPtr(v)), sizeof(KxNode));
        d->outSet = 1;
        return true;
    case KxPIMGA_InputHorizontalScaling: return pimgTakeScale(&d->inH, v, "input horizontal");
    case KxPIMGA_InputVerticalScaling: return pimgTakeScale(&d->inV, v, "input vertical");
    case KxPIMGA_OutputHorizontalScaling: return pimgTakeScale(&d->outH, v, "output horizontal");
    case KxPIMGA_OutputVerticalScaling: return pimgTakeScale(&d->outV, v, "output vertical");
    case KxPOSTPRA_ResolX:
        KxSetAttrs(d->main, KxOUTPA_Width, int32_t(v), KxOUTPA_TotalWidth, int32_t(v), KxTAG_END);
        return true;
    case KxPOSTPRA_ResolY:
        KxSetAttrs(d->main, KxOUTPA_Height, int32_t(v), KxOUTPA_TotalHeight, int32_t(v), KxTAG_END);
        return true;
    case KxFRLOA_CancelIndicator: d->cancel = static_cast<int32_t*>(kxPtr(v)); return true;
    default: (void)obj; return false;
    }
}

void pimgInitLists(PimgData* d) {
    KxNewList(&d->children);
    KxNewList(&d->formats);
    KxNewList(&d->initChannels);
    KxNewList(&d->outChannels);
}

int64_t pimgCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = kxPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PimgData* d = pimgDataOf(created);
    d->inH = d->inV = d->outH = d->outV = 1.0;
    pimgInitLists(d);
    d->main = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    if (!d->main) {
        KxObjectDelete(created);
        return 0;
    }
    KxSendMsgA3(d->main, KxRM_REF, 0, 0, nullptr);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        pimgApply(created, d, item);
    return kxWord(created);
}

void pimgRelease(void** obj) {
    if (*obj) KxSendMsgA3(*obj, KxRM_UNREF, 0, 0, nullptr);
    *obj = nullptr;
}

int64_t pimgDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    pimgRelease(&d->main);
    pimgRelease(&d->input);
    pimgRelease(&d->output);
    if (d->children.head)
        while (void* child = KxRemHead(&d->children))
            KxObjectDelete(child);
    if (d->formats.head) pimgFreeList(&d->formats);
    if (d->initChannels.head) pimgFreeList(&d->initChannels);
    if (d->outChannels.head) pimgFreeList(&d->outChannels);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t pimgSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (pimgApply(obj, d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

bool pimgScaling(const PimgData* d) {
    return std::fabs(d->inH * d->outH - 1) > 1e-8 || std::fabs(d->inV * d->outV - 1) > 1e-8;
}

int64_t pimgGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        switch (item->tag) {
        case KxPIMGA_Output:
            if (a) *reinterpret_cast<void**>(a) = d->main;
            continue;
        case KxPIMGA_InputHorizontalScaling:
        case KxPIMGA_InputVerticalScaling:
        case KxPIMGA_OutputHorizontalScaling:
        case KxPIMGA_OutputVerticalScaling: {
            const double* v = item->tag == KxPIMGA_InputHorizontalScaling ? &d->inH
                              : item->tag == KxPIMGA_InputVerticalScaling ? &d->inV
                              : item->tag == KxPIMGA_OutputHorizontalScaling ? &d->outH
                                                                             : &d->outV;
            if (a) *reinterpret_cast<double*>(a) = *v;
            continue;
        }
        case KxPOSTPRA_XExtend:
        case KxPOSTPRA_YExtend: {
            int32_t most = 0;
            for (KxNode* c = kxFirst(&d->children); c; c = kxNext(c)) {
                int32_t v = 0;
                KxGetAttrs(c, item->tag, &v, KxTAG_END);
                most = std::max(most, v);
            }
            if (a) *reinterpret_cast<int32_t*>(a) = most;
            continue;
        }
        case KxPOSTPRA_XExtendRel:
        case KxPOSTPRA_YExtendRel: {
            double most = 0;
            for (KxNode* c = kxFirst(&d->children); c; c = kxNext(c)) {
                double v = 0;
                KxGetAttrs(c, item->tag, &v, KxTAG_END);
                if (v > most) most = v;
            }
            if (a) *reinterpret_cast<double*>(a) = most;
            continue;
        }
        case KxPOSTPRA_IsActive:
            if (a) *reinterpret_cast<int32_t*>(a) = d->needCount != 0 || pimgScaling(d) ? 1 : 0;
            continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

int64_t pimgCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = kxPtr(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    PimgData* d = pimgDataOf(obj);
    PimgData* c = pimgDataOf(copy);
    pimgInitLists(c);
    c->main = c->input = c->output = nullptr;
    c->main = kxPtr(KxSendMsgA3(d->main, KxRM_COPY, 0, 0, nullptr));
    bool ok = c->main != nullptr;
    if (ok) KxSendMsgA3(c->main, KxRM_REF, 0, 0, nullptr);
    for (KxNode* n = kxFirst(&d->children); ok && n; n = kxNext(n)) {
        void* child = kxPtr(KxSendMsgA3(n, KxRM_COPY, p1, 0, nullptr));
        if (!child) {
            ok = false;
            break;
        }
        KxSetAttrs(child, KxPOSTPRA_Parent, copy, KxTAG_END);
        KxAddTail(&c->children, child);
    }
    ok = ok && pimgCopyList(&c->formats, &d->formats, sizeof(KxPimgChannelFormat)) &&
         pimgCopyList(&c->initChannels, &d->initChannels, sizeof(KxNode)) &&
         pimgCopyList(&c->outChannels, &d->outChannels, sizeof(KxNode));
    if (!ok) {
        KxObjectDelete(copy);
        return 0;
    }
    return kxWord(copy);
}

// ---- messages to the children ----

int64_t pimgToChildren(PimgData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxNode* c = kxFirst(&d->children); c; c = kxNext(c))
        if (!KxSendMsgA3(c, method, p1, p2, args)) return 0;
    return 1;
}

int64_t pimgEnumerate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFRLOM_ENUMERATE, p1, p2, args)) return 0;
    return pimgToChildren(pimgDataOf(obj), KxFRLOM_ENUMERATE, p1, p2, args);
}

int64_t pimgChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    int64_t result = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args) ? 1 : 0;
    for (KxNode* c = kxFirst(&d->children); c; c = kxNext(c))
        if (!KxSendMsgA3(c, KxFRBOM_CHANNELLINK, p1, p2, args)) result = 0;
    d->sample = args;
    return result;
}

int64_t pimgFindChild(void* obj, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    const char* own = static_cast<KxObjectHeader*>(obj)->name;
    if (name && own && strcmp(name, own) == 0) return kxWord(obj);
    for (KxNode* c = kxFirst(&pimgDataOf(obj)->children); c; c = kxNext(c))
        if (int64_t found = KxSendMsgA3(c, KxPOSTPRM_FINDCHILDEFFECT, 0, 0, args)) return found;
    return 0;
}

int64_t pimgInsert(void* obj, KxMsgArgs args) {
    if (!args) return 0;
    KxAddTail(&pimgDataOf(obj)->children, args);
    return 1;
}

uint32_t pimgClassOf(PimgData* d, const char* name) {
    return d->sample ? uint32_t(KxSendMsgA3(d->sample, KxRAYSMPM_NAMETOCLID, 0, 0, const_cast<char*>(name))) : 0;
}

void pimgBindList(PimgData* d, void* settings, KxList* names) {
    KxSendMsgA3(settings, KxOUTPM_CLEARBINDINGS, 0, 0, nullptr);
    for (KxNode* n = kxFirst(names); n; n = kxNext(n))
        if (uint32_t clid = pimgClassOf(d, n->name))
            KxSendMsgA3(settings, KxOUTPM_CHANNELIDENTITYBINDINGS, clid, 0, n->name);
}

bool pimgMakeSettings(void** settings) {
    if (*settings) return true;
    *settings = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    if (!*settings) return false;
    KxSendMsgA3(*settings, KxRM_REF, 0, 0, nullptr);
    return true;
}

int64_t pimgUpdate(void* obj, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    if (!d->sample) return 0;
    void* parent = nullptr;
    KxGetAttrs(obj, KxPOSTPRA_Parent, &parent, KxTAG_END);
    if (parent) {
        if (!pimgMakeSettings(&d->input) || !pimgMakeSettings(&d->output)) return 0;
        KxSendMsgA3(d->input, KxOUTPM_CLEARBINDINGS, 0, 0, nullptr);
        if (d->initSet) pimgBindList(d, d->input, &d->initChannels);
        KxSendMsgA3(d->output, KxOUTPM_CLEARBINDINGS, 0, 0, nullptr);
        if (d->outSet) pimgBindList(d, d->output, &d->outChannels);
    }
    d->needCount = pimgScaling(d) ? 1 : 0;
    d->childCount = 0;
    for (KxNode* c = kxFirst(&d->children); c; c = kxNext(c)) {
        KxSetAttrs(c, KxPOSTPRA_Parent, obj, KxTAG_END);
        d->childCount++;
    }
    for (KxNode* c = kxFirst(&d->children); c; c = kxNext(c)) {
        if (!KxSendMsgA3(c, KxPOSTPRM_UPDATE, 0, 0, args)) return 0;
        if (!KxSendMsgA3(c, KxPOSTPRM_ENUMNEEDEDCHANNELS, kxWord(obj), 0, KxArgWord(KxPIMGM_ADDNEEDEDCHANNEL)))
            return 0;
    }
    return KxSendMsgA3(d->main, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, d->sample) ? kxWord(obj) : 0;
}

int64_t pimgAddNeededChannel(void* obj, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    auto* name = static_cast<char*>(args);
    uint32_t clid = name ? pimgClassOf(d, name) : 0;
    if (!clid) return kxWord(obj);
    if (!d->initSet && d->input) KxSendMsgA3(d->input, KxOUTPM_CHANNELIDENTITYBINDINGS, clid, 0, name);
    if (!d->outSet && d->output) KxSendMsgA3(d->output, KxOUTPM_CHANNELIDENTITYBINDINGS, clid, 0, name);
    d->needCount++;
    const KxPimgChannelFormat* f = pimgFormat(d, name);
    int32_t type = f ? f->storageType : 0, norm = f ? f->normValue : 0;
    int32_t sign = f ? f->isSigned : -1;
    if (!KxSendMsgA3(d->main, KxRAWOSETM_ENABLECHANNEL, type, kxWord(name), KxArgWord(clid))) return 0;
    if (norm != 0) KxSendMsgA3(d->main, KxRAWOSETM_SETNORMALVALUE, kxWord(name), 0, KxArgWord(norm));
    if (sign != -1) KxSendMsgA3(d->main, KxRAWOSETM_SIGNED, kxWord(name), 0, KxArgWord(sign));
    return kxWord(obj);
}

int64_t pimgEnumNeeded(void* obj, int64_t p1, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    KxList* list = nullptr;
    KxGetAttrs(d->main, KxRAWOSETA_ChannelList, &list, KxTAG_END);
    for (KxNode* n = list ? kxFirst(list) : nullptr; n; n = kxNext(n))
        if (!KxSendMsgA3(kxPtr(p1), method, 0, 0, n->name)) return 0;
    return kxWord(obj);
}

// ---- the process ----

struct PimgRun {
    void* obj;
    PimgData* d;
    int64_t drawPort;
    int64_t matrix;
    KxTagItem* tags;
    int32_t* cancel;
    PimgWorker* workers = nullptr;
    int32_t workerCount = 0;
};

void pimgFreeWorkers(PimgRun& r) {
    if (!r.workers) return;
    for (int32_t i = 0; i < r.workerCount; i++)
        KxObjectDelete(r.workers[i].executor);
    KxObjectDelete(r.workers[0].signal);
    delete[] r.workers;
    r.workers = nullptr;
    r.workerCount = 0;
}

bool pimgMakeWorkers(PimgRun& r, int32_t count, void* image) {
    if (r.workers) return true;
    void* signal = KxObjectCreate(KxCLID_SIGNAL, KxTAG_END);
    if (!signal) return false;
    r.workers = new (std::nothrow) PimgWorker[size_t(count)];
    if (!r.workers) {
        KxObjectDelete(signal);
        return false;
    }
    r.workerCount = count;
    for (int32_t i = 0; i < count; i++) {
        PimgWorker& w = r.workers[i];
        w.signal = signal;
        w.image = image;
        w.tags = r.tags;
        w.executor = KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxTAG_END);
        if (!w.executor) {
            pimgFreeWorkers(r);
            return false;
        }
    }
    return true;
}

// Waits until no worker in use is busy; false when one reported an error.
bool pimgWaitWorkers(PimgRun& r, int32_t inUse) {
    for (;;) {
        bool busy = false;
        for (int32_t i = 0; i < inUse; i++)
            if (r.workers[i].busy.load(std::memory_order_acquire)) busy = true;
        if (!busy) break;
        KxSendMsgA3(r.workers[0].signal, KxSIGM_WAIT, 0, 0, KxArgWord(1000));
    }
    for (int32_t i = 0; i < inUse; i++)
        if (r.workers[i].error.load(std::memory_order_acquire)) return false;
    return true;
}

// Hands each worker its band and the job; false when the cancel flag stopped the dispatching.
bool pimgDispatch(PimgRun& r, int32_t inUse, int32_t height, uint32_t method, bool withArgs) {
    int32_t first = 0;
    for (int32_t j = 0; j < inUse; j++) {
        if (*r.cancel) return false;
        PimgWorker& w = r.workers[j];
        w.first = first;
        w.last = int32_t(int64_t(j + 1) * height / inUse);
        first = w.last;
        w.busy.store(1, std::memory_order_release);
        int64_t job[] = {KxRA_P1, withArgs ? r.drawPort : 0, KxRA_P2, withArgs ? r.matrix : 0,
                         KxRA_P3, kxWord(&w), KxTAG_END, 0};
        if (!KxSendMsgA3(w.executor, KxASYNCM_DOMSGA3NOREFCOUNT, kxWord(r.obj), method, job)) {
            w.error.store(1, std::memory_order_release);
            w.busy.store(0, std::memory_order_release);
            return false;
        }
    }
    return true;
}

// Mode 2: an image with the child's output channels that the processed image has.
void* pimgBandImage(void* image, void* child) {
    const char* const* names = nullptr;
    int32_t count = 1;
    KxGetAttrs(child, KxPOSTPRA_OutputChannels, &names, KxPOSTPRA_OutputChannelCount, &count, KxTAG_END);
    if (!names || count <= 0) return nullptr;
    int32_t w = 0, h = 0;
    KxGetAttrs(image, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    void* band = KxObjectCreate(KxCLID_RAWIMAGE, KxRAWIA_KeepImage, 1, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxTAG_END);
    if (!band) return nullptr;
    for (int32_t i = 0; i < count && names[i]; i++) {
        if (!KxSendMsgA3(image, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(names[i]))) continue;
        int32_t type = 0, sub = 0, norm = 0, sign = -1;
        uint32_t clid = 0;
        KxGetAttrs(image, KxDTYPEA_ChannelType, &type, KxDTYPEA_SubCount, &sub, KxDTYPEA_NormValue, &norm,
                   KxDTYPEA_Signed, &sign, KxCHSETA_CurrentClassId, &clid, KxTAG_END);
        if (!KxSendMsg3(band, KxCHSETM_ADDCHANNEL, i, clid, KxDTYPEA_ChannelType, type, KxDTYPEA_SubCount, sub,
                        KxDTYPEA_NormValue, norm, KxDTYPEA_Signed, sign, KxCHSETA_Name, names[i], KxTAG_END)) {
            KxObjectDelete(band);
            return nullptr;
        }
    }
    if (!KxSendMsg(band, KxDTYPEM_BEGIN, KxTAG_END)) {
        KxObjectDelete(band);
        return nullptr;
    }
    return band;
}

// A child in bands on the workers (modes 1 and 2).
bool pimgRunThreaded(PimgRun& r, void* child, int32_t mode, int32_t inUse, void* image) {
    int32_t height = 0;
    KxGetAttrs(image, KxDTYPEA_Height, &height, KxTAG_END);
    void* band = mode == 2 ? pimgBandImage(image, child) : image;
    if (!band) return false;
    KxTagItem begin[] = {{KxPOSTPRA_OutputBuffer, 0, kxWord(band)}, {KxTAG_MORE, 0, kxWord(r.tags)}, {KxTAG_END, 0, 0}};
    int64_t ctx = KxSendMsgA3(child, KxPOSTPRM_BEGINPROCESS, r.drawPort, r.matrix, begin);
    if (!ctx) {
        if (mode == 2) KxObjectDelete(band);
        return false;
    }
    KxTagItem* progressItem = KxTagFind(KxPOSTPRA_ProgressIndicator, r.tags);
    void* progress = progressItem ? kxPtr(progressItem->value) : nullptr;
    if (progressItem) progressItem->value = 0;
    for (int32_t i = 0; i < inUse; i++) {
        PimgWorker& w = r.workers[i];
        w.bandImage = band;
        w.child = child;
        w.context = ctx;
        w.progress = i == 0 ? progress : nullptr;
        w.error.store(0, std::memory_order_relaxed);
    }
    bool ok = pimgDispatch(r, inUse, height, KxPIMGM_SUBPROCESSASYNC, true);
    ok = pimgWaitWorkers(r, inUse) && ok;
    if (ok && mode == 2) {
        const char* const* names = nullptr;
        int32_t count = 1;
        KxGetAttrs(child, KxPOSTPRA_OutputChannels, &names, KxPOSTPRA_OutputChannelCount, &count, KxTAG_END);
        for (int32_t i = 0; ok && names && i < count && names[i]; i++) {
            if (!KxSendMsgA3(image, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(names[i]))) continue;
            if (!KxSendMsgA3(band, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(names[i]))) continue;
            ok = pimgDispatch(r, inUse, height, KxPIMGM_COPYBANDASYNC, false);
            ok = pimgWaitWorkers(r, inUse) && ok;
        }
    }
    if (progressItem) progressItem->value = kxWord(progress);
    if (mode == 2) KxObjectDelete(band);
    if (!KxSendMsgA3(child, KxPOSTPRM_ENDPROCESS, 0, 0, kxPtr(ctx))) ok = false;
    return ok;
}

// A child over the whole image in one call (mode 0).
bool pimgRunWhole(PimgRun& r, void* child, void* image) {
    int32_t height = 0;
    KxGetAttrs(image, KxDTYPEA_Height, &height, KxTAG_END);
    KxTagItem begin[] = {{KxPOSTPRA_OutputBuffer, 0, kxWord(image)}, {KxTAG_MORE, 0, kxWord(r.tags)}, {KxTAG_END, 0, 0}};
    int64_t ctx = KxSendMsgA3(child, KxPOSTPRM_BEGINPROCESS, r.drawPort, r.matrix, begin);
    if (!ctx) return false;
    KxTagItem pass[] = {{KxPOSTPRA_Context, 0, ctx},
                        {KxPOSTPRA_Y0, 0, 0},
                        {KxPOSTPRA_Y1, 0, height},
                        {KxPOSTPRA_OutputBuffer, 0, kxWord(image)},
                        {KxTAG_MORE, 0, kxWord(r.tags)},
                        {KxTAG_END, 0, 0}};
    bool ok = KxSendMsgA3(child, KxPOSTPRM_PROCESS, r.drawPort, r.matrix, pass) != 0;
    if (!KxSendMsgA3(child, KxPOSTPRM_ENDPROCESS, 0, 0, kxPtr(ctx))) return false;
    return ok;
}

int64_t pimgSubProcess(int64_t drawPort, int64_t matrix, KxMsgArgs args) {
    auto* w = static_cast<PimgWorker*>(args);
    KxTagItem pass[] = {{KxPOSTPRA_Y0, 0, w->first},
                        {KxPOSTPRA_Y1, 0, w->last},
                        {KxPOSTPRA_OutputBuffer, 0, kxWord(w->bandImage)},
                        {KxPOSTPRA_ProgressIndicator, 0, kxWord(w->progress)},
                        {KxPOSTPRA_Context, 0, w->context},
                        {KxTAG_MORE, 0, kxWord(w->tags)},
                        {KxTAG_END, 0, 0}};
    int64_t ok = KxSendMsgA3(w->child, KxPOSTPRM_PROCESS, drawPort, matrix, pass);
    void* signal = w->signal;
    w->error.store(ok ? 0 : 1, std::memory_order_release);
    w->busy.store(0, std::memory_order_release);
    KxSendMsgA3(signal, KxSIGM_SIGNAL, 0, 0, nullptr);
    return ok;
}

int64_t pimgCopyBand(KxMsgArgs args) {
    auto* w = static_cast<PimgWorker*>(args);
    uint8_t* data = nullptr;
    int32_t type = 0, sub = 0, width = 0;
    KxGetAttrs(w->bandImage, KxDTYPEA_Data, &data, KxDTYPEA_ChannelType, &type, KxDTYPEA_SubCount, &sub,
               KxDTYPEA_Width, &width, KxTAG_END);
    int64_t rowSize = int64_t(KxSizeofType(uint32_t(type))) * sub * width;
    bool ok = data && rowSize > 0;
    for (int32_t y = w->first; ok && y < w->last; y++)
        ok = KxSendMsgA3(w->image, KxDTYPEM_SETROWRAW, y, 0, data + int64_t(y) * rowSize) != 0;
    void* signal = w->signal;
    w->error.store(ok ? 0 : 1, std::memory_order_release);
    w->busy.store(0, std::memory_order_release);
    KxSendMsgA3(signal, KxSIGM_SIGNAL, 0, 0, nullptr);
    return ok ? 1 : 0;
}

// floor(v + 0.5) as a 32-bit integer; the smallest one when it does not fit.
int32_t pimgRound(double v) {
    double r = std::floor(v + 0.5);
    if (!(r >= double(std::numeric_limits<int32_t>::min()) && r <= double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

bool pimgCopyRows(void* target, void* source, int32_t rows, void* sample, const int32_t* cancel, bool* all) {
    *all = false;
    if (!KxSendMsgA3(target, KxOUTPM_BEGIN, 0, 0, sample)) return false;
    bool ok = true;
    int32_t y = 0;
    for (; y < rows && !*cancel; y++)
        if (!KxSendMsgA3(target, KxOUTPM_COPYLINE, y, y, source)) {
            ok = false;
            break;
        }
    KxSendMsgA3(target, KxOUTPM_END, 0, 0, nullptr);
    *all = ok && y == rows;
    return ok;
}

void* pimgMakeScaler(double* h, double* v) {
    void* scaler = KxObjectCreate(KxCLID_OUTPUTSCALER, KxOUTSCLA_WScale, h, KxOUTSCLA_HScale, v, KxTAG_END);
    if (scaler) KxSendMsgA3(scaler, KxRM_REF, 0, 0, nullptr);
    return scaler;
}

int64_t pimgProcess(void* obj, int64_t drawPortIn, int64_t matrix, KxMsgArgs args) {
    PimgData* d = pimgDataOf(obj);
    if (d->needCount == 0) return 1;
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* resX = tags ? KxTagFind(KxPOSTPRA_ResolX, tags) : nullptr;
    KxTagItem* resY = tags ? KxTagFind(KxPOSTPRA_ResolY, tags) : nullptr;
    if (!d->sample || !resX || !resY) return 0;
    auto W = int32_t(resX->value), H = int32_t(resY->value);
    void* parent = nullptr;
    KxGetAttrs(obj, KxPOSTPRA_Parent, &parent, KxTAG_END);
    void* enclosing = nullptr;
    if (parent && drawPortIn) KxGetAttrs(kxPtr(drawPortIn), KxDRAWPA_Image, &enclosing, KxTAG_END);
    auto* planeW = reinterpret_cast<const double*>(KxTagVal(tags, KxPOSTPRA_PlaneWidth, 0));
    auto* planeH = reinterpret_cast<const double*>(KxTagVal(tags, KxPOSTPRA_PlaneHeight, 0));
    void* progress = kxPtr(KxTagVal(tags, KxPOSTPRA_ProgressIndicator, 0));
    auto threadCount = int32_t(KxTagVal(tags, KxPOSTPRA_ThreadCount, 1));
    int32_t W2 = pimgRound(W * d->inH), H2 = pimgRound(H * d->inV);
    if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0) return 0; // no image of 0 rows or columns
    int32_t* cancel = d->cancel ? d->cancel : &pimgZero;
    if (enclosing && (!d->input || !d->output)) return 0;

    // Input stage.
    void* scaler = nullptr;
    void* copy = nullptr;
    void* copyTarget = enclosing ? d->input : d->main;
    if (W2 != W || H2 != H) {
        scaler = pimgMakeScaler(&d->inH, &d->inV);
        if (!scaler) return 0;
        if (enclosing) {
            KxSendMsgA3(scaler, KxOUTSCLM_INSERT, 0, 0, d->input);
        } else {
            copy = kxPtr(KxSendMsgA3(d->main, KxRM_COPY, 1, 0, nullptr));
            if (!copy) {
                pimgRelease(&scaler);
                return 0;
            }
            KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
            KxSendMsgA3(scaler, KxOUTSCLM_INSERT, 0, 0, copy);
            KxSetAttrs(copy, KxOUTPA_KeepOutputObject, 1, KxOUTPA_Width, W2, KxOUTPA_Height, H2, KxOUTPA_TotalWidth, W2,
                       KxOUTPA_TotalHeight, H2, KxTAG_END);
        }
        copyTarget = scaler;
    }
    int32_t mainW = enclosing ? W2 : W, mainH = enclosing ? H2 : H;
    KxSetAttrs(d->main, KxOUTPA_KeepOutputObject, 1, KxOUTPA_Width, mainW, KxOUTPA_TotalWidth, mainW,
               KxOUTPA_Height, mainH, KxOUTPA_TotalHeight, mainH, KxTAG_END);
    int64_t result = 1;
    void* drawPort = nullptr;
    void* mainImage = nullptr;
    PimgRun run = {obj, d, 0, matrix, tags, cancel};
    bool mainBegun = KxSendMsgA3(d->main, KxOUTPM_BEGIN, 0, 0, d->sample) != 0;
    if (mainBegun) KxGetAttrs(d->main, KxOUTPA_OutputObject, &mainImage, KxTAG_END);
    if (!mainBegun || !mainImage) result = 0;
    if (result && progress) {
        double share = 1.0 / std::max(d->childCount, 1);
        KxSendMsgA3(progress, KxPROGM_BEGIN, 0, 0, KxArgWord(0));
        KxSetAttrs(progress, KxPROGMA_Share, &share, KxTAG_END);
    }
    bool stop = !result;
    // Copy in.
    void* source = enclosing ? enclosing : scaler ? mainImage : nullptr;
    if (!stop && source) {
        if (enclosing) KxSetAttrs(d->input, KxOUTPA_OutputObject, mainImage, KxTAG_END);
        bool all = false;
        if (!pimgCopyRows(copyTarget, source, H, d->sample, cancel, &all)) result = 0;
        if (enclosing) KxSetAttrs(d->input, KxOUTPA_OutputObject, nullptr, KxTAG_END);
        if (!all) stop = true;
    }
    if (!stop && copy) {
        KxSetAttrs(d->main, KxOUTPA_KeepOutputObject, 0, KxTAG_END);
        KxSendMsgA3(d->main, KxOUTPM_END, 0, 0, nullptr);
        mainBegun = false;
        if (!KxSendMsgA3(copy, KxOUTPM_BEGIN, 0, 0, d->sample)) result = 0, stop = true;
        KxSendMsgA3(scaler, KxOUTSCLM_REMOVEFIRST, 0, 0, nullptr);
    }
    resX->value = W2;
    resY->value = H2;
    void* work = copy ? copy : d->main;
    if (!stop) {
        double aspect = planeW && planeH && *planeW > 0 && *planeH > 0 ? (W2 * *planeH) / (H2 * *planeW) : 1.0;
        if (!std::isfinite(aspect) || aspect <= 0) aspect = 1.0;
        drawPort = KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, work, KxDRAWPA_Aspect, &aspect, KxTAG_END);
        if (!drawPort) result = 0, stop = true;
    }
    run.drawPort = kxWord(drawPort);
    int32_t threads = std::min(std::max(threadCount, 1), H2);
    d->threadCount = threads;
    for (KxNode* c = kxFirst(&d->children); !stop && c; c = kxNext(c)) {
        int32_t mode = 0, maxThreads = 0xffff;
        if (threads > 1) KxGetAttrs(c, KxPOSTPRA_MultiThreading, &mode, KxPOSTPRA_MaxThreads, &maxThreads, KxTAG_END);
        void* image = nullptr;
        KxGetAttrs(work, KxOUTPA_OutputObject, &image, KxTAG_END);
        bool ok = image != nullptr;
        if (ok && (mode == 1 || mode == 2)) {
            d->threadsInUse = mode == 1 ? threads : std::max(1, std::min(threads, maxThreads));
            run.tags = tags;
            ok = pimgMakeWorkers(run, threads, image) && pimgRunThreaded(run, c, mode, d->threadsInUse, image);
        } else if (ok) {
            ok = pimgRunWhole(run, c, image);
        }
        if (!ok) result = 0, stop = true;
    }
    pimgFreeWorkers(run);

    // Output stage.
    if (!stop) {
        bool scaleOut = std::fabs(d->outH - 1) > 1e-8 || std::fabs(d->outV - 1) > 1e-8;
        if (scaleOut) {
            if (scaler) {
                while (KxSendMsgA3(scaler, KxOUTSCLM_REMOVEFIRST, 0, 0, nullptr)) {
                }
                KxSetAttrs(scaler, KxOUTSCLA_WScale, &d->outH, KxOUTSCLA_HScale, &d->outV, KxTAG_END);
            } else {
                scaler = pimgMakeScaler(&d->outH, &d->outV);
                if (!scaler) stop = true;
            }
        } else {
            pimgRelease(&scaler);
        }
        void* resultImage = nullptr;
        KxGetAttrs(work, KxOUTPA_OutputObject, &resultImage, KxTAG_END);
        if (!resultImage) stop = true;
        if (!stop && enclosing) {
            KxSetAttrs(d->output, KxOUTPA_OutputObject, enclosing, KxOUTPA_Width, std::min(pimgRound(W2 * d->outH), W),
                       KxOUTPA_Height, std::min(pimgRound(H2 * d->outV), H), KxTAG_END);
            void* target = d->output;
            if (scaler) {
                KxSendMsgA3(scaler, KxOUTSCLM_INSERT, 0, 0, d->output);
                target = scaler;
            }
            bool all = false;
            if (!pimgCopyRows(target, resultImage, H2, d->sample, cancel, &all)) result = 0;
            KxSetAttrs(d->output, KxOUTPA_OutputObject, nullptr, KxTAG_END);
            if (scaler) KxSendMsgA3(scaler, KxOUTSCLM_REMOVEFIRST, 0, 0, nullptr);
            KxSetAttrs(enclosing, KxDTYPEA_Width, W, KxDTYPEA_Height, H, KxTAG_END);
            if (!all) stop = true;
        }
        if (!stop && d->terminal && !*cancel) {
            if (scaler) {
                while (auto* out = static_cast<KxNode*>(KxRemHead(d->terminal)))
                    KxSendMsgA3(scaler, KxOUTSCLM_INSERT, 0, 0, out);
                bool all = false;
                if (!pimgCopyRows(scaler, resultImage, H2, d->sample, cancel, &all)) result = 0;
                while (void* out = kxPtr(KxSendMsgA3(scaler, KxOUTSCLM_REMOVEFIRST, 0, 0, nullptr)))
                    KxAddTail(d->terminal, out);
            } else {
                for (KxNode* out = kxFirst(d->terminal); out; out = kxNext(out)) {
                    bool all = false;
                    if (!pimgCopyRows(out, resultImage, H2, d->sample, cancel, &all)) {
                        result = 0;
                        break;
                    }
                }
            }
        }
    }

    // Clean-up.
    KxSetAttrs(d->main, KxOUTPA_KeepOutputObject, 0, KxTAG_END);
    if (mainBegun) KxSendMsgA3(d->main, KxOUTPM_END, 0, 0, nullptr);
    KxObjectDelete(drawPort);
    if (copy) {
        KxSetAttrs(copy, KxOUTPA_KeepOutputObject, 0, KxTAG_END);
        KxSendMsgA3(copy, KxOUTPM_END, 0, 0, nullptr);
    }
    pimgRelease(&copy);
    pimgRelease(&scaler);
    if (progress) KxSendMsgA3(progress, KxPROGM_END, 0, 0, nullptr);
    resX->value = W;
    resY->value = H;
    return result;
}

// ---- tag stream ----

void* pimgAlloc(int64_t allocator, uint64_t size) {
    auto* a = static_cast<KxAllocator*>(kxPtr(allocator));
    void* p = a ? a->alloc(a->userData, size, KxMEMF_CLEAR, a) : KxAllocMem(size, KxMEMF_CLEAR);
    if (p && a) memset(p, 0, size);
    return p;
}

bool pimgWriteLong(int64_t stream, int64_t v) {
    return KxSendMsgA3(kxPtr(stream), KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
}

int64_t pimgWriteList(int64_t stream, KxTagItem* item) {
    auto* list = static_cast<KxList*>(kxPtr(item->value));
    if (!list) return 1; // a null list writes nothing at all
    if (!pimgWriteLong(stream, item->tag) || !pimgWriteLong(stream, KxNodeCount(list))) return 0;
    for (KxNode* n = kxFirst(list); n; n = kxNext(n)) {
        if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITESTRING, stream, 0, n->name)) return 0;
        if (item->tag != KxPIMGA_ChannelFormats) continue;
        auto* f = reinterpret_cast<KxPimgChannelFormat*>(n);
        if (!pimgWriteLong(stream, f->storageType) || !pimgWriteLong(stream, f->normValue) ||
            !KxSendMsgA3(kxPtr(stream), KxFM_WRITEBYTE, 0, 0, KxArgWord(uint8_t(f->isSigned))))
            return 0;
    }
    return 1;
}

// The count is bounded and nodes are made one by one, so a damaged count cannot make a huge block.
int64_t pimgReadList(int64_t stream, int64_t allocator, KxTagItem* item) {
    int64_t count = 0;
    if (!KxReadLong(kxPtr(stream), &count)) return 0;
    if (count < 0 || count > pimgMaxListCount) KX_FAIL("kxpimage", 700, 0, "kxpimage: bad list count %lld", (long long)count);
    auto* list = static_cast<KxList*>(pimgAlloc(allocator, sizeof(KxList)));
    if (!list) return 0;
    KxNewList(list);
    item->value = kxWord(list);
    bool formats = item->tag == KxPIMGA_ChannelFormats;
    for (int64_t i = 0; i < count; i++) {
        auto* n = static_cast<KxNode*>(pimgAlloc(allocator, formats ? sizeof(KxPimgChannelFormat) : sizeof(KxNode)));
        if (!n) return 0;
        if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRING, stream, allocator, &n->name)) return 0;
        if (formats) {
            auto* f = reinterpret_cast<KxPimgChannelFormat*>(n);
            int64_t type = 0, norm = 0;
            uint8_t sign = 0;
            if (!KxReadLong(kxPtr(stream), &type) || !KxReadLong(kxPtr(stream), &norm) ||
                !KxSendMsgA3(kxPtr(stream), KxFM_READBYTE, 0, 0, &sign))
                return 0;
            f->storageType = int32_t(type);
            f->normValue = int32_t(norm);
            f->isSigned = int8_t(sign);
        }
        KxAddTail(list, n);
    }
    return 1;
}

bool pimgListTag(uint32_t tag) {
    return tag == KxPIMGA_ChannelFormats || tag == KxPIMGA_InitChannels || tag == KxPIMGA_OutChannels;
}

bool pimgScaleTag(uint32_t tag) {
    return tag >= KxPIMGA_InputHorizontalScaling && tag <= KxPIMGA_OutputVerticalScaling;
}

int64_t pimgWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && pimgListTag(item->tag)) return pimgWriteList(p1, item);
    if (item && pimgScaleTag(item->tag)) return kxFrbobTyped(KxFRBOCM_WRITEFLOATTAG, p1, 0, item);
    return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, item);
}

int64_t pimgReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && pimgListTag(item->tag)) return pimgReadList(p1, p2, item);
    if (item && pimgScaleTag(item->tag)) return kxFrbobTyped(KxFRBOCM_READFLOATTAG, p1, p2, item);
    return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, item);
}

int64_t pimgDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return pimgCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return pimgDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return pimgSet(cl, obj, args);
    case KxRM_GET: return pimgGet(cl, obj, args);
    case KxRM_COPY: return pimgCopy(cl, obj, p1, p2, args);
    case KxPOSTPRM_PROCESS: return pimgProcess(obj, p1, p2, args);
    case KxPOSTPRM_LINK:
    case KxFRLOM_CHANNELUSAGE:
    case KxFRLOM_LINK: return pimgToChildren(pimgDataOf(obj), method, p1, p2, args);
    case KxPOSTPRM_UPDATE: return pimgUpdate(obj, args);
    case KxPOSTPRM_ENUMNEEDEDCHANNELS: return pimgEnumNeeded(obj, p1, args);
    case KxPOSTPRM_FINDCHILDEFFECT: return pimgFindChild(obj, args);
    case KxFRLOM_INSERT: return pimgInsert(obj, args);
    case KxFRLOM_ENUMERATE: return pimgEnumerate(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return pimgChannelLink(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG: return pimgWriteTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_READTAG: return pimgReadTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    case KxPIMGM_ADDNEEDEDCHANNEL: return pimgAddNeededChannel(obj, args);
    case KxPIMGM_SUBPROCESSASYNC: return pimgSubProcess(p1, p2, args);
    case KxPIMGM_COPYBANDASYNC: return pimgCopyBand(args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPostImageClass(KxApp* app) {
    if (pimgClass && KxClassFind(KxCLID_POSTIMAGE) == pimgClass) return 1;
    if (!KxRegisterDrawPortClass(app) || !KxRegisterRawImageSettingsClass(app) || !KxRegisterOutputScalerClass(app) ||
        !KxRegisterPostProcessorClass(app) ||
        !KxRegisterRawImageClass(app) || !KxRegisterSignalClass(app) || !KxRegisterAsyncExecutorClass(app))
        return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), KxCLID_POSTIMAGE, pimgDispatcher,
                                int32_t(sizeof(PimgData) + 4), KxRCA_Name, "kxpimage", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    pimgClass = cl;
    return 1;
}
