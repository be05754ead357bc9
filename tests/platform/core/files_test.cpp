/*
 * Runs the Win32 style file calls against real files in a host directory that serves as the
 * device's root. A test prepares or inspects files by host path with Put and Get, and acts on them
 * by device path through Open, ReadAll and the calls themselves, so both sides of the mapping are
 * compared. Results come in two parts, the return value and GetLastError, and the error has to be
 * read before another platform call can replace it. The injection tests reach past the calls to
 * the fixture's device, which can make a chosen one fail.
 */
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "tests/platform/platform_fixture.h"

namespace {

class FilesTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    MakeRoot();
  }

  std::string HostFile(const std::string& name) { return root + "/" + name; }

  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // bytes are on disk before the next platform call. An existing file is overwritten. The parent
  // directory must already exist, because a failed open is not reported here.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(HostFile(name), std::ios::binary) << bytes;
  }

  // A missing file reads as an empty string, just like an empty one, so a test that cares about
  // the difference must also ask std::filesystem::exists.
  std::string Get(const std::string& name) {
    std::ifstream in(HostFile(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Passes a share mode of 0 and leaves the returned handle to the caller to close.
  HANDLE Open(const WCHAR* path, DWORD access, DWORD disposition) {
    return CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // Makes a single ReadFile from the current position and moves it forward. At most 64 bytes come
  // back, so test contents must stay shorter than that for the result to be the whole rest of the
  // file.
  std::string ReadAll(HANDLE file) {
    char buffer[64];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
    return std::string(buffer, got);
  }
};

// One starting state and what an open with the disposition must lead to. The error is compared on
// success too, because CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still report
// ERROR_ALREADY_EXISTS.
struct DispositionCase {
  DWORD disposition;
  bool existsBefore;
  bool opens;
  const char* contentAfter;  // null: no file afterwards
  DWORD lastError;
};

TEST_F(FilesTest, DispositionsCreateKeepOrTruncate) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, "", ERROR_SUCCESS},
      {CREATE_NEW, true, false, "old", 80},  // the file exists
      {CREATE_ALWAYS, false, true, "", ERROR_SUCCESS},
      {CREATE_ALWAYS, true, true, "", ERROR_ALREADY_EXISTS},
      {OPEN_EXISTING, false, false, nullptr, ERROR_FILE_NOT_FOUND},
      {OPEN_EXISTING, true, true, "old", ERROR_SUCCESS},
      {OPEN_ALWAYS, false, true, "", ERROR_SUCCESS},
      {OPEN_ALWAYS, true, true, "old", ERROR_ALREADY_EXISTS},
      {TRUNCATE_EXISTING, false, false, nullptr, ERROR_FILE_NOT_FOUND},
      {TRUNCATE_EXISTING, true, true, "", ERROR_SUCCESS},
  };
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << ", exists " << c.existsBefore);
    // The row before may have left a file behind. Removing a missing one is no error, so this also
    // works for the first row.
    std::filesystem::remove(HostFile("f.dat"));
    if (c.existsBefore) {
      Put("f.dat", "old");
    }
    HANDLE file = Open(u"\\f.dat", GENERIC_READ | GENERIC_WRITE, c.disposition);
    // A successful open has to reset the error as well: the second row leaves 80 behind, and the
    // third expects ERROR_SUCCESS with no SetLastError between them. The check comes before
    // CloseHandle, which could change the value.
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    EXPECT_EQ(std::filesystem::exists(HostFile("f.dat")), c.contentAfter != nullptr);
    if (c.contentAfter != nullptr) {
      EXPECT_EQ(Get("f.dat"), c.contentAfter);
    }
  }
  // Rows that fail to open must not leave an entry in the handle table either.
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
}

TEST_F(FilesTest, OpenFailuresSayWhy) {
  std::filesystem::create_directory(HostFile("Graph"));
  EXPECT_EQ(Open(u"\\Missing\\f.dat", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // CREATE_ALWAYS makes a missing file but not a missing directory, so the error is about the path
  // and not the file.
  EXPECT_EQ(Open(u"\\Missing\\f.dat", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open(u"\\Graph", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // An access of 0 is refused as a bad parameter, although the directory exists and OPEN_ALWAYS
  // could have made the file.
  EXPECT_EQ(Open(u"\\Graph\\f.dat", 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FilesTest, ReadsAtThePositionAndGivesNothingAtTheEnd) {
  Put("f.dat", "hello");
  HANDLE file = Open(u"\\f.dat", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char two[2];
  // Starts at a value the call cannot produce for a 2 byte read, so the check below fails if the
  // count is never written.
  DWORD got = 99;
  ASSERT_TRUE(ReadFile(file, two, 2, &got, nullptr));
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(ReadAll(file), "llo");
  EXPECT_EQ(ReadAll(file), "");  // the end: TRUE with 0 bytes

  EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_BEGIN), 1u);
  EXPECT_EQ(ReadAll(file), "ello");
  // A read-only handle does not write.
  DWORD put = 99;
  EXPECT_FALSE(WriteFile(file, "x", 1, &put, nullptr));
  // A refused write still sets the count, replacing the 99 with 0.
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));  // already closed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A file the device limits (a pack index that may have grown since the host looked at it) is read
// no further than the limit: a read across it stops there, a read from beyond it finds the end,
// as at the end of the file; other files read whole.
TEST_F(FilesTest, ReadsEndAtTheLimitTheDeviceSets) {
  // The path arrives split into its components, without the root or separators. A result of -1
  // means no limit, and 4 lets bytes 0 to 3 of the ten in the index be read.
  struct LimitingDevice : platform::HeadlessDevice {
    int64_t ReadLimit(const std::vector<std::string>& parts) override {
      return parts == std::vector<std::string>{"Graph", "index"} ? 4 : -1;
    }
  } limiting;
  // This device takes the place of the fixture's, so it needs the same root for HostFile and the
  // device paths to meet.
  limiting.SetRoot(root);
  platform::InstallDevice(&limiting);
  mkdir(HostFile("Graph").c_str(), 0755);
  Put("Graph/index", "0123456789");
  Put("other", "0123456789");
  HANDLE index = Open(u"\\Graph\\index", GENERIC_READ, OPEN_EXISTING);
  HANDLE other = Open(u"\\other", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(index, INVALID_HANDLE_VALUE);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  char three[3];
  DWORD got = 0;
  // Three of the four permitted bytes go here, so the next read, though it asks for 64, gets the
  // one byte left.
  ASSERT_TRUE(ReadFile(index, three, 3, &got, nullptr));
  EXPECT_EQ(std::string(three, got), "012");
  EXPECT_EQ(ReadAll(index), "3");
  EXPECT_EQ(ReadAll(index), "");
  // The limit bounds reads and not the position: 8 is past the limit but inside the ten byte file,
  // and the move succeeds while the read gives nothing.
  EXPECT_EQ(SetFilePointer(index, 8, nullptr, FILE_BEGIN), 8u);
  EXPECT_EQ(ReadAll(index), "");
  EXPECT_EQ(SetFilePointer(index, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_EQ(ReadAll(index), "23");
  EXPECT_EQ(ReadAll(other), "0123456789");
  EXPECT_TRUE(CloseHandle(index));
  EXPECT_TRUE(CloseHandle(other));
  // The platform was given a pointer to a local object, so the fixture's device goes back in
  // before that object is destroyed at the end of the test.
  platform::InstallDevice(device.get());
}

TEST_F(FilesTest, SeekBeforeTheStartFailsAndKeepsThePosition) {
  Put("f.dat", "abcdef");
  HANDLE file = Open(u"\\f.dat", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);

  // Each move aims one byte before the start of the six byte file: 3 - 4, 6 - 7 and 0 - 1 all give
  // -1. The first depends on the position still being 3.
  const std::pair<LONG, DWORD> negatives[] = {{-4, FILE_CURRENT}, {-7, FILE_END}, {-1, FILE_BEGIN}};
  for (auto [distance, method] : negatives) {
    // Cleared so that the error seen below comes from this move and not from the round before.
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(file, distance, nullptr, method), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  }
  EXPECT_EQ(ReadAll(file), "def");

  // Beyond the end is allowed; reading there gives nothing.
  EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_END), 10u);
  EXPECT_EQ(ReadAll(file), "");
  // The position beyond the end was really kept: 10 - 8 gives 2.
  EXPECT_EQ(SetFilePointer(file, -8, nullptr, FILE_CURRENT), 2u);
  EXPECT_EQ(ReadAll(file), "cdef");
  // With a pointer for the high half, the distance is 64 bits wide and the high half of the new
  // position is written back through it.
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(file, 1, &high, FILE_BEGIN), 1u);
  EXPECT_EQ(high, 0);

  // 64-bit moves (low, high) whose target lies past the largest position or before the start.
  struct Far {
    uint32_t low;
    uint32_t high;
    DWORD method;
    DWORD error;
  };
  // The sums must not wrap around. The largest position is 2^63 - 1, so the second row, starting
  // from position 1, misses it by one. In the last row the two halves together are the 64-bit
  // value -7, which lands on -1.
  const Far far[] = {
      {0xFFFFFFFFu, 0x7FFFFFFFu, FILE_END, ERROR_INVALID_PARAMETER},      // 6 + (2^63 - 1)
      {0xFFFFFFFFu, 0x7FFFFFFFu, FILE_CURRENT, ERROR_INVALID_PARAMETER},  // 1 + (2^63 - 1)
      {0xFFFFFFFBu, 0x7FFFFFFFu, FILE_END, ERROR_INVALID_PARAMETER},      // 6 + (2^63 - 5)
      {0x00000000u, 0x80000000u, FILE_END, ERROR_NEGATIVE_SEEK},          // 6 - 2^63
      {0xFFFFFFF9u, 0xFFFFFFFFu, FILE_END, ERROR_NEGATIVE_SEEK},          // 6 - 7
  };
  for (const Far& row : far) {
    // A fresh copy for every row, because the call takes a pointer it can write to.
    LONG moveHigh = static_cast<LONG>(row.high);
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(file, static_cast<LONG>(row.low), &moveHigh, row.method),
              INVALID_SET_FILE_POINTER)
        << std::hex << row.high << ":" << row.low << " from " << row.method;
    EXPECT_EQ(GetLastError(), row.error) << std::hex << row.high << ":" << row.low;
  }
  EXPECT_EQ(ReadAll(file), "bcdef") << "a failed move keeps the position";
  high = 1;
  // The return value is the low half alone, and the 1 in high stands for the 2^32.
  EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u) << "2^32 + 2 is a position";
  EXPECT_EQ(high, 1);
  EXPECT_EQ(ReadAll(file), "");
  CloseHandle(file);
}

TEST_F(FilesTest, WritesFlushAndMoveReplacingAtomically) {
  HANDLE file = Open(u"\\new.tmp", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(file, "fresh", 5, &put, nullptr));
  EXPECT_EQ(put, 5u);
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));

  Put("records.dat", "stale");
  // The refused move must leave the source in place, since the next line moves the same file.
  EXPECT_FALSE(MoveFileExW(u"\\new.tmp", u"\\records.dat", 0));  // no replacing without the flag
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExW(u"\\new.tmp", u"\\records.dat", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get("records.dat"), "fresh");
  EXPECT_FALSE(std::filesystem::exists(HostFile("new.tmp")));
  // The source went away with the first move, so the error is about the source. The target must
  // survive this failure, or the delete below would not succeed.
  EXPECT_FALSE(MoveFileExW(u"\\new.tmp", u"\\records.dat", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(DeleteFileW(u"\\records.dat"));
  EXPECT_FALSE(DeleteFileW(u"\\records.dat"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, InjectedFailuresFailTheChosenCall) {
  HANDLE file = Open(u"\\save.dat", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  device->FailFileOperation("write");
  DWORD put = 99;
  EXPECT_FALSE(WriteFile(file, "lost", 4, &put, nullptr));
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  // The failed write left nothing in the file and did not move the position, so the content is
  // "kept" alone.
  EXPECT_TRUE(WriteFile(file, "kept", 4, &put, nullptr));  // only that one call fails
  CloseHandle(file);
  EXPECT_EQ(Get("save.dat"), "kept");

  // Counting every file call: open, read, close; the second one fails.
  int before = device->FileCallsMade();
  // Counting starts afresh here, whatever calls came before: the open is 1 and the read is 2.
  device->FailFileCallAt(2);
  file = Open(u"\\save.dat", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[4];
  DWORD got = 99;
  EXPECT_FALSE(ReadFile(file, buffer, 4, &got, nullptr));
  EXPECT_EQ(got, 0u);
  // The failed read did not advance, so the retry starts at byte 0.
  EXPECT_EQ(ReadAll(file), "kept");
  EXPECT_TRUE(CloseHandle(file));
  // The failing call counts too: open, failed read, second read and close make 4.
  EXPECT_EQ(device->FileCallsMade() - before, 4);
  const std::vector<std::string> tail(device->FileCallLog().end() - 4, device->FileCallLog().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"open", "read", "read", "close"}));

  device->FailFileOperation("move");
  EXPECT_FALSE(MoveFileExW(u"\\save.dat", u"\\moved.dat", MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(std::filesystem::exists(HostFile("save.dat")));
}

TEST_F(FilesTest, PathsStayUnderTheRoot) {
  std::filesystem::create_directories(HostFile("inner"));
  // The root moves one level down, so a path that climbs out would land in the test's own
  // directory, where the check after the loop can find it.
  device->SetRoot(HostFile("inner"));
  // The second path steps into a and then up twice, ending one level above the root. The last one
  // shows that forward slashes separate components as well.
  const WCHAR* escapes[] = {u"\\..\\escape.dat", u"\\a\\..\\..\\escape.dat", u"..\\escape.dat",
                            u"\\a/../../escape.dat"};
  for (const WCHAR* path : escapes) {
    SCOPED_TRACE(platform::ToUtf8(path));
    EXPECT_EQ(Open(path, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(platform::HostPathFor(path), "");
    EXPECT_FALSE(DeleteFileW(path));
  }
  EXPECT_FALSE(std::filesystem::exists(HostFile("escape.dat")));
  // The length is given because a plain literal would end at the zero character. A path with a
  // zero inside has no host path.
  EXPECT_EQ(platform::HostPathFor(std::u16string(u"\\a\0b", 4)), "");

  // None of these directories exist, so the mapping works on the text of the path alone.
  EXPECT_EQ(platform::HostPathFor(u"\\Program Files\\Puzzle\\game.exe"),
            HostFile("inner/Program Files/Puzzle/game.exe"));
  EXPECT_EQ(platform::HostPathFor(u"\\"), HostFile("inner"));
  EXPECT_EQ(platform::DevicePathFor(HostFile("inner/Graph/./vornsel.idx")), u"\\Graph\\vornsel.idx");
  EXPECT_EQ(platform::DevicePathFor(HostFile("inner")), u"\\");
  // The name begins with the same letters as the root but is another directory, so comparing plain
  // string prefixes would be wrong.
  EXPECT_EQ(platform::DevicePathFor(HostFile("innerless/x")), u"");
  EXPECT_EQ(platform::DevicePathFor(HostFile("inner/../x")), u"");

  device->SetRoot("");  // the host's "/"
  EXPECT_EQ(platform::HostPathFor(u"\\tmp\\x.dat"), "/tmp/x.dat");
  EXPECT_EQ(platform::DevicePathFor("/tmp/x.dat"), u"\\tmp\\x.dat");
}

TEST_F(FilesTest, WideNamesBecomeUtf8OnTheHost) {
  HANDLE file = Open(u"\\Spiel\u00e4 \U0001F600.dat", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  // The letter takes two bytes in UTF-8. The emoji is a surrogate pair in the wide name and must
  // become one four byte sequence, not two of three bytes.
  EXPECT_TRUE(std::filesystem::exists(HostFile("Spiel\xc3\xa4 \xf0\x9f\x98\x80.dat")));
  // In the broken input below, C3 announces a second byte but a parenthesis follows, so C3 alone
  // is replaced and the parenthesis is kept.
  EXPECT_EQ(platform::FromUtf8("\xc3\xa4\xf0\x9f\x98\x80"), u"\u00e4\U0001F600");
  // Broken input never vanishes silently: each bad byte becomes U+FFFD.
  EXPECT_EQ(platform::FromUtf8("a\xc3(\xff"), u"a\uFFFD(\uFFFD");
  // Half a surrogate pair has no UTF-8 form and becomes U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(platform::ToUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
}

TEST_F(FilesTest, ResetClosesOpenFiles) {
  ASSERT_NE(Open(u"\\a.dat", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // The file is still open for writing with share mode 0, and a second open succeeds all the same.
  ASSERT_NE(Open(u"\\a.dat", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::OpenHandleCount(), 2u);
  platform::ResetPlatform();
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
}

TEST_F(FilesTest, ModulePathIsCutToFitAndTerminated) {
  device->SetModulePath(u"\\Program Files\\Puzzle\\game.exe");
  WCHAR buffer[MAX_PATH];
  // On a fit the result is the length without the terminator, here 30.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 30u);
  EXPECT_EQ(std::u16string(buffer), u"\\Program Files\\Puzzle\\game.exe");

  WCHAR small[8];
  SetLastError(0);
  // On a cut the result is the buffer size: seven characters and the terminator fill the 8 places.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), u"\\Progra");
  // Exactly the length: no room for the terminator either.
  WCHAR exact[30];
  // The same 30 as for the full path above, but the last character gave way to the terminator. The
  // return value alone does not tell the two apart; comparing it with the buffer size does.
  EXPECT_EQ(GetModuleFileNameW(nullptr, exact, 30), 30u);
  EXPECT_EQ(exact[29], 0);
}

}  // namespace
