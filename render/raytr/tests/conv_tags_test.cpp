// Converter tags written to a byte stream and read back make the same message stream.
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxshapeshellids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

const KxVECTOR ctOrigin{0, 0, 0}, ctX{2, 0, 0}, ctY{0, 1, 0}, ctZ{0, 0, 1};

class ConvTagsTest : public SurfTest {};

} // namespace

TEST_F(ConvTagsTest, RectangleAndCubeTagsSurviveTheStream) {
    ASSERT_EQ(KxRegisterCRectangleClass(app_), 1);
    ASSERT_EQ(KxRegisterCCubeClass(app_), 1);
    struct Row {
        uint32_t clid;
        std::vector<KxTagItem> tags;
        int vectors;
    } rows[] = {
        {KxCLID_CRECTANGLE,
         {{KxCRECA_P, 0, reinterpret_cast<intptr_t>(&ctOrigin)},
          {KxCRECA_A, 0, reinterpret_cast<intptr_t>(&ctX)},
          {KxCRECA_B, 0, reinterpret_cast<intptr_t>(&ctY)},
          {KxCRECA_OneSided, 0, 0},
          {KxTAG_END, 0, 0}},
         3},
        {KxCLID_CCUBE,
         {{KxCCUBEA_P, 0, reinterpret_cast<intptr_t>(&ctOrigin)},
          {KxCCUBEA_A, 0, reinterpret_cast<intptr_t>(&ctX)},
          {KxCCUBEA_B, 0, reinterpret_cast<intptr_t>(&ctY)},
          {KxCCUBEA_C, 0, reinterpret_cast<intptr_t>(&ctZ)},
          {KxCCUBEA_Volume, 0, 1},
          {KxTAG_END, 0, 0}},
         4},
    };
    for (Row& r : rows) {
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(surfTestWriteTags(r.clid, stream, r.tags.data()));
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(r.clid, stream, &st, nullptr, &back));
        KxObjectDelete(stream);
        RecRender direct, read;
        direct.forwardCompounds(false);
        read.forwardCompounds(false);
        EXPECT_EQ(KxSendClassMsgA3(r.clid, KxRM_CREATE, reinterpret_cast<intptr_t>(direct.obj()), 0, r.tags.data()), 1);
        EXPECT_EQ(KxSendClassMsgA3(r.clid, KxRM_CREATE, reinterpret_cast<intptr_t>(read.obj()), 0, back.data()), 1);
        EXPECT_EQ(read.stream(), direct.stream());
        ASSERT_EQ(back.size(), r.tags.size());
        for (size_t i = 0; i < back.size(); i++) {
            EXPECT_EQ(back[i].tag, r.tags[i].tag);
            if (int(i) < r.vectors) {
                const auto* v = reinterpret_cast<const KxVECTOR*>(back[i].value);
                const auto* w = reinterpret_cast<const KxVECTOR*>(r.tags[i].value);
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(v->x, w->x);
                EXPECT_EQ(v->y, w->y);
                KxFreeMem(const_cast<KxVECTOR*>(v));
            } else if (back[i].tag != KxTAG_END) {
                EXPECT_EQ(back[i].value != 0, r.tags[i].value != 0);
            }
        }
    }
}
