// The web device's own pieces of Emscripten's runtime.
mergeInto(LibraryManager.library, {
  // The page keeps the data and settings folders in IndexedDB after every frame that changed a
  // file (web_device.cpp), so a file's sync has nothing to wait for, and the game never pauses
  // in the middle of a save.
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    return FS.getStream(fd) ? 0 : {{{ cDefine('EBADF') }}};
  },

  // ---- the game's rests, and the probe that finds how long a rest may be ----
  // A probe runs where the game rests with its stack unwound into memory: the memory the game
  // uses is copied, the game is resumed with the device touching nothing outside it
  // (rz_probe_begin), it runs ahead until the first frame that would change anything outside,
  // and stops in rz_probe_end by unwinding again; then the copy, the stack pointer and the
  // runtime's note of the unwound stack are put back, as if the game had never moved.
  $RzRest__deps: ['$FS'],
  $RzRest: {
    copy: null,
    ahead: 0,
    ended: false,
    waiting: null,  // the sleep a probe allowed, which input ends early

    // The regions to copy: all the memory in use but the free part of the stack.
    regions: function (sp) {
      var layout = _rz_probe_layout() >> 2;
      var stackLow = HEAPU32[layout];
      var stackHigh = HEAPU32[layout + 1];
      var top = HEAPU32[layout + 2];
      if (stackLow < sp && sp <= stackHigh && stackHigh <= top) return [[0, stackLow], [sp, top]];
      return [[0, Math.max(top, stackHigh)]];
    },

    // Runs the probe and answers how many milliseconds after the rest's end the change comes.
    probe: function (wakeUp) {
      var began = performance.now();
      var sp = stackSave();
      var regions = RzRest.regions(sp);
      var size = 0;
      regions.forEach(function (region) { size += region[1] - region[0]; });
      if (RzRest.copy === null || RzRest.copy.length < size) RzRest.copy = new Uint8Array(size);
      var copy = RzRest.copy;
      var at = 0;
      regions.forEach(function (region) {
        copy.set(HEAPU8.subarray(region[0], region[1]), at);
        at += region[1] - region[0];
      });
      var unwound = Asyncify.currData;
      RzRest.ended = false;
      RzRest.ahead = 0;
      // Every file call fails inside a probe before it reaches the file system (web_device.cpp)
      // but a close, whose handle goes either way: the file stays open for the game itself.
      var close = FS.close;
      FS.close = function () {};
      Module.probing = true;
      try {
        _rz_probe_begin();
        wakeUp(0);
      } finally {
        Module.probing = false;
        FS.close = close;
        at = 0;
        regions.forEach(function (region) {
          HEAPU8.set(copy.subarray(at, at + region[1] - region[0]), region[0]);
          at += region[1] - region[0];
        });
        stackRestore(sp);
        Asyncify.currData = unwound;
        Asyncify.state = Asyncify.State.Normal;
      }
      // For the tests and the bench: how many probes, and the time they took.
      Module.probes = (Module.probes || 0) + 1;
      Module.probeMilliseconds = (Module.probeMilliseconds || 0) + performance.now() - began;
      return RzRest.ended ? RzRest.ahead : 0;
    },
  },

  rz_page_rest__deps: ['$RzRest'],
  rz_page_rest__sig: 'idi',
  rz_page_rest: function (until, probe) {
    return Asyncify.handleSleep(function (wakeUp) {
      if (!probe) {
        if (until <= performance.now()) {
          wakeUp(0);
        } else {
          Module.page.sleepUntil(until).then(function () { wakeUp(0); });
        }
        return;
      }
      // The stack is unwound once this call has returned: the probe runs after that.
      Promise.resolve().then(function () {
        var ahead = RzRest.probe(wakeUp);
        var waiting = { woken: false };
        waiting.wake = function () {
          if (waiting.woken) return;
          waiting.woken = true;
          if (RzRest.waiting === waiting) RzRest.waiting = null;
          wakeUp(ahead);
        };
        RzRest.waiting = waiting;
        Module.page.sleepUntil(until + ahead).then(waiting.wake);
      });
    });
  },

  rz_probe_end__deps: ['$RzRest'],
  rz_probe_end__sig: 'vi',
  rz_probe_end: function (ahead) {
    // Never woken: the probe's stack is thrown away with its memory.
    Asyncify.handleSleep(function () {
      RzRest.ahead = ahead;
      RzRest.ended = true;
    });
  },

  // Input came (from inside the game's code, called by the page's handlers): a sleep a probe
  // allowed ends as soon as the handler is done.
  rz_page_input__deps: ['$RzRest'],
  rz_page_input__sig: 'v',
  rz_page_input: function () {
    var waiting = RzRest.waiting;
    if (waiting === null) return;
    RzRest.waiting = null;
    Promise.resolve().then(function () {
      // The page's wait is left behind: its timer finds nothing to wake.
      Module.page.cancelSleep();
      waiting.wake();
    });
  },
});
