// The caustics material built on the engine when no callback provides it: the level, the signal trap
// and the operation, the mapping that attaches it, and a refused begin that leaves nothing open.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxfrbaseids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t cauEngineClass = 900842;
constexpr uint32_t cauObjectClass = 900843;

// One engine message with the values the tests check (-1 or empty when absent).
struct CauCall {
    uint32_t method;
    int64_t p1, p2;
    std::string name;                    // KxRA_Name
    int64_t phaseCount = -1, phase = -1; // level
    int64_t width = -1, height = -1, tileX = -1, tileY = -1, silent = -1, defaults = -1;
    double radius = -1;
    std::string bitmap;
    int64_t operation = -1, opCode = -1, outType = -1, outChannel = -1, inCount = -1;
    std::string outName;
    std::vector<int64_t> inTypes, inChannels;
    std::vector<std::string> inNames;
    std::string source; // KxFRMA_SourceName
    int64_t priority = 0;
};

struct CauState {
    std::vector<CauCall> engine;
    int32_t closedU = 0, closedV = 0, w = 0, h = 0; // 0: not set on the object
    size_t refuseAt = 0;                            // 1-based number of the begin that answers 0
    size_t refuseEndAt = 0;                         // the same for ends
    size_t begins = 0, ends = 0;
    int32_t callbackAnswer = -1; // -1: no callback
    std::vector<std::string> callbackNames;
};
CauState& cau() {
    static CauState s;
    return s;
}

std::string cauText(KxTagItem* tags, uint32_t tag) {
    const char* s = reinterpret_cast<const char*>(KxTagVal(tags, tag, 0));
    return s ? s : "";
}
int64_t cauVal(KxTagItem* tags, uint32_t tag) {
    return KxTagFind(tag, tags) ? KxTagVal(tags, tag, 0) : -1;
}

int64_t cauEngine(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    CauCall c{method, p1, p2};
    if (method == KxFRM_ENDLIBOBJECT) c.p2 = reinterpret_cast<intptr_t>(args);
    if (tags && (method == KxFRM_BEGINLIBOBJECT || method == KxFRM_BEGINMAPPING)) {
        c.name = cauText(tags, KxRA_Name);
        c.phaseCount = cauVal(tags, KxRMPLEVA_PhaseCount);
        if (auto* ph = reinterpret_cast<const uint32_t*>(KxTagVal(tags, KxRMPLEVA_Phases, 0)))
            c.phase = ph[0];
        c.width = cauVal(tags, KxRMPSIA_Width);
        c.height = cauVal(tags, KxRMPSIA_Height);
        c.tileX = cauVal(tags, KxRMPBMA_TileX);
        c.tileY = cauVal(tags, KxRMPBMA_TileY);
        c.silent = cauVal(tags, KxRMPBMA_Silent);
        c.defaults = cauVal(tags, KxRMPBMA_UseDefaultBindings);
        if (auto* r = reinterpret_cast<const double*>(KxTagVal(tags, KxRMPBMA_SmoothRadius, 0)))
            c.radius = *r;
        c.bitmap = cauText(tags, KxRMPBMA_BitmapName);
        c.operation = cauVal(tags, KxRMPA_Operation);
        c.opCode = cauVal(tags, KxRMPOPEA_Operation);
        c.outType = cauVal(tags, KxRMPA_OutputType);
        c.outChannel = cauVal(tags, KxRMPA_OutputChannel);
        c.outName = cauText(tags, KxRMPA_OutputName);
        c.inCount = cauVal(tags, KxRMPA_InputCnt);
        auto* types = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxRMPA_InputTypes, 0));
        auto* chans = reinterpret_cast<const uint32_t*>(KxTagVal(tags, KxRMPA_InputChannels, 0));
        auto* names = reinterpret_cast<const char* const*>(KxTagVal(tags, KxRMPA_InputNames, 0));
        for (int64_t i = 0; i < c.inCount; i++) {
            if (types) c.inTypes.push_back(types[i]);
            if (chans) c.inChannels.push_back(chans[i]);
            if (names) c.inNames.push_back(names[i] ? names[i] : "");
        }
        c.source = cauText(tags, KxFRMA_SourceName);
        c.priority = KxTagVal(tags, KxFRMA_Priority, 0);
    }
    cau().engine.push_back(c);
    if (method == KxFRM_BEGINLIBOBJECT && ++cau().begins == cau().refuseAt) return 0;
    if (method == KxFRM_ENDLIBOBJECT && ++cau().ends == cau().refuseEndAt) return 0;
    return 1;
}

int32_t cauCallback(int64_t, void*, const char* name) {
    cau().callbackNames.push_back(name);
    return cau().callbackAnswer;
}

int64_t cauObject(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj || method != KxRM_GET)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
    for (auto* t = static_cast<KxTagItem*>(args); t && t->tag != KxTAG_END; t++) {
        auto* v = reinterpret_cast<int32_t*>(t->value);
        if (!v) continue;
        if (t->tag == KxPRIMA_ClosedU) *v = cau().closedU;
        if (t->tag == KxPRIMA_ClosedV) *v = cau().closedV;
        if (t->tag == KxPRIMA_CausticsW && cau().w) *v = cau().w;
        if (t->tag == KxPRIMA_CausticsH && cau().h) *v = cau().h;
    }
    return r;
}

class CausticsTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        cau() = CauState{};
        for (auto reg : {KxRegisterColorChannelClass, KxRegisterIlmChannelClass, KxRegisterTempChannelClass,
                         KxRegisterMSCChannelClass})
            ASSERT_EQ(reg(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), cauEngineClass, cauEngine, 0, KxRCA_Name, "cauengine",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), cauObjectClass, cauObject, 0, KxRCA_Name,
                                "cauobject", KxTAG_END),
                  nullptr);
        eng_ = keep(KxObjectCreate(cauEngineClass, KxTAG_END));
        obj_ = keep(KxObjectCreate(cauObjectClass, KxTAG_END));
        ASSERT_NE(eng_, nullptr);
        ASSERT_NE(obj_, nullptr);
    }
    int64_t caustics() {
        cau().engine.clear();
        cau().begins = cau().ends = 0;
        found_ = 0;
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(eng_)},
                            {141028, 0, reinterpret_cast<intptr_t>(&found_)},
                            {cau().callbackAnswer >= 0 ? 141025u : uint32_t(KxTAG_IGNORE), 0,
                             reinterpret_cast<intptr_t>(&cauCallback)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(obj_, KxPRIMM_RENDERCAUSTICSMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr);
    }
    static std::string channel(uint32_t clid) {
        const char* name = nullptr;
        KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
        return name ? name : "";
    }
    void* eng_ = nullptr;
    void* obj_ = nullptr;
    int32_t found_ = 0;
};

TEST_F(CausticsTest, MaterialIsBuiltOnTheEngineWithoutCallback) {
    struct Case {
        int32_t w, h, closedU, closedV;
        int64_t wantW, wantH;
        double radius;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 20, 20, 0.15},  // defaults
        {10, 30, 1, 0, 10, 30, 0.2}, // 3/10 capped
        {60, 40, 0, 1, 60, 40, 0.05},
    };
    for (const Case& c : cases) {
        cau().w = c.w, cau().h = c.h, cau().closedU = c.closedU, cau().closedV = c.closedV;
        ASSERT_EQ(caustics(), 1);
        const std::vector<CauCall>& e = cau().engine;
        const std::vector<std::pair<uint32_t, int64_t>> want = {{KxFRM_BEGINLIBOBJECT, KxCLID_FRMAT},
                                                                {KxFRM_BEGINLIBOBJECT, KxCLID_RMPLEVEL},
                                                                {KxFRM_BEGINLIBOBJECT, KxCLID_RMPSIGNALTRAP},
                                                                {KxFRM_ENDLIBOBJECT, 0},
                                                                {KxFRM_BEGINLIBOBJECT, KxCLID_RMPOPERATION},
                                                                {KxFRM_ENDLIBOBJECT, 0},
                                                                {KxFRM_ENDLIBOBJECT, 0},
                                                                {KxFRM_ENDLIBOBJECT, 0},
                                                                {KxFRM_BEGINMAPPING, 453},
                                                                {KxFRM_ENDMAPPING, 0}};
        ASSERT_EQ(e.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(e[i].method, want[i].first) << i;
            EXPECT_EQ(e[i].p1, want[i].second) << i;
            if (e[i].method == KxFRM_BEGINLIBOBJECT || e[i].method == KxFRM_ENDLIBOBJECT)
                EXPECT_EQ(e[i].p2, int64_t(KxCLID_FRMATBASE)) << i;
        }
        const std::string name = e[0].name;
        EXPECT_EQ(name.rfind("caustics", 0), 0u) << name;
        EXPECT_EQ(e[1].phaseCount, 1);
        EXPECT_EQ(e[1].phase, int64_t(KxCLID_PHASESURFACE));
        const CauCall& trap = e[2];
        EXPECT_EQ(trap.width, c.wantW);
        EXPECT_EQ(trap.height, c.wantH);
        EXPECT_DOUBLE_EQ(trap.radius, c.radius);
        EXPECT_EQ(trap.tileX, c.closedU);
        EXPECT_EQ(trap.tileY, c.closedV);
        EXPECT_EQ(trap.silent, 1);
        EXPECT_EQ(trap.defaults, 1);
        char folder[256];
        KxAppConfigUserFileName(app_, folder, "temp", name.c_str());
        EXPECT_EQ(trap.bitmap, std::string(folder) + ".kxi");
        EXPECT_EQ(trap.operation, 0);
        EXPECT_EQ(trap.outType, 1);
        EXPECT_EQ(trap.outChannel, int64_t(KxCLID_TEMPCHANNEL));
        EXPECT_EQ(trap.outName, channel(KxCLID_TEMPCHANNEL));
        EXPECT_EQ(trap.inCount, 1);
        EXPECT_EQ(trap.inTypes, std::vector<int64_t>{1});
        EXPECT_EQ(trap.inChannels, std::vector<int64_t>{KxCLID_MATSPCOORDCHANNEL});
        EXPECT_EQ(trap.inNames, std::vector<std::string>{channel(KxCLID_MATSPCOORDCHANNEL)});
        const CauCall& op = e[4];
        EXPECT_EQ(op.opCode, 6);
        EXPECT_EQ(op.operation, 1);
        EXPECT_EQ(op.outType, 1);
        EXPECT_EQ(op.outChannel, int64_t(KxCLID_ILMCHANNEL));
        EXPECT_EQ(op.outName, channel(KxCLID_ILMCHANNEL));
        EXPECT_EQ(op.inCount, 2);
        EXPECT_EQ(op.inTypes, (std::vector<int64_t>{1, 1}));
        EXPECT_EQ(op.inChannels, (std::vector<int64_t>{KxCLID_TEMPCHANNEL, KxCLID_COLORCHANNEL}));
        EXPECT_EQ(op.inNames,
                  (std::vector<std::string>{channel(KxCLID_TEMPCHANNEL), channel(KxCLID_COLORCHANNEL)}));
        EXPECT_EQ(e[8].source, name);
        EXPECT_EQ(e[8].priority, -2);
        EXPECT_EQ(found_, 1);
    }
    for (uint32_t clid :
         {KxCLID_TEMPCHANNEL, KxCLID_MATSPCOORDCHANNEL, KxCLID_ILMCHANNEL, KxCLID_COLORCHANNEL})
        EXPECT_FALSE(channel(clid).empty()) << clid;
}

TEST_F(CausticsTest, RefusedBeginFailsAndLeavesNothingOpen) {
    for (size_t refuse = 1; refuse <= 4; refuse++) {
        cau().refuseAt = refuse;
        EXPECT_EQ(caustics(), 0) << refuse;
        int32_t open = 0;
        size_t begins = 0;
        for (const CauCall& c : cau().engine) {
            EXPECT_NE(c.method, KxFRM_BEGINMAPPING) << refuse;
            if (c.method == KxFRM_BEGINLIBOBJECT && ++begins != refuse) open++;
            if (c.method == KxFRM_ENDLIBOBJECT) open--;
            EXPECT_GE(open, 0) << refuse;
        }
        EXPECT_EQ(begins, refuse);
        EXPECT_EQ(open, 0) << refuse;
        EXPECT_EQ(found_, 0) << refuse;
    }
}

TEST_F(CausticsTest, RefusedEndFailsAndClosesTheRest) {
    for (size_t refuse = 1; refuse <= 4; refuse++) {
        cau().refuseEndAt = refuse;
        EXPECT_EQ(caustics(), 0) << refuse;
        size_t begins = 0, ends = 0;
        for (const CauCall& c : cau().engine) {
            EXPECT_NE(c.method, KxFRM_BEGINMAPPING) << refuse;
            begins += c.method == KxFRM_BEGINLIBOBJECT;
            ends += c.method == KxFRM_ENDLIBOBJECT;
        }
        EXPECT_EQ(ends, begins) << refuse; // each open object got its end, the refused one included
        EXPECT_EQ(found_, 0) << refuse;
    }
}

TEST_F(CausticsTest, CallbackAnswersChooseWhoBuildsTheMaterial) {
    struct Case {
        int32_t answer;
        int64_t result;
        size_t calls; // engine messages
        bool built;   // material built here
    };
    const Case cases[] = {
        {0, 0, 0, false}, {1, 1, 2, false}, {2, 1, 0, false}, {3, 1, 10, true}, {7, 1, 10, true}};
    for (const Case& c : cases) {
        cau().callbackAnswer = c.answer;
        cau().callbackNames.clear();
        EXPECT_EQ(caustics(), c.result) << c.answer;
        ASSERT_EQ(cau().engine.size(), c.calls) << c.answer;
        ASSERT_EQ(cau().callbackNames.size(), 1u);
        if (c.built) {
            EXPECT_EQ(cau().engine[0].p1, int64_t(KxCLID_FRMAT));
            EXPECT_EQ(cau().engine[0].name, cau().callbackNames[0]);
        }
        if (c.calls) EXPECT_EQ(cau().engine[c.calls - 2].source, cau().callbackNames[0]) << c.answer;
        EXPECT_EQ(found_, c.result && c.calls ? 1 : 0) << c.answer;
    }
}

} // namespace
} // namespace scenetest
