// IFF files with a byte-order marker: numbers read back as written in both byte orders, old files unchanged.
#include "filer_fixture.h"

namespace filertest {

// Writes one chunk "DATA" holding a long and a double through the class, with the given byte order.
bool v4Write(uint32_t clid, const std::string& file, int32_t native) {
    uint32_t top = KxFilerMakeId("FORM");
    char form[4] = {'T', 'E', 'S', 'T'};
    void* w = KxObjectCreate(clid, KxFIA_FileName, file.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxIFFA_Native, native, KxIFFA_Large, 0, KxTAG_END);
    if (!w) return false;
    double x = 2.5;
    bool ok = KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(KxFilerMakeId("DATA"))) &&
              KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(0x01020304)) &&
              KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &x) && KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
    return KxObjectDelete(w) != 0 && ok;
}

TEST_F(FilerTest, ByteOrderMarkerRoundTrips) {
    ASSERT_EQ(KxRegisterVeritV4IffFileClass(app_), 1);
    ASSERT_EQ(KxRegisterVeritV4IffFileClass(app_), 1);
    struct Case {
        uint32_t writer;
        int32_t native;
    };
    const Case cases[] = {{KxCLID_VERITV4IFFFILE, 1}, {KxCLID_VERITV4IFFFILE, 0}, {KxCLID_IFF, 1}};
    for (const Case& c : cases) {
        std::string file = path("order.iff");
        ASSERT_TRUE(v4Write(c.writer, file, c.native));
        uint32_t top = 0, form = 0, id = 0;
        void* r = KxObjectCreate(KxCLID_VERITV4IFFFILE, KxFIA_FileName, file.c_str(), KxFIA_Mode, "rb",
                                 KxIFFA_ChunkID, &top, KxIFFA_SubID, &form, KxTAG_END);
        ASSERT_NE(r, nullptr);
        int32_t native = -1;
        KxGetAttrs(r, KxIFFA_Native, &native, KxTAG_END);
        EXPECT_EQ(native, c.native) << c.writer << " " << c.native;
        ASSERT_EQ(KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &id), 1);
        EXPECT_EQ(id, KxFilerMakeId("DATA")); // the caller's first chunk, not the marker
        int32_t v = 0;
        double x = 0;
        EXPECT_EQ(KxSendMsgA3(r, KxFM_READLONG, 0, 0, &v), 1);
        EXPECT_EQ(KxSendMsgA3(r, KxFM_READFLOAT, 0, 0, &x), 1);
        EXPECT_EQ(v, 0x01020304) << c.writer << " " << c.native;
        EXPECT_EQ(x, 2.5);
        KxObjectDelete(r);
    }
}

TEST_F(FilerTest, ByteOrderMarkerMissingChunkStillOpens) {
    ASSERT_EQ(KxRegisterVeritV4IffFileClass(app_), 1);
    std::string file = path("empty.iff");
    uint32_t top = KxFilerMakeId("FORM");
    char form[4] = {'T', 'E', 'S', 'T'};
    void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, file.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxIFFA_Large, 0, KxTAG_END);
    ASSERT_NE(w, nullptr);
    KxObjectDelete(w);
    uint32_t t = 0, f = 0;
    void* r = KxObjectCreate(KxCLID_VERITV4IFFFILE, KxFIA_FileName, file.c_str(), KxFIA_Mode, "rb",
                             KxIFFA_ChunkID, &t, KxIFFA_SubID, &f, KxTAG_END);
    ASSERT_NE(r, nullptr);
    KxObjectDelete(r);
}

} // namespace filertest
