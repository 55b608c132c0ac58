// Statement nodes: registration, generated names, attribute views and the render twins they ask for.
#include <cmath>

#include "mat_stmt_fixture.h"

namespace stmttest {
namespace {

using StatementClass = StmtTest;

// New parameter: name, position, channel class of its kind (a plain value in the argument word).
int64_t newParam(void* proc, const char* name, int64_t position, uint32_t type) {
    return KxSendMsgA3(proc, KxMPPROCM_NEWPARAMETER, reinterpret_cast<intptr_t>(name), position, KxArgWord(type));
}

struct ClassRow {
    uint32_t clid;
    const char* name;
    uint32_t super;
    int32_t version;
};

TEST_F(StatementClass, RegistrationTableMatchesTheClasses) {
    const ClassRow rows[] = {
        {KxCLID_MPVARIABLE, "kxmpvar", KxCLID_MATPROP, 1},  {KxCLID_MPOPERATION, "kxmpoper", KxCLID_MATPROP, 3},
        {KxCLID_MPCONSTANT, "kxmpcnst", KxCLID_MATPROP, 1}, {KxCLID_MPCOPY, "kxmpcopy", KxCLID_MATPROP, 0},
        {KxCLID_MPIF, "kxmpif", KxCLID_MPLEVEL, 2},         {KxCLID_MPELSE, "kxmpelse", KxCLID_MPLEVEL, 0},
        {KxCLID_MPPROCEDURE, "kxmpproc", KxCLID_MPLEVEL, 2}, {KxCLID_MPCALL, "kxmpcall", KxCLID_MATPROP, 0},
        {KxCLID_MPDERIVE, "kxmpder", KxCLID_MPLEVEL, 0},    {KxCLID_MPCOMMENT, "kxmpcomm", KxCLID_MATPROP, 0},
        {KxCLID_MPPL, "kxmppl", KxCLID_MATPROP, 0},
    };
    for (const ClassRow& r : rows) {
        SCOPED_TRACE(r.name);
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr);
        const char* name = nullptr;
        int32_t version = -1, super = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_Version, &version, KxRCA_SuperClassID, &super, KxTAG_END);
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(super, int32_t(r.super));
        EXPECT_EQ(version, r.version);
    }
    // The render twins come with their nodes.
    for (uint32_t twin : {KxCLID_RMPCON, KxCLID_RMPVEC, KxCLID_RMPCOPY, KxCLID_RMPIF, KxCLID_RMPELSE,
                          KxCLID_RMPPROCCALL, KxCLID_RMPOPERATION, KxCLID_RMPDERIVE, KxCLID_RMPPL})
        EXPECT_NE(KxClassFind(twin), nullptr) << twin;
    EXPECT_EQ(KxRegisterMPIfClass(app_), 1);
    EXPECT_EQ(KxRegisterMPProgrLangShaderClass(app_), 1);
}

// ---- generated names ----

TEST_F(StatementClass, NamesFollowTheExamples) {
    double color[3] = {1, 0.5, 0.25}, f = 0.3;
    void* c = make(KxCLID_MPCONSTANT, KxMPCA_Constant, color);
    EXPECT_EQ(str(c, KxMATPRPA_Name), "Constant(1, 0.5, 0.25)");
    void* fl = make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, KxCLID_FLOATCHANNEL, KxMPCA_Float, &f);
    EXPECT_EQ(str(fl, KxMATPRPA_Name), "Constant(0.3)");
    void* n = make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, intChannel, KxMPCA_Constant, 7);
    EXPECT_EQ(str(n, KxMATPRPA_Name), "Constant(7)");

    void* proc = make(KxCLID_MPPROCEDURE, KxMPPROCA_CallName, "Blend");
    newParam(proc, "a", 0, KxCLID_COLORCHANNEL);
    newParam(proc, "b", 0, KxCLID_COLORCHANNEL);
    EXPECT_EQ(name(proc), "Blend(a, b)");

    void* call = make(KxCLID_MPCALL);
    EXPECT_EQ(str(call, KxMATPRPA_Name), "Call ");
    KxSetAttrs(call, KxMPCALLA_ProcedureName, "Blend", KxTAG_END);
    EXPECT_EQ(str(call, KxMATPRPA_Name), "Call Blend");

    const char* height = "Height";
    int32_t one = 1;
    void* der = make(KxCLID_MPDERIVE, KxMATPRPA_OutputName, "Normal", KxMATPRPA_OutputChannel, KxCLID_VECTORCHANNEL);
    KxSendMsg(der, KxMATPRPM_SETINPUTS, KxMATPRPA_InputNames, &height, KxMATPRPA_InputTypes, &one, KxTAG_END);
    EXPECT_EQ(name(der), "Normal=Derive(Height)");

    const char* ab[2] = {"A", "B"};
    void* op = make(KxCLID_MPOPERATION, KxMATPRPA_OutputName, "C");
    KxSendMsg(op, KxMATPRPM_SETINPUTS, KxMATPRPA_InputNames, ab, KxTAG_END);
    EXPECT_EQ(name(op), "C=add(A, B)");

    void* comment = make(KxCLID_MPCOMMENT, KxMATPRPA_Tip, "remember the gamma");
    EXPECT_EQ(name(comment), "Comment remember the gamma");

    void* iff = make(KxCLID_MPIF);
    EXPECT_EQ(str(iff, KxMATPRPA_Name), "If");
    KxSetAttrs(iff, KxMPIFA_Type, 1, KxTAG_END);
    EXPECT_EQ(str(iff, KxMATPRPA_Name), "While");
    EXPECT_EQ(str(make(KxCLID_MPELSE), KxMATPRPA_Name), "Else");
    EXPECT_EQ(str(make(KxCLID_MPPL), KxMATPRPA_Name), "Procedural");
}

TEST_F(StatementClass, CustomNameIsKeptWhenTheStatementChanges) {
    void* v = make(KxCLID_MPVARIABLE);
    KxSetAttrs(v, KxRA_Name, "mine", KxTAG_END);
    double x = 4;
    KxSetAttrs(v, KxMPVARA_Clid, KxCLID_FLOATCHANNEL, KxMPVARA_Float, &x, KxTAG_END);
    EXPECT_EQ(name(v), "mine");
    void* d = make(KxCLID_MPDERIVE);
    KxSetAttrs(d, KxRA_Name, "bump", KxTAG_END);
    KxSetAttrs(d, KxMATPRPA_OutputName, "Other", KxTAG_END);
    EXPECT_EQ(name(d), "bump");
}

// ---- variable ----

TEST_F(StatementClass, VariableNamesCountAndInitialisationGivesAnOutput) {
    void* a = make(KxCLID_MPVARIABLE);
    std::string first = str(a, KxMPVARA_Name);
    ASSERT_EQ(first.rfind("Var", 0), 0u);
    int32_t n = atoi(first.c_str() + 3);
    void* b = make(KxCLID_MPVARIABLE, KxMPVARA_Name, "given");
    void* c = make(KxCLID_MPVARIABLE);
    EXPECT_EQ(str(b, KxMPVARA_Name), "given");
    EXPECT_EQ(str(c, KxMPVARA_Name), "Var" + std::to_string(n + 2));
    EXPECT_EQ(name(a), "COLOR " + first);
    EXPECT_EQ(i32(a, KxMATPRPA_HasOutput), 0);
    KxSetAttrs(a, KxMPVARA_Initialize, 1, KxTAG_END);
    EXPECT_EQ(name(a), "COLOR " + first + " = (0, 0, 0)");
    EXPECT_EQ(i32(a, KxMATPRPA_HasOutput), 1);
    EXPECT_EQ(str(a, KxMATPRPA_OutputName), first);
}

TEST_F(StatementClass, VariableValueViews) {
    double half = 0.5, two = 2, out[3] = {};
    void* vec = make(KxCLID_MPVARIABLE, KxMPVARA_Clid, KxCLID_VECTORCHANNEL, KxMPVARA_Float, &half);
    KxGetAttrs(vec, KxMPVARA_Vector, out, KxTAG_END);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], 0.5);
    EXPECT_EQ(out[2], 0.5);
    void* fl = make(KxCLID_MPVARIABLE, KxMPVARA_Clid, KxCLID_FLOATCHANNEL, KxMPVARA_Float, &two,
                    KxMPVARA_Initialize, 1, KxMPVARA_Name, "k");
    KxGetAttrs(fl, KxMPVARA_Vector, out, KxTAG_END);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(name(fl), "FLOAT k = 2");
    // A variable is declared, never rendered.
    void* e = engine();
    EXPECT_EQ(KxSendMsgA3(vec, KxMATPRPM_EXPORT, 0, 0, e), 1);
    EXPECT_TRUE(seen().twins.empty());
}

// ---- operation ----

TEST_F(StatementClass, OperationAdjustsItsInputs) {
    void* op = make(KxCLID_MPOPERATION);
    EXPECT_EQ(i32(op, KxMPOPERA_Operation), 0);
    EXPECT_EQ(i32(op, KxMATPRPA_InputChannelCount), 2);
    EXPECT_EQ(str(op, KxMATPRPA_Name), "add");
    KxSetAttrs(op, KxMPOPERA_Operation, 16, KxTAG_END);
    EXPECT_EQ(i32(op, KxMATPRPA_InputChannelCount), 1);
    KxSetAttrs(op, KxMPOPERA_Operation, 37, KxTAG_END);
    ASSERT_EQ(i32(op, KxMATPRPA_InputChannelCount), 4);
    const int32_t* ch = nullptr;
    const int32_t* types = nullptr;
    KxGetAttrs(op, KxMATPRPA_InputChannels, &ch, KxMATPRPA_InputTypes, &types, KxTAG_END);
    ASSERT_TRUE(ch && types);
    EXPECT_EQ(std::vector<int32_t>(ch, ch + 4), (std::vector<int32_t>{462, 462, 425, 1514}));
    EXPECT_EQ(std::vector<int32_t>(types, types + 4), (std::vector<int32_t>{1, 2, 1, 1}));
    EXPECT_EQ(i32(op, KxMATPRPA_OutputChannel), int32_t(KxCLID_REFRRAYCHANNEL));

    // Same operand count: inputs and output stay.
    void* add = make(KxCLID_MPOPERATION);
    KxSetAttrs(add, KxMPOPERA_Operation, 38, KxTAG_END);
    KxGetAttrs(add, KxMATPRPA_InputChannels, &ch, KxTAG_END);
    EXPECT_EQ(ch[0], int32_t(KxCLID_MATSPCOORDCHANNEL));
    EXPECT_EQ(i32(add, KxMATPRPA_OutputChannel), int32_t(KxCLID_COLORCHANNEL));

    void* ff = make(KxCLID_MPOPERATION, KxMPOPERA_Operation, 8);
    KxSetAttrs(ff, KxMPOPERA_Operation, 40, KxTAG_END);
    KxGetAttrs(ff, KxMATPRPA_InputChannels, &ch, KxTAG_END);
    EXPECT_EQ(i32(ff, KxMATPRPA_InputChannelCount), 2);
    EXPECT_EQ(ch[0], int32_t(KxCLID_BUMPEDNORMALCHANNEL));
    EXPECT_EQ(ch[1], int32_t(KxCLID_RAYCHANNEL));
    EXPECT_EQ(i32(ff, KxMATPRPA_OutputChannel), int32_t(KxCLID_COLORCHANNEL));

    KxSetAttrs(ff, KxMPOPERA_Operation, 99, KxTAG_END);
    EXPECT_EQ(str(ff, KxMATPRPA_Name), "<null>");
}

TEST_F(StatementClass, OperationMenuListsNamesAlphabeticallyWithFormulasLast) {
    const int32_t* codes = nullptr;
    const char* const* names = nullptr;
    KxGetClassAttrs(KxCLID_MPOPERATION, KxMPOPERCA_Codes, &codes, KxMPOPERCA_Names, &names, KxTAG_END);
    ASSERT_TRUE(codes && names);
    EXPECT_STREQ(names[0], "abs. value");
    EXPECT_STREQ(names[40], "(x,y,z)->(x+y+z)/3");
    EXPECT_EQ(names[41], nullptr);
    std::vector<bool> used(41, false);
    for (int32_t i = 0; i < 41; i++) {
        ASSERT_TRUE(codes[i] >= 0 && codes[i] < 41);
        used[size_t(codes[i])] = true;
        if (i > 0 && i < 35) EXPECT_LT(strcmp(names[i - 1], names[i]), 0) << i;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 41);
}

// ---- constant ----

TEST_F(StatementClass, ConstantViewsFollowTheOutputType) {
    double v29 = 2.9, m29 = -2.9, vec[3] = {1, 2, 3}, four[4] = {1, 2, 3, 4}, out[4] = {};
    void* i = make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, intChannel, KxMPCA_Float, &v29);
    EXPECT_EQ(i32(i, KxMPCA_Constant), 2);
    KxSetAttrs(i, KxMPCA_Float, &m29, KxTAG_END);
    EXPECT_EQ(i32(i, KxMPCA_Constant), -2);

    void* v = make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, KxCLID_VECTORCHANNEL, KxMPCA_Vector, vec);
    KxGetAttrs(v, KxMPCA_Vector4, out, KxTAG_END);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 1);

    void* q = make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, quadChannel, KxMPCA_Vector4, four);
    KxSetAttrs(q, KxMPCA_Vector, vec, KxTAG_END);
    KxGetAttrs(q, KxMPCA_Constant, out, KxTAG_END);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(KxSendMsgA3(q, KxMPCM_GETOUTPUTTYPE, 0, 0, nullptr), 6);

    // A colour answers its first component as a float until it works on one component.
    double color[3] = {0.25, 0.5, 0.75}, got = 0;
    void* c = make(KxCLID_MPCONSTANT, KxMPCA_Constant, color);
    KxGetAttrs(c, KxMPCA_Float, &got, KxTAG_END);
    EXPECT_EQ(got, 0.25);
    KxSetAttrs(c, KxMATPRPA_OutputSubIndex, 2, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c, KxMPCM_GETOUTPUTTYPE, 0, 0, nullptr), 2);
    EXPECT_EQ(str(c, KxMATPRPA_Name), "Constant(0.25)");
}

TEST_F(StatementClass, ConstantTwinsCarryTheValue) {
    struct Row {
        uint32_t channel;
        uint32_t twin;
        std::vector<double> values;
        bool made; // the renderer takes at most three components
    };
    double four[4] = {1, 2, 3, 4};
    const Row rows[] = {{KxCLID_COLORCHANNEL, KxCLID_RMPVEC, {1, 2, 3}, true},
                        {quadChannel, KxCLID_RMPVEC, {1, 2, 3}, false},
                        {KxCLID_FLOATCHANNEL, KxCLID_RMPCON, {1}, true},
                        {intChannel, KxCLID_RMPCON, {1}, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.channel);
        seen().twins.clear();
        void* c = make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, r.channel, KxMPCA_Vector4, four);
        EXPECT_EQ(beginExport(c), 1);
        ASSERT_EQ(seen().twins.size(), 1u);
        EXPECT_EQ(seen().twins[0].clid, r.twin);
        EXPECT_EQ(seen().twins[0].values, r.values);
        EXPECT_EQ(seen().twins[0].made, r.made);
    }
}

// ---- copy ----

TEST_F(StatementClass, CopyRemapFollowsTheChannels) {
    struct Row {
        uint32_t output;
        int32_t input; // 0: no input
        std::vector<int32_t> remap;
    };
    const Row rows[] = {{KxCLID_FLOATCHANNEL, KxCLID_COLORCHANNEL, {1, 0, 0}},
                        {KxCLID_COLORCHANNEL, KxCLID_FLOATCHANNEL, {1, 1, 1}},
                        {KxCLID_COLORCHANNEL, 0, {0, 0, 0}},
                        {KxCLID_COLORCHANNEL, KxCLID_VECTORCHANNEL, {1, 2, 3}}};
    for (const Row& r : rows) {
        void* c = make(KxCLID_MPCOPY);
        EXPECT_EQ(i32(c, KxMPCOPYA_Remap2), 2);
        if (r.input)
            KxSetAttrs(c, KxMATPRPA_InputChannels, &r.input, KxTAG_END);
        else
            KxSetAttrs(c, KxMATPRPA_InputChannelCount, 0, KxTAG_END);
        KxSetAttrs(c, KxMATPRPA_OutputChannel, r.output, KxTAG_END);
        std::vector<int32_t> got = {i32(c, KxMPCOPYA_Remap1), i32(c, KxMPCOPYA_Remap2), i32(c, KxMPCOPYA_Remap3)};
        EXPECT_EQ(got, r.remap) << r.output << " " << r.input;
    }
    void* c = make(KxCLID_MPCOPY);
    EXPECT_EQ(KxSendMsgA3(c, KxRM_SET, 0, 0, nullptr), 0);
    KxSetAttrs(c, KxMPCOPYA_Remap2, 7, KxTAG_END);
    EXPECT_EQ(i32(c, KxMPCOPYA_Remap2), 7);
}

// A remap entry beyond the source's components would index past the twin's input: it is handed on
// disabled.
TEST_F(StatementClass, CopyTwinNeverGetsASourceOutsideItsInput) {
    int32_t color = KxCLID_COLORCHANNEL;
    void* c = make(KxCLID_MPCOPY, KxMATPRPA_OutputChannel, KxCLID_COLORCHANNEL);
    KxSetAttrs(c, KxMATPRPA_InputChannels, &color, KxTAG_END);
    KxSetAttrs(c, KxMPCOPYA_Remap1, 3, KxMPCOPYA_Remap2, 7, KxMPCOPYA_Remap3, 1, KxTAG_END);
    ASSERT_EQ(beginExport(c), 1);
    ASSERT_EQ(seen().twins.size(), 1u);
    const Twin& t = seen().twins[0];
    EXPECT_EQ(t.clid, KxCLID_RMPCOPY);
    EXPECT_EQ(t.tags.at(KxRMPCOPYA_Enable1), 1);
    EXPECT_EQ(t.tags.at(KxRMPCOPYA_Source1), 2);
    EXPECT_EQ(t.tags.at(KxRMPCOPYA_Enable2), 0);
    EXPECT_EQ(t.tags.at(KxRMPCOPYA_Source2), 0);
    EXPECT_EQ(t.tags.at(KxRMPCOPYA_Enable3), 1);
    EXPECT_EQ(t.tags.at(KxRMPCOPYA_Source3), 0);
    EXPECT_TRUE(t.made);
}

// ---- conditions ----

TEST_F(StatementClass, IfTwinCarriesTheTestAndReportsBadValues) {
    double lo = 0.5, hi = 0.75;
    void* iff = make(KxCLID_MPIF, KxMPIFA_CombineOperation, 1, KxMPIFA_Condition2, 3, KxMPIFA_Min2, &lo,
                     KxMPIFA_Max3, &hi);
    EXPECT_EQ(i32(iff, KxMATPRPA_InputChannelCount), 1);
    ASSERT_EQ(beginExport(iff), 1);
    const Twin& t = seen().twins.at(0);
    EXPECT_EQ(t.clid, KxCLID_RMPIF);
    EXPECT_EQ(t.tags.at(KxRMPIFA_Type), 0);
    EXPECT_EQ(t.tags.at(KxRMPIFA_CombineOperation), 1);
    EXPECT_EQ(t.tags.at(KxRMPIFA_Condition2), 3);
    EXPECT_EQ(t.values, (std::vector<double>{0, 0.5, 0, 0, 0, 0.75}));
    EXPECT_TRUE(t.made);

    seen().twins.clear();
    KxSetAttrs(iff, KxMPIFA_Type, 5, KxMPIFA_Condition1, 9, KxTAG_END);
    ASSERT_EQ(beginExport(iff), 1);
    EXPECT_EQ(seen().twins.at(0).tags.at(KxRMPIFA_Type), 0);
    EXPECT_EQ(seen().twins.at(0).tags.at(KxRMPIFA_Condition1), 0);
    EXPECT_TRUE(sawError("Undefined IF shader type"));
    EXPECT_TRUE(sawError("Unknown condition"));
    EXPECT_EQ(i32(iff, KxMPIFA_Type), 5);
}

TEST_F(StatementClass, LevelStatementsOpenTheirTwins) {
    struct Row {
        uint32_t clid;
        uint32_t twin;
    };
    for (Row r : {Row{KxCLID_MPELSE, KxCLID_RMPELSE}, Row{KxCLID_MPDERIVE, KxCLID_RMPDERIVE}}) {
        seen().twins.clear();
        void* n = make(r.clid);
        ASSERT_EQ(beginExport(n), 1);
        ASSERT_EQ(seen().twins.size(), 1u);
        EXPECT_EQ(seen().twins[0].clid, r.twin);
    }
    void* d = make(KxCLID_MPDERIVE, KxMPDERA_Option, 4);
    EXPECT_EQ(i32(d, KxMPDERA_Option), 4);
    EXPECT_EQ(i32(d, KxMATPRPA_InputChannelCount), 1);
    EXPECT_EQ(i32(d, KxMATPRPA_HasOutput), 1);
}

// ---- procedure and call ----

TEST_F(StatementClass, ProcedureParametersKeepTheirOrder) {
    void* p = make(KxCLID_MPPROCEDURE);
    EXPECT_EQ(name(p), "Procedure()");
    EXPECT_EQ(newParam(p, "x", 0, KxCLID_FLOATCHANNEL), 1);
    EXPECT_EQ(newParam(p, "y", 1, KxCLID_COLORCHANNEL), 1);
    EXPECT_EQ(name(p), "Procedure(y, x)");
    EXPECT_EQ(newParam(p, "z", 5, KxCLID_VECTORCHANNEL), 3);
    EXPECT_EQ(newParam(p, "w", 2, KxCLID_VECTORCHANNEL), 2);
    EXPECT_EQ(name(p), "Procedure(y, w, x, z)");
    EXPECT_EQ(KxSendMsgA3(p, KxMPPROCM_DELPARAMETER, 0, 0, const_cast<char*>("w")), 1);
    EXPECT_EQ(KxSendMsgA3(p, KxMPPROCM_DELPARAMETER, 0, 0, const_cast<char*>("nobody")), 0);
    EXPECT_EQ(KxSendMsgA3(p, KxMPPROCM_GETPARAMETERTYPE, 0, 0, const_cast<char*>("z")), int64_t(KxCLID_VECTORCHANNEL));
    EXPECT_EQ(KxSendMsgA3(p, KxMPPROCM_RENAMEPARAMETER, reinterpret_cast<intptr_t>("z"), 0, const_cast<char*>("tint")), 3);
    EXPECT_EQ(name(p), "Procedure(y, x, tint)");
    EXPECT_EQ(i32(p, KxMPPROCA_StackParamCount), 3);
    int32_t levelTotal = 0;
    KxInherit(KxClassFind(KxCLID_MPPROCEDURE), p, KxRM_GET, KxMPLEVA_StackTotalCount, &levelTotal, KxTAG_END);
    EXPECT_EQ(i32(p, KxMPLEVA_StackTotalCount), levelTotal + 3);
}

TEST_F(StatementClass, ProcedureNamesItsParametersForStatementsInside) {
    void* p = make(KxCLID_MPPROCEDURE, KxMPPROCA_CallName, "Shade");
    newParam(p, "x", 0, KxCLID_FLOATCHANNEL);
    newParam(p, "tint", 0, KxCLID_COLORCHANNEL);
    const char* const* subs = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxCHCA_SubNames, &subs, KxTAG_END);
    ASSERT_TRUE(subs && subs[0]);
    char buf[256] = "";
    auto ask = [&](int32_t id, int32_t sub, int32_t clid) {
        buf[0] = 0;
        return KxSendMsg3(p, KxMATPRPM_GETCHANNELNAME, buf, 0, KxMATPRPA_ChannelType, 0, KxMATPRPA_ChannelClid, clid,
                          KxMATPRPA_ChannelIdentifier, id, KxMATPRPA_ChannelSubIndex, sub, KxTAG_END);
    };
    EXPECT_EQ(ask(int32_t(0xFFFF0002u), 1, 0), 1);
    EXPECT_EQ(std::string(buf), std::string("tint.") + subs[0]);
    EXPECT_EQ(ask(int32_t(0xFFFF0000u), 0, KxCLID_VECTORCHANNEL), 1);
    EXPECT_EQ(std::string(buf), "Return value");
    EXPECT_EQ(ask(int32_t(0xFFFF0009u), 0, 0), 0);
    EXPECT_EQ(std::string(buf), "");
}

struct StackItem {
    std::string name;
    int64_t number;
    int32_t channel;
    int32_t id;
};
std::vector<StackItem>& stackItems() {
    static std::vector<StackItem> items;
    return items;
}
int64_t stackTargetDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != 900856000) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    stackItems().push_back({reinterpret_cast<const char*>(p1), p2, int32_t(KxTagVal(tags, KxMATPRPA_OutputChannel, 0)),
                            int32_t(KxTagVal(tags, KxMATPRPA_OutputIdentifier, -1))});
    return 1;
}

TEST_F(StatementClass, ProcedureStackItemsComeFirst) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, 900856, stackTargetDispatcher, 0, KxRCA_Name, "stmtstack", KxTAG_END), nullptr);
    stackItems().clear();
    void* target = keep(KxObjectCreate(900856, KxTAG_END));
    void* p = make(KxCLID_MPPROCEDURE);
    newParam(p, "a", 0, KxCLID_FLOATCHANNEL);
    newParam(p, "b", 0, KxCLID_COLORCHANNEL);
    EXPECT_EQ(KxSendMsg3(p, KxMPLEVM_ENUMSTACKITEMS, target, 900856000, KxTAG_END), 1);
    ASSERT_GE(stackItems().size(), 3u);
    EXPECT_EQ(stackItems()[0].name, "Return value");
    EXPECT_EQ(stackItems()[0].channel, int32_t(KxCLID_VECTORCHANNEL));
    EXPECT_EQ(stackItems()[1].name, "a");
    EXPECT_EQ(stackItems()[1].id, 1);
    EXPECT_EQ(stackItems()[2].name, "b");
    EXPECT_EQ(stackItems()[2].channel, int32_t(KxCLID_COLORCHANNEL));
    EXPECT_EQ(stackItems()[2].id, 2);
}

TEST_F(StatementClass, ProcedureAndCallTwins) {
    void* p = make(KxCLID_MPPROCEDURE, KxMPPROCA_CallName, "Blend");
    newParam(p, "a", 0, KxCLID_COLORCHANNEL);
    newParam(p, "b", 0, KxCLID_COLORCHANNEL);
    ASSERT_EQ(beginExport(p), 1);
    void* c = make(KxCLID_MPCALL, KxMPCALLA_ProcedureName, "Blend");
    ASSERT_EQ(beginExport(c), 1);
    ASSERT_EQ(seen().twins.size(), 2u);
    EXPECT_EQ(seen().twins[0].clid, KxCLID_RMPLEVEL);
    EXPECT_EQ(seen().twins[0].tags.at(KxRMPLEVA_InParamCount), 2);
    EXPECT_EQ(seen().twins[0].text, "Blend");
    EXPECT_EQ(seen().twins[1].clid, KxCLID_RMPPROCCALL);
    EXPECT_EQ(seen().twins[1].text, "Blend");
    EXPECT_TRUE(seen().twins[1].made);
    char buf[64] = "";
    EXPECT_EQ(KxSendMsgA3(c, KxMATPRPM_GETSYMBOLICINPUTNAME, reinterpret_cast<intptr_t>(buf), 0, KxArgWord(3)), 1);
    EXPECT_STREQ(buf, "Parameter 3");
}

TEST_F(StatementClass, CopiesOwnWhatTheirStatementHolds) {
    void* p = make(KxCLID_MPPROCEDURE, KxMPPROCA_CallName, "Blend");
    newParam(p, "a", 0, KxCLID_COLORCHANNEL);
    void* v = make(KxCLID_MPVARIABLE, KxMPVARA_Name, "kept");
    void* pc = keep(reinterpret_cast<void*>(KxSendMsgA3(p, KxRM_COPY, 0, 0, nullptr)));
    void* vc = keep(reinterpret_cast<void*>(KxSendMsgA3(v, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_TRUE(pc && vc);
    KxSendMsgA3(pc, KxMPPROCM_RENAMEPARAMETER, reinterpret_cast<intptr_t>("a"), 0, const_cast<char*>("b"));
    KxSetAttrs(vc, KxMPVARA_Name, "changed", KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(p, KxMPPROCM_GETPARAMETERTYPE, 0, 0, const_cast<char*>("a")), int64_t(KxCLID_COLORCHANNEL));
    EXPECT_EQ(KxSendMsgA3(pc, KxMPPROCM_GETPARAMETERTYPE, 0, 0, const_cast<char*>("b")), int64_t(KxCLID_COLORCHANNEL));
    EXPECT_EQ(str(pc, KxMPPROCA_CallName), "Blend");
    EXPECT_EQ(str(v, KxMPVARA_Name), "kept");
    EXPECT_EQ(str(vc, KxMPVARA_Name), "changed");
}

// ---- comment and language ----

TEST_F(StatementClass, CommentIsDisabledAndNeverRendered) {
    void* c = make(KxCLID_MPCOMMENT);
    EXPECT_EQ(i32(c, KxMATPRPA_Disabled), 1);
    EXPECT_EQ(i32(c, KxMATPRPA_InputChannelCount), 0);
    EXPECT_EQ(i32(c, KxMATPRPA_HasOutput), 0);
    KxSetAttrs(c, KxMATPRPA_Disabled, 0, KxTAG_END);
    void* e = engine();
    EXPECT_EQ(KxSendMsgA3(c, KxMATPRPM_EXPORT, 0, 0, e), 1);
    EXPECT_TRUE(seen().twins.empty());
}

TEST_F(StatementClass, LanguageNodeHandsTextAndLanguageToItsTwin) {
    void* pl = make(KxCLID_MPPL, KxMPPLA_Buffer, "x = 1", KxMPPLA_LanguageClid, langClass);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(pl, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    KxSetAttrs(copy, KxMPPLA_Buffer, "y = 2", KxTAG_END);
    EXPECT_EQ(str(pl, KxMPPLA_Buffer), "x = 1");
    ASSERT_EQ(beginExport(pl), 1);
    EXPECT_EQ(seen().twins.at(0).clid, KxCLID_RMPPL);
    EXPECT_EQ(seen().twins.at(0).text, "x = 1");
    EXPECT_EQ(seen().twins.at(0).tags.at(KxRMPPLA_LanguageClid), int64_t(langClass));
    EXPECT_TRUE(seen().twins.at(0).made);
    // Without a language the real twin cannot be made.
    void* none = make(KxCLID_MPPL, KxMPPLA_Buffer, "z");
    beginExport(none);
    EXPECT_FALSE(seen().twins.back().made);
}

} // namespace
} // namespace stmttest
