// The selection list: both sides of the selection in step, one change report per lock, paths, iterator.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "kx/kxlang.h"
#include "kx/kxsellistids.h"
#include "kx/kxtask.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t sellWatcherClass = 900840;
int32_t& sellUpdates() {
    static int32_t n = 0;
    return n;
}
int64_t sellWatcherDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == KxRM_UPDATE) {
        sellUpdates()++;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class SelectListTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        sellUpdates() = 0;
        ASSERT_EQ(KxRegisterSelectlistClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), sellWatcherClass, sellWatcherDispatcher, 0, KxRCA_Name,
                                "watcher", KxTAG_END),
                  nullptr);
        list_ = keep(KxObjectCreate(KxCLID_SELECTLIST, KxTAG_END));
        ASSERT_NE(list_, nullptr);
        watcher_ = keep(KxObjectCreate(sellWatcherClass, KxTAG_END));
        // Held by the test, so that a report queued for idle time does not free it.
        KxSendMsgA3(watcher_, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(list_, KxMM_ADDDEPENDENT, KxDEPF_DIRECT | KxDEPF_NOREF, 0, watcher_);
    }
    int32_t count() {
        int32_t n = -1;
        KxGetAttrs(list_, KxSLIA_Count, &n, KxTAG_END);
        return n;
    }
    static bool selected(void* o) { return KxSendMsgA3(o, KxSLCTBLM_ISSELECTED, 0, 0, nullptr) != 0; }
    void* list_ = nullptr;
    void* watcher_ = nullptr;
};

TEST_F(SelectListTest, ClassesAreRegisteredWithTheirNamesAndSuperclasses) {
    EXPECT_EQ(KxRegisterSelectlistClass(app_), 1);
    struct Row {
        uint32_t clid;
        int32_t super;
    } rows[] = {{66, 6}, {79, 0}};
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr);
        EXPECT_STREQ(cl->hdr.name, "kxsellis");
        EXPECT_EQ(int32_t(cl->super->hdr.clid), r.super);
    }
    EXPECT_STREQ(KxClassFind(66)->displayName, "Selected Objects");
}

// Insert, remove and clear keep the list and the objects' own selection in step, and a release
// reports exactly once when something changed under the lock.
TEST_F(SelectListTest, ChangesAreReportedOncePerRelease) {
    void* a = keep(probe("a"));
    void* b = keep(probe("b"));
    void* stranger = keep(probe("stranger"));
    KxSendMsgA3(stranger, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));

    struct Step {
        const char* what;
        void (*act)(void* list, void* a, void* b, void* s);
        int32_t count;
        int32_t reports; // after the release
    } steps[] = {
        {"two inserts and a remove",
         [](void* l, void* a, void* b, void*) {
             KxSendMsgA3(l, KxSLIM_INSERT, 0, 0, a);
             KxSendMsgA3(l, KxSLIM_INSERT, 0, 0, b);
             KxSendMsgA3(l, KxSLIM_REMOVE, 0, 0, a);
         },
         1, 1},
        {"nothing", [](void*, void*, void*, void*) {}, 1, 1},
        {"insert of a selected object",
         [](void* l, void*, void* b, void*) { KxSendMsgA3(l, KxSLIM_INSERT, 0, 0, b); }, 1, 1},
        {"remove of a selected stranger",
         [](void* l, void*, void*, void* s) { KxSendMsgA3(l, KxSLIM_REMOVE, 0, 0, s); }, 1, 2},
        {"clear", [](void* l, void*, void*, void*) { KxSendMsgA3(l, KxSLIM_CLEAR, 0, 0, nullptr); }, 0, 3},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(KxSendMsgA3(list_, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr), reinterpret_cast<intptr_t>(list_));
        s.act(list_, a, b, stranger);
        EXPECT_EQ(KxSendMsgA3(list_, KxSLIM_RELEASE, 0, 0, nullptr), reinterpret_cast<intptr_t>(list_));
        EXPECT_EQ(count(), s.count) << s.what;
        EXPECT_EQ(sellUpdates(), s.reports) << s.what;
    }
    EXPECT_FALSE(selected(a));
    EXPECT_FALSE(selected(b));
    EXPECT_TRUE(selected(stranger)) << "a stranger is not in the list: its selection is left alone";
    EXPECT_EQ(KxSendMsgA3(list_, KxSLIM_INSERT, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxSLIM_REMOVE, 0, 0, nullptr), 0);
}

TEST_F(SelectListTest, IndexedReadingAndAttributePaths) {
    void* objs[3] = {keep(probe("p0")), keep(probe("p1")), keep(probe("p2"))};
    for (void* o : objs)
        KxSendMsgA3(list_, KxSLIM_INSERT, 0, 0, o);
    struct Case {
        int32_t index;
        void* expected;
    } indexed[] = {{0, objs[0]}, {2, objs[2]}, {3, nullptr}, {-1, nullptr}};
    for (const Case& c : indexed) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(KxSendMsgA3(list_, KxRM_GETINDEXED, KxSLIA_Array, c.index, &out), 0);
        EXPECT_EQ(out, c.expected) << c.index;
    }
    struct Path {
        const char* path;
        int64_t answer;
    } paths[] = {
        {"Array.1", reinterpret_cast<intptr_t>(objs[1])},
        {"Array.2x", reinterpret_cast<intptr_t>(objs[2])},
        {"Array.x", reinterpret_cast<intptr_t>(objs[0])}, // no digits read as 0
        {"Array.3", 0},
        {"Array", 0},
        {"Array.", 0},
        {"", 0},
    };
    for (const Path& p : paths) {
        KxTagDescr descr = {};
        void* out = nullptr;
        EXPECT_EQ(KxSendMsgA3(list_, KxRM_GETPUBATTR, reinterpret_cast<intptr_t>(p.path),
                              reinterpret_cast<intptr_t>(&descr), &out),
                  p.answer)
            << p.path;
        if (!p.answer) continue;
        EXPECT_EQ(reinterpret_cast<intptr_t>(out), p.answer) << p.path;
        EXPECT_EQ(descr.tag, KxSLIA_Array);
        EXPECT_EQ(descr.type, 22u);
        EXPECT_EQ(descr.flags, 0x0120);
    }
    // The rest of a longer path is asked of the selected object.
    char* name = nullptr;
    EXPECT_NE(KxSendMsgA3(list_, KxRM_GETPUBATTR, reinterpret_cast<intptr_t>("Array.1.Name"), 0, &name), 0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "p1");
    // Names of the table; the count also by name.
    char buffer[64] = {};
    EXPECT_EQ(KxSendMsgA3(list_, KxRM_NAMEFORTAG, KxSLIA_Count, 0, buffer),
              reinterpret_cast<intptr_t>(buffer));
    EXPECT_STREQ(buffer, "Count");
    KxTagDescr found = {};
    EXPECT_EQ(KxSendMsgA3(list_, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("List"), 0, &found), 1);
    EXPECT_EQ(found.tag, KxSLIA_List);
    EXPECT_EQ(found.name, nullptr);
}

TEST_F(SelectListTest, IteratorWalksTheEntriesInOrder) {
    auto walk = [&](void* list) {
        std::vector<void*> seen;
        KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
        void* it = KxObjectCreate(KxCLID_SELECTLISTITERATOR, KxSLITA_SelectList, list, KxTAG_END);
        EXPECT_NE(it, nullptr);
        while (void* o =
                   it ? reinterpret_cast<void*>(KxSendMsgA3(it, KxSLITM_CURRENT, 0, 0, nullptr)) : nullptr) {
            seen.push_back(o);
            KxSendMsgA3(it, KxSLITM_NEXT, 0, 0, nullptr);
        }
        if (it) {
            // Past the end it stays at the end; FIRST starts again.
            KxSendMsgA3(it, KxSLITM_NEXT, 0, 0, nullptr);
            EXPECT_EQ(KxSendMsgA3(it, KxSLITM_CURRENT, 0, 0, nullptr), 0);
            KxSendMsgA3(it, KxSLITM_FIRST, 0, 0, nullptr);
            EXPECT_EQ(reinterpret_cast<void*>(KxSendMsgA3(it, KxSLITM_CURRENT, 0, 0, nullptr)),
                      seen.empty() ? nullptr : seen[0]);
            KxObjectDelete(it);
        }
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
        return seen;
    };
    EXPECT_TRUE(walk(list_).empty());
    EXPECT_EQ(sellUpdates(), 0) << "a walk changes nothing and reports nothing";
    void* objs[3] = {keep(probe("w0")), keep(probe("w1")), keep(probe("w2"))};
    for (void* o : objs)
        KxSendMsgA3(list_, KxSLIM_INSERT, 0, 0, o);
    std::vector<void*> seen = walk(list_);
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(seen[size_t(i)], objs[i]);
    EXPECT_EQ(sellUpdates(), 1) << "the inserts made before the walk are reported at its release";
    // No list to walk: refused with an error.
    EXPECT_EQ(KxObjectCreate(KxCLID_SELECTLISTITERATOR, KxTAG_END), nullptr);
}

// Deleting a list does not touch the objects: they still say they are selected.
TEST_F(SelectListTest, DeletingAListLeavesItsObjectsSelected) {
    void* own = KxObjectCreate(KxCLID_SELECTLIST, KxTAG_END);
    ASSERT_NE(own, nullptr);
    void* a = keep(probe("a"));
    KxSendMsgA3(own, KxSLIM_INSERT, 0, 0, a);
    KxObjectDelete(own);
    EXPECT_TRUE(selected(a));
}

// A reader holding the list shared keeps a writer out until it releases.
TEST_F(SelectListTest, ExclusiveLockWaitsForSharedReaders) {
    void* a = keep(probe("a"));
    KxSendMsgA3(list_, KxSLIM_LOCKSHARED, 0, 0, nullptr);
    std::atomic<int> stage{0};
    std::thread writer([&] {
        stage = 1;
        KxSendMsgA3(list_, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
        stage = 2;
        KxSendMsgA3(list_, KxSLIM_INSERT, 0, 0, a);
        KxSendMsgA3(list_, KxSLIM_RELEASE, 0, 0, nullptr);
        stage = 3;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stage < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // give the writer a chance to overtake
    EXPECT_LT(stage.load(), 2) << "the writer got in while a reader held the list";
    EXPECT_EQ(count(), 0);
    KxSendMsgA3(list_, KxSLIM_RELEASE, 0, 0, nullptr);
    while (stage < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    writer.join();
    EXPECT_EQ(stage.load(), 3);
    EXPECT_EQ(count(), 1);
    // The report made on the writer's thread waits on the idle queue for the main thread.
    KxAppDoIdle(app_);
    EXPECT_EQ(sellUpdates(), 1);
}

} // namespace
} // namespace scenetest
