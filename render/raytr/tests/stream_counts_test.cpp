// Point arrays read from a tag stream bound the count tags of the same list: a count above the points
// the stream held is limited to them when the object is made and when its tags are written again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxshapeshellids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

const KxVECTOR scSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

struct ScCase {
    const char* name;
    uint32_t clid;
    uint32_t pointsTag, countTag;
    std::vector<KxTagItem> extra;
    bool converter;
};

class StreamCountsTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterVolume2DLineClass(app_), 1);
        ASSERT_EQ(KxRegisterCPolygonClass(app_), 1);
        ASSERT_EQ(KxRegisterCPolymidClass(app_), 1);
    }
};

} // namespace

TEST_F(StreamCountsTest, CountAboveThePointsReadIsLimited) {
    const KxVECTOR top{0.5, 0.5, 1};
    const ScCase cases[] = {
        {"2D line", KxCLID_VOL2DLINE, KxV2LA_Points, KxV2LA_Count, {{KxV2LA_Orientation, 0, 1}}, false},
        {"polygon", KxCLID_CPOLYGON, KxCPOLYA_Points, KxCPOLYA_Count, {}, true},
        {"pyramid volume",
         KxCLID_VOLPOLYMID,
         KxVPMA_Points,
         KxVPMA_Count,
         {{KxVPMA_Top, 0, reinterpret_cast<intptr_t>(&top)}},
         false},
        {"polymid",
         KxCLID_CPOLYMID,
         KxCPMA_Points,
         KxCPMA_Count,
         {{KxCPMA_Top, 0, reinterpret_cast<intptr_t>(&top)}},
         true},
    };
    for (const ScCase& c : cases) {
        std::vector<KxTagItem> tags{{c.pointsTag, 0, reinterpret_cast<intptr_t>(scSquare)},
                                    {c.countTag, 0, 4}};
        tags.insert(tags.end(), c.extra.begin(), c.extra.end());
        tags.push_back({KxTAG_END, 0, 0});
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, tags.data())) << c.name;
        KxTagItem big[] = {{c.countTag, 0, 400}, {KxTAG_END, 0, 0}};
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, big)) << c.name;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, &arena_.alloc, &back)) << c.name;
        KxObjectDelete(stream);
        // The later count wins in a tag list; move it to the front so that it is the one found.
        std::rotate(back.begin(), back.end() - 2, back.end() - 1);
        ASSERT_EQ(back[0].value, 400);
        if (c.converter) {
            RecRender direct, read;
            EXPECT_EQ(KxSendClassMsgA3(c.clid, KxRM_CREATE, reinterpret_cast<intptr_t>(direct.obj()), 0,
                                       tags.data()),
                      1);
            EXPECT_EQ(
                KxSendClassMsgA3(c.clid, KxRM_CREATE, reinterpret_cast<intptr_t>(read.obj()), 0, back.data()),
                1);
            EXPECT_EQ(read.stream(), direct.stream()) << c.name;
        } else {
            void* direct = keep(KxObjectCreateA(c.clid, tags.data()));
            void* read = KxAltObjectCreateA(c.clid, &arena_.alloc, back.data());
            ASSERT_NE(read, nullptr) << c.name;
            for (KxVECTOR p : {KxVECTOR{0.5, 0.5, 0.5}, KxVECTOR{0.2, 0.9, 0.1}, KxVECTOR{1.5, 0.5, 0.2}})
                EXPECT_EQ(KxSendMsgA3(read, KxFROM_ISINSIDE, 0, 0, &p),
                          KxSendMsgA3(direct, KxFROM_ISINSIDE, 0, 0, &p))
                    << c.name;
        }
        // Written again, the array holds the four points read.
        SurfTestStreamState again;
        void* s2 = surfTestStream(&again);
        ASSERT_TRUE(surfTestWriteTags(c.clid, s2, back.data())) << c.name;
        KxObjectDelete(s2);
        size_t at = again.bytes.find(std::string(reinterpret_cast<const char*>(&c.pointsTag), 4));
        ASSERT_NE(at, std::string::npos);
        int32_t written = 0;
        std::memcpy(&written, again.bytes.data() + at + 4, 4);
        EXPECT_EQ(written, 4) << c.name;
    }
}
