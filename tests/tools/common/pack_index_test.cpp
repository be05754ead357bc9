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

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(PackIndex, ReadsRecordsLittleEndian) {
    TempDir dir;
    WriteFile(dir / "vornsel.idx", PackRecordBytes(std::string("a.tga\0junk", 10), 0x01020304, -2) +
                                       PackRecordBytes("twenty-chars-long-xx", 7, 0));
    const std::vector<PackRecord> records = ReadPackIndex(dir / "vornsel.idx");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "a.tga");
    EXPECT_TRUE(records[0].terminated);
    EXPECT_EQ(records[0].offset, 0x01020304);
    EXPECT_EQ(records[0].third, -2);
    EXPECT_EQ(records[1].name, "twenty-chars-long-xx");
    EXPECT_FALSE(records[1].terminated);
}

TEST(PackIndex, FindsEntriesByTheGamesRule) {
    const std::vector<PackRecord> records = {
        {"Font.tga", true, 1, 0},  {"font.tgaX", true, 2, 0}, {"font.tga", true, 3, 0},
        {"font.tga", true, 4, 0},  {"levels.dat.really", false, 5, 0},
    };
    struct Case {
        const char* name;
        int32_t offset;  // 0: not found
    };
    const Case cases[] = {
        {"font.tga", 3},      // the first of two equal names; neither the other case nor a longer name
        {"Font.tga", 1},      {"font.tg", 0}, {"FONT.TGA", 0},
        {"levels.dat.really", 0},  // its field has no NUL, so it matches nothing
        {"", 0},
    };
    for (const Case& c : cases) {
        const std::optional<PackRecord> found = FindPackRecord(records, c.name);
        EXPECT_EQ(found ? found->offset : 0, c.offset) << c.name;
    }
}

TEST(PackIndex, ReadsAFixedCountFromTheEntrysFirstByte) {
    TempDir dir;
    WritePack(dir.Path(), PackRecordBytes("a", 2) + PackRecordBytes("b", 5) + PackRecordBytes("far", 100),
              "..AAABBBB");
    EXPECT_EQ(Bytes(ReadPackEntryBytes(dir.Path(), "a", 5)), "AAABB") << "runs on into the next entry";
    EXPECT_EQ(Bytes(ReadPackEntryBytes(dir.Path(), "b", 10)), "BBBB") << "stops where the data file ends";
    EXPECT_EQ(Bytes(ReadPackEntryBytes(dir.Path(), "far", 4)), "") << "an offset past the end reads nothing";
    EXPECT_TRUE(IsPackDirectory(dir.Path()));
    EXPECT_FALSE(IsPackDirectory(dir / "vornsel.idx"));
}

TEST(PackIndex, CountsAPartialLastRecordWithoutTakingItForOne) {
    TempDir dir;
    WriteFile(dir / "vornsel.idx", PackRecordBytes("a", 1) + PackRecordBytes("b", 2) + "12345");
    const PackIndex index = ReadPackIndexRecords(dir / "vornsel.idx");
    ASSERT_EQ(index.records.size(), 2u);
    EXPECT_EQ(index.records[1].name, "b");
    EXPECT_EQ(index.partialBytes, 5u);
    EXPECT_EQ(PartialRecordFault(dir / "vornsel.idx", index),
              (dir / "vornsel.idx").string() +
                  ": length 61 is not a whole number of 28-byte records; the last 5 bytes make no record");
}

TEST(PackIndex, EmptyIndexFindsNothing) {
    TempDir dir;
    WritePack(dir.Path(), "", "data");
    EXPECT_TRUE(ReadPackIndex(dir / "vornsel.idx").empty());
    EXPECT_THROW(ReadPackEntryBytes(dir.Path(), "a", 1), std::runtime_error);
}

TEST(PackIndex, NamesTheFileAndTheFault) {
    TempDir dir;
    WritePack(dir / "partial", PackRecordBytes("a", 0) + "12345", "data");
    WritePack(dir / "negative", PackRecordBytes("a", -1), "data");
    WritePack(dir / "nodata", PackRecordBytes("a", 0), "");
    std::filesystem::remove(dir / "nodata" / "vornsel.dat");
    std::filesystem::create_directories(dir / "none");
    WritePack(dir / "datafolder", PackRecordBytes("a", 0), "");
    std::filesystem::remove(dir / "datafolder" / "vornsel.dat");
    std::filesystem::create_directories(dir / "datafolder" / "vornsel.dat");
    struct Case {
        std::filesystem::path dir;
        std::string name;
        std::string file;
        std::string fault;
    };
    const Case cases[] = {
        {dir / "partial", "a", "vornsel.idx", "length 33 is not a whole number of 28-byte records"},
        {dir / "datafolder", "a", "vornsel.dat", "is a directory"},
        {dir / "negative", "a", "vornsel.idx", "entry \"a\" has negative offset -1"},
        {dir / "nodata", "a", "vornsel.dat", "cannot open"},
        {dir / "none", "a", "vornsel.idx", "cannot open"},
        {dir / "nodata", "b", "vornsel.idx", "no entry named \"b\""},
    };
    for (const Case& c : cases) {
        try {
            ReadPackEntryBytes(c.dir, c.name, 4);
            ADD_FAILURE() << "no error for " << c.dir;
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind((c.dir / c.file).string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace rz::tools
