#include "platform/sdl/saves_check.h"

#include <cerrno>
#include <cstring>

namespace platform::sdl {

namespace {

// What a failed call of a save did, for the player.
const char* VerbFor(const std::string& operation) {
  if (operation == "move") {
    return "replace";
  }
  return operation == "delete" ? "remove" : "write";
}

}  // namespace

void SavesCheck::CheckAtStart(PlayerFiles* files) {
  std::string note;
  const std::string problem = files->CheckSaves(&note);
  if (!note.empty()) {
    notices_->Warn(note);
  }
  if (!problem.empty()) {
    TellRecordsLost(problem);
  }
}

void SavesCheck::PlaceRefused(const std::string& why) {
  if (!told_) {
    TellRecordsLost(why);
  }
}

void SavesCheck::CallFailed(const std::string& operation, const std::string& hostPath, int error) {
  // A temporary file that is not there needs no removing.
  if (operation == "open" || operation == "read" || (operation == "delete" && error == ENOENT) ||
      told_) {
    return;
  }
  told_ = true;
  const std::string why = std::string("cannot ") + VerbFor(operation) + " " + hostPath + ": " +
                          std::strerror(error);
  notices_->Tell("a record was not saved: " + why + "; the records last for this session only",
                 "RazezAde: a record was not saved", "A record was not saved.",
                 why + ". The records of this session last until the game ends; make room, or make "
                       "the folder writable, to keep the next ones.");
}

void SavesCheck::TellRecordsLost(const std::string& why) {
  told_ = true;
  // What to do, whatever the cause: a folder of the player's own that the game may write, found
  // where the game looks, or named by XDG_DATA_HOME.
  const std::string remedy =
      "To keep them, make that folder yours and writable (or remove what stands in its place), "
      "or set XDG_DATA_HOME to a folder that is, and start the game again.";
  notices_->Tell("the records cannot be kept: " + why + "; they last for this session only. " +
                     remedy,
                 "RazezAde: the records cannot be kept", "Your records cannot be saved.",
                 why + ". The records of this session last until the game ends. " + remedy);
}

}  // namespace platform::sdl
