// Procedure call and language nodes: linking by name, parameter counts, running a program text.
#include <string>

#include "kx/kxlang.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
using Procedure = ShadeTest;

TEST_F(Procedure, CallLinksByNameAndRuns) {
    ASSERT_EQ(KxRegisterRMatPropProcCallClass(app_), 1);
    void* proc =
        keep(KxObjectCreate(KxCLID_RMPLEVEL, KxRA_Name, "twice", KxRMPLEVA_InParamCount, 1, KxTAG_END));
    double two[3] = {2, 2, 2}, zero[3] = {0, 0, 0};
    insert(proc, node(KxCLID_RMPLINEAR, {0, KxCLID_VECTORCHANNEL, nullptr, 0},
                      {{0, KxCLID_VECTORCHANNEL, nullptr, 1}},
                      {{KxRMPLINA_K, 0, reinterpret_cast<intptr_t>(two)},
                       {KxRMPLINA_C, 0, reinterpret_cast<intptr_t>(zero)}}));
    KxFrLibGroup group{};
    group.clid = KxCLID_RMPLEVEL;
    KxNewList(&group.objects);
    KxList library;
    KxNewList(&library);
    auto call = [&](const char* name, int inputs) {
        std::vector<NodeInput> ins;
        for (int i = 1; i <= inputs; i++)
            ins.push_back({0, KxCLID_VECTORCHANNEL, nullptr, i});
        return keep(node(KxCLID_RMPPROCCALL, {0, KxCLID_VECTORCHANNEL, nullptr, 0}, ins,
                         {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)}}));
    };
    void* good = call("twice", 1);
    EXPECT_NE(KxSendMsgA3(good, KxFRLOM_LINK, 0, 0, &library), 0); // no level group: stays unlinked
    KxAddTail(&library, &group);
    objects_.erase(std::find(objects_.begin(), objects_.end(), proc));
    KxAddTail(&group.objects, proc);
    EXPECT_NE(KxSendMsgA3(good, KxFRLOM_LINK, 0, 0, &library), 0);
    double out[3] = {}, in[3] = {1, 2, 3};
    double* regs[16] = {out, in};
    void* frame[5] = {regs, nullptr, nullptr, nullptr, nullptr};
    KxSendMsgA3(good, KxRMPM_EVALUATE, 0, 0, frame);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(KxSendMsgA3(call("nobody", 1), KxFRLOM_LINK, 0, 0, &library), 0);
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(call("twice", 2), KxFRLOM_LINK, 0, 0, &library), 0);
    EXPECT_NE(report.text().find("Wrong amount of parameters in procedure call: twice"), std::string::npos);
    KxRemove(proc);
    objects_.push_back(proc);
}

std::string interpreted;
int64_t fakeLanguage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxPLM_INTERP) return KxInheritA3(cl, obj, method, p1, p2, args);
    interpreted = args ? static_cast<const char*>(args) : "(null)";
    return 42;
}

TEST_F(Procedure, LanguageNodeRunsItsText) {
    ASSERT_EQ(KxRegisterRMatPropPLClass(app_), 1);
    ASSERT_EQ(KxRegisterPrgLngClass(app_), 1);
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRGLNG), 9902, fakeLanguage, 0, KxRCA_Name, "fakelang",
                            KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    void* n = keep(
        node(KxCLID_RMPPL, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {},
             {{KxRMPPLA_Buffer, 0, reinterpret_cast<intptr_t>("x = 1")}, {KxRMPPLA_LanguageClid, 0, 9902}}));
    ASSERT_NE(n, nullptr);
    double out[3] = {5, 5, 5};
    double* regs[4] = {out};
    EXPECT_EQ(KxSendMsgA3(n, KxRMPM_EVALBYPARAM, reinterpret_cast<intptr_t>(&regs[1]),
                          reinterpret_cast<intptr_t>(out), nullptr),
              42);
    EXPECT_EQ(interpreted, "x = 1");
    EXPECT_EQ(out[0], 5);
    KxSetAttrs(n, KxRMPPLA_Buffer, nullptr, KxTAG_END);
    KxSendMsgA3(n, KxRMPM_EVALBYPARAM, 0, 0, nullptr);
    EXPECT_EQ(interpreted, "(null)");
    ReportCapture report;
    EXPECT_EQ(node(KxCLID_RMPPL, {0, KxCLID_FLOATCHANNEL, nullptr, 0}, {}, {{KxRMPPLA_LanguageClid, 0, 0}}),
              nullptr);
}
} // namespace
