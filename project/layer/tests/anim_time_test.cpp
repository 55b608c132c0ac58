// Animator time arithmetic, attributes and their clamps, layer notices and the stored form.
#include <cmath>
#include <filesystem>

#include "anim_fixture.h"

namespace animtest {
namespace {

TEST_F(AnimTest, ConversionsFollowTheStepRules) {
    void* a = animator();
    double t = -1;
    EXPECT_EQ(KxSendMsgA3(a, KxARM_FRAMETOTIME, 100, 0, &t), 1);
    EXPECT_DOUBLE_EQ(t, 100.0 / 199);
    struct Case {
        double t;
        int32_t frame;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 199}, Case{100.0 / 199, 100}}) {
        int32_t frame = -1;
        EXPECT_EQ(KxSendMsgA3(a, KxARM_TIMETOFRAME, reinterpret_cast<intptr_t>(&c.t), 0, &frame), 1);
        EXPECT_EQ(frame, c.frame) << c.t;
    }
    // Ten frames with fields and four samples: N = 80.
    KxSetAttrs(a, KxARA_Frames, 10, KxARA_FieldRendering, 1, KxARA_MotionBlur, 1, KxTAG_END);
    struct StepCase {
        double t;
        int32_t frame, field, sample;
    };
    for (const StepCase& c : {StepCase{1, 9, 1, 3}, StepCase{0.5, 4, 1, 3}, StepCase{0, 0, 0, 0}}) {
        KxSetAttrs(a, KxARA_CurrentTime, &c.t, KxTAG_END);
        EXPECT_EQ(geti(a, KxARA_CurrentFrame), c.frame) << c.t;
        EXPECT_EQ(geti(a, KxARA_CurrentField), c.field) << c.t;
        EXPECT_EQ(geti(a, KxARA_CurrentSample), c.sample) << c.t;
    }
    EXPECT_DOUBLE_EQ(getd(a, KxARA_FrameStep), 0.125);
    EXPECT_DOUBLE_EQ(getd(a, KxARA_AddKeyTolerance), 1.0 / 160);
    // Exposure 0.5: sample 3 of frame 0 lies at 1.5 / 79.
    double e = 0.5;
    KxSetAttrs(a, KxARA_ExposureFactor, &e, KxARA_CurrentFrame, 0, KxARA_CurrentSample, 3, KxTAG_END);
    EXPECT_DOUBLE_EQ(getd(a, KxARA_CurrentTime), 1.5 / 79);
    double sec = 0.013;
    EXPECT_EQ(KxSendMsgA3(a, KxARM_SNAPTOFRAME, 0, 0, &sec), 1);
    EXPECT_DOUBLE_EQ(sec, 0.0);
    sec = 0.013; // 25 fps, 8 steps a frame: 200 steps a second
    EXPECT_EQ(KxSendMsgA3(a, KxARM_SNAPTOSAMPLE, 0, 0, &sec), 1);
    EXPECT_DOUBLE_EQ(sec, 3.0 / 200);
}

// With an exposure below 1 the rule's quotient for the sample reaches 4 and more between a field's last
// sample and the next field; the sample stays within 0..3.
TEST_F(AnimTest, ShortExposureKeepsSamplesBelowTheCount) {
    void* a = animator(KxARA_Frames, 10, KxARA_MotionBlur, 1);
    double e = 0.25;
    KxSetAttrs(a, KxARA_ExposureFactor, &e, KxTAG_END);
    for (int i = 0; i <= 390; ++i) {
        double t = i / 390.0;
        KxSetAttrs(a, KxARA_CurrentTime, &t, KxTAG_END);
        const int32_t sample = geti(a, KxARA_CurrentSample);
        ASSERT_GE(sample, 0) << t;
        ASSERT_LE(sample, 3) << t;
    }
    double t = 3.9 / 39; // x = 3.9: the rule gives sample 15
    KxSetAttrs(a, KxARA_CurrentTime, &t, KxTAG_END);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 0);
    EXPECT_EQ(geti(a, KxARA_CurrentSample), 3);
}

TEST_F(AnimTest, AttributesAreClamped) {
    void* a = animator();
    struct Case {
        uint32_t tag;
        int64_t set, want;
    };
    const Case ints[] = {{KxARA_Frames, 1, 2},           {KxARA_Frames, 50, 50},
                         {KxARA_CurrentFrame, 80, 49},   {KxARA_CurrentFrame, -4, 0},
                         {KxARA_CurrentField, 5, 1},     {KxARA_CurrentField, -1, 0},
                         {KxARA_MotionSamples, 1, 2},    {KxARA_CurrentSample, 9, 1},
                         {KxARA_RangeLastFrame, 99, 49}, {KxARA_FramesPerSecond, 0, 1}};
    for (const Case& c : ints) {
        KxSetAttrs(a, c.tag, c.set, KxTAG_END);
        EXPECT_EQ(geti(a, c.tag), c.want) << c.tag << " " << c.set;
    }
    struct DCase {
        uint32_t tag;
        double set, want;
    };
    const DCase doubles[] = {
        {KxARA_ExposureFactor, 0, 0.01}, {KxARA_ExposureFactor, 2, 1}, {KxARA_FPS, 0.5, 1},
        {KxARA_CurrentTime, 1.5, 1},     {KxARA_CurrentTime, -2, 0},   {KxARA_ExposureFactor, NAN, 0.01}};
    for (const DCase& c : doubles) {
        KxSetAttrs(a, c.tag, &c.set, KxTAG_END);
        EXPECT_DOUBLE_EQ(getd(a, c.tag), c.want) << c.tag << " " << c.set;
    }
    double step = 3;
    KxSetAttrs(a, KxARA_FrameStep, &step, KxTAG_END);
    std::lock_guard<std::mutex> hold(world().m);
    ASSERT_FALSE(world().errors.empty());
    EXPECT_EQ(world().errors.back(), "FrameStep readonly");
}

TEST_F(AnimTest, RateChangeKeepsLengthAndTime) {
    void* a = animator(KxARA_Frames, 200);
    double t = 0.5;
    KxSetAttrs(a, KxARA_CurrentTime, &t, KxTAG_END);
    KxSetAttrs(a, KxARA_FramesPerSecond, 50, KxTAG_END);
    EXPECT_EQ(geti(a, KxARA_Frames), 400);
    EXPECT_DOUBLE_EQ(getd(a, KxARA_CurrentTime), 0.5);
    int32_t def = 0;
    KxGetClassAttrs(KxCLID_ANIMATOR, KxARA_DefaultFPS, &def, KxTAG_END);
    EXPECT_EQ(def, 50);
    void* b = animator();
    EXPECT_EQ(geti(b, KxARA_FramesPerSecond), 50);
    KxSetClassAttrs(KxCLID_ANIMATOR, KxARA_DefaultFPS, 25, KxTAG_END);
}

TEST_F(AnimTest, RangeBoundsSwapWhenCrossed) {
    void* a = animator(KxARA_Frames, 20);
    KxSetAttrs(a, KxARA_RangeLastFrame, 5, KxTAG_END);
    KxSetAttrs(a, KxARA_RangeFirstFrame, 12, KxTAG_END);
    EXPECT_EQ(geti(a, KxARA_RangeFirstFrame), 5);
    EXPECT_EQ(geti(a, KxARA_RangeLastFrame), 12);
    // Fewer frames pull the range in.
    KxSetAttrs(a, KxARA_Frames, 8, KxTAG_END);
    EXPECT_EQ(geti(a, KxARA_RangeFirstFrame), 5);
    EXPECT_EQ(geti(a, KxARA_RangeLastFrame), 7);
}

TEST_F(AnimTest, LayersHearResolutionAndEndTime) {
    void* prim = layer();
    void* mat = layer();
    void* a =
        animator(KxARA_Frames, 10, KxARA_FramesPerSecond, 10, KxARA_PrimLayer, prim, KxARA_MatLayer, mat);
    for (void* l : {prim, mat}) {
        AnimTestLayer* L = animLayerOf(KxClassFind(animTestLayerClass), l);
        EXPECT_DOUBLE_EQ(L->resol, 1.0 / 20);
        EXPECT_DOUBLE_EQ(L->endTime, 9.0 * (10.0 / 10) / 10);
    }
    AnimTestLayer* P = animLayerOf(KxClassFind(animTestLayerClass), prim);
    EXPECT_EQ(P->undoObj, a);
    EXPECT_EQ(P->undoMth, int64_t(KxARM_RESYNC));
    KxSetAttrs(a, KxARA_Frames, 20, KxTAG_END);
    EXPECT_DOUBLE_EQ(P->endTime, 19.0 * (20.0 / 10) / 20);
}

TEST_F(AnimTest, StoredFormRoundTrips) {
    void* a = animator(KxARA_Frames, 30, KxARA_FieldRendering, 1, KxARA_MotionBlur, 1, KxARA_MotionSamples, 3,
                       KxARA_CurrentFrame, 7, KxARA_RangeFirstFrame, 2, KxARA_RangeLastFrame, 20,
                       KxARA_PlayLoop, 1);
    double fps = 30, e = 0.5;
    KxSetAttrs(a, KxARA_FPS, &fps, KxARA_ExposureFactor, &e, KxTAG_END);
    void* w = file("wb");
    ASSERT_EQ(KxSendMsg(a, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
    KxObjectDelete(w);
    void* r = file("rb");
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    ASSERT_NE(back, nullptr);
    keep(back);
    for (uint32_t tag : {KxARA_Frames, KxARA_FieldRendering, KxARA_MotionBlur, KxARA_MotionSamples,
                         KxARA_CurrentFrame, KxARA_RangeFirstFrame, KxARA_RangeLastFrame, KxARA_PlayLoop,
                         KxARA_AutoRewind, KxARA_FramesPerSecond})
        EXPECT_EQ(geti(back, tag), geti(a, tag)) << tag;
    for (uint32_t tag : {KxARA_FPS, KxARA_ExposureFactor, KxARA_CurrentTime, KxARA_FrameStep})
        EXPECT_DOUBLE_EQ(getd(back, tag), getd(a, tag)) << tag;
}

// A record of version 10 with one frame, no motion samples, a sample past the end, no rate and no
// exposure: read back clamped as a set clamps, so that no conversion divides by zero.
// Files before 4.25 start the animator's record with its version, without superclass data.
TEST_F(AnimTest, FilesBeforeFourTwentyFiveStartWithTheVersion) {
    void* w = file("wb");
    KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(KxCLID_ANIMATOR));
    for (auto [id, ver] : {std::pair{int32_t(KxCLID_ANIMATOR), 10}, {int32_t(KxCLID_MODEL), 1}, {0, 1}}) {
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(id));
        KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(ver));
    }
    KxSendMsg(w, KxFM_WRITE, KxFIA_Buffer, "Animator", KxFIA_Size, 9, KxTAG_END);
    KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(1)); // the animator's version
    KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(0));
    for (double d : {0.0, 2.0, 1.0})
        KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &d);
    for (int32_t v : {30, 2, 0, 4, 0})
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v));
    KxObjectDelete(w);
    void* r = file("rb");
    void* a =
        KxObjectLoad(nullptr, KxRA_FileObject, r, KxRA_FileVersion, 4, KxRA_FileRevision, 24, KxTAG_END);
    KxObjectDelete(r);
    ASSERT_NE(a, nullptr);
    keep(a);
    EXPECT_EQ(geti(a, KxARA_Frames), 30);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 2);
    EXPECT_EQ(geti(a, KxARA_RangeLastFrame), 29) << "version 1 has no range: it covers every frame";
    EXPECT_NE(geti(a, KxARA_EnableSimulations), 0) << "before version 2 the flags gain 0x1d0";
}

TEST_F(AnimTest, DamagedRecordIsClamped) {
    void* w = file("wb");
    KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(KxCLID_ANIMATOR));
    for (auto [id, ver] : {std::pair{int32_t(KxCLID_ANIMATOR), 10}, {int32_t(KxCLID_MODEL), 1}, {0, 1}}) {
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(id));
        KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(ver));
    }
    KxSendMsg(w, KxFM_WRITE, KxFIA_Buffer, "Animator", KxFIA_Size, 9, KxTAG_END);
    const int32_t flags = 0x4 | 0x2 | 0x1;
    KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(flags));
    for (double d : {0.5, 7.0, 1.0})
        KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &d);
    for (int32_t v : {1, 5, 3, 0, 9, 0, 0, 0, 40, 4, 4})
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v));
    for (double d : {0.0, 0.0})
        KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &d);
    KxObjectDelete(w);
    void* r = file("rb");
    void* a = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    ASSERT_NE(a, nullptr);
    keep(a);
    EXPECT_EQ(geti(a, KxARA_Frames), 2);
    EXPECT_EQ(geti(a, KxARA_MotionSamples), 2);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 1);
    EXPECT_EQ(geti(a, KxARA_CurrentField), 1);
    EXPECT_EQ(geti(a, KxARA_CurrentSample), 1);
    EXPECT_EQ(geti(a, KxARA_RangeLastFrame), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxARM_ISPLAYING, 0, 0, nullptr), 0);
    EXPECT_DOUBLE_EQ(getd(a, KxARA_FPS), 1);
    EXPECT_DOUBLE_EQ(getd(a, KxARA_ExposureFactor), 0.01);
    EXPECT_DOUBLE_EQ(getd(a, KxARA_CurrentTime), 1);
    double t = -1;
    KxSendMsgA3(a, KxARM_FRAMETOTIME, 1, 0, &t);
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_DOUBLE_EQ(t, 4.0 / 7);
    for (uint32_t tag : {KxARA_CurrentSeconds, KxARA_RangeEndSeconds, KxARA_AddKeyTolerance})
        EXPECT_TRUE(std::isfinite(getd(a, tag))) << tag;
    // A record cut short fails.
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - 12);
    r = file("rb");
    void* cut = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    EXPECT_EQ(cut, nullptr);
    if (cut) keep(cut);
}

// Older records: a version number after the superclass data up to version 3, no range before 3, the
// rate as an integer in 6 and 7, no exposure before 9.
TEST_F(AnimTest, OlderRecordsFillInWhatTheyLack) {
    struct Case {
        int32_t version;
        int32_t sims, autoRewind, first, last;
        double fps;
    };
    const Case cases[] = {
        {1, 1, 1, 0, 9, 25}, {3, 0, 1, 1, 8, 25}, {6, 0, 1, 1, 8, 30}, {8, 0, 0, 1, 8, 24.5}};
    for (const Case& c : cases) {
        void* w = file("wb");
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(KxCLID_ANIMATOR));
        for (auto [id, ver] :
             {std::pair{int32_t(KxCLID_ANIMATOR), c.version}, {int32_t(KxCLID_MODEL), 1}, {0, 1}}) {
            KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(id));
            KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(ver));
        }
        KxSendMsg(w, KxFM_WRITE, KxFIA_Buffer, "Animator", KxFIA_Size, 9, KxTAG_END);
        if (c.version <= 3) KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(c.version));
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(0)); // flags
        for (double d : {0.0, 0.0, 1.0})
            KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &d);
        for (int32_t v : {10, 2, 0, 4, 0})
            KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v));
        if (c.version >= 3)
            for (int32_t v : {1, 0, 0, 8, 0, 0})
                KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v));
        if (c.version == 6 || c.version == 7) KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(c.fps)));
        if (c.version >= 8) KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(&c.fps));
        KxObjectDelete(w);
        void* r = file("rb");
        void* a = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
        KxObjectDelete(r);
        ASSERT_NE(a, nullptr) << c.version;
        keep(a);
        EXPECT_EQ(geti(a, KxARA_Frames), 10) << c.version;
        EXPECT_EQ(geti(a, KxARA_CurrentFrame), 2) << c.version;
        for (uint32_t tag : {KxARA_EnableSimulations, KxARA_AnimMaterials, KxARA_AnimImageEffects,
                             KxARA_AnimParticleEffects})
            EXPECT_EQ(geti(a, tag), c.sims) << c.version << " " << tag;
        EXPECT_EQ(geti(a, KxARA_AutoRewind), c.autoRewind) << c.version;
        EXPECT_EQ(geti(a, KxARA_RangeFirstFrame), c.first) << c.version;
        EXPECT_EQ(geti(a, KxARA_RangeLastFrame), c.last) << c.version;
        EXPECT_DOUBLE_EQ(getd(a, KxARA_FPS), c.fps) << c.version;
        EXPECT_DOUBLE_EQ(getd(a, KxARA_ExposureFactor), 1) << c.version;
    }
}

TEST_F(AnimTest, PublishesItsAttributes) {
    void* a = animator();
    struct Case {
        const char* name;
        uint32_t tag, type;
    };
    for (const Case& c :
         {Case{"Time", KxARA_CurrentSeconds, 2}, Case{"TotalFrames", KxARA_Frames, 1},
          Case{"FieldLaceAbove", KxARA_FieldLaceUp, 17}, Case{"RealTime", KxARA_RealTime, 17}}) {
        KxTagDescr d{};
        d.name = "x";
        EXPECT_EQ(KxSendMsgA3(a, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(c.name), 0, &d), 1)
            << c.name;
        EXPECT_EQ(d.tag, c.tag) << c.name;
        EXPECT_EQ(d.type, c.type) << c.name;
        EXPECT_EQ(d.name, nullptr);
        char buffer[64] = {};
        EXPECT_EQ(KxSendMsgA3(a, KxRM_NAMEFORTAG, c.tag, 0, buffer), reinterpret_cast<intptr_t>(buffer));
        EXPECT_STREQ(buffer, c.name);
    }
}

TEST_F(AnimTest, TimelinesTransformAndResyncUnderTheLayers) {
    void* prim = layer();
    void* img = layer();
    void* a = animator(KxARA_PrimLayer, prim, KxARA_ImageLayer, img);
    world().clear();
    double offset = 0.25, scale = 2;
    EXPECT_EQ(KxSendMsgA3(a, KxARM_TRANSFORMTIMELINES, reinterpret_cast<intptr_t>(&offset), 3, &scale), 1);
    auto ev = world().snapshot();
    EXPECT_EQ(animCount(ev, prim, KxPLAYM_PERFORMONROOT, KxTTM_TRANSFORMTIMELINES), 1u);
    EXPECT_EQ(animCount(ev, img, KxLLAYM_PERFORMONLIST, KxTTM_TRANSFORMTIMELINES), 1u);
    EXPECT_EQ(animCount(ev, prim, KxMM_CHANGED), 1u);
    for (const AnimEvent& e : ev)
        if (e.perform == KxTTM_TRANSFORMTIMELINES) {
            EXPECT_TRUE(e.locked);
            EXPECT_EQ(e.value, 3);
        }
    // After an undo the layer's time comes back into the animator.
    double t = 0.5;
    KxSendMsgA3(prim, KxOLAYM_SETCURRENTTIME, 0, 0, &t);
    world().clear();
    EXPECT_EQ(KxSendMsgA3(a, KxARM_RESYNC, 0, 0, nullptr), reinterpret_cast<intptr_t>(a));
    ev = world().snapshot();
    EXPECT_EQ(animValues(ev, prim, KxOLAYM_ENUMOBJECTS), std::vector<int64_t>{1});
    EXPECT_EQ(animCount(ev, prim, KxTTM_RECONSTRUCT), 1u);
    EXPECT_DOUBLE_EQ(getd(a, KxARA_CurrentTime), 0.5);
    EXPECT_EQ(geti(a, KxARA_CurrentFrame), 99); // x = 99.5
}

} // namespace
} // namespace animtest
