// Message boxes wrap to the screen: no line wider than a 1024-pixel screen, every word kept, the
// headline first.
#include "platform/sdl/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::sdl::kMessageColumns;
using platform::sdl::kWidestGlyphPixels;

// Wrapping may turn a space into a line break or add indentation, so both are dropped before
// comparing; a lost, doubled or reordered character still shows.
std::string WithoutBreaks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

TEST(MessageBoxText, LinesFitTheScreenAndKeepEveryWord) {
  static_assert(kMessageColumns * kWidestGlyphPixels + 2 * 40 <= 1024, "a line must fit 1024 px");
  // This path is 290 characters long without a single space, so wrapping at spaces alone could not
  // shorten it.
  const std::string deep =
      "/home/player/" + std::string(120, 'd') + "/" + std::string(150, 'e') + "/Graph";
  const std::string cases[] = {
      // the pack report as the desktop said it on one line of 242 characters
      "the resource pack in /usr/share/razezade/Graph/ is damaged, 2 entries are faulty:\n"
      "  title.tga: the picture's header says 176 x 220 but the entry holds 100 bytes of its "
      "77440\n"
      "  click.wav: the file ends inside its data chunk\n"
      "The game runs with what it can read; 'razezade-pack verify /usr/share/razezade/Graph' "
      "checks every entry.",
      "cannot write in " + deep + ": Read-only file system.",
      "short",
  };
  for (const std::string& details : cases) {
    const std::string text =
        platform::sdl::MessageBoxText("Your records cannot be saved.", details);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix, blank line included.
    EXPECT_EQ(text.rfind("Your records cannot be saved.\n\n", 0), 0u) << text;
    size_t start = 0;
    // Equality is allowed so that an empty last line is visited too; after the last line, start
    // becomes size + 1 and the loop ends.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      EXPECT_LE(end - start, kMessageColumns) << text.substr(start, end - start);
      start = end + 1;
    }
    EXPECT_EQ(WithoutBreaks(text), WithoutBreaks("Your records cannot be saved." + details));
  }
}

TEST(MessageBoxText, IndentedLinesKeepTheirIndentWhenTheyWrap) {
  // The input is 2 + 40 + 1 + 40 = 83 characters, over the limit of 72, so it breaks at the space,
  // which is dropped, and the second line repeats the two-space indent.
  const std::string text =
      platform::sdl::WrapText("  " + std::string(40, 'a') + " " + std::string(40, 'b'), 72);
  EXPECT_EQ(text, "  " + std::string(40, 'a') + "\n  " + std::string(40, 'b'));
}

}  // namespace
