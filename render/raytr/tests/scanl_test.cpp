// "Scan Line": particles scan-converted into the z-buffer, the surface handed on, borrowed lists.
#include <cstring>

#include "frengtest.h"
#include "kx/kxfrio.h"
#include "kx/kxrtshellids.h"

namespace {

struct ScanSeen {
    int32_t width, height;
    double rect[8];
};
std::vector<ScanSeen> scanSeen;
int64_t scanParticleAnswer = 1;

// Z-buffer, object-array surface and particle stand-ins: record their messages and tags.
int64_t scanStandIn(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    uint32_t c = method / 1000;
    if (c == KxCLID_ZBUFFER || c == KxCLID_SOBJARRAY || c == KxCLID_FRPARTICLE) {
        std::lock_guard<std::mutex> hold(recLock);
        recMsgs.push_back({obj, method, p1, p2});
        if (method == KxFRPAM_RENDERPOINTS) {
            const int32_t* block = static_cast<const int32_t*>(args);
            ScanSeen seen{block[0], block[1], {}};
            std::memcpy(seen.rect, reinterpret_cast<const char*>(args) + 8, sizeof(seen.rect));
            scanSeen.push_back(seen);
            return scanParticleAnswer;
        }
        return 1;
    }
    if (method == KxRM_SETCLATTR) return 1; // the engine's class attributes are not kept here
    if (method == KxRM_SET) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            std::lock_guard<std::mutex> hold(recLock);
            recMsgs.push_back({obj, item->tag, 0, item->value});
        }
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Receives an engine's shared data and hands it to a borrowing system.
void* scanTarget = nullptr;
int64_t scanTake(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != 900560000) return KxInheritA3(cl, obj, method, p1, p2, args);
    return KxSendMsgA3(scanTarget, KxREM_SHAREDATA, 0, p2, args);
}

class ScanLineTest : public FrengTest {
  protected:
    void addStandIns() override {
        ASSERT_NE(KxClassCreate(0, KxCLID_ZBUFFER, scanStandIn, 0, KxRCA_Name, "standin", KxTAG_END), nullptr);
        ASSERT_NE(KxClassCreate(406, KxCLID_SOBJARRAY, scanStandIn, 0, KxRCA_Name, "standin", KxTAG_END), nullptr);
        ASSERT_NE(KxClassCreate(438, KxCLID_FRPARTICLE, scanStandIn, 0, KxRCA_Name, "standin", KxTAG_END),
                  nullptr);
    }
    void SetUp() override {
        FrengTest::SetUp();
        scanSeen.clear();
        scanParticleAnswer = 1;
        mapper_ = KxObjectCreate(KxCLID_RAYSAMPLE, KxTAG_END);
        ASSERT_NE(mapper_, nullptr);
        sys_ = makeSystem();
        ASSERT_NE(sys_, nullptr);
        KxNewList(&prePass_);
    }
    void TearDown() override {
        for (void* p : particles_)
            KxObjectDelete(p);
        for (void* s : systems_)
            KxObjectDelete(s);
        KxObjectDelete(mapper_);
        FrengTest::TearDown();
    }
    void* makeSystem() {
        void* s = KxObjectCreate(KxCLID_SCANLINE, KxTAG_END);
        if (!s) return nullptr;
        systems_.push_back(s);
        double box[8] = {0, 0, 4, 2, 0, 0, 4, 2};
        KxSetAttrs(s, KxREA_ChannelMapper, mapper_, KxREA_XResol, 1, KxREA_YResol, 1, KxTAG_END);
        for (uint32_t t = KxREA_BoxX; t <= KxREA_ImgHeight; t++)
            KxSetAttrs(s, t, &box[t - KxREA_BoxX], KxTAG_END);
        return s;
    }
    void* particle() {
        void* p = KxObjectCreate(KxCLID_FRPARTICLE, KxTAG_END);
        particles_.push_back(p);
        return p;
    }
    int64_t render(void* s) { return KxSendMsgA3(s, KxREM_RENDER, 0, 0, &prePass_); }
    bool surfaceHandedOn() const { return prePass_.head && prePass_.head->succ; }
    void* mapper_ = nullptr;
    void* sys_ = nullptr;
    KxList prePass_{};
    std::vector<void*> systems_, particles_;
};

TEST_F(ScanLineTest, RegistersAsScanLineUnderTheRenderingSystem) {
    KxClass* cl = KxClassFind(KxCLID_SCANLINE);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "Scan Line");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_RENSYS);
    EXPECT_GT(cl->ownSize, 0);
    EXPECT_EQ(KxRegisterScanLineClass(app_), 1) << "a second call answers 1";
}

TEST_F(ScanLineTest, EmptyRenderInitialisesTwoByTwoAndHandsOnNothing) {
    EXPECT_EQ(render(sys_), 1);
    auto inits = recorded(KxZBM_INITIALIZE);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].p1, 2);
    EXPECT_EQ(inits[0].value, 2);
    EXPECT_FALSE(surfaceHandedOn());
    int32_t active = -1;
    KxGetAttrs(sys_, KxREA_IsActive, &active, KxTAG_END);
    EXPECT_EQ(active, 0);
}

TEST_F(ScanLineTest, ScaledSizeIsAtLeastTwoAndEveryParticleIsConverted) {
    struct Case {
        int32_t w, h;
        double scale;
        int64_t wantW, wantH;
    } cases[] = {{1, 1, 1.0, 2, 2}, {10, 6, 0.5, 5, 3}, {10, 6, 0.04, 2, 2}};
    for (const Case& c : cases) {
        recMsgs.clear();
        scanSeen.clear();
        KxNewList(&prePass_);
        KxSendMsgA3(sys_, KxREM_ENDWORLD, 0, 0, nullptr);
        KxSetAttrs(sys_, KxREA_XResol, c.w, KxREA_YResol, c.h, KxSCLA_Depth, &c.scale, KxTAG_END);
        KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, particle());
        KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, particle());
        EXPECT_EQ(render(sys_), 1) << c.w;
        auto inits = recorded(KxZBM_INITIALIZE);
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0].p1, c.wantW);
        EXPECT_EQ(inits[0].value, c.wantH);
        ASSERT_EQ(scanSeen.size(), 2u);
        auto drawn = recorded(KxFRPAM_RENDERPOINTS);
        ASSERT_EQ(drawn.size(), 2u);
        for (const auto& m : drawn) {
            EXPECT_TRUE(m.p1 && KxObjectIsOfKind(reinterpret_cast<void*>(m.p1), KxCLID_ZBUFFER)) << "z-buffer in p1";
            EXPECT_EQ(m.value, 0) << "no single point: every particle draws itself";
        }
        EXPECT_EQ(scanSeen[0].width, c.wantW);
        EXPECT_EQ(scanSeen[0].height, c.wantH);
        EXPECT_EQ(scanSeen[0].rect[2], 4.0);
        EXPECT_EQ(recorded(KxZBA_Particle).size(), 2u);
        EXPECT_TRUE(surfaceHandedOn());
        auto noRefl = recorded(KxFRHA_ReflectionInvisible);
        ASSERT_EQ(noRefl.size(), 1u);
        EXPECT_EQ(noRefl[0].value, 1) << "reflections are off by default";
        EXPECT_EQ(recorded(KxSOARRA_ZBuffer).size(), 1u);
    }
}

TEST_F(ScanLineTest, CancelOrRefusingParticleStopsTheLoop) {
    struct Case {
        bool cancel;
        int64_t particleAnswer, want;
        size_t converted;
    } cases[] = {{true, 1, 2, 0}, {false, 0, 0, 1}};
    for (const Case& c : cases) {
        scanSeen.clear();
        KxNewList(&prePass_);
        scanParticleAnswer = c.particleAnswer;
        KxSendMsgA3(sys_, KxREM_ENDWORLD, 0, 0, nullptr);
        KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, particle());
        KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, particle());
        if (c.cancel) KxSendMsgA3(sys_, KxREM_ABORT, 0, 0, nullptr);
        EXPECT_EQ(render(sys_), c.want);
        EXPECT_EQ(scanSeen.size(), c.converted);
        EXPECT_FALSE(surfaceHandedOn());
        KxSendMsgA3(sys_, KxREM_CLEARABORT, 0, 0, nullptr);
    }
}

TEST_F(ScanLineTest, WithoutChannelMapperTheRenderFails) {
    void* bare = KxObjectCreate(KxCLID_SCANLINE, KxTAG_END);
    ASSERT_NE(bare, nullptr);
    systems_.push_back(bare);
    EXPECT_EQ(render(bare), 0);
}

TEST_F(ScanLineTest, BorrowedListSurvivesEndWorldAndTheBorrowersDeletion) {
    KxSendMsgA3(sys_, KxREM_ENDWORLD, 0, 0, nullptr);
    KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, particle());
    // The borrower answers the owner's enumeration by taking its list.
    void* borrower = makeSystem();
    ASSERT_NE(borrower, nullptr);
    ASSERT_NE(KxClassCreate(KxCLID_MODEL, 900561, scanTake, 0, KxRCA_Name, "taker", KxTAG_END), nullptr);
    scanTarget = borrower;
    void* taker = KxObjectCreate(900561, KxTAG_END);
    ASSERT_NE(taker, nullptr);
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_ENUMSHAREDATA, reinterpret_cast<intptr_t>(taker), 900560000, nullptr), 1);
    int32_t active = 0;
    KxGetAttrs(borrower, KxREA_IsActive, &active, KxTAG_END);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(KxSendMsgA3(borrower, KxREM_ENDWORLD, 0, 0, nullptr), 1);
    systems_.erase(std::find(systems_.begin(), systems_.end(), borrower));
    KxObjectDelete(borrower);
    KxObjectDelete(taker);
    EXPECT_EQ(render(sys_), 1);
    EXPECT_EQ(scanSeen.size(), 1u) << "the owner's list is still whole";
}
} // namespace

namespace {
// With the real z-buffer: the scan converts the particles into it and hands on the surface that reads it.
class ScanLineRealZTest : public ScanLineTest {
  protected:
    void addStandIns() override {
        ASSERT_EQ(KxRegisterZBufferClass(app_), 1);
        ASSERT_NE(KxClassCreate(406, KxCLID_SOBJARRAY, scanStandIn, 0, KxRCA_Name, "standin", KxTAG_END), nullptr);
        ASSERT_NE(KxClassCreate(438, KxCLID_FRPARTICLE, scanStandIn, 0, KxRCA_Name, "standin", KxTAG_END),
                  nullptr);
    }
};

TEST_F(ScanLineRealZTest, RendersParticlesIntoTheRealZBuffer) {
    EXPECT_EQ(render(sys_), 1) << "an empty scene initialises the z-buffer and renders nothing";
    EXPECT_FALSE(surfaceHandedOn());
    KxNewList(&prePass_);
    KxSendMsgA3(sys_, KxREM_ENDWORLD, 0, 0, nullptr);
    KxSetAttrs(sys_, KxREA_XResol, 8, KxREA_YResol, 6, KxTAG_END);
    KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, particle());
    EXPECT_EQ(render(sys_), 1);
    ASSERT_EQ(scanSeen.size(), 1u);
    EXPECT_EQ(scanSeen[0].width, 8);
    EXPECT_EQ(scanSeen[0].height, 6);
    EXPECT_TRUE(surfaceHandedOn());
    auto zb = recorded(KxSOARRA_ZBuffer);
    ASSERT_EQ(zb.size(), 1u);
    void* zbuffer = reinterpret_cast<void*>(zb[0].value);
    ASSERT_NE(zbuffer, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(zbuffer, KxCLID_ZBUFFER));
}
} // namespace
