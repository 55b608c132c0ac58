// The point backup: made, replaced, restored, and refused for types the lattice code does not know.
#include "scene_fixture.h"

using namespace scenetest;

namespace {
void setCube() {
    rec().pointData.clear();
    for (int i = 0; i < 8; i++)
        rec().pointData.push_back(vec(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    rec().probePoints = 8;
    rec().probePointType = 10;
}
} // namespace

TEST_F(SceneTest, BackupRestoresMovedPointsExactly) {
    setCube();
    void* p = keep(probe("cube"));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RESTOREBACKUPPOINTS, 0, 0, nullptr), 0) << "no backup yet";
    EXPECT_DOUBLE_EQ(rec().pointData[7].x, 1) << "nothing restored";
    auto* data = reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_BACKUPPOINTS, 0, 0, nullptr));
    ASSERT_NE(data, nullptr);
    EXPECT_DOUBLE_EQ(data[7 * 3 + 2], 1);
    std::vector<KxVECTOR> original = rec().pointData;
    for (KxVECTOR& v : rec().pointData)
        v = vec(v.x + 10, v.y * 3, -v.z);
    rec().changes.clear();
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RESTOREBACKUPPOINTS, 0, 0, nullptr), 1);
    for (size_t i = 0; i < original.size(); i++) {
        EXPECT_EQ(rec().pointData[i].x, original[i].x) << i;
        EXPECT_EQ(rec().pointData[i].y, original[i].y) << i;
        EXPECT_EQ(rec().pointData[i].z, original[i].z) << i;
    }
    ASSERT_FALSE(rec().changes.empty());
    EXPECT_EQ(rec().changes.back(), std::vector<uint32_t>{KxPRIMA_Points});

    // A second backup replaces the first, in the same record.
    rec().pointData[0] = vec(5, 6, 7);
    EXPECT_EQ(reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_BACKUPPOINTS, 0, 0, nullptr)), data);
    rec().pointData[0] = vec(0, 0, 0);
    KxSendMsgA3(p, KxPRIMM_RESTOREBACKUPPOINTS, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(rec().pointData[0].y, 6);
}

TEST_F(SceneTest, BackupOfAnUnknownPointTypeIsReportedAndEmpty) {
    setCube();
    rec().probePointType = 7;
    void* p = keep(probe("odd"));
    ReportCapture capture;
    auto* data = reinterpret_cast<double*>(KxSendMsgA3(p, KxPRIMM_BACKUPPOINTS, 0, 0, nullptr));
    EXPECT_NE(capture.text().find("Unsupported type"), std::string::npos);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0) << "nothing copied";
    rec().pointData.clear(); // no points: no backup
    void* q = keep(probe("empty"));
    EXPECT_EQ(KxSendMsgA3(q, KxPRIMM_BACKUPPOINTS, 0, 0, nullptr), 0);
}
