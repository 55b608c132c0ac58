// Scene construction: the begin and end messages, the stacks, placement and the hierarchy checks.
#include <cstring>

#include "frengtest.h"
#include "kx/kxfrlsids.h"
#include "kx/kxmath.h"

namespace {

constexpr uint32_t otherSurfaceClass = 900520;

class SceneTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        KxGetAttrs(e_, KxFRA_RayTracer, &tracer_, KxTAG_END);
    }
    int64_t send(uint32_t m, int64_t p1 = 0, int64_t p2 = 0, KxMsgArgs args = nullptr) {
        return KxSendMsgA3(e_, m, p1, p2, args);
    }
    void* begin(uint32_t m, uint32_t clid) { return reinterpret_cast<void*>(send(m, clid)); }
    static std::vector<RecordedMsg> to(void* obj, uint32_t method) {
        std::vector<RecordedMsg> out;
        for (const auto& r : recorded(method))
            if (r.obj == obj) out.push_back(r);
        return out;
    }
    void* e_ = nullptr;
    void* tracer_ = nullptr;
};

TEST_F(SceneTest, FirstObjectGoesIntoTheWorld) {
    void* world = reinterpret_cast<void*>(send(KxFRM_BEGINWORLD));
    ASSERT_NE(world, nullptr);
    void* level = begin(KxFRM_BEGINLEVEL, 402);
    ASSERT_NE(level, nullptr);
    auto ins = to(world, KxFRHM_ADDOBJECT);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].value, reinterpret_cast<intptr_t>(level));
    void* current = nullptr;
    KxGetAttrs(e_, KxFRA_CurrentObject, &current, KxTAG_END);
    EXPECT_EQ(current, level);
    EXPECT_EQ(send(KxFRM_ENDLEVEL), 1);
    EXPECT_EQ(to(level, KxFRHM_END).size(), 1u);
    EXPECT_NE(send(KxFRM_ENDWORLD), 0);
    EXPECT_EQ(to(world, KxFRHM_BOOLOP).size(), 1u);
    EXPECT_EQ(recorded(KxREM_BEGINWORLD).size(), 3u);
    void* got = nullptr;
    KxGetAttrs(e_, KxFREA_World, &got, KxTAG_END);
    EXPECT_EQ(got, world);
    EXPECT_EQ(send(KxFREM_FINDPARENT, 0, 0, world), 0) << "the world has no parent";
    EXPECT_TRUE(reports_.empty());
}

TEST_F(SceneTest, SurfacesGoToTheirSystems) {
    send(KxFRM_BEGINWORLD);
    void* atom = begin(KxFRM_BEGINLEVEL, 403);
    void* rtSurface = begin(KxFRM_BEGINSURFACE, 406);
    ASSERT_NE(rtSurface, nullptr);
    send(KxFRM_ENDSURFACE);
    void* other = begin(KxFRM_BEGINSURFACE, otherSurfaceClass);
    ASSERT_NE(other, nullptr);
    send(KxFRM_ENDSURFACE);
    EXPECT_EQ(to(atom, KxFRAM_INSERTSURFACE).size(), 2u);
    auto inserts = recorded(KxREM_INSERT);
    ASSERT_EQ(inserts.size(), 4u) << "406 to the ray tracer only, the other to all three";
    EXPECT_EQ(inserts[0].obj, tracer_);
    EXPECT_EQ(inserts[0].value, reinterpret_cast<intptr_t>(rtSurface));
    for (size_t i = 1; i < 4; i++)
        EXPECT_EQ(inserts[i].value, reinterpret_cast<intptr_t>(other));
    auto parents = recorded(KxFRHA_Parent);
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(parents[0].value, reinterpret_cast<intptr_t>(atom));
    send(KxFRM_ENDLEVEL);
    send(KxFRM_ENDWORLD);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(SceneTest, SurfaceInsideAMappingGoesToTheMapping) {
    send(KxFRM_BEGINWORLD);
    void* mapping = begin(KxFRM_BEGINMAPPING, 164);
    ASSERT_NE(mapping, nullptr);
    void* surface = begin(KxFRM_BEGINSURFACE, 406);
    ASSERT_NE(surface, nullptr);
    auto ins = to(mapping, KxFRHM_ADDOBJECT);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].value, reinterpret_cast<intptr_t>(surface));
    EXPECT_TRUE(recorded(KxREM_INSERT).empty());
    send(KxFRM_ENDSURFACE);
    EXPECT_EQ(send(KxFRM_ENDMAPPING), 1);
    EXPECT_EQ(to(mapping, KxFRHM_END).size(), 1u);
}

TEST_F(SceneTest, TrimLevelMarksEveryButTheLastSurfaceForACopy) {
    send(KxFRM_BEGINWORLD);
    begin(KxFRM_BEGINLEVEL, 403);
    EXPECT_EQ(send(KxFRM_BEGINTRIMLEVEL), 1);
    void* s[3];
    for (auto& x : s) {
        x = begin(KxFRM_BEGINSURFACE, 406);
        send(KxFRM_ENDSURFACE);
    }
    void* trim = begin(KxFRM_BEGINTRIM, 403);
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(send(KxFRM_ENDTRIM), 1);
    EXPECT_EQ(send(KxFRM_ENDTRIMLEVEL), 1);
    std::vector<int64_t> copies;
    for (const auto& r : recorded(KxFRHA_MakeTrimCopy))
        copies.push_back(r.value);
    EXPECT_EQ(copies, (std::vector<int64_t>{1, 1, 0}));
    std::vector<void*> trimmed;
    for (const auto& r : recorded(KxFRHM_ADDTRIM))
        trimmed.push_back(r.obj);
    ASSERT_EQ(trimmed.size(), 3u);
    // Surfaces were added at the head: the last begun comes first and gets a copy.
    EXPECT_EQ(trimmed[0], s[2]);
    EXPECT_EQ(trimmed[2], s[0]);
    for (void* x : s)
        EXPECT_EQ(to(x, KxFRHM_END).size(), 1u);
    EXPECT_TRUE(to(trim, KxFROM_BBOX).size() == 1u);
}

TEST_F(SceneTest, TransformsConcatenateAndApply) {
    KxMATRIX m{};
    EXPECT_EQ(send(KxFRM_GETTRANSFORM, 0, 0, &m), 0);
    EXPECT_EQ(m.m[0], 1.0);
    EXPECT_EQ(m.m[5], 1.0);
    KxMATRIX a, b, ab;
    KxMxIdentity(&a);
    KxMxIdentity(&b);
    a.m[3] = 2.0;  // translate x by 2
    b.m[0] = 3.0;  // scale x by 3
    KxMxConcat(&ab, &a, &b);
    EXPECT_NE(send(KxFRM_BEGINTRANSFORM, 0, 0, &a), 0);
    EXPECT_NE(send(KxFRM_BEGINTRANSFORM, 0, 0, &b), 0);
    EXPECT_EQ(send(KxFRM_GETTRANSFORM, 0, 0, &m), 1);
    EXPECT_EQ(std::memcmp(&m, &ab, sizeof(m)), 0);
    send(KxFRM_BEGINWORLD);
    void* level = begin(KxFRM_BEGINLEVEL, 402);
    auto tr = to(level, KxRM_TRANSFORM);
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(std::memcmp(&recMatrices[size_t(tr[0].value)], &ab, sizeof(ab)), 0);
    send(KxFRM_ENDLEVEL);
    EXPECT_EQ(send(KxFRM_ENDTRANSFORM), 1);
    EXPECT_EQ(send(KxFRM_ENDTRANSFORM), 1);
    EXPECT_EQ(send(KxFRM_ENDTRANSFORM), 0);
    EXPECT_TRUE(reported("Transformation hierarchy error"));
}

TEST_F(SceneTest, UnbalancedEndsReportTheirStacks) {
    struct Case {
        uint32_t method;
        int64_t answer;
        const char* text;
    };
    const Case cases[] = {
        {KxFRM_ENDLEVEL, 0, "Hierarchy error"},
        {KxFRM_ENDMAPPING, 0, "Mapping hierarchy error"},
        {KxFRM_ENDTRIM, 0, "Trim object hierarchy error"},
        {KxFRM_ENDLIGHTSOURCE, 1, "Light source hierarchy error"},
        {KxFRM_ENDLIBOBJECT, 1, "Library object hierarchy error"},
        {KxFRM_ENDTRANSFORM, 0, "Transformation hierarchy error"},
    };
    for (const Case& c : cases) {
        reports_.clear();
        EXPECT_EQ(send(c.method), c.answer) << c.text;
        EXPECT_TRUE(reported(c.text)) << c.text;
    }
}

TEST_F(SceneTest, OpenStacksAreReportedAtTheEndOfTheWorld) {
    send(KxFRM_BEGINWORLD);
    KxMATRIX m;
    KxMxIdentity(&m);
    send(KxFRM_BEGINTRANSFORM, 0, 0, &m);
    begin(KxFRM_BEGINLEVEL, 402);
    begin(KxFRM_BEGINLIGHTSOURCE, standLightClass);
    void* libObj = reinterpret_cast<void*>(send(KxFRM_BEGINLIBOBJECT, 709, KxCLID_POSTPARTICLEEFFECT));
    ASSERT_NE(libObj, nullptr);
    send(KxFRM_ENDWORLD);
    EXPECT_TRUE(reported("Transformation hierarchy error"));
    EXPECT_TRUE(reported("Light source hierarchy error"));
    EXPECT_TRUE(reported("Hierarchy error: library base clid 703, object"));
}

TEST_F(SceneTest, NewWorldDropsEntriesOfTheOldOne) {
    send(KxFRM_BEGINWORLD);
    begin(KxFRM_BEGINLEVEL, 402);
    begin(KxFRM_BEGINMAPPING, 164);
    begin(KxFRM_BEGINLIGHTSOURCE, standLightClass);
    send(KxFRM_BEGINTRIMLEVEL);
    begin(KxFRM_BEGINSURFACE, 406);
    begin(KxFRM_BEGINTRIM, 403);
    void* world2 = reinterpret_cast<void*>(send(KxFRM_BEGINWORLD));
    ASSERT_NE(world2, nullptr);
    EXPECT_TRUE(reported("Hierarchy error"));
    EXPECT_TRUE(reported("Mapping hierarchy error"));
    EXPECT_TRUE(reported("Light source hierarchy error"));
    EXPECT_TRUE(reported("Trim object hierarchy error"));
    recMsgs.clear();
    reports_.clear();
    // Only the new world is open: the old entries are gone.
    EXPECT_EQ(send(KxFRM_ENDTRIM), 0);
    EXPECT_EQ(send(KxFRM_ENDLIGHTSOURCE), 1);
    EXPECT_EQ(send(KxFRM_ENDMAPPING), 0);
    EXPECT_EQ(send(KxFRM_ENDTRIMLEVEL), 1);
    EXPECT_EQ(send(KxFRM_ENDLEVEL), 1);
    for (const auto& r : recMsgs)
        EXPECT_EQ(r.obj, world2) << "a message reached an object of the old world";
}

TEST_F(SceneTest, BeginLibraryDropsItsOpenObjects) {
    void* obj = reinterpret_cast<void*>(send(KxFRM_BEGINLIBOBJECT, 709, KxCLID_POSTPARTICLEEFFECT));
    ASSERT_NE(obj, nullptr);
    void* node = reinterpret_cast<void*>(send(KxFRM_BEGINLIBRARY, 0, 0, KxArgWord(KxCLID_POSTPARTICLEEFFECT)));
    EXPECT_NE(node, nullptr);
    EXPECT_TRUE(reported("Library object hierarchy error"));
    reports_.clear();
    recMsgs.clear();
    EXPECT_EQ(send(KxFRM_ENDLIBOBJECT), 1);
    EXPECT_TRUE(reported("Library object hierarchy error"));
    EXPECT_TRUE(recorded(KxFRLOM_END).empty()) << "nothing is sent to the deleted object";
    EXPECT_EQ(send(KxFRM_BEGINLIBRARY, 0, 0, KxArgWord(900999)), 0) << "no such library";
}

TEST_F(SceneTest, LibraryObjectsNestAndTakeClassTags) {
    KxTagItem tags[13];
    for (int32_t i = 0; i < 12; i++)
        tags[i] = {uint32_t(709600 + i), 0, i};
    tags[12] = {KxTAG_END, 0, 0};
    EXPECT_EQ(send(KxFRM_INSTALLCLASSTAG, 709, 0, tags), reinterpret_cast<intptr_t>(e_));
    EXPECT_TRUE(reported("Too many class tags. Max. 10 allowed."));
    void* outer = reinterpret_cast<void*>(send(KxFRM_BEGINLIBOBJECT, 709, KxCLID_POSTPROCESSOR));
    void* inner = reinterpret_cast<void*>(send(KxFRM_BEGINLIBOBJECT, 709, KxCLID_POSTPROCESSOR));
    ASSERT_NE(inner, nullptr);
    auto ins = to(outer, KxFRLOM_INSERT);
    ASSERT_EQ(ins.size(), 1u);
    EXPECT_EQ(ins[0].value, reinterpret_cast<intptr_t>(inner));
    EXPECT_EQ(to(inner, 709609).size(), 1u);
    EXPECT_TRUE(to(inner, 709610).empty()) << "the 11th tag was dropped";
    EXPECT_EQ(send(KxFRM_ENDLIBOBJECT), 1);
    standRefuse = KxFRLOM_END;
    EXPECT_EQ(send(KxFRM_ENDLIBOBJECT), 0);
    EXPECT_EQ(send(KxFRM_CLEARCLASSTAGS), reinterpret_cast<intptr_t>(e_));
    KxObjectDelete(inner); // a real library object owns what it took in
}

TEST_F(SceneTest, AutoLinkedMappingsReachTheirLevelAndLight) {
    send(KxFRM_BEGINWORLD);
    void* level = begin(KxFRM_BEGINLEVEL, 402);
    void* light = begin(KxFRM_BEGINLIGHTSOURCE, standLightClass);
    send(KxFRM_ENDLIGHTSOURCE);
    send(KxFRM_ENDLEVEL);
    EXPECT_TRUE(to(level, KxFRHM_INSERTMAPPING).empty()) << "no auto-linked mappings";
    KxList* lights = nullptr;
    KxGetAttrs(e_, KxFREA_Lights, &lights, KxTAG_END);
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(static_cast<void*>(lights->head), light);
}

TEST_F(SceneTest, NamedBlocksPointArraysAndLinkTargets) {
    send(KxFRM_BEGINWORLD);
    int32_t first = 1, second = 2;
    EXPECT_NE(send(KxFRM_ADDSTRING, sizeof(first), reinterpret_cast<intptr_t>(&first), const_cast<char*>("key")), 0);
    EXPECT_NE(send(KxFRM_ADDSTRING, sizeof(second), reinterpret_cast<intptr_t>(&second), const_cast<char*>("key")), 0);
    auto* found = reinterpret_cast<const int32_t*>(send(KxFRM_FINDSTRING, 0, 0, const_cast<char*>("key")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 2) << "the later block";
    EXPECT_EQ(send(KxFRM_FINDSTRING, 0, 0, const_cast<char*>("Key")), 0);
    KxMATRIX t;
    KxMxIdentity(&t);
    t.m[3] = 5.0;
    send(KxFRM_BEGINTRANSFORM, 0, 0, &t);
    KxVECTOR pts[2] = {{1, 2, 3}, {4, 5, 6}};
    auto* copy = reinterpret_cast<KxVECTOR*>(send(KxFRM_POINTARRAY, 2, 0, pts));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[1].x, 9.0);
    EXPECT_EQ(pts[1].x, 4.0) << "the caller's points stay";
    EXPECT_EQ(send(KxFRM_POINTARRAY, -1, 0, pts), 0);
    send(KxFRM_ENDTRANSFORM);
    EXPECT_NE(send(KxFREM_ADDLINKTARGET, 7, 0, this), 0);
    EXPECT_EQ(send(KxFREM_FINDLINKTARGET, 0, 0, KxArgWord(7)), reinterpret_cast<intptr_t>(this));
    EXPECT_EQ(send(KxFREM_FINDLINKTARGET, 0, 0, KxArgWord(8)), 0);
    send(KxFRM_BEGINWORLD);
    EXPECT_EQ(send(KxFRM_FINDSTRING, 0, 0, const_cast<char*>("key")), 0) << "a new world frees the blocks";
    EXPECT_EQ(send(KxFREM_FINDLINKTARGET, 0, 0, KxArgWord(7)), 0);
}
} // namespace
