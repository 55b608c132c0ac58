// kxvmodlayer: the view-model layer, a list layer of view models that keeps the active 3D and 2D view
// models, names new ones uniquely and stores which ones are active.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxiff.h"
#include "kxobjlayint.h"

namespace {

constexpr size_t vmodBaseMax = 247;
constexpr size_t vmodNameMax = 255;

struct VModLayData {
    void* active3D;
    void* active2D;
    uint32_t flags;
};

KxClass* vmodClass = nullptr;
int32_t vmodStoredClassAttr = 0;

int32_t vmodIs2D(void* v) {
    int32_t is2D = 0;
    if (v) KxGetAttrs(v, KxVMODLAY_VModIs2D, &is2D, KxTAG_END);
    return is2D;
}

std::vector<void*> vmodMembers(void* obj) {
    std::vector<void*> out;
    KxList* list = nullptr;
    KxGetAttrs(obj, KxLLAYA_ObjectList, &list, KxTAG_END);
    for (KxNode* n = KxOlayFirst(list); n; n = KxOlayNext(n))
        out.push_back(n);
    return out;
}

void vmodSetActive(void* obj, void** field, uint32_t tag, void* v, bool creating) {
    if (*field == v) return;
    if (*field) KxSetAttrs(*field, KxVMODLAY_VModActive, 0, KxTAG_END);
    *field = v;
    if (v) KxSetAttrs(v, KxVMODLAY_VModActive, 1, KxTAG_END);
    if (!creating) KxOlayNotify(obj, {{tag, KxOlayPtr(v)}});
}

int64_t vmodSet(KxClass* cl, void* obj, VModLayData* m, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* v = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxVMODLAYERA_Active3DViewModel:
            vmodSetActive(obj, &m->active3D, item->tag, v, creating);
            continue;
        case KxVMODLAYERA_Active2DViewModel:
            vmodSetActive(obj, &m->active2D, item->tag, v, creating);
            continue;
        case KxVMODLAYERA_MultiView:
            m->flags = item->value ? (m->flags | 1u) : (m->flags & ~1u);
            if (!creating) KxOlayNotify(obj, {{KxVMODLAYERA_MultiView, item->value}});
            continue;
        default: break;
        }
        if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxOlayPtr(item);
    }
    return result;
}

int64_t vmodGet(KxClass* cl, void* obj, VModLayData* m, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxVMODLAYERA_Active3DViewModel:
            if (a) *static_cast<void**>(a) = m->active3D;
            continue;
        case KxVMODLAYERA_Active2DViewModel:
            if (a) *static_cast<void**>(a) = m->active2D;
            continue;
        case KxVMODLAYERA_MultiView:
            if (a) *static_cast<int32_t*>(a) = (m->flags & 1u) ? 1 : 0;
            continue;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxLayClassIcon(KxLayIconViewModel);
            continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = KxOlayPtr(item);
    }
    return result;
}

int64_t vmodClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxVMODLAYERCA_Stored) {
            if (method == KxRM_SETCLATTR)
                vmodStoredClassAttr = int32_t(item->value);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = vmodStoredClassAttr;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = KxOlayPtr(item);
    }
    return result;
}

int64_t vmodAutoSelect(void* obj, VModLayData* m, int64_t kind, void* v) {
    bool is2D = kind != 0;
    void* active = is2D ? m->active2D : m->active3D;
    if (!v) {
        for (void* r : vmodMembers(obj)) {
            int32_t views = 0;
            KxGetAttrs(r, KxVMODLAY_VModViewCount, &views, KxTAG_END);
            if (views != 1 || (vmodIs2D(r) != 0) != is2D) continue;
            if (r == active) return 1;
            v = r;
        }
    }
    KxSetAttrs(obj, is2D ? KxVMODLAYERA_Active2DViewModel : KxVMODLAYERA_Active3DViewModel, v, KxTAG_END);
    return 1;
}

// The smallest number not used by a member named base followed by that number.
int64_t vmodMakeUniqueName(void* obj, void* m) {
    if (!m) return KxOlayPtr(obj);
    bool is2D = vmodIs2D(m) != 0;
    const char* defaultBase = is2D ? "UV View" : "View";
    const char* s = static_cast<KxObjectHeader*>(m)->name;
    std::vector<void*> members = vmodMembers(obj);
    size_t n = members.size();
    std::string base = defaultBase;
    if (s && *s) {
        std::string trimmed = s;
        while (!trimmed.empty() && trimmed.back() >= '0' && trimmed.back() <= '9')
            trimmed.pop_back();
        if (trimmed.size() >= 2) base = trimmed.substr(0, vmodBaseMax);
    }
    std::vector<bool> used(n, false);
    bool taken = false;
    for (void* r : members) {
        const char* rn = static_cast<KxObjectHeader*>(r)->name;
        if (!rn) continue;
        if (strncmp(rn, base.c_str(), base.size()) == 0) {
            long number = atol(rn + base.size());
            if (number >= 0 && size_t(number) < n && base + std::to_string(number) == rn)
                used[size_t(number)] = true;
        }
        if (s && r != m && strcmp(rn, s) == 0) taken = true;
    }
    if (s && !taken) return KxOlayPtr(obj);
    size_t number = 0;
    while (number < n && used[number])
        number++;
    std::string name = base + std::to_string(number);
    if (name.size() > vmodNameMax) name.resize(vmodNameMax);
    KxSetAttrs(m, KxRA_Name, name.c_str(), KxTAG_END);
    return KxOlayPtr(obj);
}

int64_t vmodFindAny(void* obj, int64_t is2D) {
    for (void* r : vmodMembers(obj))
        if (vmodIs2D(r) == int32_t(is2D)) return KxOlayPtr(r);
    return 0;
}

int32_t vmodIndexOf(void* obj, void* v) {
    if (!v) return -1;
    int32_t i = 0;
    for (void* r : vmodMembers(obj)) {
        if (r == v) return i;
        i++;
    }
    return -1;
}

int64_t vmodSetUndoCopy(KxClass* cl, void* obj, VModLayData* m, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto nameOf = [](void* v) {
        const char* n = v ? static_cast<KxObjectHeader*>(v)->name : nullptr;
        return n ? std::string(n, strnlen(n, vmodNameMax)) : std::string();
    };
    std::string name3D = nameOf(m->active3D), name2D = nameOf(m->active2D);
    m->active3D = m->active2D = nullptr;
    int64_t r = KxInheritA3(cl, obj, KxOLAYM_SETUNDOCOPY, p1, p2, args);
    if (!name3D.empty())
        if (auto* v = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_FINDBYNAME, 0, 0, name3D.c_str())))
            KxSetAttrs(obj, KxVMODLAYERA_Active3DViewModel, v, KxTAG_END);
    if (!name2D.empty())
        if (auto* v = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_FINDBYNAME, 0, 0, name2D.c_str())))
            KxSetAttrs(obj, KxVMODLAYERA_Active2DViewModel, v, KxTAG_END);
    return r;
}

int64_t vmodRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!f) return 0;
    if (p1)
        KxSetAttrs(obj, KxVMODLAYERA_Active3DViewModel, nullptr, KxVMODLAYERA_Active2DViewModel, nullptr,
                   KxTAG_END);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int64_t version = KxTagVal(tags, KxRA_FileVersion, 0), revision = KxTagVal(tags, KxRA_FileRevision, 0);
    int32_t index3D = -1, index2D = -1;
    if ((version > 4 || (version == 4 && revision >= 25)) &&
        KxVersionForClid(int32_t(KxCLID_VIEWMODELLAYER), tags) > 0) {
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &index3D) || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &index2D))
            return 0;
        if (!p1) return 1;
    } else {
        if (!p1) return 1;
        index3D = vmodIndexOf(obj, reinterpret_cast<void*>(vmodFindAny(obj, 0)));
        std::vector<void*> members = vmodMembers(obj);
        for (size_t i = 0; i < members.size(); i++)
            if (vmodIs2D(members[i])) {
                index2D = int32_t(i);
                break;
            }
    }
    for (int32_t index : {index3D, index2D}) {
        if (index < 0) continue;
        auto* v = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(index)));
        if (v)
            KxSetAttrs(obj, vmodIs2D(v) ? KxVMODLAYERA_Active2DViewModel : KxVMODLAYERA_Active3DViewModel, v,
                       KxTAG_END);
    }
    return 1;
}

// A selection is written in the same form as the whole layer; its positions are not the layer's, so it
// names no active view model.
int64_t vmodWrite(KxClass* cl, void* obj, VModLayData* m, uint32_t method, int64_t p1, int64_t p2,
                  KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(tags ? KxTagVal(tags, KxRA_FileObject, 0) : 0);
    if (!f || !KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    bool whole = method == KxRM_WRITE;
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(whole ? vmodIndexOf(obj, m->active3D) : -1)) &&
                   KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(whole ? vmodIndexOf(obj, m->active2D) : -1))
               ? 1
               : 0;
}

int64_t vmodDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) vmodSet(cl, created, static_cast<VModLayData*>(KxInstData(cl, created)), args, true);
        return KxOlayPtr(created);
    }
    if (KxOlayIsClassCall(obj)) {
        if (method == KxRM_SETCLATTR || method == KxRM_GETCLATTR)
            return vmodClassAttrs(cl, obj, method, args);
        if (method == KxRCM_CLASSFREE && obj == cl) KxLayDropClassIcon(KxLayIconViewModel, false);
        if (method == KxRCM_FREECACHE) {
            KxLayDropClassIcon(KxLayIconViewModel, true);
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    auto* m = static_cast<VModLayData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_DELETE: m->active3D = m->active2D = nullptr; return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return vmodClassAttrs(cl, obj, method, args);
    case KxRM_SET: return vmodSet(cl, obj, m, args, false);
    case KxRM_GET: return vmodGet(cl, obj, m, args);
    case KxRM_READ: return vmodRead(cl, obj, p1, p2, args);
    case KxRM_WRITE:
    case KxOLAYM_WRITESELECTION: return vmodWrite(cl, obj, m, method, p1, p2, args);
    case KxOLAYM_REMOVE:
        if (args && args == m->active3D)
            vmodSetActive(obj, &m->active3D, KxVMODLAYERA_Active3DViewModel, nullptr, true);
        if (args && args == m->active2D)
            vmodSetActive(obj, &m->active2D, KxVMODLAYERA_Active2DViewModel, nullptr, true);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxOLAYM_SETUNDOCOPY: return vmodSetUndoCopy(cl, obj, m, p1, p2, args);
    case KxVMODLAYERM_AUTOSELECT: return vmodAutoSelect(obj, m, p1, args);
    case KxVMODLAYERM_MAKEUNIQUENAME: return vmodMakeUniqueName(obj, args);
    case KxVMODLAYERM_FINDANY: return vmodFindAny(obj, KxOlayPtr(args));
    case KxVMODLAYERM_TOGGLEMULTIVIEW:
        m->flags ^= 1u;
        KxOlayNotify(obj, {{KxVMODLAYERA_MultiView, 0}});
        return KxOlayPtr(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterViewModelLayerClass(KxApp* app) {
    if (vmodClass && KxClassFind(KxCLID_VIEWMODELLAYER) == vmodClass) return 1;
    if (!KxRegisterListLayerClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LISTLAYER), KxCLID_VIEWMODELLAYER, vmodDispatcher,
                                int32_t(sizeof(VModLayData)), KxRCA_Name, "kxvmodlayer", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxlayer", KxRCA_Generation, 1, KxRCA_Version,
                                KxVMODLAY_VERSION, KxTAG_END);
    if (!cl)
        KX_FAIL("kxvmodlayer", __LINE__, 0, "kxvmodlayer: cannot create class %d with superclass %d",
                int32_t(KxCLID_VIEWMODELLAYER), int32_t(KxCLID_LISTLAYER));
    vmodClass = cl;
    return 1;
}
