// kxmpvar: declaration of one named local variable of a shading program (type, name, initial value).
#include <cstdio>
#include <cstring>

#include "kx/kxcolor.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kxmpstmt.h"

namespace {
struct MPVarData {
    int32_t type;  // 430 vector, 431 colour, 432 float
    int32_t flags; // MPVARF_*
    char* name;    // owned
    double value[3];
};

constexpr int32_t MPVARF_INITIALIZE = 0x1;
constexpr int32_t MPVARF_RENDERCONST = 0x2;
constexpr int32_t mpvarNameSize = 256;

enum { MPVAR_VariableName, MPVAR_TextCount };
const char* const mpvarDefaultTexts[MPVAR_TextCount] = {"Variable"};
KxStringEntry mpvarTexts[MPVAR_TextCount] = {{"VariableName", const_cast<char*>("Variable"), 0}};
KxApp* mpvarApp = nullptr;
int32_t mpvarCounter = 0; // process-wide; every creation takes a number
KxMpClassIcon mpvarIcon = {"kxcode/clmpvar", nullptr, {}};

inline MPVarData* mpvarDataOf(KxClass* cl, void* obj) {
    return static_cast<MPVarData*>(KxInstData(cl, obj));
}

inline bool mpvarIsFloat(const MPVarData* d) {
    return d->type == int32_t(KxCLID_FLOATCHANNEL);
}

// ---- generated name ----

int64_t mpvarUpdateName(KxClass* cl, void* obj) {
    MPVarData* d = mpvarDataOf(cl, obj);
    int32_t custom = 0;
    KxGetAttrs(obj, KxMATPRPA_HasCustomName, &custom, KxTAG_END);
    if (custom || !d->name) return 1;
    const char* word = d->type == int32_t(KxCLID_FLOATCHANNEL)    ? "FLOAT"
                       : d->type == int32_t(KxCLID_COLORCHANNEL)  ? "COLOR"
                       : d->type == int32_t(KxCLID_VECTORCHANNEL) ? "VECTOR"
                                                                   : nullptr;
    char text[mpvarNameSize];
    if (!word)
        snprintf(text, sizeof text, "%s", d->name);
    else if (!(d->flags & MPVARF_INITIALIZE))
        snprintf(text, sizeof text, "%s %s", word, d->name);
    else if (mpvarIsFloat(d))
        snprintf(text, sizeof text, "%s %s = %g", word, d->name, d->value[0]);
    else
        snprintf(text, sizeof text, "%s %s = (%g, %g, %g)", word, d->name, d->value[0], d->value[1], d->value[2]);
    const char* tip = nullptr;
    KxGetAttrs(obj, KxMATPRPA_Tip, &tip, KxTAG_END);
    if (tip && tip[0]) {
        size_t used = strlen(text);
        snprintf(text + used, sizeof text - used, " %s", tip);
    }
    KxInherit(cl, obj, KxRM_SET, KxRA_Name, text, KxMATPRPA_HasCustomName, 0, KxTAG_END);
    return 1;
}

// ---- attributes ----

void mpvarSetValue(MPVarData* d, const double* v) {
    if (!v) return;
    if (mpvarIsFloat(d)) {
        d->value[0] = v[0];
        return;
    }
    memcpy(d->value, v, sizeof d->value);
}

// Applies one own attribute; false for a tag that is not the class's.
bool mpvarApply(KxClass* cl, void* obj, MPVarData* d, const KxTagItem* item) {
    auto* pointed = reinterpret_cast<const double*>(item->value);
    switch (item->tag) {
    case KxMPVARA_Clid:
        d->type = int32_t(item->value);
        mpvarUpdateName(cl, obj);
        return true;
    case KxMPVARA_Name: {
        char* copy = KxStrDup(reinterpret_cast<const char*>(item->value) ? reinterpret_cast<const char*>(item->value)
                                                                          : "");
        if (!copy) return true;
        KxStrFree(d->name);
        d->name = copy;
        KxTagItem out[] = {{KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(d->name)}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMATPRPM_SETOUTPUT, 0, 0, out);
        return true;
    }
    case KxMPVARA_Initialize:
        if (item->value)
            d->flags |= MPVARF_INITIALIZE;
        else
            d->flags &= ~MPVARF_INITIALIZE;
        KxInherit(cl, obj, KxRM_SET, KxMATPRPA_HasOutput, item->value ? 1 : 0, KxTAG_END);
        return true;
    case KxMPVARA_InitialValue:
    case KxMPVARA_Vector:
        mpvarSetValue(d, pointed);
        mpvarUpdateName(cl, obj);
        return true;
    case KxMPVARA_RenderInitAsConstant:
        if (item->value)
            d->flags |= MPVARF_RENDERCONST;
        else
            d->flags &= ~MPVARF_RENDERCONST;
        return true;
    case KxMPVARA_Float:
        if (pointed) {
            d->value[0] = pointed[0];
            if (!mpvarIsFloat(d)) d->value[1] = d->value[2] = pointed[0];
        }
        mpvarUpdateName(cl, obj);
        return true;
    default: return false;
    }
}

int64_t mpvarSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPVarData* d = mpvarDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!mpvarApply(cl, obj, d, item)) {
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (item->tag != KxMPVARA_RenderInitAsConstant) kxMpChanged(obj, item->tag, item->value);
    }
    return result;
}

int64_t mpvarGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPVarData* d = mpvarDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPVARA_Clid: *static_cast<int32_t*>(a) = d->type; break;
        case KxMPVARA_Name: *static_cast<const char**>(a) = d->name; break;
        case KxMPVARA_Initialize: *static_cast<int32_t*>(a) = (d->flags & MPVARF_INITIALIZE) ? 1 : 0; break;
        case KxMPVARA_RenderInitAsConstant: *static_cast<int32_t*>(a) = d->flags & MPVARF_RENDERCONST; break;
        case KxMPVARA_InitialValue:
            memcpy(a, d->value, mpvarIsFloat(d) ? sizeof(double) : sizeof d->value);
            break;
        case KxMPVARA_Float: *static_cast<double*>(a) = d->value[0]; break;
        case KxMPVARA_Vector:
            if (mpvarIsFloat(d)) {
                double v[3] = {d->value[0], d->value[0], d->value[0]};
                memcpy(a, v, sizeof v);
            } else {
                memcpy(a, d->value, sizeof d->value);
            }
            break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpvarTexts[MPVAR_VariableName].text; break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpvarIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpvarCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[32];
    snprintf(name, sizeof name, "Var%d", mpvarCounter);
    mpvarCounter++;
    KxTagItem ahead[] = {{KxMATPRPA_InputChannelCount, 0, 0},
                         {KxMATPRPA_HasOutput, 0, 0},
                         {KxMATPRPA_OutputType, 0, MATPRP_REF_VARIABLE},
                         {KxMATPRPA_OutputIdentifier, 0, 0},
                         {KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    MPVarData* d = mpvarDataOf(cl, created);
    d->type = int32_t(KxCLID_COLORCHANNEL);
    d->name = KxStrDup(name);
    if (!d->name) {
        KxObjectDelete(created);
        return 0;
    }
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        mpvarApply(cl, created, d, item);
    mpvarUpdateName(cl, created);
    return reinterpret_cast<intptr_t>(created);
}

int64_t mpvarDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPVarData* d = mpvarDataOf(cl, obj);
    KxStrFree(d->name);
    d->name = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t mpvarCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    MPVarData* c = mpvarDataOf(cl, copy);
    const char* source = mpvarDataOf(cl, obj)->name;
    c->name = source ? KxStrDup(source) : nullptr;
    if (source && !c->name) {
        KxObjectDelete(copy);
        return 0;
    }
    return reinterpret_cast<intptr_t>(copy);
}

// ---- file record ----

int64_t mpvarWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpvar", __LINE__, 0, "kxmpvar (%u): write without a file object", KxCLID_MPVARIABLE);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPVarData* d = mpvarDataOf(cl, obj);
    if (!kxMpWriteLong(f, d->type) || !kxMpWriteStr(f, d->name) || !kxMpWriteLong(f, d->flags)) return 0;
    if (!(d->flags & MPVARF_INITIALIZE)) return 1;
    switch (d->type) {
    case KxCLID_VECTORCHANNEL: return KxVectorWrite(reinterpret_cast<const KxVECTOR*>(d->value), f) ? 1 : 0;
    case KxCLID_COLORCHANNEL: return KxColor3Write(reinterpret_cast<const KxFLOATCOLOR3*>(d->value), f) ? 1 : 0;
    case KxCLID_FLOATCHANNEL: return kxMpWriteFloat(f, d->value[0]) ? 1 : 0;
    default: return 1;
    }
}

int64_t mpvarRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpvar", __LINE__, 0, "kxmpvar (%u): read without a file object", KxCLID_MPVARIABLE);
    MPVarData* d = mpvarDataOf(cl, obj);
    KxStrFree(d->name);
    d->name = nullptr;
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t v = KxVersionForClid(int32_t(KxCLID_MPVARIABLE), static_cast<KxTagItem*>(args));
    char name[mpvarNameSize];
    if (!kxMpReadLong(f, &d->type)) return 0;
    if (!kxMpReadStr(f, name, sizeof name))
        KX_FAIL("kxmpvar", __LINE__, 0, "kxmpvar (%u): variable name cut short", KxCLID_MPVARIABLE);
    d->name = KxStrDup(name);
    if (!d->name) return 0;
    if (v > 0) {
        if (!kxMpReadLong(f, &d->flags)) return 0;
        if (d->flags & MPVARF_INITIALIZE) {
            bool ok = true;
            switch (d->type) {
            case KxCLID_VECTORCHANNEL: ok = KxVectorRead(reinterpret_cast<KxVECTOR*>(d->value), f) != 0; break;
            case KxCLID_COLORCHANNEL: ok = KxColor3Read(reinterpret_cast<KxFLOATCOLOR3*>(d->value), f) != 0; break;
            case KxCLID_FLOATCHANNEL: ok = kxMpReadFloat(f, &d->value[0]); break;
            default: break;
            }
            if (!ok) return 0;
        }
    }
    KxInherit(cl, obj, KxRM_SET, KxMATPRPA_HasOutput, (d->flags & MPVARF_INITIALIZE) ? 1 : 0, KxTAG_END);
    KxTagItem out[] = {{KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(d->name)}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMATPRPM_SETOUTPUT, 0, 0, out);
    return 1;
}

// ---- class messages ----

int64_t mpvarGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowGeneral:
        case KxMATPRPCA_ShowInputChannels: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpvarClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpvarApp, mpvarTexts, mpvarDefaultTexts, MPVAR_TextCount);
        mpvarIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpvarFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpvarIcon);
    return 1;
}

int64_t mpvarDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpvarCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpvarGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpvarClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpvarFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return mpvarDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mpvarSet(cl, obj, args);
    case KxRM_GET: return mpvarGet(cl, obj, args);
    case KxRM_READ: return mpvarRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpvarWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return mpvarCopy(cl, obj, p1, p2, args);
    case KxMATPRPM_EXPORT: return 1;
    case KxMATPRPM_UPDATENAME: return mpvarUpdateName(cl, obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPVariableClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPVARIABLE)) return 1;
    if (!KxRegisterMatpropClass(app)) return 0;
    mpvarApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpvar", mpvarTexts, MPVAR_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPVARIABLE, mpvarDispatcher, int32_t(sizeof(MPVarData)),
                                KxRCA_Name, "kxmpvar", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, mpvarTexts[MPVAR_VariableName].text, KxRCA_Generation, 1,
                                KxRCA_Version, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpvarTexts, mpvarDefaultTexts, MPVAR_TextCount);
        KX_FAIL("kxmpvar", __LINE__, 0, "kxmpvar: cannot create class %u with superclass %u", KxCLID_MPVARIABLE,
                KxCLID_MATPROP);
    }
    return 1;
}
