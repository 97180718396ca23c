// The D-Bus structures of the StatusNotifierItem and dbusmenu protocols,
// with their QtDBus (de)marshalling. Register() must run once before any of
// them crosses the bus.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/linux/sni/tray_picture.h"

namespace sni {

// (iiay): one image of IconPixmap.
using PixmapList = QList<Pixmap>;

// (sa(iiay)ss): the item's ToolTip.
struct ToolTip {
  QString iconName;
  PixmapList icon;
  QString title;
  QString description;
};

// (ia{sv}av): a menu item with its children, each a variant of the same.
struct LayoutItem {
  int id = 0;
  QVariantMap properties;
  QList<LayoutItem> children;
};

// (ia{sv}) and (ias): an item's properties, and names of properties.
struct ItemProperties {
  int id = 0;
  QVariantMap properties;
};
struct ItemPropertyNames {
  int id = 0;
  QStringList names;
};
// (isvu): one event of EventGroup.
struct MenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};

void RegisterTypes();

QDBusArgument& operator<<(QDBusArgument& arg, const Pixmap& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, Pixmap& value);
QDBusArgument& operator<<(QDBusArgument& arg, const ToolTip& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, ToolTip& value);
QDBusArgument& operator<<(QDBusArgument& arg, const LayoutItem& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, LayoutItem& value);
QDBusArgument& operator<<(QDBusArgument& arg, const ItemProperties& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, ItemProperties& value);
QDBusArgument& operator<<(QDBusArgument& arg, const ItemPropertyNames& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, ItemPropertyNames& value);
QDBusArgument& operator<<(QDBusArgument& arg, const MenuEvent& value);
const QDBusArgument& operator>>(const QDBusArgument& arg, MenuEvent& value);

}  // namespace sni

Q_DECLARE_METATYPE(sni::Pixmap)
Q_DECLARE_METATYPE(sni::ToolTip)
Q_DECLARE_METATYPE(sni::LayoutItem)
Q_DECLARE_METATYPE(sni::ItemProperties)
Q_DECLARE_METATYPE(sni::ItemPropertyNames)
Q_DECLARE_METATYPE(sni::MenuEvent)
