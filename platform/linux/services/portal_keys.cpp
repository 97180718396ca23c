/*
 * Drives a chain of asynchronous D-Bus calls in which each step is started by the answer to the
 * one before: register, ask the version, create the session, bind. Answers come in by two ways:
 * method replies pass through Call to TookReply, which knows the step they belong to, and Request
 * signals pass through OnResponse, which goes by waiting_. After construction only Finish changes
 * state_, and late answers are dropped by checking it. Once bound, the portal's signals press and
 * release keys in keys_, which Query reads.
 */
#include "platform/linux/services/portal_keys.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QList>
#include <QRandomGenerator>
#include <QVariantMap>
#include <initializer_list>
#include <iterator>
#include <optional>

#include "platform/linux/dbus/decode.h"
#include "platform/linux/trace.h"
#include "platform/win32_values.h"

namespace services {

// One entry of the portal's a(sa{sv}) shortcut lists: an id of ours and
// its properties (description, preferred_trigger; trigger_description in
// the portal's answers).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

// Found by argument-dependent lookup from QtDBus's templates.
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
  // The markers make one entry a struct, (sa{sv}), rather than two loose arguments. The order of
  // the fields is the order on the wire, so operator>> must keep the same one.
  out.beginStructure();
  out << shortcut.id << shortcut.properties;
  out.endStructure();
  return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
  in.beginStructure();
  in >> shortcut.id >> shortcut.properties;
  in.endStructure();
  return in;
}

}  // namespace services

// The macro specializes a Qt template and must stand at global scope, which is why the namespace
// closes before it and opens again after.
Q_DECLARE_METATYPE(services::PortalShortcut)

namespace services {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
// Also the beginning of each request path that RequestPath builds.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRegistry = QStringLiteral("org.freedesktop.host.portal.Registry");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Response codes of org.freedesktop.portal.Request.
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kCancelled = 1;
// Fails a session, but may still count as a bind: see ShortcutsBound.
constexpr std::uint32_t kOther = 2;

// The id comes back in the portal's signals and so ties a signal to a virtual key. A row's index
// in kHotkeys is also its slot in triggers_.
struct Hotkey {
  const char* id;
  int virtualKey;
  const char* trigger;      // in the XDG shortcuts notation
  const char* description;  // what the desktop shows the user
};

// The drives go highest letter first, as the hotkeys' poll takes them.
constexpr Hotkey kHotkeys[] = {
    {"open-drive-1", w32::VK_F12, "F12", "Open the door of the CD drive with the highest letter"},
    {"open-drive-2", w32::VK_F11, "F11",
     "Open the door of the CD drive with the second-highest letter"},
    {"open-drive-3", w32::VK_F10, "F10",
     "Open the door of the CD drive with the third-highest letter"},
    {"open-drive-4", w32::VK_F9, "F9",
     "Open the door of the CD drive with the fourth-highest letter"},
    {"open-drive-5", w32::VK_F8, "F8",
     "Open the door of the CD drive with the fifth-highest letter"},
};

// TakeTriggers writes to triggers_ at a row's index, so a sixth row without a larger kHotkeyCount
// would land past the end of the array.
static_assert(std::size(kHotkeys) == PortalShortcuts::kHotkeyCount);

// Gives a pointer into kHotkeys itself, from which TakeTriggers works out the index by
// subtraction. An id that is not ours gives null, and callers skip it.
const Hotkey* FindHotkey(const QString& id) {
  for (const Hotkey& hotkey : kHotkeys) {
    if (id == QLatin1String(hotkey.id)) return &hotkey;
  }
  return nullptr;
}

// "id=trigger" for each shortcut the portal lists, for the trace; "id" alone
// for one without a trigger_description.
std::string Triggers(const QList<PortalShortcut>& listed) {
  // Two shortcuts, the second without a trigger_description, give "open-drive-1=F12 open-drive-2".
  // A description that is there but empty still leaves its "=".
  std::string text;
  for (const PortalShortcut& shortcut : listed) {
    if (!text.empty()) text += ' ';
    text += shortcut.id.toStdString();
    const QVariant trigger = shortcut.properties.value(QStringLiteral("trigger_description"));
    if (!trigger.isValid()) continue;
    text += '=';
    text += trigger.toString().toStdString();
  }
  return text;
}

// A shortcut list as the portal sends it, a(sa{sv}), each
// trigger_description a string when there is one; none when it has another
// shape.
std::optional<QList<PortalShortcut>> ShortcutList(const QVariant& listed) {
  auto shortcuts = dbus::Take<QList<PortalShortcut>>(listed, "a(sa{sv})");
  if (!shortcuts) return std::nullopt;
  // The signature a(sa{sv}) says nothing of what each variant holds, so the types inside are
  // checked entry by entry. A missing trigger_description passes, while a single one of the wrong
  // type rejects the whole list.
  for (const PortalShortcut& shortcut : *shortcuts) {
    const auto trigger =
        dbus::TakeEntry<QString>(shortcut.properties, QStringLiteral("trigger_description"), "s");
    if (trigger.state == dbus::Entry<QString>::Wrong) return std::nullopt;
  }
  return shortcuts;
}

// The signature of a message or value for the user: "(s)", "()" for none.
std::string Shape(const QString& signature) {
  return "(" + signature.toStdString() + ")";
}

bool OneOf(const QString& error, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (error == QLatin1String(name)) return true;
  }
  return false;
}

// The registry's absence, rather than its refusal: the portal predates it,
// or its host interfaces are not there.
bool NoRegistry(const QString& error) {
  // Registered only traces these errors and goes on to the version query.
  return OneOf(error, {"org.freedesktop.DBus.Error.UnknownMethod",
                       "org.freedesktop.DBus.Error.UnknownInterface",
                       "org.freedesktop.DBus.Error.UnknownObject"});
}

// No portal to answer at all: none on the bus, one that would not start,
// or none in time.
bool NoPortal(const QString& error) {
  // The Spawn errors are a family with one name for each way a service can fail to start, hence
  // the match by prefix.
  return OneOf(error,
               {"org.freedesktop.DBus.Error.ServiceUnknown",
                "org.freedesktop.DBus.Error.NameHasNoOwner", "org.freedesktop.DBus.Error.NoReply",
                "org.freedesktop.DBus.Error.Timeout", "org.freedesktop.DBus.Error.Disconnected"}) ||
         error.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

std::string Text(const QString& text) {
  return text.toStdString();
}

// Takes an int because Step is private to PortalShortcuts. The names must follow the order of that
// enum: Step::Session is 3 and gives "CreateSession".
const char* StepName(int step) {
  static const char* const kNames[] = {"", "Register", "the version query", "CreateSession",
                                       "BindShortcuts"};
  return step >= 0 && step < static_cast<int>(std::size(kNames)) ? kNames[step] : "";
}

}  // namespace

// Sends nothing on the bus; that waits for Start.
PortalShortcuts::PortalShortcuts(QDBusConnection bus, QString appId, Listener listener,
                                 std::function<Clock::time_point()> clock)
    : bus_(std::move(bus)),
      appId_(std::move(appId)),
      listener_(std::move(listener)),
      clock_(std::move(clock)) {
  // QtDBus can only marshal BindShortcuts' list, and read the lists the portal sends, once both
  // the entry and the list of entries are registered.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  responseDeadline_.setSingleShot(true);
  // Bounds the Response signal, while the method's own reply has the timeout given in Call. The
  // timer starts just before the call, so a reply after 1 s leaves the signal about 2 s of the 3.
  connect(&responseDeadline_, &QTimer::timeout, this, [this] {
    if (state_ == PortalState::Starting && waiting_ == Step::Session) {
      Finish(PortalState::Failed, "the desktop portal did not answer CreateSession within " +
                                      std::to_string(kCallTimeoutMs / 1000) + " s");
    }
  });
}

PortalShortcuts::~PortalShortcuts() = default;

// Without a bus the listener is called before this returns; otherwise the outcome comes later,
// from the event loop.
void PortalShortcuts::Start() {
  if (!bus_.isConnected()) {
    Finish(PortalState::Absent, "no session bus (" + Text(bus_.lastError().message()) + ")");
    return;
  }
  // The portal leaving the bus ends its sessions and shortcuts with it.
  auto* watcher =
      new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
  // The watcher lives as long as this object and may fire in any state; PortalGone sorts out
  // whether it still matters.
  connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { PortalGone("the desktop portal left the session bus"); });
  // Before anything else: the portal fixes the connection's application id
  // at its first call.
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kRegistry, QStringLiteral("Register"));
  // The empty map is Register's options argument, a{sv}, which belongs to the call's signature
  // even with nothing to say.
  call << appId_ << QVariantMap();
  trace::Note("portal Register " + Text(appId_));
  Call(Step::Register, call);
}

// Doubles as the test for the GlobalShortcuts interface: an error here ends in Absent, while an
// error from a later call ends in Failed. The reply also supplies owner_, which the signal
// subscriptions need.
void PortalShortcuts::QueryVersion() {
  QDBusMessage version = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  version << kShortcuts << QStringLiteral("version");
  Call(Step::Version, version);
}

// Gives for instance "dorvo_1234567890_1". The counter keeps the tokens of one object apart even
// if a random number repeats, and the characters used are all allowed in an element of an object
// path.
QString PortalShortcuts::NewToken() {
  // Unique and hard to guess, as the portal asks, with a prefix of ours.
  return QStringLiteral("dorvo_%1_%2").arg(QRandomGenerator::global()->generate()).arg(++tokens_);
}

// The unique name ":1.42" with the token "dorvo_7_1" gives
// "/org/freedesktop/portal/desktop/request/1_42/dorvo_7_1": the colon goes and dots become
// underscores, since a path element may hold neither.
QString PortalShortcuts::RequestPath(const QString& token) const {
  QString sender = bus_.baseService();
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Keeps at most one Response subscription, dropping the old path before taking the new; an empty
// path only unsubscribes. owner_ must be set before the first subscription and stay the same,
// because disconnect has to name the same sender as connect did.
void PortalShortcuts::ExpectResponse(const QString& requestPath) {
  if (!requestPath_.isEmpty()) {
    bus_.disconnect(owner_, requestPath_, kRequest, QStringLiteral("Response"), this,
                    SLOT(OnResponse(QDBusMessage)));
  }
  requestPath_ = requestPath;
  if (!requestPath_.isEmpty()) {
    // The slot is named by a string that Qt looks up at run time, so renaming OnResponse without
    // changing this text would still compile but receive nothing.
    bus_.connect(owner_, requestPath_, kRequest, QStringLiteral("Response"), this,
                 SLOT(OnResponse(QDBusMessage)));
  }
}

void PortalShortcuts::Call(Step step, const QDBusMessage& call) {
  // The watcher is a child of this object and the lambda is tied to it as well, so no reply is
  // handled after destruction. The step is captured by value because waiting_ may have moved on by
  // the time the reply comes.
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, step](QDBusPendingCallWatcher* finished) {
            // Deleted later, not at once, since the watcher is still emitting the signal that runs
            // this.
            finished->deleteLater();
            TookReply(step, finished->reply());
          });
}

void PortalShortcuts::TookReply(Step step, const QDBusMessage& reply) {
  // Drops replies that come after the outcome is settled, such as BindShortcuts' own reply when
  // its Response came first and already led to Bound.
  if (state_ != PortalState::Starting) return;
  // Taken before the general error check, because an error from Register need not end the attempt.
  if (step == Step::Register) {
    Registered(reply);
    return;
  }
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const std::string error = Text(reply.errorName()) + ": " + Text(reply.errorMessage());
    if (step == Step::Version) {
      Finish(PortalState::Absent,
             "the session bus has no desktop portal with global shortcuts (" + error + ")");
    } else {
      Finish(PortalState::Failed, std::string("the desktop portal's ") +
                                      StepName(static_cast<int>(step)) + " failed (" + error + ")");
    }
    return;
  }
  if (step == Step::Version) {
    // Properties.Get wraps its value in a variant, so there are two checks: the reply must be (v),
    // and what the variant holds must be a u.
    const auto content =
        dbus::Shaped(reply, "v") ? dbus::Content(reply.arguments().value(0)) : std::nullopt;
    const auto version = content ? dbus::Take<uint>(*content, "u") : std::nullopt;
    if (!version) {
      Finish(PortalState::Failed,
             "the desktop portal answered the version query with a value of signature " +
                 Shape(content ? dbus::SignatureOf(*content) : reply.signature()) +
                 ", not a variant holding (u)");
      return;
    }
    // The signals are taken from this connection alone, named by its unique
    // name, which QtDBus need not look up on the bus.
    owner_ = reply.service();
    trace::Note("portal owner=" + Text(owner_));
    trace::Note("portal global shortcuts version=" + std::to_string(*version));
    CreateSession();
    return;
  }
  // CreateSession and BindShortcuts return just the path of a Request; their results come in its
  // Response.
  if (!dbus::Shaped(reply, "o")) {
    Finish(PortalState::Failed, std::string("the desktop portal answered ") +
                                    StepName(static_cast<int>(step)) + " with " +
                                    Shape(reply.signature()) + ", not a request's path (o)");
    return;
  }
  // Portals before 0.9 chose the request's path themselves: follow it.
  const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
  // When the Response came before this reply, waiting_ is no longer this step. Following the
  // handle then would subscribe to a finished request and, with the bind already under way, throw
  // away the bind's subscription.
  if (waiting_ == step && handle != requestPath_) {
    trace::Note("portal request moved from " + Text(requestPath_) + " to " + Text(handle));
    ExpectResponse(handle);
  }
}

void PortalShortcuts::Registered(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ErrorMessage) {
    trace::Note("portal registered " + Text(appId_));
    QueryVersion();
    return;
  }
  const std::string error = Text(reply.errorName()) + ": " + Text(reply.errorMessage());
  // NoPortal's errors stop here; a missing registry and a refused id both fall through to
  // QueryVersion.
  if (NoRegistry(reply.errorName())) {
    // A portal that takes every program as it finds it.
    trace::Note("portal has no registry (" + error + ")");
  } else if (NoPortal(reply.errorName())) {
    Finish(PortalState::Absent,
           "the session bus has no desktop portal with global shortcuts (" + error + ")");
    return;
  } else {
    // The shortcuts are still asked for: a desktop that needs no id binds
    // them, and one that does says no.
    trace::Note("portal did not register " + Text(appId_) + " (" + error + ")");
    listener_(state_, "the desktop portal did not register the application id " + Text(appId_) +
                          " (" + error + "); desktops that need it will bind no hotkeys");
  }
  QueryVersion();
}

void PortalShortcuts::CreateSession() {
  const QString token = NewToken();
  // Subscribed before the call, so the Response cannot come first.
  ExpectResponse(RequestPath(token));
  // Set before the call goes out, since OnResponse ignores signals while this is None.
  waiting_ = Step::Session;
  responseDeadline_.start(kCallTimeoutMs);
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("CreateSession"));
  // handle_token must be the token the subscribed path was built from. The session's token needs
  // no such match, because SessionCreated reads the session's path from the results.
  call << QVariantMap{{QStringLiteral("handle_token"), token},
                      {QStringLiteral("session_handle_token"), NewToken()}};
  trace::Note("portal CreateSession request=" + Text(requestPath_));
  Call(Step::Session, call);
}

void PortalShortcuts::OnResponse(const QDBusMessage& signal) {
  // The path check drops a signal from a request that is no longer the current one, and the None
  // check a second Response to one already answered.
  if (signal.path() != requestPath_ || waiting_ == Step::None) return;
  // The step is saved and the wait cleared before the handlers run, because SessionCreated starts
  // the bind, which sets waiting_ and requestPath_ anew. Clearing them afterwards would wipe out
  // the bind's wait.
  const Step step = waiting_;
  waiting_ = Step::None;
  responseDeadline_.stop();
  ExpectResponse(QString());
  if (!dbus::Shaped(signal, "ua{sv}")) {
    if (state_ == PortalState::Starting) {
      Finish(PortalState::Failed, std::string("the desktop portal's Response to ") +
                                      StepName(static_cast<int>(step)) + " came as " +
                                      Shape(signal.signature()) + ", not (ua{sv})");
    }
    return;
  }
  const std::uint32_t code = signal.arguments().value(0).toUInt();
  // The dereference relies on the signature check above.
  const auto results = *dbus::Take<QVariantMap>(signal.arguments().value(1), "a{sv}");
  trace::Note(std::string("portal Response to ") + StepName(static_cast<int>(step)) +
              " code=" + std::to_string(code));
  if (state_ != PortalState::Starting) return;
  if (step == Step::Session) {
    SessionCreated(code, results);
  } else if (step == Step::Bind) {
    ShortcutsBound(code, results);
  }
}

void PortalShortcuts::SessionCreated(std::uint32_t code, const QVariantMap& results) {
  // Response 1 ends in Refused, and 2 or any other non-zero code in Failed.
  if (code != kSuccess) {
    Finish(code == kCancelled ? PortalState::Refused : PortalState::Failed,
           "the desktop portal did not create a shortcuts session (response " +
               std::to_string(code) + ")");
    return;
  }
  // An object path, sent as a string by most portals and typed as one by
  // others.
  const QVariant handle = results.value(QStringLiteral("session_handle"));
  if (!handle.isValid()) {
    Finish(PortalState::Failed, "the desktop portal's session came without a handle");
    return;
  }
  const auto path = dbus::Take<QDBusObjectPath>(handle, "o");
  const auto text = dbus::Take<QString>(handle, "s");
  // A handle that is neither an object path nor a string leaves this empty.
  const QString session = path ? path->path() : text.value_or(QString());
  // Checked before it is stored, because a handle sent as a string can hold any text, and
  // BindShortcuts and Finish use it as an object path. The message quotes a string handle and
  // gives the signature of any other.
  if (!dbus::ValidObjectPath(session)) {
    Finish(PortalState::Failed,
           "the desktop portal's session came with a handle that is no object path (" +
               (text ? "\"" + Text(*text) + "\""
                     : "of signature " + Shape(dbus::SignatureOf(handle))) +
               ")");
    return;
  }
  // From here on, an ending other than Lost makes Finish send the session a Close.
  sessionPath_ = session;
  trace::Note("portal session=" + Text(sessionPath_));
  // Subscribed before the bind, so a session closed while the user's dialog is open ends the
  // attempt, which has no deadline by then.
  bus_.connect(owner_, sessionPath_, kSession, QStringLiteral("Closed"), this,
               SLOT(OnSessionClosed(QDBusMessage)));
  BindShortcuts();
}

void PortalShortcuts::ListenToShortcuts(bool wanted) {
  // Lets Finish ask for false whether or not the signals were ever subscribed, and keeps a
  // repeated true from subscribing twice.
  if (listening_ == wanted) return;
  listening_ = wanted;
  struct Signal {
    const char* name;
    const char* slot;
  };
  static const Signal kSignals[] = {{"Activated", SLOT(OnActivated(QDBusMessage))},
                                    {"Deactivated", SLOT(OnDeactivated(QDBusMessage))},
                                    {"ShortcutsChanged", SLOT(OnShortcutsChanged(QDBusMessage))}};
  for (const Signal& signal : kSignals) {
    if (wanted) {
      bus_.connect(owner_, kPath, kShortcuts, QLatin1String(signal.name), this, signal.slot);
    } else {
      bus_.disconnect(owner_, kPath, kShortcuts, QLatin1String(signal.name), this, signal.slot);
    }
  }
}

void PortalShortcuts::BindShortcuts() {
  QList<PortalShortcut> shortcuts;
  for (const Hotkey& hotkey : kHotkeys) {
    shortcuts.append({QLatin1String(hotkey.id),
                      {{QStringLiteral("description"), QString::fromUtf8(hotkey.description)},
                       {QStringLiteral("preferred_trigger"), QLatin1String(hotkey.trigger)}}});
  }
  // Listening before the bind, so that no key pressed right after it is lost.
  ListenToShortcuts(true);
  const QString token = NewToken();
  ExpectResponse(RequestPath(token));
  // No deadline is started here, and OnResponse stopped the session's. Only the Response, an error
  // reply, the session closing or the portal leaving ends this wait.
  waiting_ = Step::Bind;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("BindShortcuts"));
  // No parent window: the program has none the dialog could belong to.
  call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariant::fromValue(shortcuts)
       << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
  trace::Note("portal BindShortcuts request=" + Text(requestPath_));
  Call(Step::Bind, call);
}

void PortalShortcuts::ShortcutsBound(std::uint32_t code, const QVariantMap& results) {
  const QVariant listed = results.value(QStringLiteral("shortcuts"));
  // Tells three cases apart: no list at all, a list that reads well, and one that does not. The
  // last fails the bind whatever the response code.
  const auto shortcuts = listed.isValid() ? ShortcutList(listed) : std::nullopt;
  if (listed.isValid() && !shortcuts) {
    // ShortcutList rejects for two reasons; when the signature is right, the cause must be a
    // trigger_description of the wrong type.
    const QString signature = dbus::SignatureOf(listed);
    Finish(PortalState::Failed,
           signature == QLatin1String("a(sa{sv})")
               ? std::string("the desktop portal's answer to BindShortcuts listed a"
                             " trigger_description that is no string")
               : "the desktop portal's answer to BindShortcuts listed the shortcuts as " +
                     Shape(signature) + ", not (a(sa{sv}))");
    return;
  }
  // GNOME 48's backend answers 2 after binding, with the shortcuts listed.
  if (code == kSuccess || (code == kOther && shortcuts)) {
    // Must come before Finish, since Bindings reads triggers_. A success without a list leaves the
    // triggers unset, and the bind still counts.
    if (shortcuts) TakeTriggers(*shortcuts, true);
    Finish(PortalState::Bound, Bindings("the desktop portal bound the hotkeys"));
  } else if (code == kCancelled) {
    Finish(PortalState::Refused, "the desktop refused the global shortcuts F8 to F12");
  } else {
    Finish(PortalState::Failed,
           "the desktop portal could not bind the global shortcuts"
           " (response " +
               std::to_string(code) + ")");
  }
}

bool PortalShortcuts::OurSession(const QDBusMessage& signal, const char* signature) {
  // Drops signals handled before the bind's Response or after the portal's part has ended.
  if (state_ != PortalState::Bound) return false;
  if (!dbus::Shaped(signal, signature)) {
    // Said once for each kind of signal, then only traced.
    const std::string line = "the desktop portal sent " + Text(signal.member()) + " as " +
                             Shape(signal.signature()) + ", not (" + signature +
                             "); Dorvo ignores it";
    // insert reports true only for a new member: the first malformed Activated goes to the
    // listener, the second to the trace, and a first malformed Deactivated to the listener again.
    if (malformed_.insert(signal.member()).second) {
      listener_(state_, line);
    } else {
      trace::Note("portal " + line);
    }
    return false;
  }
  // These signals are sent from the portal's own object, not the session's, so their first
  // argument has to say which session they concern.
  return signal.arguments().value(0).value<QDBusObjectPath>().path() == sessionPath_;
}

void PortalShortcuts::OnActivated(const QDBusMessage& signal) {
  if (!OurSession(signal, "osta{sv}")) return;
  const QString id = signal.arguments().value(1).toString();
  const Hotkey* hotkey = FindHotkey(id);
  trace::Note("portal Activated " + Text(id));
  // Presses the hotkey's fixed virtual key, whatever trigger the user chose: "open-drive-2" is
  // VK_F11 even when the desktop gave it another key.
  if (hotkey != nullptr) keys_.Press(hotkey->virtualKey, clock_());
}

void PortalShortcuts::OnDeactivated(const QDBusMessage& signal) {
  if (!OurSession(signal, "osta{sv}")) return;
  const QString id = signal.arguments().value(1).toString();
  const Hotkey* hotkey = FindHotkey(id);
  trace::Note("portal Deactivated " + Text(id));
  if (hotkey != nullptr) keys_.Release(hotkey->virtualKey);
}

bool PortalShortcuts::TakeTriggers(const QList<PortalShortcut>& shortcuts, bool whole) {
  trace::Note(std::string(whole ? "portal bound " : "portal changed ") + Triggers(shortcuts));
  // Works on a copy, so that the new triggers can be compared with the old before they are stored.
  std::array<std::optional<QString>, kHotkeyCount> taken = triggers_;
  // A set but empty string means unassigned, unlike an unset slot. A whole list with only
  // open-drive-1 on "F12" gives "F12" and four empty strings; a later change naming only
  // open-drive-2 touches the second slot alone.
  if (whole) taken.fill(QString());
  for (const PortalShortcut& shortcut : shortcuts) {
    const Hotkey* hotkey = FindHotkey(shortcut.id);
    if (hotkey == nullptr) continue;
    // A missing trigger_description is no trigger at all.
    taken[static_cast<std::size_t>(hotkey - kHotkeys)] =
        shortcut.properties.value(QStringLiteral("trigger_description")).toString();
  }
  // An unset slot differs from an empty one, so a first whole list counts as a change even if it
  // assigns nothing.
  if (taken == triggers_) return false;
  for (std::size_t i = 0; i < kHotkeyCount; ++i) {
    // A key no trigger gives any more is not held by one either.
    if (taken[i] && taken[i]->isEmpty()) keys_.Release(kHotkeys[i].virtualKey);
  }
  triggers_ = taken;
  return true;
}

// With F12 given to the first drive and nothing to the second, the text reads: lead, then:
// open-drive-1 "F12"; unassigned: open-drive-2, and the hint about the settings.
std::string PortalShortcuts::Bindings(const std::string& lead) const {
  std::string bound, unassigned;
  for (std::size_t i = 0; i < kHotkeyCount; ++i) {
    // The portal has not spoken of this shortcut, so it is listed neither as bound nor as
    // unassigned.
    if (!triggers_[i]) continue;
    std::string& list = triggers_[i]->isEmpty() ? unassigned : bound;
    if (!list.empty()) list += ", ";
    list += kHotkeys[i].id;
    if (!triggers_[i]->isEmpty()) list += " \"" + Text(*triggers_[i]) + "\"";
  }
  if (bound.empty() && unassigned.empty()) return lead + " without saying to which keys";
  std::string text = lead + ": " + (bound.empty() ? "none" : bound);
  if (!unassigned.empty()) {
    text += "; unassigned: " + unassigned + " (give them keys in the desktop's keyboard settings)";
  }
  return text;
}

void PortalShortcuts::OnShortcutsChanged(const QDBusMessage& signal) {
  if (!OurSession(signal, "oa(sa{sv})")) return;
  const auto shortcuts = ShortcutList(signal.arguments().value(1));
  if (!shortcuts) {
    // This key is no signal's name, so an earlier complaint about ShortcutsChanged's signature
    // does not silence this one.
    if (malformed_.insert(QStringLiteral("trigger_description")).second) {
      listener_(state_,
                "the desktop portal sent ShortcutsChanged with a trigger_description that is no"
                " string; Dorvo ignores it");
    }
    return;
  }
  // Said again only when something changed: GNOME follows its bind with
  // the same list.
  if (TakeTriggers(*shortcuts, false)) {
    listener_(state_, Bindings("the desktop changed the hotkeys"));
  }
}

void PortalShortcuts::OnSessionClosed(const QDBusMessage& signal) {
  if (signal.path() != sessionPath_) return;
  PortalGone("the desktop portal closed the shortcuts' session");
}

// Where the attempt has already ended, the first reason stands and the listener hears nothing
// more.
void PortalShortcuts::PortalGone(const std::string& why) {
  if (state_ == PortalState::Bound) {
    Finish(PortalState::Lost, why);
  } else if (state_ == PortalState::Starting) {
    Finish(PortalState::Failed, why);
  }
}

void PortalShortcuts::Finish(PortalState state, const std::string& why) {
  // Set first, so that the listener, called last, finds state() already agreeing with what it is
  // told.
  state_ = state;
  if (state != PortalState::Bound) {
    waiting_ = Step::None;
    responseDeadline_.stop();
    ExpectResponse(QString());
    // With the subscriptions going, no Deactivated will come for a key still down, which would
    // otherwise stay held.
    keys_.ReleaseAll();
    ListenToShortcuts(false);
    // A session the portal still holds is of no more use.
    if (!sessionPath_.isEmpty() && state != PortalState::Lost) {
      // Sent without waiting for an answer. Lost is left out because the portal or its session is
      // already gone.
      bus_.send(QDBusMessage::createMethodCall(kService, sessionPath_, kSession,
                                               QStringLiteral("Close")));
    }
  }
  // Called after the clean-up, so the listener sees the object as it will remain.
  listener_(state, why);
}

}  // namespace services
