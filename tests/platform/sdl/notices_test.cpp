// What the desktop tells the player: each line once on stderr, its box once, at once before the
// game has a window and only at the next look at events while it runs (never in the middle of a
// frame's work).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/notices.h"

namespace {

using platform::sdl::Notices;

struct Told {
  Notices notices;
  std::vector<std::string> boxes;
  Told() {
    notices.onMessageBox = [this](const std::string& text) { boxes.push_back(text); };
  }
  void Tell(const std::string& line) {
    notices.Tell(line, "RazezAde: " + line, "Headline of " + line + ".", "details of " + line);
  }
};

TEST(Notices, EachLineOnceAndItsBoxAtOnceBeforeTheGameHasAWindow) {
  Told told;
  testing::internal::CaptureStderr();
  told.Tell("one");
  told.Tell("one");
  told.Tell("two");
  told.notices.Warn("three");
  told.notices.Warn("three");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "razezade: one\nrazezade: two\nrazezade: three\n");
  const std::vector<std::string> boxes = {"Headline of one.\n\nDetails of one",
                                          "Headline of two.\n\nDetails of two"};
  EXPECT_EQ(told.boxes, boxes);
}

TEST(Notices, WhileTheGameRunsABoxWaitsForTheNextLookAtEvents) {
  Told told;
  told.notices.GameWindowOpened(7);
  testing::internal::CaptureStderr();
  told.Tell("late");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "razezade: late\n") << "the line is said at once";
  EXPECT_TRUE(told.boxes.empty()) << "no box in the middle of a frame";
  told.notices.ShowWaitingBoxes();
  ASSERT_EQ(told.boxes.size(), 1u);
  EXPECT_EQ(told.boxes[0], "Headline of late.\n\nDetails of late");
  told.notices.ShowWaitingBoxes();
  EXPECT_EQ(told.boxes.size(), 1u) << "a box is shown once";
}

}  // namespace
