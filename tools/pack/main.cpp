// razezade-pack: makes and inspects the game's resource pack (vornsel.idx + vornsel.dat).
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "razezade_build.h"
#include "tools/pack/pack_commands.h"

namespace {

// Status 1 covers faulty packs and failed reads or writes, 2 a wrong command line; kToolHelp
// states the same numbers to the user.
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

// Shown when help is asked for without a command, and after the message when the command is absent
// or unknown. The text ends in its own newline because the code that prints it adds none.
const char* const kToolHelp =
    "usage: razezade-pack COMMAND ARGS...\n"
    "\n"
    "Builds and inspects RazezAde resource packs: the index vornsel.idx (28-byte records: a "
    "20-byte\n"
    "NUL-terminated name, the entry's offset and a third field, little-endian int32) and the data\n"
    "file vornsel.dat.\n"
    "\n"
    "commands:\n"
    "  build MANIFEST OUTDIR             make OUTDIR/vornsel.idx and OUTDIR/vornsel.dat\n"
    "  list PACKDIR                      show every index record\n"
    "  extract PACKDIR NAME OUT [--png]  write one entry's bytes, or a picture as the game shows "
    "it\n"
    "  verify PACKDIR                    check every entry the game reads\n"
    "\n"
    "'razezade-pack COMMAND --help' describes a command; 'razezade-pack --version' shows the "
    "version.\n"
    "Exit status: 0 on success, 1 when a file is faulty or cannot be read or written, 2 on bad "
    "usage.\n";

// The sizes and limits in this text are plain words, not taken from constants, so a change to what
// build accepts has to be made here as well.
const char* const kBuildHelp =
    "usage: razezade-pack build MANIFEST OUTDIR\n"
    "\n"
    "Writes OUTDIR/vornsel.idx and OUTDIR/vornsel.dat (OUTDIR is created if needed), all or\n"
    "nothing, even when the build is killed. Both files are written beside their names under fresh\n"
    "names (NAME.tmp-XXXXXX, private until complete) and flushed; the old index is kept as\n"
    "vornsel.idx.old-XXXXXX, and OUTDIR/vornsel.switch records the three names. Then the index is\n"
    "renamed into place and the data file after it. Should the data file fail to go in, the old\n"
    "index is put back, so a failed build leaves the old pack as it was. A build cut off after the\n"
    "record was written is finished by the next razezade-pack command on OUTDIR, or by the game\n"
    "before it starts on it; one cut off before leaves the old pack, and its leftovers are removed\n"
    "the same way. Every step names its files relative to OUTDIR as opened once, and another build\n"
    "of the same OUTDIR waits for this one. Only regular files are replaced: a link, a folder, a\n"
    "FIFO or a device at either name is refused and left alone. A manifest without entries is\n"
    "refused.\n"
    "\n"
    "MANIFEST is a text file with one entry a line: NAME SOURCE, separated by white space; SOURCE\n"
    "runs to the end of the line. Blank lines and lines starting with # are ignored. SOURCE is\n"
    "relative to the manifest's directory unless absolute. NAME is at most 19 bytes and listed\n"
    "once. Entries go into the data file in manifest order; each record's third field holds the\n"
    "entry's length.\n"
    "\n"
    "A .png SOURCE becomes the pack's picture layout: TGA type 1, no image id, a colour map of "
    "256\n"
    "entries x 24 bits (B G R) from entry 0, 8-bit indices, bottom-left origin, bottom row first,\n"
    "then 2 trailing bytes. Every pixel must be opaque, and there may be at most 256 colours. The\n"
    "game's pictures must have their sizes: front.tga, levelselect.tga, help.tga 176x220; "
    "game.tga\n"
    "176x44; green.tga, blue.tga, selector.tga 22x22; font.tga 256x120. Any other SOURCE goes in\n"
    "byte for byte; a sound larger than the game's block for it (startup.wav 86000, select.wav\n"
    "3000, click.wav 6000 bytes) is refused.\n";

const char* const kListHelp =
    "usage: razezade-pack list PACKDIR\n"
    "\n"
    "Prints each record of PACKDIR/vornsel.idx in index order: name, offset, third field, and the\n"
    "entry's length as far as the next entry by offset (or the end of vornsel.dat). An index that\n"
    "ends in a partial record is listed as far as its whole records; the partial one is then\n"
    "reported as a fault and the exit status is 1.\n";

const char* const kExtractHelp =
    "usage: razezade-pack extract PACKDIR NAME OUT [--png]\n"
    "\n"
    "Writes the bytes of entry NAME (the first record of that name, as the game finds it) to OUT,\n"
    "from its offset as far as the next entry or the end of vornsel.dat.\n"
    "\n"
    "With --png, NAME must be one of the game's pictures; it is decoded exactly as the game "
    "decodes\n"
    "it at its size (header ignored, colours cut to Rgb565) and saved as an RGB PNG, each channel\n"
    "widened by repeating its top bits.\n"
    "\n"
    "A regular OUT is written beside its name and renamed into place when complete. A FIFO (waited\n"
    "for at most 1 s for a reader), a character device, '-' or /dev/stdout is written as a stream.\n"
    "A link, a folder or anything else at OUT is refused and left alone.\n";

// The sound limits 86000, 3000 and 6000 also stand in kBuildHelp; the two texts have to change
// together.
const char* const kVerifyHelp =
    "usage: razezade-pack verify PACKDIR\n"
    "\n"
    "Checks every entry the game reads and prints one line per entry:\n"
    "  pictures   present; TGA type 1, 8 bits per pixel, a 256-entry 24-bit colour map, "
    "bottom-left\n"
    "             origin, the header's size equal to the size the game decodes it at, and enough\n"
    "             bytes for every pixel before the next entry\n"
    "  sounds     startup.wav, select.wav, click.wav: valid RIFF/WAVE PCM files whose RIFF size "
    "fits\n"
    "             the entry and the game's block (86000, 3000, 6000 bytes)\n"
    "  levels.dat exactly 6400 bytes, every cell 0 or 1\n"
    "Exits 1 if any entry is faulty.\n";

// Matches the flags only. A bare "help" is not one of them and ends as an unknown command.
bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Returns the status rather than throwing, so a caller can report and leave in one statement. An
// exception would reach main's handler and exit with 1 instead of 2.
int Usage(const std::string& message, const char* help) {
  std::cerr << "razezade-pack: " << message << "\n\n" << help;
  return kExitUsage;
}

// Parses the whole command line before starting any work: first the command's name, then options
// and operands in any order, then the operand count. Only when all of these hold is one of the
// pack functions called, and its result is returned as the exit status.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no command given", kToolHelp);
  const std::string& command = args[0];
  if (IsHelp(command)) {
    std::cout << kToolHelp;
    return 0;
  }
  if (command == "--version") {
    std::cout << "razezade-pack " RZ_VERSION "\n";
    return 0;
  }
  // This table only ties a name to its help text. A new command also needs its operand count in
  // `wanted` and its own call at the end; without that call it would fall through to VerifyPack.
  struct Command {
    const char* name;
    const char* help;
  };
  const Command commands[] = {{"build", kBuildHelp},
                              {"list", kListHelp},
                              {"extract", kExtractHelp},
                              {"verify", kVerifyHelp}};
  const char* help = nullptr;
  for (const Command& known : commands) {
    if (command == known.name) help = known.help;
  }
  // A null `help` is the sign that no name matched. Past this point it is set, so the usage errors
  // below can print the command's own text.
  if (!help) return Usage("unknown command \"" + command + "\"", kToolHelp);

  std::vector<std::string> operands;
  bool png = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Arguments are taken from left to right, so a help flag wins over a wrong operand count but
    // not over an unknown option before it: "list --x --help" is a usage error.
    if (IsHelp(args[i])) {
      std::cout << help;
      return 0;
    }
    // The flag may stand anywhere after "extract". For the other commands it falls to the next
    // branch and is refused as an unknown option.
    if (args[i] == "--png" && command == "extract") {
      // Remembered apart from the operands, so that it does not count towards the three that
      // extract needs.
      png = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return Usage(command + ": unknown option \"" + args[i] + "\"", help);
    } else {
      operands.push_back(args[i]);
    }
  }
  // Build takes a manifest and a folder, extract a pack, a name and an output; list and verify
  // share the last case, one pack directory.
  const std::size_t wanted = command == "build" ? 2 : command == "extract" ? 3 : 1;
  // The count must match exactly, which is what makes the fixed indexes into `operands` below
  // valid.
  if (operands.size() != wanted) {
    return Usage(command + ": expected " + std::to_string(wanted) + " arguments, got " +
                     std::to_string(operands.size()),
                 help);
  }
  if (command == "build") return rz::pack::BuildPack(operands[0], operands[1], std::cout);
  if (command == "list") return rz::pack::ListPack(operands[0], std::cout);
  if (command == "extract")
    return rz::pack::ExtractEntry(operands[0], operands[1], operands[2], png, std::cout);
  return rz::pack::VerifyPack(operands[0], std::cout);
}

}  // namespace

// Runs the command and then makes sure that its output really got out. Usage errors arrive here as
// a returned status, while failures thrown by the pack functions reach the handler below and exit
// with 1.
int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader that left is a failed write, said and exit 1
  try {
    const int status = Run(std::vector<std::string>(argv + 1, argv + argc));
    // A write that failed earlier leaves the stream in a failed state, and the flush then sets no
    // errno. With the old value cleared, the message gives a reason only if this flush produced
    // one.
    errno = 0;
    if (!(std::cout << std::flush)) {
      // A reader that left: the write failed with EPIPE rather than the signal ending us.
      std::cerr << "razezade-pack: standard output: write failed"
                << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
      // Lost output overrides the command's own status, so a listing cut short by a full disk does
      // not exit with 0.
      return kExitFault;
    }
    return status;
  } catch (const std::exception& error) {
    std::cerr << "razezade-pack: " << error.what() << "\n";
    return kExitFault;
  }
}
