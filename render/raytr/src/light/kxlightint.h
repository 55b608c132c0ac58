// Internals shared by the render light classes: the base record, ray-sample slots, instance-data
// alignment and tag-stream helpers.
#pragma once

#include <cmath>
#include <cstdint>

#include "vol/kxstreamarr.h"
#include "kx/kxcolor.h"
#include "kx/kxconvids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxfrls.h"
#include "kx/kxfrlsids.h"
#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxnoise.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsampling.h"
#include "kx/kxshade.h"
#include "../kxrtrelease.h"

// Instance record of kxfrls (455).
struct KxFrlsData {
    uint8_t flags;   // bit 0 volume lighting, bit 1 diffuse only
    uint8_t falloff; // 0 none, 1 linear, 2 inverse linear, 3 inverse square
    uint8_t shadows;
    KxSLNode* mappings;
    double radius;
    double coeff; // 1/R (kind 2) or 1/R^2 (kind 3)
    double color[3];
};

// Ray-sample slots and the light phase index, installed once at registration (0 / -1 until then).
struct KxFrlsSlots {
    int32_t dist, ray, asc, ilm, normal, rn, color;
    int32_t lightPhase;
};
extern KxFrlsSlots kxFrlsSlots;

KxFrlsData* kxFrlsDataOf(void* obj);

// A class's own record lies at the next 8-byte boundary of its instance data.
template <class T> inline T* kxLightData(const KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<T*>((at + 7) & ~uintptr_t(7));
}
template <class T> constexpr int32_t kxLightOwnSize() {
    return int32_t(sizeof(T) + 8);
}

// The doubles a slot of a ray sample points to, or null.
inline double* kxLightVal(void* sample, int32_t slot) {
    if (!sample || !slot) return nullptr;
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + slot);
}
inline KxVECTOR* kxLightVec(void* sample, int32_t slot) {
    return reinterpret_cast<KxVECTOR*>(kxLightVal(sample, slot));
}

// Installs a channel in the ray sample; its slot offset, 0 on failure (reported).
inline int32_t kxLightInstall(uint32_t channel) {
    auto slot = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(int64_t(channel))));
    if (!slot) KX_FAIL("kxlightint", __LINE__, 0, "kxraytr: cannot install channel class %u", channel);
    return slot;
}

// Creates (or finds, when it is ours) a light class under kxfrls.
inline KxClass* kxLightClass(uint32_t clid, const char* name, KxDispatcher dispatcher, int32_t ownSize) {
    KxClass* cl = KxClassFind(clid);
    if (cl && cl->hdr.dispatcher != dispatcher)
        KX_FAIL("kxlightint", __LINE__, nullptr, "kxraytr: class %u (%s) is already registered", clid, name);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_FRLIGHTSOURCE), clid, dispatcher, ownSize, KxRCA_Name, name,
                           KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxlightint", __LINE__, nullptr, "kxraytr: cannot create class %u with superclass %u", clid,
                KxCLID_FRLIGHTSOURCE);
    return cl;
}

// One typed tag through kxfrbob's stream helpers: writes with no allocator, reads with p2's.
inline int64_t kxLightTypedTag(uint32_t writeMethod, uint32_t readMethod, uint32_t method, int64_t p1, int64_t p2,
                               KxTagItem* item) {
    bool write = method == KxFRBOCM_WRITETAG;
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? writeMethod : readMethod, p1, write ? 0 : p2, item);
}
inline int64_t kxLightVectorTag(uint32_t method, int64_t p1, int64_t p2, KxTagItem* item) {
    return kxLightTypedTag(KxFRBOCM_WRITEVECTORTAG, KxFRBOCM_READVECTORTAG, method, p1, p2, item);
}
inline int64_t kxLightFloatTag(uint32_t method, int64_t p1, int64_t p2, KxTagItem* item) {
    return kxLightTypedTag(KxFRBOCM_WRITEFLOATTAG, KxFRBOCM_READFLOATTAG, method, p1, p2, item);
}

// Writes an int32 answer of GET.
inline void kxLightPutInt(KxTagItem* item, int32_t v) {
    if (item->value) *reinterpret_cast<int32_t*>(item->value) = v;
}

// Random direction for point and spot photons, shaped by the emission mode.
inline void kxLightEmitDirection(KxVECTOR* dir, uint32_t* state, const KxPhotonEmission* e) {
    KxRandomRay(dir, state);
    if (!e) return;
    if (e->mode == 1) {
        if (dir->x * e->reference.x + dir->y * e->reference.y + dir->z * e->reference.z < 0)
            *dir = {-dir->x, -dir->y, -dir->z};
    } else if (e->mode == 2) {
        *dir = {std::fabs(dir->x), std::fabs(dir->y), std::fabs(dir->z)};
        KxMxFTransformL(dir, &e->matrix);
    }
}

// Point arrays read from a tag stream keep their lengths, so that a count tag from the same stream cannot
// make creation copy past the array that was read.
inline int64_t kxLightReadPoints(int64_t p1, int64_t p2, KxTagItem* item) {
    return kxStreamReadArray(p1, p2, item, 3);
}

// The number of points creation may copy from an array: count, limited when the array came from a stream.
inline int64_t kxLightPointLimit(const void* points, int64_t count) {
    return kxStreamArrayLimit(points, count);
}

