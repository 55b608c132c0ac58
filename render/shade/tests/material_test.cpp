// Render materials: node trees per phase, local variables per render thread, initialisation and levels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "kxtest.h"
#include "shade_fixture.h"

namespace {
using Material = ShadeTest;

// |d| * L * K for a diffuse node in "Surface illumination", nothing in other phases or from behind.
TEST_F(Material, DiffuseLevelGivesLambertTerm) {
    void* material = keep(KxObjectCreate(KxCLID_FRMAT, KxTAG_END));
    void* lev = level({KxCLID_PHASEILLUMINATE});
    insert(material, lev);
    insert(lev, KxObjectCreate(KxCLID_RMPDIFFUSE, KxTAG_END));
    void* s = sample();
    void* l = sample();
    char* text = nullptr;
    ASSERT_EQ(link(material, s, &text), 1);
    struct Case {
        double rn;
        KxVECTOR ray, color;
        double expected[3];
    } cases[] = {
        {1, {0, 0, 0.5}, {0.2, 0.4, 1}, {0.5 * 2 * 0.2, 0.5 * 3 * 0.4, 0.5 * 4 * 1}},
        {1, {0, 0, -0.5}, {0.2, 0.4, 1}, {0, 0, 0}},    // the light is behind
        {-1, {0, 0, -0.25}, {1, 1, 1}, {0.5, 0.75, 1}}, // both on the back side
        {1, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}},           // black surface
        {1, {0, 0, 1}, {0, 0, 1e-300}, {0, 0, 4e-300}},
    };
    for (const Case& c : cases) {
        KxSendMsg(s, KxRAYSMPM_INITIALIZE);
        KxSendMsg(l, KxRAYSMPM_INITIALIZE);
        double* n = at(s, KxCLID_NORMALCHANNEL);
        n[2] = 1;
        at(s, KxCLID_RNCHANNEL)[0] = c.rn;
        memcpy(at(s, KxCLID_COLORCHANNEL), &c.color, 24);
        memcpy(at(l, KxCLID_RAYCHANNEL), &c.ray, 24);
        double* light = at(l, KxCLID_ILMCHANNEL);
        light[0] = 2, light[1] = 3, light[2] = 4;
        ASSERT_EQ(evaluate(material, illuminatePhase_, s, l), 1);
        double* ilm = at(s, KxCLID_ILMCHANNEL);
        for (int k = 0; k < 3; k++)
            EXPECT_DOUBLE_EQ(ilm[k], c.expected[k]) << k;
        evaluate(material, surfacePhase_, s, l); // not one of the level's phases
        EXPECT_DOUBLE_EQ(ilm[2], c.expected[2]);
    }
}

// A material whose first level counts a local variable up and copies it into the Temp channel.
void* countingMaterial(ShadeTest* t, double start, std::vector<uint32_t> phases) {
    KxVECTOR init{start, 0, 0};
    void* material =
        KxObjectCreate(KxCLID_FRMAT, KxFRMATA_LocalVarCount, 1, KxFRMATA_LocalVarValues, &init, KxTAG_END);
    void* lev = ShadeTest::level(phases);
    ShadeTest::insert(material, lev);
    double one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
    // local += 1 (register -1 of the level is the material's local variable 0)
    ShadeTest::insert(lev, ShadeTest::node(KxCLID_RMPLINEAR, {0, KxCLID_FLOATCHANNEL, nullptr, -1},
                                           {{0, KxCLID_FLOATCHANNEL, nullptr, -1}},
                                           {{KxRMPLINA_K, 0, int64_t(reinterpret_cast<intptr_t>(one))},
                                            {KxRMPLINA_C, 0, int64_t(reinterpret_cast<intptr_t>(one))}}));
    // Temp = (local, local, local)
    ShadeTest::insert(lev, ShadeTest::node(KxCLID_RMPLINEAR, {1, KxCLID_TEMPCHANNEL, "Temp", 0},
                                           {{0, KxCLID_FLOATCHANNEL, nullptr, -1}},
                                           {{KxRMPLINA_K, 0, int64_t(reinterpret_cast<intptr_t>(one))},
                                            {KxRMPLINA_C, 0, int64_t(reinterpret_cast<intptr_t>(zero))}}));
    return material;
}

TEST_F(Material, LocalVariablePersistsPerThread) {
    void* material = keep(countingMaterial(this, 0, {}));
    void* proto = sample();
    char* text = nullptr;
    ASSERT_EQ(link(material, proto, &text), 1);
    constexpr int kThreads = 4, kSamples = 200;
    std::vector<double> last(kThreads, -1);
    std::vector<int> inOrder(kThreads, 0);
    std::vector<void*> samples;
    for (int i = 0; i < kThreads; i++) {
        void* s = keep(reinterpret_cast<void*>(KxSendMsgA3(proto, KxRM_COPY, 0, 0, nullptr)));
        ASSERT_EQ(KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        samples.push_back(s);
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            for (int k = 1; k <= kSamples; k++) {
                evaluate(material, surfacePhase_, samples[i]);
                double v = at(samples[i], KxCLID_TEMPCHANNEL)[0];
                inOrder[i] += v == k;
                last[i] = v;
            }
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; i++) {
        EXPECT_EQ(inOrder[i], kSamples) << "thread " << i;
        EXPECT_EQ(last[i], kSamples);
    }
}

TEST_F(Material, InitializationSetsWhatThreadsStartFrom) {
    // The counting level runs only in "Material Initialization"; a second level copies the local to Temp.
    void* material = keep(countingMaterial(this, 4, {KxCLID_PHASEINITIALIZATION}));
    void* lev = level({KxCLID_PHASESURFACE});
    insert(material, lev);
    double one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
    insert(lev,
           node(KxCLID_RMPLINEAR, {1, KxCLID_TEMPCHANNEL, "Temp", 0}, {{0, KxCLID_FLOATCHANNEL, nullptr, -1}},
                {{KxRMPLINA_K, 0, int64_t(reinterpret_cast<intptr_t>(one))},
                 {KxRMPLINA_C, 0, int64_t(reinterpret_cast<intptr_t>(zero))}}));
    void* proto = sample();
    char* text = nullptr;
    ASSERT_EQ(link(material, proto, &text), 1);
    KxList materials;
    KxNewList(&materials);
    KxAddTail(&materials, material);
    double time = 2.5;
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRMATBASE, KxFRLOCM_INITLIBRARY, reinterpret_cast<intptr_t>(&time),
                               reinterpret_cast<intptr_t>(proto), &materials),
              1);
    KxRemove(material);
    double seen = 0;
    std::thread worker([&] {
        void* s = reinterpret_cast<void*>(KxSendMsgA3(proto, KxRM_COPY, 0, 0, nullptr));
        KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr);
        evaluate(material, surfacePhase_, s);
        seen = at(s, KxCLID_TEMPCHANNEL)[0];
        KxObjectDelete(s);
    });
    worker.join();
    EXPECT_EQ(seen, 5.0);
    KxList empty;
    KxNewList(&empty);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRMATBASE, KxFRLOCM_INITLIBRARY, reinterpret_cast<intptr_t>(&time),
                               reinterpret_cast<intptr_t>(proto), &empty),
              1);
}

// Without local variables, one thread and four threads give the same values per sample.
TEST_F(Material, StatelessMaterialSameOnFourThreads) {
    void* material = keep(KxObjectCreate(KxCLID_FRMAT, KxTAG_END));
    void* lev = level({});
    insert(material, lev);
    double k[3] = {2, 3, 4}, c[3] = {1, 0, -1};
    insert(lev, node(KxCLID_RMPLINEAR, {1, KxCLID_TEMPCHANNEL, "Temp", 0},
                     {{1, KxCLID_NORMALCHANNEL, "Normal", 0}},
                     {{KxRMPLINA_K, 0, int64_t(reinterpret_cast<intptr_t>(k))},
                      {KxRMPLINA_C, 0, int64_t(reinterpret_cast<intptr_t>(c))}}));
    void* proto = sample();
    char* text = nullptr;
    ASSERT_EQ(link(material, proto, &text), 1);
    constexpr int kSamples = 500;
    auto run = [&](int from, int to, std::vector<double>& out) {
        void* s = reinterpret_cast<void*>(KxSendMsgA3(proto, KxRM_COPY, 0, 0, nullptr));
        KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr);
        for (int i = from; i < to; i++) {
            double* n = at(s, KxCLID_NORMALCHANNEL);
            n[0] = i, n[1] = i * 0.5, n[2] = -i;
            evaluate(material, surfacePhase_, s);
            memcpy(&out[3 * size_t(i)], at(s, KxCLID_TEMPCHANNEL), 24);
        }
        KxObjectDelete(s);
    };
    std::vector<double> one(3 * kSamples), four(3 * kSamples);
    run(0, kSamples, one);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] { run(t * kSamples / 4, (t + 1) * kSamples / 4, four); });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(one, four);
    EXPECT_EQ(one[3 * 7 + 1], 3 * 3.5);
}

TEST_F(Material, CopyIsIndependentAndMaterialLevelLinksByName) {
    void* a = keep(countingMaterial(this, 10, {}));
    KxSetAttrs(a, KxRA_Name, "a", KxTAG_END);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(a, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    void* proto = sample();
    char* text = nullptr;
    ASSERT_EQ(link(copy, proto, &text), 1);
    evaluate(copy, surfacePhase_, proto);
    EXPECT_EQ(at(proto, KxCLID_TEMPCHANNEL)[0], 11.0);

    KxList names;
    KxNewList(&names);
    KxNode n1{}, n2{};
    n1.name = const_cast<char*>("a");
    n2.name = const_cast<char*>("missing");
    KxAddTail(&names, &n1);
    KxAddTail(&names, &n2);
    void* ml = keep(KxObjectCreate(KxCLID_FRMATLEVEL, KxFRMALEA_Materials, &names, KxTAG_END));
    ASSERT_NE(ml, nullptr);
    KxFrLibGroup group{};
    group.clid = KxCLID_FRMATBASE;
    KxNewList(&group.objects);
    KxList library;
    KxNewList(&library);
    KxAddTail(&library, &group);
    objects_.erase(std::find(objects_.begin(), objects_.end(), a));
    KxAddTail(&group.objects, a);
    EXPECT_NE(KxSendMsgA3(ml, KxFRLOM_LINK, 0, 0, &library), 0);
    ASSERT_EQ(link(a, proto, &text), 1);
    KxSendMsg(proto, KxRAYSMPM_INITIALIZE);
    EXPECT_EQ(evaluate(ml, surfacePhase_, proto), 1);
    EXPECT_EQ(at(proto, KxCLID_TEMPCHANNEL)[0], 11.0);
    KxRemove(a);
    objects_.insert(objects_.begin(), a); // deleted after the material level
}

// Fakes of the if and else nodes: levels that keep the flag index they are given.
int64_t fakeBranchDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_SET) {
        auto* tags = static_cast<KxTagItem*>(args);
        if (tags->tag == KxRMPIFA_FlagIndex || tags->tag == KxRMPELSEA_FlagIndex) {
            *static_cast<int64_t*>(KxInstData(cl, obj)) = tags->value;
            return 0;
        }
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t flagOf(void* obj) {
    return *static_cast<int64_t*>(KxInstData(static_cast<KxObjectHeader*>(obj)->cl, obj));
}

TEST_F(Material, IfElsePairingByDepth) {
    for (uint32_t id : {KxCLID_RMPIF, KxCLID_RMPELSE})
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_RMPLEVEL), id, fakeBranchDispatch, 8, KxRCA_Name,
                                id == KxCLID_RMPIF ? "kxrmpif" : "kxrmpelse", KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
    auto make = [](uint32_t id) {
        void* o = KxObjectCreate(id, KxTAG_END);
        *static_cast<int64_t*>(KxInstData(static_cast<KxObjectHeader*>(o)->cl, o)) = -1;
        return o;
    };
    void* material = keep(KxObjectCreate(KxCLID_FRMAT, KxTAG_END));
    void* top = level({});
    insert(material, top);
    void* if1 = make(KxCLID_RMPIF);
    void* else1 = make(KxCLID_RMPELSE);
    void* else2 = make(KxCLID_RMPELSE);
    void* inner = level({});
    void* if2 = make(KxCLID_RMPIF);
    void* else3 = make(KxCLID_RMPELSE);
    insert(top, if1);
    insert(top, KxObjectCreate(KxCLID_RMPCON, KxTAG_END));
    insert(top, else1);
    insert(top, else2);
    insert(top, inner);
    insert(inner, if2);
    insert(inner, else3);
    EXPECT_NE(KxSendMsgA3(material, KxFRLOM_LINK, 0, 0, nullptr), 0);
    EXPECT_EQ(flagOf(if1), 0);
    EXPECT_EQ(flagOf(else1), 0);
    EXPECT_EQ(flagOf(else2), -1);
    EXPECT_EQ(flagOf(if2), 1);
    EXPECT_EQ(flagOf(else3), 1);
}
} // namespace
