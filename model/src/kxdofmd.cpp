// kxdofmd: the depth-of-field model (735): strength, sensitivity and focus of the depth-of-field effect
// (733).
#include <initializer_list>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxcodeicons.h"
#include "kxpostint.h"

namespace {
struct DofData {
    double size, scale, distance;
    int16_t flags; // bit 0: settings from the camera
    int16_t pad[3];
};

constexpr int32_t dofmdVersion = 2;
constexpr double dofmdLeast = 1e-8;
constexpr double dofmdMostSize = 2;

const KxTagDescr dofmdDescr[] = {{"Strength", KxDOFMA_Size, 2, 2, 0, 0, 0, 0, 0},
                                 {"Sensitivity", KxDOFMA_Scale, 2, 2, 0, 0, 0, 0, 0},
                                 {"Distance", KxDOFMA_Distance, 2, 2, 0, 0, 0, 0, 0},
                                 {"Settings From Camera", KxDOFMA_SettingsFromCamera, 17, 2, 0, 0, 0, 0, 0},
                                 {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

enum { DOFMD_DefaultName, DOFMD_ClassName, DOFMD_TextCount };
KxStringEntry dofmdTexts[DOFMD_TextCount] = {{"DefaultName", const_cast<char*>("Depth of Field"), 0},
                                             {"ClassName", const_cast<char*>("Depth of Field"), 0}};
KxApp* dofmdApp = nullptr;
int32_t dofmdCounter = 0;
void* dofmdIcon = nullptr;
KxIconData dofmdIconData = {"kxcode/cldofmd", nullptr};

inline DofData* dofmdDataOf(KxClass* cl, void* obj) {
    return static_cast<DofData*>(KxInstData(cl, obj));
}

double* dofmdField(DofData* d, uint32_t tag) {
    switch (tag) {
    case KxDOFMA_Size: return &d->size;
    case KxDOFMA_Scale: return &d->scale;
    case KxDOFMA_Distance: return &d->distance;
    default: return nullptr;
    }
}

bool dofmdSetOwn(void* obj, DofData* d, const KxTagItem* item, bool creating) {
    double* field = dofmdField(d, item->tag);
    if (!field && item->tag != KxDOFMA_SettingsFromCamera) return false;
    KxTagItem prep[] = {
        {KxTTA_AniTag, 0, item->tag}, {KxTTA_AniTagType, 0, field ? 2 : 17}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, prep);
    if (field && item->value) {
        double v = *reinterpret_cast<const double*>(item->value);
        if (!(v >= dofmdLeast)) v = dofmdLeast; // NaN too
        if (item->tag == KxDOFMA_Size && v > dofmdMostSize) v = dofmdMostSize;
        *field = v;
    } else if (!field) {
        d->flags = int16_t(item->value ? (d->flags | 1) : (d->flags & ~1));
    }
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
    if (!creating) {
        KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    }
    return true;
}

int64_t dofmdSet(KxClass* cl, void* obj, KxMsgArgs args) {
    DofData* d = dofmdDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!dofmdSetOwn(obj, d, item, false) && KxInheritTag(cl, obj, KxRM_SET, item))
            result = kxPostPtr(item);
    return result;
}

int64_t dofmdCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* created = kxPostCreateNamed(cl, obj, p1, p2, tags, dofmdTexts[DOFMD_DefaultName].text,
                                      "Depth of Field", &dofmdCounter);
    if (!created) return 0;
    DofData* d = dofmdDataOf(cl, created);
    d->size = d->scale = d->distance = 1.0;
    d->flags = 1;
    for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);)
        dofmdSetOwn(created, d, item, true);
    return kxPostPtr(created);
}

void* dofmdClassIcon() {
    if (dofmdIcon) return dofmdIcon;
    dofmdIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &dofmdIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    dofmdIcon = icon;
    return icon;
}

int64_t dofmdGet(KxClass* cl, void* obj, KxMsgArgs args) {
    DofData* d = dofmdDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        if (double* field = dofmdField(d, item->tag)) {
            if (a) *static_cast<double*>(a) = *field;
        } else if (item->tag == KxDOFMA_SettingsFromCamera) {
            if (a) *static_cast<int32_t*>(a) = d->flags & 1;
        } else if (item->tag == KxRA_Icon) {
            if (a) *static_cast<void**>(a) = dofmdClassIcon();
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = kxPostPtr(item);
        }
    }
    return result;
}

int64_t dofmdWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxdofmd", __LINE__, 0, "kxdofmd: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    DofData* d = dofmdDataOf(cl, obj);
    for (double* v : {&d->size, &d->scale, &d->distance})
        if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, v)) return 0;
    return KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(d->flags)) ? 1 : 0;
}

int64_t dofmdRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxdofmd", __LINE__, 0, "kxdofmd: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    DofData* d = dofmdDataOf(cl, obj);
    for (double* v : {&d->size, &d->scale, &d->distance})
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, v)) return 0;
    if (KxVersionForClid(int32_t(KxCLID_DOFMODEL), static_cast<KxTagItem*>(args)) < 2) return 1;
    return KxSendMsgA3(file, KxFM_READWORD, 0, 0, &d->flags) ? 1 : 0;
}

int64_t dofmdRenderBegin(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DofData* d = dofmdDataOf(cl, obj);
    KxTagItem tags[] = {{KxDOFA_Size, 0, kxPostPtr(&d->size)},
                        {KxDOFA_Scale, 0, kxPostPtr(&d->scale)},
                        {KxDOFA_Distance, 0, kxPostPtr(&d->distance)},
                        {KxDOFA_SettingsFromCamera, 0, d->flags & 1},
                        {args ? KxTAG_MORE : KxTAG_END, 0, kxPostPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxPEFMM_RENDERBEGIN, p1, p2 ? p2 : int64_t(KxCLID_DOF), tags);
}

int64_t dofmdClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_FREECACHE) {
        if (dofmdIcon) KxSendMsgA3(dofmdIcon, KxRM_UNREF, 0, 0, nullptr);
        dofmdIcon = nullptr;
        return 1;
    }
    if (method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(dofmdApp, dofmdTexts, DOFMD_TextCount);
        dofmdIcon = nullptr;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t dofmdDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return dofmdCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return dofmdClassMessage(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return dofmdSet(cl, obj, args);
    case KxRM_GET: return dofmdGet(cl, obj, args);
    case KxRM_READ: return dofmdRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return dofmdWrite(cl, obj, p1, p2, args);
    case KxPEFMM_RENDERBEGIN: return dofmdRenderBegin(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: {
        bool handled = false;
        int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, dofmdDescr, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterDOFModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_DOFMODEL)) return 1;
    if (!KxRegisterPostImageEffectModelClass(app) || !KxRegisterDOFRenderClass(app)) return 0;
    dofmdApp = app;
    KxAppOpenLocale(app, "kxcode", "kxdofmd", dofmdTexts, DOFMD_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTIMAGEEFFECTMODEL), KxCLID_DOFMODEL, dofmdDispatcher,
                                int32_t(sizeof(DofData)), KxRCA_Name, "kxdofmd", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                                dofmdTexts[DOFMD_ClassName].text, KxRCA_Version, dofmdVersion, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, dofmdTexts, DOFMD_TextCount);
        KX_FAIL("kxdofmd", __LINE__, 0, "kxdofmd: cannot create class %d with superclass %d",
                int32_t(KxCLID_DOFMODEL), int32_t(KxCLID_POSTIMAGEEFFECTMODEL));
    }
    return 1;
}
