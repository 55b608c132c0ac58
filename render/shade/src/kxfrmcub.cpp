// kxfrmcub: the cube mapping; each hit goes to the source of the box face it projects onto.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kxshadeint.h"

namespace {
struct FrmcubData {
    KxVECTOR center;
    KxVECTOR a, b, c;   // reciprocal axes
    KxVECTOR* unitAxes; // the reciprocal axes normalised; mode 2 only
    double footA, footB, footC;
    void* faceSources[6];
    void** sourceSlot;
    char* faceNames[6];
    uint8_t mode;
    uint8_t ownsMemory;           // names and axes from KxAllocMem
    KxVECTOR edgeA, edgeB, edgeC; // the edge vectors as given
};
static_assert(std::is_trivially_copyable_v<FrmcubData>, "instance data is copied byte-wise");

KxClass* frmcubClass = nullptr;
int32_t frmcubMsc, frmcubMapX, frmcubMapY, frmcubMapZ, frmcubSpot, frmcubCoords, frmcubBump, frmcubRay,
    frmcubRN;

inline FrmcubData* frmcubDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frmcubClass, obj));
    return reinterpret_cast<FrmcubData*>((at + 7) & ~uintptr_t(7));
}

inline double* frmcubValue(void* record, int32_t index) {
    return record && index ? *reinterpret_cast<double**>(static_cast<char*>(record) + index) : nullptr;
}

void* frmcubAlloc(KxAllocator* alloc, uint64_t size) {
    return alloc ? alloc->alloc(alloc->userData, size, 0, alloc) : KxAllocMem(size, 0);
}

void frmcubSetName(FrmcubData* d, int32_t face, const char* name, KxAllocator* alloc) {
    if (d->ownsMemory) KxFreeMem(d->faceNames[face]);
    d->faceNames[face] = nullptr;
    if (!name) return;
    size_t len = strlen(name) + 1;
    auto* copy = static_cast<char*>(frmcubAlloc(alloc, len));
    if (copy) memcpy(copy, name, len);
    d->faceNames[face] = copy;
}

// Applies the tags; with a changed frame the feet and reciprocal axes are made again.
void frmcubApply(FrmcubData* d, KxTagItem* tags, KxAllocator* alloc) {
    bool frame = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* v = reinterpret_cast<const double*>(item->value);
        switch (item->tag) {
        case KxFRMCUBEA_Center:
            if (v) d->center = {v[0], v[1], v[2]};
            frame = true;
            break;
        case KxFRMCUBEA_A:
        case KxFRMCUBEA_B:
        case KxFRMCUBEA_C:
            if (v)
                (item->tag == KxFRMCUBEA_A   ? d->edgeA
                 : item->tag == KxFRMCUBEA_B ? d->edgeB
                                             : d->edgeC) = {v[0], v[1], v[2]};
            frame = true;
            break;
        case KxFRMCUBEA_MatFront:
        case KxFRMCUBEA_MatBack:
        case KxFRMCUBEA_MatTop:
        case KxFRMCUBEA_MatBottom:
        case KxFRMCUBEA_MatLeft:
        case KxFRMCUBEA_MatRight:
            frmcubSetName(d, int32_t(item->tag - KxFRMCUBEA_MatFront),
                          reinterpret_cast<const char*>(item->value), alloc);
            break;
        case KxFRMCUBEA_EnvironmentMap:
            if (item->value) d->mode = 1;
            break;
        case KxFRMCUBEA_Projection: d->mode = uint8_t(item->value); break;
        default: break;
        }
    }
    if (!frame) return;
    d->footA = VLen(&d->edgeA) + 1e-5;
    d->footB = VLen(&d->edgeB) + 1e-5;
    d->footC = VLen(&d->edgeC) + 1e-5;
    d->a = d->edgeA, d->b = d->edgeB, d->c = d->edgeC;
    KxReciprocalAxes(&d->a, &d->b, &d->c);
}

KxVECTOR frmcubUnit(const KxVECTOR& v) {
    double len = VLen(&v);
    return len > 0 ? KxVECTOR{v.x / len, v.y / len, v.z / len} : v;
}

int64_t frmcubCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrmcubData* d = frmcubDataOf(created);
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    d->ownsMemory = alloc ? 0 : 1;
    frmcubApply(d, static_cast<KxTagItem*>(args), alloc);
    KxGetAttrs(created, KxFRMA_Source, &d->sourceSlot, KxTAG_END);
    if (d->mode == 2) {
        d->unitAxes = static_cast<KxVECTOR*>(frmcubAlloc(alloc, 3 * sizeof(KxVECTOR)));
        if (d->unitAxes) {
            d->unitAxes[0] = frmcubUnit(d->a);
            d->unitAxes[1] = frmcubUnit(d->b);
            d->unitAxes[2] = frmcubUnit(d->c);
        } else {
            d->mode = 0;
        }
    }
    return kxWord(created);
}

int64_t frmcubSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FrmcubData* d = frmcubDataOf(obj);
    if (method == KxRM_SET) frmcubApply(d, static_cast<KxTagItem*>(args), nullptr);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = item->tag >= KxFRMCUBEA_Center && item->tag <= KxFRMCUBEA_Projection;
        if (method == KxRM_SET && own) continue;
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t frmcubDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmcubData* d = frmcubDataOf(obj);
    if (d->ownsMemory) {
        for (char*& name : d->faceNames) {
            KxFreeMem(name);
            name = nullptr;
        }
        KxFreeMem(d->unitAxes);
        d->unitAxes = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frmcubLink(void* obj, KxMsgArgs args) {
    FrmcubData* d = frmcubDataOf(obj);
    auto* list = static_cast<KxList*>(args);
    int64_t result = 1;
    for (int32_t f = 0; f < 6; f++) {
        d->faceSources[f] = nullptr;
        if (!d->faceNames[f]) continue;
        d->faceSources[f] = list ? KxFindName(list, d->faceNames[f]) : nullptr;
        if (!d->faceSources[f]) result = 0;
    }
    if (d->sourceSlot) *d->sourceSlot = d->faceSources[0];
    return result;
}

// Passes the message to the base once per face, with that face's source in the base's slot.
int64_t frmcubEachFace(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmcubData* d = frmcubDataOf(obj);
    int64_t result = 1;
    for (void* source : d->faceSources) {
        if (d->sourceSlot) *d->sourceSlot = source;
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) result = 0;
    }
    return result;
}

int64_t frmcubTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    FrmcubData* d = frmcubDataOf(obj);
    if (auto* m = static_cast<const KxMATRIX*>(args)) {
        KxMxFTransform(&d->center, m);
        KxMxFTransformL(&d->a, m);
        KxMxFTransformL(&d->b, m);
        KxMxFTransformL(&d->c, m);
        for (int32_t k = 0; d->unitAxes && k < 3; k++)
            KxMxFTransformL(&d->unitAxes[k], m);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

// Face choice and map coordinates of point p (or of the reflected ray in mode 1); answers the face.
int32_t frmcubCompute(const FrmcubData* d, void* record, const double* p, double* m, double* w) {
    const double* n = frmcubValue(record, frmcubBump);
    KxVECTOR dir{0, 0, 0};
    if (d->mode == 1) {
        const double* r = frmcubValue(record, frmcubRay);
        if (n && r) {
            double k = 2 * (n[0] * r[0] + n[1] * r[1] + n[2] * r[2]);
            dir = frmcubUnit({r[0] - k * n[0], r[1] - k * n[1], r[2] - k * n[2]});
        }
    } else if (p) {
        dir = {p[0] - d->center.x, p[1] - d->center.y, p[2] - d->center.z};
    }
    double x = PMul(&dir, &d->a), y = PMul(&dir, &d->b), z = PMul(&dir, &d->c);
    double a = x, b = y, c = z;
    if (d->mode == 2) {
        KxVECTOR nv = n ? KxVECTOR{n[0], n[1], n[2]} : KxVECTOR{0, 0, 0};
        KxVECTOR ua = d->unitAxes ? d->unitAxes[0] : frmcubUnit(d->a);
        KxVECTOR ub = d->unitAxes ? d->unitAxes[1] : frmcubUnit(d->b);
        KxVECTOR uc = d->unitAxes ? d->unitAxes[2] : frmcubUnit(d->c);
        a = PMul(&nv, &ua), b = PMul(&nv, &ub), c = PMul(&nv, &uc);
        const double* rn = frmcubValue(record, frmcubRN);
        if (rn && rn[0] > 0) a = -a, b = -b, c = -c;
    }
    int32_t face;
    if (std::fabs(a) > std::fabs(b))
        face = std::fabs(a) > std::fabs(c) ? (a > 0 ? 5 : 4) : (c > 0 ? 0 : 1);
    else
        face = std::fabs(b) > std::fabs(c) ? (b > 0 ? 3 : 2) : (c > 0 ? 0 : 1);
    // u', v', depth per face
    const double coords[6][3] = {{x, y, z}, {-x, y, -z}, {x, z, -y}, {x, -z, y}, {z, y, -x}, {-z, y, x}};
    const double* fc = coords[face];
    if (d->mode == 2) {
        m[0] = fc[0] + 0.5, m[1] = fc[1] + 0.5, m[2] = fc[2];
        *w = 0;
        return face;
    }
    double dom = std::fabs(face < 2 ? z : face < 4 ? y : x);
    *w = dom;
    m[0] = dom > 0 ? 0.5 * fc[0] / dom + 0.5 : 0.5;
    m[1] = dom > 0 ? 0.5 * fc[1] / dom + 0.5 : 0.5;
    m[2] = dom;
    return face;
}

int64_t frmcubEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmcubData* d = frmcubDataOf(obj);
    auto** frame = static_cast<void**>(args);
    void* record = frame ? frame[0] : nullptr;
    double* m = frmcubValue(record, frmcubMsc);
    double computed[3];
    double w = 0;
    int32_t face = frmcubCompute(d, record, frmcubValue(record, frmcubCoords), m ? m : computed, &w);
    const KxVECTOR a = d->a, b = d->b, c = d->c;
    const KxVECTOR na{-a.x, -a.y, -a.z}, nb{-b.x, -b.y, -b.z}, nc{-c.x, -c.y, -c.z};
    const KxVECTOR frames[6][3] = {{a, b, c}, {na, b, nc}, {a, c, nb}, {a, nc, b}, {c, b, na}, {nc, b, a}};
    const int32_t channels[3] = {frmcubMapX, frmcubMapY, frmcubMapZ};
    for (int32_t k = 0; k < 3; k++)
        if (double* v = frmcubValue(record, channels[k]))
            v[0] = frames[face][k].x, v[1] = frames[face][k].y, v[2] = frames[face][k].z;
    if (double* f = frmcubValue(record, frmcubSpot)) {
        double fu = face < 4 ? d->footA : d->footC;
        double fv = face < 2 ? d->footB : face < 4 ? d->footC : d->footB;
        if (d->mode == 2) {
            f[0] = f[2] / fu;
            f[1] = f[2] / fv;
        } else {
            f[0] = f[2] / (fu * w + 0.0001);
            f[1] = f[2] / (fv * w + 0.0001);
        }
    }
    // The face's source goes to the base per thread: render threads evaluate the mapping at once.
    KxFrmappSource previous = kxFrmappSetSource({obj, d->faceSources[face]});
    int64_t result = KxInheritA3(cl, obj, KxFROM_EVALUATE, p1, p2, args);
    kxFrmappSetSource(previous);
    return result;
}

int64_t frmcubEvalCoords(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = reinterpret_cast<double*>(p2);
    double w = 0;
    if (out) frmcubCompute(frmcubDataOf(obj), args, reinterpret_cast<const double*>(p1), out, &w);
    return KxInheritA3(cl, obj, KxFRMM_EVALMAPCOORDS, p1, p2, args);
}

int64_t frmcubTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxFRMCUBEA_Center || item->tag > KxFRMCUBEA_Projection)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag <= KxFRMCUBEA_C)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG, p1, p2, item);
    if (item->tag <= KxFRMCUBEA_MatRight)
        return kxFrbobTyped(write ? KxFRBOCM_WRITESTRINGTAG : KxFRBOCM_READSTRINGTAG, p1, p2, item);
    if (item->tag == KxFRMCUBEA_EnvironmentMap)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEBOOLEANTAG : KxFRBOCM_READBOOLEANTAG, p1, p2, item);
    return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
}

int64_t frmcubDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frmcubCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return frmcubDelete(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return frmcubSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return frmcubTransform(cl, obj, args);
    case KxFRMM_LINKTOSOURCE: return frmcubLink(obj, args);
    case KxFRMM_ENUMINPUTCHANNELS:
    case KxFRMM_ENUMOUTPUTCHANNELS:
    case KxFRMM_PHASEQUERY:
    case KxFRMM_ENUMMAPPEDOBJECTS: return frmcubEachFace(cl, obj, method, p1, p2, args);
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3: return frmcubEvaluate(cl, obj, p1, p2, args);
    case KxFRMM_EVALMAPCOORDS: return frmcubEvalCoords(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frmcubTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t frmcubInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}
} // namespace

KX_API int32_t KxRegisterFrMapCubeClass(KxApp* app) {
    if (frmcubClass && KxClassFind(KxCLID_FRMAPCUBE) == frmcubClass) return 1;
    if (!KxRegisterFrMappingClass(app) || !KxRegisterBumpedNormalChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterRNChannelClass(app))
        return 0;
    frmcubMsc = frmcubInstall(KxCLID_MATSPCOORDCHANNEL);
    frmcubMapX = frmcubInstall(KxCLID_HORIZONTALCHANNEL);
    frmcubMapY = frmcubInstall(KxCLID_VERTICALCHANNEL);
    frmcubMapZ = frmcubInstall(KxCLID_MAPNORMALCHANNEL);
    frmcubSpot = frmcubInstall(KxCLID_SPOTSIZECHANNEL);
    frmcubCoords = frmcubInstall(KxCLID_ASCCHANNEL);
    frmcubBump = frmcubInstall(KxCLID_BUMPEDNORMALCHANNEL);
    frmcubRay = frmcubInstall(KxCLID_RAYCHANNEL);
    frmcubRN = frmcubInstall(KxCLID_RNCHANNEL);
    if (!frmcubMsc || !frmcubMapX || !frmcubMapY || !frmcubMapZ || !frmcubSpot || !frmcubCoords ||
        !frmcubBump || !frmcubRay || !frmcubRN)
        return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPPING), KxCLID_FRMAPCUBE, frmcubDispatcher,
                                int32_t(sizeof(FrmcubData) + 4), KxRCA_Name, "kxfrmcub", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frmcubClass = cl;
    return 1;
}
