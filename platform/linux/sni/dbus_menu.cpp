/*
 * Serves the program's menu over D-Bus to panels that draw it themselves. Publish stores the
 * entries as property maps, raises the revision and signals what changed; handleMessage answers
 * reads from that stored list and passes openings, clicks and closings to the session. An entry's
 * id is its position plus one and 0 is the root, so an id has meaning only within the current
 * layout. Some answers are delayed: a callback handed to the session sends them. The bus name that
 * last opened the menu is watched, and the session is told when it leaves.
 */
#include "platform/linux/sni/dbus_menu.h"

#include <QDBusMessage>
#include <algorithm>
#include <string>

#include "platform/linux/dbus/decode.h"
#include "platform/linux/sni/menu_session.h"
#include "platform/linux/sni/method_arguments.h"
#include "platform/linux/sni/read_only_properties.h"
#include "platform/linux/trace.h"

namespace sni {
namespace {

const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// No names means no filter. A name the item lacks is left out of the result rather than given an
// empty value.
QVariantMap Filtered(const QVariantMap& properties, const QStringList& names) {
  if (names.isEmpty()) return properties;
  QVariantMap kept;
  for (const QString& name : names) {
    if (properties.contains(name)) kept.insert(name, properties.value(name));
  }
  return kept;
}

// What the menu's methods take.
constexpr MethodArguments kMethods[] = {
    {"GetLayout", "iias"},      {"GetGroupProperties", "aias"}, {"GetProperty", "is"},
    {"Event", "isvu"},          {"EventGroup", "a(isvu)"},      {"AboutToShow", "i"},
    {"AboutToShowGroup", "ai"},
};

// The types here must match those in introspect: a plain 3 would travel as a signed "i", not as
// the "u" declared for Version.
QVariantMap MenuProperties() {
  return {{QStringLiteral("Version"), QVariant::fromValue<uint>(3)},
          {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
          {QStringLiteral("Status"), QStringLiteral("normal")},
          {QStringLiteral("IconThemePath"), QStringList()}};
}

}  // namespace

// The watcher is built from bus_ because the parameter has been moved from. It starts with no name
// to watch; WatchAsker supplies one.
DBusMenu::DBusMenu(QDBusConnection bus, MenuSession* session)
    : bus_(std::move(bus)),
      session_(session),
      askerWatch_(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration) {
  // The panel that asked for the menu leaving the bus is an Esc: it will
  // neither choose nor close.
  connect(&askerWatch_, &QDBusServiceWatcher::serviceUnregistered, this,
          [this](const QString& name) {
            // A late signal about an earlier asker must not end the present one's menu. The name
            // is cleared before the session is told, so one departure is reported once.
            if (name != asker_ || asker_.isEmpty()) return;
            trace::Note("dbusmenu " + name.toStdString() + ", which asked for the menu, left");
            asker_.clear();
            askerWatch_.setWatchedServices({});
            session_->AskerLeft();
          });
}

// Compares old and new items by position, then replaces the list and announces it. Going from
// three items to five with a new label on the second reports id 2 as updated; items 4 and 5 have
// no old counterpart and reach the panel through LayoutUpdated alone.
void DBusMenu::Publish(const std::vector<MenuEntry>& entries) {
  std::vector<QVariantMap> items;
  for (const MenuEntry& entry : entries) items.push_back(sni::PropertiesOf(entry));
  // Items kept from the last layout whose properties changed (a label, a
  // check mark) are announced on their own: some panels read only the
  // items' types again on LayoutUpdated.
  QList<ItemProperties> updated;
  QList<ItemPropertyNames> removed;
  for (std::size_t i = 0; i < std::min(items.size(), items_.size()); ++i) {
    if (items[i] == items_[i]) continue;
    const int id = static_cast<int>(i) + 1;
    updated.append(ItemProperties{id, items[i]});
    QStringList gone;
    for (const QString& name : items_[i].keys()) {
      // A key that vanished cannot show up in the new map, so it is named separately; otherwise a
      // panel would keep its old value.
      if (!items[i].contains(name)) gone.append(name);
    }
    if (!gone.isEmpty()) removed.append(ItemPropertyNames{id, gone});
  }
  // The new items and revision are in place before either signal goes out, so a panel that reads
  // back at once gets the layout it was told of.
  items_ = std::move(items);
  ++revision_;
  const QString path = QString::fromLatin1(kPath);
  if (!updated.isEmpty() || !removed.isEmpty()) {
    QDBusMessage changed =
        QDBusMessage::createSignal(path, kInterface, QStringLiteral("ItemsPropertiesUpdated"));
    changed << QVariant::fromValue(updated) << QVariant::fromValue(removed);
    bus_.send(changed);
  }
  QDBusMessage layout =
      QDBusMessage::createSignal(path, kInterface, QStringLiteral("LayoutUpdated"));
  // Parent 0 declares the whole menu changed, whichever items differ.
  layout << revision_ << 0;
  bus_.send(layout);
  trace::Note("dbusmenu layout revision=" + std::to_string(revision_) + " items=" +
              std::to_string(items_.size()) + " changed=" + std::to_string(updated.size()));
}

// The id must have passed ValidId: any value but 0 is used as an index after subtracting one, with
// no check here.
QVariantMap DBusMenu::PropertiesOf(int id, const QStringList& names) const {
  if (id == 0) {
    return Filtered({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
  }
  return Filtered(items_[static_cast<std::size_t>(id) - 1], names);
}

// The menu is one level deep, so any depth other than 0, negative ones included, gives the root
// all its items. An item asked for as parent has no children.
LayoutItem DBusMenu::Layout(int parentId, int depth, const QStringList& names) const {
  LayoutItem item{parentId, PropertiesOf(parentId, names), {}};
  if (parentId == 0 && depth != 0) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const int id = static_cast<int>(i) + 1;
      item.children.append(LayoutItem{id, PropertiesOf(id, names), {}});
    }
  }
  return item;
}

// With five items, 0 to 5 are valid and 6 is not. Before the first Publish only the root is.
bool DBusMenu::ValidId(int id) const {
  return id >= 0 && static_cast<std::size_t>(id) <= items_.size();
}

// Shared by Event and EventGroup. Opening and closing count only for the root, and other event
// names are just traced.
void DBusMenu::TakeEvent(const QDBusMessage& message, int id, const QString& eventId) {
  trace::Note("dbusmenu Event id=" + std::to_string(id) + " " + eventId.toStdString());
  if (eventId == QLatin1String("clicked")) {
    session_->Clicked(id);
  } else if (id == 0 && eventId == QLatin1String("opened")) {
    WatchAsker(message);
    session_->OpenRequested(nullptr);
  } else if (id == 0 && eventId == QLatin1String("closed")) {
    session_->Closed();
  }
}

// For a received message, service() is the sender's bus name. One asker is held at a time, so a
// second panel opening the menu replaces the first.
void DBusMenu::WatchAsker(const QDBusMessage& message) {
  asker_ = message.service();
  askerWatch_.setWatchedServices({asker_});
}

bool DBusMenu::handleMessage(const QDBusMessage& message, const QDBusConnection& /*connection*/) {
  if (message.interface() == kPropertiesInterface) {
    AnswerPropertiesCall(bus_, message, MenuProperties());
    return true;
  }
  // D-Bus lets a caller leave the interface out, so an empty one is accepted and the method name
  // decides. Returning false tells Qt that the call was not handled here.
  if (!message.interface().isEmpty() && message.interface() != kInterface) return false;
  const QString method = message.member();
  const char* signature = MethodSignature(kMethods, method);
  if (signature == nullptr) return false;
  // Everything below relies on this check: the arguments are indexed and the results of Take
  // dereferenced without another test.
  if (!dbus::Shaped(message, signature)) {
    RefuseArguments(bus_, message, signature);
    return true;
  }
  const QVariantList args = message.arguments();
  if (method == QLatin1String("GetLayout")) {
    const int parent = args[0].toInt();
    if (!ValidId(parent)) {
      bus_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item")));
      return true;
    }
    trace::Note("dbusmenu GetLayout revision=" + std::to_string(revision_));
    const auto reply = [this, message, parent, depth = args[1].toInt(),
                        names = args[2].toStringList()](bool /*changed*/) {
      // Items and revision are read when the callback runs, not when the call arrived, so a
      // delayed answer pairs the fresh layout with its own revision.
      const LayoutItem layout = Layout(ValidId(parent) ? parent : 0, depth, names);
      bus_.send(message.createReply({QVariant::fromValue(revision_), QVariant::fromValue(layout)}));
    };
    if (revision_ > 0) {
      reply(false);
      return true;
    }
    // Nothing built yet: some panels only open a menu that has items, so
    // the first look at the menu is answered with the program's own.
    message.setDelayedReply(true);
    session_->OpenRequested(reply, false);
  } else if (method == QLatin1String("GetGroupProperties")) {
    const auto ids = dbus::Take<QList<int>>(args[0], "ai");
    const QStringList names = args[1].toStringList();
    QList<ItemProperties> found;
    for (int id : *ids) {
      // Unknown ids are dropped, so the answer can be shorter than the request.
      if (ValidId(id)) found.append(ItemProperties{id, PropertiesOf(id, names)});
    }
    bus_.send(message.createReply(QVariant::fromValue(found)));
  } else if (method == QLatin1String("GetProperty")) {
    const int id = args[0].toInt();
    // An invalid id yields an empty map and so ends in the same error as an unknown property name.
    const QVariantMap properties = ValidId(id) ? PropertiesOf(id, {}) : QVariantMap();
    if (!properties.contains(args[1].toString())) {
      bus_.send(
          message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
    } else {
      // The method returns a "v", so the value is wrapped in QDBusVariant; unwrapped, it would be
      // sent with its bare type, such as "s".
      bus_.send(message.createReply(
          QVariant::fromValue(QDBusVariant(properties.value(args[1].toString())))));
    }
  } else if (method == QLatin1String("Event")) {
    // The caller gets its empty answer before the session acts, so it does not wait for whatever a
    // click starts.
    bus_.send(message.createReply());
    TakeEvent(message, args[0].toInt(), args[1].toString());
  } else if (method == QLatin1String("EventGroup")) {
    const auto events = dbus::Take<QList<MenuEvent>>(args[0], "a(isvu)");
    // The ids the menu does not hold, as the protocol asks.
    QList<int> unknown;
    // Ids are checked before any event is handled, against the menu as the caller knew it; an
    // event may lead to a new Publish.
    for (const MenuEvent& event : *events) {
      if (!ValidId(event.id)) unknown.append(event.id);
    }
    bus_.send(message.createReply(QVariant::fromValue(unknown)));
    for (const MenuEvent& event : *events) TakeEvent(message, event.id, event.eventId);
  } else if (method == QLatin1String("AboutToShow")) {
    const int id = args[0].toInt();
    trace::Note("dbusmenu AboutToShow id=" + std::to_string(id));
    if (id != 0) {  // the menu has no submenus
      bus_.send(message.createReply(false));
      return true;
    }
    // Answered once the program has built the menu, so that a host that
    // waits for the answer shows the labels of this moment.
    message.setDelayedReply(true);
    // The callback can run after this method has returned, so it holds its own copies of the
    // message and connection rather than the reference or this object.
    QDBusMessage call = message;
    QDBusConnection bus = bus_;
    WatchAsker(message);
    session_->OpenRequested(
        [call, bus](bool changed) mutable { bus.send(call.createReply(changed)); });
  } else if (method == QLatin1String("AboutToShowGroup")) {
    const auto ids = dbus::Take<QList<int>>(args[0], "ai");
    QList<int> none;
    if (ids->contains(0)) {
      WatchAsker(message);
      session_->OpenRequested(nullptr);
    }
    // Unlike AboutToShow, this answers without waiting for the build. Asked about 0 and 4, it
    // returns a first list holding only 0, the root to be read again, and an empty second list.
    bus_.send(message.createReply(
        {QVariant::fromValue(ids->contains(0) ? QList<int>{0} : none), QVariant::fromValue(none)}));
  }
  return true;
}

// Describes the interface to callers, while the calls themselves are checked against kMethods. A
// changed signature has to be changed in both: the "in" arguments of GetLayout here spell its
// "iias" there.
QString DBusMenu::introspect(const QString& /*path*/) const {
  // clang-format off
  return QStringLiteral(R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/>
    <arg type="as" direction="in"/><arg type="u" direction="out"/>
    <arg type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/>
    <arg type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="in"/><arg type="u" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/>
    <arg type="ai" direction="out"/></method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
</interface>
)xml");
  // clang-format on
}

}  // namespace sni
