// A private device root for one run of the game: a copy of the default pack in Graph/, so that the
// records file a run writes never touches the build's pack or another test's.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/sdl/temp_dir.h"

#ifndef RZ_GRAPH_SOURCE
#error "RZ_GRAPH_SOURCE must name the built default pack directory"
#endif

// Makes DIR/Graph with the default pack; false when the pack has not been built.
inline bool MakeGameRoot(const std::string& directory) {
  struct stat info {};
  std::string pack = std::string(RZ_GRAPH_SOURCE) + "/vornsel.idx";
  if (stat(pack.c_str(), &info) != 0) {
    return false;
  }
  std::string command = "mkdir -p '" + directory + "/Graph' && cp '" + RZ_GRAPH_SOURCE +
                        "'/vornsel.idx '" + RZ_GRAPH_SOURCE + "'/vornsel.dat '" + directory + "/Graph/'";
  return std::system(command.c_str()) == 0;
}

// Private runtime and configuration directories for a run, as a user's session has them.
inline void UsePrivateSession(const std::string& directory) {
  std::string runtime = directory + "/runtime";
  mkdir(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (directory + "/config").c_str(), 1);
}
