// kxfreng shared scene data: publishing the converted scene, borrowing it, and owning again.
#include <initializer_list>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kxfrengint.h"

namespace kxfrengint {
namespace {

inline int64_t shareWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

void shareSetChannelMapper(FrengData* d) {
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSetAttrs(n, KxREA_ChannelMapper, d->raySample, KxTAG_END);
}

int64_t shareEnum(void* engine, FrengData* d, void* receiver, uint32_t method, KxMsgArgs value) {
    if (!receiver) return 0;
    KxTagItem tags[] = {{KxFREA_World, 0, shareWord(d->world)},
                        {KxFREA_SharedLibraries, 0, shareWord(d->sharedLibraries)},
                        {KxFREA_Libraries, 0, shareWord(&d->ownLibraries)},
                        {KxFREA_Lights, 0, shareWord(d->lights)},
                        {KxFREA_RaySample, 0, shareWord(d->raySample)},
                        {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(receiver, method, shareWord(value), KxCLID_FRENGINE, tags)) return 0;
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, KxREM_ENUMSHAREDATA, shareWord(receiver), method, value)) return 0;
    return shareWord(engine);
}

// Clones of the owner's own libraries: same class ids, copies of the library objects.
bool shareCloneLibraries(FrengData* d, KxList* ownerOwn) {
    if (!ownerOwn) return true;
    for (KxNode* n = ownerOwn->head; n && n->succ; n = n->succ) {
        auto* src = reinterpret_cast<FrengLibrary*>(n);
        FrengLibrary* lib = frengNewLibrary(src->clid);
        if (!lib) return false;
        KxAddTail(&d->ownLibraries, lib);
        for (KxNode* o = src->objects.head; o && o->succ; o = o->succ) {
            void* copy = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
            if (!copy) return false;
            KxAddTail(&lib->objects, copy);
        }
    }
    return true;
}

int64_t shareTake(void* engine, FrengData* d, KxTagItem* tags) {
    frengDeleteLibraries(&d->ownLibraries);
    if (!d->sharing) {
        if (d->sharedLibraries) {
            frengDeleteLibraries(d->sharedLibraries);
            KxFreeMem(d->sharedLibraries);
        }
        if (d->raySample) KxObjectDelete(d->raySample);
    }
    d->sharedLibraries = nullptr;
    d->raySample = nullptr;
    d->world = reinterpret_cast<void*>(KxTagVal(tags, KxFREA_World, 0));
    d->sharedLibraries = reinterpret_cast<KxList*>(KxTagVal(tags, KxFREA_SharedLibraries, 0));
    d->lights = reinterpret_cast<KxList*>(KxTagVal(tags, KxFREA_Lights, 0));
    d->raySample = reinterpret_cast<void*>(KxTagVal(tags, KxFREA_RaySample, 0));
    auto* ownerOwn = reinterpret_cast<KxList*>(KxTagVal(tags, KxFREA_Libraries, 0));
    // From here on the shared list and ray sample are the owner's.
    d->sharing = 1;
    if (!shareCloneLibraries(d, ownerOwn)) return 0;
    shareSetChannelMapper(d);
    d->changeFlags |= FRENG_CH_WORLD | FRENG_CH_LIBRARY;
    return shareWord(engine);
}

int64_t shareData(void* engine, FrengData* d, uint32_t clid, KxMsgArgs args) {
    if (clid == KxCLID_FRENGINE) return shareTake(engine, d, static_cast<KxTagItem*>(args));
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        if (KxObjectIsOfKind(n, clid)) KxSendMsgA3(n, KxREM_SHAREDATA, 0, 0, args);
    return shareWord(engine);
}

int64_t shareSyncTransform(void* engine, FrengData* d, int64_t projection, const KxCOORDSYS* cs) {
    if (!d->sharing || !cs) return shareWord(engine);
    KxSetAttrs(engine, KxFRA_CamSpace, cs, KxFRA_Projection, int32_t(projection), KxTAG_END);
    frengComputeSharedTransform(d);
    return shareWord(engine);
}

int64_t sharePrepareRender(void* engine, FrengData* d, KxMsgArgs args) {
    if (d->changeFlags && !frengUpdate(engine, d, true, false)) return 0;
    if (!d->rayTracer) return 0;
    return KxSendMsgA3(d->rayTracer, KxRTM_PREPARERENDER, 0, 0, args);
}
} // namespace

bool frengEndSharing(FrengData* d) {
    if (!d->sharing) return true;
    void* sample = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
    if (!sample) return false;
    d->raySample = sample;
    d->sharedLibraries = nullptr;
    frengDeleteLibraries(&d->ownLibraries);
    d->sharing = 0;
    d->sharedLibraries = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (d->sharedLibraries) {
        KxNewList(d->sharedLibraries);
        frengFillLibraries(d);
    }
    // The borrowed world and lights are the owner's; this engine starts empty.
    d->world = nullptr;
    d->lights = nullptr;
    shareSetChannelMapper(d);
    return true;
}

int64_t frengShareMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled) {
    *handled = true;
    switch (method) {
    case KxFREM_ENUMSHAREDATA: return shareEnum(obj, d, reinterpret_cast<void*>(p1), uint32_t(p2), args);
    case KxFREM_SHAREDATA: return shareData(obj, d, uint32_t(p1), args);
    case KxFREM_SYNCSHAREDTRANSFORM: return shareSyncTransform(obj, d, p1, static_cast<const KxCOORDSYS*>(args));
    case KxFREM_PREPARERENDER: return sharePrepareRender(obj, d, args);
    default: *handled = false; return 0;
    }
}
} // namespace kxfrengint
