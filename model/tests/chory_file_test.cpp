// The stored form of choreography lists: the current layout, older versions and damaged data.
#include "chory_fixture.h"
#include "kxfakestream.h"

namespace {
class ChoryFile : public ChoryTest {
  protected:
    void SetUp() override {
        ChoryTest::SetUp();
        file_ = FakeStreamCreate(&state_);
        ASSERT_NE(file_, nullptr);
        extra_.push_back(file_);
    }
    // Object head for a stored version of the class.
    void Head(int32_t version) {
        state_.Head({{int32_t(KxCLID_CHOREOGRAPHY), version}, {int32_t(KxCLID_MODEL), 1}, {0, 1}});
    }
    void* Load() {
        state_.readPos = 0;
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, file_, KxTAG_END);
        if (o) extra_.push_back(o);
        return o;
    }
    void Entry(double b, double e, double f, double w, double p, int32_t flags, int32_t kind) {
        for (double v : {b, e, f, w, p})
            state_.Float(v);
        state_.Long(flags);
        state_.Long(kind);
    }
    static constexpr size_t headItems = 8;
    FakeStreamState state_;
    void* file_ = nullptr;
};

TEST_F(ChoryFile, CurrentLayout) {
    Add("walk");
    Add("run", -1, 2308);
    Timing(1, 0.25, 0.5, 2.0, 0.125);
    KxSetAttrs(list_, KxCHRYA_Active, 0, KxTAG_END);
    ASSERT_EQ(KxSendMsg(list_, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    std::string kinds;
    for (size_t i = headItems; i < state_.items.size(); i++)
        kinds += state_.items[i].kind;
    EXPECT_EQ(kinds, "WWWSSW"
                     "FFFFFLL"
                     "FFFFFLL");
    EXPECT_EQ(state_.items[headItems].i, 2);
    EXPECT_EQ(state_.items[headItems + 1].i, 0);
    EXPECT_EQ(state_.items[headItems + 3].s, "walk0");
    EXPECT_EQ(state_.items[headItems + 4].s, "run1");

    void* back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(state_.readPos, state_.items.size());
    EXPECT_EQ(Names(back), "walk0,run1");
    KxChorData* d = Data(back);
    EXPECT_EQ(d->current, 0);
    EXPECT_EQ(d->entries[1].begin, 0.25);
    EXPECT_EQ(d->entries[1].end, 0.5);
    EXPECT_EQ(d->entries[1].frequency, 2.0);
    EXPECT_EQ(d->entries[1].phase, 0.125);
    EXPECT_EQ(d->entries[1].flags, Data()->entries[1].flags);
    EXPECT_EQ(d->entries[1].kind, 2308);
}

TEST_F(ChoryFile, NamesAbsentOrEmpty) {
    Add();
    Add();
    KxSendMsgA3(list_, KxCHRYM_RENAME, 0, 0, nullptr);
    ASSERT_EQ(KxSendMsg(list_, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    EXPECT_EQ(state_.items[headItems + 3].s, "");
    void* back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Names(back), "<null>,chor1");

    // Without a names array nothing is written for the names, and none come back.
    state_ = FakeStreamState();
    for (int32_t i = 0; i <= Data()->count; i++)
        KxStrFree(Data()->names[i]);
    KxFreeMem(Data()->names);
    Data()->names = nullptr;
    ASSERT_EQ(KxSendMsg(list_, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    EXPECT_EQ(state_.items[headItems + 2].i, 0);
    EXPECT_EQ(state_.items[headItems + 3].kind, 'W');
    back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Data(back)->names, nullptr);
    EXPECT_EQ(Data(back)->count, 2);
    EXPECT_EQ(Names(back), "<null>,<null>");
}

TEST_F(ChoryFile, EmptyList) {
    ASSERT_EQ(KxSendMsg(list_, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    void* back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Data(back)->count, 0);
    EXPECT_EQ(Data(back)->current, -1);
    EXPECT_EQ(Data(back)->entries, nullptr);
}

// Version 7: the first entry ("init") is not stored.
TEST_F(ChoryFile, VersionSevenGainsTheInitEntry) {
    Head(7);
    state_.Word(1); // count
    state_.Word(0); // current
    state_.Word(1); // names present
    state_.Str("jump");
    state_.Word(1); // entries present
    state_.Word(0); // no embedded object
    for (double v : {0.5, 0.75, 2.0, 0.5, 0.25})
        state_.Float(v);
    for (int flag : {1, 1, 0, 1, 0, 1}) // active, periodic, open, show curve, curve active, large curve
        state_.Word(flag);
    void* back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(state_.readPos, state_.items.size());
    KxChorData* d = Data(back);
    ASSERT_EQ(d->count, 2);
    EXPECT_EQ(d->current, 1);
    EXPECT_EQ(Names(back), "init,jump");
    EXPECT_EQ(d->entries[0].begin, 0.0);
    EXPECT_EQ(d->entries[0].end, 1.0);
    EXPECT_EQ(d->entries[0].frequency, 1.0);
    EXPECT_EQ(d->entries[0].weight, 1.0);
    EXPECT_EQ(d->entries[0].flags & KxCHRYF_ACTIVE, KxCHRYF_ACTIVE);
    EXPECT_EQ(d->entries[1].begin, 0.5);
    EXPECT_EQ(d->entries[1].phase, 0.25);
    EXPECT_EQ(d->entries[1].flags, 0x2 | 0x4 | 0x8 | 0x20 | 0x80);
}

// Versions 9 to 14 carry the flags in other forms; below 15 current becomes the last entry.
TEST_F(ChoryFile, OlderFlagForms) {
    struct Case {
        int32_t version;
        int32_t flags;
        int32_t expectedFlags;
    };
    const Case cases[] = {{14, 0x5, 0x5}, {13, 0x5, 0x85}, {12, 0x5, 0x85}, {10, 0x1, 0x81}};
    for (const Case& k : cases) {
        state_ = FakeStreamState();
        Head(k.version);
        state_.Word(2);
        state_.Word(0);
        state_.Word(0);
        state_.Word(1);
        for (int e = 0; e < 2; e++) {
            if (k.version < 12) state_.Word(0);
            for (double v : {0.0, 1.0, 1.0, 1.0, 0.0})
                state_.Float(v);
            if (k.version >= 14)
                state_.Long(k.flags);
            else
                state_.Word(k.flags);
            state_.Long(2308);
        }
        void* back = Load();
        ASSERT_NE(back, nullptr) << k.version;
        EXPECT_EQ(state_.readPos, state_.items.size()) << k.version;
        EXPECT_EQ(Data(back)->current, 1) << k.version;
        EXPECT_EQ(Data(back)->entries[1].flags, k.expectedFlags) << k.version;
        EXPECT_EQ(Data(back)->entries[1].kind, 2308) << k.version;
    }
}

// A bad count is a corrupted file; nothing is allocated for it.
TEST_F(ChoryFile, BadCountIsRefused) {
    struct Case {
        int32_t version;
        int16_t count;
    };
    const Case cases[] = {{15, -1}, {15, -32768}, {7, 32767}, {7, -2}};
    for (const Case& k : cases) {
        state_ = FakeStreamState();
        Head(k.version);
        state_.Word(k.count);
        state_.Word(0);
        state_.Word(0);
        state_.Word(0);
        ReportCapture report;
        EXPECT_EQ(Load(), nullptr) << k.count;
        EXPECT_NE(report.text().find("corrupted"), std::string::npos) << k.count;
    }
}

TEST_F(ChoryFile, CurrentIsClamped) {
    for (int16_t current : {9, -5, 1}) {
        state_ = FakeStreamState();
        Head(15);
        state_.Word(2);
        state_.Word(current);
        state_.Word(0);
        state_.Word(1);
        Entry(0, 1, 1, 1, 0, 0x82, 0);
        Entry(0, 1, 1, 1, 0, 0x82, 0);
        void* back = Load();
        ASSERT_NE(back, nullptr) << current;
        EXPECT_EQ(Data(back)->current, current == 9 ? 1 : (current == -5 ? -1 : 1)) << current;
    }
}

// A cut stream answers 0 and keeps the complete entries.
TEST_F(ChoryFile, TruncatedEntriesKeepWhatWasRead) {
    Add("a");
    Add("b");
    Add("c");
    ASSERT_EQ(KxSendMsg(list_, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    state_.items.resize(state_.items.size() - 10); // into the second entry
    void* target = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxTAG_END);
    extra_.push_back(target);
    state_.readPos = headItems;
    ReportCapture report;
    FakeStreamVersion versions[] = {{int32_t(KxCLID_CHOREOGRAPHY) + 1, 15}, {0, 0}};
    KxTagItem tags[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(file_)},
                        {KxRA_VersionTable, 0, reinterpret_cast<intptr_t>(versions)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(target, KxRM_READ, 0, 0, tags), 0);
    EXPECT_NE(report.text().find("corrupted"), std::string::npos);
    EXPECT_EQ(Data(target)->count, 1);
    EXPECT_EQ(Names(target), "a0");
    EXPECT_EQ(Data(target)->current, 0);
    EXPECT_EQ(Data(target)->names[1], nullptr);
    // The list still works.
    EXPECT_EQ(KxSendMsgA3(target, KxCHRYM_NEWCHOREOGRAPHY, 0, -1, nullptr), 1);
    EXPECT_EQ(Data(target)->count, 2);
}

TEST_F(ChoryFile, DamagedListsAnswerZero) {
    struct Case {
        const char* what;
        std::vector<int> words; // after the head: count, current, names mark, then entries mark
    };
    const Case cases[] = {
        {"no head", {}},
        {"count only", {2}},
        {"no names mark", {2, 0}},
        {"no entries mark", {2, 0, 0}},
        {"entries missing", {2, 0, 0, 0}},
        {"entries cut", {2, 0, 0, 1}},
    };
    for (const Case& k : cases) {
        state_ = FakeStreamState();
        Head(15);
        for (int w : k.words)
            state_.Word(w);
        ReportCapture report;
        EXPECT_EQ(Load(), nullptr) << k.what;
    }
    // Names cut short.
    state_ = FakeStreamState();
    Head(15);
    state_.Word(2);
    state_.Word(0);
    state_.Word(1);
    state_.Str("only");
    ReportCapture report;
    EXPECT_EQ(Load(), nullptr);
}

TEST_F(ChoryFile, NoFileObjectIsRefused) {
    ReportCapture report;
    EXPECT_EQ(KxSendMsg(list_, KxRM_WRITE, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg(list_, KxRM_READ, KxTAG_END), 0);
    EXPECT_NE(report.text().find("without a file object"), std::string::npos);
}

TEST_F(ChoryFile, FailedWriteAnswersZero) {
    Add();
    for (int32_t after : {8, 10, 12, 14}) {
        state_ = FakeStreamState();
        state_.failAfter = after;
        EXPECT_EQ(KxSendMsg(list_, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 0) << after;
    }
}
} // namespace
