// kxieppre, "Post particles": renders the scene's particles onto the finished image, shaded by
// the post particle effects mapped onto them.
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxsupp.h"
#include "kxrtshells.h"

namespace {

KxClass* iepClass = nullptr;
int32_t iepColorIndex = 0;
int32_t iepPhase = -1;
// The cancel indicator of an effect that was given none.
const int32_t iepNoCancel = 0;

struct IepData {
    KxList* effects;   // post-particle-effect library, not owned
    KxList* particles; // KxRenSysEntry list, not owned
    const int32_t* cancel;
    void* channelLink; // ray sample, not owned
    int32_t effectCount, particleCount;
    int32_t sort;
};

// Instance data start on a 4-byte boundary: ours is placed at the next 8-byte one.
IepData* iepDataOf(KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<IepData*>((at + 7) & ~uintptr_t(7));
}

bool iepSetTag(IepData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFRLOA_CancelIndicator: d->cancel = reinterpret_cast<const int32_t*>(item->value); return true;
    case KxIEPPREA_Sort: d->sort = int32_t(item->value); return true;
    default: return false;
    }
}

int64_t iepSet(KxClass* cl, void* obj, KxMsgArgs args) {
    IepData* d = iepDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (iepSetTag(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t iepCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    IepData* d = iepDataOf(cl, created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        iepSetTag(d, item);
    return reinterpret_cast<intptr_t>(created);
}

bool iepActive(void* effect) {
    int32_t active = 0;
    KxGetAttrs(effect, KxPPEA_Active, &active, KxTAG_END);
    return active != 0;
}

int64_t iepLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    IepData* d = iepDataOf(cl, obj);
    d->particles = reinterpret_cast<KxList*>(p1);
    d->effectCount = 0;
    for (KxNode* n = d->effects ? d->effects->head : nullptr; n && n->succ; n = n->succ)
        KxSetAttrs(n, KxPPEA_Active, 0, KxPPEA_HandleIndex, d->effectCount++, KxTAG_END);
    d->particleCount = 0;
    for (KxNode* n = d->particles ? d->particles->head : nullptr; n && n->succ; n = n->succ) {
        d->particleCount++;
        void* particle = reinterpret_cast<KxRenSysEntry*>(n)->object;
        void* parent = nullptr;
        if (particle) KxGetAttrs(particle, KxFRHA_Parent, &parent, KxTAG_END);
        if (parent)
            KxSendMsgA3(parent, KxFRAM_ENUMMAPPEDOBJECTS, reinterpret_cast<intptr_t>(obj), 0,
                        KxArgWord(KxIEPPREM_ACTIVATEEFFECT));
    }
    return KxInheritA3(cl, obj, KxPOSTPRM_LINK, p1, p2, args);
}

int64_t iepEnumNeeded(IepData* d, int64_t p1, KxMsgArgs args) {
    for (KxNode* n = d->particles ? d->particles->head : nullptr; n && n->succ; n = n->succ)
        if (void* particle = reinterpret_cast<KxRenSysEntry*>(n)->object)
            KxSendMsgA3(particle, KxFRPAM_ENUMNEEDEDCHANNELS, p1, 0, args);
    for (KxNode* n = d->effects ? d->effects->head : nullptr; n && n->succ; n = n->succ)
        if (iepActive(n)) KxSendMsgA3(n, KxPPEM_ENUMNEEDEDCHANNELS, p1, 0, args);
    return 1;
}

int64_t iepLibraries(IepData* d, KxMsgArgs args) {
    d->effects = nullptr;
    auto* groups = static_cast<KxList*>(args);
    for (KxNode* n = groups ? groups->head : nullptr; n && n->succ; n = n->succ) {
        auto* group = reinterpret_cast<KxFrLibGroup*>(n);
        if (group->clid != KxCLID_POSTPARTICLEEFFECT) continue;
        d->effects = &group->objects;
        break;
    }
    return 1;
}

// Evaluates the post-processing phase of the objects mapped onto the sampled one.
int64_t iepSample(KxPPRenderBlock* block, void* object, int64_t sample) {
    int64_t record[4] = {sample, 0, reinterpret_cast<intptr_t>(block->handles),
                         reinterpret_cast<intptr_t>(block->tracer)};
    void* parent = nullptr;
    KxGetAttrs(object, KxFRHA_Parent, &parent, KxTAG_END);
    if (parent) KxSendMsgA3(parent, KxFROM_EVALUATE, iepPhase, 0, record);
    KxSendMsgA3(object, KxFROM_EVALUATE, iepPhase, 0, record);
    return 1;
}

// One run of the processing: its settings, the copies it owns and the progress position.
struct IepRun {
    IepData* d;
    const int32_t* cancel;
    KxPPRenderBlock* block;
    void* sample;
    void* progress;
    int64_t* handles;
    int32_t handleCount;
    int32_t position;
    const double* addresses[10]; // 251502 to 251511
    int32_t resX, resY;
    void* tracer;
    int32_t traceMethod;
    double* white; // 1.0 for every colour value of the sample's width
};

void iepStep(IepRun* run, int32_t position) {
    if (run->progress) KxSendMsgA3(run->progress, KxPROGM_STEP, 0, 0, KxArgWord(position));
}

// Begins every active effect; false when one refuses (its handle stays 0).
bool iepBeginEffects(IepRun* run, int64_t p1, int64_t p2) {
    int32_t i = 0;
    for (KxNode* n = run->d->effects->head; n && n->succ && i < run->handleCount; n = n->succ, i++) {
        if (*run->cancel) return true;
        iepStep(run, i);
        run->position = i + 1;
        if (!iepActive(n)) continue;
        KxTagItem tags[17] = {};
        int32_t k = 0;
        auto add = [&](uint32_t tag, int64_t value) {
            tags[k].tag = tag;
            tags[k++].value = value;
        };
        add(KxPPEA_CameraSpace, reinterpret_cast<intptr_t>(run->block->cameraSpace));
        add(KxPPEA_Projection, run->block->projection);
        for (int32_t a = 0; a < 10; a++)
            add(KxPPEA_PlaneX + uint32_t(a), reinterpret_cast<intptr_t>(run->addresses[a]));
        add(KxPPEA_ResolX, run->resX);
        add(KxPPEA_ResolY, run->resY);
        add(KxPPEA_Tracer, reinterpret_cast<intptr_t>(run->tracer));
        add(KxPPEA_TraceMethod, run->traceMethod);
        run->handles[i] = KxSendMsgA3(n, KxPPEM_BEGIN, p1, p2, tags);
        if (!run->handles[i]) return false;
    }
    return true;
}

// Renders one particle with a white sample; false when it answers 0.
bool iepRenderOne(IepRun* run, void* particle) {
    KxSendMsgA3(run->sample, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
    KxSendMsgA3(run->sample, KxRAYSMPM_SETCHANNELVALUE, KxCLID_COLORCHANNEL, 0, run->white);
    return particle &&
           KxSendMsgA3(particle, KxFRPAM_RENDER, reinterpret_cast<intptr_t>(run->sample), 0, run->block) != 0;
}

void iepRenderInOrder(IepRun* run) {
    int32_t index = 0;
    for (KxNode* n = run->d->particles ? run->d->particles->head : nullptr; n && n->succ;
         n = n->succ, index++) {
        if (*run->cancel) return;
        if (!iepRenderOne(run, reinterpret_cast<KxRenSysEntry*>(n)->object)) return;
        if (index % 10 == 0) iepStep(run, run->position++);
    }
}

// Far particles first; false when the sort cannot be begun.
bool iepRenderSorted(IepRun* run) {
    KxSortContext* sort = KxBeginSort(0);
    if (!sort) return false;
    for (KxNode* n = run->d->particles ? run->d->particles->head : nullptr; n && n->succ; n = n->succ) {
        if (*run->cancel) break;
        void* particle = reinterpret_cast<KxRenSysEntry*>(n)->object;
        double cog[3] = {0, 0, 0};
        if (particle) KxGetAttrs(particle, KxFRPAA_Cog, cog, KxTAG_END);
        double key =
            run->block->projection == 1 ? cog[2] : cog[0] * cog[0] + cog[1] * cog[1] + cog[2] * cog[2];
        KxAddSortItem(sort, key, particle);
    }
    KxDoSort(sort);
    int32_t index = 0;
    double key = 0;
    while (void* particle = KxGetSortItem(sort, &key)) {
        if (*run->cancel) break;
        if (!iepRenderOne(run, particle)) break;
        if (index++ % 20 == 0) iepStep(run, run->position++);
    }
    KxEndSort(sort);
    return true;
}

// Ends only the effects that were begun.
void iepEndEffects(IepRun* run) {
    int32_t i = 0;
    for (KxNode* n = run->d->effects ? run->d->effects->head : nullptr; n && n->succ; n = n->succ, i++) {
        if (run->handles && i < run->handleCount && run->handles[i] && iepActive(n))
            KxSendMsgA3(n, KxPPEM_END, 0, 0, KxArgWord(run->handles[i]));
        iepStep(run, run->position++);
    }
}

void iepReadTags(IepRun* run, KxTagItem* tags) {
    KxPPRenderBlock* b = run->block;
    b->projection = int32_t(KxTagVal(tags, KxPOSTPRA_Projection, 0));
    b->cameraSpace = reinterpret_cast<const KxMATRIX*>(KxTagVal(tags, KxPOSTPRA_CameraSpace, 0));
    for (int32_t a = 0; a < 10; a++)
        run->addresses[a] =
            reinterpret_cast<const double*>(KxTagVal(tags, KxPOSTPRA_PlaneX + uint32_t(a), 0));
    run->resX = int32_t(KxTagVal(tags, KxPOSTPRA_ResolX, 0));
    run->resY = int32_t(KxTagVal(tags, KxPOSTPRA_ResolY, 0));
    run->tracer = reinterpret_cast<void*>(KxTagVal(tags, KxPOSTPRA_Tracer, 0));
    run->traceMethod = int32_t(KxTagVal(tags, KxPOSTPRA_TraceMethod, 0));
    run->progress = reinterpret_cast<void*>(KxTagVal(tags, KxPOSTPRA_ProgressIndicator, 0));
}

void iepFillBlock(IepRun* run, void* obj, int64_t p1, int64_t p2) {
    KxPPRenderBlock* b = run->block;
    for (int32_t a = 0; a < 8; a++)
        b->rect[a] = run->addresses[a] ? *run->addresses[a] : 0.0;
    b->p1 = p1;
    b->p2 = p2;
    b->sample = iepSample;
    b->instance = iepDataOf(iepClass, obj);
    b->cancel = run->cancel;
    b->sort = run->d->sort;
    b->tracer = run->tracer;
    b->traceMethod = run->traceMethod;
    b->handles = run->handles;
}

int64_t iepProcess(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    IepRun run{};
    run.d = iepDataOf(cl, obj);
    if (!run.d->channelLink) return 0;
    run.cancel = run.d->cancel ? run.d->cancel : &iepNoCancel;
    int32_t extra = 0;
    KxGetClassAttrs(KxCLID_FRPARTICLE, KxFRPAA_ContextDataSize, &extra, KxTAG_END);
    if (extra < 0) extra = 0;
    run.block =
        static_cast<KxPPRenderBlock*>(KxAllocMem(sizeof(KxPPRenderBlock) + uint64_t(extra), KxMEMF_CLEAR));
    if (!run.block) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    iepReadTags(&run, tags);
    run.sample = reinterpret_cast<void*>(KxSendMsgA3(run.d->channelLink, KxRM_COPY, 0, 0, nullptr));
    if (!run.sample || !KxSendMsgA3(run.sample, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
        if (run.sample) KxObjectDelete(run.sample);
        KxFreeMem(run.block);
        return 0;
    }
    int32_t width = 1;
    KxGetAttrs(run.sample, KxRAYSMPA_Width, &width, KxTAG_END);
    if (width < 1) width = 1;
    run.white = static_cast<double*>(KxAllocMem(sizeof(double) * 3 * uint64_t(width), 0));
    if (!run.white) {
        KxObjectDelete(run.sample);
        KxFreeMem(run.block);
        return 0;
    }
    for (int32_t i = 0; i < 3 * width; i++)
        run.white[i] = 1.0;
    if (run.progress) {
        KxSendMsgA3(run.progress, KxPROGM_BEGIN, 0, 0,
                    KxArgWord(run.d->particleCount / 20 + run.d->effectCount * 2));
        KxSetAttrs(run.progress, KxPROGMA_Text, "Post particles", KxTAG_END);
    }
    bool go = true;
    if (run.d->effects) {
        run.handleCount = KxNodeCount(run.d->effects);
        run.handles = static_cast<int64_t*>(
            KxAllocMem(sizeof(int64_t) * uint64_t(run.handleCount > 0 ? run.handleCount : 1), KxMEMF_CLEAR));
        go = run.handles && iepBeginEffects(&run, p1, p2);
    }
    bool sorted = true;
    if (go) {
        iepFillBlock(&run, obj, p1, p2);
        run.position = run.handleCount;
        if (run.d->sort)
            sorted = iepRenderSorted(&run);
        else
            iepRenderInOrder(&run);
    }
    iepEndEffects(&run);
    if (run.handles) KxFreeMem(run.handles);
    KxFreeMem(run.block);
    KxFreeMem(run.white);
    KxObjectDelete(run.sample);
    if (run.progress) KxSendMsgA3(run.progress, KxPROGM_END, 0, 0, nullptr);
    if (!sorted) return 0;
    return KxInheritA3(cl, obj, KxPOSTPRM_PROCESS, p1, p2, args);
}

int64_t iepWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && item->tag == KxIEPPREA_Sort)
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
    return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, item);
}

int64_t iepReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && item->tag == KxIEPPREA_Sort) return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, item);
}

int64_t iepDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return iepCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return iepSet(cl, obj, args);
    case KxPOSTPRM_PROCESS: return iepProcess(cl, obj, p1, p2, args);
    case KxPOSTPRM_LINK: return iepLink(cl, obj, p1, p2, args);
    case KxIEPPREM_ACTIVATEEFFECT:
        if (args && KxObjectIsOfKind(args, KxCLID_POSTPARTICLEEFFECT))
            KxSetAttrs(args, KxPPEA_Active, 1, KxTAG_END);
        return 1;
    case KxPOSTPRM_ENUMNEEDEDCHANNELS: return iepEnumNeeded(iepDataOf(cl, obj), p1, args);
    case KxFRLOM_LINK: return iepLibraries(iepDataOf(cl, obj), args);
    case KxFRBOM_CHANNELLINK: iepDataOf(cl, obj)->channelLink = args; return 1;
    case KxFRBOCM_WRITETAG: return iepWriteTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_READTAG: return iepReadTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

bool iepDeclareChannels() {
    const uint32_t channels[] = {KxCLID_ASCCHANNEL,    KxCLID_SURFHORCHANNEL, KxCLID_SURFVERCHANNEL,
                                 KxCLID_NORMALCHANNEL, KxCLID_COLORCHANNEL,   KxCLID_ALPHACHANNEL,
                                 KxCLID_TIMECHANNEL,   KxCLID_SCOPECHANNEL,   KxCLID_MATSPCOORDCHANNEL};
    for (uint32_t c : channels)
        if (!KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ADDINPUTCHANNEL, KxCLID_PHASEPOSTPROCESSING, 0,
                              KxArgWord(c)))
            return false;
    for (uint32_t c : channels) {
        if (c == KxCLID_MATSPCOORDCHANNEL) continue;
        if (!KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ADDOUTPUTCHANNEL, KxCLID_PHASEPOSTPROCESSING, 0,
                              KxArgWord(c)))
            return false;
    }
    return true;
}
} // namespace

KX_API int32_t KxRegisterImageEffectPPRenderClass(KxApp* app) {
    if (iepClass && KxClassFind(KxCLID_PPRENDER) == iepClass) return 1;
    if (!KxRegisterPostProcessorClass(app) || !KxRegisterRaySampleClass(app) ||
        !KxRegisterPostParticleEffectClass(app) || !kxRtShellRegister(app, KxCLID_FRPARTICLE) ||
        !KxRegisterPhaseSystemClass(app) || !KxRegisterPhasePostProcessingClass(app) ||
        !KxRegisterSurfaceHorizontalChannelClass(app) || !KxRegisterSurfaceVerticalChannelClass(app) ||
        !KxRegisterNormalChannelClass(app) || !KxRegisterColorChannelClass(app))
        return 0;
    auto color = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_COLORCHANNEL)));
    if (color == 0) return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEPOSTPROCESSING)));
    if (phase < 0 || !iepDeclareChannels()) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), KxCLID_PPRENDER, iepDispatcher,
                                int32_t(sizeof(IepData) + 4), KxRCA_Name, "kxieppre", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != iepDispatcher) return 0;
    iepColorIndex = color;
    iepPhase = phase;
    iepClass = cl;
    return 1;
}
