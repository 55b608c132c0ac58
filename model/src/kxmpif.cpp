// kxmpif: level whose body runs once (If) or repeatedly (While) when the components of its input pass
// their tests.
#include <cstring>

#include "kx/kxoops.h"
#include "kx/kxiff.h"
#include "kxmpstmt.h"

namespace {
struct MPIfData {
    int32_t type;    // 0 If, 1 While
    int32_t combine; // 0 AND, 1 OR
    int32_t cond[3]; // 0 Always .. 4 If Less
    double min[3];
    double max[3];
};

constexpr int32_t mpifVersion = 2;

enum {
    MPIF_ClassName,
    MPIF_If,
    MPIF_While,
    MPIF_Always,
    MPIF_IfInside,
    MPIF_IfNotInside,
    MPIF_IfGreater,
    MPIF_IfLess,
    MPIF_IfSubAnd,
    MPIF_IfSubOr,
    MPIF_TextCount
};
const char* const mpifDefaultTexts[MPIF_TextCount] = {"If test",
                                                      "If",
                                                      "While",
                                                      "Always",
                                                      "If inside",
                                                      "If not inside",
                                                      "If Greater",
                                                      "If Less",
                                                      "AND subchannel tests",
                                                      "OR subchannel tests"};
KxStringEntry mpifTexts[MPIF_TextCount] = {{"ClassName", const_cast<char*>("If test"), 0},
                                           {"If", const_cast<char*>("If"), 0},
                                           {"While", const_cast<char*>("While"), 0},
                                           {"Always", const_cast<char*>("Always"), 0},
                                           {"IfInside", const_cast<char*>("If inside"), 0},
                                           {"IfNotInsided", const_cast<char*>("If not inside"), 0},
                                           {"IfGreater", const_cast<char*>("If Greater"), 0},
                                           {"IfLess", const_cast<char*>("If Less"), 0},
                                           {"IfSubAnd", const_cast<char*>("AND subchannel tests"), 0},
                                           {"IfSubOr", const_cast<char*>("OR subchannel tests"), 0}};
KxApp* mpifApp = nullptr;
KxMpClassIcon mpifIcon = {"kxcode/clmpif", nullptr, {}};

constexpr int32_t mpifChoiceType = 21;
constexpr int32_t mpifDoubleType = 2;
const KxTagDescr mpifDescr[] = {
    {"Condition1", KxMPIFA_Condition1, mpifChoiceType, 2, 0, 0, 0, 0, 0},
    {"Sub channel 1 min", KxMPIFA_Min1, mpifDoubleType, 2, 0, 0, 0, 0, 0},
    {"Sub channel 1 max", KxMPIFA_Max1, mpifDoubleType, 2, 0, 0, 0, 0, 0},
    {"Condition2", KxMPIFA_Condition2, mpifChoiceType, 2, 0, 0, 0, 0, 0},
    {"Sub channel 2 min", KxMPIFA_Min2, mpifDoubleType, 2, 0, 0, 0, 0, 0},
    {"Sub channel 2 max", KxMPIFA_Max2, mpifDoubleType, 2, 0, 0, 0, 0, 0},
    {"Condition3", KxMPIFA_Condition3, mpifChoiceType, 2, 0, 0, 0, 0, 0},
    {"Sub channel 3 min", KxMPIFA_Min3, mpifDoubleType, 2, 0, 0, 0, 0, 0},
    {"Sub channel 3 max", KxMPIFA_Max3, mpifDoubleType, 2, 0, 0, 0, 0, 0},
    {"Type", KxMPIFA_Type, mpifChoiceType, 2, 0, 0, 0, 0, 0},
    {"Combine operation", KxMPIFA_CombineOperation, mpifChoiceType, 2, 0, 0, 0, 0, 0},
    {}};

inline MPIfData* mpifDataOf(KxClass* cl, void* obj) {
    return static_cast<MPIfData*>(KxInstData(cl, obj));
}

int32_t mpifIndexOf(uint32_t tag, uint32_t first) {
    return tag >= first && tag < first + 3 ? int32_t(tag - first) : -1;
}

// ---- attributes ----

void mpifPrepare(void* obj, uint32_t tag, int32_t type) {
    KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, tag, KxTTA_AniTagType, type, KxTAG_END);
}

void mpifAnimated(void* obj, uint32_t tag) {
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(tag));
}

// Applies one own attribute in the order its kind asks for; false for a tag that is not the class's.
bool mpifApply(void* obj, MPIfData* d, const KxTagItem* item, bool creating) {
    uint32_t tag = item->tag;
    auto* pointed = reinterpret_cast<const double*>(item->value);
    if (tag == KxMPIFA_Type) {
        mpifPrepare(obj, tag, 1);
        d->type = int32_t(item->value);
        KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
        mpifAnimated(obj, tag);
        return true;
    }
    if (tag == KxMPIFA_CombineOperation) {
        mpifPrepare(obj, tag, 1);
        d->combine = int32_t(item->value);
        mpifAnimated(obj, tag);
        return true;
    }
    if (int32_t i = mpifIndexOf(tag, KxMPIFA_Condition1); i >= 0) {
        mpifPrepare(obj, tag, 1);
        d->cond[i] = int32_t(item->value);
        mpifAnimated(obj, tag);
        if (!creating) kxMpChanged(obj, tag, item->value);
        return true;
    }
    int32_t lo = mpifIndexOf(tag, KxMPIFA_Min1), hi = mpifIndexOf(tag, KxMPIFA_Max1);
    if (lo < 0 && hi < 0) return false;
    mpifPrepare(obj, tag, 2);
    if (pointed) (lo >= 0 ? d->min[lo] : d->max[hi]) = pointed[0];
    if (tag == KxMPIFA_Min1) {
        if (!creating) kxMpChanged(obj, tag, item->value);
        mpifAnimated(obj, tag);
    } else {
        mpifAnimated(obj, tag);
        if (!creating) kxMpChanged(obj, tag, item->value);
    }
    return true;
}

int64_t mpifSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPIfData* d = mpifDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!mpifApply(obj, d, item, false) && KxInheritTag(cl, obj, KxRM_SET, item))
            result = reinterpret_cast<intptr_t>(item);
    return result;
}

int64_t mpifGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPIfData* d = mpifDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        uint32_t tag = a ? item->tag : KxTAG_END;
        if (int32_t i = mpifIndexOf(tag, KxMPIFA_Condition1); i >= 0) {
            *static_cast<int32_t*>(a) = d->cond[i];
            continue;
        }
        if (int32_t i = mpifIndexOf(tag, KxMPIFA_Min1); i >= 0) {
            *static_cast<double*>(a) = d->min[i];
            continue;
        }
        if (int32_t i = mpifIndexOf(tag, KxMPIFA_Max1); i >= 0) {
            *static_cast<double*>(a) = d->max[i];
            continue;
        }
        switch (tag) {
        case KxMPIFA_Type: *static_cast<int32_t*>(a) = d->type; break;
        case KxMPIFA_CombineOperation: *static_cast<int32_t*>(a) = d->combine; break;
        case KxMATPRPA_Name:
            *static_cast<const char**>(a) = mpifTexts[d->type == 0 ? MPIF_If : MPIF_While].text;
            break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpifIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpifCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem ahead[] = {{KxMATPRPA_InputChannelCount, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    MPIfData* d = mpifDataOf(cl, created);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        mpifApply(created, d, item, true);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mpifWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpif", __LINE__, 0, "kxmpif (%u): write without a file object", KxCLID_MPIF);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPIfData* d = mpifDataOf(cl, obj);
    if (!kxMpWriteLong(f, int32_t(uint32_t(d->combine) * 256u + uint32_t(d->type)))) return 0;
    for (int32_t c : d->cond)
        if (!kxMpWriteLong(f, c)) return 0;
    for (double v : d->min)
        if (!kxMpWriteFloat(f, v)) return 0;
    for (double v : d->max)
        if (!kxMpWriteFloat(f, v)) return 0;
    return 1;
}

int64_t mpifRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpif", __LINE__, 0, "kxmpif (%u): read without a file object", KxCLID_MPIF);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPIfData* d = mpifDataOf(cl, obj);
    int32_t v = KxVersionForClid(int32_t(KxCLID_MPIF), static_cast<KxTagItem*>(args));
    int32_t first = 0;
    if (v > 0 && !kxMpReadLong(f, &first)) return 0;
    for (int32_t& c : d->cond)
        if (!kxMpReadLong(f, &c)) return 0;
    for (double& m : d->min)
        if (!kxMpReadFloat(f, &m)) return 0;
    for (double& m : d->max)
        if (!kxMpReadFloat(f, &m)) return 0;
    if (v == 1) d->type = first;
    if (v > 1) {
        d->type = first & 0xFF;
        d->combine = int32_t(uint32_t(first) >> 8);
    }
    return 1;
}

// ---- render twin ----

int32_t mpifCheckedCondition(int32_t c) {
    if (c >= 0 && c <= 4) return c;
    KxErrPos("kxmpif", __LINE__);
    Kx_Error("%s", "Unknown condition");
    return 0;
}

int64_t mpifBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPIfData* d = mpifDataOf(cl, obj);
    int32_t loop = 0;
    if (d->type == 1) {
        loop = 1;
    } else if (d->type != 0) {
        KxErrPos("kxmpif", __LINE__);
        Kx_Error("%s", "Undefined IF shader type");
    }
    KxTagItem tags[] = {{KxRMPIFA_Type, 0, loop},
                        {KxRMPIFA_CombineOperation, 0, d->combine != 0 ? 1 : 0},
                        {KxRMPIFA_Condition1, 0, mpifCheckedCondition(d->cond[0])},
                        {KxRMPIFA_Condition2, 0, mpifCheckedCondition(d->cond[1])},
                        {KxRMPIFA_Condition3, 0, mpifCheckedCondition(d->cond[2])},
                        {KxRMPIFA_Min1, 0, reinterpret_cast<intptr_t>(&d->min[0])},
                        {KxRMPIFA_Min2, 0, reinterpret_cast<intptr_t>(&d->min[1])},
                        {KxRMPIFA_Min3, 0, reinterpret_cast<intptr_t>(&d->min[2])},
                        {KxRMPIFA_Max1, 0, reinterpret_cast<intptr_t>(&d->max[0])},
                        {KxRMPIFA_Max2, 0, reinterpret_cast<intptr_t>(&d->max[1])},
                        {KxRMPIFA_Max3, 0, reinterpret_cast<intptr_t>(&d->max[2])},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPIF), tags);
}

// ---- class messages ----

int64_t mpifGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowInputChannels: *a = 1; break;
        case KxMATPRPCA_ShowTextureAntiAliasing:
        case KxMATPRPCA_ShowTransformToMatSpace: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpifClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpifApp, mpifTexts, mpifDefaultTexts, MPIF_TextCount);
        mpifIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpifFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpifIcon);
    return 1;
}

int64_t mpifDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpifCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpifGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpifClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpifFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool described = false;
    int64_t answer = KxTagDescrAnswer(cl, obj, method, p1, p2, args, mpifDescr, &described);
    if (described) return answer;
    switch (method) {
    case KxRM_SET: return mpifSet(cl, obj, args);
    case KxRM_GET: return mpifGet(cl, obj, args);
    case KxRM_READ: return mpifRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpifWrite(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpifBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPIfClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPIF)) return 1;
    if (!KxRegisterMPLevelClass(app) || !KxRegisterRMatPropIfClass(app)) return 0;
    mpifApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpif", mpifTexts, MPIF_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), KxCLID_MPIF, mpifDispatcher,
                                int32_t(sizeof(MPIfData)), KxRCA_Version, mpifVersion, KxRCA_Name, "kxmpif",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                mpifTexts[MPIF_ClassName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpifTexts, mpifDefaultTexts, MPIF_TextCount);
        KX_FAIL("kxmpif", __LINE__, 0, "kxmpif: cannot create class %u with superclass %u", KxCLID_MPIF,
                KxCLID_MPLEVEL);
    }
    return 1;
}
