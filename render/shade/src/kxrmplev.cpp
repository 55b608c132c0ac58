// kxrmplev: the level node; evaluates child nodes in order on register windows with local variables.
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "kxshadeint.h"

namespace {
constexpr int32_t levLocalSlots = 32;

struct LevChild {
    KxNode node;
    void* child;
    int32_t outTable;
    int32_t outOffset;
    int32_t outSubCount;
    int32_t outSub;
    int32_t inCount;
    int16_t changesInputs;
    int16_t castFloat;
    int32_t* inTables;
    int32_t* inOffsets;
    int32_t* inSubCounts;
    int32_t* inSubs;
};

struct LevData {
    KxList children;
    int32_t childCount;
    int32_t localCount;
    int32_t firstSlot;
    int32_t slotCount;
    int32_t windowStart;
    int32_t windowSize;
    int32_t publicCount;
    uint32_t phaseMask;
    int32_t evaluateSuper;
    KxVECTOR* initial;
    int32_t initialSize;
};
static_assert(std::is_trivially_copyable_v<LevData>, "instance data is copied byte-wise");

KxClass* levClass = nullptr;
KxStringEntry levTexts[] = {
    {"InvalidParam",
     const_cast<char*>("VSL object refers to a parameter that is not available in the parent shader: "), 0}};
KxStringEntry* levLocale = levTexts;
char levMessage[100];

inline LevData* levDataOf(void* obj) {
    return static_cast<LevData*>(KxInstData(levClass, obj));
}

inline LevChild* levFirst(LevData* d) {
    return reinterpret_cast<LevChild*>(kxFirst(&d->children));
}
inline LevChild* levNext(LevChild* e) {
    return reinterpret_cast<LevChild*>(kxNext(&e->node));
}

uint32_t levMaskOf(int64_t count, const uint32_t* phases) {
    uint32_t mask = 0;
    for (int64_t i = 0; phases && i < count; i++) {
        int64_t index =
            KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(phases[i]));
        if (index >= 0) mask |= 1u << (index % 32);
    }
    return mask;
}

// Applies the level's own creation/set tags; phases need their count from the same list.
bool levApply(LevData* d, const KxTagItem* item, KxTagItem* list) {
    switch (item->tag) {
    case KxRMPLEVA_LocalCnt: d->localCount = int32_t(item->value); return true;
    case KxRMPLEVA_InParamCount: d->firstSlot = int32_t(item->value) + 1; return true;
    case KxRMPLEVA_PhaseCount: return true;
    case KxRMPLEVA_Phases: {
        int64_t count = KxTagVal(list, KxRMPLEVA_PhaseCount, 0);
        if (count > kxMaxPhases) count = kxMaxPhases;
        if (count > 0) d->phaseMask = levMaskOf(count, reinterpret_cast<const uint32_t*>(item->value));
        return true;
    }
    default: return false;
    }
}

int64_t levCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    LevData* d = levDataOf(created);
    KxNewList(&d->children);
    d->phaseMask = 0x0FFFFFFF;
    d->firstSlot = 1;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        levApply(d, item, tags);
    if (tags && KxTagVal(tags, KxRMPLEVA_PhaseCount, 0) > 0 && !KxTagFind(KxRMPLEVA_Phases, tags))
        d->phaseMask = 0;
    int64_t phaseCount = tags ? KxTagVal(tags, KxRMPLEVA_PhaseCount, 0) : 0;
    if (d->localCount < 0 || d->localCount > kxMaxLocals || d->firstSlot < 1 ||
        d->firstSlot > kxMaxInputs + 1 || phaseCount > kxMaxPhases) {
        KxErrPos("kxrmplev", 120);
        Kx_Error("Level counts out of range: %d locals, %d parameters", d->localCount, d->firstSlot - 1);
        KxObjectDelete(created);
        return 0;
    }
    int32_t evaluateSuper = 0, publicCount = 0;
    KxGetAttrs(created, KxRMPLEVA_EvaluateSuper, &evaluateSuper, KxRMPLEVA_PublicAttrCnt, &publicCount,
               KxTAG_END);
    d->evaluateSuper = evaluateSuper;
    d->publicCount = publicCount;
    d->slotCount = d->localCount + d->publicCount;
    d->windowStart = d->firstSlot + d->slotCount;
    if (d->slotCount) {
        d->initialSize = d->slotCount * int32_t(sizeof(KxVECTOR));
        d->initial = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(d->initialSize), KxMEMF_CLEAR));
        if (!d->initial) {
            KxObjectDelete(created);
            return 0;
        }
    }
    cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxRMPLEVA_LocalVarValues && item->value && d->localCount)
            memcpy(d->initial + d->publicCount, reinterpret_cast<const void*>(item->value),
                   size_t(d->localCount) * sizeof(KxVECTOR));
    return kxWord(created);
}

int64_t levDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    KxFreeMem(d->initial);
    d->initial = nullptr;
    if (d->children.head)
        while (auto* e = static_cast<LevChild*>(KxRemHead(&d->children))) {
            KxObjectDelete(e->child);
            KxFreeMem(e);
        }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

void levReadChild(LevChild* e) {
    int32_t outSub = 0;
    int32_t changes = 0, cast = 0;
    KxGetAttrs(e->child, KxRMPA_InputCnt, &e->inCount, KxRMPA_InputIndices, &e->inTables,
               KxRMPA_InputSubCounts, &e->inSubCounts, KxRMPA_InputSubChannels, &e->inSubs,
               KxRMPA_OutputIndex, &e->outTable, KxRMPA_OutputSubCount, &e->outSubCount,
               KxRMPA_OutputSubChannel, &outSub, KxRMPA_CastFloatParams, &cast, KxRMPA_ChangesInputs,
               &changes, KxRMPA_InputOffsets, &e->inOffsets, KxRMPA_OutputOffset, &e->outOffset, KxTAG_END);
    e->outSub = outSub ? outSub - 1 : 0;
    e->castFloat = int16_t(cast);
    e->changesInputs = int16_t(changes);
}

int64_t levInsert(void* obj, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    if (!args) KX_FAIL("kxrmplev", 170, 0, "%s", "Inserting no node into a level");
    auto* e = static_cast<LevChild*>(KxAllocMem(sizeof(LevChild), KxMEMF_CLEAR));
    if (!e) return 0;
    e->child = args;
    KxAddTail(&d->children, e);
    levReadChild(e);
    if (e->inCount >= d->windowSize) d->windowSize = e->inCount + 1;
    d->childCount++;
    return 1;
}

// The copy owns copies of the children and of the initial values.
int64_t levCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    LevData* s = levDataOf(obj);
    LevData* d = levDataOf(copy);
    KxNewList(&d->children);
    d->childCount = 0;
    d->windowSize = 0;
    d->initial = nullptr;
    bool ok = true;
    if (s->initial) {
        d->initial = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(s->initialSize), 0));
        if (d->initial) memcpy(d->initial, s->initial, size_t(s->initialSize));
        ok = d->initial != nullptr;
    }
    for (LevChild* e = levFirst(s); ok && e; e = levNext(e)) {
        void* child = reinterpret_cast<void*>(KxSendMsgA3(e->child, KxRM_COPY, p1, 0, nullptr));
        if (!child || !levInsert(copy, child)) {
            KxObjectDelete(child);
            ok = false;
            break;
        }
        auto* added = reinterpret_cast<LevChild*>(d->children.tailpred);
        added->outOffset = e->outOffset;
        added->outTable = e->outTable;
        KxGetAttrs(child, KxRMPA_InputOffsets, &added->inOffsets, KxTAG_END);
    }
    if (ok) return kxWord(copy);
    KxObjectDelete(copy);
    return 0;
}

inline double* levValue(void** frame, int32_t table, int32_t offset) {
    // Offset 0 names no channel (a reference not linked yet).
    if (table < 0 || table > 4 || !frame[table] || (table > 0 && offset <= 0)) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(frame[table]) + offset);
}

void levRunChild(LevChild* e, void** frame, double** childRegs, KxVECTOR* w, int64_t p1, int64_t p2,
                 void** childFrame) {
    double* x = levValue(frame, e->outTable, e->outOffset);
    double* outScalar = nullptr;
    if (e->outSubCount == 1 && e->castFloat && x) {
        outScalar = x + e->outSub;
        w[0] = {*outScalar, *outScalar, *outScalar};
        childRegs[0] = &w[0].x;
    } else if (e->outSubCount >= 1 && x) {
        childRegs[0] = x + e->outSub;
    } else {
        childRegs[0] = &w[0].x;
    }
    bool widened = false;
    for (int32_t i = 0; i < e->inCount; i++) {
        double* in = levValue(frame, e->inTables[i], e->inOffsets[i]);
        if (!in) {
            w[i + 1] = {0, 0, 0};
            childRegs[i + 1] = &w[i + 1].x;
            continue;
        }
        if (e->inSubs[i]) in += e->inSubs[i] - 1;
        if (e->inSubCounts[i] <= 1 && e->castFloat) {
            w[i + 1] = {*in, *in, *in};
            widened = true;
            childRegs[i + 1] = &w[i + 1].x;
        } else {
            childRegs[i + 1] = in;
        }
    }
    KxSendMsgA3(e->child, KxRMPM_EVALUATE, p1, p2, childFrame);
    if (widened && e->changesInputs)
        for (int32_t i = 0; i < e->inCount; i++) {
            if (e->inSubCounts[i] != 1) continue;
            double* in = levValue(frame, e->inTables[i], e->inOffsets[i]);
            if (!in) continue;
            if (e->inSubs[i]) in += e->inSubs[i] - 1;
            *in = w[i + 1].x;
        }
    if (outScalar) *outScalar = w[0].x;
}

int64_t levEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    auto** frame = static_cast<void**>(args);
    if (!(d->phaseMask & (1u << (uint32_t(p1) % 32)))) return 1;
    if (!frame || !frame[0]) return 1;
    auto** regs = static_cast<double**>(frame[0]);
    KxVECTOR localWork[levLocalSlots];
    KxVECTOR* work = nullptr;
    if (d->slotCount) {
        work = d->slotCount < levLocalSlots ? localWork
                                            : static_cast<KxVECTOR*>(KxAllocMem(uint64_t(d->initialSize), 0));
        if (!work) return 0;
        memcpy(work, d->initial, size_t(d->initialSize));
        // A later set of the parameter count must not move the slots into the child window.
        int32_t first =
            d->firstSlot + d->slotCount <= d->windowStart ? d->firstSlot : d->windowStart - d->slotCount;
        for (int32_t k = 0; k < d->slotCount; k++)
            regs[first + k] = &work[k].x;
    }
    if (d->childCount) {
        KxVECTOR localScratch[levLocalSlots];
        KxVECTOR* w = d->windowSize < levLocalSlots
                          ? localScratch
                          : static_cast<KxVECTOR*>(KxAllocMem(uint64_t(d->windowSize) * sizeof(KxVECTOR), 0));
        if (!w) {
            if (work != localWork) KxFreeMem(work);
            return 1;
        }
        double** childRegs = regs + d->windowStart;
        void* childFrame[5] = {childRegs, frame[1], frame[2], frame[3], frame[4]};
        for (LevChild* e = levFirst(d); e; e = levNext(e))
            levRunChild(e, frame, childRegs, w, p1, p2, childFrame);
        if (w != localScratch) KxFreeMem(w);
    }
    int64_t result = 1;
    if (d->evaluateSuper) result = KxInheritA3(cl, obj, KxRMPM_EVALUATE, p1, p2, args);
    if (work != localWork) KxFreeMem(work);
    return result;
}

int64_t levPhaseCheck(void* obj, int64_t p1, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    uint32_t phases = uint32_t(reinterpret_cast<uintptr_t>(args)) & d->phaseMask;
    int32_t limit = 1;
    for (int32_t i = 0; i < 32; i++) {
        if (!(phases & (1u << i))) continue;
        auto clid =
            uint32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASEINDEXTOCLID, 0, 0, KxArgWord(i)));
        if (!clid) continue;
        int32_t tables = 1;
        KxGetClassAttrs(clid, KxPHSYSCA_TableCount, &tables, KxTAG_END);
        if (tables > limit) limit = tables;
    }
    int64_t result = 1;
    const char* offending = nullptr;
    for (LevChild* e = levFirst(d); e; e = levNext(e)) {
        if (!KxSendMsgA3(e->child, KxRMPM_PHASECHECK, p1, 0, KxArgWord(phases))) result = 0;
        if (e->outTable > limit) {
            KxGetAttrs(e->child, KxRMPA_OutputName, &offending, KxTAG_END);
            e->outTable = limit;
            result = 0;
        }
        for (int32_t i = 0; i < e->inCount; i++) {
            if (e->inTables[i] <= limit) continue;
            e->inTables[i] = limit;
            char** names = nullptr;
            KxGetAttrs(e->child, KxRMPA_InputNames, &names, KxTAG_END);
            offending = names ? names[i] : nullptr;
            result = 0;
            break;
        }
    }
    if (!result && offending) {
        const char* text = levLocale && levLocale[0].text ? levLocale[0].text : levTexts[0].text;
        snprintf(levMessage, sizeof levMessage, "%s%s", text, offending);
        if (p1) *reinterpret_cast<char**>(p1) = levMessage;
    }
    return result;
}

int64_t levChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    if (d->publicCount && d->initial) {
        const int32_t* subs = nullptr;
        const double* values = nullptr;
        KxGetAttrs(obj, KxRMPLEVA_PublicAttrSubCounts, &subs, KxRMPLEVA_PublicAttrValues, &values, KxTAG_END);
        for (int32_t a = 0; subs && values && a < d->publicCount; a++) {
            if (subs[a] == 1)
                d->initial[a] = {values[0], values[0], values[0]};
            else
                d->initial[a] = {values[0], values[1], values[2]};
            values += subs[a];
        }
    }
    int64_t result = 1;
    for (LevChild* e = levFirst(d); e; e = levNext(e)) {
        if (!KxSendMsgA3(e->child, KxFRBOM_CHANNELLINK, p1, p2, args)) result = 0;
        KxGetAttrs(e->child, KxRMPA_InputOffsets, &e->inOffsets, KxRMPA_OutputOffset, &e->outOffset,
                   KxTAG_END);
    }
    if (!KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args)) result = 0;
    return result;
}

int64_t levForward(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    for (LevChild* e = levFirst(d); e; e = levNext(e))
        if (!KxSendMsgA3(e->child, method, p1, p2, args)) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t levEnumerate(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    for (LevChild* e = levFirst(levDataOf(obj)); e; e = levNext(e))
        if (!KxSendMsgA3(e->child, method, p1, p2, args)) return 0;
    return 1;
}

int64_t levEnumChannels(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    int64_t set = p2 & d->phaseMask;
    if (!set) return 1;
    for (LevChild* e = levFirst(d); e; e = levNext(e))
        if (!KxSendMsgA3(e->child, method, p1, set, args)) return 0;
    return KxInheritA3(cl, obj, method, p1, set, args);
}

int64_t levPhaseQuery(KxClass* cl, void* obj, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    uint32_t local = 0;
    KxInheritA3(cl, obj, KxFRMSRCM_PHASEQUERY, 0, 0, &local);
    for (LevChild* e = levFirst(d); e; e = levNext(e))
        KxSendMsgA3(e->child, KxFRMSRCM_PHASEQUERY, 0, 0, &local);
    if (args) *static_cast<uint32_t*>(args) |= local & d->phaseMask;
    return 1;
}

int64_t levFilterEnum(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    if (!(uint32_t(reinterpret_cast<uintptr_t>(args)) & d->phaseMask)) return 1;
    return levEnumerate(cl, obj, KxFRMSRCM_FILTERENUM, p1, p2, args);
}

// Registers used from this level's register 0 by its own slots and the nested windows below it.
int32_t levRegisterNeed(LevData* d) {
    int32_t inner = d->windowSize;
    for (LevChild* e = levFirst(d); e; e = levNext(e)) {
        if (!KxObjectIsOfKind(e->child, KxCLID_RMPLEVEL)) continue;
        int32_t need = 0;
        KxGetAttrs(e->child, KxRMPLEVA_RegisterNeed, &need, KxTAG_END);
        if (need > inner) inner = need;
    }
    return d->windowStart + inner;
}

// Checks that every register reference of the children stays inside the live registers: at or above
// register 0 of the material's array (base is this level's register 0 there) and below the child window.
bool levCheckRegisters(LevData* d, int32_t base, int32_t limit) {
    if (base < 0 || base + d->windowStart + d->windowSize > limit) return false;
    auto inside = [&](int32_t offset) {
        if (offset % 8) return false;
        int32_t r = offset / 8;
        return r >= -base && r < d->windowStart;
    };
    for (LevChild* e = levFirst(d); e; e = levNext(e)) {
        if (e->outTable == 0 && e->outSubCount > 0 && !inside(e->outOffset)) return false;
        for (int32_t i = 0; i < e->inCount; i++)
            if (e->inTables[i] == 0 && !inside(e->inOffsets[i])) return false;
        if (KxObjectIsOfKind(e->child, KxCLID_RMPLEVEL) &&
            !levCheckRegisters(levDataOf(e->child), base + d->windowStart, limit))
            return false;
    }
    return true;
}

int64_t levSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    LevData* d = levDataOf(obj);
    int64_t result = 0;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (levApply(d, item, tags)) continue;
        } else {
            int64_t a = item->value;
            switch (item->tag) {
            case KxRMPLEVA_LocalCnt:
                if (a) *reinterpret_cast<int32_t*>(a) = d->localCount;
                continue;
            case KxRMPLEVA_InParamCount:
                if (a) *reinterpret_cast<int32_t*>(a) = d->firstSlot - 1;
                continue;
            case KxRMPLEVA_EvaluateSuper:
            case KxRMPLEVA_PublicAttrCnt:
                if (a) *reinterpret_cast<int32_t*>(a) = 0;
                continue;
            case KxRMPLEVA_LocalVarValues: continue;
            case KxRMPLEVA_Sub:
                if (a) *reinterpret_cast<void**>(a) = d;
                continue;
            case KxRMPLEVA_RegisterNeed:
                if (a) *reinterpret_cast<int32_t*>(a) = levRegisterNeed(d);
                continue;
            default: break;
            }
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t levTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return 0;
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxRMPLEVA_LocalCnt:
    case KxRMPLEVA_PhaseCount:
    case KxRMPLEVA_InParamCount:
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
    case KxRMPLEVA_Phases:
        if (write)
            return kxFrbobTyped(KxFRBOCM_WRITELONGARRAYTAG, p1, kxTagListVal(p2, KxRMPLEVA_PhaseCount), item);
        return kxFrbobReadPaddedLongs(p1, p2, item, kxMaxPhases);
    case KxRMPLEVA_LocalVarValues:
        if (write) {
            if (!item->value) return 1;
            return kxFrbobTyped(KxFRBOCM_WRITEVECTORARRAYTAG, p1, kxTagListVal(p2, KxRMPLEVA_LocalCnt), item);
        }
        return kxFrbobReadPaddedVectors(p1, p2, item, kxMaxLocals);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t levDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return levCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return levDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return levCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return levSetGet(cl, obj, method, args);
    case KxRCM_CLASSFREE:
        if (obj == levClass) {
            KxAppCloseLocale(nullptr, levTexts, 1);
            levClass = nullptr;
        }
        return 0;
    case KxRMPM_EVALUATE: return levEvaluate(cl, obj, p1, p2, args);
    case KxRMPM_PHASECHECK: return levPhaseCheck(obj, p1, args);
    case KxFRLOM_INSERT: return levInsert(obj, args);
    case KxFRLOM_LINK:
    case KxFRLOM_REFRESHIMAGES: return levForward(cl, obj, method, p1, p2, args);
    case KxFRLOM_ENUMERATE: return levEnumerate(cl, obj, method, p1, p2, args);
    case KxFRMSRCM_ENUMOUTPUTCHANNELS:
    case KxFRMSRCM_ENUMINPUTCHANNELS: return levEnumChannels(cl, obj, method, p1, p2, args);
    case KxFRMSRCM_PHASEQUERY: return levPhaseQuery(cl, obj, args);
    case KxFRMSRCM_FILTERENUM: return levFilterEnum(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return levChannelLink(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return levTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

int32_t kxLevelCheckRegisters(void* level, int32_t base, int32_t limit) {
    if (!levClass || !KxObjectIsOfKind(level, KxCLID_RMPLEVEL)) return 0;
    return levCheckRegisters(levDataOf(level), base, limit) ? 1 : 0;
}

KX_API int32_t KxRegisterRMatPropLevelClass(KxApp* app) {
    if (levClass && KxClassFind(KxCLID_RMPLEVEL) == levClass) return 1;
    if (!KxRegisterRMatPropClass(app) || !KxRegisterPhaseSystemClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPLEVEL, levDispatcher,
                                int32_t(sizeof(LevData)), KxRCA_Name, "kxrmplev", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    levClass = cl;
    levLocale = KxAppOpenLocale(app, "kxshade", "kxrmplev", levTexts, 1);
    return 1;
}
