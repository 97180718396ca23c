#include "platform/linux/tray_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <optional>

#include "platform/linux/trace.h"

namespace linuxqt {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kWatcherTimeoutMs = 5000;

// Get's answer read as a boolean: a variant holding one, and nothing else.
std::optional<bool> HostAnswer(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v") ||
      reply.arguments().size() != 1) {
    return std::nullopt;
  }
  const QVariant argument = reply.arguments().constFirst();
  if (argument.metaType() != QMetaType::fromType<QDBusVariant>()) return std::nullopt;
  const QVariant value = argument.value<QDBusVariant>().variant();
  if (value.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
  return value.toBool();
}

std::string Said(const QDBusMessage& reply, std::optional<bool> present) {
  if (present) return *present ? "a host is registered" : "no host is registered";
  if (reply.type() == QDBusMessage::ErrorMessage) return "error " + reply.errorName().toStdString();
  return "an answer of signature " + trace::Quoted(reply.signature().toStdString().c_str());
}

}  // namespace

TrayWatch::TrayWatch(QDBusConnection bus, bool onX, Listener listener)
    : bus_(std::move(bus)),
      listener_(std::move(listener)),
      route_(onX),
      watcher_(kWatcher, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  // Moves happen from the event loop, never inside the handling of a bus
  // message or an X event, and several reasons at once make one move.
  move_.setSingleShot(true);
  move_.setInterval(0);
  connect(&move_, &QTimer::timeout, this, [this] { listener_.move(); });
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString& /*name*/, const QString& oldOwner, const QString& newOwner) {
            trace::Note("tray watcher owner " + oldOwner.toStdString() + " -> " +
                        newOwner.toStdString());
            Take(route_.WatcherOwner(newOwner.toStdString()));
          });
  bus_.connect(QString(), kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
               this, SLOT(OnHostRegistered(QDBusMessage)));
  if (onX) {
    selection_ = std::make_unique<TraySelection>(
        [this](std::uint32_t window) { Take(route_.TrayManager(window)); });
  }
  // The bus daemon answers this itself: no peer is waited for.
  QString owner;
  if (bus_.isConnected()) owner = bus_.interface()->serviceOwner(kWatcher).value();
  trace::Note("tray watcher owner at start " + (owner.isEmpty() ? "none" : owner.toStdString()));
  Take(route_.Start(owner.toStdString()));
}

void TrayWatch::Take(TrayRoute::Step step) {
  if (step.askHost) AskHost(QString::fromStdString(route_.WatcherOwner()));
  if (step.move) {
    trace::Note(std::string("tray icons move to ") + AreaName(route_.Where()));
    move_.start();
  }
}

void TrayWatch::AskHost(const QString& owner) {
  // Asked of the owner itself, so that the answer is the one it gives.
  QDBusMessage get =
      QDBusMessage::createMethodCall(owner, kWatcherPath, kProperties, QStringLiteral("Get"));
  get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get, kWatcherTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, owner](QDBusPendingCallWatcher* done) {
            const QDBusMessage reply = done->reply();
            done->deleteLater();
            const std::optional<bool> present = HostAnswer(reply);
            trace::Note("tray watcher " + owner.toStdString() + ": " + Said(reply, present));
            Take(route_.HostAnswer(owner.toStdString(), present));
          });
}

void TrayWatch::OnHostRegistered(const QDBusMessage& signal) {
  if (!signal.signature().isEmpty()) return;
  const std::string sender = signal.service().toStdString();
  if (sender.empty() || sender != route_.WatcherOwner()) return;
  trace::Note("tray watcher " + sender + ": a host registered");
  Take(route_.HostRegistered(sender));
  listener_.hostRegistered();
}

}  // namespace linuxqt
