#include "platform/linux/services/key_source.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/services/keys.h"
#include "platform/linux/services/portal_keys.h"
#include "platform/linux/trace.h"

namespace services {
namespace {

QPointer<PortalShortcuts>& Portal() {
  static QPointer<PortalShortcuts> portal;
  return portal;
}

// What the keys are when X's key state serves alone.
std::string XKeys() {
  if (Keyboard().source() == KeySource::Off) return "the hotkeys F8 to F12 are off";
  return "F8 to F12 come from the X server, and keys typed in Wayland windows will not reach Dorvo";
}

void Report(const std::string& why) {
  const std::string line = why + "; " + XKeys();
  std::fprintf(stderr, "dorvo: %s\n", line.c_str());
  trace::Note("keys from X: " + line);
}

void PortalChanged(PortalState state, const std::string& why) {
  switch (state) {
    case PortalState::Starting:
      break;
    case PortalState::Bound:
      Keyboard().Pause();
      // Mends what the start said where it found no X server.
      if (Keyboard().source() == KeySource::Off) {
        std::fprintf(stderr, "dorvo: the desktop portal gives the hotkeys F8 to F12 after all\n");
      }
      trace::Note("keys from the desktop portal: " + why);
      break;
    case PortalState::Lost:
      Keyboard().Resume();
      Report(why);
      break;
    case PortalState::Refused:
    case PortalState::Failed:
    case PortalState::Absent:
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
  if (!WaylandSession() || QCoreApplication::instance() == nullptr || Portal() != nullptr) return;
  // Owned by the application, so that it goes before the bus connection.
  auto* portal = new PortalShortcuts(QDBusConnection::sessionBus(), PortalChanged);
  portal->setParent(QCoreApplication::instance());
  Portal() = portal;
  trace::Note("keys: asking the desktop portal for global shortcuts");
  portal->Start();
}

std::uint16_t QueryKey(int virtualKey) {
  PortalShortcuts* portal = Portal().data();
  if (portal != nullptr && portal->state() == PortalState::Bound) return portal->Query(virtualKey);
  return Keyboard().Query(virtualKey);
}

}  // namespace services
