// Helpers shared by the quadric, plane and backdrop surface classes: values read from class 406 at
// registration, axis-type dot products, instance-data alignment, channel writes and tag streams.
#pragma once

#include <cstdint>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxvecops.h"

// What a surface class reads from class 406 once, at registration.
struct KxQdrBase {
    int32_t posSize;    // where the class's part of each view data block starts
    int32_t axSize;
    int32_t shadowSize;
    int32_t hitSize;
    int32_t dataOffset; // offset of class 406's data inside an object
    KxSurfTrimFunc trim, origTrim, axTrim;
    int32_t normalIndex; // ray-sample index of the normal channel
};

// Reads the view data sizes, hit size, trim functions and data offset from class 406 and installs the
// normal channel. 0 when a value is missing.
inline int32_t kxQdrFetchBase(KxQdrBase* b) {
    b->posSize = b->axSize = b->shadowSize = b->hitSize = b->dataOffset = 0;
    b->trim = b->origTrim = b->axTrim = nullptr;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &b->posSize, KxSURFA_AxDataSize, &b->axSize,
                    KxSURFA_ShadowDataSize, &b->shadowSize, KxSURFA_HitSize, &b->hitSize, KxSURFA_AxTrimFunc,
                    &b->axTrim, KxSURFA_OrigTrimFunc, &b->origTrim, KxSURFA_TrimFunc, &b->trim,
                    KxSURFA_DataOffset, &b->dataOffset, KxTAG_END);
    b->normalIndex = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                              KxArgWord(KxCLID_NORMALCHANNEL)));
    if (!b->normalIndex) KX_FAIL("kxqdrint", __LINE__, 0, "kxraytr: cannot install the normal channel");
    if (!b->trim || !b->origTrim || !b->axTrim || b->posSize <= 0)
        KX_FAIL("kxqdrint", __LINE__, 0, "kxraytr: class %u gives no surface protocol", KxCLID_SURFACE);
    return 1;
}

// A class's own record lies at the next 8-byte boundary of its instance data (the kernel rounds to 4).
template <class T> inline T* kxQdrData(const KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<T*>((at + 7) & ~uintptr_t(7));
}
template <class T> constexpr int32_t kxQdrOwnSize() {
    return int32_t(sizeof(T) + 8);
}

// The class part of a view data block, at the start its superclass reported.
template <class T> inline T* kxQdrView(int64_t block, int32_t start) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + start);
}

// a.v with only the components that the axis type (KxFindVecType) allows.
inline double kxQdrAxDot(int32_t type, const KxVECTOR& a, const KxVECTOR& v) {
    switch (type) {
    case 1: return a.x * v.x;
    case 2: return a.y * v.y;
    case 4: return a.z * v.z;
    case 8: return a.x * v.x + a.y * v.y;
    case 16: return a.x * v.x + a.z * v.z;
    case 32: return a.y * v.y + a.z * v.z;
    default: return a.x * v.x + a.y * v.y + a.z * v.z;
    }
}

// Turns an axis along x, y or z to the positive side; true when it was negated.
inline bool kxQdrPositiveAxis(int32_t type, KxVECTOR* a) {
    double c = type == 1 ? a->x : type == 2 ? a->y : type == 4 ? a->z : 0;
    if (c >= 0) return false;
    *a = {-a->x, -a->y, -a->z};
    return true;
}

// The vector a ray-sample channel points to, or null.
inline KxVECTOR* kxQdrChannel(void* sample, int32_t index) {
    if (!sample || !index) return nullptr;
    return *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample) + index);
}

// Memory for a value read from a tag stream: the reader's allocator, else KxAllocMem.
inline void* kxQdrAlloc(int64_t allocator, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (a && a->alloc) return a->alloc(a->userData, size, 0, a);
    return KxAllocMem(size, 0);
}

// After a failed read: a value of our own is freed (an allocator's memory goes with the allocator).
inline void kxQdrDropValue(int64_t allocator, KxTagItem* item) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (!(a && a->alloc)) KxFreeMem(reinterpret_cast<void*>(item->value));
    item->value = 0;
}

// Tag id as a long, then the double or vector the value points to.
inline int64_t kxQdrWriteDouble(int64_t file, const KxTagItem* item) {
    auto* f = reinterpret_cast<void*>(file);
    auto* v = reinterpret_cast<double*>(item->value);
    if (!v) return 0;
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->tag))) &&
           KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, v);
}
inline int64_t kxQdrWriteVector(int64_t file, const KxTagItem* item) {
    auto* f = reinterpret_cast<void*>(file);
    auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
    if (!v) return 0;
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->tag))) && KxVectorWrite(v, f);
}
// Allocates the value, stores its address as the item's value, reads into it.
inline int64_t kxQdrReadDouble(int64_t file, int64_t allocator, KxTagItem* item) {
    auto* v = static_cast<double*>(kxQdrAlloc(allocator, sizeof(double)));
    item->value = reinterpret_cast<intptr_t>(v);
    if (!v) KX_FAIL("kxqdrint", __LINE__, 0, "kxraytr: no memory for tag %u", item->tag);
    *v = 0;
    if (KxSendMsgA3(reinterpret_cast<void*>(file), KxFM_READFLOAT, 0, 0, v)) return 1;
    kxQdrDropValue(allocator, item);
    return 0;
}
inline int64_t kxQdrReadVector(int64_t file, int64_t allocator, KxTagItem* item) {
    auto* v = static_cast<KxVECTOR*>(kxQdrAlloc(allocator, sizeof(KxVECTOR)));
    item->value = reinterpret_cast<intptr_t>(v);
    if (!v) KX_FAIL("kxqdrint", __LINE__, 0, "kxraytr: no memory for tag %u", item->tag);
    *v = {0, 0, 0};
    if (KxVectorRead(v, reinterpret_cast<void*>(file))) return 1;
    kxQdrDropValue(allocator, item);
    return 0;
}
// The render base object's typed tag methods (byte, long, float, vector tags).
inline int64_t kxQdrBaseTag(uint32_t method, int64_t file, int64_t p2, KxTagItem* item) {
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, method, file, p2, item);
}

// Raises the running maximum of class 406's view data blocks.
inline void kxQdrRaiseViewSize(int32_t size) {
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, size, KxTAG_END);
}

// Creates a surface class on 406 (or finds the one this dispatcher made before); null when the id is
// taken by another class or the creation fails.
inline KxClass* kxQdrClass(uint32_t clid, const char* name, KxDispatcher dispatcher, int32_t ownSize) {
    KxClass* cl = KxClassFind(clid);
    if (cl && cl->hdr.dispatcher != dispatcher)
        KX_FAIL("kxqdrint", __LINE__, nullptr, "kxraytr: class %u (%s) is already registered", clid, name);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_SURFACE), clid, dispatcher, ownSize, KxRCA_Name, name, KxRCA_Vendor,
                           "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxqdrint", __LINE__, nullptr, "kxraytr: cannot create class %u with superclass %u", clid,
                KxCLID_SURFACE);
    return cl;
}
