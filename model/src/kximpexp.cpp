// kximpexp: base of import and export formats; owns the open file of one import or export.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
constexpr int32_t impexpNameSize = 252;

struct KxImportExportData {
    void* File;
    int32_t Mode;
    void* PrimLayer;
    void* MaterialLayer;
    void* Model;
    void* CurrentLayer;
    void* SubLayer;
    // Exports write to a temporary file beside the target; it is renamed over the target on commit.
    char target[impexpNameSize];
    char temp[impexpNameSize + 16];
    int32_t pending; // a temporary file exists and was not yet committed
};

KxClass* impexpClass = nullptr;

KxImportExportData* impexpDataOf(KxClass* cl, void* obj) {
    return static_cast<KxImportExportData*>(KxInstData(cl, obj));
}

bool impexpSetOne(KxImportExportData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxIEA_PrimLayer: d->PrimLayer = reinterpret_cast<void*>(item->value); return true;
    case KxIEA_MaterialLayer: d->MaterialLayer = reinterpret_cast<void*>(item->value); return true;
    case KxIEA_Mode: d->Mode = int32_t(item->value); return true;
    case KxIEA_Model: d->Model = reinterpret_cast<void*>(item->value); return true;
    case KxIEA_CurrentLayer: d->CurrentLayer = reinterpret_cast<void*>(item->value); return true;
    case KxIEA_SubLayer: d->SubLayer = reinterpret_cast<void*>(item->value); return true;
    default: return false;
    }
}

// A unique temporary name in the target's folder: "<target>.<pid>.<n>.tmp".
bool impexpMakeTemp(KxImportExportData* d) {
    static int32_t impexpTempCounter = 0;
    int n = snprintf(d->temp, sizeof d->temp, "%s.%d.%d.tmp", d->target, int(getpid()),
                     __atomic_add_fetch(&impexpTempCounter, 1, __ATOMIC_RELAXED));
    return n > 0 && size_t(n) < sizeof d->temp;
}

// The application's default extension (".kxd" when none is set) is dropped, ignoring case, and the format's
// own appended unless the name already ends with it.
std::string impexpReplaceExtension(const char* name, const char* ext) {
    std::string s = name;
    const char* def = KxAppDefaultExtension(nullptr);
    if (!def || !*def) def = ".kxd";
    size_t n = strlen(def);
    if (s.size() >= n && KxStrCaseCmp(s.c_str() + s.size() - n, def) == 0) s.resize(s.size() - n);
    size_t e = strlen(ext);
    if (s.size() < e || s.compare(s.size() - e, e, ext) != 0) s += ext;
    return s;
}

void impexpCloseFile(KxImportExportData* d) {
    void* f = d->File;
    d->File = nullptr;
    if (f) KxSendMsgA3(f, KxRM_UNREF, 0, 0, nullptr);
}

// ---- methods ----

int64_t impexpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxImportExportData* d = impexpDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        impexpSetOne(d, item);
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxIEA_FileName, 0));
    int64_t binary = KxTagVal(tags, KxIEA_Binary, 1);
    auto* errorVar = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    if (!KxTagVal(tags, KxIEA_OpenClose, 1) || !name || !*name) return reinterpret_cast<intptr_t>(created);
    if (strlen(name) >= size_t(impexpNameSize)) {
        KxErrPos("kximpexp", 92);
        Kx_Error("File name too long: %.60s...", name);
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    KxStrCpy(d->target, name, impexpNameSize);
    const char* openName = d->target;
    const char* mode;
    if (d->Mode == 0) {
        auto* ext =
            reinterpret_cast<const char*>(KxSendMsgA3(created, KxIECM_GETFILEEXTENSION, 0, 0, nullptr));
        if (ext && *ext) {
            std::string replaced = impexpReplaceExtension(d->target, ext);
            if (replaced.size() >= size_t(impexpNameSize)) {
                KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
                return 0;
            }
            KxStrCpy(d->target, replaced.c_str(), impexpNameSize);
        }
        if (!impexpMakeTemp(d)) {
            KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
            return 0;
        }
        openName = d->temp;
        mode = binary ? "wb" : "wt";
    } else if (d->Mode == 1) {
        mode = binary ? "rb" : "rt"; // read only: an import never writes its source
    } else {
        return reinterpret_cast<intptr_t>(created);
    }
    void* file = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, openName, KxFIA_Mode, mode, KxRA_Error, errorVar,
                                KxTAG_END);
    if (!file) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    if (d->Mode == 0) d->pending = 1;
    KxSendMsgA3(file, KxRM_REF, 0, 0, nullptr);
    d->File = file;
    return reinterpret_cast<intptr_t>(created);
}

// An export deleted without a commit leaves the previous target untouched and removes its temporary file.
int64_t impexpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxImportExportData* d = impexpDataOf(cl, obj);
    impexpCloseFile(d);
    if (d->pending) {
        d->pending = 0;
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, d->temp);
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t impexpCommitFile(KxImportExportData* d) {
    if (!d->pending) return d->Mode == 0 ? 0 : 1;
    void* f = d->File;
    bool flushed = !f || KxSendMsgA3(f, KxFM_FLUSH, 0, 0, nullptr) == 0;
    impexpCloseFile(d);
    if (!flushed) return 0;
    if (rename(d->temp, d->target) != 0) {
        KxErrPos("kximpexp", 150);
        Kx_Error("Cannot rename %s to %s", d->temp, d->target);
        return 0;
    }
    d->pending = 0;
    return 1;
}

int64_t impexpSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxImportExportData* d = impexpDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!impexpSetOne(d, item) && KxInheritTag(cl, obj, KxRM_SET, item))
            result = reinterpret_cast<intptr_t>(item);
    return result;
}

int64_t impexpGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxImportExportData* d = impexpDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxIEA_File: *static_cast<void**>(out) = d->File; break;
        case KxIEA_Mode: *static_cast<int32_t*>(out) = d->Mode; break;
        case KxIEA_PrimLayer: *static_cast<void**>(out) = d->PrimLayer; break;
        case KxIEA_MaterialLayer: *static_cast<void**>(out) = d->MaterialLayer; break;
        case KxIEA_Model: *static_cast<void**>(out) = d->Model; break;
        case KxIEA_CurrentLayer: *static_cast<void**>(out) = d->CurrentLayer; break;
        case KxIEA_SubLayer: *static_cast<void**>(out) = d->SubLayer; break;
        case KxIEA_FileName: *static_cast<const char**>(out) = d->target; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t impexpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method >= KxIEM_WRITEOBJECTS && method <= KxIEM_ENDLAYER) {
        if (method == KxIECM_GETFILEEXTENSION) return 0;
        return 1;
    }
    switch (method) {
    case KxRM_CREATE: return impexpCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return impexpDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return impexpSet(cl, obj, args);
    case KxRM_GET: return impexpGet(cl, obj, args);
    case KxIEM_COMMITFILE: return impexpCommitFile(impexpDataOf(cl, obj));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterImportExportClass(KxApp* app) {
    if (impexpClass && KxClassFind(KxCLID_IMPORTEXPORT) == impexpClass) return 1;
    if (!KxRegisterFileClass(app)) return 0;
    KxClass* cl = KxClassCreate(0, KxCLID_IMPORTEXPORT, impexpDispatcher, int32_t(sizeof(KxImportExportData)),
                                KxRCA_Version, 1, KxRCA_Name, "kximpexp", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    impexpClass = cl;
    return 1;
}
