// kxmpoper: arithmetic statement applying one of 41 fixed operations to its inputs.
#include <cstring>

#include "kx/kxoops.h"
#include "kx/kxiff.h"
#include "kxmpstmt.h"

namespace {
struct MPOperData {
    int32_t operation; // code 0..40
    int32_t operands;  // inputs the current operation takes
};

constexpr int32_t mpoperCodeCount = 41;

// Names by code.
const char* const mpoperNamesByCode[mpoperCodeCount] = {"add",
                                                        "cross product",
                                                        "divide",
                                                        "dot product",
                                                        "max",
                                                        "min",
                                                        "multiply",
                                                        "power",
                                                        "sin",
                                                        "sqrt",
                                                        "subtract",
                                                        "tangent",
                                                        "1-(1-p1)(1-p2)",
                                                        "modulo",
                                                        "negate",
                                                        "abs. value",
                                                        "length",
                                                        "logarithm",
                                                        "cos",
                                                        "cotangent",
                                                        "arc sin",
                                                        "arc cos",
                                                        "arc tan",
                                                        "exponent",
                                                        "normalize",
                                                        "arc cot",
                                                        "floor",
                                                        "ceiling",
                                                        "round",
                                                        "(x,y,z)->xyz",
                                                        "1-p1",
                                                        "(1-p1)*p2+p1*p3",
                                                        "(p1+p2)/2",
                                                        "polar",
                                                        "modulo by 1",
                                                        "(x,y,z)->(x+y+z)/3",
                                                        "invert",
                                                        "refract",
                                                        "reflect",
                                                        "sign",
                                                        "faceforward"};

// Menu order: the names alphabetically, the six formulas last.
const int32_t mpoperMenuCodes[mpoperCodeCount] = {15, 0,  21, 25, 20, 22, 27, 18, 19, 1,  2,  3,  23, 40,
                                                  26, 36, 16, 17, 4,  5,  13, 34, 6,  14, 24, 33, 7,  38,
                                                  37, 28, 39, 8,  9,  10, 11, 12, 29, 30, 31, 32, 35};
const char* mpoperMenuNames[mpoperCodeCount + 1] = {};

constexpr int32_t MPOPER_ADD = 0;
constexpr int32_t MPOPER_REFRACT = 37;
constexpr int32_t MPOPER_REFLECT = 38;
constexpr int32_t MPOPER_FACEFORWARD = 40;

KxTagDescr mpoperDescr[] = {{"Operation", KxMPOPERA_Operation, 21, 2, 0, 0, 0, 0, 0}, {}};

enum { MPOPER_OperationName, MPOPER_TextCount };
const char* const mpoperDefaultTexts[MPOPER_TextCount] = {"Operation"};
KxStringEntry mpoperTexts[MPOPER_TextCount] = {{"OperationName", const_cast<char*>("Operation"), 0}};
KxApp* mpoperApp = nullptr;
KxMpClassIcon mpoperIcon = {"kxcode/clmpoper", nullptr, {}};

inline MPOperData* mpoperDataOf(KxClass* cl, void* obj) {
    return static_cast<MPOperData*>(KxInstData(cl, obj));
}

int32_t mpoperOperandCount(int32_t code) {
    switch (code) {
    case 31: return 3;
    case 37: return 4;
    case 8:
    case 9:
    case 11:
    case 39: return 1;
    default: return (code >= 14 && code <= 30) || (code >= 33 && code <= 36) ? 1 : 2;
    }
}

const char* mpoperName(int32_t code) {
    return code >= 0 && code < mpoperCodeCount ? mpoperNamesByCode[code] : nullptr;
}

const char* mpoperClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name;
}

// Fixed inputs (and for refract and reflect the output) of the operations that read render channels.
void mpoperSetChannelDefaults(void* obj, int32_t code, int32_t n) {
    uint32_t channels[4] = {};
    int32_t types[4] = {1, 1, 1, 1};
    uint32_t output = 0;
    switch (code) {
    case MPOPER_REFRACT:
        channels[0] = KxCLID_OPTHICKCHANNEL;
        channels[1] = KxCLID_OPTHICKCHANNEL;
        channels[2] = KxCLID_RAYCHANNEL;
        channels[3] = KxCLID_BUMPEDNORMALCHANNEL;
        types[1] = 2;
        output = KxCLID_REFRRAYCHANNEL;
        break;
    case MPOPER_REFLECT:
        channels[0] = KxCLID_RAYCHANNEL;
        channels[1] = KxCLID_BUMPEDNORMALCHANNEL;
        output = KxCLID_REFLRAYCHANNEL;
        break;
    case MPOPER_FACEFORWARD:
        channels[0] = KxCLID_BUMPEDNORMALCHANNEL;
        channels[1] = KxCLID_RAYCHANNEL;
        break;
    default: return;
    }
    int32_t chans[4], ids[4] = {};
    const char* names[4] = {};
    for (int32_t i = 0; i < n && i < 4; i++) {
        chans[i] = int32_t(channels[i]);
        names[i] = mpoperClassName(channels[i]);
    }
    KxTagItem inputs[] = {{KxMATPRPA_InputChannels, 0, reinterpret_cast<intptr_t>(chans)},
                          {KxMATPRPA_InputTypes, 0, reinterpret_cast<intptr_t>(types)},
                          {KxMATPRPA_InputIdentifiers, 0, reinterpret_cast<intptr_t>(ids)},
                          {KxMATPRPA_InputNames, 0, reinterpret_cast<intptr_t>(names)},
                          {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMATPRPM_SETINPUTS, 0, 0, inputs);
    if (!output) return;
    KxTagItem out[] = {{KxMATPRPA_OutputChannel, 0, int64_t(output)},
                       {KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(mpoperClassName(output))},
                       {KxMATPRPA_OutputType, 0, 1},
                       {KxMATPRPA_OutputIdentifier, 0, 0},
                       {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMATPRPM_SETOUTPUT, 0, 0, out);
}

void mpoperSetOperation(void* obj, MPOperData* d, int32_t code, bool creating) {
    d->operation = code;
    int32_t n = mpoperOperandCount(code);
    if (n != d->operands) {
        KxSetAttrs(obj, KxMATPRPA_InputChannelCount, n, KxTAG_END);
        mpoperSetChannelDefaults(obj, code, n);
        d->operands = n;
    }
    if (!creating) kxMpChanged(obj, KxMPOPERA_Operation, code);
    KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
}

// ---- attributes ----

int64_t mpoperSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPOperData* d = mpoperDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMPOPERA_Operation) {
            mpoperSetOperation(obj, d, int32_t(item->value), false);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mpoperGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPOperData* d = mpoperDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPOPERA_Operation: *static_cast<int32_t*>(a) = d->operation; break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpoperName(d->operation); break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpoperIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpoperCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem ahead[] = {{KxMATPRPA_InputChannelCount, 0, 2},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    MPOperData* d = mpoperDataOf(cl, created);
    d->operation = MPOPER_ADD;
    d->operands = 2;
    if (KxTagItem* op = tags ? KxTagFind(KxMPOPERA_Operation, tags) : nullptr)
        mpoperSetOperation(created, d, int32_t(op->value), true);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mpoperWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f)
        KX_FAIL("kxmpoper", __LINE__, 0, "kxmpoper (%u): write without a file object", KxCLID_MPOPERATION);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return kxMpWriteLong(f, mpoperDataOf(cl, obj)->operation) ? 1 : 0;
}

int64_t mpoperRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpoper", __LINE__, 0, "kxmpoper (%u): read without a file object", KxCLID_MPOPERATION);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPOperData* d = mpoperDataOf(cl, obj);
    if (!kxMpReadLong(f, &d->operation)) return 0;
    int32_t n = 0;
    KxGetAttrs(obj, KxMATPRPA_InputChannelCount, &n, KxTAG_END);
    d->operands = n;
    return 1;
}

// ---- render twin ----

int64_t mpoperBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxRMPOPEA_Operation, 0, mpoperDataOf(cl, obj)->operation},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPOPERATION), tags);
}

// ---- class messages ----

int64_t mpoperGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPOPERCA_Codes: *static_cast<const int32_t**>(a) = mpoperMenuCodes; break;
        case KxMPOPERCA_Names: *static_cast<const char* const**>(a) = mpoperMenuNames; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpoperClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpoperApp, mpoperTexts, mpoperDefaultTexts, MPOPER_TextCount);
        mpoperIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpoperFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpoperIcon);
    return 1;
}

int64_t mpoperDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpoperCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpoperGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpoperClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpoperFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool described = false;
    int64_t answer = KxTagDescrAnswer(cl, obj, method, p1, p2, args, mpoperDescr, &described);
    if (described) return answer;
    switch (method) {
    case KxRM_SET: return mpoperSet(cl, obj, args);
    case KxRM_GET: return mpoperGet(cl, obj, args);
    case KxRM_READ: return mpoperRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpoperWrite(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpoperBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPOperationClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPOPERATION)) return 1;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPropOperationClass(app)) return 0;
    mpoperApp = app;
    for (int32_t i = 0; i < mpoperCodeCount; i++)
        mpoperMenuNames[i] = mpoperNamesByCode[mpoperMenuCodes[i]];
    KxAppOpenLocale(app, "kxcode", "kxmpoper", mpoperTexts, MPOPER_TextCount);
    KxClass* cl = KxClassCreate(
        int32_t(KxCLID_MATPROP), KxCLID_MPOPERATION, mpoperDispatcher, int32_t(sizeof(MPOperData)),
        KxRCA_Name, "kxmpoper", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
        mpoperTexts[MPOPER_OperationName].text, KxRCA_Generation, 1, KxRCA_Version, 3, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpoperTexts, mpoperDefaultTexts, MPOPER_TextCount);
        KX_FAIL("kxmpoper", __LINE__, 0, "kxmpoper: cannot create class %u with superclass %u",
                KxCLID_MPOPERATION, KxCLID_MATPROP);
    }
    return 1;
}
