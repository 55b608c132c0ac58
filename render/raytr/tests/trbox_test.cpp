// Trace-box messages: allocation, merging of engine answers and the mapping to world coordinates.
#include <cmath>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxtrbox.h"
#include "kxtest.h"

TEST(TraceBoxTest, AllocationClearsEveryValidFlag) {
    for (uint32_t count : {0u, 1u, 3u, 1000u}) {
        SCOPED_TRACE(count);
        KxTraceBoxMessage* msg = KxAllocTraceBoxMessage(count, 100);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->count, count);
        EXPECT_EQ(msg->distance, 100);
        ASSERT_NE(msg->boxes, nullptr);
        for (uint32_t i = 0; i < count; i++) EXPECT_EQ(msg->boxes[i].valid, 0);
        KxFreeTraceBoxMessage(msg);
    }
}

TEST(TraceBoxTest, MergeCopiesIntoInvalidEntriesAndTakesTheUnionOfValidOnes) {
    KxTraceBoxMessage* a = KxAllocTraceBoxMessage(3, 10);
    KxTraceBoxMessage* b = KxAllocTraceBoxMessage(3, 10);
    ASSERT_TRUE(a && b);
    a->boxes[0] = {{0, 0, 0}, {1, 1, 1}, 1};
    b->boxes[0] = {{-1, 0.5, 0}, {0.5, 2, 1}, 1};
    b->boxes[1] = {{5, 5, 5}, {6, 6, 6}, 1};
    KxTraceBoxMerge(a, b);
    EXPECT_EQ(a->boxes[0].min.x, -1);
    EXPECT_EQ(a->boxes[0].min.y, 0);
    EXPECT_EQ(a->boxes[0].max.x, 1);
    EXPECT_EQ(a->boxes[0].max.y, 2);
    EXPECT_EQ(a->boxes[1].valid, 1);
    EXPECT_EQ(a->boxes[1].max.z, 6);
    EXPECT_EQ(a->boxes[2].valid, 0);
    KxFreeTraceBoxMessage(a);
    KxFreeTraceBoxMessage(b);
}

TEST(TraceBoxTest, MappingUsesAllEightCorners) {
    struct Case {
        const char* name;
        double angle; // about z, degrees
        KxVECTOR shift;
        KxVECTOR min, max;
    } cases[] = {
        {"translation", 0, {5, 0, 0}, {5, 0, 0}, {6, 1, 1}},
        {"rotation by 45 degrees", 45, {0, 0, 0}, {-std::sqrt(0.5), 0, 0}, {std::sqrt(0.5), std::sqrt(2.0), 1}},
        {"rotation by 90 degrees", 90, {0, 0, 0}, {-1, 0, 0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxTraceBoxMessage* msg = KxAllocTraceBoxMessage(2, 10);
        ASSERT_NE(msg, nullptr);
        msg->boxes[0] = {{0, 0, 0}, {1, 1, 1}, 1};
        msg->boxes[1] = {{7, 7, 7}, {8, 8, 8}, 0};
        double t = c.angle * M_PI / 180;
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[0] = std::cos(t);
        m.m[1] = -std::sin(t);
        m.m[4] = std::sin(t);
        m.m[5] = std::cos(t);
        m.m[3] = c.shift.x;
        m.m[7] = c.shift.y;
        m.m[11] = c.shift.z;
        KxTraceBoxTransform(msg, &m);
        const KxTraceBox& b = msg->boxes[0];
        EXPECT_NEAR(b.min.x, c.min.x, 1e-12);
        EXPECT_NEAR(b.min.y, c.min.y, 1e-12);
        EXPECT_NEAR(b.min.z, c.min.z, 1e-12);
        EXPECT_NEAR(b.max.x, c.max.x, 1e-12);
        EXPECT_NEAR(b.max.y, c.max.y, 1e-12);
        EXPECT_NEAR(b.max.z, c.max.z, 1e-12);
        EXPECT_EQ(msg->boxes[1].min.x, 7) << "an invalid entry is left alone";
        KxFreeTraceBoxMessage(msg);
    }
}
