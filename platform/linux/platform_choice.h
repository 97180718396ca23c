// Which Qt platform the program starts on, decided before QApplication is
// made, because Qt aborts the process when the platform it is told to use
// cannot start (no X server, a missing plugin).
//
// An X server that answers wins: the notification is centred, kept above
// the other windows and faded, which X gives and Qt's Wayland platform does
// not, so a request for wayland (which some Wayland sessions export) is
// answered with xcb, through XWayland. With no X server a Wayland compositor
// that answers is used, its windows placed as the compositor likes. A
// platform asked for by name that needs no display (offscreen, minimal, ...)
// is used when its plugin is installed. Nothing usable: the program says why
// and exits.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linuxqt {

struct PlatformRequest {
  std::string asked;           // Qt's own syntax, "name[:options][;name...]"; empty: nothing asked
  std::string askedBy;         // where it came from, for messages: "QT_QPA_PLATFORM" or "-platform"
  std::string display;         // DISPLAY; empty when unset
  std::string waylandDisplay;  // WAYLAND_DISPLAY; empty when unset
};

// What the decision asks the machine; each answer may cost a connection, so
// it is asked only when needed.
class PlatformProbes {
 public:
  virtual ~PlatformProbes() = default;
  // An X server accepts a connection at DISPLAY.
  virtual bool XServerAnswers() = 0;
  // A Wayland compositor accepts a connection at its socket.
  virtual bool WaylandAnswers() = 0;
  // Qt has a platform plugin with this key (case-insensitive).
  virtual bool Installed(const std::string& platform) = 0;
};

struct PlatformChoice {
  std::string platform;  // for QT_QPA_PLATFORM; empty when none can start
  std::string notice;    // said once on standard error when not empty
  std::string failure;   // why none can start
};

PlatformChoice ChoosePlatform(const PlatformRequest& request, PlatformProbes& probes);

// Takes Qt's "-platform name" (or "--platform name") out of the arguments,
// so that the platform chosen for it is the one Qt starts; returns its
// value, or nothing when it is not there. The first argument, the program's
// name, is never taken.
std::optional<std::string> TakePlatformArgument(std::vector<char*>& arguments);

}  // namespace linuxqt
