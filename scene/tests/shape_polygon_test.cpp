// The polygon: its point array with extra points after the outline, evaluation and frames, handles and
// point editing, storage, the render polygon, the mapping frame and the triangulation.
#include <array>
#include <cstring>

#include "kx/kxshadeids.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

class PolygonTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterPolygonClass(app_), 1);
    }
    void* polygon(std::vector<KxVECTOR> pts, int32_t extra = 0) {
        if (extra)
            return keep(KxObjectCreate(KxCLID_POLYGON, KxPOLYGONA_ExtraCount, extra, KxPOLYGONA_Count,
                                       int32_t(pts.size()) - extra, KxPOLYGONA_Points, pts.data(),
                                       KxTAG_END));
        return keep(KxObjectCreate(KxCLID_POLYGON, KxPOLYGONA_Count, int32_t(pts.size()), KxPOLYGONA_Points,
                                   pts.data(), KxTAG_END));
    }
    // The extra points are the subclass's to set, after the outline.
    void* withExtra(std::vector<KxVECTOR> outline, KxVECTOR extra) {
        void* obj =
            keep(KxObjectCreate(KxCLID_POLYGON, KxPOLYGONA_ExtraCount, 1, KxPOLYGONA_Count,
                                int32_t(outline.size()), KxPOLYGONA_Points, outline.data(), KxTAG_END));
        EXPECT_EQ(KxSendMsgA3(obj, KxPOLYGONM_SETPOINTLOCAL, int64_t(outline.size()), 0, &extra), 1);
        return obj;
    }
    void* square() { return polygon({vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0), vec(0, 1, 0)}); }
    std::vector<KxVECTOR> points(void* obj) {
        KxVECTOR* p = nullptr;
        int32_t n = 0;
        KxGetAttrs(obj, KxPRIMA_Points, &p, KxPRIMA_PointCount, &n, KxTAG_END);
        return p ? std::vector<KxVECTOR>(p, p + n) : std::vector<KxVECTOR>();
    }
    static std::vector<KxPolygonTriangle> triangulate(const std::vector<KxVECTOR>& pts, int32_t base,
                                                      int32_t n, int64_t* answer) {
        std::vector<KxPolygonTriangle> out(size_t(n > 2 ? n - 2 : 1));
        *answer = KxSendClassMsg3(KxCLID_POLYGON, KxPOLYGONCM_TRIANGULATE, base, pts.data(), KxPOLYGONA_Count,
                                  n, KxPOLYGONA_Triangles, out.data(), KxTAG_END);
        out.resize(size_t(*answer > 0 ? *answer : 0));
        return out;
    }
};

TEST_F(PolygonTest, CreationSetsCountPointsAndModes) {
    void* empty = keep(KxObjectCreate(KxCLID_POLYGON, KxTAG_END));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(getInt(empty, KxPOLYGONA_Count), 0);
    EXPECT_EQ(points(empty).size(), 0u);
    EXPECT_EQ(getInt(empty, KxPRIMA_PointSelection), 0x2);
    EXPECT_EQ(getInt(empty, KxPRIMA_FaceSelection), 0);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(empty)->name).rfind("polygon", 0), 0u);

    // Points without a count copy nothing.
    KxVECTOR p[2] = {vec(1, 2, 3), vec(4, 5, 6)};
    void* noCount = keep(KxObjectCreate(KxCLID_POLYGON, KxPOLYGONA_Points, p, KxTAG_END));
    EXPECT_EQ(getInt(noCount, KxPOLYGONA_Count), 0);

    void* extra = withExtra({vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0)}, vec(0, 0, 5));
    EXPECT_EQ(getInt(extra, KxPOLYGONA_Count), 3);
    EXPECT_EQ(getInt(extra, KxPRIMA_PointCount), 4);
    EXPECT_EQ(getInt(extra, KxPRIMA_ComplexityU), 3);
    EXPECT_TRUE(near(points(extra)[3], vec(0, 0, 5)));
}

TEST_F(PolygonTest, SetCountKeepsOrDropsPointsAndIgnoresLaterExtraCount) {
    void* sq = square();
    ASSERT_EQ(KxSendMsgA3(sq, KxPRIMM_SELECTHANDLE, 1, 0, nullptr), reinterpret_cast<intptr_t>(sq));
    KxSetAttrs(sq, KxPOLYGONA_Count, 4, KxTAG_END);
    EXPECT_TRUE(near(points(sq)[2], vec(1, 1, 0)));
    EXPECT_EQ(KxSendMsgA3(sq, KxPRIMM_HANDLESELECTED, 1, 0, nullptr), 255);

    // A later extra count leaves the array and its count as they are.
    KxSetAttrs(sq, KxPOLYGONA_ExtraCount, 5, KxTAG_END);
    EXPECT_EQ(getInt(sq, KxPRIMA_PointCount), 4);

    // Another count: new zero points, the selection dropped.
    KxSetAttrs(sq, KxPOLYGONA_Count, 6, KxTAG_END);
    std::vector<KxVECTOR> p = points(sq);
    ASSERT_EQ(p.size(), 6u);
    for (const KxVECTOR& v : p)
        EXPECT_TRUE(near(v, vec(0, 0, 0))) << show(v);
    EXPECT_EQ(KxSendMsgA3(sq, KxPRIMM_HANDLESELECTED, 1, 0, nullptr), 0);
}

TEST_F(PolygonTest, EvaluatesAlongTheOutlineAndTowardsTheCentroid) {
    void* sq = square();
    struct Case {
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {0.125, 0, vec(0.5, 0, 0)},  {0.125, 1, vec(0.5, 0.5, 0)},    {1, 0, vec(0, 0, 0)},
        {0, 0, vec(0, 0, 0)},        {0.625, 0, vec(0.5, 1, 0)},      {0.875, 0.5, vec(0.25, 0.5, 0)},
        {-0.125, 0, vec(0, 0.5, 0)}, {std::nan(""), 0, vec(0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(eval(sq, c.u, c.v), c.want)) << c.u << "," << c.v << " " << show(eval(sq, c.u, c.v));
    void* empty = keep(KxObjectCreate(KxCLID_POLYGON, KxTAG_END));
    EXPECT_TRUE(near(eval(empty, 0.3, 0.3), vec(0, 0, 0)));
}

TEST_F(PolygonTest, NormalFrameAndBox) {
    struct Case {
        const char* what;
        std::vector<KxVECTOR> pts;
        KxVECTOR normal;
        bool frame; // the default object space is the polygon's own
    };
    const Case cases[] = {
        {"square", {vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0), vec(0, 1, 0)}, vec(0, 0, 1), true},
        {"clockwise", {vec(0, 0, 0), vec(0, 1, 0), vec(1, 1, 0), vec(1, 0, 0)}, vec(0, 0, -1), true},
        {"two points", {vec(0, 0, 0), vec(1, 0, 0)}, vec(0, 0, 1), false},
        {"collinear", {vec(0, 0, 0), vec(1, 0, 0), vec(2, 0, 0)}, vec(0, 0, 1), false},
    };
    for (const Case& c : cases) {
        void* obj = polygon(c.pts);
        KxVECTOR n{9, 9, 9};
        KxSendMsgA3(obj, KxPRIMM_NORMAL, 1, 0, &n);
        EXPECT_TRUE(near(n, c.normal)) << c.what << " " << show(n);
        KxCOORDSYS cs{};
        cs.origin = vec(7, 7, 7);
        KxGetAttrs(obj, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
        if (c.frame) {
            EXPECT_TRUE(near(cs.origin, vec(0.5, 0.5, 0))) << c.what;
            EXPECT_TRUE(near(cs.zaxis, c.normal)) << c.what;
        } else {
            EXPECT_FALSE(near(cs.origin, vec(0.5, 0.5, 0)) && near(cs.zaxis, c.normal)) << c.what;
        }
    }
    double box[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(KxSendMsgA3(square(), KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    EXPECT_DOUBLE_EQ(box[5] - box[4], 1e-4);
    EXPECT_DOUBLE_EQ(box[1], 1);
    void* empty = keep(KxObjectCreate(KxCLID_POLYGON, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(empty, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 0);
    for (double v : box)
        EXPECT_EQ(v, 0);
}

TEST_F(PolygonTest, FaceSpaceNeedsTwoPoints) {
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(square(), KxPRIMM_GETFACESPACE, 0, 1, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(0.5, 0.5, 0)));
    EXPECT_NEAR(std::fabs(cs.xaxis.z), 1, 1e-9);
    EXPECT_EQ(KxSendMsgA3(square(), KxPRIMM_GETFACESPACE, 1, 1, &cs), 0);
    struct Case {
        std::vector<KxVECTOR> pts;
    };
    for (const Case& c : {Case{{}}, Case{{vec(1, 2, 3)}}}) {
        void* obj = c.pts.empty() ? keep(KxObjectCreate(KxCLID_POLYGON, KxTAG_END)) : polygon(c.pts);
        EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETFACESPACE, 0, 1, &cs), 0) << c.pts.size();
    }
    KxSendMsgA3(square(), KxPRIMM_GETFACESPACE, 0, 7, &cs);
    EXPECT_TRUE(reported("Invalid space"));
}

TEST_F(PolygonTest, HandlesSelectFaceAndPointsButNotExtraPoints) {
    void* obj = withExtra({vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0)}, vec(0, 0, 5));
    auto sel = [&](int64_t i, int32_t kind) {
        return KxSendMsgA3(obj, KxPRIMM_HANDLESELECTED, i, 0, reinterpret_cast<void*>(intptr_t(kind)));
    };
    KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, 0, 0, reinterpret_cast<void*>(intptr_t(KxHANDLE_FACE)));
    EXPECT_EQ(sel(0, KxHANDLE_FACE), 255);
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(sel(i, 0), 255) << i;
    EXPECT_EQ(sel(3, 0), 0);
    // Out of range: nothing changes, 0 answered.
    struct Case {
        int64_t index;
        int32_t kind;
    };
    for (const Case& c : {Case{4, 0}, Case{-1, 0}, Case{1000000, 0}, Case{1, KxHANDLE_FACE}}) {
        KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, c.index, 7, reinterpret_cast<void*>(intptr_t(c.kind)));
        KxSendMsgA3(obj, KxPRIMM_TOGGLEHANDLE, c.index, 0, reinterpret_cast<void*>(intptr_t(c.kind)));
        EXPECT_EQ(sel(c.index, c.kind), 0) << c.index;
    }
    KxSendMsgA3(obj, KxPRIMM_TOGGLEHANDLE, 3, 0, nullptr);
    EXPECT_EQ(sel(3, 0), 255);
    KxSendMsgA3(obj, KxPRIMM_TOGGLEHANDLE, 3, 0, nullptr);
    EXPECT_EQ(sel(3, 0), 0);
    KxSendMsgA3(obj, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    EXPECT_EQ(sel(0, KxHANDLE_FACE), 0);
    EXPECT_EQ(sel(1, 0), 0);

    HookLog log;
    EXPECT_EQ(KxSendMsg(obj, KxPRIMM_ENUMHANDLES, KxRA_Hook, shapeHandleHook, KxRA_HookData, &log,
                        KxPRIMA_PointSpace, 1, KxTAG_END),
              1);
    ASSERT_EQ(log.handles.size(), 4u);
    EXPECT_TRUE(near(log.handles[3].p, vec(0, 0, 5)));
    HookLog faces;
    EXPECT_EQ(KxSendMsg(obj, KxPRIMM_ENUMFACES, KxRA_Hook, shapeFaceHook, KxRA_HookData, &faces, KxTAG_END),
              1);
    ASSERT_EQ(faces.faces.size(), 1u);
    EXPECT_EQ(faces.faces[0].corners.size(), 3u);
    EXPECT_EQ(faces.faces[0].kind, KxHANDLE_FACE);
}

TEST_F(PolygonTest, PointEditingKeepsExtraPointsOutOfTheOutline) {
    KxVECTOR extra = vec(0, 0, 5);
    void* obj = withExtra({vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0)}, extra);
    KxVECTOR added = vec(0, 1, 0);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_ADDPOINT, 0, 0, &added), reinterpret_cast<intptr_t>(obj));
    std::vector<KxVECTOR> p = points(obj);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_TRUE(near(p[3], added));
    EXPECT_TRUE(near(p[4], extra));
    EXPECT_EQ(getInt(obj, KxPOLYGONA_Count), 4);

    // Selected outline and extra points: only the outline ones go.
    KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, 4, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr), 1);
    p = points(obj);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_TRUE(near(p[1], vec(1, 1, 0)));
    EXPECT_TRUE(near(p[3], extra));

    struct Case {
        int64_t index;
        int64_t deletable;
    };
    for (const Case& c : {Case{0, 1}, Case{2, 1}, Case{3, 0}, Case{-1, 0}})
        EXPECT_EQ(
            KxSendMsgA3(obj, KxPRIMM_POINTISDELETABLE, 0, 0, reinterpret_cast<void*>(intptr_t(c.index))),
            c.deletable)
            << c.index;
    KxSendMsgA3(obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, reinterpret_cast<void*>(intptr_t(3))); // extra: kept
    EXPECT_EQ(points(obj).size(), 4u);
    KxSendMsgA3(obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, reinterpret_cast<void*>(intptr_t(0)));
    p = points(obj);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_TRUE(near(p[2], extra));

    KxVECTOR got{}, local{};
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&got), 0,
                          reinterpret_cast<void*>(intptr_t(2))),
              reinterpret_cast<intptr_t>(&got));
    EXPECT_TRUE(near(got, extra));
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&got), 0,
                          reinterpret_cast<void*>(intptr_t(3))),
              0);
    KxVECTOR moved = vec(0, 0, 7);
    EXPECT_EQ(KxSendMsgA3(obj, KxPOLYGONM_SETPOINTLOCAL, 2, 0, &moved), 1);
    EXPECT_EQ(KxSendMsgA3(obj, KxPOLYGONM_GETPOINTLOCAL, 2, 0, &local), 1);
    EXPECT_TRUE(near(local, moved));
    EXPECT_EQ(KxSendMsgA3(obj, KxPOLYGONM_GETPOINTLOCAL, 3, 0, &local), 0);
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_SETPOINT, 0, 0, &moved), 1);
    EXPECT_TRUE(near(points(obj)[0], moved));
    EXPECT_EQ(KxSendMsgA3(obj, KxPRIMM_SETPOINT, 5, 0, &moved), 0);
}

TEST_F(PolygonTest, ClosestPointAndFaceLoop) {
    void* sq = square();
    KxVECTOR q = vec(0.25, -1, 0), out{};
    double param[3] = {9, 9, 9};
    EXPECT_EQ(KxSendMsgA3(sq, KxPRIMM_PROJECTTOU, reinterpret_cast<intptr_t>(&q),
                          reinterpret_cast<intptr_t>(param), &out),
              1);
    EXPECT_NEAR(param[0], 0.0625, 1e-12);
    EXPECT_TRUE(near(out, vec(0.25, 0, 0)));
    int32_t count = 0;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(sq, KxPRIMM_GETFACEPOINTLOOP, 0, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(near(loop[4], loop[0]));
    KxFreeMem(loop);
    count = 3;
    EXPECT_EQ(KxSendMsgA3(sq, KxPRIMM_GETFACEPOINTLOOP, 0, 1, &count), 0);
    EXPECT_EQ(count, 0);
    void* empty = keep(KxObjectCreate(KxCLID_POLYGON, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(empty, KxPRIMM_GETFACEPOINTLOOP, 0, 0, &count), 0);
}

TEST_F(PolygonTest, TransformKeepsThePolygonFlat) {
    void* obj = polygon({vec(0, 0, 0), vec(1, 0, 0.2), vec(1, 1, 0), vec(0, 1, -0.1)});
    KxTRANSFORM req{};
    KxMxIdentity(&req.matrix);
    req.flags = 0x22;
    EXPECT_NE(KxSendMsgA3(obj, KxRM_TRANSFORM, 0, 0, &req), 0);
    std::vector<KxVECTOR> p = points(obj);
    KxVECTOR n{};
    KxSendMsgA3(obj, KxPRIMM_NORMAL, 1, 0, &n);
    KxVECTOR c = vec(0, 0, 0);
    for (const KxVECTOR& v : p)
        c = vec(c.x + v.x / 4, c.y + v.y / 4, c.z + v.z / 4);
    for (const KxVECTOR& v : p)
        EXPECT_NEAR((v.x - c.x) * n.x + (v.y - c.y) * n.y + (v.z - c.z) * n.z, 0, 1e-9) << show(v);
}

TEST_F(PolygonTest, StoredFormReadsBack) {
    void* obj = polygon({vec(0, 0, 0), vec(2, 0, 0), vec(2, 1, 0), vec(0, 1, 0)});
    KxSetAttrs(obj, KxPRIMA_PointSelection, 0, KxPRIMA_FaceSelection, 1, KxTAG_END);
    struct Case {
        const char* file;
        int32_t version;
        int32_t modes;
    };
    for (const Case& c : {Case{"now", -1, 0x4}, Case{"old", 0, 0x6}}) {
        std::string f = path(c.file);
        ASSERT_TRUE(writeShape(obj, f, KxCLID_POLYGON, c.version)) << c.file;
        void* back = loadShape(f);
        ASSERT_NE(back, nullptr) << c.file;
        EXPECT_EQ(getInt(back, KxPOLYGONA_Count), 4);
        std::vector<KxVECTOR> p = points(back);
        ASSERT_EQ(p.size(), 4u);
        EXPECT_TRUE(near(p[2], vec(2, 1, 0)));
        EXPECT_EQ(getInt(back, KxPRIMA_FaceSelection) | getInt(back, KxPRIMA_PointSelection), c.modes)
            << c.file;
    }
}

void polygonBodyNegative(void* file) {
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(-3));
}
void polygonBodyTruncated(void* file) {
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(5));
    KxVECTOR v = vec(1, 2, 3);
    KxVectorWrite(&v, file);
}
void polygonBodyHuge(void* file) {
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(0x7ffffff0));
}

TEST_F(PolygonTest, BadStoredDataIsRefused) {
    struct Case {
        const char* file;
        void (*body)(void*);
        const char* report;
    };
    const Case cases[] = {
        {"negative", polygonBodyNegative, "extra points"},
        {"truncated", polygonBodyTruncated, "file ends after 1 of the 5"},
        {"huge", polygonBodyHuge, "kxpolygon"},
    };
    for (const Case& c : cases) {
        reports_.clear();
        std::string f = path(c.file);
        ASSERT_TRUE(writeShape(square(), f, KxCLID_POLYGON, -1, c.body)) << c.file;
        EXPECT_EQ(loadShape(f), nullptr) << c.file;
        EXPECT_TRUE(reported(c.report)) << c.file;
    }
}

TEST_F(PolygonTest, CopyAndAssignOwnTheirArrays) {
    void* obj = polygon({vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0)});
    KxSendMsgA3(obj, KxPRIMM_SELECTHANDLE, 2, 0, nullptr);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(obj, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(points(copy).data(), points(obj).data());
    KxVECTOR z = vec(5, 5, 5);
    KxSendMsgA3(obj, KxPOLYGONM_SETPOINTLOCAL, 0, 0, &z);
    EXPECT_TRUE(near(points(copy)[0], vec(0, 0, 0)));
    EXPECT_EQ(KxSendMsgA3(copy, KxPRIMM_HANDLESELECTED, 2, 0, nullptr), 255);

    void* target = square();
    EXPECT_NE(KxSendMsgA3(target, KxRM_ASSIGN, 0, 0, obj), 0);
    EXPECT_EQ(getInt(target, KxPOLYGONA_Count), 3);
    EXPECT_TRUE(near(points(target)[0], z));
    // Another class is refused and leaves the polygon as it was.
    ASSERT_EQ(KxRegisterCubeClass(app_), 1);
    void* cube = keep(KxObjectCreate(KxCLID_CUBE, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(target, KxRM_ASSIGN, 0, 0, cube), 0);
    EXPECT_TRUE(reported("cannot assign"));
    EXPECT_EQ(getInt(target, KxPOLYGONA_Count), 3);
}

TEST_F(PolygonTest, RendersItsOutlineOnly) {
    void* obj = withExtra({vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0)}, vec(0, 0, 5));
    EXPECT_EQ(render(obj), 1);
    ASSERT_EQ(shapeCalls().size(), 1u);
    const ShapeCall& c = shapeCalls()[0];
    EXPECT_EQ(c.p1, int64_t(KxCLID_CPOLYGON));
    EXPECT_EQ(c.value.at(KxCPOLYA_Count), 3);
    EXPECT_EQ(c.value.at(KxCPOLYA_OneSided), 0);
    ASSERT_EQ(c.polygon.size(), 3u);
    KxVECTOR abs = vec(1, 1, 0);
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &abs);
    EXPECT_TRUE(near(c.polygon[2], abs)) << show(c.polygon[2]);
}

TEST_F(PolygonTest, TriangulatesLoops) {
    struct Case {
        const char* what;
        std::vector<KxVECTOR> pts;
        int32_t base, n;
        std::vector<std::array<int32_t, 3>> want; // empty: checked by area and orientation only
        int64_t answer;
    };
    const std::vector<KxVECTOR> quad = {vec(0, 0, 0), vec(1, 0, 0), vec(1, 1, 0), vec(0, 1, 0)};
    std::vector<KxVECTOR> shifted(10, vec(99, 99, 99));
    shifted.insert(shifted.end(), quad.begin(), quad.end());
    const std::vector<KxVECTOR> ell = {vec(0, 0, 0), vec(2, 0, 0), vec(2, 1, 0),
                                       vec(1, 1, 0), vec(1, 2, 0), vec(0, 2, 0)};
    std::vector<KxVECTOR> star;
    for (int32_t k = 0; k < 40; k++) {
        double r = k % 2 ? 1.0 : 2.5, a = 2 * std::acos(-1.0) * k / 40;
        star.push_back(vec(r * std::cos(a), r * std::sin(a), 0));
    }
    const Case cases[] = {
        {"star", star, 0, 40, {}, 38},
        {"convex quadrilateral", quad, 0, 4, {{0, 1, 3}, {2, 3, 1}}, 2},
        {"base index", shifted, 10, 4, {{10, 11, 13}, {12, 13, 11}}, 2},
        {"collinear", {vec(0, 0, 0), vec(1, 0, 0), vec(2, 0, 0)}, 0, 3, {{0, 1, 2}}, 1},
        {"two points", {vec(0, 0, 0), vec(1, 0, 0)}, 0, 2, {}, 0},
        {"L-shaped hexagon", ell, 0, 6, {}, 4},
    };
    for (const Case& c : cases) {
        int64_t answer = -1;
        std::vector<KxPolygonTriangle> t = triangulate(c.pts, c.base, c.n, &answer);
        EXPECT_EQ(answer, c.answer) << c.what;
        if (!c.want.empty()) {
            ASSERT_EQ(t.size(), c.want.size()) << c.what;
            for (size_t i = 0; i < t.size(); i++)
                for (int32_t k = 0; k < 3; k++)
                    EXPECT_EQ(t[i].index[k], c.want[i][size_t(k)]) << c.what << " triangle " << i;
        }
        if (c.answer < 2) continue;
        // The triangles turn as the loop does and together cover its area exactly.
        double area = 0;
        for (const KxPolygonTriangle& tr : t) {
            const KxVECTOR &a = c.pts[size_t(tr.index[0])], &b = c.pts[size_t(tr.index[1])],
                           &d = c.pts[size_t(tr.index[2])];
            double z = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
            // A triangle of the fan may be flat (three corners on a line), never turned the other way.
            EXPECT_GE(z, 0) << c.what << " " << tr.index[0] << tr.index[1] << tr.index[2];
            EXPECT_FALSE((a.x + b.x + d.x) / 3 > 1 && (a.y + b.y + d.y) / 3 > 1)
                << c.what << " covers the notch";
            area += z / 2;
            for (const KxVECTOR& nrm : tr.normal)
                EXPECT_TRUE(near(nrm, vec(0, 0, 1))) << c.what << show(nrm);
        }
        double loopArea = 0;
        for (int32_t i = 0; i < c.n; i++) {
            const KxVECTOR &a = c.pts[size_t(c.base + i)], &b = c.pts[size_t(c.base + (i + 1) % c.n)];
            loopArea += (a.x * b.y - b.x * a.y) / 2;
        }
        EXPECT_NEAR(area, loopArea, 1e-9) << c.what;
    }
}

} // namespace
} // namespace shapetest
