// kxobmp: output settings that write the render into a BMP file at the output's path.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxbmp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {

struct ObmpData {
    char option[256];
    void* file; // the BMP object given to the output, or null
    int32_t error;
};

KxClass* obmpClass = nullptr;
int32_t obmpNameCounter = 0;
void* obmpIcon = nullptr;
KxIconData obmpIconData = {"kxfrio/clobmp", nullptr};

inline ObmpData* obmpDataOf(void* obj) {
    return static_cast<ObmpData*>(KxInstData(obmpClass, obj));
}

// Bounded copy; an option that does not fit is refused, not cut.
bool obmpSetOption(ObmpData* d, const char* text) {
    if (!text) text = "";
    size_t n = strlen(text);
    if (n >= sizeof(d->option)) {
        KxErrPos("kxobmp", 30);
        Kx_Error("kxobmp: option of %zu characters is longer than 255", n);
        return false;
    }
    memcpy(d->option, text, n + 1);
    return true;
}

// ---- methods ----

int64_t obmpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    snprintf(name, sizeof(name), "Windows BMP%d", obmpNameCounter++);
    KxTagItem tags[] = {{KxOUTPA_Extension, 0, reinterpret_cast<intptr_t>(".bmp")},
                        {KxOUTPA_IsFinal, 0, 1},
                        {KxTagFind(KxRA_Name, static_cast<KxTagItem*>(args)) ? KxTAG_IGNORE : KxRA_Name, 0,
                         reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    ObmpData* d = obmpDataOf(created);
    bool option = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxBMPOSETA_Option)
            option = obmpSetOption(d, reinterpret_cast<const char*>(item->value)) || option;
        if (item->tag == KxOUTPA_OutputObject) d->file = reinterpret_cast<void*>(item->value);
    }
    if (option) KxInheritA3(cl, created, KxMM_CHANGED, 0, 0, args);
    return reinterpret_cast<intptr_t>(created);
}

int64_t obmpSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    ObmpData* d = obmpDataOf(obj);
    int64_t result = 0;
    bool option = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void**>(item->value);
        if (item->tag == KxBMPOSETA_Option) {
            if (method == KxRM_SET)
                option = obmpSetOption(d, reinterpret_cast<const char*>(item->value)) || option;
            if (method == KxRM_GET && a) *a = d->option;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRA_Error) {
            if (a) *reinterpret_cast<int32_t*>(a) = d->error;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRA_Icon) {
            if (!obmpIcon && KxClassFind(KxCLID_ICON))
                obmpIcon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &obmpIconData, KxICONA_Width, 16,
                                          KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
            if (a) *a = obmpIcon;
            continue;
        }
        if (method == KxRM_SET && item->tag == KxOUTPA_OutputObject)
            d->file = reinterpret_cast<void*>(item->value);
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (option) KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

int64_t obmpBegin(KxClass* cl, void* obj, ObmpData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->file) {
        const char* path = nullptr;
        KxGetAttrs(obj, KxOUTPA_Path, &path, KxTAG_END);
        d->error = 0;
        void* file = KxObjectCreate(KxCLID_BMP, KxDTFA_Mode, 1, KxDTFA_FileName, path, KxRA_Error, &d->error,
                                    KxTAG_END);
        if (!file) return 0;
        KxSetAttrs(obj, KxOUTPA_OutputObject, file, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxOUTPM_BEGIN, p1, p2, args);
}

int64_t obmpEnd(KxClass* cl, void* obj, ObmpData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, KxOUTPM_END, p1, p2, args);
    if (d->file) KxSetAttrs(obj, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    return r;
}

int64_t obmpFreeCache(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == obmpClass && obmpIcon) {
        KxObjectDelete(obmpIcon);
        obmpIcon = nullptr;
    }
    if (method == KxRCM_CLASSFREE && obj == obmpClass) obmpClass = nullptr;
    KxInheritA3(cl, obj, method, p1, p2, args);
    return 1;
}

int64_t obmpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return obmpCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return obmpSetGet(cl, obj, method, args);
    case KxRM_GET: return obmpSetGet(cl, obj, method, args);
    case KxRCM_FREECACHE: return obmpFreeCache(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE: return obmpFreeCache(cl, obj, method, p1, p2, args);
    case KxOUTPM_BEGIN: return obmpBegin(cl, obj, obmpDataOf(obj), p1, p2, args);
    case KxOUTPM_END: return obmpEnd(cl, obj, obmpDataOf(obj), p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterBmpSettingsClass(KxApp* app) {
    if (obmpClass && KxClassFind(KxCLID_BMPSETTINGS) == obmpClass) return 1;
    if (!KxRegisterOutputClass(app) || !KxRegisterBmpClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_OUTPUT, KxCLID_BMPSETTINGS, obmpDispatcher, int32_t(sizeof(ObmpData)),
                                KxRCA_Name, "kxobmp", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    if (!KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_REGISTERIMAGEFORMAT, KxCLID_BMPSETTINGS, 0,
                          KxArgWord(KxCLID_BMP)))
        return 0;
    obmpClass = cl;
    obmpNameCounter = 0;
    return 1;
}
