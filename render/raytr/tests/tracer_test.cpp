// The ray-tracing rendering system 147: attributes and their limits, class attributes, output and
// channel lists, hooks, world messages, sharing, and the channels and phases it installs.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frengtest.h"
#include "kx/kxraytr.h"
#include "kxrtint.h"

namespace {

class TracerTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
    void SetUp() override {
        FrengTest::SetUp();
        ASSERT_EQ(KxRegisterRayTracerClass(app_), 1);
        tracer_ = KxObjectCreate(KxCLID_RAYTRACER, KxTAG_END);
        ASSERT_NE(tracer_, nullptr);
        t_ = KxPictDataOf(tracer_);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxObjectDelete(tracer_);
        FrengTest::TearDown();
    }
    void* make(uint32_t clid) {
        void* o = KxObjectCreate(clid, KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    void set(uint32_t tag, int64_t value) {
        KxTagItem tags[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
        KxSetAttrsA(tracer_, tags);
    }
    void setDouble(uint32_t tag, double v) { set(tag, reinterpret_cast<intptr_t>(&v)); }
    int64_t send(uint32_t method, int64_t p1 = 0, int64_t p2 = 0, const void* args = nullptr) {
        return KxSendMsgA3(tracer_, method, p1, p2, const_cast<void*>(args));
    }
    void* tracer_ = nullptr;
    KxPictTracer* t_ = nullptr;
    std::vector<void*> objects_;
};

// ---- attributes ----

struct IntLimitCase {
    uint32_t tag;
    int32_t value;
    int32_t KxPictTracer::*field;
    int32_t stored;
};

TEST_F(TracerTest, IntegerAttributesAreLimited) {
    const IntLimitCase cases[] = {
        {KxREA_AADepth, 9, &KxPictTracer::aaDepth, 6},
        {KxREA_AADepth, -3, &KxPictTracer::aaDepth, 0},
        {KxREA_AADepth, 4, &KxPictTracer::aaDepth, 4},
        {KxREA_XStep, 0, &KxPictTracer::xStep, 1},
        {KxREA_XStep, 1, &KxPictTracer::xStep, 1},
        {KxREA_YStep, -7, &KxPictTracer::yStep, 1},
        {KxREA_YStep, 8, &KxPictTracer::yStep, 8},
        {KxREA_SampleGridY, 0, &KxPictTracer::sampleGridY, 1},
        {KxREA_SampleGridY, -2, &KxPictTracer::sampleGridY, 1},
        {KxRTA_IndirectSamples, 0, &KxPictTracer::indirectSamples, 1},
        {KxRTA_IndirectSamples, -5, &KxPictTracer::indirectSamples, 1},
        {KxRTA_IndirectSamples, 16, &KxPictTracer::indirectSamples, 16},
    };
    for (const IntLimitCase& c : cases) {
        set(c.tag, c.value);
        EXPECT_EQ(t_->*c.field, c.stored) << "tag " << c.tag << " value " << c.value;
    }
}

TEST_F(TracerTest, DefaultsOfCreation) {
    EXPECT_EQ(t_->aaDepth, 1);
    EXPECT_EQ(t_->xStep, 4);
    EXPECT_EQ(t_->yStep, 4);
    EXPECT_EQ(t_->sampleGridY, 1);
    EXPECT_EQ(t_->indirectSamples, 1);
    EXPECT_DOUBLE_EQ(t_->infinityDistance, 1e9);
    EXPECT_DOUBLE_EQ(t_->aaTrigger, 0.1);
    EXPECT_DOUBLE_EQ(t_->aaLimit, 0.05);
    EXPECT_EQ(t_->stateFlags, 0x8210u);
    EXPECT_EQ(t_->normalPass, 1);
    EXPECT_DOUBLE_EQ(t_->outlineFillColor.y, 1.0);
    ASSERT_NE(t_->insideRay, nullptr);
    EXPECT_EQ(t_->insideRay->dir.z, 1.0);
    EXPECT_DOUBLE_EQ(t_->insideRay->best->dist, 1e9);
    EXPECT_GT(t_->eyeRay->minDist, 0.0);
    EXPECT_EQ(t_->eyeRay->tracer, t_);
    EXPECT_EQ(t_->lightRay->tracerObject, tracer_);
}

TEST_F(TracerTest, CreationTagsAreAppliedAndUnknownOnesIgnored) {
    double far = 5000;
    reports_.clear();
    void* o = KxObjectCreate(KxCLID_RAYTRACER, KxRTA_RenderMode, 2, KxRTA_InfinityDistance, &far, KxREA_Index, 3,
                             KxREA_AADepth, -1, 147999u, 1, KxTAG_END);
    ASSERT_NE(o, nullptr);
    KxPictTracer* t = KxPictDataOf(o);
    EXPECT_EQ(t->renderMode, 2);
    EXPECT_DOUBLE_EQ(t->insideRay->best->dist, 5000.0) << "the inside-test limit is the infinity distance";
    EXPECT_EQ(t->queryRay->threadIndex, 3u);
    EXPECT_EQ(t->aaDepth, 0);
    EXPECT_EQ(t->stateFlags, 0x8210u);
    EXPECT_TRUE(reports_.empty()) << reports_.front();
    KxObjectDelete(o);
}

TEST_F(TracerTest, OptionBitsChangeOnlyTheirOwnBit) {
    struct Case {
        uint32_t tag;
        int64_t value;
        uint32_t bit;
        bool on;
    };
    const Case cases[] = {
        {KxREA_VolumeShadows, 1, KxPictOPT_VOLUMESHADOWS, true}, {KxREA_VolumeShadows, 0, KxPictOPT_VOLUMESHADOWS, false},
        {KxREA_StochasticAA, 1, KxPictOPT_STOCHASTIC, true},     {KxREA_StochasticAA, 2, KxPictOPT_STOCHASTIC, false},
        {KxREA_Shadows, 1, KxPictOPT_SHADOWS, true},             {KxREA_LightSources, 1, KxPictOPT_LIGHTSOURCES, true},
        {KxRTA_OutLine, 1, KxPictOPT_OUTLINE, true},             {KxRTA_OutLineFill, 1, KxPictOPT_OUTLINEFILL, true},
        {KxREA_VolumeSampling, 1, KxPictOPT_VOLUMESAMPLING, true},
    };
    for (const Case& c : cases) {
        uint32_t before = t_->options;
        set(c.tag, c.value);
        EXPECT_EQ(bool(t_->options & c.bit), c.on) << "tag " << c.tag;
        EXPECT_EQ(t_->options & ~c.bit, before & ~c.bit) << "tag " << c.tag << " touched other bits";
    }
}

TEST_F(TracerTest, CameraAxesAreKeptNegatedAndReadBack) {
    KxVECTOR hor{1, 0, 0}, ver{0, 2, 0}, dir{0, 0, 3};
    set(KxREA_Hor, reinterpret_cast<intptr_t>(&hor));
    set(KxREA_Ver, reinterpret_cast<intptr_t>(&ver));
    set(KxREA_Dir, reinterpret_cast<intptr_t>(&dir));
    EXPECT_EQ(t_->hor.x, -1.0);
    EXPECT_EQ(t_->ver.y, -2.0);
    EXPECT_EQ(t_->dir.z, 3.0);
    KxVECTOR h{}, v{}, d{};
    KxGetAttrs(tracer_, KxREA_Hor, &h, KxREA_Ver, &v, KxREA_Dir, &d, KxTAG_END);
    EXPECT_EQ(h.x, 1.0);
    EXPECT_EQ(v.y, 2.0);
    EXPECT_EQ(d.z, 3.0);
}

TEST_F(TracerTest, NumericAttributesRaiseFlagsOnlyWhenTheyChange) {
    t_->stateFlags = 0;
    setDouble(KxREA_BoxX, 0.0);
    EXPECT_EQ(t_->stateFlags, 0u) << "the stored value again";
    setDouble(KxREA_BoxX, 2.0);
    EXPECT_EQ(t_->stateFlags & 0x4002u, 0x4002u);
    t_->stateFlags = 0;
    setDouble(KxREA_BoxX, std::nan(""));
    EXPECT_NE(t_->stateFlags, 0u) << "a NaN always counts as different";
    t_->stateFlags = 0;
    set(KxREA_SampleGridY, 1);
    EXPECT_EQ(t_->stateFlags, 0u);
    set(KxREA_SampleGridY, 0);
    EXPECT_EQ(t_->stateFlags, 0u) << "0 stores 1, which is the value already held";
    set(KxREA_AADepth, 3);
    EXPECT_EQ(t_->stateFlags, 0x20u);
}

TEST_F(TracerTest, ViewChangeReleasesTheViewCandidates) {
    KxSurfViewData dummy{};
    t_->viewGroup.always = &dummy;
    t_->viewGroup.pending = &dummy;
    t_->stateFlags = 0;
    set(KxREA_XResol, 640);
    EXPECT_EQ(t_->viewGroup.always, nullptr);
    EXPECT_EQ(t_->viewGroup.pending, nullptr);
    EXPECT_TRUE(t_->stateFlags & KxPictSF_VIEW);
}

TEST_F(TracerTest, RamPolicyMarksTheCacheAndTheSurfaceList) {
    t_->stateFlags = 0;
    t_->cacheDirty = 0;
    set(KxREA_RamUsePolicy, 2);
    EXPECT_EQ(t_->stateFlags & 0x10000u, 0u);
    set(KxREA_RamUsePolicy, 3);
    EXPECT_EQ(t_->stateFlags & 0x10002u, 0x10002u);
    int32_t policy = 0;
    KxGetAttrs(tracer_, KxREA_RamUsePolicy, &policy, KxTAG_END);
    EXPECT_EQ(policy, 3);
}

TEST_F(TracerTest, ErrorTextFollowsTheErrorCode) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {{0, nullptr}, {1, "Cannot output image"}, {2, "Not enough memory"}, {0, nullptr}};
    for (const Case& c : cases) {
        t_->errorCode = c.code;
        const char* text = "unset";
        KxGetAttrs(tracer_, KxREA_ErrorMsg, &text, KxTAG_END);
        if (!c.text)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_STREQ(text, c.text);
    }
}

TEST_F(TracerTest, ActiveAndChangedAnswers) {
    int32_t active = 0, changed = 0;
    KxGetAttrs(tracer_, KxREA_IsActive, &active, KxREA_IsChanged, &changed, KxTAG_END);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(changed, 1);
    t_->stateFlags = 0;
    KxGetAttrs(tracer_, KxREA_IsChanged, &changed, KxTAG_END);
    EXPECT_EQ(changed, 0);
}

TEST_F(TracerTest, TracedChannelsAreCopiedAsPairs) {
    const char* names[] = {"Mirror", "Mirror weight", "Glow", "Glow weight", "Odd", nullptr};
    t_->stateFlags = 0;
    set(KxRTA_TracedChannels, reinterpret_cast<intptr_t>(names));
    EXPECT_EQ(t_->tracedPairCount, 2);
    EXPECT_EQ(t_->stateFlags & 0x8010u, 0x8010u);
    ASSERT_NE(t_->tracedChannels, nullptr);
    EXPECT_NE(static_cast<const void*>(t_->tracedChannels[0]), static_cast<const void*>(names[0]));
    EXPECT_STREQ(t_->tracedChannels[2], "Glow");
    set(KxRTA_TracedChannels, 0);
    EXPECT_EQ(t_->tracedPairCount, 0);
}

TEST_F(TracerTest, ChannelSettingsAreCopied) {
    char a[] = "Color", b[] = "Alpha";
    char* names[] = {a, b};
    uint8_t f1[] = {3, 4}, f2[] = {1, 0};
    KxFRChannelSettings s{2, names, f1, f2};
    set(KxRTA_ChannelSettings, reinterpret_cast<intptr_t>(&s));
    a[0] = 'X';
    ASSERT_EQ(t_->channelSettings.count, 2);
    EXPECT_STREQ(t_->channelSettings.names[0], "Color");
    EXPECT_EQ(t_->channelSettings.flags1[1], 4);
    EXPECT_EQ(t_->channelSettings.flags2[0], 1);
    KxFRChannelSettings empty{};
    set(KxRTA_ChannelSettings, reinterpret_cast<intptr_t>(&empty));
    EXPECT_EQ(t_->channelSettings.count, 0);
}

// ---- class attributes ----

TEST_F(TracerTest, TolerancesAreClamped) {
    struct Case {
        uint32_t tag;
        double value;
        double stored;
    };
    const Case cases[] = {
        {KxRTA_ShadowTolerance, 0.5, 0.999999},     {KxRTA_ShadowTolerance, 2.0, 0.999999999},
        {KxRTA_ShadowTolerance, 0.9999995, 0.9999995}, {KxRTA_ReflectionTolerance, 1.0, 1e-6},
        {KxRTA_ReflectionTolerance, 1e-12, 1e-9},   {KxRTA_ReflectionTolerance, 1e-7, 1e-7},
    };
    for (const Case& c : cases) {
        double v = c.value, back = 0;
        KxSetClassAttrs(KxCLID_RAYTRACER, c.tag, &v, KxTAG_END);
        KxGetClassAttrs(KxCLID_RAYTRACER, c.tag, &back, KxTAG_END);
        EXPECT_DOUBLE_EQ(back, c.stored) << "tag " << c.tag << " value " << c.value;
    }
    double shadow = 0.9999999, reflection = 1e-8;
    KxSetClassAttrs(KxCLID_RAYTRACER, KxRTA_ShadowTolerance, &shadow, KxRTA_ReflectionTolerance, &reflection,
                    KxTAG_END);
}

TEST_F(TracerTest, ScratchOffsetPointsIntoTheNodesSlot) {
    int32_t offset = -1;
    KxGetClassAttrs(KxCLID_RAYTRACER, KxRTA_ScratchOffset, &offset, KxTAG_END);
    ASSERT_GT(offset, 0);
    EXPECT_EQ(static_cast<uint8_t*>(tracer_) + offset, t_->nodeScratch);
}

// ---- output channel names ----

std::vector<std::string> enumSeen;
int64_t enumAnswer = 1;
constexpr uint32_t enumReceiverClass = 900581;
constexpr uint32_t enumMethod = 900581001;

int64_t enumDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == enumMethod) {
        enumSeen.emplace_back(static_cast<const char*>(args));
        return enumAnswer;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(TracerTest, OutputChannelNamesKeepOneEntryEachAndCompareWithThePreviousList) {
    send(KxRTM_BEGINOUTPUTCHANNELS);
    EXPECT_EQ(send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Color"), reinterpret_cast<intptr_t>(tracer_));
    EXPECT_EQ(send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Color"), 1) << "a name already in the list";
    send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Alpha");
    EXPECT_EQ(t_->curChannelCount, 2);
    EXPECT_EQ(send(KxRTM_OUTPUTCHANNELSCHANGED), 1) << "the previous list was empty";
    send(KxRTM_BEGINOUTPUTCHANNELS);
    send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Alpha");
    send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Color");
    EXPECT_EQ(send(KxRTM_OUTPUTCHANNELSCHANGED), 0) << "same names, another order";
    send(KxRTM_BEGINOUTPUTCHANNELS);
    send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Alpha");
    send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Distance");
    EXPECT_EQ(send(KxRTM_OUTPUTCHANNELSCHANGED), 1) << "one name differs";
    KxList* list = nullptr;
    KxGetAttrs(tracer_, KxRTA_CopyChannels, &list, KxTAG_END);
    EXPECT_EQ(list, &t_->curChannels);
}

TEST_F(TracerTest, EnumeratedChannelsGoInOrderAndAZeroAnswerCounts) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, enumReceiverClass, enumDispatcher, 0, KxRCA_Name, "enumreceiver", KxTAG_END),
              nullptr);
    void* receiver = make(enumReceiverClass);
    enumSeen.clear();
    enumAnswer = 1;
    EXPECT_EQ(send(KxRTM_ENUMOUTPUTCHANNELS, reinterpret_cast<intptr_t>(receiver), 0,
                   reinterpret_cast<void*>(intptr_t(enumMethod))),
              1)
        << "an empty list";
    send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Color");
    send(KxRTM_ADDOUTPUTCHANNEL, 0, 0, "Distance");
    EXPECT_EQ(send(KxRTM_ENUMOUTPUTCHANNELS, reinterpret_cast<intptr_t>(receiver), 0,
                   reinterpret_cast<void*>(intptr_t(enumMethod))),
              1);
    EXPECT_EQ(enumSeen, (std::vector<std::string>{"Color", "Distance"}));
    enumAnswer = 0;
    EXPECT_EQ(send(KxRTM_ENUMOUTPUTCHANNELS, reinterpret_cast<intptr_t>(receiver), 0,
                   reinterpret_cast<void*>(intptr_t(enumMethod))),
              0);
}

// ---- hooks and outputs ----

TEST_F(TracerTest, OutputHooksAreRemovedOnlyByAllThreeValues) {
    int64_t hook = send(KxRTM_REGISTEROUTPUTCALLBACK, 1234, 77, reinterpret_cast<void*>(intptr_t(5)));
    ASSERT_NE(hook, 0);
    EXPECT_EQ(send(KxRTM_UNREGISTEROUTPUTCALLBACK, 1234, 77, reinterpret_cast<void*>(intptr_t(6))), 0);
    EXPECT_EQ(send(KxRTM_UNREGISTEROUTPUTCALLBACK, 1234, 78, reinterpret_cast<void*>(intptr_t(5))), 0);
    EXPECT_EQ(KxNodeCount(&t_->hooks), 1);
    EXPECT_EQ(send(KxRTM_UNREGISTEROUTPUTCALLBACK, 1234, 77, reinterpret_cast<void*>(intptr_t(5))),
              reinterpret_cast<intptr_t>(tracer_));
    EXPECT_EQ(KxNodeCount(&t_->hooks), 0);
}

TEST_F(TracerTest, OutputsAreHeldWithAReference) {
    EXPECT_EQ(send(KxREM_UNREGISTERFIRST), 0) << "an empty list";
    // The test holds its own reference; the tracer's reference comes and goes.
    void* a = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    void* b = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    ASSERT_TRUE(a && b);
    KxSendMsgA3(a, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
    int32_t before = static_cast<KxObjectHeader*>(a)->refcount;
    send(KxREM_ADDOUTPUT, 0, 0, a);
    send(KxREM_ADDOUTPUT, 0, 0, b);
    send(KxREM_ADDOUTPUT, 0, 0, nullptr);
    send(KxREM_ADDOUTPUT, 0, 0, a); // already held: linking it twice would break the list
    EXPECT_EQ(KxNodeCount(&t_->outputs), 2);
    EXPECT_EQ(static_cast<KxObjectHeader*>(a)->refcount, before + 1);
    KxList* list = nullptr;
    KxGetAttrs(tracer_, KxREA_OutputList, &list, KxTAG_END);
    EXPECT_EQ(list, &t_->outputs);
    EXPECT_EQ(send(KxREM_UNREGISTERFIRST), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(static_cast<KxObjectHeader*>(a)->refcount, before);
    send(KxREM_REMOVEOUTPUT, 0, 0, b);
    EXPECT_EQ(KxNodeCount(&t_->outputs), 0);
    send(KxREM_REMOVEOUTPUT, 0, 0, b); // not held any more: nothing to unlink or release
    EXPECT_EQ(static_cast<KxObjectHeader*>(b)->refcount, before);
    send(KxREM_ADDOUTPUT, 0, 0, a);
    EXPECT_EQ(send(KxREM_CLEAROUTPUT), 1);
    EXPECT_EQ(KxNodeCount(&t_->outputs), 0);
    EXPECT_EQ(static_cast<KxObjectHeader*>(a)->refcount, before);
    KxSendMsgA3(a, KxRM_UNREF, 0, 0, nullptr);
    KxSendMsgA3(b, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(TracerTest, AbortFlagIsSetAndCleared) {
    EXPECT_EQ(send(KxREM_ABORT), reinterpret_cast<intptr_t>(tracer_));
    EXPECT_EQ(t_->abort, 1);
    EXPECT_EQ(send(KxREM_CLEARABORT), reinterpret_cast<intptr_t>(tracer_));
    EXPECT_EQ(t_->abort, 0);
}

// ---- world ----

TEST_F(TracerTest, SurfacesGoToTheHeadOfTheListAndEndWorldForgetsThem) {
    int s1 = 0, s2 = 0;
    EXPECT_EQ(send(KxREM_INSERT, 0, 0, &s1), reinterpret_cast<intptr_t>(tracer_));
    send(KxREM_INSERT, 0, 0, &s2);
    EXPECT_EQ(t_->surfCount, 2);
    ASSERT_NE(t_->surfList, nullptr);
    EXPECT_EQ(t_->surfList->surface, &s2);
    EXPECT_EQ(t_->surfList->next->surface, &s1);
    t_->errorCode = 2;
    t_->stateFlags = 0;
    send(KxREM_ENDWORLD);
    EXPECT_EQ(t_->surfCount, 0);
    EXPECT_EQ(t_->surfList, nullptr);
    EXPECT_EQ(t_->errorCode, 0);
    EXPECT_EQ(t_->stateFlags & 0x17801u, 0x17801u);
}

TEST_F(TracerTest, BeginWorldClearsTheEvaluationState) {
    int world = 0, eval = 0;
    set(KxRTA_EvalObj, reinterpret_cast<intptr_t>(&eval));
    t_->hitSurface = &eval;
    send(KxREM_BEGINWORLD, 0, 0, &world);
    EXPECT_EQ(t_->world, &world);
    EXPECT_EQ(t_->evalObj, nullptr);
    EXPECT_EQ(t_->hitSurface, nullptr);
}

TEST_F(TracerTest, LibraryChangesRaiseTheirFlags) {
    struct Case {
        int64_t clid;
        uint32_t flags;
    };
    const Case cases[] = {{KxCLID_FRMATBASE, 0x2040}, {KxCLID_FRDYNAMICCHANNEL, 0x8200}, {12345, 0}};
    for (const Case& c : cases) {
        t_->stateFlags = 0;
        EXPECT_EQ(send(KxREM_LIBRARYCHANGED, c.clid), reinterpret_cast<intptr_t>(tracer_));
        EXPECT_EQ(t_->stateFlags, c.flags) << "class " << c.clid;
    }
}

TEST_F(TracerTest, WorkerSharesTheMasterSceneAndIgnoresWorldTransforms) {
    void* worker = KxObjectCreate(KxCLID_RAYTRACER, KxREA_Index, 1, KxTAG_END);
    ASSERT_NE(worker, nullptr);
    KxPictTracer* w = KxPictDataOf(worker);
    EXPECT_EQ(w->eyeRay->threadIndex, 1u);
    int world = 0;
    void* surfaces[2] = {&world, &world};
    t_->world = &world;
    t_->surfArray = surfaces;
    t_->surfCount = 2;
    t_->memoryMode2 = 1;
    t_->eyeRay->mask = 0x8;
    EXPECT_EQ(KxSendMsgA3(worker, KxREM_SHAREDATA, 0, 0, t_), reinterpret_cast<intptr_t>(worker));
    EXPECT_EQ(w->master, t_);
    EXPECT_EQ(w->world, &world);
    EXPECT_EQ(w->surfArray, surfaces);
    EXPECT_EQ(w->surfCount, 2);
    EXPECT_EQ(w->memoryMode2, 1);
    EXPECT_EQ(w->eyeRay->mask, 0x8u);
    EXPECT_EQ(w->stateFlags & 0x1218du, 0u);
    EXPECT_TRUE(w->stateFlags & KxPictSF_SAMPLES);
    uint32_t flags = w->stateFlags;
    KxMATRIX m{};
    for (int i = 0; i < 4; i++)
        m.m[5 * i] = 1;
    EXPECT_EQ(KxSendMsgA3(worker, KxREM_WORLDTRANSFORMED, reinterpret_cast<intptr_t>(&m), 0, nullptr), 1);
    EXPECT_EQ(w->stateFlags, flags) << "a worker changes nothing";
    KxPictLightNode light{};
    t_->lightNodes = &light;
    KxSendMsgA3(worker, KxREM_SHAREDATA, 0, 0, t_);
    EXPECT_EQ(w->lightNodes, &light);
    KxSendMsgA3(worker, KxREM_ENDWORLD, 0, 0, nullptr);
    EXPECT_EQ(w->master, nullptr) << "the end of the world ends the sharing";
    EXPECT_EQ(w->lightNodes, nullptr) << "the master's lights stay the master's";
    t_->lightNodes = nullptr;
    KxObjectDelete(worker);
}

TEST_F(TracerTest, EnumShareDataHandsOverTheInstanceData) {
    struct Seen {
        int64_t p1, p2;
        void* data;
    };
    static Seen seen;
    constexpr uint32_t shareReceiver = 900582;
    ASSERT_NE(KxClassCreate(
                  KxCLID_ROOT, shareReceiver,
                  [](KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) -> int64_t {
                      if (method == 77) {
                          seen = {p1, p2, args};
                          return 9;
                      }
                      return KxInheritA3(cl, obj, method, p1, p2, args);
                  },
                  0, KxRCA_Name, "sharereceiver", KxTAG_END),
              nullptr);
    void* receiver = make(shareReceiver);
    EXPECT_EQ(send(KxREM_ENUMSHAREDATA, reinterpret_cast<intptr_t>(receiver), 77, reinterpret_cast<void*>(intptr_t(5))),
              9);
    EXPECT_EQ(seen.p1, 5);
    EXPECT_EQ(seen.p2, int64_t(KxCLID_RAYTRACER));
    EXPECT_EQ(seen.data, t_);
}

// ---- channels and phases ----

TEST_F(TracerTest, ChannelPositionsAndPhaseIndicesAreTheInstalledOnes) {
    struct Channel {
        uint32_t clid;
        int32_t KxPictClassData::*position;
    };
    const Channel channels[] = {{KxCLID_COLORCHANNEL, &KxPictClassData::chColor},
                                {KxCLID_ZCHANNEL, &KxPictClassData::chDistance},
                                {KxCLID_FADECHANNEL, &KxPictClassData::chFade},
                                {KxCLID_REFRRAYCHANNEL, &KxPictClassData::chRefrRay}};
    for (const Channel& c : channels) {
        int64_t position = KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(c.clid));
        EXPECT_NE(position, 0);
        EXPECT_EQ(position, kxPictClass.*c.position) << "channel class " << c.clid;
    }
    struct Phase {
        uint32_t clid;
        int32_t KxPictClassData::*index;
    };
    const Phase phases[] = {{KxCLID_PHASESURFACE, &KxPictClassData::phSurface},
                            {KxCLID_PHASEINITRAY, &KxPictClassData::phInitRay},
                            {KxCLID_PHASESURFACEGEOMETRY, &KxPictClassData::phSurfaceGeometry}};
    for (const Phase& p : phases)
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(p.clid)),
                  kxPictClass.*p.index)
            << "phase class " << p.clid;
    EXPECT_STREQ(kxPictClass.nameColor, "Color");
    EXPECT_STREQ(kxPictClass.nameReflRay, "Reflected ray");
}

TEST_F(TracerTest, RegisteringTwiceInstallsNothingMore) {
    int32_t before = 0, after = 0;
    KxGetClassAttrs(KxCLID_RAYSAMPLE, KxRAYSMPCA_StaticChannelCount, &before, KxTAG_END);
    KxPictClassData saved = kxPictClass;
    EXPECT_EQ(KxRegisterRayTracerClass(app_), 1);
    KxGetClassAttrs(KxCLID_RAYSAMPLE, KxRAYSMPCA_StaticChannelCount, &after, KxTAG_END);
    EXPECT_EQ(after, before);
    EXPECT_GE(before, 25);
    EXPECT_EQ(std::memcmp(&saved, &kxPictClass, sizeof saved), 0);
}

TEST_F(TracerTest, RayTracerTellsTheSurfaceClassItsRenderer) {
    int32_t renderer = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxFRSURFA_RenderClass, &renderer, KxTAG_END);
    EXPECT_EQ(renderer, int32_t(KxCLID_RAYTRACER));
}

// ---- ray samples ----

TEST_F(TracerTest, RaySampleWithoutPrototypeAbortsWithNoMemory) {
    EXPECT_EQ(KxPictGetRaySample(t_), nullptr);
    EXPECT_EQ(t_->abort, 1);
    EXPECT_EQ(t_->errorCode, KxPictERR_MEMORY);
}

TEST_F(TracerTest, RaySamplesAreRecycledThroughTheSpareList) {
    void* mapper = KxObjectCreate(KxCLID_RAYSAMPLE, KxTAG_END);
    ASSERT_NE(mapper, nullptr);
    set(KxREA_ChannelMapper, reinterpret_cast<intptr_t>(mapper));
    KxObjectDelete(mapper);
    ASSERT_NE(t_->prototype, nullptr);
    int32_t width = 0;
    KxGetAttrs(t_->prototype, KxRAYSMPA_Width, &width, KxTAG_END);
    EXPECT_EQ(width, 1) << "a mapper without width still gives samples that hold values";
    void* a = KxPictGetRaySample(t_);
    ASSERT_NE(a, nullptr);
    KxPictPutRaySample(t_, a);
    EXPECT_EQ(KxPictGetRaySample(t_), a) << "the spare one comes back first";
    KxPictPutRaySample(t_, a);
}

} // namespace
