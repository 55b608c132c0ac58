// "Rendering Geometry Item": render-side base of everything with a surface: its mapping list in priority
// order, the shading phases its mappings work in, and the per-point channel data of point-carrying
// subclasses.
#include <cstdio>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"

namespace {

KxClass* frsurfClass = nullptr;
int32_t frsurfPad = 0; // bytes before the data, so that its pointers are 8-byte aligned
int32_t frsurfPhaseIndex = -1;
uint32_t frsurfPhaseBit = 0;
int32_t frsurfLscIndex = 0;
int32_t frsurfTurbidityIndex = 0;

KxStringEntry frsurfTexts[] = {
    {"UnknownChannel", const_cast<char*>("Pointwise object property for unknown channel: "), 0}};
KxStringEntry* frsurfLocale = frsurfTexts;
char frsurfMessage[100];

constexpr int64_t frsurfMaxPoints = int64_t(1) << 22;   // points of a description read from a stream
constexpr int64_t frsurfMaxDoubles = int64_t(1) << 24;  // values of one channel read from a stream

inline KxFrSurfData* frsurfDataOf(void* obj) {
    return reinterpret_cast<KxFrSurfData*>(static_cast<char*>(KxInstData(frsurfClass, obj)) + frsurfPad);
}
inline void* frsurfPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}
inline int64_t frsurfWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
void* frsurfAlloc(KxAllocator* a, uint64_t size, int32_t flags) {
    return a && a->alloc ? a->alloc(a->userData, size, flags, a) : KxAllocMem(size, flags);
}
// Gives a block of frsurfAlloc back; an allocator without a free function keeps it.
void frsurfRelease(KxAllocator* a, void* mem, uint64_t size) {
    if (!mem) return;
    if (!(a && a->alloc))
        KxFreeMem(mem);
    else if (a->free)
        a->free(a->userData, mem, size);
}
const char* frsurfText(int32_t i) {
    return frsurfLocale && frsurfLocale[i].text ? frsurfLocale[i].text : frsurfTexts[i].text;
}
// Doubles per value of a channel class (0 when unknown).
int32_t frsurfElements(uint32_t clid) {
    int32_t n = 0;
    if (!KxClassFind(clid)) return 0;
    KxGetClassAttrs(clid, KxCHCA_SubCount, &n, KxTAG_END); // the channel's element count
    return n;
}

// ---- attributes ----

int64_t frsurfSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRSURFA_PointChannels || item->tag == KxFRSURFA_PointRenderAttrs) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = frsurfWord(item);
    }
    return result;
}

int64_t frsurfGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        double range = -1;
        switch (item->tag) {
        case KxFRSURFA_PointRenderAttrs:
            if (a) *reinterpret_cast<void**>(a) = nullptr;
            continue;
        case KxFRSURFA_MinU:
        case KxFRSURFA_MinV: range = 0.0; break;
        case KxFRSURFA_MaxU:
        case KxFRSURFA_MaxV: range = 1.0; break;
        case KxFRSURFA_Mappings:
            if (a) *reinterpret_cast<KxFrSurfMapNode**>(a) = frsurfDataOf(obj)->mappings;
            continue;
        default: break;
        }
        if (range >= 0) {
            if (a) *reinterpret_cast<double*>(a) = range;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = frsurfWord(item);
    }
    return result;
}

// ---- mappings ----

int32_t frsurfPriority(void* mapping) {
    int32_t pri = 0; // the mapping base answers a 32-bit value
    KxGetAttrs(mapping, KxFRMA_Priority, &pri, KxTAG_END);
    return pri;
}

int64_t frsurfInsertMapping(void* obj, int64_t p1, KxMsgArgs args) {
    KxFrSurfData* d = frsurfDataOf(obj);
    auto* alloc = static_cast<KxAllocator*>(frsurfPtr(p1));
    for (auto* item = static_cast<KxFrSurfMapNode*>(args); item; item = item->next) {
        auto* node = reinterpret_cast<KxFrSurfMapNode*>(
            KxAllocSLNode(alloc, frsurfWord(item->mapping), int32_t(sizeof(KxFrSurfMapNode))));
        if (!node) return 0;
        int32_t pri = frsurfPriority(item->mapping);
        KxFrSurfMapNode** link = &d->mappings;
        while (*link && frsurfPriority((*link)->mapping) > pri) link = &(*link)->next;
        node->next = *link;
        *link = node;
    }
    return 1;
}

uint32_t frsurfPhasesOf(void* mapping) {
    uint32_t phases = 0;
    KxSendMsgA3(mapping, KxFRMM_PHASEQUERY, 0, 0, &phases);
    return phases;
}
const char* frsurfWeakName(void* mapping) {
    const char* name = nullptr;
    KxGetAttrs(mapping, KxFRMA_WeakProperty, &name, KxTAG_END);
    return name;
}

// Drops weak mappings the geometry or a later mapping overrides; builds the phase mask.
int64_t frsurfAllReady(void* obj) {
    KxFrSurfData* d = frsurfDataOf(obj);
    KxFrSurfMapNode** link = &d->mappings;
    while (KxFrSurfMapNode* node = *link) {
        uint32_t phases = frsurfPhasesOf(node->mapping);
        const char* weak = frsurfWeakName(node->mapping);
        bool drop = false;
        if (weak) {
            if ((phases & frsurfPhaseBit) && KxSendMsgA3(obj, KxFRSURFM_CHANNELQUERY, 0, 0, const_cast<char*>(weak)))
                drop = true;
            for (KxFrSurfMapNode* later = node->next; later && !drop; later = later->next) {
                const char* other = frsurfWeakName(later->mapping);
                if (other && std::strcmp(other, weak) == 0 && (frsurfPhasesOf(later->mapping) & phases))
                    drop = true;
            }
        }
        if (drop) {
            *link = node->next; // the node stays with the allocator that made it
            continue;
        }
        d->phaseMask |= phases;
        link = &node->next;
    }
    return frsurfWord(obj);
}

int64_t frsurfEvaluate(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxFrSurfData* d = frsurfDataOf(obj);
    if (p1 < 0 || p1 > 31 || !(d->phaseMask & (1u << p1))) return 0;
    for (KxFrSurfMapNode* n = d->mappings; n; n = n->next) KxSendMsgA3(n->mapping, method, p1, p2, args);
    return 1;
}

int64_t frsurfEnumMapped(void* obj, int64_t p1, KxMsgArgs args) {
    for (KxFrSurfMapNode* n = frsurfDataOf(obj)->mappings; n; n = n->next)
        if (!KxSendMsgA3(n->mapping, KxFRMM_ENUMMAPPEDOBJECTS, p1, 0, args)) return 0;
    return 1;
}

int64_t frsurfChannelQuery(void* obj, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    KxPointRenderAttrs* attrs = nullptr;
    KxGetAttrs(obj, KxFRSURFA_PointRenderAttrs, &attrs, KxTAG_END);
    if (!name || !attrs || !attrs->common || !attrs->common->names) return 0;
    for (int32_t i = 0; i < attrs->common->count; i++)
        if (attrs->common->names[i] && std::strcmp(attrs->common->names[i], name) == 0) return 1;
    return 0;
}

int64_t frsurfClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == frsurfClass) {
        KxAppCloseLocale(nullptr, frsurfTexts, 1);
        frsurfLocale = frsurfTexts;
        frsurfClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- tag stream of the point channel description ----

bool frsurfWriteLong(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
}
bool frsurfWriteWord(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}

bool frsurfWriteVectors(void* f, const KxVECTOR* v, int32_t count) {
    if (!frsurfWriteWord(f, v ? 1 : 0)) return false;
    for (int32_t i = 0; v && i < count; i++)
        if (!KxVectorWrite(&v[i], f)) return false;
    return true;
}

int64_t frsurfWriteDesc(int64_t stream, KxTagItem* item) {
    auto* desc = static_cast<const KxPointChannelDesc*>(frsurfPtr(item->value));
    if (!desc || desc->count <= 0) return 1;
    void* f = frsurfPtr(stream);
    if (!frsurfWriteLong(f, item->tag) || !frsurfWriteLong(f, desc->count) || !frsurfWriteLong(f, desc->pointCount))
        return 0;
    for (int32_t i = 0; i < desc->count; i++)
        if (!frsurfWriteLong(f, desc->types[i])) return 0;
    // Without names an empty array: its count 0.
    if (desc->names ? !KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITESTRINGARRAY, stream, desc->count,
                                        desc->names)
                    : !frsurfWriteLong(f, 0))
        return 0;
    for (int32_t i = 0; i < desc->count; i++) {
        int64_t n = int64_t(frsurfElements(uint32_t(desc->types[i]))) * desc->pointCount;
        for (int64_t k = 0; k < n; k++) {
            double v = desc->values && desc->values[i] ? desc->values[i][k] : 0.0;
            if (!KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v)) return 0;
        }
    }
    if (!frsurfWriteWord(f, desc->wrapMasks ? 1 : 0)) return 0;
    if (desc->wrapMasks && KxSendMsgA3(f, KxFM_FWRITE, desc->count, 1, desc->wrapMasks) != 1) return 0;
    return frsurfWriteVectors(f, desc->wrapOffsets, desc->count) &&
                   frsurfWriteVectors(f, desc->wrapPeriods, desc->count)
               ? 1
               : 0;
}

bool frsurfReadLong(void* f, int64_t* out) {
    int32_t v = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &v)) return false;
    *out = v;
    return true;
}
bool frsurfReadWord(void* f, int64_t* out) {
    int16_t v = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &v)) return false;
    *out = v;
    return true;
}

bool frsurfReadVectors(void* f, KxAllocator* alloc, int32_t count, KxVECTOR** out) {
    int64_t present = 0;
    if (!frsurfReadWord(f, &present)) return false;
    if (!present) return true;
    auto* v = static_cast<KxVECTOR*>(frsurfAlloc(alloc, uint64_t(count) * sizeof(KxVECTOR), 0));
    if (!v) return false;
    *out = v;
    for (int32_t i = 0; i < count; i++)
        if (!KxVectorRead(&v[i], f)) return false;
    return true;
}

bool frsurfReadNames(void* f, KxAllocator* alloc, int32_t count, char*** out) {
    int64_t n = 0;
    if (!frsurfReadLong(f, &n)) return false;
    if (n == 0) return true;
    if (n != count) KX_FAIL("kxfrsurf", 2, false, "Point channel names: %lld for %d channels", (long long)n, count);
    auto** names = static_cast<char**>(frsurfAlloc(alloc, uint64_t(count) * sizeof(char*), KxMEMF_CLEAR));
    if (!names) return false;
    std::memset(names, 0, size_t(count) * sizeof(char*));
    *out = names;
    for (int32_t i = 0; i < count; i++)
        if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRING, frsurfWord(f), frsurfWord(alloc), &names[i]))
            return false;
    return true;
}

// Reads the description; memory from the allocator stays with it, KxAllocMem blocks leak only on
// failure paths of a render without allocator (as every tag reader of a render scene stream).
int64_t frsurfReadDesc(int64_t stream, int64_t p2, KxTagItem* item) {
    void* f = frsurfPtr(stream);
    auto* alloc = static_cast<KxAllocator*>(frsurfPtr(p2));
    auto* desc = static_cast<KxPointChannelDesc*>(frsurfAlloc(alloc, sizeof(KxPointChannelDesc), KxMEMF_CLEAR));
    if (!desc) return 0;
    std::memset(desc, 0, sizeof *desc);
    item->value = frsurfWord(desc);
    int64_t count = 0, points = 0;
    if (!frsurfReadLong(f, &count) || !frsurfReadLong(f, &points)) return 0;
    if (count <= 0 || count > KxRAYSMP_MAXCHANNELS || points < 0 || points > frsurfMaxPoints)
        KX_FAIL("kxfrsurf", 1, 0, "Bad point channel counts %lld, %lld", (long long)count, (long long)points);
    int32_t n = int32_t(count);
    desc->types = static_cast<int32_t*>(frsurfAlloc(alloc, uint64_t(n) * sizeof(int32_t), 0));
    desc->values = static_cast<double**>(frsurfAlloc(alloc, uint64_t(n) * sizeof(double*), KxMEMF_CLEAR));
    if (!desc->types || !desc->values) return 0;
    std::memset(desc->values, 0, size_t(n) * sizeof(double*));
    desc->count = n;
    desc->pointCount = int32_t(points);
    for (int32_t i = 0; i < n; i++) {
        int64_t t = 0;
        if (!frsurfReadLong(f, &t)) return 0;
        desc->types[i] = int32_t(t);
    }
    if (!frsurfReadNames(f, alloc, n, &desc->names)) return 0;
    for (int32_t i = 0; i < n; i++) {
        int64_t elements = frsurfElements(uint32_t(desc->types[i]));
        if (elements <= 0) KX_FAIL("kxfrsurf", 3, 0, "Unknown point channel class %d", desc->types[i]);
        int64_t total = elements * points;
        if (total > frsurfMaxDoubles) KX_FAIL("kxfrsurf", 4, 0, "Too many point channel values");
        auto* v = static_cast<double*>(frsurfAlloc(alloc, uint64_t(total ? total : 1) * sizeof(double), 0));
        if (!v) return 0;
        desc->values[i] = v;
        for (int64_t k = 0; k < total; k++)
            if (!KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &v[k])) return 0;
    }
    int64_t present = 0;
    if (!frsurfReadWord(f, &present)) return 0;
    if (present) {
        auto* masks = static_cast<uint8_t*>(frsurfAlloc(alloc, uint64_t(n), 0));
        if (!masks) return 0;
        desc->wrapMasks = masks;
        if (KxSendMsgA3(f, KxFM_FREAD, n, 1, masks) != 1) return 0;
    }
    if (!frsurfReadVectors(f, alloc, n, &desc->wrapOffsets) || !frsurfReadVectors(f, alloc, n, &desc->wrapPeriods))
        return 0;
    return 1;
}

int64_t frsurfTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxFRSURFA_PointChannels) return KxInheritA3(cl, obj, method, p1, p2, args);
    return method == KxFRBOCM_WRITETAG ? frsurfWriteDesc(p1, item) : frsurfReadDesc(p1, p2, item);
}

int64_t frsurfDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_SET: return frsurfSet(cl, obj, args);
    case KxRM_GET: return frsurfGet(cl, obj, args);
    case KxRCM_CLASSFREE: return frsurfClassFree(cl, obj, p1, p2, args);
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3: return frsurfEvaluate(obj, method, p1, p2, args);
    case KxFROM_ALLREADY: return frsurfAllReady(obj);
    case KxFRHM_INSERTMAPPING: return frsurfInsertMapping(obj, p1, args);
    case KxFRHM_PHASEUSAGEQUERY: return frsurfDataOf(obj)->phaseMask & uint32_t(reinterpret_cast<intptr_t>(args));
    case KxFRHM_ENUMMAPPEDOBJECTS:
    case KxFRSURFM_ENUMMAPPEDOBJECTS: return frsurfEnumMapped(obj, p1, args);
    case KxFRSURFM_CHANNELQUERY: return frsurfChannelQuery(obj, args);
    case KxFRSURFM_ISRENDERCLASS: return 0;
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frsurfTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// ---- point channel routines ----

// What KxInitPointCommonData took, given back when it cannot finish.
void frsurfDropCommon(KxAllocator* alloc, KxPointCommonData* c, int32_t n) {
    uint64_t size = uint64_t(n > 0 ? n : 1) * sizeof(int32_t);
    if (c->names)
        for (int32_t i = 0; i < n; i++)
            if (c->names[i]) frsurfRelease(alloc, c->names[i], std::strlen(c->names[i]) + 1);
    frsurfRelease(alloc, c->names, uint64_t(n > 0 ? n : 1) * sizeof(char*));
    frsurfRelease(alloc, c->indices, size);
    frsurfRelease(alloc, c->elements, size);
    frsurfRelease(alloc, c->types, size);
    c->names = nullptr;
    c->indices = c->elements = c->types = nullptr;
}

} // namespace

KX_API int32_t KxInitPointCommonData(KxAllocator* alloc, const KxPointChannelDesc* desc, KxPointCommonData* c) {
    if (!desc || !c || desc->count < 0) return 0;
    int32_t n = desc->count;
    c->count = n;
    c->channelObject = nullptr;
    c->channelSet = KxPOINTCHANNELS_UNMAPPED;
    uint64_t size = uint64_t(n > 0 ? n : 1) * sizeof(int32_t);
    c->indices = static_cast<int32_t*>(frsurfAlloc(alloc, size, 0));
    c->elements = static_cast<int32_t*>(frsurfAlloc(alloc, size, 0));
    c->types = static_cast<int32_t*>(frsurfAlloc(alloc, size, 0));
    c->names = nullptr;
    auto fail = [&]() {
        frsurfDropCommon(alloc, c, n);
        return 0;
    };
    if (!c->indices || !c->elements || !c->types) return fail();
    if (desc->names) {
        c->names = static_cast<char**>(frsurfAlloc(alloc, uint64_t(n > 0 ? n : 1) * sizeof(char*), 0));
        if (!c->names) return fail();
        for (int32_t i = 0; i < n; i++)
            c->names[i] = nullptr;
        for (int32_t i = 0; i < n; i++) {
            const char* name = desc->names[i];
            if (!name || !*name) continue;
            size_t len = std::strlen(name);
            auto* copy = static_cast<char*>(frsurfAlloc(alloc, len + 1, 0));
            if (!copy) return fail();
            std::memcpy(copy, name, len + 1);
            c->names[i] = copy;
        }
    }
    for (int32_t i = 0; i < n; i++) {
        auto type = uint32_t(desc->types[i]);
        c->types[i] = int32_t(type);
        c->indices[i] = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(type)));
        c->elements[i] = frsurfElements(type);
    }
    return 1;
}

// A record that cannot be finished gives back every block it took.
KX_API KxPointRenderAttrs* KxInitPointRenderAttrs(KxAllocator* alloc, const KxPointChannelDesc* desc) {
    if (!desc || desc->count < 0 || desc->pointCount < 0) return nullptr;
    auto* attrs = static_cast<KxPointRenderAttrs*>(frsurfAlloc(alloc, sizeof(KxPointRenderAttrs), 0));
    if (!attrs) return nullptr;
    int32_t n = desc->count, filled = 0;
    attrs->values = static_cast<double**>(frsurfAlloc(alloc, uint64_t(n > 0 ? n : 1) * sizeof(double*), 0));
    attrs->common = static_cast<KxPointCommonData*>(frsurfAlloc(alloc, sizeof(KxPointCommonData), 0));
    attrs->extra = nullptr;
    bool common = false;
    auto total = [&](int32_t i) {
        return uint64_t(attrs->common->elements[i] > 0 ? attrs->common->elements[i] : 0) *
               uint64_t(desc->pointCount);
    };
    auto fail = [&]() -> KxPointRenderAttrs* {
        for (int32_t i = 0; i < filled; i++)
            frsurfRelease(alloc, attrs->values[i], (total(i) ? total(i) : 1) * sizeof(double));
        if (common) frsurfDropCommon(alloc, attrs->common, n);
        frsurfRelease(alloc, attrs->common, sizeof(KxPointCommonData));
        frsurfRelease(alloc, attrs->values, uint64_t(n > 0 ? n : 1) * sizeof(double*));
        frsurfRelease(alloc, attrs, sizeof(KxPointRenderAttrs));
        return nullptr;
    };
    if (!attrs->values || !attrs->common) return fail();
    if (!KxInitPointCommonData(alloc, desc, attrs->common)) return fail();
    common = true;
    for (int32_t i = 0; i < n; i++) {
        uint64_t t = total(i);
        auto* v = static_cast<double*>(frsurfAlloc(alloc, (t ? t : 1) * sizeof(double), 0));
        if (!v) return fail();
        if (t && desc->values && desc->values[i])
            std::memcpy(v, desc->values[i], t * sizeof(double));
        else if (t)
            std::memset(v, 0, t * sizeof(double));
        attrs->values[i] = v;
        filled = i + 1;
    }
    return attrs;
}

KX_API int32_t MapPointChannels(KxPointCommonData* c, int32_t channelSet, void* channelObject,
                                const char** message) {
    if (!c) return 0;
    if (c->channelSet != KxPOINTCHANNELS_UNMAPPED && c->channelSet == channelSet) return 1;
    bool ok = true;
    if (c->names && channelObject) {
        for (int32_t i = 0; i < c->count; i++) {
            char* name = c->names[i];
            if (!name) continue;
            auto index = int32_t(KxSendMsgA3(channelObject, KxRAYSMPM_NAMETOINDEX, 0, 0, name));
            if (!index) {
                c->indices[i] = frsurfTurbidityIndex;
                std::snprintf(frsurfMessage, sizeof frsurfMessage, "%s%s", frsurfText(0), name);
                if (message) *message = frsurfMessage;
                ok = false;
                continue;
            }
            c->indices[i] = index;
            auto clid = uint32_t(KxSendMsgA3(channelObject, KxRAYSMPM_NAMETOCLID, 0, 0, name));
            int32_t elements = frsurfElements(clid);
            if (elements > 0 && elements < c->elements[i]) c->elements[i] = elements;
        }
    }
    c->channelObject = channelObject;
    c->channelSet = channelSet;
    return ok ? 1 : 0;
}

// The turbidity channel's ray-sample index: the stand-in for unknown point channels.
KX_API int32_t KxFrSurfTurbidityIndex(void) {
    return frsurfTurbidityIndex;
}

KX_API int32_t KxRegisterFrSurfClass(KxApp* app) {
    if (frsurfClass && KxClassFind(KxCLID_FRSURFACE) == frsurfClass) return 1;
    if (!KxRegisterFrHobClass(app) || !KxRegisterRaySampleClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterTurbidityChannelClass(app) || !KxRegisterPhaseSurfaceClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASESURFACE)));
    if (phase < 0 || phase > 31) return 0;
    auto lsc = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                        KxArgWord(KxCLID_LSCCHANNEL)));
    auto turbidity = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                              KxArgWord(KxCLID_TURBIDITYCHANNEL)));
    if (!lsc || !turbidity) return 0;
    // The superclass's data ends 4-byte aligned: pad so that ours, and our subclasses', start 8-byte aligned.
    KxClass* super = KxClassFind(KxCLID_FRHOB);
    int32_t pad = super ? (8 - super->totalSize % 8) % 8 : 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRHOB), KxCLID_FRSURFACE, frsurfDispatcher,
                                pad + int32_t(sizeof(KxFrSurfData)), KxRCA_Name, "Rendering Geometry Item", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frsurfPad = cl->dataOffset % 8 ? 8 - cl->dataOffset % 8 : 0;
    frsurfPhaseIndex = phase;
    frsurfPhaseBit = 1u << phase;
    frsurfLscIndex = lsc;
    frsurfTurbidityIndex = turbidity;
    frsurfClass = cl;
    KxStringEntry* texts = KxAppOpenLocale(app, "kxraytr", "kxfrsurf", frsurfTexts, 1);
    frsurfLocale = texts ? texts : frsurfTexts;
    return 1;
}
