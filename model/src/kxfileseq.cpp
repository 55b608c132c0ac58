// kxfileseq: a numbered file series kept with every user image: a name, a pattern and a digit count.
#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {

struct KxFileseqData {
    char* Name;
    char* Pattern;
    int32_t Digits;
};

KxClass* fileseqClass = nullptr;

KxFileseqData* fileseqDataOf(void* obj) {
    return static_cast<KxFileseqData*>(KxInstData(fileseqClass, obj));
}

char** fileseqText(KxFileseqData* d, uint32_t tag) {
    switch (tag) {
    case KxFSQA_Name: return &d->Name;
    case KxFSQA_Pattern: return &d->Pattern;
    default: return nullptr;
    }
}

// Applies one own attribute; false for a tag of another class.
bool fileseqApply(void* obj, KxFileseqData* d, const KxTagItem* item, bool notify) {
    if (char** text = fileseqText(d, item->tag)) {
        const char* value = reinterpret_cast<const char*>(item->value);
        KxStrFree(*text);
        *text = value ? KxStrDup(value) : nullptr;
        if (notify) {
            KxTagItem list[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
        }
        return true;
    }
    if (item->tag == KxFSQA_Digits) {
        d->Digits = int32_t(item->value);
        return true;
    }
    return false;
}

int64_t fileseqSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxFileseqData* d = fileseqDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (!fileseqApply(obj, d, item, true) && KxInheritTag(cl, obj, method, item))
                result = int64_t(reinterpret_cast<intptr_t>(item));
            continue;
        }
        void* out = reinterpret_cast<void*>(item->value);
        if (char** text = fileseqText(d, item->tag)) {
            *static_cast<char**>(out) = *text;
        } else if (item->tag == KxFSQA_Digits) {
            *static_cast<int32_t*>(out) = d->Digits;
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = int64_t(reinterpret_cast<intptr_t>(item));
        }
    }
    return result;
}

int64_t fileseqDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_CLASSFREE && obj == cl) {
        fileseqClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    if (obj == cl && method != KxRM_CREATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_CREATE: {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!created) return 0;
        KxFileseqData* d = fileseqDataOf(created);
        d->Digits = 3;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            fileseqApply(created, d, item, false);
        return int64_t(reinterpret_cast<intptr_t>(created));
    }
    case KxRM_DELETE: {
        KxFileseqData* d = fileseqDataOf(obj);
        KxStrFree(d->Name);
        KxStrFree(d->Pattern);
        d->Name = d->Pattern = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_COPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!copy) return 0;
        // The byte copy shares the texts; the copy gets its own.
        KxFileseqData* s = fileseqDataOf(obj);
        KxFileseqData* c = fileseqDataOf(copy);
        c->Name = s->Name ? KxStrDup(s->Name) : nullptr;
        c->Pattern = s->Pattern ? KxStrDup(s->Pattern) : nullptr;
        return int64_t(reinterpret_cast<intptr_t>(copy));
    }
    case KxRM_SET:
    case KxRM_GET: return fileseqSetGet(cl, obj, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFileseqClass(KxApp* app) {
    if (fileseqClass && KxClassFind(KxCLID_FILESEQ) == fileseqClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_FILESEQ, fileseqDispatcher, int32_t(sizeof(KxFileseqData)),
                                KxRCA_Name, "kxfileseq", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != fileseqDispatcher) return 0;
    fileseqClass = cl;
    return 1;
}
