// kxdtfile: base of images kept in files; owns the file object and gives sequential byte rows.
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "kx/kxdtfile.h"
#include "kx/kxdtype.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"

namespace {

constexpr int32_t dtfileNameSize = 255;
constexpr uint32_t dtfileReleaseFile = 1; // flags: the file object is released at DELETE
constexpr uint32_t dtfileTemporary = 2;   // flags: writing goes to a temporary file renamed at DELETE
constexpr uint32_t dtfileComplete = 4;    // flags: a pass ended with every row written and flushed
constexpr uint32_t dtfileFailed = 8;      // flags: a row could not be written

struct DtfileData {
    void* file;
    char fileName[dtfileNameSize];
    int32_t rowWidth;
    int32_t rowChannels;
    int32_t mode;
    uint32_t flags;
};
static_assert(std::is_trivially_copyable_v<DtfileData>, "instance data is copied byte-wise");

KxClass* dtfileClass = nullptr;

inline DtfileData* dtfileDataOf(KxClass* cl, void* obj) {
    return static_cast<DtfileData*>(KxInstData(cl, obj));
}

// Written files go to "<name>.kxpart" and replace the target only when complete.
std::string dtfileTempName(const DtfileData* d) {
    return std::string(d->fileName) + ".kxpart";
}

void* dtfileOpen(DtfileData* d, int32_t* error) {
    std::string tmp = dtfileTempName(d);
    bool writing = d->mode == 1;
    const char* name = writing ? tmp.c_str() : d->fileName;
    void* f = error ? KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name, KxFIA_Mode, writing ? "wb+" : "rb",
                                     KxRA_Error, error, KxTAG_END)
                    : KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name, KxFIA_Mode, writing ? "wb+" : "rb", KxTAG_END);
    if (!f) return nullptr;
    KxSendMsgA3(f, KxRM_REF, 0, 0, nullptr);
    if (writing)
        d->flags |= dtfileTemporary;
    else
        d->flags &= ~dtfileTemporary;
    d->flags &= ~(dtfileComplete | dtfileFailed);
    return f;
}

// Releases the file object; a temporary file replaces the target when its pass completed.
void dtfileRelease(DtfileData* d) {
    if (!d->file) return;
    KxSendMsgA3(d->file, KxRM_UNREF, 0, 0, nullptr);
    d->file = nullptr;
    if (!(d->flags & dtfileTemporary)) return;
    std::string tmp = dtfileTempName(d);
    bool keep = (d->flags & dtfileComplete) && !(d->flags & dtfileFailed);
    bool renamed =
        keep && KxSendClassMsgA3(KxCLID_FILE, KxFCM_RENAME, reinterpret_cast<intptr_t>(tmp.c_str()), 0, d->fileName);
    if (!renamed) KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, const_cast<char*>(tmp.c_str()));
    d->flags &= ~(dtfileTemporary | dtfileComplete);
}

void dtfileSetFile(DtfileData* d, void* file) {
    if (file == d->file) return;
    if (file) KxSendMsgA3(file, KxRM_REF, 0, 0, nullptr);
    if (d->file) KxSendMsgA3(d->file, KxRM_UNREF, 0, 0, nullptr);
    d->file = file;
    d->flags &= ~dtfileTemporary;
}

// Applies one own tag; reopen: a mode change reopens the file (after creation only).
bool dtfileApply(DtfileData* d, const KxTagItem* item, bool reopen) {
    switch (item->tag) {
    case KxDTFA_File: dtfileSetFile(d, reinterpret_cast<void*>(item->value)); return true;
    case KxDTFA_FileName:
        KxStrCpy(d->fileName, item->value ? reinterpret_cast<const char*>(item->value) : "", dtfileNameSize);
        return true;
    case KxDTFA_Mode:
        d->mode = int32_t(item->value);
        if (reopen) {
            dtfileRelease(d);
            d->file = dtfileOpen(d, nullptr);
        }
        return true;
    case KxDTFA_OpenClose: return true;
    default: return false;
    }
}

int64_t dtfileSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    DtfileData* d = dtfileDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (dtfileApply(d, item, true)) continue;
        } else {
            bool own = true;
            switch (item->tag) {
            case KxDTFA_File: *reinterpret_cast<void**>(item->value) = d->file; break;
            case KxDTFA_FileName: *reinterpret_cast<char**>(item->value) = d->fileName; break;
            case KxDTFA_Mode: *reinterpret_cast<int32_t*>(item->value) = d->mode; break;
            case KxRA_Error:
                if (d->file)
                    KxGetAttrs(d->file, KxRA_Error, reinterpret_cast<int32_t*>(item->value), KxTAG_END);
                else
                    own = false;
                break;
            default: own = false;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t dtfileCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    DtfileData* d = dtfileDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* error = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    int64_t openClose = KxTagVal(tags, KxDTFA_OpenClose, 1);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        dtfileApply(d, item, false);
    if (openClose) {
        d->flags |= dtfileReleaseFile;
        if (!d->file) {
            d->file = dtfileOpen(d, error);
            if (!d->file) {
                KxObjectDelete(created);
                return 0;
            }
        }
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t dtfileDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DtfileData* d = dtfileDataOf(cl, obj);
    if (d->flags & dtfileReleaseFile) dtfileRelease(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t dtfileCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    DtfileData* d = dtfileDataOf(cl, copy);
    d->file = nullptr;
    d->flags &= ~(dtfileTemporary | dtfileComplete | dtfileFailed);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t dtfileBegin(KxClass* cl, void* obj, DtfileData* d) {
    if (!KxInheritA3(cl, obj, KxDTYPEM_BEGIN, 0, 0, nullptr)) return 0;
    d->flags &= ~(dtfileComplete | dtfileFailed);
    if (d->mode == 1 && d->file) KxSendMsg(d->file, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 0, KxTAG_END);
    KxGetAttrs(obj, KxDTYPEA_SubCount, &d->rowChannels, KxDTYPEA_Width, &d->rowWidth, KxTAG_END);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t dtfileEnd(KxClass* cl, void* obj, DtfileData* d) {
    KxInheritA3(cl, obj, KxDTYPEM_END, 0, 0, nullptr);
    if (d->mode == 1 && d->file) {
        bool ok = KxSendMsgA3(d->file, KxFM_FLUSH, 0, 0, nullptr) >= 0 && !KxSendMsgA3(d->file, KxFM_FERROR, 0, 0, nullptr);
        if (ok && !(d->flags & dtfileFailed)) d->flags |= dtfileComplete;
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t dtfileSetRowRaw(void* obj, DtfileData* d, KxMsgArgs args) {
    if (!d->file) return 0;
    int64_t size = int64_t(d->rowChannels) * d->rowWidth;
    if (!KxSendMsg(d->file, KxFM_WRITE, KxFIA_Buffer, args, KxFIA_Size, size, KxTAG_END)) {
        d->flags |= dtfileFailed;
        return 0;
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t dtfileGetRowRaw(void* obj, DtfileData* d, KxMsgArgs args) {
    if (!d->file) return 0;
    int64_t size = int64_t(d->rowChannels) * d->rowWidth;
    if (!KxSendMsg(d->file, KxFM_READ, KxFIA_Buffer, args, KxFIA_Size, size, KxTAG_END)) return 0;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t dtfileDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return dtfileCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return dtfileDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return dtfileSetGet(cl, obj, method, args);
    case KxRM_GET: return dtfileSetGet(cl, obj, method, args);
    case KxRM_COPY: return dtfileCopy(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == dtfileClass) dtfileClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return dtfileBegin(cl, obj, dtfileDataOf(cl, obj));
    case KxDTYPEM_END: return dtfileEnd(cl, obj, dtfileDataOf(cl, obj));
    case KxDTYPEM_SETROWRAW: return dtfileSetRowRaw(obj, dtfileDataOf(cl, obj), args);
    case KxDTYPEM_GETROWRAW: return dtfileGetRowRaw(obj, dtfileDataOf(cl, obj), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterDtFileClass(KxApp* app) {
    if (dtfileClass && KxClassFind(KxCLID_DTFILE) == dtfileClass) return 1;
    if (!KxRegisterFileClass(app) || !KxRegisterImageClass(app) || !KxRegisterImageLoaderClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_IMAGE, KxCLID_DTFILE, dtfileDispatcher, int32_t(sizeof(DtfileData)),
                                KxRCA_Name, "kxdtfile", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    dtfileClass = cl;
    return 1;
}
