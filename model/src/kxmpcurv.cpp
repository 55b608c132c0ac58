// kxmpcurv: statement node that maps its input through one or three curves of a curve object it owns;
// the curves are sampled into tables for the render twin.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/kxcurve.h"
#include "kx/kxcurveids.h"
#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxmpstmt.h"

namespace {
constexpr int32_t mpcurvCurves = 4;
constexpr int32_t mpcurvMaxSamples = 1000;
constexpr int32_t mpcurvNameSize = 256;

struct MPCurveData {
    void* curve;
    uint8_t* sel[mpcurvCurves];
    int32_t selCount[mpcurvCurves];
};

struct MPCurveDescrNode {
    KxNode node;
    KxTagDescr* table;
};
constexpr int32_t mpcurvDescrRecords = 15;

const KxTagDescr mpcurvPointsDescr[mpcurvCurves] = {
    {"Points 0", KxMPCURVA_Points0, 10, 0x82, 0, 0, KxMPCURVA_PointCount0, KxMPCURVA_PointSize,
     KxMPCURVA_PointSelection0},
    {"Points 1", KxMPCURVA_Points1, 10, 0x82, 0, 0, KxMPCURVA_PointCount1, KxMPCURVA_PointSize,
     KxMPCURVA_PointSelection1},
    {"Points 2", KxMPCURVA_Points2, 10, 0x82, 0, 0, KxMPCURVA_PointCount2, KxMPCURVA_PointSize,
     KxMPCURVA_PointSelection2},
    {"Points 3", KxMPCURVA_Points3, 10, 0x82, 0, 0, KxMPCURVA_PointCount3, KxMPCURVA_PointSize,
     KxMPCURVA_PointSelection3},
};
const KxTagDescr mpcurvOtherDescr[] = {
    {"Count0", KxMPCURVA_PointCount0, 1, 0, 0, 0, 0, 0, 0},
    {"Count1", KxMPCURVA_PointCount1, 1, 0, 0, 0, 0, 0, 0},
    {"Count2", KxMPCURVA_PointCount2, 1, 0, 0, 0, 0, 0, 0},
    {"Count3", KxMPCURVA_PointCount3, 1, 0, 0, 0, 0, 0, 0},
    {"Selected0", KxMPCURVA_PointSelection0, 1, 0, 0, 0, 0, 0, 0},
    {"Selected1", KxMPCURVA_PointSelection1, 1, 0, 0, 0, 0, 0, 0},
    {"Selected2", KxMPCURVA_PointSelection2, 1, 0, 0, 0, 0, 0, 0},
    {"Selected3", KxMPCURVA_PointSelection3, 1, 0, 0, 0, 0, 0, 0},
    {"Point Size", KxMPCURVA_PointSize, 1, 0, 0, 0, 0, 0, 0},
    {"Curve", KxMPCURVA_Curve, 18, 0, 0, 0, 0, 0, 0},
};
constexpr int32_t mpcurvOtherCount = int32_t(sizeof(mpcurvOtherDescr) / sizeof(mpcurvOtherDescr[0]));

enum { MPCURV_ClassName, MPCURV_TextCount };
const char* const mpcurvDefaultTexts[MPCURV_TextCount] = {"Curve"};
KxStringEntry mpcurvTexts[MPCURV_TextCount] = {{"ClassName", const_cast<char*>("Curve"), 0}};
KxApp* mpcurvApp = nullptr;
KxMpClassIcon mpcurvIcon = {"kxcode/clmpcurv", nullptr, {}};
KxClass* mpcurvClass = nullptr;

inline MPCurveData* mpcurvDataOf(KxClass* cl, void* obj) {
    return static_cast<MPCurveData*>(KxInstData(cl, obj));
}

inline int64_t mpcurvPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Curves needed for an output: one for a single component or no channel, else the channel's components.
int32_t mpcurvCountFor(int32_t sub, int32_t channel) {
    if (sub != 0 || channel == 0) return 1;
    int32_t n = 1;
    if (KxClassFind(uint32_t(channel))) KxGetClassAttrs(uint32_t(channel), KxCHCA_SubCount, &n, KxTAG_END);
    return std::clamp(n, 1, 12);
}

void mpcurvUpdateCount(KxClass* cl, void* obj) {
    MPCurveData* d = mpcurvDataOf(cl, obj);
    if (!d->curve) return;
    int32_t sub = 0, channel = 0;
    KxGetAttrs(obj, KxMATPRPA_OutputSubIndex, &sub, KxMATPRPA_OutputChannel, &channel, KxTAG_END);
    KxSetAttrs(d->curve, KxCURVA_NCurves, mpcurvCountFor(sub, channel), KxTAG_END);
}

void mpcurvWire(void* curve, void* node) {
    KxSetAttrs(curve, KxCURVA_PrepareChangesMth, int32_t(KxMPCURVM_CURVEPREPARE), KxCURVA_AlsoChangesObj,
               node, KxCURVA_AlsoChangesMth, int32_t(KxMPCURVM_CURVECHANGED), KxTAG_END);
}

void mpcurvDrop(MPCurveData* d) {
    if (void* c = d->curve) {
        d->curve = nullptr;
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    }
}

void mpcurvFreeSelection(MPCurveData* d, int32_t i) {
    if (d->sel[i]) KxFreeMem(d->sel[i]);
    d->sel[i] = nullptr;
    d->selCount[i] = 0;
}

// Points i of the node, handed to the curve; false when the node has no curve.
bool mpcurvSetPoints(MPCurveData* d, int32_t i, int64_t value) {
    if (!d->curve) return false;
    KxSendMsg(d->curve, KxCURVM_SETPOINTGEOMETRY, KxCURVA_Points + uint32_t(i), value, KxTAG_END);
    return true;
}

int64_t mpcurvSetTags(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    MPCurveData* d = mpcurvDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag >= KxMPCURVA_Points0 && item->tag <= KxMPCURVA_Points3) {
            mpcurvSetPoints(d, int32_t(item->tag - KxMPCURVA_Points0), item->value);
            continue;
        }
        if (creating) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = mpcurvPtr(item);
        if (item->tag == KxMATPRPA_OutputSubIndex) mpcurvUpdateCount(cl, obj);
    }
    return result;
}

// The selection flags of curve i, one byte a point; null when the curve has no points.
const uint8_t* mpcurvSelection(MPCurveData* d, int32_t i) {
    int32_t count = 0;
    KxList* points = nullptr;
    if (d->curve)
        KxGetAttrs(d->curve, KxCURVA_PointCount0 + uint32_t(i), &count, KxCURVA_Points + uint32_t(i), &points,
                   KxTAG_END);
    if (count <= 0 || !points) {
        mpcurvFreeSelection(d, i);
        return nullptr;
    }
    if (count != d->selCount[i]) {
        mpcurvFreeSelection(d, i);
        d->sel[i] = static_cast<uint8_t*>(KxAllocMem(count, KxMEMF_CLEAR));
        if (!d->sel[i]) return nullptr;
        d->selCount[i] = count;
    }
    int32_t k = 0;
    for (auto* p = reinterpret_cast<KxCurvePoint*>(points->head); p && p->succ && k < count; p = p->succ)
        d->sel[i][k++] = p->selected ? 1 : 0;
    return d->sel[i];
}

int64_t mpcurvGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPCurveData* d = mpcurvDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        const uint32_t tag = a ? item->tag : KxTAG_END;
        if (tag >= KxMPCURVA_Points0 && tag <= KxMPCURVA_Points3) {
            void* v = nullptr;
            if (d->curve) KxGetAttrs(d->curve, KxCURVA_Points + (tag - KxMPCURVA_Points0), &v, KxTAG_END);
            *static_cast<void**>(a) = v;
        } else if (tag >= KxMPCURVA_PointCount0 && tag <= KxMPCURVA_PointCount3) {
            int32_t v = 0;
            if (d->curve)
                KxGetAttrs(d->curve, KxCURVA_PointCount0 + (tag - KxMPCURVA_PointCount0), &v, KxTAG_END);
            *static_cast<int32_t*>(a) = v;
        } else if (tag >= KxMPCURVA_PointSelection0 && tag <= KxMPCURVA_PointSelection3) {
            *static_cast<const uint8_t**>(a) = mpcurvSelection(d, int32_t(tag - KxMPCURVA_PointSelection0));
        } else if (tag == KxMPCURVA_PointSize) {
            *static_cast<int32_t*>(a) = 24;
        } else if (tag == KxMPCURVA_Curve) {
            *static_cast<void**>(a) = d->curve;
        } else if (tag == KxRA_Icon) {
            *static_cast<void**>(a) = kxMpIconGet(&mpcurvIcon);
        } else if (tag == KxMATPRPA_Name) {
            *static_cast<const char**>(a) = mpcurvTexts[MPCURV_ClassName].text;
        } else {
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = mpcurvPtr(item);
        }
    }
    return result;
}

int64_t mpcurvCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t count = 3;
    if (tags && KxTagVal(tags, KxMATPRPA_OutputSubIndex, 0) != 0)
        count = 1;
    else if (tags && KxTagVal(tags, KxMATPRPA_OutputChannel, 0) != 0)
        count = mpcurvCountFor(0, int32_t(KxTagVal(tags, KxMATPRPA_OutputChannel, 0)));
    double maxX = 1.0, minX = 0.0, maxY = 1.0, minY = 0.0;
    void* curve = KxObjectCreate(
        KxCLID_CURVE, KxCURVA_NCurves, count, KxCURVA_NumPoints, 2, KxCURVA_MaxX, &maxX, KxCURVA_MinX, &minX,
        KxCURVA_MaxY, &maxY, KxCURVA_MinY, &minY, KxCURVA_PrepareChangesMth, int32_t(KxMPCURVM_CURVEPREPARE),
        KxCURVA_AlsoChangesObj, created, KxCURVA_AlsoChangesMth, int32_t(KxMPCURVM_CURVECHANGED), KxTAG_END);
    if (!curve) {
        KxObjectDelete(created);
        return 0;
    }
    MPCurveData* d = mpcurvDataOf(cl, created);
    d->curve = curve;
    KxSendMsgA3(curve, KxRM_REF, 0, 0, nullptr);
    mpcurvSetTags(cl, created, args, true);
    return mpcurvPtr(created);
}

int64_t mpcurvDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPCurveData* d = mpcurvDataOf(cl, obj);
    for (int32_t i = 0; i < mpcurvCurves; i++)
        mpcurvFreeSelection(d, i);
    mpcurvDrop(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t mpcurvCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPCurveData* src = mpcurvDataOf(cl, obj);
    if (!src->curve) return 0;
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    MPCurveData* d = mpcurvDataOf(cl, copy);
    *d = {};
    void* curve = reinterpret_cast<void*>(KxSendMsgA3(src->curve, KxRM_COPY, 0, 0, nullptr));
    if (!curve) {
        KxObjectDelete(copy);
        return 0;
    }
    d->curve = curve;
    KxSendMsgA3(curve, KxRM_REF, 0, 0, nullptr);
    mpcurvWire(curve, copy);
    return mpcurvPtr(copy);
}

// ---- notices of the curve ----

int64_t mpcurvNotice(void* obj, uint32_t method, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag < KxCURVA_Points || item->tag > KxCURVA_Points2) continue;
        const uint32_t attr = KxMPCURVA_Points0 + (item->tag - KxCURVA_Points);
        if (method == KxMPCURVM_CURVEPREPARE)
            KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, attr, KxTAG_END);
        else
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(attr));
    }
    return mpcurvPtr(obj);
}

// ---- file record ----

int64_t mpcurvWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPCurveData* d = mpcurvDataOf(cl, obj);
    if (!d->curve) {
        KX_FAIL("kxmpcurv", __LINE__, 0, "kxmpcurv: a curve node without a curve cannot be written");
    }
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxSendMsgA3(d->curve, KxRM_WRITE, 0, 0, args);
}

int64_t mpcurvRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f || !KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPCurveData* d = mpcurvDataOf(cl, obj);
    mpcurvDrop(d);
    void* curve = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    if (curve && !KxObjectIsOfKind(curve, KxCLID_CURVE)) {
        KxObjectDelete(curve);
        KX_FAIL("kxmpcurv", __LINE__, 0, "kxmpcurv: the stored object after a curve node is no curve");
    }
    if (!curve) return 0;
    d->curve = curve;
    KxSendMsgA3(curve, KxRM_REF, 0, 0, nullptr);
    mpcurvWire(curve, obj);
    return 1;
}

// ---- description ----

int64_t mpcurvMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    auto* node =
        list ? static_cast<MPCurveDescrNode*>(KxAllocMem(sizeof(MPCurveDescrNode), KxMEMF_CLEAR)) : nullptr;
    auto* table =
        node ? static_cast<KxTagDescr*>(KxAllocMem(sizeof(KxTagDescr) * mpcurvDescrRecords, KxMEMF_CLEAR))
             : nullptr;
    if (node && table) {
        int32_t k = 0;
        for (int32_t i = 0; i < 3; i++)
            table[k++] = mpcurvPointsDescr[i];
        for (int32_t i = 0; i < mpcurvOtherCount; i++)
            table[k++] = mpcurvOtherDescr[i];
        node->table = table;
        KxAddTail(list, node);
    } else if (node) {
        KxFreeMem(node);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t mpcurvFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list && list->head && list->head->succ) {
        auto* node = reinterpret_cast<MPCurveDescrNode*>(KxRemHead(list));
        if (node->table) KxFreeMem(node->table);
        KxFreeMem(node);
    }
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t mpcurvNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPCurveData* d = mpcurvDataOf(cl, obj);
    int32_t curves = 0;
    if (d->curve) KxGetAttrs(d->curve, KxCURVA_NCurves, &curves, KxTAG_END);
    const KxTagDescr* found = nullptr;
    for (int32_t i = 0; i < std::min(curves, mpcurvCurves) && !found; i++)
        if (mpcurvPointsDescr[i].tag == uint32_t(p1)) found = &mpcurvPointsDescr[i];
    for (int32_t i = 0; i < mpcurvOtherCount && !found; i++)
        if (mpcurvOtherDescr[i].tag == uint32_t(p1)) found = &mpcurvOtherDescr[i];
    if (found && args) {
        KxStrCpy(static_cast<char*>(args), found->name, mpcurvNameSize);
        return mpcurvPtr(args);
    }
    return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, p2, args);
}

int64_t mpcurvFindDescr(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    for (int32_t i = 0; i < mpcurvOtherCount && name; i++)
        if (strcmp(mpcurvOtherDescr[i].name, name) == 0) {
            if (auto* out = static_cast<KxTagDescr*>(args)) {
                *out = mpcurvOtherDescr[i];
                out->name = nullptr;
            }
            return 1;
        }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
}

// ---- render twin ----

int64_t mpcurvBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPCurveData* d = mpcurvDataOf(cl, obj);
    if (!d->curve) return 0;
    int32_t c = 0, type = 0, extend = 0, counts[mpcurvCurves] = {};
    double x0 = 0.0, x1 = 0.0;
    KxGetAttrs(d->curve, KxCURVA_NCurves, &c, KxCURVA_MinX, &x0, KxCURVA_MaxX, &x1, KxCURVA_PointCount0,
               &counts[0], KxCURVA_PointCount1, &counts[1], KxCURVA_PointCount2, &counts[2],
               KxCURVA_PointCount3, &counts[3], KxCURVA_Type, &type, KxCURVA_Extrapolation, &extend,
               KxTAG_END);
    const int32_t p = *std::max_element(counts, counts + mpcurvCurves);
    const int32_t s = p < 2 ? 100 : int32_t(std::min<int64_t>(int64_t(50) * p, mpcurvMaxSamples));
    const bool triple = std::min(c, 3) >= 3;
    std::vector<double> tables[3];
    for (int32_t k = 0; k < (triple ? 3 : 1); k++)
        tables[k].resize(size_t(s));
    for (int32_t j = 0; j < s; j++) {
        const double x = double(j) * (x1 - x0) / double(s - 1) + x0;
        if (triple) {
            double v[3] = {x, x, x};
            KxSendMsgA3(d->curve, KxCURVM_TRANSFORM_V, 0, 0, v);
            for (int32_t k = 0; k < 3; k++)
                tables[k][size_t(j)] = v[k];
        } else {
            double v = x;
            KxSendMsgA3(d->curve, KxCURVM_TRANSFORM_F, 0, 0, &v);
            tables[0][size_t(j)] = v;
        }
    }
    KxTagItem tags[14] = {};
    int32_t n = 0;
    auto add = [&](uint32_t tag, int64_t value) { tags[n++] = {tag, 0, value}; };
    add(KxRMPCURA_Values1, mpcurvPtr(tables[0].data()));
    if (triple) {
        add(KxRMPCURA_Values2, mpcurvPtr(tables[1].data()));
        add(KxRMPCURA_Values3, mpcurvPtr(tables[2].data()));
    }
    add(KxRMPCURA_Count1, s);
    if (triple) {
        add(KxRMPCURA_Count2, s);
        add(KxRMPCURA_Count3, s);
    }
    add(KxRMPCURA_Start, mpcurvPtr(&x0));
    add(KxRMPCURA_End, mpcurvPtr(&x1));
    add(KxRMPCURA_Extend, extend);
    add(KxRMPCURA_Step, type == KxCURVTYPE_BOOLEAN ? 1 : 0);
    add(args ? KxTAG_MORE : KxTAG_END, mpcurvPtr(args));
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPCURVE), tags);
}

int64_t mpcurvSetOutput(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t result = KxInheritA3(cl, obj, KxMATPRPM_SETOUTPUT, p1, p2, args);
    mpcurvUpdateCount(cl, obj);
    return result;
}

int64_t mpcurvClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpcurvApp, mpcurvTexts, mpcurvDefaultTexts, MPCURV_TextCount);
        mpcurvIcon.icon = nullptr;
        mpcurvClass = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpcurvFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpcurvIcon);
    return 0;
}

int64_t mpcurvDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpcurvCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return mpcurvClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpcurvFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return mpcurvDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mpcurvSetTags(cl, obj, args, false);
    case KxRM_GET: return mpcurvGet(cl, obj, args);
    case KxRM_READ: return mpcurvRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpcurvWrite(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST: return mpcurvMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return mpcurvFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return mpcurvNameForTag(cl, obj, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return mpcurvFindDescr(cl, obj, p1, p2, args);
    case KxRM_COPY: return mpcurvCopy(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpcurvBeginExport(cl, obj, p1, p2, args);
    case KxMATPRPM_SETOUTPUT: return mpcurvSetOutput(cl, obj, p1, p2, args);
    case KxMPCURVM_CURVECHANGED:
    case KxMPCURVM_CURVEPREPARE: return mpcurvNotice(obj, method, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPCurveClass(KxApp* app) {
    if (mpcurvClass && KxClassFind(KxCLID_MPCURVE) == mpcurvClass) return 1;
    mpcurvApp = app;
    if (!KxRegisterMatpropClass(app) || !KxRegisterCurveClass(app) || !KxRegisterRMatPropCurveClass(app))
        return 0;
    KxAppOpenLocale(app, "kxcode", "kxmpcurv", mpcurvTexts, MPCURV_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPCURVE, mpcurvDispatcher,
                                int32_t(sizeof(MPCurveData)), KxRCA_Name, "kxmpcurv", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpcurvTexts, mpcurvDefaultTexts, MPCURV_TextCount);
        KX_FAIL("kxmpcurv", __LINE__, 0, "kxmpcurv: cannot create class %u with superclass %u",
                KxCLID_MPCURVE, KxCLID_MATPROP);
    }
    mpcurvClass = cl;
    return 1;
}
