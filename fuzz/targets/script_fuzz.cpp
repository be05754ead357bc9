// The headless runner's input script: any text parses to events or to one message naming a line.
#include <cstdint>
#include <string>

#include "platform/runner/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  runner::Script script;
  std::string error;
  if (runner::ParseScript(text, "fuzz.script", &script, &error)) {
    int last = -1;
    for (const runner::ScriptEvent& event : script.events) {
      // Sorted by frame, within the frame bound: the run's length must fit in an int.
      if (event.frame < last || event.frame < 0 || event.frame > runner::kMaxScriptFrame) __builtin_trap();
      last = event.frame;
    }
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
