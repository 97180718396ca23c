/*
 * Keeps three exchanges going on one bus connection: registering with the watcher, serving the
 * item's properties, and turning a host's calls into mouse clicks for the program. Owner changes,
 * RegisterAgain and the retry timer all lead to RegisterWithWatcher, and the attempt number from
 * registration_ decides whether an answer still counts. SetIcon and SetToolTip store what
 * Properties later reads, then signal the change. Menu requests go through session_ to the program
 * as a right-click, and the built items come back through menu_. Leave ends all of this and clears
 * registered_.
 */
#include "platform/linux/sni/status_notifier_item.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>

#include "platform/linux/sni/read_only_properties.h"
#include "platform/linux/trace.h"
#include "platform/win32_values.h"

namespace sni {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
constexpr int kWatcherTimeoutMs = 5000;

}  // namespace

// Process 4242 with number 1 gets the name org.kde.StatusNotifierItem-4242-1. session_ must be
// declared before menu_, which receives its address; the session's publish callback uses menu_ in
// turn, but only when called, after both exist.
StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, int number, Click click)
    : bus_(std::move(bus)),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(number)),
      click_(std::move(click)),
      session_([this] { click_(w32::WM_RBUTTONDOWN, w32::WM_RBUTTONUP); },
               [this](const std::vector<MenuEntry>& entries) { menu_.Publish(entries); }),
      menu_(bus_, &session_),
      watcher_(kWatcher, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
  // The custom structures must be known to QtDBus before a host can read IconPixmap or ToolTip, so
  // this precedes putting the objects on the bus.
  RegisterTypes();
  // On failure registered_ stays false and the watcher is neither followed nor called, so a later
  // RegisterAgain does nothing.
  if (!bus_.registerService(service_) || !bus_.registerVirtualObject(kItemPath, this) ||
      !bus_.registerVirtualObject(QString::fromLatin1(DBusMenu::kPath), &menu_)) {
    trace::Note("tray item " + service_.toStdString() + " could not be put on the bus");
    return;
  }
  registered_ = true;
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { RegisterWithWatcher(registration_.Retry()); });
  // Every new owner, also one that replaced the previous owner at once.
  connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString& /*name*/, const QString& /*oldOwner*/, const QString& newOwner) {
            watcherOwner_ = newOwner;
            // A retry still waiting was meant for the previous owner. With the watcher gone it
            // would have no destination, and with a new one Begin starts a fresh round of tries.
            retry_.stop();
            if (!watcherOwner_.isEmpty()) RegisterWithWatcher(registration_.Begin());
          });
  // The bus daemon answers this itself.
  watcherOwner_ = bus_.interface()->serviceOwner(kWatcher).value();
  // The owner is asked for after the signal is connected, so a watcher appearing in between is not
  // missed. Should both paths register, the second Begin outdates the first attempt's answer.
  if (!watcherOwner_.isEmpty()) RegisterWithWatcher(registration_.Begin());
}

StatusNotifierItem::~StatusNotifierItem() {
  Leave();
}

void StatusNotifierItem::Leave() {
  // Done even for an item that never got on the bus, and before the objects are removed: it ends a
  // waiting menu and gives hosts still waiting on AboutToShow their answer.
  session_.Withdraw();
  if (!registered_) return;
  registered_ = false;
  // From here a new watcher owner or an elapsed wait must not register a name that is about to be
  // released.
  watcher_.disconnect(this);
  retry_.stop();
  bus_.unregisterObject(QString::fromLatin1(DBusMenu::kPath));
  bus_.unregisterObject(kItemPath);
  bus_.unregisterService(service_);
}

void StatusNotifierItem::RegisterAgain() {
  // With no watcher there is nobody to call; the owner-change handler registers once one appears.
  if (!registered_ || watcherOwner_.isEmpty()) return;
  retry_.stop();
  RegisterWithWatcher(registration_.Begin());
}

void StatusNotifierItem::RegisterWithWatcher(unsigned attempt) {
  // To the owner seen last, so that the answer is the one it gave.
  QDBusMessage call = QDBusMessage::createMethodCall(watcherOwner_, kWatcherPath, kWatcher,
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  // The call returns at once, and the event loop delivers the answer. As a child of the item, the
  // pending watcher is deleted with it.
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kWatcherTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, attempt](QDBusPendingCallWatcher* done) {
            const QDBusMessage reply = done->reply();
            done->deleteLater();
            // A call that runs into the timeout also finishes with an error message, so silence
            // from the watcher counts as a failure and can be retried.
            const bool failed = reply.type() != QDBusMessage::ReplyMessage;
            trace::Note("tray item " + service_.toStdString() + " registered with the watcher: " +
                        (failed ? reply.errorName().toStdString() : std::string("ok")));
            // Leave may have run while the call was out; a late error must not start the retry
            // timer again.
            if (!registered_) return;
            // If attempt 3 is out when a new watcher arrives, Begin makes 4 the latest, and the
            // answer to 3 yields no wait and changes nothing.
            if (const auto wait = registration_.Answered(attempt, failed)) {
              trace::Note("tray item " + service_.toStdString() + " registers again in " +
                          std::to_string(wait->count()) + " ms");
              retry_.start(*wait);
            }
          });
}

void StatusNotifierItem::Emit(const char* signal) {
  bus_.send(QDBusMessage::createSignal(kItemPath, kItem, QString::fromLatin1(signal)));
}

void StatusNotifierItem::SetIcon(const QIcon& icon) {
  icon_.clear();
  for (Pixmap& pixmap : ItemPixmaps(icon)) icon_.append(std::move(pixmap));
  // The signal carries no picture: hosts read IconPixmap again on receiving it, so icon_ has to be
  // complete before it is sent.
  Emit("NewIcon");
}

void StatusNotifierItem::SetToolTip(const QString& tip) {
  tip_ = tip;
  Emit("NewToolTip");
}

// Built afresh for each Properties call, so it holds the current icon and tip. The type of each
// value has to match its entry in introspect: the plain 0 goes out as i, the QDBusObjectPath as o.
QVariantMap StatusNotifierItem::Properties() const {
  return {
      {QStringLiteral("Category"), QStringLiteral("Hardware")},
      {QStringLiteral("Id"), QStringLiteral("dorvo")},
      {QStringLiteral("Title"), QStringLiteral("Dorvo")},
      {QStringLiteral("Status"), QStringLiteral("Active")},
      {QStringLiteral("WindowId"), 0},
      {QStringLiteral("IconName"), QString()},
      {QStringLiteral("IconThemePath"), QString()},
      {QStringLiteral("IconPixmap"), QVariant::fromValue(icon_)},
      {QStringLiteral("OverlayIconName"), QString()},
      {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(PixmapList())},
      {QStringLiteral("AttentionIconName"), QString()},
      {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(PixmapList())},
      {QStringLiteral("AttentionMovieName"), QString()},
      {QStringLiteral("ToolTip"), QVariant::fromValue(ToolTip{QString(), {}, tip_, QString()})},
      {QStringLiteral("ItemIsMenu"), false},
      {QStringLiteral("Menu"),
       QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(DBusMenu::kPath)))},
  };
}

// QtDBus passes calls for this path here; returning false tells it the call was not handled.
// Scroll and ProvideXdgActivationToken cause no click but still get an empty reply, so the host
// sees no error.
bool StatusNotifierItem::handleMessage(const QDBusMessage& message,
                                       const QDBusConnection& /*connection*/) {
  const QString method = message.member();
  const QVariantList args = message.arguments();
  if (message.interface() == kPropertiesInterface) {
    AnswerPropertiesCall(bus_, message, Properties());
    return true;
  }
  trace::Note("tray item " + method.toStdString());
  if (method == QLatin1String("ContextMenu")) {
    // A host that shows no exported menu: the program pops up its own.
    click_(w32::WM_RBUTTONDOWN, w32::WM_RBUTTONUP);
  } else if (method == QLatin1String("Activate")) {
    click_(w32::WM_LBUTTONDOWN, w32::WM_LBUTTONUP);
  } else if (method == QLatin1String("SecondaryActivate")) {
    click_(w32::WM_MBUTTONDOWN, w32::WM_MBUTTONUP);
  } else if (method != QLatin1String("Scroll") &&
             method != QLatin1String("ProvideXdgActivationToken")) {
    return false;
  }
  // Sent only after click_ has returned, so a host waiting for the reply waits as long as the
  // program's handling takes.
  bus_.send(message.createReply());
  return true;
}

// This text is fixed, not derived from the code: a property or method changed in Properties or
// handleMessage must be changed here too, or hosts that introspect will see the old interface.
QString StatusNotifierItem::introspect(const QString& /*path*/) const {
  // clang-format off
  return QStringLiteral(R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
  <method name="ProvideXdgActivationToken"><arg type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg type="s"/></signal>
</interface>
)xml");
  // clang-format on
}

}  // namespace sni
