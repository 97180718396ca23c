// The yardstick of the right-click benchmark: a plain Qt tray program whose
// context menu is built once, at start, with the items the drive menu shows
// for the bench's discs: one item per drive with a small picture beside it,
// a separator and "Exit". A right-click only shows what is already there, so
// the time from the panel's request to the items is Qt's and the panel's.
//
//   dorvo_reference_menu [ITEM ...]   (default: the bench's two discs)
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("dorvo_reference_menu");
  QApplication::setQuitOnLastWindowClosed(false);

  QStringList items = QApplication::arguments().mid(1);
  if (items.isEmpty()) items = {"My Music (D:)", "Second Disc (E:)"};

  // The drive menu's items carry a 16x16 check picture.
  QPixmap check(16, 16);
  check.fill(QColor(0, 128, 0));
  QMenu menu;
  for (const QString& text : items) menu.addAction(QIcon(check), text);
  menu.addSeparator();
  QObject::connect(menu.addAction("E&xit"), &QAction::triggered, &app, &QApplication::quit);

  QPixmap picture(22, 22);
  picture.fill(QColor(64, 64, 64));
  QSystemTrayIcon icon{QIcon(picture)};
  icon.setContextMenu(&menu);
  icon.show();

  // The same idle tick as the memory floor's.
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [] {});
  tick.start(10);

  return QApplication::exec();
}
