// Special light: the curves and surfaces below it become line and area lights in their own colours,
// scaled by the light's intensity.
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxttagids.h"
#include "kxlightint.h"

namespace {

constexpr int64_t lseMaxPoints = int64_t(1) << 22; // a larger grid is not sampled as a light
constexpr int32_t lseMaxDepth = 4096;              // levels nested deeper are not walked

struct LseData {
    uint16_t quality;
};

int64_t lseDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry lseTexts[] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};
const char* const lseDefaultTexts[] = {"Special light", "Special Light"};

const KxTagDescr lseTable[] = {
    {"Quality", KxLSSPEA_Quality, 1, 2, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxShapeRegFn lsePrerequisites[] = {KxRegisterFR1DLightClass, KxRegisterFR2DLightClass, nullptr};

const KxLightClassInfo lseInfo = {{KxCLID_SPECIALLIGHT, "kxlse", "genericlight", 0, int32_t(sizeof(LseData)),
                                   lseDispatcher, lseTexts, lseDefaultTexts, lseTable, "kxobj/cllse",
                                   lsePrerequisites},
                                  2,
                                  false};
KxShapeClassState lseState;

inline int64_t lsePtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline LseData* lseData(KxClass* cl, void* obj) {
    return static_cast<LseData*>(KxInstData(cl, obj));
}

int32_t lseInt(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

void lseRefresh(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxShapeUpdateWire(obj);
}

int64_t lseApply(KxClass* cl, void* obj, LseData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    bool changed = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag != KxLSSPEA_Quality) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = lsePtr(item);
            continue;
        }
        KxShapePrepTyped(obj, item->tag, 1);
        d->quality = uint16_t(item->value & 0xffff);
        KxShapeChanged(obj, item->tag);
        if (!creating) KxShapeReportOne(obj, item->tag, item->value);
        changed = true;
    }
    if (changed) lseRefresh(obj);
    return result;
}

int64_t lseGet(KxClass* cl, void* obj, LseData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxLSSPEA_Quality) {
            KxShapePutInt(item, d->quality);
        } else if (item->tag == KxRA_Icon) {
            if (item->value) *reinterpret_cast<void**>(item->value) = KxShapeIcon(lseInfo.shape, lseState);
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = lsePtr(item);
        }
    }
    return result;
}

int64_t lseFile(KxClass* cl, void* obj, LseData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlse", __LINE__, 0, "kxlse: no file for the special light %s", KxLightName(obj));
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (method == KxRM_WRITE) {
        if (!KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->quality)))
            KX_FAIL("kxlse", __LINE__, 0, "kxlse: cannot write the special light %s", KxLightName(obj));
        return 1;
    }
    int16_t q = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &q))
        KX_FAIL("kxlse", __LINE__, 0, "kxlse: the stored special light %s is cut short", KxLightName(obj));
    d->quality = uint16_t(q);
    return 1;
}

// The render light of a curve: n points along it, n = complexity (+1 when closed), at least 2.
KxVECTOR* lseCurvePoints(void* child, int32_t* count) {
    int64_t n = int64_t(lseInt(child, KxPRIMA_ComplexityU)) + (lseInt(child, KxPRIMA_ClosedU) ? 1 : 0);
    if (n < 2) n = 2;
    if (n > lseMaxPoints) return nullptr;
    auto* pts = static_cast<KxVECTOR*>(KxAllocMem(sizeof(KxVECTOR) * uint64_t(n), KxMEMF_CLEAR));
    if (!pts) return nullptr;
    for (int64_t i = 0; i < n; i++) {
        double uv[3] = {double(i) / double(n - 1), 0, 0};
        KxSendMsgA3(child, KxPRIMM_EVALUATE, 0, lsePtr(uv), &pts[i]);
    }
    *count = int32_t(n);
    return pts;
}

// The grid of a surface, row after row; a closed direction repeats its first column or row.
KxVECTOR* lseSurfacePoints(void* child, int32_t* columns, int32_t* rows) {
    int32_t cu = lseInt(child, KxPRIMA_ComplexityU), cv = lseInt(child, KxPRIMA_ComplexityV);
    bool closedU = lseInt(child, KxPRIMA_ClosedU) != 0, closedV = lseInt(child, KxPRIMA_ClosedV) != 0;
    if (cu < 1 || cv < 1) return nullptr;
    int64_t a = int64_t(cu) + (closedU ? 1 : 0), b = int64_t(cv) + (closedV ? 1 : 0);
    if (a * b > lseMaxPoints) return nullptr;
    auto* grid = static_cast<KxVECTOR*>(KxAllocMem(sizeof(KxVECTOR) * uint64_t(a * b), KxMEMF_CLEAR));
    if (!grid) return nullptr;
    for (int32_t i = 0; i < cv; i++) {
        KxTagItem row[] = {{KxPRIMA_EvalTotalU, 0, cu},
                           {KxPRIMA_EvalTotalV, 0, cv},
                           {KxPRIMA_IndexV, 0, i},
                           {KxPRIMA_EvalSpace, 0, 0},
                           {KxTAG_END, 0, 0}};
        KxSendMsgA3(child, KxPRIMM_EVALUATEROW, 1, lsePtr(&grid[int64_t(i) * a]), row);
        if (closedU) grid[int64_t(i) * a + cu] = grid[int64_t(i) * a];
    }
    if (closedV) memcpy(&grid[int64_t(cv) * a], grid, sizeof(KxVECTOR) * size_t(a));
    *columns = int32_t(a);
    *rows = int32_t(b);
    return grid;
}

int64_t lseRenderChild(KxClass* cl, void* obj, LseData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* child = reinterpret_cast<void*>(KxTagVal(tags, KxRA_SenderObject, 0));
    auto* render = reinterpret_cast<KxTagItem*>(KxTagVal(tags, KxLSSPEA_RenderTags, 0));
    if (!child) return 1;
    int32_t dims = lseInt(child, KxPRIMA_Dimensions);
    KxVECTOR color{1, 1, 1};
    KxGetAttrs(child, KxPRIMA_Color, &color, KxTAG_END);
    bool geometry = !KxObjectIsOfKind(child, KxCLID_LEVEL) || lseInt(child, KxLEVA_HasRenderGeometry) != 0;
    if (!KxSendMsgA3(child, KxPRIMM_ISRENDERVISIBLE, lsePtr(render), 0, render) || dims == 0 || !geometry)
        return 1;
    if (dims != 1 && dims != 2) return 1;
    double intensity = 0;
    KxGetAttrs(obj, KxLSA_Intensity, &intensity, KxTAG_END);
    color = KxLvScale(color, intensity);
    int32_t n = 0, columns = 0, rows = 0;
    KxVECTOR* pts = dims == 1 ? lseCurvePoints(child, &n) : lseSurfacePoints(child, &columns, &rows);
    if (!pts) {
        if (dims == 2 && lseInt(child, KxPRIMA_ComplexityU) < 1) return 1; // an empty grid makes no light
        KX_FAIL("kxlse", __LINE__, 0, "kxlse: no points for the light of %s below %s", KxLightName(child),
                KxLightName(obj));
    }
    KxTagItem line[] = {{KxFRLS1A_Points, 0, lsePtr(pts)},
                        {KxFRLS1A_Count, 0, n},
                        {KxFRLS1A_Sampling, 0, d->quality},
                        {KxFRLSA_Color, 0, lsePtr(&color)},
                        {KxTAG_END, 0, 0}};
    KxTagItem area[] = {{KxFRLS2A_Points, 0, lsePtr(pts)},  {KxFRLS2A_Columns, 0, columns},
                        {KxFRLS2A_Rows, 0, rows},           {KxFRLS2A_Sampling, 0, d->quality},
                        {KxFRLSA_Color, 0, lsePtr(&color)}, {KxTAG_END, 0, 0}};
    int64_t r = dims == 1 ? KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, lsePtr(render), KxCLID_FR1DLIGHT, line)
                          : KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, lsePtr(render), KxCLID_FR2DLIGHT, area);
    if (r) r = KxInheritA3(cl, obj, KxPRIMM_ENDRENDER, lsePtr(render), 0, nullptr);
    KxFreeMem(pts);
    return r;
}

int64_t lseSendChild(void* light, void* child, KxTagItem* render) {
    KxTagItem tags[] = {
        {KxRA_SenderObject, 0, lsePtr(child)}, {KxLSSPEA_RenderTags, 0, lsePtr(render)}, {KxTAG_END, 0, 0}};
    return KxSendMsgA3(light, KxLSSPEM_RENDERCHILD, 0, 0, tags);
}

// Every object below the level, each level's children before the level itself; 0 stops.
int64_t lseWalk(void* light, void* level, KxTagItem* render, int32_t depth) {
    if (depth > lseMaxDepth)
        KX_FAIL("kxlse", __LINE__, 0, "kxlse: levels below %s nest too deep", KxLightName(light));
    for (int64_t i = 0;; i++) {
        auto* c = reinterpret_cast<void*>(KxSendMsgA3(level, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
        if (!c) return 1;
        if (KxObjectIsOfKind(c, KxCLID_LEVEL) && !lseWalk(light, c, render, depth + 1)) return 0;
        if (!lseSendChild(light, c, render)) return 0;
    }
}

int64_t lseBeginRender(void* obj, int64_t p1) {
    auto* render = reinterpret_cast<KxTagItem*>(p1);
    if (!lseWalk(obj, obj, render, 0)) return 0;
    return lseSendChild(obj, obj, render);
}

int64_t lseCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxLightCreate(cl, obj, p1, p2, args, KxLightText(lseInfo, 0), lseState);
    if (!o) return 0;
    lseApply(cl, o, lseData(cl, o), args, true);
    return lsePtr(o);
}

int64_t lseDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxLightClassMessage(cl, obj, method, p1, p2, args, lseInfo, lseState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return lseCreate(cl, obj, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, lseTable, &handled);
    if (handled) return r;
    if (KxLightIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    LseData* d = lseData(cl, obj);
    switch (method) {
    case KxRM_SET: return lseApply(cl, obj, d, args, false);
    case KxRM_GET: return lseGet(cl, obj, d, args);
    case KxRM_READ:
    case KxRM_WRITE: return lseFile(cl, obj, d, method, p1, p2, args);
    case KxRM_COPY: return KxShapeCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(LseData)), "kxlse");
    case KxPRIMM_NORMAL: return lsePtr(obj);
    case KxPRIMM_BEGINRENDER: return lseBeginRender(obj, p1);
    case KxPRIMM_ENDRENDER: return 1;
    case KxLSSPEM_RENDERCHILD: return lseRenderChild(cl, obj, d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSpecialLightClass(KxApp* app) {
    if (lseState.cl && KxClassFind(KxCLID_SPECIALLIGHT) == lseState.cl) return 1;
    return KxLightRegister(app, lseInfo, lseState);
}
