// kxfifomo: settings model of a file format; hands its settings to the import or export object.
#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
struct KxFileFormatModelData {
    int32_t Value;
};

KxClass* fifomoClass = nullptr;
int32_t fifomoDefaultSections = 0;

KxFileFormatModelData* fifomoDataOf(KxClass* cl, void* obj) {
    return static_cast<KxFileFormatModelData*>(KxInstData(cl, obj));
}

int64_t fifomoCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    fifomoDataOf(cl, created)->Value = int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxFIFOMOA_Value, 0));
    return reinterpret_cast<intptr_t>(created);
}

int64_t fifomoSetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFIFOMOA_DefaultSections)
            fifomoDefaultSections = int32_t(item->value);
        else if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t fifomoSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFIFOMOA_Value) {
            fifomoDataOf(cl, obj)->Value = int32_t(item->value);
            KxTagItem notice[] = {{KxFIFOMOA_Value, 0, item->value}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
        } else if (item->tag != KxFIFOMOA_Sections && KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t fifomoGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFIFOMOA_Sections)
            *reinterpret_cast<int32_t*>(item->value) = fifomoDefaultSections;
        else if (item->tag == KxFIFOMOA_Value)
            *reinterpret_cast<int32_t*>(item->value) = fifomoDataOf(cl, obj)->Value;
        else if (KxInheritTag(cl, obj, KxRM_GET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

void* fifomoFileOf(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
}

int64_t fifomoRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    void* file = fifomoFileOf(args);
    int32_t v = 0;
    if (!file || !KxSendMsgA3(file, KxFM_READLONG, 0, 0, &v)) return 0;
    fifomoDataOf(cl, obj)->Value = v;
    return 1;
}

int64_t fifomoWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    void* file = fifomoFileOf(args);
    if (!file) return 0;
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(fifomoDataOf(cl, obj)->Value)) ? 1 : 0;
}

int64_t fifomoDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return fifomoCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return fifomoSetClassAttr(cl, obj, args);
    case KxRM_SET: return fifomoSet(cl, obj, args);
    case KxRM_GET: return fifomoGet(cl, obj, args);
    case KxRM_READ: return fifomoRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return fifomoWrite(cl, obj, p1, p2, args);
    case KxFIFOMOM_INITWRITE: return 0;
    case KxFIFOMOM_INITREAD: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFileFormatModelClass(KxApp* app) {
    if (fifomoClass && KxClassFind(KxCLID_FILEFORMATMODEL) == fifomoClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_MODEL, KxCLID_FILEFORMATMODEL, fifomoDispatcher,
                      int32_t(sizeof(KxFileFormatModelData)), KxRCA_Name, "kxfifomo", KxRCA_Vendor,
                      "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    fifomoDefaultSections = 0;
    fifomoClass = cl;
    return 1;
}
