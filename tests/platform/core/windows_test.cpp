/*
 * Checks the core's own bookkeeping of window classes, windows, icons, stock brushes and handles
 * through the Win32 calls a program would make. Each test runs on the PlatformTest fixture, whose
 * window procedure records what it is sent, so a test acts through the API and then compares the
 * recorded messages with the core's own queries. The recorded list carries over from one step to
 * the next inside a test, so counts are running totals unless the list is cleared. Lookups are
 * tried both with names that exist and with names that do not.
 */
#include "platform/resources.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/test_window.h"

namespace {

using WindowsTest = PlatformTest;

// Judges only the form of a handle, not whether it names anything live: 0x1234 would pass. The
// lowest bit must be clear because callers may set it as a mark, as the foreground test does.
bool IsUsableHandle(const void* handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  return value != 0 && (value & 1) == 0 && handle != INVALID_HANDLE_VALUE;
}

TEST_F(WindowsTest, CreationSendsCreateSynchronouslyAndNeedsAPaint) {
  HWND window = MakeTestWindow(TEXT("Puzzle"));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsUsableHandle(window));
  ASSERT_EQ(receivedMessages.size(), 1u);
  EXPECT_EQ(receivedMessages[0].message, WM_CREATE);
  EXPECT_EQ(receivedMessages[0].window, window);
  EXPECT_TRUE(platform::IsLiveWindow(window));
  EXPECT_EQ(platform::MainWindow(), window);
  EXPECT_EQ(platform::WindowTitle(window), u"Puzzle");

  // UpdateWindow paints at once; once validated it sends nothing.
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_EQ(CountReceived(WM_PAINT), 1);
  EXPECT_FALSE(platform::PaintPending());
  // Success is returned with nothing to paint as well, so only the unchanged count shows that no
  // second WM_PAINT went out.
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_EQ(CountReceived(WM_PAINT), 1);
  platform::InvalidateWindow(window);
  EXPECT_TRUE(platform::PaintPending());
}

TEST_F(WindowsTest, CreateResultMinusOneDestroysTheWindow) {
  RegisterTestClass(TEXT("TestClass"));
  receivedMessages.clear();
  createResult = -1;
  HWND window = CreateWindowExW(0, TEXT("TestClass"), TEXT("No"), WS_VISIBLE, 0, 0, 176, 220,
                                nullptr, nullptr, nullptr, nullptr);
  createResult = 0;
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(platform::MainWindow(), nullptr);
  // The caller gets only null, yet the window existed while WM_CREATE ran, so it is still owed
  // exactly one WM_DESTROY.
  EXPECT_EQ(CountReceived(WM_DESTROY), 1);
}

TEST_F(WindowsTest, ClassesAreRegisteredOnceAndLookedUpByName) {
  // A writable array, so the text can change behind the pointer in windowClass after registration.
  // Had the core kept that pointer, its stored name would now read "Xopied" too and the second
  // registration would fail as a duplicate.
  WCHAR name[] = u"Copied";
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.lpszClassName = name;
  EXPECT_NE(RegisterClassW(&windowClass), 0);
  name[0] = u'X';  // the core keeps its own copy of the name
  EXPECT_NE(RegisterClassW(&windowClass), 0);  // "Xopied" is new
  windowClass.lpszClassName = u"Copied";
  EXPECT_EQ(RegisterClassW(&windowClass), 0);  // a second registration of the same name

  EXPECT_NE(CreateWindowExW(0, u"Copied", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(CreateWindowExW(0, u"Unknown", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(WindowsTest, FindAndForegroundOwnWindow) {
  HWND window = MakeTestWindow(TEXT("Title"));
  EXPECT_EQ(FindWindowW(TEXT("TestClass"), TEXT("Title")), window);
  EXPECT_EQ(FindWindowW(TEXT("TestClass"), nullptr), window);
  EXPECT_EQ(FindWindowW(TEXT("TestClass"), TEXT("Other")), nullptr);
  EXPECT_EQ(FindWindowW(TEXT("Other"), TEXT("Title")), nullptr);
  // The single-instance check passes the handle with its lowest bit set.
  HWND marked = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1);
  // The marked handle is odd and equals no handle the core gave out, so success means the bit is
  // dropped before the lookup.
  EXPECT_TRUE(SetForegroundWindow(marked));
  EXPECT_EQ(device->ForegroundRequests(), 0);
  DestroyWindow(window);
  EXPECT_EQ(FindWindowW(TEXT("TestClass"), TEXT("Title")), nullptr);
  EXPECT_FALSE(SetForegroundWindow(marked));
}

TEST_F(WindowsTest, IconsComeFromRegisteredResourcesAndBrushesFromStock) {
  static const uint8_t icon[] = {0, 0, 1, 0};
  platform::RegisterResource(platform::kResourceGroupIcon, 4101, icon, sizeof icon);
  HICON loaded = LoadIconW(nullptr, MAKEINTRESOURCEW(4101));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(IsUsableHandle(loaded));
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(4101)), loaded);
  const platform::ResourceImage* image = platform::IconImage(loaded);
  ASSERT_NE(image, nullptr);
  // The pointer itself is compared: the registry refers to the caller's bytes and makes no copy,
  // which is why the array is static.
  EXPECT_EQ(image->bytes, icon);
  EXPECT_EQ(image->size, sizeof icon);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(4102)), nullptr);

  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  EXPECT_TRUE(IsUsableHandle(white));
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), white);
}

TEST_F(WindowsTest, UnknownHandlesDoNotClose) {
  HWND window = MakeTestWindow();
  // The last two are real handles, but of kinds that CloseHandle does not close; the first three
  // name nothing.
  const HANDLE bogus[] = {nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x1234),
                          reinterpret_cast<HANDLE>(window),
                          reinterpret_cast<HANDLE>(GetStockObject(WHITE_BRUSH))};
  for (HANDLE handle : bogus) {
    // Cleared each round, or the error left by the previous handle would satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  EXPECT_TRUE(platform::IsLiveWindow(window));
}

}  // namespace
