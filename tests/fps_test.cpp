// The frame-rate meter behind TB_GetFps, driven by a fake millisecond clock.
#include <cstdint>
#include <limits>

#include "api/fps.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "tumbrel/tumbrel.h"

namespace {

uint32_t fakeNow = 0;
int clockReads = 0;

uint32_t FakeClock() {
    clockReads += 1;
    return fakeNow;
}

class FpsTest : public tbtest::WorldTest {
protected:
    void SetUp() override {
        tbtest::WorldTest::SetUp();
        tb::Fps::Instance().Reset();
        fakeNow = 0;
        clockReads = 0;
        tb::SetClockForTesting(FakeClock);
    }
    void TearDown() override {
        tb::SetClockForTesting(nullptr);
        tb::Fps::Instance().Reset();
        tbtest::WorldTest::TearDown();
    }

    static double Call() {
        double out = -1.0;
        TB_GetFps(&out);
        return out;
    }
};

TEST_F(FpsTest, FirstSixtyCallsReportZeroAndReadTheClockOnce) {
    for (int i = 1; i <= 60; ++i) {
        fakeNow = 1000u * static_cast<uint32_t>(i);  // time passes; no measurement yet
        ASSERT_EQ(Call(), 0.0) << "call " << i;
    }
    EXPECT_EQ(clockReads, 1);
}

struct PeriodCase {
    const char* name;
    uint32_t startMs;  // clock at the first call
    uint32_t endMs;    // clock at the 61st call
    double expected;
};

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class FpsPeriod : public FpsTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(FpsPeriod, SixtyFirstCallMeasuresTheSixtyIntervals) {
    const PeriodCase& c = GetParam();
    fakeNow = c.startMs;
    Call();
    // The calls in between see other times; only the first and the 61st count.
    for (int i = 2; i <= 60; ++i) {
        fakeNow = c.startMs + 7u * static_cast<uint32_t>(i);
        Call();
    }
    fakeNow = c.endMs;
    EXPECT_EQ(Call(), c.expected);
    EXPECT_EQ(clockReads, 2);
}

const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, FpsPeriod,
    ::testing::Values(
        PeriodCase{"OneSecond", 0, 1000, 60.0},
        PeriodCase{"TwoSeconds", 5000, 7000, 30.0},
        PeriodCase{"SameMillisecond", 1234, 1234, kInf},
        // 1000 / (1 / 60) in double is exactly 60000; in float it would be
        // 59999.996.
        PeriodCase{"OneMillisecondInDouble", 10, 11, 60000.0},
        // 1000 / (7 / 60) = 8571.428..., rounded once to float.
        PeriodCase{"RoundedToFloat", 0, 7, static_cast<double>(static_cast<float>(1000.0 / (7.0 / 60.0)))},
        // The 32-bit counter wraps between the two readings: 1000 ms.
        PeriodCase{"WrapAround", 0xFFFFFE70u, 0x00000258u, 60.0}),
    [](const ::testing::TestParamInfo<PeriodCase>& info) { return std::string(info.param.name); });

TEST_F(FpsTest, LaterMeasurementsAreSixtyCallsApartAndKeepTheRateBetween) {
    fakeNow = 0;
    for (int i = 1; i <= 60; ++i) Call();
    fakeNow = 1000;
    ASSERT_EQ(Call(), 60.0);  // call 61 starts the next period at 1000 ms
    for (int i = 62; i <= 120; ++i) {
        fakeNow = 100000;  // not read until call 121
        ASSERT_EQ(Call(), 60.0) << "call " << i;
    }
    fakeNow = 3000;
    EXPECT_EQ(Call(), 30.0);  // 2000 ms since call 61
    EXPECT_EQ(clockReads, 3);
}

TEST_F(FpsTest, StateSurvivesClearingTheWorld) {
    fakeNow = 0;
    for (int i = 1; i <= 30; ++i) Call();
    TB_Clear();
    TB_RigitEnd();
    for (int i = 31; i <= 60; ++i) Call();
    fakeNow = 2000;
    EXPECT_EQ(Call(), 30.0);
}

}  // namespace
