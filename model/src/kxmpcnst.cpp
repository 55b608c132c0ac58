// kxmpcnst: statement writing a fixed value (an integer, a number, a colour or a vector) into its output.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxcolor.h"
#include "kx/kxfrioids.h"
#include "kx/kxmath.h"
#include "kxmpstmt.h"

namespace {
struct MPConstData {
    union {
        int32_t i;
        double d[4];
    } value;
    char text[40]; // textual form, written when the node's word is asked for
};

// Kernel type codes a constant can hold.
constexpr int32_t MPCNST_INT = 1;
constexpr int32_t MPCNST_DOUBLE = 2;
constexpr int32_t MPCNST_DOUBLE4 = 6;
constexpr int32_t MPCNST_COLOR = 8;
constexpr int32_t MPCNST_VECTOR = 10;

// The list node a description list holds for this class: the node's own copy of the table.
struct MPConstDescrNode {
    KxNode node;
    KxTagDescr* table;
};

const KxTagDescr mpcnstDescr[] = {{"Constant", KxMPCA_Constant, 1, 2, 0, 0, 0, 0, 0}, {}};
constexpr int32_t mpcnstDescrRows = 1;

enum { MPCNST_ClassName, MPCNST_TextCount };
const char* const mpcnstDefaultTexts[MPCNST_TextCount] = {"Constant"};
KxStringEntry mpcnstTexts[MPCNST_TextCount] = {{"ClassName", const_cast<char*>("Constant"), 0}};
KxApp* mpcnstApp = nullptr;
KxMpClassIcon mpcnstIcon = {"kxcode/clmpcnst", nullptr, {}};

inline MPConstData* mpcnstDataOf(KxClass* cl, void* obj) {
    return static_cast<MPConstData*>(KxInstData(cl, obj));
}

inline bool mpcnstIsTriple(int32_t t) {
    return t == MPCNST_COLOR || t == MPCNST_VECTOR;
}

// The node's output value type T: one double for a single component, else the channel class's type.
int32_t mpcnstType(void* obj) {
    int32_t sub = 0, channel = 0;
    KxGetAttrs(obj, KxMATPRPA_OutputSubIndex, &sub, KxMATPRPA_OutputChannel, &channel, KxTAG_END);
    if (sub != 0) return MPCNST_DOUBLE;
    if (channel == 0 || !KxClassFind(uint32_t(channel))) return 0;
    int32_t type = 0;
    KxGetClassAttrs(uint32_t(channel), KxCHCA_Type, &type, KxTAG_END);
    return type;
}

// Toward zero, kept within the integer's range.
int32_t mpcnstTruncate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(v);
}

// ---- value views ----

void mpcnstStore(MPConstData* d, int32_t t, uint32_t tag, int64_t value) {
    auto* p = reinterpret_cast<const double*>(value);
    if (tag == KxMPCA_Constant && t == MPCNST_INT) {
        d->value.i = int32_t(value);
        return;
    }
    if (!p || (t != MPCNST_INT && t != MPCNST_DOUBLE && t != MPCNST_DOUBLE4 && !mpcnstIsTriple(t))) return;
    if (t == MPCNST_INT) {
        d->value.i = mpcnstTruncate(p[0]);
        return;
    }
    if (t == MPCNST_DOUBLE) {
        d->value.d[0] = p[0];
        return;
    }
    switch (tag) {
    case KxMPCA_Constant: memcpy(d->value.d, p, sizeof(double) * (t == MPCNST_DOUBLE4 ? 4 : 3)); break;
    case KxMPCA_Float: d->value.d[0] = d->value.d[1] = d->value.d[2] = p[0]; break;
    case KxMPCA_Vector: memcpy(d->value.d, p, sizeof(double) * 3); break;
    case KxMPCA_Vector4: memcpy(d->value.d, p, sizeof(double) * (t == MPCNST_DOUBLE4 ? 4 : 3)); break;
    default: break;
    }
}

void mpcnstAnswer(const MPConstData* d, int32_t t, uint32_t tag, void* a) {
    double one = t == MPCNST_INT ? double(d->value.i) : d->value.d[0];
    auto* out = static_cast<double*>(a);
    if (t == MPCNST_INT || t == MPCNST_DOUBLE) {
        switch (tag) {
        case KxMPCA_Constant:
            if (t == MPCNST_INT)
                *static_cast<int32_t*>(a) = d->value.i;
            else
                out[0] = one;
            break;
        case KxMPCA_Float: out[0] = one; break;
        case KxMPCA_Vector: out[0] = out[1] = out[2] = one; break;
        case KxMPCA_Vector4:
            out[0] = out[1] = out[2] = one;
            out[3] = 1.0;
            break;
        default: break;
        }
        return;
    }
    if (t != MPCNST_DOUBLE4 && !mpcnstIsTriple(t)) return;
    switch (tag) {
    case KxMPCA_Constant: memcpy(out, d->value.d, sizeof(double) * (t == MPCNST_DOUBLE4 ? 4 : 3)); break;
    case KxMPCA_Float: out[0] = d->value.d[0]; break;
    case KxMPCA_Vector: memcpy(out, d->value.d, sizeof(double) * 3); break;
    case KxMPCA_Vector4:
        memcpy(out, d->value.d, sizeof(double) * 4);
        if (t != MPCNST_DOUBLE4) out[3] = 1.0;
        break;
    default: break;
    }
}

inline bool mpcnstIsValueTag(uint32_t tag) {
    return tag == KxMPCA_Constant || tag == KxMPCA_Float || tag == KxMPCA_Vector || tag == KxMPCA_Vector4;
}

const char* mpcnstText(void* obj, MPConstData* d) {
    int32_t t = mpcnstType(obj), sub = 0;
    KxGetAttrs(obj, KxMATPRPA_OutputSubIndex, &sub, KxTAG_END);
    const char* word = mpcnstTexts[MPCNST_ClassName].text;
    if (mpcnstIsTriple(t) && sub == 0)
        snprintf(d->text, sizeof d->text, "%s(%.3g, %.3g, %.3g)", word, d->value.d[0], d->value.d[1], d->value.d[2]);
    else
        snprintf(d->text, sizeof d->text, "%s(%.4g)", word, t == MPCNST_INT ? double(d->value.i) : d->value.d[0]);
    return d->text;
}

// ---- attributes ----

int64_t mpcnstSetTags(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    MPConstData* d = mpcnstDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!mpcnstIsValueTag(item->tag)) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        int32_t t = mpcnstType(obj);
        KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, item->tag, KxTTA_AniTagType, t, KxTAG_END);
        mpcnstStore(d, t, item->tag, item->value);
        if (!creating) kxMpChanged(obj, item->tag, item->value);
        KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(KxMPCA_Constant));
    }
    return result;
}

int64_t mpcnstGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPConstData* d = mpcnstDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        if (a && mpcnstIsValueTag(item->tag)) {
            mpcnstAnswer(d, mpcnstType(obj), item->tag, a);
            continue;
        }
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpcnstText(obj, d); break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpcnstIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpcnstCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem ahead[] = {{KxMATPRPA_InputChannelCount, 0, 0},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    mpcnstSetTags(cl, created, tags, true);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mpcnstWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpcnst", __LINE__, 0, "kxmpcnst (%u): write without a file object", KxCLID_MPCONSTANT);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPConstData* d = mpcnstDataOf(cl, obj);
    switch (mpcnstType(obj)) {
    case MPCNST_INT: return kxMpWriteLong(f, d->value.i) ? 1 : 0;
    case MPCNST_DOUBLE: return kxMpWriteFloat(f, d->value.d[0]) ? 1 : 0;
    case MPCNST_DOUBLE4: return KxColorWrite(reinterpret_cast<const KxFLOATCOLOR*>(d->value.d), f) ? 1 : 0;
    case MPCNST_COLOR: return KxColor3Write(reinterpret_cast<const KxFLOATCOLOR3*>(d->value.d), f) ? 1 : 0;
    case MPCNST_VECTOR: return KxVectorWrite(reinterpret_cast<const KxVECTOR*>(d->value.d), f) ? 1 : 0;
    default: return 1;
    }
}

// The value's size follows the output channel read just before it. When the stored channel class is
// not registered here (the node base then puts the colour channel in its place), that size is unknown:
// the read fails rather than go on at a guessed position.
int64_t mpcnstRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpcnst", __LINE__, 0, "kxmpcnst (%u): read without a file object", KxCLID_MPCONSTANT);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPConstData* d = mpcnstDataOf(cl, obj);
    KxMatPropData* base = KxMatPropOf(obj);
    if (base && base->outputSubIndex == 0 &&
        (base->outputLost || !KxClassFind(uint32_t(base->outputChannel))))
        KX_FAIL("kxmpcnst", __LINE__, 0,
                "kxmpcnst (%u): the constant's output channel class is not installed; the size of its stored "
                "value is unknown",
                KxCLID_MPCONSTANT);
    switch (mpcnstType(obj)) {
    case MPCNST_INT: return kxMpReadLong(f, &d->value.i) ? 1 : 0;
    case MPCNST_DOUBLE: return kxMpReadFloat(f, &d->value.d[0]) ? 1 : 0;
    case MPCNST_DOUBLE4: return KxColorRead(reinterpret_cast<KxFLOATCOLOR*>(d->value.d), f) ? 1 : 0;
    case MPCNST_COLOR: return KxColor3Read(reinterpret_cast<KxFLOATCOLOR3*>(d->value.d), f) ? 1 : 0;
    case MPCNST_VECTOR: return KxVectorRead(reinterpret_cast<KxVECTOR*>(d->value.d), f) ? 1 : 0;
    default: return 1;
    }
}

// ---- description ----

int64_t mpcnstMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    auto* node = list ? static_cast<MPConstDescrNode*>(KxAllocMem(sizeof(MPConstDescrNode), KxMEMF_CLEAR)) : nullptr;
    auto* table = node ? static_cast<KxTagDescr*>(KxAllocMem(sizeof(mpcnstDescr), KxMEMF_CLEAR)) : nullptr;
    if (node && !table) {
        KxFreeMem(node);
        node = nullptr;
    }
    if (node) {
        memcpy(table, mpcnstDescr, sizeof(KxTagDescr) * mpcnstDescrRows);
        table[0].type = uint32_t(mpcnstType(obj));
        node->table = table;
        KxAddTail(list, node);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t mpcnstFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list && list->head && list->head->succ) {
        auto* node = static_cast<MPConstDescrNode*>(KxRemHead(list));
        KxFreeMem(node->table);
        KxFreeMem(node);
    }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t mpcnstNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(p1) != KxMPCA_Constant || !args) return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, 0, args);
    strcpy(static_cast<char*>(args), mpcnstDescr[0].name);
    return reinterpret_cast<intptr_t>(args);
}

// ---- render twin ----

int64_t mpcnstBeginExport(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    MPConstData* d = mpcnstDataOf(cl, obj);
    int32_t t = mpcnstType(obj);
    double one = t == MPCNST_INT ? double(d->value.i) : d->value.d[0];
    double three[3] = {d->value.d[0], d->value.d[1], d->value.d[2]};
    KxTagItem tags[] = {{0, 0, 0}, {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)}, {KxTAG_END, 0, 0}};
    uint32_t twin = 0;
    if (t == MPCNST_INT || t == MPCNST_DOUBLE) {
        twin = KxCLID_RMPCON;
        tags[0] = {KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&one)};
    } else if (t == MPCNST_DOUBLE4 || mpcnstIsTriple(t)) {
        twin = KxCLID_RMPVEC;
        tags[0] = {KxRMPVECA_Value, 0, reinterpret_cast<intptr_t>(three)};
    } else {
        return 0;
    }
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, int64_t(twin), tags);
}

// ---- class messages ----

int64_t mpcnstGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowTextureAntiAliasing: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpcnstClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpcnstApp, mpcnstTexts, mpcnstDefaultTexts, MPCNST_TextCount);
        mpcnstIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpcnstFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpcnstIcon);
    return 0;
}

int64_t mpcnstDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpcnstCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpcnstGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpcnstClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpcnstFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mpcnstSetTags(cl, obj, args, false);
    case KxRM_GET: return mpcnstGet(cl, obj, args);
    case KxRM_READ: return mpcnstRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpcnstWrite(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST: return mpcnstMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return mpcnstFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return mpcnstNameForTag(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpcnstBeginExport(cl, obj, p1, args);
    case KxMPCM_GETOUTPUTTYPE: return mpcnstType(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPConstantClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPCONSTANT)) return 1;
    mpcnstApp = app;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPVectorClass(app) || !KxRegisterRMatPConstantClass(app))
        return 0;
    KxAppOpenLocale(app, "kxcode", "kxmpcnst", mpcnstTexts, MPCNST_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPCONSTANT, mpcnstDispatcher,
                                int32_t(sizeof(MPConstData)), KxRCA_Version, 1, KxRCA_Name, "kxmpcnst", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                mpcnstTexts[MPCNST_ClassName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpcnstTexts, mpcnstDefaultTexts, MPCNST_TextCount);
        KX_FAIL("kxmpcnst", __LINE__, 0, "kxmpcnst: cannot create class %u with superclass %u", KxCLID_MPCONSTANT,
                KxCLID_MATPROP);
    }
    return 1;
}
