// A time-tagged object with a double, a vector and a per-point attribute, recorded through its own
// messages into the library's constraint classes and evaluated between the keys.
#include <cstring>

#include "keyfr_fixture.h"

namespace kfrtest {
namespace {

constexpr uint32_t recObjClass = 900840;
constexpr uint32_t roD = 900840500;     // double
constexpr uint32_t roV = 900840501;     // vector
constexpr uint32_t roP = 900840502;     // one double per point
constexpr uint32_t roCount = 900840503; // the point count

struct RecObjData {
    double d;
    double v[3];
    double p[3];
};

RecObjData* recObjData(void* o) {
    return static_cast<RecObjData*>(KxInstData(KxClassFind(recObjClass), o));
}

bool recObjDescr(uint32_t tag, KxTagDescr* out) {
    memset(out, 0, sizeof(*out));
    out->tag = tag;
    out->index = -1;
    switch (tag) {
    case roD: out->type = 2; out->flags = 0x2; return true;
    case roV: out->type = 10; out->flags = 0x2; return true;
    case roP:
        out->type = 2;
        out->flags = 0x2 | KxTDF_ARRAY | 0x200;
        out->countTag = roCount;
        return true;
    case roCount: out->type = 1; return true;
    default: return false;
    }
}

int64_t recObjDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* u = static_cast<RecObjData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_FINDTAGDESCR:
        if (args && recObjDescr(uint32_t(p1), static_cast<KxTagDescr*>(args))) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: {
        bool set = method == KxRM_SET;
        auto* cursor = static_cast<KxTagItem*>(args);
        int64_t result = 0;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            switch (item->tag) {
            case roD:
                if (set)
                    memcpy(&u->d, a, 8);
                else
                    memcpy(a, &u->d, 8);
                break;
            case roV:
                if (set)
                    memcpy(u->v, a, sizeof u->v);
                else
                    memcpy(a, u->v, sizeof u->v);
                break;
            case roP:
                // The array is handed over by its data pointer.
                if (set) {
                    if (a != u->p) memcpy(u->p, a, sizeof u->p);
                } else {
                    *static_cast<double**>(a) = u->p;
                }
                break;
            case roCount:
                if (!set) *static_cast<int32_t*>(a) = 3;
                break;
            default:
                if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class KfrRecordTest : public KfrTest {
  protected:
    void SetUp() override {
        KfrTest::SetUp();
        ASSERT_EQ(KxRegisterCurveClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_TTAG, recObjClass, recObjDispatch, int32_t(sizeof(RecObjData)), KxRCA_Name,
                                "recordedprobe", KxTAG_END),
                  nullptr);
        obj_ = KxObjectCreate(recObjClass, KxRA_Name, "recorded", KxTAG_END);
        ASSERT_NE(obj_, nullptr);
        objects_.push_back(obj_);
        u_ = recObjData(obj_);
        put(1.0, {1, 2, 3}, {0, 10, 20});
    }
    void put(double d, std::initializer_list<double> v, std::initializer_list<double> p) {
        u_->d = d;
        std::copy(v.begin(), v.end(), u_->v);
        std::copy(p.begin(), p.end(), u_->p);
    }
    void at(double t) { KxSendMsgA3(obj_, KxTTM_TIME, 0, 0, &t); }
    void record(bool on) { KxSendMsgA3(obj_, KxTTM_ANIMRECORD, 0, 0, KxArgWord(on ? 1 : 0)); }
    // What an editor does around a change: prepares the attribute, changes it, reports the change.
    int64_t change(uint32_t tag, void (*edit)(RecObjData*)) {
        if (!KxSendMsgA3(obj_, KxTTM_PREPANIMATEDTAG, 0, 0, KxArgWord(tag))) return -1;
        edit(u_);
        return KxSendMsgA3(obj_, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
    }
    void evaluate(double t) {
        at(t);
        ASSERT_EQ(KxSendMsgA3(obj_, KxTTM_RECONSTRUCTOPTIMIZED, 0, 0, KxArgWord(1)), 1);
    }
    void* keyframer() { return reinterpret_cast<void*>(KxSendMsgA3(obj_, KxTTM_ISANIMATED, 0, 0, nullptr)); }
    void* obj_ = nullptr;
    RecObjData* u_ = nullptr;
};

TEST_F(KfrRecordTest, AttributesKeyedAtTwoTimesEvaluateBetweenThem) {
    record(true);
    at(0.0);
    for (uint32_t tag : {roD, roV, roP})
        ASSERT_NE(KxSendMsg2(obj_, KxTTM_ANIMATETAG, 0, KxTTA_AniTag, tag, KxTAG_END), 0) << tag;
    at(1.0);
    EXPECT_EQ(change(roD, [](RecObjData* u) { u->d = 3.0; }), 1);
    EXPECT_EQ(change(roV, [](RecObjData* u) {
                  u->v[0] = 3;
                  u->v[1] = 6;
                  u->v[2] = 9;
              }),
              1);
    EXPECT_EQ(change(roP, [](RecObjData* u) {
                  u->p[0] = 10;
                  u->p[1] = 30;
                  u->p[2] = 50;
              }),
              1);
    put(-1, {-1, -1, -1}, {-1, -1, -1});
    struct Case {
        double t, d, v[3], p[3];
    } cases[] = {
        {0.0, 1.0, {1, 2, 3}, {0, 10, 20}},
        {1.0, 3.0, {3, 6, 9}, {10, 30, 50}},
        {0.5, 2.0, {2, 4, 6}, {5, 20, 35}},
    };
    for (const Case& c : cases) {
        evaluate(c.t);
        EXPECT_NEAR(u_->d, c.d, 1e-9) << c.t;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(u_->v[k], c.v[k], 1e-9) << c.t << " vector " << k;
            EXPECT_NEAR(u_->p[k], c.p[k], 1e-9) << c.t << " point " << k;
        }
    }
}

// Changed while recording is off, an animated attribute gets a pose layer holding the offset; at weight
// 0.5 half of it is added to what the layers below give.
TEST_F(KfrRecordTest, PoseLayerAtHalfWeightAddsHalfItsOffset) {
    record(true);
    at(0.0);
    ASSERT_NE(KxSendMsg2(obj_, KxTTM_ANIMATETAG, 0, KxTTA_AniTag, roD, KxTAG_END), 0);
    at(1.0);
    ASSERT_EQ(change(roD, [](RecObjData* u) { u->d = 3.0; }), 1);
    record(false);
    at(0.5);
    EXPECT_EQ(change(roD, [](RecObjData* u) { u->d = 2.0 + 4.0; }), 0);
    void* kf = keyframer();
    ASSERT_NE(kf, nullptr);
    int32_t active = -1;
    KxGetAttrs(kf, KxCHRYA_Active, &active, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(kf, KxCHRYM_GETCLID, 0, 0, KxArgWord(active)), KxCLID_ACTRANSL);
    struct Case {
        double weight, t, d;
    } cases[] = {
        {1.0, 0.5, 6.0},
        {0.5, 0.5, 4.0},
        {0.5, 0.0, 3.0},
        {0.0, 1.0, 3.0},
    };
    for (const Case& c : cases) {
        double w = c.weight;
        KxSendMsgA3(kf, KxCHRYM_SETWEIGHT, active, 0, &w);
        evaluate(c.t);
        EXPECT_NEAR(u_->d, c.d, 1e-9) << "weight " << c.weight << " at " << c.t;
    }
}

} // namespace
} // namespace kfrtest
