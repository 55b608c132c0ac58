// Skinning 100,000 points bound to a 20-joint skeleton in two map sets: one deformation pass of the
// skeleton against a direct loop applying the same per-bone matrices, blends and weights.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxconstr.h"
#include "kx/kxkinattr.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxskel.h"

namespace {

constexpr int32_t skelBenchJoints = 20;
constexpr int32_t skelBenchPoints = 100000;

struct SkelBenchScene {
    KxApp* app = nullptr;
    void* top = nullptr;
    void* skel = nullptr;
    void* obj = nullptr;
    std::vector<KxVECTOR> rest;
    std::vector<double> param[2], weight[2];

    SkelBenchScene() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterSkeletonClass(app);
        KxRegisterPolygonClass(app);
        top = KxObjectCreate(KxCLID_LEVEL, KxTAG_END);
        std::vector<KxSkeletonJoint> js(skelBenchJoints);
        for (int32_t i = 0; i < skelBenchJoints; i++) {
            js[i].Space = {{1.0 * i, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            js[i].Length = 1;
            js[i].BendZone = 0.5;
            js[i].MinAngleA = js[i].MinAngleB = js[i].MinAngleC = -10;
            js[i].MaxAngleA = js[i].MaxAngleB = js[i].MaxAngleC = 10;
        }
        skel = KxObjectCreate(KxCLID_SKELETON, KxSKA_Joints, js.data(), KxSKA_JointCount, skelBenchJoints,
                              KxSKA_AngleSystem, 1, KxTAG_END);
        KxVECTOR x1{1, 0, 0}, y1{0, 1, 0}, z1{0, 0, 1};
        KxSetAttrs(skel, KxSKA_AxisCA, &x1, KxSKA_AxisCB, &y1, KxSKA_AxisCC, &z1, KxTAG_END);
        rest.resize(skelBenchPoints);
        for (int32_t i = 0; i < skelBenchPoints; i++)
            rest[i] = {19.0 * i / skelBenchPoints, 0.3 * std::sin(i * 0.01), 0.3 * std::cos(i * 0.01)};
        obj = KxObjectCreate(KxCLID_POLYGON, KxPOLYGONA_Count, skelBenchPoints, KxPOLYGONA_Points,
                             rest.data(), KxTAG_END);
        KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, skel);
        KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, obj);
        KxSendMsgA3(skel, KxSKM_ADDMAPSET, 0, 0, nullptr);
        KxSendMsgA3(skel, KxSKM_ADDMAPSET, 0, 0, nullptr);
        for (int32_t m = 0; m < 2; m++) {
            param[m].resize(skelBenchPoints);
            weight[m].resize(skelBenchPoints);
            for (int32_t i = 0; i < skelBenchPoints; i++) {
                double u = std::fmin(rest[i].x / 19.0 + 0.01 * m, 0.999);
                double w = m ? 0.5 : 0.9, fid = 0.1;
                param[m][i] = u;
                weight[m][i] = w;
                KxSendMsg(skel, KxSKM_BINDPOINTTOJOINT, KxSKA_JointParam, &u, KxSKA_TargetIndex, i,
                          KxSKA_TargetObject, obj, KxSKA_MapId, m, KxSKA_Weight, &w, KxSKA_Fidelity, &fid,
                          KxTAG_END);
            }
        }
        KxSendMsgA3(skel, KxSKM_UPDATEORIGBONES, 0, 0, nullptr);
        for (int32_t k = 0; k < skelBenchJoints - 1; k++) {
            KxVECTOR a{0.05 * k, 0.02, 0};
            KxSendMsgA3(skel, KxRM_SETINDEXED, KxSKA_Angle, k, &a);
        }
    }
    ~SkelBenchScene() {
        KxObjectDelete(top);
        KxAppDelete(app);
    }
};

KxMATRIX skelBenchFrame(const KxCOORDSYS& f) {
    KxMATRIX m{};
    const KxVECTOR c[4] = {f.xaxis, f.yaxis, f.zaxis, f.origin};
    for (int i = 0; i < 4; i++) {
        m.m[i] = c[i].x;
        m.m[4 + i] = c[i].y;
        m.m[8 + i] = c[i].z;
    }
    m.m[15] = 1;
    return m;
}

} // namespace

static void BM_SkinPassThroughSkeleton(benchmark::State& state) {
    SkelBenchScene s;
    std::vector<KxVECTOR> work(s.rest.size());
    KxKinematicAttr rec{skelBenchPoints, int32_t(sizeof(KxVECTOR)), 10, 1.0, KxPRIMA_Points, -1, 0, 0,
                        nullptr};
    for (auto _ : state) {
        memcpy(work.data(), s.rest.data(), sizeof(KxVECTOR) * work.size());
        KxSendMsgA3(s.skel, KxCONSTRUCTORM_TRANSFORMATTR, reinterpret_cast<intptr_t>(s.obj),
                    reinterpret_cast<intptr_t>(&rec), work.data());
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SkinPassThroughSkeleton)->Unit(benchmark::kMillisecond);

static void BM_SkinDirectLoop(benchmark::State& state) {
    SkelBenchScene s;
    KxSkeletonJoint* joints = nullptr;
    KxGetAttrs(s.skel, KxSKA_Joints, &joints, KxTAG_END);
    std::vector<KxMATRIX> deform(skelBenchJoints);
    for (int32_t k = 0; k < skelBenchJoints; k++) {
        KxCOORDSYS rest{};
        KxSendMsgA3(s.skel, KxSKM_GETORIGBONE, k, 0, &rest);
        KxMATRIX a = skelBenchFrame(rest), inv, b = skelBenchFrame(joints[k].Space);
        KxMxInvert(&inv, &a);
        KxMxConcat(&deform[k], &b, &inv);
    }
    std::vector<KxVECTOR> work(s.rest.size());
    const int32_t m = skelBenchJoints - 1;
    for (auto _ : state) {
        memcpy(work.data(), s.rest.data(), sizeof(KxVECTOR) * work.size());
        for (int32_t i = 0; i < skelBenchPoints; i++) {
            KxVECTOR P = work[i], sum{0, 0, 0};
            for (int32_t set = 0; set < 2; set++) {
                double mu = m * s.param[set][i];
                int32_t k = mu < m ? int32_t(mu) : m;
                double t = mu - k, f = 0.5 + 0.1, sb = 0;
                KxVECTOR pk, nb;
                KxMxTransform(&pk, &deform[k], &P);
                nb = pk;
                if (t > 0.5 && k < m - 1) {
                    sb = t - 0.5;
                    KxMxTransform(&nb, &deform[k + 1], &P);
                } else if (t < 0.5 && k >= 1) {
                    sb = 0.5 - t;
                    KxMxTransform(&nb, &deform[k - 1], &P);
                }
                double g = f * sb, w = s.weight[set][i];
                pk = {pk.x + g * (nb.x - pk.x), pk.y + g * (nb.y - pk.y), pk.z + g * (nb.z - pk.z)};
                sum = {sum.x + P.x + w * (pk.x - P.x), sum.y + P.y + w * (pk.y - P.y),
                       sum.z + P.z + w * (pk.z - P.z)};
            }
            work[i] = {sum.x * 0.5, sum.y * 0.5, sum.z * 0.5};
        }
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_SkinDirectLoop)->Unit(benchmark::kMillisecond);
