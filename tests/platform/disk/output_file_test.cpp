// The one writer of every output file: a replaced file keeps its permissions, a link is never
// written through or replaced (neither one there at Open nor one put there before Commit), the
// names of open descriptors write to those descriptors, and what is not committed leaves nothing
// behind but what was there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/disk/output_file.h"
#include "tests/support/temp_dir.h"

namespace {

using disk::OutputFile;
using disk::OutputStreams;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;  // chmod, so the umask plays no part
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length < 0 ? "(not a link)" : std::string(target, static_cast<size_t>(length));
}

std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

// The one name in the folder that was not there before: the writer's temporary.
std::string NewName(const TempDir& dir, const std::set<std::string>& before) {
  std::string found;
  for (const std::string& name : Names(dir))
    if (before.count(name) == 0) found = name;
  return found;
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionsAndANewOneGetsWhatItAsks) {
  const mode_t oldMask = umask(022);
  const struct {
    const char* what;
    mode_t existing;  // 0: no file there
    mode_t asked;
    mode_t expected;
  } cases[] = {
      {"a file only its owner and group may read", 0640, 0666, 0640},
      {"a file only its owner may read and write", 0600, 0644, 0600},
      {"an executable", 0755, 0666, 0755},
      {"a new file, less the umask", 0, 0666, 0644},
      {"a new private file", 0, 0600, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("out");
    if (c.existing != 0) Put(path, "old", c.existing);
    std::string why;
    ASSERT_TRUE(disk::ReplaceFile(path, std::string("new"), &why, c.asked)) << why;
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(ModeOf(path), c.expected);
    EXPECT_EQ(Names(dir), std::set<std::string>{"out"});
  }
  umask(oldMask);
}

// Each check alone: a link found at Open is refused there, and one put in place between Open and
// Commit is refused by Commit. Either way the link and what it points to stay as they were, and
// the temporary is gone.
TEST(OutputFile, ALinkIsNeitherWrittenThroughNorReplaced) {
  const struct {
    const char* what;
    bool linkBeforeOpen;  // else a link replaces the target between Open and Commit
    bool targetThere;     // a file "out" before the link
    bool linkDangles;
  } cases[] = {
      {"a link to a file, at Open", true, false, false},
      {"a dangling link, at Open", true, false, true},
      {"a link swapped in for the file before Commit", false, true, false},
      {"a link put where nothing was before Commit", false, false, false},
      {"a dangling link put there before Commit", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("out");
    Put(dir.File("victim"), "victim's", 0644);
    const std::string pointsTo = c.linkDangles ? "nowhere" : "victim";
    if (c.targetThere) Put(path, "old", 0644);
    const auto plantLink = [&] {
      ASSERT_EQ(symlink(pointsTo.c_str(), dir.File("link").c_str()), 0);
      ASSERT_EQ(rename(dir.File("link").c_str(), path.c_str()), 0);
    };
    if (c.linkBeforeOpen) plantLink();

    OutputFile out;
    std::string why;
    const bool opened = out.Open(path, OutputStreams::Allowed, &why);
    if (c.linkBeforeOpen) {
      EXPECT_FALSE(opened) << "a link at Open is refused at Open";
    } else {
      ASSERT_TRUE(opened) << why;
      ASSERT_TRUE(out.Write("new", 3, &why)) << why;
      plantLink();
      EXPECT_FALSE(out.Commit(&why)) << "the link put there meanwhile is not replaced";
    }
    EXPECT_EQ(why, path + ": is a symbolic link; links are neither written through nor replaced");
    EXPECT_EQ(LinkTarget(path), pointsTo);
    EXPECT_EQ(Contents(dir.File("victim")), "victim's");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    out.Discard();
    EXPECT_EQ(Names(dir), (std::set<std::string>{"out", "victim"}));
  }
}

// In a child whose descriptors 1, 2 and 5 are files of ours, each name of a descriptor writes to
// that descriptor and no other.
TEST(OutputFile, TheNamesOfOpenDescriptorsWriteToThoseDescriptors) {
  const struct {
    const char* path;
    int descriptor;
  } cases[] = {
      {"-", 1},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev/fd/2", 2},
      {"/dev/fd/5", 5},
      {"/proc/self/fd/5", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd : {1, 2, 5}) {
        const std::string name = dir.File("fd" + std::to_string(fd));
        const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || dup2(file, fd) < 0) _exit(10);
        close(file);
      }
      std::string why;
      const bool ok = disk::WriteOutput(c.path, "written", 7, &why);
      std::fflush(nullptr);
      _exit(ok ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {1, 2, 5}) {
      EXPECT_EQ(Contents(dir.File("fd" + std::to_string(fd))), fd == c.descriptor ? "written" : "")
          << "descriptor " << fd;
    }
  }
}

// What is not committed is taken back: our temporary goes, and nothing else does, not even a file
// that took the temporary's name meanwhile.
TEST(OutputFile, WhatIsNotCommittedRemovesOurTemporaryAndNothingElse) {
  const struct {
    const char* what;
    bool replaceTemporary;  // someone else's file under the temporary's name before the discard
    bool byDestructor;
  } cases[] = {
      {"discarded", false, false},
      {"dropped unfinished", false, true},
      {"discarded after its name was taken", true, false},
      {"dropped after its name was taken", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("out");
    Put(path, "old", 0644);
    Put(dir.File("out.tmp-other"), "someone's", 0644);
    const std::set<std::string> before = Names(dir);
    std::string temporary;
    {
      OutputFile out;
      std::string why;
      ASSERT_TRUE(out.Open(path, OutputStreams::Refused, &why)) << why;
      ASSERT_TRUE(out.Write("new", 3, &why)) << why;
      temporary = NewName(dir, before);
      ASSERT_FALSE(temporary.empty()) << "the temporary lies beside the target";
      EXPECT_EQ(temporary.rfind("out.tmp-", 0), 0u) << temporary;
      if (c.replaceTemporary) {
        ASSERT_EQ(unlink(dir.File(temporary).c_str()), 0);
        Put(dir.File(temporary), "taken", 0644);
      }
      if (!c.byDestructor) out.Discard();
    }
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Contents(dir.File("out.tmp-other")), "someone's");
    std::set<std::string> expected = before;
    if (c.replaceTemporary) {
      expected.insert(temporary);
      EXPECT_EQ(Contents(dir.File(temporary)), "taken");
    }
    EXPECT_EQ(Names(dir), expected);
  }
}

}  // namespace
