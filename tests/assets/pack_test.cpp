// Finding and reading pack entries: the lookup rules, the slots, and reads of fixed counts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "assets/pack.h"
#include "platform/host_interface.h"
#include "tests/assets/asset_fixture.h"

namespace assets_test {
namespace {

class PackTest : public AssetTest {
 protected:
  // Reads count bytes of the entry into a buffer that starts out all 0xEE.
  static Bytes Read(const char* name, size_t count) {
    Bytes buffer(count, 0xEE);
    ReadPackEntry(name, buffer.data(), static_cast<DWORD>(count));
    return buffer;
  }
  static Bytes Untouched(size_t count) { return Bytes(count, 0xEE); }
};

struct LookupCase {
  const char* what;
  std::vector<std::pair<std::string, int32_t>> records;  // name field, offset
  const char* lookup;
  int expectedOffset;  // -1: not found
};

TEST_F(PackTest, LookupRules) {
  const std::string nineteen = "abcdefghijklmnopqrs";
  const std::string twenty = nineteen + "t";
  const LookupCase cases[] = {
      {"a single record", {{"font.tga", 3}}, "font.tga", 3},
      {"the first of two equal names wins", {{"a.bin", 2}, {"a.bin", 5}}, "a.bin", 2},
      {"names are case-sensitive", {{"Font.tga", 1}}, "font.tga", -1},
      {"the case found by its own spelling", {{"Font.tga", 1}, {"font.tga", 4}}, "font.tga", 4},
      {"the name must end with a NUL", {{"font.tgax", 1}}, "font.tga", -1},
      {"bytes after the NUL carry no meaning", {{std::string("font.tga\0junk", 13), 6}}, "font.tga", 6},
      {"a prefix of the field does not match", {{"font.tga", 1}}, "font", -1},
      {"19 characters fit", {{nineteen, 7}}, nineteen.c_str(), 7},
      {"20 characters leave no room for the NUL", {{twenty, 7}}, twenty.c_str(), -1},
      {"an empty index", {}, "font.tga", -1},
      {"a later record is found", {{"x", 0}, {"y", 1}, {"z", 2}}, "z", 2},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAssetState();
    PackImage pack;
    for (const auto& [name, offset] : c.records) pack.AddRecord(name, offset);
    pack.data = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    WritePack(pack);
    OpenGraphPack();
    const HANDLE found = FindPackEntry(c.lookup);
    if (c.expectedOffset < 0) {
      EXPECT_EQ(found, INVALID_HANDLE_VALUE);
      EXPECT_EQ(Read(c.lookup, 2), Untouched(2));
    } else {
      EXPECT_EQ(found, ResourcePack[0].dataFile);
      EXPECT_EQ(Read(c.lookup, 2), (Bytes{uint8_t(c.expectedOffset), uint8_t(c.expectedOffset + 1)}));
    }
  }
}

TEST_F(PackTest, RecordsThatCannotBeHonouredAreNotFound) {
  PackImage pack;
  pack.Add("good", {1, 2, 3, 4});
  pack.AddRecord("negative", -4);
  pack.AddRecord("farout", 1000);
  pack.AddRecord("good2", 2);
  WritePack(pack);
  OpenGraphPack();

  // Stand the data file somewhere a read would deliver bytes, then look up the negative record:
  // it must not leave the reader to take them.
  EXPECT_EQ(Read("good2", 1), Bytes{3});
  EXPECT_EQ(FindPackEntry("negative"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read("negative", 2), Untouched(2));

  // Past the end: found, but the read delivers nothing and the buffer keeps its content.
  EXPECT_NE(FindPackEntry("farout"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read("farout", 3), Untouched(3));

  // A seek that fails on the data file: not found, nothing read.
  device->FailFileOperation("seek", 2);  // the first seek rewinds the index
  EXPECT_EQ(Read("good", 2), Untouched(2));
  // An index that cannot be rewound is not read from wherever it stood.
  device->FailFileOperation("seek", 1);
  EXPECT_EQ(Read("good", 2), Untouched(2));
  device->FailFileCallAt(0);
  EXPECT_EQ(Read("good", 2), (Bytes{1, 2}));
}

TEST_F(PackTest, EveryLookupRewindsTheIndex) {
  PackImage pack;
  pack.Add("one", {11});
  pack.Add("two", {22});
  pack.Add("three", {33});
  WritePack(pack);
  OpenGraphPack();
  const char* order[] = {"three", "one", "three", "two", "missing", "one", "two", "three"};
  const uint8_t expected[] = {33, 11, 33, 22, 0xEE, 11, 22, 33};
  for (size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_EQ(Read(order[i], 1), Bytes{expected[i]});
  }
}

TEST_F(PackTest, APartialLastRecordIsIgnored) {
  PackImage pack;
  pack.Add("a", {7});
  const Bytes partial = IndexRecord("b", 0);
  pack.index.insert(pack.index.end(), partial.begin(), partial.begin() + 27);
  WritePack(pack);
  OpenGraphPack();
  EXPECT_EQ(Read("a", 1), Bytes{7});
  EXPECT_EQ(FindPackEntry("b"), INVALID_HANDLE_VALUE);
}

TEST_F(PackTest, ReadsTakeTheCallersCountWhateverTheEntrysLength) {
  PackImage pack;
  pack.Add("short", {1, 2});
  pack.Add("next", {3, 4, 5});
  WritePack(pack);
  OpenGraphPack();
  // A short entry reads on into the next one; where the data file ends, the rest stays as it was.
  EXPECT_EQ(Read("short", 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(Read("next", 5), (Bytes{3, 4, 5, 0xEE, 0xEE}));
}

TEST_F(PackTest, MissingFilesMeanNothingIsFound) {
  PackImage pack;
  pack.Add("a", {7});
  WriteGraphFile("vornsel.idx", pack.index);  // no data file
  OpenGraphPack();
  EXPECT_NE(ResourcePack[0].indexFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ResourcePack[0].dataFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindPackEntry("a"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read("a", 1), Untouched(1));

  ClosePack(0);
  std::filesystem::remove(GraphDir() / "vornsel.idx");
  WriteGraphFile("vornsel.dat", pack.data);  // no index file
  OpenGraphPack();
  EXPECT_EQ(ResourcePack[0].indexFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindPackEntry("a"), INVALID_HANDLE_VALUE);
}

TEST_F(PackTest, SlotsStartClosedAndTheLowestSlotWins) {
  for (const ResourcePackSlot& slot : ResourcePack) {
    EXPECT_EQ(slot.indexFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(slot.dataFile, INVALID_HANDLE_VALUE);
  }
  PackImage first;
  first.Add("shared", {1});
  PackImage second;
  second.Add("shared", {2});
  second.Add("only2", {3});
  WritePack(first);
  WriteGraphFile("second.idx", second.index);
  WriteGraphFile("second.dat", second.data);
  OpenGraphPack();
  OpenPack(u"\\Program Files\\Puzzle\\Graph\\second.idx", u"\\Program Files\\Puzzle\\Graph\\second.dat", 3);
  EXPECT_EQ(Read("shared", 1), Bytes{1});
  EXPECT_EQ(Read("only2", 1), Bytes{3});
  EXPECT_EQ(FindPackEntry("only2"), ResourcePack[3].dataFile);

  ClosePack(0);
  EXPECT_EQ(ResourcePack[0].indexFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ResourcePack[0].dataFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read("shared", 1), Bytes{2});
  ClosePack(3);
  EXPECT_EQ(platform::OpenHandleCount(), 0u);
  EXPECT_EQ(Read("shared", 1), Untouched(1));
}

// An index that is no plain file (a FIFO, a link to a device) is a pack that cannot be opened:
// loading neither waits on it nor reads it for ever.
TEST_F(PackTest, AnIndexThatIsNoFileIsMissing) {
  const std::filesystem::path index = GraphDir() / "vornsel.idx";
  const std::function<void()> make[] = {
      [&] { ASSERT_EQ(mkfifo(index.c_str(), 0644), 0); },
      [&] { std::filesystem::create_symlink("/dev/zero", index); },
  };
  for (const auto& place : make) {
    std::filesystem::remove(index);
    place();
    PackImage pack;
    pack.Add("levels.dat", {1, 2, 3});
    WriteGraphFile("vornsel.dat", pack.data);
    const pid_t child = fork();
    if (child == 0) {
      alarm(10);
      OpenGraphPack();
      _exit(FindPackEntry("levels.dat") == INVALID_HANDLE_VALUE &&
                    ResourcePack[0].indexFile == INVALID_HANDLE_VALUE
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

}  // namespace
}  // namespace assets_test
