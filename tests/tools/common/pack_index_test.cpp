// The tools' own walk of a pack index: every record, where entries end, faults named.
#include "tools/common/pack_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/test_files.h"

namespace rz::tools {
namespace {

using rz::testing::PackRecordBytes;
using rz::testing::WriteFile;
using rz::testing::WritePack;

TEST(PackIndex, ReadsRecordsLittleEndian) {
  TempDir dir;
  // The length 10 keeps the NUL and the junk after it, which a plain literal would cut off; the
  // name must stop at the NUL. The offset has four different bytes, so a wrong byte order gives
  // another number, and -2 shows that the third field is signed.
  WriteFile(dir / "vornsel.idx", PackRecordBytes(std::string("a.tga\0junk", 10), 0x01020304, -2) +
                                     PackRecordBytes("twenty-chars-long-xx", 7, 0));
  const std::vector<PackRecord> records = ReadPackIndex(dir / "vornsel.idx");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "a.tga");
  EXPECT_TRUE(records[0].terminated);
  EXPECT_EQ(records[0].offset, 0x01020304);
  EXPECT_EQ(records[0].third, -2);
  EXPECT_EQ(records[1].name, "twenty-chars-long-xx");
  // Twenty characters fill the 20-byte name field and leave no room for a NUL, so the name is kept
  // whole and marked unterminated.
  EXPECT_FALSE(records[1].terminated);
}

TEST(PackIndex, FindsEntriesByTheGamesRule) {
  const std::vector<PackRecord> records = {
      {"Font.tga", true, 1, 0}, {"font.tgaX", true, 2, 0},          {"font.tga", true, 3, 0},
      {"font.tga", true, 4, 0}, {"levels.dat.really", false, 5, 0},
  };
  struct Case {
    const char* name;
    int32_t offset;  // 0: not found
  };
  const Case cases[] = {
      {"font.tga", 3},  // the first of two equal names; neither the other case nor a longer name
      {"Font.tga", 1}, {"font.tg", 0},
      {"FONT.TGA", 0}, {"levels.dat.really", 0},  // its field has no NUL, so it matches nothing
      {"", 0},
  };
  for (const Case& c : cases) {
    const std::optional<PackRecord> found = FindPackRecord(records, c.name);
    // 0 can stand for not found because no record in the list has offset 0.
    EXPECT_EQ(found ? found->offset : 0, c.offset) << c.name;
  }
}

TEST(PackIndex, EntriesRunToTheNextOffsetOrTheEndOfTheData) {
  const std::vector<PackRecord> records = {
      {"a", true, 2, 0}, {"b", true, 5, 0}, {"c", true, 5, 0}, {"far", true, 100, 0}};
  // An entry ends at the next greater offset: 5 - 2 = 3. Two entries share offset 5, and the one
  // after them, 100, lies past the 9 bytes of data, so theirs ends at 9 and takes 9 - 5 = 4. An
  // offset equal to the size gives an empty entry, not a failure.
  EXPECT_EQ(EntryLength(records, 9, 2), std::optional<std::size_t>(3));
  EXPECT_EQ(EntryLength(records, 9, 5), std::optional<std::size_t>(4))
      << "the last entry runs to the end";
  EXPECT_EQ(EntryLength(records, 9, 9), std::optional<std::size_t>(0));
  EXPECT_EQ(EntryLength(records, 9, 100), std::nullopt) << "past the data file";
  EXPECT_EQ(EntryLength(records, 9, -1), std::nullopt);
}

TEST(PackIndex, CountsAPartialLastRecordWithoutTakingItForOne) {
  TempDir dir;
  // Two records of 28 bytes and 5 stray bytes give 56 + 5 = 61, the length the message names.
  WriteFile(dir / "vornsel.idx", PackRecordBytes("a", 1) + PackRecordBytes("b", 2) + "12345");
  const PackIndex index = ReadPackIndexRecords(dir / "vornsel.idx");
  ASSERT_EQ(index.records.size(), 2u);
  EXPECT_EQ(index.records[1].name, "b");
  EXPECT_EQ(index.partialBytes, 5u);
  EXPECT_EQ(
      PartialRecordFault(dir / "vornsel.idx", index),
      (dir / "vornsel.idx").string() +
          ": length 61 is not a whole number of 28-byte records; the last 5 bytes make no record");
}

TEST(PackIndex, EmptyIndexFindsNothing) {
  TempDir dir;
  WritePack(dir.Path(), "", "data");
  EXPECT_TRUE(ReadPackIndex(dir / "vornsel.idx").empty());
  EXPECT_TRUE(IsPackDirectory(dir.Path()));
  EXPECT_FALSE(IsPackDirectory(dir / "vornsel.idx"));
}

}  // namespace
}  // namespace rz::tools
