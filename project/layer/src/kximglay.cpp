// kximglay: the image layer, a list layer of user images that tells one observer of their changes and
// finds an image by its file name.
#include <cstring>

#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kxlayobserver.h"
#include "kxobjlayint.h"

namespace {

constexpr int32_t imglayFileNameSize = 512;

struct ImgLayData {
    KxLayObserver observer;
};

KxClass* imglayClass = nullptr;
KxLayIgnoreTable imglayIgnored;

int64_t imglaySet(KxClass* cl, void* obj, ImgLayData* m, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (KxLayObserverTake(&m->observer, item, KxIMAGELAYERA_NotifyObj, KxIMAGELAYERA_NotifyMth)) continue;
        if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxOlayPtr(item);
    }
    return result;
}

bool imglayMember(void* o) {
    return o && KxObjectIsOfKind(o, KxCLID_USERIMAGE);
}

struct ImgLayFind {
    const char* name;
    void* found;
};

int64_t imglayFindHook(void* o, int64_t data) {
    auto* f = reinterpret_cast<ImgLayFind*>(data);
    char file[imglayFileNameSize] = {};
    if (imglayMember(o)) KxGetAttrs(o, KxUIMGA_ImageFile, file, KxTAG_END);
    file[imglayFileNameSize - 1] = 0;
    if (KxStrCaseCmp(file, f->name) != 0) return 1;
    f->found = o;
    return 0;
}

int64_t imglayDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) imglaySet(cl, created, static_cast<ImgLayData*>(KxInstData(cl, created)), args, true);
        return KxOlayPtr(created);
    }
    if (KxOlayIsClassCall(obj)) {
        if (method == KxRCM_CLASSFREE) KxLayIgnoreFree(&imglayIgnored);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    auto* m = static_cast<ImgLayData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_SET: return imglaySet(cl, obj, m, args, false);
    case KxRM_READ: {
        auto* tags = static_cast<KxTagItem*>(args);
        if (!tags || !KxTagVal(tags, KxRA_FileObject, 0)) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
    }
    case KxOLAYM_INSERT: {
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (imglayMember(args))
            KxSetAttrs(args, KxUIMGA_AlsoChangesObj, obj, KxUIMGA_AlsoChangesMethod,
                       KxIMAGELAYERM_IMAGECHANGED, KxTAG_END);
        return r;
    }
    case KxOLAYM_REMOVE:
        if (imglayMember(args)) KxSetAttrs(args, KxUIMGA_AlsoChangesObj, nullptr, KxTAG_END);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxIMAGELAYERM_IMAGECHANGED:
        return KxLayMemberChanged(cl, obj, &m->observer, &imglayIgnored, p1, p2, args);
    case KxIMAGELAYERM_IGNORECHANGES:
        return KxLayIgnoreAdd(&imglayIgnored, p1, static_cast<const uint32_t*>(args));
    case KxIMAGELAYERM_FINDBYFILENAME: {
        ImgLayFind f{static_cast<const char*>(args), nullptr};
        if (!f.name) return 0;
        KxSendMsg(obj, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &imglayFindHook, KxRA_HookData, &f, KxTAG_END);
        return KxOlayPtr(f.found);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterImageLayerClass(KxApp* app) {
    if (imglayClass && KxClassFind(KxCLID_IMAGELAYER) == imglayClass) return 1;
    if (!KxRegisterUserImageClass(app) || !KxRegisterListLayerClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LISTLAYER), KxCLID_IMAGELAYER, imglayDispatcher,
                                int32_t(sizeof(ImgLayData)), KxRCA_Name, "kximglay", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxlayer", KxRCA_Generation, 1, KxRCA_Version,
                                KxIMGLAY_VERSION, KxTAG_END);
    if (!cl)
        KX_FAIL("kximglay", __LINE__, 0, "kximglay: cannot create class %d with superclass %d",
                int32_t(KxCLID_IMAGELAYER), int32_t(KxCLID_LISTLAYER));
    imglayClass = cl;
    return 1;
}
