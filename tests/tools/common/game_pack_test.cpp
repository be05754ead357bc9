// A pack read with the game's own code: its lookup, its fixed-count read and its picture decoder,
// and the faults named when the game would find nothing.
#include "tools/common/game_pack.h"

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

// Turns bytes into text so that expected values can be written as plain strings.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(GamePack, ReadsAFixedCountFromTheEntrysFirstByte) {
  TempDir dir;
  WritePack(dir.Path(),
            PackRecordBytes("a", 2) + PackRecordBytes("b", 5) + PackRecordBytes("far", 100),
            "..AAABBBB");
  // The count asked for and the end of the data bound the read, not the next entry: five bytes
  // from offset 2 take AAA and then BB.
  EXPECT_EQ(Bytes(ReadPackEntryBytes(dir.Path(), "a", 5)), "AAABB")
      << "runs on into the next entry";
  // The data is 9 bytes long, so from offset 5 only 4 of the 10 are there; a short read is no
  // error.
  EXPECT_EQ(Bytes(ReadPackEntryBytes(dir.Path(), "b", 10)), "BBBB")
      << "stops where the data file ends";
  EXPECT_EQ(Bytes(ReadPackEntryBytes(dir.Path(), "far", 4)), "")
      << "an offset past the end reads nothing";
}

TEST(GamePack, FindsWhatTheGameFindsAndDecodesAsTheGameDoes) {
  TempDir dir;
  // A 2 x 1 picture: colour 1 is pure red, colour 2 pure blue; stored bottom row first.
  std::string picture(788 + 2, '\0');
  // The palette starts at 18 with three bytes a colour, blue first, so the red of colour 1 is at
  // 23 and the blue of colour 2 at 24. After 256 colours the pixels begin at 18 + 768 = 786.
  picture[18 + 3 * 1 + 2] = char(0xFF);
  picture[18 + 3 * 2 + 0] = char(0xFF);
  picture[786] = 1;
  picture[787] = 2;
  // The three bytes xyz put the picture at offset 3, so the later record of the same name, with
  // offset 0, would give a different answer. The long name is cut to its first 20 characters.
  WritePack(dir.Path(),
            PackRecordBytes("pic", 3) +
                PackRecordBytes(std::string("long-name-without-nul", 20), 0) +
                PackRecordBytes("neg", -5) + PackRecordBytes("pic", 0),
            "xyz" + picture);
  GamePack game(dir.Path());
  EXPECT_EQ(game.EntryOffset("pic"), std::optional<uint32_t>(3)) << "the first record of the name";
  // The name asked for has 21 characters and the record holds 20 of them, so they do not match.
  EXPECT_EQ(game.EntryOffset("long-name-without-nul"), std::nullopt);
  // A negative offset counts as no entry here, while ReadPackEntryBytes reports it as a fault.
  EXPECT_EQ(game.EntryOffset("neg"), std::nullopt);
  EXPECT_EQ(game.EntryOffset("none"), std::nullopt);
  const std::optional<std::vector<uint16_t>> pixels = game.Picture("pic", 2, 1);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(*pixels, (std::vector<uint16_t>{0xF800, 0x001F}));
  // A missing name gives no picture and an empty read, without an exception.
  EXPECT_FALSE(game.Picture("none", 2, 1));
  EXPECT_TRUE(game.Read("none", 4).empty());
}

TEST(GamePack, ReadingNamesTheFileAndTheFault) {
  TempDir dir;
  // One record of 28 bytes and 5 stray ones make the 33 that the message reports.
  WritePack(dir / "partial", PackRecordBytes("a", 0) + "12345", "data");
  WritePack(dir / "negative", PackRecordBytes("a", -1), "data");
  WritePack(dir / "nodata", PackRecordBytes("a", 0), "");
  // WritePack makes both files, so the data file is taken away again to leave a good index without
  // data.
  std::filesystem::remove(dir / "nodata" / "vornsel.dat");
  std::filesystem::create_directories(dir / "none");
  WritePack(dir / "empty", "", "data");
  WritePack(dir / "datafolder", PackRecordBytes("a", 0), "");
  std::filesystem::remove(dir / "datafolder" / "vornsel.dat");
  // A directory in the data file's place has to be told apart from a file that is missing.
  std::filesystem::create_directories(dir / "datafolder" / "vornsel.dat");
  struct Case {
    std::filesystem::path dir;
    std::string name;
    std::string file;
    std::string fault;
  };
  // The pairs fix the order of the checks: for nodata, asking for b blames the index although the
  // data file is gone too, so the name is looked up first.
  const Case cases[] = {
      {dir / "partial", "a", "vornsel.idx", "length 33 is not a whole number of 28-byte records"},
      {dir / "datafolder", "a", "vornsel.dat", "is a directory"},
      {dir / "negative", "a", "vornsel.idx", "entry \"a\" has negative offset -1"},
      {dir / "nodata", "a", "vornsel.dat", "cannot open"},
      {dir / "none", "a", "vornsel.idx", "cannot open"},
      {dir / "nodata", "b", "vornsel.idx", "no entry named \"b\""},
      {dir / "empty", "a", "vornsel.idx", "no entry named \"a\""},
  };
  for (const Case& c : cases) {
    try {
      ReadPackEntryBytes(c.dir, c.name, 4);
      ADD_FAILURE() << "no error for " << c.dir;
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      // The message must begin with the full path of the file at fault, followed by a colon.
      EXPECT_EQ(message.rfind((c.dir / c.file).string() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace rz::tools
