// A live device holds a key-up back until a frame has been presented after its key-down, so that
// the game, which reads its keys once a frame, sees every press however short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/live/keys/key_router.h"

namespace {

using platform::live::KeyRouter;

// Each step: "d<key>" and "u<key>" a source's key-down and key-up (source 1 unless the key is
// upper case: source 2), "|" a presented frame, "(" and ")" a rest between frames, whose input the
// next present dispatches; then what the game received, by frame.
struct Case {
  const char* name;
  const char* steps;
  const char* received;
};

const Case kCases[] = {
    {"a tap within one frame waits for the frame", "dB uB | |", "+B | -B |"},
    {"a key held over a frame goes up at once", "dB | uB |", "+B | -B |"},
    {"two taps within one frame are two presses", "dB uB dB uB | | |", "+B | -B +B | -B |"},
    {"other keys are not held back behind one", "dB uB dS | uS |", "+B +S | -B -S |"},
    {"key repeat goes through; the one key-up waits", "dL dL dL uL |", "+L +L +L | -L"},
    {"a second source keeps the key down", "dS DS uS | US |", "+S +S | -S |"},
    {"a key-up whose key-down was never passed on stays ours", "uB |", "|"},
    {"a tap within one rest waits for the frame after the next", "| (dB uB) | |", "| +B | | -B"},
    {"a press in a rest, its release in the next present", "(dB) | uB | |", "+B | | -B |"},
    {"a press held over the present after its rest", "(dB) | | uB |", "+B | | -B |"},
};

short KeyFor(char name) {
  switch (name) {
    case 'B':
    case 'b':
      return platform::kVkB;
    case 'S':
    case 's':
      return platform::kVkStart;
    default:
      return platform::kVkLeft;
  }
}

char NameFor(short key) {
  return key == platform::kVkB ? 'B' : key == platform::kVkStart ? 'S' : 'L';
}

TEST(KeyRouter, EveryPressIsSeenByAFrameBeforeItsRelease) {
  for (const Case& c : kCases) {
    std::string received;
    KeyRouter router([&](bool down, short key) {
      received += std::string(down ? "+" : "-") + NameFor(key) + " ";
    });
    std::string steps = c.steps;
    for (size_t i = 0; i < steps.size(); ++i) {
      char step = steps[i];
      if (step == '|') {
        received += "| ";
        router.FramePresented();
      } else if (step == '(' || step == ')') {
        router.DispatchAtNextPresent(step == '(');
      } else if (step == 'd' || step == 'u' || step == 'D' || step == 'U') {
        char key = steps[++i];
        int64_t source = (step == 'D' || step == 'U') ? 2 : 1;
        if (step == 'd' || step == 'D') {
          router.Down(source, KeyFor(key));
        } else {
          router.Up(source, KeyFor(key));
        }
      }
    }
    while (!received.empty() && received.back() == ' ') {
      received.pop_back();
    }
    EXPECT_EQ(received, c.received) << c.name;
  }
}

}  // namespace
