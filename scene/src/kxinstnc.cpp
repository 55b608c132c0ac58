// kxinstnc: an instance shows another scene object, its source, under its own placement: it forwards
// evaluation, mapping, boxes, handles, curves and rendering to the source found by its id, and refuses
// loops instead of following them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxinstids.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxshadeids.h"
#include "kx/kxtask.h"
#include "kx/kxttagids.h"
#include "kxinstint.h"
#include "kxstreamfits.h"

namespace {

using InstData = KxInstanceData;

enum { INST_DefaultName, INST_ClassName, INST_LoopDetected, INST_TextCount };
const char* const instDefaultTexts[INST_TextCount] = {"instance", "Instance",
                                                      "Instance loop (rd=%d) detected for object '%s'"};
KxStringEntry instTexts[INST_TextCount] = {
    {"DefaultName", const_cast<char*>("instance"), 0},
    {"ClassName", const_cast<char*>("Instance"), 0},
    {"LoopDetected", const_cast<char*>("Instance loop (rd=%d) detected for object '%s'"), 0}};

struct InstClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
    void* lock = nullptr;
    void* icon = nullptr;
    void* iconModule = nullptr;
    KxInstanceReplaceHook replaceHook = nullptr;
};
InstClassState instState;
KxIconData instIconData = {"kxobj/clinstance", &instState.iconModule};
uint32_t instCounter = 0; // default names, never reused
constexpr int32_t instMaxDepth = 30;
// Render ids this class sends (their headers clash with the primitive's copies of the engine ids).
constexpr uint32_t instBeginTransform = KxFRM_BEGINTRANSFORM; // args KxMATRIX*
constexpr uint32_t instEndTransform = KxFRM_ENDTRANSFORM;
constexpr uint32_t instRenderClass = KxCLID_CINSTANCE;
constexpr uint32_t instLinkTag = KxCINSTA_LinkId;
constexpr uint32_t instMatrixTag = KxCINSTA_Matrix;

inline InstData* instDataOf(KxClass* cl, void* obj) {
    return static_cast<InstData*>(KxInstData(cl, obj));
}
inline int64_t instPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline const char* instName(void* obj) {
    const char* n = obj ? static_cast<KxObjectHeader*>(obj)->name : nullptr;
    return n ? n : "";
}

int32_t instTag(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

void instRelease(void*& o) {
    void* x = o;
    o = nullptr;
    if (x) KxSendMsgA3(x, KxRM_UNREF, 0, 0, nullptr);
}

void instReport(const char* format, int32_t value) {
    KxErrPos("kxinstnc", __LINE__);
    Kx_Error(format, value);
}

// Drops the cached source; the instance is then redrawn.
void instDropCache(void* obj, InstData* d) {
    instRelease(d->cached);
    d->flags &= uint8_t(~KxINSTF_LOOP);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
}

// ---- the source ----

void* instShown(KxClass* cl, void* obj, InstData* d) {
    if (d->flags & KxINSTF_LOOP) return nullptr;
    if (!d->moved) return KxInstOrigSource(cl, obj, d);
    if (!d->moved->workingCopy) KxInstRebuild(cl, obj, d);
    void* w = d->moved->workingCopy;
    if (!w) return nullptr;
    KxInstDepth(d, 1);
    bool loop = KxSendMsgA3(w, KxPRIMM_SCANLOOPS, 0, 0, obj) != 0;
    if (loop) {
        KxErrPos("kxinstnc", __LINE__);
        Kx_Error(instTexts[INST_LoopDetected].text, int32_t(d->depth), instName(obj));
    }
    KxInstDepth(d, -1);
    return loop ? nullptr : w;
}

void instRename(void* obj, void* source) {
    const char* sourceName = "(unresolved)";
    if (source) {
        sourceName = static_cast<KxObjectHeader*>(source)->name;
        if (!sourceName) return;
    }
    char name[256];
    KxStrCpy(name, instName(obj), int32_t(sizeof name));
    if (char* open = strchr(name, '(')) *open = 0;
    KxStrCat(name, "(", int32_t(sizeof name));
    KxStrCat(name, sourceName, int32_t(sizeof name));
    KxStrCat(name, ")", int32_t(sizeof name));
    KxSetAttrs(obj, KxRA_Name, name, KxTAG_END);
}

void instAttach(void* obj, InstData* d, void* x) {
    if (x && x == d->cached) return;
    if (!x && !d->cached && d->sourceId == 0) return;
    if (d->cached) {
        int32_t own = instTag(obj, KxINSTANCE_OwnTag);
        KxSendMsgA3(d->cached, KxTTM_REMOVEDEPENDENTTAGGED, KxINSTANCE_OwnTag, 0, KxArgWord(own));
        instRelease(d->cached);
    }
    d->cached = x;
    if (!x) {
        d->sourceId = 0;
        return;
    }
    KxSendMsgA3(x, KxRM_REF, 0, 0, nullptr);
    int32_t id = instTag(x, KxINSTANCE_TargetTag);
    if (id == 0) {
        id = int32_t(KxUniqueId());
        KxSetAttrs(x, KxINSTANCE_TargetTag, id, KxTAG_END);
    }
    d->sourceId = id;
    int32_t own = instTag(obj, KxINSTANCE_OwnTag);
    if (own == 0) {
        own = int32_t(KxUniqueId());
        KxSetAttrs(obj, KxINSTANCE_OwnTag, own, KxTAG_END);
    }
    KxSendMsgA3(x, KxTTM_ADDDEPENDENTTAGGED, KxINSTANCE_OwnTag, 0, KxArgWord(own));
    instRename(obj, x);
}

// ---- placement ----

// T: the source's absolute positions into the instance's object space.
void instTargetMatrix(void* obj, InstData* d, void* source, KxMATRIX* t) {
    KxMxIdentity(t);
    if (d->flags & KxINSTF_NOTARGETMATRIX) {
        KxSendMsgA3(source, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, t);
        return;
    }
    void* common = reinterpret_cast<void*>(KxSendMsgA3(obj, KxPRIMM_FINDCOMMONPARENT, 0, 0, source));
    if (common) KxSendMsgA3(common, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, t);
}

// A x T: the source's absolute positions to the instance's absolute positions.
void instPlacement(void* obj, InstData* d, void* source, KxMATRIX* out) {
    KxMATRIX a, t;
    KxMxIdentity(&a);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &a);
    instTargetMatrix(obj, d, source, &t);
    KxMxConcat(out, &a, &t);
}

void instToSpace(void* obj, int64_t space, KxVECTOR* p) {
    if (space == 0)
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, p);
    else if (space == 2)
        KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, p);
}

// ---- forwarded requests ----

int64_t instEvaluate(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* s = instShown(cl, obj, d);
    KxVECTOR local{};
    if (!s || !args || !KxSendMsgA3(s, KxPRIMM_EVALUATE, 2, p2, &local)) return 0;
    *static_cast<KxVECTOR*>(args) = local;
    instToSpace(obj, p1, static_cast<KxVECTOR*>(args));
    return 1;
}

int64_t instMapFrom(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* s = instShown(cl, obj, d);
    if (!s || !args) return 0;
    KxVECTOR local{};
    KxSendMsgA3(s, KxPRIMM_MAPFROMPARAMSPACE, p1, 0, &local);
    *static_cast<KxVECTOR*>(args) = local;
    instToSpace(obj, p2, static_cast<KxVECTOR*>(args));
    return 1;
}

int64_t instMapTo(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* s = instShown(cl, obj, d);
    if (!s || !p1) return 0;
    KxVECTOR point = *reinterpret_cast<const KxVECTOR*>(p1);
    KxMATRIX m;
    if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) && KxMxFInvert(&m))
        KxMxFTransform(&point, &m);
    return KxSendMsgA3(s, KxPRIMM_MAPTOPARAMSPACE, instPtr(&point), int32_t(p2), args);
}

int64_t instBoundingBox(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* box = static_cast<double*>(args);
    if (!box) KX_FAIL("kxinstnc", __LINE__, 0, "kxinstnc: no box to fill for %s", instName(obj));
    if (d->depth > instMaxDepth || (d->flags & KxINSTF_LOOP)) return 0;
    void* s = instShown(cl, obj, d);
    if (!s) {
        for (int32_t a = 0; a < 3; a++)
            box[2 * a] = -1e-8, box[2 * a + 1] = 1e-8;
        return 0;
    }
    KxInstDepth(d, 1);
    int64_t r = KxSendMsgA3(s, KxPRIMM_BOUNDINGBOX, p1, p2, box);
    KxInstDepth(d, -1);
    if (d->flags & KxINSTF_NOTARGETMATRIX) return r;
    KxMATRIX pm, q, m;
    KxMxIdentity(&pm);
    KxMxIdentity(&q);
    if (void* common = reinterpret_cast<void*>(KxSendMsgA3(obj, KxPRIMM_FINDCOMMONPARENT, 0, 0, s)))
        KxSendMsgA3(common, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &pm);
    KxSendMsgA3(s, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &q);
    KxMxConcat(&m, &pm, &q);
    double out[6] = {1.7976931348623157e308,  -1.7976931348623157e308, 1.7976931348623157e308,
                     -1.7976931348623157e308, 1.7976931348623157e308,  -1.7976931348623157e308};
    for (int32_t k = 0; k < 8; k++) {
        KxVECTOR c = {(k & 1) ? box[1] : box[0], (k & 2) ? box[3] : box[2], (k & 4) ? box[5] : box[4]};
        KxMxFTransform(&c, &m);
        const double v[3] = {c.x, c.y, c.z};
        for (int32_t a = 0; a < 3; a++) {
            if (v[a] < out[2 * a]) out[2 * a] = v[a];
            if (v[a] > out[2 * a + 1]) out[2 * a + 1] = v[a];
        }
    }
    memcpy(box, out, sizeof out);
    return r;
}

// The handles of the source's objects, numbered on across them and carried into the instance's space.
struct InstHandleWalk {
    void* instance;
    KxMATRIX m;
    KxPrimHandleHook hook;
    int64_t data;
    int32_t number;
    uint32_t method;
    int64_t answer;
};

int64_t instHandleHook(int64_t data, void*, KxVECTOR* point, int32_t, int32_t kind) {
    auto* w = reinterpret_cast<InstHandleWalk*>(data);
    KxVECTOR p{};
    if (point) KxMxTransform(&p, &w->m, point);
    return w->hook(w->data, w->instance, &p, w->number++, kind);
}

int64_t instHandleEnumOne(InstHandleWalk* w, void* o) {
    KxTagItem tags[] = {{KxRA_Hook, 0, instPtr(reinterpret_cast<void*>(&instHandleHook))},
                        {KxRA_HookData, 0, instPtr(w)},
                        {KxPRIMA_PointSpace, 0, 0},
                        {KxTAG_END, 0, 0}};
    return int32_t(KxSendMsgA3(o, w->method, 0, 0, tags));
}

int64_t instHandleEnumObject(void* object, int64_t data) {
    auto* w = reinterpret_cast<InstHandleWalk*>(data);
    w->answer = instHandleEnumOne(w, object);
    return 1;
}

int64_t instEnumHandles(KxClass* cl, void* obj, InstData* d, uint32_t method, KxMsgArgs args) {
    if (d->depth > instMaxDepth) return 1;
    KxInstDepth(d, 1);
    void* s = instShown(cl, obj, d);
    if (!s) {
        KxInstDepth(d, -1);
        return 1;
    }
    auto* tags = static_cast<KxTagItem*>(args);
    InstHandleWalk w{obj, {}, nullptr, 0, 0, method, 1};
    w.hook = reinterpret_cast<KxPrimHandleHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    w.data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    int64_t space = tags ? int32_t(KxTagVal(tags, KxPRIMA_PointSpace, 0)) : 0;
    KxMATRIX t;
    instTargetMatrix(obj, d, s, &t);
    if (space == 0) {
        instPlacement(obj, d, s, &w.m);
    } else if (space == 1) {
        w.m = t;
    } else if (space == 2) {
        KxMATRIX* own = nullptr;
        KxGetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
        KxMATRIX ownOrId;
        KxMxIdentity(&ownOrId);
        if (own) ownOrId = *own;
        KxMxConcat(&w.m, &ownOrId, &t);
    } else {
        KxMxIdentity(&w.m);
    }
    int64_t answer = 1;
    if (w.hook) {
        if (KxObjectIsOfKind(s, KxCLID_LEVEL)) {
            KxTagItem walk[] = {{KxRA_Hook, 0, instPtr(reinterpret_cast<void*>(&instHandleEnumObject))},
                                {KxRA_HookData, 0, instPtr(&w)},
                                {KxTAG_END, 0, 0}};
            answer = KxSendMsgA3(s, KxPRIMM_ENUM, 0, 0, walk);
        } else {
            answer = instHandleEnumOne(&w, s);
        }
    }
    KxInstDepth(d, -1);
    return answer;
}

// Finds the n-th handle over the objects of a level, in enumeration order.
struct InstHandleFind {
    int32_t n;
    int32_t count;
    void* object;
    int32_t index;
};

int64_t instCountHook(int64_t data, void* object, KxVECTOR*, int32_t index, int32_t) {
    auto* f = reinterpret_cast<InstHandleFind*>(data);
    if (f->count++ != f->n) return 1;
    f->object = object;
    f->index = index;
    return 0;
}

int64_t instCountObject(void* object, int64_t data) {
    auto* f = reinterpret_cast<InstHandleFind*>(data);
    KxTagItem tags[] = {{KxRA_Hook, 0, instPtr(reinterpret_cast<void*>(&instCountHook))},
                        {KxRA_HookData, 0, data},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(object, KxPRIMM_ENUMHANDLES, 0, 0, tags);
    return f->object ? 0 : 1;
}

bool instHasSubs(void* o) {
    if (!KxObjectIsOfKind(o, KxCLID_LEVEL)) return false;
    int32_t n = 0;
    KxGetAttrs(o, KxLEVA_SubCount, &n, KxTAG_END);
    return n > 0;
}

int64_t instHandleByNumber(KxClass* cl, void* obj, InstData* d, uint32_t method, int64_t p1, int64_t p2,
                           KxMsgArgs args) {
    if (d->depth > instMaxDepth) return 1;
    KxInstDepth(d, 1);
    int64_t answer = 0;
    void* under = KxInstOrigSource(cl, obj, d);
    void* shown = instShown(cl, obj, d);
    void* visit[2] = {under, shown != under ? shown : nullptr};
    auto kind = int32_t(reinterpret_cast<intptr_t>(args));
    for (void* o : visit) {
        if (!o) continue;
        if (instHasSubs(o)) {
            InstHandleFind f{int32_t(p1), 0, nullptr, 0};
            KxTagItem walk[] = {{KxRA_Hook, 0, instPtr(reinterpret_cast<void*>(&instCountObject))},
                                {KxRA_HookData, 0, instPtr(&f)},
                                {KxTAG_END, 0, 0}};
            KxSendMsgA3(o, KxPRIMM_ENUM, 0, 0, walk);
            if (f.object) answer = KxSendMsgA3(f.object, method, f.index, p2, KxArgWord(kind));
        } else {
            answer = KxSendMsgA3(o, method, int32_t(p1), p2, KxArgWord(kind));
        }
    }
    KxInstDepth(d, -1);
    return answer;
}

int64_t instUnselectAll(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (d->depth <= instMaxDepth) {
        KxInstDepth(d, 1);
        void* under = KxInstOrigSource(cl, obj, d);
        void* shown = instShown(cl, obj, d);
        KxMsgArgs kind = KxArgWord(int32_t(reinterpret_cast<intptr_t>(args)));
        if (under) KxSendMsgA3(under, KxPRIMM_UNSELECTALLHANDLES, 0, 0, kind);
        if (shown && shown != under) KxSendMsgA3(shown, KxPRIMM_UNSELECTALLHANDLES, 0, 0, kind);
        KxInstDepth(d, -1);
    }
    return KxInheritA3(cl, obj, KxPRIMM_UNSELECTALLHANDLES, p1, p2, args);
}

struct InstCurveWalk {
    KxTagItem* tags;
};

int64_t instCurveObject(void* object, int64_t data) {
    KxSendMsgA3(object, KxPRIMM_ENUMCURVES, 0, 0, reinterpret_cast<InstCurveWalk*>(data)->tags);
    return 1;
}

int64_t instEnumCurves(KxClass* cl, void* obj, InstData* d, KxMsgArgs args) {
    if (d->depth > instMaxDepth) return 1;
    KxInstDepth(d, 1);
    auto* tags = static_cast<KxTagItem*>(args);
    void* s = tags && KxTagVal(tags, KxRA_Hook, 0) ? instShown(cl, obj, d) : nullptr;
    int64_t answer = 1;
    if (s) {
        KxTagItem own[] = {{KxRA_Hook, 0, KxTagVal(tags, KxRA_Hook, 0)},
                           {KxRA_HookData, 0, KxTagVal(tags, KxRA_HookData, 0)},
                           {KxTAG_END, 0, 0}};
        if (KxObjectIsOfKind(s, KxCLID_LEVEL)) {
            InstCurveWalk w{own};
            KxTagItem walk[] = {{KxRA_Hook, 0, instPtr(reinterpret_cast<void*>(&instCurveObject))},
                                {KxRA_HookData, 0, instPtr(&w)},
                                {KxTAG_END, 0, 0}};
            answer = KxSendMsgA3(s, KxPRIMM_ENUM, 0, 0, walk);
        } else {
            answer = int32_t(KxSendMsgA3(s, KxPRIMM_ENUMCURVES, 0, 0, own));
        }
    }
    KxInstDepth(d, -1);
    return answer;
}

// ---- rendering ----

int64_t instShareableHook(void* object, int64_t data) {
    bool own = KxObjectIsOfKind(object, KxCLID_INSTANCE) != 0;
    if (!own && KxObjectIsOfKind(object, KxCLID_PARTICLE)) own = instTag(object, KxPAA_RendererFlags) != 4;
    if (!own) return 1;
    *reinterpret_cast<bool*>(data) = false;
    return 0;
}

int64_t instRender(KxClass* cl, void* obj, InstData* d, uint32_t method, int64_t p1, int64_t p2,
                   KxMsgArgs args) {
    if (d->flags & KxINSTF_LOOP) return 1;
    auto* tags = reinterpret_cast<KxTagItem*>(p1 ? p1 : instPtr(args));
    void* engine = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0)) : nullptr;
    void* s = instShown(cl, obj, d);
    if (!s) return 1;
    if (!KxInheritA3(cl, obj, KxPRIMM_ISRENDERVISIBLE, p1, 0, args)) return 1;
    if (!engine) KX_FAIL("kxinstnc", __LINE__, 0, "kxinstnc: %s rendered without an engine", instName(obj));
    KxMATRIX m;
    instPlacement(obj, d, s, &m);
    if (d->flags & KxINSTF_RENDERINSTANCE) {
        bool shareable = true;
        KxTagItem walk[] = {{KxRA_Hook, 0, instPtr(reinterpret_cast<void*>(&instShareableHook))},
                            {KxRA_HookData, 0, instPtr(&shareable)},
                            {KxTAG_END, 0, 0}};
        KxSendMsgA3(s, KxPRIMM_ENUM, 0, 0, walk);
        KxINTUITIVE iv;
        KxMxToIntui(&iv, &m, nullptr);
        bool rigid = true;
        for (int32_t a = 0; a < 3; a++)
            rigid = rigid && std::fabs(iv.scale[a] - 1.0) < 1e-8 && std::fabs(iv.skew[a]) < 1e-8;
        if (!d->moved && shareable && rigid) {
            uint32_t f = 0;
            KxGetAttrs(obj, KxPRIMA_Flags, &f, KxTAG_END);
            KxTagItem shared[] = {{instMatrixTag, 0, instPtr(&m)},
                                  {instLinkTag, 0, KxPrimRenderId(s)},
                                  {KxFRHA_Identifier, 0, KxPrimRenderId(obj)},
                                  {400500, 0, f & 0x8},
                                  {401501, 0, f & 0x200},
                                  {401505, 0, f & 0x4000},
                                  {401506, 0, f & 0x2000},
                                  {401512, 0, f & 0x20000},
                                  {401504, 0, f & 0x1000},
                                  {401502, 0, f & 0x20},
                                  {KxTAG_END, 0, 0}};
            return KxSendMsgA3(engine, KxFRM_CREATECOMPOUND, instRenderClass, 0, shared);
        }
    }
    KxSendMsgA3(engine, instBeginTransform, 0, 0, &m);
    int64_t r = KxSendMsgA3(s, method, p1, p2, args);
    KxSendMsgA3(engine, instEndTransform, 0, 0, nullptr);
    return r;
}

// ---- loops ----

int64_t instScanLoops(KxClass* cl, void* obj, InstData* d, KxMsgArgs args) {
    void* sender = args;
    if (obj == sender) {
        KxErrPos("kxinstnc", __LINE__);
        Kx_Error("Instance loop obj == sender");
        return 1;
    }
    if (d->depth > instMaxDepth) {
        instReport("Instance Loop recursion3 %d", d->depth);
        return 1;
    }
    if (KxInheritA3(cl, obj, KxPRIMM_SCANLOOPS, 0, 0, sender)) {
        KxErrPos("kxinstnc", __LINE__);
        Kx_Error("Instance loop sub");
        return 1;
    }
    void* s = KxInstResolve(cl, obj, d);
    if (!s) return 0;
    if (s == sender) {
        KxErrPos("kxinstnc", __LINE__);
        Kx_Error("Instance loop source=sender");
        return 1;
    }
    KxInstDepth(d, 1);
    int64_t r = KxSendMsgA3(s, KxPRIMM_SCANLOOPS, 0, 0, sender);
    KxInstDepth(d, -1);
    return r;
}

// ---- replacing the instance by its final source ----

int64_t instReplace(KxClass* cl, void* obj, InstData* d) {
    if (d->flags & KxINSTF_LOOP) return 0;
    KxMATRIX m;
    KxMxIdentity(&m);
    void* current = obj;
    void* s = instShown(cl, obj, d);
    if (!s) return 0;
    for (int32_t guard = 0; guard <= instMaxDepth + 1; guard++) {
        auto* cd = instDataOf(cl, current);
        KxMATRIX* sm = nullptr;
        KxGetAttrs(s, KxPRIMA_Matrix, &sm, KxTAG_END);
        KxMATRIX step, next;
        if (cd->flags & KxINSTF_NOTARGETMATRIX) {
            if (sm && KxMxInvert(&step, sm)) {
                KxMxConcat(&next, &m, &step);
                m = next;
            }
        } else {
            void* common = reinterpret_cast<void*>(KxSendMsgA3(current, KxPRIMM_FINDCOMMONPARENT, 0, 0, s));
            void* parent = nullptr;
            KxGetAttrs(s, KxPRIMA_Parent, &parent, KxTAG_END);
            if (common && parent && common != parent) {
                KxMATRIX toObj, toAbs;
                KxSendMsgA3(common, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &toObj);
                KxSendMsgA3(parent, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &toAbs);
                KxMxConcat(&step, &toObj, &toAbs);
                KxMxConcat(&next, &m, &step);
                m = next;
            }
        }
        if (!KxObjectIsOfKind(s, KxCLID_INSTANCE)) break;
        if (sm) {
            KxMxConcat(&next, &m, sm);
            m = next;
        }
        current = s;
        s = reinterpret_cast<void*>(0);
        KxGetAttrs(current, KxINSTANCEA_SourceObject, &s, KxTAG_END);
        if (!s) return 0;
    }
    void* r = reinterpret_cast<void*>(KxSendMsgA3(s, KxRM_COPY, 0, 0, nullptr));
    if (!r) return 0;
    KxSendMsgA3(r, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    KxMATRIX* own = nullptr;
    KxGetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
    if (own) KxSendMsgA3(r, KxPRIMM_PRECONCATMATRIX, 0, 0, own);
    if (instState.replaceHook) {
        instState.replaceHook(obj, r);
    } else {
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent) {
            KxSendMsgA3(parent, KxLEVM_INSERT, 1, instPtr(obj), r);
            KxSendMsgA3(parent, KxLEVM_REMOVE, 0, 0, obj);
        }
    }
    return instPtr(r);
}

// ---- root messages ----

int64_t instSet(KxClass* cl, void* obj, InstData* d, KxTagItem* tags, bool creating) {
    int64_t result = 0;
    bool movedSet = false;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxINSTANCEA_SourceObject: instAttach(obj, d, reinterpret_cast<void*>(item->value)); break;
        case KxINSTANCEA_NumMovedPoints: KxInstSetMovedCount(d, int32_t(item->value)); break;
        case KxINSTANCEA_MovedPoints:
            movedSet =
                KxInstSetMovedEntries(d, reinterpret_cast<const KxMovedPoint*>(item->value)) || movedSet;
            break;
        case KxINSTANCEA_SourceId: d->sourceId = int32_t(item->value); break;
        case KxINSTANCEA_NoTargetMatrix:
        case KxINSTANCEA_RenderInstance: {
            uint8_t bit =
                item->tag == KxINSTANCEA_NoTargetMatrix ? KxINSTF_NOTARGETMATRIX : KxINSTF_RENDERINSTANCE;
            if (item->value)
                d->flags |= bit;
            else
                d->flags &= uint8_t(~bit);
            KxTagItem notice[] = {{item->tag, 0, 0}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, notice);
            break;
        }
        case KxPRIMA_Parent:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = instPtr(item);
            if (d->moved && d->moved->workingCopy)
                KxSendMsgA3(d->moved->workingCopy, KxPRIMM_SETPARENT, 0, 0,
                            reinterpret_cast<void*>(item->value));
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = instPtr(item);
        }
    }
    if (movedSet) KxInstRebuild(cl, obj, d);
    return result;
}

void* instIcon() {
    if (instState.icon) return instState.icon;
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &instIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    instState.icon = icon;
    return icon;
}

struct InstCountWalk {
    int32_t count;
};
int64_t instCountAll(int64_t data, void*, KxVECTOR*, int32_t, int32_t) {
    reinterpret_cast<InstCountWalk*>(data)->count++;
    return 1;
}

int64_t instGet(KxClass* cl, void* obj, InstData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxINSTANCEA_SourceObject:
            if (a) *static_cast<void**>(a) = instShown(cl, obj, d);
            break;
        case KxINSTANCEA_OrigSourceObject:
            if (a) *static_cast<void**>(a) = KxInstOrigSource(cl, obj, d);
            break;
        case KxINSTANCEA_NumMovedPoints:
            if (a) *static_cast<int32_t*>(a) = d->moved ? d->moved->count : 0;
            break;
        case KxINSTANCEA_MovedPoints:
            if (a) *static_cast<KxMovedPoint**>(a) = d->moved ? d->moved->entries : nullptr;
            break;
        case KxINSTANCEA_SelectedPoint:
            if (a) KxInstSelectedPoint(cl, obj, d, static_cast<KxMovedPoint*>(a));
            break;
        case KxINSTANCEA_SourceId:
            if (a) *static_cast<int32_t*>(a) = d->sourceId;
            break;
        case KxINSTANCEA_NoTargetMatrix:
            if (a) *static_cast<int32_t*>(a) = (d->flags & KxINSTF_NOTARGETMATRIX) ? 1 : 0;
            break;
        case KxINSTANCEA_RenderInstance:
            if (a) *static_cast<int32_t*>(a) = (d->flags & KxINSTF_RENDERINSTANCE) ? 1 : 0;
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = instIcon();
            break;
        case KxPRIMA_ClosedU:
        case KxPRIMA_ClosedV:
        case KxPRIMA_Dimensions:
        case KxPRIMA_CountU:
        case KxPRIMA_CountV:
        case 140522: // KxPRIMA_CountW
        case KxPRIMA_PointSize:
        case KxPRIMA_ComplexityU:
        case KxPRIMA_ComplexityV:
        case 140532: { // KxPRIMA_ComplexityW
            int32_t v = 0;
            if (void* s = instShown(cl, obj, d)) KxGetAttrs(s, item->tag, &v, KxTAG_END);
            if (a) *static_cast<int32_t*>(a) = v;
            break;
        }
        case KxPRIMA_PointsSelection:
        case KxPRIMA_Points: {
            void* v = nullptr;
            if (void* s = instShown(cl, obj, d)) KxGetAttrs(s, item->tag, &v, KxTAG_END);
            if (a) *static_cast<void**>(a) = v;
            break;
        }
        case KxPRIMA_PointCount: {
            InstCountWalk w{0};
            if (instShown(cl, obj, d)) {
                KxTagItem walk[] = {{KxRA_Hook, 0, instPtr(reinterpret_cast<void*>(&instCountAll))},
                                    {KxRA_HookData, 0, instPtr(&w)},
                                    {KxTAG_END, 0, 0}};
                KxSendMsgA3(obj, KxPRIMM_ENUMHANDLESRECURSIVE, 0, 0, walk);
            }
            if (a) *static_cast<int32_t*>(a) = w.count;
            break;
        }
        case KxPRIMA_ObjectSpace: {
            auto* cs = static_cast<KxCOORDSYS*>(a);
            if (!cs) break;
            void* s = instShown(cl, obj, d);
            if (!s) {
                KxCSIdentity(cs);
                break;
            }
            KxGetAttrs(s, KxPRIMA_ObjectSpace, cs, KxTAG_END);
            KxSendMsgA3(s, KxPRIMM_POINTTOOBJSPACE, 0, 0, &cs->origin);
            KxSendMsgA3(s, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, &cs->origin);
            for (KxVECTOR* axis : {&cs->xaxis, &cs->yaxis, &cs->zaxis}) {
                KxSendMsgA3(s, KxPRIMM_POINTTOOBJSPACEL, 0, 0, axis);
                KxSendMsgA3(s, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, axis);
                KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, axis);
            }
            KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &cs->origin);
            break;
        }
        case KxPRIMA_HasGeometry:
            if (a) *static_cast<int32_t*>(a) = 1;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = instPtr(item);
        }
    }
    return result;
}

int64_t instCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base = instTexts[INST_DefaultName].text ? instTexts[INST_DefaultName].text : "instance";
    snprintf(name, sizeof name, "%.255s%u", base, instCounter);
    instCounter++;
    KxTagItem named[] = {
        {KxRA_Name, 0, instPtr(name)}, {tags ? KxTAG_MORE : KxTAG_END, 0, instPtr(tags)}, {KxTAG_END, 0, 0}};
    // A name among the caller's tags wins over the default one.
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
    if (!created) return 0;
    instSet(cl, created, instDataOf(cl, created), tags, true);
    return instPtr(created);
}

int64_t instDelete(KxClass* cl, void* obj, InstData* d, int64_t p2, KxMsgArgs args) {
    KxInstReleaseMoved(d);
    instRelease(d->cached);
    return KxInheritA3(cl, obj, KxRM_DELETE, 0, p2, args);
}

int64_t instCopy(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    InstData* c = instDataOf(cl, copy);
    c->moved = nullptr;
    c->depth = 0;
    if (c->cached) KxSendMsgA3(c->cached, KxRM_REF, 0, 0, nullptr);
    if (d->moved && !KxInstCopyMoved(c, d, true)) {
        KxObjectDelete(copy);
        return 0;
    }
    return instPtr(copy);
}

int64_t instAssign(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args)) return 0;
    if (!args || !KxObjectIsOfKind(args, KxCLID_INSTANCE)) return 1;
    InstData* y = instDataOf(cl, args);
    if (y->moved) {
        if (!KxInstCopyMoved(d, y, y->moved->workingCopy != nullptr)) return 0;
    } else {
        KxInstReleaseMoved(d);
    }
    d->sourceId = y->sourceId;
    d->matrixNesting = y->matrixNesting;
    KxInstDepth(d, -d->depth);
    return 1;
}

int64_t instFile(KxClass* cl, void* obj, InstData* d, uint32_t method, int64_t p1, int64_t p2,
                 KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)) : nullptr;
    if (!f) KX_FAIL("kxinstnc", __LINE__, 0, "kxinstnc: %s without a file object", instName(obj));
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (method == KxRM_WRITE) {
        int32_t n = d->moved && d->moved->entries ? d->moved->count : 0;
        if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->sourceId)) ||
            !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(n)))
            return 0;
        for (int32_t i = 0; i < n; i++) {
            const KxMovedPoint& e = d->moved->entries[i];
            if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(e.pointIndex)) ||
                !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(e.subObject)) ||
                !KxVectorWrite(&e.displacement, f))
                return 0;
        }
        return KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(d->flags & ~KxINSTF_UPDATING)) ? 1 : 0;
    }
    int32_t version = KxVersionForClid(int32_t(KxCLID_INSTANCE), tags);
    int32_t n = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->sourceId) || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &n))
        return 0;
    // Each moved point takes two longs and three floats.
    if (n < 0 || !KxStreamFits(f, int64_t(n) * 32))
        KX_FAIL("kxinstnc", __LINE__, 0, "kxinstnc: %d moved points of %s do not fit the file", n,
                instName(obj));
    if (n > 0) {
        KxInstReleaseMoved(d);
        KxInstSetMovedCount(d, n);
        if (!d->moved || !d->moved->entries || d->moved->count != n) return 0;
        for (int32_t i = 0; i < n; i++) {
            KxMovedPoint& e = d->moved->entries[i];
            if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &e.pointIndex) ||
                !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &e.subObject) || !KxVectorRead(&e.displacement, f))
                return 0;
        }
    }
    if (version == 0) {
        int32_t hasMatrix = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &hasMatrix)) return 0;
        KxMATRIX dropped;
        if (hasMatrix && !KxMxRead(&dropped, f)) return 0;
    } else if (version >= 2) {
        uint8_t flags = 0;
        if (!KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &flags)) return 0;
        d->flags = uint8_t((d->flags & KxINSTF_UPDATING) | (flags & ~KxINSTF_UPDATING));
    }
    d->flags &= uint8_t(~KxINSTF_LOOP);
    return 1;
}

int64_t instRemoveReferences(KxClass* cl, void* obj, InstData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* target = args;
    if (!target) {
        instDropCache(obj, d);
        if (p1) d->sourceId = 0;
    } else if (!d->cached || target == d->cached) {
        if (d->sourceId == instTag(target, KxINSTANCE_TargetTag)) {
            if (p1) d->sourceId = 0;
            if (d->cached) instDropCache(obj, d);
        }
    }
    return KxInheritA3(cl, obj, KxTTM_REMOVEREFERENCES, p1, p2, args);
}

typedef int32_t (*InstRefHook)(void* object, int32_t keyTag, int32_t keyValue, int64_t data);

int64_t instDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return instCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj != cl) return 0;
        instState.icon = nullptr; // freed with the application's objects
        KxAppCloseLocale(instState.app, instTexts, INST_TextCount);
        for (int32_t i = 0; i < INST_TextCount; i++)
            if (!instTexts[i].text) instTexts[i].text = const_cast<char*>(instDefaultTexts[i]);
        if (instState.lock) KxLockFree(instState.lock);
        instState.lock = nullptr;
        instState.replaceHook = nullptr;
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        instRelease(instState.icon);
        return 1;
    case KxRM_SETCLATTR: {
        if (obj != cl) break;
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxINSTANCECA_ReplaceHook)
                instState.replaceHook = reinterpret_cast<KxInstanceReplaceHook>(item->value);
            else if (KxInheritTag(cl, obj, KxRM_SETCLATTR, item))
                result = instPtr(item);
        }
        return result;
    }
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    InstData* d = instDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return instDelete(cl, obj, d, p2, args);
    case KxRM_SET: return instSet(cl, obj, d, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return instGet(cl, obj, d, args);
    case KxRM_READ:
    case KxRM_WRITE: return instFile(cl, obj, d, method, p1, p2, args);
    case KxRM_UPDATE: {
        // The change report reaches the source's dependents: an instance that shows itself, or instances
        // showing each other, would update each other without end.
        if (d->flags & KxINSTF_UPDATING) return KxInheritA3(cl, obj, method, p1, p2, args);
        d->flags |= KxINSTF_UPDATING;
        if (d->moved && d->moved->workingCopy) KxInstRebuild(cl, obj, d);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
        KxTagItem notice[] = {{uint32_t(reinterpret_cast<intptr_t>(args)), 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
        d->flags &= uint8_t(~KxINSTF_UPDATING);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_REMOVE: d->flags &= uint8_t(~KxINSTF_LOOP); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM: return KxInstTransform(cl, obj, d, p1, p2, args);
    case KxRM_COPY: return instCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return instAssign(cl, obj, d, p1, p2, args);
    case KxINSTANCEM_HASMOVEDPOINTS: return d->moved ? 1 : 0;
    case KxINSTANCEM_SOURCEISOFKIND: {
        void* s = instShown(cl, obj, d);
        return s ? KxObjectIsOfKind(s, uint32_t(reinterpret_cast<intptr_t>(args))) : 0;
    }
    case KxINSTANCEM_ATTACH:
        instAttach(obj, d, args);
        instRename(obj, args);
        KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPRIMF_BBOXCACHED));
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
        return 1;
    case KxINSTANCEM_DETACH:
        instAttach(obj, d, nullptr);
        instRelease(d->cached);
        d->sourceId = 0;
        KxInstReleaseMoved(d);
        instRename(obj, nullptr);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
        return 0;
    case KxINSTANCEM_REPLACEWITHTARGET: return instReplace(cl, obj, d);
    case KxTTM_CHANGEDEPENDENTTAGGED:
        if (d->sourceId == int32_t(p2)) d->sourceId = int32_t(reinterpret_cast<intptr_t>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_ENUMDEPENDENTREFERENCES: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto hook = reinterpret_cast<InstRefHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
        if (hook) hook(obj, int32_t(KxINSTANCE_OwnTag), d->sourceId, KxTagVal(tags, KxRA_HookData, 0));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxTTM_REMOVEREFERENCES: return instRemoveReferences(cl, obj, d, p1, p2, args);
    case KxTTM_RESOLVEREFS:
        if (d->sourceId) {
            instRelease(d->cached);
            KxInstResolve(cl, obj, d);
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_MATRIXCHANGED: {
        d->matrixNesting++;
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        d->matrixNesting--;
        return r;
    }
    case KxPRIMM_CHILDCHANGED:
        if (d->matrixNesting) return instPtr(obj);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_AUTOCHILDEDITING:
    case KxPRIMM_BEGINMORPHING:
    case KxPRIMM_ENDMORPHING: return 0;
    case KxPRIMM_SETPARENT: {
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (d->moved && d->moved->workingCopy)
            KxSendMsgA3(d->moved->workingCopy, KxPRIMM_SETPARENT, 0, 0, args);
        return r;
    }
    case KxPRIMM_EVALUATE: return instEvaluate(cl, obj, d, p1, p2, args);
    case KxPRIMM_MAPFROMPARAMSPACE: return instMapFrom(cl, obj, d, p1, p2, args);
    case KxPRIMM_MAPTOPARAMSPACE: return instMapTo(cl, obj, d, p1, p2, args);
    case KxPRIMM_BOUNDINGBOX: return instBoundingBox(cl, obj, d, p1, p2, args);
    case KxPRIMM_ENUMHANDLES:
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return instEnumHandles(cl, obj, d, method, args);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: return instHandleByNumber(cl, obj, d, method, p1, p2, args);
    case KxPRIMM_UNSELECTALLHANDLES: return instUnselectAll(cl, obj, d, p1, p2, args);
    case KxPRIMM_ENUMCURVES: return instEnumCurves(cl, obj, d, args);
    case KxPRIMM_RENDER:
    case KxPRIMM_RENDERSURFACES: return instRender(cl, obj, d, method, p1, p2, args);
    case KxPRIMM_TRANSFORM: {
        auto* r = static_cast<KxTRANSFORM*>(args);
        if (!r) return KxInheritA3(cl, obj, method, 0, 0, args);
        bool had = (r->flags & 0x8) != 0;
        r->flags |= 0x8;
        int64_t answer = KxInheritA3(cl, obj, method, 0, 0, args);
        if (!had) r->flags &= ~0x8u;
        return answer;
    }
    case KxPRIMM_SCANLOOPS: return instScanLoops(cl, obj, d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

void KxInstDepth(KxInstanceData* d, int32_t delta) {
    if (instState.lock) KxLock(instState.lock);
    d->depth = int16_t(d->depth + delta);
    if (instState.lock) KxUnlock(instState.lock);
}

void* KxInstResolve(KxClass* cl, void* obj, KxInstanceData* d) {
    if (d->cached) return d->cached;
    if (d->sourceId == 0) return nullptr;
    if (!KxInheritA3(cl, obj, KxTTM_ISENABLED, 0, 0, nullptr)) return nullptr;
    void* found = reinterpret_cast<void*>(
        KxSendMsgA3(obj, KxTTM_FINDTAGCLOSE, KxINSTANCE_TargetTag, d->sourceId, nullptr));
    if (!found) return nullptr;
    KxSendMsgA3(found, KxRM_REF, 0, 0, nullptr);
    d->cached = found;
    return found;
}

void* KxInstOrigSource(KxClass* cl, void* obj, KxInstanceData* d) {
    if (d->flags & KxINSTF_LOOP) return nullptr;
    void* s = KxInstResolve(cl, obj, d);
    if (!s) return nullptr;
    KxInstDepth(d, 1);
    if (KxSendMsgA3(s, KxPRIMM_SCANLOOPS, 0, 0, obj)) {
        instRelease(d->cached);
        d->flags |= KxINSTF_LOOP;
        KxErrPos("kxinstnc", __LINE__);
        Kx_Error(instTexts[INST_LoopDetected].text, int32_t(d->depth), instName(obj));
    }
    KxInstDepth(d, -1);
    return d->cached;
}

KX_API int32_t KxRegisterInstanceClass(KxApp* app) {
    if (instState.cl && KxClassFind(KxCLID_INSTANCE) == instState.cl) return 1;
    if (!KxRegisterLevelClass(app) || !KxRegisterCInstanceClass(app)) return 0;
    instState.app = app;
    KxAppOpenLocale(app, "kxobj", "kxinstnc", instTexts, INST_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_INSTANCE, instDispatcher, int32_t(sizeof(InstData)),
                      KxRCA_Name, "kxinstnc", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj",
                      KxRCA_Generation, 1, KxRCA_Name, "instance", KxRCA_DisplayName,
                      instTexts[INST_ClassName].text, KxRCA_Version, KxINSTANCE_VERSION, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, instTexts, INST_TextCount);
        for (int32_t i = 0; i < INST_TextCount; i++)
            if (!instTexts[i].text) instTexts[i].text = const_cast<char*>(instDefaultTexts[i]);
        KX_FAIL("kxinstnc", __LINE__, 0, "kxinstnc: cannot create class %d with superclass %d",
                int32_t(KxCLID_INSTANCE), int32_t(KxCLID_LEVEL));
    }
    if (!KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERDEPENDENCYTAG, 0, 0, KxArgWord(KxINSTANCE_OwnTag)) ||
        !KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERDEPENDENCYTAG, 0, 0, KxArgWord(KxINSTANCE_TargetTag)))
        return 0;
    if (!instState.lock) instState.lock = KxLockAlloc();
    if (!instState.lock) return 0;
    instState.cl = cl;
    return 1;
}
