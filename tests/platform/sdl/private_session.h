// Private runtime, configuration and data directories for a run, as a user's session has them.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

inline void UsePrivateSession(const std::string& directory) {
  std::string runtime = directory + "/runtime";
  mkdir(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (directory + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (directory + "/data").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (directory + "/pictures").c_str(), 1);
}
