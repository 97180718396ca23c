// Reading what other programs send on the bus. QtDBus demarshals a value
// into whatever type it is asked for, and a value of another shape makes it
// read past the value or stop inside libdbus (a struct read as an integer
// aborts the program). So every message's arguments, and every value inside
// a variant or an a{sv}, is taken here, and only once its D-Bus signature is
// exactly the one expected.
#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace dbus {

// The signature of a value as QtDBus hands it over (an argument of a
// message, the content of a variant, a value of an a{sv}); empty for none.
QString SignatureOf(const QVariant& value);

// Whether the message's arguments have exactly this signature.
bool Shaped(const QDBusMessage& message, const char* signature);

// The value as T, when its signature is exactly signature; T is the type
// QtDBus demarshals that signature into (int for "i", QStringList for "as",
// QList<int> for "ai", a registered struct's list for "a(...)", ...).
template <typename T>
std::optional<T> Take(const QVariant& value, const char* signature) {
  if (SignatureOf(value) != QLatin1String(signature)) return std::nullopt;
  return qdbus_cast<T>(value);
}

// The content of a variant ("v"); none for a value that is no variant.
std::optional<QVariant> Content(const QVariant& value);

// One entry of an a{sv}: Missing, Wrong (another signature) or Found with
// its value.
template <typename T>
struct Entry {
  enum { Missing, Wrong, Found } state = Missing;
  T value{};
};

template <typename T>
Entry<T> TakeEntry(const QVariantMap& map, const QString& key, const char* signature) {
  const auto found = map.constFind(key);
  if (found == map.constEnd()) return {};
  std::optional<T> value = Take<T>(*found, signature);
  if (!value) return {Entry<T>::Wrong, T{}};
  return {Entry<T>::Found, std::move(*value)};
}

// Whether text is a D-Bus object path ("/", or '/'-separated elements of
// [A-Za-z0-9_]), which QDBusObjectPath and QtDBus's calls accept without a
// warning of their own.
bool ValidObjectPath(const QString& text);

}  // namespace dbus
