// Tag lists: the walk with links and cursor arrays, lookups, copies and concatenation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/kxoops.h"

namespace {
KxTagItem item(uint32_t tag, int64_t value = 0) {
    return KxTagItem{tag, 0, value};
}
int64_t ref(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
std::vector<uint32_t> walkTags(KxTagItem** cursor) {
    std::vector<uint32_t> tags;
    while (KxTagItem* it = KxTagNext(cursor)) {
        tags.push_back(it->tag);
        if (tags.size() > 20) break;
    }
    return tags;
}
} // namespace

TEST(Tags, EmptyListHasNothing) {
    KxTagItem empty[] = {item(KxTAG_END, 77)};
    KxTagItem* cursor = empty;
    EXPECT_EQ(KxTagNext(&cursor), nullptr);
    EXPECT_EQ(KxTagFind(513, empty), nullptr);
    EXPECT_EQ(KxTagVal(empty, 513, -4), -4);
    int64_t v = 9;
    EXPECT_EQ(KxTagGet(empty, 513, &v, 0), 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(KxTagGet(empty, 0), 1);
    EXPECT_EQ(KxTagGetS(empty, 0), 1);
}

TEST(Tags, NullListIsEmpty) {
    KxTagItem* cursor = nullptr;
    EXPECT_EQ(KxTagNext(&cursor), nullptr);
    EXPECT_EQ(KxTagFind(513, nullptr), nullptr);
    EXPECT_EQ(KxTagVal(nullptr, 513, 3), 3);
}

TEST(Tags, LinkedListsAreWalkedAsOne) {
    int a = 0, b = 0;
    KxTagItem l2[] = {item(514, ref(&b)), item(KxTAG_END)};
    KxTagItem l1[] = {item(513, ref(&a)), item(KxTAG_MORE, ref(l2))};
    EXPECT_EQ(KxTagFind(514, l1), &l2[0]);
    EXPECT_EQ(KxTagVal(l1, 514, 0), ref(&b));

    KxTagItem flat[4];
    memset(flat, 0xcc, sizeof flat);
    KxTagCopyA(flat, l1);
    EXPECT_EQ(flat[0].tag, 513u);
    EXPECT_EQ(flat[0].value, ref(&a));
    EXPECT_EQ(flat[1].tag, 514u);
    EXPECT_EQ(flat[1].value, ref(&b));
    EXPECT_EQ(flat[2].tag, KxTAG_END);

    KxTagItem* cursor = l1;
    EXPECT_EQ(KxTagNext(&cursor), &l1[0]);
    EXPECT_EQ(KxTagNext(&cursor), &l2[0]);
    EXPECT_EQ(cursor, &l2[1]); // the link was followed into the cursor
    EXPECT_EQ(KxTagNext(&cursor), nullptr);
    EXPECT_EQ(KxTagNext(&cursor), nullptr);
}

TEST(Tags, LinkWithNullValueEndsTheList) {
    KxTagItem list[] = {item(513, 1), item(KxTAG_MORE, 0), item(514, 2), item(KxTAG_END)};
    EXPECT_EQ(KxTagVal(list, 514, -1), -1);
    EXPECT_EQ(KxTagFind(514, list), nullptr);
    KxTagItem* cursor = list;
    EXPECT_EQ(walkTags(&cursor), (std::vector<uint32_t>{513}));
    EXPECT_EQ(KxTagNext(&cursor), nullptr);
}

TEST(Tags, CursorArrayPopsToTheNextSlot) {
    int a = 0, b = 0;
    KxTagItem l1[] = {item(513, ref(&a)), item(KxTAG_POP)};
    KxTagItem l2[] = {item(514, ref(&b)), item(KxTAG_END)};
    KxTagItem* cursor[] = {l1, l2};
    EXPECT_EQ(KxTagNext(cursor), &l1[0]);
    EXPECT_EQ(KxTagNext(cursor), &l2[0]);
    EXPECT_EQ(KxTagNext(cursor), nullptr);
    EXPECT_EQ(KxTagNext(cursor), nullptr);
}

TEST(Tags, CursorArrayFollowsLinksInEverySlot) {
    KxTagItem l1b[] = {item(601), item(KxTAG_POP)};
    KxTagItem l1[] = {item(600), item(KxTAG_MORE, ref(l1b))};
    KxTagItem l2b[] = {item(611), item(KxTAG_POP)};
    KxTagItem l2[] = {item(KxTAG_MORE, ref(l2b))};
    KxTagItem l3[] = {item(620), item(KxTAG_END)};
    KxTagItem* cursor[] = {l1, l2, l3};
    EXPECT_EQ(walkTags(cursor), (std::vector<uint32_t>{600, 601, 611, 620}));
}

TEST(Tags, SingleListRoutinesStopAtPop) {
    KxTagItem list[] = {item(513, 1), item(KxTAG_POP), item(514, 2), item(KxTAG_END)};
    EXPECT_EQ(KxTagFind(514, list), nullptr);
    int64_t v = 0;
    EXPECT_EQ(KxTagGet(list, 514, &v, 0), 0);
    KxTagItem out[4];
    KxTagCopyA(out, list);
    EXPECT_EQ(out[0].tag, 513u);
    EXPECT_EQ(out[1].tag, KxTAG_END);
    // KxTagVal passes over the pop item like any other.
    EXPECT_EQ(KxTagVal(list, 514, 0), 2);
    EXPECT_EQ(KxTagVal(list, KxTAG_POP, 9), 0);
}

TEST(Tags, PlaceholdersAreOrdinaryItems) {
    KxTagItem list[] = {item(KxTAG_IGNORE, 1), item(KxTAG_SKIP, 2), item(513, 3), item(KxTAG_END)};
    KxTagItem* cursor = list;
    EXPECT_EQ(walkTags(&cursor), (std::vector<uint32_t>{3, 4, 513}));
    EXPECT_EQ(KxTagFind(KxTAG_SKIP, list), &list[1]);
    KxTagItem out[4];
    KxTagCopyA(out, list);
    EXPECT_EQ(out[0].tag, KxTAG_IGNORE);
    EXPECT_EQ(out[1].tag, KxTAG_SKIP);
    EXPECT_EQ(out[2].tag, 513u);
    EXPECT_EQ(out[3].tag, KxTAG_END);
}

TEST(Tags, GetStoresFirstValuesAndLeavesMissingUntouched) {
    KxTagItem list[] = {item(513, 11), item(514, 22), item(513, 33), item(KxTAG_END)};
    int64_t a = 0, b = -5, c = 0;
    EXPECT_EQ(KxTagGet(list, 513, &a, 999, &b, 0), 0);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(b, -5);
    EXPECT_EQ(KxTagGet(list, 514, &c, 513, &a, 0), 1);
    EXPECT_EQ(c, 22);
    EXPECT_EQ(a, 11);
}

TEST(Tags, GetKeepsFullPointers) {
    static int target;
    void* p = &target;
    KxTagItem list[] = {item(600, ref(p)), item(KxTAG_END)};
    void* got = nullptr;
    EXPECT_EQ(KxTagGet(list, 600, &got, 0), 1);
    EXPECT_EQ(got, p);
}

TEST(Tags, GetSCopiesTheLowBytes) {
    KxTagItem list[] = {item(556, 1), item(600, 0x1122334455667788), item(KxTAG_END)};
    int32_t generation = 0;
    EXPECT_EQ(KxTagGetS(list, 556, &generation, 4, 0), 1);
    EXPECT_EQ(generation, 1);

    uint8_t bytes[16];
    memset(bytes, 0xaa, sizeof bytes);
    EXPECT_EQ(KxTagGetS(list, 600, bytes, 2, 0), 1);
    EXPECT_EQ(bytes[0], 0x88);
    EXPECT_EQ(bytes[1], 0x77);
    EXPECT_EQ(bytes[2], 0xaa);

    // A byte count beyond the 8-byte slot copies the slot only.
    memset(bytes, 0xaa, sizeof bytes);
    EXPECT_EQ(KxTagGetS(list, 600, bytes, 16, 556, &generation, 4, 0), 1);
    int64_t v;
    memcpy(&v, bytes, 8);
    EXPECT_EQ(v, 0x1122334455667788);
    EXPECT_EQ(bytes[8], 0xaa);

    int16_t w = 5;
    EXPECT_EQ(KxTagGetS(list, 999, &w, 2, 0), 0);
    EXPECT_EQ(w, 5);
}

TEST(Tags, VariadicCopyFollowsLinks) {
    KxTagItem more[] = {item(700, 7), item(KxTAG_END)};
    KxTagItem out[5];
    KxTagCopy(out, 513, 1, 514, -2, KxTAG_MORE, more, 0);
    EXPECT_EQ(out[0].tag, 513u);
    EXPECT_EQ(out[0].value, 1);
    EXPECT_EQ(out[1].tag, 514u);
    EXPECT_EQ(out[1].value, -2);
    EXPECT_EQ(out[2].tag, 700u);
    EXPECT_EQ(out[3].tag, KxTAG_END);
}

TEST(Tags, ConcatWritesAtTheEndOfTheLinkedList) {
    KxTagItem tail[4] = {item(514, 2), item(KxTAG_END)};
    KxTagItem head[] = {item(513, 1), item(KxTAG_MORE, ref(tail))};
    KxTagConcat(head, 600, 6, 601, 7, 0);
    EXPECT_EQ(tail[0].tag, 514u);
    EXPECT_EQ(tail[1].tag, 600u);
    EXPECT_EQ(tail[1].value, 6);
    EXPECT_EQ(tail[2].tag, 601u);
    EXPECT_EQ(tail[3].tag, KxTAG_END);
    EXPECT_EQ(KxTagVal(head, 601, 0), 7);

    KxTagItem src[] = {item(602, 8), item(KxTAG_END)};
    KxTagItem flat[4] = {item(513, 1), item(KxTAG_MORE, 0)};
    KxTagConcatA(flat, src);
    EXPECT_EQ(flat[1].tag, 602u);
    EXPECT_EQ(flat[2].tag, KxTAG_END);
}
