// kxmplin: statement mapping its input linearly onto its output, output = K * input + C, with K and C of
// the kind of the output channel's value.
#include <cstring>

#include "kx/kxcolor.h"
#include "kx/kxfrioids.h"
#include "kx/kxmath.h"
#include "kx/kxshade.h"
#include "kxmpstmt.h"

namespace {
struct MPLinearData {
    double scale[3];
    double translate[3];
};

constexpr int32_t MPLIN_FLOAT = 2;
constexpr int32_t MPLIN_COLOR = 8;
constexpr int32_t MPLIN_VECTOR = 10;

struct MPLinearDescrNode {
    KxNode node;
    KxTagDescr* table;
};

// Rows 0 and 1 take the node's value type when served.
const KxTagDescr mplinDescr[] = {{"Scale", KxMPLINA_K, 2, 0, 0, 0, 0, 0, 0},
                                 {"Translate", KxMPLINA_C, 2, 0, 0, 0, 0, 0, 0},
                                 {"ScaleF", KxMPLINA_KF, 2, 2, 0, 0, 0, 0, 0},
                                 {"ScaleV", KxMPLINA_KV, 10, 2, 0, 0, 0, 0, 0},
                                 {"ScaleRGB", KxMPLINA_KRGB, 8, 2, 0, 0, 0, 0, 0},
                                 {"TranslateF", KxMPLINA_CF, 2, 2, 0, 0, 0, 0, 0},
                                 {"TranslateV", KxMPLINA_CV, 10, 2, 0, 0, 0, 0, 0},
                                 {"TranslateRGB", KxMPLINA_CRGB, 8, 2, 0, 0, 0, 0, 0},
                                 {}};
constexpr int32_t mplinDescrRows = 8;

const char* const mplinDefaultTexts[1] = {"Linear"};
KxStringEntry mplinTexts[1] = {{"LinearName", const_cast<char*>("Linear"), 0}};
KxApp* mplinApp = nullptr;
KxMpClassIcon mplinIcon = {"kxcode/clmplin", nullptr, {}};

inline MPLinearData* mplinDataOf(KxClass* cl, void* obj) {
    return static_cast<MPLinearData*>(KxInstData(cl, obj));
}

// The value type: a float for one component of a channel, else the output channel class's type.
int32_t mplinType(void* obj) {
    int32_t sub = 0, channel = 0;
    KxGetAttrs(obj, KxMATPRPA_OutputSubIndex, &sub, KxMATPRPA_OutputChannel, &channel, KxTAG_END);
    if (sub != 0) return MPLIN_FLOAT;
    if (channel == 0 || !KxClassFind(uint32_t(channel))) return 0;
    int32_t type = 0;
    KxGetClassAttrs(uint32_t(channel), KxCHCA_Type, &type, KxTAG_END);
    return type;
}

// A typed attribute: its field, the number of components and its type code.
struct MPLinearTyped {
    uint32_t tag;
    bool translate;
    int32_t count;
    int32_t type;
};
const MPLinearTyped mplinTyped[] = {
    {KxMPLINA_KF, false, 1, MPLIN_FLOAT},  {KxMPLINA_KRGB, false, 3, MPLIN_COLOR},
    {KxMPLINA_KV, false, 3, MPLIN_VECTOR}, {KxMPLINA_CF, true, 1, MPLIN_FLOAT},
    {KxMPLINA_CRGB, true, 3, MPLIN_COLOR}, {KxMPLINA_CV, true, 3, MPLIN_VECTOR}};

const MPLinearTyped* mplinFindTyped(uint32_t tag) {
    for (const MPLinearTyped& t : mplinTyped)
        if (t.tag == tag) return &t;
    return nullptr;
}

// The typed attribute that a generic one stands for under the value type, or null.
const MPLinearTyped* mplinTypedFor(bool translate, int32_t type) {
    for (const MPLinearTyped& t : mplinTyped)
        if (t.translate == translate && t.type == type) return &t;
    return nullptr;
}

double* mplinField(MPLinearData* d, bool translate) {
    return translate ? d->translate : d->scale;
}

void mplinStoreTyped(void* obj, MPLinearData* d, const MPLinearTyped& t, int64_t value) {
    KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, t.tag, KxTTA_AniTagType, t.type, KxTAG_END);
    if (const auto* p = reinterpret_cast<const double*>(value))
        memcpy(mplinField(d, t.translate), p, sizeof(double) * size_t(t.count));
}

int64_t mplinSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    MPLinearData* d = mplinDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (const MPLinearTyped* t = mplinFindTyped(item->tag)) {
            mplinStoreTyped(obj, d, *t, item->value);
            if (!creating) kxMpChanged(obj, item->tag, item->value);
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(t->tag));
            continue;
        }
        if (item->tag == KxMPLINA_K || item->tag == KxMPLINA_C) {
            // The animation messages name the typed attribute, the change notice the generic one.
            if (const MPLinearTyped* t = mplinTypedFor(item->tag == KxMPLINA_C, mplinType(obj))) {
                mplinStoreTyped(obj, d, *t, item->value);
                KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(t->tag));
            }
            if (!creating) kxMpChanged(obj, item->tag, item->value);
            continue;
        }
        if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mplinGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPLinearData* d = mplinDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        const MPLinearTyped* t = mplinFindTyped(item->tag);
        if (!t && (item->tag == KxMPLINA_K || item->tag == KxMPLINA_C)) {
            t = mplinTypedFor(item->tag == KxMPLINA_C, mplinType(obj));
            if (!t) continue; // no value of this type: nothing written
        }
        if (t) {
            if (out) memcpy(out, mplinField(d, t->translate), sizeof(double) * size_t(t->count));
            continue;
        }
        switch (out ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(out) = kxMpIconGet(&mplinIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(out) = mplinTexts[0].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mplinCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    MPLinearData* d = mplinDataOf(cl, created);
    d->scale[0] = d->scale[1] = d->scale[2] = 1.0;
    d->translate[0] = d->translate[1] = d->translate[2] = 0.0;
    mplinSet(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record: its size follows the value type ----

int64_t mplinWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmplin", __LINE__, 0, "kxmplin (%u): write without a file object", KxCLID_MPLINEAR);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPLinearData* d = mplinDataOf(cl, obj);
    switch (mplinType(obj)) {
    case MPLIN_FLOAT: return kxMpWriteFloat(f, d->scale[0]) && kxMpWriteFloat(f, d->translate[0]) ? 1 : 0;
    case MPLIN_COLOR:
        return KxColor3Write(reinterpret_cast<const KxFLOATCOLOR3*>(d->scale), f) &&
                       KxColor3Write(reinterpret_cast<const KxFLOATCOLOR3*>(d->translate), f)
                   ? 1
                   : 0;
    case MPLIN_VECTOR:
        return KxVectorWrite(reinterpret_cast<const KxVECTOR*>(d->scale), f) &&
                       KxVectorWrite(reinterpret_cast<const KxVECTOR*>(d->translate), f)
                   ? 1
                   : 0;
    default: return 1;
    }
}

// When the stored output channel class is not registered here (the node base puts the colour channel in
// its place) the size of the stored values is unknown: the read fails rather than go on misaligned.
int64_t mplinRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmplin", __LINE__, 0, "kxmplin (%u): read without a file object", KxCLID_MPLINEAR);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    KxMatPropData* base = KxMatPropOf(obj);
    if (base && base->outputSubIndex == 0 &&
        (base->outputLost || !KxClassFind(uint32_t(base->outputChannel))))
        KX_FAIL("kxmplin", __LINE__, 0,
                "kxmplin (%u): the output channel class is not installed; the size of the stored scale and "
                "translation is unknown",
                KxCLID_MPLINEAR);
    MPLinearData* d = mplinDataOf(cl, obj);
    switch (mplinType(obj)) {
    case MPLIN_FLOAT: return kxMpReadFloat(f, &d->scale[0]) && kxMpReadFloat(f, &d->translate[0]) ? 1 : 0;
    case MPLIN_COLOR:
        return KxColor3Read(reinterpret_cast<KxFLOATCOLOR3*>(d->scale), f) &&
                       KxColor3Read(reinterpret_cast<KxFLOATCOLOR3*>(d->translate), f)
                   ? 1
                   : 0;
    case MPLIN_VECTOR:
        return KxVectorRead(reinterpret_cast<KxVECTOR*>(d->scale), f) &&
                       KxVectorRead(reinterpret_cast<KxVECTOR*>(d->translate), f)
                   ? 1
                   : 0;
    default: return 1;
    }
}

// ---- description: a copy of the table whose generic rows carry the value type ----

int64_t mplinMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    auto* node =
        list ? static_cast<MPLinearDescrNode*>(KxAllocMem(sizeof(MPLinearDescrNode), KxMEMF_CLEAR)) : nullptr;
    if (node) {
        auto* table = static_cast<KxTagDescr*>(KxAllocMem(sizeof(mplinDescr), KxMEMF_CLEAR));
        if (table) {
            memcpy(table, mplinDescr, sizeof(KxTagDescr) * mplinDescrRows);
            table[0].type = table[1].type = uint32_t(mplinType(obj));
        }
        node->table = table;
        KxAddTail(list, &node->node);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t mplinFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list && list->head && list->head->succ) {
        auto* node = static_cast<MPLinearDescrNode*>(KxRemHead(list));
        KxFreeMem(node->table);
        KxFreeMem(node);
    }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t mplinDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (int32_t i = 0; args && i < mplinDescrRows; i++) {
        const KxTagDescr& row = mplinDescr[i];
        if (method == KxRM_NAMEFORTAG && row.tag == uint32_t(p1)) {
            strcpy(static_cast<char*>(args), row.name);
            return reinterpret_cast<intptr_t>(args);
        }
        auto* name = reinterpret_cast<const char*>(p1);
        if (method == KxRM_FINDTAGDESCRBYNAME && name && strcmp(row.name, name) == 0) {
            auto* out = static_cast<KxTagDescr*>(args);
            *out = row;
            out->name = nullptr;
            if (i < 2) out->type = uint32_t(mplinType(obj));
            return 1;
        }
    }
    return KxInheritA3(cl, obj, method, p1, method == KxRM_NAMEFORTAG ? 0 : p2, args);
}

int64_t mplinBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPLinearData* d = mplinDataOf(cl, obj);
    KxTagItem tags[] = {{KxRMPLINA_K, 0, reinterpret_cast<intptr_t>(d->scale)},
                        {KxRMPLINA_C, 0, reinterpret_cast<intptr_t>(d->translate)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPLINEAR), tags);
}

int64_t mplinGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        if (out && item->tag == KxMATPRPCA_ShowTextureAntiAliasing)
            *out = 0;
        else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mplinDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mplinCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mplinGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            kxMpCloseTexts(mplinApp, mplinTexts, mplinDefaultTexts, 1);
            mplinIcon.icon = nullptr;
        }
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        kxMpIconDrop(&mplinIcon);
        return 0;
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mplinSet(cl, obj, args, false);
    case KxRM_GET: return mplinGet(cl, obj, args);
    case KxRM_READ: return mplinRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mplinWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return KxInheritA3(cl, obj, method, p1, p2, nullptr);
    case KxRM_MAKETAGLIST: return mplinMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return mplinFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return mplinDescrMessage(cl, obj, method, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mplinBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPLinearClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPLINEAR)) return 1;
    mplinApp = app;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPropLinearClass(app)) return 0;
    KxAppOpenLocale(app, "kxcode", "kxmplin", mplinTexts, 1);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPLINEAR, mplinDispatcher,
                                int32_t(sizeof(MPLinearData)), KxRCA_Name, "kxmplin", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mplinTexts, mplinDefaultTexts, 1);
        KX_FAIL("kxmplin", __LINE__, 0, "kxmplin: cannot create class %u with superclass %u", KxCLID_MPLINEAR,
                KxCLID_MATPROP);
    }
    return 1;
}
