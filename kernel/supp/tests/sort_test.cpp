// Sorts in balanced groups.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "kxsuppint.h"
#include "kxtest.h"

namespace {
void* item(intptr_t n) {
    return reinterpret_cast<void*>(n);
}

struct Read {
    double key;
    intptr_t item;
    bool operator==(const Read&) const = default;
};

std::vector<Read> readNumbers(KxSortContext* ctx) {
    std::vector<Read> out;
    double key = 0;
    while (void* it = KxGetSortItem(ctx, &key))
        out.push_back({key, reinterpret_cast<intptr_t>(it)});
    return out;
}

std::vector<std::string> readStrings(KxSortContext* ctx) {
    std::vector<std::string> out;
    const char* key = nullptr;
    while (KxGetSortString(ctx, &key))
        out.push_back(key);
    return out;
}

// Walks the groups: entry counts, inner keys, uniform depth, and the leaf chain in group order.
struct Shape {
    int leaves = 0;
    int depth = -1;
    int largestGroup = 0;
    int smallestLowerGroup = 1000;
    std::vector<KxSortNode*> groupOrder;
};

void walkGroup(KxSortNode* first, int32_t count, bool top, int depth, bool strings, Shape& s) {
    s.largestGroup = std::max(s.largestGroup, int(count));
    if (!top) s.smallestLowerGroup = std::min(s.smallestLowerGroup, int(count));
    KxSortNode* node = first;
    for (int32_t i = 0; i < count; i++, node = node->next) {
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->count == 0, first->count == 0) << "a group mixes leaves and inner nodes";
        if (node->count == 0) {
            if (s.depth < 0) s.depth = depth;
            EXPECT_EQ(s.depth, depth);
            s.groupOrder.push_back(node);
            s.leaves++;
            continue;
        }
        auto* child = static_cast<KxSortNode*>(node->child);
        KxSortNode* leaf = child;
        while (leaf->count != 0)
            leaf = static_cast<KxSortNode*>(leaf->child);
        if (strings)
            EXPECT_EQ(node->string, leaf->string);
        else
            EXPECT_EQ(node->number, leaf->number);
        walkGroup(child, node->count, false, depth + 1, strings, s);
    }
}

Shape shapeOf(KxSortContext* ctx, bool strings = false) {
    Shape s;
    if (ctx->first) walkGroup(ctx->first, ctx->count, true, 0, strings, s);
    // The chain from the first leaf visits the leaves in group order and ends there.
    std::vector<KxSortNode*> chain;
    KxSortNode* leaf = ctx->first;
    while (leaf && leaf->count != 0)
        leaf = static_cast<KxSortNode*>(leaf->child);
    for (; leaf; leaf = leaf->next)
        chain.push_back(leaf);
    EXPECT_EQ(chain, s.groupOrder);
    return s;
}

class Sorted : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KxRegisterRememberClass(nullptr), 1); }
};
} // namespace

TEST_F(Sorted, EqualKeysComeBackNewestFirst) {
    struct Case {
        int32_t order;
        std::vector<Read> expected;
    } cases[] = {
        {1, {{1, 'd'}, {1, 'b'}, {3, 'e'}, {4, 'c'}, {5, 'a'}}},
        {0, {{5, 'a'}, {4, 'c'}, {3, 'e'}, {1, 'd'}, {1, 'b'}}},
    };
    for (const Case& c : cases) {
        KxSortContext* ctx = KxBeginSort(c.order);
        ASSERT_NE(ctx, nullptr);
        const double keys[] = {5, 1, 4, 1, 3};
        const char items[] = "abcde";
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(KxAddSortItem(ctx, keys[i], item(items[i])), 1);
        EXPECT_EQ(KxDoSort(ctx), 1);
        EXPECT_EQ(readNumbers(ctx), c.expected) << "order " << c.order;
        KxEndSort(ctx);
    }
}

TEST_F(Sorted, TenItemsMakeTheFirstSplit) {
    KxSortContext* ctx = KxBeginSort(1);
    for (int i = 0; i < 9; i++)
        KxAddSortItem(ctx, i, item(i + 1));
    EXPECT_EQ(ctx->count, 9);
    EXPECT_EQ(ctx->first->count, 0);
    KxAddSortItem(ctx, 9, item(10));
    ASSERT_EQ(ctx->count, 2);
    KxSortNode* left = ctx->first;
    KxSortNode* right = left->next;
    EXPECT_EQ(left->count, 5);
    EXPECT_EQ(right->count, 5);
    EXPECT_EQ(right->next, nullptr);
    EXPECT_EQ(left->number, 0);
    EXPECT_EQ(right->number, 5);
    EXPECT_EQ(static_cast<KxSortNode*>(right->child)->child, item(6));
    Shape s = shapeOf(ctx);
    EXPECT_EQ(s.leaves, 10);
    EXPECT_EQ(s.depth, 1);
    KxEndSort(ctx);
}

TEST_F(Sorted, ManyRandomNumbersReadBackInOrder) {
    for (int32_t order : {1, 0}) {
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> dist(0, 300); // with many equal keys
        KxSortContext* ctx = KxBeginSort(order);
        std::vector<Read> added;
        for (intptr_t i = 1; i <= 1000; i++) {
            double key = dist(rng);
            ASSERT_EQ(KxAddSortItem(ctx, key, item(i)), 1);
            added.push_back({key, i});
        }
        Shape s = shapeOf(ctx);
        EXPECT_EQ(s.leaves, 1000);
        EXPECT_LE(s.largestGroup, 9);
        EXPECT_GE(s.smallestLowerGroup, 5);
        EXPECT_GE(s.depth, 3);
        // Expected: key order, and among equal keys the newest first.
        std::vector<Read> expected = added;
        std::stable_sort(expected.begin(), expected.end(), [order](const Read& a, const Read& b) {
            if (a.key != b.key) return order ? a.key < b.key : a.key > b.key;
            return a.item > b.item;
        });
        KxDoSort(ctx);
        EXPECT_EQ(readNumbers(ctx), expected) << "order " << order;
        KxEndSort(ctx);
    }
}

TEST_F(Sorted, EqualKeysOnlyReadBackNewestFirst) {
    KxSortContext* ctx = KxBeginSort(1);
    for (intptr_t i = 1; i <= 100; i++)
        KxAddSortItem(ctx, 7.0, item(i));
    Shape s = shapeOf(ctx);
    EXPECT_LE(s.largestGroup, 9);
    KxDoSort(ctx);
    std::vector<Read> got = readNumbers(ctx);
    ASSERT_EQ(got.size(), 100u);
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i].item, intptr_t(100 - i));
    KxEndSort(ctx);
}

TEST_F(Sorted, StringsIgnoreLetterCase) {
    KxSortContext* ctx = KxBeginSort(1);
    KxAddSortString(ctx, "beta", item(1));
    KxAddSortString(ctx, "Alpha", item(2));
    KxAddSortString(ctx, "alpha", item(3));
    KxDoSort(ctx);
    EXPECT_EQ(readStrings(ctx), (std::vector<std::string>{"alpha", "Alpha", "beta"}));
    KxEndSort(ctx);
}

TEST_F(Sorted, ManyStringsReadBackInOrder) {
    for (int32_t order : {1, 0}) {
        std::vector<std::string> keys;
        for (int i = 0; i < 500; i++)
            keys.push_back((i % 2 ? "Key" : "key") + std::to_string((i * 7919) % 1000));
        KxSortContext* ctx = KxBeginSort(order);
        for (size_t i = 0; i < keys.size(); i++)
            ASSERT_EQ(KxAddSortString(ctx, keys[i].c_str(), item(intptr_t(i + 1))), 1);
        Shape s = shapeOf(ctx, true);
        EXPECT_EQ(s.leaves, 500);
        EXPECT_LE(s.largestGroup, 9);
        std::vector<std::string> expected = keys;
        std::sort(expected.begin(), expected.end(), [order](const std::string& a, const std::string& b) {
            int c = KxStrCaseCmp(a.c_str(), b.c_str());
            return order ? c < 0 : c > 0;
        });
        KxDoSort(ctx);
        EXPECT_EQ(readStrings(ctx), expected);
        KxEndSort(ctx);
    }
}

TEST_F(Sorted, NullStringsSortAsEmpty) {
    KxSortContext* ctx = KxBeginSort(1);
    KxAddSortString(ctx, "b", item(1));
    KxAddSortString(ctx, nullptr, item(2));
    KxAddSortString(ctx, "a", item(3));
    KxDoSort(ctx);
    const char* key = "x";
    EXPECT_EQ(KxGetSortString(ctx, &key), item(2));
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(KxGetSortString(ctx, &key), item(3));
    KxEndSort(ctx);
}

TEST_F(Sorted, ReadingNeedsDoSort) {
    KxSortContext* ctx = KxBeginSort(1);
    double key = -1;
    EXPECT_EQ(KxDoSort(ctx), 1); // empty: no cursor
    EXPECT_EQ(KxGetSortItem(ctx, &key), nullptr);
    KxAddSortItem(ctx, 2, item(2));
    EXPECT_EQ(KxGetSortItem(ctx, &key), nullptr);
    EXPECT_EQ(key, -1); // nothing stored at the end
    KxEndSort(ctx);
}

TEST_F(Sorted, NullItemLooksLikeTheEnd) {
    KxSortContext* ctx = KxBeginSort(1);
    KxAddSortItem(ctx, 1, nullptr);
    KxAddSortItem(ctx, 2, item(2));
    KxDoSort(ctx);
    double key = 0;
    EXPECT_EQ(KxGetSortItem(ctx, &key), nullptr);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(KxGetSortItem(ctx, &key), item(2));
    KxEndSort(ctx);
}

TEST_F(Sorted, DoSortAgainReadsOnceMoreAndLaterAddsFollowTheCursor) {
    KxSortContext* ctx = KxBeginSort(1);
    KxAddSortItem(ctx, 1, item(1));
    KxAddSortItem(ctx, 3, item(3));
    KxDoSort(ctx);
    double key = 0;
    EXPECT_EQ(KxGetSortItem(ctx, &key), item(1)); // the cursor moves on to 3
    KxAddSortItem(ctx, 2, item(2));               // before the cursor: not read
    KxAddSortItem(ctx, 4, item(4));               // after it: read
    EXPECT_EQ(readNumbers(ctx), (std::vector<Read>{{3, 3}, {4, 4}}));
    KxDoSort(ctx);
    EXPECT_EQ(readNumbers(ctx), (std::vector<Read>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    KxEndSort(ctx);
}

TEST_F(Sorted, NullContextIsReported) {
    ReportCapture capture;
    EXPECT_EQ(KxAddSortItem(nullptr, 1, item(1)), 0);
    EXPECT_EQ(KxAddSortString(nullptr, "a", item(1)), 0);
    EXPECT_EQ(KxDoSort(nullptr), 0);
    EXPECT_EQ(KxGetSortItem(nullptr, nullptr), nullptr);
    EXPECT_EQ(KxGetSortString(nullptr, nullptr), nullptr);
    KxEndSort(nullptr);
    EXPECT_NE(capture.text().find("No sort context"), std::string::npos);
}

TEST_F(Sorted, EndSortReleasesTheRememberObject) {
    int32_t before = -1, during = -1, after = -1;
    KxGetClassAttrs(KxCLID_REMEMBER, KxRCA_InstanceCount, &before, KxTAG_END);
    KxSortContext* ctx = KxBeginSort(1);
    KxGetClassAttrs(KxCLID_REMEMBER, KxRCA_InstanceCount, &during, KxTAG_END);
    EXPECT_EQ(during, before + 1);
    for (int i = 0; i < 300; i++)
        KxAddSortItem(ctx, i, item(i + 1));
    KxEndSort(ctx);
    KxGetClassAttrs(KxCLID_REMEMBER, KxRCA_InstanceCount, &after, KxTAG_END);
    EXPECT_EQ(after, before);
}

namespace {
// Lets a given number of allocations through, then fails.
struct Rationed {
    KxAllocator inner;
    int left;
};
Rationed* ration = nullptr;
void* rationedAlloc(void* userData, uint64_t size, int32_t flags, KxAllocator* self) {
    if (ration->left <= 0) return nullptr;
    ration->left--;
    return ration->inner.alloc(ration->inner.userData, size, flags, &ration->inner);
}
} // namespace

// A split without memory leaves a full group; the next add splits it and nothing is lost.
TEST_F(Sorted, FailedSplitsKeepEveryItem) {
    KxSortContext* ctx = KxBeginSort(1);
    Rationed r{ctx->alloc, 0};
    ration = &r;
    ctx->alloc.alloc = rationedAlloc;
    std::vector<Read> expected;
    intptr_t next = 1;
    auto add = [&](double key) {
        if (KxAddSortItem(ctx, key, item(next)) == 1) expected.push_back({key, next});
        next++;
    };
    r.left = 9;
    for (int i = 0; i < 9; i++)
        add(i * 2);
    add(100); // no leaf: refused
    EXPECT_EQ(expected.size(), 9u);
    r.left = 1; // the leaf, but not the top split
    add(1);
    EXPECT_EQ(ctx->count, 10);
    r.left = 1000;
    add(3); // splits the oversized top group
    EXPECT_EQ(ctx->count, 2);
    for (int i = 0; i < 40; i++)
        add(i % 2 ? 5.5 : 17.25); // fills lower groups
    // Starve a lower split, then let later adds mend it.
    for (int round = 0; round < 30; round++) {
        r.left = 1;
        add(round * 0.5);
    }
    r.left = 1000;
    for (int i = 0; i < 200; i++)
        add(i * 0.25);
    Shape s = shapeOf(ctx);
    EXPECT_EQ(s.leaves, int(expected.size()));
    std::stable_sort(expected.begin(), expected.end(), [](const Read& a, const Read& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.item > b.item;
    });
    KxDoSort(ctx);
    EXPECT_EQ(readNumbers(ctx), expected);
    ration = nullptr;
    KxEndSort(ctx);
}
