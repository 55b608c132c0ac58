// The cube: defaults, evaluation and normals, attributes in absolute space, handles, faces, grids,
// stored form and the hand-over to the render engine.
#include <set>

#include "shape_fixture.h"

namespace shapetest {
namespace {

constexpr uint32_t cubeSpyClass = 900811;  // a subclass of the cube that records what the cube sends itself
constexpr uint32_t levelSpyClass = 900812; // a level that records its children's change reports

struct CubeSpyLog {
    std::vector<uint32_t> methods;
};
CubeSpyLog& cubeSpy() {
    static CubeSpyLog log;
    return log;
}

int64_t cubeSpyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj))
        cubeSpy().methods.push_back(method);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t levelSpyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj) &&
        method == KxPRIMM_CHILDCHANGED)
        cubeSpy().methods.push_back(KxMM_CHANGED);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class CubeTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterCubeClass(app_), 1);
        cubeSpy().methods.clear();
    }
    void* cube() { return keep(KxObjectCreate(KxCLID_CUBE, KxTAG_END)); }
    void* spyCube() {
        if (!KxClassFind(cubeSpyClass))
            KxClassCreate(int32_t(KxCLID_CUBE), cubeSpyClass, cubeSpyDispatcher, 0, KxRCA_Name, "cubespy",
                          KxTAG_END);
        if (!KxClassFind(levelSpyClass))
            KxClassCreate(int32_t(KxCLID_LEVEL), levelSpyClass, levelSpyDispatcher, 0, KxRCA_Name, "levelspy",
                          KxTAG_END);
        void* parent = keep(KxObjectCreate(levelSpyClass, KxTAG_END));
        void* c = KxObjectCreate(cubeSpyClass, KxTAG_END);
        KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, c);
        return c;
    }
    size_t sent(uint32_t method) const {
        size_t n = 0;
        for (uint32_t m : cubeSpy().methods)
            n += m == method;
        return n;
    }
    void setMatrix(void* obj, double scale, KxVECTOR move) {
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[0] = m.m[5] = m.m[10] = scale;
        m.m[3] = move.x, m.m[7] = move.y, m.m[11] = move.z;
        KxSetAttrs(obj, KxPRIMA_Matrix, &m, KxTAG_END);
    }
};

TEST_F(CubeTest, NewCubeHasTheDefaultBox) {
    void* c = cube();
    ASSERT_NE(c, nullptr);
    KxVECTOR* p = nullptr;
    KxGetAttrs(c, KxPRIMA_Points, &p, KxTAG_END);
    ASSERT_NE(p, nullptr);
    const KxVECTOR want[4] = {vec(-0.2, 0.2, 0.2), vec(0.2, 0.2, 0.2), vec(-0.2, -0.2, 0.2),
                              vec(-0.2, 0.2, -0.2)};
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(near(p[i], want[i])) << i << " " << show(p[i]);
    EXPECT_EQ(getNum(c, KxCUBEA_Rounding), 0);
    EXPECT_EQ(getInt(c, KxPRIMA_FaceSelection), 0x10);
    EXPECT_EQ(getInt(c, KxPRIMA_PointSelection), 0);
}

TEST_F(CubeTest, EvaluatesCoversAndSidesByTheFlags) {
    struct Case {
        uint32_t flag; // shape flag set, 0 none
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {0, 0, 0, vec(0, 0, 0.2)},                          // bottom centre
        {0, 0, 1, vec(0, 0, -0.2)},                         // top centre
        {0, 0.25, 0.5, vec(-0.2, -0.2, 0)},                 // P2 moved by D/2
        {0, 0.5, 1.0 / 3.0, vec(0.2, -0.2, 0.2)},           // bottom edge, far corner
        {0, 0.75, 2.0 / 3.0, vec(0.2, 0.2, -0.2)},          // top edge at P1 + D
        {KxCUBEA_Uncovered1, 0, 0, vec(-0.2, 0.2, 0.2)},    // the sides start at the bottom edge
        {KxCUBEA_Uncovered1, 0, 0.5, vec(-0.2, 0.2, -0.2)}, // top edge
        {KxCUBEA_Uncovered1, 0, 1, vec(0, 0, -0.2)},        // top centre
        {KxCUBEA_Uncovered2, 0, 0, vec(0, 0, 0.2)},         // bottom centre
        {KxCUBEA_Uncovered2, 0, 1, vec(-0.2, 0.2, -0.2)},   // the sides end at the top edge
        {KxCUBEA_Infinite, 0, 0, vec(-0.2, 0.2, 0.2)},
        {KxCUBEA_Infinite, 0.25, 1, vec(-0.2, -0.2, -0.2)},
    };
    for (const Case& k : cases) {
        void* c = k.flag ? keep(KxObjectCreate(KxCLID_CUBE, k.flag, 1, KxTAG_END)) : cube();
        KxVECTOR p = eval(c, k.u, k.v);
        EXPECT_TRUE(near(p, k.want)) << k.flag << " (" << k.u << ", " << k.v << ") " << show(p);
    }
}

TEST_F(CubeTest, NormalsPointOutOfTheBox) {
    void* c = cube();
    const struct {
        double u, v;
        KxVECTOR want;
    } cases[] = {{0.1, 0.1, vec(0, 0, 1)},  {0.1, 0.9, vec(0, 0, -1)}, {0.1, 0.5, vec(-1, 0, 0)},
                 {0.3, 0.5, vec(0, -1, 0)}, {0.6, 0.5, vec(1, 0, 0)},  {0.9, 0.5, vec(0, 1, 0)}};
    for (const auto& k : cases) {
        KxVECTOR n = eval(c, k.u, k.v, 1, KxPRIMM_NORMAL);
        EXPECT_TRUE(near(n, k.want)) << k.u << " " << k.v << " " << show(n);
    }
    // A slanted box placed by its points: every normal leaves the box, in absolute space too.
    KxVECTOR p0 = vec(1, 2, 3), p1 = vec(3, 2.5, 3), p2 = vec(1.2, 0, 3.4), p3 = vec(0.8, 2.1, 1);
    void* s = keep(KxObjectCreate(KxCLID_CUBE, KxCUBEA_P0, &p0, KxCUBEA_P1, &p1, KxCUBEA_P2, &p2, KxCUBEA_P3,
                                  &p3, KxTAG_END));
    setMatrix(s, 2, vec(5, 0, 0));
    KxVECTOR centre = eval(s, 0, 0, 0), top = eval(s, 0, 1, 0);
    centre = vec((centre.x + top.x) / 2, (centre.y + top.y) / 2, (centre.z + top.z) / 2);
    for (double u = 0.05; u < 1; u += 0.1)
        for (double v = 0.05; v < 1; v += 0.1) {
            KxVECTOR p = eval(s, u, v, 0), n = eval(s, u, v, 0, KxPRIMM_NORMAL);
            EXPECT_NEAR(VLen(&n), 1, 1e-9);
            EXPECT_GT((p.x - centre.x) * n.x + (p.y - centre.y) * n.y + (p.z - centre.z) * n.z, 0)
                << u << " " << v;
        }
}

TEST_F(CubeTest, LengthsAreAbsoluteAndNeverBelowTheMinimum) {
    struct Case {
        uint32_t tag;
        double scale, length;
        int32_t point;     // the point that moves
        KxVECTOR dirAbs;   // its edge's former absolute direction
        double wantLength; // absolute length read back
    };
    const Case cases[] = {
        {KxCUBEA_Width, 1, 0, 1, vec(1, 0, 0), 1e-8},     {KxCUBEA_Width, 1, -2, 1, vec(-1, 0, 0), 2},
        {KxCUBEA_Height, 2, 3, 2, vec(0, -1, 0), 3},      {KxCUBEA_Depth, 2, -1e-12, 3, vec(0, 0, 1), 1e-8},
        {KxCUBEA_Depth, 0.5, 0.1, 3, vec(0, 0, -1), 0.1},
    };
    for (const Case& k : cases) {
        void* c = cube();
        setMatrix(c, k.scale, vec(1, 1, 1));
        ASSERT_EQ(KxSetAttrs(c, k.tag, &k.length, KxTAG_END), 0);
        EXPECT_NEAR(getNum(c, k.tag), k.wantLength, 1e-12) << k.tag << " " << k.length;
        KxVECTOR p0 = getVec(c, KxCUBEA_P0), pi = getVec(c, KxCUBEA_P0 + uint32_t(k.point));
        KxVECTOR e = vec(pi.x - p0.x, pi.y - p0.y, pi.z - p0.z);
        KxVECTOR want = vec(k.dirAbs.x * k.wantLength, k.dirAbs.y * k.wantLength, k.dirAbs.z * k.wantLength);
        EXPECT_TRUE(near(e, want, 1e-12)) << k.tag << " " << show(e);
    }
}

TEST_F(CubeTest, PointsAreGivenAndTakenInAbsoluteSpace) {
    void* c = cube();
    setMatrix(c, 2, vec(1, 0, 0));
    KxVECTOR abs = getVec(c, KxCUBEA_P1);
    EXPECT_TRUE(near(abs, vec(1.4, 0.4, 0.4))) << show(abs);
    KxVECTOR put = vec(3, 1, 1);
    KxSetAttrs(c, KxCUBEA_P3, &put, KxTAG_END);
    KxVECTOR* p = nullptr;
    KxGetAttrs(c, KxPRIMA_Points, &p, KxTAG_END);
    EXPECT_TRUE(near(p[3], vec(1, 0.5, 0.5))) << show(p[3]);
    EXPECT_TRUE(near(getVec(c, KxCUBEA_P3), put));
}

TEST_F(CubeTest, FlagsAnswerTheirMaskedBitsAndTheCoverCount) {
    struct Case {
        std::vector<uint32_t> set;
        int32_t complexityV, infinite, uncovered1, uncovered2;
    };
    const Case cases[] = {{{}, 4, 0, 0, 0},
                          {{KxCUBEA_Uncovered1}, 3, 0, 2, 0},
                          {{KxCUBEA_Uncovered2}, 3, 0, 0, 4},
                          {{KxCUBEA_Uncovered1, KxCUBEA_Uncovered2}, 2, 0, 2, 4},
                          {{KxCUBEA_Infinite}, 2, 1, 0, 0}};
    for (const Case& k : cases) {
        void* c = cube();
        for (uint32_t t : k.set)
            KxSetAttrs(c, t, 1, KxTAG_END);
        EXPECT_EQ(getInt(c, KxPRIMA_ComplexityV), k.complexityV);
        EXPECT_EQ(getInt(c, KxCUBEA_Infinite), k.infinite);
        EXPECT_EQ(getInt(c, KxPRIMA_Infinite), k.infinite);
        EXPECT_EQ(getInt(c, KxCUBEA_Uncovered1), k.uncovered1);
        EXPECT_EQ(getInt(c, KxCUBEA_Uncovered2), k.uncovered2);
    }
}

TEST_F(CubeTest, OnlyGeometryChangesUpdateTheWireAndReport) {
    struct Case {
        uint32_t tag;
        int64_t value;
        size_t wire, reports, preps; // reports reach the parent as child changes
    };
    double rounding = 0.1, width = 1;
    const Case cases[] = {
        {KxCUBEA_Rounding, reinterpret_cast<intptr_t>(&rounding), 0, 0, 1},
        {KxPRIMA_FaceSelection, 0, 0, 0, 0},
        {KxPRIMA_PointSelection, 1, 0, 0, 0},
        {KxCUBEA_Width, reinterpret_cast<intptr_t>(&width), 1, 1, 1},
        {KxCUBEA_Infinite, 1, 1, 1, 0},
    };
    for (const Case& k : cases) {
        void* c = spyCube();
        cubeSpy().methods.clear();
        KxTagItem tags[] = {{k.tag, 0, k.value}, {KxTAG_END, 0, 0}};
        KxSetAttrsA(c, tags);
        EXPECT_EQ(sent(KxPRIMM_UPDATEWIRE), k.wire) << k.tag;
        EXPECT_EQ(sent(KxMM_CHANGED), k.reports) << k.tag;
        EXPECT_EQ(sent(KxTTM_PREPANIMTAG), k.preps) << k.tag;
        EXPECT_EQ(sent(KxTTM_CHANGEANIMATEDTAGVALUE), k.preps) << k.tag;
    }
    double negative = -3;
    void* c = cube();
    KxSetAttrs(c, KxCUBEA_Rounding, &negative, KxTAG_END);
    EXPECT_EQ(getNum(c, KxCUBEA_Rounding), 0) << "a negative rounding is stored as 0";
}

TEST_F(CubeTest, DefaultNamesCountUpAndDescriptorsAnswerByNameAndTag) {
    void* a = cube();
    void* b = cube();
    std::string na = static_cast<KxObjectHeader*>(a)->name, nb = static_cast<KxObjectHeader*>(b)->name;
    ASSERT_EQ(na.rfind("cube", 0), 0u) << na;
    EXPECT_EQ(std::stoul(nb.substr(4)), std::stoul(na.substr(4)) + 1) << na << " " << nb;

    char name[64] = "";
    EXPECT_EQ(KxSendMsgA3(a, KxRM_NAMEFORTAG, KxCUBEA_P0, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "Origin");
    KxTagDescr d{};
    EXPECT_EQ(KxSendMsgA3(a, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Width"), 0, &d), 1);
    EXPECT_EQ(d.tag, KxCUBEA_Width);
    EXPECT_EQ(d.type, 2u);
    EXPECT_EQ(d.name, nullptr);
    KxTagDescr other{};
    KxSendMsgA3(a, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("width"), 0, &other);
    EXPECT_NE(other.tag, KxCUBEA_Width) << "names compare with case";
}

TEST_F(CubeTest, HandleSelectionSpreadsFacesAndIgnoresUnknownHandles) {
    void* c = cube();
    uint8_t* sel = nullptr;
    KxGetAttrs(c, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    ASSERT_NE(sel, nullptr);
    struct Case {
        int64_t index, kind, weight;
        std::vector<int> points; // selection bytes of P0..P3 afterwards
        int64_t answer;          // KxPRIMM_HANDLESELECTED of the same handle
    };
    const Case cases[] = {
        {0, KxHANDLE_FACE, 0, {255, 255, 255, 0}, 255}, {1, KxHANDLE_FACE, 7, {0, 0, 0, 7}, 7},
        {5, KxHANDLE_FACE, 9, {0, 9, 0, 0}, 9},         {2, KxHANDLE_POINT, 3, {0, 0, 3, 0}, 3},
        {4, KxHANDLE_POINT, 5, {0, 0, 0, 0}, 0},        {5, KxHANDLE_POINT, 5, {0, 0, 0, 0}, 0},
        {6, KxHANDLE_FACE, 5, {0, 0, 0, 0}, 0},         {1, -7, 5, {0, 0, 0, 0}, 0},
        {-1, KxHANDLE_POINT, 5, {0, 0, 0, 0}, 0},
    };
    for (const Case& k : cases) {
        KxSendMsgA3(c, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
        KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, k.index, k.weight, KxArgWord(k.kind));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(sel[i], k.points[i]) << k.index << "/" << k.kind << " point " << i;
        EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, k.index, 0, KxArgWord(k.kind)), k.answer)
            << k.index << "/" << k.kind;
    }
    KxSendMsgA3(c, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    KxSendMsgA3(c, KxPRIMM_TOGGLEHANDLE, 2, 0, KxArgWord(KxHANDLE_FACE));
    EXPECT_EQ(sel[0], 255);
    KxSendMsgA3(c, KxPRIMM_TOGGLEHANDLE, 2, 0, KxArgWord(KxHANDLE_FACE));
    EXPECT_EQ(sel[0], 0);
    KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 3, 0, KxArgWord(KxHANDLE_FACE));
    KxSendMsgA3(c, KxPRIMM_UNSELECTHANDLE, 3, 0, KxArgWord(KxHANDLE_FACE));
    EXPECT_EQ(sel[2], 0);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_HANDLESELECTED, 3, 0, KxArgWord(KxHANDLE_FACE)), 0);
}

TEST_F(CubeTest, HandleEnumerationFiltersByFaceAndAddsCornersWhenDragging) {
    void* c = cube();
    struct Case {
        uint32_t method;
        int32_t face;
        bool selected, wfInvisible;
        std::vector<std::pair<int, int>> want; // (index, kind)
    };
    const std::vector<std::pair<int, int>> all = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    const std::vector<std::pair<int, int>> drag = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {0, KxHANDLE_ORIGIN}};
    auto dragNoOrigin = drag;
    dragNoOrigin.pop_back();
    const Case cases[] = {
        {KxPRIMM_ENUMHANDLES, -1, false, false, all},
        {KxPRIMM_ENUMHANDLES, 1, false, false, {{3, 0}}},
        {KxPRIMM_ENUMHANDLES, 4, false, false, {{0, 0}, {2, 0}, {3, 0}}},
        {KxPRIMM_ENUMHANDLES, 9, false, false, all},
        {KxPRIMM_ENUMHANDLES, -1, false, true, all},
        {KxPRIMM_ENUMDRAGHANDLES, -1, false, true, {}},
        {KxPRIMM_ENUMDRAGHANDLES, -1, true, false, drag},
        {KxPRIMM_ENUMDRAGHANDLES, -1, false, false, dragNoOrigin},
    };
    for (const Case& k : cases) {
        KxSendMsgA3(c, KxSLCTBLM_SELECT, 0, 0, KxArgWord(k.selected ? 1 : 0));
        KxSendMsgA3(c, k.wfInvisible ? KxPRIMM_SETFLAG : KxPRIMM_CLEARFLAG, 1, 0,
                    KxArgWord(KxPRIMF_WFINVISIBLE));
        HookLog log;
        KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeHandleHook)},
                            {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                            {KxPRIMA_FaceIndex, 0, k.face},
                            {KxPRIMA_PointSpace, 0, 1},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(c, k.method, 0, 0, tags), 1);
        std::vector<std::pair<int, int>> got;
        for (const HandleSeen& h : log.handles)
            got.emplace_back(h.index, h.kind);
        EXPECT_EQ(got, k.want) << k.method << " face " << k.face;
        if (got.size() >= 8) {
            EXPECT_TRUE(near(log.handles[6].p, vec(0.2, -0.2, -0.2))) << "corner 6 is P1 + H + D";
        }
    }
    HookLog stop;
    stop.stopAfter = 1;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeHandleHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&stop)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENUMHANDLES, 0, 0, tags), 0);
    EXPECT_EQ(stop.handles.size(), 2u);
}

TEST_F(CubeTest, FacesLoopsAndFaceSystems) {
    void* c = cube();
    setMatrix(c, 1, vec(10, 0, 0));
    HookLog log;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeFaceHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENUMFACES, 0, 0, tags), 1);
    ASSERT_EQ(log.faces.size(), 6u);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(log.faces[f].face, f);
        EXPECT_EQ(log.faces[f].kind, KxHANDLE_FACE);
        ASSERT_EQ(log.faces[f].corners.size(), 4u);
    }
    EXPECT_TRUE(near(log.faces[1].corners[0], vec(9.8, 0.2, -0.2)))
        << "face 1 is face 0 moved by D, absolute";

    int32_t count = -1;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(c, KxPRIMM_GETFACEPOINTLOOP, 5, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(near(loop[0], loop[4]));
    EXPECT_TRUE(near(loop[0], vec(10.2, 0.2, 0.2))) << show(loop[0]);
    KxFreeMem(loop);
    for (int64_t bad : {int64_t(6), int64_t(-1)}) {
        count = -1;
        EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACEPOINTLOOP, bad, 0, &count), 0);
        EXPECT_EQ(count, 0);
    }
    count = -1;
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACEPOINTLOOP, 0, 1, &count), 0);
    EXPECT_EQ(count, 0);

    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACESPACE, 0, 0, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(9.8, 0.2, 0.2))) << show(cs.origin);
    EXPECT_TRUE(near(cs.yaxis, vec(1, 0, 0))) << show(cs.yaxis);
    EXPECT_TRUE(near(cs.zaxis, vec(0, -1, 0))) << show(cs.zaxis);
    EXPECT_TRUE(near(cs.xaxis, vec(0, 0, -1))) << show(cs.xaxis);
    reports_.clear();
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACESPACE, 0, 7, &cs), 1);
    EXPECT_EQ(reports_.size(), 1u);
    EXPECT_TRUE(reported("Invalid space"));
    EXPECT_TRUE(near(cs.origin, vec(-0.2, 0.2, 0.2))) << "object space after an invalid code";
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETFACESPACE, 6, 1, &cs), 0);
}

TEST_F(CubeTest, GridLinesFallOnCornersAndCoverSplits) {
    struct Case {
        uint32_t flag;
        std::vector<double> wantV; // values the column must hold
    };
    const Case cases[] = {{0, {0, 1.0 / 3.0, 2.0 / 3.0, 1}},
                          {KxCUBEA_Uncovered2, {0, 0.5, 1}},
                          {KxCUBEA_Uncovered1, {0, 0.5, 1}},
                          {KxCUBEA_Infinite, {0, 1}}};
    for (const Case& k : cases) {
        void* c = k.flag ? keep(KxObjectCreate(KxCLID_CUBE, k.flag, 1, KxTAG_END)) : cube();
        const int32_t n = 13;
        std::vector<KxVECTOR> pts(n);
        std::vector<double> pairs(2 * n, -1);
        KxTagItem tags[] = {{KxPRIMA_EvalTotalU, 0, n},
                            {KxPRIMA_EvalTotalV, 0, n},
                            {KxPRIMA_IndexV, 0, 0},
                            {KxPRIMA_EvalSpace, 0, 1},
                            {KxPRIMA_EvalUVs, 0, reinterpret_cast<intptr_t>(pairs.data())},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_EVALUATELINE, 1, reinterpret_cast<intptr_t>(pts.data()), tags),
                  reinterpret_cast<intptr_t>(c));
        std::set<double> us;
        for (int i = 0; i < n; i++) {
            us.insert(std::round(pairs[2 * i] * 1e9) / 1e9);
            EXPECT_TRUE(near(pts[i], eval(c, pairs[2 * i], pairs[2 * i + 1]))) << i;
        }
        for (double corner : {0.0, 0.25, 0.5, 0.75})
            EXPECT_TRUE(us.count(corner)) << "u " << corner << " flag " << k.flag;
        KxTagItem col[] = {{KxPRIMA_EvalTotalU, 0, n},
                           {KxPRIMA_EvalTotalV, 0, n},
                           {KxPRIMA_IndexU, 0, 0},
                           {KxPRIMA_EvalSpace, 0, 1},
                           {KxPRIMA_EvalUVs, 0, reinterpret_cast<intptr_t>(pairs.data())},
                           {KxTAG_END, 0, 0}};
        KxSendMsgA3(c, KxPRIMM_EVALUATELINE, 0, reinterpret_cast<intptr_t>(pts.data()), col);
        std::set<double> vs;
        for (int i = 0; i < n; i++)
            vs.insert(std::round(pairs[2 * i + 1] * 1e9) / 1e9);
        for (double split : k.wantV)
            EXPECT_TRUE(vs.count(std::round(split * 1e9) / 1e9)) << "v " << split << " flag " << k.flag;
    }
}

TEST_F(CubeTest, BoundingBoxCoversTheCornersAndIsNeverFlat) {
    void* c = cube();
    double box[6];
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    const double want[6] = {-0.2, 0.2, -0.2, 0.2, -0.2, 0.2};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(box[i], want[i], 1e-12) << i;
    double zero = 0;
    KxSetAttrs(c, KxCUBEA_Depth, &zero, KxTAG_END);
    KxSendMsgA3(c, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box);
    EXPECT_NEAR(box[5] - box[4], 1e-4, 1e-12);
}

TEST_F(CubeTest, RendersAsABoxOrARoundedBox) {
    struct Case {
        double rounding;
        uint32_t method;
        bool hollow;
        uint32_t wantClass;
        int64_t wantVolume;
    };
    const Case cases[] = {
        {0, KxPRIMM_BEGINRENDERGEOMETRY, false, KxCLID_CCUBE, 1},
        {0, KxPRIMM_BEGINRENDERGEOMETRY, true, KxCLID_CCUBE, 0},
        {0, KxPRIMM_BEGINRENDERSURFACE, false, KxCLID_CCUBE, 0},
        {0.05, KxPRIMM_BEGINRENDERGEOMETRY, false, KxCLID_CROUNDEDCUBE, 1},
        {-1, KxPRIMM_BEGINRENDERGEOMETRY, false, KxCLID_CCUBE, 1},
    };
    for (const Case& k : cases) {
        void* c = keep(
            KxObjectCreate(KxCLID_CUBE, KxCUBEA_Rounding, &k.rounding, KxCUBEA_Uncovered2, 1, KxTAG_END));
        setMatrix(c, 2, vec(1, 2, 3));
        if (k.hollow) KxSendMsgA3(c, KxPRIMM_SETFLAG, 1, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP));
        shapeCalls().clear();
        EXPECT_EQ(render(c, k.method), 1);
        ASSERT_EQ(shapeCalls().size(), 1u);
        const ShapeCall& call = shapeCalls()[0];
        EXPECT_EQ(call.method, KxFRM_CREATECOMPOUND);
        EXPECT_EQ(call.p1, int64_t(k.wantClass));
        bool rounded = k.wantClass == KxCLID_CROUNDEDCUBE;
        uint32_t base = rounded ? KxCRCUBEA_P : KxCCUBEA_P;
        EXPECT_TRUE(near(call.vector.at(base), vec(0.6, 2.4, 3.4))) << show(call.vector.at(base));
        EXPECT_TRUE(near(call.vector.at(base + 1), vec(0.8, 0, 0)));
        EXPECT_TRUE(near(call.vector.at(base + 2), vec(0, -0.8, 0)));
        EXPECT_TRUE(near(call.vector.at(base + 3), vec(0, 0, -0.8)));
        EXPECT_EQ(call.value.at(rounded ? KxCRCUBEA_Volume : KxCCUBEA_Volume), k.wantVolume);
        EXPECT_EQ(call.value.at(rounded ? KxCRCUBEA_OpenTop : KxCCUBEA_OpenTop), 4) << "the masked bit";
        EXPECT_EQ(call.value.at(rounded ? KxCRCUBEA_OpenBottom : KxCCUBEA_OpenBottom), 0);
        if (rounded) {
            EXPECT_EQ(call.number.at(KxCRCUBEA_Radius), 0.05);
            const std::vector<uint32_t> order = {2699500, 2699501, 2699502, 2699503, 2699504,
                                                 2699507, 2699508, 2699505, 2699506};
            EXPECT_EQ(call.order, order);
        } else {
            const std::vector<uint32_t> order = {2922500, 2922501, 2922502, 2922503,
                                                 2922507, 2922506, 2922504, 2922505};
            EXPECT_EQ(call.order, order);
        }
    }
    void* c = cube();
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_ENDRENDERSURFACE, 0, 0, nullptr), 1);
}

TEST_F(CubeTest, RenderHandOverThroughThePrimitiveGivesOneCompound) {
    void* c = cube();
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(shapeEngine_)},
                        {KxTAG_END, 0, 0}};
    EXPECT_NE(KxSendMsgA3(c, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr), 0);
    int compounds = 0;
    for (const ShapeCall& call : shapeCalls())
        if (call.method == KxFRM_CREATECOMPOUND) {
            compounds++;
            EXPECT_EQ(call.p1, int64_t(KxCLID_CCUBE));
            EXPECT_EQ(call.value.at(KxCCUBEA_Volume), 1);
        }
    EXPECT_EQ(compounds, 1);
}

TEST_F(CubeTest, StoredFormRoundTripsAndReadsOlderVersions) {
    double rounding = 0.125;
    KxVECTOR p2 = vec(-0.5, -1, 0.2);
    void* c = keep(KxObjectCreate(KxCLID_CUBE, KxCUBEA_Rounding, &rounding, KxCUBEA_P2, &p2,
                                  KxCUBEA_Uncovered1, 1, KxPRIMA_PointSelection, 1, KxTAG_END));
    struct Case {
        int32_t version; // written into the record, the layout staying the current one
        double rounding;
    };
    const Case cases[] = {{4, 0.125}, {3, 0.125}, {2, 0}};
    for (const Case& k : cases) {
        std::string file = path(("cube" + std::to_string(k.version) + ".iff").c_str());
        ASSERT_TRUE(writeShape(c, file, KxCLID_CUBE, k.version));
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr) << k.version;
        EXPECT_EQ(static_cast<KxObjectHeader*>(back)->clid, KxCLID_CUBE);
        EXPECT_TRUE(near(getVec(back, KxCUBEA_P2), p2)) << k.version;
        EXPECT_EQ(getNum(back, KxCUBEA_Rounding), k.rounding) << "older files keep the creation value";
        EXPECT_EQ(getInt(back, KxCUBEA_Uncovered1), 2) << k.version;
        EXPECT_EQ(getInt(back, KxPRIMA_PointSelection), 0x08) << k.version;
        EXPECT_EQ(getInt(back, KxPRIMA_FaceSelection), 0x10) << k.version;
    }
}

// A version-1 cube stored its flags as a 32-bit word; bit 0x10 is set whatever the word said.
TEST_F(CubeTest, VersionOneFlagsWordGetsFaceMode) {
    void* c = cube();
    std::string file = path("old.iff");
    ASSERT_TRUE(writeShape(c, file, KxCLID_CUBE, 1, [](void* w) {
        for (int i = 0; i < 12; i++) {
            double x = i;
            KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &x);
        }
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(0x0106));
    }));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getInt(back, KxPRIMA_FaceSelection), 0x10);
    EXPECT_EQ(getInt(back, KxCUBEA_Uncovered1), 2);
    EXPECT_EQ(getInt(back, KxCUBEA_Uncovered2), 4);
    KxVECTOR* p = nullptr;
    KxGetAttrs(back, KxPRIMA_Points, &p, KxTAG_END);
    EXPECT_TRUE(near(p[3], vec(9, 10, 11)));
}

TEST_F(CubeTest, TruncatedDataAnswersZeroWithAReport) {
    void* c = cube();
    struct Case {
        int32_t floats; // of the twelve point coordinates
        bool flags;     // the flags byte follows
    };
    const Case cases[] = {{0, false}, {5, false}, {12, false}, {12, true}};
    for (const Case& k : cases) {
        std::string file = path(("cut" + std::to_string(k.floats) + (k.flags ? "f" : "") + ".iff").c_str());
        static Case current;
        current = k;
        ASSERT_TRUE(writeShape(c, file, KxCLID_CUBE, 4, [](void* w) {
            for (int i = 0; i < current.floats; i++) {
                double x = 0.5;
                KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &x);
            }
            if (current.flags) KxSendMsgA3(w, KxFM_WRITEBYTE, 0, 0, KxArgWord(0x10));
        }));
        reports_.clear();
        EXPECT_EQ(loadShape(file), nullptr) << k.floats << " " << k.flags;
        EXPECT_TRUE(reported("kxcube: the file ends inside")) << k.floats << " " << k.flags;
    }
}

TEST_F(CubeTest, AssignCopiesOnlyFromACube) {
    double rounding = 0.3;
    void* src = keep(KxObjectCreate(KxCLID_CUBE, KxCUBEA_Rounding, &rounding, KxTAG_END));
    void* dst = cube();
    EXPECT_NE(KxSendMsgA3(dst, KxRM_ASSIGN, 0, 0, src), 0);
    EXPECT_EQ(getNum(dst, KxCUBEA_Rounding), 0.3);
    void* other = keep(KxObjectCreate(KxCLID_PRIMITIVE, KxTAG_END));
    reports_.clear();
    double before = getNum(dst, KxCUBEA_Rounding);
    EXPECT_EQ(KxSendMsgA3(dst, KxRM_ASSIGN, 0, 0, other), 0);
    EXPECT_TRUE(reported("assign"));
    EXPECT_EQ(getNum(dst, KxCUBEA_Rounding), before);
}

TEST_F(CubeTest, TransformMovesAllOrSelectedPoints) {
    struct Case {
        uint32_t flags;
        uint8_t weight; // of P1 when selected points move
        KxVECTOR wantP0, wantP1;
    };
    // 0x20 asks for the points: the primitive leaves its matrix and the cube moves them.
    const Case cases[] = {{0x22, 0, vec(0.8, 0.2, 0.2), vec(1.2, 0.2, 0.2)},
                          {0x24, 255, vec(-0.2, 0.2, 0.2), vec(1.2, 0.2, 0.2)},
                          {0x24, 51, vec(-0.2, 0.2, 0.2), vec(0.4, 0.2, 0.2)}};
    for (const Case& k : cases) {
        void* c = cube();
        if (k.weight) KxSendMsgA3(c, KxPRIMM_SELECTHANDLE, 1, k.weight, KxArgWord(KxHANDLE_POINT));
        KxTRANSFORM t{};
        KxMxIdentity(&t.matrix);
        t.matrix.m[3] = 1;
        t.flags = k.flags;
        t.pointRoutine = [](KxVECTOR* r, const KxMATRIX* m, const KxVECTOR* s) { KxMxTransform(r, m, s); };
        EXPECT_EQ(KxSendMsgA3(c, KxRM_TRANSFORM, 0, 0, &t), 1);
        KxMATRIX* m = nullptr;
        KxGetAttrs(c, KxPRIMA_Matrix, &m, KxTAG_END);
        EXPECT_TRUE(!m || m->m[3] == 0) << "the matrix stays";
        KxVECTOR* p = nullptr;
        KxGetAttrs(c, KxPRIMA_Points, &p, KxTAG_END);
        EXPECT_TRUE(near(p[0], k.wantP0)) << k.flags << " " << show(p[0]);
        EXPECT_TRUE(near(p[1], k.wantP1)) << k.flags << " " << show(p[1]);
    }
    // Without 0x20 the primitive moves the matrix and answers 0: the points stay.
    void* c = cube();
    KxTRANSFORM t{};
    KxMxIdentity(&t.matrix);
    t.matrix.m[3] = 1;
    t.flags = 0x2;
    t.pointRoutine = [](KxVECTOR* r, const KxMATRIX* m, const KxVECTOR* s) { KxMxTransform(r, m, s); };
    EXPECT_EQ(KxSendMsgA3(c, KxRM_TRANSFORM, 0, 0, &t), 0);
    EXPECT_TRUE(near(getVec(c, KxCUBEA_P0), vec(0.8, 0.2, 0.2)));
    KxVECTOR* p = nullptr;
    KxGetAttrs(c, KxPRIMA_Points, &p, KxTAG_END);
    EXPECT_TRUE(near(p[0], vec(-0.2, 0.2, 0.2)));
}

TEST_F(CubeTest, SetPointTakesAnAbsolutePointInRange) {
    void* c = cube();
    setMatrix(c, 1, vec(0, 0, 5));
    KxVECTOR p = vec(1, 1, 6);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETPOINT, 2, 0, &p), 1);
    KxVECTOR* pts = nullptr;
    KxGetAttrs(c, KxPRIMA_Points, &pts, KxTAG_END);
    EXPECT_TRUE(near(pts[2], vec(1, 1, 1)));
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETPOINT, 4, 0, &p), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_SETPOINT, -1, 0, &p), 0);
}

TEST_F(CubeTest, EditStringFollowsTheEditBits) {
    void* c = cube();
    EXPECT_EQ(KxSendMsgA3(c, KxPRIMM_GETEDITSTRING, 0, 0, nullptr), 0) << "not editing";
    KxSendMsgA3(c, KxPRIMM_SETEDIT, 0, 0, KxArgWord(1));
    struct Case {
        int32_t points, faces;
        const char* want;
    };
    const Case cases[] = {{0, 1, "Face"}, {1, 0, "Point"}, {1, 1, "FacePoint"}, {0, 0, nullptr}};
    for (const Case& k : cases) {
        KxSetAttrs(c, KxPRIMA_PointSelection, k.points, KxPRIMA_FaceSelection, k.faces, KxTAG_END);
        auto* s = reinterpret_cast<const char*>(KxSendMsgA3(c, KxPRIMM_GETEDITSTRING, 0, 0, nullptr));
        if (k.want)
            EXPECT_STREQ(s, k.want);
        else
            EXPECT_EQ(s, nullptr);
    }
}

} // namespace
} // namespace shapetest
