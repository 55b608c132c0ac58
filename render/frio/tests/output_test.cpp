// The output class: attributes, bindings, transfer plans and row transfers, stored records, commands.
#include <cstring>
#include <vector>

#include "kx/kximrgba.h"
#include "kxtest.h"
#include "outtest.h"

namespace {

const char* const* colorSubNames() {
    const char* const* names = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxCHCA_SubNames, &names, KxTAG_END);
    return names;
}

int64_t addBinding(void* out, const char* ray, const char* raySub, const char* img, const char* imgSub) {
    return KxSendMsg3(out, KxOUTPM_ADDBINDING, ray, img, KxOUTPA_ImgSubChannelName, imgSub,
                      KxOUTPA_RaySubChannelName, raySub, KxTAG_END);
}

// Raw image settings holding one "Color" channel of doubles, kept after the end.
void* colorRawSettings(int32_t w, int32_t h) {
    void* out = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, w, KxOUTPA_Height, h,
                               KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                KxArgWord(KxCLID_COLORCHANNEL));
    return out;
}

int64_t enableChannel(void* out, int32_t type, const char* name, uint32_t clid) {
    return KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, type, reinterpret_cast<intptr_t>(name),
                       KxArgWord(clid));
}

TEST_F(OutputTest, PathTakesTheExtensionUnlessItHasIt) {
    ASSERT_EQ(KxRegisterOutputClass(app_), 1);
    struct Case {
        const char* path;
        const char* stored;
    } cases[] = {
        {"/img/frame", "/img/frame.tga"},     {"/img/frame.tga", "/img/frame.tga"},
        {"/img/x.tga.old", "/img/x.tga.old"}, {"/img/dir/", "/img/dir/"},
        {"C:\\img\\", "C:\\img\\"},           {"", ""},
    };
    void* out = KxObjectCreate(KxCLID_OUTPUT, KxOUTPA_Extension, ".tga", KxTAG_END);
    for (const Case& c : cases) {
        KxSetAttrs(out, KxOUTPA_Path, c.path, KxTAG_END);
        const char* stored = nullptr;
        KxGetAttrs(out, KxOUTPA_Path, &stored, KxTAG_END);
        EXPECT_STREQ(stored, c.stored) << c.path;
    }
    // A path that cannot be held is refused, not cut.
    std::string longPath(300, 'a');
    ReportCapture capture;
    KxSetAttrs(out, KxOUTPA_Path, longPath.c_str(), KxTAG_END);
    const char* stored = nullptr;
    KxGetAttrs(out, KxOUTPA_Path, &stored, KxTAG_END);
    EXPECT_STREQ(stored, "");
    EXPECT_NE(capture.text().find("longer than 255"), std::string::npos);
    KxObjectDelete(out);
}

TEST_F(OutputTest, TotalsReadAsTheSizeUntilGivenAndNamesCount) {
    ASSERT_EQ(KxRegisterOutputClass(app_), 1);
    void* a = KxObjectCreate(KxCLID_OUTPUT, KxOUTPA_Width, 40, KxOUTPA_Height, 30, KxTAG_END);
    void* b = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(a)->name, "Output0");
    EXPECT_STREQ(static_cast<KxObjectHeader*>(b)->name, "Output1");
    int32_t tw = 0, th = 0, ready = -1;
    KxGetAttrs(a, KxOUTPA_TotalWidth, &tw, KxOUTPA_TotalHeight, &th, KxOUTPA_IOReady, &ready, KxTAG_END);
    EXPECT_EQ(tw, 40);
    EXPECT_EQ(th, 30);
    EXPECT_EQ(ready, 0);
    KxSetAttrs(a, KxOUTPA_TotalWidth, 100, KxTAG_END);
    KxGetAttrs(a, KxOUTPA_TotalWidth, &tw, KxTAG_END);
    EXPECT_EQ(tw, 100);
    KxObjectDelete(a);
    KxObjectDelete(b);
}

TEST_F(OutputTest, CommandExpansionQuotesEveryPart) {
    ASSERT_EQ(KxRegisterOutputClass(app_), 1);
    struct Case {
        const char* path;
        const char* ext;
        const char* tmpl;
        const char* expected;
    } cases[] = {
        {"C:\\img\\frame.tga", ".tga", "conv [file] [path] [base] [ext]",
         "conv \"C:/img/frame.tga\" \"C:/img\" \"frame\" \"tga\""},
        {"out", "", "x [path][base].[ext]", "x \"\"\"out\".\"\""},
        {"/r/my shot.v2.bmp", ".bmp", "cp [file] /b/[base].jpg",
         "cp \"/r/my shot.v2.bmp\" /b/\"my shot.v2\".jpg"},
        {"/r/a\"b.kxi", ".kxi", "t \"[file]\"", "t \"/r/a\\\"b.kxi\""},
        {"/r/frame.001", "", "[base]-[ext]", "\"frame\"-\"001\""},
        {"/r/frame", ".tga", "[base] [ext]", "\"frame\" \"tga\""},
    };
    void* out = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    for (const Case& c : cases) {
        KxSetAttrs(out, KxOUTPA_Extension, c.ext, KxOUTPA_Path, c.path, KxTAG_END);
        char buffer[1024] = {};
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_EXPANDCOMMAND, reinterpret_cast<intptr_t>(c.tmpl), 0, buffer),
                  reinterpret_cast<intptr_t>(out));
        EXPECT_STREQ(buffer, c.expected) << c.tmpl;
    }
    // An expansion that would pass the buffer's end fails and leaves it empty.
    std::string tmpl;
    for (int i = 0; i < 40; i++)
        tmpl += "[file]";
    KxSetAttrs(out, KxOUTPA_Path, std::string(60, 'p').c_str(), KxTAG_END);
    char buffer[1024] = {};
    ReportCapture capture;
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_EXPANDCOMMAND, reinterpret_cast<intptr_t>(tmpl.c_str()), 0, buffer),
              0);
    EXPECT_STREQ(buffer, "");
    KxObjectDelete(out);
}

TEST_F(OutputTest, DefaultBindingsJoinColorToColor) {
    ASSERT_EQ(KxRegisterOutputClass(app_), 1);
    void* out = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr), 1);
    KxList* bindings = nullptr;
    KxGetAttrs(out, KxOUTPA_BindingList, &bindings, KxTAG_END);
    ASSERT_NE(bindings, nullptr);
    ASSERT_EQ(KxNodeCount(bindings), 3);
    const char* const* subs = colorSubNames();
    int i = 0;
    for (auto* b = reinterpret_cast<KxOutputBinding*>(bindings->head); b->node.succ;
         b = reinterpret_cast<KxOutputBinding*>(b->node.succ), i++) {
        EXPECT_STREQ(b->imgName, "Color");
        EXPECT_STREQ(b->rayName, "Color");
        EXPECT_STREQ(b->imgSubName, subs[i]);
        EXPECT_STREQ(b->raySubName, subs[i]);
        EXPECT_EQ(b->rayClid, KxCLID_COLORCHANNEL);
    }
    // A name that is no static ray channel binds with the colour class; adding it again changes nothing.
    KxSendMsgA3(out, KxOUTPM_CLEARBINDINGS, 0, 0, nullptr);
    EXPECT_NE(addBinding(out, "Glow", subs[0], "Color", subs[0]), 0);
    EXPECT_NE(addBinding(out, "Glow", subs[0], "Color", subs[0]), 0);
    ASSERT_EQ(KxNodeCount(bindings), 1);
    EXPECT_EQ(reinterpret_cast<KxOutputBinding*>(bindings->head)->rayClid, KxCLID_COLORCHANNEL);
    KxObjectDelete(out);
}

TEST_F(OutputTest, CollectedRayNodesTakeTheWidestStorage) {
    void* bytes = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    void* doubles = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    KxSendMsgA3(bytes, KxRAWOSETM_ENABLECHANNEL, KxTID_BYTE, reinterpret_cast<intptr_t>("Color"),
                KxArgWord(431));
    KxSendMsgA3(doubles, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                KxArgWord(431));
    for (void* o : {bytes, doubles})
        KxSendMsgA3(o, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    KxList outputs, nodes;
    KxNewList(&outputs);
    KxNewList(&nodes);
    KxAddTail(&outputs, bytes);
    KxAddTail(&outputs, doubles);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_COLLECTRAYNODELIST,
                               reinterpret_cast<intptr_t>(&outputs), 0, &nodes),
              1);
    ASSERT_EQ(KxNodeCount(&nodes), 1);
    auto* n = reinterpret_cast<KxRayNode*>(nodes.head);
    EXPECT_STREQ(n->node.name, "Color");
    EXPECT_EQ(n->storageType, int32_t(KxTID_FLOAT));
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &nodes), 1);
    EXPECT_EQ(KxNodeCount(&nodes), 0);
    KxRemove(bytes);
    KxRemove(doubles);
    KxObjectDelete(bytes);
    KxObjectDelete(doubles);
}

// Each layout of bindings gives the hand-computed row and the expected kind of plan.
TEST_F(OutputTest, BindingLayoutsGiveTheirRows) {
    const char* const* s = colorSubNames();
    struct Case {
        const char* what;
        int raySub[3]; // ray sub-channel feeding image sub-channel i, -1 unbound
        int32_t perChannel;
    } cases[] = {
        {"identity", {0, 1, 2}, 1},
        {"reversed", {2, 1, 0}, 0},
        {"green unbound", {0, -1, 2}, 0},
    };
    for (const Case& c : cases) {
        void* out = colorRawSettings(4, 2);
        for (int i = 0; i < 3; i++)
            if (c.raySub[i] >= 0) addBinding(out, "Color", s[c.raySub[i]], "Color", s[i]);
        void* smp = sample(4);
        ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 1) << c.what;
        int32_t per = -1;
        KxGetAttrs(out, KxOUTPA_IOPerChannel, &per, KxTAG_END);
        EXPECT_EQ(per, c.perChannel) << c.what;
        double* v = values(smp, "Color");
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 4; x++)
                for (int k = 0; k < 3; k++)
                    v[x * 3 + k] = y + x * 0.1 + k * 0.01;
            EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
        }
        void* raw = outputObjectOf(out);
        ASSERT_NE(raw, nullptr);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++) {
                std::vector<double> p = pixel(raw, "Color", x, y, 3);
                for (int i = 0; i < 3; i++) {
                    double want = c.raySub[i] < 0 ? 0.0 : y + x * 0.1 + c.raySub[i] * 0.01;
                    EXPECT_DOUBLE_EQ(p[size_t(i)], want)
                        << c.what << " x " << x << " y " << y << " sub " << i;
                }
            }
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr), 1);
        KxObjectDelete(out);
    }
}

TEST_F(OutputTest, ClippedRowsStartAtTheClipAndOutsideRowsWriteNothing) {
    void* out = colorRawSettings(3, 2);
    KxSetAttrs(out, KxOUTPA_ClipX, 10, KxOUTPA_ClipY, 5, KxTAG_END);
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    void* smp = sample(13);
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 1);
    double* v = values(smp, "Color");
    for (int x = 0; x < 13; x++)
        for (int k = 0; k < 3; k++)
            v[x * 3 + k] = x + k * 0.25;
    for (int64_t y : {4, 7, 100}) // above, below and far below the region
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
    void* raw = outputObjectOf(out);
    EXPECT_EQ(pixel(raw, "Color", 0, 0, 3), std::vector<double>({0, 0, 0}));
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, 6, 0, smp), 1);
    EXPECT_EQ(pixel(raw, "Color", 0, 1, 3), std::vector<double>({10, 10.25, 10.5}));
    EXPECT_EQ(pixel(raw, "Color", 2, 1, 3), std::vector<double>({12, 12.25, 12.5}));
    // A ray sample narrower than the clipped row is refused instead of read past its end.
    void* narrow = sample(12);
    ReportCapture capture;
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, 5, 0, narrow), 0);
    std::string text = capture.text();
    EXPECT_NE(text.find("ray sample of 12 samples"), std::string::npos) << text;
    // A width grown during the render would pass the end of the row buffer: refused.
    KxSetAttrs(out, KxOUTPA_Width, 50, KxTAG_END);
    void* wide = sample(60);
    ReportCapture capture2;
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, 5, 0, wide), 0);
    EXPECT_NE(capture2.text().find("width changed"), std::string::npos);
    KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
    KxObjectDelete(out);
}

TEST_F(OutputTest, CopyLineAndReadLineMoveRowsBetweenRawImages) {
    // Source: a 6-pixel-wide render image; the output takes 3 pixels from clip x 2 into its row.
    void* src = colorRawSettings(6, 2);
    KxSendMsgA3(src, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    void* smp = sample(6);
    ASSERT_EQ(KxSendMsgA3(src, KxOUTPM_BEGIN, 0, 0, smp), 1);
    double* v = values(smp, "Color");
    for (int y = 0; y < 2; y++) {
        for (int i = 0; i < 18; i++)
            v[i] = y * 100 + i;
        KxSendMsgA3(src, KxOUTPM_BUFFERFULL, y, 0, smp);
    }
    void* image = outputObjectOf(src);
    KxSendMsgA3(src, KxOUTPM_END, 0, 0, nullptr);

    void* out = colorRawSettings(3, 2);
    KxSetAttrs(out, KxOUTPA_ClipX, 2, KxTAG_END);
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
    KxSendMsgA3(image, KxDTYPEM_BEGIN, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_COPYLINE, 1, 0, image), 1);
    void* raw = outputObjectOf(out);
    EXPECT_EQ(pixel(raw, "Color", 0, 0, 3), std::vector<double>({106, 107, 108}));
    EXPECT_EQ(pixel(raw, "Color", 2, 0, 3), std::vector<double>({112, 113, 114}));

    // Read the output's row 0 back into row 0 of a fresh 3-wide raw image.
    void* back = colorRawSettings(3, 1);
    KxSendMsgA3(back, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    ASSERT_EQ(KxSendMsgA3(back, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
    void* target = outputObjectOf(back);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_READLINE, 0, 0, target), 1);
    EXPECT_EQ(pixel(target, "Color", 1, 0, 3), std::vector<double>({109, 110, 111}));
    for (void* o : {src, out, back}) {
        KxSendMsgA3(o, KxOUTPM_END, 0, 0, nullptr);
        KxObjectDelete(o);
    }
}

TEST_F(OutputTest, StoredRecordRoundTrips) {
    ASSERT_EQ(KxRegisterOutputClass(app_), 1);
    const char* const* s = colorSubNames();
    void* out = KxObjectCreate(KxCLID_OUTPUT, KxOUTPA_Width, 64, KxOUTPA_Height, 48, KxOUTPA_TotalWidth, 128,
                               KxOUTPA_Command, "echo [file]", KxOUTPA_LanguageId, 1,
                               KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    addBinding(out, "Alpha", "", "Color", s[1]);
    std::string name = path("out.rec");
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    ASSERT_EQ(KxSendMsg(out, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    KxObjectDelete(out);
    f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    ASSERT_NE(back, nullptr);
    int32_t w = 0, h = 0, tw = 0, th = 0, lang = 0, keep = 0;
    const char* command = nullptr;
    KxList* bindings = nullptr;
    KxGetAttrs(back, KxOUTPA_Width, &w, KxOUTPA_Height, &h, KxOUTPA_TotalWidth, &tw, KxOUTPA_TotalHeight, &th,
               KxOUTPA_LanguageId, &lang, KxOUTPA_KeepOutputObject, &keep, KxOUTPA_Command, &command,
               KxOUTPA_BindingList, &bindings, KxTAG_END);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(tw, 128);
    EXPECT_EQ(th, 48) << "a total never given reads as the height";
    EXPECT_EQ(lang, 1);
    EXPECT_EQ(keep, 1);
    EXPECT_STREQ(command, "echo [file]");
    ASSERT_EQ(KxNodeCount(bindings), 1);
    auto* b = reinterpret_cast<KxOutputBinding*>(bindings->head);
    EXPECT_STREQ(b->rayName, "Alpha");
    EXPECT_STREQ(b->imgSubName, s[1]);
    EXPECT_EQ(b->rayClid, KxCLID_ALPHACHANNEL);
    KxObjectDelete(back);
}

// Damaged records: cut short anywhere or with impossible counts, they fail with a report.
TEST_F(OutputTest, DamagedStoredRecordsFailCleanly) {
    ASSERT_EQ(KxRegisterOutputClass(app_), 1);
    void* out =
        KxObjectCreate(KxCLID_OUTPUT, KxOUTPA_Command, "run [file]", KxOUTPA_LanguageId, 1, KxTAG_END);
    KxSendMsgA3(out, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
    std::string name = path("good.rec");
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    ASSERT_EQ(KxSendMsg(out, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    KxObjectDelete(out);
    std::string good = readFile(name);
    size_t tail = 4 + 10 + 4; // command length, "run [file]", language id
    size_t countAt = good.find(std::string("Color\0", 6)) - 4;
    ASSERT_LT(countAt, good.size());
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"cut in the header", good.substr(0, countAt - 6)},
        {"cut in a binding", good.substr(0, countAt + 10)},
        {"cut in the command", good.substr(0, good.size() - 8)},
        {"binding count far too large",
         good.substr(0, countAt) + std::string("\xff\xff\xff\x7f", 4) + good.substr(countAt + 4)},
        {"negative binding count",
         good.substr(0, countAt) + std::string("\xff\xff\xff\xff", 4) + good.substr(countAt + 4)},
        {"command length 5000", good.substr(0, good.size() - tail) + std::string("\x88\x13\0\0", 4) +
                                    good.substr(good.size() - tail + 4)},
    };
    for (const Case& c : cases) {
        std::string bad = path("bad.rec");
        writeFile(bad, c.data);
        f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, bad.c_str(), KxFIA_Mode, "rb", KxTAG_END);
        ReportCapture capture;
        void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        std::string text = capture.text();
        KxObjectDelete(f);
        EXPECT_EQ(loaded, nullptr) << c.what;
        EXPECT_NE(text.find("damaged"), std::string::npos) << c.what << ": " << text;
        if (loaded) KxObjectDelete(loaded);
    }
}

TEST_F(OutputTest, ProjectCommandRunsOnlyWithConsentAndTakesNamesAsOneArgument) {
    ASSERT_EQ(KxRegisterOutputClass(app_), 1);
    // The rendered file's name holds blanks, a quote and a backslash.
    std::string image = path("my \"best\" shot.tga");
    writeFile(image, "pixels");
    std::string copy = path("copy.tga");
    std::string command = "cp [file] " + copy;
    void* out = KxObjectCreate(KxCLID_OUTPUT, KxOUTPA_Extension, ".tga", KxOUTPA_Path, image.c_str(),
                               KxOUTPA_Command, command.c_str(), KxOUTPA_LanguageId, 1, KxTAG_END);
    std::string name = path("project.rec");
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    ASSERT_EQ(KxSendMsg(out, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    KxObjectDelete(out);
    f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    ASSERT_NE(loaded, nullptr);
    KxSetAttrs(loaded, KxOUTPA_Path, image.c_str(), KxTAG_END);
    {
        ReportCapture capture;
        EXPECT_EQ(KxSendMsgA3(loaded, KxOUTPM_END, 0, 0, nullptr), 1);
        EXPECT_NE(capture.text().find("was not run"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(copy));
    KxSetClassAttrs(KxCLID_OUTPUT, KxOUTPCA_RunProjectCommands, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(loaded, KxOUTPM_END, 0, 0, nullptr), 1);
    EXPECT_EQ(readFile(copy), "pixels");
    KxSetClassAttrs(KxCLID_OUTPUT, KxOUTPCA_RunProjectCommands, 0, KxTAG_END);
    // The disable flag keeps any command from running at the end.
    std::filesystem::remove(copy);
    KxSetAttrs(loaded, KxOUTPA_Command, command.c_str(), KxOUTPA_DisableCommand, 1, KxTAG_END);
    KxSendMsgA3(loaded, KxOUTPM_END, 0, 0, nullptr);
    EXPECT_FALSE(std::filesystem::exists(copy));
    KxObjectDelete(loaded);
}

TEST_F(OutputTest, CopyKeepsBindingsAndCopiesTheOutputObjectUnlessAsked) {
    void* out = colorRawSettings(2, 2);
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
    KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
    void* image = outputObjectOf(out);
    ASSERT_NE(image, nullptr);
    for (int64_t noObject : {0, 1}) {
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(out, KxRM_COPY, noObject, 0, nullptr));
        ASSERT_NE(copy, nullptr);
        KxList* bindings = nullptr;
        KxGetAttrs(copy, KxOUTPA_BindingList, &bindings, KxTAG_END);
        EXPECT_EQ(KxNodeCount(bindings), 3);
        void* o = outputObjectOf(copy);
        if (noObject)
            EXPECT_EQ(o, nullptr);
        else
            EXPECT_TRUE(o && o != image);
        KxObjectDelete(copy);
    }
    KxObjectDelete(out);
}

} // namespace

namespace {

// A stand-in progress indicator: records the steps and asks to stop at a given step.
struct ProgressLog {
    std::vector<int64_t> steps;
    int64_t stopAt = -1;
    int32_t begun = 0, ended = 0;
};
ProgressLog progressLog;

int64_t progressDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxPROGM_BEGIN: progressLog.begun++; return 1;
    case KxPROGM_END: progressLog.ended++; return 1;
    case KxPROGM_STEP:
        progressLog.steps.push_back(reinterpret_cast<intptr_t>(args));
        return reinterpret_cast<intptr_t>(args) == progressLog.stopAt ? 1 : 0;
    case KxPROGM_SETFRACTION: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

TEST_F(OutputTest, ProgressStepsRowsAndACancelEndsTheRender) {
    progressLog = ProgressLog{};
    constexpr uint32_t progressId = 248;
    ASSERT_NE(
        KxClassCreate(KxCLID_ROOT, progressId, progressDispatcher, 0, KxRCA_Name, "progress", KxTAG_END),
        nullptr);
    void* progress = KxObjectCreate(progressId, KxTAG_END);
    progressLog.stopAt = 2;
    void* out = colorRawSettings(2, 4);
    KxSetAttrs(out, KxOUTPA_Progress, progress, KxTAG_END);
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    void* smp = sample(2);
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 1);
    EXPECT_EQ(progressLog.begun, 1);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, 0, 0, smp), 1);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, 1, 0, smp), 1);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, 2, 0, smp), 0) << "the user asked to stop";
    EXPECT_EQ(progressLog.steps, std::vector<int64_t>({0, 1, 2}));
    KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
    EXPECT_EQ(progressLog.ended, 1);
    KxObjectDelete(out);
    KxObjectDelete(progress);
}

TEST_F(OutputTest, BindingsFollowTheOutputsChannels) {
    const char* const* s = colorSubNames();
    void* out = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    // Without image channels a ray sub-channel has nowhere to go.
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BINDRAYSUBCHANNEL, KxCLID_COLORCHANNEL,
                          reinterpret_cast<intptr_t>(s[0]), const_cast<char*>("Color")),
              -1);
    KxList* bindings = nullptr;
    KxGetAttrs(out, KxOUTPA_BindingList, &bindings, KxTAG_END);
    EXPECT_EQ(KxNodeCount(bindings), 0);
    // A ray channel of another name goes to the first free image channel with as many sub-channels.
    enableChannel(out, KxTID_FLOAT, "Alpha", KxCLID_ALPHACHANNEL);
    enableChannel(out, KxTID_FLOAT, "Glow", KxCLID_COLORCHANNEL);
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BINDRAYCHANNEL, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color")),
              1);
    ASSERT_EQ(KxNodeCount(bindings), 3);
    for (auto* b = reinterpret_cast<KxOutputBinding*>(bindings->head); b->node.succ;
         b = reinterpret_cast<KxOutputBinding*>(b->node.succ)) {
        EXPECT_STREQ(b->imgName, "Glow");
        EXPECT_STREQ(b->rayName, "Color");
        EXPECT_STREQ(b->imgSubName, b->raySubName);
    }
    // Removing the image channel removes exactly the bindings that name it.
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_ALPHACHANNEL, 0, const_cast<char*>("Alpha"));
    ASSERT_EQ(KxNodeCount(bindings), 4);
    KxSendMsgA3(out, KxRAWOSETM_DISABLECHANNEL, 0, 0, const_cast<char*>("Glow"));
    EXPECT_NE(KxSendMsgA3(out, KxOUTPM_UPDATEBINDINGS, 0, 0, nullptr), 0);
    ASSERT_EQ(KxNodeCount(bindings), 1);
    EXPECT_STREQ(reinterpret_cast<KxOutputBinding*>(bindings->head)->imgName, "Alpha");
    KxObjectDelete(out);
}

// An image copied into outputs: whole channels everywhere take the channel path, one output without
// them the line path; both give the same pixels.
TEST_F(OutputTest, MultiAssignCopiesAnImageIntoEveryOutput) {
    // The source: a kept raw image of 3 x 2 doubles made through raw image settings.
    void* src = colorRawSettings(3, 2);
    KxSendMsgA3(src, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    void* smp = sample(3);
    ASSERT_EQ(KxSendMsgA3(src, KxOUTPM_BEGIN, 0, 0, smp), 1);
    for (int y = 0; y < 2; y++) {
        double* v = values(smp, "Color");
        for (int i = 0; i < 9; i++)
            v[i] = y * 10 + i;
        KxSendMsgA3(src, KxOUTPM_BUFFERFULL, y, 0, smp);
    }
    KxSendMsgA3(src, KxOUTPM_END, 0, 0, nullptr);
    void* image = outputObjectOf(src);
    KxSendMsgA3(image, KxRM_REF, 0, 0, nullptr);
    ASSERT_NE(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_REGISTERIMAGEFORMAT, KxCLID_RAWIMAGESETTINGS, 0,
                               KxArgWord(KxCLID_RAWIMAGE)),
              0);
    const char* const* s = colorSubNames();
    for (bool mixed : {false, true}) {
        void* a = colorRawSettings(3, 2);
        void* b = colorRawSettings(3, 2);
        KxSendMsgA3(a, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
        if (mixed) {
            for (int i = 0; i < 3; i++)
                addBinding(b, "Color", s[2 - i], "Color", s[i]);
        } else {
            KxSendMsgA3(b, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0,
                        const_cast<char*>("Color"));
        }
        KxList outputs;
        KxNewList(&outputs);
        KxAddTail(&outputs, a);
        KxAddTail(&outputs, b);
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_RAWIMAGESETTINGS, KxORIMCM_MULTIASSIGN,
                                   reinterpret_cast<intptr_t>(image), reinterpret_cast<intptr_t>(&outputs),
                                   nullptr),
                  1)
            << (mixed ? "line path" : "channel path");
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                std::vector<double> pa = pixel(outputObjectOf(a), "Color", x, y, 3);
                std::vector<double> pb = pixel(outputObjectOf(b), "Color", x, y, 3);
                for (int k = 0; k < 3; k++) {
                    EXPECT_EQ(pa[size_t(k)], y * 10 + x * 3 + k) << mixed << " x " << x << " y " << y;
                    EXPECT_EQ(pb[size_t(k)], y * 10 + x * 3 + (mixed ? 2 - k : k)) << mixed << " x " << x;
                }
            }
        KxRemove(a);
        KxRemove(b);
        KxObjectDelete(a);
        KxObjectDelete(b);
    }
    KxSendMsgA3(image, KxRM_UNREF, 0, 0, nullptr);
    KxObjectDelete(src);
}

} // namespace

namespace {

// Single pixels through whole-channel handles and through assembled sub-channels read back the same.
TEST_F(OutputTest, PixelsWrittenReadBackThroughThePlan) {
    const char* const* s = colorSubNames();
    for (bool reversed : {false, true}) {
        void* out = colorRawSettings(3, 2);
        for (int i = 0; i < 3; i++)
            addBinding(out, "Color", s[reversed ? 2 - i : i], "Color", s[i]);
        void* smp = sample(1);
        ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 1);
        KxChannelReader reader = nullptr;
        void* handle = reinterpret_cast<void*>(KxSendMsgA3(out, KxOUTPM_GETCHANNELREADER,
                                                           reinterpret_cast<intptr_t>(&reader), 0,
                                                           const_cast<char*>("Color")));
        EXPECT_EQ(handle != nullptr, !reversed) << "only a whole channel has a handle";
        double* v = values(smp, "Color");
        v[0] = 0.25, v[1] = 0.5, v[2] = 0.75;
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_WRITEPIXEL, 2, 1, smp), reinterpret_cast<intptr_t>(out));
        std::vector<double> p = pixel(outputObjectOf(out), "Color", 2, 1, 3);
        EXPECT_EQ(p,
                  reversed ? std::vector<double>({0.75, 0.5, 0.25}) : std::vector<double>({0.25, 0.5, 0.75}));
        v[0] = v[1] = v[2] = 0;
        KxSendMsgA3(out, KxOUTPM_READPIXEL, 2, 1, smp);
        EXPECT_EQ(std::vector<double>(v, v + 3), std::vector<double>({0.25, 0.5, 0.75})) << reversed;
        // Pixels outside the output are left alone rather than written past its end.
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_WRITEPIXEL, 3, 0, smp), reinterpret_cast<intptr_t>(out));
        KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
        KxObjectDelete(out);
    }
}

// Channel rows: a caller's row narrower than clip x + width leaves the rest as zeros.
TEST_F(OutputTest, ChannelRowsNarrowerThanTheOutputAreFilledWithZeros) {
    void* out = colorRawSettings(4, 1);
    KxSetAttrs(out, KxOUTPA_ClipX, 1, KxTAG_END);
    KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
    ASSERT_NE(KxSendMsgA3(out, KxOUTPM_SELECTRAYCHANNEL, 0, 0, const_cast<char*>("Color")), 0);
    double row[9];
    for (int i = 0; i < 9; i++)
        row[i] = i + 1;
    KxTagItem tags[] = {{KxOUTPA_Width, 0, 3},     {KxOUTPA_SubCount, 0, 3}, {KxOUTPA_StorageType, 0, 2},
                        {KxOUTPA_NormValue, 0, 1}, {KxOUTPA_Signed, 0, 1},   {KxTAG_END, 0, 0}};
    EXPECT_NE(KxSendMsgA3(out, KxOUTPM_WRITECHANNEL, 0, reinterpret_cast<intptr_t>(row), tags), 0);
    void* raw = outputObjectOf(out);
    EXPECT_EQ(pixel(raw, "Color", 0, 0, 3), std::vector<double>({4, 5, 6})) << "from the clip on";
    EXPECT_EQ(pixel(raw, "Color", 1, 0, 3), std::vector<double>({7, 8, 9}));
    EXPECT_EQ(pixel(raw, "Color", 2, 0, 3), std::vector<double>({0, 0, 0}));
    EXPECT_EQ(pixel(raw, "Color", 3, 0, 3), std::vector<double>({0, 0, 0}));
    double back[12] = {};
    KxTagItem readTags[] = {{KxOUTPA_Width, 0, 4},     {KxOUTPA_SubCount, 0, 3}, {KxOUTPA_StorageType, 0, 2},
                            {KxOUTPA_NormValue, 0, 1}, {KxOUTPA_Signed, 0, 1},   {KxTAG_END, 0, 0}};
    EXPECT_NE(KxSendMsgA3(out, KxOUTPM_READCHANNEL, 0, reinterpret_cast<intptr_t>(back), readTags), 0);
    EXPECT_EQ(back[3], 7);
    // Without its five tags the row is refused.
    ReportCapture capture;
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_READCHANNEL, 0, reinterpret_cast<intptr_t>(back), readTags + 1), 0);
    KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
    KxObjectDelete(out);
}

} // namespace
