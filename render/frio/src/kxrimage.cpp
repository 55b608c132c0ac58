// kxrimage: image cache; handles on process-wide entries that hold each image file read once.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <type_traits>

#include "kx/kxdtfile.h"
#include "kx/kxfilter.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"

namespace {
constexpr int32_t rimgMaxHooks = 10;
constexpr uint32_t rimgLoaderProgressTag = 541506; // the loader's progress routine

struct KxRefreshHook {
    void* object;
    uint32_t method;
};

struct KxImageCacheEntry {
    KxNode node;
    char* requested;
    char* actual;
    uint32_t trueClass;
    void* ramImage;
    int32_t useCount;
    int32_t countdown;
    int32_t frame; // -1: not an animation, matches every frame
    int32_t totalFrames;
    int32_t modified; // read and written without the lock: through atomic_ref only
    union {
        KxFileStatus status;
        uint8_t statusArea[56];
    };
    int32_t supplied;
};

struct RimgData {
    char fileName[256];
    uint32_t trueClass;
    int32_t width, height;
    void* ramImage;
    void* binding;
    int32_t frame;
    int32_t totalFrames;
    KxImageCacheEntry* entry;
    int32_t supplied;
};
static_assert(std::is_trivially_copyable_v<RimgData>, "instance data is copied byte-wise");

KxClass* rimgClass = nullptr;
KxList rimgCache;
void* rimgLock = nullptr;
KxRefreshHook rimgHooks[rimgMaxHooks];
int32_t rimgHookCount = 0;
int32_t rimgCleanupCounter = 3;
std::atomic<int32_t> rimgTempCounter{0};

KxClassSetting rimgSettings[] = {
    {"CleanupCounter", KxRIMGA_CleanupCounter, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

inline RimgData* rimgDataOf(void* obj) {
    return static_cast<RimgData*>(KxInstData(rimgClass, obj));
}

// Holds the cache lock in exclusive mode for one scope.
struct RimgHold {
    RimgHold() : lock(rimgLock) {
        if (lock) KxSendMsgA3(lock, KxSEMM_OBTAIN, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(1)));
    }
    ~RimgHold() {
        if (lock) KxSendMsgA3(lock, KxSEMM_RELEASE, 0, 0, nullptr);
    }
    RimgHold(const RimgHold&) = delete;
    RimgHold& operator=(const RimgHold&) = delete;
    void* lock;
};

void rimgMark(KxImageCacheEntry* e) {
    if (e) std::atomic_ref<int32_t>(e->modified).store(1);
}

int32_t rimgIsMarked(KxImageCacheEntry* e) {
    return e ? std::atomic_ref<int32_t>(e->modified).load() : 0;
}

bool rimgStatusOf(const char* name, KxFileStatus* status) {
    *status = KxFileStatus{};
    if (!name || !*name) return false;
    return KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETSTATUS, reinterpret_cast<intptr_t>(name), 0, status) != 0;
}

bool rimgNameMatches(const char* a, const char* b) {
    return a && b && KxFileNameMatch(a, b);
}

bool rimgEntryMatches(const KxImageCacheEntry* e, const char* name, int32_t frame) {
    return (rimgNameMatches(e->requested, name) || rimgNameMatches(e->actual, name)) &&
           (e->frame == frame || e->frame == -1);
}

KxImageCacheEntry* rimgLookup(const char* name, int32_t frame) {
    for (auto* n = rimgCache.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxImageCacheEntry*>(n);
        if (rimgEntryMatches(e, name, frame)) return e;
    }
    return nullptr;
}

// A file that has gone since the entry was made counts as changed.
bool rimgValid(const KxImageCacheEntry* e, const KxFileStatus* expected) {
    if (e->supplied) return true;
    KxFileStatus now;
    if (!rimgStatusOf(e->actual, &now)) return false;
    if (now.modified != e->status.modified || now.size != e->status.size) return false;
    if (expected && (expected->modified > e->status.modified || expected->size != e->status.size))
        return false;
    return true;
}

// Asks the refresh hooks once per operation; true at the first that made the file available.
bool rimgConsultHooks(const char* name, const KxFileStatus* expected, bool* consulted) {
    if (*consulted) return false;
    KxRefreshHook hooks[rimgMaxHooks];
    int32_t count;
    {
        RimgHold hold;
        count = rimgHookCount;
        memcpy(hooks, rimgHooks, sizeof(hooks));
    }
    if (count == 0) return false;
    *consulted = true;
    for (int32_t i = 0; i < count; ++i)
        if (KxSendMsgA3(hooks[i].object, hooks[i].method, reinterpret_cast<intptr_t>(name),
                        reinterpret_cast<intptr_t>(expected), nullptr))
            return true;
    return false;
}

void rimgFreeEntry(KxImageCacheEntry* e) {
    KxRemove(&e->node);
    if (e->ramImage) KxSendMsgA3(e->ramImage, KxRM_UNREF, 0, 0, nullptr);
    KxStrFree(e->requested);
    KxStrFree(e->actual);
    KxFreeMem(e);
}

void rimgCleanup(bool force) {
    if (!rimgLock) return;
    RimgHold hold;
    for (auto* n = rimgCache.head; n && n->succ;) {
        auto* e = reinterpret_cast<KxImageCacheEntry*>(n);
        n = n->succ;
        if (e->useCount > 0) continue;
        if (e->countdown <= 0 || force)
            rimgFreeEntry(e);
        else
            --e->countdown;
    }
}

// ---- binding object ----

void rimgReleaseBinding(RimgData* d, bool end) {
    if (!d->binding) return;
    if (end) KxSendMsgA3(d->binding, KxOUTPM_END, 0, 0, nullptr);
    KxSendMsgA3(d->binding, KxRM_UNREF, 0, 0, nullptr);
    d->binding = nullptr;
}

void rimgSetBinding(RimgData* d, void* binding) {
    rimgReleaseBinding(d, true);
    if (!binding) return;
    KxSendMsgA3(binding, KxRM_REF, 0, 0, nullptr);
    d->binding = binding;
    KxSetAttrs(binding, KxOUTPA_OutputObject, d->ramImage, KxTAG_END);
    KxSendMsgA3(binding, KxOUTPM_BEGIN, 0, 0, nullptr);
}

void* rimgBinding(RimgData* d) {
    if (d->binding) return d->binding;
    if (!d->ramImage) return nullptr;
    void* binding = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Direction, 1, KxOUTPA_OutputObject,
                                   d->ramImage, KxTAG_END);
    if (!binding) return nullptr;
    KxSendMsgA3(binding, KxRM_REF, 0, 0, nullptr);
    d->binding = binding;
    KxSendMsgA3(binding, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
    KxSendMsgA3(binding, KxOUTPM_BEGIN, 0, 0, nullptr);
    return binding;
}

// ---- opening ----

struct RimgOpening {
    const char* name = nullptr;
    int32_t frame = 0;
    int64_t error = 0; // KxRA_Error as the creator gave it
    void* ramImage = nullptr;
    int32_t silent = 0;
    const KxFileStatus* expected = nullptr;
    int64_t hook = 0;
    int64_t hookData = 0;
    bool consulted = false;
    bool changed = false;
};

void rimgReadSize(RimgData* d) {
    d->width = d->height = 0;
    if (d->ramImage)
        KxGetAttrs(d->ramImage, KxDTYPEA_Width, &d->width, KxDTYPEA_Height, &d->height, KxTAG_END);
}

// Applies the creation tags that act on the object, in list order.
void rimgApplyCreation(RimgData* d, KxMsgArgs args, bool* changed) {
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxRIMGA_FileName:
            KxStrCpy(d->fileName, item->value ? reinterpret_cast<const char*>(item->value) : "",
                     int32_t(sizeof(d->fileName)));
            break;
        case KxRIMGA_BindingObject: rimgSetBinding(d, reinterpret_cast<void*>(item->value)); break;
        case KxRIMGA_Frame: d->frame = int32_t(item->value); break;
        case KxRIMGA_ImageChanged: *changed = true; break;
        default: break;
        }
    }
}

// Points the object at an entry and takes a shallow copy of its image; the caller holds the lock.
bool rimgReuse(void* obj, KxImageCacheEntry* e, KxMsgArgs args) {
    RimgData* d = rimgDataOf(obj);
    d->supplied = e->supplied;
    d->totalFrames = e->totalFrames;
    d->trueClass = e->trueClass;
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(e->ramImage, KxRM_COPY, 0, 0, nullptr));
    if (!copy) return false;
    KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
    d->ramImage = copy;
    rimgReadSize(d);
    bool changed = false;
    rimgApplyCreation(d, args, &changed);
    d->entry = e;
    if (changed) rimgMark(e);
    ++e->useCount;
    e->countdown = rimgCleanupCounter;
    return true;
}

// Makes a new entry for the object's image; the caller holds the lock.
bool rimgNewEntry(void* obj, const RimgOpening& o, const char* actual, int32_t frame) {
    RimgData* d = rimgDataOf(obj);
    int32_t one = 1;
    if (KxObjectIsOfKind(d->ramImage, KxCLID_RAWIMAGE))
        KxSetAttrs(d->ramImage, KxRAWIA_ShareImageData, one, KxTAG_END);
    rimgReadSize(d);
    bool changed = o.changed;
    auto* e = static_cast<KxImageCacheEntry*>(KxAllocMem(sizeof(KxImageCacheEntry), KxMEMF_CLEAR));
    if (!e) return false;
    e->useCount = 1;
    e->countdown = rimgCleanupCounter;
    e->supplied = d->supplied;
    e->requested = KxStrDup(o.name ? o.name : "");
    e->actual = KxStrDup(actual ? actual : "");
    e->trueClass = d->trueClass;
    KxSendMsgA3(d->ramImage, KxRM_REF, 0, 0, nullptr);
    e->ramImage = d->ramImage;
    e->frame = frame;
    e->totalFrames = d->totalFrames;
    e->modified = changed ? 1 : 0;
    if (!e->supplied) rimgStatusOf(e->actual, &e->status);
    for (auto* n = rimgCache.head; n && n->succ;) {
        auto* old = reinterpret_cast<KxImageCacheEntry*>(n);
        n = n->succ;
        if (old->useCount == 0 && rimgEntryMatches(old, o.name, o.frame)) rimgFreeEntry(old);
    }
    KxAddHead(&rimgCache, e);
    d->entry = e;
    return true;
}

// Opens the file of the object (or takes the handed-in image); false when the object must go.
bool rimgOpen(void* obj, RimgOpening& o, KxMsgArgs args) {
    RimgData* d = rimgDataOf(obj);
    if (o.ramImage) {
        KxSendMsgA3(o.ramImage, KxRM_REF, 0, 0, nullptr);
        d->ramImage = o.ramImage;
        d->supplied = 1;
        d->totalFrames = 1;
        KxGetAttrs(o.ramImage, KxRA_ClassID, &d->trueClass, KxTAG_END);
        rimgApplyCreation(d, args, &o.changed);
        return rimgNewEntry(obj, o, o.name, -1);
    }
    char actual[256];
    for (;;) {
        KxImageCacheEntry* e = rimgLookup(o.name, o.frame);
        if (e && rimgValid(e, o.expected)) return rimgReuse(obj, e, args);
        actual[0] = 0;
        void* loaded =
            KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, o.name, KxILA_Mode, 0, KxILA_ActualFileName,
                           actual, rimgLoaderProgressTag, o.hook, KxILA_ProgressData, o.hookData, KxRA_Error,
                           o.error, KxILA_Size, o.expected ? o.expected->size : 0, KxILA_TimeStamp,
                           o.expected ? int64_t(o.expected->modified) : 0, KxTAG_END);
        if (!loaded) {
            if (rimgConsultHooks(o.name, o.expected, &o.consulted)) continue;
            if (!o.silent) {
                KxErrPos("kxrimage", __LINE__);
                Kx_Error("Cannot open image %s", o.name ? o.name : "");
            }
            return false;
        }
        actual[sizeof(actual) - 1] = 0;
        KxImageCacheEntry* found = rimgLookup(actual, o.frame);
        if (found && (found->supplied || rimgValid(found, o.expected))) {
            KxObjectDelete(loaded);
            return rimgReuse(obj, found, args);
        }
        if (o.expected && !o.consulted) {
            KxFileStatus now;
            rimgStatusOf(actual, &now);
            if ((now.modified < o.expected->modified || now.size != o.expected->size) &&
                rimgConsultHooks(o.name, o.expected, &o.consulted)) {
                KxObjectDelete(loaded);
                continue;
            }
        }
        KxGetAttrs(loaded, KxRA_ClassID, &d->trueClass, KxTAG_END);
        bool animation = KxObjectIsOfKind(loaded, KxCLID_DTANIM) != 0;
        d->totalFrames = 1;
        if (animation) {
            KxSetAttrs(loaded, KxDTANIMA_CurrentFrame, o.frame, KxTAG_END);
            KxSendMsgA3(loaded, KxDTANIMM_OPEN, 0, 0, nullptr);
            KxGetAttrs(loaded, KxDTANIMA_TotalFrames, &d->totalFrames, KxTAG_END);
        }
        auto* ram = reinterpret_cast<void*>(
            KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_CREATERAWIMAGE, o.hook, o.hookData, loaded));
        if (animation) KxSendMsgA3(loaded, KxDTANIMM_CLOSE, 0, 0, nullptr);
        KxObjectDelete(loaded);
        if (!ram) {
            if (!o.silent) {
                KxErrPos("kxrimage", __LINE__);
                Kx_Error("Cannot create ram image for file %s", o.name ? o.name : "");
            }
            return false;
        }
        KxSendMsgA3(ram, KxRM_REF, 0, 0, nullptr);
        d->ramImage = ram;
        rimgApplyCreation(d, args, &o.changed);
        return rimgNewEntry(obj, o, actual, animation ? o.frame : -1);
    }
}

int64_t rimgCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    RimgOpening o;
    if (tags) {
        o.name = reinterpret_cast<const char*>(KxTagVal(tags, KxRIMGA_FileName, 0));
        o.frame = int32_t(KxTagVal(tags, KxRIMGA_Frame, 0));
        o.error = KxTagVal(tags, KxRA_Error, 0);
        o.ramImage = reinterpret_cast<void*>(KxTagVal(tags, KxRIMGA_RamImage, 0));
        o.silent = int32_t(KxTagVal(tags, KxRIMGA_OpenSilently, 0));
        o.expected = reinterpret_cast<const KxFileStatus*>(KxTagVal(tags, KxRIMGA_FileStatus, 0));
        o.hook = KxTagVal(tags, KxRIMGA_ProgressHook, 0);
        o.hookData = KxTagVal(tags, KxRIMGA_ProgressData, 0);
    }
    RimgData* d = rimgDataOf(created);
    d->frame = o.frame;
    bool opened;
    {
        RimgHold hold;
        opened = rimgOpen(created, o, args);
    }
    if (!opened) {
        KxObjectDelete(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t rimgDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RimgData* d = rimgDataOf(obj);
    rimgReleaseBinding(d, false);
    if (d->ramImage) KxSendMsgA3(d->ramImage, KxRM_UNREF, 0, 0, nullptr);
    d->ramImage = nullptr;
    if (d->entry) {
        RimgHold hold;
        if (d->entry->useCount > 0) --d->entry->useCount;
        d->entry = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t rimgCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    RimgData* d = rimgDataOf(copy);
    KxImageCacheEntry* e = d->entry;
    d->binding = nullptr;
    d->entry = nullptr;
    void* ram = d->ramImage;
    d->ramImage = nullptr;
    RimgHold hold;
    void* ramCopy = ram ? reinterpret_cast<void*>(KxSendMsgA3(ram, KxRM_COPY, 0, 0, nullptr)) : nullptr;
    if (!ramCopy) {
        KxObjectDelete(copy);
        return 0;
    }
    KxSendMsgA3(ramCopy, KxRM_REF, 0, 0, nullptr);
    d->ramImage = ramCopy;
    d->entry = e;
    if (e) ++e->useCount;
    return reinterpret_cast<intptr_t>(copy);
}

int64_t rimgSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RimgData* d = rimgDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        if (method == KxRM_SET) {
            switch (item->tag) {
            case KxRIMGA_FileName:
                KxErrPos("kxrimage", __LINE__);
                Kx_Error("%s", "KxRIMGA_FileName attribute is create-only");
                continue;
            case KxRIMGA_Frame:
                KxErrPos("kxrimage", __LINE__);
                Kx_Error("%s", "KxRIMGA_Frame attribute is create-only");
                continue;
            case KxRIMGA_BindingObject: rimgSetBinding(d, out); continue;
            case KxRIMGA_ImageChanged: rimgMark(d->entry); continue;
            default: break;
            }
        } else {
            bool own = true;
            switch (item->tag) {
            case KxRIMGA_FileName:
                if (out) *static_cast<char**>(out) = d->fileName;
                break;
            case KxRIMGA_BindingObject:
                if (out) *static_cast<void**>(out) = d->binding;
                break;
            case KxRIMGA_RamImage:
                if (out) *static_cast<void**>(out) = d->ramImage;
                break;
            case KxRIMGA_Width:
                if (out) *static_cast<int32_t*>(out) = d->width;
                break;
            case KxRIMGA_Height:
                if (out) *static_cast<int32_t*>(out) = d->height;
                break;
            case KxRIMGA_TotalFrames:
                if (out) *static_cast<int32_t*>(out) = d->totalFrames;
                break;
            case KxRIMGA_TrueClass:
                if (out) *static_cast<uint32_t*>(out) = d->trueClass;
                break;
            case KxRIMGA_FileStatus:
                // Callers hand in a KxFileStatus: copy that much, never the whole record area.
                if (out && d->entry) memcpy(out, &d->entry->status, sizeof(KxFileStatus));
                break;
            default: own = false; break;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rimgSetGetClassAttr(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRIMGA_CleanupCounter) {
            if (method == KxRM_SETCLATTR)
                rimgCleanupCounter = int32_t(item->value) < 0 ? 0 : int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = rimgCleanupCounter;
            continue;
        }
        KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
        if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- pixels ----

int32_t rimgClamp(int64_t v, int32_t size) {
    if (v < 0 || size <= 0) return 0;
    return v >= size ? size - 1 : int32_t(v);
}

int64_t rimgReadPixelXY(void* obj, int64_t x, int64_t y, KxMsgArgs args) {
    RimgData* d = rimgDataOf(obj);
    void* binding = rimgBinding(d);
    if (!binding) return 0;
    KxSendMsgA3(binding, KxOUTPM_READPIXEL, rimgClamp(x, d->width), rimgClamp(y, d->height), args);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rimgCoordinate(double t, int32_t size) {
    double p = std::floor((size - 1) * t + 0.5);
    if (!(p > 0)) return 0;
    return p >= size ? size : int64_t(p);
}

int64_t rimgReadPixel(void* obj, int64_t uv, KxMsgArgs args) {
    RimgData* d = rimgDataOf(obj);
    auto* p = reinterpret_cast<const double*>(uv);
    if (!p) KX_FAIL("kxrimage", __LINE__, 0, "%s", "Image cache: pixel read without coordinates");
    return rimgReadPixelXY(obj, rimgCoordinate(p[0], d->width), rimgCoordinate(p[1], d->height), args);
}

// ---- up to date, saving ----

int64_t rimgIsUpToDate(void* obj) {
    RimgData* d = rimgDataOf(obj);
    if (d->supplied) return 1;
    if (!d->entry) return 0;
    KxFileStatus now;
    if (!rimgStatusOf(d->entry->actual, &now)) return 0;
    return now.modified == d->entry->status.modified && now.size == d->entry->status.size ? 1 : 0;
}

// "dir.old/image" -> "dir.old/image.bak": the extension comes from the file name only.
std::string rimgBackupName(const std::string& name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return name.substr(0, dot) + ".bak";
    return name + ".bak";
}

// Writes every row of the RAM image into a new file of the true class; false on any failure.
bool rimgWriteFile(RimgData* d, const char* path, int64_t error) {
    void* file = KxObjectCreate(d->trueClass, KxDTFA_FileName, path, KxDTYPEA_Width, d->width,
                                KxDTYPEA_Height, d->height, KxDTFA_Mode, 1, KxRA_Error, error, KxTAG_END);
    if (!file) return false;
    auto* row = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->width > 0 ? d->width : 1) * 3, KxMEMF_CLEAR));
    bool ok = row != nullptr;
    if (ok) {
        ok = KxSendMsgA3(file, KxDTYPEM_BEGIN, 0, 0, nullptr) != 0;
        KxSendMsgA3(d->ramImage, KxDTYPEM_BEGIN, 0, 0, nullptr);
        for (int32_t y = 0; ok && y < d->height; ++y) {
            KxSendMsgA3(d->ramImage, KxDTYPEM_GETROWBYTE, y, 3, row);
            ok = KxSendMsgA3(file, KxDTYPEM_SETROWBYTE, y, 3, row) != 0;
        }
        KxSendMsgA3(d->ramImage, KxDTYPEM_END, 0, 0, nullptr);
        if (!KxSendMsgA3(file, KxDTYPEM_END, 0, 0, nullptr)) ok = false;
    }
    KxFreeMem(row);
    int32_t fileError = 0;
    KxGetAttrs(file, KxRA_Error, &fileError, KxTAG_END);
    KxObjectDelete(file);
    return ok && fileError == 0;
}

// Saves into a temporary file beside the target and renames it over the target when complete.
int64_t rimgSaveImage(void* obj, KxMsgArgs args) {
    RimgData* d = rimgDataOf(obj);
    if (!rimgIsMarked(d->entry)) return 1;
    if (!d->fileName[0] || !d->ramImage) return 0;
    std::string target = d->fileName;
    std::string temp =
        target + "." + std::to_string(getpid()) + "." + std::to_string(++rimgTempCounter) + ".tmp";
    if (!rimgWriteFile(d, temp.c_str(), reinterpret_cast<intptr_t>(args))) {
        unlink(temp.c_str());
        KX_FAIL("kxrimage", __LINE__, 0, "Cannot write image %s", target.c_str());
    }
    // The previous file stays under the backup name unless a backup exists already.
    std::string backup = rimgBackupName(target);
    struct stat st;
    if (stat(backup.c_str(), &st) != 0) {
        if (link(target.c_str(), backup.c_str()) != 0) rename(target.c_str(), backup.c_str());
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        KX_FAIL("kxrimage", __LINE__, 0, "Cannot write image %s", target.c_str());
    }
    std::atomic_ref<int32_t>(d->entry->modified).store(0);
    rimgStatusOf(d->entry->actual, &d->entry->status);
    return 1;
}

// ---- class messages ----

int64_t rimgIsModified(int64_t name, KxMsgArgs args) {
    RimgHold hold;
    KxImageCacheEntry* e =
        rimgLookup(reinterpret_cast<const char*>(name), int32_t(reinterpret_cast<intptr_t>(args)));
    return rimgIsMarked(e);
}

int64_t rimgConvert(int64_t source, int64_t destination, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto w = int32_t(tags ? KxTagVal(tags, KxRIMGA_Width, 0) : 0);
    auto h = int32_t(tags ? KxTagVal(tags, KxRIMGA_Height, 0) : 0);
    auto outClid = uint32_t(tags ? KxTagVal(tags, KxRIMGA_OutputClid, 0) : 0);
    void* given = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxRIMGA_OutputImage, 0)) : nullptr;
    const char* dest = reinterpret_cast<const char*>(destination);
    if (w <= 0 || h <= 0) {
        KxErrPos("kxrimage", __LINE__);
        Kx_Error("Image cache: conversion size %d x %d is not positive", w, h);
        return 1;
    }
    void* src = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, source, KxTAG_END);
    if (!src) return 1;
    RimgData* s = rimgDataOf(src);
    void* out = given;
    if (!out)
        out = KxObjectCreate(outClid, KxDTFA_FileName, dest, KxDTFA_Mode, 1, KxDTYPEA_Width, w,
                             KxDTYPEA_Height, h, KxTAG_END);
    if (!out) {
        KxObjectDelete(src);
        return 1;
    }
    // Enlarging gives a quotient of 0: the box is at least one pixel.
    int32_t bw = s->width / w > 1 ? s->width / w : 1;
    int32_t bh = s->height / h > 1 ? s->height / h : 1;
    bool begun = KxSendMsgA3(out, KxDTYPEM_BEGIN, 0, 0, nullptr) != 0;
    if (begun) {
        void* filter = KxObjectCreate(KxCLID_MEANFILTER, KxFILTA_Image, s->ramImage, KxFILTA_Width, bw,
                                      KxFILTA_Height, bh, KxTAG_END);
        auto* row = static_cast<double*>(KxAllocMem(uint64_t(w) * 3 * sizeof(double), KxMEMF_CLEAR));
        if (!filter || !row) {
            KxErrPos("kxrimage", __LINE__);
            Kx_Error("Cannot write image %s", dest ? dest : "");
        }
        KxSendMsgA3(s->ramImage, KxDTYPEM_BEGIN, 0, 0, nullptr);
        for (int32_t i = 0; filter && row && i < h; ++i) {
            for (int32_t j = 0; j < w; ++j) {
                double sample[4] = {0, 0, 0, 0};
                KxSendMsgA3(filter, KxFILTM_FILTERPIXEL, int64_t(j) * bw, int64_t(i) * bh, sample);
                memcpy(row + 3 * j, sample, 3 * sizeof(double));
            }
            if (!KxSendMsgA3(out, KxDTYPEM_SETROWFLOAT, i, 3, row)) {
                KxErrPos("kxrimage", __LINE__);
                Kx_Error("Cannot write image %s", dest ? dest : "");
                break;
            }
        }
        KxSendMsgA3(s->ramImage, KxDTYPEM_END, 0, 0, nullptr);
        KxFreeMem(row);
        if (filter) KxObjectDelete(filter);
    }
    if (!given) {
        if (begun) KxSendMsgA3(out, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(out);
    }
    KxObjectDelete(src);
    return 1;
}

int64_t rimgInstallHook(int64_t object, KxMsgArgs args) {
    RimgHold hold;
    if (rimgHookCount < rimgMaxHooks)
        rimgHooks[rimgHookCount++] =
            KxRefreshHook{reinterpret_cast<void*>(object), uint32_t(reinterpret_cast<uintptr_t>(args))};
    return 0;
}

int64_t rimgRemoveHook(int64_t object, KxMsgArgs args) {
    RimgHold hold;
    auto method = uint32_t(reinterpret_cast<uintptr_t>(args));
    for (int32_t i = 0; i < rimgHookCount;) {
        if (rimgHooks[i].object == reinterpret_cast<void*>(object) && rimgHooks[i].method == method)
            rimgHooks[i] = rimgHooks[--rimgHookCount];
        else
            ++i;
    }
    return 0;
}

int64_t rimgActualName(int64_t buffer, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const char* name = tags ? reinterpret_cast<const char*>(KxTagVal(tags, KxRIMGA_FileName, 0)) : nullptr;
    auto* expected =
        tags ? reinterpret_cast<const KxFileStatus*>(KxTagVal(tags, KxRIMGA_FileStatus, 0)) : nullptr;
    auto* out = reinterpret_cast<char*>(buffer);
    if (!out) KX_FAIL("kxrimage", __LINE__, 0, "%s", "Image cache: no buffer for the actual name");
    bool consulted = false;
    for (;;) {
        int32_t error = 0;
        out[0] = 0;
        void* found = KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, name, KxILA_Mode, 0,
                                     KxILA_ActualFileName, out, KxRA_Error, &error, KxTAG_END);
        if (found) {
            KxObjectDelete(found);
            if (!expected) return 1;
            KxFileStatus now;
            rimgStatusOf(out, &now);
            if (now.modified >= expected->modified && now.size == expected->size) return 1;
            if (rimgConsultHooks(name, expected, &consulted)) continue;
            return 1;
        }
        if (rimgConsultHooks(name, expected, &consulted)) continue;
        return 0;
    }
}

int64_t rimgFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == rimgClass) {
        rimgCleanup(true);
        if (rimgLock) KxObjectDelete(rimgLock);
        rimgLock = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
}

int64_t rimgClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == rimgClass) {
        while (rimgCache.head && rimgCache.head->succ)
            rimgFreeEntry(reinterpret_cast<KxImageCacheEntry*>(rimgCache.head));
        if (rimgLock) KxObjectDelete(rimgLock);
        rimgLock = nullptr;
        rimgHookCount = 0;
        rimgClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t rimgDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rimgCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return rimgDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return rimgCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rimgSetGet(cl, obj, method, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return rimgSetGetClassAttr(cl, obj, method, args);
    case KxRCM_FREECACHE: return rimgFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return rimgClassFree(cl, obj, p1, p2, args);
    case KxRIMGM_READPIXEL: return rimgReadPixel(obj, p1, args);
    case KxRIMGCM_CLEANUPCACHE: rimgCleanup(int32_t(reinterpret_cast<intptr_t>(args)) != 0); return 1;
    case KxRIMGCM_ISMODIFIED: return rimgIsModified(p1, args);
    case KxRIMGM_READPIXELXY: return rimgReadPixelXY(obj, p1, p2, args);
    case KxRIMGM_SAVEIMAGE: return rimgSaveImage(obj, args);
    case KxRIMGM_ISUPTODATE: return rimgIsUpToDate(obj);
    case KxRIMGCM_CONVERTFILEIMAGE: return rimgConvert(p1, p2, args);
    case KxRIMGCM_INSTALLREFRESHHOOK: return rimgInstallHook(p1, args);
    case KxRIMGCM_REMOVEREFRESHHOOK: return rimgRemoveHook(p1, args);
    case KxRIMGCM_GETACTUALNAME: return rimgActualName(p1, args);
    case KxRIMGM_CREATEBINDINGOBJECT: return reinterpret_cast<intptr_t>(rimgBinding(rimgDataOf(obj)));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRImageClass(KxApp* app) {
    if (rimgClass && KxClassFind(KxCLID_RIMAGE) == rimgClass) return 1;
    if (!KxRegisterImageLoaderClass(app) || !KxRegisterOutputClass(app) || !KxRegisterSemaphoreClass(app) ||
        !KxRegisterRawImageSettingsClass(app) || !KxRegisterMeanFilterClass(app))
        return 0;
    KxNewList(&rimgCache);
    rimgHookCount = 0;
    rimgCleanupCounter = 3; // the registry's value, when there is one, comes with the class settings
    if (!rimgLock) rimgLock = KxObjectCreate(KxCLID_SEMAPHORE, KxRA_Name, "kxrimage", KxTAG_END);
    if (!rimgLock) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ROOT, KxCLID_RIMAGE, rimgDispatcher, int32_t(sizeof(RimgData)), KxRCA_Name,
                      "kxrimage", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1,
                      KxRCA_DisplayName, "Image Cache", KxRCA_Settings, rimgSettings, KxTAG_END);
    if (!cl) {
        KxObjectDelete(rimgLock);
        rimgLock = nullptr;
        return 0;
    }
    rimgClass = cl;
    return 1;
}
