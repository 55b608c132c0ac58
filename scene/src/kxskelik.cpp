// kxskel: inverse kinematics: cyclic coordinate descent towards the root and towards the far end,
// with stiffness, anchors, rigid joints, chain stops and parent skeletons that follow.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxshapeids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxskelint.h"

namespace {

inline KxVECTOR skikAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR skikSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR skikScale(double s, const KxVECTOR& a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline double skikDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR skikCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double skikLen(const KxVECTOR& a) {
    return std::sqrt(skikDot(a, a));
}
// Unit vector, or false for a zero one.
bool skikUnit(KxVECTOR* v) {
    double l = skikLen(*v);
    if (!(l > 1e-300) || !std::isfinite(l)) return false;
    *v = skikScale(1.0 / l, *v);
    return true;
}

// Row-major 3x3 rotation.
struct SkikRot {
    double m[9];
    KxVECTOR apply(const KxVECTOR& v) const {
        return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z};
    }
};

SkikRot skikIdentity() {
    return {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

SkikRot skikAxisAngle(KxVECTOR k, double c, double s) {
    double t = 1 - c;
    return {{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y, t * k.x * k.y + s * k.z,
             t * k.y * k.y + c, t * k.y * k.z - s * k.x, t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x,
             t * k.z * k.z + c}};
}

// The rotation turning unit u onto unit w; opposite vectors turn half a turn about fallback.
SkikRot skikRotate2V(const KxVECTOR& u, const KxVECTOR& w, const KxVECTOR& fallback) {
    KxVECTOR k = skikCross(u, w);
    double s = skikLen(k), c = skikDot(u, w);
    if (s > 1e-12) return skikAxisAngle(skikScale(1.0 / s, k), c, s);
    if (c > 0) return skikIdentity();
    KxVECTOR f = skikSub(fallback, skikScale(skikDot(fallback, u), u));
    if (!skikUnit(&f)) {
        f = std::fabs(u.x) < 0.9 ? KxVECTOR{1, 0, 0} : KxVECTOR{0, 1, 0};
        f = skikSub(f, skikScale(skikDot(f, u), u));
        skikUnit(&f);
    }
    return skikAxisAngle(f, -1, 0);
}

// The rotation taking frame a's axes onto frame b's axes: B * A^T.
SkikRot skikFrameRot(const KxCOORDSYS& a, const KxCOORDSYS& b) {
    const KxVECTOR A[3] = {a.xaxis, a.yaxis, a.zaxis}, B[3] = {b.xaxis, b.yaxis, b.zaxis};
    SkikRot r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double sum = 0;
            for (int k = 0; k < 3; k++) {
                const double bk[3] = {B[k].x, B[k].y, B[k].z}, ak[3] = {A[k].x, A[k].y, A[k].z};
                sum += bk[i] * ak[j];
            }
            r.m[3 * i + j] = sum;
        }
    return r;
}

void skikTurnAxes(KxCOORDSYS* f, const SkikRot& r) {
    f->xaxis = r.apply(f->xaxis);
    f->yaxis = r.apply(f->yaxis);
    f->zaxis = r.apply(f->zaxis);
}

void skikNormalize(KxCOORDSYS* f) {
    if (skikLen(f->xaxis) > 1e-12 && skikLen(skikCross(f->xaxis, f->yaxis)) > 1e-12) KxCsNormalizeKeepSpin(f);
}

inline void skikMark(KxSkeletonJoint& j) {
    j.JointFlags |= KxSKJF_IKPOSCHANGED | KxSKJF_ANGLESCHANGED;
}

struct SkikMove {
    int32_t method; // IK method
    int32_t sampling;
    int32_t depth;
};

void skikJointMove(void* skel, KxSkeletonData* d, int32_t c, KxVECTOR S, KxVECTOR r, const SkikMove& mv);

// ---- sub-skeletons carried rigidly with the joint they hang on ----

struct SkikCarry {
    KxCOORDSYS a, b; // absolute frames before and after
};

void skikCarrySub(void* sub, void* data);

// Moves every joint and the attach axes of skel by the motion taking frame a onto frame b (both
// absolute), then its own sub-skeletons.
void skikCarry(void* skel, const KxCOORDSYS& aAbs, const KxCOORDSYS& bAbs) {
    KxSkeletonData* d = skelData(skel);
    if (!d || (d->Flags & KxSKF_IKACTIVE)) return;
    KxCOORDSYS a = aAbs, b = bAbs;
    for (KxCOORDSYS* f : {&a, &b}) {
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACE, 0, 0, &f->origin);
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &f->xaxis);
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &f->yaxis);
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &f->zaxis);
        skikNormalize(f);
    }
    SkikRot r = skikFrameRot(a, b);
    for (int32_t i = 0; d->Joints && i < d->JointCount; i++) {
        KxSkeletonJoint& j = d->Joints[i];
        j.Space.origin = skikAdd(b.origin, r.apply(skikSub(j.Space.origin, a.origin)));
        skikTurnAxes(&j.Space, r);
        skikMark(j);
    }
    skikTurnAxes(&d->AttachFrame, r);
    d->Flags |= KxSKF_FRAMESCHANGED;
    SkikCarry carry{aAbs, bAbs};
    skelForSubs(skel, skikCarrySub, &carry);
}

void skikCarrySub(void* sub, void* data) {
    auto* c = static_cast<SkikCarry*>(data);
    skikCarry(sub, c->a, c->b);
}

// Absolute bone spaces of every joint; the sub-skeletons hanging on a joint follow the change of its
// bone space.
bool skikBoneSpaces(void* skel, KxSkeletonData* d, KxCOORDSYS* out) {
    for (int32_t i = 0; i < d->JointCount; i++)
        if (!skelGetBoneSpace(skel, d, 0, i, &out[i])) return false;
    return true;
}

struct SkikFollow {
    KxSkeletonData* parent;
    const KxCOORDSYS* before;
    const KxCOORDSYS* after;
};

void skikFollowSub(void* sub, void* data) {
    auto* f = static_cast<SkikFollow*>(data);
    KxSkeletonData* sd = skelData(sub);
    if (!sd || (sd->Flags & KxSKF_IKACTIVE)) return;
    int32_t j = sd->ParentIndex;
    if (j < 0 || j >= f->parent->JointCount) return;
    skikCarry(sub, f->before[j], f->after[j]);
}

// ---- the passes ----

// Cyclic coordinate descent towards joint 0, turning each pivot about its own position.
void skikHeadSolve(void* skel, KxSkeletonData* d, int32_t c, KxVECTOR* P, const KxVECTOR& T, int32_t n) {
    if (d->Flags & KxSKF_IKACTIVE) return;
    for (int32_t pass = 0; pass < n; pass++) {
        KxVECTOR s = skikSub(T, *P);
        for (int32_t b = c; b >= 1; b--) {
            int32_t q = b - 1;
            KxSkeletonJoint& jq = d->Joints[q];
            KxVECTOR u = skikSub(*P, jq.Space.origin);
            double stiff = (jq.JointFlags & KxSKJF_RIGID) ? 1.0 : jq.RotationStiffness;
            s = skikScale((1 - stiff) * (1 - d->Joints[b].PositionStiffness), s);
            KxVECTOR w = skikSub(skikAdd(*P, s), jq.Space.origin);
            bool stop = (jq.JointFlags & (KxSKJF_ANCHORED | KxSKJF_NOHEADIK)) != 0;
            if (skikUnit(&u) && skikUnit(&w)) {
                skikNormalize(&jq.Space);
                KxCOORDSYS f0 = jq.Space;
                skikTurnAxes(&jq.Space, skikRotate2V(u, w, jq.Space.zaxis));
                skikMark(jq);
                skelClampJoint(skel, d, q);
                skikNormalize(&jq.Space);
                KxCOORDSYS f1 = jq.Space;
                jq.Space = f0;
                SkikRot m = skikFrameRot(f0, f1);
                *P = skikAdd(jq.Space.origin, m.apply(skikSub(*P, jq.Space.origin)));
                for (int32_t j = q; j < c; j++) {
                    KxSkeletonJoint& jj = d->Joints[j];
                    skikTurnAxes(&jj.Space, m);
                    d->Joints[j + 1].Space.origin =
                        skikAdd(jj.Space.origin, skikScale(jj.Length, jj.Space.xaxis));
                    skikMark(d->Joints[j + 1]);
                }
                skikTurnAxes(&d->Joints[c].Space, m);
            }
            s = skikSub(T, *P);
            if (stop) break;
        }
    }
}

// Moves joints 0 to c by E scaled with the chain's mobility.
void skikHeadShift(void* skel, KxSkeletonData* d, int32_t c, const KxVECTOR& E) {
    if (d->Flags & KxSKF_IKACTIVE) return;
    double mobility = 1;
    for (int32_t j = 0; j < c; j++)
        mobility *= (d->Joints[j].JointFlags & KxSKJF_ANCHORED) ? 0.0 : 1 - d->Joints[j].PositionStiffness;
    KxVECTOR v = skikScale(mobility, E);
    for (int32_t j = 0; j <= c; j++) {
        d->Joints[j].Space.origin = skikAdd(d->Joints[j].Space.origin, v);
        skikMark(d->Joints[j]);
    }
    skelClampJoint(skel, d, c);
}

// Cyclic coordinate descent towards the far end, turning joints c..j about joint j+1.
void skikTailSolve(KxSkeletonData* d, int32_t c, KxVECTOR* P, const KxVECTOR& T, int32_t n) {
    int32_t last = d->JointCount - 1;
    if ((d->Flags & KxSKF_IKACTIVE) || c >= last) return;
    KxVECTOR o = skikSub(T, *P);
    for (int32_t pass = 0; pass < n; pass++) {
        for (int32_t j = c; j < last && !(d->Joints[j].JointFlags & KxSKJF_NOTAILIK); j++) {
            int32_t q = j + 1;
            KxSkeletonJoint& jq = d->Joints[q];
            KxVECTOR u = skikSub(*P, jq.Space.origin);
            double stiff = (jq.JointFlags & KxSKJF_RIGID) ? 1.0 : jq.RotationStiffness;
            o = skikScale((1 - stiff) * (1 - d->Joints[j].PositionStiffness), o);
            KxVECTOR w = skikSub(skikAdd(*P, o), jq.Space.origin);
            if (skikUnit(&u) && skikUnit(&w)) {
                SkikRot m = skikRotate2V(u, w, jq.Space.zaxis);
                KxVECTOR centre = jq.Space.origin;
                *P = skikAdd(centre, m.apply(skikSub(*P, centre)));
                for (int32_t k = c; k <= j; k++) {
                    KxSkeletonJoint& jk = d->Joints[k];
                    jk.Space.origin = skikAdd(centre, m.apply(skikSub(jk.Space.origin, centre)));
                    skikTurnAxes(&jk.Space, m);
                    skikMark(jk);
                }
            }
            o = skikSub(T, *P);
            if (skikLen(o) < 1e-8) return;
        }
    }
}

void skikTailPass(KxSkeletonData* d, int32_t c, const KxVECTOR& S, const KxVECTOR& D, const SkikMove& mv) {
    KxVECTOR T = skikAdd(S, D), P = S;
    if (mv.method == 0 || mv.method == 2) skikTailSolve(d, c, &P, T, mv.sampling);
    if (d->Flags & KxSKF_IKACTIVE) return;
    KxVECTOR R = skikSub(T, P);
    for (int32_t j = c; j < d->JointCount; j++) {
        d->Joints[j].Space.origin = skikAdd(d->Joints[j].Space.origin, R);
        skikMark(d->Joints[j]);
    }
}

void skikHeadPass(void* skel, KxSkeletonData* d, int32_t c, const KxVECTOR& S, const KxVECTOR& T,
                  const SkikMove& mv) {
    KxVECTOR P = S;
    if (mv.method <= 1) skikHeadSolve(skel, d, c, &P, T, mv.sampling);
    void* parent = skelParent(skel, d);
    if (mv.depth == 0 && parent) return;
    skikHeadShift(skel, d, c, skikSub(T, P));
    if (mv.depth > 0 && parent) {
        KxSkeletonData* pd = skelData(parent);
        KxVECTOR J = d->Joints[0].Space.origin, R{};
        KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACE, 0, 0, &J);
        KxSendMsgA3(skel, KxSKM_GETROOTPOS, 0, 0, &R);
        KxVECTOR disp = skikSub(J, R);
        KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACE, 0, 0, &R);
        KxSendMsgA3(parent, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &disp);
        d->Flags |= KxSKF_IKACTIVE;
        SkikMove up{mv.method, mv.sampling, mv.depth - 1};
        skikJointMove(parent, pd, d->ParentIndex, R, disp, up);
        d->Flags &= ~KxSKF_IKACTIVE;
        KxVECTOR root{};
        KxSendMsgA3(skel, KxSKM_GETROOTPOS, 1, 0, &root);
        skikHeadShift(skel, d, c, skikSub(root, d->Joints[0].Space.origin));
    }
}

void skikJointMove(void* skel, KxSkeletonData* d, int32_t c, KxVECTOR S, KxVECTOR r, const SkikMove& mv) {
    if (!d->Joints || c < 0 || c >= d->JointCount) return;
    // Bone spaces before the move: the sub-skeletons follow the change of the one they hang on.
    auto* before = static_cast<KxCOORDSYS*>(KxAllocMem(sizeof(KxCOORDSYS) * 2 * d->JointCount, KxMEMF_CLEAR));
    bool follow = before && skikBoneSpaces(skel, d, before);
    KxVECTOR T = skikAdd(S, r);
    KxCOORDSYS saved = d->Joints[c].Space;
    skikHeadPass(skel, d, c, S, T, mv);
    KxVECTOR D = skikSub(d->Joints[c].Space.origin, saved.origin);
    d->Joints[c].Space = saved;
    skikMark(d->Joints[c]);
    skikTailPass(d, c, S, D, mv);
    if (follow) {
        KxCOORDSYS* after = before + d->JointCount;
        // Frames are re-derived from the moved positions before the sub-skeletons are carried.
        skelUpdateAngles(skel, d, false, false);
        if (skikBoneSpaces(skel, d, after)) {
            SkikFollow f{d, before, after};
            skelForSubs(skel, skikFollowSub, &f);
        }
    }
    KxFreeMem(before);
}

// ---- animation tags around a move ----

bool skikByAngles(const KxSkeletonData* d, const KxSkeletonJoint& j) {
    return (j.JointFlags & KxSKJF_ANIMANGLES) || d->PreferredAnimMth == 0;
}
bool skikByPosition(const KxSkeletonData* d, int32_t i) {
    bool selected = d->JointSelection && d->JointSelection[i];
    return ((d->Joints[i].JointFlags & KxSKJF_ANIMIKPOS) || d->PreferredAnimMth == 1) && selected;
}

void skikPrepSub(void* sub, void* data);

void skikPrepare(void* skel, bool root) {
    KxSkeletonData* d = skelData(skel);
    bool rootTag = false;
    if (root && (d->Flags & KxSKF_ANIMROOTPOS) &&
        (d->PreferredAnimMth == 0 || (d->JointCount && (d->Joints[0].JointFlags & KxSKJF_ANIMANGLES))))
        rootTag = KxSendMsg(skel, KxTTM_PREPANIMTAG, KxTTA_AniTag, KxSKA_Position0, KxTTA_AniTagType, 10,
                            KxTAG_END) != 0;
    for (int32_t j = 0; d->Joints && j < d->JointCount; j++) {
        d->Joints[j].JointFlags &= ~(KxSKJF_IKPOSCHANGED | KxSKJF_ANGLESCHANGED);
        if (skikByAngles(d, d->Joints[j]))
            KxSendMsg(skel, KxTTM_PREPANIMTAG, KxTTA_AniTag, KxSKA_Angle, KxTTA_AniTagIndex, j,
                      KxTTA_AniTagType, 10, KxTAG_END);
        if (skikByPosition(d, j) && (j > 0 || !rootTag))
            KxSendMsg(skel, KxTTM_PREPANIMTAG, KxTTA_AniTag, KxSKA_IKPosition, KxTTA_AniTagIndex, j,
                      KxTTA_AniTagType, 10, KxTAG_END);
    }
    skelForSubs(skel, skikPrepSub, nullptr);
}
void skikPrepSub(void* sub, void*) {
    skikPrepare(sub, false);
}

void skikReportSub(void* sub, void* data);

void skikReport(void* skel, bool root) {
    KxSkeletonData* d = skelData(skel);
    bool rootTag = root || (!skelParent(skel, d) && d->PreferredAnimMth == 0) ||
                   (d->JointCount && (d->Joints[0].JointFlags & KxSKJF_ANIMANGLES));
    if (rootTag)
        KxSendMsgA3(skel, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0,
                    reinterpret_cast<void*>(intptr_t(KxSKA_Position0)));
    for (int32_t j = 0; d->Joints && j < d->JointCount; j++) {
        void* idx = reinterpret_cast<void*>(intptr_t(j));
        if (skikByAngles(d, d->Joints[j]) && (d->Joints[j].JointFlags & KxSKJF_ANGLESCHANGED))
            KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Angle, 0, idx);
        if (skikByPosition(d, j) && (d->Joints[j].JointFlags & KxSKJF_IKPOSCHANGED) && (j > 0 || !rootTag))
            KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_IKPosition, 0, idx);
    }
    skelForSubs(skel, skikReportSub, nullptr);
}
void skikReportSub(void* sub, void*) {
    skikReport(sub, false);
}

} // namespace

int64_t skelInvKinem(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* force = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxPRIMA_Force, 0));
    if (!force) return KxInheritA3(cl, skel, KxPRIMM_INVKINEM, p1, p2, args);
    int32_t index = int32_t(KxTagVal(tags, KxPRIMA_IndexU, -1));
    int32_t jointMethod = int32_t(KxTagVal(tags, KxSKA_IKJointMethod, 4));
    if (jointMethod == 4) jointMethod = d->Type;
    int32_t ikMethod = int32_t(KxTagVal(tags, KxSKA_IKMethod, d->Type == 5 ? 1 : d->Type == 6 ? 2 : 0));
    int32_t sampling = int32_t(KxTagVal(tags, KxSKA_IKSampling, d->IKSampling));
    int32_t depth = int32_t(KxTagVal(tags, KxSKA_IKDepth, d->IKDepth));
    bool objectSpace = KxTagVal(tags, KxSKA_IKSpace, 0) != 0;
    bool noChange = KxTagVal(tags, KxSKA_IKNoChange, 0) != 0;
    // Bounded work per call whatever the caller asks.
    if (sampling < 0) sampling = 0;
    if (sampling > 1000) sampling = 1000;
    if (depth < 0) depth = 0;
    if (depth > 64) depth = 64;
    KxVECTOR vec = *force;
    if (!objectSpace)
        KxSendMsgA3(skel, index == -1 ? KxPRIMM_POINTTOOBJSPACEL : KxPRIMM_POINTTOOBJSPACE, 0, 0, &vec);
    if (!d->Joints || d->JointCount == 0) return KxInheritA3(cl, skel, KxPRIMM_INVKINEM, p1, p2, args);
    void* root = skelRoot(skel);
    KxSkeletonData* rd = skelData(root);
    bool handled = false;
    for (int32_t i = 0; i < d->JointCount; i++) {
        bool chosen = index == -1 ? (d->JointSelection && d->JointSelection[i]) : i == index;
        if (!chosen) continue;
        handled = true;
        KxSkeletonJoint& j = d->Joints[i];
        KxVECTOR r = index == -1 ? vec : skikSub(vec, j.Space.origin);
        switch (jointMethod) {
        case 0:
        case 5:
        case 6: {
            skikPrepare(root, true);
            bool unanchored = jointMethod == 0 && (j.JointFlags & KxSKJF_ANCHORED);
            if (unanchored) j.JointFlags &= ~KxSKJF_ANCHORED;
            SkikMove mv{jointMethod == 0 ? ikMethod : jointMethod == 5 ? 1 : 2, sampling, depth};
            skikJointMove(skel, d, i, j.Space.origin, r, mv);
            if (jointMethod == 0) {
                if (unanchored) {
                    d->Joints[i].JointFlags |= KxSKJF_ANCHORED;
                    d->Joints[i].AnchorPosition = d->Joints[i].Space.origin;
                }
                skelUpdateAngles(root, rd, false, false);
                skikReport(root, true);
            } else {
                skikReport(root, true);
                skelUpdateAngles(root, rd, false, false);
            }
            break;
        }
        case 1: {
            if (i == 0) break;
            KxSkeletonJoint& prev = d->Joints[i - 1];
            KxVECTOR dir = skikSub(skikAdd(j.Space.origin, r), prev.Space.origin);
            KxVECTOR x = prev.Space.xaxis;
            if (skikUnit(&dir) && skikUnit(&x))
                skikTurnAxes(&prev.Space, skikRotate2V(x, dir, prev.Space.zaxis));
            skelClampJoint(skel, d, i - 1);
            skelUpdatePositions(root, rd, true);
            break;
        }
        case 2:
            j.Space.origin = skikAdd(j.Space.origin, r);
            skelUpdateAngles(root, rd, true, true);
            break;
        case 3: {
            if (i == 0) break;
            KxSkeletonJoint& prev = d->Joints[i - 1];
            KxSendMsg(skel, KxTTM_PREPANIMTAG, KxTTA_AniTag, KxSKA_Length, KxTTA_AniTagIndex, i - 1,
                      KxTTA_AniTagType, 2, KxTAG_END);
            prev.Length = skikLen(skikSub(skikAdd(j.Space.origin, r), prev.Space.origin));
            KxSendMsgA3(skel, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxSKA_Length, 0,
                        reinterpret_cast<void*>(intptr_t(i - 1)));
            skelUpdatePositions(root, rd, true);
            break;
        }
        default: break;
        }
    }
    if (!handled) return KxInheritA3(cl, skel, KxPRIMM_INVKINEM, p1, p2, args);
    if (!noChange) skelBroadcast(depth ? root : skel, KxPRIMM_INVKINEM);
    return 1;
}
