// kxcrcube: the rounded cube converter; inset faces, a quarter cylinder along each edge, a sphere octant
// at each corner and, on request, the solid as the union of a cut box, edge cylinders and corner balls.
#include <cmath>
#include <utility>

#include "kxconvint.h"

namespace {

KxClass* crcubeClass = nullptr;

KxVECTOR rcAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}
KxVECTOR rcSub(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
KxVECTOR rcScale(double s, const KxVECTOR& v) {
    return KxVECTOR{s * v.x, s * v.y, s * v.z};
}
double rcDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
KxVECTOR rcUnit(const KxVECTOR& v) {
    double len = std::sqrt(rcDot(v, v));
    return len > 0 ? rcScale(1 / len, v) : KxVECTOR{0, 0, 0};
}

// One edge: its axis (0 a, 1 b, 2 c), its two corners, the face point of the first corner that
// centres its half-space and the two face points beside each edge point of its mask.
struct RcEdge {
    int axis, k0, k1, half, f1, f2;
};
const RcEdge rcEdges[12] = {
    {2, 0, 4, 0, 0, 1}, {2, 1, 5, 1, 1, 0}, {2, 2, 6, 0, 0, 1}, {2, 3, 7, 0, 0, 1},
    {0, 0, 1, 2, 1, 2}, {0, 2, 3, 2, 2, 1}, {0, 4, 5, 2, 1, 2}, {0, 6, 7, 2, 2, 1},
    {1, 0, 2, 2, 2, 0}, {1, 1, 3, 0, 2, 0}, {1, 4, 6, 2, 0, 2}, {1, 5, 7, 2, 2, 0},
};
// Face points of the corner balls' masks, by corner: the axes in order.
const int rcBallFaces[8][3] = {{2, 0, 1}, {2, 1, 0}, {2, 0, 1}, {2, 1, 0},
                               {1, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, 1, 2}};

// The box after transform folding, with what the messages are built from.
struct RcBox {
    KxVECTOR corner[8];
    KxVECTOR unit[3];   // a, b, c
    KxVECTOR normal[3]; // na, nb, nc
    double height[3];   // ha, hb, hc
    double r = 0;
    KxVECTOR centre[8];    // S_k
    KxVECTOR face[8][3];   // F_k^a, F_k^b, F_k^c
    KxVECTOR edgePt[8][3]; // E_k^a, E_k^b, E_k^c
};

double rcSign(int k, int axis) {
    return (k >> axis) & 1 ? 1.0 : -1.0;
}

// The diagonal of the edge through corner k along the given axis: from the box towards the edge.
KxVECTOR rcDiagonal(const RcBox& b, int k, int axis) {
    int v = (axis + 1) % 3, w = (axis + 2) % 3;
    if (v > w) std::swap(v, w);
    KxVECTOR pv, pw;
    VOrt(&pv, &b.unit[v], &b.unit[axis]);
    VOrt(&pw, &b.unit[w], &b.unit[axis]);
    return rcUnit(rcAdd(rcScale(rcSign(k, v), rcUnit(pv)), rcScale(rcSign(k, w), rcUnit(pw))));
}

// Sphere centres, face points and edge points; false when the three face normals span no box.
bool rcCorners(RcBox& b) {
    for (int k = 0; k < 8; k++) {
        KxMATRIX m;
        KxMxIdentity(&m);
        KxVECTOR rhs;
        double* rhsv[3] = {&rhs.x, &rhs.y, &rhs.z};
        for (int i = 0; i < 3; i++) {
            KxVECTOR n = rcScale(-rcSign(k, i), b.normal[i]);
            double row[3] = {n.x, n.y, n.z};
            KxMxVectorToRow(row, &m, i, 3);
            *rhsv[i] = rcDot(n, b.corner[k]) + b.r;
        }
        if (!KxMxFInvert(&m)) return false;
        KxMxTransform(&b.centre[k], &m, &rhs);
        KxVECTOR rel = rcSub(b.centre[k], b.corner[k]);
        for (int i = 0; i < 3; i++) {
            KxVECTOR along, across;
            VOrtUnit(&across, &rel, &b.normal[i]);
            b.face[k][i] = rcAdd(b.corner[k], across);
            VComp(&along, &b.unit[i], &rel);
            b.edgePt[k][i] = rcAdd(b.corner[k], along);
        }
    }
    return true;
}

void rcFaces(KxConvRun& r, const RcBox& b, bool openBottom, bool openTop, bool infinite) {
    struct Face {
        bool send;
        int axis, k0, ka, kb;
        double sign;
    } faces[] = {{!openBottom, 2, 0, 1, 2, -1}, {!openTop, 2, 4, 5, 6, 1}, {true, 0, 0, 2, 4, -1},
                 {true, 0, 1, 3, 5, 1},         {true, 1, 0, 1, 4, -1},    {true, 1, 2, 3, 6, 1}};
    for (const Face& f : faces) {
        if (!f.send) continue;
        const KxVECTOR& p = b.face[f.k0][f.axis];
        KxVECTOR ea = rcSub(b.face[f.ka][f.axis], p), eb = rcSub(b.face[f.kb][f.axis], p);
        KxVECTOR n = rcScale(f.sign, b.normal[f.axis]);
        kxConvCompound(r, KxCLID_CRECTANGLE, KxCRECA_P, &p, KxCRECA_A, &ea, KxCRECA_B, &eb, KxCRECA_Normal,
                       &n, KxCRECA_OneSided, 1, KxCRECA_Infinite, infinite ? 1 : 0, KxTAG_END);
    }
}

void rcEdge(KxConvRun& r, RcBox& b, const RcEdge& e, bool infinite) {
    KxVECTOR mask[6] = {b.edgePt[e.k0][e.axis], b.face[e.k0][e.f1], b.face[e.k0][e.f2],
                        b.edgePt[e.k1][e.axis], b.face[e.k1][e.f1], b.face[e.k1][e.f2]};
    KxVECTOR diag = rcDiagonal(b, e.k0, e.axis);
    KxVECTOR length = rcSub(b.centre[1 << e.axis], b.centre[0]);
    if (!kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCYLINDER, KxSCYLA_Center, &b.centre[e.k0], KxSCYLA_A,
                     &b.unit[e.axis], KxSCYLA_R, &b.r, KxSCYLA_Concave, 1, KxSURFA_Mask,
                     infinite ? nullptr : mask, KxSURFA_MaskPoints, infinite ? 0 : 6, KxTAG_END))
        return;
    if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &b.face[e.k0][e.half],
                    KxVHSPA_Direction, &diag, KxTAG_END))
        kxConvEnd(r);
    if (!infinite && kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &b.centre[e.k0],
                                 KxVSLA_Direction, &length, KxTAG_END))
        kxConvEnd(r);
    if (!r.failed) kxConvEnd(r);
}

void rcBall(KxConvRun& r, RcBox& b, int k) {
    const int* f = rcBallFaces[k];
    KxVECTOR mask[8] = {b.corner[k],     b.edgePt[k][0],  b.edgePt[k][1],  b.edgePt[k][2],
                        b.face[k][f[0]], b.face[k][f[1]], b.face[k][f[2]], b.centre[k]};
    if (!kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SBALL, KxSBALLA_Center, &b.centre[k], KxSBALLA_R, &b.r,
                     KxSBALLA_Concave, 1, KxSURFA_Mask, mask, KxSURFA_MaskPoints, 8, KxTAG_END))
        return;
    for (int i = 0; i < 3 && !r.failed; i++) {
        KxVECTOR dir = rcScale(rcSign(k, i), b.unit[i]);
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &b.centre[k],
                        KxVHSPA_Direction, &dir, KxTAG_END))
            kxConvEnd(r);
    }
    if (!r.failed) kxConvEnd(r);
}

// A slab from the point across the vector; both closed at once.
void rcSlab(KxConvRun& r, const KxVECTOR& at, const KxVECTOR& across) {
    if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &at, KxVSLA_Direction, &across,
                    KxTAG_END))
        kxConvEnd(r);
}

// The slab between the tangent lines of two opposite edges: from a face point across to another,
// measured along the diagonal of the edge through corner k along the axis.
void rcDiagonalSlab(KxConvRun& r, const RcBox& b, const KxVECTOR& from, const KxVECTOR& to, int k, int axis) {
    KxVECTOR d = rcDiagonal(b, k, axis), v = rcSub(to, from), across;
    VComp(&across, &d, &v);
    rcSlab(r, from, across);
}

void rcSolid(KxConvRun& r, RcBox& b, bool infinite) {
    if (!kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_FRLEVEL, KxFRLA_Type, 0, KxTAG_END)) return;
    if (!kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_FRLEVEL, KxFRLA_Type, 1, KxTAG_END)) return;
    const KxVECTOR& p = b.corner[0];
    rcSlab(r, p, rcScale(b.height[0], b.normal[0]));
    rcSlab(r, p, rcScale(b.height[1], b.normal[1]));
    rcDiagonalSlab(r, b, b.face[0][1], b.face[3][0], 3, 2);
    rcDiagonalSlab(r, b, b.face[1][1], b.face[2][0], 2, 2);
    if (!infinite) {
        rcSlab(r, p, rcScale(b.height[2], b.normal[2]));
        rcDiagonalSlab(r, b, b.face[0][0], b.face[5][2], 5, 1);
        rcDiagonalSlab(r, b, b.face[0][1], b.face[6][2], 6, 0);
        rcDiagonalSlab(r, b, b.face[4][1], b.face[2][2], 2, 0);
        rcDiagonalSlab(r, b, b.face[1][0], b.face[4][2], 4, 1);
    }
    if (!r.failed) kxConvEnd(r);
    if (infinite) {
        for (int k = 0; k < 4 && !r.failed; k++)
            if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCYLINDER, KxVCYLA_Center, &b.centre[k], KxVCYLA_A,
                            &b.unit[2], KxVCYLA_R, &b.r, KxTAG_END))
                kxConvEnd(r);
    } else {
        struct Run {
            int axis;
            int k[4];
        } runs[] = {{2, {0, 1, 2, 3}}, {1, {0, 1, 4, 5}}, {0, {0, 2, 4, 6}}};
        for (const Run& run : runs) {
            double length = VDist(&b.centre[1 << run.axis], &b.centre[0]);
            for (int k : run.k)
                if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCYLINDERSLICE, KxVCYLSLA_Center, &b.centre[k],
                                KxVCYLSLA_A, &b.unit[run.axis], KxVCYLSLA_R, &b.r, KxVCYLSLA_Length, &length,
                                KxTAG_END))
                    kxConvEnd(r);
        }
        for (int k = 0; k < 8 && !r.failed; k++)
            if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSPHERE, KxVSPHA_Center, &b.centre[k],
                            KxVSPHA_Radius, &b.r, KxTAG_END))
                kxConvEnd(r);
    }
    if (!r.failed) kxConvEnd(r);
}

int64_t crcubeCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR p, edge[3];
    if (!kxConvVec(tags, KxCRCUBEA_P, &p))
        KX_FAIL("kxcrcube", __LINE__, 0, "kxcrcube: tag KxCRCUBEA_P missing");
    if (!kxConvVec(tags, KxCRCUBEA_A, &edge[0]))
        KX_FAIL("kxcrcube", __LINE__, 0, "kxcrcube: tag KxCRCUBEA_A missing");
    if (!kxConvVec(tags, KxCRCUBEA_B, &edge[1]))
        KX_FAIL("kxcrcube", __LINE__, 0, "kxcrcube: tag KxCRCUBEA_B missing");
    if (!kxConvVec(tags, KxCRCUBEA_C, &edge[2]))
        KX_FAIL("kxcrcube", __LINE__, 0, "kxcrcube: tag KxCRCUBEA_C missing");
    double radius = 0.001;
    if (KxTagItem* item = KxTagFind(KxCRCUBEA_Radius, tags); item && item->value)
        radius = *reinterpret_cast<const double*>(item->value);
    bool infinite = kxConvLong(tags, KxCRCUBEA_Infinite, 0) != 0;
    bool openBottom = infinite || kxConvLong(tags, KxCRCUBEA_OpenBottom, 0) != 0;
    bool openTop = infinite || kxConvLong(tags, KxCRCUBEA_OpenTop, 0) != 0;
    bool volume = kxConvLong(tags, KxCRCUBEA_Volume, 0) != 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    kxConvPoint(r, &p);
    for (KxVECTOR& e : edge)
        kxConvDir(r, &e);
    if (!kxConvOpenInverse(r)) return r.failed ? 0 : 1;

    RcBox b;
    for (int i = 0; i < 3; i++)
        b.unit[i] = rcUnit(edge[i]);
    for (int i = 0; i < 3; i++) {
        NormCross(&b.normal[i], &b.unit[(i + 1) % 3], &b.unit[(i + 2) % 3]);
        CoDir(&b.normal[i], &b.unit[i]);
        b.height[i] = rcDot(b.normal[i], edge[i]);
    }
    bool flat = false;
    for (double h : b.height)
        flat = flat || !(h >= 1e-8);
    for (int k = 0; k < 8; k++) {
        b.corner[k] = p;
        for (int i = 0; i < 3; i++)
            if ((k >> i) & 1) b.corner[k] = rcAdd(b.corner[k], edge[i]);
    }
    b.r = radius;
    for (double h : b.height)
        if (!(b.r < 0.499 * h)) b.r = 0.499 * h;
    if (!flat) flat = !rcCorners(b);
    if (flat) {
        if (volume && kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VEMPTY, KxTAG_END)) kxConvEnd(r);
        return kxConvFinish(r);
    }

    rcFaces(r, b, openBottom, openTop, infinite);
    for (const RcEdge& e : rcEdges) {
        if (r.failed || (infinite && e.axis != 2)) break;
        rcEdge(r, b, e, infinite);
    }
    for (int k = 0; k < 8 && !infinite && !r.failed; k++)
        rcBall(r, b, k);
    if (volume && !r.failed) rcSolid(r, b, infinite);
    return kxConvFinish(r);
}

int64_t crcubeTagOf(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxTagItem* item) {
    uint32_t tag = item ? item->tag : 0;
    bool write = method == KxFRBOCM_WRITETAG;
    if (tag >= KxCRCUBEA_P && tag <= KxCRCUBEA_C) return kxConvVectorTag(method, p1, p2, item);
    if (tag == KxCRCUBEA_Radius)
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG,
                                p1, write ? 0 : p2, item);
    if (tag >= KxCRCUBEA_OpenBottom && tag <= KxCRCUBEA_Infinite)
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1,
                                write ? 0 : p2, item);
    return KxInheritA3(cl, obj, method, p1, p2, item);
}

int64_t crcubeTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    int64_t done = crcubeTagOf(cl, obj, method, p1, p2, item);
    bool own = item && item->tag >= KxCRCUBEA_P && item->tag <= KxCRCUBEA_Infinite;
    if (!done && own && method == KxFRBOCM_READTAG)
        KX_FAIL("kxcrcube", __LINE__, 0, "kxcrcube: tag %u cut short", item->tag);
    return done;
}

int64_t crcubeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return crcubeCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return crcubeTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == crcubeClass) crcubeClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCRoundedCubeClass(KxApp* app) {
    if (crcubeClass && KxClassFind(KxCLID_CROUNDEDCUBE) == crcubeClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterCRectangleClass(app) ||
        !KxRegisterSurfaceBallClass(app) || !KxRegisterSurfaceCylinderClass(app) ||
        !KxRegisterVolumeCylinderClass(app) || !KxRegisterVolumeCubeClass(app) ||
        !KxRegisterVolumeHalfspaceClass(app) || !KxRegisterVolumeSliceClass(app) ||
        !KxRegisterVolumeEmptyClass(app) || !KxRegisterVolumeSphereClass(app) ||
        // the solid's levels and finite cylinders too, so that a solid never names an unknown class
        !KxRegisterFrLevelClass(app) || !KxRegisterVolumeCylinderSliceClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CROUNDEDCUBE, "kxcrcube", crcubeDispatcher);
    if (!cl) KX_FAIL("kxcrcube", __LINE__, 0, "kxcrcube: cannot create class %u", KxCLID_CROUNDEDCUBE);
    crcubeClass = cl;
    return 1;
}
