// Class registration, lookup, senders and extension methods.
// The class table only grows within a process, and some tests check its size from the start:
// ctest: own process per test
#include <cstring>

#include "kx/kxoops.h"
#include "kxtest.h"

namespace {
constexpr uint32_t modelId = KxCLID_MODEL;

// Answers method 1000 with its own class id, everything else goes up.
int64_t echoClass(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == 1000) return cl->hdr.clid;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t otherDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

KxClass* makeModel() {
    EXPECT_EQ(KxRegisterRootClass(nullptr), 1);
    return KxClassCreate(KxCLID_ROOT, modelId, echoClass, 32, KxRCA_Name, "kxmodel", KxRCA_Generation, 1,
                         KxTAG_END);
}

int64_t extA(void*, int64_t p1, int64_t, KxMsgArgs) { return 100 + p1; }
int64_t extB(void*, int64_t p1, int64_t, KxMsgArgs) { return 200 + p1; }
} // namespace

TEST(Classes, InstanceOffsetsFollowTheSuperclass) {
    struct Case {
        int32_t ownSize;
        int32_t totalSize;
    } cases[] = {{32, 80}, {5, 56}, {0, 48}, {4, 56}}; // own sizes rounded up to 8
    KxRegisterRootClass(nullptr);
    uint32_t id = 700;
    for (const Case& c : cases) {
        KxClass* cl = KxClassCreate(KxCLID_ROOT, id, nullptr, c.ownSize, KxTAG_END);
        ASSERT_NE(cl, nullptr);
        EXPECT_EQ(cl->dataOffset, 48);
        EXPECT_EQ(cl->totalSize, c.totalSize) << "own size " << c.ownSize;
        EXPECT_EQ(cl->ownSize, c.ownSize);
        id++;
    }
}

TEST(Classes, SubclassDataStaysAlignedForDoubles) {
    KxRegisterRootClass(nullptr);
    KxClass* small = KxClassCreate(KxCLID_ROOT, 710, nullptr, 4, KxTAG_END);
    ASSERT_NE(small, nullptr);
    KxClass* sub = KxClassCreate(710, 711, nullptr, int32_t(sizeof(double)), KxTAG_END);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->dataOffset % 8, 0);
    EXPECT_EQ(sub->totalSize % 8, 0);
}

TEST(Classes, SecondCreateReturnsTheFirstRecordUnchanged) {
    KxClass* first = makeModel();
    ASSERT_NE(first, nullptr);
    KxClass* again = KxClassCreate(KxCLID_ROOT, modelId, otherDispatcher, 64, KxRCA_Name, "other", KxTAG_END);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->hdr.dispatcher, echoClass);
    EXPECT_STREQ(first->hdr.name, "kxmodel");
    EXPECT_EQ(first->totalSize, 80);
}

TEST(Classes, EvenGenerationIsRefused) {
    KxRegisterRootClass(nullptr);
    ReportCapture capture;
    EXPECT_EQ(KxClassCreate(KxCLID_ROOT, 710, nullptr, 0, KxRCA_Generation, 2, KxTAG_END), nullptr);
    std::string out = capture.text();
    EXPECT_NE(out.find("Conflicting ClassID: S:0,C:710,G:3.0"), std::string::npos) << out;
    EXPECT_NE(out.find("kxoops/ 361"), std::string::npos) << out;
    EXPECT_EQ(KxClassFind(710), nullptr);
    EXPECT_NE(KxClassCreate(KxCLID_ROOT, 711, nullptr, 0, KxRCA_Generation, 1, KxTAG_END), nullptr);
    EXPECT_NE(KxClassCreate(KxCLID_ROOT, 712, nullptr, 0, KxTAG_END), nullptr);
}

TEST(Classes, MissingSuperclassFailsButTheTableGrows) {
    KxRegisterRootClass(nullptr);
    ReportCapture capture;
    EXPECT_EQ(KxClassCreate(99, 7000, nullptr, 0, KxTAG_END), nullptr);
    std::string out = capture.text();
    EXPECT_NE(out.find("Class Not Installed: 99 (?)"), std::string::npos) << out;
    EXPECT_EQ(KxClassFind(7000), nullptr);
    // The table now has 7100 slots: 7100 is beyond it without a panic, 7101 panics.
    ReportCapture again;
    EXPECT_EQ(KxClassFind(7100), nullptr);
    EXPECT_EQ(again.text().find("PANIC"), std::string::npos);
}

TEST(Classes, FindBeyondTheTableReportsAPanic) {
    KxRegisterRootClass(nullptr);
    {
        ReportCapture capture;
        EXPECT_EQ(KxClassFind(5000), nullptr);
        EXPECT_EQ(capture.text().find("PANIC"), std::string::npos);
    }
    ReportCapture capture;
    EXPECT_EQ(KxClassFind(5001), nullptr);
    EXPECT_NE(capture.text().find("PANIC: 5001"), std::string::npos);
}

TEST(Classes, ClassWithoutDispatcherAnswersLikeItsSuperclass) {
    ASSERT_NE(makeModel(), nullptr);
    KxClass* sub = KxClassCreate(modelId, 720, nullptr, 8, KxTAG_END);
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->hdr.name, "private");
    void* obj = KxObjectCreate(720, KxTAG_END);
    ASSERT_NE(obj, nullptr);
    // The model's dispatcher sees itself as the class argument.
    EXPECT_EQ(KxSendMsg(obj, 1000), int64_t(modelId));
    EXPECT_EQ(KxSendClassMsg(720, 1000), int64_t(modelId));
    KxObjectDelete(obj);
}

TEST(Classes, NamesKindsAndLookups) {
    ASSERT_NE(makeModel(), nullptr);
    char name[256];
    EXPECT_EQ(KxMakeClassName(name, modelId), 1);
    EXPECT_STREQ(name, "/kxroot/kxmodel");
    EXPECT_EQ(KxMakeClassName(name, 4444), 0);
    EXPECT_EQ(KxClassFindByName("kxmodel"), KxClassFind(modelId));
    EXPECT_EQ(KxClassFindByName("nothing"), nullptr);
    EXPECT_EQ(KxClassIdIsOfKind(modelId, KxCLID_ROOT), 1);
    EXPECT_EQ(KxClassIdIsOfKind(modelId, 5), 0);
    EXPECT_EQ(KxClassIdIsOfKind(4444, KxCLID_ROOT), 0);

    void* obj = KxObjectCreate(modelId, KxTAG_END);
    EXPECT_EQ(KxObjectIsOfKind(obj, modelId), 1);
    EXPECT_EQ(KxObjectIsOfKind(obj, KxCLID_ROOT), 2);
    EXPECT_EQ(KxObjectIsOfKind(obj, 5), 0);
    KxObjectDelete(obj);
}

TEST(Classes, SubclassesAreLinkedNewestFirst) {
    KxRegisterRootClass(nullptr);
    KxClass* model = KxClassCreate(KxCLID_ROOT, 729, nullptr, 0, KxTAG_END);
    KxClassCreate(729, 730, nullptr, 0, KxTAG_END);
    KxClassCreate(729, 731, nullptr, 0, KxTAG_END);
    auto* first = reinterpret_cast<KxClass*>(model->subclasses.head);
    EXPECT_EQ(first->hdr.clid, 731u);
    EXPECT_EQ(reinterpret_cast<KxClass*>(first->hdr.succ)->hdr.clid, 730u);
    EXPECT_EQ(KxNodeCount(&model->subclasses), 2);
}

TEST(Classes, UnregisteredClassIsNeverCalledThrough) {
    KxRegisterRootClass(nullptr);
    EXPECT_EQ(KxSendClassMsg(4321, KxRM_CREATE), 0);
    EXPECT_EQ(KxObjectCreate(4321, KxTAG_END), nullptr);
    EXPECT_EQ(KxSendMsg(nullptr, KxRM_REF), 0);
    EXPECT_EQ(KxObjectDelete(nullptr), 0);
    ReportCapture capture;
    KxAllocator alloc{};
    EXPECT_EQ(KxAltObjectCreate(4321, &alloc, KxTAG_END), nullptr);
    std::string out = capture.text();
    EXPECT_NE(out.find("Class Not Installed: 4321"), std::string::npos) << out;
    EXPECT_NE(out.find("kxaltmem/  23"), std::string::npos) << out;
}

TEST(Classes, ClassAttributesAnswerNonZeroOnlyForUnknownTags) {
    ASSERT_NE(makeModel(), nullptr);
    EXPECT_EQ(KxSetClassAttrs(modelId, KxRCA_Version, 3, KxRCA_DisplayName, "Model", KxTAG_END), 0);
    int32_t version = 0, super = 0, size = 0, count = -1;
    const char* display = nullptr;
    EXPECT_EQ(KxGetClassAttrs(modelId, KxRCA_Version, &version, KxRCA_SuperClassID, &super,
                              KxRCA_InstanceSize, &size, KxRCA_InstanceCount, &count, KxRCA_DisplayName,
                              &display, KxTAG_END),
              0);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(super, 0);
    EXPECT_EQ(size, 80);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(display, "Model");
    int32_t rootSuper = 0;
    KxGetClassAttrs(KxCLID_ROOT, KxRCA_SuperClassID, &rootSuper, KxTAG_END);
    EXPECT_EQ(rootSuper, -1);

    ReportCapture capture;
    EXPECT_EQ(KxSetClassAttrs(modelId, 999u, 1, KxTAG_END), 1);
    EXPECT_NE(capture.text().find("Undefined Attribute 6:999"), std::string::npos);
    EXPECT_EQ(KxSetClassAttrs(4321, KxRCA_Version, 1, KxTAG_END), 0);
}

TEST(Classes, ExtensionMethodsAreFoundUpTheChain) {
    ASSERT_NE(makeModel(), nullptr);
    EXPECT_EQ(KxClassAddExtensionMethod(KxCLID_ROOT, "twice", extA), 1);
    EXPECT_EQ(KxClassAddExtensionMethod(KxCLID_ROOT, "twice", extB), 1);
    EXPECT_EQ(KxClassAddExtensionMethod(KxCLID_ROOT, "hidden", extA), 1);
    EXPECT_EQ(KxClassAddExtensionMethod(modelId, "hidden", extB), 1);
    EXPECT_EQ(KxClassAddExtensionMethod(modelId, nullptr, extB), 0);
    EXPECT_EQ(KxClassAddExtensionMethod(modelId, "x", nullptr), 0);

    void* obj = KxObjectCreate(modelId, KxTAG_END);
    EXPECT_EQ(KxSendEMsg2(obj, "twice", 1), 101); // the earlier of two same names
    EXPECT_EQ(KxSendEMsg2(obj, "hidden", 1), 201); // the subclass hides the root's
    EXPECT_EQ(KxSendEMsg(obj, nullptr), 0);

    ReportCapture capture;
    EXPECT_EQ(KxSendEMsg(obj, "absent"), 0);
    EXPECT_EQ(KxClassAddExtensionMethod(4321, "x", extA), 0);
    std::string out = capture.text();
    EXPECT_NE(out.find("Extension method absent not installed for class 6"), std::string::npos) << out;
    EXPECT_NE(out.find("Class Not Installed: 4321 (?)"), std::string::npos) << out;
    KxObjectDelete(obj);
}

TEST(Senders, VariadicArgumentsArriveAsSlots) {
    static int64_t seen[6];
    auto record = [](KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) -> int64_t {
        if (method != 1001) return KxInheritA3(cl, obj, method, p1, p2, args);
        auto* slots = static_cast<int64_t*>(args);
        seen[0] = p1;
        seen[1] = p2;
        for (int i = 0; i < 4; i++)
            seen[2 + i] = slots[i];
        return 1;
    };
    KxRegisterRootClass(nullptr);
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, 740, record, 0, KxTAG_END), nullptr);
    void* obj = KxObjectCreate(740, KxTAG_END);
    int x = 0;
    KxSendMsg3(obj, 1001, int32_t(-2), &x, int8_t(-1), uint32_t(0xffffffffu), 0.5, KxTAG_END);
    EXPECT_EQ(seen[0], -2);
    EXPECT_EQ(seen[1], reinterpret_cast<intptr_t>(&x));
    EXPECT_EQ(seen[2], -1);
    EXPECT_EQ(seen[3], int64_t(0xffffffffu));
    double half;
    memcpy(&half, &seen[4], 8);
    EXPECT_EQ(half, 0.5);
    EXPECT_EQ(seen[5], 0);
    KxObjectDelete(obj);
}

TEST(Services, UniqueIdsCountUpAndCopiesKeepTheLowBits) {
    uint32_t a = KxUniqueId();
    uint32_t b = KxUniqueId();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(KxCopyUniqueId(0x12345), 0x12345u | (0x12000u + 1024u));
}

TEST(Services, LongJumpResumesAtTheSavedPoint) {
    alignas(16) unsigned char buffer[256];
    volatile int passes = 0;
    int status = KxSetJmp(buffer);
    passes = passes + 1;
    if (status == 0) KxLongJmp(buffer, 7);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(passes, 2);
}
