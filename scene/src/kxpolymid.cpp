// kxpolymid: a pyramid over the polygon; its one extra point P[n] is the apex.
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

struct PolymidData {
    uint8_t shape; // 0x1 infinite, 0x2 floor open
    uint8_t* faceSelection;
    int32_t faceSelectionSize;
};

constexpr uint8_t POLYMID_INFINITE = 0x1;
constexpr uint8_t POLYMID_NOFLOOR = 0x2;

const char* const polymidDefaultTexts[2] = {"polymid", "Polymid"};
KxStringEntry polymidTexts[2] = {{"DefaultName", const_cast<char*>("polymid"), 0},
                                 {"ClassName", const_cast<char*>("Polymid"), 0}};

const KxTagDescr polymidTable[] = {
    KxShapePointsRow(),
    {"Depth", KxPOLYMIDA_Depth, 2, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t polymidDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn polymidPrerequisites[] = {KxRegisterPolygonClass, KxRegisterCPolymidClass, nullptr};
const KxShapeClassInfo polymidInfo = {
    KxCLID_POLYMID,      "kxpolymid",  "kxpolymid",         KxPOLYMID_VERSION, int32_t(sizeof(PolymidData)),
    polymidDispatcher,   polymidTexts, polymidDefaultTexts, polymidTable,      "kxobj/clpolymid",
    polymidPrerequisites};
KxShapeClassState polymidState;

inline PolymidData* polymidDataOf(KxClass* cl, void* obj) {
    return static_cast<PolymidData*>(KxInstData(cl, obj));
}
inline int64_t polymidPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline KxVECTOR polymidMinus(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline double polymidDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct PolymidPoints {
    KxVECTOR* p = nullptr;
    int32_t n = 0;
    bool ok() const { return p && n > 0; }
};

PolymidPoints polymidPoints(void* obj) {
    PolymidPoints r;
    KxGetAttrs(obj, KxPOLYGONA_Points, &r.p, KxPOLYGONA_Count, &r.n, KxTAG_END);
    if (!r.p) r.n = 0;
    return r;
}

void polymidToSpaceL(void* obj, int64_t space, KxVECTOR* v) {
    if (space == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, v);
    if (space == 2) KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, v);
}

// Unit normal of the base plane in absolute space; false for fewer than three points or no plane.
bool polymidBaseNormal(void* obj, const PolymidPoints& pp, KxVECTOR* n) {
    for (int32_t i = 1; i + 1 < pp.n; i++) {
        KxVECTOR a = polymidMinus(pp.p[i], pp.p[0]), b = polymidMinus(pp.p[i + 1], pp.p[0]);
        KxShapeToAbsL(obj, &a);
        KxShapeToAbsL(obj, &b);
        VCross(n, &a, &b);
        if (VNorm(n) > 1e-8) return true;
    }
    return false;
}

double polymidDepth(void* obj) {
    PolymidPoints pp = polymidPoints(obj);
    KxVECTOR nrm;
    if (!pp.ok() || !polymidBaseNormal(obj, pp, &nrm)) return 0;
    KxVECTOR h = polymidMinus(pp.p[pp.n], pp.p[0]);
    KxShapeToAbsL(obj, &h);
    return std::fabs(polymidDot(h, nrm));
}

bool polymidSetDepth(void* obj, double d) {
    PolymidPoints pp = polymidPoints(obj);
    KxVECTOR nrm;
    if (!pp.ok() || !polymidBaseNormal(obj, pp, &nrm)) return false;
    d = KxShapeClampLength(d);
    KxShapePrep(obj, KxPRIMA_Points);
    KxVECTOR h = polymidMinus(pp.p[pp.n], pp.p[0]);
    KxShapeToAbsL(obj, &h);
    if (polymidDot(h, nrm) < 0) VNeg(&nrm);
    double hn = polymidDot(h, nrm);
    KxVECTOR e{hn * nrm.x, hn * nrm.y, hn * nrm.z};
    double len = VNorm(&e);
    if (len == 0) e = nrm;
    e = KxVECTOR{(d - len) * e.x, (d - len) * e.y, (d - len) * e.z};
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &e);
    pp.p[pp.n] = KxVECTOR{pp.p[pp.n].x + e.x, pp.p[pp.n].y + e.y, pp.p[pp.n].z + e.z};
    KxShapeChanged(obj, KxPRIMA_Points);
    return true;
}

// ---- attributes ----

bool polymidApply(void* obj, PolymidData* d, const KxTagItem* item, bool report) {
    switch (item->tag) {
    case KxPOLYMIDA_Apex: {
        PolymidPoints pp = polymidPoints(obj);
        auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
        if (!pp.ok() || !v) return false;
        KxVECTOR q = *v;
        KxShapeToObj(obj, &q);
        pp.p[pp.n] = q;
        if (report) KxShapeReportOne(obj, KxPOLYMIDA_Apex, item->value);
        return true;
    }
    case KxPOLYMIDA_Infinite:
    case KxPOLYMIDA_NoFloor: {
        uint8_t bit = item->tag == KxPOLYMIDA_Infinite ? POLYMID_INFINITE : POLYMID_NOFLOOR;
        d->shape = item->value ? uint8_t(d->shape | bit) : uint8_t(d->shape & ~bit);
        return true;
    }
    case KxPOLYMIDA_Depth: {
        auto* v = reinterpret_cast<const double*>(item->value);
        return v && polymidSetDepth(obj, *v);
    }
    default: return false;
    }
}

bool polymidOwnTag(uint32_t tag) {
    return tag >= KxPOLYMIDA_Apex && tag <= KxPOLYMIDA_Depth;
}

void polymidClose(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeInvalidate(obj);
    KxShapeUpdateWire(obj);
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
}

int64_t polymidCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem extra[] = {{KxPOLYGONA_ExtraCount, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, polymidPtr(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = KxShapeCreate(cl, obj, p1, p2, extra, polymidInfo, polymidState);
    if (!created) return 0;
    PolymidData* d = polymidDataOf(cl, created);
    *d = PolymidData{};
    bool any = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (polymidOwnTag(item->tag)) any = polymidApply(created, d, item, false) || any;
    if (any) polymidClose(cl, created, args);
    return polymidPtr(created);
}

int64_t polymidSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PolymidData* d = polymidDataOf(cl, obj);
    int64_t result = 0;
    bool any = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (polymidOwnTag(item->tag))
            any = polymidApply(obj, d, item, true) || any;
        else if (KxInheritTag(cl, obj, KxRM_SET, item))
            result = polymidPtr(item);
    }
    if (any) polymidClose(cl, obj, args);
    return result;
}

int64_t polymidGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PolymidData* d = polymidDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(polymidInfo, polymidState);
            break;
        case KxPRIMA_ComplexityV:
            KxShapePutInt(item, d->shape & (POLYMID_INFINITE | POLYMID_NOFLOOR) ? 2 : 3);
            break;
        case KxPRIMA_Infinite:
        case KxPOLYMIDA_Infinite: KxShapePutInt(item, d->shape & POLYMID_INFINITE); break;
        case KxPOLYMIDA_NoFloor: KxShapePutInt(item, d->shape & POLYMID_NOFLOOR); break;
        case KxPOLYMIDA_Apex: {
            PolymidPoints pp = polymidPoints(obj);
            if (a && pp.ok()) {
                *static_cast<KxVECTOR*>(a) = pp.p[pp.n];
                KxShapeToAbs(obj, static_cast<KxVECTOR*>(a));
            }
            break;
        }
        case KxPOLYMIDA_Depth: KxShapePutDouble(item, polymidDepth(obj)); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = polymidPtr(item);
            break;
        }
    }
    return result;
}

uint8_t* polymidDup(const uint8_t* s, int32_t n) {
    if (!s || n <= 0) return nullptr;
    auto* out = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), 0));
    if (out) memcpy(out, s, size_t(n));
    return out;
}

int64_t polymidCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    PolymidData* s = polymidDataOf(cl, obj);
    PolymidData* c = polymidDataOf(cl, copy);
    c->faceSelection = polymidDup(s->faceSelection, s->faceSelectionSize);
    if (!c->faceSelection) c->faceSelectionSize = 0;
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return polymidPtr(copy);
}

int64_t polymidAssign(KxClass* cl, void* obj, KxMsgArgs args) {
    void* source = args;
    if (!source || !KxObjectIsOfKind(source, KxCLID_POLYMID))
        KX_FAIL("kxpolymid", __LINE__, 0, "kxpolymid: cannot assign from an object of class %d to a polymid",
                source ? int32_t(static_cast<KxObjectHeader*>(source)->clid) : -1);
    if (source != obj) {
        PolymidData* d = polymidDataOf(cl, obj);
        PolymidData* s = polymidDataOf(cl, source);
        KxFreeMem(d->faceSelection);
        *d = *s;
        d->faceSelection = polymidDup(s->faceSelection, s->faceSelectionSize);
        if (!d->faceSelection) d->faceSelectionSize = 0;
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
}

int64_t polymidRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxpolymid", __LINE__, 0, "kxpolymid: no file object to read the polymid from");
    int32_t version = KxVersionForClid(int32_t(KxCLID_POLYMID), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    if (version >= 1 && !KxShapeReadByte(file, &polymidDataOf(cl, obj)->shape))
        KX_FAIL("kxpolymid", __LINE__, 0, "kxpolymid: the file ends before the shape of polymid '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    return 1;
}

int64_t polymidWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxpolymid", __LINE__, 0, "kxpolymid: no file object to write the polymid to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxShapeWriteByte(file, polymidDataOf(cl, obj)->shape) ? 1 : 0;
}

// ---- face handles ----

bool polymidEnsureFaces(PolymidData* d, int32_t n) {
    int32_t want = n + 1;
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

int64_t polymidHandle(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    PolymidData* d = polymidDataOf(cl, obj);
    int32_t kind = int32_t(reinterpret_cast<intptr_t>(args));
    int32_t n = polymidPoints(obj).n;
    if (method == KxPRIMM_UNSELECTALLHANDLES) {
        if (d->faceSelection && d->faceSelectionSize > 1)
            memset(d->faceSelection + 1, 0, size_t(d->faceSelectionSize - 1));
        return KxInheritA3(cl, obj, method, 0, 0, nullptr);
    }
    if (kind != KxHANDLE_FACE || p1 == 0) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (p1 < 1 || p1 > n) return 0;
    int32_t i = int32_t(p1);
    if (method == KxPRIMM_HANDLESELECTED)
        return d->faceSelection && i < d->faceSelectionSize ? d->faceSelection[i] : 0;
    if (!polymidEnsureFaces(d, n)) return 0;
    bool select = method == KxPRIMM_SELECTHANDLE || (method == KxPRIMM_TOGGLEHANDLE && !d->faceSelection[i]);
    int64_t weight = method == KxPRIMM_SELECTHANDLE ? p2 : 255;
    uint8_t w = select ? ((weight & 0xff) ? uint8_t(weight & 0xff) : 255) : 0;
    d->faceSelection[i] = w;
    uint32_t m = select ? KxPRIMM_SELECTHANDLE : KxPRIMM_UNSELECTHANDLE;
    KxInheritA3(cl, obj, m, i - 1, select ? weight : 0, nullptr);
    return KxInheritA3(cl, obj, m, i % n, select ? weight : 0, nullptr);
}

// ---- geometry ----

bool polymidFloor(uint8_t shape) {
    return !(shape & (POLYMID_INFINITE | POLYMID_NOFLOOR));
}

int64_t polymidEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxpolymid", __LINE__, 0, "kxpolymid: no parameters or result to evaluate");
    if (polymidFloor(polymidDataOf(cl, obj)->shape) && uv[1] < 0.5) {
        double q[3] = {uv[0], (0.5 - uv[1]) * 2, uv[2]};
        return KxInheritA3(cl, obj, KxPRIMM_EVALUATE, p1, polymidPtr(q), out);
    }
    PolymidPoints pp = polymidPoints(obj);
    double q[3] = {uv[0], 0, uv[2]};
    KxVECTOR b{0, 0, 0};
    KxInheritA3(cl, obj, KxPRIMM_EVALUATE, 1, polymidPtr(q), &b);
    KxVECTOR apex = pp.ok() ? pp.p[pp.n] : b;
    VInterpolate(out, 2 * uv[1] - 1, &b, &apex);
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t polymidNormal(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxpolymid", __LINE__, 0, "kxpolymid: no parameters or result for the normal");
    PolymidPoints pp = polymidPoints(obj);
    if (polymidFloor(polymidDataOf(cl, obj)->shape) && uv[1] < 0.5) {
        double q[3] = {uv[0], (0.5 - uv[1]) * 2, uv[2]};
        KxInheritA3(cl, obj, KxPRIMM_NORMAL, p1, polymidPtr(q), out);
        if (pp.ok()) {
            KxVECTOR local = *out, h = polymidMinus(pp.p[pp.n], pp.p[0]);
            if (p1 == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &local);
            if (polymidDot(local, h) > 0) VNeg(out);
        }
        return polymidPtr(obj);
    }
    if (!pp.ok()) {
        *out = KxVECTOR{0, 0, 1};
        return polymidPtr(obj);
    }
    double s = std::floor(pp.n * uv[0]);
    int32_t k = std::isfinite(s) ? int32_t(std::fmod(s, double(pp.n))) : 0;
    if (k < 0) k += pp.n;
    KxVECTOR a = pp.p[pp.n];
    KxVECTOR e1 = polymidMinus(pp.p[k], a), e2 = polymidMinus(pp.p[(k + 1) % pp.n], a);
    polymidToSpaceL(obj, p1, &e1);
    polymidToSpaceL(obj, p1, &e2);
    VCross(out, &e1, &e2);
    VNorm(out);
    return polymidPtr(obj);
}

int64_t polymidFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p1 == 0) return KxInheritA3(cl, obj, KxPRIMM_GETFACESPACE, p1, p2, args);
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxpolymid", &m);
    PolymidPoints pp = polymidPoints(obj);
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!pp.ok() || p1 < 1 || p1 > pp.n || !cs) return 0;
    if (!KxInheritA3(cl, obj, KxPRIMM_GETFACESPACE, 0, p2, args)) return 0;
    int32_t i = int32_t(p1);
    KxVECTOR a = pp.p[i - 1], b = pp.p[i % pp.n], apex = pp.p[pp.n];
    KxVECTOR z = cs->xaxis, zz, x, y = polymidMinus(b, a);
    KxMxFTransformL(&y, &m);
    VNorm(&y);
    VOrtUnit(&zz, &z, &y);
    VNorm(&zz);
    VCross(&x, &y, &zz);
    KxVECTOR origin{(a.x + b.x + apex.x) / 3, (a.y + b.y + apex.y) / 3, (a.z + b.z + apex.z) / 3};
    KxMxFTransform(&origin, &m);
    *cs = KxCOORDSYS{origin, x, y, zz};
    return 1;
}

int64_t polymidFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 == 0) return KxInheritA3(cl, obj, KxPRIMM_GETFACEPOINTLOOP, p1, p2, args);
    PolymidPoints pp = polymidPoints(obj);
    if (!pp.ok() || p1 < 1 || p1 > pp.n) {
        if (count) *count = 0;
        return 0;
    }
    KxMATRIX m;
    KxShapeHandleMatrix(obj, 0, &m);
    auto* loop = static_cast<KxVECTOR*>(KxAllocMem(4 * sizeof(KxVECTOR), 0));
    if (!loop) return 0;
    int32_t i = int32_t(p1);
    KxMxTransform(&loop[0], &m, &pp.p[pp.n]);
    KxMxTransform(&loop[1], &m, &pp.p[i - 1]);
    KxMxTransform(&loop[2], &m, &pp.p[i % pp.n]);
    loop[3] = loop[0];
    if (count) *count = 4;
    return polymidPtr(loop);
}

int64_t polymidEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxPRIMM_ENUMFACES, 0, 0, args)) return 0;
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, false, &w)) return 1;
    PolymidPoints pp = polymidPoints(obj);
    for (int32_t i = 1; pp.ok() && i <= pp.n; i++) {
        KxVECTOR c[3];
        KxMxTransform(&c[0], &w.m, &pp.p[pp.n]);
        KxMxTransform(&c[1], &w.m, &pp.p[i - 1]);
        KxMxTransform(&c[2], &w.m, &pp.p[i % pp.n]);
        KxShapePolygon poly{3, c};
        if (!w.hook(w.data, obj, &poly, i, KxHANDLE_FACE)) return 0;
    }
    return 1;
}

int64_t polymidRender(KxClass* cl, void* obj, int64_t p1, int32_t volume) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxpolymid", __LINE__, 0, "kxpolymid: no render engine");
    PolymidData* d = polymidDataOf(cl, obj);
    PolymidPoints pp = polymidPoints(obj);
    int32_t n = pp.ok() ? pp.n : 0;
    auto* pts = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n > 0 ? n : 1) * sizeof(KxVECTOR), 0));
    if (!pts) return 0;
    for (int32_t i = 0; i < n; i++) {
        pts[i] = pp.p[i];
        KxShapeToAbs(obj, &pts[i]);
    }
    KxVECTOR apex = n ? pp.p[n] : KxVECTOR{0, 0, 0};
    KxShapeToAbs(obj, &apex);
    int64_t r = KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CPOLYMID, KxCPMA_Points, pts, KxCPMA_Count, n,
                           KxCPMA_Top, &apex, KxCPMA_Volume, volume, KxCPMA_Infinite,
                           int32_t(d->shape & POLYMID_INFINITE), KxCPMA_NoBase,
                           int32_t(d->shape & POLYMID_NOFLOOR), KxTAG_END);
    KxFreeMem(pts);
    return r;
}

int64_t polymidDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, polymidInfo, polymidState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return polymidCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, polymidTable, &handled);
    if (handled) return r;
    PolymidData* d = polymidDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE:
        KxFreeMem(d->faceSelection);
        d->faceSelection = nullptr;
        d->faceSelectionSize = 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return polymidSet(cl, obj, args);
    case KxRM_GET: return polymidGet(cl, obj, args);
    case KxRM_READ: return polymidRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return polymidWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return polymidCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return polymidAssign(cl, obj, args);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: return polymidHandle(cl, obj, method, p1, p2, args);
    case KxPRIMM_EVALUATE: return polymidEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return polymidNormal(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACESPACE: return polymidFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_GETFACEPOINTLOOP: return polymidFaceLoop(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return polymidEnumFaces(cl, obj, args);
    case KxPRIMM_BEGINRENDERGEOMETRY: return polymidRender(cl, obj, p1, 1);
    case KxPRIMM_BEGINRENDERSURFACE: return polymidRender(cl, obj, p1, 0);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPOLYMIDM_GETAPEX: {
        PolymidPoints pp = polymidPoints(obj);
        if (args && pp.ok()) *static_cast<KxVECTOR*>(args) = pp.p[pp.n];
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterPolymidClass(KxApp* app) {
    return KxShapeRegisterUnder(app, polymidInfo, polymidState, KxCLID_POLYGON);
}
