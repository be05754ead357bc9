/*
 * Copies made while the display is open are counted whether gathered or not, so skipping the
 * gather keeps the frame numbering and leaves the last picture standing.
 */
#include "platform/live/display/display_copy.h"

namespace platform::live {

DisplayCopy::DisplayCopy(const DisplayLayout& layout)
    : frame_(layout), picture_(kScreenPixels, 0) {}

void* DisplayCopy::Begin() { return open_ ? frame_.Frame() : nullptr; }

bool DisplayCopy::End() {
  if (!open_) {
    return false;
  }
  ++copies_;
  frame_.Gather(picture_.data());
  return true;
}

bool DisplayCopy::EndUngathered() {
  if (!open_) {
    return false;
  }
  ++copies_;
  return true;
}

}  // namespace platform::live
