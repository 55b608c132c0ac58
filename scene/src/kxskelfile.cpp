// kxskel: the stored skeleton record, every version from 0 to the current one.
#include <cstring>

#include "kx/kxconstr.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxskelint.h"
#include "kxstreamfits.h"

namespace {

// Smallest stored joint: name, frame and thirteen doubles.
constexpr int64_t skfileJointMin = 16 + 12 * 8 + 13 * 8;
constexpr double skfileOldAngleOffset = 3.1415926536;

bool skfileWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}
bool skfileLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
bool skfileFloat(void* f, double v) {
    return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
bool skfileReadWord(void* f, int16_t* v) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, v) != 0;
}
bool skfileReadLong(void* f, int32_t* v) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}
bool skfileReadFloat(void* f, double* v) {
    return KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, v) != 0;
}

double* skfileFloats(KxSkeletonJoint& j, int32_t k) {
    double* fields[13] = {
        &j.Length,    &j.BendZone,  &j.RotationStiffness, &j.PositionStiffness, &j.AngleA,
        &j.AngleB,    &j.AngleC,    &j.MinAngleA,         &j.MaxAngleA,         &j.MinAngleB,
        &j.MaxAngleB, &j.MinAngleC, &j.MaxAngleC};
    return fields[k];
}

bool skfileWriteJoint(void* f, KxSkeletonJoint& j) {
    char name[16];
    memcpy(name, j.Name, sizeof name);
    name[15] = 0;
    if (!KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, name, KxFIA_Size, 16, KxTAG_END)) return false;
    if (!KxCsWrite(&j.Space, f)) return false;
    for (int32_t k = 0; k < 13; k++)
        if (!skfileFloat(f, *skfileFloats(j, k))) return false;
    if (!skfileLong(f, int32_t(j.JointFlags)) || !skfileLong(f, j.Extension ? 1 : 0)) return false;
    if (j.Extension && KxSendMsg(j.Extension, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) != 1) return false;
    return skfileFloat(f, j.Thickness) && skfileFloat(f, j.RestLength);
}

bool skfileReadJoint(void* f, int32_t v, KxSkeletonJoint& j) {
    memset(&j, 0, sizeof j);
    int64_t got = 0;
    if (KxSendMsg(f, KxFM_READ, KxFIA_Buffer, j.Name, KxFIA_Size, 16, KxFIA_Actual, &got, KxTAG_END) != 1)
        return false;
    j.Name[15] = 0;
    if (!KxCsRead(&j.Space, f)) return false;
    for (int32_t k = 0; k < 13; k++)
        if (!skfileReadFloat(f, skfileFloats(j, k))) return false;
    if (v >= 1) {
        int32_t flags = 0;
        if (!skfileReadLong(f, &flags)) return false;
        j.JointFlags = uint32_t(flags);
    }
    if (v < 2)
        for (int32_t k = 4; k < 13; k++)
            *skfileFloats(j, k) -= skfileOldAngleOffset;
    bool rest = false;
    if (v >= 5) {
        int32_t present = 0;
        if (!skfileReadLong(f, &present)) return false;
        if (present) {
            j.Extension = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
            if (!j.Extension) return false;
        }
        if (v >= 12 && !skfileReadFloat(f, &j.Thickness)) return false;
        if (v >= 13) {
            if (!skfileReadFloat(f, &j.RestLength)) return false;
            rest = true;
        }
    }
    if (!rest) j.RestLength = j.Length;
    j.AnchorPosition = j.Space.origin;
    return true;
}

void skfileFreeJoints(KxSkeletonJoint* joints, int32_t count) {
    for (int32_t i = 0; joints && i < count; i++)
        if (joints[i].Extension) KxObjectDelete(joints[i].Extension);
    KxFreeMem(joints);
}

// Everything read before it is installed, so that a failed read leaves no half-filled skeleton.
struct SkfileRecord {
    uint16_t count = 0, flags = 0, mapCount = 0;
    int16_t type = 0, parent = -1, sampling = 10, depth = 2, animMth = 0, interp = 1, system = 1;
    KxCOORDSYS attach{};
    KxSkeletonJoint* joints = nullptr;
    double mapRadius = 0.01;
    int32_t mapIds[KxSkelMaxMaps] = {};
    KxSkeletonOrigBone* orig = nullptr;
    double rootAngles[3] = {};
    KxVECTOR backupRoot{};
    KxCOORDSYS backupFrame{};
    bool backup = false;
    ~SkfileRecord() {
        skfileFreeJoints(joints, count);
        KxFreeMem(orig);
    }
};

int64_t skfileFail(const char* what, int32_t v) {
    KxErrPos("kxskel", __LINE__);
    Kx_Error("kxskel: skeleton record (version %d) cut short or bad: %s", v, what);
    return 0;
}

} // namespace

int64_t skelWrite(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxskel", __LINE__, 0, "kxskel: write without a file object");
    if (!KxInheritA3(cl, skel, KxRM_WRITE, p1, p2, args)) return 0;
    uint16_t count = d->Joints ? d->JointCount : 0;
    if (!skfileWord(f, count) || !skfileWord(f, d->Type) || !skfileWord(f, d->Flags) ||
        !skfileWord(f, d->ParentIndex) || !KxCsWrite(&d->AttachFrame, f))
        return 0;
    for (int32_t i = 0; i < count; i++)
        if (!skfileWriteJoint(f, d->Joints[i])) return 0;
    uint16_t maps = d->MapCount > KxSkelMaxMaps ? KxSkelMaxMaps : d->MapCount;
    if (!skfileFloat(f, d->MapRadius) || !skfileWord(f, d->IKSampling) || !skfileWord(f, d->IKDepth) ||
        !skfileWord(f, d->PreferredAnimMth) || !skfileWord(f, maps))
        return 0;
    for (int32_t i = 0; i < maps; i++)
        if (!skfileLong(f, d->MapIds[i])) return 0;
    bool orig = d->OrigBones && count;
    if (!skfileWord(f, orig ? 1 : 0)) return 0;
    for (int32_t i = 0; orig && i < count; i++)
        if (!KxCsWrite(&d->OrigBones[i].RestFrame, f)) return 0;
    KxVECTOR root = {d->RootAngles[0], d->RootAngles[1], d->RootAngles[2]};
    if (!KxVectorWrite(&root, f) || !skfileWord(f, d->Interpolation) || !skfileWord(f, d->AngleSystem) ||
        !KxVectorWrite(&d->BackupRoot, f) || !KxCsWrite(&d->BackupFrame, f))
        return 0;
    return 1;
}

int64_t skelRead(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxskel", __LINE__, 0, "kxskel: read without a file object");
    int32_t v = KxVersionForClid(int32_t(KxCLID_SKELETON), tags);
    if (v < 0 || v > KxSKELETON_VERSION)
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: skeleton version %d is not known", v);
    // Files before version 9 hold no constructor section.
    KxClass* above = v >= 9 ? cl : cl->super;
    if (!KxInheritA3(above, skel, KxRM_READ, p1, p2, args)) return 0;
    SkfileRecord r;
    int16_t w = 0;
    if (!skfileReadWord(f, &w)) return skfileFail("joint count", v);
    uint16_t count = uint16_t(w);
    if (!skfileReadWord(f, &r.type) || !skfileReadWord(f, &w)) return skfileFail("type and flags", v);
    r.flags = uint16_t(uint16_t(w) | KxSKF_FRAMESCHANGED | (v <= 16 ? KxSKF_ANIMROOTPOS : 0));
    if (!skfileReadWord(f, &r.parent) || !KxCsRead(&r.attach, f)) return skfileFail("attach frame", v);
    if (count > 0) {
        if (!KxStreamFits(f, skfileJointMin * count)) return skfileFail("joint count beyond the chunk", v);
        r.joints = static_cast<KxSkeletonJoint*>(KxAllocMem(sizeof(KxSkeletonJoint) * count, KxMEMF_CLEAR));
        if (!r.joints) return 0;
        for (; r.count < count; r.count++)
            if (!skfileReadJoint(f, v, r.joints[r.count])) {
                if (r.joints[r.count].Extension) KxObjectDelete(r.joints[r.count].Extension);
                return skfileFail("joint", v);
            }
    }
    if (v >= 4 && !skfileReadFloat(f, &r.mapRadius)) return skfileFail("map radius", v);
    if (v >= 6 && (!skfileReadWord(f, &r.sampling) || !skfileReadWord(f, &r.depth)))
        return skfileFail("IK settings", v);
    if (v >= 7 && !skfileReadWord(f, &r.animMth)) return skfileFail("animation method", v);
    if (v >= 9) {
        if (!skfileReadWord(f, &w)) return skfileFail("map count", v);
        r.mapCount = uint16_t(w);
        if (r.mapCount > KxSkelMaxMaps) {
            KxErrPos("kxskel", __LINE__);
            Kx_Error("kxskel: %d map sets stored, at most %d allowed", int32_t(r.mapCount), KxSkelMaxMaps);
            return 0;
        }
        for (int32_t i = 0; i < r.mapCount; i++)
            if (!skfileReadLong(f, &r.mapIds[i])) return skfileFail("map ids", v);
        if (!skfileReadWord(f, &w)) return skfileFail("rest frames", v);
        if (w && count) {
            if (!KxStreamFits(f, int64_t(12 * 8) * count))
                return skfileFail("rest frames beyond the chunk", v);
            r.orig = static_cast<KxSkeletonOrigBone*>(
                KxAllocMem(sizeof(KxSkeletonOrigBone) * count, KxMEMF_CLEAR));
            if (!r.orig) return 0;
            for (int32_t i = 0; i < count; i++)
                if (!KxCsRead(&r.orig[i].RestFrame, f)) return skfileFail("rest frame", v);
        }
    }
    if (v < 10) {
        r.flags |= KxSKF_OLDFILE;
    } else {
        KxVECTOR root{};
        if (!KxVectorRead(&root, f)) return skfileFail("root angles", v);
        r.rootAngles[0] = root.x;
        r.rootAngles[1] = root.y;
        r.rootAngles[2] = root.z;
        if (v >= 11 && (!skfileReadWord(f, &r.interp) || !skfileReadWord(f, &r.system)))
            return skfileFail("angle system", v);
    }
    if (v >= 13) {
        if (!KxVectorRead(&r.backupRoot, f) || !KxCsRead(&r.backupFrame, f)) return skfileFail("backup", v);
        r.backup = true;
    }

    // The whole record is in: install it.
    skelFreeJointData(d);
    d->Joints = r.joints;
    d->JointCount = r.count;
    r.joints = nullptr;
    r.count = 0;
    d->Type = r.type;
    d->Flags = r.flags;
    d->ParentIndex = r.parent;
    d->AttachFrame = r.attach;
    d->MapRadius = r.mapRadius;
    d->IKSampling = r.sampling;
    d->IKDepth = r.depth;
    d->PreferredAnimMth = r.animMth;
    d->MapCount = r.mapCount;
    memset(d->MapIds, 0, sizeof d->MapIds);
    memcpy(d->MapIds, r.mapIds, sizeof(int32_t) * r.mapCount);
    for (void*& o : d->MapCacheObject)
        o = nullptr;
    d->MapCacheData = nullptr;
    d->OrigBones = r.orig;
    r.orig = nullptr;
    memcpy(d->RootAngles, r.rootAngles, sizeof d->RootAngles);
    d->Interpolation = r.interp;
    d->AngleSystem = r.system;
    if (d->CurrentMap >= d->MapCount) d->CurrentMap = d->MapCount ? d->MapCount - 1 : 0;
    if (v < 18) d->Flags |= KxSKF_DRAWCONSTRAINTS | KxSKF_DRAWANGLES;
    if (v < 12 && d->JointCount) {
        d->Joints[0].Thickness = 0.1 * d->Joints[0].Length;
        for (int32_t i = 1; i < d->JointCount; i++)
            d->Joints[i].Thickness = 0.8 * d->Joints[i - 1].Thickness;
    }
    if (v <= 12) {
        // Without joints the rebuilt root is the origin.
        d->BackupRoot = d->JointCount ? d->Joints[0].Space.origin : KxVECTOR{0, 0, 0};
        d->BackupFrame = d->AttachFrame;
        d->Flags |= KxSKF_ATTACHORIENTATION;
    } else {
        d->BackupRoot = r.backupRoot;
        d->BackupFrame = r.backupFrame;
        if (v == 13) d->Flags |= KxSKF_ATTACHORIENTATION;
    }
    if (v < 15) d->Flags |= KxSKF_REMOVEUNRESOLVED;
    if (v <= 15) {
        d->State |= KxSKS_QUIET;
        KxTagItem enable[] = {{KxCONSTRUCTORA_Enabled, 0, 1}, {KxTAG_END, 0, 0}};
        KxInheritA3(cl, skel, KxRM_SET, 0, 0, enable);
        d->State &= ~KxSKS_QUIET;
    }
    if (v <= 18) KxSendMsgA3(skel, KxTTM_DELETETAG, 0, 0, reinterpret_cast<void*>(intptr_t(1224873319)));
    return 1;
}
