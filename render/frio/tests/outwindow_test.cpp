// Window output settings with a stand-in window, and the raw socket output over a file stream.
#include <map>

#include "kx/kxdtwin.h"
#include "kx/kxrawsoc.h"
#include "kxtest.h"
#include "outtest.h"

namespace {

// The stand-in window records the attributes it is given and the messages it receives.
struct StandInWindow {
    std::map<uint32_t, int64_t> attrs;
    int32_t detached = 0;
};
std::map<void*, StandInWindow> standIns;

int64_t standInDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_CREATE: {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, nullptr));
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            standIns[created].attrs[item->tag] = item->value;
        return reinterpret_cast<intptr_t>(created);
    }
    case KxRM_SET:
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            standIns[obj].attrs[item->tag] = item->value;
        return 1;
    case KxRM_GET:
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = int32_t(standIns[obj].attrs[item->tag]);
        return 1;
    case KxWGM_DETACH: standIns[obj].detached++; return 1;
    case KxRM_DELETE: standIns.erase(obj); return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class WindowOutputTest : public OutputTest {
  protected:
    void SetUp() override {
        OutputTest::SetUp();
        standIns.clear();
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, KxCLID_WINDOW, standInDispatcher, 0, KxRCA_Name, "stand-in",
                                KxTAG_END),
                  nullptr);
        ASSERT_EQ(KxRegisterWndSettingsClass(app_), 1);
    }
};

TEST_F(WindowOutputTest, OwnWindowIsOpenedHiddenAndFollowsTheTotalSize) {
    void* out = KxObjectCreate(KxCLID_WNDSETTINGS, KxTAG_END);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(out)->name, "Window0");
    void* window = nullptr;
    KxGetAttrs(out, KxWNDOSETA_Window, &window, KxTAG_END);
    ASSERT_NE(window, nullptr);
    StandInWindow& w = standIns[window];
    EXPECT_EQ(w.attrs[KxWGA_Visible], 0);
    EXPECT_EQ(w.attrs[KxWA_Messages], 130);
    EXPECT_STREQ(reinterpret_cast<const char*>(w.attrs[KxWA_Title]), "Window");
    // The close hook hides the window, and the window message shows it again.
    auto hook = reinterpret_cast<int64_t (*)(void*, int64_t)>(w.attrs[KxRA_Hook]);
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook(window, KxWM_CLOSEWINDOW), 1);
    EXPECT_EQ(standIns[window].attrs[KxWGA_Visible], 0);
    EXPECT_EQ(KxSendMsgA3(out, KxWNDOSETM_WINDOWMSG, 0, 0, KxArgWord(KxWM_CLOSEWINDOW)), 1);
    EXPECT_EQ(standIns[window].attrs[KxWGA_Visible], 1);
    KxSetAttrs(out, KxOUTPA_TotalWidth, 320, KxTAG_END);
    EXPECT_EQ(standIns[window].attrs[KxWGA_Width], 320);
    EXPECT_EQ(standIns[window].attrs[KxWA_VisibleWidth], 320);
    KxSetAttrs(out, KxWNDOSETA_AutoSize, 0, KxOUTPA_TotalHeight, 200, KxTAG_END);
    EXPECT_EQ(standIns[window].attrs.count(KxWGA_Height), 0u) << "auto size off leaves the window alone";
    // A copy uses the window without owning it; only the original detaches it.
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(out, KxRM_COPY, 1, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    KxObjectDelete(copy);
    EXPECT_EQ(standIns[window].detached, 0);
    KxObjectDelete(out);
    EXPECT_EQ(standIns.count(window), 0u) << "the own window is released";
}

TEST_F(WindowOutputTest, BeginMakesOneWindowDataTypeUntilTheEnd) {
    void* window = KxObjectCreate(KxCLID_WINDOW, KxTAG_END);
    double scale = 0.5;
    void* out = KxObjectCreate(KxCLID_WNDSETTINGS, KxWNDOSETA_Window, window, KxWNDOSETA_DitheringScale,
                               &scale, KxOUTPA_Width, 2, KxOUTPA_Height, 1, KxTAG_END);
    int32_t box = 0;
    double got = 0;
    KxGetAttrs(out, KxOUTPA_BoxSupport, &box, KxWNDOSETA_DitheringScale, &got, KxTAG_END);
    EXPECT_EQ(box, 1);
    EXPECT_EQ(got, 0.5);
    KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr);
    void* first = nullptr;
    KxGetAttrs(out, KxOUTPA_OutputObject, &first, KxTAG_END);
    ASSERT_NE(first, nullptr);
    void* shown = nullptr;
    KxGetAttrs(first, KxDTWINA_Window, &shown, KxTAG_END);
    EXPECT_EQ(shown, window);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1) << "a second begin returns at once";
    void* second = nullptr;
    KxGetAttrs(out, KxOUTPA_OutputObject, &second, KxTAG_END);
    EXPECT_EQ(second, first);
    KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
    void* after = nullptr;
    KxGetAttrs(out, KxOUTPA_OutputObject, &after, KxTAG_END);
    EXPECT_EQ(after, nullptr);
    KxObjectDelete(out);
    EXPECT_EQ(standIns[window].detached, 0) << "a given window is not detached";
    KxObjectDelete(window);
}

TEST_F(OutputTest, RawSocketOutputDeclaresItsChannelsOnTheConnection) {
    ASSERT_EQ(KxRegisterRawSocketOutputSettingsClass(app_), 1);
    uint32_t clids[] = {KxCLID_COLORCHANNEL, KxCLID_ZCHANNEL};
    void* out = KxObjectCreate(KxCLID_RAWSOCKETOUTPUTSETTINGS, KxRAWOSETA_ChannelCount, 2,
                               KxRAWOSETA_Channels, clids, KxOUTPA_Width, 2, KxOUTPA_Height, 1, KxTAG_END);
    ASSERT_NE(out, nullptr);
    int32_t types[2] = {}, defaults[2] = {}, isFinal = 0;
    KxGetAttrs(out, KxRAWOSETA_ChannelStorageTypes, types, KxOUTPA_IsFinal, &isFinal, KxTAG_END);
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxCHCA_StorageType, &defaults[0], KxTAG_END);
    KxGetClassAttrs(KxCLID_ZCHANNEL, KxCHCA_StorageType, &defaults[1], KxTAG_END);
    EXPECT_EQ(types[0], defaults[0]);
    EXPECT_EQ(types[1], defaults[1]);
    EXPECT_EQ(isFinal, 1);
    uint32_t more[] = {KxCLID_ALPHACHANNEL};
    KxSetAttrs(out, KxRAWOSETA_ChannelCount, 1, KxRAWOSETA_Channels, more, KxTAG_END);
    int32_t count = 0;
    KxGetAttrs(out, KxRAWOSETA_ChannelCount, &count, KxTAG_END);
    EXPECT_EQ(count, 2) << "a set of channels after creation changes nothing";

    for (auto [clid, name] :
         {std::pair{KxCLID_COLORCHANNEL, "Color"}, std::pair{KxCLID_ZCHANNEL, "Distance"}})
        KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, clid, 0, const_cast<char*>(name));
    std::string stream = path("stream");
    void* file = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, stream.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    KxSendMsgA3(file, KxRM_REF, 0, 0, nullptr);
    KxSetAttrs(out, KxRAWSOCKSETA_Socket, file, KxTAG_END);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(out, KxRM_COPY, 1, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    int32_t copyCount = 0, error = -1;
    KxGetAttrs(copy, KxRAWOSETA_ChannelCount, &copyCount, KxRA_Error, &error, KxTAG_END);
    EXPECT_EQ(copyCount, 2);
    EXPECT_EQ(error, 0);
    KxObjectDelete(copy);

    void* smp = sample(2);
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 1);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, 0, 0, smp), 1);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr), 1);
    void* after = nullptr;
    KxGetAttrs(out, KxOUTPA_OutputObject, &after, KxTAG_END);
    EXPECT_EQ(after, nullptr);

    // A channel the connection refuses makes the begin fail instead of sending another layout.
    KxSendMsg3(out, KxRAWOSETM_DTCALLBACKENABLECHANNEL, 2, 99999, KxDTYPEA_SubCount, -1, KxDTYPEA_ChannelType,
               4, KxCHSETA_Name, "Broken", KxTAG_END);
    ReportCapture capture;
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 0);
    EXPECT_NE(capture.text().find("cannot be sent"), std::string::npos);
    KxObjectDelete(out);
    KxSendMsgA3(file, KxRM_UNREF, 0, 0, nullptr);
    EXPECT_GT(readFile(stream).size(), 0u);
}

} // namespace
