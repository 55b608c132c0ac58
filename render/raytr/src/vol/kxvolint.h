// Helpers the volume classes share: aligned instance records, dot products by vector-type code,
// the tag loop of CREATE/SET/GET and the network form of vector tags.
#pragma once

#include <cmath>
#include <cstdint>

#include "kx/kxconvids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"

// Instance records hold doubles: the kernel places class data on 4-byte steps, so round up.
template <class T> inline T* kxVolData(const KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<T*>((at + 7) & ~uintptr_t(7));
}
template <class T> constexpr int32_t kxVolOwnSize() {
    return int32_t(sizeof(T) + 8);
}

// p . n, with n's vector-type code letting an axis or plane direction skip the other components.
inline double kxVolDot(const KxVECTOR& p, const KxVECTOR& n, int32_t code) {
    switch (code) {
    case 1: return p.x * n.x;
    case 2: return p.y * n.y;
    case 4: return p.z * n.z;
    case 8: return p.x * n.x + p.y * n.y;
    case 16: return p.x * n.x + p.z * n.z;
    case 32: return p.y * n.y + p.z * n.z;
    default: return p.x * n.x + p.y * n.y + p.z * n.z;
    }
}

// Unit length; a vector shorter than 1e-8 becomes (and stays) zero. Answers the former length.
inline double kxVolUnit(KxVECTOR* v) {
    double len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (!(len >= 1e-8)) {
        *v = {0, 0, 0};
        return 0;
    }
    v->x /= len;
    v->y /= len;
    v->z /= len;
    return len;
}

// Makes an axis direction point the positive way; true when it was negated.
inline bool kxVolPositive(KxVECTOR* v, int32_t code) {
    double* c = code == 1 ? &v->x : code == 2 ? &v->y : code == 4 ? &v->z : nullptr;
    if (!c || !(*c < 0)) return false;
    v->x = -v->x;
    v->y = -v->y;
    v->z = -v->z;
    return true;
}

inline bool kxVolHasNaN(const KxVECTOR* p) {
    return std::isnan(p->x) || std::isnan(p->y) || std::isnan(p->z);
}

// Copies the vector a tag points to; false for a null value.
inline bool kxVolTakeVector(const KxTagItem* item, KxVECTOR* out) {
    if (!item->value) return false;
    *out = *reinterpret_cast<const KxVECTOR*>(item->value);
    return true;
}

// Writes the vector into the 24 bytes a GET tag points to.
inline void kxVolGiveVector(const KxTagItem* item, const KxVECTOR& v) {
    if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = v;
}

// Network form of a vector tag through the class-761 writers and readers.
inline int64_t kxVolVectorTag(uint32_t method, int64_t file, int64_t allocator, KxTagItem* item) {
    uint32_t m = method == KxFRBOCM_WRITETAG ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG;
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, m, file, method == KxFRBOCM_WRITETAG ? 0 : allocator, item);
}
inline int64_t kxVolFloatTag(uint32_t method, int64_t file, int64_t allocator, KxTagItem* item) {
    uint32_t m = method == KxFRBOCM_WRITETAG ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG;
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, m, file, method == KxFRBOCM_WRITETAG ? 0 : allocator, item);
}

// Copies the double a tag points to; false for a null value.
inline bool kxVolTakeDouble(const KxTagItem* item, double* out) {
    if (!item->value) return false;
    *out = *reinterpret_cast<const double*>(item->value);
    return true;
}
inline void kxVolGiveDouble(const KxTagItem* item, double v) {
    if (item->value) *reinterpret_cast<double*>(item->value) = v;
}
inline double kxVolLen2(const KxVECTOR& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Kinds of a class's tags on the network.
constexpr int32_t kxVolTagNone = 0;
constexpr int32_t kxVolTagVector = 1;
constexpr int32_t kxVolTagFloat = 2;
constexpr int32_t kxVolTagUnsent = 3; // read as a float, never written

// The volume classes' common dispatch: Ops gives the record type and own(d, method, item) for
// own tags (true when taken), tagKind(tag), unnormalise(d) before CREATE/SET tags, normalise(d),
// transform(d, m) and inside(d, p).
template <class Ops> struct KxVolClass {
    using Data = typename Ops::Data;

    static int64_t tags(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
        Data* d = kxVolData<Data>(cl, obj);
        int64_t result = 0;
        bool changed = false;
        auto* cursor = static_cast<KxTagItem*>(args);
        if (method != KxRM_GET) Ops::unnormalise(d);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxFROA_Invert) {
                if (method == KxRM_GET) {
                    if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->invert ? 1 : 0;
                } else {
                    d->invert = item->value != 0;
                }
                continue;
            }
            if (Ops::own(d, method, item)) {
                changed = true;
                continue;
            }
            if (method == KxRM_CREATE) continue;
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
        (void)changed;
        if (method != KxRM_GET) Ops::normalise(d);
        return result;
    }

    static int64_t create(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
        if (!created) return 0;
        *kxVolData<Data>(cl, created) = Data{};
        tags(cl, created, KxRM_CREATE, args);
        return reinterpret_cast<intptr_t>(created);
    }

    static int64_t stream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
        auto* item = static_cast<KxTagItem*>(args);
        switch (item ? Ops::tagKind(item->tag) : kxVolTagNone) {
        case kxVolTagVector: return kxVolVectorTag(method, p1, p2, item);
        case kxVolTagFloat: return kxVolFloatTag(method, p1, p2, item);
        case kxVolTagUnsent: return method == KxFRBOCM_WRITETAG ? 1 : kxVolFloatTag(method, p1, p2, item);
        default: return KxInheritA3(cl, obj, method, p1, p2, args);
        }
    }

    static int64_t dispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
        if (method == KxRM_CREATE) return create(cl, obj, p1, p2, args);
        if (method == KxFRBOCM_WRITETAG || method == KxFRBOCM_READTAG) return stream(cl, obj, method, p1, p2, args);
        if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
            return KxInheritA3(cl, obj, method, p1, p2, args);
        switch (method) {
        case KxRM_SET:
        case KxRM_GET: return tags(cl, obj, method, args);
        case KxRM_TRANSFORM:
            if (!args) return 1;
            Ops::transform(kxVolData<Data>(cl, obj), static_cast<const KxMATRIX*>(args));
            Ops::normalise(kxVolData<Data>(cl, obj));
            return 1;
        case KxFROM_ISINSIDE: {
            if (!args) return 0;
            const Data* d = kxVolData<Data>(cl, obj);
            const auto* p = static_cast<const KxVECTOR*>(args);
            bool in = !kxVolHasNaN(p) && Ops::inside(d, *p);
            return (in != (d->invert != 0)) ? 1 : 0;
        }
        case KxFROM_BBOX: return 0;
        default: return KxInheritA3(cl, obj, method, p1, p2, args);
        }
    }

    // Registers the class once per application; recorded only after it was created.
    static int32_t reg(KxApp* app, KxClass** slot, uint32_t clid, const char* name) {
        if (*slot && KxClassFind(clid) == *slot) return 1;
        if (!KxRegisterFrObjectClass(app)) return 0;
        KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), clid, dispatch, kxVolOwnSize<Data>(), KxRCA_Name, name,
                                    KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
        if (!cl) return 0;
        *slot = cl;
        return 1;
    }
};
