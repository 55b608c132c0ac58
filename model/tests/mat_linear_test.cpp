// Linear statement: K and C follow the output channel's value type in attributes, messages and records.
#include "mat_stmt_fixture.h"

namespace stmttest {
namespace {

constexpr uint32_t linearSpy = 900880;
std::vector<std::pair<uint32_t, int64_t>>& linearSent() {
    static std::vector<std::pair<uint32_t, int64_t>> s;
    return s;
}
bool linearRecording = false;

int64_t linearSpyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (linearRecording && static_cast<KxObjectHeader*>(obj)->cl != obj) {
        auto* tags = static_cast<KxTagItem*>(args);
        if (method == KxTTM_PREPANIMTAG) linearSent().push_back({method, KxTagVal(tags, KxTTA_AniTag, 0)});
        if (method == KxTTM_CHANGEANIMATEDTAGVALUE)
            linearSent().push_back({method, reinterpret_cast<intptr_t>(args)});
        if (method == KxMM_CHANGED) linearSent().push_back({method, tags ? int64_t(tags->tag) : 0});
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LinearTest : public StmtTest {
  public:
    void SetUp() override {
        StmtTest::SetUp();
        ASSERT_EQ(KxRegisterMPLinearClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_MPLINEAR), linearSpy, linearSpyDispatcher, 0, KxRCA_Name,
                                "linspy", KxTAG_END),
                  nullptr);
    }
    static std::vector<double> three(void* o, uint32_t tag) {
        double v[3] = {-9, -9, -9};
        KxGetAttrs(o, tag, v, KxTAG_END);
        return {v[0], v[1], v[2]};
    }
};

struct Kind {
    const char* what;
    uint32_t channel;
    int32_t sub;
    int32_t type;          // the node's value type
    std::vector<double> k; // K read back after setting K to (2, 3, 4)
    size_t stored;         // bytes of K and C in the record
};

const Kind kinds[] = {
    {"colour", KxCLID_COLORCHANNEL, 0, 8, {2, 3, 4}, 48},
    {"vector", KxCLID_VECTORCHANNEL, 0, 10, {2, 3, 4}, 48},
    {"float", KxCLID_FLOATCHANNEL, 0, 2, {2, -9, -9}, 16},
    {"vector component", KxCLID_VECTORCHANNEL, 1, 2, {2, -9, -9}, 16},
    {"integer", intChannel, 0, 1, {-9, -9, -9}, 0},
};

TEST_F(LinearTest, ValueTypeShapesAttributesAndRecords) {
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        double kv[3] = {2, 3, 4}, cv[3] = {5, 6, 7};
        void* o = make(KxCLID_MPLINEAR, KxMATPRPA_OutputChannel, k.channel, KxMATPRPA_OutputSubIndex, k.sub);
        ASSERT_NE(o, nullptr);
        KxSetAttrs(o, KxMPLINA_K, kv, KxMPLINA_C, cv, KxTAG_END);
        EXPECT_EQ(three(o, KxMPLINA_K), k.k);
        KxTagDescr rec = {};
        ASSERT_EQ(KxSendMsgA3(o, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Scale"), 0, &rec), 1);
        EXPECT_EQ(rec.type, uint32_t(k.type));
        ASSERT_TRUE(save(o));
        std::string first = bytes();
        // K and C close the record, each one double or three.
        if (k.stored) {
            double tail[6] = {};
            memcpy(tail, first.data() + first.size() - k.stored, k.stored);
            EXPECT_EQ(tail[0], 2);
            EXPECT_EQ(tail[k.stored / 16], 5); // C follows K
        }
        setBytes(first);
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(three(back, KxMPLINA_K), k.k);
        if (k.type == 2) EXPECT_EQ(three(back, KxMPLINA_KV), (std::vector<double>{2, 1, 1}));
    }
}

TEST_F(LinearTest, GenericSetNamesTheTypedAttributeForAnimation) {
    struct Case {
        uint32_t channel;
        uint32_t set;
        std::vector<std::pair<uint32_t, int64_t>> sent;
    } cases[] = {
        {KxCLID_COLORCHANNEL,
         KxMPLINA_K,
         {{KxTTM_PREPANIMTAG, KxMPLINA_KRGB},
          {KxTTM_CHANGEANIMATEDTAGVALUE, KxMPLINA_KRGB},
          {KxMM_CHANGED, KxMPLINA_K}}},
        {KxCLID_FLOATCHANNEL,
         KxMPLINA_C,
         {{KxTTM_PREPANIMTAG, KxMPLINA_CF},
          {KxTTM_CHANGEANIMATEDTAGVALUE, KxMPLINA_CF},
          {KxMM_CHANGED, KxMPLINA_C}}},
        {intChannel, KxMPLINA_K, {{KxMM_CHANGED, KxMPLINA_K}}},
        {intChannel,
         KxMPLINA_CV,
         {{KxTTM_PREPANIMTAG, KxMPLINA_CV},
          {KxMM_CHANGED, KxMPLINA_CV},
          {KxTTM_CHANGEANIMATEDTAGVALUE, KxMPLINA_CV}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        void* o = make(linearSpy, KxMATPRPA_OutputChannel, c.channel);
        ASSERT_NE(o, nullptr);
        double v[3] = {2, 3, 4};
        linearSent().clear();
        linearRecording = true;
        KxSetAttrs(o, c.set, v, KxTAG_END);
        linearRecording = false;
        EXPECT_EQ(linearSent(), c.sent);
    }
}

TEST_F(LinearTest, ChangingTheOutputKeepsAllComponents) {
    double kv[3] = {2, 3, 4};
    void* o = make(KxCLID_MPLINEAR, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL, KxMPLINA_K, kv);
    ASSERT_NE(o, nullptr);
    KxSetAttrs(o, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL, KxTAG_END);
    double one = -1;
    KxGetAttrs(o, KxMPLINA_K, &one, KxTAG_END);
    EXPECT_EQ(one, 2);
    KxSetAttrs(o, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL, KxTAG_END);
    EXPECT_EQ(three(o, KxMPLINA_K), (std::vector<double>{2, 3, 4}));
}

TEST_F(LinearTest, DescriptionListCarriesTheValueType) {
    void* o = make(KxCLID_MPLINEAR, KxMATPRPA_OutputChannel, KxCLID_VECTORCHANNEL);
    ASSERT_NE(o, nullptr);
    KxList list;
    KxNewList(&list);
    KxSendMsgA3(o, KxRM_MAKETAGLIST, 0, 0, &list);
    struct Node {
        KxNode node;
        KxTagDescr* table;
    };
    auto* first = reinterpret_cast<Node*>(list.head);
    ASSERT_TRUE(first && first->node.succ && first->table);
    EXPECT_STREQ(first->table[0].name, "Scale");
    EXPECT_EQ(first->table[0].type, 10u);
    EXPECT_EQ(first->table[1].type, 10u);
    EXPECT_EQ(first->table[4].type, 8u);
    EXPECT_EQ(first->table[8].name, nullptr);
    while (list.head && list.head->succ)
        KxSendMsgA3(o, KxRM_FREETAGLIST, 0, 0, &list);
    char buf[64] = {};
    EXPECT_EQ(KxSendMsgA3(o, KxRM_NAMEFORTAG, KxMPLINA_CRGB, 0, buf), reinterpret_cast<intptr_t>(buf));
    EXPECT_STREQ(buf, "TranslateRGB");
}

TEST_F(LinearTest, ExportHandsBothTriples) {
    double kv[3] = {2, 3, 4};
    void* o = make(KxCLID_MPLINEAR, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL, KxMPLINA_K, kv);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(beginExport(o), 0);
    ASSERT_EQ(seen().twins.size(), 1u);
    const Twin& t = seen().twins[0];
    EXPECT_EQ(t.clid, KxCLID_RMPLINEAR);
    EXPECT_TRUE(t.made);
    const auto* k = reinterpret_cast<const double*>(t.tags.at(KxRMPLINA_K));
    const auto* c = reinterpret_cast<const double*>(t.tags.at(KxRMPLINA_C));
    EXPECT_EQ(k[0], 2);
    EXPECT_EQ(k[1], 1);
    EXPECT_EQ(c[2], 0);
}

// The stored size follows the output channel class; one not installed when reading cannot give it.
TEST_F(LinearTest, UnknownOutputChannelFailsTheRead) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_CHANNEL), spareChannel, stmtChannelDispatcher, 0, KxRCA_Name,
                            "Spare", KxTAG_END),
              nullptr);
    ASSERT_TRUE(save(make(KxCLID_MPLINEAR, KxMATPRPA_OutputChannel, spareChannel)));
    std::string b = bytes();
    std::string from = i32Bytes(int32_t(spareChannel)), to = i32Bytes(int32_t(unknownChannel));
    size_t at = b.find(from);
    ASSERT_NE(at, std::string::npos);
    b.replace(at, 4, to);
    setBytes(b);
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(sawError("size of the stored scale and translation is unknown"));
}

} // namespace
} // namespace stmttest
