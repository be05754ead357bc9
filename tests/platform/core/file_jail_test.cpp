// The device's file system is a jail of plain files: links lead nowhere outside the root, a file
// being created or replaced is never reached through a link, only regular files open, and reads
// of an index record by record do not cost a host call each.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/core/file_jail.h"
#include "tests/platform/platform_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs body in a child that the alarm ends after a few seconds: a call that blocks or spins
// fails the case instead of hanging the suite.
bool FinishesInChild(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every case runs twice: with the kernel resolving beneath the root, and walking the components
// ourselves as on a kernel without openat2.
class FileJailTest : public PlatformTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    platform::core::WalkComponentsOnly(GetParam());
    MakeRoot();
    outside = root + "-outside";
    fs::create_directories(outside);
    fs::create_directories(root + "/jail/Graph");
    device->SetRoot(root + "/jail");
  }
  void TearDown() override {
    platform::core::WalkComponentsOnly(false);
    platform::core::BeforeFinalOpen(nullptr);
    fs::remove_all(outside);
    PlatformTest::TearDown();
  }

  std::string Jail(const std::string& name) { return root + "/jail/" + name; }

  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The file's content through the device, or "<none>" when it does not open.
  static std::string ReadThrough(const WCHAR* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return "<none>";
    }
    char buffer[64];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
  }

  static bool WriteThrough(const WCHAR* path, DWORD disposition) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return false;
    }
    DWORD put = 0;
    WriteFile(file, "NEW", 3, &put, nullptr);
    CloseHandle(file);
    return true;
  }

  std::string outside;
};

TEST_P(FileJailTest, LinksInsideTheRootWorkAndLinksOutOfItLeadNowhere) {
  Put(outside + "/secret.dat", "secret");
  Put(Jail("Graph/inside.dat"), "inside");
  fs::create_directories(Jail("store/Graph"));
  Put(Jail("store/Graph/stored.dat"), "stored");
  fs::create_directory_symlink("store/Graph", Jail("Linked"));           // relative, inside
  fs::create_directory_symlink(Jail("store/Graph"), Jail("Absolute"));   // absolute, inside
  fs::create_symlink("inside.dat", Jail("Graph/alias.dat"));             // a file, inside
  fs::create_directory_symlink("../store", Jail("Graph/up"));            // climbs, stays inside
  Put(root + "/secret.dat", "secret");  // beside the jail, not in it
  fs::create_symlink("../../secret.dat", Jail("Graph/out1.dat"));
  fs::create_symlink(outside + "/secret.dat", Jail("Graph/out2.dat"));   // absolute, outside
  fs::create_directory_symlink(outside, Jail("Away"));                   // a folder outside
  fs::create_symlink("loop", Jail("Graph/loop"));
  fs::create_symlink("../../../" + fs::path(outside).filename().string() + "/secret.dat",
                     Jail("Graph/out3.dat"));
  // A sibling whose name begins with the jail's: <jail>x is outside, whatever <jail>/x holds.
  fs::create_directories(root + "/jailx");
  Put(root + "/jailx/secret.dat", "secret");
  fs::create_directories(Jail("x"));
  Put(Jail("x/secret.dat"), "the jail's own x");
  fs::create_symlink(root + "/jailx/secret.dat", Jail("Graph/sibling.dat"));
  fs::create_directory_symlink(root + "/jailx", Jail("Sibling"));
  // Chains of 40 links (the kernel's limit, and ours) and of 41.
  for (int length : {40, 41}) {
    const std::string chain = "chain" + std::to_string(length) + "_";
    for (int link = 1; link <= length; ++link) {
      const std::string next = link == length ? "inside.dat" : chain + std::to_string(link + 1);
      fs::create_symlink(next, Jail("Graph/" + chain + std::to_string(link)));
    }
  }

  const struct {
    const WCHAR* path;
    const char* content;
  } cases[] = {
      {u"\\Graph\\inside.dat", "inside"},
      {u"\\Linked\\stored.dat", "stored"},
      {u"\\Absolute\\stored.dat", "stored"},
      {u"\\Graph\\alias.dat", "inside"},
      {u"\\Graph\\up\\Graph\\stored.dat", "stored"},
      {u"\\Graph\\out1.dat", "<none>"},
      {u"\\Graph\\out2.dat", "<none>"},
      {u"\\Graph\\out3.dat", "<none>"},
      {u"\\Away\\secret.dat", "<none>"},
      {u"\\Graph\\loop", "<none>"},
      {u"\\Graph\\sibling.dat", "<none>"},
      {u"\\Sibling\\secret.dat", "<none>"},
      {u"\\Graph\\chain40_1", "inside"},
      {u"\\Graph\\chain41_1", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.path));
    EXPECT_EQ(ReadThrough(c.path), c.content);
  }
  // Nothing outside is written, created or removed through a link either.
  EXPECT_FALSE(WriteThrough(u"\\Away\\made.dat", CREATE_NEW));
  EXPECT_FALSE(WriteThrough(u"\\Graph\\out3.dat", OPEN_EXISTING));
  EXPECT_FALSE(DeleteFileW(u"\\Away\\secret.dat"));
  EXPECT_FALSE(MoveFileExW(u"\\Graph\\inside.dat", u"\\Away\\moved.dat", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get(outside + "/secret.dat"), "secret");
  EXPECT_FALSE(fs::exists(outside + "/made.dat"));
  EXPECT_FALSE(fs::exists(outside + "/moved.dat"));
  // Writing through a folder link that stays inside works as through the folder itself.
  EXPECT_TRUE(WriteThrough(u"\\Linked\\new.dat", CREATE_NEW));
  EXPECT_EQ(Get(Jail("store/Graph/new.dat")), "NEW");
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
}

TEST_P(FileJailTest, AFileBeingCreatedOrReplacedIsNeverReachedThroughALink) {
  for (DWORD disposition : {CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
    SCOPED_TRACE(disposition);
    Put(outside + "/victim.dat", "victim");
    Put(Jail("Graph/target.dat"), "target");
    fs::remove(Jail("Graph/out.lnk"));
    fs::remove(Jail("Graph/in.lnk"));
    fs::remove(Jail("Graph/dangling.lnk"));
    fs::create_symlink(outside + "/victim.dat", Jail("Graph/out.lnk"));
    fs::create_symlink("target.dat", Jail("Graph/in.lnk"));
    fs::create_symlink(outside + "/created.dat", Jail("Graph/dangling.lnk"));
    EXPECT_FALSE(WriteThrough(u"\\Graph\\out.lnk", disposition));
    EXPECT_FALSE(WriteThrough(u"\\Graph\\in.lnk", disposition));
    EXPECT_FALSE(WriteThrough(u"\\Graph\\dangling.lnk", disposition));
    EXPECT_EQ(Get(outside + "/victim.dat"), "victim");
    EXPECT_EQ(Get(Jail("Graph/target.dat")), "target");
    EXPECT_FALSE(fs::exists(outside + "/created.dat"));
  }
  // A link is deleted or replaced itself; what it points at stays.
  EXPECT_TRUE(DeleteFileW(u"\\Graph\\out.lnk"));
  EXPECT_FALSE(fs::is_symlink(Jail("Graph/out.lnk")));
  Put(Jail("Graph/fresh.tmp"), "fresh");
  EXPECT_TRUE(MoveFileExW(u"\\Graph\\fresh.tmp", u"\\Graph\\in.lnk", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs::is_symlink(Jail("Graph/in.lnk")));
  EXPECT_EQ(Get(Jail("Graph/in.lnk")), "fresh");
  EXPECT_EQ(Get(Jail("Graph/target.dat")), "target");
  EXPECT_EQ(Get(outside + "/victim.dat"), "victim");
}

TEST_P(FileJailTest, OnlyRegularFilesOpenAndNothingWaits) {
  ASSERT_EQ(mkfifo(Jail("Graph/fifo").c_str(), 0644), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Jail("Graph/socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("/dev/zero", Jail("Graph/zero"));  // outside anyway: also refused as a link
  const WCHAR* names[] = {u"\\Graph\\fifo", u"\\Graph\\socket", u"\\Graph", u"\\"};
  for (const WCHAR* name : names) {
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
      for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
        SCOPED_TRACE(platform::ToUtf8(name) + " disposition " + std::to_string(disposition));
        if (disposition == TRUNCATE_EXISTING && access == GENERIC_READ) continue;
        EXPECT_TRUE(FinishesInChild([&] {
          return CreateFileW(name, access, 0, nullptr, disposition, 0, nullptr) == INVALID_HANDLE_VALUE;
        }));
      }
    }
  }
  close(listener);
  EXPECT_TRUE(fs::is_fifo(Jail("Graph/fifo")));
  // The device's own /dev/zero, with the root at the host's "/": a device, not a file.
  device->SetRoot("");
  EXPECT_TRUE(FinishesInChild([] {
    return CreateFileW(u"\\dev\\zero", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
           INVALID_HANDLE_VALUE;
  }));
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, FileJailTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ComponentWalk" : "Kernel";
                         });

// The kernel opens in one step; our walk checks the last component and then opens it, and a
// process may put a link there in between. The final open follows no link, so nothing outside
// is read or written through it.
using FileJailRaceTest = FileJailTest;

TEST_P(FileJailRaceTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  const struct {
    const char* what;
    DWORD access;
    DWORD disposition;
  } cases[] = {
      {"read", GENERIC_READ, OPEN_EXISTING},
      {"write", GENERIC_WRITE, OPEN_EXISTING},
      {"open always", GENERIC_WRITE, OPEN_ALWAYS},
      {"create always", GENERIC_WRITE, CREATE_ALWAYS},
      {"truncate", GENERIC_WRITE, TRUNCATE_EXISTING},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(outside + "/victim.dat", "victim");
    Put(Jail("Graph/target.dat"), "target");
    fs::create_symlink(outside + "/victim.dat", Jail("Graph/swap.lnk"));
    int swaps = 0;
    platform::core::BeforeFinalOpen([&](int, const std::string& name) {
      if (name != "target.dat" || swaps++ > 0) return;
      fs::rename(Jail("Graph/swap.lnk"), Jail("Graph/target.dat"));
    });
    HANDLE file = CreateFileW(u"\\Graph\\target.dat", c.access, 0, nullptr, c.disposition, 0,
                              nullptr);
    platform::core::BeforeFinalOpen(nullptr);
    EXPECT_EQ(swaps, 1) << "the hook ran between the check and the open";
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
      char buffer[16];
      DWORD got = 0;
      ReadFile(file, buffer, sizeof buffer, &got, nullptr);
      WriteFile(file, "NEW", 3, &got, nullptr);
      CloseHandle(file);
    }
    EXPECT_EQ(Get(outside + "/victim.dat"), "victim");
    EXPECT_TRUE(fs::is_symlink(Jail("Graph/target.dat")));
    fs::remove(Jail("Graph/target.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(Walk, FileJailRaceTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) { return "ComponentWalk"; });

class FileBufferTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    MakeRoot();
  }
};

// The host's count of read calls made by this process so far.
long HostReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

TEST_F(FileBufferTest, RecordByRecordReadsCostFewHostCalls) {
  // 1 MiB of 28-byte records, read one at a time, then rewound and read again.
  const size_t size = 1 << 20;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 / 7);
  std::ofstream(root + "/index.idx", std::ios::binary) << bytes;
  HANDLE file = CreateFileW(u"\\index.idx", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  if (HostReadCalls() < 0) GTEST_SKIP() << "no /proc/self/io to count host reads";
  const long before = HostReadCalls();
  std::string seen;
  for (int pass = 0; pass < 2; ++pass) {
    seen.clear();
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    char record[28];
    DWORD got = 0;
    while (ReadFile(file, record, sizeof record, &got, nullptr) && got > 0) seen.append(record, got);
    EXPECT_EQ(seen, bytes);
  }
  const long calls = HostReadCalls() - before;
  EXPECT_LT(calls, 100) << "records read: " << 2 * size / 28;
  CloseHandle(file);
}

TEST_F(FileBufferTest, BufferedReadsWritesAndMovesAgreeOnThePosition) {
  std::ofstream(root + "/f.dat", std::ios::binary) << "0123456789";
  HANDLE file = CreateFileW(u"\\f.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  auto read = [&](DWORD count) {
    char buffer[16];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, buffer, count, &got, nullptr));
    return std::string(buffer, got);
  };
  EXPECT_EQ(read(3), "012");
  DWORD put = 0;
  EXPECT_TRUE(WriteFile(file, "ab", 2, &put, nullptr));  // lands after what was read
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(read(2), "56");
  EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_CURRENT), 3u);
  EXPECT_EQ(read(3), "ab5");
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(read(16), "012ab56789");
  EXPECT_TRUE(WriteFile(file, "XY", 2, &put, nullptr));  // at the end
  EXPECT_EQ(SetFilePointer(file, -3, nullptr, FILE_END), 9u);
  EXPECT_EQ(read(16), "9XY");
  CloseHandle(file);
}

TEST_F(FileBufferTest, TheHeadlessRecordOfFileCallsIsBounded) {
  const size_t kept = platform::HeadlessDevice::kFileLogKept;
  std::ofstream(root + "/f.dat", std::ios::binary) << "x";
  HANDLE file = CreateFileW(u"\\f.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const int before = device->FileCallsMade();
  char byte = 0;
  DWORD got = 0;
  for (size_t i = 0; i < 5 * kept; ++i) ReadFile(file, &byte, 1, &got, nullptr);
  CloseHandle(file);
  EXPECT_EQ(device->FileCallsMade() - before, static_cast<int>(5 * kept + 1));
  const std::vector<std::string>& log = device->FileCallLog();
  EXPECT_GE(log.size(), kept);
  EXPECT_LE(log.size(), 2 * kept);
  EXPECT_EQ(log.back(), "close");
  EXPECT_EQ(log[log.size() - 2], "read");
}

}  // namespace
