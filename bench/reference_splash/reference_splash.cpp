// What showing a splash costs a Qt program, for bench/memory_map.py: the
// memory floor (bench/reference_linux) plus one borderless window of the
// splash's size that draws a line of text as the splash does ("Loading..."
// in Verdana at 9 pixels) and hides after 2 s. The difference to the floor
// is what a program that shows text in a window cannot do without: a
// backing store, QPainter's raster paths, fontconfig, FreeType, HarfBuzz and
// a font file.
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace {

class Splash : public QWidget {
 public:
  Splash() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    resize(289, 97);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(9);
    painter.setFont(font);
    painter.drawText(8, 20, QStringLiteral("Loading..."));
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("dorvo_reference_splash");
  QApplication::setQuitOnLastWindowClosed(false);

  QPixmap picture(22, 22);
  picture.fill(QColor(64, 64, 64));
  QSystemTrayIcon icon{QIcon(picture)};
  icon.setToolTip("Dorvo reference");
  icon.show();

  Splash splash;
  splash.show();
  QTimer::singleShot(2000, &splash, &QWidget::hide);

  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [] {});
  tick.start(10);

  return QApplication::exec();
}
