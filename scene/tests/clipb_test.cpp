// The tag-value index and the clipboard: searches, rebuilds, value changes, held objects' lookups.
#include <vector>

#include "kx/kxclipb.h"
#include "scene_fixture.h"

using namespace scenetest;

namespace {

constexpr uint32_t ownerClass = 900820; // an index owner adding the objects of a list
constexpr uint32_t ownerRefill = 900820001;

struct OwnerRecord {
    std::vector<void*> objects;
    int refills = 0;
    int64_t answer = 1;
};
OwnerRecord& owner() {
    static OwnerRecord r;
    return r;
}

int64_t ownerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == 777 || method == 778) return 0; // lookup methods of a finder object
    if (method != ownerRefill) return KxInheritA3(cl, obj, method, p1, p2, args);
    owner().refills++;
    for (void* o : owner().objects)
        KxSendMsgA3(args, KxFTCOM_ADDOBJECT, 0, 0, o);
    return owner().answer;
}

int32_t uniqueIdOf(void* o) {
    return int32_t(KxSendMsgA3(o, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr));
}

void* findIn(void* index, int32_t value, void* skip = nullptr) {
    return reinterpret_cast<void*>(KxSendMsgA3(index, KxFTCOM_FIND, 0, value, skip));
}

void* finderOf(void* o) {
    void* f = nullptr;
    KxGetAttrs(o, KxTTA_Owner, &f, KxTAG_END);
    return f;
}

bool holds(void* o, uint32_t tag) {
    int64_t v = 0;
    return KxGetAttrs(o, tag, &v, KxTAG_END) == 0;
}

int64_t intOf(void* o, uint32_t tag) {
    int64_t v = -1;
    KxGetAttrs(o, tag, &v, KxTAG_END);
    return int32_t(v);
}

class ClipTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        owner() = OwnerRecord{};
        ASSERT_EQ(KxRegisterClipboardClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), ownerClass, ownerDispatcher, 0, KxRCA_Name, "owner",
                                KxTAG_END),
                  nullptr);
        owner_ = KxObjectCreate(ownerClass, KxTAG_END);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        if (index_) KxObjectDelete(index_);
        KxObjectDelete(owner_);
        SceneTest::TearDown();
    }
    void* makeIndex() {
        static const uint32_t ids[] = {KxTTA_UniqueId, 0};
        index_ = KxObjectCreate(KxCLID_FTCO, KxFTCOA_TagIds, ids, KxFTCOA_Enumerator, owner_,
                                KxFTCOA_EnumMethod, ownerRefill, KxTAG_END);
        return index_;
    }
    void* owner_ = nullptr;
    void* index_ = nullptr;
};

} // namespace

TEST_F(ClipTest, RegistrationMakesBothClassesOnce) {
    struct Row {
        uint32_t clid, super;
        const char* name;
    };
    const Row rows[] = {{KxCLID_FTCO, KxCLID_ROOT, "kxftco"}, {KxCLID_CLIPBOARD, KxCLID_ROOT, "kxclipb"}};
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.name;
        EXPECT_STREQ(cl->hdr.name, r.name);
        EXPECT_EQ(cl->super->hdr.clid, r.super);
    }
    EXPECT_EQ(KxRegisterFTCOClass(app_), 1);
    EXPECT_EQ(KxRegisterClipboardClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_FTCO)->version, 1);
}

TEST_F(ClipTest, IndexFindsByValueAndRebuildsOnlyWhenInvalid) {
    void* a = keep(probe("a"));
    void* b = keep(probe("b"));
    void* c = keep(probe("c"));
    owner().objects = {a, b, c};
    int32_t ia = uniqueIdOf(a), ib = uniqueIdOf(b), ic = uniqueIdOf(c);
    void* index = makeIndex();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(findIn(index, ia), nullptr) << "a new index is valid and empty";
    EXPECT_EQ(owner().refills, 0);

    EXPECT_EQ(KxSendMsgA3(index, KxFTCOM_INVALIDATE, 0, 0, nullptr), 1);
    struct Case {
        int32_t value;
        void* skip;
        void* found;
    };
    const Case cases[] = {{ib, nullptr, b},
                          {ia, nullptr, a},
                          {ic, nullptr, c},
                          {ic, c, nullptr},
                          {ia - 1000000, nullptr, nullptr},
                          {ic + 1000000, nullptr, nullptr}};
    for (const Case& k : cases)
        EXPECT_EQ(findIn(index, k.value, k.skip), k.found) << k.value;
    EXPECT_EQ(owner().refills, 1) << "one rebuild for all searches";

    // A moved value is found under its new value; an unknown old value invalidates.
    EXPECT_EQ(KxSendMsgA3(index, KxFTCOM_VALUECHANGED, 0, ia, KxArgWord(ic + 5)), 0);
    EXPECT_EQ(findIn(index, ic + 5), a);
    EXPECT_EQ(findIn(index, ib), b);
    EXPECT_EQ(owner().refills, 1);
    KxSendMsgA3(index, KxFTCOM_VALUECHANGED, 0, 424242, KxArgWord(1));
    EXPECT_EQ(findIn(index, ib), b);
    EXPECT_EQ(owner().refills, 2);

    // An owner that fails leaves the index invalid and the search empty.
    owner().answer = 0;
    KxSendMsgA3(index, KxFTCOM_INVALIDATE, 0, 0, nullptr);
    EXPECT_EQ(findIn(index, ib), nullptr);
    owner().answer = 1;
    EXPECT_EQ(findIn(index, ib), b);
}

TEST_F(ClipTest, IndexTagIdsAndAttributes) {
    void* index = makeIndex();
    uint32_t* ids = nullptr;
    void* en = nullptr;
    int32_t mth = 0;
    EXPECT_EQ(
        KxGetAttrs(index, KxFTCOA_TagIds, &ids, KxFTCOA_Enumerator, &en, KxFTCOA_EnumMethod, &mth, KxTAG_END),
        0);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], KxTTA_UniqueId);
    EXPECT_EQ(en, owner_);
    EXPECT_EQ(uint32_t(mth), ownerRefill);
    // More than a hundred ids are cut to a hundred.
    std::vector<uint32_t> many(150, KxTTA_UniqueId);
    many.push_back(0);
    KxSetAttrs(index, KxFTCOA_TagIds, many.data(), KxTAG_END);
    void* a = keep(probe("a"));
    owner().objects = {a};
    int32_t ia = uniqueIdOf(a);
    KxSendMsgA3(index, KxFTCOM_INVALIDATE, 0, 0, nullptr);
    EXPECT_EQ(findIn(index, ia), a);
}

TEST_F(ClipTest, InsertAndRemoveGiveTheObjectItsLookupBack) {
    void* clip = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END);
    ASSERT_NE(clip, nullptr);
    void* handler = owner_;
    void* own = probe("own");
    void* bare = probe("bare");
    KxSetAttrs(own, KxTTA_Owner, handler, KxTTA_FindTagCloseMth, 777, KxTTA_InvTagCloseMth, 778, KxTAG_END);
    for (void* o : {own, bare}) {
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr); // ours, beside the clipboard's
        EXPECT_EQ(KxSendMsgA3(clip, KxCLPBM_INSERT, 0, 0, o), reinterpret_cast<intptr_t>(clip));
        EXPECT_EQ(finderOf(o), clip);
        EXPECT_EQ(intOf(o, KxTTA_FindTagCloseMth), int64_t(KxCLBPM_FINDTAGCLOSE));
        EXPECT_EQ(intOf(o, KxTTA_Enabled), 0);
    }
    // Held objects resolve each other through the clipboard's index.
    int32_t id = uniqueIdOf(bare);
    EXPECT_EQ(reinterpret_cast<void*>(KxSendMsgA3(own, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, id, nullptr)),
              bare);

    KxSendMsgA3(clip, KxCLPBM_REMOVE, 0, 0, own);
    EXPECT_EQ(finderOf(own), handler);
    EXPECT_EQ(intOf(own, KxTTA_FindTagCloseMth), 777);
    EXPECT_EQ(intOf(own, KxTTA_InvTagCloseMth), 778);
    for (uint32_t t : {KxCLPBA_SavedFinder, KxCLPBA_SavedFindMth, KxCLPBA_SavedInvMth})
        EXPECT_FALSE(holds(own, t)) << t;
    EXPECT_EQ(intOf(own, KxTTA_DoMsgAWhenIdleMth), 0);
    EXPECT_EQ(intOf(own, KxTTA_Enabled), 0);
    // After removal the other object is no longer found through the clipboard.
    EXPECT_EQ(KxSendMsgA3(clip, KxCLBPM_FINDTAGCLOSE, KxTTA_UniqueId, uniqueIdOf(own), nullptr), 0);

    KxSendMsgA3(clip, KxCLPBM_REMOVE, 0, 0, bare);
    EXPECT_EQ(finderOf(bare), nullptr);
    EXPECT_FALSE(holds(bare, KxTTA_FindTagCloseMth));
    EXPECT_FALSE(holds(bare, KxTTA_InvTagCloseMth));
    KxObjectDelete(clip);
    for (void* o : {own, bare})
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(ClipTest, ClearAndDeletionDoNotLeaveTheClipboardAsFinder) {
    struct Case {
        const char* how;
        bool clear;
    };
    for (const Case& c : {Case{"clear", true}, Case{"delete", false}}) {
        SCOPED_TRACE(c.how);
        void* clip = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END);
        void* handler = owner_;
        void* held = probe("held");
        KxSetAttrs(held, KxTTA_Owner, handler, KxTTA_FindTagCloseMth, 777, KxTAG_END);
        KxSendMsgA3(held, KxRM_REF, 0, 0, nullptr); // outlives the clipboard
        KxSendMsgA3(clip, KxCLPBM_INSERT, 0, 0, held);
        if (c.clear) {
            EXPECT_EQ(KxSendMsgA3(clip, KxCLPBM_CLEAR, 0, 0, nullptr), reinterpret_cast<intptr_t>(clip));
            KxObjectDelete(clip);
        } else {
            KxObjectDelete(clip);
        }
        EXPECT_EQ(finderOf(held), handler);
        EXPECT_EQ(intOf(held, KxTTA_FindTagCloseMth), 777);
        // A search from the object no longer reaches the deleted clipboard.
        KxSendMsgA3(held, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, 12345, nullptr);
        KxSendMsgA3(held, KxRM_UNREF, 0, 0, nullptr);
    }
}

TEST_F(ClipTest, PlainObjectsAreHeldAndEnumeratedButNeverIndexed) {
    void* clip = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END);
    void* plain = KxObjectCreate(KxCLID_ROOT, KxRA_Name, "plain", KxTAG_END);
    void* p = probe("p");
    KxSendMsgA3(plain, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(clip, KxCLPBM_INSERT, 0, 0, plain);
    KxSendMsgA3(clip, KxCLPBM_INSERT, 0, 0, p);
    std::vector<std::string> seen;
    struct Walk {
        KxClipboardWalk w;
        std::vector<std::string>* seen;
    } walk{{[](void* o, void* rec) -> int64_t {
                auto* self = static_cast<Walk*>(rec);
                self->seen->push_back(static_cast<KxObjectHeader*>(o)->name);
                return 1;
            },
            0, nullptr},
           &seen};
    EXPECT_EQ(KxSendMsgA3(clip, KxCLPBM_ENUM, 0, 0, &walk), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"plain", "p"}));
    EXPECT_EQ(KxSendMsgA3(clip, KxCLBPM_FINDTAGCLOSE, KxTTA_UniqueId, uniqueIdOf(p), nullptr),
              reinterpret_cast<intptr_t>(p));
    KxSendMsgA3(clip, KxCLPBM_REMOVE, 0, 0, plain);
    KxSendMsgA3(plain, KxRM_UNREF, 0, 0, nullptr);
    KxObjectDelete(clip); // releases p
}
