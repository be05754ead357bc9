// Whether the player's records are kept, and the player told once when they are not: by the check
// of the saves folder at start, when a file of theirs has no folder to go to, or when a save fails
// while the game runs.
#pragma once

#include <string>

#include "platform/sdl/notices.h"
#include "platform/sdl/player_files.h"

namespace platform::sdl {

class SavesCheck {
 public:
  explicit SavesCheck(Notices* notices) : notices_(notices) {}

  // At start: the saves folder checked (and made safe), and what is wrong told.
  void CheckAtStart(PlayerFiles* files);
  // A file of the player's was refused a place (`why`).
  void PlaceRefused(const std::string& why);
  // A host call on a file failed with errno `error`. The game writes only its records, so a
  // failed write, move or removal is a record not saved; reading is the game's own business.
  void CallFailed(const std::string& operation, const std::string& hostPath, int error);

 private:
  void TellRecordsLost(const std::string& why);

  Notices* notices_;
  bool told_ = false;  // the player has heard that the records are not kept
};

}  // namespace platform::sdl
