// The configuration manager's settings, kept in a small text file so that they outlast the
// program: one "KEY=VALUE" line per setting, KEY being the characteristic path, "/" and the parm
// name. '%', '=', CR and LF are written as %25, %3D, %0D and %0A. The file is replaced atomically.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform::live {

// $XDG_CONFIG_HOME/razezade/settings.txt, else ~/.config/razezade/settings.txt; empty when
// neither variable is set.
std::string DefaultSettingsPath();

// A few settings of a line each: a file larger than this is no settings file of ours.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

// One setting as the file holds it, with its line number (from 1).
struct SettingLine {
  std::string key;
  std::string value;
  int line = 0;
};

// A line the desktop cannot use, and why ("'this is not a setting' is not a setting; ...").
// Line 0: the file as a whole.
struct SettingsFault {
  int line = 0;
  std::string text;
};

// The file read for the player: its settings and the lines that are no setting, in file order.
struct SettingsFile {
  std::vector<SettingLine> settings;
  std::vector<SettingsFault> faults;
  std::string bytes;  // the file as read, to tell whether it has changed since
};

class SettingsStore {
 public:
  explicit SettingsStore(std::string path) : path_(std::move(path)) {}

  // Reads the file; a missing or unreadable file is an empty store. Lines that do not parse
  // are passed over.
  std::map<std::string, std::string> Load() const;
  // The same, line by line, with what could not be read said; a file that cannot be read at all
  // is one fault.
  SettingsFile Read() const;
  // Sets one value and rewrites the file (creating its directory), or says why it could not.
  // Every other line, comments and lines that do not parse included, is kept as it was. A file
  // that exists but cannot be read is left alone: the write is refused, not made from nothing.
  bool Apply(const std::string& key, const std::string& value, std::string* error);

  // Removes the temporary files that a rewrite cut off by a crash left beside the file (the
  // file's name, a dot and six letters or digits). Only for a copy that no other copy runs beside.
  void RemoveLeftovers() const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace platform::live
