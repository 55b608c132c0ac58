// kxmacro: a time-tagged object that offers a macro of the executor under a label and a description.
#include "kx/kxfiler.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"

namespace {
struct KxMacroData {
    char* Label;
    char* Description;
};

KxClass* macroClass = nullptr;

KxMacroData* macroDataOf(void* obj) {
    return static_cast<KxMacroData*>(KxInstData(macroClass, obj));
}

// Replaces one of the two strings with a copy of the text; false for another tag.
bool macroKeep(KxMacroData* d, const KxTagItem* item) {
    char** field = item->tag == KxMACROA_Label         ? &d->Label
                   : item->tag == KxMACROA_Description ? &d->Description
                                                       : nullptr;
    if (!field) return false;
    const auto* text = reinterpret_cast<const char*>(item->value);
    char* copy = text ? KxStrDup(text) : nullptr;
    if (text && !copy) return true; // out of memory: the old text stays
    KxStrFree(*field);
    *field = copy;
    return true;
}

int64_t macroCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxMacroData* d = macroDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        macroKeep(d, item);
    return reinterpret_cast<intptr_t>(created);
}

// The copy gets its own strings: the superclass copies the record byte for byte.
int64_t macroCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxMacroData* d = macroDataOf(copy);
    const KxMacroData* from = macroDataOf(obj);
    d->Label = from->Label ? KxStrDup(from->Label) : nullptr;
    d->Description = from->Description ? KxStrDup(from->Description) : nullptr;
    return reinterpret_cast<intptr_t>(copy);
}

int64_t macroSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxMacroData* d = macroDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool mine = false;
        if (method == KxRM_SET) {
            mine = macroKeep(d, item);
        } else if (item->tag == KxMACROA_Label || item->tag == KxMACROA_Description) {
            if (item->value)
                *reinterpret_cast<char**>(item->value) =
                    item->tag == KxMACROA_Label ? d->Label : d->Description;
            mine = true;
        }
        if (!mine && KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t macroDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return macroCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) macroClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: {
        KxMacroData* d = macroDataOf(obj);
        KxStrFree(d->Label);
        KxStrFree(d->Description);
        d->Label = d->Description = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_COPY: return macroCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return macroSetGet(cl, obj, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMacroClass(KxApp* app) {
    if (macroClass && KxClassFind(KxCLID_MACRO) == macroClass) return 1;
    if (!KxRegisterTTagClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_TTAG, KxCLID_MACRO, macroDispatcher, int32_t(sizeof(KxMacroData)),
                                KxRCA_Name, "kxmacro", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, "Macro", KxRCA_Generation, 1, KxRCA_Version, 0, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != macroDispatcher) return 0;
    macroClass = cl;
    return 1;
}
