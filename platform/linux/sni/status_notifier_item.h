// The tray icon as a StatusNotifierItem of its own on the session bus, for
// the panels of GNOME (AppIndicator), KDE Plasma, Xfce and the like. Qt's
// QSystemTrayIcon is not used there: it exports no menu the program builds
// at the moment of showing, and a platform theme may replace it with its
// own item whose menu is empty.
//
// The item owns the name org.kde.StatusNotifierItem-<pid>-<n>, serves
// /StatusNotifierItem and the menu at /MenuBar, and registers with the
// watcher: again whenever the watcher's name changes owner, with or without
// a gap (a panel restarting, a watcher replacing another), and when told a
// host registered; a registration the watcher refused is tried again a few
// times (registration.h). Dropping the object releases the name, which
// takes the icon off the panel.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QIcon>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/linux/sni/dbus_menu.h"
#include "platform/linux/sni/dbus_types.h"
#include "platform/linux/sni/menu_session.h"
#include "platform/linux/sni/registration.h"

namespace sni {

class StatusNotifierItem : public QDBusVirtualObject {
 public:
  // The mouse messages Windows would send for a click on the icon.
  using Click = std::function<void(std::uint32_t down, std::uint32_t up)>;

  StatusNotifierItem(QDBusConnection bus, int number, Click click);
  ~StatusNotifierItem() override;

  bool Registered() const { return registered_; }
  // Off the bus at once: the panel drops the icon, a waiting menu ends.
  void Leave();
  // A host registered with the watcher: register again, as it may have
  // missed the items registered before it.
  void RegisterAgain();
  void SetIcon(const QIcon& icon);
  void SetToolTip(const QString& tip);
  MenuSession& Session() { return session_; }

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  void RegisterWithWatcher(unsigned attempt);
  void Emit(const char* signal);
  QVariantMap Properties() const;

  QDBusConnection bus_;
  QString service_;
  Click click_;
  MenuSession session_;
  DBusMenu menu_;
  QDBusServiceWatcher watcher_;
  QString watcherOwner_;  // "" while no watcher is there
  Registration registration_;
  QTimer retry_;
  PixmapList icon_;
  QString tip_;
  bool registered_ = false;
};

}  // namespace sni
