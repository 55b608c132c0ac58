// kxcursor: a pointer shape chosen by name: a system cursor or one of kxoops's built-in cursors.
#include <cstring>
#include <strings.h>
#include <type_traits>

#include "kxapprecord.h"
#include "kxguihandles.h"

namespace {
struct CursorData {
    void* source; // kxicon, referenced
    void* mask;   // kxicon, referenced
    const KxCursorHandle* handle;
};
static_assert(std::is_trivially_copyable_v<CursorData>, "instance data is copied byte-wise");

// System cursors by name (exact names).
struct SystemCursor {
    const char* name;
    KxCursorHandle handle;
};
const SystemCursor systemCursors[] = {
    {"icon_waitcur", {32514, nullptr}}, {"icon_sizens", {32645, nullptr}}, {"icon_sizewe", {32644, nullptr}},
    {"icon_view", {32515, nullptr}},    {"move", {32646, nullptr}},        {"movepoint", {32515, nullptr}},
    {"addpoint", {32515, nullptr}},     {"scale", {32512, nullptr}},       {"rotate", {32512, nullptr}},
};

// Built-in cursors of kxoops (names without case).
const KxCursorHandle builtInCursors[] = {
    {0, "DROP_ABOVE"},   {0, "DROP_BELOW"},  {0, "DROP_INSIDE"}, {0, "ICON_DRAGSR1"}, {0, "ICON_DRAGSR2"},
    {0, "ICON_DRAGSR3"}, {0, "ICON_SIZENS"}, {0, "ICON_SIZEWE"}, {0, "ICON_VIEW"},
};

KxClass* cursorClass = nullptr;

inline CursorData* cursorDataOf(KxClass* cl, void* obj) {
    return static_cast<CursorData*>(KxInstData(cl, obj));
}

const KxCursorHandle* lookUp(const char* name) {
    if (!name) return nullptr;
    for (const SystemCursor& c : systemCursors)
        if (strcmp(c.name, name) == 0) return &c.handle;
    for (const KxCursorHandle& c : builtInCursors)
        if (strcasecmp(c.resource, name) == 0) return &c;
    return nullptr;
}

void invalid() {
    KxErrPos("kxcursor", 95);
    Kx_Error("Invalid cursor");
}

// ---- methods ----

int64_t cursorCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, nullptr));
    if (!created) return 0;
    CursorData* d = cursorDataOf(cl, created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* systemName = reinterpret_cast<const char*>(tags ? KxTagVal(tags, KxCURSORA_SystemName, 0) : 0);
    auto* source = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxCURSORA_Source, 0) : 0);
    auto* mask = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxCURSORA_Mask, 0) : 0);
    if (systemName && !source) {
        d->handle = lookUp(systemName);
        return reinterpret_cast<intptr_t>(created);
    }
    if (source) {
        d->source = source;
        KxSendMsgA3(source, KxRM_REF, 0, 0, nullptr);
    } else if (!systemName) {
        invalid();
    }
    if (mask) {
        d->mask = mask;
        KxSendMsgA3(mask, KxRM_REF, 0, 0, nullptr);
    } else {
        invalid();
    }
    if (source && mask) {
        KxIconData* data = nullptr;
        KxGetAttrs(source, KxICONA_Data, &data, KxTAG_END);
        d->handle = lookUp(data ? data->name : nullptr);
        return reinterpret_cast<intptr_t>(created);
    }
    KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
    return 0;
}

int64_t cursorDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    CursorData* d = cursorDataOf(cl, obj);
    if (d->source) KxSendMsgA3(d->source, KxRM_UNREF, 0, 0, nullptr);
    if (d->mask) KxSendMsgA3(d->mask, KxRM_UNREF, 0, 0, nullptr);
    d->source = d->mask = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t cursorGet(KxClass* cl, void* obj, KxMsgArgs args) {
    CursorData* d = cursorDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_SysObject) {
            if (item->value) *reinterpret_cast<const KxCursorHandle**>(item->value) = d->handle;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t cursorDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return cursorCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return cursorDelete(cl, obj, p1, p2, args);
    case KxRM_GET: return cursorGet(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == cursorClass) cursorClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterCursorClass(KxApp* app) {
    if (cursorClass && KxClassFind(KxCLID_CURSOR) == cursorClass) return 1;
    if (!KxRegisterIconClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_CURSOR, cursorDispatcher, int32_t(sizeof(CursorData)),
                                KxRCA_Name, "kxcursor", KxRCA_Catalog, "kxoops", KxRCA_Vendor, "Quendrel",
                                KxRCA_Version, 1, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    cursorClass = cl;
    return 1;
}
