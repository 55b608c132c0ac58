// kxrmprop: the shading node base; binds inputs and output and runs the common evaluation frame.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxnoise.h"
#include "kx/kxrmprop.h"
#include "kxshadeint.h"

namespace {
struct RmpropData {
    uint32_t outputChannel;
    char* outputName;
    uint8_t operation;
    uint8_t toMappingSpace;
    uint8_t normalize;
    uint8_t outputType;
    uint8_t outputTable;
    uint8_t outputSubCount;
    uint8_t outputSub;
    uint8_t inputCount;
    int16_t outputOffset;
    int16_t samplesX;
    int16_t samplesY;
    uint32_t* inputChannels;
    char** inputNames;
    int32_t* inputTypes;
    int32_t* inputTables;
    int32_t* inputOffsets;
    int32_t* inputSubCounts;
    int32_t* inputSubs;
    double stepX, stepY;
    double antiAlias;
    double antiAliasStart;
    double startX, startY;
    void* callbackObject;
    uint32_t callbackMethod;
};
static_assert(std::is_trivially_copyable_v<RmpropData>, "instance data is copied byte-wise");

KxClass* rmpropClass = nullptr;
int32_t rmpropStatic[6]; // map coords, spot size, horizontal, vertical, normal, temporary
enum : int32_t { rmpropMsc, rmpropSpot, rmpropHor, rmpropVer, rmpropNormal, rmpropTemp };

KxStringEntry rmpropTexts[] = {
    {"UnknownChannel", const_cast<char*>("VSL object refers to unknown channel: "), 0}};
KxStringEntry* rmpropLocale = rmpropTexts;
char rmpropMessage[100];

inline RmpropData* rmpropDataOf(void* obj) {
    return static_cast<RmpropData*>(KxInstData(rmpropClass, obj));
}

int32_t rmpropSubCount(uint32_t channelClass) {
    int32_t n = 1;
    if (channelClass) KxGetClassAttrs(channelClass, KxCHCA_SubCount, &n, KxTAG_END);
    return n;
}

void rmpropFreeArrays(RmpropData* d) {
    if (d->inputNames)
        for (int32_t i = 0; i < d->inputCount; i++)
            KxStrFree(d->inputNames[i]);
    KxFreeMem(d->inputChannels);
    KxFreeMem(d->inputNames);
    KxFreeMem(d->inputTypes);
    KxFreeMem(d->inputTables);
    KxFreeMem(d->inputOffsets);
    KxFreeMem(d->inputSubCounts);
    KxFreeMem(d->inputSubs);
    KxStrFree(d->outputName);
    d->inputChannels = nullptr;
    d->inputNames = nullptr;
    d->inputTypes = d->inputTables = d->inputOffsets = d->inputSubCounts = d->inputSubs = nullptr;
    d->outputName = nullptr;
}

bool rmpropSetOwn(RmpropData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxRMPA_AntiAliasSamplesX: d->samplesX = int16_t(v); return true;
    case KxRMPA_AntiAliasSamplesY: d->samplesY = int16_t(v); return true;
    case KxRMPA_Operation: d->operation = uint8_t(v); return true;
    case KxRMPA_AntiAlias:
        if (v) d->antiAlias = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPA_Normalize: d->normalize = uint8_t(v); return true;
    case KxRMPA_TransformToMappingSpace: d->toMappingSpace = uint8_t(v); return true;
    case KxRMPA_AntiAliasStart:
        if (v) d->antiAliasStart = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPA_CallbackMethod: d->callbackMethod = uint32_t(v); return true;
    case KxRMPA_CallbackObject: d->callbackObject = kxPtr(v); return true;
    default: return false;
    }
}

template <class T> void rmpropStore(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

bool rmpropGetOwn(RmpropData* d, const KxTagItem* item) {
    int64_t a = item->value;
    switch (item->tag) {
    case KxRMPA_OutputChannel: rmpropStore<int32_t>(a, int32_t(d->outputChannel)); return true;
    case KxRMPA_OutputName: rmpropStore<char*>(a, d->outputName); return true;
    case KxRMPA_OutputType: rmpropStore<int32_t>(a, d->outputType); return true;
    case KxRMPA_OutputSubCount: rmpropStore<int32_t>(a, d->outputSubCount); return true;
    case KxRMPA_InputChannels: rmpropStore<uint32_t*>(a, d->inputChannels); return true;
    case KxRMPA_InputNames: rmpropStore<char**>(a, d->inputNames); return true;
    case KxRMPA_InputCnt: rmpropStore<int32_t>(a, d->inputCount); return true;
    case KxRMPA_InputTypes: rmpropStore<int32_t*>(a, d->inputTypes); return true;
    case KxRMPA_InputSubCounts: rmpropStore<int32_t*>(a, d->inputSubCounts); return true;
    case KxRMPA_Operation: rmpropStore<int32_t>(a, d->operation); return true;
    case KxRMPA_Normalize: rmpropStore<int32_t>(a, d->normalize); return true;
    case KxRMPA_TransformToMappingSpace: rmpropStore<int32_t>(a, d->toMappingSpace); return true;
    case KxRMPA_OutputIndex: rmpropStore<int32_t>(a, d->outputTable); return true;
    case KxRMPA_OutputOffset: rmpropStore<int32_t>(a, d->outputOffset); return true;
    case KxRMPA_InputIndices: rmpropStore<int32_t*>(a, d->inputTables); return true;
    case KxRMPA_InputOffsets: rmpropStore<int32_t*>(a, d->inputOffsets); return true;
    case KxRMPA_CastFloatParams: rmpropStore<int32_t>(a, 1); return true;
    case KxRMPA_InputSubChannels: rmpropStore<int32_t*>(a, d->inputSubs); return true;
    case KxRMPA_OutputSubChannel: rmpropStore<int32_t>(a, d->outputSub); return true;
    case KxRMPA_ChangesInputs: rmpropStore<int32_t>(a, 1); return true;
    default: return false;
    }
}

template <class T> T* rmpropArray(int32_t n, bool clear) {
    return static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), clear ? KxMEMF_CLEAR : 0));
}

// Reads the creation tags; false when the node cannot be built from them.
bool rmpropBuild(RmpropData* d, KxTagItem* tags) {
    int64_t n = KxTagVal(tags, KxRMPA_InputCnt, 0);
    auto* types = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxRMPA_InputTypes, 0));
    auto* channels = reinterpret_cast<const uint32_t*>(KxTagVal(tags, KxRMPA_InputChannels, 0));
    auto* names = reinterpret_cast<char* const*>(KxTagVal(tags, KxRMPA_InputNames, 0));
    auto* ids = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxRMPA_InputIdentifiers, 0));
    auto* subs = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxRMPA_InputSubChannels, 0));
    if (n < 0 || n > 255) KX_FAIL("kxrmprop", 170, false, "Bad input count %lld", (long long)n);
    d->inputCount = uint8_t(n);
    if (n > 0) {
        if (!types || !channels)
            KX_FAIL("kxrmprop", 174, false, "%s", "Node inputs without types or channels");
        d->inputChannels = rmpropArray<uint32_t>(int32_t(n), false);
        d->inputNames = rmpropArray<char*>(int32_t(n), true);
        d->inputTypes = rmpropArray<int32_t>(int32_t(n), false);
        d->inputTables = rmpropArray<int32_t>(int32_t(n), false);
        d->inputOffsets = rmpropArray<int32_t>(int32_t(n), false);
        d->inputSubCounts = rmpropArray<int32_t>(int32_t(n), false);
        d->inputSubs = rmpropArray<int32_t>(int32_t(n), true);
        if (!d->inputChannels || !d->inputNames || !d->inputTypes || !d->inputTables || !d->inputOffsets ||
            !d->inputSubCounts || !d->inputSubs)
            return false;
        memcpy(d->inputChannels, channels, size_t(n) * 4);
        memcpy(d->inputTypes, types, size_t(n) * 4);
        if (subs) memcpy(d->inputSubs, subs, size_t(n) * 4);
    }
    for (int32_t i = 0; i < n; i++) {
        if (!KxClassIdIsOfKind(d->inputChannels[i], KxCLID_CHANNEL))
            KX_FAIL("kxrmprop", 190, false, "Unknown channel class %u", d->inputChannels[i]);
        if (d->inputTypes[i] < 0 || d->inputTypes[i] > 4)
            KX_FAIL("kxrmprop", 192, false, "Bad input type %d", d->inputTypes[i]);
        d->inputOffsets[i] = 0;
        if (d->inputTypes[i] != 0) {
            if (!names || !names[i]) KX_FAIL("kxrmprop", 196, false, "%s", "Channel input without name");
            d->inputNames[i] = KxStrDup(names[i]);
            if (!d->inputNames[i]) return false;
            d->inputTables[i] = d->inputTypes[i];
        } else {
            if (!ids) KX_FAIL("kxrmprop", 201, false, "%s", "Register input without identifier");
            if (ids[i] < INT16_MIN / 8 || ids[i] > INT16_MAX / 8)
                KX_FAIL("kxrmprop", 202, false, "Bad register %d", ids[i]);
            d->inputOffsets[i] = 8 * ids[i];
            d->inputTables[i] = 0;
        }
        d->inputSubCounts[i] = rmpropSubCount(d->inputChannels[i]);
        if (d->inputSubs[i] < 0 || d->inputSubs[i] > d->inputSubCounts[i] || d->inputSubCounts[i] > 3)
            KX_FAIL("kxrmprop", 206, false, "Bad input component %d", d->inputSubs[i]);
        if (d->inputSubs[i] != 0) {
            if (d->inputSubCounts[i] == 1)
                d->inputSubs[i] = 0;
            else
                d->inputSubCounts[i] = 1;
        }
    }
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpropSetOwn(d, item);
    if (d->samplesX) {
        d->stepX = 1.9 / d->samplesX;
        d->startX = d->antiAliasStart / d->samplesX;
    }
    if (d->samplesY) {
        d->stepY = 1.9 / d->samplesY;
        d->startY = d->antiAliasStart / d->samplesY;
    }
    d->outputChannel = uint32_t(KxTagVal(tags, KxRMPA_OutputChannel, 0));
    if (!d->outputChannel) return true;
    if (!KxClassIdIsOfKind(d->outputChannel, KxCLID_CHANNEL))
        KX_FAIL("kxrmprop", 224, false, "Unknown channel class %u", d->outputChannel);
    int64_t type = KxTagVal(tags, KxRMPA_OutputType, 0);
    if (type < 0 || type > 4) KX_FAIL("kxrmprop", 226, false, "Bad output type %lld", (long long)type);
    d->outputType = uint8_t(type);
    int64_t sub = KxTagVal(tags, KxRMPA_OutputSubChannel, 0);
    int32_t count = rmpropSubCount(d->outputChannel);
    if (sub < 0 || sub > count || count > 3)
        KX_FAIL("kxrmprop", 230, false, "Bad output component %lld", (long long)sub);
    d->outputSub = uint8_t(sub);
    if (count < 3) d->normalize = 0;
    if (count == 1)
        d->outputSub = 0;
    else if (d->outputSub)
        count = 1;
    d->outputSubCount = uint8_t(count);
    if (d->outputType != 0) {
        auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxRMPA_OutputName, 0));
        if (name) {
            d->outputName = KxStrDup(name);
            if (!d->outputName) return false;
        }
        d->outputTable = d->outputType;
    } else {
        int64_t reg = KxTagVal(tags, KxRMPA_OutputIdentifier, 0);
        if (reg < INT16_MIN / 8 || reg > INT16_MAX / 8)
            KX_FAIL("kxrmprop", 203, false, "Bad register %d", int32_t(reg));
        d->outputOffset = int16_t(8 * reg);
        d->outputTable = 0;
    }
    return true;
}

int64_t rmpropCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpropData* d = rmpropDataOf(created);
    d->antiAliasStart = 1.0;
    if (!args) return kxWord(created);
    if (!rmpropBuild(d, static_cast<KxTagItem*>(args))) {
        KxObjectDelete(created);
        return 0;
    }
    return kxWord(created);
}

int64_t rmpropDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    rmpropFreeArrays(rmpropDataOf(obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

template <class T> bool rmpropDupArray(T*& field, int32_t n) {
    if (!field) return true;
    T* copy = rmpropArray<T>(n, false);
    if (copy) memcpy(copy, field, size_t(n) * sizeof(T));
    field = copy;
    return copy != nullptr;
}

// The copy gets its own arrays and names.
int64_t rmpropCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RmpropData* d = rmpropDataOf(copy);
    int32_t n = d->inputCount;
    char** names = d->inputNames;
    d->outputName = KxStrDup(d->outputName);
    bool ok = rmpropDupArray(d->inputChannels, n) && rmpropDupArray(d->inputTypes, n) &&
              rmpropDupArray(d->inputTables, n) && rmpropDupArray(d->inputOffsets, n) &&
              rmpropDupArray(d->inputSubCounts, n) && rmpropDupArray(d->inputSubs, n);
    d->inputNames = names ? rmpropArray<char*>(n, true) : nullptr;
    if (names && d->inputNames)
        for (int32_t i = 0; i < n; i++)
            if (names[i] && !(d->inputNames[i] = KxStrDup(names[i]))) ok = false;
    if (names && !d->inputNames) ok = false;
    if (ok) return kxWord(copy);
    // Arrays not yet duplicated still point at the source's: drop them before deleting.
    RmpropData* s = rmpropDataOf(obj);
    if (d->inputChannels == s->inputChannels) d->inputChannels = nullptr;
    if (d->inputTypes == s->inputTypes) d->inputTypes = nullptr;
    if (d->inputTables == s->inputTables) d->inputTables = nullptr;
    if (d->inputOffsets == s->inputOffsets) d->inputOffsets = nullptr;
    if (d->inputSubCounts == s->inputSubCounts) d->inputSubCounts = nullptr;
    if (d->inputSubs == s->inputSubs) d->inputSubs = nullptr;
    KxObjectDelete(copy);
    return 0;
}

int64_t rmpropSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpropData* d = rmpropDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? rmpropSetOwn(d, item) : rmpropGetOwn(d, item);
        if (!own && KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

inline double* rmpropValue(void* table, int32_t offset) {
    return *reinterpret_cast<double**>(static_cast<char*>(table) + offset);
}

double rmpropCombine(uint8_t op, double oldV, double newV) {
    switch (op) {
    case 1: return oldV + newV;
    case 2: return oldV - newV;
    case 3: return oldV * newV;
    case 4: return newV == 0 ? 0 : oldV / newV;
    case 5: return oldV < newV ? oldV : newV;
    case 6: return oldV > newV ? oldV : newV;
    case 7: return std::fabs(newV);
    default: return newV;
    }
}

void rmpropAntiAlias(void* obj, RmpropData* d, double** regs, void** frame, const double* old, int32_t m) {
    double* p = regs[0];
    double* q = regs[1];
    const double* spot = frame[1] ? rmpropValue(frame[1], rmpropStatic[rmpropSpot]) : nullptr;
    double gx = spot ? d->antiAlias * spot[0] - d->startX : 0;
    double gy = spot ? d->antiAlias * spot[1] - d->startY : 0;
    double hx = gx - d->stepX, hy = gy - d->stepY;
    if ((hx <= 0 && hy <= 0) || !q) {
        KxSendMsgA3(obj, KxRMPM_EVALBYPARAM, kxWord(&regs[1]), kxWord(p), frame);
        return;
    }
    if (hx <= 0)
        hx = 0;
    else
        hy = hy > 0 ? hy : 0;
    auto count = [](int16_t samples, double g) {
        double c = std::floor(samples * g);
        if (!(c >= 1)) c = 1;
        if (c > samples) c = samples;
        return int32_t(c < 1 ? 1 : c);
    };
    int32_t cx = count(d->samplesX, gx), cy = count(d->samplesY, gy);
    double wx = hx < 1 ? hx : 1, wy = hy < 1 ? hy : 1;
    KxVECTOR at{q[0], q[1], q[2]};
    uint32_t key = KxInitRandKey(&at);
    p[0] = p[1] = p[2] = 0;
    double x0 = q[0], y0 = q[1], z0 = q[2];
    for (int32_t i = 0; i < cx; i++) {
        for (int32_t j = 0; j < cy; j++) {
            q[0] = x0 - wx / 2 + (wx / cx) * (KxRand(key) + i);
            q[1] = y0 - wy / 2 + (wy / cy) * (KxRand(key + 1) + j);
            key += 2;
            double tmp[3] = {old[0], old[1], old[2]};
            KxSendMsgA3(obj, KxRMPM_EVALBYPARAM, kxWord(&regs[1]), kxWord(tmp), frame);
            for (int32_t k = 0; k < m; k++)
                p[k] += tmp[k];
        }
    }
    for (int32_t k = 0; k < m; k++)
        p[k] *= 1.0 / (cx * cy);
    if (q != p) {
        q[0] = x0;
        q[1] = y0;
        q[2] = z0;
    }
}

int64_t rmpropEvaluate(void* obj, KxMsgArgs args) {
    RmpropData* d = rmpropDataOf(obj);
    auto** frame = static_cast<void**>(args);
    if (!frame || !frame[0]) return 1;
    auto** regs = static_cast<double**>(frame[0]);
    double* p = regs[0];
    if (!p) return 1;
    int32_t m = d->outputSubCount ? d->outputSubCount : 3;
    if (m > 3) m = 3;
    double old[3] = {p[0], m > 1 ? p[1] : 0, m > 2 ? p[2] : 0};
    double* q = d->inputCount ? regs[1] : nullptr;
    if (d->callbackObject) KxSendMsgA3(d->callbackObject, d->callbackMethod, kxWord(obj), kxWord(q), frame);
    if (d->antiAlias == 0 || !d->inputCount)
        KxSendMsgA3(obj, KxRMPM_EVALBYPARAM, kxWord(&regs[1]), kxWord(p), frame);
    else
        rmpropAntiAlias(obj, d, regs, frame, old, m);
    if (d->toMappingSpace && frame[1]) {
        const double* h = rmpropValue(frame[1], rmpropStatic[rmpropHor]);
        const double* v = rmpropValue(frame[1], rmpropStatic[rmpropVer]);
        const double* n = rmpropValue(frame[1], rmpropStatic[rmpropNormal]);
        if (n == p) n = old;
        if (h && v && n) {
            double r[3];
            for (int32_t k = 0; k < 3; k++)
                r[k] = p[0] * h[k] + p[1] * v[k] + p[2] * n[k];
            p[0] = r[0];
            p[1] = r[1];
            p[2] = r[2];
        }
    }
    if (d->operation)
        for (int32_t k = 0; k < m; k++)
            p[k] = rmpropCombine(d->operation, old[k], p[k]);
    if (d->normalize && m == 3) TNorm(reinterpret_cast<KxVECTOR*>(p));
    return 1;
}

int64_t rmpropEnumChannels(void* obj, bool output, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpropData* d = rmpropDataOf(obj);
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    if (output) {
        if (d->outputType && d->outputName)
            return KxSendMsgA3(kxPtr(p1), method, p2, 0, d->outputName) ? 1 : 0;
        return 1;
    }
    for (int32_t i = 0; i < d->inputCount; i++)
        if (d->inputTypes[i] > 0 && d->inputNames[i] &&
            !KxSendMsgA3(kxPtr(p1), method, p2, 0, d->inputNames[i]))
            return 0;
    return 1;
}

void rmpropReport(int64_t textOut, const char* name) {
    const char* text = rmpropLocale && rmpropLocale[0].text ? rmpropLocale[0].text : rmpropTexts[0].text;
    snprintf(rmpropMessage, sizeof rmpropMessage, "%s%s", text, name ? name : "");
    if (textOut) *reinterpret_cast<char**>(textOut) = rmpropMessage;
}

int64_t rmpropChannelLink(void* obj, int64_t p2, KxMsgArgs args) {
    RmpropData* d = rmpropDataOf(obj);
    void* sample = args;
    int64_t result = 1;
    for (int32_t i = 0; i < d->inputCount; i++) {
        if (d->inputTypes[i] == 0) continue;
        int32_t index =
            sample ? int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, d->inputNames[i])) : 0;
        if (!index) {
            index = rmpropStatic[rmpropMsc];
            rmpropReport(p2, d->inputNames[i]);
            result = 0;
        }
        d->inputOffsets[i] = index;
    }
    if (d->outputType != 0) {
        int32_t index = 0;
        if (!d->outputName) {
            index = rmpropStatic[rmpropTemp];
        } else {
            index = sample ? int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, d->outputName)) : 0;
            if (!index) {
                index = rmpropStatic[rmpropTemp];
                rmpropReport(p2, d->outputName);
                result = 0;
            }
        }
        d->outputOffset = int16_t(index);
    }
    return result;
}

bool rmpropIsLongAttr(uint32_t tag) {
    return tag >= KxRMPA_OutputChannel && tag <= KxRMPA_CallbackObject;
}

int64_t rmpropTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return 0;
    bool write = method == KxFRBOCM_WRITETAG;
    int64_t count = write ? kxTagListVal(p2, KxRMPA_InputCnt) : 0;
    switch (item->tag) {
    case KxRMPA_OutputName:
        return kxFrbobTyped(write ? KxFRBOCM_WRITESTRINGTAG : KxFRBOCM_READSTRINGTAG, p1, p2, item);
    case KxRMPA_InputChannels:
    case KxRMPA_InputTypes:
    case KxRMPA_InputIdentifiers:
    case KxRMPA_InputSelectors:
    case KxRMPA_InputSubChannels:
        if (write) return kxFrbobTyped(KxFRBOCM_WRITELONGARRAYTAG, p1, count, item);
        return kxFrbobReadPaddedLongs(p1, p2, item, kxMaxInputs);
    case KxRMPA_InputNames:
        if (write) return kxFrbobTyped(KxFRBOCM_WRITESTRINGARRAYTAG, p1, count, item);
        return kxFrbobReadPaddedStrings(p1, p2, item, kxMaxInputs);
    case KxRMPA_AntiAlias:
    case KxRMPA_AntiAliasStart:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    case KxRMPA_CallbackMethod:
    case KxRMPA_CallbackObject:
        if (write) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRMPA_OutputSubCount:
    case KxRMPA_InputSubCounts:
    case KxRMPA_OutputIndex:
    case KxRMPA_OutputOffset:
    case KxRMPA_InputIndices:
    case KxRMPA_InputOffsets:
    case KxRMPA_CastFloatParams: return KxInheritA3(cl, obj, method, p1, p2, args);
    default:
        if (!rmpropIsLongAttr(item->tag)) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (write) return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return kxFrbobReadLongInto(p1, item);
    }
}

int64_t rmpropClassFree(void* obj) {
    if (obj != rmpropClass) return 0;
    KxAppCloseLocale(nullptr, rmpropTexts, 1);
    rmpropClass = nullptr;
    return 0;
}

int64_t rmpropDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpropCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rmpropDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return rmpropCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpropSetGet(cl, obj, method, args);
    case KxRCM_CLASSFREE: return rmpropClassFree(obj);
    case KxRMPM_EVALUATE: return rmpropEvaluate(obj, args);
    case KxRMPM_EVALBYPARAM: return 1;
    case KxRMPM_PHASECHECK: return 1;
    case KxFRMSRCM_ENUMOUTPUTCHANNELS: return rmpropEnumChannels(obj, true, p1, p2, args);
    case KxFRMSRCM_ENUMINPUTCHANNELS: return rmpropEnumChannels(obj, false, p1, p2, args);
    case KxFRMSRCM_PHASEQUERY:
        if (args) *static_cast<uint32_t*>(args) |= 0xFFFFFFu;
        return 1;
    case KxFRBOM_CHANNELLINK: return rmpropChannelLink(obj, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmpropTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRMatPropStaticIndex(int32_t which) {
    return which >= 0 && which < 6 ? rmpropStatic[which] : 0;
}

KX_API int32_t KxRegisterRMatPropClass(KxApp* app) {
    if (rmpropClass && KxClassFind(KxCLID_RMATPROP) == rmpropClass) return 1;
    if (!KxRegisterFrMappingSourceClass(app) || !KxRegisterRaySampleClass(app)) return 0;
    if (!KxRegisterMSCChannelClass(app) || !KxRegisterSpotsizeChannelClass(app) ||
        !KxRegisterHorizontalChannelClass(app) || !KxRegisterVerticalChannelClass(app) ||
        !KxRegisterNormalChannelClass(app) || !KxRegisterTempChannelClass(app))
        return 0;
    const uint32_t channels[6] = {KxCLID_MATSPCOORDCHANNEL, KxCLID_SPOTSIZECHANNEL, KxCLID_HORIZONTALCHANNEL,
                                  KxCLID_VERTICALCHANNEL,   KxCLID_NORMALCHANNEL,   KxCLID_TEMPCHANNEL};
    for (int32_t i = 0; i < 6; i++) {
        rmpropStatic[i] = int32_t(
            KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channels[i])));
        if (!rmpropStatic[i]) return 0;
    }
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPSOURCE), KxCLID_RMATPROP, rmpropDispatcher,
                                int32_t(sizeof(RmpropData)), KxRCA_Name, "kxrmprop", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpropClass = cl;
    rmpropLocale = KxAppOpenLocale(app, "kxshade", "kxrmprop", rmpropTexts, 1);
    return 1;
}
