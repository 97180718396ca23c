// Keys from the desktop's own key bindings, for compositors that give no
// global shortcuts (Sway and other wlroots desktops) and for users who
// want other keys: the command `dorvo --key F12` calls the running
// program, which takes it as a press and a release of that key, as the
// desktop portal's Activated and Deactivated give them.
//
// The running program owns the bus name <app id> on the session bus and
// serves the method Press(s key) of the interface <app id>.Keys at the
// object path made of the id's elements (/org/example/dorvo for
// org.example.dorvo). It takes only a call with one string argument naming
// F8 to F12; others are answered with InvalidArgs.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/services/held_keys.h"

namespace services {

// The virtual-key code of the hotkey named F8 to F12, or none.
std::optional<int> HotkeyNamed(std::string_view name);

QString KeysBusName();
QString KeysPath();
QString KeysInterface();
inline constexpr char kKeysMethod[] = "Press";

// The running program's side.
class KeyCommands : public QDBusVirtualObject {
 public:
  using Clock = HeldKeys::Clock;

  // Serves the method on bus; false (and nothing served) when the name is
  // taken, by another running copy of the program.
  bool Serve(QDBusConnection bus);

  // GetAsyncKeyState's answer from the commands.
  std::uint16_t Query(int virtualKey, Clock::time_point now) {
    return keys_.Query(virtualKey, now);
  }
  // A command for the key called name: a press and a release. False, with
  // nothing pressed, for a name that is not a hotkey's.
  bool Take(std::string_view name, Clock::time_point now);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  HeldKeys keys_;
};

// The command's side: calls the running program for the key named, with
// what there is to say on standard error. Returns the exit status: 0 when
// the program took the key, 1 when no program runs (or no session bus is
// there, or the call failed), 2 for a name that is not F8 to F12.
int SendKey(const char* name);

// How to bind the keys to the command, for a desktop whose portal gives no
// global shortcuts: Sway's configuration line there, a hint elsewhere.
std::string KeyCommandHint(bool sway);

// The session is Sway's: XDG_CURRENT_DESKTOP names it, or SWAYSOCK is set.
bool SwaySession();

}  // namespace services
