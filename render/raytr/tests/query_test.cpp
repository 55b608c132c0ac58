// Engine services: version check, library lookup, scaling, evaluation object, temporary files.
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "frengtest.h"

namespace {

class QueryTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        KxGetAttrs(e_, KxFRA_RayTracer, &tracer_, KxTAG_END);
    }
    int64_t send(uint32_t m, int64_t p1 = 0, int64_t p2 = 0, KxMsgArgs args = nullptr) {
        return KxSendMsgA3(e_, m, p1, p2, args);
    }
    void* e_ = nullptr;
    void* tracer_ = nullptr;
};

TEST_F(QueryTest, VersionCheck) {
    struct Case {
        int32_t major, minor;
        int64_t answer;
    };
    const Case cases[] = {{8, 7, 1}, {9, 1, 1}, {9, 2, 0}, {10, 0, 0}, {9, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(send(KxFRM_CHECKVERSION, c.major, 0, KxArgWord(c.minor)), c.answer) << c.major << "." << c.minor;
}

TEST_F(QueryTest, FindLibraryInBothLists) {
    for (uint32_t clid : {KxCLID_FRMATBASE, KxCLID_POSTPROCESSOR, KxCLID_FRDYNAMICCHANNEL})
        EXPECT_NE(send(KxFRM_FINDLIBRARY, 0, 0, KxArgWord(clid)), 0) << clid;
    EXPECT_EQ(send(KxFRM_FINDLIBRARY, 0, 0, KxArgWord(900999)), 0);
}

TEST_F(QueryTest, ScalingIsTheProductOverTheSystems) {
    recAnswers[{tracer_, KxREA_HorizontalScaling}] = std::bit_cast<int64_t>(0.5);
    double h = 0, v = 0;
    EXPECT_EQ(send(KxFRM_GETSCALING, reinterpret_cast<intptr_t>(&h), 0, &v), 1);
    EXPECT_EQ(h, 0.5);
    EXPECT_EQ(v, 1.0);
}

TEST_F(QueryTest, EvalObjectNeedsAnUpToDateEngine) {
    EXPECT_EQ(send(KxFRM_SETEVALOBJ, 0, 0, KxArgWord(1)), 0) << "no world";
    send(KxFRM_BEGINWORLD);
    send(KxFRM_ENDWORLD);
    KxSetAttrs(e_, KxFRA_Recursions, 4, KxTAG_END);
    EXPECT_EQ(send(KxFRM_GETEVALOBJ), 0) << "a change flag is set";
}

TEST_F(QueryTest, TemporaryFilesStayInTheTempFolder) {
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE), 1);
    auto dir = std::filesystem::temp_directory_path() / "kxraytr_query_test";
    std::filesystem::create_directories(dir);
    auto victim = dir / "keep.txt";
    std::ofstream(victim) << "data";
    std::string path = victim.string();
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE, 0, 0, path.data()), 1);
    EXPECT_TRUE(std::filesystem::exists(victim)) << "a path outside the temp folder is not removed";
    std::string up = "../../" + victim.filename().string();
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE, 0, 0, up.data()), 1);
    EXPECT_EQ(send(KxFRM_REMOVETEMPFILE, 0, 0, const_cast<char*>("..")), 1);
    std::filesystem::remove_all(dir);
}

TEST_F(QueryTest, ForwardedQueriesReachTheRayTracer) {
    EXPECT_EQ(send(KxFRM_EVALPARAMCALLBACK, 3, 0, nullptr), 1);
    auto got = recorded(147017);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].obj, tracer_);
    EXPECT_EQ(got[0].p1, 3);
}
} // namespace
