// Outline text: carries a text, a font and a curve thickness; its rebuild (left to the font object
// and the curve library) places one level of contour curves per character beside it.
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfontlook.h"
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxtubeids.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

constexpr int32_t outlNameSize = 256;

struct OutlData {
    uint32_t outlineFlags;
    char* text;
    char fontName[outlNameSize];
    char fontFileName[outlNameSize];
    int32_t uniqueId;
    void* currentLevel;
    double thickness;
};

int64_t outlDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry outlTexts[] = {{"DefaultName", const_cast<char*>("font"), 0},
                             {"ClassName", const_cast<char*>("Outline"), 0}};
const char* const outlDefaultTexts[] = {"font", "Outline"};

const KxTagDescr outlTable[] = {
    {"Thickness", KxOUTLA_Thickness, 2, 2, 0, 0, 0, 0, 0},
    {"Render", KxOUTLA_Render, 17, 2, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int32_t outlRegisterLevel(KxApp* app) {
    return KxRegisterLevelClass(app);
}
int32_t outlRegisterNurbs(KxApp* app) {
    return KxRegisterNurbsClass(app);
}
const KxShapeRegFn outlPrerequisites[] = {outlRegisterLevel, outlRegisterNurbs, nullptr};

const KxShapeClassInfo outlInfo = {KxCLID_OUTLINE,
                                   "kxoutlin",
                                   "outline",
                                   KxOUTLINE_CLASSVERSION,
                                   int32_t(sizeof(OutlData)),
                                   outlDispatcher,
                                   outlTexts,
                                   outlDefaultTexts,
                                   outlTable,
                                   "kxobj/cloutlin",
                                   outlPrerequisites};
KxShapeClassState outlState;

inline int64_t outlPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline OutlData* outlData(KxClass* cl, void* obj) {
    return static_cast<OutlData*>(KxInstData(cl, obj));
}

void outlCopyName(char* field, const char* value) {
    size_t n = value ? strnlen(value, outlNameSize - 1) : 0;
    if (n) memcpy(field, value, n);
    field[n] = 0;
}

bool outlSetText(OutlData* d, const char* value) {
    char* copy = nullptr;
    if (value) {
        size_t n = strlen(value);
        copy = static_cast<char*>(KxAllocMem(n + 1, 0));
        if (!copy) return false;
        memcpy(copy, value, n + 1);
    }
    if (d->text) KxFreeMem(d->text);
    d->text = copy;
    return true;
}

void outlSetFontFile(OutlData* d, const char* value) {
    outlCopyName(d->fontFileName, value);
    char name[outlNameSize];
    if (d->fontFileName[0] && KxAppGetFontName(outlState.app, name, d->fontFileName))
        outlCopyName(d->fontName, name);
}

void outlLookFontFile(OutlData* d) {
    char file[KX_FONTFILE_MAX];
    KxAppGetFontFile(outlState.app, file, d->fontName);
    outlCopyName(d->fontFileName, file);
}

// One outline attribute; false for tags this class does not serve.
bool outlApply(void* obj, OutlData* d, const KxTagItem* item, bool notify) {
    switch (item->tag) {
    case KxOUTLA_Text: outlSetText(d, reinterpret_cast<const char*>(item->value)); return true;
    case KxOUTLA_FontName: outlCopyName(d->fontName, reinterpret_cast<const char*>(item->value)); return true;
    case KxOUTLA_FontFileName: outlSetFontFile(d, reinterpret_cast<const char*>(item->value)); return true;
    case KxOUTLA_UniqueId: d->uniqueId = int32_t(item->value); return true;
    case KxOUTLA_Render:
        if (notify) KxShapePrep(obj, KxOUTLA_Render);
        d->outlineFlags =
            item->value ? (d->outlineFlags | KxOUTLF_RENDER) : (d->outlineFlags & ~KxOUTLF_RENDER);
        if (notify) KxShapeChanged(obj, KxOUTLA_Render);
        return true;
    case KxOUTLA_Thickness: {
        auto* v = reinterpret_cast<const double*>(item->value);
        if (notify) KxShapePrep(obj, KxOUTLA_Thickness);
        if (v && std::isfinite(*v)) d->thickness = *v;
        if (notify) KxShapeChanged(obj, KxOUTLA_Thickness);
        return true;
    }
    default: return false;
    }
}

int64_t outlSet(KxClass* cl, void* obj, OutlData* d, KxMsgArgs args) {
    bool changed = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!outlApply(obj, d, item, true)) {
            KxInheritTag(cl, obj, KxRM_SET, item);
            continue;
        }
        if (item->tag == KxOUTLA_UniqueId) continue;
        KxShapeReportOne(obj, item->tag, int64_t(item->value));
        changed = true;
    }
    if (changed) KxSendMsgA3(obj, KxRM_UPDATE, 0, 0, nullptr);
    return 1;
}

int64_t outlGet(KxClass* cl, void* obj, OutlData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int64_t*>(item->value);
        switch (item->tag) {
        case KxOUTLA_Text: *reinterpret_cast<char**>(out) = d->text; break;
        case KxOUTLA_FontName: *reinterpret_cast<char**>(out) = d->fontName; break;
        case KxOUTLA_FontFileName: *reinterpret_cast<char**>(out) = d->fontFileName; break;
        case KxOUTLA_UniqueId: *reinterpret_cast<int32_t*>(out) = d->uniqueId; break;
        case KxOUTLA_Render:
            *reinterpret_cast<int32_t*>(out) = (d->outlineFlags & KxOUTLF_RENDER) ? 1 : 0;
            break;
        case KxOUTLA_Thickness: *reinterpret_cast<double*>(out) = d->thickness; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = outlPtr(item);
            continue;
        }
        result = outlPtr(item);
    }
    return result;
}

int64_t outlCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, outlInfo, outlState);
    if (!o) return 0;
    OutlData* d = outlData(cl, o);
    d->uniqueId = int32_t(KxUniqueId());
    d->thickness = 0.001;
    if (!outlSetText(d, "")) {
        KxObjectDelete(o);
        return 0;
    }
    bool any = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!outlApply(o, d, item, false)) continue;
        if (item->tag == KxOUTLA_FontName && !d->fontFileName[0]) outlLookFontFile(d);
        if (item->tag == KxOUTLA_FontFileName && !d->fontName[0]) outlSetFontFile(d, d->fontFileName);
        any = true;
    }
    if (any) KxSendMsgA3(o, KxRM_UPDATE, 0, 0, nullptr);
    return outlPtr(o);
}

int64_t outlFile(KxClass* cl, void* obj, OutlData* d, uint32_t method, int64_t p1, int64_t p2,
                 KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (method == KxRM_WRITE) {
        bool ok = KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(d->outlineFlags))) &&
                  KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->uniqueId)) &&
                  KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, d->text ? d->text : const_cast<char*>("")) &&
                  KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, d->fontName) &&
                  KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &d->thickness) &&
                  KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, d->fontFileName);
        if (!ok) KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: cannot write the outline text");
        return 1;
    }
    int32_t version = KxVersionForClid(int32_t(KxCLID_OUTLINE), static_cast<KxTagItem*>(args));
    int32_t flags = 0, id = 0;
    char text[KxOUTL_MAXTEXT] = {};
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &flags))
        KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: file cut short");
    d->outlineFlags = uint32_t(flags) & ~KxOUTLF_PENDING;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &id))
        KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: file cut short");
    d->uniqueId = id;
    if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, KxOUTL_MAXTEXT, KxTAG_END) <= 0)
        KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: file cut short");
    text[KxOUTL_MAXTEXT - 1] = 0;
    if (!outlSetText(d, text)) KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: no memory for the text");
    if (version >= 1) {
        char name[outlNameSize] = {};
        if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, name, KxFIA_Size, outlNameSize, KxTAG_END) <= 0)
            KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: file cut short");
        outlCopyName(d->fontName, name);
    }
    if (version >= 2) {
        double t = 0;
        if (!KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &t))
            KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: file cut short");
        if (std::isfinite(t)) d->thickness = t;
    }
    if (version >= 3) {
        char name[outlNameSize] = {};
        if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, name, KxFIA_Size, outlNameSize, KxTAG_END) <= 0)
            KX_FAIL("kxoutlin", __LINE__, 0, "kxoutlin: file cut short");
        outlCopyName(d->fontFileName, name);
    } else {
        outlLookFontFile(d);
    }
    return 1;
}

int32_t outlTargetId(void* child) {
    int32_t id = 0;
    KxGetAttrs(child, KxOUTLA_TargetID, &id, KxTAG_END);
    return id;
}

// Takes the characters of the previous build out of the parent; a child the parent keeps after
// KxPRIMM_REMOVE is taken out as a level child, and one still in place is stepped over.
void outlRemoveCharacters(void* obj, void* parent, int32_t id) {
    int64_t i = 0;
    while (void* c =
               reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)))) {
        if (c == obj || outlTargetId(c) != id) {
            i++;
            continue;
        }
        KxSendMsgA3(parent, KxPRIMM_REMOVE, 0, 0, c);
        if (reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i))) == c)
            KxSendMsgA3(parent, KxLEVM_REMOVE, 0, 0, c);
        if (reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i))) == c) i++;
    }
}

int64_t outlAddContour(void* obj, OutlData* d, void* curve) {
    if (!curve || !d->currentLevel) return 0;
    KxSendMsgA3(d->currentLevel, KxLEVM_ADDTAIL, 0, 0, curve);
    KxSetAttrs(curve, KxTTA_Enabled, 1, KxPRIMA_RtInvisible, 0, KxNUA_Diameter1, &d->thickness,
               KxNUA_Diameter2, &d->thickness, KxTAG_END);
    KxSendMsgA3(curve, KxPRIMM_NORMALIZESPACE, 1, 0, nullptr);
    (void)obj;
    return 1;
}

int64_t outlRebuild(void* obj, OutlData* d) {
    if (!(d->outlineFlags & KxOUTLF_PENDING)) return outlPtr(obj);
    d->outlineFlags &= ~KxOUTLF_PENDING;
    void* parent = nullptr;
    void* font = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    KxGetAttrs(obj, KxOUTLA_FontObj, &font, KxTAG_END);
    if (!parent || !font) return 0;
    KxSetAttrs(font, KxFA_Font, d->fontName, KxFA_FileName, d->fontFileName, KxTAG_END);
    outlRemoveCharacters(obj, parent, d->uniqueId);
    if (!d->text || !d->text[0]) return 1;
    std::vector<uint32_t> codes = KxUtf8CodePoints(d->text, strlen(d->text));
    if (codes.empty()) return 1;
    if (KxSendMsgA3(font, KxFM_BEGINOUTLINE, 0, 0, nullptr)) {
        for (uint32_t code : codes) {
            char name[5] = {};
            if (code < 0x80) {
                name[0] = char(code);
            } else if (code < 0x800) {
                name[0] = char(0xC0 | (code >> 6));
                name[1] = char(0x80 | (code & 0x3F));
            } else if (code < 0x10000) {
                name[0] = char(0xE0 | (code >> 12));
                name[1] = char(0x80 | ((code >> 6) & 0x3F));
                name[2] = char(0x80 | (code & 0x3F));
            } else {
                name[0] = char(0xF0 | (code >> 18));
                name[1] = char(0x80 | ((code >> 12) & 0x3F));
                name[2] = char(0x80 | ((code >> 6) & 0x3F));
                name[3] = char(0x80 | (code & 0x3F));
            }
            void* level =
                KxObjectCreate(KxCLID_LEVEL, KxRA_Name, name, KxOUTLA_TargetID, d->uniqueId,
                               KxPRIMA_RtInvisible, (d->outlineFlags & KxOUTLF_RENDER) ? 0 : 1, KxTAG_END);
            if (!level) continue;
            d->currentLevel = level;
            KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, level);
            KxSendMsgA3(font, KxFM_OUTLINECHAR, outlPtr(obj), KxOUTLM_ADDCONTOUR, KxArgWord(int32_t(code)));
            KxSetAttrs(level, KxTTA_Enabled, 1, KxTAG_END);
            KxSendMsgA3(level, KxPRIMM_NORMALIZESPACE, 1, 0, nullptr);
        }
        d->currentLevel = nullptr;
        KxSendMsgA3(font, KxFM_ENDOUTLINE, 0, 0, nullptr);
        KxTagItem changed[] = {{KxOUTLA_Text, 0, 0}, {KxOUTLA_FontName, 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, changed);
    }
    return 1;
}

int64_t outlDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, outlInfo, outlState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return outlCreate(cl, obj, p1, p2, args);
    if (method == KxOUTLCM_FONTSPECOK) return 1;
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, outlTable, &handled);
    if (handled) return r;
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    OutlData* d = outlData(cl, obj);
    switch (method) {
    case KxRM_SET: return outlSet(cl, obj, d, args);
    case KxRM_GET: return outlGet(cl, obj, d, args);
    case KxOUTLM_ADDCONTOUR: return outlAddContour(obj, d, args);
    case KxOUTLM_REBUILD: return outlRebuild(obj, d);
    case KxRM_READ:
    case KxRM_WRITE: return outlFile(cl, obj, d, method, p1, p2, args);
    case KxRM_DELETE:
        if (d->text) KxFreeMem(d->text);
        d->text = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_UPDATE:
        KxInheritA3(cl, obj, method, p1, p2, args);
        d->outlineFlags |= KxOUTLF_PENDING;
        KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, outlPtr(obj), KxOUTLM_REBUILD, nullptr);
        return 1;
    case KxRM_COPY: {
        KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!copy) return 0;
        OutlData* c = outlData(cl, copy);
        c->text = nullptr;
        if (!outlSetText(c, d->text)) {
            KxObjectDelete(copy);
            return 0;
        }
        c->currentLevel = nullptr;
        return outlPtr(copy);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterOutlineClass(KxApp* app) {
    if (!KxShapeRegister(app, outlInfo, outlState)) return 0;
    KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERDEPENDENCYTAG, 0, 0, KxArgWord(KxOUTLA_TargetID));
    return 1;
}
