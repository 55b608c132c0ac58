// The remember allocator.
#include <cstring>

#include "kxsuppint.h"
#include "kxtest.h"

namespace {
class Remember : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KxRegisterRememberClass(nullptr), 1); }
    void TearDown() override {
        if (rem_) KxObjectDelete(rem_);
    }
    void* create(int32_t size, int32_t limit) {
        rem_ = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, size, KxREMA_Limit, limit, KxTAG_END);
        EXPECT_NE(rem_, nullptr);
        return rem_;
    }
    char* alloc(int32_t size, int32_t flags = 0) {
        return reinterpret_cast<char*>(KxSendMsg2(rem_, KxREMM_ALLOC, size, flags));
    }
    int32_t get32(uint32_t tag) {
        int32_t v = -12345;
        EXPECT_EQ(KxGetAttrs(rem_, tag, &v, KxTAG_END), 0);
        return v;
    }
    static bool zeroed(const char* p, size_t n) {
        for (size_t i = 0; i < n; i++)
            if (p[i]) return false;
        return true;
    }
    void* rem_ = nullptr;
};
} // namespace

TEST_F(Remember, RegistersTheClassOnce) {
    EXPECT_EQ(KxRegisterRememberClass(nullptr), 1);
    char* name = nullptr;
    const char* vendor = nullptr;
    const char* catalog = nullptr;
    int32_t version = 0, super = -2;
    EXPECT_EQ(KxGetClassAttrs(KxCLID_REMEMBER, KxRCA_Name, &name, KxRCA_Vendor, &vendor, KxRCA_Catalog,
                              &catalog, KxRCA_Version, &version, KxRCA_SuperClassID, &super, KxTAG_END),
              0);
    EXPECT_STREQ(name, "kxrememb");
    EXPECT_STREQ(vendor, "Quendrel");
    EXPECT_STREQ(catalog, "kxsupp");
    EXPECT_EQ(version, 1);
    EXPECT_EQ(super, int32_t(KxCLID_ROOT));
}

TEST_F(Remember, SmallBlocksShareAChunkAndLargeOnesStandAlone) {
    create(50000, 200);
    EXPECT_EQ(get32(KxREMA_Avail), 50000); // no chunk has room yet
    char* a = alloc(40);
    char* b = alloc(40);
    char* c = alloc(40);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b - a, 48);
    EXPECT_EQ(c - b, 48);
    EXPECT_EQ(get32(KxREMA_Avail), 144);
    char* large = alloc(200);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large < a || large >= a + 50000);
    EXPECT_EQ(get32(KxREMA_Avail), 144);
    EXPECT_EQ(get32(KxREMA_Total), 320);
    EXPECT_TRUE(zeroed(large, 200));
    EXPECT_TRUE(zeroed(a, 40));
}

TEST_F(Remember, BlocksLieEightBytesBehindTheirRoundedSize) {
    create(1000, 500);
    struct Case {
        int32_t size;
        int32_t step;
    } cases[] = {{1, 16}, {4, 16}, {8, 16}, {9, 24}, {40, 48}, {0, 8}};
    for (const Case& k : cases) {
        KxSendMsg(rem_, KxREMM_FREE);
        char* first = alloc(k.size);
        char* second = alloc(k.size);
        EXPECT_EQ(second - first, k.step) << k.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 8, 0u) << k.size;
    }
}

TEST_F(Remember, FreeReleasesEverythingAndStartsOver) {
    create(50000, 200);
    memset(alloc(40), 0xff, 40);
    memset(alloc(300), 0xff, 300);
    EXPECT_EQ(KxSendMsg(rem_, KxREMM_FREE), 0);
    EXPECT_EQ(get32(KxREMA_Avail), 50000);
    EXPECT_EQ(get32(KxREMA_Total), 0);
    // Blocks are zero-filled also after a release.
    for (int i = 0; i < 50; i++) {
        char* p = alloc(40);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(zeroed(p, 40));
        memset(p, 0xff, 40);
    }
    char* big = alloc(300);
    EXPECT_TRUE(zeroed(big, 300));
}

TEST_F(Remember, TotalUsedStaysZero) {
    create(1000, 100);
    int64_t used = -1;
    KxGetAttrs(rem_, KxREMA_TotalUsed, &used, KxTAG_END);
    EXPECT_EQ(used, 0);
    alloc(50);
    alloc(500);
    used = -1;
    KxGetAttrs(rem_, KxREMA_TotalUsed, &used, KxTAG_END);
    EXPECT_EQ(used, 0);
}

TEST_F(Remember, AllocatorAllocatesFromTheObject) {
    create(50000, 200);
    KxAllocator a{};
    void* key = nullptr;
    ASSERT_EQ(KxGetAttrs(rem_, KxREMA_Allocator, &a, KxREMA_MemKey, &key, KxTAG_END), 0);
    ASSERT_NE(a.alloc, nullptr);
    ASSERT_NE(a.free, nullptr);
    EXPECT_EQ(a.userData, key);
    EXPECT_EQ(key, KxInstData(KxClassFind(KxCLID_REMEMBER), rem_));
    char* first = alloc(40);
    auto* block = static_cast<char*>(a.alloc(a.userData, 56, 0, &a));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block - first, 48);
    EXPECT_TRUE(zeroed(block, 56));
    EXPECT_EQ(get32(KxREMA_Avail), 48 + 64);
    EXPECT_EQ(get32(KxREMA_Total), 96);
}

TEST_F(Remember, AllocatorCannotFreeSingleBlocks) {
    create(1000, 100);
    KxAllocator a{};
    KxGetAttrs(rem_, KxREMA_Allocator, &a, KxTAG_END);
    auto* block = static_cast<char*>(a.alloc(a.userData, 16, 0, &a));
    memset(block, 7, 16);
    ReportCapture capture;
    a.free(a.userData, block, 16);
    EXPECT_NE(capture.text().find("free not supported"), std::string::npos);
    EXPECT_EQ(block[15], 7); // still owned by the object
}

// An object in remember memory is not counted, and deleting it through the allocator cannot free it.
TEST_F(Remember, ObjectsLiveInRememberMemory) {
    ASSERT_EQ(KxRegisterMPoolClass(nullptr), 1);
    create(5000, 1000);
    KxAllocator a{};
    KxGetAttrs(rem_, KxREMA_Allocator, &a, KxTAG_END);
    int32_t before = -1, during = -1;
    KxGetClassAttrs(KxCLID_MPOOL, KxRCA_InstanceCount, &before, KxTAG_END);
    void* pool = KxAltObjectCreate(KxCLID_MPOOL, &a, KxMPA_Size, 16, KxTAG_END);
    ASSERT_NE(pool, nullptr);
    KxGetClassAttrs(KxCLID_MPOOL, KxRCA_InstanceCount, &during, KxTAG_END);
    EXPECT_EQ(during, before);
    EXPECT_EQ(get32(KxREMA_Avail), 0 + 8 + int32_t((KxClassFind(KxCLID_MPOOL)->totalSize + 7) / 8 * 8));
    KxSendMsg(pool, KxMPM_FREE, reinterpret_cast<void*>(KxSendMsg(pool, KxMPM_ALLOC)));
    ReportCapture capture;
    EXPECT_EQ(KxSendMsgA3(pool, KxRM_DELETE, reinterpret_cast<intptr_t>(&a), 0, nullptr), 1);
    EXPECT_NE(capture.text().find("free not supported"), std::string::npos);
}

TEST_F(Remember, SetChangesValuesButNotTheFillOffset) {
    create(1000, 100);
    alloc(40);
    EXPECT_EQ(KxSetAttrs(rem_, KxREMA_Size, 2000, KxREMA_Limit, 300, KxREMA_Total, 5, KxTAG_END), 0);
    EXPECT_EQ(get32(KxREMA_Size), 2000);
    EXPECT_EQ(get32(KxREMA_Limit), 300);
    EXPECT_EQ(get32(KxREMA_Total), 5);
    EXPECT_EQ(get32(KxREMA_Avail), 48);
}

// A chunk keeps the size it was made with: a larger KxREMA_Size applies to the next chunk.
TEST_F(Remember, GrowingTheChunkSizeNeverOverrunsAChunk) {
    create(100, 50);
    KxSetAttrs(rem_, KxREMA_Size, 10000, KxTAG_END); // before any chunk
    char* a = alloc(40);
    ASSERT_NE(a, nullptr);
    memset(a, 1, 40);
    KxSetAttrs(rem_, KxREMA_Size, 96, KxTAG_END);
    KxSendMsg(rem_, KxREMM_FREE);
    char* b = alloc(40);
    memset(alloc(40), 2, 40); // fills the 96-byte chunk
    KxSetAttrs(rem_, KxREMA_Size, 10000, KxTAG_END);
    char* c = alloc(40); // would run past the old chunk
    ASSERT_NE(c, nullptr);
    memset(c, 3, 40);
    EXPECT_NE(c - b, 96);
    EXPECT_EQ(get32(KxREMA_Avail), 48);
}

TEST_F(Remember, RequestsThatFitNoChunkGetTheirOwnBlock) {
    create(64, 1000);
    char* a = alloc(100);
    ASSERT_NE(a, nullptr);
    memset(a, 1, 100);
    EXPECT_EQ(get32(KxREMA_Avail), 64);
    char* exact = alloc(56); // 56 + 8 fills an empty chunk
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(get32(KxREMA_Avail), 64);
    char* over = alloc(57);
    ASSERT_NE(over, nullptr);
    memset(over, 1, 57);
    EXPECT_EQ(get32(KxREMA_Avail), 64);
    EXPECT_EQ(get32(KxREMA_Total), 213);
}

TEST_F(Remember, FlagsAreKeptAndBlocksStillZeroFilled) {
    create(1000, 100);
    char* p = alloc(24, 0x4);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(zeroed(p, 24));
}

TEST_F(Remember, OutOfMemoryReturnsNullSilently) {
    create(1000, 100);
    alloc(40);
    KxAllocator a{};
    KxGetAttrs(rem_, KxREMA_Allocator, &a, KxTAG_END);
    ReportCapture capture;
    EXPECT_EQ(a.alloc(a.userData, uint64_t(1) << 50, 0, &a), nullptr);
    EXPECT_EQ(a.alloc(a.userData, ~uint64_t(0) - 4, 0, &a), nullptr); // no wrap of size + header
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(get32(KxREMA_Avail), 48);
}

TEST_F(Remember, OtherTagsGoToTheRoot) {
    create(1000, 100);
    KxTagItem tags[] = {
        {KxRA_Name, 0, reinterpret_cast<intptr_t>("scratch")}, {778, 0, 0}, {KxTAG_END, 0, 0}};
    ReportCapture capture;
    EXPECT_EQ(KxSetAttrsA(rem_, tags), reinterpret_cast<intptr_t>(&tags[1]));
    EXPECT_NE(capture.text().find("Undefined Attribute 300:778"), std::string::npos);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(rem_)->name, "scratch");
}

TEST_F(Remember, CopyStartsEmpty) {
    create(1000, 100);
    alloc(40);
    alloc(400);
    void* copy = reinterpret_cast<void*>(KxSendMsg(rem_, KxRM_COPY));
    ASSERT_NE(copy, nullptr);
    int32_t avail = 0, total = -1;
    KxGetAttrs(copy, KxREMA_Avail, &avail, KxREMA_Total, &total, KxTAG_END);
    EXPECT_EQ(avail, 1000);
    EXPECT_EQ(total, 0);
    KxObjectDelete(copy);
    EXPECT_EQ(get32(KxREMA_Avail), 48);
}
