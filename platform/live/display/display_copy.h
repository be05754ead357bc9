// The game's side of a live device's display: the display memory it copies into, open between
// GXOpenDisplay and GXCloseDisplay, and each finished copy gathered into a plain picture that the
// device then shows its own way.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "platform/live/display/frame_memory.h"

namespace platform::live {

class DisplayCopy {
 public:
  explicit DisplayCopy(const DisplayLayout& layout = DisplayLayout());

  void Open() { open_ = true; }
  void Close() { open_ = false; }
  DisplayMemory Describe() { return frame_.Describe(); }
  // The frame address for GXBeginDraw; none while the display is closed.
  void* Begin();
  // Counts the copy and gathers it into Picture(). False while the display is closed: there is
  // nothing new to show.
  bool End();
  // The same without gathering: Picture() stays as it was (for a copy known to change nothing, or
  // one that looks at Memory() instead).
  bool EndUngathered();
  const std::vector<uint8_t>& Memory() const { return frame_.Bytes(); }

  const std::vector<uint16_t>& Picture() const { return picture_; }
  // How many copies ended since the device started; recordings and tests count frames by it.
  int Copies() const { return copies_; }

 private:
  FrameMemory frame_;
  std::vector<uint16_t> picture_;
  bool open_ = false;
  int copies_ = 0;
};

}  // namespace platform::live
