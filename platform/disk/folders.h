// Host paths and folders as the host programs keep them: written out lexically normal, and made
// private to the player when they are missing.
#pragma once

#include <string>

namespace disk {

// An XDG base folder: $VARIABLE when it is an absolute path, else $HOME/underHome when HOME is
// one; empty when neither is.
std::string XdgBaseFolder(const char* variable, const char* underHome);

// The path lexically normal, without a trailing slash ("/" stays "/").
std::string NormalPath(const std::string& path);

// Creates every missing folder of an absolute path (mode 0700). False with *error "cannot create
// FOLDER: why" when one cannot be made.
bool MakePrivateFolders(const std::string& directory, std::string* error);

}  // namespace disk
