/*
 * Drives the headless device's clock by hand and reads it through GetTickCount and Sleep. Each
 * test sets the count first, so results are exact. Reading moves the clock, peeking does not.
 */
#include "tests/platform/platform_fixture.h"

namespace {

using ClockTest = PlatformTest;

TEST_F(ClockTest, EachReadReturnsTheTimeThenAdvancesByTheStep) {
  device->SetTickCount(1000);
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(GetTickCount(), 1001u);
  device->SetTickStep(10);
  EXPECT_EQ(GetTickCount(), 1002u);
  EXPECT_EQ(GetTickCount(), 1012u);
  EXPECT_EQ(device->PeekTickCount(), 1022u);
  EXPECT_EQ(device->PeekTickCount(), 1022u);
}

TEST_F(ClockTest, WrapsAcrossTwoToThe32) {
  device->SetTickCount(0xFFFFFFFEu);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFEu);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
  EXPECT_EQ(GetTickCount(), 0u);
  device->SetTickCount(0xFFFFFF00u);
  // 0xFFFFFF00 + 0x200 passes 2^32 by 0x100.
  Sleep(0x200);
  EXPECT_EQ(GetTickCount(), 0x100u);
}

TEST_F(ClockTest, SleepAdvancesTheClockWithoutWaiting) {
  device->SetTickCount(50);
  Sleep(500);
  Sleep(500);
  EXPECT_EQ(device->SleepCalls(), 2);
  EXPECT_EQ(GetTickCount(), 1050u);
  device->AdvanceClock(25);
  // The read above left 1051, and 25 more make 1076.
  EXPECT_EQ(GetTickCount(), 1076u);
}

}  // namespace
