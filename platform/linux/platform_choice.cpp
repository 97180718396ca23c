/*
 * Picks the platform in a fixed order of preference and explains itself in text when nothing can
 * start. ChoosePlatform splits the request into entries and hands over to Unasked or Asked, which
 * put their questions to one Findings object. Findings remembers the display answers and collects
 * a reason for each failed check, so the failure text must be built after the checks have run.
 * TakePlatformArgument stands apart and edits the argument list in place.
 */
#include "platform/linux/platform_choice.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace linuxqt {

namespace {

constexpr char kWaylandLimits[] =
    "Wayland cannot centre the notification or keep it above other windows";

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The entries of Qt's platform list, in order, each "name[:options]".
std::vector<std::string> Entries(const std::string& asked) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // Empty entries are dropped: "a;;b" gives "a" and "b", and ";" gives none. The last step sets
  // start to size + 1, which ends the loop.
  while (start <= asked.size()) {
    std::size_t end = asked.find(';', start);
    if (end == std::string::npos) end = asked.size();
    if (end > start) entries.push_back(asked.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// wayland, wayland-egl and the other plugins of Qt's Wayland client.
bool IsWayland(const std::string& name) {
  return name == "wayland" || name.rfind("wayland-", 0) == 0;
}

// Asks each question of the machine once, and keeps in words why each
// platform tried cannot start.
class Findings {
 public:
  Findings(const PlatformRequest& request, PlatformProbes& probes)
      : request_(request), probes_(probes) {}

  // The X server answers and Qt's xcb plugin is there.
  bool X() {
    // An empty DISPLAY settles the answer without a probe. The optional tells "not asked yet" from
    // "no".
    if (!x_) x_ = !request_.display.empty() && probes_.XServerAnswers();
    if (!*x_) {
      Because(request_.display.empty() ? "DISPLAY is not set"
                                       : "no X server answers at DISPLAY=" + request_.display);
      return false;
    }
    return Installed("xcb");
  }

  // The Wayland platform called name can start.
  bool Wayland(const std::string& name) {
    if (!Installed(name)) return false;
    // The plugin is checked first, so a missing one costs no connection. The compositor's answer
    // is shared by all wayland names.
    if (!wayland_) wayland_ = probes_.WaylandAnswers();
    if (*wayland_) return true;
    Because("no Wayland compositor answers at " +
            (request_.waylandDisplay.empty() ? "wayland-0" : request_.waylandDisplay));
    return false;
  }

  bool Installed(const std::string& name) {
    if (probes_.Installed(name)) return true;
    Because("Qt's platform plugin \"" + name + "\" is not installed");
    return false;
  }

  void Because(const std::string& reason) {
    // Several entries can fail for the same reason, which is then listed once, in the order first
    // met.
    if (std::find(reasons_.begin(), reasons_.end(), reason) == reasons_.end()) {
      reasons_.push_back(reason);
    }
  }

  std::string Reasons() const {
    std::string text;
    for (const std::string& reason : reasons_) text += (text.empty() ? "" : "; ") + reason;
    return text;
  }

  std::string NoticeForX(const std::string& asked) const {
    return request_.askedBy + " asks for " + asked + ", but the windows use the X server at " +
           "DISPLAY=" + request_.display + ": " + kWaylandLimits;
  }

  std::string NoticeForWayland() const {
    return "no X server, so the windows use Wayland: " + std::string(kWaylandLimits);
  }

 private:
  const PlatformRequest& request_;
  PlatformProbes& probes_;
  std::optional<bool> x_;
  std::optional<bool> wayland_;
  std::vector<std::string> reasons_;
};

PlatformChoice Unasked(const PlatformRequest& request, Findings& found) {
  if (found.X()) return {"xcb", "", ""};
  // Unlike Asked, this path doesn't try the default socket wayland-0 when WAYLAND_DISPLAY is
  // empty.
  if (request.waylandDisplay.empty()) {
    found.Because("WAYLAND_DISPLAY is not set");
  } else if (found.Wayland("wayland")) {
    return {"wayland", found.NoticeForWayland(), ""};
  }
  return {"", "", "no display to show the windows on: " + found.Reasons()};
}

PlatformChoice Asked(const PlatformRequest& request, Findings& found) {
  for (const std::string& entry : Entries(request.asked)) {
    const std::string name = Lower(entry.substr(0, entry.find(':')));
    if (name == "xcb" || IsWayland(name)) {
      if (found.X()) {
        // An xcb entry keeps its options, so "xcb:opt" is returned whole. A wayland entry becomes
        // plain "xcb", since its options belong to another plugin.
        return {name == "xcb" ? entry : "xcb", name == "xcb" ? "" : found.NoticeForX(name), ""};
      }
      if (IsWayland(name) && found.Wayland(name)) return {entry, found.NoticeForWayland(), ""};
    } else if (found.Installed(name)) {
      return {entry, "", ""};
    }
  }
  return {"", "", request.askedBy + "=" + request.asked + " cannot start: " + found.Reasons()};
}

}  // namespace

PlatformChoice ChoosePlatform(const PlatformRequest& request, PlatformProbes& probes) {
  Findings found(request, probes);
  // A request of only semicolons has no entries and counts as not asked.
  if (Entries(request.asked).empty()) return Unasked(request, found);
  return Asked(request, found);
}

std::optional<std::string> TakePlatformArgument(std::vector<char*>& arguments) {
  std::optional<std::string> value;
  // A trailing "-platform" with no value after it is left in place.
  for (std::size_t i = 1; i + 1 < arguments.size();) {
    if (std::strcmp(arguments[i], "-platform") == 0 ||
        std::strcmp(arguments[i], "--platform") == 0) {
      value = arguments[i + 1];  // the last one counts, as in Qt
      // The index stays put because the next argument has moved into this position.
      arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                      arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else {
      ++i;
    }
  }
  return value;
}

}  // namespace linuxqt
