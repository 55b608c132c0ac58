// The skeleton's stored record: the current version field for field, older versions with their
// conversions, and damaged records.
#include <cmath>
#include <cstring>
#include <functional>

#include "file_fixture.h"
#include "kx/kxconstr.h"
#include "kx/kxmath.h"
#include "kx/kxskel.h"
#include "kxskelint.h"

using namespace scenetest;

namespace {

constexpr uint32_t skelLegacyClass = 900942; // a skeleton whose record is written by hand

std::function<bool(void* f)>& skelLegacyWriter() {
    static std::function<bool(void*)> w;
    return w;
}
int32_t& skelLegacyVersion() {
    static int32_t v = KxSKELETON_VERSION;
    return v;
}

int64_t skelLegacyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxRM_WRITE && skelLegacyWriter()) {
        // Before version 9 the record follows the level's section directly.
        KxClass* above = KxClassFind(skelLegacyVersion() >= 9 ? KxCLID_SKELETON : KxCLID_CONSTRUCTOR);
        if (!KxInheritA3(above, obj, KxRM_WRITE, p1, p2, args)) return 0;
        void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
        return skelLegacyWriter()(f) ? 1 : 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

KxSkeletonData* sd(void* s) {
    return static_cast<KxSkeletonData*>(KxInstData(KxClassFind(KxCLID_SKELETON), s));
}

bool wCs(void* f, const KxCOORDSYS& cs) {
    return KxCsWrite(&cs, f) != 0;
}
bool wVec(void* f, KxVECTOR v) {
    return KxVectorWrite(&v, f) != 0;
}

KxCOORDSYS identityAt(double x) {
    return {{x, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

// A record of version v with two joints; declaredJoints and maps override the stored counts, cut
// stops after that many fields.
struct Record {
    int32_t v = KxSKELETON_VERSION;
    int32_t declaredJoints = 2;
    int32_t maps = 1;
    int32_t cut = 1000;
    double angleA = 0.25;
    bool write(void* f) const {
        int32_t n = 0;
        auto step = [&](bool ok) { return ok && ++n < cut; };
        if (!step(wWord(f, declaredJoints)) || !step(wWord(f, 7)) || !step(wWord(f, 0x0100)) ||
            !step(wWord(f, -1)) || !step(wCs(f, identityAt(0))))
            return true;
        for (int32_t j = 0; j < 2; j++) {
            char name[16] = {};
            snprintf(name, sizeof name, "bone%d", j);
            if (!step(KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, name, KxFIA_Size, 16, KxTAG_END) != 0))
                return true;
            if (!step(wCs(f, identityAt(3.0 * j)))) return true;
            double floats[13] = {3, 0.5, 0, 0, angleA, 0, 0, -1, 1, -1, 1, -1, 1};
            for (double x : floats)
                if (!step(wDouble(f, x))) return true;
            if (v >= 1 && !step(wLong(f, 0x1))) return true;
            if (v >= 5 && !step(wLong(f, 0))) return true;
            if (v >= 12 && !step(wDouble(f, 0.7))) return true;
            if (v >= 13 && !step(wDouble(f, 2.5))) return true;
        }
        if (v >= 4 && !step(wDouble(f, 0.5))) return true;
        if (v >= 6 && (!step(wWord(f, 12)) || !step(wWord(f, 3)))) return true;
        if (v >= 7 && !step(wWord(f, 1))) return true;
        if (v >= 9) {
            if (!step(wWord(f, maps))) return true;
            for (int32_t i = 0; i < maps; i++)
                if (!step(wLong(f, 100 + i))) return true;
            if (!step(wWord(f, 1)) || !step(wCs(f, identityAt(0))) || !step(wCs(f, identityAt(3))))
                return true;
        }
        if (v >= 10 && !step(wVec(f, {0.1, 0.2, 0.3}))) return true;
        if (v >= 11 && (!step(wWord(f, 0)) || !step(wWord(f, 2)))) return true;
        if (v >= 13 && (!step(wVec(f, {9, 8, 7})) || !step(wCs(f, identityAt(5))))) return true;
        return true;
    }
};

class SkelFileTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        ASSERT_EQ(KxRegisterSkeletonClass(app_), 1);
        skelLegacyWriter() = nullptr;
        if (!KxClassFind(skelLegacyClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_SKELETON), skelLegacyClass, skelLegacyDispatcher, 0,
                                    KxRCA_Name, "legacyskel", KxTAG_END),
                      nullptr);
        }
    }
    void TearDown() override {
        skelLegacyWriter() = nullptr;
        KxSetClassAttrs(KxCLID_SKELETON, KxRCA_Version, KxSKELETON_VERSION, KxTAG_END);
        FileTest::TearDown();
    }
    // Saves a skeleton whose record r writes, at r's version, and loads it back.
    void* roundTrip(const Record& r) {
        void* s = KxObjectCreate(skelLegacyClass, KxRA_Name, "old", KxTAG_END);
        skelLegacyVersion() = r.v;
        skelLegacyWriter() = [r](void* f) { return r.write(f); };
        KxSetClassAttrs(KxCLID_SKELETON, KxRCA_Version, r.v, KxTAG_END);
        bool saved = save(s);
        KxSetClassAttrs(KxCLID_SKELETON, KxRCA_Version, KxSKELETON_VERSION, KxTAG_END);
        skelLegacyWriter() = nullptr;
        KxObjectDelete(s);
        EXPECT_TRUE(saved);
        return load();
    }
};

} // namespace

TEST_F(SkelFileTest, CurrentVersionReadsBackFieldForField) {
    KxSkeletonJoint js[3] = {};
    for (int32_t i = 0; i < 3; i++) {
        js[i].Space = identityAt(2.0 * i);
        js[i].Length = 2;
        js[i].BendZone = 0.25 * i;
        js[i].RotationStiffness = 0.1;
        js[i].PositionStiffness = 0.2;
        js[i].AngleA = 0.01 * i;
        js[i].MinAngleA = -1;
        js[i].MaxAngleC = 2;
        js[i].JointFlags = KxSKJF_ANCHORED | KxSKJF_ANIMANGLES;
        js[i].Thickness = 0.3 + i;
        js[i].RestLength = 1.5;
        snprintf(js[i].Name, sizeof js[i].Name, "Joint.%d", i);
    }
    void* s = keep(KxObjectCreate(KxCLID_SKELETON, KxRA_Name, "sk", KxSKA_Joints, js, KxSKA_JointCount, 3,
                                  KxSKA_AngleSystem, 1, KxSKA_Interpolation, 1, KxTAG_END));
    KxSkeletonData* d = sd(s);
    d->Joints[1].AnchorPosition = {7, 7, 7};
    d->MapCount = 2;
    d->MapIds[0] = 11;
    d->MapIds[1] = 12;
    d->RootAngles[1] = 0.5;
    d->BackupRoot = {1, 2, 3};
    d->IKSampling = 4;
    d->IKDepth = 5;
    d->PreferredAnimMth = 1;
    d->Type = 3;
    ASSERT_TRUE(save(s));
    void* back = keep(load());
    ASSERT_NE(back, nullptr);
    KxSkeletonData* b = sd(back);
    ASSERT_EQ(b->JointCount, 3);
    for (int32_t i = 0; i < 3; i++) {
        KxSkeletonJoint expect = d->Joints[i];
        expect.AnchorPosition = expect.Space.origin; // not stored: the joint position comes back
        EXPECT_EQ(memcmp(&expect, &b->Joints[i], sizeof expect), 0) << "joint " << i;
    }
    EXPECT_EQ(b->Flags, uint16_t(d->Flags | KxSKF_FRAMESCHANGED));
    EXPECT_EQ(b->Type, 3);
    EXPECT_EQ(b->ParentIndex, -1);
    EXPECT_EQ(memcmp(&b->AttachFrame, &d->AttachFrame, sizeof d->AttachFrame), 0);
    EXPECT_EQ(b->MapRadius, d->MapRadius);
    EXPECT_EQ(b->IKSampling, 4);
    EXPECT_EQ(b->IKDepth, 5);
    EXPECT_EQ(b->PreferredAnimMth, 1);
    EXPECT_EQ(b->MapCount, 2);
    EXPECT_EQ(b->MapIds[1], 12);
    EXPECT_EQ(b->OrigBones, nullptr) << "no rest frames written, none read";
    EXPECT_EQ(b->RootAngles[1], 0.5);
    EXPECT_EQ(b->Interpolation, 1);
    EXPECT_EQ(b->AngleSystem, 1);
    EXPECT_EQ(b->BackupRoot.z, 3.0);
}

TEST_F(SkelFileTest, OlderVersionsAreUpgraded) {
    struct Case {
        int32_t v;
        uint16_t addedFlags;
        double angleA;     // after the old angle offset
        double thickness0; // default 0.1 x length before 12
        int32_t maps;
        bool orig;
        int16_t system;
    };
    const uint16_t all = KxSKF_ANIMROOTPOS | KxSKF_FRAMESCHANGED | KxSKF_DRAWCONSTRAINTS | KxSKF_DRAWANGLES |
                         KxSKF_ATTACHORIENTATION | KxSKF_REMOVEUNRESOLVED;
    const Case cases[] = {
        {1, uint16_t(all | KxSKF_OLDFILE), 0.25 - 3.1415926536, 0.3, 0, false, 1},
        {8, uint16_t(all | KxSKF_OLDFILE), 0.25, 0.3, 0, false, 1},
        {12, all, 0.25, 0.7, 1, true, 2},
        {15, uint16_t(all & ~KxSKF_REMOVEUNRESOLVED & ~KxSKF_ATTACHORIENTATION), 0.25, 0.7, 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        Record r;
        r.v = c.v;
        void* back = roundTrip(r);
        ASSERT_NE(back, nullptr);
        KxSkeletonData* b = sd(back);
        ASSERT_EQ(b->JointCount, 2);
        EXPECT_EQ(b->Flags, uint16_t(0x0100 | c.addedFlags));
        EXPECT_NEAR(b->Joints[0].AngleA, c.angleA, 1e-12);
        EXPECT_NEAR(b->Joints[0].Thickness, c.thickness0, 1e-12);
        EXPECT_EQ(b->Joints[0].RestLength, c.v >= 13 ? 2.5 : 3.0);
        EXPECT_EQ(b->Joints[0].JointFlags, c.v >= 1 ? 1u : 0u);
        EXPECT_EQ(b->MapCount, c.maps);
        EXPECT_EQ(b->OrigBones != nullptr, c.orig);
        EXPECT_EQ(b->AngleSystem, c.system);
        EXPECT_EQ(b->Interpolation, c.v >= 11 ? 0 : 1);
        EXPECT_EQ(b->MapRadius, c.v >= 4 ? 0.5 : 0.01);
        EXPECT_EQ(b->BackupRoot.x, c.v >= 13 ? 9.0 : 0.0);
        int32_t enabled = 0;
        KxGetAttrs(back, KxCONSTRUCTORA_Enabled, &enabled, KxTAG_END);
        EXPECT_EQ(enabled, 1) << "files up to version 15 enable the constructor";
        KxObjectDelete(back);
    }
}

TEST_F(SkelFileTest, DamagedRecordsAreClearErrors) {
    struct Case {
        const char* what;
        Record r;
    };
    Record cut;
    cut.cut = 40;
    Record huge;
    huge.declaredJoints = 30000;
    Record eleven;
    eleven.maps = 11;
    const Case cases[] = {{"a record cut inside the joints", cut},
                          {"a joint count beyond the chunk", huge},
                          {"eleven map sets", eleven}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* back = roundTrip(c.r);
        EXPECT_EQ(back, nullptr);
        if (back) KxObjectDelete(back);
    }
}
