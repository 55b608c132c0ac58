// Recording: changes and keys handed to the keyframer, and the curve of an array attribute's selected point.
#include <cstring>
#include <vector>

#include "kxkeyfr2int.h"
#include "ttag_fixture.h"

namespace ttagtest {
namespace {
KxMsgArgs recWord(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}

constexpr uint32_t recUserClass = 900820;
constexpr uint32_t recKeyframerClass = 900821;
constexpr uint32_t recD = 900820500;     // animatable double
constexpr uint32_t recPlain = 900820501; // double, not animatable
constexpr uint32_t recArr = 900820502;   // animatable array of doubles
constexpr uint32_t recCount = 900820503; // its count
constexpr uint32_t recSel = 900820504;   // its selection bytes

struct RecCall {
    uint32_t method;
    int64_t p1, p2;
    double value;
};

struct RecState {
    std::vector<RecCall> calls;
    KxList records;
    bool target = true;
    double d = 2.5;
    double arr[3] = {1, 2, 3};
    uint8_t sel[3] = {0, 1, 0};
};
RecState& rec() {
    static RecState s;
    return s;
}

int64_t recUserDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_FINDTAGDESCR:
    case KxRM_FINDINDEXEDTAGDESCR: {
        auto* out = static_cast<KxTagDescr*>(args);
        *out = {};
        out->tag = uint32_t(p1);
        out->type = 2;
        out->index = -1;
        switch (uint32_t(p1)) {
        case recD: out->flags = 0x2; return 1;
        case recPlain: return 1;
        case recArr:
            out->flags = 0x2 | KxTDF_ARRAY;
            out->countTag = recCount;
            out->selTag = recSel;
            return 1;
        case recCount:
        case recSel: return 1;
        default: return KxInheritA3(cl, obj, method, p1, p2, args);
        }
    }
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        int64_t result = 0;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            switch (item->tag) {
            case recD:
            case recPlain: memcpy(a, &rec().d, 8); break;
            case recArr: *static_cast<void**>(a) = rec().arr; break;
            case recCount: *static_cast<int32_t*>(a) = 3; break;
            case recSel: *static_cast<uint8_t**>(a) = rec().sel; break;
            default:
                if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    case KxTTM_ISANIMTARGET: return rec().target ? 1 : 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Notes what the object sends its keyframer.
int64_t recKeyframerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxKFRMM_TAGCHANGED:
    case KxKFRMM_NEWKEY:
        rec().calls.push_back({method, p1, p2, args ? *static_cast<const double*>(args) : 0.0});
        return 1;
    case KxKFRMM_GETCURVE:
        rec().calls.push_back({method, p1, p2, 0});
        return 77;
    case KxRM_GET:
        if (auto* t = KxTagFind(KxKFRMA_AnimatedAttrs, static_cast<KxTagItem*>(args))) {
            *reinterpret_cast<KxList**>(t->value) = &rec().records;
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class TTagRec : public TTagTest {
  protected:
    void SetUp() override {
        TTagTest::SetUp();
        rec().calls.clear();
        rec().target = true;
        rec().sel[0] = 0;
        rec().sel[1] = 1;
        rec().sel[2] = 0;
        KxNewList(&rec().records);
        ASSERT_NE(KxClassCreate(KxCLID_TTAG, recUserClass, recUserDispatch, 0, KxRCA_Name, "recuser", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, recKeyframerClass, recKeyframerDispatch, 0, KxRCA_Name, "reckfr",
                                KxTAG_END),
                  nullptr);
        obj_ = KxObjectCreate(recUserClass, KxTAG_END);
        ASSERT_NE(obj_, nullptr);
        kf_ = KxObjectCreate(recKeyframerClass, KxTAG_END);
        ASSERT_NE(kf_, nullptr);
        KxSendMsgA3(kf_, KxRM_REF, 0, 0, nullptr);
        KxSetAttrs(obj_, KxTTA_Keyframer, kf_, KxTAG_END);
    }
    void TearDown() override {
        KxObjectDelete(obj_);
        KxSendMsgA3(kf_, KxRM_UNREF, 0, 0, nullptr);
        TTagTest::TearDown();
    }
    int32_t calls(uint32_t method) const {
        int32_t n = 0;
        for (const RecCall& c : rec().calls)
            n += c.method == method;
        return n;
    }
    void* obj_ = nullptr;
    void* kf_ = nullptr;
};

TEST_F(TTagRec, RecordedChangesReachTheKeyframer) {
    struct Case {
        int32_t record, ifTarget, target;
        uint32_t tag;
        int64_t answer;
        int32_t sent;
    } cases[] = {
        {1, 0, 1, recD, 1, 1},     // recording: passed on, 1
        {1, 1, 0, recD, 0, 0},     // not a target: nothing
        {1, 0, 1, recPlain, 0, 0}, // not animatable
        {0, 0, 1, recD, 0, 1},     // recording off with a keyframer: passed on, 0
    };
    for (const Case& c : cases) {
        rec().calls.clear();
        rec().target = c.target != 0;
        KxSetAttrs(obj_, KxTTA_AnimRecord, c.record, KxTTA_AnimIfTarget, c.ifTarget, KxTAG_END);
        EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, recWord(c.tag)), c.answer);
        ASSERT_EQ(calls(KxKFRMM_TAGCHANGED), c.sent);
        if (c.sent) {
            EXPECT_EQ(rec().calls[0].p1, int64_t(c.tag));
            EXPECT_EQ(rec().calls[0].p2, -1);
            EXPECT_EQ(rec().calls[0].value, 2.5);
        }
    }
}

TEST_F(TTagRec, AddKeyframeForEveryAnimatedAttribute) {
    KxKeyframeTagRecord records[3] = {};
    for (auto& r : records) {
        r.tag = recD;
        r.index = -1;
        KxAddTail(&rec().records, &r);
    }
    seen().probeMethods.clear();
    EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_ADDKEYFRAME, 0, 0, nullptr), 1);
    EXPECT_EQ(calls(KxKFRMM_NEWKEY), 3);
    KxSetAttrs(obj_, KxTTA_AnimDisabled, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_ADDKEYFRAME, recD, 0, recWord(-1)), 0);
    EXPECT_EQ(calls(KxKFRMM_NEWKEY), 3);
}

TEST_F(TTagRec, CurveOfTheSingleSelectedPoint) {
    struct Case {
        uint8_t sel[3];
        int64_t curve;
        int64_t point;
    } cases[] = {{{0, 1, 0}, 77, 1}, {{0, 1, 1}, 0, -1}, {{0, 0, 0}, 0, -1}, {{1, 0, 0}, 77, 0}};
    for (const Case& c : cases) {
        memcpy(rec().sel, c.sel, 3);
        rec().calls.clear();
        EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_GETANIMATIONCURVE, recArr, 0, recWord(-1)), c.curve);
        if (c.curve) {
            ASSERT_EQ(calls(KxKFRMM_GETCURVE), 1);
            EXPECT_EQ(rec().calls[0].p1, c.point);
            EXPECT_EQ(rec().calls[0].p2, int64_t(recArr));
        } else {
            EXPECT_EQ(calls(KxKFRMM_GETCURVE), 0);
        }
    }
    // A plain attribute has point 0.
    rec().calls.clear();
    EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_GETANIMATIONCURVE, recD, 0, recWord(-1)), 77);
    EXPECT_EQ(rec().calls[0].p1, 0);
}
} // namespace
} // namespace ttagtest
