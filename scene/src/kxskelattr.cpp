// kxskel: whole-skeleton and per-joint attributes.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxshapeids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxskelint.h"

namespace {

inline void* skattrIdx(int64_t i) {
    return reinterpret_cast<void*>(intptr_t(i));
}

uint16_t skattrFlagOf(uint32_t tag) {
    switch (tag) {
    case KxSKA_UseMapVolume: return KxSKF_USEMAPVOLUME;
    case KxSKA_DrawConstraints: return KxSKF_DRAWCONSTRAINTS;
    case KxSKA_RotationHandles: return KxSKF_ROTATIONHANDLES;
    case KxSKA_AttachOrientation: return KxSKF_ATTACHORIENTATION;
    case KxSKA_AnimRootPos: return KxSKF_ANIMROOTPOS;
    case KxSKA_DrawAngles: return KxSKF_DRAWANGLES;
    default: return 0;
    }
}

bool skattrAnimByAngles(const KxSkeletonData* d, const KxSkeletonJoint& j) {
    return (j.JointFlags & KxSKJF_ANIMANGLES) || d->PreferredAnimMth == 0;
}

void skattrNotify(void* skel, uint32_t tag, int64_t value) {
    KxSendMsg(skel, KxMM_CHANGED, tag, value, KxTAG_END);
}

void skattrPrep(void* skel, uint32_t tag, int64_t joint, int32_t type) {
    KxSendMsg(skel, KxTTM_PREPANIMTAG, KxTTA_AniTag, tag, KxTTA_AniTagIndex, int32_t(joint), KxTTA_AniTagType,
              type, KxTAG_END);
}

void skattrClamp(double* a, double mn, double mx) {
    if (*a < mn)
        *a = mn;
    else if (*a > mx)
        *a = mx;
}

void skattrAngleChanged(void* skel, KxSkeletonData* d, bool vector) {
    skelUpdatePositions(skel, d, true);
    if (vector)
        KxSendMsg(skel, KxMM_CHANGED, KxSKA_Angle, 0, KxSKA_AngleA, 0, KxSKA_AngleB, 0, KxSKA_AngleC, 0,
                  KxTAG_END);
}

} // namespace

int64_t skelSet(KxClass* cl, void* skel, KxSkeletonData* d, KxMsgArgs args, bool creating) {
    int64_t last = 0;
    bool geometry = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        bool notify = true;
        switch (item->tag) {
        case KxSKA_Joints: continue;
        case KxSKA_JointCount: {
            auto count = uint16_t(v);
            if (count != d->JointCount) skelMakeZeroJoints(d, count);
            continue;
        }
        case KxSKA_CurrentMap:
            d->CurrentMap = int32_t(v);
            if (d->CurrentMap >= d->MapCount) d->CurrentMap = int32_t(d->MapCount) - 1;
            if (d->CurrentMap < 0) d->CurrentMap = 0;
            break;
        case KxSKA_Type: d->Type = int16_t(v); break;
        case KxSKA_ParentIndex:
            d->ParentIndex = int16_t(v);
            if (d->Joints && d->JointCount) skelUpdatePositions(skel, d, true);
            geometry = true;
            break;
        case KxSKA_ParentOffset:
            if (v) d->AttachFrame.origin = *reinterpret_cast<const KxVECTOR*>(v);
            if (d->Joints && d->JointCount) skelUpdatePositions(skel, d, true);
            geometry = true;
            break;
        case KxSKA_AxisCA:
        case KxSKA_AxisCB:
        case KxSKA_AxisCC: {
            if (!v) continue;
            KxVECTOR* axis = item->tag == KxSKA_AxisCA   ? &d->AttachFrame.xaxis
                             : item->tag == KxSKA_AxisCB ? &d->AttachFrame.yaxis
                                                         : &d->AttachFrame.zaxis;
            *axis = *reinterpret_cast<const KxVECTOR*>(v);
            KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACEL, 0, 0, axis);
            continue;
        }
        case KxSKA_Position0: {
            if (!v || !d->Joints || !d->JointCount) continue;
            auto* p = reinterpret_cast<const KxVECTOR*>(v);
            KxVECTOR delta = {p->x - d->Joints[0].Space.origin.x, p->y - d->Joints[0].Space.origin.y,
                              p->z - d->Joints[0].Space.origin.z};
            for (int32_t i = 0; i < d->JointCount; i++) {
                KxVECTOR& o = d->Joints[i].Space.origin;
                o = {o.x + delta.x, o.y + delta.y, o.z + delta.z};
            }
            geometry = true;
            break;
        }
        case KxSKA_IKSampling: d->IKSampling = int16_t(v); break;
        case KxSKA_IKDepth: d->IKDepth = int16_t(v); break;
        case KxSKA_PreferredAnimMth: d->PreferredAnimMth = int16_t(v); break;
        case KxSKA_MapRadius:
            if (!v) continue;
            d->MapRadius = *reinterpret_cast<const double*>(v);
            if (!(d->MapRadius >= 1e-4)) d->MapRadius = 1e-4;
            geometry = true;
            break;
        case KxSKA_Interpolation: d->Interpolation = int16_t(v); break;
        case KxSKA_AngleSystem: d->AngleSystem = int16_t(v); break;
        case KxSKA_UseMapVolume:
        case KxSKA_DrawConstraints:
        case KxSKA_RotationHandles:
        case KxSKA_AnimRootPos:
        case KxSKA_DrawAngles:
        case KxSKA_AttachOrientation: {
            uint16_t bit = skattrFlagOf(item->tag);
            d->Flags = int32_t(v) ? uint16_t(d->Flags | bit) : uint16_t(d->Flags & ~bit);
            if (item->tag == KxSKA_UseMapVolume) geometry = true;
            if (item->tag == KxSKA_AttachOrientation) skelRootAngleFit(skel, d);
            break;
        }
        case KxPRIMA_Points: {
            if (v && d->Joints && d->JointCount) {
                auto* p = reinterpret_cast<const KxVECTOR*>(v);
                for (int32_t i = 0; i < d->JointCount; i++)
                    d->Joints[i].Space.origin = p[i];
                if (!creating) skattrNotify(skel, item->tag, v);
                void* root = skelRoot(skel);
                skelUpdateAngles(root, skelData(root), true, true);
            }
            geometry = true;
            continue;
        }
        case KxPRIMA_HideEditModeRotateHandle:
            d->Flags =
                v ? uint16_t(d->Flags & ~KxSKF_ROTATIONHANDLES) : uint16_t(d->Flags | KxSKF_ROTATIONHANDLES);
            notify = false;
            [[fallthrough]];
        default:
            (void)notify;
            // Creation handed every other tag to the superclass already.
            if (!creating && KxInheritTag(cl, skel, KxRM_SET, item)) last = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (!creating) skattrNotify(skel, item->tag, v);
    }
    if (geometry) skelRedraw(skel);
    return last;
}

int64_t skelGet(KxClass* cl, void* skel, KxSkeletonData* d, KxMsgArgs args) {
    int64_t last = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        auto putInt = [&](int32_t x) {
            if (out) *static_cast<int32_t*>(out) = x;
        };
        auto putVec = [&](const KxVECTOR& x) {
            if (out) *static_cast<KxVECTOR*>(out) = x;
        };
        switch (item->tag) {
        case KxSKA_Joints:
        case KxPRIMA_Points:
            if (out) *static_cast<KxSkeletonJoint**>(out) = d->Joints;
            break;
        case KxSKA_JointCount:
        case KxPRIMA_CountU:
        case KxPRIMA_PointCount:
        case KxPRIMA_ComplexityU: putInt(d->JointCount); break;
        case KxSKA_CurrentMap: putInt(d->CurrentMap); break;
        case KxSKA_Type: putInt(d->Type); break;
        case KxSKA_ParentIndex: putInt(d->ParentIndex); break;
        case KxSKA_ParentOffset: putVec(d->AttachFrame.origin); break;
        case KxSKA_AxisCA:
        case KxSKA_AxisCB:
        case KxSKA_AxisCC: {
            KxVECTOR a = item->tag == KxSKA_AxisCA   ? d->AttachFrame.xaxis
                         : item->tag == KxSKA_AxisCB ? d->AttachFrame.yaxis
                                                     : d->AttachFrame.zaxis;
            KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACEL, 0, 0, &a);
            putVec(a);
            break;
        }
        case KxSKA_Position0:
            putVec(d->Joints && d->JointCount ? d->Joints[0].Space.origin : KxVECTOR{0, 0, 0});
            break;
        case KxSKA_IKSampling: putInt(d->IKSampling); break;
        case KxSKA_IKDepth: putInt(d->IKDepth); break;
        case KxSKA_PreferredAnimMth: putInt(d->PreferredAnimMth); break;
        case KxSKA_MapRadius:
            if (out) *static_cast<double*>(out) = d->MapRadius;
            break;
        case KxSKA_MapCount: putInt(d->MapCount); break;
        case KxSKA_Interpolation: putInt(d->Interpolation); break;
        case KxSKA_AngleSystem: putInt(d->AngleSystem); break;
        case KxSKA_UseMapVolume:
        case KxSKA_DrawConstraints:
        case KxSKA_RotationHandles:
        case KxSKA_AttachOrientation:
        case KxSKA_AnimRootPos:
        case KxSKA_DrawAngles: putInt((d->Flags & skattrFlagOf(item->tag)) ? 1 : 0); break;
        case KxPRIMA_ClosedU:
        case KxPRIMA_ClosedV: putInt(0); break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_CountV:
        case KxPRIMA_CountW:
        case KxPRIMA_ComplexityV:
        case KxPRIMA_ComplexityW:
        case KxPRIMA_EdgeSelection:
        case KxPRIMA_HasGeometry: putInt(1); break;
        case KxPRIMA_PointsSelection:
            if (out) *static_cast<uint8_t**>(out) = d->JointSelection;
            break;
        case KxPRIMA_PointSize: putInt(int32_t(sizeof(KxSkeletonJoint))); break;
        case KxPRIMA_PointType: putInt(10); break;
        case KxPRIMA_DefaultObjectSpace:
            if (d->Joints && d->JointCount) {
                if (out) *static_cast<KxCOORDSYS*>(out) = d->Joints[0].Space;
                break;
            }
            [[fallthrough]];
        default:
            if (KxInheritTag(cl, skel, KxRM_GET, item)) last = reinterpret_cast<intptr_t>(item);
            continue;
        }
        last = reinterpret_cast<intptr_t>(item);
    }
    return last;
}

int64_t skelSetIndexed(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto tag = uint32_t(p1);
    bool ok = d->Joints && p2 >= 0 && p2 < d->JointCount;
    switch (tag) {
    case KxSKA_AngleA:
    case KxSKA_AngleB:
    case KxSKA_AngleC: {
        if (!ok || !args) return 0;
        KxSkeletonJoint& j = d->Joints[p2];
        bool anim = skattrAnimByAngles(d, j);
        if (anim) skattrPrep(skel, tag, p2, 2);
        double v = *static_cast<const double*>(args);
        if (tag == KxSKA_AngleA)
            skattrClamp(&(j.AngleA = v), j.MinAngleA, j.MaxAngleA);
        else if (tag == KxSKA_AngleB)
            skattrClamp(&(j.AngleB = v), j.MinAngleB, j.MaxAngleB);
        else
            skattrClamp(&(j.AngleC = v), j.MinAngleC, j.MaxAngleC);
        if (anim) KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Angle, 0, skattrIdx(p2));
        skattrAngleChanged(skel, d, false);
        skattrNotify(skel, tag, 0);
        return 0;
    }
    case KxSKA_Angle: {
        if (!ok || !args) return 0;
        KxSkeletonJoint& j = d->Joints[p2];
        bool anim = skattrAnimByAngles(d, j);
        if (anim) skattrPrep(skel, tag, p2, 10);
        auto* a = static_cast<const KxVECTOR*>(args);
        j.AngleA = a->x;
        j.AngleB = a->y;
        j.AngleC = a->z;
        if (d->Interpolation != 1) {
            skattrClamp(&j.AngleA, j.MinAngleA, j.MaxAngleA);
            skattrClamp(&j.AngleB, j.MinAngleB, j.MaxAngleB);
            skattrClamp(&j.AngleC, j.MinAngleC, j.MaxAngleC);
        }
        if (anim) KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Angle, 0, skattrIdx(p2));
        skattrAngleChanged(skel, d, true);
        return 0;
    }
    case KxSKA_Length: {
        if (!ok || !args) return 0;
        double v = *static_cast<const double*>(args);
        if (!(v > 1e-8)) return 0;
        skattrPrep(skel, tag, p2, 2);
        d->Joints[p2].Length = v;
        KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Length, 0, skattrIdx(p2));
        skelUpdatePositions(skel, d, true);
        KxSendMsg(skel, KxMM_CHANGED, KxSKA_Length, 0, KxSKA_IKPosition, 0, KxTAG_END);
        return 0;
    }
    case KxSKA_Anchor: {
        if (!ok) return 0;
        skattrPrep(skel, tag, p2, 17);
        KxSkeletonJoint& j = d->Joints[p2];
        if (int32_t(reinterpret_cast<intptr_t>(args))) {
            j.JointFlags |= KxSKJF_ANCHORED;
            j.AnchorPosition = j.Space.origin;
        } else {
            j.JointFlags &= ~KxSKJF_ANCHORED;
        }
        KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Anchor, 0, skattrIdx(p2));
        skattrNotify(skel, KxSKA_Anchor, 0);
        return 0;
    }
    case KxSKA_MinAngle:
    case KxSKA_MaxAngle: {
        if (!ok || !args) return 0;
        skattrPrep(skel, tag, p2, 10);
        KxSkeletonJoint& j = d->Joints[p2];
        auto* a = static_cast<const KxVECTOR*>(args);
        if (tag == KxSKA_MinAngle) {
            j.MinAngleA = a->x;
            j.MinAngleB = a->y;
            j.MinAngleC = a->z;
        } else {
            j.MaxAngleA = a->x;
            j.MaxAngleB = a->y;
            j.MaxAngleC = a->z;
        }
        KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, tag, 0, skattrIdx(p2));
        skattrAngleChanged(skel, d, true);
        return 0;
    }
    case KxSKA_Thickness:
        if (!ok || !args) return 0;
        d->Joints[p2].Thickness = *static_cast<const double*>(args);
        KxSendMsgA3(skel, KxPRIMM_UPDATEWIRE, 0, 0, skattrIdx(KxPRIMA_Points));
        return 0;
    case KxSKA_IKPosition:
    case KxSKA_JointPosition: {
        if (!ok || !args) return 0;
        KxVECTOR target = *static_cast<const KxVECTOR*>(args);
        if (tag == KxSKA_JointPosition) KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACE, 0, 0, &target);
        KxCOORDSYS& f = d->Joints[p2].Space;
        if (f.xaxis.x != 0 || f.xaxis.y != 0 || f.xaxis.z != 0) KxCsNormalizeKeepSpin(&f);
        KxSendMsg(skel, KxPRIMM_INVKINEM, KxPRIMA_Force, &target, KxPRIMA_IndexU, int32_t(p2),
                  KxSKA_IKJointMethod, 0, KxSKA_IKSpace, 3, KxTAG_END);
        return 0;
    }
    case KxSKA_JointName:
        if (ok && args) {
            strncpy(d->Joints[p2].Name, static_cast<const char*>(args), 15);
            d->Joints[p2].Name[15] = 0;
        }
        KxSendMsg(skel, KxMM_CHANGED, KxSKA_Joints, 0, KxTAG_END);
        return 0;
    default: return KxInheritA3(cl, skel, KxRM_SETINDEXED, p1, p2, args);
    }
}

int64_t skelGetIndexed(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto tag = uint32_t(p1);
    bool ok = d->Joints && p2 >= 0 && p2 < d->JointCount && args;
    const KxSkeletonJoint* j = ok ? &d->Joints[p2] : nullptr;
    switch (tag) {
    case KxSKA_AngleA:
        if (!ok) return 0;
        *static_cast<double*>(args) = j->AngleA;
        return 1;
    case KxSKA_AngleB:
        if (!ok) return 0;
        *static_cast<double*>(args) = j->AngleB;
        return 1;
    case KxSKA_AngleC:
        if (!ok) return 0;
        *static_cast<double*>(args) = j->AngleC;
        return 1;
    case KxSKA_Angle:
        if (!ok) return 0;
        *static_cast<KxVECTOR*>(args) = {j->AngleA, j->AngleB, j->AngleC};
        return 1;
    case KxSKA_Length:
        if (!ok) return 0;
        *static_cast<double*>(args) = j->Length;
        return 1;
    case KxSKA_Anchor:
        if (args) *static_cast<int32_t*>(args) = ok && (j->JointFlags & KxSKJF_ANCHORED) ? 1 : 0;
        return ok ? 1 : 0;
    case KxSKA_MinAngle:
        if (!ok) return 0;
        *static_cast<KxVECTOR*>(args) = {j->MinAngleA, j->MinAngleB, j->MinAngleC};
        return 1;
    case KxSKA_MaxAngle:
        if (!ok) return 0;
        *static_cast<KxVECTOR*>(args) = {j->MaxAngleA, j->MaxAngleB, j->MaxAngleC};
        return 1;
    case KxSKA_Thickness:
        if (!ok) return 0;
        *static_cast<double*>(args) = j->Thickness;
        return 1;
    case KxSKA_IKPosition:
    case KxSKA_JointPosition:
        if (!ok) return 0;
        *static_cast<KxVECTOR*>(args) = j->Space.origin;
        if (tag == KxSKA_JointPosition) KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACE, 0, 0, args);
        return 1;
    case KxSKA_JointName:
        if (!ok) return 0;
        *static_cast<const char**>(args) = j->Name;
        return 1;
    default: return KxInheritA3(cl, skel, KxRM_GETINDEXED, p1, p2, args);
    }
}

// ---- tag names, descriptions and the extension registries ----

namespace {

constexpr int32_t skattrMaxTables = 20;
struct SkattrRegistry {
    const KxTagDescr* tables[skattrMaxTables];
    int32_t count;
};
SkattrRegistry skattrTags{}, skattrIndexedTags{};

const char* skattrName(uint32_t tag) {
    switch (tag) {
    case KxSKA_Position0: return "RootPosition";
    case KxSKA_IKPosition: return "IKPosition";
    case KxSKA_Angle: return "Angle";
    case KxSKA_Length: return "Length";
    case KxSKA_Anchor: return "Anchor";
    case KxSKA_MinAngle: return "MinAngle";
    case KxSKA_MaxAngle: return "MaxAngle";
    case KxSKA_JointPosition: return "Position";
    case KxPRIMA_Points: return "Points";
    default: return nullptr;
    }
}

const char* skattrIndexedName(uint32_t tag) {
    switch (tag) {
    case KxSKA_IKPosition: return "Position %d";
    case KxSKA_Angle: return "Angle %d";
    case KxSKA_Length: return "Length %d";
    case KxSKA_Anchor: return "Anchor %d";
    case KxSKA_MinAngle: return "MinAngle %d";
    case KxSKA_MaxAngle: return "MaxAngle %d";
    default: return nullptr;
    }
}

// The index in a name: the digits after the first "_" up to the first ".", or -1 without "_".
int32_t skattrNameIndex(const char* name) {
    const char* us = strchr(name, '_');
    if (!us) return -1;
    long v = 0;
    for (const char* p = us + 1; *p && *p != '.' && p - us < 12; p++) {
        if (*p < '0' || *p > '9') break;
        v = v * 10 + (*p - '0');
    }
    return int32_t(v);
}

} // namespace

int64_t skelRegisterTable(bool indexed, KxMsgArgs args) {
    SkattrRegistry& r = indexed ? skattrIndexedTags : skattrTags;
    if (!args) KX_FAIL("kxskel", __LINE__, 0, "kxskel: no table to register");
    if (r.count >= skattrMaxTables) KX_FAIL("kxskel", __LINE__, 0, "Too many extensions");
    r.tables[r.count++] = static_cast<const KxTagDescr*>(args);
    return 1;
}

int64_t skelTagMessage(KxClass* cl, void* skel, KxSkeletonData* d, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxRM_NAMEFORTAG: {
        const char* n = skattrName(uint32_t(p1));
        if (!n || !args) break;
        strcpy(static_cast<char*>(args), n);
        return reinterpret_cast<intptr_t>(args);
    }
    case KxRM_NAMEFORINDEXEDTAG: {
        const char* f = skattrIndexedName(uint32_t(p1));
        if (!f || !args) break;
        snprintf(static_cast<char*>(args), 32, f, int32_t(p2));
        return reinterpret_cast<intptr_t>(args);
    }
    case KxRM_FINDINDEXEDTAGDESCR: {
        uint32_t tag = uint32_t(p1);
        if (tag != KxSKA_IKPosition && tag != KxSKA_Angle) break;
        // Only joints that exist are described.
        if (!args || !d->Joints || p2 < 0 || p2 >= d->JointCount) return 0;
        auto* out = static_cast<KxTagDescr*>(args);
        memset(out, 0, sizeof *out);
        const KxSkeletonJoint& j = d->Joints[p2];
        out->name = j.Name;
        out->tag = tag;
        out->type = 10;
        out->index = int32_t(p2);
        if (tag == KxSKA_IKPosition) {
            out->flags = 34;
        } else {
            out->flags = uint16_t(skattrAnimByAngles(d, j) ? 34 : 32);
            if (d->AngleSystem == 0) out->flags |= 0x400;
            out->rotRep = 1;
        }
        return 1;
    }
    case KxRM_FINDTAGDESCRBYNAME: {
        auto* name = reinterpret_cast<const char*>(p1);
        if (!name) break;
        struct Prefix {
            const char* text;
            uint32_t tag, type;
            uint16_t flags;
            int32_t rot;
        };
        const Prefix prefixes[] = {{"IKPosition", KxSKA_IKPosition, 10, 34, 0},
                                   {"Position", KxSKA_JointPosition, 10, 32, 0},
                                   {"Angle", KxSKA_Angle, 10, 34, 1},
                                   {"Length", KxSKA_Length, 2, 34, 0}};
        for (const Prefix& p : prefixes)
            if (strncmp(name, p.text, strlen(p.text)) == 0) {
                if (auto* out = static_cast<KxTagDescr*>(args)) {
                    memset(out, 0, sizeof *out);
                    out->tag = p.tag;
                    out->type = p.type;
                    out->flags = p.flags;
                    out->rotRep = p.rot;
                    out->index = skattrNameIndex(name);
                }
                return 1;
            }
        for (int32_t t = 0; t < skattrTags.count; t++)
            for (const KxTagDescr* e = skattrTags.tables[t]; e && e->name; e++)
                if (strcmp(e->name, name) == 0) {
                    if (args) *static_cast<KxTagDescr*>(args) = *e;
                    return 1;
                }
        break;
    }
    default: break;
    }
    *handled = false;
    (void)cl;
    (void)skel;
    return 0;
}
