// kxpartem: the particle image effect model (837): draws the post particles into the image (747).
#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kxcodeicons.h"
#include "kxpostint.h"

// The engine's header also names ids that the model's own headers define; only these are needed.
KX_API int32_t KxRegisterImageEffectPPRenderClass(KxApp* app);
constexpr uint32_t partemRenderClass = 747;   // the image-effect particle renderer
constexpr uint32_t partemRenderSort = 747000; // its sort flag

namespace {
struct PartemData {
    uint8_t flags; // bit 0: sort
    uint8_t pad[7];
};

constexpr int32_t partemVersion = 1;

enum { PARTEM_DefaultName, PARTEM_ClassName, PARTEM_TextCount };
KxStringEntry partemTexts[PARTEM_TextCount] = {{"DefaultName", const_cast<char*>("ParticleEffect"), 0},
                                               {"ClassName", const_cast<char*>("Particle Effect"), 0}};
KxApp* partemApp = nullptr;
int32_t partemCounter = 0;
void* partemIcon = nullptr;
KxIconData partemIconData = {"kxcode/clpartem", nullptr};

inline PartemData* partemDataOf(KxClass* cl, void* obj) {
    return static_cast<PartemData*>(KxInstData(cl, obj));
}

inline void partemSort(PartemData* d, int64_t on) {
    d->flags = uint8_t(on ? (d->flags | 1) : (d->flags & ~1));
}

int64_t partemCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* created = kxPostCreateNamed(cl, obj, p1, p2, tags, partemTexts[PARTEM_DefaultName].text,
                                      "ParticleEffect", &partemCounter);
    if (!created) return 0;
    PartemData* d = partemDataOf(cl, created);
    for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);)
        if (item->tag == KxPARTEMODA_Sort) partemSort(d, item->value);
    return kxPostPtr(created);
}

int64_t partemSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PartemData* d = partemDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPARTEMODA_Sort)
            partemSort(d, item->value);
        else if (KxInheritTag(cl, obj, KxRM_SET, item))
            result = kxPostPtr(item);
    }
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

void* partemClassIcon() {
    if (partemIcon) return partemIcon;
    partemIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &partemIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    partemIcon = icon;
    return icon;
}

int64_t partemGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PartemData* d = partemDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        if (item->tag == KxPARTEMODA_Sort) {
            if (a) *static_cast<int32_t*>(a) = d->flags & 1;
        } else if (item->tag == KxRA_Icon) {
            if (a) *static_cast<void**>(a) = partemClassIcon();
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = kxPostPtr(item);
        }
    }
    return result;
}

int64_t partemWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxpartem", __LINE__, 0, "kxpartem: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxSendMsgA3(file, KxFM_WRITEBYTE, 0, 0, KxArgWord(partemDataOf(cl, obj)->flags)) ? 1 : 0;
}

int64_t partemRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxpartem", __LINE__, 0, "kxpartem: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    if (KxVersionForClid(int32_t(KxCLID_PARTICLEIMAGEEFFECTMODEL), static_cast<KxTagItem*>(args)) <= 0)
        return 1;
    return KxSendMsgA3(file, KxFM_READBYTE, 0, 0, &partemDataOf(cl, obj)->flags) ? 1 : 0;
}

int64_t partemRenderBegin(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{partemRenderSort, 0, partemDataOf(cl, obj)->flags & 1},
                        {args ? KxTAG_MORE : KxTAG_END, 0, kxPostPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxPEFMM_RENDERBEGIN, p1, p2 ? p2 : int64_t(partemRenderClass), tags);
}

int64_t partemClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_FREECACHE) {
        if (partemIcon) KxSendMsgA3(partemIcon, KxRM_UNREF, 0, 0, nullptr);
        partemIcon = nullptr;
        return 1;
    }
    if (method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(partemApp, partemTexts, PARTEM_TextCount);
        partemIcon = nullptr;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t partemDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return partemCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return partemClassMessage(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return partemSet(cl, obj, args);
    case KxRM_GET: return partemGet(cl, obj, args);
    case KxRM_READ: return partemRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return partemWrite(cl, obj, p1, p2, args);
    case KxPEFMM_RENDERBEGIN: return partemRenderBegin(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterParticleImageEffectModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_PARTICLEIMAGEEFFECTMODEL)) return 1;
    if (!KxRegisterPostImageEffectModelClass(app) || !KxRegisterImageEffectPPRenderClass(app)) return 0;
    partemApp = app;
    KxAppOpenLocale(app, "kxcode", "kxpartem", partemTexts, PARTEM_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_POSTIMAGEEFFECTMODEL), KxCLID_PARTICLEIMAGEEFFECTMODEL, partemDispatcher,
                      int32_t(sizeof(PartemData)), KxRCA_Name, "kxpartem", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_Version, partemVersion,
                      KxRCA_DisplayName, partemTexts[PARTEM_ClassName].text, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, partemTexts, PARTEM_TextCount);
        KX_FAIL("kxpartem", __LINE__, 0, "kxpartem: cannot create class %d with superclass %d",
                int32_t(KxCLID_PARTICLEIMAGEEFFECTMODEL), int32_t(KxCLID_POSTIMAGEEFFECTMODEL));
    }
    return 1;
}
