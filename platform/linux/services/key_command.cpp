/*
 * Carries a hotkey from a short-lived command to the running program over the session bus. On the
 * command's side SendKey checks the name and Send makes one blocking call, whose reply decides the
 * exit status. In the running program Serve claims the address, QtDBus hands each call to
 * handleMessage, and Take records the press in keys_ for a later Query. Both sides build the
 * address with the same three functions and check names against the same table, so they agree as
 * long as both use them.
 */
#include "platform/linux/services/key_command.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/dbus/decode.h"
#include "platform/linux/services/app_id.h"
#include "platform/linux/trace.h"
#include "platform/win32_values.h"

namespace services {
namespace {

// Bounds the wait for a running program that does not answer: after ten seconds the call comes
// back as an error and Send returns 1.
constexpr int kCallTimeoutMs = 10000;

struct Hotkey {
  const char* name;
  int virtualKey;
};

// Decides which names both sides accept. The usage line, the error replies and the hints spell the
// keys out themselves, so a change here has to be made there too.
constexpr Hotkey kHotkeys[] = {
    {"F8", w32::VK_F8},   {"F9", w32::VK_F9},   {"F10", w32::VK_F10},
    {"F11", w32::VK_F11}, {"F12", w32::VK_F12},
};

void Say(const std::string& line) {
  std::fprintf(stderr, "dorvo: %s\n", line.c_str());
}

}  // namespace

// The whole name must match, in upper case: "f12" and "F1" give nothing.
std::optional<int> HotkeyNamed(std::string_view name) {
  for (const Hotkey& hotkey : kHotkeys) {
    if (name == hotkey.name) return hotkey.virtualKey;
  }
  return std::nullopt;
}

QString KeysBusName() {
  return QString::fromLatin1(kAppId);
}

QString KeysPath() {
  return QLatin1Char('/') + QString::fromLatin1(kAppId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString KeysInterface() {
  return QString::fromLatin1(kAppId) + QStringLiteral(".Keys");
}

bool KeyCommands::Serve(QDBusConnection bus) {
  if (!bus.isConnected()) return false;
  // The object comes before the name, so that a caller who finds the name also finds the object.
  // If the name cannot be had, the object is taken back and nothing stays half served.
  if (!bus.registerVirtualObject(KeysPath(), this)) return false;
  if (!bus.registerService(KeysBusName())) {
    bus.unregisterObject(KeysPath());
    return false;
  }
  return true;
}

bool KeyCommands::Take(std::string_view name, Clock::time_point now) {
  const std::optional<int> virtualKey = HotkeyNamed(name);
  if (!virtualKey) return false;
  // The release follows at once, so the key is not left down, but the press stays noted until the
  // next Query of that key. Two commands between two queries count as one press.
  keys_.Press(*virtualKey, now);
  keys_.Release(*virtualKey);
  return true;
}

bool KeyCommands::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  // False leaves the message to QtDBus, which answers introspection itself with the text from
  // introspect().
  if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable")) return false;
  // D-Bus lets a caller leave the interface out, so an empty one passes and the method name alone
  // decides.
  if ((!message.interface().isEmpty() && message.interface() != KeysInterface()) ||
      message.member() != QLatin1String(kKeysMethod)) {
    connection.send(
        message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
    // True means the message has been answered, even if with an error; after false QtDBus would
    // treat it as unhandled.
    return true;
  }
  // Checked before anything is read from it.
  if (!dbus::Shaped(message, "s")) {
    connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                             QStringLiteral("Press takes one string: F8 to F12")));
    return true;
  }
  // constFirst needs a list that is not empty, which the shape check above has settled.
  const QString name = message.arguments().constFirst().toString();
  const std::string text = name.toStdString();
  if (!Take(text, Clock::now())) {
    connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                             QStringLiteral("Not a hotkey: F8 to F12")));
    // The refused text is whatever the caller sent, so it is quoted; an accepted one is a name
    // from the table and is written as it is.
    trace::Note("key command refused " + trace::Quoted(text.c_str()));
    return true;
  }
  trace::Note("key command " + text + " from " + message.service().toStdString());
  connection.send(message.createReply());
  return true;
}

QString KeyCommands::introspect(const QString& /*path*/) const {
  return QStringLiteral(
             "<interface name=\"%1\"><method name=\"%2\">"
             "<arg name=\"key\" type=\"s\" direction=\"in\"/></method></interface>\n")
      .arg(KeysInterface(), QLatin1String(kKeysMethod));
}

namespace {

int Send(QDBusConnection bus, const char* name) {
  if (!bus.isConnected()) {
    Say("no session bus, so no running Dorvo to give " + std::string(name) + " to (" +
        bus.lastError().message().toStdString() + ")");
    return 1;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(KeysBusName(), KeysPath(), KeysInterface(),
                                                     QString::fromLatin1(kKeysMethod));
  // Keeps the bus from starting a program to take the call; with no owner of the name, the call
  // fails with one of the errors told apart below.
  call.setAutoStartService(false);
  call << QString::fromLatin1(name);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return 0;
  const QString error = reply.errorName();
  // These two errors mean that nobody owns the name. Others, a timeout included, get the second
  // message, and the status is 1 either way.
  if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
      error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
    Say("Dorvo is not running in this session; " + std::string(name) + " was not given");
  } else {
    Say("the running Dorvo did not take " + std::string(name) + " (" + error.toStdString() + ")");
  }
  return 1;
}

}  // namespace

int SendKey(const char* name) {
  // The null check must come first, since a string_view cannot be made from a null pointer.
  if (name == nullptr || !HotkeyNamed(name)) {
    std::fprintf(stderr, "usage: dorvo --key KEY, where KEY is F8, F9, F10, F11 or F12\n");
    return 2;
  }
  // A connection of its own, closed before the command ends: a message
  // that came meanwhile (the bus's NameAcquired) is then never read while
  // the process tears Qt down.
  const QString connection = QStringLiteral("dorvo-key");
  // The connection object passed here is gone when the statement ends, so the disconnect below
  // lets go of the last reference and really closes it.
  const int status =
      Send(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection), name);
  QDBusConnection::disconnectFromBus(connection);
  return status;
}

bool SwaySession() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* socket = std::getenv("SWAYSOCK");
  if (socket != nullptr && *socket != '\0') return true;
  if (desktop == nullptr) return false;
  // A colon-separated list, such as "sway" or "sway:wlroots".
  std::string list = desktop;
  // Whole elements are compared: "sway:wlroots" gives "sway" and matches, while "swayfx" would
  // not.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string element = list.substr(start, end - start);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : element) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (element == "sway") return true;
    start = end + 1;
  }
  return false;
}

// Both texts are sentence fragments without a full stop, because the caller appends them to a
// longer line after "; ".
std::string KeyCommandHint(bool sway) {
  if (sway) {
    return "to have them, add to Sway's config: bindsym F12 exec dorvo --key F12 (and the same"
           " for F11, F10, F9 and F8)";
  }
  return "to have them, bind F12 to F8 in the desktop's keyboard settings to the commands"
         " dorvo --key F12 to dorvo --key F8";
}

}  // namespace services
