// The class table of kxdtype: every class with its id, name, superclass and registration function.
#include "dtypetest.h"
#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtwin.h"
#include "kx/kxfilter.h"
#include "kx/kximrgba.h"
#include "kx/kxrawfil.h"
#include "kx/kxrawim.h"
#include "kx/kxrawsoc.h"

namespace {

struct ClassRow {
    uint32_t clid;
    const char* name;
    int32_t super;
    int32_t (*reg)(KxApp*);
};

const ClassRow classTable[] = {
    {KxCLID_DATATYPE, "kxdtype", 0, KxRegisterDatatypeClass},
    {KxCLID_IMAGE, "kximage", 201, KxRegisterImageClass},
    {KxCLID_DTWIN, "kxdtwin", 207, KxRegisterDtWinClass},
    {KxCLID_DTFILE, "kxdtfile", 207, KxRegisterDtFileClass},
    {KxCLID_DTFLOAT, "kxdtflt", 201, KxRegisterDtFloatClass},
    {KxCLID_SCALEDIMAGE, "kxsclimg", 207, KxRegisterScaledImageClass},
    {KxCLID_IMGRGBA, "kximrgba", 207, KxRegisterImageRGBAClass},
    {KxCLID_BMP, "kxbmp", 204, KxRegisterBmpClass},
    {KxCLID_IMAGELOADER, "kximgldr", 0, KxRegisterImageLoaderClass},
    {KxCLID_FILTER, "kxfilter", 0, KxRegisterFilterClass},
    {KxCLID_MEANFILTER, "kxmnfilt", 542, KxRegisterMeanFilterClass},
    {KxCLID_RAWIMAGE, "kxrawim", 207, KxRegisterRawImageClass},
    {KxCLID_DTANIM, "kxdtanim", 204, KxRegisterDtAnimationClass},
    {KxCLID_RAWFILE, "kxrawfil", 204, KxRegisterRawFileClass},
    {KxCLID_RAWSOCKETDATATYPE, "kxrawsoc", 204, KxRegisterRawSocketDatatypeClass},
};

class ClassTableTest : public DtypeTest {};

TEST_F(ClassTableTest, EveryClassRegistersWithItsIdNameAndSuperclass) {
    for (const ClassRow& row : classTable) {
        ASSERT_EQ(row.reg(app_), 1) << row.name;
        EXPECT_EQ(row.reg(app_), 1) << "a second call answers 1 at once";
        KxClass* cl = KxClassFind(row.clid);
        ASSERT_NE(cl, nullptr) << row.name;
        EXPECT_STREQ(cl->hdr.name, row.name);
        ASSERT_NE(cl->super, nullptr);
        EXPECT_EQ(cl->super->hdr.clid, uint32_t(row.super)) << row.name;
        EXPECT_STREQ(cl->vendor, "Quendrel") << row.name;
    }
    EXPECT_EQ(KxClassFind(KxCLID_IMGRGBA)->version, 3);
    EXPECT_EQ(KxClassFind(KxCLID_RAWFILE)->version, 4);
    EXPECT_STREQ(KxClassFind(KxCLID_IMAGELOADER)->displayName, "Image Loader");
}

TEST_F(ClassTableTest, ChannelSetsAnswerTheInterface) {
    ASSERT_EQ(KxRegisterRawImageClass(app_), 1);
    void* img = KxObjectCreate(KxCLID_RAWIMAGE, KxTAG_END);
    EXPECT_TRUE(KxObjectIsOfKind(img, KxCLID_CHANNELSET));
    EXPECT_TRUE(KxObjectIsOfKind(img, KxCLID_IMAGE));
    KxObjectDelete(img);
}
} // namespace
