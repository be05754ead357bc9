#include "platform/sdl/notices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/disk/folders.h"
#include "platform/disk/host_file.h"
#include "platform/disk/output_file.h"
#include "platform/sdl/box_signals.h"
#include "platform/sdl/message_box.h"

namespace platform::sdl {

namespace {

// Where the desktop notes which settings file's faults the player has seen: its own state, not
// the player's settings. Empty when there is no such folder.
std::string SeenFaultsPath() {
  const std::string state = disk::XdgBaseFolder("XDG_STATE_HOME", ".local/state");
  return state.empty() ? state : state + "/razezade/settings-faults-seen";
}

// The settings file as it is now, as a short text (FNV-1a, 64 bits).
std::string Fingerprint(const std::string& path, const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : path + '\n' + bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

void Notices::Warn(const std::string& line) {
  if (!said_[line]) {
    said_[line] = true;
    std::fprintf(stderr, "razezade: %s\n", line.c_str());
  }
}

void Notices::Tell(const std::string& line, const std::string& title, const std::string& headline,
                   const std::string& details) {
  if (said_[line]) {
    return;
  }
  said_[line] = true;
  std::fprintf(stderr, "razezade: %s\n", line.c_str());
  std::string text = details;
  if (!text.empty()) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  boxes_.push_back({title, MessageBoxText(headline, text)});
  if (!gameRunning_) {
    ShowWaitingBoxes();
  }
}

void Notices::TellSettingsFaults(const std::string& path, const live::SettingsFile& file) {
  if (file.faults.empty()) {
    return;
  }
  std::vector<live::SettingsFault> faults = file.faults;
  std::stable_sort(faults.begin(), faults.end(),
                   [](const live::SettingsFault& a, const live::SettingsFault& b) { return a.line < b.line; });
  std::string list;
  for (const live::SettingsFault& fault : faults) {
    const std::string where = fault.line == 0 ? "" : "line " + std::to_string(fault.line) + ": ";
    Warn(path + (fault.line == 0 ? ": " : ":" + std::to_string(fault.line) + ": ") + fault.text +
         (fault.line == 0 ? "" : "; the line is left out"));
    list += "\n" + where + fault.text;
  }
  // The box comes once for a file as it is: again only when the file has changed.
  const std::string seenPath = SeenFaultsPath();
  const std::string fingerprint = Fingerprint(path, file.bytes);
  std::string seen;
  std::string error;
  if (!seenPath.empty() && ReadHostFile(seenPath, 64, &seen, &error) == HostRead::Read &&
      seen == fingerprint) {
    return;
  }
  Tell("the settings file " + path + " has faults (said above); mend or remove those lines",
       "RazezAde: lines of the settings file are left out",
       "Some lines of your settings file are left out.",
       path + ", in file order:" + list +
           "\nThe lines are left out and the game plays with the rest. Key bindings are "
           "explained in 'man razezade'. This message comes again only when the file changes.");
  const size_t slash = seenPath.rfind('/');
  if (!seenPath.empty() && disk::MakePrivateFolders(seenPath.substr(0, slash), &error)) {
    disk::ReplaceFile(seenPath, fingerprint, &error);  // unsaid when it fails: the box comes again
  }
}

void Notices::GameWindowOpened(Uint32 windowId) {
  gameRunning_ = true;
  gameWindow_ = windowId;
}

void Notices::ShowWaitingBoxes() {
  if (boxes_.empty()) {
    return;
  }
  std::vector<Box> boxes;
  boxes.swap(boxes_);
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
  for (const Box& box : boxes) {
    if (BoxSignals::Interrupted()) {
      break;  // the game is ending: what is left is on stderr already
    }
    if (onMessageBox) {
      onMessageBox(box.text);
    } else if (driver != nullptr && std::strcmp(driver, "dummy") != 0) {
      // A display that shows nothing (SDL's dummy driver) has no room for a box either.
      SDL_Window* parent = gameRunning_ ? SDL_GetWindowFromID(gameWindow_) : nullptr;
      BoxSignals signals;
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, box.title.c_str(), box.text.c_str(), parent);
    }
  }
}

}  // namespace platform::sdl
