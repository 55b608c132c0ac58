// kxskel: bone spaces, hanging on a parent skeleton, and propagation between angles and positions.
#include <cmath>
#include <cstring>

#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxskelint.h"

namespace {

inline void* skposArg(const void* p) {
    return const_cast<void*>(p);
}
inline KxVECTOR skposSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline double skposLen(const KxVECTOR& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
inline double skposDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR skposCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline int32_t skposHanded(const KxCOORDSYS& f) {
    return skposDot(skposCross(f.xaxis, f.yaxis), f.zaxis) > 0 ? 1 : -1;
}
void skposCopyAxes(KxCOORDSYS* to, const KxCOORDSYS& from) {
    to->xaxis = from.xaxis;
    to->yaxis = from.yaxis;
    to->zaxis = from.zaxis;
}
bool skposAxesUsable(const KxCOORDSYS& f) {
    return skposLen(f.xaxis) > 1e-12 && skposLen(skposCross(f.xaxis, f.yaxis)) > 1e-12;
}
// Normalising degenerate axes would divide by zero; they are kept as they are.
void skposNormalize(KxCOORDSYS* f) {
    if (skposAxesUsable(*f)) KxCsNormalizeKeepSpin(f);
}

void skposToAbs(void* skel, KxCOORDSYS* f) {
    KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACE, 0, 0, &f->origin);
    KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACEL, 0, 0, &f->xaxis);
    KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACEL, 0, 0, &f->yaxis);
    KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACEL, 0, 0, &f->zaxis);
    skposNormalize(f);
}

bool skposConvert(void* skel, KxCOORDSYS* f, int64_t space) {
    if (space == 1) return true;
    if (space == 0) {
        skposToAbs(skel, f);
        return true;
    }
    KxErrPos("kxskel", __LINE__);
    Kx_Error("space %d not supported", int32_t(space));
    return false;
}

KxVECTOR skposJoint0(const KxSkeletonData* d) {
    return d->Joints && d->JointCount ? d->Joints[0].Space.origin : KxVECTOR{0, 0, 0};
}

// Axes of the parent's bone space (absolute) carried into space s of this skeleton, with the
// handedness of AttachFrame.
bool skposParentAxes(void* skel, KxSkeletonData* d, void* parent, int64_t space, KxCOORDSYS* f) {
    if (space != 0 && space != 1) {
        KxErrPos("kxskel", __LINE__);
        Kx_Error("space %d not supported", int32_t(space));
        return false;
    }
    if (!KxSendMsgA3(parent, KxSKM_GETBONESPACE, 0, d->ParentIndex, f)) return false;
    KxCOORDSYS ref = d->AttachFrame;
    if (space == 1) {
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACE, 0, 0, &f->origin);
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &f->xaxis);
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &f->yaxis);
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &f->zaxis);
        skposNormalize(f);
    } else {
        KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACEL, 0, 0, &ref.xaxis);
        KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACEL, 0, 0, &ref.yaxis);
        KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACEL, 0, 0, &ref.zaxis);
    }
    if (skposHanded(*f) != skposHanded(ref)) f->zaxis = {-f->zaxis.x, -f->zaxis.y, -f->zaxis.z};
    return true;
}

bool skposParentBoneFrame(void* skel, KxSkeletonData* d, int64_t space, KxCOORDSYS* f) {
    void* parent = skelParent(skel, d);
    if ((d->Flags & KxSKF_ATTACHORIENTATION) && parent) return skposParentAxes(skel, d, parent, space, f);
    f->origin = skposJoint0(d);
    skposCopyAxes(f, d->AttachFrame);
    return skposConvert(skel, f, space);
}

void skposTurnRoot(const KxSkeletonData* d, KxCOORDSYS* f) {
    KxCOORDSYS turned;
    skelTurn(d, f, d->RootAngles[0], d->RootAngles[1], d->RootAngles[2], &turned);
    skposCopyAxes(f, turned);
}

bool skposJointOk(const KxSkeletonData* d, int64_t joint) {
    return d->Joints && joint >= 0 && joint < d->JointCount;
}

// ---- messages ----

int64_t skposGetRootPos(void* skel, KxSkeletonData* d, int64_t space, KxVECTOR* out) {
    if (!out) return 1;
    *out = {0, 0, 0};
    void* parent = skelParent(skel, d);
    if (!parent) return 1;
    KxCOORDSYS bone{};
    KxSendMsgA3(parent, KxSKM_GETBONESPACE, 1, d->ParentIndex, &bone);
    KxVECTOR offset = d->AttachFrame.origin;
    KxCsUnmapV(out, &offset, &bone);
    if (space == 2) return 1;
    if (space == 0) {
        KxSendMsgA3(parent, KxPRIMM_POINTTOABSSPACE, 0, 0, out);
    } else if (space == 1) {
        KxSendMsgA3(parent, KxPRIMM_POINTTOABSSPACE, 0, 0, out);
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACE, 0, 0, out);
    } else {
        KxErrPos("kxskel", __LINE__);
        Kx_Error("Illegal space");
    }
    return 1;
}

int64_t skposUpdateParentDisplacement(void* skel, KxSkeletonData* d) {
    void* parent = skelParent(skel, d);
    if (!parent) return 1;
    KxVECTOR p = skposJoint0(d);
    KxSendMsgA3(skel, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, &p);
    KxCOORDSYS bone{};
    KxSendMsgA3(parent, KxSKM_GETBONESPACE, 1, d->ParentIndex, &bone);
    KxCsMapV(&d->AttachFrame.origin, &p, &bone);
    return 1;
}

int64_t skposAttachToParent(void* skel, KxSkeletonData* d, KxMsgArgs args) {
    void* parent = nullptr;
    KxGetAttrs(skel, KxPRIMA_Parent, &parent, KxTAG_END);
    KxSkeletonData* pd = skelData(parent);
    if (!args || !pd) {
        d->ParentIndex = -1;
        return 1;
    }
    KxVECTOR p = skposJoint0(d);
    KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
    KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
    if (pd->Joints && pd->JointCount > 0) {
        double best = 99999999.0;
        int32_t chosen = pd->JointCount - 1;
        for (int32_t i = 0; i < pd->JointCount; i++) {
            double dist = skposLen(skposSub(pd->Joints[i].Space.origin, p));
            if (dist < best) {
                best = dist;
                chosen = i;
            }
        }
        d->ParentIndex = int16_t(chosen);
    }
    KxSendMsgA3(skel, KxSKM_UPDATEPARENTDISPLACEMENT, 0, 0, nullptr);
    skelRootAngleFit(skel, d);
    skelRedraw(skel);
    return 1;
}

int64_t skposTranslateAngles(void* skel, KxSkeletonData* d, int64_t refit, int64_t joint, const double* inc) {
    if (!skposJointOk(d, joint) || !inc)
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: joint %lld outside 0 to %d", static_cast<long long>(joint),
                int32_t(d->JointCount) - 1);
    KxSendMsg(skel, KxTTM_PREPANIMTAG, KxTTA_AniTag, KxSKA_Angle, KxTTA_AniTagIndex, int32_t(joint),
              KxTTA_AniTagType, 10, KxTAG_END);
    KxSkeletonJoint& j = d->Joints[joint];
    j.AngleA += inc[0];
    j.AngleB += inc[1];
    j.AngleC += inc[2];
    if (refit) {
        KxCOORDSYS prev{};
        skelGetPrevBoneSpace(skel, d, 1, joint, &prev);
        double ref[3] = {j.AngleA, j.AngleB, j.AngleC}, out[3];
        skelFit(d, &prev, &j.Space, ref, out);
        j.AngleA = out[0];
        j.AngleB = out[1];
        j.AngleC = out[2];
        skelWidenLimits(&j);
    } else {
        double* a[3] = {&j.AngleA, &j.AngleB, &j.AngleC};
        const double lim[3][2] = {
            {j.MinAngleA, j.MaxAngleA}, {j.MinAngleB, j.MaxAngleB}, {j.MinAngleC, j.MaxAngleC}};
        for (int k = 0; k < 3; k++) {
            if (*a[k] > lim[k][1])
                *a[k] = lim[k][1];
            else if (*a[k] < lim[k][0])
                *a[k] = lim[k][0];
        }
    }
    skelUpdatePositions(skel, d, true);
    KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Angle, 0,
                reinterpret_cast<void*>(intptr_t(joint)));
    return 1;
}

void skposSnapAnchors(void* skel, void*) {
    KxSkeletonData* d = skelData(skel);
    for (int32_t i = 0; d->Joints && i < d->JointCount; i++)
        if (d->Joints[i].JointFlags & KxSKJF_ANCHORED)
            d->Joints[i].AnchorPosition = d->Joints[i].Space.origin;
    skelForSubs(skel, skposSnapAnchors, nullptr);
}

void skposUpdatePositionsSub(void* sub, void*) {
    skelUpdatePositions(sub, skelData(sub), true);
}

struct SkposAnglesArgs {
    bool widen, lengths;
};
void skposUpdateAnglesSub(void* sub, void* data) {
    auto* a = static_cast<SkposAnglesArgs*>(data);
    skelUpdateAngles(sub, skelData(sub), a->widen, a->lengths);
}

void skposBroadcastSub(void* sub, void* data) {
    skelBroadcast(sub, uint32_t(reinterpret_cast<intptr_t>(data)));
}

} // namespace

// ---- shared routines ----

void* skelParent(void* skel, KxSkeletonData* d) {
    if (d->ParentIndex == -1) return nullptr;
    void* parent = nullptr;
    KxGetAttrs(skel, KxPRIMA_Parent, &parent, KxTAG_END);
    KxSkeletonData* pd = skelData(parent);
    if (!pd) {
        d->ParentIndex = -1;
        return nullptr;
    }
    // A joint index beyond the parent's chain never reaches its joint array.
    if (d->ParentIndex < 0 || d->ParentIndex >= pd->JointCount || !pd->Joints) return nullptr;
    return parent;
}

void* skelRoot(void* skel) {
    void* s = skel;
    for (int32_t depth = 0; depth < 100000; depth++) {
        KxSkeletonData* d = skelData(s);
        void* parent = d ? skelParent(s, d) : nullptr;
        if (!parent) break;
        s = parent;
    }
    return s;
}

void skelForSubs(void* skel, void (*fn)(void* sub, void* data), void* data) {
    KxList* sub = nullptr;
    KxGetAttrs(skel, KxLEVA_Sub, &sub, KxTAG_END);
    for (auto* n = sub ? reinterpret_cast<KxObjectHeader*>(sub->head) : nullptr; n && n->succ;) {
        auto* next = n->succ;
        if (KxObjectIsOfKind(n, KxCLID_SKELETON)) fn(n, data);
        n = next;
    }
}

void skelTurn(const KxSkeletonData* d, const KxCOORDSYS* base, double a, double b, double c,
              KxCOORDSYS* out) {
    if (d->AngleSystem == 1)
        KxCsSetAngles(a, b, c, base, out);
    else
        KxCsSetAnglesT(a, b, c, base, out);
    out->origin = base->origin;
}

void skelFit(const KxSkeletonData* d, const KxCOORDSYS* base, const KxCOORDSYS* f, const double* ref,
             double* out) {
    out[0] = ref[0];
    out[1] = ref[1];
    out[2] = ref[2];
    // Angles of degenerate frames are undefined; the reference stands.
    if (!skposAxesUsable(*base) || !skposAxesUsable(*f)) return;
    if (d->AngleSystem == 1) {
        KxCsGetAngles(&out[0], &out[1], &out[2], base, f);
        KxChooseNearestHPB(out, ref);
    } else {
        KxCsGetAnglesT(&out[0], &out[1], &out[2], base, f);
        KxChooseNearestHPT(out, ref);
    }
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(out[k])) out[k] = ref[k];
}

void skelWidenLimits(KxSkeletonJoint* j) {
    double* a[3] = {&j->AngleA, &j->AngleB, &j->AngleC};
    double* mn[3] = {&j->MinAngleA, &j->MinAngleB, &j->MinAngleC};
    double* mx[3] = {&j->MaxAngleA, &j->MaxAngleB, &j->MaxAngleC};
    for (int k = 0; k < 3; k++) {
        if (*a[k] > *mx[k])
            *mx[k] = *a[k];
        else if (*a[k] < *mn[k])
            *mn[k] = *a[k];
    }
}

bool skelClampJoint(void* skel, KxSkeletonData* d, int32_t i) {
    if (!skposJointOk(d, i)) return false;
    KxSkeletonJoint& j = d->Joints[i];
    KxCOORDSYS bone{};
    skelGetBoneSpace(skel, d, 1, i, &bone);
    double ref[3] = {j.AngleA, j.AngleB, j.AngleC}, fit[3];
    skelFit(d, &bone, &j.Space, ref, fit);
    j.AngleA = fit[0];
    j.AngleB = fit[1];
    double* a[3] = {&j.AngleA, &j.AngleB, &j.AngleC};
    const double lim[3][2] = {
        {j.MinAngleA, j.MaxAngleA}, {j.MinAngleB, j.MaxAngleB}, {j.MinAngleC, j.MaxAngleC}};
    bool clamped = false;
    for (int k = 0; k < 3; k++) {
        if (*a[k] < lim[k][0]) {
            *a[k] = lim[k][0];
            clamped = true;
        } else if (*a[k] > lim[k][1]) {
            *a[k] = lim[k][1];
            clamped = true;
        }
    }
    if (clamped) {
        KxCOORDSYS turned;
        skelTurn(d, &bone, j.AngleA, j.AngleB, j.AngleC, &turned);
        skposCopyAxes(&j.Space, turned);
    }
    return clamped;
}

void skelRootAngleFit(void* skel, KxSkeletonData* d) {
    KxCOORDSYS base{};
    if (!skposParentBoneFrame(skel, d, 1, &base)) return;
    double out[3];
    skelFit(d, &base, &d->AttachFrame, d->RootAngles, out);
    memcpy(d->RootAngles, out, sizeof out);
}

void skelBroadcast(void* skel, uint32_t message) {
    skelRedraw(skel);
    KxTagItem changed[] = {{KxSKA_Angle, 0, 0},  {KxSKA_AngleA, 0, 0},     {KxSKA_AngleB, 0, 0},
                           {KxSKA_AngleC, 0, 0}, {KxSKA_IKPosition, 0, 0}, {KxSKA_Position0, 0, 0},
                           {KxSKA_Length, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(skel, KxMM_CHANGED, message, 0, changed);
    skelForSubs(skel, skposBroadcastSub, reinterpret_cast<void*>(intptr_t(message)));
}

int64_t skelGetBoneSpace(void* skel, KxSkeletonData* d, int64_t space, int64_t joint, KxCOORDSYS* out) {
    if (!out) KX_FAIL("kxskel", __LINE__, 0, "kxskel: no frame to fill");
    // -1: the attach frame's axes at joint 0.
    if (joint == -1 && d->Joints && d->JointCount > 0) {
        out->origin = skposJoint0(d);
        skposCopyAxes(out, d->AttachFrame);
        return skposConvert(skel, out, space) ? 1 : 0;
    }
    if (!skposJointOk(d, joint))
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: joint %lld outside 0 to %d", static_cast<long long>(joint),
                int32_t(d->JointCount) - 1);
    if (joint >= 1) {
        out->origin = d->Joints[joint].Space.origin;
        skposCopyAxes(out, d->Joints[joint - 1].Space);
        return skposConvert(skel, out, space) ? 1 : 0;
    }
    void* parent = skelParent(skel, d);
    if ((d->Flags & KxSKF_ATTACHORIENTATION) && parent) {
        if (!skposParentAxes(skel, d, parent, space, out)) return 0;
        out->origin = skposJoint0(d);
        if (space == 0) KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACE, 0, 0, &out->origin);
    } else {
        out->origin = skposJoint0(d);
        skposCopyAxes(out, d->AttachFrame);
        if (!skposConvert(skel, out, space)) return 0;
    }
    skposTurnRoot(d, out);
    return 1;
}

int64_t skelGetPrevBoneSpace(void* skel, KxSkeletonData* d, int64_t space, int64_t joint, KxCOORDSYS* out) {
    if (!out) KX_FAIL("kxskel", __LINE__, 0, "kxskel: no frame to fill");
    if (!skposJointOk(d, joint))
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: joint %lld outside 0 to %d", static_cast<long long>(joint),
                int32_t(d->JointCount) - 1);
    if (joint >= 1) {
        *out = d->Joints[joint - 1].Space;
        return skposConvert(skel, out, space) ? 1 : 0;
    }
    if (!skposParentBoneFrame(skel, d, space, out)) return 0;
    skposTurnRoot(d, out);
    return 1;
}

int64_t skelUpdatePositions(void* skel, KxSkeletonData* d, bool recurse) {
    d->Flags |= KxSKF_FRAMESCHANGED;
    if (d->Joints && d->JointCount > 0) {
        if (skelParent(skel, d)) {
            skposGetRootPos(skel, d, 1, &d->Joints[0].Space.origin);
            KxCOORDSYS pb{};
            if (skposParentBoneFrame(skel, d, 1, &pb)) {
                skposTurnRoot(d, &pb);
                skposCopyAxes(&d->AttachFrame, pb);
            }
            d->Flags &= ~KxSKF_OLDFILE;
        }
        KxCOORDSYS base = d->AttachFrame;
        for (int32_t i = 0; i + 1 < d->JointCount; i++) {
            KxSkeletonJoint& j = d->Joints[i];
            KxCOORDSYS turned;
            skelTurn(d, &base, j.AngleA, j.AngleB, j.AngleC, &turned);
            skposCopyAxes(&j.Space, turned);
            KxVECTOR& next = d->Joints[i + 1].Space.origin;
            next = {j.Space.origin.x + j.Length * j.Space.xaxis.x,
                    j.Space.origin.y + j.Length * j.Space.xaxis.y,
                    j.Space.origin.z + j.Length * j.Space.xaxis.z};
            base = j.Space;
        }
        if (d->JointCount >= 2)
            skposCopyAxes(&d->Joints[d->JointCount - 1].Space, d->Joints[d->JointCount - 2].Space);
    }
    skelRedraw(skel);
    if (recurse) skelForSubs(skel, skposUpdatePositionsSub, nullptr);
    return 1;
}

int64_t skelUpdateAngles(void* skel, KxSkeletonData* d, bool widen, bool lengths) {
    d->Flags |= KxSKF_FRAMESCHANGED;
    if (!d->Joints || d->JointCount < 2) return 1;
    if (d->Flags & KxSKF_OLDFILE) {
        KxCOORDSYS pb{};
        if (skelParent(skel, d) && skposParentBoneFrame(skel, d, 1, &pb)) {
            skposTurnRoot(d, &pb);
            skposCopyAxes(&d->AttachFrame, pb);
        }
        d->Flags &= ~KxSKF_OLDFILE;
    }
    KxCOORDSYS base{};
    skposParentBoneFrame(skel, d, 1, &base);
    skposTurnRoot(d, &base);
    for (int32_t f = 0; f + 1 < d->JointCount; f++) {
        KxSkeletonJoint& j = d->Joints[f];
        KxVECTOR dir = skposSub(d->Joints[f + 1].Space.origin, j.Space.origin);
        double len = skposLen(dir);
        if (len < 0.001) {
            skposCopyAxes(&j.Space, f == 0 ? base : d->Joints[f - 1].Space);
            continue;
        }
        // A joint without usable axes starts from its bone space.
        if (!skposAxesUsable(j.Space)) skposCopyAxes(&j.Space, base);
        KxVECTOR from = j.Space.xaxis;
        double fl = skposLen(from);
        if (fl > 1e-12) {
            from = {from.x / fl, from.y / fl, from.z / fl};
            KxVECTOR to = {dir.x / len, dir.y / len, dir.z / len};
            KxVECTOR fallback = j.Space.zaxis;
            KxCsFRotate2V(&j.Space, &from, &to, &fallback);
        }
        if (lengths) j.Length = len;
        double ref[3] = {j.AngleA, j.AngleB, j.AngleC}, fit[3];
        skelFit(d, &base, &j.Space, ref, fit);
        j.AngleA = fit[0];
        j.AngleB = fit[1];
        KxCOORDSYS turned;
        skelTurn(d, &base, j.AngleA, j.AngleB, j.AngleC, &turned);
        skposCopyAxes(&j.Space, turned);
        if (widen && j.Length >= 0.01) skelWidenLimits(&j);
        base = j.Space;
    }
    skposCopyAxes(&d->Joints[d->JointCount - 1].Space, d->Joints[d->JointCount - 2].Space);
    SkposAnglesArgs a{widen, lengths};
    skelForSubs(skel, skposUpdateAnglesSub, &a);
    return 1;
}

int64_t skelPoseMessage(void* skel, KxSkeletonData* d, uint32_t method, int64_t p1, int64_t p2,
                        KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxSKM_GETBONESPACE: return skelGetBoneSpace(skel, d, p1, p2, static_cast<KxCOORDSYS*>(args));
    case KxSKM_GETPREVBONESPACE: return skelGetPrevBoneSpace(skel, d, p1, p2, static_cast<KxCOORDSYS*>(args));
    case KxSKM_EVALJOINTSPACE: {
        auto* hpd = reinterpret_cast<const double*>(p1);
        auto* frame = reinterpret_cast<const KxCOORDSYS*>(p2);
        if (!hpd || !frame || !args) KX_FAIL("kxskel", __LINE__, 0, "kxskel: missing joint-space argument");
        KxCsPFromPolar(static_cast<KxVECTOR*>(args), hpd[0], hpd[1], hpd[2] * 0.5, frame);
        return 1;
    }
    case KxSKM_GETROOTPOS: return skposGetRootPos(skel, d, p1, static_cast<KxVECTOR*>(args));
    case KxSKM_UPDATEPARENTDISPLACEMENT: return skposUpdateParentDisplacement(skel, d);
    case KxSKM_ATTACHTOPARENT: return skposAttachToParent(skel, d, args);
    case KxSKM_UPDATEPOSITIONS: return skelUpdatePositions(skel, d, args != nullptr);
    case KxSKM_UPDATEANGLES: return skelUpdateAngles(skel, d, p1 != 0, args != nullptr);
    case KxSKM_TRANSLATEANGLES:
        return skposTranslateAngles(skel, d, p1, p2, static_cast<const double*>(args));
    case KxPRIMM_EDITBEGIN:
        d->Flags |= KxSKF_EDITING;
        skposSnapAnchors(skel, nullptr);
        return 1;
    case KxPRIMM_EDITEND:
        d->Flags &= ~KxSKF_EDITING;
        KxSendMsgA3(skel, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
        return 1;
    default: *handled = false; return 0;
    }
}
