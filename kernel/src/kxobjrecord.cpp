// Object records in files: the head the root writes in front of every object (class id, class chain with
// versions, name) and the loader that creates an object of the recorded class and lets it read itself.
#include <cstring>

#include "kx/kxiff.h"
#include "kxapprecord.h"
#include "kxclasstable.h"
#include "kxobjrecord.h"

namespace {
typedef int64_t (*KxRecordHook)(void* obj, void* file, void* data);

constexpr int32_t nameSize = 200;
constexpr int32_t rootCannotReadObject = 1; // root catalog entries
constexpr int32_t rootNeedNewerVersion = 2;


const char* rootText(int32_t index) {
    auto* text =
        reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_ROOT, KxRCM_GETSTR, 0, 0, KxArgWord(index)));
    return text ? text : "";
}

const char* className(int32_t clid) {
    auto* name = reinterpret_cast<const char*>(
        KxSendClassMsgA3(KxCLID_ROOT, KxRCM_GETUNREGISTEREDCLASSNAME, 0, 0, KxArgWord(uint32_t(clid))));
    return name ? name : "?";
}

bool writeLong(void* file, int64_t v) {
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}

// Sends KxRM_READ with the version table in the caller's list: an existing 531 item lends its slot for
// the call, otherwise the table is put in front of the list.
int64_t readWithTable(void* obj, int64_t replace, KxTagItem* tags, KxVersionEntry* table) {
    if (KxTagItem* item = tags ? KxTagFind(KxRA_VersionTable, tags) : nullptr) {
        int64_t kept = item->value;
        item->value = reinterpret_cast<intptr_t>(table);
        int64_t r = KxSendMsgA3(obj, KxRM_READ, replace, 0, tags);
        item->value = kept;
        return r;
    }
    KxTagItem list[] = {{KxRA_VersionTable, 0, reinterpret_cast<intptr_t>(table)},
                        {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(tags)},
                        {KxTAG_END, 0, 0}};
    if (!tags) list[1].tag = KxTAG_END;
    return KxSendMsgA3(obj, KxRM_READ, replace, 0, list);
}
} // namespace

int64_t kxRootWriteRecord(void* obj, KxMsgArgs args) {
    auto* hdr = static_cast<KxObjectHeader*>(obj);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!file || !writeLong(file, hdr->clid)) return 0;
    int32_t levels = 0;
    for (KxClass* c = hdr->cl; c; c = c->super) {
        if (levels == kxMaxClassLevels) {
            KxErrPos("kxroot", 498);
            Kx_Error("Too many hierarchy levels for class %d, version control will fail\n",
                     int32_t(hdr->clid));
            break;
        }
        if (!writeLong(file, c->hdr.clid)) return 0;
        if (!KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(c->version & 0xFFFF))) return 0;
        levels++;
    }
    const char* name = hdr->name ? hdr->name : "";
    if (!KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, name, KxFIA_Size, int32_t(strlen(name) + 1), KxTAG_END))
        return 0;
    if (auto hook = reinterpret_cast<KxRecordHook>(KxTagVal(tags, KxRA_WriteHook, 0)))
        hook(obj, file, reinterpret_cast<void*>(KxTagVal(tags, KxRA_WriteHookData, 0)));
    return 1;
}

int64_t kxRootLoadObject(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    auto* target = reinterpret_cast<void*>(p2);
    if (!file) return 0;

    int32_t clid = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &clid)) return 0;
    KxVersionEntry table[kxMaxClassLevels + 1] = {};
    for (int32_t n = 0; n < kxMaxClassLevels;) {
        int32_t id = 0;
        int16_t version = 0;
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &id) || !KxSendMsgA3(file, KxFM_READWORD, 0, 0, &version))
            return 0;
        table[n++] = {int32_t(uint32_t(id) + 1), version};
        if (id == 0) break;
    }
    // The text reader stores a zero at the end of the file and only records the cut as the file's error,
    // so the error is cleared first and looked at afterwards: a cut name is a failed read.
    int32_t previousError = 0;
    KxGetAttrs(file, KxRA_Error, &previousError, KxTAG_END);
    KxSetAttrs(file, KxRA_Error, 0, KxTAG_END);
    char name[nameSize] = {};
    if (KxSendMsg(file, KxFM_READSTR, KxFIA_Buffer, name, KxFIA_Size, nameSize, KxTAG_END) <= 0) return 0;
    int32_t nameError = 0;
    KxGetAttrs(file, KxRA_Error, &nameError, KxTAG_END);
    if (nameError == KxFERR_Truncated) return 0;
    KxSetAttrs(file, KxRA_Error, previousError, KxTAG_END);
    name[nameSize - 1] = 0;

    KxClass* cl = clid >= 0 ? KxClassFind(uint32_t(clid)) : nullptr;
    if (!cl) {
        if (kxNameService.reportMissingClasses) {
            KxErrPos("kxroot", 577);
            Kx_Error("%s '%s', %s (%d %s)", rootText(rootCannotReadObject), name,
                     KxAppStr(KxSTR_ClassNotInstalled), clid, className(clid));
        }
        return 0;
    }
    auto registered = int16_t(cl->version & 0xFFFF);
    auto written = int16_t(table[0].version);
    if (registered < written) {
        KxErrPos("kxroot", 585);
        Kx_Error("%s '%s', %s (class %d/%s: %d < %d)", rootText(rootCannotReadObject), name,
                 rootText(rootNeedNewerVersion), clid, className(clid), registered, written);
        return 0;
    }

    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    void* obj = target;
    if (!obj) {
        KxTagItem none[] = {{KxTAG_END, 0, 0}};
        auto* createTags = reinterpret_cast<KxTagItem*>(KxTagVal(tags, KxRA_LoadCreateTags, 0));
        obj = reinterpret_cast<void*>(
            KxSendClassMsgA3(uint32_t(clid), KxRM_CREATE, p1, 0, createTags ? createTags : none));
        if (!obj) return 0;
    }
    if (!alloc && name[0]) KxSetAttrs(obj, KxRA_Name, name, KxTAG_END);
    int64_t replace = int32_t(KxTagVal(tags, KxRA_LoadReplace, 0));
    if (readWithTable(obj, replace, tags, table)) return reinterpret_cast<intptr_t>(obj);
    if (!target) KxSendMsgA3(obj, KxRM_DELETE, p1, 0, nullptr);
    return 0;
}

KX_API int32_t KxVersionForClid(int32_t clid, KxTagItem* tags) {
    auto* table = reinterpret_cast<const KxVersionEntry*>(KxTagVal(tags, KxRA_VersionTable, 0));
    if (!table) return 0;
    for (int32_t i = 0; i <= kxMaxClassLevels && table[i].clidPlus1 != 0; i++)
        if (table[i].clidPlus1 == int32_t(uint32_t(clid) + 1)) return int32_t(table[i].version);
    return 0;
}
