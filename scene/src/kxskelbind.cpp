// kxskel: point bindings in map sets, weights and fidelity of single points, rest frames and the
// deformation of bound points.
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxconstr.h"
#include "kx/kxd.h"
#include "kx/kxkinattr.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kxskelint.h"

namespace {

constexpr double skbindTiny = 2.2250738585072014e-308;

inline void* skbindIdx(int64_t i) {
    return reinterpret_cast<void*>(intptr_t(i));
}

int32_t skbindPointCount(void* obj) {
    int32_t n = 0;
    if (obj) KxGetAttrs(obj, KxPRIMA_PointCount, &n, KxTAG_END);
    return n;
}

// Map set j's array on obj, looked up afresh: a kept address could outlive the array.
KxSkeletonPointBinding* skbindArray(KxSkeletonData* d, void* obj, int32_t j) {
    if (!obj || j < 0 || j >= d->MapCount) return nullptr;
    return reinterpret_cast<KxSkeletonPointBinding*>(
        KxSendMsgA3(obj, KxPRIMM_FINDVARATTR, d->MapIds[j], 0, skbindIdx(KxSKA_PointMap)));
}

int64_t skbindParamToIndex(KxSkeletonData* d, const double* u, int32_t* out) {
    if (!u || !out) return 0;
    double v = double(int32_t(d->JointCount) - 1) * *u;
    *out = std::isfinite(v) && std::fabs(v) < 2e9 ? int32_t(v) : -1;
    return 1;
}

int64_t skbindIndexToParam(KxSkeletonData* d, int64_t k, const double* t, double* out) {
    // Below two joints there is no bone to name.
    if (!out || d->JointCount < 2) return 0;
    *out = (double(k) + (t ? *t : 0.0)) / double(d->JointCount - 1);
    return 1;
}

int64_t skbindAddMapSet(void* skel, KxSkeletonData* d) {
    if (d->MapCount >= KxSkelMaxMaps)
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: a skeleton holds at most %d map sets", KxSkelMaxMaps);
    d->MapIds[d->MapCount] = int32_t(KxUniqueId());
    d->MapCount++;
    d->CurrentMap = d->MapCount - 1;
    (void)skel;
    return d->MapCount;
}

int64_t skbindBindPoint(void* skel, KxSkeletonData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* param = reinterpret_cast<const double*>(KxTagVal(tags, KxSKA_JointParam, 0));
    int32_t index = int32_t(KxTagVal(tags, KxSKA_TargetIndex, -1));
    void* obj = reinterpret_cast<void*>(KxTagVal(tags, KxSKA_TargetObject, 0));
    int32_t map = int32_t(KxTagVal(tags, KxSKA_MapId, -1));
    auto* fidelity = reinterpret_cast<const double*>(KxTagVal(tags, KxSKA_Fidelity, 0));
    auto* weight = reinterpret_cast<const double*>(KxTagVal(tags, KxSKA_Weight, 0));
    if (d->MapCount == 0 && !KxSendMsgA3(skel, KxSKM_ADDMAPSET, 0, 0, nullptr)) return 0;
    d->Flags |= KxSKF_FRAMESCHANGED;
    if (map == -1) map = d->CurrentMap;
    if (map < 0 || map >= d->MapCount) KX_FAIL("kxskel", __LINE__, 0, "Mapid refers beyond the map array");
    if (!obj || !param)
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: binding without an object or a bone parameter");
    int32_t count = skbindPointCount(obj);
    if (index < 0 || index >= count)
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: point %d outside the object's %d points", index, count);
    KxSkeletonPointBinding* a = skbindArray(d, obj, map);
    if (!a)
        a = reinterpret_cast<KxSkeletonPointBinding*>(
            KxSendMsgA3(obj, KxPRIMM_NEWVARATTR, KxSKA_PointMap, d->MapIds[map], skbindIdx(3)));
    if (!a) return 0;
    a[index] = KxSkeletonPointBinding{*param, fidelity ? *fidelity : 0.0, weight ? *weight : 1.0};
    int32_t joint = -1;
    skbindParamToIndex(d, param, &joint);
    if (d->Joints && joint >= 0 && joint < d->JointCount) d->Joints[joint].JointFlags |= KxSKJF_CAPTUREREST;
    return 1;
}

int64_t skbindUnbindPoint(KxSkeletonData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    if (d->MapCount == 0) return 0;
    auto* param = reinterpret_cast<const double*>(KxTagVal(tags, KxSKA_JointParam, 0));
    int32_t index = int32_t(KxTagVal(tags, KxSKA_TargetIndex, -1));
    void* obj = reinterpret_cast<void*>(KxTagVal(tags, KxSKA_TargetObject, 0));
    int32_t map = int32_t(KxTagVal(tags, KxSKA_MapId, 0));
    if (map < 0 || map >= d->MapCount)
        KX_FAIL("kxskel", __LINE__, 0, "unbindpoint refers to non existing map set");
    KxSkeletonPointBinding* a = skbindArray(d, obj, map);
    if (!a) return 1;
    if (index < 0 || index >= skbindPointCount(obj)) return 0;
    if (param && *param > -1) {
        int32_t want = -1, have = -2;
        skbindParamToIndex(d, param, &want);
        skbindParamToIndex(d, &a[index].BoneParam, &have);
        if (want != have) return 0;
    }
    a[index] = KxSkeletonPointBinding{-1, 0, 0};
    return 1;
}

struct SkbindNearest {
    double* best;
    double* param;
    const KxVECTOR* point;
    bool selectedOnly;
    void* answer;
};

void skbindNearestIn(void* skel, SkbindNearest* q);
void skbindNearestSub(void* sub, void* data) {
    skbindNearestIn(sub, static_cast<SkbindNearest*>(data));
}

void skbindNearestIn(void* skel, SkbindNearest* q) {
    KxSkeletonData* d = skelData(skel);
    if (d && d->Joints && d->JointCount >= 2 && (!q->selectedOnly || d->JointSelection)) {
        KxVECTOR p = *q->point;
        KxSendMsgA3(skel, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
        double best = 1e8, cand = 0;
        for (int32_t k = 0; k + 1 < d->JointCount; k++) {
            if (q->selectedOnly && !d->JointSelection[k]) continue;
            const KxVECTOR& a = d->Joints[k].Space.origin;
            const KxVECTOR& b = d->Joints[k + 1].Space.origin;
            KxVECTOR ab{b.x - a.x, b.y - a.y, b.z - a.z};
            double l2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
            // A bone of zero length is no line: its one point stands for it.
            double t = l2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z) / l2 : 0.0;
            if (!(t >= 0 && t <= 1)) continue;
            double dist = KxDistanceToLine(&a, &b, &p, nullptr, nullptr);
            if (t > 0.99999999) t = 0.99999999;
            if (dist < best) {
                best = dist;
                cand = (k + t) / double(d->JointCount - 1);
            }
        }
        if (best < *q->best) {
            *q->best = best;
            *q->param = cand;
            q->answer = skel;
        }
    }
    skelForSubs(skel, skbindNearestSub, q);
}

// ---- single points (map set 0) ----

int64_t skbindPointValue(KxSkeletonData* d, bool set, bool weight, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* v = reinterpret_cast<double*>(p1);
    KxSkeletonPointBinding* a = skbindArray(d, args, 0);
    bool ok = a && v && p2 >= 0 && p2 < skbindPointCount(args);
    if (!ok) return set ? 1 : 0;
    double& field = weight ? a[p2].Weight : a[p2].Fidelity;
    if (set)
        field = *v;
    else
        *v = field;
    return 1;
}

// ---- rest frames ----

void* skbindRootParent(void* skel) {
    void* top = skel;
    for (int32_t depth = 0; depth < 100000; depth++) {
        void* parent = nullptr;
        KxGetAttrs(top, KxPRIMA_Parent, &parent, KxTAG_END);
        if (!parent) return nullptr;
        if (!KxObjectIsOfKind(parent, KxCLID_SKELETON)) return parent;
        top = parent;
    }
    return nullptr;
}

KxMATRIX skbindToRoot(void* root, void* obj) {
    KxMATRIX toObj, toAbs, out;
    KxMxIdentity(&toObj);
    KxMxIdentity(&toAbs);
    KxSendMsgA3(root, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &toObj);
    KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &toAbs);
    KxMxConcat(&out, &toObj, &toAbs);
    return out;
}

KxMATRIX skbindRootTo(void* root, void* obj) {
    KxMATRIX toObj, toAbs, out;
    KxMxIdentity(&toObj);
    KxMxIdentity(&toAbs);
    KxSendMsgA3(obj, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &toObj);
    KxSendMsgA3(root, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &toAbs);
    KxMxConcat(&out, &toObj, &toAbs);
    return out;
}

KxCOORDSYS skbindFrameBy(const KxMATRIX& m, const KxCOORDSYS& f) {
    KxCOORDSYS r;
    KxMxTransform(&r.origin, &m, &f.origin);
    KxMxTransformL(&r.xaxis, &m, &f.xaxis);
    KxMxTransformL(&r.yaxis, &m, &f.yaxis);
    KxMxTransformL(&r.zaxis, &m, &f.zaxis);
    return r;
}

KxMATRIX skbindFrameMatrix(const KxCOORDSYS& f) {
    KxMATRIX m{};
    const KxVECTOR cols[4] = {f.xaxis, f.yaxis, f.zaxis, f.origin};
    for (int c = 0; c < 4; c++) {
        m.m[c] = cols[c].x;
        m.m[4 + c] = cols[c].y;
        m.m[8 + c] = cols[c].z;
    }
    m.m[15] = 1;
    return m;
}

// The warp from frame a to frame b; a degenerate rest frame warps nothing.
KxMATRIX skbindSpaceWarp(const KxCOORDSYS& a, const KxCOORDSYS& b) {
    KxMATRIX A = skbindFrameMatrix(a), B = skbindFrameMatrix(b), inv, out;
    if (!KxMxInvert(&inv, &A)) {
        KxMxIdentity(&out);
        return out;
    }
    KxMxConcat(&out, &B, &inv);
    return out;
}

int64_t skbindCapture(void* skel, void* root, bool all) {
    KxSkeletonData* d = skelData(skel);
    if (!d) return 0;
    if (!d->OrigBones && d->Joints && d->JointCount) {
        d->OrigBones = static_cast<KxSkeletonOrigBone*>(
            KxAllocMem(sizeof(KxSkeletonOrigBone) * d->JointCount, KxMEMF_CLEAR));
        if (!d->OrigBones) return 0;
        for (int32_t i = 0; i < d->JointCount; i++)
            d->Joints[i].JointFlags |= KxSKJF_CAPTUREREST;
    }
    KxMATRIX m = skbindToRoot(root, skel);
    for (int32_t i = 0; d->OrigBones && i < d->JointCount; i++) {
        if (!all && !(d->Joints[i].JointFlags & KxSKJF_CAPTUREREST)) continue;
        d->OrigBones[i].RestFrame = skbindFrameBy(m, d->Joints[i].Space);
        d->Joints[i].JointFlags &= ~KxSKJF_CAPTUREREST;
    }
    d->Flags |= KxSKF_FRAMESCHANGED;
    KxSendMsg(skel, KxMM_CHANGED, KxSKM_UPDATEORIGBONES, 0, KxTAG_END);
    KxList* sub = nullptr;
    KxGetAttrs(skel, KxLEVA_Sub, &sub, KxTAG_END);
    for (auto* n = sub ? reinterpret_cast<KxObjectHeader*>(sub->head) : nullptr; n && n->succ; n = n->succ)
        if (KxObjectIsOfKind(n, KxCLID_SKELETON) && !skbindCapture(n, root, all)) return 0;
    return 1;
}

void skbindDispose(void* skel, void*) {
    KxSkeletonData* d = skelData(skel);
    if (d->OrigBones) {
        KxFreeMem(d->OrigBones);
        d->OrigBones = nullptr;
        KxSendMsg(skel, KxMM_CHANGED, KxSKM_UPDATEORIGBONES, 0, KxTAG_END);
    }
    skelForSubs(skel, skbindDispose, nullptr);
}

// Rest frames follow a matrix put in front of the skeleton's own, as the joints do.
void skbindPreconcat(void* skel, void* data) {
    KxSkeletonData* d = skelData(skel);
    auto* m = static_cast<const KxMATRIX*>(data);
    for (int32_t k = 0; d->OrigBones && k < d->JointCount; k++) {
        KxCOORDSYS& f = d->OrigBones[k].RestFrame;
        KxMxFTransform(&f.origin, m);
        KxMxFTransformL(&f.xaxis, m);
        KxMxFTransformL(&f.yaxis, m);
        KxMxFTransformL(&f.zaxis, m);
    }
    skelForSubs(skel, skbindPreconcat, data);
}

// ---- deformation ----

// What one pass knows of one skeleton of the tree: its map sets' arrays on the bound object.
struct SkbindPassSkel {
    void* skel;
    KxSkeletonData* d;
    KxSkeletonPointBinding* arrays[KxSkelMaxMaps];
    KxSkeletonData* deformParent;
    std::vector<SkbindPassSkel> subs;
    bool ready = false; // rest frames and joints to deform with
    int32_t maps = 0;
};

void skbindPrepare(SkbindPassSkel& ps, void* root, void* target, KxSkeletonData* above) {
    KxSkeletonData* d = ps.d;
    ps.deformParent = above;
    if (!d->OrigBones) KxSendMsgA3(ps.skel, KxSKM_UPDATEORIGBONES, 0, 0, skbindIdx(1));
    if (d->OrigBones && d->Joints) {
        KxMATRIX skelToRoot = skbindToRoot(root, ps.skel);
        KxMATRIX targetToRoot = skbindToRoot(root, target);
        KxMATRIX rootToTarget = skbindRootTo(root, target);
        if (d->Flags & KxSKF_FRAMESCHANGED) {
            for (int32_t k = 0; k < d->JointCount; k++)
                d->OrigBones[k].WarpMatrix =
                    skbindSpaceWarp(d->OrigBones[k].RestFrame, skbindFrameBy(skelToRoot, d->Joints[k].Space));
            d->Flags &= ~KxSKF_FRAMESCHANGED;
        }
        for (int32_t k = 0; k < d->JointCount; k++) {
            KxSkeletonOrigBone& b = d->OrigBones[k];
            KxMATRIX tmp;
            KxMxConcat(&tmp, &b.WarpMatrix, &targetToRoot);
            KxMxConcat(&b.DeformMatrix, &rootToTarget, &tmp);
            if (!KxMxInvert(&b.InverseDeformMatrix, &b.DeformMatrix)) KxMxIdentity(&b.InverseDeformMatrix);
        }
    }
    for (int32_t j = 0; j < KxSkelMaxMaps; j++)
        ps.arrays[j] = skbindArray(d, target, j);
    ps.maps = d->MapCount < KxSkelMaxMaps ? d->MapCount : KxSkelMaxMaps;
    ps.ready = d->OrigBones && d->Joints && d->JointCount > 0;
    KxList* sub = nullptr;
    KxGetAttrs(ps.skel, KxLEVA_Sub, &sub, KxTAG_END);
    for (auto* n = sub ? reinterpret_cast<KxObjectHeader*>(sub->head) : nullptr; n && n->succ; n = n->succ)
        if (n->clid == KxCLID_SKELETON) {
            SkbindPassSkel child{n, skelData(n), {}, nullptr, {}, false, 0};
            skbindPrepare(child, root, target, d);
            ps.subs.push_back(std::move(child));
        }
}

// One point through one skeleton and the sub-skeletons below it; false when none contributed.
bool skbindDeformPoint(const SkbindPassSkel& ps, int32_t i, int32_t points, double w, KxVECTOR* P) {
    double sx = 0, sy = 0, sz = 0;
    int32_t n = 0;
    if (!ps.subs.empty())
        for (const SkbindPassSkel& c : ps.subs) {
            KxVECTOR q = *P;
            if (skbindDeformPoint(c, i, points, w, &q)) {
                sx += q.x;
                sy += q.y;
                sz += q.z;
                n++;
            }
        }
    const KxSkeletonData* d = ps.d;
    if (ps.ready && i < points) {
        const int32_t m = d->JointCount - 1;
        const KxSkeletonOrigBone* bones = d->OrigBones;
        for (int32_t j = 0; j < ps.maps; j++) {
            const KxSkeletonPointBinding* a = ps.arrays[j];
            if (!a) continue;
            const KxSkeletonPointBinding& rec = a[i];
            if (!(rec.BoneParam >= 0) || !(rec.Weight >= skbindTiny)) continue;
            double mu = m * rec.BoneParam;
            int32_t k = mu < m ? int32_t(mu) : m;
            double t = mu - k;
            KxVECTOR pk, nb;
            KxMxTransform(&pk, &bones[k].DeformMatrix, P);
            double f = d->Joints[k].BendZone + rec.Fidelity;
            if (f > skbindTiny) {
                double s = 0;
                const KxMATRIX* other = nullptr;
                if (t > 0.5 && k < m - 1) {
                    s = t - 0.5;
                    other = &bones[k + 1].DeformMatrix;
                } else if (t < 0.5 && k >= 1) {
                    s = 0.5 - t;
                    other = &bones[k - 1].DeformMatrix;
                } else if (t < 0.5 && k == 0 && ps.deformParent && ps.deformParent->OrigBones &&
                           d->ParentIndex >= 0 && d->ParentIndex < ps.deformParent->JointCount) {
                    s = 0.5 - t;
                    other =
                        &ps.deformParent->OrigBones[d->ParentIndex > 1 ? d->ParentIndex - 1 : 0].DeformMatrix;
                }
                if (other) {
                    KxMxTransform(&nb, other, P);
                    double g = f * s;
                    pk = {pk.x + g * (nb.x - pk.x), pk.y + g * (nb.y - pk.y), pk.z + g * (nb.z - pk.z)};
                }
            }
            double g = w * rec.Weight;
            sx += P->x + g * (pk.x - P->x);
            sy += P->y + g * (pk.y - P->y);
            sz += P->z + g * (pk.z - P->z);
            n++;
        }
    }
    if (n == 0) return false;
    *P = n == 1 ? KxVECTOR{sx, sy, sz} : KxVECTOR{sx / n, sy / n, sz / n};
    return true;
}

int64_t skbindTransformAttr(KxClass* cl, void* skel, KxSkeletonData* d, int64_t p1, int64_t p2,
                            KxMsgArgs args) {
    if (!KxInheritA3(cl, skel, KxCONSTRUCTORM_TRANSFORMATTR, p1, p2, args)) return 0;
    auto* rec = reinterpret_cast<const KxKinematicAttr*>(p2);
    void* target = reinterpret_cast<void*>(p1);
    if (!rec || !args || rec->attribute != KxPRIMA_Points || !d->OrigBones) return 0;
    if (rec->count < 0 || rec->stride < int32_t(sizeof(KxVECTOR)))
        KX_FAIL("kxskel", __LINE__, 0, "kxskel: %d elements %d bytes apart cannot hold points", rec->count,
                rec->stride);
    if (d->Flags & KxSKF_UPDATEPOSITIONS) {
        skelUpdatePositions(skel, d, true);
        d->Flags &= ~KxSKF_UPDATEPOSITIONS;
    }
    void* root = skbindRootParent(skel);
    if (!root) return 0;
    SkbindPassSkel pass{skel, d, {}, nullptr, {}, false, 0};
    skbindPrepare(pass, root, target, nullptr);
    int32_t points = skbindPointCount(target);
    auto* base = static_cast<uint8_t*>(args);
    for (int32_t i = 0; i < rec->count; i++) {
        auto* p = reinterpret_cast<KxVECTOR*>(base + int64_t(i) * rec->stride);
        skbindDeformPoint(pass, i, points, rec->weight, p);
    }
    return reinterpret_cast<intptr_t>(args);
}

int64_t skbindOrigBone(KxSkeletonData* d, bool set, int64_t joint, KxMsgArgs args) {
    if (!d->OrigBones || !args || joint < 0 || joint >= d->JointCount) return 0;
    if (set)
        d->OrigBones[joint].RestFrame = *static_cast<const KxCOORDSYS*>(args);
    else
        *static_cast<KxCOORDSYS*>(args) = d->OrigBones[joint].RestFrame;
    return 1;
}

} // namespace

int64_t skelBindMessage(KxClass* cl, void* skel, KxSkeletonData* d, uint32_t method, int64_t p1, int64_t p2,
                        KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxSKM_BONEPARAMTOINDEX:
        return skbindParamToIndex(d, reinterpret_cast<const double*>(p1), static_cast<int32_t*>(args));
    case KxSKM_BONEINDEXTOPARAM:
        return skbindIndexToParam(d, p1, reinterpret_cast<const double*>(p2), static_cast<double*>(args));
    case KxSKM_ADDMAPSET: return skbindAddMapSet(skel, d);
    case KxSKM_REMOVEMAPSET:
        if (d->MapCount == 0) return 0;
        d->MapCount--;
        return d->MapCount;
    case KxSKM_GETBINDINGID: {
        auto j = int64_t(reinterpret_cast<intptr_t>(args));
        return j >= 0 && j < d->MapCount ? d->MapIds[j] : 0;
    }
    case KxSKM_BINDPOINTTOJOINT: return skbindBindPoint(skel, d, args);
    case KxSKM_UNBINDPOINTFROMJOINT: return skbindUnbindPoint(d, args);
    case KxSKM_UNBINDPOINTFROMSKELETON:
        return KxSendMsg(skel, KxSKM_UNBINDPOINTFROMJOINT, KxSKA_TargetIndex, int32_t(p2), KxSKA_TargetObject,
                         reinterpret_cast<void*>(p1), KxTAG_END);
    case KxSKM_FINDNEARESTBONE:
    case KxSKM_FINDNEARESTSELECTEDBONE: {
        if (!p1 || !p2 || !args) return 0;
        SkbindNearest q{reinterpret_cast<double*>(p1), reinterpret_cast<double*>(p2),
                        static_cast<const KxVECTOR*>(args), method == KxSKM_FINDNEARESTSELECTEDBONE, nullptr};
        skbindNearestIn(skel, &q);
        return reinterpret_cast<intptr_t>(q.answer);
    }
    case KxSKM_SETWEIGHTTOPOINT: return skbindPointValue(d, true, true, p1, p2, args);
    case KxSKM_SETFIDELITYTOPOINT: return skbindPointValue(d, true, false, p1, p2, args);
    case KxSKM_GETWEIGHTFROMPOINT: return skbindPointValue(d, false, true, p1, p2, args);
    case KxSKM_GETFIDELITYFROMPOINT: return skbindPointValue(d, false, false, p1, p2, args);
    case KxSKM_UPDATEORIGBONES: {
        void* root = skbindRootParent(skel);
        if (!root) return 0;
        return skbindCapture(skel, root, args != nullptr);
    }
    case KxSKM_DISPOSENATIVESTATE: skbindDispose(skel, nullptr); return 1;
    case KxSKM_GETORIGBONE: return skbindOrigBone(d, false, p1, args);
    case KxSKM_SETORIGBONE: return skbindOrigBone(d, true, p1, args);
    case KxCONSTRUCTORM_TRANSFORMATTR: return skbindTransformAttr(cl, skel, d, p1, p2, args);
    case KxPRIMM_PRECONCATMATRIX:
        if (args) skbindPreconcat(skel, args);
        return KxInheritA3(cl, skel, method, p1, p2, args);
    default: *handled = false; return 0;
    }
}
