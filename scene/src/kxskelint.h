// Internals shared by the skeleton's source files: the instance record and the pose helpers.
#pragma once

#include <cstdint>

#include "kx/kxoops.h"
#include "kx/kxskel.h"

struct KxSkeletonData {
    KxSkeletonJoint* Joints; // owned, JointCount records
    uint16_t JointCount;
    int16_t Type;
    uint16_t Flags;
    int16_t ParentIndex;
    uint8_t* JointSelection; // owned, JointCount bytes or null
    int32_t HandleSelection[5];
    KxCOORDSYS AttachFrame; // origin ParentOffset, axes AxisCA/CB/CC
    int16_t IKSampling;
    int16_t IKDepth;
    double MapRadius;
    int16_t PreferredAnimMth;
    uint16_t MapCount;
    int32_t MapIds[10];
    KxSkeletonOrigBone* OrigBones; // owned, JointCount records or null
    void* MapCacheObject[10];      // run time only
    void* MapCacheData;            // run time only
    double RootAngles[3];
    int32_t CurrentMap;
    int16_t Interpolation;
    int16_t AngleSystem;
    KxCOORDSYS BackupFrame;
    KxVECTOR BackupRoot;
    void* DeformSubList; // run time only
    void* DeformParent;  // run time only
    uint32_t State;      // 0x1 reconstruction queued, 0x2 reading re-enables the constructor
    KxList Reconstructs;
    void* QueuedOn; // run time only: the skeleton whose queue holds a node naming this one
};

constexpr uint32_t KxSKS_QUEUED = 0x1;
constexpr uint32_t KxSKS_QUIET = 0x2;
constexpr int32_t KxSkelMaxMaps = 10;

KxClass* skelClass();
KxSkeletonData* skelData(void* skel); // null when skel is no skeleton

// Parent skeleton, or null (ParentIndex falls back to -1 when the parent is no skeleton or the index
// is outside the parent's joints).
void* skelParent(void* skel, KxSkeletonData* d);
void* skelRoot(void* skel);
// Calls fn on every sub-skeleton of skel (members of KxLEVA_Sub of kind 133).
void skelForSubs(void* skel, void (*fn)(void* sub, void* data), void* data);

// Turns base's axes by the angles in the convention of AngleSystem; origin kept from base.
void skelTurn(const KxSkeletonData* d, const KxCOORDSYS* base, double a, double b, double c, KxCOORDSYS* out);
// Fits angles of frame f relative to base, nearest to ref; writes out[0..2].
void skelFit(const KxSkeletonData* d, const KxCOORDSYS* base, const KxCOORDSYS* f, const double* ref,
             double* out);
void skelWidenLimits(KxSkeletonJoint* j);
bool skelClampJoint(void* skel, KxSkeletonData* d, int32_t i);
void skelRootAngleFit(void* skel, KxSkeletonData* d);
void skelBroadcast(void* skel, uint32_t message);
void skelRedraw(void* skel);

// Pose messages (kxskelpose.cpp).
int64_t skelGetBoneSpace(void* skel, KxSkeletonData* d, int64_t space, int64_t joint, KxCOORDSYS* out);
int64_t skelGetPrevBoneSpace(void* skel, KxSkeletonData* d, int64_t space, int64_t joint, KxCOORDSYS* out);
int64_t skelUpdatePositions(void* skel, KxSkeletonData* d, bool recurse);
int64_t skelUpdateAngles(void* skel, KxSkeletonData* d, bool widen, bool lengths);
int64_t skelPoseMessage(void* skel, KxSkeletonData* d, uint32_t method, int64_t p1, int64_t p2,
                        KxMsgArgs args, bool* handled);

// Inverse kinematics (kxskelik.cpp).
int64_t skelInvKinem(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args);

// Bindings, map sets, rest frames and deformation (kxskelbind.cpp).
int64_t skelBindMessage(KxClass* cl, void* skel, KxSkeletonData* d, uint32_t method, int64_t p1, int64_t p2,
                        KxMsgArgs args, bool* handled);

// Attributes (kxskelattr.cpp).
int64_t skelSet(KxClass* cl, void* skel, KxSkeletonData* d, KxMsgArgs args, bool creating);
int64_t skelGet(KxClass* cl, void* skel, KxSkeletonData* d, KxMsgArgs args);
int64_t skelSetIndexed(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t skelGetIndexed(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t skelTagMessage(KxClass* cl, void* skel, KxSkeletonData* d, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args, bool* handled);
int64_t skelRegisterTable(bool indexed, KxMsgArgs args);
void skelFreeJointData(KxSkeletonData* d);
bool skelMakeZeroJoints(KxSkeletonData* d, int32_t count);

// File layout (kxskelfile.cpp).
int64_t skelRead(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t skelWrite(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args);
