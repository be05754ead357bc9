// The web device's own pieces of Emscripten's runtime.
mergeInto(LibraryManager.library, {
  // The page keeps the data and settings folders in IndexedDB after every frame that changed a
  // file (web_device.cpp), so a file's sync has nothing to wait for, and the game never pauses
  // in the middle of a save.
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    return FS.getStream(fd) ? 0 : {{{ cDefine('EBADF') }}};
  },
});
