// Extruded polygon and rounded cube tags through an in-memory stream: read back they convert alike,
// every cut of the stream fails or loses whole tags, and a count above the points read stays bounded.
#include <string>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxshapeshellids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

const KxVECTOR stOrigin{0, 0, 0}, stX{2, 0, 0}, stY{0, 1, 0}, stZ{0, 0, 1.5}, stUp{0, 0, 1};
const KxVECTOR stSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const double stRadius = 0.2;

struct StRow {
    const char* name;
    uint32_t clid;
    std::vector<KxTagItem> tags;
    std::vector<uint32_t> required;
};

std::vector<StRow> stRows() {
    auto a = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    return {
        {"extruded square",
         KxCLID_CEXTPS,
         {{KxCEXTPSA_Count, 0, 4},
          {KxCEXTPSA_Points, 0, a(stSquare)},
          {KxCEXTPSA_Direction, 0, a(&stUp)},
          {KxCEXTPSA_Infinite, 0, 0},
          {KxCEXTPSA_BottomCap, 0, 1},
          {KxCEXTPSA_TopCap, 0, 1},
          {KxCEXTPSA_Volume, 0, 1},
          {KxTAG_END, 0, 0}},
         {KxCEXTPSA_Points, KxCEXTPSA_Count, KxCEXTPSA_Direction}},
        {"rounded cube",
         KxCLID_CROUNDEDCUBE,
         {{KxCRCUBEA_P, 0, a(&stOrigin)},
          {KxCRCUBEA_A, 0, a(&stX)},
          {KxCRCUBEA_B, 0, a(&stY)},
          {KxCRCUBEA_C, 0, a(&stZ)},
          {KxCRCUBEA_Radius, 0, a(&stRadius)},
          {KxCRCUBEA_OpenBottom, 0, 1},
          {KxCRCUBEA_OpenTop, 0, 0},
          {KxCRCUBEA_Volume, 0, 1},
          {KxCRCUBEA_Infinite, 0, 0},
          {KxTAG_END, 0, 0}},
         {KxCRCUBEA_P, KxCRCUBEA_A, KxCRCUBEA_B, KxCRCUBEA_C}},
    };
}

class ConvSolidTagsTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCExtrudedPolygonSurfaceClass(app_), 1);
        ASSERT_EQ(KxRegisterCRoundedCubeClass(app_), 1);
    }
    static std::string written(uint32_t clid, std::vector<KxTagItem>& tags) {
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        EXPECT_NE(stream, nullptr);
        EXPECT_TRUE(surfTestWriteTags(clid, stream, tags.data()));
        KxObjectDelete(stream);
        return st.bytes;
    }
    // Reads the bytes into the arena; false when a tag cannot be read.
    bool readBack(uint32_t clid, const std::string& bytes, std::vector<KxTagItem>* out) {
        SurfTestStreamState st;
        st.bytes = bytes;
        void* stream = surfTestStream(&st);
        bool ok = surfTestReadTags(clid, stream, &st, &arena_.alloc, out);
        KxObjectDelete(stream);
        return ok;
    }
    static std::string converted(uint32_t clid, KxTagItem* tags, int64_t* result) {
        RecRender rec;
        rec.forwardCompounds(false);
        rec.kind(KxCRECA_P, RecTagKind::Vector);
        rec.kind(KxSCYLA_R, RecTagKind::Float);
        *result = KxSendClassMsgA3(clid, KxRM_CREATE, reinterpret_cast<intptr_t>(rec.obj()), 0, tags);
        std::string s = rec.stream();
        for (const RecMsg* m : rec.of(KxFRM_CREATECOMPOUND)) {
            KxVECTOR p = m->vec(KxCRECA_P);
            s += " " + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
        }
        for (const RecMsg* m : rec.of(KxFRM_BEGINSURFACE))
            s += " r" + std::to_string(m->dbl(KxSCYLA_R));
        return s;
    }
};

} // namespace

TEST_F(ConvSolidTagsTest, TagsReadBackConvertAlike) {
    for (StRow& r : stRows()) {
        std::string bytes = written(r.clid, r.tags);
        std::vector<KxTagItem> back;
        ASSERT_TRUE(readBack(r.clid, bytes, &back)) << r.name;
        ASSERT_EQ(back.size(), r.tags.size()) << r.name;
        for (size_t i = 0; i < back.size(); i++)
            EXPECT_EQ(back[i].tag, r.tags[i].tag) << r.name;
        int64_t direct = 0, read = 0;
        std::string want = converted(r.clid, r.tags.data(), &direct);
        EXPECT_EQ(converted(r.clid, back.data(), &read), want) << r.name;
        EXPECT_EQ(direct, 1) << r.name;
        EXPECT_EQ(read, 1) << r.name;
        EXPECT_EQ(written(r.clid, back), bytes) << r.name << ": written again, the same bytes";
    }
}

// A stream cut inside a tag fails to read; cut between tags it reads the whole tags before the cut, and a
// converter missing a required tag then answers 0 naming it.
TEST_F(ConvSolidTagsTest, CutStreamsFailOrLoseWholeTags) {
    for (StRow& r : stRows()) {
        std::vector<size_t> ends;
        std::string bytes;
        for (size_t i = 0; i + 1 < r.tags.size(); i++) {
            std::vector<KxTagItem> one{r.tags[i], {KxTAG_END, 0, 0}};
            // The point array takes its count from the whole list.
            SurfTestStreamState st;
            void* stream = surfTestStream(&st);
            ASSERT_NE(KxSendClassMsgA3(r.clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(stream),
                                       reinterpret_cast<intptr_t>(r.tags.data()), &one[0]),
                      0);
            KxObjectDelete(stream);
            bytes += st.bytes;
            ends.push_back(bytes.size());
        }
        ASSERT_EQ(bytes, written(r.clid, r.tags));
        size_t whole = 0;
        for (size_t n = 0; n < bytes.size(); n++) {
            while (whole < ends.size() && ends[whole] <= n)
                whole++;
            bool boundary = n == 0 || (whole > 0 && ends[whole - 1] == n);
            std::vector<KxTagItem> back;
            reports_.clear();
            bool ok = readBack(r.clid, bytes.substr(0, n), &back);
            EXPECT_EQ(ok, boundary) << r.name << " cut at " << n;
            if (!ok) {
                // Once its id is read, the class reports the tag it could not read.
                size_t start = whole > 0 ? ends[whole - 1] : 0;
                if (n - start >= 4) {
                    EXPECT_TRUE(reported("cut short")) << r.name << " cut at " << n;
                }
                continue;
            }
            ASSERT_EQ(back.size(), whole + 1) << r.name << " cut at " << n;
            bool complete = true;
            for (uint32_t t : r.required)
                complete = complete && KxTagFind(t, back.data()) != nullptr;
            int64_t result = -1;
            converted(r.clid, back.data(), &result);
            EXPECT_EQ(result, complete ? 1 : 0) << r.name << " cut at " << n;
            if (!complete) {
                EXPECT_TRUE(reported("missing")) << r.name << " cut at " << n;
            }
        }
    }
}

// A count tag above the points of the stream converts only the points read, and writes only those again:
// the extruded polygon and the polygon converter that makes its caps.
TEST_F(ConvSolidTagsTest, CountAboveThePointsReadIsBounded) {
    ASSERT_EQ(KxRegisterCPolygonClass(app_), 1);
    auto a = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    struct Row {
        uint32_t clid, countTag, pointsTag;
        std::vector<KxTagItem> tags;
    } rows[] = {
        {KxCLID_CEXTPS, KxCEXTPSA_Count, KxCEXTPSA_Points, stRows()[0].tags},
        {KxCLID_CPOLYGON,
         KxCPOLYA_Count,
         KxCPOLYA_Points,
         {{KxCPOLYA_Count, 0, 4},
          {KxCPOLYA_Points, 0, a(stSquare)},
          {KxCPOLYA_OneSided, 0, 1},
          {KxTAG_END, 0, 0}}},
    };
    for (Row& r : rows) {
        std::vector<KxTagItem> big{{r.countTag, 0, 100000}, {KxTAG_END, 0, 0}};
        std::string bytes = written(r.clid, big) + written(r.clid, r.tags);
        std::vector<KxTagItem> back;
        ASSERT_TRUE(readBack(r.clid, bytes, &back)) << r.clid;
        ASSERT_EQ(KxTagVal(back.data(), r.countTag, 0), 100000);
        int64_t direct = 0, read = 0;
        std::string want = converted(r.clid, r.tags.data(), &direct);
        EXPECT_EQ(converted(r.clid, back.data(), &read), want) << r.clid;
        EXPECT_EQ(read, 1) << r.clid;
        std::vector<KxTagItem> again;
        ASSERT_TRUE(readBack(r.clid, written(r.clid, back), &again)) << r.clid;
        const auto* pts = reinterpret_cast<const KxVECTOR*>(KxTagVal(again.data(), r.pointsTag, 0));
        ASSERT_NE(pts, nullptr);
        EXPECT_EQ(pts[3].y, 1.0) << r.clid;
        EXPECT_NE(pts[4].x, pts[4].x) << r.clid << ": the four points read, then the end mark";
    }
}

TEST_F(ConvSolidTagsTest, StreamPointCountOutOfRangeFails) {
    for (int32_t count : {-1, (1 << 20) + 1}) {
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        KxSendMsgA3(stream, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(KxCEXTPSA_Points)));
        KxSendMsgA3(stream, KxFM_WRITELONG, 0, 0, KxArgWord(count));
        KxObjectDelete(stream);
        std::vector<KxTagItem> back;
        reports_.clear();
        EXPECT_FALSE(readBack(KxCLID_CEXTPS, st.bytes, &back)) << count;
        EXPECT_TRUE(reported("out of range")) << count;
    }
}

// A negative count converts nothing (refused) and writes the points as none, so that the stream reads back.
TEST_F(ConvSolidTagsTest, NegativeCountWritesNoPoints) {
    std::vector<KxTagItem> tags = stRows()[0].tags;
    tags[0].value = -5;
    std::vector<KxTagItem> back;
    ASSERT_TRUE(readBack(KxCLID_CEXTPS, written(KxCLID_CEXTPS, tags), &back));
    int64_t result = -1;
    EXPECT_EQ(converted(KxCLID_CEXTPS, back.data(), &result), "");
    EXPECT_EQ(result, 0);
    const auto* pts = reinterpret_cast<const KxVECTOR*>(KxTagVal(back.data(), KxCEXTPSA_Points, 0));
    ASSERT_NE(pts, nullptr);
    EXPECT_NE(pts[0].x, pts[0].x) << "only the end mark";
}
