/*
 * Checks the recorder declared in platform/live/recorder.h from copy counts to finished script:
 * how a count becomes a frame number, which key events become lines, and what Open reports when it
 * can't create the file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/device.h"
#include "platform/live/recorder.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::live::SessionRecorder;

TEST(SessionRecording, FramesCountedByDisplayCopies) {
  struct Case {
    int copies;
    int frame;
  };
  // Copy 1 is the black frame, copy 2 the loading frame 0, copy k + 2 ends frame k.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {10, 8}};
  // The count less two, but not below 0: 3 copies give frame 1.
  for (const Case& c : cases) {
    EXPECT_EQ(SessionRecorder::FrameForCopies(c.copies), c.frame) << c.copies;
  }
}

TEST(SessionRecording, WritesAHeadlessScript) {
  TempDir dir;
  std::string path = dir.Path() + "/session.txt";
  {
    SessionRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(path, &error)) << error;
    recorder.Key(1, true, platform::kVkB);
    recorder.Key(4, false, platform::kVkB);
    // Both equal presses must appear as "2 down start", so a repeated key-down is recorded again.
    recorder.Key(4, true, platform::kVkStart);
    recorder.Key(4, true, platform::kVkStart);
    recorder.Key(5, true, platform::kVkC);  // not a key of the script
    recorder.Key(6, true, platform::kVkLeft);
    // Count 6 gives "4 down left"; the kVkC press before it leaves no line.
    recorder.Key(7, false, platform::kVkUp);
    recorder.Key(7, true, platform::kVkDown);
    recorder.Key(7, false, platform::kVkRight);
    recorder.Key(8, true, platform::kVkA);
    recorder.Close(9);
  }
  // Opened only after the recorder's block has ended, so the whole script is on disk.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "# RazezAde session recorded on the desktop; replay with razezade --headless --script\n"
            "0 down b\n2 up b\n2 down start\n2 down start\n4 down left\n5 up up\n5 down down\n"
            "5 up right\n6 down a\n7 close\n");
}

TEST(SessionRecording, UnwritableFileIsReported) {
  SessionRecorder recorder;
  std::string error;
  // The parent folder is missing, and Open fails instead of making it.
  EXPECT_FALSE(recorder.Open("/nonexistent-dir/session.txt", &error));
  EXPECT_NE(error.find("/nonexistent-dir/session.txt"), std::string::npos) << error;
}

}  // namespace
