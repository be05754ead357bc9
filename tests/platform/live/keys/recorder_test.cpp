/*
 * Feeds key events to a SessionRecorder and compares the script file it writes. Events and the
 * final close carry a count of display copies, which the recorder turns into the frame number that
 * begins each line. The tests open the recorder first, send keys with counts that don't decrease,
 * and then close it or let it go out of scope. The last test fills the recording's name with
 * links, a folder and a FIFO, and checks that Open refuses each and changes nothing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/device.h"
#include "platform/live/keys/recorder.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::live::SessionRecorder;

// Two copies come before frame 1 can start, so the frame is the count less two, held at 0: 10
// copies give 8, and 0, 1 and 2 copies all give 0.
TEST(SessionRecording, FramesCountedByDisplayCopies) {
  struct Case {
    int copies;
    int frame;
  };
  // Copy 1 is the black frame, copy 2 the loading frame 0, copy k + 2 ends frame k.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {10, 8}};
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
    // Copy counts become frames, so count 1 writes "0 down b" and count 4 writes "2 up b". The
    // repeated Start gives two equal lines, since repeats are not folded, and a key-up with no
    // key-down before it, such as Up at count 7, is still written.
    recorder.Key(1, true, platform::kVkB);
    recorder.Key(4, false, platform::kVkB);
    recorder.Key(4, true, platform::kVkStart);
    recorder.Key(4, true, platform::kVkStart);
    recorder.Key(5, true, platform::kVkC);  // not a key of the script
    recorder.Key(6, true, platform::kVkLeft);
    recorder.Key(7, false, platform::kVkUp);
    recorder.Key(7, true, platform::kVkDown);
    recorder.Key(7, false, platform::kVkRight);
    recorder.Key(8, true, platform::kVkA);
    // Close adds the last line from its own count, 9 copies giving "7 close". The file is read
    // after the block, when the recorder is gone.
    recorder.Close(9);
  }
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
  // Open doesn't create a missing parent folder; it fails and puts the path in the error.
  EXPECT_FALSE(recorder.Open("/nonexistent-dir/session.txt", &error));
  EXPECT_NE(error.find("/nonexistent-dir/session.txt"), std::string::npos) << error;
}

// The recording stands under its own name from the start, so a session that is killed leaves
// what it recorded; a link, a folder or a FIFO no one reads is refused by name and left alone.
TEST(SessionRecording, ARecordingIsInPlaceAtOnceAndNeverWritesThroughALink) {
  TempDir dir;
  const std::string path = dir.File("session.txt");
  {
    SessionRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(path, &error)) << error;
    recorder.Key(3, true, platform::kVkA);
    // Read while the recorder is still open, so the line must have reached the file by the time
    // Key returned and not wait for Close.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("1 down a\n"), std::string::npos) << text.str();
  }
  const std::string victim = dir.File("victim");
  // Known bytes at the link's target, so that a write through the link would show.
  std::ofstream(victim) << "mine";
  const struct {
    const char* what;
    // Each maker puts its obstacle at path and returns 0 on success, as the system calls do.
    int (*make)(const std::string& path, const std::string& victim);
    const char* message;
  } cases[] = {
      {"a link", [](const std::string& p, const std::string& v) { return symlink(v.c_str(), p.c_str()); },
       ": is a symbolic link"},
      {"a dangling link",
       [](const std::string& p, const std::string& v) { return symlink((v + ".none").c_str(), p.c_str()); },
       ": is a symbolic link"},
      {"a folder", [](const std::string& p, const std::string&) { return mkdir(p.c_str(), 0755); },
       ": is a directory"},
      {"a FIFO without a reader", [](const std::string& p, const std::string&) { return mkfifo(p.c_str(), 0600); },
       ": is a FIFO that no reader opened within 1 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Frees the name for the next obstacle: first the recording made above, then what the round
    // before left.
    std::remove(path.c_str());
    ASSERT_EQ(c.make(path, victim), 0);
    struct stat before {};
    // lstat looks at the link itself and not its target, so the inode compared below tells whether
    // the entry at this name was replaced.
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    SessionRecorder recorder;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(recorder.Open(path, &error));
    // Generous beside the 1 s the FIFO message speaks of, so a slow machine passes but a long wait
    // for a reader doesn't.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(error.find(path + c.message), std::string::npos) << error;
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    std::ifstream in(victim);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "mine");
    EXPECT_EQ(access((victim + ".none").c_str(), F_OK), -1) << "the dangling link's target was made";
    // Only the folder goes here; on a link or a FIFO rmdir fails and changes nothing.
    rmdir(path.c_str());
  }
}

}  // namespace
