// Render geometry item: mapping order and pruning, phase mask, evaluation forwarding, point channels and
// the point channel description's tag stream.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "surftest.h"

namespace {

// A mapping: priority, phases, weak name; counts evaluations.
constexpr uint32_t frsurfMapClass = 900620;
struct FrsurfMap {
    int8_t priority;
    uint32_t phases;
    const char* weak;
    int32_t evaluations;
    int32_t enumAnswer;
};
int64_t frsurfMapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* m = static_cast<FrsurfMap*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxFRMA_Priority) *reinterpret_cast<int8_t*>(item->value) = m->priority;
            if (item->tag == KxFRMA_WeakProperty) *reinterpret_cast<const char**>(item->value) = m->weak;
        }
        return 0;
    }
    case KxFRMM_PHASEQUERY: *static_cast<uint32_t*>(args) |= m->phases; return 1;
    case KxFROM_EVALUATE: m->evaluations++; return 1;
    case KxFRMM_ENUMMAPPEDOBJECTS: return m->enumAnswer;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// A geometry item with point channels (answers KxFRSURFA_PointRenderAttrs).
constexpr uint32_t frsurfPointsClass = 900621;
int64_t frsurfPointsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto** attrs = static_cast<KxPointRenderAttrs**>(KxInstData(cl, obj));
    if (method == KxRM_GET) {
        auto* cursor = static_cast<KxTagItem*>(args);
        int64_t result = 0;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxFRSURFA_PointRenderAttrs) {
                *reinterpret_cast<KxPointRenderAttrs**>(item->value) = *attrs;
                continue;
            }
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A channel object knowing the names "Known" (a vector channel) and "Small" (a float channel).
constexpr uint32_t frsurfChanObjClass = 900622;
int32_t frsurfNameQueries = 0;
int64_t frsurfChanObjDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (method == KxRAYSMPM_NAMETOINDEX) {
        frsurfNameQueries++;
        if (!std::strcmp(name, "Known")) return 200;
        if (!std::strcmp(name, "Small")) return 208;
        return 0;
    }
    if (method == KxRAYSMPM_NAMETOCLID) return !std::strcmp(name, "Small") ? KxCLID_TURBIDITYCHANNEL : KxCLID_NORMALCHANNEL;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class FrSurfTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        mapCl_ = KxClassCreate(0, frsurfMapClass, frsurfMapDispatcher, int32_t(sizeof(FrsurfMap)), KxRCA_Name,
                               "frsurfmap", KxTAG_END);
        pointsCl_ = KxClassCreate(int32_t(KxCLID_FRSURFACE), frsurfPointsClass, frsurfPointsDispatcher,
                                  int32_t(sizeof(void*)), KxRCA_Name, "frsurfpoints", KxTAG_END);
        ASSERT_NE(KxClassCreate(0, frsurfChanObjClass, frsurfChanObjDispatcher, 0, KxRCA_Name, "frsurfchan",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(mapCl_, nullptr);
        ASSERT_NE(pointsCl_, nullptr);
        surfacePhase_ = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                                 KxArgWord(KxCLID_PHASESURFACE)));
        ASSERT_GE(surfacePhase_, 0);
    }
    FrsurfMap* map(void* m) { return static_cast<FrsurfMap*>(KxInstData(mapCl_, m)); }
    void* mapping(int8_t priority, uint32_t phases, const char* weak = nullptr) {
        void* m = KxAltObjectCreate(frsurfMapClass, &arena_.alloc, KxTAG_END);
        *map(m) = {priority, phases, weak, 0, 1};
        return m;
    }
    void* item() { return KxAltObjectCreate(KxCLID_FRSURFACE, &arena_.alloc, KxTAG_END); }
    // Inserts the mappings as one item list.
    int64_t insert(void* obj, std::vector<void*> maps) {
        std::vector<KxFrSurfMapNode> items(maps.size());
        for (size_t i = 0; i < maps.size(); i++) items[i] = {i + 1 < maps.size() ? &items[i + 1] : nullptr, maps[i]};
        return KxSendMsgA3(obj, KxFRHM_INSERTMAPPING, reinterpret_cast<intptr_t>(&arena_.alloc), 0,
                           items.empty() ? nullptr : items.data());
    }
    std::vector<void*> order(void* obj) {
        KxFrSurfMapNode* n = nullptr;
        KxGetAttrs(obj, KxFRSURFA_Mappings, &n, KxTAG_END);
        std::vector<void*> out;
        for (; n; n = n->next) out.push_back(n->mapping);
        return out;
    }
    KxClass* mapCl_ = nullptr;
    KxClass* pointsCl_ = nullptr;
    int32_t surfacePhase_ = -1;
};

TEST_F(FrSurfTest, MappingsInDescendingPriorityNewFirstAmongEquals) {
    void* obj = item();
    void *a = mapping(5, 1), *b = mapping(5, 1), *c = mapping(9, 1), *d = mapping(1, 1);
    ASSERT_EQ(insert(obj, {a}), 1);
    ASSERT_EQ(insert(obj, {b, c, d}), 1);
    EXPECT_EQ(order(obj), (std::vector<void*>{c, b, a, d}));
    // A refused node: the ones before it stay.
    void* refused = mapping(3, 1);
    arena_.refuseAfter = int32_t(arena_.blocks.size());
    EXPECT_EQ(insert(obj, {refused}), 0);
    arena_.refuseAfter = -1;
    EXPECT_EQ(order(obj).size(), 4u);
}

TEST_F(FrSurfTest, WeakMappingsArePrunedOnAllReady) {
    void* obj = item();
    void* early = mapping(5, 0x6, "Weak");
    void* late = mapping(5, 0x4, "Weak");   // overlaps early: early goes
    void* other = mapping(5, 0x8, "Other");
    void* apart = mapping(5, 0x1, "Other"); // disjoint from other: both stay
    void* plain = mapping(5, 0x10);
    ASSERT_EQ(insert(obj, {plain, apart, other, late, early}), 1); // equal priority: list is early, late, ...
    EXPECT_EQ(order(obj), (std::vector<void*>{early, late, other, apart, plain}));
    EXPECT_EQ(KxSendMsgA3(obj, KxFROM_ALLREADY, 0, 0, nullptr), reinterpret_cast<intptr_t>(obj));
    EXPECT_EQ(order(obj), (std::vector<void*>{late, other, apart, plain}));
    EXPECT_EQ(KxSendMsgA3(obj, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(0xff)), 0x4 | 0x8 | 0x1 | 0x10);
    EXPECT_EQ(KxSendMsgA3(obj, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(0x2)), 0);
}

TEST_F(FrSurfTest, WeakSurfaceMappingYieldsToTheGeometrysOwnChannel) {
    int32_t types[] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    char name[] = "Density";
    char* names[] = {name};
    double v[] = {0.5, 0.25};
    double* values[] = {v};
    KxPointChannelDesc desc{1, types, names, values, nullptr, nullptr, nullptr, 2};
    KxPointRenderAttrs* attrs = KxInitPointRenderAttrs(&arena_.alloc, &desc);
    ASSERT_NE(attrs, nullptr);
    EXPECT_NE(attrs->values[0], v); // own copies of the values
    EXPECT_EQ(attrs->values[0][1], 0.25);
    EXPECT_EQ(attrs->extra, nullptr);
    EXPECT_EQ(attrs->common->elements[0], 1);
    EXPECT_EQ(attrs->common->channelSet, KxPOINTCHANNELS_UNMAPPED);
    void* obj = KxAltObjectCreate(frsurfPointsClass, &arena_.alloc, KxTAG_END);
    *static_cast<KxPointRenderAttrs**>(KxInstData(pointsCl_, obj)) = attrs;
    EXPECT_EQ(KxSendMsgA3(obj, KxFRSURFM_CHANNELQUERY, 0, 0, name), 1);
    EXPECT_EQ(KxSendMsgA3(obj, KxFRSURFM_CHANNELQUERY, 0, 0, const_cast<char*>("Other")), 0);
    uint32_t surfBit = 1u << surfacePhase_;
    uint32_t otherBit = surfacePhase_ == 0 ? 2u : 1u;
    void* dropped = mapping(5, surfBit | otherBit, "Density");
    void* kept = mapping(5, surfBit, "Colour");
    ASSERT_EQ(insert(obj, {kept, dropped}), 1);
    KxSendMsgA3(obj, KxFROM_ALLREADY, 0, 0, nullptr);
    EXPECT_EQ(order(obj), (std::vector<void*>{kept}));
    EXPECT_EQ(KxSendMsgA3(obj, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(0xffffffffu)), int64_t(surfBit));
    // Evaluation reaches the kept mapping only in its phases.
    EXPECT_EQ(KxSendMsgA3(obj, KxFROM_EVALUATE, surfacePhase_, 0, nullptr), 1);
    int32_t otherPhase = surfacePhase_ == 0 ? 1 : 0;
    EXPECT_EQ(KxSendMsgA3(obj, KxFROM_EVALUATE, otherPhase, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(obj, KxFROM_EVALUATE, 40, 0, nullptr), 0);
    EXPECT_EQ(map(kept)->evaluations, 1);
    EXPECT_EQ(map(dropped)->evaluations, 0);
}

TEST_F(FrSurfTest, EnumerationStopsAtTheFirstRefusal) {
    void* obj = item();
    void *a = mapping(3, 1), *b = mapping(2, 1);
    insert(obj, {a, b});
    EXPECT_EQ(KxSendMsgA3(obj, KxFRHM_ENUMMAPPEDOBJECTS, 0, 0, nullptr), 1);
    map(a)->enumAnswer = 0;
    EXPECT_EQ(KxSendMsgA3(obj, KxFRSURFM_ENUMMAPPEDOBJECTS, 0, 0, nullptr), 0);
}

TEST_F(FrSurfTest, PlainItemDefaults) {
    void* obj = item();
    double minU = -1, maxU = -1, minV = -1, maxV = -1;
    void* attrs = reinterpret_cast<void*>(1);
    KxGetAttrs(obj, KxFRSURFA_MinU, &minU, KxFRSURFA_MaxU, &maxU, KxFRSURFA_MinV, &minV, KxFRSURFA_MaxV, &maxV,
               KxFRSURFA_PointRenderAttrs, &attrs, KxTAG_END);
    EXPECT_EQ(minU, 0.0);
    EXPECT_EQ(maxU, 1.0);
    EXPECT_EQ(minV, 0.0);
    EXPECT_EQ(maxV, 1.0);
    EXPECT_EQ(attrs, nullptr);
    EXPECT_EQ(KxSendMsgA3(obj, KxFRSURFM_ISRENDERCLASS, 0, 0, KxArgWord(147)), 0);
    EXPECT_EQ(KxSendMsgA3(obj, KxFRSURFM_CHANNELQUERY, 0, 0, const_cast<char*>("x")), 0);
    EXPECT_EQ(KxSetAttrs(obj, KxFRSURFA_PointChannels, 0, KxFRSURFA_PointRenderAttrs, 0, KxTAG_END), 0);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(FrSurfTest, MapPointChannelsOnceAndUnknownNames) {
    int32_t types[] = {int32_t(KxCLID_NORMALCHANNEL), int32_t(KxCLID_NORMALCHANNEL), int32_t(KxCLID_NORMALCHANNEL)};
    char known[] = "Known", small[] = "Small", unknown[] = "Nowhere", empty[] = "";
    char* names[] = {known, small, unknown};
    KxPointChannelDesc desc{3, types, names, nullptr, nullptr, nullptr, nullptr, 0};
    KxPointCommonData common{};
    ASSERT_EQ(KxInitPointCommonData(&arena_.alloc, &desc, &common), 1);
    EXPECT_EQ(common.elements[0], 3);
    EXPECT_EQ(common.channelObject, nullptr);
    EXPECT_NE(common.names[0], known); // own copies
    void* chan = keep(KxObjectCreate(frsurfChanObjClass, KxTAG_END));
    frsurfNameQueries = 0;
    const char* message = nullptr;
    EXPECT_EQ(MapPointChannels(&common, 7, chan, &message), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message), "Pointwise object property for unknown channel: Nowhere");
    EXPECT_EQ(common.indices[0], 200);
    EXPECT_EQ(common.indices[1], 208);
    EXPECT_EQ(common.elements[1], 1); // lowered to the float channel's size
    EXPECT_EQ(common.indices[2], KxFrSurfTurbidityIndex());
    EXPECT_EQ(common.channelObject, chan);
    EXPECT_EQ(frsurfNameQueries, 3);
    EXPECT_EQ(MapPointChannels(&common, 7, chan, &message), 1); // same set: mapped once
    EXPECT_EQ(frsurfNameQueries, 3);
    // Empty names become null and are skipped.
    names[2] = empty;
    KxPointCommonData c2{};
    ASSERT_EQ(KxInitPointCommonData(&arena_.alloc, &desc, &c2), 1);
    EXPECT_EQ(c2.names[2], nullptr);
    EXPECT_EQ(MapPointChannels(&c2, 1, chan, &message), 1);
}

TEST_F(FrSurfTest, PointChannelDescriptionStream) {
    int32_t types[] = {int32_t(KxCLID_NORMALCHANNEL), int32_t(KxCLID_TURBIDITYCHANNEL)};
    char n0[] = "N", n1[] = "T";
    char* names[] = {n0, n1};
    double v0[] = {1, 2, 3, 4, 5, 6}, v1[] = {7, 8};
    double* values[] = {v0, v1};
    uint8_t wraps[] = {1, 0};
    KxVECTOR periods[] = {{1, 0, 0}, {0, 0, 0}};
    KxPointChannelDesc desc{2, types, names, values, wraps, nullptr, periods, 2};
    KxTagItem tags[] = {{KxFRSURFA_PointChannels, 0, reinterpret_cast<intptr_t>(&desc)}, {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* f = keep(surfTestStream(&st));
    ASSERT_TRUE(surfTestWriteTags(KxCLID_FRSURFACE, f, tags));
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_FRSURFACE, f, &st, &arena_.alloc, &back));
    ASSERT_EQ(back.size(), 2u);
    auto* d = reinterpret_cast<KxPointChannelDesc*>(back[0].value);
    ASSERT_EQ(d->count, 2);
    EXPECT_EQ(d->pointCount, 2);
    EXPECT_EQ(d->types[1], int32_t(KxCLID_TURBIDITYCHANNEL));
    EXPECT_STREQ(d->names[0], "N");
    EXPECT_EQ(d->values[0][5], 6);
    EXPECT_EQ(d->values[1][1], 8);
    ASSERT_NE(d->wrapMasks, nullptr);
    EXPECT_EQ(d->wrapMasks[0], 1);
    EXPECT_EQ(d->wrapOffsets, nullptr);
    ASSERT_NE(d->wrapPeriods, nullptr);
    EXPECT_EQ(d->wrapPeriods[0].x, 1);
    // Every cut fails cleanly.
    for (size_t cut = 4; cut < st.bytes.size(); cut++) {
        SurfTestStreamState part;
        part.bytes = st.bytes.substr(0, cut);
        void* pf = surfTestStream(&part);
        std::vector<KxTagItem> items;
        EXPECT_FALSE(surfTestReadTags(KxCLID_FRSURFACE, pf, &part, &arena_.alloc, &items)) << cut;
        KxObjectDelete(pf);
    }
    // Without names and wrap arrays.
    KxPointChannelDesc bare{1, types, nullptr, values, nullptr, nullptr, nullptr, 2};
    KxTagItem bareTags[] = {{KxFRSURFA_PointChannels, 0, reinterpret_cast<intptr_t>(&bare)}, {KxTAG_END, 0, 0}};
    SurfTestStreamState st3;
    void* f3 = keep(surfTestStream(&st3));
    ASSERT_TRUE(surfTestWriteTags(KxCLID_FRSURFACE, f3, bareTags));
    std::vector<KxTagItem> back3;
    ASSERT_TRUE(surfTestReadTags(KxCLID_FRSURFACE, f3, &st3, &arena_.alloc, &back3));
    auto* d3 = reinterpret_cast<KxPointChannelDesc*>(back3[0].value);
    EXPECT_EQ(d3->names, nullptr);
    EXPECT_EQ(d3->values[0][4], 5);
    // An empty description writes nothing.
    KxPointChannelDesc none{};
    KxTagItem empty[] = {{KxFRSURFA_PointChannels, 0, reinterpret_cast<intptr_t>(&none)}, {KxTAG_END, 0, 0}};
    SurfTestStreamState st2;
    void* f2 = keep(surfTestStream(&st2));
    EXPECT_TRUE(surfTestWriteTags(KxCLID_FRSURFACE, f2, empty));
    EXPECT_TRUE(st2.bytes.empty());
}

TEST_F(FrSurfTest, BadDescriptionCountsAreRefused) {
    struct {
        int32_t count, points, type, names;
        const char* report;
    } cases[] = {
        {-1, 2, int32_t(KxCLID_NORMALCHANNEL), 0, "Bad point channel counts"},
        {1000, 2, int32_t(KxCLID_NORMALCHANNEL), 0, "Bad point channel counts"},
        {1, -5, int32_t(KxCLID_NORMALCHANNEL), 0, "Bad point channel counts"},
        {1, 1 << 30, int32_t(KxCLID_NORMALCHANNEL), 0, "Bad point channel counts"},
        {1, 2, 987654, 0, "Unknown point channel class"},
        {2, 2, int32_t(KxCLID_NORMALCHANNEL), 1, "Point channel names"},
    };
    for (auto c : cases) {
        SurfTestStreamState st;
        auto put = [&st](int32_t v) { st.bytes.append(reinterpret_cast<const char*>(&v), 4); };
        put(c.count);
        put(c.points);
        for (int32_t i = 0; i < (c.count > 0 && c.count < 10 ? c.count : 0); i++) put(c.type);
        put(c.names);
        void* f = surfTestStream(&st);
        KxTagItem item{KxFRSURFA_PointChannels, 0, 0};
        reports_.clear();
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRSURFACE, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(f),
                                   reinterpret_cast<intptr_t>(&arena_.alloc), &item),
                  0);
        EXPECT_TRUE(reported(c.report)) << c.report;
        KxObjectDelete(f);
    }
}

} // namespace
