// The item's menu on the bus (com.canonical.dbusmenu at /MenuBar): the
// published items as a one-level layout under the root (id 0), item ids
// counted from 1 in menu order, and the host's calls and events passed to
// the MenuSession.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <vector>

#include "platform/linux/sni/dbus_types.h"
#include "platform/linux/sni/menu_items.h"

namespace sni {

class MenuSession;

class DBusMenu : public QDBusVirtualObject {
 public:
  static constexpr const char* kPath = "/MenuBar";

  DBusMenu(QDBusConnection bus, MenuSession* session);

  // New items: a new revision of the layout, announced with LayoutUpdated.
  void Publish(const std::vector<MenuEntry>& entries);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  bool ValidId(int id) const;
  LayoutItem Layout(int parentId, int depth, const QStringList& names) const;
  QVariantMap PropertiesOf(int id, const QStringList& names) const;
  void TakeEvent(const QDBusMessage& message, int id, const QString& eventId);
  // Follows the peer that asked for this showing, to end the menu if it
  // leaves the bus.
  void WatchAsker(const QDBusMessage& message);

  QDBusConnection bus_;
  MenuSession* session_;
  std::vector<QVariantMap> items_;  // the published items' properties, by id - 1
  uint revision_ = 0;
  QDBusServiceWatcher askerWatch_;
  QString asker_;  // the unique name that asked for the showing
};

}  // namespace sni
