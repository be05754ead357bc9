/*
 * Checks named mutexes and window lookup, the two means by which a program notices that another
 * copy of it is running. The device keeps the mutexes held by this process and can also stage a
 * foreign copy, with its own mutex and window, whose progress is driven by counted looks and
 * sleeps instead of real time. CreateMutexW returns a usable handle in either case, so
 * GetLastError must be read right after it to learn whether the name was taken.
 */
#include "tests/platform/platform_fixture.h"

namespace {

using MutexTest = PlatformTest;

const WCHAR kName[] = u"RazezAde";

TEST_F(MutexTest, SecondCreateInThisProcessFindsTheFirst) {
  HANDLE first = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(device->HoldsMutex(kName));

  HANDLE second = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(second, nullptr);
  // Two handles share one mutex, and both must be closed before the name is free.
  EXPECT_NE(second, first);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(platform::OpenHandleCount(), 2u);

  // The device lets go only when the last handle closes.
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_TRUE(device->HoldsMutex(kName));
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_FALSE(device->HoldsMutex(kName));
  EXPECT_NE(CreateMutexW(nullptr, FALSE, kName), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

  // The named mutex from the line before the last check is still held, but a mutex without a name
  // matches no other.
  HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(unnamed));
}

TEST_F(MutexTest, ResetReleasesHeldMutexes) {
  ASSERT_NE(CreateMutexW(nullptr, FALSE, kName), nullptr);
  platform::ResetPlatform();
  EXPECT_FALSE(device->HoldsMutex(kName));
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
}

TEST_F(MutexTest, StagedCopyIsSeenThroughMutexAndWindow) {
  platform::ForeignCopy copy;
  copy.mutexHeld = true;
  copy.className = kName;
  copy.title = u"Puzzle";
  // The window appears at the second look, so the first FindWindowW must come back empty.
  copy.windowFoundAtLook = 2;
  device->StageForeignCopy(copy);

  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The name belongs to the foreign copy, so a handle to it does not count as holding it here.
  EXPECT_FALSE(device->HoldsMutex(kName));
  EXPECT_TRUE(CloseHandle(mutex));

  EXPECT_EQ(FindWindowW(kName, u"Puzzle"), nullptr);  // first look: not yet
  HWND found = FindWindowW(kName, u"Puzzle");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(found) & 1, 0u);
  EXPECT_EQ(FindWindowW(kName, u"Other"), nullptr);
  // The look with the wrong title counts as well.
  EXPECT_EQ(device->ForeignWindowLooks(), 3);
  EXPECT_FALSE(platform::IsLiveWindow(found));  // not one of ours

  // The lowest bit of the handle may be set by the caller and is ignored, which is why the handle
  // found must have it clear.
  EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(found) | 1)));
  EXPECT_EQ(device->ForegroundRequests(), 1);
}

TEST_F(MutexTest, StagedCopyThatEndsMeanwhileLetsTheNextCreateSucceed) {
  platform::ForeignCopy copy;
  copy.mutexHeld = true;
  copy.className = kName;
  copy.windowFoundAtLook = 0;  // its window never appears
  // Each of the first three attempts finds the name taken and sleeps once. The third sleep ends
  // the copy, so attempt 4 gets the mutex.
  copy.endsAfterSleeps = 3;
  device->StageForeignCopy(copy);

  // The single-instance check's pattern: create, close, look, sleep, look; then try again.
  int attempts = 0;
  bool only = false;
  while (attempts < 5 && !only) {
    ++attempts;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    ASSERT_NE(mutex, nullptr);
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      only = true;
      break;
    }
    // A handle of our own left open would keep the name in use, and the next create would report
    // ERROR_ALREADY_EXISTS again.
    CloseHandle(mutex);
    EXPECT_EQ(FindWindowW(kName, nullptr), nullptr);
    Sleep(500);
    EXPECT_EQ(FindWindowW(kName, nullptr), nullptr);
  }
  EXPECT_TRUE(only);
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(device->SleepCalls(), 3);
  EXPECT_FALSE(device->ForeignCopyRunning());
  EXPECT_TRUE(device->HoldsMutex(kName));
}

TEST_F(MutexTest, WithoutAStagedCopyNoForeignWindowExists) {
  EXPECT_EQ(FindWindowW(kName, u"Puzzle"), nullptr);
  // Looks are counted only while a copy is staged, and a request for an unknown window is refused
  // without being counted.
  EXPECT_EQ(device->ForeignWindowLooks(), 0);
  EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(uintptr_t{0x4001})));
  EXPECT_EQ(device->ForegroundRequests(), 0);
}

}  // namespace
