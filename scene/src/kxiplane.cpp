// kxiplane: a rectangle the view tools use as an input plane, with its rotation angles and a current mark.
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxslctblids.h"
#include "kxshapeint.h"

namespace {

struct IplaneData {
    int32_t flags; // 1: the current mark
};

constexpr int32_t IPLANE_CURRENT = 1;

const char* const iplaneDefaultTexts[2] = {"input plane", "InputPlane"};
KxStringEntry iplaneTexts[2] = {{"InputPlane", const_cast<char*>("input plane"), 0},
                                {"ClassName", const_cast<char*>("InputPlane"), 0}};

const KxTagDescr iplaneTable[] = {
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t iplaneDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn iplanePrerequisites[] = {KxRegisterRectangleClass, nullptr};
const KxShapeClassInfo iplaneInfo = {
    KxCLID_INPUTPLANEOBJECT, "kxiplane",  "kxiplane",         0,           int32_t(sizeof(IplaneData)),
    iplaneDispatcher,        iplaneTexts, iplaneDefaultTexts, iplaneTable, "kxobj/cliplane",
    iplanePrerequisites};
KxShapeClassState iplaneState;

inline IplaneData* iplaneDataOf(KxClass* cl, void* obj) {
    return static_cast<IplaneData*>(KxInstData(cl, obj));
}
inline int64_t iplanePtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Component 0, 1 or 2 of the rotation vector, read and written through the rectangle.
bool iplaneSetAngle(KxClass* cl, void* obj, int32_t which, const double* value) {
    if (!value) return false;
    KxVECTOR rot{0, 0, 0};
    KxTagItem get[] = {{KxPRIMA_TotalRotate, 0, iplanePtr(&rot)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, get);
    (which == 0 ? rot.x : which == 1 ? rot.y : rot.z) = *value;
    KxTagItem set[] = {{KxPRIMA_TotalRotate, 0, iplanePtr(&rot)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, set);
    return true;
}

int64_t iplaneSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    IplaneData* d = iplaneDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxIPLANEA_Heading:
        case KxIPLANEA_Pitching:
        case KxIPLANEA_Banking:
            iplaneSetAngle(cl, obj, int32_t(item->tag - KxIPLANEA_Heading),
                           reinterpret_cast<const double*>(item->value));
            break;
        case KxIPLANEA_Current:
            d->flags = item->value ? d->flags | IPLANE_CURRENT : d->flags & ~IPLANE_CURRENT;
            if (!creating) KxShapeReportOne(obj, KxIPLANEA_Current, item->value);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = iplanePtr(item);
            break;
        }
    }
    return result;
}

int64_t iplaneGet(KxClass* cl, void* obj, KxMsgArgs args) {
    IplaneData* d = iplaneDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxRA_Icon:
            if (item->value) *reinterpret_cast<void**>(item->value) = KxShapeIcon(iplaneInfo, iplaneState);
            break;
        case KxIPLANEA_Heading:
        case KxIPLANEA_Pitching:
        case KxIPLANEA_Banking: {
            KxVECTOR rot{0, 0, 0};
            KxTagItem get[] = {{KxPRIMA_TotalRotate, 0, iplanePtr(&rot)}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxRM_GET, 0, 0, get);
            uint32_t k = item->tag - KxIPLANEA_Heading;
            KxShapePutDouble(item, k == 0 ? rot.x : k == 1 ? rot.y : rot.z);
            break;
        }
        case KxIPLANEA_Current: KxShapePutInt(item, d->flags & IPLANE_CURRENT ? 1 : 0); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = iplanePtr(item);
            break;
        }
    }
    return result;
}

int64_t iplaneRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxiplane", __LINE__, 0, "kxiplane: no file object to read the input plane from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    if (!KxShapeReadLong(file, &iplaneDataOf(cl, obj)->flags))
        KX_FAIL("kxiplane", __LINE__, 0, "kxiplane: the file ends before the flags of input plane '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    return 1;
}

int64_t iplaneWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxiplane", __LINE__, 0, "kxiplane: no file object to write the input plane to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxShapeWriteLong(file, iplaneDataOf(cl, obj)->flags) ? 1 : 0;
}

int64_t iplaneDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, iplaneInfo, iplaneState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) {
        void* created = KxShapeCreate(cl, obj, p1, p2, args, iplaneInfo, iplaneState);
        if (!created) return 0;
        *iplaneDataOf(cl, created) = IplaneData{};
        // Own tags only: the superclasses took the others at their creation.
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag < KxIPLANEA_Heading || item->tag > KxIPLANEA_Current) continue;
            KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
            iplaneSet(cl, created, one, true);
        }
        return iplanePtr(created);
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, iplaneTable, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_SET: return iplaneSet(cl, obj, args, false);
    case KxRM_GET: return iplaneGet(cl, obj, args);
    case KxRM_READ: return iplaneRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return iplaneWrite(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: {
        void* source = args;
        if (!source || !KxObjectIsOfKind(source, KxCLID_INPUTPLANEOBJECT))
            KX_FAIL("kxiplane", __LINE__, 0,
                    "kxiplane: cannot assign from an object of class %d to an input plane",
                    source ? int32_t(static_cast<KxObjectHeader*>(source)->clid) : -1);
        iplaneDataOf(cl, obj)->flags = iplaneDataOf(cl, source)->flags;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxSLCTBLM_SELECT: {
        IplaneData* d = iplaneDataOf(cl, obj);
        d->flags = args ? d->flags | IPLANE_CURRENT : d->flags & ~IPLANE_CURRENT;
        KxTagItem list[] = {{KxIPLANEA_Current, 0, 0}, {KxTAG_END, 0, 0}};
        KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, list);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxPRIMM_RENDER:
    case KxPRIMM_RENDERSURFACES: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterInputPlaneObjectClass(KxApp* app) {
    return KxShapeRegisterUnder(app, iplaneInfo, iplaneState, KxCLID_RECT);
}
