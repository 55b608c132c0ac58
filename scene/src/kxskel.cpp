// kxskel: a constructor made of a chain of joints; lifecycle, copies, the reconstruction queue and the
// dispatcher of every skeleton message.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxconstr.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxskel.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kx/kxtubeids.h"
#include "kxskelint.h"

namespace {

enum { SKEL_DefaultName, SKEL_ClassName, SKEL_TextCount };
const char* const skelDefaultTexts[SKEL_TextCount] = {"skeleton", "Skeleton"};
KxStringEntry skelTexts[SKEL_TextCount] = {{"DefaultName", const_cast<char*>("skeleton"), 0},
                                           {"ClassName", const_cast<char*>("Skeleton"), 0}};

struct SkelClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
    void* icon = nullptr;
};
SkelClassState skelState;
int32_t skelCounter = 0; // raised by every creation, also a failed one

// A node of the reconstruction queue. It holds no reference: releasing one on an object nobody else
// holds would delete it; a skeleton deleted while queued takes its node out instead.
struct SkelQueueNode {
    KxNode node;
    void* skel;
};

inline int64_t skelPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void skelRestoreTexts() {
    for (int32_t i = 0; i < SKEL_TextCount; i++)
        if (!skelTexts[i].text) skelTexts[i].text = const_cast<char*>(skelDefaultTexts[i]);
}

void skelDropQueue(KxSkeletonData* d) {
    while (auto* n = static_cast<SkelQueueNode*>(KxRemHead(&d->Reconstructs))) {
        if (KxSkeletonData* s = skelData(n->skel)) {
            s->QueuedOn = nullptr;
            s->State &= ~KxSKS_QUEUED;
        }
        KxFreeMem(n);
    }
}

void* skelTopmost(void* skel);

// Takes the nodes naming skel out of the queue that holds them.
void skelUnqueue(void* skel, KxSkeletonData* d) {
    KxSkeletonData* t = skelData(d->QueuedOn);
    d->QueuedOn = nullptr;
    if (!t || !t->Reconstructs.head) return;
    for (KxNode* n = t->Reconstructs.head; n && n->succ;) {
        KxNode* next = n->succ;
        if (reinterpret_cast<SkelQueueNode*>(n)->skel == skel) {
            KxRemove(n);
            KxFreeMem(n);
        }
        n = next;
    }
}

void skelDeleteExtensions(KxSkeletonData* d) {
    for (int32_t i = 0; d->Joints && i < d->JointCount; i++)
        if (d->Joints[i].Extension) {
            KxObjectDelete(d->Joints[i].Extension);
            d->Joints[i].Extension = nullptr;
        }
}

// Gives every joint whose Extension is set a copy of its own.
void skelCopyExtensions(KxSkeletonData* d) {
    for (int32_t i = 0; d->Joints && i < d->JointCount; i++)
        if (void* ext = d->Joints[i].Extension)
            d->Joints[i].Extension = reinterpret_cast<void*>(KxSendMsgA3(ext, KxRM_COPY, 0, 0, nullptr));
}

void skelDefaultThickness(KxSkeletonData* d) {
    if (!d->Joints || d->JointCount == 0 || d->Joints[0].Thickness >= DBL_MIN) return;
    d->Joints[0].Thickness = 0.1 * d->Joints[0].Length;
    for (int32_t i = 1; i < d->JointCount; i++)
        d->Joints[i].Thickness = 0.8 * d->Joints[i - 1].Thickness;
}

// ---- handlers ----

int64_t skelCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base = skelTexts[SKEL_DefaultName].text ? skelTexts[SKEL_DefaultName].text : "skeleton";
    snprintf(name, sizeof name, "%.255s%d", base, skelCounter);
    skelCounter++;
    KxTagItem first[] = {{KxRA_Name, 0, skelPtr(name)},
                         {KxCONSTRUCTORA_Enabled, 0, 1},
                         {KxPRIMA_HideEditModeCoordSys, 0, 1},
                         {KxPRIMA_HideEditModeRotateHandle, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, skelPtr(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, first));
    if (!created) return 0;
    auto* d = static_cast<KxSkeletonData*>(KxInstData(cl, created));
    memset(d, 0, sizeof *d);
    d->MapRadius = 0.01;
    auto* given = reinterpret_cast<const KxSkeletonJoint*>(KxTagVal(tags, KxSKA_Joints, 0));
    auto count = uint16_t(KxTagVal(tags, KxSKA_JointCount, 0));
    if (count > 0 && given) {
        d->Joints = static_cast<KxSkeletonJoint*>(KxAllocMem(sizeof(KxSkeletonJoint) * count, KxMEMF_CLEAR));
        if (!d->Joints) {
            KxInheritA3(cl, created, KxRM_DELETE, 0, 0, nullptr);
            return 0;
        }
        memcpy(d->Joints, given, sizeof(KxSkeletonJoint) * count);
        d->JointCount = count;
        // Extension objects belong to the caller's records; the skeleton starts without them.
        for (int32_t i = 0; i < count; i++)
            d->Joints[i].Extension = nullptr;
    }
    d->Flags = KxSKF_DEFAULT;
    d->ParentIndex = -1;
    d->IKSampling = 10;
    d->IKDepth = 2;
    for (int32_t& h : d->HandleSelection)
        h = -1;
    KxNewList(&d->Reconstructs);
    skelSet(cl, created, d, tags, true);
    skelDefaultThickness(d);
    return skelPtr(created);
}

int64_t skelDelete(KxClass* cl, void* obj, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    skelUnqueue(obj, d);
    skelDropQueue(d);
    skelFreeJointData(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t skelCopy(KxClass* cl, void* obj, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    auto* c = static_cast<KxSkeletonData*>(KxInstData(cl, copy));
    // The bytewise copy shares every owned pointer; none may be freed through the copy.
    c->Joints = nullptr;
    c->JointSelection = nullptr;
    c->OrigBones = nullptr;
    c->MapCacheData = nullptr;
    for (void*& o : c->MapCacheObject)
        o = nullptr;
    c->DeformSubList = nullptr;
    c->DeformParent = nullptr;
    c->State = 0;
    c->QueuedOn = nullptr;
    KxNewList(&c->Reconstructs);
    uint16_t n = c->JointCount;
    c->JointCount = 0;
    if (d->Joints && n > 0) {
        c->Joints = static_cast<KxSkeletonJoint*>(KxAllocMem(sizeof(KxSkeletonJoint) * n, 0));
        if (!c->Joints) {
            KxObjectDelete(copy);
            return 0;
        }
        memcpy(c->Joints, d->Joints, sizeof(KxSkeletonJoint) * n);
        c->JointCount = n;
        skelCopyExtensions(c);
        if (d->JointSelection)
            if ((c->JointSelection = static_cast<uint8_t*>(KxAllocMem(n, KxMEMF_CLEAR))))
                memcpy(c->JointSelection, d->JointSelection, n);
        if (d->OrigBones)
            if ((c->OrigBones =
                     static_cast<KxSkeletonOrigBone*>(KxAllocMem(sizeof(KxSkeletonOrigBone) * n, 0))))
                memcpy(c->OrigBones, d->OrigBones, sizeof(KxSkeletonOrigBone) * n);
    }
    return skelPtr(copy);
}

int64_t skelAssign(KxClass* cl, void* obj, KxSkeletonData* d, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args)) return 0;
    KxSkeletonData* s = skelData(args);
    if (!s || s == d) return 1;
    skelDeleteExtensions(d);
    d->Flags = s->Flags;
    d->Type = s->Type;
    d->ParentIndex = s->ParentIndex;
    d->AttachFrame = s->AttachFrame;
    memcpy(d->HandleSelection, s->HandleSelection, sizeof d->HandleSelection);
    memcpy(d->RootAngles, s->RootAngles, sizeof d->RootAngles);
    uint16_t old = d->JointCount;
    if (s->Joints && s->JointCount > 0) {
        auto* joints = static_cast<KxSkeletonJoint*>(KxAllocMem(sizeof(KxSkeletonJoint) * s->JointCount, 0));
        if (!joints) {
            KxFreeMem(d->Joints);
            d->Joints = nullptr;
            d->JointCount = 0;
            KxFreeMem(d->JointSelection);
            d->JointSelection = nullptr;
            KxFreeMem(d->OrigBones);
            d->OrigBones = nullptr;
            return 0;
        }
        KxFreeMem(d->Joints);
        d->Joints = joints;
        d->JointCount = s->JointCount;
        memcpy(d->Joints, s->Joints, sizeof(KxSkeletonJoint) * s->JointCount);
        skelCopyExtensions(d);
    } else {
        KxFreeMem(d->Joints);
        d->Joints = nullptr;
        d->JointCount = 0;
    }
    if (old != d->JointCount || !d->JointCount) {
        KxFreeMem(d->JointSelection);
        d->JointSelection = nullptr;
    }
    // Rest frames come from the source or are dropped, so that the next binding captures them.
    KxFreeMem(d->OrigBones);
    d->OrigBones = nullptr;
    if (s->OrigBones && d->JointCount)
        if ((d->OrigBones =
                 static_cast<KxSkeletonOrigBone*>(KxAllocMem(sizeof(KxSkeletonOrigBone) * d->JointCount, 0))))
            memcpy(d->OrigBones, s->OrigBones, sizeof(KxSkeletonOrigBone) * d->JointCount);
    d->MapCacheData = nullptr;
    d->MapCount = s->MapCount > KxSkelMaxMaps ? KxSkelMaxMaps : s->MapCount;
    memcpy(d->MapIds, s->MapIds, sizeof d->MapIds);
    for (void*& o : d->MapCacheObject)
        o = nullptr;
    d->CurrentMap = s->CurrentMap;
    d->Interpolation = s->Interpolation;
    d->AngleSystem = s->AngleSystem;
    skelRedraw(obj);
    KxSendMsg(obj, KxMM_CHANGED, 20, 0, KxSKA_Angle, 0, KxSKA_AngleA, 0, KxSKA_AngleB, 0, KxSKA_AngleC, 0,
              KxSKA_IKPosition, 0, KxSKA_Length, 0, KxTAG_END);
    for (int32_t i = 0; i < d->JointCount; i++) {
        KxSkeletonJoint& j = d->Joints[i];
        if (j.JointFlags & KxSKJF_LENGTHCHANGED) {
            KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Length, 0,
                        reinterpret_cast<void*>(intptr_t(i)));
            j.JointFlags &= ~KxSKJF_LENGTHCHANGED;
        }
        if ((j.JointFlags & KxSKJF_ANIMANGLES) || d->PreferredAnimMth == 0) {
            if (j.JointFlags & KxSKJF_ANGLESCHANGED)
                KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Angle, 0,
                            reinterpret_cast<void*>(intptr_t(i)));
            j.JointFlags &= ~KxSKJF_ANGLESCHANGED;
        }
        bool selected = d->JointSelection && d->JointSelection[i];
        if (((j.JointFlags & KxSKJF_ANIMIKPOS) || (d->PreferredAnimMth == 1 && selected)) &&
            (j.JointFlags & KxSKJF_IKPOSCHANGED))
            KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_IKPosition, 0,
                        reinterpret_cast<void*>(intptr_t(i)));
        j.JointFlags &= ~KxSKJF_IKPOSCHANGED;
    }
    return 1;
}

// ---- reconstruction queue ----

void* skelTopmost(void* skel) {
    void* top = skel;
    for (int32_t depth = 0; depth < 100000; depth++) {
        void* parent = nullptr;
        KxGetAttrs(top, KxPRIMA_Parent, &parent, KxTAG_END);
        if (!parent || !KxObjectIsOfKind(parent, KxCLID_SKELETON)) break;
        top = parent;
    }
    return top;
}

int64_t skelReconstruct(void* obj, KxSkeletonData* d) {
    if ((d->Flags & KxSKF_MUTE) || (d->State & KxSKS_QUEUED)) return 1;
    void* top = skelTopmost(obj);
    KxSkeletonData* t = skelData(top);
    // A skeleton still being created has no queue yet.
    if (!d->Reconstructs.head || !t->Reconstructs.head) return 1;
    auto* node = static_cast<SkelQueueNode*>(KxAllocMem(sizeof(SkelQueueNode), KxMEMF_CLEAR));
    if (!node) return 0;
    node->skel = obj;
    d->QueuedOn = top;
    KxAddTail(&t->Reconstructs, &node->node);
    if (t->State & KxSKS_QUEUED) {
        d->State |= KxSKS_QUEUED;
        return 1;
    }
    t->State |= KxSKS_QUEUED;
    d->State |= KxSKS_QUEUED;
    KxSendMsgA3(top, KxTTM_DOMSGAWHENIDLE, skelPtr(top), KxSKM_RECONSTRUCTBYROOT, nullptr);
    return 1;
}

struct SkelTreeBits {
    uint16_t flagsOn, flagsOff;
    uint32_t stateOn;
};

void skelTreeMark(void* skel, void* data) {
    auto* b = static_cast<SkelTreeBits*>(data);
    KxSkeletonData* d = skelData(skel);
    d->Flags = uint16_t((d->Flags | b->flagsOn) & ~b->flagsOff);
    d->State |= b->stateOn;
    skelForSubs(skel, skelTreeMark, data);
}

void skelRunOptimized(void* skel) {
    KxInheritA3(skelClass(), skel, KxTTM_RECONSTRUCTOPTIMIZED, 0, 0, reinterpret_cast<void*>(intptr_t(1)));
}

void skelTreeRunLeft(void* skel, void*) {
    skelForSubs(skel, skelTreeRunLeft, nullptr);
    KxSkeletonData* d = skelData(skel);
    if (d->State & KxSKS_QUEUED) {
        d->State &= ~KxSKS_QUEUED;
        skelRunOptimized(skel);
    }
}

int64_t skelReconstructByRoot(void* obj, KxSkeletonData* d) {
    SkelTreeBits mute{KxSKF_MUTE, 0, KxSKS_QUEUED};
    skelTreeMark(obj, &mute);
    while (auto* n = static_cast<SkelQueueNode*>(KxRemHead(&d->Reconstructs))) {
        if (KxSkeletonData* s = skelData(n->skel)) {
            s->QueuedOn = nullptr;
            skelRunOptimized(n->skel);
            s->State &= ~KxSKS_QUEUED;
        }
        KxFreeMem(n);
    }
    skelTreeRunLeft(obj, nullptr);
    SkelTreeBits unmute{0, KxSKF_MUTE, 0};
    skelTreeMark(obj, &unmute);
    return 1;
}

// ---- class messages ----

int64_t skelFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (skelState.icon) KxSendMsgA3(skelState.icon, KxRM_UNREF, 0, 0, nullptr);
    skelState.icon = nullptr;
    return 1;
}

int64_t skelClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    KxAppCloseLocale(skelState.app, skelTexts, SKEL_TextCount);
    skelRestoreTexts();
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t skelDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return skelCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return skelClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return skelFreeCache(cl, obj, p1, p2, args);
    case KxSKCM_REGISTERTAGNAMES:
    case KxSKCM_REGISTERINDEXEDTAGNAMES:
        if (obj == cl) return skelRegisterTable(method == KxSKCM_REGISTERINDEXEDTAGNAMES, args);
        break;
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<KxSkeletonData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_DELETE: return skelDelete(cl, obj, d, p1, p2, args);
    case KxRM_SET: return skelSet(cl, obj, d, args, false);
    case KxRM_GET: return skelGet(cl, obj, d, args);
    case KxRM_SETINDEXED: return skelSetIndexed(cl, obj, d, p1, p2, args);
    case KxRM_GETINDEXED: return skelGetIndexed(cl, obj, d, p1, p2, args);
    case KxRM_READ: return skelRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return skelWrite(cl, obj, d, p1, p2, args);
    case KxRM_COPY: return skelCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return skelAssign(cl, obj, d, args);
    case KxMM_CHANGED:
        if (d->State & KxSKS_QUIET) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_CHANGEANIMATEDTAGVALUE:
    case KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE:
    case KxTTM_PREPANIMTAG:
        if (d->Flags & KxSKF_MUTE) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_RECONSTRUCT: return skelReconstruct(obj, d);
    case KxSKM_RECONSTRUCTBYROOT: return skelReconstructByRoot(obj, d);
    case KxPRIMM_INVKINEM: return skelInvKinem(cl, obj, d, p1, p2, args);
    case KxPRIMM_MATRIXCHANGED:
        d->Flags |= KxSKF_FRAMESCHANGED;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_CHILDCHANGED: {
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        if (!parent || !KxObjectIsOfKind(parent, KxCLID_SKELETON))
            KxSendMsg(obj, KxMM_CHANGED, KxPRIMA_Points, 0, KxTAG_END);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxPRIMM_AUTOCHILDEDITING:
    case KxPRIMM_ISPARENTDEPENDENT:
    case KxPRIMM_ISSIBLINGDEPENDENT:
    case KxPRIMM_HASPRIVATEGEOMDATA: return 1;
    default: break;
    }
    bool handled = false;
    int64_t answer = skelPoseMessage(obj, d, method, p1, p2, args, &handled);
    if (handled) return answer;
    answer = skelBindMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return answer;
    answer = skelTagMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return answer;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

} // namespace

// ---- helpers shared by the skeleton's files ----

KxClass* skelClass() {
    return skelState.cl;
}

KxSkeletonData* skelData(void* skel) {
    if (!skel || !skelState.cl || !KxObjectIsOfKind(skel, KxCLID_SKELETON)) return nullptr;
    return static_cast<KxSkeletonData*>(KxInstData(skelState.cl, skel));
}

void skelFreeJointData(KxSkeletonData* d) {
    KxFreeMem(d->JointSelection);
    d->JointSelection = nullptr;
    skelDeleteExtensions(d);
    KxFreeMem(d->Joints);
    d->Joints = nullptr;
    KxFreeMem(d->OrigBones);
    d->OrigBones = nullptr;
    d->JointCount = 0;
}

bool skelMakeZeroJoints(KxSkeletonData* d, int32_t count) {
    skelFreeJointData(d);
    if (count <= 0) return true;
    d->Joints =
        static_cast<KxSkeletonJoint*>(KxAllocMem(sizeof(KxSkeletonJoint) * uint64_t(count), KxMEMF_CLEAR));
    if (!d->Joints) return false;
    d->JointCount = uint16_t(count);
    return true;
}

void skelRedraw(void* skel) {
    KxSendMsgA3(skel, KxPRIMM_CLEARFLAG, 1, 0, reinterpret_cast<void*>(intptr_t(0x10000000)));
    KxSendMsgA3(skel, KxPRIMM_UPDATEWIRE, 0, 0, reinterpret_cast<void*>(intptr_t(KxPRIMA_Points)));
}

KX_API int32_t KxRegisterSkeletonClass(KxApp* app) {
    if (skelState.cl && KxClassFind(KxCLID_SKELETON) == skelState.cl) return 1;
    skelState.app = app;
    if (!KxRegisterLevelClass(app) || !KxRegisterAcPointClass(app)) return 0;
    KxAppOpenLocale(app, "kxobj", "kxskel", skelTexts, SKEL_TextCount);
    KxClass* cl = nullptr;
    if (KxRegisterConstructorClass(app) && KxRegisterAcPointClass(app))
        cl = KxClassCreate(int32_t(KxCLID_CONSTRUCTOR), KxCLID_SKELETON, skelDispatcher,
                           int32_t(sizeof(KxSkeletonData)), KxRCA_Name, "kxskel", KxRCA_Vendor, "Quendrel",
                           KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Name, "Skeleton",
                           KxRCA_DisplayName, skelTexts[SKEL_ClassName].text, KxRCA_Version,
                           KxSKELETON_VERSION, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, skelTexts, SKEL_TextCount);
        skelRestoreTexts();
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: cannot create class %d with superclass %d",
                int32_t(KxCLID_SKELETON), int32_t(KxCLID_CONSTRUCTOR));
    }
    skelState.cl = cl;
    return 1;
}
