// razezade-artgen: makes the default pack's sources from code and the glyph text.
#include <csignal>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/disk/host_file.h"
#include "razezade_build.h"
#include "tools/artgen/contact.h"
#include "tools/artgen/font.h"
#include "tools/artgen/icon.h"
#include "tools/artgen/image.h"
#include "tools/artgen/pictures.h"
#include "tools/artgen/synth.h"

namespace {

const char kUsage[] =
    "usage: razezade-artgen COMMAND ARGS...\n"
    "\n"
    "  sources DATADIR                remake every drawn and synthesised source under DATADIR:\n"
    "                                 art/*.png (text from font/glyphs.txt), sound/*.wav, icon/*.png\n"
    "  font GLYPHS.txt OUT.png        build the 256 x 120 font sheet from the glyph text\n"
    "  pictures GLYPHS.txt OUTDIR     draw the seven pictures (front, levelselect, help, game,\n"
    "                                 green, blue, selector) as OUTDIR/NAME.png\n"
    "  sounds OUTDIR                  synthesise startup.wav, select.wav and click.wav\n"
    "  icons OUTDIR                   draw the icon pictures icon{32x32,16x16}_{16,256}.png\n"
    "  ico OUT.ico BITS:IN.png...     build a .ico from square pictures, each 4 or 8 bits per pixel\n"
    "                                 (transparent pixels become the mask)\n"
    "  icon-source IN.ico ID OUT.cpp  write a C++ source that registers IN.ico as icon resource ID\n"
    "  contact GLYPHS.txt DIR OUT.png [--screens SHOT.png...] [--icons ICON.png...]\n"
    "                                 compose the contact sheet from the pictures in DIR (as\n"
    "                                 extracted from a pack: font, front, levelselect, help, game,\n"
    "                                 green, blue, selector; NAME.png or NAME.tga.png), the game's\n"
    "                                 screens (176 x 220 screenshots of it, labelled by file name)\n"
    "                                 and the icon pictures, at 2x\n"
    "  scale FACTOR IN.png OUT.png    enlarge a picture by a whole factor (for looking at it)\n"
    "\n"
    "PNG inputs may be at most 4096 x 4096.\n"
    "\n"
    "--version shows the version. Output is the same on every run. Errors name the file and what is wrong; exit status 1 on\n"
    "failure, 2 on a usage error.\n";

// A null problem means help was asked for, so the text goes to stdout and the result is 0.
// Otherwise the problem and the text go to stderr and the result is 2. Run and Main return this
// value as the exit status, which is why callers write return Usage(...).
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "razezade-artgen: %s\n\n", problem);
  std::fputs(kUsage, problem ? stderr : stdout);
  return problem ? 2 : 0;
}

// Opening the file for reading is the existence test, so a file that cannot be opened counts as
// absent. NAME.png is tried first and wins when both names exist.
std::string FindPicture(const std::string& dir, const std::string& name) {
  for (const std::string& candidate : {dir + "/" + name + ".png", dir + "/" + name + ".tga.png"})
    if (FILE* f = std::fopen(candidate.c_str(), "rb")) {
      std::fclose(f);
      return candidate;
    }
  throw std::runtime_error(dir + ": no " + name + ".png or " + name + ".tga.png");
}

artgen::PackPictures LoadPictures(const std::string& dir) {
  artgen::PackPictures p;
  struct Slot {
    const char* name;
    artgen::Image* image;
    int w, h;
  };
  // Each slot holds a pointer into p, so assigning through it fills the result in place although
  // the slot itself is const.
  for (const Slot& s : {Slot{"font", &p.font, 256, 120}, Slot{"front", &p.front, 176, 220},
                        Slot{"levelselect", &p.levelselect, 176, 220}, Slot{"help", &p.help, 176, 220},
                        Slot{"game", &p.game, 176, 44}, Slot{"green", &p.green, 22, 22},
                        Slot{"blue", &p.blue, 22, 22}, Slot{"selector", &p.selector, 22, 22}}) {
    std::string path = FindPicture(dir, s.name);
    *s.image = artgen::ReadPng(path);
    // Sizes must match exactly, so game has to be 176 x 44. A mismatch throws, and the caller gets
    // either the whole set or nothing.
    if (s.image->width != s.w || s.image->height != s.h)
      throw std::runtime_error(path + ": is " + std::to_string(s.image->width) + " x " +
                               std::to_string(s.image->height) + ", expected " + std::to_string(s.w) + " x " +
                               std::to_string(s.h));
  }
  return p;
}


// Splits "--screens FILE..." and "--icons FILE..." off the positional arguments.
struct Options {
  std::vector<std::string> positional;
  std::vector<std::string> screens;
  std::vector<std::string> icons;
};

// The list pointer is where the next argument goes. An option word redirects it until the other
// option word appears, and nothing leads back to the positional list. So "contact G D O --screens
// a.png b.png" gives three positionals and two screens, while an output name placed after
// --screens would be taken as a screen. The loop starts at 1 because args[0] is the command.
Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string>* list = &o.positional;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--screens") {
      list = &o.screens;
    } else if (args[i] == "--icons") {
      list = &o.icons;
    } else {
      list->push_back(args[i]);
    }
  }
  return o;
}

// Pictures labelled by their file name: icon32x32_16.png is ICON32X32 16, level-select.png is
// LEVEL SELECT.
std::vector<artgen::LabelledImage> LoadLabelled(const std::vector<std::string>& paths, int width, int height) {
  std::vector<artgen::LabelledImage> pictures;
  for (const std::string& path : paths) {
    // stem() drops the folder and only the last extension, so shots/front.tga.png is labelled
    // FRONT.TGA.
    std::string label = std::filesystem::path(path).stem().string();
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& ch : label)
      ch = ch == '_' || ch == '-' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    artgen::Image image = artgen::ReadPng(path);
    // A width of 0 switches the size check off, which is how Run loads icons of mixed sizes.
    if (width > 0 && (image.width != width || image.height != height))
      throw std::runtime_error(path + ": is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                               ", expected a screen of " + std::to_string(width) + " x " + std::to_string(height));
    pictures.push_back({label, image});
  }
  return pictures;
}

// Output folders are made as needed.
void MakeDir(const std::string& dir) {
  std::error_code error;
  // A directory that already exists is not an error here, so repeated runs into the same folder
  // work.
  std::filesystem::create_directories(dir, error);
  if (error) throw std::runtime_error(dir + ": cannot create directory: " + error.message());
}

void WriteSounds(const std::string& dir) {
  MakeDir(dir);
  for (const artgen::Sound& s : artgen::AllSounds()) {
    std::vector<uint8_t> wav = artgen::EncodeWav(s.samples, artgen::kSampleRate);
    // The limit applies to the encoded file, header included, and is checked before writing. A
    // sound that is too big stops the run, but sounds earlier in the list have already been
    // written.
    if (wav.size() > s.byte_limit)
      throw std::runtime_error(s.name + ".wav: " + std::to_string(wav.size()) + " bytes, more than the game's " +
                               std::to_string(s.byte_limit));
    artgen::WriteFile(dir + "/" + s.name + ".wav", wav);
  }
}

void WriteIcons(const std::string& dir) {
  MakeDir(dir);
  for (const artgen::IconPicture& p : artgen::AllIconPictures()) artgen::WritePng(dir + "/" + p.name + ".png", p.image);
}

void WritePictures(const std::string& glyphs, const std::string& dir) {
  MakeDir(dir);
  artgen::Font font = artgen::ReadGlyphs(glyphs);
  for (const artgen::NamedPicture& p : artgen::AllPictures(font)) artgen::WritePng(dir + "/" + p.name + ".png", p.image);
}

// An icon file: a regular file of a few MiB at most; anything else is refused by name.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::string bytes;
  std::string why;
  switch (platform::ReadHostFile(path, std::size_t{16} << 20, &bytes, &why)) {
    case platform::HostRead::Read:
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    case platform::HostRead::Missing:
      // A missing file gets the system's ENOENT text, while a refusal breaks out of the switch and
      // throws the reason that came back in why.
      throw std::runtime_error(path + ": cannot open: " + std::strerror(ENOENT));
    case platform::HostRead::Refused:
      break;
  }
  throw std::runtime_error(why);
}

// A whole number in [low, high] written as plain decimal digits, nothing before or after.
bool ParseWholeNumber(const std::string& text, int low, int high, int* value) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so stoi cannot overflow. Signs,
  // spaces and empty text fail, but leading zeros pass: "007" is 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stoi(text);
  // The value is stored even when it is out of range, so callers may use it only when the result
  // is true.
  return *value >= low && *value <= high;
}

// Needs at least the command in args[0], which Main ensures. Each command checks its argument
// count before it reads or writes files. Wrong usage comes back as 2 through Usage, and other
// failures are thrown for Main to report.
int Run(const std::vector<std::string>& args) {
  const std::string& cmd = args[0];
  size_t n = args.size() - 1;
  if (cmd == "font") {
    if (n != 2) return Usage("font takes GLYPHS.txt OUT.png");
    artgen::WritePng(args[2], artgen::BuildSheet(artgen::ReadGlyphs(args[1])));
    return 0;
  }
  if (cmd == "pictures") {
    if (n != 2) return Usage("pictures takes GLYPHS.txt OUTDIR");
    WritePictures(args[1], args[2]);
    return 0;
  }
  if (cmd == "sources") {
    if (n != 1) return Usage("sources takes DATADIR");
    // The glyph text is the one input and must already be under DATADIR. An exception while
    // drawing the pictures ends the run before sounds or icons are touched.
    WritePictures(args[1] + "/font/glyphs.txt", args[1] + "/art");
    WriteSounds(args[1] + "/sound");
    WriteIcons(args[1] + "/icon");
    return 0;
  }
  if (cmd == "sounds") {
    if (n != 1) return Usage("sounds takes OUTDIR");
    WriteSounds(args[1]);
    return 0;
  }
  if (cmd == "icons") {
    if (n != 1) return Usage("icons takes OUTDIR");
    WriteIcons(args[1]);
    return 0;
  }
  if (cmd == "ico") {
    if (n < 2) return Usage("ico takes OUT.ico and one or more BITS:IN.png");
    std::vector<artgen::IconPicture> pictures;
    for (size_t i = 2; i < args.size(); ++i) {
      // Only the first colon splits, so "4:a:b.png" means 4 bits and the path a:b.png. Without a
      // colon bits stays empty and is refused below, so colon + 1 is computed only from a real
      // position.
      size_t colon = args[i].find(':');
      std::string bits = colon == std::string::npos ? "" : args[i].substr(0, colon);
      // The temporary string lives until the whole expression ends, so the pointer stays valid
      // while Usage prints it.
      if (bits != "4" && bits != "8") return Usage(("'" + args[i] + "': write 4:FILE.png or 8:FILE.png").c_str());
      std::string path = args[i].substr(colon + 1);
      pictures.push_back({path, artgen::ReadPng(path), std::stoi(bits)});
    }
    // All inputs have been read by now, so a picture that fails to load leaves the output file
    // untouched.
    artgen::WriteFile(args[1], artgen::EncodeIco(pictures));
    return 0;
  }
  if (cmd == "icon-source") {
    if (n != 3) return Usage("icon-source takes IN.ico ID OUT.cpp");
    int id = 0;
    // Both ends count: 1 and 65535 are accepted, 0 and 65536 are refused.
    if (!ParseWholeNumber(args[2], 1, 65535, &id)) return Usage("ID is a resource number from 1 to 65535");
    std::string source = artgen::IconResourceSource(ReadFile(args[1]), id, args[1]);
    artgen::WriteFile(args[3], std::vector<uint8_t>(source.begin(), source.end()));
    return 0;
  }
  if (cmd == "contact") {
    Options o = ParseOptions(args);
    // The check uses the positional list rather than n, because the options may add any number of
    // files.
    if (o.positional.size() != 3) return Usage("contact takes GLYPHS.txt DIR OUT.png");
    const std::vector<artgen::LabelledImage> screens = LoadLabelled(o.screens, artgen::kScreenWidth, artgen::kScreenHeight);
    const std::vector<artgen::LabelledImage> icons = LoadLabelled(o.icons, 0, 0);
    // A bare file name has an empty parent, which means the current folder, and then there is
    // nothing to create.
    std::string parent = std::filesystem::path(o.positional[2]).parent_path().string();
    if (!parent.empty()) MakeDir(parent);
    artgen::WritePng(o.positional[2], artgen::ContactSheet(artgen::ReadGlyphs(o.positional[0]),
                                                           LoadPictures(o.positional[1]), screens, icons));
    return 0;
  }
  if (cmd == "scale") {
    if (n != 3) return Usage("scale takes FACTOR IN.png OUT.png");
    int factor = 0;
    // With inputs of at most 4096 pixels a side, the top factor of 16 keeps the result within
    // 65536 a side.
    if (!ParseWholeNumber(args[1], 1, 16, &factor)) return Usage("FACTOR is a whole number from 1 to 16");
    artgen::WritePng(args[3], artgen::ReadPng(args[2]).Scaled(factor));
    return 0;
  }
  return Usage(("unknown command '" + cmd + "'").c_str());
}

}  // namespace

static int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command given");
  // The version is recognised only as the first argument, whereas help is looked for among all of
  // them.
  if (args[0] == "--version") {
    std::puts("razezade-artgen " RZ_VERSION);
    return 0;
  }
  // This runs before any command, so "font --help" prints the help and exits with 0 instead of
  // being counted as an argument.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return Usage(nullptr);
  // An exception from any command becomes one line on stderr and exit status 1, which keeps
  // failures apart from usage errors with 2.
  try {
    return Run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "razezade-artgen: %s\n", e.what());
    return 1;
  }
}

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader that left is a failed write, said and exit 1
  const int status = Main(argc, argv);
  // Clearing errno keeps a stale value out of the message. If the failure happened in an earlier
  // write and shows only through ferror, errno stays 0 and the reason is left out.
  errno = 0;
  // stdout is buffered, so a full disk or a closed pipe may show up only at this flush. A failure
  // here replaces whatever status Main returned, even 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "razezade-artgen: standard output: write failed%s%s\n",
                 errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
    return 1;
  }
  return status;
}
