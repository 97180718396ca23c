#include "platform/linux/dbus/decode.h"

#include <QDBusMetaType>

namespace dbus {

QString SignatureOf(const QVariant& value) {
  if (!value.isValid()) return {};
  if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
    return value.value<QDBusArgument>().currentSignature();
  }
  const char* signature = QDBusMetaType::typeToSignature(value.metaType());
  return signature == nullptr ? QString() : QString::fromLatin1(signature);
}

bool Shaped(const QDBusMessage& message, const char* signature) {
  return message.signature() == QLatin1String(signature);
}

std::optional<QVariant> Content(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<QDBusVariant>()) return std::nullopt;
  return value.value<QDBusVariant>().variant();
}

bool ValidObjectPath(const QString& text) {
  if (text == QLatin1String("/")) return true;
  if (!text.startsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('/'))) return false;
  QChar previous;
  for (const QChar c : text) {
    if (c == QLatin1Char('/')) {
      if (previous == QLatin1Char('/')) return false;
    } else if (c.unicode() > 0x7F || !(c.isLetterOrNumber() || c == QLatin1Char('_'))) {
      return false;
    }
    previous = c;
  }
  return true;
}

}  // namespace dbus
