// kxpolyhedron: a prism, the polygon extruded along D; its one extra point P[n] is the top copy of P[0].
#include <cmath>
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxshapeshellids.h"
#include "kxshapeint.h"

namespace {

struct PolyhedronData {
    uint8_t shape; // 0x1 infinite, 0x2 bottom open, 0x4 top open
    uint8_t* faceSelection;
    int32_t faceSelectionSize;
};

constexpr uint8_t POLYHEDRON_INFINITE = 0x1;
constexpr uint8_t POLYHEDRON_NOBOTTOM = 0x2;
constexpr uint8_t POLYHEDRON_NOTOP = 0x4;

const char* const polyhedronDefaultTexts[2] = {"polyhedron", "Polyhedron"};
KxStringEntry polyhedronTexts[2] = {{"DefaultName", const_cast<char*>("polyhedron"), 0},
                                    {"ClassName", const_cast<char*>("Polyhedron"), 0}};

const KxTagDescr polyhedronTable[] = {
    KxShapePointsRow(),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t polyhedronDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn polyhedronPrerequisites[] = {KxRegisterPolygonClass,
                                                KxRegisterCExtrudedPolygonSurfaceClass, nullptr};
const KxShapeClassInfo polyhedronInfo = {KxCLID_POLYHEDRON,
                                         "kxpolyhedron",
                                         "polyhedron",
                                         KxPOLYHEDRON_VERSION,
                                         int32_t(sizeof(PolyhedronData)),
                                         polyhedronDispatcher,
                                         polyhedronTexts,
                                         polyhedronDefaultTexts,
                                         polyhedronTable,
                                         "kxobj/clpolyhedron",
                                         polyhedronPrerequisites};
KxShapeClassState polyhedronState;

inline PolyhedronData* polyhedronDataOf(KxClass* cl, void* obj) {
    return static_cast<PolyhedronData*>(KxInstData(cl, obj));
}
inline int64_t polyhedronPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline KxVECTOR polyhedronAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR polyhedronMinus(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR polyhedronScale(double s, const KxVECTOR& a) {
    return KxVECTOR{s * a.x, s * a.y, s * a.z};
}

// The outline (n points) and the extrusion end point P[n], as the polygon holds them.
struct PolyhedronPoints {
    KxVECTOR* p = nullptr;
    int32_t n = 0;
    bool ok() const { return p && n > 0; }
    KxVECTOR d() const { return polyhedronMinus(p[n], p[0]); }
};

PolyhedronPoints polyhedronPoints(void* obj) {
    PolyhedronPoints r;
    KxGetAttrs(obj, KxPOLYGONA_Points, &r.p, KxPOLYGONA_Count, &r.n, KxTAG_END);
    if (!r.p) r.n = 0;
    return r;
}

void polyhedronShapeChanged(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT0, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT1, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 0, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxShapeUpdateWire(obj);
}

// Side band bounds e, t of v by the caps; bottom and top say whether the caps exist.
void polyhedronBands(uint8_t shape, double* e, double* t, bool* bottom, bool* top) {
    *bottom = !(shape & (POLYHEDRON_INFINITE | POLYHEDRON_NOBOTTOM));
    *top = !(shape & (POLYHEDRON_INFINITE | POLYHEDRON_NOTOP));
    *e = *bottom ? (*top ? 1.0 / 3.0 : 0.5) : 0;
    *t = *top ? (*bottom ? 2.0 / 3.0 : 0.5) : 1;
}

// ---- attributes ----

bool polyhedronApply(void* obj, PolyhedronData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxPOLYHEDRONA_Extrusion: {
        PolyhedronPoints pp = polyhedronPoints(obj);
        auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
        if (!pp.ok() || !v) return false;
        KxVECTOR q = *v;
        KxShapeToObj(obj, &q);
        pp.p[pp.n] = q;
        return true;
    }
    case KxPOLYHEDRONA_ExtrusionDepth: {
        PolyhedronPoints pp = polyhedronPoints(obj);
        auto* v = reinterpret_cast<const double*>(item->value);
        if (!pp.ok() || !v) return false;
        pp.p[pp.n] = polyhedronAdd(pp.p[0], KxShapeScaledEdge(obj, pp.d(), *v));
        return true;
    }
    case KxPOLYHEDRONA_Infinite:
    case KxPOLYHEDRONA_Uncovered1:
    case KxPOLYHEDRONA_Uncovered2: {
        uint8_t bit = uint8_t(1u << (item->tag - KxPOLYHEDRONA_Infinite));
        d->shape = item->value ? uint8_t(d->shape | bit) : uint8_t(d->shape & ~bit);
        return true;
    }
    default: return false;
    }
}

bool polyhedronOwnTag(uint32_t tag) {
    return tag >= KxPOLYHEDRONA_Extrusion && tag <= KxPOLYHEDRONA_Uncovered2;
}

int64_t polyhedronCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem extra[] = {{KxPOLYGONA_ExtraCount, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, polyhedronPtr(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = KxShapeCreate(cl, obj, p1, p2, extra, polyhedronInfo, polyhedronState);
    if (!created) return 0;
    PolyhedronData* d = polyhedronDataOf(cl, created);
    *d = PolyhedronData{};
    bool any = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (polyhedronOwnTag(item->tag)) any = polyhedronApply(created, d, item) || any;
    if (any) polyhedronShapeChanged(created);
    return polyhedronPtr(created);
}

int64_t polyhedronSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    int64_t result = 0;
    bool any = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (polyhedronOwnTag(item->tag)) {
            if (polyhedronApply(obj, d, item)) {
                any = true;
                KxShapeReportOne(obj, item->tag, item->value);
            }
        } else if (KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = polyhedronPtr(item);
        }
    }
    if (any) polyhedronShapeChanged(obj);
    return result;
}

int64_t polyhedronGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(polyhedronInfo, polyhedronState);
            break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxPRIMA_ComplexityV:
            KxShapePutInt(item, 4 - (d->shape & POLYHEDRON_NOBOTTOM ? 1 : 0) -
                                    (d->shape & POLYHEDRON_NOTOP ? 1 : 0));
            break;
        case KxPRIMA_Infinite:
        case KxPOLYHEDRONA_Infinite: KxShapePutInt(item, d->shape & POLYHEDRON_INFINITE); break;
        case KxPOLYHEDRONA_Uncovered1: KxShapePutInt(item, d->shape & POLYHEDRON_NOBOTTOM); break;
        case KxPOLYHEDRONA_Uncovered2: KxShapePutInt(item, d->shape & POLYHEDRON_NOTOP); break;
        case KxPOLYHEDRONA_Extrusion: {
            PolyhedronPoints pp = polyhedronPoints(obj);
            if (a && pp.ok()) {
                *static_cast<KxVECTOR*>(a) = pp.p[pp.n];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        }
        case KxPOLYHEDRONA_ExtrusionDepth: {
            PolyhedronPoints pp = polyhedronPoints(obj);
            KxShapePutDouble(item, pp.ok() ? KxShapeAbsLength(obj, pp.d()) : 0);
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = polyhedronPtr(item);
            break;
        }
    }
    return result;
}

uint8_t* polyhedronDup(const uint8_t* s, int32_t n) {
    if (!s || n <= 0) return nullptr;
    auto* out = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), 0));
    if (out) memcpy(out, s, size_t(n));
    return out;
}

int64_t polyhedronCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    PolyhedronData* s = polyhedronDataOf(cl, obj);
    PolyhedronData* c = polyhedronDataOf(cl, copy);
    c->faceSelection = polyhedronDup(s->faceSelection, s->faceSelectionSize);
    if (!c->faceSelection) c->faceSelectionSize = 0;
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return polyhedronPtr(copy);
}

int64_t polyhedronAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = args;
    if (!source || !KxObjectIsOfKind(source, KxCLID_POLYHEDRON))
        KX_FAIL("kxpolyhedron", __LINE__, 0,
                "kxpolyhedron: cannot assign from an object of class %d to a polyhedron",
                source ? int32_t(static_cast<KxObjectHeader*>(source)->clid) : -1);
    if (source != obj) {
        PolyhedronData* d = polyhedronDataOf(cl, obj);
        PolyhedronData* s = polyhedronDataOf(cl, source);
        KxFreeMem(d->faceSelection);
        *d = *s;
        d->faceSelection = polyhedronDup(s->faceSelection, s->faceSelectionSize);
        if (!d->faceSelection) d->faceSelectionSize = 0;
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
}

// ---- file ----

int64_t polyhedronRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file)
        KX_FAIL("kxpolyhedron", __LINE__, 0, "kxpolyhedron: no file object to read the polyhedron from");
    int32_t version = KxVersionForClid(int32_t(KxCLID_POLYHEDRON), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    if (version >= 1 && !KxShapeReadByte(file, &d->shape))
        KX_FAIL("kxpolyhedron", __LINE__, 0,
                "kxpolyhedron: the file ends before the shape of polyhedron '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    return 1;
}

int64_t polyhedronWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file)
        KX_FAIL("kxpolyhedron", __LINE__, 0, "kxpolyhedron: no file object to write the polyhedron to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxShapeWriteByte(file, polyhedronDataOf(cl, obj)->shape) ? 1 : 0;
}

// ---- point editing keeps D ----

int64_t polyhedronEdit(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    PolyhedronPoints before = polyhedronPoints(obj);
    if (!before.ok()) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxVECTOR dd = before.d();
    int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
    PolyhedronPoints after = polyhedronPoints(obj);
    if (after.ok() && after.n != before.n) after.p[after.n] = polyhedronAdd(after.p[0], dd);
    return r;
}

// ---- face handles ----

bool polyhedronEnsureFaces(PolyhedronData* d, int32_t n) {
    int32_t want = n + 2;
    if (d->faceSelection && d->faceSelectionSize == want) return true;
    auto* fresh = static_cast<uint8_t*>(KxAllocMem(uint64_t(want), 0));
    if (!fresh) return false;
    memset(fresh, 0, size_t(want));
    if (d->faceSelection)
        memcpy(fresh, d->faceSelection, size_t(want < d->faceSelectionSize ? want : d->faceSelectionSize));
    KxFreeMem(d->faceSelection);
    d->faceSelection = fresh;
    d->faceSelectionSize = want;
    return true;
}

// Selects (w != 0) or unselects the point handles that carry face i.
void polyhedronFacePoints(KxClass* cl, void* obj, int32_t i, int32_t n, uint8_t w) {
    uint32_t m = w ? KxPRIMM_SELECTHANDLE : KxPRIMM_UNSELECTHANDLE;
    if (i == 1 || i == n || i == n + 1) KxInheritA3(cl, obj, m, n, w, nullptr);
    if (i != n + 1) {
        KxInheritA3(cl, obj, m, i - 1, w, nullptr);
        KxInheritA3(cl, obj, m, i % n, w, nullptr);
    }
}

int64_t polyhedronHandle(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    int32_t kind = int32_t(reinterpret_cast<intptr_t>(args));
    int32_t n = polyhedronPoints(obj).n;
    if (method == KxPRIMM_UNSELECTALLHANDLES) {
        if (d->faceSelection && d->faceSelectionSize > 1)
            memset(d->faceSelection + 1, 0, size_t(d->faceSelectionSize - 1));
        return KxInheritA3(cl, obj, method, 0, 0, nullptr);
    }
    if (kind != KxHANDLE_FACE || p1 == 0) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (p1 < 1 || p1 > n + 1) return 0;
    int32_t i = int32_t(p1);
    switch (method) {
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE: {
        if (!polyhedronEnsureFaces(d, n)) return 0;
        uint8_t w = 0;
        if (method == KxPRIMM_SELECTHANDLE) w = (p2 & 0xff) ? uint8_t(p2 & 0xff) : 255;
        d->faceSelection[i] = w;
        polyhedronFacePoints(cl, obj, i, n, w);
        return 1;
    }
    case KxPRIMM_TOGGLEHANDLE: {
        if (!polyhedronEnsureFaces(d, n)) return 0;
        uint8_t w = d->faceSelection[i] ? 0 : 255;
        d->faceSelection[i] = w;
        polyhedronFacePoints(cl, obj, i, n, w);
        return 1;
    }
    default: // KxPRIMM_HANDLESELECTED
        return d->faceSelection && i < d->faceSelectionSize ? d->faceSelection[i] : 0;
    }
}

// ---- geometry ----

void polyhedronToSpaceL(void* obj, int64_t space, KxVECTOR* v) {
    if (space == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, v);
    if (space == 2) KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, v);
}

int64_t polyhedronEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out)
        KX_FAIL("kxpolyhedron", __LINE__, 0, "kxpolyhedron: no parameters or result to evaluate");
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    double e, t, v = uv[1], vc = v < 0 ? 0 : (v > 1 ? 1 : v);
    bool bottom, top;
    polyhedronBands(d->shape, &e, &t, &bottom, &top);
    if (bottom && vc < e) {
        double q[3] = {uv[0], (e - v) / e, uv[2]};
        return KxInheritA3(cl, obj, KxPRIMM_EVALUATE, p1, polyhedronPtr(q), out);
    }
    PolyhedronPoints pp = polyhedronPoints(obj);
    KxVECTOR dd = pp.ok() ? pp.d() : KxVECTOR{0, 0, 0};
    if (top && vc > t) {
        double q[3] = {uv[0], (v - t) / (1 - t), uv[2]};
        KxInheritA3(cl, obj, KxPRIMM_EVALUATE, 1, polyhedronPtr(q), out);
        *out = polyhedronAdd(*out, dd);
    } else {
        double q[3] = {uv[0], 0, uv[2]};
        KxInheritA3(cl, obj, KxPRIMM_EVALUATE, 1, polyhedronPtr(q), out);
        *out = polyhedronAdd(*out, polyhedronScale(t > e ? (v - e) / (t - e) : 0, dd));
    }
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t polyhedronNormal(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out)
        KX_FAIL("kxpolyhedron", __LINE__, 0, "kxpolyhedron: no parameters or result for the normal");
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    double e, t, v = uv[1], vc = v < 0 ? 0 : (v > 1 ? 1 : v);
    bool bottom, top;
    polyhedronBands(d->shape, &e, &t, &bottom, &top);
    PolyhedronPoints pp = polyhedronPoints(obj);
    KxVECTOR dd = pp.ok() ? pp.d() : KxVECTOR{0, 0, 1};
    if ((bottom && vc < e) || (top && vc > t)) {
        bool isBottom = bottom && vc < e;
        double q[3] = {uv[0], isBottom ? (e - v) / e : (v - t) / (1 - t), uv[2]};
        KxInheritA3(cl, obj, KxPRIMM_NORMAL, p1, polyhedronPtr(q), out);
        KxVECTOR local = *out;
        if (p1 == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &local);
        double dot = local.x * dd.x + local.y * dd.y + local.z * dd.z;
        if ((isBottom && dot > 0) || (!isBottom && dot < 0)) *out = polyhedronScale(-1, *out);
        return polyhedronPtr(obj);
    }
    // Side: perpendicular to D and the edge under u, pointing away from the centroid.
    KxVECTOR nrm{0, 0, 1};
    if (pp.ok() && pp.n > 1) {
        double s = std::floor(pp.n * uv[0]);
        int32_t k = std::isfinite(s) ? int32_t(std::fmod(s, double(pp.n))) : 0;
        if (k < 0) k += pp.n;
        KxVECTOR a = pp.p[k], b = pp.p[(k + 1) % pp.n], edge = polyhedronMinus(b, a), c{0, 0, 0};
        for (int32_t i = 0; i < pp.n; i++)
            c = polyhedronAdd(c, polyhedronScale(1.0 / pp.n, pp.p[i]));
        VCross(&nrm, &edge, &dd);
        KxVECTOR out2 = polyhedronMinus(polyhedronScale(0.5, polyhedronAdd(a, b)), c);
        if (nrm.x * out2.x + nrm.y * out2.y + nrm.z * out2.z < 0) nrm = polyhedronScale(-1, nrm);
    }
    polyhedronToSpaceL(obj, p1, &nrm);
    VNorm(&nrm);
    *out = nrm;
    return polyhedronPtr(obj);
}

int64_t polyhedronFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p1 == 0) return KxInheritA3(cl, obj, KxPRIMM_GETFACESPACE, p1, p2, args);
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxpolyhedron", &m);
    PolyhedronPoints pp = polyhedronPoints(obj);
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!pp.ok() || p1 < 1 || p1 > pp.n + 1 || !cs) return 0;
    KxVECTOR dd = pp.d(), dm = dd;
    KxMxFTransformL(&dm, &m);
    if (p1 == pp.n + 1) {
        if (!KxInheritA3(cl, obj, KxPRIMM_GETFACESPACE, 0, p2, args)) return 0;
        cs->origin = polyhedronAdd(cs->origin, dm);
        return 1;
    }
    int32_t i = int32_t(p1);
    KxVECTOR a = pp.p[i - 1], b = pp.p[i % pp.n];
    KxVECTOR origin = polyhedronAdd(polyhedronScale(0.5, polyhedronAdd(a, b)), polyhedronScale(0.5, dd));
    KxVECTOR y = polyhedronMinus(b, a), z = dm, x;
    KxMxFTransformL(&y, &m);
    VNorm(&y);
    VOrtUnit(&z, &dm, &y);
    VNorm(&z);
    VCross(&x, &y, &z);
    KxMxFTransform(&origin, &m);
    cs->origin = origin;
    cs->xaxis = x;
    cs->yaxis = y;
    cs->zaxis = z;
    return 1;
}

int64_t polyhedronFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 == 0) return KxInheritA3(cl, obj, KxPRIMM_GETFACEPOINTLOOP, p1, p2, args);
    PolyhedronPoints pp = polyhedronPoints(obj);
    if (!pp.ok() || p1 < 1 || p1 > pp.n + 1) {
        if (count) *count = 0;
        return 0;
    }
    KxMATRIX m;
    KxShapeHandleMatrix(obj, 0, &m);
    KxVECTOR dm = pp.d();
    KxMxFTransformL(&dm, &m);
    if (p1 == pp.n + 1) {
        int32_t c = 0;
        auto* loop = reinterpret_cast<KxVECTOR*>(KxInheritA3(cl, obj, KxPRIMM_GETFACEPOINTLOOP, 0, p2, &c));
        if (count) *count = loop ? c : 0;
        for (int32_t k = 0; loop && k < c; k++)
            loop[k] = polyhedronAdd(loop[k], dm);
        return polyhedronPtr(loop);
    }
    int32_t i = int32_t(p1);
    auto* loop = static_cast<KxVECTOR*>(KxAllocMem(5 * sizeof(KxVECTOR), 0));
    if (!loop) return 0;
    KxMxTransform(&loop[0], &m, &pp.p[i - 1]);
    KxMxTransform(&loop[1], &m, &pp.p[i % pp.n]);
    loop[2] = polyhedronAdd(loop[1], dm);
    loop[3] = polyhedronAdd(loop[0], dm);
    loop[4] = loop[0];
    if (count) *count = 5;
    return polyhedronPtr(loop);
}

int64_t polyhedronEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxPRIMM_ENUMFACES, 0, 0, args)) return 0;
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, false, &w)) return 1;
    PolyhedronPoints pp = polyhedronPoints(obj);
    if (!pp.ok()) return 1;
    KxVECTOR dm = pp.d();
    KxMxFTransformL(&dm, &w.m);
    for (int32_t i = 1; i <= pp.n; i++) {
        KxVECTOR c[4];
        KxMxTransform(&c[0], &w.m, &pp.p[i - 1]);
        KxMxTransform(&c[1], &w.m, &pp.p[i % pp.n]);
        c[2] = polyhedronAdd(c[1], dm);
        c[3] = polyhedronAdd(c[0], dm);
        KxShapePolygon poly{4, c};
        if (!w.hook(w.data, obj, &poly, i, KxHANDLE_FACE)) return 0;
    }
    auto* top = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(pp.n) * sizeof(KxVECTOR), 0));
    if (!top) return 1;
    for (int32_t j = 0; j < pp.n; j++) {
        KxMxTransform(&top[j], &w.m, &pp.p[j]);
        top[j] = polyhedronAdd(top[j], dm);
    }
    KxShapePolygon poly{pp.n, top};
    int64_t r = w.hook(w.data, obj, &poly, pp.n + 1, KxHANDLE_FACE);
    KxFreeMem(top);
    return r ? 1 : 0;
}

int64_t polyhedronDragHandles(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, method, 0, 0, args)) return 0;
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, true, &w)) return 1;
    PolyhedronPoints pp = polyhedronPoints(obj);
    for (int32_t i = 1; pp.ok() && i < pp.n; i++)
        if (!KxShapeHandleCall(w, obj, polyhedronAdd(pp.p[i], pp.d()), pp.n + i, KxHANDLE_POINT)) return 0;
    return 1;
}

int64_t polyhedronBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* out = static_cast<double*>(args);
    if (!out) KX_FAIL("kxpolyhedron", __LINE__, 0, "kxpolyhedron: no box to fill");
    PolyhedronPoints pp = polyhedronPoints(obj);
    if (!pp.ok()) {
        for (int32_t i = 0; i < 6; i++)
            out[i] = 0;
        return 0;
    }
    auto* all = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(2 * pp.n) * sizeof(KxVECTOR), 0));
    if (!all) return KxInheritA3(cl, obj, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, args);
    KxVECTOR dd = pp.d();
    for (int32_t i = 0; i < pp.n; i++) {
        all[2 * i] = pp.p[i];
        all[2 * i + 1] = polyhedronAdd(pp.p[i], dd);
    }
    KxShapeBox(all, 2 * pp.n, out);
    KxFreeMem(all);
    return 1;
}

int64_t polyhedronRender(KxClass* cl, void* obj, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxpolyhedron", __LINE__, 0, "kxpolyhedron: no render engine");
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    PolyhedronPoints pp = polyhedronPoints(obj);
    int32_t n = pp.ok() ? pp.n : 0;
    auto* pts = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n > 0 ? n : 1) * sizeof(KxVECTOR), 0));
    if (!pts) return 0;
    for (int32_t i = 0; i < n; i++) {
        pts[i] = pp.p[i];
        KxShapeToAbs(obj, &pts[i]);
    }
    KxVECTOR dd = n ? pp.d() : KxVECTOR{0, 0, 0};
    KxShapeToAbsL(obj, &dd);
    int64_t r =
        KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CEXTPS, KxCEXTPSA_Points, pts, KxCEXTPSA_Count, n,
                   KxCEXTPSA_Direction, &dd, KxCEXTPSA_Infinite, int32_t(d->shape & POLYHEDRON_INFINITE),
                   KxCEXTPSA_BottomCap, (d->shape & POLYHEDRON_NOBOTTOM) ? 0 : 1, KxCEXTPSA_TopCap,
                   (d->shape & POLYHEDRON_NOTOP) ? 0 : 1, KxCEXTPSA_Volume, 1, KxTAG_END);
    KxFreeMem(pts);
    return r;
}

// ---- dispatcher ----

int64_t polyhedronDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, polyhedronInfo, polyhedronState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return polyhedronCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, polyhedronTable, &handled);
    if (handled) return r;
    PolyhedronData* d = polyhedronDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE:
        KxFreeMem(d->faceSelection);
        d->faceSelection = nullptr;
        d->faceSelectionSize = 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return polyhedronSet(cl, obj, args);
    case KxRM_GET: return polyhedronGet(cl, obj, args);
    case KxRM_READ: return polyhedronRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return polyhedronWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return polyhedronCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return polyhedronAssign(cl, obj, p1, p2, args);
    case KxPRIMM_ADDPOINT:
    case KxPRIMM_INSERTPOINT:
    case KxPRIMM_DELSELECTEDPOINTS:
    case KxPRIMM_DELPOINTBYINDEX: return polyhedronEdit(cl, obj, method, p1, p2, args);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: return polyhedronHandle(cl, obj, method, p1, p2, args);
    case KxPRIMM_EVALUATE: return polyhedronEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return polyhedronNormal(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACESPACE: return polyhedronFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACEPOINTLOOP: return polyhedronFaceLoop(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return polyhedronEnumFaces(cl, obj, args);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return polyhedronDragHandles(cl, obj, method, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return polyhedronBox(cl, obj, args);
    case KxPRIMM_BEGINRENDERGEOMETRY: return polyhedronRender(cl, obj, p1);
    case KxPRIMM_BEGINRENDERSURFACE:
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPOLYHEDRONM_GETEXTRUSIONPOINT: {
        PolyhedronPoints pp = polyhedronPoints(obj);
        if (args && pp.ok()) *static_cast<KxVECTOR*>(args) = pp.p[pp.n];
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterPolyhedronClass(KxApp* app) {
    return KxShapeRegisterUnder(app, polyhedronInfo, polyhedronState, KxCLID_POLYGON);
}
