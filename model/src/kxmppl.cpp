// kxmppl: statement whose work is a program text run by an interpreter of a programming-language class.
#include <cstring>

#include "kxmpstmt.h"

namespace {
struct MPPLData {
    char* text;       // zero-terminated, owned; null when there is none
    int32_t size;     // bytes allocated for the text
    int32_t language; // class id of the language class, 0 for none
};

enum { MPPL_ClassName, MPPL_TextCount };
const char* const mpplDefaultTexts[MPPL_TextCount] = {"Procedural"};
KxStringEntry mpplTexts[MPPL_TextCount] = {{"ClassName", const_cast<char*>("Procedural"), 0}};
KxApp* mpplApp = nullptr;
KxMpClassIcon mpplIcon = {"kxcode/clmppl", nullptr, {}};

inline MPPLData* mpplDataOf(KxClass* cl, void* obj) {
    return static_cast<MPPLData*>(KxInstData(cl, obj));
}

void mpplFreeText(MPPLData* d) {
    KxFreeMem(d->text);
    d->text = nullptr;
    d->size = 0;
}

// A copy of the text (length plus one bytes); a null text, or memory running out, leaves none.
void mpplSetText(MPPLData* d, const char* text) {
    mpplFreeText(d);
    if (!text) return;
    size_t n = strlen(text) + 1;
    if (n > size_t(INT32_MAX)) return;
    auto* copy = static_cast<char*>(KxAllocMem(n, 0));
    if (!copy) return;
    memcpy(copy, text, n);
    d->text = copy;
    d->size = int32_t(n);
}

// ---- attributes ----

bool mpplApply(MPPLData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxMPPLA_Buffer: mpplSetText(d, reinterpret_cast<const char*>(item->value)); return true;
    case KxMPPLA_LanguageClid: d->language = int32_t(item->value); return true;
    default: return false;
    }
}

int64_t mpplSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPPLData* d = mpplDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (mpplApply(d, item))
            kxMpChanged(obj, item->tag, item->value);
        else if (KxInheritTag(cl, obj, KxRM_SET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mpplGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPPLData* d = mpplDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPPLA_Buffer: *static_cast<const char**>(a) = d->text; break;
        case KxMPPLA_LanguageClid: *static_cast<int32_t*>(a) = d->language; break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpplTexts[MPPL_ClassName].text; break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpplIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpplCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    MPPLData* d = mpplDataOf(cl, created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        mpplApply(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t mpplDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    mpplFreeText(mpplDataOf(cl, obj));
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t mpplCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    MPPLData* s = mpplDataOf(cl, obj);
    MPPLData* c = mpplDataOf(cl, copy);
    c->text = nullptr;
    c->size = 0;
    if (!s->text) return reinterpret_cast<intptr_t>(copy);
    c->text = static_cast<char*>(KxAllocMem(uint64_t(s->size), 0));
    if (!c->text) {
        KxObjectDelete(copy);
        return 0;
    }
    memcpy(c->text, s->text, size_t(s->size));
    c->size = s->size;
    return reinterpret_cast<intptr_t>(copy);
}

// ---- file record ----

int64_t mpplWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmppl", __LINE__, 0, "kxmppl (%u): write without a file object", KxCLID_MPPL);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPPLData* d = mpplDataOf(cl, obj);
    size_t n = d->text ? strlen(d->text) + 1 : 1;
    if (n > size_t(INT32_MAX))
        KX_FAIL("kxmppl", __LINE__, 0, "kxmppl (%u): program text too long to store", KxCLID_MPPL);
    if (!kxMpWriteLong(f, d->language) || !kxMpWriteLong(f, int32_t(n))) return 0;
    if (n >= 2 && !kxMpWriteBytes(f, d->text, int32_t(n))) return 0;
    return 1;
}

// The stored length is checked against what the stream still holds before anything is allocated, and
// the text must end in its zero byte.
int64_t mpplRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmppl", __LINE__, 0, "kxmppl (%u): read without a file object", KxCLID_MPPL);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPPLData* d = mpplDataOf(cl, obj);
    int32_t language = 0, n = 0;
    if (!kxMpReadLong(f, &language) || !kxMpReadLong(f, &n)) return 0;
    d->language = language;
    mpplFreeText(d);
    if (n < 0)
        KX_FAIL("kxmppl", __LINE__, 0, "kxmppl (%u): program text length %d is negative", KxCLID_MPPL, n);
    if (n < 2) return 1;
    if (!kxMpFits(f, n))
        KX_FAIL("kxmppl", __LINE__, 0, "kxmppl (%u): program text of %d bytes does not fit the record", KxCLID_MPPL,
                n);
    auto* text = static_cast<char*>(KxAllocMem(uint64_t(n), KxMEMF_CLEAR));
    if (!text) return 0;
    if (!kxMpReadBytes(f, text, n)) {
        KxFreeMem(text);
        return 0;
    }
    if (text[n - 1] != 0) {
        KxFreeMem(text);
        KX_FAIL("kxmppl", __LINE__, 0, "kxmppl (%u): program text is not zero-terminated", KxCLID_MPPL);
    }
    d->text = text;
    d->size = n;
    return 1;
}

// ---- render twin ----

int64_t mpplBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPPLData* d = mpplDataOf(cl, obj);
    KxTagItem tags[] = {{KxRMPPLA_Buffer, 0, reinterpret_cast<intptr_t>(d->text)},
                        {KxRMPPLA_LanguageClid, 0, d->language},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPPL), tags);
}

// ---- class messages ----

int64_t mpplGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowGeneral:
        case KxMATPRPCA_ShowTextureAntiAliasing: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpplClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpplApp, mpplTexts, mpplDefaultTexts, MPPL_TextCount);
        mpplIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpplFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpplIcon);
    return 0;
}

int64_t mpplDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpplCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpplGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpplClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpplFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return mpplDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mpplSet(cl, obj, args);
    case KxRM_GET: return mpplGet(cl, obj, args);
    case KxRM_READ: return mpplRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpplWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return mpplCopy(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpplBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPProgrLangShaderClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPPL)) return 1;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPropPLClass(app)) return 0;
    mpplApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmppl", mpplTexts, MPPL_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPPL, mpplDispatcher, int32_t(sizeof(MPPLData)),
                                KxRCA_Name, "kxmppl", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, mpplTexts[MPPL_ClassName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpplTexts, mpplDefaultTexts, MPPL_TextCount);
        KX_FAIL("kxmppl", __LINE__, 0, "kxmppl: cannot create class %u with superclass %u", KxCLID_MPPL,
                KxCLID_MATPROP);
    }
    return 1;
}
