// razezade-levels: solve, check, show and build the game's level table.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/disk/output_file.h"

#include "razezade_build.h"
#include "tools/levels/generator.h"
#include "tools/levels/level_source.h"
#include "tools/levels/level_table.h"
#include "tools/levels/solver.h"

namespace {

using namespace rz::levels;

// Status 1 means that the work failed or verify found faults; 2 means that the command line itself
// was wrong.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kTool = "razezade-levels";

// One entry of the command table. `usage` has no "usage:" prefix because the overview also prints
// it as a list item, and `help` must end in a newline because PrintCommandHelp adds none. `run`
// gets the arguments after the command's name, and what it returns becomes the exit status unless
// the final flush fails.
struct Command {
  const char* usage;
  const char* help;
  int (*run)(const std::vector<std::string>& args);
};

// A wrong command line: the message is printed with the command's usage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads level numbers from args[from] on, keeping their order and any repeats; with none given it
// returns all the levels. An argument may have at most two digits, which holds the value to 0 to
// 99 without a range check: "07" is level 7, but "007" and "-1" are refused.
std::vector<int> ParseLevels(const std::vector<std::string>& args, std::size_t from) {
  std::vector<int> levels;
  for (std::size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool digits =
        !a.empty() && a.size() <= 2 && a.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) throw UsageError("level '" + a + "' is not a number from 0 to 99");
    levels.push_back(std::stoi(a));
  }
  if (levels.empty()) {
    for (int level = 0; level < LevelCount; ++level)
      levels.push_back(level);
  }
  return levels;
}

// CellsOf yields the flips already sorted by row, then column. The colon follows the count
// directly, so a board that is already off gives "level 7 flips 0:" with nothing after it.
std::string SolutionLine(int level, const std::optional<FlipSet>& solution) {
  if (!solution) return "level " + std::to_string(level) + " unsolvable";
  std::string line =
      "level " + std::to_string(level) + " flips " + std::to_string(CountCells(*solution)) + ":";
  for (const Cell& cell : CellsOf(*solution))
    line += " " + std::to_string(cell.x) + "," + std::to_string(cell.y);
  return line;
}

// Goes to standard error so that the solutions or boards on standard output stay in their own
// format. It is a warning only: the level is still processed and the exit status does not change.
void WarnNonBinary(const std::string& path, const rz::levels::LevelTable& table, int level) {
  if (!LevelCellsAreBinary(table, level)) {
    std::cerr << path << ": level " << level
              << " has cell bytes other than 0 or 1; the level table allows only 0 and 1 per cell "
                 "(the game "
                 "counts any non-zero byte as on)\n";
  }
}

// The level numbers are parsed before the table is loaded, so a mistyped number is reported as a
// usage error without reading the file. An unsolvable level is an ordinary answer here and still
// exits 0.
int RunSolve(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("missing FILE or PACKDIR");
  const std::vector<int> levels = ParseLevels(args, 1);
  const rz::levels::LevelTable table = LoadLevelTable(args[0]);
  for (int level : levels) {
    WarnNonBinary(args[0], table, level);
    std::cout << SolutionLine(level, SolveLevel(table, level)) << "\n";
  }
  return 0;
}

int RunShow(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("missing FILE or PACKDIR");
  const std::vector<int> levels = ParseLevels(args, 1);
  const rz::levels::LevelTable table = LoadLevelTable(args[0]);
  bool first = true;
  for (int level : levels) {
    WarnNonBinary(args[0], table, level);
    // The blank line goes between levels, not after the last; the source format allows it there.
    if (!first) std::cout << "\n";
    first = false;
    // The count in the header comes from solving the board now, which is the same fewest-flip
    // count that build compares a recorded one with.
    std::cout << FormatLevelHeader(level, SolveLevel(table, level)) << "\n"
              << FormatBoardRows(LevelBoard(table, level));
  }
  return 0;
}

// Faults are this command's result, so they go to standard output and lead to status 1. A table
// that cannot be loaded throws instead, and Main reports it on standard error.
int RunVerify(const std::vector<std::string>& args) {
  if (args.size() != 1) throw UsageError("expected one FILE or PACKDIR");
  const rz::levels::LevelTable table = LoadLevelTable(args[0]);
  const std::vector<std::string> faults = FindTableFaults(table);
  for (const std::string& fault : faults)
    std::cout << args[0] << ": " << fault << "\n";
  // Keyed by flip count, so the map's order puts the lowest count first and the highest last.
  // Levels needing 2, 5 and 5 flips give {2: 1, 5: 2}, reported as 2 to 5. Level 99 is left out,
  // and unsolvable levels add nothing.
  std::map<int, int> ramp;
  for (int level = 0; level < LevelCount - 1; ++level) {
    if (const std::optional<FlipSet> solution = SolveLevel(table, level))
      ++ramp[CountCells(*solution)];
  }
  if (faults.empty()) {
    std::cout << args[0] << ": ok, " << LevelCount
              << " levels; fewest flips of levels 0 to 98 run from "
              << (ramp.empty() ? 0 : ramp.begin()->first) << " to "
              << (ramp.empty() ? 0 : ramp.rbegin()->first) << "\n";
    return 0;
  }
  std::cout << args[0] << ": " << faults.size() << (faults.size() == 1 ? " fault" : " faults")
            << "\n";
  return kExitFailure;
}

// The innermost call runs first: the source is read, then checked against the solver, then saved.
// An error in either of the first two throws before OUT.dat is touched. The source path is passed
// a second time only so that messages can name it.
int RunBuild(const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("expected SOURCE.txt and OUT.dat");
  SaveLevelTable(BuildLevelTable(ReadLevelSource(args[0]), args[0]), args[1]);
  return 0;
}

int RunGenerate(const std::vector<std::string>& args) {
  uint64_t seed = kDefaultLevelSeed;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The option may stand before or after OUT.txt, and the last one wins if it is repeated. The
    // value is taken by stepping `i` past it, so it does not also land in `rest`.
    if (args[i] == "--seed") {
      if (i + 1 >= args.size()) throw UsageError("--seed needs a number");
      const std::string& value = args[++i];
      // Nineteen digits reach at most 9999999999999999999, which is below the 64-bit limit of
      // 18446744073709551615, so stoull cannot overflow. Every 20-digit seed is refused, even one
      // that would fit. The digit test also keeps out signs and spaces, which stoull would accept.
      if (value.empty() || value.size() > 19 ||
          value.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError("seed '" + value + "' is not a decimal number");
      }
      seed = std::stoull(value);
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() != 1) throw UsageError("expected one OUT.txt");
  // The whole text is made in memory before any output is opened, so a failure while generating
  // leaves an existing OUT.txt as it was.
  const std::string text = FormatLevelSource(GenerateLevels(seed), seed);
  if (rest[0] == "-") {
    // A failed write is not checked here; the flush in main catches it.
    std::cout << text;
    return 0;
  }
  std::string why;
  if (!disk::WriteOutput(rest[0], text.data(), text.size(), &why)) throw std::runtime_error(why);
  return 0;
}

// Built on the first call and kept until the program ends, so references to its entries stay valid
// while a command runs. The map sorts by name, so the overview lists build, generate, show, solve,
// verify, whatever the order below.
const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> commands = {
      {"solve",
       {"solve FILE|PACKDIR [LEVEL...]",
        "Prints the fewest-flip solution of each level (all 100 when none are named), one line "
        "each:\n"
        "  level 7 flips 3: 6,0 1,2 4,4   flips as x,y (column,row), sorted by row, then column\n"
        "  level 7 flips 0:               the board is already all off\n"
        "  level 7 unsolvable             no set of flips turns it off\n"
        "FILE is a 6400-byte levels.dat; PACKDIR a pack directory, whose \"levels.dat\" entry is "
        "read.\n",
        RunSolve}},
      {"verify",
       {"verify FILE|PACKDIR",
        "Checks a level table for the game: every cell byte 0 or 1; levels 0 to 98 solvable, not\n"
        "empty and all different; level 99 solvable. Prints each fault and a summary; exits 1 "
        "when\n"
        "any fault is found.\n",
        RunVerify}},
      {"show",
       {"show FILE|PACKDIR [LEVEL...]",
        "Prints the boards (all 100 when none are named) in the source form that build reads:\n"
        "a header 'level N flips K' or 'level N unsolvable', then 8 rows, '#' on, '.' off.\n",
        RunShow}},
      {"build",
       {"build SOURCE.txt OUT.dat",
        "Builds the 6400-byte level table from its text source. The source holds levels 0 to 99 "
        "in\n"
        "order, each a header 'level N flips K' (K = the fewest flips; or 'level N unsolvable') "
        "and\n"
        "8 rows of 8 cells, '#' on, '.' off. Blank lines and lines starting with ';' may stand\n"
        "between levels. A recorded count that the solver does not confirm is an error. OUT.dat "
        "is\n"
        "written beside its name under a fresh name (OUT.dat.tmp-XXXXXX) and renamed into place\n"
        "only when complete; a link, a folder or a device at OUT.dat is refused and left alone.\n",
        RunBuild}},
      {"generate",
       {"generate [--seed N] OUT.txt",
        "Writes a source of 100 levels: one-flip lessons 0 to 2 (inside, corner, edge), then "
        "boards\n"
        "whose fewest flips rise steadily from 2 to 24 at level 98, and 25 at level 99. The same\n"
        "seed always gives the same file. OUT.txt '-' writes to standard output. Default seed: "
        "1.\n",
        RunGenerate}},
  };
  return commands;
}

// The caller picks the stream: standard output when help was asked for, standard error when the
// command line was wrong.
void PrintOverview(std::ostream& out) {
  out << "usage: " << kTool << " COMMAND [ARGS]\n\n"
      << "Solves, checks, shows and builds the level table (levels.dat) of "
         "RazezAde.\n\ncommands:\n";
  for (const auto& [name, command] : Commands())
    out << "  " << command.usage << "\n";
  out << "\n'" << kTool << " COMMAND --help' or '" << kTool
      << " help COMMAND' describes a command; '" << kTool << " --version' shows the version.\n";
}

void PrintCommandHelp(const Command& command) {
  std::cout << "usage: " << kTool << " " << command.usage << "\n\n" << command.help;
}

}  // namespace

static int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintOverview(std::cerr);
    return kExitUsage;
  }
  if (args[0] == "--version") {
    std::cout << kTool << " " RZ_VERSION "\n";
    return 0;
  }
  // A bare "help" is answered here; with a second word it falls to the next test, which can
  // therefore read args[1].
  if (args[0] == "--help" || args[0] == "-h" || (args[0] == "help" && args.size() == 1)) {
    PrintOverview(std::cout);
    return 0;
  }
  if (args[0] == "help") {
    const auto found = Commands().find(args[1]);
    if (found == Commands().end()) {
      std::cerr << kTool << ": unknown command '" << args[1] << "'\n";
      return kExitUsage;
    }
    PrintCommandHelp(found->second);
    return 0;
  }
  const auto found = Commands().find(args[0]);
  if (found == Commands().end()) {
    std::cerr << kTool << ": unknown command '" << args[0] << "'\n\n";
    PrintOverview(std::cerr);
    return kExitUsage;
  }
  const Command& command = found->second;
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Looking for a help flag before the command runs means that "build a.txt b.dat --help" writes
  // nothing. A file really named "-h" has to be given as "./-h".
  for (const std::string& a : rest) {
    if (a == "--help" || a == "-h") {
      PrintCommandHelp(command);
      return 0;
    }
  }
  try {
    return command.run(rest);
  } catch (const UsageError& error) {
    std::cerr << kTool << " " << args[0] << ": " << error.what() << "\nusage: " << kTool << " "
              << command.usage << "\n";
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << kTool << " " << args[0] << ": " << error.what() << "\n";
    return kExitFailure;
  }
}

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader that left is a failed write, said and exit 1
  const int status = Main(argc, argv);
  // The stream may have failed at an earlier write, in which case the flush sets no new errno.
  // Clearing it first keeps an unrelated old error from being printed as the reason.
  errno = 0;
  // Flushing here, while a status can still be returned, turns a full disk or closed pipe into
  // status 1. This replaces whatever the command returned, even 0.
  if (!(std::cout << std::flush)) {
    std::cerr << kTool << ": standard output: write failed"
              << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
    return kExitFailure;
  }
  return status;
}
