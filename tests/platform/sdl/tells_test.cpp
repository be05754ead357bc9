// What the desktop tells the player. Records that cannot be kept are said, at start and when a
// save fails later, on stderr and in a message box; a saves folder open to others is made
// private, one of another user refused, and a link at the records file is never replaced. The
// settings file's faults are said in file order with their lines, and boxed once per file. Read-only and full file systems are mounted in a
// mount namespace of the test's own, where the system lets it (root in CI).
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assets/data_directory.h"
#include "assets/records.h"
#include "platform/host_interface.h"
#include "platform/sdl/player_files.h"
#include "platform/sdl/sdl_device.h"
#include "tests/platform/sdl/private_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::sdl::PlayerFiles;

// Mounts stay in this test's process: each test runs in a process of its own.
bool PrivateMounts() {
  static const bool ready =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return ready;
}

void Fill(const std::string& folder) {
  std::ofstream out(folder + "/filler", std::ios::binary);
  std::string block(4096, 'x');
  for (int i = 0; i < 64 && out; ++i)
    out << block;
}

// A user id no account has, for a case that must not run as root.
uid_t FreeUserId() {
  for (uid_t id = 64000; id < 65000; ++id) {
    if (getpwuid(id) == nullptr && getgrgid(id) == nullptr) return id;
  }
  return 0;
}

// Runs `check` in a child process as `id` (no groups), handing back what it writes to its pipe.
std::string AsUser(uid_t id, const std::function<std::string()>& check) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string said = "could not become the other user";
    if (setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0) {
      said = check();
    }
    const ssize_t written = write(pipeEnds[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

struct CheckCase {
  const char* name;
  enum Needs { Anyone, NotRoot, Root, Mounts } needs;
  std::function<void(const std::string& saves)> setUp;  // the folder exists, mode 0700, before
  const char* problem;                                  // a part of the problem said; "" for none
  bool refused;  // the player's files are kept nowhere from then on, or cannot be
};

// Each case twice: with a record file written to an unnamed file, and as on a file system
// without them, where the right to write and the room are asked for instead.
TEST(SavesCheck, ProblemsAreSaidAndTheFolderIsMadeSafe) {
  const std::string kRecords = "/KQhighscore.dat";
  const CheckCase cases[] = {
      {"a folder of the player's own", CheckCase::Anyone, [](const std::string&) {}, "", false},
      {"a file where the folder should be", CheckCase::Anyone,
       [](const std::string& saves) {
         fs::remove(saves);
         std::ofstream(saves) << "not a folder";
       },
       "is not a folder", true},
      {"a link at the records file", CheckCase::Anyone,
       [&](const std::string& saves) {
         fs::create_symlink("/elsewhere/records", saves + kRecords);
       },
       "is a symbolic link", true},
      {"a folder the player cannot write", CheckCase::NotRoot,
       [](const std::string& saves) { chmod(saves.c_str(), 0500); }, "Permission denied", false},
      {"a folder of another user", CheckCase::Root,
       [](const std::string& saves) { ASSERT_EQ(chown(saves.c_str(), 65534, 65534), 0); },
       "belongs to another user (uid 65534)", true},
      {"a read-only mount", CheckCase::Mounts,
       [](const std::string& saves) {
         ASSERT_EQ(mount(saves.c_str(), saves.c_str(), nullptr, MS_BIND, nullptr), 0);
         ASSERT_EQ(
             mount(nullptr, saves.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
       },
       "Read-only file system", false},
      {"a full disk", CheckCase::Mounts,
       [](const std::string& saves) {
         ASSERT_EQ(mount("tmpfs", saves.c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
         Fill(saves);
       },
       "No space left on device", false},
  };
  for (const bool unnamedFiles : {true, false}) {
    for (const CheckCase& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(unnamedFiles ? "with unnamed files" : "without unnamed files");
      if ((c.needs == CheckCase::Root && geteuid() != 0) ||
          (c.needs == CheckCase::Mounts && !PrivateMounts())) {
        std::printf("skipped here: %s\n", c.name);
        continue;
      }
      TempDir dir;
      const std::string saves = dir.File("razezade");
      ASSERT_EQ(mkdir(saves.c_str(), 0700), 0);
      // Root may write anywhere: a case for a player without that right is checked as a user
      // of no account, who owns the folders as a player owns theirs.
      const uid_t player = c.needs == CheckCase::NotRoot && geteuid() == 0 ? FreeUserId() : 0;
      if (player != 0) {
        for (const std::string& folder : {dir.Path(), saves}) {
          ASSERT_EQ(chown(folder.c_str(), player, player), 0) << folder;
        }
      }
      c.setUp(saves);
      PlayerFiles files(dir.File("bin/Graph"), dir.File("share/Graph"), saves);
      if (!unnamedFiles) files.CheckAsWithoutUnnamedFiles();
      std::string note;
      const std::string problem =
          player != 0 ? AsUser(player, [&] { return files.CheckSaves(&note); })
                      : files.CheckSaves(&note);
      if (c.problem[0] == 0) {
        EXPECT_EQ(problem, "");
      } else {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_NE(problem.find(saves), std::string::npos) << "the folder is not named: " << problem;
      }
      std::vector<std::string> records;
      for (const auto& part : fs::path(dir.File("bin/Graph/KQhighscore.dat"))) {
        if (part != "/") records.push_back(part.string());
      }
      std::string error;
      EXPECT_EQ(files.Place(&records, &error), !c.refused) << error;
      umount2(saves.c_str(), MNT_DETACH);
      chmod(saves.c_str(), 0700);  // so that the folder can go
    }
  }
}

// Any bit for the group or for others is too open: each is taken away, and said.
TEST(SavesCheck, AFolderOpenToOthersIsMadePrivate) {
  const struct {
    mode_t mode;
    const char* note;  // "" for none
  } cases[] = {
      {0777, "made %s private to you: mode 0700, it was 0777"},
      {0770, "made %s private to you: mode 0700, it was 0770"},
      {0750, "made %s private to you: mode 0700, it was 0750"},
      {0710, "made %s private to you: mode 0700, it was 0710"},
      {0707, "made %s private to you: mode 0700, it was 0707"},
      {0701, "made %s private to you: mode 0700, it was 0701"},
      {0700, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    TempDir dir;
    const std::string saves = dir.File("razezade");
    ASSERT_EQ(mkdir(saves.c_str(), 0700), 0);
    ASSERT_EQ(chmod(saves.c_str(), c.mode), 0);
    PlayerFiles files(dir.File("bin/Graph"), dir.File("share/Graph"), saves);
    std::string note;
    EXPECT_EQ(files.CheckSaves(&note), "");
    char said[256];
    std::snprintf(said, sizeof said, c.note, saves.c_str());
    EXPECT_EQ(note, said);
    struct stat info {};
    ASSERT_EQ(stat(saves.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
}

// The desktop device itself, on SDL's dummy video driver, its message boxes through the hook.
class DesktopTells : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateSession(dir_.Path());
    saves_ = dir_.File("data/razezade");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  void TearDown() override {
    platform::InstallDevice(nullptr);
    unsetenv("SDL_VIDEODRIVER");
  }
  void Start() {
    platform::sdl::DesktopOptions options;
    options.mute = true;
    device_ = std::make_unique<platform::sdl::SdlDevice>(options);
    device_->PlayerNotices().onMessageBox = [this](const std::string& text) { boxes_.push_back(text); };
    std::string error;
    ASSERT_TRUE(device_->Start(&error)) << error;
  }

  // The game's own save of a new best time, on the device.
  void SaveARecord() {
    platform::InstallDevice(device_.get());
    platform::ResetPlatform();
    ResolveDataDirectory();
    ResetRecords();
    RecordTable[0].bestSeconds = 5;
    SaveRecords();
  }

  TempDir dir_;
  std::string saves_;
  std::unique_ptr<platform::sdl::SdlDevice> device_;
  std::vector<std::string> boxes_;
};

TEST_F(DesktopTells, ALinkAtTheRecordsFileIsSaidAtStartAndLeftInPlace) {
  fs::create_directories(saves_);
  const std::string target = dir_.File("synced/KQhighscore.dat");
  fs::create_symlink(target, saves_ + "/KQhighscore.dat");
  Start();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("Your records cannot be saved.\n\n", 0), 0u) << boxes_[0];
  EXPECT_NE(boxes_[0].find("is a symbolic link"), std::string::npos) << boxes_[0];
  EXPECT_NE(boxes_[0].find("set XDG_DATA_HOME to a folder that is"), std::string::npos)
      << "no remedy: " << boxes_[0];

  SaveARecord();
  EXPECT_TRUE(fs::is_symlink(saves_ + "/KQhighscore.dat"));
  EXPECT_EQ(fs::read_symlink(saves_ + "/KQhighscore.dat"), target);
  EXPECT_EQ(boxes_.size(), 1u) << "said again: " << boxes_.back();
  platform::ResetPlatform();
}

TEST_F(DesktopTells, ASaveThatFailsLaterIsSaidOnceNamingTheFile) {
  Start();
  ASSERT_EQ(boxes_.size(), 0u) << boxes_[0];
  // Something takes the temporary file's name after the start: the save cannot write there.
  fs::create_directories(saves_ + "/KQhighscore.tmp");
  SaveARecord();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("A record was not saved.\n\n", 0), 0u) << boxes_[0];
  EXPECT_NE(boxes_[0].find("KQhighscore.tmp"), std::string::npos) << boxes_[0];
  SaveARecord();
  EXPECT_EQ(boxes_.size(), 1u) << "said twice";
  platform::ResetPlatform();
}

TEST_F(DesktopTells, SettingsFaultsComeInFileOrderAndTheirBoxOncePerFile) {
  const std::string settings = dir_.File("config/razezade/settings.txt");
  fs::create_directories(dir_.File("config/razezade"));
  setenv("XDG_STATE_HOME", dir_.File("state").c_str(), 1);
  const std::string lines =
      "# my keys\n"
      "key.up=W\n"
      "this is not a setting\n"
      "key.jump=Space\n"
      "\n"
      "key.a=Escape\n";
  std::ofstream(settings) << lines;
  testing::internal::CaptureStderr();
  Start();
  const std::string err = testing::internal::GetCapturedStderr();
  const size_t third = err.find(settings + ":3: 'this is not a setting' is not a setting");
  const size_t fourth = err.find(settings + ":4: 'key.jump=Space': no such action");
  const size_t sixth = err.find(settings + ":6: 'key.a=Escape': Escape is the desktop's own key");
  EXPECT_NE(third, std::string::npos) << err;
  EXPECT_TRUE(third < fourth && fourth < sixth && sixth != std::string::npos) << err;
  ASSERT_EQ(boxes_.size(), 1u) << err;
  EXPECT_EQ(boxes_[0].rfind("Some lines of your settings file are left out.\n\n", 0), 0u) << boxes_[0];
  const size_t boxed = boxes_[0].find("line 3: 'this is not a setting'");
  EXPECT_NE(boxed, std::string::npos) << boxes_[0];
  EXPECT_LT(boxed, boxes_[0].find("line 6: 'key.a=Escape'")) << boxes_[0];

  struct Run {
    const char* name;
    std::string file;
    size_t boxes;
  };
  const Run runs[] = {
      {"the same file again: no box", lines, 0},
      {"the file changed: the box again", lines + "key.b=Nowhere\n", 1},
      {"a file without faults: no box", "key.up=W\n", 0},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    std::ofstream(settings) << run.file;
    boxes_.clear();
    testing::internal::CaptureStderr();
    Start();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes_.size(), run.boxes) << said;
  }
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
