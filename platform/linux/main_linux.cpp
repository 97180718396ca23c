// The process entry point of the Linux desktop edition.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/lifetime.h"
#include "platform/linux/platform_choice.h"
#include "platform/linux/platform_probes.h"
#include "platform/linux/services/app_id.h"
#include "platform/linux/services/key_command.h"
#include "platform/linux/services/say.h"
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

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Sets QT_QPA_PLATFORM to the platform that can start, after saying what
// there is to say about it; false when there is none.
bool ChoosePlatform(std::vector<char*>& arguments) {
  linuxqt::PlatformRequest request{Variable("QT_QPA_PLATFORM"), "QT_QPA_PLATFORM",
                                   Variable("DISPLAY"), Variable("WAYLAND_DISPLAY")};
  if (auto asked = linuxqt::TakePlatformArgument(arguments)) {
    request.asked = *asked;
    request.askedBy = "-platform";
  }
  linuxqt::MachineProbes probes;
  const linuxqt::PlatformChoice choice = linuxqt::ChoosePlatform(request, probes);
  if (choice.platform.empty()) {
    services::Say(choice.failure);
    return false;
  }
  if (!choice.notice.empty()) services::Say(choice.notice);
  setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
  return true;
}

// A platform that is there may still fail to start (eglfs with no graphics
// device), and Qt then ends the process with a fatal message and abort().
// While the application is made, such a message ends it with status 1.
QtMessageHandler qtHandler = nullptr;

void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (qtHandler != nullptr) qtHandler(type, context, message);
    return;
  }
  const QString line = message.section(QLatin1Char('\n'), 0, 0).trimmed();
  services::Say("the Qt platform " + Variable("QT_QPA_PLATFORM") +
                " cannot start: " + line.toStdString());
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // `dorvo --key F12`: a key for the running program, with no window of
  // its own (services/key_command.h).
  if (argc >= 2 && std::strcmp(argv[1], "--key") == 0) {
    if (argc != 3) return services::SendKey(nullptr);
    if (!services::HotkeyNamed(argv[2])) return services::SendKey(argv[2]);
    QCoreApplication application(argc, argv);
    return services::SendKey(argv[2]);
  }
  EnsureRuntimeDirectory();
  std::vector<char*> arguments(argv, argv + argc);
  if (!ChoosePlatform(arguments)) return 1;
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);  // argv's terminator, which Qt may look for
  qtHandler = qInstallMessageHandler(EndOnFatal);
  QApplication application(count, arguments.data());
  qInstallMessageHandler(qtHandler);
  QApplication::setApplicationName(QStringLiteral("Dorvo"));
  // The desktop file the package installs, <id>.desktop.
  QApplication::setDesktopFileName(QString::fromLatin1(services::kAppId));
  // The windows come and go (the splash hides, the notification unloads,
  // the message box closes); only the forms decide when the program ends.
  QApplication::setQuitOnLastWindowClosed(false);
  // Nor does a part of the desktop's Qt plugins that holds the event loop
  // open while it lives: KDE's tray icon, which the platform theme gives a
  // QSystemTrayIcon, ends the program when it goes (the icon moving to a
  // panel that appeared) unless this is off.
  QCoreApplication::setQuitLockEnabled(false);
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
