// Object records in files: the head the root writes (class chain with versions, name), loading into a
// new or an existing object, version checks, unknown classes and damaged records.
#include <cstring>
#include <string>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxtest.h"
#include "systest.h"

namespace {
constexpr uint32_t baseId = 820; // superclass root, version 3
constexpr uint32_t boxId = 821;  // superclass 820, version 2; writes one long of its own
constexpr int32_t baseVersion = 3;
constexpr int32_t boxVersion = 2;
constexpr uint32_t deepFirstId = 3100; // a chain of 70 classes

// What the read handlers saw.
struct RecordSeen {
    int32_t boxVersion = -1;
    int32_t baseVersion = -1;
    int32_t rootVersion = -1;
    int32_t otherVersion = -1;
    int64_t replace = -1;
    bool failRead = false;
    int reads = 0;
} recordSeen;

struct BoxData {
    int32_t size;
};

int64_t boxDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* d = static_cast<BoxData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_WRITE: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
        return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(d->size)));
    }
    case KxRM_READ: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        recordSeen.reads++;
        recordSeen.boxVersion = KxVersionForClid(int32_t(boxId), tags);
        recordSeen.baseVersion = KxVersionForClid(int32_t(baseId), tags);
        recordSeen.rootVersion = KxVersionForClid(0, tags);
        recordSeen.otherVersion = KxVersionForClid(999, tags);
        recordSeen.replace = p1;
        if (recordSeen.failRead) return 0;
        void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
        return KxSendMsgA3(file, KxFM_READLONG, 0, 0, &d->size);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t instances(uint32_t clid) {
    int32_t n = -1;
    KxGetClassAttrs(clid, KxRCA_InstanceCount, &n, KxTAG_END);
    return n;
}

int64_t hookCalls = 0;
int64_t countingHook(void* obj, void* file, void* data) {
    hookCalls += reinterpret_cast<intptr_t>(data);
    return 1;
}

class ObjRecord : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(KxRegisterIFFClass(nullptr), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, baseId, nullptr, 0, KxRCA_Name, "kxrecbase", KxRCA_Version,
                                baseVersion, KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(baseId, boxId, boxDispatcher, int32_t(sizeof(BoxData)), KxRCA_Name,
                                "kxrecbox", KxRCA_Version, boxVersion, KxTAG_END),
                  nullptr);
        KxSetClassAttrs(boxId, KxRCA_Version, boxVersion, KxTAG_END);
        recordSeen = RecordSeen();
    }
    void TearDown() override { KxSetClassAttrs(KxCLID_ROOT, KxRCA_ReportMissingClasses, 0, KxTAG_END); }

    void* box(const char* name, int32_t size) {
        void* b = KxObjectCreate(boxId, KxRA_Name, name, KxTAG_END);
        static_cast<BoxData*>(KxInstData(KxClassFind(boxId), b))->size = size;
        return b;
    }
    static int32_t sizeOf(void* b) { return static_cast<BoxData*>(KxInstData(KxClassFind(boxId), b))->size; }

    // Writes the object to a plain file (host byte order); true on success.
    bool save(void* obj) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxTAG_END);
        bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
        KxObjectDelete(f);
        return ok;
    }
    void* openRead() {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    }

    TempHome home_;
    TempDir dir_;
    std::string path_ = dir_ / "object.rec";
};

std::string le32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(uint16_t v) {
    return std::string{char(v), char(v >> 8)};
}
} // namespace

TEST_F(ObjRecord, HeadHoldsTheClassChainWithVersionsAndTheName) {
    void* b = box("Box", 77);
    ASSERT_TRUE(save(b));
    std::string expected = le32(boxId) + le32(boxId) + le16(boxVersion) + le32(baseId) + le16(baseVersion) +
                           le32(0) + le16(1) + std::string("Box", 4) + le32(77);
    EXPECT_EQ(readFile(path_), expected);
    KxObjectDelete(b);

    void* unnamed = KxObjectCreate(baseId, KxTAG_END);
    ASSERT_TRUE(save(unnamed));
    EXPECT_EQ(readFile(path_),
              le32(baseId) + le32(baseId) + le16(baseVersion) + le32(0) + le16(1) + std::string(1, '\0'));
    KxObjectDelete(unnamed);
}

TEST_F(ObjRecord, LoadCreatesTheRecordedClassAndGivesTheVersions) {
    void* b = box("Box", 77);
    ASSERT_TRUE(save(b));
    KxObjectDelete(b);
    // A newer registered version reads the older file and learns the version it was written with.
    KxSetClassAttrs(boxId, KxRCA_Version, boxVersion + 3, KxTAG_END);
    void* f = openRead();
    void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_LoadReplace, 5, KxTAG_END);
    KxObjectDelete(f);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(loaded)->clid, boxId);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(loaded)->name, "Box");
    EXPECT_EQ(sizeOf(loaded), 77);
    EXPECT_EQ(recordSeen.boxVersion, boxVersion);
    EXPECT_EQ(recordSeen.baseVersion, baseVersion);
    EXPECT_EQ(recordSeen.rootVersion, 1);
    EXPECT_EQ(recordSeen.otherVersion, 0);
    EXPECT_EQ(recordSeen.replace, 5);
    KxObjectDelete(loaded);
    EXPECT_EQ(KxVersionForClid(int32_t(boxId), nullptr), 0) << "no table outside a load";
}

TEST_F(ObjRecord, FileOfANewerClassVersionIsRefused) {
    void* b = box("Box", 1);
    ASSERT_TRUE(save(b));
    KxObjectDelete(b);
    KxSetClassAttrs(boxId, KxRCA_Version, boxVersion - 1, KxTAG_END);
    void* f = openRead();
    ReportCapture capture;
    EXPECT_EQ(KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END), nullptr);
    std::string out = capture.text();
    EXPECT_NE(out.find("Cannot Read Object 'Box', Need Newer Version (class 821/"), std::string::npos) << out;
    EXPECT_NE(out.find(": 1 < 2)"), std::string::npos) << out;
    EXPECT_EQ(instances(boxId), 0);
    EXPECT_EQ(recordSeen.reads, 0);
    KxObjectDelete(f);
}

TEST_F(ObjRecord, LoadIntoAnExistingObjectKeepsItAndRenamesIt) {
    void* b = box("Stored", 12);
    ASSERT_TRUE(save(b));
    KxObjectDelete(b);
    void* target = box("Target", 0);
    void* f = openRead();
    EXPECT_EQ(KxObjectLoad(target, KxRA_FileObject, f, KxTAG_END), target);
    KxObjectDelete(f);
    EXPECT_EQ(instances(boxId), 1) << "no second object";
    EXPECT_STREQ(static_cast<KxObjectHeader*>(target)->name, "Stored");
    EXPECT_EQ(sizeOf(target), 12);

    // A failing read leaves a given object alone and deletes an object it made.
    recordSeen.failRead = true;
    f = openRead();
    EXPECT_EQ(KxObjectLoad(target, KxRA_FileObject, f, KxTAG_END), nullptr);
    KxObjectDelete(f);
    EXPECT_EQ(instances(boxId), 1);
    f = openRead();
    EXPECT_EQ(KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END), nullptr);
    KxObjectDelete(f);
    EXPECT_EQ(instances(boxId), 1);
    KxObjectDelete(target);
}

TEST_F(ObjRecord, CreationTagsAreUsedForTheNewObject) {
    void* b = box("", 3);
    ASSERT_TRUE(save(b));
    KxObjectDelete(b);
    KxList list;
    KxNewList(&list);
    KxTagItem create[] = {{KxRA_List, 0, reinterpret_cast<intptr_t>(&list)}, {KxTAG_END, 0, 0}};
    void* f = openRead();
    void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_LoadCreateTags, create, KxTAG_END);
    KxObjectDelete(f);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(static_cast<void*>(list.head), loaded);
    EXPECT_EQ(static_cast<KxObjectHeader*>(loaded)->name, nullptr) << "an empty stored name sets none";
    KxRemove(loaded);
    KxObjectDelete(loaded);
}

TEST_F(ObjRecord, UnregisteredClassGivesNullAndIsReportedOnlyWhenAsked) {
    writeFile(path_, le32(9999) + le32(9999) + le16(1) + le32(0) + le16(1) + std::string("Ghost", 6));
    for (int report : {0, 1}) {
        KxSetClassAttrs(KxCLID_ROOT, KxRCA_ReportMissingClasses, report, KxTAG_END);
        void* f = openRead();
        ReportCapture capture;
        EXPECT_EQ(KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END), nullptr);
        std::string out = capture.text();
        KxObjectDelete(f);
        bool reported =
            out.find("Cannot Read Object 'Ghost', Class Not Installed (9999 ") != std::string::npos;
        EXPECT_EQ(reported, report == 1) << out;
    }
}

TEST_F(ObjRecord, CallersVersionTableItemIsLentAndGivenBack) {
    void* b = box("Box", 5);
    ASSERT_TRUE(save(b));
    KxObjectDelete(b);
    void* f = openRead();
    KxTagItem tags[] = {
        {KxRA_FileObject, 0, reinterpret_cast<intptr_t>(f)}, {KxRA_VersionTable, 0, 1234}, {KxTAG_END, 0, 0}};
    void* loaded = KxObjectLoadA(nullptr, tags);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(recordSeen.boxVersion, boxVersion) << "the table was in place during the read";
    EXPECT_EQ(tags[1].value, 1234);
    KxObjectDelete(loaded);
    KxObjectDelete(f);
}

TEST_F(ObjRecord, HooksAreCalledWithTheirData) {
    void* b = box("Box", 5);
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    hookCalls = 0;
    EXPECT_EQ(KxSendMsg(b, KxRM_WRITE, KxRA_FileObject, f, KxRA_WriteHook, countingHook, KxRA_WriteHookData,
                        10, KxTAG_END),
              1);
    KxObjectDelete(f);
    f = openRead();
    void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_ReadHook, countingHook, KxRA_ReadHookData,
                                1, KxTAG_END);
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(hookCalls, 11);
    KxObjectDelete(loaded);
    KxObjectDelete(f);
    KxObjectDelete(b);
}

// Through a chunk file in big-endian mode: the record is framed by a chunk.
TEST_F(ObjRecord, RecordInAChunkFileRoundTrips) {
    uint32_t top = 0x4D524F46; // "FORM"
    void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                             &top, KxIFFA_SubID, "KxD4", KxIFFA_Native, 0, KxIFFA_Large, 0, KxTAG_END);
    void* b = box("Chunked", 99);
    EXPECT_NE(KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(0x49525052))), 0);
    EXPECT_EQ(KxSendMsg(b, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
    EXPECT_NE(KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr), 0);
    KxObjectDelete(b);
    EXPECT_EQ(KxObjectDelete(w), 1);
    std::string raw = readFile(path_);
    EXPECT_EQ(raw.substr(20, 4), std::string({0, 0, 0x03, 0x35})) << "class id 821, big-endian";

    char form[5] = {};
    void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                             &top, KxIFFA_SubID, form, KxIFFA_Native, 0, KxTAG_END);
    ASSERT_NE(r, nullptr);
    uint32_t chunk = 0;
    ASSERT_EQ(KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &chunk), 1);
    void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(sizeOf(loaded), 99);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(loaded)->name, "Chunked");
    EXPECT_EQ(KxSendMsgA3(r, KxIFFM_ENDREAD, 0, 0, nullptr), 1);
    KxObjectDelete(loaded);
    KxObjectDelete(r);
}

TEST_F(ObjRecord, CutRecordsGiveNull) {
    void* b = box("Box", 5);
    ASSERT_TRUE(save(b));
    KxObjectDelete(b);
    std::string whole = readFile(path_);
    // Every cut: the head or the class data cannot be read.
    for (size_t n = 0; n < whole.size(); n++) {
        writeFile(path_, whole.substr(0, n));
        void* f = openRead();
        void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        EXPECT_EQ(loaded, nullptr) << n;
        if (loaded) KxObjectDelete(loaded);
        KxObjectDelete(f);
    }
    EXPECT_EQ(instances(boxId), 0);
}

TEST_F(ObjRecord, DeepChainsAreCutAtSixtyFourLevels) {
    for (uint32_t i = 0; i < 70; i++)
        ASSERT_NE(KxClassCreate(i == 0 ? int32_t(KxCLID_ROOT) : int32_t(deepFirstId + i - 1), deepFirstId + i,
                                nullptr, 0, KxRCA_Version, int32_t(i), KxTAG_END),
                  nullptr);
    uint32_t deepest = deepFirstId + 69;
    void* obj = KxObjectCreate(deepest, KxRA_Name, "deep", KxTAG_END);
    ReportCapture capture;
    ASSERT_TRUE(save(obj));
    EXPECT_NE(capture.text().find("Too many hierarchy levels for class 3169, version control will fail"),
              std::string::npos);
    EXPECT_EQ(readFile(path_).size(), 4 + 64 * 6 + 5u);
    void* f = openRead();
    void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(loaded)->name, "deep");
    KxObjectDelete(loaded);
    KxObjectDelete(f);
    KxObjectDelete(obj);
}

// A record cut inside its name: class 0 (the root), the chain's end, then "ro" and the end of the file.
TEST_F(ObjRecord, NameCutByTheEndOfTheFileFailsAndCreatesNothing) {
    const std::string cut = le32(0) + le32(0) + le16(0) + "ro";
    ASSERT_EQ(cut.size(), 12u);
    const struct {
        std::string data;
        bool loads;
    } cases[] = {{cut, false}, {cut + std::string(1, '\0'), true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.loads);
        writeFile(path_, c.data);
        int32_t before = instances(KxCLID_ROOT);
        void* f = openRead();
        void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        EXPECT_EQ(loaded != nullptr, c.loads);
        int32_t error = 0;
        KxGetAttrs(f, KxRA_Error, &error, KxTAG_END);
        if (!c.loads) {
            EXPECT_EQ(error, KxFERR_Truncated);
        }
        if (loaded) KxObjectDelete(loaded);
        KxObjectDelete(f);
        EXPECT_EQ(instances(KxCLID_ROOT), before);
    }
}
