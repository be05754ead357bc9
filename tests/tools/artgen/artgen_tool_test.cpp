// razezade-artgen as a user runs it: arguments are checked strictly, and inputs that are not what
// they should be are refused with the file named, before any work is done on them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/artgen/art_files.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  // Stays -1 unless the command exits normally; no case expects -1.
  int status = -1;
  std::string err;
};

// Makes one shell word of an argument. A quote inside it closes the quoting, adds an escaped quote
// and opens it again, so a'b becomes 'a'\''b'. An empty argument becomes '' and still reaches the
// tool, which the empty FACTOR case needs.
std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The CRC-32 that PNG chunks carry, worked out bit by bit over the bytes from index from to the
// end.
uint32_t Crc32(const std::vector<uint8_t>& bytes, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// Most significant byte first, as PNG stores numbers: 30000 is appended as 00 00 75 30.
void PutU32Be(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Appends length, type, body and CRC. The length counts the body alone, while the CRC covers type
// and body, so start is taken after the length has been written.
void AddChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  PutU32Be(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  PutU32Be(png, Crc32(png, start));
}

// A well-formed PNG of a few dozen bytes whose header claims width x height RGB pixels.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutU32Be(header, width);
  PutU32Be(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  AddChunk(png, "IHDR", header);
  // The same eight bytes whatever size is claimed, so a huge claim still makes a tiny file.
  AddChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  AddChunk(png, "IEND", {});
  return png;
}

// Gives each test its own directory with a pictures folder ready for contact, and runs the tool
// through the shell. Inputs, outputs and the captured error text share that directory.
class ArtgenTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.Path();
    fs::create_directories(dir_ / "pictures");
    // The pictures a pack holds, as contact reads them.
    for (const char* name : {"front", "levelselect", "help", "game", "green", "blue", "selector"})
      fs::copy_file(art_test::ArtPath(name), dir_ / "pictures" / (std::string(name) + ".png"));
    // The font is a product of the build, so it comes from its own path and not from the art
    // folder.
    fs::copy_file(RZ_FONT_PNG, dir_ / "pictures" / "font.png");
  }

  // Drops standard output and sends standard error to tool.err, which the next run overwrites; the
  // text is read back before returning.
  ToolRun Run(const std::vector<std::string>& args) const {
    std::string command = Quoted(RZ_ARTGEN_TOOL);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    const fs::path errPath = dir_ / "tool.err";
    command += " >/dev/null 2>" + Quoted(errPath.string());
    ToolRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> err = art_test::ReadBytes(errPath.string());
    run.err.assign(err.begin(), err.end());
    return run;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  TempDir temp_;
  fs::path dir_;
};

TEST_F(ArtgenTool, RefusesBadArgumentsAndInputsNamingThem) {
  const std::string picture = art_test::ArtPath("green");
  const std::string glyphs = std::string(RZ_DATA_DIR) + "/font/glyphs.txt";
  // The claim of 30000 x 30000 has to be refused from the header, as the file holds no such amount
  // of data.
  WriteBytes(Path("huge.png"), PngClaiming(30000, 30000));
  fs::create_directories(Path("folder.ico"));
  // Opening a FIFO for reading waits for a writer, and none comes here, so a tool that opened it
  // before checking its kind would hang the test.
  ASSERT_EQ(mkfifo(Path("fifo.ico").c_str(), 0644), 0);
  // Reading /dev/zero never reaches an end, so this too must be refused by kind; the link shows
  // that the target's kind is what counts.
  fs::create_symlink("/dev/zero", Path("zero.ico"));
  const std::vector<uint8_t> whole = art_test::ReadBytes(art_test::ArtPath("front"));
  // The first 100 bytes of a real picture: the start is genuine but the rest is cut off.
  WriteBytes(Path("cut.png"), std::vector<uint8_t>(whole.begin(), whole.begin() + 100));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 goes with a bad argument and 1 with a bad input file. The message need only occur
  // somewhere in the error text.
  const Case cases[] = {
      {{"scale", "3x", picture, Path("out.png")}, 2, "FACTOR is a whole number from 1 to 16"},
      {{"scale", " 3", picture, Path("out.png")}, 2, "FACTOR is a whole number from 1 to 16"},
      {{"scale", "17", picture, Path("out.png")}, 2, "FACTOR is a whole number from 1 to 16"},
      {{"scale", "", picture, Path("out.png")}, 2, "FACTOR is a whole number from 1 to 16"},
      {{"icon-source", RZ_ICON_ICO, "101x", Path("out.cpp")}, 2, "ID is a resource number from 1 to 65535"},
      {{"icon-source", RZ_ICON_ICO, "65536", Path("out.cpp")}, 2, "ID is a resource number from 1 to 65535"},
      {{"icon-source", Path("folder.ico"), "101", Path("out.cpp")}, 1, Path("folder.ico") + ": is a directory"},
      {{"icon-source", Path("fifo.ico"), "101", Path("out.cpp")}, 1, Path("fifo.ico") + ": is a FIFO"},
      {{"icon-source", Path("zero.ico"), "101", Path("out.cpp")}, 1, Path("zero.ico") + ": is a character device"},
      {{"scale", "2", Path("fifo.ico"), Path("out.png")}, 1, Path("fifo.ico") + ": not a regular file"},
      {{"scale", "2", Path("huge.png"), Path("out.png")}, 1,
       Path("huge.png") + ": 30000 x 30000 is larger than the 4096 x 4096"},
      {{"scale", "2", Path("cut.png"), Path("out.png")}, 1, Path("cut.png") + ": "},
      {{"contact", glyphs, Path("pictures"), Path("sheet.png"), "--screens", picture}, 1,
       picture + ": is 22 x 22, expected a screen of 176 x 220"},
      {{"contact", glyphs, Path("pictures"), Path("sheet.png"), "--screens", Path("cut.png")}, 1,
       Path("cut.png") + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Every refused case names one of these three outputs, so one check after the loop shows that
  // none of them left a file behind.
  EXPECT_FALSE(fs::exists(Path("out.png")));
  EXPECT_FALSE(fs::exists(Path("out.cpp")));
  EXPECT_FALSE(fs::exists(Path("sheet.png")));

  // The same arguments, well formed, do their work.
  EXPECT_EQ(Run({"scale", "3", picture, Path("out.png")}).status, 0);
  // The green picture is 22 wide, and 3 x 22 = 66.
  EXPECT_EQ(artgen::ReadPng(Path("out.png")).width, 66);
  EXPECT_EQ(Run({"contact", glyphs, Path("pictures"), Path("sheet.png"), "--screens",
                 art_test::ArtPath("front"), "--icons", picture}).status,
            0);
  const artgen::Image sheet = artgen::ReadPng(Path("sheet.png"));
  // Three columns of 352, twice the screen width of 176, with four gaps of 16: 1056 + 64 = 1120.
  EXPECT_EQ(sheet.width, 3 * 352 + 4 * 16);
}

}  // namespace
