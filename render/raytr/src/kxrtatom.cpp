// kxfratom: render atom, the leaf of the render hierarchy holding one object's surfaces, volume, trims and
// mappings.
#include <cstring>
#include <type_traits>

#include "kx/kxfrengids.h"
#include "kx/kxgeomask.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurfids.h"

namespace {
// Atom flags.
constexpr uint8_t fratomHollow = 0x01;
constexpr uint8_t fratomPaint = 0x02;
constexpr uint8_t fratomCameraInvisible = 0x04;
constexpr uint8_t fratomReflectionInvisible = 0x08;
constexpr uint8_t fratomShadowInvisible = 0x10;
constexpr uint8_t fratomNoShadows = 0x20;
constexpr uint8_t fratomNoPhotons = 0x40;

struct FratomData {
    KxList surfaces;
    void* volume;
    void* partner;
    void* trim;
    KxSLNode* mappings; // descending priority
    uint16_t extFlags;
    uint8_t flags;
    uint8_t invert;
    uint32_t phaseMask;
};
static_assert(std::is_trivially_copyable_v<FratomData>, "instance data is copied byte-wise");

KxClass* fratomClass = nullptr;
KxApp* fratomApp = nullptr;
int32_t fratomSurfacePhase = -1;
uint32_t fratomSurfacePhaseBit = 0;

// The kernel rounds own sizes to four bytes only: the record is placed at the next 8-byte boundary.
inline FratomData* fratomDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(fratomClass, obj));
    return reinterpret_cast<FratomData*>((at + 7) & ~uintptr_t(7));
}
inline void* fratomPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}
inline int64_t fratomWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline KxNode* fratomFirst(KxList* list) {
    return list->head && list->head->succ ? list->head : nullptr;
}
inline KxNode* fratomNext(KxNode* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}
inline void* fratomMapping(const KxSLNode* n) {
    return reinterpret_cast<void*>(n->value);
}

uint8_t fratomFlagOf(uint32_t tag) {
    switch (tag) {
    case KxFRHA_Hollow: return fratomHollow;
    case KxFRHA_Paint: return fratomPaint;
    case KxFRHA_CameraInvisible: return fratomCameraInvisible;
    case KxFRHA_ReflectionInvisible: return fratomReflectionInvisible;
    case KxFRHA_ShadowInvisible: return fratomShadowInvisible;
    case KxFRHA_NoShadows: return fratomNoShadows;
    case KxFRHA_NoPhotons: return fratomNoPhotons;
    default: return 0;
    }
}

bool fratomSetOwn(FratomData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFROA_Invert: d->invert = item->value != 0; return true;
    case KxFRAA_BoolOp: d->partner = fratomPtr(item->value); return true;
    default: break;
    }
    uint8_t bit = fratomFlagOf(item->tag);
    if (!bit) return false;
    if (item->value)
        d->flags |= bit;
    else
        d->flags &= uint8_t(~bit);
    return true;
}

template <class T> void fratomPut(const KxTagItem* item, T value) {
    if (item->value) *reinterpret_cast<T*>(item->value) = value;
}

bool fratomGetOwn(FratomData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFROA_Invert: fratomPut(item, int32_t(d->invert)); return true;
    case KxFRAA_Surfaces: fratomPut(item, &d->surfaces); return true;
    case KxFRAA_BoolOp: fratomPut(item, d->partner); return true;
    case KxFRAA_Mappings: fratomPut(item, d->mappings); return true;
    case KxFRAA_MappingsHead: fratomPut(item, &d->mappings); return true;
    case KxFRAA_Trim: fratomPut(item, d->trim); return true;
    default: break;
    }
    uint8_t bit = fratomFlagOf(item->tag);
    if (!bit || bit == fratomPaint) return false;
    fratomPut(item, int32_t((d->flags & bit) ? 1 : 0));
    return true;
}

// Sends the message to every surface; stops at the first 0 and answers 0, else 1.
int64_t fratomForward(FratomData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxNode* n = fratomFirst(&d->surfaces); n; n = fratomNext(n))
        if (!KxSendMsgA3(n, method, p1, p2, args)) return 0;
    return 1;
}

// A render level of type 1 holding a and then b, or null.
void* fratomIntersection(int64_t alloc, void* a, void* b) {
    void* level = KxAltObjectCreate(KxCLID_FRLEVEL, static_cast<KxAllocator*>(fratomPtr(alloc)), KxFRLA_Type,
                                    1, KxTAG_END);
    if (!level) return nullptr;
    if (!KxSendMsgA3(level, KxFRHM_ADDOBJECT, alloc, 0, a) ||
        !KxSendMsgA3(level, KxFRHM_ADDOBJECT, alloc, 0, b))
        return nullptr;
    return level;
}

// ---- messages ----

int64_t fratomCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = fratomPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FratomData* d = fratomDataOf(created);
    d->volume = nullptr;
    d->flags = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        fratomSetOwn(d, item);
    KxNewList(&d->surfaces);
    return fratomWord(created);
}

int64_t fratomSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? fratomSetOwn(d, item) : fratomGetOwn(d, item);
        if (own) continue;
        if (KxInheritTag(cl, obj, method, item)) result = fratomWord(item);
    }
    return result;
}

int64_t fratomTransform(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    if (d->trim) KxSendMsgA3(d->trim, KxRM_TRANSFORM, p1, p2, args);
    if (!fratomForward(d, KxRM_TRANSFORM, p1, p2, args)) return 0;
    return d->volume ? KxSendMsgA3(d->volume, KxRM_TRANSFORM, p1, p2, args) : 1;
}

int64_t fratomIsInside(void* obj, int64_t p1, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    if (!d->volume) return 0;
    bool inside = KxSendMsgA3(d->volume, KxFROM_ISINSIDE, p1, 0, args) != 0;
    if (d->invert) inside = !inside;
    return inside ? fratomWord(obj) : 0;
}

int64_t fratomTrimCopy(void* obj, int64_t p1) {
    FratomData* d = fratomDataOf(obj);
    void* copy = nullptr;
    int32_t v = 0;
    if (d->volume) {
        copy = fratomPtr(KxSendMsgA3(d->volume, KxFROM_TRIMCOPY, p1, 0, obj));
        KxGetAttrs(d->volume, KxFROA_Invert, &v, KxTAG_END);
    } else {
        copy = KxAltObjectCreate(KxCLID_VEMPTY, static_cast<KxAllocator*>(fratomPtr(p1)), KxTAG_END);
    }
    if (!copy) return 0;
    if (d->invert) v = !v;
    KxSetAttrs(copy, KxFROA_Invert, v, KxTAG_END);
    return fratomWord(copy);
}

int64_t fratomEvaluate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    if (!(d->phaseMask & (1u << (uint32_t(p1) & 31)))) return 0;
    for (KxSLNode* n = d->mappings; n; n = n->next)
        KxSendMsgA3(fratomMapping(n), KxFROM_EVALUATE, p1, p2, args);
    return 1;
}

// Weak property name of a mapping, or null.
const char* fratomWeakName(void* mapping) {
    const char* name = nullptr;
    KxGetAttrs(mapping, KxFRMA_WeakProperty, &name, KxTAG_END);
    return name;
}

uint32_t fratomPhases(void* mapping) {
    uint32_t m = 0;
    KxSendMsgA3(mapping, KxFRMM_PHASEQUERY, 0, 0, &m);
    return m;
}

// Drops weak mappings that the surface or a later mapping provides, and rebuilds the phase mask.
void fratomPruneMappings(FratomData* d) {
    d->phaseMask = 0;
    KxNode* firstSurface = fratomFirst(&d->surfaces);
    KxSLNode** link = &d->mappings;
    while (KxSLNode* n = *link) {
        uint32_t m = fratomPhases(fratomMapping(n));
        const char* name = fratomWeakName(fratomMapping(n));
        bool drop = false;
        if (name) {
            if ((m & fratomSurfacePhaseBit) && firstSurface &&
                KxSendMsgA3(firstSurface, KxFRSURFM_CHANNELQUERY, 0, 0, const_cast<char*>(name)))
                drop = true;
            for (KxSLNode* later = n->next; later && !drop; later = later->next) {
                const char* other = fratomWeakName(fratomMapping(later));
                if (other && strcmp(other, name) == 0 && (fratomPhases(fratomMapping(later)) & m))
                    drop = true;
            }
        }
        if (drop) {
            *link = n->next; // the node's memory stays with the allocator
            continue;
        }
        d->phaseMask |= m;
        link = &n->next;
    }
}

int64_t fratomAllReady(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    fratomPruneMappings(d);
    int64_t all = 1;
    for (KxNode* n = fratomFirst(&d->surfaces); n; n = fratomNext(n))
        if (!KxSendMsgA3(n, KxFROM_ALLREADY, p1, p2, args)) all = 0;
    return all;
}

int64_t fratomEnumerate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ENUMERATE, p1, p2, args)) return 0;
    return fratomForward(fratomDataOf(obj), KxFROM_ENUMERATE, p1, p2, args);
}

int64_t fratomAddObject(void* obj, int64_t p1, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    if (!args) KX_FAIL("kxfratom", 330, 0, "%s", "kxfratom: no volume to add");
    if (!d->volume) {
        d->volume = args;
        return 1;
    }
    void* level = fratomIntersection(p1, d->volume, args);
    if (!level) return 0;
    d->volume = level;
    return 1;
}

int64_t fratomBoolOp(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    int64_t w = p2 & 0xffffffff;
    if (d->flags & fratomHollow) w |= 0x001;
    if (d->flags & fratomCameraInvisible) w |= 0x010;
    if (d->flags & fratomReflectionInvisible) w |= 0x020;
    if (d->flags & fratomShadowInvisible) w |= 0x040;
    if (d->flags & fratomNoShadows)
        w |= 0x080;
    else if (w & 0x080)
        d->flags |= fratomNoShadows;
    if (d->flags & fratomNoPhotons)
        w |= 0x100;
    else if (w & 0x100)
        d->flags |= fratomNoPhotons;
    if (d->invert && (w & 0x002)) w ^= 0x004;
    if (args && ((d->flags & fratomPaint) || (w & 0x008))) {
        KxTagItem copyTag[] = {{KxFRHA_MakeTrimCopy, 0, 1}, {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(obj, KxFRHM_ADDTRIM, p1, fratomWord(args), copyTag)) return 0;
    } else {
        d->partner = args;
    }
    if (w == 0 && !args) return fratomWord(obj);
    return fratomForward(d, KxFRHM_BOOLOP, p1, w, args);
}

// A trim in the surfaces' parameter space: every surface gets it, all but the last a copy.
int64_t fratomAddUVTrim(FratomData* d, int64_t p1, int64_t trim, KxTagItem* tags) {
    int64_t lastCopy = KxTagVal(tags, KxFRHA_MakeTrimCopy, 0) & 0xffffffff;
    for (KxNode* n = fratomFirst(&d->surfaces); n; n = fratomNext(n)) {
        int64_t c = fratomNext(n) ? 1 : lastCopy;
        KxTagItem sent[] = {
            {KxFRHA_MakeTrimCopy, 0, c}, {KxTAG_MORE, 0, fratomWord(tags)}, {KxTAG_END, 0, 0}};
        if (!tags) sent[1].tag = KxTAG_END;
        if (!KxSendMsgA3(n, KxFRHM_ADDTRIM, p1, trim, sent)) return 0;
    }
    return 1;
}

int64_t fratomAddTrim(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    auto* tags = static_cast<KxTagItem*>(args);
    void* trim = fratomPtr(p2);
    if (!trim) KX_FAIL("kxfratom", 380, 0, "%s", "kxfratom: no trim object");
    if (tags && int32_t(KxTagVal(tags, KxFRHA_UVTrim, 0))) return fratomAddUVTrim(d, p1, p2, tags);
    if (tags && int32_t(KxTagVal(tags, KxFRHA_MakeTrimCopy, 0))) {
        trim = fratomPtr(KxSendMsgA3(trim, KxFROM_TRIMCOPY, p1, 0, trim));
        if (!trim) return 0;
    }
    if (tags && int32_t(KxTagVal(tags, KxFROA_Invert, 0))) KxSetAttrs(trim, KxFROA_Invert, 1, KxTAG_END);
    if (!d->trim) {
        d->trim = trim;
        return 1;
    }
    void* level = fratomIntersection(p1, d->trim, trim);
    if (!level) return 0;
    d->trim = level;
    return 1;
}

int64_t fratomInsertMapping(void* obj, int64_t p1, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    auto* alloc = static_cast<KxAllocator*>(fratomPtr(p1));
    for (auto* given = static_cast<KxSLNode*>(args); given; given = given->next) {
        KxSLNode* node = KxAllocSLNode(alloc, given->value, int32_t(sizeof(KxSLNode)));
        if (!node) return 0;
        node->next = nullptr;
        int32_t pri = 0;
        KxGetAttrs(fratomMapping(node), KxFRMA_Priority, &pri, KxTAG_END);
        KxSLNode** link = &d->mappings;
        while (*link) {
            int32_t other = 0;
            KxGetAttrs(fratomMapping(*link), KxFRMA_Priority, &other, KxTAG_END);
            if (other <= pri) break;
            link = &(*link)->next;
        }
        node->next = *link;
        *link = node;
    }
    return 1;
}

int64_t fratomEnumMapped(void* obj, int64_t p1, KxMsgArgs args) {
    for (KxSLNode* n = fratomDataOf(obj)->mappings; n; n = n->next)
        if (!KxSendMsgA3(fratomMapping(n), KxFRMM_ENUMMAPPEDOBJECTS, p1, 0, args)) return 0;
    return 1;
}

int64_t fratomInsertSurface(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxfratom", 430, 0, "%s", "kxfratom: no surface to insert");
    KxAddTail(&fratomDataOf(obj)->surfaces, args);
    return 1;
}

int64_t fratomFindMaterialAtom(void* obj, int64_t p1, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    if (d->trim && !KxSendMsgA3(d->trim, KxFROM_ISINSIDE, p1, 0, args)) return 0;
    if (d->partner) return KxSendMsgA3(d->partner, KxFRHM_FINDINSIDE, p1, 0, args);
    return fratomWord(obj);
}

int64_t fratomChannelLink(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FratomData* d = fratomDataOf(obj);
    int64_t all = 1;
    for (KxNode* n = fratomFirst(&d->surfaces); n; n = fratomNext(n))
        if (!KxSendMsgA3(n, KxFRBOM_CHANNELLINK, p1, p2, args)) all = 0;
    if (d->volume && !KxSendMsgA3(d->volume, KxFRBOM_CHANNELLINK, p1, p2, args)) all = 0;
    return all;
}

bool fratomIsObject(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
}

int64_t fratomDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return fratomCreate(cl, obj, p1, p2, args);
    if (!fratomIsObject(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    FratomData* d = fratomDataOf(obj);
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return fratomSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return fratomTransform(obj, p1, p2, args);
    case KxFROM_ISINSIDE:
    case KxFRHM_FINDINSIDE: return fratomIsInside(obj, p1, args);
    case KxFROM_TRIMCOPY: return fratomTrimCopy(obj, p1);
    case KxFROM_EVALUATE: return fratomEvaluate(obj, p1, p2, args);
    case KxFROM_ALLREADY: return fratomAllReady(obj, p1, p2, args);
    case KxFROM_ENUMERATE: return fratomEnumerate(cl, obj, p1, p2, args);
    case KxFRHM_ADDOBJECT: return fratomAddObject(obj, p1, args);
    case KxFRHM_BOOLOP: return fratomBoolOp(obj, p1, p2, args);
    case KxFRHM_ADDTRIM: return fratomAddTrim(obj, p1, p2, args);
    case KxFRHM_INSERTMAPPING: return fratomInsertMapping(obj, p1, args);
    case KxFRHM_PHASEUSAGEQUERY: return int64_t(d->phaseMask & uint32_t(reinterpret_cast<uintptr_t>(args)));
    case KxFRHM_ENUMMAPPEDOBJECTS:
    case KxFRAM_ENUMMAPPEDOBJECTS: return fratomEnumMapped(obj, p1, args);
    case KxFRHM_CAMERAINFO:
    case KxFRHM_FORCECONCAVE: return fratomForward(d, method, p1, p2, args);
    case KxFRAM_INSERTSURFACE: return fratomInsertSurface(obj, args);
    case KxFRAM_FINDMATERIALATOM: return fratomFindMaterialAtom(obj, p1, args);
    case KxFRAM_NOSHADOWS: return d->flags & fratomNoShadows;
    case KxFRAM_GETEXTFLAGS: return d->extFlags;
    case KxFRAM_SETEXTFLAGS: d->extFlags = uint16_t(reinterpret_cast<uintptr_t>(args)); return 1;
    case KxFRBOM_CHANNELLINK: return fratomChannelLink(obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFrAtomClass(KxApp* app) {
    if (fratomClass && KxClassFind(KxCLID_FRATOM) == fratomClass) return 1;
    fratomApp = app;
    if (!KxRegisterFrHobClass(app) || !KxRegisterFrLevelClass(app) || !KxRegisterVolumeEmptyClass(app) ||
        !KxRegisterPhaseSurfaceClass(app))
        return 0;
    auto index = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(int64_t(KxCLID_PHASESURFACE))));
    if (index < 0) KX_FAIL("kxfratom", 520, 0, "kxfratom: phase %u cannot be installed", KxCLID_PHASESURFACE);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_FRHOB), KxCLID_FRATOM, fratomDispatcher, int32_t(sizeof(FratomData) + 8),
                      KxRCA_Name, "kxfratom", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    fratomSurfacePhase = index;
    fratomSurfacePhaseBit = 1u << (uint32_t(index) & 31);
    fratomClass = cl;
    return 1;
}
