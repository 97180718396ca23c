#include "platform/linux/services/key_source.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/services/app_id.h"
#include "platform/linux/services/key_command.h"
#include "platform/linux/services/keys.h"
#include "platform/linux/services/portal_keys.h"
#include "platform/linux/trace.h"

namespace services {
namespace {

QPointer<PortalShortcuts>& Portal() {
  static QPointer<PortalShortcuts> portal;
  return portal;
}

// The keys given by `dorvo --key` (key_command.h), on every desktop.
QPointer<KeyCommands>& Commands() {
  static QPointer<KeyCommands> commands;
  return commands;
}

void ServeKeyCommands() {
  if (QCoreApplication::instance() == nullptr || Commands() != nullptr) return;
  auto* commands = new KeyCommands();
  commands->setParent(QCoreApplication::instance());
  Commands() = commands;
  if (commands->Serve(QDBusConnection::sessionBus())) {
    trace::Note("keys: serving " + KeysBusName().toStdString() + " for dorvo --key");
  } else {
    trace::Note("keys: the name " + KeysBusName().toStdString() +
                " is not ours: dorvo --key goes to the copy that has it");
  }
}

// What the keys are when X's key state serves alone.
std::string XKeys() {
  if (Keyboard().source() == KeySource::Off) return "the hotkeys F8 to F12 are off";
  return "F8 to F12 come from the X server, and keys typed in Wayland windows will not reach Dorvo";
}

void Say(const std::string& line) {
  std::fprintf(stderr, "dorvo: %s\n", line.c_str());
}

void Report(const std::string& why, const std::string& hint = std::string()) {
  const std::string line = why + "; " + XKeys() + (hint.empty() ? "" : "; " + hint);
  Say(line);
  trace::Note("keys from X: " + line);
}

void PortalChanged(PortalState state, const std::string& why) {
  switch (state) {
    case PortalState::Starting:
      // The portal would not take the application id; it is asked on.
      Say(why);
      break;
    case PortalState::Bound:
      // The keys the desktop bound, and each change the user makes to them.
      // Where the start found no X server, this also mends its "off".
      Keyboard().Pause();
      Say(why);
      trace::Note("keys from the desktop portal: " + why);
      break;
    case PortalState::Lost:
      Keyboard().Resume();
      Report(why);
      break;
    case PortalState::Absent:
      // A compositor with no global shortcuts (Sway): the desktop's own key
      // bindings can give the keys through the command.
      Report(why, KeyCommandHint(SwaySession()));
      break;
    case PortalState::Refused:
    case PortalState::Failed:
      Report(why);
      break;
  }
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool WaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (type != nullptr && std::strcmp(type, "wayland") == 0) || Set("WAYLAND_DISPLAY");
}

void StartKeys() {
  Keyboard();
  ServeKeyCommands();
  if (!WaylandSession() || QCoreApplication::instance() == nullptr || Portal() != nullptr) return;
  // A connection of the portal's own, not the shared sessionBus(): the
  // portal ties a connection to an application id at its first call, and
  // Qt has called it on the shared one before we get here (Qt 6.8's Unix
  // services ask for the Screenshot portal's version as the application
  // starts, and Qt's portal platform theme reads its Settings), so Register
  // would come too late there and the id would stay empty.
  const QString name = QStringLiteral("dorvo-portal");
  auto* portal =
      new PortalShortcuts(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name),
                          QString::fromLatin1(kAppId), PortalChanged);
  // The connection lives as long as the portal object holds it.
  QDBusConnection::disconnectFromBus(name);
  // Owned by the application, so that it goes before QtDBus does.
  portal->setParent(QCoreApplication::instance());
  Portal() = portal;
  trace::Note("keys: asking the desktop portal for global shortcuts");
  portal->Start();
}

std::uint16_t QueryKey(int virtualKey) {
  // Both asked each time, so that each forgets a press it has reported.
  const std::uint16_t commanded =
      Commands() != nullptr ? Commands()->Query(virtualKey, KeyCommands::Clock::now()) : 0;
  PortalShortcuts* portal = Portal().data();
  if (portal != nullptr && portal->state() == PortalState::Bound) {
    return static_cast<std::uint16_t>(portal->Query(virtualKey) | commanded);
  }
  return static_cast<std::uint16_t>(Keyboard().Query(virtualKey) | commanded);
}

}  // namespace services
