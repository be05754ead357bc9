// Resting past the frames that change nothing. The game is deterministic given its keys and its
// clock, and with no input coming its coming frames are fixed; so at a rest a device may run them
// ahead in a fork()ed copy of itself that touches nothing outside the process, and learn at which
// frames the picture changes and where the first thing outside the game happens (a sound, a file,
// a window or display call, a sleep, the game ending). The copy reports through a pipe and
// _exit()s; the device then rests from change to change instead of waking every frame, and runs
// the frames it rested past at once, each with its grid reading, when it wakes.
//
// In the copy the game's device is a look-ahead device of its own: the clock's readings continue
// on a host clock where rests take no time (the readings are the grid's whatever the host does),
// the display memory is the live device's own (a copy, the parent's untouched), a present compares
// the picture with the one before, input never comes, and any other call ends the run. The live
// device itself is never called in the copy, so no display connection, sound device, file, socket
// or window is touched there. A run is bounded: kHorizonFrames presents (or kMostChanges changes),
// and two seconds.
//
// How a device drives it: the clock's RestUntil calls Rest() with the device's own wait, and
// returns at once when it answers Child (this process is then the copy, playing on); each present
// asks PresentTakesInput() before it takes input; any input the game is given calls Forget().
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/live/clock/frame_clock.h"
#include "platform/live/display/display_copy.h"

namespace platform::live {

// About 32 seconds of frames.
constexpr int kHorizonFrames = 1032;

// A run ahead ends once it has seen this many changes of the picture.
constexpr int kMostChanges = 256;

// What a run ahead saw, frames counted from the first it ran (1).
struct Foresight {
  enum class End : int32_t { Horizon, Outside, Failed };
  End end = End::Failed;
  int32_t lastFrame = 0;  // the last frame known: the horizon, or the frame of the outside call
  std::vector<int32_t> changes;  // frames whose present changed the picture, in order
};

class RestPlan {
 public:
  enum class At { Child, Rest };

  RestPlan(FrameClock* clock, DisplayCopy* display) : clock_(clock), display_(display) {}
  ~RestPlan();
  RestPlan(const RestPlan&) = delete;
  RestPlan& operator=(const RestPlan&) = delete;

  // Whether runs ahead happen at all (tests and benchmarks compare with and without).
  void Enable(bool on) { enabled_ = on; }
  // Whether a rest waits for the copy's report rather than looking once: for a host clock that does
  // not move while the device waits (a virtual one, in tests), where a copy would never be done.
  void WaitForReports(bool wait) { waitForReports_ = wait; }

  // The whole rest before the next frame, whose grid moment is `until`. `wait(end)` blocks until
  // `end` on the host's clock `now()`, or until input or anything else of the host's is ready
  // (true then); `take()` takes it, for the next present. Input that comes before `until` is taken
  // at once and the rest goes on to `until`; input that comes while the rest goes on past frames
  // ends it and waits for the present of the first frame after it on the grid.
  At Rest(int64_t until, const std::function<bool()>& nothingWaits,
          const std::function<bool(int64_t)>& wait, const std::function<void()>& take,
          const std::function<int64_t()>& now);

  // The parts of Rest(), for a device that waits its own way. At a rest before the next frame,
  // whose grid moment is `until`. `nothingWaits` (asked only when a run ahead could start): no
  // input waits or is held, and nothing of the device's own is due (the device's call). In the copy
  // that runs ahead: Child, and the caller returns to the game at once. Otherwise Rest, with `*end`
  // the moment to rest until: `until`, or the moment of the next frame that changes something.
  At Begin(int64_t until, const std::function<bool()>& nothingWaits, int64_t* end);
  // The rest woke at `now`, past the frame's own moment, for input: the frames whose present is
  // before `now` on the grid run without it.
  void WokenForInput(int64_t now);
  // At a present: whether it takes what input waits. The present of a frame rested past, run on
  // waking, takes only input that came by its moment on the grid: input that woke the rest waits
  // from the moment it woke it, and input that `inputWaits` finds at such a present is taken to
  // have come then; it waits for the first present at or after that moment on the grid.
  bool PresentTakesInput(const std::function<bool()>& inputWaits);
  // The game was given input, or something no run ahead saw came: what was foreseen holds no more.
  void Forget();
  // Whether the present making `copy` is foreseen to change nothing on screen (nothing came since).
  bool ForeseenUnchanged(int copy) const;
  // The next foreseen frame that calls something outside the game (a sound, say), with its moment;
  // false when none is foreseen.
  bool OutsideCallAhead(int* frame, int64_t* moment) const;

  // Counts, for tests and the benchmark.
  uint64_t RunsAhead() const { return runs_; }
  // Runs that ended without a whole report (a call past the look-ahead device ends one so).
  uint64_t RunsFailed() const { return failed_; }
  // Runs still going after kHoldOffRests rests, given up.
  uint64_t RunsAbandoned() const { return abandoned_; }
  uint64_t FramesRestedPast() const { return restedPast_; }
  // The parent's time in fork(), all runs together.
  uint64_t ForkNanos() const { return forkNanos_; }

 private:
  void Cancel();
  bool TakeReport();

  FrameClock* clock_;
  DisplayCopy* display_;
  bool enabled_ = true;
  bool waitForReports_ = false;
  pid_t child_ = -1;
  int fd_ = -1;
  int childFirstCopy_ = 0;  // the copy the run's frame 1 is
  bool haveForesight_ = false;
  Foresight foresight_;
  int foresightFirstCopy_ = 0;
  int quietRests_ = 0;  // rests since input last came
  int holdOff_ = 0;  // rests to wait before the next run ahead, after one that failed or was slow
  int64_t heldSince_ = 0;  // input waits since this moment (0: none held)
  uint64_t runs_ = 0;
  uint64_t failed_ = 0;
  uint64_t abandoned_ = 0;
  uint64_t restedPast_ = 0;
  uint64_t forkNanos_ = 0;
};

}  // namespace platform::live
