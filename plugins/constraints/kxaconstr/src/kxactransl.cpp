// kxactransl: pose constraint: offsets from the values beneath, divided by the weight at keying and
// multiplied by it at evaluation, kept in the assign array.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxacint.h"

namespace {
int32_t actranslCounter = 0;
void* actranslIcon = nullptr;
KxIconData actranslIconData = {"kxaconstr/kxactransl", nullptr};

struct AcTranslShape {
    int32_t n;
    int32_t type;
    int32_t skip;
    int32_t list;
    int32_t active;
    int32_t inputSpace;
    double weight;
    int32_t size;
};

AcTranslShape actranslShapeOf(void* obj) {
    AcTranslShape s = {};
    KxGetAttrs(obj, KxACONSTRA_NumVals, &s.n, KxACONSTRA_Type, &s.type, KxACONSTRA_ArraySkip, &s.skip,
               KxACONSTRA_List, &s.list, KxACONSTRA_Active, &s.active, KxACONSTRA_InputSpace, &s.inputSpace,
               KxACONSTRA_Weight, &s.weight, KxTAG_END);
    if (s.n < 0) s.n = 0;
    s.size = kxAcPackedWidth(s.type);
    return s;
}

inline uint8_t* actranslNodeValue(KxNode* node) {
    return reinterpret_cast<uint8_t*>(node) + sizeof(KxNode);
}

// A bool offset is kept in its one byte as a signed number.
void actranslPutInt(uint8_t* packed, int32_t type, int32_t v) {
    if (type == 17) {
        auto b = int8_t(v < -128 ? -128 : v > 127 ? 127 : v);
        memcpy(packed, &b, 1);
        return;
    }
    memcpy(packed, &v, 4);
}

int32_t actranslGetInt(const uint8_t* packed, int32_t type) {
    if (type == 17) {
        int8_t b = 0;
        memcpy(&b, packed, 1);
        return b;
    }
    int32_t v = 0;
    memcpy(&v, packed, 4);
    return v;
}

int64_t actranslStoreValues(void* obj, int64_t p2, KxMsgArgs args) {
    AcTranslShape s = actranslShapeOf(obj);
    auto* offsets = reinterpret_cast<uint8_t*>(KxSendMsgA3(obj, KxACASSIGNM_GETVALUES, 0, 0, nullptr));
    if (!offsets || std::fabs(s.weight) < 0.0001 || !args) return 0;
    auto* base = reinterpret_cast<const uint8_t*>(p2);
    void* packed = nullptr;
    if (!base) {
        packed = reinterpret_cast<void*>(KxSendMsgA3(obj, KxACONSTRM_PACKVALUES, 0, 0, args));
        base = static_cast<const uint8_t*>(packed);
    }
    if (base) {
        const int32_t comps = kxAcComponents(s.type);
        if (s.list) {
            int32_t i = 0;
            for (KxNode* node = static_cast<KxList*>(args)->head;
                 (s.type == 8 || s.type == 10) && node && node->succ && i < s.n; node = node->succ, i++) {
                double nv[3], bv[3];
                memcpy(nv, actranslNodeValue(node), sizeof nv);
                memcpy(bv, base + int64_t(i) * s.size, sizeof bv);
                for (int k = 0; k < 3; k++)
                    nv[k] = (nv[k] - bv[k]) / s.weight;
                memcpy(offsets + int64_t(i) * s.size, nv, sizeof nv);
            }
        } else {
            for (int32_t i = 0; comps && i < s.n; i++) {
                const uint8_t* at = static_cast<const uint8_t*>(args) + int64_t(i) * s.skip;
                const uint8_t* b = base + int64_t(i) * s.size;
                uint8_t* out = offsets + int64_t(i) * s.size;
                if (s.type == 1 || s.type == 17 || s.type == 21) {
                    int32_t nv = 0;
                    memcpy(&nv, at, 4);
                    int32_t bv = s.type == 17 ? (b[0] ? 1 : 0) : actranslGetInt(b, s.type);
                    actranslPutInt(out, s.type, kxAcToInt(double(int32_t(uint32_t(nv) - uint32_t(bv))) / s.weight));
                    continue;
                }
                double nv[12], bv[12];
                memcpy(nv, at, sizeof(double) * size_t(comps));
                kxAcToDoubles(bv, s.type, b);
                for (int32_t k = 0; k < comps; k++)
                    nv[k] -= bv[k];
                if (s.inputSpace && comps > 1)
                    for (int32_t v = 0; v < (comps >= 6 ? comps / 3 : 1); v++)
                        KxSendMsgA3(obj, KxACONSTRM_MAPTOINPUT, i, 0, nv + 3 * v);
                for (int32_t k = 0; k < comps; k++)
                    nv[k] /= s.weight;
                kxAcFromDoubles(out, s.type, nv);
            }
        }
    }
    if (packed) KxSendMsgA3(obj, KxACONSTRM_FREEPACKEDVALUES, 0, 0, packed);
    return 1;
}

int64_t actranslEvaluate(void* obj, KxMsgArgs args) {
    AcTranslShape s = actranslShapeOf(obj);
    const uint8_t* offsets = nullptr;
    KxGetAttrs(obj, KxACONSTRA_Values, &offsets, KxTAG_END);
    if (!offsets || !s.active || !args) return reinterpret_cast<intptr_t>(args);
    const int32_t comps = kxAcComponents(s.type);
    if (s.list) {
        if (s.type != 8 && s.type != 10) return reinterpret_cast<intptr_t>(args);
        int32_t i = 0;
        for (KxNode* node = static_cast<KxList*>(args)->head; node && node->succ && i < s.n; node = node->succ, i++) {
            double v[3], o[3];
            memcpy(v, actranslNodeValue(node), sizeof v);
            memcpy(o, offsets + int64_t(i) * s.size, sizeof o);
            for (int k = 0; k < 3; k++)
                v[k] += s.weight * o[k];
            memcpy(actranslNodeValue(node), v, sizeof v);
        }
        return reinterpret_cast<intptr_t>(args);
    }
    for (int32_t i = 0; comps && i < s.n; i++) {
        uint8_t* at = static_cast<uint8_t*>(args) + int64_t(i) * s.skip;
        const uint8_t* off = offsets + int64_t(i) * s.size;
        if (s.type == 1 || s.type == 17 || s.type == 21) {
            int32_t v = 0;
            memcpy(&v, at, 4);
            v = int32_t(uint32_t(v) + uint32_t(kxAcToInt(std::floor(actranslGetInt(off, s.type) * s.weight + 0.5))));
            memcpy(at, &v, 4);
            continue;
        }
        double o[12], v[12];
        kxAcToDoubles(o, s.type, off);
        for (int32_t k = 0; k < comps; k++)
            o[k] *= s.weight;
        if (s.inputSpace && comps > 1)
            for (int32_t g = 0; g < (comps >= 6 ? comps / 3 : 1); g++)
                KxSendMsgA3(obj, KxACONSTRM_MAPFROMINPUT, i, 0, o + 3 * g);
        memcpy(v, at, sizeof(double) * size_t(comps));
        for (int32_t k = 0; k < comps; k++)
            v[k] += o[k];
        memcpy(at, v, sizeof(double) * size_t(comps));
    }
    return reinterpret_cast<intptr_t>(args);
}

int64_t actranslCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[40];
    snprintf(name, sizeof name, "%s%d", "traslator", actranslCounter++);
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)}};
    return KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags);
}

int64_t actranslGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Icon && item->value) {
            *reinterpret_cast<void**>(item->value) = kxAcIconFetch(&actranslIcon, &actranslIconData);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t actranslDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return actranslCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        kxAcIconRelease(&actranslIcon);
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            actranslIcon = nullptr;
            actranslCounter = 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return actranslGet(cl, obj, args);
    case KxACONSTRM_EVALUATE: return actranslEvaluate(obj, args);
    case KxACONSTRM_STOREVALUES: return actranslStoreValues(obj, p2, args);
    case KxACONSTRM_ISMODIFIER: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAcTranslClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACTRANSL)) return 1;
    if (!KxRegisterAcAssignClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ACASSIGN, KxCLID_ACTRANSL, actranslDispatcher, 0, KxRCA_Name,
                                "kxactransl", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                                KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxactransl", __LINE__, 0, "kxactransl: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACTRANSL), int32_t(KxCLID_ACASSIGN));
    return 1;
}
