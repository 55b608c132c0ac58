// Fixture of the keyframer tests: a user class with a double, an integer and an indexed double, and two
// test constraint classes (one adds its value times its weight, one assigns it) that record what they get.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kxkeyfr2int.h"
#include "ttag_fixture.h"

namespace kfrtest {

constexpr uint32_t userClass = 900810;
constexpr uint32_t addClass = 900811;
constexpr uint32_t assignClass = 900812;

constexpr uint32_t tD = 900810500; // double: set by address, get into a double
constexpr uint32_t tI = 900810501; // int32: set by value
constexpr uint32_t tX = 900810502; // indexed double, 4 elements
constexpr uint32_t tBig = 900810503; // coordinate system: 12 doubles by address
constexpr uint32_t tY = 900810504;   // indexed double, 1024 elements

struct UserData {
    double d;
    int32_t i;
    double x[4];
    double cs[12];
    double y[1024];
    double w[4]; // choreography weights
    int32_t weightSets;
    int32_t sets;
};

struct AcData {
    double value;
    double lastLocal;
    double lastNewTime;
    const void* lastBase;
    double scaleAnchor;
    double scaleRatio;
    int32_t stores;
    int32_t evaluations;
    int32_t origSets;
    uint8_t lastBytes[128]; // the last stored value, as many bytes as its type has
};

inline UserData* userData(void* o) {
    return static_cast<UserData*>(KxInstData(KxClassFind(userClass), o));
}
inline KxKeyframeData* kfrData(void* o) {
    return static_cast<KxKeyframeData*>(KxInstData(KxClassFind(KxCLID_KEYFRAME2), o));
}
inline AcData* acData(void* o) {
    return static_cast<AcData*>(KxInstData(KxClassFind(addClass), o));
}

inline int64_t userDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    UserData* u = static_cast<UserData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        int64_t result = 0;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            bool set = method == KxRM_SET;
            switch (item->tag) {
            case tD:
                if (set) {
                    u->d = *static_cast<double*>(a);
                    u->sets++;
                } else {
                    memcpy(a, &u->d, 8);
                }
                break;
            case tI:
                if (set) {
                    u->i = int32_t(item->value);
                    u->sets++;
                } else {
                    memcpy(a, &u->i, 4);
                }
                break;
            case tBig:
                if (set)
                    memcpy(u->cs, a, sizeof u->cs);
                else
                    memcpy(a, u->cs, sizeof u->cs);
                break;
            default:
                if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    case KxRM_SETINDEXED:
    case KxRM_GETINDEXED: {
        double* at = nullptr;
        if (uint32_t(p1) == tX && p2 >= 0 && p2 < 4) at = &u->x[p2];
        if (uint32_t(p1) == tY && p2 >= 0 && p2 < 1024) at = &u->y[p2];
        if (uint32_t(p1) == KxTTA_ChoreographyWeight && p2 >= 0 && p2 < 4) {
            at = &u->w[p2];
            if (method == KxRM_SETINDEXED) u->weightSets++;
        }
        if (!at) return p1;
        if (method == KxRM_SETINDEXED)
            *at = *static_cast<double*>(args);
        else
            memcpy(args, at, 8);
        return 0;
    }
    default:
        // Time-tag messages the keyframer sends its user object are not this class's business.
        if (method / 1000 == KxCLID_TTAG) return 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

inline bool acAssigns(void* obj) {
    return KxObjectIsOfKind(obj, assignClass) != 0;
}

inline int64_t acDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) {
        // The assigning class takes value objects, the adding one key frames.
        if (method == KxACONSTRM_MATCHESKIND) return args ? 1 : 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    AcData* a = static_cast<AcData*>(KxInstData(cl, obj));
    int32_t type = 2;
    switch (method) {
    case KxACONSTRM_EVALUATE: {
        if (!args) return 0;
        a->evaluations++;
        double w = 1.0;
        KxGetAttrs(obj, KxACONSTRA_Weight, &w, KxACONSTRA_Type, &type, KxTAG_END);
        if (type == 1) {
            auto* v = static_cast<int32_t*>(args);
            *v = acAssigns(obj) ? int32_t(a->value) : *v + int32_t(a->value * w);
        } else {
            auto* v = static_cast<double*>(args);
            *v = acAssigns(obj) ? a->value : *v + a->value * w;
        }
        return 1;
    }
    case KxACONSTRM_STOREVALUES:
    case KxACONSTRM_STOREVALUESFORCED: {
        a->stores++;
        a->lastBase = reinterpret_cast<const void*>(p2);
        if (p1) a->lastLocal = *reinterpret_cast<double*>(p1);
        if (!args) return 0;
        KxGetAttrs(obj, KxACONSTRA_Type, &type, KxTAG_END);
        memcpy(a->lastBytes, args, size_t(std::min(KxSizeofType(uint32_t(type)), 128)));
        double v = *static_cast<double*>(args);
        double base = p2 ? *reinterpret_cast<double*>(p2) : 0.0;
        a->value = acAssigns(obj) ? v : v - base;
        return 1;
    }
    case KxACONSTRM_SETORIGVAL: a->origSets++; return 0;
    case KxACONSTRM_ISMODIFIER: return acAssigns(obj) ? 0 : 1;
    case KxACASSIGNM_GETVALUES: return reinterpret_cast<intptr_t>(&a->value);
    case KxACONSTRM_NEWTIME:
        if (args) a->lastNewTime = *static_cast<double*>(args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxACONSTRM_SCALETIMEKEYS:
        a->scaleAnchor = *reinterpret_cast<double*>(p1);
        a->scaleRatio = *static_cast<double*>(args);
        return 1;
    case KxRM_WRITE:
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        return KxSendMsgA3(reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)),
                           KxFM_WRITEFLOAT, 0, 0, &a->value);
    case KxRM_READ:
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        return KxSendMsgA3(reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)),
                           KxFM_READFLOAT, 0, 0, &a->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

inline int64_t assignDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj && method == KxACONSTRM_MATCHESKIND) return args ? 0 : 1;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class KfrTest : public ttagtest::TTagTest {
  protected:
    void SetUp() override {
        ttagtest::TTagTest::SetUp();
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, userClass, userDispatch, int32_t(sizeof(UserData)), KxRCA_Name,
                                "kfrtestuser", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ACONSTR, addClass, acDispatch, int32_t(sizeof(AcData)), KxRCA_Name,
                                "kfrtestadd", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(addClass, assignClass, assignDispatch, 0, KxRCA_Name, "kfrtestassign", KxTAG_END), nullptr);
        user_ = KxObjectCreate(userClass, KxTAG_END);
        ASSERT_NE(user_, nullptr);
        kf_ = KxObjectCreate(KxCLID_KEYFRAME2, KxKFRMA_UserObject, user_, KxTAG_END);
        ASSERT_NE(kf_, nullptr);
    }
    void TearDown() override {
        if (kf_) KxObjectDelete(kf_);
        if (user_) KxObjectDelete(user_);
        ttagtest::TTagTest::TearDown();
    }
    // Adds choreographies of the given classes at the end, the first at 0.
    void chors(std::initializer_list<uint32_t> classes) {
        for (uint32_t c : classes) {
            int32_t count = 0;
            KxGetAttrs(kf_, KxCHRYA_Count, &count, KxTAG_END);
            ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, c, count, nullptr), 1);
        }
    }
    KxKeyframeTagRecord* addTag(uint32_t tag, int32_t type, int32_t index = -1, int32_t byValue = 1) {
        return reinterpret_cast<KxKeyframeTagRecord*>(KxSendMsg(kf_, KxKFRMM_ADDTAG, KxKFRMA_Tag, tag, KxKFRMA_Type, type,
                                                 KxKFRMA_Index, index, KxKFRMA_ArraySkip, type == 1 ? 4 : 8,
                                                 KxKFRMA_ByValue, byValue, KxTAG_END));
    }
    void* chorObj(void* record, int32_t c) {
        return reinterpret_cast<void*>(KxSendMsgA3(kf_, KxKFRMM_GETCHOROBJ, reinterpret_cast<intptr_t>(record), 0,
                                                   KxArgWord(c)));
    }
    void* newChorObj(void* record, int32_t c, double value) {
        void* o = reinterpret_cast<void*>(KxSendMsgA3(kf_, KxKFRMM_NEWCHOROBJ, reinterpret_cast<intptr_t>(record), 0,
                                                      KxArgWord(c)));
        if (o) acData(o)->value = value;
        return o;
    }
    int32_t chorIndex(void* o) {
        int32_t c = -1;
        KxGetAttrs(o, KxACONSTRA_ChorIndex, &c, KxTAG_END);
        return c;
    }
    int32_t count() {
        int32_t n = 0;
        KxGetAttrs(kf_, KxCHRYA_Count, &n, KxTAG_END);
        return n;
    }
    int64_t recalc(void* record = nullptr, int32_t top = -1, void* out = nullptr) {
        return KxSendMsgA3(kf_, KxKFRMM_RECALCTAG, reinterpret_cast<intptr_t>(record), top, out);
    }

    void* user_ = nullptr;
    void* kf_ = nullptr;
};

} // namespace kfrtest
