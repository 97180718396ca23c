// The yardstick the benchmark compares the Linux edition with: the least Qt
// tray program there can be. One tray icon and a 10 ms timer whose tick does
// nothing: no key is read, no drive is looked at, no window is made.
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("dorvo_reference");
  // No window is ever shown, so there is no last window whose closing
  // should end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // A tray icon needs a picture, or Qt refuses to show it.
  QPixmap picture(22, 22);
  picture.fill(QColor(64, 64, 64));
  QSystemTrayIcon icon{QIcon(picture)};
  icon.setToolTip("Dorvo reference");
  icon.show();

  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [] {});
  tick.start(10);

  return QApplication::exec();
}
