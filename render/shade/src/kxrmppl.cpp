// kxrmppl: the programming-language node; runs its program text with a language object it owns.
#include <cstring>
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct RmpplData {
    char* text;
    int32_t size;
    int32_t language;
    void* interpreter;
};
static_assert(std::is_trivially_copyable_v<RmpplData>, "instance data is copied byte-wise");

KxClass* rmpplClass = nullptr;

inline RmpplData* rmpplDataOf(void* obj) {
    return static_cast<RmpplData*>(KxInstData(rmpplClass, obj));
}

void rmpplSetText(RmpplData* d, const char* text) {
    KxFreeMem(d->text);
    d->text = nullptr;
    d->size = 0;
    if (!text) return;
    size_t len = strlen(text) + 1;
    d->text = static_cast<char*>(KxAllocMem(len, 0));
    if (!d->text) return;
    memcpy(d->text, text, len);
    d->size = int32_t(len);
}

int64_t rmpplCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpplData* d = rmpplDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    if (tags) {
        rmpplSetText(d, reinterpret_cast<const char*>(KxTagVal(tags, KxRMPPLA_Buffer, 0)));
        d->language = int32_t(KxTagVal(tags, KxRMPPLA_LanguageClid, 0));
    }
    if (d->language && KxClassIdIsOfKind(uint32_t(d->language), KxCLID_PRGLNG))
        d->interpreter = KxObjectCreate(uint32_t(d->language), KxTAG_END);
    if (!d->interpreter) {
        KxErrPos("kxrmppl", 60);
        Kx_Error("No language object of class %d", d->language);
        KxObjectDelete(created);
        return 0;
    }
    return kxWord(created);
}

int64_t rmpplDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmpplData* d = rmpplDataOf(obj);
    KxFreeMem(d->text);
    d->text = nullptr;
    KxObjectDelete(d->interpreter);
    d->interpreter = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t rmpplSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmpplData* d = rmpplDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRMPPLA_Buffer) {
            if (method == KxRM_SET)
                rmpplSetText(d, reinterpret_cast<const char*>(item->value));
            else if (item->value)
                *reinterpret_cast<char**>(item->value) = d->text;
            continue;
        }
        if (item->tag == KxRMPPLA_LanguageClid) {
            if (method == KxRM_SET)
                d->language = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = d->language;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpplDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_CREATE: return rmpplCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rmpplDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return 0; // the language object cannot be shared
    case KxRM_SET:
    case KxRM_GET: return rmpplSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: {
        RmpplData* d = rmpplDataOf(obj);
        return d->interpreter ? KxSendMsgA3(d->interpreter, KxPLM_INTERP, 0, 0, d->text) : 0;
    }
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG:
        if (item && item->tag == KxRMPPLA_Buffer)
            return kxFrbobTyped(
                method == KxFRBOCM_WRITETAG ? KxFRBOCM_WRITESTRINGTAG : KxFRBOCM_READSTRINGTAG, p1, p2, item);
        if (item && item->tag == KxRMPPLA_LanguageClid)
            return method == KxFRBOCM_WRITETAG ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item)
                                               : kxFrbobReadLongInto(p1, item);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropPLClass(KxApp* app) {
    if (rmpplClass && KxClassFind(KxCLID_RMPPL) == rmpplClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPPL, rmpplDispatcher,
                                int32_t(sizeof(RmpplData)), KxRCA_Name, "kxrmppl", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpplClass = cl;
    return 1;
}
