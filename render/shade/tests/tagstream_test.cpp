// The tag stream: value kinds, edge cases, bounds on counts, and a material written and read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz/kxmemstream.h"
#include "../fuzz/kxtaglistio.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
struct TagStream : ShadeTest {
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterRMatPropEvaluateMapCoordinatesClass(app_), 1);
        file_ = kxMemStreamCreate(&state_);
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override {
        KxObjectDelete(file_);
        ShadeTest::TearDown();
    }
    int64_t typed(uint32_t method, int64_t p2, void* args) {
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, method, reinterpret_cast<intptr_t>(file_), p2, args);
    }
    int64_t readTag(uint32_t method, KxTagItem* item) {
        return typed(method, reinterpret_cast<intptr_t>(&arena_.alloc), item);
    }
    int64_t readId() {
        int64_t id = 0;
        EXPECT_EQ(KxReadLong(file_, &id), 1);
        return id;
    }
    KxMemStream state_;
    void* file_ = nullptr;
    KxArena arena_;
};

TEST_F(TagStream, ScalarKindsRoundTrip) {
    KxTagItem byte{1001, 0, 200}, boolean{1002, 0, 7}, wide{1003, 0, int64_t(0x123456789)}, str{1004, 0, 0},
        name{1005, 0, reinterpret_cast<intptr_t>("dir/tex.png")};
    double v[4] = {1.5, -2, 3, 4};
    KxTagItem flt{1006, 0, reinterpret_cast<intptr_t>(v)}, vec{1007, 0, reinterpret_cast<intptr_t>(v)},
        v4{1008, 0, reinterpret_cast<intptr_t>(v)};
    ASSERT_EQ(typed(KxFRBOCM_WRITEBYTETAG, 0, &byte), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITEBOOLEANTAG, 0, &boolean), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITELONGTAG, 0, &wide), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITESTRINGTAG, 0, &str), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITEFILENAMETAG, 0, &name), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITEFLOATTAG, 0, &flt), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITEVECTORTAG, 0, &vec), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITEVECTOR4TAG, 0, &v4), 1);
    KxTagItem in{};
    EXPECT_EQ(readId(), 1001);
    ASSERT_EQ(readTag(KxFRBOCM_READBYTETAG, &in), 1);
    EXPECT_EQ(in.value, -56);
    EXPECT_EQ(readId(), 1002);
    ASSERT_EQ(readTag(KxFRBOCM_READBOOLEANTAG, &in), 1);
    EXPECT_EQ(in.value, 1);
    EXPECT_EQ(readId(), 1003);
    ASSERT_EQ(readTag(KxFRBOCM_READLONGTAG, &in), 1);
    EXPECT_EQ(in.value, int64_t(int32_t(0x23456789)));
    EXPECT_EQ(readId(), 1004);
    ASSERT_EQ(readTag(KxFRBOCM_READSTRINGTAG, &in), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(in.value), "");
    EXPECT_EQ(readId(), 1005);
    ASSERT_EQ(readTag(KxFRBOCM_READFILENAMETAG, &in), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(in.value), "dir/tex.png");
    EXPECT_EQ(readId(), 1006);
    ASSERT_EQ(readTag(KxFRBOCM_READFLOATTAG, &in), 1);
    EXPECT_EQ(reinterpret_cast<double*>(in.value)[0], 1.5);
    EXPECT_EQ(readId(), 1007);
    ASSERT_EQ(readTag(KxFRBOCM_READVECTORTAG, &in), 1);
    EXPECT_EQ(reinterpret_cast<double*>(in.value)[2], 3.0);
    EXPECT_EQ(readId(), 1008);
    ASSERT_EQ(readTag(KxFRBOCM_READVECTOR4TAG, &in), 1);
    EXPECT_EQ(reinterpret_cast<double*>(in.value)[3], 4.0);
    EXPECT_EQ(state_.pos, state_.bytes.size());
}

TEST_F(TagStream, ArraysAndNulls) {
    int32_t longs[3] = {7, -8, 9};
    const char* strs[2] = {"a", nullptr};
    KxTagItem nullLongs{2001, 0, 0}, nullStrs{2002, 0, 0}, l{2003, 0, reinterpret_cast<intptr_t>(longs)},
        s{2004, 0, reinterpret_cast<intptr_t>(strs)};
    ASSERT_EQ(typed(KxFRBOCM_WRITELONGARRAYTAG, 3, &nullLongs), 1);
    EXPECT_TRUE(state_.bytes.empty()); // a null array writes nothing
    ASSERT_EQ(typed(KxFRBOCM_WRITESTRINGARRAYTAG, 2, &nullStrs), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITELONGARRAYTAG, 3, &l), 1);
    ASSERT_EQ(typed(KxFRBOCM_WRITESTRINGARRAYTAG, 2, &s), 1);
    KxTagItem in{};
    EXPECT_EQ(readId(), 2002);
    in.value = 1;
    ASSERT_EQ(readTag(KxFRBOCM_READSTRINGARRAYTAG, &in), 1);
    EXPECT_EQ(in.value, 0);
    EXPECT_EQ(readId(), 2003);
    ASSERT_EQ(readTag(KxFRBOCM_READLONGARRAYTAG, &in), 1);
    EXPECT_EQ(reinterpret_cast<int32_t*>(in.value)[1], -8);
    EXPECT_EQ(readId(), 2004);
    ASSERT_EQ(readTag(KxFRBOCM_READSTRINGARRAYTAG, &in), 1);
    EXPECT_STREQ(reinterpret_cast<char**>(in.value)[0], "a");
    EXPECT_STREQ(reinterpret_cast<char**>(in.value)[1], "");
}

TEST_F(TagStream, BadCountsFailBeforeAllocating) {
    struct Case {
        uint32_t method;
        int32_t count;
    } cases[] = {{KxFRBOCM_READLONGARRAYTAG, -1},   {KxFRBOCM_READFLOATARRAYTAG, 0x7FFFFFFF},
                 {KxFRBOCM_READSTRINGTAG, -5},      {KxFRBOCM_READSTRINGARRAYTAG, 0x40000000},
                 {KxFRBOCM_READBYTEARRAYTAG, -100}, {KxFRBOCM_READVECTORARRAYTAG, 1 << 21}};
    for (const Case& c : cases) {
        state_ = KxMemStream();
        KxSendMsgA3(file_, KxFM_WRITELONG, 0, 0, KxArgWord(c.count));
        size_t blocks = arena_.blocks.size();
        ReportCapture report;
        KxTagItem in{9, 0, 0};
        EXPECT_EQ(readTag(c.method, &in), 0) << c.method;
        EXPECT_EQ(arena_.blocks.size(), blocks);
        EXPECT_NE(report.text().find("Bad count"), std::string::npos);
    }
}

TEST_F(TagStream, UnknownTagIsReported) {
    ReportCapture report;
    KxTagItem item{123456, 0, 0};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRMAT, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(file_), 0, &item),
              1);
    EXPECT_TRUE(state_.bytes.empty());
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRMAT, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file_), 0, &item),
              0);
    EXPECT_NE(report.text().find("Unknown tag 123456"), std::string::npos);
}

// A material of two levels written as a scene, read back and evaluated: the same values, and every
// shorter or corrupted stream fails cleanly.
void writeScene(void* file) {
    KxVECTOR locals[2] = {{1, 2, 3}, {4, 5, 6}};
    KxTagItem mat[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("m")},
                       {KxFRMATA_LocalVarCount, 0, 2},
                       {KxFRMATA_LocalVarValues, 0, reinterpret_cast<intptr_t>(locals)},
                       {KxTAG_END, 0, 0}};
    ASSERT_TRUE(kxWriteSceneObject(file, KxCLID_FRMAT, 0, mat));
    uint32_t phases[1] = {KxCLID_PHASESURFACE};
    KxTagItem lev[] = {{KxRMPLEVA_PhaseCount, 0, 1},
                       {KxRMPLEVA_Phases, 0, reinterpret_cast<intptr_t>(phases)},
                       {KxRMPLEVA_LocalCnt, 0, 0},
                       {KxTAG_END, 0, 0}};
    ASSERT_TRUE(kxWriteSceneObject(file, KxCLID_RMPLEVEL, 0, lev));
    ShadeTest::NodeTags t;
    double k[3] = {2, 2, 2}, c[3] = {0.5, 0, 1};
    ShadeTest::nodeTags(t, {1, KxCLID_TEMPCHANNEL, "Temp", 0}, {{0, KxCLID_VECTORCHANNEL, nullptr, -1}},
                        {{KxRMPLINA_K, 0, reinterpret_cast<intptr_t>(k)},
                         {KxRMPLINA_C, 0, reinterpret_cast<intptr_t>(c)},
                         {KxRMPA_Operation, 0, 1}});
    ASSERT_TRUE(kxWriteSceneObject(file, KxCLID_RMPLINEAR, 1, t.tags.data()));
    ShadeTest::NodeTags n;
    double value = 0.25;
    ShadeTest::nodeTags(n, {1, KxCLID_NORMALCHANNEL, "Normal", 0, 2}, {},
                        {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&value)}});
    ASSERT_TRUE(kxWriteSceneObject(file, KxCLID_RMPCON, 1, n.tags.data()));
    // Evaluated outside any mapping, the map coordinate node leaves Temp as it is.
    ShadeTest::NodeTags ev;
    ShadeTest::nodeTags(ev, {1, KxCLID_TEMPCHANNEL, "Temp", 0}, {{0, KxCLID_VECTORCHANNEL, nullptr, -1}}, {});
    ASSERT_TRUE(kxWriteSceneObject(file, KxCLID_RMPEVALMAPCOORDS, 1, ev.tags.data()));
    KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(0));
}

std::vector<double> evaluateScene(ShadeTest* t, void* material) {
    void* s = t->sample();
    char* text = nullptr;
    EXPECT_EQ(ShadeTest::link(material, s, &text), 1);
    ShadeTest::at(s, KxCLID_TEMPCHANNEL)[0] = 1;
    ShadeTest::evaluate(material, t->surfacePhase_, s);
    const double* temp = ShadeTest::at(s, KxCLID_TEMPCHANNEL);
    const double* normal = ShadeTest::at(s, KxCLID_NORMALCHANNEL);
    return {temp[0], temp[1], temp[2], normal[0], normal[1], normal[2]};
}

TEST_F(TagStream, MaterialSceneRoundTrip) {
    writeScene(file_);
    // KX_FUZZ_CORPUS=<folder> refreshes the fuzz target's seed from this writer.
    if (const char* dir = getenv("KX_FUZZ_CORPUS")) {
        std::string path = std::string(dir) + "/scene-two-levels";
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fwrite(state_.bytes.data(), 1, state_.bytes.size(), f);
            fclose(f);
        }
    }
    void* material = kxReadScene(file_, &arena_);
    ASSERT_NE(material, nullptr);
    keep(material);
    std::vector<double> values = evaluateScene(this, material);
    // Temp = old + (2 * local 1 + c) with local 1 = (4, 5, 6); the constant writes Normal.y.
    EXPECT_EQ(values, (std::vector<double>{1 + 8.5, 10, 13, 0, 0.25, 0}));
}

TEST_F(TagStream, TruncatedOrCorruptedScenesFailCleanly) {
    writeScene(file_);
    std::vector<uint8_t> good = state_.bytes;
    ReportCapture report;
    for (size_t cut = 0; cut < good.size(); cut++) {
        state_.bytes.assign(good.begin(), good.begin() + long(cut));
        state_.pos = 0;
        KxArena arena;
        EXPECT_EQ(kxReadScene(file_, &arena), nullptr) << cut;
    }
    for (size_t at = 0; at < good.size(); at += 3) {
        state_.bytes = good;
        state_.bytes[at] ^= 0x80;
        state_.pos = 0;
        KxArena arena;
        if (void* m = kxReadScene(file_, &arena)) KxObjectDelete(m);
    }
    EXPECT_NE(report.text().find("Unknown tag"), std::string::npos);
}
} // namespace
