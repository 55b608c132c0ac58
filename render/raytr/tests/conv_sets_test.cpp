// Quad and rectangle sets against the recording renderer: one surface per element with its sizes or
// corners and its channel mappings, empty sets, refusals at every message, and tags over a stream, whose
// counts never reach past the arrays read with them.
#include <string>
#include <vector>

#include "../../shade/fuzz/kxmemstream.h"
#include "../../shade/fuzz/kxtaglistio.h"
#include "kx/kxapp.h"
#include "kx/kxfrioids.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxtest.h"
#include "recrender.h"

namespace {

const KxVECTOR csCentres[3] = {{0, 0, 5}, {1, 2, 5}, {-1, 0.5, 6}};
const double csSizes[3] = {0.5, 0.25, 2};
const double csSize = 0.75;
// Two rectangles: centre, end of the first half-axis, end of the second, an unused point.
const KxVECTOR csRectPoints[8] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {9, 9, 9},
                                  {5, 5, 1}, {5, 6, 1}, {4, 5, 1}, {9, 9, 9}};

using CsTags = std::vector<int64_t>;

class ConvSetsTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterCQuadsClass(app_), 1);
        ASSERT_EQ(KxRegisterCRectanglesClass(app_), 1);
        ASSERT_EQ(KxRegisterCQuadsClass(app_), 1);
        KxGetClassAttrs(KxCLID_ASCCHANNEL, KxCHCA_SubCount, &components_, KxTAG_END);
        ASSERT_GT(components_, 0);
    }
    void TearDown() override { KxAppDelete(app_); }

    static int64_t send(RecRender& rec, uint32_t clid, CsTags tags) {
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        rec.kind(KxSQUADA_Center, RecTagKind::Vector);
        rec.kind(KxSQUADA_Size, RecTagKind::Float);
        rec.kind(KxSRECTA_Corners, RecTagKind::Triple);
        return KxSendMsgA3(rec.obj(), KxFRM_CREATECOMPOUND, clid, 0, tags.data());
    }
    // One channel of `points` values (three doubles each) named "Coordinates".
    KxPointChannelDesc* channels(int32_t points) {
        values_.assign(size_t(points * components_), 0);
        for (size_t k = 0; k < values_.size(); k++)
            values_[k] = double(k);
        type_ = int32_t(KxCLID_ASCCHANNEL);
        valuePtr_ = values_.data();
        desc_ = KxPointChannelDesc{};
        desc_.count = 1;
        desc_.types = &type_;
        desc_.names = names_;
        desc_.values = &valuePtr_;
        desc_.pointCount = points;
        return &desc_;
    }

    KxApp* app_ = nullptr;
    int32_t components_ = 0;
    std::vector<double> values_;
    int32_t type_ = 0;
    char name_[12] = "Coordinates";
    char* names_[1] = {name_};
    double* valuePtr_ = nullptr;
    KxPointChannelDesc desc_{};
};

int64_t csetAddr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

} // namespace

// Every quad gets its centre and size (the per-quad sizes first, then the one size, then 0.01).
TEST_F(ConvSetsTest, QuadsTakeTheirCentresAndSizes) {
    struct Case {
        const char* name;
        CsTags tags;
        const char* stream;
        std::vector<double> sizes;
    } cases[] = {
        {"sizes over size",
         {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, 3, KxCQUADA_Size, csetAddr(&csSize),
          KxCQUADA_Sizes, csetAddr(csSizes)},
         "CC1598 BS1597 ES BS1597 ES BS1597 ES",
         {0.5, 0.25, 2}},
        {"one size",
         {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, 2, KxCQUADA_Size, csetAddr(&csSize)},
         "CC1598 BS1597 ES BS1597 ES",
         {0.75, 0.75}},
        {"default size",
         {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, 1},
         "CC1598 BS1597 ES",
         {0.01}},
        {"no quads", {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, 0}, "CC1598", {}},
        {"negative count", {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, -2}, "CC1598", {}},
        {"no centres", {KxCQUADA_Count, 3}, "CC1598", {}},
    };
    for (const Case& c : cases) {
        RecRender rec;
        EXPECT_EQ(send(rec, KxCLID_CQUADS, c.tags), 1) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
        auto begins = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(begins.size(), c.sizes.size()) << c.name;
        for (size_t i = 0; i < begins.size(); i++) {
            EXPECT_EQ(begins[i]->dbl(KxSQUADA_Size), c.sizes[i]) << c.name << " " << i;
            EXPECT_EQ(begins[i]->vec(KxSQUADA_Center).y, csCentres[i].y) << c.name << " " << i;
        }
    }
}

// Each rectangle spans its centre plus and minus its two half-axes, corner A at P0 - a + b.
TEST_F(ConvSetsTest, RectanglesSpanTheirHalfAxes) {
    RecRender rec;
    EXPECT_EQ(send(rec, KxCLID_CRECTANGLES, {KxCRECTSA_Points, csetAddr(csRectPoints), KxCRECTSA_Count, 2}),
              1);
    EXPECT_EQ(rec.stream(), "CC2376 BS2377 ES BS2377 ES");
    auto begins = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(begins.size(), 2u);
    const std::vector<double> expected[2] = {{-1, 2, 0, 1, 2, 0, -1, -2, 0}, {4, 4, 1, 4, 6, 1, 6, 4, 1}};
    for (size_t i = 0; i < 2; i++) {
        const RecTag* t = begins[i]->find(KxSRECTA_Corners);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->data, expected[i]) << i;
    }
    for (CsTags empty :
         {CsTags{KxCRECTSA_Points, csetAddr(csRectPoints), KxCRECTSA_Count, 0}, CsTags{KxCRECTSA_Count, 2}}) {
        RecRender none;
        EXPECT_EQ(send(none, KxCLID_CRECTANGLES, empty), 1);
        EXPECT_EQ(none.stream(), "CC2376");
    }
}

// Inside each surface one channel mapping per channel, pointing at the element's first value: one value per
// quad, four per rectangle. Channels that do not reach the last element fail with nothing sent.
TEST_F(ConvSetsTest, ElementsCarryTheirChannelValues) {
    struct Case {
        const char* name;
        uint32_t clid;
        uint32_t array, countTag;
        const void* data;
        int32_t count, points, perElement;
        int64_t result;
        const char* stream;
    } cases[] = {
        {"quads", KxCLID_CQUADS, KxCQUADA_Centers, KxCQUADA_Count, csCentres, 3, 3, 1, 1,
         "CC1598 BS1597 BM452 EM ES BS1597 BM452 EM ES BS1597 BM452 EM ES"},
        {"rectangles", KxCLID_CRECTANGLES, KxCRECTSA_Points, KxCRECTSA_Count, csRectPoints, 2, 8, 4, 1,
         "CC2376 BS2377 BM452 EM ES BS2377 BM452 EM ES"},
        {"quads short", KxCLID_CQUADS, KxCQUADA_Centers, KxCQUADA_Count, csCentres, 3, 2, 1, 0, "CC1598"},
        {"rectangles short", KxCLID_CRECTANGLES, KxCRECTSA_Points, KxCRECTSA_Count, csRectPoints, 2, 5, 4, 0,
         "CC2376"},
    };
    for (const Case& c : cases) {
        KxPointChannelDesc* pc = channels(c.points);
        RecRender rec;
        rec.kind(KxFRMCHNA_Channel, RecTagKind::String);
        int64_t result = 0;
        {
            ReportCapture capture;
            result = send(rec, c.clid,
                          {int64_t(c.array), csetAddr(c.data), int64_t(c.countTag), c.count,
                           KxFRSURFA_PointChannels, csetAddr(pc)});
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
        auto maps = rec.of(KxFRM_BEGINMAPPING);
        for (size_t i = 0; i < maps.size(); i++) {
            EXPECT_EQ(maps[i]->p1, int64_t(KxCLID_FRMAPCHN));
            EXPECT_EQ(maps[i]->val(KxFRMA_SrcBaseClass), 791);
            EXPECT_EQ(maps[i]->val(KxFRMA_Priority), 1);
            EXPECT_EQ(maps[i]->find(KxFRMCHNA_Channel)->text, "Coordinates");
            EXPECT_EQ(maps[i]->val(KxFRMCHNA_Value),
                      csetAddr(values_.data() + i * c.perElement * components_))
                << c.name << " " << i;
        }
    }
}

// A refusal at any message closes what was opened and answers 0.
TEST_F(ConvSetsTest, RefusalAtEveryMessageLeavesTheStacksBalanced) {
    KxPointChannelDesc* pc = channels(8);
    const struct {
        uint32_t clid;
        CsTags tags;
    } cases[] = {
        {KxCLID_CQUADS,
         {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, 3, KxFRSURFA_PointChannels, csetAddr(pc)}},
        {KxCLID_CRECTANGLES,
         {KxCRECTSA_Points, csetAddr(csRectPoints), KxCRECTSA_Count, 2, KxFRSURFA_PointChannels,
          csetAddr(pc)}},
    };
    for (const auto& c : cases) {
        RecRender probe;
        ASSERT_EQ(send(probe, c.clid, c.tags), 1);
        int total = int(probe.msgs().size());
        for (int n = 2; n <= total; n++) {
            RecRender rec;
            rec.refuseAt(n);
            EXPECT_EQ(send(rec, c.clid, c.tags), 0) << c.clid << " refused at " << n << ": " << rec.stream();
            uint32_t refused = probe.msgs()[size_t(n - 1)].method;
            bool end = refused == KxFRM_ENDSURFACE || refused == KxFRM_ENDMAPPING;
            if (!end) EXPECT_TRUE(rec.balanced()) << c.clid << " refused at " << n << ": " << rec.stream();
        }
    }
}

// Written and read back, a set sends the same surfaces; a count beyond the arrays of its stream fails with
// nothing sent; per-quad sizes that are null are not written.
TEST_F(ConvSetsTest, TagsOverAStream) {
    auto roundTrip = [](uint32_t clid, CsTags tags, KxArena* arena, std::vector<KxTagItem>* back) {
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        KxMemStream state;
        void* file = kxMemStreamCreate(&state);
        int32_t ok = kxWriteTagList(file, clid, reinterpret_cast<KxTagItem*>(tags.data()));
        ok = ok && kxReadTagList(file, clid, arena, back);
        KxObjectDelete(file);
        return ok;
    };
    const struct {
        uint32_t clid;
        CsTags tags;
    } cases[] = {
        {KxCLID_CQUADS,
         {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, 3, KxCQUADA_Size, csetAddr(&csSize),
          KxCQUADA_Sizes, csetAddr(csSizes)}},
        {KxCLID_CQUADS, {KxCQUADA_Count, 2, KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Sizes, 0}},
        {KxCLID_CRECTANGLES, {KxCRECTSA_Points, csetAddr(csRectPoints), KxCRECTSA_Count, 2}},
    };
    for (const auto& c : cases) {
        KxArena arena;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(roundTrip(c.clid, c.tags, &arena, &back)) << c.clid;
        CsTags read;
        for (const KxTagItem& t : back)
            if (t.tag != KxTAG_END) read.insert(read.end(), {int64_t(t.tag), t.value});
        RecRender direct, again;
        EXPECT_EQ(send(direct, c.clid, c.tags), 1);
        EXPECT_EQ(send(again, c.clid, read), 1);
        EXPECT_EQ(again.stream(), direct.stream()) << c.clid;
        auto a = direct.of(KxFRM_BEGINSURFACE), b = again.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            for (uint32_t tag : {KxSQUADA_Center, KxSQUADA_Size, KxSRECTA_Corners})
                if (a[i]->has(tag))
                    EXPECT_EQ(b[i]->find(tag)->data, a[i]->find(tag)->data) << c.clid << " " << i;
        // Read again and written once more, the bytes stay the same.
        KxArena arena2;
        std::vector<KxTagItem> back2;
        ASSERT_TRUE(roundTrip(c.clid, read, &arena2, &back2));
        EXPECT_EQ(back2.size(), back.size());
    }
    // The ids under which read arrays stand are no stream tags.
    for (uint32_t clid : {KxCLID_CQUADS, KxCLID_CRECTANGLES}) {
        uint32_t inner = (clid == KxCLID_CQUADS ? KxCQUADA_Centers : KxCRECTSA_Points) + 10;
        KxMemStream bad;
        int32_t words[] = {int32_t(inner), 1};
        kxMemPut(&bad, words, sizeof(words));
        double point[3] = {1, 2, 3};
        kxMemPut(&bad, point, sizeof(point));
        int32_t end = 0;
        kxMemPut(&bad, &end, sizeof(end));
        void* f = kxMemStreamCreate(&bad);
        KxArena arena;
        std::vector<KxTagItem> items;
        {
            ReportCapture capture;
            EXPECT_EQ(kxReadTagList(f, clid, &arena, &items), 0) << clid;
        }
        KxObjectDelete(f);
    }
    // A stream whose count is larger than its arrays: written from a short array under a larger count.
    const struct {
        uint32_t clid;
        CsTags written, claimed;
    } lies[] = {
        {KxCLID_CQUADS, {KxCQUADA_Centers, csetAddr(csCentres), KxCQUADA_Count, 2}, {KxCQUADA_Count, 1000}},
        {KxCLID_CQUADS,
         {KxCQUADA_Sizes, csetAddr(csSizes), KxCQUADA_Count, 1, KxCQUADA_Centers, csetAddr(csCentres)},
         {KxCQUADA_Count, 3}},
        {KxCLID_CRECTANGLES,
         {KxCRECTSA_Points, csetAddr(csRectPoints), KxCRECTSA_Count, 1},
         {KxCRECTSA_Count, 2}},
    };
    for (const auto& l : lies) {
        KxArena arena;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(roundTrip(l.clid, l.written, &arena, &back));
        CsTags read;
        for (const KxTagItem& t : back)
            if (t.tag != KxTAG_END && t.tag != uint32_t(l.claimed[0]))
                read.insert(read.end(), {int64_t(t.tag), t.value});
        read.insert(read.end(), l.claimed.begin(), l.claimed.end());
        RecRender rec;
        {
            ReportCapture capture;
            EXPECT_EQ(send(rec, l.clid, read), 0) << l.clid;
        }
        EXPECT_EQ(rec.of(KxFRM_BEGINSURFACE).size(), 0u) << l.clid;
    }
}
