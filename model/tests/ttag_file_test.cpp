// Stored form of time-tagged objects: round trips, earlier versions, and damaged or cut streams.
#include <filesystem>
#include <fstream>

#include "kx/kxmath.h"
#include "ttag_fixture.h"

namespace ttagtest {
namespace {

constexpr uint32_t fI = KxTypedTag('I', 'i' << 16 | 'n' << 8 | 't');
constexpr uint32_t fF = KxTypedTag('F', 'f' << 16 | 'l' << 8 | 't');
constexpr uint32_t fC = KxTypedTag('C', 'c' << 16 | 'o' << 8 | 'l');
constexpr uint32_t fD = KxTypedTag('D', 'd' << 16 | 'i' << 8 | 'r');
constexpr uint32_t fP = KxTypedTag('P', 'p' << 16 | 'n' << 8 | 't');
constexpr uint32_t fV = KxTypedTag('V', 'v' << 16 | 'e' << 8 | 'c');
constexpr uint32_t fM = KxTypedTag('M', 'm' << 16 | 'a' << 8 | 't');
constexpr uint32_t fS = KxTypedTag('S', 's' << 16 | 't' << 8 | 'r');
constexpr uint32_t fX = KxTypedTag('X', 'a' << 16 | 'x' << 8 | 's');
constexpr uint32_t fY = KxTypedTag('Y', 'c' << 16 | 's' << 8 | 'y');
constexpr uint32_t fA = KxTypedTag('A', 'p' << 16 | 't' << 8 | 'r');

// Writes a stream by hand through a file object, in the file class's byte order.
class Crafted {
  public:
    explicit Crafted(void* file) : f_(file) {}
    Crafted& l(int32_t v) {
        KxSendMsgA3(f_, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v)));
        return *this;
    }
    Crafted& w(int16_t v) {
        KxSendMsgA3(f_, KxFM_WRITEWORD, 0, 0, reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v)));
        return *this;
    }
    Crafted& d(double v) {
        KxSendMsgA3(f_, KxFM_WRITEFLOAT, 0, 0, &v);
        return *this;
    }
    Crafted& bytes(const void* p, int32_t n) {
        KxSendMsg(f_, KxFM_WRITE, KxFIA_Buffer, p, KxFIA_Size, n, KxTAG_END);
        return *this;
    }
    // Object header of a kxttag object whose time-tag data has that version.
    Crafted& header(int16_t version, const char* name) {
        l(int32_t(KxCLID_TTAG)).l(int32_t(KxCLID_TTAG)).w(version).l(int32_t(KxCLID_MODEL)).w(0).l(0).w(0);
        return bytes(name, int32_t(strlen(name) + 1));
    }

  private:
    void* f_;
};

class TTagFileTest : public TTagTest {
  protected:
    template <class F> void craft(F f) {
        void* file = openFile("wb");
        ASSERT_NE(file, nullptr);
        Crafted c(file);
        f(c);
        KxObjectDelete(file);
    }
    void* loadPlain() {
        void* f = openFile("rb");
        void* o = f ? KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END) : nullptr;
        if (f) KxObjectDelete(f);
        if (o) objects_.push_back(o);
        return o;
    }
};

KxList* listOf(void* o, uint32_t tag) {
    KxList* list = nullptr;
    KxGetAttrs(o, tag, &list, KxTAG_END);
    return list;
}

TEST_F(TTagFileTest, ObjectWithEveryStoredLetterDependentsAndInputsReadsBackEqual) {
    double values[16];
    for (int i = 0; i < 16; i++)
        values[i] = 0.5 * i - 3;
    int marker = 0;
    void* o = make(KxRA_Name, "every", fI, -12, fF, values, fC, values, fD, values, fP, values, fV, values,
                   fM, values, fS, "a string of some length", fX, values, fY, values, fA, &marker);
    ASSERT_NE(o, nullptr);
    KxSetAttrs(o, KxTTA_AnimRecord, 1, KxTAG_END);
    KxSendMsgA3(o, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, reinterpret_cast<KxMsgArgs>(101));
    KxSendMsgA3(o, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, reinterpret_cast<KxMsgArgs>(102));
    auto* inputs = static_cast<KxList*>(KxAllocMem(sizeof(KxList), 0));
    KxNewList(inputs);
    auto* in = static_cast<KxTTagInput*>(KxAllocMem(sizeof(KxTTagInput), KxMEMF_CLEAR));
    *in = {{}, 555, 70517, 2, 3, 2, 1, 1, 900701050, 900701051, nullptr};
    KxAddTail(inputs, in);
    KxSendMsgA3(o, KxTTM_SETTAGVALUE, KxTTA_KeyframeInputs, 0, inputs);
    data(o)->flags |= TTF_INPUTS;
    uint32_t flagsBefore = data(o)->flags;
    ASSERT_TRUE(save(o));

    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(data(back)->flags, flagsBefore & ~TTF_RECORD);
    int32_t i = 0;
    const char* s = nullptr;
    void* a = &marker;
    KxTagItem missingA[] = {{fA, 0, reinterpret_cast<intptr_t>(&a)}, {KxTAG_END, 0, 0}};
    EXPECT_NE(KxGetAttrsA(back, missingA), 0) << "pointer entries are not written";
    EXPECT_EQ(KxGetAttrs(back, fI, &i, fS, &s, KxTAG_END), 0);
    EXPECT_EQ(i, -12);
    EXPECT_STREQ(s, "a string of some length");
    struct Case {
        uint32_t tag;
        int n;
    } cases[] = {{fF, 1}, {fC, 3}, {fD, 3}, {fP, 3}, {fV, 3}, {fX, 6}, {fY, 12}, {fM, 16}};
    for (const Case& c : cases) {
        double got[16] = {};
        EXPECT_EQ(KxGetAttrs(back, c.tag, got, KxTAG_END), 0);
        for (int k = 0; k < c.n; k++)
            EXPECT_EQ(got[k], values[k]) << char(c.tag >> 24);
    }
    auto* e0 = reinterpret_cast<uint8_t*>(
        KxSendMsgA3(o, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(fS))));
    auto* e1 = reinterpret_cast<uint8_t*>(
        KxSendMsgA3(back, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(fS))));
    ASSERT_TRUE(e0 && e1);
    EXPECT_EQ(memcmp(e0 + 4, e1 + 4, 4), 0) << "same slot size";

    KxList* deps = listOf(back, KxTTA_Dependents);
    ASSERT_NE(deps, nullptr);
    ASSERT_EQ(KxNodeCount(deps), 2);
    EXPECT_EQ(reinterpret_cast<KxTTagDependent*>(deps->head)->keyValue, 101);
    EXPECT_EQ(reinterpret_cast<KxTTagDependent*>(deps->head->succ)->keyValue, 102);
    KxList* ins = listOf(back, KxTTA_KeyframeInputs);
    ASSERT_NE(ins, nullptr);
    ASSERT_EQ(KxNodeCount(ins), 1);
    auto* got = reinterpret_cast<KxTTagInput*>(ins->head);
    EXPECT_EQ(memcmp(&got->inputId, &in->inputId, 9 * sizeof(int32_t)), 0);
}

TEST_F(TTagFileTest, ObjectWithoutTagsWritesZeroCountAndSize) {
    void* o = make();
    ASSERT_TRUE(save(o));
    EXPECT_EQ(std::filesystem::file_size(path_), 4u + 4 * 6 + 1 + 4 + 4 + 4 + 2 + 2 + 2)
        << "head of four class levels, then the time-tag data";
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(data(back)->tags, nullptr);
}

TEST_F(TTagFileTest, ReadingKeepsTagsTheStreamDoesNotHold) {
    void* o = make(fI, 1);
    ASSERT_TRUE(save(o));
    void* target = make(fI, 2, fF, nullptr);
    void* f = openFile("rb");
    ASSERT_EQ(KxObjectLoad(target, KxRA_FileObject, f, KxTAG_END), target);
    KxObjectDelete(f);
    int32_t i = 0;
    EXPECT_EQ(KxGetAttrs(target, fI, &i, KxTAG_END), 0);
    EXPECT_EQ(i, 1);
    EXPECT_NE(KxSendMsgA3(target, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(fF))), 0);
}

TEST_F(TTagFileTest, VersionFiveColourOfFourFloatsReadsAsThree) {
    craft([](Crafted& c) {
        c.header(5, "old").l(48).l(int32_t(fC)).d(0.1).d(0.2).d(0.3).d(0.4);
        c.l(0).w(0).w(0).w(0); // flags, no keyframer, no dependents, no inputs
    });
    void* o = loadPlain();
    ASSERT_NE(o, nullptr);
    double col[3] = {};
    EXPECT_EQ(KxGetAttrs(o, fC, col, KxTAG_END), 0);
    EXPECT_EQ(col[0], 0.1);
    EXPECT_EQ(col[1], 0.2);
    EXPECT_EQ(col[2], 0.3);
    EXPECT_TRUE(data(o)->flags & TTF_TIMELINEARMED);
}

TEST_F(TTagFileTest, VersionTenInputMovesUpOneChoreographyAndTranslatesItsTag) {
    craft([](Crafted& c) {
        c.header(10, "in").l(1).l(0).l(0).w(0).w(0); // no entries, flags 0, no keyframer, no dependents
        c.w(1).w(1).l(77).l(70005).l(-1).l(2).l(2).l(0).w(0);
    });
    void* o = loadPlain();
    ASSERT_NE(o, nullptr);
    KxList* ins = listOf(o, KxTTA_KeyframeInputs);
    ASSERT_NE(ins, nullptr);
    ASSERT_EQ(KxNodeCount(ins), 1);
    auto* in = reinterpret_cast<KxTTagInput*>(ins->head);
    EXPECT_EQ(in->chor, 3);
    EXPECT_EQ(in->inputTag, 70505);
    EXPECT_EQ(in->inputId, 77);
    EXPECT_TRUE(data(o)->flags & TTF_INPUTS);
}

TEST_F(TTagFileTest, VersionOneArmsTheTimelineAndHasNoReferenceSections) {
    craft([](Crafted& c) {
        c.header(1, "v1").l(0).l(int32_t(TTF_RECONSTRUCTQUEUED | TTF_SCRIPTRUNNING)).w(0);
    });
    void* o = loadPlain();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(data(o)->flags, TTF_RECORDSELECTED | TTF_TIMELINEARMED);
}

TEST_F(TTagFileTest, DuplicateStoredDependentsReadAsOne) {
    craft([](Crafted& c) {
        c.header(13, "dups").l(0).l(0).l(0).w(0);
        c.w(1).l(int32_t(KxTTA_UniqueId)).l(9).l(0).w(1).l(int32_t(KxTTA_UniqueId)).l(9).l(0).w(0).w(0);
    });
    void* o = loadPlain();
    ASSERT_NE(o, nullptr);
    KxList* deps = listOf(o, KxTTA_Dependents);
    ASSERT_NE(deps, nullptr);
    EXPECT_EQ(KxNodeCount(deps), 1);
    EXPECT_TRUE(sawError("Removed 1 duplicates from dups"));
}

// Damaged entries stop the entries with the corrupted-file report and never write past the scratch block.
TEST_F(TTagFileTest, DamagedEntriesAreReportedAndNotOverrun) {
    struct Case {
        const char* what;
        int32_t count, blockSize, id, slot;
    } cases[] = {
        {"string longer than the block", 2, 16, int32_t(fS), 1 << 30},
        {"string slot not a multiple of 8", 2, 64, int32_t(fS), 12},
        {"more entries than the block holds", 50, 16, int32_t(fM), 0},
        {"unknown letter", 2, 64, int32_t(KxTypedTag('Q', 1)), 0},
    };
    for (const Case& k : cases) {
        seen().errors.clear();
        craft([&](Crafted& c) {
            c.header(13, "bad").l(k.count).l(k.blockSize);
            for (int i = 0; i < 40; i++) // room for several matrices' worth of values
                c.l(k.id).l(k.slot).d(1).d(2);
        });
        void* f = openFile("rb");
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        if (o) KxObjectDelete(o);
        EXPECT_TRUE(sawError("Corrupted file")) << k.what;
    }
}

TEST_F(TTagFileTest, HugeBlockSizeIsRefused) {
    craft([](Crafted& c) { c.header(13, "huge").l(2).l(0x7FFFFFF0).l(int32_t(fI)).l(1); });
    EXPECT_EQ(loadPlain(), nullptr);
    EXPECT_TRUE(sawError("Corrupted file"));
}

// Every cut of a full stream answers null; nothing is read beyond what is there.
TEST_F(TTagFileTest, CutStreamsAnswerNull) {
    double v[16] = {1, 2, 3};
    void* o = make(fI, 3, fS, "cut me", fM, v, fC, v);
    KxSendMsgA3(o, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, reinterpret_cast<KxMsgArgs>(5));
    ASSERT_TRUE(save(o));
    std::ifstream in(path_, std::ios::binary);
    std::string full((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    for (size_t cut = 0; cut < full.size(); cut++) {
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(full.data(), std::streamsize(cut));
        }
        void* f = openFile("rb");
        void* got = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        EXPECT_EQ(got, nullptr) << "cut at " << cut;
        if (got) KxObjectDelete(got);
    }
}

TEST_F(TTagFileTest, OldIdsAreTranslated) {
    struct Case {
        uint32_t stored, now;
    } cases[] = {{70000, 70000},
                 {70001, 70501},
                 {70025, 70525},
                 {70026, 70026},
                 {70200, 70700},
                 {KxTypedTag('I', 70205), KxTTA_Owner},
                 {KxTypedTag('I', 70703), KxTTA_Owner},
                 {KxTypedTag('I', 70204), KxTTA_UniqueId},
                 {KxTypedTag('I', 70707), KxTTA_KeyframeInputs},
                 {KxTypedTag('S', 70208), KxTTA_Script},
                 {KxTypedTag('F', 70208), KxTypedTag('F', 70208)}};
    for (const Case& c : cases)
        EXPECT_EQ(KxTTagConvertOldId(c.stored), c.now) << c.stored;
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

TEST_F(TTagFileTest, KeyframerIsWrittenAndReadWithItsObject) {
    void* o = make(fI, 4);
    auto* kf = reinterpret_cast<void*>(KxSendMsgA3(o, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr));
    ASSERT_NE(kf, nullptr);
    ASSERT_TRUE(save(o));
    void* back = load();
    ASSERT_NE(back, nullptr);
    void* kfBack = nullptr;
    KxGetAttrs(back, KxTTA_Keyframer, &kfBack, KxTAG_END);
    ASSERT_NE(kfBack, nullptr);
    EXPECT_NE(kfBack, kf);
    EXPECT_TRUE(KxObjectIsOfKind(kfBack, KxCLID_KEYFRAME2));
    void* user = nullptr;
    KxGetAttrs(kfBack, KxKFRMA_UserObject, &user, KxTAG_END);
    EXPECT_EQ(user, back);
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

// A stream cut inside the entries: the entries before the cut stay and the failure is reported.
TEST_F(TTagFileTest, CutStreamLeavesTheEntriesReadAndReports) {
    craft([](Crafted& c) { c.header(13, "cut").l(3).l(40).l(int32_t(fI)).l(17).l(int32_t(fF)); });
    void* target = make();
    void* f = openFile("rb");
    EXPECT_EQ(KxObjectLoad(target, KxRA_FileObject, f, KxTAG_END), nullptr);
    KxObjectDelete(f);
    int32_t i = 0;
    EXPECT_EQ(KxGetAttrs(target, fI, &i, KxTAG_END), 0);
    EXPECT_EQ(i, 17);
    EXPECT_TRUE(sawError("Cannot read the time tags of cut"));
}

TEST_F(TTagFileTest, FailedWriteAnswersZero) {
    void* o = make(fI, 1);
    ASSERT_TRUE(save(o));
    void* f = openFile("rb"); // writes to it fail
    EXPECT_EQ(KxSendMsg(o, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 0);
    KxObjectDelete(f);
    EXPECT_EQ(KxSendMsg(o, KxRM_WRITE, KxTAG_END), 0) << "no stream";
    EXPECT_EQ(KxSendMsg(o, KxRM_READ, KxTAG_END), 0) << "no stream";
}

} // namespace
} // namespace ttagtest
