// The curve class: registration, attributes, creation, copy, notifications and the stored form.
#include <sstream>

#include "curve_fixture.h"
#include "kx/kxiff.h"

namespace {

using CurveClass = CurveTest;

constexpr uint32_t companionClass = 900491;
constexpr uint32_t prepareMth = 900491000, alsoMth = 900491001;

struct CompanionCall {
    uint32_t method;
    std::vector<uint32_t> tags;
};
std::vector<CompanionCall> companionCalls;

int64_t companionDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != prepareMth && method != alsoMth) return KxInheritA3(cl, obj, method, p1, p2, args);
    CompanionCall call{method, {}};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        call.tags.push_back(item->tag);
    companionCalls.push_back(call);
    return 1;
}

std::string classLine(uint32_t clid) {
    char* name = nullptr;
    int32_t super = 0, size = 0, version = 0;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_InstanceSize, &size,
                    KxRCA_Version, &version, KxTAG_END);
    std::ostringstream out;
    out << clid << " " << (name ? name : "?") << " super " << super << " size " << size << " version "
        << version;
    return out.str();
}

// Id drift or a changed record shows up here as a diff.
TEST_F(CurveClass, RegisteredClassesMatchTheGoldenTable) {
    std::string dump = classLine(KxCLID_CURVE) + "\n" + classLine(KxCLID_KNOT) + "\n";
    EXPECT_EQ(dump, "49 kxcurve super 6 size 848 version 8\n"
                    "115 kxknot super 6 size 96 version 0\n");
    EXPECT_EQ(KxRegisterCurveClass(app_), 1); // again: answers at once
    EXPECT_EQ(KxRegisterKnotClass(app_), 1);
}

TEST_F(CurveClass, CreationSpreadsPointsOverTheGivenRange) {
    double lo = 0, hi = 10;
    void* c = curve(KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi);
    auto pts = pointsOf(c, 0);
    ASSERT_EQ(pts.size(), 3u);
    const double xs[] = {0, 5, 10}, ys[] = {0, 50, 100};
    for (int i = 0; i < 3; i++) {
        EXPECT_DOUBLE_EQ(pts[i].x, xs[i]);
        EXPECT_DOUBLE_EQ(pts[i].y, ys[i]);
    }
    void* one = curve(KxCURVA_NumPoints, 1);
    EXPECT_EQ(pointsOf(one, 0).size(), 1u);
    EXPECT_DOUBLE_EQ(pointsOf(one, 0)[0].x, 0);
}

TEST_F(CurveClass, MaxXNotAboveMinXBecomesMinXPlusOne) {
    void* c = curve();
    double v = -5;
    KxSetAttrs(c, KxCURVA_MaxX, &v, KxTAG_END);
    EXPECT_DOUBLE_EQ(doubleAttr(c, KxCURVA_MaxX), 1);
    auto pts = pointsOf(c, 0);
    EXPECT_DOUBLE_EQ(pts[1].x, 0.5);
    EXPECT_DOUBLE_EQ(pts[2].x, 1);
    EXPECT_DOUBLE_EQ(pts[2].y, 100);
}

TEST_F(CurveClass, MissingSubCurvesAreIgnoredAndReadAsNull) {
    void* c = curve();
    KxList other;
    KxNewList(&other);
    KxSetAttrs(c, KxCURVA_Points1, &other, KxTAG_END);
    KxList* list = reinterpret_cast<KxList*>(1);
    KxGetAttrs(c, KxCURVA_Points1, &list, KxTAG_END);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(intAttr(c, KxCURVA_PointCount1), 0);
    EXPECT_EQ(intAttr(c, KxCURVA_PointCount0), 3);
}

struct CountCase {
    int32_t created;
    int32_t set;
    int32_t expectCreated;
    int32_t expectSet;
};

// The slot arrays hold twelve sub-curves: counts are kept to 1..12.
TEST_F(CurveClass, SubCurveCountIsKeptToTwelve) {
    const CountCase cases[] = {{1, 3, 1, 3}, {20, 40, 12, 12}, {-3, 0, 1, 1}, {5, -2, 5, 5}, {3, 1, 3, 1}};
    for (const auto& k : cases) {
        void* c = curve(KxCURVA_NCurves, k.created);
        EXPECT_EQ(intAttr(c, KxCURVA_NCurves), k.expectCreated) << k.created;
        KxSetAttrs(c, KxCURVA_NCurves, k.set, KxTAG_END);
        EXPECT_EQ(intAttr(c, KxCURVA_NCurves), k.expectSet) << k.set;
        double v[12] = {};
        KxSendMsgA3(c, KxCURVM_TRANSFORM_CSYS, 0, 0, v); // every slot in use is valid
    }
}

TEST_F(CurveClass, RaisingTheCountAddsDiagonalSubCurves) {
    void* c = curveWith(KxCURVTYPE_POLYLINE, {{{0, 7}, {3, 9}}});
    double lo = 0, hi = 10;
    KxSetAttrs(c, KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi, KxCURVA_MinY, &lo, KxCURVA_MaxY, &hi, KxTAG_END);
    KxSetAttrs(c, KxCURVA_NCurves, 3, KxTAG_END);
    EXPECT_EQ(pointsOf(c, 0).size(), 2u);
    for (int s = 1; s < 3; s++) {
        auto pts = pointsOf(c, s);
        ASSERT_EQ(pts.size(), 3u);
        EXPECT_DOUBLE_EQ(pts[1].x, 5);
        EXPECT_DOUBLE_EQ(pts[1].y, 5);
    }
}

TEST_F(CurveClass, AngleTypeSurvivesTheRotationFlag) {
    void* c = curve();
    KxSetAttrs(c, KxCURVA_AngleType, KxCURVANG_HPT, KxTAG_END);
    KxSetAttrs(c, KxCURVA_IsQuaternion, 1, KxTAG_END);
    EXPECT_EQ(intAttr(c, KxCURVA_AngleType), KxCURVANG_HPT);
    void* d = curve(KxCURVA_IsQuaternion, 1);
    EXPECT_EQ(intAttr(d, KxCURVA_AngleType), KxCURVANG_HPB);
    EXPECT_EQ(intAttr(d, KxCURVA_IsQuaternion), 1);
    KxSetAttrs(d, KxCURVA_AdvancedEditing, 1, KxTAG_END);
    EXPECT_EQ(intAttr(d, KxCURVA_AdvancedEditing), 2);
}

TEST_F(CurveClass, CompanionHearsBeforeAndAfterChanges) {
    KxClassCreate(KxCLID_ROOT, companionClass, companionDispatch, 0, KxRCA_Name, "curvecompanion",
                  KxRCA_Generation, 1, KxTAG_END);
    void* companion = KxObjectCreate(companionClass, KxTAG_END);
    objects_.push_back(companion);
    void* c = curve(KxCURVA_AlsoChangesObj, companion, KxCURVA_AlsoChangesMth, alsoMth,
                    KxCURVA_PrepareChangesMth, prepareMth);
    companionCalls.clear();
    KxSetAttrs(c, KxCURVA_NumPoints, 5, KxTAG_END);
    ASSERT_EQ(companionCalls.size(), 3u);
    EXPECT_EQ(companionCalls[0].method, prepareMth);
    EXPECT_EQ(companionCalls[0].tags, std::vector<uint32_t>{KxCURVA_NumPoints});
    EXPECT_EQ(companionCalls[1].method, alsoMth); // the notice
    EXPECT_EQ(companionCalls[2].method, alsoMth); // the whole set
    companionCalls.clear();
    double x = 50, dx = 10;
    KxSendMsgA3(c, KxCURVM_SELECTBYX, 0, 0, &x);
    companionCalls.clear();
    KxSendMsgA3(c, KxCURVM_TRANSLATESELECTEDX, 0, 0, &dx);
    ASSERT_GE(companionCalls.size(), 2u);
    EXPECT_EQ(companionCalls[0].method, prepareMth);
    EXPECT_EQ(companionCalls[0].tags.size(), 4u);
    EXPECT_EQ(companionCalls.back().method, alsoMth);
}

constexpr uint32_t listenerClass = 900492;
std::vector<uint32_t> heardTags;

int64_t listenerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_UPDATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    heardTags.push_back(uint32_t(reinterpret_cast<uintptr_t>(args)));
    return 1;
}

// Widening announces each bound that moved, in the order MinY, MaxY, MinX, MaxX.
TEST_F(CurveClass, DependentsHearWidenedBoundsInOrder) {
    KxClassCreate(KxCLID_ROOT, listenerClass, listenerDispatch, 0, KxRCA_Name, "curvelistener",
                  KxRCA_Generation, 1, KxTAG_END);
    void* listener = KxObjectCreate(listenerClass, KxTAG_END);
    void* c = curve();
    ASSERT_NE(KxSendMsgA3(c, KxMM_ADDDEPENDENT, KxDEPF_DIRECT | KxDEPF_NOREF, 0, listener), 0);
    heardTags.clear();
    double xs[1] = {-10}, ys[1] = {150};
    KxSendMsgA3(c, KxCURVM_ADDPOINT, 2, reinterpret_cast<intptr_t>(xs), ys);
    EXPECT_EQ(heardTags, (std::vector<uint32_t>{KxCURVA_Points, KxCURVA_MaxY, KxCURVA_MinX}));
    KxSendMsgA3(c, KxMM_REMOVEDEPENDENT, 0, 0, listener);
    KxObjectDelete(listener);
}

TEST_F(CurveClass, PointGeometryRejectsOtherTags) {
    void* c = curve();
    KxList list;
    KxNewList(&list);
    KxCurvePoint p{};
    p.x = 3;
    p.y = 4;
    p.weight = 1;
    KxAddTail(&list, &p);
    KxTagItem tags[] = {
        {KxCURVA_Type, 0, 1}, {KxCURVA_Points, 0, reinterpret_cast<intptr_t>(&list)}, {0, 0, 0}};
    ReportCapture cap;
    EXPECT_EQ(KxSendMsgA3(c, KxCURVM_SETPOINTGEOMETRY, 0, 0, tags), reinterpret_cast<intptr_t>(c));
    EXPECT_NE(cap.text().find("invalid tag"), std::string::npos);
    EXPECT_EQ(intAttr(c, KxCURVA_Type), KxCURVTYPE_PNURBS);
    ASSERT_EQ(pointsOf(c, 0).size(), 1u);
    EXPECT_DOUBLE_EQ(pointsOf(c, 0)[0].y, 4);
}

TEST_F(CurveClass, CopyOwnsItsPointsAndEvaluatesAlike) {
    void* c = curveWith(KxCURVTYPE_PNURBS, {{{0, 0}, {10, 30, 1}, {20, 5}}});
    pointAt(c, 0, 1)->selected = 1;
    const double before = eval(c, 7);
    auto* copy = reinterpret_cast<void*>(KxSendMsgA3(c, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    objects_.push_back(copy);
    EXPECT_NE(points(copy, 0), points(c, 0));
    EXPECT_EQ(pointAt(copy, 0, 1)->kind, KxCURVPT_SHARP);
    EXPECT_EQ(pointAt(copy, 0, 1)->selected, 1);
    pointAt(c, 0, 1)->y = 99;
    KxSendMsgA3(c, KxCURVM_SHAPECHANGED, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(eval(copy, 7), before);
}

// ---- stored form ----

void writeCurve(void* c, void* file) {
    ASSERT_EQ(KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, file, KxTAG_END), 1);
}

TEST_F(CurveClass, StoredFormRoundTrip) {
    void* c = curveWith(KxCURVTYPE_BEZIER, {{{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {{5, 6, 1}}}, KxCURVEXT_REPEAT);
    pointAt(c, 0, 3)->kind = KxCURVPT_SHARP;
    pointAt(c, 0, 2)->selected = 1;
    KxSetAttrs(c, KxCURVA_IsQuaternion, 1, KxCURVA_AngleType, KxCURVANG_HPT, KxCURVA_AdvancedEditing, 1,
               KxTAG_END);
    CurveMemFile state;
    void* f = memFile(&state);
    writeCurve(c, f);
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    ASSERT_NE(back, nullptr);
    objects_.push_back(back);
    EXPECT_EQ(state.pos, state.bytes.size());
    EXPECT_EQ(intAttr(back, KxCURVA_NCurves), 2);
    EXPECT_EQ(intAttr(back, KxCURVA_Type), KxCURVTYPE_BEZIER);
    EXPECT_EQ(intAttr(back, KxCURVA_Extrapolation), KxCURVEXT_REPEAT);
    EXPECT_EQ(intAttr(back, KxCURVA_AngleType), KxCURVANG_HPT);
    EXPECT_EQ(intAttr(back, KxCURVA_IsQuaternion), 1);
    EXPECT_EQ(intAttr(back, KxCURVA_AdvancedEditing), 2);
    EXPECT_DOUBLE_EQ(doubleAttr(back, KxCURVA_MaxX), 1000);
    for (int s = 0; s < 2; s++) {
        auto a = pointsOf(c, s), b = pointsOf(back, s);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++) {
            EXPECT_DOUBLE_EQ(a[i].x, b[i].x);
            EXPECT_DOUBLE_EQ(a[i].y, b[i].y);
            EXPECT_EQ(a[i].kind, b[i].kind);
        }
    }
    EXPECT_EQ(pointAt(back, 0, 2)->selected, 0);
}

// An old record: class header with version v, then the curve's fields as that version wrote them.
struct OldRecord {
    std::vector<uint8_t> bytes;
    template <class T> void put(T v) {
        auto* b = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    OldRecord(int16_t version, int16_t ncurves) {
        put<int32_t>(KxCLID_CURVE);
        put<int32_t>(KxCLID_CURVE);
        put<int16_t>(version);
        put<int32_t>(KxCLID_MODEL);
        put<int16_t>(0);
        put<int32_t>(0);
        put<int16_t>(0);
        put<uint8_t>(0); // no name
        for (double r : {10.0, 0.0, 20.0, 0.0})
            put(r);
        put<int16_t>(3);
        put<int16_t>(ncurves);
    }
    void point(double x, double y) {
        put<int16_t>(1);
        put(x);
        put(y);
        put(1.0);
    }
    void end() { put<int16_t>(0); }
};

TEST_F(CurveClass, VersionZeroRecordKeepsTheFirstOfThreeBlocks) {
    OldRecord r(0, 1);
    r.point(1, 2);
    r.point(3, 4);
    r.end();
    r.point(5, 6);
    r.end();
    r.end();
    CurveMemFile state;
    state.bytes = r.bytes;
    void* f = memFile(&state);
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    ASSERT_NE(back, nullptr);
    objects_.push_back(back);
    EXPECT_EQ(state.pos, state.bytes.size());
    auto pts = pointsOf(back, 0);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_DOUBLE_EQ(pts[1].x, 3);
    EXPECT_DOUBLE_EQ(pts[1].y, 4);
    EXPECT_DOUBLE_EQ(doubleAttr(back, KxCURVA_MaxX), 10);
    // Versions up to 2 take a PNURBS type as a rotation NURBS curve.
    EXPECT_EQ(intAttr(back, KxCURVA_Type), KxCURVTYPE_NURBS);
    EXPECT_EQ(intAttr(back, KxCURVA_IsQuaternion), 1);
}

TEST_F(CurveClass, VersionFourRecordReadsTypeAndRotationWord) {
    OldRecord r(4, 1);
    r.point(1, 2);
    r.end();
    r.put<int16_t>(KxCURVTYPE_POLYLINE);
    r.put<int16_t>(1);
    CurveMemFile state;
    state.bytes = r.bytes;
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, memFile(&state), KxTAG_END);
    ASSERT_NE(back, nullptr);
    objects_.push_back(back);
    EXPECT_EQ(intAttr(back, KxCURVA_Type), KxCURVTYPE_POLYLINE);
    EXPECT_EQ(intAttr(back, KxCURVA_IsQuaternion), 1);
    EXPECT_EQ(intAttr(back, KxCURVA_AngleType), KxCURVANG_HPB);
}

// A stored count outside 1..12 is refused before anything is allocated or read for it.
TEST_F(CurveClass, DamagedSubCurveCountIsRefused) {
    for (int16_t count : {0, 13, -1, 32767}) {
        OldRecord r(8, count);
        r.end();
        CurveMemFile state;
        state.bytes = r.bytes;
        ReportCapture cap;
        EXPECT_EQ(KxObjectLoad(nullptr, KxRA_FileObject, memFile(&state), KxTAG_END), nullptr) << count;
        EXPECT_NE(cap.text().find("sub-curve count"), std::string::npos);
    }
}

TEST_F(CurveClass, TruncatedRecordFails) {
    void* c = curve();
    CurveMemFile state;
    writeCurve(c, memFile(&state));
    for (size_t cut : {size_t(40), state.bytes.size() - 1}) {
        CurveMemFile part;
        part.bytes.assign(state.bytes.begin(), state.bytes.begin() + cut);
        EXPECT_EQ(KxObjectLoad(nullptr, KxRA_FileObject, memFile(&part), KxTAG_END), nullptr) << cut;
    }
    CurveMemFile failing;
    failing.failAfter = 20;
    EXPECT_EQ(KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, memFile(&failing), KxTAG_END), 0);
}

} // namespace
