// Evaluations derived from KxPRIMM_EVALUATE: tangents, normals, extrapolation and lines.
#include <cmath>

#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t planeClass = 900803;

// A surface: p(u, v, w) = (2u, 3v, 0) for u, v in [0, 1].
int64_t planeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_EVALUATE) {
        auto* uvw = reinterpret_cast<const KxVECTOR*>(p2);
        *static_cast<KxVECTOR*>(args) = KxVECTOR{2 * uvw->x, 3 * uvw->y, 0};
        return 1;
    }
    if (object && method == KxRM_GET) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->value && item->tag == KxPRIMA_Dimensions)
                *reinterpret_cast<int32_t*>(item->value) = 2;
            else if (KxInheritTag(cl, obj, KxRM_GET, item))
                result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class EvalTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), planeClass, planeDispatcher, 0, KxRCA_Name,
                                "plane", KxTAG_END),
                  nullptr);
        plane_ = keep(KxObjectCreate(planeClass, KxTAG_END));
        ASSERT_NE(plane_, nullptr);
    }
    void* plane_ = nullptr;
};

TEST_F(EvalTest, ExtrapolationRules) {
    struct Case {
        int32_t rule;
        KxVECTOR uvw, expect;
    };
    const Case cases[] = {
        {1, {1.5, 0.5, 0}, {2, 1.5, 0}},
        {3, {1.5, 0.5, 0}, {1, 1.5, 0}},
        {2, {1.5, 0.5, 0}, {3, 1.5, 0}}, // the point at 0.5 moved by p(1,0,0) - p(0,0,0)
        {2, {-0.5, 0.5, 0}, {-1, 1.5, 0}},
        {0, {1.2, 0.5, 0}, {2.4, 1.5, 0}}, // along the frame: 0.2 of the length beyond the end
        {0, {0.5, 0.5, 0}, {1, 1.5, 0}},
    };
    for (const Case& c : cases) {
        KxSetAttrs(plane_, KxPRIMA_Extrapolation, c.rule, KxTAG_END);
        int32_t rule = -1;
        KxGetAttrs(plane_, KxPRIMA_Extrapolation, &rule, KxTAG_END);
        EXPECT_EQ(rule, c.rule);
        KxVECTOR out{};
        EXPECT_EQ(KxSendMsgA3(plane_, KxPRIMM_EVALUATEEXT, 0, reinterpret_cast<intptr_t>(&c.uvw), &out), 1);
        EXPECT_NEAR(out.x, c.expect.x, 1e-6) << "rule " << c.rule << " u " << c.uvw.x;
        EXPECT_NEAR(out.y, c.expect.y, 1e-6) << "rule " << c.rule << " u " << c.uvw.x;
    }
}

TEST_F(EvalTest, MapFromParamSpaceWrapsClosedParameters) {
    KxVECTOR at = vec(1.25, 0.5, 0), out{};
    EXPECT_EQ(KxSendMsgA3(plane_, KxPRIMM_MAPFROMPARAMSPACE, reinterpret_cast<intptr_t>(&at), 0, &out), 1);
    EXPECT_NEAR(out.x, 2.5, 1e-6); // open in u: rule 0 extends past the end
    void* base = keep(KxObjectCreate(KxCLID_PRIMITIVE, KxTAG_END));
    out = vec(9, 9, 9);
    EXPECT_EQ(KxSendMsgA3(base, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&at), &out), 1);
    EXPECT_EQ(out.x, 0);
}

TEST_F(EvalTest, TangentNormalAndNeighbours) {
    KxVECTOR at = vec(1, 0.5, 0), t{}, n{};
    KxSendMsgA3(plane_, KxPRIMM_DERIVE, 0, reinterpret_cast<intptr_t>(&at), &t);
    EXPECT_NEAR(t.x, 1, 1e-9);
    KxSendMsgA3(plane_, KxPRIMM_NORMAL, 0, reinterpret_cast<intptr_t>(&at), &n);
    EXPECT_NEAR(n.z, -1, 1e-9); // v x u
    KxVECTOR q[4];
    KxVECTOR corner = vec(0, 0.5, 0);
    KxSendMsgA3(plane_, KxPRIMM_NORMALS, 0, reinterpret_cast<intptr_t>(&corner), q);
    for (const KxVECTOR& v : q)
        EXPECT_NEAR(std::fabs(v.z), 1, 1e-9);
}

TEST_F(EvalTest, LinesSpacedOverTheDomain) {
    KxVECTOR row[5];
    KxTagItem tags[] = {
        {KxPRIMA_EvalTotalU, 0, 5}, {KxPRIMA_EvalTotalV, 0, 2}, {KxPRIMA_IndexV, 0, 1}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(plane_, KxPRIMM_EVALUATEROW, 1, reinterpret_cast<intptr_t>(row), tags),
              reinterpret_cast<intptr_t>(plane_));
    for (int k = 0; k < 5; k++) {
        EXPECT_NEAR(row[k].x, 2 * 0.25 * k, 1e-12);
        EXPECT_NEAR(row[k].y, 3, 1e-12);
    }
}

} // namespace
} // namespace scenetest
