#pragma once

// The top-level windows of programs a test has started, read from the X
// server they share with the test. Xlib's macros (None, Bool, Status) break
// headers included after it, gtest's among them: include this one last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <sys/types.h>

#include <optional>
#include <vector>

namespace vistrel::testing::x11 {

inline Atom AtomNamed(Display* x, const char* name) { return XInternAtom(x, name, False); }

inline std::optional<unsigned long> CardinalProperty(Display* x, Window w, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(x, w, AtomNamed(x, name), 0, 1, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && count == 1) {
    value = *reinterpret_cast<unsigned long*>(data);
  }
  if (data) XFree(data);
  return value;
}

// Windows of tests running beside this one come and go while they are read:
// an X error about one of them is ignored instead of ending the test process
// (and leaving its started programs behind).
class IgnoreXErrors {
 public:
  IgnoreXErrors() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
  ~IgnoreXErrors() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
};

// The shown top-level windows of a process.
inline std::vector<Window> ShownWindowsOf(Display* x, pid_t pid) {
  IgnoreXErrors ignore;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable) continue;
    if (CardinalProperty(x, children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid)) {
      found.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return found;
}

inline bool IsDialog(Display* x, Window w) {
  IgnoreXErrors ignore;
  return CardinalProperty(x, w, "_NET_WM_WINDOW_TYPE") ==
         static_cast<unsigned long>(AtomNamed(x, "_NET_WM_WINDOW_TYPE_DIALOG"));
}

// Closes a window as a window manager's close button does.
inline void Close(Display* x, Window w) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = AtomNamed(x, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(AtomNamed(x, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, w, False, NoEventMask, &event);
  XFlush(x);
}

// Whether the process shows a window that is no dialog: its main window.
inline bool ShowsMainWindow(Display* x, pid_t pid) {
  for (Window w : ShownWindowsOf(x, pid)) {
    if (!IsDialog(x, w)) return true;
  }
  return false;
}

// Whether the process shows a dialog, such as a message box.
inline bool ShowsDialog(Display* x, pid_t pid) {
  for (Window w : ShownWindowsOf(x, pid)) {
    if (IsDialog(x, w)) return true;
  }
  return false;
}

// The X connection of the display the tests run on.
inline Display* TestDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

}  // namespace vistrel::testing::x11
