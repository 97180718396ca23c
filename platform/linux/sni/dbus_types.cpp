/*
 * Tells QtDBus how to write and read the item and menu structures. RegisterTypes makes the types
 * known to Qt's meta-type system, and the operators below then convert each one whenever it
 * travels inside a message or a QVariant. The operators come in pairs: fields go out and come in
 * within one D-Bus structure, in the same order, and that order is the wire signature. Only
 * LayoutItem nests, through variants.
 */
#include "platform/linux/sni/dbus_types.h"

#include <QDBusMetaType>

namespace sni {

// Each list type is registered besides its element, because QtDBus looks up converters by exact
// type, also for a value held in a QVariant.
void RegisterTypes() {
  qDBusRegisterMetaType<Pixmap>();
  qDBusRegisterMetaType<PixmapList>();
  qDBusRegisterMetaType<ToolTip>();
  qDBusRegisterMetaType<LayoutItem>();
  qDBusRegisterMetaType<ItemProperties>();
  qDBusRegisterMetaType<QList<ItemProperties>>();
  qDBusRegisterMetaType<ItemPropertyNames>();
  qDBusRegisterMetaType<QList<ItemPropertyNames>>();
  qDBusRegisterMetaType<MenuEvent>();
  qDBusRegisterMetaType<QList<MenuEvent>>();
}

QDBusArgument& operator<<(QDBusArgument& arg, const Pixmap& value) {
  arg.beginStructure();
  arg << value.width << value.height << value.argb;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Pixmap& value) {
  arg.beginStructure();
  arg >> value.width >> value.height >> value.argb;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const ToolTip& value) {
  arg.beginStructure();
  arg << value.iconName << value.icon << value.title << value.description;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ToolTip& value) {
  arg.beginStructure();
  arg >> value.iconName >> value.icon >> value.title >> value.description;
  arg.endStructure();
  return arg;
}

// A D-Bus signature cannot refer to itself, so each child goes inside a variant. Marshalling that
// variant calls this operator again, one level deeper.
QDBusArgument& operator<<(QDBusArgument& arg, const LayoutItem& value) {
  arg.beginStructure();
  arg << value.id << value.properties;
  // The element type is stated so that an item with no children still writes a correctly typed
  // empty array.
  arg.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const LayoutItem& child : value.children) {
    arg << QDBusVariant(QVariant::fromValue(child));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, LayoutItem& value) {
  arg.beginStructure();
  arg >> value.id >> value.properties;
  // The target may have been filled before; without this, the children read here would be added to
  // its old ones.
  value.children.clear();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    // The variant still holds the undecoded structure; the cast runs this same operator on it,
    // down to items without children.
    value.children.append(qdbus_cast<LayoutItem>(child.variant()));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const ItemProperties& value) {
  arg.beginStructure();
  arg << value.id << value.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ItemProperties& value) {
  arg.beginStructure();
  arg >> value.id >> value.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const ItemPropertyNames& value) {
  arg.beginStructure();
  arg << value.id << value.names;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ItemPropertyNames& value) {
  arg.beginStructure();
  arg >> value.id >> value.names;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const MenuEvent& value) {
  arg.beginStructure();
  arg << value.id << value.eventId << value.data << value.timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, MenuEvent& value) {
  arg.beginStructure();
  arg >> value.id >> value.eventId >> value.data >> value.timestamp;
  arg.endStructure();
  return arg;
}

}  // namespace sni
