// The root class: object life, references, attributes, descriptors and reports.
#include <cstring>

#include "kx/kxoops.h"
#include "kxtest.h"

namespace {
constexpr uint32_t thingId = 800; // a plain subclass of the root
constexpr uint32_t rangeId = 805;

// A subclass with one public attribute of its own, published through descriptors.
constexpr uint32_t KxTHA_Size = 800501;
const KxTagDescr thingDescr[] = {{"Size", KxTHA_Size, KxTID_INT, 0, 0, 0, 0, 0, 0},
                                 {"Cell", 800502, KxTID_INT, KxTDF_INDEXED, 0, 3, 0, 0, 0},
                                 {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

int64_t thingDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_MAKETAGLIST) {
        auto* node = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode) + sizeof(void*), KxMEMF_CLEAR));
        *reinterpret_cast<const KxTagDescr**>(node + 1) = thingDescr;
        KxAddTail(static_cast<KxList*>(args), node);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    if (method == KxRM_FREETAGLIST) {
        KxFreeMem(KxRemHead(static_cast<KxList*>(args)));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class Root : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(KxRegisterRootClass(nullptr), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, thingId, thingDispatcher, 16, KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, rangeId, nullptr, 0, KxTAG_END), nullptr);
    }
    static int32_t instances(uint32_t clid) {
        int32_t n = -1;
        KxGetClassAttrs(clid, KxRCA_InstanceCount, &n, KxTAG_END);
        return n;
    }
    static int32_t totalInstances(uint32_t clid) {
        int32_t n = -1;
        KxGetClassAttrs(clid, KxRCA_TotalInstanceCount, &n, KxTAG_END);
        return n;
    }
};

// A bump allocator that records its calls.
struct Arena {
    alignas(16) unsigned char mem[1024];
    size_t used = 0;
    int frees = 0;
    KxAllocator alloc{
        [](void* self, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<Arena*>(self);
            void* p = a->mem + a->used;
            a->used += (size + 15) & ~uint64_t(15);
            return p;
        },
        [](void* self, void*, uint64_t) { static_cast<Arena*>(self)->frees++; }, this};
};
} // namespace

TEST_F(Root, ReferencesKeepAnObjectUntilTheLastUnref) {
    void* obj = KxObjectCreate(thingId, KxRA_Name, "a", KxTAG_END);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(obj)->refcount, 0);
    EXPECT_EQ(instances(thingId), 1);
    EXPECT_EQ(KxSendMsg(obj, KxRM_REF), reinterpret_cast<intptr_t>(obj));
    EXPECT_EQ(KxSendMsg(obj, KxRM_REF), reinterpret_cast<intptr_t>(obj));
    EXPECT_EQ(KxSendMsg(obj, KxRM_UNREF), reinterpret_cast<intptr_t>(obj));
    EXPECT_EQ(static_cast<KxObjectHeader*>(obj)->refcount, 1);
    EXPECT_EQ(instances(thingId), 1);
    // The unref that finds the count at 1 or less deletes.
    EXPECT_EQ(KxSendMsg(obj, KxRM_UNREF), 0);
    EXPECT_EQ(instances(thingId), 0);
}

TEST_F(Root, FirstUnrefDeletesAnUnreferencedObject) {
    void* obj = KxObjectCreate(thingId, KxTAG_END);
    EXPECT_EQ(KxSendMsg(obj, KxRM_UNREF), 0);
    EXPECT_EQ(instances(thingId), 0);
}

TEST_F(Root, InstancesAreCountedInEveryClassAbove) {
    ASSERT_NE(KxClassCreate(thingId, 801, nullptr, 8, KxTAG_END), nullptr);
    void* a = KxObjectCreate(801, KxTAG_END);
    void* b = KxObjectCreate(thingId, KxTAG_END);
    EXPECT_EQ(instances(801), 1);
    EXPECT_EQ(instances(thingId), 1);
    EXPECT_EQ(totalInstances(thingId), 2);
    EXPECT_EQ(totalInstances(KxCLID_ROOT), 2);
    void* c = reinterpret_cast<void*>(KxSendMsg(a, KxRM_COPY));
    EXPECT_EQ(instances(801), 2);
    KxObjectDelete(a);
    KxObjectDelete(b);
    KxObjectDelete(c);
    EXPECT_EQ(totalInstances(KxCLID_ROOT), 0);
}

TEST_F(Root, AllocatorObjectsLeaveTheCountsAlone) {
    Arena arena;
    void* obj = KxAltObjectCreate(thingId, &arena.alloc, KxRA_Name, "pooled", KxTAG_END);
    ASSERT_NE(obj, nullptr);
    EXPECT_GE(static_cast<void*>(obj), static_cast<void*>(arena.mem));
    EXPECT_EQ(instances(thingId), 0);
    void* copy = reinterpret_cast<void*>(KxSendMsg2(obj, KxRM_COPY, &arena.alloc));
    EXPECT_EQ(instances(thingId), 0);
    KxSendMsg2(copy, KxRM_DELETE, &arena.alloc);
    KxSendMsg2(obj, KxRM_DELETE, &arena.alloc);
    EXPECT_EQ(instances(thingId), 0);
    EXPECT_EQ(totalInstances(KxCLID_ROOT), 0);
    EXPECT_EQ(arena.frees, 2);
}

// A pool allocator without a free function releases its objects as a whole: deleting one through it,
// directly or by the last unref, frees nothing of it and leaves the counts alone.
TEST_F(Root, PoolObjectsWithoutAFreeFunctionAreLeftToThePool) {
    Arena arena;
    arena.alloc.free = nullptr;
    void* obj = KxAltObjectCreate(thingId, &arena.alloc, KxRA_Name, "pooled", KxTAG_END);
    ASSERT_NE(obj, nullptr);
    void* copy = reinterpret_cast<void*>(KxSendMsg2(obj, KxRM_COPY, &arena.alloc));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(KxSendMsg2(obj, KxRM_DELETE, &arena.alloc), 1);
    EXPECT_EQ(KxSendMsg2(copy, KxRM_UNREF, &arena.alloc), 0);
    EXPECT_EQ(instances(thingId), 0);
    EXPECT_EQ(totalInstances(KxCLID_ROOT), 0);
    EXPECT_EQ(arena.frees, 0);
}

TEST_F(Root, CreateAppendsToTheListAndNextStopsAtTheEnd) {
    KxList list;
    KxNewList(&list);
    void* a = KxObjectCreate(thingId, KxRA_List, &list, KxTAG_END);
    void* b = KxObjectCreate(thingId, KxRA_List, &list, KxRA_Name, "b", KxTAG_END);
    EXPECT_EQ(KxNodeCount(&list), 2);
    void* next = &list;
    void* prev = &list;
    EXPECT_EQ(KxGetAttrs(a, KxRA_Next, &next, KxRA_Previous, &prev, KxTAG_END), 0);
    EXPECT_EQ(next, b);
    EXPECT_EQ(prev, nullptr);
    EXPECT_EQ(KxGetAttrs(b, KxRA_Next, &next, KxTAG_END), 0);
    EXPECT_EQ(next, nullptr);
    KxSendMsg(a, KxRM_REMOVE);
    KxSendMsg(b, KxRM_REMOVE);
    EXPECT_EQ(KxNodeCount(&list), 0);
    KxObjectDelete(a);
    KxObjectDelete(b);
}

TEST_F(Root, SetReportsUnknownTagsAndStillAppliesTheRest) {
    void* obj = KxObjectCreate(thingId, KxRA_Name, "old", KxTAG_END);
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("new")}, {999, 0, 5}, {KxTAG_END, 0, 0}};
    ReportCapture capture;
    EXPECT_EQ(KxSetAttrsA(obj, tags), reinterpret_cast<intptr_t>(&tags[1]));
    std::string out = capture.text();
    EXPECT_NE(out.find("Undefined Attribute 800:999"), std::string::npos) << out;
    EXPECT_NE(out.find("kxroot/  97"), std::string::npos) << out;
    EXPECT_STREQ(static_cast<KxObjectHeader*>(obj)->name, "new");
    KxObjectDelete(obj);
}

TEST_F(Root, RefCountCannotBeSet) {
    void* obj = KxObjectCreate(thingId, KxTAG_END);
    ReportCapture capture;
    EXPECT_EQ(KxSetAttrs(obj, KxRA_RefCount, 5, KxRA_Name, "kept", KxTAG_IGNORE, 0, KxTAG_END), 0);
    EXPECT_NE(capture.text().find("Cannot set refcount"), std::string::npos);
    int32_t refs = -1;
    char* name = nullptr;
    KxGetAttrs(obj, KxRA_RefCount, &refs, KxRA_Name, &name, KxTAG_END);
    EXPECT_EQ(refs, 0);
    EXPECT_STREQ(name, "kept");
    KxObjectDelete(obj);
}

TEST_F(Root, GetAnswersTheHeaderAttributes) {
    void* obj = KxObjectCreate(thingId, KxTAG_END);
    int32_t clid = 0, size = 0, version = -1, error = -1;
    KxClass* cl = nullptr;
    void* self = nullptr;
    void* icon = &clid;
    KxDispatcher disp = nullptr;
    EXPECT_EQ(KxGetAttrs(obj, KxRA_ClassID, &clid, KxRA_InstanceSize, &size, KxRA_Version, &version,
                         KxRA_Error, &error, KxRA_Class, &cl, KxRA_Self, &self, KxRA_Icon, &icon,
                         KxRA_Dispatcher, &disp, KxTAG_END),
              0);
    EXPECT_EQ(clid, int32_t(thingId));
    EXPECT_EQ(size, 64);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(cl, KxClassFind(thingId));
    EXPECT_EQ(self, obj);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(disp, thingDispatcher);
    KxObjectDelete(obj);
}

TEST_F(Root, StaticNameIsTakenOver) {
    void* obj = KxObjectCreate(thingId, KxRA_Name, "first", KxTAG_END);
    char* own = KxStrDup("taken");
    char* first = static_cast<KxObjectHeader*>(obj)->name;
    KxSetAttrs(obj, KxRA_StaticName, own, KxTAG_END);
    EXPECT_EQ(static_cast<KxObjectHeader*>(obj)->name, own);
    KxStrFree(first); // the old name is not freed by the root
    KxObjectDelete(obj);
}

TEST_F(Root, IsYourTagCoversTheClassRange) {
    void* obj = KxObjectCreate(rangeId, KxTAG_END);
    struct Case {
        int64_t id;
        int64_t expected;
    } cases[] = {{805500, 1}, {805001, 1}, {805000, 0}, {806000, 0}, {805999, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(obj, KxRM_ISYOURTAG, 0, 0, reinterpret_cast<KxMsgArgs>(c.id)), c.expected)
            << c.id;
    KxObjectDelete(obj);
}

TEST_F(Root, UnhandledMessagesAreReported) {
    void* obj = KxObjectCreate(thingId, KxTAG_END);
    ReportCapture capture;
    EXPECT_EQ(KxSendMsg(obj, KxRM_UPDATE), 0);
    EXPECT_EQ(KxSendMsg(obj, 40), 0);
    EXPECT_EQ(KxSendMsg2(obj, KxRM_GETINDEXED, 800777, 0), 800777);
    std::string out = capture.text();
    EXPECT_NE(out.find("Undefined Method 800:8"), std::string::npos) << out;
    EXPECT_NE(out.find("Undefined Method 800:40"), std::string::npos) << out;
    EXPECT_NE(out.find("Undefined Attribute 800:800777"), std::string::npos) << out;
    EXPECT_EQ(KxSendMsg(obj, KxRM_TRANSFORM), 1);
    EXPECT_EQ(KxSendMsg(obj, KxRM_ASSIGN), 1);
    EXPECT_EQ(KxSendMsg(obj, KxRM_NAMEFORINDEXEDTAG), 0);
    KxObjectDelete(obj);
}

TEST_F(Root, NameServiceNamesTheReport) {
    constexpr uint32_t serviceId = 860;
    auto service = [](KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) -> int64_t {
        if (method != 860001) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (p2 == 1 && p1 == 800) return reinterpret_cast<intptr_t>("kxthing");
        if (p2 == 1 && p1 == 801) return reinterpret_cast<intptr_t>("kxother");
        if (p2 == 3 && p1 == 999) return reinterpret_cast<intptr_t>("KxTHA_Bogus");
        return 0;
    };
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, serviceId, service, 0, KxTAG_END), nullptr);
    void* obj = KxObjectCreate(thingId, KxTAG_END);
    EXPECT_STREQ(reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_ROOT, KxRCM_GETUNREGISTEREDCLASSNAME, 0,
                                                                0, reinterpret_cast<KxMsgArgs>(801))),
                 "?");
    KxSetClassAttrs(KxCLID_ROOT, KxRCA_NameServiceClass, serviceId, KxRCA_NameServiceMethod, 860001, KxTAG_END);
    ReportCapture capture;
    KxSetAttrs(obj, 999u, 1, 998u, 1, KxTAG_END);
    std::string out = capture.text();
    EXPECT_NE(out.find("Undefined Attribute kxthing:KxTHA_Bogus"), std::string::npos) << out;
    EXPECT_NE(out.find("Undefined Attribute kxthing:998"), std::string::npos) << out;
    EXPECT_STREQ(reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_ROOT, KxRCM_GETUNREGISTEREDCLASSNAME, 0,
                                                                0, reinterpret_cast<KxMsgArgs>(801))),
                 "kxother");
    KxSetClassAttrs(KxCLID_ROOT, KxRCA_NameServiceClass, 0, KxRCA_NameServiceMethod, 0, KxTAG_END);
    KxObjectDelete(obj);
}

TEST_F(Root, DescriptorsAreSearchedMostDerivedFirst) {
    void* obj = KxObjectCreate(thingId, KxTAG_END);
    KxTagDescr d{};
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_FINDTAGDESCR, KxTHA_Size, 0, &d), 1);
    EXPECT_STREQ(d.name, "Size");
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_FINDTAGDESCR, KxRA_Name, 0, &d), 1);
    EXPECT_EQ(d.type, KxTID_STRING);
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_FINDTAGDESCR, 123456, 0, &d), 0);
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_FINDINDEXEDTAGDESCR, 800502, 3, &d), 1);
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_FINDINDEXEDTAGDESCR, 800502, 2, &d), 0);

    EXPECT_EQ(KxSendMsgA3(obj, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Next"), 0, &d), 1);
    EXPECT_EQ(d.tag, KxRA_Next);
    EXPECT_EQ(d.flags, 0x100);
    EXPECT_EQ(d.name, nullptr);
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("name"), 0, &d), 0);

    char name[64];
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_NAMEFORTAG, KxRA_Previous, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "Previous");
    EXPECT_EQ(KxSendMsgA3(obj, KxRM_NAMEFORTAG, 999, 0, name), 0);

    KxList list;
    KxNewList(&list);
    KxSendMsgA3(obj, KxRM_MAKETAGLIST, 0, 0, &list);
    EXPECT_EQ(KxNodeCount(&list), 2);
    KxSendMsgA3(obj, KxRM_FREETAGLIST, 0, 0, &list);
    EXPECT_EQ(KxNodeCount(&list), 0);
    KxObjectDelete(obj);
}

TEST_F(Root, EnumerationsVisitEveryObjectUntilAZero) {
    static int visits;
    visits = 0;
    constexpr uint32_t counterId = 870;
    auto counting = [](KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) -> int64_t {
        if (method != 870001) return KxInheritA3(cl, obj, method, p1, p2, args);
        visits++;
        auto* sender = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_SenderObject, 0));
        return sender && static_cast<KxObjectHeader*>(sender)->name ? 0 : 1;
    };
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, counterId, counting, 0, KxTAG_END), nullptr);
    void* target = KxObjectCreate(counterId, KxTAG_END);
    KxList list;
    KxNewList(&list);
    void* a = KxObjectCreate(thingId, KxRA_List, &list, KxTAG_END);
    void* b = KxObjectCreate(thingId, KxRA_List, &list, KxTAG_END);
    EXPECT_EQ(KxSendClassMsg(KxCLID_ROOT, KxRCM_LISTENUM, KxRA_List, &list, KxRA_TargetObject, target,
                             KxRA_TargetMethod, 870001, KxTAG_END),
              1);
    EXPECT_EQ(visits, 2);
    KxSetAttrs(a, KxRA_Name, "stop", KxTAG_END);
    EXPECT_EQ(KxSendClassMsg(KxCLID_ROOT, KxRCM_LISTENUM, KxRA_List, &list, KxRA_TargetObject, target,
                             KxRA_TargetMethod, 870001, KxTAG_END),
              0);
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(KxSendMsg(b, KxRM_OOENUM, KxRA_TargetObject, target, KxRA_TargetMethod, 870001, KxTAG_END), 1);
    EXPECT_EQ(visits, 4);

    static int subclassVisits;
    subclassVisits = 0;
    auto perSubclass = [](KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) -> int64_t {
        if (method != 870002) return KxInheritA3(cl, obj, method, p1, p2, args);
        subclassVisits++;
        return 1;
    };
    KxClassCreate(thingId, 804, nullptr, 0, KxTAG_END);
    KxClassCreate(804, 802, nullptr, 0, KxTAG_END);
    KxClassCreate(804, 803, nullptr, 0, KxTAG_END);
    KxSetClassAttrs(counterId, KxRCA_Dispatcher, static_cast<KxDispatcher>(perSubclass), KxTAG_END);
    void* walker = KxObjectCreate(counterId, KxTAG_END);
    EXPECT_EQ(KxSendClassMsg3(804, KxRCM_ENUMSUBCLASSES, walker, 870002), 1);
    EXPECT_EQ(subclassVisits, 2);

    KxSendMsg(a, KxRM_REMOVE);
    KxSendMsg(b, KxRM_REMOVE);
    for (void* o : {a, b, target, walker})
        KxObjectDelete(o);
}

TEST_F(Root, CatalogTextsAreReadByIndex) {
    EXPECT_STREQ(reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_ROOT, KxRCM_GETSTR, 0, 0,
                                                                reinterpret_cast<KxMsgArgs>(3))),
                 "Undefined Method");
    ReportCapture capture;
    EXPECT_EQ(KxSendClassMsgA3(thingId, KxRCM_GETSTR, 0, 0, reinterpret_cast<KxMsgArgs>(2)), 0);
    EXPECT_NE(capture.text().find("String 2 not found"), std::string::npos);
    const char* display = nullptr;
    KxGetClassAttrs(KxCLID_ROOT, KxRCA_DisplayName, &display, KxTAG_END);
    EXPECT_STREQ(display, "Root");
}

TEST_F(Root, ReadCallsTheReadHook) {
    static void* seen[3];
    auto hook = [](void* obj, void* file, void* data) -> int64_t {
        seen[0] = obj;
        seen[1] = file;
        seen[2] = data;
        return 1;
    };
    void* obj = KxObjectCreate(thingId, KxTAG_END);
    int file = 0, data = 0;
    EXPECT_EQ(KxSendMsg(obj, KxRM_READ, KxRA_FileObject, &file, KxRA_ReadHook,
                        static_cast<int64_t (*)(void*, void*, void*)>(hook), KxRA_ReadHookData, &data, KxTAG_END),
              1);
    EXPECT_EQ(seen[0], obj);
    EXPECT_EQ(seen[1], &file);
    EXPECT_EQ(seen[2], &data);
    KxObjectDelete(obj);
}
