// Bezier curves, subdivision, patches, volumes and the interpolating bicubic.
#include "kxdtest.h"

TEST(Bezier, OneDimensionalValueAndDerivative) {
    const double b[4] = {1, 3, -2, 4};
    EXPECT_DOUBLE_EQ(KxEvaluateBezier1D(b[0], b[1], b[2], b[3], 0), 1);
    EXPECT_DOUBLE_EQ(KxEvaluateBezier1D(b[0], b[1], b[2], b[3], 1), 4);
    EXPECT_NEAR(KxEvaluateBezier1D(b[0], b[1], b[2], b[3], 0.5), (1 + 9 - 6 + 4) / 8.0, 1e-15);
    for (double t : {0.0, 0.2, 0.5, 0.9}) {
        double d = 0, h = 1e-6;
        double v = KxEvalDeriveBezier1D(&d, b[0], b[1], b[2], b[3], t);
        EXPECT_DOUBLE_EQ(v, KxEvaluateBezier1D(b[0], b[1], b[2], b[3], t));
        double fd = (KxEvaluateBezier1D(b[0], b[1], b[2], b[3], t + h) -
                     KxEvaluateBezier1D(b[0], b[1], b[2], b[3], t - h)) /
                    (2 * h);
        EXPECT_NEAR(d, fd, 1e-6) << t;
    }
    double d;
    KxEvalDeriveBezier1D(&d, b[0], b[1], b[2], b[3], 0);
    EXPECT_DOUBLE_EQ(d, 3 * (b[1] - b[0]));
}

// The inline forms for tight loops give exactly what the exported routines give.
TEST(Bezier, InlineFormsMatchTheRoutines) {
    const double b[4] = {0.25, -3, 7.5, 2};
    for (double t : {0.0, 0.2, 0.5, 0.77, 1.0, 1.3}) {
        double d1 = 0, d2 = 0;
        EXPECT_EQ(KxBezierCubic1D(b[0], b[1], b[2], b[3], t), KxEvaluateBezier1D(b[0], b[1], b[2], b[3], t));
        EXPECT_EQ(KxBezierCubicDerive1D(&d1, b[0], b[1], b[2], b[3], t),
                  KxEvalDeriveBezier1D(&d2, b[0], b[1], b[2], b[3], t));
        EXPECT_EQ(d1, d2);
    }
    EXPECT_DOUBLE_EQ(KxBezierCubicDerive1D(nullptr, 0, 1, 2, 3, 0.5), 1.5);
}

TEST(Bezier, SubdivisionHalvesTraceTheOriginal) {
    const double in[4] = {0, 5, -3, 2};
    for (double t : {0.25, 0.5, 0.8}) {
        double out[7];
        ASSERT_EQ(KxSubdivideCubicBezier1D(out, in, t), 1);
        EXPECT_EQ(out[0], in[0]);
        EXPECT_EQ(out[6], in[3]);
        EXPECT_NEAR(out[3], KxEvaluateBezier1D(in[0], in[1], in[2], in[3], t), 1e-14);
        for (double s : {0.1, 0.5, 0.9}) {
            EXPECT_NEAR(KxEvaluateBezier1D(out[0], out[1], out[2], out[3], s),
                        KxEvaluateBezier1D(in[0], in[1], in[2], in[3], s * t), 1e-13);
            EXPECT_NEAR(KxEvaluateBezier1D(out[3], out[4], out[5], out[6], s),
                        KxEvaluateBezier1D(in[0], in[1], in[2], in[3], t + s * (1 - t)), 1e-13);
        }
    }
    // The output may overwrite the input.
    double buf[7] = {0, 5, -3, 2};
    KxSubdivideCubicBezier1D(buf, buf, 0.5);
    EXPECT_NEAR(buf[3], KxEvaluateBezier1D(0, 5, -3, 2, 0.5), 1e-14);
}

TEST(Bezier, VectorFormsAndThreeDimensionalSplit) {
    KxVECTOR p[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 1}}, r;
    KxEvaluateBezierVector(&r, &p[0], &p[1], &p[2], &p[3], 0.3);
    EXPECT_NEAR(r.y, KxEvaluateBezier1D(0, 2, 2, 0, 0.3), 1e-15);
    KxVECTOR4 q[4] = {{0, 0, 0, 1}, {1, 2, 0, 2}, {3, 2, 1, 3}, {4, 0, 1, 4}}, r4;
    KxEvaluateBezierVector4(&r4, &q[0], &q[1], &q[2], &q[3], 0.3);
    EXPECT_NEAR(r4.w, KxEvaluateBezier1D(1, 2, 3, 4, 0.3), 1e-15);
    KxVECTOR out[7];
    ASSERT_EQ(KxSubdivideCubicBezier3D(out, p, 0.4), 1);
    KxVECTOR half;
    KxEvaluateBezierVector(&half, &out[3], &out[4], &out[5], &out[6], 0.5);
    KxEvaluateBezierVector(&r, &p[0], &p[1], &p[2], &p[3], 0.7);
    EXPECT_LT(Dist(half, r), 1e-13);
}

TEST(Bezier, PatchReproducesCornersAndBilinearNets) {
    // A net spaced evenly on a bilinear sheet reproduces the sheet.
    KxVECTOR net[16];
    auto sheet = [](double u, double v) { return KxVECTOR{2 * u, 3 * v, u * v}; };
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            net[r * 4 + c] = sheet(c / 3.0, r / 3.0);
    KxVECTOR p;
    for (double u : {0.0, 0.3, 1.0, 1.02})
        for (double v : {0.0, 0.6, 1.0}) {
            KxEvaluateBezierPatch(&p, net, u, v);
            EXPECT_LT(Dist(p, sheet(u, v)), 1e-13) << u << " " << v;
        }
    std::vector<KxVECTOR4> h;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) {
            KxVECTOR s = sheet(c / 3.0, r / 2.0);
            h.push_back({s.x * 2, s.y * 2, s.z * 2, 2});
        }
    KxVECTOR4 q;
    ASSERT_EQ(KxEvaluateBezierPatch4(&q, h.data(), 4, 3, 0.4, 1.3), 1);
    EXPECT_LT(Dist(KxVECTOR{q.x / q.w, q.y / q.w, q.z / q.w}, sheet(0.4, 1.3)), 1e-12);
}

TEST(Bezier, LatticeOfAFrameIsTheFramesLinearMap) {
    const int cu = 3, cv = 4, cw = 2;
    auto frame = [](double u, double v, double w) { return KxVECTOR{1 + 2 * u + v, 3 * v - w, 0.5 * w + u}; };
    std::vector<KxVECTOR> pts;
    for (int k = 0; k < cw; k++)
        for (int j = 0; j < cv; j++)
            for (int i = 0; i < cu; i++)
                pts.push_back(frame(i / double(cu - 1), j / double(cv - 1), k / double(cw - 1)));
    for (KxVECTOR t : {KxVECTOR{0, 0, 0}, KxVECTOR{1, 1, 1}, KxVECTOR{0.2, 0.7, 0.4}}) {
        KxVECTOR r;
        KxEvaluateBezierLattice(&r, pts.data(), cu, cv, cw, &t);
        EXPECT_LT(Dist(r, frame(t.x, t.y, t.z)), 1e-13);
    }
}

TEST(Bezier, CubicHeightPatchInterpolatesItsInnerSamples) {
    double v[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            v[r * 4 + c] = Wiggle(r * 4 + c);
    EXPECT_NEAR(KxEvalCubic1DPatch(v, 0, 0), v[5], 1e-14);
    EXPECT_NEAR(KxEvalCubic1DPatch(v, 1, 0), v[6], 1e-14);
    EXPECT_NEAR(KxEvalCubic1DPatch(v, 0, 1), v[9], 1e-14);
    EXPECT_NEAR(KxEvalCubic1DPatch(v, 1, 1), v[10], 1e-14);
    // A linear height field stays linear.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            v[r * 4 + c] = 2 * c - r;
    EXPECT_NEAR(KxEvalCubic1DPatch(v, 0.3, 0.6), 2 * 1.3 - 1.6, 1e-13);
}
