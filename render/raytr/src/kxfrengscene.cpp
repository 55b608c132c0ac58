// kxfreng scene construction: begin and end messages build the render world on six stacks.
#include <cstring>
#include <initializer_list>

#include "kx/kxfrlsids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kxfrengint.h"

namespace kxfrengint {
namespace {

constexpr int32_t sceneMaxClassTags = 10;

struct SceneClassTag {
    KxNode node;
    uint32_t clid;
    KxTagItem tags[sceneMaxClassTags + 1];
};

struct SceneNamedBlock {
    KxNode node;
    char* name;
    void* data;
    int32_t size;
};

struct SceneLinkTarget {
    KxNode node;
    void* target;
    int32_t id;
};

struct ScenePointArray {
    KxNode node;
    KxVECTOR* points;
    int32_t count;
};

struct SceneSurfaceNode {
    KxNode node;
    void* surface;
};

inline int64_t sceneWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

void* scenePoolAlloc(FrengData* d, uint64_t size) {
    if (!d->alloc.alloc) return nullptr;
    return d->alloc.alloc(d->alloc.userData, size, KxMEMF_CLEAR, &d->alloc);
}

void* sceneCreate(void* engine, FrengData* d, uint32_t clid, KxMsgArgs tags) {
    return KxAltObjectCreateA2(clid, sceneWord(&d->alloc), sceneWord(engine), tags);
}

FrengStackEntry* sceneTop(KxList* stack) {
    return frengListEmpty(stack) ? nullptr : reinterpret_cast<FrengStackEntry*>(stack->head);
}

FrengTransform* sceneTopTransform(FrengData* d) {
    return frengListEmpty(&d->transformStack) ? nullptr : reinterpret_cast<FrengTransform*>(d->transformStack.head);
}

void sceneApplyTransform(FrengData* d, void* obj) {
    if (FrengTransform* t = sceneTopTransform(d)) KxSendMsgA3(obj, KxRM_TRANSFORM, 0, 0, &t->matrix);
}

FrengStackEntry* sceneNewEntry(void* obj) {
    auto* e = static_cast<FrengStackEntry*>(KxAllocMem(sizeof(FrengStackEntry), KxMEMF_CLEAR));
    if (!e) return nullptr;
    e->object = obj;
    KxNewList(&e->lights);
    KxNewList(&e->trims);
    return e;
}

FrengLibrary* sceneFindLibrary(FrengData* d, uint32_t clid) {
    for (KxList* l : {d->sharedLibraries, &d->ownLibraries}) {
        if (!l) continue;
        for (KxNode* n = l->head; n && n->succ; n = n->succ)
            if (reinterpret_cast<FrengLibrary*>(n)->clid == clid) return reinterpret_cast<FrengLibrary*>(n);
    }
    return nullptr;
}

void sceneReportLibraryEntry(const FrengStackEntry* e) {
    const char* name = nullptr;
    KxGetAttrs(e->object, KxRA_Name, &name, KxTAG_END);
    KxErrPos("kxfreng", 1150);
    Kx_Error(frengText(FrengExactLibHierError), e->libraryClass, name ? name : "",
             int32_t(static_cast<KxObjectHeader*>(e->object)->clid));
}

KxList* sceneLights(FrengData* d) {
    if (!d->lights) {
        d->lights = static_cast<KxList*>(scenePoolAlloc(d, sizeof(KxList)));
        if (d->lights) KxNewList(d->lights);
    }
    return d->lights;
}

// ---- levels, surfaces, volumes ----

// Places a new level, volume or surface in the open hierarchy. False fails the message.
bool scenePlace(FrengData* d, void* obj, bool surface) {
    if (FrengStackEntry* m = sceneTop(&d->mappingStack))
        return KxSendMsgA3(m->object, KxFRHM_ADDOBJECT, sceneWord(&d->alloc), 0, obj) != 0;
    FrengStackEntry* level = sceneTop(&d->levelStack);
    if (level && surface) {
        if (!KxSendMsgA3(level->object, KxFRAM_INSERTSURFACE, 0, 0, obj)) return false;
        KxSetAttrs(obj, KxFRHA_Parent, level->object, KxTAG_END);
        if (KxObjectIsOfKind(obj, KxCLID_SURFACE)) {
            if (d->rayTracer && !KxSendMsgA3(d->rayTracer, KxREM_INSERT, 0, 0, obj)) return false;
        } else {
            for (KxNode* n = d->systems.head; n && n->succ; n = n->succ) {
                uint32_t sysClass = reinterpret_cast<KxObjectHeader*>(n)->clid;
                if (!KxSendMsgA3(obj, KxFRSURFM_ISRENDERCLASS, 0, 0, KxArgWord(sysClass))) continue;
                if (!KxSendMsgA3(n, KxREM_INSERT, 0, 0, obj)) return false;
            }
        }
        if (d->trimLevel > 0) {
            auto* sn = static_cast<SceneSurfaceNode*>(KxAllocMem(sizeof(SceneSurfaceNode), KxMEMF_CLEAR));
            if (!sn) return false;
            sn->surface = obj;
            KxAddHead(&d->trimLevelSurfaces, sn);
        }
        return true;
    }
    if (level) return KxSendMsgA3(level->object, KxFRHM_ADDOBJECT, sceneWord(&d->alloc), 0, obj) != 0;
    if (!d->world) d->world = obj;
    return true;
}

int64_t sceneBeginLevel(void* engine, FrengData* d, uint32_t clid, KxMsgArgs tags, bool surface) {
    FrengStackEntry* e = sceneNewEntry(nullptr);
    if (!e) return 0;
    KxTagItem surfTags[] = {{KxFRSURFA_CacheIndexCount, 0, d->indexCount},
                            {KxTAG_MORE, 0, sceneWord(tags)},
                            {KxTAG_END, 0, 0}};
    void* obj = sceneCreate(engine, d, clid, surface ? surfTags : tags);
    if (!obj) {
        KxFreeMem(e);
        return 0;
    }
    sceneApplyTransform(d, obj);
    if (!scenePlace(d, obj, surface)) {
        KxFreeMem(e);
        return 0;
    }
    e->object = obj;
    KxAddHead(&d->levelStack, e);
    return sceneWord(obj);
}

struct SceneTrimBox {
    KxVECTOR bmin, bmax;
    int64_t optimize;
};

SceneTrimBox sceneTrimBox(void* trim) {
    SceneTrimBox b{};
    b.optimize = KxSendMsgA3(trim, KxFROM_BBOX, sceneWord(&b.bmin), 0, &b.bmax);
    return b;
}

bool sceneAddTrim(FrengData* d, void* target, void* trim, const SceneTrimBox& b, int32_t makeCopy, bool withCopyTag) {
    KxTagItem tags[] = {{KxFRHA_UVTrim, 0, 1},
                        {KxFRHA_OptimizeDimensions, 0, b.optimize},
                        {KxFRHA_BBoxMin, 0, sceneWord(&b.bmin)},
                        {KxFRHA_BBoxMax, 0, sceneWord(&b.bmax)},
                        {withCopyTag ? KxFRHA_MakeTrimCopy : KxTAG_END, 0, makeCopy},
                        {KxTAG_END, 0, 0}};
    return KxSendMsgA3(target, KxFRHM_ADDTRIM, sceneWord(&d->alloc), sceneWord(trim), tags) != 0;
}

int64_t sceneEndLevel(FrengData* d) {
    auto* e = static_cast<FrengStackEntry*>(KxRemHead(&d->levelStack));
    if (!e) {
        frengReport(1210, FrengHierarchyError);
        return 0;
    }
    bool ok = true;
    if (e->mappings && !KxSendMsgA3(e->object, KxFRHM_INSERTMAPPING, sceneWord(&d->alloc), 0, e->mappings)) ok = false;
    while (ok) {
        void* light = KxRemHead(&e->lights);
        if (!light) break;
        if (e->mappings && !KxSendMsgA3(light, KxFRLSM_ADDMAPPINGS, sceneWord(&d->alloc), 0, e->mappings)) ok = false;
        if (KxList* lights = sceneLights(d)) KxAddHead(lights, light);
    }
    while (ok) {
        void* trim = KxRemHead(&e->trims);
        if (!trim) break;
        if (!sceneAddTrim(d, e->object, trim, sceneTrimBox(trim), 0, false)) ok = false;
    }
    if (ok && d->trimLevel == 0 && KxObjectIsOfKind(e->object, KxCLID_FRHOB))
        KxSendMsgA3(e->object, KxFRHM_END, 0, 0, nullptr);
    KxFreeMem(e);
    return ok ? 1 : 0;
}

// ---- trims ----

int64_t sceneBeginTrim(void* engine, FrengData* d, uint32_t clid, KxMsgArgs tags) {
    FrengStackEntry* e = sceneNewEntry(nullptr);
    if (!e) return 0;
    void* trim = sceneCreate(engine, d, clid, tags);
    if (!trim) {
        KxFreeMem(e);
        return 0;
    }
    if (FrengStackEntry* open = sceneTop(&d->trimStack)) {
        if (!KxSendMsgA3(open->object, KxFRHM_ADDOBJECT, sceneWord(&d->alloc), 0, trim)) {
            KxFreeMem(e);
            return 0;
        }
    } else if (d->trimLevel > 0) {
        KxAddHead(&d->trimLevelTrims, trim);
    } else if (FrengStackEntry* level = sceneTop(&d->levelStack)) {
        KxAddHead(&level->trims, trim);
    } else {
        frengReport(1260, FrengHierarchyError);
    }
    e->object = trim;
    KxAddHead(&d->trimStack, e);
    return sceneWord(trim);
}

int64_t sceneEndTrim(FrengData* d) {
    void* e = KxRemHead(&d->trimStack);
    if (!e) {
        frengReport(1270, FrengTrimHierarchyError);
        return 0;
    }
    KxFreeMem(e);
    return 1;
}

int64_t sceneEndTrimLevel(FrengData* d) {
    bool ok = true;
    while (void* trim = KxRemHead(&d->trimLevelTrims)) {
        SceneTrimBox box = sceneTrimBox(trim);
        for (KxNode* n = d->trimLevelSurfaces.head; ok && n && n->succ; n = n->succ) {
            bool more = n->succ->succ != nullptr;
            if (!sceneAddTrim(d, reinterpret_cast<SceneSurfaceNode*>(n)->surface, trim, box, more ? 1 : 0, true))
                ok = false;
        }
    }
    while (auto* sn = static_cast<SceneSurfaceNode*>(KxRemHead(&d->trimLevelSurfaces))) {
        KxSendMsgA3(sn->surface, KxFRHM_END, 0, 0, nullptr);
        KxFreeMem(sn);
    }
    if (d->trimLevel > 0) d->trimLevel--;
    return ok ? 1 : 0;
}

// ---- lights and mappings ----

int64_t sceneBeginLight(void* engine, FrengData* d, uint32_t clid, KxMsgArgs tags) {
    FrengStackEntry* e = sceneNewEntry(nullptr);
    if (!e) return 0;
    void* light = sceneCreate(engine, d, clid, tags);
    if (!light) {
        KxFreeMem(e);
        return 0;
    }
    sceneApplyTransform(d, light);
    if (FrengStackEntry* level = sceneTop(&d->levelStack))
        KxAddHead(&level->lights, light);
    else
        frengReport(1330, FrengHierarchyError);
    e->object = light;
    KxAddHead(&d->lightStack, e);
    return sceneWord(light);
}

int64_t sceneEndLight(FrengData* d) {
    auto* e = static_cast<FrengStackEntry*>(KxRemHead(&d->lightStack));
    if (!e) {
        frengReport(1340, FrengLightHierarchyError);
        return 1;
    }
    int64_t r = 1;
    if (e->mappings && !KxSendMsgA3(e->object, KxFRLSM_ADDMAPPINGS, sceneWord(&d->alloc), 0, e->mappings)) r = 0;
    KxFreeMem(e);
    return r;
}

int64_t sceneBeginMapping(void* engine, FrengData* d, uint32_t clid, KxMsgArgs tags) {
    FrengStackEntry* e = sceneNewEntry(nullptr);
    if (!e) return 0;
    void* mapping = sceneCreate(engine, d, clid, tags);
    if (!mapping) {
        KxFreeMem(e);
        return 0;
    }
    sceneApplyTransform(d, mapping);
    if (FrengStackEntry* open = sceneTop(&d->mappingStack)) {
        if (!KxSendMsgA3(open->object, KxFRHM_ADDOBJECT, sceneWord(&d->alloc), 0, mapping)) {
            KxFreeMem(e);
            return 0;
        }
    } else {
        int32_t autoLink = 0, srcBase = 0;
        KxGetAttrs(mapping, KxFRMA_AutoLink, &autoLink, KxFRMA_SrcBaseClass, &srcBase, KxTAG_END);
        if (autoLink) {
            FrengStackEntry* owner = sceneTop(&d->lightStack);
            if (!owner) owner = sceneTop(&d->levelStack);
            if (!owner) {
                frengReport(1380, FrengHierarchyError);
            } else if (auto* sl = static_cast<FrengSLNode*>(scenePoolAlloc(d, sizeof(FrengSLNode)))) {
                sl->value = mapping;
                sl->next = static_cast<FrengSLNode*>(owner->mappings);
                owner->mappings = sl;
            }
        }
        if (FrengLibrary* lib = sceneFindLibrary(d, srcBase ? uint32_t(srcBase) : KxCLID_FRMATBASE))
            KxAddHead(&lib->mappings, mapping);
    }
    e->object = mapping;
    KxAddHead(&d->mappingStack, e);
    return sceneWord(mapping);
}

int64_t sceneEndMapping(FrengData* d) {
    auto* e = static_cast<FrengStackEntry*>(KxRemHead(&d->mappingStack));
    if (!e) {
        frengReport(1410, FrengMapHierarchyError);
        return 0;
    }
    KxSendMsgA3(e->object, KxFRHM_END, 0, 0, nullptr);
    KxFreeMem(e);
    return 1;
}

// ---- libraries ----

int64_t sceneBeginLibrary(void* engine, FrengData* d, uint32_t clid) {
    d->changeFlags |= FRENG_CH_LIBRARY;
    if (!frengEndSharing(d)) return 0;
    FrengLibrary* lib = sceneFindLibrary(d, clid);
    if (!lib) return 0;
    // Open library objects of this library would outlive their deletion.
    bool reported = false;
    for (KxNode* n = d->libObjectStack.head; n && n->succ;) {
        KxNode* next = n->succ;
        auto* e = reinterpret_cast<FrengStackEntry*>(n);
        if (uint32_t(e->libraryClass) == clid) {
            if (!reported) frengReport(1450, FrengLibHierarchyError);
            reported = true;
            KxRemove(e);
            KxFreeMem(e);
        }
        n = next;
    }
    while (void* o = KxRemHead(&lib->objects))
        KxObjectDelete(o);
    lib->changed = 1;
    return sceneWord(lib);
}

int64_t sceneBeginLibObject(void* engine, FrengData* d, uint32_t clid, int32_t libClass, KxMsgArgs tags) {
    FrengStackEntry* e = sceneNewEntry(nullptr);
    if (!e) return 0;
    void* obj = KxObjectCreate(clid, KxFRLOA_CancelIndicator, &d->cancel, KxFRLOA_RenderEngine, engine, KxTAG_MORE,
                               tags);
    if (!obj) {
        KxFreeMem(e);
        return 0;
    }
    e->object = obj;
    e->libraryClass = libClass;
    for (KxNode* n = d->classTags.head; n && n->succ; n = n->succ) {
        auto* ct = reinterpret_cast<SceneClassTag*>(n);
        if (KxObjectIsOfKind(obj, ct->clid)) KxSetAttrsA(obj, ct->tags);
    }
    FrengStackEntry* open = sceneTop(&d->libObjectStack);
    if (open && open->libraryClass == libClass) {
        if (!KxSendMsgA3(open->object, KxFRLOM_INSERT, 0, 0, obj)) {
            KxFreeMem(e);
            return 0;
        }
    } else if (FrengLibrary* lib = sceneFindLibrary(d, uint32_t(libClass))) {
        lib->changed = 1;
        KxAddHead(&lib->objects, obj);
    }
    KxAddHead(&d->libObjectStack, e);
    return sceneWord(obj);
}

int64_t sceneEndLibObject(FrengData* d) {
    auto* e = static_cast<FrengStackEntry*>(KxRemHead(&d->libObjectStack));
    if (!e) {
        frengReport(1520, FrengLibHierarchyError);
        return 1;
    }
    int64_t r = KxSendMsgA3(e->object, KxFRLOM_END, 0, 0, nullptr) ? 1 : 0;
    KxFreeMem(e);
    return r;
}

// ---- transforms ----

int64_t sceneBeginTransform(FrengData* d, const KxMATRIX* m) {
    if (!m) return 0;
    auto* t = static_cast<FrengTransform*>(KxAllocMem(sizeof(FrengTransform), KxMEMF_CLEAR));
    if (!t) return 0;
    if (FrengTransform* top = sceneTopTransform(d))
        KxMxConcat(&t->matrix, &top->matrix, m);
    else
        t->matrix = *m;
    KxAddHead(&d->transformStack, t);
    return sceneWord(t);
}

int64_t sceneEndTransform(FrengData* d) {
    void* t = KxRemHead(&d->transformStack);
    if (!t) {
        frengReport(1570, FrengTransfHierarchyError);
        return 0;
    }
    KxFreeMem(t);
    return 1;
}

int64_t sceneGetTransform(FrengData* d, KxMATRIX* m) {
    if (!m) return 0;
    FrengTransform* top = sceneTopTransform(d);
    if (!top) {
        KxMxIdentity(m);
        return 0;
    }
    *m = top->matrix;
    return 1;
}

// ---- world ----

// Drops the level, mapping, light and trim entries and the trim-level lists, which refer to
// objects of the pool.
void sceneDropWorldEntries(FrengData* d) {
    for (KxList* l : {&d->levelStack, &d->mappingStack, &d->trimStack, &d->lightStack, &d->trimLevelSurfaces})
        while (void* n = KxRemHead(l))
            KxFreeMem(n);
    KxNewList(&d->trimLevelTrims);
    d->trimLevel = 0;
}

int64_t sceneBeginWorld(void* engine, FrengData* d) {
    if (!frengListEmpty(&d->levelStack)) frengReport(1610, FrengHierarchyError);
    if (!frengListEmpty(&d->mappingStack)) frengReport(1611, FrengMapHierarchyError);
    if (!frengListEmpty(&d->lightStack)) frengReport(1612, FrengLightHierarchyError);
    if (!frengListEmpty(&d->trimStack) || d->trimLevel > 0) frengReport(1613, FrengTrimHierarchyError);
    sceneDropWorldEntries(d);
    if (d->currentCameraDefined == 1) d->currentCameraDefined = 0;
    if (d->pool) KxSendMsgA3(d->pool, KxREMM_FREE, 0, 0, nullptr);
    d->changeFlags |= FRENG_CH_WORLD;
    for (KxList* l : {&d->ownLibraries, d->sharing ? nullptr : d->sharedLibraries}) {
        if (!l) continue;
        for (KxNode* n = l->head; n && n->succ; n = n->succ) {
            auto* lib = reinterpret_cast<FrengLibrary*>(n);
            if (lib->pool) KxSendMsgA3(lib->pool, KxREMM_FREE, 0, 0, nullptr);
            KxNewList(&lib->mappings);
        }
    }
    d->lights = nullptr;
    sceneLights(d);
    KxNewList(&d->pointArrays);
    KxNewList(&d->linkTargets);
    frengFreeNamedBlocks(d);
    d->world = nullptr;
    if (!frengEndSharing(d)) return 0;
    int64_t ok = 1;
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, KxREM_ENDWORLD, 0, 0, nullptr)) ok = 0;
    if (!ok) return 0;
    return sceneBeginLevel(engine, d, KxCLID_FRLEVEL, nullptr, false);
}

int64_t sceneEndWorld(void* engine, FrengData* d) {
    if (!sceneEndLevel(d)) return 0;
    frengHierarchyCheck(d);
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, KxREM_BEGINWORLD, 0, 0, d->world)) return 0;
    if (d->world) return KxSendMsgA3(d->world, KxFRHM_BOOLOP, sceneWord(&d->alloc), 0, nullptr);
    frengFreeNamedBlocks(d);
    return sceneWord(engine);
}

int64_t sceneAddPhotonMap(void* engine, FrengData* d, uint32_t clid, KxMsgArgs tags) {
    void* map = sceneCreate(engine, d, clid, tags);
    if (!map) return 0;
    if (d->sharedTransformState != 0) KxSendMsgA3(map, KxRM_TRANSFORM, 0, 0, &d->sharedTransform);
    if (KxList* lights = sceneLights(d)) KxAddHead(lights, map);
    return sceneWord(map);
}

// ---- auxiliary records ----

int64_t sceneInstallClassTag(void* engine, FrengData* d, uint32_t clid, KxMsgArgs args) {
    auto* rec = static_cast<SceneClassTag*>(KxAllocMem(sizeof(SceneClassTag), KxMEMF_CLEAR));
    if (!rec) return 0;
    rec->clid = clid;
    int32_t n = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (n == sceneMaxClassTags) {
            KxErrPos("kxfreng", 1700);
            Kx_Error(frengText(FrengTooManyClassTags), sceneMaxClassTags);
            break;
        }
        rec->tags[n++] = *item;
    }
    KxAddTail(&d->classTags, rec);
    return sceneWord(engine);
}

int64_t scenePointArray(FrengData* d, int64_t count, const KxVECTOR* points) {
    if (count <= 0 || !points || count > INT32_MAX / int64_t(sizeof(KxVECTOR))) return 0;
    auto* rec = static_cast<ScenePointArray*>(scenePoolAlloc(d, sizeof(ScenePointArray)));
    auto* copy = static_cast<KxVECTOR*>(scenePoolAlloc(d, sizeof(KxVECTOR) * uint64_t(count)));
    if (!rec || !copy) return 0;
    std::memcpy(copy, points, sizeof(KxVECTOR) * size_t(count));
    if (FrengTransform* t = sceneTopTransform(d))
        for (int64_t i = 0; i < count; i++)
            KxMxTransform(&copy[i], &t->matrix, &points[i]);
    rec->points = copy;
    rec->count = int32_t(count);
    KxAddHead(&d->pointArrays, rec);
    return sceneWord(copy);
}

int64_t sceneAddString(FrengData* d, int64_t size, const void* data, const char* name) {
    if (!name || size < 0 || size > INT32_MAX || (size > 0 && !data)) return 0;
    auto* b = static_cast<SceneNamedBlock*>(KxAllocMem(sizeof(SceneNamedBlock), KxMEMF_CLEAR));
    if (!b) return 0;
    b->name = KxStrDup(name);
    b->data = KxAllocMem(uint64_t(size), 0);
    if (!b->name || !b->data) {
        KxStrFree(b->name);
        KxFreeMem(b->data);
        KxFreeMem(b);
        return 0;
    }
    if (size > 0) std::memcpy(b->data, data, size_t(size));
    b->size = int32_t(size);
    KxAddHead(&d->namedBlocks, b);
    return sceneWord(b);
}

int64_t sceneFindString(FrengData* d, const char* name) {
    if (!name) return 0;
    for (KxNode* n = d->namedBlocks.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<SceneNamedBlock*>(n);
        if (std::strcmp(b->name, name) == 0) return sceneWord(b->data);
    }
    return 0;
}

int64_t sceneAddLinkTarget(FrengData* d, int32_t id, void* target) {
    auto* rec = static_cast<SceneLinkTarget*>(scenePoolAlloc(d, sizeof(SceneLinkTarget)));
    if (!rec) return 0;
    rec->id = id;
    rec->target = target;
    KxAddHead(&d->linkTargets, rec);
    return sceneWord(rec);
}

int64_t sceneFindLinkTarget(FrengData* d, int32_t id) {
    for (KxNode* n = d->linkTargets.head; n && n->succ; n = n->succ)
        if (reinterpret_cast<SceneLinkTarget*>(n)->id == id) return sceneWord(reinterpret_cast<SceneLinkTarget*>(n)->target);
    return 0;
}

void* sceneFindParentIn(void* level, void* obj, int32_t depth) {
    if (depth > 10000 || !KxObjectIsOfKind(level, KxCLID_FRLEVEL)) return nullptr;
    KxList* children = nullptr;
    KxGetAttrs(level, KxFRLA_SubObjects, &children, KxTAG_END);
    if (!children) return nullptr;
    for (KxNode* n = children->head; n && n->succ; n = n->succ) {
        if (n == obj) return level;
        if (void* found = sceneFindParentIn(n, obj, depth + 1)) return found;
    }
    return nullptr;
}
} // namespace

// ---- shared with the class file ----

void* frengCurrentObject(FrengData* d) {
    FrengStackEntry* e = sceneTop(&d->levelStack);
    return e ? e->object : nullptr;
}

void frengResetStacks(FrengData* d) {
    for (KxList* l : {&d->transformStack, &d->libObjectStack})
        while (void* n = KxRemHead(l))
            KxFreeMem(n);
    sceneDropWorldEntries(d);
}

void frengHierarchyCheck(FrengData* d) {
    if (!frengListEmpty(&d->transformStack)) frengReport(1800, FrengTransfHierarchyError);
    if (!frengListEmpty(&d->levelStack)) frengReport(1801, FrengHierarchyError);
    if (!frengListEmpty(&d->mappingStack)) frengReport(1802, FrengMapHierarchyError);
    if (!frengListEmpty(&d->lightStack)) frengReport(1803, FrengLightHierarchyError);
    if (!frengListEmpty(&d->trimStack)) frengReport(1804, FrengTrimHierarchyError);
    if (FrengStackEntry* e = sceneTop(&d->libObjectStack)) sceneReportLibraryEntry(e);
}

void frengFreeNamedBlocks(FrengData* d) {
    while (auto* b = static_cast<SceneNamedBlock*>(KxRemHead(&d->namedBlocks))) {
        KxStrFree(b->name);
        KxFreeMem(b->data);
        KxFreeMem(b);
    }
}

void frengFreeClassTags(FrengData* d) {
    while (void* n = KxRemHead(&d->classTags))
        KxFreeMem(n);
}

int64_t frengSceneMessage(KxClass* cl, void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled) {
    *handled = true;
    uint32_t clid = uint32_t(p1);
    switch (method) {
    case KxFRM_BEGINWORLD: return sceneBeginWorld(obj, d);
    case KxFRM_ENDWORLD: return sceneEndWorld(obj, d);
    case KxFRM_BEGINLEVEL: return sceneBeginLevel(obj, d, clid, args, false);
    case KxFRM_BEGINVOLUME: return sceneBeginLevel(obj, d, clid, args, false);
    case KxFRM_BEGINSURFACE: return sceneBeginLevel(obj, d, clid, args, true);
    case KxFRM_ENDLEVEL: return sceneEndLevel(d);
    case KxFRM_ENDSURFACE: return sceneEndLevel(d);
    case KxFRM_ENDVOLUME: return sceneEndLevel(d);
    case KxFRM_BEGINTRIM: return sceneBeginTrim(obj, d, clid, args);
    case KxFRM_ENDTRIM: return sceneEndTrim(d);
    case KxFRM_BEGINTRIMLEVEL: d->trimLevel++; return 1;
    case KxFRM_ENDTRIMLEVEL: return sceneEndTrimLevel(d);
    case KxFRM_BEGINLIGHTSOURCE: return sceneBeginLight(obj, d, clid, args);
    case KxFRM_ENDLIGHTSOURCE: return sceneEndLight(d);
    case KxFRM_BEGINMAPPING: return sceneBeginMapping(obj, d, clid, args);
    case KxFRM_ENDMAPPING: return sceneEndMapping(d);
    case KxFRM_BEGINLIBRARY: return sceneBeginLibrary(obj, d, uint32_t(reinterpret_cast<uintptr_t>(args)));
    case KxFRM_ENDLIBRARY: return 1;
    case KxFRM_BEGINLIBOBJECT: return sceneBeginLibObject(obj, d, clid, int32_t(p2), args);
    case KxFRM_ENDLIBOBJECT: return sceneEndLibObject(d);
    case KxFRM_BEGINTRANSFORM: return sceneBeginTransform(d, static_cast<const KxMATRIX*>(args));
    case KxFRM_ENDTRANSFORM: return sceneEndTransform(d);
    case KxFRM_GETTRANSFORM: return sceneGetTransform(d, static_cast<KxMATRIX*>(args));
    case KxFRM_CREATECOMPOUND: return KxSendClassMsgA3(clid, KxRM_CREATE, sceneWord(obj), sceneWord(&d->alloc), args);
    case KxFRM_ADDPHOTONMAP: return sceneAddPhotonMap(obj, d, clid, args);
    case KxFRM_RESET: frengResetStacks(d); return sceneWord(obj);
    case KxFRM_INSTALLCLASSTAG: return sceneInstallClassTag(obj, d, clid, args);
    case KxFRM_CLEARCLASSTAGS: frengFreeClassTags(d); return sceneWord(obj);
    case KxFRM_POINTARRAY: return scenePointArray(d, p1, static_cast<const KxVECTOR*>(args));
    case KxFRM_ADDSTRING: return sceneAddString(d, p1, reinterpret_cast<const void*>(p2), static_cast<const char*>(args));
    case KxFRM_FINDSTRING: return sceneFindString(d, static_cast<const char*>(args));
    case KxFREM_ADDLINKTARGET: return sceneAddLinkTarget(d, int32_t(p1), args);
    case KxFREM_FINDLINKTARGET: return sceneFindLinkTarget(d, int32_t(reinterpret_cast<intptr_t>(args)));
    case KxFREM_FINDPARENT: return d->world ? sceneWord(sceneFindParentIn(d->world, args, 0)) : 0;
    default: *handled = false; return 0;
    }
}
} // namespace kxfrengint
