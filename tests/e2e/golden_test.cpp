// A short session on the default pack, kept as a regression check: its trace must stay the same
// byte for byte. After a deliberate change of the game or the default pack, regenerate it with
//   RZ_REGENERATE_GOLDEN=1 <build>/tests/bin/e2e_golden_test
// and review the difference before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

const std::string kGoldenScript = std::string(RZ_GOLDEN_DIR) + "/short_session.script";
const std::string kGoldenTrace = std::string(RZ_GOLDEN_DIR) + "/short_session.trace";

std::string RunGoldenSession() {
  GameRoot root;
  const RunResult run = RunProgram(
      {GameBinary(), "--headless", "--root", root.Path(), "--script", kGoldenScript, "--trace", "-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

TEST(Golden, ShortSessionTraceIsUnchanged) {
  const std::string trace = RunGoldenSession();
  if (std::getenv("RZ_REGENERATE_GOLDEN") != nullptr) {
    WriteFile(kGoldenTrace, trace);
    GTEST_SKIP() << "regenerated " << kGoldenTrace;
  }
  const std::string golden = ReadFile(kGoldenTrace);
  if (trace == golden) return;
  std::istringstream now(trace), kept(golden);
  std::string nowLine, keptLine;
  for (int line = 1;; ++line) {
    const bool haveNow = static_cast<bool>(std::getline(now, nowLine));
    const bool haveKept = static_cast<bool>(std::getline(kept, keptLine));
    if (!haveNow && !haveKept) break;
    if (!haveNow || !haveKept || nowLine != keptLine) {
      FAIL() << kGoldenTrace << ":" << line << " differs\n  kept: " << (haveKept ? keptLine : "(none)")
             << "\n   now: " << (haveNow ? nowLine : "(none)");
    }
  }
  FAIL() << "the traces differ in their line ends";
}

// The session itself: what the golden trace is a trace of.
TEST(Golden, ShortSessionSolvesLevel3AndQuits) {
  const Trace trace = ParseTrace(ReadFile(kGoldenTrace));
  EXPECT_EQ(trace.end, "quit");
  bool solved = false;
  for (const TraceFrame& frame : trace.frames) solved = solved || frame.state == 1;
  EXPECT_TRUE(solved);
  EXPECT_EQ(trace.frames.back().level, 3);
  // Each frame runs the screen that the one before left current; the first runs the title.
  ASSERT_FALSE(trace.frames.empty());
  EXPECT_EQ(trace.frames[0].ran, 0);
  for (size_t i = 1; i < trace.frames.size(); ++i) {
    EXPECT_EQ(trace.frames[i].ran, trace.frames[i - 1].screen) << "frame " << i + 1;
  }
}

}  // namespace
}  // namespace e2e
