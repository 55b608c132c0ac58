// kxrspec: one named set of render settings (ray tracing, antialiasing, boxes, threads, servers, channel
// bindings, outlines, caustics and photons) that the render manager hands to the renderer.
#include <cmath>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxcolor.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxrspec.h"
#include "kx/kxslctblids.h"
#include "kx/kxsys.h"

namespace {
constexpr int32_t rspecTextSize = 256;
constexpr uint32_t rspecColorChannelClid = 431; // the colour channel class of the render output

struct KxRspecData {
    int32_t Reserved0;
    uint32_t Options;
    KxFLOATCOLOR3 OutLineColor;
    KxFLOATCOLOR3 OutLineFillColor;
    char* OutLineChannelName;
    int32_t RecursionDepth;
    double RecursionThreshold;
    int32_t AntialiasingLevel;
    double AntialiasingThreshold;
    double UnderSamplingThreshold;
    int32_t Reserved1;
    int32_t StepX, StepY;
    int32_t Selected;
    int32_t ScanLineDepth;
    double ScanLineAccuracy;
    int32_t AntiAliasingMode;
    int32_t Concurrency;
    KxList Servers;
    int32_t BoxCountX, BoxCountY;
    uint32_t Flags;
    KxList TraceChannels;
    KxList AAChannels;
    double DitherScale;
    int8_t RamUsePolicy;
    int8_t GlobalGeometryQuality;
    uint8_t CausticsSampling;
    void* Manager;
    double CausticsBrightness;
    char* ReservedText;
    int32_t Memory;
    int32_t PhotonCount;
    int32_t PhotonSampling;
    uint16_t PhotonSS;
    double PhotonBrightness;
    double PhotonCaustics;
};

KxStringEntry rspecTexts[] = {
    {"DefaultName", const_cast<char*>("Rendering option"), 0},
    {"ClassName", const_cast<char*>("Rendering Settings"), 0},
    {"CannotConnect", const_cast<char*>("Cannot connect to host %s, port %d"), 0},
    {"CannotWrite", const_cast<char*>("Cannot write to socket: host%d, port %d"), 0},
    {"CannotRead", const_cast<char*>("Cannot read socket: host %s, port %d\n%s"), 0},
    {"NeedNewerVersion", const_cast<char*>("Need newer version: host %s, port %d, required version %d, actual version %d"), 0},
    {"CannotReadSocket", const_cast<char*>("Cannot read socket"), 0},
    {"ServStatusOk", const_cast<char*>("Ready"), 0},
    {"ServStatusConnect", const_cast<char*>("Cannot reach the server"), 0},
    {"ServStatusVersio", const_cast<char*>("Need newer version"), 0},
    {"ServStatusSocket", const_cast<char*>("Communication errror"), 0},
    {"ServStatusUnknown", const_cast<char*>("Unknown error"), 0},
    {"Enabled", const_cast<char*>("Enabled"), 0},
    {"Disabled", const_cast<char*>("Disabled"), 0},
};
constexpr int32_t rspecTextCount = int32_t(sizeof(rspecTexts) / sizeof(rspecTexts[0]));

KxClass* rspecClass = nullptr;
KxStringEntry* rspecCatalog = nullptr;
std::string rspecDefaultChannel = "Color";
int32_t rspecNameCounter = 0;
int32_t rspecAutoDetectAll = 0;
void* rspecIcon = nullptr;
void* rspecServerManager = nullptr; // created on demand, one reference held by the class

KxRspecData* rspecDataOf(void* obj) {
    return static_cast<KxRspecData*>(KxInstData(rspecClass, obj));
}

const char* rspecText(int32_t index) {
    return rspecCatalog && rspecCatalog[index].text ? rspecCatalog[index].text : rspecTexts[index].text;
}

void rspecChanged(void* obj, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    KxTagItem list[] = {{a, 0, 0}, {b, 0, 0}, {c, 0, 0}, {KxTAG_END, 0, 0}};
    if (!b) list[1].tag = KxTAG_END;
    if (!c) list[2].tag = KxTAG_END;
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

bool rspecAutoDetect(const KxRspecData* d) {
    return (d->Flags & KxSPCF_AutoDetectServers) || rspecAutoDetectAll;
}

// ---- lists ----

void rspecFreeBinding(KxTraceChannelBinding* b) {
    KxStrFree(b->node.name);
    KxStrFree(b->ColourChannel);
    KxStrFree(b->DirectionChannel);
    KxFreeMem(b);
}

void rspecFreeAA(KxChannelAASetting* e) {
    KxStrFree(e->node.name);
    KxFreeMem(e);
}

void rspecClearLists(KxRspecData* d) {
    while (auto* b = static_cast<KxTraceChannelBinding*>(KxRemHead(&d->TraceChannels)))
        rspecFreeBinding(b);
    while (auto* e = static_cast<KxChannelAASetting*>(KxRemHead(&d->AAChannels)))
        rspecFreeAA(e);
}

void rspecReleaseServers(KxRspecData* d) {
    while (void* s = KxRemHead(&d->Servers))
        KxSendMsgA3(s, KxRM_UNREF, 0, 0, nullptr);
}

KxTraceChannelBinding* rspecNewBinding(const char* colour, const char* direction) {
    auto* b = static_cast<KxTraceChannelBinding*>(KxAllocMem(sizeof(KxTraceChannelBinding), KxMEMF_CLEAR));
    if (!b) return nullptr;
    std::string name = std::string(direction) + "/" + colour;
    b->node.name = KxStrDup(name.c_str());
    b->ColourChannel = KxStrDup(colour);
    b->DirectionChannel = KxStrDup(direction);
    if (!b->node.name || !b->ColourChannel || !b->DirectionChannel) {
        rspecFreeBinding(b);
        return nullptr;
    }
    return b;
}

KxChannelAASetting* rspecNewAA(const char* name, uint8_t trigger, uint8_t operation) {
    auto* e = static_cast<KxChannelAASetting*>(KxAllocMem(sizeof(KxChannelAASetting), KxMEMF_CLEAR));
    if (!e) return nullptr;
    e->node.name = KxStrDup(name);
    if (!e->node.name) {
        KxFreeMem(e);
        return nullptr;
    }
    e->Trigger = trigger;
    e->Operation = operation;
    return e;
}

// Copies the bindings and AA entries of `from` onto the (empty) lists of `to`.
bool rspecCopyLists(KxRspecData* to, const KxRspecData* from) {
    for (KxNode* n = from->TraceChannels.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxTraceChannelBinding*>(n);
        KxTraceChannelBinding* c = rspecNewBinding(b->ColourChannel, b->DirectionChannel);
        if (!c) return false;
        KxAddTail(&to->TraceChannels, c);
    }
    for (KxNode* n = from->AAChannels.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxChannelAASetting*>(n);
        KxChannelAASetting* c = rspecNewAA(e->node.name, e->Trigger, e->Operation);
        if (!c) return false;
        KxAddTail(&to->AAChannels, c);
    }
    return true;
}

bool rspecCopyServers(KxRspecData* to, const KxRspecData* from) {
    for (KxNode* n = from->Servers.head; n && n->succ; n = n->succ) {
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr));
        if (!copy) return false;
        KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
        KxAddTail(&to->Servers, copy);
    }
    return true;
}

// ---- channels ----

int64_t rspecAddTraceChannel(void* obj, KxRspecData* d, const char* colour, const char* direction) {
    if (!colour || !direction) KX_FAIL(__FILE__, __LINE__, 0, "kxrspec (%u): a trace channel needs two names", KxCLID_RSPEC);
    KxTraceChannelBinding* b = rspecNewBinding(colour, direction);
    if (!b) return 0;
    KxAddTail(&d->TraceChannels, b);
    rspecChanged(obj, KxSPCA_TraceChannels);
    return reinterpret_cast<intptr_t>(b);
}

int64_t rspecRemoveTraceChannel(void* obj, KxRspecData* d, const char* colour, const char* direction) {
    if (!colour || !direction) return 0;
    for (KxNode* n = d->TraceChannels.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxTraceChannelBinding*>(n);
        if (strcmp(b->ColourChannel, colour) == 0 && strcmp(b->DirectionChannel, direction) == 0) {
            KxRemove(b);
            rspecFreeBinding(b);
            break;
        }
    }
    rspecChanged(obj, KxSPCA_TraceChannels);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rspecSetChannel(void* obj, KxRspecData* d, const char* name, int64_t value, bool operation) {
    if (!name) KX_FAIL(__FILE__, __LINE__, 0, "kxrspec (%u): no channel name", KxCLID_RSPEC);
    auto* e = static_cast<KxChannelAASetting*>(KxFindName(&d->AAChannels, name));
    if (!e) {
        e = rspecNewAA(name, 0, 0);
        if (!e) return 0;
        KxAddTail(&d->AAChannels, e);
    }
    (operation ? e->Operation : e->Trigger) = uint8_t(value);
    rspecChanged(obj, KxSPCA_AAChannels);
    return reinterpret_cast<intptr_t>(e);
}

int64_t rspecGetChannel(KxRspecData* d, const char* name, bool operation) {
    auto* e = name ? static_cast<KxChannelAASetting*>(KxFindName(&d->AAChannels, name)) : nullptr;
    if (!e) return 0;
    return operation ? e->Operation : e->Trigger;
}

int64_t rspecRemoveAAChannel(void* obj, KxRspecData* d, const char* name) {
    auto* e = name ? static_cast<KxChannelAASetting*>(KxFindName(&d->AAChannels, name)) : nullptr;
    if (e) {
        KxRemove(e);
        rspecFreeAA(e);
        rspecChanged(obj, KxSPCA_AAChannels);
    }
    return reinterpret_cast<intptr_t>(obj);
}

// ---- servers ----

void* rspecFindServer(KxRspecData* d, const char* host) {
    for (KxNode* n = d->Servers.head; n && n->succ; n = n->succ)
        if (KxSendMsgA3(n, KxRSERVM_CMPNAME, 0, 0, const_cast<char*>(host))) return n;
    return nullptr;
}

int64_t rspecAddServer(void* obj, KxRspecData* d, int64_t quiet, int64_t disabled, const char* host) {
    if (!host) KX_FAIL(__FILE__, __LINE__, 0, "kxrspec (%u): no host name for a render server", KxCLID_RSPEC);
    void* server = rspecFindServer(d, host);
    if (server) {
        KxSetAttrs(server, KxRSERVA_Disabled, disabled ? 1 : 0, KxRSERVA_Alias, host, KxTAG_END);
    } else {
        server = KxObjectCreate(KxCLID_RSERVER, KxRA_Name, host, KxRSERVA_Disabled, 0, KxRSERVA_Alias, host,
                                KxRSERVA_HostName, host, KxTAG_END);
        if (server) {
            KxSendMsgA3(server, KxRM_REF, 0, 0, nullptr);
            KxAddTail(&d->Servers, server);
            if (rspecServerManager)
                KxSendMsgA3(rspecServerManager, KxRSERVMGRM_SERVERADDED, 0, 0, const_cast<char*>(host));
        }
    }
    if (!quiet) rspecChanged(obj, KxSPCA_RenderServers);
    return reinterpret_cast<intptr_t>(server);
}

int64_t rspecRemoveServer(void* obj, KxRspecData* d, const char* host) {
    void* server = host ? rspecFindServer(d, host) : nullptr;
    if (server) {
        if (rspecServerManager)
            KxSendMsgA3(rspecServerManager, KxRSERVMGRM_SERVERREMOVED, 0, 0, const_cast<char*>(host));
        KxRemove(server);
        KxSendMsgA3(server, KxRM_UNREF, 0, 0, nullptr);
        rspecChanged(obj, KxSPCA_RenderServers);
    }
    return reinterpret_cast<intptr_t>(obj);
}

int32_t rspecBoxCount(void* obj, KxRspecData* d, bool across) {
    KxSendMsgA3(obj, KxSPCM_FETCHSERVERS, 0, 0, nullptr);
    int64_t n = (d->Flags & KxSPCF_AutoThread) ? KxGetProcessorCount() : d->Concurrency;
    for (KxNode* s = d->Servers.head; s && s->succ; s = s->succ) {
        int32_t disabled = 0;
        KxGetAttrs(s, KxRSERVA_Disabled, &disabled, KxTAG_END);
        if (!disabled) n++;
    }
    if (n <= 1) return across ? 4 : 3;
    const double s = std::sqrt(4.0 * double(n));
    int64_t x = int64_t(std::ceil(s)), y = int64_t(std::floor(s));
    if (x * y < 4 * n) y++;
    return int32_t(across ? x : y);
}

// ---- attributes ----

double rspecDouble(const KxTagItem* item) {
    return item->value ? *reinterpret_cast<const double*>(item->value) : 0.0;
}

double* rspecDoubleField(KxRspecData* d, uint32_t tag) {
    switch (tag) {
    case KxSPCA_RecursionThreshold: return &d->RecursionThreshold;
    case KxSPCA_AntialiasingThreshold: return &d->AntialiasingThreshold;
    case KxSPCA_ScanLineAccuracy: return &d->ScanLineAccuracy;
    case KxSPCA_UnderSamplingTreshold: return &d->UnderSamplingThreshold;
    case KxSPCA_DitherScale: return &d->DitherScale;
    case KxSPCA_CausticsBrightness: return &d->CausticsBrightness;
    case KxSPCA_PhotonBrightness: return &d->PhotonBrightness;
    case KxSPCA_PhotonCaustics: return &d->PhotonCaustics;
    default: return nullptr;
    }
}

int32_t* rspecIntField(KxRspecData* d, uint32_t tag) {
    switch (tag) {
    case KxSPCA_RecursionDepth: return &d->RecursionDepth;
    case KxSPCA_AntialiasingLevel: return &d->AntialiasingLevel;
    case KxSPCA_StepX: return &d->StepX;
    case KxSPCA_StepY: return &d->StepY;
    case KxSPCA_ScanLineDepth: return &d->ScanLineDepth;
    case KxSPCA_AntiAliasingMode: return &d->AntiAliasingMode;
    case KxSPCA_Concurrency: return &d->Concurrency;
    case KxSPCA_BoxCountX: return &d->BoxCountX;
    case KxSPCA_BoxCountY: return &d->BoxCountY;
    case KxSPCA_Memory: return &d->Memory;
    default: return nullptr;
    }
}

uint32_t rspecFlagOf(uint32_t tag) {
    switch (tag) {
    case KxSPCA_BoxRendering: return KxSPCF_BoxRendering;
    case KxSPCA_AutoThread: return KxSPCF_AutoThread;
    case KxSPCA_AutoBox: return KxSPCF_AutoBox;
    case KxSPCA_AutoDetectServers: return KxSPCF_AutoDetectServers;
    default: return 0;
    }
}

uint32_t rspecClampU(uint32_t v, uint32_t high) {
    return v == 0 ? 1 : v > high ? high : v;
}

// Applies one tag; false when it is not the class's.
bool rspecApply(KxRspecData* d, const KxTagItem* item) {
    const int64_t v = item->value;
    if (double* f = rspecDoubleField(d, item->tag)) {
        *f = rspecDouble(item);
        if (item->tag == KxSPCA_CausticsBrightness && *f < 0) *f = 0;
        return true;
    }
    if (int32_t* i = rspecIntField(d, item->tag)) {
        *i = int32_t(v);
        if (item->tag == KxSPCA_Memory && *i == 0) *i = 1;
        return true;
    }
    if (uint32_t bit = rspecFlagOf(item->tag)) {
        d->Flags = v ? (d->Flags | bit) : (d->Flags & ~bit);
        return true;
    }
    switch (item->tag) {
    case KxSPCA_Options: d->Options = uint32_t(v); return true;
    case KxSPCA_OutLineColor:
    case KxSPCA_OutLineFillColor:
        if (v)
            (item->tag == KxSPCA_OutLineColor ? d->OutLineColor : d->OutLineFillColor) =
                *reinterpret_cast<const KxFLOATCOLOR3*>(v);
        return true;
    case KxSPCA_OutLineChannelName: {
        auto* text = reinterpret_cast<const char*>(v);
        char* copy = text ? KxStrDup(text) : nullptr;
        if (text && !copy) return true;
        KxStrFree(d->OutLineChannelName);
        d->OutLineChannelName = copy;
        return true;
    }
    case KxSPCA_RamUsePolicy: d->RamUsePolicy = int8_t(uint8_t(v)); return true;
    case KxSPCA_GlobalGeometryQuality: d->GlobalGeometryQuality = int8_t(uint8_t(v)); return true;
    case KxSPCA_CausticsSampling: d->CausticsSampling = uint8_t(v) ? uint8_t(v) : 1; return true;
    case KxSPCA_PhotonCount: d->PhotonCount = int32_t(rspecClampU(uint32_t(v), 1000000)); return true;
    case KxSPCA_PhotonSampling: d->PhotonSampling = int32_t(rspecClampU(uint32_t(v), 10000)); return true;
    case KxSPCA_PhotonSS: d->PhotonSS = uint16_t(rspecClampU(uint16_t(v), 1000)); return true;
    case KxSLCTBLA_Manager: d->Manager = reinterpret_cast<void*>(v); return true;
    default: return false;
    }
}

int64_t rspecSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxRspecData* d = rspecDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!rspecApply(d, item)) {
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (item->tag == KxSPCA_AutoBox) {
            rspecChanged(obj, KxSPCA_AutoBox, KxSPCA_BoxCountX, KxSPCA_BoxCountY);
        } else if (item->tag == KxSPCA_AutoThread) {
            rspecChanged(obj, KxSPCA_AutoThread, KxSPCA_Concurrency);
        } else if (item->tag == KxSPCA_AutoDetectServers) {
            if (item->value) KxSendMsgA3(obj, KxSPCM_FETCHSERVERS, 0, 0, nullptr);
        } else {
            KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
        }
    }
    return result;
}

template <class T> void rspecPut(const KxTagItem* item, T value) {
    if (item->value) *reinterpret_cast<T*>(item->value) = value;
}

int64_t rspecGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxRspecData* d = rspecDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const uint32_t tag = item->tag;
        if (tag == KxSPCA_Concurrency && (d->Flags & KxSPCF_AutoThread)) {
            rspecPut<int32_t>(item, KxGetProcessorCount());
        } else if ((tag == KxSPCA_BoxCountX || tag == KxSPCA_BoxCountY) && (d->Flags & KxSPCF_AutoBox)) {
            rspecPut<int32_t>(item, rspecBoxCount(obj, d, tag == KxSPCA_BoxCountX));
        } else if (double* f = rspecDoubleField(d, tag)) {
            rspecPut<double>(item, *f);
        } else if (int32_t* i = rspecIntField(d, tag)) {
            rspecPut<int32_t>(item, *i);
        } else if (tag == KxSPCA_AutoDetectServers) {
            rspecPut<int32_t>(item, rspecAutoDetect(d) ? 1 : 0);
        } else if (uint32_t bit = rspecFlagOf(tag)) {
            rspecPut<int32_t>(item, (d->Flags & bit) ? 1 : 0);
        } else {
            switch (tag) {
            case KxSPCA_Options: rspecPut<uint32_t>(item, d->Options); break;
            case KxSPCA_RenderServers:
                KxSendMsgA3(obj, KxSPCM_FETCHSERVERS, 0, 0, nullptr);
                rspecPut<KxList*>(item, &d->Servers);
                break;
            case KxSPCA_TraceChannels: rspecPut<KxList*>(item, &d->TraceChannels); break;
            case KxSPCA_AAChannels: rspecPut<KxList*>(item, &d->AAChannels); break;
            case KxSPCA_OutLineColor: rspecPut<KxFLOATCOLOR3>(item, d->OutLineColor); break;
            case KxSPCA_OutLineFillColor: rspecPut<KxFLOATCOLOR3>(item, d->OutLineFillColor); break;
            case KxSPCA_OutLineChannelName: rspecPut<char*>(item, d->OutLineChannelName); break;
            case KxSPCA_RamUsePolicy: rspecPut<int32_t>(item, d->RamUsePolicy); break;
            case KxSPCA_GlobalGeometryQuality: rspecPut<int32_t>(item, d->GlobalGeometryQuality); break;
            case KxSPCA_CausticsSampling: rspecPut<int32_t>(item, d->CausticsSampling); break;
            case KxSPCA_PhotonCount: rspecPut<int32_t>(item, d->PhotonCount); break;
            case KxSPCA_PhotonSampling: rspecPut<int32_t>(item, d->PhotonSampling); break;
            case KxSPCA_PhotonSS: rspecPut<int32_t>(item, d->PhotonSS); break;
            case KxSLCTBLA_Manager: rspecPut<void*>(item, d->Manager); break;
            case KxRA_Icon:
                if (!rspecIcon)
                    rspecIcon = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "kxcode/clrspec", KxICONA_Width, 16,
                                               KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
                rspecPut<void*>(item, rspecIcon);
                break;
            default:
                if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
    }
    return result;
}

// ---- stream ----

struct RspecIo {
    void* f;
    bool ok = true;
    void l(int64_t v) { ok = ok && KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))); }
    void w(int64_t v) { ok = ok && KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v & 0xFFFF)); }
    void b(int64_t v) { ok = ok && KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(v & 0xFF)); }
    void d(double v) { ok = ok && KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v); }
    void s(const char* t) { ok = ok && KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>(t ? t : "")); }
    void c(const KxFLOATCOLOR3& col) { ok = ok && KxColor3Write(&col, f); }
    // Readers leave the field as it was when the read fails.
    template <class T> void rl(T* out) {
        int32_t v = 0;
        ok = ok && KxSendMsgA3(f, KxFM_READLONG, 0, 0, &v);
        if (ok) *out = T(v);
    }
    template <class T> void rw(T* out) {
        int16_t v = 0;
        ok = ok && KxSendMsgA3(f, KxFM_READWORD, 0, 0, &v);
        if (ok) *out = T(uint16_t(v));
    }
    template <class T> void rb(T* out) {
        uint8_t v = 0;
        ok = ok && KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &v);
        if (ok) *out = T(v);
    }
    void rd(double* out) {
        double v = 0;
        ok = ok && KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &v);
        if (ok) *out = v;
    }
    void rc(KxFLOATCOLOR3* out) { ok = ok && KxColor3Read(out, f); }
    std::string rs() {
        char buffer[rspecTextSize] = {};
        ok = ok && KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buffer, KxFIA_Size, rspecTextSize, KxTAG_END) > 0;
        buffer[rspecTextSize - 1] = 0;
        return buffer;
    }
};

void* rspecFile(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
}

int64_t rspecWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    RspecIo io{rspecFile(args)};
    if (!io.f) KX_FAIL(__FILE__, __LINE__, 0, "kxrspec (%u): no file object to write to", KxCLID_RSPEC);
    KxRspecData* d = rspecDataOf(obj);
    io.l(d->Reserved0), io.l(d->Options), io.l(d->RecursionDepth), io.d(d->RecursionThreshold);
    io.l(d->AntialiasingLevel), io.d(d->AntialiasingThreshold), io.l(d->Reserved1), io.l(d->StepX), io.l(d->StepY);
    io.l(d->ScanLineDepth), io.l(d->AntiAliasingMode), io.l(d->Concurrency), io.l(d->BoxCountX), io.l(d->BoxCountY);
    io.l(KxNodeCount(&d->Servers));
    for (KxNode* n = d->Servers.head; io.ok && n && n->succ; n = n->succ)
        io.ok = KxSendMsgA3(n, KxRM_WRITE, 0, 0, args) != 0;
    io.d(d->UnderSamplingThreshold), io.l(d->Flags);
    io.l(KxNodeCount(&d->TraceChannels));
    for (KxNode* n = d->TraceChannels.head; io.ok && n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxTraceChannelBinding*>(n);
        io.s(b->ColourChannel), io.s(b->DirectionChannel);
    }
    io.c(d->OutLineColor), io.c(d->OutLineFillColor), io.s(d->OutLineChannelName), io.d(d->DitherScale);
    io.l(KxNodeCount(&d->AAChannels));
    for (KxNode* n = d->AAChannels.head; io.ok && n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxChannelAASetting*>(n);
        io.s(e->node.name), io.b(e->Operation), io.b(e->Trigger);
    }
    io.b(d->RamUsePolicy), io.b(d->CausticsSampling), io.d(d->CausticsBrightness);
    const int32_t reservedLength = d->ReservedText ? int32_t(strlen(d->ReservedText)) : 0;
    io.l(reservedLength);
    if (reservedLength) io.s(d->ReservedText);
    io.l(d->Memory), io.b(d->GlobalGeometryQuality), io.l(d->PhotonCount), io.d(d->PhotonBrightness);
    io.l(d->PhotonSampling), io.w(d->PhotonSS), io.d(d->PhotonCaustics);
    return io.ok ? 1 : 0;
}

// Bytes left in a seekable stream, -1 when the stream cannot tell.
int64_t rspecRemaining(void* f) {
    const int64_t here = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (here < 0 || KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 2, KxTAG_END) != 0) return -1;
    const int64_t end = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, here, KxFIA_Seek, 0, KxTAG_END) != 0) return -1;
    return end >= here ? end - here : -1;
}

// Reads a list count; a negative count, or one whose entries of at least `least` bytes each cannot fit
// in what remains, is a broken stream.
bool rspecReadCount(RspecIo& io, int32_t* count, int64_t least) {
    *count = 0;
    io.rl(count);
    if (!io.ok) return false;
    const int64_t remaining = *count > 0 ? rspecRemaining(io.f) : -1;
    if (*count < 0 || (remaining >= 0 && int64_t(*count) * least > remaining)) {
        io.ok = false;
        KxErrPos(__FILE__, __LINE__);
        Kx_Error("kxrspec (%u): list count %d does not fit the stream", KxCLID_RSPEC, *count);
    }
    return io.ok;
}

// Looks at the class id that opens the next stored object, so that no other class is loaded in its place;
// true when the stream cannot go back to look.
bool rspecNextIsServer(void* f) {
    const int64_t here = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (here < 0) return true;
    int32_t clid = 0;
    const bool read = KxSendMsgA3(f, KxFM_READLONG, 0, 0, &clid) != 0;
    if (KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, here, KxFIA_Seek, 0, KxTAG_END) != 0) return false;
    return read && uint32_t(clid) == KxCLID_RSERVER;
}

bool rspecReadServers(RspecIo& io, KxRspecData* d, int32_t v, KxMsgArgs args) {
    int32_t count = 0;
    if (!rspecReadCount(io, &count, 1)) return false;
    for (int32_t i = 0; i < count; i++) {
        void* server = nullptr;
        if (v >= 12) {
            if (!rspecNextIsServer(io.f)) {
                KxErrPos(__FILE__, __LINE__);
                Kx_Error("kxrspec (%u): a stored render server is not of class %u", KxCLID_RSPEC, KxCLID_RSERVER);
                io.ok = false;
                return false;
            }
            server = KxObjectLoadA(nullptr, static_cast<KxTagItem*>(args));
        } else {
            std::string name = io.rs();
            int32_t ignored = 0;
            if (v == 11) io.rl(&ignored);
            if (!io.ok) return false;
            server = KxObjectCreate(KxCLID_RSERVER, KxRA_Name, name.c_str(), KxTAG_END);
        }
        if (!server) {
            io.ok = false;
            return false;
        }
        if (static_cast<KxObjectHeader*>(server)->clid != KxCLID_RSERVER) {
            KxObjectDelete(server);
            KxErrPos(__FILE__, __LINE__);
            Kx_Error("kxrspec (%u): a stored render server is of class %u", KxCLID_RSPEC,
                     static_cast<KxObjectHeader*>(server)->clid);
            return io.ok = false;
        }
        KxAddTail(&d->Servers, server);
        KxSendMsgA3(server, KxRM_REF, 0, 0, nullptr);
        if (rspecServerManager)
            KxSendMsgA3(rspecServerManager, KxRSERVMGRM_SERVERADDED, 0, 0, static_cast<KxObjectHeader*>(server)->name);
    }
    return true;
}

int64_t rspecRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    RspecIo io{rspecFile(args)};
    if (!io.f) KX_FAIL(__FILE__, __LINE__, 0, "kxrspec (%u): no file object to read from", KxCLID_RSPEC);
    KxRspecData* d = rspecDataOf(obj);
    const int32_t v = KxVersionForClid(int32_t(KxCLID_RSPEC), static_cast<KxTagItem*>(args));
    io.rl(&d->Reserved0), io.rl(&d->Options), io.rl(&d->RecursionDepth), io.rd(&d->RecursionThreshold);
    io.rl(&d->AntialiasingLevel), io.rd(&d->AntialiasingThreshold), io.rl(&d->Reserved1), io.rl(&d->StepX);
    io.rl(&d->StepY), io.rl(&d->ScanLineDepth), io.rl(&d->AntiAliasingMode), io.rl(&d->Concurrency);
    io.rl(&d->BoxCountX), io.rl(&d->BoxCountY);
    if (!io.ok || !rspecReadServers(io, d, v, args)) return 0;
    if (v >= 6) io.rd(&d->UnderSamplingThreshold);
    if (v >= 7) io.rl(&d->Flags);
    if (v >= 8) {
        int32_t count = 0;
        if (!rspecReadCount(io, &count, 2)) return 0;
        for (int32_t i = 0; i < count; i++) {
            std::string colour = io.rs(), direction = io.rs();
            if (!io.ok) return 0;
            KxTraceChannelBinding* b = rspecNewBinding(colour.c_str(), direction.c_str());
            if (!b) return 0;
            KxAddTail(&d->TraceChannels, b);
        }
    }
    if (v >= 9) {
        io.rc(&d->OutLineColor), io.rc(&d->OutLineFillColor);
        std::string channel = io.rs();
        if (!io.ok) return 0;
        KxStrFree(d->OutLineChannelName);
        d->OutLineChannelName = KxStrDup(channel.c_str());
    }
    if (v >= 10) io.rd(&d->DitherScale);
    if (!io.ok) return 0;
    if (v >= 13) {
        while (auto* e = static_cast<KxChannelAASetting*>(KxRemHead(&d->AAChannels)))
            rspecFreeAA(e);
        int32_t count = 0;
        if (!rspecReadCount(io, &count, 3)) return 0;
        for (int32_t i = 0; i < count; i++) {
            std::string name = io.rs();
            uint8_t operation = 0, trigger = 0;
            io.rb(&operation), io.rb(&trigger);
            if (!io.ok) return 0;
            KxChannelAASetting* e = rspecNewAA(name.c_str(), trigger, operation);
            if (!e) return 0;
            KxAddTail(&d->AAChannels, e);
        }
    }
    if (v >= 14) {
        io.rb(&d->RamUsePolicy);
        if (v < 23) d->RamUsePolicy = 0;
    }
    if (v >= 15) io.rb(&d->CausticsSampling), io.rd(&d->CausticsBrightness);
    if (!io.ok) return 0;
    if (v <= 15) {
        for (double* t : {&d->RecursionThreshold, &d->AntialiasingThreshold, &d->UnderSamplingThreshold})
            if (*t > 0.1) *t = 0.1;
    }
    if (v == 17) io.rs();
    if (v <= 18) d->Flags |= KxSPCF_AutoThread | KxSPCF_AutoBox;
    if (v >= 19) {
        int32_t length = 0;
        io.rl(&length);
        if (io.ok && length != 0) {
            std::string text = io.rs();
            if (!io.ok) return 0;
            KxStrFree(d->ReservedText);
            d->ReservedText = KxStrDup(text.c_str());
        }
    }
    if (!io.ok) return 0;
    if (v <= 20) {
        d->Memory = int32_t(KxGetPhysicalMemory(nullptr) >> 20);
    } else {
        io.rl(&d->Memory);
        if (v < 24) d->Memory = int32_t(uint32_t(d->Memory) >> 20);
        if (v >= 22) io.rb(&d->GlobalGeometryQuality);
        if (v >= 25) io.rl(&d->PhotonCount), io.rd(&d->PhotonBrightness);
        if (v >= 26) {
            io.rl(&d->PhotonSampling);
            double ignored = 0;
            if (v < 28) io.rd(&ignored);
        }
        if (v >= 27) io.rw(&d->PhotonSS);
        if (v >= 29) io.rd(&d->PhotonCaustics);
        if (!io.ok) return 0;
    }
    if (d->Flags & KxSPCF_AutoDetectServers)
        for (KxNode* n = d->Servers.head; n && n->succ; n = n->succ)
            KxSetAttrs(n, KxRSERVA_Status, 1, KxTAG_END);
    return 1;
}

// ---- object ----

void rspecDefaults(KxRspecData* d) {
    d->Reserved0 = 0;
    d->Options = 0xE85F;
    d->OutLineColor = {0, 0, 0};
    d->OutLineFillColor = {1, 1, 1};
    d->OutLineChannelName = KxStrDup(rspecDefaultChannel.c_str());
    d->RecursionDepth = 4;
    d->RecursionThreshold = 0.05;
    d->AntialiasingLevel = 2;
    d->AntialiasingThreshold = 0.05;
    d->UnderSamplingThreshold = 0.05;
    d->Reserved1 = 0;
    d->StepX = d->StepY = 2;
    d->Selected = 0;
    d->ScanLineDepth = 3;
    d->ScanLineAccuracy = 1.0;
    d->AntiAliasingMode = 0;
    d->Concurrency = KxGetProcessorCount();
    d->BoxCountX = 4;
    d->BoxCountY = 3;
    d->Flags = KxSPCF_BoxRendering | KxSPCF_AutoThread | KxSPCF_AutoBox | KxSPCF_AutoDetectServers;
    d->DitherScale = 0;
    d->RamUsePolicy = 0;
    d->GlobalGeometryQuality = 0;
    d->CausticsSampling = 10;
    d->Manager = nullptr;
    d->CausticsBrightness = 1.0;
    d->ReservedText = nullptr;
    d->Memory = 0;
    d->PhotonCount = 100;
    d->PhotonSampling = 300;
    d->PhotonSS = 10;
    d->PhotonBrightness = 0.5;
    d->PhotonCaustics = 1.0;
    KxNewList(&d->Servers);
    KxNewList(&d->TraceChannels);
    KxNewList(&d->AAChannels);
}

int64_t rspecCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    std::string name = std::string(rspecText(0)) + std::to_string(rspecNameCounter++);
    // A name among the caller's tags replaces the generated one.
    auto* tags = static_cast<KxTagItem*>(args);
    const char* given = tags ? reinterpret_cast<const char*>(KxTagVal(tags, KxRA_Name, 0)) : nullptr;
    KxTagItem first[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(given ? given : name.c_str())},
                         {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, first));
    if (!created) return 0;
    KxRspecData* d = rspecDataOf(created);
    rspecDefaults(d);
    KxSendMsgA3(created, KxSPCM_SETCHANNELAA, 1, 0, const_cast<char*>(rspecDefaultChannel.c_str()));
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rspecApply(d, item);
    if (rspecServerManager)
        KxSendMsgA3(rspecServerManager, KxRSERVMGRM_ADDLISTENER, reinterpret_cast<intptr_t>(created), 0,
                    KxArgWord(KxSPCM_FETCHSERVERS));
    return reinterpret_cast<intptr_t>(created);
}

void rspecDeleteData(KxRspecData* d) {
    rspecReleaseServers(d);
    KxStrFree(d->OutLineChannelName);
    KxStrFree(d->ReservedText);
    d->OutLineChannelName = d->ReservedText = nullptr;
    rspecClearLists(d);
}

int64_t rspecCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxRspecData* d = rspecDataOf(copy);
    const KxRspecData* from = rspecDataOf(obj);
    KxNewList(&d->Servers);
    KxNewList(&d->TraceChannels);
    KxNewList(&d->AAChannels);
    d->OutLineChannelName = from->OutLineChannelName ? KxStrDup(from->OutLineChannelName) : nullptr;
    d->ReservedText = from->ReservedText ? KxStrDup(from->ReservedText) : nullptr;
    if (!rspecCopyServers(d, from) || !rspecCopyLists(d, from)) {
        KxObjectDelete(copy);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t rspecAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = static_cast<void*>(args);
    if (!source || !KxClassIdIsOfKind(static_cast<KxObjectHeader*>(source)->clid, KxCLID_RSPEC) || source == obj)
        KX_FAIL(__FILE__, __LINE__, 0, "kxrspec (%u): ASSIGN needs another render job", KxCLID_RSPEC);
    KxRspecData* d = rspecDataOf(obj);
    const KxRspecData* s = rspecDataOf(source);
    KxStrFree(d->OutLineChannelName);
    d->OutLineChannelName = nullptr;
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    d->Reserved0 = s->Reserved0;
    d->Options = s->Options;
    d->RecursionDepth = s->RecursionDepth;
    d->RecursionThreshold = s->RecursionThreshold;
    d->PhotonCaustics = s->PhotonCaustics;
    d->AntialiasingLevel = s->AntialiasingLevel;
    d->AntialiasingThreshold = s->AntialiasingThreshold;
    d->UnderSamplingThreshold = s->UnderSamplingThreshold;
    d->StepX = s->StepX;
    d->StepY = s->StepY;
    d->OutLineColor = s->OutLineColor;
    d->OutLineFillColor = s->OutLineFillColor;
    d->Reserved1 = 0;
    rspecReleaseServers(d);
    rspecClearLists(d);
    if (!rspecCopyServers(d, s) || !rspecCopyLists(d, s)) return 0;
    d->OutLineChannelName = s->OutLineChannelName ? KxStrDup(s->OutLineChannelName) : nullptr;
    if (s->ReservedText) {
        KxStrFree(d->ReservedText);
        d->ReservedText = KxStrDup(s->ReservedText);
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rspecClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag != KxSPCA_AutoDetectAll) {
            KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
        } else if (method == KxRM_SETCLATTR) {
            rspecAutoDetectAll = int32_t(item->value);
        } else if (item->value) {
            *reinterpret_cast<int32_t*>(item->value) = rspecAutoDetectAll;
        }
    }
    return result;
}

// Stops and drops the class's server manager; 1 when there was one.
int64_t rspecFreeServerManager() {
    if (!rspecServerManager) return 0;
    KxSendMsgA3(rspecServerManager, KxRSERVMGRM_STOP, 0, 0, nullptr);
    KxSendMsgA3(rspecServerManager, KxRM_UNREF, 0, 0, nullptr);
    rspecServerManager = nullptr;
    return 1;
}

int64_t rspecGetServerManager() {
    if (rspecServerManager) return reinterpret_cast<intptr_t>(rspecServerManager);
    rspecServerManager = KxObjectCreate(KxCLID_RSERVMGR, KxRSERVMGRA_Interval, 5, KxTAG_END);
    if (rspecServerManager) KxSendMsgA3(rspecServerManager, KxRM_REF, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(rspecServerManager);
}

// Merges the servers the manager found, when servers are detected automatically.
int64_t rspecFetchServers(void* obj, KxRspecData* d) {
    if (!rspecAutoDetect(d) || !rspecServerManager) return 1;
    if (KxSendMsgA3(rspecServerManager, KxRSERVMGRM_MERGESERVERS, d->Memory, 0, &d->Servers))
        rspecChanged(obj, KxSPCA_RenderServers);
    return 1;
}

void rspecFreeClassCache() {
    if (rspecIcon) KxObjectDelete(rspecIcon);
    rspecIcon = nullptr;
    rspecFreeServerManager();
}

int64_t rspecMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxRspecData* d = rspecDataOf(obj);
    auto* text = static_cast<const char*>(args);
    auto* first = reinterpret_cast<const char*>(p1);
    const auto bits = uint32_t(reinterpret_cast<uintptr_t>(args));
    switch (method) {
    case KxSPCM_SETOPTION:
        KxSetAttrs(obj, KxSPCA_Options, d->Options | bits, KxTAG_END);
        return reinterpret_cast<intptr_t>(obj);
    case KxSPCM_CLEAROPTION:
        KxSetAttrs(obj, KxSPCA_Options, d->Options & ~bits, KxTAG_END);
        return reinterpret_cast<intptr_t>(obj);
    case KxSPCM_OPTIONISSET: return (d->Options & bits) == bits ? 1 : 0;
    case KxSPCM_ADDSERVER: return rspecAddServer(obj, d, p1, p2, text);
    case KxSPCM_REMOVESERVER: return rspecRemoveServer(obj, d, text);
    case KxSPCM_ADDTRACECHANNEL: return rspecAddTraceChannel(obj, d, first, text);
    case KxSPCM_REMOVETRACECHANNEL: return rspecRemoveTraceChannel(obj, d, first, text);
    case KxSPCM_SETCHANNELAA: return rspecSetChannel(obj, d, text, p1, false);
    case KxSPCM_SETCHANNELOPERATION: return rspecSetChannel(obj, d, text, p1, true);
    case KxSPCM_GETCHANNELAA: return rspecGetChannel(d, text, false);
    case KxSPCM_GETCHANNELOPERATION: return rspecGetChannel(d, text, true);
    case KxSPCM_REMOVEAACHANNEL: return rspecRemoveAAChannel(obj, d, text);
    case KxSPCM_CLEARSERVERS:
        rspecReleaseServers(d);
        if (!args) rspecChanged(obj, KxSPCA_RenderServers);
        return 0;
    case KxSPCM_FETCHSERVERS: return rspecFetchServers(obj, d);
    case KxSLCTBLM_SELECT: d->Selected = int32_t(reinterpret_cast<intptr_t>(args)); return reinterpret_cast<intptr_t>(obj);
    case KxSLCTBLM_ISSELECTED: return d->Selected;
    default: return 0;
    }
}

int64_t rspecDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rspecCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return rspecClassAttrs(cl, obj, method, args);
    case KxSPCCM_FREEAUTODETECT: return rspecFreeServerManager();
    case KxSPCCM_GETSERVERMANAGER: return rspecGetServerManager();
    case KxRCM_FREECACHE:
        if (obj == cl) rspecFreeClassCache();
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            rspecFreeClassCache();
            KxAppCloseLocale(nullptr, rspecTexts, rspecTextCount);
            rspecCatalog = nullptr;
            rspecClass = nullptr;
            rspecAutoDetectAll = 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    if ((method >= KxSPCM_SETOPTION && method <= KxSPCM_FETCHSERVERS) || method == KxSLCTBLM_SELECT ||
        method == KxSLCTBLM_ISSELECTED)
        return rspecMessage(obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE:
        if (rspecServerManager)
            KxSendMsgA3(rspecServerManager, KxRSERVMGRM_REMOVELISTENER, reinterpret_cast<intptr_t>(obj), 0,
                        KxArgWord(KxSPCM_FETCHSERVERS));
        rspecDeleteData(rspecDataOf(obj));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return rspecSet(cl, obj, args);
    case KxRM_GET: return rspecGet(cl, obj, args);
    case KxRM_READ: return rspecRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return rspecWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return rspecCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return rspecAssign(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRspecClass(KxApp* app) {
    if (rspecClass && KxClassFind(KxCLID_RSPEC) == rspecClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterRServerClass(app) || !KxRegisterRservmgrClass(app)) return 0;
    rspecCatalog = KxAppOpenLocale(app, "kxcode", "kxrspec", rspecTexts, rspecTextCount);
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_RSPEC, rspecDispatcher, int32_t(sizeof(KxRspecData)), KxRCA_Name,
                                "kxrspec", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                rspecText(1), KxRCA_Generation, 1, KxRCA_Version, 29, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != rspecDispatcher) {
        KxAppCloseLocale(app, rspecTexts, rspecTextCount);
        rspecCatalog = nullptr;
        return 0;
    }
    const char* channel = nullptr;
    if (KxClassFind(rspecColorChannelClid)) KxGetClassAttrs(rspecColorChannelClid, KxRCA_Name, &channel, KxTAG_END);
    rspecDefaultChannel = channel && *channel ? channel : "Color";
    rspecNameCounter = 0;
    rspecClass = cl;
    return 1;
}
