// kxmpproc: level holding the body of a named sub-program with typed parameters and a return value.
#include <cstdio>
#include <cstring>

#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kxmpstmt.h"

namespace {
// One parameter; node.name is its owned name.
struct MPProcParam {
    KxNode node;
    uint16_t number; // 1-based position
    uint16_t type;   // channel class of its kind (430, 431, 432)
    uint32_t pad;
};

constexpr int32_t mpprocNameSize = 256;

struct MPProcData {
    KxList params;
    char callName[mpprocNameSize];
    int32_t ready; // set once the list exists (names are not built before)
    int32_t pad;
};

constexpr int32_t mpprocVersion = 2;
// Longest parameter name a record may hold, terminator included.
constexpr int32_t mpprocMaxStoredName = 0xFFFF;

enum { MPPROC_ClassName, MPPROC_ReturnValue, MPPROC_TextCount };
const char* const mpprocDefaultTexts[MPPROC_TextCount] = {"Procedural Level", "Return value"};
KxStringEntry mpprocTexts[MPPROC_TextCount] = {{"ClassName", const_cast<char*>("Procedural Level"), 0},
                                               {"ReturnValue", const_cast<char*>("Return value"), 0}};
KxApp* mpprocApp = nullptr;
KxMpClassIcon mpprocIcon = {"kxcode/clmpproc", nullptr, {}};

inline MPProcData* mpprocDataOf(KxClass* cl, void* obj) {
    return static_cast<MPProcData*>(KxInstData(cl, obj));
}

inline MPProcParam* mpprocFirst(MPProcData* d) {
    KxNode* n = d->ready ? d->params.head : nullptr;
    return n && n->succ ? reinterpret_cast<MPProcParam*>(n) : nullptr;
}

inline MPProcParam* mpprocNext(MPProcParam* p) {
    KxNode* n = p->node.succ;
    return n && n->succ ? reinterpret_cast<MPProcParam*>(n) : nullptr;
}

int32_t mpprocCount(MPProcData* d) {
    int32_t n = 0;
    for (MPProcParam* p = mpprocFirst(d); p; p = mpprocNext(p))
        n++;
    return n;
}

MPProcParam* mpprocFind(MPProcData* d, const char* name) {
    for (MPProcParam* p = name ? mpprocFirst(d) : nullptr; p; p = mpprocNext(p))
        if (p->node.name && strcmp(p->node.name, name) == 0) return p;
    return nullptr;
}

MPProcParam* mpprocAt(MPProcData* d, int32_t number) {
    for (MPProcParam* p = mpprocFirst(d); p; p = mpprocNext(p))
        if (p->number == number) return p;
    return nullptr;
}

void mpprocRenumber(MPProcData* d) {
    uint16_t n = 1;
    for (MPProcParam* p = mpprocFirst(d); p; p = mpprocNext(p))
        p->number = n++;
}

void mpprocFreeParam(MPProcParam* p) {
    KxStrFree(p->node.name);
    KxFreeMem(p);
}

void mpprocFreeAll(MPProcData* d) {
    if (!d->ready) return;
    while (auto* p = static_cast<MPProcParam*>(KxRemHead(&d->params)))
        mpprocFreeParam(p);
}

MPProcParam* mpprocNewParam(const char* name, uint16_t number, uint16_t type) {
    auto* p = static_cast<MPProcParam*>(KxAllocMem(sizeof(MPProcParam), KxMEMF_CLEAR));
    if (!p) return nullptr;
    p->node.name = KxStrDup(name ? name : "");
    if (!p->node.name) {
        KxFreeMem(p);
        return nullptr;
    }
    p->number = number;
    p->type = type;
    return p;
}

void mpprocSetCallName(MPProcData* d, const char* name) {
    KxStrCpy(d->callName, name ? name : "", mpprocNameSize);
}

// ---- generated names ----

int64_t mpprocUpdateName(KxClass* cl, void* obj) {
    MPProcData* d = mpprocDataOf(cl, obj);
    int32_t custom = 0;
    KxGetAttrs(obj, KxMATPRPA_HasCustomName, &custom, KxTAG_END);
    if (custom || !d->ready) return 1;
    char text[mpprocNameSize];
    size_t used = size_t(snprintf(text, sizeof text, "%s(", d->callName));
    for (MPProcParam* p = mpprocFirst(d); p && used < sizeof text; p = mpprocNext(p))
        used += size_t(snprintf(text + used, sizeof text - used, "%s%s", p == mpprocFirst(d) ? "" : ", ",
                                p->node.name ? p->node.name : ""));
    if (used < sizeof text) used += size_t(snprintf(text + used, sizeof text - used, ")"));
    const char* tip = nullptr;
    KxGetAttrs(obj, KxMATPRPA_Tip, &tip, KxTAG_END);
    if (tip && tip[0] && used < sizeof text) snprintf(text + used, sizeof text - used, " %s", tip);
    KxInherit(cl, obj, KxRM_SET, KxRA_Name, text, KxMATPRPA_HasCustomName, 0, KxTAG_END);
    return 1;
}

// The procedure and every statement inside it, at any depth, rebuild their names.
void mpprocUpdateNames(KxClass* cl, void* obj) {
    mpprocUpdateName(cl, obj);
    KxSendMsg3(obj, KxMATPRPM_VISIT, obj, KxMATPRPM_UPDATECHILDRENCALLBACK);
}

int64_t mpprocUpdateChild(void* obj, int64_t p1) {
    auto* node = reinterpret_cast<void*>(p1);
    if (node && node != obj) KxSendMsgA3(node, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    return 1;
}

// ---- parameters ----

int64_t mpprocEnumParameters(MPProcData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    if (!target) return 0;
    for (MPProcParam* p = mpprocFirst(d); p; p = mpprocNext(p))
        if (!KxSendMsgA3(target, uint32_t(p2), reinterpret_cast<intptr_t>(p->node.name), p->number, args)) return 0;
    return 1;
}

int64_t mpprocNewParameter(KxClass* cl, void* obj, MPProcData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto type = uint16_t(reinterpret_cast<intptr_t>(args));
    MPProcParam* p = mpprocNewParam(reinterpret_cast<const char*>(p1), 0, type);
    if (!p) return 0;
    int32_t count = mpprocCount(d);
    if (p2 == 1) {
        KxAddHead(&d->params, p);
    } else if (p2 >= 2 && p2 - 1 <= count) {
        KxInsert(&d->params, p, mpprocAt(d, int32_t(p2 - 1)));
    } else {
        KxAddTail(&d->params, p);
    }
    mpprocRenumber(d);
    mpprocUpdateNames(cl, obj);
    KxTagItem notice[] = {{KxMPPROCM_NEWPARAMETER, 0, reinterpret_cast<intptr_t>(p)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxMM_CHANGED, KxMPPROCM_NEWPARAMETER, reinterpret_cast<intptr_t>(p), notice);
    return p->number;
}

int64_t mpprocDelParameter(KxClass* cl, void* obj, MPProcData* d, KxMsgArgs args) {
    MPProcParam* p = mpprocFind(d, static_cast<const char*>(args));
    if (!p) return 0;
    KxRemove(p);
    mpprocFreeParam(p);
    mpprocRenumber(d);
    mpprocUpdateNames(cl, obj);
    kxMpChanged(obj, KxMPPROCA_Parameters, 0);
    return 1;
}

int64_t mpprocRenameParameter(KxClass* cl, void* obj, MPProcData* d, int64_t p1, KxMsgArgs args) {
    MPProcParam* p = mpprocFind(d, reinterpret_cast<const char*>(p1));
    if (!p) return 0;
    char* copy = KxStrDup(args ? static_cast<const char*>(args) : "");
    if (!copy) return 0;
    KxStrFree(p->node.name);
    p->node.name = copy;
    mpprocUpdateNames(cl, obj);
    kxMpChanged(obj, KxMPPROCA_Parameters, 0);
    return p->number;
}

int64_t mpprocSetParameterType(void* obj, MPProcData* d, int64_t p1, KxMsgArgs args) {
    MPProcParam* p = mpprocFind(d, reinterpret_cast<const char*>(p1));
    if (!p) return 0;
    p->type = uint16_t(reinterpret_cast<intptr_t>(args));
    kxMpChanged(obj, KxMPPROCA_Parameters, 0);
    return p->number;
}

int64_t mpprocGetParameterType(MPProcData* d, KxMsgArgs args) {
    MPProcParam* p = mpprocFind(d, static_cast<const char*>(args));
    return p ? p->type : 0;
}

// ---- stack items and channel names ----

int64_t mpprocEnumStackItems(KxClass* cl, void* obj, MPProcData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t depth = tags ? KxTagVal(tags, KxMPLEVA_StackCallDepth, 0) : 0;
    int64_t hook = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    auto item = [&](const char* name, int32_t number, int32_t channel) {
        KxTagItem t[] = {{KxMPLEVA_StackCallDepth, 0, depth},
                         {KxMATPRPA_OutputType, 0, 0},
                         {KxMATPRPA_OutputChannel, 0, channel},
                         {KxMATPRPA_OutputIdentifier, 0, number},
                         {KxRA_HookData, 0, hook},
                         {KxTAG_END, 0, 0}};
        return KxSendMsgA3(target, uint32_t(p2), reinterpret_cast<intptr_t>(name), number, t) != 0;
    };
    if (!target) return 0;
    if (!item("Return value", 0, int32_t(KxCLID_VECTORCHANNEL))) return 0;
    for (MPProcParam* p = mpprocFirst(d); p; p = mpprocNext(p))
        if (!item(p->node.name, p->number, p->type)) return 0;
    return KxInheritA3(cl, obj, KxMPLEVM_ENUMSTACKITEMS, p1, p2, args);
}

// Appends "." and the s-th sub-channel name of the channel class, when it has one.
void mpprocAppendSub(char* buf, size_t size, int32_t clid, int32_t s) {
    if (s <= 0 || clid == 0 || !KxClassFind(uint32_t(clid))) return;
    int32_t count = 0;
    const char* const* names = nullptr;
    KxGetClassAttrs(uint32_t(clid), KxCHCA_SubCount, &count, KxCHCA_SubNames, &names, KxTAG_END);
    if (!names || s > count || !names[s - 1]) return;
    size_t used = strlen(buf);
    if (used < size) snprintf(buf + used, size - used, ".%s", names[s - 1]);
}

int64_t mpprocGetChannelName(KxClass* cl, void* obj, MPProcData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* buf = reinterpret_cast<char*>(p1);
    auto* tags = static_cast<KxTagItem*>(args);
    if (!buf || !tags || KxTagVal(tags, KxMATPRPA_ChannelType, -1) != MATPRP_REF_PARAM)
        return KxInheritA3(cl, obj, KxMATPRPM_GETCHANNELNAME, p1, p2, args);
    auto id = uint32_t(KxTagVal(tags, KxMATPRPA_ChannelIdentifier, 0));
    if ((id >> 16) != 0xFFFFu) return KxInheritA3(cl, obj, KxMATPRPM_GETCHANNELNAME, p1, p2, args);
    int32_t n = int32_t(id & 0xFFFFu);
    auto sub = int32_t(KxTagVal(tags, KxMATPRPA_ChannelSubIndex, 0));
    if (n == 0) {
        snprintf(buf, mpprocNameSize, "%s", mpprocTexts[MPPROC_ReturnValue].text);
        mpprocAppendSub(buf, mpprocNameSize, int32_t(KxTagVal(tags, KxMATPRPA_ChannelClid, 0)), sub);
        return 1;
    }
    MPProcParam* p = mpprocAt(d, n);
    if (!p) {
        buf[0] = 0;
        return 0;
    }
    snprintf(buf, mpprocNameSize, "%s", p->node.name ? p->node.name : "");
    mpprocAppendSub(buf, mpprocNameSize, p->type, sub);
    return 1;
}

// ---- attributes ----

int64_t mpprocSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPProcData* d = mpprocDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxMPPROCA_Parameters: break;
        case KxMPPROCA_CallName:
            mpprocSetCallName(d, reinterpret_cast<const char*>(item->value));
            mpprocUpdateName(cl, obj);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpprocGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPProcData* d = mpprocDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPPROCA_Parameters: *static_cast<KxList**>(a) = &d->params; break;
        case KxMPPROCA_CallName: *static_cast<const char**>(a) = d->callName; break;
        case KxMPPROCA_StackParamCount: *static_cast<int32_t*>(a) = mpprocCount(d); break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpprocTexts[MPPROC_ClassName].text; break;
        case KxMATPRPA_RenderLibraryBaseClid: *static_cast<int32_t*>(a) = int32_t(KxCLID_RMPLEVEL); break;
        case KxMPLEVA_StackTotalCount: {
            int32_t total = 0;
            KxInherit(cl, obj, KxRM_GET, KxMPLEVA_StackTotalCount, &total, KxTAG_END);
            *static_cast<int32_t*>(a) = total + mpprocCount(d);
            break;
        }
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpprocIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpprocCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    MPProcData* d = mpprocDataOf(cl, created);
    KxNewList(&d->params);
    d->ready = 1;
    mpprocSetCallName(d, "Procedure");
    auto* tags = static_cast<KxTagItem*>(args);
    if (KxTagItem* name = tags ? KxTagFind(KxMPPROCA_CallName, tags) : nullptr)
        mpprocSetCallName(d, reinterpret_cast<const char*>(name->value));
    mpprocUpdateName(cl, created);
    return reinterpret_cast<intptr_t>(created);
}

int64_t mpprocDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    mpprocFreeAll(mpprocDataOf(cl, obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t mpprocCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    MPProcData* c = mpprocDataOf(cl, copy);
    KxNewList(&c->params); // the byte copy still points at the source's parameters
    c->ready = 1;
    for (MPProcParam* p = mpprocFirst(mpprocDataOf(cl, obj)); p; p = mpprocNext(p)) {
        MPProcParam* q = mpprocNewParam(p->node.name, p->number, p->type);
        if (!q) {
            KxObjectDelete(copy);
            return 0;
        }
        KxAddTail(&c->params, q);
    }
    return reinterpret_cast<intptr_t>(copy);
}

// ---- file record ----

int64_t mpprocWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpproc", __LINE__, 0, "kxmpproc (%u): write without a file object", KxCLID_MPPROCEDURE);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPProcData* d = mpprocDataOf(cl, obj);
    for (MPProcParam* p = mpprocFirst(d); p; p = mpprocNext(p)) {
        const char* name = p->node.name ? p->node.name : "";
        size_t length = strlen(name) + 1;
        if (length > size_t(mpprocMaxStoredName))
            KX_FAIL("kxmpproc", __LINE__, 0, "kxmpproc (%u): parameter name of %zu bytes is too long to store",
                    KxCLID_MPPROCEDURE, length);
        if (!kxMpWriteWord(f, 1) || !kxMpWriteWord(f, p->number) || !kxMpWriteWord(f, int32_t(length)) ||
            !kxMpWriteBytes(f, name, int32_t(length)) || !kxMpWriteWord(f, p->type))
            return 0;
    }
    if (!kxMpWriteWord(f, 0) || !kxMpWriteStr(f, d->callName)) return 0;
    return 1;
}

// A stored name is at most what the stream still holds and must end in its zero byte.
MPProcParam* mpprocReadParam(void* f) {
    int16_t number = 0, length = 0, type = 0;
    if (!kxMpReadWord(f, &number) || !kxMpReadWord(f, &length)) return nullptr;
    auto size = int32_t(uint16_t(length));
    if (size < 1 || !kxMpFits(f, size)) {
        KxErrPos("kxmpproc", __LINE__);
        Kx_Error("kxmpproc (%u): parameter name of %d bytes does not fit the record", KxCLID_MPPROCEDURE, size);
        return nullptr;
    }
    auto* name = static_cast<char*>(KxAllocMem(uint64_t(size), KxMEMF_CLEAR));
    if (!name) return nullptr;
    MPProcParam* p = nullptr;
    if (kxMpReadBytes(f, name, size)) {
        if (name[size - 1] != 0) {
            KxErrPos("kxmpproc", __LINE__);
            Kx_Error("kxmpproc (%u): parameter name is not zero-terminated", KxCLID_MPPROCEDURE);
        } else if (kxMpReadWord(f, &type)) {
            p = mpprocNewParam(name, uint16_t(number), uint16_t(type));
        }
    }
    KxFreeMem(name);
    return p;
}

int64_t mpprocRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpproc", __LINE__, 0, "kxmpproc (%u): read without a file object", KxCLID_MPPROCEDURE);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPProcData* d = mpprocDataOf(cl, obj);
    KxVersionForClid(int32_t(KxCLID_MPPROCEDURE), static_cast<KxTagItem*>(args)); // one layout for all versions
    mpprocFreeAll(d);
    if (!d->ready) {
        KxNewList(&d->params);
        d->ready = 1;
    }
    for (;;) {
        int16_t marker = 0;
        if (!kxMpReadWord(f, &marker)) return 0;
        if (marker == 0) break;
        MPProcParam* p = mpprocReadParam(f);
        if (!p) return 0;
        KxAddTail(&d->params, p);
    }
    char name[mpprocNameSize];
    if (!kxMpReadStr(f, name, mpprocNameSize))
        KX_FAIL("kxmpproc", __LINE__, 0, "kxmpproc (%u): procedure name cut short", KxCLID_MPPROCEDURE);
    mpprocSetCallName(d, name);
    return 1;
}

// ---- render twin ----

int64_t mpprocBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPProcData* d = mpprocDataOf(cl, obj);
    KxTagItem tags[] = {{KxRMPLEVA_InParamCount, 0, mpprocCount(d)},
                        {KxRA_Name, 0, reinterpret_cast<intptr_t>(d->callName)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPLEVEL), tags);
}

// ---- class messages ----

int64_t mpprocGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowGeneral: *a = 1; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpprocClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpprocApp, mpprocTexts, mpprocDefaultTexts, MPPROC_TextCount);
        mpprocIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpprocFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpprocIcon);
    return 1;
}

int64_t mpprocDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpprocCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpprocGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpprocClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpprocFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    MPProcData* d = mpprocDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return mpprocDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mpprocSet(cl, obj, args);
    case KxRM_GET: return mpprocGet(cl, obj, args);
    case KxRM_READ: return mpprocRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpprocWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return mpprocCopy(cl, obj, p1, p2, args);
    case KxMPPROCM_ENUMPARAMETERS: return mpprocEnumParameters(d, p1, p2, args);
    case KxMPPROCM_NEWPARAMETER: return mpprocNewParameter(cl, obj, d, p1, p2, args);
    case KxMPPROCM_DELPARAMETER: return mpprocDelParameter(cl, obj, d, args);
    case KxMPPROCM_RENAMEPARAMETER: return mpprocRenameParameter(cl, obj, d, p1, args);
    case KxMPPROCM_SETPARAMETERTYPE: return mpprocSetParameterType(obj, d, p1, args);
    case KxMPPROCM_GETPARAMETERTYPE: return mpprocGetParameterType(d, args);
    case KxMATPRPM_UPDATECHILDRENCALLBACK: return mpprocUpdateChild(obj, p1);
    case KxMPLEVM_ENUMSTACKITEMS: return mpprocEnumStackItems(cl, obj, d, p1, p2, args);
    case KxMATPRPM_GETCHANNELNAME: return mpprocGetChannelName(cl, obj, d, p1, p2, args);
    case KxMATPRPM_UPDATENAME: return mpprocUpdateName(cl, obj);
    case KxMATPRPM_BEGINEXPORT: return mpprocBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPProcedureClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPPROCEDURE)) return 1;
    if (!KxRegisterMPLevelClass(app)) return 0;
    mpprocApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpproc", mpprocTexts, MPPROC_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), KxCLID_MPPROCEDURE, mpprocDispatcher,
                                int32_t(sizeof(MPProcData)), KxRCA_Version, mpprocVersion, KxRCA_Name, "kxmpproc",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                mpprocTexts[MPPROC_ClassName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpprocTexts, mpprocDefaultTexts, MPPROC_TextCount);
        KX_FAIL("kxmpproc", __LINE__, 0, "kxmpproc: cannot create class %u with superclass %u", KxCLID_MPPROCEDURE,
                KxCLID_MPLEVEL);
    }
    return 1;
}
