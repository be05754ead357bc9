/*
 * Checks the message loop of the platform layer, from queueing to the window procedure. Posted
 * messages, input and close requests wait in one queue in order of arrival, while a needed repaint
 * is a state of the window that surfaces as WM_PAINT once the queue is empty. Tests take messages
 * with PeekMessageW or GetMessageW and hand them to DispatchMessageW, and the test window notes
 * what reaches it in receivedMessages. What that window leaves alone goes on to DefWindowProcW,
 * which ends the repaint state or destroys the window.
 */
#include "tests/platform/platform_fixture.h"
#include "tests/platform/test_window.h"

namespace {

using MessagesTest = PlatformTest;

TEST_F(MessagesTest, PaintWaitsBehindInputAndStaysUntilValidated) {
  HWND window = MakeTestWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(platform::PaintPending());
  platform::QueueInputMessage(WM_KEYDOWN, platform::kVkA, 0);

  MSG message{};
  // The window needed painting before the key arrived, yet the key comes first. PM_NOREMOVE leaves
  // it for the GetMessageW below.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.message, WM_KEYDOWN);
  EXPECT_EQ(message.hwnd, window);
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, WM_KEYDOWN);

  // With nothing else waiting, WM_PAINT is handed out, and neither a peek nor a get takes it.
  for (int look = 0; look < 2; ++look) {
    // PM_REMOVE has no effect on WM_PAINT, so a loop that never validates the window would be
    // given it again and again.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    EXPECT_EQ(message.hwnd, window);
  }
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, WM_PAINT);
  EXPECT_TRUE(platform::PaintPending());

  // Dispatching it reaches DefWindowProcW, which validates the window.
  DispatchMessageW(&message);
  EXPECT_FALSE(platform::PaintPending());
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessagesTest, PostedAndInputMessagesKeepArrivalOrder) {
  HWND window = MakeTestWindow();
  DefWindowProcW(window, WM_PAINT, 0, 0);  // validated: only queued messages remain
  PostMessageW(window, WM_USER, 1, 0);
  platform::QueueInputMessage(WM_KEYDOWN, platform::kVkUp, 0);
  platform::QueueInputMessage(WM_KEYUP, platform::kVkUp, 0);
  PostMessageW(window, WM_COMMAND, 1, 0);
  PostQuitMessage(0);
  // Two posts, two key messages and the quit request, which takes a place in the queue like the
  // others.
  EXPECT_EQ(platform::QueuedMessageCount(), 5u);

  const UINT expected[] = {WM_USER, WM_KEYDOWN, WM_KEYUP, WM_COMMAND};
  MSG message{};
  for (UINT id : expected) {
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, id);
    EXPECT_EQ(message.hwnd, window);
  }
  // A result of 0 is what ends a normal message loop. The quit message belongs to no window, so
  // hwnd is null.
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);  // WM_QUIT
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.hwnd, nullptr);
  // Nothing left and nothing to wait for: an error instead of a hang.
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), -1);
}

TEST_F(MessagesTest, PeekWithoutRemoveLeavesTheFront) {
  HWND window = MakeTestWindow();
  PostMessageW(window, WM_USER, 7, 0);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
  // The new window still needs painting, but that is not counted as a queued message.
  EXPECT_EQ(platform::QueuedMessageCount(), 1u);
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(platform::QueuedMessageCount(), 0u);
}

TEST_F(MessagesTest, CloseRequestDestroysTheWindowThroughTheDefaultProcedure) {
  HWND window = MakeTestWindow();
  platform::RequestClose();
  platform::QueueInputMessage(WM_KEYDOWN, platform::kVkB, 0);  // still queued when it dies

  MSG message{};
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, WM_CLOSE);
  // Drops whatever creating the window recorded, so that the entries below can be checked by
  // index.
  receivedMessages.clear();
  // The default handling of WM_CLOSE destroys the window inside this call, so WM_DESTROY has
  // already arrived when it returns.
  DispatchMessageW(&message);

  ASSERT_EQ(receivedMessages.size(), 2u);
  EXPECT_EQ(receivedMessages[0].message, WM_CLOSE);
  EXPECT_EQ(receivedMessages[1].message, WM_DESTROY);
  EXPECT_FALSE(platform::IsLiveWindow(window));
  EXPECT_EQ(platform::MainWindow(), nullptr);
  EXPECT_EQ(platform::QueuedMessageCount(), 0u);  // the key for the dead window was dropped
  // The window was never painted, so its repaint state has to end with it. Otherwise WM_PAINT
  // would be handed out for a dead window.
  EXPECT_FALSE(platform::PaintPending());

  // Destroying it again, as entry does at the end, sends nothing and fails quietly.
  receivedMessages.clear();
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_TRUE(receivedMessages.empty());
  // Nor does a dispatch or a post reach a dead window.
  MSG late{window, WM_KEYDOWN, 0, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessageW(&late), 0);
  EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
  EXPECT_TRUE(receivedMessages.empty());
}

TEST_F(MessagesTest, InputGoesToTheMainWindowAndIsDroppedWithoutOne) {
  // Nothing is kept for a window created later: both requests are gone at once.
  platform::QueueInputMessage(WM_KEYDOWN, platform::kVkA, 0);
  platform::RequestClose();
  EXPECT_EQ(platform::QueuedMessageCount(), 0u);

  HWND first = MakeTestWindow(TEXT("First"));
  HWND second = CreateWindowExW(0, TEXT("TestClass"), TEXT("Second"), 0, 0, 0, 1, 1, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  // A second window does not take over while the first is alive. Destroying the first passes the
  // role on, as checked at the end.
  EXPECT_EQ(platform::MainWindow(), first);
  platform::QueueInputMessage(WM_KEYDOWN, platform::kVkA, 0);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.hwnd, first);

  DestroyWindow(first);
  EXPECT_EQ(platform::MainWindow(), second);
}

TEST_F(MessagesTest, TranslateMakesNoCharacters) {
  HWND window = MakeTestWindow();
  DefWindowProcW(window, WM_PAINT, 0, 0);
  MSG key{window, WM_KEYDOWN, platform::kVkA, 0, 0, {0, 0}};
  // A key press yields no extra character message: the call reports FALSE and the queue stays
  // empty.
  EXPECT_FALSE(TranslateMessage(&key));
  EXPECT_EQ(platform::QueuedMessageCount(), 0u);
}

}  // namespace
