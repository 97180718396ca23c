// org.freedesktop.DBus.Properties for an object whose properties are all
// read-only: Get and GetAll answered from a map, anything else refused, and
// a call of another signature than the interface's answered InvalidArgs.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

namespace sni {

extern const QString kPropertiesInterface;

// Sends the answer to a Properties call on the bus.
void AnswerPropertiesCall(const QDBusConnection& bus, const QDBusMessage& call,
                          const QVariantMap& properties);

}  // namespace sni
