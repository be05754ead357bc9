// The X server as a player's desktop: finding the game's window by its process, looking at what it
// shows, giving it the keyboard, and closing it as a window manager's close button does.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

class XSession {
 public:
  XSession() {
    const char* name = getenv("DISPLAY");
    if (name != nullptr && name[0] != 0) display_ = XOpenDisplay(name);
    // Windows of other processes come and go while we look at them; a request about one that
    // has just gone must fail that request, not end the test process as Xlib's default does.
    XSetErrorHandler(IgnoreError);
  }
  ~XSession() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool Open() const { return display_ != nullptr; }
  Display* Raw() const { return display_; }

  // Why the window tests cannot run here, or empty when they can: switched off, no X server (./test
  // starts Xvfb), no xdotool (./test installs it). Under RZ_REQUIRE_TOOLS, which ./test sets, only
  // the switch skips; a missing server or tool is the test's failure.
  std::string WhyWindowTestsCannotRun() const {
    const char* skip = getenv("RZ_SKIP_WINDOW_TESTS");
    if (skip != nullptr && skip[0] != 0 && std::string(skip) != "0") {
      // The switch may carry its reason in place of a plain 1.
      return std::string(skip) == "1" ? "window tests are switched off (RZ_SKIP_WINDOW_TESTS)"
                                      : "window tests are switched off: " + std::string(skip);
    }
    if (!Open()) {
      return "no X display (DISPLAY is not set or cannot be opened): Xvfb is needed, ./test starts "
             "it and runs these tests";
    }
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
      return "xdotool is not installed: ./test installs it and runs these tests";
    }
    return "";
  }
  // The same as a verdict: skip the test, or fail it where every tool must be there.
  static bool ToolsRequired() {
    const char* required = getenv("RZ_REQUIRE_TOOLS");
    const char* skip = getenv("RZ_SKIP_WINDOW_TESTS");
    const bool switchedOff = skip != nullptr && skip[0] != 0 && std::string(skip) != "0";
    return required != nullptr && required[0] != 0 && !switchedOff;
  }

  // The viewable top-level window of a process (by _NET_WM_PID), or 0 once the timeout passes.
  Window WaitForWindowOf(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      if (Window found = WindowOf(pid)) return found;
      usleep(50000);
    }
    return 0;
  }

  // A viewable top-level window with this title, or 0 once the timeout passes.
  Window WaitForWindowTitled(const std::string& title, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
      for (Window window : TopLevel()) {
        XWindowAttributes attributes{};
        if (Title(window) == title && XGetWindowAttributes(display_, window, &attributes) &&
            attributes.map_state == IsViewable) {
          return window;
        }
      }
      usleep(50000);
    }
    return 0;
  }

  Window WindowOf(pid_t pid) {
    Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    for (Window window : TopLevel()) {
      Atom type;
      int format;
      unsigned long count;
      unsigned long after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                             &count, &after, &data) == Success && data != nullptr) {
        bool match = count == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
        XWindowAttributes attributes{};
        if (match && XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable) {
          return window;
        }
      }
    }
    return 0;
  }

  // Top-level windows from bottom to top of the stacking order.
  std::vector<Window> TopLevel() {
    XSync(display_, False);
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      windows.assign(children, children + count);
      if (children != nullptr) XFree(children);
    }
    return windows;
  }

  bool IsTopmostViewable(Window window) {
    std::vector<Window> windows = TopLevel();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, *it, &attributes) && attributes.map_state == IsViewable) {
        return *it == window;
      }
    }
    return false;
  }

  bool Grab(Window window, Capture* capture) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return false;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    capture->width = attributes.width;
    capture->height = attributes.height;
    capture->rgb.resize(static_cast<size_t>(capture->width) * capture->height * 3);
    for (int y = 0; y < capture->height; ++y) {
      for (int x = 0; x < capture->width; ++x) {
        unsigned long pixel = XGetPixel(image, x, y);
        uint8_t* out = &capture->rgb[(static_cast<size_t>(y) * capture->width + x) * 3];
        out[0] = Channel(pixel, image->red_mask);
        out[1] = Channel(pixel, image->green_mask);
        out[2] = Channel(pixel, image->blue_mask);
      }
    }
    XDestroyImage(image);
    return true;
  }

  // Keyboard to the window: focus on it and the pointer over it (the server may follow either).
  void Focus(Window window) {
    XRaiseWindow(display_, window);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    XWarpPointer(display_, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }

  // What a window manager sends when the window's close button is pressed.
  void RequestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

  // A plain window of our own, mapped on top of everything.
  Window CoverScreen() {
    Window cover = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1024, 768, 0, 0, 0);
    XMapRaised(display_, cover);
    XSync(display_, False);
    return cover;
  }

  std::string Title(Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display_, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
      return title;
    }
    // A window may name itself in UTF-8 only (SDL's message boxes do).
    Atom type;
    int format;
    unsigned long count;
    unsigned long after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success && data != nullptr) {
      if (format == 8) title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return title;
  }

 private:
  static int IgnoreError(Display*, XErrorEvent*) { return 0; }

  static uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    unsigned long value = (pixel & mask) >> shift;
    unsigned long top = mask >> shift;
    return static_cast<uint8_t>(value * 255 / top);
  }

  Display* display_ = nullptr;
};
