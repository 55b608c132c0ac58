// The memory-pool class.
#include <set>
#include <thread>
#include <vector>

#include "kxsuppint.h"
#include "kxtest.h"

namespace {
class MemPool : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KxRegisterMPoolClass(nullptr), 1); }
    void* create(int32_t size, int32_t limit) {
        void* pool = KxObjectCreate(KxCLID_MPOOL, KxMPA_Size, size, KxMPA_Limit, limit, KxTAG_END);
        EXPECT_NE(pool, nullptr);
        return pool;
    }
    static KxMPoolData* data(void* pool) {
        return static_cast<KxMPoolData*>(KxInstData(KxClassFind(KxCLID_MPOOL), pool));
    }
    static void* alloc(void* pool) { return reinterpret_cast<void*>(KxSendMsg(pool, KxMPM_ALLOC)); }
    static int64_t release(void* pool, void* block) { return KxSendMsg(pool, KxMPM_FREE, block); }
    // Every block is on exactly one list and counted once.
    static void expectCounts(void* pool, int32_t freeBlocks, int32_t usedBlocks) {
        KxMPoolData* d = data(pool);
        EXPECT_EQ(KxNodeCount(&d->freeList), freeBlocks);
        EXPECT_EQ(KxNodeCount(&d->usedList), usedBlocks);
        EXPECT_EQ(d->blockCount, freeBlocks + usedBlocks);
    }
};
} // namespace

TEST_F(MemPool, RegistersTheClassOnce) {
    EXPECT_EQ(KxRegisterMPoolClass(nullptr), 1);
    char* name = nullptr;
    const char* vendor = nullptr;
    const char* catalog = nullptr;
    int32_t version = 0, super = -2;
    EXPECT_EQ(KxGetClassAttrs(KxCLID_MPOOL, KxRCA_Name, &name, KxRCA_Vendor, &vendor, KxRCA_Catalog, &catalog,
                              KxRCA_Version, &version, KxRCA_SuperClassID, &super, KxTAG_END),
              0);
    EXPECT_STREQ(name, "kxmpool");
    EXPECT_STREQ(vendor, "Quendrel");
    EXPECT_STREQ(catalog, "kxsupp");
    EXPECT_EQ(version, 1);
    EXPECT_EQ(super, int32_t(KxCLID_ROOT));
}

TEST_F(MemPool, CreateStartsEmptyWithTheGivenValues) {
    void* pool = create(48, 3);
    int32_t size = 0, limit = 0;
    EXPECT_EQ(KxGetAttrs(pool, KxMPA_Size, &size, KxMPA_Limit, &limit, KxTAG_END), 0);
    EXPECT_EQ(size, 48);
    EXPECT_EQ(limit, 3);
    expectCounts(pool, 0, 0);
    KxObjectDelete(pool);

    void* plain = KxObjectCreate(KxCLID_MPOOL, KxTAG_END);
    KxGetAttrs(plain, KxMPA_Size, &size, KxMPA_Limit, &limit, KxTAG_END);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(limit, 0);
    KxObjectDelete(plain);
}

TEST_F(MemPool, LimitKeepsThatManyFreedBlocks) {
    void* pool = create(64, 10);
    std::vector<void*> blocks;
    for (int i = 0; i < 15; i++)
        blocks.push_back(alloc(pool));
    expectCounts(pool, 0, 15);
    for (void* b : blocks)
        EXPECT_EQ(release(pool, b), 0);
    expectCounts(pool, 10, 0);

    // The next ten come from the free list: no new memory.
    std::set<void*> earlier(blocks.begin(), blocks.end());
    std::vector<void*> again;
    for (int i = 0; i < 10; i++) {
        again.push_back(alloc(pool));
        EXPECT_TRUE(earlier.count(again.back())) << i;
    }
    expectCounts(pool, 0, 10);
    void* fresh = alloc(pool);
    expectCounts(pool, 0, 11);
    for (void* b : again)
        release(pool, b);
    release(pool, fresh);
    expectCounts(pool, 10, 0);
    KxObjectDelete(pool);
}

TEST_F(MemPool, LimitZeroReturnsEveryFreedBlock) {
    void* pool = create(16, 0);
    void* a = alloc(pool);
    void* b = alloc(pool);
    expectCounts(pool, 0, 2);
    release(pool, a);
    expectCounts(pool, 0, 1);
    release(pool, b);
    expectCounts(pool, 0, 0);
    KxObjectDelete(pool);
}

TEST_F(MemPool, BlocksHoldTheElementSizeBehindTheHeader) {
    void* pool = create(100, 2);
    auto* block = static_cast<char*>(alloc(pool));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<KxNode*>(block - 32), data(pool)->usedList.head);
    memset(block, 0xab, 100); // the sanitizer checks the bounds
    release(pool, block);
    // A reused block keeps its old content.
    auto* reused = static_cast<unsigned char*>(alloc(pool));
    EXPECT_EQ(static_cast<void*>(reused), static_cast<void*>(block));
    EXPECT_EQ(reused[99], 0xab);
    release(pool, reused);
    KxObjectDelete(pool);
}

TEST_F(MemPool, SizeAndLimitAreCreateOnly) {
    void* pool = create(64, 4);
    KxTagItem tags[] = {{KxMPA_Size, 0, 128},
                        {KxRA_Name, 0, reinterpret_cast<intptr_t>("pool")},
                        {KxMPA_Limit, 0, 9},
                        {KxTAG_END, 0, 0}};
    ReportCapture capture;
    EXPECT_EQ(KxSetAttrsA(pool, tags), reinterpret_cast<intptr_t>(&tags[2]));
    std::string out = capture.text();
    size_t first = out.find("Sorry, Create only");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find("Sorry, Create only", first + 1), std::string::npos);
    int32_t size = 0, limit = 0;
    char* name = nullptr;
    KxGetAttrs(pool, KxMPA_Size, &size, KxMPA_Limit, &limit, KxRA_Name, &name, KxTAG_END);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(limit, 4);
    EXPECT_STREQ(name, "pool"); // other tags still reach the root
    KxObjectDelete(pool);
}

TEST_F(MemPool, UnknownTagsAreReportedByTheRoot) {
    void* pool = create(8, 1);
    int32_t size = 0;
    KxTagItem tags[] = {{777, 0, 0}, {KxMPA_Size, 0, reinterpret_cast<intptr_t>(&size)}, {KxTAG_END, 0, 0}};
    ReportCapture capture;
    EXPECT_EQ(KxGetAttrsA(pool, tags), reinterpret_cast<intptr_t>(&tags[0]));
    EXPECT_NE(capture.text().find("Undefined Attribute 38:777"), std::string::npos);
    EXPECT_EQ(size, 8);
    KxObjectDelete(pool);
}

TEST_F(MemPool, RoutinesAreTheMessageHandlers) {
    void* pool = create(24, 5);
    KxMPoolAllocFunc allocFn = nullptr;
    KxMPoolFreeFunc freeFn = nullptr;
    ASSERT_EQ(KxGetAttrs(pool, KxMPA_AllocFunc, &allocFn, KxMPA_FreeFunc, &freeFn, KxTAG_END), 0);
    ASSERT_NE(allocFn, nullptr);
    ASSERT_NE(freeFn, nullptr);
    KxClass* cl = KxClassFind(KxCLID_MPOOL);
    auto* viaRoutine = static_cast<char*>(allocFn(cl, pool));
    ASSERT_NE(viaRoutine, nullptr);
    EXPECT_EQ(reinterpret_cast<KxNode*>(viaRoutine - 32), data(pool)->usedList.head);
    void* viaMessage = alloc(pool);
    expectCounts(pool, 0, 2);
    EXPECT_EQ(freeFn(cl, pool, viaMessage), 0);
    EXPECT_EQ(release(pool, viaRoutine), 0);
    expectCounts(pool, 2, 0);
    EXPECT_EQ(allocFn(cl, pool), viaRoutine); // newest freed first
    KxObjectDelete(pool);
}

TEST_F(MemPool, FreeingNullDoesNothing) {
    void* pool = create(8, 2);
    void* a = alloc(pool);
    EXPECT_EQ(release(pool, nullptr), 0);
    expectCounts(pool, 0, 1);
    release(pool, a);
    KxObjectDelete(pool);
}

// The sanitizer's leak check finds blocks the deletion left behind.
TEST_F(MemPool, DeleteFreesBlocksInUseAndUncounts) {
    int32_t before = -1, after = -1, during = -1;
    KxGetClassAttrs(KxCLID_MPOOL, KxRCA_InstanceCount, &before, KxTAG_END);
    void* pool = create(32, 2);
    KxGetClassAttrs(KxCLID_MPOOL, KxRCA_InstanceCount, &during, KxTAG_END);
    EXPECT_EQ(during, before + 1);
    for (int i = 0; i < 4; i++)
        alloc(pool);
    release(pool, alloc(pool));
    EXPECT_EQ(KxObjectDelete(pool), 1);
    KxGetClassAttrs(KxCLID_MPOOL, KxRCA_InstanceCount, &after, KxTAG_END);
    EXPECT_EQ(after, before);
}

TEST_F(MemPool, CopyStartsEmpty) {
    void* pool = create(16, 4);
    release(pool, alloc(pool));
    void* inUse = alloc(pool);
    (void)inUse;
    void* copy = reinterpret_cast<void*>(KxSendMsg(pool, KxRM_COPY));
    ASSERT_NE(copy, nullptr);
    expectCounts(copy, 0, 0);
    int32_t size = 0;
    KxGetAttrs(copy, KxMPA_Size, &size, KxTAG_END);
    EXPECT_EQ(size, 16);
    release(copy, alloc(copy));
    KxObjectDelete(copy);
    expectCounts(pool, 0, 1);
    KxObjectDelete(pool);
}

TEST_F(MemPool, ThreadsShareOnePool) {
    void* pool = create(40, 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([pool, t] {
            std::vector<void*> held;
            for (int i = 0; i < 500; i++) {
                auto* b = static_cast<unsigned char*>(alloc(pool));
                ASSERT_NE(b, nullptr);
                memset(b, t, 40);
                held.push_back(b);
                if (held.size() > 6) {
                    release(pool, held.front());
                    held.erase(held.begin());
                }
            }
            for (void* b : held)
                release(pool, b);
        });
    for (auto& th : threads)
        th.join();
    KxMPoolData* d = data(pool);
    EXPECT_EQ(KxNodeCount(&d->usedList), 0);
    EXPECT_EQ(d->blockCount, KxNodeCount(&d->freeList));
    EXPECT_LE(d->blockCount, 8);
    KxObjectDelete(pool);
}
