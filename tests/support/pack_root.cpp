/*
 * Turns a directory into a game root by creating Graph/ under it and copying in the two pack
 * files, where the first failure ends the work with false and GameRoot's constructor turns that
 * into an exception.
 */
#include "tests/support/pack_root.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifndef RZ_DEFAULT_PACK_DIR
#error "RZ_DEFAULT_PACK_DIR must name the built default pack directory"
#endif

std::string DefaultPackDirectory() { return RZ_DEFAULT_PACK_DIR; }

bool MakeGameRoot(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(fs::path(directory) / "Graph", error);
  if (error) return false;
  for (const char* name : {"vornsel.idx", "vornsel.dat"}) {
    fs::copy_file(fs::path(DefaultPackDirectory()) / name, fs::path(directory) / "Graph" / name,
                  fs::copy_options::overwrite_existing, error);
    if (error) return false;
  }
  return true;
}

GameRoot::GameRoot(bool withPack) {
  std::filesystem::create_directory(Graph());
  // A throw here still removes the directory, since the TempDir base is already built.
  if (withPack && !MakeGameRoot(Path())) {
    throw std::runtime_error("cannot copy the default pack from " + DefaultPackDirectory() +
                             " (has it been built?)");
  }
}
