// The classes this library registers, with the facts other libraries rely on.
#include <cstring>

#include "kx/kxaik.h"
#include "kx/kxskel.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, RegisteredClassTable) {
    struct Row {
        uint32_t clid;
        const char* name;
        int32_t super;
        int32_t ownSize; // -1: not checked
    };
    const Row rows[] = {
        {140, "kxprim", 70, -1},
        {143, "kxlevel", 140, -1},
        {2322, "kxaclattic", 2315, 2},
        {2332, "kxacsimul", 2315, 96},
        {402, "kxfrlev", 401, -1},
        {413, "kxvempty", 400, -1},
        {440, "Cubic Mesh Rendering", 406, -1},
        {469, "kxcjor3d", 761, 0},
        {452, "kxfrmchn", 164, -1},
        {486, "kxfrmlev", 164, -1},
        {133, "Skeleton", 1810, -1},
        {110, "ik", 143, -1},
    };
    ASSERT_EQ(KxRegisterSkeletonClass(app_), 1);
    ASSERT_EQ(KxRegisterAInverseKinematicsClass(app_), 1);
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.clid;
        char* name = nullptr;
        int32_t super = -2, version = 0;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                        KxTAG_END);
        EXPECT_STREQ(name, r.name) << r.clid;
        EXPECT_EQ(super, r.super) << r.clid;
    }
    int32_t version = 0;
    KxGetClassAttrs(KxCLID_LEVEL, KxRCA_Version, &version, KxTAG_END);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(KxRegisterAcLatticeClass(app_), 1);
    EXPECT_EQ(KxRegisterAcSimulClass(app_), 1);
}

constexpr uint32_t nocopyClass = 900805;
int64_t nocopyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_COPY) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A child whose copy fails is left out of the copied level.
TEST_F(SceneTest, LevelCopySkipsChildThatCannotBeCopied) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), nocopyClass, nocopyDispatcher, 0, KxRCA_Name, "nocopy",
                            KxTAG_END),
              nullptr);
    void* root = keep(level("scene"));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, probe("a"));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, KxObjectCreate(nocopyClass, KxTAG_END));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, probe("b"));
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(root, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    int32_t count = 0;
    KxGetAttrs(copy, KxLEVA_SubCount, &count, KxTAG_END);
    EXPECT_EQ(count, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_NE(KxSendMsgA3(copy, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)), 0);
}

} // namespace
} // namespace scenetest
