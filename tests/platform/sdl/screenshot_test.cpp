// Where the desktop saves its screenshots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sdl/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

// Both calls get the same time stamp, so only the file already in the folder can make the second
// name differ from the first.
TEST(Screenshot, NamedByDateAndTimeWithoutOverwriting) {
  TempDir dir;
  std::tm when{};
  // Years count from 1900 and months from 0, so these fields mean 29 February 2024, a leap day.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 1;
  when.tm_mday = 29;
  when.tm_hour = 13;
  when.tm_min = 5;
  when.tm_sec = 9;
  // A negative value leaves it to mktime to work out whether summer time applies, so the hour
  // stays 13 in local time.
  when.tm_isdst = -1;
  std::time_t stamp = std::mktime(&when);
  std::string first = platform::sdl::ScreenshotPath(dir.Path(), stamp);
  EXPECT_EQ(first, dir.Path() + "/razezade-20240229-130509.png");
  // Takes the first name, so the next call has to add "-2".
  std::ofstream(first) << "taken";
  EXPECT_EQ(platform::sdl::ScreenshotPath(dir.Path(), stamp), dir.Path() + "/razezade-20240229-130509-2.png");
}

struct PicturesCase {
  const char* name;
  const char* picturesVariable;  // "" for unset; "@" stands for the test's folder
  const char* userDirs;          // the line in user-dirs.dirs; nullptr for no file
  bool homePictures;             // ~/Pictures exists
  const char* expected;          // under the test's folder
};

TEST(Screenshot, GoesToThePicturesFolderAsXdgUserDirFindsIt) {
  const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  const PicturesCase cases[] = {
      {"the variable first", "@/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", true, "shots"},
      {"then user-dirs.dirs, made when missing", "", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", true,
       "home/Bilder"},
      {"an absolute path there", "", "XDG_PICTURES_DIR=\"@/elsewhere\"", false, "elsewhere"},
      {"a folder turned off there", "", "XDG_PICTURES_DIR=\"$HOME/\"", true, "home/Pictures"},
      {"then ~/Pictures", "", nullptr, true, "home/Pictures"},
      {"then the records' folder", "", nullptr, false, "data/razezade"},
      {"a relative variable counts for nothing", "shots", nullptr, false, "data/razezade"},
  };
  for (const PicturesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a directory made in one cannot be found by the next.
    TempDir dir;
    auto place = [&](std::string text) {
      // Each search starts again from the beginning, so the folder's own path must not contain
      // "@", or the loop would not end.
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.Path());
      return text;
    };
    std::filesystem::create_directories(dir.File("home/.config"));
    if (c.homePictures) std::filesystem::create_directories(dir.File("home/Pictures"));
    if (c.userDirs != nullptr) {
      std::ofstream(dir.File("home/.config/user-dirs.dirs")) << "# written by xdg-user-dirs-update\n"
                                                            << place(c.userDirs) << "\n";
    }
    setenv("HOME", dir.File("home").c_str(), 1);
    // With this unset, the configuration is looked for in .config under the HOME set above, where
    // the file was just written.
    unsetenv("XDG_CONFIG_HOME");
    if (c.picturesVariable[0] != 0) {
      setenv("XDG_PICTURES_DIR", place(c.picturesVariable).c_str(), 1);
    } else {
      unsetenv("XDG_PICTURES_DIR");
    }
    EXPECT_EQ(platform::sdl::PicturesDirectory(dir.File("data/razezade")), dir.File(c.expected));
    struct stat info {};
    // The chosen folder must exist after the call, even where the case did not make it, as with
    // home/Bilder. The expected path starting with 'd', the records' folder, is excused.
    EXPECT_TRUE(stat(dir.File(c.expected).c_str(), &info) == 0 || c.expected[0] == 'd');
  }
  unsetenv("XDG_PICTURES_DIR");
  setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
