// kxacsimul (2332): the animation constraint that adds simple physics to an animated object: velocity and
// spin of the whole object, and per point velocity, elasticity and rigidity.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

// Own instance data (96 bytes).
struct KxAcSimulData {
    KxVECTOR displacement;
    KxVECTOR* offsets; // count offsets, owned
    KxVECTOR restAngles;
    KxVECTOR angles;
    double time;
    int32_t count;
    int32_t rotationReady;
};
static_assert(sizeof(KxAcSimulData) == 96, "the simulation constraint's data is 96 bytes");

struct AcsimClassState {
    KxClass* cl = nullptr;
    int32_t counter = 0;
    void* icon = nullptr;
};
AcsimClassState acsimState;
void* acsimModule = nullptr;
KxIconData acsimIconData = {"kxobj/acsimul", &acsimModule};

void* acsimIcon() {
    if (acsimState.icon) return acsimState.icon;
    if (!acsimModule) {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&KxRegisterAcSimulClass), &info)) acsimModule = info.dli_fbase;
    }
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &acsimIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (icon) KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    acsimState.icon = icon;
    return icon;
}

inline KxAcSimulData* acsimData(KxClass* cl, void* obj) {
    return static_cast<KxAcSimulData*>(KxInstData(cl, obj));
}

// Resizes the offsets from old to n elements, the grown part zero; false when memory runs out.
bool acsimResize(KxAcSimulData* d, int32_t old, int32_t n) {
    if (n <= 0) {
        KxFreeMem(d->offsets);
        d->offsets = nullptr;
        return true;
    }
    auto* a = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!a) return false;
    if (d->offsets && old > 0) std::memcpy(a, d->offsets, uint64_t(old < n ? old : n) * sizeof(KxVECTOR));
    KxFreeMem(d->offsets);
    d->offsets = a;
    return true;
}

int32_t acsimBaseCount(KxClass* cl, void* obj) {
    int32_t n = 0;
    KxTagItem q[] = {{KxACONSTRA_NumVals, 0, reinterpret_cast<intptr_t>(&n)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    return n;
}

void acsimSetBaseCount(KxClass* cl, void* obj, int32_t n) {
    KxTagItem q[] = {{KxACONSTRA_NumVals, 0, n}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
}

KxVECTOR acsimVector(void* obj, uint32_t tag) {
    KxVECTOR v = {0, 0, 0};
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

double acsimDouble(void* obj, uint32_t tag, double def) {
    double v = def;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

void acsimRotationMatrix(void* obj, KxMATRIX* m) {
    KxMxIdentity(m);
    KxGetAttrs(obj, KxACSIMULA_RotationMatrix, m, KxTAG_END);
}

void acsimReset(KxAcSimulData* d, void* obj) {
    d->displacement = {0, 0, 0};
    KxVECTOR dv = acsimVector(obj, KxPRIMA_DefaultVelocity), ds = acsimVector(obj, KxPRIMA_DefaultSpin);
    int32_t k = 0;
    KxGetAttrs(obj, KxPRIMA_PointCount, &k, KxTAG_END);
    double level = 0.0;
    KxSetAttrs(obj, KxPRIMA_Velocity, &dv, KxPRIMA_Spin, &ds, KxPRIMA_Impact, 0, KxPRIMA_ImpactLevel, &level,
               KxTAG_END);
    KxVarAttr* def = KxPrimFindVarAttr(obj, KxPRIMA_DefaultPointVelocity, 0);
    KxVarAttr* vel = KxPrimFindVarAttr(obj, KxPRIMA_PointwiseVelocity, 0);
    if (def && def->data) {
        if (!vel) {
            KxSendMsgA3(obj, KxPRIMM_NEWVARATTR, KxPRIMA_PointwiseVelocity, 0, KxArgWord(3));
            vel = KxPrimFindVarAttr(obj, KxPRIMA_PointwiseVelocity, 0);
        }
        if (vel && vel->data) {
            // only as many vectors as both attributes hold
            int64_t n = k;
            int64_t a = int64_t(def->count) * def->itemDoubles / 3,
                    b = int64_t(vel->count) * vel->itemDoubles / 3;
            if (n > a) n = a;
            if (n > b) n = b;
            for (int64_t i = 0; i < n; i++)
                std::memcpy(vel->data + i * 3, def->data + i * 3, sizeof(KxVECTOR));
        }
    } else if (vel && vel->data) {
        int64_t n = k, b = int64_t(vel->count) * vel->itemDoubles / 3;
        if (n > b) n = b;
        std::memset(vel->data, 0, uint64_t(n > 0 ? n : 0) * sizeof(KxVECTOR));
    }
    d->rotationReady = 0;
    if (d->offsets && d->count > 0) std::memset(d->offsets, 0, uint64_t(d->count) * sizeof(KxVECTOR));
}

int64_t acsimPoints(KxAcSimulData* d, void* obj, char* value, int32_t n, int32_t stride, double w,
                    double dt) {
    KxVarAttr* u = KxPrimFindVarAttr(obj, KxPRIMA_PointwiseVelocity, 0);
    if (!u || !u->data) return 1;
    if (!d->offsets) {
        if (d->count <= 0 || !acsimResize(d, 0, d->count)) return 0;
    }
    // walk only what the value, the offsets and the velocities all hold
    int64_t velocities = int64_t(u->count) * u->itemDoubles / 3;
    if (n > d->count) n = d->count;
    if (n > velocities) n = int32_t(velocities);
    if (n <= 0 || stride < int32_t(sizeof(KxVECTOR))) return 1;
    double e = acsimDouble(obj, KxPRIMA_Elasticity, 0.0), r = acsimDouble(obj, KxPRIMA_Rigidity, 1.0),
           m = acsimDouble(obj, KxPRIMA_Mass, 1.0);
    KxMATRIX toAbs, toObj;
    KxMxIdentity(&toAbs);
    KxMxIdentity(&toObj);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &toAbs);
    bool haveObj = KxSendMsgA3(obj, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &toObj) != 0;
    auto* vel = reinterpret_cast<KxVECTOR*>(u->data);
    auto at = [&](int32_t j) { return reinterpret_cast<KxVECTOR*>(value + int64_t(j) * stride); };
    for (int32_t j = 0; j < n; j++) {
        KxVECTOR step;
        VMul(&step, w * dt, &vel[j]);
        VFAdd(&d->offsets[j], &step);
        KxVECTOR add = d->offsets[j];
        if (haveObj) KxMxTransformL(&add, &toObj, &d->offsets[j]);
        VFAdd(at(j), &add);
    }
    if (e > 0 && m > 0) {
        double mp = m / n;
        auto* rest = reinterpret_cast<char*>(
            KxSendMsgA3(obj, KxTTM_GETORIGVAL, KxCLID_ACASSIGN, KxPRIMA_Points, KxArgWord(-1)));
        if (rest) {
            KxVECTOR centre = {0, 0, 0};
            for (int32_t j = 0; j < n; j++)
                VFAdd(&centre, at(j));
            VFMul(&centre, 1.0 / n);
            for (int32_t j = 0; j < n; j++) {
                KxVECTOR p, q = *reinterpret_cast<KxVECTOR*>(rest + int64_t(j) * stride);
                VSub(&p, &centre, at(j));
                KxMxFTransformL(&p, &toAbs);
                KxMxFTransformL(&q, &toAbs);
                KxVECTOR pull;
                VSub(&pull, &p, &q);
                VFMul(&pull, e * dt / mp);
                VFAdd(&vel[j], &pull);
            }
        }
    }
    if (r > 1e-7) {
        if (r > 1.0) r = 1.0;
        double f = std::pow(r, (1 - std::fabs(dt) / (std::fabs(dt) + 0.001)) * 100);
        KxVECTOR h = {0, 0, 0};
        for (int32_t j = 0; j < n; j++)
            VFAdd(&h, &vel[j]);
        VFMul(&h, f / n);
        for (int32_t j = 0; j < n; j++) {
            VFMul(&vel[j], 1 - f);
            VFAdd(&vel[j], &h);
        }
    }
    return 1;
}

KxMATRIX acsimSpinMatrix(const KxVECTOR& spin, double wdt) {
    double a[3] = {-spin.y * wdt, -spin.x * wdt, spin.z * wdt};
    KxMATRIX m;
    KxMxFromHPB(&m, a);
    return m;
}

int64_t acsimRotation(KxAcSimulData* d, void* obj, double* value, double w, double dt) {
    KxVECTOR spin = acsimVector(obj, KxPRIMA_Spin);
    KxMATRIX m;
    if (!d->rotationReady) {
        d->angles = acsimVector(obj, KxPRIMA_MatrixRotate);
        d->restAngles = d->angles;
        const double a[3] = {d->angles.x, d->angles.y, d->angles.z};
        KxMxFromHPB(&m, a);
        KxSetAttrs(obj, KxACSIMULA_RotationMatrix, &m, KxTAG_END);
        d->rotationReady = 1;
    } else {
        acsimRotationMatrix(obj, &m);
    }
    KxMATRIX s = acsimSpinMatrix(spin, w * dt);
    KxMxFConcat(&m, &s);
    KxSetAttrs(obj, KxACSIMULA_RotationMatrix, &m, KxTAG_END);
    double a[3];
    KxMxToHPB(&m, a);
    const double ref[3] = {d->angles.x, d->angles.y, d->angles.z};
    KxChooseNearestHPB(a, ref);
    d->angles = {a[0], a[1], a[2]};
    value[0] += a[0] - d->restAngles.x;
    value[1] += a[1] - d->restAngles.y;
    value[2] += a[2] - d->restAngles.z;
    return 1;
}

int64_t acsimTranslation(KxAcSimulData* d, void* obj, double* value, double w, double dt) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    KxVECTOR v = acsimVector(obj, KxPRIMA_Velocity), spin = acsimVector(obj, KxPRIMA_Spin),
             g = acsimVector(obj, KxPRIMA_CenterOfGravity);
    KxVECTOR step;
    VMul(&step, w * dt, &v);
    VFAdd(&d->displacement, &step);
    KxMATRIX dm = acsimSpinMatrix(spin, w * dt);
    KxMATRIX m;
    acsimRotationMatrix(obj, &m);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &g);
    KxVECTOR turned;
    KxMxTransformL(&turned, &dm, &g);
    VFSub(&g, &turned);
    KxMxFTransformL(&g, &m);
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, &g);
    VFAdd(&d->displacement, &g);
    KxVECTOR u = d->displacement;
    if (parent) KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &u);
    value[0] += u.x;
    value[1] += u.y;
    value[2] += u.z;
    return 1;
}

int64_t acsimApply(KxClass* cl, void* obj, int64_t p2, KxMsgArgs args) {
    KxAcSimulData* d = acsimData(cl, obj);
    auto* rec = reinterpret_cast<KxAcEvalRecord*>(p2);
    if (!rec || !rec->object || !args) return 1;
    void* target = rec->object;
    double dt = 0;
    KxSendMsgA3(target, KxPRIMM_GETINTERVAL, 0, 0, &dt);
    if (dt < 0 && d->time == 0) {
        acsimReset(d, target);
        dt = 0;
    }
    int32_t n = 0, stride = 0, type = 0;
    double w = 0;
    KxTagItem q[] = {{KxACONSTRA_NumVals, 0, reinterpret_cast<intptr_t>(&n)},
                     {KxACONSTRA_ArraySkip, 0, reinterpret_cast<intptr_t>(&stride)},
                     {KxACONSTRA_Type, 0, reinterpret_cast<intptr_t>(&type)},
                     {KxACONSTRA_Weight, 0, reinterpret_cast<intptr_t>(&w)},
                     {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    if (w < KxDBL_MINNORM) return 1;
    switch (rec->tag) {
    case KxPRIMA_Points: return acsimPoints(d, target, static_cast<char*>(args), n, stride, w, dt);
    case KxPRIMA_MatrixRotate: return acsimRotation(d, target, static_cast<double*>(args), w, dt);
    case KxPRIMA_MatrixTranslate: return acsimTranslation(d, target, static_cast<double*>(args), w, dt);
    default: return 1;
    }
}

int64_t acsimSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    KxAcSimulData* d = acsimData(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxACONSTRA_NumVals) {
            int32_t n = int32_t(item->value);
            if (n < 0) n = 0;
            if (d->offsets) acsimResize(d, d->count, n);
            d->count = n;
            if (!creating) KxInheritTag(cl, obj, KxRM_SET, item);
            continue;
        }
        if (item->tag == KxACSIMULA_Offsets) {
            if (d->offsets && d->count > 0 && item->value)
                std::memcpy(d->offsets, reinterpret_cast<const void*>(item->value),
                            uint64_t(d->count) * sizeof(KxVECTOR));
            continue;
        }
        if (creating) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t acsimGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxAcSimulData* d = acsimData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Icon) {
            if (item->value) *reinterpret_cast<void**>(item->value) = acsimIcon();
            continue;
        }
        if (item->tag == KxACONSTRA_Values) {
            if (item->value) *reinterpret_cast<KxVECTOR**>(item->value) = d->offsets;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t acsimCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%d", "simulation", acsimState.counter++);
    KxTagItem head[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)}};
    void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, head));
    if (!o) return 0;
    acsimSet(cl, o, static_cast<KxTagItem*>(args), true);
    return reinterpret_cast<intptr_t>(o);
}

int64_t acsimCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxAcSimulData* s = acsimData(cl, obj);
    KxAcSimulData* c = acsimData(cl, copy);
    c->offsets = nullptr;
    c->count = s->count;
    if (s->offsets && s->count > 0 && acsimResize(c, 0, s->count))
        std::memcpy(c->offsets, s->offsets, uint64_t(s->count) * sizeof(KxVECTOR));
    return reinterpret_cast<intptr_t>(copy);
}

int64_t acsimAssign(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!args) return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
    KxAcSimulData* d = acsimData(cl, obj);
    KxAcSimulData* s = acsimData(cl, args);
    if (!s->offsets) {
        KxFreeMem(d->offsets);
        d->offsets = nullptr;
    } else if (!acsimResize(d, d->offsets ? d->count : 0, s->count)) {
        return 0;
    }
    d->count = s->count;
    if (d->offsets && s->offsets && s->count > 0)
        std::memcpy(d->offsets, s->offsets, uint64_t(s->count) * sizeof(KxVECTOR));
    d->displacement = s->displacement;
    d->restAngles = s->restAngles;
    d->angles = s->angles;
    d->time = s->time;
    d->rotationReady = s->rotationReady;
    return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
}

int64_t acsimDeleteSelected(KxClass* cl, void* obj, const uint8_t* flags) {
    KxAcSimulData* d = acsimData(cl, obj);
    if (!flags) return 0;
    int32_t m = 0, kept = 0;
    for (int32_t j = 0; j < d->count; j++) {
        if (flags[j]) {
            m++;
            continue;
        }
        if (d->offsets) d->offsets[kept] = d->offsets[j];
        kept++;
    }
    if (d->offsets && kept == 0) {
        KxFreeMem(d->offsets);
        d->offsets = nullptr;
    }
    if (m > 0) {
        acsimSetBaseCount(cl, obj, d->count - m);
        d->count -= m;
    }
    return m;
}

int64_t acsimDeleteIndex(KxClass* cl, void* obj, int32_t i, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxAcSimulData* d = acsimData(cl, obj);
    if (i < 0 || i >= d->count) return 0;
    if (d->offsets) {
        if (d->count == 1) {
            KxFreeMem(d->offsets);
            d->offsets = nullptr;
        } else {
            std::memmove(&d->offsets[i], &d->offsets[i + 1], uint64_t(d->count - i - 1) * sizeof(KxVECTOR));
        }
    }
    d->count--;
    return KxInheritA3(cl, obj, KxACONSTRM_DELPOINTBYINDEX, p1, p2, args);
}

bool acsimInterpolable(int32_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 8:
    case 10:
    case 11:
    case 17:
    case 19:
    case 20:
    case 21: return true;
    default: return false;
    }
}

int64_t acsimInsert(KxClass* cl, void* obj, int32_t i) {
    KxAcSimulData* d = acsimData(cl, obj);
    int32_t type = 0, n = 0;
    KxTagItem q[] = {{KxACONSTRA_Type, 0, reinterpret_cast<intptr_t>(&type)},
                     {KxACONSTRA_NumVals, 0, reinterpret_cast<intptr_t>(&n)},
                     {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    if (i < 0 || i > n) return 0;
    auto* a = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n + 1) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!a) return 0;
    if (d->offsets) {
        int32_t have = d->count < n ? d->count : n;
        int32_t before = i < have ? i : have;
        std::memcpy(a, d->offsets, uint64_t(before) * sizeof(KxVECTOR));
        if (have > i) std::memcpy(a + i + 1, d->offsets + i, uint64_t(have - i) * sizeof(KxVECTOR));
    }
    KxFreeMem(d->offsets);
    d->offsets = a;
    acsimSetBaseCount(cl, obj, n + 1);
    d->count = n + 1;
    if (d->count > 1) {
        if (!acsimInterpolable(type)) {
            KxErrPos("kxacsimul", __LINE__);
            Kx_Error("Invalid type %d", type);
        } else if (i == 0) {
            a[0] = a[1];
        } else if (i == d->count - 1) {
            a[i] = a[i - 1];
        } else {
            VMid(&a[i], &a[i - 1], &a[i + 1]);
        }
    }
    return 1;
}

int64_t acsimSetCount(KxClass* cl, void* obj, int32_t n, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxAcSimulData* d = acsimData(cl, obj);
    if (n < 0) n = 0;
    int32_t old = acsimBaseCount(cl, obj);
    if (!acsimResize(d, d->offsets ? old : 0, n)) {
        KxFreeMem(d->offsets);
        d->offsets = nullptr;
    }
    d->count = n;
    return KxInheritA3(cl, obj, KxACONSTRM_CHANGENUMVALS, p1, p2, args);
}

int64_t acsimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return acsimCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj == cl) {
            if (acsimState.icon) KxSendMsgA3(acsimState.icon, KxRM_UNREF, 0, 0, nullptr);
            acsimState.icon = nullptr;
        }
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            acsimState.icon = nullptr;
            acsimState.cl = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxAcSimulData* d = acsimData(cl, obj);
    switch (method) {
    case KxRM_DELETE:
        KxFreeMem(d->offsets);
        d->offsets = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return acsimSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return acsimGet(cl, obj, args);
    case KxRM_READ: {
        auto* tags = static_cast<KxTagItem*>(args);
        if (!tags || !KxTagVal(tags, KxRA_FileObject, 0)) return 0;
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        KxFreeMem(d->offsets);
        d->offsets = nullptr;
        d->displacement = {0, 0, 0};
        d->count = acsimBaseCount(cl, obj);
        return 1;
    }
    case KxRM_WRITE: {
        auto* tags = static_cast<KxTagItem*>(args);
        if (!tags || !KxTagVal(tags, KxRA_FileObject, 0)) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
    }
    case KxRM_COPY: return acsimCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return acsimAssign(cl, obj, args);
    case KxACONSTRM_EVALUATE: return acsimApply(cl, obj, p2, args);
    case KxACONSTRM_CHANGENUMVALS:
        return acsimSetCount(cl, obj, int32_t(reinterpret_cast<intptr_t>(args)), p1, p2, args);
    case KxACONSTRM_DELSELECTEDPOINTS: return acsimDeleteSelected(cl, obj, static_cast<const uint8_t*>(args));
    case KxACONSTRM_DELPOINTBYINDEX:
        return acsimDeleteIndex(cl, obj, int32_t(reinterpret_cast<intptr_t>(args)), p1, p2, args);
    case KxACONSTRM_ASSIGNPOINTBYINDEX: {
        int32_t to = int32_t(reinterpret_cast<intptr_t>(args)), from = int32_t(p1);
        if (d->offsets && from >= 0 && from < d->count && to >= 0 && to < d->count)
            d->offsets[to] = d->offsets[from];
        return 1;
    }
    case KxACONSTRM_INSERTPOINTBYINDEX:
        return acsimInsert(cl, obj, int32_t(reinterpret_cast<intptr_t>(args)));
    case KxACONSTRM_STOREVALUES:
    case KxACONSTRM_ISMODIFIER: return 1;
    case KxACONSTRM_NEWTIME:
        if (args) d->time = *static_cast<const double*>(args);
        return 0;
    case KxACONSTRM_BEGINANIM:
        if (d->time < 1e-12 && args) acsimReset(d, args);
        return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterAcSimulClass(KxApp* app) {
    if (acsimState.cl && KxClassFind(KxCLID_ACSIMUL) == acsimState.cl) return 1;
    if (!KxRegisterAcConstrClass(app)) return 0;
    KxClass* cl = KxClassFind(KxCLID_ACSIMUL);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_ACCONSTR), KxCLID_ACSIMUL, acsimDispatcher, 96, KxRCA_Name,
                           "kxacsimul", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj", KxRCA_Generation, 1,
                           KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacsimul", __LINE__, 0, "kxacsimul: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACSIMUL), int32_t(KxCLID_ACCONSTR));
    acsimState.cl = cl;
    return 1;
}
