// The script's frame numbers at the edges of what a run may hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/runner/script.h"

namespace {

TEST(ScriptFrame, RunsFromZeroToTheLargestFrameAndNoFurther) {
  const struct {
    const char* word;
    int frame;  // -1: refused
  } cases[] = {
      {"0", 0},
      {"000000007", 7},
      {"100000000", runner::kMaxScriptFrame},
      {"100000001", -1},
      {"999999999", -1},
      {"0000000001", -1},  // ten digits are too many, whatever their value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    runner::Script script;
    std::string error;
    const bool parsed =
        runner::ParseScript(std::string(c.word) + " down a\n", "s", &script, &error);
    if (c.frame < 0) {
      EXPECT_FALSE(parsed);
      EXPECT_EQ(error.rfind("s:1: expected a frame number from 0 to 100000000", 0), 0u) << error;
    } else {
      ASSERT_TRUE(parsed) << error;
      ASSERT_EQ(script.events.size(), 1u);
      EXPECT_EQ(script.events[0].frame, c.frame);
    }
  }
}

}  // namespace
