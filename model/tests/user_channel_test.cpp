// User channels: identifiers with their type letters, point-wise tags, names, numbers kept through
// files and the declaration of dynamic channels to a render engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxusrchnids.h"

namespace {

constexpr uint32_t usrEngineClass = 900870;

// One message the recording engine received.
struct UsrEvent {
    uint32_t method = 0;
    int64_t p1 = 0, p2 = 0;
    int64_t arg = 0;          // library class of BEGINLIBRARY / ENDLIBRARY
    int32_t channelClass = 0; // BEGINLIBOBJECT: KxFRDYNCHA_ChannelClass
    std::string name;         // BEGINLIBOBJECT: KxRA_Name
    bool operator==(const UsrEvent&) const = default;
};

struct UsrSeen {
    std::vector<UsrEvent> events;
    int32_t failBegin = -1; // index of the BEGINLIBOBJECT that fails
    std::vector<std::string> errors;
};
UsrSeen& usrSeen() {
    static UsrSeen s;
    return s;
}

int64_t usrEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    UsrEvent e;
    e.method = method;
    e.p1 = p1;
    e.p2 = p2;
    switch (method) {
    case KxFRM_BEGINLIBRARY:
    case KxFRM_ENDLIBRARY: e.arg = int64_t(reinterpret_cast<intptr_t>(args)); break;
    case KxFRM_BEGINLIBOBJECT: {
        auto* tags = static_cast<KxTagItem*>(args);
        e.channelClass = int32_t(KxTagVal(tags, KxFRDYNCHA_ChannelClass, -1));
        auto* n = reinterpret_cast<const char*>(KxTagVal(tags, KxRA_Name, 0));
        e.name = n ? n : "(none)";
        int32_t begins = 0;
        for (const UsrEvent& x : usrSeen().events)
            begins += x.method == KxFRM_BEGINLIBOBJECT;
        usrSeen().events.push_back(e);
        return begins == usrSeen().failBegin ? 0 : 1;
    }
    case KxFRM_ENDLIBOBJECT: break;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    usrSeen().events.push_back(e);
    return 1;
}

void usrCollectError(const char*, int32_t, const char* text, void*) {
    usrSeen().errors.push_back(text);
}

UsrEvent libEvent(uint32_t method) {
    UsrEvent e;
    e.method = method;
    if (method != KxFRM_ENDLIBOBJECT) e.arg = KxCLID_FRDYNAMICCHANNEL;
    return e;
}

UsrEvent channelEvent(int32_t channelClass, const std::string& name) {
    UsrEvent e;
    e.method = KxFRM_BEGINLIBOBJECT;
    e.p1 = e.p2 = KxCLID_FRDYNAMICCHANNEL;
    e.channelClass = channelClass;
    e.name = name;
    return e;
}

struct LeafCase {
    uint32_t clid;
    const char* word;
    uint32_t letter;
    int32_t renderClass;
    int32_t subCount; // -1: the class does not answer the sub-count attribute
    const char* defaultName;
    const char* displayName;
};

const LeafCase leafCases[] = {
    {KxCLID_USERVECTORCHANNEL, "kxvecchn", 0x56, int32_t(KxCLID_VECTORCHANNEL), 3, "Vector Channel",
     "User Vector Channel"},
    {KxCLID_USERFLOATCHANNEL, "kxfltchn", 0x46, int32_t(KxCLID_FLOATCHANNEL), -1, "Float Channel",
     "Float Channel"},
    {KxCLID_USERCOLORCHANNEL, "kxcolchn", 0x43, int32_t(KxCLID_COLORCHANNEL), -1, "Color Channel",
     "User Color Channel"},
};

class UserChannelTest : public testing::Test {
  protected:
    void SetUp() override {
        usrSeen() = UsrSeen();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, usrCollectError, nullptr);
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterUserVectorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterUserFloatChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterUserColorChannelClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, usrEngineClass, usrEngineDispatcher, 0, KxRCA_Name, "usrengine",
                                KxTAG_END),
                  nullptr);
        char pattern[] = "/tmp/kxusrchnXXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override {
        for (void* o : objects_)
            if (o) KxObjectDelete(o);
        KxAppDelete(app_);
        std::remove(path_.c_str());
    }
    void* keep(void* o) {
        if (o) objects_.push_back(o);
        return o;
    }
    template <class... A> void* make(uint32_t clid, A... tags) {
        return keep(KxObjectCreate(clid, tags..., KxTAG_END));
    }
    static std::string name(void* o) {
        const char* n = static_cast<KxObjectHeader*>(o)->name;
        return n ? n : "";
    }
    static uint32_t id(void* o) {
        uint32_t v = 0xDEADBEEF;
        KxGetAttrs(o, KxUSERCHNA_UniqueId, &v, KxTAG_END);
        return v;
    }
    // The bare number, as the base class keeps it.
    static uint32_t number(void* o) {
        uint32_t v = 0xDEADBEEF;
        KxTagItem one[] = {{KxUSERCHNA_UniqueId, 0, int64_t(reinterpret_cast<intptr_t>(&v))},
                           {KxTAG_END, 0, 0}};
        KxClass* base = KxClassFind(KxCLID_USERCHANNEL);
        base->hdr.dispatcher(base, o, KxRM_GET, 0, 0, one);
        return v;
    }
    void* openFile(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    bool save(void* obj) {
        void* f = openFile("wb");
        bool ok = f && KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
        if (f) KxObjectDelete(f);
        return ok;
    }
    void* load() {
        void* f = openFile("rb");
        void* o = f ? KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END) : nullptr;
        if (f) KxObjectDelete(f);
        return keep(o);
    }
    std::string bytes() {
        std::string s;
        FILE* f = fopen(path_.c_str(), "rb");
        char buf[4096];
        size_t n;
        while (f && (n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        if (f) fclose(f);
        return s;
    }
    void setBytes(const std::string& s) {
        FILE* f = fopen(path_.c_str(), "wb");
        if (!f) return;
        fwrite(s.data(), 1, s.size(), f);
        fclose(f);
    }

    KxApp* app_ = nullptr;
    std::string path_;
    std::vector<void*> objects_;
};

TEST_F(UserChannelTest, ClassesAreRegisteredUnderTheBase) {
    struct Row {
        uint32_t clid, super;
        const char* word;
        const char* display;
    };
    const Row rows[] = {
        {KxCLID_USERCHANNEL, KxCLID_MODEL, "kxusrchn", "Channel"},
        {KxCLID_USERVECTORCHANNEL, KxCLID_USERCHANNEL, "kxvecchn", "User Vector Channel"},
        {KxCLID_USERFLOATCHANNEL, KxCLID_USERCHANNEL, "kxfltchn", "Float Channel"},
        {KxCLID_USERCOLORCHANNEL, KxCLID_USERCHANNEL, "kxcolchn", "User Color Channel"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word);
        const char* word = nullptr;
        const char* display = nullptr;
        int32_t super = -1, version = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &word, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                        KxRCA_DisplayName, &display, KxTAG_END);
        EXPECT_STREQ(word, r.word);
        EXPECT_EQ(uint32_t(super), r.super);
        EXPECT_EQ(version, 0);
        EXPECT_STREQ(display, r.display);
    }
    EXPECT_EQ(KxRegisterUserChannelClass(app_), 1);
    EXPECT_EQ(KxRegisterUserVectorChannelClass(app_), 1) << "a second registration succeeds";
    EXPECT_NE(KxClassFind(KxCLID_FRDYNAMICCHANNEL), nullptr)
        << "the render-side dynamic channel is registered";
}

TEST_F(UserChannelTest, LeavesGiveIdentifiersRenderClassesAndPointWiseTags) {
    for (const LeafCase& c : leafCases) {
        SCOPED_TRACE(c.word);
        void* ch = make(c.clid);
        ASSERT_NE(ch, nullptr);
        const uint32_t n = number(ch);
        EXPECT_EQ(n >> 24, 0u) << "a fresh number has 24 bits";
        EXPECT_EQ(id(ch), n | c.letter << 24);
        const uint32_t pointWise = uint32_t(
            KxSendClassMsgA(KxCLID_USERCHANNEL, KxUSERCHNCM_TOPOINTWISE, KxArgWord(int64_t(id(ch)))));
        EXPECT_EQ(pointWise, id(ch) + 200);
        EXPECT_EQ(uint32_t(KxSendClassMsgA(c.clid, KxUSERCHNCM_TOPOINTWISE, KxArgWord(int64_t(id(ch))))),
                  pointWise)
            << "the leaf class passes the conversion on";

        int32_t renderClass = 0;
        KxGetAttrs(ch, KxUSERCHNA_ChannelClass, &renderClass, KxTAG_END);
        EXPECT_EQ(renderClass, c.renderClass);
        int32_t classRender = 0, sub = -1;
        EXPECT_EQ(KxGetClassAttrs(c.clid, KxUSERCHNA_ChannelClass, &classRender, KxTAG_END), 1);
        EXPECT_EQ(classRender, c.renderClass);
        KxGetClassAttrs(c.clid, KxCHCA_SubCount, &sub, KxTAG_END);
        EXPECT_EQ(sub, c.subCount) << "only the vector class answers the sub-channel count";

        void* icon = nullptr;
        KxGetAttrs(ch, KxRA_Icon, &icon, KxTAG_END);
        void* again = nullptr;
        KxGetAttrs(ch, KxRA_Icon, &again, KxTAG_END);
        EXPECT_EQ(icon, again) << "the class icon is made once";
        EXPECT_EQ(KxSendClassMsgA(c.clid, KxRCM_FREECACHE, nullptr), 1);
    }
}

TEST_F(UserChannelTest, PointWiseConversionRoundTripsEveryValue) {
    const uint32_t values[] = {0u, 1307520u, 0x46FFFFFFu, 0x43FFFF38u, 0xFFFFFFFFu, 0xFFFFFF38u, 0x80000000u};
    for (uint32_t v : values) {
        SCOPED_TRACE(v);
        const auto to = uint32_t(KxSendClassMsgA(KxCLID_USERCHANNEL, KxUSERCHNCM_TOPOINTWISE, KxArgWord(v)));
        EXPECT_EQ(to, uint32_t(v + 200u));
        EXPECT_EQ(uint32_t(KxSendClassMsgA(KxCLID_USERCHANNEL, KxUSERCHNCM_FROMPOINTWISE, KxArgWord(to))), v);
    }
}

TEST_F(UserChannelTest, NumbersSetWithHighBitsKeepThemAndTheLeafAddsItsLetter) {
    struct Row {
        uint32_t clid, set, bare, ident;
    };
    const Row rows[] = {
        {KxCLID_USERVECTORCHANNEL, 0x00123456u, 0x00123456u, 0x56123456u},
        {KxCLID_USERFLOATCHANNEL, 0x81ABCDEFu, 0x81ABCDEFu, 0xC7ABCDEFu},
        {KxCLID_USERCOLORCHANNEL, 0x14000001u, 0x14000001u, 0x57000001u},
        {KxCLID_USERCHANNEL, 0x81ABCDEFu, 0x81ABCDEFu, 0x81ABCDEFu},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.clid);
        void* ch = make(r.clid);
        ASSERT_NE(ch, nullptr);
        KxSetAttrs(ch, KxUSERCHNA_UniqueId, r.set, KxTAG_END);
        EXPECT_EQ(number(ch), r.bare);
        EXPECT_EQ(id(ch), r.ident);
        void* given = make(r.clid, KxUSERCHNA_UniqueId, r.set);
        EXPECT_EQ(id(given), r.ident) << "the number is taken at creation";
    }
}

TEST_F(UserChannelTest, NamesComeFromEachClassCounter) {
    void* v0 = make(KxCLID_USERVECTORCHANNEL);
    void* f0 = make(KxCLID_USERFLOATCHANNEL);
    void* c0 = make(KxCLID_USERCOLORCHANNEL);
    void* f1 = make(KxCLID_USERFLOATCHANNEL);
    void* named = make(KxCLID_USERFLOATCHANNEL, KxRA_Name, "Wetness");
    void* base = make(KxCLID_USERCHANNEL);
    ASSERT_TRUE(v0 && f0 && c0 && f1 && named && base);
    EXPECT_EQ(name(v0), "Vector Channel0");
    EXPECT_EQ(name(f0), "Float Channel0");
    EXPECT_EQ(name(c0), "Color Channel0");
    EXPECT_EQ(name(f1), "Float Channel1") << "other classes do not move the float counter";
    EXPECT_EQ(name(named), "Wetness") << "a given name wins";
    EXPECT_EQ(name(base), "Channel5") << "the base counter rose for every leaf object too";
}

TEST_F(UserChannelTest, SelectionAndManagerAreKept) {
    void* manager = make(usrEngineClass);
    for (uint32_t clid : {KxCLID_USERCHANNEL, KxCLID_USERVECTORCHANNEL, KxCLID_USERCOLORCHANNEL}) {
        SCOPED_TRACE(clid);
        void* ch = make(clid, KxSLCTBLA_Manager, manager);
        ASSERT_NE(ch, nullptr);
        void* m = nullptr;
        KxGetAttrs(ch, KxSLCTBLA_Manager, &m, KxTAG_END);
        EXPECT_EQ(m, manager);
        KxSetAttrs(ch, KxSLCTBLA_Manager, nullptr, KxTAG_END);
        KxGetAttrs(ch, KxSLCTBLA_Manager, &m, KxTAG_END);
        EXPECT_EQ(m, nullptr);
        EXPECT_EQ(KxSendMsgA(ch, KxSLCTBLM_ISSELECTED, nullptr), 0);
        EXPECT_EQ(KxSendMsgA(ch, KxSLCTBLM_SELECT, KxArgWord(1)), int64_t(reinterpret_cast<intptr_t>(ch)));
        EXPECT_EQ(KxSendMsgA(ch, KxSLCTBLM_ISSELECTED, nullptr), 1);
    }
}

TEST_F(UserChannelTest, ReadingRestoresTheStoredNumberAndCopiesGetFreshOnes) {
    for (const LeafCase& c : leafCases) {
        SCOPED_TRACE(c.word);
        void* ch = make(c.clid, KxRA_Name, "Paint", KxUSERCHNA_UniqueId, 1307525u);
        ASSERT_TRUE(save(ch));
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<KxObjectHeader*>(back)->cl, KxClassFind(c.clid));
        EXPECT_EQ(name(back), "Paint");
        EXPECT_EQ(id(back), 1307525u | c.letter << 24);
        void* copy = keep(reinterpret_cast<void*>(KxSendMsg(ch, KxRM_COPY)));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(number(copy), 1307525u) << "a copy is another channel";
        EXPECT_EQ(number(copy) >> 24, 0u);
    }
}

TEST_F(UserChannelTest, RecordsCutShortOrWithoutAFileFail) {
    void* ch = make(KxCLID_USERFLOATCHANNEL, KxUSERCHNA_UniqueId, 77u);
    ASSERT_TRUE(save(ch));
    const std::string whole = bytes();
    ASSERT_GT(whole.size(), 4u);
    setBytes(whole.substr(0, whole.size() - 2));
    EXPECT_EQ(load(), nullptr) << "a number cut short fails the read";
    EXPECT_EQ(KxSendMsg(ch, KxRM_WRITE, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg(ch, KxRM_READ, KxTAG_END), 0);
}

TEST_F(UserChannelTest, ChannelsAreDeclaredAsDynamicChannelsInsideTheLibrary) {
    void* engine = make(usrEngineClass);
    void* v = make(KxCLID_USERVECTORCHANNEL, KxRA_Name, "Flow");
    void* f = make(KxCLID_USERFLOATCHANNEL, KxRA_Name, "Wetness");
    void* c = make(KxCLID_USERCOLORCHANNEL);
    void* base = make(KxCLID_USERCHANNEL);
    ASSERT_TRUE(engine && v && f && c && base);
    void* channels[] = {v, base, f, c};
    EXPECT_EQ(KxUserChannelsDeclare(engine, channels, 4), 1);
    const std::vector<UsrEvent> expected = {
        libEvent(KxFRM_BEGINLIBRARY), channelEvent(int32_t(KxCLID_VECTORCHANNEL), "Flow"),
        libEvent(KxFRM_ENDLIBOBJECT), channelEvent(int32_t(KxCLID_FLOATCHANNEL), "Wetness"),
        libEvent(KxFRM_ENDLIBOBJECT), channelEvent(int32_t(KxCLID_COLORCHANNEL), "Color Channel0"),
        libEvent(KxFRM_ENDLIBOBJECT), libEvent(KxFRM_ENDLIBRARY),
    };
    EXPECT_EQ(usrSeen().events, expected) << "the base declares nothing";
}

TEST_F(UserChannelTest, AFailedDeclarationSendsNoEndAndStillClosesTheLibrary) {
    void* engine = make(usrEngineClass);
    void* a = make(KxCLID_USERFLOATCHANNEL, KxRA_Name, "A");
    void* b = make(KxCLID_USERCOLORCHANNEL, KxRA_Name, "B");
    ASSERT_TRUE(engine && a && b);
    usrSeen().failBegin = 0;
    EXPECT_EQ(KxSendMsg(a, KxUSERCHNM_RENDER, KxUSERCHNA_Renderer, engine, KxTAG_END), 0);
    EXPECT_EQ(usrSeen().events, std::vector<UsrEvent>{channelEvent(int32_t(KxCLID_FLOATCHANNEL), "A")});

    usrSeen().events.clear();
    void* channels[] = {a, b};
    EXPECT_EQ(KxUserChannelsDeclare(engine, channels, 2), 0);
    const std::vector<UsrEvent> expected = {
        libEvent(KxFRM_BEGINLIBRARY),
        channelEvent(int32_t(KxCLID_FLOATCHANNEL), "A"),
        channelEvent(int32_t(KxCLID_COLORCHANNEL), "B"),
        libEvent(KxFRM_ENDLIBOBJECT),
        libEvent(KxFRM_ENDLIBRARY),
    };
    EXPECT_EQ(usrSeen().events, expected);
}

TEST_F(UserChannelTest, DeclaringWithoutAnEngineFailsWithAnError) {
    void* f = make(KxCLID_USERFLOATCHANNEL);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KxSendMsg(f, KxUSERCHNM_RENDER, KxTAG_END), 0);
    EXPECT_EQ(KxUserChannelsDeclare(nullptr, &f, 1), 0);
    EXPECT_EQ(KxUserChannelsDeclare(make(usrEngineClass), nullptr, 2), 0);
    EXPECT_GE(usrSeen().errors.size(), 3u);
    EXPECT_TRUE(usrSeen().events.empty());
}

} // namespace
