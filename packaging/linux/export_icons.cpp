// Writes the program's icon as the PNG files of the hicolor icon theme, one
// for each image size in the icon file, for the desktop entry:
//
//   dorvo-icon-export assets/dorvo.ico OUTDIR
//
// gives OUTDIR/hicolor/16x16/apps/dorvo.png and so on.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "platform/linux/icon_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ICON.ico OUTDIR\n", argv[0]);
    return 2;
  }
  // Pixmaps need a GUI application, but no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QFile file(QString::fromLocal8Bit(argv[1]));
  const QIcon icon =
      file.open(QIODevice::ReadOnly) ? linuxqt::ReadIconFile(file.readAll()) : QIcon();
  if (icon.isNull()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  for (const QSize& size : icon.availableSizes()) {
    const QString folder =
        QString::fromLocal8Bit(argv[2]) +
        QStringLiteral("/hicolor/%1x%2/apps").arg(size.width()).arg(size.height());
    if (!QDir().mkpath(folder) || !icon.pixmap(size).save(folder + QStringLiteral("/dorvo.png"))) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
