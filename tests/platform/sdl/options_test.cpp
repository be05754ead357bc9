/*
 * Checks how the desktop's command line becomes a DesktopOptions, and what its two help texts
 * contain. The parsing tests go through a helper that builds an argv from plain strings, then
 * compare the returned ParseResult and either the filled options or the error text. The help test
 * also asks for both usage texts and looks for phrases that must be in both, or in the full one
 * alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/desktop.h"

namespace {

using platform::sdl::DesktopOptions;
using platform::sdl::ParseResult;

// The program name goes in first, as argv[0], and before any pointer is taken, because inserting
// moves the strings. The pointers lead into the local args, so they are valid only until this
// returns.
ParseResult Parse(std::vector<std::string> args, DesktopOptions* options, std::string* error) {
  args.insert(args.begin(), "razezade");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return platform::sdl::ParseDesktopOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(DesktopOptions, ReadsEveryOption) {
  DesktopOptions options;
  std::string error;
  // "2,-352" gives xPitch 2 and yPitch -352, so a negative pitch must be accepted.
  ASSERT_EQ(Parse({"--scale", "5", "--fullscreen", "--mute", "--speak", "--record", "s.txt", "--root", "/r",
                   "--display-layout", "2,-352"},
                  &options, &error),
            ParseResult::Run)
      << error;
  EXPECT_EQ(options.scale, 5);
  EXPECT_TRUE(options.fullscreen);
  EXPECT_TRUE(options.mute);
  EXPECT_TRUE(options.speak);
  EXPECT_EQ(options.recordPath, "s.txt");
  EXPECT_EQ(options.root, "/r");
  EXPECT_EQ(options.layout.xPitch, 2);
  EXPECT_EQ(options.layout.yPitch, -352);

  DesktopOptions defaults;
  ASSERT_EQ(Parse({}, &defaults, &error), ParseResult::Run);
  EXPECT_EQ(defaults.scale, 3);
  EXPECT_FALSE(defaults.fullscreen);
  EXPECT_FALSE(defaults.speak);
  EXPECT_EQ(defaults.layout.yPitch, 352);
  // Help is the result even when another valid option comes before it.
  EXPECT_EQ(Parse({"--mute", "--help"}, &defaults, &error), ParseResult::Help);
}

TEST(DesktopOptions, BadOptionsNameWhatIsWrong) {
  struct Case {
    // Must not be empty, as the failure message prints the first argument.
    std::vector<std::string> args;
    const char* mentions;
  };
  // A missing value is reported by option name, while 0, 3x and 17 must be quoted back as typed.
  const Case cases[] = {
      {{"--scale"}, "--scale needs a value"},
      {{"--scale", "0"}, "'0'"},
      {{"--scale", "3x"}, "'3x'"},
      {{"--scale", "17"}, "'17'"},
      {{"--record", ""}, "--record"},
      {{"--root"}, "--root needs a value"},
      {{"--display-layout", "2,2"}, "overlap"},
      {{"--frobnicate"}, "'--frobnicate'"},
  };
  for (const Case& c : cases) {
    // Fresh objects keep an earlier case's error text from satisfying this one.
    DesktopOptions options;
    std::string error;
    EXPECT_EQ(Parse(c.args, &options, &error), ParseResult::Error) << c.args[0];
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

TEST(DesktopOptions, HelpSpeaksToPlayersAndHelpAllListsEveryOption) {
  DesktopOptions options;
  std::string error;
  EXPECT_EQ(Parse({"--help-all"}, &options, &error), ParseResult::HelpAll);
  // False asks for the players' text, true for the one with every option.
  const std::string help = platform::sdl::DesktopUsage(false);
  const std::string all = platform::sdl::DesktopUsage(true);
  // What A, B and Start do on each screen, and where the saves live, in both.
  for (const char* text : {"Title screen", "Level list", "Play", "Help page", "B plays", "A quits",
                           "Start flips", "Enter or Space", "Escape", "F11", "F12", "left stick",
                           "KQhighscore.dat", "XDG_DATA_HOME", "settings.txt", "--help-all",
                           "help page always shows the default"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
    EXPECT_NE(all.find(text), std::string::npos) << text;
  }
  // Paths in the host's own form: no device path with backslashes.
  EXPECT_EQ(all.find('\\'), std::string::npos) << all;
  // The options for replays and tests only in --help-all.
  for (const char* option : {"--record", "--root", "--display-layout", "--headless"}) {
    EXPECT_EQ(help.find(option), std::string::npos) << option;
    EXPECT_NE(all.find(option), std::string::npos) << option;
  }
}

}  // namespace
