// The subdivision surface against the geometry library sequence it makes, on a creased 1,000-face
// torus with one UV channel: smooth triangle data, and one level of whole-surface subdivision.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxd.h"
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxsubdiv.h"

namespace {

constexpr int sdsBenchNu = 40, sdsBenchNv = 25;

// The torus as a meta mesh built once, with its UVs.
struct SdsBenchMesh {
    std::vector<KxVECTOR> points, uvs;
    std::vector<int32_t> corners, cornerEdges;
    std::vector<KxMetaMeshEdge> edges;
    std::vector<KxMetaMeshFace> faces;

    SdsBenchMesh() {
        const double pi = std::acos(-1.0);
        for (int j = 0; j < sdsBenchNv; j++)
            for (int i = 0; i < sdsBenchNu; i++) {
                double u = 2 * pi * i / sdsBenchNu, v = 2 * pi * j / sdsBenchNv;
                points.push_back(
                    {(3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u), std::sin(v)});
                uvs.push_back({double(i) / sdsBenchNu, double(j) / sdsBenchNv, 0});
            }
        std::map<std::pair<int, int>, int> edgeOf;
        for (int j = 0; j < sdsBenchNv; j++)
            for (int i = 0; i < sdsBenchNu; i++) {
                const int c[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                for (int k = 0; k < 4; k++) {
                    auto key = std::minmax(c[k], c[(k + 1) % 4]);
                    auto it = edgeOf.find(key);
                    if (it == edgeOf.end()) {
                        it = edgeOf.emplace(key, int(edges.size())).first;
                        edges.push_back({c[k], c[(k + 1) % 4], crease(i, k)});
                    }
                    corners.push_back(c[k]);
                    cornerEdges.push_back(it->second);
                }
            }
        for (size_t f = 0; f < corners.size() / 4; f++) {
            KxMetaMeshFace r{};
            r.count = 4;
            r.points = &corners[4 * f];
            r.edges = &cornerEdges[4 * f];
            r.id = int32_t(f);
            faces.push_back(r);
        }
    }
    static int at(int i, int j) {
        return ((j + sdsBenchNv) % sdsBenchNv) * sdsBenchNu + (i + sdsBenchNu) % sdsBenchNu;
    }
    static int crease(int i, int k) { return i % 10 == 0 && k == 3 ? 2 : 0; }
};

const SdsBenchMesh& sdsBenchMesh() {
    static const SdsBenchMesh mesh;
    return mesh;
}

// The same torus as a subdivision surface.
void* sdsBenchSurface(int quality) {
    static KxApp* app = [] {
        KxApp* a = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterSubDivisionClass(a);
        return a;
    }();
    (void)app;
    const SdsBenchMesh& m = sdsBenchMesh();
    void* o = KxObjectCreate(KxCLID_SUBDIVISION, KxSUBDIVA_Quality, quality, KxTAG_END);
    KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(int64_t(m.points.size())));
    KxSetAttrs(o, KxSUBDIVA_Points, m.points.data(), KxTAG_END);
    std::vector<double> uv;
    for (const KxVECTOR& p : m.uvs)
        uv.insert(uv.end(), {p.x, p.y, p.z});
    KxSetAttrs(o, KxSUBDIVA_PointwiseUVCoords, uv.data(), KxTAG_END);
    for (size_t f = 0; f < m.faces.size(); f++)
        KxSendMsgA3(o, KxSUBDIVM_MAKEFACE, 4, 0, const_cast<int32_t*>(&m.corners[4 * f]));
    KxSDSFace* faces = nullptr;
    KxGetAttrs(o, KxSUBDIVA_Faces, &faces, KxTAG_END);
    for (int j = 0; j < sdsBenchNv; j++)
        for (int i = 0; i < sdsBenchNu; i++)
            if (SdsBenchMesh::crease(i, 3)) faces[j * sdsBenchNu + i].edgeSharpness[3] = 2;
    return o;
}

void BM_SdsSmoothToTrisets(benchmark::State& state) {
    void* o = sdsBenchSurface(int(state.range(0)));
    int64_t faces = 0;
    for (auto _ : state) {
        KxSDSTriangles r{};
        int32_t count = 0;
        benchmark::DoNotOptimize(
            KxSendMsgA3(o, KxSUBDIVM_SMOOTHTOTRISETS, reinterpret_cast<intptr_t>(&r), 0, &count));
        faces += count / 2;
        KxFreeMem(r.points);
        KxFreeMem(r.uvs);
        KxFreeMem(r.triangles);
        KxFreeMem(r.normals);
    }
    state.SetItemsProcessed(faces);
    KxObjectDelete(o);
}
BENCHMARK(BM_SdsSmoothToTrisets)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The library calls that SMOOTHTOTRISETS makes, on the meta mesh built once.
void BM_SdsDirectSmoothSequence(benchmark::State& state) {
    const SdsBenchMesh& m = sdsBenchMesh();
    auto levels = int32_t(state.range(0));
    int64_t faces = 0;
    for (auto _ : state) {
        KxMetaMeshFace *of = nullptr, *uf = nullptr;
        KxMetaMeshEdge *oe = nullptr, *ue = nullptr;
        KxVECTOR *op = nullptr, *up = nullptr, *lv = nullptr, *corner = nullptr;
        int32_t *oi = nullptr, *ui = nullptr, *parents = nullptr;
        uint8_t* os = nullptr;
        int32_t fc = 0, fa = 0, ec = 0, pc = 0, ic = 0, lc = 0, parc = 0, ufc = 0, ufa = 0, uec = 0, upc = 0,
                uic = 0;
        KxMetaMeshTessellateAll(levels, m.faces.data(), m.edges.data(), m.points.data(), nullptr,
                                int32_t(m.faces.size()), int32_t(m.edges.size()), int32_t(m.points.size()), 0,
                                &of, &oe, &op, &oi, &os, &fc, &fa, &ec, &pc, &ic, &lv, &lc, &parents, &parc,
                                0);
        KxMetaMeshTessellate(levels, m.faces.data(), m.edges.data(), m.uvs.data(), nullptr,
                             int32_t(m.faces.size()), int32_t(m.edges.size()), int32_t(m.points.size()), 0,
                             &uf, &ue, &up, &ui, nullptr, &ufc, &ufa, &uec, &upc, &uic, nullptr, nullptr, 0);
        KxMetaMeshFaceNormals(&corner, of, oe, op, os, fc, ec, pc, nullptr);
        std::vector<KxVECTOR> normals(static_cast<size_t>(pc));
        KxMetaMeshNormals(normals.data(), of, oe, op, fc, ec, pc, nullptr);
        faces += fc;
        for (void* p : {static_cast<void*>(of), static_cast<void*>(oe), static_cast<void*>(op),
                        static_cast<void*>(oi), static_cast<void*>(os), static_cast<void*>(lv),
                        static_cast<void*>(parents), static_cast<void*>(uf), static_cast<void*>(ue),
                        static_cast<void*>(up), static_cast<void*>(ui), static_cast<void*>(corner)})
            KxFreeMem(p);
    }
    state.SetItemsProcessed(faces);
}
BENCHMARK(BM_SdsDirectSmoothSequence)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_SdsSubdivide(benchmark::State& state) {
    void* o = sdsBenchSurface(2);
    int64_t faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        void* c = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
        state.ResumeTiming();
        benchmark::DoNotOptimize(KxSendMsgA3(c, KxSUBDIVM_SUBDIVIDE, 0, 0, KxArgWord(1)));
        state.PauseTiming();
        int32_t n = 0;
        KxGetAttrs(c, KxSUBDIVA_FaceCount, &n, KxTAG_END);
        faces += n;
        KxObjectDelete(c);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(faces);
    KxObjectDelete(o);
}
BENCHMARK(BM_SdsSubdivide)->Unit(benchmark::kMillisecond);

// The library calls of one level of subdivision: the points with their layers, and the UVs.
void BM_SdsDirectSubdivide(benchmark::State& state) {
    const SdsBenchMesh& m = sdsBenchMesh();
    int64_t faces = 0;
    for (auto _ : state) {
        KxMetaMeshFace *of = nullptr, *uf = nullptr;
        KxMetaMeshEdge *oe = nullptr, *ue = nullptr;
        KxVECTOR *op = nullptr, *up = nullptr, *lv = nullptr;
        int32_t *oi = nullptr, *ui = nullptr, *parents = nullptr;
        uint8_t* os = nullptr;
        int32_t fc = 0, fa = 0, ec = 0, pc = 0, ic = 0, lc = 0, parc = 0, ufc = 0, ufa = 0, uec = 0, upc = 0,
                uic = 0;
        KxMetaMeshTessellateAll(1, m.faces.data(), m.edges.data(), m.points.data(), nullptr,
                                int32_t(m.faces.size()), int32_t(m.edges.size()), int32_t(m.points.size()), 0,
                                &of, &oe, &op, &oi, &os, &fc, &fa, &ec, &pc, &ic, &lv, &lc, &parents, &parc,
                                0);
        KxMetaMeshTessellate(1, m.faces.data(), m.edges.data(), m.uvs.data(), nullptr,
                             int32_t(m.faces.size()), int32_t(m.edges.size()), int32_t(m.points.size()), 0,
                             &uf, &ue, &up, &ui, nullptr, &ufc, &ufa, &uec, &upc, &uic, nullptr, nullptr, 0);
        faces += fc;
        for (void* p :
             {static_cast<void*>(of), static_cast<void*>(oe), static_cast<void*>(op), static_cast<void*>(oi),
              static_cast<void*>(os), static_cast<void*>(lv), static_cast<void*>(parents),
              static_cast<void*>(uf), static_cast<void*>(ue), static_cast<void*>(up), static_cast<void*>(ui)})
            KxFreeMem(p);
    }
    state.SetItemsProcessed(faces);
}
BENCHMARK(BM_SdsDirectSubdivide)->Unit(benchmark::kMillisecond);

} // namespace
