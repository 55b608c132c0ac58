// Material property node, VSL level, root and phase level.
#include "kx/kxshade.h"
#include "mat_fixture.h"

namespace mattest {
namespace {

using MatNode = MatTest;
using MatLevel = MatTest;

// ---- node data and attributes ----

TEST_F(MatNode, CreatesWithDefaults) {
    void* n = word();
    ASSERT_NE(n, nullptr);
    KxMatPropData* d = KxMatPropOf(n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->inputCount, 1);
    EXPECT_EQ(d->inputTypes[0], 1);
    EXPECT_EQ(d->inputChannels[0], int32_t(KxCLID_MATSPCOORDCHANNEL));
    EXPECT_EQ(d->outputChannel, int32_t(KxCLID_COLORCHANNEL));
    EXPECT_STREQ(d->outputName, "Color");
    EXPECT_EQ(d->threshold, 1.0);
    EXPECT_EQ(d->uSamples, 4);
    EXPECT_EQ(d->hasOutput, 1);
    EXPECT_EQ(i32(n, KxMATPRPA_RenderLibraryBaseClid), int32_t(KxCLID_FRMATBASE));
}

TEST_F(MatNode, InputCountResizesAndClears) {
    void* n = word();
    KxMatPropOf(n)->inputTypes[0] = 7;
    KxSetAttrs(n, KxMATPRPA_InputChannelCount, 3, KxTAG_END);
    KxMatPropData* d = KxMatPropOf(n);
    ASSERT_EQ(d->inputCount, 3);
    EXPECT_EQ(d->inputTypes[0], 7);
    for (int32_t i = 1; i < 3; i++) {
        EXPECT_EQ(d->inputTypes[i], 1);
        EXPECT_EQ(d->inputChannels[i], int32_t(KxCLID_MATSPCOORDCHANNEL));
        EXPECT_EQ(d->inputSubIndices[i], 0);
        EXPECT_STREQ(d->inputNames[i], d->inputNames[0]);
    }
    KxSetAttrs(n, KxMATPRPA_InputChannelCount, 0, KxTAG_END);
    int32_t* types = reinterpret_cast<int32_t*>(1);
    KxGetAttrs(n, KxMATPRPA_InputTypes, &types, KxTAG_END);
    EXPECT_EQ(types, nullptr);
    int32_t values[2] = {5, 6};
    KxSetAttrs(n, KxMATPRPA_InputTypes, values, KxTAG_END); // nothing to copy into
    EXPECT_EQ(KxMatPropOf(n)->inputCount, 0);
}

TEST_F(MatNode, ClampsValues) {
    struct Case {
        uint32_t tag;
        double in, out;
    } cases[] = {{KxMATPRPA_AntiAliasing, -1, 0},
                 {KxMATPRPA_AntiAliasing, 5000, 1000},
                 {KxMATPRPA_AntiAliasing, 7, 7},
                 {KxMATPRPA_AntiAliasingTreshold, -2, 0}};
    void* n = word();
    for (const Case& c : cases) {
        double v = c.in, got = -99;
        KxSetAttrs(n, c.tag, &v, KxTAG_END);
        KxGetAttrs(n, c.tag, &got, KxTAG_END);
        EXPECT_EQ(got, c.out) << c.tag << " " << c.in;
    }
    KxSetAttrs(n, KxMATPRPA_CurrentFrame, -3, KxTAG_END);
    EXPECT_EQ(i32(n, KxMATPRPA_CurrentFrame), 0);
    KxSetAttrs(n, KxMATPRPA_Phase, 777, KxTAG_END);
    EXPECT_EQ(i32(n, KxMATPRPA_Phase), 0);
}

// ---- generated names ----

TEST_F(MatNode, GeneratedNames) {
    struct Case {
        int32_t op, inputs, hasOutput;
        const char* tip;
        const char* name;
    } cases[] = {
        {1, 2, 1, nullptr, "C+=N(A, B)"},   {6, 2, 1, nullptr, "C=max(C, N(A, B))"},
        {5, 1, 1, nullptr, "C=min(C, N(A))"}, {7, 1, 1, nullptr, "C=abs(N(A))"},
        {0, 0, 1, nullptr, "C=N"},          {3, 2, 0, nullptr, "N(A, B)"},
        {2, 0, 1, "note", "C-=N note"},
    };
    for (const Case& c : cases) {
        const char* names[2] = {"A", "B"};
        void* n = word(KxMATPRPA_InputChannelCount, c.inputs, KxMATPRPA_InputNames, names, KxMATPRPA_OutputName, "C",
                       KxMATPRPA_Operation, c.op, KxMATPRPA_HasOutput, c.hasOutput, KxMATPRPA_Tip, c.tip);
        EXPECT_EQ(name(n), c.name);
    }
}

TEST_F(MatNode, CustomNameAndBack) {
    void* rec = recorder();
    const char* names[1] = {"A"};
    void* n = word(KxMATPRPA_InputNames, names, KxMATPRPA_OutputName, "C", KxMATPRPA_AlsoChanges, rec);
    KxSetAttrs(n, KxRA_Name, "mine", KxTAG_END);
    EXPECT_EQ(name(n), "mine");
    EXPECT_EQ(i32(n, KxMATPRPA_HasCustomName), 1);
    KxSetAttrs(n, KxMATPRPA_Operation, 1, KxTAG_END);
    EXPECT_EQ(name(n), "mine");
    KxSetAttrs(n, KxRA_Name, "", KxTAG_END);
    EXPECT_EQ(i32(n, KxMATPRPA_HasCustomName), 0);
    EXPECT_EQ(name(n), "C+=N(A)");
    bool renamed = false;
    for (const Change& c : seen().changes)
        renamed = renamed || c.tag == KxMATPRPM_RENAMEPROP;
    EXPECT_TRUE(renamed);
}

TEST_F(MatNode, ChannelNames) {
    struct Case {
        int32_t type, clid, ident, sub;
        const char* given;
        const char* text;
        int64_t result;
    } cases[] = {
        {1, KxCLID_COLORCHANNEL, 0, 0, nullptr, "Color", 1},
        {1, KxCLID_COLORCHANNEL, 0, 2, "Diffuse", "Diffuse.G", 1},
        {1, KxCLID_COLORCHANNEL, 0, 9, "Diffuse", "Diffuse", 1},
        {0, KxCLID_COLORCHANNEL, 3, 0, "p", "param 3", 1},
        {21, KxCLID_COLORCHANNEL, 0, 0, "x", "undef x", 0},
        {99, KxCLID_COLORCHANNEL, 0, 0, "x", "", 0},
    };
    void* n = word();
    for (const Case& c : cases) {
        char buf[256] = {};
        int64_t r = KxSendMsg2(n, KxMATPRPM_GETCHANNELNAME, buf, KxMATPRPA_ChannelType, c.type, KxMATPRPA_ChannelClid,
                               c.clid, KxMATPRPA_ChannelIdentifier, c.ident, KxMATPRPA_ChannelSubIndex, c.sub,
                               KxMATPRPA_ChannelName, c.given, KxTAG_END);
        EXPECT_STREQ(buf, c.text) << c.type;
        EXPECT_EQ(r, c.result) << c.type;
    }
    char buf[256] = {};
    KxSendMsgA3(n, KxMATPRPM_GETSYMBOLICINPUTNAME, reinterpret_cast<intptr_t>(buf), 0, reinterpret_cast<KxMsgArgs>(3));
    EXPECT_STREQ(buf, "Input 3");
    KxSendMsgA3(n, KxMATPRPM_GETSYMBOLICOUTPUTNAME, 0, 0, buf);
    EXPECT_STREQ(buf, "Output");
}

// ---- notices ----

TEST_F(MatNode, ChangesReachTheMaterial) {
    void* rec = recorder();
    void* n = word(KxMATPRPA_AlsoChanges, rec, KxMATPRPA_AlsoChangesTag, 4242, KxMATPRPA_ShaderChangedMethod,
                   recShaderChanged, KxMATPRPA_AlsoChangesAnimMth, recAnim, KxMATPRPA_AlsoChangesPrepAnimMth,
                   recPrepAnim);
    seen().changes.clear();
    seen().methods.clear();
    KxSetAttrs(n, KxMATPRPA_OutputType, 2, KxTAG_END);
    ASSERT_FALSE(seen().changes.empty());
    EXPECT_EQ(seen().changes[0].tag, 4242u);
    ASSERT_FALSE(seen().methods.empty());
    EXPECT_EQ(seen().methods[0], recShaderChanged);
    seen().methods.clear();
    double aa = 3;
    KxSetAttrs(n, KxMATPRPA_AntiAliasing, &aa, KxTAG_END);
    ASSERT_GE(seen().methods.size(), 2u);
    EXPECT_EQ(seen().methods[0], recPrepAnim);
    EXPECT_EQ(seen().methods[1], recAnim);
    // An equal input count changes nothing and says nothing.
    seen().changes.clear();
    KxSetAttrs(n, KxMATPRPA_InputChannelCount, 1, KxTAG_END);
    EXPECT_TRUE(seen().changes.empty());
}

// ---- copy ----

TEST_F(MatNode, CopyIsIndependent) {
    const char* names[2] = {"A", "B"};
    void* lev = level();
    void* n = child(lev, wordClass, KxMATPRPA_InputChannelCount, 2, KxMATPRPA_InputNames, names, KxMATPRPA_ShaderID,
                    9, KxMATPRPA_Tip, "t");
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    KxMatPropData* c = KxMatPropOf(copy);
    EXPECT_EQ(c->shaderId, 9);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(c->alsoChanges, nullptr);
    EXPECT_EQ(name(copy), name(n));
    EXPECT_NE(c->inputNames, KxMatPropOf(n)->inputNames);
    KxObjectDelete(lev); // frees the source and its strings
    forget(lev);
    EXPECT_STREQ(c->inputNames[1], "B");
    EXPECT_STREQ(c->tip, "t");
}

// ---- file record ----

TEST_F(MatNode, RecordRoundTrip) {
    const char* names[2] = {"A", "B"};
    int32_t types[2] = {2, 21};
    int32_t ids[2] = {3, 0};
    int32_t subs[2] = {1, 2};
    double aa = 2.5, th = 0.25;
    void* n = word(KxMATPRPA_InputChannelCount, 2, KxMATPRPA_InputNames, names, KxMATPRPA_InputTypes, types,
                   KxMATPRPA_InputIdentifiers, ids, KxMATPRPA_InputSubIndices, subs, KxMATPRPA_OutputName, "Out",
                   KxMATPRPA_OutputSubIndex, 3, KxMATPRPA_Operation, 4, KxMATPRPA_AntiAliasing, &aa,
                   KxMATPRPA_AntiAliasingTreshold, &th, KxMATPRPA_USamples, 7, KxMATPRPA_ShaderID, 321,
                   KxMATPRPA_Tip, "tip", KxMATPRPA_Disabled, 1);
    auto* tagRecs = static_cast<KxMatPropTagRec*>(KxAllocMem(sizeof(KxMatPropTagRec), KxMEMF_CLEAR));
    tagRecs[0] = {11, 12, KxStrDup("legacy"), 0};
    KxSetAttrs(n, KxMATPRPA_Tags, tagRecs, KxMATPRPA_NumTags, 1, KxTAG_END);
    ASSERT_TRUE(save(n));
    void* back = load();
    ASSERT_NE(back, nullptr);
    KxMatPropData* a = KxMatPropOf(n);
    KxMatPropData* b = KxMatPropOf(back);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(name(back), name(n));
    ASSERT_EQ(b->inputCount, 2);
    for (int32_t i = 0; i < 2; i++) {
        EXPECT_EQ(b->inputTypes[i], a->inputTypes[i]);
        EXPECT_EQ(b->inputIdentifiers[i], a->inputIdentifiers[i]);
        EXPECT_EQ(b->inputSubIndices[i], a->inputSubIndices[i]);
        EXPECT_STREQ(b->inputNames[i], a->inputNames[i]);
    }
    EXPECT_STREQ(b->outputName, "Out");
    EXPECT_EQ(b->outputSubIndex, 3);
    EXPECT_EQ(b->operation, 4);
    EXPECT_EQ(b->antiAliasing, 2.5);
    EXPECT_EQ(b->threshold, 0.25);
    EXPECT_EQ(b->uSamples, 7);
    EXPECT_EQ(b->shaderId, 321);
    EXPECT_STREQ(b->tip, "tip");
    EXPECT_EQ(b->flags, a->flags);
    ASSERT_EQ(b->numTags, 1);
    EXPECT_EQ(b->tags[0].b, 12);
    EXPECT_STREQ(b->tags[0].text, "legacy");
}

TEST_F(MatNode, ReadsOlderVersions) {
    struct Case {
        int32_t version;
        bool names, shaderId, subs, tip;
    } cases[] = {{2, false, false, false, false}, {5, false, false, false, false},
                 {7, true, true, false, false},   {9, true, true, true, false}};
    for (const Case& c : cases) {
        const char* names[1] = {"Mine"};
        int32_t subs[1] = {2};
        void* n = word(KxMATPRPA_InputNames, names, KxMATPRPA_InputSubIndices, subs, KxMATPRPA_OutputName, "Out",
                       KxMATPRPA_ShaderID, 5, KxMATPRPA_Tip, "t");
        KxMatPropOf(n)->phase = 489;
        KxSetClassAttrs(KxCLID_MATPROP, KxRCA_Version, c.version, KxTAG_END);
        bool saved = save(n);
        KxSetClassAttrs(KxCLID_MATPROP, KxRCA_Version, 10, KxTAG_END);
        ASSERT_TRUE(saved);
        void* back = load();
        ASSERT_NE(back, nullptr) << c.version;
        KxMatPropData* b = KxMatPropOf(back);
        EXPECT_STREQ(b->inputNames[0], c.names ? "Mine" : "Map coords") << c.version;
        EXPECT_STREQ(b->outputName, c.names ? "Out" : "Color") << c.version;
        EXPECT_EQ(b->shaderId, c.shaderId ? 5 : 0) << c.version;
        EXPECT_EQ(b->inputSubIndices[0], c.subs ? 2 : 0) << c.version;
        EXPECT_EQ(b->tip, nullptr) << c.version;
        EXPECT_EQ(b->phase, c.version < 3 ? 489 : 0) << c.version;
        EXPECT_EQ(b->uSamples, 4);
    }
}

TEST_F(MatNode, TruncatedRecordFailsCleanly) {
    const char* names[2] = {"A", "B"};
    void* n = word(KxMATPRPA_InputChannelCount, 2, KxMATPRPA_InputNames, names, KxMATPRPA_Tip, "tip");
    ASSERT_TRUE(save(n));
    const std::string full = bytes();
    for (size_t cut = 0; cut < full.size(); cut += 3) {
        setBytes(full.substr(0, cut));
        EXPECT_EQ(load(), nullptr) << cut;
    }
    setBytes(full.substr(0, full.size() - 1));
    seen().errors.clear();
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(sawError("damaged at tip"));
}

// The input count is the long in front of the first input channel.
TEST_F(MatNode, HugeStoredCountsFail) {
    int32_t channels[1] = {0x5A5B5C5D};
    void* n = word(KxMATPRPA_InputChannels, channels);
    ASSERT_TRUE(save(n));
    std::string b = bytes();
    size_t at = b.find("\x5A\x5B\x5C\x5D");
    if (at == std::string::npos) at = b.find("\x5D\x5C\x5B\x5A");
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(at, 4u);
    for (const char* count : {"\x7F\xFF\xFF\xFF", "\xFF\xFF\xFF\xFE", "\x00\x10\x00\x10"}) {
        std::string crafted = b;
        crafted.replace(at - 4, 4, std::string(count, 4));
        setBytes(crafted);
        seen().errors.clear();
        EXPECT_EQ(load(), nullptr);
        EXPECT_TRUE(sawError("input count"));
    }
}

TEST_F(MatNode, UnregisteredChannelBecomesColour) {
    void* n = word(KxMATPRPA_OutputChannel, 777777);
    ASSERT_TRUE(save(n));
    seen().errors.clear();
    void* back = load();
    ASSERT_NE(back, nullptr);
    KxMatPropData* b = KxMatPropOf(back);
    EXPECT_EQ(b->outputChannel, int32_t(KxCLID_COLORCHANNEL));
    EXPECT_STREQ(b->outputName, "undefined");
    EXPECT_EQ(b->outputLost, 1);
    EXPECT_TRUE(sawError(":777777"));
}

// ---- shader ids ----

TEST_F(MatNode, LowestFreeShaderId) {
    void* lev = level(KxMATPRPA_ShaderID, 1);
    child(lev, wordClass, KxMATPRPA_ShaderID, 2);
    void* four = child(lev, wordClass, KxMATPRPA_ShaderID, 4);
    EXPECT_EQ(KxMatPropFreeShaderId(lev, nullptr), 3);
    EXPECT_EQ(KxSendMsgA3(lev, KxMATPRPM_GETUNIQUEID, 0, 0, nullptr), 3);
    // The left-out node ends the marking walk.
    KxSetAttrs(four, KxMATPRPA_ShaderID, 3, KxTAG_END);
    EXPECT_EQ(KxMatPropFreeShaderId(lev, four), 3);
}

TEST_F(MatNode, NewTreeGetsFreshIds) {
    void* lev = level(KxMATPRPA_ShaderID, 1);
    child(lev, wordClass, KxMATPRPA_ShaderID, 5);
    void* tree = level(KxMATPRPA_ShaderID, 0);
    void* b = child(tree, wordClass, KxMATPRPA_ShaderID, 5);
    ASSERT_EQ(KxMatPropMakeUniqueIds(lev, tree), 1);
    EXPECT_EQ(i32(tree, KxMATPRPA_ShaderID), 2);
    EXPECT_EQ(i32(b, KxMATPRPA_ShaderID), 3);
}

// Ids from damaged files: outside 1..65535 they clash; two equal new ids do not both stay.
TEST_F(MatNode, OutOfRangeIdsClash) {
    void* lev = level(KxMATPRPA_ShaderID, 1);
    void* tree = level(KxMATPRPA_ShaderID, 70000);
    void* a = child(tree, wordClass, KxMATPRPA_ShaderID, -5);
    void* b = child(tree, wordClass, KxMATPRPA_ShaderID, 65536);
    void* c = child(tree, wordClass, KxMATPRPA_ShaderID, 9);
    void* d = child(tree, wordClass, KxMATPRPA_ShaderID, 9);
    ASSERT_EQ(KxMatPropMakeUniqueIds(lev, tree), 1);
    EXPECT_EQ(i32(tree, KxMATPRPA_ShaderID), 2);
    EXPECT_EQ(i32(a, KxMATPRPA_ShaderID), 3);
    EXPECT_EQ(i32(b, KxMATPRPA_ShaderID), 4);
    EXPECT_EQ(i32(c, KxMATPRPA_ShaderID), 9);
    EXPECT_EQ(i32(d, KxMATPRPA_ShaderID), 5);
}

// ---- level: stack frame ----

TEST_F(MatLevel, StackSlots) {
    void* lev = level(KxMATPRPA_InputChannelCount, 2);
    for (const char* v : {"u", "v", "w"})
        variable(lev, v);
    EXPECT_EQ(i32(lev, KxMPLEVA_StackTotalCount), 6);
    EXPECT_EQ(i32(lev, KxMPLEVA_StackLocalCount), 3);
    const char* names[] = {"u", "v", "w"};
    for (int32_t i = 0; i < 3; i++)
        EXPECT_EQ(KxSendMsgA3(lev, KxMATPRPM_RESOLVEVARIABLE, reinterpret_cast<intptr_t>(names[i]), 0,
                              reinterpret_cast<KxMsgArgs>(1)),
                  3 + i);
    for (int32_t i = 0; i < 2; i++)
        EXPECT_EQ(KxSendMsgA3(lev, KxMATPRPM_RESOLVEPARAM, 0, i, reinterpret_cast<KxMsgArgs>(1)), i);
    EXPECT_EQ(KxSendMsgA3(lev, KxMATPRPM_RESOLVEVARIABLE, reinterpret_cast<intptr_t>("none"), 0,
                          reinterpret_cast<KxMsgArgs>(1)),
              0);
}

TEST_F(MatLevel, EnclosingVariableSlot) {
    // Outer frame: 1 input, slot 1 free, variables in slots 2 and 3 (T = 4).
    void* outer = level(KxMATPRPA_InputChannelCount, 1);
    variable(outer, "a");
    variable(outer, "b");
    ASSERT_EQ(i32(outer, KxMPLEVA_StackTotalCount), 4);
    void* inner = child(outer, KxCLID_MPLEVEL);
    EXPECT_EQ(KxSendMsgA3(inner, KxMATPRPM_RESOLVEVARIABLE, reinterpret_cast<intptr_t>("a"), 0,
                          reinterpret_cast<KxMsgArgs>(1)),
              -2);
    // Parameter 0 of the outer level, one level out from the inner one.
    EXPECT_EQ(KxSendMsgA3(inner, KxMATPRPM_RESOLVEPARAM, 1, 0, reinterpret_cast<KxMsgArgs>(1)), -4);
}

TEST_F(MatLevel, NamesVariableReferences) {
    void* lev = level();
    variable(lev, "tint", KxCLID_COLORCHANNEL);
    const char* names[1] = {"tint"};
    int32_t types[1] = {21};
    int32_t subs[1] = {3};
    void* n = child(lev, wordClass, KxMATPRPA_InputNames, names, KxMATPRPA_InputTypes, types,
                    KxMATPRPA_InputSubIndices, subs, KxMATPRPA_OutputName, "C");
    KxSendMsgA3(n, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    EXPECT_EQ(name(n), "C=N(tint.B)");
}

// ---- level: children ----

TEST_F(MatLevel, InsertPositions) {
    void* lev = level();
    void* a = child(lev, wordClass);
    void* b = child(lev, wordClass);
    void* front = KxObjectCreate(wordClass, KxTAG_END);
    KxSendMsgA3(lev, KxMPLEVM_INSERTPROP, reinterpret_cast<intptr_t>(lev), 0, front);
    void* mid = KxObjectCreate(wordClass, KxTAG_END);
    KxSendMsgA3(lev, KxMPLEVM_INSERTPROP, reinterpret_cast<intptr_t>(a), 0, mid);
    EXPECT_EQ(children(lev), (std::vector<void*>{front, a, mid, b}));
    for (void* c : children(lev)) {
        EXPECT_EQ(refs(c), 1);
        EXPECT_EQ(KxMatPropOf(c)->parent, lev);
    }
    // Moving within the level keeps one reference.
    KxSendMsgA3(lev, KxMPLEVM_INSERTPROP, 0, 0, front);
    EXPECT_EQ(children(lev), (std::vector<void*>{a, mid, b, front}));
    EXPECT_EQ(refs(front), 1);
}

TEST_F(MatLevel, MovingToAnotherLevel) {
    void* rec = recorder();
    void* one = level(KxMATPRPA_AlsoChanges, rec, KxMATPRPA_ShaderChangedMethod, recShaderChanged);
    void* two = level();
    void* n = child(one, wordClass);
    EXPECT_EQ(KxMatPropOf(n)->alsoChanges, rec);
    KxSetAttrs(n, KxMATPRPA_Parent, two, KxTAG_END);
    EXPECT_TRUE(children(one).empty());
    EXPECT_EQ(children(two), std::vector<void*>{n});
    EXPECT_EQ(refs(n), 1);
    seen().errors.clear();
    EXPECT_EQ(KxSendMsgA3(one, KxMPLEVM_REMOVE, 0, 0, n), 0);
    EXPECT_TRUE(sawError("Removing level child from wrong parent"));
    EXPECT_EQ(children(two), std::vector<void*>{n});
}

TEST_F(MatLevel, DeletedLevelLeavesNoParentBehind) {
    void* lev = level();
    void* n = child(lev, wordClass);
    KxSendMsgA3(n, KxRM_REF, 0, 0, nullptr);
    KxObjectDelete(lev);
    forget(lev);
    EXPECT_EQ(KxMatPropOf(n)->parent, nullptr);
    KxSendMsgA3(n, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(MatLevel, RecordRoundTrip) {
    void* lev = level(KxMATPRPA_ShaderID, 1, KxMPLEVA_Open, 0);
    child(lev, wordClass, KxMATPRPA_ShaderID, 2, KxMATPRPA_OutputName, "X");
    void* inner = child(lev, KxCLID_MPLEVEL, KxMATPRPA_ShaderID, 3);
    child(inner, wordClass, KxMATPRPA_ShaderID, 4);
    ASSERT_TRUE(save(lev));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(i32(back, KxMPLEVA_Open), 0);
    std::vector<void*> kids = children(back);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(name(kids[0]), "X=N(Map coords)");
    EXPECT_EQ(i32(kids[1], KxMATPRPA_ShaderID), 3);
    EXPECT_EQ(children(kids[1]).size(), 1u);
    EXPECT_EQ(KxMatPropOf(kids[0])->parent, back);
    // Version 0 of the level class leaves the flags as created.
    KxSetClassAttrs(KxCLID_MPLEVEL, KxRCA_Version, 0, KxTAG_END);
    void* f = openFile("wb");
    // A version-0 record has no flags word: the writer's word is left unread.
    ASSERT_TRUE(f && KxSendMsg(lev, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1);
    KxObjectDelete(f);
    KxSetClassAttrs(KxCLID_MPLEVEL, KxRCA_Version, 1, KxTAG_END);
    void* old = load();
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(KxMPLevelOf(old)->flags, 3);
}

TEST_F(MatLevel, TruncatedTreeFails) {
    void* lev = level();
    child(lev, wordClass);
    child(lev, wordClass);
    ASSERT_TRUE(save(lev));
    const std::string full = bytes();
    for (size_t cut = 0; cut < full.size(); cut += 5) {
        setBytes(full.substr(0, cut));
        EXPECT_EQ(load(), nullptr) << cut;
    }
    setBytes(full.substr(0, full.size() - 1));
    seen().errors.clear();
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(sawError("level"));
}

// ---- export ----

TEST_F(MatLevel, ExportsTheTree) {
    void* root = keep(KxObjectCreate(KxCLID_MPROOTLEVEL, KxTAG_END));
    void* phase = child(root, KxCLID_MPPHASELEVEL);
    void* common = child(root, KxCLID_MPPHASELEVEL, KxMATPRPA_Phase, KxCLID_PHASECOMMON);
    variable(phase, "v");
    int32_t types[1] = {21};
    const char* names[1] = {"v"};
    child(phase, wordClass, KxMATPRPA_InputTypes, types, KxMATPRPA_InputNames, names, KxMATPRPA_OutputType,
          MATPRP_REF_VARIABLE, KxMATPRPA_OutputName, "v");
    child(phase, wordClass, KxMATPRPA_Disabled, 1);
    child(phase, KxCLID_MPLEVEL); // empty: no twin
    child(common, wordClass);
    void* eng = engine();
    ASSERT_EQ(KxSendMsgA3(root, KxMATPRPM_EXPORT, 0, 0, eng), 1);
    const std::vector<EngineEvent>& ev = seen().engine;
    // phase { variable, node } common { node } — the variable has no twin of its own here (stand-in class)
    std::vector<bool> shape;
    for (const EngineEvent& e : ev)
        shape.push_back(e.begin);
    ASSERT_GE(ev.size(), 6u);
    EXPECT_EQ(ev[0].clid, uint32_t(KxCLID_RMPLEVEL));
    EXPECT_EQ(ev[0].phases, std::vector<int32_t>{int32_t(KxCLID_PHASESURFACE)});
    EXPECT_EQ(ev[0].localCnt, 1);
    EXPECT_EQ(ev[0].inParams, 0);
    int32_t depth = 0, maxDepth = 0;
    for (const EngineEvent& e : ev) {
        depth += e.begin ? 1 : -1;
        maxDepth = std::max(maxDepth, depth);
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(maxDepth, 2);
    // The statement reading and writing the variable gets stack slot 1 (no inputs, slot 0 free).
    bool found = false;
    for (const EngineEvent& e : ev)
        if (e.begin && e.inCount == 1 && e.inTypes[0] == 0) {
            found = true;
            EXPECT_EQ(e.inIds[0], 1);
            EXPECT_EQ(e.outType, 0);
            EXPECT_EQ(e.outId, 1);
        }
    EXPECT_TRUE(found);
    const EngineEvent* last = nullptr;
    for (const EngineEvent& e : ev)
        if (e.begin && e.clid == uint32_t(KxCLID_RMPLEVEL)) last = &e;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->phases, std::vector<int32_t>{int32_t(KxCLID_PHASESURFACE)});
}

TEST_F(MatLevel, CommonPhaseCollectsSiblings) {
    void* root = keep(KxObjectCreate(KxCLID_MPROOTLEVEL, KxTAG_END));
    for (uint32_t p : {489u, 490u, 489u})
        child(child(root, KxCLID_MPPHASELEVEL, KxMATPRPA_Phase, p), wordClass);
    void* common = child(root, KxCLID_MPPHASELEVEL, KxMATPRPA_Phase, KxCLID_PHASECOMMON);
    child(common, wordClass);
    void* eng = engine();
    ASSERT_EQ(KxSendMsgA3(common, KxMATPRPM_EXPORT, 0, 0, eng), 1);
    ASSERT_FALSE(seen().engine.empty());
    EXPECT_EQ(seen().engine[0].phases, (std::vector<int32_t>{489, 490}));
}

TEST_F(MatLevel, FailedTwinStopsExport) {
    void* root = keep(KxObjectCreate(KxCLID_MPROOTLEVEL, KxTAG_END));
    void* phase = child(root, KxCLID_MPPHASELEVEL);
    child(phase, wordClass);
    child(phase, wordClass);
    seen().engineFailAt = 1;
    EXPECT_EQ(KxSendMsgA3(root, KxMATPRPM_EXPORT, 0, 0, engine()), 0);
}

// ---- root and phase levels ----

TEST_F(MatLevel, RootAndPhaseNames) {
    void* root = keep(KxObjectCreate(KxCLID_MPROOTLEVEL, KxTAG_END));
    const char* word = nullptr;
    KxGetAttrs(root, KxMATPRPA_Name, &word, KxTAG_END);
    EXPECT_STREQ(word, "Material");
    EXPECT_EQ(KxSendMsg(root, KxRM_READ, KxTAG_END), 0);
    void* rec = recorder();
    ASSERT_EQ(KxRegisterPhaseSurfaceClass(app_), 1);
    ASSERT_EQ(KxRegisterPhaseIlluminateClass(app_), 1);
    void* phase = child(root, KxCLID_MPPHASELEVEL);
    EXPECT_EQ(i32(phase, KxMATPRPA_Phase), 489);
    EXPECT_EQ(name(phase), "Surface properties");
    KxSetAttrs(phase, KxMATPRPA_AlsoChanges, rec, KxTAG_END);
    seen().changes.clear();
    KxSetAttrs(phase, KxMATPRPA_Phase, 490, KxTAG_END);
    EXPECT_EQ(name(phase), "Surface illumination");
    KxSetAttrs(phase, KxMATPRPA_Phase, 0, KxTAG_END);
    EXPECT_EQ(name(phase), "Phase Level");
    // A node inside reports the phase of its level.
    void* n = child(phase, wordClass);
    KxSetAttrs(phase, KxMATPRPA_Phase, 490, KxTAG_END);
    EXPECT_EQ(i32(n, KxMATPRPA_Phase), 490);
    ASSERT_TRUE(save(phase));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(i32(back, KxMATPRPA_Phase), 490);
}

TEST_F(MatLevel, DescriptionTable) {
    void* n = word();
    KxList list;
    KxNewList(&list);
    KxSendMsgA3(n, KxRM_MAKETAGLIST, 0, 0, &list);
    char buf[256] = {};
    EXPECT_EQ(KxSendMsgA3(n, KxRM_NAMEFORTAG, KxMATPRPA_USamples, 0, buf), reinterpret_cast<intptr_t>(buf));
    EXPECT_STREQ(buf, "U Samples");
    KxTagDescr rec{};
    EXPECT_EQ(KxSendMsgA3(n, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Disabled"), 0, &rec), 1);
    EXPECT_EQ(rec.tag, uint32_t(KxMATPRPA_Disabled));
    EXPECT_EQ(rec.name, nullptr);
    while (list.head && list.head->succ)
        KxSendMsgA3(n, KxRM_FREETAGLIST, 0, 0, &list);
    EXPECT_EQ(KxMatPropOf(n)->descr, nullptr);
}

} // namespace
} // namespace mattest

namespace mattest {
namespace {

// Class table of the node base and the levels: id, class name, superclass, stored-format version.
TEST_F(MatTest, NodeClassTable) {
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
        int32_t version;
    } rows[] = {{KxCLID_MATPROP, "kxmatprp", KxCLID_TTAG, 10},
                {KxCLID_MPLEVEL, "kxmpleve", KxCLID_MATPROP, 1},
                {KxCLID_MPROOTLEVEL, "kxmproot", KxCLID_MPLEVEL, 0},
                {KxCLID_MPPHASELEVEL, "kxmpphas", KxCLID_MPLEVEL, 0}};
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.name;
        const char* name = nullptr;
        int32_t version = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_Version, &version, KxTAG_END);
        EXPECT_STREQ(name, r.name);
        ASSERT_NE(cl->super, nullptr);
        EXPECT_EQ(cl->super->hdr.clid, r.super) << r.name;
        EXPECT_EQ(version, r.version) << r.name;
    }
    // Registering again changes nothing.
    EXPECT_EQ(KxRegisterMPPhaseLevelClass(app_), 1);
    EXPECT_EQ(KxRegisterMPRootLevelClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_MPLEVEL)->super, KxClassFind(KxCLID_MATPROP));
}

} // namespace
} // namespace mattest
