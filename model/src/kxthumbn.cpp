// kxthumbn: the descriptive record of a project (author, comment, time of the save, preview image, frame
// rate and length, sections), stored in the project's thumbnail section and selectable in browsers.
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kximrgba.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"

namespace {
constexpr int32_t thumbnTextSize = 255;

struct KxThumbnailData {
    char* UserName;
    char* Company;
    int32_t TimeStamp;
    char* Comment;
    void* Image;
    int32_t FrameCount;
    int32_t FramesPerSecond;
    int32_t Sections;
    int32_t Flags; // bit 0: selected
    void* Manager;
    char* FileName;
};

KxClass* thumbnClass = nullptr;

KxThumbnailData* thumbnDataOf(void* obj) {
    return static_cast<KxThumbnailData*>(KxInstData(thumbnClass, obj));
}

inline int64_t thumbnWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

// Replaces a text by a copy of the new one; null gives an empty text.
void thumbnSetText(char** field, const char* text) {
    KxStrFree(*field);
    *field = KxStrDup(text ? text : "");
}

void thumbnSetImage(KxThumbnailData* d, void* image) {
    if (image == d->Image) return;
    if (d->Image) KxSendMsgA3(d->Image, KxRM_UNREF, 0, 0, nullptr);
    d->Image = image;
    if (image) KxSendMsgA3(image, KxRM_REF, 0, 0, nullptr);
}

char** thumbnTextField(KxThumbnailData* d, uint32_t tag) {
    switch (tag) {
    case KxTHNA_UserName: return &d->UserName;
    case KxTHNA_Company: return &d->Company;
    case KxTHNA_Comment: return &d->Comment;
    case KxTHNA_FileName: return &d->FileName;
    default: return nullptr;
    }
}

int32_t* thumbnIntField(KxThumbnailData* d, uint32_t tag) {
    switch (tag) {
    case KxTHNA_TimeStamp: return &d->TimeStamp;
    case KxTHNA_FramesPerSecond: return &d->FramesPerSecond;
    case KxTHNA_FrameCount: return &d->FrameCount;
    case KxTHNA_Sections: return &d->Sections;
    default: return nullptr;
    }
}

void thumbnChanged(void* obj, uint32_t tag, int64_t value) {
    KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

// Applies one own attribute; false for a tag of another class.
bool thumbnApply(void* obj, KxThumbnailData* d, const KxTagItem* item, bool notify) {
    if (char** text = thumbnTextField(d, item->tag)) {
        thumbnSetText(text, reinterpret_cast<const char*>(item->value));
    } else if (int32_t* number = thumbnIntField(d, item->tag)) {
        *number = int32_t(item->value);
    } else if (item->tag == KxTHNA_Image) {
        thumbnSetImage(d, reinterpret_cast<void*>(item->value));
    } else if (item->tag == KxSLCTBLA_Manager) {
        d->Manager = reinterpret_cast<void*>(item->value);
        return true;
    } else {
        return false;
    }
    if (notify) thumbnChanged(obj, item->tag, item->value);
    return true;
}

int64_t thumbnCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxThumbnailData* d = thumbnDataOf(created);
    for (char** text : {&d->UserName, &d->Company, &d->Comment, &d->FileName})
        *text = KxStrDup("");
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        thumbnApply(created, d, item, false);
    return thumbnWord(created);
}

int64_t thumbnDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxThumbnailData* d = thumbnDataOf(obj);
    for (char** text : {&d->UserName, &d->Company, &d->Comment, &d->FileName}) {
        KxStrFree(*text);
        *text = nullptr;
    }
    thumbnSetImage(d, nullptr);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t thumbnSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxThumbnailData* d = thumbnDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (!thumbnApply(obj, d, item, true) && KxInheritTag(cl, obj, method, item)) result = thumbnWord(item);
            continue;
        }
        void* out = reinterpret_cast<void*>(item->value);
        if (char** text = thumbnTextField(d, item->tag)) {
            *static_cast<char**>(out) = *text;
        } else if (int32_t* number = thumbnIntField(d, item->tag)) {
            *static_cast<int32_t*>(out) = *number;
        } else if (item->tag == KxTHNA_Image) {
            *static_cast<void**>(out) = d->Image;
        } else if (item->tag == KxSLCTBLA_Manager) {
            *static_cast<void**>(out) = d->Manager;
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = thumbnWord(item);
        }
    }
    return result;
}

bool thumbnReadLong(void* file, int32_t* out) {
    return KxSendMsgA3(file, KxFM_READLONG, 0, 0, out) != 0;
}

bool thumbnReadText(void* file, char** field) {
    char text[thumbnTextSize + 1] = {};
    if (KxSendMsg(file, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, thumbnTextSize, KxTAG_END) <= 0) return false;
    text[thumbnTextSize] = 0;
    thumbnSetText(field, text);
    return true;
}

int64_t thumbnRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!file) return 0;
    KxThumbnailData* d = thumbnDataOf(obj);
    int32_t version = KxVersionForClid(int32_t(KxCLID_THUMBNAIL), tags);
    int32_t reserved = 0, stamp = 0, hasImage = 0;
    if (!thumbnReadLong(file, &reserved) || !thumbnReadLong(file, &stamp) || !thumbnReadLong(file, &reserved))
        return 0;
    d->TimeStamp = stamp;
    for (char** text : {&d->UserName, &d->Company, &d->Comment})
        if (!thumbnReadText(file, text)) return 0;
    if (!thumbnReadLong(file, &hasImage)) return 0;
    if (hasImage) {
        // An image that cannot be loaded leaves none; the rest is still read.
        thumbnSetImage(d, nullptr);
        if (void* image = KxObjectLoadA(nullptr, tags)) thumbnSetImage(d, image);
    }
    if (!thumbnReadLong(file, &d->FramesPerSecond) || !thumbnReadLong(file, &d->FrameCount)) return 0;
    if (version < 2) {
        d->Sections = -1;
    } else {
        if (!thumbnReadLong(file, &d->Sections)) return 0;
        if (d->Sections == 0) d->Sections = -1;
    }
    KxTagItem list[] = {{KxTHNA_UserName, 0, 0},        {KxTHNA_Company, 0, 0},    {KxTHNA_Comment, 0, 0},
                        {KxTHNA_Image, 0, 0},           {KxTHNA_FramesPerSecond, 0, 0}, {KxTHNA_FrameCount, 0, 0},
                        {KxTHNA_Sections, 0, 0},        {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    return 1;
}

bool thumbnWriteLong(void* file, int32_t v) {
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}

int64_t thumbnWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    void* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!file) return 0;
    KxThumbnailData* d = thumbnDataOf(obj);
    if (!thumbnWriteLong(file, 0) || !thumbnWriteLong(file, int32_t(uint32_t(std::time(nullptr)))) ||
        !thumbnWriteLong(file, 0))
        return 0;
    for (const char* text : {d->UserName, d->Company, d->Comment})
        if (!KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, const_cast<char*>(text ? text : ""))) return 0;
    if (!thumbnWriteLong(file, d->Image ? 1 : 0)) return 0;
    if (d->Image && !KxSendMsgA3(d->Image, KxRM_WRITE, p1, p2, args)) return 0;
    return thumbnWriteLong(file, d->FramesPerSecond) && thumbnWriteLong(file, d->FrameCount) &&
                   thumbnWriteLong(file, d->Sections)
               ? 1
               : 0;
}

int64_t thumbnCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxThumbnailData* s = thumbnDataOf(obj);
    KxThumbnailData* c = thumbnDataOf(copy);
    // The byte copy shares the source's texts and image; the copy gets its own.
    c->UserName = s->UserName ? KxStrDup(s->UserName) : nullptr;
    c->Company = s->Company ? KxStrDup(s->Company) : nullptr;
    c->Comment = s->Comment ? KxStrDup(s->Comment) : nullptr;
    c->FileName = s->FileName ? KxStrDup(s->FileName) : nullptr;
    c->Image = nullptr;
    if (s->Image) {
        void* image = reinterpret_cast<void*>(KxSendMsgA3(s->Image, KxRM_COPY, 0, 0, nullptr));
        if (image) thumbnSetImage(c, image);
    }
    c->Manager = nullptr;
    return thumbnWord(copy);
}

int64_t thumbnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return thumbnCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) thumbnClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return thumbnDelete(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return thumbnSetGet(cl, obj, method, args);
    case KxRM_READ: return thumbnRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return thumbnWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return thumbnCopy(cl, obj, p1, p2, args);
    case KxSLCTBLM_SELECT:
        if (args)
            thumbnDataOf(obj)->Flags |= 1;
        else
            thumbnDataOf(obj)->Flags &= ~1;
        return thumbnWord(obj);
    case KxSLCTBLM_ISSELECTED: return thumbnDataOf(obj)->Flags & 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterThumbNailClass(KxApp* app) {
    if (thumbnClass && KxClassFind(KxCLID_THUMBNAIL) == thumbnClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterImageRGBAClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_THUMBNAIL, thumbnDispatcher, int32_t(sizeof(KxThumbnailData)),
                                KxRCA_Name, "kxthumbn", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_Version, 2, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != thumbnDispatcher) return 0;
    thumbnClass = cl;
    return 1;
}
