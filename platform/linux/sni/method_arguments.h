// The signatures the exported objects' methods take. A call is decoded only
// when it came with exactly its method's signature; any other is answered
// with org.freedesktop.DBus.Error.InvalidArgs and otherwise left alone.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <cstddef>

namespace sni {

struct MethodArguments {
  const char* method;
  const char* signature;
};

// The signature method takes, from the table; nullptr for a method not in it.
template <std::size_t N>
const char* MethodSignature(const MethodArguments (&methods)[N], const QString& method) {
  for (const MethodArguments& entry : methods) {
    if (method == QLatin1String(entry.method)) return entry.signature;
  }
  return nullptr;
}

// Answers a call whose arguments are not of signature with InvalidArgs.
void RefuseArguments(const QDBusConnection& bus, const QDBusMessage& call, const char* signature);

}  // namespace sni
