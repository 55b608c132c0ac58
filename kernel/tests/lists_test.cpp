// Intrusive lists: insertion orders, removal, lookups by name and the seek cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/kxoops.h"

namespace {
struct Fixture : testing::Test {
    KxList list;
    KxNode nodes[8] = {};
    void SetUp() override { KxNewList(&list); }
    KxNode* node(int i, const char* name = nullptr, uint8_t pri = 0) {
        nodes[i].name = const_cast<char*>(name);
        nodes[i].pri = pri;
        return &nodes[i];
    }
    // Walks forward and checks every back link on the way.
    std::vector<KxNode*> order() {
        std::vector<KxNode*> out;
        KxNode* prev = reinterpret_cast<KxNode*>(&list);
        for (KxNode* n = list.head; n->succ; n = n->succ) {
            EXPECT_EQ(n->pred, prev);
            out.push_back(n);
            prev = n;
        }
        EXPECT_EQ(list.tailpred, prev);
        EXPECT_EQ(list.tail, nullptr);
        return out;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (KxNode* n : order())
            out.push_back(n->name ? n->name : "-");
        return out;
    }
    KxNode* tailWord() { return reinterpret_cast<KxNode*>(&list.tail); }
    KxNode* header() { return reinterpret_cast<KxNode*>(&list); }
};
using Lists = Fixture;
} // namespace

TEST_F(Lists, NewListIsEmpty) {
    EXPECT_EQ(list.head, tailWord());
    EXPECT_EQ(list.tailpred, header());
    EXPECT_EQ(KxNodeCount(&list), 0);
    EXPECT_EQ(KxRemHead(&list), nullptr);
    EXPECT_EQ(KxRemTail(&list), nullptr);
    EXPECT_TRUE(order().empty());
}

TEST_F(Lists, AddHeadAddTailAndInsertPlaceNodes) {
    KxAddTail(&list, node(0, "b"));
    KxAddHead(&list, node(1, "a"));
    KxAddTail(&list, node(2, "d"));
    KxInsert(&list, node(3, "c"), &nodes[0]);
    KxInsert(&list, node(4, "first"), nullptr);
    KxInsert(&list, node(5, "last"), &nodes[2]);
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "a", "b", "c", "d", "last"}));
    EXPECT_EQ(KxNodeCount(&list), 6);
}

TEST_F(Lists, AddTailOnZeroedHeaderStartsTheList) {
    KxList zeroed = {};
    KxAddTail(&zeroed, node(0, "a"));
    KxAddTail(&zeroed, node(1, "b"));
    EXPECT_EQ(KxNodeCount(&zeroed), 2);
    EXPECT_EQ(KxRemHead(&zeroed), &nodes[0]);
}

TEST_F(Lists, AddPriKeepsArrivalOrderAmongEquals) {
    const uint8_t pris[] = {5, 3, 5, 4};
    for (int i = 0; i < 4; i++)
        KxAddPri(&list, node(i, nullptr, pris[i]));
    EXPECT_EQ(order(), (std::vector<KxNode*>{&nodes[0], &nodes[2], &nodes[3], &nodes[1]}));
}

TEST_F(Lists, AddPriComparesPrioritiesUnsigned) {
    KxAddPri(&list, node(0, nullptr, 100));
    KxAddPri(&list, node(1, nullptr, 200));
    KxAddPri(&list, node(2, nullptr, 0));
    EXPECT_EQ(order(), (std::vector<KxNode*>{&nodes[1], &nodes[0], &nodes[2]}));
}

TEST_F(Lists, RemoveUnlinksAndLeavesTheNodesLinks) {
    for (int i = 0; i < 3; i++)
        KxAddTail(&list, node(i));
    KxRemove(&nodes[1]);
    EXPECT_EQ(order(), (std::vector<KxNode*>{&nodes[0], &nodes[2]}));
    EXPECT_EQ(nodes[1].succ, &nodes[2]);
    EXPECT_EQ(nodes[1].pred, &nodes[0]);
    EXPECT_EQ(KxRemTail(&list), &nodes[2]);
    EXPECT_EQ(KxRemHead(&list), &nodes[0]);
    EXPECT_EQ(KxRemHead(&list), nullptr);
    EXPECT_EQ(KxRemTail(&list), nullptr);
    EXPECT_TRUE(order().empty());
}

TEST_F(Lists, ObjectsStandInListsByTheirHeader) {
    KxObjectHeader a = {}, b = {};
    a.name = const_cast<char*>("alpha");
    b.name = const_cast<char*>("beta");
    KxAddTail(&list, &a);
    KxAddTail(&list, &b);
    EXPECT_EQ(KxFindName(&list, "beta"), &b);
    EXPECT_EQ(KxRemHead(&list), &a);
    EXPECT_EQ(KxNodeCount(&list), 1);
}

TEST_F(Lists, FindNameIsExactAndPassesOverUnnamedNodes) {
    KxAddTail(&list, node(0));
    KxAddTail(&list, node(1, "Box"));
    KxAddTail(&list, node(2, "box"));
    KxAddTail(&list, node(3, "box"));
    EXPECT_EQ(KxFindName(&list, "box"), &nodes[2]);
    EXPECT_EQ(KxFindName(&list, "Box"), &nodes[1]);
    EXPECT_EQ(KxFindName(&list, "BOX"), nullptr);
    EXPECT_EQ(KxFindName(&list, nullptr), nullptr);

    int32_t index = -7;
    EXPECT_EQ(KxFindNameAndIndex(&list, "box", &index), &nodes[2]);
    EXPECT_EQ(index, 2); // the unnamed node counts
    index = -7;
    EXPECT_EQ(KxFindNameAndIndex(&list, "sphere", &index), nullptr);
    EXPECT_EQ(index, -7);
}

TEST_F(Lists, SortedInsertKeepsEqualNamesInArrivalOrder) {
    EXPECT_EQ(KxSortedInsert(&list, node(0, "b")), tailWord());
    EXPECT_EQ(KxSortedInsert(&list, node(1, "a")), &nodes[0]);
    EXPECT_EQ(KxSortedInsert(&list, node(2, "b")), tailWord());
    EXPECT_EQ(KxSortedInsert(&list, node(3, "c")), tailWord());
    EXPECT_EQ(order(), (std::vector<KxNode*>{&nodes[1], &nodes[0], &nodes[2], &nodes[3]}));
}

TEST_F(Lists, SortedInsertComparesBytesUnsigned) {
    KxSortedInsert(&list, node(0, "\xe9t\xe9"));
    KxSortedInsert(&list, node(1, "z"));
    KxSortedInsert(&list, node(2, "B"));
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "z", "\xe9t\xe9"}));
}

TEST_F(Lists, SortedInsertIgnoreCase) {
    KxSortedInsertIgnoreCase(&list, node(0, "b"));
    KxSortedInsertIgnoreCase(&list, node(1, "A"));
    KxSortedInsertIgnoreCase(&list, node(2, "B"));
    KxSortedInsertIgnoreCase(&list, node(3, "c"));
    KxSortedInsertIgnoreCase(&list, node(4, "a"));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "a", "b", "B", "c"}));
}

TEST_F(Lists, SeekMovesTheCursor) {
    for (int i = 0; i < 3; i++)
        KxAddTail(&list, node(i));
    enum { HEADER = -1, TAIL = 3 };
    struct Case {
        int32_t origin, count;
        int start; // cursor before the call (origin 3)
        int32_t result;
        int end;
    };
    const Case cases[] = {
        {KxSEEK_FIRST, 2, 0, 1, 2},         {KxSEEK_FIRST, 3, 0, 0, TAIL},
        {KxSEEK_FIRST, 0, 0, 1, 0},         {KxSEEK_FIRST, -1, 0, 0, HEADER},
        {KxSEEK_LAST, 0, 0, 1, 2},          {KxSEEK_LAST, -2, 0, 1, 0},
        {KxSEEK_LAST, -3, 0, 0, HEADER},    {KxSEEK_LAST, 1, 0, 0, TAIL},
        {KxSEEK_CURRENT, 1, 1, 1, 2},       {KxSEEK_CURRENT, -1, 1, 1, 0},
        {KxSEEK_CURRENT, 0, 1, 1, 1},       {KxSEEK_CURRENT, 0, TAIL, 0, TAIL},
        {KxSEEK_CURRENT, 5, TAIL, 0, TAIL}, {KxSEEK_CURRENT, -5, HEADER, 0, HEADER},
    };
    auto at = [&](int i) -> void* {
        if (i == HEADER) return header();
        if (i == TAIL) return tailWord();
        return &nodes[i];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "origin " << c.origin << " count " << c.count << " from " << c.start);
        void* cursor = at(c.start);
        EXPECT_EQ(KxListSeek(&list, &cursor, c.origin, c.count), c.result);
        EXPECT_EQ(cursor, at(c.end));
    }
}

TEST_F(Lists, SeekOnEmptyListLeavesTheCursor) {
    void* cursor = &nodes[7];
    EXPECT_EQ(KxListSeek(&list, &cursor, KxSEEK_FIRST, 0), 0);
    EXPECT_EQ(cursor, &nodes[7]);
}

TEST_F(Lists, SeekWithUnknownOriginReportsIllegalSeekCode) {
    KxAddTail(&list, node(0));
    void* cursor = &nodes[0];
    testing::internal::CaptureStdout();
    EXPECT_EQ(KxListSeek(&list, &cursor, 4, 0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Illegal seek code"), std::string::npos) << out;
    EXPECT_NE(out.find("kxlists/ 314"), std::string::npos) << out;
    EXPECT_EQ(cursor, &nodes[0]);
}
