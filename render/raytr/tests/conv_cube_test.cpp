// Cube converter against the recording renderer: solid and faces, endless boxes, sheared boxes,
// transforms, missing tags and refusals.
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxshade.h"
#include "kx/kxshapeshellids.h"
#include "kxtest.h"
#include "recrender.h"

namespace {

const KxVECTOR ccOrigin{0, 0, 0}, ccX{1, 0, 0}, ccY{0, 1, 0}, ccZ{0, 0, 1}, ccShear{1, 0, 1};

struct CcCase {
    const char* name;
    const KxVECTOR* c;
    int64_t volume, infinite, openBottom;
    const char* stream;
    KxVECTOR e, f, g;
    int64_t bottomCap, topCap;
};

const CcCase ccCases[] = {
    {"unitCube", &ccZ, 1, 0, 0, "GT BV450 EV CC499", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1, 1},
    {"facesOnly", &ccZ, 0, 0, 0, "GT CC499", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1, 1},
    {"openBottom", &ccZ, 0, 0, 1, "GT CC499", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 1},
    {"endless", &ccZ, 1, 1, 0, "GT BV402 BV444 EV BV444 EV EV CC499", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, 0},
    {"sheared", &ccShear, 1, 0, 0, "GT BV450 EV CC499", {0.5, 0, -0.5}, {0, 1, 0}, {0, 0, 1}, 1, 1},
};

class ConvCubeTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterCCubeClass(app_), 1);
    }
    void TearDown() override { KxAppDelete(app_); }

    static int64_t send(RecRender& rec, const CcCase& c, bool withC = true) {
        std::vector<int64_t> tags{KxCCUBEA_P,          reinterpret_cast<intptr_t>(&ccOrigin),
                                  KxCCUBEA_A,          reinterpret_cast<intptr_t>(&ccX),
                                  KxCCUBEA_B,          reinterpret_cast<intptr_t>(&ccY),
                                  KxCCUBEA_Volume,     c.volume,
                                  KxCCUBEA_Infinite,   c.infinite,
                                  KxCCUBEA_OpenBottom, c.openBottom};
        if (withC) {
            tags.push_back(KxCCUBEA_C);
            tags.push_back(reinterpret_cast<intptr_t>(c.c));
        }
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        return KxSendClassMsgA3(KxCLID_CCUBE, KxRM_CREATE, reinterpret_cast<intptr_t>(rec.obj()), 0,
                                tags.data());
    }
    static void kinds(RecRender& rec) {
        for (uint32_t t :
             {KxVCUBEA_P, KxVCUBEA_X, KxVCUBEA_Y, KxVCUBEA_Z, KxVSLA_Direction, KxCEXTPSA_Direction})
            rec.kind(t, RecTagKind::Vector);
        rec.kind(KxCEXTPSA_Points, RecTagKind::Points, KxCEXTPSA_Count);
        rec.forwardCompounds(false);
    }
    KxApp* app_ = nullptr;
};

void ccNear(const KxVECTOR& got, const KxVECTOR& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
    EXPECT_NEAR(got.z, want.z, 1e-12) << what;
}

} // namespace

TEST_F(ConvCubeTest, SolidBeforeFaces) {
    for (const CcCase& c : ccCases) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, c), 1) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
        auto cc = rec.of(KxFRM_CREATECOMPOUND);
        ASSERT_EQ(cc.size(), 1u) << c.name;
        const RecMsg* ext = cc[0];
        EXPECT_EQ(ext->val(KxCEXTPSA_Count), 4) << c.name;
        EXPECT_EQ(ext->val(KxCEXTPSA_BottomCap, -1), c.bottomCap) << c.name;
        EXPECT_EQ(ext->val(KxCEXTPSA_TopCap, -1), c.topCap) << c.name;
        EXPECT_EQ(ext->val(KxCEXTPSA_Infinite, -1), c.infinite) << c.name;
        ccNear(ext->vec(KxCEXTPSA_Direction), *c.c, "extruded along C itself");
        const std::vector<double>& base = ext->find(KxCEXTPSA_Points)->data;
        ASSERT_EQ(base.size(), 12u) << c.name;
        EXPECT_EQ(base[6], 1.0);
        EXPECT_EQ(base[7], 1.0);
        if (c.volume && !c.infinite) {
            const RecMsg* v = rec.of(KxFRM_BEGINVOLUME).at(0);
            ccNear(v->vec(KxVCUBEA_X), c.e, c.name);
            ccNear(v->vec(KxVCUBEA_Y), c.f, c.name);
            ccNear(v->vec(KxVCUBEA_Z), c.g, c.name);
        }
        if (c.volume && c.infinite) {
            auto v = rec.of(KxFRM_BEGINVOLUME);
            ASSERT_EQ(v.size(), 3u);
            EXPECT_EQ(v[0]->val(KxFRLA_Type), 1);
            ccNear(v[1]->vec(KxVSLA_Direction), c.e, c.name);
            ccNear(v[2]->vec(KxVSLA_Direction), c.f, c.name);
        }
    }
}

TEST_F(ConvCubeTest, TransformAndRefusals) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 0, 3, 0);
    RecRender rec;
    kinds(rec);
    rec.outerTransform(shift);
    ASSERT_EQ(send(rec, ccCases[0]), 1);
    EXPECT_EQ(rec.stream(), "GT BT BV450 EV CC499 ET");
    ccNear(rec.of(KxFRM_BEGINVOLUME).at(0)->vec(KxVCUBEA_P), KxVECTOR{0, 3, 0}, "world corner");
    int total = int(rec.msgs().size());
    for (const CcCase& c : ccCases) {
        for (int n = 1; n <= total + 4; n++) {
            RecRender r2;
            kinds(r2);
            r2.outerTransform(shift);
            r2.refuseAt(n);
            int64_t got = send(r2, c);
            bool endRefused = false, refusedAny = false;
            for (const RecMsg& m : r2.msgs()) {
                if (!m.refused || m.method == KxFRM_GETTRANSFORM) continue;
                refusedAny = true;
                endRefused = m.method == KxFRM_ENDVOLUME || m.method == KxFRM_ENDTRANSFORM;
            }
            EXPECT_EQ(got, refusedAny ? 0 : 1) << c.name << " at " << n << ": " << r2.stream();
            if (!endRefused) EXPECT_TRUE(r2.balanced()) << c.name << " at " << n << ": " << r2.stream();
        }
    }
}

TEST_F(ConvCubeTest, MissingEdgeFailsWithNothingSent) {
    RecRender rec;
    kinds(rec);
    EXPECT_EQ(send(rec, ccCases[0], false), 0);
    EXPECT_EQ(rec.stream(), "");
}
