// Render objects made inside an allocator whose creation fails after the object was made: every block goes
// back to that allocator (or stays with one without a free function), none to the heap, none twice.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../shade/fuzz/kxmemstream.h"
#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxfreng.h"
#include "kx/kxfrls.h"
#include "kx/kxfrengids.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxtest.h"

namespace {

// A render allocator that knows every block it handed out. Without a free function its blocks stay until it
// goes; with one, a block given back twice or never handed out is counted, not freed.
struct ReleaseAlloc {
    KxAllocator alloc{};
    std::map<void*, uint64_t> live;
    int32_t made = 0;
    int32_t refuseAfter = -1; // refuse once this many blocks were made (-1: never)
    int32_t strayFrees = 0;
    int32_t wrongSizes = 0;
    explicit ReleaseAlloc(bool withFree) {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<ReleaseAlloc*>(user);
            if (a->refuseAfter >= 0 && a->made >= a->refuseAfter) return nullptr;
            void* b = std::calloc(1, size ? size : 1);
            if (!b) return nullptr;
            a->made++;
            a->live[b] = size;
            return b;
        };
        if (withFree)
            alloc.free = [](void* user, void* mem, uint64_t size) {
                auto* a = static_cast<ReleaseAlloc*>(user);
                auto it = a->live.find(mem);
                if (it == a->live.end()) {
                    a->strayFrees++;
                    return;
                }
                if (it->second != size) a->wrongSizes++;
                a->live.erase(it);
                std::free(mem);
            };
        alloc.userData = this;
    }
    ~ReleaseAlloc() {
        for (auto& [b, size] : live)
            std::free(b);
    }
    ReleaseAlloc(const ReleaseAlloc&) = delete;
    ReleaseAlloc& operator=(const ReleaseAlloc&) = delete;
};

void releaseQuiet(const char*, int32_t, const char* text, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(text ? text : "");
}

// A pool class that cannot be made: stands in for the pre-image's pool when memory is short.
KxDispatcher releaseRememberDispatcher = nullptr;
int64_t releaseRefusePool(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return 0;
    return releaseRememberDispatcher(cl, obj, method, p1, p2, args);
}

class AllocRelease : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, releaseQuiet, &reports_);
        ASSERT_EQ(KxRegisterFR1DLightClass(app_), 1);
        ASSERT_EQ(KxRegisterFR2DLightClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceTriangleClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceBilinearClass(app_), 1);
        ASSERT_EQ(KxRegisterScanLineClass(app_), 1); // and the object array
        ASSERT_EQ(KxRegisterPreImageSpecClass(app_), 1);
    }
    void TearDown() override {
        if (KxClass* pool = KxClassFind(KxCLID_REMEMBER); pool && releaseRememberDispatcher)
            pool->hdr.dispatcher = releaseRememberDispatcher;
        releaseRememberDispatcher = nullptr;
        KxAppDelete(app_);
    }
    KxApp* app_ = nullptr;
    std::vector<std::string> reports_;
};

int64_t word(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

const KxVECTOR points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
double values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
double* channels[1] = {values};
int32_t types[1] = {int32_t(KxCLID_NORMALCHANNEL)};
char name0[] = "own normal";
char* names[1] = {name0};

// Point channels with a name, for pointCount points.
KxPointChannelDesc channelsOf(int32_t pointCount) {
    KxPointChannelDesc d{};
    d.count = 1;
    d.types = types;
    d.names = names;
    d.values = channels;
    d.pointCount = pointCount;
    return d;
}

struct FailCase {
    const char* what;
    uint32_t clid;
    std::vector<KxTagItem> tags;
    int32_t refuseAfter; // -1: bad input refused; else the allocator refuses from this block on
};

// Creation refused after the object was made, for every class and both kinds of allocator.
TEST_F(AllocRelease, FailedCreationGivesEveryBlockBackToItsAllocator) {
    KxPointChannelDesc short3 = channelsOf(3), short2 = channelsOf(2);
    const KxVECTOR tri[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const FailCase cases[] = {
        {"linear light, count -1",
         KxCLID_FR1DLIGHT,
         {{KxFRLS1A_Points, 0, word(points)}, {KxFRLS1A_Count, 0, -1}},
         -1},
        {"linear light, count too large",
         KxCLID_FR1DLIGHT,
         {{KxFRLS1A_Points, 0, word(points)}, {KxFRLS1A_Count, 0, int64_t(1) << 30}},
         -1},
        {"linear light, points twice",
         KxCLID_FR1DLIGHT,
         {{KxFRLS1A_Points, 0, word(points)}, {KxFRLS1A_Points, 0, word(points)}, {KxFRLS1A_Count, 0, 2}},
         -1},
        {"linear light, no room for the points",
         KxCLID_FR1DLIGHT,
         {{KxFRLS1A_Points, 0, word(points)}, {KxFRLS1A_Count, 0, 4}},
         1},
        {"surface light, negative columns",
         KxCLID_FR2DLIGHT,
         {{KxFRLS2A_Points, 0, word(points)}, {KxFRLS2A_Columns, 0, -2}, {KxFRLS2A_Rows, 0, 2}},
         -1},
        {"surface light, points twice",
         KxCLID_FR2DLIGHT,
         {{KxFRLS2A_Points, 0, word(points)},
          {KxFRLS2A_Points, 0, word(points)},
          {KxFRLS2A_Columns, 0, 2},
          {KxFRLS2A_Rows, 0, 2}},
         -1},
        {"surface light, no room for the points",
         KxCLID_FR2DLIGHT,
         {{KxFRLS2A_Points, 0, word(points)}, {KxFRLS2A_Columns, 0, 2}, {KxFRLS2A_Rows, 0, 2}},
         1},
        {"triangle, channels of two points",
         KxCLID_STRIANGLE,
         {{KxSTRIA_Vertices, 0, word(tri)}, {KxFRSURFA_PointChannels, 0, word(&short2)}},
         -1},
        {"bilinear patch, channels of three points",
         KxCLID_SBILINEAR,
         {{KxSBILIA_Points, 0, word(points)}, {KxFRSURFA_PointChannels, 0, word(&short3)}},
         -1},
    };
    for (bool withFree : {true, false}) {
        for (const FailCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withFree ? ", allocator with free" : ", arena"));
            std::vector<KxTagItem> tags = c.tags;
            tags.push_back({KxTAG_END, 0, 0});
            ReleaseAlloc a(withFree);
            a.refuseAfter = c.refuseAfter;
            reports_.clear();
            EXPECT_EQ(KxAltObjectCreateA(c.clid, &a.alloc, tags.data()), nullptr);
            EXPECT_GE(a.made, 1); // the object itself was made in the allocator
            EXPECT_FALSE(reports_.empty());
            EXPECT_EQ(a.strayFrees, 0);
            EXPECT_EQ(a.wrongSizes, 0);
            if (withFree) EXPECT_TRUE(a.live.empty()) << a.live.size() << " blocks kept";
        }
    }
}

// The allocator refuses each block in turn: every refusal after the object was made gives back all that was
// taken, until the allocator has room for the whole surface.
TEST_F(AllocRelease, EachRefusedBlockOfThePointChannelsGivesBackTheRest) {
    KxPointChannelDesc three = channelsOf(3), four = channelsOf(4);
    const KxVECTOR tri[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    struct Case {
        uint32_t clid;
        std::vector<KxTagItem> tags;
    };
    const Case cases[] = {
        {KxCLID_STRIANGLE, {{KxSTRIA_Vertices, 0, word(tri)}, {KxFRSURFA_PointChannels, 0, word(&three)}}},
        {KxCLID_SBILINEAR, {{KxSBILIA_Points, 0, word(points)}, {KxFRSURFA_PointChannels, 0, word(&four)}}},
        {KxCLID_FR1DLIGHT, {{KxFRLS1A_Points, 0, word(points)}, {KxFRLS1A_Count, 0, 4}}},
        {KxCLID_FR2DLIGHT,
         {{KxFRLS2A_Points, 0, word(points)}, {KxFRLS2A_Columns, 0, 2}, {KxFRLS2A_Rows, 0, 2}}},
    };
    for (bool withFree : {true, false}) {
        for (const Case& c : cases) {
            std::vector<KxTagItem> tags = c.tags;
            tags.push_back({KxTAG_END, 0, 0});
            int32_t refusals = 0;
            bool made = false;
            for (int32_t after = 1; after < 40 && !made; after++) {
                SCOPED_TRACE("class " + std::to_string(c.clid) + ", refused from block " +
                             std::to_string(after) + (withFree ? ", allocator with free" : ", arena"));
                ReleaseAlloc a(withFree);
                a.refuseAfter = after;
                void* obj = KxAltObjectCreateA(c.clid, &a.alloc, tags.data());
                EXPECT_EQ(a.strayFrees, 0);
                EXPECT_EQ(a.wrongSizes, 0);
                if (obj) {
                    made = true; // an arena's object goes with the arena
                    if (withFree) KxSendMsgA3(obj, KxRM_DELETE, word(&a.alloc), 0, nullptr);
                    EXPECT_EQ(a.strayFrees, 0);
                    continue;
                }
                refusals++;
                if (withFree) EXPECT_TRUE(a.live.empty()) << a.live.size() << " blocks kept";
            }
            EXPECT_TRUE(made) << c.clid;
            EXPECT_GE(refusals, 1) << c.clid;
        }
    }
}

// The pre-image, the ray tracer and the frame engine whose pools cannot be made go back to the allocator they
// were made in.
TEST_F(AllocRelease, ObjectsWithoutTheirPoolsGoBackToTheAllocator) {
    ASSERT_EQ(KxRegisterRayTracerClass(app_), 1);
    ASSERT_EQ(KxRegisterFREngineClass(app_), 1);
    KxClass* pool = KxClassFind(KxCLID_REMEMBER);
    ASSERT_NE(pool, nullptr);
    for (uint32_t clid : {KxCLID_PREIMAGESPEC, KxCLID_RAYTRACER, KxCLID_FRENGINE}) {
        for (bool withFree : {true, false}) {
            SCOPED_TRACE(std::to_string(clid) + (withFree ? ", allocator with free" : ", arena"));
            releaseRememberDispatcher = pool->hdr.dispatcher;
            pool->hdr.dispatcher = releaseRefusePool;
            ReleaseAlloc a(withFree);
            reports_.clear();
            EXPECT_EQ(KxAltObjectCreate(clid, &a.alloc, KxTAG_END), nullptr);
            pool->hdr.dispatcher = releaseRememberDispatcher;
            releaseRememberDispatcher = nullptr;
            EXPECT_EQ(a.made, 1);
            EXPECT_EQ(a.strayFrees, 0);
            EXPECT_EQ(a.wrongSizes, 0);
            if (withFree) EXPECT_TRUE(a.live.empty());
        }
        // With its pools it is made, and deleted through the allocator gives every block back.
        ReleaseAlloc a(true);
        void* obj = KxAltObjectCreate(clid, &a.alloc, KxTAG_END);
        ASSERT_NE(obj, nullptr);
        KxSendMsgA3(obj, KxRM_DELETE, word(&a.alloc), 0, nullptr);
        EXPECT_EQ(a.strayFrees, 0);
        EXPECT_TRUE(a.live.empty());
    }
}

// Made inside an allocator with a free function and deleted through it: nothing is kept, nothing freed twice.
TEST_F(AllocRelease, DeletedThroughTheAllocatorGivesEveryBlockBack) {
    const KxVECTOR tri[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    struct Case {
        uint32_t clid;
        std::vector<KxTagItem> tags;
    };
    const Case cases[] = {
        {KxCLID_FR1DLIGHT, {{KxFRLS1A_Points, 0, word(points)}, {KxFRLS1A_Count, 0, 4}}},
        {KxCLID_FR2DLIGHT,
         {{KxFRLS2A_Points, 0, word(points)}, {KxFRLS2A_Columns, 0, 2}, {KxFRLS2A_Rows, 0, 2}}},
        {KxCLID_STRIANGLE, {{KxSTRIA_Vertices, 0, word(tri)}}},
        {KxCLID_SBILINEAR, {{KxSBILIA_Points, 0, word(points)}}},
        {KxCLID_SOBJARRAY, {{KxFRSURFA_CacheIndexCount, 0, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clid);
        std::vector<KxTagItem> tags = c.tags;
        tags.push_back({KxTAG_END, 0, 0});
        ReleaseAlloc a(true);
        void* obj = KxAltObjectCreateA(c.clid, &a.alloc, tags.data());
        ASSERT_NE(obj, nullptr);
        EXPECT_GE(a.made, 1);
        KxSendMsgA3(obj, KxRM_DELETE, word(&a.alloc), 0, nullptr);
        EXPECT_EQ(a.strayFrees, 0);
        EXPECT_EQ(a.wrongSizes, 0);
        EXPECT_TRUE(a.live.empty()) << a.live.size() << " blocks kept";
    }
}

// A light tag cut short in the stream gives the block it was read into back to the allocator.
TEST_F(AllocRelease, CutShortLightTagsGiveTheirBlockBack) {
    double color[3] = {1, 0.5, 0.25}, radius = 2;
    struct Case {
        uint32_t clid;
        KxTagItem item;
        std::vector<KxTagItem> list;
    };
    const Case cases[] = {
        {KxCLID_FR1DLIGHT, {KxFRLS1A_Points, 0, word(points)}, {{KxFRLS1A_Count, 0, 4}}},
        {KxCLID_FR2DLIGHT,
         {KxFRLS2A_Points, 0, word(points)},
         {{KxFRLS2A_Columns, 0, 2}, {KxFRLS2A_Rows, 0, 2}}},
        {KxCLID_FR1DLIGHT, {KxFRLSA_Color, 0, word(color)}, {}},
        {KxCLID_FR2DLIGHT, {KxFRLSA_Radius, 0, word(&radius)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clid) + " tag " + std::to_string(c.item.tag));
        std::vector<KxTagItem> list{c.item};
        list.insert(list.end(), c.list.begin(), c.list.end());
        list.push_back({KxTAG_END, 0, 0});
        KxMemStream st;
        void* stream = kxMemStreamCreate(&st);
        ASSERT_NE(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, word(stream), word(list.data()), &list[0]), 0);
        ASSERT_GT(st.bytes.size(), 5u);
        st.bytes.pop_back(); // the last value cut short
        st.pos = 4;          // past the tag id
        ReleaseAlloc a(true);
        KxTagItem item{c.item.tag, 0, 0};
        EXPECT_EQ(KxSendClassMsgA3(c.clid, KxFRBOCM_READTAG, word(stream), word(&a.alloc), &item), 0);
        KxObjectDelete(stream);
        EXPECT_GE(a.made, 1);
        EXPECT_EQ(a.strayFrees, 0);
        EXPECT_EQ(a.wrongSizes, 0);
        EXPECT_TRUE(a.live.empty());
    }
}

} // namespace
