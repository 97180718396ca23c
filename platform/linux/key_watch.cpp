#include "platform/linux/key_watch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/linux/services/keys.h"
#include "platform/linux/trace.h"

namespace linuxqt {

void WatchKeyboard() {
  services::KeyboardState& keys = services::Keyboard();
  const int descriptor = keys.WatchEvents();
  if (descriptor < 0) return;
  // Owned by the application, so it goes before the keyboard's connection
  // is closed at exit.
  auto* notifier =
      new QSocketNotifier(descriptor, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, &keys] {
    keys.ReadEvents();
    if (keys.source() != services::KeySource::RawEvents) {
      // The server has gone: a closed socket would stay readable.
      notifier->setEnabled(false);
      trace::Note("keys off: " + keys.problem());
    }
  });
  trace::Note("keys read from the event loop");
}

}  // namespace linuxqt
