// Choreography time mapping: local phases, nested timelines, begin and end, transforms and weights.
#include <cfloat>
#include <cmath>

#include "chory_fixture.h"

namespace {
using ChoryTime = ChoryTest;

double Eval(void* list, int32_t i, double t, int64_t* answer = nullptr) {
    double r = -99;
    int64_t a = KxSendMsgA3(list, KxCHRYM_EVALTIME, i, reinterpret_cast<intptr_t>(&t), &r);
    if (answer) *answer = a;
    return r;
}

TEST_F(ChoryTime, LocalPhase) {
    Add();
    struct Case {
        double t;
        bool periodic;
        double expected;
    };
    // b = 0, e = 1, f = 2, p = 0
    const Case cases[] = {{0.125, false, 0.25}, {0.5, false, 0.0},  {1.0, false, 1.0},   {1.25, false, 1.0},
                          {1.25, true, 0.5},    {-0.25, true, 0.5}, {-0.25, false, 0.0}, {2.0, true, 1.0}};
    for (const Case& k : cases) {
        Timing(0, 0.0, 1.0, 2.0, 0.0, k.periodic ? 0x86 : 0x82);
        int64_t answer = 0;
        EXPECT_DOUBLE_EQ(Eval(list_, 0, k.t, &answer), k.expected) << k.t << " " << k.periodic;
        EXPECT_EQ(answer, 1);
    }
}

TEST_F(ChoryTime, LocalPhaseEdges) {
    Add();
    int64_t answer = 0;
    EXPECT_EQ(Eval(list_, 3, 0.7, &answer), 0.7); // out of range copies the time
    EXPECT_EQ(answer, 0);
    Timing(0, 0.5, 0.25);
    EXPECT_EQ(Eval(list_, 0, 0.4), 0.0); // end before begin
    Timing(0, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(Eval(list_, 0, 0.75), 0.25); // divides by 1 instead of 0
    EXPECT_DOUBLE_EQ(Eval(list_, 0, 0.75 - 1.0), 0.0);
    // Far outside the timeline a periodic entry still answers at once.
    Timing(0, 0.0, 1.0, 1.0, 0.0, 0x86);
    double r = Eval(list_, 0, 1e300);
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 1.0);
    r = Eval(list_, 0, -1e300);
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 1.0);
    r = Eval(list_, 0, INFINITY);
    EXPECT_GE(r, 0.0);
    EXPECT_LE(r, 1.0);
}

TEST_F(ChoryTime, NestedEntryUsesEntryZerosTime) {
    Add();
    Add();
    Timing(0, 10.0, 20.0);
    Timing(1, 0.0, 1.0);
    double b = 0, e = 0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_GETBEGINEND, 1, reinterpret_cast<intptr_t>(&b), &e), 1);
    EXPECT_DOUBLE_EQ(b, 10.0);
    EXPECT_DOUBLE_EQ(e, 20.0);
    b = 12;
    e = 14;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_SETBEGINEND, 1, reinterpret_cast<intptr_t>(&b), &e), 1);
    EXPECT_DOUBLE_EQ(Data()->entries[1].begin, 0.2);
    EXPECT_DOUBLE_EQ(Data()->entries[1].end, 0.4);
    // Local phase of the nested entry at object time 13: entry 0's time 0.3, halfway through 0.2..0.4.
    EXPECT_DOUBLE_EQ(Eval(list_, 1, 13.0), 0.5);
    // Without the parent-sensitive flag the values are object times.
    KxSendMsgA3(list_, KxCHRYM_SETPARENTSENSITIVE, 1, 0, Word(0));
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_GETBEGINEND, 1, reinterpret_cast<intptr_t>(&b), nullptr), 1);
    EXPECT_DOUBLE_EQ(b, 0.2);
}

TEST_F(ChoryTime, SetBeginEndKeepsAMinimumLength) {
    Add();
    double b = 2.0, e = 2.0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_SETBEGINEND, 0, reinterpret_cast<intptr_t>(&b), &e), 1);
    EXPECT_DOUBLE_EQ(Data()->entries[0].end, 2.000001);
    // Only a begin beyond the end: the end stays below it.
    b = 5.0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_SETBEGINEND, 0, reinterpret_cast<intptr_t>(&b), nullptr), 1);
    EXPECT_EQ(Data()->entries[0].begin, 5.0);
    EXPECT_DOUBLE_EQ(Data()->entries[0].end, 2.000001);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_SETBEGINEND, 1, reinterpret_cast<intptr_t>(&b), &e), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETBEGINEND, 1, reinterpret_cast<intptr_t>(&b), &e), 0);
}

TEST_F(ChoryTime, MappingBothWays) {
    Add();
    Add();
    Timing(0, 10.0, 20.0, 2.0, 0.5);
    Timing(1, 0.25, 0.75, 4.0, 0.0);
    struct Case {
        int32_t i;
        bool duration;
        double x, local;
    };
    const Case cases[] = {{0, false, 15.0, 1.5},
                          {0, true, 5.0, 0.5},
                          {1, false, 15.0, (1.5 - 0.25) / 0.5 * 4.0},
                          {-1, false, 15.0, (1.5 - 0.25) / 0.5 * 4.0},
                          {1, true, 5.0, 0.5 / 0.5}};
    for (const Case& k : cases) {
        double x = k.x;
        ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_MAPGLOBALTOLOCAL, k.i, k.duration, &x), 1) << k.i;
        EXPECT_DOUBLE_EQ(x, k.local) << k.i << " " << k.duration;
    }
    // Times map back; durations only through the span (frequency and phase are for times).
    double x = 15.0;
    KxSendMsgA3(list_, KxCHRYM_MAPGLOBALTOLOCAL, 1, 0, &x);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_MAPLOCALTOGLOBAL, 1, 0, &x), 1);
    EXPECT_DOUBLE_EQ(x, 15.0);
    x = 1.0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_MAPLOCALTOGLOBAL, 1, 1, &x), 1);
    EXPECT_DOUBLE_EQ(x, 5.0);
    // Equal begin and end map every time to begin + phase.
    Timing(0, 3.0, 3.0, 1.0, 0.25);
    x = 100.0;
    KxSendMsgA3(list_, KxCHRYM_MAPGLOBALTOLOCAL, 0, 0, &x);
    EXPECT_EQ(x, 3.25);
    // Out of range, or no current entry, leaves the value.
    x = 7.0;
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_MAPGLOBALTOLOCAL, 2, 0, &x), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_MAPLOCALTOGLOBAL, 2, 0, &x), 0);
    EXPECT_EQ(x, 7.0);
    void* empty = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxTAG_END);
    extra_.push_back(empty);
    EXPECT_EQ(KxSendMsgA3(empty, KxCHRYM_MAPGLOBALTOLOCAL, -1, 0, &x), 0);
    EXPECT_EQ(x, 7.0);
}

TEST_F(ChoryTime, ZeroFrequencyMapsToTheBegin) {
    Add();
    Timing(0, 2.0, 4.0, 0.0, 0.0);
    double x = 0.5;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_MAPLOCALTOGLOBAL, 0, 0, &x), 1);
    EXPECT_EQ(x, 2.0);
}

TEST_F(ChoryTime, TransformTimeline) {
    Add();
    Add();
    Timing(0, 10.0, 20.0);
    Timing(1, 0.0, 0.5);
    double offset = 1.0, scale = 2.0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_TRANSFORMTIMELINE, 1, reinterpret_cast<intptr_t>(&offset), &scale),
              1);
    // Object times 10..15 become 21..31, kept in entry 0's time.
    EXPECT_DOUBLE_EQ(Data()->entries[1].begin, 1.1);
    EXPECT_DOUBLE_EQ(Data()->entries[1].end, 2.1);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_TRANSFORMTIMELINE, 5, reinterpret_cast<intptr_t>(&offset), &scale),
              0);
}

TEST_F(ChoryTime, WeightsScaleWithEntryZero) {
    Add();
    Add();
    double w = 0.5, out = 0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_SETWEIGHT, 0, 0, &w), 1);
    w = 0.25;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_SETWEIGHT, 1, 0, &w), 1);
    EXPECT_EQ(Data()->entries[1].weight, 0.5);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_GETWEIGHT, 1, 0, &out), 1);
    EXPECT_EQ(out, 0.25);
    w = 1.0; // changing entry 0 scales the others
    KxSendMsgA3(list_, KxCHRYM_SETWEIGHT, 0, 0, &w);
    KxSendMsgA3(list_, KxCHRYM_GETWEIGHT, 1, 0, &out);
    EXPECT_EQ(out, 0.5);
    w = 0.0;
    KxSendMsgA3(list_, KxCHRYM_SETWEIGHT, 0, 0, &w);
    w = 0.75; // entry 0 at 0: stored as given
    KxSendMsgA3(list_, KxCHRYM_SETWEIGHT, 1, 0, &w);
    EXPECT_EQ(Data()->entries[1].weight, 0.75);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_SETWEIGHT, 2, 0, &w), 0);
}
} // namespace
