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
  notices_->Tell("the records cannot be kept: " + why + "; they last for this session only",
                 "RazezAde: the records cannot be kept", "Your records will not be saved.",
                 why + ". The records of this session last until the game ends.");
}

}  // namespace platform::sdl
