/*
 * Answers a Properties call from a ready-made map, with one reply or error for each call.
 */
#include "platform/linux/sni/read_only_properties.h"

#include <QDBusVariant>

namespace sni {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

void AnswerPropertiesCall(const QDBusConnection& bus, const QDBusMessage& call,
                          const QVariantMap& properties) {
  const QString method = call.member();
  const QVariantList args = call.arguments();
  if (method == QLatin1String("GetAll")) {
    // The map goes out whole, as D-Bus type a{sv}.
    bus.send(call.createReply(QVariant::fromValue(properties)));
  } else if (method == QLatin1String("Get") && args.size() == 2 &&
             properties.contains(args[1].toString())) {
    // Get must return a variant, hence the QDBusVariant around the value; a bare value would give
    // the reply the wrong signature.
    bus.send(
        call.createReply(QVariant::fromValue(QDBusVariant(properties.value(args[1].toString())))));
  } else {
    // Set lands here, as does a Get with an unknown name or without exactly two arguments.
    bus.send(call.createErrorReply(QDBusError::InvalidArgs,
                                   method == QLatin1String("Set")
                                       ? QStringLiteral("the properties are read-only")
                                       : QStringLiteral("no such property")));
  }
}

}  // namespace sni
