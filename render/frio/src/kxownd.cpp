// kxownd: output settings that show a render in a window as it proceeds.
#include <cstdio>

#include "kx/kxdtype.h"
#include "kx/kxdtwin.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {

struct OwndData {
    int32_t depth;
    double ditheringScale;
    int16_t freeSize;
    int16_t autoSize;
    int32_t customDCControl;
    void* window;
    void* dtwin; // the window data type given to the output, or null
    uint8_t ownsWindow;
    uint8_t master;
};

KxClass* owndClass = nullptr;
KxApp* owndApp = nullptr;
int32_t owndNameCounter = 0;

inline OwndData* owndDataOf(void* obj) {
    return static_cast<OwndData*>(KxInstData(owndClass, obj));
}

// Hides an own window on close instead of destroying it.
int64_t owndCloseHook(void* window, int64_t message) {
    if (message == KxWM_CLOSEWINDOW) KxSetAttrs(window, KxWGA_Visible, 0, KxTAG_END);
    return 1;
}

// Own tags of a set or creation; true for a tag that marks the settings changed.
bool owndSetOne(OwndData* d, const KxTagItem* item, bool* own) {
    int64_t v = item->value;
    *own = true;
    switch (item->tag) {
    case KxWNDOSETA_Window: d->window = reinterpret_cast<void*>(v); return false;
    case KxWNDOSETA_Depth: d->depth = int32_t(v); return true;
    case KxWNDOSETA_DitheringScale:
        if (v) d->ditheringScale = *reinterpret_cast<const double*>(v);
        return true;
    case KxWNDOSETA_AutoSize: d->autoSize = v ? 1 : 0; return false;
    case KxWNDOSETA_CustomDCControl:
        d->customDCControl = int32_t(v);
        if (d->dtwin) KxSetAttrs(d->dtwin, KxDTWINA_CustomDCControl, d->customDCControl, KxTAG_END);
        return false;
    case KxWNDOSETA_Master: d->master = uint8_t(v); return false;
    default: *own = false; return false;
    }
}

// Tags the output class also keeps: acted on here, then passed on.
void owndBeforeSuper(OwndData* d, const KxTagItem* item) {
    int64_t v = item->value;
    if ((item->tag == KxOUTPA_TotalWidth || item->tag == KxOUTPA_TotalHeight) && d->autoSize && d->window) {
        if (item->tag == KxOUTPA_TotalWidth)
            KxSetAttrs(d->window, KxWGA_Width, v, KxWA_VisibleWidth, v, KxTAG_END);
        else
            KxSetAttrs(d->window, KxWGA_Height, v, KxWA_VisibleHeight, v, KxTAG_END);
    }
    if ((item->tag == KxOUTPA_OffsetX || item->tag == KxOUTPA_OffsetY) && d->dtwin)
        KxSetAttrs(d->dtwin, item->tag == KxOUTPA_OffsetX ? KxDTYPEA_OffsetX : KxDTYPEA_OffsetY, v,
                   KxTAG_END);
    if (item->tag == KxOUTPA_OutputObject) d->dtwin = reinterpret_cast<void*>(v);
}

bool owndOpenWindow(OwndData* d) {
    void* window =
        KxObjectCreate(KxCLID_WINDOW, KxWGA_Parent, nullptr, KxWA_SmartRefresh, 1, KxRA_Hook,
                       reinterpret_cast<void*>(owndCloseHook), KxWGA_Visible, 0, KxWA_Title, "Window",
                       KxWA_Messages, 130, KxWA_SubClass, 0, KxWA_CanvasFlags, 1, KxTAG_END);
    if (!window) return false;
    KxSendMsgA3(window, KxRM_REF, 0, 0, nullptr);
    d->window = window;
    d->freeSize = 1;
    d->ownsWindow = 1;
    return true;
}

// ---- methods ----

int64_t owndCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    snprintf(name, sizeof(name), "Window%d", owndNameCounter++);
    KxTagItem tags[] = {{KxTagFind(KxRA_Name, static_cast<KxTagItem*>(args)) ? KxTAG_IGNORE : KxRA_Name, 0,
                         reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    OwndData* d = owndDataOf(created);
    d->ditheringScale = 0.3;
    d->autoSize = 1;
    d->customDCControl = 3;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = false;
        owndSetOne(d, item, &own);
        if (!own) owndBeforeSuper(d, item);
    }
    if (!d->window && !owndOpenWindow(d)) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t owndDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    OwndData* d = owndDataOf(obj);
    if (d->ownsWindow && d->window) {
        KxSendMsgA3(d->window, KxWGM_DETACH, 0, 0, nullptr);
        KxSendMsgA3(d->window, KxRM_UNREF, 0, 0, nullptr);
    }
    d->window = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t owndSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    OwndData* d = owndDataOf(obj);
    int64_t result = 0;
    bool changed = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        if (method == KxRM_SET) {
            bool own = false;
            changed = owndSetOne(d, item, &own) || changed;
            if (own) continue;
            owndBeforeSuper(d, item);
        } else {
            bool own = a != nullptr;
            switch (own ? item->tag : 0u) {
            case KxWNDOSETA_Window: *reinterpret_cast<void**>(a) = d->window; break;
            case KxWNDOSETA_Depth: *a = d->depth; break;
            case KxWNDOSETA_DitheringScale: *reinterpret_cast<double*>(a) = d->ditheringScale; break;
            case KxWNDOSETA_AutoSize: *a = d->autoSize; break;
            case KxWNDOSETA_CustomDCControl: *a = d->customDCControl; break;
            case KxWNDOSETA_Master: *a = d->master; break;
            case KxOUTPA_BoxSupport: *a = 1; break;
            default: own = false;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (changed) KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

int64_t owndRecord(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t owndCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    OwndData* d = owndDataOf(copy);
    d->ownsWindow = 0; // the copy shows in the same window without owning it
    d->dtwin = nullptr;
    KxGetAttrs(copy, KxOUTPA_OutputObject, &d->dtwin, KxTAG_END);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t owndBegin(KxClass* cl, void* obj, OwndData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (d->dtwin) return 1;
    void* dtwin =
        KxObjectCreate(KxCLID_DTWIN, KxDTWINA_Window, d->window, KxDTWINA_FreeSize, int32_t(d->freeSize),
                       KxDTWINA_CustomDCControl, d->customDCControl, KxDTWINA_RGBDithering,
                       &d->ditheringScale, KxDTWINA_Master, int32_t(d->master), KxTAG_END);
    if (!dtwin) return 0;
    KxSetAttrs(obj, KxOUTPA_OutputObject, dtwin, KxTAG_END);
    if (d->ownsWindow && d->window) KxSetAttrs(d->window, KxWGA_Visible, 1, KxTAG_END);
    return KxInheritA3(cl, obj, KxOUTPM_BEGIN, p1, p2, args);
}

int64_t owndEnd(KxClass* cl, void* obj, OwndData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, KxOUTPM_END, p1, p2, args);
    if (d->dtwin) KxSetAttrs(obj, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    return r;
}

int64_t owndWindowMsg(OwndData* d, KxMsgArgs args) {
    if (reinterpret_cast<intptr_t>(args) == KxWM_CLOSEWINDOW && d->window)
        KxSetAttrs(d->window, KxWGA_Visible, 1, KxTAG_END);
    return 1;
}

int64_t owndDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return owndCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return owndDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return owndSetGet(cl, obj, method, args);
    case KxRM_GET: return owndSetGet(cl, obj, method, args);
    case KxRM_READ: return owndRecord(cl, obj, method, p1, p2, args);
    case KxRM_WRITE: return owndRecord(cl, obj, method, p1, p2, args);
    case KxRM_COPY: return owndCopy(cl, obj, p1, p2, args);
    case KxOUTPM_BEGIN: return owndBegin(cl, obj, owndDataOf(obj), p1, p2, args);
    case KxOUTPM_END: return owndEnd(cl, obj, owndDataOf(obj), p1, p2, args);
    case KxWNDOSETM_WINDOWMSG: return owndWindowMsg(owndDataOf(obj), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterWndSettingsClass(KxApp* app) {
    if (owndClass && KxClassFind(KxCLID_WNDSETTINGS) == owndClass) return 1;
    if (!KxRegisterOutputClass(app) || !KxRegisterDtWinClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_OUTPUT, KxCLID_WNDSETTINGS, owndDispatcher, int32_t(sizeof(OwndData)),
                                KxRCA_Name, "kxownd", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    owndClass = cl;
    owndApp = app;
    owndNameCounter = 0;
    return 1;
}
