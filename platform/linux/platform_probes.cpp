#include "platform/linux/platform_probes.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>
#include <cstdlib>

#include <xcb/xcb.h>

namespace linuxqt {

namespace {

constexpr char kPlatformInterface[] = "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface";

// Where Qt looks for platform plugins: the folder QT_QPA_PLATFORM_PLUGIN_PATH
// names, then "platforms" in each folder of QT_PLUGIN_PATH, in Qt's own
// plugin folder and beside the program.
QStringList PluginFolders() {
  QStringList folders;
  if (const char* own = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"); own != nullptr && *own) {
    folders << QString::fromLocal8Bit(own);
  }
  QStringList roots;
  if (const char* paths = std::getenv("QT_PLUGIN_PATH"); paths != nullptr) {
    roots = QString::fromLocal8Bit(paths).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  }
  roots << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  roots << QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  for (const QString& root : roots) folders << root + QStringLiteral("/platforms");
  return folders;
}

// The plugin file offers the platform: its metadata, read without loading
// the library, names it among its keys.
bool Offers(const QString& file, const QString& platform) {
  const QJsonObject meta = QPluginLoader(file).metaData();
  if (!meta.value(QStringLiteral("IID")).toString().startsWith(QLatin1String(kPlatformInterface))) {
    return false;
  }
  const QJsonArray keys =
      meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
  for (const QJsonValue& key : keys) {
    if (key.toString().compare(platform, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace

bool MachineProbes::XServerAnswers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

bool MachineProbes::WaylandAnswers() {
  // As libwayland-client finds it: WAYLAND_DISPLAY (wayland-0 when unset),
  // a path of its own or a name in XDG_RUNTIME_DIR.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::string path = name != nullptr && *name ? name : "wayland-0";
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

bool MachineProbes::Installed(const std::string& platform) {
  const QString wanted = QString::fromStdString(platform);
  // Most plugins are called libq<key>.so: that file first, then every file.
  const QString usual = QStringLiteral("libq") + wanted.toLower() + QStringLiteral(".so");
  for (const QString& folder : PluginFolders()) {
    const QDir dir(folder);
    if (dir.exists(usual) && Offers(dir.filePath(usual), wanted)) return true;
    for (const QString& file : dir.entryList({QStringLiteral("*.so")}, QDir::Files)) {
      if (file != usual && Offers(dir.filePath(file), wanted)) return true;
    }
  }
  return false;
}

}  // namespace linuxqt
