// kxfrinst: the instance atom. It holds one instance surface and answers for the instance the
// atom-level questions: inside tests, material phases through the inner atom, ext flags, mappings.
#include <type_traits>

#include "kx/kxgeomask.h"
#include "kx/kxfrio.h"
#include "kx/kxfrengids.h"
#include "kx/kxfrioids.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxinstint.h"

namespace {

struct FrinstData {
    void* target;
    void* surface;
};
static_assert(std::is_trivially_copyable_v<FrinstData>, "instance data is copied byte-wise");

KxClass* frinstClass = nullptr;
bool frinstReady = false;
KxInstSetup frinstSetup;

inline FrinstData* frinstDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frinstClass, obj));
    return reinterpret_cast<FrinstData*>((at + 7) & ~uintptr_t(7));
}
inline int64_t frinstWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline void* frinstPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}

int64_t frinstAllReady(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ALLREADY, p1, p2, args)) return 0;
    FrinstData* d = frinstDataOf(obj);
    if (d->surface) return 1;
    KxList* surfaces = nullptr;
    KxGetAttrs(obj, KxFRAA_Surfaces, &surfaces, KxTAG_END);
    if (surfaces && surfaces->head && surfaces->head->succ) {
        void* first = surfaces->head;
        KxGetAttrs(first, KxSINSTA_Target, &d->target, KxTAG_END);
        d->surface = first;
        void* partner = nullptr;
        void* trim = nullptr;
        KxGetAttrs(obj, KxFRAA_BoolOp, &partner, KxFRAA_Trim, &trim, KxTAG_END);
        if (partner || trim) KxSetAttrs(first, KxSINSTA_FilterHits, 1, KxTAG_END);
    }
    if (d->target) {
        KxSLNode** head = nullptr;
        KxGetAttrs(obj, KxFRAA_MappingsHead, &head, KxTAG_END);
        if (head && *head)
            KxSendMsgA3(d->target, KxFROM_ENUMERATE, frinstWord(obj), frinstWord(head),
                        KxArgWord(KxFRINSTM_DROPMAPPINGS));
        KxSendMsgA3(d->target, KxFRHM_FORCECONCAVE, 0, 0, nullptr);
    }
    return 1;
}

// Unlinks from the instance's chain the mappings that an atom of the shared object already has.
int64_t frinstDropMappings(int64_t p1, KxMsgArgs args) {
    auto** head = reinterpret_cast<KxSLNode**>(p1);
    if (!head || !args || !KxObjectIsOfKind(args, KxCLID_FRATOM)) return 1;
    KxSLNode* theirs = nullptr;
    KxGetAttrs(args, KxFRAA_Mappings, &theirs, KxTAG_END);
    for (KxSLNode* n = theirs; n; n = n->next)
        for (KxSLNode** link = head; *link; link = &(*link)->next)
            if ((*link)->value == n->value) {
                *link = (*link)->next; // the node's memory stays with the allocator
                break;
            }
    return 1;
}

int64_t frinstIsInside(void* obj, int64_t p1, KxMsgArgs args) {
    FrinstData* d = frinstDataOf(obj);
    if (!d->target || !d->surface || !args) return 0;
    if (p1) {
        int32_t index = -1;
        KxGetAttrs(frinstPtr(p1), KxREA_Index, &index, KxTAG_END);
        if (index >= 0 && KxSendMsgA3(d->surface, KxSINSTM_ISBUSY, 0, 0, KxArgWord(index)))
            return frinstWord(obj);
    }
    KxMATRIX* inv = nullptr;
    KxGetAttrs(d->surface, KxSINSTA_InvMatrix, &inv, KxTAG_END);
    KxVECTOR p = *static_cast<const KxVECTOR*>(args);
    if (inv) KxMxFTransform(&p, inv);
    int32_t invert = 0;
    KxGetAttrs(obj, KxFROA_Invert, &invert, KxTAG_END);
    bool inside = KxSendMsgA3(d->target, KxFROM_ISINSIDE, p1, 0, &p) != 0;
    if (invert) inside = !inside;
    return inside ? frinstWord(obj) : 0;
}

int64_t frinstEvaluate(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t own = KxInheritA3(cl, obj, method, p1, p2, args);
    FrinstData* d = frinstDataOf(obj);
    auto** pair = static_cast<void**>(args);
    if (!d->surface || !pair) return own;
    void* inner = kxInstWord(frinstSetup, pair[kxInstSampleOf(frinstSetup, int32_t(p1))], 1);
    if (!inner || inner == obj) return own;
    int64_t bit = int64_t(1) << (uint32_t(p1) & 31);
    if (!KxSendMsgA3(inner, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(bit))) return own;
    KxMATRIX* m = nullptr;
    KxMATRIX* inv = nullptr;
    KxList* traced = nullptr;
    KxGetAttrs(d->surface, KxSINSTA_Matrix, &m, KxSINSTA_InvMatrix, &inv, KxSINSTA_TracedChannelData, &traced,
               KxTAG_END);
    return kxInstMappedPhase(frinstSetup, inner, method, p1, p2, args, m, inv, traced) ? 1 : own;
}

int64_t frinstExtFlags(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrinstData* d = frinstDataOf(obj);
    if (!d->surface || !args) return 0;
    void* inner = frinstPtr(KxSendMsgA3(d->surface, KxSINSTM_HITATOM, 0, 0, args));
    if (inner && inner != obj) return KxSendMsgA3(inner, KxFRAM_GETEXTFLAGS, p1, p2, args);
    return 0xFFFFFFFF;
}

bool frinstIsObject(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
}

int64_t frinstDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* created = frinstPtr(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) *frinstDataOf(created) = FrinstData{};
        return frinstWord(created);
    }
    if (!frinstIsObject(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    FrinstData* d = frinstDataOf(obj);
    switch (method) {
    case KxFROM_ISINSIDE:
    case KxFRHM_FINDINSIDE: return frinstIsInside(obj, p1, args);
    case KxFROM_TRIMCOPY:
        return frinstWord(KxAltObjectCreate(KxCLID_VINSTANCE, static_cast<KxAllocator*>(frinstPtr(p1)),
                                            KxVINSTA_Object, obj, KxTAG_END));
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3: return frinstEvaluate(cl, obj, method, p1, p2, args);
    case KxFROM_ALLREADY: return frinstAllReady(cl, obj, p1, p2, args);
    case KxFRHM_PHASEUSAGEQUERY: {
        int64_t used = KxInheritA3(cl, obj, method, p1, p2, args);
        if (d->target) used |= KxSendMsgA3(d->target, method, p1, p2, args);
        return used & int64_t(uint32_t(reinterpret_cast<uintptr_t>(args)));
    }
    case KxFRHM_ENUMMAPPEDOBJECTS:
    case KxFRAM_ENUMMAPPEDOBJECTS:
        KxInheritA3(cl, obj, KxFRHM_ENUMMAPPEDOBJECTS, p1, 0, args);
        if (d->target) KxSendMsgA3(d->target, KxFRHM_ENUMMAPPEDOBJECTS, p1, 0, args);
        return 1;
    case KxFRAM_GETEXTFLAGS: return frinstExtFlags(obj, p1, p2, args);
    case KxFRINSTM_DROPMAPPINGS: return frinstDropMappings(p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

int32_t kxInstRegisterAtom(KxApp* app) {
    if (frinstReady && KxClassFind(KxCLID_FRINSTANCE) == frinstClass) return 1;
    frinstReady = false;
    if (!KxRegisterInstIdChannelClass(app) || !KxRegisterFrAtomClass(app) || !KxRegisterRayTracerClass(app) ||
        !KxRegisterVolumeInstanceClass(app) || !kxInstInstall(app, &frinstSetup))
        return 0;
    KxClass* cl = KxClassFind(KxCLID_FRINSTANCE);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_FRATOM), KxCLID_FRINSTANCE, frinstDispatcher,
                           int32_t(sizeof(FrinstData) + 8), KxRCA_Name, "kxfrinst", KxRCA_Vendor, "Quendrel",
                           KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != frinstDispatcher)
        KX_FAIL("kxfrinst", __LINE__, 0, "kxraytr: cannot create class %u", KxCLID_FRINSTANCE);
    frinstClass = cl;
    frinstReady = true;
    return 1;
}
