// The output writer's temporaries: private until written, given the target's mode only then, and
// removed by a later write of the same name once the process that made them is gone, never
// while it lives and never anything else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/disk/output_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::set<std::string> NamesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

// Whether a process of another user (nobody) can open the file for reading; only root can be
// another user here, so elsewhere it answers from the mode bits alone.
bool AnotherUserCanRead(const std::string& path) {
  if (geteuid() != 0) return (ModeOf(path) & 0044) != 0;
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = open(path.c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OutputTemporary, IsPrivateWhileWrittenAndHasItsModeOnlyOnceComplete) {
  const mode_t mask = umask(022);
  const struct {
    const char* what;
    mode_t existing;  // 0: no file there before
    mode_t asked;
    mode_t final;
  } cases[] = {
      {"a new file, as asked less the umask", 0, 0666, 0644},
      {"a new file asked private", 0, 0600, 0600},
      {"a replaced file keeps its mode", 0640, 0666, 0640},
      {"a replaced file open to all stays so", 0664, 0600, 0664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // A folder anyone may enter, as /tmp or a home folder often is.
    chmod(dir.Path().c_str(), 0755);
    const std::string target = dir.File("out.txt");
    if (c.existing != 0) {
      std::ofstream(target) << "old";
      chmod(target.c_str(), c.existing);
    }
    disk::OutputFile out;
    std::string why;
    ASSERT_TRUE(out.Open(target, disk::OutputStreams::Refused, &why, c.asked)) << why;
    ASSERT_TRUE(out.Write("private bytes", 13, &why)) << why;
    std::fflush(out.Stream());
    const std::string temporary = dir.File(out.TemporaryName());
    ASSERT_FALSE(out.TemporaryName().empty());
    EXPECT_EQ(ModeOf(temporary), 0600u);
    EXPECT_FALSE(AnotherUserCanRead(temporary));
    ASSERT_TRUE(out.Commit(&why)) << why;
    EXPECT_EQ(ModeOf(target), c.final);
  }
  umask(mask);
}

// A process that holds a temporary as a live writer does, until told to let go.
class LiveWriter {
 public:
  explicit LiveWriter(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(release_[1]);
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      flock(fd, LOCK_EX);
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      if (read(release_[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char byte = 0;
    ready_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~LiveWriter() {
    close(release_[1]);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  bool Ready() const { return ready_; }

 private:
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool ready_ = false;
};

TEST(OutputTemporary, ALaterWriteRemovesOnlyTheTemporariesWhoseWriterIsGone) {
  TempDir dir;
  std::ofstream(dir.File("out.txt.tmp-Abc123")) << "a killed run's";
  std::ofstream(dir.File("out.txt.tmp-Zzz999")) << "another killed run's";
  std::ofstream(dir.File("out.txt.tmp-abc")) << "not a name we make";
  std::ofstream(dir.File("other.txt.tmp-Abc123")) << "another output's";
  std::ofstream(dir.File("out.txt.old-Abc123")) << "a copy, not a temporary";
  ASSERT_EQ(symlink("out.txt.tmp-Abc123", dir.File("out.txt.tmp-Link00").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("out.txt.tmp-Fold00").c_str(), 0700), 0);
  LiveWriter live(dir.File("out.txt.tmp-Live00"));
  ASSERT_TRUE(live.Ready());

  std::string why;
  ASSERT_TRUE(disk::ReplaceFile(dir.File("out.txt"), "new", &why)) << why;
  const std::set<std::string> expected = {
      "out.txt",           "out.txt.tmp-abc",    "other.txt.tmp-Abc123", "out.txt.old-Abc123",
      "out.txt.tmp-Link00", "out.txt.tmp-Fold00", "out.txt.tmp-Live00"};
  EXPECT_EQ(NamesIn(dir), expected);
}

TEST(OutputTemporary, ATemporaryIsHeldUntilItIsInPlace) {
  TempDir dir;
  disk::OutputFile first;
  std::string why;
  ASSERT_TRUE(first.Open(dir.File("out.txt"), disk::OutputStreams::Refused, &why)) << why;
  ASSERT_TRUE(first.Write("first", 5, &why));
  ASSERT_TRUE(first.Finish(&why)) << why;  // closed, but not in place yet
  const std::string held = first.TemporaryName();
  // Another writer of the same name meanwhile finds it held, and leaves it.
  ASSERT_TRUE(disk::ReplaceFile(dir.File("out.txt"), "second", &why)) << why;
  EXPECT_TRUE(fs::exists(dir.File(held)));
  ASSERT_TRUE(first.Rename(&why)) << why;
  std::ifstream in(dir.File("out.txt"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "first");
}

}  // namespace
