// Program entry on the headless device: the single-instance check, the main window's life, the
// key-press sound document, and a window destroyed while a level is played.
#include <gtest/gtest.h>

#include <string>

#include "assets/game_assets.h"
#include "draw/back_buffer.h"
#include "draw/font.h"
#include "game/frame_loop.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "shell/entry.h"
#include "tests/game/in_child.h"
#include "tests/support/pack_root.h"

namespace game_test {
namespace {

const std::u16string kKeyPressMode = u"Sounds\\ControlPanel\\Sounds\\KeyPress/Mode";

// Counts what the core tells the device about windows.
class WatchedDevice : public platform::HeadlessDevice {
 public:
  void WindowCreated(HWND, const std::u16string& title, HICON) override {
    ++created;
    lastTitle = title;
  }
  void WindowDestroyed(HWND) override { ++destroyed; }
  int created = 0;
  int destroyed = 0;
  std::u16string lastTitle;
};

// ---- the single-instance check -------------------------------------------------------------------

struct InstanceCase {
  const char* name;
  bool staged;  // another copy holds the mutex
  std::u16string title;
  int foundAtLook;     // 0: its window is never found
  int endsAfterSleeps; // 0: it keeps running
  HRESULT status;
  int found;
  int sleeps;
  int looks;
  bool holdsMutex;  // this copy ends up holding the mutex
};

void PrintTo(const InstanceCase& row, std::ostream* out) { *out << row.name; }

class SingleInstance : public ::testing::TestWithParam<InstanceCase> {
 protected:
  void SetUp() override {
    platform::InstallDevice(&device);
    platform::ResetPlatform();
  }
  void TearDown() override {
    platform::ResetPlatform();
    platform::InstallDevice(nullptr);
  }
  WatchedDevice device;
};

TEST_P(SingleInstance, LooksFiveTimesAtMostWithAPauseBeforeEachSecondLook) {
  const InstanceCase& row = GetParam();
  if (row.staged) {
    platform::ForeignCopy other;
    other.mutexHeld = true;
    other.className = u"RazezAde";
    other.title = row.title;
    other.windowFoundAtLook = row.foundAtLook;
    other.endsAfterSleeps = row.endsAfterSleeps;
    device.StageForeignCopy(other);
  }
  int found = -1;
  const HRESULT status = CheckSingleInstance(MainWindowClassName, MainWindowTitle, &found);
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(found, row.found);
  EXPECT_EQ(device.SleepCalls(), row.sleeps);
  EXPECT_EQ(device.PeekTickCount(), static_cast<DWORD>(500 * row.sleeps));
  EXPECT_EQ(device.ForeignWindowLooks(), row.looks);
  EXPECT_EQ(device.ForegroundRequests(), row.found);
  EXPECT_EQ(device.HoldsMutex(u"RazezAde"), row.holdsMutex);
  EXPECT_EQ(device.created, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, SingleInstance,
    ::testing::Values(
        InstanceCase{"TheOnlyCopy", false, u"", 0, 0, S_OK, 0, 0, 0, true},
        InstanceCase{"FoundAtOnce", true, u"RazezAde", 1, 0, S_OK, 1, 0, 1, false},
        InstanceCase{"FoundOnTheSecondLook", true, u"RazezAde", 2, 0, S_OK, 1, 1, 2, false},
        InstanceCase{"FoundAfterSomeSleeps", true, u"RazezAde", 6, 0, S_OK, 1, 3, 6, false},
        InstanceCase{"FoundOnTheVeryLastLook", true, u"RazezAde", 10, 0, S_OK, 1, 5, 10, false},
        InstanceCase{"NeverFound", true, u"RazezAde", 0, 0, E_FAIL, 0, 5, 10, false},
        InstanceCase{"AnotherTitleIsNotOurs", true, u"Another game", 1, 0, E_FAIL, 0, 5, 10, false},
        // The other copy ends during the second pause: the look after it finds nothing, and the
        // third attempt makes the mutex anew.
        InstanceCase{"TheOtherCopyEndsMeanwhile", true, u"RazezAde", 0, 2, S_OK, 0, 2, 3, true}),
    [](const ::testing::TestParamInfo<InstanceCase>& info) { return std::string(info.param.name); });

class NoMutexDevice : public platform::HeadlessDevice {
 public:
  platform::MutexOutcome CreateNamedMutex(const std::u16string&) override {
    return platform::MutexOutcome::Failed;
  }
};

TEST(SingleInstanceFailure, AMutexThatCannotBeMadeFailsAtOnce) {
  NoMutexDevice device;
  platform::InstallDevice(&device);
  platform::ResetPlatform();
  int found = -1;
  EXPECT_EQ(CheckSingleInstance(MainWindowClassName, MainWindowTitle, &found), E_FAIL);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(device.SleepCalls(), 0);
  platform::ResetPlatform();
  platform::InstallDevice(nullptr);
}

// ---- whole runs ----------------------------------------------------------------------------------

struct EntryRun {
  int result;
  int copies;
  int screenAtEnd;
  int mainWindowDestroyed;
  int windowsCreated;
  int windowsDestroyed;
  bool titleWasOurs;
  size_t titleLength;  // the title the device was given with the window
  bool backBufferGone;
  bool assetsGone;
  size_t openHandles;
  bool displayOpen;
  bool soundStopped;
  bool guardsIntact;
  bool keyPressSoundNone;
  size_t settings;
  bool mainWindowGone;
  size_t queuedMessages;
  int sleeps;
  int foregroundRequests;
};

enum class Ending { None, QuitFromTitle, CommandOneInPlay, CloseInPlay, CommandHighBitsThenClose };

// Title B, level select B: play from frame 5 on; the ending comes at frame 8 (copy 10).
constexpr int kEndCopy = 10;

EntryRun RunEntry(Ending ending, const platform::ForeignCopy* other = nullptr) {
  return InChild<EntryRun>([ending, other]() {
    GameRoot root;
    WatchedDevice device;
    device.SetRoot(root.Path());
    platform::InstallDevice(&device);
    if (other != nullptr) device.StageForeignCopy(*other);
    const WPARAM keyA = static_cast<WPARAM>(platform::kVkA);
    const WPARAM keyB = static_cast<WPARAM>(platform::kVkB);
    // Events scheduled at copy c reach the handler of frame c - 1.
    if (ending == Ending::QuitFromTitle) {
      device.ScheduleMessage(3, WM_KEYDOWN, keyA, 0);
      device.ScheduleMessage(4, WM_KEYUP, keyA, 0);
    } else if (ending != Ending::None) {
      device.ScheduleMessage(3, WM_KEYDOWN, keyB, 0);
      device.ScheduleMessage(4, WM_KEYUP, keyB, 0);
      device.ScheduleMessage(5, WM_KEYDOWN, keyB, 0);
      device.ScheduleMessage(6, WM_KEYUP, keyB, 0);
    }
    if (ending == Ending::CommandOneInPlay) device.ScheduleMessage(kEndCopy, WM_COMMAND, 1, 0);
    if (ending == Ending::CloseInPlay) device.ScheduleClose(kEndCopy);
    if (ending == Ending::CommandHighBitsThenClose) {
      device.ScheduleMessage(kEndCopy, WM_COMMAND, 0x10001, 0);
      device.ScheduleClose(kEndCopy + 3);
    }
    static WCHAR commandLine[] = u"";
    EntryRun run{};
    run.result = WinMain(reinterpret_cast<HINSTANCE>(uintptr_t{0x400000}), nullptr, commandLine,
                         SW_SHOWNORMAL);
    run.copies = device.DisplayCopies();
    run.screenAtEnd = CurrentScreen;
    run.mainWindowDestroyed = MainWindowDestroyed;
    run.windowsCreated = device.created;
    run.windowsDestroyed = device.destroyed;
    run.titleWasOurs = device.lastTitle == std::u16string(MainWindowTitle);
    run.titleLength = device.lastTitle.size();
    run.backBufferGone = BackBuffer == nullptr;
    run.assetsGone = TitlePicture == nullptr && LevelSelectPicture == nullptr && HelpPicture == nullptr &&
                     StatusBarPicture == nullptr && OnTile == nullptr && OffTile == nullptr &&
                     SelectorTile == nullptr && StartupClip.bytes == nullptr &&
                     SelectClip.bytes == nullptr && ClickClip.bytes == nullptr && FontSheet == nullptr;
    run.openHandles = platform::OpenHandleCount();
    run.displayOpen = device.DisplayOpen();
    run.soundStopped = device.PlayingImage() == nullptr;
    run.guardsIntact = device.GuardsIntact();
    auto mode = device.Settings().find(kKeyPressMode);
    run.keyPressSoundNone = mode != device.Settings().end() && mode->second == u"0";
    run.settings = device.Settings().size();
    run.mainWindowGone = platform::MainWindow() == nullptr;
    run.queuedMessages = platform::QueuedMessageCount();
    run.sleeps = device.SleepCalls();
    run.foregroundRequests = device.ForegroundRequests();
    platform::InstallDevice(nullptr);
    return run;
  });
}

void ExpectCleanEnd(const EntryRun& run) {
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.windowsCreated, 1);
  EXPECT_TRUE(run.titleWasOurs);
  EXPECT_GE(run.titleLength, 1u);
  EXPECT_LE(run.titleLength, 20u) << "the title is at most 20 characters";
  EXPECT_EQ(run.windowsDestroyed, 1) << "the window is destroyed once";
  EXPECT_EQ(run.mainWindowDestroyed, 1);
  EXPECT_TRUE(run.mainWindowGone);
  EXPECT_TRUE(run.backBufferGone);
  EXPECT_TRUE(run.assetsGone) << "the assets are released";
  EXPECT_EQ(run.openHandles, 1u) << "only the single-instance mutex stays open";
  EXPECT_FALSE(run.displayOpen);
  EXPECT_TRUE(run.soundStopped);
  EXPECT_TRUE(run.guardsIntact);
  // The key-press document (its text is the configuration manager tests' own) set exactly this.
  EXPECT_TRUE(run.keyPressSoundNone);
  EXPECT_EQ(run.settings, 1u);
}

TEST(Entry, QuitFromTheTitleEndsCleanlyAndLeavesTheKeyPressSoundOff) {
  const EntryRun run = RunEntry(Ending::QuitFromTitle);
  ExpectCleanEnd(run);
  // Black frame, loading frame, frames 1 and 2; the quit is seen at frame 3's start.
  EXPECT_EQ(run.copies, 4);
  EXPECT_EQ(run.screenAtEnd, ScreenTitle);
  EXPECT_EQ(run.queuedMessages, 1u) << "the quit message posted at the end is never taken";
}

struct DestroyCase {
  const char* name;
  Ending ending;
  int copies;  // no frame is copied after the one whose present destroyed the window
};

void PrintTo(const DestroyCase& row, std::ostream* out) { *out << row.name; }

class WindowDestroyedInPlay : public ::testing::TestWithParam<DestroyCase> {};

TEST_P(WindowDestroyedInPlay, EndsTheGameAtTheNextFrameStart) {
  const EntryRun run = RunEntry(GetParam().ending);
  ExpectCleanEnd(run);
  EXPECT_EQ(run.copies, GetParam().copies);
  EXPECT_EQ(run.screenAtEnd, ScreenPlay);
}

INSTANTIATE_TEST_SUITE_P(
    Entry, WindowDestroyedInPlay,
    ::testing::Values(DestroyCase{"CommandOne", Ending::CommandOneInPlay, kEndCopy},
                      DestroyCase{"Closed", Ending::CloseInPlay, kEndCopy},
                      DestroyCase{"CommandWithHighBitsDoesNotClose", Ending::CommandHighBitsThenClose,
                                  kEndCopy + 3}),
    [](const ::testing::TestParamInfo<DestroyCase>& info) { return std::string(info.param.name); });

// A first copy already running, whose window the n-th look finds (0: never).
platform::ForeignCopy RunningCopy(int windowFoundAtLook) {
  platform::ForeignCopy first;
  first.mutexHeld = true;
  first.className = u"RazezAde";
  first.title = MainWindowTitle;
  first.windowFoundAtLook = windowFoundAtLook;
  return first;
}

// A second copy creates no window, submits no document and holds nothing; it looks for the first
// copy's window five times, twice each with a pause between, until a look finds it.
TEST(Entry, ASecondCopyBringsTheFirstForwardOrGivesUpAfterFiveAttempts) {
  const struct {
    int foundAtLook;  // 0: never
    int sleeps;
    int foregroundRequests;
  } cases[] = {{1, 0, 1}, {2, 1, 1}, {3, 1, 1}, {0, 5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("found at look " + std::to_string(c.foundAtLook));
    platform::ForeignCopy first = RunningCopy(c.foundAtLook);
    const EntryRun run = RunEntry(Ending::None, &first);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.sleeps, c.sleeps);
    EXPECT_EQ(run.foregroundRequests, c.foregroundRequests);
    EXPECT_EQ(run.windowsCreated, 0);
    EXPECT_EQ(run.copies, 0);
    EXPECT_EQ(run.settings, 0u) << "no document is submitted";
    EXPECT_EQ(run.openHandles, 0u);
  }
}

}  // namespace
}  // namespace game_test
