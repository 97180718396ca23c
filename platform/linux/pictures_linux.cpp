// The program's pictures, built into the executable as Qt resources and
// loaded by their resource numbers. An icon handle is a QIcon holding every
// image of the icon file, so that a tray or a window manager can take the
// size it shows; a bitmap handle is a QPixmap drawn at its own size.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <variant>

#include "assets/resources.h"
#include "platform/linux/dib.h"
#include "platform/linux/icon_file.h"
#include "platform/linux/live_handles.h"
#include "platform/linux/qt_backend.h"

namespace {

struct Picture {
  std::variant<QIcon, QPixmap> image;
};

linuxqt::LiveHandles<Picture>& Pictures() {
  static linuxqt::LiveHandles<Picture> pictures;
  return pictures;
}

// The resource files, by the numbers of assets/resources.h.
const char* ResourcePath(int resource) {
  switch (resource) {
    case IDI_DORVO:
      return ":/dorvo.ico";
    case IDI_TRAY:
      return ":/tray.ico";
    case IDB_CHECK_CLOSED:
      return ":/check_closed.bmp";
    case IDB_CHECK_OPEN:
      return ":/check_open.bmp";
    case IDB_EJECT:
      return ":/eject.bmp";
    case IDB_BANNER:
      return ":/banner.bmp";
    default:
      return nullptr;
  }
}

void* Keep(Picture* picture) {
  Pictures().Add(picture);
  return picture;
}

void Free(void* handle) {
  Picture* picture = Pictures().Find(handle);
  if (picture == nullptr) return;
  Pictures().Remove(picture);
  delete picture;
}

}  // namespace

namespace linuxqt {

const QIcon* IconOf(void* handle) {
  Picture* picture = Pictures().Find(handle);
  return picture != nullptr ? std::get_if<QIcon>(&picture->image) : nullptr;
}

const QPixmap* PixmapOf(void* handle) {
  Picture* picture = Pictures().Find(handle);
  return picture != nullptr ? std::get_if<QPixmap>(&picture->image) : nullptr;
}

}  // namespace linuxqt

namespace platform {

// The size asked for is the size Windows would cut the icon to; here the
// icon keeps all its images and whoever shows it picks the nearest.
void* LoadIconPicture(int resource, int /*widthPx*/, int /*heightPx*/) {
  const char* path = ResourcePath(resource);
  if (path == nullptr) return nullptr;
  const QByteArray file = QResource(QString::fromLatin1(path)).uncompressedData();
  QIcon icon = linuxqt::ReadIconFile(file);
  if (icon.isNull()) return nullptr;
  return Keep(new Picture{std::move(icon)});
}

void* LoadBitmapPicture(int resource) {
  const char* path = ResourcePath(resource);
  if (path == nullptr) return nullptr;
  QImage image = linuxqt::ReadBitmapFile(QResource(QString::fromLatin1(path)).uncompressedData());
  if (image.isNull()) return nullptr;
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  return Keep(new Picture{std::move(pixmap)});
}

void FreeIconPicture(void* icon) {
  Free(icon);
}

void FreeBitmapPicture(void* bitmap) {
  Free(bitmap);
}

}  // namespace platform
