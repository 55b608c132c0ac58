// Shared scene data: a second engine borrows the first engine's scene and owns again after a new world.
#include "frengtest.h"

namespace {

constexpr uint32_t shareForwarderClass = 900550;
constexpr uint32_t shareForwardMethod = 900550001;
void* shareBorrower = nullptr;

// Hands published data to the borrowing engine, as the distributed engine does.
int64_t shareForwarder(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != shareForwardMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    return KxSendMsgA3(shareBorrower, KxFREM_SHAREDATA, p2, 0, args);
}

class ShareTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        owner_ = engine();
        borrower_ = engine();
        ASSERT_NE(owner_, nullptr);
        ASSERT_NE(borrower_, nullptr);
        shareBorrower = borrower_;
        KxClassCreate(KxCLID_ROOT, shareForwarderClass, shareForwarder, 0, KxRCA_Name, "forwarder", KxTAG_END);
        forwarder_ = KxObjectCreate(shareForwarderClass, KxTAG_END);
        world_ = reinterpret_cast<void*>(KxSendMsgA3(owner_, KxFRM_BEGINWORLD, 0, 0, nullptr));
        KxSendMsgA3(owner_, KxFRM_ENDWORLD, 0, 0, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(forwarder_);
        FrengTest::TearDown();
    }
    int64_t share() {
        return KxSendMsgA3(owner_, KxFREM_ENUMSHAREDATA, reinterpret_cast<intptr_t>(forwarder_), shareForwardMethod,
                           nullptr);
    }
    template <class T> T get(void* e, uint32_t tag) {
        T v{};
        KxGetAttrs(e, tag, &v, KxTAG_END);
        return v;
    }
    void* owner_ = nullptr;
    void* borrower_ = nullptr;
    void* forwarder_ = nullptr;
    void* world_ = nullptr;
};

TEST_F(ShareTest, BorrowerUsesTheOwnersScene) {
    void* ownSample = get<void*>(borrower_, KxFREA_RaySample);
    EXPECT_EQ(share(), reinterpret_cast<intptr_t>(owner_));
    EXPECT_EQ(get<void*>(borrower_, KxFREA_World), world_);
    EXPECT_EQ(get<void*>(borrower_, KxFREA_RaySample), get<void*>(owner_, KxFREA_RaySample));
    EXPECT_NE(get<void*>(borrower_, KxFREA_RaySample), ownSample);
    EXPECT_EQ(get<KxList*>(borrower_, KxFREA_SharedLibraries), get<KxList*>(owner_, KxFREA_SharedLibraries));
    EXPECT_NE(get<KxList*>(borrower_, KxFREA_Libraries), get<KxList*>(owner_, KxFREA_Libraries));
    EXPECT_EQ(recorded(KxREM_ENUMSHAREDATA).size(), 3u);
    // A second share replaces only the clones.
    EXPECT_EQ(share(), reinterpret_cast<intptr_t>(owner_));
    EXPECT_EQ(get<void*>(borrower_, KxFREA_RaySample), get<void*>(owner_, KxFREA_RaySample));
    EXPECT_EQ(KxSendMsgA3(borrower_, KxFREM_PREPARERENDER, 0, 0, nullptr), 1);
}

TEST_F(ShareTest, NewWorldEndsTheSharing) {
    ASSERT_NE(share(), 0);
    ASSERT_NE(KxSendMsgA3(borrower_, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
    EXPECT_NE(get<void*>(borrower_, KxFREA_RaySample), get<void*>(owner_, KxFREA_RaySample));
    EXPECT_NE(get<KxList*>(borrower_, KxFREA_SharedLibraries), get<KxList*>(owner_, KxFREA_SharedLibraries));
    EXPECT_NE(get<void*>(borrower_, KxFREA_World), world_);
    KxSendMsgA3(borrower_, KxFRM_ENDWORLD, 0, 0, nullptr);
}

TEST_F(ShareTest, SyncTransformOnlyWhileSharing) {
    KxCOORDSYS cs{{5, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(KxSendMsgA3(borrower_, KxFREM_SYNCSHAREDTRANSFORM, 0, 0, &cs), reinterpret_cast<intptr_t>(borrower_));
    EXPECT_EQ(get<KxCOORDSYS>(borrower_, KxFRA_CamSpace).origin.x, 0.0);
    ASSERT_NE(share(), 0);
    EXPECT_EQ(KxSendMsgA3(borrower_, KxFREM_SYNCSHAREDTRANSFORM, 0, 0, &cs), reinterpret_cast<intptr_t>(borrower_));
    EXPECT_EQ(get<KxCOORDSYS>(borrower_, KxFRA_CamSpace).origin.x, 5.0);
}

TEST_F(ShareTest, SystemDataGoesToSystemsOfThatKind) {
    int marker = 0;
    EXPECT_EQ(KxSendMsgA3(borrower_, KxFREM_SHAREDATA, KxCLID_SCANLINE, 0, &marker),
              reinterpret_cast<intptr_t>(borrower_));
    auto got = recorded(KxREM_SHAREDATA);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(static_cast<KxObjectHeader*>(got[0].obj)->clid, recScanClass);
    EXPECT_EQ(KxSendMsgA3(borrower_, KxFREM_SHAREDATA, 900999, 0, &marker), reinterpret_cast<intptr_t>(borrower_));
    EXPECT_EQ(recorded(KxREM_SHAREDATA).size(), 1u);
}
} // namespace
