// Key latches: what the screens see of the key messages dispatched in a present.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/display.h"
#include "shell/keys.h"
#include "tests/shell/main_window.h"

namespace foundation {
namespace {

// The nine latches as the screens read them. Reading takes the press and release latches.
struct Latches {
  // A latch is compared by value, so a query answering 2 for a set latch would fail just as 0
  // would.
  int pressA = 0, pressB = 0, pressStart = 0;
  int heldUp = 0, heldDown = 0, heldLeft = 0, heldRight = 0;
  int releaseUp = 0, releaseDown = 0;
  bool operator==(const Latches& o) const {
    return pressA == o.pressA && pressB == o.pressB && pressStart == o.pressStart &&
           heldUp == o.heldUp && heldDown == o.heldDown && heldLeft == o.heldLeft &&
           heldRight == o.heldRight && releaseUp == o.releaseUp && releaseDown == o.releaseDown;
  }
};

std::ostream& operator<<(std::ostream& out, const Latches& l) {
  return out << "press A" << l.pressA << " B" << l.pressB << " Start" << l.pressStart << ", held U"
             << l.heldUp << " D" << l.heldDown << " L" << l.heldLeft << " R" << l.heldRight
             << ", release U" << l.releaseUp << " D" << l.releaseDown;
}

// Empties the press and release latches as it reads, so a second call shows only the held keys.
Latches TakeLatches() {
  Latches l;
  l.pressA = TakePress(KeyA);
  l.pressB = TakePress(KeyB);
  l.pressStart = TakePress(KeyStart);
  l.heldUp = IsHeld(KeyUp);
  l.heldDown = IsHeld(KeyDown);
  l.heldLeft = IsHeld(KeyLeft);
  l.heldRight = IsHeld(KeyRight);
  l.releaseUp = TakeRelease(KeyUp);
  l.releaseDown = TakeRelease(KeyDown);
  return l;
}

// Takes a pointer to member so that a table row can name the one latch it expects to be set; the
// other eight keep their default 0.
Latches Only(int Latches::*latch) {
  Latches l;
  l.*latch = 1;
  return l;
}

Latches Both(int Latches::*first, int Latches::*second) {
  Latches l;
  l.*first = 1;
  l.*second = 1;
  return l;
}

struct KeyEvent {
  bool down;
  WORD code;
};
KeyEvent Down(WORD code) { return {true, code}; }
KeyEvent Up(WORD code) { return {false, code}; }

// The device's default key list, the same on every device: the arrows, the A and B keys, and
// Enter for Start. Written out here, so that the latches are pinned to the codes themselves.
constexpr WORD VkA = 'A', VkB = 'B', VkStart = 0x0D;
constexpr WORD VkUp = 0x26, VkDown = 0x28;
constexpr WORD VkLeft = 0x25, VkRight = 0x27, VkC = 'C';

class KeyLatchTest : public HeadlessTest {
 protected:
  // The base must go first: it installs the device on which the window is created. Creating the
  // window also opens the key input, so each test starts with the default key list. A null window
  // fails here, and the test body does not run.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_NE(CreateTestWindow(), nullptr);
  }
  // Calls the handlers directly, with no queue or present between, so the latches have changed by
  // the time it returns.
  void Apply(const std::vector<KeyEvent>& events) {
    for (const KeyEvent& event : events) {
      if (event.down) {
        HandleKeyDown(event.code);
      } else {
        HandleKeyUp(event.code);
      }
    }
  }
};

TEST_F(KeyLatchTest, OpeningInputCopiesTheDefaultKeysAndClearsEveryLatch) {
  // Sets latches of each sort, so that there is something to clear: three presses, three holds,
  // and Down's release, which its key-up left in place of the hold. Nothing reads them before
  // InitKeyInput, since reading would take the presses and the release.
  Apply({Down(VkA), Down(VkB), Down(VkStart), Down(VkUp), Down(VkLeft), Down(VkRight),
         Down(VkDown), Up(VkDown)});
  InitKeyInput();
  EXPECT_EQ(GXOpenInput(), 1) << "the device's input opens";
  EXPECT_EQ(KeyCodeList.vkUp, VkUp);
  EXPECT_EQ(KeyCodeList.vkDown, VkDown);
  EXPECT_EQ(KeyCodeList.vkLeft, VkLeft);
  EXPECT_EQ(KeyCodeList.vkRight, VkRight);
  EXPECT_EQ(KeyCodeList.vkA, VkA);
  EXPECT_EQ(KeyCodeList.vkB, VkB);
  EXPECT_EQ(KeyCodeList.vkStart, VkStart);
  EXPECT_EQ(KeyCodeList.vkC, VkC);
  EXPECT_EQ(TakeLatches(), Latches{});
}

struct LatchCase {
  const char* name;
  std::vector<KeyEvent> events;
  Latches expected;
};

TEST_F(KeyLatchTest, KeyMessagesSetAndClearTheirLatches) {
  // The last row's codes differ from A and Up only in the high byte: 0x0100 | 0x41 is 0x0141, and
  // 0x8000 | 0x26 is 0x8026. Neither may latch anything, so a handler that looked at the low byte
  // alone would fail.
  const LatchCase cases[] = {
      {"A down", {Down(VkA)}, Only(&Latches::pressA)},
      {"B down", {Down(VkB)}, Only(&Latches::pressB)},
      {"Start down", {Down(VkStart)}, Only(&Latches::pressStart)},
      {"A withdrawn by its key-up", {Down(VkA), Up(VkA)}, {}},
      {"B withdrawn by its key-up", {Down(VkB), Up(VkB)}, {}},
      {"Start withdrawn by its key-up", {Down(VkStart), Up(VkStart)}, {}},
      {"B up with no down", {Up(VkB)}, {}},
      {"Up held", {Down(VkUp)}, Only(&Latches::heldUp)},
      {"Left held", {Down(VkLeft)}, Only(&Latches::heldLeft)},
      {"Right held", {Down(VkRight)}, Only(&Latches::heldRight)},
      {"Up released", {Down(VkUp), Up(VkUp)}, Only(&Latches::releaseUp)},
      {"Down released", {Down(VkDown), Up(VkDown)}, Only(&Latches::releaseDown)},
      {"Down released, then down again", {Down(VkDown), Up(VkDown), Down(VkDown)},
       Both(&Latches::heldDown, &Latches::releaseDown)},
      {"Left and Right leave no release", {Down(VkLeft), Up(VkLeft), Down(VkRight), Up(VkRight)}, {}},
      {"the C key is no game key", {Down(VkC), Up(VkC), Down(VkC)}, {}},
      {"a code with high bits is another key", {Down(0x0100 | VkA), Down(0x8000 | VkUp)}, {}},
  };
  for (const LatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Held keys survive being read, so without this the Up held in one row would still show in the
    // next.
    InitKeyInput();
    Apply(c.events);
    EXPECT_EQ(TakeLatches(), c.expected);
    // For "Down released, then down again" the first read gives heldDown 1 and releaseDown 1, this
    // one heldDown alone. The values in braces follow the field order: three presses, four holds,
    // two releases.
    EXPECT_EQ(TakeLatches(), (Latches{0, 0, 0, c.expected.heldUp, c.expected.heldDown,
                                      c.expected.heldLeft, c.expected.heldRight, 0, 0}))
        << "a second read finds the presses and releases taken, the held keys still held";
  }
}

TEST_F(KeyLatchTest, UnknownCodesChangeNothing) {
  for (WORD unknown : {WORD{0}, WORD{0x99}, WORD{VkC}, WORD{0xFFFF}}) {
    SCOPED_TRACE(unknown);
    InitKeyInput();
    // Leaves Down both held and released, beside a press and another hold, so that an unknown code
    // which set, withdrew or released something would show.
    Apply({Down(VkA), Down(VkLeft), Down(VkDown), Up(VkDown), Down(VkDown)});
    Apply({Down(unknown), Up(unknown), Up(unknown)});
    Latches expected;
    expected.pressA = 1;
    expected.heldLeft = 1;
    expected.heldDown = 1;
    expected.releaseDown = 1;
    EXPECT_EQ(TakeLatches(), expected);
  }
}

// The list may give one code to two keys; each comparison stands alone, so the code acts on both.
struct SharedCodeCase {
  const char* name;
  short GXKeyList::*first;
  short GXKeyList::*second;
  short code;
  std::vector<bool> downs;  // the events, all of `code`
  Latches expected;
};

TEST_F(KeyLatchTest, ACodeSharedByTwoKeysActsOnBoth) {
  // As a short this is -63, while the WORD that reaches the handler is 65473. Promoted to int as
  // they are, the two would differ, so the row using it passes only if both sides are brought to
  // one 16-bit type.
  const short high = static_cast<short>(0xFFC1);  // a code with its top bit set
  const SharedCodeCase cases[] = {
      {"A and B pressed", &GXKeyList::vkA, &GXKeyList::vkB, 0x20, {true},
       Both(&Latches::pressA, &Latches::pressB)},
      {"A and Start pressed", &GXKeyList::vkA, &GXKeyList::vkStart, 0x20, {true},
       Both(&Latches::pressA, &Latches::pressStart)},
      {"A and Start withdrawn", &GXKeyList::vkA, &GXKeyList::vkStart, 0x20, {true, false}, {}},
      {"Up and Down held", &GXKeyList::vkUp, &GXKeyList::vkDown, 0x20, {true},
       Both(&Latches::heldUp, &Latches::heldDown)},
      {"Up and Down released", &GXKeyList::vkUp, &GXKeyList::vkDown, 0x20, {true, false},
       Both(&Latches::releaseUp, &Latches::releaseDown)},
      {"Left held and B pressed", &GXKeyList::vkLeft, &GXKeyList::vkB, 0x20, {true},
       Both(&Latches::heldLeft, &Latches::pressB)},
      {"Right and A both let go", &GXKeyList::vkRight, &GXKeyList::vkA, 0x20, {true, false}, {}},
      {"Down released, A withdrawn", &GXKeyList::vkDown, &GXKeyList::vkA, 0x20, {true, false},
       Only(&Latches::releaseDown)},
      {"top bit set: B and Right", &GXKeyList::vkB, &GXKeyList::vkRight, high, {true},
       Both(&Latches::pressB, &Latches::heldRight)},
  };
  for (const SharedCodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the default list back as well as clearing the latches, so it must come before the two
    // overrides. The first row gives B the code 0x20; were that to stay, the second row's 0x20
    // would press B too.
    InitKeyInput();
    KeyCodeList.*c.first = c.code;
    KeyCodeList.*c.second = c.code;
    for (bool down : c.downs) Apply({{down, static_cast<WORD>(c.code)}});
    EXPECT_EQ(TakeLatches(), c.expected);
  }
}

TEST_F(KeyLatchTest, EachQueryAnswersOnlyForItsOwnKeys) {
  // Leaves A pressed, Up both held and released, and Left held; each zero below is asked of a key
  // that has some other latch set.
  Apply({Down(VkA), Down(VkUp), Up(VkUp), Down(VkUp), Down(VkLeft)});
  EXPECT_EQ(IsHeld(KeyA), 0);
  EXPECT_EQ(TakePress(KeyUp), 0);
  EXPECT_EQ(TakeRelease(KeyLeft), 0);
  EXPECT_EQ(TakeRelease(KeyA), 0);
  EXPECT_EQ(TakePress(KeyA), 1) << "asking the wrong query took nothing";
  EXPECT_EQ(TakeRelease(KeyUp), 1);
  EXPECT_EQ(IsHeld(KeyUp), 1);
}

TEST_F(KeyLatchTest, KeyRepeatRearmsAPressAfterItWasTaken) {
  HandleKeyDown(VkStart);
  EXPECT_EQ(TakePress(KeyStart), 1);
  EXPECT_EQ(TakePress(KeyStart), 0);
  HandleKeyDown(VkStart);  // the key is still down; the device repeats it
  EXPECT_EQ(TakePress(KeyStart), 1);
}

// Through the real path: messages reach the latches only inside a present, in queue order.
class PresentedKeyTest : public KeyLatchTest {
 protected:
  int presents = 0;
  // Queues the events so that the next present dispatches them.
  void QueueForNextPresent(std::initializer_list<KeyEvent> events) {
    // The events all carry the number of the coming display copy: with 3 copies made, they are due
    // at the 4th. Their order in the list decides whether an Up withdraws a Down.
    for (const KeyEvent& event : events) {
      device->ScheduleMessage(device->DisplayCopies() + 1, event.down ? WM_KEYDOWN : WM_KEYUP,
                             event.code, 0);
    }
  }
};

TEST_F(PresentedKeyTest, ATapWithinOnePresentIsLost) {
  // Both messages are handled inside one present, so the key-up withdraws the press before
  // TakePress can be asked.
  QueueForNextPresent({Down(VkA), Up(VkA)});
  PresentFrame();
  EXPECT_EQ(TakePress(KeyA), 0);

  QueueForNextPresent({Down(VkA)});
  PresentFrame();
  EXPECT_EQ(TakePress(KeyA), 1) << "a tap spread over two presents is seen in between";
  QueueForNextPresent({Up(VkA)});
  PresentFrame();
  EXPECT_EQ(TakePress(KeyA), 0);
}

TEST_F(PresentedKeyTest, HoldingAGivesOnePressAndHoldingLeftStaysHeld) {
  QueueForNextPresent({Down(VkA), Down(VkLeft)});
  PresentFrame();
  std::vector<int> presses, held;
  // Frame 0 reads what the present above latched. Each later frame follows a present with no key
  // message queued, so nothing arms the taken press again.
  for (int frame = 0; frame < 10; ++frame) {
    presses.push_back(TakePress(KeyA));
    held.push_back(IsHeld(KeyLeft));
    PresentFrame();
  }
  EXPECT_EQ(presses, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(held, (std::vector<int>(10, 1)));

  QueueForNextPresent({Up(VkA), Up(VkLeft)});
  PresentFrame();
  EXPECT_EQ(IsHeld(KeyLeft), 0);
  QueueForNextPresent({Down(VkA)});
  PresentFrame();
  EXPECT_EQ(TakePress(KeyA), 1) << "up and down again is a new press";
}

}  // namespace
}  // namespace foundation
