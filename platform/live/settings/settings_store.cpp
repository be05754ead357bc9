#include "platform/live/settings/settings_store.h"

#include "platform/disk/folders.h"
#include "platform/disk/host_file.h"
#include "platform/disk/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::live {

// Our temporary files carry a marker of their own, so that clearing the leftovers of a cut-off
// save never takes a player's own "settings.txt.backup".
constexpr char TemporaryMarker[] = ".tmp-";

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '=': out += "%3D"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) {
      return false;
    }
    std::string code = text.substr(i + 1, 2);
    if (code == "25") {
      out->push_back('%');
    } else if (code == "3D") {
      out->push_back('=');
    } else if (code == "0D") {
      out->push_back('\r');
    } else if (code == "0A") {
      out->push_back('\n');
    } else {
      return false;
    }
    i += 2;
  }
  return true;
}

}  // namespace

std::string DefaultSettingsPath() {
  const std::string config = disk::XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  return config.empty() ? config : config + "/razezade/settings.txt";
}

namespace {

// KEY=VALUE, both unescaped; false for a comment, a blank line or a line that does not parse.
bool ParseLine(const std::string& line, std::string* key, std::string* value) {
  if (line.empty() || line[0] == '#') {
    return false;
  }
  size_t equals = line.find('=');
  return equals != std::string::npos && Unescape(line.substr(0, equals), key) &&
         Unescape(line.substr(equals + 1), value) && !key->empty();
}

// The whole file. A missing file is empty; any other failure to read it (a FIFO, a device, a
// file far larger than settings ever are) is an error, never taken for an empty file: the next
// write would replace every setting with one.
bool ReadWhole(const std::string& path, std::string* text, std::string* error) {
  if (ReadHostFile(path, kMaxSettingsBytes, text, error) != HostRead::Refused) {
    return true;
  }
  *error = "cannot read " + *error;
  return false;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    if (newline == std::string::npos) {
      lines.push_back(text.substr(start));  // a last line without its newline
      break;
    }
    lines.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
  return lines;
}

}  // namespace

std::map<std::string, std::string> SettingsStore::Load() const {
  std::map<std::string, std::string> settings;
  std::string text;
  std::string error;
  if (!ReadWhole(path_, &text, &error)) {
    return settings;
  }
  for (const std::string& line : SplitLines(text)) {
    std::string key;
    std::string value;
    if (ParseLine(line, &key, &value)) {
      settings[key] = value;
    }
  }
  return settings;
}

SettingsFile SettingsStore::Read() const {
  SettingsFile file;
  std::string error;
  if (!ReadWhole(path_, &file.bytes, &error)) {
    file.faults.push_back({0, error + " (left as it is)"});
    file.bytes.clear();
    return file;
  }
  int number = 0;
  for (const std::string& line : SplitLines(file.bytes)) {
    ++number;
    SettingLine setting;
    setting.line = number;
    if (ParseLine(line, &setting.key, &setting.value)) {
      file.settings.push_back(setting);
    } else if (line.find_first_not_of(" \t") != std::string::npos && line[0] != '#') {
      file.faults.push_back(
          {number, "'" + line + "' is not a setting (a setting is NAME=VALUE, a comment starts with #)"});
    }
  }
  return file;
}

bool SettingsStore::Apply(const std::string& key, const std::string& value, std::string* error) {
  if (path_.empty()) {
    *error = "no settings file: neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  std::string old;
  if (!ReadWhole(path_, &old, error)) {
    *error += " (left as it is)";
    return false;
  }
  // Every other line stays as it was, comments and lines we cannot read included: a person or
  // a later version may have written them. The setting takes the place of its first line.
  std::string text;
  bool placed = false;
  std::string line = Escape(key) + '=' + Escape(value);
  for (const std::string& existing : SplitLines(old)) {
    std::string name;
    std::string setting;
    if (ParseLine(existing, &name, &setting) && name == key) {
      if (!placed) {
        text += line + '\n';
        placed = true;
      }
      continue;  // a later line of the same key would win over ours when read back
    }
    text += existing + '\n';
  }
  if (old.empty()) {
    text = "# RazezAde settings: characteristic path/parm=value\n";
  }
  if (!placed) {
    text += line + '\n';
  }
  size_t slash = path_.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path_.substr(0, slash);
  if (!disk::MakePrivateFolders(directory, error)) {
    return false;
  }
  // Written beside the file under a fresh name of our own (never an existing file or link
  // someone left there) and renamed over it, so a crash leaves the old or the new file. Only a
  // regular file is replaced: a link or a device at the settings' name is left as it is.
  if (!disk::ReplaceFile(path_, text, error, 0600)) return false;
  return true;
}

void SettingsStore::RemoveLeftovers() const {
  if (path_.empty()) {
    return;
  }
  size_t slash = path_.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path_.substr(0, slash);
  const std::string prefix =
      (slash == std::string::npos ? path_ : path_.substr(slash + 1)) + TemporaryMarker;
  DIR* folder = opendir(directory.c_str());
  if (folder == nullptr) {
    return;
  }
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
        !std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
      continue;
    }
    struct stat info {};
    // A file or a link of that name is ours to remove; a folder someone made there is not.
    if (fstatat(dirfd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) {
      unlinkat(dirfd(folder), name.c_str(), 0);
    }
  }
  closedir(folder);
}

}  // namespace platform::live
