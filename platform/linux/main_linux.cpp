// The process entry point of the Linux desktop edition.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "app/lifetime.h"
#include "platform/linux/services/services.h"
#include "platform/linux/trace.h"

namespace {

// Qt keeps per-user sockets in XDG_RUNTIME_DIR and warns when it is unset
// or not a private directory, as in a bare X session or under sudo.
void EnsureRuntimeDirectory() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (set != nullptr && *set != '\0' && stat(set, &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == getuid() && (info.st_mode & 0777) == 0700) {
    return;
  }
  const std::string own = "/tmp/runtime-" + std::to_string(getuid());
  mkdir(own.c_str(), 0700);
  if (lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) return;
  chmod(own.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  EnsureRuntimeDirectory();
  // The windows are placed mid-screen and kept above the others, and the
  // function keys are read from the X server's key state: both need X, so
  // a Wayland session runs the program through XWayland.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") != nullptr) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Dorvo"));
  QApplication::setDesktopFileName(QStringLiteral("dorvo"));
  // The windows come and go (the splash hides, the notification unloads,
  // the message box closes); only the forms decide when the program ends.
  QApplication::setQuitOnLastWindowClosed(false);
  trace::Note("program started pid=" + std::to_string(getpid()));
  // What the services find wrong with the machine (hotkeys off without an
  // X server, drive mappings skipped) is said now, once.
  services::Start();
  app::Main();
  // Windows destroyed during the last events are still waiting for deletion.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  trace::Note("program ended");
  return 0;
}
