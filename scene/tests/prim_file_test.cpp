// The primitive's section in files: round trips of every field, the exact layout of a plain object,
// older versions and their conversions, and damaged files.
#include <cstring>
#include <vector>

#include "file_fixture.h"
#include "kxprimint.h"

using namespace scenetest;

namespace {

KxMATRIX mx(double base) {
    KxMATRIX m;
    for (int i = 0; i < 16; i++)
        m.m[i] = base + i;
    return m;
}

bool sameMatrix(const KxMATRIX* a, const KxMATRIX* b) {
    return a && b && memcmp(a, b, sizeof(KxMATRIX)) == 0;
}

KxMATRIX* blockOf(void* obj, uint32_t tag) {
    KxMATRIX* m = nullptr;
    KxGetAttrs(obj, tag, &m, KxTAG_END);
    return m;
}

KxList* mapsOf(void* obj) {
    KxList* l = nullptr;
    KxGetAttrs(obj, KxPRIMVA_LatticeMaps, &l, KxTAG_END);
    return l;
}

KxLatticeMap* addMap(void* obj, int32_t index, int32_t latticeId, int32_t count) {
    KxList* list = mapsOf(obj);
    if (!list) {
        list = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
        KxNewList(list);
        KxSetAttrs(obj, KxPRIMVA_LatticeMaps, list, KxTAG_END);
    }
    auto* m = static_cast<KxLatticeMap*>(KxAllocMem(sizeof(KxLatticeMap), KxMEMF_CLEAR));
    m->target = 3;
    m->index = index;
    m->latticeId = latticeId;
    m->origin = vec(1, 2, 3);
    m->axisPoints[0] = vec(1.01, 2, 3);
    m->axisPoints[1] = vec(1, 2.01, 3);
    m->axisPoints[2] = vec(1, 2, 3.01);
    m->weight = 0.75;
    m->flags = 9;
    m->count = count;
    if (count) {
        auto* e = static_cast<KxMappedPoint*>(KxAllocMem(sizeof(KxMappedPoint) * count, KxMEMF_CLEAR));
        m->weights = static_cast<double*>(KxAllocMem(sizeof(double) * count, KxMEMF_CLEAR));
        for (int32_t i = 0; i < count; i++) {
            e[i].index = 10 + i;
            for (int k = 0; k < 4; k++)
                e[i].v[k] = vec(i, k, 0.5);
            m->weights[i] = 0.25 * (i + 1);
        }
        m->entries = e;
    }
    KxAddTail(list, &m->node);
    return m;
}

// The maps are freed here while the lattice state has no owner in these tests.
void freeMaps(void* obj) {
    KxList* list = mapsOf(obj);
    if (!list) return;
    while (auto* m = static_cast<KxLatticeMap*>(KxRemHead(list))) {
        if (m->lattice) KxSendMsgA3(m->lattice, KxRM_UNREF, 0, 0, nullptr);
        KxFreeMem(m->entries);
        KxFreeMem(m->weights);
        KxFreeMem(m);
    }
    KxSendMsgA3(obj, KxTTM_DELETETAG, 0, 0, KxArgWord(KxPRIMVA_LatticeMaps));
    KxFreeMem(list);
}

struct ChannelSeen {
    std::string name;
    int32_t tag, type;
};
std::vector<ChannelSeen> channelsOf(void* obj) {
    std::vector<ChannelSeen> out;
    KxList* l = FileTest::prim(obj)->channels;
    for (KxNode* n = l ? l->head : nullptr; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxPrimChannel*>(n);
        out.push_back({n->name ? n->name : "", c->tag, c->type});
    }
    return out;
}

} // namespace

TEST_F(FileTest, PrimitiveSectionRoundTripKeepsEveryField) {
    void* root = keep(level("root"));
    void* lattice = probe("lattice");
    void* obj = probe("obj");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, lattice);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, obj);
    int32_t latticeId = int32_t(KxSendMsgA3(lattice, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr));
    ASSERT_NE(latticeId, 0);

    KxMATRIX m = mx(1), tex = mx(100), nat = mx(200), lat = mx(300);
    KxSetAttrs(obj, KxPRIMA_Matrix, &m, KxPRIMA_NativeSpaceMatrix, &nat, KxTAG_END);
    auto* latBlock = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    *latBlock = lat;
    KxSetAttrs(obj, KxPRIMVA_LatticeMatrix, latBlock, KxTAG_END);
    auto* texBlock = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    *texBlock = tex;
    KxSetAttrs(obj, KxPRIMVA_TextureMatrix, texBlock, KxTAG_END);
    KxPrimData* d = prim(obj);
    d->flags |= KxPRIMF_SELECTED | KxPRIMF_EDIT | KxPRIMF_HITINVISIBLE;
    d->selectedHandle = 7;
    d->storedWord = 0xBEEF;
    // Two variable attributes, one with a key.
    d->varAttrs = static_cast<KxVarAttr*>(KxAllocMem(2 * sizeof(KxVarAttr), KxMEMF_CLEAR));
    d->varAttrCount = 2;
    d->varAttrs[0] = {KxPRIMA_OrigPoints, 3, 2, static_cast<double*>(KxAllocMem(6 * sizeof(double), 0)), 0};
    d->varAttrs[1] = {140559, 1, 3, static_cast<double*>(KxAllocMem(3 * sizeof(double), 0)), 4};
    for (int i = 0; i < 6; i++)
        d->varAttrs[0].data[i] = i * 1.5;
    for (int i = 0; i < 3; i++)
        d->varAttrs[1].data[i] = -i;
    KxSendMsgA3(obj, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("glow"), 2, KxArgWord(0x46001234));
    KxSendMsgA3(obj, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>(""), 7, KxArgWord(0x49001235));
    addMap(obj, 0, 999999, 0);    // its lattice does not exist: not written
    addMap(obj, 3, latticeId, 2); // written, keeping its index

    ASSERT_TRUE(save(root));
    freeMaps(obj);
    void* back = keep(load());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(childCount(back), 2);
    void* o = child(back, 1);
    EXPECT_EQ(nameOf(o), "obj");
    KxPrimData* b = prim(o);
    EXPECT_EQ(b->flags & (KxPRIMF_SELECTED | KxPRIMF_EDIT), 0u) << "selection and edit mode are not stored";
    EXPECT_NE(b->flags & KxPRIMF_HITINVISIBLE, 0u);
    EXPECT_NE(b->flags & KxPRIMF_LATTICEMAPPED, 0u);
    EXPECT_EQ(b->selectedHandle, 7);
    EXPECT_EQ(b->storedWord, 0xBEEF);
    EXPECT_TRUE(sameMatrix(b->matrix, &m));
    EXPECT_TRUE(sameMatrix(blockOf(o, KxPRIMVA_LatticeMatrix), &lat));
    EXPECT_TRUE(sameMatrix(blockOf(o, KxPRIMVA_TextureMatrix), &tex));
    EXPECT_TRUE(sameMatrix(blockOf(o, KxPRIMA_NativeSpaceMatrix), &nat));
    ASSERT_EQ(b->varAttrCount, 2);
    for (int k = 0; k < 2; k++) {
        const KxVarAttr &x = d->varAttrs[k], &y = b->varAttrs[k];
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.count, y.count);
        EXPECT_EQ(x.itemDoubles, y.itemDoubles);
        EXPECT_EQ(x.key, y.key);
        ASSERT_NE(y.data, nullptr);
        EXPECT_EQ(memcmp(x.data, y.data, sizeof(double) * x.count * x.itemDoubles), 0);
    }
    auto ch = channelsOf(o);
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].name, "glow");
    EXPECT_EQ(ch[0].tag, 0x46001234);
    EXPECT_EQ(ch[0].type, 2);
    EXPECT_EQ(ch[1].name, "");
    EXPECT_EQ(ch[1].type, 7);
    KxList* maps = mapsOf(o);
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(KxNodeCount(maps), 1);
    auto* map = reinterpret_cast<KxLatticeMap*>(maps->head);
    EXPECT_EQ(map->index, 3);
    EXPECT_EQ(map->latticeId, latticeId);
    EXPECT_EQ(map->target, 3);
    EXPECT_EQ(map->flags, 9);
    EXPECT_DOUBLE_EQ(map->weight, 0.75);
    EXPECT_EQ(map->lattice, nullptr) << "maps are unresolved after loading";
    EXPECT_DOUBLE_EQ(map->axisPoints[1].y, 2.01);
    ASSERT_EQ(map->count, 2);
    auto* e = static_cast<KxMappedPoint*>(map->entries);
    EXPECT_EQ(e[1].index, 11);
    EXPECT_DOUBLE_EQ(e[1].v[3].y, 3);
    EXPECT_DOUBLE_EQ(map->weights[1], 0.5);
    freeMaps(o);
}

TEST_F(FileTest, PlainObjectWritesTheShortLayout) {
    void* p = keep(probe("plain"));
    prim(p)->storedWord = 0x0102;
    prim(p)->flags = KxPRIMF_SELECTED | KxPRIMF_ROTATEINHPB;
    prim(p)->selectedHandle = -1;
    ASSERT_TRUE(save(p));
    std::string bytes = readFile(path_);
    auto le = [](uint64_t v, int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += char(v >> (8 * i));
        return s;
    };
    std::string expected = le(KxPRIMF_ROTATEINHPB, 4) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) +
                           le(0xFFFF, 2) + le(0, 2) + le(0, 2) + le(0, 2) + std::string(24, '\0') +
                           le(0x0102, 2);
    ASSERT_GE(bytes.size(), expected.size());
    // The section is the last of the record; the file may end in a pad byte.
    std::string tail = bytes.substr(bytes.size() - expected.size() - (bytes.size() % 2), expected.size());
    EXPECT_EQ(tail, expected);
}

// Older layouts written by hand, read with their conversions.
struct LegacyCase {
    int32_t version;
    const char* what;
};

TEST_F(FileTest, OlderVersionsReadWithTheirConversions) {
    const LegacyCase cases[] = {{6, "maps without weights"},          {10, "32-bit count word"},
                                {15, "axis points ten times closer"}, {16, "axis points as stored"},
                                {21, "old integer switches"},         {23, "velocity moves"}};
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t v = c.version;
        legacyWriter() = [v](void*, void* f) {
            bool ok = wLong(f, 0) && wWord(f, 0); // flags, no matrix
            if (v > 1) ok = ok && wWord(f, 0);    // no lattice matrix
            if (v > 3) ok = ok && wWord(f, 0);    // no texture matrix
            if (v < 11)
                ok = ok && wLong(f, 0x00050001); // one variable attribute, the high word ignored
            else
                ok = ok && wWord(f, 1) && wWord(f, 2);
            ok = ok && wLong(f, 140559) && wLong(f, 1) && wLong(f, 2);
            if (v > 18) ok = ok && wLong(f, 0);
            ok = ok && wDouble(f, 8) && wDouble(f, 9);
            if (v < 9) ok = ok && wWord(f, 0);     // old list
            if (v <= 5) ok = ok && wWord(f, 0);    // keyframer
            ok = ok && wWord(f, 1) && wWord(f, 1); // one map
            KxCOORDSYS frame{vec(1, 1, 1), vec(1.1, 1, 1), vec(1, 1.1, 1), vec(1, 1, 1.1)};
            ok = ok && wLong(f, 1) && wLong(f, 0) && wLong(f, 77) && KxCsWrite(&frame, f);
            if (v >= 7) ok = ok && wDouble(f, 0.5) && wLong(f, 3);
            if (v >= 8) ok = ok && wLong(f, 0);
            ok = ok && wWord(f, 0); // last map
            if (v >= 5 && v <= 8)   // old dependents: one node of five numbers
                ok = ok && wWord(f, 1) && wWord(f, 1) && wLong(f, 4321) && wLong(f, 2) && wLong(f, -1) &&
                     wLong(f, 0) && wLong(f, 10) && wWord(f, 0);
            if (v > 9) ok = ok && wWord(f, 0);  // channels
            if (v > 13) ok = ok && wWord(f, 0); // native space
            if (v == 17) ok = ok && wWord(f, 0);
            if (v > 22) {
                KxVECTOR zero{};
                ok = ok && KxVectorWrite(&zero, f) && wWord(f, 5);
            }
            return ok;
        };
        void* obj = KxObjectCreate(legacyClass, KxRA_Name, "old", KxTAG_END);
        if (v == 21)
            KxSendMsgA3(obj, KxTTM_SETTAGS, 0, 0,
                        std::vector<KxTagItem>{{KxWIREA_NoShading, 0, 1}, {0, 0, 0}}.data());
        KxVECTOR velocity = vec(1, 2, 3);
        if (v == 23)
            KxSendMsgA3(obj, KxTTM_SETTAGS, 0, 0,
                        std::vector<KxTagItem>{{KxPRIMA_Velocity, 0, reinterpret_cast<intptr_t>(&velocity)},
                                               {0, 0, 0}}
                            .data());
        KxSetClassAttrs(KxCLID_PRIMITIVE, KxRCA_Version, v, KxTAG_END);
        ASSERT_TRUE(save(obj));
        KxSetClassAttrs(KxCLID_PRIMITIVE, KxRCA_Version, KxPRIM_VERSION, KxTAG_END);
        legacyWriter() = nullptr;
        KxObjectDelete(obj);
        void* back = load();
        ASSERT_NE(back, nullptr);
        KxPrimData* b = prim(back);
        ASSERT_EQ(b->varAttrCount, 1);
        EXPECT_EQ(b->varAttrs[0].id, 140559u);
        EXPECT_DOUBLE_EQ(b->varAttrs[0].data[1], 9);
        EXPECT_EQ(b->selectedHandle, v < 11 ? -1 : 2);
        KxList* maps = mapsOf(back);
        ASSERT_NE(maps, nullptr);
        auto* map = reinterpret_cast<KxLatticeMap*>(maps->head);
        EXPECT_EQ(map->latticeId, 77);
        EXPECT_DOUBLE_EQ(map->weight, v < 7 ? 1.0 : 0.5);
        EXPECT_EQ(map->flags, v < 7 ? 5 : 3);
        double spread = (v >= 7 && v < 16) ? 1.0 : 0.1;
        EXPECT_NEAR(map->axisPoints[0].x - map->origin.x, spread, 1e-12);
        if (v == 6) {
            KxList* inputs = nullptr;
            KxGetAttrs(back, KxTTA_KeyframeInputs, &inputs, KxTAG_END);
            ASSERT_NE(inputs, nullptr);
            ASSERT_EQ(KxNodeCount(inputs), 1);
            auto* in = reinterpret_cast<KxTTagInput*>(inputs->head);
            EXPECT_EQ(in->inputId, 4321);
            EXPECT_EQ(in->object, nullptr) << "objects are found by id, never read";
        }
        if (v == 21) {
            int32_t extra = 0, old = -1;
            KxGetAttrs(back, KxPRIMA_ExtraFlags, &extra, KxTAG_END);
            EXPECT_NE(extra & 0x8000, 0);
            EXPECT_NE(KxInheritA3(KxClassFind(KxCLID_PRIMITIVE), back, KxRM_GET, 0, 0,
                                  std::vector<KxTagItem>{
                                      {KxWIREA_NoShading, 0, reinterpret_cast<intptr_t>(&old)}, {0, 0, 0}}
                                      .data()),
                      0)
                << "the old tag is gone";
        }
        if (v == 23) {
            KxVECTOR got{};
            EXPECT_EQ(KxGetAttrs(back, KxPRIMA_DefaultVelocity, &got, KxTAG_END), 0);
            EXPECT_DOUBLE_EQ(got.z, 3);
            EXPECT_EQ(b->storedWord, 5);
        }
        freeMaps(back);
        KxObjectDelete(back);
    }
}

TEST_F(FileTest, DamagedPrimitiveSectionIsAClearError) {
    void* p = keep(probe("victim"));
    KxPrimData* d = prim(p);
    d->varAttrs = static_cast<KxVarAttr*>(KxAllocMem(sizeof(KxVarAttr), KxMEMF_CLEAR));
    d->varAttrCount = 1;
    d->varAttrs[0] = {140559, 3, 4, static_cast<double*>(KxAllocMem(12 * sizeof(double), KxMEMF_CLEAR)), 0};
    ASSERT_TRUE(save(p));
    std::string good = readFile(path_);
    // Cut anywhere in the record: the load fails without an object and without reading past the end.
    for (size_t cut : {good.size() - 3, good.size() - 30, good.size() / 2, size_t(20)}) {
        writeFile(path_, good.substr(0, cut));
        EXPECT_EQ(load(), nullptr) << "cut at " << cut;
    }
    // Counts whose byte size overflows 64 bits are refused as well.
    {
        std::string huge = good;
        std::string countBytes("\x04\x00\x00\x00\x03\x00\x00\x00", 8);
        size_t at = huge.find(countBytes);
        ASSERT_NE(at, std::string::npos);
        huge.replace(at, 8, std::string("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8));
        writeFile(path_, huge);
        ReportCapture quiet;
        EXPECT_EQ(load(), nullptr);
    }
    // A huge element count is refused before anything is allocated.
    std::string bad = good;
    std::string countBytes("\x04\x00\x00\x00\x03\x00\x00\x00", 8);
    size_t at = bad.find(countBytes);
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, 4, std::string("\xff\xff\xff\x0f", 4));
    writeFile(path_, bad);
    ReportCapture capture;
    EXPECT_EQ(load(), nullptr);
    EXPECT_NE(capture.text().find("does not fit the file"), std::string::npos);
}

TEST_F(FileTest, NumbersFromAFileNeverBecomePointers) {
    // An old integer tag in place of the lattice-map list, and a map naming the object itself.
    void* p = probe("self");
    int32_t own = int32_t(KxSendMsgA3(p, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr));
    KxTagItem stale[] = {{0x49022530, 0, 0x12345678}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(p, KxTTM_SETTAGS, 0, 0, stale);
    addMap(p, 0, own, 0);
    ASSERT_TRUE(save(p));
    KxObjectDelete(p); // the map does not hold the object on itself
    void* back = load();
    ASSERT_NE(back, nullptr);
    KxList* maps = mapsOf(back);
    EXPECT_EQ(maps, nullptr) << "the unresolvable map is not written and the old number is no list";
    int64_t old = 0;
    KxTagItem q[] = {{0x49022530, 0, reinterpret_cast<intptr_t>(&old)}, {KxTAG_END, 0, 0}};
    EXPECT_NE(KxInheritA3(KxClassFind(KxCLID_PRIMITIVE), back, KxRM_GET, 0, 0, q), 0)
        << "the old tag is gone";
    KxObjectDelete(back);
}

TEST_F(FileTest, ReadingIntoAnObjectReplacesItsMapsAndBlocks) {
    void* plain = probe("plain");
    KxMATRIX tex = mx(7);
    auto* texBlock = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    *texBlock = tex;
    KxSetAttrs(plain, KxPRIMVA_TextureMatrix, texBlock, KxTAG_END);
    ASSERT_TRUE(save(plain));
    KxObjectDelete(plain);
    void* target = keep(probe("target"));
    addMap(target, 0, 4242, 3);
    auto* oldTex = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
    KxMxIdentity(oldTex);
    KxSetAttrs(target, KxPRIMVA_TextureMatrix, oldTex, KxTAG_END);
    uint32_t top = 0;
    char form[5] = {};
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                             &top, KxIFFA_SubID, form, KxTAG_END);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KxObjectLoad(target, KxRA_FileObject, f, KxTAG_END), target);
    KxObjectDelete(f);
    EXPECT_EQ(mapsOf(target), nullptr) << "a file without maps leaves none";
    EXPECT_EQ(prim(target)->flags & KxPRIMF_LATTICEMAPPED, 0u);
    EXPECT_TRUE(sameMatrix(blockOf(target, KxPRIMVA_TextureMatrix), &tex));
}
