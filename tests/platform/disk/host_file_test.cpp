// Whole host files for host programs and tools: regular files within a limit, anything else
// refused at once with the file's name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/disk/host_file.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::HostRead;

// The limit is inclusive: with 10 allowed, the ten bytes of "ten" are read and the eleven of
// "eleven" are refused whole, not cut short. The FIFO has no writer and /dev/zero has no end, so a
// reader that opened and read them like plain files would hang here or never finish.
TEST(HostFile, RegularFilesWithinTheLimitAreReadAndTheRestRefused) {
  TempDir dir;
  std::ofstream(dir.File("ten")) << "0123456789";
  std::ofstream(dir.File("eleven")) << "0123456789A";
  std::ofstream(dir.File("empty"));
  mkdir(dir.File("folder").c_str(), 0755);
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.File("zero").c_str()), 0);
  ASSERT_EQ(symlink("ten", dir.File("link").c_str()), 0);
  const struct {
    const char* name;
    HostRead outcome;
    // The expected contents for Read and Missing; for Refused, the part of the error that follows
    // the full path.
    const char* bytesOrMessage;
  } cases[] = {
      {"ten", HostRead::Read, "0123456789"},
      {"link", HostRead::Read, "0123456789"},  // a link the caller named is the caller's choice
      {"empty", HostRead::Read, ""},
      {"missing", HostRead::Missing, ""},
      {"eleven", HostRead::Refused, ": larger than 10 bytes, too large for its kind of file"},
      {"folder", HostRead::Refused, ": is a directory, not a file"},
      {"fifo", HostRead::Refused, ": is a FIFO, not a file"},
      {"zero", HostRead::Refused, ": is a character device, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled beforehand so that a result left untouched shows up: the string must be emptied for
    // missing and refused files too.
    std::string bytes = "stale";
    std::string error;
    EXPECT_EQ(platform::ReadHostFile(dir.File(c.name), 10, &bytes, &error), c.outcome);
    if (c.outcome == HostRead::Refused) {
      EXPECT_EQ(error, dir.File(c.name) + c.bytesOrMessage);
      EXPECT_EQ(bytes, "");
    } else {
      EXPECT_EQ(bytes, c.bytesOrMessage);
    }
  }
}

}  // namespace
