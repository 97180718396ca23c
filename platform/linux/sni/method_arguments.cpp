/*
 * Builds one error reply, so a caller sending Get with a single string reads "Get takes (ss), not
 * (s)".
 */
#include "platform/linux/sni/method_arguments.h"

#include <QDBusError>

namespace sni {

void RefuseArguments(const QDBusConnection& bus, const QDBusMessage& call, const char* signature) {
  bus.send(
      call.createErrorReply(QDBusError::InvalidArgs,
                            QStringLiteral("%1 takes (%2), not (%3)")
                                .arg(call.member(), QLatin1String(signature), call.signature())));
}

}  // namespace sni
