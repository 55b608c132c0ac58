// Attribute paths: names, indices, array elements, child objects and channels resolved through the
// descriptors a class publishes, with the failures each step can give.
#include <cstring>
#include <string>

#include "kx/kxlang.h"
#include "kx/kxoops.h"
#include "kxtest.h"

namespace {
constexpr uint32_t pathBoxId = 3200;
constexpr uint32_t KxPBA_Count = 3200501;  // int
constexpr uint32_t KxPBA_Pos = 3200502;    // vector
constexpr uint32_t KxPBA_Colour = 3200503; // colour of four doubles
constexpr uint32_t KxPBA_Label = 3200504;  // string
constexpr uint32_t KxPBA_Mode = 3200505;   // colour of four bytes: not handled by paths
constexpr uint32_t KxPBA_Frame = 3200506;  // coordinate system
constexpr uint32_t KxPBA_Values = 3200507; // array of doubles
constexpr uint32_t KxPBA_ValueCount = 3200508;
constexpr uint32_t KxPBA_ValueSize = 3200509;
constexpr uint32_t KxPBA_Points = 3200510; // array of vectors
constexpr uint32_t KxPBA_PointCount = 3200511;
constexpr uint32_t KxPBA_PointSize = 3200512;
constexpr uint32_t KxPBA_Cell = 3200513;  // indexed int, index from the path
constexpr uint32_t KxPBA_Kids = 3200514;  // list of named objects
constexpr uint32_t KxPBA_Child = 3200515; // one object
constexpr uint32_t KxPBA_Word = 3200516;
constexpr uint32_t KxPBA_Flag = 3200517;
constexpr uint32_t KxPBA_Narrow = 3200518; // array of vectors whose element size is too small

struct Box {
    int32_t count;
    int16_t word;
    uint8_t flag;
    KxVECTOR pos;
    KxFLOATCOLOR colour;
    char* label;
    KxCOORDSYS frame;
    double values[3];
    KxVECTOR points[2];
    int32_t cells[4];
    KxList kids;
    void* child;
};

const KxTagDescr boxDescr[] = {
    {"Count", KxPBA_Count, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"Word", KxPBA_Word, KxTID_WORD, 0, 0, 0, 0, 0, 0},
    {"Flag", KxPBA_Flag, KxTID_BYTE, 0, 0, 0, 0, 0, 0},
    {"Pos", KxPBA_Pos, KxTID_VECTOR, 0, 0, 0, 0, 0, 0},
    {"Colour", KxPBA_Colour, KxTID_FLOATCOLOR, 0, 0, 0, 0, 0, 0},
    {"Label", KxPBA_Label, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {"Mode", KxPBA_Mode, KxTID_BYTECOLOR, 0, 0, 0, 0, 0, 0},
    {"Frame", KxPBA_Frame, KxTID_COORDSYS, 0, 0, 0, 0, 0, 0},
    {"Values", KxPBA_Values, KxTID_FLOAT, KxTDF_ARRAY, 0, 0, KxPBA_ValueCount, KxPBA_ValueSize, 0},
    {"Points", KxPBA_Points, KxTID_VECTOR, KxTDF_ARRAY, 0, 0, KxPBA_PointCount, KxPBA_PointSize, 0},
    {"Narrow", KxPBA_Narrow, KxTID_VECTOR, KxTDF_ARRAY, 0, 0, KxPBA_PointCount, KxPBA_ValueSize, 0},
    {"Cell", KxPBA_Cell, KxTID_INT, KxTDF_INDEXED, 0, -1, 0, 0, 0},
    {"Third", KxPBA_Cell, KxTID_INT, KxTDF_INDEXED, 0, 2, 0, 0, 0},
    {"Kids", KxPBA_Kids, KxTID_OBJECTLIST, KxTDF_OBJECTLIST, 0, 0, 0, 0, 0},
    {"Child", KxPBA_Child, KxTID_OBJECTLIST, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

Box* boxOf(KxClass* cl, void* obj) {
    return static_cast<Box*>(KxInstData(cl, obj));
}

int64_t boxSet(Box* b, KxTagItem* tags) {
    for (KxTagItem* c = tags; KxTagItem* item = KxTagNext(&c);) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxPBA_Count: b->count = int32_t(v); break;
        case KxPBA_Word: b->word = int16_t(v); break;
        case KxPBA_Flag: b->flag = uint8_t(v); break;
        case KxPBA_Pos: b->pos = *reinterpret_cast<KxVECTOR*>(v); break;
        case KxPBA_Colour: b->colour = *reinterpret_cast<KxFLOATCOLOR*>(v); break;
        case KxPBA_Label:
            KxStrFree(b->label);
            b->label = KxStrDup(reinterpret_cast<const char*>(v));
            break;
        default: return reinterpret_cast<intptr_t>(item);
        }
    }
    return 0;
}

int64_t boxGet(Box* b, KxTagItem* tags) {
    for (KxTagItem* c = tags; KxTagItem* item = KxTagNext(&c);) {
        void* to = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxPBA_Count: *static_cast<int32_t*>(to) = b->count; break;
        case KxPBA_Word: *static_cast<int16_t*>(to) = b->word; break;
        case KxPBA_Flag: *static_cast<uint8_t*>(to) = b->flag; break;
        case KxPBA_Pos: *static_cast<KxVECTOR*>(to) = b->pos; break;
        case KxPBA_Colour: *static_cast<KxFLOATCOLOR*>(to) = b->colour; break;
        case KxPBA_Label: *static_cast<char**>(to) = b->label; break;
        case KxPBA_Frame: *static_cast<KxCOORDSYS*>(to) = b->frame; break;
        case KxPBA_Values: *static_cast<double**>(to) = b->values; break;
        case KxPBA_ValueCount: *static_cast<int32_t*>(to) = 3; break;
        case KxPBA_ValueSize: *static_cast<int32_t*>(to) = sizeof(double); break;
        case KxPBA_Points:
        case KxPBA_Narrow: *static_cast<KxVECTOR**>(to) = b->points; break;
        case KxPBA_PointCount: *static_cast<int32_t*>(to) = 2; break;
        case KxPBA_PointSize: *static_cast<int32_t*>(to) = sizeof(KxVECTOR); break;
        case KxPBA_Kids: *static_cast<KxList**>(to) = &b->kids; break;
        case KxPBA_Child: *static_cast<void**>(to) = b->child; break;
        default: return reinterpret_cast<intptr_t>(item);
        }
    }
    return 0;
}

int64_t pathBoxDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        auto r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (r) KxNewList(&boxOf(cl, reinterpret_cast<void*>(r))->kids);
        return r;
    }
    case KxRM_DELETE: KxStrFree(boxOf(cl, obj)->label); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
        if (boxSet(boxOf(cl, obj), static_cast<KxTagItem*>(args)) == 0) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_GET:
        if (boxGet(boxOf(cl, obj), static_cast<KxTagItem*>(args)) == 0) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_GETINDEXED:
        if (p1 != KxPBA_Cell || p2 < 0 || p2 > 3) return -1;
        *static_cast<int32_t*>(args) = boxOf(cl, obj)->cells[p2];
        return 0;
    case KxRM_SETINDEXED:
        if (p1 != KxPBA_Cell || p2 < 0 || p2 > 3) return -1;
        boxOf(cl, obj)->cells[p2] = int32_t(reinterpret_cast<intptr_t>(args));
        return 0;
    case KxRM_FINDTAGDESCRBYNAME:
        for (const KxTagDescr* d = boxDescr; d->name; d++) {
            if (strcmp(d->name, reinterpret_cast<const char*>(p1)) != 0) continue;
            *static_cast<KxTagDescr*>(args) = *d;
            static_cast<KxTagDescr*>(args)->name = nullptr;
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class AttrPath : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(KxRegisterRootClass(nullptr), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, pathBoxId, pathBoxDispatcher, int32_t(sizeof(Box)), KxTAG_END), nullptr);
        obj_ = KxObjectCreate(pathBoxId, KxRA_Name, "top", KxTAG_END);
        box_ = boxOf(KxClassFind(pathBoxId), obj_);
        box_->pos = {1, 2, 3};
        box_->colour = {0.1, 0.2, 0.3, 0.4};
        box_->values[0] = 10;
        box_->values[1] = 11;
        box_->values[2] = 12;
        box_->points[1] = {4, 5, 6};
    }
    void TearDown() override {
        while (void* kid = KxRemHead(&box_->kids))
            KxObjectDelete(kid);
        KxObjectDelete(obj_);
    }
    int64_t get(const char* path, void* value, KxTagDescr* info = nullptr) {
        return KxSendMsgA3(obj_, KxRM_GETPUBATTR, reinterpret_cast<intptr_t>(path),
                           reinterpret_cast<intptr_t>(info), value);
    }
    int64_t set(const char* path, void* value, KxTagDescr* descr = nullptr) {
        return KxSendMsgA3(obj_, KxRM_SETPUBATTR, reinterpret_cast<intptr_t>(path),
                           reinterpret_cast<intptr_t>(descr), value);
    }
    intptr_t self() const { return reinterpret_cast<intptr_t>(obj_); }

    void* obj_ = nullptr;
    Box* box_ = nullptr;
};
} // namespace

TEST_F(AttrPath, NameGivesTheNamePointerAndTheRootDescriptor) {
    char* name = nullptr;
    KxTagDescr info;
    memset(&info, 0x55, sizeof info);
    EXPECT_EQ(get("Name", &name, &info), self());
    EXPECT_EQ(name, static_cast<KxObjectHeader*>(obj_)->name);
    EXPECT_EQ(info.tag, KxRA_Name);
    EXPECT_EQ(info.type, KxTID_STRING);
    EXPECT_EQ(info.name, nullptr);
}

TEST_F(AttrPath, NextOfTheLastObjectInAListIsNull) {
    KxList list;
    KxNewList(&list);
    KxAddTail(&list, obj_);
    void* next = reinterpret_cast<void*>(1);
    EXPECT_EQ(get("Next", &next), 0);
    EXPECT_EQ(next, nullptr);
    KxRemove(obj_);
}

TEST_F(AttrPath, ScalarsAndTextsRoundTrip) {
    int32_t count = 41;
    int16_t word = -7;
    uint8_t flag = 200;
    const char* label = "hello";
    EXPECT_EQ(set("Count", &count), self());
    EXPECT_EQ(set("Word", &word), self());
    EXPECT_EQ(set("Flag", &flag), self());
    EXPECT_EQ(set("Label", &label), self());
    int32_t c = 0;
    int16_t w = 0;
    uint8_t f = 0;
    char* l = nullptr;
    EXPECT_EQ(get("Count", &c), self());
    EXPECT_EQ(get("Word", &w), self());
    EXPECT_EQ(get("Flag", &f), self());
    EXPECT_EQ(get("Label", &l), self());
    EXPECT_EQ(c, 41);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(f, 200);
    EXPECT_STREQ(l, "hello");
    // A set hands back the descriptor it found.
    KxTagDescr d{};
    EXPECT_EQ(set("Count", &count, &d), self());
    EXPECT_EQ(d.tag, KxPBA_Count);
}

TEST_F(AttrPath, ChannelSetChangesOnlyThatChannel) {
    double y = 9.5;
    EXPECT_EQ(set("Pos.y", &y), self());
    EXPECT_EQ(box_->pos.x, 1);
    EXPECT_EQ(box_->pos.y, 9.5);
    EXPECT_EQ(box_->pos.z, 3);
    double q = 7;
    EXPECT_EQ(set("Pos.q", &q), 0);
    EXPECT_EQ(box_->pos.x, 1);
    EXPECT_EQ(box_->pos.z, 3);

    const struct {
        const char* path;
        double expected;
    } gets[] = {{"Pos.x", 1}, {"Pos.z", 3}, {"Colour.r", 0.1}, {"Colour.a", 0.4}, {"Points.1.y", 5}};
    for (auto& g : gets) {
        double v = -1;
        KxTagDescr info{};
        EXPECT_EQ(get(g.path, &v, &info), self()) << g.path;
        EXPECT_EQ(v, g.expected) << g.path;
        EXPECT_EQ(info.type, KxTID_FLOAT) << "a channel is delivered as a double";
    }
    double v = 0;
    EXPECT_EQ(get("Colour.w", &v), 0) << "a vector channel on a colour";
    EXPECT_EQ(get("Pos.a", &v), 0);
}

TEST_F(AttrPath, ArrayElementsAreReadAndWrittenInPlace) {
    double v = 0;
    EXPECT_EQ(get("Values.2", &v), self());
    EXPECT_EQ(v, 12);
    double n = 99;
    EXPECT_EQ(set("Values.0", &n), self());
    EXPECT_EQ(box_->values[0], 99);
    double z = -4;
    EXPECT_EQ(set("Points.1.z", &z), self());
    EXPECT_EQ(box_->points[1].z, -4);
    EXPECT_EQ(box_->points[1].x, 4);
    KxVECTOR p{};
    EXPECT_EQ(get("Points.1", &p), self());
    EXPECT_EQ(p.y, 5);
    // The element number equal to the count, and numbers that are no numbers.
    for (const char* bad :
         {"Values.3", "Values.-1", "Values.x", "Values", "Values.99999999999", "Points.2.x"})
        EXPECT_EQ(get(bad, &v), 0) << bad;
}

TEST_F(AttrPath, ElementSmallerThanItsTypeIsRefused) {
    KxVECTOR p{};
    ReportCapture capture;
    EXPECT_EQ(get("Narrow.0", &p), 0);
    EXPECT_NE(capture.text().find("Array element of 8 bytes cannot hold type 10"), std::string::npos);
}

TEST_F(AttrPath, IndexedAttributesTakeTheIndexFromThePathOrTheDescriptor) {
    int32_t v = 5;
    EXPECT_EQ(set("Cell.1", &v), self());
    EXPECT_EQ(box_->cells[1], 5);
    v = 6;
    EXPECT_EQ(set("Third", &v), self());
    EXPECT_EQ(box_->cells[2], 6);
    int32_t got = 0;
    EXPECT_EQ(get("Cell.2", &got), self());
    EXPECT_EQ(got, 6);
    EXPECT_EQ(get("Cell.9", &got), 0) << "the class refuses the index";
    EXPECT_EQ(get("Cell", &got), 0) << "no index part";
}

TEST_F(AttrPath, ObjectListSelectsAChildByNameAndContinuesInIt) {
    void* a = KxObjectCreate(pathBoxId, KxRA_Name, "a", KxRA_List, &box_->kids, KxTAG_END);
    void* b = KxObjectCreate(pathBoxId, KxRA_Name, "b", KxRA_List, &box_->kids, KxTAG_END);
    boxOf(KxClassFind(pathBoxId), b)->count = 22;
    int32_t v = 0;
    EXPECT_EQ(get("Kids.b.Count", &v), reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(v, 22);
    int32_t n = 8;
    EXPECT_EQ(set("Kids.a.Count", &n), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(boxOf(KxClassFind(pathBoxId), a)->count, 8);
    EXPECT_EQ(get("Kids.B.Count", &v), 0) << "names match exactly";
    EXPECT_EQ(get("Kids.zz.Count", &v), 0);
    EXPECT_EQ(get("Kids", &v), 0) << "the list needs a name";
    void* found = nullptr;
    KxTagDescr info{};
    EXPECT_EQ(get("Kids.a", &found, &info), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(found, a);
    EXPECT_EQ(info.type, KxTID_OBJECTLIST);
}

TEST_F(AttrPath, PathEndingAtAnObjectDeliversIt) {
    void* child = KxObjectCreate(pathBoxId, KxRA_Name, "c", KxTAG_END);
    box_->child = child;
    void* got = nullptr;
    EXPECT_EQ(get("Child", &got), reinterpret_cast<intptr_t>(child));
    EXPECT_EQ(got, child);
    int32_t n = 3;
    EXPECT_EQ(set("Child", &n), self()) << "a set that ends at an object changes nothing";
    EXPECT_EQ(set("Child.Count", &n), reinterpret_cast<intptr_t>(child));
    EXPECT_EQ(boxOf(KxClassFind(pathBoxId), child)->count, 3);
    box_->child = nullptr;
    EXPECT_EQ(get("Child.Count", &n), 0) << "no object to continue in";
    KxObjectDelete(child);
}

TEST_F(AttrPath, FurtherPartAfterAScalarIsIgnored) {
    box_->count = 17;
    int32_t v = 0;
    KxTagDescr info{};
    EXPECT_EQ(get("Count.x", &v, &info), self());
    EXPECT_EQ(v, 17);
    EXPECT_EQ(info.type, KxTID_INT);
    EXPECT_EQ(info.tag, KxPBA_Count);
    int32_t n = 1;
    EXPECT_EQ(set("Count.x", &n), self());
    EXPECT_EQ(box_->count, 17) << "nothing changed";
}

TEST_F(AttrPath, UnsupportedTypesAreReported) {
    const struct {
        const char* path;
        bool set;
        const char* text;
    } cases[] = {{"Mode", true, "Not supported type 7"},
                 {"Frame.x", true, "Axis/coordsys not implemented yet"},
                 {"Frame.x", false, "Axis/coordsys not implemented yet"}};
    for (auto& c : cases) {
        double buf[16] = {};
        ReportCapture capture;
        EXPECT_EQ(c.set ? set(c.path, buf) : get(c.path, buf), 0) << c.path;
        EXPECT_NE(capture.text().find(c.text), std::string::npos) << c.path;
    }
}

TEST_F(AttrPath, UnknownNamesAndEmptyPartsGiveNull) {
    int32_t v = 0;
    for (const char* bad : {"", "Nope", ".Count", "count"})
        EXPECT_EQ(get(bad, &v), 0) << bad;
    EXPECT_EQ(KxSendMsgA3(obj_, KxRM_GETPUBATTR, 0, 0, &v), 0) << "no path";
}

TEST_F(AttrPath, ParseNextSplitsAtDots) {
    char path[] = "Kids.a..x";
    char* cursor = path;
    char part[16];
    int32_t last = -1;
    const struct {
        const char* text;
        int32_t last;
    } expected[] = {{"Kids", 0}, {"a", 0}, {"", 0}, {"x", 1}};
    for (auto& e : expected) {
        EXPECT_EQ(KxParseNext(&cursor, part, &last), int32_t(strlen(e.text)));
        EXPECT_STREQ(part, e.text);
        EXPECT_EQ(last, e.last);
    }
}
