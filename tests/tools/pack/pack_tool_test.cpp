// razezade-pack, run as the program it is: a pack built from PNG, WAV and raw sources verifies,
// lists, extracts and loads in the game exactly as its sources say; broken packs and bad sources
// are refused with messages that name the file and the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/data_directory.h"
#include "assets/game_assets.h"
#include "assets/level_table.h"
#include "draw/back_buffer.h"
#include "draw/font.h"
#include "shell/display.h"
#include "tests/assets/asset_fixture.h"
#include "tests/tools/pack/png_fixture.h"

namespace assets_test {
namespace {

namespace fs = std::filesystem;

// The result of one run of the tool. A status of -1 stands for a run that gave no exit code, so it
// can't match the 0, 1 or 2 that the tests expect.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps an argument in single quotes so that the shell passes it on unchanged. A quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Names such
// as "level table.dat" and "no such dir" hold spaces, so an unquoted argument would fall apart
// into several.
std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads a file whole, in binary mode so that no line ending is changed. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The names of temporaries or copies left in a folder (NAME.tmp-XXXXXX, NAME.old-XXXXXX).
std::string TemporariesIn(const fs::path& folder) {
  std::string left;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The marker may stand anywhere in the name. The caller compares the result with "", so a
    // failure prints the names that were left.
    if (name.find(".tmp") != std::string::npos || name.find(".old") != std::string::npos)
      left += name + " ";
  }
  return left;
}

// Goes through Slurp, so a file that cannot be opened gives no bytes here either.
Bytes ReadBytes(const fs::path& path) {
  const std::string text = Slurp(path);
  return Bytes(text.begin(), text.end());
}

// Points the first record of this name at another offset.
void SetOffset(Bytes& index, const std::string& name, uint32_t offset) {
  // Records are 28 bytes: the name from byte 0, ended by a zero, the offset at byte 20 and the
  // third field at byte 24. The bound r + 28 leaves out a partial record at the end.
  for (size_t r = 0; r + 28 <= index.size(); r += 28) {
    if (std::string(reinterpret_cast<const char*>(&index[r])) == name) {
      PutU32(index, r + 20, offset);
      return;
    }
  }
  // Marks the test as failed but does not stop it; the index goes back to the caller unchanged.
  ADD_FAILURE() << "no record " << name;
}

// The RGB colour of a picture's pixel: at most 200 colours, never the font's pure red.
std::array<uint8_t, 3> SourceColour(int seed, int x, int y) {
  // c runs from 0 to 199 and fixes all three channels, so red stays below 255. Seed 1 at (3, 2)
  // gives 17 + 1 + 5 = 23 and the colour {23, 232, 161}. The seed shifts c, so pictures with
  // neighbouring seeds differ at the same pixel.
  const int c = (seed * 17 + x / 3 + (y / 2) * 5) % 200;
  return {uint8_t(c), uint8_t(255 - c), uint8_t(c * 7 % 251)};
}

// Builds the pixels row by row from the top, four bytes each. Alpha is 255 throughout because the
// build refuses a pixel that is not opaque. Seed 0 is the font; its pure red brings it to at most
// 201 colours, still within the 256 a pack picture can hold.
Bytes SourceRgba(int seed, int w, int h) {
  Bytes rgba;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto c = SourceColour(seed, x, y);
      // The font's cells draw nothing where they hold pure red.
      if (seed == 0 && (x + y) % 4 == 0) c = {255, 0, 0};
      rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    }
  }
  return rgba;
}

// Packs a colour into 5, 6 and 5 bits by dropping the low bits, without rounding. Pure red {255,
// 0, 0} becomes 31 << 11, which is 0xF800.
Rgb565 ToRgb565(uint8_t r, uint8_t g, uint8_t b) { return Rgb565((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// One picture of the pack: its entry name, the size the game decodes it at, and the seed that
// gives its colours.
struct SourcePicture {
  const char* name;
  int w, h, seed;
};

// Each name must end in a four-character extension, which SetUp cuts off to name the PNG. The
// seeds differ so that two pictures of one size that change places, such as green.tga and
// blue.tga, show up as wrong pixels.
const SourcePicture kSources[] = {
    {"font.tga", 256, 120, 0},  {"front.tga", 176, 220, 1}, {"levelselect.tga", 176, 220, 2},
    {"help.tga", 176, 220, 3},  {"game.tga", 176, 44, 4},   {"green.tga", 22, 22, 5},
    {"blue.tga", 22, 22, 6},    {"selector.tga", 22, 22, 7},
};

// Each test starts from a folder of fresh sources. BuildDefault writes the manifest and runs the
// tool, which puts vornsel.idx and vornsel.dat into GraphDir(); the tests then read those files,
// damage them or hand them to further runs. The tool runs as a separate process, so files, exit
// status and printed text are all that a test sees of it.
class PackToolTest : public AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    sources = root / "sources";
    fs::create_directories(sources / "art");
    for (const SourcePicture& p : kSources) {
      // Turns "font.tga" into art/font.png. A failed ASSERT in SetUp keeps the test body from
      // running, so no test works with half the sources.
      ASSERT_TRUE(WriteRgbaPng(sources / "art" / (std::string(p.name, std::strlen(p.name) - 4) + ".png"), p.w, p.h,
                               SourceRgba(p.seed, p.w, p.h)));
    }
    WriteBytes(sources / "startup.wav", startup);
    WriteBytes(sources / "select.wav", select);
    WriteBytes(sources / "click.wav", click);
    // Repeats the cells 1 1 0 0 0, since i * 11 % 5 equals i % 5. The values must be 0 or 1
    // because verify reports any other cell as a fault. This has to come before the table is
    // written below.
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = (i * 11 % 5) < 2;
    // The space in the name is deliberate: the manifest takes everything after the entry name as
    // the source, so the name must arrive whole.
    WriteBytes(sources / "level table.dat", levels);
  }

  // The default manifest: comments, blank lines, tabs, a CRLF line and one absolute source.
  std::string Manifest() const {
    // The order matters to the tests: font.tga must come first to lie at offset 0, startup.wav
    // second, select.wav third, and levels.dat last so that it ends the data file. Twelve entries
    // are counted in several tests, so a new one changes those numbers too.
    return "# the game's pack\n"
           "\n"
           "font.tga        art/font.png\n"
           "startup.wav\tstartup.wav\r\n"
           "   select.wav   select.wav   \n"
           "click.wav " + (sources / "click.wav").string() + "\n"
           "  # pictures\n"
           "front.tga art/front.png\n"
           "levelselect.tga art/levelselect.png\n"
           "help.tga art/help.png\n"
           "game.tga art/game.png\n"
           "green.tga art/green.png\n"
           "blue.tga art/blue.png\n"
           "selector.tga art/selector.png\n"
           "levels.dat level table.dat\n";
  }

  // Writes to the same path on each call, so a later manifest replaces an earlier one and two
  // cannot be in use at once. The stream is a temporary that closes at the end of its statement,
  // so the text is in the file before the tool starts.
  fs::path WriteManifest(const std::string& text) const {
    const fs::path path = sources / "pack.manifest";
    std::ofstream(path, std::ios::trunc) << text;
    return path;
  }

  // Runs the tool through the shell with its two output streams sent to separate files, then reads
  // them back. The next run overwrites both files, so they are read here and the caller keeps the
  // text in its ToolRun.
  ToolRun Run(const std::vector<std::string>& args) const {
    std::string command = Quoted(RZ_PACK_TOOL);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    const fs::path outPath = root / "tool.out";
    const fs::path errPath = root / "tool.err";
    command += " >" + Quoted(outPath.string()) + " 2>" + Quoted(errPath.string());
    ToolRun run;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code itself, so the code has to be unpacked.
    // A run that ended some other way, or a shell that could not be started, gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    return run;
  }

  // Writes the default manifest again each time, so it also works after a test has put another
  // manifest in its place.
  ToolRun BuildDefault() const { return Run({"build", WriteManifest(Manifest()).string(), GraphDir().string()}); }

  // The offset of the first record with this name in the built index.
  int32_t OffsetOf(const std::string& name) const {
    // Reads the index from disk on each call, so the answer follows whatever index a test wrote
    // last. A name that is not found gives -1.
    const Bytes index = ReadGraphFile("vornsel.idx");
    for (size_t at = 0; at + 28 <= index.size(); at += 28) {
      if (std::string(reinterpret_cast<const char*>(&index[at])) == name) {
        // The offset is stored with its lowest byte first.
        return int32_t(index[at + 20] | index[at + 21] << 8 | index[at + 22] << 16 | index[at + 23] << 24);
      }
    }
    return -1;
  }

  fs::path sources;
  // Wav(n) yields n + 44 bytes, so the three clips are 40044, 2044 and 5044 bytes long. The last
  // two must stay within the game's blocks of 3000 bytes for select.wav and 6000 for click.wav, or
  // the default build is refused.
  Bytes startup = Wav(40000);
  Bytes select = Wav(2000);
  Bytes click = Wav(5000);
  Bytes levels = Bytes(6400);
};

TEST_F(PackToolTest, BuildThenVerifyAndTheGameLoadsWhatTheSourcesShow) {
  const ToolRun build = BuildDefault();
  ASSERT_EQ(build.status, 0) << build.err;

  // The index: one record per manifest entry, in order, the third field holding the length.
  const Bytes index = ReadGraphFile("vornsel.idx");
  const Bytes data = ReadGraphFile("vornsel.dat");
  // Twelve records of 28 bytes make 336. This is an ASSERT because the lines below reach into the
  // second record.
  ASSERT_EQ(index.size(), 12u * 28);
  EXPECT_EQ(OffsetOf("font.tga"), 0);
  // A picture takes one byte for each pixel and 788 more: 30720 + 788 = 31508 for the font. The
  // next two checks show that entries follow each other without gaps and that nothing comes after
  // the last one.
  EXPECT_EQ(OffsetOf("startup.wav"), 256 * 120 + 788);
  EXPECT_EQ(OffsetOf("select.wav"), OffsetOf("startup.wav") + int32_t(startup.size()));
  EXPECT_EQ(int32_t(data.size()), OffsetOf("levels.dat") + 6400);
  // The second record starts at byte 28, so its third field is at bytes 52 to 55. Lowest byte
  // first, 6C 9C 00 00 is 0x9C6C.
  EXPECT_EQ(Bytes(index.begin() + 28 + 24, index.begin() + 28 + 28), (Bytes{0x6C, 0x9C, 0, 0}));  // 40044
  EXPECT_EQ(TemporariesIn(GraphDir()), "");

  const ToolRun verify = Run({"verify", GraphDir().string()});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  std::istringstream lines(verify.out);
  int ok = 0;
  // rfind with position 0 can match at the very start of the line and nowhere else, so "ok "
  // further along a line does not count.
  for (std::string line; std::getline(lines, line);) ok += line.rfind("ok ", 0) == 0;
  EXPECT_EQ(ok, 12) << verify.out;

  // The game's own loading, on the built pack.
  CreateBackBuffer();
  OpenDisplay(nullptr);
  ResolveDataDirectory();
  LoadAssets();
  const std::map<std::string, const Rgb565*> blocks = {
      {"front.tga", TitlePicture}, {"levelselect.tga", LevelSelectPicture}, {"help.tga", HelpPicture},
      {"game.tga", StatusBarPicture}, {"green.tga", OnTile}, {"blue.tga", OffTile},
      {"selector.tga", SelectorTile}, {"font.tga", FontSheet}};
  // Each picture is compared pixel by pixel after the same cut to Rgb565, the font's pure red
  // included. blocks.at throws for a name the map lacks, so a picture added to kSources needs its
  // block there too.
  for (const SourcePicture& p : kSources) {
    SCOPED_TRACE(p.name);
    const Bytes rgba = SourceRgba(p.seed, p.w, p.h);
    const Rgb565* picture = blocks.at(p.name);
    for (int i = 0; i < p.w * p.h; ++i) {
      ASSERT_EQ(picture[i], ToRgb565(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2])) << i;
    }
  }
  // Compares as many bytes as the source has and ignores what lies behind them in the block. The
  // level table below must match in length as well.
  EXPECT_TRUE(std::equal(startup.begin(), startup.end(), StartupClip.bytes));
  EXPECT_TRUE(std::equal(click.begin(), click.end(), ClickClip.bytes));
  EXPECT_EQ(Bytes(std::begin(LevelTable), std::end(LevelTable)), levels);
  // The bytes of this clip are not compared; the check is that playing it makes exactly one sound
  // on the device.
  PlayClip(&SelectClip);
  EXPECT_EQ(device->Sounds().size(), 1u);
  ReleaseAssets();
  CloseDisplay();
  ReleaseBackBuffer();
}

TEST_F(PackToolTest, ListShowsOffsetsThirdFieldsAndLengths) {
  ASSERT_EQ(BuildDefault().status, 0);
  const ToolRun list = Run({"list", GraphDir().string()});
  ASSERT_EQ(list.status, 0) << list.err;
  std::istringstream lines(list.out);
  std::string header;
  // Takes the heading line off first, so that it is not counted as a thirteenth row.
  std::getline(lines, header);
  std::map<std::string, std::vector<long>> rows;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name;
    long offset = 0, third = 0, length = 0;
    // Splits at white space, which works because no entry name of the default pack contains any.
    // The rows are kept by name, so the count of 12 below also shows that the names differ.
    fields >> name >> offset >> third >> length;
    rows[name] = {offset, third, length};
  }
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows["click.wav"], (std::vector<long>{OffsetOf("click.wav"), 5044, 5044}));
  EXPECT_EQ(rows["levels.dat"], (std::vector<long>{OffsetOf("levels.dat"), 6400, 6400}));
  // 22 * 22 = 484 pixel bytes and 788 more make 1272.
  EXPECT_EQ(rows["green.tga"][2], 22 * 22 + 788);
}

TEST_F(PackToolTest, ExtractGivesTheBytesOrThePictureAsTheGameShowsIt) {
  ASSERT_EQ(BuildDefault().status, 0);
  const fs::path raw = root / "click.out";
  ToolRun run = Run({"extract", GraphDir().string(), "click.wav", raw.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(raw), click);

  const fs::path png = root / "front.png";
  run = Run({"extract", GraphDir().string(), "front.tga", png.string(), "--png"});
  ASSERT_EQ(run.status, 0) << run.err;
  int w = 0, h = 0;
  const Bytes rgb = ReadRgbPng(png, &w, &h);
  ASSERT_EQ(w, 176);
  ASSERT_EQ(h, 220);
  const Bytes rgba = SourceRgba(1, 176, 220);
  for (int i = 0; i < w * h; ++i) {
    // Cut to Rgb565 as the game does, then widened by repeating each channel's top bits.
    const unsigned r5 = rgba[4 * i] >> 3, g6 = rgba[4 * i + 1] >> 2, b5 = rgba[4 * i + 2] >> 3;
    // Repeating the top bits lets full brightness come back as 255: 31 gives 248 | 7. The source
    // colour {23, 232, 161} is cut to 2, 58 and 20 and must come out as {16, 235, 165}.
    ASSERT_EQ(rgb[3 * i], uint8_t(r5 << 3 | r5 >> 2)) << i;
    ASSERT_EQ(rgb[3 * i + 1], uint8_t(g6 << 2 | g6 >> 4)) << i;
    ASSERT_EQ(rgb[3 * i + 2], uint8_t(b5 << 3 | b5 >> 2)) << i;
  }

  // A sound cannot be written as a picture: --png must fail and name the entry.
  run = Run({"extract", GraphDir().string(), "click.wav", png.string(), "--png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("click.wav"), std::string::npos) << run.err;
  run = Run({"extract", GraphDir().string(), "nothing.tga", raw.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("vornsel.idx: no entry named \"nothing.tga\""), std::string::npos) << run.err;

  // An OUT that cannot be written is named as it was given, with or without --png.
  const fs::path nowhere = root / "no such dir" / "out.png";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"extract", GraphDir().string(), "front.tga", nowhere.string(), "--png"},
        std::vector<std::string>{"extract", GraphDir().string(), "click.wav", nowhere.string()}}) {
    run = Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(nowhere.string() + ": cannot open for writing"), std::string::npos) << run.err;
    // The message must not show the name of a temporary in place of the one the user gave.
    EXPECT_EQ(run.err.find(".tmp"), std::string::npos) << run.err;
  }
}

TEST_F(PackToolTest, ExtractDecodesAPictureTheDataFileCutsShortAsTheGameReadsIt) {
  ASSERT_EQ(BuildDefault().status, 0);
  // Both files are kept as built, since each case writes damaged copies over those in the folder.
  const Bytes goodIndex = ReadGraphFile("vornsel.idx");
  const Bytes goodData = ReadGraphFile("vornsel.dat");
  Bytes firstColourOnly(21, 0);  // the header and colour 0, pure red; every index then reads 0
  // The header takes 18 bytes, and colours are stored blue, green, red, so byte 20 is the red of
  // colour 0.
  firstColourOnly[20] = 0xFF;
  const struct {
    const char* what;
    Bytes tail;                   // the entry's bytes, the last of the data file
    std::array<uint8_t, 3> rgb;   // every pixel as the game shows it
  } cases[] = {
      {"an entry at the very end of the data file", {}, {0, 0, 0}},
      {"an entry that ends after its first colour", firstColourOnly, {255, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes index = goodIndex;
    Bytes data = goodData;
    // The offset is taken before the tail is added, so the entry starts exactly where the old data
    // ended. With an empty tail it points at the end of the file: missing bytes read as 0, so each
    // pixel uses colour 0 and that colour is black. The old picture's bytes stay in the file, but
    // no record points at them.
    SetOffset(index, "green.tga", uint32_t(data.size()));
    data.insert(data.end(), c.tail.begin(), c.tail.end());
    WriteGraphFile("vornsel.idx", index);
    WriteGraphFile("vornsel.dat", data);
    const fs::path png = root / "green.png";
    const ToolRun run = Run({"extract", GraphDir().string(), "green.tga", png.string(), "--png"});
    ASSERT_EQ(run.status, 0) << run.err;
    int w = 0, h = 0;
    const Bytes rgb = ReadRgbPng(png, &w, &h);
    ASSERT_EQ(w, 22);
    ASSERT_EQ(h, 22);
    for (int i = 0; i < w * h; ++i) {
      // The outer parentheses keep the commas inside the braces from being taken as separate macro
      // arguments.
      ASSERT_EQ((std::array<uint8_t, 3>{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), c.rgb) << i;
    }
  }
}

// One way to damage a good pack. The damage function gets fresh copies of both files and the
// offset of the entry within the data, and changes the copies in place.
struct Breakage {
  const char* what;
  const char* entry;      // the entry whose line must report the fault
  const char* message;    // part of the fault's text
  std::function<void(Bytes& index, Bytes& data, int32_t offset)> damage;
};

TEST_F(PackToolTest, VerifyRejectsABrokenPackAndSaysWhy) {
  // A RIFF size leaves out the first 8 bytes of the file. For click.wav 5100 means 5108, past the
  // entry's 5044 bytes but within its 6000-byte block, so the entry is at fault. For select.wav
  // 3200 means 3208, past the 3000-byte block, and the message must name the block although the
  // entry's 2044 bytes are exceeded too.
  const Breakage cases[] = {
      {"a clip whose RIFF size runs past its entry", "click.wav", "exceeds the entry's 5044 bytes",
       [](Bytes&, Bytes& data, int32_t at) { PutU32(data, size_t(at) + 4, 5100); }},
      {"a clip larger than its block", "select.wav", "exceeds the game's 3000-byte clip block",
       [](Bytes&, Bytes& data, int32_t at) { PutU32(data, size_t(at) + 4, 3200); }},
      {"a clip that is not PCM", "startup.wav", "not PCM",
       [](Bytes&, Bytes& data, int32_t at) { PutU16(data, size_t(at) + 20, 2); }},
      {"a clip without RIFF", "startup.wav", "does not start with \"RIFF\"",
       [](Bytes&, Bytes& data, int32_t at) { data[size_t(at)] = 'X'; }},
      {"a level cell that is neither 0 nor 1", "levels.dat", "is 2; cells are 0 or 1",
       [](Bytes&, Bytes& data, int32_t at) { data[size_t(at) + 801] = 2; }},
      {"a picture whose header claims another size", "front.tga", "header says 100x100, the game decodes it at 176x220",
       [](Bytes&, Bytes& data, int32_t at) { PutU16(data, size_t(at) + 12, 100); PutU16(data, size_t(at) + 14, 100); }},
      {"a run-length picture", "green.tga", "image type 9",
       [](Bytes&, Bytes& data, int32_t at) { data[size_t(at) + 2] = 9; }},
      {"a picture with 16-bit pixels", "blue.tga", "16 bits per pixel",
       [](Bytes&, Bytes& data, int32_t at) { data[size_t(at) + 16] = 16; }},
      {"a clip whose chunk runs past the RIFF end", "click.wav",
       "chunk \"data\" at byte 36 claims 6000 bytes, past the end of the RIFF file (5044 bytes)",
       [](Bytes&, Bytes& data, int32_t at) { PutU32(data, size_t(at) + 40, 6000); }},
      {"a picture cut short by the next entry", "green.tga",
       "only 500 bytes as far as the next entry; the picture needs 1270",
       [](Bytes& index, Bytes&, int32_t at) {
         // The new record goes at the end of the index but points 500 bytes into green.tga, so the
         // next entry has to be found by offset and not by position in the index. It must not earn
         // an ok line of its own, as the count of 11 below shows.
         const Bytes record = IndexRecord("inside.bin", at + 500);
         index.insert(index.end(), record.begin(), record.end());
       }},
      {"a missing picture", "help.tga", "vornsel.idx: no entry",
       [](Bytes& index, Bytes&, int32_t) {
         for (size_t r = 0; r + 28 <= index.size(); r += 28) {
           // Changes nothing but the case of one letter, so a lookup that ignored case would still
           // find the entry.
           if (std::string(reinterpret_cast<const char*>(&index[r])) == "help.tga") index[r] = 'H';
         }
       }},
      {"an entry past the end of the data", "levels.dat", "is outside",
       [](Bytes& index, Bytes& data, int32_t) {
         for (size_t r = 0; r + 28 <= index.size(); r += 28) {
           if (std::string(reinterpret_cast<const char*>(&index[r])) == "levels.dat") {
             // Ten bytes past the end, so that not even the first byte of the entry is there.
             PutU32(index, r + 20, uint32_t(data.size() + 10));
           }
         }
       }},
  };
  ASSERT_EQ(BuildDefault().status, 0);
  const Bytes goodIndex = ReadGraphFile("vornsel.idx");
  const Bytes goodData = ReadGraphFile("vornsel.dat");
  for (const Breakage& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes index = goodIndex;
    Bytes data = goodData;
    // OffsetOf reads the index still on disk, which from the second case on is the one the case
    // before wrote. This holds because the two cases that rename or move an entry come last; a new
    // case of that kind belongs after those that need the entry's offset.
    c.damage(index, data, OffsetOf(c.entry));
    WriteGraphFile("vornsel.idx", index);
    WriteGraphFile("vornsel.dat", data);
    const ToolRun verify = Run({"verify", GraphDir().string()});
    EXPECT_EQ(verify.status, 1) << verify.out;
    std::istringstream lines(verify.out);
    int ok = 0;
    bool reported = false;
    for (std::string line; std::getline(lines, line);) {
      ok += line.rfind("ok ", 0) == 0;
      // The line must start with the entry's name, so a fault reported for another entry does not
      // count. It must also carry the expected text and name one of the pack's files.
      if (line.rfind(std::string("FAULT  ") + c.entry + ":", 0) == 0) {
        reported = line.find(c.message) != std::string::npos && line.find("vornsel.") != std::string::npos;
      }
    }
    EXPECT_TRUE(reported) << verify.out;
    // The other eleven entries must still pass: damage to one may not spill over into the report
    // on another.
    EXPECT_EQ(ok, 11) << verify.out;
  }

  // An index that is not whole records: verify refuses it as a whole, list shows the whole
  // records and then reports the partial one.
  Bytes index = goodIndex;
  // Leaves 335 bytes: 11 whole records, which are 308 bytes, and 27 bytes of the twelfth,
  // levels.dat.
  index.pop_back();
  WriteGraphFile("vornsel.idx", index);
  WriteGraphFile("vornsel.dat", goodData);
  const std::string fault = "vornsel.idx: length 335 is not a whole number of 28-byte records; the last 27 bytes";
  const ToolRun verify = Run({"verify", GraphDir().string()});
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.err.find(fault), std::string::npos) << verify.err;
  const ToolRun list = Run({"list", GraphDir().string()});
  EXPECT_EQ(list.status, 1);
  // One heading line and eleven rows; the partial record gets no row, but the exit status is still
  // 1.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1 + 11) << list.out;
  EXPECT_NE(list.out.find("\nselect.wav "), std::string::npos) << list.out;
  EXPECT_NE(list.err.find(fault), std::string::npos) << list.err;
}

// Inputs that are no files (a FIFO, /dev/zero) or far too large are refused by name, at once: no
// open waits, nothing reads for ever.
TEST_F(PackToolTest, InputsThatAreNoFilesAreRefusedByName) {
  ASSERT_EQ(BuildDefault().status, 0);
  const fs::path fifo = root / "fifo";
  // Opening a FIFO to read normally waits for a writer, and none ever comes here. Run waits for
  // the tool, so a tool that opened it that way would hang the test, not fail it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path zero = root / "zero";
  fs::create_symlink("/dev/zero", zero);
  const fs::path huge = root / "huge.manifest";
  { std::ofstream(huge) << "# a manifest far larger than any\n"; }
  // One byte more than 16 MiB, so the case sits right at the limit.
  fs::resize_file(huge, (std::uintmax_t{16} << 20) + 1);  // sparse: costs no disk
  // A pack folder whose index or data file is one of them.
  int packs = 0;
  auto packWith = [&](const char* name, const fs::path& standIn) {
    const fs::path dir = root / ("pack" + std::to_string(++packs));
    fs::create_directories(dir);
    for (const char* file : {"vornsel.idx", "vornsel.dat"}) {
      // Made into a std::string first, because comparing two char pointers would compare addresses
      // and not text.
      if (std::string(file) == name) {
        fs::create_symlink(standIn, dir / file);
      } else {
        fs::copy_file(GraphDir() / file, dir / file);
      }
    }
    return dir;
  };
  const fs::path out = root / "out";
  // The packs and the manifest are created while this table is filled, before the first run.
  // WriteManifest may appear in it just once, since a second call would overwrite the first one's
  // text.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"build", fifo.string(), out.string()}, fifo.string() + ": is a FIFO"},
      {{"build", zero.string(), out.string()}, zero.string() + ": is a character device"},
      {{"build", huge.string(), out.string()}, huge.string() + ": larger than 16 MiB"},
      {{"build", WriteManifest("click.wav " + fifo.string() + "\n").string(), out.string()},
       fifo.string() + " is not a readable file"},
      {{"list", packWith("vornsel.idx", fifo).string()}, "vornsel.idx: is a FIFO"},
      {{"verify", packWith("vornsel.idx", zero).string()}, "vornsel.idx: is a character device"},
      {{"verify", packWith("vornsel.dat", fifo).string()}, "vornsel.dat: is a FIFO"},
      {{"verify", packWith("vornsel.dat", zero).string()}, "vornsel.dat: is a character device"},
      {{"extract", packWith("vornsel.dat", fifo).string() + "/", "click.wav", (root / "x").string()}, "vornsel.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Four of the cases build into this folder; a refused build must not even create it.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(PackToolTest, BadSourcesFailTheBuildAndLeaveThePackAlone) {
  ASSERT_EQ(BuildDefault().status, 0);
  const Bytes goodIndex = ReadGraphFile("vornsel.idx");
  const Bytes goodData = ReadGraphFile("vornsel.dat");

  // Each pixel holds its own x and y, so all 176 * 220 = 38720 colours differ.
  Bytes many;
  for (int y = 0; y < 220; ++y) {
    for (int x = 0; x < 176; ++x) many.insert(many.end(), {uint8_t(x), uint8_t(y), 7, 255});
  }
  ASSERT_TRUE(WriteRgbaPng(sources / "many.png", 176, 220, many));
  ASSERT_TRUE(WriteRgbaPng(sources / "odd.png", 23, 22, SourceRgba(3, 23, 22)));
  Bytes seeThrough = SourceRgba(3, 22, 22);
  // Pixel 30 of a picture 22 wide is x = 8 in row 1, the position the message must give; the + 3
  // picks its alpha byte.
  seeThrough[4 * 30 + 3] = 128;
  ASSERT_TRUE(WriteRgbaPng(sources / "see.png", 22, 22, seeThrough));
  WriteBytes(sources / "notpng.png", Bytes{1, 2, 3});
  const Bytes wholePng = ReadBytes(sources / "art" / "front.png");
  // The first 100 bytes keep the 8-byte PNG signature, so the file passes as a PNG and has to fail
  // later, while it is decoded.
  WriteBytes(sources / "cut.png", Bytes(wholePng.begin(), wholePng.begin() + 100));
  fs::create_directories(sources / "folder.png");
  WriteBytes(sources / "big.wav", Wav(3000));  // 3044 bytes, for a 3000-byte block
  // With no RIFF header to give a size, the whole 7000 bytes count against the 6000-byte block.
  WriteBytes(sources / "junk.wav", Bytes(7000, 0));

  const struct {
    const char* what;
    std::string manifest;
    std::string message;
  } cases[] = {
      {"too many colours", "front.tga many.png\n", "many.png: 38720 distinct colours; a pack picture holds at most 256"},
      {"a known picture of the wrong size", "green.tga odd.png\n", "odd.png: 23x22, but the game decodes \"green.tga\" at 22x22"},
      {"a pixel that is not opaque", "blue.tga see.png\n", "see.png: pixel (8, 1) is not opaque"},
      {"a name too long for the index", "# first\nabcdefghijklmnopqrst click.wav\n",
       "pack.manifest:2: entry name \"abcdefghijklmnopqrst\" is 20 bytes; at most 19"},
      {"a missing source", "click.wav nowhere.wav\n", "nowhere.wav is not a readable file"},
      {"a name without a source", "# sounds\n  click.wav  \n", "pack.manifest:2: expected \"NAME SOURCE\", found only \"click.wav\""},
      {"a source that runs on", "click.wav click.wav extra\n", "click.wav extra is not a readable file"},
      {"an entry listed twice", "click.wav click.wav\nclick.wav click.wav\n", "pack.manifest:2: entry \"click.wav\" is listed twice"},
      {"a file that is not a PNG", "front.tga notpng.png\n", "notpng.png: not a PNG file"},
      {"a picture for a sound entry", "click.wav art/green.png\n", "not read as a picture"},
      {"a PNG cut short after its signature", "front.tga cut.png\n", "cut.png: bad PNG: "},
      {"a picture source that is a directory", "front.tga folder.png\n",
       "pack.manifest:1: source " + (sources / "folder.png").string() + " is a directory"},
      {"a raw source that is a directory", "levels.dat art\n", "source " + (sources / "art").string() + " is a directory"},
      {"a manifest without entries", "# nothing yet\n\n   \n", "pack.manifest: no entries"},
      {"a sound larger than its clip block", "click.wav click.wav\nselect.wav big.wav\n",
       "pack.manifest:2: source " + (sources / "big.wav").string() +
           ": a RIFF file of 3044 bytes does not fit the game's 3000-byte clip block for \"select.wav\""},
      {"a sound that is no RIFF file and too large", "click.wav junk.wav\n",
       "junk.wav: 7000 bytes does not fit the game's 6000-byte clip block for \"click.wav\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun build = Run({"build", WriteManifest(c.manifest).string(), GraphDir().string()});
    EXPECT_EQ(build.status, 1);
    EXPECT_NE(build.err.find(c.message), std::string::npos) << build.err;
    // The good pack is in the folder before each build, so a refused one must leave both files
    // byte for byte as they were.
    EXPECT_EQ(ReadGraphFile("vornsel.idx"), goodIndex);
    EXPECT_EQ(ReadGraphFile("vornsel.dat"), goodData);
    EXPECT_EQ(TemporariesIn(GraphDir()), "");
  }
  // A manifest that cannot be read at all.
  for (const auto& [manifest, message] :
       {std::pair<fs::path, std::string>{sources / "none.manifest", "none.manifest: cannot open for reading"},
        std::pair<fs::path, std::string>{sources / "art", (sources / "art").string() + ": is a directory"}}) {
    const ToolRun build = Run({"build", manifest.string(), GraphDir().string()});
    EXPECT_EQ(build.status, 1);
    EXPECT_NE(build.err.find(message), std::string::npos) << build.err;
  }
}

// A build that fails while replacing the pack: each file of the old pack is as it was, and no
// temporary or copy is left behind.
TEST_F(PackToolTest, AFailedReplaceLeavesTheOldPairTogether) {
  const struct {
    const char* blocked;  // a directory where this file of the pack belongs
    const char* other;
  } cases[] = {{"vornsel.idx", "vornsel.dat"}, {"vornsel.dat", "vornsel.idx"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    // Brings back a whole pack for each round. In the second round this works because the blocking
    // directory was removed at the end of the first.
    ASSERT_EQ(BuildDefault().status, 0);
    const Bytes before = ReadGraphFile(c.other);
    fs::remove(GraphDir() / c.blocked);
    // A file cannot be renamed over a directory, so this stops the replacement at one file of the
    // pair. The folder inside keeps the directory from being empty and shows afterwards that it
    // was not cleared away.
    fs::create_directories(GraphDir() / c.blocked / "inside");
    // Taken after the blocking directory is in place, so any name outside this set was left by the
    // build.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(GraphDir()))
      names.insert(entry.path().filename().string());
    // A pack unlike the old one, so that a replaced file shows.
    const ToolRun build = Run({"build", WriteManifest("click.wav click.wav\n").string(), GraphDir().string()});
    EXPECT_EQ(build.status, 1);
    EXPECT_NE(build.err.find(std::string(c.blocked) + ": is a directory"), std::string::npos) << build.err;
    // The new pack has one entry, so its index would be 28 bytes and not 336; a file that was
    // replaced and not put back cannot pass as the old one.
    EXPECT_EQ(ReadGraphFile(c.other), before);
    EXPECT_TRUE(fs::is_directory(GraphDir() / c.blocked / "inside"));
    for (const fs::directory_entry& entry : fs::directory_iterator(GraphDir()))
      EXPECT_EQ(names.count(entry.path().filename().string()), 1u) << entry.path() << " was left behind";
    fs::remove_all(GraphDir() / c.blocked);
  }
}

// Exit codes have three meanings here: 0 for success, help included, 2 for a command line that
// makes no sense, and 1 for a proper command whose work fails.
TEST_F(PackToolTest, HelpAndUsage) {
  ToolRun run = Run({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("usage: razezade-pack COMMAND"), std::string::npos);
  for (const char* command : {"build", "list", "extract", "verify"}) {
    SCOPED_TRACE(command);
    run = Run({command, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind(std::string("usage: razezade-pack ") + command, 0), 0u) << run.out;
    // The command alone, without its operands, is a usage error; the message must say what was
    // expected.
    run = Run({command});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("expected"), std::string::npos) << run.err;
  }
  run = Run({"pack"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("unknown command \"pack\""), std::string::npos);
  run = Run({});
  EXPECT_EQ(run.status, 2);
  run = Run({"list", "--bogus", "x"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("unknown option \"--bogus\""), std::string::npos);
  run = Run({"list", (root / "nowhere").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nowhere/vornsel.idx: cannot open for reading"), std::string::npos) << run.err;
  // A pack whose files are directories says so.
  ASSERT_EQ(BuildDefault().status, 0);
  // The index stays good, so the fault lies in the data file alone, and list must report it
  // although the names come from the index.
  fs::remove(GraphDir() / "vornsel.dat");
  fs::create_directories(GraphDir() / "vornsel.dat");
  run = Run({"list", GraphDir().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find((GraphDir() / "vornsel.dat").string() + ": is a directory"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace assets_test
