#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/sdl/sdl_device.h"
#include "tests/support/temp_dir.h"

namespace {

// The first copy of the desktop to take the game's mutex removes what a crashed rewrite left, and
// tells its host (which removes the records' leftover); a copy that finds the mutex taken leaves
// everything alone, since the first one may be saving.
TEST(SettingsStore, TheFirstCopyRemovesLeftoversAndALaterCopyNone) {
  TempDir dir;
  const std::string runtime = dir.File("runtime");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const char* saved = getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  platform::sdl::DesktopOptions options;
  options.root = dir.Path();
  options.settingsPath = dir.File("settings.txt");
  std::ofstream(dir.File("settings.txt.tmp-Xy12Zw")) << "cut off";
  int told = 0;
  {
    platform::sdl::SdlDevice first(options);
    first.onFirstCopy = [&] { ++told; };
    EXPECT_EQ(first.CreateNamedMutex(u"RazezAde"), platform::MutexOutcome::Created);
    EXPECT_EQ(access(dir.File("settings.txt.tmp-Xy12Zw").c_str(), F_OK), -1);
    EXPECT_EQ(told, 1);
    std::ofstream(dir.File("settings.txt.tmp-Ab34Cd")) << "being written by the first copy";
    platform::sdl::SdlDevice second(options);
    second.onFirstCopy = [&] { ++told; };
    EXPECT_EQ(second.CreateNamedMutex(u"RazezAde"), platform::MutexOutcome::AlreadyExists);
    EXPECT_EQ(access(dir.File("settings.txt.tmp-Ab34Cd").c_str(), F_OK), 0);
    EXPECT_EQ(told, 1);
  }
  savedRuntime.empty() ? unsetenv("XDG_RUNTIME_DIR") : setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

}  // namespace
