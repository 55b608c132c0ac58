// kxphasys: the process-wide registry of shading phases, their indices and channel lists.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
constexpr int32_t phasysMax = 32;
constexpr int32_t phasysSets = 3;

struct PhasysList {
    int32_t count;
    int32_t capacity;
    uint32_t* clids;
};

struct PhasysPhase {
    PhasysList inputs[phasysSets];
    PhasysList outputs[phasysSets];
    bool allInputs[phasysSets];
    bool allOutputs[phasysSets];
};

KxClass* phasysClass = nullptr;
int32_t phasysLimit = phasysMax;
bool phasysLimitFixed = false;
int32_t phasysCount = 0;
uint32_t phasysClids[phasysMax];
int32_t phasysOrder[phasysMax];
PhasysPhase phasysPhases[phasysMax];

const char* const phasysDefaultNames[] = {"Default sample"};

void phasysReset() {
    for (PhasysPhase& p : phasysPhases) {
        for (int32_t s = 0; s < phasysSets; s++) {
            KxFreeMem(p.inputs[s].clids);
            KxFreeMem(p.outputs[s].clids);
        }
        p = PhasysPhase{};
    }
    phasysLimit = phasysMax;
    phasysLimitFixed = false;
    phasysCount = 0;
}

const char* phasysClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

int32_t phasysIndexOf(uint32_t clid) {
    for (int32_t i = 0; i < phasysCount; i++)
        if (phasysClids[i] == clid) return i;
    return -1;
}

int32_t phasysIndexOrReport(uint32_t clid) {
    int32_t i = phasysIndexOf(clid);
    if (i < 0) {
        KxErrPos("kxphasys", 120);
        Kx_Error("%s", "Phase not found");
    }
    return i;
}

bool phasysValidSet(int64_t set) {
    return set >= 0 && set < phasysSets;
}

int32_t phasysTableCount(uint32_t clid) {
    int32_t n = 1;
    KxGetClassAttrs(clid, KxPHSYSCA_TableCount, &n, KxTAG_END);
    return n < 1 ? 1 : n > phasysSets ? phasysSets : n;
}

int64_t phasysInstall(KxMsgArgs args) {
    auto clid = uint32_t(reinterpret_cast<intptr_t>(args));
    int32_t known = phasysIndexOf(clid);
    if (known >= 0) return known;
    if (phasysCount >= phasysLimit) {
        KxErrPos("kxphasys", 140);
        Kx_Error("%s", "Too many phases");
        return -1;
    }
    const char* name = phasysClassName(clid);
    int32_t at = 0;
    while (at < phasysCount && strcmp(phasysClassName(phasysClids[phasysOrder[at]]), name) <= 0)
        at++;
    for (int32_t j = phasysCount; j > at; j--)
        phasysOrder[j] = phasysOrder[j - 1];
    phasysOrder[at] = phasysCount;
    phasysClids[phasysCount] = clid;
    return phasysCount++;
}

int64_t phasysAddChannel(bool output, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t i = phasysIndexOrReport(uint32_t(p1));
    if (i < 0) return 0;
    if (!phasysValidSet(p2)) KX_FAIL("kxphasys", 160, 0, "Sample set %lld out of range", (long long)p2);
    auto channel = uint32_t(reinterpret_cast<intptr_t>(args));
    PhasysList& list = output ? phasysPhases[i].outputs[p2] : phasysPhases[i].inputs[p2];
    for (int32_t k = 0; k < list.count; k++)
        if (list.clids[k] == channel) return 1;
    if (list.count == list.capacity) {
        auto* grown = static_cast<uint32_t*>(
            KxReAllocMem(list.clids, uint64_t(list.capacity) * 4, uint64_t(list.capacity + 20) * 4, 0));
        if (!grown) return 0;
        list.clids = grown;
        list.capacity += 20;
    }
    list.clids[list.count++] = channel;
    return 1;
}

int64_t phasysEnumPhases(int64_t p1, KxMsgArgs args) {
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    for (int32_t k = 0; k < phasysCount; k++) {
        int32_t i = phasysOrder[k];
        KxSendMsgA3(kxPtr(p1), method, phasysClids[i], i, const_cast<char*>(phasysClassName(phasysClids[i])));
    }
    return 1;
}

// Calls fn for every channel class of (phase, set): all static channels when the flag is set.
template <class Fn> void phasysEachChannel(int32_t i, int32_t set, bool output, Fn fn) {
    bool all = output ? phasysPhases[i].allOutputs[set] : phasysPhases[i].allInputs[set];
    if (all) {
        int32_t n = 0;
        const uint32_t* clids = nullptr;
        KxGetClassAttrs(KxCLID_RAYSAMPLE, KxRAYSMPCA_StaticChannelCount, &n, KxRAYSMPCA_StaticChannelClids,
                        &clids, KxTAG_END);
        for (int32_t k = 0; clids && k < n; k++)
            fn(clids[k]);
        return;
    }
    const PhasysList& list = output ? phasysPhases[i].outputs[set] : phasysPhases[i].inputs[set];
    for (int32_t k = 0; k < list.count; k++)
        fn(list.clids[k]);
}

int64_t phasysEnumChannels(bool output, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto phase = uint32_t(reinterpret_cast<intptr_t>(args));
    int32_t i = phasysIndexOrReport(phase);
    if (i < 0) return 1;
    int64_t result = 1;
    int32_t sets = phasysTableCount(phase);
    for (int32_t s = 0; s < sets; s++)
        phasysEachChannel(i, s, output, [&](uint32_t channel) {
            if (!KxSendMsgA3(kxPtr(p1), uint32_t(p2), phase, s, KxArgWord(channel))) result = 0;
        });
    return result;
}

int64_t phasysChannelPhases(int64_t p1, KxMsgArgs args) {
    auto* set = static_cast<uint32_t*>(args);
    if (!set) return 1;
    for (int32_t i = 0; i < phasysCount; i++) {
        const PhasysList& list = phasysPhases[i].outputs[0];
        for (int32_t k = 0; k < list.count; k++)
            if (list.clids[k] == uint32_t(p1)) *set |= 1u << (i % 32);
    }
    return 1;
}

int64_t phasysRegisterAll(bool output, int64_t p1, KxMsgArgs args) {
    int32_t i = phasysIndexOrReport(uint32_t(reinterpret_cast<intptr_t>(args)));
    if (i < 0) return 0;
    if (!phasysValidSet(p1)) KX_FAIL("kxphasys", 240, 0, "Sample set %lld out of range", (long long)p1);
    (output ? phasysPhases[i].allOutputs : phasysPhases[i].allInputs)[p1] = true;
    return 1;
}

// The log goes to the per-user data folder under its usual name.
int64_t phasysPrintLog() {
    if (phasysCount == 0) return 1;
    char path[1024] = {};
    KxAppConfigUserFileName(nullptr, path, nullptr, "channel.log");
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    FILE* f = fopen(path, "wb");
    if (!f) return 1;
    for (int32_t i = 0; i < phasysCount; i++) {
        uint32_t phase = phasysClids[i];
        int32_t sets = phasysTableCount(phase);
        const char* const* names = nullptr;
        KxGetClassAttrs(phase, KxPHSYSCA_TableNames, &names, KxTAG_END);
        fprintf(f, "\r\n%s\r\n", phasysClassName(phase));
        fputs("=========================================\r\n\r\nInput channels:\r\n", f);
        for (int32_t pass = 0; pass < 2; pass++) {
            bool output = pass == 1;
            for (int32_t s = 0; s < sets; s++) {
                const char* setName = sets == 1 || !names || !names[s] ? "" : names[s];
                phasysEachChannel(i, s, output, [&](uint32_t channel) {
                    fprintf(f, "%s:%s, ", setName, phasysClassName(channel));
                });
            }
            if (!output) fputs("\r\nOutput channels:\r\n", f);
        }
    }
    fclose(f);
    return 1;
}

int64_t phasysSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag != KxPHSYSCA_MaxPhases) {
            if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item)) result = kxWord(item);
            continue;
        }
        int64_t n = item->value;
        if (n > phasysMax) {
            KxErrPos("kxphasys", 300);
            Kx_Error("%s", "Too high phase count requested");
            continue;
        }
        if (n < 0) n = 0;
        phasysLimit = phasysLimitFixed && phasysLimit < n ? phasysLimit : int32_t(n);
        phasysLimitFixed = true;
    }
    return result;
}

int64_t phasysGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = kxPtr(item->value);
        switch (item->tag) {
        case KxPHSYSCA_TableCount:
            if (a) *static_cast<int32_t*>(a) = 1;
            break;
        case KxPHSYSCA_TableNames:
            if (a) *static_cast<const char* const**>(a) = phasysDefaultNames;
            break;
        case KxPHSYSCA_MaxPhases:
            if (a) *static_cast<int32_t*>(a) = phasysLimit;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = kxWord(item);
        }
    }
    return result;
}

int64_t phasysDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxPHSYSCM_INSTALLPHASE: return phasysInstall(args);
    case KxPHSYSCM_PHASECLIDTOINDEX: return phasysIndexOrReport(uint32_t(reinterpret_cast<intptr_t>(args)));
    case KxPHSYSCM_ADDINPUTCHANNEL: return phasysAddChannel(false, p1, p2, args);
    case KxPHSYSCM_ADDOUTPUTCHANNEL: return phasysAddChannel(true, p1, p2, args);
    case KxPHSYSCM_ENUMPHASES: return phasysEnumPhases(p1, args);
    case KxPHSYSCM_ENUMPHASEINPUTCHANNELS: return phasysEnumChannels(false, p1, p2, args);
    case KxPHSYSCM_ENUMPHASEOUTPUTCHANNELS: return phasysEnumChannels(true, p1, p2, args);
    case KxPHSYSCM_CHANNELPHASES: return phasysChannelPhases(p1, args);
    case KxPHSYSCM_PRINTCHANNELLOG: return phasysPrintLog();
    case KxPHSYSCM_REGISTERALLINPUTCHANNELS: return phasysRegisterAll(false, p1, args);
    case KxPHSYSCM_REGISTERALLOUTPUTCHANNELS: return phasysRegisterAll(true, p1, args);
    case KxPHSYSCM_PHASEINDEXTOCLID: {
        auto i = int64_t(reinterpret_cast<intptr_t>(args));
        return i >= 0 && i < phasysCount ? phasysClids[i] : 0;
    }
    case KxRM_SETCLATTR: return phasysSetClassAttr(cl, obj, args);
    case KxRM_GETCLATTR: return phasysGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == phasysClass) {
            phasysReset();
            phasysClass = nullptr;
        }
        return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPhaseSystemClass(KxApp* app) {
    if (phasysClass && KxClassFind(KxCLID_PHASESYSTEM) == phasysClass) return 1;
    if (!KxRegisterRootClass(app) || !KxRegisterRaySampleClass(app)) return 0;
    phasysReset();
    KxClass* cl =
        KxClassCreate(KxCLID_ROOT, KxCLID_PHASESYSTEM, phasysDispatcher, 0, KxRCA_Name, "kxphasys",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    phasysClass = cl;
    return 1;
}
