// Fractal tree: a level whose first child is a branch segment and whose second child is a leaf; it grows
// copies of both into its own parent, generation after generation.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfratre.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxshapeint.h"

namespace {

constexpr double fratreDefaultAge = 4.0;
constexpr double fratreDefaultAngle = 0.7853981634;
constexpr int16_t fratreDefaultCount = 1;
// Generations one growth may nest; deeper chains (a huge or infinite age) would exhaust the stack.
constexpr int32_t fratreMaxDepth = 256;

struct FratreData {
    double age;
    int16_t branchCount;
    uint32_t treeFlags;
    double branchAngle;
};

// Copies of the two templates, owned by one growth run.
struct FratreTemplates {
    void* branch;
    void* leaf;
};

int64_t fratreDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry fratreTexts[] = {{"ObjNameFractalTree", nullptr, 0}, {"Updating", nullptr, 0}};
const char* const fratreDefaultTexts[] = {"fractal tree", "Constructing tree, please wait..."};

const KxTagDescr fratreTable[] = {
    {"Age", KxFRATREA_Age, 2, 2, 0, 0, 0, 0, 0},
    {"Branch Angle", KxFRATREA_BranchAngle, 2, 2, 1, 0, 0, 0, 0},
    {"Branc Count", KxFRATREA_BranchCount, 1, 2, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxShapeClassInfo fratreInfo = {KxCLID_FRACTALTREE,
                                     "kxfratre",
                                     "kxfratre",
                                     KxFRATRE_CLASSVERSION,
                                     int32_t(sizeof(FratreData)),
                                     fratreDispatcher,
                                     fratreTexts,
                                     fratreDefaultTexts,
                                     fratreTable,
                                     "kxobj/clfratre",
                                     nullptr};
KxShapeClassState fratreState;

inline int64_t fratrePtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline FratreData* fratreData(KxClass* cl, void* obj) {
    return static_cast<FratreData*>(KxInstData(cl, obj));
}

const char* fratreName(void* obj) {
    const char* n = obj ? static_cast<KxObjectHeader*>(obj)->name : nullptr;
    return n ? n : "";
}

const char* fratreText(int32_t i) {
    return fratreTexts[i].text ? fratreTexts[i].text : fratreDefaultTexts[i];
}

int32_t fratreTargetId(void* obj) {
    int32_t v = 0;
    KxGetAttrs(obj, KxFRATREA_TargetID, &v, KxTAG_END);
    return v;
}

void fratreSetTargetId(void* obj, int32_t id) {
    KxSetAttrs(obj, KxFRATREA_TargetID, id, KxTAG_END);
}

void fratrePreconcat(void* obj, const KxMATRIX* m) {
    KxSendMsgA3(obj, KxPRIMM_PRECONCATMATRIX, 0, 0, const_cast<KxMATRIX*>(m));
}

void fratreWarp(KxMATRIX* m, const KxCOORDSYS& a, const KxCOORDSYS& b) {
    KxMxSpaceWarp(m, &a.origin, &a.xaxis, &a.yaxis, &a.zaxis, &b.origin, &b.xaxis, &b.yaxis, &b.zaxis);
}

// The progress total pow(count + 1, floor(age + 1.1)), kept within a 32-bit integer.
int32_t fratreProgressTotal(int32_t branchCount, double age) {
    double total = std::pow(double(branchCount) + 1.0, std::floor(age + 1.1));
    if (!(total >= 0)) return 0;
    if (total > double(INT32_MAX)) return INT32_MAX;
    return int32_t(total);
}

// A ratio of two laws, at least 1e-6 (also for a zero or invalid denominator).
double fratreRatio(double num, double den) {
    double r = den != 0 ? num / den : 0;
    return r >= 1e-6 ? r : 1e-6;
}

void* fratreCopy(void* tree, void* obj) {
    return obj ? reinterpret_cast<void*>(KxSendMsgA3(tree, KxFRATREM_COPYOBJECT, 0, 0, obj)) : nullptr;
}

bool fratreFrame(void* tree, void* segment, double t, KxCOORDSYS* out) {
    return KxSendMsgA3(tree, KxFRATREM_SEGMENTFRAME, fratrePtr(segment), fratrePtr(&t), out) != 0;
}

bool fratreLaw(void* tree, uint32_t method, double age, double* out) {
    return KxSendMsgA3(tree, method, fratrePtr(&age), 0, out) != 0;
}

// Appends a grown object to the parent; the object goes when the parent refuses it.
bool fratreAppend(void* parent, void* obj) {
    if (KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, obj)) return true;
    KxObjectDelete(obj);
    return false;
}

struct FratreRun {
    void* tree;
    FratreData* d;
    void* parent;
    int32_t id;
    KxMATRIX w;
    int32_t counter;
};

// One generation: the continuation and side branches of segment b, or leaves at its end; 0 stops.
int32_t fratreGrow(FratreRun& run, void* b, void* leaf, double a, int32_t depth) {
    if (depth >= fratreMaxDepth)
        KX_FAIL("kxfratre", __LINE__, 0, "kxfratre: %s stops growing after %d generations",
                fratreName(run.tree), fratreMaxDepth);
    KxCOORDSYS f0{}, f1{};
    if (!fratreFrame(run.tree, b, 0.0, &f0) || !fratreFrame(run.tree, b, 1.0, &f1)) return 0;
    double d = a - 1;
    bool more = d > 1e-8;
    KxMATRIX m;
    KxMxIdentity(&m);
    void* nb = nullptr;
    if (more) {
        double l0 = 0, t0 = 0, l1 = 0, t1 = 0;
        if (!fratreLaw(run.tree, KxFRATREM_LENGTHLAW, a, &l0) ||
            !fratreLaw(run.tree, KxFRATREM_THICKNESSLAW, a, &t0) ||
            !fratreLaw(run.tree, KxFRATREM_LENGTHLAW, d, &l1) ||
            !fratreLaw(run.tree, KxFRATREM_THICKNESSLAW, d, &t1))
            return 0;
        double s = fratreRatio(l1, l0), w = fratreRatio(t1, t0);
        f1.xaxis = KxVECTOR{f1.xaxis.x * w, f1.xaxis.y * w, f1.xaxis.z * w};
        f1.yaxis = KxVECTOR{f1.yaxis.x * s, f1.yaxis.y * s, f1.yaxis.z * s};
        f1.zaxis = KxVECTOR{f1.zaxis.x * s, f1.zaxis.y * s, f1.zaxis.z * s};
        fratreWarp(&m, f0, f1);
        nb = fratreCopy(run.tree, b);
        if (!nb) return 0;
    }
    void* nl = nullptr;
    if (leaf) {
        nl = fratreCopy(run.tree, leaf);
        if (!nl) {
            if (nb) KxObjectDelete(nb);
            return 0;
        }
        KxMATRIX lm;
        fratreWarp(&lm, f0, f1);
        fratrePreconcat(nl, &lm);
    }
    f0 = f1;
    if (!more) {
        if (nl) {
            fratreSetTargetId(nl, run.id);
            fratrePreconcat(nl, &run.w);
            if (!fratreAppend(run.parent, nl)) return 0;
        }
        run.counter++;
        return KxSendMsgA3(run.tree, KxPRIMM_PROGRESSTO, 0, 0, KxArgWord(run.counter)) ? 0 : 1;
    }
    fratreSetTargetId(nb, run.id);
    fratrePreconcat(nb, &m);
    fratrePreconcat(nb, &run.w);
    int32_t go = fratreAppend(run.parent, nb) ? fratreGrow(run, nb, nl, d, depth + 1) : 0;
    for (int32_t i = 0; go && i < run.d->branchCount; i++) {
        void* bi = fratreCopy(run.tree, nb);
        if (!bi) {
            go = 0;
            break;
        }
        KxCOORDSYS fi{};
        KxSendMsgA3(run.tree, KxFRATREM_BRANCHFRAME, i, fratrePtr(&f0), &fi);
        fi.origin = f0.origin;
        KxMATRIX mi;
        fratreWarp(&mi, f0, fi);
        fratreSetTargetId(bi, run.id);
        fratrePreconcat(bi, &mi);
        fratrePreconcat(bi, &run.w);
        if (!fratreAppend(run.parent, bi)) {
            go = 0;
            break;
        }
        void* li = nullptr;
        if (nl) {
            li = fratreCopy(run.tree, nl);
            if (!li) {
                go = 0;
                break;
            }
            fratrePreconcat(li, &mi);
        }
        go = fratreGrow(run, bi, li, d, depth + 1);
        if (li) KxObjectDelete(li);
    }
    if (nl) KxObjectDelete(nl);
    return go;
}

// Takes every earlier growth of the tree out of the parent.
void fratreRemoveGrowth(void* tree, void* parent, int32_t id) {
    int64_t i = 0;
    while (void* c =
               reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)))) {
        if (c == tree || fratreTargetId(c) != id) {
            i++;
            continue;
        }
        // A child the parent keeps is stepped over, so the walk always advances.
        if (KxSendMsgA3(parent, KxLEVM_REMOVE, 0, 0, c))
            i = 0;
        else
            i++;
    }
}

int64_t fratreUpdate(void* obj, FratreData* d) {
    d->treeFlags &= ~KxFRATREF_QUEUED;
    auto* t = reinterpret_cast<FratreTemplates*>(KxSendMsgA3(obj, KxFRATREM_BEGINTREE, 0, 0, nullptr));
    if (!t) return 0;
    int32_t id = fratreTargetId(obj);
    if (id == 0) {
        id = int32_t(KxUniqueId());
        fratreSetTargetId(obj, id);
    }
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    if (parent) fratreRemoveGrowth(obj, parent, id);
    // NaN counts as no age at all.
    if (!parent || !(d->age >= DBL_MIN)) {
        KxSendMsgA3(obj, KxFRATREM_ENDTREE, 0, 0, t);
        return 1;
    }
    FratreRun run{obj, d, parent, id, {}, 0};
    KxMxIdentity(&run.w);
    if (KxSendMsgA3(parent, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &run.w) && !KxMxFInvert(&run.w))
        KxMxIdentity(&run.w);
    KxSendMsgA3(obj, KxPRIMM_PROGRESSBEGIN, fratrePtr(fratreText(1)), 0,
                KxArgWord(fratreProgressTotal(d->branchCount, d->age)));
    fratreGrow(run, t->branch, t->leaf, d->age, 0);
    KxSendMsgA3(obj, KxFRATREM_ENDTREE, 0, 0, t);
    KxSendMsgA3(obj, KxPRIMM_PROGRESSEND, 0, 0, nullptr);
    KxTagItem changed[] = {{KxFRATREM_UPDATETARGETS, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, changed);
    return 1;
}

int64_t fratreBegin(void* obj) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    auto* first = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)));
    if (!parent || !first) return 0;
    auto* second = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(1)));
    auto* t = static_cast<FratreTemplates*>(KxAllocMem(sizeof(FratreTemplates), KxMEMF_CLEAR));
    if (!t) KX_FAIL("kxfratre", __LINE__, 0, "kxfratre: no memory for the templates of %s", fratreName(obj));
    t->branch = reinterpret_cast<void*>(KxSendMsgA3(first, KxRM_COPY, 0, 0, nullptr));
    t->leaf = second ? reinterpret_cast<void*>(KxSendMsgA3(second, KxRM_COPY, 0, 0, nullptr)) : nullptr;
    if (!t->branch || (second && !t->leaf)) {
        if (t->branch) KxObjectDelete(t->branch);
        if (t->leaf) KxObjectDelete(t->leaf);
        KxFreeMem(t);
        KX_FAIL("kxfratre", __LINE__, 0, "kxfratre: cannot copy the templates of %s", fratreName(obj));
    }
    KxMATRIX m;
    KxMxIdentity(&m);
    if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) {
        fratrePreconcat(t->branch, &m);
        if (t->leaf) fratrePreconcat(t->leaf, &m);
    }
    return fratrePtr(t);
}

int64_t fratreEnd(KxMsgArgs args) {
    auto* t = static_cast<FratreTemplates*>(args);
    if (!t) return 1;
    if (t->branch) KxObjectDelete(t->branch);
    if (t->leaf) KxObjectDelete(t->leaf);
    KxFreeMem(t);
    return 1;
}

// Side-branch frame: the end frame's axes turned so that x tilts by the branch angle towards the
// direction at angle i / n of a full turn in the y-z plane.
int64_t fratreBranchFrame(void* obj, FratreData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* f = reinterpret_cast<const KxCOORDSYS*>(p2);
    auto* out = static_cast<KxCOORDSYS*>(args);
    if (!f || !out) KX_FAIL("kxfratre", __LINE__, 0, "kxfratre: branch frame without frames");
    double n = d->branchCount > 0 ? double(d->branchCount) : 1.0;
    double phi = double(p1) / n * 2 * 3.1415926536;
    KxVECTOR s, v;
    AngleToVec(&s, &f->yaxis, &f->zaxis, phi);
    AngleToVec(&v, &f->xaxis, &s, d->branchAngle);
    KxMATRIX r;
    KxMxRotate2V(&r, &f->xaxis, &v, &f->zaxis);
    KxMxTransform(&out->xaxis, &r, &f->xaxis);
    KxMxTransform(&out->yaxis, &r, &f->yaxis);
    KxMxTransform(&out->zaxis, &r, &f->zaxis);
    return fratrePtr(obj);
}

// Each value is an animated change, framed and reported, followed by a growth.
int64_t fratreSet(KxClass* cl, void* obj, FratreData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRATREA_Age: {
            auto* v = reinterpret_cast<const double*>(item->value);
            if (!v) break;
            KxShapePrepTyped(obj, item->tag, 2);
            d->age = *v;
            KxShapeChanged(obj, item->tag);
            KxShapeReportOne(obj, item->tag, item->value);
            KxSendMsgA3(obj, KxFRATREM_UPDATETARGETS, 0, 0, nullptr);
            break;
        }
        case KxFRATREA_BranchCount: {
            int64_t n = int32_t(item->value);
            KxShapePrepTyped(obj, item->tag, 1);
            d->branchCount = int16_t(n < INT16_MIN ? INT16_MIN : n > INT16_MAX ? INT16_MAX : n);
            KxShapeChanged(obj, item->tag);
            KxShapeReportOne(obj, item->tag, item->value);
            KxSendMsgA3(obj, KxFRATREM_UPDATETARGETS, 0, 0, nullptr);
            break;
        }
        case KxFRATREA_BranchAngle: {
            auto* v = reinterpret_cast<const double*>(item->value);
            if (!v) break;
            KxShapePrepTyped(obj, item->tag, 2);
            d->branchAngle = *v;
            KxShapeReportOne(obj, item->tag, item->value);
            KxShapeChanged(obj, item->tag);
            KxSendMsgA3(obj, KxFRATREM_UPDATETARGETS, 0, 0, nullptr);
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = fratrePtr(item);
        }
    }
    return result;
}

int64_t fratreGet(KxClass* cl, void* obj, FratreData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRATREA_Age: KxShapePutDouble(item, d->age); break;
        case KxFRATREA_BranchCount: KxShapePutInt(item, d->branchCount); break;
        case KxFRATREA_BranchAngle: KxShapePutDouble(item, d->branchAngle); break;
        case KxRA_Icon:
            if (item->value) *reinterpret_cast<void**>(item->value) = KxShapeIcon(fratreInfo, fratreState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = fratrePtr(item);
        }
    }
    return result;
}

// Stored after the level: age, the branch angle (older files hold 0 there), the branch count.
int64_t fratreFile(KxClass* cl, void* obj, FratreData* d, uint32_t method, int64_t p1, int64_t p2,
                   KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (method == KxRM_WRITE) {
        double angle = d->branchAngle;
        bool ok = KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &d->age) &&
                  KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &angle) &&
                  KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->branchCount));
        if (!ok) KX_FAIL("kxfratre", __LINE__, 0, "kxfratre: cannot write %s", fratreName(obj));
        return 1;
    }
    double age = 0, angle = 0;
    int16_t count = 0;
    if (!KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &age) || !KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &angle) ||
        !KxSendMsgA3(f, KxFM_READWORD, 0, 0, &count))
        KX_FAIL("kxfratre", __LINE__, 0, "kxfratre: the stored tree %s is cut short", fratreName(obj));
    d->age = age;
    if (angle != 0 && std::isfinite(angle)) d->branchAngle = angle;
    d->branchCount = count;
    return 1;
}

int64_t fratreCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxShapeCreate(cl, obj, p1, p2, args, fratreInfo, fratreState);
    if (!o) return 0;
    FratreData* d = fratreData(cl, o);
    d->age = fratreDefaultAge;
    d->branchAngle = fratreDefaultAngle;
    d->branchCount = fratreDefaultCount;
    d->treeFlags = 0;
    return fratrePtr(o);
}

int64_t fratreAssign(KxClass* cl, void* obj, FratreData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    // A queued growth belongs to this tree, not to the source.
    uint32_t queued = d->treeFlags & KxFRATREF_QUEUED;
    int64_t r = KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(FratreData)), "kxfratre");
    d->treeFlags = (d->treeFlags & ~KxFRATREF_QUEUED) | queued;
    return r;
}

int64_t fratreDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, fratreInfo, fratreState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return fratreCreate(cl, obj, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, fratreTable, &handled);
    if (handled) return r;
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    FratreData* d = fratreData(cl, obj);
    switch (method) {
    case KxRM_SET: return fratreSet(cl, obj, d, args);
    case KxRM_GET: return fratreGet(cl, obj, d, args);
    case KxRM_READ:
    case KxRM_WRITE: return fratreFile(cl, obj, d, method, p1, p2, args);
    case KxRM_ASSIGN: return fratreAssign(cl, obj, d, p1, p2, args);
    case KxPRIMM_CHILDCHANGED:
        if (!(d->treeFlags & KxFRATREF_QUEUED)) {
            d->treeFlags |= KxFRATREF_QUEUED;
            KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, fratrePtr(obj), KxFRATREM_UPDATETARGETS, nullptr);
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_ISCHILDDEPENDENT: return 1;
    case KxFRATREM_UPDATETARGETS: return fratreUpdate(obj, d);
    case KxFRATREM_BEGINTREE: return fratreBegin(obj);
    case KxFRATREM_ENDTREE: return fratreEnd(args);
    case KxFRATREM_SEGMENTFRAME: {
        auto* t = reinterpret_cast<const double*>(p2);
        if (!p1 || !t || !args) return 0;
        double at[3] = {*t, 0, 0};
        return KxSendMsgA3(reinterpret_cast<void*>(p1), KxPRIMM_GETFREENETFRAMEEX, 0, fratrePtr(at), args)
                   ? fratrePtr(obj)
                   : 0;
    }
    case KxFRATREM_COPYOBJECT: return args ? KxSendMsgA3(args, KxRM_COPY, 0, 0, nullptr) : 0;
    case KxFRATREM_BRANCHFRAME: return fratreBranchFrame(obj, d, p1, p2, args);
    case KxFRATREM_LENGTHLAW:
    case KxFRATREM_THICKNESSLAW: {
        auto* age = reinterpret_cast<const double*>(p1);
        auto* out = static_cast<double*>(args);
        if (!age || !out) return 0;
        *out = method == KxFRATREM_THICKNESSLAW && *age > 1.0 ? 1.0 : *age;
        return fratrePtr(obj);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFractalTreeClass(KxApp* app) {
    if (fratreState.cl && KxClassFind(KxCLID_FRACTALTREE) == fratreState.cl) return 1;
    if (!KxRegisterLevelClass(app)) return 0;
    fratreState.app = app;
    fratreState.icon = nullptr;
    KxAppOpenLocale(app, "kxobj", "kxfratre", fratreTexts, 2);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_FRACTALTREE, fratreDispatcher,
                                int32_t(sizeof(FratreData)), KxRCA_Name, "Fractal Tree", KxRCA_DisplayName,
                                "Fractal Tree", KxRCA_Name, "kxfratre", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxobj", KxRCA_Version, KxFRATRE_CLASSVERSION, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, fratreTexts, 2);
        for (int32_t i = 0; i < 2; i++)
            if (!fratreTexts[i].text) fratreTexts[i].text = const_cast<char*>(fratreDefaultTexts[i]);
        fratreState.app = nullptr;
        KX_FAIL("kxfratre", __LINE__, 0, "kxfratre: cannot create class %d with superclass %d",
                int32_t(KxCLID_FRACTALTREE), int32_t(KxCLID_LEVEL));
    }
    KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERDEPENDENCYTAG, 0, 0, KxArgWord(KxFRATREA_TargetID));
    fratreState.cl = cl;
    return 1;
}
