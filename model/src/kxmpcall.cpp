// kxmpcall: statement calling a procedure by name; its inputs are the arguments.
#include <cstdio>
#include <cstring>

#include "kxmpstmt.h"

namespace {
constexpr int32_t mpcallNameSize = 256;

struct MPCallData {
    char procName[mpcallNameSize];
    char display[mpcallNameSize]; // "Call " and the procedure name
};

enum { MPCALL_CallName, MPCALL_TextCount };
const char* const mpcallDefaultTexts[MPCALL_TextCount] = {"Call"};
KxStringEntry mpcallTexts[MPCALL_TextCount] = {{"CallName", const_cast<char*>("Call"), 0}};
KxApp* mpcallApp = nullptr;
KxMpClassIcon mpcallIcon = {"kxcode/clmpcall", nullptr, {}};

inline MPCallData* mpcallDataOf(KxClass* cl, void* obj) {
    return static_cast<MPCallData*>(KxInstData(cl, obj));
}

const char* mpcallDisplay(MPCallData* d) {
    snprintf(d->display, sizeof d->display, "Call %.250s", d->procName);
    return d->display;
}

void mpcallSetProcName(void* obj, MPCallData* d, const char* name) {
    KxStrCpy(d->procName, name ? name : "", mpcallNameSize);
    mpcallDisplay(d);
    KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
}

// ---- attributes ----

int64_t mpcallSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPCallData* d = mpcallDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMPCALLA_ProcedureName) {
            mpcallSetProcName(obj, d, reinterpret_cast<const char*>(item->value));
            kxMpChanged(obj, item->tag, item->value);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mpcallGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPCallData* d = mpcallDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPCALLA_ProcedureName: *static_cast<const char**>(a) = d->procName; break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpcallDisplay(d); break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpcallIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpcallSymbolicInputName(int64_t p1, KxMsgArgs args) {
    auto* buf = reinterpret_cast<char*>(p1);
    if (!buf) return 0;
    snprintf(buf, 32, "Parameter %d", int32_t(reinterpret_cast<intptr_t>(args)));
    return 1;
}

// ---- life ----

int64_t mpcallCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    MPCallData* d = mpcallDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* name = tags ? KxTagFind(KxMPCALLA_ProcedureName, tags) : nullptr;
    mpcallSetProcName(created, d, name ? reinterpret_cast<const char*>(name->value) : "");
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mpcallWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpcall", __LINE__, 0, "kxmpcall (%u): write without a file object", KxCLID_MPCALL);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return kxMpWriteStr(f, mpcallDataOf(cl, obj)->procName) ? 1 : 0;
}

int64_t mpcallRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpcall", __LINE__, 0, "kxmpcall (%u): read without a file object", KxCLID_MPCALL);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPCallData* d = mpcallDataOf(cl, obj);
    char name[mpcallNameSize];
    if (!kxMpReadStr(f, name, mpcallNameSize))
        KX_FAIL("kxmpcall", __LINE__, 0, "kxmpcall (%u): procedure name cut short", KxCLID_MPCALL);
    KxStrCpy(d->procName, name, mpcallNameSize);
    mpcallDisplay(d);
    return 1;
}

// ---- render twin ----

int64_t mpcallBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(mpcallDataOf(cl, obj)->procName)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPPROCCALL), tags);
}

// ---- class messages ----

int64_t mpcallGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowGeneral: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpcallClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpcallApp, mpcallTexts, mpcallDefaultTexts, MPCALL_TextCount);
        mpcallIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpcallFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpcallIcon);
    return 1;
}

int64_t mpcallDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpcallCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpcallGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpcallClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpcallFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mpcallSet(cl, obj, args);
    case KxRM_GET: return mpcallGet(cl, obj, args);
    case KxRM_READ: return mpcallRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpcallWrite(cl, obj, p1, p2, args);
    case KxMATPRPM_GETSYMBOLICINPUTNAME: return mpcallSymbolicInputName(p1, args);
    case KxMATPRPM_BEGINEXPORT: return mpcallBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPCallClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPCALL)) return 1;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPropProcCallClass(app)) return 0;
    mpcallApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpcall", mpcallTexts, MPCALL_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPCALL, mpcallDispatcher, int32_t(sizeof(MPCallData)),
                                KxRCA_Version, 0, KxRCA_Name, "kxmpcall", KxRCA_Vendor, "Quendrel", KxRCA_Catalog,
                                "kxcode", KxRCA_DisplayName, mpcallTexts[MPCALL_CallName].text, KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpcallTexts, mpcallDefaultTexts, MPCALL_TextCount);
        KX_FAIL("kxmpcall", __LINE__, 0, "kxmpcall: cannot create class %u with superclass %u", KxCLID_MPCALL,
                KxCLID_MATPROP);
    }
    return 1;
}
