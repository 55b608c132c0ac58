// kxlayer creation: a complete, empty project with its sub-layers, animator, evaluators, painters,
// default image effects, default interactor and thumbnail, all wired to each other.
#include <atomic>
#include <cstdio>

#include "kx/kxanim.h"
#include "kx/kxapp.h"
#include "kx/kxclipb.h"
#include "kx/kxenvids.h"
#include "kx/kxfiler.h"
#include "kx/kxftcoids.h"
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kx/kxprilay.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"
#include "kxlayint.h"

namespace {

std::atomic<uint32_t> layCounter{0};
constexpr int32_t layNameSize = 256;

void layNextName(char* buffer) {
    char file[64];
    snprintf(file, sizeof file, "%s%u.kxd", "Project", layCounter.fetch_add(1));
    KxAppConfigUserFileName(kxLayApp, buffer, nullptr, file);
}

// A member sub-layer: inserted into the project without an undo step of the project's own.
bool layMember(void* obj, void* sub) {
    if (!sub) return false;
    KxSendMsgA3(obj, KxOLAYM_INSERT, 1, 0, sub);
    return true;
}

struct LayResolving {
    KxTagItem tags[5];
};
LayResolving layResolving(void* obj) {
    return {{{KxOLAYA_FindTagObj, 0, KxLayPtr(obj)},
             {KxOLAYA_FindTagMth, 0, KxLAYM_FINDTAGCLOSE},
             {KxOLAYA_OptResolvMth, 0, KxLAYM_OPTRESOLV},
             {KxOLAYA_OptResolvInvMth, 0, KxLAYM_OPTRESOLVINVALIDATE},
             {KxTAG_END, 0, 0}}};
}

bool layMakeLayers(void* obj, KxLayData* d) {
    LayResolving res = layResolving(obj);
    KxTagItem common[] = {{KxOLAYA_ClipBoard, 0, KxLayPtr(d->clipboard)},
                          {KxOLAYA_ProgressIndicator, 0, KxLayPtr(d->progress)},
                          {KxOLAYA_AsyncExecutor, 0, KxLayPtr(d->asyncExecutor)},
                          {KxOLAYA_UnitConverter, 0, KxLayPtr(d->unitConverter)},
                          {KxTAG_MORE, 0, KxLayPtr(res.tags)}};

    d->prims = KxObjectCreate(KxCLID_PRIMLAYER, KxRA_Name, "Geometrics", KxSLCTBLA_Manager, obj,
                              KxSLCTBLA_GroupName, "KxCurrentPrims", KxTAG_MORE, common);
    if (!layMember(obj, d->prims)) return false;
    d->primModify =
        KxObjectCreate(KxCLID_PRIMLAYER, KxOLAYA_ClipBoard, d->clipboard, KxOLAYA_ProgressIndicator,
                       d->progress, KxOLAYA_UnitConverter, d->unitConverter, KxTAG_END);
    if (!d->primModify) return false;
    KxLayRef(d->primModify);
    d->materials = KxObjectCreate(KxCLID_MATERIALLAYER, KxRA_Name, "Materials", KxSLCTBLA_Manager, obj,
                                  KxLLAYA_ObjectClass, KxCLID_MATERIALBASE, KxMATLAYERA_NotifyObj, obj,
                                  KxMATLAYERA_NotifyMth, KxLAYM_MATERIALCHANGED, KxTAG_MORE, common);
    if (!layMember(obj, d->materials)) return false;
    d->envelopes =
        KxObjectCreate(KxCLID_LISTLAYER, KxRA_Name, "Envelopes", KxSLCTBLA_Manager, obj, KxLLAYA_ObjectClass,
                       KxCLID_ENVELOPE, KxOLAYA_ClipBoard, d->clipboard, KxLLAYA_MemberTag, KxENVA_Member,
                       KxOLAYA_ProgressIndicator, d->progress, KxTAG_END);
    if (!d->envelopes) return false;
    d->imageEffects =
        KxObjectCreate(KxCLID_SPECIALEFFECTLAYER, KxRA_Name, "Image Effects", KxSLCTBLA_Manager, obj,
                       KxLLAYA_ObjectClass, KxCLID_POSTIMAGEEFFECTMODEL, KxTAG_MORE, common);
    if (!layMember(obj, d->imageEffects)) return false;
    d->particleEffects =
        KxObjectCreate(KxCLID_LISTLAYER, KxRA_Name, "Particle Effects", KxSLCTBLA_Manager, obj,
                       KxLLAYA_ObjectClass, KxCLID_POSTPARTICLEEFFECTMODEL, KxTAG_MORE, common);
    if (!layMember(obj, d->particleEffects)) return false;
    d->images = KxObjectCreate(KxCLID_IMAGELAYER, KxRA_Name, "User Images", KxSLCTBLA_Manager, obj,
                               KxLLAYA_ObjectClass, KxCLID_USERIMAGE, KxIMAGELAYERA_NotifyObj, obj,
                               KxIMAGELAYERA_NotifyMth, KxLAYM_IMAGECHANGED, KxTAG_MORE, common);
    if (!layMember(obj, d->images)) return false;
    d->grids = KxObjectCreate(KxCLID_LISTLAYER, KxRA_Name, "Grids", KxSLCTBLA_Manager, obj,
                              KxLLAYA_ObjectClass, KxCLID_GRID, KxOLAYA_ClipBoard, d->clipboard,
                              KxOLAYA_AsyncExecutor, d->asyncExecutor, KxOLAYA_ProgressIndicator, d->progress,
                              KxOLAYA_UnitConverter, d->unitConverter, KxTAG_END);
    if (!layMember(obj, d->grids)) return false;
    KxLayLock(d->grids);
    KxSendMsgA3(d->grids, KxOLAYM_NEWOBJECT, 0, 0, nullptr);
    KxLayRelease(d->grids);
    KxSetAttrs(d->grids, KxOLAYA_Modified, 0, KxTAG_END);
    return true;
}

bool layMakeAnimator(void* obj, KxLayData* d) {
    void* a = KxObjectCreate(KxCLID_ANIMATOR, KxRA_Name, "Animator", KxARA_PrimLayer, d->prims,
                             KxARA_ModifyLayer, d->primModify, KxARA_MatLayer, d->materials, KxARA_ImageLayer,
                             d->images, KxARA_ImageEffectLayer, d->imageEffects, KxARA_ParticleEffectLayer,
                             d->particleEffects, KxARA_RewindObj, obj, KxARA_RewindMth, KxLAYM_REWIND,
                             KxARA_StartPlayMth, KxLAYM_STARTPLAY, KxARA_EnableSimulations, 1,
                             KxARA_AnimMaterials, 1, KxARA_AnimImageEffects, 1, KxARA_AnimParticleEffects, 1,
                             KxSLCTBLA_Manager, obj, KxARA_AsyncExecutor, d->asyncExecutor, KxTAG_END);
    if (!layMember(obj, a)) return false;
    d->animator = a; // a member: flag 0x4 stays clear
    return true;
}

bool layMakeEvaluators(void* obj, KxLayData* d) {
    for (void** ev : {&d->matEvaluator, &d->matEvaluatorModify}) {
        *ev = KxObjectCreate(KxCLID_WIREMATERIALEVALUATOR, KxWMEVALA_Objects,
                             ev == &d->matEvaluator ? d->prims : d->primModify, KxWMEVALA_Materials,
                             d->materials, KxWMEVALA_UserChannels, d->userChannels,
                             KxWMEVALA_MaterialOptimizeMethod, KxLAYM_MARKUNUSEDMATERIALS,
                             KxWMEVALA_MaterialOptimizeObject, obj, KxTAG_END);
        if (!*ev) return false;
        KxLayRef(*ev);
    }
    KxSetClassAttrs(KxCLID_PRIMLAYER, KxPLAYA_MatEvalPrepareMth, KxWMEVALM_PREPARE, KxPLAYA_MatEvalReleaseMth,
                    KxWMEVALM_RELEASE, KxPLAYA_MatEvalEvaluateMth, KxWMEVALM_EVALUATE,
                    KxPLAYA_MatEvalObjectMth, KxWMEVALM_OBJECT, KxPLAYA_MatEvalPointMth, KxWMEVALM_POINT,
                    KxPLAYA_MatEvalLockMth, KxWMEVALM_LOCK, KxPLAYA_MatEvalUnlockMth, KxWMEVALM_RELEASE,
                    KxTAG_END);
    return true;
}

void layMakePainters(void* obj, KxLayData* d) {
    d->painter2D = KxObjectCreate(KxCLID_POSTEFFECTPAINTING, KxTAG_END);
    KxLayRef(d->painter2D);
    d->painter3D =
        KxObjectCreate(KxCLID_3DPAINTING, Kx3DPAINTA_Prims, d->prims, Kx3DPAINTA_Materials, d->materials,
                       Kx3DPAINTA_UserChannels, d->userChannels, Kx3DPAINTA_Images, d->images,
                       Kx3DPAINTA_Painter2D, d->painter2D, Kx3DPAINTA_MaterialOptimizeMethod,
                       KxLAYM_MARKUNUSEDMATERIALS, Kx3DPAINTA_MaterialOptimizeObject, obj, KxTAG_END);
    KxLayRef(d->painter3D);
}

void layDefaultEffects(KxLayData* d) {
    KxLayLock(d->imageEffects);
    auto* main = reinterpret_cast<void*>(
        KxSendMsgA3(d->imageEffects, KxOLAYM_NEWOBJECT, 0, 0, KxArgWord(KxCLID_COMBINATIONEFFECT)));
    if (main) {
        KxSetAttrs(main, KxRA_Name, "Main Image", KxTAG_END);
        auto* particles = reinterpret_cast<void*>(KxSendMsgA3(d->imageEffects, KxOLAYM_NEWOBJECT, 0, 0,
                                                              KxArgWord(KxCLID_PARTICLEIMAGEEFFECTMODEL)));
        if (particles) {
            KxSetAttrs(particles, KxRA_Name, "Render Particles", KxTAG_END);
            KxSendMsgA3(main, KxCOMBEFM_ADDNAME, 0, 0, const_cast<char*>("Render Particles"));
        }
    }
    KxSetAttrs(d->imageEffects, KxOLAYA_Modified, 0, KxTAG_END);
    KxLayRelease(d->imageEffects);
}

bool layBuild(void* obj, KxLayData* d, int32_t stripped) {
    void* tagTable = nullptr;
    KxGetClassAttrs(KxCLID_TTAG, KxTTA_DependencyTags, &tagTable, KxTAG_END);
    d->referenceIndex = KxObjectCreate(KxCLID_FTCO, KxFTCOA_TagIds, tagTable, KxFTCOA_Enumerator, obj,
                                       KxFTCOA_EnumMethod, KxLAYM_FILLREFERENCEINDEX, KxTAG_END);
    KxLayRef(d->referenceIndex);
    if (!layMakeLayers(obj, d)) return false;
    if (!(stripped & 0x2) && !layMakeAnimator(obj, d)) return false;
    if (!(stripped & 0x1) && !layMakeEvaluators(obj, d)) return false;
    KxSetAttrs(d->prims, KxPLAYA_MaterialEvaluator, d->matEvaluator, KxPLAYA_Materials, d->materials,
               KxPLAYA_UserChannels, d->userChannels, KxTAG_END);
    if (!(stripped & 0x4)) layMakePainters(obj, d);
    layDefaultEffects(d);
    int32_t defaultInteractor = 0;
    KxGetClassAttrs(KxCLID_LAYER, KxLAYA_DefaultInteractor, &defaultInteractor, KxTAG_END);
    if (!(stripped & 0x8) && defaultInteractor && KxClassFind(uint32_t(defaultInteractor)))
        KxSendMsgA3(obj, KxLAYM_NEWINTERACTOR, 1, 0, KxArgWord(defaultInteractor));
    d->thumbnail = KxObjectCreate(KxCLID_THUMBNAIL, KxTAG_END);
    KxLayRef(d->thumbnail);
    return true;
}

} // namespace

int64_t KxLayInitName(char* buffer) {
    if (!buffer) KX_FAIL("kxlayer", __LINE__, 0, "kxlayer: no buffer for the default project name");
    layNextName(buffer);
    return KxLayPtr(buffer);
}

int64_t KxLayCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto stripped = int32_t(KxTagVal(tags, KxLAYA_Stripped, 0));
    char name[layNameSize];
    layNextName(name);
    KxTagItem first[] = {{KxRA_Name, 0, KxLayPtr(name)}, {KxTAG_MORE, 0, KxLayPtr(tags)}};
    if (!tags) first[1] = {KxTAG_END, 0, 0};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, first));
    if (!created) return 0;
    KxLayData* d = KxLayD(created);
    KxNewList(&d->interactors);
    KxNewList(&d->matChanges);
    KxNewList(&d->imgChanges);
    KxNewList(&d->undoGroups);
    d->removable = 1;
    KxLaySet(cl, created, d, args, true);
    if (!layBuild(created, d, stripped)) {
        KxErrPos("kxlayer", __LINE__);
        Kx_Error("kxlayer: cannot make the sub-layers of project \"%s\"", name);
        KxObjectDelete(created);
        return 0;
    }
    // The sub-layers take the object layers' default undo depth (the "Undo Depth" setting).
    // A depth among the creation tags found no sub-layers yet: it is applied now.
    int32_t depth = 0;
    if (KxTagItem* given = tags ? KxTagFind(KxLAYA_UndoDepth, tags) : nullptr)
        depth = int32_t(given->value);
    else
        KxGetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DefaultUndoDepth, &depth, KxTAG_END);
    if (stripped) depth = 0;
    KxSetAttrs(created, KxLAYA_UndoDepth, depth, KxTAG_END);
    return KxLayPtr(created);
}
