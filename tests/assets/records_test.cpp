// The data directory, path joining, the level table and the records file with its safe save.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/data_directory.h"
#include "assets/level_table.h"
#include "assets/records.h"
#include "platform/host_interface.h"
#include "tests/assets/asset_fixture.h"

namespace assets_test {
namespace {

using RecordsTest = AssetTest;

// Lays out one record per eight bytes, seconds at level * 8 and flips four bytes later. The
// parameters are plain function pointers, so a lambda passed here cannot capture. A smaller level
// count gives a file that stops early: 50 levels make 400 bytes.
Bytes RecordsImage(int32_t seconds(int), int32_t flips(int), int levels = 100) {
  Bytes image(static_cast<size_t>(levels) * 8);
  for (int level = 0; level < levels; ++level) {
    PutU32(image, level * 8, static_cast<uint32_t>(seconds(level)));
    PutU32(image, level * 8 + 4, static_cast<uint32_t>(flips(level)));
  }
  return image;
}

TEST_F(RecordsTest, DataDirectoryIsGraphBesideTheExecutable) {
  ResolveDataDirectory();
  EXPECT_EQ(std::u16string(DataDirectory), u"\\Program Files\\Puzzle\\Graph\\");
  ResetRecords();
  // One changed record and a save show that the resolved directory is the one the file really
  // lands in, mapped beneath the test's root.
  RecordTable[3].bestFlips = 12;
  SaveRecords();
  EXPECT_TRUE(std::filesystem::exists(root / "Program Files" / "Puzzle" / "Graph" / "KQhighscore.dat"));
  EXPECT_EQ(std::u16string(RecordsFileName), u"KQhighscore.dat");
}

TEST_F(RecordsTest, ModulePathsThatLeaveNoRoomAreRefused) {
  // 1 + 246 + 8 characters. Adding the six of "Graph\" gives 261, the longest result JoinPath
  // accepts; one more character in front makes 262 and is refused.
  const std::u16string dir255 = u"\\" + std::u16string(246, u'd') + u"\\Puzzle\\";  // 255 characters
  ASSERT_EQ(dir255.size(), 255u);
  const struct {
    const char* what;
    std::u16string module;
    std::u16string expected;
  } cases[] = {
      {"at the root", u"\\game.exe", u"\\Graph\\"},
      {"no backslash at all", u"game.exe", u""},
      {"an empty path", u"", u""},
      {"a directory of 255 characters just fits", dir255 + u"g", dir255 + u"Graph\\"},
      {"a directory of 256 characters does not", u"x" + dir255 + u"g", u""},
      {"a path of 259 characters", u"\\Puzzle\\" + std::u16string(251, u'n'), u"\\Puzzle\\Graph\\"},
      {"a path at the platform's limit", u"\\" + std::u16string(259, u'p'), u""},
      {"a path beyond the limit", u"\\" + std::u16string(400, u'p') + u"\\g.exe", u""},
      {"a long name in a short directory", u"\\Puzzle\\" + std::u16string(240, u'n'), u"\\Puzzle\\Graph\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stale content goes in first, so an expected empty string proves that a refusal clears the
    // directory instead of leaving the previous one in place.
    DataDirectory[0] = u'X';
    device->SetModulePath(c.module);
    ResolveDataDirectory();
    EXPECT_EQ(std::u16string(DataDirectory), c.expected);
  }
}

TEST_F(RecordsTest, JoinPathRefusesWhatDoesNotFit) {
  // The limit is on the sum, 261 characters, however it is split: 200 + 61 fits and 200 + 62 does
  // not, and either part may be empty.
  const struct {
    size_t first;
    size_t second;
    bool fits;
  } cases[] = {{0, 0, true}, {10, 5, true}, {200, 61, true}, {261, 0, true}, {0, 261, true},
               {200, 62, false}, {262, 0, false}, {300, 300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " + " + std::to_string(c.second));
    const std::u16string first(c.first, u'a');
    const std::u16string second(c.second, u'b');
    // The output buffer is followed by guards that must survive.
    std::vector<WCHAR> out(PathBufferSize + 64, u'#');
    EXPECT_EQ(JoinPath(first.c_str(), second.c_str(), out.data()), c.fits);
    // A refused join must leave an empty string, not the part that would have fitted.
    EXPECT_EQ(std::u16string(out.data()), c.fits ? first + second : u"");
    for (size_t i = PathBufferSize; i < out.size(); ++i) ASSERT_EQ(out[i], u'#') << i;
  }
}

TEST_F(RecordsTest, NothingIsOpenedWithoutADataDirectory) {
  // A module path without a backslash resolves to an empty directory, the state that load and save
  // have to recognise.
  device->SetModulePath(u"game.exe");
  ResolveDataDirectory();
  ASSERT_EQ(DataDirectory[0], 0);
  ResetRecords();
  // Counted after resolving, so the comparison covers the load and the save alone. An equal count
  // means they did not even attempt a file call.
  const int before = device->FileCallsMade();
  LoadRecords();
  SaveRecords();
  EXPECT_EQ(device->FileCallsMade(), before);
  EXPECT_EQ(RecordTable[0].bestSeconds, DefaultBest);
}

TEST_F(RecordsTest, FirstStartCreatesAnEmptyFileAndKeepsTheDefaults) {
  ResolveDataDirectory();
  ResetRecords();
  LoadRecords();
  EXPECT_TRUE(GraphFileExists("KQhighscore.dat"));
  // The load creates the file but writes no records into it; with zero bytes to read, the values
  // set by ResetRecords stand.
  EXPECT_EQ(ReadGraphFile("KQhighscore.dat").size(), 0u);
  for (const BestRecord& record : RecordTable) {
    EXPECT_EQ(record.bestSeconds, 999);
    EXPECT_EQ(record.bestFlips, 999);
  }
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
}

TEST_F(RecordsTest, ShortAndLongFilesOverlayTheDefaults) {
  ResolveDataDirectory();
  // 400 bytes: records 0 to 49 from the file, the rest keep their defaults.
  WriteGraphFile("KQhighscore.dat", RecordsImage([](int l) { return l + 1; }, [](int l) { return -l; }, 50));
  ResetRecords();
  LoadRecords();
  for (int level = 0; level < 100; ++level) {
    // Level 49 is the last from the file, with 50 and -49; level 50 is the first to keep 999.
    EXPECT_EQ(RecordTable[level].bestSeconds, level < 50 ? level + 1 : 999) << level;
    EXPECT_EQ(RecordTable[level].bestFlips, level < 50 ? -level : 999) << level;
  }
  // A record cut off after its first byte of flips keeps the default's upper bytes.
  Bytes cut = RecordsImage([](int) { return 0x01020304; }, [](int) { return 0; }, 1);
  // Four bytes of seconds and one of flips remain.
  cut.resize(5);
  cut[4] = 0x55;
  WriteGraphFile("KQhighscore.dat", cut);
  ResetRecords();
  LoadRecords();
  EXPECT_EQ(RecordTable[0].bestSeconds, 0x01020304);
  // 999 is 0x3E7, so replacing its low byte with 0x55 gives 0x355, or 853.
  EXPECT_EQ(RecordTable[0].bestFlips, (999 & ~0xFF) | 0x55);
  EXPECT_EQ(RecordTable[1].bestSeconds, 999);
  // A longer file gives only its first 800 bytes.
  Bytes longer = RecordsImage([](int l) { return 1000 + l; }, [](int l) { return 2000 + l; });
  // The 400 filler bytes lie past the table's 800 and must not reach it; the last flips value,
  // 2000 + 99, comes from bytes 796 to 799.
  longer.resize(1200, 0x77);
  WriteGraphFile("KQhighscore.dat", longer);
  ResetRecords();
  LoadRecords();
  EXPECT_EQ(RecordTable[0].bestSeconds, 1000);
  EXPECT_EQ(RecordTable[99].bestFlips, 2099);
}

TEST_F(RecordsTest, SavedFileIsTheTablesLittleEndianImage) {
  ResolveDataDirectory();
  ResetRecords();
  RecordTable[0] = {17, 42};
  RecordTable[50] = {-1, INT32_MIN};
  RecordTable[99] = {0x12345678, 3};
  SaveRecords();
  const Bytes file = ReadGraphFile("KQhighscore.dat");
  ASSERT_EQ(file.size(), 800u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{17, 0, 0, 0, 42, 0, 0, 0}));
  // Record 50 starts at 50 * 8 = 400. Its values test the sign: -1 is all 0xFF, and INT32_MIN has
  // only its top byte set, stored last.
  EXPECT_EQ(Bytes(file.begin() + 400, file.begin() + 408), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80}));
  EXPECT_EQ(Bytes(file.begin() + 792, file.end()), (Bytes{0x78, 0x56, 0x34, 0x12, 3, 0, 0, 0}));
  // Record 1 was never changed, so its default 999 (0x3E7) is written out like any other value.
  EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 12), (Bytes{0xE7, 0x03, 0, 0}));
  EXPECT_FALSE(GraphFileExists("KQhighscore.tmp"));

  // A copy is needed because the reset overwrites the table before the load brings it back.
  const std::vector<BestRecord> saved(std::begin(RecordTable), std::end(RecordTable));
  ResetRecords();
  LoadRecords();
  for (int level = 0; level < 100; ++level) {
    EXPECT_EQ(RecordTable[level].bestSeconds, saved[level].bestSeconds);
    EXPECT_EQ(RecordTable[level].bestFlips, saved[level].bestFlips);
  }
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
}

TEST_F(RecordsTest, AFailedSaveLeavesTheOldFileWholeAndNoTemporary) {
  ResolveDataDirectory();
  const Bytes oldFile = RecordsImage([](int l) { return 10 + l; }, [](int l) { return 20 + l; });
  ResetRecords();
  RecordTable[7] = {1, 2};
  // How many file calls a save that succeeds makes.
  WriteGraphFile("KQhighscore.dat", oldFile);
  const int start = device->FileCallsMade();
  SaveRecords();
  const int calls = device->FileCallsMade() - start;
  const Bytes newFile = ReadGraphFile("KQhighscore.dat");
  // If both images were equal, the checks below could not tell a kept file from a replaced one.
  ASSERT_NE(newFile, oldFile);
  ASSERT_GE(calls, 6);  // delete a leftover, open, write, flush, close, move
  const std::vector<std::string> log = device->FileCallLog();
  // The save's calls are the last entries of the log, which holds only while no other logged call
  // comes after it.
  const std::vector<std::string> saveCalls(log.end() - calls, log.end());

  // Whichever call fails, the records file is the old one, whole, and no temporary is left; only
  // a failed removal of a leftover that was not there lets the save go on.
  for (int n = 1; n <= calls; ++n) {
    const std::string failed = saveCalls[static_cast<size_t>(n - 1)];
    SCOPED_TRACE("file call " + std::to_string(n) + " of the save (" + failed + ") fails");
    // The old file is put back each round, since a round whose save went through has replaced it.
    WriteGraphFile("KQhighscore.dat", oldFile);
    device->FailFileCallAt(n);
    SaveRecords();
    device->FailFileCallAt(0);
    // Call numbers start at 1, so n == 1 is the removal of a leftover temporary. None exists here,
    // so its failure costs nothing and the new file is expected.
    EXPECT_EQ(ReadGraphFile("KQhighscore.dat"), n == 1 && failed == "delete" ? newFile : oldFile);
    EXPECT_FALSE(GraphFileExists("KQhighscore.tmp"));
    EXPECT_EQ(platform::OpenHandleCount(), 0u);
  }
  // The write and the move by name, as a crash in either would strike.
  for (const char* operation : {"write", "flush", "move"}) {
    SCOPED_TRACE(operation);
    WriteGraphFile("KQhighscore.dat", oldFile);
    device->FailFileOperation(operation);
    SaveRecords();
    device->FailFileCallAt(0);
    EXPECT_EQ(ReadGraphFile("KQhighscore.dat"), oldFile);
    EXPECT_FALSE(GraphFileExists("KQhighscore.tmp"));
  }
  // With nothing failing, the new table replaces the old one.
  SaveRecords();
  EXPECT_EQ(ReadGraphFile("KQhighscore.dat"), newFile);
}

TEST_F(RecordsTest, ALinkLeftAtTheTemporaryIsNeverWrittenThrough) {
  ResolveDataDirectory();
  // This path is a sibling of the root, not inside it, so the test removes it itself at the end.
  const std::filesystem::path outside = root.string() + "-victim";
  const std::filesystem::path victims[] = {root / "victim.txt", outside};  // in the root, beyond it
  for (const std::filesystem::path& victim : victims) {
    SCOPED_TRACE(victim.string());
    { std::ofstream(victim, std::ios::binary) << "the player's own file"; }
    // create_symlink fails if the name is already taken.
    std::filesystem::remove(GraphDir() / "KQhighscore.tmp");
    std::filesystem::create_symlink(victim, GraphDir() / "KQhighscore.tmp");
    ResetRecords();
    RecordTable[3] = {12, 34};
    SaveRecords();
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the player's own file");
    // Moving the link itself into place would leave the victim intact yet turn the records file
    // into a link, so that is checked separately.
    EXPECT_FALSE(std::filesystem::is_symlink(GraphDir() / "KQhighscore.dat"));
    const Bytes saved = ReadGraphFile("KQhighscore.dat");
    ASSERT_EQ(saved.size(), 800u);
    // Record 3 occupies bytes 24 to 31.
    EXPECT_EQ(Bytes(saved.begin() + 24, saved.begin() + 32), (Bytes{12, 0, 0, 0, 34, 0, 0, 0}));
    EXPECT_FALSE(GraphFileExists("KQhighscore.tmp"));
  }
  std::filesystem::remove(outside);
}

TEST_F(RecordsTest, SavingIntoAMissingDirectoryDoesNothing) {
  device->SetModulePath(u"\\Nowhere\\game.exe");
  ResolveDataDirectory();
  ResetRecords();
  SaveRecords();
  LoadRecords();
  // Neither the save nor the load may create the missing directory, and the failed load leaves the
  // defaults.
  EXPECT_FALSE(std::filesystem::exists(root / "Nowhere"));
  EXPECT_EQ(RecordTable[0].bestSeconds, 999);
}

TEST_F(RecordsTest, LevelTableIsReadFromThePack) {
  Bytes levels(6400);
  // The result is 1 exactly where i is a multiple of 3, giving 1, 0, 0, 1 and so on, so shifted
  // bytes would show.
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = (i * 7 % 3) == 0;
  PackImage pack;
  pack.Add("levels.dat", levels);
  WritePack(pack);
  OpenGraphPack();
  LoadLevelTable();
  EXPECT_EQ(Bytes(std::begin(LevelTable), std::end(LevelTable)), levels);
  EXPECT_EQ(LevelCellOffset(0, 0, 0), 0);
  EXPECT_EQ(LevelCellOffset(0, 1, 0), 100);
  // The level varies fastest: the first argument steps by 800, the second by 100 and the level by
  // 1. Here 800 + 0 + 1 = 801, and the last cell is 5600 + 700 + 99 = 6399.
  EXPECT_EQ(LevelCellOffset(1, 0, 1), 801);
  EXPECT_EQ(LevelCellOffset(7, 7, 99), 6399);
}

TEST_F(RecordsTest, AShortLevelTableLeavesTheRestOff) {
  PackImage pack;
  // This is the pack's only entry, so the data ends after 100 bytes and the read finds no
  // following entry to run into.
  pack.Add("levels.dat", Bytes(100, 1));
  WritePack(pack);
  OpenGraphPack();
  LoadLevelTable();
  for (int i = 0; i < 6400; ++i) ASSERT_EQ(LevelTable[i], i < 100 ? 1 : 0) << i;
}

}  // namespace
}  // namespace assets_test
