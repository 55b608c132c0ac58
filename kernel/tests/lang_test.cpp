// Programming-language class: current paths and the path commands, printed output, the language
// registry and the name mappers behind the root's reports.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxlang.h"
#include "kx/kxoops.h"
#include "kxtest.h"
#include "systest.h"

namespace {
constexpr uint32_t nodeId = 3300;            // a scene-like node: children found by name, two attributes
constexpr uint32_t sinkId = 3301;            // receives printed text
constexpr uint32_t KxTNA_Size = 3300501;     // four ints
constexpr uint32_t KxTNA_Pos = 3300502;      // vector
constexpr uint32_t KxTNA_Children = 3300503; // indexed: the i-th child
constexpr uint32_t sinkMethod = 3301000;

struct Node {
    KxList children;
    int32_t size[4];
    KxVECTOR pos;
};

const KxTagDescr nodeDescr[] = {
    {"Size", KxTNA_Size, KxTID_INT4, 0, 0, 0, 0, 0, 0},
    {"Pos", KxTNA_Pos, KxTID_VECTOR, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

Node* nodeOf(void* obj) {
    return static_cast<Node*>(KxInstData(KxClassFind(nodeId), obj));
}

void* childAt(Node* n, int64_t index) {
    int64_t i = 0;
    for (KxNode* c = n->children.head; c->succ; c = c->succ, i++)
        if (i == index) return c;
    return nullptr;
}

int64_t nodeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* n = static_cast<Node*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_CREATE: {
        auto r = KxInheritA3(cl, obj, method, p1, p2, args);
        if (r) KxNewList(&static_cast<Node*>(KxInstData(cl, reinterpret_cast<void*>(r)))->children);
        return r;
    }
    case KxRM_DELETE:
        while (void* c = KxRemHead(&n->children))
            KxObjectDelete(c);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_GET: {
        auto* tags = static_cast<KxTagItem*>(args);
        if (tags[0].tag == KxTNA_Size)
            memcpy(reinterpret_cast<void*>(tags[0].value), n->size, sizeof n->size);
        else if (tags[0].tag == KxTNA_Pos)
            *reinterpret_cast<KxVECTOR*>(tags[0].value) = n->pos;
        else
            return KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    }
    case KxRM_SET: {
        auto* tags = static_cast<KxTagItem*>(args);
        if (tags[0].tag != KxTNA_Pos) return KxInheritA3(cl, obj, method, p1, p2, args);
        n->pos = *reinterpret_cast<KxVECTOR*>(tags[0].value);
        return 0;
    }
    case KxRM_GETINDEXED:
        if (p1 != KxTNA_Children) return KxInheritA3(cl, obj, method, p1, p2, args);
        *static_cast<void**>(args) = childAt(n, p2);
        return 0;
    case KxRM_FINDTAGDESCRBYNAME: {
        auto* name = reinterpret_cast<const char*>(p1);
        auto* out = static_cast<KxTagDescr*>(args);
        for (const KxTagDescr* d = nodeDescr; d->name; d++) {
            if (strcmp(d->name, name) == 0) {
                *out = *d;
                out->name = nullptr;
                return 1;
            }
        }
        int32_t i = 0;
        for (KxNode* c = n->children.head; c->succ; c = c->succ, i++) {
            if (c->name && strcmp(c->name, name) == 0) {
                *out = {nullptr, KxTNA_Children, KxTID_OBJECTLIST, KxTDF_INDEXED, 0, i, 0, 0, 0};
                return 1;
            }
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_MAKETAGLIST: {
        auto* node = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode) + sizeof(void*), KxMEMF_CLEAR));
        *reinterpret_cast<const KxTagDescr**>(node + 1) = nodeDescr;
        KxAddTail(static_cast<KxList*>(args), node);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_FREETAGLIST:
        KxFreeMem(KxRemHead(static_cast<KxList*>(args)));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

std::vector<std::string> sunk; // texts the sink received

int64_t sinkDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != sinkMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    EXPECT_STREQ(reinterpret_cast<const char*>(p1), "%s");
    sunk.push_back(static_cast<const char*>(args));
    return 1;
}

// The first fields of the class's instance data, as the languages built on it read them.
struct PrgLngHead {
    void* model;
    char* current;
    int32_t error;
};

class Lang : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(KxRegisterPrgLngClass(nullptr), 1);
        // Another test may have put its own name service in place.
        KxSetClassAttrs(KxCLID_ROOT, KxRCA_NameServiceClass, int32_t(KxCLID_PRGLNG), KxRCA_NameServiceMethod,
                        int32_t(KxPLCM_GETNAMEFORID), KxTAG_END);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, nodeId, nodeDispatcher, int32_t(sizeof(Node)), KxRCA_Name,
                                "kxtnode", KxRCA_Version, 4, KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, sinkId, sinkDispatcher, 0, KxTAG_END), nullptr);
        model_ = KxObjectCreate(nodeId, KxRA_Name, "model", KxTAG_END);
        sink_ = KxObjectCreate(sinkId, KxTAG_END);
        lang_ = KxObjectCreate(KxCLID_PRGLNG, KxPLA_Model, model_, KxTAG_END);
        sunk.clear();
    }
    void TearDown() override {
        KxObjectDelete(lang_);
        KxObjectDelete(model_);
        KxObjectDelete(sink_);
        KxSetClassAttrs(KxCLID_ROOT, KxRCA_NameServiceClass, 0, KxRCA_NameServiceMethod, 0, KxTAG_END);
    }
    // Adds a child named name under the node at path ("" for the model).
    void* add(void* parent, const char* name) {
        return KxObjectCreate(nodeId, KxRA_Name, name, KxRA_List, &nodeOf(parent)->children, KxTAG_END);
    }
    int64_t cmd(uint32_t method, const char* path = nullptr) {
        return KxSendMsgA3(lang_, method, 0, 0, const_cast<char*>(path));
    }
    std::string current() {
        char* path = nullptr;
        KxGetAttrs(lang_, KxPLA_Current, &path, KxTAG_END);
        return path ? path : "(none)";
    }
    int32_t error() { return static_cast<PrgLngHead*>(KxInstData(KxClassFind(KxCLID_PRGLNG), lang_))->error; }
    void setCurrent(const char* path) { KxSetAttrs(lang_, KxPLA_Current, path, KxTAG_END); }
    void toSink() { KxSetAttrs(lang_, KxPLA_OutputObj, sink_, KxPLA_OutputMth, sinkMethod, KxTAG_END); }

    void* model_ = nullptr;
    void* lang_ = nullptr;
    void* sink_ = nullptr;
};

// ---- name mappers ----

std::vector<int32_t> askedClasses;

const char* fileNames(uint32_t id, int32_t kind) {
    askedClasses.push_back(5);
    return nullptr;
}
const char* rootNames(uint32_t id, int32_t kind) {
    askedClasses.push_back(0);
    return kind == 2 && id == 5012 ? "KxFM_TELL" : nullptr;
}
const char* nodeNames(uint32_t id, int32_t kind) {
    if (kind == 1 && id == nodeId) return "kxtnode";
    if (kind == 3 && id == 3300777) return "KxTNA_Bogus";
    return nullptr;
}
int32_t nodeTypes(uint32_t id, int32_t kind, int64_t* w0, int64_t* w1, int64_t* w2, int64_t* w3) {
    for (int64_t* w : {w0, w1, w2, w3})
        *w &= ~int64_t(0xffffffff);
    if (kind == 3 && id == KxTNA_Pos) {
        *w0 |= KxTID_VECTOR;
        return 1;
    }
    return 0;
}
} // namespace

TEST_F(Lang, RegistrationInstallsTheNameService) {
    KX_EXPECT_IN_FRESH_PROCESS([] {
        if (KxRegisterPrgLngClass(nullptr) != 1 || KxRegisterPrgLngClass(nullptr) != 1) return false;
        int32_t clid = 0, method = 0;
        const char* display = nullptr;
        KxGetClassAttrs(KxCLID_ROOT, KxRCA_NameServiceClass, &clid, KxRCA_NameServiceMethod, &method,
                        KxTAG_END);
        KxGetClassAttrs(KxCLID_PRGLNG, KxRCA_DisplayName, &display, KxTAG_END);
        return clid == 260 && method == 260021 && display && strcmp(display, "Programming Language") == 0;
    }());
}

TEST_F(Lang, MakeCurrentComposesWithTheCurrentPath) {
    void* a = add(model_, "a");
    void* b = add(a, "b");
    add(b, "c");
    add(model_, "c");
    EXPECT_EQ(cmd(KxPLM_MAKECURRENT, "a.b"), 1);
    EXPECT_EQ(current(), "a.b");
    EXPECT_EQ(cmd(KxPLM_MAKECURRENT, "c"), 1);
    EXPECT_EQ(current(), "a.b.c");
    setCurrent("a.b");
    EXPECT_EQ(cmd(KxPLM_MAKECURRENT, ".c"), 1) << "taken from the model";
    EXPECT_EQ(current(), ".c");
    setCurrent("a.");
    EXPECT_EQ(cmd(KxPLM_MAKECURRENT, "b"), 1);
    EXPECT_EQ(current(), "a.b") << "no second dot";

    EXPECT_EQ(cmd(KxPLM_MAKECURRENT, "Pos"), 0);
    EXPECT_EQ(error(), 3) << "an attribute is no object";
    EXPECT_EQ(cmd(KxPLM_MAKECURRENT, "nothing"), 0);
    EXPECT_EQ(error(), 0);
    EXPECT_EQ(current(), "a.b");
    EXPECT_EQ(cmd(KxPLM_MAKECURRENT, ""), 1) << "the empty path keeps the current one";
    EXPECT_EQ(current(), "a.b");
}

TEST_F(Lang, ParentCutsTheLastPart) {
    setCurrent("a.b.c");
    EXPECT_EQ(cmd(KxPLM_PARENT), 1);
    EXPECT_EQ(current(), "a.b");
    EXPECT_EQ(cmd(KxPLM_PARENT), 1);
    EXPECT_EQ(current(), "a");
    EXPECT_EQ(cmd(KxPLM_PARENT), 0);
    EXPECT_EQ(current(), "a");
    setCurrent(nullptr);
    EXPECT_EQ(cmd(KxPLM_PARENT), 0);
}

TEST_F(Lang, NextAndPrevMoveAmongSiblings) {
    add(model_, "x");
    void* a = add(model_, "a");
    add(a, "b");
    add(a, "d");
    setCurrent(".a.b");
    EXPECT_EQ(cmd(KxPLM_NEXT), 1);
    EXPECT_EQ(current(), ".a.d");
    EXPECT_EQ(cmd(KxPLM_NEXT), 0);
    EXPECT_EQ(error(), 4) << "no neighbour";
    EXPECT_EQ(cmd(KxPLM_PREV), 1);
    EXPECT_EQ(current(), ".a.b");
    setCurrent("x");
    EXPECT_EQ(cmd(KxPLM_NEXT), 0);
    EXPECT_EQ(error(), 4) << "a path without a dot cannot move";
    setCurrent("a.Pos");
    EXPECT_EQ(cmd(KxPLM_NEXT), 0);
    EXPECT_EQ(error(), 3) << "an attribute has no neighbours";
    setCurrent("");
    EXPECT_EQ(cmd(KxPLM_PREV), 0);
    EXPECT_EQ(error(), 4);
}

TEST_F(Lang, AttributesAreReachedThroughComposedPaths) {
    void* a = add(model_, "a");
    nodeOf(a)->pos = {1, 2, 3};
    setCurrent("a");
    double y = 0;
    KxTagDescr d{};
    EXPECT_EQ(KxSendMsgA3(lang_, KxPLM_GETPUBATTR, reinterpret_cast<intptr_t>("Pos.y"),
                          reinterpret_cast<intptr_t>(&d), &y),
              reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(y, 2);
    double z = 7;
    EXPECT_EQ(KxSendMsgA3(lang_, KxPLM_SETPUBATTR, reinterpret_cast<intptr_t>(".a.Pos.z"), 0, &z),
              reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(nodeOf(a)->pos.z, 7);
    EXPECT_EQ(KxSendMsgA3(lang_, KxPLM_SETPUBATTR, reinterpret_cast<intptr_t>("Nope"), 0, &z), 0);
    EXPECT_EQ(error(), 0);
    setCurrent(nullptr);
    void* value = nullptr;
    memset(&d, 0x55, sizeof d);
    EXPECT_EQ(KxSendMsgA3(lang_, KxPLM_GETPUBATTR, 0, reinterpret_cast<intptr_t>(&d), &value), 1);
    EXPECT_EQ(value, model_) << "the empty path names the model";
    EXPECT_EQ(d.type, KxTID_OBJECTLIST);
    EXPECT_EQ(d.tag, 0u);
}

TEST_F(Lang, PrintSendsOneFormattedTextToTheOutput) {
    ReportCapture capture;
    EXPECT_EQ(KxSendMsgA3(lang_, KxPLM_PRINT, reinterpret_cast<intptr_t>("n=%d"), 0,
                          reinterpret_cast<KxMsgArgs>(5)),
              1);
    EXPECT_EQ(capture.text(), "n=5\n") << "no output object: standard output and a newline";
    toSink();
    const struct {
        const char* format;
        int64_t arg;
        std::string expected;
    } cases[] = {
        {"%d and %s", 5, "5 and %s"}, // only the first conversion takes the argument
        {"%s", reinterpret_cast<intptr_t>("txt"), "txt"},
        {"%n%d", 3, "%n3"}, // "%n" is never interpreted
        {"100%% %5.1f", std::bit_cast<int64_t>(2.25), "100%   2.2"},
        {"%x|%*d", 255, "ff|%*d"},
        {"%lld", int64_t(1) << 40, "1099511627776"},
    };
    for (auto& c : cases) {
        sunk.clear();
        KxSendMsgA3(lang_, KxPLM_PRINT, reinterpret_cast<intptr_t>(c.format), 0,
                    reinterpret_cast<KxMsgArgs>(intptr_t(c.arg)));
        ASSERT_EQ(sunk.size(), 1u);
        EXPECT_EQ(sunk[0], c.expected) << c.format;
    }
    sunk.clear();
    std::string longText(2000, 'y');
    KxSendMsgA3(lang_, KxPLM_PRINT, reinterpret_cast<intptr_t>("%s"), 0, longText.data());
    EXPECT_EQ(sunk.at(0).size(), 511u);
}

TEST_F(Lang, ErrorsGoToTheErrorObjectElseTheOutputElseTheLog) {
    auto error = [&] {
        KxSendMsgA3(lang_, KxPLM_ERROR, reinterpret_cast<intptr_t>("bad %s"), 0, const_cast<char*>("path"));
    };
    {
        ReportCapture capture;
        error();
        EXPECT_NE(capture.text().find("bad path"), std::string::npos);
    }
    toSink();
    error();
    EXPECT_EQ(sunk, std::vector<std::string>{"bad path"});
    void* other = KxObjectCreate(sinkId, KxTAG_END);
    KxSetAttrs(lang_, KxPLA_ErrorObj, other, KxPLA_ErrorMth, sinkMethod, KxPLA_OutputObj, nullptr, KxTAG_END);
    sunk.clear();
    error();
    EXPECT_EQ(sunk, std::vector<std::string>{"bad path"});
    void* got = nullptr;
    KxGetAttrs(lang_, KxPLA_ErrorObj, &got, KxTAG_END);
    EXPECT_EQ(got, other);
    KxObjectDelete(other);
}

TEST_F(Lang, PrintClassNamesTheTypeOrTheClass) {
    add(model_, "a");
    toSink();
    EXPECT_EQ(cmd(KxPLM_PRINTCLASS, "a.Size"), 1);
    EXPECT_EQ(sunk, std::vector<std::string>{"int4 \n"});
    sunk.clear();
    EXPECT_EQ(cmd(KxPLM_PRINTCLASS, ""), 1);
    std::vector<std::string> expected = {"ID: 3300\n", "Name: kxtnode\n", "Version: 4\n",
                                         "Super class: 0, kxroot, Root\n"};
    EXPECT_EQ(sunk, expected);
    EXPECT_EQ(cmd(KxPLM_PRINTCLASS, "zz"), 0);
    EXPECT_EQ(error(), 0);
}

TEST_F(Lang, ListPubAttrsListsDescriptorsOrChannels) {
    add(model_, "a");
    toSink();
    EXPECT_EQ(cmd(KxPLM_LISTPUBATTRS, "a"), 1);
    std::vector<std::string> expected = {"int4 Size\n", "vect Pos\n", "string Name\n",
                                         "object Next (read only) \n", "object Previous (read only) \n"};
    EXPECT_EQ(sunk, expected);
    sunk.clear();
    EXPECT_EQ(cmd(KxPLM_LISTPUBATTRS, "a.Pos"), 1);
    expected = {"float x\n", "float y\n", "float z\n"};
    EXPECT_EQ(sunk, expected);
    sunk.clear();
    EXPECT_EQ(cmd(KxPLM_LISTPUBATTRS, "a.Size"), 1);
    EXPECT_EQ(sunk, std::vector<std::string>{"???\n"});
    setCurrent("a");
    sunk.clear();
    EXPECT_EQ(cmd(KxPLM_PRINTCURRENT), 1);
    EXPECT_EQ(sunk, std::vector<std::string>{"a"});
}

TEST_F(Lang, CommandsWithoutAModelFail) {
    KxSetAttrs(lang_, KxPLA_Model, nullptr, KxTAG_END);
    for (uint32_t m :
         {KxPLM_MAKECURRENT, KxPLM_LISTPUBATTRS, KxPLM_PRINTCLASS, KxPLM_NEXT, KxPLM_PREV, KxPLM_REMOVE})
        EXPECT_EQ(cmd(m, "a"), 0) << m;
    EXPECT_EQ(KxSendMsgA3(lang_, KxPLM_SETPUBATTR, reinterpret_cast<intptr_t>("a"), 0, nullptr), 0);
    EXPECT_EQ(cmd(KxPLM_INTERP), 0);
    ReportCapture capture;
    EXPECT_EQ(cmd(KxPLM_LOAD), 0);
    EXPECT_NE(capture.text().find("Load not implemented"), std::string::npos);
}

TEST_F(Lang, LanguageRegistryHoldsNineteenLanguages) {
    KX_EXPECT_IN_FRESH_PROCESS([] {
        if (KxRegisterPrgLngClass(nullptr) != 1) return false;
        static char names[20][8];
        for (uint32_t i = 0; i < 19; i++) {
            snprintf(names[i], sizeof names[i], "L%u", i);
            if (KxSendClassMsgA3(KxCLID_PRGLNG, KxCPLM_REGISTERLANGUAGE, 3350 + i,
                                 reinterpret_cast<intptr_t>(names[i]),
                                 const_cast<char*>(i == 4 ? ".js" : ".x")) != 1)
                return false;
        }
        if (KxSendClassMsgA3(KxCLID_PRGLNG, KxCPLM_REGISTERLANGUAGE, 3350, 0, const_cast<char*>(".y")) != 1)
            return false; // known already
        ReportCapture capture;
        if (KxSendClassMsgA3(KxCLID_PRGLNG, KxCPLM_REGISTERLANGUAGE, 3370, 0, const_cast<char*>(".z")) != 0)
            return false;
        if (capture.text().find("Cannot Install Extension: 3370") == std::string::npos) return false;
        return KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_FINDCLASSBYEXTENSION, 0, 0, const_cast<char*>(".JS")) ==
                   3354 &&
               KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_FINDCLASSBYEXTENSION, 0, 0, const_cast<char*>(".q")) ==
                   0;
    }());
}

TEST_F(Lang, LanguagesAreEnumeratedAndGiveTheirExtension) {
    constexpr uint32_t jsId = 3360;
    ASSERT_NE(KxClassCreate(KxCLID_PRGLNG, jsId, nullptr, 0, KxTAG_END), nullptr);
    ASSERT_EQ(KxSendClassMsgA3(KxCLID_PRGLNG, KxCPLM_REGISTERLANGUAGE, jsId,
                               reinterpret_cast<intptr_t>("JavaScript"), const_cast<char*>(".js")),
              1);
    void* js = KxObjectCreate(jsId, KxTAG_END);
    EXPECT_STREQ(reinterpret_cast<const char*>(KxSendMsgA3(js, KxPLCM_GETEXTENSION, 0, 0, nullptr)), ".js");
    EXPECT_EQ(KxSendMsgA3(lang_, KxPLCM_GETEXTENSION, 0, 0, nullptr), 0);
    KxObjectDelete(js);
    // The target gets the language name in p1 and its class id in p2.
    static std::vector<std::pair<std::string, int64_t>> enumerated;
    constexpr uint32_t enumId = 3302;
    ASSERT_NE(KxClassCreate(
                  KxCLID_ROOT, enumId,
                  [](KxClass* cl, void* obj, uint32_t m, int64_t p1, int64_t p2, KxMsgArgs a) -> int64_t {
                      if (m != 3302000) return KxInheritA3(cl, obj, m, p1, p2, a);
                      enumerated.push_back({reinterpret_cast<const char*>(p1), p2});
                      return 1;
                  },
                  0, KxTAG_END),
              nullptr);
    void* target = KxObjectCreate(enumId, KxTAG_END);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRGLNG, KxCPLM_ENUMLANGUAGES, reinterpret_cast<intptr_t>(target),
                               3302000, nullptr),
              1);
    bool found = false;
    for (auto& e : enumerated)
        found |= e.first == "JavaScript" && e.second == jsId;
    EXPECT_TRUE(found);
    KxObjectDelete(target);
}

TEST_F(Lang, NamesAreAskedFromTheIdsClassUpToTheRoot) {
    ASSERT_EQ(KxRegisterFileClass(nullptr), 1);
    KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_REGISTERMAPPER, reinterpret_cast<intptr_t>(fileNames), 0,
                     reinterpret_cast<KxMsgArgs>(5));
    KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_REGISTERMAPPER, reinterpret_cast<intptr_t>(rootNames), 0,
                     reinterpret_cast<KxMsgArgs>(0));
    askedClasses.clear();
    auto name = [](int32_t kind, uint32_t id) {
        return reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_GETNAMEFORID, 0, kind,
                                                              reinterpret_cast<KxMsgArgs>(uintptr_t(id))));
    };
    EXPECT_STREQ(name(2, 5012), "KxFM_TELL");
    EXPECT_EQ(askedClasses, (std::vector<int32_t>{5, 0}));
    EXPECT_STREQ(name(1, 3399), "(from Unknown author)") << "an unregistered class";
    EXPECT_EQ(name(3, 5599), nullptr) << "known classes that do not know the id";
}

TEST_F(Lang, ReportsOfUnknownAttributesUseTheMappersNames) {
    KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_REGISTERMAPPER, reinterpret_cast<intptr_t>(nodeNames),
                     reinterpret_cast<intptr_t>(nodeTypes), reinterpret_cast<KxMsgArgs>(uintptr_t(nodeId)));
    ReportCapture capture;
    KxSetAttrs(model_, 3300777u, 1, KxTAG_END);
    EXPECT_NE(capture.text().find("Undefined Attribute kxtnode:KxTNA_Bogus"), std::string::npos);

    int64_t words[4] = {int64_t(0x1234) << 32 | 99, -1, -1, -1};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_GETTYPEFORID, 3, KxTNA_Pos, words), 1);
    EXPECT_EQ(words[0], int64_t(0x1234) << 32 | KxTID_VECTOR) << "the upper half is kept";
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_GETTYPEFORID, 1, nodeId, words), 0)
        << "kind 1 has no type";
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRGLNG, KxPLCM_GETTYPEFORID, 3, KxTNA_Size, words), 0);
}
