/*
 * Answers each call with one message, checking in turn the method name, the signature and the
 * property name, so that a later step can rely on what an earlier one proved. Values come from the
 * caller's map alone; nothing is stored here.
 */
#include "platform/linux/sni/read_only_properties.h"

#include <QDBusVariant>

#include "platform/linux/sni/method_arguments.h"

namespace sni {
namespace {

constexpr MethodArguments kMethods[] = {{"Get", "ss"}, {"GetAll", "s"}, {"Set", "ssv"}};

}  // namespace

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

void AnswerPropertiesCall(const QDBusConnection& bus, const QDBusMessage& call,
                          const QVariantMap& properties) {
  const QString method = call.member();
  const char* signature = MethodSignature(kMethods, method);
  if (signature == nullptr) {
    bus.send(call.createErrorReply(QDBusError::UnknownMethod,
                                   QStringLiteral("no method %1 here").arg(method)));
    return;
  }
  // Past this check a Get is known to carry two strings, which is why args[1] is read below
  // without a count check.
  if (call.signature() != QLatin1String(signature)) {
    RefuseArguments(bus, call, signature);
    return;
  }
  const QVariantList args = call.arguments();
  if (method == QLatin1String("GetAll")) {
    bus.send(call.createReply(QVariant::fromValue(properties)));
  } else if (method == QLatin1String("Get") && properties.contains(args[1].toString())) {
    // Get must return a single variant (v), hence the QDBusVariant wrapper; GetAll sends the map
    // itself, as a{sv}.
    bus.send(
        call.createReply(QVariant::fromValue(QDBusVariant(properties.value(args[1].toString())))));
  } else {
    bus.send(call.createErrorReply(QDBusError::InvalidArgs,
                                   method == QLatin1String("Set")
                                       ? QStringLiteral("the properties are read-only")
                                       : QStringLiteral("no such property")));
  }
}

}  // namespace sni
