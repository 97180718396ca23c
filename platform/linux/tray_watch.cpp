#include "platform/linux/tray_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <optional>

#include "platform/linux/dbus/decode.h"
#include "platform/linux/trace.h"

namespace linuxqt {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kWatcherTimeoutMs = 5000;
// How often a watcher without a host is asked again.
constexpr int kAskAgainMs = 3000;

// Get's answer read as a boolean: a variant holding one, and nothing else.
std::optional<bool> HostAnswer(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || !dbus::Shaped(reply, "v")) return std::nullopt;
  const std::optional<QVariant> value = dbus::Content(reply.arguments().constFirst());
  return value ? dbus::Take<bool>(*value, "b") : std::nullopt;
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
  askAgain_.setSingleShot(true);
  askAgain_.setInterval(kAskAgainMs);
  connect(&askAgain_, &QTimer::timeout, this, [this] {
    if (!route_.WatcherOwner().empty()) AskHost(QString::fromStdString(route_.WatcherOwner()));
  });
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString& /*name*/, const QString& oldOwner, const QString& newOwner) {
            trace::Note("tray watcher owner " + oldOwner.toStdString() + " -> " +
                        newOwner.toStdString());
            askAgain_.stop();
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
  constructed_ = true;
}

void TrayWatch::Take(TrayRoute::Step step) {
  if (step.askLater) askAgain_.start();
  if (step.askHost) AskHost(QString::fromStdString(route_.WatcherOwner()));
  if (step.move) {
    trace::Note(std::string("tray icons move to ") + AreaName(route_.Where()));
    // A move runs the window logic, which the watch's own construction at
    // the first icon must not reenter: from there it is posted. Otherwise
    // it runs now, from the answer or signal that decided it, so that an
    // icon held back at start is placed before the windows shown meanwhile
    // are first painted.
    if (!constructed_) {
      QMetaObject::invokeMethod(
          this, [this] { listener_.move(); }, Qt::QueuedConnection);
    } else {
      listener_.move();
    }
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
            // Said once per owner and answer, not at each new asking.
            const std::string said = owner.toStdString() + ": " + Said(reply, present);
            if (said != lastSaid_) trace::Note("tray watcher " + said);
            lastSaid_ = said;
            Take(route_.HostAnswer(owner.toStdString(), present));
          });
}

void TrayWatch::OnHostRegistered(const QDBusMessage& signal) {
  if (!signal.signature().isEmpty()) return;
  const std::string sender = signal.service().toStdString();
  if (sender.empty() || sender != route_.WatcherOwner()) return;
  trace::Note("tray watcher " + sender + ": a host registered");
  askAgain_.stop();
  Take(route_.HostRegistered(sender));
  listener_.hostRegistered();
}

}  // namespace linuxqt
