// Font class: the base of the font family. It carries no glyph outlines; a subclass answers the
// outline messages.
#include "kx/kxfont.h"

#include "kx/kxapp.h"
#include "kx/kxoops.h"

namespace {

struct FontClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
};
FontClassState fontState;

const char fontEmptyText[] = "";

int64_t fontGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFA_Font || item->tag == KxFA_FileName) {
            if (auto* out = reinterpret_cast<const char**>(item->value)) *out = fontEmptyText;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t fontSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFA_Font || item->tag == KxFA_FileName) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t fontDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFM_BEGINOUTLINE:
    case KxFM_ENDOUTLINE:
    case KxFM_OUTLINECHAR: return 0;
    case KxRM_SET:
        if (obj && obj != cl) return fontSet(cl, obj, args);
        break;
    case KxRM_GET:
        if (obj && obj != cl) return fontGet(cl, obj, args);
        break;
    default: break;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

KX_API int32_t KxRegisterFontClass(KxApp* app) {
    if (fontState.cl && KxClassFind(KxCLID_FONT) == fontState.cl) return 1;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_ROOT), KxCLID_FONT, fontDispatcher, 0, KxRCA_Name, "kxfont",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxoops", KxRCA_Version, 1,
                                KxRCA_DisplayName, "Font", KxTAG_END);
    if (!cl)
        KX_FAIL("kxfont", __LINE__, 0, "kxfont: cannot create class %d with superclass %d",
                int32_t(KxCLID_FONT), int32_t(KxCLID_ROOT));
    fontState.app = app;
    fontState.cl = cl;
    return 1;
}
